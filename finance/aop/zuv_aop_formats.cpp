/*
 * Checks the positions of calculated forms against control rules and writes each form as an XML
 * document. Both tasks depend on the column mappings of AOP.INI, so initialize() has to run before
 * check() and exportXml(). A rule goes from check() to test(), where convert() replaces AOP
 * references with amounts taken through value() and mapping(), and the resulting comparison is
 * evaluated by the interpreter in m_rt. The export takes its amounts straight from the position
 * rows and uses the mapping for the number of columns and their labels. The rows are copied at
 * construction and are not changed afterwards.
 */
#include "finance/aop/zuv_aop_formats.h"

#include "finance/aop/zuv_aop_calculation.h"
#include "finance/aop/zuv_aop_xml_names.h"
#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace zuv::aop {

namespace {

// Accepts Windows, Unix and old Mac line ends. CRLF must be replaced first, otherwise each one
// would become two breaks and the row numbers reported for AOP.INI would be wrong.
QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Needs the exact two-letter code. A null result makes exportXml() refuse the form. The titles are
// UTF-8 and have to be decoded as such by the caller.
const char* formTitle(const QString& code)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"BU", "Bilans uspeha"},        {"UM", "Bilans uspeha"},        {"UB", "Bilans uspeha"},
        {"UD", "Bilans uspeha"},        {"BS", "Bilans stanja"},        {"SM", "Bilans stanja"},
        {"SB", "Bilans stanja"},        {"SD", "Bilans stanja"},        {"AN", "Statistički izveštaj"},
        {"AM", "Statistički izveštaj"}, {"NA", "Statistički izveštaj"}, {"NT", "Izveštaj o tokovima gotovine"},
        {"OR", "Izveštaj o ostalom rezultatu"}, {"PK", "Izveštaj o promenama na kapitalu"},
    };
    for (const auto& [form, title] : titles) {
        if (code == QLatin1String(form))
            return title;
    }
    return nullptr;
}

// Removes trailing blanks only, so a type stored as "* " still marks a position.
QString tipOf(const QJsonObject& row)
{
    QString t = aopText(row.value(QStringLiteral("tip")));
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

// The interpreter's own errors carry their text in message(), so they are recognised before
// falling back to what().
QString failureText(const std::exception& e)
{
    if (const auto* z = dynamic_cast<const ZuvError*>(&e))
        return z->message();
    if (const auto* n = dynamic_cast<const ZuvNumberError*>(&e))
        return n->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// The names are matched to values() by index, so the order here and there must change together.
QStringList AopRuleResult::keys()
{
    return {QStringLiteral("Pravilo"), QStringLiteral("Status"), QStringLiteral("Uslov"),
            QStringLiteral("Komentar"), QStringLiteral("Napomena"), QStringLiteral("Rezultat")};
}

QStringList AopRuleResult::values() const
{
    return {pravilo, status, uslov, komentar, napomena, rezultat};
}

// Keeps the mapping text unparsed; faults in it are raised by initialize(). Position rows are also
// copied to a list of their own, in input order, so the definition lines never take part in a
// check or an export.
ZuvAopFormats::ZuvAopFormats(const QJsonArray& rows, QString mapping)
    : m_mappingText(std::move(mapping))
    , m_rt([](const QString&) { return QString(); })
{
    m_rows.reserve(static_cast<size_t>(rows.size()));
    for (const QJsonValue& r : rows) {
        m_rows.push_back(r.toObject());
        if (tipOf(m_rows.back()) == u"*")
            m_positions.push_back(m_rows.back());
    }
}

ZuvAopFormats::~ZuvAopFormats() = default;

void ZuvAopFormats::initialize()
{
    aopPrepareRuntime(m_rt);
    // Matches a line such as BS:0001-0071 -> {'5$,'}, giving form, first number, last number and
    // the array as an expression. Lines of another shape are skipped without an error.
    static const QRegularExpression line(QStringLiteral(R"(^\s*(\S{2}):(\d{4})-(\d{4})\s*->\s*(\{.*\}))"));
    m_mappings.clear();
    const QStringList lines = splitLines(m_mappingText);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = line.match(lines[n]);
        if (!m.hasMatch())
            continue;
        // Whatever the group's expression does wrong (a type failure included, which is no
        // ZuvError) is told as the file's fault, on its line.
        const QString wrong = QStringLiteral("Neispravno AOP.INI mapiranje u redu %1").arg(n + 1);
        ZuvValue group;
        try {
            group = m_rt.expression(m.captured(4));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            throw ZuvError(wrong + QStringLiteral(": ") + e.message());
        } catch (const ZuvTypeFailure& e) {
            throw ZuvError(wrong + QStringLiteral(": ") + e.detail());
        } catch (const std::exception& e) {
            throw ZuvError(wrong + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        if (!group.isArray())
            throw ZuvError(wrong);
        AopMap map{m.captured(1), m.captured(2), m.captured(3), {}};
        // An empty group is accepted and gives a mapping without columns: value() then finds no
        // column and throws, and the export writes no numeric fields for those numbers.
        for (const ZuvValue& e : group.array()->items) {
            if (!e.isText())
                throw ZuvError(wrong);
            map.columns.append(e.text());
        }
        m_mappings.push_back(std::move(map));
    }
    if (m_mappings.empty())
        throw ZuvError(QStringLiteral("AOP.INI nema definisana mapiranja"));
}

// The numbers are compared as text, which orders them correctly because both bounds always have
// four digits. Both ends are included, and where ranges overlap the first one in the file wins.
const AopMap* ZuvAopFormats::mapping(const QString& form, const QString& number) const
{
    for (const AopMap& m : m_mappings) {
        if (m.form == form && m.first <= number && number <= m.last)
            return &m;
    }
    return nullptr;
}

// Sums one column over a single AOP number or a range. The form is not named in a rule, so the
// mappings are tried in file order, and the first form that has a position with this number is
// used. The mapping of the first number then serves the whole range.
ZuvNumber ZuvAopFormats::value(const QString& first, const std::optional<QString>& last, const QString& column) const
{
    QString form;
    bool formFound = false;
    for (const AopMap& m : m_mappings) {
        const QString start = m.form + first;
        formFound = std::any_of(m_positions.begin(), m_positions.end(), [&](const QJsonObject& p) {
            return aopText(p.value(QStringLiteral("sifra"))).startsWith(start);
        });
        if (formFound) {
            form = m.form;
            break;
        }
    }
    if (!formFound)
        throw MissingAop(first);
    const AopMap* map = mapping(form, first);
    if (!map)
        throw ZuvError(QStringLiteral("Nema mapiranja kolone za ") + form + u'-' + first);
    // An entry starting with X fits every column, and the earliest fitting entry wins. An empty
    // column, from a reference that names none, fits the first entry.
    const auto entry = std::find_if(map->columns.begin(), map->columns.end(), [&](const QString& c) {
        return c.startsWith(column) || c.startsWith(u'X');
    });
    if (entry == map->columns.end())
        throw ZuvError(QStringLiteral("Nema kolone ") + column + QStringLiteral(" za ") + form + u'-' + first);
    if (entry->size() < 3)
        throw ZuvError(QStringLiteral("Neispravna kolona \"") + *entry + QStringLiteral("\" u AOP.INI za ") + form + u'-'
                       + first);
    // An entry is one column character, two selector characters and a code suffix. For example
    // "6$.-1" reads cenap from positions whose code ends in "-1". Every selector other than the
    // two listed means cena1.
    const QString selector = entry->mid(1, 2);
    const QString field = selector == u"$%" ? QStringLiteral("cena2")
                          : selector == u"$." ? QStringLiteral("cenap")
                                              : QStringLiteral("cena1");
    QString suffix = entry->mid(3);
    if (suffix.size() < 2)
        suffix += QString(2 - suffix.size(), QLatin1Char(' '));
    const QString upper = last.value_or(first);

    ZuvNumber sum = ZuvNumber::fromInt(0);
    // Tells a sum of 0 from a range without positions. The latter throws MissingAop, which check()
    // reports as a skipped rule. Numbers absent within a range that has others are simply passed
    // over.
    bool any = false;
    for (const QJsonObject& p : m_positions) {
        const QString code = aopText(p.value(QStringLiteral("sifra")));
        if (code.size() < 6 || !code.startsWith(form))
            continue;
        const QString number = code.mid(2, 4);
        if (number < first || number > upper || !aopSame(QStringView(code).mid(6), suffix))
            continue;
        sum = sum + aopNumber(p.value(field));
        any = true;
    }
    if (!any)
        throw MissingAop(form + u':' + first);
    return sum;
}

// Turns one piece of a rule into plain arithmetic. "AOP-0001 kol. 5 = 0002 do 0004 kol. 5" is
// first reduced to "0001:5=0002..0004:5", then each reference is replaced by its amount. "AOP-"
// must go before the filter, because its hyphen would be kept as a minus.
QString ZuvAopFormats::convert(const QString& side) const
{
    QString text = side.toUpper();
    text.replace(QStringLiteral(" DO "), QStringLiteral(".."));
    text.replace(QStringLiteral("KOL."), QStringLiteral(":"));
    text.replace(QStringLiteral("AOP-"), QString());
    // "*" and "/" stay: "1001*2" is AOP 1001 times two, not a six-digit reference.
    static const QString kept = QStringLiteral("()-+=<>:.#*/");
    QString rest;
    rest.reserve(text.size());
    for (QChar c : text) {
        if (isDigit(c) || kept.contains(c))
            rest.append(c);
    }

    QString out;
    qsizetype i = 0;
    const qsizetype n = rest.size();
    while (i < n) {
        const QChar c = rest[i];
        // The column was already read ahead when its reference was handled, so the colon and the
        // character after it are dropped here.
        if (c == u':') {
            if (n - i < 2)
                break;
            i += 2;
            continue;
        }
        // "#" marks a literal number: "#1000" is copied as 1000, where a bare 1000 would be looked
        // up as an AOP reference. Numbers of fewer than four digits need no mark.
        if (c == u'#' && i + 1 < n && isDigit(rest[i + 1])) {
            ++i;
            while (i < n && isDigit(rest[i]))
                out.append(rest[i++]);
            continue;
        }
        if (n - i >= 4 && isDigit(rest[i]) && isDigit(rest[i + 1]) && isDigit(rest[i + 2]) && isDigit(rest[i + 3])) {
            const QString first = rest.mid(i, 4);
            i += 4;
            QString column;
            // The search runs on to the next colon wherever it stands. That lets "0001..0003:5"
            // find its column behind the range, and in "0001+0002:5" both references read column
            // 5.
            const qsizetype colon = rest.indexOf(u':', i);
            if (colon >= 0 && colon + 1 < n)
                column = rest.mid(colon + 1, 1);
            std::optional<QString> last;
            if (QStringView(rest).mid(i).startsWith(u"..")) {
                if (n - i < 6)
                    throw ZuvError(QStringLiteral("Nepotpun AOP opseg"));
                last = rest.mid(i + 2, 4);
                i += 6;
            }
            out += value(first, last, column).toString();
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

// Evaluates a comparison, which may be a chain: "a<b<c" is tested as (a)<(b) and then (b)<(c). The
// parentheses keep a sum on either side in one piece. The first false link ends the test.
bool ZuvAopFormats::test(const QString& text)
{
    const QString converted = convert(text);
    // Two-character operators are listed first, otherwise "<=" would be taken as "<" and leave a
    // stray "=" on the right side.
    static const QRegularExpression ops(QStringLiteral(R"(<=|>=|<>|(?<![<>=])=|<|>)"));
    QStringList sides;
    QStringList operators;
    qsizetype from = 0;
    for (auto it = ops.globalMatch(converted); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sides.append(converted.mid(from, m.capturedStart() - from));
        operators.append(m.captured());
        from = m.capturedEnd();
    }
    sides.append(converted.mid(from));
    if (operators.isEmpty())
        throw ZuvError(QStringLiteral("Kontrolno pravilo nema poređenje"));
    for (qsizetype k = 0; k < operators.size(); ++k) {
        const QString expression = u'(' + sides[k] + u')' + operators[k] + u'(' + sides[k + 1] + u')';
        if (!ZuvRuntime::truth(m_rt.expression(expression)))
            return false;
    }
    return true;
}

// Returns only the rules that failed or could not be tested; a rule that holds leaves no entry, so
// an empty list means that all of them passed.
QList<AopRuleResult> ZuvAopFormats::check(const QString& control)
{
    if (control.isEmpty())
        throw ZuvError(QStringLiteral("Nema kontrolnih pravila za izabrani obrazac u APL folderu"));
    struct Rule
    {
        QString number, text, comment, note, answer;
    };
    static const QRegularExpression key(QStringLiteral(R"(^\s*(Br\.pravila|AOP|Komentar|Napomena|Odgovor):\s*(.*)$)"));
    std::vector<Rule> rules;
    for (const QString& line : splitLines(control)) {
        const QRegularExpressionMatch m = key.match(line);
        if (!m.hasMatch())
            continue;
        const QString k = m.captured(1);
        const QString v = m.captured(2);
        if (k == u"Br.pravila") {
            rules.push_back(Rule{v, {}, {}, {}, {}});
            continue;
        }
        // Labelled text ahead of the first rule number has no rule to belong to and is ignored.
        // Within a rule, a repeated label replaces the earlier text.
        if (rules.empty())
            continue;
        Rule& r = rules.back();
        if (k == u"AOP")
            r.text = v;
        else if (k == u"Komentar")
            r.comment = v;
        else if (k == u"Napomena")
            r.note = v;
        else
            r.answer = v;
    }
    if (rules.empty())
        throw ZuvError(QStringLiteral("Kontrolni fajl nema čitljiva pravila"));

    QList<AopRuleResult> out;
    for (const Rule& rule : rules) {
        AopRuleResult result{rule.number, {}, rule.text, rule.comment, rule.note, {}};
        try {
            bool failed = false;
            for (const QString& part : rule.text.toUpper().split(QStringLiteral("I OBRNUTO"))) {
                std::optional<QString> condition;
                QString consequence = part;
                // "ONDA JE" is looked for first because "AKO JE x ONDA JE y" contains both
                // phrases, and the condition is then on the left. The offsets 7 and 6 are the
                // lengths of the phrases. Leftover words such as AKO need no trimming, as
                // convert() drops letters.
                if (const qsizetype then = part.indexOf(QStringLiteral("ONDA JE")); then >= 0) {
                    condition = part.left(then);
                    consequence = part.mid(then + 7);
                } else if (const qsizetype when = part.indexOf(QStringLiteral("AKO JE")); when >= 0) {
                    consequence = part.left(when);
                    condition = part.mid(when + 6);
                }
                // An implication with a false condition holds, so its consequence is not tested,
                // and may even refer to positions that would be missing.
                if (condition && !test(*condition))
                    continue;
                if (!test(consequence)) {
                    failed = true;
                    break;
                }
            }
            if (!failed)
                continue;
            result.status = rule.answer.contains(QStringLiteral("Stop")) ? QStringLiteral("Stop") : QStringLiteral("Upozorenje");
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const MissingAop& missing) {
            result.status = QStringLiteral("Preskočeno");
            result.rezultat = QStringLiteral("AOP ") + missing.reference() + QStringLiteral(" ne postoji u bazi");
        } catch (const std::exception& e) {
            result.status = QStringLiteral("Greška pravila");
            result.rezultat = failureText(e);
        }
        out.append(result);
    }
    return out;
}

// Escapes in a single pass, so the ampersand of an inserted entity is not escaped again. Quotes
// stay as they are, which suits element content but not attribute values.
QString ZuvAopFormats::xml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

// Makes one document for each heading row, the rows with a blank type. Any unknown form, short
// code or unmapped number throws, so the caller gets either all documents or none. The text
// declares UTF-8 and has to be written in that encoding.
std::vector<std::pair<QString, QString>> ZuvAopFormats::exportXml(const QString& year) const
{
    std::vector<std::pair<QString, QString>> documents;
    for (const QJsonObject& row : m_rows) {
        if (!aopBlank(row.value(QStringLiteral("tip"))))
            continue;
        QString form = aopText(row.value(QStringLiteral("sifra")));
        while (form.endsWith(u' '))
            form.chop(1);
        // Must come before the title lookup, since XP has no title and would otherwise stop the
        // export.
        if (form == u"XP")
            continue;
        const char* title = formTitle(form);
        if (!title)
            throw ZuvError(QStringLiteral("Obrazac ") + form + QStringLiteral(" nije u XML definicijama"));

        std::vector<const QJsonObject*> own;
        for (const QJsonObject& p : m_positions) {
            if (aopText(p.value(QStringLiteral("sifra"))).startsWith(form))
                own.push_back(&p);
        }
        // Sorting puts "BS0001- " ahead of "BS0001-1", because a blank sorts before a digit. The
        // front of each group is therefore the position with the blank suffix, if there is one.
        std::stable_sort(own.begin(), own.end(), [](const QJsonObject* a, const QJsonObject* b) {
            return aopText(a->value(QStringLiteral("sifra"))) < aopText(b->value(QStringLiteral("sifra")));
        });
        // AOP number -> its positions in code order; std::map keeps the numbers in order.
        std::map<QString, std::vector<const QJsonObject*>> groups;
        for (const QJsonObject* p : own) {
            const QString code = aopText(p->value(QStringLiteral("sifra")));
            if (code.size() < 6)
                throw ZuvError(QStringLiteral("Neispravan AOP broj ") + code);
            groups[code.mid(2, 4)].push_back(p);
        }

        QString numeric;
        QString textual;
        for (const auto& [number, group] : groups) {
            const AopMap* map = mapping(form, number);
            if (!map)
                throw ZuvError(QStringLiteral("AOP ") + form + u'-' + number + QStringLiteral(" nije pronađen u AOP.INI"));
            const QJsonObject& head = *group.front();
            // The first position supplies all three columns from its own fields. A position with
            // 1, 2 or 3 as the eighth character of its code then replaces that column with its
            // cena1, so "AN0001-2" sets the second value. For the note, the last name that is not
            // blank is kept.
            ZuvNumber values[3] = {aopNumber(head.value(QStringLiteral("cena1"))),
                                   aopNumber(head.value(QStringLiteral("cenap"))),
                                   aopNumber(head.value(QStringLiteral("cena2")))};
            QString note;
            for (const QJsonObject* p : group) {
                const QString code = aopText(p->value(QStringLiteral("sifra")));
                if (code.size() > 7 && code[7] >= u'1' && code[7] <= u'3')
                    values[code[7].unicode() - u'1'] = aopNumber(p->value(QStringLiteral("cena1")));
                const QJsonValue naziv = p->value(QStringLiteral("naziv"));
                if (!aopBlank(naziv))
                    note = aopText(naziv).trimmed();
            }
            const qsizetype count = std::min<qsizetype>(3, map->columns.size());
            for (qsizetype k = 0; k < count; ++k) {
                const QString& entry = map->columns[k];
                // Only the label comes from the mapping entry; the amount goes by the entry's
                // place in the list, and its selector is not used here.
                const QString column = entry.isEmpty() || entry[0] == u'X' ? QStringLiteral("1") : entry.left(1);
                // Rounded before the test for zero, so 0.4 is written as an empty field and not as
                // 0.
                const QString whole = values[k].round(0).toString();
                numeric += QStringLiteral("<a:NumerickoPolje><a:Naziv>aop-") + number + u'-' + xml(column)
                           + QStringLiteral("</a:Naziv>");
                if (whole == u"0")
                    numeric += QStringLiteral("<a:Vrednosti i:nil=\"true\"/>");
                else
                    numeric += QStringLiteral("<a:Vrednosti>") + whole + QStringLiteral("</a:Vrednosti>");
                numeric += QStringLiteral("</a:NumerickoPolje>");
            }
            if (!note.isEmpty())
                textual += QStringLiteral("<TekstualnoPolje><Naziv>aop-") + number + QStringLiteral("-4</Naziv><Vrednosti>")
                           + xml(note) + QStringLiteral("</Vrednosti></TekstualnoPolje>");
        }
        QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        doc += QStringLiteral("<FiForma xmlns=\"") + QLatin1String(kAopModelNamespace) + QStringLiteral("\" xmlns:i=\"")
               + QLatin1String(kAopInstanceNamespace) + QStringLiteral("\">");
        doc += QStringLiteral("<Naziv>") + xml(QString::fromUtf8(title)) + QStringLiteral("</Naziv>");
        // The prefix a declared here is the one the numeric fields were written with, and the
        // prefix i on the root serves their nil mark. Text fields have no prefix and fall under
        // the root's default namespace.
        doc += QStringLiteral("<NumerickaPoljaForme xmlns:a=\"") + QLatin1String(kAopAppDefNamespace) + QStringLiteral("\">")
               + numeric + QStringLiteral("</NumerickaPoljaForme>");
        doc += QStringLiteral("<TekstualnaPoljaForme>") + textual + QStringLiteral("</TekstualnaPoljaForme>");
        doc += QStringLiteral("</FiForma>");
        documents.emplace_back(form + u'_' + year + QStringLiteral(".XML"), doc);
    }
    return documents;
}

} // namespace zuv::aop

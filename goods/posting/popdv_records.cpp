// POPDV positions of goods posting: the firm's rules of SYS/POPDV_RD.INI choose a document's
// position, the ledger lines it goes to (by account prefix) and a prefix of their descriptions.

#include "goods/posting/popdv_records.h"

#include "goods/posting/posting_script.h"
#include "legacy/interpreter/zuv_error.h"

namespace zuv {

namespace {

using Script = PostingScript;

// Raised by readRules for a malformed line, and by apply for a rule with fewer than two elements.
const QString kRuleError = QStringLiteral("POPDV_RD.INI: neispravna definicija pravila.");

// With side set it gives "D" or "P", otherwise the amount. Debit wins whenever it is not zero: DUG
// 0 and POT 1 give 1 and "P", and a line with both at zero gives 0 and "P".
ZuvValue lineAmountSide(const ZuvRecord& line, bool side)
{
    const ZuvNumber debit = Script::n(Script::field(line, u"DUG"));
    if (side)
        return debit.isZero() ? QStringLiteral("P") : QStringLiteral("D");
    return debit.isZero() ? Script::n(Script::field(line, u"POT")) : debit;
}

} // namespace

void PopdvRecords::readRules()
{
    // Cleared first, so a second call replaces the rules and a run without the file has none.
    m_rules.clear();
    const auto file = m_run.sources.constFind(QStringLiteral("SYS/POPDV_RD.INI"));
    if (file == m_run.sources.constEnd())
        return;
    for (QString line : file->split(u'\n')) {
        // Splitting at the line feed leaves the carriage return of a CRLF file, which would
        // otherwise end up inside the expression.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString text = zuvTrimLeft(line);
        if (!text.startsWith(u'='))
            continue; // comments, empty lines and anything else
        // The array itself is evaluated now, once. Its conditions stay text and are evaluated
        // later, against each document.
        const ZuvValue rule = m_run.script.expr(text.mid(1));
        if (!rule.isArray())
            throw ZuvError(kRuleError);
        const ZuvList& items = rule.array()->items;
        // Elements are position, condition, accounts, description condition and description
        // expression. Sizes 2, 3, 5 and above pass; 4 would be a description condition with no
        // description.
        if (items.size() < 2 || items.size() == 4 || !items[0].isText() || !items[1].isText())
            throw ZuvError(kRuleError);
        m_rules.push_back(items);
    }
}

ZuvNumber PopdvRecords::generalRate()
{
    // The general tariff of the article: its rates, summed, for the rules to compare with.
    ZuvRecord& item = m_run.item;
    const ZuvRecord article = m_run.script.row(QStringLiteral("S_ROBA"), QStringLiteral("SIFRA"), Script::field(item, u"SIFRA"));
    QString tariffCode = Script::s(Script::field(article, u"FAX"));
    // The code is the first four characters of FAX: "T020 opšta" gives "T020".
    if (tariffCode.size() >= 4)
        tariffCode.truncate(4);
    // The look-up needs the general tariff in TBR of the run's current item, so a copy with that
    // code takes the item's place for the call. The set goes to the copy, and the original record
    // keeps its own TBR.
    const ZuvRecord saved = item;
    item = zuvNewRecord(saved ? saved->fields() : std::vector<ZuvRecordData::Field>{});
    item->set(QStringLiteral("TBR"), tariffCode);
    ZuvNumber rate;
    try {
        for (const ZuvRecord& r : m_tariffRates(QStringLiteral("    "), Script::field(m_run.doc, u"DATUM")))
            rate = rate + Script::n(Script::field(r, u"STOPA"));
    } catch (...) {
        // A failing look-up must not leave the borrowed item in the run either.
        item = saved;
        throw;
    }
    item = saved;
    return rate;
}

// The first rule with this position whose condition holds decides, whereas apply chooses the
// position by the last that holds. Without such a rule both results stay unset, which means no
// restriction and no description.
void PopdvRecords::positionRule(const QString& position, std::optional<QStringList>& accounts,
                                std::optional<QString>& description)
{
    PostingScript& script = m_run.script;
    for (const ZuvList& rule : m_rules) {
        if (rule.size() < 2 || Script::s(rule[0]) != position || !ZuvRuntime::truth(script.expr(Script::s(rule[1]))))
            continue;
        // A rule of two elements leaves accounts unset, so every line matches. An empty array sets
        // an empty list, so no line does.
        if (rule.size() >= 3) {
            QStringList list;
            if (rule[2].isText()) {
                list << rule[2].text();
            } else if (rule[2].isArray()) {
                for (const ZuvValue& prefix : rule[2].array()->items) {
                    if (!prefix.isText())
                        throw ZuvError(QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
                    list << prefix.text();
                }
            } else {
                throw ZuvError(QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
            }
            accounts = list;
        }
        if (rule.size() >= 5 && ZuvRuntime::truth(script.expr(Script::s(rule[3])))) {
            // Element five is an expression too, so a fixed text needs quotes of its own inside
            // the rule's: '"POPDV 3.2:"'.
            const ZuvValue text = script.expr(Script::s(rule[4]));
            if (!text.isText())
                throw ZuvError(QStringLiteral("POPDV_RD.INI: opis mora biti tekst."));
            description = text.text();
        }
        break;
    }
}

void PopdvRecords::apply(int start)
{
    std::vector<ZuvRecord>& entries = m_run.entries;
    // An index at or past the end means no new lines: no position is chosen and the document
    // entries stay as they are.
    if (start < 0 || size_t(start) >= entries.size())
        return;
    const ZuvRecord& doc = m_run.doc;
    PostingScript& script = m_run.script;
    // Only the record handles are copied, so marking these lines changes the run's own entries.
    const std::vector<ZuvRecord> lines(entries.begin() + start, entries.end());
    QString position = Script::s(Script::field(doc, u"POPDV_STAV"));

    // The rules may name the document's fields directly, so area and variables must be in place
    // before the first condition is evaluated.
    script.area(QStringLiteral("UNOS"), {doc});
    script.rt().select(QStringLiteral("UNOS"));
    for (const auto& [name, value] : doc->fields())
        script.rt().context().put(name, value);
    ZuvList glk;
    // Rules index AK_GLK from 1: AK_GLK[2][4] is the second line's amount and AK_GLK[2][5] its
    // side.
    for (const ZuvRecord& l : lines) {
        glk.emplace_back(zuvNewArray({Script::field(l, u"KONTO"), Script::field(l, u"SUBANAL"), Script::field(l, u"SIFOJ"),
                                      lineAmountSide(l, false), lineAmountSide(l, true), Script::field(l, u"BRDOK"),
                                      Script::field(l, u"DATUM"), Script::field(l, u"DATVAL"), Script::field(l, u"VK"),
                                      Script::field(l, u"VNAL"), Script::field(l, u"NALOG")}));
    }
    script.vars({{QStringLiteral("L_PDV"), Script::flag(Script::field(m_run.item, u"PP_PDV"))},
                 {QStringLiteral("AK_GLK"), zuvNewArray(glk)}});
    const ZuvNumber rate = generalRate();
    script.vars({{QStringLiteral("_PST_"), rate}, {QStringLiteral("_CPST_"), rate.toString()}});

    if (Script::empty(position)) {
        QString candidate = position;
        for (const ZuvList& rule : m_rules) {
            script.tick();
            if (rule.size() < 2)
                throw ZuvError(kRuleError);
            if (ZuvRuntime::truth(script.expr(Script::s(rule[1]))))
                candidate = Script::s(rule[0]); // every rule is evaluated: the last that holds wins
        }
        // When no rule holds, the position stays blank and no update is queued.
        if (candidate != position) {
            doc->set(QStringLiteral("POPDV_STAV"), candidate);
            m_run.documentUpdates.push_back(zuvNewRecord({{QStringLiteral("VRSTA"), Script::field(doc, u"VRSTA")},
                                                          {QStringLiteral("SIFOJ"), Script::field(doc, u"SIFOJ")},
                                                          {QStringLiteral("BROJ"), Script::field(doc, u"BROJ")},
                                                          {QStringLiteral("POPDV_STAV"), candidate}}));
        }
        position = candidate;
    }
    // Set before positionRule, whose conditions can then read the chosen position.
    script.var(QStringLiteral("CPOPDV_STAV"), position);

    std::optional<QStringList> accounts;
    std::optional<QString> description;
    if (!Script::empty(position))
        positionRule(position, accounts, description);

    // This switch blanks the lines' positions only; the document keeps its own, and descriptions
    // still get their prefix.
    const bool noPositions = Script::flag(Script::field(m_run.global, u"NO_R_POPDV"));
    const bool headerWithoutText = Script::empty(Script::field(doc, u"VK"));
    auto mark = [&](const ZuvRecord& line) {
        const QString account = Script::s(Script::field(line, u"KONTO"));
        bool matches = !accounts;
        if (accounts) {
            for (const QString& prefix : *accounts)
                matches = matches || account.startsWith(prefix);
        }
        // A line that does not match is cleared, whatever position it had before.
        line->set(QStringLiteral("POPDV_STAV"), noPositions || !matches ? QString() : position);
        // The prefix goes in front of the text already there, so a line should pass here once.
        if (matches && accounts && headerWithoutText && description)
            line->set(QStringLiteral("VK"), *description + u' ' + Script::s(Script::field(line, u"VK")));
    };
    for (const ZuvRecord& line : lines)
        mark(line);
    // The start index does not apply here: all document entries are marked.
    for (const ZuvRecord& line : m_run.documentEntries)
        mark(line);
}

} // namespace zuv

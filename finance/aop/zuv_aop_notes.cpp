/*
 * Finds the placeholders of a note with one pattern, works out each value and returns positions
 * with new text, leaving the note itself unchanged. expand() drives a ZuvAopNoteFill, whose
 * constructor loads the snapshot rows into a runtime of its own and collects the matches, and
 * whose step() fills one of them. Firm data, date and time come from the expansion, the other
 * values from the runtime. The fill keeps a reference to the expansion, which must outlive it.
 * Replacements run from the end of the text to its start, and apply() relies on that order.
 */
#include "finance/aop/zuv_aop_notes.h"

#include "finance/aop/zuv_aop_calculation.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace zuv::aop {

namespace {

// A value of any other kind gives empty text, so its placeholder disappears from the note.
QString valueText(const ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    if (v.isLogical())
        return v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    if (v.isDate())
        return v.date().toString(QStringLiteral("d.M.yyyy."));
    return {};
}

// The group that took part tells the kind: 1 for #AOP, 2 for #SUM, 3 for a name. The closing "#"
// may be missing after a bracket but not after a name, which would otherwise match any "#"
// followed by capitals or digits.
const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(#AOP\(([^)]*)\)#?|#SUM\(([^)]*)\)#?|#([A-Z0-9_]+)#)"));
    return pattern;
}

} // namespace

int ZuvAopNoteExpansion::placeholderCount(const QString& text)
{
    int count = 0;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

ZuvAopNoteExpansion::ZuvAopNoteExpansion(QJsonArray rows, const QJsonObject& globals, std::function<QDateTime()> now)
    : m_rows(std::move(rows))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
{
    const QJsonValue firm = globals.value(QStringLiteral("*"));
    if (!firm.isObject())
        throw ZuvError(QStringLiteral("AOP snapshot nema podatke firme"));
    m_firm = firm.toObject();
}

// A selector is split off only when the third character is a colon and something follows it;
// otherwise "##:" is used. The rest is then brought to "$", a field sign and the number: "PS1001"
// gives "##:$%1001" and ".1001" gives "##:$.1001". A rest of another shape is passed on unchanged.
QString ZuvAopNoteExpansion::reference(const QString& inner)
{
    const QString text = inner.trimmed();
    QString selector = QStringLiteral("##:");
    QString rest = text;
    if (text.size() >= 4 && text[2] == u':') {
        selector = text.left(3);
        rest = text.mid(3);
    }
    if (!rest.isEmpty() && rest[0].isDigit())
        rest = QStringLiteral("$:") + rest;
    else if (rest.startsWith(QStringLiteral("PG")))
        rest = QStringLiteral("$.") + rest.mid(2);
    else if (rest.startsWith(QStringLiteral("TG")))
        rest = QStringLiteral("$:") + rest.mid(2);
    else if (rest.startsWith(QStringLiteral("PS")))
        rest = QStringLiteral("$%") + rest.mid(2);
    else if (rest.startsWith(u'%') || rest.startsWith(u'.') || rest.startsWith(u':'))
        rest = u'$' + rest;
    return selector + rest;
}

// On false, `value` is left untouched. A known name returns true even when the firm has no such
// setting, so its placeholder is still replaced.
bool ZuvAopNoteExpansion::firmValue(const QString& name, QString& value) const
{
    static const QHash<QString, QString> fields{
        {"NAZIV", "gnaziv"}, {"NAZIV2", "gnaziv2"}, {"ADRESA", "gadresa"}, {"POSTA", "gposta"}, {"TEL", "gtel1"},
        {"TEL2", "gtel2"},   {"TR1", "gzr"},        {"TR2", "gzr2"},       {"TR3", "gzr3"},     {"EMAIL", "gemail"},
        {"WEB", "gweb"},     {"PIB", "gpib"},       {"MATBR", "gmatbr"},   {"SIFDEL", "gsifdel"}, {"APR_BR", "gapp_br"},
        {"KAPITAL", "gkapital"}, {"PDV_BR", "gpdv_br"}};
    if (name == u"DATE") {
        value = m_now().date().toString(QStringLiteral("d.M.yyyy."));
        return true;
    }
    if (name == u"TIME") {
        value = QLocale().toString(m_now().time(), QLocale::ShortFormat);
        return true;
    }
    const auto it = fields.constFind(name);
    if (it == fields.constEnd())
        return false;
    // The server sends the settings' names as its table has them; either case is read.
    QJsonValue v = m_firm.value(*it);
    if (v.isUndefined())
        v = m_firm.value(it->toUpper());
    value = aopText(v);
    return true;
}

std::vector<AopNoteReplacement> ZuvAopNoteExpansion::expand(const QString& text, const Progress& progress) const
{
    auto report = [&](const QString& t) {
        if (progress)
            progress(t);
    };
    report(QStringLiteral("Obrada teksta i ćelija tabela…"));
    ZuvAopNoteFill fill(*this, text);
    report(QStringLiteral("Popunjavanje AOP oznaka…"));
    int done = 0;
    while (!fill.atEnd()) {
        report(QStringLiteral("Popunjavanje AOP oznake ") + QString::number(done + 1) + QStringLiteral(": ") + fill.nextMatch());
        // Only filled placeholders are counted, so after an unknown name the next report repeats
        // the same number.
        if (fill.step())
            ++done;
    }
    return fill.replacements();
}

ZuvAopNoteFill::ZuvAopNoteFill(const ZuvAopNoteExpansion& expansion, const QString& text)
    : m_expansion(expansion)
    , m_runtime(std::make_unique<ZuvRuntime>([](const QString&) { return QString(); }))
{
    ZuvRuntime& rt = *m_runtime;
    aopPrepareRuntime(rt);
    rt.context().put(QStringLiteral("I_AOP"), ZuvValue(QStringLiteral("##")));
    std::vector<ZuvRecord> records;
    records.reserve(static_cast<size_t>(expansion.m_rows.size()));
    for (const QJsonValue& r : expansion.m_rows) {
        const QJsonObject row = r.toObject();
        std::vector<ZuvRecordData::Field> fields;
        // Field names go in as capitals, whatever case the snapshot uses.
        for (auto it = row.begin(); it != row.end(); ++it)
            fields.emplace_back(it.key().toUpper(), ZuvValue::fromVariant(it.value().toVariant()));
        records.push_back(zuvNewRecord(std::move(fields)));
    }
    rt.openArea(QStringLiteral("S_AOP"), records);
    // Each match keeps its own hold on the searched text, so captured() works after the
    // constructor has returned.
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();)
        m_matches.push_back(it.next());
    // Last first: the earlier positions stay valid while the later ones are replaced.
    std::reverse(m_matches.begin(), m_matches.end());
}

// Defined here because the header only declares ZuvRuntime, and unique_ptr needs the complete type
// to delete it.
ZuvAopNoteFill::~ZuvAopNoteFill() = default;

QString ZuvAopNoteFill::nextMatch() const
{
    return atEnd() ? QString() : m_matches[m_next].captured();
}

bool ZuvAopNoteFill::step()
{
    if (atEnd())
        return false;
    // The index moves on before the value is worked out, so a placeholder that throws is not tried
    // again by the next step().
    const QRegularExpressionMatch& m = m_matches[m_next++];
    QString value;
    // The start is tested instead of the captured text, because an empty #SUM()# still took part
    // in the match.
    if (m.capturedStart(3) >= 0) {
        if (!m_expansion.firmValue(m.captured(3), value))
            return false;
    } else if (m.capturedStart(2) >= 0) {
        value = valueText(m_runtime->expression(m.captured(2)));
    } else {
        value = valueText(m_runtime->call(QStringLiteral("GET_AOP"),
                                          {ZuvValue(ZuvAopNoteExpansion::reference(m.captured(1))), ZuvValue(0), ZuvValue(true)}));
    }
    m_out.push_back({m.capturedStart(), m.capturedLength(), value});
    return true;
}

// Positions refer to the original text, so the list must run from last to first. In "#PIB# a
// #TEL#" the one at 8 is replaced before the one at 0, whose new length would shift it.
QString ZuvAopNoteExpansion::apply(QString text, const std::vector<AopNoteReplacement>& replacements)
{
    for (const AopNoteReplacement& r : replacements)
        text.replace(r.start, r.length, r.value);
    return text;
}

} // namespace zuv::aop

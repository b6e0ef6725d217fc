/*
 * Turns a server reply into a checked, in-memory picture of one VAT period and answers the
 * report's statements from it. The PdvReportSnapshot constructor checks digest, service, period
 * and PIB, moves the tables into a PdvReportMemoryData and merges two sets of variables; a
 * mismatch throws, so no half-checked snapshot exists. A statement goes through executeSql, which
 * tries captured results, then the ledger and header join, then the base class.
 * pdvCapturedAccountBalance works apart from that object, on the rows handed to it, and its result
 * can be stored with capturedReport for later statements to read.
 */
#include "vat/workflow/pdv_report_snapshot.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/engine/pdv_input.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace zuv {

namespace {

// Takes off ordinary blanks at the end only; tabs and leading blanks stay. Order keys and accounts
// go through it, so "10 " and "10" meet as one value.
QString rightTrimmedBlanks(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return n == text.size() ? text : text.left(n);
}

// A missing key and a JSON null both give a null QString, so the caller's own check has to refuse
// them. A value that is not text comes back as its compact JSON: the number 5 gives "5".
QString textOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    if (!value || value->isNull())
        return QString();
    if (value->isText())
        return value->text();
    return QString::fromUtf8(zuvCompactJson(*value));
}

// The result refers into the given map, which must outlive it. A key that is absent or holds
// something other than an object fails with the key's name in the message.
const ZuvJsonMap& objectOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    if (!value || !value->isMap())
        throw ZuvError(QStringLiteral("Neispravan odgovor PDV izveštaja: ") + QString::fromLatin1(key));
    return value->map();
}

} // namespace

// Walks lists and objects recursively. Tagged forms get no special reading here: {"$date":
// "2026-03-01"} becomes a record with the field $DATE, while the snapshot's report variables go
// through zuvDecode and come out as a date.
ZuvValue pdvPlainValue(const ZuvJsonValue& value)
{
    switch (value.type()) {
    case ZuvJsonValue::Type::Null:
        return ZuvValue();
    case ZuvJsonValue::Type::Bool:
        return ZuvValue(value.toBool());
    case ZuvJsonValue::Type::Integer:
        return ZuvValue(ZuvNumber::fromInt(value.toInteger()));
    case ZuvJsonValue::Type::Text:
        return ZuvValue(value.text());
    case ZuvJsonValue::Type::List: {
        ZuvList items;
        for (const ZuvJsonValue& item : value.list())
            items.push_back(pdvPlainValue(item));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    case ZuvJsonValue::Type::Map: {
        ZuvRecord record = zuvNewRecord();
        for (const ZuvJsonMapEntry& entry : value.map().entries())
            record->set(entry.key.toUpper(), pdvPlainValue(entry.value));
        return ZuvValue(record);
    }
    }
    return ZuvValue();
}

namespace {

const ZuvValue* field(const ZuvRecord& row, const char16_t* name)
{
    return row->find(QStringView(name));
}

// A column the row lacks reads as empty text, so in an order key it cannot be told from an empty
// one.
QString fieldText(const ZuvRecord& row, const char16_t* name)
{
    const ZuvValue* value = field(row, name);
    return value ? zuvValueText(*value) : QString();
}

} // namespace

PdvReportMemoryData::PdvReportMemoryData(Tables tables, EmptyRecords emptyRecords)
    : PdvMemoryData(std::move(tables), std::move(emptyRecords))
{}

void PdvReportMemoryData::initialize()
{
    PdvMemoryData::initialize();
}

// The alias is kept exactly as written, and a second capture under it replaces the first.
// executeSql finds it by a case-sensitive match that allows capital letters and underscores after
// the prefix.
void PdvReportMemoryData::capturedReport(const QString& alias, std::vector<ZuvRecord> rows, ZuvRecord defaults)
{
    if (!alias.startsWith(QLatin1String("NVX_PDV_")))
        throw ZuvError(QStringLiteral("Neispravan alias lokalnog PDV pregleda."));
    ZuvSqlResult result;
    result.table = alias;
    result.rows = std::move(rows);
    result.defaults = std::move(defaults);
    m_captured.insert(alias, std::move(result));
}

ZuvSqlResult PdvReportMemoryData::executeSql(const QString& statement)
{
    static const QRegularExpression captured(QStringLiteral("^SELECT \\* FROM (NVX_PDV_[A-Z_]*)$"));
    const QRegularExpressionMatch m = captured.match(statement);
    if (m.hasMatch()) {
        // A copy is returned, so one capture can be read any number of times. An alias not
        // captured yet falls through to the base class, whose refusal the caller then sees.
        const auto it = m_captured.constFind(m.captured(1));
        if (it != m_captured.constEnd())
            return *it;
    }
    if (std::optional<ZuvSqlResult> result = joined(statement))
        return std::move(*result);
    return PdvMemoryData::executeSql(statement);
}

// nullopt means that the statement is not this join, and executeSql hands it on; a column outside
// the list throws instead, because the form was recognised. The join itself is done by rewriting
// the statement for the base class and picking the wanted columns from the whole ledger rows it
// returns.
std::optional<ZuvSqlResult> PdvReportMemoryData::joined(const QString& statement)
{
    // Letter case, line breaks and runs of blanks do not matter, but the order of the parts, the
    // aliases G and N and a WHERE clause are required.
    static const QRegularExpression form(
        QStringLiteral("^\\s*SELECT\\s+(.+?)\\s+FROM\\s+GLK\\s+AS\\s+G\\s+INNER\\s+JOIN\\s+F_NALOG\\s+AS\\s+N\\s+ON\\s+"
                       "G\\.VNAL\\s*=\\s*N\\.VNAL\\s+AND\\s+G\\.NALOG\\s*=\\s*N\\.NALOG\\s+WHERE\\s+(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(statement);
    if (!m.hasMatch())
        return std::nullopt;

    static const QStringList ledgerColumns{QStringLiteral("BRDOK"), QStringLiteral("KONTO"), QStringLiteral("SUBANAL"),
                                           QStringLiteral("VNAL"),  QStringLiteral("NALOG"), QStringLiteral("RBR"),
                                           QStringLiteral("DUG"),   QStringLiteral("POT"),   QStringLiteral("POPDV_STAV")};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList columns;
    for (const QString& written : m.captured(1).split(QLatin1Char(','))) {
        // Normalised before comparing: "n.datum  as  tpdate" becomes "N.DATUM AS TPDATE", the one
        // header column accepted.
        const QString column = written.trimmed().toUpper().replace(blanks, QStringLiteral(" "));
        if (column == QLatin1String("N.DATUM AS TPDATE"))
            columns.append(QStringLiteral("TPDATE"));
        else if (column.startsWith(QLatin1String("G.")) && ledgerColumns.contains(column.mid(2)))
            columns.append(column.mid(2));
        else
            throw ZuvError(QStringLiteral("Nepodržana kolona originalnog PDV izveštaja: ") + written.trimmed());
    }
    static const QRegularExpression qualifier(QStringLiteral("\\bG\\."), QRegularExpression::CaseInsensitiveOption);
    // The rewritten statement names the ledger without an alias, so "g.konto like '204%'" turns
    // into "GLK.konto like '204%'". N stays as it is, since F_NALOG keeps that alias.
    QString condition = m.captured(2);
    condition.replace(qualifier, QStringLiteral("GLK."));
    // The parentheses keep an OR in the caller's condition from loosening the two key comparisons:
    // without them the right side of "A OR B" would let in items paired with unrelated orders.
    const ZuvSqlResult base = PdvMemoryData::executeSql(
        QStringLiteral("SELECT GLK.* FROM GLK, F_NALOG AS N WHERE GLK.VNAL=N.VNAL AND GLK.NALOG=N.NALOG AND (")
        + condition + QStringLiteral(")"));

    ZuvSqlResult result;
    result.table = QStringLiteral("GLK");
    const ZuvRecord ledgerDefaults = m_emptyRecords.value(QStringLiteral("GLK"));
    result.defaults = zuvNewRecord();
    // The defaults carry the same columns as the rows. A column that the empty ledger record lacks
    // gets a null value.
    for (const QString& column : columns) {
        const ZuvValue* blank = ledgerDefaults ? ledgerDefaults->find(column) : nullptr;
        result.defaults->set(column, column == QLatin1String("TPDATE") ? ZuvValue(kZuvEmptyDate)
                                                                       : (blank ? *blank : ZuvValue()));
    }
    result.rows.reserve(base.rows.size());
    for (const ZuvRecord& item : base.rows) {
        ZuvRecord row = zuvNewRecord();
        for (const QString& column : columns) {
            if (column == QLatin1String("TPDATE")) {
                // GLK.* brings no header fields, so the date is looked up again by the item's
                // order key.
                const auto header = m_headersByKey.find(orderKey(*item));
                const ZuvValue* date = header != m_headersByKey.end() ? header->second->find(u"DATUM") : nullptr;
                row->set(column, date ? *date : ZuvValue(kZuvEmptyDate));
            } else {
                const ZuvValue* value = item->find(column);
                row->set(column, value ? *value : ZuvValue());
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

// Both dates are compared with the reply character for character, so they need the same written
// form. The PIB can be checked only after the variable sets are merged, because either one may
// supply G_PIB.
PdvReportSnapshot::PdvReportSnapshot(const ZuvJsonMap& reply, const QString& dateFrom, const QString& dateTo)
{
    sourceSha256 = textOf(reply, "source_sha256");
    service = textOf(reply, "service");
    pib = textOf(reply, "pib");
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digest.match(sourceSha256).hasMatch() || (service != QLatin1String("M") && service != QLatin1String("D")))
        throw ZuvError(QStringLiteral("Nepotpun snimak izvora PDV izveštaja."));
    const ZuvJsonMap& parameters = objectOf(reply, "parameters");
    if (textOf(parameters, "date_from") != dateFrom || textOf(parameters, "date_to") != dateTo)
        throw ZuvError(QStringLiteral("Snimak PDV izveštaja pripada drugom periodu."));
    const ZuvJsonMap& input = objectOf(reply, "input");
    {
        // The block ends the life of the input object once its contents are moved out, so later
        // code cannot use the emptied tables.
        PdvInput tables(input);
        data = std::make_shared<PdvReportMemoryData>(std::move(tables.tables), std::move(tables.emptyRecords));
    }
    const ZuvJsonMap& reportVariables = objectOf(input, "report_variables");
    const ZuvJsonMap& legacyVariables = objectOf(input, "legacy_variables");
    // zuvDecode is given Qt's JSON values, hence the trip through compact text. QJsonObject keeps
    // its keys sorted, so these variables are listed by name and not in the reply's order.
    const QJsonObject encoded = QJsonDocument::fromJson(zuvCompactJson(reportVariables)).object();
    for (auto it = encoded.constBegin(); it != encoded.constEnd(); ++it)
        variables.emplace_back(it.key(), zuvDecode(it.value()));
    for (const ZuvJsonMapEntry& entry : legacyVariables.entries()) {
        // Names match without regard to case and the legacy value wins, but the entry keeps its
        // place and the spelling it already had.
        auto same = std::find_if(variables.begin(), variables.end(), [&](const auto& v) {
            return v.first.compare(entry.key, Qt::CaseInsensitive) == 0;
        });
        if (same != variables.end())
            same->second = pdvPlainValue(entry.value);
        else
            variables.emplace_back(entry.key, pdvPlainValue(entry.value));
    }
    // Blanks around either PIB are ignored, so "123456789 " fits "123456789". With no variable
    // named G_PIB the text stays empty, and only a blank pib would pass.
    QString firmPib;
    for (const auto& [name, value] : variables)
        if (name.compare(QLatin1String("G_PIB"), Qt::CaseInsensitive) == 0)
            firmPib = zuvValueText(value);
    if (firmPib.trimmed() != pib.trimmed())
        throw ZuvError(QStringLiteral("Snimak izvora izveštaja pripada drugom PIB-u."));
    documents = objectOf(reply, "documents");
}

// The field names and their order match the rows that pdvCapturedAccountBalance builds; change
// both together.
ZuvRecord pdvAccountBalanceDefaults()
{
    ZuvRecord defaults = zuvNewRecord();
    defaults->set(QStringLiteral("KONTO"), ZuvValue(QString()));
    for (const char* name : {"BROJAC", "PS_DUG", "PS_POT", "PR_DUG", "PR_POT", "T_DUG", "T_POT"})
        defaults->set(QString::fromLatin1(name), ZuvValue(ZuvNumber::fromInt(0)));
    return defaults;
}

// Indexes the headers by order, adds up the ledger in one pass and sorts at the end. Amounts are
// read only from items that pass every filter, so a DUG that is not a number stops the run just
// when its item counts.
std::vector<ZuvRecord> pdvCapturedAccountBalance(const std::vector<ZuvRecord>& ledger,
                                                 const std::vector<ZuvRecord>& headers, QDate from,
                                                 const QString& accountFrom, const QString& openingKind, QDate to,
                                                 const QString& accountTo)
{
    QHash<QString, ZuvRecord> headerByOrder;
    headerByOrder.reserve(qsizetype(headers.size()));
    // The separator keeps apart keys that would otherwise run together, such as "1" + "23" and
    // "12" + "3". Of two headers with the same key the later one stands.
    const QChar separator(0x1F);
    for (const ZuvRecord& header : headers)
        headerByOrder.insert(rightTrimmedBlanks(fieldText(header, u"VNAL")) + separator
                                 + rightTrimmedBlanks(fieldText(header, u"NALOG")),
                             header);
    const QString opening = rightTrimmedBlanks(openingKind);
    // Character 251 sorts above digits and plain Latin letters, so for accountTo "4359" the bound
    // admits "43591" but not "436".
    const QString upperBound = accountTo + QChar(251);

    struct Sums
    {
        ZuvNumber count, psDug, psPot, prDug, prPot, tDug, tPot;
    };
    std::unordered_map<QString, Sums> accounts;
    auto amount = [](const ZuvRecord& item, const char16_t* name) {
        const ZuvValue* value = field(item, name);
        if (!value || !value->isNumber())
            throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + (value ? zuvDisplayText(*value) : QStringLiteral("null")));
        return value->number();
    };
    const ZuvNumber one = ZuvNumber::fromInt(1);
    for (const ZuvRecord& item : ledger) {
        const QString vnal = rightTrimmedBlanks(fieldText(item, u"VNAL"));
        const auto header = headerByOrder.constFind(vnal + separator + rightTrimmedBlanks(fieldText(item, u"NALOG")));
        if (header == headerByOrder.constEnd())
            continue;
        // A header with no STATUS, an empty one or a longer text stays in.
        const ZuvValue* status = field(*header, u"STATUS");
        if (status && status->isText() && status->text() == QLatin1String(" "))
            continue;
        // Both end days belong to the period; a header whose DATUM is missing or is not a date is
        // skipped.
        const ZuvValue* date = field(*header, u"DATUM");
        if (!date || !date->isDate() || date->date() < from || date->date() > to)
            continue;
        const QString account = rightTrimmedBlanks(fieldText(item, u"KONTO"));
        if (account < accountFrom || account > upperBound)
            continue;
        const ZuvNumber dug = amount(item, u"DUG");
        const ZuvNumber pot = amount(item, u"POT");
        auto [it, added] = accounts.try_emplace(account);
        Sums& sums = it->second;
        // A new account starts from explicit zeros, so the sums do not depend on what a default
        // ZuvNumber holds.
        if (added) {
            const ZuvNumber zero = ZuvNumber::fromInt(0);
            sums = Sums{zero, zero, zero, zero, zero, zero, zero};
        }
        sums.count = sums.count + one;
        sums.tDug = sums.tDug + dug;
        sums.tPot = sums.tPot + pot;
        // An item lands in the T sums and in either PS or PR, so T equals PS plus PR. With opening
        // kind PS, 1.00 DUG of kind 10 and 0.50 POT of kind PS give PR_DUG 1, PS_POT 0.5, T_DUG 1
        // and T_POT 0.5.
        if (vnal == opening) {
            sums.psDug = sums.psDug + dug;
            sums.psPot = sums.psPot + pot;
        } else {
            sums.prDug = sums.prDug + dug;
            sums.prPot = sums.prPot + pot;
        }
    }
    // The hash map has no order to rely on. Accounts sort as text, so "43591" comes after "4359"
    // and before "436".
    std::vector<std::pair<QString, Sums>> sorted(accounts.begin(), accounts.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ZuvRecord> rows;
    rows.reserve(sorted.size());
    for (const auto& [account, sums] : sorted) {
        rows.push_back(zuvNewRecord({{QStringLiteral("KONTO"), ZuvValue(account)},
                                     {QStringLiteral("BROJAC"), ZuvValue(sums.count)},
                                     {QStringLiteral("PS_DUG"), ZuvValue(sums.psDug)},
                                     {QStringLiteral("PS_POT"), ZuvValue(sums.psPot)},
                                     {QStringLiteral("PR_DUG"), ZuvValue(sums.prDug)},
                                     {QStringLiteral("PR_POT"), ZuvValue(sums.prPot)},
                                     {QStringLiteral("T_DUG"), ZuvValue(sums.tDug)},
                                     {QStringLiteral("T_POT"), ZuvValue(sums.tPot)}}));
    }
    return rows;
}

ZuvValue pdvDateFromSortable(const ZuvValue& value)
{
    // Only the ASCII digits pass; QChar::isDigit would also accept digits of other scripts. After
    // this test the three toInt calls cannot fail.
    const QString text = zuvValueText(value);
    if (text.size() != 8 || std::any_of(text.begin(), text.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
        return ZuvValue(kZuvEmptyDate);
    const int year = text.left(4).toInt();
    const int month = text.mid(4, 2).toInt();
    const int day = text.mid(6, 2).toInt();
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return ZuvValue(kZuvEmptyDate);
    // The range test above allows 31 days in any month, and QDate settles the rest: 20230229 gets
    // this far and ends as the empty date.
    const QDate date(year, month, day);
    if (!date.isValid())
        return ZuvValue(kZuvEmptyDate);
    return ZuvValue(date);
}

} // namespace zuv

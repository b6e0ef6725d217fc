/*
 * Turns tagged JSON tables into records held in memory by table name and answers queries over
 * them. Both constructors end in addTable, which refuses a wrong shape and stores fresh rows with
 * upper-case keys; the lookups by field rely on those keys. A query runs from select through
 * matches, which tests one row against one condition, and then through a stable sort. Comparisons
 * between differing kinds fall back on postingText, so its text forms also decide filtering and
 * order. encodePosting covers the way back, without tags.
 */
#include "goods/posting/posting_data.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

const QString kNumberTag = QStringLiteral("$number");
const QString kDateTag = QStringLiteral("$date");

ZuvValue decodeNumberTag(const QJsonValue& inner)
{
    if (inner.isDouble())
        return zuvDecode(inner);
    if (!inner.isString())
        throw ZuvError(QStringLiteral("Neispravan $number: nedostaje vrednost"));
    // A number sent as text is parsed directly, so "12.50" keeps its two decimals. The parser's
    // own error type is turned into ZuvError, the type the other refusals here use.
    try {
        return ZuvNumber::parse(inner.toString());
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

// Expects an object with exactly one key, which decodePosting has checked; begin() would not be
// valid on an empty one. The whole tagged object is passed on, not just its text.
ZuvValue decodeDateTag(const QJsonObject& tagged)
{
    if (!tagged.begin().value().isString())
        throw ZuvError(QStringLiteral("Neispravan $date: očekivan tekst datuma"));
    return zuvDecode(tagged); // the one ISO date reader of the legacy codec
}

// Ordering of the condition operators: numbers by value, dates by day, anything else by text.
int compareValues(const ZuvValue& a, const ZuvValue& b)
{
    // Kinds must agree on both sides for a comparison by value. Number 3 against text "2" drops to
    // the text comparison below, where "3" is greater than "2".
    if (a.isNumber() && b.isNumber())
        return a.number().compareTo(b.number());
    if (a.isDate() && b.isDate())
        return a.julianDay() < b.julianDay() ? -1 : (a.julianDay() > b.julianDay() ? 1 : 0);
    return postingText(a).compare(postingText(b));
}

// Sort order: numbers by value, anything else by text.
int compareForOrder(const ZuvValue& a, const ZuvValue& b)
{
    // Dates need no branch of their own: their text is YYYY-MM-DD, so text order is time order.
    // Nothing and the empty date become "" and sort before other texts.
    if (a.isNumber() && b.isNumber())
        return a.number().compareTo(b.number());
    return postingText(a).compare(postingText(b));
}

const ZuvValue& fieldOf(const ZuvRecord& row, QStringView field)
{
    // The shared nil lets the function return a reference even for a null row or an absent field,
    // so callers treat an absent field like one holding nothing.
    static const ZuvValue nil;
    const ZuvValue* v = row ? row->find(field) : nullptr;
    return v ? *v : nil;
}

ZuvRecord upperRow(const ZuvRecordData& source)
{
    // A new record is built instead of changing the source, so the caller's rows keep their own
    // keys.
    auto row = zuvNewRecord();
    for (const auto& [key, value] : source.fields())
        row->set(key.toUpper(), zuvNormalize(value));
    return row;
}

} // namespace

ZuvValue decodePosting(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        ZuvList items;
        items.reserve(size_t(array.size()));
        for (const QJsonValue& v : array)
            items.push_back(decodePosting(v));
        return zuvNewArray(std::move(items));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // The tag is recognised as sent, before any upper-casing, and only when it stands alone.
        if (object.size() == 1 && object.begin().key() == kNumberTag)
            return decodeNumberTag(object.begin().value());
        if (object.size() == 1 && object.begin().key() == kDateTag)
            return decodeDateTag(object);
        // Values are decoded recursively, so tags work at any depth. An object with "$number" and
        // a second key also lands here and becomes a plain record.
        auto record = zuvNewRecord();
        for (auto it = object.begin(); it != object.end(); ++it)
            record->set(it.key().toUpper(), decodePosting(it.value()));
        return record;
    }
    default:
        return zuvDecode(value); // texts, truth values, nothing, and plain numbers as ZuvNumber
    }
}

QJsonValue encodePosting(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Number:
        // Numbers leave as JSON text, not as JSON numbers, which keeps the decimal digits out of
        // floating point.
        return value.number().toString();
    case ZuvKind::Date: {
        const QDate d = value.date();
        // Padding keeps the width fixed: 9 January 2025 gives "2025-01-09". postingText reuses
        // this form, and its text comparisons need the zeros.
        return QStringLiteral("%1-%2-%3")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'));
    }
    case ZuvKind::Record: {
        QJsonObject object;
        for (const auto& [key, v] : value.record()->fields())
            object.insert(key, encodePosting(v));
        return object;
    }
    case ZuvKind::Array: {
        QJsonArray array;
        for (const ZuvValue& v : value.array()->items)
            array.append(encodePosting(v));
        return array;
    }
    default:
        return zuvEncode(value);
    }
}

QString postingText(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
    case ZuvKind::EmptyDate:
        return QString();
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::Number:
        return value.number().toString();
    case ZuvKind::Date:
        return encodePosting(value).toString();
    case ZuvKind::Logical:
        return value.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    default:
        return zuvDisplayText(value);
    }
}

bool postingEquals(const ZuvValue& a, const ZuvValue& b)
{
    // Number 1 and text "1" are therefore unequal, and so are nothing and the empty date, although
    // postingText gives "" for both of the latter.
    if (a.kind() != b.kind())
        return false;
    if (a.isNil() || a.isEmptyDate())
        return true;
    return a == b;
}

PostingData::PostingData(const QJsonObject& tables)
{
    for (auto it = tables.begin(); it != tables.end(); ++it)
        addTable(it.key(), decodePosting(it.value()));
}

PostingData::PostingData(const Tables& tables)
{
    for (const auto& [name, rows] : tables)
        addTable(name, rows);
}

void PostingData::addTable(const QString& name, const ZuvValue& value)
{
    // The name is upper-cased before the checks so that error messages show it as it is stored.
    const QString table = name.toUpper();
    if (!value.isArray())
        throw ZuvError(QStringLiteral("Tabela pripreme %1 nije lista redova.").arg(table));
    std::vector<ZuvRecord> rows;
    rows.reserve(value.array()->items.size());
    for (const ZuvValue& row : value.array()->items) {
        if (!row.isRecord())
            throw ZuvError(QStringLiteral("Tabela pripreme %1: red nije skup polja.").arg(table));
        rows.push_back(upperRow(*row.record()));
    }
    m_tables.insert(table, std::move(rows)); // a later table of the same name replaces the earlier
}

// The reference points into the table map, so it must not be kept across a setTable call, which
// can replace or move the rows.
const std::vector<ZuvRecord>& PostingData::rows(const QString& table) const
{
    static const std::vector<ZuvRecord> none;
    const auto it = m_tables.constFind(table.toUpper());
    return it == m_tables.constEnd() ? none : *it;
}

// Stores the rows as handed over, without the key upper-casing of addTable. Field names must
// already be upper-case, since matches accepts no others. Raising the generation tells look-up
// caches that their rows may be outdated.
void PostingData::setTable(const QString& table, std::vector<ZuvRecord> rows)
{
    m_tables.insert(table.toUpper(), std::move(rows));
    ++m_generation;
}

bool PostingData::matches(const ZuvRecord& row, const ZuvCondition& condition)
{
    // Accepts an upper-case field name, optional spaces and an optional operator: "DATUM >=",
    // "DATUM<" and "N" pass, while "datum >=" and "1A" do not. Without an operator the condition
    // means equality.
    static const QRegularExpression rule(QStringLiteral("^([A-Z_][A-Z_0-9]*)\\s*(>=|<=|<>|!=|=|>|<)?$"));
    const QRegularExpressionMatch m = rule.match(condition.field);
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("Nepodrzan lokalni uslov ") + condition.field);
    const ZuvValue& a = fieldOf(row, m.capturedView(1));
    const ZuvValue& b = condition.value;
    const QStringView op = m.capturedView(2);
    if (op.isEmpty() || op == u"=")
        return postingEquals(a, b);
    if (op == u"<>" || op == u"!=")
        return !postingEquals(a, b);
    // The ordering operators, unlike equality, do compare across kinds. With a field of number 1
    // and a condition value of text "1", "=" fails but ">=" holds, because both read "1" as text.
    // An absent field counts as "", so it is less than 5.
    const int c = compareValues(a, b);
    if (op == u">")
        return c > 0;
    if (op == u"<")
        return c < 0;
    if (op == u">=")
        return c >= 0;
    // The pattern lets no other operator through, so what remains here is "<=".
    return c <= 0;
}

std::vector<ZuvRecord> PostingData::select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                           const QStringList& order)
{
    std::vector<ZuvRecord> result;
    for (const ZuvRecord& row : rows(table)) {
        // Conditions are joined by "and", and the first one that fails ends the test of the row.
        // With no conditions the row is kept.
        bool keep = true;
        for (const ZuvCondition& c : conditions) {
            if (!matches(row, c)) {
                keep = false;
                break;
            }
        }
        if (keep)
            result.push_back(zuvNewRecord(row->fields()));
    }
    struct Key
    {
        QString field;
        bool descending;
    };
    std::vector<Key> keys;
    // "NALOG DESC" gives field NALOG, descending. The suffix is matched in upper case, so "NALOG
    // desc" still sorts by NALOG but ascending.
    for (const QString& item : order)
        keys.push_back({item.section(u' ', 0, 0), item.endsWith(QStringLiteral(" DESC"))});
    if (keys.empty())
        return result;
    // Stable: rows the order does not tell apart keep their table order, so that the first of equal
    // rows is the same one on every run.
    std::stable_sort(result.begin(), result.end(), [&keys](const ZuvRecord& x, const ZuvRecord& y) {
        for (const Key& k : keys) {
            // Later keys are consulted only while the earlier ones tie. Descending flips the test
            // on c instead of reversing the result, so tied rows still keep their table order.
            const int c = compareForOrder(fieldOf(x, k.field), fieldOf(y, k.field));
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return result;
}

std::vector<ZuvRecord> PostingData::dictionary(const QString& table)
{
    // The returned vector is a copy, but its records are the stored ones. Changing a field through
    // them changes the table without raising the generation.
    return rows(table);
}

// Takes the fields and their kinds from the first row, so a table without rows has no structure to
// offer and is refused. A field holding nothing in that row shows no kind and becomes an empty
// text.
ZuvRecord PostingData::emptyRecord(const QString& table)
{
    const std::vector<ZuvRecord>& list = rows(table);
    if (list.empty())
        throw ZuvError(table.toUpper() + QStringLiteral(": nedostaje struktura praznog zapisa"));
    auto empty = zuvNewRecord();
    for (const auto& [key, value] : list.front()->fields()) {
        if (value.isNumber())
            empty->set(key, ZuvNumber());
        else if (value.isLogical())
            empty->set(key, false);
        else if (value.isDateOrEmpty())
            empty->set(key, ZuvValue());
        else
            empty->set(key, QString());
    }
    return empty;
}

} // namespace zuv

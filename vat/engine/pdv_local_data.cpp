#include "vat/engine/pdv_memory_data.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace zuv {

namespace {

// The values of a record of a shape, copied.
std::unique_ptr<ZuvValue[]> valuesOf(const ZuvRecordData& from)
{
    const ZuvRecordData::Fields fields = from.fields();
    auto values = std::make_unique<ZuvValue[]>(fields.size());
    // Each copy made in its nil place, as its constructor makes it: not assigned over it. A nil
    // holds nothing, so the copy is made over it without its destructor.
    for (size_t i = 0; i < fields.size(); ++i)
        std::construct_at(&values[i], fields[i].second);
    return values;
}

} // namespace

QString PdvLocalData::textOf(const ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    return zuvDisplayText(v);
}

ZuvRecord PdvLocalData::copyOf(const ZuvRecord& record)
{
    if (!record)
        return zuvNewRecord();
    const ZuvRecordData& from = *record;
    if (!from.shape())
        return zuvNewRecord(from.fields());
    return std::make_shared<ZuvRecordData>(from.sharedShape(), valuesOf(from));
}

PdvLocalData::PdvLocalData(Tables tables, EmptyRecords emptyRecords)
    : m_tables(std::move(tables))
    , m_emptyRecords(std::move(emptyRecords))
{}

std::vector<ZuvRecord> PdvLocalData::select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                            const QStringList& order)
{
    return executeSql(statementOf(table, conditions, order)).rows;
}

QString PdvLocalData::statementOf(const QString& table, const std::vector<ZuvCondition>& conditions, const QStringList& order)
{
    ZuvList pairs;
    pairs.reserve(conditions.size());
    for (const ZuvCondition& c : conditions)
        pairs.push_back(ZuvValue(zuvNewArray({ZuvValue(c.field), c.value})));
    QString statement = QStringLiteral("SELECT * FROM ") + identifier(table) + where(pairs);
    if (!order.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
    return statement;
}

std::vector<ZuvRecord> PdvLocalData::dictionary(const QString& table)
{
    const auto it = m_tables.constFind(table);
    if (it == m_tables.constEnd())
        throw ZuvError(QStringLiteral("Nedostaje lokalna tabela ") + table);
    return *it;
}

// The copy let go last: whoever lets a copy go (a work area closed, on any thread) leaves it here
// when the place is free.
struct PdvLocalData::SpareEmpty
{
    std::atomic<ZuvRecordData*> record{nullptr};
    ~SpareEmpty() { delete record.load(); }
};

namespace {

// The same value as it lies, for the values an empty record holds: a text of the same buffer, a
// number of the same mantissa and decimals. Anything else is put back whether it changed or not.
[[gnu::always_inline]] inline bool sameAsItLies(const ZuvValue& a, const ZuvValue& b)
{
    const ZuvKind kind = a.kind();
    if (kind != b.kind())
        return false;
    if (kind == ZuvKind::Text)
        return a.text().constData() == b.text().constData() && a.text().size() == b.text().size();
    if (kind == ZuvKind::Number)
        return a.number().fitsInt64() && b.number().fitsInt64() && a.number().smallMantissa() == b.number().smallMantissa()
            && a.number().decimals() == b.number().decimals();
    if (kind == ZuvKind::Logical)
        return a.logical() == b.logical();
    return kind == ZuvKind::Nil || kind == ZuvKind::EmptyDate;
}

} // namespace

ZuvRecord PdvLocalData::emptyRecord(const QString& table)
{
    // Mostly the table asked for last again; the empty records never change.
    const bool last = m_lastEmpty && !m_lastEmptyTable.isNull()
                      && (m_lastEmptyTable.constData() == table.constData() ? m_lastEmptyTable.size() == table.size() : m_lastEmptyTable == table);
    if (!last) {
        const auto it = m_emptyRecords.constFind(table);
        if (it == m_emptyRecords.constEnd())
            throw ZuvError(QStringLiteral("Nedostaje struktura ") + table);
        m_lastEmptyTable = table;
        m_lastEmpty = *it;
    }
    const ZuvRecordData& from = *m_lastEmpty;
    if (!from.shape())
        return copyOf(m_lastEmpty);
    if (!m_spareEmpty)
        m_spareEmpty = std::make_shared<SpareEmpty>();
    // The spare is a copy of a shape, never read since it was let go: one still of this shape (it
    // gained or lost no field) holds this record's values again once each changed one is put back,
    // as a copy made now would.
    std::unique_ptr<ZuvRecordData> spare(m_spareEmpty->record.exchange(nullptr, std::memory_order_acq_rel));
    if (spare && spare->shape() == from.shape()) {
        // A record of a shape holds its values in one array, in the shape's order.
        const size_t count = size_t(from.shape()->size());
        if (count > 0) {
            const ZuvValue* values = &from.fields()[0].second;
            ZuvValue* own = &spare->fields()[0].second;
            for (size_t i = 0; i < count; ++i) {
                if (!sameAsItLies(own[i], values[i]))
                    own[i] = values[i];
            }
        }
    } else {
        spare = std::make_unique<ZuvRecordData>(from.sharedShape(), valuesOf(from));
    }
    // Let go, the copy is kept as the spare instead of being freed.
    return ZuvRecord(spare.release(), [keep = m_spareEmpty](ZuvRecordData* record) {
        ZuvRecordData* none = nullptr;
        if (!keep->record.compare_exchange_strong(none, record, std::memory_order_acq_rel))
            delete record;
    });
}

QString PdvLocalData::where(const ZuvList& conditions)
{
    if (conditions.empty())
        return QString();
    static const QRegularExpression pair(QStringLiteral("^([A-Za-z_][A-Za-z0-9_.]*)(>=|<=|<>|!=|=|>|<)?$"));
    QStringList parts;
    for (const ZuvValue& c : conditions) {
        if (c.isText()) {
            parts.append(QLatin1Char('(') + c.text() + QLatin1Char(')'));
            continue;
        }
        if (!c.isArray() || c.array()->items.size() != 2)
            throw ZuvError(QStringLiteral("PDV: nepodržan SQL uslov"));
        const QRegularExpressionMatch m = pair.match(textOf(c.array()->items[0]));
        if (!m.hasMatch())
            throw ZuvError(QStringLiteral("PDV: nepodržan SQL uslov"));
        const QString op = m.capturedLength(2) > 0 ? m.captured(2) : QStringLiteral("=");
        parts.append(m.captured(1) + op + literal(c.array()->items[1]));
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString PdvLocalData::identifier(const QString& name)
{
    static const QRegularExpression upper(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    if (!upper.match(name).hasMatch())
        throw ZuvError(QStringLiteral("PDV: neispravan naziv ") + name);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

ZuvValue PdvLocalData::sqlValue(const ZuvValue& value)
{
    if (value.isLogical())
        return ZuvValue(ZuvNumber::fromInt(value.logical() ? 1 : 0));
    if (value.isEmptyDate())
        return ZuvValue(QString());
    if (value.isNumber())
        return ZuvValue(value.number().toString());
    if (value.isDate())
        return ZuvValue(value.date().toString(QStringLiteral("yyyy-MM-dd")));
    return value;
}

QString PdvLocalData::literal(const ZuvValue& value)
{
    const ZuvValue v = sqlValue(value);
    if (v.isNil())
        return QStringLiteral("NULL");
    if (value.isNumber() || v.isNumber())
        return textOf(v);
    QString text = textOf(v);
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace zuv

/*
 * Holds the one row whose fields can be copied into another and settles which source supplies it.
 * A remembered row outranks saved ones until another data set is opened, and a seed counts only
 * while nothing is held. The seed's rows are searched at the first read, so row() changes the
 * state although it is const. Remembering, saving and seeding all end in the same capture, which
 * leaves out marker fields.
 */
#include "ui/table/zuv_row_copy_memory.h"

#include "ui/table/zuv_table_decimal.h"

namespace zuv {

namespace {

// A row's number: an integer, else a decimal number with a point; anything else has none.
std::optional<ZuvNumber> rowNumber(const ZuvTableRow& row, const QString& key)
{
    const auto found = row.constFind(key);
    if (found == row.cend())
        return std::nullopt;
    if (found->typeId() == QMetaType::Int || found->typeId() == QMetaType::LongLong)
        return ZuvNumber::fromInt(found->toLongLong());
    const QString text = zuvFieldText(row.value(key)).trimmed();
    // An exponent is refused, so 1e5 counts as no number.
    if (text.isEmpty() || text.contains(u'e') || text.contains(u'E'))
        return std::nullopt;
    return zuvTryParseNumber(text);
}

bool greater(const ZuvNumber& a, const ZuvNumber& b)
{
    return a > b;
}

} // namespace

void ZuvRowCopyMemory::open(const QVariant& dataSet)
{
    if (dataSet == m_dataSet && dataSet.isValid() == m_dataSet.isValid())
        return;
    m_dataSet = dataSet;
    m_row.reset();
    m_pending.reset();
    m_explicit = false;
}

void ZuvRowCopyMemory::seed(const QList<ZuvTableRow>& rows, const QString& numberKey)
{
    // Empty rows leave nothing pending, so a later seed can still supply the row.
    if (m_row || m_pending || rows.isEmpty())
        return;
    m_pending = PendingSeed{rows, numberKey};
}

const std::optional<ZuvTableRow>& ZuvRowCopyMemory::row() const
{
    if (!m_pending)
        return m_row;
    const PendingSeed pending = std::move(*m_pending);
    m_pending.reset();
    const QList<ZuvTableRow>& rows = pending.rows;
    qsizetype candidate = rows.size() - 1;
    if (!pending.numberKey.isEmpty()) {
        std::optional<ZuvNumber> best = rowNumber(rows[candidate], pending.numberKey);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const auto n = rowNumber(rows[i], pending.numberKey);
            if (!n)
                continue;
            // Only a strictly greater number replaces the last row: 5, 9, 9 keeps the last 9,
            // while 9, 9, 4 moves to the first.
            if (!best || greater(*n, *best)) {
                best = n;
                candidate = i;
            }
        }
    }
    capture(rows[candidate]);
    return m_row;
}

void ZuvRowCopyMemory::remember(const ZuvTableRow& row)
{
    m_pending.reset();
    capture(row);
    m_explicit = true;
}

void ZuvRowCopyMemory::saved(const ZuvTableRow& row)
{
    if (!m_explicit) {
        m_pending.reset();
        capture(row);
    }
}

void ZuvRowCopyMemory::capture(const ZuvTableRow& row) const
{
    ZuvTableRow copy;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!it.key().startsWith(kZuvMarkerPrefix))
            copy.insert(it.key(), it.value());
    }
    m_row = copy;
}

} // namespace zuv

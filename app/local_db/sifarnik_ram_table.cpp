/*
 * Looks up and searches one list of text rows by index. Columns and rows never change after
 * construction; only the code index and the lower-cased columns are added later, on first use and
 * under the mutex. Results are row numbers, valid for this snapshot alone.
 */
#include "app/local_db/sifarnik_ram_table.h"

#include <algorithm>

namespace zuv {

SifarnikRamTable::SifarnikRamTable(QStringList columns, QVector<QStringList> rows, const QString& keyColumn)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows))
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_columnIndex.insert(m_columns[i], i);
    // Set after the loop, because column() reads the index filled there. An unknown key column
    // gives -1, and findCode then finds nothing.
    m_key = keyColumn.isEmpty() ? -1 : column(keyColumn);
}

const QString& SifarnikRamTable::value(qsizetype row, int col) const
{
    // No range check is made for the caller: row and column must exist.
    return m_rows[row][col];
}

QString SifarnikRamTable::value(qsizetype row, const QString& name) const
{
    const int c = column(name);
    return c < 0 ? QString() : value(row, c);
}

QVariantMap SifarnikRamTable::rowMap(qsizetype row) const
{
    QVariantMap map;
    for (int c = 0; c < m_columns.size(); ++c)
        map.insert(m_columns[c], value(row, c));
    return map;
}

std::optional<qsizetype> SifarnikRamTable::findCode(const QString& code) const
{
    if (m_key < 0)
        return std::nullopt;
    // The lock covers both the one-time build and the lookup. Codes are compared exactly, so "007"
    // does not find "7".
    QMutexLocker lock(&m_lowerMutex);
    if (!m_byCodeBuilt) {
        m_byCode.reserve(m_rows.size());
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            const QString& c = value(r, m_key);
            if (!m_byCode.contains(c)) // the first row in load order wins
                m_byCode.insert(c, r);
        }
        m_byCodeBuilt = true;
    }
    const auto it = m_byCode.constFind(code);
    if (it == m_byCode.constEnd())
        return std::nullopt;
    return *it;
}

const QVector<QString>& SifarnikRamTable::lowerColumn(int col) const
{
    QMutexLocker lock(&m_lowerMutex);
    auto it = m_lower.find(col);
    if (it == m_lower.end()) {
        auto lower = std::make_shared<QVector<QString>>();
        lower->reserve(m_rows.size());
        for (qsizetype r = 0; r < m_rows.size(); ++r)
            lower->append(value(r, col).toLower());
        it = m_lower.insert(col, std::move(lower));
    }
    // The reference outlives the lock: entries are not removed or replaced, and a growing hash
    // moves only the pointers, not the texts.
    return **it;
}

QList<qsizetype> SifarnikRamTable::search(const QString& text, const QStringList& fields, const QString& orderBy) const
{
    const QString needle = text.toLower().trimmed();
    QList<qsizetype> hits;
    if (needle.isEmpty()) {
        hits.reserve(m_rows.size());
        for (qsizetype r = 0; r < m_rows.size(); ++r)
            hits.append(r);
    } else {
        // Unknown fields are skipped; if none is known, a text that is not blank finds nothing.
        QList<const QVector<QString>*> columns;
        for (const QString& f : fields) {
            const int c = column(f);
            if (c >= 0)
                columns.append(&lowerColumn(c));
        }
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            for (const QVector<QString>* col : columns) {
                if ((*col)[r].contains(needle)) {
                    hits.append(r);
                    // One matching field is enough, and leaving the loop keeps the row from being
                    // listed twice.
                    break;
                }
            }
        }
    }
    // An unknown order column leaves the hits in load order.
    const int order = column(orderBy);
    if (order >= 0) {
        // Equal values keep their load order. Numbers are compared as text, so "10" comes before
        // "9".
        std::stable_sort(hits.begin(), hits.end(), [this, order](qsizetype a, qsizetype b) {
            return QStringView(value(a, order)).compare(QStringView(value(b, order)), Qt::CaseSensitive) < 0;
        });
    }
    return hits;
}

} // namespace zuv

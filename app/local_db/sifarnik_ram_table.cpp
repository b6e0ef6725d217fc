#include "app/local_db/sifarnik_ram_table.h"

#include <algorithm>

namespace zuv {

SifarnikRamTable::SifarnikRamTable(QStringList columns, QVector<QString> cells, const QString& keyColumn)
    : m_columns(std::move(columns))
    , m_cells(std::move(cells))
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_columnIndex.insert(m_columns[i], i);
    m_rows = m_columns.isEmpty() ? 0 : m_cells.size() / m_columns.size();
    m_key = keyColumn.isEmpty() ? -1 : column(keyColumn);
    if (m_key >= 0) {
        m_byCode.reserve(m_rows);
        for (qsizetype r = 0; r < m_rows; ++r) {
            const QString& code = value(r, m_key);
            if (!m_byCode.contains(code)) // the first row in load order wins
                m_byCode.insert(code, r);
        }
    }
}

const QString& SifarnikRamTable::value(qsizetype row, int col) const
{
    return m_cells[row * m_columns.size() + col];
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

QStringList SifarnikRamTable::rowValues(qsizetype row) const
{
    QStringList out;
    out.reserve(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        out.append(value(row, c));
    return out;
}

std::optional<qsizetype> SifarnikRamTable::findCode(const QString& code) const
{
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
        lower->reserve(m_rows);
        for (qsizetype r = 0; r < m_rows; ++r)
            lower->append(value(r, col).toLower());
        it = m_lower.insert(col, std::move(lower));
    }
    return **it;
}

QList<qsizetype> SifarnikRamTable::search(const QString& text, const QStringList& fields, const QString& orderBy) const
{
    const QString needle = text.toLower().trimmed();
    QList<qsizetype> hits;
    if (needle.isEmpty()) {
        hits.reserve(m_rows);
        for (qsizetype r = 0; r < m_rows; ++r)
            hits.append(r);
    } else {
        QList<const QVector<QString>*> columns;
        for (const QString& f : fields) {
            const int c = column(f);
            if (c >= 0)
                columns.append(&lowerColumn(c));
        }
        for (qsizetype r = 0; r < m_rows; ++r) {
            for (const QVector<QString>* col : columns) {
                if ((*col)[r].contains(needle)) {
                    hits.append(r);
                    break;
                }
            }
        }
    }
    const int order = column(orderBy);
    if (order >= 0) {
        std::stable_sort(hits.begin(), hits.end(), [this, order](qsizetype a, qsizetype b) {
            return QStringView(value(a, order)).compare(QStringView(value(b, order)), Qt::CaseSensitive) < 0;
        });
    }
    return hits;
}

} // namespace zuv

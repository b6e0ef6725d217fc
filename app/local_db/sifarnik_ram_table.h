#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <optional>

namespace zuv {

// One code list held in RAM: an immutable snapshot of all its local rows, shared by every reader
// and replaced whole by a newer load, so readers on any thread need no lock. Values are the
// stored texts; columns are lower case.
class SifarnikRamTable
{
public:
    // rows: one list of columns.size() values per row. keyColumn: the column that rowInRam looks
    // codes up by ("sifra", "vnal" for order kinds); empty for none.
    SifarnikRamTable(QStringList columns, QVector<QStringList> rows, const QString& keyColumn);

    qsizetype size() const { return m_rows.size(); }
    const QStringList& columns() const { return m_columns; }
    int column(const QString& name) const { return m_columnIndex.value(name, -1); }
    const QString& value(qsizetype row, int column) const;
    QString value(qsizetype row, const QString& name) const;
    QVariantMap rowMap(qsizetype row) const;
    // A row's values in column order (shared, no copy of the texts).
    const QStringList& rowValues(qsizetype row) const { return m_rows[row]; }
    const QVector<QStringList>& rows() const { return m_rows; }

    // The first row (load order) whose key equals code exactly, or none. O(1).
    std::optional<qsizetype> findCode(const QString& code) const;
    // Rows where any of fields contains text (lower-cased, trimmed; blank: every row), sorted by
    // orderBy in code-unit order.
    QList<qsizetype> search(const QString& text, const QStringList& fields, const QString& orderBy) const;

private:
    const QVector<QString>& lowerColumn(int column) const;

    QStringList m_columns;
    QHash<QString, int> m_columnIndex;
    QVector<QStringList> m_rows;
    int m_key = -1;
    // The code index and lower-cased copies of searched columns are made on first use, so that a
    // snapshot replaced after a delta costs only what changed.
    mutable QMutex m_lowerMutex;
    mutable bool m_byCodeBuilt = false;
    mutable QHash<QString, qsizetype> m_byCode;
    mutable QHash<int, std::shared_ptr<const QVector<QString>>> m_lower;
};

// A row of a RAM table; valid while it holds its table.
class SifarnikRow
{
public:
    SifarnikRow() = default;
    SifarnikRow(std::shared_ptr<const SifarnikRamTable> table, qsizetype index)
        : m_table(std::move(table))
        , m_index(index)
    {}
    explicit operator bool() const { return m_table != nullptr; }
    QString value(const QString& column) const { return m_table ? m_table->value(m_index, column) : QString(); }
    QVariantMap toMap() const { return m_table ? m_table->rowMap(m_index) : QVariantMap(); }

private:
    std::shared_ptr<const SifarnikRamTable> m_table;
    qsizetype m_index = 0;
};

} // namespace zuv

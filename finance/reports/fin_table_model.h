#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace zuv {

// A table over rows the page keeps: cells, alignment and style come from the page when a row is
// painted, so only the rows on screen are built.
class FinTableModel : public QAbstractTableModel
{
public:
    struct Column
    {
        QString title;
        int width = 100;
        bool numeric = false;
        QString tip; // the heading's tooltip; none when empty
        bool centredHeading = false; // else the heading follows its cells
        bool check = false;          // a check box in place of text, ticked by the model's Checked
    };
    using Cell = std::function<QString(int row, int column)>;
    using Style = std::function<QVariant(int row, int role)>;
    using Checked = std::function<bool(int row)>;

    explicit FinTableModel(QObject* parent)
        : QAbstractTableModel(parent)
    {
    }
    void reset(QList<Column> columns, int rows, Cell cell, Style style, Checked checked = {})
    {
        beginResetModel();
        m_columns = std::move(columns);
        m_rows = rows;
        m_cell = std::move(cell);
        m_style = std::move(style);
        m_checked = std::move(checked);
        endResetModel();
    }
    const QList<Column>& columns() const { return m_columns; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
            return {};
        if (m_columns[index.column()].check) {
            if (role == Qt::CheckStateRole)
                return m_checked && m_checked(index.row()) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::ToolTipRole)
                return m_cell ? m_cell(index.row(), index.column()) : QString();
            return {};
        }
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return m_cell ? m_cell(index.row(), index.column()) : QString();
        if (role == Qt::TextAlignmentRole)
            return int((m_columns[index.column()].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (m_style && (role == Qt::FontRole || role == Qt::ForegroundRole))
            return m_style(index.row(), role);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section < m_columns.size()) {
            if (role == Qt::DisplayRole)
                return m_columns[section].title;
            if (role == Qt::ToolTipRole && !m_columns[section].tip.isEmpty())
                return m_columns[section].tip;
            if (role == Qt::TextAlignmentRole) {
                const Column& c = m_columns[section];
                // A check column's title stands right of the header's box (ZuvCheckHeader).
                return int((c.centredHeading ? Qt::AlignHCenter : c.numeric || c.check ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            }
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<Column> m_columns;
    int m_rows = 0;
    Cell m_cell;
    Style m_style;
    Checked m_checked;
};

} // namespace zuv

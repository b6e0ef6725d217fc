#pragma once

// Pieces the partner report pages build alike: a labelled field, the footer table that holds the
// total row under the table's columns, and the grouped heading.

#include "finance/reports/api/fin_api.h"
#include "finance/reports/fin_table_model.h"

#include <QFont>
#include <QHeaderView>
#include <QSet>
#include <QPointer>
#include <QStringList>

class QTableView;
class QWidget;

namespace zuv {

// The field with its label above it.
QWidget* finLabelled(const QString& label, QWidget* field, QWidget* parent);
// A one-row table under `table` that scrolls sideways with it; its model goes to `model`.
QTableView* finFooterTable(QWidget* parent, QTableView* table, FinTableModel** model);
// The footer's columns, widths and bold total texts; hidden without rows.
// `weight` of the totals' text: bold unless the page draws them semi-bold.
void finShowFooter(QTableView* footer, FinTableModel* model, const QList<FinTableModel::Column>& columns, const QStringList& totals, bool shown,
                   int weight = QFont::Bold);

// A table heading whose columns may stand in groups: a group's title in a cell over its columns
// (not clickable), the columns' own titles under it; a column outside a group takes the full height.
class FinGroupedHeader : public QHeaderView
{
public:
    static constexpr int kGroupHeight = 34;
    explicit FinGroupedHeader(QWidget* parent);
    // The titles and the number of columns of each group, in order; an empty title stands alone.
    void setGroups(QList<std::pair<QString, int>> groups);
    // The title of the group over a column; empty outside one.
    QString groupOf(int section) const;
    // The height of the heading while no group has a title (its own default when 0).
    void setUngroupedHeight(int height);
    QSize sizeHint() const override;
    // The columns a click sorts by: they show the hand cursor and an order mark, the sort arrow on
    // the current column and a neutral mark on the others.
    enum class SortMark { None, Ascending, Descending, Neutral };
    void setSortable(QSet<int> sections);
    SortMark sortMark(int section) const;
    // Where a sortable column's 16-pixel order mark stands, right after its label (viewport
    // coordinates); empty for a column that does not sort.
    static constexpr int kSortIconSize = 16;
    QRect sortIconRect(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool inGroupCell(const QPoint& at) const;
    QFont labelFont(int section) const;
    QRect labelRect(const QRect& cell) const;
    QRect iconRectIn(const QRect& cell, int section) const;
    QList<std::pair<QString, int>> m_groups;
    QSet<int> m_sortable;
    int m_ungroupedHeight = 0;
};

} // namespace zuv

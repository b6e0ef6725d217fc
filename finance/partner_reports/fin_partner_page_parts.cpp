/*
 * Supplies a captioned field box, a one-row totals footer and a table header that draws group
 * titles above its columns and sort marks beside their labels. The header keeps groups as
 * consecutive spans counted from section 0. Its height, painting and mouse handling all ask the
 * same helpers which group and which mark a section has, so what is drawn and what reacts to the
 * mouse stay aligned.
 */
#include "finance/partner_reports/fin_partner_page_parts.h"

#include "finance/reports/fin_report_page_parts.h"

#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>


namespace zuv {

// The layout makes the field a child of the box, so hiding or deleting the box takes the field
// with it.
QWidget* finLabelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(label, box));
    column->addWidget(field);
    return box;
}

// The new model is returned through `model`. It must exist before the view is built, so it starts
// under `parent` and then moves to the footer, which deletes it along with itself.
QTableView* finFooterTable(QWidget* parent, QTableView* table, FinTableModel** model)
{
    // The ledger pages' totals row: under the rows' columns, the bar's room kept empty, no arrows.
    *model = new FinTableModel(parent);
    QTableView* footer = fin_report_parts::makeTotalView(parent, table, *model, 36);
    (*model)->setParent(footer);
    return footer;
}

void finShowFooter(QTableView* footer, FinTableModel* model, const QList<FinTableModel::Column>& columns, const QStringList& totals, bool shown,
                   int weight)
{
    // The totals are captured by value because the model asks for texts after this call has
    // returned. A list shorter than the columns gives empty cells, not an out-of-range access.
    model->reset(
        columns, shown ? 1 : 0, [totals](int, int column) { return totals.value(column); },
        [footer, weight](int, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = footer->font();
            f.setWeight(QFont::Weight(weight));
            return f;
        });
    // Widths can be set only for columns the view already has, so this follows the reset.
    for (int i = 0; i < columns.size(); ++i)
        footer->setColumnWidth(i, columns[i].width);
    footer->setVisible(shown);
}

FinGroupedHeader::FinGroupedHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // A header created by hand does not react to clicks until this is set.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void FinGroupedHeader::setGroups(QList<std::pair<QString, int>> groups)
{
    m_groups = std::move(groups);
    updateGeometry();
    viewport()->update();
}

// Columns without a group are covered by a span with an empty title. For {"", 2}, {"A", 3},
// sections 0 and 1 have no group, 2 to 4 belong to "A", and 5 onwards have none.
QString FinGroupedHeader::groupOf(int section) const
{
    int first = 0;
    for (const auto& [title, span] : m_groups) {
        if (section >= first && section < first + span)
            return title;
        first += span;
    }
    return {};
}

QSize FinGroupedHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    bool grouped = false;
    for (const auto& group : m_groups)
        grouped = grouped || !group.first.isEmpty();
    // Grouped labels keep at least 54 pixels below the title strip: a base height of 30 gives 54 +
    // kGroupHeight, one of 60 gives 60 + kGroupHeight. Groups with only empty titles count as
    // ungrouped.
    if (grouped)
        size.setHeight(std::max(size.height(), 54) + kGroupHeight);
    else if (m_ungroupedHeight > 0)
        size.setHeight(m_ungroupedHeight);
    return size;
}

void FinGroupedHeader::setUngroupedHeight(int height)
{
    // Zero or less returns to the base height; while any group has a title this value is not used.
    m_ungroupedHeight = height;
    updateGeometry();
}

void FinGroupedHeader::setSortable(QSet<int> sections)
{
    m_sortable = std::move(sections);
    // mouseMoveEvent() changes the cursor with no button held, which needs tracking.
    setMouseTracking(true);
    viewport()->update();
}

FinGroupedHeader::SortMark FinGroupedHeader::sortMark(int section) const
{
    if (!m_sortable.contains(section))
        return SortMark::None;
    if (isSortIndicatorShown() && sortIndicatorSection() == section)
        return sortIndicatorOrder() == Qt::AscendingOrder ? SortMark::Ascending : SortMark::Descending;
    return SortMark::Neutral;
}

QFont FinGroupedHeader::labelFont(int section) const
{
    const QVariant font = model() ? model()->headerData(section, orientation(), Qt::FontRole) : QVariant();
    return font.isValid() ? font.value<QFont>() : this->font();
}

// The right side gives up the margin, the mark and a gap of 4, so a mark placed after a label of
// full width still ends inside the cell.
QRect FinGroupedHeader::labelRect(const QRect& cell) const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return cell.adjusted(margin, 0, -(margin + kSortIconSize + 4), 0);
}

QRect FinGroupedHeader::iconRectIn(const QRect& cell, int section) const
{
    const QRect label = labelRect(cell);
    const QString text = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
    const QFontMetrics metrics(labelFont(section));
    int width = 0;
    // A heading may have several lines; the mark follows the widest one.
    for (const QString& line : text.split(u'\n'))
        width = std::max(width, metrics.horizontalAdvance(line));
    // The cap keeps the mark in the cell when the text is too long. For a left-aligned label
    // starting at 10 and 60 wide, a text of 80 counts as 60, so the mark starts at 10 + 60 + 4 =
    // 74.
    width = std::min(width, label.width());
    const QVariant alignment = model() ? model()->headerData(section, orientation(), Qt::TextAlignmentRole) : QVariant();
    const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
    const int end = align.testFlag(Qt::AlignHCenter) ? label.center().x() + (width + 1) / 2
                    : align.testFlag(Qt::AlignRight)  ? label.right()
                                                      : label.left() + width;
    return QRect(end + 4, cell.center().y() - kSortIconSize / 2, kSortIconSize, kSortIconSize);
}

QRect FinGroupedHeader::sortIconRect(int section) const
{
    if (sortMark(section) == SortMark::None)
        return {};
    // This must give the same cell as paintSection(), or the reported place would differ from the
    // drawn mark.
    QRect cell(sectionViewportPosition(section), 0, sectionSize(section), height());
    if (!groupOf(section).isEmpty())
        cell.setTop(kGroupHeight);
    return iconRectIn(cell, section);
}

void FinGroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // A grouped section is painted only below the title strip, which paintEvent() fills
    // afterwards.
    const QRect cell = groupOf(logicalIndex).isEmpty() ? rect : rect.adjusted(0, kGroupHeight, 0, 0);
    const SortMark mark = sortMark(logicalIndex);
    if (mark == SortMark::None) {
        QHeaderView::paintSection(painter, cell, logicalIndex);
        return;
    }
    // The label with the order mark right after it, in place of the style's own indicator.
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = cell;
    option.sortIndicator = QStyleOptionHeader::None;
    // The painter is shared by the sections, so the font, pen and brush set here must not carry
    // over to the next one.
    painter->save();
    painter->setFont(labelFont(logicalIndex));
    // Background and label are drawn separately because the label gets a narrower rectangle than
    // the cell.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QStyleOptionHeader label = option;
    label.rect = labelRect(cell);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    const QRectF box = iconRectIn(cell, logicalIndex);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark == SortMark::Neutral ? palette().color(QPalette::Disabled, QPalette::Text) : palette().color(QPalette::Text));
    const QPointF c = box.center();
    // Up for ascending, down for descending, both small for a column not sorted by.
    if (mark != SortMark::Descending)
        painter->drawPolygon(mark == SortMark::Neutral ? QPolygonF{{c.x() - 4, c.y() - 1}, {c.x() + 4, c.y() - 1}, {c.x(), c.y() - 6}}
                                                       : QPolygonF{{c.x() - 5, c.y() + 3}, {c.x() + 5, c.y() + 3}, {c.x(), c.y() - 4}});
    // A neutral mark passes both tests and gets two small triangles, their bases one pixel above
    // and one below the centre.
    if (mark != SortMark::Ascending)
        painter->drawPolygon(mark == SortMark::Neutral ? QPolygonF{{c.x() - 4, c.y() + 1}, {c.x() + 4, c.y() + 1}, {c.x(), c.y() + 6}}
                                                       : QPolygonF{{c.x() - 5, c.y() - 3}, {c.x() + 5, c.y() - 3}, {c.x(), c.y() + 4}});
    painter->restore();
}

void FinGroupedHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool sorts = !inGroupCell(at) && m_sortable.contains(logicalIndexAt(at));
    viewport()->setCursor(sorts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QHeaderView::mouseMoveEvent(event);
}

void FinGroupedHeader::paintEvent(QPaintEvent* event)
{
    // Titles come after the sections because one title spans several of them. The base call has to
    // finish before a second painter opens on the viewport.
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    int first = 0;
    for (const auto& [title, span] : m_groups) {
        // A group reaching past the last column is left out: with 6 columns, a span of 3 from
        // section 4 would need 7.
        if (!title.isEmpty() && span > 0 && first + span <= count()) {
            int width = 0;
            for (int i = first; i < first + span; ++i)
                width += sectionSize(i);
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.rect = QRect(sectionViewportPosition(first), 0, width, kGroupHeight);
            option.text = title;
            option.textAlignment = Qt::AlignCenter;
            option.section = first;
            option.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        }
        // Untitled and skipped groups advance the position too, which keeps later titles over
        // their own columns.
        first += span;
    }
}

// The top strip of a column without a group belongs to its label, so a click there still sorts.
bool FinGroupedHeader::inGroupCell(const QPoint& at) const
{
    return at.y() < kGroupHeight && !groupOf(logicalIndexAt(at)).isEmpty();
}

void FinGroupedHeader::mousePressEvent(QMouseEvent* event)
{
    // A group's cell sorts nothing.
    if (inGroupCell(event->position().toPoint()))
        return event->accept();
    QHeaderView::mousePressEvent(event);
}

void FinGroupedHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (inGroupCell(event->position().toPoint()))
        return event->accept();
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace zuv

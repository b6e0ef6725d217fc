/*
 * Breaks the shown items into lines by their size hints and sets each line out in the row. Both
 * heightForWidth() and setGeometry() go through place(), which takes its lines from lines(), so
 * the height asked for and the positions given rest on the same breaks. The setters only store
 * rules and invalidate the layout; the rules take effect when it is next measured or placed. The
 * layout owns its items until takeAt() hands them over.
 */
#include "ui/widgets/zuv_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zuv {

ZuvFlowLayout::ZuvFlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , m_horizontal(spacing)
    , m_vertical(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ZuvFlowLayout* ZuvFlowLayout::inNewBox(QWidget* parent, int spacing)
{
    auto* box = new QWidget(parent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    auto* row = new ZuvFlowLayout(box, spacing);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

ZuvFlowLayout::~ZuvFlowLayout()
{
    // takeAt() gives null once the list is empty, which ends the loop. Only the layout items are
    // deleted here; the widgets belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ZuvFlowLayout::setSpacing(int spacing)
{
    m_horizontal = spacing;
    m_vertical = spacing;
    invalidate();
}

void ZuvFlowLayout::setLineBreakBefore(QWidget* widget, int belowWidth)
{
    m_breaks.insert(widget, belowWidth);
    invalidate();
}

void ZuvFlowLayout::setPushedToLineEnd(QWidget* widget)
{
    m_pushed.append(widget);
    invalidate();
}

void ZuvFlowLayout::setOneLineFrom(int width, bool spread)
{
    m_oneLineFrom = width;
    m_spread = spread;
    invalidate();
}

void ZuvFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* ZuvFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    // Both rules are keyed by the widget's address, so they must go with the item, or a later
    // widget at the same address could inherit them.
    if (item->widget()) {
        m_breaks.remove(item->widget());
        m_pushed.removeAll(item->widget());
    }
    invalidate();
    return item;
}

QList<QLayoutItem*> ZuvFlowLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    return shown;
}

bool ZuvFlowLayout::breaksBefore(const QLayoutItem* item, int width) const
{
    const auto found = m_breaks.constFind(item->widget());
    // Strictly below: with a rule of 760, a row of 759 breaks and one of 760 does not.
    return found != m_breaks.constEnd() && width < *found;
}

// `width` is the row's width less its margins; the break rules compare the row's own width.
QList<ZuvFlowLayout::Line> ZuvFlowLayout::lines(int width) const
{
    const QMargins m = contentsMargins();
    const int outer = width + m.left() + m.right();
    const bool oneLine = m_oneLineFrom > 0 && outer >= m_oneLineFrom;
    QList<Line> result;
    for (QLayoutItem* item : shownItems()) {
        const QSize hint = item->sizeHint();
        // Narrowed to the row, and at least 1 px allowed where the margins leave no width.
        const int w = std::min(hint.width(), std::max(width, 1));
        // With items of 100, a spacing of 8 and a width of 250, two take 208; a third would need
        // 316 and starts a new line. An exact fit stays on the line.
        const bool full = !result.isEmpty() && !result.last().items.isEmpty()
                          && result.last().width + m_horizontal + w > width;
        // The first item opens a line in every case, so last() below is valid. In one-line mode
        // neither the width nor a break rule opens another.
        if (result.isEmpty() || (!oneLine && (full || breaksBefore(item, outer))))
            result.append(Line());
        Line& line = result.last();
        line.width += (line.items.isEmpty() ? 0 : m_horizontal) + w;
        line.height = std::max(line.height, hint.height());
        line.items.append(item);
    }
    return result;
}

// Returns the height of all lines with the margins; the items are moved only when `apply` is set,
// so measuring has no side effects.
int ZuvFlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<Line> all = lines(inner.width());
    const QMargins m = contentsMargins();
    // With nothing shown there is no last gap to take off below, and the height is 0 without the
    // margins.
    if (all.isEmpty())
        return 0;
    // The same test on the same outer width as in lines(), so a spread row has exactly one line.
    const bool spread = m_spread && m_oneLineFrom > 0 && rect.width() >= m_oneLineFrom;
    int y = inner.y();
    for (const Line& line : all) {
        if (apply && spread) {
            placeSpread(line.items, inner, line.height);
        } else if (apply) {
            placeLine(line, inner, y);
        }
        y += line.height + m_vertical;
    }
    // The loop adds a gap after the last line too, taken off here: three lines of 30 with 8
    // between give 114 - 8 = 106.
    return y - m_vertical - inner.y() + m.top() + m.bottom();
}

void ZuvFlowLayout::placeLine(const Line& line, const QRect& inner, int y) const
{
    // A row held on one line can be wider than its room; the clamp then keeps the items from
    // shifting left of the start.
    const int room = std::max(0, inner.width() - line.width);
    // The line's size stands for "no pushed item here".
    qsizetype pushedFrom = line.items.size();
    for (qsizetype i = 0; i < line.items.size(); ++i)
        if (m_pushed.contains(line.items[i]->widget())) {
            pushedFrom = i;
            break;
        }
    const Qt::Alignment horizontal = m_lineAlignment & Qt::AlignHorizontal_Mask;
    // Justified: the line's first item at the start, its last at the end, the room shared between.
    const bool justify = (horizontal & Qt::AlignJustify) && pushedFrom == line.items.size() && line.items.size() > 1;
    const qsizetype gaps = line.items.size() - 1;
    int x = inner.x();
    // A pushed item takes the whole room itself, so the line's alignment counts only where there
    // is none.
    if (pushedFrom == line.items.size() && !justify)
        x += horizontal & Qt::AlignRight ? room : horizontal & Qt::AlignHCenter ? room / 2 : 0;
    for (qsizetype i = 0; i < line.items.size(); ++i) {
        if (i == pushedFrom)
            x += room;
        // Differences of running totals, so that rounding loses no pixel: a room of 10 over 3 gaps
        // gives 3, 3 and 4.
        if (justify && i > 0)
            x += int(room * i / gaps - room * (i - 1) / gaps);
        QLayoutItem* item = line.items[i];
        const QSize hint = item->sizeHint();
        const int w = std::min(hint.width(), std::max(inner.width(), 1));
        // Centred in the line, or at its top or bottom where the item's own alignment says so.
        const Qt::Alignment vertical = item->alignment() & Qt::AlignVertical_Mask;
        const int free = line.height - hint.height();
        const int top = vertical & Qt::AlignBottom ? free : vertical & Qt::AlignTop ? 0 : free / 2;
        item->setGeometry(QRect(x, y + top, w, hint.height()));
        x += w + m_horizontal;
    }
}

void ZuvFlowLayout::placeSpread(const QList<QLayoutItem*>& items, const QRect& inner, int height) const
{
    auto put = [&](QLayoutItem* item, int x) {
        const QSize hint = item->sizeHint();
        item->setGeometry(QRect(x, inner.y() + (height - hint.height()) / 2, hint.width(), hint.height()));
    };
    // right() is the last pixel inside, so the edge is one past it. From there the items go
    // leftwards, last first: in a row of 1000 with items of 100 and a spacing of 8, they start at
    // 900, then 792.
    int right = inner.right() + 1;
    for (qsizetype i = items.size() - 1; i >= 2; --i) {
        right -= items[i]->sizeHint().width();
        put(items[i], right);
        right -= m_horizontal;
    }
    if (!items.isEmpty())
        put(items[0], inner.x());
    // Centred in the whole row, not between its neighbours: (1000 - 100) / 2 = 450.
    if (items.size() > 1)
        put(items[1], inner.x() + (inner.width() - items[1]->sizeHint().width()) / 2);
}

int ZuvFlowLayout::lineCount() const
{
    return int(lines(geometry().marginsRemoved(contentsMargins()).width()).size());
}

int ZuvFlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize ZuvFlowLayout::sizeHint() const
{
    // One line wide: what the row asks when there is room.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : shownItems()) {
        width += (width > 0 ? m_horizontal : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize ZuvFlowLayout::minimumSize() const
{
    // The largest single item sets the minimum, since the others can wrap beneath it.
    QSize size;
    for (const QLayoutItem* item : shownItems())
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ZuvFlowLayout::setGeometry(const QRect& rect)
{
    // Stores the rectangle that geometry() returns, from which lineCount() takes its width.
    QLayout::setGeometry(rect);
    place(rect, true);
}

} // namespace zuv

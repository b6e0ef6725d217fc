#pragma once

#include <QHash>
#include <QLayout>
#include <QList>

namespace zuv {

// The wrapping row of the screens: items side by side, a new line where the width runs out, each
// line aligned left (the default), right or centred by the layout's alignment (setAlignment with
// Qt::AlignRight or Qt::AlignHCenter). Items keep their size hints (an item wider than the row is
// narrowed to it) and stand vertically centred in their line, or at its bottom (top) where
// QLayout::setAlignment(widget, Qt::AlignBottom) (Qt::AlignTop) says so; hidden items take no room.
// heightForWidth gives the height of the lines at a width, so a parent layout grows the row as it
// wraps.
class ZuvFlowLayout : public QLayout
{
public:
    explicit ZuvFlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~ZuvFlowLayout() override;

    // A new box inside `parent` holding a row without margins, with the Preferred policy and the
    // heightForWidth a wrapping row needs; the box is the row's parentWidget().
    static ZuvFlowLayout* inNewBox(QWidget* parent, int spacing = 6);

    // Room between items of a line and between lines (setSpacing sets both).
    void setSpacing(int spacing) override;
    int spacing() const override { return m_horizontal; }
    void setHorizontalSpacing(int spacing) { m_horizontal = spacing; invalidate(); }
    void setVerticalSpacing(int spacing) { m_vertical = spacing; invalidate(); }
    int horizontalSpacing() const { return m_horizontal; }
    int verticalSpacing() const { return m_vertical; }

    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter: where each line stands in the row;
    // Qt::AlignJustify spreads a line's items from its start to its end. (Not
    // QLayout::setAlignment, which would stop a parent layout giving the row its full width.)
    void setLineAlignment(Qt::Alignment alignment) { m_lineAlignment = alignment; invalidate(); }
    Qt::Alignment lineAlignment() const { return m_lineAlignment; }

    // Below `width` (the row's own width) a new line starts at this widget, wherever it would
    // stand; a widget after it then wraps too. At the width and above it flows as the others do.
    void setLineBreakBefore(QWidget* widget, int belowWidth);

    // The widget and those after it on its line stand at the line's right end (the others at its
    // left), as a stretch before it would put them.
    void setPushedToLineEnd(QWidget* widget);

    // From `width` up, every item stands on one line: with `spread`, the first at the left, the
    // second centred and the others at the right; without, aligned as the lines are.
    void setOneLineFrom(int width, bool spread = false);

    // The number of lines at the width the row has now.
    int lineCount() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Line
    {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<QLayoutItem*> shownItems() const;
    QList<Line> lines(int width) const;
    bool breaksBefore(const QLayoutItem* item, int width) const;
    int place(const QRect& rect, bool apply) const;
    void placeLine(const Line& line, const QRect& inner, int y) const;
    void placeSpread(const QList<QLayoutItem*>& items, const QRect& inner, int height) const;

    QList<QLayoutItem*> m_items;
    int m_horizontal;
    int m_vertical;
    QHash<const QWidget*, int> m_breaks;
    QList<const QWidget*> m_pushed;
    int m_oneLineFrom = 0;
    bool m_spread = false;
    Qt::Alignment m_lineAlignment = Qt::AlignLeft;
};

} // namespace zuv

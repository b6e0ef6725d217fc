#pragma once

#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QScrollBar>

namespace zuv {

// A grid's own scrollbar in place of the toolkit's: a thumb `thickness` thick (8 unless set) in a
// strip 4 wider, without arrows, drawn as the gutter draws its thumb. A press beside the thumb
// pages by a view, the thumb drags, the wheel scrolls along the bar.
class ZuvThinScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ZuvThinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setThickness(int thickness);
    int thickness() const { return m_thickness; }
    // Where the thumb stands along the bar now.
    ZuvGutterGeometry geometryNow() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double along() const;
    double pointerAlong(const QMouseEvent* event) const;
    void jumpTo(double offset);

    int m_thickness = 8;
    bool m_dragging = false;
    double m_dragStart = 0;
    double m_dragStartOffset = 0;
};

} // namespace zuv

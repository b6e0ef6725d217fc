#pragma once

#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QScrollBar>

namespace zuv {

// A grid's own scrollbar in place of the toolkit's: a thumb `thickness` thick (8 unless set) in a
// strip 4 wider, without arrows, drawn as the gutter draws its thumb. A press beside the thumb
// pages by a view, the thumb drags, the wheel scrolls along the bar; with setPressJumps a press
// and every step of a drag put the thumb's middle under the pointer instead.
class ZuvThinScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ZuvThinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setThickness(int thickness);
    int thickness() const { return m_thickness; }
    // The shortest the thumb gets, however long the content (32 unless set).
    void setMinimumThumb(double length);
    void setPressJumps(bool on) { m_pressJumps = on; }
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
    // The offset that puts the thumb's middle at `at` along the bar.
    double centredAt(double at) const;

    int m_thickness = 8;
    double m_minimumThumb = 32;
    bool m_pressJumps = false;
    bool m_dragging = false;
    double m_dragStart = 0;
    double m_dragStartOffset = 0;
};

} // namespace zuv

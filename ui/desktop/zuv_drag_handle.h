#pragma once

#include "ui/widgets/zuv_icon.h"

#include <QPointF>
#include <QWidget>

#include <optional>

namespace zuv {

// A strip or corner that reports left-button drags as deltas in logical pixels (move handles,
// resize grips and edges of dialogs and inner windows).
class ZuvDragHandle : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvDragHandle(Qt::CursorShape cursor, QWidget* parent = nullptr);

    // The mark it draws in its area, `size` pixels across, centred or at the given side `inset`
    // pixels in from it; an edge handle draws none.
    void setIcon(ZuvIcon glyph, int size, Qt::Alignment alignment = Qt::AlignCenter, int inset = 0);

signals:
    void pressed();
    void dragged(const QPointF& delta);
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ZuvIcon> m_glyph;
    int m_iconSize = 0;
    Qt::Alignment m_iconAlignment = Qt::AlignCenter;
    int m_iconInset = 0;
    bool m_dragging = false;
    QPointF m_last;
};

// Makes a dialog's own title (a label of its content) a move handle of the dialog it stands in:
// a left-button drag on it moves a resizable dialog as the frame's handle does, and shifts a
// dialog of a fixed size off its centre within its surface. Outside a dialog (an inner window's
// page) it does nothing.
void zuvMoveDialogByTitle(QWidget* title);

} // namespace zuv

#pragma once

#include <QPointF>
#include <QWidget>

namespace zuv {

// A strip or corner that reports left-button drags as deltas in logical pixels (move handles,
// resize grips and edges of dialogs and inner windows).
class ZuvDragHandle : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvDragHandle(Qt::CursorShape cursor, QWidget* parent = nullptr);

signals:
    void pressed();
    void dragged(const QPointF& delta);
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    QPointF m_last;
};

// Makes a dialog's own title (a label of its content) a move handle of the resizable dialog it
// stands in, as the frame's handle is: a left-button drag on it moves the dialog by the drag.
// Outside such a dialog (an inner window's page) it does nothing.
void zuvMoveDialogByTitle(QWidget* title);

} // namespace zuv

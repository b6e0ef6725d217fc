#include "ui/desktop/zuv_drag_handle.h"

#include <QMouseEvent>

namespace zuv {

ZuvDragHandle::ZuvDragHandle(Qt::CursorShape cursor, QWidget* parent)
    : QWidget(parent)
{
    setCursor(cursor);
    setAttribute(Qt::WA_NoMousePropagation);
}

void ZuvDragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_last = event->globalPosition();
    emit pressed();
    event->accept();
}

void ZuvDragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF now = event->globalPosition();
    const QPointF delta = now - m_last;
    m_last = now;
    if (!delta.isNull())
        emit dragged(delta);
    event->accept();
}

void ZuvDragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        emit released();
    }
    event->accept();
}

} // namespace zuv

/*
 * Turns left-button drags into movements of a dialog, in two ways. ZuvDragHandle is a widget that
 * reports a drag through signals and leaves the moving to whoever is connected. TitleDrag is an
 * event filter on an existing title that moves the dialog itself, through the dialog scope's move
 * or by shift properties on the surface's content. Both keep the last global pointer position and
 * pass on the difference at each move, so the deltas of a drag add up to its whole path.
 */
#include "ui/desktop/zuv_drag_handle.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace zuv {

namespace {

// Watches a title for drags and hands them to the dialog scope's move.
class TitleDrag : public QObject
{
public:
    // The title is also the watcher's parent, so the watcher dies with it and m_title stays valid.
    explicit TitleDrag(QWidget* title)
        : QObject(title)
        , m_title(title)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_title)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_dragging = true;
            // Global coordinates, because the title moves along with the dialog and a position
            // relative to it would shift under the pointer.
            m_last = mouse->globalPosition();
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_dragging)
                return false;
            const QPointF now = static_cast<QMouseEvent*>(event)->globalPosition();
            const QPointF delta = now - m_last;
            m_last = now;
            if (!delta.isNull())
                moveBy(delta);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!m_dragging || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            m_dragging = false;
            return true;
        default:
            return false;
        }
    }

private:
    void moveBy(const QPointF& delta)
    {
        // A scope with a move function takes precedence; the shift properties below serve dialogs
        // without one.
        if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(m_title); scope && scope->move) {
            scope->move(delta);
            return;
        }
        // A dialog of a fixed size stands centred on its surface: the drag shifts it off the
        // centre, never past the surface's edges.
        ZuvDialogSurface* surface = ZuvDialogSurface::of(m_title);
        QWidget* content = surface ? surface->content() : nullptr;
        // Content that fills its area has no room to be shifted in.
        if (!content || content->property("zuvFillsArea").toBool())
            return;
        const QRectF area = surface->areaInUse();
        // Half the free space is the way from the centre to an edge: content 600 wide in an area
        // of 1000 may shift by 200 to either side. Content larger than the area gets 0, which
        // keeps the clamp's bounds in order.
        const qreal roomX = std::max(0.0, (area.width() - content->width()) / 2.0);
        const qreal roomY = std::max(0.0, (area.height() - content->height()) / 2.0);
        // The shift accumulates in the property; one not yet set reads as 0.
        content->setProperty("zuvShiftX", std::clamp(content->property("zuvShiftX").toReal() + delta.x(), -roomX, roomX));
        content->setProperty("zuvShiftY", std::clamp(content->property("zuvShiftY").toReal() + delta.y(), -roomY, roomY));
        // Sent rather than posted, so the surface handles it before the call returns and the event
        // can live on the stack.
        QEvent relayout(QEvent::LayoutRequest);
        QApplication::sendEvent(surface, &relayout);
    }

    QWidget* m_title;
    bool m_dragging = false;
    QPointF m_last;
};

} // namespace

void zuvMoveDialogByTitle(QWidget* title)
{
    // A title made a handle twice would move its dialog twice as far.
    static const QString kWatcher = QStringLiteral("zuv-title-drag");
    if (title->findChild<QObject*>(kWatcher, Qt::FindDirectChildrenOnly))
        return;
    title->setCursor(Qt::SizeAllCursor);
    if (title->toolTip().isEmpty())
        title->setToolTip(QStringLiteral("Pomeri dijalog"));
    auto* watcher = new TitleDrag(title);
    watcher->setObjectName(kWatcher);
    title->installEventFilter(watcher);
}

ZuvDragHandle::ZuvDragHandle(Qt::CursorShape cursor, QWidget* parent)
    : QWidget(parent)
{
    setCursor(cursor);
    // Mouse events stop at the handle, even ignored ones, so a parent does not react to the same
    // press.
    setAttribute(Qt::WA_NoMousePropagation);
}

void ZuvDragHandle::setIcon(ZuvIcon glyph, int size, Qt::Alignment alignment, int inset)
{
    m_glyph = glyph;
    m_iconSize = size;
    m_iconAlignment = alignment;
    m_iconInset = inset;
    update();
}

void ZuvDragHandle::paintEvent(QPaintEvent*)
{
    if (!m_glyph)
        return;
    QPainter painter(this);
    const QRect room = rect().adjusted(m_iconInset, m_iconInset, -m_iconInset, -m_iconInset);
    // The alignment follows the layout direction: a left-aligned mark stands at the right in a
    // right-to-left layout.
    const QRect area = QStyle::alignedRect(layoutDirection(), m_iconAlignment, QSize(m_iconSize, m_iconSize), room);
    // The handle is a quiet mark beside the dialog's content: the text colour, a little lighter.
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.6);
    zuvIcon(*m_glyph, ink).paint(&painter, area, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

// Starts a drag: one pressed(), then a dragged() per movement, then one released(). Other buttons
// start nothing.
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
    // A move event without a change of position emits nothing.
    if (!delta.isNull())
        emit dragged(delta);
    event->accept();
}

void ZuvDragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button does not end the drag.
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        emit released();
    }
    event->accept();
}

} // namespace zuv

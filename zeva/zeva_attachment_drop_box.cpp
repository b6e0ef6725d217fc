/*
 * Wraps a content widget so that desktop files can be dropped on it. A drag that carries URLs
 * brings up an overlay with the hint, and leaving or dropping takes it away again. Both go through
 * setDragging, which keeps the flag and the overlay in step. A drop hands its local paths to
 * onDropped in a single call.
 */
#include "zeva/zeva_attachment_drop_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace zuv {

bool zevaWindowsDragHints()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

ZevaWindowsDropTarget::ZevaWindowsDropTarget(QWidget* content, const QString& hint, bool enabled, QWidget* parent)
    : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content);
    setAcceptDrops(enabled);
    // The overlay is in no layout, since it has to cover the content. Its size is therefore set by
    // hand when a drag starts and on every resize.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("zevaDropOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#zevaDropOverlay { background: rgba(0, 0, 0, 15); border: 2px solid palette(highlight); }"));
    auto* centre = new QVBoxLayout(m_overlay);
    m_hint = new QLabel(hint);
    m_hint->setObjectName(QStringLiteral("zevaDropHint"));
    m_hint->setStyleSheet(QStringLiteral("#zevaDropHint { background: palette(base); color: palette(highlight); font-weight: bold;"
                                         " border-radius: 10px; padding: 10px 18px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_hint);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(8);
    m_hint->setGraphicsEffect(shadow);
    centre->addWidget(m_hint, 0, Qt::AlignCenter);
    m_overlay->hide();
}

void ZevaWindowsDropTarget::setDragging(bool on)
{
    m_dragging = on;
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(on);
    if (on)
        m_overlay->raise();
}

void ZevaWindowsDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance of the enter event Qt sends no drop for this drag, so plain text is
    // turned away here.
    if (!event->mimeData()->hasUrls())
        return;
    setDragging(true);
    event->acceptProposedAction();
}

void ZevaWindowsDropTarget::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ZevaWindowsDropTarget::dropEvent(QDropEvent* event)
{
    setDragging(false);
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A URL that is not a local file gives an empty path and is left out.
        const QString path = url.toLocalFile().trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    event->acceptProposedAction();
    if (!paths.isEmpty() && onDropped)
        onDropped(paths);
}

void ZevaWindowsDropTarget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

} // namespace zuv

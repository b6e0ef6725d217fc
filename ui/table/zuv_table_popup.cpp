#include "ui/table/zuv_table_popup.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace zuv {

ZuvTablePopup::ZuvTablePopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

QCoro::Task<std::optional<QVariant>> ZuvTablePopup::run(QPoint globalTopLeft)
{
    QPointer<ZuvTablePopup> self(this);
    move(globalTopLeft);
    show();
    activateWindow();
    if (!m_closed)
        co_await qCoro(this, &ZuvTablePopup::closedWith);
    if (!self)
        co_return std::nullopt;
    const auto result = m_result;
    // Deleted only now: the result reached the caller through a queued call on this object.
    close();
    co_return result;
}

void ZuvTablePopup::closeWith(std::optional<QVariant> value)
{
    if (m_closed)
        return;
    m_closed = true;
    m_result = std::move(value);
    hide();
    emit closedWith();
}

bool ZuvTablePopup::event(QEvent* event)
{
    // The activation asked for on showing may arrive after a quick close; left here, it would
    // leave no window active once the pop-up goes. The window the pop-up came from takes it back.
    if (event->type() == QEvent::WindowActivate && m_closed && parentWidget())
        parentWidget()->window()->activateWindow();
    return QFrame::event(event);
}

void ZuvTablePopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A click outside closes the pop-up: that is a dismissal.
    closeWith(std::nullopt);
}

} // namespace zuv

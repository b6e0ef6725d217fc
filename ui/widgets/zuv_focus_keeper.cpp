#include "ui/widgets/zuv_focus_keeper.h"

#include <QApplication>

namespace zuv {

ZuvFocusKeeper::ZuvFocusKeeper(QWidget* container)
{
    QWidget* focused = QApplication::focusWidget();
    if (!container || !focused || (focused != container && !container->isAncestorOf(focused)))
        return;
    m_kept = focused;
    m_watch = std::make_unique<QObject>();
    QObject::connect(qApp, &QApplication::focusChanged, m_watch.get(), [this](QWidget* old, QWidget* now) {
        // A widget that went grey or hidden with the keys handed them on: the toolkit's move. So
        // are keys taken to nothing, placed again from nothing, or put on a widget that takes no
        // keys of its own (a page), as a stack of pages does when it shows another page: no user
        // sends the keys there. Any other move is the user's (or the screen's own choice), and it
        // stands.
        const bool forced = !old || !now || !old->isEnabled() || !old->isVisible() || now->focusPolicy() == Qt::NoFocus;
        if (!forced)
            m_moved = true;
    });
}

ZuvFocusKeeper::~ZuvFocusKeeper()
{
    restore();
}

bool ZuvFocusKeeper::restore()
{
    if (m_done)
        return false;
    m_done = true;
    m_watch.reset();
    if (!m_kept || m_moved || !m_kept->isEnabled() || !m_kept->isVisible())
        return false;
    if (QApplication::focusWidget() != m_kept)
        m_kept->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == m_kept;
}

} // namespace zuv

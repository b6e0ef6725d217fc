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
    QObject::connect(qApp, &QApplication::focusChanged, m_watch.get(), [this](QWidget* old, QWidget*) {
        // A widget that went grey or hidden with the keys handed them on: the toolkit's move.
        // Any other move is the user's (or the screen's own choice), and it stands.
        const bool forced = old && (!old->isEnabled() || !old->isVisible());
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

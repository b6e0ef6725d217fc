#include "host/zuv_startup_screen.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace zuv::host {

StartupScreen::StartupScreen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int number = 0;
    m_connection = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; it.rem > 0 && i < number; ++i)
        xcb_screen_next(&it);
    // The whole X screen: with several monitors it is larger than the first one, so the
    // automatic scale only errs towards 1 (it never shrinks a window that would fit).
    if (it.rem > 0 && it.data->width_in_pixels > 0 && it.data->height_in_pixels > 0)
        m_size = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
}

StartupScreen::~StartupScreen()
{
    // xcb_connect gives a connection object even when it fails; it is freed the same way.
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
}

} // namespace zuv::host

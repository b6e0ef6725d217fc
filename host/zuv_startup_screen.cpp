#include "host/zuv_startup_screen.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace zuv::host {

std::optional<QSize> startupScreenSize()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    std::optional<QSize> size;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; it.rem > 0 && i < number; ++i)
            xcb_screen_next(&it);
        // The whole X screen: with several monitors it is larger than the first one, so the
        // automatic scale only errs towards 1 (it never shrinks a window that would fit).
        if (it.rem > 0 && it.data->width_in_pixels > 0 && it.data->height_in_pixels > 0)
            size = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    }
    xcb_disconnect(connection);
    return size;
}

} // namespace zuv::host

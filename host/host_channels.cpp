/*
 * Answers method calls on three named channels: reading an image from the clipboard, finding and
 * activating or owning a child process's window, and reporting the screens' work areas. Each
 * handler compares the method name first and answers notImplemented for one it does not know. The
 * window is held through a guarded pointer and may disappear before the handlers do, but the
 * window system is held by plain reference. The handlers must therefore be removed before that
 * object is destroyed.
 */
#include "host/host_channels.h"

#include "host/host_window.h"
#include "host/zuv_native_windows.h"
#include "platform/zuv_clipboard_image.h"
#include "platform/zuv_method_channel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariantMap>

namespace zuv::host {
namespace {

const QString kArgument = QStringLiteral("ARGUMENT");

// The `pid` of a native_windows call, or the error already answered.
std::optional<quint32> childPid(const QVariant& argument, ZuvChannelResult& result)
{
    if (argument.typeId() != QMetaType::QVariantMap || !argument.toMap().contains(QStringLiteral("pid"))) {
        result.error(kArgument, QStringLiteral("Nedostaje proces prozora."));
        return std::nullopt;
    }
    const QVariant pid = argument.toMap().value(QStringLiteral("pid"));
    qint64 value = 0;
    // The stored type is examined because QVariant would also convert text: the string "12" would
    // otherwise pass as process 12.
    switch (pid.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        value = pid.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Anything above the 32-bit range becomes -1 first, so the conversion to signed is made
        // only for values that fit.
        value = pid.toULongLong() > 4294967295ULL ? -1 : qint64(pid.toULongLong());
        break;
    default:
        value = -1; // not an integer: no process can have it
    }
    // Accepts 1 to 4294967295, which makes the narrowing to quint32 below lossless.
    if (value <= 0 || value > 4294967295LL) {
        result.error(kArgument, QStringLiteral("Neispravan proces."));
        return std::nullopt;
    }
    return quint32(value);
}

// A clipboard without an image is a success with a null value, so the caller can tell it from a
// failed read.
void readImage(ZuvChannelResult& result)
{
    const ZuvClipboardImage image = zuvReadClipboardImage();
    switch (image.kind) {
    case ZuvClipboardImage::Kind::Image:
        result.success(image.bytes);
        break;
    case ZuvClipboardImage::Kind::NoImage:
        result.success(QVariant());
        break;
    case ZuvClipboardImage::Kind::Error:
        result.error(image.code, image.message);
        break;
    }
}

// One list of left, top, right and bottom for each screen, measured from the view's top left
// corner. With the view at (100, 50), a work area of 1920x1040 at (0, 0) gives -100, -50, 1820,
// 990. Without a view the values stay in global coordinates.
QVariantList workAreas(const QWidget* view)
{
    const QPoint origin = view ? view->mapToGlobal(QPoint(0, 0)) : QPoint();
    QVariantList areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect work = screen->availableGeometry();
        // Right and bottom are exclusive, as the work-area rectangles of the window system are.
        areas.append(QVariant(QVariantList{double(work.x() - origin.x()), double(work.y() - origin.y()),
                                           double(work.x() + work.width() - origin.x()),
                                           double(work.y() + work.height() - origin.y())}));
    }
    return areas;
}

} // namespace

void installHostChannels(ZuvChannelMessenger& messenger, HostWindow* window, ZuvNativeWindowSystem& windows)
{
    QPointer<HostWindow> guard(window);

    messenger.setHandler(kClipboardChannel, [](const QString& method, const QVariant&, ZuvChannelResult& result) {
        if (method == QLatin1String("readImage"))
            readImage(result);
        else
            result.notImplemented();
    });

    messenger.setHandler(kNativeWindowsChannel, [guard, &windows](const QString& method, const QVariant& argument,
                                                                 ZuvChannelResult& result) {
        const bool activate = method == QLatin1String("activateChild");
        if (!activate && method != QLatin1String("ownChild")) {
            result.notImplemented();
            return;
        }
        const std::optional<quint32> pid = childPid(argument, result);
        if (!pid)
            return;
        // The id is 0 once the main window is gone; the search and the owning still run with it.
        const ZuvNativeWindowSystem::WindowId main = guard ? guard->winId() : 0;
        const auto child = windows.findChildWindow(*pid, main);
        // No window found is an ordinary false for activateChild, but an error for ownChild below.
        if (activate) {
            result.success(child ? windows.activate(*child) : false);
            return;
        }
        if (!child)
            result.error(QStringLiteral("WINDOW"), QStringLiteral("Prozor pregleda nije pronađen."));
        else if (!windows.setOwner(*child, main))
            result.error(QStringLiteral("OWNER"), QStringLiteral("Prozor pregleda nije povezan sa glavnim prozorom."));
        else
            result.success(true);
    });

    messenger.setHandler(kMonitorGeometryChannel, [guard](const QString& method, const QVariant&, ZuvChannelResult& result) {
        if (method != QLatin1String("workAreas")) {
            result.notImplemented();
            return;
        }
        // Measured from the content when there is one, otherwise from the window itself.
        const QWidget* view = guard ? (guard->content() ? guard->content() : guard.data()) : nullptr;
        result.success(workAreas(view));
    });
}

// Call this while the window system given to installHostChannels still exists, since the native
// windows handler keeps a reference to it.
void removeHostChannels(ZuvChannelMessenger& messenger)
{
    messenger.removeHandler(kClipboardChannel);
    messenger.removeHandler(kNativeWindowsChannel);
    messenger.removeHandler(kMonitorGeometryChannel);
}

} // namespace zuv::host

#include "app/shell/app_display_scale.h"
#include "app/shell/zuv_child_window_process.h"
#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_app_font.h"
#include "app/server/http_client.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/session/zuv_device_config.h"
#include "host/host_channels.h"
#include "host/host_window.h"
#include "host/zuv_host_arguments.h"
#include "host/zuv_native_windows.h"
#include "host/zuv_startup_screen.h"
#include "platform/zuv_method_channel.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// ZUV_FIRST_FRAME_PROBE=1 (the start-up benchmark): the first paint of the main window is reported
// on standard output as "zuv-first-frame WxH" and the process ends, so that a start is timed up to
// the frame the user sees.
class FirstFrameProbe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const auto* widget = static_cast<const QWidget*>(watched);
            std::printf("zuv-first-frame %dx%d\n", widget->width(), widget->height());
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The fonts' configuration and database are read beside the application object's and the
    // first window's making; the first window's appearance and texts wait for them.
    zuv::zuvStartFontConfiguration();
    zuv::ZuvDeviceConfig::prepareFirstReadsBeside();
    // QApplication takes its own options out of argv; the application gets every argument.
    std::vector<char*> original(argv, argv + argc);
    // The instance part of WM_CLASS is how the main process recognises its child windows.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", zuv::host::kWindowClass);

    // Qt fixes a process's scale when the application object is made: the first window's automatic
    // scale (or the one the user chose, which a change moves to the next start) is set before.
    const QStringList startArguments = zuv::host::hostArguments(argc, argv);
    // Ratio 1: a high-density display then only errs towards the scale 1, never shrinking a fit.
    std::optional<zuv::host::StartupScreen> startupScreen(std::in_place);
    zuv::zuvApplyStartupDisplayScale(startupScreen->size(), 1.0, zuv::zuvIsChildWindowProcess(startArguments));
    QApplication app(argc, argv);
    // The application has its own connection to the X server now.
    startupScreen.reset();
    // Every kind of process, a child window's too, writes its errors to the diagnostics log.
    zuv::ZuvDiagnosticsLog::install();
    if (!QGuiApplication::primaryScreen())
        return 1;
    zuv::zuvFontApplicationMade();
    // A further root the user names (a company's own authority, the demo's local mail server) is
    // trusted beside the system's; certificates are still checked against them.
    if (const QString extraRoots = qEnvironmentVariable("ZUV_EXTRA_CA_FILE").trimmed(); !extraRoots.isEmpty()) {
        if (QFileInfo(extraRoots).isReadable())
            zuv::server::HttpClient::setExtraCaBundle(extraRoots);
        else
            qWarning("ZUV_EXTRA_CA_FILE: the file %s cannot be read; only the system's roots are trusted", qPrintable(extraRoots));
    }
    const QStringList arguments = zuv::host::hostArguments(int(original.size()), original.data());

    auto windows = zuv::host::ZuvNativeWindowSystem::create();
    zuv::host::HostWindow window;
    auto& messenger = zuv::ZuvChannelMessenger::instance();
    zuv::host::installHostChannels(messenger, &window, *windows);

    const auto setContent = [&window](QWidget* content) { window.setContent(content); };
    FirstFrameProbe probe;
    if (zuv::zuvIsChildWindowProcess(arguments)) {
        zuv::zuvPrepareAppearance(true);
        // A child window shows itself once it has coupled to its parent; one that cannot ends
        // with code 1 before anything shows.
        zuv::zuvChildWindowMain({arguments, &window, setContent, [](const QSize& size) { return zuv::zuvFitWindow(size); }});
    } else {
        zuv::zuvInstallChildWindows(&window);
        zuv::zuvAppMain({arguments, &window, setContent});
        if (qEnvironmentVariable("ZUV_FIRST_FRAME_PROBE") == QLatin1String("1"))
            window.installEventFilter(&probe);
        // The root view is in place before the first frame, so the window never shows blank.
        window.show();
    }
    // The font database is read before the event loop, which could end the process.
    zuv::zuvAwaitFontDatabase();
    const int code = app.exec();
    zuv::host::removeHostChannels(messenger);
    // What the start read beside its first window ends before the objects it reads go.
    zuv::ZuvDeviceConfig::finishFirstReadsBeside();
    return code;
}

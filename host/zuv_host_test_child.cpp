// A child-window process for the X11 channel test: one host window, its id on standard output, and
// an exit when standard input closes.
#include "host/host_window.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    qputenv("RESOURCE_NAME", zuv::host::kWindowClass);
    QApplication app(argc, argv);
    zuv::host::HostWindow window;
    window.setWindowTitle(QStringLiteral("ZUV-WEB — test"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

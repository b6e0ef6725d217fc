// A child-window process for the tests of the loopback protocol: it couples to its parent like a
// real child window and then behaves as the payload's "test" value says.
#include "app/desktop/zuv_native_windows.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

using zuv::ZuvNativeWindows;

namespace {

QCoro::Task<> run(QStringList arguments)
{
    QVariantMap boot;
    try {
        QCoro::Task<QVariantMap> connecting = ZuvNativeWindows::connect(arguments);
        boot = co_await connecting;
    } catch (...) {
        QCoreApplication::exit(1);
        co_return;
    }
    const QString mode = boot.value(QStringLiteral("payload")).toMap().value(QStringLiteral("test")).toString();
    if (mode == QLatin1String("exit-before-ready")) {
        QCoreApplication::exit(3);
        co_return;
    }
    if (mode != QLatin1String("stubborn"))
        ZuvNativeWindows::startWatchdog([]() -> QCoro::Task<> {
            QCoreApplication::exit(0);
            co_return;
        });
    if (mode == QLatin1String("never-ready"))
        co_return;
    QCoro::Task<> readying = ZuvNativeWindows::ready();
    co_await readying;
    if (mode == QLatin1String("busy-exit")) {
        ZuvNativeWindows::beginBusy();
        QTimer::singleShot(400, [] { QCoreApplication::exit(0); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QTimer::singleShot(0, [arguments] { auto running = run(arguments); });
    return app.exec();
}

// The native-window channel on a real X server: a child process's window is found by its process id
// and window class, owned by the main window and activated. The test starts its own Xvfb.
#include "host/host_channels.h"
#include "host/host_window.h"
#include "host/zuv_native_windows.h"
#include "platform/zuv_method_channel.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace zuv;
using namespace zuv::host;

namespace {

// Set by startXvfb, ended and deleted by main. A plain pointer lets main choose that moment, after
// the application object is gone.
QProcess* g_xvfb = nullptr;

// Starts Xvfb on a free display and points DISPLAY at it; false when there is no Xvfb.
bool startXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // Xvfb inherits the write end and reports through it the display number it picked, so no
    // number is fixed here.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    g_xvfb = new QProcess;
    g_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    g_xvfb->start(xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24")});
    ::close(fds[1]);
    char buffer[16] = {};
    // Blocks until Xvfb writes its number. This process has closed its own write end by now, so if
    // Xvfb ends without writing, read returns 0 instead of waiting forever.
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    if (n <= 0)
        return false;
    // The number comes with a line end: "99\n" becomes ":99".
    qputenv("DISPLAY", QByteArray(":") + QByteArray(buffer, int(n)).trimmed());
    return true;
}

QString childProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zuv_host_test_child");
}

// Asks the server over a connection of its own, so the answer shows what was really stored there.
// Gives 0 when the window has no owner.
quint32 transientFor(quint64 window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    quint32 owner = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        owner = *static_cast<const quint32*>(xcb_get_property_value(reply));
    free(reply);
    xcb_disconnect(c);
    return owner;
}

// Each test gets a shown main window with the channels installed and a fresh child process whose
// window is already exposed.
class X11Channels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // main falls back to the offscreen platform when Xvfb did not start. TearDown runs after a
        // skip too, which is why it checks the child's state first.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server for this test";
        windows = ZuvNativeWindowSystem::create();
        installHostChannels(messenger, &main, *windows);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

        child.setProgram(childProgram());
        child.start();
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_TRUE(child.waitForReadyRead(10000));
        // The child prints this line once its window is exposed: "ready 4194310" gives 4194310
        // from its seventh character on.
        const QByteArray line = child.readLine().trimmed();
        ASSERT_TRUE(line.startsWith("ready ")) << line.constData();
        childWindow = line.mid(6).toULongLong();
    }

    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            // The end of its standard input makes the child quit by itself; it is killed only if
            // that takes over 5 seconds.
            child.closeWriteChannel();
            if (!child.waitForFinished(5000))
                child.kill();
        }
    }

    QVariantMap pid() const { return {{QStringLiteral("pid"), qint64(child.processId())}}; }

    ZuvChannelMessenger messenger;
    HostWindow main;
    std::unique_ptr<ZuvNativeWindowSystem> windows;
    QProcess child;
    quint64 childWindow = 0;
};

} // namespace

TEST_F(X11Channels, OwnChildMakesTheMainWindowItsOwnerEveryTime)
{
    // In the second round the window already has the main window as its owner and must still be
    // found.
    for (int i = 0; i < 2; ++i) {
        const ZuvChannelReply reply = messenger.invoke(kNativeWindowsChannel, QStringLiteral("ownChild"), pid());
        ASSERT_TRUE(reply.isSuccess()) << reply.message.toStdString();
    }
    EXPECT_EQ(transientFor(childWindow), quint32(main.winId()));
}

TEST_F(X11Channels, ActivateChildBringsItsWindowToTheFront)
{
    const ZuvChannelReply reply = messenger.invoke(kNativeWindowsChannel, QStringLiteral("activateChild"), pid());
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_TRUE(reply.value.toBool());
}

TEST_F(X11Channels, ProcessWithoutAWindowIsNotFound)
{
    // A process number other than our own: process 4000 would ask for 104000. Activation then
    // answers false, while owning fails with an error code.
    const QVariantMap self{{QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()) + 100000}};
    EXPECT_FALSE(messenger.invoke(kNativeWindowsChannel, QStringLiteral("activateChild"), self).value.toBool());
    EXPECT_EQ(messenger.invoke(kNativeWindowsChannel, QStringLiteral("ownChild"), self).code, QStringLiteral("WINDOW"));
}

int main(int argc, char** argv)
{
    // The platform has to be in the environment before QApplication is made, which reads it then.
    if (startXvfb())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        // The block destroys the application, and with it its X connection, before the server is
        // stopped below.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    // Also set when Xvfb was started but gave no display, so that process is cleaned up as well.
    if (g_xvfb) {
        g_xvfb->terminate();
        g_xvfb->waitForFinished(3000);
        delete g_xvfb;
    }
    return code;
}

/*
 * Tests the three channels by invoking them through a messenger, as a caller would, and checking
 * the kind, value, code and message of the reply. The child window search is replaced by a fake,
 * so its outcomes can be chosen, while the clipboard and screens are those of the running Qt
 * platform. These tests need a QGuiApplication and change the clipboard's content.
 */
#include "host/host_channels.h"
#include "host/host_window.h"
#include "host/zuv_native_windows.h"
#include "platform/zuv_method_channel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::host;

namespace {

// A window system with one child process whose window can be found, owned and activated.
class FakeWindows : public ZuvNativeWindowSystem
{
public:
    // Knows one process only; any other pid takes the path where no window is found. The main
    // window's id is ignored.
    std::optional<WindowId> findChildWindow(quint32 pid, WindowId) override
    {
        if (pid == childPid)
            return WindowId(777);
        return std::nullopt;
    }
    bool setOwner(WindowId, WindowId) override
    {
        // Counts each call, including those set to fail through ownWorks.
        ++ownCalls;
        return ownWorks;
    }
    bool activate(WindowId) override { return true; }

    quint32 childPid = 4242;
    bool ownWorks = true;
    int ownCalls = 0;
};

// Each test gets its own messenger instead of the program's shared instance, so no handlers are
// left over for the next test and no teardown is needed.
class HostChannels : public ::testing::Test
{
protected:
    void SetUp() override { installHostChannels(messenger, &window, windows); }

    ZuvChannelReply call(const QString& channel, const QString& method, const QVariant& arg = {})
    {
        return messenger.invoke(channel, method, arg);
    }

    ZuvChannelMessenger messenger;
    HostWindow window;
    FakeWindows windows;
};

// Wraps the value without converting it, so its exact type reaches the handler's type check.
QVariantMap pid(const QVariant& value)
{
    return {{QStringLiteral("pid"), value}};
}

} // namespace

TEST_F(HostChannels, ReadImageAnswersThePngOnTheClipboard)
{
    // Only a signature and a few letters, not a complete picture, so equality shows that the
    // clipboard's bytes come back unchanged. The length is given explicitly and counts all 13
    // bytes.
    const QByteArray png("\x89PNG\r\n\x1a\nbytes", 13);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of the mime data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    const ZuvChannelReply reply = call(kClipboardChannel, QStringLiteral("readImage"));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.value.toByteArray(), png);
}

// Text on the clipboard is no failure: the reply is a success whose value is null.
TEST_F(HostChannels, ReadImageAnswersNullWithoutAnImage)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("tekst"));
    const ZuvChannelReply reply = call(kClipboardChannel, QStringLiteral("readImage"));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_TRUE(reply.value.isNull());
}

TEST_F(HostChannels, UnknownMethodsAreNotImplementedOnEveryChannel)
{
    for (const QString& channel : {kClipboardChannel, kNativeWindowsChannel, kMonitorGeometryChannel})
        EXPECT_EQ(call(channel, QStringLiteral("noSuchMethod")).kind, ZuvChannelReply::Kind::NotImplemented)
            << channel.toStdString();
}

// One refused argument with the message it must produce; the name becomes the suffix of the test's
// name.
struct ArgumentCase
{
    const char* name;
    QVariant argument;
    const char* message;
};

// Joins the fixture, for its installed handlers and call(), with the parameter interface.
class NativeWindowArguments : public HostChannels, public ::testing::WithParamInterface<ArgumentCase> {};

// Both methods read the argument before they look for a window, so each must refuse it with the
// same code and message.
TEST_P(NativeWindowArguments, RefusesWithTheirMessage)
{
    for (const QString& method : {QStringLiteral("activateChild"), QStringLiteral("ownChild")}) {
        const ZuvChannelReply reply = call(kNativeWindowsChannel, method, GetParam().argument);
        ASSERT_EQ(reply.kind, ZuvChannelReply::Kind::Error) << method.toStdString();
        EXPECT_EQ(reply.code, QStringLiteral("ARGUMENT"));
        EXPECT_EQ(reply.message, QString::fromUtf8(GetParam().message));
    }
}

// The first two cases fail for want of a pid, the rest for its value. 4294967296 is one past the
// 32-bit range and would become 0 if it were simply narrowed. The text "12" could be converted to
// a number but must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeWindowArguments,
    ::testing::Values(ArgumentCase{"NotAMap", QVariant(12), "Nedostaje proces prozora."},
                      ArgumentCase{"NoPidKey", QVariantMap{{"id", 3}}, "Nedostaje proces prozora."},
                      ArgumentCase{"PidZero", pid(0), "Neispravan proces."},
                      ArgumentCase{"PidNegative", pid(-5), "Neispravan proces."},
                      ArgumentCase{"PidAbove32Bits", pid(qint64(4294967296LL)), "Neispravan proces."},
                      ArgumentCase{"PidNotAnInteger", pid(QStringLiteral("12")), "Neispravan proces."}),
    [](const auto& info) { return std::string(info.param.name); });

// The upper bound itself passes the range check. The fake has no such process, so the answer is a
// successful false instead of an ARGUMENT error.
TEST_F(HostChannels, LargestPidIsAccepted)
{
    const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("activateChild"), pid(qint64(4294967295LL)));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_FALSE(reply.value.toBool());
}

TEST_F(HostChannels, ActivateWithoutAWindowAnswersFalse)
{
    const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("activateChild"), pid(99));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_FALSE(reply.value.toBool());
}

TEST_F(HostChannels, ActivateFoundWindowAnswersTrue)
{
    const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("activateChild"), pid(4242));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_TRUE(reply.value.toBool());
}

// The same unknown process that gives activateChild a plain false is an error here.
TEST_F(HostChannels, OwnChildWithoutAWindowIsAWindowError)
{
    const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("ownChild"), pid(99));
    ASSERT_EQ(reply.kind, ZuvChannelReply::Kind::Error);
    EXPECT_EQ(reply.code, QStringLiteral("WINDOW"));
    EXPECT_EQ(reply.message, QStringLiteral("Prozor pregleda nije pronađen."));
}

// A repeated request must reach the window system again: the count of 2 shows that the first
// success is not remembered as a reason to skip the call.
TEST_F(HostChannels, OwnChildSucceedsEveryTime)
{
    for (int i = 0; i < 2; ++i) {
        const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("ownChild"), pid(4242));
        ASSERT_TRUE(reply.isSuccess());
        EXPECT_TRUE(reply.value.toBool());
    }
    EXPECT_EQ(windows.ownCalls, 2);
}

// The window is found but setOwner refuses, which must be told apart from a window that was not
// found.
TEST_F(HostChannels, OwnChildThatCannotBeOwnedIsAnOwnerError)
{
    windows.ownWorks = false;
    const ZuvChannelReply reply = call(kNativeWindowsChannel, QStringLiteral("ownChild"), pid(4242));
    ASSERT_EQ(reply.kind, ZuvChannelReply::Kind::Error);
    EXPECT_EQ(reply.code, QStringLiteral("OWNER"));
    EXPECT_EQ(reply.message, QStringLiteral("Prozor pregleda nije povezan sa glavnim prozorom."));
}

TEST_F(HostChannels, WorkAreasAreRelativeToTheViewInLogicalPixels)
{
    window.move(100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Read back after the window is exposed, because the window system may place it elsewhere than
    // asked and a frame shifts the client area. No content is set, so the handler measures from
    // the window itself.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const ZuvChannelReply reply = call(kMonitorGeometryChannel, QStringLiteral("workAreas"));
    ASSERT_TRUE(reply.isSuccess());
    const QVariantList areas = reply.value.toList();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(areas.size(), screens.size());
    // The handler walks the screens in the same order, so the first area belongs to the first
    // screen.
    const QRect work = screens.first()->availableGeometry();
    const QVariantList first = areas.first().toList();
    ASSERT_EQ(first.size(), 4);
    EXPECT_DOUBLE_EQ(first[0].toDouble(), work.x() - origin.x());
    EXPECT_DOUBLE_EQ(first[1].toDouble(), work.y() - origin.y());
    EXPECT_DOUBLE_EQ(first[2].toDouble(), work.x() + work.width() - origin.x());
    EXPECT_DOUBLE_EQ(first[3].toDouble(), work.y() + work.height() - origin.y());
    // The window sits right of and below the work area's corner, so the corner is negative.
    EXPECT_LT(first[0].toDouble(), 0.0);
}

/*
 * Tests how a document or help preview is opened as a child process, where its window is placed
 * and what it stores for the next opening. The pure rules for zoom, placement and snapshots are
 * called directly and read back through the preferences. The process tests start a child program,
 * answer the host's window channel from a fake handler, and then check the calls it recorded, the
 * number of children and the placement the child posts over local HTTP. Preferences and the
 * channel handler are shared by the whole process, so the fixture clears them around each of its
 * tests. The last test needs none of that state and runs the host executable with start data it
 * has to refuse.
 */
#include "app/desktop/zuv_native_preview.h"
#include "app/shell/zuv_window_services.h"

#include "app/session/app_session_lifecycle.h"
#include "app/shell/zuv_child_window_process.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_windows_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "platform/zuv_method_channel.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zuv;
using namespace zuv::test;

namespace {

const QString kNs = QStringLiteral("reports");

// Members are built from top to bottom and destroyed in reverse, so the temporary folders come
// first and outlive the services and overrides below them. The constructor body runs once all
// members exist, which lets it clear preferences through the finished session.
class NativePreviewTest : public ::testing::Test
{
protected:
    NativePreviewTest() { forget(desktop); }
    // The body runs before any member is destroyed. The windows override is restored by hand here
    // because waiting for its own destructor would put that step after the handler is removed.
    ~NativePreviewTest() override
    {
        // Every child ends while the host's channel still answers it.
        m_windows.restore();
        ZuvChannelMessenger::instance().removeHandler(QStringLiteral("nuvex/native_windows"));
        forget(desktop);
    }

    // A void function because a fatal ASSERT expands to a plain return, which constructors and
    // destructors do not allow. It covers both namespaces the tests write to; a test that uses
    // another one must add it here.
    static void forget(const ZuvDesktopSession& session)
    {
        for (const QString& ns : {QStringLiteral("reports"), QStringLiteral("help")})
            ASSERT_TRUE(TableWindowPreferences::clear(session, ns, {}, ZuvNativePreview::kSurface));
    }
    // Writes a single preference below the preview's key, past saveSnapshot, so a test can store
    // values of the wrong size or type. The key is dereferenced unchecked, so the session must
    // have one. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void store(const QString& suffix, const QVariant& value)
    {
        ASSERT_TRUE(ZuvPreferences::setValue(*ZuvNativePreview::key(zuvDesktopSession(testSession()), kNs) + suffix, value));
    }
    static void storeRect(double left, double top, double width, double height)
    {
        store(".left", left);
        store(".top", top);
        store(".width", width);
        store(".height", height);
    }

    TempFolders folders;
    ZuvDesktopSession desktop = zuvDesktopSession(testSession());
    ZuvChildWindowsParent m_children{quietChildWindowsServices()};
    // Not const like the override below it, since the destructor calls restore() on it.
    ZuvScopedOverride m_windows = ZuvNativeWindows::freshForTests();
    const ZuvScopedOverride m_preview = ZuvNativePreview::freshForTests();
};

// Values outside the range fall back to 1 and are not clamped: 5.01 gives 1, not 5. The text "2"
// also gives 1, although a QVariant could convert it to a number, so the type counts as well as
// the value.
TEST_F(NativePreviewTest, ValidPdfZoomTakesOnlyFiniteNumbersFromOneToFive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct { QVariant value; double zoom; } cases[] = {
        {1, 1}, {5, 5}, {2.5, 2.5}, {0.99, 1}, {5.01, 1}, {QStringLiteral("2"), 1}, {nan, 1}, {inf, 1}, {QVariant(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuvNativePreview::validPdfZoom(c.value), c.zoom) << c.value.toString().toStdString();
}

TEST_F(NativePreviewTest, PlacementCentresANewPreviewOnTheMainWindow)
{
    const auto bare = ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt);
    // With no display and no main window the default size of 1100 x 760 is centred on the point
    // (600, 400): 600 - 550 = 50 and 400 - 380 = 20.
    EXPECT_EQ(bare.bounds, QRectF(50, 20, 1100, 760));
    EXPECT_FALSE(bare.maximized);

    const QList<QRectF> one{QRectF(0, 0, 1920, 1040)};
    const auto centred = ZuvNativePreview::placement(desktop, kNs, one, false, QRectF(100, 100, 1200, 800));
    // The main window's centre is (700, 500), so the corner is 700 - 550 = 150 and 500 - 380 =
    // 120.
    EXPECT_EQ(centred.bounds, QRectF(150, 120, 1100, 760));

    // The main window lies 30 % on the first and 70 % on the second display.
    const QList<QRectF> two{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)};
    const QRectF main(1620, 100, 1000, 700);
    // The main window's centre is (2120, 450), which puts the left edge at 2120 - 550 = 1570,
    // across the border at 1920. With the flag true the preview is pushed right to 1920, onto the
    // display holding the larger share; with false it stays at 1570.
    EXPECT_EQ(ZuvNativePreview::placement(desktop, kNs, two, true, main).bounds, QRectF(1920, 70, 1100, 760));
    EXPECT_EQ(ZuvNativePreview::placement(desktop, kNs, two, false, main).bounds, QRectF(1570, 70, 1100, 760));

    // Without a key nothing is read: a session without a device gets the centred default.
    storeRect(10, 10, 700, 650);
    ZuvDesktopSession anonymous = desktop;
    anonymous.deviceId.clear();
    EXPECT_FALSE(ZuvNativePreview::key(anonymous, kNs).has_value());
    EXPECT_EQ(ZuvNativePreview::placement(anonymous, kNs, {}, false, std::nullopt).bounds, QRectF(50, 20, 1100, 760));
}

TEST_F(NativePreviewTest, StoredPlacementWinsAndIsFittedIntoAllDisplays)
{
    const QList<QRectF> two{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)};
    storeRect(1800, 50, 800, 700);
    store(".maximized", true);
    // The stored rectangle runs from 1800 to 2600 and so crosses the border at 1920. The flag that
    // moves a new preview onto one display does not move a stored one, and the main window's
    // position is not used.
    const auto placed = ZuvNativePreview::placement(desktop, kNs, two, true, QRectF(100, 100, 1000, 700));
    EXPECT_EQ(placed.bounds, QRectF(1800, 50, 800, 700)) << "kept across both displays";
    EXPECT_TRUE(placed.maximized);

    // A stored size of 0 is no placement, so the stored maximised flag does not count either.
    store(".width", 0);
    const auto invalid = ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt);
    EXPECT_EQ(invalid.bounds, QRectF(50, 20, 1100, 760));
    EXPECT_FALSE(invalid.maximized);
    // Text in place of a number is treated like the size of 0: the whole stored rectangle is
    // dropped, not just its width.
    store(".width", QStringLiteral("wide"));
    EXPECT_EQ(ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt).bounds, QRectF(50, 20, 1100, 760));
}

TEST_F(NativePreviewTest, SnapshotsStoreValidBoundsAndTheZoomOnlyWhenGiven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bounds with a NaN still report success, but nothing of the snapshot is kept: the zoom of 2
    // passed along is not stored either, so the default of 1 is read back.
    ASSERT_TRUE(ZuvNativePreview::saveSnapshot(desktop, kNs, QRectF(nan, 0, 800, 600), false, false, 2));
    EXPECT_FALSE(ZuvPreferences::contains(*ZuvNativePreview::key(desktop, kNs) + ".width"));
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, kNs).zoom, 1);

    ASSERT_TRUE(ZuvNativePreview::saveSnapshot(desktop, kNs, QRectF(10, 20, 800, 600), true, true, 2.5));
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, kNs).zoom, 2.5);
    EXPECT_TRUE(ZuvNativePreview::pdfDefaults(desktop, kNs).fitWholePage);
    // Without a zoom the fit setting is left alone too: false is passed for both flags, yet
    // fitWholePage stays true from the snapshot before. Bounds and the maximised flag are
    // replaced.
    ASSERT_TRUE(ZuvNativePreview::saveSnapshot(desktop, kNs, QRectF(30, 40, 900, 650), false, false, std::nullopt));
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, kNs).zoom, 2.5) << "no zoom given: the stored one stays";
    EXPECT_TRUE(ZuvNativePreview::pdfDefaults(desktop, kNs).fitWholePage);
    const auto placed = ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt);
    EXPECT_EQ(placed.bounds, QRectF(30, 40, 900, 650));
    EXPECT_FALSE(placed.maximized);
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, QStringLiteral("help")).zoom, 1) << "each namespace its own";
}

// The host's channel as the main process serves it, recording what the preview asks for.
struct FakeHostWindows
{
    QStringList calls;
    FakeHostWindows()
    {
        ZuvChannelMessenger::instance().setHandler(
            QStringLiteral("nuvex/native_windows"), [this](const QString& method, const QVariant& argument, ZuvChannelResult& result) {
                // Process ids differ from run to run, so only whether the pid is positive is
                // recorded: a real one gives "ownChild:1", a missing one "ownChild:0".
                calls.append(method + QLatin1Char(':') + QString::number(argument.toMap().value("pid").toLongLong() > 0));
                result.success(true);
            });
    }
};

// Payload and namespace are taken by value so that they live in the coroutine's frame across the
// suspension. The error and done flag are references, so the caller's variables must outlive the
// task.
QCoro::Task<> openPreview(QString& error, bool& done, QVariantMap payload, QString ns)
{
    try {
        QCoro::Task<> opening = ZuvNativePreview::open(testSession(), std::move(payload), std::move(ns));
        co_await opening;
    } catch (const AppError& e) {
        error = e.message();
    }
    // Set after success and after an AppError alike, so callers wait for done first and then look
    // at the error. Any other exception skips this line, and the caller's wait runs into its
    // timeout.
    done = true;
}

TEST_F(NativePreviewTest, DocumentPreviewRunsInARealChildWindowAndStoresWhatItSends)
{
    FakeHostWindows host;
    const QString zuvWeb = QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zuv_web");
    ASSERT_TRUE(QFileInfo::exists(zuvWeb)) << zuvWeb.toStdString();
    const ZuvScopedOverride child = ZuvNativeWindows::setChildProgram(zuvWeb);
    QString error;
    bool done = false;
    // The task is kept in a local while qWaitFor runs the event loop that drives the opening. The
    // PDF travels inside the payload as Base64 text.
    auto running = openPreview(error, done,
                               {{"kind", "pdf"}, {"pdf", QString::fromLatin1(onePagePdf().toBase64())}, {"title", "Otpremnica 7"}},
                               kNs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    ASSERT_EQ(error, QString());
    // The order matters in this comparison: the child is given its owner before it is activated.
    EXPECT_EQ(host.calls, (QStringList{"ownChild:1", "activateChild:1"})) << "a document preview is owned";
    EXPECT_EQ(ZuvNativeWindows::childCount(), 1);

    // The child's placement, as its Ctrl+close sends it.
    const quint16 port = ZuvNativeWindows::lastChildPort();
    const QByteArray token = ZuvNativeWindows::lastChildToken();
    // Bounds are sent as left, top, width and height. The request needs the port and token of the
    // child started last, and once it has returned 200 the new values can be read from the
    // preferences.
    EXPECT_EQ(call(port, "/geometry", token, "POST", R"({"bounds":[40,30,900,700],"maximized":true,"pdfZoom":2.5,"pdfFitWholePage":true})").status, 200);
    const auto placed = ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt);
    EXPECT_EQ(placed.bounds, QRectF(40, 30, 900, 700));
    EXPECT_TRUE(placed.maximized);
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, kNs).zoom, 2.5);
    // A width of 0 and missing bounds are both refused with 400. The placement read afterwards is
    // still the one from the accepted request, so a refused request changes nothing.
    EXPECT_EQ(call(port, "/geometry", token, "POST", R"({"bounds":[40,30,0,700]})").status, 400);
    EXPECT_EQ(call(port, "/geometry", token, "POST", R"({"maximized":true})").status, 400);
    EXPECT_EQ(ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt).bounds, QRectF(40, 30, 900, 700));
    // A reset drops the placement and the PDF zoom together; both read as their defaults again.
    EXPECT_EQ(call(port, "/geometry", token, "POST", R"({"reset":true})").status, 200);
    EXPECT_EQ(ZuvNativePreview::placement(desktop, kNs, {}, false, std::nullopt).bounds, QRectF(50, 20, 1100, 760));
    EXPECT_EQ(ZuvNativePreview::pdfDefaults(desktop, kNs).zoom, 1);

    EXPECT_EQ(closeAllError(), QString());
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
}

TEST_F(NativePreviewTest, HelpWindowsAreNotOwned)
{
    FakeHostWindows host;
    const ZuvScopedOverride child = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../desktop/zuv_windows_test_child"));
    QString error;
    bool done = false;
    auto running = openPreview(error, done, {{"kind", "help"}, {"test", "ready"}}, QStringLiteral("help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    ASSERT_EQ(error, QString());
    // Only the activation is recorded. The namespace and kind are those of help, and no ownChild
    // call comes before it as it does for a document.
    EXPECT_EQ(host.calls, QStringList{"activateChild:1"});
    EXPECT_EQ(closeAllError(), QString());
}

TEST_F(NativePreviewTest, AFailingHostChannelFailsTheOpenAndClosesTheChild)
{
    ZuvChannelMessenger::instance().setHandler(QStringLiteral("nuvex/native_windows"),
                                               [](const QString&, const QVariant&, ZuvChannelResult& result) {
                                                   // The message given here reaches the caller
                                                   // unchanged as the text of the AppError.
                                                   result.error(QStringLiteral("WINDOW"), QStringLiteral("Prozor pregleda nije pronađen."));
                                               });
    const ZuvScopedOverride child = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../desktop/zuv_windows_test_child"));
    QString error;
    bool done = false;
    auto running = openPreview(error, done, {{"kind", "pdf"}, {"test", "ready"}}, kNs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(error, QStringLiteral("Prozor pregleda nije pronađen."));
    // The child may still be ending when the open has already failed, so the count is waited for
    // and not read once.
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvNativeWindows::childCount() == 0; }, 15000));
}

TEST_F(NativePreviewTest, MainProcessOpensDetachedPdfPreviewsAndCloseThemOnRelease)
{
    FakeHostWindows host;
    const ZuvScopedOverride child = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../desktop/zuv_windows_test_child"));
    auto window = shownWindow();
    const ZuvScopedOverride fresh = AppSessionLifecycle::freshForTests();
    zuvInstallChildWindows(window.get());
    (new ZuvServices(window.get()))->provide(ZuvPdfServices{.detached = zuvDetachedPdfOpener(window.get())});
    AppSessionServices services = zuvAppSessionServices([](int) {});
    services.automaticLogout = [] {};
    services.showEmptyPage = [] {};
    // The services have to be in place before the session is activated on the next line, and the
    // scope keeps them there until the test ends, past the release of the session.
    const AppSessionServicesScope lifecycle(std::move(services));
    AppSessionLifecycle::activate(testSession());
    // Stored for the same session that goes into the options below; with it the dialog call opens
    // a child window.
    ZuvOperatorPreferences::setDetachedDocumentPreview(desktop, true);

    ZuvPdfOpenOptions options;
    options.session = desktop;
    bool done = false;
    QString error;
    // The lambda captures nothing and takes everything as parameters. A coroutine's parameters are
    // kept in its frame, while captures stay in the lambda object and would depend on its
    // lifetime.
    auto opening = [](QWidget* context, ZuvPdfOpenOptions o, bool& d, QString& e) -> QCoro::Task<> {
        try {
            QCoro::Task<> showing = ZuvPdfDialog::open(onePagePdf(), context, QStringLiteral("otp.pdf"), QStringLiteral("Otpremnica"), o);
            co_await showing;
        } catch (const AppError& failure) {
            e = failure.message();
        }
        d = true;
    };
    auto running = opening(window.get(), options, done, error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(ZuvNativeWindows::childCount(), 1);
    EXPECT_EQ(host.calls, (QStringList{"ownChild:1", "activateChild:1"}));

    // The release of the session closes the children first.
    awaitTask(AppSessionLifecycle::releaseActiveSession());
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
}

// Each run gets its token through standard input and must end by itself with code 1, without a
// window left waiting.
TEST(ChildWindowEntryTest, ZuvWebThatCannotCoupleEndsWithCodeOne)
{
    const QString zuvWeb = QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zuv_web");
    ASSERT_TRUE(QFileInfo::exists(zuvWeb));
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    // Listening without a port number lets the system choose a free one. Closing the server again
    // leaves a valid number on which a connection is refused.
    const QString closedPort = QString::number(unused.serverPort());
    unused.close();
    // The cases are a port of 0, an extra argument after the port, and a well-formed port where
    // nobody listens.
    const QStringList cases[] = {
        {"--zuv-child-window", "0"},
        {"--zuv-child-window", "51234", "token-in-the-arguments"},
        {"--zuv-child-window", closedPort},
    };
    for (const QStringList& arguments : cases) {
        QProcess child;
        child.start(zuvWeb, arguments);
        ASSERT_TRUE(child.waitForStarted(10000));
        child.write("some-token\n");
        // Closing the channel sends end of file after the token line, so a child that reads on
        // does not block.
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(20000)) << arguments.join(' ').toStdString();
        // Checked before the code because QProcess gives a meaningful exit code only after a
        // normal exit; a crash must not pass as a refusal.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1) << arguments.join(' ').toStdString();
    }
}

} // namespace

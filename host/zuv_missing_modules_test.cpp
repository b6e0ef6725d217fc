// Where a module that libzuv_app.so opens on first use is missing, the place that needs it says
// which module it is, and nothing else of the program is touched. This program links none of them
// and none lies beside it.

#include "app/assets/zuv_asset_store.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/session/app_session.h"
#include "app/session/login_http.h"
#include "app/session/zuv_task_wait.h"
#include "platform/pdf/zuv_pdf_engine.h"
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_pdf_pages.h"
#include "ui/desktop/zuv_printer.h"

#include <QPagedPaintDevice>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

QByteArray onePagePdf()
{
    return test::pdfOfOneLine(QStringLiteral("Strana 1"));
}

TEST(MissingModules, ThePdfViewerSaysThatItsEngineIsMissing)
{
    // The page loader reports the missing module by a null result, not by an exception; only the
    // viewer below turns it into words.
    EXPECT_EQ(ZuvPdfPages::open(onePagePdf()), nullptr);
    const auto window = test::shownWindow();
    auto* viewer = new ZuvPdfZoomViewer(onePagePdf(), std::nullopt, window.get());
    viewer->setGeometry(0, 0, 600, 400);
    viewer->show();
    // qWaitFor runs the event loop until the error is set, for at most 10 seconds, so the test
    // holds whether the viewer fails at once or later. ASSERT stops here, before a status text
    // that is not final is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->loadError().isEmpty(); }, 10000));
    EXPECT_EQ(viewer->statusText(), QStringLiteral("Prikaz PDF dokumenta nije uspeo: PDF nije moguće prikazati: "
                                                   "nedostaje modul libzuv_pdf_render.so."));
}

TEST(MissingModules, ReadingAPdfStatementSaysThatTheEngineIsMissing)
{
    try {
        ZuvPdfEngine::open(onePagePdf(), QStringLiteral("izvod.pdf"));
        // Reached only when open returns normally; without it a successful open would pass the
        // test with nothing compared.
        FAIL() << "opened without its engine";
    } catch (const ZuvPdfError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("PDF nije moguće pročitati: nedostaje modul libzuv_pdf_engine.so."));
    }
}

TEST(MissingModules, AReceiptPictureIsNotReadAndTheMissingModuleIsNamed)
{
    // A plain white picture holds no QR code, so the empty link alone would not tell why nothing
    // was read. The message checked after it does.
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_EQ(fiskDecodeVerificationLink(picture), QString());
    EXPECT_EQ(fiskQrDecoderMissingMessage(), QStringLiteral("QR kod nije moguće pročitati: nedostaje modul libzuv_qr_decode.so."));
}

TEST(MissingModules, AChildWindowIsNotOpenedAndTheMissingModuleIsNamed)
{
    AppSession session;
    session.userId = QStringLiteral("7");
    session.token = QStringLiteral("tok.en.x");
    // A loopback address is enough: the expected text names the module, so a mere connection error
    // would fail the comparison.
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    // The main window's side, as the program gives it: the module is what is missing here.
    ZuvChildWindowsServices services;
    services.activity = [] {};
    services.busy = [](bool) {};
    // co_return makes this lambda a coroutine. It captures nothing, so the task does not depend on
    // the lambda object staying alive.
    services.iniPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Named, so that it lives through the call to open and the count after it; a temporary would
    // be gone at the end of this statement. services is moved from here and must not be read
    // again.
    const ZuvChildWindowsParent parent(std::move(services));
    // Stays empty when open raises nothing, and the comparison below then fails, so the try block
    // needs no FAIL of its own.
    QString error;
    try {
        awaitTask(ZuvNativeWindows::open(session, {{QStringLiteral("kind"), QStringLiteral("pdf")}},
                                         QStringLiteral("reports"), {}));
    } catch (const AppError& e) {
        error = e.message();
    }
    EXPECT_EQ(error, QStringLiteral("Prozor nije uspešno otvoren: nedostaje modul libzuv_http_server.so."));
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
}

// Runs a request to its end and gives the message of the AppError it raised. The result of a
// request that succeeds is dropped and an empty text returned, which no expected message equals;
// an exception of another type passes through to the test.
template<class T>
QString failureOf(QCoro::Task<T> request)
{
    try {
        awaitTask(std::move(request));
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

TEST(MissingModules, TheLoginsAndTheAssetStoresRequestsSayThatTheirClientIsMissing)
{
    const QString expected = QStringLiteral("Veza sa serverom nije moguća: nedostaje modul libzuv_net.so.");
    EXPECT_EQ(failureOf(getWithDiagnostics(QStringLiteral("http://127.0.0.1:1/zuv/status"), {})), expected);
    EXPECT_EQ(failureOf(postJsonWithDiagnostics(QStringLiteral("http://127.0.0.1:1/zuv/login"), {{"user", "7"}})), expected);
    // The transport is a callable that makes a task per request, so the error is expected from the
    // request below, not from this line.
    const auto transport = assets::ZuvAssetStore::httpTransport(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("tok"));
    EXPECT_EQ(failureOf(transport(QStringLiteral("manifest"), {})), expected);
}

TEST(MissingModules, PrintingFromThePdfViewerSaysThatThePrintModuleIsMissing)
{
    EXPECT_EQ(zuvNewPrinter(QStringLiteral("racun.pdf")), nullptr);
    const auto window = test::shownWindow();
    auto* page = new ZuvPdfPage(onePagePdf(), QStringLiteral("racun.pdf"), std::nullopt, QStringLiteral("Račun"), {}, window.get());
    page->setGeometry(0, 0, 600, 400);
    page->show();
    page->setFocus();
    // setFocus takes effect only once the window is active, so the focus is awaited before the key
    // is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasFocus(); }, 5000));
    QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->notice().isEmpty(); }, 5000));
    EXPECT_EQ(page->notice(), QStringLiteral("Štampa nije moguća: nedostaje modul libzuv_print.so."));
}

} // namespace
} // namespace zuv

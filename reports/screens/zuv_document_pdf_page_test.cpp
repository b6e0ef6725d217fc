/*
 * Checks the file name rule, the document page built from a window payload, and the hand-over from
 * the shared viewer to a separate document window. The window test drives the page inside a child
 * window home, from first display to closing. The last test captures the payload that would open a
 * window and feeds it back into the page builder, so both ends of that format are checked against
 * each other.
 */
#include "reports/screens/zuv_document_pdf_page.h"

#include "reports/screens/zuv_document_screens_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_child_window.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"

#include "app/desktop/zuv_native_preview.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(DocumentPdfFileName, OnlySafeCharactersStaySerbianLettersIncluded)
{
    EXPECT_EQ(zuvDocumentPdfFileName(QStringLiteral("Otpremnica 01/123")), QStringLiteral("Otpremnica_01_123.pdf"));
    EXPECT_EQ(zuvDocumentPdfFileName(QStringLiteral("Račun Đorđević-ŠĆŽ č.ć_ž")), QStringLiteral("Račun_Đorđević-ŠĆŽ_č.ć_ž.pdf"));
    // The two underscores at the end come from "?" and from "é", which is a letter but neither
    // ASCII nor Serbian.
    EXPECT_EQ(zuvDocumentPdfFileName(QStringLiteral("a\\b:c?é")), QStringLiteral("a_b_c__.pdf"));
}

// Members are built in the order written and destroyed in reverse, so the folders exist before the
// window and the session and outlast both.
class DocumentPdfTest : public ::testing::Test
{
protected:
    TempFolders folders;
    std::unique_ptr<QWidget> window = shownWindow();
    AppSession session = documentSession();
};

TEST_F(DocumentPdfTest, ADocumentWindowShowsItsPdfWithTheRecipientOfItsPayload)
{
    const QVariantMap payload{{"kind", "document"}, {"pdf", QString::fromLatin1(documentPdf().toBase64())},
                              {"title", "Otpremnica 01/123"}, {"email", "kupac@example.invalid"},
                              {"pdf_view", QVariantMap{{"zoom", 2}}}};
    ZuvChildWindowHome::Hooks hooks;
    // The home gets its page through this hook, so the payload passes through the same builder
    // that the other tests call directly.
    hooks.documentPage = [this](const QVariantMap& page, QWidget* parent) -> QWidget* {
        return zuvDocumentPdfPage(session, page, parent);
    };
    int closed = 0;
    auto* home = new ZuvChildWindowHome(payload, [&closed] { ++closed; }, hooks, window.get());
    home->setGeometry(0, 0, 1100, 760);
    home->show();
    settle();
    auto* page = qobject_cast<ZuvDocumentPdf*>(home->page());
    // Fatal, because the lines below dereference the page; on failure the home's own message is
    // printed.
    ASSERT_NE(page, nullptr) << home->message().toStdString();
    EXPECT_EQ(page->title(), QStringLiteral("Otpremnica 01/123"));
    EXPECT_EQ(page->viewer()->fileName(), QStringLiteral("Otpremnica_01_123.pdf"));
    EXPECT_EQ(page->emailRecipient(), QStringLiteral("kupac@example.invalid"));
    // The integer 2 from the payload is read as a double and lies within the accepted range of 1
    // to 5.
    EXPECT_DOUBLE_EQ(page->viewer()->viewer()->scale(), 2) << "the window opens with its remembered zoom";
    EXPECT_NE(page->viewer()->action(QStringLiteral("pdf-print")), nullptr);
    ZuvPdfZoomViewer* viewer = page->viewer()->viewer();
    // Waits up to ten seconds until the viewer is idle and knows its page sizes, so the screenshot
    // is not taken halfway through loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->idle() && viewer->pageSizes().has_value(); }, 10000));
    settle();
    saveScreenshot(home, QStringLiteral("document_pdf_page"));
    // A narrow window keeps the compact toolbar whole, the close action included.
    home->setGeometry(0, 0, 640, 480);
    // The width is part of the condition because idle() alone could still be true from before the
    // resize.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() == 640 && viewer->idle(); }, 10000));
    settle();
    saveScreenshot(home, QStringLiteral("document_pdf_page_640"));
    click(page->viewer()->action(QStringLiteral("pdf-close")));
    settle();
    // The counter also catches a close callback that runs twice, which a flag would miss.
    EXPECT_EQ(closed, 1) << "closing the page ends the window";
}

TEST_F(DocumentPdfTest, AWindowWithoutEmailOffersNoRecipientAndABrokenPdfSaysSo)
{
    // Built without a parent, so the smart pointer is the sole owner.
    std::unique_ptr<ZuvDocumentPdf> page(
        zuvDocumentPdfPage(session, QVariantMap{{"pdf", QString::fromLatin1(documentPdf().toBase64())}, {"title", "Račun 5"}}));
    EXPECT_EQ(page->emailRecipient(), QString());
    EXPECT_EQ(page->viewer()->fileName(), QStringLiteral("Račun_5.pdf"));
    // The page's request names the document and nothing to run.
    EXPECT_EQ(page->request().title, QStringLiteral("Račun 5"));
    // The builder fills in just the title and the recipient callback, so the remaining fields keep
    // their defaults.
    EXPECT_TRUE(page->request().query.isEmpty());
    EXPECT_TRUE(page->request().menuPath.isEmpty());
    EXPECT_TRUE(page->request().jobsPath.isEmpty());
    EXPECT_FALSE(page->request().reportEntry);
    EXPECT_FALSE(page->request().startsWithChoice);
    // The invalid value and the number 7 fail the type check; the text passes it and fails in the
    // decoder, because "%" is not a Base64 character. All three must end in the same message.
    for (const QVariant& broken : {QVariant(), QVariant(QStringLiteral("%%% nije base64")), QVariant(7)}) {
        try {
            // Deleted at once so that a page accepted by mistake does not leak before the failure
            // is recorded.
            delete zuvDocumentPdfPage(session, QVariantMap{{"pdf", broken}, {"title", "X"}});
            ADD_FAILURE() << "accepted " << broken.toString().toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("PDF dokument nije ispravno predat prozoru."));
        }
    }
}

TEST_F(DocumentPdfTest, ShowingADocumentPdfOpensItsOwnWindowInDocumentStyle)
{
    // With this preference set, the viewer is expected to hand the document to the detached
    // service below, which records the payload and opens nothing.
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(session), true);
    QVariantMap sent;
    (new ZuvServices(window.get()))->provide(ZuvPdfServices{.detached = [&sent](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        sent = payload;
        co_return;
    }});
    // One PDF for both sides of the comparison: a new one carries a new creation time.
    const QByteArray pdf = documentPdf();
    runTask(showZuvDocumentPdf(window.get(), session, pdf, QStringLiteral("Otpremnica 01/123"),
                               QStringLiteral("kupac@example.invalid")));
    EXPECT_EQ(sent.value("kind").toString(), QStringLiteral("document"));
    // The title travels unchanged, slash included; underscores appear only in the file name that
    // the page derives from it.
    EXPECT_EQ(sent.value("title").toString(), QStringLiteral("Otpremnica 01/123"));
    EXPECT_EQ(sent.value("email").toString(), QStringLiteral("kupac@example.invalid"));
    // The payload carries the PDF as Base64 text, so it is decoded before it is compared with the
    // original bytes.
    EXPECT_EQ(QByteArray::fromBase64(sent.value("pdf").toString().toLatin1()), pdf);
    // The payload is what a document window shows.
    std::unique_ptr<ZuvDocumentPdf> page(zuvDocumentPdfPage(session, sent));
    EXPECT_EQ(page->emailRecipient(), QStringLiteral("kupac@example.invalid"));

    // The error has to come out of the awaited task itself; reaching ADD_FAILURE means that empty
    // bytes were accepted.
    try {
        runTask(showZuvDocumentPdf(window.get(), session, QByteArray(), QStringLiteral("Prazno")));
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("PDF dokument je prazan."));
    }
}

} // namespace
} // namespace zuv

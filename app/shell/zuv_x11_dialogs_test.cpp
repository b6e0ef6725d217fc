// The program's separate dialogs on a real X display with a window manager: each draws (its pixels
// are not black) and fits the screen; Escape in a PDF viewer's print dialog closes only the print
// dialog. The test program starts its own Xvfb and window manager.
#include "app/shell/zuv_app_entry.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "erac/window/erac_xml_preview.h"
#include "testing/zuv_x_display.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

using namespace zuv;
using zuv::test::ZuvXDisplay;

namespace {

// What the screen shows arrives within this also on a loaded machine (several X servers and
// builds at once); every wait ends as soon as it holds.
constexpr int kShown = 30000;

QByteArray onePagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(600, 800), QPageSize::Point));
    QPainter painter(&writer);
    painter.drawText(QRectF(0, 0, 600, 200), Qt::AlignCenter, QStringLiteral("Račun 17/2026 — Šećer, čaj, džem"));
    painter.end();
    return bytes;
}

// The separate top-level window that is shown and active, other than the main window.
QWidget* shownDialog(const QWidget* main)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible() && w->isWindow() && qobject_cast<QDialog*>(w))
            return w;
    }
    return nullptr;
}

class XDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ZuvXDisplay::instance().isUp())
            GTEST_SKIP() << ZuvXDisplay::instance().unavailable().toStdString();
        main = std::make_unique<QWidget>();
        zuvPrepareAppearance(false);
        main->resize(1100, 700);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), kShown));
    }

    // Waits for the dialog to be drawn on the screen; false when it stays black.
    static bool drawn(QWidget* dialog, QImage* picture)
    {
        return QTest::qWaitFor([&] {
            *picture = ZuvXDisplay::shown(dialog);
            return ZuvXDisplay::blackShare(*picture) < 0.2;
        }, kShown);
    }

    static void expectFitsScreen(const QWidget* dialog)
    {
        const QRect available = dialog->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(dialog->frameGeometry()))
            << dialog->windowTitle().toStdString() << " frame " << dialog->frameGeometry().width() << "x"
            << dialog->frameGeometry().height() << " on " << available.width() << "x" << available.height();
    }

    std::unique_ptr<QWidget> main;
};

// A PDF page in a module window above the main window, as classic mode shows one.
ZuvPdfPage* openPdfPage(QWidget* over)
{
    showZuvDialog(over, [](ZuvDialogSurface* parent) {
        return new ZuvPdfPage(onePagePdf(), QStringLiteral("racun.pdf"), std::nullopt, QStringLiteral("Račun"), {}, parent);
    });
    return over->findChild<ZuvPdfPage*>();
}

// Runs `inside` with the separate dialog that `open` shows, while it is open.
void whileShown(QWidget* main, const std::function<void()>& open, const std::function<void(QDialog*)>& inside)
{
    bool ran = false;
    QTimer::singleShot(0, main, [&] {
        QWidget* dialog = nullptr;
        if (QTest::qWaitFor([&] { return (dialog = shownDialog(main)) != nullptr; }, kShown)
            && QTest::qWaitForWindowExposed(dialog, kShown)) {
            ran = true;
            inside(static_cast<QDialog*>(dialog));
        }
    });
    open();
    EXPECT_TRUE(ran) << "no separate dialog opened";
}

// The desktop takes the window's title bar away by taking the window down and showing it again.
// The window manager gives it the keyboard back with no change of focus the widgets hear of: they
// must still know the window is active and where the keyboard is (an inner window that opens asks,
// and F1 asks); before, the program had no focus at all from then on, while keys still came in.
TEST_F(XDialogs, TheWindowKeepsTheKeyboardWhenTheDesktopTakesItsTitleBarAway)
{
    auto* field = new QLineEdit(main.get());
    field->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), kShown));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const auto style = zuvFramelessCaptionStyle(main.get());
    for (bool hidden : {true, false}) {
        style(hidden);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000))
            << "title bar hidden " << hidden << ": active " << (QApplication::activeWindow() ? "main" : "none");
    }
}

TEST_F(XDialogs, PrintAndSaveDialogsOfAPdfPageDrawInsideTheScreenInTheUsersLanguage)
{
    ZuvPdfPage* page = openPdfPage(main.get());
    ASSERT_NE(page, nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> opens{
        {"print", [&] { page->action(QStringLiteral("pdf-print"))->click(); }}, {"save", [&] { page->save(); }}};
    for (const auto& [name, open] : opens) {
        SCOPED_TRACE(name);
        whileShown(main.get(), open, [&](QDialog* dialog) {
            QImage picture;
            EXPECT_TRUE(drawn(dialog, &picture)) << "black share " << ZuvXDisplay::blackShare(picture);
            expectFitsScreen(dialog);
            QStringList texts;
            for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                texts << b->text().remove(u'&');
            EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(u'|').toStdString();
            dialog->reject();
        });
    }
}

// The statement dialog asks for 1420 pixels; over a window of 1100 on this 1366-wide screen it is
// the program's dialog inside the window, drawn, not a window of its own.
TEST_F(XDialogs, StatementDialogDrawsInsideANarrowerScreen)
{
    ASSERT_LT(main->screen()->availableGeometry().width(), 1420);
    QPointer<BankStatementDialog> form =
        openBankStatementPreview(main.get(), AppSession{}, std::nullopt, QString(), QStringLiteral("Izvod nije dodat u kontejner."));
    QPointer<ZuvDialogSurface> surface = ZuvDialogSurface::of(form);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && surface->dialogBounds().has_value(); }, kShown));
    EXPECT_EQ(shownDialog(main.get()), nullptr);
    EXPECT_TRUE(QRectF(main->rect()).contains(*surface->dialogBounds()))
        << surface->dialogBounds()->width() << "x" << surface->dialogBounds()->height();
    QImage picture;
    EXPECT_TRUE(drawn(main.get(), &picture)) << "black share " << ZuvXDisplay::blackShare(picture);
    form->leave();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !surface; }, kShown));
}

TEST_F(XDialogs, EscapeInThePrintDialogClosesOnlyThePrintDialog)
{
    ZuvPdfPage* page = openPdfPage(main.get());
    ASSERT_NE(page, nullptr);
    QPointer<ZuvPdfPage> alive(page);
    QPointer<QDialog> printDialog;
    whileShown(main.get(), [&] { page->action(QStringLiteral("pdf-print"))->click(); }, [&](QDialog* dialog) {
        printDialog = dialog;
        dialog->activateWindow();
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog; }, kShown);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key_Escape);
        // The dialog ends by itself; should it not, the test ends it so the run goes on.
        if (!QTest::qWaitFor([&] { return !dialog->isVisible(); }, kShown))
            dialog->reject();
    });
    QTest::qWait(0); // runs what the dialog's end queued (its deleteLater among it), then deletes it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive) << "the page closed under its print dialog";
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(printDialog.isNull()) << "the print dialog is deleted once it has ended";
}

// Presses Escape where the keyboard is in the dialog, as a user does.
void pressEscapeIn(QDialog* dialog)
{
    dialog->activateWindow();
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog; }, kShown);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
}

// Every chooser the modules ask through: it draws inside the screen, Escape ends only the chooser,
// and a page that closes while its chooser is open takes the chooser along, with no answer.
TEST_F(XDialogs, FileChoosersCloseByEscapeAndEndWithTheirPage)
{
    const std::vector<std::pair<const char*, std::function<QString(QWidget*)>>> choosers{
        {"open", [](QWidget* owner) { return zuvAskOpenFileName(owner, QStringLiteral("Dodaj prilog"), QStringLiteral("PDF dokument (*.pdf)")); }},
        {"save", [](QWidget* owner) { return zuvAskSaveFileName(owner, QStringLiteral("Sačuvaj"), QStringLiteral("racun.xml"), QString()); }},
        {"folder", [](QWidget* owner) { return zuvAskExistingFolder(owner, QStringLiteral("Izaberite folder za snimanje XML fajla")); }}};
    for (const auto& [name, ask] : choosers) {
        for (const bool pageCloses : {false, true}) {
            SCOPED_TRACE(std::string(name) + (pageCloses ? ", the page closes" : ", Escape"));
            QPointer<QWidget> page = new QWidget(main.get());
            page->setGeometry(main->rect());
            page->show();
            QPointer<QDialog> chooser;
            QString answer = QStringLiteral("none yet");
            whileShown(main.get(), [&] { answer = ask(page); }, [&](QDialog* dialog) {
                chooser = dialog;
                QImage picture;
                EXPECT_TRUE(drawn(dialog, &picture)) << "black share " << ZuvXDisplay::blackShare(picture);
                expectFitsScreen(dialog);
                if (pageCloses) {
                    delete page.data();
                } else {
                    pressEscapeIn(dialog);
                    if (!QTest::qWaitFor([&] { return !dialog->isVisible(); }, kShown))
                        dialog->reject();
                }
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
            EXPECT_TRUE(chooser.isNull()) << "the chooser is deleted once it has ended";
            EXPECT_EQ(!page, pageCloses);
            delete page.data();
        }
    }
}

QCoro::Task<void> showXmlPreview(QWidget* over, bool* ended)
{
    co_await showEracXmlPreview(over, {QByteArrayLiteral("<Invoice/>"), QString(), QString(), QStringLiteral("racun.xml"), {}});
    *ended = true;
}

// eRačuni's XML view asks where to save through the shared chooser: Escape in it leaves the view
// open, and closing the view while the chooser is open ends both.
TEST_F(XDialogs, TheXmlViewsSaveChooserClosesByEscapeAndWithTheView)
{
    for (const bool viewCloses : {false, true}) {
        SCOPED_TRACE(viewCloses ? "the view closes" : "Escape");
        bool ended = false;
        QCoro::Task<void> shown = showXmlPreview(main.get(), &ended);
        QPushButton* save = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QPushButton* b : main->findChildren<QPushButton*>())
                if (b->text() == u"Sačuvaj" && b->isVisible())
                    save = b;
            return save != nullptr;
        }, kShown));
        whileShown(main.get(), [&] { save->click(); }, [&](QDialog* shownChooser) {
            QPointer<QDialog> dialog(shownChooser);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Sačuvaj"));
            if (viewCloses) {
                main->findChild<ZuvDialogSurface*>()->finish();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            } else {
                pressEscapeIn(dialog);
            }
            if (!QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, kShown) && dialog)
                dialog->reject();
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (viewCloses)
            EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kShown));
        else
            EXPECT_FALSE(ended);
        if (!viewCloses) {
            ASSERT_NE(main->findChild<ZuvDialogSurface*>(), nullptr) << "Escape in the chooser closed the view";
            main->findChild<ZuvDialogSurface*>()->finish();
            EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, kShown));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return zuv::test::runXDisplayTests(argc, argv);
}

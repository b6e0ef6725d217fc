// The firm's administration dialogs opened in the smallest main window (640 × 600): each lies
// inside the window, and its action buttons are shown and reached by Tab.

#include "admin/company/customer_api_help.h"
#include "admin/company/external_links_dialog.h"
#include "admin/company/firm_customer_api.h"
#include "admin/company/firm_settings_dialog.h"
#include "admin/company/forbidden_list_dialog.h"
#include "admin/company/operator_permissions_report.h"
#include "admin/company/zuv_import_dialog.h"
#include "appserver/demo/demo_data.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// One dialog and what is expected of it; both tests below run once for each.
struct SmallWindowCase
{
    // Names the test instance and its screenshots, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    const char* card; // the dialog's box
    // Matched by visible text or by tooltip. All must be shown and enabled before the dialog
    // counts as loaded.
    QStringList buttons;
    QSize roomy; // its size where the window has room
    // Opens the dialog and finishes when it is closed. The cases share one signature, so each
    // opener leaves unnamed what it does not need.
    std::function<QCoro::Task<>(QWidget* window, const QString& url, const QString& token, const AppSession& session)> open;
};

// Found by GoogleTest through its name and argument type; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const SmallWindowCase& c, std::ostream* out) { *out << c.name; }

// Gives each test a fresh window with one dialog opened on it. openLoaded starts the dialog's
// coroutine and keeps it in m_running while the test looks at the widgets; TearDown then closes
// whatever is still open.
class CompanyDialogsInASmallWindow : public DemoServerSuite, public ::testing::WithParamInterface<SmallWindowCase>
{
protected:
    void SetUp() override
    {
        // The smallest size is the starting point; the test of the large window resizes before it
        // opens its dialog.
        m_window.resize(640, 600);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override
    {
        // Ends the dialogs while the window still exists, so that the coroutines waiting on them
        // can go on.
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        // Lets work queued by the closing run now, before the fixture's members are destroyed.
        QCoreApplication::processEvents();
    }

    QWidget* openLoaded(const SmallWindowCase& c);

    QWidget m_window;
    // Holds the coroutine for the length of the test. Declared after the window, so it is
    // destroyed before it.
    std::optional<QCoro::Task<>> m_running;
};

QPushButton* buttonNamed(QWidget* in, const QString& text);

// Looks through all descendants and passes over hidden buttons, so a button of the same name on a
// page not shown is not taken for the right one. Gives null when there is none.
QPushButton* buttonNamed(QWidget* in, const QString& text)
{
    for (QPushButton* b : in->findChildren<QPushButton*>()) {
        // An icon-only button is named by its tooltip.
        if ((b->text() == text || (b->text().isEmpty() && b->toolTip() == text)) && b->isVisible())
            return b;
    }
    return nullptr;
}

// Tab from the dialog's first control until the keyboard reaches `target` or has gone round.
bool reachedByTab(QWidget* card, QWidget* target)
{
    // The bound ends the loop when Tab goes round without meeting the target; it has to exceed the
    // number of Tab stops in a dialog.
    for (int i = 0; i < 200; ++i) {
        if (target->hasFocus())
            return true;
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the widget that has the focus, as from a real keyboard, or to the
        // dialog's box when nothing has it yet.
        QTest::keyClick(focus ? focus : card, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    // Looks once more, since the last key press comes after the last check in the loop.
    return target->hasFocus();
}

// The case's dialog opened and loaded, its buttons ready; none when it never got there.
QWidget* CompanyDialogsInASmallWindow::openLoaded(const SmallWindowCase& c)
{
    // The dialog stays open after this call, so the task is stored and not awaited; the test goes
    // on beside it.
    m_running.emplace(c.open(&m_window, s_server->url(), s_token, demoSession({.firmName = kDemoFirmName})));
    QWidget* card = nullptr;
    const bool ready = QTest::qWaitFor(
        [&] {
            // Searched anew on each pass, because the box may not exist yet when the waiting
            // begins.
            card = m_window.findChild<QWidget*>(QString::fromLatin1(c.card));
            if (!card || !card->isVisible())
                return false;
            // Loaded: no busy mark turning in it any more.
            for (ZuvBusyIndicator* busy : card->findChildren<ZuvBusyIndicator*>()) {
                if (busy->isVisible())
                    return false;
            }
            for (const QString& text : c.buttons) {
                // A disabled button takes no focus from Tab, so testing before it is enabled would
                // report it as unreachable.
                QPushButton* b = buttonNamed(card, text);
                if (!b || !b->isEnabled())
                    return false;
            }
            return true;
        },
        20000);
    // `card` may be set even when the wait ran out, so the result of the wait decides.
    return ready ? card : nullptr;
}

TEST_P(CompanyDialogsInASmallWindow, TheDialogFitsAndItsButtonsAreReachedByTab)
{
    const SmallWindowCase& c = GetParam();
    QWidget* card = openLoaded(c);
    ASSERT_NE(card, nullptr) << c.name;
    // The layout settles over a few frames (the surface places the card after the window's size).
    const QRect windowRect = m_window.rect();
    // The box is mapped to window coordinates to compare it with the window's own rectangle. A
    // dialog that ends up 820 wide in the 640 window could not pass, wherever it is placed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowRect.contains(QRect(card->mapTo(&m_window, QPoint(0, 0)), card->size())); }, 5000))
        << c.name << ": the dialog " << card->width() << " × " << card->height() << " at " << card->mapTo(&m_window, QPoint(0, 0)).x() << ", "
        << card->mapTo(&m_window, QPoint(0, 0)).y() << " stands out of the 640 × 600 window";
    // Nothing in it is cut: what its rows need at least fits in the box it got.
    const QSize least = card->layout()->minimumSize();
    EXPECT_TRUE(least.width() <= card->width() && least.height() <= card->height())
        << c.name << ": its rows need " << least.width() << " × " << least.height() << " in a box of " << card->width() << " × " << card->height();
    // Saved before the Tab walk, which may scroll the content or move the focus.
    saveScreenshot(&m_window, QStringLiteral("company_small_window_%1").arg(QString::fromLatin1(c.name)));
    for (const QString& text : c.buttons) {
        QPushButton* b = buttonNamed(card, text);
        ASSERT_NE(b, nullptr) << c.name << ": " << text.toStdString();
        // In the box's own coordinates, so that buttons nested in rows or scroll areas can be
        // compared with its rectangle.
        const QRect shown(b->mapTo(card, QPoint(0, 0)), b->size());
        EXPECT_TRUE(card->rect().contains(shown)) << c.name << ": \"" << text.toStdString() << "\" is cut or out of sight";
        // The visible region leaves out what parents clip, so a button scrolled half out of an
        // area is caught here even when its rectangle lies inside the box.
        EXPECT_TRUE(b->visibleRegion().boundingRect().size() == b->size()) << c.name << ": \"" << text.toStdString() << "\" is partly hidden";
        // The focus is not reset between buttons: each walk goes on from the one before and may go
        // round.
        EXPECT_TRUE(reachedByTab(card, b)) << c.name << ": Tab never reaches \"" << text.toStdString() << "\"";
    }
}

// Where the window has room the dialog keeps its own size.
TEST_P(CompanyDialogsInASmallWindow, InALargeWindowTheDialogKeepsItsSize)
{
    const SmallWindowCase& c = GetParam();
    // Resized and waited for before opening, so the dialog is laid out for the large window from
    // the start.
    m_window.resize(1400, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.size() == QSize(1400, 1000); }, 5000));
    QWidget* card = openLoaded(c);
    ASSERT_NE(card, nullptr) << c.name;
    // A height of 0: the dialog is as high as its rows ask.
    if (c.roomy.isNull())
        GTEST_SKIP() << c.name << ": its size follows the screen";
    // Waits for the size instead of reading it once, since the layout takes a few frames. For
    // {720, 0} only the width of 720 is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->width() == c.roomy.width() && (c.roomy.height() == 0 || card->height() == c.roomy.height()); }, 5000))
        << c.name << ": " << card->width() << " × " << card->height() << " instead of " << c.roomy.width() << " × " << c.roomy.height();
    saveScreenshot(&m_window, QStringLiteral("company_large_window_%1").arg(QString::fromLatin1(c.name)));
}

QCoro::Task<> firmSettings(QWidget* window, const QString&, const QString&, const AppSession& session)
{
    co_await showFirmSettingsDialog(window, session);
}

QCoro::Task<> forbiddenKinds(QWidget* window, const QString&, const QString&, const AppSession& session)
{
    co_await showForbiddenListDialog(window, session, ForbiddenListKind::OrderKinds, "01", "Magacioner Šarić");
}

QCoro::Task<> externalLinks(QWidget* window, const QString& url, const QString& token, const AppSession&)
{
    co_await showExternalLinksDialog(window, url, token, ZuvServerProcess::demoUserId(), "00");
}

// The import status is made up here and handed in, so the dialog has two available modules with
// three records each to show.
QCoro::Task<> legacyImport(QWidget* window, const QString&, const QString&, const AppSession& session)
{
    const QJsonObject module{{"available", true}, {"source_count", 3}};
    const QJsonObject status{{"can_import", true}, {"source_db", "ZUV_DEMO"}, {"erac", module}, {"zeva", module}};
    co_await showZuvImportDialog(window, session, status, QString());
}

// The page is passed as a ready image next to the PDF bytes, so a blank white page is enough to
// fill the preview.
QCoro::Task<> permissionsPreview(QWidget* window, const QString&, const QString&, const AppSession&)
{
    QImage page(595, 842, QImage::Format_RGB32);
    page.fill(Qt::white);
    co_await showOperatorPermissionsPreview(window, QByteArray("%PDF-1.4"), {page}, ZuvServerProcess::demoFirmId());
}

// Needs neither server nor session, only the window to open on.
QCoro::Task<> customerApiHelp(QWidget* window, const QString&, const QString&, const AppSession&)
{
    co_await showCustomerApiHelp(window);
}

QCoro::Task<> customerApi(QWidget* window, const QString& url, const QString& token, const AppSession&)
{
    co_await showFirmCustomerApiDialog(window, url, token, ZuvServerProcess::demoFirmId(), true);
}

// The seven cases run through both tests. Sizes are width and height in the large window: a height
// of 0 leaves the height open, and {0, 0} skips the size test altogether.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, CompanyDialogsInASmallWindow,
    ::testing::Values(SmallWindowCase{"firm_settings", "firmSettingsDialog", {QStringLiteral("Odustani"), QStringLiteral("Sačuvaj")}, {820, 610}, firmSettings},
                      SmallWindowCase{"forbidden_list", "forbiddenListDialog", {QStringLiteral("Odustani"), QStringLiteral("Sačuvaj")}, {680, 520}, forbiddenKinds},
                      SmallWindowCase{"external_links", "externalLinksDialog", {QStringLiteral("Zatvori")}, {1100, 760}, externalLinks},
                      SmallWindowCase{"legacy_import", "zuvImportDialog", {QStringLiteral("Zatvori")}, {720, 0}, legacyImport},
                      SmallWindowCase{"permissions_report", "operatorPermissionsPreview", {QStringLiteral("Zatvori")}, {1100, 780}, permissionsPreview},
                      SmallWindowCase{"customer_api_help", "customerApiHelp", {QStringLiteral("Zatvori")}, {0, 0}, customerApiHelp},
                      SmallWindowCase{"customer_api", "firmCustomerApiDialog", {QStringLiteral("Zatvori")}, {720, 600}, customerApi}),
    [](const ::testing::TestParamInfo<SmallWindowCase>& info) { return std::string(info.param.name); });

} // namespace

/*
 * Checks how window and dialog geometry is keyed, fitted, stored, restored and forgotten, and how
 * a report page's back button uses it. The fixture supplies one session, and the tests reach the
 * preferences store both through TableWindowPreferences and directly through ZuvPreferences, so
 * that a single member of a scoped key can be planted or inspected. Held keys are shared state: a
 * test sets ZuvKeyboardState before the save or click that depends on it, and the setting lasts
 * until it is changed or the test ends.
 */
#include "ui/desktop/table_window_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace zuv;
using namespace zuv::test;

namespace {

const QString kTable = QStringLiteral("kartica.robe");

class TableWindowGeometryTest : public ::testing::Test
{
protected:
    // The modifiers are static state that outlives a test. Cleared on both sides, Ctrl and Shift
    // left over from the reset test cannot turn the next test's saves into clears.
    void SetUp() override { ZuvKeyboardState::setModifiers(Qt::NoModifier); }
    void TearDown() override { ZuvKeyboardState::setModifiers(Qt::NoModifier); }

    // Gives the full store key of one member, such as ".width". The optional is dereferenced
    // unchecked, so the session needs a user, operator and device that are not blank. The default
    // surface is "window", while saveSize() and loadSize() default to "dialog"; tests that mix
    // them must name the surface.
    QString scoped(const QString& suffix, const QString& surface = QStringLiteral("window")) const
    {
        return *TableWindowPreferences::scopedKey(session, kTable, surface) + suffix;
    }

    TempFolders folders;
    ZuvDesktopSession session = demoSession();
};

TEST_F(TableWindowGeometryTest, FitGivesWayToTheScreen)
{
    // Row by row: the screen caps both sides; 100 x 100 is raised to the minimum; a minimum of 320
    // x 240 gives way to a screen of 300 x 200; an available size of 0 x 0 counts as 1 x 1, which
    // then bounds the result from both ends.
    const struct { QSizeF size; QSizeF available; QSizeF minimum; QSizeF fitted; } cases[] = {
        {{2000, 1200}, {1366, 728}, {320, 240}, {1366, 728}},
        {{100, 100}, {1366, 728}, {320, 240}, {320, 240}},
        {{640, 480}, {300, 200}, {320, 240}, {300, 200}},
        {{640, 480}, {0, 0}, {320, 240}, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableWindowPreferences::fit(c.size, c.available, c.minimum), c.fitted);
    // Physical pixels are divided by the ratio before the margins come off: 3840 / 2 - 24 = 1896
    // and 2160 / 2 - 72 = 1008.
    EXPECT_EQ(TableWindowPreferences::desktopAvailableFor(QSizeF(3840, 2160), 2), QSizeF(1896, 1008));
    EXPECT_EQ(TableWindowPreferences::desktopAvailableFor(std::nullopt, 1), QSizeF(800, 600));
    // 10 - 24 and 10 - 72 are negative, so both sides stop at 1.
    EXPECT_EQ(TableWindowPreferences::desktopAvailableFor(QSizeF(10, 10), 1), QSizeF(1, 1));
    // Every ordered comparison with NaN is false, so a check that only rejected sides <= 0 would
    // let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(TableWindowPreferences::valid(QSizeF(1, 1)));
    EXPECT_FALSE(TableWindowPreferences::valid(QSizeF(0, 10)));
    EXPECT_FALSE(TableWindowPreferences::valid(QSizeF(nan, 10)));
}

TEST_F(TableWindowGeometryTest, KeysIgnoreOperatorPaddingAndTrailingSlashes)
{
    // This copy keeps the demo session's server address while the other one replaces it, so the
    // keys are equal only if both addresses reduce to the same text and "5" is padded to "05".
    ZuvDesktopSession five = session;
    five.operId = QStringLiteral("5");
    ZuvDesktopSession padded = session;
    padded.operId = QStringLiteral("05");
    padded.masterServerUrl = QStringLiteral("https://central.example");
    EXPECT_EQ(TableWindowPreferences::scopedKey(five, kTable), TableWindowPreferences::scopedKey(padded, kTable));
    // The surface is part of the key, so a window and a dialog with the same id keep separate
    // geometry.
    EXPECT_NE(TableWindowPreferences::scopedKey(five, kTable), TableWindowPreferences::scopedKey(five, kTable, "dialog"));
}

TEST_F(TableWindowGeometryTest, KeyIsTheBase64OfTheCompactJsonWithLettersUnescaped)
{
    ZuvDesktopSession s = session;
    s.masterServerUrl = QStringLiteral(" https://central.example// ");
    s.userId = QStringLiteral(" Đorđe ");
    s.operId = QStringLiteral("5");
    s.deviceId = QStringLiteral("uređaj-1");
    // ["https://central.example","Đorđe","05","uređaj-1","window","kartica.robe"], as stored by
    // earlier installations of the same workstation.
    EXPECT_EQ(TableWindowPreferences::scopedKey(s, kTable),
              QStringLiteral("zuv.geometry.v2.WyJodHRwczovL2NlbnRyYWwuZXhhbXBsZSIsIsSQb3LEkWUiLCIwNSIsInVyZcSRYWotMSIs"
                             "IndpbmRvdyIsImthcnRpY2Eucm9iZSJd"));
    // Each pass blanks one field in a fresh copy, which shows that a single blank field is enough
    // to lose the key and that spaces count as blank. saveSize() still returns true: its result
    // means that the store refused nothing, not that something was written.
    for (QString ZuvDesktopSession::*field : {&ZuvDesktopSession::userId, &ZuvDesktopSession::operId, &ZuvDesktopSession::deviceId}) {
        ZuvDesktopSession blank = s;
        blank.*field = QStringLiteral("  ");
        EXPECT_FALSE(TableWindowPreferences::scopedKey(blank, kTable).has_value());
        EXPECT_FALSE(TableWindowPreferences::loadSize(blank, kTable).has_value());
        EXPECT_TRUE(TableWindowPreferences::saveSize(blank, kTable, QSizeF(800, 600))) << "nothing stored, no error";
    }
}

TEST_F(TableWindowGeometryTest, ResetClearsScopedValuesAndOnlyTheTableSaveItsLegacyKeys)
{
    const QStringList legacy = TableWindowPreferences::legacyKeys(kTable);
    for (const QString& key : legacy)
        ASSERT_TRUE(ZuvPreferences::setValue(key, 500));
    ASSERT_TRUE(TableWindowPreferences::saveSize(session, kTable, QSizeF(900, 600), false, "window"));
    // Planted directly, because a clear has to remove the preview members of the scoped key too,
    // not just its width and height.
    ASSERT_TRUE(ZuvPreferences::setValue(scoped(".pdfZoom"), 2));

    ZuvKeyboardState::setModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    // The same call as before now clears, because Ctrl and Shift are held; its true result reports
    // an accepted removal, not a stored size.
    ASSERT_TRUE(TableWindowPreferences::saveSize(session, kTable, QSizeF(900, 600), false, "window"));
    EXPECT_FALSE(ZuvPreferences::contains(scoped(".width")));
    EXPECT_FALSE(ZuvPreferences::contains(scoped(".pdfZoom")));
    // saveSize() is given no legacy key names and cannot remove them. With the scoped size gone,
    // restore() would fall back to these values, so a full reset has to go through save(), which
    // derives the legacy names from the table's name.
    EXPECT_TRUE(ZuvPreferences::contains(legacy.at(0))) << "saveSize leaves legacy keys";

    QWidget window;
    ASSERT_TRUE(TableWindowPreferences::save(&window, kTable, session));
    for (const QString& key : legacy)
        EXPECT_FALSE(ZuvPreferences::contains(key)) << key.toStdString();
}

TEST_F(TableWindowGeometryTest, RestoreReadsLegacySizesUntilAScopedOneExists)
{
    const QStringList legacy = TableWindowPreferences::legacyKeys(kTable);
    QWidget window;
    EXPECT_FALSE(TableWindowPreferences::restore(&window, kTable, session));

    // The order of legacyKeys() matters here: the first two entries hold the size and the third
    // the maximised flag.
    ASSERT_TRUE(ZuvPreferences::setValue(legacy.at(0), 700));
    ASSERT_TRUE(ZuvPreferences::setValue(legacy.at(1), 500));
    ASSERT_TRUE(ZuvPreferences::setValue(legacy.at(2), true));
    EXPECT_TRUE(TableWindowPreferences::restore(&window, kTable, session));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized)) << "the legacy flag with the legacy size";

    // The legacy flag is still true in the store. It must be ignored once a scoped size exists, or
    // the window would come back maximised instead of at 660 x 520.
    ASSERT_TRUE(TableWindowPreferences::saveSize(session, kTable, QSizeF(660, 520), false, "window"));
    EXPECT_TRUE(TableWindowPreferences::restore(&window, kTable, session));
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized)) << "the scoped flag wins";
    // The expected size is fitted as well, so the check also holds on a display too small for 660
    // x 520.
    const QSizeF expected = TableWindowPreferences::fit(QSizeF(660, 520), TableWindowPreferences::desktopAvailable());
    EXPECT_EQ(window.size(), expected.toSize());
    EXPECT_EQ(window.maximumSize(), QSize(10000, 10000));
}

TEST_F(TableWindowGeometryTest, DialogOffsetNeedsBothComponents)
{
    // One stored component alone must not move the dialog along a single axis. Unlike a size, an
    // offset may be negative, as the -4 below shows.
    ASSERT_TRUE(ZuvPreferences::setValue(scoped(".offsetX", "dialog"), 12.5));
    EXPECT_FALSE(TableWindowPreferences::loadDialogOffset(session, kTable).has_value());
    ASSERT_TRUE(ZuvPreferences::setValue(scoped(".offsetY", "dialog"), -4));
    EXPECT_EQ(TableWindowPreferences::loadDialogOffset(session, kTable), QPointF(12.5, -4));
}

// A page's window without a remembered size leaves its maximised state and takes the page's size,
// fitted, centred on its screen; with one it takes that size, whatever the page would like.
TEST_F(TableWindowGeometryTest, RestoreOrSizeTakesTheRememberedSizeElseThePagesOwnCentred)
{
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    QWidget window;
    // Starting out maximised makes the later check of the window state meaningful; a new window
    // would pass it anyway.
    window.showMaximized();
    TableWindowPreferences::restoreOrSize(&window, kTable, session, QSizeF(500, 300), QSizeF(600, 400));
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(window.size(), TableWindowPreferences::fit(QSizeF(600, 400), available).toSize());
    EXPECT_EQ(window.minimumSize(), TableWindowPreferences::fit(QSizeF(500, 300), available).toSize());
    EXPECT_EQ(window.maximumSize(), QSize(10000, 10000));
    const QRect screen = window.screen()->availableGeometry();
    // The frame is centred, title bar included. QRect::center() works in whole pixels, so a
    // difference of 1 is allowed.
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.frameGeometry().center().y() - screen.center().y()), 1);

    ASSERT_TRUE(TableWindowPreferences::saveSize(session, kTable, QSizeF(660, 520), false, "window"));
    TableWindowPreferences::restoreOrSize(&window, kTable, session, QSizeF(500, 300), QSizeF(600, 400));
    // Compared with the unfitted size, so the display must leave at least 660 x 520 free. A screen
    // of 800 x 600 at ratio 1 leaves 776 x 528, which is enough.
    EXPECT_EQ(window.size(), QSize(660, 520));
}

// A report page in a resizable container, pushed on a navigator, with the back button in its title.
struct ReportPage
{
    // Owns the whole widget tree through Qt parents. The page is held by a QPointer, which becomes
    // null if the page is deleted; the button is a plain pointer and should not be used once the
    // page has been popped.
    std::unique_ptr<QWidget> window = shownWindow();
    ZuvWindowNavigator* navigator = nullptr;
    QWidget* container = nullptr;
    QPointer<QWidget> page;
    TableWindowBackButton* back = nullptr;
    int remembered = 0;
    QString failure;

    ReportPage(const ZuvDesktopSession& session, bool inDialog)
    {
        auto* layout = new QVBoxLayout(window.get());
        navigator = new ZuvWindowNavigator(window.get());
        layout->addWidget(navigator);
        page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        back = new TableWindowBackButton(kTable, session, page);
        pageLayout->addWidget(back);
        pageLayout->addWidget(new QLabel(QStringLiteral("Kartica robe"), page));
        if (inDialog) {
            // The scope attached to the page is what makes Ctrl and click remember a dialog;
            // without it the main window's size is stored. The callback reads `failure` at each
            // call, so a test may set it after construction, and it counts an attempt before it
            // throws.
            auto* scope = new ZuvDialogScope(page);
            scope->rememberGeometry = [this] {
                ++remembered;
                if (!failure.isEmpty())
                    throw AppError(failure);
            };
        }
        navigator->push(page, QStringLiteral("/kartica"));
        settle();
    }
};

TEST_F(TableWindowGeometryTest, BackButtonGoesBackAndWithCtrlRemembersTheDialogFirst)
{
    ReportPage plain(session, true);
    EXPECT_EQ(plain.back->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    click(plain.back);
    settle();
    EXPECT_EQ(plain.navigator->popCount(), 1);
    EXPECT_EQ(plain.remembered, 0);

    ReportPage withCtrl(session, true);
    // Comes after the plain click, since the modifiers stay set for the rest of the test.
    ZuvKeyboardState::setModifiers(Qt::ControlModifier);
    click(withCtrl.back, Qt::ControlModifier);
    settle();
    EXPECT_EQ(withCtrl.remembered, 1) << "the dialog's geometry, not the main window's";
    // The save went to the dialog's own callback, so the main window's key must stay absent.
    EXPECT_FALSE(ZuvPreferences::contains(scoped(".width")));
    EXPECT_EQ(withCtrl.navigator->popCount(), 1);
}

TEST_F(TableWindowGeometryTest, BackButtonKeepsThePageWhenTheGeometryIsNotStored)
{
    ReportPage failing(session, true);
    failing.failure = QStringLiteral("Podešavanja nisu dostupna.");
    ZuvKeyboardState::setModifiers(Qt::ControlModifier);
    click(failing.back, Qt::ControlModifier);
    settle();
    // The exception from rememberGeometry stops the way back before the pop, and its message ends
    // up in the snack bar behind a fixed prefix.
    EXPECT_EQ(failing.navigator->popCount(), 0);
    auto* snack = failing.window->findChild<QLabel*>(QStringLiteral("zuvSnackBar"));
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), QStringLiteral("Veličina nije zapamćena: Podešavanja nisu dostupna."));
    saveScreenshot(failing.window.get(), QStringLiteral("table_back_button_not_remembered"));

    // Outside a dialog the main window's size is what Ctrl+click remembers.
    ReportPage main(session, false);
    // Ctrl is still set from the failing click above, so this click also remembers before it goes
    // back.
    click(main.back, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(ZuvPreferences::contains(scoped(".width")));
    EXPECT_EQ(main.navigator->popCount(), 1);
}

} // namespace

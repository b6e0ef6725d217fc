/*
 * Drives the display settings dialog in a real window: each fixture test opens it through its
 * coroutine, finds widgets by object name or label, sends clicks and keys, then checks both the
 * pending copy and what the controller and preference store hold. Appearance lives in a
 * process-wide controller, so the fixture resets it before and after a test. Looks are checked by
 * grabbing widgets into images and reading pixels. The order that matters throughout is open, wait
 * for focus, act, answer the save question if something is pending, and wait until the dialog is
 * gone.
 */
#include "app/shell/app_display_settings_dialog.h"
#include "app/shell/zuv_appearance_depth_preview.h"

#include "app/session/zuv_task_wait.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/app_window_preferences.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_background_picker.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace zuv;

namespace {

// Tests the palette list by itself, without a window: the order of the colours, no repeats, and
// where a colour that no list holds ends up.
TEST(DisplaySettingsPalette, EachColourOnceWithTheCurrentOneLastOnlyWhenNoListHoldsIt)
{
    const QList<QRgb> text{0xFF20242C, 0xFF000000, 0xFF174A7E, 0xFF1B5E20, 0xFF7F1D1D, 0xFFFFFFFF};
    const QList<QRgb> withBlack = zuvPaletteColours(text, 0xFF000000);
    // Black is the current colour here, yet it keeps its place as second in the given list. Being
    // current neither moves it nor adds it a second time.
    EXPECT_EQ(withBlack.indexOf(0xFF000000), 1);
    EXPECT_EQ(withBlack.count(0xFF000000), 1);
    // Six given colours and 28 standard ones make 34, less the two that stand in both lists: 32.
    // The current colour adds nothing, as it is already there.
    EXPECT_EQ(withBlack.size(), 6 + 28 - 2); // white and black are among the standard colours too
    const QList<QRgb> withOwn = zuvPaletteColours(text, 0xFF123456);
    EXPECT_EQ(withOwn.last(), 0xFF123456u);
    // The colour found in neither list is appended, so the strip grows by one, from 32 to 33.
    EXPECT_EQ(withOwn.size(), withBlack.size() + 1);
}

// The order of the fields matters. The temporary folder comes before the variable that is set to
// its path, and the task comes last, so it is destroyed before the window and the scale controller
// whose pointers it was given.
class DisplaySettingsTest : public ::testing::Test
{
protected:
    // Points APPDATA at a temporary folder for the life of the fixture. GoogleTest makes a new
    // fixture object for each test, so each one gets a folder of its own.
    DisplaySettingsTest()
        : m_appData("APPDATA", m_dir.path())
    {
        ZuvWidgetRules::ensureInstalled();
        // The controller is one instance for the whole process, so values saved by an earlier test
        // would otherwise be the starting values of this one.
        AppAppearanceController::instance().reset();
        // Later tests count on this size: the remembered size is compared with 760 x 700, and the
        // drag limits of 96 px are worked out from the width.
        m_window.resize(760, 700);
        m_window.show();
        // The window must be active, because most keys below are sent to
        // QApplication::focusWidget(), which is null while no window of the program has the focus.
        m_window.activateWindow();
        (void)QTest::qWaitForWindowActive(&m_window);
        // The window's services name it as the main window the dialog's size buttons move.
        (new ZuvServices(&m_window))->provide(AppMainWindow{&m_window});
    }
    ~DisplaySettingsTest() override
    {
        // Leaves standard values behind for whatever test runs next in the same process.
        AppAppearanceController::instance().reset();
    }

    // Starts the dialog's coroutine and returns the dialog once it is visible and holds the
    // keyboard focus, or null after a wait of 15 s, which callers check with ASSERT_NE. The
    // pointer is borrowed: the dialog belongs to the window's widget tree and is gone after
    // closed().
    AppDisplaySettingsDialog* open(std::optional<ZuvDesktopSession> session = std::nullopt, bool withScale = true)
    {
        // The task is kept in a member because it completes when the dialog closes, long after
        // this method has returned. A second open() in the same test replaces the task of the
        // first.
        m_task.emplace(showAlatiPodesavanjePrikaza(&m_window, withScale ? &m_scale : nullptr, session));
        AppDisplaySettingsDialog* dialog = nullptr;
        // The search is repeated at each poll and assigns the pointer as it goes, so when the wait
        // succeeds the pointer is the dialog just seen visible.
        if (!QTest::qWaitFor([&] { return (dialog = m_window.findChild<AppDisplaySettingsDialog*>()) && dialog->isVisible(); }, 15000))
            return nullptr;
        // Its first focus is on "Zatvori", given after the first frame; keys sent before it would be lost.
        if (!QTest::qWaitFor([&] { return dialog && dialog->isAncestorOf(QApplication::focusWidget()); }, 15000))
            return nullptr;
        return dialog;
    }
    // Finds a descendant by its object name, at any depth, or gives null if there is none. Several
    // tests rely on the null to show that a section was left out.
    template<typename T>
    static T* child(QWidget* dialog, const QString& name)
    {
        // Pending events run first, so that work the dialog has posted is done before the search.
        QApplication::processEvents();
        return dialog->findChild<T*>(name);
    }
    // Finds a button by its exact label, including the sample buttons inside the preview, and
    // returns the first match or null. A changed label in the dialog therefore breaks the tests
    // that use it.
    static QPushButton* button(QWidget* dialog, const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // Waits until the dialog object no longer exists under the window, not merely until it is
    // hidden. After it returns true, the pointer from open() and the widgets found through it must
    // not be used.
    bool closed()
    {
        return QTest::qWaitFor([&] { return !m_window.findChild<AppDisplaySettingsDialog*>(); }, 15000);
    }
    // The question over the dialog, or none once it has waited 15 s for it.
    ZuvConfirmDialog* question()
    {
        ZuvConfirmDialog* asked = nullptr;
        (void)QTest::qWaitFor([&] { return (asked = test::dialogContent<ZuvConfirmDialog>(&m_window)) && asked->isVisible(); }, 15000);
        // When no question comes up, this costs the full 15 s, so it suits places where something
        // is pending. Tests that expect no question go straight to closed() instead.
        return asked;
    }
    // Answers "Sačuvaj promene?" by its key: D for Da, N for Ne.
    void answer(bool save)
    {
        // ASSERT_* returns from this helper alone, not from the test that called it. The caller
        // goes on to closed(), which then fails too, because the dialog was never answered.
        ZuvConfirmDialog* asked = question();
        ASSERT_NE(asked, nullptr);
        ASSERT_TRUE(asked->findChild<QLabel*>() != nullptr);
        bool named = false;
        for (const QLabel* l : asked->findChildren<QLabel*>())
            named = named || l->text() == "Sačuvaj promene?";
        // Checks the wording before answering, so a different confirmation that happened to be
        // open is not taken for the save question.
        ASSERT_TRUE(named);
        // The key goes to whichever widget has the focus. Without this wait it could land in the
        // settings dialog beneath the question and leave the question unanswered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked->isAncestorOf(QApplication::focusWidget()); }, 15000));
        QTest::keyClick(QApplication::focusWidget(), save ? Qt::Key_D : Qt::Key_N);
    }

    // The sample window has reached the colours of the values last chosen.
    static bool settledPreview(QWidget* dialog)
    {
        // Looks the preview up anew at each poll instead of keeping a pointer, so it also works
        // while the sample is being replaced. Pixel checks need this wait, since a picture taken
        // during the glide shows a colour in between.
        return QTest::qWaitFor([&] {
            auto* preview = dialog->findChild<ZuvAppearanceDepthPreview*>("depthPreview");
            return preview && preview->isVisible() && !preview->isChanging();
        }, 15000);
    }

    QTemporaryDir m_dir;
    test::ScopedEnv m_appData;
    QWidget m_window;
    AppDisplayScaleController m_scale;
    std::optional<QCoro::Task<>> m_task;
};

TEST_F(DisplaySettingsTest, ScaleActsAtOnceAndSaysItAppliesAtTheNextStart)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The expected text comes from the scale in force, so the test does not depend on the machine
    // starting at 100%. Rounding matters: 1.15 * 100 falls just under 115 in a double, and a plain
    // cast would give 114.
    EXPECT_EQ(child<QLabel>(dialog, "scaleLine")->text(), "Veličina prikaza: " + QString::number(int(std::lround(m_scale.scaleInForce() * 100))) + "%");
    EXPECT_EQ(child<QLabel>(dialog, "scaleNote")->text(), zuvDisplayScaleRestartNote());
    EXPECT_EQ(child<QCheckBox>(dialog, "desktopMode"), nullptr); // no session: no desktop switches
    // The title row's display-settings icon; the background and window-size buttons with theirs.
    auto* titleIcon = child<QLabel>(dialog, "displaySettingsIkona");
    ASSERT_NE(titleIcon, nullptr);
    EXPECT_TRUE(titleIcon->isVisible());
    EXPECT_FALSE(titleIcon->pixmap().isNull());
    for (const char* name : {"desktopBackground", "rememberWindowSize"}) {
        auto* button = child<QPushButton>(dialog, name);
        ASSERT_NE(button, nullptr) << name;
        // Drawn at 20 x 20 with a pixel ratio of 1, the picture has at most 400 pixels whatever
        // the screen. An empty icon gives an empty image, so the count stays at 0 and the check
        // fails.
        const QImage drawn = button->icon().pixmap(QSize(20, 20), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << name; // the glyph is in the icon font, not a blank
    }
    // "Sačuvaj" filled in the primary colour; "Vrati podrazumevano" and "Zatvori" text buttons.
    auto* save = child<QPushButton>(dialog, "displaySettingsSave");
    ASSERT_NE(save, nullptr);
    const QImage saveDrawn = save->grab().toImage();
    // A grabbed image is measured in device pixels, so the 8 px inset is multiplied by the ratio:
    // at 1.5 the pixel read is x = 12. The image height already is in device pixels and is just
    // halved.
    EXPECT_EQ(saveDrawn.pixelColor(QPoint(int(8 * saveDrawn.devicePixelRatio()), saveDrawn.height() / 2)), QColor(0x1f, 0x5f, 0xa8));
    EXPECT_TRUE(child<QPushButton>(dialog, "displaySettingsReset")->isFlat());
    EXPECT_TRUE(child<QPushButton>(dialog, "displaySettingsClose")->isFlat());
    test::saveScreenshot(dialog, "display_settings");
    // The slider counts in steps of 5%: position 17 stands for 17 * 5 = 85%, a scale of 0.85.
    child<QSlider>(dialog, "scaleSlider")->setValue(17);
    EXPECT_DOUBLE_EQ(m_scale.scale(), 0.85);
    // The value for the next start is stored as soon as the slider moves. No button has been
    // pressed at this point.
    EXPECT_DOUBLE_EQ(*zuvStartupDisplayScale(), 0.85);
    EXPECT_EQ(child<QLabel>(dialog, "scaleLine")->text(), "Veličina prikaza: 85%");
    // "Zatvori" does not take the scale back.
    QTest::mouseClick(button(dialog, "Zatvori"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_DOUBLE_EQ(*zuvStartupDisplayScale(), 0.85);
}

TEST_F(DisplaySettingsTest, WithoutAScaleControllerTheScaleLineIsMissing)
{
    AppDisplaySettingsDialog* dialog = open(std::nullopt, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(child<QSlider>(dialog, "scaleSlider"), nullptr);
    // The background picker opens also without a session.
    QTest::mouseClick(child<QPushButton>(dialog, "desktopBackground"), Qt::LeftButton);
    // The picker opens over the dialog and takes the focus, so the Esc below reaches the picker
    // first.
    ASSERT_TRUE(QTest::qWaitFor([] { return desktopBackgroundPickerOpen(); }, 15000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The picker must be gone before the next Esc is sent, or that key could go to it rather than
    // to the dialog.
    ASSERT_TRUE(QTest::qWaitFor([] { return !desktopBackgroundPickerOpen(); }, 15000));
    // Finding this button shows that the first Esc closed the picker alone and left the dialog
    // standing.
    EXPECT_NE(button(dialog, "Vrati standardne boje"), nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

// Follows changes made in several ways, through a radio button, direct calls, a swatch and a
// slider, into the pending copy, and checks the controller before and after the save.
TEST_F(DisplaySettingsTest, PendingChangesApplyOnlyOnSave)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    child<QRadioButton>(dialog, "style2")->click(); // "3D u boji"
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->styleChoice() == 2; }, 15000));
    // This palette is looked for after the coloured style has been chosen, since the sections
    // shown follow the style.
    ASSERT_NE(child<QWidget>(dialog, "palette:Boja 3D dugmadi"), nullptr);
    dialog->chooseColour("Boja pozadine dugmadi", 0xFFEFF1FA);
    dialog->chooseColour("Zaglavlje kolona", 0xFFFFF8E8);
    // A swatch is named by its colour as eight upper-case hex digits, alpha first. The search
    // starts from the text palette because the standard colours, black among them, recur in other
    // strips.
    QToolButton* black = child<QWidget>(dialog, "palette:Boja teksta")->findChild<QToolButton*>("swatch:FF000000");
    ASSERT_NE(black, nullptr);
    QTest::mouseClick(black, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialog->pending().textColor, 0xFF000000u);
    // Nothing in this test chooses the colour of selected buttons directly. The check fixes what
    // the pending copy holds for it once the button background has been set.
    EXPECT_EQ(dialog->pending().selectedButtonColor, 0xFFA4B0E3u);
    EXPECT_EQ(AppAppearanceController::instance().textColor().rgba(), 0xFF20242Cu); // nothing stored yet
    child<QSlider>(dialog, "fontSize")->setValue(18);
    EXPECT_EQ(child<QLabel>(dialog, "fontSizeLine")->text(), "Veličina fonta: 18");

    QTest::mouseClick(button(dialog, "Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    const AppAppearanceController& c = AppAppearanceController::instance();
    EXPECT_EQ(c.textColor().rgba(), 0xFF000000u);
    EXPECT_TRUE(c.coloredButtons());
    EXPECT_TRUE(c.depthPreview()); // "3D u boji" stores the 3D look too
    EXPECT_EQ(c.fontSize(), 18);
    EXPECT_EQ(c.tableColor("header").rgba(), 0xFFFFF8E8u);
}

// A save that cannot be written must leave the dialog open with its pending values, so that a
// second press can succeed once the cause is gone.
TEST_F(DisplaySettingsTest, AFailedSaveIsShownAndTheDialogStays)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    child<QSlider>(dialog, "fontSize")->setValue(17);
    // The preference store cannot be written: a folder stands where its file belongs.
    QFile::remove(ZuvPreferences::filePath());
    // The old file has to be removed first, because a folder cannot be made where a file of the
    // same name exists. With the folder in place, opening the path for writing fails.
    ASSERT_TRUE(QDir().mkpath(ZuvPreferences::filePath()));
    QTest::mouseClick(button(dialog, "Sačuvaj"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(m_window.findChild<AppDisplaySettingsDialog*>());
    // The message is read straight after the press, as it stays at the foot of the dialog for just
    // 4 s.
    auto* message = child<QLabel>(dialog, "displaySettingsMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Podešavanje izgleda nije sačuvano."));
    EXPECT_TRUE(button(dialog, "Sačuvaj")->isEnabled()); // the user may press again
    QDir(ZuvPreferences::filePath()).removeRecursively();
    QTest::mouseClick(button(dialog, "Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // The font size of 17 chosen before the failure arrives with the second press, without being
    // set again.
    EXPECT_EQ(AppAppearanceController::instance().fontSize(), 17);
}

TEST_F(DisplaySettingsTest, StyleChoiceAndStandardColoursKeepWhatTheyShould)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.menuColor = 0xFF123456;
    v.textColor = 0xFF000000;
    v.fontSize = 17;
    // Saved before the dialog opens, because the dialog edits a copy taken from the controller.
    // Values saved later would not be in that copy.
    AppAppearanceController::instance().save(v);
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->chooseStyle(2);
    dialog->chooseStyle(0); // "3D u boji" then "Klasičan" turns both off
    EXPECT_FALSE(dialog->pending().coloredButtons);
    EXPECT_FALSE(dialog->pending().depthPreview);
    // The two calls go through the neutral 3D style first, to show that moving on to the coloured
    // one keeps the 3D look switched on.
    dialog->chooseStyle(1);
    dialog->chooseStyle(2);
    EXPECT_TRUE(dialog->pending().depthPreview);
    // The coloured style's four samples carry their icons in a row that wraps 12 apart when narrow.
    QPushButton* robno = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (robno = button(dialog, "Robno")) && robno->isVisible(); }, 5000));
    EXPECT_FALSE(robno->icon().isNull());
    QLayout* samples = robno->parentWidget()->layout();
    // At a width of 1 no two samples fit side by side, so each takes a row: four button heights
    // and three gaps of 12. With buttons 36 high that would be 4 * 36 + 3 * 12 = 180.
    EXPECT_EQ(samples->heightForWidth(1), 4 * robno->sizeHint().height() + 3 * 12);
    dialog->restoreStandardColours();
    EXPECT_EQ(dialog->pending().textColor, 0xFF20242Cu);
    EXPECT_EQ(dialog->pending().menuColor, 0xFF123456u); // menus, the style and the sizes stay
    EXPECT_EQ(dialog->pending().fontSize, 17);
    QTest::mouseClick(button(dialog, "Zatvori"), Qt::LeftButton);
    // The text colour differs from the stored one by now, so closing asks first. The answer is no,
    // and the check below shows black still stored.
    answer(false);
    ASSERT_TRUE(closed());
    EXPECT_EQ(AppAppearanceController::instance().textColor().rgba(), 0xFF000000u); // nothing stored
}

TEST_F(DisplaySettingsTest, TheSampleWindowsTitleBarIsInTheButtonColourLighterAtTheTopIn3D)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.buttonColor = 0xFF305080;
    v.windowColor = 0xFFFFF8E8;
    AppAppearanceController::instance().save(v);
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Finds a part of the sample window and waits until it is laid out. A height above 20 rules
    // out a widget that exists but has not been given its size yet.
    const auto shown = [&](const char* name) {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = child<QWidget>(dialog, name)) && w->isVisible() && w->height() > 20; }, 15000);
        return w;
    };
    dialog->chooseStyle(0);
    // Colours glide to their new values, so a picture taken right after the style is chosen could
    // hold a shade in between and fail the exact comparison.
    ASSERT_TRUE(settledPreview(dialog));
    QWidget* title = shown("depthPreviewTitle");
    ASSERT_NE(title, nullptr);
    QImage drawn = title->grab().toImage();
    // Four pixels in from the left edge, in device pixels. The same column is used again for the
    // 3D picture below, so both styles are read at the same place.
    const int x = int(4 * drawn.devicePixelRatio());
    EXPECT_EQ(drawn.pixelColor(x, drawn.height() / 2).rgb(), QColor(0x30, 0x50, 0x80).rgb()) << "plain without 3D";
    QWidget* card = shown("depthPreviewCard");
    ASSERT_NE(card, nullptr);
    const QImage cardDrawn = card->grab().toImage();
    EXPECT_EQ(cardDrawn.pixelColor(int(4 * cardDrawn.devicePixelRatio()), cardDrawn.height() / 2).rgb(), QColor(0xFF, 0xF8, 0xE8).rgb());
    // 14 px in from the sample window's 1 px border.
    EXPECT_EQ(card->mapTo(title->parentWidget(), QPoint(0, 0)).x(), 1 + 14);

    dialog->chooseStyle(1);
    ASSERT_TRUE(settledPreview(dialog));
    // Looked up again after the change of style instead of trusting the earlier pointer.
    title = shown("depthPreviewTitle");
    ASSERT_NE(title, nullptr);
    drawn = title->grab().toImage();
    const QColor top = drawn.pixelColor(x, int(2 * drawn.devicePixelRatio()));
    const QColor bottom = drawn.pixelColor(x, drawn.height() - int(2 * drawn.devicePixelRatio()));
    // The red part of the button colour is 0x30, or 48. With the bottom near 48, the top has to be
    // above about 78, which a plain fill cannot reach.
    EXPECT_GT(top.red(), bottom.red() + 30) << "the gradient runs from the lightened colour down to the colour";
    // The pixel lies 2 px above the lower edge, where the gradient has not quite arrived at its
    // last colour. Blue may therefore be 12 off 128, from 116 to 140.
    EXPECT_NEAR(bottom.blue(), 0x80, 12);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (ZuvConfirmDialog* asked = question())
        QTest::keyClick(asked, Qt::Key_N);
    ASSERT_TRUE(closed());
}

// A new colour does not replace the sample window: the same window glides from the colour shown
// to the new one, drawn in between on the way, and stands in the new one at the end.
TEST_F(DisplaySettingsTest, TheSampleWindowGlidesToANewColour)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.windowColor = 0xFFFFFFFF;
    AppAppearanceController::instance().save(v);
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(settledPreview(dialog));
    // A QPointer turns null when its widget is deleted, which is how the check after the change of
    // colour can tell that the sample window was kept.
    QPointer<ZuvAppearanceDepthPreview> preview = dialog->findChild<ZuvAppearanceDepthPreview*>("depthPreview");
    QWidget* card = preview->findChild<QWidget*>("depthPreviewCard");
    ASSERT_TRUE(card);
    const auto cardGround = [&] {
        const QImage drawn = card->grab().toImage();
        return drawn.pixelColor(int(card->width() / 2 * drawn.devicePixelRatio()), int(4 * drawn.devicePixelRatio())).rgb();
    };
    // The glide must start from pure white, or the search for a colour in between could be met by
    // a leftover of an earlier change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardGround() == QColor(Qt::white).rgb(); }, 15000));
    QList<QRgb> seen;
    // QColor::rgb() gives full alpha, so the value is 0xFF102080 and can be compared directly with
    // the pixels read from the picture.
    const QRgb target = QColor(0x10, 0x20, 0x80).rgb();
    dialog->chooseColour(QStringLiteral("Boja pozadine prozora"), target);
    ASSERT_TRUE(preview) << "the sample window was made anew";
    EXPECT_EQ(dialog->findChild<ZuvAppearanceDepthPreview*>("depthPreview"), preview.data());
    EXPECT_EQ(card, preview->findChild<QWidget*>("depthPreviewCard"));
    // Asked straight after the choice, before events run again, while the glide has not had time
    // to finish.
    EXPECT_TRUE(preview->isChanging());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Each poll takes one picture and keeps it, so the wait also records the way. The picture
        // is added before last() is read, so the list is never empty there.
        seen.append(cardGround());
        return seen.last() == target;
    }, 15000));
    // Somewhere on the way the card stood in a colour between white and the new one.
    const bool between = std::any_of(seen.begin(), seen.end(), [&](QRgb c) {
        // Red falls from 255 to 0x10, that is 16, on the way. A picture taken halfway has a red of
        // about 135 and counts, while the two end colours do not.
        return c != QColor(Qt::white).rgb() && c != target && qRed(c) < 255 && qRed(c) > 0x10;
    });
    EXPECT_TRUE(between) << seen.size() << " pictures";
    EXPECT_FALSE(preview->isChanging());
    test::saveScreenshot(dialog, "display_settings_preview_glided");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (ZuvConfirmDialog* asked = question())
        QTest::keyClick(asked, Qt::Key_N);
    ASSERT_TRUE(closed());
}

// With the 3D look the sample window casts a soft shadow below it; classic has none.
TEST_F(DisplaySettingsTest, TheSampleWindowCastsAShadowOnlyIn3D)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Shows the sample in the given style and returns the grey level just below it, or -1 if it
    // did not appear or settle. It uses EXPECT rather than ASSERT because a lambda that returns a
    // value cannot leave through ASSERT.
    const auto belowSample = [&](int style) {
        dialog->chooseStyle(style);
        QWidget* sample = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sample = child<QWidget>(dialog, "depthPreview")) && sample->isVisible() && sample->height() > 40; }, 15000));
        if (!sample || !settledPreview(dialog))
            return -1;
        // The shadow falls outside the sample's own rectangle, so the parent is grabbed. The
        // sample's geometry is in the parent's coordinates and can be used on that picture
        // directly.
        QWidget* box = sample->parentWidget();
        QCoreApplication::processEvents();
        const QImage drawn = box->grab().toImage();
        // QRect's bottom is the last row still inside the sample, so 3 more lands on the third row
        // below it, halfway along its width.
        const QPoint under = sample->geometry().bottomLeft() + QPoint(sample->width() / 2, 3);
        return qGray(drawn.pixel(under * drawn.devicePixelRatio()));
    };
    const int flat = belowSample(0);
    const int lifted = belowSample(1);
    ASSERT_GT(flat, 0);
    // The shadowed spot has to be more than 4 grey levels out of 255 darker than the same spot in
    // the classic style, so a tiny difference in painting does not pass for a shadow.
    EXPECT_LT(lifted, flat - 4) << "3D: " << lifted << ", classic: " << flat;
    // "3D u boji": the four coloured samples, each with its icon of 20 before the label.
    dialog->chooseStyle(2);
    QList<QPushButton*> samples;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* sample = child<QWidget>(dialog, "depthPreview");
        // With no sample to be found the list is empty, so the poll goes on instead of using a
        // null pointer.
        samples = sample ? sample->findChildren<QPushButton*>() : QList<QPushButton*>();
        return samples.size() == 4 && samples.first()->isVisible();
    }, 15000));
    for (QPushButton* b : samples) {
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
        EXPECT_EQ(b->iconSize(), QSize(20, 20)) << b->text().toStdString();
    }
    ASSERT_TRUE(settledPreview(dialog));
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(dialog, "display_settings_3d_shadow");
    test::saveScreenshot(child<QWidget>(dialog, "depthPreview")->parentWidget(), "display_settings_3d_sample");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (ZuvConfirmDialog* asked = question())
        QTest::keyClick(asked, Qt::Key_N);
    ASSERT_TRUE(closed());
}

TEST_F(DisplaySettingsTest, SampleRowsAreAsHighAsTheFontNeeds)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // A row height of 28 is set against a font of 20, so the two settings conflict. The row has to
    // grow past the chosen height rather than cut the text.
    v.tableRowHeight = 28;
    v.fontSize = 20;
    AppAppearanceController::instance().save(v);
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(child<QLabel>(dialog, "sampleRow1")->height(), 28);
    EXPECT_EQ(child<QLabel>(dialog, "sampleRow1")->text(), "1.   2049   Primer reda   3.369,60");
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

// Rows of the painted widget that hold text, i.e. pixels darker than its light background.
int inkedRows(QWidget* w)
{
    // Counts rows of the grabbed picture in device pixels. Results are therefore comparable
    // between pictures taken on the same screen, not with a fixed number of pixels.
    const QImage drawn = w->grab().toImage();
    int rows = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        bool inked = false;
        // One dark pixel is enough for a row to count, and the scan of that row stops there. The
        // grey limit of 110 assumes dark text on a light ground.
        for (int x = 0; x < drawn.width() && !inked; ++x)
            inked = qGray(drawn.pixel(x, y)) < 110;
        rows += inked;
    }
    return rows;
}

// The sample window speaks in the font chosen above it, in its family and size, at once while
// the size slider moves, without waiting for "Sačuvaj".
TEST_F(DisplaySettingsTest, TheSampleWindowTakesTheChosenFontAndSize)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* preview = child<ZuvAppearanceDepthPreview>(dialog, "depthPreview");
    ASSERT_NE(preview, nullptr);
    auto* card = preview->findChild<QLabel*>("depthPreviewCard");
    auto* title = preview->findChild<QLabel*>("depthPreviewTitle");
    ASSERT_TRUE(card && title);
    // QFontInfo tells the size of the font really used, where QFont tells the size asked for.
    EXPECT_EQ(QFontInfo(card->font()).pixelSize(), 14);
    // Measured before anything is changed, as the base for the comparison after the size has gone
    // up to 20.
    const int inkAt14 = inkedRows(card);

    auto* family = child<QComboBox>(dialog, "fontFamily");
    ASSERT_NE(family, nullptr);
    family->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return family->hasFocus(); }, 15000));
    // The End key below picks the last entry, so the test first makes sure which family that is.
    ASSERT_EQ(family->itemText(family->count() - 1), "Courier New");
    QTest::keyClick(family, Qt::Key_End);
    ASSERT_EQ(dialog->pending().fontFamily, std::optional<QString>("Courier New"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* shown = child<QLabel>(dialog, "depthPreviewCard");
        // The family name alone would also match a request that was met by a substitute. A fixed
        // pitch in QFontInfo shows that the font in use really is of that kind.
        return shown && shown->font().family() == "Courier New" && QFontInfo(shown->font()).fixedPitch();
    }, 15000));
    EXPECT_EQ(title->font().family(), "Courier New");
    EXPECT_TRUE(title->font().bold());

    auto* size = child<QSlider>(dialog, "fontSize");
    ASSERT_NE(size, nullptr);
    size->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return size->hasFocus(); }, 15000));
    // One press of the right arrow is one step of 1, so six presses take the size from 14 to 20.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(size, Qt::Key_Right);
    ASSERT_EQ(dialog->pending().fontSize, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFontInfo(card->font()).pixelSize() == 20; }, 15000));
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), 20);
    for (QPushButton* b : preview->findChildren<QPushButton*>())
        EXPECT_EQ(QFontInfo(b->font()).pixelSize(), 20) << b->text().toStdString();
    // The sample rows follow the size too, as high as the larger text needs.
    auto* row = child<ZuvElidedLabel>(dialog, "sampleRow1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(QFontInfo(row->font()).pixelSize(), 20);
    EXPECT_GT(row->height(), 31);
    ASSERT_TRUE(settledPreview(dialog));
    // Larger letters cover more rows of the card. This checks the painted result and not just the
    // font property, which could change without a repaint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inkedRows(card) > inkAt14; }, 15000));
    test::saveScreenshot(preview, "display_settings_sample_font");
    // Nothing of it is in force before "Sačuvaj".
    EXPECT_EQ(AppAppearanceController::instance().fontSize(), 14);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (ZuvConfirmDialog* asked = question())
        QTest::keyClick(asked, Qt::Key_N);
    ASSERT_TRUE(closed());
}

TEST_F(DisplaySettingsTest, WindowSizeIsRememberedAndResetForgetsItWhileTheWindowComesBack)
{
    // Lifts any minimum size, so that the geometry set next is not enlarged and the sizes compared
    // below hold.
    m_window.setMinimumSize(0, 0);
    m_window.setGeometry(20, 30, 760, 700);
    const QRect before = m_window.geometry();
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(button(dialog, "Zapamti trenutnu veličinu prozora"), Qt::LeftButton);
    EXPECT_EQ(dialog->lastMessage(), "Trenutna veličina prozora je zapamćena.");
    EXPECT_EQ(AppWindowPreferences::loadDefaultSize(), QSize(760, 700));
    QTest::mouseClick(button(dialog, "Vrati podrazumevano"), Qt::LeftButton);
    // The size was stored at once by the first button and is forgotten at once by the reset.
    // Neither waits for a save.
    EXPECT_FALSE(AppWindowPreferences::loadDefaultSize());
    QTest::mouseClick(button(dialog, "Zatvori"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // Compares position and size. It polls because a change of geometry can reach the window some
    // time after the dialog has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.geometry() == before; }, 15000));
}

// In a window that was not named the main one, remembering its size says so and stores nothing.
TEST_F(DisplaySettingsTest, RememberingTheSizeWithoutAMainWindowSaysItIsMissing)
{
    // A window of its own, without the services the fixture gives its window, so nothing names a
    // main window here. It is declared before the task and so outlives it.
    QWidget bare;
    bare.resize(760, 700);
    bare.show();
    bare.activateWindow();
    (void)QTest::qWaitForWindowActive(&bare);
    std::optional<QCoro::Task<>> showing;
    showing.emplace(showAlatiPodesavanjePrikaza(&bare, &m_scale, std::nullopt));
    AppDisplaySettingsDialog* dialog = nullptr;
    // Waits for visibility alone, since this test clicks with the mouse and sends no keys to a
    // focused widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = bare.findChild<AppDisplaySettingsDialog*>()) && dialog->isVisible(); }, 15000));
    QTest::mouseClick(button(dialog, "Zapamti trenutnu veličinu prozora"), Qt::LeftButton);
    EXPECT_EQ(dialog->lastMessage(), "Ova radnja nije dostupna u ovom prozoru (nedostaje: Glavni prozor).");
    EXPECT_FALSE(AppWindowPreferences::loadDefaultSize());
    QTest::mouseClick(button(dialog, "Zatvori"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bare.findChild<AppDisplaySettingsDialog*>(); }, 15000));
}

// The dialog is opened twice for one session: first saved untouched, to show that no entry appears
// in the store, then saved with the box ticked.
TEST_F(DisplaySettingsTest, DesktopModeIsWrittenOnlyWhenChanged)
{
    ZuvDesktopSession session;
    session.masterServerUrl = "http://127.0.0.1:1";
    session.userId = "10001";
    session.operId = "00";
    session.deviceId = "dev-1";
    AppDisplaySettingsDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    QCheckBox* desktop = child<QCheckBox>(dialog, "desktopMode");
    ASSERT_NE(desktop, nullptr);
    EXPECT_FALSE(desktop->isChecked());
    ASSERT_NE(child<QCheckBox>(dialog, "restoreWorkspace"), nullptr);
    // No desktop is open for this session: its layout cannot be saved from here.
    ASSERT_NE(child<QPushButton>(dialog, "saveWorkspace"), nullptr);
    EXPECT_FALSE(child<QPushButton>(dialog, "saveWorkspace")->isEnabled());
    // The key is built from the session, so the check looks at this operator's own entry and not
    // at one shared by all.
    const QString key = ZuvOperatorPreferences::windowsKey(session);
    QTest::mouseClick(button(dialog, "Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(ZuvPreferences::contains(key)); // unchanged: not written

    dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    child<QCheckBox>(dialog, "desktopMode")->setChecked(true);
    QTest::mouseClick(button(dialog, "Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // The box named desktopMode is stored under "applications" in the operator's window options,
    // so either name leads to the same setting.
    EXPECT_TRUE(ZuvOperatorPreferences::windowOptions(session).value("applications"));
}

TEST_F(DisplaySettingsTest, ClosingAfterAChangeAsksToSaveItFirst)
{
    struct Case
    {
        const char* name;
        bool byEscape;
        bool save;
    };
    // Two ways of closing times two answers. The flags come in the order byEscape, then save.
    const Case cases[] = {{"Esc, Da", true, true}, {"Esc, Ne", true, false}, {"Zatvori, Da", false, true}, {"Zatvori, Ne", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round: after a case answered Da the stored text colour is black, so
        // choosing black again would be no change and no question would come.
        AppAppearanceController::instance().reset();
        AppDisplaySettingsDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        // Unchanged: closes at once.
        EXPECT_FALSE(dialog->hasChanges());
        dialog->chooseColour("Boja teksta", 0xFF000000);
        ASSERT_TRUE(dialog->hasChanges());
        ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        if (c.byEscape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else {
            // As a user who tabbed to it presses Enter there.
            button(dialog, "Zatvori")->setFocus();
            ASSERT_TRUE(button(dialog, "Zatvori")->hasFocus());
            QTest::keyClick(button(dialog, "Zatvori"), Qt::Key_Return);
        }
        answer(c.save);
        ASSERT_TRUE(closed());
        // Da stores the black just chosen. Ne leaves the standard text colour that the reset at
        // the start of the round put back.
        EXPECT_EQ(AppAppearanceController::instance().textColor().rgba(), c.save ? 0xFF000000u : 0xFF20242Cu);
        m_task.reset();
    }
    // Without a change Esc closes it without a question.
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // A question would hold the dialog open until the wait ran out, so closing within it also
    // shows that none was asked.
    ASSERT_TRUE(closed());
}

// A combo box by itself takes a turn of the wheel as a change of choice, which would alter the
// font while someone merely scrolls past it. The test pins that the page moves instead.
TEST_F(DisplaySettingsTest, WheelOverTheFontChoiceScrollsThePageAndKeepsTheFont)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* font = child<QComboBox>(dialog, "fontFamily");
    ASSERT_NE(font, nullptr);
    auto* page = dialog->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    page->ensureWidgetVisible(font);
    QApplication::processEvents();
    const int index = font->currentIndex();
    const int scrolled = page->verticalScrollBar()->value();
    // Needed for the check further down: a page already at its end could not scroll on, whatever
    // happened to the wheel event.
    ASSERT_LT(scrolled, page->verticalScrollBar()->maximum()); // room to scroll on
    EXPECT_FALSE(font->hasFocus());
    const QPointF at = QRectF(font->rect()).center();
    // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which scrolls
    // the page down and raises the scroll bar's value.
    QWheelEvent wheel(at, font->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the results can be read on the next line. An event the combo
    // box ignores is passed on by QApplication to its parents, up to the scroll area.
    QApplication::sendEvent(font, &wheel);
    EXPECT_EQ(font->currentIndex(), index);
    EXPECT_GT(page->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(dialog->hasChanges());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

// Pixels of exactly the buttons' primary colour, or near it where text is smoothed.
int primaryInk(QWidget* w, int tolerance = 0)
{
    const QImage drawn = w->grab().toImage();
    const QColor primary(0x1f, 0x5f, 0xa8);
    int ink = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // The tolerance applies to each channel separately. At 24, red may run from 7 to 55,
            // green from 71 to 119 and blue from 144 to 192; at 0 only the exact colour counts.
            ink += std::abs(c.red() - primary.red()) <= tolerance && std::abs(c.green() - primary.green()) <= tolerance
                && std::abs(c.blue() - primary.blue()) <= tolerance;
        }
    return ink;
}

TEST_F(DisplaySettingsTest, ButtonsAndPaletteArrowsAreDrawnInTheSharedLooksAndIcons)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    // Outlined: a frame in the primary colour; the text button: its label in it.
    for (const char* name : {"desktopBackground", "rememberWindowSize"}) {
        auto* b = child<QPushButton>(dialog, name);
        ASSERT_NE(b, nullptr) << name;
        // The top and bottom lines of a frame give nearly two widths of exact pixels, and its
        // sides and the label bring the count above that. A label alone would hardly get there.
        EXPECT_GT(primaryInk(b), 2 * b->width()) << name;
    }
    auto* standard = child<QPushButton>(dialog, "standardColours");
    ASSERT_NE(standard, nullptr);
    // Smoothed letters hold few pixels of the exact colour, hence the tolerance. The next check
    // uses none, so that a solid frame line would show up in the count.
    EXPECT_GT(primaryInk(standard, 24), 10);
    EXPECT_LT(primaryInk(standard), standard->width()); // no frame of its own
    // Every palette scrolls by the set's chevrons, not the platform's arrows.
    QWidget* text = dialog->findChild<QWidget*>("palette:Boja teksta");
    ASSERT_NE(text, nullptr);
    for (const char* name : {"paletteLeft", "paletteRight"}) {
        auto* arrow = text->findChild<QToolButton*>(name);
        ASSERT_NE(arrow, nullptr) << name;
        EXPECT_EQ(arrow->arrowType(), Qt::NoArrow) << name;
        const QImage drawn = arrow->icon().pixmap(20, 20).toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_GT(inked, 10) << name;
    }
    // A press on a chevron glides the strip 180 px, not in one jump, and never past its start.
    auto* strip = text->findChild<QScrollArea*>();
    ASSERT_NE(strip, nullptr);
    // Without at least 180 px of travel the strip would stop early and the value awaited below
    // would never be reached.
    ASSERT_GE(strip->horizontalScrollBar()->maximum(), 180);
    ASSERT_EQ(strip->horizontalScrollBar()->value(), 0);
    QTest::mouseClick(text->findChild<QToolButton*>("paletteRight"), Qt::LeftButton);
    // Read right after the click, before the glide has had time to arrive. A jump would show 180
    // here already.
    EXPECT_LT(strip->horizontalScrollBar()->value(), 180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->horizontalScrollBar()->value() == 180; }, 15000));
    QTest::mouseClick(text->findChild<QToolButton*>("paletteLeft"), Qt::LeftButton);
    // Two presses ask for 360 px to the left from a place no more than 180 px in, so the strip has
    // to stop at 0.
    QTest::mouseClick(text->findChild<QToolButton*>("paletteLeft"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->horizontalScrollBar()->value() == 0; }, 15000));
    // The chosen swatch is framed 3 px in the primary colour around a check of size 20.
    auto* marked = text->findChild<QToolButton*>("swatch:FF20242C");
    ASSERT_NE(marked, nullptr);
    ASSERT_TRUE(marked->isChecked());
    EXPECT_EQ(marked->iconSize(), QSize(20, 20));
    // One side of a 3 px frame on a swatch 34 px high has about 3 * 34 = 102 such pixels, so even
    // part of the frame passes 60, while a thin line or the check alone should not be taken for
    // it.
    EXPECT_GT(primaryInk(marked), 3 * 20);
    EXPECT_EQ(primaryInk(text->findChild<QToolButton*>("swatch:FF000000")), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

TEST_F(DisplaySettingsTest, TheTitleDragsTheDialogSidewaysWithinTheWindowAndTheContentTakesAtMostHalfItsHeight)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* title = child<QWidget>(dialog, "displaySettingsTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->cursor().shape(), Qt::SizeAllCursor);
    auto* text = dialog->findChild<ZuvElidedLabel*>("displaySettingsTitleText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->maximumLines(), 2);
    EXPECT_EQ(text->shownText(), "Podešavanje prikaza");
    // The content scrolls inside at most 52 % of the window's height, by a bar 12 px thick.
    auto* page = dialog->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    // The upper limit for the 700 px window is int(700 * 0.52) = 364. The lower limit of 100 keeps
    // an area not yet laid out from passing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->height() > 100 && page->height() <= int(m_window.height() * 0.52); }, 15000))
        << page->height();
    EXPECT_EQ(page->verticalScrollBar()->width(), 12);
    EXPECT_TRUE(page->verticalScrollBar()->isVisible());

    // Measured in the window's coordinates, so a move of the window itself would not count as a
    // drag of the dialog.
    const auto centre = [&] { return dialog->mapTo(&m_window, dialog->rect().center()); };
    const QPoint start = centre();
    EXPECT_LE(std::abs(start.x() - m_window.width() / 2), 2);
    // 760 wide: the dialog may go (760 - 520 - 48) / 2 = 96 px either way, and no higher or lower.
    const QPoint grip(title->width() / 2, title->height() / 2);
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, grip);
    // The pointer also goes 30 px down, to show that the vertical part of a drag is dropped.
    QTest::mouseMove(title, grip + QPoint(40, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre().x() == start.x() + 40; }, 15000)) << centre().x();
    EXPECT_EQ(centre().y(), start.y());
    // The position is relative to the title, which has already moved 40 px with the dialog, so the
    // pointer ends well beyond the limit and the dialog stops at 96.
    QTest::mouseMove(title, grip + QPoint(300, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre().x() == start.x() + 96; }, 15000)) << centre().x();
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, grip + QPoint(300, 0));
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, grip);
    // This drag begins with the dialog 96 px right of the middle. It travels 192 px to the other
    // limit and stops there, however much further the pointer goes.
    QTest::mouseMove(title, grip - QPoint(1000, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre().x() == start.x() - 96; }, 15000)) << centre().x();
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, grip - QPoint(1000, 0));
    test::saveScreenshot(&m_window, "display_settings_dragged");
    // The keys stay with the dialog: Esc still closes it.
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

TEST_F(DisplaySettingsTest, NothingInTheDialogIsCut)
{
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    test::saveScreenshot(&m_window, "display_settings_whole");
    const QStringList cut = test::clippedTexts(dialog);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

TEST_F(DisplaySettingsTest, InANarrowWindowTheDialogStaysInsideItUncut)
{
    m_window.resize(640, 720);
    // The new width may take effect later than the call, and the dialog should be opened in a
    // window that is already narrow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.width() == 640; }, 15000));
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    test::saveScreenshot(&m_window, "display_settings_640");
    // The dialog's rectangle is carried into the window's coordinates, so that contains() compares
    // like with like and fails if any edge sticks out.
    const QRect inWindow(dialog->mapTo(&m_window, QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(m_window.rect().contains(inWindow)) << inWindow.x() << ',' << inWindow.y() << ' ' << inWindow.width() << 'x'
                                                    << inWindow.height();
    const QStringList cut = test::clippedTexts(dialog);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

// The palettes as scrolled to: the current colour's swatch is framed 3 px in the primary colour,
// the others 1 px in a faint black, 34 px square each.
TEST_F(DisplaySettingsTest, ThePalettesMarkTheCurrentColourWithAThickPrimaryFrame)
{
    AppAppearanceController::instance().reset();
    AppDisplaySettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* palette = child<QWidget>(dialog, "palette:Boja teksta");
    ASSERT_NE(palette, nullptr);
    auto* content = dialog->findChild<QScrollArea*>();
    ASSERT_NE(content, nullptr);
    // Scrolls the page to the palette first, as a widget scrolled out of view has an empty visible
    // region and the wait below would run out.
    content->ensureWidgetVisible(palette, 0, 40);
    QToolButton* marked = palette->findChild<QToolButton*>("swatch:FF20242C");
    QToolButton* other = palette->findChild<QToolButton*>("swatch:FF174A7E");
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked->isVisible() && !marked->visibleRegion().isEmpty(); }, 15000));
    EXPECT_EQ(marked->size(), QSize(34, 34));
    // Two swatches lie between the left edges, each 34 wide with a gap of 8: 2 * (34 + 8) = 84.
    EXPECT_EQ(other->x() - marked->x(), 2 * (34 + 8)) << "the current colour first, then black, then blue, 8 px apart";
    const QImage markedImage = marked->grab().toImage();
    const QImage otherImage = other->grab().toImage();
    // Two pixels in from the left edge, halfway down: inside a 3 px frame, past a 1 px one.
    EXPECT_EQ(markedImage.pixelColor(2, 17).rgb(), zuvButtonPrimaryColor().rgb());
    EXPECT_EQ(otherImage.pixelColor(2, 17).rgb(), QColor(0x17, 0x4A, 0x7E).rgb());
    // A line parts the sample rows from the colours: painted darker than the dialog across the
    // content, between the second row and "Boja teksta".
    auto* secondRow = dialog->findChild<QWidget*>("sampleRow2");
    ASSERT_NE(secondRow, nullptr);
    // The scroll area's inner widget is grabbed, not the area itself, so the picture also holds
    // what is scrolled out of view and the positions need no correction for scrolling.
    QWidget* body = content->widget();
    const int rowBottom = secondRow->mapTo(body, QPoint(0, secondRow->height())).y();
    const int paletteTop = palette->mapTo(body, QPoint(0, 0)).y();
    const QImage page = body->grab().toImage();
    // The first pixel row below the sample row serves as the dialog's ground colour, against which
    // the line is judged.
    const QColor ground = page.pixelColor(body->width() / 2, rowBottom + 1);
    bool ruled = false;
    for (int y = rowBottom + 1; y < paletteTop && !ruled; ++y) {
        bool across = true;
        // Samples the middle half of the width every 8 px, and one pixel that is not clearly
        // darker rules the row out. For a body 480 wide that is 30 samples from x = 120 to 352, so
        // stray text does not pass for a line.
        for (int x = body->width() / 4; x < body->width() * 3 / 4 && across; x += 8)
            across = page.pixelColor(x, y).lightness() < ground.lightness() - 20;
        ruled = across;
    }
    EXPECT_TRUE(ruled) << "no line between the sample rows and the colours";
    test::saveScreenshot(&m_window, "display_settings_palettes");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

} // namespace

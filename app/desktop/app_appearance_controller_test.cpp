/*
 * Tests the controller against a temporary preferences store, then the button, relief and row
 * computations on plain values, and finally the theme on real widgets. The fixture's tests share
 * the one controller of the process, which goes back to its defaults after each of them; tests
 * that apply the theme also put the program-wide look back through a scope guard. The widget tests
 * judge grabbed pixels and find helper layers by object name, so those names are part of what is
 * tested.
 */
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Points APPDATA at a temporary folder of its own for each test, so that a test begins with no
// stored settings and what it writes stays out of the user's preferences.
class AppearanceTest : public ::testing::Test
{
protected:
    // The reset() in the destructor still writes to the temporary folder, because a destructor's
    // body runs before the members are destroyed.
    AppearanceTest()
        : m_appData("APPDATA", m_dir.path())
    {}
    // Leave the process-wide controller at its defaults for the next test.
    ~AppearanceTest() override { c.reset(); }

    static QString key(const char* name) { return QString::fromLatin1(name); }
    // ASSERT_TRUE leaves put() alone and not the calling test: a failed write is reported, and the
    // test runs on.
    static void put(const char* name, const QVariant& value) { ASSERT_TRUE(ZuvPreferences::setValue(key(name), value)); }
    static QString stored(const char* name) { return ZuvPreferences::value(key(name)).toString(); }

private:
    // Declared before m_appData, which takes its path during construction; the folder also
    // outlives the variable that points to it.
    QTemporaryDir m_dir;
    test::ScopedEnv m_appData;

protected:
    AppAppearanceController& c = AppAppearanceController::instance();
};

TEST_F(AppearanceTest, FirstStartYieldsDefaultsAndRecordsTheMigrations)
{
    // Created before load(), so that the one announcement of the load is counted.
    QSignalSpy changed(&c, &AppAppearanceController::changed);
    c.load();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(c.depthPreview());
    EXPECT_FALSE(c.coloredButtons());
    EXPECT_EQ(c.coloredButtonColor().rgba(), 0xFF1565C0u);
    EXPECT_FALSE(c.fontFamily());
    EXPECT_EQ(c.fontSize(), 14);
    EXPECT_EQ(c.tableRowHeight(), 31);
    EXPECT_EQ(c.toolsBoxColor().rgba(), 0xFFDCEEFFu);
    EXPECT_EQ(c.menuColor().rgba(), 0xFFF0F1F4u);
    EXPECT_EQ(c.selectedMenuColor().rgba(), 0xFF1976D2u);
    EXPECT_EQ(c.textColor().rgba(), 0xFF20242Cu);
    EXPECT_EQ(c.windowColor().rgba(), 0xFFF8F9FFu);
    EXPECT_EQ(c.buttonColor().rgba(), 0xFFEFF1FAu);
    // The default selected colour is compared with the suggestion for the default button colour,
    // since no choice of the user is stored.
    EXPECT_EQ(c.selectedButtonColor().rgba(), AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(0xFFEFF1FA)).rgba());
    EXPECT_EQ(c.tableColors(), AppAppearanceController::defaultTablePalette());

    // With full alpha these numbers lie above the signed 32-bit range, so toInt() would fail on
    // them.
    EXPECT_EQ(stored("app_appearance_menu_color").toULongLong(), 0xFFF0F1F4ull);
    EXPECT_EQ(stored("app_appearance_selected_menu_color").toULongLong(), 0xFF1976D2ull);
    EXPECT_EQ(stored("app_appearance_menu_blue_v3"), "true");
    // Only the migrations write during a load.
    EXPECT_FALSE(ZuvPreferences::contains(key("app_appearance_font_size")));
}

TEST_F(AppearanceTest, MenuColourWithoutSelectedMenuColourIsReplacedByTheDefaults)
{
    // The selected colour is left out on purpose: its missing key is what makes load() replace the
    // pair, including the colour stored here.
    put("app_appearance_menu_color", quint32(0xFF112233));
    c.load();
    EXPECT_EQ(c.menuColor().rgba(), 0xFFF0F1F4u);
    EXPECT_EQ(c.selectedMenuColor().rgba(), 0xFF1976D2u);
}

TEST_F(AppearanceTest, OldLightBlueSelectedMenuColourMigratesOnceAndUserChoiceStaysAfterwards)
{
    put("app_appearance_menu_color", quint32(0xFFF0F1F4));
    // Both menu colours are present, so the first migration does not run, while the missing
    // menu_blue_v3 mark lets the second one replace the light blue.
    put("app_appearance_selected_menu_color", quint32(0xFFDCEEFF));
    c.load();
    EXPECT_EQ(c.selectedMenuColor().rgba(), 0xFF1976D2u);
    EXPECT_EQ(stored("app_appearance_selected_menu_color").toULongLong(), 0xFF1976D2ull);

    // The user picks the light blue again: it stays from now on.
    put("app_appearance_selected_menu_color", quint32(0xFFDCEEFF));
    c.load();
    EXPECT_EQ(c.selectedMenuColor().rgba(), 0xFFDCEEFFu);
}

TEST_F(AppearanceTest, StoredValuesOutsideTheBoundsAreClampedAndColouredButtonsForceDepth)
{
    // Written straight into the store, past the clamping in save(), so that load() has to bring
    // the values into range itself: 25 is above the maximum of 20, and 10 is below the minimum of
    // 28.
    put("app_appearance_font_size", 25.0);
    put("app_appearance_table_row_height", 10.0);
    // The two stored switches contradict each other, and the coloured buttons must win.
    put("app_appearance_colored_buttons", true);
    put("app_appearance_depth_preview", false);
    put("app_appearance_font_family", QString());
    c.load();
    EXPECT_EQ(c.fontSize(), 20);
    EXPECT_EQ(c.tableRowHeight(), 28);
    EXPECT_TRUE(c.depthPreview());
    EXPECT_FALSE(c.fontFamily()); // an empty family means the default font
}

TEST_F(AppearanceTest, SaveClampsStoresInOrderAndAnnouncesOnce)
{
    c.load();
    AppAppearanceValues v = c.values();
    // 9 and 70 lie outside 10 to 20 and 28 to 60, so 10 and 60 are expected in the store.
    v.fontSize = 9;
    v.tableRowHeight = 70;
    v.fontFamily = QStringLiteral("Arial");
    v.coloredButtons = true;
    v.depthPreview = false;
    v.textColor = 0xFF000000;
    // One standard role and one that the standard palette does not know: the first must replace
    // its entry, the second must be added.
    v.tableColors = {{QStringLiteral("header"), 0xFF123456}, {QStringLiteral("extra"), 0xFF654321}};
    QSignalSpy changed(&c, &AppAppearanceController::changed);
    c.save(v);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored("app_appearance_font_size").toDouble(), 10);
    EXPECT_EQ(stored("app_appearance_table_row_height").toDouble(), 60);
    EXPECT_EQ(stored("app_appearance_font_family"), "Arial");
    EXPECT_EQ(stored("app_appearance_depth_preview"), "true");
    EXPECT_EQ(stored("app_appearance_text_color").toULongLong(), 0xFF000000ull);
    // The palette is the standard one overlaid with the given map; extra roles are kept.
    EXPECT_EQ(stored("app_appearance_table_header").toULongLong(), 0xFF123456ull);
    // The footer was not in the given list, so it is stored with its standard colour.
    EXPECT_EQ(stored("app_appearance_table_footer").toULongLong(), 0xFFE0E4EAull);
    EXPECT_EQ(stored("app_appearance_table_extra").toULongLong(), 0xFF654321ull);
    EXPECT_EQ(c.tableColor("extra").rgba(), 0xFF654321u);

    // Saving no family removes the key; a reload reads back what was saved.
    v.fontFamily.reset();
    // v still holds 9 and 70, since save() works on a copy; they are clamped a second time.
    c.save(v);
    EXPECT_FALSE(ZuvPreferences::contains(key("app_appearance_font_family")));
    c.load();
    EXPECT_EQ(c.fontSize(), 10);
    EXPECT_EQ(c.textColor().rgba(), 0xFF000000u);
    EXPECT_EQ(c.tableColor("header").rgba(), 0xFF123456u);
}

TEST_F(AppearanceTest, ResetStoresEveryDefault)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // Moves two settings away from their defaults first, so that the reset has something to undo
    // both in memory and in the store.
    v.windowColor = 0xFF000000;
    v.fontSize = 18;
    c.save(v);
    c.reset();
    EXPECT_EQ(c.windowColor().rgba(), 0xFFF8F9FFu);
    EXPECT_EQ(stored("app_appearance_font_size").toDouble(), 14);
    // The derived colour is compared with its literal value here, which also fixes the result of
    // the suggestion for the default button colour.
    EXPECT_EQ(stored("app_appearance_selected_button_color").toULongLong(), 0xFFA4B0E3ull);
}

TEST_F(AppearanceTest, EffectiveSelectedButtonColourFollowsTheColouredButtonColour)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // A pure green is far from what would be suggested for the default button colour, so the check
    // shows that the user's own choice is used while coloured buttons are off.
    v.selectedButtonColor = 0xFF00FF00;
    c.save(v);
    EXPECT_EQ(c.effectiveSelectedButtonColor().rgba(), 0xFF00FF00u);
    v.coloredButtons = true;
    v.coloredButtonColor = 0xFF2E7D32;
    c.save(v);
    EXPECT_EQ(c.effectiveSelectedButtonColor(), AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(0xFF2E7D32)));
}

TEST_F(AppearanceTest, TableColourWithEmptyPaletteAnswersTheStandardColour)
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // save() builds its palette from the standard one, so even an empty list leaves the six
    // standard roles in memory.
    v.tableColors.clear();
    c.save(v);
    EXPECT_EQ(c.tableColor("header").rgba(), 0xFFE0E4EAu);
}

TEST(AppearanceColours, ReadableForegroundAndSuggestedSelectedColour)
{
    struct Case
    {
        QRgb background;
        QRgb text;
    };
    // White is expected on the dark grounds and 0xFF20242C on the light ones, with black and white
    // themselves as the two ends.
    const Case cases[] = {
        {0xFF1976D2, 0xFFFFFFFF}, {0xFF1565C0, 0xFFFFFFFF}, {0xFFF0F1F4, 0xFF20242C},
        {0xFFEFF1FA, 0xFF20242C}, {0xFFBBDEFB, 0xFF20242C}, {0xFF000000, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFF20242C},
    };
    for (const Case& k : cases)
        EXPECT_EQ(AppAppearanceController::readableForeground(QColor::fromRgba(k.background)).rgba(), k.text) << std::hex << k.background;

    // The selected-button colours the display settings offer for their panel colours.
    const std::pair<QRgb, QRgb> suggested[] = {{0xFFEFF1FA, 0xFFA4B0E3}, {0xFFE3E8F2, 0xFFA3B3D4}, {0xFFDCEEFF, 0xFF7DC0FF},
                                               {0xFFDDEFE0, 0xFF9ED2A7}, {0xFFFFE8C8, 0xFFFFC26D}, {0xFFCADCF2, 0xFF83ADE1},
                                               {0xFF3C4655, 0xFF303844}};
    for (const auto& [from, to] : suggested) {
        const QColor got = AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(from));
        // The way through HSL and back works with fractions, so a channel may differ by one step
        // after rounding. Alpha is carried along and must match exactly.
        EXPECT_NEAR(got.red(), qRed(to), 1) << std::hex << from;
        EXPECT_NEAR(got.green(), qGreen(to), 1) << std::hex << from;
        EXPECT_NEAR(got.blue(), qBlue(to), 1) << std::hex << from;
        EXPECT_EQ(got.alpha(), 255);
    }
}

TEST(AppearanceButtons, ButtonStyleByState)
{
    // A light base and a dark selected colour need different text colours, so a foreground worked
    // out from the wrong ground would show.
    const QColor base = QColor::fromRgba(0xFFEFF1FA), selected = QColor::fromRgba(0xFF1976D2);
    const ZuvButtonStyle style = zuvAppearanceButtonStyle(base, selected, true);
    const ZuvButtonLook idle = style.resolve({});
    EXPECT_EQ(idle.background, base);
    EXPECT_EQ(idle.foreground.rgba(), 0xFF20242Cu);
    EXPECT_TRUE(idle.overlay);
    EXPECT_EQ(idle.elevation, 5);
    EXPECT_EQ(idle.shadow.rgba(), 0x66000000u);
    const ZuvButtonLook hovered = style.resolve({.hovered = true});
    EXPECT_EQ(hovered.background, selected);
    EXPECT_EQ(hovered.foreground.rgba(), 0xFFFFFFFFu);
    EXPECT_FALSE(hovered.overlay);
    EXPECT_EQ(style.resolve({.pressed = true}).elevation, 0);
    // Disabled and hovered together: the faded base must win over the selected colour, and the
    // button must lie flat.
    const ZuvButtonLook disabled = style.resolve({.disabled = true, .hovered = true});
    // 0.38 of 255 is 96.9, so the alpha comes out as 97.
    EXPECT_EQ(disabled.background.alpha(), qRound(255 * 0.38));
    EXPECT_EQ(disabled.elevation, 0);
    // Without the depth look the elevation keeps its initial -1, which leaves it to the toolkit.
    EXPECT_EQ(zuvAppearanceButtonStyle(base, selected).resolve({}).elevation, -1);
}

TEST(AppearanceButtons, PressedReliefMovesTheContentDownWithAThinBottomEdge)
{
    const QColor base = QColor::fromRgba(0xFFEFF1FA), selected = QColor::fromRgba(0xFFA4B0E3);
    // No own background is passed, so the colour comes from base here and from selected once the
    // button is pressed.
    const ZuvReliefLook released = zuvReliefLook({}, base, selected);
    EXPECT_TRUE(released.painted);
    EXPECT_EQ(released.contentShiftY, -1);
    EXPECT_EQ(released.bottomEdgeWidth, 4);
    EXPECT_EQ(released.topEdgeWidth, 1.5);
    EXPECT_EQ(released.gradientBottom, base);
    // The top of the gradient is mixed towards white while released and towards black while
    // pressed. Comparing its lightness with the colour at the bottom tells the two directions
    // apart without fixing exact colours.
    EXPECT_GT(released.gradientTop.lightness(), base.lightness());
    const ZuvReliefLook pressed = zuvReliefLook({.pressed = true}, base, selected);
    EXPECT_EQ(pressed.contentShiftY, 2);
    EXPECT_EQ(pressed.bottomEdgeWidth, 1);
    EXPECT_EQ(pressed.gradientBottom, selected);
    EXPECT_LT(pressed.gradientTop.lightness(), selected.lightness());
    EXPECT_FALSE(zuvReliefLook({.disabled = true}, base, selected).painted);
    // A button's own opaque background wins over the base and selected colours.
    EXPECT_EQ(zuvReliefLook({}, base, selected, QColor(Qt::red)).gradientBottom, QColor(Qt::red));
}

TEST(AppearanceRows, TableRowHeightFollowsTheTextScaleAndNeverCutsTheText)
{
    // 13 px: the line fits 19 px with every sans face the machine may fall back to (Noto Sans at
    // 14 px needs 19.08).
    QFont font;
    font.setPixelSize(13);
    const double line = QFontMetricsF(font).height();
    // The next check relies on this: 19 + 12 = 31, so with a taller line the font, and not the
    // base height, would decide the result.
    ASSERT_LE(line, 19) << "the sample font is taller than this case assumes";
    EXPECT_EQ(zuvTableRowHeight(31, font, 1.0), 31);
    // The font is measured at 13 * 1.2 = 15.6, rounded to 16 px. Its line plus 12 must not exceed
    // 38 for the base height to decide.
    EXPECT_EQ(zuvTableRowHeight(31, font, 1.2), 38); // 37.2 rounded up
    // A row height below what the font needs gives the line plus 12.
    QFont large;
    // Large enough for the line plus 12 to pass the base height of 28, so the other side of the
    // maximum is tested.
    large.setPixelSize(20);
    EXPECT_EQ(zuvTableRowHeight(28, large, 1.0), int(std::ceil(QFontMetricsF(large).height() + 12)));
}

TEST_F(AppearanceTest, InstalledControllerFeedsTheGridAndTheDialogs)
{
    AppAppearanceController::installIntoScreens();
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // Names the header alone, so that the footer checked below has to come from the standard
    // palette.
    v.tableColors = {{QStringLiteral("header"), 0xFF010203}};
    v.menuColor = 0xFF445566;
    v.selectedMenuColor = 0xFF778899;
    v.selectedButtonColor = 0xFF00AA00;
    v.tableRowHeight = 40;
    // Listens on the grid's own announcer and not on the controller, which shows that
    // installIntoScreens() passes the signal on.
    QSignalSpy gridsTold(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed);
    c.save(v);
    EXPECT_GE(gridsTold.count(), 1) << "grids on screen are told to repaint";
    ZuvTableAppearance& table = ZuvTableAppearance::current();
    // Read through the installed callbacks after the save, so a value copied at installation would
    // show up as the old colour.
    EXPECT_EQ(table.tableColor("header").rgba(), 0xFF010203u);
    EXPECT_EQ(table.tableColor("footer").rgba(), 0xFFE0E4EAu);
    EXPECT_EQ(table.menuColor().rgba(), 0xFF445566u);
    EXPECT_EQ(table.selectedMenuColor().rgba(), 0xFF778899u);
    // The callback multiplies by the font size over 14; at the default size of 14 the height of 40
    // stays as it is.
    EXPECT_EQ(table.rowHeight(), 40);
    EXPECT_EQ(ZuvConfirmDialog::selectedButtonColor().rgba(), 0xFF00AA00u);
}

// The program-wide look (style sheet, palette, font) as it is now, put back when the guard goes.
[[nodiscard]] auto keptProgramLook()
{
    // Palette and font are copied into the guard now, before a theme changes them. The caller has
    // to keep the guard in a named variable; a discarded one would put the look back at once.
    return qScopeGuard([palette = QApplication::palette(), font = QApplication::font()] {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
}

TEST_F(AppearanceTest, ThemeFollowsEveryChangeOnOpenWidgets)
{
    // The program-wide look is put back when the test ends.
    const QFont font = QApplication::font();
    const auto restore = keptProgramLook();
    // Context object of the connection below. As a local it is destroyed before the guard runs and
    // before the fixture's reset(), so that last changed() does not apply the theme once more.
    QObject following;
    QObject::connect(&c, &AppAppearanceController::changed, &following, [this] { AppAppearanceTheme::apply(c); });
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    auto* label = new QLabel(QStringLiteral("Primer kartice i teksta u programu"));
    auto* plain = new QPushButton(QStringLiteral("Probno dugme"));
    auto* selected = new QPushButton(QStringLiteral("Selektovano"));
    selected->setCheckable(true);
    selected->setChecked(true);
    // A heading of a design size, which has a font of its own.
    auto* heading = new QLabel(QStringLiteral("Naslov"));
    zuvSetDesignFont(heading, 21, QFont::Bold);
    // Taken before a theme is applied, as the reference for the scaling and for the way back to
    // the original size.
    const double headingBefore = heading->font().pointSizeF();
    layout->addWidget(label);
    layout->addWidget(plain);
    layout->addWidget(selected);
    layout->addWidget(heading);
    page.resize(520, 80);
    page.show();

    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.windowColor = 0xFFFFF8E8;
    v.textColor = 0xFF174A7E;
    v.fontSize = 20;
    v.depthPreview = true;
    c.save(v);
    // Lets pending style, palette and font events reach the widgets before their look is read.
    QApplication::processEvents();
    EXPECT_EQ(page.palette().color(QPalette::Window).rgba(), 0xFFFFF8E8u);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), 0xFF174A7Eu);
    // The raised buttons are drawn with gradients in the style sheet, so this word tells whether
    // the depth look is on; it must be gone again after the reset.
    EXPECT_TRUE(qApp->styleSheet().contains("qlineargradient"));
    const double before = label->font().pointSizeF();
    // Sizes are scaled relative to the default setting of 14: at 20, a program font of 9 points
    // would become 9 * 20 / 14, about 12.86.
    EXPECT_NEAR(QApplication::font().pointSizeF(), font.pointSizeF() * 20 / 14, 0.01);
    // The heading has a font of its own and must still grow by the same factor, while its weight
    // stays bold.
    EXPECT_NEAR(heading->font().pointSizeF(), headingBefore * 20 / 14, 0.01);
    EXPECT_EQ(heading->font().weight(), QFont::Bold);
    test::saveScreenshot(&page, "appearance_depth_buttons");

    c.reset();
    QApplication::processEvents();
    EXPECT_EQ(page.palette().color(QPalette::Window).rgba(), 0xFFF8F9FFu);
    EXPECT_LT(label->font().pointSizeF(), before);
    EXPECT_NEAR(heading->font().pointSizeF(), headingBefore, 0.01);
    EXPECT_FALSE(qApp->styleSheet().contains("qlineargradient"));
}

// What cannot be used is drawn greyed under every theme: a disabled label and field paint their
// text between the theme's text colour and its ground, an enabled one in the text colour itself.
TEST_F(AppearanceTest, DisabledTextsAreGreyedUnderTheTheme)
{
    const auto restore = keptProgramLook();
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // Black text on a white ground leaves the widest room for a grey in between, which the limits
    // below rely on.
    v.windowColor = 0xFFFFFFFF;
    v.textColor = 0xFF000000;
    c.save(v);
    AppAppearanceTheme::apply(c);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* enabled = new QLabel(QStringLiteral("Dostupno"));
    auto* disabled = new QLabel(QStringLiteral("Nedostupno"));
    disabled->setEnabled(false);
    auto* field = new QLineEdit(QStringLiteral("Zaključano polje"));
    field->setEnabled(false);
    layout->addWidget(enabled);
    layout->addWidget(disabled);
    layout->addWidget(field);
    page.show();
    // The pixels are grabbed below, so the window has to be on screen and painted first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_NE(grey.rgb(), QColor(Qt::black).rgb());
    // On a scale of 0 to 255 these limits keep the grey clearly apart from the black text and from
    // the white ground.
    EXPECT_GT(grey.lightness(), 100);
    EXPECT_LT(grey.lightness(), 230);
    // Finds the darkest pixel of the widget as drawn. On a white ground that is the core of the
    // letters, since their smoothed edges are lighter.
    const auto darkest = [](QWidget* w) {
        const QImage shot = w->grab().toImage();
        int least = 255;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    // The enabled label comes close to black; the disabled one has to stay well above that, with a
    // gap between the two limits for differences in font rendering.
    EXPECT_LT(darkest(enabled), 40);
    EXPECT_GT(darkest(disabled), 90) << "a disabled label drawn in the text colour";
    EXPECT_TRUE(test::paintedSomewhere(field->grab().toImage(), field->rect(), grey));
    test::saveScreenshot(&page, "appearance_disabled_texts");
}

// A change of the look blends into an open window over a fifth of a second: at first the window
// still shows its earlier colour under a layer the pointer passes through, then the new one.
TEST_F(AppearanceTest, AChangeOfTheLookBlendsIntoTheOpenWindows)
{
    const auto restore = keptProgramLook();
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.windowColor = 0xFFF8F9FF;
    c.save(v);
    // Applied without a blend, so the window has settled in its first colour before the change
    // under test.
    AppAppearanceTheme::apply(c);
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The middle of the 300 by 200 window. It has no children, so this pixel shows the plain
    // window colour.
    const QPoint inside(150, 100);
    ASSERT_EQ(window.grab().toImage().pixel(inside), 0xFFF8F9FFu);

    v.windowColor = 0xFF203040;
    c.save(v);
    AppAppearanceTheme::applyBlending(c);
    // Looked for among the direct children, because the layer has to lie over the whole window and
    // not inside some other widget.
    auto* layer = window.findChild<QWidget*>(QStringLiteral("zuvThemeFade"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_EQ(AppAppearanceTheme::kThemeChangeMs, 200);
    auto* blend = layer->findChild<QVariantAnimation*>();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->duration(), 200);
    // The palette already holds the new colour while the layer above still shows the old one: the
    // blend is a picture on top and does not delay the change itself.
    EXPECT_EQ(window.palette().color(QPalette::Window).rgba(), 0xFF203040u) << "the new look is set at once";
    EXPECT_EQ(layer->grab().toImage().pixel(inside), 0xFFF8F9FFu) << "the blend starts from the earlier look";
    // Becomes null once the layer is deleted, which marks the end of the blend. The 5 seconds are
    // an upper limit for a slow machine, far above the 200 ms of the animation.
    QPointer<QWidget> held(layer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held; }, 5000));
    // With the layer gone, the window's own drawing has to show the new colour.
    EXPECT_EQ(window.grab().toImage().pixel(inside), 0xFF203040u);
}

// A widget a button holds of its own (a busy mark) is not taken for the relief's layer.
TEST_F(AppearanceTest, AButtonsOwnChildIsNoReliefLayer)
{
    QPushButton button(QStringLiteral("Sačuvaj"));
    // The button owns the label as its parent, so it is a child widget just as a relief layer
    // would be; that alone must not count as a blend in progress.
    new QLabel(QStringLiteral("…"), &button);
    EXPECT_FALSE(AppAppearanceTheme::reliefMix(&button));
}

// A change of look during a blend replaces only the blend: what the window holds stays.
TEST_F(AppearanceTest, AChangeDuringABlendKeepsTheWindowsContent)
{
    const auto restore = keptProgramLook();
    QWidget window;
    window.resize(300, 200);
    // The window owns the label. The QPointer becomes null if the label is deleted early, which
    // turns a lost child into a clean test failure instead of an access to freed memory.
    QPointer<QWidget> content = new QLabel(QStringLiteral("Sadržaj"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppAppearanceValues v = AppAppearanceValues::defaults();
    // The loop does not run the event loop between its rounds, so the second and third colours
    // arrive while the blend before them is still under way.
    for (const QRgb colour : {0xFF203040u, 0xFF405060u, 0xFFF8F9FFu}) {
        v.windowColor = colour;
        c.save(v);
        AppAppearanceTheme::applyBlending(c);
        ASSERT_TRUE(content) << "the window's content survives the change to " << std::hex << colour;
        // Exactly one layer: the earlier one has to be gone already, since a layer that merely
        // waits for its deletion would still be found as a child.
        EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("zuvThemeFade"), Qt::FindDirectChildrenOnly).size(), 1);
    }
}

// The program's look with a green selected colour, easy to find among the toolkit's greys; the
// plain look comes back when the returned guard goes.
[[nodiscard]] auto greenSelectedLook(AppAppearanceController& c)
{
    // Taken before apply() changes it. The guard clears the style sheet and puts this palette
    // back; the controller's values are left to the fixture's destructor.
    const QPalette palette = QApplication::palette();
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.selectedButtonColor = 0xFF2E7D32;
    c.save(v);
    AppAppearanceTheme::apply(c);
    return qScopeGuard([palette] {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
    });
}

TEST_F(AppearanceTest, IconButtonsTakeTheSelectedColourOnlyWhileEnabled)
{
    const auto restore = greenSelectedLook(c);
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    // Two checked buttons of the same size that differ in being enabled, so a difference in colour
    // can come from that alone.
    QToolButton* buttons[2];
    for (QToolButton*& b : buttons) {
        b = new QToolButton;
        b->setCheckable(true);
        b->setChecked(true);
        b->setFixedSize(40, 40);
        layout->addWidget(b);
    }
    buttons[1]->setEnabled(false);
    page.show();
    QApplication::processEvents();
    // The toolkit may shade a checked button a little; the green of the selected colour shows.
    const auto greenish = [](QToolButton* b) {
        // The middle of the 40 by 40 button, which carries neither text nor icon that could cover
        // the ground.
        const QColor centre = b->grab().toImage().pixelColor(20, 20);
        // The selected colour has green 125 against red 46 and blue 50, a lead of 79 and 75.
        // Asking for more than 40 leaves room for shading, while a grey with equal channels cannot
        // pass.
        return centre.green() > centre.red() + 40 && centre.green() > centre.blue() + 40;
    };
    EXPECT_TRUE(greenish(buttons[0]));
    EXPECT_FALSE(greenish(buttons[1])) << "a disabled checked icon button keeps the toolkit's look";
}

// Every hidden password field of the program shows "•" for each typed character.
TEST_F(AppearanceTest, HiddenPasswordsShowABulletPerCharacter)
{
    const auto restore = greenSelectedLook(c);
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    auto* password = new QLineEdit(&page);
    password->setEchoMode(QLineEdit::Password);
    // Five letters, hence the five bullets expected below.
    password->setText(QStringLiteral("tajna"));
    layout->addWidget(password);
    page.show();
    QApplication::processEvents();
    // 0x2022 is the code point of the bullet. The style is asked first, then the text that the
    // field really displays.
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
    EXPECT_EQ(password->displayText(), QString(5, QChar(0x2022)));
}

// A tab bar with the keyboard marks its current tab as a focused button is marked, in the
// selected colour; without the keyboard, and on the other tabs, the toolkit's look stays.
TEST_F(AppearanceTest, AFocusedTabBarMarksItsCurrentTabInTheSelectedColour)
{
    const auto restore = greenSelectedLook(c);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* field = new QLineEdit(&page);
    auto* tabs = new QTabBar(&page);
    tabs->addTab(QStringLiteral("Izlazne otpremnice"));
    tabs->addTab(QStringLiteral("Ulazne otpremnice"));
    layout->addWidget(field);
    layout->addWidget(tabs);
    page.show();
    page.activateWindow();
    // A widget receives the keyboard focus only in an active window, so the key presses below
    // would go astray without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    const QColor selected = c.selectedButtonColor();
    // Share of a tab's area that has exactly the selected colour. The tab is taken 4 pixels in on
    // each side, so that borders and rounded corners do not count.
    const auto shareOfSelected = [&](int index) {
        const QImage look = tabs->grab().toImage();
        const QRect tab = tabs->tabRect(index).adjusted(4, 4, -4, -4);
        int n = 0;
        for (int y = tab.top(); y <= tab.bottom(); ++y)
            for (int x = tab.left(); x <= tab.right(); ++x)
                n += look.pixelColor(x, y).rgb() == selected.rgb();
        return double(n) / (tab.width() * tab.height());
    };
    // Starts with the keyboard in the field, so the size recorded next belongs to a tab bar
    // without focus.
    field->setFocus();
    QApplication::processEvents();
    const QSize plain = tabs->tabRect(0).size();
    // Moves on with a real Tab key, so the focus reaches the tab bar as it does for someone using
    // the keyboard.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->hasFocus(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(tabs->tabRect(0).size(), plain) << "the tab keeps its size";
    // The tab's text covers part of the area, so a share well below 1 is enough. The other tab
    // gets a small tolerance instead of zero.
    EXPECT_GT(shareOfSelected(0), 0.3) << "the current tab shows the focus";
    EXPECT_LT(shareOfSelected(1), 0.05) << "another tab does not";
    zuv::test::saveScreenshot(&page, QStringLiteral("tab_bar_focused"));
    // Shift and Tab lead back to the field, and the mark has to disappear together with the focus.
    QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    EXPECT_LT(shareOfSelected(0), 0.05) << "without the keyboard the tab is plain";
}

// Lighter at the top than near the bottom: the raised look; darker: the pressed one.
bool raised(QWidget* button)
{
    const QImage look = button->grab().toImage();
    // Compares two points of the middle column, both a few pixels inside the button so that the
    // edge lines at the top and bottom do not decide the result.
    const int x = look.width() / 2;
    return QColor(look.pixel(x, 5)).lightness() > QColor(look.pixel(x, look.height() - 7)).lightness();
}

TEST_F(AppearanceTest, DepthButtonBlendsIntoItsPressedLookUnderALayerThePointerPassesThrough)
{
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    // Puts the controller and the theme back first and the toolkit's own palette and font last,
    // because applying the theme would overwrite them. The guard refers to the two locals above,
    // which therefore have to be declared before it.
    auto restore = qScopeGuard([&] {
        c.reset();
        AppAppearanceTheme::apply(c);
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.depthPreview = true;
    c.save(v);
    AppAppearanceTheme::apply(c);
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    auto* button = new QPushButton(QStringLiteral("Sačuvaj"));
    auto* idle = new QPushButton(QStringLiteral("Otkaži"));
    // Gives the gradient enough height for its top and bottom to differ clearly when raised()
    // samples them.
    button->setMinimumHeight(44);
    idle->setMinimumHeight(44);
    layout->addWidget(button);
    layout->addWidget(idle);
    page.resize(360, 80);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Events sent to the window pass through Qt's search for the widget under the pointer. Sent to
    // the button directly, they would reach it even if a layer were in the way.
    QWindow* window = page.windowHandle();
    const QPoint at = button->mapTo(&page, button->rect().center());
    // The look before the press, which the first picture of the blend has to match pixel for
    // pixel.
    const QImage before = button->grab().toImage();
    ASSERT_TRUE(raised(button));

    // Through the window, as the pointer reaches it: the press starts from the look shown before.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(button->isDown());
    ASSERT_TRUE(AppAppearanceTheme::reliefMix(button));
    // A mix of 0 means that the blend has started but not yet moved, so the button still looks
    // released although it is already down.
    EXPECT_EQ(*AppAppearanceTheme::reliefMix(button), 0.0);
    EXPECT_EQ(button->grab().toImage(), before);
    auto* layer = button->findChild<QWidget*>(QStringLiteral("zuvReliefLayer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), button->rect());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt() passes over widgets that are transparent for the mouse, so it gives the same
    // answer as a real pointer would get.
    EXPECT_EQ(page.childAt(at), button) << "the pointer finds the button, not the layer";
    // reliefMix() holds a value only while a blend runs, so an empty result marks its end. The
    // long limit is for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppAppearanceTheme::reliefMix(button); }, 15000));
    EXPECT_FALSE(raised(button)) << "the pressed look after the blend";
    EXPECT_TRUE(button->isDown());

    // The release completes the first click and starts the blend back, during which the next click
    // is made.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicked.count(), 1);
    // A click while the layer lies over the button still reaches the button.
    ASSERT_TRUE(AppAppearanceTheme::reliefMix(button));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    // Two clicks in all: the one that was interrupted by the wait and the one made through the
    // layer.
    EXPECT_EQ(clicked.count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppAppearanceTheme::reliefMix(button); }, 15000));
    EXPECT_TRUE(raised(button));

    // Buttons that do not change have no layer and run no animation.
    QTest::mouseMove(window, idle->mapTo(&page, idle->rect().center()));
    QApplication::processEvents();
    EXPECT_FALSE(AppAppearanceTheme::reliefMix(idle));
    // Searches everything below the page, so an animation left behind on either button would be
    // found as well.
    EXPECT_TRUE(page.findChildren<QVariantAnimation*>().isEmpty());
    // The layer has to be deleted after the blend and not just hidden, since a hidden child would
    // still be listed here.
    EXPECT_TRUE(button->findChildren<QWidget*>().isEmpty());
    test::saveScreenshot(&page, "appearance_depth_after_click");
}

} // namespace

/*
 * Holds the appearance settings of the process in memory, persists them through ZuvPreferences,
 * and computes button looks, relief looks and row heights. load() and save() both bring the values
 * into range, replace m_values and emit changed(); the accessors read memory and not the store, so
 * screens refresh by following that signal. installIntoScreens() gives the grid and the dialogs
 * callbacks that ask the singleton when they are called. The functions at the end keep no state
 * and work on the colours, states and fonts passed to them.
 */
#include "app/desktop/app_appearance_controller.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table_appearance.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>
#include <utility>

namespace zuv {

namespace {

// Names of the stored settings. Changing one leaves the value already saved under the old name
// behind, and load() then no longer finds it.
const QString kDepth = QStringLiteral("app_appearance_depth_preview");
const QString kColored = QStringLiteral("app_appearance_colored_buttons");
const QString kColoredColor = QStringLiteral("app_appearance_colored_button_color");
const QString kFontFamily = QStringLiteral("app_appearance_font_family");
const QString kFontSize = QStringLiteral("app_appearance_font_size");
const QString kRowHeight = QStringLiteral("app_appearance_table_row_height");
const QString kToolsBox = QStringLiteral("app_appearance_tools_box_color");
const QString kMenu = QStringLiteral("app_appearance_menu_color");
const QString kSelectedMenu = QStringLiteral("app_appearance_selected_menu_color");
const QString kMenuBlueV3 = QStringLiteral("app_appearance_menu_blue_v3");
const QString kText = QStringLiteral("app_appearance_text_color");
const QString kWindow = QStringLiteral("app_appearance_window_color");
const QString kButton = QStringLiteral("app_appearance_button_color");
const QString kSelectedButton = QStringLiteral("app_appearance_selected_button_color");
// The role name is appended, so the header colour is stored under app_appearance_table_header.
const QString kTablePrefix = QStringLiteral("app_appearance_table_");

// Applied by load() as well as save(), so a value edited in the store is held to the same range: a
// font size of 25 becomes 20, a row height of 10 becomes 28.
constexpr double kMinFont = 10, kMaxFont = 20, kMinRow = 28, kMaxRow = 60;

// The fallback applies when nothing is stored. A stored text other than "true" or "1" reads as
// false, even where the fallback is true.
bool storedBool(const QString& key, bool fallback)
{
    const QVariant v = ZuvPreferences::value(key);
    if (!v.isValid())
        return fallback;
    // The INI store gives texts back; a bool written by us reads "true" / "false".
    const QString text = v.toString().trimmed().toLower();
    return text == u"true" || text == u"1";
}

// Colours are stored as decimal ARGB numbers. Text that is not such a number, an empty one
// included, gives the fallback, and so does a number above 32 bits, which the conversion to QRgb
// would otherwise cut down to some unrelated colour.
QRgb storedColor(const QString& key, QRgb fallback)
{
    bool ok = false;
    const qulonglong v = ZuvPreferences::value(key).toString().trimmed().toULongLong(&ok);
    return ok && v <= 0xFFFFFFFFULL ? QRgb(v) : fallback;
}

double storedReal(const QString& key, double fallback)
{
    const std::optional<double> v = ZuvPreferences::number(key);
    return v ? *v : fallback;
}

// Scales the alpha the colour already has instead of replacing it: 0.5 with a share of 0.38 gives
// 0.19.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

// A plain AppAppearanceValues has an empty palette; this one fills in the six standard roles and
// derives the selected button colour from the button colour. It must not call instance(), because
// the controller's own m_values is initialised from here while instance() is still constructing
// it.
AppAppearanceValues AppAppearanceValues::defaults()
{
    AppAppearanceValues v;
    v.selectedButtonColor = AppAppearanceController::suggestedSelectedButtonColor(QColor::fromRgba(v.buttonColor)).rgba();
    v.tableColors = AppAppearanceController::defaultTablePalette();
    return v;
}

AppAppearanceController& AppAppearanceController::instance()
{
    static AppAppearanceController* controller = new AppAppearanceController; // lives as long as the process
    return *controller;
}

const AppTablePalette& AppAppearanceController::defaultTablePalette()
{
    static const AppTablePalette palette{
        {QStringLiteral("background"), 0xFFF8F9FF}, {QStringLiteral("inactive"), 0xFFBBDEFB},
        {QStringLiteral("selected"), 0xFF1976D2},   {QStringLiteral("header"), 0xFFE0E4EA},
        {QStringLiteral("footer"), 0xFFE0E4EA},     {QStringLiteral("title"), 0xFFF0F1F4},
    };
    return palette;
}

// Turns a refused write into an AppError, which also skips the writes that the caller still had to
// make.
void AppAppearanceController::store(const QString& key, const QVariant& value)
{
    if (!ZuvPreferences::setValue(key, value))
        throw AppError(QStringLiteral("Podešavanje izgleda nije sačuvano."));
}

void AppAppearanceController::load()
{
    AppAppearanceValues v = AppAppearanceValues::defaults();
    v.depthPreview = storedBool(kDepth, false);
    v.coloredButtons = storedBool(kColored, false);
    v.coloredButtonColor = storedColor(kColoredColor, v.coloredButtonColor);
    // Coloured buttons imply the depth look whatever was stored for it; save() keeps the same
    // rule.
    if (v.coloredButtons)
        v.depthPreview = true;
    v.tableRowHeight = std::clamp(storedReal(kRowHeight, 31), kMinRow, kMaxRow);
    const QString family = ZuvPreferences::value(kFontFamily).toString();
    v.fontFamily = family.isEmpty() ? std::nullopt : std::optional<QString>(family);
    v.fontSize = std::clamp(storedReal(kFontSize, 14), kMinFont, kMaxFont);
    v.toolsBoxColor = storedColor(kToolsBox, v.toolsBoxColor);

    // An earlier version kept a menu colour without a selected one; both start over from the
    // defaults so that the pair stays readable together.
    if (!ZuvPreferences::contains(kSelectedMenu)) {
        // Both are written before they are read back below. The selected colour then exists in the
        // store, which keeps this step from running at the next start.
        store(kMenu, quint32(0xFFF0F1F4));
        store(kSelectedMenu, quint32(0xFF1976D2));
    }
    v.menuColor = storedColor(kMenu, 0xFFF0F1F4);
    v.selectedMenuColor = storedColor(kSelectedMenu, 0xFF1976D2);
    if (!storedBool(kMenuBlueV3, false)) {
        // The old light-blue selected entry was hard to see on the menu colour.
        if (v.selectedMenuColor == 0xFFDCEEFF) {
            v.selectedMenuColor = 0xFF1976D2;
            store(kSelectedMenu, quint32(v.selectedMenuColor));
        }
        // Recorded even when nothing was replaced, so that a light blue chosen later is left
        // alone.
        store(kMenuBlueV3, true);
    }

    v.textColor = storedColor(kText, v.textColor);
    v.windowColor = storedColor(kWindow, v.windowColor);
    v.buttonColor = storedColor(kButton, v.buttonColor);
    // Needs the button colour loaded just above: without a stored choice, the suggestion follows
    // the user's button colour and not the default one.
    v.selectedButtonColor = storedColor(kSelectedButton, suggestedSelectedButtonColor(QColor::fromRgba(v.buttonColor)).rgba());
    for (auto& [role, color] : v.tableColors)
        color = storedColor(kTablePrefix + role, color);

    // Values become current only after the migration writes have succeeded; if one throws, the
    // earlier values stay in force and nothing is announced.
    m_values = v;
    emit changed();
}

void AppAppearanceController::save(const AppAppearanceValues& given)
{
    AppAppearanceValues v = given;
    v.depthPreview = given.depthPreview || given.coloredButtons;
    if (v.fontFamily && v.fontFamily->isEmpty())
        v.fontFamily.reset();
    v.fontSize = std::clamp(given.fontSize, kMinFont, kMaxFont);
    v.tableRowHeight = std::clamp(given.tableRowHeight, kMinRow, kMaxRow);
    // Starting from the standard palette lets a partial list, such as the header alone, still
    // store the six standard roles. Other roles are appended after them.
    v.tableColors = defaultTablePalette();
    for (const auto& [role, color] : given.tableColors) {
        auto it = std::find_if(v.tableColors.begin(), v.tableColors.end(), [&](const auto& e) { return e.first == role; });
        if (it != v.tableColors.end())
            it->second = color;
        else
            v.tableColors.append({role, color});
    }
    // Screens see the new look at once; the writes follow, and the announcement comes last. When a
    // write fails the screens are still told, so that they show what is in force for this run.
    m_values = v;
    // A destructor sends the signal so that it also goes out when a store() below throws. The
    // slots therefore run inside a destructor and must not let an exception escape, which would
    // end the program.
    struct Announce
    {
        AppAppearanceController* c;
        ~Announce() { emit c->changed(); }
    } announce{this};

    store(kDepth, v.depthPreview);
    store(kColored, v.coloredButtons);
    store(kColoredColor, quint32(v.coloredButtonColor));
    // The default font is stored as an absent key, which load() reads back as no family.
    if (v.fontFamily) {
        store(kFontFamily, *v.fontFamily);
    } else if (!ZuvPreferences::remove({kFontFamily})) {
        throw AppError(QStringLiteral("Podešavanje izgleda nije sačuvano."));
    }
    store(kFontSize, v.fontSize);
    store(kRowHeight, v.tableRowHeight);
    store(kToolsBox, quint32(v.toolsBoxColor));
    store(kMenu, quint32(v.menuColor));
    store(kSelectedMenu, quint32(v.selectedMenuColor));
    store(kText, quint32(v.textColor));
    store(kWindow, quint32(v.windowColor));
    store(kButton, quint32(v.buttonColor));
    store(kSelectedButton, quint32(v.selectedButtonColor));
    for (const auto& [role, color] : v.tableColors)
        store(kTablePrefix + role, quint32(color));
}

void AppAppearanceController::reset()
{
    save(AppAppearanceValues::defaults());
}

QColor AppAppearanceController::tableColor(const QString& role) const
{
    for (const auto& [name, color] : m_values.tableColors) {
        if (name == role)
            return QColor::fromRgba(color);
    }
    for (const auto& [name, color] : defaultTablePalette()) {
        if (name == role)
            return QColor::fromRgba(color);
    }
    // An unknown role stops a debug build; a release build goes on with the standard background
    // colour.
    Q_ASSERT_X(false, "AppAppearanceController::tableColor", "unknown table colour role");
    return QColor::fromRgba(0xFFF8F9FF);
}

// With coloured buttons on, the chosen selected colour is set aside for one derived from the
// coloured button colour.
QColor AppAppearanceController::effectiveSelectedButtonColor() const
{
    return m_values.coloredButtons ? suggestedSelectedButtonColor(coloredButtonColor()) : selectedButtonColor();
}

// Moves each channel linearly: from black to white with t = 0.48 gives 0.48 in red, green and
// blue. The alpha of `to` has no influence, and t is not clamped here.
QColor AppAppearanceController::mixed(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t), from.alphaF());
}

QColor AppAppearanceController::readableForeground(const QColor& color)
{
    return ZuvConfirmDialog::readableForeground(color);
}

// Keeps hue, saturation and alpha and lowers the lightness to four fifths. For 0xFFEFF1FA it falls
// from about 0.96 to 0.77, which gives 0xFFA4B0E3. A grey has the hue -1, which fromHslF()
// accepts.
QColor AppAppearanceController::suggestedSelectedButtonColor(const QColor& color)
{
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    return QColor::fromHslF(h, s, std::clamp(l * 0.8f, 0.0f, 1.0f), a);
}

// The callbacks ask the singleton at the time of the call, so a later load() or save() needs no
// new installation. The row height grows with the font size: 31 at size 20 is 31 * 20 / 14 = 44.3,
// rounded up to 45.
void AppAppearanceController::installIntoScreens()
{
    ZuvTableAppearance& table = ZuvTableAppearance::current();
    table.tableColor = [](const QString& name) { return instance().tableColor(name); };
    table.menuColor = [] { return instance().menuColor(); };
    table.selectedMenuColor = [] { return instance().selectedMenuColor(); };
    // The grid adds its own floor of a text line plus 12.
    table.rowHeight = [] { return int(std::ceil(instance().tableRowHeight() * instance().fontSize() / 14.0)); };
    ZuvConfirmDialog::setSelectedButtonColorProvider([] { return instance().selectedButtonColor(); });
    // Grids already on screen lay out and repaint with the new colours and row height.
    static bool announcing = false;
    // exchange() sets the flag and returns its earlier value, so repeated installations make the
    // connection once and grids are not told twice.
    if (!std::exchange(announcing, true))
        QObject::connect(&instance(), &AppAppearanceController::changed, [] { ZuvTableAppearance::announceChanged(); });
}

ZuvButtonStyle zuvAppearanceButtonStyle(const QColor& base, const QColor& selected, bool depth)
{
    return {base, selected, depth};
}

// Disabled outranks the other states, because active() is false for a disabled button even while
// it is hovered or selected.
ZuvButtonLook ZuvButtonStyle::resolve(const ZuvButtonStates& states) const
{
    ZuvButtonLook look;
    const bool active = states.active();
    if (states.disabled) {
        look.background = withAlpha(base, 0.38);
        // The readable colour is chosen for the full base colour and faded afterwards, by the same
        // share as the background.
        look.foreground = withAlpha(AppAppearanceController::readableForeground(base), 0.38);
    } else if (active) {
        look.background = selected;
        look.foreground = AppAppearanceController::readableForeground(selected);
    } else {
        look.background = base;
        look.foreground = AppAppearanceController::readableForeground(base);
    }
    look.overlay = !active;
    if (depth) {
        // A pressed button sinks to the surface, while a hovered or focused one keeps its height.
        look.elevation = (states.disabled || states.pressed) ? 0 : 5;
        look.shadow = QColor::fromRgba(0x66000000);
        look.reliefLayer = true;
    }
    return look;
}

ZuvReliefLook zuvReliefLook(const ZuvButtonStates& states, const QColor& base, const QColor& selected,
                            const QColor& ownBackground)
{
    ZuvReliefLook look;
    if (states.disabled)
        return look;
    look.painted = true;
    QColor c;
    if (ownBackground.isValid() && ownBackground.alpha() > 0)
        c = ownBackground;
    else
        c = (states.hovered || states.focused || states.selected || states.pressed) ? selected : base;
    // The rest is derived from this one colour. Released, the top is mixed towards white and the
    // content sits 1 up; pressed, the top is mixed towards black, the bottom edge shrinks from 4
    // to 1 and the content moves 2 down.
    look.gradientBottom = c;
    look.bottomEdge = AppAppearanceController::mixed(c, Qt::black, 0.35);
    if (!states.pressed) {
        look.gradientTop = AppAppearanceController::mixed(c, Qt::white, 0.48);
        look.topEdge = withAlpha(QColor(Qt::white), 0.70);
        look.topEdgeWidth = 1.5;
        look.bottomEdgeWidth = 4;
        look.contentShiftY = -1;
    } else {
        look.gradientTop = AppAppearanceController::mixed(c, Qt::black, 0.17);
        look.topEdge = withAlpha(QColor(Qt::black), 0.26);
        look.topEdgeWidth = 2;
        look.bottomEdgeWidth = 1;
        look.contentShiftY = 2;
    }
    return look;
}

int zuvTableRowHeight(double baseHeight, const QFont& font, double textScale)
{
    // pixelSize() is -1 for a font set in points; the point size is taken then, and 14 when
    // neither is set.
    const double f = font.pixelSize() > 0 ? font.pixelSize() : (font.pointSizeF() > 0 ? font.pointSizeF() : 14.0);
    QFont sample = font;
    sample.setPixelSize(qMax(1, int(std::lround(f * textScale))));
    const double h = QFontMetricsF(sample).height();
    // A base of 31 at a scale of 1.2 gives 37.2 and so 38, unless the line of the scaled font plus
    // 12 is taller. Rounding up keeps a fraction of a pixel from cutting the text.
    return int(std::ceil(std::max(baseHeight * textScale, h + 12)));
}

} // namespace zuv

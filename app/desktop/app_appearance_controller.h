#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class QFont;

namespace zuv {

// The table colours by role, in their fixed order; roles beyond the six standard ones are kept.
using AppTablePalette = QList<QPair<QString, QRgb>>;

// Every appearance setting at once, as the display settings hand them to save().
struct AppAppearanceValues
{
    bool depthPreview = false;
    bool coloredButtons = false;
    QRgb coloredButtonColor = 0xFF1565C0;
    std::optional<QString> fontFamily; // none: the toolkit's default font
    double fontSize = 14;
    double tableRowHeight = 31;
    QRgb toolsBoxColor = 0xFFDCEEFF;
    QRgb menuColor = 0xFFF0F1F4;
    QRgb selectedMenuColor = 0xFF1976D2;
    QRgb textColor = 0xFF20242C;
    QRgb windowColor = 0xFFF8F9FF;
    QRgb buttonColor = 0xFFEFF1FA;
    QRgb selectedButtonColor = 0xFFA4B0E3;
    AppTablePalette tableColors;

    static AppAppearanceValues defaults();
    friend bool operator==(const AppAppearanceValues&, const AppAppearanceValues&) = default;
};

// The one appearance state of the process, kept per workstation user in the preferences store.
// Screens read it directly and follow changed(); load() runs before the first frame.
class AppAppearanceController : public QObject
{
    Q_OBJECT
public:
    static AppAppearanceController& instance();

    // Reads every setting (two one-time migrations write to the store). A store that cannot be
    // written raises AppError.
    void load();
    // Applies every value in memory first, then stores them one after the other, then announces.
    void save(const AppAppearanceValues& values);
    void reset();

    const AppAppearanceValues& values() const { return m_values; }
    bool depthPreview() const { return m_values.depthPreview; }
    bool coloredButtons() const { return m_values.coloredButtons; }
    QColor coloredButtonColor() const { return QColor::fromRgba(m_values.coloredButtonColor); }
    std::optional<QString> fontFamily() const { return m_values.fontFamily; }
    double fontSize() const { return m_values.fontSize; }
    double tableRowHeight() const { return m_values.tableRowHeight; }
    QColor toolsBoxColor() const { return QColor::fromRgba(m_values.toolsBoxColor); }
    QColor menuColor() const { return QColor::fromRgba(m_values.menuColor); }
    QColor selectedMenuColor() const { return QColor::fromRgba(m_values.selectedMenuColor); }
    QColor textColor() const { return QColor::fromRgba(m_values.textColor); }
    QColor windowColor() const { return QColor::fromRgba(m_values.windowColor); }
    QColor buttonColor() const { return QColor::fromRgba(m_values.buttonColor); }
    QColor selectedButtonColor() const { return QColor::fromRgba(m_values.selectedButtonColor); }

    AppTablePalette tableColors() const { return m_values.tableColors; }
    // The role's colour, else its standard colour. Only the six standard roles may be absent.
    QColor tableColor(const QString& role) const;
    QColor effectiveSelectedButtonColor() const;

    static const AppTablePalette& defaultTablePalette();
    static QColor readableForeground(const QColor& color);
    static QColor suggestedSelectedButtonColor(const QColor& color);
    // `from` moved the share `t` of the way to `to`, keeping `from`'s alpha.
    static QColor mixed(const QColor& from, const QColor& to, double t);

    // Makes the grid, its menus and the dialogs' focused actions read this controller.
    static void installIntoScreens();

signals:
    void changed();

private:
    AppAppearanceController() = default;
    void store(const QString& key, const QVariant& value);

    AppAppearanceValues m_values = AppAppearanceValues::defaults();
};

// The look of a button in one combination of states.
struct ZuvButtonStates
{
    bool disabled = false;
    bool hovered = false;
    bool focused = false;
    bool pressed = false;
    bool selected = false;
    bool active() const { return !disabled && (hovered || focused || pressed || selected); }
};

struct ZuvButtonLook
{
    QColor background;
    QColor foreground;
    bool overlay = true;  // the toolkit's hover/press overlay; never on an active button
    int elevation = -1;   // -1: the toolkit's own (no depth look)
    QColor shadow;        // invalid without the depth look
    bool reliefLayer = false;
};

struct ZuvButtonStyle
{
    QColor base;
    QColor selected;
    bool depth = false;
    ZuvButtonLook resolve(const ZuvButtonStates& states) const;
};

ZuvButtonStyle zuvAppearanceButtonStyle(const QColor& base, const QColor& selected, bool depth = false);

// The relief layer painted under a depth-look button's content.
struct ZuvReliefLook
{
    bool painted = false; // false for a disabled button: the content alone
    QColor gradientTop;
    QColor gradientBottom;
    QColor topEdge;
    double topEdgeWidth = 0;
    QColor bottomEdge;
    double bottomEdgeWidth = 0;
    int contentShiftY = 0; // negative: up
};

// ownBackground: the button's own background for these states (invalid or transparent: none).
ZuvReliefLook zuvReliefLook(const ZuvButtonStates& states, const QColor& base, const QColor& selected,
                            const QColor& ownBackground = {});

// The row height of a table in logical pixels: the base height scaled like the text, and never less
// than a line of the font plus 12. textScale is the system's text scale times fontSize / 14.
int zuvTableRowHeight(double baseHeight, const QFont& font, double textScale);

} // namespace zuv

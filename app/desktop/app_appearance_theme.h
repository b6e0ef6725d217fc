#pragma once

#include "app/desktop/app_appearance_controller.h"

#include <QString>

#include <optional>

class QWidget;

namespace zuv {

// The program-wide look built from the appearance settings: palette, font and text scale, and
// the style sheet of buttons (with the relief look), menus and tool tips.
class AppAppearanceTheme
{
public:
    // Applies the controller's values now and again at every change announcement.
    static void install();
    static void apply(const AppAppearanceController& controller);
    // Applies them while open windows blend from their earlier look into the new one over
    // kThemeChangeMs (a layer that the pointer passes through, gone when the blend ends).
    static void applyBlending(const AppAppearanceController& controller);
    static constexpr int kThemeChangeMs = 200;

    // The family the program's text has when no family is chosen.
    static QString defaultFamily();
    // The text scale of the program: fontSize / 14 (the system gives no factor of its own here).
    static double textScale(const AppAppearanceController& controller);
    static QString styleSheet(const AppAppearanceController& controller);

    // With the depth look a push button's change between pressed and not pressed is blended over
    // this time by a layer that covers the button and lets the pointer through.
    static constexpr int kReliefAnimationMs = 90;
    // How far a button's running blend has come (0: the earlier look, 1: the new one); none while
    // the button is not changing.
    static std::optional<double> reliefMix(const QWidget* button);
};

} // namespace zuv

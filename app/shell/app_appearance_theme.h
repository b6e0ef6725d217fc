#pragma once

#include "app/shell/app_appearance_controller.h"

#include <QString>

namespace zuv {

// The program-wide look built from the appearance settings: palette, font and text scale, and
// the style sheet of buttons (with the relief look), menus and tool tips.
class AppAppearanceTheme
{
public:
    // Applies the controller's values now and again at every change announcement.
    static void install();
    static void apply(const AppAppearanceController& controller);

    // The text scale of the program: fontSize / 14 (the system gives no factor of its own here).
    static double textScale(const AppAppearanceController& controller);
    static QString styleSheet(const AppAppearanceController& controller);
};

} // namespace zuv

#pragma once

namespace zuv {

// Rules every widget of the program follows, kept by one application event filter so that no
// screen has to remember them:
// - Enter (also the keypad's) presses the focused push or tool button, as Space does; Qt leaves
//   it to buttons inside a QDialog only, and most of our dialogs are overlays in the window.
// - A spin box, combo box or slider takes the focus by Tab or a click, never by the wheel, and a
//   wheel turned over one that has no focus scrolls the area around it instead of changing its
//   value (a font or the display scale must not change while the user scrolls a settings page).
// - Home and End in an open menu go to its first and last entry that can be chosen, as in a list;
//   Qt moves a menu by them only while the menu scrolls.
class ZuvWidgetRules
{
public:
    // Installs the filter once; safe to call again.
    static void ensureInstalled();
};

} // namespace zuv

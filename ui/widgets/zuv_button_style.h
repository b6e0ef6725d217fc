#pragma once

#include <QColor>

#include <optional>

class QAbstractButton;

namespace zuv {

// How an action button is drawn: the emphasised action filled in the primary colour, a secondary
// one outlined in it, a quiet one as coloured text alone. All three are of one height.
enum class ZuvActionLook { Filled, Outlined, Text };

// Where the keys move a dialog's marking from button to button, the focused one is painted in
// these colours instead of its own frame.
struct ZuvButtonFocusMark
{
    QColor fill;
    QColor text;
};

// The primary colour of the filled and text buttons.
QColor zuvButtonPrimaryColor();

// Gives the button its look. minimumTextWidth keeps a short label ("Da") from a too narrow button.
void zuvStyleButton(QAbstractButton* button, ZuvActionLook style,
                    const std::optional<ZuvButtonFocusMark>& focusMark = std::nullopt, int minimumTextWidth = 0);

} // namespace zuv

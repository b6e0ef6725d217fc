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
// An icon from the set is drawn in the label's colours where the ground is not the window's: on the
// filled look, and on a focus mark while it paints the button.
void zuvStyleButton(QAbstractButton* button, ZuvActionLook style,
                    const std::optional<ZuvButtonFocusMark>& focusMark = std::nullopt, int minimumTextWidth = 0);

// For a look of its own (a style sheet of a module's): with `on`, the button's icon from the set is
// drawn in its label's colours, disabled too, as they change; without, in the usual text colour.
void zuvDrawIconInLabelColour(QAbstractButton* button, bool on);

} // namespace zuv

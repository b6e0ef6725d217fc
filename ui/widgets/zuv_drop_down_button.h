#pragma once

class QMenu;
class QPushButton;
class QToolButton;

namespace zuv {

// A menu button as the screens draw it: its whole text, then the icon set's drop-down arrow at its
// right end (in place of the style's own mark, which stands over the text's last letters), the
// menu opening on a press. The button is mirrored to put the arrow last; its menu reads as ever.
void zuvMakeDropDownButton(QToolButton* button, QMenu* menu);
// The same for a push button (one that stands among a dialog's actions); its style sheet is kept
// and only the style's own menu mark is taken away.
void zuvMakeDropDownButton(QPushButton* button, QMenu* menu);

} // namespace zuv

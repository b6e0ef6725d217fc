#pragma once

#include <QString>

class QAction;
class QLineEdit;

namespace zuv {

// The cross at a search field's end, from the program's icons (never the style's own clear
// button): shown while something is typed, a press empties the field and leaves the keyboard in
// it. Returns the action, named `objectName` when one is given.
QAction* zuvAddClearAction(QLineEdit* field, const QString& toolTip = QStringLiteral("Obriši pretragu"),
                           const QString& objectName = {});

} // namespace zuv

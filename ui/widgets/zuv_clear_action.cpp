/*
 * Adds an action at the field's end whose press empties the field, which in turn hides the action
 * through textChanged.
 */
#include "ui/widgets/zuv_clear_action.h"

#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QLineEdit>

namespace zuv {

QAction* zuvAddClearAction(QLineEdit* field, const QString& toolTip, const QString& objectName)
{
    QAction* clear = field->addAction(zuvIcon(ZuvIcon::Clear), QLineEdit::TrailingPosition);
    if (!objectName.isEmpty())
        clear->setObjectName(objectName);
    clear->setToolTip(toolTip);
    // The signal tells only of later changes, so text already in the field is looked at here.
    clear->setVisible(!field->text().isEmpty());
    QObject::connect(clear, &QAction::triggered, field, [field] {
        field->clear();
        field->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    return clear;
}

} // namespace zuv

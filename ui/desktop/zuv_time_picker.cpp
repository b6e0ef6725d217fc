#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace zuv {

QCoro::Task<std::optional<QTime>> showZuvTimePicker(QWidget* context, QTime initial)
{
    ZuvDialogOptions options;
    options.useRootNavigator = !ZuvWorkspaceScope::active(context);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Izaberite vreme"));
            auto* edit = new QTimeEdit(initial.isValid() ? initial : QTime(0, 0));
            edit->setObjectName(QStringLiteral("zuvTimePickerEdit"));
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            dialog->setContent(edit);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* ok = dialog->addAction(QStringLiteral("U redu"), ZuvConfirmDialog::ActionStyle::Filled);
            QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, edit] { dialog->closeWith(edit->time()); });
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toTime();
}

} // namespace zuv

/*
 * Asks for a time of day in a small dialog and returns it, or nothing when the user gives up. The
 * "U redu" button and Enter in the field both close the dialog with the field's time as a
 * QVariant, and the coroutine, suspended until then, turns that into the optional result.
 */
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

namespace zuv {

namespace {

// Enter in the time field takes the time, as "U redu" does.
class TakeOnEnter : public QObject
{
public:
    // The filter is a child of the field it watches, so it lives exactly as long as the field
    // does.
    TakeOnEnter(QTimeEdit* edit, ZuvConfirmDialog* dialog)
        : QObject(edit)
        , m_edit(edit)
        , m_dialog(dialog)
    {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_dialog) {
                // Returning true afterwards ends the key here, so the same Enter cannot also set
                // off a dialog action.
                m_dialog->closeWith(m_edit->time());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTimeEdit* m_edit;
    QPointer<ZuvConfirmDialog> m_dialog;
};

} // namespace

QCoro::Task<std::optional<QTime>> showZuvTimePicker(QWidget* context, QTime initial)
{
    ZuvDialogOptions options;
    // The root navigator is used when context has no active workspace scope.
    options.useRootNavigator = !ZuvWorkspaceScope::active(context);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Izaberite vreme"));
            // An invalid initial time starts the field at 00:00.
            auto* edit = new QTimeEdit(initial.isValid() ? initial : QTime(0, 0));
            edit->setObjectName(QStringLiteral("zuvTimePickerEdit"));
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            dialog->setContent(edit);
            dialog->setKeyboardActions(true);
            // Closes with an invalid QVariant, the mark for "no time chosen".
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* ok = dialog->addAction(QStringLiteral("U redu"), ZuvConfirmDialog::ActionStyle::Filled);
            QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, edit] { dialog->closeWith(edit->time()); });
            new TakeOnEnter(edit, dialog);
            dialog->setInitialFocus(edit);
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    // Tests the QVariant, not the time, so a chosen midnight is still returned: 00:00 makes a
    // valid QVariant, while "Odustani" gives an invalid one and so nullopt.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toTime();
}

} // namespace zuv

/*
 * Shows the dialog that sets after how many minutes without input the user is logged out. The
 * builder passed to showZuvDialog creates the content and the two actions, and the coroutine then
 * waits until the surface closes. The choice is kept through AppSessionLifecycle, which is also
 * where the current value is read from.
 */
#include "app/login/auto_logout_settings_dialog.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/zuv_dialog_wait.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<> showAutoLogoutSettingsDialog(QWidget* context)
{
    ZuvDialogOptions options;
    // A click beside the dialog does not close it; it is left by one of its buttons or by Esc.
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("autoLogoutDialog"));
            dialog->setTitle(QStringLiteral("Automatska odjava"));
            auto* content = new QWidget;
            content->setMinimumWidth(430);
            auto* layout = new QVBoxLayout(content);
            auto* text = new QLabel(QStringLiteral("Ako u aplikaciji nema klika, dodira, rada tastaturom ili skrolovanja, korisnik će biti "
                                                   "odjavljen i vraćen na ekran za prijavu."));
            text->setWordWrap(true);
            layout->addWidget(text);
            layout->addWidget(new QLabel(QStringLiteral("Odjava zbog neaktivnosti")));
            auto* choice = new QComboBox;
            choice->setObjectName(QStringLiteral("autoLogoutMinutes"));
            // The number beside each label is what gets stored, in minutes; 0 stands for no
            // automatic logout.
            const QList<QPair<QString, int>> entries = {{QStringLiteral("5 minuta"), 5},
                                                        {QStringLiteral("10 minuta (podrazumevano)"), 10},
                                                        {QStringLiteral("15 minuta"), 15},
                                                        {QStringLiteral("30 minuta"), 30},
                                                        {QStringLiteral("Nikad"), 0}};
            for (const auto& [label, minutes] : entries)
                choice->addItem(label, minutes);
            // findData gives -1 for a stored value that is not in the list, for example 20, and
            // max turns that into index 0, so the list never opens without a selection.
            choice->setCurrentIndex(std::max(0, choice->findData(AppSessionLifecycle::autoLogoutMinutes())));
            layout->addWidget(choice);
            dialog->setContent(content);
            // "Odustani" at the row's start, "Sačuvaj" at its end.
            dialog->setActionsAlignment(Qt::AlignJustify);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            // The handlers hold the dialog weakly: the pointer turns null once the dialog is
            // destroyed, and closeWith is then skipped.
            QPointer<ZuvConfirmDialog> guard(dialog);
            // Esc leaves like "Odustani", also from the drop-down.
            dialog->setOnEscape([guard] {
                if (guard)
                    guard->closeWith(false);
            });
            QObject::connect(save, &QPushButton::clicked, dialog, [guard, choice] {
                // Stored before closing, so whoever waits for the dialog already reads the new
                // value when it resumes.
                AppSessionLifecycle::setAutoLogoutMinutes(choice->currentData().toInt());
                if (guard)
                    guard->closeWith(true);
            });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    // The result, true or false, is not used, because saving has already happened in the button's
    // handler. A caller that awaits this task therefore learns only that the dialog is gone.
    co_await closed;
}

} // namespace zuv

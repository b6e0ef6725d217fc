/*
 * Shows a modal choice between two places for opening documents and stores the answer through
 * ZuvOperatorPreferences. The coroutine reads the stored choice, builds the dialog with that
 * option marked, then waits until the dialog has closed. Writing happens in the save button's
 * click handler, not after the wait, so a refused write can be shown while the dialog is still
 * open. The dialog's result is therefore not read.
 */
#include "reports/screens/zuv_document_preview_settings.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<void> showDocumentPreviewSettings(QWidget* context, ZuvDesktopSession session)
{
    QPointer<QWidget> guard(context);
    // The store is read afresh, so a choice saved by another process of the program is seen.
    const bool detached = ZuvOperatorPreferences::detachedDocumentPreview(session);
    // A null, hidden or already destroyed context ends the task here without a dialog. isVisible()
    // is also false when a parent of the context is hidden.
    if (!guard || !guard->isVisible())
        co_return;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The builder captures by reference; `detached` lives in the coroutine's frame, which lasts
    // until the wait below is over.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        guard,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvDocumentPreviewSettings"));
            dialog->setTitle(QStringLiteral("Pregled dokumenata"));
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* inside = new QRadioButton(QStringLiteral("Unutar ZUVWEB-a"), content);
            inside->setObjectName(QStringLiteral("zuvPreviewInside"));
            auto* separate = new QRadioButton(QStringLiteral("Zaseban Windows prozor"), content);
            separate->setObjectName(QStringLiteral("zuvPreviewSeparate"));
            auto* subtitle = new QLabel(QStringLiteral("Slobodno pomeranje i drugi monitor; prati minimizovanje glavnog prozora."), content);
            subtitle->setWordWrap(true);
            // The left margin of 24 sets the text in under the second option, so it reads as that
            // option's explanation.
            subtitle->setContentsMargins(24, 0, 0, 6);
            auto* note = new QLabel(
                QStringLiteral("Izbor važi za ovog operatera na ovom računaru i primenjuje se na sledeći otvoreni dokument."), content);
            note->setWordWrap(true);
            auto* message = new QLabel(content);
            message->setObjectName(QStringLiteral("zuvPreviewMessage"));
            message->setStyleSheet(QStringLiteral("color: #b3261e;"));
            message->setWordWrap(true);
            // A hidden label takes no room in the layout, so the space for the message appears
            // only after a failed save.
            message->hide();
            // The group is exclusive by default: marking one option clears the other, which is why
            // the handler needs to read only `separate`.
            auto* group = new QButtonGroup(content);
            group->addButton(inside);
            group->addButton(separate);
            (detached ? separate : inside)->setChecked(true);
            column->addWidget(inside);
            column->addWidget(separate);
            column->addWidget(subtitle);
            column->addWidget(note);
            column->addWidget(message);
            content->setMinimumWidth(420);
            dialog->setContent(content);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled, true);
            // Captures by value, because the click comes after the builder has returned. With
            // `dialog` as the context object the connection ends when the dialog is destroyed.
            QObject::connect(save, &QAbstractButton::clicked, dialog, [dialog, separate, message, session] {
                // Qt does not support exceptions leaving a slot, so the refusal has to be caught
                // inside the handler.
                try {
                    ZuvOperatorPreferences::setDetachedDocumentPreview(session, separate->isChecked());
                } catch (const AppError& e) {
                    // The stored choice is unchanged; the dialog stays open with the reason.
                    message->setText(e.message());
                    message->show();
                    return;
                }
                // Reached only after the write has succeeded; closing earlier would leave nowhere
                // to show the reason.
                dialog->closeWith(true);
            });
            return dialog;
        },
        options);
    // The wait only keeps the task unfinished while the dialog is open; saving and cancelling both
    // end it in the same way.
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
}

} // namespace zuv

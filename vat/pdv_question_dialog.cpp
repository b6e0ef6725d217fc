/*
 * Shows a two-button question and suspends the calling coroutine until the dialog yields a result,
 * which is reduced to a bool.
 */
#include "vat/pdv_question_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>

namespace zuv {

QCoro::Task<bool> showPdvQuestionDialog(QWidget* parent, QString question, bool defaultYes)
{
    // The prefix changes only the button texts: "PDV konfiguracija PDV07.INI ..." gets the longer
    // pair, but the values stay false for the first button and true for the second.
    const bool configuration = question.startsWith(QLatin1String("PDV konfiguracija "));
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        parent,
        [&](ZuvDialogSurface* host) {
            auto* dialog = new ZuvConfirmDialog(host);
            dialog->setObjectName(QStringLiteral("pdv-question"));
            dialog->setKeyboardActions(true);
            dialog->setScrollable(false);
            dialog->setMaximumDialogWidth(640);
            dialog->setText(question);
            dialog->addCloseAction(configuration ? QStringLiteral("Odustani") : QStringLiteral("Ne"), false,
                                   ZuvConfirmDialog::ActionStyle::Text, !defaultYes);
            dialog->addCloseAction(configuration ? QStringLiteral("Koristi podrazumevane parametre") : QStringLiteral("Da"), true,
                                   ZuvConfirmDialog::ActionStyle::Text, defaultYes);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant result = co_await std::move(answering);
    // A dialog that ends without a value gives an invalid QVariant, which counts as no.
    co_return result.isValid() && result.toBool();
}

} // namespace zuv

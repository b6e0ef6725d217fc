/*
 * Builds a progress dialog around a running document action and keeps it in step with that action.
 * Each change signal refreshes the text, the bar and the stop button from the action's state; the
 * button only asks the action to cancel and does not close the dialog.
 */
#include "ui/help/zuv_document_processing_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/help/document/zuv_help_document.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

QPointer<ZuvDialogSurface> showZuvDocumentProcessingDialog(QWidget* context, const QString& title, ZuvDocumentProcessing* p)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    options.constrainToParent = false;
    // The builder takes title and p by reference, so it has to run before this function returns.
    return showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvDocumentProcessingDialog"));
            dialog->setTitle(title);
            auto* content = new QWidget(dialog);
            content->setFixedWidth(420);
            auto* layout = new QVBoxLayout(content);
            auto* message = new QLabel(p->message(), content);
            message->setObjectName(QStringLiteral("zuvDocumentProcessingMessage"));
            message->setWordWrap(true);
            auto* bar = new QProgressBar(content);
            bar->setObjectName(QStringLiteral("zuvDocumentProcessingBar"));
            // An empty range shows a busy bar, used until the number of steps is known.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            layout->addWidget(message);
            layout->addWidget(bar);
            layout->addWidget(new QLabel(QStringLiteral("Pri prekidu sadržaj dokumenta ostaje nepromenjen."), content));
            dialog->setContent(content);
            // Only "Prekini" ends the run; Esc does not.
            dialog->setOnEscape([] {});
            QPushButton* stop = dialog->addAction(QStringLiteral("Prekini"), ZuvConfirmDialog::ActionStyle::Filled, true);
            QObject::connect(stop, &QPushButton::clicked, p, [p] { p->cancel(); });
            // The dialog is the connection's context, so the captured widgets are not touched once
            // it is gone.
            QObject::connect(p, &ZuvDocumentProcessing::changed, dialog, [p, message, bar, stop] {
                message->setText(p->message());
                if (p->count() >= 1) {
                    bar->setRange(0, p->count());
                    // QProgressBar ignores a value outside its range; clamped, 7 done of 5 still
                    // shows a full bar.
                    bar->setValue(std::clamp(p->done(), 0, p->count()));
                } else {
                    bar->setRange(0, 0);
                }
                // Once cancelled, the run cannot be asked to stop again.
                stop->setEnabled(!p->cancelled());
            });
            return dialog;
        },
        options);
}

} // namespace zuv

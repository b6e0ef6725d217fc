/*
 * Asks with two linked check boxes how far a goods order is to be unposted, and only reports the
 * choice, leaving the action to the caller. One handler keeps the documents box tied to the order
 * box, and the confirm handler folds both into a single QVariant. That value comes back through
 * zuvDialogResult and leaves as an optional: nullopt for nothing, false for the order alone, true
 * for the order with its documents.
 */
#include "goods/operations/rob_order_unpost_dialog.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_button_focus.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<std::optional<bool>> showRobOrderUnpostDialog(QWidget* context, QString vnal, QString nalog, QString documentReason,
                                                          bool canDocuments)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // Both parts are trimmed because they may carry padding: " KAL" and "3 " give "KAL/3".
    const QString title = QStringLiteral("Razozvaničenje naloga ") + vnal.trimmed() + u'/' + nalog.trimmed();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [title, documentReason, canDocuments](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setObjectName(QStringLiteral("robOrderUnpost"));
            dialog->setTitle(title);
            dialog->setMaximumDialogWidth(470);
            auto* content = new QWidget();
            content->setFixedWidth(430);
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* order = new QCheckBox(QStringLiteral("Razozvaniči nalog i obriši povezani finansijski nalog"), content);
            order->setObjectName(QStringLiteral("unpost-order"));
            order->setChecked(true);
            auto* documents = new QCheckBox(QStringLiteral("Razozvaniči i sva dokumenta ovog naloga"), content);
            documents->setObjectName(QStringLiteral("unpost-documents"));
            // The box starts unchecked, so while it is disabled the answer can only be the order
            // alone or nothing.
            documents->setEnabled(canDocuments);
            column->addWidget(order);
            column->addWidget(documents);
            if (!canDocuments && !documentReason.isEmpty()) {
                auto* reason = new QLabel(documentReason, content);
                reason->setObjectName(QStringLiteral("unpost-reason"));
                reason->setWordWrap(true);
                reason->setStyleSheet(QStringLiteral("color: #B3261E;"));
                zuvSetDesignFont(reason, 11);
                column->addWidget(reason);
            }
            // Without the order nothing is unposted, so the documents cannot go alone.
            QObject::connect(order, &QCheckBox::toggled, documents, [documents, canDocuments](bool on) {
                // Disabling a check box does not clear it, so the tick is removed first; otherwise
                // it would stay visible on a greyed box. Switching the order on again enables the
                // box but does not bring the tick back.
                if (!on)
                    documents->setChecked(false);
                documents->setEnabled(on && canDocuments);
            });
            dialog->setContent(content);
            // Enter presses the focused action and Escape cancels.
            dialog->setKeyboardActions(true);
            dialog->setActionsAlignment(Qt::AlignJustify);
            QPushButton* leave = dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* confirm = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled, true);
            // The focused action in the strong focus colour of the goods posting dialogs.
            const ZuvButtonFocusMark focus{ZuvButtonFocus::focusedBackground(), ZuvButtonFocus::focusedForeground()};
            zuvStyleButton(leave, ZuvActionLook::Text, focus, 56);
            zuvStyleButton(confirm, ZuvActionLook::Filled, focus, 56);
            QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, order, documents] {
                // Order on and documents off gives a valid false; order off gives an invalid
                // value, the same as Odustani.
                dialog->closeWith(order->isChecked() ? QVariant(documents->isChecked()) : QVariant());
            });
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // Validity has to be tested before toBool: an invalid QVariant also converts to false, and a
    // cancelled dialog would then read as "unpost the order alone".
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}

} // namespace zuv

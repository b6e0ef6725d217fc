/*
 * Asks for one line of text in a dialog and suspends the calling coroutine until the dialog is
 * closed. The builder passed to showZuvDialog assembles the widgets and hands the input field out
 * through a guarded pointer. The buttons, Enter and Escape all end in one QVariant, and the field
 * is read only when that value is "ok".
 */
#include "reports/editor/zuv_editor_text_question.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<std::optional<QString>> askZuvEditorText(QWidget* context, ZuvEditorTextQuestion question)
{
    // Filled in by the builder. It turns null by itself if the field is destroyed, so the check
    // after the co_await does not touch a dead widget.
    QPointer<QLineEdit> field;
    ZuvDialogOptions options;
    options.barrierDismissible = question.barrierDismissible;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&field, &question](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(question.objectName);
            dialog->setTitle(question.title);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            if (!question.text.isEmpty()) {
                auto* text = new QLabel(question.text);
                text->setWordWrap(true);
                layout->addWidget(text);
            }
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(question.label));
            field = new QLineEdit(question.initial);
            field->setObjectName(question.fieldName);
            if (question.password)
                field->setEchoMode(QLineEdit::Password);
            row->addWidget(field, 1);
            layout->addLayout(row);
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            dialog->addCloseAction(question.accept, QStringLiteral("ok"), ZuvConfirmDialog::ActionStyle::Filled);
            QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->closeWith(QStringLiteral("ok")); });
            dialog->setKeyboardActions(true);
            dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
            // The dialog has not been handed back to showZuvDialog yet, so the focus is set on a
            // later pass of the event loop.
            QTimer::singleShot(0, field, [f = QPointer<QLineEdit>(field)] {
                if (f)
                    f->setFocus();
            });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant result = co_await answering;
    // Confirming an empty field gives an empty string, not nullopt, so a caller can tell it from a
    // cancelled question.
    if (result.toString() != u"ok" || !field)
        co_return std::nullopt;
    const QString typed = field->text();
    co_return typed;
}

} // namespace zuv

#pragma once

#include "mail/email_operation.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUnhandledException>

#include <functional>
#include <optional>

// What the e-mail forms share: their status lines and the dialog they sit in.
namespace zuv::mail {

// Enter presses the focused button of owner, as everywhere in the program; true when it did.
inline bool pressFocusedButton(QWidget* owner, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto* button = qobject_cast<QPushButton*>(owner->focusWidget());
    if (!button || !button->isEnabled() || !owner->isAncestorOf(button))
        return false;
    button->click();
    event->accept();
    return true;
}

inline ZuvBusyIndicator* mailBusyBar()
{
    auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
    bar->setIndicatorSize(4);
    return bar;
}

// Red for failures, green for a passed TEST.
inline QLabel* mailStatusLine(bool error)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(error ? QStringLiteral("color: #c62828;") : QStringLiteral("color: #2e7d32;"));
    if (error)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Scrolls the pane around a status line that has just been given a text so it is read: the line sits
// above the fields, out of view once the user has scrolled down to the devices or the buttons.
inline void bringStatusLineIntoView(QLabel* line)
{
    if (line->text().isEmpty())
        return;
    // After the layout has made room for the line, so its place is known.
    QTimer::singleShot(0, line, [line] {
        for (QWidget* up = line->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(line, 0, 0);
                return;
            }
    });
}

// A dialog with one action, "Zatvori" (closeTip as its tooltip), around content made when it opens.
inline QCoro::Task<void> showMailCloseDialog(QWidget* context, QString title, std::function<QWidget*()> content, QString closeTip = {},
                                             int maximumWidth = 0)
{
    ZuvDialogOptions options;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [title, content, closeTip, maximumWidth](ZuvDialogSurface* surface) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(title);
            dialog->setContent(content());
            if (maximumWidth > 0)
                dialog->setMaximumDialogWidth(maximumWidth);
            dialog->setKeyboardActions(true);
            QPushButton* close = dialog->addAction(QStringLiteral("Zatvori"));
            close->setToolTip(closeTip);
            QObject::connect(close, &QPushButton::clicked, surface, [surface] { surface->finish(); });
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

// Leaving a form that holds typed, unsaved changes asks first, as every editor of the program
// does; No keeps the form and the focus where it was.
template <typename Form>
QCoro::Task<void> closeMailFormAsking(QPointer<ZuvDialogSurface> surface, QPointer<Form> form)
{
    if (!form->hasUnsavedChanges()) {
        surface->finish(false);
        co_return;
    }
    if (form->property("zuvAskingToClose").toBool())
        co_return;
    form->setProperty("zuvAskingToClose", true);
    QPointer<QWidget> focused = QApplication::focusWidget();
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(form, QStringLiteral("Odbaciti nezapamćene izmene?"), false);
    const bool discard = co_await std::move(asking);
    if (!surface || !form)
        co_return;
    form->setProperty("zuvAskingToClose", false);
    if (discard)
        surface->finish(false);
    else if (focused)
        focused->setFocus();
}

// A settings form with its TEST, an optional further action, "Zatvori" and "Sačuvaj"; neither
// "Zatvori" nor Escape closes it while a call is under way. Form: isBusy(), setActions(test, close,
// save) or, with the further action, setActions(test, further, close, save); a signal saved()
// closes the dialog when the form has one; a form with hasUnsavedChanges() is left only after
// "Odbaciti nezapamćene izmene?".
// help: the topic of the scope around the dialog, at priority 9.
template <typename Form>
QCoro::Task<void> showMailSettingsForm(QWidget* context, QString title, QString testText, std::function<Form*()> make,
                                       QString furtherText = {}, std::optional<ZuvHelpTopic> help = std::nullopt)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [title, testText, make, furtherText, help](ZuvDialogSurface* surface) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            if (help)
                ZuvHelpScope::set(dialog, *help, 9);
            dialog->setTitle(title);
            Form* form = make();
            dialog->setContent(form);
            // A form that scrolls its own fields keeps what stands above them in view.
            dialog->setScrollable(!requires { Form::kScrollsItsFields; });
            dialog->setKeyboardActions(true);
            QPushButton* test = dialog->addAction(testText);
            test->setIcon(zuvIcon(ZuvIcon::NetworkCheck));
            QPushButton* further = furtherText.isEmpty() ? nullptr : dialog->addAction(furtherText);
            QPushButton* close = dialog->addAction(QStringLiteral("Zatvori"));
            // A form may let a wait it cannot shorten be left (a keyring that waits for the user).
            auto closeUnlessBusy = [surface, form] {
                bool free = !form->isBusy();
                if constexpr (requires { form->mayClose(); })
                    free = form->mayClose();
                if (!free)
                    return;
                if constexpr (requires { form->hasUnsavedChanges(); }) {
                    auto closing = closeMailFormAsking<Form>(surface, form);
                } else {
                    surface->finish(false);
                }
            };
            QObject::connect(close, &QPushButton::clicked, surface, closeUnlessBusy);
            dialog->setOnEscape(closeUnlessBusy);
            QPushButton* save = dialog->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
            if constexpr (requires(Form* f, QPushButton* b) { f->setActions(b, b, b, b); })
                form->setActions(test, further, close, save);
            else
                form->setActions(test, close, save);
            if constexpr (requires { &Form::saved; })
                QObject::connect(form, &Form::saved, surface, [surface] { surface->finish(true); });
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

} // namespace zuv::mail

#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace zuv {

class ZuvDialogSurface;

// The question the grid asks before it deletes, inserts or drops changes. It is the program's Da/Ne
// confirmation dialog; tests install their own answers.
struct ZuvTableDialogs
{
    // A Da/Ne question over the grid's inner window or dialog; true only for "Da".
    std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text)> confirm;

    static ZuvTableDialogs& current();
};

// A dialog shown as the content of a surface (or of a frame on it): made a plain child of `parent`,
// and its result code closes `surface`.
QDialog* zuvEmbedDialog(QDialog* dialog, QWidget* parent);
void zuvFinishWithDialog(QDialog* dialog, QPointer<ZuvDialogSurface> surface);

// Shows a dialog of the grid (the one-row form, the search, the date picker) anchored to the
// parent's inner window or dialog, and waits until it closes; gives its result code.
QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent);
// As zuvExecDialog; with `closedByPressBeside` a press on the barrier beside it closes it unanswered
// (the result is then QDialog::Rejected).
QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent, bool closedByPressBeside);

// As zuvExecDialog, and runs `onAccepted` as the dialog is accepted, while it still stands: its
// surface may delete it before the caller resumes. True when it was accepted.
QCoro::Task<bool> zuvExecDialog(QDialog* dialog, QWidget* parent, std::function<void()> onAccepted);

// Shows the dialog and gives what `take` reads from it as it is accepted; nothing when it is closed
// otherwise. `take` gives a T or an optional T.
template <class T, class Take>
QCoro::Task<std::optional<T>> zuvChooseInDialog(QDialog* dialog, QWidget* parent, Take take)
{
    auto chosen = std::make_shared<std::optional<T>>();
    QCoro::Task<bool> executing = zuvExecDialog(dialog, parent, [chosen, take = std::move(take)]() mutable { *chosen = take(); });
    const bool accepted = co_await executing;
    std::optional<T> answer = accepted ? *chosen : std::nullopt;
    co_return answer;
}

} // namespace zuv

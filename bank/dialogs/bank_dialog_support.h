#pragma once

// What the bank screens share: a grid column of one key, and a dialog opened modally whose
// answer is read once it has finished.

#include "app/session/app_session.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QJsonObject>
#include <QPointer>

#include <QSizeF>

#include <coroutine>
#include <functional>
#include <initializer_list>
#include <memory>

namespace zuv {

struct ZuvHelpTopic;

// The help of the statement and matching dialogs: the bank part of the auto-posting setup.
const ZuvHelpTopic& bankHelpTopic();

// After a screen worked with its buttons disabled, the keyboard left with them: the first of `next`
// that can take it does, unless a control of `screen` still has it.
inline void bankKeepKeyboard(QWidget* screen, std::initializer_list<QWidget*> next)
{
    const QWidget* current = screen->focusWidget();
    if (current && current->isEnabled() && current->isVisible())
        return;
    for (QWidget* w : next) {
        if (w && w->isEnabled() && w->isVisible()) {
            w->setFocus();
            return;
        }
    }
}

class ZuvDialogSurface;
class ZuvResizableAlertDialog;

// How a bank screen's dialog is drawn: its frame's name, the id its size is remembered under, its
// title and its size until the user gives another.
struct BankFrameLook
{
    QString objectName;
    QString geometryId;
    QString title;
    QSizeF size;
    // The frame's own close control in its bar, beside the screen's own "Zatvori".
    bool closeButton = false;
};

// The screen `content` in the program's sized, titled dialog on `surface` (the resizable frame): Esc
// that no control took runs `escape`, the inner window's close asks `mayClose` first, and the box
// the frame scrolls the content in is no stop of Tab (Tab goes round the screen's own controls).
ZuvResizableAlertDialog* bankFrame(ZuvDialogSurface* surface, const AppSession& session, QWidget* content, const BankFrameLook& look,
                                   std::function<void()> escape, std::function<bool()> mayClose);

// A fresh read of the BANK settings of the automatic posting service, never its cached answer.
QCoro::Task<QJsonObject> bankFreshSettings(AppSession session);

inline ZuvTableColumn bankColumn(const char* key, const char* title, double width, bool right = false)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The wait for a dialog to close: it ends when the dialog finished or was destroyed with its parent,
// and resumes its coroutine from the event loop, never inside the dialog's done() or destructor.
// A queued signal to the dialog itself would be dropped with the dialog and its waiter never freed.
class BankDialogClosed
{
public:
    explicit BankDialogClosed(QDialog* dialog);
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept;
    void await_resume() const noexcept {}

private:
    struct State
    {
        bool done = false;
        std::coroutine_handle<> handle;
    };
    std::shared_ptr<State> m_state;
};

// Opens the dialog modally and completes with read(dialog) once it finished; the default answer
// when the dialog was destroyed meanwhile.
template <typename Answer, typename Dialog, typename Read>
QCoro::Task<Answer> bankShowModal(Dialog* created, Read read)
{
    QPointer<Dialog> dialog = created;
    QPointer<QWidget> owner = created->parentWidget() ? created->parentWidget()->window() : nullptr;
    BankDialogClosed closed(created);
    dialog->open();
    co_await closed;
    // What the window opens next with the answer (its posting review) takes the keyboard there:
    // the window beneath is made active again rather than left to the window manager's choice.
    if (owner && owner->isVisible() && (!QApplication::activeWindow() || QApplication::activeWindow() == dialog))
        owner->activateWindow();
    Answer answer{};
    if (dialog) {
        answer = read(*dialog);
        dialog->deleteLater();
    }
    co_return answer;
}

} // namespace zuv

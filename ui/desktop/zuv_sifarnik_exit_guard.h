#pragma once

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zuv {

// Turns Esc anywhere inside its content (unless something inside takes the key first), and with
// the intercept flag the route's refusable close requests (the window's close, a press on the
// barrier beside a dialog, the inner window's close), into one exit request of the dialog or page
// it wraps. Without an exit request, exit closes the route without a result. An exit never acts on
// a route that has another dialog on top of it.
class ZuvSifarnikExit : public QWidget, public ZuvPageGuard
{
    Q_OBJECT

public:
    using ExitRequest = std::function<void()>;

    ZuvSifarnikExit(QWidget* child, ExitRequest onExit = {}, bool intercept = false, QWidget* parent = nullptr);
    ~ZuvSifarnikExit() override;

    QWidget* child() const { return m_child; }
    bool intercepts() const { return m_intercept; }

    // Runs the exit request (or closes the route) when the route is the current one.
    void exit();

    // Inner-window close: refused with the intercept flag, and the exit runs instead.
    QCoro::Task<bool> mayClose() override;
    // Shown as a dialog over an inner window, the window's close asks this first (true: the
    // dialog may close).
    void setCloseQuestion(ZuvDialogSurface::CloseGuard question);

    // The dialog or inner-window page that holds the widget is the top one of its navigator.
    static bool routeIsCurrent(const QWidget* context);
    // Closes that dialog (without a result) or page.
    static void closeRoute(QWidget* context);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attachInterceptors();

    QPointer<QWidget> m_child;
    ExitRequest m_onExit;
    ZuvDialogSurface::CloseGuard m_closeQuestion;
    bool m_intercept = false;
    bool m_firstShown = false;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_surface;
};

// Closes the context's route without a result when it is the current route; otherwise nothing.
void zuvCancelSifarnik(QWidget* context);

// The exit guard of an edit dialog: it keeps the values last saved, asks "Odbaciti nezapamćene
// izmene?" before a dialog with unsaved changes closes, and blocks input and exit while one of its
// writes runs. The host dialog (a QWidget) derives from it, hands itself to the constructor and
// supplies its current values. Shown as a page of an inner window, or as a dialog over one, the
// window's close of the host is the same guarded exit.
class ZuvSifarnikExitGuard : public ZuvPageGuard
{
public:
    explicit ZuvSifarnikExitGuard(QWidget* host);
    ~ZuvSifarnikExitGuard() override;

    QCoro::Task<bool> mayClose() override;

    // The dialog's field values now (the text of each editor, the value of each choice).
    virtual QVariantMap sifarnikValues() const = 0;
    // The host's own busy state (a save of its own); hosts call refreshSifarnikBlock when it changes.
    virtual bool sifarnikBusy() const { return false; }
    // Runs first on an exit request; true ends the request there (a tab that goes back first).
    virtual bool sifarnikEscapeFirst() { return false; }

    // The saved values become a copy of the values now (after loading and after each save).
    void markSifarnikSaved();
    // The dialog's content: the child inside an intercepting ZuvSifarnikExit whose exit is the
    // guarded exit. Saved values not yet set are taken now.
    ZuvSifarnikExit* guardSifarnikExit(QWidget* child);
    // The guarded exit; hosts bind their own close buttons to it too.
    QCoro::Task<void> requestSifarnikExit();
    // One write of the dialog while input and exit are blocked; its failure reaches the caller.
    QCoro::Task<void> runSifarnikWrite(std::function<QCoro::Task<void>()> write);
    // Applies the blocked state (writing, or the host busy) to the content again.
    void refreshSifarnikBlock();

    bool sifarnikAsking() const { return m_asking; }
    bool sifarnikClosing() const { return m_closing; }
    bool sifarnikWriting() const { return m_writing; }
    bool sifarnikBlocked() const { return m_writing || sifarnikBusy(); }
    const std::optional<QVariantMap>& sifarnikSaved() const { return m_saved; }

private:
    // The question when values changed; true when the dialog may close now.
    QCoro::Task<bool> confirmSifarnikExit();

    QPointer<QWidget> m_host;
    QPointer<ZuvSifarnikExit> m_exit;
    QPointer<QWidget> m_focusBeforeBlock;
    std::optional<QVariantMap> m_saved;
    bool m_asking = false;
    bool m_closing = false;
    bool m_writing = false;
    bool m_shownBlocked = false;
};

} // namespace zuv

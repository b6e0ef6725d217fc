/*
 * Brings the ways of leaving an edit dialog or page together into one exit that asks about unsaved
 * changes. ZuvSifarnikExit wraps the content and catches Esc, window closes and presses beside the
 * dialog; its exit request leads to ZuvSifarnikExitGuard, which compares current with saved
 * values, asks if they differ, and then closes the route. The asking, closing and writing flags
 * keep these flows from overlapping. The guard is a base of its host, so after each co_await the
 * code checks a QPointer to the host before touching members: once the host is gone, so are they.
 */
#include "ui/desktop/zuv_sifarnik_exit_guard.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

const QString kDiscardQuestion = QStringLiteral("Odbaciti nezapamćene izmene?");

// The nearer of a dialog surface and an inner-window navigator holds the widget's route.
ZuvDialogSurface* dialogOf(const QWidget* context)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::of(context);
    ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(context);
    // Both are found from the same context, so if the navigator contains the surface, the surface
    // is the nearer. When the surface contains the navigator instead, the widget belongs to a page
    // and null is returned.
    if (surface && (!navigator || navigator->isAncestorOf(surface)))
        return surface;
    return nullptr;
}

// Lets a plain lambda hand back a finished Task without being a coroutine itself, so no suspended
// frame depends on the lambda's captures.
QCoro::Task<bool> agreeAtOnce()
{
    co_return true;
}

} // namespace

// ---- ZuvSifarnikExit ----

ZuvSifarnikExit::ZuvSifarnikExit(QWidget* child, ExitRequest onExit, bool intercept, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_onExit(std::move(onExit))
    , m_intercept(intercept)
{
    setObjectName(QStringLiteral("zuvSifarnikExit"));
    // Its own focus, for Esc to work at once, is never reached by Tab.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        // A content that fills its dialog's area (a resizable dialog) still does so inside.
        if (child->property("zuvFillsArea").toBool())
            setProperty("zuvFillsArea", true);
        layout->addWidget(child);
    }
}

ZuvSifarnikExit::~ZuvSifarnikExit()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_surface)
        m_surface->removeEventFilter(this);
}

// Three cases: inside a dialog the surface answers; with neither dialog nor navigator, the route
// is current while no dialog surface lies over the window; inside a navigator, its page and the
// dialogs above it decide. A null context is never current.
bool ZuvSifarnikExit::routeIsCurrent(const QWidget* context)
{
    if (!context)
        return false;
    if (ZuvDialogSurface* surface = dialogOf(context))
        return surface->isCurrent();
    ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(context);
    if (!navigator)
        return ZuvDialogSurface::topmost(context->window()) == nullptr;
    // A page is current when it is the navigator's top page and no dialog covers the navigator.
    QWidget* top = navigator->currentWidget();
    return top && (top == context || top->isAncestorOf(context)) && !ZuvDialogSurface::topmost(navigator);
}

void ZuvSifarnikExit::closeRoute(QWidget* context)
{
    zuvClosePage(context);
}

void ZuvSifarnikExit::exit()
{
    // Callers may arrive late through a timer, after another dialog has opened on top, so the
    // route is checked here at the moment of acting.
    if (!routeIsCurrent(this))
        return;
    if (m_onExit)
        m_onExit();
    else
        closeRoute(this);
}

QCoro::Task<bool> ZuvSifarnikExit::mayClose()
{
    if (!m_intercept)
        co_return true;
    QPointer<ZuvSifarnikExit> self(this);
    // Refused: the exit decides, after this close attempt has ended.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->exit();
    });
    co_return false;
}

void ZuvSifarnikExit::setCloseQuestion(ZuvDialogSurface::CloseGuard question)
{
    // Stored as well as applied, because the surface is usually unknown until the wrapper is first
    // shown; attachInterceptors then passes the stored question on.
    m_closeQuestion = std::move(question);
    if (m_surface)
        static_cast<ZuvDialogSurface*>(m_surface.data())->setCloseGuard(m_closeQuestion);
}

void ZuvSifarnikExit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted even for auto-repeat, so a held Esc does not travel on to the parent; only the
        // initial press requests an exit.
        event->accept();
        if (!event->isAutoRepeat())
            exit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZuvSifarnikExit::attachInterceptors()
{
    if (!m_intercept)
        return;
    // Runs at each show, since the wrapper may have been moved to another top-level window in
    // between. The comparison with m_window avoids needless reinstalling, and the old window loses
    // its filter before the new one gets it.
    if (QWidget* top = window(); top && top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    if (ZuvDialogSurface* surface = dialogOf(this); surface && surface != m_surface) {
        m_surface = surface;
        surface->installEventFilter(this);
        if (m_closeQuestion)
            surface->setCloseGuard(m_closeQuestion);
    }
}

bool ZuvSifarnikExit::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden or covered wrapper lets the close through, so only the current route holds the
    // window back.
    if (watched == m_window && event->type() == QEvent::Close && isVisible() && routeIsCurrent(this)) {
        // The window stays; the guarded exit asks first.
        event->ignore();
        QPointer<ZuvSifarnikExit> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->exit();
        });
        // Returning true keeps the event from the window's own close handling, and the timer
        // starts the exit only after this close event has been dealt with.
        return true;
    }
    if (watched == m_surface && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        auto* surface = static_cast<ZuvDialogSurface*>(m_surface.data());
        QWidget* content = surface->content();
        // The press position is in the surface's coordinates, as the surface is the watched
        // object. A press beside the content is consumed whether or not it leads to an exit.
        if (content && !content->geometry().contains(press->position().toPoint())) {
            press->accept();
            // Only a dialog that a press beside may close takes it as an exit request.
            if (surface->barrierDismissible())
                exit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZuvSifarnikExit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attachInterceptors();
    if (m_firstShown)
        return;
    m_firstShown = true;
    QPointer<ZuvSifarnikExit> self(this);
    // Deferred so that the content can first place its own focus; the wrapper takes it only if
    // nothing inside has it, and Esc then works without a click.
    QTimer::singleShot(0, this, [self] {
        if (!self || !routeIsCurrent(self))
            return;
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !self->isAncestorOf(focused))
            self->setFocus(Qt::OtherFocusReason);
    });
}

void zuvCancelSifarnik(QWidget* context)
{
    if (ZuvSifarnikExit::routeIsCurrent(context))
        ZuvSifarnikExit::closeRoute(context);
}

// ---- ZuvSifarnikExitGuard ----

ZuvSifarnikExitGuard::ZuvSifarnikExitGuard(QWidget* host)
    : m_host(host)
{}

ZuvSifarnikExitGuard::~ZuvSifarnikExitGuard() = default;

QCoro::Task<bool> ZuvSifarnikExitGuard::mayClose()
{
    // The window's close of a guarded page is its exit request: the page agrees only after the
    // same question, and the window then closes it.
    QPointer<QWidget> host = m_host;
    // The same confirmation as requestSifarnikExit uses, but without closeRoute: the caller of
    // mayClose does the closing. Setting m_closing makes later exit requests and writes return at
    // once.
    const bool agreed = co_await confirmSifarnikExit();
    if (host && agreed)
        m_closing = true;
    co_return agreed;
}

void ZuvSifarnikExitGuard::markSifarnikSaved()
{
    m_saved = sifarnikValues();
}

ZuvSifarnikExit* ZuvSifarnikExitGuard::guardSifarnikExit(QWidget* child)
{
    // Values already marked as saved are kept, so a host that loaded its data and called
    // markSifarnikSaved earlier does not lose that baseline.
    if (!m_saved)
        m_saved = sifarnikValues();
    QPointer<QWidget> host = m_host;
    auto* exit = new ZuvSifarnikExit(
        child,
        [this, host] {
            if (host)
                requestSifarnikExit();
        },
        true);
    exit->setCloseQuestion([this, host]() -> QCoro::Task<bool> {
        if (!host)
            return agreeAtOnce();
        return mayClose();
    });
    // Must be set before the refresh, which does nothing without a wrapper. A host that is already
    // busy thus gets its content disabled right away.
    m_exit = exit;
    refreshSifarnikBlock();
    return exit;
}

void ZuvSifarnikExitGuard::refreshSifarnikBlock()
{
    const bool blocked = sifarnikBlocked();
    // Acts only on a change of state; a second pass while blocked would find the focus on the
    // wrapper and overwrite the remembered editor with null.
    if (!m_exit || !m_exit->child() || blocked == m_shownBlocked)
        return;
    m_shownBlocked = blocked;
    QWidget* child = m_exit->child();
    if (blocked) {
        // The content takes neither pointer input nor focus; the wrapper keeps the focus so that
        // keys stop there instead of wandering outside the dialog.
        QWidget* focused = QApplication::focusWidget();
        // Read before disabling, because a disabled widget loses the focus. Null means that the
        // focus was outside the content and is left alone.
        m_focusBeforeBlock = focused && child->isAncestorOf(focused) ? focused : nullptr;
        child->setEnabled(false);
        if (m_focusBeforeBlock)
            m_exit->setFocus(Qt::OtherFocusReason);
    } else {
        child->setEnabled(true);
        // The focus goes back only if it still rests on the wrapper, so a focus moved elsewhere
        // during the write is not pulled back.
        if (m_focusBeforeBlock && m_focusBeforeBlock->isEnabled() && m_focusBeforeBlock->isVisible()
            && QApplication::focusWidget() == m_exit.data())
            m_focusBeforeBlock->setFocus(Qt::OtherFocusReason);
        m_focusBeforeBlock = nullptr;
    }
}

QCoro::Task<bool> ZuvSifarnikExitGuard::confirmSifarnikExit()
{
    QPointer<QWidget> host = m_host;
    // A second Esc while the question is open ends here on m_asking, so the question cannot be
    // stacked. A running write or a covering dialog refuses the exit without asking.
    if (!host || m_closing || m_asking || sifarnikBlocked() || !ZuvSifarnikExit::routeIsCurrent(host))
        co_return false;
    if (sifarnikEscapeFirst())
        co_return false;
    QPointer<QWidget> focused = QApplication::focusWidget();
    m_asking = true;
    bool agreed = true;
    try {
        // Whole maps are compared, so a field changed from "A" to "B" brings the question, and
        // typing "A" again makes it unnecessary. With nothing saved yet the comparison is with an
        // empty map.
        if (m_saved.value_or(QVariantMap()) != sifarnikValues()) {
            agreed = co_await ZuvConfirmDialog::ask(host, kDiscardQuestion, false);
            if (!host)
                co_return false;
            if (!agreed && focused && focused->isVisible())
                focused->setFocus(Qt::OtherFocusReason);
        }
    } catch (...) {
        // Without this reset a failed question would leave m_asking set and block later exits and
        // writes.
        if (host)
            m_asking = false;
        throw;
    }
    m_asking = false;
    // A write cannot start while the question is open, so only the host's own busy state can stop
    // the close now.
    co_return agreed && !sifarnikBusy() && ZuvSifarnikExit::routeIsCurrent(host);
}

QCoro::Task<void> ZuvSifarnikExitGuard::requestSifarnikExit()
{
    QPointer<QWidget> host = m_host;
    const bool agreed = co_await confirmSifarnikExit();
    if (!host || !agreed)
        co_return;
    // Set before the route is closed, so that a close request arriving during the closing does not
    // start a second confirmation.
    m_closing = true;
    ZuvSifarnikExit::closeRoute(host);
}

// The function is taken by value, so it and its captures live in this coroutine's frame for as
// long as the write is awaited. A call during another write, an open question or a closing returns
// without running it.
QCoro::Task<void> ZuvSifarnikExitGuard::runSifarnikWrite(std::function<QCoro::Task<void>()> write)
{
    QPointer<QWidget> host = m_host;
    if (!host || m_writing || m_closing || m_asking)
        co_return;
    // Set before the first suspension, so input and exit are blocked by the time control returns
    // to the event loop.
    m_writing = true;
    refreshSifarnikBlock();
    try {
        co_await write();
    } catch (...) {
        // The content is unblocked before the failure travels on, so the user can correct the
        // values and try again.
        if (host) {
            m_writing = false;
            refreshSifarnikBlock();
        }
        throw;
    }
    if (!host)
        co_return;
    m_writing = false;
    refreshSifarnikBlock();
}

} // namespace zuv

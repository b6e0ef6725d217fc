/*
 * Opens inner windows and takes them through activation, minimising and closing; m_windows holds
 * their records and m_selected the id in front. openPage ties a frame's signals and scopes to the
 * workspace by window id rather than by record, because a record can go between two events.
 * requestClose and closeAll hold m_closing while closeWindow pops the routes of a window. The pop
 * of the "/application" page then schedules remove, which erases the record and picks the next
 * window.
 */
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_desktop_workspace_private.h"

#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

// Opening, bringing forward, minimising and closing the desktop's windows: a close goes through
// the guards of the window's dialogs and pages, top first, and is bounded.

namespace zuv {

using desktop_detail::afterFrame;

namespace {

// A window's close pops its pages one by one through their guards; a stack that keeps growing
// (a guard that pushes a page instead of answering) must not hold the close forever.
constexpr int kMaxClosePasses = 64;

} // namespace

void ZuvDesktopWorkspace::openPage(const QString& id, const QString& title, ZuvPageBuilder builder,
                                   std::function<void()> onClosed, std::optional<QRectF> parentBounds)
{
    if (m_closing)
        return;
    // An id that is already open is brought forward instead: the new title, builder and
    // parentBounds are dropped, and the stored onClosed gives way only to a non-empty one.
    if (Window* open = find(id)) {
        if (onClosed)
            open->onClosed = std::move(onClosed);
        activate(id, false);
        return;
    }
    // For a "tool:" id the configured builder wins over the caller's; an empty answer from it
    // keeps the caller's.
    if (id.startsWith(QLatin1String("tool:")) && m_config.toolBuilder) {
        if (ZuvPageBuilder own = m_config.toolBuilder(id))
            builder = std::move(own);
    }
    // The widget losing the keyboard gets its focus-out before the new window is built.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();

    auto window = std::make_unique<Window>();
    window->id = id;
    window->title = title;
    window->builder = builder;
    window->parentBounds = parentBounds;
    window->bounds = centeredBounds(initialFor(id), id, parentBounds);
    window->onClosed = std::move(onClosed);

    auto* frame = new ZuvInnerWindowFrame(id, title, canMaximize(id), m_config.session, this);
    window->frame = frame;
    // The content sees the window's scopes.
    auto* scope = new ZuvWorkspaceScope(frame);
    window->scope = scope;
    // The scope's callbacks can be copied and called late, so they hold a QPointer and turn into
    // no-ops or neutral answers once the workspace is gone.
    QPointer<ZuvDesktopWorkspace> self(this);
    scope->session = m_config.session;
    scope->windowId = id;
    scope->navigator = frame->navigator();
    scope->openPage = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder) {
        // The bounds are read when the page is opened, not when the scope is made, so a window
        // moved meanwhile still passes its current place.
        if (self)
            self->openPage(next, nextTitle, std::move(nextBuilder), {}, self->visibleBounds(id));
    };
    scope->openPageWithOnClosed = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder,
                                             std::function<void()> closed) {
        if (self)
            self->openPage(next, nextTitle, std::move(nextBuilder), std::move(closed), self->visibleBounds(id));
    };
    // Each action gets its own number from the window's counter, so removing one leaves the others
    // in place. With the window gone the caller still receives a callable that does nothing, and
    // need not test it.
    scope->registerRememberAction = [self, id](std::function<void()> action) -> std::function<void()> {
        Window* w = self ? self->find(id) : nullptr;
        if (!w)
            return [] {};
        const int token = w->nextAction++;
        w->rememberActions[token] = std::move(action);
        return [self, id, token] {
            if (Window* again = self ? self->find(id) : nullptr)
                again->rememberActions.erase(token);
        };
    };
    scope->activate = [self, id] {
        if (self)
            self->activate(id, true);
    };
    // The remembered widget counts only while it still exists and still sits inside this frame;
    // one moved elsewhere gives null.
    scope->lastFocus = [self, id]() -> QWidget* {
        const Window* w = self ? self->find(id) : nullptr;
        return w && w->frame && w->lastFocus && w->frame->isAncestorOf(w->lastFocus) ? w->lastFocus.data() : nullptr;
    };
    scope->bounds = [self, id]() -> std::optional<QRectF> {
        ZuvInnerWindowFrame* f = self ? self->frame(id) : nullptr;
        if (!f || f->size().isEmpty())
            return std::nullopt;
        return ZuvMonitorGeometry::toView(f, QRectF(QPointF(0, 0), QSizeF(f->size())));
    };
    scope->isCurrentRoute = [self] { return !self || self->desktopIsCurrent(); };
    auto* dialogScope = new ZuvDialogScope(frame);
    // Only sets flags; the saving happens in remove. closeWindow overwrites both flags as it
    // starts, so a screen asking for this from its own close guard, later in the same close, is
    // still heard.
    dialogScope->rememberGeometry = [self, id] {
        if (Window* w = self ? self->find(id) : nullptr) {
            w->rememberOnClose = true;
            w->resetOnClose = TableWindowPreferences::resetRequested();
        }
    };

    QWidget* content = builder(frame->navigator());
    // A report or a code list of the strip closes by an Esc it leaves alone, as one opened from a
    // module's menu does; a module's own window decides for itself.
    if (content && (id.startsWith(QLatin1String("report:")) || id.startsWith(QLatin1String("dictionary:"))))
        ZuvWindowNavigator::setEscapeCloses(content);
    frame->navigator()->setContentPage(content);
    connect(frame->navigator(), &ZuvWindowNavigator::popped, this, [self, id](const QString& name) {
        // The window goes right after the pop of its content page has finished.
        if (name == QLatin1String("/application")) {
            QTimer::singleShot(0, self, [self, id] {
                if (self)
                    self->remove(id);
            });
        }
    });
    connect(frame, &ZuvInnerWindowFrame::moveRequested, this, [this, id](const QPointF& d) { moveWindow(id, d); });
    connect(frame, &ZuvInnerWindowFrame::resizeRequested, this,
            [this, id](const QPointF& d, int sx, int sy) { resizeWindow(id, d, sx, sy); });
    connect(frame, &ZuvInnerWindowFrame::minimizeRequested, this, [this, id] { minimize(id); });
    connect(frame, &ZuvInnerWindowFrame::maximizeRequested, this, [this, id] { toggleMaximize(id); });
    // The returned task is dropped on purpose-free ground: a QCoro task starts at once and runs on
    // without its handle.
    connect(frame, &ZuvInnerWindowFrame::closeRequested, this, [this, id] { requestClose(id); });
    connect(frame->navigator(), &ZuvWindowNavigator::escapeClosesContent, this, [this, id] { requestClose(id); });

    // From here window is empty, hence the use of frame below. The record has to be in the list
    // before relayout runs and before the id is reported as active.
    m_windows.push_back(std::move(window));
    m_selected = id;
    m_switcher.activated(id);
    relayout();
    frame->show();
    reportActivated(id);
    QTimer::singleShot(0, this, [self, id] {
        if (!self)
            return;
        if (Window* w = self->find(id))
            self->restoreSize(*w);
    });
    // Runs after the size has been restored, as zero timers were posted in that order. If another
    // window was selected meanwhile, the keyboard is left alone.
    QTimer::singleShot(0, this, [self, id] {
        if (!self || self->m_selected != id)
            return;
        if (QWidget* content = self->content(id)) {
            // Content that gave the keyboard to one of its own controls as it was shown keeps that.
            // Asked of the window, not of the application: while the window is not the active one
            // the application knows no focus, yet the keys go to the window's focus widget.
            if (QWidget* focused = content->window()->focusWidget(); focused && content->isAncestorOf(focused))
                return;
            // The content itself when it takes the keyboard, else its first control a user can
            // reach: a label or a hidden or disabled control first in the chain cannot hold it.
            const auto reachable = [content](QWidget* w) {
                // Visibility is asked relative to content, so a control hidden by a parent inside
                // the content is ruled out too.
                return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(content) && w->isEnabled();
            };
            QWidget* first = content->focusPolicy() != Qt::NoFocus ? content : nullptr;
            // The focus chain is a ring through the whole top-level window, so widgets outside the
            // content are skipped and coming back to content ends the walk. With a label, a
            // disabled field and a button in the chain, the button is taken.
            for (QWidget* w = content->nextInFocusChain(); !first && w && w != content; w = w->nextInFocusChain()) {
                if (content->isAncestorOf(w) && reachable(w))
                    first = w;
            }
            (first ? first : content)->setFocus(Qt::OtherFocusReason);
        }
    });
}

// While one window is closing only a restoring call gets through; while all are closing none does.
// False also means that the id is unknown.
bool ZuvDesktopWorkspace::activate(const QString& id, bool restoring)
{
    if ((m_closing && !restoring) || m_closingAll)
        return false;
    Window* window = find(id);
    if (!window)
        return false;
    window->minimized = false;
    m_selected = id;
    m_switcher.activated(id);
    relayout();
    reportActivated(id);
    return true;
}

void ZuvDesktopWorkspace::minimize(const QString& id)
{
    Window* window = find(id);
    if (!window || m_closing)
        return;
    // Set before the search below, so that the window cannot choose itself.
    window->minimized = true;
    if (m_selected == id) {
        m_selected.reset();
        // The window nearest the end of m_windows that is not minimised takes over. With a, b, c
        // in the list, a minimised and c selected, minimising c selects b; with nothing left the
        // selection stays empty.
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
            if (!(*it)->minimized) {
                m_selected = (*it)->id;
                break;
            }
        }
    }
    relayout();
}

// Admits one close at a time: a second request during a pending question returns false and changes
// nothing. The id is taken by value because the coroutine outlives the signal that started it.
QCoro::Task<bool> ZuvDesktopWorkspace::requestClose(QString id)
{
    if (m_closing)
        co_return false;
    m_closing = true;
    updateControls();
    QPointer<ZuvDesktopWorkspace> self(this);
    bool closed = false;
    try {
        closed = co_await closeWindow(id);
    } catch (...) {
        // The flag has to drop on an exception as well, or openPage, minimize and every later
        // close would keep refusing.
        if (self) {
            m_closing = false;
            updateControls();
        }
        throw;
    }
    if (self) {
        m_closing = false;
        updateControls();
    }
    co_return closed;
}

// True means that the window is gone, also when it was never there; false means that it stays or
// that the workspace itself was destroyed. Callers set m_closing first.
QCoro::Task<bool> ZuvDesktopWorkspace::closeWindow(QString id)
{
    QPointer<ZuvDesktopWorkspace> self(this);
    Window* window = find(id);
    if (!window)
        co_return true;
    // Ctrl is read now because a guard may put up a question, and the key may be released long
    // before remove runs.
    window->rememberOnClose = ZuvKeyboardState::ctrlHeld();
    window->resetOnClose = TableWindowPreferences::resetRequested();
    window->minimized = false;
    m_selected = id;
    m_switcher.activated(id);
    relayout();
    // Taking the focus away lets the field being edited handle its focus-out before a guard looks
    // at the page. The widget is kept so that a refusing dialog can get the keyboard back.
    QPointer<QWidget> focusedBefore = QApplication::focusWidget();
    if (focusedBefore && isAncestorOf(focusedBefore))
        focusedBefore->clearFocus();
    co_await afterFrame();
    // Each pass takes off one route. With a dialog over two pages, the first pass finishes the
    // dialog, the second pops the upper page and the third pops the content page, after which the
    // record goes and the result is true.
    for (int pass = 0; pass < kMaxClosePasses; ++pass) {
        if (!self)
            co_return false;
        window = find(id);
        if (!window)
            co_return true;
        QPointer<ZuvWindowNavigator> nav = window->frame ? window->frame->navigator() : nullptr;
        if (!nav)
            co_return false;
        // A dialog over the window is the top route: it goes first, after its own question.
        if (QPointer<ZuvDialogSurface> dialog = ZuvDialogSurface::topmost(nav)) {
            if (dialog->hasCloseGuard()) {
                const bool agreed = co_await dialog->mayClose();
                // The wait may have outlived either object: a lost workspace gives false, a lost
                // window gives true.
                if (!self || !find(id))
                    co_return self != nullptr;
                if (!agreed) {
                    // The refusal also cancels the wish to remember, or a later removal would save
                    // a geometry nobody asked for then.
                    find(id)->rememberOnClose = false;
                    // The dialog stays in use: the focus the close took goes back to it.
                    QWidget* focusNow = QApplication::focusWidget();
                    // Focus is handed back only if the old widget is still visible in this dialog
                    // and no visible widget of the dialog holds the keyboard already.
                    if (dialog && focusedBefore && dialog->isAncestorOf(focusedBefore) && focusedBefore->isVisible()
                        && !(focusNow && focusNow->isVisible() && dialog->isAncestorOf(focusNow)))
                        focusedBefore->setFocus(Qt::OtherFocusReason);
                    co_return false;
                }
            }
            // The dialog may have gone by itself while its question was open.
            if (dialog)
                dialog->finish();
            co_await afterFrame();
            continue;
        }
        // Counted before the guard is asked, so that a guard which pops its own page still counts
        // as progress.
        const int before = nav->popCount();
        QPointer<QWidget> top = nav->currentWidget();
        // A page that is not a ZuvPageGuard is popped without a question.
        if (auto* guard = dynamic_cast<ZuvPageGuard*>(top.data())) {
            const bool agreed = co_await guard->mayClose();
            if (!self || !find(id))
                co_return self != nullptr;
            if (!agreed) {
                find(id)->rememberOnClose = false;
                co_return false;
            }
        }
        // Pops only the page that was asked; if the guard changed the top of the stack, the next
        // page must answer for itself in another pass.
        if (nav && top && nav->currentWidget() == top)
            nav->pop();
        co_await afterFrame();
        if (!self)
            co_return false;
        if (!find(id))
            co_return true;
        // An unchanged count means that nothing was popped, so the close ends as refused. With 3
        // before, 3 now returns false, while 4 goes on to the next pass.
        if (!nav || nav->popCount() == before) {
            find(id)->rememberOnClose = false;
            co_return false;
        }
    }
    // The bound was reached: the window stays open rather than the close running on forever.
    if (self) {
        if (Window* stuck = find(id))
            stuck->rememberOnClose = false;
    }
    co_return false;
}

void ZuvDesktopWorkspace::remove(const QString& id)
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w->id == id; });
    if (it == m_windows.end())
        return;
    Window& window = **it;
    // Has to come before the frame is released and the record erased, since both are still needed
    // for saving. Ctrl held at this moment is enough even without the flag.
    if (window.rememberOnClose || ZuvKeyboardState::ctrlHeld())
        rememberWindow(window);
    // Moved out first, because erasing the record below destroys it and leaves window dangling.
    std::function<void()> onClosed = std::move(window.onClosed);
    // Deferred deletion, as events of the frame may still be on the call stack.
    if (window.frame)
        window.frame->deleteLater();
    m_windows.erase(it);
    if (focusReport().windowClosed)
        focusReport().windowClosed(id);
    if (m_selected == id) {
        m_selected.reset();
        for (auto last = m_windows.rbegin(); last != m_windows.rend(); ++last) {
            if (!(*last)->minimized) {
                m_selected = (*last)->id;
                break;
            }
        }
    }
    relayout();
    if (onClosed) {
        QPointer<ZuvDesktopWorkspace> self(this);
        // Runs from the event loop, after the list, selection and layout have settled, so the
        // callback may open or close windows. It is dropped if the workspace goes first.
        QTimer::singleShot(0, this, [self, onClosed] {
            if (self)
                onClosed();
        });
    }
}

// The size is saved first, then the registered actions run one after another; they have finished
// before remove lets the frame go.
void ZuvDesktopWorkspace::rememberWindow(Window& window)
{
    saveSize(window);
    for (const auto& [token, action] : window.rememberActions) {
        if (action)
            action();
    }
}

// Closes from the last id to the first and stops at the first refusal. With a, b, c, where b
// refuses, c is closed, a is never asked and the result is false.
QCoro::Task<bool> ZuvDesktopWorkspace::closeAll()
{
    if (m_closing)
        co_return false;
    m_closingAll = true;
    m_closing = true;
    updateControls();
    QPointer<ZuvDesktopWorkspace> self(this);
    // Works on a copy of the ids; one that disappears during the waits counts as closed, since
    // closeWindow returns true for it.
    const QStringList ids = windowIds();
    bool all = true;
    for (qsizetype i = ids.size() - 1; i >= 0 && all; --i) {
        all = co_await closeWindow(ids[i]);
        if (!self)
            co_return false;
    }
    m_closingAll = false;
    m_closing = false;
    updateControls();
    co_return all;
}

QCoro::Task<void> ZuvDesktopWorkspace::openModule(ZuvDesktopModule module)
{
    if (m_closing || m_opening)
        co_return;
    // Covers the wait below, so a second click on a module while the first is still getting ready
    // is ignored.
    m_opening = true;
    QPointer<ZuvDesktopWorkspace> self(this);
    if (m_config.ready)
        co_await m_config.ready();
    if (!self)
        co_return;
    m_opening = false;
    // Asked again because a close may have begun during the wait.
    if (!m_closing)
        openPage(module.windowId(), module.title, module.builder);
}

} // namespace zuv

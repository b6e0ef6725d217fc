#include "ui/desktop/zuv_parent_dialog.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_monitor_geometry.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>


namespace zuv {

namespace {

// Where the keys go now: the application's focus widget, else the focus widget of the window the
// dialog opens in. A window the window manager keeps the keys on without Qt counting it active
// has no application focus, yet its own focus widget takes the keys; a dialog over it must give
// them back there when it closes.
QWidget* keyboardOf(const QWidget* navigator)
{
    QWidget* focused = QApplication::focusWidget();
    // A dialog of an inner window other than the one with the keys (its window comes on top)
    // gives them back in its own window, where they were last.
    if (focused && navigator && !navigator->isAncestorOf(focused))
        if (const ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(navigator); scope && scope->lastFocus)
            if (QWidget* own = scope->lastFocus())
                return own;
    if (focused)
        return focused;
    return navigator ? navigator->window()->focusWidget() : nullptr;
}


// The property that holds when a widget was named to take its dialog's first keys (the last counts).
const char kInitialFocus[] = "zuvInitialFocus";

// The standard modal barrier: black at 54 %.
const QColor kBarrierColor(0, 0, 0, 138);
// Content centred at its size keeps this margin to the area's edges, as the theme sets for dialogs.
constexpr int kInsetX = 12;
constexpr int kInsetY = 18;

QWidget* findCard(QWidget* root)
{
    if (!root)
        return nullptr;
    if (root->property("zuvDialogCard").toBool() && root->isVisible() && !root->size().isEmpty())
        return root;
    for (QObject* child : root->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (QWidget* card = findCard(widget))
                return card;
        }
    }
    return nullptr;
}

QString helpTopicOf(const QWidget* context)
{
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        const QVariant topic = widget->property("zuvHelpTopic");
        if (topic.isValid())
            return topic.toString();
    }
    return {};
}

} // namespace

ZuvDialogTarget ZuvDialogTarget::capture(const QWidget* context, bool useRootNavigator,
                                         const std::optional<QString>& helpId, bool showHelp)
{
    ZuvDialogTarget target;
    const ZuvWorkspaceScope* workspace = ZuvWorkspaceScope::maybeOf(context);
    if (const ZuvDialogSurface* surface = ZuvDialogSurface::of(context))
        target.parentBounds = surface->dialogBounds();
    if (!target.parentBounds && workspace && workspace->bounds)
        target.parentBounds = workspace->bounds();

    if (useRootNavigator || !workspace || !workspace->navigator)
        target.navigator = context ? context->window() : nullptr;
    else
        target.navigator = workspace->navigator;

    target.showHelp = showHelp;
    if (helpId)
        target.helpId = *helpId;
    else if (const QString topic = helpTopicOf(context); !topic.isEmpty())
        target.helpId = topic;
    else if (workspace)
        target.helpId = workspace->windowId;
    return target;
}

ZuvDialogSurface::ZuvDialogSurface(const ZuvDialogTarget& target, bool barrierDismissible)
    : QWidget(target.navigator)
    , m_target(target)
    , m_barrierDismissible(barrierDismissible)
    , m_previousFocus(keyboardOf(target.navigator))
{
    setObjectName(QStringLiteral("zuvDialogSurface"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    if (QWidget* navigator = m_target.navigator) {
        navigator->installEventFilter(this);
        setGeometry(navigator->rect());
    }
    QTimer::singleShot(0, this, [this] { requestWorkAreas(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && isAncestorOf(now))
            m_lastOwnFocus = now;
    });
}

ZuvDialogSurface::~ZuvDialogSurface()
{
    // A dialog that goes with its navigator still answers whoever waits for it.
    if (!m_finished) {
        m_finished = true;
        emit finished(QVariant());
    }
    releaseWaiters();
}

std::shared_ptr<ZuvDialogSurface::ResultWaiter> ZuvDialogSurface::addWaiter()
{
    auto waiter = std::make_shared<ResultWaiter>();
    if (m_finished) {
        waiter->done = true;
        waiter->result = m_result;
    } else {
        m_waiters.push_back(waiter);
    }
    return waiter;
}

void ZuvDialogSurface::releaseWaiters()
{
    for (const auto& waiter : std::exchange(m_waiters, {})) {
        waiter->done = true;
        waiter->result = m_result;
        // Resumed from the event loop, never from inside a destructor or a button's click.
        QTimer::singleShot(0, qApp, [waiter] {
            if (waiter->handle)
                std::exchange(waiter->handle, {}).resume();
        });
    }
}

void ZuvDialogSurface::setContent(QWidget* content)
{
    m_ownContent = content;
    // Where the window has help, the dialog wears the automatic help button.
    if (m_target.showHelp && content && ZuvHelpButton::available(this))
        content = new ZuvHelpAutoSurface(content, m_target.helpId);
    m_content = content;
    content->setParent(this);
    // Shown anew, the content gives the keys to the widget it named again.
    content->installEventFilter(this);
    if (m_ownContent != content)
        m_ownContent->installEventFilter(this);
    relayout();
    content->show();
    raise();
    show();
    // A dialog takes the keyboard: the inner window it covers comes on top, so no key answers a
    // dialog that another window hides.
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(m_target.navigator); scope && scope->activate)
        scope->activate();
    // Focus moves into the dialog, onto the first control a user can reach there (a field that
    // is hidden for now, like a search that opens on request, cannot hold it; an area that merely
    // scrolls the dialog's text comes only when there is no control); content that chooses its
    // own focus does so after the frame.
    const auto reachable = [this](QWidget* w) { return w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled(); };
    QWidget* first = reachable(content) ? content : nullptr;
    QWidget* scroller = nullptr;
    for (QWidget* w = content->nextInFocusChain(); !first && w && w != content; w = w->nextInFocusChain()) {
        if (!content->isAncestorOf(w) || !reachable(w))
            continue;
        if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w))
            scroller = scroller ? scroller : w;
        else
            first = w;
    }
    if (!first)
        first = scroller;
    if (QWidget* named = initialFocus())
        first = named;
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    if (initialFocus())
        applyInitialFocus();
}

void ZuvDialogSurface::setInitialFocus(QWidget* widget)
{
    zuvSetInitialFocus(widget);
}

QWidget* ZuvDialogSurface::initialFocus() const
{
    QWidget* named = zuvInitialFocusIn(m_content);
    return named && named->isVisibleTo(this) ? named : nullptr;
}

void ZuvDialogSurface::applyInitialFocus()
{
    giveInitialFocus();
    if (m_initialFocusScheduled)
        return;
    m_initialFocusScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_initialFocusScheduled = false;
        giveInitialFocus();
    });
}

void ZuvDialogSurface::giveInitialFocus()
{
    // A dialog opened over this one keeps the keys.
    if (m_finished || !isVisible() || !isCurrent())
        return;
    QWidget* named = initialFocus();
    const QWidget* focused = QApplication::focusWidget();
    if (!named || (focused && (focused == named || named->isAncestorOf(focused))))
        return;
    named->setFocus(Qt::OtherFocusReason);
}

void zuvSetInitialFocus(QWidget* widget)
{
    if (!widget)
        return;
    static qulonglong named = 0;
    widget->setProperty(kInitialFocus, ++named);
    // Named once the dialog is on screen: it takes the keys at once.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(widget); surface && surface->isVisible())
        surface->applyInitialFocus();
}

QWidget* zuvInitialFocusIn(const QWidget* root)
{
    if (!root)
        return nullptr;
    QWidget* chosen = nullptr;
    qulonglong latest = 0;
    QList<QWidget*> candidates = root->findChildren<QWidget*>();
    candidates.prepend(const_cast<QWidget*>(root));
    for (QWidget* w : std::as_const(candidates)) {
        const qulonglong order = w->property(kInitialFocus).toULongLong();
        if (order > latest && w->isEnabled() && (w == root || w->isVisibleTo(root))) {
            chosen = w;
            latest = order;
        }
    }
    return chosen;
}

QRectF ZuvDialogSurface::computedArea() const
{
    const double w = width();
    const double h = height();
    const QRectF full(0, 0, w, h);
    if (!m_target.parentBounds || !m_target.navigator)
        return full;
    const QRectF parent = ZuvMonitorGeometry::fromView(this, *m_target.parentBounds);
    const double cx = std::clamp(parent.center().x(), 0.0, w);
    const double cy = std::clamp(parent.center().y(), 0.0, h);
    const double width = std::clamp(2 * std::min(cx, w - cx), std::min(w, 320.0), w);
    const double height = std::clamp(2 * std::min(cy, h - cy), std::min(h, 240.0), h);
    const double left = std::clamp(cx - width / 2, 0.0, w - width);
    const double top = std::clamp(cy - height / 2, 0.0, h - height);
    return {left, top, width, height};
}

QRectF ZuvDialogSurface::areaInUse() const
{
    return m_placedArea ? *m_placedArea : computedArea();
}

QSize ZuvDialogSurface::contentRoom() const
{
    const QRectF area = areaInUse();
    // Content that sizes its box itself may keep a margin of its own on every side.
    const QVariant own = m_content ? m_content->property("zuvDialogInset") : QVariant();
    const int insetX = own.isValid() ? own.toInt() : kInsetX;
    const int insetY = own.isValid() ? own.toInt() : kInsetY;
    return {std::max(1, int(area.width()) - 2 * insetX), std::max(1, int(area.height()) - 2 * insetY)};
}

void ZuvDialogSurface::relayout()
{
    if (m_target.navigator && geometry() != m_target.navigator->rect())
        setGeometry(m_target.navigator->rect());
    const QRectF area = areaInUse();
    if (m_content) {
        if (m_content->property("zuvFillsArea").toBool()) {
            m_content->setGeometry(area.toAlignedRect());
        } else {
            const QSize limit = contentRoom();
            const QSize hint = m_content->sizeHint()
                                   .expandedTo(m_content->minimumSizeHint())
                                   .expandedTo(m_content->minimumSize())
                                   .boundedTo(m_content->maximumSize());
            int contentWidth = std::clamp(hint.width(), 1, limit.width());
            int contentHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth) : hint.height();
            contentHeight = std::clamp(contentHeight, 1, std::min(limit.height(), m_content->maximumHeight()));
            // A box that cannot shrink keeps its size and stays centred in the area.
            contentWidth = std::max(contentWidth, m_content->minimumWidth());
            contentHeight = std::max(contentHeight, m_content->minimumHeight());
            // Content dragged by its title stands "zuvShiftX" logical pixels right of centre and
            // "zuvShiftY" below it.
            const qreal shift = m_content->property("zuvShiftX").toReal();
            const qreal shiftDown = m_content->property("zuvShiftY").toReal();
            const QPointF origin(area.center().x() - contentWidth / 2.0 + shift, area.center().y() - contentHeight / 2.0 + shiftDown);
            m_content->setGeometry(QRect(origin.toPoint(), QSize(contentWidth, contentHeight)));
        }
    }
    m_lastGlobalArea = ZuvMonitorGeometry::toView(this, area);
    if (!m_placed && m_workAreas && !m_placementScheduled) {
        m_placementScheduled = true;
        const QRectF full(0, 0, width(), height());
        QTimer::singleShot(0, this, [this, full] {
            m_placementScheduled = false;
            placeOnMonitor(full);
        });
    }
    update();
}

std::optional<QRectF> ZuvDialogSurface::dialogBounds() const
{
    if (QWidget* card = findCard(m_content))
        return ZuvMonitorGeometry::toView(card, QRectF(QPointF(0, 0), QSizeF(card->size())));
    if (m_content && !m_content->property("zuvFillsArea").toBool() && !m_content->size().isEmpty())
        return ZuvMonitorGeometry::toView(m_content, QRectF(QPointF(0, 0), QSizeF(m_content->size())));
    return m_lastGlobalArea;
}

void ZuvDialogSurface::requestWorkAreas()
{
    if (m_workAreas)
        return;
    setWorkAreas(ZuvMonitorGeometry::workAreas());
}

void ZuvDialogSurface::setWorkAreas(const QList<QRectF>& areas)
{
    m_workAreas = areas;
    relayout();
}

void ZuvDialogSurface::placeOnMonitor(const QRectF& fullArea)
{
    if (m_placed || !m_workAreas || m_finished)
        return;
    const auto bounds = dialogBounds();
    if (!bounds || !m_target.navigator)
        return;
    // Tried once: whatever happens below, a dialog never wanders between monitors later.
    m_placed = true;
    QList<QRectF> areas;
    for (const QRectF& area : *m_workAreas)
        areas.append(ZuvMonitorGeometry::fromView(this, area).normalized());
    const QRectF dialog = ZuvMonitorGeometry::fromView(this, *bounds).normalized();
    const auto overlapping = std::count_if(areas.begin(), areas.end(), [&](const QRectF& area) {
        const QRectF overlap = dialog.intersected(area);
        return overlap.width() > 0 && overlap.height() > 0;
    });
    if (overlapping <= 1)
        return;
    const auto majority = ZuvMonitorGeometry::majority(dialog, areas);
    if (!majority)
        return;
    const QRectF monitor = majority->intersected(fullArea);
    if (monitor.width() <= 0 || monitor.height() <= 0)
        return;
    if (m_target.unconstrained) {
        m_placedArea = monitor;
    } else {
        const QRectF fitted = ZuvMonitorGeometry::fit(dialog.adjusted(-40, -40, 40, 40), monitor);
        const QPointF c = fitted.center();
        const double w = 2 * std::min(c.x() - monitor.left(), monitor.right() - c.x());
        const double h = 2 * std::min(c.y() - monitor.top(), monitor.bottom() - c.y());
        m_placedArea = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
    }
    relayout();
}

bool ZuvDialogSurface::isCurrent() const
{
    return !m_finished && topmost(m_target.navigator) == this;
}

void ZuvDialogSurface::finish(const QVariant& result)
{
    if (m_finished)
        return;
    emit aboutToClose();
    m_finished = true;
    m_result = result;
    hide();
    handBackKeyboard();
    emit finished(result);
    releaseWaiters();
    deleteLater();
}

void ZuvDialogSurface::handBackKeyboard()
{
    // Where the keys were may since have been covered by another dialog (one opened twice over the
    // same page): the keys stay in the dialog now on top, else Tab would walk the page beneath it.
    ZuvDialogSurface* above = topmost(m_target.navigator);
    const bool covered = m_previousFocus && above && above != this && !above->isAncestorOf(m_previousFocus);
    if (m_previousFocus && m_previousFocus->isVisible() && !covered) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (covered) {
        QWidget* inside = above->m_lastOwnFocus;
        (inside && inside->isVisible() && inside->isEnabled() ? inside : above)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Where the keys were is hidden or gone (a list the page has since covered). Whoever awaited
    // the dialog places them first; only where nobody has, once that has run, are they placed here.
    QPointer<QWidget> navigator = m_target.navigator;
    QTimer::singleShot(0, qApp, [navigator] {
        if (navigator)
            placeKeysLeftNowhere(navigator);
    });
}

void ZuvDialogSurface::placeKeysLeftNowhere(QWidget* navigator)
{
    const QWidget* focused = QApplication::focusWidget();
    if (focused && focused->isVisible())
        return;
    if (const QWidget* active = QApplication::activeWindow(); active && active != navigator->window())
        return;
    // Never nowhere, so that Esc still leads on: to the field the user was in in the dialog
    // beneath, else to the window's first control.
    if (ZuvDialogSurface* below = topmost(navigator)) {
        QWidget* inside = below->m_lastOwnFocus;
        (inside && inside->isVisible() && inside->isEnabled() ? inside : below)->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* w = navigator->nextInFocusChain(); w && w != navigator; w = w->nextInFocusChain()) {
        if (navigator->isAncestorOf(w) && !ZuvDialogSurface::of(w) && w->isVisible() && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QCoro::Task<bool> ZuvDialogSurface::mayClose()
{
    // A copy: the guard may go with the dialog while it asks.
    CloseGuard guard = m_closeGuard;
    if (m_finished || !guard)
        co_return true;
    co_return co_await guard();
}

ZuvDialogSurface* ZuvDialogSurface::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* surface = qobject_cast<const ZuvDialogSurface*>(w))
            return const_cast<ZuvDialogSurface*>(surface);
    }
    return nullptr;
}

QList<ZuvDialogSurface*> ZuvDialogSurface::openOn(const QWidget* navigator)
{
    QList<ZuvDialogSurface*> open;
    if (!navigator)
        return open;
    for (QObject* child : navigator->children()) {
        auto* surface = qobject_cast<ZuvDialogSurface*>(child);
        if (surface && !surface->isFinished())
            open.append(surface);
    }
    return open;
}

ZuvDialogSurface* ZuvDialogSurface::topmost(const QWidget* navigator)
{
    const auto open = openOn(navigator);
    return open.isEmpty() ? nullptr : open.last();
}

bool ZuvDialogSurface::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        relayout();
    return QWidget::event(event);
}

bool ZuvDialogSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target.navigator && event->type() == QEvent::Resize)
        relayout();
    if ((watched == m_content || watched == m_ownContent) && event->type() == QEvent::Show && initialFocus())
        applyInitialFocus();
    return QWidget::eventFilter(watched, event);
}

void ZuvDialogSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarrierColor);
}

void ZuvDialogSurface::mousePressEvent(QMouseEvent* event)
{
    // The barrier takes every press beside the dialog; it closes the dialog only when allowed.
    event->accept();
    if (m_barrierDismissible && m_content && !m_content->geometry().contains(event->position().toPoint()))
        finish();
}

void ZuvDialogSurface::keyPressEvent(QKeyEvent* event)
{
    // Keys the content left alone stop here, so nothing under the barrier reacts to them.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        if (m_barrierDismissible)
            finish();
        else if (m_escapeCloses)
            requestClose();
    }
    event->accept();
}

void ZuvDialogSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        return;
    // A press on the dialog's title, its ground or the shade beside it reaches the barrier, which
    // takes presses; the keys stay with the control that had them (or, where a cell editor closed
    // as they left it, with its list), so Esc, Enter and the arrows still answer the dialog.
    const auto usable = [this](const QWidget* w) {
        return w && w != this && isAncestorOf(w) && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
    };
    QWidget* holder = m_lastOwnFocus;
    while (holder && holder != this && !usable(holder))
        holder = holder->parentWidget();
    if (!usable(holder))
        holder = initialFocus();
    if (holder)
        holder->setFocus(Qt::MouseFocusReason);
}

void ZuvDialogSurface::requestClose()
{
    if (m_finished || m_closeAsked)
        return;
    if (!m_closeGuard) {
        finish();
        return;
    }
    // One question at a time: a second Esc while the guard asks is not a second question.
    m_closeAsked = true;
    QPointer<ZuvDialogSurface> self(this);
    [](QPointer<ZuvDialogSurface> surface) -> QCoro::Task<void> {
        QCoro::Task<bool> asking = surface->mayClose();
        const bool agreed = co_await std::move(asking);
        if (!surface)
            co_return;
        surface->m_closeAsked = false;
        if (agreed)
            surface->finish();
    }(self);
}

bool ZuvDialogSurface::focusNextPrevChild(bool next)
{
    // Tab stays inside the dialog.
    return zuvCycleFocusWithin(this, next);
}

bool zuvCycleFocusWithin(QWidget* root, bool next)
{
    QList<QWidget*> chain;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        // A widget that hands its focus to a proxy (a tab widget to its tab bar) is no stop of its own:
        // Shift+Tab from the proxy would land on the proxy again.
        if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

ZuvDialogSurface* showZuvDialog(QWidget* context, const ZuvDialogBuilder& builder, const ZuvDialogOptions& options)
{
    const bool useRoot = options.useRootNavigator.value_or(!ZuvWorkspaceScope::active(context));
    ZuvDialogTarget target = ZuvDialogTarget::capture(context, useRoot, options.helpId, options.showHelp);
    if (!options.constrainToParent) {
        target.parentBounds.reset();
        target.unconstrained = true;
    }
    auto* surface = new ZuvDialogSurface(target, options.barrierDismissible);
    surface->setContent(builder(surface));
    if (options.goesWithContext && context)
        QObject::connect(context, &QObject::destroyed, surface, [surface] { surface->finish(); });
    return surface;
}

namespace {

struct ResultAwaiter
{
    std::shared_ptr<ZuvDialogSurface::ResultWaiter> waiter;

    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    QVariant await_resume() const { return waiter->result; }
};

} // namespace

QCoro::Task<QVariant> zuvDialogResult(QPointer<ZuvDialogSurface> surface)
{
    if (!surface)
        co_return QVariant();
    ResultAwaiter awaiter{surface->addWaiter()};
    const QVariant result = co_await awaiter;
    co_return result;
}

ZuvDialogSurface* zuvParentDialogRoute(QWidget* context, const ZuvDialogBuilder& builder, bool barrierDismissible,
                                       bool useRootNavigator)
{
    const ZuvDialogTarget target = ZuvDialogTarget::capture(context, useRootNavigator);
    auto* surface = new ZuvDialogSurface(target, barrierDismissible);
    surface->setContent(builder(surface));
    return surface;
}

bool zuvDialogHasParent(const QWidget* context)
{
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(context);
    return surface && surface->hasParent();
}

} // namespace zuv

#include "ui/desktop/zuv_desktop_workspace.h"

#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_workspace_layout.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

constexpr int kTop = ZuvDesktopWorkspace::kAppBarHeight + ZuvDesktopWorkspace::kModuleStripHeight;
constexpr int kCaption = ZuvDesktopWorkspace::kCaptionHeight;
// A window's close pops its pages one by one through their guards; a stack that keeps growing
// (a guard that pushes a page instead of answering) must not hold the close forever.
constexpr int kMaxClosePasses = 64;

QPointer<ZuvDesktopWorkspace>& registeredHost()
{
    static QPointer<ZuvDesktopWorkspace> host;
    return host;
}

QCoro::Task<void> afterFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

struct ZuvDesktopWorkspace::Window
{
    QString id;
    QString title;
    ZuvPageBuilder builder;
    QRectF bounds;
    std::optional<QRectF> parentBounds;
    bool minimized = false;
    bool maximized = false;
    bool placed = false;
    bool rememberOnClose = false;
    bool resetOnClose = false;
    QPointer<QWidget> lastFocus;
    std::function<void()> onClosed;
    std::map<int, std::function<void()>> rememberActions;
    int nextAction = 0;
    QPointer<ZuvInnerWindowFrame> frame;
    ZuvWorkspaceScope* scope = nullptr;
};

QString ZuvDesktopModule::windowId() const
{
    if (key.startsWith(QLatin1String("report:")) || key.startsWith(QLatin1String("dictionary:")))
        return key;
    return QStringLiteral("module:") + key;
}

// ---------------------------------------------------------------------------------------------
// Frame

ZuvInnerWindowFrame::ZuvInnerWindowFrame(const QString& id, const QString& title, bool canMaximize,
                                         const ZuvDesktopSession& session, QWidget* parent)
    : QFrame(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("workspace-window:") + id);
    setProperty("zuvHelpTopic", id);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* bar = new ZuvDragHandle(Qt::ArrowCursor, this);
    bar->setObjectName(QStringLiteral("title:") + id);
    bar->setFixedHeight(ZuvDesktopWorkspace::kTitleBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setProperty("zuvTitleBar", true);
    m_titleBar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 2, 6, 2);
    row->setSpacing(0);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("zuvWindowTitle"));
    row->addWidget(m_title, 1);
    const auto control = [&](const QString& name, const QString& tooltip, const QString& glyph) {
        auto* button = new QPushButton(glyph, bar);
        button->setObjectName(name + id);
        button->setToolTip(tooltip);
        button->setFixedSize(36, 32);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        row->addWidget(button);
        return button;
    };
    row->addWidget(new ZuvHelpButton(id, title, session, bar));
    m_min = control(QStringLiteral("min:"), QStringLiteral("Minimizuj"), QStringLiteral("–"));
    if (canMaximize)
        m_max = control(QStringLiteral("max:"), QStringLiteral("Maksimizuj"), QStringLiteral("□"));
    m_close = control(QStringLiteral("close:"), QStringLiteral("Zatvori"), QStringLiteral("✕"));
    connect(m_min, &QPushButton::clicked, this, &ZuvInnerWindowFrame::minimizeRequested);
    if (m_max)
        connect(m_max, &QPushButton::clicked, this, &ZuvInnerWindowFrame::maximizeRequested);
    connect(m_close, &QPushButton::clicked, this, &ZuvInnerWindowFrame::closeRequested);
    connect(bar, &ZuvDragHandle::dragged, this, &ZuvInnerWindowFrame::moveRequested);
    bar->installEventFilter(this);
    column->addWidget(bar);

    m_navigator = new ZuvWindowNavigator(this);
    column->addWidget(m_navigator, 1);

    for (int sy = -1; sy <= 1; ++sy) {
        for (int sx = -1; sx <= 1; ++sx) {
            if (sx == 0 && sy == 0)
                continue;
            Qt::CursorShape cursor = Qt::SizeFDiagCursor;
            if (sy == 0)
                cursor = Qt::SizeHorCursor;
            else if (sx == 0)
                cursor = Qt::SizeVerCursor;
            else if (sx != sy)
                cursor = Qt::SizeBDiagCursor;
            auto* handle = new ZuvDragHandle(cursor, this);
            handle->setObjectName(QStringLiteral("resize:%1:%2:%3").arg(id).arg(sx).arg(sy));
            connect(handle, &ZuvDragHandle::dragged, this,
                    [this, sx, sy](const QPointF& delta) { emit resizeRequested(delta, sx, sy); });
        }
    }
    m_active = true;
    setActive(false);
}

void ZuvInnerWindowFrame::setActive(bool active)
{
    if (m_active == active && !styleSheet().isEmpty())
        return;
    m_active = active;
    // Selectors by property, since window ids are no valid style-sheet names.
    setStyleSheet(QStringLiteral("zuv--ZuvInnerWindowFrame { background: #fbfcff; border: 1px solid %1; border-radius: 6px; }"
                                 "zuv--ZuvDragHandle[zuvTitleBar=\"true\"] { background: %2; border-top-left-radius: 6px;"
                                 " border-top-right-radius: 6px; }")
                      .arg(active ? QStringLiteral("#1f5fa8") : QStringLiteral("#c4c7cf"),
                           active ? QStringLiteral("#d3e3fd") : QStringLiteral("#eceef3")));
}

void ZuvInnerWindowFrame::setMaximized(bool maximized)
{
    m_maximized = maximized;
    if (m_max) {
        m_max->setToolTip(maximized ? QStringLiteral("Vrati veličinu") : QStringLiteral("Maksimizuj"));
        m_max->setText(maximized ? QStringLiteral("❐") : QStringLiteral("□"));
    }
    layoutHandles();
}

void ZuvInnerWindowFrame::setControlsEnabled(bool enabled)
{
    for (QPushButton* button : {m_min, m_max, m_close}) {
        if (button)
            button->setEnabled(enabled);
    }
}

bool ZuvInnerWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonDblClick && m_max) {
        emit maximizeRequested();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ZuvInnerWindowFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutHandles();
}

void ZuvInnerWindowFrame::layoutHandles()
{
    const int w = width();
    const int h = height();
    for (auto* handle : findChildren<ZuvDragHandle*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QStringList parts = handle->objectName().split(QLatin1Char(':'));
        if (parts.size() < 4 || parts.first() != QLatin1String("resize"))
            continue;
        const int sx = parts[parts.size() - 2].toInt();
        const int sy = parts[parts.size() - 1].toInt();
        QRect r;
        if (sx != 0 && sy != 0)
            r = QRect(sx < 0 ? 0 : w - 16, sy < 0 ? 0 : h - 16, 16, 16);
        else if (sx != 0)
            r = QRect(sx < 0 ? 0 : w - 6, 16, 6, std::max(0, h - 32));
        else
            r = QRect(16, sy < 0 ? 0 : h - 6, std::max(0, w - 32), 6);
        handle->setGeometry(r);
        handle->setVisible(!m_maximized);
        handle->raise();
    }
}

// ---------------------------------------------------------------------------------------------
// Desktop

ZuvDesktopWorkspace::ZuvDesktopWorkspace(ZuvDesktopConfig config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("zuvDesktopWorkspace"));
    ZuvKeyboardState::ensureInstalled();

    buildCaption();
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("desktop-app-bar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground);
    m_appBar->setStyleSheet(QStringLiteral("#desktop-app-bar { background: #f4f6fb; border-bottom: 1px solid #dde1e8; }"));
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 4, 8, 4);
    m_back = new QPushButton(QStringLiteral("←"), m_appBar);
    m_back->setObjectName(QStringLiteral("desktop-back"));
    m_back->setToolTip(QStringLiteral("Izbor firme"));
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_config.onBack)
            m_config.onBack();
    });
    bar->addWidget(m_back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(m_config.title, m_appBar);
    title->setObjectName(QStringLiteral("desktop-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(m_config.subtitle, m_appBar);
    subtitle->setObjectName(QStringLiteral("desktop-subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    bar->addLayout(titles, 1);
    if (m_config.yearSelector) {
        // Up to 290 px where the bar has room, never less than its own text needs: a fixed width
        // pushed it under the buttons beside it in a narrow window.
        QWidget* year = m_config.yearSelector;
        year->setParent(m_appBar);
        year->setMinimumWidth(0);
        year->setMaximumWidth(QWIDGETSIZE_MAX);
        year->setMinimumWidth(year->minimumSizeHint().width());
        year->setMaximumWidth(std::max(290, year->minimumWidth()));
        year->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bar->addWidget(year, 1);
    }
    if (ZuvWorkspaceLayout::key(m_config.session)) {
        m_save = new QPushButton(QStringLiteral("Sačuvaj okruženje"), m_appBar);
        m_save->setObjectName(QStringLiteral("desktop-save-layout"));
        m_save->setToolTip(QStringLiteral("Sačuvaj trenutno radno okruženje"));
        connect(m_save, &QPushButton::clicked, this, [this] { saveLayoutWithMessage(); });
        bar->addWidget(m_save);
    }
    m_settings = new QPushButton(QStringLiteral("⚙ Podešavanja"), m_appBar);
    m_settings->setObjectName(QStringLiteral("desktop-settings"));
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_config.onSettings)
            m_config.onSettings();
    });
    bar->addWidget(m_settings);

    QList<ZuvModuleChip> chips;
    for (const ZuvDesktopModule& module : std::as_const(m_config.modules)) {
        chips.append({module.key, module.title, module.icon, [this, module] { openModule(module); }});
    }
    QList<QWidget*> menus;
    for (const auto& [groupTitle, entries] : std::as_const(m_config.reportGroups)) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("report-group:") + groupTitle);
        button->setText(groupTitle + QStringLiteral(" ▾"));
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (const ZuvDesktopModule& entry : entries) {
            QAction* action = menu->addAction(entry.title);
            connect(action, &QAction::triggered, this, [this, entry] { openModule(entry); });
        }
        button->setMenu(menu);
        menus.append(button);
    }
    m_strip = new ZuvModuleStrip(chips, ZuvOperatorPreferences::reportMenuKey(m_config.session) + QStringLiteral(".moduleOrder"),
                                 menus, this);
    m_strip->setObjectName(QStringLiteral("desktop-module-strip"));
    connect(m_strip, &ZuvModuleStrip::notice, this, &ZuvDesktopWorkspace::showMessage);

    m_area = new ZuvDesktopBackground(m_config.session, this);
    m_message = new QLabel(m_area);
    m_message->setObjectName(QStringLiteral("desktop-message"));
    m_message->setStyleSheet(QStringLiteral("background: #323a46; color: white; padding: 8px 14px; border-radius: 6px;"));
    m_message->hide();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setObjectName(QStringLiteral("desktop-message-timer"));
    m_messageTimer->setSingleShot(true);
    m_messageTimer->setInterval(std::chrono::seconds(4));
    connect(m_messageTimer, &QTimer::timeout, m_message, &QWidget::hide);

    m_minimizedStrip = new QScrollArea(this);
    m_minimizedStrip->setObjectName(QStringLiteral("desktop-minimized-strip"));
    m_minimizedStrip->setFrameShape(QFrame::NoFrame);
    m_minimizedStrip->setWidgetResizable(true);
    m_minimizedStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_minimizedRow = new QWidget;
    new QHBoxLayout(m_minimizedRow);
    m_minimizedRow->layout()->setContentsMargins(3, 2, 3, 2);
    m_minimizedStrip->setWidget(m_minimizedRow);
    m_minimizedStrip->hide();

    // The desktop keys see every key before the focused element does.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { noteFocus(now); });
    registeredHost() = this;
    relayout();
}

ZuvDesktopWorkspace::~ZuvDesktopWorkspace()
{
    qApp->removeEventFilter(this);
    if (m_captionHidden && m_config.captionStyle)
        m_config.captionStyle(false);
    // Windows are not asked to close when the desktop goes; only the registration is undone.
    if (registeredHost() == this)
        registeredHost() = nullptr;
    // The frames go while this object is still whole: their pages call back into it as they go.
    const auto windows = std::exchange(m_windows, {});
    for (const auto& window : windows) {
        delete window->frame.data();
        if (focusReport().windowClosed)
            focusReport().windowClosed(window->id);
    }
}

ZuvDesktopWorkspace::FocusReport& ZuvDesktopWorkspace::focusReport()
{
    static FocusReport report;
    return report;
}

void ZuvDesktopWorkspace::reportActivated(const QString& id)
{
    if (!focusReport().windowActivated)
        return;
    QPointer<ZuvDesktopWorkspace> self(this);
    focusReport().windowActivated(id, [self, id] { return self && self->activate(id, true); });
}

ZuvDesktopWorkspace* ZuvDesktopWorkspace::layoutHost()
{
    return registeredHost();
}

bool ZuvDesktopWorkspace::layoutHostAvailable(const ZuvDesktopSession& session)
{
    ZuvDesktopWorkspace* host = registeredHost();
    if (!host)
        return false;
    const auto key = ZuvWorkspaceLayout::key(host->m_config.session);
    return key && key == ZuvWorkspaceLayout::key(session);
}

ZuvDesktopWorkspace::Window* ZuvDesktopWorkspace::find(const QString& id) const
{
    for (const auto& window : m_windows) {
        if (window->id == id)
            return window.get();
    }
    return nullptr;
}

QStringList ZuvDesktopWorkspace::windowIds() const
{
    QStringList ids;
    for (const auto& window : m_windows)
        ids.append(window->id);
    return ids;
}

ZuvInnerWindowFrame* ZuvDesktopWorkspace::frame(const QString& id) const
{
    const Window* window = find(id);
    return window ? window->frame.data() : nullptr;
}

ZuvWindowNavigator* ZuvDesktopWorkspace::navigator(const QString& id) const
{
    ZuvInnerWindowFrame* f = frame(id);
    return f ? f->navigator() : nullptr;
}

QWidget* ZuvDesktopWorkspace::content(const QString& id) const
{
    ZuvWindowNavigator* nav = navigator(id);
    return nav && nav->count() > 1 ? nav->widget(1) : nullptr;
}

QRectF ZuvDesktopWorkspace::bounds(const QString& id) const
{
    const Window* window = find(id);
    return window ? window->bounds : QRectF();
}

QRectF ZuvDesktopWorkspace::visibleBounds(const QString& id) const
{
    const Window* window = find(id);
    return window ? visibleBoundsOf(*window) : QRectF();
}

bool ZuvDesktopWorkspace::isMinimized(const QString& id) const
{
    const Window* window = find(id);
    return window && window->minimized;
}

bool ZuvDesktopWorkspace::isMaximized(const QString& id) const
{
    const Window* window = find(id);
    return window && window->maximized;
}

QString ZuvDesktopWorkspace::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

QSizeF ZuvDesktopWorkspace::initialFor(const QString& id) const
{
    if (id.startsWith(QLatin1String("dictionary:")))
        return {std::min(1100.0, m_viewport.width()), std::min(720.0, m_viewport.height())};
    if (id == QLatin1String("report:fin.pvd") || id == QLatin1String("report:rob.search_documents"))
        return {900, 600};
    if (id == QLatin1String("module:x"))
        return {1210, 760};
    if (id == QLatin1String("module:K"))
        return {1020, 720};
    if (id == QLatin1String("tool:calculator"))
        return {320, 500};
    if (id == QLatin1String("tool:calendar"))
        return {390, 470};
    double f = 1;
    if (id == QLatin1String("report:rob.production.1"))
        f = 0.7;
    else if (id == QLatin1String("report:rob.production.2") || id == QLatin1String("report:rob.production.5"))
        f = 0.75;
    return {m_viewport.width() * 0.86 * f, m_viewport.height() * 0.86};
}

QSizeF ZuvDesktopWorkspace::minimumFor(const QString& id)
{
    return id.startsWith(QLatin1String("tool:")) ? QSizeF(300, 320) : QSizeF(520, 320);
}

bool ZuvDesktopWorkspace::canMaximize(const QString& id)
{
    return id != QLatin1String("tool:calculator") && id != QLatin1String("tool:calendar");
}

QString ZuvDesktopWorkspace::geometryId(const QString& id)
{
    if (id == QLatin1String("module:x"))
        return QStringLiteral("module:x.compact.v1");
    const qsizetype instance = id.indexOf(QLatin1String("#instance:"));
    return instance < 0 ? id : id.left(instance);
}

QSizeF ZuvDesktopWorkspace::fitted(const QSizeF& size, const QString& id) const
{
    return TableWindowPreferences::fit(size, m_viewport, minimumFor(id));
}

QRectF ZuvDesktopWorkspace::centeredBounds(const QSizeF& wanted, const QString& id,
                                           const std::optional<QRectF>& parent) const
{
    const QSizeF size = fitted(wanted, id);
    if (!parent)
        return {(m_viewport.width() - size.width()) / 2, (m_viewport.height() - size.height()) / 2, size.width(),
                size.height()};
    const QPointF c = parent->center();
    const double left = std::clamp(c.x() - size.width() / 2, 0.0, std::max(0.0, m_viewport.width() - size.width()));
    const double top = std::clamp(c.y() - size.height() / 2, 0.0, std::max(0.0, m_viewport.height() - size.height()));
    return {left, top, size.width(), size.height()};
}

QRectF ZuvDesktopWorkspace::visibleBoundsOf(const Window& window) const
{
    const bool pdf = window.id.startsWith(QLatin1String("pdf:"));
    if (window.maximized) {
        if (pdf)
            return QRectF(QPointF(0, -kTop), QPointF(m_viewport.width(), m_viewport.height()));
        return {QPointF(0, 0), m_viewport};
    }
    const QSizeF size = fitted(window.bounds.size(), window.id);
    // At least 160 px of the width and the whole title bar stay inside the window area.
    const double keep = std::min(m_viewport.width(), 160.0);
    const double left = std::clamp(window.bounds.left(), keep - size.width(), std::max(0.0, m_viewport.width() - keep));
    const double floor = pdf ? -kTop : 0.0;
    const double top = std::clamp(window.bounds.top(), floor, std::max(floor, m_viewport.height() - kTitleBarHeight));
    return {QPointF(left, top), size};
}

void ZuvDesktopWorkspace::openPage(const QString& id, const QString& title, ZuvPageBuilder builder,
                                   std::function<void()> onClosed, std::optional<QRectF> parentBounds)
{
    if (m_closing)
        return;
    if (Window* open = find(id)) {
        if (onClosed)
            open->onClosed = std::move(onClosed);
        activate(id, false);
        return;
    }
    if (id.startsWith(QLatin1String("tool:")) && m_config.toolBuilder) {
        if (ZuvPageBuilder own = m_config.toolBuilder(id))
            builder = std::move(own);
    }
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
    QPointer<ZuvDesktopWorkspace> self(this);
    scope->session = m_config.session;
    scope->windowId = id;
    scope->navigator = frame->navigator();
    scope->openPage = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder) {
        if (self)
            self->openPage(next, nextTitle, std::move(nextBuilder), {}, self->visibleBounds(id));
    };
    scope->openPageWithOnClosed = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder,
                                             std::function<void()> closed) {
        if (self)
            self->openPage(next, nextTitle, std::move(nextBuilder), std::move(closed), self->visibleBounds(id));
    };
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
    scope->bounds = [self, id]() -> std::optional<QRectF> {
        ZuvInnerWindowFrame* f = self ? self->frame(id) : nullptr;
        if (!f || f->size().isEmpty())
            return std::nullopt;
        return ZuvMonitorGeometry::toView(f, QRectF(QPointF(0, 0), QSizeF(f->size())));
    };
    scope->isCurrentRoute = [self] { return !self || self->desktopIsCurrent(); };
    auto* dialogScope = new ZuvDialogScope(frame);
    dialogScope->rememberGeometry = [self, id] {
        if (Window* w = self ? self->find(id) : nullptr) {
            w->rememberOnClose = true;
            w->resetOnClose = TableWindowPreferences::resetRequested();
        }
    };

    frame->navigator()->setContentPage(builder(frame->navigator()));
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
    connect(frame, &ZuvInnerWindowFrame::closeRequested, this, [this, id] { requestClose(id); });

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
    QTimer::singleShot(0, this, [self, id] {
        if (!self || self->m_selected != id)
            return;
        if (QWidget* content = self->content(id)) {
            QWidget* first = content->focusPolicy() != Qt::NoFocus ? content : content->nextInFocusChain();
            if (first && content->isAncestorOf(first))
                first->setFocus(Qt::OtherFocusReason);
            else if (first == content)
                content->setFocus(Qt::OtherFocusReason);
        }
    });
}

void ZuvDesktopWorkspace::restoreSize(Window& window)
{
    if (window.placed)
        return;
    const QString gid = geometryId(window.id);
    const ZuvDesktopSession& session = m_config.session;
    const auto size = TableWindowPreferences::loadSize(session, gid, {}, {}, QStringLiteral("mdi"));
    bool maximized = false;
    std::optional<QPointF> position;
    bool sameViewport = false;
    if (const auto key = TableWindowPreferences::scopedKey(session, gid, QStringLiteral("mdi"))) {
        maximized = ZuvPreferences::value(*key + QStringLiteral(".maximized")).toString() == QLatin1String("true");
        const auto left = ZuvPreferences::number(*key + QStringLiteral(".left"));
        const auto top = ZuvPreferences::number(*key + QStringLiteral(".top"));
        if (left && top)
            position = QPointF(*left, *top);
        const auto vw = ZuvPreferences::number(*key + QStringLiteral(".viewportWidth"));
        const auto vh = ZuvPreferences::number(*key + QStringLiteral(".viewportHeight"));
        sameViewport = vw && vh && *vw == m_viewport.width() && *vh == m_viewport.height();
    }
    if (!size) {
        placeNewWindow(window, false);
        return;
    }
    window.placed = true;
    window.bounds = centeredBounds(*size, window.id, window.parentBounds);
    if (position) {
        window.bounds.moveTo(*position);
        if (sameViewport) {
            window.bounds = visibleBoundsOf(window);
        } else {
            window.bounds.moveTo(
                std::clamp(window.bounds.left(), 0.0, std::max(0.0, m_viewport.width() - window.bounds.width())),
                std::clamp(window.bounds.top(), 0.0, std::max(0.0, m_viewport.height() - window.bounds.height())));
        }
    }
    window.maximized = canMaximize(window.id) && maximized;
    relayout();
    if (!window.maximized && !(position && sameViewport))
        placeNewWindow(window, true);
}

void ZuvDesktopWorkspace::placeNewWindow(Window& window, bool sizeRestored)
{
    if (window.placed && !sizeRestored)
        return;
    QList<QRectF> areas;
    for (const QRectF& area : ZuvMonitorGeometry::workAreas())
        areas.append(ZuvMonitorGeometry::fromView(m_area, area).normalized());
    const QRectF b = window.bounds;
    const auto overlapping = std::count_if(areas.begin(), areas.end(), [&](const QRectF& area) {
        const QRectF overlap = b.intersected(area);
        return overlap.width() > 0 && overlap.height() > 0;
    });
    if (overlapping <= 1)
        return;
    const auto majority = ZuvMonitorGeometry::majority(b, areas);
    if (!majority)
        return;
    const QRectF target = majority->intersected(QRectF(QPointF(0, 0), m_viewport));
    if (target.width() <= 0 || target.height() <= 0)
        return;
    window.bounds = ZuvMonitorGeometry::fit(b, target);
    relayout();
}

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
    window->minimized = true;
    if (m_selected == id) {
        m_selected.reset();
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
            if (!(*it)->minimized) {
                m_selected = (*it)->id;
                break;
            }
        }
    }
    relayout();
}

void ZuvDesktopWorkspace::toggleMaximize(const QString& id)
{
    Window* window = find(id);
    if (!window || m_closing || !canMaximize(id))
        return;
    window->maximized = !window->maximized;
    window->placed = true;
    m_selected = id;
    m_switcher.activated(id);
    relayout();
}

void ZuvDesktopWorkspace::moveWindow(const QString& id, const QPointF& delta)
{
    Window* window = find(id);
    if (!window || m_closing || window->maximized)
        return;
    window->bounds = visibleBoundsOf(*window).translated(delta);
    window->placed = true;
    relayout();
}

void ZuvDesktopWorkspace::resizeWindow(const QString& id, const QPointF& delta, int sx, int sy)
{
    Window* window = find(id);
    if (!window || m_closing || window->maximized)
        return;
    const QRectF r = visibleBoundsOf(*window);
    const QSizeF minimum = minimumFor(id);
    const double minW = std::min(minimum.width(), m_viewport.width());
    const double minH = std::min(minimum.height(), m_viewport.height());
    double left = r.left();
    double top = r.top();
    double right = r.right();
    double bottom = r.bottom();
    if (sx < 0)
        left = std::clamp(r.left() + delta.x(), std::min(r.left(), 0.0), r.right() - minW);
    if (sx > 0)
        right = std::clamp(r.right() + delta.x(), left + minW, std::max(r.right(), m_viewport.width()));
    if (sy < 0)
        top = std::clamp(r.top() + delta.y(), id.startsWith(QLatin1String("pdf:")) ? -double(kTop) : 0.0, r.bottom() - minH);
    if (sy > 0)
        bottom = std::clamp(r.bottom() + delta.y(), top + minH, std::max(r.bottom(), m_viewport.height()));
    window->bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    window->placed = true;
    relayout();
}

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

QCoro::Task<bool> ZuvDesktopWorkspace::closeWindow(QString id)
{
    QPointer<ZuvDesktopWorkspace> self(this);
    Window* window = find(id);
    if (!window)
        co_return true;
    window->rememberOnClose = ZuvKeyboardState::ctrlHeld();
    window->resetOnClose = TableWindowPreferences::resetRequested();
    window->minimized = false;
    m_selected = id;
    m_switcher.activated(id);
    relayout();
    QPointer<QWidget> focusedBefore = QApplication::focusWidget();
    if (focusedBefore && isAncestorOf(focusedBefore))
        focusedBefore->clearFocus();
    co_await afterFrame();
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
                if (!self || !find(id))
                    co_return self != nullptr;
                if (!agreed) {
                    find(id)->rememberOnClose = false;
                    // The dialog stays in use: the focus the close took goes back to it.
                    QWidget* focusNow = QApplication::focusWidget();
                    if (dialog && focusedBefore && dialog->isAncestorOf(focusedBefore) && focusedBefore->isVisible()
                        && !(focusNow && focusNow->isVisible() && dialog->isAncestorOf(focusNow)))
                        focusedBefore->setFocus(Qt::OtherFocusReason);
                    co_return false;
                }
            }
            if (dialog)
                dialog->finish();
            co_await afterFrame();
            continue;
        }
        const int before = nav->popCount();
        QPointer<QWidget> top = nav->currentWidget();
        if (auto* guard = dynamic_cast<ZuvPageGuard*>(top.data())) {
            const bool agreed = co_await guard->mayClose();
            if (!self || !find(id))
                co_return self != nullptr;
            if (!agreed) {
                find(id)->rememberOnClose = false;
                co_return false;
            }
        }
        if (nav && top && nav->currentWidget() == top)
            nav->pop();
        co_await afterFrame();
        if (!self)
            co_return false;
        if (!find(id))
            co_return true;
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
    if (window.rememberOnClose || ZuvKeyboardState::ctrlHeld())
        rememberWindow(window);
    std::function<void()> onClosed = std::move(window.onClosed);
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
        QTimer::singleShot(0, this, [self, onClosed] {
            if (self)
                onClosed();
        });
    }
}

void ZuvDesktopWorkspace::rememberWindow(Window& window)
{
    saveSize(window);
    for (const auto& [token, action] : window.rememberActions) {
        if (action)
            action();
    }
}

void ZuvDesktopWorkspace::saveSize(Window& window)
{
    const ZuvDesktopSession& session = m_config.session;
    const QString gid = geometryId(window.id);
    bool stored = true;
    if (window.resetOnClose || TableWindowPreferences::resetRequested()) {
        stored = TableWindowPreferences::clear(session, gid, {}, QStringLiteral("mdi"));
    } else {
        const QRectF r = window.maximized ? window.bounds : visibleBoundsOf(window);
        stored = TableWindowPreferences::saveSize(session, gid, r.size(), window.maximized, QStringLiteral("mdi"));
        if (const auto key = TableWindowPreferences::scopedKey(session, gid, QStringLiteral("mdi")); key && stored) {
            stored = ZuvPreferences::setValue(*key + QStringLiteral(".left"), r.left())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".top"), r.top())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".viewportWidth"), m_viewport.width())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".viewportHeight"), m_viewport.height());
        }
    }
    // Not shown to the user: the window simply opens at its computed bounds next time.
    if (!stored)
        qDebug().noquote() << QStringLiteral("Window geometry save failed: ") + window.id;
}

QCoro::Task<bool> ZuvDesktopWorkspace::closeAll()
{
    if (m_closing)
        co_return false;
    m_closingAll = true;
    m_closing = true;
    updateControls();
    QPointer<ZuvDesktopWorkspace> self(this);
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
    m_opening = true;
    QPointer<ZuvDesktopWorkspace> self(this);
    if (m_config.ready)
        co_await m_config.ready();
    if (!self)
        co_return;
    m_opening = false;
    if (!m_closing)
        openPage(module.windowId(), module.title, module.builder);
}

ZuvPageBuilder ZuvDesktopWorkspace::moduleBuilder(const QString& id) const
{
    if (id.startsWith(QLatin1String("tool:")) && m_config.toolBuilder) {
        if (ZuvPageBuilder tool = m_config.toolBuilder(id))
            return tool;
    }
    for (const ZuvDesktopModule& module : m_config.modules) {
        if (module.windowId() == id)
            return module.builder;
    }
    for (const auto& group : m_config.reportGroups) {
        for (const ZuvDesktopModule& entry : group.second) {
            if (entry.windowId() == id)
                return entry.builder;
        }
    }
    return {};
}

bool ZuvDesktopWorkspace::canRemember(const QString& id) const
{
    return moduleBuilder(id) || (m_config.canRememberPage && m_config.canRememberPage(id));
}

QString ZuvDesktopWorkspace::saveLayout()
{
    if (m_savingLayout || m_restoringLayout || m_closing)
        throw AppError(QStringLiteral("Sačekajte završetak rada sa prozorima."));
    m_savingLayout = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_savingLayout};
    QJsonObject document;
    document.insert(QStringLiteral("version"), 1);
    document.insert(QStringLiteral("selected"), m_selected ? QJsonValue(*m_selected) : QJsonValue());
    document.insert(QStringLiteral("viewport"), QJsonArray{m_viewport.width(), m_viewport.height()});
    QJsonArray windows;
    int temporary = 0;
    for (const auto& window : m_windows) {
        if (!canRemember(window->id)) {
            ++temporary;
            continue;
        }
        windows.append(QJsonObject{{QStringLiteral("id"), window->id},
                                   {QStringLiteral("title"), window->title},
                                   {QStringLiteral("bounds"), ZuvWorkspaceLayout::rectJson(visibleBoundsOf(*window))},
                                   {QStringLiteral("normal_bounds"), ZuvWorkspaceLayout::rectJson(window->bounds)},
                                   {QStringLiteral("minimized"), window->minimized},
                                   {QStringLiteral("maximized"), window->maximized}});
    }
    document.insert(QStringLiteral("windows"), windows);
    if (QWidget* main = window(); main && main->isWindow()) {
        document.insert(QStringLiteral("native_bounds"), ZuvWorkspaceLayout::rectJson(QRectF(main->geometry())));
        document.insert(QStringLiteral("native_maximized"), main->isMaximized());
    }
    ZuvWorkspaceLayout::save(m_config.session, document);
    if (temporary == 0)
        return QStringLiteral("Radno okruženje je sačuvano.");
    return QStringLiteral("Radno okruženje je sačuvano. Privremeni pregledi i dijalozi (%1) ne obnavljaju se automatski.")
        .arg(temporary);
}

void ZuvDesktopWorkspace::saveLayoutWithMessage()
{
    try {
        showMessage(saveLayout());
    } catch (const AppError& error) {
        showMessage(QStringLiteral("Radno okruženje nije sačuvano: ") + error.message());
    }
}

QCoro::Task<void> ZuvDesktopWorkspace::restoreLayout()
{
    QPointer<ZuvDesktopWorkspace> self(this);
    m_restoringLayout = true;
    QStringList missing;
    try {
        if (m_config.ready)
            co_await m_config.ready();
        if (!self)
            co_return;
        std::optional<QJsonObject> layout;
        if (ZuvWorkspaceLayout::enabled(m_config.session))
            layout = ZuvWorkspaceLayout::load(m_config.session);
        if (!layout || !m_windows.empty()) {
            m_restoringLayout = false;
            co_return;
        }
        if (const auto native = ZuvWorkspaceLayout::rect(layout->value(QLatin1String("native_bounds")));
            native && window() && window()->isWindow() && window() != this) {
            ZuvWorkspaceLayout::restoreNative(window(), *native, layout->value(QLatin1String("native_maximized")).toBool());
            co_await afterFrame();
            if (!self)
                co_return;
            relayout();
        }
        const QJsonArray viewport = layout->value(QLatin1String("viewport")).toArray();
        const bool sameViewport = viewport.size() == 2 && viewport[0].isDouble() && viewport[1].isDouble()
                                  && std::abs(viewport[0].toDouble() - m_viewport.width()) < 1
                                  && std::abs(viewport[1].toDouble() - m_viewport.height()) < 1;
        const QJsonArray entries = layout->value(QLatin1String("windows")).toArray();
        bool stopped = false;
        for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), kMaxRestoredWindows); ++i) {
            if (!self || m_closing) {
                stopped = true;
                break;
            }
            const QJsonObject entry = entries[i].toObject();
            if (!entry.value(QLatin1String("id")).isString() || !entry.value(QLatin1String("title")).isString())
                continue;
            const QString id = entry.value(QLatin1String("id")).toString();
            const QString title = entry.value(QLatin1String("title")).toString();
            auto r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("normal_bounds")));
            if (!r)
                r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("bounds")));
            if (!r)
                continue;
            ZuvPageBuilder builder = moduleBuilder(id);
            if (!builder && m_config.restorePage) {
                const auto restored = co_await m_config.restorePage(id, title);
                if (!self)
                    co_return;
                if (restored)
                    builder = *restored;
            }
            if (m_closing) {
                stopped = true;
                break;
            }
            if (!builder) {
                missing.append(title);
                continue;
            }
            if (find(id))
                continue;
            openPage(id, title, builder);
            Window* window = find(id);
            if (!window)
                continue;
            window->placed = true;
            window->bounds = *r;
            window->maximized = entry.value(QLatin1String("maximized")).toBool() && canMaximize(id);
            window->minimized = entry.value(QLatin1String("minimized")).toBool();
            if (sameViewport) {
                window->bounds = visibleBoundsOf(*window);
            } else {
                const QSizeF size = fitted(r->size(), id);
                window->bounds = QRectF(std::clamp(r->left(), 0.0, std::max(0.0, m_viewport.width() - size.width())),
                                        std::clamp(r->top(), 0.0, std::max(0.0, m_viewport.height() - size.height())),
                                        size.width(), size.height());
            }
        }
        if (!stopped && self) {
            const QString wanted = layout->value(QLatin1String("selected")).toString();
            const Window* chosen = find(wanted);
            m_selected.reset();
            if (chosen && !chosen->minimized) {
                m_selected = wanted;
            } else {
                for (auto last = m_windows.rbegin(); last != m_windows.rend(); ++last) {
                    if (!(*last)->minimized) {
                        m_selected = (*last)->id;
                        break;
                    }
                }
            }
            relayout();
            if (!missing.isEmpty())
                showMessage(QStringLiteral("Nisu obnovljeni nedostupni prikazi: ") + missing.join(QStringLiteral(", ")));
        }
    } catch (const AppError& error) {
        if (self)
            showMessage(QStringLiteral("Radno okruženje nije obnovljeno: ") + error.message());
    } catch (const std::exception& error) {
        if (self)
            showMessage(QStringLiteral("Radno okruženje nije obnovljeno: ") + QString::fromUtf8(error.what()));
    }
    if (self)
        m_restoringLayout = false;
}

void ZuvDesktopWorkspace::showMessage(const QString& text)
{
    m_message->setText(text);
    m_message->adjustSize();
    m_message->move(std::max(0, (m_area->width() - m_message->width()) / 2),
                    std::max(0, m_area->height() - m_message->height() - 16));
    m_message->show();
    m_message->raise();
    // A notice, not a state: it goes after its time, counted anew for every message.
    m_messageTimer->start();
}

bool ZuvDesktopWorkspace::desktopIsCurrent() const
{
    // No root-level dialog lies over the desktop.
    return !ZuvDialogSurface::topmost(window());
}

void ZuvDesktopWorkspace::updateControls()
{
    const bool enabled = !m_closing;
    m_back->setEnabled(enabled);
    if (m_save)
        m_save->setEnabled(enabled);
    m_settings->setEnabled(enabled);
    m_strip->setChipsEnabled(enabled);
    for (QPushButton* button : m_minimizedRow->findChildren<QPushButton*>())
        button->setEnabled(enabled);
    for (const auto& window : m_windows) {
        if (window->frame)
            window->frame->setControlsEnabled(enabled);
    }
}

void ZuvDesktopWorkspace::updateMinimizedStrip()
{
    auto* row = static_cast<QHBoxLayout*>(m_minimizedRow->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool any = false;
    for (const auto& window : m_windows) {
        if (!window->minimized)
            continue;
        any = true;
        auto* button = new QPushButton(QStringLiteral("▭ ") + window->title, m_minimizedRow);
        button->setObjectName(QStringLiteral("restore:") + window->id);
        button->setEnabled(!m_closing);
        const QString id = window->id;
        connect(button, &QPushButton::clicked, this, [this, id] { activate(id, true); });
        row->addWidget(button);
    }
    row->addStretch(1);
    m_minimizedStrip->setVisible(any);
}

void ZuvDesktopWorkspace::restackFrames()
{
    // Opening order bottom to top; only the selected window is lifted above the others.
    for (const auto& window : m_windows) {
        if (window->frame && window->id != m_selected)
            window->frame->raise();
    }
    if (const Window* selected = m_selected ? find(*m_selected) : nullptr; selected && selected->frame)
        selected->frame->raise();
    m_message->raise();
}

void ZuvDesktopWorkspace::relayout()
{
    const int w = width();
    const int h = height();
    const bool minimizedShown = std::any_of(m_windows.begin(), m_windows.end(), [](const auto& x) { return x->minimized; });
    m_caption->setGeometry(0, 0, w, kCaption);
    m_appBar->setGeometry(0, kCaption, w, kAppBarHeight);
    m_strip->setGeometry(0, kCaption + kAppBarHeight, w, kModuleStripHeight);
    const int areaHeight = std::max(0, h - kCaption - kTop - (minimizedShown ? kMinimizedStripHeight : 0));
    m_area->setGeometry(0, kCaption + kTop, w, areaHeight);
    m_viewport = QSizeF(w, areaHeight);
    m_minimizedStrip->setGeometry(0, h - kMinimizedStripHeight, w, kMinimizedStripHeight);
    updateMinimizedStrip();
    for (const auto& window : m_windows) {
        if (!window->frame)
            continue;
        const QRectF r = visibleBoundsOf(*window);
        window->frame->setGeometry(QRectF(r.left(), kCaption + kTop + r.top(), r.width(), r.height()).toRect());
        window->frame->setMaximized(window->maximized);
        window->frame->setVisible(!window->minimized);
        const bool active = m_selected == window->id && !window->minimized;
        window->frame->setActive(active);
        window->scope->setWindowActive(active);
    }
    restackFrames();
}

void ZuvDesktopWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZuvDesktopWorkspace::buildCaption()
{
    // The desktop draws its own caption: the system's title bar is hidden while it is shown.
    auto* caption = new ZuvDragHandle(Qt::ArrowCursor, this);
    caption->setObjectName(QStringLiteral("desktop-window-caption"));
    caption->setAttribute(Qt::WA_StyledBackground);
    caption->setStyleSheet(QStringLiteral("#desktop-window-caption { background: #e9edf5; }"));
    m_caption = caption;
    auto* row = new QHBoxLayout(caption);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    auto* name = new QLabel(QStringLiteral("ZUV-WEB"), caption);
    name->setObjectName(QStringLiteral("desktop-caption-title"));
    QFont font = name->font();
    font.setPointSize(12);
    name->setFont(font);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(new ZuvHelpButton(QStringLiteral("desktop.workspace"), QStringLiteral("Desktop radno okruženje"),
                                     m_config.session, caption));
    const auto button = [&](const char* key, const QString& tooltip, const QString& glyph) {
        auto* b = new QPushButton(glyph, caption);
        b->setObjectName(QString::fromLatin1(key));
        b->setToolTip(tooltip);
        b->setFixedSize(46, kCaption);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    QPushButton* minimize = button("desktop-caption-minimize", QStringLiteral("Minimizuj"), QStringLiteral("–"));
    m_captionMaximize = button("desktop-caption-maximize", QStringLiteral("Maksimizuj"), QStringLiteral("□"));
    m_captionRestore = button("desktop-caption-restore", QStringLiteral("Vrati veličinu"), QStringLiteral("❐"));
    QPushButton* close = button("desktop-caption-close", QStringLiteral("Zatvori"), QStringLiteral("✕"));
    connect(minimize, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_captionMaximize, &QPushButton::clicked, this, [this] { window()->showMaximized(); });
    connect(m_captionRestore, &QPushButton::clicked, this, [this] { window()->showNormal(); });
    // The main window's own close: the application asks its exit question there.
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    connect(caption, &ZuvDragHandle::dragged, this, [this](const QPointF& delta) {
        QWidget* main = window();
        if (main && !main->isMaximized())
            main->move(main->pos() + delta.toPoint());
    });
    updateCaption();
}

void ZuvDesktopWorkspace::updateCaption()
{
    m_captionMaximize->setVisible(!m_nativeMaximized);
    m_captionRestore->setVisible(m_nativeMaximized);
}

std::function<void(bool hidden)> zuvFramelessCaptionStyle(QWidget* mainWindow)
{
    QPointer<QWidget> target(mainWindow);
    return [target](bool hidden) {
        if (!target || target->windowFlags().testFlag(Qt::FramelessWindowHint) == hidden)
            return;
        const bool shown = target->isVisible();
        const Qt::WindowStates state = target->windowState();
        const QRect geometry = target->geometry();
        // A change of flags takes the window down; it comes back where and as it was. A maximised
        // or full-screen window comes back in that state only: under a window manager the
        // maximising may not have reached its geometry yet, and putting back that older (smaller)
        // geometry would leave the content drawn in a corner of the maximised frame.
        target->setWindowFlag(Qt::FramelessWindowHint, hidden);
        if (shown) {
            if (state & Qt::WindowFullScreen)
                target->showFullScreen();
            else if (state & Qt::WindowMaximized)
                target->showMaximized();
            else {
                target->setGeometry(geometry);
                target->setWindowState(state);
                target->show();
            }
        }
    };
}

void ZuvDesktopWorkspace::fitToolContent(const QString& id, const QSizeF& contentSize)
{
    Window* window = find(id);
    if (!window || !isVisible())
        return;
    // A calendar the user has moved keeps its size; the calculator always follows its content.
    if (window->placed && id != QLatin1String("tool:calculator"))
        return;
    if (window->minimized || window->maximized)
        return;
    const QSizeF wanted = fitted(QSizeF(window->bounds.width(), contentSize.height() + kTitleBarHeight), id);
    if (std::abs(wanted.height() - window->bounds.height()) < 1)
        return;
    window->bounds = QRectF(window->bounds.topLeft(), wanted);
    window->bounds = visibleBoundsOf(*window);
    relayout();
}

QRectF ZuvDesktopWorkspace::boundsOf(const QString& id) const
{
    const Window* window = find(id);
    return window ? visibleBoundsOf(*window) : QRectF();
}

void ZuvDesktopWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_captionHidden && m_config.captionStyle) {
        m_captionHidden = true;
        m_config.captionStyle(true);
    }
    m_nativeMaximized = window()->isMaximized();
    updateCaption();
    relayout();
    if (!m_restoreStarted) {
        m_restoreStarted = true;
        QPointer<ZuvDesktopWorkspace> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->restoreLayout();
        });
    }
}

ZuvDesktopWorkspace::Window* ZuvDesktopWorkspace::windowOf(const QWidget* widget) const
{
    for (const auto& window : m_windows) {
        if (window->frame && (window->frame == widget || window->frame->isAncestorOf(widget)))
            return window.get();
    }
    return nullptr;
}

void ZuvDesktopWorkspace::noteFocus(QWidget* now)
{
    if (!now)
        return;
    if (Window* window = windowOf(now)) {
        if (window->frame->navigator()->isAncestorOf(now))
            window->lastFocus = now;
    }
}

bool ZuvDesktopWorkspace::handleDesktopKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(event);
    if (event->type() == QEvent::KeyRelease && event->key() == Qt::Key_Control && !held.testFlag(Qt::ControlModifier))
        m_switcher.finish(m_selected);
    if (!isVisible() || m_closing || m_closingAll || m_windows.empty() || !desktopIsCurrent())
        return false;
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::AltModifier) || held.testFlag(Qt::MetaModifier))
        return false;
    if (event->type() == QEvent::KeyRelease)
        return true;
    if (Window* current = m_selected ? find(*m_selected) : nullptr) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && current->frame && current->frame->navigator()->isAncestorOf(focused))
            current->lastFocus = focused;
    }
    const bool backwards = held.testFlag(Qt::ShiftModifier) || event->key() == Qt::Key_Backtab;
    const auto next = m_switcher.next(windowIds(), m_selected, backwards);
    if (!next)
        return true;
    activate(*next, true);
    QPointer<ZuvDesktopWorkspace> self(this);
    const QString id = *next;
    QTimer::singleShot(0, this, [self, id] {
        if (!self || self->m_selected != id)
            return;
        Window* window = self->find(id);
        if (!window || !window->frame)
            return;
        if (window->lastFocus && window->frame->isAncestorOf(window->lastFocus))
            window->lastFocus->setFocus(Qt::TabFocusReason);
        else
            window->frame->navigator()->setFocus(Qt::TabFocusReason);
    });
    return true;
}

bool ZuvDesktopWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the first delivery of an event counts: it travels up the parents after this.
        if (watched != QApplication::focusWidget() && QApplication::focusWidget())
            break;
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (Window* window = windowOf(widget)) {
                const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(key);
                if (event->type() == QEvent::KeyPress)
                    window->rememberOnClose = held.testFlag(Qt::ControlModifier);
                window->resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
            }
        }
        if (handleDesktopKey(key))
            return true;
        break;
    }
    case QEvent::WindowStateChange:
        if (watched == window()) {
            m_nativeMaximized = window()->isMaximized();
            updateCaption();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWidgetType())
            break;
        if (Window* window = windowOf(widget)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const Qt::KeyboardModifiers held = mouse->modifiers();
            window->rememberOnClose = held.testFlag(Qt::ControlModifier);
            window->resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
            // A press on empty background puts the focus into the window's first table, once the
            // activated window has been drawn.
            const QPoint global = mouse->globalPosition().toPoint();
            QPointer<ZuvInnerWindowFrame> frame = window->frame;
            QPointer<QWidget> stack = frame ? frame->navigator() : nullptr;
            const bool background = m_config.backgroundClickFocus && stack
                                    && m_config.backgroundClickFocus(stack, global, frame, true);
            activate(window->id, false);
            if (background) {
                const QString id = window->id;
                QPointer<ZuvDesktopWorkspace> self(this);
                QTimer::singleShot(0, this, [self, id, stack, frame, global] {
                    if (!self || !self->isVisible() || !stack || !frame || self->m_selected != id || !self->desktopIsCurrent())
                        return;
                    const Window* still = self->find(id);
                    if (still && !still->minimized)
                        self->m_config.backgroundClickFocus(stack, global, frame, false);
                });
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv

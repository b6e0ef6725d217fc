#include "ui/desktop/zuv_desktop_workspace.h"

#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_desktop_keys.h"
#include "ui/desktop/zuv_desktop_layout_persistence.h"
#include "ui/desktop/zuv_desktop_window_geometry.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_workspace_layout.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_menu_size.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorotimer.h>

// The desktop and its bands: the caption, the app bar, the module strip with its report menus, the
// message bar and the strip of minimised windows, the registration as layout host and the focus
// report; and the windows' life: opening, bringing forward, minimising and closing them, a close
// going through the guards of the window's dialogs and pages, top first, and bounded. Where the
// windows stand, the saved layout and the desktop keys are parts of their own.

namespace zuv {

namespace {

constexpr int kCaption = ZuvDesktopWorkspace::kCaptionHeight;
constexpr int kTop = ZuvDesktopWorkspace::kAppBarHeight + ZuvDesktopWorkspace::kModuleStripHeight;

// A window's close pops its pages one by one through their guards; a stack that keeps growing
// (a guard that pushes a page instead of answering) must not hold the close forever.
constexpr int kMaxClosePasses = 64;

QCoro::Task<void> afterFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

const QString kHelpTopic = QStringLiteral("desktop.workspace");
const QString kHelpTitle = QStringLiteral("Desktop radno okruženje");
// A report menu's entries stand 48 px high; a long group scrolls within most of a screen.
constexpr int kReportMenuItemHeight = 48;
constexpr int kReportMenuMaxHeight = 640;

QPointer<ZuvDesktopWorkspace>& registeredHost()
{
    static QPointer<ZuvDesktopWorkspace> host;
    return host;
}

} // namespace

QString ZuvDesktopModule::windowId() const
{
    if (key.startsWith(QLatin1String("report:")) || key.startsWith(QLatin1String("dictionary:")))
        return key;
    return QStringLiteral("module:") + key;
}

ZuvDesktopWorkspace::ZuvDesktopWorkspace(ZuvDesktopConfig config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("zuvDesktopWorkspace"));
    // F1 on the desktop itself (its bar, its strip) opens what the caption's help button opens;
    // an inner window names its own topic.
    setProperty("zuvHelpTopic", kHelpTopic);
    setProperty("zuvHelpTitle", kHelpTitle);
    ZuvKeyboardState::ensureInstalled();

    buildCaption();
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("desktop-app-bar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground);
    m_appBar->setStyleSheet(QStringLiteral("#desktop-app-bar { background: #f4f6fb; border-bottom: 1px solid #dde1e8; }"));
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 4, 8, 4);
    m_back = new QPushButton(m_appBar);
    zuvSetIconOnly(m_back, ZuvIcon::Back, QStringLiteral("Nazad"));
    m_back->setObjectName(QStringLiteral("desktop-back"));
    m_back->setToolTip(QStringLiteral("Izbor firme"));
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_config.onBack)
            m_config.onBack();
    });
    bar->addWidget(m_back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // One line each: a long firm name is cut with an ellipsis rather than pushing the bar's buttons.
    auto* title = new ZuvElidedLabel(m_config.title, m_appBar);
    title->setObjectName(QStringLiteral("desktop-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new ZuvElidedLabel(m_config.subtitle, m_appBar);
    subtitle->setObjectName(QStringLiteral("desktop-subtitle"));
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.9);
    subtitle->setFont(subtitleFont);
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
        m_save = new QToolButton(m_appBar);
        zuvSetIconOnly(m_save, ZuvIcon::Save, QStringLiteral("Sačuvaj trenutno radno okruženje"));
        m_save->setIconSize(QSize(24, 24));
        m_save->setObjectName(QStringLiteral("desktop-save-layout"));
        connect(m_save, &QPushButton::clicked, this, [this] { saveLayoutWithMessage(); });
        bar->addWidget(m_save);
    }
    m_settings = new QToolButton(m_appBar);
    m_settings->setIcon(zuvIcon(ZuvIcon::Settings));
    m_settings->setText(QStringLiteral("Podešavanja"));
    m_settings->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_settings->setAutoRaise(true);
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
        button->setText(groupTitle + QStringLiteral(" \u25be"));
        button->setPopupMode(QToolButton::InstantPopup);
        // The label carries the arrow; the style's own indicator would stand over its last letters.
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        auto* menu = new QMenu(button);
        for (const ZuvDesktopModule& entry : entries) {
            QAction* action = menu->addAction(entry.title);
            connect(action, &QAction::triggered, this, [this, entry] { openModule(entry); });
        }
        zuvSizeMenu(menu, kReportMenuMaxHeight, kReportMenuItemHeight);
        button->setMenu(menu);
        menus.append(button);
    }
    m_strip = new ZuvModuleStrip(chips, ZuvOperatorPreferences::reportMenuKey(m_config.session) + QStringLiteral(".moduleOrder"),
                                 menus, this);
    m_strip->setObjectName(QStringLiteral("desktop-module-strip"));
    connect(m_strip, &ZuvModuleStrip::notice, this, &ZuvDesktopWorkspace::showMessage);

    m_area = new ZuvDesktopBackground(m_config.session, this);
    m_geometry = std::make_unique<ZuvDesktopWindowGeometry>(m_config.session, m_area, [this] { relayout(); });
    m_layout = std::make_unique<ZuvDesktopLayoutPersistence>(
        *this, m_config, m_windows, *m_geometry, [this] { relayout(); }, [this](const QString& text) { showMessage(text); });
    m_keys = std::make_unique<ZuvDesktopKeys>(*this, m_config, m_windows, [this] { return m_closing || m_closingAll; });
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
    // Each button keeps 3 px on both sides.
    m_minimizedRow->layout()->setContentsMargins(3, 2, 3, 2);
    m_minimizedRow->layout()->setSpacing(6);
    m_minimizedStrip->setWidget(m_minimizedRow);
    m_minimizedStrip->hide();

    // The desktop keys see every key before the focused element does.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { m_keys->noteFocus(now); });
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
    const auto windows = m_windows.takeAll();
    for (const auto& window : windows) {
        delete window->frame.data();
        if (focusReport().windowClosed)
            focusReport().windowClosed(window->id);
    }
    // The parts go before the widgets do: a focus that leaves a widget as it goes reaches them no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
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

QStringList ZuvDesktopWorkspace::windowIds() const
{
    return m_windows.ids();
}

QSizeF ZuvDesktopWorkspace::viewport() const
{
    return m_geometry->viewport();
}

ZuvInnerWindowFrame* ZuvDesktopWorkspace::frame(const QString& id) const
{
    const ZuvDesktopWindow* window = m_windows.find(id);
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
    const ZuvDesktopWindow* window = m_windows.find(id);
    return window ? window->bounds : QRectF();
}

QRectF ZuvDesktopWorkspace::visibleBounds(const QString& id) const
{
    const ZuvDesktopWindow* window = m_windows.find(id);
    return window ? m_geometry->visibleBounds(*window) : QRectF();
}

bool ZuvDesktopWorkspace::isMinimized(const QString& id) const
{
    const ZuvDesktopWindow* window = m_windows.find(id);
    return window && window->minimized;
}

bool ZuvDesktopWorkspace::isMaximized(const QString& id) const
{
    const ZuvDesktopWindow* window = m_windows.find(id);
    return window && window->maximized;
}

QString ZuvDesktopWorkspace::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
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

void ZuvDesktopWorkspace::updateControls()
{
    const bool enabled = !m_closing;
    m_back->setEnabled(enabled);
    if (m_save)
        m_save->setEnabled(enabled);
    m_settings->setEnabled(enabled);
    m_strip->setChipsEnabled(enabled);
    for (QToolButton* menu : m_strip->findChildren<QToolButton*>()) {
        if (menu->objectName().startsWith(QLatin1String("report-group:")))
            menu->setEnabled(enabled);
    }
    for (QPushButton* button : m_minimizedRow->findChildren<QPushButton*>())
        button->setEnabled(enabled);
    for (const auto& window : m_windows.all()) {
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
    for (const auto& window : m_windows.all()) {
        if (!window->minimized)
            continue;
        any = true;
        auto* button = new QPushButton(zuvIcon(ZuvIcon::WebAsset), window->title, m_minimizedRow);
        button->setIconSize(QSize(18, 18));
        button->setObjectName(QStringLiteral("restore:") + window->id);
        button->setEnabled(!m_closing);
        const QString id = window->id;
        connect(button, &QPushButton::clicked, this, [this, id] { activate(id, true); });
        row->addWidget(button);
    }
    row->addStretch(1);
    m_minimizedStrip->setVisible(any);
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
    // Size 12 where the program's text is 14: a quiet name, smaller than the firm's title below.
    zuvSetDesignFont(name, 12);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(new ZuvHelpButton(kHelpTopic, kHelpTitle, m_config.session, caption));
    const auto button = [&](const char* key, const QString& tooltip, ZuvIcon glyph) {
        auto* b = new QPushButton(zuvIcon(glyph), QString(), caption);
        b->setAccessibleName(tooltip);
        b->setObjectName(QString::fromLatin1(key));
        b->setToolTip(tooltip);
        b->setFixedSize(46, kCaption);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    QPushButton* minimize = button("desktop-caption-minimize", QStringLiteral("Minimizuj"), ZuvIcon::Minimize);
    m_captionMaximize = button("desktop-caption-maximize", QStringLiteral("Maksimizuj"), ZuvIcon::CropSquare);
    m_captionRestore = button("desktop-caption-restore", QStringLiteral("Vrati veličinu"), ZuvIcon::FilterNone);
    QPushButton* close = button("desktop-caption-close", QStringLiteral("Zatvori"), ZuvIcon::Close);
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
            // The window that had the keyboard keeps it in the window system, which so reports no
            // change of focus: the widgets were told the window went inactive as it was taken down
            // and are never told it is active again. QApplication::focusWidget() would stay empty
            // while the keys still reach the window's own focus widget, so every screen that asks
            // where the keyboard is (an inner window opening, F1, the last focus of a window)
            // would be answered "nowhere".
            const auto reactivate = [target] {
                if (target && target->isVisible() && !QApplication::activeWindow() && target->windowHandle()
                    && target->windowHandle() == QGuiApplication::focusWindow())
                    QApplication::setActiveWindow(target);
            };
            reactivate();
            QTimer::singleShot(0, target, reactivate);
        }
    };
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

void ZuvDesktopWorkspace::openPage(const QString& id, const QString& title, ZuvPageBuilder builder,
                                   std::function<void()> onClosed, std::optional<QRectF> parentBounds)
{
    if (m_closing)
        return;
    if (ZuvDesktopWindow* open = m_windows.find(id)) {
        if (onClosed)
            open->onClosed = std::move(onClosed);
        activate(id, false);
        return;
    }
    if (id.startsWith(QLatin1String("tool:")) && m_config.toolBuilder) {
        if (ZuvPageBuilder own = m_config.toolBuilder(id))
            builder = std::move(own);
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        focused->clearFocus();

    auto window = std::make_unique<ZuvDesktopWindow>();
    window->id = id;
    if (focused && isAncestorOf(focused) && !m_windows.containing(focused))
        window->opener = focused;
    window->title = title;
    window->builder = builder;
    window->parentBounds = parentBounds;
    window->bounds = m_geometry->centeredBounds(initialFor(id), id, parentBounds);
    window->onClosed = std::move(onClosed);

    auto* frame = new ZuvInnerWindowFrame(id, title, canMaximize(id), m_config.session, this);
    window->frame = frame;
    installScope(frame, *window);

    QWidget* content = builder(frame->navigator());
    // A report or a code list of the strip closes by an Esc it leaves alone, as one opened from a
    // module's menu does; a module's own window decides for itself.
    if (content && (id.startsWith(QLatin1String("report:")) || id.startsWith(QLatin1String("dictionary:"))))
        ZuvWindowNavigator::setEscapeCloses(content);
    frame->navigator()->setContentPage(content);
    QPointer<ZuvDesktopWorkspace> self(this);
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
    connect(frame->navigator(), &ZuvWindowNavigator::escapeClosesContent, this, [this, id] { requestClose(id); });

    m_windows.add(std::move(window));
    m_windows.select(id);
    relayout();
    frame->show();
    reportActivated(id);
    QTimer::singleShot(0, this, [self, id] {
        if (!self)
            return;
        if (ZuvDesktopWindow* w = self->m_windows.find(id))
            self->m_geometry->restoreSize(*w);
    });
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            self->focusNewContent(id);
    });
}

void ZuvDesktopWorkspace::installScope(ZuvInnerWindowFrame* frame, ZuvDesktopWindow& window)
{
    // The content sees the window's scopes.
    const QString id = window.id;
    auto* scope = new ZuvWorkspaceScope(frame);
    window.scope = scope;
    QPointer<ZuvDesktopWorkspace> self(this);
    scope->session = m_config.session;
    scope->windowId = id;
    scope->navigator = frame->navigator();
    scope->openPage = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder) {
        if (self)
            self->openFrom(id, next, nextTitle, std::move(nextBuilder), {});
    };
    scope->openPageWithOnClosed = [self, id](const QString& next, const QString& nextTitle, ZuvPageBuilder nextBuilder,
                                             std::function<void()> closed) {
        if (self)
            self->openFrom(id, next, nextTitle, std::move(nextBuilder), std::move(closed));
    };
    scope->registerRememberAction = [self, id](std::function<void()> action) -> std::function<void()> {
        ZuvDesktopWindow* w = self ? self->m_windows.find(id) : nullptr;
        if (!w)
            return [] {};
        const int token = w->nextAction++;
        w->rememberActions[token] = std::move(action);
        return [self, id, token] {
            if (ZuvDesktopWindow* again = self ? self->m_windows.find(id) : nullptr)
                again->rememberActions.erase(token);
        };
    };
    scope->activate = [self, id] {
        if (self)
            self->activate(id, true);
    };
    scope->lastFocus = [self, id]() -> QWidget* {
        const ZuvDesktopWindow* w = self ? self->m_windows.find(id) : nullptr;
        return w && w->frame && w->lastFocus && w->frame->isAncestorOf(w->lastFocus) ? w->lastFocus.data() : nullptr;
    };
    scope->bounds = [self, id]() -> std::optional<QRectF> {
        ZuvInnerWindowFrame* f = self ? self->frame(id) : nullptr;
        if (!f || f->size().isEmpty())
            return std::nullopt;
        return ZuvMonitorGeometry::toView(f, QRectF(QPointF(0, 0), QSizeF(f->size())));
    };
    scope->isCurrentRoute = [self] { return !self || self->m_keys->desktopIsCurrent(); };
    auto* dialogScope = new ZuvDialogScope(frame);
    dialogScope->rememberGeometry = [self, id] {
        if (ZuvDesktopWindow* w = self ? self->m_windows.find(id) : nullptr) {
            w->rememberOnClose = true;
            w->resetOnClose = TableWindowPreferences::resetRequested();
        }
    };
}

void ZuvDesktopWorkspace::openFrom(const QString& from, const QString& id, const QString& title, ZuvPageBuilder builder,
                                   std::function<void()> onClosed)
{
    // A window that was already open (from the strip, or from another window) keeps its own life.
    const bool fresh = !m_windows.find(id);
    openPage(id, title, std::move(builder), std::move(onClosed), visibleBounds(from));
    if (ZuvDesktopWindow* opened = fresh && id != from ? m_windows.find(id) : nullptr)
        opened->openedFrom = from;
}

QCoro::Task<void> ZuvDesktopWorkspace::closeOpenedFrom(QStringList ids)
{
    QPointer<ZuvDesktopWorkspace> self(this);
    // Newest first, each through its own guards; one that stays (unsaved changes kept) ends the run
    // and stays as a window of its own.
    for (const QString& id : std::as_const(ids)) {
        if (!self)
            co_return;
        if (!m_windows.find(id))
            continue;
        bool closed = false;
        try {
            QCoro::Task<bool> closing = closeWindow(id);
            closed = co_await closing;
        } catch (const std::exception& error) {
            // The window stays open, as a refused close leaves it; nothing else depends on it.
            qWarning("A window opened from a closed one did not close: %s", error.what());
        }
        if (!closed)
            co_return;
    }
}

void ZuvDesktopWorkspace::focusSelected(QPointer<QWidget> opener)
{
    const std::optional<QString> selected = m_windows.selected();
    ZuvDesktopWindow* window = selected ? m_windows.find(*selected) : nullptr;
    if (!isVisible())
        return;
    QWidget* now = QApplication::focusWidget();
    if (now && now->isVisible())
        return;
    if (!window || window->minimized || !window->frame) {
        if (!window)
            focusDesktop(opener);
        return;
    }
    QWidget* last = window->lastFocus;
    if (last && window->frame->isAncestorOf(last) && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        focusNewContent(*selected);
}

void ZuvDesktopWorkspace::focusDesktop(QWidget* opener)
{
    if (opener && isAncestorOf(opener) && opener->isVisible() && opener->isEnabled()) {
        opener->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ZuvDesktopWorkspace::focusNewContent(const QString& id)
{
    if (m_windows.selected() != id)
        return;
    QWidget* content = this->content(id);
    if (!content)
        return;
    // Content that gave the keyboard to one of its own controls as it was shown keeps that.
    // Asked of the window, not of the application: while the window is not the active one
    // the application knows no focus, yet the keys go to the window's focus widget.
    if (QWidget* focused = content->window()->focusWidget(); focused && content->isAncestorOf(focused))
        return;
    // The content itself when it takes the keyboard, else its first control a user can
    // reach: a label or a hidden or disabled control first in the chain cannot hold it.
    const auto reachable = [content](QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(content) && w->isEnabled();
    };
    QWidget* first = content->focusPolicy() != Qt::NoFocus ? content : nullptr;
    for (QWidget* w = content->nextInFocusChain(); !first && w && w != content; w = w->nextInFocusChain()) {
        if (content->isAncestorOf(w) && reachable(w))
            first = w;
    }
    (first ? first : content)->setFocus(Qt::OtherFocusReason);
}

bool ZuvDesktopWorkspace::activate(const QString& id, bool restoring)
{
    if ((m_closing && !restoring) || m_closingAll)
        return false;
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window)
        return false;
    window->minimized = false;
    m_windows.select(id);
    relayout();
    reportActivated(id);
    return true;
}

void ZuvDesktopWorkspace::minimize(const QString& id)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window || m_closing)
        return;
    window->minimized = true;
    if (m_windows.selected() == id)
        m_windows.selectNewestShown();
    relayout();
}

void ZuvDesktopWorkspace::toggleMaximize(const QString& id)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window || m_closing || !canMaximize(id))
        return;
    window->maximized = !window->maximized;
    window->placed = true;
    m_windows.select(id);
    relayout();
}

void ZuvDesktopWorkspace::moveWindow(const QString& id, const QPointF& delta)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window || m_closing || window->maximized)
        return;
    m_geometry->move(*window, delta);
}

void ZuvDesktopWorkspace::resizeWindow(const QString& id, const QPointF& delta, int sx, int sy)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window || m_closing || window->maximized)
        return;
    m_geometry->resize(*window, delta, sx, sy);
}

void ZuvDesktopWorkspace::fitToolContent(const QString& id, const QSizeF& contentSize)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window || !isVisible())
        return;
    m_geometry->followContent(*window, contentSize);
}

QRectF ZuvDesktopWorkspace::boundsOf(const QString& id) const
{
    const ZuvDesktopWindow* window = m_windows.find(id);
    return window ? m_geometry->visibleBounds(*window) : QRectF();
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
        QCoro::Task<bool> closing = closeWindow(id);
        closed = co_await closing;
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
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window)
        co_return true;
    window->rememberOnClose = ZuvKeyboardState::ctrlHeld();
    window->resetOnClose = TableWindowPreferences::resetRequested();
    window->minimized = false;
    m_windows.select(id);
    relayout();
    QPointer<QWidget> focusedBefore = QApplication::focusWidget();
    if (focusedBefore && isAncestorOf(focusedBefore))
        focusedBefore->clearFocus();
    QCoro::Task<void> firstFrame = afterFrame();
    co_await firstFrame;
    for (int pass = 0; pass < kMaxClosePasses; ++pass) {
        if (!self)
            co_return false;
        window = m_windows.find(id);
        if (!window)
            co_return true;
        QPointer<ZuvWindowNavigator> nav = window->frame ? window->frame->navigator() : nullptr;
        if (!nav)
            co_return false;
        // A dialog over the window is the top route: it goes first, after its own question. Else
        // the top page goes, after its guard's.
        QPointer<ZuvDialogSurface> dialog = ZuvDialogSurface::topmost(nav);
        const bool overDialog = dialog != nullptr;
        const int before = nav->popCount();
        QPointer<QWidget> top = nav->currentWidget();
        auto* guard = overDialog ? nullptr : dynamic_cast<ZuvPageGuard*>(top.data());
        if ((overDialog && dialog->hasCloseGuard()) || guard) {
            QCoro::Task<bool> asking = overDialog ? dialog->mayClose() : guard->mayClose();
            const bool agreed = co_await asking;
            if (!self || !m_windows.find(id))
                co_return self != nullptr;
            if (!agreed) {
                m_windows.find(id)->rememberOnClose = false;
                // A dialog stays in use: the focus the close took goes back to it.
                QWidget* focusNow = QApplication::focusWidget();
                if (dialog && focusedBefore && dialog->isAncestorOf(focusedBefore) && focusedBefore->isVisible()
                    && !(focusNow && focusNow->isVisible() && dialog->isAncestorOf(focusNow)))
                    focusedBefore->setFocus(Qt::OtherFocusReason);
                co_return false;
            }
        }
        if (overDialog) {
            if (dialog)
                dialog->finish();
            QCoro::Task<void> dialogGone = afterFrame();
            co_await dialogGone;
            continue;
        }
        if (nav && top && nav->currentWidget() == top)
            nav->pop();
        QCoro::Task<void> popped = afterFrame();
        co_await popped;
        if (!self)
            co_return false;
        if (!m_windows.find(id))
            co_return true;
        if (!nav || nav->popCount() == before) {
            m_windows.find(id)->rememberOnClose = false;
            co_return false;
        }
    }
    // The bound was reached: the window stays open rather than the close running on forever.
    if (self) {
        if (ZuvDesktopWindow* stuck = m_windows.find(id))
            stuck->rememberOnClose = false;
    }
    co_return false;
}

void ZuvDesktopWorkspace::remove(const QString& id)
{
    ZuvDesktopWindow* window = m_windows.find(id);
    if (!window)
        return;
    if (window->rememberOnClose || ZuvKeyboardState::ctrlHeld())
        rememberWindow(*window);
    std::function<void()> onClosed = std::move(window->onClosed);
    QPointer<QWidget> opener = window->opener;
    if (window->frame)
        window->frame->deleteLater();
    m_windows.erase(id);
    if (focusReport().windowClosed)
        focusReport().windowClosed(id);
    const bool wasSelected = m_windows.selected() == id;
    if (wasSelected)
        m_windows.selectNewestShown();
    relayout();
    QPointer<ZuvDesktopWorkspace> guard(this);
    if (!m_closingAll) {
        // What this window opened goes with it; closing all windows takes them on its own.
        QStringList opened;
        for (const auto& other : m_windows.all()) {
            if (other->openedFrom == id) {
                other->openedFrom.clear();
                opened.prepend(other->id);
            }
        }
        if (!opened.isEmpty()) {
            QCoro::Task<void> closing = closeOpenedFrom(opened);
            Q_UNUSED(closing);
        }
        // A window closed with an onClosed of its own (a report giving the keys back to the table
        // it came from) leaves the keys to that.
        if (wasSelected && !onClosed) {
            QTimer::singleShot(0, this, [guard, opener] {
                if (guard)
                    guard->focusSelected(opener);
            });
        }
    }
    if (onClosed) {
        QPointer<ZuvDesktopWorkspace> self(this);
        QTimer::singleShot(0, this, [self, onClosed] {
            if (self)
                onClosed();
        });
    }
}

void ZuvDesktopWorkspace::rememberWindow(ZuvDesktopWindow& window)
{
    m_geometry->saveSize(window);
    for (const auto& [token, action] : window.rememberActions) {
        if (action)
            action();
    }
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
        QCoro::Task<bool> closing = closeWindow(ids[i]);
        all = co_await closing;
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
    if (m_config.ready) {
        QCoro::Task<void> ready = m_config.ready();
        co_await ready;
    }
    if (!self)
        co_return;
    m_opening = false;
    if (!m_closing)
        openPage(module.windowId(), module.title, module.builder);
}

QString ZuvDesktopWorkspace::saveLayout()
{
    return m_layout->save();
}

QCoro::Task<void> ZuvDesktopWorkspace::restoreLayout()
{
    return m_layout->restore();
}

void ZuvDesktopWorkspace::saveLayoutWithMessage()
{
    try {
        showMessage(saveLayout());
    } catch (const AppError& error) {
        showMessage(QStringLiteral("Radno okruženje nije sačuvano: ") + error.message());
    }
}

void ZuvDesktopWorkspace::restackFrames()
{
    // Opening order bottom to top; only the selected window is lifted above the others.
    const std::optional<QString>& selected = m_windows.selected();
    for (const auto& window : m_windows.all()) {
        if (window->frame && window->id != selected)
            window->frame->raise();
    }
    if (const ZuvDesktopWindow* front = selected ? m_windows.find(*selected) : nullptr; front && front->frame)
        front->frame->raise();
    m_message->raise();
}

void ZuvDesktopWorkspace::relayout()
{
    const int w = width();
    const int h = height();
    const bool minimizedShown = m_windows.anyMinimized();
    m_caption->setGeometry(0, 0, w, kCaption);
    m_appBar->setGeometry(0, kCaption, w, kAppBarHeight);
    m_strip->setGeometry(0, kCaption + kAppBarHeight, w, kModuleStripHeight);
    const int areaHeight = std::max(0, h - kCaption - kTop - (minimizedShown ? kMinimizedStripHeight : 0));
    m_area->setGeometry(0, kCaption + kTop, w, areaHeight);
    m_geometry->setViewport(QSizeF(w, areaHeight));
    m_minimizedStrip->setGeometry(0, h - kMinimizedStripHeight, w, kMinimizedStripHeight);
    updateMinimizedStrip();
    for (const auto& window : m_windows.all()) {
        if (!window->frame)
            continue;
        const QRectF r = m_geometry->visibleBounds(*window);
        window->frame->setGeometry(QRectF(r.left(), kCaption + kTop + r.top(), r.width(), r.height()).toRect());
        window->frame->setMaximized(window->maximized);
        window->frame->setVisible(!window->minimized);
        const bool active = m_windows.selected() == window->id && !window->minimized;
        window->frame->setActive(active);
        window->scope->setWindowActive(active);
    }
    restackFrames();
}

bool ZuvDesktopWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (watched == window()) {
            m_nativeMaximized = window()->isMaximized();
            updateCaption();
        }
    } else if (m_keys->filter(watched, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv

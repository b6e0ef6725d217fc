#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_desktop_workspace_private.h"

#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_workspace_layout.h"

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

// The desktop and its bands: the caption, the app bar, the module strip with its report menus, the
// message bar and the strip of minimised windows, the registration as layout host and the focus
// report. Window geometry is in zuv_desktop_workspace_geometry.cpp, opening and closing windows in
// zuv_desktop_workspace_windows.cpp, the saved layout in zuv_desktop_workspace_persistence.cpp,
// the desktop keys in zuv_desktop_workspace_keys.cpp.

namespace zuv {

using desktop_detail::kCaption;

namespace {

const QString kHelpTopic = QStringLiteral("desktop.workspace");
const QString kHelpTitle = QStringLiteral("Desktop radno okruženje");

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
    row->addWidget(new ZuvHelpButton(kHelpTopic, kHelpTitle, m_config.session, caption));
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

} // namespace zuv

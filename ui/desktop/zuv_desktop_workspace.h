#pragma once

#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_desktop_window_geometry.h"
#include "ui/desktop/zuv_desktop_window_list.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_inner_window_frame.h"
#include "ui/desktop/zuv_window_switcher.h"

#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QTimer;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QScrollArea;

namespace zuv {

class ZuvDesktopBackground;
class ZuvDesktopKeys;
class ZuvDesktopLayoutPersistence;
class ZuvModuleStrip;
class ZuvWindowNavigator;

struct ZuvDesktopModule
{
    QString key;
    QString title;
    QIcon icon;
    ZuvPageBuilder builder;

    // "report:" and "dictionary:" keys are window ids themselves; any other key gets "module:".
    QString windowId() const;
};

struct ZuvDesktopConfig
{
    QString title;    // the firm's display name
    QString subtitle; // "Operater: " and the operator's name
    QList<ZuvDesktopModule> modules;
    // Report menus in this order: group title and its entries.
    QList<std::pair<QString, QList<ZuvDesktopModule>>> reportGroups;
    // Completes when the firm's start-up preparation has finished; none means ready now.
    std::function<QCoro::Task<void>()> ready;
    std::function<void()> onBack;
    std::function<void()> onSettings;
    QWidget* yearSelector = nullptr;
    ZuvDesktopSession session;
    // Rebuilds a remembered report or code-list page, or gives none.
    std::function<QCoro::Task<std::optional<ZuvPageBuilder>>(const QString& id, const QString& title)> restorePage;
    std::function<bool(const QString& id)> canRememberPage;
    // Builders of the floating tools ("tool:calculator", "tool:calendar") when subsystem 57 has them.
    std::function<ZuvPageBuilder(const QString& id)> toolBuilder;
    // The main window's own title bar: hidden (true) while the desktop is shown, given back (false)
    // when it goes. zuvFramelessCaptionStyle gives the usual one. Unset: left alone.
    std::function<void(bool hidden)> captionStyle;
    // After a press on empty background in a window: whether it fell on background (checkOnly),
    // and, for real, the focus into the window's first table. The table screens provide it.
    std::function<bool(QWidget* stack, const QPoint& globalPosition, QWidget* root, bool checkOnly)> backgroundClickFocus;
};

// Hides or gives back the system title bar of a top-level window, keeping its place and visibility.
std::function<void(bool hidden)> zuvFramelessCaptionStyle(QWidget* mainWindow);

// The desktop of inner windows: the app bar, the module strip with its report menus, the window area
// over the desktop background and the strip of minimised windows. A container of its own: frames,
// the visible-bounds rule and close-by-pop are the program's, not a stock MDI area's.
// The window list, the geometry, the saved layout and the desktop keys are parts of their own.
//
// Window ids: "module:<key>", "report:<route>", "dictionary:<name>", "tool:<name>" and
// "pdf:<file>#instance:<n>". Coordinates of windows are logical pixels in the window area.
class ZuvDesktopWorkspace : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCaptionHeight = 32;
    static constexpr int kAppBarHeight = 56;
    static constexpr int kModuleStripHeight = 52;
    static constexpr int kMinimizedStripHeight = 38;
    static constexpr int kTitleBarHeight = 36;
    static constexpr int kMaxRestoredWindows = 64;

    explicit ZuvDesktopWorkspace(ZuvDesktopConfig config, QWidget* parent = nullptr);
    ~ZuvDesktopWorkspace() override;

    // Opens or re-activates the window of this id.
    void openPage(const QString& id, const QString& title, ZuvPageBuilder builder,
                  std::function<void()> onClosed = {}, std::optional<QRectF> parentBounds = std::nullopt);
    QCoro::Task<void> openModule(ZuvDesktopModule module);
    // Closes every window through its pages' guards, newest first; false when one stayed.
    QCoro::Task<bool> closeAll();
    bool hasOpenTabs() const { return !m_windows.empty(); }
    // The session of the windows opened from now on (another business year); those open keep theirs.
    void setSession(const ZuvDesktopSession& session) { m_config.session = session; }
    const ZuvDesktopSession& session() const { return m_config.session; }
    // The confirmation text; throws AppError.
    QString saveLayout();
    QCoro::Task<void> restoreLayout();

    // What tests and the layout read of the windows.
    QStringList windowIds() const;
    std::optional<QString> selected() const { return m_windows.selected(); }
    QSizeF viewport() const;
    ZuvInnerWindowFrame* frame(const QString& id) const;
    QWidget* content(const QString& id) const;
    ZuvWindowNavigator* navigator(const QString& id) const;
    QRectF bounds(const QString& id) const;
    QRectF visibleBounds(const QString& id) const;
    bool isMinimized(const QString& id) const;
    bool isMaximized(const QString& id) const;
    bool isClosing() const { return m_closing; }
    QString message() const;
    ZuvWindowSwitcher& switcher() { return m_windows.switcher(); }

    bool activate(const QString& id, bool restoring = false);
    void minimize(const QString& id);
    void toggleMaximize(const QString& id);
    void moveWindow(const QString& id, const QPointF& delta);
    void resizeWindow(const QString& id, const QPointF& delta, int sx, int sy);
    QCoro::Task<bool> requestClose(QString id);
    // Called by the embedded calculator and calendar after each layout with their content's size:
    // the window's height follows it (a calendar the user moved keeps its size).
    void fitToolContent(const QString& id, const QSizeF& contentSize);
    QRectF boundsOf(const QString& id) const;
    bool nativeMaximized() const { return m_nativeMaximized; }

    // Geometry rules by window id.
    QSizeF initialFor(const QString& id) const { return m_geometry->initialFor(id); }
    static QSizeF minimumFor(const QString& id) { return ZuvDesktopWindowGeometry::minimumFor(id); }
    static bool canMaximize(const QString& id) { return ZuvDesktopWindowGeometry::canMaximize(id); }
    static QString geometryId(const QString& id) { return ZuvDesktopWindowGeometry::geometryId(id); }

    // Where the app shell learns which inner window the user works in, so that a closing report
    // gives the keyboard focus back there: windows that open or come to the front (with how to bring
    // them forward again; it yields whether it did) and windows that close.
    struct FocusReport
    {
        std::function<void(const QString& id, std::function<bool()> activate)> windowActivated;
        std::function<void(const QString& id)> windowClosed;
    };
    static FocusReport& focusReport();

    // The desktop registered as the process's layout host, if any.
    static ZuvDesktopWorkspace* layoutHost();
    // A desktop of this session's user, operator, device and server is shown and can save its layout.
    static bool layoutHostAvailable(const ZuvDesktopSession& session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void installScope(ZuvInnerWindowFrame* frame, ZuvDesktopWindow& window);
    void focusNewContent(const QString& id);
    // Opens a page on behalf of window `from`; a window it newly opens closes with `from`.
    void openFrom(const QString& from, const QString& id, const QString& title, ZuvPageBuilder builder,
                  std::function<void()> onClosed);
    QCoro::Task<void> closeOpenedFrom(QStringList ids);
    // After a window has gone: the keyboard, left nowhere, goes into the window now in front, or
    // with none left to `opener` (else the desktop's first control).
    void focusSelected(QPointer<QWidget> opener = {});
    void focusDesktop(QWidget* opener);
    void rememberWindow(ZuvDesktopWindow& window);
    QCoro::Task<bool> closeWindow(QString id);
    void remove(const QString& id);
    void relayout();
    void updateMinimizedStrip();
    void updateControls();
    void restackFrames();
    void showMessage(const QString& text);
    void reportActivated(const QString& id);
    void saveLayoutWithMessage();

    ZuvDesktopConfig m_config;
    ZuvDesktopWindowList m_windows;
    std::unique_ptr<ZuvDesktopWindowGeometry> m_geometry;
    std::unique_ptr<ZuvDesktopLayoutPersistence> m_layout;
    std::unique_ptr<ZuvDesktopKeys> m_keys;
    bool m_closing = false;
    bool m_closingAll = false;
    bool m_opening = false;
    bool m_restoreStarted = false;
    int m_pdfInstance = 0;

    void buildCaption();
    void updateCaption();

    QWidget* m_caption = nullptr;
    QPushButton* m_captionMaximize = nullptr;
    QPushButton* m_captionRestore = nullptr;
    bool m_nativeMaximized = false;
    bool m_captionHidden = false;
    QWidget* m_appBar = nullptr;
    QPushButton* m_back = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_settings = nullptr;
    ZuvModuleStrip* m_strip = nullptr;
    ZuvDesktopBackground* m_area = nullptr;
    QLabel* m_message = nullptr;
    QTimer* m_messageTimer = nullptr; // the message bar goes by itself
    QScrollArea* m_minimizedStrip = nullptr;
    QWidget* m_minimizedRow = nullptr;
};

} // namespace zuv

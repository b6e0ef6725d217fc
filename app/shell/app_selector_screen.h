#pragma once

#include "app/desktop/zuv_module_registry.h"
#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace zuv {
class ZuvBusyIndicator;
} // namespace zuv

namespace zuv::server {
class DatabaseSchemaMonitor;
struct SchemaPanelState;
} // namespace zuv::server

namespace zuv {

struct ZuvUnifiedSettingsHooks;

class AppCodeListRefresh;
class SifSyncOverlay;
class ZuvDesktopWorkspace;
class ZuvSchemaPanel;

// "Izbor aplikacije": the modules of the open firm and year, the year switch and the way back to
// the firm choice.
class AppSelectorScreen : public QWidget
{
    Q_OBJECT
public:
    AppSelectorScreen(AppSession session, bool exitOnBack, QWidget* parent = nullptr);
    // Empties the code lists held in memory: the next firm or selector loads its own.
    ~AppSelectorScreen() override;

    const AppSession& session() const { return m_session; }
    QString yearError() const;
    QCoro::Task<> setYear(QString year);
    // The start-up checks of the open firm and year in their status dialog; false sends the operator
    // back to the firm choice. loadIdentity: also the firm's basic data (when the firm opens, not
    // after a year switch).
    QCoro::Task<bool> prepareStartup(bool loadIdentity = false);
    // The last start-up checks ended and the operator did not go back: modules and year switches
    // wait for it.
    bool startupReady() const { return m_startupDone; }
    bool startupRunning() const { return m_startupRunning; }
    // The waits for the start-up checks still running, of every selector (UI thread). A selector
    // that goes leaves its waits to end at their next look; its owner sees them end here.
    static int startupWaitsRunning();
    QListWidget* moduleList() const { return m_modules; }
    // The short message shown at the foot of the selector, while it is shown.
    QString noticeText() const;
    // What the desktop and the operator's preferences read of the session.
    ZuvDesktopSession desktopSession() const;

    // Asks before the year changes.
    using YearConfirmation = std::function<QCoro::Task<bool>(QWidget* context, QString year)>;

    // Desktop mode: the operator's preference, read at start and at every change of the operator
    // preferences; a change while the selector is shown takes effect through a new firm choice.
    bool desktopMode() const { return m_desktopMode; }
    ZuvDesktopWorkspace* workspace() const { return m_workspace; }
    QCoro::Task<> reloadDesktopMode();
    // Windows of the desktop that the selector remembers and rebuilds (code lists and reports).
    static bool canRememberDesktopPage(const QString& id);
    QCoro::Task<std::optional<std::function<QWidget*(QWidget*)>>> restoreDesktopPage(QString id, QString title);
    // The code-list rights of a restore.
    using CodeListRights = std::function<QCoro::Task<QJsonObject>(const AppSession& session)>;

    // The background code-list refresh and the quiet test it asks.
    AppCodeListRefresh& codeListRefresh() const { return *m_refresh; }
    bool quietForRefresh() const;
    QCoro::Task<> refreshTick();
    // What a refresh reports on the selector's thread: a table it starts to bring up to date and a
    // table it has brought up to date.
    struct CodeListProgress
    {
        std::function<void(const QString& table)> starting;
        std::function<void(const QString& table)> refreshed;
    };
    using CodeListRefresher =
        std::function<QCoro::Task<>(const AppSession& session, std::function<bool()> mayApply, CodeListProgress progress)>;
    // What the selector asks of the window it lives in; the program gives the main window
    // programServices(), a test gives its window its own.
    struct Services
    {
        YearConfirmation yearConfirmation;
        CodeListRights codeListRights;
        CodeListRefresher codeListRefresher;
    };
    // The question "Promena poslovne godine", the server's code-list rights and the refresh of the
    // local code lists from the server.
    static Services programServices();
    // "Ažuriranje šifarnika" over the selector while a periodic refresh brings a table up to date:
    // made at the first table, its text following each table, hidden when the refresh ends.
    SifSyncOverlay* syncOverlay() const { return m_syncOverlay.get(); }
    void codeListTableStarting(const QString& table);
    void codeListTableRefreshed(const QString& table);
    void codeListRefreshEnded();

signals:
    void returnToFirmChoice(const zuv::AppSession& session);
    void moduleOpened(const QString& code);

protected:
    // Escape that no control of an open module page took is that page's way back.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab in an open module page go round that page: the tools bar over the window
    // (the clock) is the selector's stop, not the module's.
    bool focusNextPrevChild(bool next) override;

private:
    // Coroutines that outlive the lambdas starting them take what they use as parameters: a lambda's
    // captures go with the lambda, which the desktop may drop while the coroutine still waits.
    static QCoro::Task<> waitUntilStartupEnds(QPointer<AppSelectorScreen> self);
    static QCoro::Task<> refreshCodeLists(QPointer<AppSelectorScreen> self, std::function<bool()> mayApply);
    static QCoro::Task<> showSettingsAndRebuild(QPointer<AppSelectorScreen> self, ZuvDesktopSession desktop);
    QCoro::Task<> openFirmSettings(QWidget* context);
    // The supervisor's "Podešavanja firme" and "Podesi ZUV.INI" of the combined settings, opened
    // from this selector or from a module's bar over it.
    ZuvUnifiedSettingsHooks unifiedSettingsHooks();
    static QCoro::Task<> loadFirmIdentityAndRebuild(QPointer<AppSelectorScreen> self, AppSession session);
    static QCoro::Task<> openModuleWhenReady(QPointer<AppSelectorScreen> self, QString code);
    static QCoro::Task<> offerFirmChoiceWithoutYears(QPointer<AppSelectorScreen> self);
    void rebuild();
    // The year control the screen shows now: the drop-down of the years or the typed field.
    QWidget* yearControl() const;
    // After the start-up checks the server's schema is watched; while it is upgraded a panel
    // covers the window.
    void startSchemaMonitor();
    void stopSchemaMonitor();
    void showSchemaPanel(const server::SchemaPanelState& state);
    void openModule(const QString& code);
    void openModuleNow(const QString& code);
    // The keyboard on the module list (its current card, the first when none).
    void focusModuleList();
    // A module page in classic mode makes the main window at least 900 x 760 (within the screen);
    // until the user sizes it, it opens at the program's full size, where the modules' own dialogs
    // (a receipt's payment, 1100 wide) have room.
    static constexpr QSize kModuleMinimumSize{900, 760};
    static constexpr QSize kModuleWindowSize{1200, 800};
    void showDesktop();
    QCoro::Task<> leaveToFirmChoice();
    void showNotice(const QString& text);

    AppSession m_session;
    bool m_exitOnBack;
    bool m_switching = false;
    bool m_leaving = false;
    bool m_startupRunning = false;
    QString m_yearError;
    QLabel* m_firm = nullptr;
    QLabel* m_operator = nullptr;
    QComboBox* m_year = nullptr;
    ZuvBusyIndicator* m_yearSpinner = nullptr;
    QWidget* m_yearSpinnerBox = nullptr;
    QLabel* m_yearErrorLabel = nullptr;
    QLabel* m_yearLabel = nullptr;
    // The year typed in classic mode when the firm has no business databases to choose from.
    QLineEdit* m_yearField = nullptr;
    QLabel* m_noYears = nullptr;
    QListWidget* m_modules = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_classic = nullptr;
    ZuvDesktopWorkspace* m_workspace = nullptr;
    bool m_desktopMode = false;
    bool m_desktopLoaded = false;
    bool m_desktopReloading = false;
    bool m_startupFailed = false;
    bool m_startupDone = false;
    bool m_startupHoldsRefresh = false; // the busy mark of the refresh is the start-up's own
    int m_openModulePages = 0;
    // The module pages open over this selector: they go with it.
    QList<QPointer<QWidget>> m_modulePages;
    std::optional<QRect> m_savedBounds;
    std::unique_ptr<server::DatabaseSchemaMonitor> m_schemaMonitor;
    QPointer<ZuvSchemaPanel> m_schemaPanel;
    std::shared_ptr<AppCodeListRefresh> m_refresh;
    std::unique_ptr<SifSyncOverlay> m_syncOverlay;
    QTimer* m_refreshTimer = nullptr;
    QPointer<QLabel> m_notice;
    QTimer* m_noticeTimer = nullptr;
};

} // namespace zuv

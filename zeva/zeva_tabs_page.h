#pragma once

#include "app/session/app_session.h"
#include "platform/zuv_scoped_override.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_search_dialog.h"
#include "zeva/zeva_tabs_page_sync.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace zuv {

class ZevaFirmSettingsForm;
class ZuvElidedLabel;
class ZuvTable;

// One box of the register: its code, tab title and the labels of its number and party columns.
struct ZevaTabDef
{
    QString box;
    QString title;
    QString brojLabel;
    QString partnerLabel;
};
const QList<ZevaTabDef>& zevaTabDefs();
// The choices of "Tip:": every note, the external ones (E), the internal ones (I).
const QStringList& zevaTipOptions();

// Whether a status text means the state system has acted on the document.
bool zevaIsProcessedStatus(const QString& statusText);

// The "eOtpremnice" window: the four boxes of the register from the local replica, kept current
// by the automatic check and the "Sinhronizacija" run (its ZevaTabsPageSync), with a warehouse per
// document.
//
// Every step runs on the UI thread and waits without blocking it; after every wait it checks that
// the page is still there. Box loads carry a generation number: only the latest load is shown.
class ZevaTabsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ZevaTabsPage(const AppSession& session, bool singleFirm = false, QWidget* parent = nullptr);
    ~ZevaTabsPage() override;

    // What the operator sees.
    bool envReady() const { return m_sync->envReady(); }
    bool isDemo() const { return m_sync->isDemo(); }
    bool syncing() const { return m_sync->syncing(); }
    bool loading() const { return m_sync->loading(); }
    bool autoCheckRunning() const { return m_sync->autoCheckRunning(); }
    QString errorText() const { return m_error; }
    QString statusText() const { return m_status; }
    QString lastMessage() const { return m_lastMessage; }
    QTabWidget* tabs() const { return m_tabs; }
    ZuvTable* grid(const QString& box) const;
    QString emptyText(const QString& box) const;
    QString boxTitle(const QString& box) const;
    const QList<ZevaRow>& rows(const QString& box) const;
    QComboBox* warehouseFilter(const QString& box) const;
    QCheckBox* unassignedFilter(const QString& box) const;
    ZevaRepository& repository() { return m_repo; }

    // The runs, also for the page's buttons and timer (the synchronisation's, over this page).
    QCoro::Task<void> initialLoad();
    // The firm line from FGLOBAL and the operator's e-mail, read once; failures keep the session's.
    QCoro::Task<void> loadHeaderData();
    QString firmLine() const;
    bool dialogOver() const;
    // The keyboard to the list (or the tabs), unless a dialog over the register holds it.
    void giveKeyboard(QWidget* widget);
    QCoro::Task<bool> loadZevaDemoFlag();
    QCoro::Task<void> loadLocalAllBoxes();
    QCoro::Task<void> checkZevaChangesAndSync();
    QCoro::Task<void> smartSyncAndReload();
    QCoro::Task<void> fullReload(bool replaceLocal, QDate from, QDate to, QString dialogTitle);
    QCoro::Task<void> changeRowWarehouse(QString box, ZevaRow row);
    QCoro::Task<void> changeMainMagacin(QString code);
    QCoro::Task<void> changeOnlyUnassigned(bool value);
    // "Tip:" of the bottom panel, one for the whole page: 0 every note, 1 external, 2 internal.
    QCoro::Task<void> changeTip(int index);
    int tipIndex() const { return m_tipIndex; }
    // The header's extra lines (operator, registration, server and state system addresses).
    bool headerExpanded() const { return m_headerExpanded; }
    void setHeaderExpanded(bool on);
    QStringList headerInfoLines() const;
    QString magacinLabel(const QString& code) const;
    // "Nova otpremnica": the editor, with the chosen main warehouse as the place of dispatch;
    // a sent note is followed into the register.
    QCoro::Task<void> newZevaDocument();
    // "Uvid u dokument" (also Enter and a double click on a row): the detail of the selected
    // document; when it closes the register is synchronised and reloaded.
    QCoro::Task<void> openSelectedDetails();
    QCoro::Task<void> openXmlDetail(ZevaRow row);
    QCoro::Task<void> syncTodayAndReload();
    // "Pripremljene otpremnice": the drafts, each chosen one opened in the editor.
    QCoro::Task<void> openPreparedDocuments();
    // "Podešavanja eOtpremnica": the period of the full run, its option and the last status.
    QCoro::Task<void> openSettingsDialog();
    // Operator 00's "Posebne kolone artikala": the firm's buyer code and extra item columns.
    QCoro::Task<void> openZevaFirmSettingsDialog();
    // The firm settings form while its dialog is open, for tests.
    QPointer<ZevaFirmSettingsForm> firmSettingsForm() const { return m_firmSettingsForm; }
    bool isMainOperator00() const;
    QDate syncFrom() const { return m_sync->syncFrom(); }
    QDate syncTo() const { return m_sync->syncTo(); }
    bool redownloadXml() const { return m_sync->redownloadXml(); }
    void setSyncPeriod(const QDate& from, const QDate& to) { m_sync->setSyncPeriod(from, to); }
    void setRedownloadXml(bool on) { m_sync->setRedownloadXml(on); }
    // The search button of a box: clears an active filter, else asks for one.
    QCoro::Task<void> openSearchDialog(QString box);
    QCoro::Task<void> applySearch(QString box, ZevaSearchResult result);
    QCoro::Task<void> clearSearchFilters(QString box);
    bool hasActiveSearchFilter(const QString& box) const;
    QString searchButtonText(const QString& box) const;
    // The filter lines above the box's grid, as shown.
    QStringList filterLines(const QString& box) const;
    QVariantMap initialDataForSelectedMainMagacin() const;

    // The questions the page asks; tests answer them without dialogs.
    static ZevaQuestions& questions() { return zevaQuestions(); }
    // Whether the page sizes the main window when it opens (the size remembered for it, else a
    // large centred one); tests of other behaviour keep their own window until the override goes.
    static ZuvScopedOverride setSizesMainWindow(bool sizes);

    // "Vrati se unazad" and Escape: the page closes; opened as the program's only window, the
    // program ends with it.
    QCoro::Task<void> exitPage();
    // The shown box's "Vrati se unazad".
    QPushButton* backButton() const;
    // The keyboard lands in the shown box's list, or on the tabs while the box has none.
    void focusCurrentBox();
    // Ctrl+Tab and Ctrl+PgDn the next box, Ctrl+Shift+Tab and Ctrl+PgUp the previous one.
    void stepBox(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Box;
    void build();
    QWidget* buildBox(const ZevaTabDef& def);
    void redraw();
    void redrawBox(const ZevaTabDef& def);
    void showMessage(const QString& text);
    void setError(const QString& text);
    // The synchronisation, handed what it shows and asks through this page.
    void makeSync();
    QCoro::Task<bool> ask(QString title, QString text, QString no, QString yes, std::optional<ZuvIcon> yesIcon = std::nullopt);
    QCoro::Task<std::optional<QString>> pickWarehouseForRow(ZevaRow row);
    QString currentBox() const;
    std::optional<ZevaRow> selectedRow(const QString& box) const;

    AppSession m_session;
    bool m_singleFirm = false;
    ZevaRepository m_repo;
    // Works on m_repo: declared after it, so that it goes first.
    std::unique_ptr<ZevaTabsPageSync> m_sync;
    quint64 m_loadGeneration = 0;
    QString m_error;
    QString m_status;
    QString m_lastMessage;
    QList<QVariantMap> m_magacini;
    QString m_mainMagacin;
    QHash<QString, ZevaTableFilter> m_filters;
    QStringList m_selectedStatuses;
    std::optional<QDate> m_filterFrom;
    std::optional<QDate> m_filterTo;
    bool m_onlyUnassigned = false;
    int m_tipIndex = 0;
    bool m_headerExpanded = false;
    QString m_headerOperEmail;

    QLabel* m_demoLabel = nullptr;
    ZuvElidedLabel* m_firmLine = nullptr;
    QVariantMap m_fglobal;
    QToolButton* m_headerToggle = nullptr;
    QWidget* m_headerInfo = nullptr;
    QList<ZuvElidedLabel*> m_headerLines;
    QPointer<ZevaFirmSettingsForm> m_firmSettingsForm;
    QLabel* m_errorLabel = nullptr;
    // The warning that the firm's e-dispatch key belongs to another company, when registered.
    QWidget* m_keyBanner = nullptr;
    QLabel* m_messageLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    bool m_exiting = false;
    bool m_focusedOnce = false;
    // The page opened before its list was there: the tabs hold the keyboard until the rows come.
    bool m_focusWaitsForList = false;
    QTimer m_messageTimer;
    QHash<QString, Box*> m_boxes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zuv

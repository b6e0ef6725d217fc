#pragma once

#include "app/session/app_session.h"
#include "erac/register/erac_repository.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTimer;

namespace zuv {

class ServiceKeyStatusBanner;
class ZuvTable;

// What the search dialog filters one document tab by.
struct EracSearchCriteria
{
    QString id;
    QString number;
    QString pib;
    QString partner;
    QSet<QString> statuses;
    bool allDates = true;
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool filters() const;
    bool matches(const EracRow& row) const;
    // dd.mm.yyyy at the start of the text; an impossible date (31.02.2024) reads as none.
    static std::optional<QDate> parseDisplayDate(const QString& text);
};

// The module "eRačuni": the firm's sent and received e-invoices from the local register, kept
// current from the server, with the period synchronisation, the search, the detail dialog and
// the prepared drafts that wait to be sent.
class EracHomePage : public QWidget
{
    Q_OBJECT
public:
    enum Tab { Sent = 0, Received = 1, Prepared = 2 };

    EracHomePage(AppSession session, bool singleFirm, bool fromLegacyPrompt = false, QString focusPreparedXml = {},
                 QWidget* parent = nullptr);
    ~EracHomePage() override;

    const AppSession& session() const { return m_session; }
    const EracRepository& repository() const { return m_repository; }
    int tab() const;
    void setTab(int index);
    bool busy() const { return m_busy; }
    QString statusText() const { return m_status; }
    // The rows the grid shows: the active tab's list, filtered and in the loaded order.
    QList<EracRow> shownRows() const;
    const QList<EracRow>& sentRows() const { return m_sentRows; }
    const QList<EracRow>& receivedRows() const { return m_receivedRows; }
    ZuvTable* grid() const { return m_grid; }
    EracSearchCriteria& criteria();
    std::optional<EracRow> selected() const { return m_selected; }

    // The grid's order, chosen by a click on the "ID", "Broj dokumenta" or "Poslednja promena"
    // header; none until the first click. One order for both document tabs.
    enum class SortColumn { Id, Document, LastStatusChange };
    void changeSort(SortColumn column);
    // Natural order of texts (R-2 before R-10, a7 equal to A007), and of SEF ids.
    static int naturalCompare(const QString& a, const QString& b);
    static int compareIds(const QString& a, const QString& b);
    void selectRow(int index);
    QPushButton* button(const QString& objectName) const;
    // The first load has ended (both lists read and the first pull done).
    bool firstLoadDone() const { return m_firstLoadDone; }

    QCoro::Task<void> load();
    QCoro::Task<void> reloadBothLists();
    QCoro::Task<void> openSelected();
    QCoro::Task<void> smartSync();
    QCoro::Task<void> syncPeriod(QDate from, QDate to);
    QCoro::Task<void> rebuildPeriod(QDate from, QDate to);
    QCoro::Task<void> openSearch();
    QCoro::Task<void> openSettings();
    QCoro::Task<void> exitPage();

    // ---- posting a received invoice ("eKnjiženje") ----
    // The selected received invoice in the posting window; the list is read again afterwards.
    QCoro::Task<void> openSelectedPosting();
    // After a posting event of this session: both directions pulled and the list read again. An
    // event that comes while the page is busy waits for the end of the running load.
    QCoro::Task<void> refreshPostingLinks();
    bool postingLinksPending() const { return m_postingLinksPending; }

    // ---- the demo mark ----
    // The firm works with SEF's demo environment ("erac_demo" of its row in the firm list).
    bool eracDemo() const { return m_eracDemo; }
    QCoro::Task<void> loadEracDemoFlag();
    // The firm's own row of the firm list decides, else the first row.
    static bool eracDemoOf(const QList<QJsonObject>& firms, const QString& firmId);

    // ---- the offer to synchronise a period SEF has not confirmed ----
    QCoro::Task<void> offerMissingSync();
    // The question; true only for "Pokreni".
    QCoro::Task<bool> confirmMissingPeriod(QDate from, QString lastCompletedDay, QDate to);
    static QStringList missingPeriodQuestion(QDate from, const QString& lastCompletedDay, QDate to);
    // Whether the first load ends with that offer; tests of other behaviour open without it.
    static void setOffersMissingSync(bool offers);

    // ---- prepared drafts ----
    const QList<EracPreparedRow>& preparedRows() const { return m_prepared; }
    void setPreparedChecked(const QString& fileName, bool checked);
    void setCurrentPrepared(int index);
    QCoro::Task<void> loadPrepared();
    QCoro::Task<void> setPreparedCrf(QString crf);
    QCoro::Task<void> sendCheckedPrepared();
    QCoro::Task<void> deleteCheckedPrepared();
    // The current draft in the detail dialog, read from its XML (Enter or a double click).
    QCoro::Task<void> openPrepared(int index);
    // The CRF menu of a draft's cell: "Da", "Ne" and "? nedefinisano" (a click on the cell).
    QCoro::Task<void> openCrfMenu(int index);
    bool crfMenuOpen() const { return m_crfMenuOpen; }
    // Checks every draft, or unchecks them all when all were checked (the header's box).
    void toggleAllPrepared();
    // The prepared list is read again every 15 s while its tab shows; tests shorten the period.
    static void setPreparedRefreshInterval(int milliseconds);
    // The short notice at the bottom of the page; empty once it has gone.
    QString noticeText() const;

    // Whether the page sizes the main window when it opens (the remembered size, else a large
    // centred one); tests of other behaviour keep their own window size.
    static void setSizesMainWindow(bool sizes);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void rememberWindowSize();
    // The active tab's list takes the keys.
    void focusList();
    // The next (1) or previous (-1) tab, its list focused.
    void stepTab(int step);
    void redraw();
    void fillGrid(const QList<EracRow>& rows);
    QCoro::Task<void> initialLoad();
    void fillPreparedGrid();
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void showMessage(const QString& text);
    QList<EracPreparedRow> checkedPrepared() const;
    bool allPreparedChecked() const;
    // The checked drafts of a send or a delete, which from then on holds the page busy.
    QList<EracPreparedRow> startPreparedRun();
    // A draft that was sent or deleted leaves the list and its check mark at once.
    void dropPrepared(const QString& fileName);
    const QList<EracRow>& allRows() const;
    QString direction() const;
    QCoro::Task<void> followJob(QString jobId, QPointer<QWidget> dialog);
    void postingLinksChanged();
    void updatePostingButton();

    AppSession m_session;
    EracRepository m_repository;
    bool m_singleFirm = false;
    bool m_fromLegacyPrompt = false;
    QString m_focusPreparedXml;
    QList<EracRow> m_sentRows;
    QList<EracRow> m_receivedRows;
    QList<EracPreparedRow> m_prepared;
    QSet<QString> m_checkedPrepared;
    int m_currentPrepared = 0;
    bool m_preparedSendingEnabled = false;
    bool m_crfMenuOpen = false;
    bool m_loadingPrepared = false;
    QString m_preparedFailure;
    EracSearchCriteria m_sentSearch;
    EracSearchCriteria m_receivedSearch;
    std::optional<EracRow> m_selected;
    QList<EracRow> m_gridRows;
    std::optional<SortColumn> m_sortColumn;
    bool m_sortAscending = true;
    QList<QPointer<QPushButton>> m_sortHeaders;
    QDate m_syncFrom;
    QDate m_syncTo;
    bool m_busy = false;
    bool m_exiting = false;
    bool m_firstLoadDone = false;
    bool m_syncStopRequested = false;
    bool m_rebuildStopRequested = false;
    bool m_eracDemo = false;
    bool m_postingLinksPending = false;
    bool m_postingLinksRefreshing = false;
    QString m_status;

    QTabBar* m_tabs = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_replicaLine = nullptr;
    ZuvTable* m_grid = nullptr;
    QWidget* m_documentsPanel = nullptr;
    QWidget* m_preparedPanel = nullptr;
    ZuvTable* m_preparedGrid = nullptr;
    QLabel* m_preparedTitle = nullptr;
    QLabel* m_preparedEmpty = nullptr;
    QLabel* m_preparedStatus = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QLabel* m_gridEmpty = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QTimer* m_preparedTimer = nullptr;
    QPushButton* m_syncButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_postingButton = nullptr;
    QLabel* m_demoMark = nullptr;
    ServiceKeyStatusBanner* m_keyBanner = nullptr;
    QPushButton* m_backButton = nullptr;
};

// The e-invoice window opened by a legacy program's prompt: full-screen over the top-level window,
// on the prepared tab with the named draft focused; returns when it is closed.
QCoro::Task<void> showEracPreparedWindow(QWidget* topLevel, AppSession session, QString focusXml);

// The session's replication beside the screens. Once a firm is open the operator's e-invoice rights
// are asked for (a failure changes nothing) and the replication starts; an operator without
// e-invoices has nothing to replicate. It stops before the device's registration is cleared.
QCoro::Task<void> startEracSessionReplication(AppSession session);
void stopEracSessionReplication();

} // namespace zuv

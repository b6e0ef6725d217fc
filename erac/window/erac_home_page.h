#pragma once

#include "app/session/app_session.h"
#include "erac/register/erac_repository.h"
#include "erac/window/erac_document_tab.h"
#include "erac/window/erac_page_host.h"
#include "platform/zuv_scoped_override.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTabBar;
class QTimer;
class QVBoxLayout;

namespace zuv {

class EracPreparedTab;
class EracSyncFlow;
class ServiceKeyStatusBanner;
class ZuvTable;

// The module "eRačuni": the firm's sent and received e-invoices from the local register, kept
// current from the server, with the period synchronisation, the search, the detail dialog and
// the prepared drafts that wait to be sent. The page holds the header, the tabs and the state its
// parts share; the document tab, the prepared tab and the synchronisation are parts of their own.
class EracHomePage : public QWidget, private EracPageHost
{
    Q_OBJECT
public:
    using EracPageHost::Tab;
    using EracPageHost::Sent;
    using EracPageHost::Received;
    using EracPageHost::Prepared;
    using SortColumn = EracDocumentTab::SortColumn;

    EracHomePage(AppSession session, bool singleFirm, bool fromLegacyPrompt = false, QString focusPreparedXml = {},
                 QWidget* parent = nullptr);
    ~EracHomePage() override;

    const AppSession& session() const { return m_state.session; }
    const EracRepository& repository() const { return m_state.repository; }
    int tab() const override;
    void setTab(int index);
    bool busy() const { return m_state.busy; }
    QString statusText() const { return m_state.status; }
    QPushButton* button(const QString& objectName) const;
    // The first load has ended (both lists read and the first pull done).
    bool firstLoadDone() const { return m_firstLoadDone; }

    // ---- the sent and received documents (the document tab's) ----
    // The rows the grid shows: the active tab's list, filtered and in the loaded order.
    QList<EracRow> shownRows() const;
    const QList<EracRow>& sentRows() const;
    const QList<EracRow>& receivedRows() const;
    ZuvTable* grid() const;
    EracSearchCriteria& criteria();
    std::optional<EracRow> selected() const;
    void changeSort(SortColumn column);
    void selectRow(int index);
    QCoro::Task<void> load();
    QCoro::Task<void> reloadBothLists() override;
    QCoro::Task<void> openSelected();
    QCoro::Task<void> openSearch();

    // ---- the synchronisation (the sync flow's) ----
    QCoro::Task<void> syncPeriod(QDate from, QDate to);
    QCoro::Task<void> rebuildPeriod(QDate from, QDate to);
    // Whether the first load ends with the offer to synchronise a period SEF has not confirmed;
    // tests of other behaviour open without it, until the returned override goes.
    static ZuvScopedOverride setOffersMissingSync(bool offers);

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

    // ---- prepared drafts (the prepared tab's) ----
    const QList<EracPreparedRow>& preparedRows() const;
    void setPreparedChecked(const QString& fileName, bool checked);
    void setCurrentPrepared(int index);
    bool crfMenuOpen() const;
    // The prepared list is read again every 15 s while its tab shows; tests change the period until
    // the returned override goes.
    static ZuvScopedOverride setPreparedRefreshInterval(int milliseconds);
    // The short notice at the bottom of the page; empty once it has gone.
    QString noticeText() const;

    // Whether the page sizes the main window when it opens (the remembered size, else a large
    // centred one); tests of other behaviour keep their own window size until the override goes.
    static ZuvScopedOverride setSizesMainWindow(bool sizes);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw() override;
    void setStatus(const QString& text) override;
    void showMessage(const QString& text) override;
    void buildUi(QString focusPreparedXml);
    void buildHeader(QVBoxLayout* layout);
    void buildTabs(QVBoxLayout* layout);
    void connectParts();
    void rememberWindowSize();
    // The active tab's list takes the keys.
    void focusList();
    // The next (1) or previous (-1) tab, its list focused.
    void stepTab(int step);
    QCoro::Task<void> initialLoad();
    void postingLinksChanged();

    EracPageState m_state;
    bool m_singleFirm = false;
    bool m_fromLegacyPrompt = false;
    bool m_exiting = false;
    bool m_firstLoadDone = false;
    bool m_eracDemo = false;
    bool m_postingLinksPending = false;
    bool m_postingLinksRefreshing = false;

    QTabBar* m_tabs = nullptr;
    QLabel* m_replicaLine = nullptr;
    EracDocumentTab* m_documents = nullptr;
    EracPreparedTab* m_prepared = nullptr;
    EracSyncFlow* m_sync = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QLabel* m_demoMark = nullptr;
    ServiceKeyStatusBanner* m_keyBanner = nullptr;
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

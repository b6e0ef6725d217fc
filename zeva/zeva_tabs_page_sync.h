#pragma once

#include "app/session/app_session.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

class ZevaRepository;

// The outcome of the period synchronisation's counters, as the status line shows it.
QString zevaSyncCountersText(const QVariantMap& counters);

// What the register's page does for its synchronisation: it shows, reloads and asks.
struct ZevaSyncPageHooks
{
    QWidget* widget = nullptr; // the page: the parent of the progress dialog
    std::function<void()> redraw;
    // The error and the status line, shown at the next redraw; an empty error clears it.
    std::function<void(const QString&)> setErrorText;
    std::function<void(const QString&)> setStatusText;
    std::function<void(const QString&)> showMessage;
    // The four boxes again from the local replica; the boxes emptied.
    std::function<QCoro::Task<void>()> reloadBoxes;
    std::function<void()> clearBoxes;
    // The warehouses of the code lists, once they are synchronised.
    std::function<void(const QList<QVariantMap>&)> setWarehouses;
    // A question over the page: title, text, the "no" and the "yes" button.
    std::function<QCoro::Task<bool>(QString, QString, QString, QString, std::optional<ZuvIcon>)> ask;
    // The keyboard to the shown box's list; with onlyWhenShown not while the box shows no rows.
    std::function<void(bool onlyWhenShown)> keyboardToList;
};

// The e-dispatch register's runs: the first load, the automatic check on a timer, the period
// synchronisation with its progress dialog and the synchronisation of the day. Owned by its page,
// which it tells what to show through the hooks; a run checks after every wait that it is still
// there.
class ZevaTabsPageSync : public QObject
{
    Q_OBJECT
public:
    ZevaTabsPageSync(AppSession session, ZevaRepository& repository, ZevaSyncPageHooks page);
    ~ZevaTabsPageSync() override;

    bool envReady() const { return m_envReady; }
    bool isDemo() const { return m_demo; }
    bool syncing() const { return m_syncing; }
    bool loading() const { return m_loading; }
    bool autoCheckRunning() const { return m_autoCheckRunning; }

    // The automatic check every zevaAutoSyncSeconds of the session (else the default).
    void startAutoTimer();
    // The server's environment (demo or not); the boxes reloaded when it is known.
    QCoro::Task<bool> loadDemoFlag();
    // The environment, the changes since the last run, the code lists, then the offer of a
    // missing period or the automatic check.
    QCoro::Task<void> initialLoad();
    QCoro::Task<void> checkChangesAndSync();
    // The period the server suggests, synchronised in full.
    QCoro::Task<void> smartSyncAndReload();
    QCoro::Task<void> fullReload(bool replaceLocal, QDate from, QDate to, QString dialogTitle);
    // The day's changes at once (the period of the full run becomes the day), then the
    // automatic check.
    QCoro::Task<void> syncToday();

    // "Podešavanja eOtpremnica": the period of the full run and whether it downloads every XML again.
    QDate syncFrom() const { return m_syncFrom; }
    QDate syncTo() const { return m_syncTo; }
    bool redownloadXml() const { return m_redownloadXml; }
    void setSyncPeriod(const QDate& from, const QDate& to);
    void setRedownloadXml(bool on) { m_redownloadXml = on; }

    static constexpr int kDefaultAutoSyncSeconds = 300;
    static constexpr int kProgressPollMs = 500;

private:
    QCoro::Task<void> syncSifarnici();
    QCoro::Task<void> offerMissingSyncAtOpen();
    QCoro::Task<bool> confirmMissingPeriod(QDate from, QString lastSuccess, QDate to);
    void setError(const QString& text);

    AppSession m_session;
    ZevaRepository& m_repo;
    ZevaSyncPageHooks m_page;
    QTimer m_autoSyncTimer;
    bool m_autoCheckRunning = false;
    bool m_envReady = false;
    bool m_demo = false;
    bool m_syncing = false;
    bool m_loading = false;
    QDate m_syncFrom;
    QDate m_syncTo;
    bool m_redownloadXml = false;
};

} // namespace zuv

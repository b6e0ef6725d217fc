#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace zuv {

// What the replication of a session last reported.
struct EracReplicaStatus
{
    QString contextKey;
    bool running = false;
    bool completed = false;
    QString message;
    int changedRows = 0;
};

// The session's background replication of its e-invoice register: every 600 s (and on request)
// the sent and received rows that changed on the server are pulled into the local table. It
// belongs to the session, not to a screen: the window starts it, it keeps running after the
// window closes, and a change of server, firm, year, operator or token restarts it.
class EracBackgroundSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 600000;
    // How long a pass waits for the session's local database before it gives up.
    static constexpr int kLocalWaitMs = 60000;

    static EracBackgroundSync& instance();
    static QString contextKey(const AppSession& session);

    // Starts the replication for the session; nothing changes when it already runs for it.
    void start(const AppSession& session);
    void stop();
    // One pass now, unless one is running.
    void refresh();
    const EracReplicaStatus& status() const { return m_status; }
    bool active() const { return m_session.has_value(); }

    void setLocalWaitForTests(int milliseconds) { m_localWaitMs = milliseconds; }

signals:
    void statusChanged(const EracReplicaStatus& status);

private:
    EracBackgroundSync();
    QCoro::Task<void> pass();
    void publish();

    std::optional<AppSession> m_session;
    QTimer m_timer;
    EracReplicaStatus m_status;
    quint64 m_generation = 0;
    int m_localWaitMs = kLocalWaitMs;
};

} // namespace zuv

#pragma once

#include "app/session/app_session.h"
#include "erac/register/erac_document_store.h"
#include "platform/zuv_scoped_override.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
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
    // The XML2 documents of the pass: manifest entries checked, downloaded into the store, and
    // not available or failed (tried again by the next pass).
    int checked = 0;
    int downloaded = 0;
    int unavailable = 0;
};

// The session's background replication of its e-invoice register: every 600 s (and on request)
// the sent and received rows that changed on the server are pulled into the local table and the
// reduced XML of every listed invoice that the local document store lacks is downloaded into it. It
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

    // How long a pass waits for the local copy, until the returned override goes (which must not
    // outlive this replication).
    ZuvScopedOverride setLocalWaitForTests(int milliseconds) { return ZuvScopedOverride::replace(m_localWaitMs, milliseconds); }

signals:
    void statusChanged(const EracReplicaStatus& status);

private:
    EracBackgroundSync();
    QCoro::Task<void> pass();
    // Walks the XML2 manifest of both directions and downloads what the store lacks; false when
    // the replication was stopped or restarted meanwhile.
    QCoro::Task<bool> replicateDocuments(AppSession session, quint64 generation);
    void publish();
    // The status line while a pass runs: how many listed documents it checked and downloaded.
    static QString progressMessage(const EracReplicaStatus& status);

    std::optional<AppSession> m_session;
    QTimer m_timer;
    EracReplicaStatus m_status;
    quint64 m_generation = 0;
    std::shared_ptr<EracDocumentStore> m_store;
    int m_localWaitMs = kLocalWaitMs;
};

} // namespace zuv

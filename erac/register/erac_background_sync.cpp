#include "erac/register/erac_background_sync.h"

#include "app/local_db/local_db.h"
#include "erac/register/erac_repository.h"
#include "platform/app_error.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QPointer>

namespace zuv {

EracBackgroundSync& EracBackgroundSync::instance()
{
    static EracBackgroundSync sync;
    return sync;
}

EracBackgroundSync::EracBackgroundSync()
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

QString EracBackgroundSync::contextKey(const AppSession& session)
{
    return QStringList{session.workServerUrl.trimmed(), session.firmId(), session.posGod, session.userId, session.operId,
                       session.token}
        .join(u'|');
}

void EracBackgroundSync::start(const AppSession& session)
{
    const QString key = contextKey(session);
    if (m_session && m_status.contextKey == key)
        return;
    ++m_generation;
    m_session = session;
    m_status = EracReplicaStatus{key, false, false, {}, 0};
    m_timer.start();
    publish();
    refresh();
}

void EracBackgroundSync::stop()
{
    ++m_generation;
    m_timer.stop();
    m_session.reset();
    m_status = {};
    publish();
}

void EracBackgroundSync::refresh()
{
    if (!m_session || m_status.running)
        return;
    pass();
}

void EracBackgroundSync::publish()
{
    emit statusChanged(m_status);
}

QCoro::Task<void> EracBackgroundSync::pass()
{
    const quint64 generation = m_generation;
    const AppSession session = *m_session;
    m_status.running = true;
    m_status.message = QStringLiteral("XML2 sinhronizacija u toku...");
    publish();
    // The local database of the session may still be opening; a pass waits for it at most a
    // minute and then ends, so that the next pass can run.
    for (int waited = 0; !LocalDb::instance().matchesSession(session); waited += 200) {
        if (waited >= m_localWaitMs) {
            if (generation == m_generation) {
                m_status.running = false;
                m_status.message = QStringLiteral("XML2 sinhronizacija: Promenjen server, firma ili godina lokalne baze.");
                publish();
            }
            co_return;
        }
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(200);
        co_await wait;
        if (generation != m_generation)
            co_return;
    }
    const EracRepository repository(session);
    QString failure;
    int changed = 0;
    try {
        const QString out = QStringLiteral("OUT");
        const QString in = QStringLiteral("IN");
        const QList<EracRow> sent = co_await repository.pullChanges(out);
        const QList<EracRow> received = co_await repository.pullChanges(in);
        changed = int(sent.size() + received.size());
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (generation != m_generation)
        co_return;
    m_status.running = false;
    m_status.completed = failure.isEmpty();
    m_status.changedRows = changed;
    m_status.message = failure.isEmpty()
                           ? QStringLiteral("XML2 sinhronizacija: osveženo %1 slogova (%2).")
                                 .arg(changed)
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss")))
                           : QStringLiteral("XML2 sinhronizacija nije uspela: ") + failure;
    publish();
}

} // namespace zuv

/*
 * Keeps one session's register rows and XML2 documents copied to the workstation, one pass at a
 * time. start() arms the timer and asks for a first pass; the timer and outside callers go through
 * refresh(), which drops the request while a pass runs. A pass waits for the local database, pulls
 * the OUT and IN rows, then walks the manifest and downloads what the store lacks, reporting
 * through m_status and statusChanged. start() and stop() raise m_generation; a pass holds the
 * number it began with and ends when the two differ.
 */
#include "erac/register/erac_background_sync.h"

#include "app/local_db/local_db.h"
#include "erac/register/erac_repository.h"
#include "platform/app_error.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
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
    // The trimmed URL keeps stray blanks from counting as another server. The token is part of the
    // key, so a new login of the same operator restarts the replication. Example:
    // srv|12|2026|7|00|t1.
    return QStringList{session.workServerUrl.trimmed(), session.firmId(), session.posGod, session.userId, session.operId,
                       session.token}
        .join(u'|');
}

void EracBackgroundSync::start(const AppSession& session)
{
    const QString key = contextKey(session);
    if (m_session && m_status.contextKey == key)
        return;
    // A pass in flight sees the new number at its next check and returns without clearing running;
    // the fresh status below does that, or refresh() would drop the first pass of the new session.
    ++m_generation;
    if (m_store)
        m_store->close();
    m_store.reset();
    m_session = session;
    m_status = EracReplicaStatus{key, false, false, {}, 0};
    m_timer.start();
    publish();
    refresh();
}

void EracBackgroundSync::stop()
{
    ++m_generation;
    // A pass still in flight must write nothing more into this login's store.
    if (m_store)
        m_store->close();
    m_store.reset();
    m_timer.stop();
    m_session.reset();
    m_status = {};
    publish();
}

void EracBackgroundSync::refresh()
{
    // running is set before the pass first suspends, so a second request in the meantime is
    // dropped, not queued.
    if (!m_session || m_status.running)
        return;
    pass();
}

QString EracBackgroundSync::progressMessage(const EracReplicaStatus& status)
{
    return QStringLiteral("XML2 u pozadini: provereno %1, preuzeto %2").arg(status.checked).arg(status.downloaded);
}

void EracBackgroundSync::publish()
{
    emit statusChanged(m_status);
}

QCoro::Task<void> EracBackgroundSync::pass()
{
    // start() and stop() can replace the members while the pass is suspended, so it works on its
    // own copies.
    const quint64 generation = m_generation;
    const AppSession session = *m_session;
    m_status.running = true;
    m_status.completed = false;
    m_status.checked = m_status.downloaded = m_status.unavailable = 0;
    m_status.message = progressMessage(m_status);
    publish();
    // The local database of the session may still be opening; a pass waits for it at most a
    // minute and then ends, so that the next pass can run.
    for (int waited = 0; !LocalDb::instance().matchesSession(session); waited += 200) {
        // Tested before each wait: with 60000 ms and steps of 200 the pass gives up after 300
        // waits, with 0 at once.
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
        // Set only when both pulls have returned: 5 sent rows followed by a failed IN pull report
        // 0 changed rows.
        changed = int(sent.size() + received.size());
        const bool current = co_await replicateDocuments(session, generation);
        if (!current)
            co_return;
    } catch (const AppError& e) {
        failure = e.message();
    }
    // A failure lands here as well, perhaps after a restart, and must not overwrite the new
    // session's status.
    if (generation != m_generation)
        co_return;
    m_status.running = false;
    m_status.completed = failure.isEmpty();
    m_status.changedRows = changed;
    m_status.message = failure.isEmpty() ? QStringLiteral("XML2 provera završena: %1; nedostupno / za ponovni pokušaj: %2")
                                               .arg(m_status.checked)
                                               .arg(m_status.unavailable)
                                         : QStringLiteral("XML2 sinhronizacija: ") + failure;
    publish();
}

QCoro::Task<bool> EracBackgroundSync::replicateDocuments(AppSession session, quint64 generation)
{
    const EracRepository repository(session);
    const std::shared_ptr<EracDocumentStore> store = repository.documentStore();
    // Kept in the member so that stop() and start() can close it; the local pointer keeps the
    // object alive after they reset the member.
    m_store = store;
    const auto progress = [this] {
        m_status.message = progressMessage(m_status);
        publish();
    };
    QString environment;
    // Downloads wait until both manifests are walked, so a change of environment between pages
    // ends the pass before any download.
    QList<QJsonObject> pending;
    const QStringList directions{QStringLiteral("IN"), QStringLiteral("OUT")};
    for (const QString& direction : directions) {
        int offset = 0;
        for (;;) {
            if (generation != m_generation)
                co_return false;
            const QString none;
            const QJsonObject page = co_await repository.xml2Manifest(direction, none, 250, offset);
            if (generation != m_generation)
                co_return false;
            const QString pageEnvironment = page.value(QStringLiteral("eserv")).toString();
            if (environment.isEmpty())
                environment = pageEnvironment;
            else if (pageEnvironment != environment)
                throw AppError(QStringLiteral("SEF okruženje je promenjeno. Ponovite osvežavanje."));
            store->setEnvironment(pageEnvironment);
            const QJsonArray items = page.value(QStringLiteral("items")).toArray();
            for (const QJsonValue& value : items) {
                const QJsonObject item = value.toObject();
                ++m_status.checked;
                if (item.value(QStringLiteral("available")) == QJsonValue(true))
                    pending.append(item);
                else
                    ++m_status.unavailable;
            }
            progress();
            if (page.value(QStringLiteral("has_more")) != QJsonValue(true))
                break;
            // A missing number reads as 0 and fails too. Without this test a page at offset 250
            // that names 250 again would be asked for forever.
            const int next = page.value(QStringLiteral("next_offset")).toInt();
            if (next <= offset)
                throw AppError(QStringLiteral("Neispravan nastavak XML2 spiska."));
            offset = next;
        }
    }
    for (const QJsonObject& item : pending) {
        if (generation != m_generation)
            co_return false;
        const auto text = [&item](const char* key) { return item.value(QLatin1String(key)).toString(); };
        bool present = false;
        try {
            // The manifest's digest goes along, so an intact copy of other content counts as
            // absent and is downloaded again.
            present = store->read(text("direction"), text("eserv"), text("id"), QStringLiteral("xml2"), text("sha256")).has_value();
        } catch (const AppError&) {
            // a replica that cannot be read counts as absent and is downloaded again
        }
        if (present)
            continue;
        bool downloaded = false;
        try {
            const QByteArray bytes = co_await repository.downloadXml2Replica(item, store);
            downloaded = !bytes.isEmpty();
        } catch (const AppError&) {
            // a download that failed is tried again on the next pass of the sync
        }
        if (generation != m_generation)
            co_return false;
        ++(downloaded ? m_status.downloaded : m_status.unavailable);
        progress();
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(40);
        co_await pause;
    }
    co_return true;
}

} // namespace zuv

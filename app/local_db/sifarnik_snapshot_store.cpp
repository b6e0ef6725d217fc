/*
 * Keeps one process-wide set of table snapshots in memory, valid for a single context, plus the
 * bookkeeping that lets concurrent loaders cooperate. bindContext sets the context first; loaders
 * then call install with the context they started from, and readers use find or findIn. Order
 * headers follow a separate protocol of takeHeaderTurn and finishHeaderTurn. One mutex guards this
 * state, except the version-check flag, which is atomic.
 */
#include "app/local_db/sifarnik_snapshot_store.h"

namespace zuv {

SifarnikSnapshotStore& SifarnikSnapshotStore::instance()
{
    static SifarnikSnapshotStore store;
    return store;
}

void SifarnikSnapshotStore::bindContext(const QString& contextKey, const QString& dictionaryKey)
{
    QMutexLocker lock(&m_mutex);
    // Rebinding the same context keeps the snapshots; a new one empties them, so rows of one
    // context never appear under another.
    if (contextKey != m_contextKey) {
        m_ram.clear();
        m_contextKey = contextKey;
    }
    m_sharedDictionaryKey = dictionaryKey;
}

bool SifarnikSnapshotStore::isContext(const QString& contextKey) const
{
    QMutexLocker lock(&m_mutex);
    return m_contextKey == contextKey;
}

bool SifarnikSnapshotStore::contains(const QString& table) const
{
    QMutexLocker lock(&m_mutex);
    return m_ram.contains(table);
}

SifarnikSnapshotStore::Table SifarnikSnapshotStore::find(const QString& table) const
{
    QMutexLocker lock(&m_mutex);
    return m_ram.value(table);
}

// Compares the context and reads under one lock. Calling isContext and then find would leave a gap
// in which the context could change.
SifarnikSnapshotStore::Table SifarnikSnapshotStore::findIn(const QString& contextKey, const QString& table) const
{
    QMutexLocker lock(&m_mutex);
    return m_contextKey == contextKey ? m_ram.value(table) : nullptr;
}

bool SifarnikSnapshotStore::install(const QString& contextKey, const QString& table, Table snapshot)
{
    QMutexLocker lock(&m_mutex);
    // A load begun under context A that ends after a switch to B is rejected here, and the caller
    // learns it from the false.
    if (m_contextKey != contextKey)
        return false;
    m_ram.insert(table, std::move(snapshot));
    return true;
}

void SifarnikSnapshotStore::drop(const QString& table)
{
    QMutexLocker lock(&m_mutex);
    m_ram.remove(table);
}

void SifarnikSnapshotStore::reset()
{
    QMutexLocker lock(&m_mutex);
    m_sharedDictionaryKey.clear();
    m_ram.clear();
    m_contextKey.clear();
}

// Key and tables are taken under the same lock, so the pair always belongs together.
std::pair<QString, SifarnikSnapshotStore::Tables> SifarnikSnapshotStore::dictionaryView() const
{
    QMutexLocker lock(&m_mutex);
    return {m_sharedDictionaryKey, m_ram};
}

void SifarnikSnapshotStore::unbindDictionary()
{
    QMutexLocker lock(&m_mutex);
    m_sharedDictionaryKey.clear();
}

int SifarnikSnapshotStore::orderWriteEpoch(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_orderWriteEpochs.value(key, 0);
}

// Raises the count and drops the snapshot in one step. A loader that read the epoch before its
// fetch can compare it afterwards and notice that a write came between.
void SifarnikSnapshotStore::noteOrderWrite(const QString& key, const QString& table)
{
    QMutexLocker lock(&m_mutex);
    ++m_orderWriteEpochs[key];
    m_ram.remove(table);
}

// Joins a running sync, reports a recent one, or hands the caller the job. force skips only the
// age test, never a running sync. The caller that gets Mine must finish the promise itself and
// call finishHeaderTurn.
SifarnikSnapshotStore::HeaderTurn SifarnikSnapshotStore::takeHeaderTurn(const QString& key, bool force)
{
    HeaderTurn turn;
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_headerPending.constFind(key); it != m_headerPending.constEnd()) {
        turn.kind = HeaderTurn::Kind::Running;
        turn.running = *it;
        return turn;
    }
    if (!force) {
        const auto done = m_headerTimes.constFind(key);
        // A sync 59 seconds old still counts as recent and returns the default turn; at 60 a new
        // one starts.
        if (done != m_headerTimes.constEnd() && done->secsTo(QDateTime::currentDateTime()) < 60)
            return turn;
    }
    turn.kind = HeaderTurn::Kind::Mine;
    turn.generation = m_orderHeaderGeneration;
    turn.promise = std::make_shared<QPromise<void>>();
    turn.promise->start();
    // Registered before the lock is released, so two callers cannot both get Mine for one key.
    m_headerPending.insert(key, turn.promise->future());
    return turn;
}

void SifarnikSnapshotStore::finishHeaderTurn(const QString& key, int generation, bool synced)
{
    QMutexLocker lock(&m_mutex);
    // If invalidateHeaders ran during the sync, say generation 3 became 4, the result is stale and
    // gets no timestamp. The pending entry is removed either way, or later callers would wait on
    // it forever.
    if (synced && m_orderHeaderGeneration == generation)
        m_headerTimes.insert(key, QDateTime::currentDateTime());
    m_headerPending.remove(key);
}

// Has no age limit: it stays true past 60 seconds, until invalidateHeaders.
bool SifarnikSnapshotStore::headersSynced(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_headerTimes.contains(key);
}

void SifarnikSnapshotStore::invalidateHeaders()
{
    QMutexLocker lock(&m_mutex);
    ++m_orderHeaderGeneration;
    m_headerTimes.clear();
}

// exchange returns the previous value, so only the caller that found false gets true. That caller
// must call endVersionCheck on failure too, or no further check can start.
bool SifarnikSnapshotStore::beginVersionCheck()
{
    return !m_versionCheckRunning.exchange(true);
}

void SifarnikSnapshotStore::endVersionCheck()
{
    m_versionCheckRunning = false;
}

} // namespace zuv

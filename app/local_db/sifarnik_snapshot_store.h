#pragma once

#include "app/local_db/sifarnik_ram_table.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

namespace zuv {

// What every code-list repository of the process shares, behind one lock: the context the lists
// belong to, the RAM snapshots of whole lists, the order-header transfers under way and done, the
// order-type write epochs and the version check that runs. Snapshots are immutable: a reader keeps
// the one it got without a lock while a newer one replaces it here. Private to the repository.
class SifarnikSnapshotStore
{
public:
    using Table = std::shared_ptr<const SifarnikRamTable>;
    using Tables = QHash<QString, Table>;

    static SifarnikSnapshotStore& instance();

    // ---- context ----
    // The lists belong to `contextKey` from now on: a key other than the bound one drops every
    // snapshot. `dictionaryKey` is what the shared dictionary is bound to.
    void bindContext(const QString& contextKey, const QString& dictionaryKey);
    bool isContext(const QString& contextKey) const;

    // ---- RAM snapshots (by lower-case table name) ----
    bool contains(const QString& table) const;
    // The table's snapshot, or null.
    Table find(const QString& table) const;
    // The same while `contextKey` is still the bound one, else null.
    Table findIn(const QString& contextKey, const QString& table) const;
    // Puts in a snapshot made under `contextKey`; false, nothing changed, when another context has
    // been bound since.
    bool install(const QString& contextKey, const QString& table, Table snapshot);
    void drop(const QString& table);
    // Every snapshot dropped, the context and the shared dictionary unbound.
    void reset();
    std::pair<QString, Tables> dictionaryView() const;
    void unbindDictionary();

    // ---- order types ----
    // Counts the server writes of an order type (`key`: context and table) while this process
    // runs, so that a transfer that began before one is refused.
    int orderWriteEpoch(const QString& key) const;
    // A write of the order type: its epoch moves on and its snapshot goes, both at once.
    void noteOrderWrite(const QString& key, const QString& table);

    // ---- order headers ----
    // One caller's turn at the order headers of a session (`key`): they were brought over less
    // than a minute ago (Recent), another caller is bringing them (wait for `running`, then look
    // again), or this caller brings them (Mine): it settles `promise`, which the others wait for,
    // and calls finishHeaderTurn.
    struct HeaderTurn
    {
        enum class Kind { Recent, Running, Mine };
        Kind kind = Kind::Recent;
        QFuture<void> running;
        std::shared_ptr<QPromise<void>> promise;
        int generation = 0;
    };
    HeaderTurn takeHeaderTurn(const QString& key, bool force);
    // The turn is over; `synced` counts it as done unless the headers were invalidated meanwhile.
    void finishHeaderTurn(const QString& key, int generation, bool synced);
    bool headersSynced(const QString& key) const;
    void invalidateHeaders();

    // ---- version check ----
    // False when a check runs already; else this caller's, until endVersionCheck.
    bool beginVersionCheck();
    void endVersionCheck();

private:
    SifarnikSnapshotStore() = default;

    mutable QMutex m_mutex;
    QString m_contextKey;
    Tables m_ram;
    QString m_sharedDictionaryKey;
    QHash<QString, QFuture<void>> m_headerPending;
    QHash<QString, QDateTime> m_headerTimes;
    int m_orderHeaderGeneration = 0;
    QHash<QString, int> m_orderWriteEpochs;
    std::atomic_bool m_versionCheckRunning{false};
};

} // namespace zuv

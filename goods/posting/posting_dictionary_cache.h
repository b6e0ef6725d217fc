#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace zuv {

// The code lists a posting run needs, taken from the client's code-list snapshot instead of being
// downloaded for every posting: decoded once per preparation into posting tables (date columns
// tagged for decodePosting), offered to the server by name, and merged into its reply.
class PostingDictionaryCache
{
public:
    // Snapshot table name (lower case) to its rows, each with the row's JSON text in raw_json.
    using Snapshot = QHash<QString, QList<QVariantMap>>;
    // Snapshot table name to the upper-case names of its date columns.
    using DateColumns = QHash<QString, QStringList>;

    PostingDictionaryCache() = default;
    // A table whose rows cannot all be read is left out whole; the server then sends it itself.
    static PostingDictionaryCache decode(const Snapshot& snapshot, const DateColumns& dateColumns);

    const QHash<QString, QJsonArray>& tables() const { return m_tables; }
    // The cached lists the server may leave to the client, sorted.
    QStringList localPostingTables() const;
    // The CMD and MAC files the document definitions name, sorted, each once.
    QStringList macroDependencies() const;
    // The run's tables: the reply's tables with the cached lists it accepted ("local_tables").
    // Throws ZuvError when it accepted a list the cache does not hold.
    QJsonObject merge(const QJsonObject& reply) const;

private:
    QHash<QString, QJsonArray> m_tables;
};

} // namespace zuv

#pragma once

#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>

#include <memory>
#include <optional>

namespace zuv {

// SRCH_FLD of one runtime: one field expression evaluated against the code-list row of a key.
// Legacy aliases and code-list prefixes name the tables; code lists, their key indexes and empty
// records are read once and kept for the life of the runtime (a failure too).
class ZuvLocalData
{
public:
    ZuvLocalData(ZuvRuntime& runtime, std::shared_ptr<ZuvDataSource> source);

    ZuvValue search(const ZuvArgs& arguments);
    // Alias or prefix to table name: "Neispravan naziv tabele" for a name that is no identifier.
    static QString table(const ZuvValue& alias);
    // The 46 legacy work-area aliases and their tables, in their customary order (A_RU UNOS, ...).
    static const std::vector<std::pair<QString, QString>>& aliases();

private:
    template <typename T>
    struct Cached
    {
        T value;
        std::optional<QString> error;
    };
    const std::vector<ZuvRecord>& rows(const QString& table);
    const QHash<QString, ZuvRecord>& index(const QString& table, const QStringList& fields);
    const ZuvRecord& empty(const QString& table);

    ZuvRuntime& m_rt;
    std::shared_ptr<ZuvDataSource> m_source;
    QHash<QString, Cached<std::vector<ZuvRecord>>> m_tables;
    QHash<QString, Cached<QHash<QString, ZuvRecord>>> m_indexes;
    QHash<QString, Cached<ZuvRecord>> m_empty;
};

} // namespace zuv

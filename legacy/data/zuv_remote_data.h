#pragma once

#include "legacy/data/lsql_data.h"
#include "legacy/data/zuv_route.h"
#include "legacy/data/zuv_schema.h"
#include "legacy/interpreter/zuv_data_source.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zuv {

// The server as a data source of a report run, through the run's "data" route. Rows become legacy
// values by the firm's BASE_SQL.INI; selects and code lists are fetched once per run (a failure
// stays for the run), key lookups over code lists the run holds use a hash index built once.
class ZuvRemoteData : public ZuvDataSource
{
public:
    ZuvRemoteData(ZuvRouteRequest request, std::shared_ptr<const ZuvSchema> schema,
                  std::shared_ptr<ZuvPreloadedTables> preloaded = {});

    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override;
    std::vector<ZuvRecord> dictionary(const QString& table) override;
    ZuvRecord emptyRecord(const QString& table) override;
    bool canExecuteSql() const override { return true; }
    ZuvSqlResult executeSql(const QString& statement) override;

    // One row whose upper-case key fields equal the values, or null.
    ZuvRecord lookup(const QString& table, const std::vector<ZuvCondition>& conditions);

    const std::shared_ptr<const ZuvSchema>& schema() const { return m_schema; }
    const std::shared_ptr<ZuvPreloadedTables>& preloaded() const { return m_preloaded; }

private:
    struct Cached
    {
        std::vector<ZuvRecord> rows;
        std::optional<QString> error;
    };
    std::vector<ZuvRecord> rowsOf(const QString& table, const QJsonObject& reply);
    QJsonObject ask(const QJsonObject& payload);

    ZuvRouteRequest m_request;
    std::shared_ptr<const ZuvSchema> m_schema;
    std::shared_ptr<ZuvPreloadedTables> m_preloaded;
    QHash<QString, Cached> m_selects;
    QHash<QString, Cached> m_dictionaries;
    // index signature -> key text -> raw preloaded row
    QHash<QString, QHash<QString, ZuvRecord>> m_indexes;
};

// The encoded form of a condition list: [[field, value], ...].
QJsonValue zuvEncodeConditions(const std::vector<ZuvCondition>& conditions);
// The key text of a list of values: type letters and text forms, so 5 and "5" never meet.
QString zuvKeyText(const std::vector<ZuvValue>& values);

} // namespace zuv

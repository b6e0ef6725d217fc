#pragma once

#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

// The SELECT subset a local source answers: SELECT * FROM table [WHERE c AND c ...] [ORDER BY ...].
struct ZuvSelect
{
    QString table;
    std::vector<ZuvCondition> conditions; // field as written, a blank and the upper-case operator
    QStringList order;

    static ZuvSelect parse(const QString& statement);
};

// USE_SQL, _USE_SQL_, USE_LSQL, CLOSE_SQL, NSQL_ALIAS and ASQL_ALIAS of one runtime: SQL tables and
// SELECT results opened as work areas, with a stack of the aliases opened so that closing one
// selects again what was selected before it.
class ZuvSql
{
public:
    ZuvSql(ZuvRuntime& runtime, std::shared_ptr<ZuvDataSource> server);

    std::shared_ptr<ZuvDataSource> localSource;
    // True when USE_SQL of that table is to be answered by the local source.
    std::function<bool(const QString& table)> localTable;

    // The arguments as the call gives them: they are read in their places, not copied.
    bool use(const ZuvArgs& arguments, bool local);
    bool close(const ZuvValue& alias);
    const std::vector<std::pair<QString, std::optional<QString>>>& stack() const { return m_stack; }

    // A letter or underscore, then letters, digits or underscores; upper-cased.
    static QString identifier(const ZuvValue& value);
    // The identifier without a trailing number (S_ROBA2, S_ROBA_2 → S_ROBA); S_S1 to S_S3 stay.
    static QString tableName(const QString& text);

private:
    QString aliasFor(const ZuvValue& given, const QString& name);
    void openSelected(const QString& alias, const std::vector<ZuvRecord>& rows, const ZuvRecord& defaults);

    ZuvRuntime& m_rt;
    std::shared_ptr<ZuvDataSource> m_server;
    std::vector<std::pair<QString, std::optional<QString>>> m_stack;
    // ORDER BY items already accepted: each text is checked once.
    QSet<QString> m_orderItems;
    // The last ORDER BY text given and its items: a program opens its tables in the same order
    // again and again, and the same text has the same items.
    QString m_lastOrderText;
    QStringList m_lastOrder;
    // The numbered aliases NAME_1, NAME_2... last made for this stem, in order; bounded.
    static constexpr size_t kKeptNumbered = 16;
    QString m_numberedStem;
    std::vector<QString> m_numbered;
    // The table text given last (held, so that no other text takes its place in memory), the
    // name and table it gave; and the room of the conditions, kept from call to call.
    QString m_lastTableText;
    QString m_lastName;
    QString m_lastTable;
    std::vector<ZuvCondition> m_conditions;
};

} // namespace zuv

/*
 * Gives data sources without SQL support a default that throws.
 */
#include "legacy/interpreter/zuv_data_source.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

ZuvSqlResult ZuvDataSource::executeSql(const QString&)
{
    throw ZuvError(QStringLiteral("USE_SQL: izvor podataka ne izvršava SQL"));
}

} // namespace zuv

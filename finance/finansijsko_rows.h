#pragma once

// The finance window's rows as its grids hold them and as the server takes them.

#include "ui/table/zuv_table_row.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace zuv {

// A cell as text.
QString finCell(const ZuvTableRow& row, const QString& key);
// A row being added (not yet written).
bool finFreshRow(const ZuvTableRow& row);
ZuvTableRow finTableRow(const QJsonObject& object);
QJsonObject finRowJson(const ZuvTableRow& row);
// A value as it travels to the server: amounts and every other value as text, dates as the window
// shows them.
QJsonValue finWireValue(const QVariant& value);

} // namespace zuv

#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QJsonValue>

namespace zuv {

// Legacy values in JSON: numbers as {"$number": canonical text}, dates as {"$date": "YYYY-MM-DD"}
// and the empty date as {"$date": null}; records and arrays member by member. Never fails.
// Blocks, references and objects have no JSON form and travel as null.
QJsonValue zuvEncode(const ZuvValue& value);

// The inverse. Plain JSON numbers become the ZuvNumber of their shortest text (integers stay
// whole). Fails with ZuvError on a malformed tagged object; member names keep their case.
ZuvValue zuvDecode(const QJsonValue& value);

} // namespace zuv

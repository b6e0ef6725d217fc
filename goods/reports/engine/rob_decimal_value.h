#pragma once

#include "platform/decimal/zuv_decimal.h"

#include <QJsonValue>

namespace zuv {

// A value of a report row read as an exact decimal: no value (missing or null) reads as 0, a
// number through its shortest text, a text as written. Anything that is no decimal fails with
// ZuvDecimalFormatError.
ZuvDecimal robDecimalValue(const QJsonValue& value);

} // namespace zuv

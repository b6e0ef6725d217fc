#pragma once

#include "legacy/interpreter/zuv_number.h"

#include <QJsonValue>
#include <QString>

namespace zuv::pos {

// A typed number as plain decimal text: blanks and no-break spaces removed, empty as "0", and with
// a decimal comma the grouping points dropped ("1.234,50" gives "1234.50"). A point after a comma
// ("1,234.5") mixes the two conventions and is left for the reader to refuse.
QString posNumberText(const QString& typed);
QString posNumberText(const QJsonValue& value);

// posNumberText read as an exact decimal; unreadable text fails with "Neispravan broj: " + the
// typed text (ZuvNumberError).
ZuvNumber posParseNumber(const QString& typed);
ZuvNumber posParseNumber(const QJsonValue& value);

} // namespace zuv::pos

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

// The register's limits for an amount, a price or a quantity: below a trillion, at most four
// decimals.
inline constexpr int kPosMaxWholeDigits = 12;
inline constexpr int kPosMaxDecimals = 4;

// posNumberText read as an exact decimal: digits with at most one decimal separator and no
// exponent. Other text fails with "Neispravan broj: " + the typed text, a number beyond the
// register's limits with "Broj je van granica kase: " + the typed text (ZuvNumberError).
ZuvNumber posParseNumber(const QString& typed);
ZuvNumber posParseNumber(const QJsonValue& value);

} // namespace zuv::pos

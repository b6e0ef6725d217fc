#pragma once

#include "legacy/interpreter/zuv_number.h"

#include <QString>
#include <QVariant>

// The money and number texts of the fiscal modules, also used for amounts by the point of sale,
// VAT pages, stock reports and bank posting, so that every screen writes an amount the same way.
namespace zuv {

// A value as an exact number. No value reads as 0; a text must be a plain decimal ("Neispravan
// broj: " + text); a value of any other kind fails with "Očekivan broj: " + the value. Both are
// ZuvNumberError.
ZuvNumber salesNumber(const QVariant& value);
ZuvNumber salesNumber(const QString& text);
inline ZuvNumber salesNumber(const ZuvNumber& number) { return number; }

// Rounded to two decimals half away from zero and written with exactly two, a point, no grouping.
QString salesMoney(const QVariant& value);
QString salesMoney(const QString& text);
QString salesMoney(const ZuvNumber& number);

// salesMoney with the integer digits grouped in threes by blanks (1 234 567.89); no value or the
// empty text gives the empty text.
QString salesDisplayMoney(const QVariant& value);
QString salesDisplayMoney(const QString& text);
QString salesDisplayMoney(const ZuvNumber& number);

// The number as ZuvNumber prints it (no trailing zeros), its integer digits grouped in threes.
QString salesDisplayNumber(const QVariant& value);
QString salesDisplayNumber(const QString& text);
QString salesDisplayNumber(const ZuvNumber& number);

} // namespace zuv

#pragma once

// The relation formula of a price list: prices (Cena1 ... Cena9, Cena0 or Cena10), unsigned decimal
// numbers, + - * / and parentheses, evaluated exactly. It is its own small language: nothing in a
// formula ever reaches the legacy interpreter or any other program text.

#include "legacy/interpreter/zuv_number.h"

#include <QHash>
#include <QString>

namespace zuv {

// Price key ("CENA1" ... "CENA9", "CENA0") to its value.
using CenovnikCene = QHash<QString, ZuvNumber>;

// The unrounded value of the formula; ZuvNumberError (Format) with the Serbian text on any fault.
ZuvNumber cenovnikFormula(const QString& formula, const CenovnikCene& values);

} // namespace zuv

#pragma once

#include <QColor>
#include <QString>

namespace zuv {

class ZuvValue;

// Legacy 7-bit Serbian letters shown as č Č š Š ć Ć ž Ž đ Đ; e-mail addresses keep their
// characters. The result has the same length as the text.
QString zuvDisplay(const QString& text);

// A legacy colour (a name with or without "cl", a number in blue-green-red order, a system colour
// number or "#RRGGBB") as an opaque colour. ZuvError "Nepodržana sistemska FRP boja: " or
// "Nepoznata FRP boja: " with the value as written.
QColor zuvColor(const ZuvValue& value);

} // namespace zuv

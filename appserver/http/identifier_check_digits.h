#pragma once

#include <QString>

namespace zuv::appserver {

// Check digits of Serbian identifiers: the PIB's (ISO 7064, MOD 11,10) after its first eight
// digits, the matični broj's (weights 8..2, modulo 11) after its first seven.
QString pibWithCheckDigit(const QString& eightDigits);
QString maticniWithCheckDigit(const QString& sevenDigits);

} // namespace zuv::appserver

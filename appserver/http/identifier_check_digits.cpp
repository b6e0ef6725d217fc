/*
 * Appends check digits to identifier numbers; the input must already have its expected length and
 * hold only digits.
 */
#include "appserver/http/identifier_check_digits.h"

namespace zuv::appserver {

QString pibWithCheckDigit(const QString& eightDigits)
{
    // ISO 7064, MOD 11,10.
    int product = 10;
    for (const QChar c : eightDigits) {
        int sum = (c.digitValue() + product) % 10;
        // Counting 0 as 10 keeps product within 1..10, never 0.
        if (sum == 0)
            sum = 10;
        product = (2 * sum) % 11;
    }
    const int check = (11 - product) % 10;
    return eightDigits + QString::number(check);
}

QString maticniWithCheckDigit(const QString& sevenDigits)
{
    // Weights 8..2 over the first seven digits, modulo 11.
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += sevenDigits[i].digitValue() * (8 - i);
    int check = 11 - sum % 11;
    // Remainders 0 and 1 give 11 and 10, which are not single digits, so both become 0.
    if (check > 9)
        check = 0;
    return sevenDigits + QString::number(check);
}

} // namespace zuv::appserver

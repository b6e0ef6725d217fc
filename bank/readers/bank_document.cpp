/*
 * Passes the bytes to the shared JSON parser and rethrows its format error as BankFormatError,
 * with a one-based character position.
 */
#include "bank/readers/bank_document.h"

namespace zuv {

BankValue parseBankJson(const QByteArray& json)
{
    try {
        return zuvParseJson(json);
    } catch (const ZuvJsonFormatError& error) {
        throw BankFormatError(QStringLiteral("Neispravan JSON zapis izvoda (znak %1).").arg(error.position() + 1));
    }
}

} // namespace zuv

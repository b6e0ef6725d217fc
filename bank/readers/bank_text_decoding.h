#pragma once

#include <QByteArray>
#include <QString>

namespace zuv {

// The largest statement text file read; a bigger one is refused before any decoding.
inline constexpr qsizetype kBankTextMaxBytes = 30'000'000;

// The text of a statement file read as text (TXT and XML statements): UTF-16 by its byte-order
// mark, else strict UTF-8 (a leading UTF-8 mark dropped), else Windows-1250 byte by byte. Fails with
// BankFormatError for a file over 30 MB and for UTF-16 with an odd number of bytes.
QString decodeBankText(const QByteArray& bytes);

} // namespace zuv

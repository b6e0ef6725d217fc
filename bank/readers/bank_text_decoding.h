#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zuv {

// The largest statement text file read; a bigger one is refused before any decoding.
inline constexpr qsizetype kBankTextMaxBytes = 30'000'000;

// The text of a statement file read as text (TXT and XML statements): UTF-16 by its byte-order
// mark, else strict UTF-8 (a leading UTF-8 mark dropped), else Windows-1250 byte by byte. Fails with
// BankFormatError for a file over 30 MB and for UTF-16 with an odd number of bytes.
QString decodeBankText(const QByteArray& bytes);

// The same with the encoding it took. `note` is empty for UTF-8 and for UTF-16 by its mark, the
// expected ones; for Windows-1250 it says so, and for a file that is UTF-8 but for some bytes, where
// the first of them stands (one stray byte makes the whole file Windows-1250).
struct BankDecodedText
{
    QString text;
    QString encoding;  // "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1250"
    QString note;
};
BankDecodedText decodeBankTextNoting(const QByteArray& bytes);

// The bytes of a statement text file (a TXT or XML companion), measured before they are read and
// refused over 30 MB as decodeBankText refuses them; nothing when the file cannot be opened.
std::optional<QByteArray> readBankTextFile(const QString& path);

} // namespace zuv

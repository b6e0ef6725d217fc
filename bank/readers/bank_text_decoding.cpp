#include "bank/readers/bank_text_decoding.h"

#include "bank/readers/bank_document.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zuv {

namespace {

// Windows-1250 from 0x80 up. The five bytes the code page leaves unassigned (0x81, 0x83, 0x88, 0x90,
// 0x98) stand for the characters of the same number, so every byte sequence decodes.
constexpr char16_t kWindows1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

QString decodeWindows1250(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte < 0x80 ? char16_t(byte) : kWindows1250High[byte - 0x80];
    }
    return text;
}

QString decodeUtf16(const QByteArray& bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0)
        throw BankFormatError(QStringLiteral("Neispravan UTF-16 fajl."));
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
    // Lone surrogates are kept as they stand: the text is taken unit by unit.
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char first = in[2 * i];
        const unsigned char second = in[2 * i + 1];
        out[i] = littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    }
    return text;
}

const QString kTooLarge = QStringLiteral("Fajl izvoda je prevelik (najviše 30 MB).");

// Where the first byte stands that is not part of a well-formed UTF-8 sequence, and whether any
// well-formed sequence of two or more bytes comes before it (the mark of a UTF-8 file).
struct Utf8Scan
{
    qsizetype firstBad = -1;
    bool multiByteSeen = false;
};

Utf8Scan scanUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char lead = at(i);
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                  : 0;
        for (int k = 1; k < length; ++k) {
            if (i + k >= bytes.size() || (at(i + k) & 0xC0) != 0x80)
                length = 0;
        }
        if (length == 0) {
            scan.firstBad = i;
            return scan;
        }
        scan.multiByteSeen = scan.multiByteSeen || length > 1;
        i += length;
    }
    return scan;
}

} // namespace

QString decodeBankText(const QByteArray& bytes)
{
    return decodeBankTextNoting(bytes).text;
}

BankDecodedText decodeBankTextNoting(const QByteArray& bytes)
{
    if (bytes.size() > kBankTextMaxBytes)
        throw BankFormatError(kTooLarge);
    if (bytes.size() >= 2) {
        const unsigned char first = static_cast<unsigned char>(bytes[0]);
        const unsigned char second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE)
            return {decodeUtf16(bytes, true), QStringLiteral("UTF-16LE"), {}};
        if (first == 0xFE && second == 0xFF)
            return {decodeUtf16(bytes, false), QStringLiteral("UTF-16BE"), {}};
    }
    QByteArrayView utf8(bytes);
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    // Stateless: an incomplete sequence at the end is an error, not a state carried to more input.
    // ConvertInitialBom: a second mark after the dropped one stays in the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(utf8);
    if (!decoder.hasError())
        return {std::move(text), QStringLiteral("UTF-8"), {}};
    const Utf8Scan scan = scanUtf8(utf8);
    const qsizetype offset = scan.firstBad + (utf8.size() < bytes.size() ? 3 : 0);
    const QString note = scan.multiByteSeen && scan.firstBad >= 0
        ? QStringLiteral("Fajl izvoda nije ispravan UTF-8 tekst (bajt %1); pročitan je kao Windows-1250.").arg(offset + 1)
        : QStringLiteral("Fajl izvoda je pročitan kao Windows-1250.");
    return {decodeWindows1250(bytes), QStringLiteral("Windows-1250"), note};
}

std::optional<QByteArray> readBankTextFile(const QString& path)
{
    if (QFileInfo(path).size() > kBankTextMaxBytes)
        throw BankFormatError(kTooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most one byte past the limit: a file that grew since it was measured is still refused.
    QByteArray bytes = file.read(kBankTextMaxBytes + 1);
    if (bytes.size() > kBankTextMaxBytes)
        throw BankFormatError(kTooLarge);
    return bytes;
}

} // namespace zuv

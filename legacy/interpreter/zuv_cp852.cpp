/*
 * Converts text between UTF-16 and the single-byte code page 852. One table of the upper 128
 * characters feeds both a 256-entry decoding table and a 65536-entry reverse table, which is built
 * on the first encoding. Decoding accepts any byte, while encoding stops at the first character
 * that has no byte and reports it. One UTF-16 unit gives one byte, so an index means the same
 * place in the text and in the bytes.
 */
#include "legacy/interpreter/zuv_cp852.h"

#include "legacy/interpreter/zuv_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zuv {

namespace {

// Bytes 0x80 to 0xFF of IBM code page 852; 0x00 to 0x7F are ASCII, control characters included.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// Reverse lookup over the Basic Multilingual Plane: byte + 1, or 0 when the code page lacks the
// character. Built once; characters above the plane never map.
const std::array<quint16, 65536>& reverseTable()
{
    // A function-local static is initialised on the first call, and C++ makes concurrent first
    // callers wait until it is complete.
    static const std::array<quint16, 65536> table = [] {
        std::array<quint16, 65536> t{};
        for (int b = 0; b < 128; ++b)
            t[b] = quint16(b + 1);
        // The byte is b + 128 and one more marks it as present: 0x010D sits at index 31, is stored
        // as 160 and encodes to 159, which is 0x9F.
        for (int b = 0; b < 128; ++b)
            t[kHigh[b]] = quint16(b + 129);
        return t;
    }();
    return table;
}

} // namespace

// All 256 bytes, so that decoding is one lookup per byte.
const std::array<char16_t, 256> kAll = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 128; ++b)
        t[b] = char16_t(b);
    for (int b = 0; b < 128; ++b)
        t[b + 128] = kHigh[b];
    return t;
}();

char16_t cp852ToUnicode(quint8 byte)
{
    return kAll[byte];
}

QString decode852(QByteArrayView bytes)
{
    // Most slots are plain ASCII: those go through Qt's vectorised Latin-1 conversion.
    const char* data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        // A set top bit in any of the eight bytes means non-ASCII; i then stays at the start of
        // this word and the byte loop below finds the exact place.
        if (word & 0x8080808080808080ULL)
            break;
    }
    for (; i < n && quint8(data[i]) < 0x80; ++i) {
    }
    // No byte above 0x7F was met, and below that Latin-1 and the code page agree. Empty input ends
    // here too.
    if (i == n)
        return QString::fromLatin1(data, n);
    // The buffer may start uninitialised because the loop below writes all n units.
    QString text(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const quint8*>(data);
    for (qsizetype k = 0; k < n; ++k)
        out[k] = kAll[in[k]];
    return text;
}

bool tryEncode852(QStringView text, QByteArray& out, QString* missing)
{
    const auto& reverse = reverseTable();
    const qsizetype start = out.size();
    // One byte per UTF-16 unit is the exact size on success; on failure the resize back to start
    // removes what was written.
    out.resize(start + text.size());
    char* dst = out.data() + start;
    const QChar* src = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x80) {
            dst[i] = char(c);
            continue;
        }
        const quint16 mapped = reverse[c];
        if (mapped == 0) { // also every surrogate: the code page has no character above U+FFFF
            if (missing != nullptr) {
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size()
                                  && QChar::isLowSurrogate(text[i + 1].unicode());
                *missing = text.mid(i, pair ? 2 : 1).toString();
            }
            out.resize(start);
            return false;
        }
        dst[i] = char(mapped - 1);
    }
    return true;
}

// With a null dst the text is only checked, yet the result is still the smaller of its length and
// max. On failure the bytes before the missing character may already be in dst.
qsizetype encode852Into(QStringView text, char* dst, qsizetype max, QString* missing)
{
    const auto& reverse = reverseTable();
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Runs of ASCII, four characters at a time; the rest through the table.
    while (i < n) {
        qsizetype run = i;
        while (run + 4 <= n) {
            quint64 word;
            std::memcpy(&word, src + run, 8);
            // Each 16-bit lane of the mask covers bits 7 to 15, so the test passes only when all
            // four units are below 0x80.
            if (word & 0xFF80FF80FF80FF80ULL)
                break;
            run += 4;
        }
        while (run < n && src[run] < 0x80)
            ++run;
        if (dst != nullptr) {
            // Characters past max are checked but not written: ten letters with max 4 store four
            // bytes and return 4.
            const qsizetype end = std::min(run, max);
            for (qsizetype k = i; k < end; ++k)
                dst[k] = char(src[k]);
        }
        i = run;
        if (i == n)
            break;
        const char16_t c = src[i];
        const quint16 mapped = reverse[c];
        if (mapped == 0) {
            if (missing != nullptr) {
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]);
                *missing = text.mid(i, pair ? 2 : 1).toString();
            }
            return -1;
        }
        if (i < max && dst != nullptr)
            dst[i] = char(mapped - 1);
        ++i;
    }
    return std::min(n, max);
}

QByteArray encode852(QStringView text)
{
    QByteArray out;
    QString missing;
    if (!tryEncode852(text, out, &missing))
        throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + missing);
    return out;
}

} // namespace zuv

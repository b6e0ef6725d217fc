#include "legacy/data/dbf.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

namespace {

const QString kBadFile = QStringLiteral("DBF: očekivan dBASE III");
const QString kBadHeader = QStringLiteral("DBF: neispravno zaglavlje");

quint32 u32(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

quint16 u16(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint16(b[0] | b[1] << 8);
}

void put32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void put16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

bool isBlank(const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ')
            return false;
    }
    return true;
}

// A number slot in one pass: 0 when it is blank; 1 for the plain forms "-12.50", "7", ".5" between
// blanks, read into *out when given; -1 for anything else (exponents, long mantissas, stray
// characters), which the general parser reads.
[[gnu::always_inline]] inline int plainSlotNumber(const char* p, int n, ZuvNumber* out)
{
    int i = 0;
    // Numbers stand at the right of their slots: the blanks before them eight at a time.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word != kBlanks) {
                i += std::countr_zero(word ^ kBlanks) / 8;
                break;
            }
        }
    }
    while (i < n && p[i] == ' ')
        ++i;
    if (i == n)
        return 0;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+')
        negative = p[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int point = -1; // digits before the point, once there is one
    for (; i < n; ++i) {
        const unsigned d = unsigned(quint8(p[i])) - unsigned('0');
        if (d < 10) {
            mantissa = mantissa * 10 + d;
            ++digits;
        } else if (p[i] == '.' && point < 0) {
            point = digits;
        } else {
            break;
        }
    }
    for (int k = i; k < n; ++k) {
        if (p[k] != ' ')
            return -1;
    }
    if (digits == 0 || digits > 18)
        return -1;
    if (out != nullptr) {
        const auto m = static_cast<std::int64_t>(mantissa);
        *out = ZuvNumber::fromInt(negative ? -m : m, point < 0 ? 0 : digits - point);
    }
    return 1;
}

#if defined(__SSE2__)
// plainSlotNumber for a slot of at most sixteen bytes with at least 16 - n bytes of its record
// before it: the sixteen bytes that end where the slot ends are classed at once, and the slot's
// part of them must be blanks, one run of digits with at most one point (a sign first), blanks.
int plainShortSlotNumber(const char* p, int n, ZuvNumber* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    auto mask = [&bytes](char c) {
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
    };
    const unsigned slot = 0xFFFFu & ~((1u << (16 - n)) - 1);
    const unsigned filled = ~mask(' ') & slot;
    if (filled == 0)
        return 0;
    const int first = std::countr_zero(filled);
    const int last = 31 - std::countl_zero(filled);
    if (filled != ((2u << last) - (1u << first)))
        return -1;
    // A digit: the byte less '0' is at most 9 as an unsigned byte.
    const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const unsigned digit = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(9)), less))) & filled;
    const unsigned point = mask('.') & filled;
    const unsigned sign = (mask('-') | mask('+')) & filled & (1u << first);
    // Sixteen bytes hold no more than the 18 digits a plain mantissa may have.
    if ((filled & ~(digit | point | sign)) != 0 || (point & (point - 1)) != 0 || digit == 0)
        return -1;
    if (out != nullptr) {
        const char* at = p + n - 16;
        std::uint64_t mantissa = 0;
        for (unsigned d = digit; d != 0; d &= d - 1)
            mantissa = mantissa * 10 + unsigned(at[std::countr_zero(d)] - '0');
        const auto m = static_cast<std::int64_t>(mantissa);
        // Past the point the run has digits only.
        const int places = point != 0 ? last - std::countr_zero(point) : 0;
        *out = ZuvNumber::fromInt(sign != 0 && at[first] == '-' ? -m : m, places);
    }
    return 1;
}
#endif

// plainSlotNumber for a slot with `before` bytes of its record before it.
[[gnu::always_inline]] inline int plainNumber(const char* p, int n, qsizetype before, ZuvNumber* out)
{
#if defined(__SSE2__)
    if (n <= 16 && before + n >= 16)
        return plainShortSlotNumber(p, n, out);
#endif
    return plainSlotNumber(p, n, out);
}

ZuvValue readNumber(const char* p, int n, qsizetype before = 0)
{
    ZuvNumber number;
    switch (plainNumber(p, n, before, &number)) {
    case 0:
        return ZuvNumber::fromInt(0);
    case 1:
        return number;
    default:
        break;
    }
    int start = 0;
    int end = n;
    while (start < end && p[start] == ' ')
        ++start;
    while (end > start && p[end - 1] == ' ')
        --end;
    try {
        return ZuvNumber::parse(decode852(QByteArrayView(p + start, end - start)));
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

// Most slots are plain ASCII, which code page 852 shares with Latin-1.
QString decodeSlotText(const char* p, int n)
{
#if defined(__SSE2__)
    if (n >= 8) {
        // Widened into a short text's buffer, sixteen or eight bytes a step; the last step ends
        // at the slot's end, over units already written (nothing is read past the slot).
        QString text = zuvUnwrittenText(n, n);
        char16_t* out = text.data_ptr().data();
        const __m128i zero = _mm_setzero_si128();
        int high = 0;
        if (n >= 16) {
            for (int i = 0;; i += 16) {
                const int at = i + 16 <= n ? i : n - 16;
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                high |= _mm_movemask_epi8(bytes);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(bytes, zero));
                if (at + 16 == n)
                    break;
            }
        } else {
            for (const int at : {0, n - 8}) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
                high |= _mm_movemask_epi8(bytes);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(bytes, zero));
            }
        }
        if (high == 0)
            return text;
        zuvDropText(text);
        return decode852(QByteArrayView(p, n));
    }
#endif
    for (int i = 0; i < n; ++i) {
        if (quint8(p[i]) >= 0x80)
            return decode852(QByteArrayView(p, n));
    }
    QString text = zuvUnwrittenText(n, n);
    char16_t* out = text.data_ptr().data();
    for (int k = 0; k < n; ++k)
        out[k] = static_cast<unsigned char>(p[k]);
    return text;
}

// The ASCII text into the slot, narrowed; false when it has a character past ASCII (it goes
// through the code page then, which writes the slot over).
bool narrowAscii(const char16_t* src, qsizetype n, char* dst)
{
#if defined(__SSE2__)
    if (n >= 8) {
        // Eight units a step, the last one ending at the text's end over bytes already written.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        __m128i seen = _mm_setzero_si128();
        for (qsizetype i = 0;; i += 8) {
            const qsizetype at = i + 8 <= n ? i : n - 8;
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            seen = _mm_or_si128(seen, _mm_and_si128(units, high));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + at), _mm_packus_epi16(units, units));
            if (at + 8 == n)
                break;
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi16(seen, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    for (qsizetype i = 0; i < n; ++i) {
        if (src[i] >= 0x80)
            return false;
    }
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = char(src[i]);
    return true;
}

int digitsValue(const char* p, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The Julian day of a proleptic Gregorian date (month 1 to 12) whose day may lie outside the
// month: the calendar carries the overflow forward (2025-02-30 is 2025-03-02).
qint64 rolledJulianDay(qint64 year, qint64 month, qint64 day)
{
    // Months before March count as months 13 and 14 of the year before.
    const qint64 a = month <= 2 ? 1 : 0;
    const qint64 y = year + 4800 - a;
    const qint64 m = month + 12 * a - 3;
    const qint64 firstOfMonth = 1 + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    return firstOfMonth + day - 1;
}

ZuvValue readDate(const char* p)
{
    if (isBlank(p, 8) || std::memcmp(p, "00000000", 8) == 0)
        return kZuvEmptyDate;
    bool ok = true;
    const int year = digitsValue(p, 4, ok);
    const int month = digitsValue(p + 4, 2, ok);
    const int day = digitsValue(p + 6, 2, ok);
    if (!ok)
        throw ZuvError(QStringLiteral("DBF: neispravan datum ") + decode852(QByteArrayView(p, 8)));
    // Parts out of range are not refused: the calendar carries them forward (month 13 is January
    // of the next year), as the programs that wrote such dates read them.
    if (month >= 1 && month <= 12 && day >= 1 && day <= 28 && year > 0)
        return QDate(year, month, day); // the plain case, without day arithmetic
    // Month 0 is December of the year before, day 0 the last day of the month before.
    const qint64 monthIndex = qint64(year) * 12 + (month - 1);
    const qint64 wholeYear = monthIndex >= 0 ? monthIndex / 12 : -1;
    const qint64 wholeMonth = monthIndex - wholeYear * 12 + 1;
    return QDate::fromJulianDay(rolledJulianDay(wholeYear, wholeMonth, day));
}

// Whether n.fixed(places) is at most `width` characters, without building the text for the common
// small numbers: the mantissa against the largest power of ten the whole part leaves room for.
bool fitsFixedWidth(const ZuvNumber& n, int places, qsizetype width)
{
    if (!n.fitsInt64() || n.decimals() != places || n.smallMantissa() == std::numeric_limits<std::int64_t>::min())
        return n.fixed(places).size() <= width;
    const std::int64_t m = n.smallMantissa();
    const bool negative = m < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    // At least one digit before the point.
    const qsizetype whole = width - (negative ? 1 : 0) - (places > 0 ? 1 + places : 0);
    if (whole < 1)
        return false;
    const qsizetype digits = whole + places;
    return digits >= qsizetype(std::size(kZuvPow10)) || magnitude < static_cast<std::uint64_t>(kZuvPow10[digits]);
}

ZuvError fieldError(const QString& name, const char* what)
{
    return ZuvError(name + QString::fromUtf8(what));
}

// A date column holds yyyymmdd: a year outside 1–9999 would be stored as other digits.
// Years 1 to 9999, told by the day number against their first and last day: a date is not
// taken apart for its year at every value checked.
bool fitsDateColumn(std::int64_t julianDay)
{
    static const std::int64_t kFirst = QDate(1, 1, 1).toJulianDay();
    static const std::int64_t kLast = QDate(9999, 12, 31).toJulianDay();
    return julianDay >= kFirst && julianDay <= kLast;
}

} // namespace

ZuvField ZuvField::from(const QString& rawName, const QString& rawType, std::int64_t length, std::int64_t decimals)
{
    static const QRegularExpression nameRule(QStringLiteral("^[A-Z_][A-Z_0-9]{0,9}$"));
    const QString name = rawName.toUpper();
    const QString type = rawType.toUpper();
    const bool typeOk = type.size() == 1 && QStringLiteral("CNFDL").contains(type[0]);
    if (!nameRule.match(name).hasMatch() || !typeOk || length <= 0 || length > 255 || decimals < 0
        || decimals >= length || (type == u"D" && length != 8) || (type == u"L" && length != 1))
        throw ZuvError(QStringLiteral("DBF: neispravno polje ") + name);
    ZuvField field;
    field.m_name = name;
    field.m_type = type[0];
    field.m_length = int(length);
    field.m_decimals = int(decimals);
    return field;
}

ZuvField ZuvField::from(const ZuvValue& description)
{
    if (!description.isArray() || description.array()->items.size() != 4)
        throw ZuvError(QStringLiteral("DBF: neispravna struktura"));
    const ZuvList& items = description.array()->items;
    if (!items[0].isText() || !items[1].isText())
        throw ZuvError(QStringLiteral("DBF: neispravno polje ")
                       + (items[0].isText() ? items[0].text().toUpper() : zuvDisplayText(items[0])));
    return from(items[0].text(), items[1].text(), zuvInteger(items[2]), zuvInteger(items[3]));
}

ZuvValue ZuvField::empty() const
{
    switch (m_type.unicode()) {
    case u'C':
        return QString(m_length, u' ');
    case u'L':
        return false;
    case u'D':
        return kZuvEmptyDate;
    default:
        return ZuvNumber::fromInt(0);
    }
}

ZuvValue ZuvField::value(const ZuvValue& v) const
{
    switch (m_type.unicode()) {
    case u'C': {
        if (!v.isText())
            throw fieldError(m_name, ": očekivan tekst");
        const QString& text = v.text();
        // Every character the code page has is one byte, so cutting the encoded text at the column
        // width and decoding it back is cutting the text itself.
        QString missing;
        if (encode852Into(text, nullptr, 0, &missing) < 0)
            throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + missing);
        if (text.size() == m_length)
            return v;
        if (text.size() > m_length)
            return text.left(m_length);
        // Padded in one pass over a string made at its width.
        QString padded(m_length, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(padded.data());
        std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(), out);
        std::fill(out + text.size(), out + m_length, u' ');
        return padded;
    }
    case u'L':
        if (!v.isLogical())
            throw fieldError(m_name, ": očekivana logička vrednost");
        return v;
    case u'D':
        if (v.isNil())
            return kZuvEmptyDate;
        if (!v.isDateOrEmpty())
            throw fieldError(m_name, ": očekivan datum");
        if (v.isDate() && !fitsDateColumn(v.julianDay()))
            throw fieldError(m_name, ": datum ne staje u polje");
        return v;
    default: {
        // A number given with the column's decimals (as stored values and most amounts are) is
        // its own rounding: the value itself, checked for width.
        if (v.isNumber() && v.number().fitsInt64() && v.number().decimals() == m_decimals) {
            if (!fitsFixedWidth(v.number(), m_decimals, m_length))
                throw fieldError(m_name, ": broj ne staje u polje");
            return v;
        }
        const ZuvNumber rounded = zuvNumber(v).round(m_decimals);
        if (!fitsFixedWidth(rounded, m_decimals, m_length))
            throw fieldError(m_name, ": broj ne staje u polje");
        return rounded;
    }
    }
}

QString ZuvField::slotText(const ZuvValue& stored) const
{
    switch (m_type.unicode()) {
    case u'C':
        return stored.text();
    case u'L':
        return stored.logical() ? QStringLiteral("T") : QStringLiteral("F");
    case u'D':
        return stored.isDate() ? stored.date().toString(QStringLiteral("yyyyMMdd")) : QString(8, u' ');
    default: {
        const QString text = stored.number().fixed(m_decimals);
        return QString(m_length - text.size(), u' ') + text;
    }
    }
}

void ZuvField::writeSlot(const ZuvValue& v, char* slot, bool* readsBack) const
{
    switch (m_type.unicode()) {
    case u'C': {
        if (!v.isText())
            throw fieldError(m_name, ": očekivan tekst");
        const QString& text = v.text();
        if (text.size() <= m_length && narrowAscii(reinterpret_cast<const char16_t*>(text.constData()), text.size(), slot)) {
            std::memset(slot + text.size(), ' ', size_t(m_length - text.size()));
            return;
        }
        QString missing;
        const qsizetype written = encode852Into(text, slot, m_length, &missing);
        if (written < 0)
            throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + missing);
        std::memset(slot + written, ' ', size_t(m_length - written));
        return;
    }
    case u'L':
        if (!v.isLogical())
            throw fieldError(m_name, ": očekivana logička vrednost");
        slot[0] = v.logical() ? 'T' : 'F';
        return;
    case u'D':
        if (v.isDate()) {
            // A table's dates mostly repeat (a day's documents): the last one's digits are kept,
            // and it was checked when it was written.
            struct LastDate
            {
                bool held = false;
                qint64 day = 0;
                char digits[8];
            };
            thread_local LastDate last;
            const qint64 julian = v.date().toJulianDay();
            if (!last.held || julian != last.day) {
                if (!fitsDateColumn(v.julianDay()))
                    throw fieldError(m_name, ": datum ne staje u polje");
                int year = 0, month = 0, day = 0;
                v.date().getDate(&year, &month, &day);
                const int parts[3] = {year, month, day};
                const int widths[3] = {4, 2, 2};
                char* p = last.digits;
                for (int k = 0; k < 3; ++k) {
                    int x = parts[k];
                    for (int w = widths[k] - 1; w >= 0; --w) {
                        p[w] = char('0' + x % 10);
                        x /= 10;
                    }
                    p += widths[k];
                }
                last.day = julian;
                last.held = true;
            }
            std::memcpy(slot, last.digits, 8);
        } else if (v.isNil() || v.isEmptyDate()) {
            std::memset(slot, ' ', 8);
        } else {
            throw fieldError(m_name, ": očekivan datum");
        }
        return;
    default: {
        // A stored value has the column's decimals already and needs no rounding.
        const bool ready = v.isNumber() && v.number().fitsInt64() && v.number().decimals() == m_decimals;
        const ZuvNumber rounded = ready ? v.number() : zuvNumber(v).round(m_decimals);
        if (readsBack != nullptr && rounded.decimals() != m_decimals)
            *readsBack = false;
        if (rounded.fitsInt64() && rounded.decimals() == m_decimals && m_decimals <= 20
            && rounded.smallMantissa() > std::numeric_limits<std::int64_t>::min()) {
            // Digits written right to left, two at a time, then the slot: blanks in front.
            static constexpr char kPairs[] = "0001020304050607080910111213141516171819"
                                             "2021222324252627282930313233343536373839"
                                             "4041424344454647484950515253545556575859"
                                             "6061626364656667686970717273747576777879"
                                             "8081828384858687888990919293949596979899";
            std::int64_t m = rounded.smallMantissa();
            const bool negative = m < 0;
            std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
            char digits[48];
            char* end = digits + sizeof digits;
            char* p = end;
            int places = m_decimals;
            if (places & 1) {
                *--p = char('0' + u % 10);
                u /= 10;
                --places;
            }
            for (; places > 0; places -= 2) {
                const unsigned pair = unsigned(u % 100) * 2;
                u /= 100;
                *--p = kPairs[pair + 1];
                *--p = kPairs[pair];
            }
            if (m_decimals > 0)
                *--p = '.';
            // The whole part, at least one digit.
            while (u >= 100) {
                const unsigned pair = unsigned(u % 100) * 2;
                u /= 100;
                *--p = kPairs[pair + 1];
                *--p = kPairs[pair];
            }
            if (u >= 10) {
                *--p = kPairs[u * 2 + 1];
                *--p = kPairs[u * 2];
            } else {
                *--p = char('0' + u);
            }
            if (negative)
                *--p = '-';
            const int n = int(end - p);
            if (n > m_length)
                throw fieldError(m_name, ": broj ne staje u polje");
            std::memset(slot, ' ', size_t(m_length - n));
            std::memcpy(slot + (m_length - n), p, size_t(n));
            return;
        }
        const QString text = rounded.fixed(m_decimals);
        if (text.size() > m_length)
            throw fieldError(m_name, ": broj ne staje u polje");
        const qsizetype pad = m_length - text.size();
        std::memset(slot, ' ', size_t(pad));
        for (qsizetype i = 0; i < text.size(); ++i)
            slot[pad + i] = char(text[i].unicode());
        return;
    }
    }
}

ZuvValue ZuvField::description() const
{
    return zuvNewArray({ZuvValue(m_name), ZuvValue(QString(m_type)), ZuvValue(m_length), ZuvValue(m_decimals)});
}

ZuvDbfLayout ZuvDbfFile::layout(const char* data, qint64 size)
{
    if (size < 33 || size > kMaxBytes || quint8(data[0]) != 3)
        throw ZuvError(kBadFile);
    ZuvDbfLayout layout;
    const qint64 count = u32(data + 4);
    const qint64 headerLength = u16(data + 8);
    const qint64 recordLength = u16(data + 10);
    if (headerLength < 33)
        throw ZuvError(kBadHeader);
    const qint64 extra = (headerLength - 33) % 32;
    const qint64 fieldCount = (headerLength - 33) / 32;
    if (extra > 1 || headerLength > size || quint8(data[32 + 32 * fieldCount]) != 0x0D
        || (extra == 1 && data[headerLength - 1] != 0) || count > kMaxRecords
        || count * recordLength + headerLength > size
        || (quint8(data[29]) != 0 && quint8(data[29]) != 100))
        throw ZuvError(kBadHeader);

    qint64 sum = 1;
    for (qint64 f = 0; f < fieldCount; ++f) {
        const char* d = data + 32 + 32 * f;
        const qsizetype nameLength = qsizetype(qstrnlen(d, 11));
        layout.fields.append(ZuvField::from(QString::fromLatin1(d, nameLength), QString(QChar(quint8(d[11]))),
                                            quint8(d[16]), quint8(d[17])));
        sum += quint8(d[16]);
    }
    if (sum != recordLength)
        throw ZuvError(QStringLiteral("DBF: neispravna dužina reda"));
    layout.count = count;
    layout.headerLength = headerLength;
    layout.recordLength = recordLength;
    return layout;
}

ZuvValue ZuvDbfFile::slotValue(const ZuvField& field, const char* slot)
{
    const int n = field.length();
    switch (field.type().unicode()) {
    case u'C':
        return decodeSlotText(slot, n);
    case u'L':
        return slot[0] == 'T' || slot[0] == 't' || slot[0] == 'Y' || slot[0] == 'y';
    case u'D':
        return readDate(slot);
    default:
        return readNumber(slot, n);
    }
}

void ZuvDbfFile::checkSlot(const ZuvField& field, const char* slot)
{
    const int n = field.length();
    switch (field.type().unicode()) {
    case u'C':
    case u'L':
        return;
    case u'D': {
        if (isBlank(slot, 8) || std::memcmp(slot, "00000000", 8) == 0)
            return;
        bool ok = true;
        digitsValue(slot, 4, ok);
        digitsValue(slot + 4, 2, ok);
        digitsValue(slot + 6, 2, ok);
        if (ok)
            return;
        break;
    }
    default:
        if (plainSlotNumber(slot, n, nullptr) >= 0)
            return;
        break;
    }
    // The rare forms are read in full: that throws exactly when reading them would.
    (void)slotValue(field, slot);
}

ZuvDbfRecordReader::ZuvDbfRecordReader(const QList<ZuvField>& fields)
    : m_fields(fields)
    , m_texts(size_t(fields.size()))
    , m_known(size_t(fields.size()))
{
    qsizetype offset = 1;
    m_offsets.reserve(size_t(fields.size()));
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (fields[f].type() != u'C' && fields[f].type() != u'L')
            m_checked.emplace_back(f, offset);
        m_offsets.push_back(offset);
        offset += fields[f].length();
    }
}

QString ZuvDbfRecordReader::text(qsizetype field, const char* slot, int n)
{
    KnownTexts& known = m_known[size_t(field)];
    if (known.off)
        return decodeSlotText(slot, n);
    if (known.entries.empty())
        known.entries.resize(2 * kKnownTexts);
    // After a while, a column where fewer than half the texts repeat stops being looked up; one
    // where hardly any repeat (codes, descriptions) sooner, before its texts fill the table.
    ++known.lookups;
    if ((known.lookups == kKnownTexts / 4 && known.hits * 8 < known.lookups)
        || (known.lookups == 4 * kKnownTexts && known.hits * 2 < known.lookups)) {
        known.off = true;
        known.entries = {};
        return decodeSlotText(slot, n);
    }
    const QByteArrayView bytes(slot, n);
    const size_t mask = known.entries.size() - 1;
    for (size_t i = qHash(bytes) & mask;; i = (i + 1) & mask) {
        auto& [key, value] = known.entries[i];
        if (value.isNull()) {
            QString decoded = decodeSlotText(slot, n);
            if (known.count < kKnownTexts) {
                key = bytes.toByteArray();
                value = decoded;
                ++known.count;
            }
            return decoded;
        }
        if (key == bytes) {
            ++known.hits;
            return value;
        }
    }
}

ZuvRecord ZuvDbfRecordReader::read(const char* record)
{
    return zuvNewRecord(fields(record));
}

const char* ZuvDbfRecordReader::slot(const char* record, qsizetype f) const
{
    return record + m_offsets[size_t(f)];
}

ZuvValue ZuvDbfRecordReader::value(const char* record, qsizetype f)
{
    const qsizetype offset = m_offsets[size_t(f)];
    const char* slot = record + offset;
    const ZuvField& field = m_fields[f];
    if (field.type() == u'C') {
        // A column whose texts hardly repeat (codes, descriptions) is decoded without a look-up.
        if (m_known[size_t(f)].off)
            return ZuvValue(decodeSlotText(slot, field.length()));
        return ZuvValue(text(f, slot, field.length()));
    }
    if (field.isNumeric())
        return readNumber(slot, field.length(), offset);
    return ZuvDbfFile::slotValue(field, slot);
}

void ZuvDbfRecordReader::check(const char* record) const
{
    if (record[0] != ' ')
        throw ZuvError(QStringLiteral("DBF: obrisani red nije podržan"));
    // Texts and logicals take any byte; the other slots are read as fields() reads them.
    for (const auto& [f, offset] : m_checked) {
        const ZuvField& field = m_fields[f];
        if (field.isNumeric() && plainNumber(record + offset, field.length(), offset, nullptr) >= 0)
            continue;
        ZuvDbfFile::checkSlot(field, record + offset);
    }
}

std::vector<ZuvRecordData::Field> ZuvDbfRecordReader::fields(const char* record)
{
    if (record[0] != ' ')
        throw ZuvError(QStringLiteral("DBF: obrisani red nije podržan"));
    std::vector<ZuvRecordData::Field> values;
    values.reserve(size_t(m_fields.size()));
    const bool havePrevious = !m_previous.isEmpty();
    const char* slot = record + 1;
    const char* before = m_previous.constData() + 1;
    for (qsizetype f = 0; f < m_fields.size(); ++f) {
        const ZuvField& field = m_fields[f];
        const int n = field.length();
        if (field.type() == u'C') {
            QString& text = m_texts[size_t(f)];
            if (!havePrevious || std::memcmp(slot, before, size_t(n)) != 0)
                text = this->text(f, slot, n);
            values.emplace_back(field.name(), text);
        } else if (field.isNumeric()) {
            values.emplace_back(field.name(), readNumber(slot, n, slot - record));
        } else {
            values.emplace_back(field.name(), ZuvDbfFile::slotValue(field, slot));
        }
        slot += n;
        before += n;
    }
    // Kept in a buffer of its own: the caller's record bytes may be gone before the next call.
    m_previous.resize(slot - record);
    std::memcpy(m_previous.data(), record, size_t(slot - record));
    return values;
}

ZuvDbfRecordWriter::ZuvDbfRecordWriter(const QList<ZuvField>& fields)
    : m_fields(fields)
    , m_lastText(size_t(fields.size()))
    , m_lastSlot(size_t(fields.size()), nullptr)
{}

namespace {

const ZuvValue& valueOf(const ZuvRecord& row, const ZuvField& field, qsizetype f)
{
    static const ZuvValue nil;
    if (!row)
        return nil;
    // Rows of the driver keep the column order: try the column's own place first. Only read: a
    // row read from a file stays one that may let its fields go.
    const ZuvRecordData& data = *row;
    const auto& own = data.fields();
    const ZuvValue* given = size_t(f) < own.size() && field.isNamed(own[size_t(f)].first) ? &own[size_t(f)].second
                                                                                       : data.find(field.name());
    return given != nullptr ? *given : nil;
}

} // namespace

void ZuvDbfRecordWriter::writeFields(const ZuvRecord& row, char* record, std::uint64_t fields) const
{
    char* slot = record + 1;
    for (qsizetype f = 0; f < m_fields.size(); ++f) {
        const ZuvField& field = m_fields[f];
        if (f >= 64 || (fields >> f & 1))
            field.writeSlot(valueOf(row, field, f), slot);
        slot += field.length();
    }
}

void ZuvDbfRecordWriter::write(const ZuvRecord& row, char* record)
{
    record[0] = ' ';
    char* slot = record + 1;
    for (qsizetype f = 0; f < m_fields.size(); ++f) {
        const ZuvField& field = m_fields[f];
        const ZuvValue& value = valueOf(row, field, f);
        if (value.isText() && field.type() == u'C') {
            const QString& text = value.text();
            QString& last = m_lastText[size_t(f)];
            const char* lastSlot = m_lastSlot[size_t(f)];
            if (lastSlot != nullptr && text.constData() == last.constData() && text.size() == last.size()) {
                std::memcpy(slot, lastSlot, size_t(field.length()));
            } else {
                field.writeSlot(value, slot);
                last = text;
            }
        } else {
            field.writeSlot(value, slot);
        }
        slot += field.length();
    }
    // The record may be written into a buffer that is reused: the slots to copy are kept here.
    m_previous.resize(slot - record);
    std::memcpy(m_previous.data(), record, size_t(slot - record));
    const char* kept = m_previous.constData() + 1;
    for (qsizetype f = 0; f < m_fields.size(); ++f) {
        m_lastSlot[size_t(f)] = m_fields[f].type() == u'C' && !m_lastText[size_t(f)].isNull() ? kept : nullptr;
        kept += m_fields[f].length();
    }
}

qint64 ZuvDbfFile::recordLength(const QList<ZuvField>& fields)
{
    qint64 recordLength = 1;
    for (const ZuvField& f : fields)
        recordLength += f.length();
    return recordLength;
}

QByteArray ZuvDbfFile::header(const QList<ZuvField>& fields, qint64 count)
{
    const qint64 length = recordLength(fields);
    const qint64 headerLength = 32 * qint64(fields.size()) + 33;
    // The 16-bit header words bound the columns and the record as well.
    if (count > kMaxRecords || headerLength + count * length > kMaxBytes || headerLength > 0xFFFF || length > 0xFFFF)
        throw ZuvError(QStringLiteral("DBF: prevelika tabela"));
    QByteArray out(headerLength, '\0');
    char* data = out.data();
    const QDate today = QDate::currentDate();
    data[0] = 3;
    data[1] = char(today.year() - 1900);
    data[2] = char(today.month());
    data[3] = char(today.day());
    put32(data + 4, quint32(count));
    put16(data + 8, quint16(headerLength));
    put16(data + 10, quint16(length));
    data[29] = 100;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        char* d = data + 32 + 32 * f;
        const QByteArray name = fields[f].name().toLatin1();
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = char(fields[f].type().unicode());
        d[16] = char(fields[f].length());
        d[17] = char(fields[f].decimals());
    }
    data[headerLength - 1] = 0x0D;
    return out;
}

ZuvDbfTable ZuvDbfFile::decode(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    ZuvDbfLayout layout = ZuvDbfFile::layout(data, bytes.size());
    ZuvDbfTable table;
    table.fields = std::move(layout.fields);
    table.rows.reserve(size_t(layout.count));
    ZuvDbfRecordReader reader(table.fields);
    const char* record = data + layout.headerLength;
    for (qint64 r = 0; r < layout.count; ++r, record += layout.recordLength)
        table.rows.push_back(reader.read(record));
    return table;
}

QByteArray ZuvDbfFile::encode(const QList<ZuvField>& fields, const std::vector<ZuvRecord>& rows)
{
    const qint64 count = qint64(rows.size());
    QByteArray out = header(fields, count);
    const qint64 headerLength = out.size();
    const qint64 length = recordLength(fields);
    out.resize(headerLength + count * length + 1);
    char* record = out.data() + headerLength;
    ZuvDbfRecordWriter writer(fields);
    for (const ZuvRecord& row : rows) {
        writer.write(row, record);
        record += length;
    }
    out[out.size() - 1] = 0x1A;
    return out;
}

ZuvDbfPagedFile::ZuvDbfPagedFile(const QString& path)
    : m_path(path)
{
    auto unreadable = [&] {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return ZuvError(QStringLiteral("DBF: tabela ne postoji (") + path + QStringLiteral("): ") + reason);
    };
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw unreadable();
    try {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            throw unreadable();
        const qint64 size = st.st_size;
        // A file past the format's size limit is refused before anything of it is read.
        if (size > ZuvDbfFile::kMaxBytes)
            throw ZuvError(kBadFile);
        QByteArray head(std::min<qint64>(size, ZuvDbfFile::kMaxHeaderBytes), '\0');
        qint64 got = 0;
        while (got < head.size()) {
            const ssize_t n = ::pread(m_fd, head.data() + got, size_t(head.size() - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw unreadable();
            got += n;
        }
        m_layout = ZuvDbfFile::layout(head.constData(), size);
        m_recordsPerPage = std::max<qint64>(1, kPageBytes / m_layout.recordLength);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

ZuvDbfPagedFile::ZuvDbfPagedFile(int fd, qint64 recordLength, const QString& path, qint64 offset)
    : m_path(path)
    , m_fd(fd)
    , m_ownsFd(false)
{
    m_layout.recordLength = recordLength;
    m_layout.headerLength = offset;
    m_recordsPerPage = std::max<qint64>(1, kPageBytes / recordLength);
}

ZuvDbfPagedFile::~ZuvDbfPagedFile()
{
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
}

void ZuvDbfPagedFile::setCount(qint64 count)
{
    m_lastCount = 0;
    m_layout.count = count;
    m_pages.clear();
    m_slotOf.clear();
    m_streamNumber = -1;
}

void ZuvDbfPagedFile::readPage(qint64 number, QByteArray& bytes)
{
    const qint64 first = number * m_recordsPerPage;
    const qint64 records = std::min(m_recordsPerPage, m_layout.count - first);
    bytes.resize(records * m_layout.recordLength);
    const qint64 offset = m_layout.headerLength + first * m_layout.recordLength;
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + got, size_t(bytes.size() - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ZuvError(QStringLiteral("DBF: čitanje tabele nije uspelo (") + m_path + QStringLiteral("): ")
                           + (n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("fajl je kraći")));
        got += n;
    }
}

const char* ZuvDbfPagedFile::streamed(qint64 index)
{
    const qint64 number = index / m_recordsPerPage;
    const qint64 within = index - number * m_recordsPerPage;
    if (size_t(number) < m_slotOf.size()) {
        if (const int held = m_slotOf[size_t(number)]; held >= 0)
            return m_pages[size_t(held)].bytes.constData() + within * m_layout.recordLength;
    }
    if (m_streamNumber != number) {
        m_streamNumber = -1;
        readPage(number, m_stream);
        m_streamNumber = number;
    }
    return m_stream.constData() + within * m_layout.recordLength;
}

const char* ZuvDbfPagedFile::pagedRecord(qint64 index)
{
    const qint64 number = index / m_recordsPerPage;
    const qint64 within = index - number * m_recordsPerPage;
    ++m_clock;
    m_lastCount = 0;
    // Where each page of the file is held, if it is.
    if (size_t(number) >= m_slotOf.size())
        m_slotOf.resize(size_t(number) + 1, -1);
    auto keep = [&](const Page& page) {
        m_lastFirst = number * m_recordsPerPage;
        m_lastCount = qint64(page.bytes.size()) / m_layout.recordLength;
        m_lastBytes = page.bytes.constData();
        return m_lastBytes + within * m_layout.recordLength;
    };
    if (const int held = m_slotOf[size_t(number)]; held >= 0) {
        Page& page = m_pages[size_t(held)];
        page.lastUse = m_clock;
        return keep(page);
    }
    // The page used longest ago makes room once the cache is full.
    Page* target = nullptr;
    if (int(m_pages.size()) < m_maxPages) {
        target = &m_pages.emplace_back();
    } else {
        target = &*std::min_element(m_pages.begin(), m_pages.end(),
                                    [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
        if (target->number >= 0)
            m_slotOf[size_t(target->number)] = -1;
    }
    m_mostPages = std::max(m_mostPages, int(m_pages.size()));
    target->number = -1;
    readPage(number, target->bytes);
    target->number = number;
    target->lastUse = m_clock;
    m_slotOf[size_t(number)] = int(target - m_pages.data());
    return keep(*target);
}

} // namespace zuv

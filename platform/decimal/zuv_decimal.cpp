/*
 * Holds a decimal as a big integer over a power of ten: 1.50 is mantissa 150 at scale 2. Parsing
 * builds that pair from text, and the operators bring both sides to a common scale through power()
 * before they work on the integers. Addition, subtraction and multiplication are exact; division
 * and rounding go through divideHalfAway, so they share one rule for ties. Results get a new
 * mantissa or share an operand's, and an existing mantissa is not modified, which is what lets
 * copies share it. The last function turns plain text into the grouped form for screens.
 */
#include "platform/decimal/zuv_decimal.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace zuv {

namespace mp = boost::multiprecision;

// Defined here and only declared in the header, so users of the header do not need Boost. The
// value carries the sign; the scale lives in ZuvDecimal.
struct ZuvDecimal::Mantissa
{
    mp::cpp_int value;
};

namespace {

constexpr int kMaxTextLength = 256;
// Parsed scales reach 256 (128 fraction digits plus an exponent of -128); products go further.
constexpr int kPowerTable = 2 * kMaxTextLength + 1;

const QString kBadNumber = QStringLiteral("Neispravan decimalni broj");
const QString kOutOfRange = QStringLiteral("Decimalni broj van podržanog opsega");

// k must not be negative. Up to 512 the reference points into a constant table. Above that it
// points to one variable per thread that the next such call overwrites, so use the result before
// asking for another.
const mp::cpp_int& power(int k)
{
    // Rescaling is the hot path of every operation; the powers used by ordinary amounts are
    // built once per process.
    static const std::array<mp::cpp_int, kPowerTable> table = [] {
        // Built on first use; the language makes the initialisation of a local static safe when
        // several threads arrive together.
        std::array<mp::cpp_int, kPowerTable> powers;
        powers[0] = 1;
        for (int i = 1; i < kPowerTable; ++i)
            powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    if (k < kPowerTable)
        return table[k];
    thread_local mp::cpp_int big;
    big = mp::pow(mp::cpp_int(10), static_cast<unsigned>(k));
    return big;
}

std::shared_ptr<const ZuvDecimal::Mantissa> make(mp::cpp_int value)
{
    auto mantissa = std::make_shared<ZuvDecimal::Mantissa>();
    mantissa->value = std::move(value);
    return mantissa;
}

// Default-constructed values share this one mantissa instead of allocating their own.
const std::shared_ptr<const ZuvDecimal::Mantissa>& zero()
{
    static const auto value = make(0);
    return value;
}

void checkPlaces(int places)
{
    if (places < 0 || places > ZuvDecimal::kMaxPlaces)
        throw ZuvDecimalRangeError(
            QStringLiteral("Broj decimala %1 nije u opsegu od 0 do %2").arg(places).arg(ZuvDecimal::kMaxPlaces));
}

// Truncating quotient moved one step away from zero when the remainder is at least half.
mp::cpp_int divideHalfAway(const mp::cpp_int& n, const mp::cpp_int& d)
{
    mp::cpp_int q;
    mp::cpp_int r;
    // d must not be zero. For -2345 / 10 the quotient is -234 and the remainder -5; twice 5
    // reaches 10, so the result is -235. The remainder takes the sign of n, hence the absolute
    // values.
    mp::divide_qr(n, d, q, r);
    // The direction comes from the operands because a truncated quotient of 0 has no sign: -2 / 3
    // gives 0 with remainder -2 and has to become -1.
    if (2 * mp::abs(r) >= mp::abs(d))
        q += (n.sign() == d.sign()) ? 1 : -1;
    return q;
}

// QChar::isDigit would also accept digits of other scripts, which the casts to char in parse could
// not carry.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

ZuvDecimal::ZuvDecimal()
    : m_mantissa(zero())
{}

ZuvDecimal::ZuvDecimal(std::shared_ptr<const Mantissa> mantissa, int scale)
    : m_mantissa(std::move(mantissa))
    , m_scale(scale)
{}

ZuvDecimal ZuvDecimal::fromInteger(qint64 value)
{
    return ZuvDecimal(make(mp::cpp_int(value)), 0);
}

ZuvDecimal ZuvDecimal::parse(const QString& text)
{
    // ^(-?)(\d+)(?:\.(\d+))?(?:[eE]([+-]?\d+))?$, ASCII digits only, at most 256 characters.
    if (text.size() > kMaxTextLength)
        throw ZuvDecimalFormatError(kBadNumber);
    const qsizetype size = text.size();
    qsizetype i = 0;
    const bool negative = i < size && text[i] == QLatin1Char('-');
    if (negative)
        ++i;
    // Collects whole and fraction digits without the point: "-12.50" gives "1250" with
    // fractionDigits 2. The check after the first loop ensures that it holds at least one digit.
    std::string digits;
    const qsizetype intStart = i;
    while (i < size && isDigit(text[i]))
        digits.push_back(char(text[i++].unicode()));
    if (i == intStart)
        throw ZuvDecimalFormatError(kBadNumber);
    qsizetype fractionDigits = 0;
    if (i < size && text[i] == QLatin1Char('.')) {
        ++i;
        const qsizetype start = i;
        while (i < size && isDigit(text[i]))
            digits.push_back(char(text[i++].unicode()));
        fractionDigits = i - start;
        if (fractionDigits == 0)
            throw ZuvDecimalFormatError(kBadNumber);
    }
    std::string exponentText;
    if (i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < size && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            exponentText.push_back(char(text[i++].unicode()));
        const qsizetype start = i;
        while (i < size && isDigit(text[i]))
            exponentText.push_back(char(text[i++].unicode()));
        if (i == start)
            throw ZuvDecimalFormatError(kBadNumber);
    }
    // Anything left over, such as a space, a comma or a second point, makes the whole text
    // malformed.
    if (i != size)
        throw ZuvDecimalFormatError(kBadNumber);

    qint64 exponent = 0;
    if (!exponentText.empty()) {
        // from_chars reads a minus but not a plus, so a plus is stepped over.
        const char* first = exponentText.data() + (exponentText[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, exponentText.data() + exponentText.size(), exponent);
        if (error != std::errc() || end != exponentText.data() + exponentText.size())
            throw ZuvDecimalFormatError(kOutOfRange); // does not fit 64 bits
    }
    // These bounds keep the scale between -128 and 256, so the casts to int below lose nothing.
    if (exponent > kMaxPlaces || exponent < -kMaxPlaces || fractionDigits > kMaxPlaces)
        throw ZuvDecimalFormatError(kOutOfRange);

    // cpp_int reads a leading zero as an octal prefix.
    const size_t firstSignificant = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    // "007.10" is read from "710". With zeros only, find_first_not_of finds nothing and the
    // minimum keeps the last zero, so the text is not empty.
    mp::cpp_int mantissa(digits.c_str() + firstSignificant);
    if (negative)
        mantissa = -mantissa;
    // 1.25E-1 gives 2 + 1 = 3 places, that is 0.125. 1.5e3 gives 1 - 3 = -2; a scale may not be
    // negative, so the mantissa 15 becomes 1500 at scale 0.
    qint64 scale = fractionDigits - exponent;
    if (scale < 0) {
        mantissa *= power(int(-scale));
        scale = 0;
    }
    return ZuvDecimal(make(std::move(mantissa)), int(scale));
}

ZuvDecimal ZuvDecimal::operator+(const ZuvDecimal& other) const
{
    // A zero of no more places leaves the other side as it is, without the arithmetic: most ledger
    // lines and documents have one side at zero.
    if (isZero() && m_scale <= other.m_scale)
        return other;
    // The scale test matters: 1.25 + 0.000 has to give 1.250, so a zero with more places takes the
    // full path below.
    if (other.isZero() && other.m_scale <= m_scale)
        return *this;
    // Amounts of one scale (the usual case) add without rescaling.
    if (m_scale == other.m_scale)
        return ZuvDecimal(make(m_mantissa->value + other.m_mantissa->value), m_scale);
    // The side with fewer places is scaled up: 0.1 + 2.25 becomes 10 + 225 = 235 at scale 2.
    const int scale = std::max(m_scale, other.m_scale);
    mp::cpp_int sum = m_mantissa->value * power(scale - m_scale);
    sum += other.m_mantissa->value * power(scale - other.m_scale);
    return ZuvDecimal(make(std::move(sum)), scale);
}

// The first pass finds the largest scale, the second adds into one total, so no intermediate value
// is allocated per addition. 1.5, 2.25 and -0.75 become 150 + 225 - 75 = 300 at scale 2. The
// pointers must not be null.
ZuvDecimal ZuvDecimal::sum(const std::vector<const ZuvDecimal*>& values)
{
    int scale = 0;
    for (const ZuvDecimal* d : values)
        scale = std::max(scale, d->m_scale);
    mp::cpp_int total;
    for (const ZuvDecimal* d : values) {
        if (d->m_scale == scale)
            total += d->m_mantissa->value;
        else
            total += d->m_mantissa->value * power(scale - d->m_scale);
    }
    return ZuvDecimal(make(std::move(total)), scale);
}

ZuvDecimal ZuvDecimal::operator-() const
{
    return ZuvDecimal(make(-m_mantissa->value), m_scale);
}

ZuvDecimal ZuvDecimal::operator-(const ZuvDecimal& other) const
{
    if (other.isZero() && other.m_scale <= m_scale)
        return *this;
    // The same shortcut as in addition, but the other side has to be negated.
    if (isZero() && m_scale <= other.m_scale)
        return -other;
    if (m_scale == other.m_scale)
        return ZuvDecimal(make(m_mantissa->value - other.m_mantissa->value), m_scale);
    const int scale = std::max(m_scale, other.m_scale);
    mp::cpp_int difference = m_mantissa->value * power(scale - m_scale);
    difference -= other.m_mantissa->value * power(scale - other.m_scale);
    return ZuvDecimal(make(std::move(difference)), scale);
}

ZuvDecimal ZuvDecimal::operator*(const ZuvDecimal& other) const
{
    // Scales add and nothing is rounded: 1.25 * -0.4 is 125 * -4 = -500 at scale 3. Chained
    // products therefore keep growing in places until rounded() cuts them.
    return ZuvDecimal(make(m_mantissa->value * other.m_mantissa->value), m_scale + other.m_scale);
}

ZuvDecimal ZuvDecimal::divide(const ZuvDecimal& divisor, int precision) const
{
    if (divisor.m_mantissa->value.is_zero())
        throw ZuvDecimalFormatError(QStringLiteral("Deljenje nulom"));
    checkPlaces(precision);
    // Both scales move into the integers so that a single division gives the wanted places. 1 / 8
    // at precision 2 is 100 / 8 = 12 with remainder 4, a tie, so 13 and thus 0.13.
    const mp::cpp_int n = m_mantissa->value * power(precision + divisor.m_scale);
    const mp::cpp_int d = divisor.m_mantissa->value * power(m_scale);
    return ZuvDecimal(make(divideHalfAway(n, d)), precision);
}

int ZuvDecimal::compareTo(const ZuvDecimal& other) const
{
    // Boost promises only the sign of compare(), so it is reduced to -1, 0 or 1. With different
    // scales the subtraction does the alignment.
    if (m_scale == other.m_scale) {
        const int order = m_mantissa->value.compare(other.m_mantissa->value);
        return (order > 0) - (order < 0);
    }
    return (*this - other).sign();
}

int ZuvDecimal::sign() const
{
    return m_mantissa->value.sign();
}

ZuvDecimal ZuvDecimal::rounded(int places) const
{
    checkPlaces(places);
    // More places only append zeros, without rounding: 1.5 at 3 places is 15 * 100 = 1500.
    if (places >= m_scale)
        return ZuvDecimal(make(m_mantissa->value * power(places - m_scale)), places);
    return ZuvDecimal(make(divideHalfAway(m_mantissa->value, power(m_scale - places))), places);
}

QString ZuvDecimal::toFixed(int places) const
{
    // The sign is read from the rounded value, so -0.004 at 2 places prints no minus.
    const mp::cpp_int value = rounded(places).m_mantissa->value;
    std::string digits = mp::cpp_int(mp::abs(value)).str();
    // There has to be a digit before the point: mantissa 1 at 2 places is padded to "001" and
    // becomes "0.01".
    if (digits.size() < size_t(places) + 1)
        digits.insert(0, size_t(places) + 1 - digits.size(), '0');
    if (places > 0)
        digits.insert(digits.size() - size_t(places), 1, '.');
    if (value.sign() < 0)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

// Expects plain text and must not be applied twice: "3.180" would be read as three decimals and
// become "3,180".
QString zuvGroupedAmountText(QStringView plain)
{
    const bool negative = plain.startsWith(u'-');
    const QStringView digits = negative ? plain.mid(1) : plain;
    const qsizetype point = digits.indexOf(u'.');
    const QStringView whole = point < 0 ? digits : digits.left(point);
    const QStringView part = point < 0 ? QStringView() : digits.mid(point + 1);
    const auto allDigits = [](QStringView t) { return std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }); };
    // allDigits is true for an empty part, so a point with nothing after it, as in "12.", needs
    // its own test.
    if (whole.isEmpty() || !allDigits(whole) || !allDigits(part) || (point >= 0 && part.isEmpty()))
        return plain.toString();
    QString grouped;
    if (negative)
        grouped += u'-';
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before a digit when the digits left are a multiple of three: in 1234567
        // at i = 1 and i = 4. The i > 0 test keeps 123456 from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole[i];
    }
    if (point >= 0)
        grouped += u',' + part.toString();
    return grouped;
}

} // namespace zuv

#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <iterator>
#include <string>

namespace zuv {

struct ZuvBigInt;

// 10^k for every k a 64-bit mantissa can hold.
inline constexpr std::int64_t kZuvPow10[] = {1LL,
                                             10LL,
                                             100LL,
                                             1000LL,
                                             10000LL,
                                             100000LL,
                                             1000000LL,
                                             10000000LL,
                                             100000000LL,
                                             1000000000LL,
                                             10000000000LL,
                                             100000000000LL,
                                             1000000000000LL,
                                             10000000000000LL,
                                             100000000000000LL,
                                             1000000000000000LL,
                                             10000000000000000LL,
                                             100000000000000000LL,
                                             1000000000000000000LL};

// The exact decimal of the whole program: mantissa x 10^-decimals. Not normalised (1.50 stays
// (150, 2)), but equal, ordered and hashed by value. Mantissas that fit in 64 bits stay in a plain
// integer; larger ones up to 126 bits (a quotient's 28 places) stay in place too, and the rest live
// in a shared, immutable big integer.
class ZuvNumber
{
public:
    // Copies, moves and destruction are inline everywhere: numbers move through every statement.
    ZuvNumber() noexcept = default;
    [[gnu::always_inline]] ZuvNumber(const ZuvNumber& other) noexcept
        : m_small(other.m_small)
        , m_big(other.m_big)
        , m_decimals(other.m_decimals)
    {
        if (shares(m_big))
            retain(m_big);
    }
    [[gnu::always_inline]] ZuvNumber(ZuvNumber&& other) noexcept
        : m_small(other.m_small)
        , m_big(other.m_big)
        , m_decimals(other.m_decimals)
    {
        other.m_big = nullptr;
    }
    [[gnu::always_inline]] ZuvNumber& operator=(const ZuvNumber& other) noexcept
    {
        if (shares(other.m_big))
            retain(other.m_big);
        if (shares(m_big))
            release(m_big);
        m_small = other.m_small;
        m_big = other.m_big;
        m_decimals = other.m_decimals;
        return *this;
    }
    [[gnu::always_inline]] ZuvNumber& operator=(ZuvNumber&& other) noexcept
    {
        if (this != &other) {
            if (shares(m_big))
                release(m_big);
            m_small = other.m_small;
            m_big = other.m_big;
            m_decimals = other.m_decimals;
            other.m_big = nullptr;
        }
        return *this;
    }
    [[gnu::always_inline]] ~ZuvNumber()
    {
        if (shares(m_big))
            release(m_big);
    }

    // (mantissa, decimals); decimals must not be negative.
    static ZuvNumber fromInt(std::int64_t mantissa, int decimals = 0) noexcept
    {
        ZuvNumber n;
        n.m_small = mantissa;
        n.m_decimals = decimals;
        return n;
    }
    // Big mantissa as a decimal digit text with optional sign.
    static ZuvNumber fromMantissaText(const std::string& digits, int decimals);
    // The shortest decimal text that reads back as the same real (100.0 keeps one decimal).
    static ZuvNumber fromDouble(double value);
    // Parses "[+-]digits[.digits][e[+-]digits]"; ZuvNumberError "Neispravan broj: " or
    // "Preveliki decimalni eksponent".
    static ZuvNumber parse(QStringView text);

    int decimals() const { return m_decimals; }
    bool fitsInt64() const { return m_big == nullptr; }
    // Only valid when fitsInt64().
    std::int64_t smallMantissa() const { return m_small; }
    std::string mantissaText() const;
    int sign() const;
    bool isZero() const { return m_big == nullptr && m_small == 0; }
    // The arithmetic's common case (small mantissas) inline wherever it is worked out.

    [[gnu::always_inline]] ZuvNumber operator+(const ZuvNumber& other) const
    {
        std::int64_t sum;
        if (!m_big && !other.m_big && m_decimals == other.m_decimals && !__builtin_add_overflow(m_small, other.m_small, &sum))
            return fromInt(sum, m_decimals);
        return add(other);
    }
    [[gnu::always_inline]] ZuvNumber operator-(const ZuvNumber& other) const
    {
        std::int64_t diff;
        if (!m_big && !other.m_big && m_decimals == other.m_decimals && !__builtin_sub_overflow(m_small, other.m_small, &diff))
            return fromInt(diff, m_decimals);
        return subtract(other);
    }
    [[gnu::always_inline]] ZuvNumber operator*(const ZuvNumber& other) const
    {
        std::int64_t product;
        if (!m_big && !other.m_big && !__builtin_mul_overflow(m_small, other.m_small, &product))
            return fromInt(product, m_decimals + other.m_decimals);
        return multiply(other);
    }
    // Quotient rounded to 28 places, ties to even; ZuvError "Deljenje nulom".
    ZuvNumber operator/(const ZuvNumber& other) const;
    // The same quotient worked out in big integers whatever the operands: what operator/'s machine
    // word ways must give, kept for the tests that compare them.
    ZuvNumber quotientInBigIntegers(const ZuvNumber& other) const;
    // Remainder with the sign of the left operand; ZuvError "Deljenje nulom".
    [[gnu::always_inline]] ZuvNumber operator%(const ZuvNumber& other) const
    {
        // i % 60: a positive divisor of the same places, the remainder of the mantissas.
        if (!m_big && !other.m_big && m_decimals == other.m_decimals && other.m_small > 0)
            return fromInt(m_small % other.m_small, m_decimals);
        return remainder(other);
    }
    ZuvNumber operator-() const;
    ZuvNumber abs() const;

    // Half away from zero; negative places round to tens, hundreds... "Neispravne decimale".
    ZuvNumber round(int places) const;
    // Truncated toward zero to a whole number; a small mantissa inline (INT in a loop).
    ZuvNumber truncated() const
    {
        if (m_decimals == 0)
            return *this;
        if (!m_big && m_decimals < int(std::size(kZuvPow10)))
            return fromInt(m_small / kZuvPow10[m_decimals], 0);
        return truncatedBig();
    }
    QString fixed(int places) const;
    // fixed() right-aligned in exactly width characters, or width stars when it is longer; one
    // allocation and no big-integer work for mantissas that fit 64 bits.
    QString fixedInWidth(int places, qsizetype width) const;
    // fixedInWidth with zeros for the blanks, after the minus of a negative number (STRZERO's text
    // of STR's); the stars of a number too long the same.
    QString fixedInWidthZeroed(int places, qsizetype width) const;
    // fixedInWidth without the blanks in front (LTRIM of STR's text), in a buffer with room for
    // the blanks and more after it; the stars of a number too long the same.
    QString fixedInWidthTrimmed(int places, qsizetype width) const;
    QString toString() const;
    std::int64_t toInt() const;
    double toDouble() const;
    bool isInteger() const;

    int compareTo(const ZuvNumber& other) const
    {
        if (!m_big && !other.m_big && m_decimals == other.m_decimals)
            return m_small < other.m_small ? -1 : (m_small > other.m_small ? 1 : 0);
        return compareSlow(other);
    }
    bool operator==(const ZuvNumber& other) const { return compareTo(other) == 0; }
    bool operator!=(const ZuvNumber& other) const { return compareTo(other) != 0; }
    bool operator<(const ZuvNumber& other) const { return compareTo(other) < 0; }
    bool operator>(const ZuvNumber& other) const { return compareTo(other) > 0; }
    bool operator<=(const ZuvNumber& other) const { return compareTo(other) <= 0; }
    bool operator>=(const ZuvNumber& other) const { return compareTo(other) >= 0; }

private:
    friend struct ZuvNumberOps;
    // A mantissa past 64 bits held in place has its high word in m_big's place, shifted left with
    // the low bit set: a shared big integer's address never has it.
    [[gnu::always_inline]] static bool shares(const ZuvBigInt* big) noexcept
    {
        return big != nullptr && (reinterpret_cast<std::uintptr_t>(big) & 1) == 0;
    }
    static void retain(ZuvBigInt* big) noexcept;
    static void release(ZuvBigInt* big) noexcept;
    ZuvNumber add(const ZuvNumber& other) const;
    ZuvNumber truncatedBig() const;
    ZuvNumber multiply(const ZuvNumber& other) const;
    ZuvNumber remainder(const ZuvNumber& other) const;
    ZuvNumber subtract(const ZuvNumber& other) const;
    int compareSlow(const ZuvNumber& other) const;
    std::int64_t m_small = 0;
    ZuvBigInt* m_big = nullptr; // shared and immutable, or a held high word; null while the mantissa fits m_small
    std::int32_t m_decimals = 0;
};

size_t qHash(const ZuvNumber& number, size_t seed = 0);

} // namespace zuv

#pragma once

#include "legacy/interpreter/zuv_number.h"
#include "legacy/interpreter/zuv_text_shelf.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zuv {

// STR's texts of numbers, inline where a built-in writes them: a whole number or one with no more
// decimals than the places (nearly every STR) is written straight into its text, and the rest
// (rounding, quotients held in place, big mantissas) goes through ZuvNumber::fixedInWidth and its
// two siblings, which write their digits here as well.

// Scales v by 10^k without overflow; false when it does not fit.
[[gnu::always_inline]] inline bool zuvScaleSmall(std::int64_t v, int k, std::int64_t& out)
{
    if (k == 0) {
        out = v;
        return true;
    }
    if (k > 18)
        return v == 0 ? (out = 0, true) : false;
    return !__builtin_mul_overflow(v, kZuvPow10[k], &out);
}

// 10^k for the digit counts of every 64-bit magnitude.
inline constexpr std::uint64_t kZuvDigitPowers[] = {1ULL,
                                                10ULL,
                                                100ULL,
                                                1000ULL,
                                                10000ULL,
                                                100000ULL,
                                                1000000ULL,
                                                10000000ULL,
                                                100000000ULL,
                                                1000000000ULL,
                                                10000000000ULL,
                                                100000000000ULL,
                                                1000000000000ULL,
                                                10000000000000ULL,
                                                100000000000000ULL,
                                                1000000000000000ULL,
                                                10000000000000000ULL,
                                                100000000000000000ULL,
                                                1000000000000000000ULL,
                                                10000000000000000000ULL};

// The number of decimal digits of u (none for 0), from its bit length: no division.
[[gnu::always_inline]] inline int zuvDecimalDigits(std::uint64_t u)
{
    // 1233 / 4096 is just above log10(2): t is the digit count of 2^bits, one too many at most.
    const int bits = 64 - __builtin_clzll(u | 1);
    const int t = (bits * 1233) >> 12;
    return t + 1 - (u < kZuvDigitPowers[t] ? 1 : 0);
}

// Two digits as their two UTF-16 units, the first in the low half: one 32-bit store a pair.
inline constexpr std::array<std::uint32_t, 100> kZuvPairUnits = [] {
    std::array<std::uint32_t, 100> t{};
    for (std::uint32_t i = 0; i < 100; ++i)
        t[i] = ('0' + i / 10) | (('0' + i % 10) << 16);
    return t;
}();

// The fixed-point digits of a magnitude (at least one before the point) into a text's units, a pair a store; U is 32 bits where the
// magnitude fits them, so each step's division is the cheaper one.
template<typename U>
[[gnu::always_inline]] inline char16_t* zuvUnitsFixed(U u, int places, char16_t* p)
{
    auto pair = [&p](std::uint32_t v) {
        p -= 2;
        std::memcpy(p, &kZuvPairUnits[v], sizeof(std::uint32_t));
    };
    // Four digits (v below 10,000) a store: v / 100 as a product and a shift, exact below 43,699.
    auto four = [&p](std::uint32_t v) {
        const std::uint32_t high = (v * 5243) >> 19;
        const std::uint64_t units = kZuvPairUnits[high] | static_cast<std::uint64_t>(kZuvPairUnits[v - high * 100]) << 32;
        p -= 4;
        std::memcpy(p, &units, sizeof units);
    };
    if (places > 0) {
        int i = places;
        if (i & 1) {
            *--p = static_cast<char16_t>(u'0' + u % 10);
            u /= 10;
            --i;
        }
        for (; i >= 4; i -= 4) {
            four(static_cast<std::uint32_t>(u % 10000));
            u /= 10000;
        }
        if (i != 0) {
            pair(static_cast<std::uint32_t>(u % 100));
            u /= 100;
        }
        *--p = u'.';
    }
    while (u >= 10000) {
        four(static_cast<std::uint32_t>(u % 10000));
        u /= 10000;
    }
    // At most four digits left, at least one.
    std::uint32_t v = static_cast<std::uint32_t>(u);
    if (v >= 100) {
        const std::uint32_t high = (v * 5243) >> 19;
        pair(v - high * 100);
        v = high;
    }
    if (v >= 10)
        pair(v);
    else
        *--p = static_cast<char16_t>(u'0' + v);
    return p;
}

// The text of a rounded mantissa with `places` places right-aligned in exactly width units (kZeros:
// zeros for the blanks, after the minus; kTrim: without the blanks, in a buffer with their room and
// more), or width stars when it is longer.
template<bool kZeros, bool kTrim>
[[gnu::always_inline]] inline QString zuvMantissaInWidth(std::int64_t mantissa, int places, qsizetype width)
{
    // The length first, then the digits written backwards straight into the result.
    const std::uint64_t u = mantissa < 0 ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    const qsizetype sign = mantissa < 0 ? 1 : 0;
    // The whole part has the digits past the places, at least one; with places, a point and the
    // places after it: at least places + 1 digits and the point.
    const qsizetype size = sign + std::max(zuvDecimalDigits(u), places + 1) + (places > 0 ? 1 : 0);
    if (size > width)
        return QString(std::max<qsizetype>(width, 0), QLatin1Char('*'));
    if constexpr (kTrim) {
        // The digits alone, with the room the blanks would have taken and the same room past them.
        QString text = zuvUnwrittenText(size, width + 8);
        char16_t* out = text.data_ptr().data();
        char16_t* const start = u <= std::numeric_limits<std::uint32_t>::max()
                                    ? zuvUnitsFixed(static_cast<std::uint32_t>(u), places, out + size)
                                    : zuvUnitsFixed(u, places, out + size);
        if (mantissa < 0)
            start[-1] = u'-';
        out[size] = u'\0';
        return text;
    }
    // A few units of room past the text: a short text added to it (a padded number and a code)
    // joins in place.
    QString text = zuvUnwrittenText(width, width + 8);
    char16_t* out = text.data_ptr().data();
    // The blanks (or the zeros, the minus before them) four units a store; a store that runs into
    // the digits' place is written over by them, and never past the room allocated (size is at
    // least one unit, the room eight more).
    static constexpr std::uint64_t kFour = kZeros ? 0x0030003000300030ULL : 0x0020002000200020ULL;
    const qsizetype filled = width - size + (kZeros ? sign : 0);
    if (filled <= 4) {
        std::memcpy(out, &kFour, sizeof kFour);
    } else if (filled <= 16 && width >= 8) {
        // Mostly a report column's few blanks: sixteen units in two stores, the room being at
        // least sixteen.
        static constexpr std::array<std::uint64_t, 4> kSixteen = {kFour, kFour, kFour, kFour};
        std::memcpy(out, kSixteen.data(), sizeof kSixteen);
    } else {
        for (qsizetype i = 0; i < filled; i += 4)
            std::memcpy(out + i, &kFour, sizeof kFour);
    }
    char16_t* const start = u <= std::numeric_limits<std::uint32_t>::max()
                                ? zuvUnitsFixed(static_cast<std::uint32_t>(u), places, out + width)
                                : zuvUnitsFixed(u, places, out + width);
    if (mantissa < 0)
        (kZeros ? out[0] : start[-1]) = u'-';
    out[width] = u'\0';
    return text;
}

// ZuvNumber::fixedInWidth (kZeros: fixedInWidthZeroed, kTrim: fixedInWidthTrimmed), its common
// case inline.
template<bool kZeros, bool kTrim>
[[gnu::always_inline]] inline QString zuvFixedInWidth(const ZuvNumber& n, int places, qsizetype width)
{
    std::int64_t mantissa;
    if (!n.fitsInt64() || places < n.decimals() || places >= 40 || !zuvScaleSmall(n.smallMantissa(), places - n.decimals(), mantissa))
        [[unlikely]] {
        if constexpr (kTrim)
            return n.fixedInWidthTrimmed(places, width);
        else if constexpr (kZeros)
            return n.fixedInWidthZeroed(places, width);
        else
            return n.fixedInWidth(places, width);
    }
    return zuvMantissaInWidth<kZeros, kTrim>(mantissa, places, width);
}

} // namespace zuv

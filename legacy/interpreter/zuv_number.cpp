#include "legacy/interpreter/zuv_number.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number_text.h"
#include "legacy/interpreter/zuv_text_shelf.h"

#include <QHash>
// cpp_int.hpp includes <iostream> though nothing here prints to the standard streams; its
// per-file stream start-up would be the only one in a runner's process, paid at every start.
// The stream classes it does use come from <istream> and <ostream>.
#include <istream>
#include <ostream>
#define _GLIBCXX_IOSTREAM 1
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zuv {

using boost::multiprecision::cpp_int;

struct ZuvBigInt
{
    explicit ZuvBigInt(cpp_int v)
        : value(std::move(v))
    {}
    std::atomic<int> refs{1};
    const cpp_int value;
};

namespace {

constexpr int kMaxExponent = 1000;
constexpr int kDivisionPlaces = 28;

constexpr const auto& kPow10 = kZuvPow10;

cpp_int pow10Computed(int k)
{
    cpp_int result = 1;
    cpp_int base = 10;
    unsigned e = static_cast<unsigned>(k);
    while (e) {
        if (e & 1)
            result *= base;
        e >>= 1;
        if (e)
            base *= base;
    }
    return result;
}

// Division, rounding and STR with decimals scale by 10^k on every call: the powers every quotient
// needs (up to its 28 places plus the operands' own) come from a table built once.
constexpr int kPow10Cached = 64;

cpp_int pow10Big(int k)
{
    static const std::array<cpp_int, kPow10Cached + 1> table = [] {
        std::array<cpp_int, kPow10Cached + 1> t;
        for (int i = 0; i <= kPow10Cached; ++i)
            t[static_cast<size_t>(i)] = pow10Computed(i);
        return t;
    }();
    if (k >= 0 && k <= kPow10Cached)
        return table[static_cast<size_t>(k)];
    return pow10Computed(k);
}

// Powers of ten up to 10^38 as 128-bit integers, for quotients and rounding without big integers.
using Wide = boost::uint128_type;
constexpr std::array<Wide, 39> kPow10Wide = [] {
    std::array<Wide, 39> t{};
    Wide p = 1;
    for (Wide& x : t) {
        x = p;
        p *= 10;
    }
    return t;
}();

inline std::uint64_t magnitude(std::int64_t v)
{
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The largest 64-bit magnitude m with m x 10^k in 128 bits, for every k up to 38.
constexpr std::array<std::uint64_t, 39> kScaleWideLimit = [] {
    std::array<std::uint64_t, 39> t{};
    for (size_t k = 0; k < t.size(); ++k) {
        const Wide limit = ~static_cast<Wide>(0) / kPow10Wide[k];
        t[k] = limit > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                  : static_cast<std::uint64_t>(limit);
    }
    return t;
}();

// m x 10^k (k <= 38) in 128 bits; false when it does not fit. One bound compared, then one
// product: a quotient's dividend is scaled by 10^28 on every division.
inline bool scaleWide(std::uint64_t m, int k, Wide& out)
{
    if (m > kScaleWideLimit[static_cast<size_t>(k)])
        return false;
    out = static_cast<Wide>(m) * kPow10Wide[static_cast<size_t>(k)];
    return true;
}

// n / d and its remainder for a 64-bit divisor, as two 128-by-64 hardware divisions (each quotient
// fits 64 bits because its high half is below d).
inline Wide divideWide(Wide n, std::uint64_t d, std::uint64_t& remainder)
{
    const std::uint64_t high = static_cast<std::uint64_t>(n >> 64);
    const std::uint64_t low = static_cast<std::uint64_t>(n);
    const std::uint64_t qHigh = high / d;
    std::uint64_t rest = high % d;
    std::uint64_t qLow;
#if defined(__x86_64__)
    __asm__("divq %[d]" : "=a"(qLow), "=d"(rest) : [d] "r"(d), "a"(low), "d"(rest));
#else
    const Wide part = (static_cast<Wide>(rest) << 64) | low;
    qLow = static_cast<std::uint64_t>(part / d);
    rest = static_cast<std::uint64_t>(part % d);
#endif
    remainder = rest;
    return (static_cast<Wide>(qHigh) << 64) | qLow;
}

// m / 10^k (k <= 38) and its remainder, in 64-bit divisor steps.
inline Wide divideByPow10(Wide m, int k, Wide& remainder)
{
    std::uint64_t r;
    if (k <= 19) {
        const Wide q = divideWide(m, static_cast<std::uint64_t>(kPow10Wide[k]), r);
        remainder = r;
        return q;
    }
    std::uint64_t r2;
    const Wide q = divideWide(divideWide(m, static_cast<std::uint64_t>(kPow10Wide[19]), r),
                              static_cast<std::uint64_t>(kPow10Wide[k - 19]), r2);
    remainder = static_cast<Wide>(r2) * static_cast<std::uint64_t>(kPow10Wide[19]) + r;
    return q;
}

[[noreturn]] void throwDivisionByZero()
{
    throw ZuvError(QStringLiteral("Deljenje nulom"));
}

} // namespace

using SignedWide = boost::int128_type;

// Mantissas held in place reach 2^126, so their high word keeps its sign after the tag's shift.
constexpr Wide kHeldLimit = static_cast<Wide>(1) << 126;

struct ZuvNumberOps
{
    static bool held(const ZuvNumber& n) { return (reinterpret_cast<std::uintptr_t>(n.m_big) & 1) != 0; }
    // With kTrim, the text without the blanks in front (kZeros then unused).
    template<bool kZeros, bool kTrim = false>
    static QString inWidth(const ZuvNumber& n, int places, qsizetype width);
    static bool shared(const ZuvNumber& n) { return ZuvNumber::shares(n.m_big); }

    // The mantissa of a small or held number.
    static SignedWide wide(const ZuvNumber& n)
    {
        if (!n.m_big)
            return n.m_small;
        const std::int64_t high = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(n.m_big)) >> 1;
        return static_cast<SignedWide>((static_cast<Wide>(static_cast<SignedWide>(high)) << 64)
                                       | static_cast<std::uint64_t>(n.m_small));
    }

    // A magnitude below kHeldLimit past 64 bits, held in place.
    static ZuvNumber held(Wide magnitude, bool negative, int decimals)
    {
        const Wide v = negative ? 0 - magnitude : magnitude;
        ZuvNumber r;
        r.m_small = static_cast<std::int64_t>(static_cast<std::uint64_t>(v));
        const std::uint64_t high = static_cast<std::uint64_t>(v >> 64);
        r.m_big = reinterpret_cast<ZuvBigInt*>(static_cast<std::uintptr_t>((high << 1) | 1));
        r.m_decimals = decimals;
        return r;
    }

    static cpp_int mantissa(const ZuvNumber& n)
    {
        if (!n.m_big)
            return cpp_int(n.m_small);
        return held(n) ? cpp_int(wide(n)) : n.m_big->value;
    }

    static ZuvNumber make(cpp_int m, int decimals)
    {
        ZuvNumber r;
        r.m_decimals = decimals;
        if (m >= std::numeric_limits<std::int64_t>::min() && m <= std::numeric_limits<std::int64_t>::max()) {
            r.m_small = static_cast<std::int64_t>(m);
        } else {
            r.m_big = new ZuvBigInt(std::move(m));
        }
        return r;
    }

    // A quotient the two 64-bit divisions of operator/ do not cover, k the places it scales by.
    static ZuvNumber divideBig(const ZuvNumber& self, const ZuvNumber& other, int k);
    static ZuvNumber divideInBigIntegers(const ZuvNumber& self, const ZuvNumber& other, int k);

    // The number of a 128-bit magnitude with its sign. Inline: every quotient and rounding ends
    // here, and the big integer of the largest magnitudes is made out of the way.
    [[gnu::always_inline]] static ZuvNumber fromWide(Wide magnitude, bool negative, int decimals)
    {
        // A negative magnitude of 2^63 is the word's least value.
        if (magnitude <= static_cast<Wide>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0)) {
            const std::uint64_t u = static_cast<std::uint64_t>(magnitude);
            return ZuvNumber::fromInt(static_cast<std::int64_t>(negative ? 0 - u : u), decimals);
        }
        if (magnitude < kHeldLimit) [[likely]]
            return held(magnitude, negative, decimals);
        return fromWideOutside(magnitude, negative, decimals);
    }
    [[gnu::noinline]] static ZuvNumber fromWideOutside(Wide magnitude, bool negative, int decimals)
    {
        cpp_int m(magnitude);
        if (negative)
            m = -m;
        return make(std::move(m), decimals);
    }

    // mantissa rescaled to places >= decimals
    static cpp_int at(const ZuvNumber& n, int places)
    {
        cpp_int m = mantissa(n);
        if (places > n.m_decimals)
            m *= pow10Big(places - n.m_decimals);
        return m;
    }
};

void ZuvNumber::retain(ZuvBigInt* big) noexcept
{
    big->refs.fetch_add(1, std::memory_order_relaxed);
}

void ZuvNumber::release(ZuvBigInt* big) noexcept
{
    if (big->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete big;
}

ZuvNumber ZuvNumber::fromMantissaText(const std::string& digits, int decimals)
{
    return ZuvNumberOps::make(cpp_int(digits), decimals);
}

ZuvNumber ZuvNumber::parse(QStringView text)
{
    auto fail = [&]() -> ZuvNumber {
        throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Neispravan broj: ") + text.toString());
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    digits.reserve(static_cast<size_t>(n));
    qsizetype intDigits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        digits.push_back(static_cast<char>(text[i].unicode()));
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            digits.push_back(static_cast<char>(text[i].unicode()));
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits == 0 && fracDigits == 0)
        return fail();
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        qsizetype expStart = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            if (exponent < 100000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (i == expStart)
            return fail();
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return fail();
    long long decimals = static_cast<long long>(fracDigits) - exponent;
    if (decimals > kMaxExponent || decimals < -kMaxExponent)
        throw ZuvNumberError(ZuvNumberError::Kind::Range, QStringLiteral("Preveliki decimalni eksponent"));

    ZuvNumber result;
    size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        result.m_small = 0;
    } else if (digits.size() - firstNonZero <= 18) {
        std::int64_t v = 0;
        for (size_t k = firstNonZero; k < digits.size(); ++k)
            v = v * 10 + (digits[k] - '0');
        result.m_small = negative ? -v : v;
    } else {
        cpp_int big(digits.substr(firstNonZero));
        if (negative)
            big = -big;
        result = ZuvNumberOps::make(std::move(big), 0);
    }
    if (decimals < 0) {
        std::int64_t scaled;
        if (!result.m_big && zuvScaleSmall(result.m_small, static_cast<int>(-decimals), scaled)) {
            result.m_small = scaled;
        } else {
            result = ZuvNumberOps::make(ZuvNumberOps::mantissa(result) * pow10Big(static_cast<int>(-decimals)), 0);
        }
        decimals = 0;
    }
    result.m_decimals = static_cast<std::int32_t>(decimals);
    return result;
}

ZuvNumber ZuvNumber::fromDouble(double value)
{
    if (!std::isfinite(value)) {
        throw ZuvNumberError(ZuvNumberError::Kind::Format,
                             QStringLiteral("Neispravan broj: ") + QString::number(value));
    }
    if (value == 0)
        return fromInt(0, 1);
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, res.ptr);
    // d.ddddde[+-]xx
    size_t ePos = text.find('e');
    std::string mant = text.substr(0, ePos);
    int exponent = std::stoi(text.substr(ePos + 1));
    bool negative = !mant.empty() && mant[0] == '-';
    std::string digits;
    for (char c : mant) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    int decimals = static_cast<int>(digits.size()) - 1 - exponent;
    if (decimals <= 0) {
        digits.append(static_cast<size_t>(-decimals), '0');
        decimals = 0;
        if (std::fabs(value) < 1e21) {
            digits.push_back('0');
            decimals = 1;
        }
    }
    if (negative)
        digits.insert(digits.begin(), '-');
    return fromMantissaText(digits, decimals);
}

std::string ZuvNumber::mantissaText() const
{
    if (!m_big)
        return std::to_string(m_small);
    return ZuvNumberOps::mantissa(*this).str();
}

int ZuvNumber::sign() const
{
    if (!m_big)
        return m_small > 0 ? 1 : (m_small < 0 ? -1 : 0);
    if (ZuvNumberOps::held(*this))
        return ZuvNumberOps::wide(*this) < 0 ? -1 : 1; // never zero: held mantissas pass 64 bits
    return m_big->value.sign();
}

ZuvNumber ZuvNumber::add(const ZuvNumber& other) const
{
    const int d = std::max(m_decimals, other.m_decimals);
    if (!m_big && !other.m_big) {
        std::int64_t a, b, sum;
        if (zuvScaleSmall(m_small, d - m_decimals, a) && zuvScaleSmall(other.m_small, d - other.m_decimals, b)
            && !__builtin_add_overflow(a, b, &sum)) {
            return fromInt(sum, d);
        }
    }
    return ZuvNumberOps::make(ZuvNumberOps::at(*this, d) + ZuvNumberOps::at(other, d), d);
}

ZuvNumber ZuvNumber::subtract(const ZuvNumber& other) const
{
    const int d = std::max(m_decimals, other.m_decimals);
    if (!m_big && !other.m_big) {
        std::int64_t a, b, diff;
        if (zuvScaleSmall(m_small, d - m_decimals, a) && zuvScaleSmall(other.m_small, d - other.m_decimals, b)
            && !__builtin_sub_overflow(a, b, &diff)) {
            return fromInt(diff, d);
        }
    }
    return ZuvNumberOps::make(ZuvNumberOps::at(*this, d) - ZuvNumberOps::at(other, d), d);
}

ZuvNumber ZuvNumber::multiply(const ZuvNumber& other) const
{
    // operator* has tried the product of two small mantissas.
    return ZuvNumberOps::make(ZuvNumberOps::mantissa(*this) * ZuvNumberOps::mantissa(other), m_decimals + other.m_decimals);
}

ZuvNumber ZuvNumber::operator/(const ZuvNumber& other) const
{
    if (other.isZero())
        throwDivisionByZero();
    const int k = other.m_decimals - m_decimals + kDivisionPlaces;
    if (!m_big && !other.m_big && k >= 0 && k <= 38) {
        // Small operands: the scaled dividend of an ordinary quotient fits 128 bits, and the divisor
        // 64, so the quotient is two hardware divisions, rounded on their remainder.
        const bool negative = (m_small < 0) != (other.m_small < 0);
        const std::uint64_t d = magnitude(other.m_small);
        Wide n;
        if (!scaleWide(magnitude(m_small), k, n)) [[unlikely]]
            return ZuvNumberOps::divideBig(*this, other, k);
        std::uint64_t r;
        Wide q = divideWide(n, d, r);
        // 2r against d as r against d - r: no overflow for divisors near 2^64.
        if (r > d - r || (r == d - r && (q & 1) != 0))
            ++q;
        return ZuvNumberOps::fromWide(q, negative, kDivisionPlaces);
    }
    return ZuvNumberOps::divideBig(*this, other, k);
}

ZuvNumber ZuvNumber::quotientInBigIntegers(const ZuvNumber& other) const
{
    if (other.isZero())
        throwDivisionByZero();
    return ZuvNumberOps::divideInBigIntegers(*this, other, other.m_decimals - m_decimals + kDivisionPlaces);
}

ZuvNumber ZuvNumberOps::divideBig(const ZuvNumber& self, const ZuvNumber& other, int k)
{
    const std::int64_t m_small = self.m_small;
    const ZuvBigInt* const m_big = self.m_big;
    if (!m_big && !other.m_big && k >= -38 && k < 0) {
        // A dividend with more places than the quotient keeps: the divisor is scaled instead.
        SignedWide n = m_small;
        SignedWide d = other.m_small;
        if (!__builtin_mul_overflow(d, static_cast<SignedWide>(kPow10Wide[-k]), &d)) {
            SignedWide q = n / d;
            SignedWide r = n - q * d;
            if (r < 0)
                r = -r;
            const SignedWide rest = (d < 0 ? -d : d) - r;
            if (r > rest || (r == rest && (q & 1) != 0))
                q += (n < 0) != (d < 0) ? -1 : 1;
            if (q >= std::numeric_limits<std::int64_t>::min() && q <= std::numeric_limits<std::int64_t>::max())
                return ZuvNumber::fromInt(static_cast<std::int64_t>(q), kDivisionPlaces);
            return ZuvNumberOps::make(cpp_int(q), kDivisionPlaces);
        }
    }
    return divideInBigIntegers(self, other, k);
}

ZuvNumber ZuvNumberOps::divideInBigIntegers(const ZuvNumber& self, const ZuvNumber& other, int k)
{
    cpp_int n = ZuvNumberOps::mantissa(self);
    cpp_int d = ZuvNumberOps::mantissa(other);
    if (k >= 0)
        n *= pow10Big(k);
    else
        d *= pow10Big(-k);
    cpp_int q = n / d;
    cpp_int r = n - q * d;
    if (r < 0)
        r = -r;
    cpp_int twiceR = r * 2;
    cpp_int absD = d < 0 ? cpp_int(-d) : d;
    if (twiceR > absD || (twiceR == absD && (q & 1) != 0))
        q += n.sign() * d.sign();
    return ZuvNumberOps::make(std::move(q), kDivisionPlaces);
}

ZuvNumber ZuvNumber::remainder(const ZuvNumber& other) const
{
    // A zero divisor is a legacy error like division, never an uncaught arithmetic fault.
    if (other.isZero())
        throwDivisionByZero();
    const int d = std::max(m_decimals, other.m_decimals);
    if (!m_big && !other.m_big) {
        std::int64_t a, b;
        if (zuvScaleSmall(m_small, d - m_decimals, a) && zuvScaleSmall(other.m_small, d - other.m_decimals, b)) {
            if (b == -1)
                return fromInt(0, d); // INT64_MIN % -1 traps on x86
            return fromInt(a % b, d);
        }
    }
    cpp_int a = ZuvNumberOps::at(*this, d);
    cpp_int b = ZuvNumberOps::at(other, d);
    return ZuvNumberOps::make(a % b, d);
}

ZuvNumber ZuvNumber::operator-() const
{
    if (!m_big && m_small != std::numeric_limits<std::int64_t>::min())
        return fromInt(-m_small, m_decimals);
    return ZuvNumberOps::make(-ZuvNumberOps::mantissa(*this), m_decimals);
}

ZuvNumber ZuvNumber::abs() const
{
    return sign() < 0 ? -*this : *this;
}

ZuvNumber ZuvNumber::round(int places) const
{
    if (places > kMaxExponent || places < -kMaxExponent)
        throw ZuvNumberError(ZuvNumberError::Kind::Range, QStringLiteral("Neispravne decimale"));
    if (places >= m_decimals) {
        if (!m_big) {
            std::int64_t scaled;
            if (zuvScaleSmall(m_small, places - m_decimals, scaled))
                return fromInt(scaled, places);
        }
        return ZuvNumberOps::make(ZuvNumberOps::at(*this, places), places);
    }
    const int k = m_decimals - places;
    if (!m_big && k <= 18) {
        const std::int64_t p = kPow10[k];
        std::int64_t q = m_small / p;
        std::int64_t rem = m_small - q * p;
        std::int64_t absRem = rem < 0 ? -rem : rem;
        if (absRem >= p - absRem) // 2|rem| >= p without overflow
            q += m_small < 0 ? -1 : 1;
        if (places < 0) {
            std::int64_t scaled;
            if (zuvScaleSmall(q, -places, scaled))
                return fromInt(scaled, 0);
            return ZuvNumberOps::make(cpp_int(q) * pow10Big(-places), 0);
        }
        return fromInt(q, places);
    }
    if (ZuvNumberOps::held(*this) && k <= 38 && places >= 0) {
        // Quotients carry 28 places, so their mantissas pass 64 bits but mostly fit 126 and are
        // held in place: rounded in 128-bit integers.
        const SignedWide v = ZuvNumberOps::wide(*this);
        const bool negative = v < 0;
        Wide rem;
        Wide q = divideByPow10(negative ? 0 - static_cast<Wide>(v) : static_cast<Wide>(v), k, rem);
        if (rem >= kPow10Wide[k] - rem) // 2 rem >= 10^k without overflow
            ++q;
        return ZuvNumberOps::fromWide(q, negative, places);
    }
    if (m_big && k <= 38 && places >= 0) {
        // Shared mantissas that still fit 128 bits are rounded there too.
        const auto& backend = m_big->value.backend();
        static_assert(sizeof(*backend.limbs()) == 8);
        if (backend.size() <= 2) {
            boost::uint128_type u = backend.limbs()[0];
            if (backend.size() == 2)
                u |= static_cast<boost::uint128_type>(backend.limbs()[1]) << 64;
            const bool negative = backend.sign();
            Wide rem;
            Wide q = divideByPow10(u, k, rem);
            if (rem >= kPow10Wide[k] - rem) // 2 rem >= 10^k without overflow
                ++q;
            return ZuvNumberOps::fromWide(q, negative, places);
        }
    }
    cpp_int m = ZuvNumberOps::mantissa(*this);
    cpp_int p = pow10Big(k);
    cpp_int q = m / p;
    cpp_int rem = m - q * p;
    if (rem < 0)
        rem = -rem;
    if (rem * 2 >= p)
        q += m.sign();
    if (places < 0)
        return ZuvNumberOps::make(q * pow10Big(-places), 0);
    return ZuvNumberOps::make(std::move(q), places);
}

ZuvNumber ZuvNumber::truncatedBig() const
{
    cpp_int m = ZuvNumberOps::mantissa(*this);
    return ZuvNumberOps::make(m / pow10Big(m_decimals), 0);
}

namespace {

// Fixed-point digits of a small rounded mantissa, written backwards from end; returns the start.
template<typename Char>
Char* smallFixed(std::int64_t mantissa, int places, Char* end)
{
    Char* p = end;
    const bool negative = mantissa < 0;
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    if (places > 0) {
        // The places two at a time too, the odd one first.
        int i = places;
        if (i & 1) {
            *--p = static_cast<Char>('0' + u % 10);
            u /= 10;
            --i;
        }
        for (; i > 0; i -= 2) {
            const unsigned pair = static_cast<unsigned>(u % 100) * 2;
            u /= 100;
            *--p = static_cast<Char>(kPairs[pair + 1]);
            *--p = static_cast<Char>(kPairs[pair]);
        }
        *--p = '.';
    }
    // The whole part, at least one digit, two at a time.
    while (u >= 100) {
        const unsigned pair = static_cast<unsigned>(u % 100) * 2;
        u /= 100;
        *--p = static_cast<Char>(kPairs[pair + 1]);
        *--p = static_cast<Char>(kPairs[pair]);
    }
    if (u >= 10) {
        const unsigned pair = static_cast<unsigned>(u) * 2;
        *--p = static_cast<Char>(kPairs[pair + 1]);
        *--p = static_cast<Char>(kPairs[pair]);
    } else {
        *--p = static_cast<Char>('0' + u);
    }
    if (negative)
        *--p = '-';
    return p;
}

// A number's text right-aligned in width, or width stars when it is longer.
QString justified(const QString& text, qsizetype width)
{
    if (text.size() > width)
        return QString(std::max<qsizetype>(width, 0), QLatin1Char('*'));
    return text.rightJustified(width, QLatin1Char(' '));
}

} // namespace

namespace {

// The mantissa of n rounded to `places` as fixedInWidth writes it, for what its own test does not
// take (a quotient held in place, fewer places than the number has, a big mantissa): false when
// it does not fit 64 bits, and the text is then made the long way.
// A quotient held in place to fewer places than its own: round()'s 128-bit rounding in place, its
// result a plain mantissa but for the largest quotients. False when n is no such quotient or the
// result does not fit 64 bits. Inline in STR's ways: STR(a / b, w, d) takes it on every division.
[[gnu::always_inline]] inline bool heldRounded(const ZuvNumber& n, int places, std::int64_t& mantissa)
{
    const int decimals = n.decimals();
    if (!ZuvNumberOps::held(n) || places < 0 || places >= 40 || places >= decimals || decimals - places > 38)
        return false;
    const SignedWide v = ZuvNumberOps::wide(n);
    const int k = decimals - places;
    Wide rem;
    Wide q = divideByPow10(v < 0 ? 0 - static_cast<Wide>(v) : static_cast<Wide>(v), k, rem);
    if (rem >= kPow10Wide[k] - rem)
        ++q;
    if (q > static_cast<Wide>(std::numeric_limits<std::int64_t>::max()))
        return false;
    mantissa = v < 0 ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
    return true;
}

[[gnu::noinline]] bool roundedMantissa(const ZuvNumber& n, int places, std::int64_t& mantissa)
{
    const int decimals = n.decimals();
    if (ZuvNumberOps::held(n) && places >= 0 && places < decimals && decimals - places <= 38)
        return heldRounded(n, places, mantissa);
    if (!n.fitsInt64() || places < decimals || places >= 40 || !zuvScaleSmall(n.smallMantissa(), places - decimals, mantissa)) {
        // Fewer places than the number has (or a big mantissa): rounded first.
        const ZuvNumber r = n.round(places);
        if (!r.fitsInt64() || places < 0 || places >= 40)
            return false;
        mantissa = r.smallMantissa();
    }
    return true;
}

// The blanks of a justified number's text made zeros, after its minus; stars left as they are.
QString zeroFilled(QString text)
{
    const qsizetype size = text.size();
    qsizetype blanks = 0;
    while (blanks < size && text.constData()[blanks] == u' ')
        ++blanks;
    if (blanks == 0 || blanks == size)
        return text;
    QChar* o = text.data();
    const bool negative = o[blanks] == u'-';
    if (negative)
        o[0] = u'-';
    std::fill(o + (negative ? 1 : 0), o + blanks + (negative ? 1 : 0), QChar(u'0'));
    return text;
}

} // namespace

// Inline in its two callers: STR and STRZERO reach it through them for every number they write.
template<bool kZeros, bool kTrim>
[[gnu::always_inline]] inline QString ZuvNumberOps::inWidth(const ZuvNumber& n, int places, qsizetype width)
{
    // Mostly a small mantissa with no more decimals than the places: scaled inline, the rest out of
    // the way.
    std::int64_t mantissa;
    if (n.m_big || places < n.m_decimals || places >= 40 || !zuvScaleSmall(n.m_small, places - n.m_decimals, mantissa))
        [[unlikely]] {
        if (!heldRounded(n, places, mantissa) && !roundedMantissa(n, places, mantissa)) {
            if constexpr (kTrim) {
                QString text = n.fixed(places);
                return text.size() > width ? QString(std::max<qsizetype>(width, 0), QLatin1Char('*')) : text;
            }
            return kZeros ? zeroFilled(justified(n.fixed(places), width)) : justified(n.fixed(places), width);
        }
    }
    return zuvMantissaInWidth<kZeros, kTrim>(mantissa, places, width);
}

QString ZuvNumber::fixedInWidth(int places, qsizetype width) const
{
    return ZuvNumberOps::inWidth<false>(*this, places, width);
}

QString ZuvNumber::fixedInWidthZeroed(int places, qsizetype width) const
{
    return ZuvNumberOps::inWidth<true>(*this, places, width);
}

QString ZuvNumber::fixedInWidthTrimmed(int places, qsizetype width) const
{
    return ZuvNumberOps::inWidth<false, true>(*this, places, width);
}

namespace {

// The text of a number's digits written on the stack, in a short text's buffer.
QString digitText(const char* digits, qsizetype size)
{
    QString text = zuvUnwrittenText(size, size);
    char16_t* out = text.data_ptr().data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(digits[i]);
    return text;
}

} // namespace

QString ZuvNumber::fixed(int places) const
{
    const ZuvNumber r = round(places);
    if (!r.m_big && places >= 0 && places < 40) {
        // Small values: digits written into a stack buffer, one allocation for the text.
        char buffer[64];
        char* end = buffer + sizeof buffer;
        char* p = smallFixed(r.m_small, places, end);
        return digitText(p, static_cast<qsizetype>(end - p));
    }
    std::string digits;
    bool negative;
    if (!r.m_big) {
        negative = r.m_small < 0;
        std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(r.m_small) : static_cast<std::uint64_t>(r.m_small);
        digits = std::to_string(u);
    } else {
        cpp_int a = ZuvNumberOps::mantissa(r);
        negative = a < 0;
        if (negative)
            a = -a;
        digits = a.str();
    }
    if (places > 0 && static_cast<int>(digits.size()) < places + 1)
        digits.insert(0, static_cast<size_t>(places + 1 - static_cast<int>(digits.size())), '0');
    if (places > 0)
        digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
    if (negative)
        digits.insert(digits.begin(), '-');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

QString ZuvNumber::toString() const
{
    if (!m_big && m_decimals < 40) {
        // The exact digits without the trailing zeros, written on the stack: one allocation.
        char buffer[64];
        char* end = buffer + sizeof buffer;
        const char* p = smallFixed(m_small, m_decimals, end);
        if (m_decimals > 0) {
            while (end[-1] == '0')
                --end;
            if (end[-1] == '.')
                --end;
            if (end - p == 2 && p[0] == '-' && p[1] == '0')
                return QStringLiteral("0");
        }
        return digitText(p, static_cast<qsizetype>(end - p));
    }
    QString text = fixed(m_decimals);
    if (m_decimals >= 1) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u'0')
            --end;
        if (end > 0 && text[end - 1] == u'.')
            --end;
        text.truncate(end);
        if (text == u"-0")
            text = QStringLiteral("0");
    }
    return text;
}

std::int64_t ZuvNumber::toInt() const
{
    if (!m_big) {
        if (m_decimals == 0)
            return m_small;
        if (m_decimals > 18)
            return 0;
        return m_small / kPow10[m_decimals];
    }
    cpp_int q = ZuvNumberOps::mantissa(*this);
    if (m_decimals > 0)
        q /= pow10Big(m_decimals);
    if (q > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (q < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(q);
}

double ZuvNumber::toDouble() const
{
    return toString().toDouble();
}

bool ZuvNumber::isInteger() const
{
    if (m_decimals == 0)
        return true;
    if (!m_big && m_decimals <= 18)
        return m_small % kPow10[m_decimals] == 0;
    cpp_int m = ZuvNumberOps::mantissa(*this);
    return m % pow10Big(m_decimals) == 0;
}

namespace {

template<typename A, typename B>
int order(const A& a, const B& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int ZuvNumber::compareSlow(const ZuvNumber& other) const
{
    const int d = std::max(m_decimals, other.m_decimals);
    if (!m_big && !other.m_big) {
        std::int64_t a, b;
        if (zuvScaleSmall(m_small, d - m_decimals, a) && zuvScaleSmall(other.m_small, d - other.m_decimals, b))
            return order(a, b);
    }
    if (m_decimals == other.m_decimals) {
        // The same scale (quotients all have it): the mantissas compared where they are.
        if (!ZuvNumberOps::shared(*this) && !ZuvNumberOps::shared(other))
            return order(ZuvNumberOps::wide(*this), ZuvNumberOps::wide(other));
        if (ZuvNumberOps::held(*this) || ZuvNumberOps::held(other))
            return order(ZuvNumberOps::mantissa(*this), ZuvNumberOps::mantissa(other));
        if (m_big && other.m_big)
            return order(m_big->value, other.m_big->value);
        if (m_big)
            return order(m_big->value, other.m_small);
        if (other.m_big)
            return order(m_small, other.m_big->value);
    }
    const cpp_int a = ZuvNumberOps::at(*this, d);
    const cpp_int b = ZuvNumberOps::at(other, d);
    return a < b ? -1 : (a > b ? 1 : 0);
}

size_t qHash(const ZuvNumber& number, size_t seed)
{
    return qHash(number.toString(), seed);
}

} // namespace zuv

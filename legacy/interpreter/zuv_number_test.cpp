/*
 * Checks the exact decimal type against literal texts, against the same sums worked out in boost
 * big integers, and against a plainer formatter kept here as a reference. Two tables drive
 * parameterised tests, one for resulting texts and one for failure messages; the remaining tests
 * sweep edge values or fixed-seed random operands through helpers shared by several tests. A sweep
 * builds a number, runs the operation, and compares digits, scale and text with a reference that
 * shares as little arithmetic as possible with the code under test. The helpers stop at their
 * first mismatch, and the sweeps that use them must ask for that failure themselves and leave
 * their loops.
 */
#include "legacy/interpreter/zuv_number.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number_text.h"
#include "legacy/interpreter/zuv_text_shelf.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace zuv;

namespace {

// Parses a literal, so a malformed text throws here. The tables therefore call it inside lambdas,
// where a throw lands in the running test and not in static initialisation.
ZuvNumber N(const char* text)
{
    return ZuvNumber::parse(QString::fromLatin1(text));
}

// One row of the text table. The work sits in a std::function so that it runs in the test body,
// with the table itself holding nothing but names, closures and literals.
struct TextCase
{
    // Becomes the test's name in googletest, so it must be unique, not empty, and made of letters,
    // digits or underscores.
    const char* name;
    std::function<QString()> compute;
    const char* expected;
};

// Carries the row to the test body through GetParam(); it needs no set-up because each row builds
// its own numbers.
class ZuvNumberTextTest : public ::testing::TestWithParam<TextCase>
{};

TEST_P(ZuvNumberTextTest, GivesText)
{
    // The left side is a std::string, so the literal is compared by content and not by address.
    EXPECT_EQ(GetParam().compute().toStdString(), GetParam().expected);
}

// Rows that pin down a rule rather than a sum: a third times three gives 28 nines, because the
// quotient was already cut to 28 places; 3 / 2e28 is 1.5 units of the last place and goes to the
// even 2, while 1 / 2e28 is half a unit and goes to the even 0. Rounding to places works
// differently, half away from zero, so -2.5 gives -3.
const TextCase kTextCases[] = {
    // Fixed texts at the digit-count edges: one, two and three whole digits, a whole part of zero,
    // signs, the widest mantissas, and the right-aligned form.
    {"FixedOneDigit", [] { return N("7").fixed(0); }, "7"},
    {"FixedTwoDigits", [] { return N("10").fixed(0); }, "10"},
    {"FixedThreeDigits", [] { return N("100").fixed(0); }, "100"},
    {"FixedZero", [] { return N("0").fixed(0) + QLatin1Char('|') + N("0").fixed(2); }, "0|0.00"},
    {"FixedFractionOnly", [] { return N("-0.05").fixed(2) + QLatin1Char('|') + N("0.5").fixed(3); }, "-0.05|0.500"},
    {"FixedDigitsAcrossThePoint", [] { return N("123456.789").fixed(3) + QLatin1Char('|') + N("-98.7").fixed(1); }, "123456.789|-98.7"},
    {"FixedWidest", [] { return N("9223372036854775807").fixed(0) + QLatin1Char('|') + N("-9223372036854775808").fixed(0); },
     "9223372036854775807|-9223372036854775808"},
    {"FixedWidestWithDecimals", [] { return N("-9223372036854775.808").fixed(3); }, "-9223372036854775.808"},
    {"FixedInWidth", [] { return N("42").fixedInWidth(0, 6) + QLatin1Char('|') + N("-3.14159").fixedInWidth(2, 7); },
     "    42|  -3.14"},
    {"TextOfWholeNumbersAndTrailingZeros", [] {
         // Several texts share one row, each closed by a bar so that a missing or stray digit
         // can't slide into its neighbour. Trailing zeros go (1.50 gives 1.5), whole numbers keep
         // theirs (10, -100), and -0.00 loses its sign.
         QString all;
         for (const char* text : {"0", "10", "-100", "9223372036854775807", "-9223372036854775808", "1.50", "100.00", "-0.00", "-20.0"})
             all += N(text).toString() + QLatin1Char('|');
         return all;
     },
     "0|10|-100|9223372036854775807|-9223372036854775808|1.5|100|0|-20|"},
    {"ParseKeepsDecimals", [] { return N("1.50").fixed(N("1.50").decimals()); }, "1.50"},
    {"ParseLeadingPoint", [] { return N("-.5").toString(); }, "-0.5"},
    {"ParseTrailingPoint", [] { return QString::number(N("12.").decimals()); }, "0"},
    {"ParseExponent", [] { return N("2e3").toString(); }, "2000"},
    {"ParseNegativeExponentDecimals", [] { return QString::number(N("1.5e-7").decimals()); }, "8"},
    {"ParsePlusSign", [] { return N("+7").toString(); }, "7"},
    {"SumIsExact", [] { return (N("0.1") + N("0.2")).toString(); }, "0.3"},
    {"ThirdTimesThree", [] { return (N("1") / N("3") * N("3")).toString(); }, "0.9999999999999999999999999999"},
    {"TwoThirds", [] { return (N("2") / N("3")).toString(); }, "0.6666666666666666666666666667"},
    {"OneEighth", [] { return (N("1") / N("8")).toString(); }, "0.125"},
    {"TieGoesOdd", [] { return (N("3") / N("2e28")).toString(); }, "0.0000000000000000000000000002"},
    {"TieGoesEven", [] { return (N("1") / N("2e28")).toString(); }, "0"},
    {"DivisionHas28Places", [] { return QString::number((N("6") / N("3")).decimals()); }, "28"},
    {"DivisionTextIsShort", [] { return (N("6") / N("3")).toString(); }, "2"},
    {"RemainderSignOfLeft", [] { return (N("-7") % N("2")).toString(); }, "-1"},
    {"RemainderNegativeDivisor", [] { return (N("7") % N("-2")).toString(); }, "1"},
    {"RemainderFraction", [] { return (N("5.5") % N("2")).toString(); }, "1.5"},
    {"RemainderOfSamePlaces", [] { return (N("-5.50") % N("2.00")).fixed(2); }, "-1.50"},
    {"RemainderKeepsPlaces", [] { return QString::number((N("5.50") % N("2.00")).decimals()); }, "2"},
    {"RemainderOfSmallest", [] { return (ZuvNumber::fromInt(std::numeric_limits<std::int64_t>::min()) % N("7")).toString(); }, "-1"},
    {"RoundHalfUp", [] { return N("2.5").round(0).toString(); }, "3"},
    {"RoundHalfDownNegative", [] { return N("-2.5").round(0).toString(); }, "-3"},
    {"RoundExact", [] { return N("1.005").round(2).toString(); }, "1.01"},
    {"RoundHundreds", [] { return N("1234.5").round(-2).toString(); }, "1200"},
    {"RoundHundredsUp", [] { return N("1250").round(-2).toString(); }, "1300"},
    {"RoundMinusHalf", [] { return N("-0.5").round(0).toString(); }, "-1"},
    {"RoundEighth", [] { return N("0.125").round(2).toString(); }, "0.13"},
    {"RoundThousands", [] { return N("12345").round(-3).toString(); }, "12000"},
    // mantissas past 64 bits (28-place quotients) round to a small or a big result
    // quotients rounded to 28 places, ties to even
    {"DivideThird", [] { return (N("1") / N("3")).toString(); }, "0.3333333333333333333333333333"},
    {"DivideTwoThirdsNegative", [] { return (N("-2") / N("3")).toString(); }, "-0.6666666666666666666666666667"},
    {"DivideNegativeDivisor", [] { return (N("2") / N("-3")).toString(); }, "-0.6666666666666666666666666667"},
    {"DivideTieToEvenDown", [] { return (N("0.0000000000000000000000000001") / N("2")).toString(); }, "0"},
    {"DivideTieToEvenUp", [] { return (N("0.0000000000000000000000000003") / N("2")).toString(); }, "0.0000000000000000000000000002"},
    {"DivideTieNegative", [] { return (N("-0.0000000000000000000000000003") / N("2")).toString(); }, "-0.0000000000000000000000000002"},
    {"DivideFinerThanPlaces", [] { return (N("0.00000000000000000000000000006") / N("1")).toString(); }, "0.0000000000000000000000000001"},
    {"DivideLargeQuotient", [] { return (N("9223372036854775807") / N("0.5")).toString(); }, "18446744073709551614"},
    {"DivideWideDividend", [] { return (N("-9223372036854775808") / N("7")).toString(); }, "-1317624576693539401.1428571428571428571428571429"},
    {"DivideBigQuotient", [] { return (N("-1000000000") / N("7")).toString(); }, "-142857142.8571428571428571428571428571"},
    {"DivideScaledDivisor", [] { return (N("10") / N("0.000000000000000000000000000000000000003")).toString(); },
     "3333333333333333333333333333333333333333.3333333333333333333333333333"},
    {"DivideHugeDivisor", [] { return (N("1") / N("9223372036854775807000000000000000000000")).toString(); }, "0"},
    {"RoundBigHalfUp", [] { return N("2.5000000000000000000000000000").round(0).toString(); }, "3"},
    {"RoundBigHalfNegative", [] { return N("-2.5000000000000000000000000000").round(0).toString(); }, "-3"},
    {"RoundBigBelowHalf", [] { return N("-2.4999999999999999999999999995").round(0).toString(); }, "-2"},
    {"RoundQuotient", [] { return (N("20") / N("3")).round(3).toString(); }, "6.667"},
    {"RoundQuotientNegative", [] { return N("-6.6666666666666666666666666667").round(2).toString(); }, "-6.67"},
    {"RoundBigStaysBig", [] { return N("123456789012345678901.23456789").round(3).toString(); }, "123456789012345678901.235"},
    {"RoundBigPastInt128", [] { return N("100000000000000000000000000000000000000.5").round(0).toString(); },
     "100000000000000000000000000000000000001"},
    {"RoundBigToInt64Edge", [] { return N("-9223372036854775808.4999999999").round(0).toString(); }, "-9223372036854775808"},
    {"RoundBigPastInt64", [] { return N("9223372036854775807.5000000000").round(0).toString(); }, "9223372036854775808"},
    {"FixedPads", [] { return N("1.5").fixed(2); }, "1.50"},
    {"FixedLeadingZero", [] { return N("0.07").fixed(3); }, "0.070"},
    {"FixedRoundsUp", [] { return N("0.5").fixed(0); }, "1"},
    {"FixedNoNegativeZero", [] { return N("-0.004").fixed(2); }, "0.00"},
    {"FixedNegativePlaces", [] { return N("1234.5").fixed(-2); }, "1200"},
    {"ToStringTrims", [] { return ZuvNumber::fromInt(150, 2).toString(); }, "1.5"},
    {"ToStringZero", [] { return ZuvNumber::fromInt(0, 3).toString(); }, "0"},
    {"ToStringNegative", [] { return ZuvNumber::fromInt(-5, 1).toString(); }, "-0.5"},
    {"ProductKeepsDecimals", [] { return (N("2") * N("1.50")).fixed(2); }, "3.00"},
    {"DoubleIntegralKeepsOneDecimal", [] { return ZuvNumber::fromDouble(100.0).fixed(1) + "/" + QString::number(ZuvNumber::fromDouble(100.0).decimals()); }, "100.0/1"},
    {"DoubleTenth", [] { return ZuvNumber::fromDouble(0.1).toString(); }, "0.1"},
    {"DoubleThird", [] { return ZuvNumber::fromDouble(1.0 / 3.0).toString(); }, "0.3333333333333333"},
    {"DoubleHuge", [] { return ZuvNumber::fromDouble(1e21).toString(); }, "1000000000000000000000"},
    {"DoubleTiny", [] { return ZuvNumber::fromDouble(1.5e-7).toString(); }, "0.00000015"},
    {"FiveEMinus1000", [] { return QString::number(N("5e-1000").decimals()); }, "1000"},
    {"BigSum", [] { return (N("9223372036854775807") + N("1")).toString(); }, "9223372036854775808"},
    {"BigProduct", [] { return (N("123456789012") * N("987654321098")).toString(); }, "121932631136585886175176"},
    {"BigBackToSmall", [] { return (N("9223372036854775808") - N("1")).toString(); }, "9223372036854775807"},
    {"ToIntTruncates", [] { return QString::number(N("-2.7").toInt()); }, "-2"},
    {"ToIntClamps", [] { return QString::number(N("1e30").toInt()); }, "9223372036854775807"},
};

// Names each instance after its row, so a failure reads as the case's name and not as an index.
INSTANTIATE_TEST_SUITE_P(Examples, ZuvNumberTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the failure table: an action that must throw, and the whole message it must carry.
struct FailureCase
{
    const char* name;
    std::function<void()> run;
    // Compared in full, including the rejected input that a parse failure repeats after the colon,
    // blanks and all.
    const char* message;
};

class ZuvNumberFailureTest : public ::testing::TestWithParam<FailureCase>
{};

// Passes when the action throws one of the two error types with the expected text. An exception of
// another type leaves the body and googletest reports it as a failure.
TEST_P(ZuvNumberFailureTest, FailsWithMessage)
{
    // The narrower-named error is caught first, so the test works whether or not it derives from
    // the other. The table mixes both kinds and does not tell them apart by type.
    try {
        GetParam().run();
        // Reached when the action returned normally; without it a missing error would pass
        // unnoticed.
        FAIL() << "no failure";
    } catch (const ZuvNumberError& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
}

// The limits are tested one step outside: 1e1001, 1001 places and -1001 places fail, whereas the
// text table accepts an exponent of -1000. The zero divisors also come as 0.00 and under a big
// dividend, which the inline remainder leaves to the general one because it takes only a positive
// divisor.
const FailureCase kFailures[] = {
    {"Comma", [] { N("1,5"); }, "Neispravan broj: 1,5"},
    {"LeadingBlank", [] { N(" 1"); }, "Neispravan broj:  1"},
    {"EmptyText", [] { N(""); }, "Neispravan broj: "},
    {"LonePoint", [] { N("."); }, "Neispravan broj: ."},
    {"HugeExponent", [] { N("1e1001"); }, "Preveliki decimalni eksponent"},
    {"RoundTooFar", [] { N("1").round(1001); }, "Neispravne decimale"},
    {"FixedTooFar", [] { N("1").fixed(-1001); }, "Neispravne decimale"},
    {"TextOfTooManyDecimals", [] { ZuvNumber::fromInt(1, 1001).toString(); }, "Neispravne decimale"},
    {"DivisionByZero", [] { N("5") / N("0"); }, "Deljenje nulom"},
    {"RemainderByZero", [] { N("5") % N("0.00"); }, "Deljenje nulom"},
    {"BigRemainderByZero", [] { N("1e30") % N("0"); }, "Deljenje nulom"},
};

// The suite prefix differs from the text table's, so the two sets can be filtered apart.
INSTANTIATE_TEST_SUITE_P(Errors, ZuvNumberFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the promise that form does not matter: (150, 2) and (15, 1) are one value with two
// representations.
TEST(ZuvNumberTest, EqualAndHashedByValueNotByForm)
{
    EXPECT_EQ(N("1.50"), N("1.5"));
    // A hash container needs equal keys to hash alike; if the two forms differed here, a value
    // stored as 1.50 could not be found as 1.5.
    EXPECT_EQ(qHash(N("1.50")), qHash(N("1.5")));
    // Equality must not come from normalising on input: the parsed number still has its two
    // places.
    EXPECT_EQ(N("1.50").decimals(), 2);
    // The places differ, so this goes through the slow comparison, which has to align the two
    // scales before it can order them.
    EXPECT_LT(N("-1"), N("0.5"));
    EXPECT_GT(N("1e30"), N("9223372036854775807"));
}

TEST(ZuvNumberTest, QuotientsOrderedByValue)
{
    // Quotients carry many places, so their mantissas are large: compared as they are, against
    // each other and against numbers of the same places whose mantissa is small.
    const ZuvNumber third = N("1") / N("3");
    // Mantissa 5 at 28 places: the same scale as a quotient, but small enough for the plain 64-bit
    // form.
    const ZuvNumber tiny = N("0.0000000000000000000000000005");
    // Guards the purpose of the mixed cases below. With equal places no rescaling is needed, and
    // what is tested is a large mantissa directly against a small one.
    ASSERT_EQ(tiny.decimals(), third.decimals());
    // Expected is exactly -1, 0 or 1, because the comparison is checked for the value and not
    // merely for its sign.
    struct Case
    {
        ZuvNumber a;
        ZuvNumber b;
        int expected;
    };
    // The equal pairs are reached by different routes: 1/3 and 2/6 round to the same 28 places,
    // while 5/10 carries 28 places and 0.5 just one, so that pair has to be matched across scales.
    const Case cases[] = {
        {third, N("2") / N("6"), 0},
        {third, N("2") / N("3"), -1},
        {N("-2") / N("3"), third, -1},
        {N("999") / N("100"), N("1001") / N("100"), -1},
        {third, tiny, 1},
        {tiny, third, -1},
        {-tiny, N("-1") / N("3"), 1},
        {N("5") / N("10"), N("0.5"), 0},
        {N("12345") / N("100"), N("123.45"), 0},
    };
    // Each pair is tried both ways round, so a shortcut that looks at the left operand's form
    // alone would show up as a broken mirror image.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.compareTo(c.b), c.expected) << c.a.toString().toStdString() << " : " << c.b.toString().toStdString();
        EXPECT_EQ(c.b.compareTo(c.a), -c.expected);
    }
}

// Wholeness is a matter of value, not of places: 2.000 has three and still counts. 2.25 is exact
// in binary, so the conversion to double has no rounding to excuse.
TEST(ZuvNumberTest, IsIntegerByValue)
{
    EXPECT_TRUE(N("2.000").isInteger());
    EXPECT_FALSE(N("2.5").isInteger());
    EXPECT_DOUBLE_EQ(N("2.25").toDouble(), 2.25);
}

using boost::multiprecision::cpp_int;

// Exact for exponents past 18, where a 64-bit power would overflow. A k of zero or less gives 1,
// so callers must settle the direction of a shift before they call.
cpp_int pow10(int k)
{
    cpp_int p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

// The exact quotient of (ma, da) / (mb, db) at 28 places, ties to even, worked out in big integers.
cpp_int referenceQuotient(std::int64_t ma, int da, std::int64_t mb, int db)
{
    // (ma / 10^da) / (mb / 10^db) x 10^28 is rearranged into one fraction of whole numbers, so
    // nothing is lost before the single division below.
    cpp_int n = cpp_int(ma) * pow10(db + 28);
    cpp_int d = cpp_int(mb) * pow10(da);
    cpp_int q = n / d;
    // Division truncates toward zero, so the remainder's magnitude tells how far the true quotient
    // lies beyond q, whatever the signs.
    cpp_int r = abs(n - q * d);
    const cpp_int absD = abs(d);
    // Doubling the remainder avoids halving an odd divisor. For -2 / 3, q ends in 6, r is 2 and 4
    // > 3, so it moves to 7. A remainder of exactly half moves only an odd q: 1.5 units go to 2,
    // 0.5 stays 0. The step's direction comes from the operands, since a q of 0 has no sign left.
    if (r * 2 > absD || (r * 2 == absD && (q & 1) != 0))
        q += (n.sign() * d.sign());
    return q;
}

// Half away from zero, of a mantissa at `decimals` places to `places` places.
cpp_int referenceRound(const cpp_int& m, int decimals, int places)
{
    // Going to as many or more places just appends zeros, which is exact. It also keeps the
    // exponent below positive.
    if (places >= decimals)
        return m * pow10(places - decimals);
    const cpp_int p = pow10(decimals - places);
    // Truncates toward zero; the dropped part is weighed next.
    cpp_int q = m / p;
    // Half itself moves away from zero. -2.5 is mantissa -25 at one place: p is 10, q is -2, the
    // rest doubled is 10, so q becomes -3. The sign is taken from m because q may be 0, as for
    // -0.5, which must give -1.
    if (abs(m - q * p) * 2 >= p)
        q += m.sign();
    return q;
}

// The operands are laid out so that the power of ten between dividend and divisor, db - da + 28,
// runs from -10 to 40: the scaling falls on either side and goes well past what 128 bits hold.
TEST(ZuvNumberTest, QuotientsAndTheirRoundingMatchBigIntegerArithmetic)
{
    // Quotients of small operands are worked out in 128 bits: every sign, the 64-bit edges, divisors
    // near 2^63, operands with places on either side, and the roundings STR and ROUND ask of them.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // The one mantissa whose magnitude has no positive counterpart in 64 bits, so code that
    // negates before dividing is caught here.
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t mantissas[] = {1, -1, 2, 3, -3, 7, 10, 100000, -99999, 123456789, 1000000000000000000LL,
                                      -999999999999999999LL, max, min, max - 1, min + 1, 4611686018427387904LL};
    // Places of the dividend; those past 28 make the quotient coarser than its operand, so digits
    // of the dividend itself are rounded off.
    const int places[] = {0, 1, 3, 10, 19, 20, 30, 38};
    for (std::int64_t ma : mantissas) {
        for (std::int64_t mb : mantissas) {
            for (int da : places) {
                for (int db : {0, 2, 12}) {
                    const ZuvNumber a = ZuvNumber::fromInt(ma, da);
                    const ZuvNumber b = ZuvNumber::fromInt(mb, db);
                    const ZuvNumber q = a / b;
                    // Worked out from the raw mantissas and places, not from the number objects,
                    // so an error in the type can't leak into what is expected.
                    const cpp_int expected = referenceQuotient(ma, da, mb, db);
                    const std::string where = std::to_string(ma) + "e-" + std::to_string(da) + " / " + std::to_string(mb)
                                              + "e-" + std::to_string(db);
                    // The scale is 28 even when the division comes out even; trimming zeros is
                    // left to the text functions.
                    ASSERT_EQ(q.decimals(), 28) << where;
                    ASSERT_EQ(q.mantissaText(), expected.str()) << where;
                    // From no places up to the quotient's own 28, where rounding must change
                    // nothing.
                    for (int p : {0, 2, 3, 9, 10, 27, 28}) {
                        const ZuvNumber r = q.round(p);
                        ASSERT_EQ(r.decimals(), p) << where << " round " << p;
                        // The reference rounds the quotient already rounded to 28 places, not the
                        // exact fraction. That is the rule being tested: rounding sees just the
                        // stored number.
                        ASSERT_EQ(r.mantissaText(), referenceRound(expected, 28, p).str()) << where << " round " << p;
                    }
                }
            }
        }
    }
}

// The fixed text of a mantissa at `places` places, from its decimal digits.
std::string referenceFixed(const cpp_int& m, int places)
{
    // Digits are taken without the sign, so the padding and the point can be placed by counting
    // from the right.
    std::string digits = cpp_int(abs(m)).str();
    if (places > 0) {
        // Ensures a digit in front of the point: mantissa -5 at two places is "5", padded to
        // "005", then split into "0.05" and given its minus.
        if (static_cast<int>(digits.size()) < places + 1)
            digits.insert(0, static_cast<size_t>(places + 1 - static_cast<int>(digits.size())), '0');
        // The size is read after the padding, so the position can't be negative.
        digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
    }
    // The sign comes from the rounded mantissa, which is why -0.004 at two places reads 0.00 with
    // no minus.
    return (m < 0 ? "-" : "") + digits;
}

// Compares against text built by string handling alone. The last three places exceed 18, so
// mantissas other than zero may outgrow 64 bits while being scaled and have to take another way to
// the same text.
TEST(ZuvNumberTest, FixedTextsInAWidthMatchTheirDigits)
{
    // STR's text: rounded half away from zero to the places, right-aligned in the width, or stars
    // when longer; the length is worked out before the digits are written into the result.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Zero, both signs, and values just around a new digit, where a miscounted length would shift
    // the text or turn it into stars.
    const std::int64_t mantissas[] = {0, 1, -1, 5, -5, 9, 10, 99, 100, 999, -1000, 123456, -654321, 99999999, 1000000000,
                                      4999999999LL, max, min, max / 10, min / 100};
    for (std::int64_t m : mantissas) {
        for (int decimals : {0, 1, 2, 3, 5, 18}) {
            for (int places : {0, 1, 2, 3, 4, 10, 19, 25, 30}) {
                for (qsizetype width : {1, 3, 6, 10, 14, 25, 40}) {
                    // Rounding comes before layout, as it can add a digit: 9.99 at one place is
                    // 10.0, one character longer than 9.9.
                    const std::string text = referenceFixed(referenceRound(cpp_int(m), decimals, places), places);
                    // A text exactly as long as the width fits; stars start at one character more,
                    // and they fill the width.
                    const std::string expected = static_cast<qsizetype>(text.size()) > width
                                                     ? std::string(static_cast<size_t>(width), '*')
                                                     : std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
                    ASSERT_EQ(ZuvNumber::fromInt(m, decimals).fixedInWidth(places, width).toStdString(), expected)
                        << m << "e-" << decimals << " at " << places << " in " << width;
                }
            }
        }
    }
}

TEST(ZuvNumberTest, ZeroedTextsInAWidthAreTheBlankOnesWithZeros)
{
    // STRZERO's text of STR's: the blanks before the digits made zeros, the minus of a negative
    // number first; stars as they are. Small mantissas, quotients held in place and big ones.
    const auto zeroed = [](std::string text) {
        // Counts the padding, since the first character that isn't a blank is the minus, a digit
        // or a star.
        const size_t blanks = text.find_first_not_of(' ');
        // Nothing to replace: the text fills its width or is all stars, or it is empty.
        if (blanks == 0 || blanks == std::string::npos)
            return text;
        const bool negative = text[blanks] == '-';
        std::string digits = text.substr(blanks + (negative ? 1 : 0));
        // The zeros make up the original length. "  -3.14" has 7 characters, 4 of them digits and
        // point and one a minus, so two zeros are added: "-003.14".
        return (negative ? "-" : "") + std::string(text.size() - digits.size() - (negative ? 1 : 0), '0') + digits;
    };
    // Chosen to land in each storage form, because the zeroed text must not depend on how the
    // mantissa is kept.
    std::vector<ZuvNumber> numbers;
    for (const char* text : {"0", "7", "-7", "42", "-0.04", "12.5", "-12.5", "999.995", "-1.5", "123456789",
                             "-9223372036854775807", "123456789012345678901234567890", "-12345678901234567.25"})
        numbers.push_back(N(text));
    // Signs come from the dividend in one quotient and from the divisor in another. Some divide
    // evenly (3 / 3, -14 / 7), so a mantissa at 28 places ending in zeros is covered too.
    for (int k = 1; k <= 7; ++k) {
        numbers.push_back(ZuvNumber::fromInt(k) / ZuvNumber::fromInt(3));
        numbers.push_back(ZuvNumber::fromInt(-2 * k) / ZuvNumber::fromInt(7));
        numbers.push_back(ZuvNumber::fromInt(100003 * k) / ZuvNumber::fromInt(-3));
    }
    for (const ZuvNumber& n : numbers) {
        for (int places : {0, 1, 2, 3, 4, 19, 30}) {
            for (qsizetype width : {1, 2, 3, 4, 5, 6, 8, 10, 13, 16, 25, 40}) {
                // The expected text derives from the blank-padded form, so this test checks that
                // the two agree; the digits themselves are checked elsewhere.
                const std::string blank = n.fixedInWidth(places, width).toStdString();
                const QString text = n.fixedInWidthZeroed(places, width);
                ASSERT_EQ(text.toStdString(), zeroed(blank)) << n.toString().toStdString() << " at " << places << " in " << width;
                // Reads the unit just past the text. QString promises a terminator there, and a
                // function that fills its own buffer has to write it.
                ASSERT_EQ(text.utf16()[text.size()], 0);
            }
        }
    }
}

TEST(ZuvNumberTest, FixedTextsInAWidthAtEveryDigitCount)
{
    // The width is worked out from the mantissa's digit count: every count's first and last
    // mantissa, either sign, with fewer, as many and more places than digits.
    std::vector<std::int64_t> mantissas;
    // Walks through 1, 10, 100 and so on up to 10^18, the largest power of ten a signed 64-bit
    // integer holds.
    std::int64_t power = 1;
    for (int k = 0; k <= 18; ++k) {
        // Around each power lie the last mantissa of one digit count and the first of the next:
        // 999, 1000 and 1001, with 1999 for a value further inside.
        for (std::int64_t m : {power - 1, power, power + 1, 2 * power - 1})
            mantissas.insert(mantissas.end(), {m, -m});
        // Skips the final multiplication, since 10^19 would overflow the signed integer.
        if (k < 18)
            power *= 10;
    }
    mantissas.insert(mantissas.end(), {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()});
    for (std::int64_t m : mantissas) {
        for (int places : {0, 1, 2, 5, 9, 17, 18, 19, 20, 39}) {
            // The number is built with as many decimals as are asked for, so no rounding happens
            // and the mantissa's own digit count decides the length.
            const std::string text = referenceFixed(referenceRound(cpp_int(m), places, places), places);
            const qsizetype exact = static_cast<qsizetype>(text.size());
            // The three widths around the limit: one too narrow gives stars, the exact one has no
            // padding, one wider has a single blank. For a one-character text the first is a width
            // of zero, hence an empty result.
            for (qsizetype width : {exact - 1, exact, exact + 1}) {
                const std::string expected =
                    exact > width ? std::string(static_cast<size_t>(std::max<qsizetype>(width, 0)), '*')
                                  : std::string(static_cast<size_t>(width - exact), ' ') + text;
                ASSERT_EQ(ZuvNumber::fromInt(m, places).fixedInWidth(places, width).toStdString(), expected)
                    << m << "e-" << places << " in " << width;
            }
        }
    }
}

// Everything a program can see of a number: its digits, scale and sign, its texts at the places
// STR and ROUND ask for, and how it orders, hashes and adds against the same value.
void expectSameNumber(const ZuvNumber& fast, const ZuvNumber& big, const std::string& where)
{
    // Assertions end this helper alone, not its caller; a caller that loops must check for a fatal
    // failure afterwards.
    ASSERT_EQ(fast.decimals(), big.decimals()) << where;
    ASSERT_EQ(fast.mantissaText(), big.mantissaText()) << where;
    ASSERT_EQ(fast.sign(), big.sign()) << where;
    // Both ways must also agree on the storage form. A result that fits 64 bits belongs in the
    // plain integer, which the inline arithmetic and the zero test rely on.
    ASSERT_EQ(fast.fitsInt64(), big.fitsInt64()) << where;
    ASSERT_EQ(fast.toString(), big.toString()) << where;
    // Compared in both directions, as the two operands may arrive in different forms.
    ASSERT_EQ(fast.compareTo(big), 0) << where;
    ASSERT_EQ(big.compareTo(fast), 0) << where;
    // Follows from their being equal; a hash taken from the storage instead of the value would
    // fail here.
    ASSERT_EQ(qHash(fast), qHash(big)) << where;
    ASSERT_EQ(fast.toInt(), big.toInt()) << where;
    ASSERT_EQ(fast.isInteger(), big.isInteger()) << where;
    ASSERT_EQ((-fast).mantissaText(), (-big).mantissaText()) << where;
    // The digits have to cancel completely and drop back into the plain form, because isZero() is
    // false as long as a big or held part is present.
    ASSERT_TRUE((fast - big).isZero()) << where;
    // The added 1 has no decimals, so at 28 places it must first be scaled to 10^28 before the
    // mantissas are summed.
    ASSERT_EQ((fast + ZuvNumber::fromInt(1)).mantissaText(), (big + ZuvNumber::fromInt(1)).mantissaText()) << where;
    // Multiplies by -0.3: the sign flips and a large mantissa gets larger.
    ASSERT_EQ((fast * ZuvNumber::fromInt(-3, 1)).mantissaText(), (big * ZuvNumber::fromInt(-3, 1)).mantissaText()) << where;
    // A difference of one unit in the 28th place, the finest step a quotient has, must still order
    // correctly.
    ASSERT_EQ(fast.compareTo(big + ZuvNumber::fromInt(1, 28)), -1) << where;
    ASSERT_EQ((big + ZuvNumber::fromInt(1, 28)).compareTo(fast), 1) << where;
    ASSERT_EQ(fast.truncated().mantissaText(), big.truncated().mantissaText()) << where;
    for (int p = 0; p <= 8; ++p) {
        ASSERT_EQ(fast.round(p).mantissaText(), big.round(p).mantissaText()) << where << " round " << p;
        ASSERT_EQ(fast.fixed(p), big.fixed(p)) << where << " fixed " << p;
        ASSERT_EQ(fast.fixedInWidth(p, 24), big.fixedInWidth(p, 24)) << where << " width " << p;
    }
    // Two places more than a quotient carries, so zeros are appended to a mantissa that is already
    // large.
    ASSERT_EQ(fast.fixed(30), big.fixed(30)) << where;
    const ZuvNumber copy = fast; // a held mantissa copies and goes as a plain one
    // The target starts out plain and is then overwritten, so assignment must not treat a held
    // high word as a pointer to a shared integer and count references on it.
    ZuvNumber assigned = ZuvNumber::fromInt(5);
    assigned = copy;
    ASSERT_EQ(assigned.mantissaText(), big.mantissaText()) << where;
}

// Runs one division both ways and compares everything observable. The divisor must not be zero;
// callers deal with that case first.
void expectQuotientAsInBigIntegers(const ZuvNumber& a, const ZuvNumber& b)
{
    // Spells out both operands as mantissa and places, enough to rebuild a failing pair by hand.
    const std::string where = a.mantissaText() + "e-" + std::to_string(a.decimals()) + " / " + b.mantissaText() + "e-"
                              + std::to_string(b.decimals());
    expectSameNumber(a / b, a.quotientInBigIntegers(b), where);
}

TEST(ZuvNumberTest, QuotientsOfMachineWordsAreTheBigIntegerQuotients)
{
    // Operands that fit a machine word are divided in hardware and their quotient of up to 126
    // bits held in place: the same digits, scale, sign and rounding as the big integers give, at
    // the edges of every way (the word's ends and one past, quotients at 2^126 and one past).
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::vector<ZuvNumber> operands;
    // 8507059173 and 8507059174 straddle the limit for a mantissa held in place: divided by 1 they
    // become themselves times 10^28, and 2^126 is about 8507059173.02 x 10^28. The first stays
    // just under it, the second passes it.
    const std::int64_t mantissas[] = {0, 1, -1, 2, 3, -3, 6, 7, 9, 10, -10, 11, 100, 1000, 99999, 123456789,
                                      1000000000000000000LL, -999999999999999999LL, 8507059173LL, 8507059174LL,
                                      -8507059173LL, -8507059174LL, 85070591730LL, max, min, max - 1, min + 1,
                                      4611686018427387904LL, 3037000499LL, 922337203685477580LL};
    // Each mantissa at several scales, so the same digits meet with the dividend finer, the
    // divisor finer, and both alike.
    for (std::int64_t m : mantissas) {
        for (int decimals : {0, 1, 2, 3, 5, 8})
            operands.push_back(ZuvNumber::fromInt(m, decimals));
    }
    // One past the word, either sign, and a quotient's own 28 places.
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "18446744073709551616", "0.3333333333333333333333333333",
                             "85070591730234615865843651857942052864", "1e-8", "100000000", "-12.34567890"})
        operands.push_back(N(text));
    // Quotients serve as operands again, so a division also starts from a mantissa that is held in
    // place and not parsed.
    operands.push_back(N("1") / N("3"));
    operands.push_back(N("-2") / N("7"));
    for (const ZuvNumber& a : operands) {
        for (const ZuvNumber& b : operands) {
            // The list holds zero at several scales. Each must be refused whatever the dividend,
            // and the helper can't be used for them because it divides.
            if (b.isZero()) {
                EXPECT_THROW((void)(a / b), ZuvError);
                continue;
            }
            expectQuotientAsInBigIntegers(a, b);
            // The helper's assertion merely returned from the helper. Without this check one
            // broken rule would be reported again for thousands of further pairs.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // A quotient just under 2^126 is held, one just over it is not; both read the same.
    EXPECT_EQ((ZuvNumber::fromInt(8507059173LL) / ZuvNumber::fromInt(1)).toString(), "8507059173");
    EXPECT_EQ((ZuvNumber::fromInt(-8507059174LL) / ZuvNumber::fromInt(1)).toString(), "-8507059174");
    // Rounds a held mantissa to 0.333, five characters, and pads it to twelve.
    EXPECT_EQ((ZuvNumber::fromInt(1) / ZuvNumber::fromInt(3)).fixedInWidth(3, 12).toStdString(), "       0.333");
}

// An operand of a random length up to the machine word, either sign, at scales 0-8.
ZuvNumber randomOperand(std::mt19937_64& random)
{
    // Draws the length first, so short operands come up as often as long ones; raw 64-bit draws
    // would almost all be huge. Length 0 is handled apart because shifting a 64-bit value by 64 is
    // undefined. At most 63 bits remain, so the negation below can't overflow.
    const int bits = static_cast<int>(random() % 64);
    std::int64_t m = bits == 0 ? 0 : static_cast<std::int64_t>(random() >> (64 - bits));
    if (random() & 1)
        m = -m;
    return ZuvNumber::fromInt(m, static_cast<int>(random() % 9));
}

TEST(ZuvNumberTest, RandomQuotientsOfMachineWordsAreTheBigIntegerQuotients)
{
    // Operands of every length up to the machine word, either sign and scales 0-8, against the
    // big integer quotient; the seed is fixed so a failure repeats.
    std::mt19937_64 random(20261230);
    auto operand = [&] { return randomOperand(random); };
    // Enough draws to mix operand lengths, signs and scales in combinations the hand-picked lists
    // don't have.
    for (int i = 0; i < 20000; ++i) {
        const ZuvNumber a = operand();
        ZuvNumber b = operand();
        // A zero divisor is replaced, not skipped, so each round tests a division; adding 1 keeps
        // the replacement above zero.
        if (b.isZero())
            b = ZuvNumber::fromInt(static_cast<std::int64_t>(random() % 1000) + 1, static_cast<int>(random() % 9));
        expectQuotientAsInBigIntegers(a, b);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ZuvNumberTest, QuotientsWhoseScaledDividendJustFitsAreTheBigIntegerQuotients)
{
    // A dividend scaled to the quotient's places either fits 128 bits and is divided in hardware,
    // or is not and goes the long way: at every scale, the largest magnitude that fits, one past
    // it and their neighbours, either sign, over small and large divisors.
    for (int k = 0; k <= 38; ++k) {
        // The whole part of 2^128 / 10^k, the point at which a mantissa times 10^k stops fitting
        // 128 bits. For k = 38 it is 3, since 3 x 10^38 is below 2^128 and 4 x 10^38 is above.
        const cpp_int limit = (cpp_int(1) << 128) / cpp_int(boost::multiprecision::pow(cpp_int(10), k));
        const std::int64_t max = std::numeric_limits<std::int64_t>::max();
        std::vector<std::int64_t> mantissas = {1, -1, 3, max, std::numeric_limits<std::int64_t>::min()};
        // Gives the four mantissas from limit - 2 to limit + 1, so both sides of the boundary are
        // covered.
        for (int step = -1; step <= 2; ++step) {
            const cpp_int m = limit - 1 + step;
            // Keeps those that a number can hold in its plain form. For k below 20 the boundary
            // lies beyond 64 bits and the fixed mantissas above stand alone.
            if (m > 0 && m <= max)
                mantissas.insert(mantissas.end(), {static_cast<std::int64_t>(m), -static_cast<std::int64_t>(m)});
        }
        // k = the divisor's places - the dividend's + 28.
        const int dividendPlaces = k <= 28 ? 28 - k : 0;
        // Splits k so that neither count of places is negative: k = 10 gives 18 and 0, k = 38
        // gives 0 and 10, and divisor - dividend + 28 returns k both times.
        const int divisorPlaces = k <= 28 ? 0 : k - 28;
        for (std::int64_t m : mantissas) {
            for (std::int64_t d : {std::int64_t{1}, std::int64_t{-3}, std::int64_t{7}, max, std::int64_t{1000000007}}) {
                expectQuotientAsInBigIntegers(ZuvNumber::fromInt(m, dividendPlaces), ZuvNumber::fromInt(d, divisorPlaces));
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// STR's text in a width as the number's own function wrote it before its digits were written a
// pair a store: kept as the reference the faster one must match.
namespace previous {

// Digit count without a loop or a division. It returns 0 for zero, which the caller evens out by
// asking for at least one whole digit.
int decimalDigits(std::uint64_t u)
{
    static constexpr std::uint64_t kPowers[] = {1ULL,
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
    // Bit length; the | 1 is there because counting the leading zeros of 0 is undefined.
    const int bits = 64 - __builtin_clzll(u | 1);
    // 1233 / 4096 is close to log10(2), so this turns bits into digits, at most one off. The
    // comparison with the power settles it: 999 and 1000 both have 10 bits and give t = 3, but 999
    // is below 10^3 and counts 3 digits, 1000 counts 4. With 64 bits t is 19, the table's last
    // index.
    const int t = (bits * 1233) >> 12;
    return t + 1 - (u < kPowers[t] ? 1 : 0);
}

// Writes the text backwards so that it ends just before `end`, and returns its first character.
// The caller must have worked out the length and left that much room in front; nothing is checked
// here and no terminator is written.
template<typename Char>
Char* smallFixed(std::int64_t mantissa, int places, Char* end)
{
    Char* p = end;
    const bool negative = mantissa < 0;
    // Negated as unsigned, because the smallest 64-bit value has a magnitude of 2^63, which the
    // signed type can't hold.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    // The two digits of n stand at 2n and 2n + 1, so one division by 100 yields two characters.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    if (places > 0) {
        int i = places;
        // An odd number of places gives up one digit first, so the rest goes in pairs. For -3140
        // at three places: '0', then the pair 14, the point, 3 and the minus, which reads -3.140.
        if (i & 1) {
            *--p = static_cast<Char>('0' + u % 10);
            u /= 10;
            --i;
        }
        // Counts places, not remaining digits, so zeros are still written once u has run out:
        // mantissa 5 at two places gives the pair 05.
        for (; i > 0; i -= 2) {
            const unsigned pair = static_cast<unsigned>(u % 100) * 2;
            u /= 100;
            *--p = static_cast<Char>(kPairs[pair + 1]);
            *--p = static_cast<Char>(kPairs[pair]);
        }
        *--p = '.';
    }
    // The whole part, down to a last one or two digits that are handled apart so that no leading
    // zero is written.
    while (u >= 100) {
        const unsigned pair = static_cast<unsigned>(u % 100) * 2;
        u /= 100;
        *--p = static_cast<Char>(kPairs[pair + 1]);
        *--p = static_cast<Char>(kPairs[pair]);
    }
    // A final pair here; the other branch also covers u = 0 and writes the single 0 in front of
    // the point.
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

// Multiplies by 10^k if the result fits 64 bits. It expects k not to be negative, and `out` has a
// meaning just when it returns true.
bool scaleSmall(std::int64_t v, int k, std::int64_t& out)
{
    if (k == 0) {
        out = v;
        return true;
    }
    // 10^19 is beyond the signed range, so nothing but zero can be scaled that far.
    if (k > 18)
        return v == 0 ? (out = 0, true) : false;
    std::int64_t power = 1;
    for (int i = 0; i < k; ++i)
        power *= 10;
    // The built-in stores the wrapped product even when it overflows; the returned flag is what
    // tells the caller to ignore it.
    return !__builtin_mul_overflow(v, power, &out);
}

QString fixedInWidth(const ZuvNumber& n, int places, qsizetype width)
{
    std::int64_t mantissa;
    // The order of the tests matters: the small mantissa may be read once fitsInt64() holds, and
    // the difference of places is known not to be negative before it is used as a power.
    if (!n.fitsInt64() || places < n.decimals() || places >= 40
        || !scaleSmall(n.smallMantissa(), places - n.decimals(), mantissa)) {
        // Rounding often brings a large mantissa back into 64 bits: a third at three places is
        // just 333. Such a number then joins the fast way below.
        const ZuvNumber r = n.round(places);
        // What is still too large, or has places outside 0 to 39, is laid out by the general text
        // function and padded as a string.
        if (!r.fitsInt64() || places < 0 || places >= 40) {
            const QString t = n.fixed(places);
            // A width below zero counts as zero, so the stars become an empty text.
            if (t.size() > width)
                return QString(std::max<qsizetype>(width, 0), QLatin1Char('*'));
            return t.rightJustified(width, QLatin1Char(' '));
        }
        mantissa = r.smallMantissa();
    }
    const std::uint64_t u = mantissa < 0 ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    // Minus, then the point with its places, then at least one whole digit. -314 at two places: 1
    // + 3 + 1 = 5, as in -3.14; 5 at two places: 0 + 3 + 1 = 4, as in 0.05.
    const qsizetype size = (mantissa < 0 ? 1 : 0) + (places > 0 ? places + 1 : 0) + std::max(decimalDigits(u) - places, 1);
    // Decided before anything is written. Past this line the width is at least the size, so the
    // backward writing can't run out of the front.
    if (size > width)
        return QString(std::max<qsizetype>(width, 0), QLatin1Char('*'));
    QString text = zuvUnwrittenText(width, width + 8);
    char16_t* out = text.data_ptr().data();
    static constexpr std::uint64_t kFourBlanks = 0x0020002000200020ULL;
    // Blanks go in four at a time, so the last store may run up to three units too far, into the
    // digits' place and even past the text. That is why the blanks come first and the digits
    // overwrite them.
    for (qsizetype i = 0; i < width - size; i += 4)
        std::memcpy(out + i, &kFourBlanks, sizeof kFourBlanks);
    smallFixed(mantissa, places, out + width);
    // Written last for the same reason: with width 6 and one digit, the second store of blanks
    // covers units 4 to 7 and with them this one.
    out[width] = u'\0';
    return text;
}

} // namespace previous

// The previous way's text with its blanks made zeros after the minus (STRZERO), or without them
// (LTRIM of STR); stars as they are.
QString zeroedAsBefore(const QString& text)
{
    // Counts the padding; a text of stars has none and passes through unchanged.
    qsizetype blanks = 0;
    while (blanks < text.size() && text[blanks] == u' ')
        ++blanks;
    // Also takes the empty text of a width of zero or less, where there is nothing to rebuild.
    if (blanks == 0 || blanks == text.size())
        return text;
    const bool negative = text[blanks] == u'-';
    const QString digits = text.mid(blanks + (negative ? 1 : 0));
    // Keeps the total length while the minus moves to the front: "  -7" becomes "-007".
    return (negative ? QStringLiteral("-") : QString()) + QString(text.size() - digits.size() - (negative ? 1 : 0), u'0') + digits;
}

QString trimmedAsBefore(const QString& text)
{
    // Drops just the blanks in front, so stars and texts that fill their width come back whole.
    qsizetype blanks = 0;
    while (blanks < text.size() && text[blanks] == u' ')
        ++blanks;
    return text.mid(blanks);
}

// Checks one number, places and width in all three layouts, once through the member functions and
// once through the inline templates. The kept formatter supplies the expected text, and the zeroed
// and trimmed forms are derived from it by string handling.
void expectFixedInWidthAsBefore(const ZuvNumber& n, int places, qsizetype width)
{
    const QString now = n.fixedInWidth(places, width);
    const QString before = previous::fixedInWidth(n, places, width);
    const std::string where = n.mantissaText() + "e-" + std::to_string(n.decimals()) + " at " + std::to_string(places) + " in "
                              + std::to_string(width);
    ASSERT_EQ(now, before) << where;
    // The result has exactly the width asked for, whether padded or starred, and is empty for a
    // negative one.
    ASSERT_EQ(now.size(), std::max<qsizetype>(width, 0));
    ASSERT_EQ(now.utf16()[now.size()], 0) << where;
    // STR's other two ways give the same digits, blanks, zeros and stars.
    const QString zeroed = n.fixedInWidthZeroed(places, width);
    ASSERT_EQ(zeroed, zeroedAsBefore(before)) << where << " zeroed";
    ASSERT_EQ(zeroed.utf16()[zeroed.size()], 0) << where << " zeroed";
    const QString trimmed = n.fixedInWidthTrimmed(places, width);
    ASSERT_EQ(trimmed, trimmedAsBefore(before)) << where << " trimmed";
    ASSERT_EQ(trimmed.utf16()[trimmed.size()], 0) << where << " trimmed";
    // The built-ins' inline way, whichever way it takes, gives the same three texts.
    const QString inlined[] = {zuvFixedInWidth<false, false>(n, places, width), zuvFixedInWidth<true, false>(n, places, width),
                               zuvFixedInWidth<false, true>(n, places, width)};
    // Must stay in the order of the array above: plain, zeroed, trimmed. The index is all that
    // pairs a template form with its expected text.
    const QString* const expected[] = {&now, &zeroed, &trimmed};
    for (size_t form = 0; form < std::size(inlined); ++form) {
        ASSERT_EQ(inlined[form], *expected[form]) << where << " inline, form " << form;
        ASSERT_EQ(inlined[form].utf16()[inlined[form].size()], 0) << where << " inline, form " << form;
    }
}

// Combines the storage forms with places from -2 to 40, so that the general layout is entered from
// both ends of the range the fast one handles, 0 to 39.
TEST(ZuvNumberTest, FixedTextsInAWidthAsThePreviousWay)
{
    // Every digit count's ends on either side of 32 bits, the word's ends, held quotients and
    // shared big mantissas, at places below, at and past their own and widths that fit, that just
    // fit and that do not.
    std::vector<ZuvNumber> numbers;
    // 4294967295 and 4294967296 lie on either side of 2^32, where a formatter that treats short
    // mantissas apart would change its way.
    std::vector<std::int64_t> mantissas = {0, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                           4294967295LL, 4294967296LL, 4294967294LL, 2147483648LL, 42949672950LL};
    std::int64_t power = 1;
    for (int k = 0; k <= 18; ++k) {
        // Adds a value in the middle of each digit count. The largest, 5 x 10^18, still fits the
        // signed 64 bits.
        for (std::int64_t m : {power - 1, power, power + 1, 5 * power, 2 * power - 1})
            mantissas.insert(mantissas.end(), {m, -m});
        if (k < 18)
            power *= 10;
    }
    for (std::int64_t m : mantissas) {
        for (int decimals : {0, 1, 2, 3, 9, 18})
            numbers.push_back(ZuvNumber::fromInt(m, decimals));
    }
    // Divisors that leave repeating digits, one that ends (-8), and one with places of its own, so
    // quotients of varied size and sign are rounded into the widths.
    for (const char* text : {"1", "-2", "100000", "8507059173", "-99999999999"}) {
        for (const char* divisor : {"3", "7", "-8", "0.03"})
            numbers.push_back(N(text) / N(divisor));
    }
    for (const char* text : {"123456789012345678901234567890.5", "-99999999999999999999.995", "0.00000000000000000000000000000000000000000049"})
        numbers.push_back(N(text));
    for (const ZuvNumber& n : numbers) {
        // Few places drop digits and may round up into a longer text; many places append zeros
        // until the mantissa no longer fits 64 bits.
        for (int places : {-2, -1, 0, 1, 2, 3, 4, 8, 9, 10, 17, 19, 20, 28, 38, 39, 40}) {
            // Negative and zero widths must give an empty text, not an error.
            for (qsizetype width : {-1, 0, 1, 2, 3, 6, 10, 11, 12, 14, 15, 20, 21, 25, 40, 45, 60}) {
                expectFixedInWidthAsBefore(n, places, width);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// Fills the gaps between the chosen edges with ordinary values: up to 11 places against up to 9
// decimals, so rounding down and scaling up both occur, in widths from 0 to 29.
TEST(ZuvNumberTest, RandomFixedTextsInAWidthAsThePreviousWay)
{
    std::mt19937_64 random(1230);
    for (int i = 0; i < 50000; ++i) {
        // Length first, then that many bits, so that each digit count turns up; the zero length
        // avoids a shift by 64.
        const int bits = static_cast<int>(random() % 64);
        std::int64_t m = bits == 0 ? 0 : static_cast<std::int64_t>(random() >> (64 - bits));
        if (random() & 1)
            m = -m;
        const ZuvNumber n = ZuvNumber::fromInt(m, static_cast<int>(random() % 10));
        expectFixedInWidthAsBefore(n, static_cast<int>(random() % 12), static_cast<qsizetype>(random() % 30));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Starts from quotients, whose 28 places mean that nearly each text needs rounding from a long
// mantissa; places of 29 to 31 append zeros instead.
TEST(ZuvNumberTest, RandomQuotientsInAWidthAsThePreviousWay)
{
    // Quotients of operands of every length (held in place, plain, or big), at places from none to
    // past their own 28 and widths from too short to roomy.
    std::mt19937_64 random(20270101);
    auto operand = [&] { return randomOperand(random); };
    for (int i = 0; i < 20000; ++i) {
        const ZuvNumber a = operand();
        ZuvNumber b = operand();
        // The replacement 3 keeps the round useful, since most dividends then give a repeating
        // quotient.
        if (b.isZero())
            b = ZuvNumber::fromInt(3);
        expectFixedInWidthAsBefore(a / b, static_cast<int>(random() % 32), static_cast<qsizetype>(random() % 48));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace

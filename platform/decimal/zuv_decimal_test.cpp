/*
 * Checks the decimal type mostly through tables of input and expected text. Results are compared
 * as text because that shows value and scale together, where compareTo would treat 1.5 and 1.50 as
 * equal. The tables cover parsing, exact arithmetic, rounding at ties, the accepted limits and the
 * screen format. One test sends random operands to a Python process and compares its answers, so
 * that test needs python3 on the PATH.
 */
#include "platform/decimal/zuv_decimal.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

using zuv::ZuvDecimal;
using zuv::ZuvDecimalFormatError;
using zuv::ZuvDecimalRangeError;

namespace {

// Returns the message of a refusal, or a marker that matches no expected message, so a text
// accepted by mistake fails the comparison. Only the format error is caught; the range error is a
// sibling class and would escape to the test.
QString formatFailure(const QString& text)
{
    try {
        ZuvDecimal::parse(text);
    } catch (const ZuvDecimalFormatError& error) {
        return error.message();
    }
    return QStringLiteral("(parsed)");
}

// Takes Latin-1 text; a malformed literal throws and fails the test that used it.
ZuvDecimal d(const char* text)
{
    return ZuvDecimal::parse(QString::fromLatin1(text));
}

} // namespace

TEST(ZuvDecimal, ParsesTheWrittenFormsAndKeepsTheScale)
{
    struct Case { const char* text; const char* asWritten; int scale; };
    // An exponent is folded into the scale: 1.5e3 leaves no places, 15e-3 leaves three. "-0" comes
    // back as "0" because the integer mantissa has no negative zero.
    const Case cases[] = {
        {"12", "12", 0},
        {"-12.50", "-12.50", 2},
        {"1e2", "100", 0},
        {"1.25E-1", "0.125", 3},
        {"0.000", "0.000", 3},
        {"1.5e3", "1500", 0},
        {"15e-3", "0.015", 3},
        {"-0", "0", 0},
        {"1e+2", "100", 0},
        {"007.10", "7.10", 2},
    };
    for (const Case& c : cases) {
        const ZuvDecimal value = d(c.text);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.asWritten)) << c.text;
        EXPECT_EQ(value.scale(), c.scale) << c.text;
    }
}

TEST(ZuvDecimal, RefusesMalformedTextsWithTheirMessage)
{
    // Two kinds of refusal are told apart: a text of the wrong form, and a well-formed number
    // beyond the limits.
    const QString bad = QStringLiteral("Neispravan decimalni broj");
    const QString range = QStringLiteral("Decimalni broj van podržanog opsega");
    struct Case { QString text; QString message; };
    // The text of 257 digits counts as malformed because its length is checked before it is read.
    // The last exponent does not even fit 64 bits, while 129 and -129 fit but pass the limit of
    // 128; all three give the range message.
    const Case cases[] = {
        {QStringLiteral("+1"), bad},
        {QStringLiteral(" 1"), bad},
        {QStringLiteral("1 "), bad},
        {QStringLiteral("1,5"), bad},
        {QStringLiteral("1."), bad},
        {QStringLiteral(".5"), bad},
        {QStringLiteral("1e"), bad},
        {QStringLiteral("--1"), bad},
        {QStringLiteral("1.2.3"), bad},
        {QStringLiteral(""), bad},
        {QStringLiteral("-"), bad},
        {QStringLiteral("١"), bad}, // a digit, but not an ASCII one
        {QString(257, QLatin1Char('1')), bad},
        {QStringLiteral("1e129"), range},
        {QStringLiteral("1e-129"), range},
        {QStringLiteral("0.") + QString(129, QLatin1Char('1')), range},
        {QStringLiteral("1e12345678901234567890"), range},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFailure(c.text), c.message) << c.text.toStdString();
    // The limits themselves are accepted. A positive exponent multiplies the mantissa, so the
    // scale stays 0.
    EXPECT_EQ(d("1e128").scale(), 0);
    // 128 fraction digits and an exponent of -128 give the largest scale a text can have, 128 +
    // 128 = 256.
    EXPECT_EQ(ZuvDecimal::parse(QStringLiteral("0.") + QString(128, QLatin1Char('1')) + QStringLiteral("e-128")).scale(), 256);
}

TEST(ZuvDecimal, SumsDifferencesAndProductsAreExact)
{
    // compareTo checks the value only; the text on the next line also checks that the scale is one
    // place.
    EXPECT_EQ((d("0.1") + d("0.2")).compareTo(d("0.3")), 0);
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), QStringLiteral("0.3"));
    // Mixed scales: 150 - 200 = -50 at scale 2, printed with a zero before the point.
    EXPECT_EQ((d("1.50") - d("2")).toString(), QStringLiteral("-0.50"));
    // Operands of one scale keep it.
    EXPECT_EQ((d("1.25") + d("-1.25")).toString(), QStringLiteral("0.00"));
    EXPECT_EQ((d("-0.10") - d("0.05")).toString(), QStringLiteral("-0.15"));
    // The mantissa has 22 digits, more than 64 bits hold, and the carry runs through all of them.
    EXPECT_EQ((d("99999999999999999999.99") + d("0.01")).toString(), QStringLiteral("100000000000000000000.00"));
    EXPECT_EQ((d("7") - d("12")).toString(), QStringLiteral("-5"));
    EXPECT_EQ((d("1.25") * d("-0.4")).toString(), QStringLiteral("-0.500"));
    // Two places times two places give four, and none of the product's digits may be lost.
    EXPECT_EQ((d("99999999999999999999.99") * d("99999999999999999999.99")).toString(),
        QStringLiteral("9999999999999999999998000000000000000000.0001"));
    // Equal values with different scales compare as equal, since compareTo goes through a
    // subtraction there.
    EXPECT_EQ(d("1.50").compareTo(d("1.5")), 0);
    EXPECT_EQ(d("-1").compareTo(d("0.001")), -1);
    EXPECT_EQ(d("2").compareTo(d("1.999")), 1);
    EXPECT_EQ((-d("0")).sign(), 0);
}

// A zero side takes the larger scale of the two, whichever side it is on.
TEST(ZuvDecimal, AZeroSideKeepsTheLargerScale)
{
    // Covers both ways through the operators: the shortcut that returns one side as it is, and the
    // full path when the zero has more places. "0.000" + "1.25" has to take the full path, or the
    // result would be "1.25" instead of "1.250".
    const struct
    {
        const char* a;
        char op;
        const char* b;
        const char* result;
    } cases[] = {
        {"0", '+', "1.25", "1.25"},   {"1.25", '+', "0", "1.25"},   {"0.000", '+', "1.25", "1.250"},
        {"1.25", '+', "0.000", "1.250"}, {"0.00", '+', "0.0", "0.00"}, {"0", '-', "1.25", "-1.25"},
        {"1.25", '-', "0", "1.25"},   {"0.000", '-', "1.25", "-1.250"}, {"1.25", '-', "0.000", "1.250"},
        {"0.00", '-', "0", "0.00"},   {"-0", '-', "0.0", "0.0"},
    };
    for (const auto& c : cases) {
        // The operator is picked by the op character; anything but a plus subtracts.
        const ZuvDecimal r = c.op == '+' ? d(c.a) + d(c.b) : d(c.a) - d(c.b);
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.result)) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

TEST(ZuvDecimal, ASumInPlaceIsTheSumOneByOne)
{
    // No values at all still give a valid zero at scale 0.
    EXPECT_EQ(ZuvDecimal::sum({}).toString(), QStringLiteral("0"));
    const ZuvDecimal a = d("1.5"), b = d("2.25"), c = d("-0.75"), e = d("7"), big = d("99999999999999999999999999.999");
    // 150 + 225 - 75 = 300 at scale 2; the trailing zeros stay because the largest scale is kept.
    EXPECT_EQ(ZuvDecimal::sum({&a, &b, &c}).toString(), QStringLiteral("3.00"));
    // The same pointer given twice counts twice.
    EXPECT_EQ(ZuvDecimal::sum({&e, &e}).toString(), QStringLiteral("14"));
    // Mixes scales 0 to 3 and repeats a value too large for 64 bits, so both branches of the
    // summing loop run.
    const std::vector<const ZuvDecimal*> mixed{&a, &big, &c, &e, &big, &b};
    ZuvDecimal oneByOne;
    for (const ZuvDecimal* v : mixed)
        oneByOne = oneByOne + *v;
    EXPECT_EQ(ZuvDecimal::sum(mixed).toString(), oneByOne.toString());
    // A fixed text as well, because sum() and operator+ could agree with each other and both be
    // wrong. The small values make 10 and twice the big one is 0.002 below 2 * 10^26.
    EXPECT_EQ(oneByOne.toString(), QStringLiteral("200000000000000000000000009.998"));
}

TEST(ZuvDecimal, DivisionRoundsHalfAwayFromZero)
{
    struct Case { const char* n; const char* divisor; int precision; const char* quotient; };
    // At precision 0 the truncated quotient of 2 / 3 is 0 in each sign combination, so these rows
    // check that the direction of rounding comes from the operands. 1 / 8 at 2 places is an exact
    // tie, 12.5 hundredths, and moves away from zero.
    const Case cases[] = {
        {"1", "3", 12, "0.333333333333"},
        {"1", "3", 0, "0"},
        {"2", "3", 0, "1"},
        {"-2", "3", 0, "-1"},
        {"2", "-3", 0, "-1"},
        {"-2", "-3", 0, "1"},
        {"1", "8", 2, "0.13"},
        {"-1", "8", 2, "-0.13"},
        {"11723.45", "117.2345", 12, "100.000000000000"},
        {"0.5", "0.25", 1, "2.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d(c.n).divide(d(c.divisor), c.precision).toString(), QString::fromLatin1(c.quotient))
            << c.n << " / " << c.divisor;
    // Without an argument the precision is 12, even for operands without decimals.
    EXPECT_EQ(d("1").divide(d("3")).scale(), 12);
}

TEST(ZuvDecimal, DivisionByZeroIsReportedBeforeThePrecision)
{
    try {
        // Both arguments are bad here. The catch takes only the format error, so a precision check
        // that ran first would let its range error escape and fail the test.
        d("1").divide(d("0.00"), 200);
        FAIL() << "divided by zero";
    } catch (const ZuvDecimalFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Deljenje nulom"));
    }
    EXPECT_THROW(d("1").divide(d("3"), 129), ZuvDecimalRangeError);
    EXPECT_THROW(d("1").divide(d("3"), -1), ZuvDecimalRangeError);
    // 128 is still allowed; the two lines above lie one step outside each end of the range.
    EXPECT_NO_THROW(d("1").divide(d("3"), 128));
}

TEST(ZuvDecimal, FixedTextRoundsHalfAwayAndDropsTheSignOfZero)
{
    struct Case { const char* value; int places; const char* text; };
    // "2.3449" shows that rounding happens once, on all digits: 23449 / 100 leaves 49, less than
    // half. Rounding first to 2.345 and then again would give 2.35. "-0.004" and "-0.005" lie on
    // both sides of the point where the sign disappears.
    const Case cases[] = {
        {"2.345", 2, "2.35"},
        {"-2.345", 2, "-2.35"},
        {"2.3449", 2, "2.34"},
        {"-0.004", 2, "0.00"},
        {"-0.005", 2, "-0.01"},
        {"0.005", 2, "0.01"},
        {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},
        {"0.05", 3, "0.050"},
        {"1.5e3", 0, "1500"},
        {"15e-3", 3, "0.015"},
        {"123", 2, "123.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d(c.value).toFixed(c.places), QString::fromLatin1(c.text)) << c.value << " @" << c.places;
    // The largest number of places is allowed here too, and places beyond the value's own scale
    // are filled with zeros.
    EXPECT_EQ(d("1").toFixed(128), QStringLiteral("1.") + QString(128, QLatin1Char('0')));
    EXPECT_THROW(d("1").toFixed(129), ZuvDecimalRangeError);
    EXPECT_THROW(d("1").toFixed(-1), ZuvDecimalRangeError);
}

// Python's decimal module, with half-up (away from zero) rounding, is the reference for random
// operands of the sizes invoices carry.
TEST(ZuvDecimal, AgreesWithPythonDecimalOnRandomOperands)
{
    // The fixed seed gives the same operands on each run, so a mismatch can be reproduced.
    QRandomGenerator random(20261227);
    // The upper bound of bounded() is excluded, so an operand has 1 to 20 whole digits and 0 to 12
    // fraction digits.
    auto operand = [&random] {
        const int whole = random.bounded(1, 21);
        const int fraction = random.bounded(0, 13);
        QString text;
        if (random.bounded(2))
            text += QLatin1Char('-');
        // The first digit may be 0 only when it is the single whole digit, so numbers have no
        // leading zeros.
        text += QString::number(whole == 1 ? random.bounded(10) : random.bounded(1, 10));
        for (int i = 1; i < whole; ++i)
            text += QString::number(random.bounded(10));
        if (fraction > 0) {
            text += QLatin1Char('.');
            for (int i = 0; i < fraction; ++i)
                text += QString::number(random.bounded(10));
        }
        return text;
    };
    QStringList lines;
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        const QString a = operand();
        const QString b = operand();
        // Division by zero has its own test. Skipping before either list grows keeps lines and
        // expected in step, with at most 300 entries.
        if (ZuvDecimal::parse(b).isZero())
            continue;
        const int precision = random.bounded(0, 16);
        const int places = random.bounded(0, 6);
        lines << QStringLiteral("%1 %2 %3 %4").arg(a, b).arg(precision).arg(places);
        const ZuvDecimal x = ZuvDecimal::parse(a);
        const ZuvDecimal y = ZuvDecimal::parse(b);
        // The order of the six results has to match the print call of the script, since whole
        // lines are compared.
        expected << QStringList{(x + y).toString(), (x - y).toString(), (x * y).toString(),
                        x.divide(y, precision).toString(), x.toFixed(places), QString::number(x.compareTo(y))}
                        .join(QLatin1Char(' '));
    }
    // A precision of 400 digits keeps Python's sums and products exact and leaves the quotient far
    // more digits than quantize keeps. plain() drops the minus that Python keeps on a zero,
    // turning "-0.00" into "0.00", as ZuvDecimal has no negative zero.
    const QString script = QStringLiteral(R"(
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 400
getcontext().rounding = ROUND_HALF_UP
def plain(v):
    s = format(v, 'f')
    return '0' + s[2:] if s.startswith('-0') and v == 0 else s
for line in sys.stdin.read().split('\n'):
    if not line: continue
    a, b, p, n = line.split()
    x, y, p, n = Decimal(a), Decimal(b), int(p), int(n)
    q = (x / y).quantize(Decimal(1).scaleb(-p))
    r = x.quantize(Decimal(1).scaleb(-n))
    c = (x > y) - (x < y)
    print(plain(x + y), plain(x - y), plain(x * y), plain(q), plain(r), c)
)");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(python.waitForStarted());
    python.write(lines.join(QLatin1Char('\n')).toLatin1());
    // The script reads its input to the end before it computes, so without closing the channel it
    // would wait until the timeout below.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList answers = QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Has to hold before the loop, which reads both lists by the same index.
    ASSERT_EQ(answers.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], answers[i]) << lines[i].toStdString();
}

// Every screen writes amounts the same way: grouped in threes by ".", "," before the decimals.
TEST(ZuvDecimal, AmountsAreShownGroupedWithADecimalComma)
{
    struct Case
    {
        const char* value;
        int places;
        const char* shown;
    };
    // "999.995" rounds up into a fourth whole digit, so grouping has to work on the rounded text.
    // "123456" with 0 places shows neither a leading separator nor a comma, and "-0.001" loses its
    // sign before it is grouped.
    const Case cases[] = {
        {"3180", 2, "3.180,00"},       {"900.00", 2, "900,00"},          {"100.000000000000", 2, "100,00"},
        {"5000", 2, "5.000,00"},       {"1234567.891", 2, "1.234.567,89"}, {"-1234.5", 2, "-1.234,50"},
        {"-0.001", 2, "0,00"},         {"999.995", 2, "1.000,00"},       {"0.3333", 4, "0,3333"},
        {"123456", 0, "123.456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuv::zuvAmountText(ZuvDecimal::parse(QString::fromLatin1(c.value)), c.places), QString::fromUtf8(c.shown)) << c.value;
    // Text that is no plain decimal is left as it came.
    for (const char* other : {"", "-", "1.234,50", "abc", "12.", ".5"})
        EXPECT_EQ(zuv::zuvGroupedAmountText(QString::fromLatin1(other)), QString::fromLatin1(other)) << other;
}

// The calculator's key sequences as a user types them, and what the display shows.

#include "tools/engine/alati_kalkulator_state.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuv;

namespace {

// Keys as on the calculator: digits, ",", "+ - × ÷", "=", "±", "q" (x²), "r" (√), "%", "<" (⌫),
// "C", and memory "c" (MC), "m" (MR), "p" (M+), "n" (M−).
QString run(AlatiKalkulatorState& k, const QString& keys)
{
    for (const QChar c : keys) {
        if (c.isDigit())
            k.digit(c.digitValue());
        else if (c == u',')
            k.decimal();
        else if (QStringLiteral("+-×÷").contains(c))
            k.operatorKey(QString(c));
        else if (c == u'=')
            k.equals();
        else if (c == u'±')
            k.negate();
        else if (c == u'q')
            k.square();
        else if (c == u'r')
            k.squareRoot();
        else if (c == u'%')
            k.percent();
        else if (c == u'<')
            k.backspace();
        else if (c == u'C')
            k.clear();
        else if (c == u'c')
            k.memoryClear();
        else if (c == u'm')
            k.memoryRecall();
        else if (c == u'p')
            k.memoryPlus();
        else if (c == u'n')
            k.memoryMinus();
    }
    return k.display();
}

} // namespace

TEST(AlatiKalkulator, KeySequences)
{
    const struct
    {
        const char* keys;
        const char* display;
    } cases[] = {
        {"", "0"},
        {"00", "0"},
        {",", "0,"},
        {",,5", "0,5"},
        {"0,1+0,2=", "0,3"},
        {"1÷3=", "0,3333333333"},
        {"2÷3=", "0,6666666667"},
        {"2+3×4=", "20"},
        {"10--4=", "6"},
        {"10-+4=", "14"},
        {"5÷0=", "Greška"},
        {"5÷0=3", "3"},
        {"5÷0=+2=", "2"},
        {"5÷0+3=", "Greška"},
        {"5÷0+3+", "Greška"},
        {"5÷0+3C7", "7"},
        {"4±r", "Greška"},
        {"1,5q", "2,25"},
        {"0±", "0"},
        {"200+10%=", "200,1"},
        {"12=", "12"},
        {"2+3==", "5"},
        {"2+3=<", "5"},
        {"2+<", "2"},
        {"5±<", "-5"}, // a sign change ends the typing, as an operator does
        {"0,5<", "0,"},
        {"0,5<<", "0"},
        {"123<<<", "0"},
        {"12,", "12,"},
        {"m", "0"},
        {"5pC3pC2nCm", "6"},
        {"5pc9m", "0"},
        {"0,0000000000001±", "-0"},
        {"0,0000000000001", "0,0000000000001"},
        {"1,00000000001×1=", "1"},
        {"9999999×9999999=", "99999980000001"},
    };
    for (const auto& c : cases) {
        AlatiKalkulatorState k;
        EXPECT_EQ(run(k, QString::fromUtf8(c.keys)), QString::fromUtf8(c.display)) << c.keys;
    }
}

TEST(AlatiKalkulator, TypingStopsAtEighteenCharacters)
{
    AlatiKalkulatorState k;
    run(k, QStringLiteral("123456789012345678"));
    EXPECT_EQ(run(k, QStringLiteral("9")), QStringLiteral("123456789012345678"));
    // A comma is still appended to eighteen digits, and no digit after it.
    EXPECT_EQ(run(k, QStringLiteral(",1")), QStringLiteral("123456789012345678,"));

    // After an operator the next digit begins a new number of its own.
    EXPECT_EQ(run(k, QStringLiteral("+9")), QStringLiteral("9"));
}

TEST(AlatiKalkulator, ErrorsAndMemoryStayApart)
{
    AlatiKalkulatorState k;
    run(k, QStringLiteral("7pC5÷0="));
    ASSERT_TRUE(k.isError());
    run(k, QStringLiteral("p")); // Greška counts as 0
    EXPECT_EQ(run(k, QStringLiteral("m")), QStringLiteral("7"));
    EXPECT_FALSE(k.hasPending());

    EXPECT_EQ(AlatiKalkulatorState::format(std::nan("")), QStringLiteral("Greška"));
    EXPECT_EQ(AlatiKalkulatorState::format(HUGE_VAL), QStringLiteral("Greška"));
    EXPECT_EQ(AlatiKalkulatorState::format(-1234.5), QStringLiteral("-1234,5"));
    // Whole values beyond 64 bits still print as plain digits.
    EXPECT_EQ(AlatiKalkulatorState::format(1e20), QStringLiteral("100000000000000000000"));
}

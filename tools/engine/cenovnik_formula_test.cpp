// The price formula: results exact to the last digit, and each fault with its own text.

#include "tools/engine/cenovnik_formula.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Keys must be given in capitals, since the evaluator looks them up that way whatever the case in
// the formula. A repeated key keeps its last value.
CenovnikCene prices(std::initializer_list<std::pair<const char*, const char*>> list)
{
    CenovnikCene values;
    for (const auto& [key, value] : list)
        values.insert(QString::fromLatin1(key), ZuvNumber::parse(QString::fromLatin1(value)));
    return values;
}

// Returns a marker text when nothing is thrown, so a formula wrongly accepted shows as an ordinary
// mismatch. Exceptions of other types pass through to the test framework.
QString failure(const QString& formula, const CenovnikCene& values = {})
{
    try {
        (void)cenovnikFormula(formula, values);
    } catch (const ZuvNumberError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST(CenovnikFormula, EvaluatesExactly)
{
    struct Case
    {
        const char* formula;
        CenovnikCene values;
        const char* text; // the value, trailing zeros left off
    };
    // Thirds show the 28 decimal places and the rounding of the last one: 1/3 ends in 3, 2/3 in 7.
    // The fivefold 1.2 multiplies by 2.48832 and needs 19 digits, more than a double holds.
    const Case cases[] = {
        {"Cena1*1.2", prices({{"CENA1", "100.00"}}), "120"},
        {"cena2 + CENA3", prices({{"CENA2", "1"}, {"CENA3", "2"}}), "3"},
        {"Cena0", prices({{"CENA0", "7"}}), "7"},
        {"Cena10", prices({{"CENA0", "7"}}), "7"},
        {"1/3", {}, "0.3333333333333333333333333333"},
        {"2/3", {}, "0.6666666666666666666666666667"},
        {"-(-Cena1)", prices({{"CENA1", "5"}}), "5"},
        {"+5", {}, "5"},
        {"--2", {}, "2"},
        {"2 + 3 * 4", {}, "14"},
        {"(2 + 3) * 4", {}, "20"},
        {"10 - 4 - 3", {}, "3"},
        {"  Cena1\t*\n( 1 + 0.20 )  ", prices({{"CENA1", "1234567890123.45"}}), "1481481468148.14"},
        {"Cena1 * 1.2 * 1.2 * 1.2 * 1.2 * 1.2", prices({{"CENA1", "99999999999.99"}}), "248831999999.9751168"},
        {"CENA9/4", prices({{"CENA9", "1"}}), "0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cenovnikFormula(QString::fromUtf8(c.formula), c.values).toString(), QString::fromLatin1(c.text)) << c.formula;
    // Unrounded: the decimal places of the operands add up; rounding is the caller's.
    const ZuvNumber wholesale = cenovnikFormula(QStringLiteral("Cena1*1.2"), prices({{"CENA1", "100.00"}}));
    // Two places in 100.00 and one in 1.2 make three. fixed is used because toString leaves the
    // zeros off.
    EXPECT_EQ(wholesale.fixed(wholesale.decimals()), QStringLiteral("120.000"));
    EXPECT_EQ(cenovnikFormula(QStringLiteral("1/3"), {}).decimals(), 28);
}

TEST(CenovnikFormula, EachFaultHasItsText)
{
    // Only Cena1 has a price, so Cena2 is well formed but unknown.
    const CenovnikCene one = prices({{"CENA1", "5"}});
    // The text depends on the stage that stops first. "1." fails in the tokeniser, because the
    // point needs a digit after it; "()" passes it and fails when the closing parenthesis is read
    // as a number.
    const struct
    {
        const char* formula;
        const char* text;
    } cases[] = {
        {"()", "Neispravan broj: )"},
        {"Cena1 + * 2", "Neispravan broj: *"},
        {"Cena1/0", "Deljenje nulom"},
        {"Cena1/(2-2.00)", "Deljenje nulom"},
        {"Cena 1", "Nepodržan izraz"},
        {"1.", "Nepodržan izraz"},
        {".5", "Nepodržan izraz"},
        {"1,5", "Nepodržan izraz"},
        {"Cena1 % 2", "Nepodržan izraz"},
        {"abs(Cena1)", "Nepodržan izraz"},
        {"1e3", "Nepodržan izraz"},
        {"", "Prazan ili predugačak izraz"},
        {"   \t", "Prazan ili predugačak izraz"},
        {"Cena1 +", "Nedostaje vrednost"},
        {"(Cena1", "Nedostaje )"},
        {"Cena2", "Nepoznata cena"},
        {"2 (3)", "Suvišan deo izraza"},
        {"Cena1)", "Suvišan deo izraza"},
        {"Cena11", "Suvišan deo izraza"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(QString::fromUtf8(c.formula), one), QString::fromUtf8(c.text)) << c.formula;
}

TEST(CenovnikFormula, NestingAndLengthLimits)
{
    const auto nested = [](int depth) { return QString(depth, u'(') + u'1' + QString(depth, u')'); };
    // Depth 16 takes 33 tokens and depth 17 takes 35, both well under 80, so only the depth limit
    // can decide here.
    EXPECT_EQ(cenovnikFormula(nested(16), {}).toString(), QStringLiteral("1"));
    EXPECT_EQ(failure(nested(17)), QStringLiteral("Previše zagrada"));
    // Parentheses side by side count their own depth only.
    QString sideBySide = QStringLiteral("(1)");
    // Twenty groups make 3 + 19 * 4 = 79 tokens. One more group would run into the length limit
    // instead of testing depth.
    for (int i = 0; i < 19; ++i)
        sideBySide += QStringLiteral("+(1)");
    EXPECT_EQ(cenovnikFormula(sideBySide, {}).toString(), QStringLiteral("20"));

    // 1 + 1 + ... : 2n - 1 tokens.
    const auto sum = [](int terms) {
        QStringList parts(terms, QStringLiteral("1"));
        return parts.join(u'+');
    };
    // 39 terms are 77 tokens and "+-1" adds three; the value is 39 - 1 = 38.
    EXPECT_EQ(cenovnikFormula(sum(39) + QStringLiteral("+-1"), {}).toString(), QStringLiteral("38")); // 80 tokens
    EXPECT_EQ(failure(sum(41)), QStringLiteral("Prazan ili predugačak izraz"));                         // 81 tokens
    // Too long is found before the text is evaluated, so a later fault does not show first.
    EXPECT_EQ(failure(sum(41) + QStringLiteral("/0")), QStringLiteral("Prazan ili predugačak izraz"));
}

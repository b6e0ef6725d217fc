/*
 * Runs ZuvParameters against a real ZuvRuntime, with a scripted ask function in place of a user.
 * The fixture hands out prepared answers in order and records the questions, so a test can check
 * what was asked, what was stored and how often. Some tests call fields or decode directly; others
 * go through the registered SETPARAM_I by evaluating an expression, which covers the reset and the
 * repeated question as well.
 */
#include "legacy/reports/zuv_parameters.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The members are declared so that the runtime, the counters and the lists exist before params,
// which refers to them, and are destroyed after it.
class Parameters : public ::testing::Test
{
protected:
    Parameters()
        : params(rt, nullptr, {{QStringLiteral("I_RVNAL"), ZuvValue("10")}},
                 [this] {
                     // Stands in for the program's own initialisation. The reset has just removed
                     // the I_ variables, so the blank ones are created again here.
                     ++resets;
                     rt.context().setPublic(QStringLiteral("I_PP"), ZuvValue("     "));
                     rt.context().setPublic(QStringLiteral("I_PP2"), ZuvValue("     "));
                     rt.context().setPublic(QStringLiteral("I_MAG"), ZuvValue("    "));
                 },
                 [this](const QVariantMap& question) {
                     questions.append(question);
                     // When the prepared answers run out, an invalid variant is returned. setParam
                     // takes it as cancelled, so a test with too few answers fails instead of
                     // looping forever.
                     return answers.isEmpty() ? QVariant() : answers.takeFirst();
                 })
    {
        ZuvHelpers(rt).registerAll();
    }
    // The definitions are written as an expression of the interpreted language and evaluated
    // first, so the tests use the same notation as a program.
    QList<QVariantMap> fields(const char* definitions) { return params.fields(rt.expression(QString::fromUtf8(definitions))); }
    // Returns the message of the ZuvError, or a fixed text that matches no expected message, so a
    // missing error shows up in the comparison.
    QString error(const char* definitions)
    {
        try {
            fields(definitions);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    ZuvRuntime rt;
    int resets = 0;
    QList<QVariantMap> questions;
    QList<QVariant> answers;
    ZuvParameters params;
};

TEST_F(Parameters, CodesGiveTheirFields)
{
    rt.context().setPublic(QStringLiteral("I_PP"), ZuvValue("     "));
    rt.context().setPublic(QStringLiteral("I_PP2"), ZuvValue("     "));
    const auto pair = fields("{'P2'}");
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].value(QStringLiteral("label")).toString(), QStringLiteral("Poslovni partner od"));
    EXPECT_EQ(pair[1].value(QStringLiteral("label")).toString(), QStringLiteral("Poslovni partner do"));
    EXPECT_EQ(pair[1].value(QStringLiteral("range_from")).toString(), QStringLiteral("I_PP"));
    EXPECT_EQ(pair[0].value(QStringLiteral("lookup")).toString(), QStringLiteral("S_PP"));
    EXPECT_TRUE(pair[0].value(QStringLiteral("required")).toBool());
    EXPECT_FALSE(fields("{'P2-Y'}")[0].value(QStringLiteral("required")).toBool());
    EXPECT_EQ(fields("{'P2:Kupac'}")[0].value(QStringLiteral("label")).toString(), QStringLiteral("Kupac od"));
    rt.context().setPublic(QStringLiteral("I_RVNAL"), ZuvValue("10"));
    rt.context().setPublic(QStringLiteral("I_RNALOD"), ZuvValue("     "));
    rt.context().setPublic(QStringLiteral("I_RNALDO"), ZuvValue("     "));
    const auto orders = fields("{'NR'}");
    // The kind of the order, the lower number and the upper number, in that order.
    ASSERT_EQ(orders.size(), 3);
    EXPECT_TRUE(orders[0].value(QStringLiteral("readonly")).toBool());
    EXPECT_EQ(orders[1].value(QStringLiteral("fill_range")).toString(), QStringLiteral("I_RNALDO"));
    rt.context().setPublic(QStringLiteral("I_N3"), ZuvValue(0));
    // The label is the rest of the definition after N3, so its leading blank is expected.
    EXPECT_EQ(fields("{'N3 Količina'}")[0].value(QStringLiteral("label")).toString(), QStringLiteral(" Količina"));
    rt.context().setPublic(QStringLiteral("I_KN"), ZuvValue("        "));
    EXPECT_EQ(fields("{'K'}")[0].value(QStringLiteral("width")).toInt(), 8);
    rt.context().setPublic(QStringLiteral("X"), ZuvValue(true));
    // The inner text starts with a brace and is therefore evaluated as an array definition. Its
    // code is empty, so the type comes from the current value of X, which is logical.
    EXPECT_EQ(fields("{\"{'', 'X', 'Oznaka'}\"}")[0].value(QStringLiteral("type")).toString(), QStringLiteral("bool"));
}

TEST_F(Parameters, DefinitionErrors)
{
    EXPECT_EQ(error("{'XYZ'}"), QStringLiteral("SetParam_I: parametar nije podržan: XYZ"));
    EXPECT_EQ(error("{5}"), QStringLiteral("SetParam_I: oznaka mora biti tekst"));
    // NEMA has no value and the empty code names no type, so there is nothing to derive a type
    // from.
    EXPECT_EQ(error("{\"{'', 'NEMA', 'x'}\"}"), QStringLiteral("SetParam_I: nepoznat tip NEMA"));
    EXPECT_EQ(error("{\"{'', 'X'}\"}"), QStringLiteral("SetParam_I: neispravna definicija"));
    EXPECT_EQ(error("{\"{'Q', 'X', 'x'}\"}"), QStringLiteral("SetParam_I: nepodržan tip Q"));
    // Both definitions produce I_DPR.
    EXPECT_EQ(error("{'D', 'D'}"), QStringLiteral("SetParam_I: ponovljeno polje"));
    // One more than the limit; the count is refused before the empty elements are looked at.
    EXPECT_EQ(error("ARRAY(101)"), QStringLiteral("SetParam_I očekuje niz do 100 parametara"));
}

TEST_F(Parameters, DecodesAnswers)
{
    const QVariantMap date{{QStringLiteral("type"), QStringLiteral("date")}};
    EXPECT_EQ(params.decode(date, QStringLiteral("01.02.2024.")).date(), QDate(2024, 2, 1));
    // A blank optional date is an empty date, not an error.
    EXPECT_TRUE(params.decode(date, QStringLiteral(" ")).isEmptyDate());
    auto fails = [this](const QVariantMap& f, const QVariant& v) {
        try {
            params.decode(f, v);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(fails(date, QStringLiteral("1.2.2024")), QStringLiteral("Unesite datum dd.mm.gggg."));
    // The form of the text is right but the day does not exist, so this reaches the second date
    // check.
    EXPECT_EQ(fails(date, QStringLiteral("30.02.2024")), QStringLiteral("Neispravan datum"));
    QVariantMap required = date;
    required.insert(QStringLiteral("required"), true);
    EXPECT_EQ(fails(required, QStringLiteral("")), QStringLiteral("Obavezan unos"));
    const QVariantMap number{{QStringLiteral("type"), QStringLiteral("number")}};
    // The comma is read as a decimal point; 15 with one decimal place is 1.5.
    EXPECT_EQ(params.decode(number, QStringLiteral("1,5")).number(), ZuvNumber::fromInt(15, 1));
    const QVariantMap text{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("width"), 3}};
    EXPECT_EQ(params.decode(text, QStringLiteral("ab")).text(), QStringLiteral("ab "));
    EXPECT_EQ(fails(text, QStringLiteral("abcd")), QStringLiteral("Najviše 3 znakova"));
    // A text is not accepted as a yes or no answer, whatever it says.
    EXPECT_EQ(fails(QVariantMap{{QStringLiteral("type"), QStringLiteral("bool")}}, QStringLiteral("da")),
              QStringLiteral("Očekivan odgovor Da/Ne"));
}

TEST_F(Parameters, AsksAgainWithErrorsUntilTheAnswerPasses)
{
    // A leftover I_ variable, used to show that the reset removes it.
    rt.context().setPublic(QStringLiteral("I_STARO"), ZuvValue(1));
    // The first answer has its ends reversed, 100 to 50, and must be refused; the second one is in
    // order.
    answers = {QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("I_PP"), QStringLiteral("00100")},
                                                                 {QStringLiteral("I_PP2"), QStringLiteral("00050")}}}},
               QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("I_PP"), QStringLiteral("00050")},
                                                                 {QStringLiteral("I_PP2"), QStringLiteral("00100")}}}}};
    EXPECT_TRUE(rt.expression(QStringLiteral("SETPARAM_I({'P2'})")).logical());
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(rt.context().contains(QStringLiteral("I_STARO")));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].value(QStringLiteral("title")).toString(), QStringLiteral("Parametri izveštaja"));
    // The error belongs to the upper field, whose description holds range_from.
    EXPECT_EQ(questions[1].value(QStringLiteral("errors")).toMap().value(QStringLiteral("I_PP2")).toString(),
              QStringLiteral("Šifra do mora biti veća ili jednaka šifri od"));
    EXPECT_EQ(rt.context().get(QStringLiteral("I_PP")).text(), QStringLiteral("00050"));
    EXPECT_FALSE(rt.context().get(QStringLiteral("EXIT_ESC")).logical());
    // The server's defaults were applied at the reset.
    EXPECT_EQ(rt.context().get(QStringLiteral("I_RVNAL")).text(), QStringLiteral("10"));
}

TEST_F(Parameters, BlankUpperBoundLeavesTheRangeOpen)
{
    answers = {QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("I_PP"), QStringLiteral("00100")},
                                                                 {QStringLiteral("I_PP2"), QString()}}}}};
    // The suffix makes both ends optional; without it the blank upper end would fail as a required
    // field before the range is looked at.
    EXPECT_TRUE(rt.expression(QStringLiteral("SETPARAM_I({'P2-Y'})")).logical());
    EXPECT_EQ(questions.size(), 1) << "a blank upper bound is no error";
    EXPECT_EQ(rt.context().get(QStringLiteral("I_PP")).text(), QStringLiteral("00100"));
}

TEST(ParameterRange, WholeNumbersCompareAsNumbersAndOtherTextsByCharacter)
{
    // The cases cover padding, leading zeros, signs, minus zero and a number too long for 64 bits,
    // and then texts that fall back to character order. An empty end counts as below "7" here;
    // setParam skips blank ends before it calls this function.
    const struct
    {
        const char* to;
        const char* from;
        bool below;
    } cases[] = {
        {"10", "7", false},     {"10   ", "7    ", false}, {"7", "10", true},    {"   10", "    7", false},
        {"7", "7", false},      {"007", "7", false},       {"-3", "2", true},    {"2", "-3", false},
        {"-5", "-3", true},     {"-3", "-5", false},       {"-0", "0", false},   {"99999999999999999999", "100", false},
        {"B", "A", false},      {"A", "B", true},          {"10A", "7", true},   {"00050", "00100", true},
        {"1.5", "10", true},    {"", "7", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuvRangeEndBelowStart(QString::fromLatin1(c.to), QString::fromLatin1(c.from)), c.below) << c.to << " / " << c.from;
}

TEST_F(Parameters, AnOrderRangeOfSevenToTenPassesAndTenToSevenIsAskedAgain)
{
    // The kind is answered with its default "10" because I_RVNAL is locked, and another value
    // would add an error of its own.
    const auto range = [](const char* from, const char* to) {
        return QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("I_RVNAL"), QStringLiteral("10")},
                                                                 {QStringLiteral("I_RNALOD"), QString::fromLatin1(from)},
                                                                 {QStringLiteral("I_RNALDO"), QString::fromLatin1(to)}}}};
    };
    // As plain text "10" would sort before "7", so this passes only if the ends are compared as
    // numbers.
    answers = {range("7", "10")};
    EXPECT_TRUE(rt.expression(QStringLiteral("SETPARAM_I({'NR'})")).logical());
    ASSERT_EQ(questions.size(), 1) << "7 to 10 is a range";
    EXPECT_EQ(rt.context().get(QStringLiteral("I_RNALDO")).text().trimmed(), QStringLiteral("10"));

    // The recorded questions accumulate, so they are cleared before the second run is counted.
    questions.clear();
    answers = {range("10", "7"), range("7", "10")};
    EXPECT_TRUE(rt.expression(QStringLiteral("SETPARAM_I({'NR'})")).logical());
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[1].value(QStringLiteral("errors")).toMap().value(QStringLiteral("I_RNALDO")).toString(),
              QStringLiteral("Šifra do mora biti veća ili jednaka šifri od"));
}

TEST_F(Parameters, CancelSetsExitEsc)
{
    answers = {QVariantMap{{QStringLiteral("cancel"), true}}};
    // The definitions are in the third argument, so the first one is ignored. The .F. in sixth
    // place suppresses the reset, which the unchanged counter confirms.
    EXPECT_FALSE(rt.expression(QStringLiteral("SETPARAM_I(-1, -1, {'M'}, , 'Magacin ~', .F.)")).logical());
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(rt.context().get(QStringLiteral("EXIT_ESC")).logical());
}

} // namespace
} // namespace zuv

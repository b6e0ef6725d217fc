// The firm's code rules, case by case: widths, alignment, the modulo-11 check digit, the legacy
// truth values and the code fields of report requests.

#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_code_rules_source.h"

#include "app/server/zuv_global_variables.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

const QString kTooLong5 = QStringLiteral("Sifra je duza od dozvoljenih 5 znakova.");
const QString kModulo = QStringLiteral("Sifra nije po modulu 11.");

// One call of format() with its settings and expected text. Without a fieldWidth the width comes
// from width(), and since the test passes no widths that is 4, 5 or 13.
struct FormatCase
{
    const char* name;
    QVariantMap settings;
    ZuvCodeKind kind;
    QString code;
    std::optional<int> fieldWidth;
    QString result; // or "error: " and the error's text
};

// Turns a refusal into text so that one table can hold both results and errors. Only
// ZuvCodeFormatError is caught; another exception fails the test.
QString outcome(const ZuvCodeRules& rules, const FormatCase& c)
{
    try {
        return rules.format(c.kind, c.code, c.fieldWidth);
    } catch (const ZuvCodeFormatError& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

} // namespace

TEST(ZuvCodeRulesCases, FormatEveryCase)
{
    const QVariantMap none;
    // Switches on the check digit alone: GSW_NUM_PP is absent, so these codes are still
    // right-aligned.
    const QVariantMap m11pp{{QStringLiteral("GSW_M11_PP"), QStringLiteral("T")}};
    const QVariantMap m11ro{{QStringLiteral("GSW_M11_RO"), QStringLiteral("T")}};
    // With the check digit on, 123 is tested as 00123: 1*3 + 2*2 = 7 asks for 4, not 3. 12340 sums
    // to 30 and asks for 3. The goods code 12345679 is filled to 13 digits, so its first seven
    // digits get the weights 8 down to 2: the sum 112 leaves 2 and asks for 9. A field width of 1
    // leaves no digits to weigh, so even "0" is refused.
    const FormatCase cases[] = {
        {"partner right-aligned by default", none, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"warehouse right-aligned by default", none, ZuvCodeKind::magacin, QStringLiteral("1"), {}, QStringLiteral("   1")},
        {"goods to 13", none, ZuvCodeKind::roba, QStringLiteral("ABC"), {}, QStringLiteral("          ABC")},
        {"GSW_NUM_PP N", {{QStringLiteral("GSW_NUM_PP"), QStringLiteral("N")}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("12   ")},
        {"GSW_NUM_PP 0", {{QStringLiteral("GSW_NUM_PP"), 0}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("12   ")},
        {"GSW_NUM_PP da", {{QStringLiteral("GSW_NUM_PP"), QStringLiteral("da")}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"GSW_NUM_PP Y", {{QStringLiteral("GSW_NUM_PP"), QStringLiteral("Y")}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"GSW_NUM_PP 1 as a number", {{QStringLiteral("GSW_NUM_PP"), 1}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"GSW_NUM_PP present and empty", {{QStringLiteral("GSW_NUM_PP"), QString()}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"GSW_NUM_PP present and null", {{QStringLiteral("GSW_NUM_PP"), QVariant()}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("   12")},
        {"lower-case setting", {{QStringLiteral("gsw_num_pp"), QStringLiteral("N")}}, ZuvCodeKind::partner, QStringLiteral("12"), {}, QStringLiteral("12   ")},
        {"six digits too long", none, ZuvCodeKind::partner, QStringLiteral("123456"), {}, QStringLiteral("error: ") + kTooLong5},
        {"six digits too long before the check digit", m11pp, ZuvCodeKind::partner, QStringLiteral("123456"), {}, QStringLiteral("error: ") + kTooLong5},
        {"trailing blank within the width", none, ZuvCodeKind::partner, QStringLiteral("1234 "), {}, QStringLiteral(" 1234")},
        {"trailing blank past the width", none, ZuvCodeKind::partner, QStringLiteral("12345 "), {}, QStringLiteral("error: ") + kTooLong5},
        {"leading blanks stay", none, ZuvCodeKind::partner, QStringLiteral(" 12"), {}, QStringLiteral("   12")},
        {"blank code", none, ZuvCodeKind::partner, QStringLiteral("   "), {}, QString()},
        {"blank code with check digit", m11pp, ZuvCodeKind::partner, QStringLiteral("   "), {}, QString()},
        {"check digit right", m11pp, ZuvCodeKind::partner, QStringLiteral("12343"), {}, QStringLiteral("12343")},
        {"check digit wrong", m11pp, ZuvCodeKind::partner, QStringLiteral("12340"), {}, QStringLiteral("error: ") + kModulo},
        {"check digit on a letter", m11pp, ZuvCodeKind::partner, QStringLiteral("1234A"), {}, QStringLiteral("error: ") + kModulo},
        {"check digit filled with zeros", m11pp, ZuvCodeKind::partner, QStringLiteral("123"), {}, QStringLiteral("error: ") + kModulo},
        {"check digit at width 1", m11pp, ZuvCodeKind::partner, QStringLiteral("0"), 1, QStringLiteral("error: ") + kModulo},
        {"goods check digit by weights 13..2", m11ro, ZuvCodeKind::roba, QStringLiteral("12345679"), {}, QStringLiteral("     12345679")},
        {"goods check digit wrong by weights 13..2", m11ro, ZuvCodeKind::roba, QStringLiteral("12345674"), {}, QStringLiteral("error: ") + kModulo},
        {"field width wins", none, ZuvCodeKind::partner, QStringLiteral("7"), 8, QStringLiteral("       7")},
    };
    // Each row gets its own ZuvCodeRules, so no setting carries over to the next. As std::string
    // the texts are printed by gtest with their blanks readable.
    for (const FormatCase& c : cases)
        EXPECT_EQ(outcome(ZuvCodeRules(c.settings), c).toStdString(), c.result.toStdString()) << c.name;
}

TEST(ZuvCodeRulesCases, Modulo11AndTruthValues)
{
    // These reach each branch of the check: 760 sums to 7*3 + 6*2 = 33, remainder 0, and 400 to
    // 12, remainder 1, and both ask for 0. 1236 sums to 16, remainder 5, and asks for 6. The
    // blanks around 12343 go before its length is compared, so seven characters pass at width 5.
    const std::pair<QString, int> valid[] = {{QStringLiteral("12343"), 5}, {QStringLiteral("760"), 3}, {QStringLiteral("400"), 3},
                                             {QStringLiteral("1236"), 4}, {QStringLiteral(" 12343 "), 5}, {QStringLiteral("12345679"), 13}};
    for (const auto& [code, width] : valid)
        EXPECT_TRUE(ZuvCodeValidation::modul11(code, width)) << code.toStdString() << '/' << width;
    // The refusals have different causes: a width below 2, no digits, a letter, more digits than
    // the width, or a wrong last digit. 12345674 differs from the valid 12345679 only in that
    // digit.
    const std::pair<QString, int> invalid[] = {{QStringLiteral("123"), 5},   {QStringLiteral("12340"), 5}, {QStringLiteral("1234A"), 5},
                                               {QStringLiteral("0"), 1},     {QStringLiteral(""), 5},      {QStringLiteral("123456"), 5},
                                               {QStringLiteral("12345674"), 13}};
    for (const auto& [code, width] : invalid)
        EXPECT_FALSE(ZuvCodeValidation::modul11(code, width)) << code.toStdString() << '/' << width;

    // The numbers are true for not being 0, so -1 and 0.5 count; a text must be one of the
    // accepted words once trimmed and upper-cased. QChar(1) is the control character, not the
    // digit 1.
    const QVariant truthy[] = {true, 2, -1, 0.5, QStringLiteral(" .t. "), QStringLiteral("1"), QStringLiteral("T"), QStringLiteral("TRUE"),
                               QStringLiteral("y"), QStringLiteral("D"), QStringLiteral("da"), QString(QChar(1))};
    for (const QVariant& v : truthy)
        EXPECT_TRUE(ZuvCodeValidation::enabled(v)) << v.toString().toStdString();
    // QVariant() and QString() both end as an empty text. "N", "F" and "NE" are false only by not
    // being among the accepted words, as an unknown text would be.
    const QVariant falsy[] = {false, 0, 0.0, QStringLiteral("N"), QVariant(), QStringLiteral("0"), QString(), QStringLiteral("F"), QStringLiteral("NE")};
    for (const QVariant& v : falsy)
        EXPECT_FALSE(ZuvCodeValidation::enabled(v)) << v.toString().toStdString();
    EXPECT_TRUE(zuvLegacyTrue(QStringLiteral("DA")));
}

TEST(ZuvCodeRulesCases, ReportAndMatches)
{
    // Settings and widths are the defaults. The known partner code has seven characters, so
    // formatting it at width 5 would throw; its row passes only if format() is skipped.
    const ZuvCodeRules rules({}, {}, {{ZuvCodeKind::partner, {QStringLiteral("ABCDEFG")}}});
    struct ReportCase
    {
        const char* name;
        QJsonObject request;
        bool robno;
        const char* field;
        QJsonValue expected;
    };
    // The blanks expected follow from the default widths 4, 5 and 13. Numbers fare differently by
    // place: subanal 7 stays a number, while the numbers in magacini become padded strings.
    const ReportCase cases[] = {
        {"an account keeps the partner", {{"partner", "7"}, {"konto", "2020"}}, false, "partner", "7"},
        {"a blank account formats it", {{"partner", "7"}, {"konto", "   "}}, false, "partner", "    7"},
        {"a numeric account formats it", {{"partner", "7"}, {"konto", 2020}}, false, "partner", "    7"},
        {"konto2 keeps the partner", {{"partner_do", "7"}, {"konto2", "20"}}, false, "partner_do", "7"},
        {"goods fields only for goods", {{"sifra", "12"}}, false, "sifra", "12"},
        {"goods fields for goods", {{"sifra", "12"}}, true, "sifra", "           12"},
        {"sifra_robe", {{"sifra_robe", "12"}}, true, "sifra_robe", "           12"},
        {"a known code stays though it does not fit", {{"sifpp", "ABCDEFG"}}, false, "sifpp", "ABCDEFG"},
        {"a number stays", {{"subanal", 7}}, false, "subanal", 7},
        {"a blank code becomes empty", {{"magacin", "  "}}, false, "magacin", ""},
        {"warehouse list of numbers", {{"magacini", QJsonArray{1, 2}}}, false, "magacini", QJsonArray{"   1", "   2"}},
        {"other fields pass", {{"naziv", "7"}}, true, "naziv", "7"},
    };
    // A field lost from the copy would read as undefined, which equals none of the expected
    // values, so that fails too.
    for (const ReportCase& c : cases)
        EXPECT_EQ(rules.report(c.request, c.robno).value(QLatin1StringView(c.field)), c.expected) << c.name;
    // Five characters pass the default warehouse width of 4, though they would fit a partner
    // field.
    EXPECT_THROW(rules.report({{"sifoj", "12345"}}), ZuvCodeFormatError);

    EXPECT_EQ(ZuvCodeRules::entityKind(QStringLiteral("PARTNERI")), ZuvCodeKind::partner);
    EXPECT_EQ(ZuvCodeRules::entityKind(QStringLiteral("s_mag")), ZuvCodeKind::magacin);
    EXPECT_EQ(ZuvCodeRules::entityKind(QStringLiteral("s_roba")), ZuvCodeKind::roba);
    EXPECT_FALSE(ZuvCodeRules::entityKind(QStringLiteral("s_sub")).has_value());
    // The two texts differ, so format() decides by turning "12" into "   12".
    EXPECT_TRUE(rules.matches(ZuvCodeKind::partner, QStringLiteral("   12"), QStringLiteral("12")));
    EXPECT_TRUE(rules.matches(ZuvCodeKind::partner, QStringLiteral("ABCDEFG"), QStringLiteral("ABCDEFG")));
    EXPECT_FALSE(rules.matches(ZuvCodeKind::partner, QStringLiteral("   13"), QStringLiteral("12")));
}

TEST(ZuvCodeRulesCases, TheBasicRowOfTheTablesGivesTheSettings)
{
    // The row with id "1" comes first and says T; were it chosen, "12" would come out
    // right-aligned. The blanks around the asterisk exercise the trimming, the lower-case keys the
    // second lookup in setting().
    const QHash<QString, QList<QVariantMap>> tables{
        {QStringLiteral("fglobal"),
         {{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("gsw_num_pp"), QStringLiteral("T")}},
          {{QStringLiteral("id"), QStringLiteral(" * ")}, {QStringLiteral("gsw_num_pp"), QStringLiteral("N")}}}}};
    EXPECT_EQ(ZuvCodeRules::fromTables(tables).format(ZuvCodeKind::partner, QStringLiteral("12")), QStringLiteral("12   "));
    // Without the table the list of rows is empty, the loop never runs and the defaults apply.
    EXPECT_EQ(ZuvCodeRules::fromTables({}).format(ZuvCodeKind::partner, QStringLiteral("12")), QStringLiteral("   12"));
}

TEST(ZuvCodeRulesCases, TheRulesOfAContextAskTheListsAsTheyAreNow)
{
    // Rules kept for a context still see a code the lists got after they were made.
    QSet<QString> list;
    // The width is given because rules() keeps only rules that have widths, and this test is about
    // kept ones. The list is captured by reference, so it must outlive the source and the rules in
    // its cache.
    const ZuvCodeRulesSource source([&](const QString&, const QString&, const QString&, const QString&) {
        return ZuvCodeRules({}, {{ZuvCodeKind::partner, 5}}, [&](ZuvCodeKind kind, const QString& code) {
            return kind == ZuvCodeKind::partner && list.contains(code);
        });
    });
    const auto rules = [&] {
        return source.rules(QStringLiteral("t"), QStringLiteral("http://s"), QStringLiteral("1"), QStringLiteral("2026"),
                            QStringLiteral("test"));
    };
    // Fills the cache while the list is still empty, so 7 is padded.
    EXPECT_EQ(rules().report({{"sifpp", "7"}}).value(QStringLiteral("sifpp")), QJsonValue("    7"));
    // This does not move the change counter, so the next call gets the kept rules; their lookup
    // finds 7 in the list and leaves it as entered.
    list.insert(QStringLiteral("7"));
    EXPECT_EQ(rules().report({{"sifpp", "7"}}).value(QStringLiteral("sifpp")), QJsonValue("7"));
}

// A source's failure reaches the caller: only missing data gives the defaults, and the source
// itself says which failures mean that.
TEST(ZuvCodeRulesCases, AProvidersFailureReachesTheCaller)
{
    const ZuvCodeRulesSource source([](const QString&, const QString&, const QString&, const QString&) -> ZuvCodeRules {
        throw AppError(QStringLiteral("Lokalna baza nije čitljiva."));
    });
    // The order of the handlers matters: ZuvCodeRulesMissing derives from AppError, so the general
    // handler would take it if it stood first.
    try {
        source.rules(QStringLiteral("t"), QStringLiteral("http://s"), QStringLiteral("1"), QStringLiteral("2026"),
                     QStringLiteral("test"));
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const ZuvCodeRulesMissing&) {
        ADD_FAILURE() << "a given source is not a missing one";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lokalna baza nije čitljiva."));
    }
}

// Rules asked of no source fail with their kind, naming who asked, and never fall back to the
// defaults.
TEST(ZuvCodeRulesCases, RulesAskedOfNoSourceFailWithTheirKind)
{
    const ZuvCodeRulesSource none;
    EXPECT_FALSE(none.given());
    try {
        none.rules(QStringLiteral("t"), QStringLiteral("http://s"), QStringLiteral("1"), QStringLiteral("2026"),
                   QStringLiteral("/rob/izvestaj"));
        ADD_FAILURE() << "rules came without a source";
    } catch (const ZuvCodeRulesMissing& e) {
        EXPECT_EQ(e.asker(), QStringLiteral("/rob/izvestaj"));
        EXPECT_EQ(e.message(), QStringLiteral("Pravila šifara nisu dostupna (nedostaje izvor za: /rob/izvestaj)."));
    }
    // fixed() wraps even default rules in a read function, so the source counts as given.
    EXPECT_TRUE(ZuvCodeRulesSource::fixed(ZuvCodeRules()).given());
}

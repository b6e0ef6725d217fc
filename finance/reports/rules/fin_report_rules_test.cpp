// The special accounts' grammar, the "$" references through inserts, deletes and moves, the file's
// older forms, the amounts' comma rule and the evaluation of a list.

#include "finance/reports/rules/fin_report_rules.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::finance;

namespace {

// The remaining fields keep their defaults, and the number stays 0 until rows() assigns it.
FinPosebnoKonto row(const char* konto, const char* uslov = "")
{
    FinPosebnoKonto r;
    r.konto = QString::fromUtf8(konto);
    r.uslov = QString::fromUtf8(uslov);
    return r;
}

// Numbers the rows from 1 in the order given, so "1$" in a test means the first argument.
FinPosebnaKonta rows(std::initializer_list<FinPosebnoKonto> list)
{
    FinPosebnaKonta r(list);
    finRenumber(r);
    return r;
}

} // namespace

// The refused texts each break a different rule: nine characters, two suffixes, row zero, "$"
// inside a term, a doubled sign, a trailing sign, a foreign character and a suffix without an
// account.
TEST(FinReportRules, AccountFormulasAreNormalisedOrRefused)
{
    const struct
    {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {{"+ 6 # - 5 #", "6#-5#"}, {"+2040", "2040"}, {"-2040", "-2040"}, {"  ", ""}, {"2040%", "2040%"},
                 {"abcdefgh", "ABCDEFGH"}, {"4$-5$", "4$-5$"}, {"20.1_x", "20.1_X"}, {"6$+7$", "6$+7$"},
                 {"ABCDEFGHI", nullptr}, {"2040%#", nullptr}, {"0$", nullptr}, {"6$7", nullptr}, {"6#--5#", nullptr},
                 {"6#-", nullptr}, {"20/40", nullptr}, {"%", nullptr}};
    for (const auto& c : cases) {
        const std::optional<QString> got = finNormalizeKonto(QString::fromUtf8(c.typed));
        if (c.stored) {
            // ASSERT ends the test here, because the next line dereferences the optional.
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, QString::fromUtf8(c.stored)) << c.typed;
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

// Among the refused texts, "2040>0" and "6#>0" fail because the left side must name rows, "6$>="
// and "6$>=0X" because the right side is no number, and ">0" because nothing stands on the left.
TEST(FinReportRules, ConditionsAreNormalisedOrRefused)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"6$ - 7$ != 0", "6$-7$<>0"}, {"6$ >= 0,5", "6$>=0,5"}, {"", ""},        {"1$+2$<=-3.25", "1$+2$<=-3.25"},
                 {"6$=0", "6$=0"},             {"6$<1", "6$<1"},           {"2040>0", nullptr}, {"6$>=", nullptr},
                 {"6$>=0X", nullptr},          {">0", nullptr},            {"6#>0", nullptr}, {"6$>0>1", nullptr}};
    for (const auto& c : cases) {
        const std::optional<QString> got = finNormalizeCondition(QString::fromUtf8(c.typed));
        if (c.stored) {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, QString::fromUtf8(c.stored)) << c.typed;
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

TEST(FinReportRules, ExplanationsFollowTheFirstRuleThatFits)
{
    EXPECT_EQ(finKontoExplanation(QString()), QStringLiteral("Prazan red ili komentar"));
    EXPECT_EQ(finKontoExplanation(QStringLiteral("4$-5$")), QStringLiteral("Formula po Rbr iz ove liste"));
    EXPECT_EQ(finKontoExplanation(QStringLiteral("6#-5#")), QStringLiteral("Formula sa sabiranjem i oduzimanjem konta"));
    // The leading minus is a sign, so this is still a single account and not a sum.
    EXPECT_EQ(finKontoExplanation(QStringLiteral("-2040")), QStringLiteral("Samo tačno konto"));
    EXPECT_EQ(finKontoExplanation(QStringLiteral("6#")), QStringLiteral("Zbir na nivou 6"));
    EXPECT_EQ(finKontoExplanation(QStringLiteral("2410%")), QStringLiteral("Sva konta koja počinju sa 2410"));
}

TEST(FinReportRules, InsertShiftsTheReferencesAtAndAfterIt)
{
    FinPosebnaKonta list = finPosebnaKontaSuggestion();
    // Row 2 is blank in the suggestion; it gets a reference below the insertion point to show that
    // such references stay.
    list[1].konto = QStringLiteral("2$");
    finInsertRow(list, 2); // a new row 3, above the former row 3
    ASSERT_EQ(list.size(), 15);
    EXPECT_TRUE(list[2].konto.isEmpty());
    // The former row 8 now sits at index 8. Its references 6$ and 7$ lie at or after the new row
    // 3, so both go up by one, in the condition as well.
    EXPECT_EQ(list[8].konto, QStringLiteral("7$+8$"));
    EXPECT_EQ(list[8].uslov, QStringLiteral("7$+8$<0"));
    EXPECT_EQ(list[8].rbr, 9);
    EXPECT_EQ(list[1].konto, QStringLiteral("2$"));
}

TEST(FinReportRules, ADeleteShiftsTheReferencesAtAndAfterIt)
{
    // Deleting row 6 turns 6$+7$ into 5$+6$; a reference below it stays.
    FinPosebnaKonta list = finPosebnaKontaSuggestion();
    // A reference to a row above the deleted one, which must come through unchanged.
    list[1].konto = QStringLiteral("2$");
    ASSERT_TRUE(finDeleteRow(list, 5));
    ASSERT_EQ(list.size(), 13);
    // The former row 8 is at index 6 now, and 6$, which named the deleted row, has become 5$.
    EXPECT_EQ(list[6].konto, QStringLiteral("5$+6$"));
    EXPECT_EQ(list[6].uslov, QStringLiteral("5$+6$<0"));
    EXPECT_EQ(list[6].rbr, 7);
    EXPECT_EQ(list[1].konto, QStringLiteral("2$"));
    // Deleting row 1 turns 1$+2$ into 1$+1$: the reference to the deleted row names the one above,
    // and row 1 stays row 1.
    FinPosebnaKonta first = rows({row("6#"), row("5#"), row("1$+2$", "1$+2$<0")});
    ASSERT_TRUE(finDeleteRow(first, 0));
    EXPECT_EQ(first[1].konto, QStringLiteral("1$+1$"));
    EXPECT_EQ(first[1].uslov, QStringLiteral("1$+1$<0"));
    // Two rows are left, so index 2 lies just past the end; the size check below shows that the
    // refused calls removed nothing.
    EXPECT_FALSE(finDeleteRow(first, 2));
    EXPECT_FALSE(finDeleteRow(first, -1));
    EXPECT_EQ(first.size(), 2);
}

TEST(FinReportRules, AMoveRenumbersAndLeavesTheReferencesAsTyped)
{
    FinPosebnaKonta list = finPosebnaKontaSuggestion();
    ASSERT_TRUE(finMoveRow(list, 5, 1)); // row 6 down
    EXPECT_EQ(list[5].konto, QStringLiteral("5#"));
    EXPECT_EQ(list[6].konto, QStringLiteral("6#"));
    EXPECT_EQ(list[6].rbr, 7);
    const FinPosebnaKonta fresh = finPosebnaKontaSuggestion();
    // Rows 8 and later keep their texts. "6$+7$" still sums the same two rows here, as the move
    // only swapped them.
    for (qsizetype i = 7; i < list.size(); ++i) {
        EXPECT_EQ(list[i].konto, fresh[i].konto) << i;
        EXPECT_EQ(list[i].uslov, fresh[i].uslov) << i;
    }
    // Moving the first row up or the last of the fourteen down would leave the list, so both are
    // refused.
    EXPECT_FALSE(finMoveRow(list, 0, -1));
    EXPECT_FALSE(finMoveRow(list, 13, 1));
}

// Covers bare strings, objects without "rbr", numbers out of order and content that is no array.
TEST(FinReportRules, OlderFilesAreReadAndMarkedForWritingBack)
{
    const auto strings = finReadPosebnaKonta(R"(["2040","6#"])");
    ASSERT_TRUE(strings);
    ASSERT_EQ(strings->rows.size(), 2);
    EXPECT_EQ(strings->rows[1].konto, QStringLiteral("6#"));
    EXPECT_TRUE(strings->rows[1].showPs);
    EXPECT_TRUE(strings->needsWriteBack);

    // Also checks the loose fields: the condition is trimmed, the colour put in upper case, and
    // "bold" given as text does not count as true.
    const auto noRbr = finReadPosebnaKonta(R"([{"konto":"5#","uslov":" 1$>0 ","show_ps":false,"bold":"true"},{"konto":"6#","text_color":"#1f4e79"}])");
    ASSERT_TRUE(noRbr);
    EXPECT_TRUE(noRbr->needsWriteBack);
    EXPECT_EQ(noRbr->rows[0].uslov, QStringLiteral("1$>0"));
    EXPECT_FALSE(noRbr->rows[0].showPs);
    EXPECT_FALSE(noRbr->rows[0].bold);
    EXPECT_EQ(noRbr->rows[1].textColor, QStringLiteral("#1F4E79"));

    // The bare 7 becomes an empty row numbered by its position 3, so the order is 2, 3, 5 before
    // renumbering. It does not ask for a write back either.
    const auto sorted = finReadPosebnaKonta(R"([{"rbr":5,"konto":"B"},{"rbr":2,"konto":"A"},7])");
    ASSERT_TRUE(sorted);
    EXPECT_FALSE(sorted->needsWriteBack);
    ASSERT_EQ(sorted->rows.size(), 3);
    EXPECT_EQ(sorted->rows[0].konto, QStringLiteral("A"));
    EXPECT_EQ(sorted->rows[1].konto, QStringLiteral("")); // the number, at its position 3
    EXPECT_EQ(sorted->rows[2].konto, QStringLiteral("B"));
    EXPECT_EQ(sorted->rows[2].rbr, 3);

    // Valid JSON is not enough: the top level must be an array.
    EXPECT_FALSE(finReadPosebnaKonta(R"({"rbr":1})"));
    EXPECT_FALSE(finReadPosebnaKonta("nije json"));
}

TEST(FinReportRules, TheFileIsWrittenInItsKeyOrderAndReadsBack)
{
    const FinPosebnaKonta list = finPosebnaKontaSuggestion();
    const QByteArray text = finWritePosebnaKonta(list);
    // The prefix pins the key order; sorted keys would put "bold" first.
    EXPECT_TRUE(text.startsWith(R"([{"rbr":1,"konto":"2410%","opis":"Bankovni računi","uslov":"","show_ps":true,"show_promet":true,"show_ukupno":true,"text_color":"","bold":false,"italic":false},)"))
        << text.left(200).toStdString();
    const auto back = finReadPosebnaKonta(text);
    ASSERT_TRUE(back);
    // Equality covers all ten fields, so nothing may be lost on the way. This works because the
    // suggested texts are already trimmed and the colours in upper case.
    EXPECT_EQ(back->rows, list);
    EXPECT_EQ(finPosebnaKontaFileName(QStringLiteral("01/2")), QStringLiteral("bruto_bilans_posebna_konta_01_2.json"));
    EXPECT_EQ(finPosebnaKontaFileName(QStringLiteral("F 7"), QStringLiteral("2025")), QStringLiteral("bruto_bilans_posebna_konta_F_7_2025.json"));
}

TEST(FinReportRules, AmountsFollowTheCommaRule)
{
    const struct
    {
        const char* text;
        const char* value; // nullptr: none
    } cases[] = {{"1.234,56", "1234.56"}, {"1234,56", "1234.56"}, {"1234.56", "1234.56"}, {" -5 ", "-5"},
                 {"+7.10", "7.10"},     {"1e3", "1000"},         {"", nullptr},          {"abc", nullptr},
                 {"1,2,3", nullptr}};
    for (const auto& c : cases) {
        const auto got = finReadAmount(QString::fromUtf8(c.text));
        if (c.value) {
            ASSERT_TRUE(got) << c.text;
            // Compared by value, so "1e3" and "1000" match whatever number of places each result
            // carries.
            EXPECT_EQ(got->compareTo(ZuvDecimal::parse(QString::fromUtf8(c.value))), 0) << c.text << " " << got->toString().toStdString();
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
    // The double nearest to 0.1 must come out as "0.1", without digits from its binary form.
    EXPECT_EQ(finAmountOf(QJsonValue(0.1)).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(finAmountOf(QJsonValue(5)).toString(), QStringLiteral("5"));
    EXPECT_TRUE(finAmountOf(QJsonValue()).isZero());
    // The amount rounds to zero at two places, and the text must then carry no minus sign.
    EXPECT_EQ(zuvAmountText(finAmountOf(QJsonValue(-0.004))), QStringLiteral("0,00"));
}

TEST(FinReportRules, AListIsEvaluatedByItsConditionsAndRefusesACycle)
{
    // Revenue 6: credit 1000; expenses 5: debit 600.
    const auto sums = [](const FinFormulaTerm& t) {
        FinAccountSum s;
        if (t.code == u"6")
            s.balance.prPot = ZuvDecimal::parse(QStringLiteral("1000.00"));
        if (t.code == u"5")
            s.balance.prDug = ZuvDecimal::parse(QStringLiteral("600.00"));
        // Two items for every account term, so a row that adds two such rows must count 4.
        s.brojac = 2;
        return s;
    };
    const FinPosebnaKonta list = rows({row("6#"), row("5#"), row("1$+2$", "1$+2$<0"), row("1$+2$", "1$+2$>0"), row("")});
    const QList<FinPosebniRed> red = finEvaluatePosebnaKonta(list, sums);
    ASSERT_EQ(red.size(), 5);
    // Debit minus credit: 0 - 1000, hence a negative net for revenue.
    EXPECT_EQ(red[0].tNet.toFixed(2), QStringLiteral("-1000.00"));
    EXPECT_EQ(red[2].tNet.toFixed(2), QStringLiteral("-400.00"));
    EXPECT_TRUE(red[2].shown);  // DOBIT
    EXPECT_FALSE(red[3].shown); // GUBITAK
    EXPECT_TRUE(red[4].blank);
    EXPECT_EQ(red[2].brojac, 4);

    // Row 2 names row 3 before its account term, so the chain runs 1, 2, 3 and closes on row 1,
    // which is still under way.
    const FinPosebnaKonta cycle = rows({row("2$"), row("3$+6#"), row("1$")});
    try {
        finEvaluatePosebnaKonta(cycle, sums);
        FAIL() << "a cycle was evaluated";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Posebna konta: redovi se kružno pozivaju preko $ (1 → 2 → 3 → 1)."));
    }
    // The list has a single row, so 9$ points outside it.
    EXPECT_THROW(finEvaluatePosebnaKonta(rows({row("9$")}), sums), AppError);
}

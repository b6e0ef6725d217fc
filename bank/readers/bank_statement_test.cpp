/*
 * Checks the text normalisers, the validation rules, the getters and the companion texts of
 * BankStatement. Most tests are tables of input and expected result, run through one loop.
 * test::bankFormatError() runs a call and gives back the message of the error, or "<no error>", so
 * a table can hold good and bad cases side by side. The helpers item(), document() and check()
 * build the maps by hand and do not test their arguments, which lets a case hold figures that
 * contradict each other.
 */
#include "bank/readers/bank_statement.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"

#include <gtest/gtest.h>
#include <functional>

namespace zuv {
namespace {

// Covers both separator styles, plain and no-break spaces as grouping, missing decimals and blank
// text. "-1.234.567,8" loses its points, becomes -1234567.8 and then -123456780, since a single
// decimal stands for tenths.
TEST(BankStatementMoney, ReadsEveryWayAmountsArePrinted)
{
    const QList<std::pair<QString, qint64>> cases = {
        {QStringLiteral("1.234,56"), 123456},   {QStringLiteral("1,234.56"), 123456},
        {QStringLiteral("1 234,56"), 123456},   {QStringLiteral("1\u00A0234,56"), 123456},
        {QStringLiteral("-0,5"), -50},          {QStringLiteral("12"), 1200},
        {QString(), 0},                         {QStringLiteral("   "), 0},
        {QStringLiteral(" 7.5 "), 750},         {QStringLiteral("-1.234.567,8"), -123456780},
        {QStringLiteral("0,01"), 1},            {QStringLiteral("99999999999999,99"), 9999999999999999},
    };
    for (const auto& [text, minor] : cases)
        EXPECT_EQ(BankStatement::money(text), minor) << text.toStdString();
}

// The message must repeat the untouched input, which is why " 1.234 " with its blanks is in the
// list. "1,234,56" turns into "1.234.56", where six characters follow the first point. "٣" is a
// digit in Unicode but not in ASCII, and the last entry has 17 whole digits, one above the limit.
TEST(BankStatementMoney, RefusesWithTheTextAsPassedIn)
{
    const QStringList bad = {QStringLiteral("1.234"), QStringLiteral("1.234.567"), QStringLiteral("+5"),
                             QStringLiteral("1,234,56"), QStringLiteral(" 1.234 "), QStringLiteral("12a"),
                             QStringLiteral("--5"), QStringLiteral("٣"), QStringLiteral("12345678901234567")};
    for (const QString& text : bad)
        EXPECT_EQ(test::bankFormatError([&] { BankStatement::money(text); }), QStringLiteral("Neispravan iznos: ") + text);
}

// The refused dates fail for different reasons: 29.02.2023 is not in the calendar, 01.01.1999 is
// but lies before 2000, and the one with a leading blank fails because parseDate() does not trim.
TEST(BankStatementDates, ReadsIsoAndDottedDates)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05")},
        {QStringLiteral("2024-03-05T10:11:12"), QStringLiteral("2024-03-05")},
        {QStringLiteral("5.3.2024."), QStringLiteral("2024-03-05")},
        {QStringLiteral("05.03.2024"), QStringLiteral("2024-03-05")},
        {QStringLiteral("29.02.2024"), QStringLiteral("2024-02-29")},
    };
    for (const auto& [text, iso] : cases)
        EXPECT_EQ(BankStatement::parseDate(text), iso) << text.toStdString();
    const QStringList bad = {QStringLiteral("31.04.2024"), QStringLiteral("29.02.2023"), QStringLiteral("01.01.1999"),
                             QStringLiteral(" 05.03.2024"), QStringLiteral("05/03/2024"), QString(),
                             QStringLiteral("2024-13-01"), QStringLiteral("05.03.2024x")};
    // The error text is the same for every bad date, so the input is streamed to tell which case
    // failed.
    for (const QString& text : bad)
        EXPECT_EQ(test::bankFormatError([&] { BankStatement::parseDate(text); }), QStringLiteral("Neispravan datum izvoda."))
            << text.toStdString();
}

// Good inputs go through both branches: the hyphenated ones are padded, the others are reduced to
// 18 digits. Among the bad ones, 14 digits in the middle make 19 in total, blanks around the
// hyphens leave just 9 digits, and the third has 17.
TEST(BankStatementAccounts, NormalisesToThreeThirteenTwo)
{
    const QString expected = QStringLiteral("160-0000000005000-12");
    for (const QString& text : {QStringLiteral("160-5000-12"), QStringLiteral("160000000000500012"),
                                QStringLiteral("160 0000000005000 12"), QStringLiteral(" 160-0000000005000-12 ")})
        EXPECT_EQ(BankStatement::normalizeAccount(text), expected) << text.toStdString();
    for (const QString& text : {QStringLiteral("160-00000000005000-12"), QStringLiteral("160 - 5000 - 12"),
                                QStringLiteral("16000000000050001"), QString()})
        EXPECT_EQ(test::bankFormatError([&] { BankStatement::normalizeAccount(text); }), QStringLiteral("Neispravan broj računa."))
            << text.toStdString();
}

// The second case pins the order of steps: the prefix is looked for before blanks are removed, so
// a blank in front keeps "RS" in the result.
TEST(BankStatementPib, DropsLeadingRsAndBlanks)
{
    EXPECT_EQ(BankStatement::normalizePib(QStringLiteral("rs 123 456 789")), QStringLiteral("123456789"));
    EXPECT_EQ(BankStatement::normalizePib(QStringLiteral(" RS123456789")), QStringLiteral("RS123456789"));
    EXPECT_EQ(BankStatement::normalizePib(QStringLiteral("123\t456\n789")), QStringLiteral("123456789"));
}

// Amounts are in hundredths. Nothing stops a negative amount or both sides at once; the validation
// cases depend on that.
BankMap item(int sequence, qint64 debit, qint64 credit)
{
    BankMap map;
    map.set(QStringLiteral("sequence"), sequence);
    map.set(QStringLiteral("debit_minor"), debit);
    map.set(QStringLiteral("credit_minor"), credit);
    return map;
}

// The totals and balances are stored as given and not worked out from the items, so a valid
// document needs closing = opening + credit - debit from the caller. Number, date and PIB are
// fixed, and a test that needs others sets them afterwards.
BankMap document(BankList items, qint64 opening, qint64 closing, qint64 debit, qint64 credit,
                 const QString& account = {})
{
    BankMap map;
    map.set(QStringLiteral("schema_version"), 1);
    // An account whose control digits are right unless the case gives another.
    map.set(QStringLiteral("account"),
            account.isEmpty() ? test::bankSampleHyphenated(test::bankSampleAccount(160, 5000)) : account);
    map.set(QStringLiteral("number"), QStringLiteral("15"));
    map.set(QStringLiteral("date"), QStringLiteral("2024-03-05"));
    map.set(QStringLiteral("pib"), QStringLiteral("101234567"));
    map.set(QStringLiteral("opening_minor"), opening);
    map.set(QStringLiteral("closing_minor"), closing);
    map.set(QStringLiteral("debit_minor"), debit);
    map.set(QStringLiteral("credit_minor"), credit);
    map.set(QStringLiteral("items"), std::move(items));
    return map;
}

// Apart from controlAndNumber, each failing case breaks one rule and keeps the other figures
// consistent, so that its message can come from no other check. With debit -1, for instance, the
// stored total is also -1 and the closing balance 0 - (-1) = 1. Keep this up when adding cases, or
// an earlier or later check may hide the one meant.
TEST(BankStatementValidation, ChecksAccountNumberItemsAndBalancesInOrder)
{
    const QString good = test::bankSampleHyphenated(test::bankSampleAccount(160, 5000));
    QString wrongControl = good;
    // Another last digit shifts the rest modulo 97 by 1 to 9, so it can no longer be 1 and the
    // account surely fails.
    wrongControl[wrongControl.size() - 1] = wrongControl.back() == u'9' ? u'0' : QChar(wrongControl.back().unicode() + 1);
    BankMap badNumber = document({}, 0, 0, 0, 0);
    // Thirteen digits, one more than a statement number may have.
    badNumber.set(QStringLiteral("number"), QStringLiteral("1234567890123"));
    BankMap missingDebit = document({}, 0, 0, 0, 0);
    BankMap withoutDebit;
    // Copies all entries but one, to get a document where the key is really absent and not just
    // zero. The items sum to 0, yet the missing total must still count as a mismatch.
    for (const BankMapEntry& entry : missingDebit.entries()) {
        if (entry.key != QLatin1String("debit_minor"))
            withoutDebit.set(entry.key, entry.value);
    }
    // Wrong control digits and a bad number together: the account is looked at first.
    BankMap controlAndNumber = document({}, 0, 0, 0, 0, wrongControl);
    controlAndNumber.set(QStringLiteral("number"), QStringLiteral("x"));

    // An empty message marks a valid document. The second case is a full one: 1000 + 300 - 100 =
    // 1200, with a third item that moves no money.
    const QList<std::pair<BankMap, QString>> cases = {
        {document({}, 500, 500, 0, 0), QString()},
        {document({item(1, 100, 0), item(2, 0, 300), item(3, 0, 0)}, 1000, 1200, 100, 300), QString()},
        {document({}, 0, 0, 0, 0, QStringLiteral("160-5000-12")), QStringLiteral("Neispravan račun izvoda.")},
        {controlAndNumber, QStringLiteral("Kontrolni broj računa izvoda nije ispravan.")},
        {badNumber, QStringLiteral("Neispravan broj izvoda.")},
        {document({item(1, 100, 0), item(3, 100, 0)}, 0, -200, 200, 0),
         QStringLiteral("Redosled stavki izvoda nije jedinstven i neprekidan.")},
        {document({item(1, 100, 100)}, 0, 0, 100, 100), QStringLiteral("Neispravan smer ili iznos stavke.")},
        {document({item(1, -1, 0)}, 0, 1, -1, 0), QStringLiteral("Neispravan smer ili iznos stavke.")},
        {document({item(1, 0, -1)}, 0, -1, 0, -1), QStringLiteral("Neispravan smer ili iznos stavke.")},
        {document({item(1, 100, 0)}, 0, -100, 99, 0), QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
        {withoutDebit, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
        {document({item(1, 100, 0)}, 0, 100, 100, 0),
         QStringLiteral("Početno stanje i promet nisu jednaki završnom stanju.")},
    };
    for (const auto& [map, message] : cases) {
        const BankStatement statement(map);
        EXPECT_EQ(test::bankFormatError([&] { statement.validateArithmetic(); }),
                  message.isEmpty() ? QStringLiteral("<no error>") : message)
            << bankJson(map).constData();
    }
}

// A wrong kind of value is reported apart from a wrong amount. The text "100" is not converted to
// a number. The opening balance is read after the totals, so those have to agree (0 and 0) for the
// second check to get that far.
TEST(BankStatementValidation, AmountThatIsNoIntegerIsATypeError)
{
    BankMap bad = item(1, 0, 0);
    bad.set(QStringLiteral("debit_minor"), QStringLiteral("100"));
    EXPECT_THROW(BankStatement(document({bad}, 0, 0, 0, 0)).validateArithmetic(), BankTypeError);
    BankMap opening = document({}, 0, 0, 0, 0);
    opening.set(QStringLiteral("opening_minor"), BankValue());
    EXPECT_THROW(BankStatement(opening).validateArithmetic(), BankTypeError);
}

// The cases follow the order in validate(): PIB present, PIB of the firm, year, then arithmetic.
// The one with a bad number has the right PIB and year, which shows that validateArithmetic() is
// reached last. The first case writes the firm's PIB with prefix and blanks, so both sides must be
// normalised before comparing.
TEST(BankStatementValidation, ImportNeedsTheFirmsPibAndYear)
{
    const BankMap good = document({}, 0, 0, 0, 0);
    BankMap noPib = good;
    noPib.set(QStringLiteral("pib"), QString());
    BankMap december = good;
    december.set(QStringLiteral("date"), QStringLiteral("2023-12-29"));
    BankMap badNumber = good;
    badNumber.set(QStringLiteral("number"), QString());
    const QList<std::tuple<BankMap, QString, QString>> cases = {
        {good, QStringLiteral("RS 101 234 567"), QStringLiteral("<no error>")},
        {noPib, QStringLiteral("101234567"), QStringLiteral("PIB vlasnika računa nije potvrđen.")},
        {good, QStringLiteral("101234568"), QStringLiteral("Izvod ne pripada izabranoj firmi (PIB: 101234567).")},
        {december, QStringLiteral("101234567"), QStringLiteral("Izvod pripada poslovnoj godini 2023.")},
        {badNumber, QStringLiteral("101234567"), QStringLiteral("Neispravan broj izvoda.")},
    };
    for (const auto& [map, firmPib, message] : cases) {
        const BankStatement statement(map);
        EXPECT_EQ(test::bankFormatError([&] { statement.validate(QStringLiteral("2024"), firmPib); }), message);
    }
}

// The broken document stores its number as the integer 15, so number() must fail even though the
// key is there; account and items are missing altogether.
TEST(BankStatementValues, GettersAndBasename)
{
    const BankStatement statement(document({item(1, 0, 0)}, 0, 0, 0, 0));
    EXPECT_EQ(statement.number(), QStringLiteral("15"));
    EXPECT_EQ(statement.year(), QStringLiteral("2024"));
    EXPECT_EQ(statement.items().size(), 1u);
    EXPECT_EQ(statement.basename(), statement.account() + QStringLiteral("-2024-15"));
    BankMap noItems;
    noItems.set(QStringLiteral("number"), 15);
    const BankStatement broken(noItems);
    EXPECT_THROW(broken.number(), BankTypeError);
    EXPECT_THROW(broken.account(), BankTypeError);
    EXPECT_THROW(broken.items(), BankTypeError);
}

// `differences` is set even when the list is empty, while `reason` is left out when empty. The
// summary has to cope with both: no extra line for the first, a general reason for the second.
BankMap check(const QString& file, const QString& status, const QStringList& differences, const QString& reason = {})
{
    BankMap map;
    map.set(QStringLiteral("file"), file);
    map.set(QStringLiteral("status"), status);
    BankList lines;
    for (const QString& line : differences)
        lines.push_back(BankValue(line));
    map.set(QStringLiteral("differences"), std::move(lines));
    if (!reason.isEmpty())
        map.set(QStringLiteral("reason"), reason);
    return map;
}

// Starts with a document without any checks, which must give an empty summary and no differences.
// The other one has a check for each branch: a match, differences with two lines, and an unknown
// status without and with a reason. One DIFFERENT among four is enough for
// companionHasDifferences().
TEST(BankStatementValues, CompanionSummaryNamesEveryCheck)
{
    EXPECT_EQ(BankStatement(BankMap()).companionSummary(), QString());
    EXPECT_FALSE(BankStatement(BankMap()).companionHasDifferences());

    BankMap document;
    document.set(QStringLiteral("companion_checks"),
                 BankList{check(QStringLiteral("a.txt"), QStringLiteral("MATCH"), {}),
                          check(QStringLiteral("b.xml"), QStringLiteral("DIFFERENT"),
                                {QStringLiteral("Broj izvoda: PDF „15”; prateći fajl „16”."),
                                 QStringLiteral("Datum: PDF „2024-03-05”; prateći fajl „2024-03-06”.")}),
                          check(QStringLiteral("c.xml"), QStringLiteral("UNREADABLE"), {}),
                          check(QStringLiteral("d.txt"), QStringLiteral("UNREADABLE"), {},
                                QStringLiteral("TXT format izvoda nije podržan."))});
    const BankStatement statement(document);
    EXPECT_TRUE(statement.companionHasDifferences());
    EXPECT_EQ(statement.companionChecks().size(), 4u);
    // Pins the layout too: a blank line between checks, single line breaks inside one, and none at
    // the end.
    EXPECT_EQ(statement.companionSummary(),
              QStringLiteral("a.txt: Podaci se slažu sa PDF-om.\n\n"
                             "b.xml: Razlike u odnosu na PDF:\n"
                             "Broj izvoda: PDF „15”; prateći fajl „16”.\n"
                             "Datum: PDF „2024-03-05”; prateći fajl „2024-03-06”.\n\n"
                             "c.xml: Provera nije izvršena: format nije podržan\n\n"
                             "d.txt: Provera nije izvršena: TXT format izvoda nije podržan."));
}

} // namespace
} // namespace zuv

// The periodic closing engine: the reversing items and their transfer item to the cent, and the
// class proposal, checked against python3's decimal module where rounding is involved.

#include "finance/periodic/fin_periodic_engine.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>

using namespace zuv;
using namespace zuv::finance;

namespace {

// An Undefined amount leaves its key out, while a Null is stored as JSON null, so both ways of
// having no amount can be tested. The leading spaces in sifoj show that codes pass through
// unchanged.
QJsonObject group(const char* konto, const QJsonValue& dug, const QJsonValue& pot)
{
    QJsonObject g{{"konto", konto}, {"sifoj", "  1"}, {"subanal", ""}};
    if (!dug.isUndefined())
        g.insert(QStringLiteral("dug"), dug);
    if (!pot.isUndefined())
        g.insert(QStringLiteral("pot"), pot);
    return g;
}

QJsonObject parameters(const char* mode)
{
    return {{"mode", mode}, {"transfer_account", "5990"}, {"date", "2026-12-31"}, {"reference", "ZK-1"},
            {"description", "Zatvaranje klase 5"}};
}

// Gives an empty text when nothing is thrown, so comparing with an expected message also fails if
// the call succeeds. Exceptions other than AppError pass through and fail the test.
QString message(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// What python3 prints for `script` over the amounts rounded to cents with ROUND_HALF_UP (`cents`).
QString halfUpCents(const QString& script, const QStringList& amounts)
{
    QProcess python;
    // Python hands everything after the -c script to the script itself, so -0.005 arrives as an
    // amount and is not taken for an option. The amounts start at sys.argv[1].
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"), QStringLiteral("import sys\nfrom decimal import Decimal, ROUND_HALF_UP\n"
                                                                  "cents = [Decimal(a).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP) "
                                                                  "for a in sys.argv[1:]]\n")
                                                       + script}
                     + amounts);
    // A timeout is recorded without stopping the helper, which then returns whatever was printed.
    // Callers have to check the output before indexing into it.
    EXPECT_TRUE(python.waitForFinished(30000));
    return QString::fromUtf8(python.readAllStandardOutput());
}

// The balances are 100 and -30, so the items are 100.00 credit and 30.00 debit, and the total of
// 70 goes to the debit of 5990. Both sides then add up to 100.00. One amount is a text and the
// others are numbers, which covers both input forms.
TEST(FinPeriodicRows, ClosingReversesEachBalanceAndCarriesTheTotal)
{
    const QJsonArray groups{group("5000", 100, 0), group("5010", 0, "30")};
    const std::vector<FinPeriodicItem> closing = finPeriodicRows(groups, parameters("closing"));
    ASSERT_EQ(closing.size(), 3u);
    EXPECT_EQ(closing[0], (FinPeriodicItem{"5000", "  1", "", "0.00", "100.00", "2026-12-31", "2026-12-31", "ZK-1", "Zatvaranje klase 5"}));
    EXPECT_EQ(closing[1].dug, QStringLiteral("30.00"));
    EXPECT_EQ(closing[1].pot, QStringLiteral("0.00"));
    EXPECT_EQ(closing[2], (FinPeriodicItem{"5990", "", "", "70.00", "0.00", "2026-12-31", "2026-12-31", "ZK-1", "Zatvaranje klase 5"}));
    // The transfer depends on the mode being "closing"; with another mode the same groups give
    // just their two reversing items.
    const std::vector<FinPeriodicItem> balancing = finPeriodicRows(groups, parameters("balancing"));
    ASSERT_EQ(balancing.size(), 2u);
    EXPECT_EQ(balancing[1].konto, QStringLiteral("5010"));
    // The grid's row keeps the keys of the ledger.
    EXPECT_EQ(closing[2].toRow().value(QStringLiteral("KONTO")).toString(), QStringLiteral("5990"));
}

TEST(FinPeriodicRows, BalancedOrEmptyGroupsGiveNothing)
{
    EXPECT_TRUE(finPeriodicRows({}, parameters("closing")).empty());
    // The first group balances at 250 against 250. The second has an absent debit and a null
    // credit, both read as zero, so neither group yields an item and the total stays zero.
    const QJsonArray even{group("5000", "250", "250"), group("5010", QJsonValue::Undefined, QJsonValue::Null)};
    EXPECT_TRUE(finPeriodicRows(even, parameters("closing")).empty());
    // Balances that cancel out need no transfer.
    const std::vector<FinPeriodicItem> cancelling = finPeriodicRows({group("5000", "10", "0"), group("5010", "0", "10")}, parameters("closing"));
    // The balances 10 and -10 still get an item each; only the transfer is left out, because the
    // total is zero.
    EXPECT_EQ(cancelling.size(), 2u);
}

TEST(FinPeriodicRows, AnAmountThatIsNoDecimalFailsTheWholeCall)
{
    // The first group is valid and its item is already built when the second amount fails. The
    // exception discards it, so a caller gets no partial list.
    EXPECT_EQ(message([] { finPeriodicRows({group("5000", "10", "0"), group("5010", "1.234,50", "0")}, parameters("closing")); }),
              QStringLiteral("Neispravan decimalni broj"));
}

// Each amount is rounded half away from zero to cents before the balance, as python3's decimal
// module rounds with ROUND_HALF_UP; the transfer then balances the items to the cent.
TEST(FinPeriodicRows, RoundingFollowsDecimalHalfUp)
{
    // Mostly ties, where the rounding mode shows: 0.125 must give 0.13, while half-even would give
    // 0.12. 1234567.894999 must give .89, which rounding in two steps by way of .895 would miss,
    // and 99999999.995 carries through every digit to 100000000.00.
    const QStringList amounts{"100.005", "100.004", "-0.005", "0.015", "2.675", "1234567.894999", "0.125", "99999999.995"};
    const QStringList expected = halfUpCents(QStringLiteral("for a in cents: print(a)"), amounts).split(u'\n', Qt::SkipEmptyParts);
    // Also stops the test when python3 gave no usable output, before expected[i] is read.
    ASSERT_EQ(expected.size(), amounts.size());
    QJsonArray groups;
    for (const QString& a : amounts)
        groups.append(group("5000", a, "0"));
    const std::vector<FinPeriodicItem> items = finPeriodicRows(groups, parameters("closing"));
    // All the groups share account 5000 and still give one item each, since equal accounts are not
    // merged. The extra item is the transfer.
    ASSERT_EQ(qsizetype(items.size()), amounts.size() + 1);
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const QString expect = expected[i];
        // A debit balance is credited; a negative one debited.
        const FinPeriodicItem& item = items[size_t(i)];
        // Item amounts carry no sign, so the minus is put back for the comparison: -0.005 rounds
        // to -0.01 and is booked as a debit of 0.01.
        EXPECT_EQ(expect.startsWith(u'-') ? u'-' + item.dug : item.pot, expect) << amounts[i].toStdString();
    }
    // The sum is taken over rounded amounts, 101234770.72. Rounding the sum of the raw amounts
    // would give 101234770.71 and leave the items a cent apart.
    EXPECT_EQ(items.back().dug, halfUpCents(QStringLiteral("print(sum(cents))"), amounts).trimmed());
    // A number given as JSON is read as it was written.
    EXPECT_EQ(finPeriodicRows({group("5000", 100.005, 0)}, parameters("balancing"))[0].pot, QStringLiteral("100.01"));
}

TEST(FinClassProposal, TheClassUpToItsTransferAccount)
{
    QJsonArray chart;
    // Order is by text, not by number: "599" is the last code before "5990" because a prefix sorts
    // ahead of the longer text, while "5991" and "6" fall after the transfer account.
    for (const char* code : {"5", "50", "500", "599", "5990", "5991", "6"})
        chart.append(QJsonObject{{"sifra", code}});
    const FinClassProposal five = finClassProposal(chart, QStringLiteral("5"));
    EXPECT_EQ(five.accountFrom, QStringLiteral("5"));
    EXPECT_EQ(five.accountTo, QStringLiteral("599"));
    EXPECT_EQ(five.transferAccount, QStringLiteral("5990"));
    EXPECT_EQ(five.description, QStringLiteral("Zatvaranje klase 5"));
    // The code as stored, spaces and all; SIFRA where sifra is absent.
    const FinClassProposal spaced = finClassProposal({QJsonObject{{"SIFRA", " 5 "}}, QJsonObject{{"SIFRA", "5990"}}}, QStringLiteral("5"));
    // The code matches the class once trimmed but is returned with its spaces.
    EXPECT_EQ(spaced.accountFrom, QStringLiteral(" 5 "));
}

TEST(FinClassProposal, Refusals)
{
    // In the duplicate case "5" and "5 " are equal once trimmed. In the last case both accounts
    // are found, yet " 6990" sorts before "6 " because of its leading space, so no code is left
    // for the range and the second message applies.
    const struct
    {
        const char* what;
        QJsonArray chart;
        const char* digit;
        const char* message;
    } cases[] = {
        {"class 7", {QJsonObject{{"sifra", "7"}}}, "7", "Izaberite klasu 5 ili 6."},
        {"5 twice", {QJsonObject{{"sifra", "5"}}, QJsonObject{{"sifra", "5 "}}, QJsonObject{{"sifra", "5990"}}}, "5",
         "U kontnom planu nedostaje jedinstven konto 5 ili 5990."},
        {"no 5990", {QJsonObject{{"sifra", "5"}}, QJsonObject{{"sifra", "500"}}}, "5", "U kontnom planu nedostaje jedinstven konto 5 ili 5990."},
        {"6 above its transfer account", {QJsonObject{{"sifra", "6 "}}, QJsonObject{{"sifra", " 6990"}}}, "6", "Nema konta koji prethodi kontu 6990."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message([&] { finClassProposal(c.chart, QString::fromLatin1(c.digit)); }), QString::fromUtf8(c.message)) << c.what;
}

} // namespace

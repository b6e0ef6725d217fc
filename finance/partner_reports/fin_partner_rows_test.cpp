// The partner tables' rules without a server: the order of codes, the amount text, and the
// receivables and payables rows turned into charges, payments and remainders, filtered, ordered
// and totalled.

#include "finance/partner_reports/fin_partner_rows.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace zuv;

namespace {

// Amounts go in as decimal text and are parsed straight into ZuvDecimal, not by way of a double,
// so a literal like 0.10000000000000000001 keeps its last digit for the ordering test below.
ZuvDecimal d(const char* text)
{
    return ZuvDecimal::parse(QString::fromLatin1(text));
}

// The amounts are debit and credit of the overdue part, then debit and credit of the part not yet
// due. Which side is the charge is not stored here; finPoAmounts and setResult are told it
// separately.
FinPotrazivanjaObavezeRow row(const char* sifra, const char* naziv, const char* isteklaDug, const char* isteklaPot, const char* uValutiDug = "0",
                              const char* uValutiPot = "0")
{
    FinPotrazivanjaObavezeRow r;
    r.sifra = QString::fromUtf8(sifra);
    r.subanal = r.sifra.trimmed();
    r.naziv = QString::fromUtf8(naziv);
    r.isteklaDug = d(isteklaDug);
    r.isteklaPot = d(isteklaPot);
    r.uValutiDug = d(uValutiDug);
    r.uValutiPot = d(uValutiPot);
    return r;
}

QStringList codesOf(const FinPoDisplay& display)
{
    QStringList codes;
    for (int i = 0; i < display.size(); ++i)
        codes << display.row(i).sifra;
    return codes;
}

TEST(FinPartnerRows, CodesOrderStrictlyNumbersFirst)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Two numbers compare by value, so 9 comes before 10; a number comes before a text, and an
    // empty code counts as text. Codes of equal value fall back to their text, where "  7"
    // precedes "7" because a space sorts before a digit. Texts compare case-sensitively, which
    // puts "B" before "a".
    const Case cases[] = {
        {"9", "10", -1}, {"10", "A1", -1}, {"A1", "10", 1}, {"  7", "7", -1}, {"7", "  7", 1},
        {"B", "A", 1},   {"a", "B", 1},    {"12", "12", 0}, {"-3", "2", -1}, {"", "1", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finPartnerCodeCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " / " << c.b;
    // Numbers, texts mixed: no three codes order in a circle, whatever order they come in.
    QStringList codes{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("A1"), QStringLiteral("1A"), QStringLiteral(" 9"), QStringLiteral("B")};
    // std::sort needs a strict weak ordering; a comparator that ordered three codes in a circle
    // would make its behaviour undefined, not just its result wrong.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return finPartnerCodeCompare(a, b) < 0; });
    EXPECT_EQ(codes, (QStringList{QStringLiteral(" 9"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("1A"), QStringLiteral("A1"),
                                  QStringLiteral("B")}));
    // Swapping the arguments must flip the sign for every pair. A code paired with itself is
    // included, and there the result has to be 0.
    for (const QString& a : codes)
        for (const QString& b : codes)
            EXPECT_EQ(finPartnerCodeCompare(a, b), -finPartnerCodeCompare(b, a));
}

TEST(FinPartnerRows, MoneyIsEmptyForNothingAndKeepsTheSignOfASmallDebt)
{
    // A millionth gives an empty text while 0.004 already gives 0,00, so an empty cell means
    // nothing at all, not merely an amount that rounds to zero. Halves round away from zero: 0.005
    // becomes 0,01 and -0.005 becomes -0,01.
    const std::pair<const char*, const char*> cases[] = {
        {"0", ""},           {"0.000001", ""},       {"-0.000001", ""},      {"-0.001", "-0,00"},     {"0.004", "0,00"},
        {"-0.004", "-0,00"}, {"-0.005", "-0,01"},
        {"1000", "1.000,00"}, {"-1234.5", "-1.234,50"}, {"1234567.891", "1.234.567,89"}, {"-5", "-5,00"}, {"0.005", "0,01"},
    };
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(finPartnerMoney(d(amount)), QString::fromUtf8(text)) << amount;
}

TEST(FinPartnerRows, ARowIsShownFromHalfACentOnEitherSide)
{
    // The limit itself counts as shown: 0.005 passes, 0.0049 does not. It is coarser than the
    // limit for an empty text, so 0.004 prints as 0,00 in a cell yet does not bring a row into
    // view by itself.
    const std::pair<const char*, bool> cases[] = {
        {"0", false},     {"0.00", false},   {"0.01", true},     {"-0.01", true},       {"7", true},     {"0.005", true},
        {"-0.005", true}, {"0.0050", true},  {"0.0049", false},  {"-0.0049999", false}, {"0.000", false}, {"-12.5", true},
    };
    for (const auto& [amount, shown] : cases) {
        FinPoAmounts a;
        a.uValutiUplata = d(amount);
        EXPECT_EQ(finPoHasAnyAmount(a), shown) << amount;
    }
}

TEST(FinPartnerRows, TheAccountsSideDecidesChargeAndPayments)
{
    // On a payables account the credit is the charge: 250 - 100 = 150 overdue and 10 - 40 = -30
    // not yet due. On a receivables account the debit is: 100 - 250 = -150 and 40 - 10 = 30. A
    // negative remainder is kept, not cut at zero.
    const FinPotrazivanjaObavezeRow r = row("1", "Kupac", "100", "250", "40", "10");
    const FinPoAmounts payable = finPoAmounts(r, false);
    EXPECT_EQ(payable.isteklaZaduzenje.toFixed(2), QStringLiteral("250.00"));
    EXPECT_EQ(payable.isteklaUplata.toFixed(2), QStringLiteral("100.00"));
    EXPECT_EQ(payable.isteklaOstatak.toFixed(2), QStringLiteral("150.00"));
    EXPECT_EQ(payable.uValutiOstatak.toFixed(2), QStringLiteral("-30.00"));
    const FinPoAmounts receivable = finPoAmounts(r, true);
    EXPECT_EQ(receivable.isteklaZaduzenje.toFixed(2), QStringLiteral("100.00"));
    EXPECT_EQ(receivable.isteklaOstatak.toFixed(2), QStringLiteral("-150.00"));
    EXPECT_EQ(receivable.uValutiOstatak.toFixed(2), QStringLiteral("30.00"));
}

TEST(FinPartnerRows, DisplayFiltersSortsAndTotalsOncePerChange)
{
    FinPoDisplay display;
    display.setResult({row("10", "Beta", "100", "0"), row("9", "alfa", "50", "0", "20", "0"), row("A1", "Gama", "100", "0"),
                       row("11", "Nula", "0.004", "0", "0", "0.001")},
                      true);
    // The row of amounts below half a cent is neither shown nor totalled.
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A1")}));
    // The overdue total would print 250,00 with or without the 0.004 of partner 11, so the empty
    // total of the payments not yet due is the cell that tells its 0.001 was left out.
    EXPECT_EQ(display.totalCells(), (QStringList{QString(), QStringLiteral("UKUPNO"), QStringLiteral("250,00"), QString(), QStringLiteral("250,00"),
                                                 QStringLiteral("20,00"), QString(), QStringLiteral("20,00")}));
    EXPECT_EQ(display.cells(0), (QStringList{QStringLiteral("9"), QStringLiteral("alfa"), QStringLiteral("50,00"), QString(), QStringLiteral("50,00"),
                                             QStringLiteral("20,00"), QString(), QStringLiteral("20,00")}));
    // Equal remainders order by code; reversing reverses the ties too.
    display.setSort(FinPoSortField::IsteklaOstatak, true);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A1")}));
    display.setSort(FinPoSortField::IsteklaOstatak, false);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("A1"), QStringLiteral("10"), QStringLiteral("9")}));
    display.setSort(FinPoSortField::Naziv, true);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A1")}));
    // The short view: code, name and the two remainders.
    display.setShort(true);
    EXPECT_EQ(display.headers(), (QStringList{QStringLiteral("Šifra"), QStringLiteral("Naziv partnera"), QStringLiteral("Potraživanja sa istekom valute"),
                                              QStringLiteral("Potraživanja u valuti")}));
    EXPECT_EQ(display.totalCells(), (QStringList{QString(), QStringLiteral("UKUPNO"), QStringLiteral("250,00"), QStringLiteral("20,00")}));
    // Column 3 differs between the views: the remainder not yet due in the short one, the overdue
    // payments in the full one, which have no sort order.
    EXPECT_EQ(FinPoDisplay::sortFieldOfColumn(3, true), FinPoSortField::UValutiOstatak);
    EXPECT_EQ(FinPoDisplay::sortFieldOfColumn(3, false), std::nullopt);
    // An empty reply: no rows, totals of nothing.
    display.setResult({}, false);
    EXPECT_EQ(display.size(), 0);
    // A payables account names the same remainders as debt.
    EXPECT_EQ(display.headers().mid(2), (QStringList{QStringLiteral("Dug sa istekom valute"), QStringLiteral("Dug u valuti")}));
}

TEST(FinPartnerRows, NamesOrderByTheirLowerCaseWithTiesByCode)
{
    FinPoDisplay display;
    // Lower-cased names compare by character code, not by a local alphabet: z (U+007A) comes
    // before ą (U+0105) and č (U+010D), so Zeta precedes Ąb and Čačak. Names that are equal once
    // lowered, such as those of 3 and 6, fall back to the code.
    display.setResult({row("1", "Zeta", "1", "0"), row("2", "čačak", "1", "0"), row("3", "BETA d.o.o.", "1", "0"), row("4", "alfa", "1", "0"),
                       row("5", "Čačak", "1", "0"), row("6", "beta D.O.O.", "1", "0"), row("7", "Ąb", "1", "0")},
                      true);
    display.setSort(FinPoSortField::Naziv, true);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("7"),
                                             QStringLiteral("2"), QStringLiteral("5")}));
    display.setSort(FinPoSortField::Naziv, false);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("6"),
                                             QStringLiteral("3"), QStringLiteral("4")}));
}

TEST(FinPartnerRows, RemaindersOrderExactlyAlsoWhereDoublesCannotTell)
{
    // 0.1 and 0.1 plus 1e-20 share their nearest double; amounts beyond the doubles' range share an
    // infinity. Each pair still orders by value, and the totals stay exact.
    const QByteArray huge = "1" + QByteArray(199, '0') + "e128";
    // This is 2 x 10^327 and the one above is 10^327, while a double ends near 1.8 x 10^308.
    const QByteArray huger = "2" + QByteArray(199, '0') + "e128";
    FinPoDisplay display;
    // Partner 5 has the huge amount as a credit, so on this receivables account its remainder is
    // -10^327 and it stands first in ascending order.
    display.setResult({row("1", "A", "0.10000000000000000001", "0"), row("2", "B", "0.1", "0"), row("3", "C", huger.constData(), "0"),
                       row("4", "D", huge.constData(), "0"), row("5", "E", "0", huge.constData()), row("6", "F", "-7.25", "0")},
                      true);
    display.setSort(FinPoSortField::IsteklaOstatak, true);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("4"),
                                             QStringLiteral("3")}));
    display.setSort(FinPoSortField::IsteklaOstatak, false);
    EXPECT_EQ(codesOf(display), (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("6"),
                                             QStringLiteral("5")}));
    // The huge amounts of partners 4 and 5 cancel, leaving 2 x 10^327 + 0.1 + 0.1 + 1e-20 - 7.25,
    // the expected sum. Index 2 is the overdue remainder of the full view; the short view's totals
    // hold the two remainders alone, so there it is index 0.
    EXPECT_EQ(display.totals().at(2).compareTo(d(huger.constData()) - d("7.05") + d("0.00000000000000000001")), 0);
    display.setShort(true);
    EXPECT_EQ(display.totals().at(0).compareTo(d(huger.constData()) - d("7.05") + d("0.00000000000000000001")), 0);
}

} // namespace

// A partner report's cells: amounts with two decimals grouped, zero as 0,00, the count and the
// days late whole (any other numeric column an amount), dates as dd.mm.yyyy also in a numeric
// column, and a value that is no number shown as it came.
TEST(FinPartnerRows, ACellShowsItsValueByItsColumn)
{
    struct Case
    {
        const char* key;
        bool numeric;
        const char* text;
        const char* shown;
    };
    // The key decides, not the look of the value: a date under naziv stays as it came, while datum
    // is dated although its column is numeric. kasnjenje rounds 45.6 to 46, but dana is not among
    // the whole columns and gets 61,00. Unlike finPartnerMoney, a zero fills its cell.
    for (const Case& c : {Case{"potrazujemo", true, "1234.5", "1.234,50"}, Case{"saldo", true, "-0.456", "-0,46"}, Case{"saldo", true, "0", "0,00"},
                          Case{"saldo", true, "-1500", "-1.500,00"}, Case{"kasnjenje", true, "45.6", "46"}, Case{"broj", true, "7", "7"},
                          Case{"saldo", true, "n/a", "n/a"}, Case{"datval", false, "2025-03-31", "31.03.2025"}, Case{"naziv", false, "2025-03-31", "2025-03-31"},
                          Case{"saldo", true, "", ""}, Case{"dana", true, "61", "61,00"}, Case{"kasnjenje", true, "-3", "-3"},
                          Case{"datum", true, "2025-03-31", "31.03.2025"}})
        EXPECT_EQ(finPartnerCellText(QString::fromLatin1(c.key), c.numeric, QString::fromLatin1(c.text)), QString::fromUtf8(c.shown)) << c.key << " " << c.text;
}

// The partner card of a row: the row's account and partner as text (a number too), each else the
// run's; nothing when either stays empty.
TEST(FinPartnerRows, ARowOpensTheCardOfItsAccountAndPartnerElseTheRuns)
{
    struct Case
    {
        QJsonObject row;
        server::JsonFields sent;
        std::optional<std::pair<QString, QString>> card;
    };
    const server::JsonFields run{{"konto", QStringLiteral("2020")}, {"subanal", QStringLiteral("")}};
    const server::JsonFields runWithoutAccount{{"konto", QStringLiteral("")}};
    const server::JsonFields runOfOnePartner{{"konto", QStringLiteral("2020")}, {"subanal", QStringLiteral("7")}};
    // Each field falls back on its own, so a card can join the row's 4350 with the run's partner
    // 7. An empty konto in the row counts as absent and gives way to the run's 2020, and the
    // numeric 12 is read as the text "12".
    const Case cases[] = {
        {QJsonObject{{"konto", "4350"}, {"subanal", "12"}}, run, std::pair{QStringLiteral("4350"), QStringLiteral("12")}},
        {QJsonObject{{"subanal", "12"}}, run, std::pair{QStringLiteral("2020"), QStringLiteral("12")}},
        {QJsonObject{{"konto", ""}, {"subanal", 12}}, run, std::pair{QStringLiteral("2020"), QStringLiteral("12")}},
        {QJsonObject{{"subanal", "12"}}, runWithoutAccount, std::nullopt},
        {QJsonObject{{"konto", "4350"}}, run, std::nullopt},
        {QJsonObject{{"konto", "4350"}}, runOfOnePartner, std::pair{QStringLiteral("4350"), QStringLiteral("7")}},
        {QJsonObject{}, server::JsonFields{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finPartnerCardOf(c.row, c.sent), c.card) << QJsonDocument(c.row).toJson(QJsonDocument::Compact).toStdString();
}

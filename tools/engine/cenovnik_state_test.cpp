// The price-list screen's rules: proposals exact to the cent from chained formulas, the typed-price
// check, the grid's changes, the order of rows with its tie-breaks and the chosen list's keys.

#include "tools/engine/cenovnik_state.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QVariantMap list(const QString& rel2, const QString& rel3, const QString& rel4 = {})
{
    // The name of price 4 is a single space, so column 4 counts as unused although REL_CEN4 can be
    // given.
    return {{"SIFRA", "M"}, {"VRSTA", "1"}, {"NAZ_CEN1", "VP"}, {"NAZ_CEN2", "MP"}, {"NAZ_CEN3", "Akcija"}, {"NAZ_CEN4", " "},
            {"REL_CEN2", rel2}, {"REL_CEN3", rel3}, {"REL_CEN4", rel4}};
}

} // namespace

TEST(CenovnikState, ProposalsAreExactAndEachFormulaReadsTheOneBefore)
{
    EXPECT_EQ(cenovnikColumns(list({}, {})), (QStringList{"1", "2", "3"}));
    // 0.1 + 0.2 in binary would not be 0.30; 1/3 rounds half away from zero at the cent.
    const CenovnikProposal p = cenovnikPropose(list("Cena1*1.2", "Cena2/3+0.005"),
                                               {{"CENA1", "99999999999999.99"}, {"CENA2", "7"}, {"CENA3", "1"}});
    EXPECT_EQ(p.error, QString());
    // 99999999999999.99 * 1.2 is 119999999999999.988, which rounds up to .99 at the cent.
    EXPECT_EQ(p.texts.value("CENA2"), "119999999999999.99");
    // A third of the new price 2 is 39999999999999.99666…, and 0.005 more gives
    // 40000000000000.00166…. Had the typed 7 been read instead, the result would be 2.34.
    EXPECT_EQ(p.texts.value("CENA3"), "40000000000000.00");
    EXPECT_FALSE(p.texts.contains("CENA4")) << "no field, nothing written";

    // Price 3 would be overwritten by its formula, yet its text x still stops the proposal,
    // because all fields are parsed first.
    const CenovnikProposal keep = cenovnikPropose(list({}, "Cena1+Cena10"), {{"CENA1", "0.1"}, {"CENA2", "0.2"}, {"CENA3", "x"}});
    EXPECT_EQ(keep.error, QString("Relacija nije primenjena: Neispravan broj: x. Podržani su Cena1–Cena10, +, -, *, / i zagrade."));
    EXPECT_TRUE(keep.texts.isEmpty());
    const CenovnikProposal typed = cenovnikPropose(list({}, "Cena1+Cena2"), {{"CENA1", "0.1"}, {"CENA2", "0.2"}, {"CENA3", "9"}});
    EXPECT_EQ(typed.texts.value("CENA2"), "0.20") << "a price without a formula is rewritten with two decimals";
    EXPECT_EQ(typed.texts.value("CENA3"), "0.30");
    // A failure inside a formula takes the same way out as a field that cannot be parsed.
    const CenovnikProposal zero = cenovnikPropose(list("Cena1/0", {}), {{"CENA1", "1"}, {"CENA2", "2"}});
    EXPECT_TRUE(zero.error.startsWith("Relacija nije primenjena: Deljenje nulom")) << zero.error.toStdString();
}

TEST(CenovnikState, TypedAndGridPricesAreChecked)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {{"12.50", ""}, {"12.500", ""}, {"-3", ""}, {"12.345", "Najviše dve decimale"}, {"12,5", "Neispravan broj"}, {"", "Neispravan broj"}};
    for (const auto& c : cases)
        EXPECT_EQ(cenovnikPriceError(QString::fromUtf8(c.text)), QString::fromUtf8(c.error)) << c.text;

    QString error;
    // CENA3 is absent from both rows, so 0 is compared with 0 and nothing is reported.
    const auto changes = cenovnikInlineChanges({"1", "2", "3"}, {{"CENA1", "10"}, {"CENA2", "5"}}, {{"CENA1", "10.00"}, {"CENA2", "5.5"}}, &error);
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes, (QVariantMap{{"CENA2", "5.50"}})) << "10 against 10.00 is no change; a missing price reads as 0";
    EXPECT_FALSE(cenovnikInlineChanges({"1"}, {}, {{"CENA1", "1.001"}}, &error));
    EXPECT_EQ(error, QString::fromUtf8("Najviše dve decimale"));
}

TEST(CenovnikState, RowsSortByTheFieldThenCodeThenDateAndKeepTheSelection)
{
    // Three names are equal once lower-cased, so code and date decide among them. Upper-case B
    // comes before b, and š sorts after m, which puts the row with code a last.
    QList<QVariantMap> rows{{{"SIFRA", "b"}, {"NAZIV", "Mleko"}, {"DATUM", "2026-04-01"}},
                            {{"SIFRA", "B"}, {"NAZIV", "mleko"}},
                            {{"SIFRA", "b"}, {"NAZIV", "Mleko"}, {"DATUM", "2026-01-01"}},
                            {{"SIFRA", "a"}, {"NAZIV", "Šećer"}}};
    // Reads rows by reference, so each call shows the order left by the latest sort.
    auto order = [&] {
        QStringList out;
        for (const QVariantMap& r : rows)
            out << r.value("SIFRA").toString() + r.value("DATUM").toString();
        return out.join(u',');
    };
    // The row at 0 is b of 2026-04-01. B and the January row go before it, so it lands at 2.
    EXPECT_EQ(cenovnikSortRows(rows, "NAZIV", true, 0), 2);
    EXPECT_EQ(order(), "B,b2026-01-01,b2026-04-01,a");
    EXPECT_EQ(cenovnikSortRows(rows, "NAZIV", false, 2), 1);
    EXPECT_EQ(order(), "a,b2026-04-01,b2026-01-01,B") << "descending turns the tie-breaks too";
    // Index 9 matches none of the four rows. The sort still takes place.
    EXPECT_EQ(cenovnikSortRows(rows, "SIFRA", true, 9), -1);
    EXPECT_EQ(order(), "a,B,b2026-01-01,b2026-04-01") << "codes compare lower-cased first, then as they are";

    const QVariantMap chosen = cenovnikChoice({{"SIFRA", "M"}, {"NAZIV", "Maloprodajni"}});
    EXPECT_EQ(chosen, (QVariantMap{{"SIFRA", "M"}, {"sifra", "M"}, {"NAZIV", "Maloprodajni"}, {"naziv", "Maloprodajni"}}));
}

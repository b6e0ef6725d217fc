/*
 * Checks the import state on a small export built in memory, with no screen or server. One fixture
 * loads six receipts of three registers against three warehouses, and the tests start from a fresh
 * copy of it. They then change registers, period or order kinds and read the effect back through
 * the rows, the selected receipts, the summary and the plan. The expected counts rest on the
 * fixture's receipts, so a receipt added there shifts numbers in several tests.
 */
#include "fiscal/sales_import/fiscal_sales_import_state.h"

#include "fiscal/sales/fiscal_sales_test_support.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The PFR starts with the register's prefix, which ties a receipt to its cash row: register
// BB22BB22 and number 2 give "BB22BB22-EF56GH78-2", the text the last test marks as seen.
testing::ReceiptSpec receipt(const QString& cash, int number, const QString& day, const QString& type = QStringLiteral("Normal"))
{
    testing::ReceiptSpec r;
    r.pfr = cash + QStringLiteral("-EF56GH78-") + QString::number(number);
    r.time = day + QStringLiteral(". 10:00:00");
    r.invoiceType = type;
    return r;
}

QVariantMap warehouse(const char* code, const char* tel)
{
    // SIFRA keeps its leading blanks, as the state is expected to hand the code back unchanged ("
    // 2"); just the name uses the trimmed form.
    return {{QStringLiteral("SIFRA"), QString::fromLatin1(code)},
            {QStringLiteral("NAZIV"), QStringLiteral("Prodavnica ") + QString::fromLatin1(code).trimmed()},
            {QStringLiteral("TEL"), QString::fromLatin1(tel)}};
}

// Registers: AA11AA11 listed by two warehouses, BB22BB22 by one, CC33CC33 by none.
FiscalSalesImportState loaded()
{
    // The first and last days, 5 and 28 March, become the period's bounds. BB22BB22 has numbers 2,
    // 3, 4 and 6, of which the copy (3) and the training receipt (4) must not take part.
    const QString xml = testing::exportXml({receipt("AA11AA11", 1, "05.03.2024"), receipt("BB22BB22", 2, "05.03.2024"),
                                            receipt("BB22BB22", 3, "12.03.2024", QStringLiteral("Copy")),
                                            receipt("BB22BB22", 4, "20.03.2024", QStringLiteral("Training")),
                                            receipt("CC33CC33", 5, "28.03.2024"), receipt("BB22BB22", 6, "28.03.2024")});
    FiscalSalesImportState state;
    state.load(xml, FiscalSalesExport::readReviewed(xml), FiscalSalesOptions(),
               {warehouse("   1", "AA11AA11"), warehouse("   2", "AA11AA11;BB22BB22"), warehouse("   3", "")},
               {{{QStringLiteral("vnal"), QStringLiteral("MP")}, {QStringLiteral("naziv"), QStringLiteral("Maloprodaja")}}});
    return state;
}

TEST(FiscalSalesImportState, RegistersStartFromTheWarehousesThatListThem)
{
    const FiscalSalesImportState state = loaded();
    const QList<FiscalCashRow> rows = state.cashRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].cash, "AA11AA11");
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_EQ(rows[0].warehouse, "");
    EXPECT_EQ(rows[0].reason, "Više magacina — izaberite");
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_EQ(rows[1].warehouse, "   2");
    EXPECT_EQ(rows[1].count, 4); // copies and training receipts count here
    EXPECT_FALSE(rows[2].enabled);
    EXPECT_EQ(rows[2].reason, "");
    EXPECT_EQ(state.periodStart(), "2024-03-05");
    EXPECT_EQ(state.periodEnd(), "2024-03-28");
    // Only BB22BB22's sale and the one on the last day take part: no copy, no training receipt.
    EXPECT_EQ(state.selectedReceipts().size(), 2);
    // The 6 counts the receipts of switched-off registers too, and the 3 is every register of the
    // export, though one alone is on.
    EXPECT_EQ(state.summary(), "PIB: 100000001 · Računa za obradu: 2 / 6 · Kasa: 3");
}

TEST(FiscalSalesImportState, AWarehouseSwitchesItsRegisterOnAndNoneSwitchesItOff)
{
    FiscalSalesImportState state = loaded();
    state.setWarehouse("CC33CC33", "   3");
    EXPECT_TRUE(state.cashRows()[2].enabled);
    state.setWarehouse("BB22BB22", "");
    EXPECT_FALSE(state.cashRows()[1].enabled);
    // Choosing an order kind must leave the switch as it was.
    state.setOrderKind("CC33CC33", "MP");
    EXPECT_TRUE(state.cashRows()[2].enabled);
    // What remains is number 5 of CC33CC33: BB22BB22 was just switched off and AA11AA11 was not
    // on.
    EXPECT_EQ(state.selectedReceipts().size(), 1);
}

TEST(FiscalSalesImportState, ThePeriodStaysInsideTheExport)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* error;
        int selected;
    };
    // The second case also lies before the export, yet expects the format message, so the form of
    // the dates is checked before their range. The third has both dates inside the export but
    // reversed. The last shows that blanks around a date are accepted and that ending a day early
    // drops number 6.
    const Case cases[] = {
        {"01.03.2024", "31.03.2024", "Period mora biti unutar 05.03.2024 – 28.03.2024, a Od ne sme biti posle Do.", 2},
        {"1.3.2024", "28.03.2024", "Unesite oba datuma perioda (dd.mm.gggg).", 2},
        {"20.03.2024", "10.03.2024", "Period mora biti unutar 05.03.2024 – 28.03.2024, a Od ne sme biti posle Do.", 2},
        {"28.03.2024", "28.03.2024", nullptr, 1},
        {" 05.03.2024 ", "27.03.2024", nullptr, 1},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that a period accepted by one does not carry over into the
        // next.
        FiscalSalesImportState state = loaded();
        const std::optional<QString> error = state.setPeriod(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(error.value_or(QString()), c.error ? QString::fromUtf8(c.error) : QString()) << c.from << " " << c.to;
        // An invalid period keeps the last valid one, the export's own at first.
        EXPECT_EQ(state.selectedReceipts().size(), c.selected) << c.from << " " << c.to;
    }
}

TEST(FiscalSalesImportState, APlanNeedsAnAllowedOrderKindForEveryRegisterTakingPart)
{
    FiscalSalesImportState state = loaded();
    try {
        (void)state.buildPlan(QStringLiteral("100000001"), QStringLiteral("2024"));
        // Reached when buildPlan does not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no order kind";
    } catch (const FiscalSalesFormatError& e) {
        EXPECT_EQ(e.message(), "Izaberite dozvoljenu robnu vrstu naloga za kasu BB22BB22.");
    }
    state.setOrderKind("BB22BB22", "MP");
    const FiscalSalesPlan plan = state.buildPlan(QStringLiteral("100000001"), QStringLiteral("2024"));
    // Without this an empty plan would skip the loop below and check nothing.
    ASSERT_FALSE(plan.groups.isEmpty());
    for (const FiscalSalesDocument& d : plan.groups) {
        EXPECT_EQ(d.warehouse, "   2");
        EXPECT_EQ(d.vnal, "MP");
    }
    // buildPlan is const and stores nothing, so the plan has to be set before registersToMap can
    // look for receipts in it.
    state.setPlan(plan);
    EXPECT_EQ(state.registersToMap(), QStringList{"BB22BB22"});
    EXPECT_TRUE(state.warehouseListsRegister("   2", "BB22BB22"));
    EXPECT_FALSE(state.warehouseListsRegister("   3", "BB22BB22"));
    // Receipts already recorded elsewhere leave the selection and the next plan.
    state.addSeen(QStringLiteral("BB22BB22-EF56GH78-2"));
    EXPECT_EQ(state.selectedReceipts().size(), 1);
}

} // namespace
} // namespace zuv

/*
 * Checks the text rules, the payment totals and the options with small hand-made receipts and
 * maps. Two helpers keep the cases short: one builds a receipt from type and amount pairs, the
 * other turns a thrown format error into its message so it can be compared like any value. Totals
 * and options are compared as compact JSON, which pins the order of the keys as well as their
 * values.
 */
#include "fiscal/sales/fiscal_sales_model.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// When nothing is thrown the result is a text that matches no expected message, so a missing
// failure shows up as a readable mismatch. Exceptions of other types pass through.
QString failureOf(const FiscalSalesOptions& options, const QList<FiscalReceipt>& receipts)
{
    try {
        fiscalSalesPaymentValues(options, receipts);
    } catch (const FiscalSalesFormatError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

FiscalReceipt paidWith(std::initializer_list<std::pair<const char*, const char*>> payments)
{
    FiscalReceipt r;
    for (const auto& [type, amount] : payments)
        r.payments.append({QString::fromUtf8(type), QString::fromUtf8(amount)});
    return r;
}

TEST(FiscalSalesModel, MapsCashRegistersToTheWarehousesThatListThem)
{
    // The rows cover both spellings of the column names, both separators, a piece too short to be
    // an identifier (123) and a register written twice in one row.
    const QList<QVariantMap> rows = {
        {{"SIFRA", "01"}, {"TEL", "AB12CD34; EF56GH78,123"}},
        {{"sifra", "02"}, {"tel", "AB12CD34"}},
        {{"SIFRA", "03"}, {"TEL", "ZZ99ZZ99,ZZ99ZZ99"}},
    };
    const QList<FiscalCashMapping> m = fiscalCashMappings(rows);
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].cashPrefix, "AB12CD34");
    EXPECT_EQ(m[0].warehouses, QStringList({"01", "02"}));
    EXPECT_EQ(m[1].cashPrefix, "EF56GH78");
    EXPECT_EQ(m[1].warehouses, QStringList({"01"}));
    EXPECT_EQ(m[2].warehouses, QStringList({"03", "03"}));
}

TEST(FiscalSalesModel, KnowsPaymentKindsByNumberAndEveryName)
{
    EXPECT_EQ(fiscalPaymentKind("card"), FiscalPaymentKind::Card);
    EXPECT_EQ(fiscalPaymentKind("2"), FiscalPaymentKind::Card);
    EXPECT_EQ(fiscalPaymentKind("Пренос на рачун"), FiscalPaymentKind::WireTransfer);
    EXPECT_EQ(fiscalPaymentKind("GOTOVINA"), FiscalPaymentKind::Cash);
    // "Kartica" alone is not among the accepted names, only the full "Platna kartica"; parts of a
    // name do not match.
    EXPECT_EQ(fiscalPaymentKind("Kartica"), std::nullopt);
    EXPECT_EQ(fiscalPaymentKindDisplayName(FiscalPaymentKind::MobileMoney), "Instant plaćanje");
}

TEST(FiscalSalesModel, TransfersMappedPaymentsIntoTheirFields)
{
    ZuvJsonMap stored;
    stored.set("copy_card_cheque", true);
    const FiscalSalesOptions options(stored);
    // Card arrives once by name and once by number: 10.005 + 1.10 = 11.105, expected as 11.11 in
    // field 2. Cash has no field in the default mapping, so its 5 appears nowhere. Field 1 comes
    // first because the default mapping lists Check before Card.
    const QList<FiscalReceipt> receipts = {paidWith({{"Card", "10.005"}, {"Cash", "5"}}), paidWith({{"2", "1.10"}, {"Ček", "3"}})};
    const ZuvJsonMap values = fiscalSalesPaymentValues(options, receipts);
    EXPECT_EQ(zuvCompactJson(values), R"({"NKP_1":"3.00","NKP_2":"11.11"})");

    // Off: nothing transferred, an unknown type ignored, but the mapping is still checked.
    const FiscalSalesOptions off;
    EXPECT_TRUE(fiscalSalesPaymentValues(off, {paidWith({{"Kartica", "1"}})}).isEmpty());
    ZuvJsonMap wide;
    // Field 5 exceeds the limit of 3 that holds for the default target UNOS_S, and the failure
    // must come although copying is off.
    wide.set("payment_mapping", ZuvJsonMap().set("Card", 5));
    EXPECT_EQ(failureOf(FiscalSalesOptions(wide), {}), "Neispravno mapiranje opcija plaćanja.");
    // The same mapping passes once the target is UNOS, which allows fields up to 7.
    wide.set("payment_target", "UNOS").set("copy_card_cheque", true);
    EXPECT_EQ(zuvCompactJson(fiscalSalesPaymentValues(FiscalSalesOptions(wide), {paidWith({{"Card", "2"}})})), R"({"NKP_5":"2.00"})");

    EXPECT_EQ(failureOf(options, {paidWith({{"Kartica", "1"}})}), "Nepoznata opcija plaćanja: Kartica. Prenos nije izvršen.");
    ZuvJsonMap shared;
    // Two kinds that share field 1 are added together: 1 + 2 = 3.00, and the unmapped cash payment
    // of 9 stays out.
    shared.set("copy_card_cheque", true).set("payment_mapping", ZuvJsonMap().set("Card", 1).set("Check", 1));
    EXPECT_EQ(zuvCompactJson(fiscalSalesPaymentValues(FiscalSalesOptions(shared), {paidWith({{"Card", "1"}, {"Check", "2"}, {"Cash", "9"}})})),
              R"({"NKP_1":"3.00"})");
    ZuvJsonMap badTarget;
    badTarget.set("payment_target", "HEADER");
    EXPECT_EQ(failureOf(FiscalSalesOptions(badTarget), {}), "Neispravno mapiranje opcija plaćanja.");
    ZuvJsonMap badKind;
    // Lower case is fine for the type on a receipt but not for a key of the mapping.
    badKind.set("payment_mapping", ZuvJsonMap().set("card", 1));
    EXPECT_EQ(failureOf(FiscalSalesOptions(badKind), {}), "Neispravno mapiranje opcija plaćanja.");
}

TEST(FiscalSalesModel, SplitsAUnitOffTheNameAndFindsBuyerKeys)
{
    using Pair = std::pair<QString, QString>;
    EXPECT_EQ(fiscalSalesNameUnit("Mleko 1l (KOM)"), Pair("Mleko 1l ", "KOM"));
    EXPECT_EQ(fiscalSalesNameUnit("Hleb"), Pair("Hleb", ""));
    EXPECT_EQ(fiscalSalesNameUnit("Sok (0.5 l)"), Pair("Sok (0.5 l)", ""));
    EXPECT_EQ(fiscalSalesNameUnit("Voda (l)(m²)"), Pair("Voda (l)", "m²"));

    EXPECT_EQ(fiscalSalesBuyerKey("10:123456789"), "123456789");
    EXPECT_EQ(fiscalSalesBuyerKey("12:123456789:12345"), "123456789:12345");
    EXPECT_EQ(fiscalSalesBuyerKey("123456789"), "123456789");
    // Fails on both counts: the prefix 11 is not accepted and thirteen digits are too many.
    EXPECT_EQ(fiscalSalesBuyerKey("11:1234567890123"), "");
    EXPECT_EQ(fiscalSalesBuyerKey(""), "");
}

TEST(FiscalSalesModel, SelectsReceiptsOfTheChosenRegistersAndPeriod)
{
    FiscalReceipt a;
    a.cashPrefix = "AB12CD34";
    a.date = "2024-03-31";
    FiscalReceipt b = a;
    b.date = "2024-04-01";
    FiscalReceipt c = a;
    c.cashPrefix = "EF56GH78";
    // Receipt a lies on the last day and must be included, b is one day late, and c is in the
    // period but from a register that was not chosen.
    const QList<FiscalReceipt> chosen = fiscalSalesSelectedReceipts({a, b, c}, {"AB12CD34"}, "2024-03-01", "2024-03-31");
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].date, "2024-03-31");
}

TEST(FiscalSalesOptions, StartsFromTheDefaultsAndKeepsStoredKeys)
{
    ZuvJsonMap stored;
    // The stored always_by_name is false on purpose: by_tax_rate being off must override it.
    stored.set("by_tax_rate", false).set("always_by_name", false).set("document_kinds", ZuvJsonMap().set("PROMET-PRODAJA", "O")).set("mine", 1);
    const FiscalSalesOptions o(stored);
    EXPECT_TRUE(o.flag("always_by_name"));
    EXPECT_EQ(o.values().keys().constFirst(), "by_receipt");
    // A key the defaults do not know goes behind them, while stored values for known keys keep the
    // place the defaults gave them.
    EXPECT_EQ(o.values().keys().constLast(), "mine");
    EXPECT_EQ(zuvCompactJson(*o.value("document_kinds")), R"({"PROMET-PRODAJA":"O"})");
    EXPECT_FALSE(FiscalSalesOptions().flag("always_by_name"));
    EXPECT_EQ(zuvCompactJson(*FiscalSalesOptions().value("payment_mapping")), R"({"Check":1,"Card":2})");
}

} // namespace
} // namespace zuv

/*
 * Feeds hand-computed receipts to the projection functions and compares the resulting number
 * texts. Apart from the tax-spreading test, which passes bare numbers to fiscalAllocateTax, each
 * test builds specs, turns them into XML with exportXml and reads them back through
 * FiscalSalesExport, so the projection sees receipts as the reader delivers them. Refusals are
 * compared by their exact message, so rewording a message in the projection breaks a test here.
 */
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales/fiscal_sales_test_support.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using testing::exportXml;
using testing::LineSpec;
using testing::ReceiptSpec;
using testing::TaxSpec;

// Renders with two decimals, so shares are compared to the cent and a plain zero reads 0.00.
QStringList texts(const QList<ZuvNumber>& numbers)
{
    QStringList out;
    for (const ZuvNumber& n : numbers)
        out.append(n.fixed(2));
    return out;
}

// Takes the amounts as text so that a case such as 12.345 reaches the parser digit for digit.
QList<ZuvNumber> numbers(std::initializer_list<const char*> texts)
{
    QList<ZuvNumber> out;
    for (const char* t : texts)
        out.append(ZuvNumber::parse(QString::fromLatin1(t)));
    return out;
}

// Turns a thrown FiscalSalesFormatError into its message so that it can be compared like a value.
// Another exception type passes through and fails the test by itself.
template<typename Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const FiscalSalesFormatError& error) {
        return error.message();
    }
    // Differs from the expected messages, so a call that wrongly succeeds shows up as a readable
    // mismatch.
    return QStringLiteral("(no failure)");
}

TEST(FiscalSalesProjection, SpreadsATaxToTheCent)
{
    struct Case
    {
        QList<ZuvNumber> amounts;
        const char* tax;
        QStringList shares;
    };
    // The first row has 50 cents over three equal amounts: 16.67 cents each, rounded down to 16,
    // leaves 2 cents, and on equal remainders the earlier lines get them. In the second, the exact
    // shares are 0.1 and 99.9 cents, so the spare cent goes to the larger remainder. In the last,
    // 123.45 and 76.55 cents become 1.23 and 0.77.
    const Case cases[] = {
        {numbers({"1.00", "1.00", "1.00"}), "0.50", {"0.17", "0.17", "0.16"}},
        {numbers({"0.01", "9.99"}), "1.00", {"0.00", "1.00"}},
        {numbers({"0", "0"}), "0", {"0.00", "0.00"}},
        {numbers({}), "0", {}},
        {numbers({"12.345", "7.655"}), "2.00", {"1.23", "0.77"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tax);
        EXPECT_EQ(texts(fiscalAllocateTax(c.amounts, ZuvNumber::parse(QString::fromLatin1(c.tax)))), c.shares);
    }
    const QString message = "Porez nije usaglašen sa prometom stavki.";
    // One refusal per line: a tax with no amounts to carry it, a negative tax, a negative amount,
    // and a tax one cent above the amounts. In the third, -1 and 3 still sum to 2, well over the
    // tax, so the sign of the single amount is what causes the refusal.
    EXPECT_EQ(failureOf([] { fiscalAllocateTax(numbers({}), ZuvNumber::parse(u"0.01")); }), message);
    EXPECT_EQ(failureOf([] { fiscalAllocateTax(numbers({"1"}), ZuvNumber::parse(u"-0.01")); }), message);
    EXPECT_EQ(failureOf([] { fiscalAllocateTax(numbers({"-1", "3"}), ZuvNumber::parse(u"0.01")); }), message);
    EXPECT_EQ(failureOf([] { fiscalAllocateTax(numbers({"1"}), ZuvNumber::parse(u"1.01")); }), message);
}

FiscalSalesDocument documentOf(const std::vector<ReceiptSpec>& receipts, const ZuvJsonMap& options = {}, const QString& kind = "PROMET-PRODAJA")
{
    FiscalSalesDocument d;
    d.receipts = FiscalSalesExport::read(exportXml(receipts)).invoices;
    d.options = FiscalSalesOptions(options);
    d.kind = kind;
    return d;
}

// Switches off grouping by tax rate, which applies when the option is not set, so that the lines
// stay separate articles.
ZuvJsonMap byArticle()
{
    ZuvJsonMap o;
    o.set("by_tax_rate", false);
    return o;
}

TEST(FiscalSalesProjection, MergesReceiptLinesIntoDocumentLines)
{
    ReceiptSpec a;
    a.lines = {LineSpec{"Mleko 1l (kom)", "860001", "3", "33.33", "100.00", {"Ђ"}}};
    // The builder derives no sums, so the total, the payments sum and the payment itself are
    // changed together with the line.
    a.total = a.paymentsAmount = a.payments[0].amount = "100.00";
    a.taxes[0].amount = "16.67";
    // The copy keeps the tax of 16.67, which is also the rounded 20% tax contained in 99.99.
    ReceiptSpec b = a;
    b.pfr = "AB12CD34-EF56GH78-101";
    b.lines[0].total = "99.99";
    b.total = b.paymentsAmount = b.payments[0].amount = "99.99";
    const QList<FiscalDocumentLine> lines = fiscalSalesLines(documentOf({a, b}, byArticle()));
    ASSERT_EQ(lines.size(), 1);
    const FiscalDocumentLine& l = lines[0];
    EXPECT_EQ(l.id, "1");
    // The unit is taken out of the parentheses at the end of the name; the space before them stays
    // in the description.
    EXPECT_EQ(l.description, "Mleko 1l ");
    EXPECT_EQ(l.unit, "kom");
    EXPECT_EQ(l.sellerCode, "860001");
    EXPECT_EQ(l.barcode, "860001");
    EXPECT_EQ(l.quantity, "6");
    EXPECT_EQ(l.tax, "33.34");
    // Base is gross less tax per receipt: 83.33 + 83.32 = 166.65. Divided by the merged quantity
    // of 6 it gives the unit price of 27.775 below, which is not rounded to cents.
    EXPECT_EQ(l.base, "166.65");
    EXPECT_TRUE(l.forceTotal); // 3 x 33.33 is 99.99, not the 100.00 of the first receipt
    EXPECT_EQ(l.sourceItems.size(), 2);
    EXPECT_EQ(l.unitPrice, "27.775");
    EXPECT_EQ(l.beforeDiscount, l.base);

    EXPECT_FALSE(fiscalSalesLines(documentOf({b}, byArticle()))[0].forceTotal);
    // A different unit price alone keeps the lines apart; name, code and label still match.
    b.lines[0].unitPrice = "33.32";
    EXPECT_EQ(fiscalSalesLines(documentOf({a, b}, byArticle())).size(), 2);
}

TEST(FiscalSalesProjection, GroupsByTaxRateUnderTheReplacementCodes)
{
    // Leaves by_tax_rate unset, so both articles fall into one line for the 20% rate, and goods_20
    // supplies its code.
    ZuvJsonMap options;
    options.set("goods_20", "R20");
    ReceiptSpec a;
    a.lines = {LineSpec{}, LineSpec{"Sok", "860002", "1", "60.00", "60.00", {"Ђ"}}};
    a.total = a.paymentsAmount = a.payments[0].amount = "180.00";
    a.taxes[0].amount = "30.00";
    const QList<FiscalDocumentLine> lines = fiscalSalesLines(documentOf({a}, options));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].description, "Promet po stopi 20%");
    EXPECT_EQ(lines[0].sellerCode, "R20");
    EXPECT_EQ(lines[0].barcode, "");
    EXPECT_EQ(lines[0].unit, "kom");
    // A rate line has quantity 1 whatever was sold, so its unit price equals its base: 180.00 less
    // 30.00 tax is 150.
    EXPECT_EQ(lines[0].quantity, "1");
    EXPECT_EQ(lines[0].base, "150.00");
    EXPECT_EQ(lines[0].unitPrice, "150");
    EXPECT_FALSE(lines[0].forceTotal);

    ReceiptSpec eight;
    eight.taxes[0].rate = "8";
    // The 8% tax contained in 120.00 is 8.89, so the amounts agree and the refusal comes from the
    // rate, which cannot be grouped under these options.
    eight.taxes[0].amount = "8.89";
    EXPECT_EQ(failureOf([&] { fiscalSalesLines(documentOf({eight}, options)); }), "Za stopu 8% izaberite pojedinačne artikle.");
}

TEST(FiscalSalesProjection, RefusesLinesThatDoNotAddUp)
{
    ReceiptSpec zero;
    zero.lines[0].quantity = "0";
    zero.lines[0].unitPrice = "0";
    EXPECT_EQ(failureOf([&] { fiscalSalesLines(documentOf({zero}, byArticle())); }), "Nulta količina zahteva proveru izvorne stavke.");
    // The same zero quantity is accepted for this kind of document and becomes 1.
    EXPECT_EQ(fiscalSalesLines(documentOf({zero}, byArticle(), "AVANS-PRODAJA"))[0].quantity, "1");

    ReceiptSpec orphan;
    // No line carries this second label. With a zero amount it is ignored; with 1.00 there is
    // nothing to spread the tax over, and the message names the receipt.
    orphan.taxes.push_back(TaxSpec{"Е", "10", "0.00", "ECAL"});
    EXPECT_EQ(fiscalSalesLines(documentOf({orphan}, byArticle())).size(), 1);
    orphan.taxes[1].amount = "1.00";
    EXPECT_EQ(failureOf([&] { fiscalSalesLines(documentOf({orphan}, byArticle())); }), "Porez nema odgovarajuće stavke: AB12CD34-EF56GH78-100");
    ReceiptSpec large;
    // One cent more than the 120.00 of the only line.
    large.taxes[0].amount = "120.01";
    EXPECT_EQ(failureOf([&] { fiscalSalesLines(documentOf({large}, byArticle())); }), "Porez je veći od prometa: AB12CD34-EF56GH78-100");
}

TEST(FiscalSalesProjection, ARefundCancelsTheSaleInEveryTable)
{
    // The specs of the sale and the refund hold the same positive amounts; only the transaction
    // type makes the refund count as negative.
    ReceiptSpec sale;
    ReceiptSpec refund = sale;
    refund.pfr = "AB12CD34-EF56GH78-101";
    refund.transactionType = "Refund";
    ReceiptSpec copy = sale;
    copy.pfr = "AB12CD34-EF56GH78-102";
    copy.invoiceType = "Copy";
    const QList<FiscalReceipt> receipts = FiscalSalesExport::read(exportXml({sale, refund, copy})).invoices;

    const QList<FiscalReceiptRow> rows = fiscalSalesReceiptRows(receipts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].base, "-100.00");
    EXPECT_EQ(rows[1].tax, "-20.00");
    EXPECT_EQ(rows[1].gross, "-120.00");
    EXPECT_EQ(rows[1].receipt.gross, "-120.00");
    const FiscalAmountTotals totals = fiscalSalesAmountTotals(rows);
    EXPECT_EQ(totals.gross, "120.00"); // the copy is still a row; callers filter it

    const QList<FiscalArticleRow> articles = fiscalSalesArticles(receipts);
    // The article row remains although sale and refund cancel out. Its quantity of 0 also shows
    // that the copy is left out here, since counting it would give 1.
    ASSERT_EQ(articles.size(), 1);
    EXPECT_EQ(articles[0].quantity, "0");
    EXPECT_EQ(articles[0].gross, "0.00");
    EXPECT_EQ(articles[0].tax, "0.00");
    EXPECT_EQ(fiscalSalesAmountTotals(articles).base, "0.00");

    const QList<FiscalTaxSummaryRow> summary = fiscalSalesTaxSummary(receipts);
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary[0].gross, "0.00");
    // The sale alone shows that the zeros above come from cancelling: 120.00 gross splits into
    // 100.00 and 20.00.
    const QList<FiscalTaxSummaryRow> onlySale = fiscalSalesTaxSummary({receipts[0]});
    EXPECT_EQ(onlySale[0].base, "100.00");
    EXPECT_EQ(onlySale[0].tax, "20.00");
    EXPECT_EQ(onlySale[0].label, "Ђ");
}

} // namespace
} // namespace zuv

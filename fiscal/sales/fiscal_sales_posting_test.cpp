/*
 * Checks the posting items, the engine's definition row and the article recognition against small
 * documents built in memory. documentOf writes a one-line receipt as export XML and reads it back,
 * so the posting tests work on receipts that went through the reader. dependency stands for the
 * server's answer, and text reads item fields for comparison. The recognition tests skip the
 * receipts and fill a document line by hand, then run tables of cases over one set of code lists.
 */
#include "fiscal/sales/fiscal_sales_posting.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "goods/posting/rob_kontiranje_engine.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using testing::exportXml;
using testing::ReceiptSpec;

// One receipt of one line of the given quantity and amount, as a document of the given kind.
FiscalSalesDocument documentOf(const QString& quantity, const QString& amount, const QString& kind = "PROMET-PRODAJA",
                               ZuvJsonMap options = {})
{
    // The rest of the receipt keeps the defaults of ReceiptSpec; only values that must agree with
    // the amount are replaced.
    ReceiptSpec r;
    r.lines[0].quantity = quantity;
    // The register's own unit price, so that a case is about the posting rule, not the receipt.
    r.lines[0].unitPrice = (ZuvNumber::parse(amount) / ZuvNumber::parse(quantity)).round(6).toString();
    r.lines[0].total = amount;
    // Total, payments sum and first payment are kept equal so that the receipt stays consistent
    // within itself.
    r.total = r.paymentsAmount = r.payments[0].amount = amount;
    // With no tax the line's base equals its amount, which keeps the expected prices easy to work
    // out.
    r.taxes[0].amount = "0";
    FiscalSalesDocument d;
    d.receipts = FiscalSalesExport::read(exportXml({r})).invoices;
    // Set after the caller's options and so wins over them. By tax rate each line would get
    // quantity 1, and the quantity cases would test nothing.
    options.set("by_tax_rate", false);
    d.options = FiscalSalesOptions(options);
    d.kind = kind;
    // Warehouse and document kind together form the definition code 01O that the engine test looks
    // for.
    d.warehouse = "01";
    d.documentKind = "O";
    return d;
}

// The default TEL is empty, which means no own price list. The name Maloprodaja lets the engine
// test recognise the server's row.
QJsonObject dependency(const QString& tel = {}, const QJsonObject& prices = {})
{
    return {{"definition", QJsonObject{{"TEL", tel}, {"NAZIV", "Maloprodaja"}}}, {"prices", prices}};
}

// Integers such as RBR are turned into text so that one comparison serves all fields. A field that
// was never set gives `(none)`, which differs from one set to empty text.
QString text(const ZuvJsonMap& item, const char* key)
{
    const ZuvJsonValue* v = item.find(QString::fromLatin1(key));
    return v ? (v->isInteger() ? QString::number(v->toInteger()) : v->text()) : QStringLiteral("(none)");
}

// Covers both outcomes of the cent check and then the option that asks for totals outright.
TEST(FiscalSalesPosting, PricesEachItemByUnitUnlessTheUnitPriceLosesACent)
{
    struct Case
    {
        const char* quantity;
        const char* amount;
        const char* cena;
        const char* tipCen;
    };
    // 25.00 / 2 is exact. 3 x 3.333333 = 9.999999 and 6 x 0.166667 = 1.000002 still round to their
    // amounts. 30000 x 0.033333 = 999.99 misses 1000.00 by a cent, so the whole amount becomes the
    // price.
    const Case cases[] = {
        {"2", "25.00", "12.5", " "},
        {"3", "10.00", "3.333333", " "},
        {"6", "1.00", "0.166667", " "},
        {"30000", "1000.00", "1000", "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        // The choice has an empty factor, which must count as 1 and leave the quantity as it was.
        const QList<ZuvJsonMap> items = fiscalSalesPostingItems(documentOf(c.quantity, c.amount), {{"1", {"A1", ""}}}, dependency());
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(text(items[0], "RBR"), "1");
        EXPECT_EQ(text(items[0], "SIFRA"), "A1");
        EXPECT_EQ(text(items[0], "CENA"), c.cena);
        EXPECT_EQ(text(items[0], "TIP_CEN"), c.tipCen);
        EXPECT_EQ(text(items[0], "CENA2"), "0");
        EXPECT_EQ(text(items[0], "source_gross"), c.amount);
    }
    // 12.5 would be an exact unit price here, so only the option can be the reason for the total.
    ZuvJsonMap totals;
    totals.set("use_line_total", true);
    const QList<ZuvJsonMap> byTotal = fiscalSalesPostingItems(documentOf("2", "25.00", "PROMET-PRODAJA", totals), {}, dependency());
    EXPECT_EQ(text(byTotal[0], "CENA"), "25");
    EXPECT_EQ(text(byTotal[0], "TIP_CEN"), "T");
}

TEST(FiscalSalesPosting, CancelsAdvanceRefundsUnlessTheOptionsSayOtherwise)
{
    // No options about cancelling are given, so the kind alone turns quantity and amount negative.
    const QList<ZuvJsonMap> cancelled = fiscalSalesPostingItems(documentOf("2", "25.00", "AVANS-REFUNDACIJA"), {}, dependency());
    EXPECT_EQ(text(cancelled[0], "KOLICINA"), "-2");
    EXPECT_EQ(text(cancelled[0], "source_gross"), "-25.00");
    // An explicit false for the same kind must win over that default.
    ZuvJsonMap keep;
    keep.set("document_storno", ZuvJsonMap().set("AVANS-REFUNDACIJA", false));
    const QList<ZuvJsonMap> kept = fiscalSalesPostingItems(documentOf("2", "25.00", "AVANS-REFUNDACIJA", keep), {}, dependency());
    EXPECT_EQ(text(kept[0], "KOLICINA"), "2");
}

TEST(FiscalSalesPosting, AppliesThePackingFactorAndRefusesABadOne)
{
    // Two packs of 12 become 24 pieces; the amount is not touched by the factor.
    const QList<ZuvJsonMap> items = fiscalSalesPostingItems(documentOf("2", "24.00"), {{"1", {"A1", "12"}}}, dependency());
    EXPECT_EQ(text(items[0], "KOLICINA"), "24");
    // Zero and below are refused, as is the first whole number above the upper limit of 1000000.
    for (const char* factor : {"0", "-1", "1000001"}) {
        try {
            fiscalSalesPostingItems(documentOf("2", "24.00"), {{"1", {"A1", factor}}}, dependency());
            // Reached only if nothing was thrown; without it an accepted factor would pass
            // unnoticed.
            ADD_FAILURE() << factor;
        } catch (const FiscalSalesFormatError& error) {
            EXPECT_EQ(error.message(), "Neispravan faktor pakovanja.");
        }
    }
}

TEST(FiscalSalesPosting, UsesTheWarehousePriceWithAnOwnPriceList)
{
    // Twenty blanks put the D at position 20, the switch that fiscalSalesOwnPriceList reads.
    const QString ownList = QString(20, u' ') + u'D';
    const QList<ZuvJsonMap> items =
        fiscalSalesPostingItems(documentOf("2", "25.00"), {{"1", {"A1", ""}}}, dependency(ownList, {{"A1", "13.40"}}));
    // The warehouse price 13.40 takes CENA, while the document's own 25.00 / 2 = 12.5 moves to
    // CENA2.
    EXPECT_EQ(text(items[0], "CENA"), "13.4");
    EXPECT_EQ(text(items[0], "TIP_CEN"), " ");
    EXPECT_EQ(text(items[0], "CENA2"), "12.5");
    // No price is listed for B2, and the item must still be made, with CENA zero.
    const QList<ZuvJsonMap> missing = fiscalSalesPostingItems(documentOf("2", "25.00"), {{"1", {"B2", ""}}}, dependency(ownList));
    EXPECT_EQ(text(missing[0], "CENA"), "0");
    // N at the same position means no, just as a blank does.
    EXPECT_FALSE(fiscalSalesOwnPriceList(QJsonObject{{"TEL", QString(20, u' ') + u'N'}}));
}

TEST(FiscalSalesPosting, PutsThePaymentFieldsOnTheFirstItemOnly)
{
    ZuvJsonMap options;
    options.set("copy_card_cheque", true);
    FiscalSalesDocument d = documentOf("2", "25.00", "PROMET-PRODAJA", options);
    // The one payment is replaced by a card payment, so the amount is expected in NKP_2 and zero
    // in NKP_1.
    d.receipts[0].payments = {{"Card", "25.00"}};
    FiscalSalesDocument two = d;
    // The second line differs in both gtin and name, so it cannot be merged with the first
    // whichever of them identifies a line.
    two.receipts[0].lines.append(two.receipts[0].lines[0]);
    two.receipts[0].lines[1].index = 2;
    two.receipts[0].lines[1].gtin = "OTHER";
    two.receipts[0].lines[1].name = "Drugi artikal";
    const QList<ZuvJsonMap> items = fiscalSalesPostingItems(two, {}, dependency());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(text(items[0], "NKP_2"), "25.00");
    EXPECT_EQ(text(items[0], "NKP_1"), "0.00");
    // The field must be absent from the second item, not merely zero.
    EXPECT_EQ(text(items[1], "NKP_2"), "(none)");
    // Any target other than UNOS_S keeps the payment fields off the items altogether.
    d.options.set("payment_target", "UNOS");
    EXPECT_EQ(text(fiscalSalesPostingItems(d, {}, dependency())[0], "NKP_2"), "(none)");
}

TEST(FiscalSalesPosting, PutsTheServersDefinitionInPlaceOnce)
{
    // One row has the document's code 01O and must be replaced; the 02O row belongs to another
    // warehouse and must stay.
    QJsonObject codeLists{{"S_MAG_D", QJsonArray{QJsonObject{{"TIP", "D"}, {"SIFRA", "01O"}, {"NAZIV", "old"}},
                                                  QJsonObject{{"TIP", "D"}, {"SIFRA", "02O"}, {"NAZIV", "other"}}}}};
    const FiscalSalesDocument d = documentOf("1", "1.00");
    // The first call is made only for its change to `codeLists`. The second must replace the row
    // that the first one added, leaving two rows and not three.
    fiscalSalesPostingEngine(codeLists, d, dependency());
    const std::unique_ptr<RobKontiranjeEngine> engine = fiscalSalesPostingEngine(codeLists, d, dependency());
    const QJsonArray rows = codeLists.value("S_MAG_D").toArray();
    ASSERT_EQ(rows.size(), 2);
    // The kept row moves to the front because the new definition is appended at the end.
    EXPECT_EQ(rows[0].toObject().value("SIFRA").toString(), "02O");
    EXPECT_EQ(rows[1].toObject().value("NAZIV").toString(), "Maloprodaja");
    EXPECT_FALSE(engine->official());
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

TEST(FiscalSalesRecognizeGoods, FindsTheOneArticleByEanCodeNameOrTheWarehouseLink)
{
    // Articles 200 and 201 share an EAN, and 400 is listed twice, which gives the cases where no
    // single article may be chosen.
    const QJsonArray goods{QJsonObject{{"SIFRA", "100"}, {"MATBR", "8600000000017"}, {"NAZIV", "Hleb"}},
                           QJsonObject{{"SIFRA", "200"}, {"MATBR", "8600000000024"}, {"NAZIV", "Mleko"}},
                           QJsonObject{{"SIFRA", "201"}, {"MATBR", "8600000000024"}, {"NAZIV", "Mleko 2"}},
                           QJsonObject{{"SIFRA", "300"}, {"MATBR", ""}, {"NAZIV", "Sok"}},
                           QJsonObject{{"SIFRA", "400"}, {"MATBR", ""}, {"NAZIV", "Dup"}},
                           QJsonObject{{"SIFRA", "400"}, {"MATBR", ""}, {"NAZIV", "Dup"}}};
    // S-1 is used by two warehouses, so only the SIFPP filter tells the links apart. The last link
    // leads to the doubled article 400.
    const QJsonArray links{QJsonObject{{"SIFPP", ":01"}, {"SIFRA", "300"}, {"SIFRA2", "S-1"}, {"BARKOD", "777"}, {"NAZIV", "Sok 1l"}, {"PAK", "12"}},
                           QJsonObject{{"SIFPP", ":02"}, {"SIFRA", "100"}, {"SIFRA2", "S-1"}, {"BARKOD", "888"}, {"NAZIV", "Hleb x"}},
                           QJsonObject{{"SIFPP", ":01"}, {"SIFRA", "400"}, {"SIFRA2", "D-1"}, {"BARKOD", "999"}, {"NAZIV", "Dup"}}};
    const QJsonObject lists{{"S_ROBA", goods}, {"S_ROBA_PP", links}};
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, bool>> options;
        const char* code;
        const char* barcode;
        const char* name;
        const char* sifra;
        const char* factor;
    };
    // An empty expected code means no choice, and its factor is still 1. In the by-name case, code
    // 100 would lead to Hleb, but the name Sok must win and give 300. With the warehouse link, the
    // name Sok 1l leads to article 300 and its packing of 12.
    const Case cases[] = {
        {"EAN first", {{"check_ean", true}, {"by_tax_rate", false}}, "", "8600000000017", "x", "100", "1"},
        {"two articles with the EAN give none", {{"check_ean", true}, {"by_tax_rate", false}, {"use_warehouse_goods_links", true}}, "",
         "8600000000024", "x", "", "1"},
        // Without the tax-rate sums the options always recognise by name.
        {"by rate the code matches the EAN field too", {{"by_tax_rate", true}}, "8600000000017", "", "x", "100", "1"},
        {"by name, the EAN still first", {{"check_ean", true}, {"by_tax_rate", false}, {"always_by_name", true}}, "x", "8600000000017", "Sok",
         "100", "1"},
        {"by name", {{"by_tax_rate", false}, {"always_by_name", true}}, "100", "", "Sok", "300", "1"},
        {"by rate the code is the replacement article", {{"by_tax_rate", true}, {"use_warehouse_goods_links", true}}, "300", "", "x", "300", "1"},
        {"the warehouse link with its packing", {{"by_tax_rate", false}, {"use_warehouse_goods_links", true}}, "S-1", "", "Sok 1l", "300", "12"},
        {"a link of another warehouse is not used", {{"by_tax_rate", false}, {"use_warehouse_goods_links", true}}, "888", "", "Hleb x", "", "1"},
        {"a link to an article listed twice gives none", {{"by_tax_rate", false}, {"use_warehouse_goods_links", true}}, "D-1", "", "Dup", "",
         "1"},
        {"a link by EAN", {{"check_ean", true}, {"by_tax_rate", false}, {"use_warehouse_goods_links", true}}, "", "777", "x", "300", "12"},
    };
    for (const Case& c : cases) {
        // Kind and receipts stay empty, since recognition reads only the warehouse and the options
        // of the document.
        FiscalSalesDocument document;
        document.warehouse = "01";
        ZuvJsonMap options;
        for (const auto& [key, value] : c.options)
            options.set(QString::fromLatin1(key), value);
        document.options = FiscalSalesOptions(options);
        FiscalDocumentLine line;
        line.sellerCode = QString::fromLatin1(c.code);
        line.barcode = QString::fromLatin1(c.barcode);
        line.description = QString::fromLatin1(c.name);
        const FiscalLineChoice choice = fiscalSalesRecognizeGoods(document, line, lists);
        EXPECT_EQ(choice.sifra, QString::fromLatin1(c.sifra)) << c.what;
        EXPECT_EQ(choice.factor, QString::fromLatin1(c.factor)) << c.what;
    }
}

// Code lists whose codes, barcodes and packings arrive as JSON numbers: every digit is compared,
// so a thirteen-digit EAN or a seven-digit code finds its one article and no near one.
TEST(FiscalSalesRecognizeGoods, CodesThatArriveAsNumbersKeepEveryDigit)
{
    // The two codes and the two EANs differ only in their last digits, so a shortened number text
    // would match both rows or neither.
    const QJsonArray goods{QJsonObject{{"SIFRA", 1234567}, {"MATBR", 8600000000017.0}, {"NAZIV", "Hleb"}},
                           QJsonObject{{"SIFRA", 1234568}, {"MATBR", 8600000000024.0}, {"NAZIV", "Mleko"}}};
    // BARKOD is empty, so a barcode can reach this link only through SIFRA2.
    const QJsonArray links{QJsonObject{{"SIFPP", ":01"}, {"SIFRA", 1234568}, {"SIFRA2", 7654321}, {"BARKOD", ""}, {"NAZIV", "M"}, {"PAK", 2.5}}};
    const QJsonObject lists{{"S_ROBA", goods}, {"S_ROBA_PP", links}};
    struct Case
    {
        const char* what;
        bool byRate; // codes are compared only with the tax-rate sums; otherwise by EAN or by name
        const char* barcode;
        const char* code;
        const char* sifra;
        const char* factor;
    };
    // In the last case 7654321 matches no MATBR, then finds the link by SIFRA2, and its numeric
    // packing comes back as the text 2.5.
    const Case cases[] = {
        {"a thirteen-digit EAN", false, "8600000000024", "", "1234568", "1"},
        {"a seven-digit code", true, "", "1234567", "1234567", "1"},
        {"a warehouse link of numbers by its EAN, with its packing", false, "7654321", "", "1234568", "2.5"},
    };
    for (const Case& c : cases) {
        FiscalSalesDocument document;
        document.warehouse = "01";
        // Links are on only when not by rate, so the seven-digit code is looked up in the goods
        // list itself.
        document.options =
            FiscalSalesOptions(ZuvJsonMap().set("check_ean", true).set("by_tax_rate", c.byRate).set("use_warehouse_goods_links", !c.byRate));
        FiscalDocumentLine line;
        line.sellerCode = QString::fromLatin1(c.code);
        line.barcode = QString::fromLatin1(c.barcode);
        line.description = QStringLiteral("x");
        const FiscalLineChoice choice = fiscalSalesRecognizeGoods(document, line, lists);
        EXPECT_EQ(choice.sifra, QString::fromLatin1(c.sifra)) << c.what;
        EXPECT_EQ(choice.factor, QString::fromLatin1(c.factor)) << c.what;
    }
}

} // namespace
} // namespace zuv

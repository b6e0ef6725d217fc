/*
 * Runs receipts through the plan and compares the proposed documents, exclusions, error messages
 * and ids with expected values. A test describes receipts as specs and sets the inputs on a
 * builder, which renders the specs as export XML, reads that back and plans it, so reading is
 * exercised along with grouping. Working days and ids are also checked by calling their functions
 * directly. The id tests have Python recompute the digest, so they need a working interpreter. One
 * test switches the process time zone and restores it afterwards.
 */
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "testing/zuv_test_support.h"

#include <ctime>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using testing::exportXml;
using testing::LineSpec;
using testing::ReceiptSpec;

// The PIB passed to each plan. A receipt with another seller's `tin` stops the build instead of
// being left out.
const QString kFirm = QStringLiteral("100000001");

// The PFR starts with the register's prefix, which is the key of the warehouse and order kind
// maps. The number ends up as the third dash-separated part, as in AB12CD34-EF56GH78-3, and one
// test reads it back from there.
ReceiptSpec receipt(const QString& cash, int number, const QString& time = QStringLiteral("16.01.2024. 10:00:00"))
{
    ReceiptSpec r;
    r.pfr = cash + QStringLiteral("-EF56GH78-") + QString::number(number);
    r.time = time;
    return r;
}

// Holds the inputs of one plan with usable defaults, so that a test changes just what it is about.
// Running leaves them as they are, so the same object can be changed and run again.
struct Build
{
    // Both registers share warehouse 01; otherwise their sales could not meet in one document.
    QHash<QString, QString> warehouses{{"AB12CD34", "01"}, {"CD34EF56", "01"}};
    ZuvJsonMap options;
    std::optional<QString> from;
    std::optional<QString> to;
    QHash<QString, QString> orderKinds;
    QString year = QStringLiteral("2024");

    FiscalSalesPlan run(const std::vector<ReceiptSpec>& receipts) const
    {
        return FiscalSalesPlan::build(FiscalSalesExport::read(exportXml(receipts)), warehouses, FiscalSalesOptions(options), kFirm, from,
                                      orderKinds, to, year);
    }
    // Gives the message of the format error. A build that succeeds yields a text that matches no
    // expected message, so the comparison fails; an exception of another type passes through to
    // the test runner.
    QString failure(const std::vector<ReceiptSpec>& receipts) const
    {
        try {
            run(receipts);
        } catch (const FiscalSalesFormatError& error) {
            return error.message();
        }
        return QStringLiteral("(built)");
    }
};

TEST(FiscalSalesPlan, OneDaysSalesOfTwoRegistersOfAWarehouseAreOneDocument)
{
    Build b;
    const FiscalSalesPlan plan = b.run({receipt("AB12CD34", 1), receipt("CD34EF56", 2)});
    ASSERT_EQ(plan.groups.size(), 1);
    const FiscalSalesDocument& d = plan.groups[0];
    EXPECT_EQ(d.number, "20240116-O");
    EXPECT_EQ(d.cashPrefixes, QStringList({"AB12CD34", "CD34EF56"}));
    EXPECT_EQ(d.gross, "240.00");
    EXPECT_EQ(d.state, "CONTAINER");
    EXPECT_EQ(d.source, "RIZUZ");
    // By rate, two receipts of 120.00 collapse into one item: quantity 1, unit price equal to the
    // whole 240.00, and one source entry for each receipt line.
    ASSERT_EQ(d.items.size(), 1);
    EXPECT_EQ(d.items[0].sourceName, "Promet po stopi 20%");
    EXPECT_EQ(d.items[0].quantity, "1");
    EXPECT_EQ(d.items[0].unitPrice, "240.00");
    EXPECT_EQ(d.items[0].sourceItems.size(), 2);

    // Split by register, the two documents still carry the same number, so the number alone does
    // not identify a document.
    b.options.set("separate_cash", true);
    const FiscalSalesPlan separate = b.run({receipt("AB12CD34", 1), receipt("CD34EF56", 2)});
    ASSERT_EQ(separate.groups.size(), 2);
    EXPECT_EQ(separate.groups[0].number, separate.groups[1].number);
}

TEST(FiscalSalesPlan, RefundsAndSingleReceiptsMakeTheirOwnDocuments)
{
    Build b;
    ReceiptSpec refund = receipt("AB12CD34", 2);
    refund.transactionType = "Refund";
    const FiscalSalesPlan plan = b.run({receipt("AB12CD34", 1), refund});
    ASSERT_EQ(plan.groups.size(), 2);
    EXPECT_EQ(plan.groups[0].kind, "PROMET-PRODAJA");
    EXPECT_EQ(plan.groups[1].kind, "PROMET-REFUNDACIJA");
    EXPECT_EQ(plan.groups[1].number, "20240116-1");

    // With a document per receipt, the number is the receipt's PFR instead of the date with a
    // suffix.
    b.options.set("by_receipt", true);
    const FiscalSalesPlan each = b.run({receipt("AB12CD34", 1), receipt("AB12CD34", 3)});
    ASSERT_EQ(each.groups.size(), 2);
    EXPECT_EQ(each.groups[1].number, "AB12CD34-EF56GH78-3");
}

TEST(FiscalSalesPlan, SeparatesBuyersPaidByTransferUnlessAllBuyersAreSeparated)
{
    Build b;
    b.options.set("separate_buyers", true);
    // Both receipts name the same buyer and differ in payment. Unless the option says otherwise,
    // just the one paid by transfer gets a document of its own; the card receipt goes into the
    // day's sales with an empty buyer. The "10:" in front of the PIB is dropped.
    ReceiptSpec card = receipt("AB12CD34", 1);
    card.buyerTin = "10:123456789";
    card.payments[0].type = "Card";
    ReceiptSpec transfer = receipt("AB12CD34", 2);
    transfer.buyerTin = "10:123456789";
    transfer.payments[0].type = "Prenos na račun";
    const FiscalSalesPlan plan = b.run({card, transfer});
    ASSERT_EQ(plan.groups.size(), 2);
    EXPECT_EQ(plan.groups[0].buyer, "");
    EXPECT_EQ(plan.groups[0].number, "20240116-O");
    EXPECT_EQ(plan.groups[1].buyer, "123456789");
    EXPECT_EQ(plan.groups[1].number, transfer.pfr);

    // Now the card receipt is separated too. The two share buyer, day and kind, and still stay two
    // documents.
    b.options.set("buyers_transfer_only", false);
    const FiscalSalesPlan all = b.run({card, transfer});
    ASSERT_EQ(all.groups.size(), 2);
    EXPECT_EQ(all.groups[0].buyer, "123456789");
    EXPECT_EQ(all.groups[1].buyer, "123456789");
}

TEST(FiscalSalesPlan, LeavesOutReceiptsWithTheirReason)
{
    Build b;
    b.warehouses.remove("CD34EF56");
    ReceiptSpec copy = receipt("AB12CD34", 1, "17.01.2024. 10:00:00");
    copy.invoiceType = "Copy";
    ReceiptSpec training = receipt("AB12CD34", 2);
    training.invoiceType = "Training";
    ReceiptSpec proforma = receipt("AB12CD34", 3);
    proforma.invoiceType = "Proforma";
    ReceiptSpec noWarehouse = receipt("CD34EF56", 4, "16.01.2024. 10:00:00");
    ReceiptSpec otherYear = receipt("AB12CD34", 5, "16.01.2023. 10:00:00");
    // The last day is included: the receipt of 16 January is still planned. The start stays open,
    // so the receipt of 2023 is not caught by the period and gets as far as the working year
    // check.
    b.to = "2024-01-16";
    const FiscalSalesPlan plan = b.run({copy, training, proforma, noWarehouse, otherYear, receipt("AB12CD34", 6)});
    ASSERT_EQ(plan.groups.size(), 1);
    // Exclusions keep the order of the receipts in the export, which the indexes below rely on.
    // The first receipt fails on both its period and its type, and the period is the reason
    // reported.
    ASSERT_EQ(plan.excluded.size(), 5);
    EXPECT_EQ(plan.excluded[0].reason, "Van izabranog perioda"); // a copy outside the period
    EXPECT_EQ(plan.excluded[1].reason, "Vrsta se ne knjiži u promet");
    EXPECT_EQ(plan.excluded[2].reason, "Predračun je isključen");
    EXPECT_EQ(plan.excluded[3].reason, "Kasa bez magacina — izostavljena");
    // Another working year leaves out that receipt only, instead of stopping the whole import.
    EXPECT_EQ(plan.excluded[4].reason, "Račun AB12CD34-EF56GH78-5 pripada radnoj godini 2023, a izabrana je 2024.");
}

TEST(FiscalSalesPlan, StopsOnAnotherSellerABadOffsetOrAMissingDocumentKind)
{
    Build b;
    ReceiptSpec foreign = receipt("AB12CD34", 1);
    foreign.tin = "999999999";
    EXPECT_EQ(b.failure({foreign}), "PIB prodavca 999999999 ne pripada izabranoj firmi 100000001.");
    // The offset has to be a number from 0 to 1439: the text "0" is refused although its value
    // would fit, and so are a full day, a negative number and an empty value.
    for (const ZuvJsonValue& offset : {ZuvJsonValue("0"), ZuvJsonValue(1440), ZuvJsonValue(-1), ZuvJsonValue()}) {
        Build bad;
        bad.options.set("day_offset_minutes", offset);
        EXPECT_EQ(bad.failure({receipt("AB12CD34", 1)}), "Pomeranje radnog dana je od 00:00 do 23:59.");
    }
    // The document kind must be exactly one character, so both the empty text and two characters
    // stop the build.
    for (const char* code : {"", "OO"}) {
        Build kinds;
        kinds.options.set("document_kinds", ZuvJsonMap().set("PROMET-PRODAJA", code));
        EXPECT_EQ(kinds.failure({receipt("AB12CD34", 1)}), "Izaberite oznaku robnog dokumenta za PROMET-PRODAJA.");
    }
}

TEST(FiscalSalesPlan, MovesEarlyReceiptsToTheDayBeforeByWallClockOnly)
{
    // 03:59 less 240 minutes is 23:59 of the day before, while 04:00 gives exactly midnight and
    // stays on its own day.
    EXPECT_EQ(fiscalSalesWorkingDay("2024-01-16T03:59:00.000", 240), "2024-01-15");
    EXPECT_EQ(fiscalSalesWorkingDay("2024-01-16T04:00:00.000", 240), "2024-01-16");
    // The night clocks go forward (31 March) and back (27 October): four wall-clock hours, no zone.
    EXPECT_EQ(fiscalSalesWorkingDay("2024-03-31T03:59:00.000", 240), "2024-03-30");
    // Counting elapsed hours in Belgrade would give 23:00 on 30 March here, because one of the
    // four hours was skipped.
    EXPECT_EQ(fiscalSalesWorkingDay("2024-03-31T04:00:00.000", 240), "2024-03-31");
    EXPECT_EQ(fiscalSalesWorkingDay("2024-10-27T04:00:00.000", 240), "2024-10-27");
    // Elapsed hours would go wrong the other way here: with the repeated hour they reach back just
    // to 00:59:59 on the 27th.
    EXPECT_EQ(fiscalSalesWorkingDay("2024-10-27T03:59:59.000", 240), "2024-10-26");
}

// A workstation in Belgrade on the two summer-time days: the printed times are read and moved by
// the day offset as they stand, also one the clocks skipped and one they showed twice.
TEST(FiscalSalesPlan, SummerTimeDaysInBelgradeMoveNoReceipt)
{
    const struct
    {
        const char* printed;
        const char* moment;
        const char* workingDay;
    } cases[] = {
        {"31.03.2024. 2:30:00", "2024-03-31T02:30:00.000", "2024-03-30"}, // the hour the clocks skipped
        {"31.03.2024. 3:59:59", "2024-03-31T03:59:59.000", "2024-03-30"},
        {"31.03.2024. 4:00:00", "2024-03-31T04:00:00.000", "2024-03-31"},
        {"27.10.2024. 2:30:00", "2024-10-27T02:30:00.000", "2024-10-26"}, // the hour shown twice
        {"27.10.2024. 4:00:00", "2024-10-27T04:00:00.000", "2024-10-27"},
    };
    std::vector<ReceiptSpec> receipts;
    // The receipt's number is its place in the table, counted from 1, so that a document can be
    // traced back to its case below.
    for (const auto& c : cases)
        receipts.push_back(receipt("AB12CD34", int(receipts.size()) + 1, QString::fromLatin1(c.printed)));
    Build b;
    b.options.set("by_receipt", true).set("day_offset_minutes", 240);
    // Declared outside the block so that the plan outlives the changed zone and is checked after
    // the old one is back.
    std::optional<FiscalSalesPlan> plan;
    {
        const test::ScopedEnv zone("TZ", QStringLiteral("Europe/Belgrade"));
        // Makes the C library take up the changed variable; setting the variable alone need not
        // affect local time functions.
        tzset();
        plan = b.run(receipts);
    }
    tzset(); // the zone the test started in
    EXPECT_TRUE(plan->excluded.isEmpty());
    ASSERT_EQ(plan->groups.size(), qsizetype(std::size(cases)));
    for (const FiscalSalesDocument& d : plan->groups) {
        // Finds the case by the PFR rather than by the document's position, so the check does not
        // depend on the order of the groups. A PFR ending in -3 leads to `cases[2]`.
        const int n = d.receipts[0].pfr.section(u'-', 2).toInt();
        const auto& c = cases[n - 1];
        EXPECT_EQ(d.receipts[0].dateTime, QLatin1String(c.moment)) << c.printed;
        EXPECT_EQ(d.date, QLatin1String(c.workingDay)) << c.printed;
    }
}

TEST(FiscalSalesPlan, UsesTheOrderKindOfTheRegisterAndSumsItemsByArticle)
{
    Build b;
    // The register's own order kind wins over the one in the options, and differing order kinds
    // split the day into two documents.
    b.orderKinds.insert("CD34EF56", "MP2");
    b.options.set("vnal", "MP1").set("by_tax_rate", false);
    ReceiptSpec two = receipt("AB12CD34", 1);
    two.lines.push_back(two.lines[0]);
    // The second line doubles the receipt, so total, payment and tax are raised with it: 240.00
    // with 20% included holds 240 × 20 / 120 = 40.00 of tax.
    two.total = "240.00";
    two.paymentsAmount = "240.00";
    two.payments[0].amount = "240.00";
    two.taxes[0].amount = "40.00";
    const FiscalSalesPlan plan = b.run({two, receipt("CD34EF56", 2)});
    ASSERT_EQ(plan.groups.size(), 2);
    EXPECT_EQ(plan.groups[0].vnal, "MP1");
    EXPECT_EQ(plan.groups[1].vnal, "MP2");
    // The document's options carry the order kind that was applied, not the one the import was
    // started with. The id is computed over these options, so it depends on the register's order
    // kind as well.
    EXPECT_EQ(plan.groups[1].options.text("vnal"), "MP2");
    ASSERT_EQ(plan.groups[0].items.size(), 1);
    EXPECT_EQ(plan.groups[0].items[0].sourceName, "Hleb");
    EXPECT_EQ(plan.groups[0].items[0].quantity, "2");
    EXPECT_EQ(plan.groups[0].items[0].gross, "240.00");
    EXPECT_EQ(plan.groups[0].items[0].unitPrice, "120");
}

// A document of many articles finds each again, past the point where it looks them up by hash:
// items in the order they first appear, each summed once per line.
TEST(FiscalSalesPlan, SumsTheItemsOfADocumentOfManyArticles)
{
    Build b;
    b.options.set("by_tax_rate", false);
    const auto line = [](int article) {
        LineSpec l;
        l.name = QStringLiteral("Artikal %1").arg(article);
        // Pads the article to five digits, which gives each one a distinct code of 13 digits:
        // article 7 becomes 8600000000007.
        l.gtin = QStringLiteral("86000000%1").arg(article, 5, 10, QChar(u'0'));
        l.unitPrice = QStringLiteral("1.00");
        l.total = QStringLiteral("1.00");
        return l;
    };
    // Sets total, payment and tax together so that they agree with the replaced lines. For 31.00
    // the tax is 31 × 20 / 120 = 5.1667, written as 5.17.
    const auto amounts = [](ReceiptSpec& r, const char* total, const char* tax) {
        r.total = QString::fromLatin1(total);
        r.paymentsAmount = r.total;
        r.payments[0].amount = r.total;
        r.taxes[0].amount = QString::fromLatin1(tax);
    };
    ReceiptSpec first = receipt("AB12CD34", 1);
    ReceiptSpec second = receipt("AB12CD34", 2);
    first.lines.clear();
    second.lines.clear();
    for (int article = 1; article <= 30; ++article) {
        first.lines.push_back(line(article));
        second.lines.push_back(line(31 - article));
    }
    // An article missing from the first receipt must come after all the others, with quantity 1.
    second.lines.push_back(line(31));
    amounts(first, "30.00", "5.00");
    amounts(second, "31.00", "5.17");
    const FiscalSalesPlan plan = b.run({first, second});
    ASSERT_EQ(plan.groups.size(), 1);
    const QList<FiscalSalesItem>& items = plan.groups[0].items;
    ASSERT_EQ(items.size(), 31);
    for (int article = 1; article <= 30; ++article) {
        const FiscalSalesItem& item = items[article - 1];
        EXPECT_EQ(item.sourceName, QStringLiteral("Artikal %1").arg(article));
        EXPECT_EQ(item.quantity, "2") << article;
        EXPECT_EQ(item.gross, "2.00") << article;
        ASSERT_EQ(item.sourceItems.size(), 2);
        // Source indexes count the lines of a receipt from 1.
        EXPECT_EQ(item.sourceItems[0].index, article);
        EXPECT_EQ(item.sourceItems[1].index, 31 - article);
    }
    EXPECT_EQ(items[30].sourceName, "Artikal 31");
    EXPECT_EQ(items[30].quantity, "1");
}

TEST(FiscalSalesPlan, DocumentIdsAreTheDigestPythonComputes)
{
    Build b;
    b.options.set("from", "2024-01-01").set("to", "2024-01-31");
    ReceiptSpec named = receipt("AB12CD34", 2);
    named.lines[0].name = "Čaj \"Zeleni\" \\ 1\t(kom)";
    // The receipts come in the order 2, 10, 1. Sorted as text their PFR numbers run 1, 10, 2, and
    // that is the order the digest is taken over.
    const FiscalSalesPlan plan = b.run({named, receipt("AB12CD34", 10), receipt("AB12CD34", 1)});
    ASSERT_EQ(plan.groups.size(), 1);
    // Python reads this wire form and keeps its key order, so the options enter the digest in the
    // order they are written here.
    const QByteArray wire = zuvCompactJson(plan.groups[0].toJson());
    QString error;
    const QByteArray answer = testing::runPython(QStringLiteral(R"(
import hashlib, json, sys
d = json.loads(sys.stdin.read())
data = [sorted(r['pfr'] for r in d['receipts']), d['date'], d['warehouse'], d['kind'], d['buyer'], d['options']]
text = json.dumps(data, separators=(',', ':'), ensure_ascii=False)
print(int(hashlib.sha256(text.encode('utf-8')).hexdigest()[:15], 16))
)"),
                                                 wire, &error);
    ASSERT_FALSE(answer.isEmpty()) << error.toStdString();
    // Fifteen hex digits are 60 bits, so the id fits a signed 64-bit integer. Trimming removes the
    // line end that `print` adds.
    EXPECT_EQ(plan.groups[0].id, QString::fromLatin1(answer.trimmed()));
    // Only the period changed: the same receipts give another id.
    Build other = b;
    // Changes the option alone, not the period the receipts are filtered by, so the difference in
    // id can come from nothing but the options.
    other.options.set("to", "2024-01-30");
    EXPECT_NE(other.run({named, receipt("AB12CD34", 10), receipt("AB12CD34", 1)}).groups[0].id, plan.groups[0].id);
    // The wire form reads back to the same document.
    EXPECT_EQ(zuvCompactJson(FiscalSalesDocument::fromJson(plan.groups[0].toJson()).toJson()), wire);
}

// The id's texts written by hand where plain and by the shared writer where not: quotes,
// backslashes, control characters, Cyrillic and a character outside the BMP all give Python's id.
TEST(FiscalSalesPlan, DocumentIdsOfUnusualTextsAreStillPythons)
{
    // Given unsorted, since sorting is the function's task: the expected order is AA, ZZ, then the
    // Cyrillic one.
    const QStringList pfrs{QStringLiteral("ZZ-2"), QStringLiteral("AA-1\""), QStringLiteral("Ђ-3")};
    const QString warehouse = QStringLiteral("Č1\t") + QChar(u'\x1f');
    const QString kind = QStringLiteral("ПРОМЕТ-ПРОДАЈА");
    // The last four bytes are one character that a `QString` holds as a surrogate pair; the digest
    // needs it as UTF-8 again.
    const QString buyer = QString::fromUtf8("10:12345\\ \xF0\x9F\x98\x80");
    const ZuvJsonMap options = ZuvJsonMap().set("vnal", "01").set("n", 5).set("flag", true);
    const QString id = fiscalSalesDocumentId(pfrs, QStringLiteral("2024-03-31"), warehouse, kind, buyer, options);
    ZuvJsonList list;
    for (const QString& pfr : pfrs)
        list.push_back(pfr);
    // The PFR numbers go over unsorted and Python sorts them itself. The date is not sent: it
    // stands in the script and must equal the one passed above.
    const ZuvJsonMap input = ZuvJsonMap()
                                 .set("pfrs", std::move(list))
                                 .set("warehouse", warehouse)
                                 .set("kind", kind)
                                 .set("buyer", buyer)
                                 .set("options", options);
    QString error;
    const QByteArray answer = testing::runPython(QStringLiteral(R"(
import hashlib, json, sys
d = json.loads(sys.stdin.read())
data = [sorted(d['pfrs']), '2024-03-31', d['warehouse'], d['kind'], d['buyer'], d['options']]
text = json.dumps(data, separators=(',', ':'), ensure_ascii=False)
print(int(hashlib.sha256(text.encode('utf-8')).hexdigest()[:15], 16))
)"),
                                                 zuvCompactJson(input), &error);
    ASSERT_FALSE(answer.isEmpty()) << error.toStdString();
    EXPECT_EQ(id, QString::fromLatin1(answer.trimmed()));
}

} // namespace
} // namespace zuv

// The fiscal sales family of zuv_server against its demo firm: staging, the overlap check, the
// one-time import of documents and receipts, the cash registers of a warehouse, and the refusals.

#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales/fiscal_sales_transport.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// The seller's tax number that the receipts and plans below carry. It has to be the one of the
// demo firm, because an import whose seller differs from the chosen firm is refused, as the third
// case of the refusal test shows.
const QString kDemoPib = QStringLiteral("101234569");

// Each test takes its own receipt numbers (1 to 3, 11 to 13, 21 and 22, from 1000 up), so a
// receipt that one test leaves stored is not taken for a repeat in another. Keep the ranges apart
// when adding a test.
class FiscalSalesEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    // The body as the workstation writes it: ordered JSON, so the options keep their order.
    ServerAnswer post(const QString& operation, ZuvJsonMap body, const QString& token = {})
    {
        // Source, firm and year go into every request here, so the tests give only the fields of
        // their own operation. The year must agree with the one given to the plan and with the
        // receipt dates.
        body.set("source", "RIZUZ").set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026");
        // An empty token stands for the one from SetUp; pass another to call as a different
        // session.
        return test::answerOf(test::send(s_server->url(), "POST", QStringLiteral("/auto-posting/fiscal-sales/") + operation,
                                         zuvCompactJson(body), token.isEmpty() ? m_token : token));
    }

    // The PFR number starts with the cash register's prefix, which ties a receipt to its
    // warehouse: receipt("TT11TT11", 1) gives TT11TT11-EF56GH78-1 at 16.01.2026. 10:00:00. The day
    // is text put straight into the date, so it needs two digits. The default 16 is why the
    // documents below are numbered 20260116-O.
    static zuv::testing::ReceiptSpec receipt(const QString& cash, int number, const QString& day = QStringLiteral("16"))
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = cash + QStringLiteral("-EF56GH78-") + QString::number(number);
        r.tin = kDemoPib;
        r.time = day + QStringLiteral(".01.2026. 10:00:00");
        return r;
    }

    // Builds the documents locally, as the workstation would before it asks the server. Both
    // registers belong to the same warehouse, so their receipts of one day join in one document.
    // The warehouse code keeps its leading spaces.
    static FiscalSalesPlan plan(const QString& xml)
    {
        return FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"TT11TT11", "   2"}, {"TT22TT22", "   2"}}, FiscalSalesOptions(),
                                      kDemoPib, std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
    }

    static ZuvJsonList groups(const FiscalSalesPlan& p)
    {
        ZuvJsonList list;
        for (const FiscalSalesDocument& d : p.groups)
            list.push_back(d.toJson());
        return list;
    }

    // The step before an import: the returned revision has to go back as overlap_revision, and it
    // stops being accepted once another import changes what is stored. The status is checked with
    // EXPECT because gtest's ASSERT macros work only in functions returning void; after a failure
    // the caller goes on with whatever revision the answer held.
    QString overlapRevision(const QString& xml, const FiscalSalesPlan& p, ServerAnswer* answer = nullptr)
    {
        const ServerAnswer a = post("overlap", ZuvJsonMap().set("xml", xml).set("groups", groups(p)));
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        if (answer)
            *answer = a;
        return a.body.value("revision").toString();
    }

    QString m_token;
};

} // namespace

TEST_F(FiscalSalesEndpoints, ImportsEachReceiptOnceAndShowsTheOverlapOfALaterExport)
{
    const QString first = zuv::testing::exportXml({receipt("TT11TT11", 1), receipt("TT22TT22", 2)});
    const FiscalSalesPlan firstPlan = plan(first);
    // Two registers, but one warehouse and one day, so one document.
    ASSERT_EQ(firstPlan.groups.size(), 1);
    ServerAnswer check;
    const QString revision = overlapRevision(first, firstPlan, &check);
    EXPECT_EQ(check.body["seen_pfr"].toArray().size(), 0);
    ServerAnswer imported = post("import", ZuvJsonMap().set("xml", first).set("groups", groups(firstPlan)).set("overlap_revision", revision));
    ASSERT_EQ(imported.status, 200) << imported.detail().toStdString();

    // A later export repeats one receipt of the same day and register and brings a new one.
    const QString second = zuv::testing::exportXml({receipt("TT11TT11", 1), receipt("TT11TT11", 3)});
    const FiscalSalesPlan secondPlan = plan(second);
    const QString before = overlapRevision(second, secondPlan, &check);
    EXPECT_NE(before, revision);
    // Traced for TT11TT11: the first import stored its receipt 1, the second export has 1 and 3,
    // so previous is 1, incoming 2, duplicates 1 and new 1. TT22TT22 has no entry because the
    // second export has no receipt of it.
    const QJsonArray coverage = check.body["coverage"].toArray();
    ASSERT_EQ(coverage.size(), 1);
    EXPECT_EQ(coverage[0]["cash"].toString(), "TT11TT11");
    EXPECT_EQ(coverage[0]["previous"].toInt(), 1);
    EXPECT_EQ(coverage[0]["incoming"].toInt(), 2);
    EXPECT_EQ(coverage[0]["duplicates"].toInt(), 1);
    EXPECT_EQ(coverage[0]["new"].toInt(), 1);
    EXPECT_EQ(check.body["seen_pfr"].toArray(), QJsonArray{QStringLiteral("TT11TT11-EF56GH78-1")});
    // The location names the stored document that already holds the repeated receipt.
    EXPECT_EQ(check.body["locations"].toArray().at(0).toObject().value("number").toString(), "20260116-O");

    // Importing the repeated receipt again is refused, and nothing of that import is kept.
    const ServerAnswer twice = post("import", ZuvJsonMap().set("xml", second).set("groups", groups(secondPlan)).set("overlap_revision", before));
    // The revision sent is the current one, so this refusal comes from the repeated receipt and
    // not from an outdated overlap check.
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.detail(), "Račun TT11TT11-EF56GH78-1 je već evidentiran.");

    // Only the new receipt goes on; an old revision is refused first.
    FiscalSalesExport onlyNew = FiscalSalesExport::readReviewed(second);
    // Drops the repeated receipt, number 1, before planning. The request still sends the whole
    // second export, so an import may leave receipts of its export out of the documents.
    onlyNew.invoices.removeFirst();
    const FiscalSalesPlan newPlan = FiscalSalesPlan::build(onlyNew, {{"TT11TT11", "   2"}}, FiscalSalesOptions(), kDemoPib, std::nullopt, {},
                                                           std::nullopt, QStringLiteral("2026"));
    // This revision was taken before the first import, which has since changed the stored
    // receipts.
    const ServerAnswer stale = post("import", ZuvJsonMap().set("xml", second).set("groups", groups(newPlan)).set("overlap_revision", revision));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "Raniji uvozi su se u međuvremenu promenili. Ponovo predložite dokumenta.");
    // The revision from before the two refusals is still accepted, which also shows that neither
    // of them changed the stored imports.
    EXPECT_EQ(post("import", ZuvJsonMap().set("xml", second).set("groups", groups(newPlan)).set("overlap_revision", before)).status, 200);

    const ServerAnswer listed = post("documents", {});
    // Counts the listed entries that are not pending. At least two are expected, the documents of
    // the first and of the last import; the bound is open because the list may hold others.
    int imported2026 = 0;
    for (const QJsonValue& d : listed.body["documents"].toArray())
        imported2026 += d["pending"].toBool() ? 0 : 1;
    EXPECT_GE(imported2026, 2);
    const ServerAnswer read = post("read", ZuvJsonMap().set("id", newPlan.groups[0].id));
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["document"]["receipts"].toArray().size(), 1);
    EXPECT_EQ(post("delete", ZuvJsonMap().set("id", newPlan.groups[0].id).set("confirmed", true)).status, 200);
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", newPlan.groups[0].id)).status, 404);
}

TEST_F(FiscalSalesEndpoints, RefusesDocumentsThatAreNotWhatTheExportSays)
{
    const QString xml = zuv::testing::exportXml({receipt("TT11TT11", 11)});
    FiscalSalesPlan p = plan(xml);
    // One revision serves all the requests below, since none of them is accepted and so none
    // changes the stored imports.
    const QString revision = overlapRevision(xml, p);
    // A changed option without a new id, a receipt the export lacks, another seller.
    FiscalSalesPlan changed = p;
    // The options are part of what the document id is made from, so changing one while keeping the
    // id breaks the match. The change is made on a copy because p is sent again further down.
    changed.groups[0].options.set("by_receipt", true);
    EXPECT_EQ(post("import", ZuvJsonMap().set("xml", xml).set("groups", groups(changed)).set("overlap_revision", revision)).detail(),
              "Oznaka dokumenta 20260116-O ne odgovara njegovom sadržaju.");
    const QString other = zuv::testing::exportXml({receipt("TT11TT11", 12)});
    EXPECT_EQ(post("import", ZuvJsonMap().set("xml", other).set("groups", groups(p)).set("overlap_revision", revision)).detail(),
              "Račun TT11TT11-EF56GH78-11 nije u poslatom izvozu.");
    zuv::testing::ReceiptSpec foreign = receipt("TT11TT11", 13);
    // The receipt and the plan both name the other seller, so document and export agree with each
    // other and only the chosen firm is left to object.
    foreign.tin = "100000001";
    const QString foreignXml = zuv::testing::exportXml({foreign});
    FiscalSalesPlan foreignPlan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(foreignXml), {{"TT11TT11", "   2"}}, FiscalSalesOptions(),
                                                         "100000001", std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
    EXPECT_EQ(post("import", ZuvJsonMap().set("xml", foreignXml).set("groups", groups(foreignPlan)).set("overlap_revision", revision)).detail(),
              "PIB prodavca 100000001 ne pripada izabranoj firmi 101234569.");
    EXPECT_EQ(post("import", ZuvJsonMap().set("xml", "<Other/>").set("groups", groups(p)).set("overlap_revision", revision)).detail(),
              "Nije prepoznat poreski izvoz ArrayOfInvoice.");
}

// A document whose figures are not those of its receipts is refused even with an id made over the
// altered texts; nothing of it is stored, and the honest document then imports with the server's sums.
TEST_F(FiscalSalesEndpoints, RecomputesEveryDocumentFromItsReceipts)
{
    const QString xml = zuv::testing::exportXml({receipt("TT11TT11", 21), receipt("TT11TT11", 22)});
    const FiscalSalesPlan honest = plan(xml);
    ASSERT_EQ(honest.groups.size(), 1);
    // The expected texts below quote this sum, so it is checked before they are used.
    ASSERT_EQ(honest.groups[0].gross, "240.00");
    const QString revision = overlapRevision(xml, honest);
    // Makes the id again from the altered fields, so that the refusal has to come from the
    // comparison with the receipts and not from a mismatched id. The gross is not among the id's
    // inputs, which is why that case does without it.
    const auto reId = [](FiscalSalesDocument& d) {
        QStringList pfrs;
        for (const FiscalReceipt& r : d.receipts)
            pfrs.append(r.pfr);
        d.id = fiscalSalesDocumentId(pfrs, d.date, d.warehouse, d.kind, d.buyer, d.options.values());
    };
    const struct
    {
        const char* what;
        std::function<void(FiscalSalesDocument&)> alter;
        QString expected;
    } cases[] = {
        {"gross", [](FiscalSalesDocument& d) { d.gross = "1.00"; },
         "Iznos dokumenta 20260116-O (1.00) ne odgovara zbiru njegovih računa (240.00)."},
        {"date", [&](FiscalSalesDocument& d) { d.date = "2026-01-20"; reId(d); },
         "Datum dokumenta 20260116-O ne odgovara računu TT11TT11-EF56GH78-21."},
        {"kind", [&](FiscalSalesDocument& d) { d.kind = "AVANS-PRODAJA"; reId(d); },
         "Vrsta dokumenta 20260116-O ne odgovara računu TT11TT11-EF56GH78-21."},
        {"warehouse", [&](FiscalSalesDocument& d) { d.warehouse = "NEMA"; reId(d); },
         "Magacin NEMA dokumenta 20260116-O ne postoji."},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one alteration does not carry into the next.
        FiscalSalesPlan forged = honest;
        c.alter(forged.groups[0]);
        const ServerAnswer refused = post("import", ZuvJsonMap().set("xml", xml).set("groups", groups(forged)).set("overlap_revision", revision));
        EXPECT_EQ(refused.status, 400) << c.what;
        EXPECT_EQ(refused.detail(), c.expected) << c.what;
        // Read under the id that was sent: the altered one where it was made again, the honest one
        // in the gross case.
        EXPECT_EQ(post("read", ZuvJsonMap().set("id", forged.groups[0].id)).status, 404) << c.what;
    }
    // Items the workstation summed otherwise are not what is stored: the server sums them again.
    FiscalSalesPlan itemsAltered = honest;
    ASSERT_FALSE(itemsAltered.groups[0].items.isEmpty());
    // Items are not part of the id and the document's gross stays 240.00, so this import is
    // accepted; the reads below then have to show the honest quantity and gross instead of 1000
    // and 1.00.
    itemsAltered.groups[0].items[0].quantity = "1000";
    itemsAltered.groups[0].items[0].gross = "1.00";
    const ServerAnswer imported =
        post("import", ZuvJsonMap().set("xml", xml).set("groups", groups(itemsAltered)).set("overlap_revision", revision));
    ASSERT_EQ(imported.status, 200) << imported.detail().toStdString();
    const ServerAnswer read = post("read", ZuvJsonMap().set("id", honest.groups[0].id));
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["document"]["gross"].toString(), "240.00");
    const QJsonObject item = read.body["document"]["items"].toArray().at(0).toObject();
    EXPECT_EQ(item.value("quantity").toString(), honest.groups[0].items[0].quantity);
    EXPECT_EQ(item.value("gross").toString(), honest.groups[0].items[0].gross);
    EXPECT_EQ(post("delete", ZuvJsonMap().set("id", honest.groups[0].id).set("confirmed", true)).status, 200);
}

TEST_F(FiscalSalesEndpoints, TakesALargeExportGzippedAndChecksItsDigest)
{
    std::vector<zuv::testing::ReceiptSpec> many;
    // Enough receipts for the transport to send the XML gzipped, which the check on xml_gzip
    // confirms; with fewer the test might not reach the unpacking at all.
    for (int i = 0; i < 600; ++i)
        many.push_back(receipt("TT22TT22", 1000 + i, QStringLiteral("20")));
    const QString xml = zuv::testing::exportXml(many);
    ZuvJsonMap body = fiscalSalesTransport(ZuvJsonMap().set("xml", xml));
    ASSERT_TRUE(body.contains("xml_gzip"));
    const ServerAnswer staged = post("stage", body);
    ASSERT_EQ(staged.status, 200) << staged.detail().toStdString();
    // A staged export is read by its id through the same operation as a document, but comes back
    // as the XML, which must equal the text before compression.
    const ServerAnswer read = post("read", ZuvJsonMap().set("id", staged.body["id"].toString()));
    EXPECT_EQ(read.body["xml"].toString(), xml);
    // The compressed export stays as it was in the accepted request, so only the digest can cause
    // the refusal.
    body.set("xml_sha256", QString(64, u'0'));
    EXPECT_EQ(post("stage", body).detail(), "Kontrolni zbir XML-a se ne slaže.");
    EXPECT_EQ(post("delete", ZuvJsonMap().set("id", staged.body["id"].toString()).set("confirmed", true)).status, 200);
}

TEST_F(FiscalSalesEndpoints, TeachesAWarehouseItsCashRegisterOnceAndOnlyOverTheTextTheOperatorSaw)
{
    const ServerAnswer options = post("options", {});
    ASSERT_EQ(options.status, 200) << options.detail().toStdString();
    const QJsonArray warehouses = options.body["warehouses"].toArray();
    ASSERT_FALSE(warehouses.isEmpty());
    const QString code = warehouses[1]["SIFRA"].toString();
    const QString tel = warehouses[1]["TEL"].toString();
    // previous_tel is the text the operator had on screen; the register is added to the
    // warehouse's TEL only if that text is still the stored one.
    const ServerAnswer added = post("mapping", ZuvJsonMap().set("warehouse", code).set("cash_prefix", "QW12ER34").set("previous_tel", tel));
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    EXPECT_TRUE(added.body["tel"].toString().endsWith("QW12ER34"));
    // Sends the TEL as it now stands, so the request is up to date and the register is simply
    // found there already; the text must not grow a second time.
    const ServerAnswer again =
        post("mapping", ZuvJsonMap().set("warehouse", code).set("cash_prefix", "QW12ER34").set("previous_tel", added.body["tel"].toString()));
    EXPECT_EQ(again.body["tel"].toString(), added.body["tel"].toString());
    // Here tel is the text from before the first mapping, so a new register is refused with 409
    // instead of being written over the change.
    EXPECT_EQ(post("mapping", ZuvJsonMap().set("warehouse", code).set("cash_prefix", "ZZ12ZZ34").set("previous_tel", tel)).status, 409);
    // The same outdated tel, yet the answer is 400: a prefix of the wrong form is reported ahead
    // of the outdated text.
    EXPECT_EQ(post("mapping", ZuvJsonMap().set("warehouse", code).set("cash_prefix", "kasa").set("previous_tel", tel)).status, 400);
}

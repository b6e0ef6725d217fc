// Posting imported fiscal-sales documents into goods documents on zuv_server: where they land,
// the write, a repeated post, and the refusals.

#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_posting.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

const QString kDemoPib = QStringLiteral("101234569");

class FiscalSalesPosting : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    ServerAnswer post(const QString& operation, ZuvJsonMap body)
    {
        body.set("source", "RIZUZ").set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026");
        return test::answerOf(
            test::send(s_server->url(), "POST", QStringLiteral("/auto-posting/fiscal-sales/") + operation, zuvCompactJson(body), m_token));
    }

    static zuv::testing::ReceiptSpec receipt(int number, const QString& day)
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = QStringLiteral("TP11TP11-EF56GH78-") + QString::number(number);
        r.tin = kDemoPib;
        r.time = day + QStringLiteral(".01.2026. 10:00:00");
        return r;
    }

    // Two documents of two days, every line under the replacement article of 20 %.
    FiscalSalesPlan imported()
    {
        FiscalSalesOptions options;
        options.set("goods_20", "1001");
        options.set("vnal", "OTP");
        const QString xml = zuv::testing::exportXml({receipt(1, "16"), receipt(2, "16"), receipt(3, "17")});
        const FiscalSalesPlan plan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"TP11TP11", "   2"}}, options, kDemoPib,
                                                            std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
        ZuvJsonList groups;
        for (const FiscalSalesDocument& d : plan.groups)
            groups.push_back(d.toJson());
        const ServerAnswer check = post("overlap", ZuvJsonMap().set("xml", xml).set("groups", groups));
        EXPECT_EQ(check.status, 200) << check.detail().toStdString();
        const ServerAnswer done = post("import", ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision",
                                                                                                       check.body["revision"].toString()));
        EXPECT_EQ(done.status, 200) << done.detail().toStdString();
        return plan;
    }

    // One receipt's document imported, every line under the replacement article of 20 %.
    FiscalSalesPlan importedOne(const zuv::testing::ReceiptSpec& r)
    {
        FiscalSalesOptions options;
        options.set("goods_20", "1001");
        options.set("vnal", "OTP");
        const QString xml = zuv::testing::exportXml({r});
        const FiscalSalesPlan plan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"TP11TP11", "   2"}}, options, kDemoPib,
                                                            std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
        ZuvJsonList groups{plan.groups[0].toJson()};
        const ServerAnswer check = post("overlap", ZuvJsonMap().set("xml", xml).set("groups", groups));
        EXPECT_EQ(post("import", ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision", check.body["revision"].toString()))
                      .status,
                  200);
        return plan;
    }

    // The document prepared as the posting dialog prepares it: every line the replacement article
    // (or the article given), the replacement article at the rate the server is expected to give it.
    ZuvJsonMap prepared(const FiscalSalesDocument& document, const QString& article = QStringLiteral("1001"),
                        const QString& rate = QStringLiteral("20"))
    {
        QHash<QString, FiscalLineChoice> choices;
        ZuvJsonMap choicesJson;
        const QList<FiscalDocumentLine> lines = fiscalSalesLines(document);
        for (int i = 0; i < lines.size(); ++i) {
            choices.insert(QString::number(i + 1), {article, QStringLiteral("1")});
            choicesJson.set(QString::number(i + 1), ZuvJsonMap().set("sifra", article).set("factor", "1"));
        }
        const ServerAnswer dep = post("dependencies", ZuvJsonMap().set("id", document.id).set("choices", choicesJson).set("partner_code", ""));
        EXPECT_EQ(dep.status, 200) << dep.detail().toStdString();
        const QJsonObject dependency = dep.body["dependency"].toObject();
        if (article == u"1001")
            EXPECT_EQ(dependency["rates"].toObject()["1001"].toString(), rate);
        ZuvJsonList items;
        for (const ZuvJsonMap& item : fiscalSalesPostingItems(document, choices, dependency))
            items.push_back(item);
        return ZuvJsonMap()
            .set("id", document.id)
            .set("choices", choicesJson)
            .set("partner_code", "")
            .set("dependency_revision", dependency["revision"].toString())
            .set("items", items);
    }

    QString m_token;
};

} // namespace

TEST_F(FiscalSalesPosting, DocumentsArePostedOnceIntoNewOrdersWithItemsThatAddUpToTheirReceipts)
{
    const FiscalSalesPlan plan = imported();
    ASSERT_EQ(plan.groups.size(), 2);
    ZuvJsonList documents;
    for (const FiscalSalesDocument& d : plan.groups)
        documents.push_back(prepared(d));

    // Where they land: a new order of OTP per day, the next numbers of kind O in warehouse 2.
    const ServerAnswer where = post("destinations", ZuvJsonMap().set("documents", documents));
    ASSERT_EQ(where.status, 200) << where.detail().toStdString();
    const QJsonArray planned = where.body["results"].toArray();
    ASSERT_EQ(planned.size(), 2);
    EXPECT_EQ(planned[0]["vnal"].toString(), "OTP");
    EXPECT_NE(planned[0]["nalog"].toString(), planned[1]["nalog"].toString());
    EXPECT_EQ(planned[0]["document_name"].toString(), "Maloprodaja po fiskalnim računima");
    EXPECT_EQ(planned[1]["broj"].toString().toInt(), planned[0]["broj"].toString().toInt() + 1);

    const ServerAnswer written = post("post", ZuvJsonMap().set("documents", documents));
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_GT(written.body["batch_id"].toInteger(), 0) << "the write is an undo group";
    const QJsonArray results = written.body["results"].toArray();
    ASSERT_EQ(results.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i]["invoice_id"].toString(), plan.groups[i].id);
        EXPECT_EQ(results[i]["nalog"].toString(), planned[i]["nalog"].toString());
        EXPECT_EQ(results[i]["broj"].toString(), planned[i]["broj"].toString());
    }
    // The goods document holds the item as it was sent, under the fiscal-sales document's number.
    const ServerAnswer detail = zuv::test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"),
                                                   {{"vrsta", "O"}, {"sifoj", "2"}, {"broj", results[0]["broj"].toString()}}, m_token);
    ASSERT_EQ(detail.status, 200) << detail.detail().toStdString();
    EXPECT_EQ(detail.body["header"].toObject()["brdok"].toString(), plan.groups[0].number);
    const QJsonArray rows = detail.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    const ZuvJsonMap& sent = documents[0].map().find("items")->list()[0].map();
    EXPECT_EQ(rows[0]["sifra"].toString(), "1001");
    EXPECT_EQ(rows[0]["kolicina"].toString(), sent.find("KOLICINA")->text());
    EXPECT_EQ(rows[0]["cena"].toString(), sent.find("CENA")->text());

    // A second post answers the first result and writes nothing.
    const ServerAnswer again = post("post", ZuvJsonMap().set("documents", documents));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body["batch_id"].isNull()) << "nothing new written, no group";
    const QJsonArray repeated = again.body["results"].toArray();
    EXPECT_TRUE(repeated[0].toObject()["already_posted"].toBool());
    EXPECT_EQ(repeated[1].toObject()["broj"].toString(), results[1]["broj"].toString());
    const ServerAnswer list = post("documents", ZuvJsonMap());
    int posted = 0;
    for (const QJsonValue& d : list.body["documents"].toArray())
        if (d["id"].toString() == plan.groups[0].id || d["id"].toString() == plan.groups[1].id)
            posted += d["posted"].toBool() ? 1 : 0;
    EXPECT_EQ(posted, 2);
    // A posted document stays.
    EXPECT_EQ(post("delete", ZuvJsonMap().set("id", plan.groups[0].id).set("confirmed", true)).status, 409);
}

// The write is the firm year's last undo group: its preview lists the document in its goods
// order, and applying it takes the goods document and the order it opened back, so that the
// document posts again as a new group.
TEST_F(FiscalSalesPosting, AWriteIsAnUndoGroupThatTakesItsDocumentAndNewOrderBack)
{
    const FiscalSalesPlan plan = importedOne(receipt(51, "18"));
    const ZuvJsonList documents{prepared(plan.groups[0])};
    const ServerAnswer written = post("post", ZuvJsonMap().set("documents", documents));
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const qint64 batch = written.body["batch_id"].toInteger();
    ASSERT_GT(batch, 0);
    const QJsonObject result = written.body["results"].toArray()[0].toObject();
    const auto undo = [&](const char* operation, ZuvJsonMap body) {
        body.set("source", "RIZUZ").set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026");
        return test::answerOf(test::send(s_server->url(), "POST", QStringLiteral("/auto-posting/undo/") + QLatin1String(operation),
                                         zuvCompactJson(body), m_token));
    };
    const ServerAnswer preview = undo("preview", ZuvJsonMap());
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_TRUE(preview.body["available"].toBool());
    EXPECT_EQ(preview.body["batch_id"].toInteger(), batch);
    const QJsonArray listed = preview.body["results"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["invoice_id"].toString(), plan.groups[0].id);
    EXPECT_EQ(listed[0]["document"].toString(), plan.groups[0].number);
    EXPECT_EQ(listed[0]["destination"].toString(), "R");
    EXPECT_EQ(listed[0]["vnal"].toString() + u'/' + listed[0]["nalog"].toString(),
              result["vnal"].toString() + u'/' + result["nalog"].toString());

    const ServerAnswer applied = undo("apply", ZuvJsonMap()
                                                   .set("batch_id", QString::number(batch))
                                                   .set("revision", preview.body["revision"].toString())
                                                   .set("confirmed", true));
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    const QJsonArray changed = applied.body["results"].toArray();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0]["destination"].toString(), "R");
    EXPECT_EQ(changed[0]["nalog"].toString(), result["nalog"].toString());
    const ServerAnswer gone = zuv::test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"),
                                                 {{"vrsta", result["vrsta"].toString()}, {"sifoj", result["sifoj"].toString()},
                                                  {"broj", result["broj"].toString()}},
                                                 m_token);
    EXPECT_NE(gone.status, 200) << "the goods document is taken back";
    const ServerAnswer orders = zuv::test::firmGet(s_server->url(), QStringLiteral("/rob/nalozi"), {{"vnal", result["vnal"].toString()}}, m_token);
    ASSERT_EQ(orders.status, 200) << orders.detail().toStdString();
    for (const QJsonValue& order : orders.body["rows"].toArray())
        EXPECT_NE(order["nalog"].toString(), result["nalog"].toString()) << "the order the write opened is taken back";
    // The document is free to be posted again, and the list says so.
    const ServerAnswer list = post("documents", ZuvJsonMap());
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    bool seen = false;
    for (const QJsonValue& d : list.body["documents"].toArray()) {
        if (d["id"].toString() != plan.groups[0].id)
            continue;
        seen = true;
        EXPECT_FALSE(d["posted"].toBool());
        EXPECT_EQ(d["posted_nalog"].toString(), QString());
    }
    EXPECT_TRUE(seen);

    const ServerAnswer again = post("post", ZuvJsonMap().set("documents", documents));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_FALSE(again.body["results"].toArray()[0].toObject()["already_posted"].toBool());
    EXPECT_GT(again.body["batch_id"].toInteger(), batch);
}

TEST_F(FiscalSalesPosting, RefusesItemsThatDoNotAddUpAStaleRevisionAndUnknownArticles)
{
    const FiscalSalesPlan plan = importedOne(receipt(21, "19"));
    ASSERT_FALSE(HasFailure());
    const ZuvJsonMap good = prepared(plan.groups[0]);

    ZuvJsonMap stale = good;
    stale.set("dependency_revision", "0000");
    EXPECT_EQ(post("post", ZuvJsonMap().set("documents", ZuvJsonList{stale})).detail(),
              "Šifarnici su se promenili posle pripreme. Ponovite pripremu i proveru.");

    ZuvJsonList items = good.find("items")->list();
    ZuvJsonMap first = items[0].map();
    first.set("source_gross", "119.99");
    items[0] = first;
    ZuvJsonMap short_ = good;
    short_.set("items", items);
    const ServerAnswer refused = post("post", ZuvJsonMap().set("documents", ZuvJsonList{short_}));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Stavke dokumenta ") + plan.groups[0].number + QStringLiteral(" ne odgovaraju računima."));

    EXPECT_EQ(post("dependencies", ZuvJsonMap()
                                       .set("id", plan.groups[0].id)
                                       .set("choices", ZuvJsonMap().set("1", ZuvJsonMap().set("sifra", "NEMA").set("factor", "1")))
                                       .set("partner_code", ""))
                  .detail(),
              "Šifra robe NEMA ne postoji.");
    EXPECT_EQ(post("dependencies", ZuvJsonMap().set("id", plan.groups[0].id).set("choices", ZuvJsonMap()).set("partner_code", "99999"))
                  .detail(),
              "Šifra partnera 99999 ne postoji.");
    // Nothing of the refused posts was written: the good one still posts.
    EXPECT_EQ(post("post", ZuvJsonMap().set("documents", ZuvJsonList{good})).status, 200);
}

// What is written must be what the receipts say: an item whose quantity, price, rate or article
// differs from the server's own making is refused though its source amount still adds up, and an
// article of another tariff than the line's rate is refused with the rate named.
TEST_F(FiscalSalesPosting, RefusesWrittenQuantitiesPricesAndRatesOtherThanTheReceipts)
{
    const FiscalSalesPlan plan = importedOne(receipt(31, "20"));
    ASSERT_FALSE(HasFailure());
    const ZuvJsonMap good = prepared(plan.groups[0]);
    const QString mismatch = QStringLiteral("Stavke dokumenta ") + plan.groups[0].number + QStringLiteral(" ne odgovaraju računima.");
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {
        {"KOLICINA", "1000"}, {"CENA", "99999"}, {"POREZ", "0"}, {"SIFRA", "1002"}, {"CENA2", "5"},
    };
    for (const auto& c : cases) {
        ZuvJsonList items = good.find("items")->list();
        ZuvJsonMap first = items[0].map();
        first.set(QLatin1StringView(c.key), QString::fromLatin1(c.value));
        if (QLatin1StringView(c.key) == u"KOLICINA")
            first.set("CENA", "0.12"); // 1000 x 0.12: the source amount the receipts have
        items[0] = first;
        ZuvJsonMap altered = good;
        altered.set("items", items);
        const ServerAnswer refused = post("post", ZuvJsonMap().set("documents", ZuvJsonList{altered}));
        EXPECT_EQ(refused.status, 409) << c.key;
        EXPECT_EQ(refused.detail(), mismatch) << c.key;
    }
    // Article 1003 is of 10 %, the line of 20 %.
    const ServerAnswer otherTariff = post("post", ZuvJsonMap().set("documents", ZuvJsonList{prepared(plan.groups[0], QStringLiteral("1003"))}));
    EXPECT_EQ(otherTariff.status, 409);
    EXPECT_EQ(otherTariff.detail(), QStringLiteral("Poreska stopa robe 1003 ne odgovara izvoru."));
    // Nothing was written by the refusals: the true items post, as the receipts have them.
    const ServerAnswer written = post("post", ZuvJsonMap().set("documents", ZuvJsonList{good}));
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_FALSE(written.body["results"].toArray().at(0).toObject().value("already_posted").toBool());
}

namespace {

// A server of its own: the tariffs are changed.
class FiscalSalesPostingDatedTariff : public FiscalSalesPosting
{ };

} // namespace

// Article 1001's general rate is kept by dates: 20 % from 2025 and 10 % from 22.01.2026. The server
// takes the rate of the document's day: the sales of 21.01. post at 20 %, those of 22.01. at 20 %
// are refused with the article named, and those of 22.01. at 10 % post.
TEST_F(FiscalSalesPostingDatedTariff, ARateValidOnlyBeforeTheDocumentsDayIsRefused)
{
    ASSERT_EQ(test::addDemoTariffDate(s_server->url(), m_token, QStringLiteral("1"), QStringLiteral("2026-01-22"),
                                      QStringLiteral("Opšta stopa od 22.01."), QStringLiteral("10.00"), QStringLiteral("2700"),
                                      QStringLiteral("4700")),
              QString());
    const FiscalSalesPlan before = importedOne(receipt(41, "21"));
    const FiscalSalesPlan stale = importedOne(receipt(42, "22"));
    zuv::testing::ReceiptSpec special = receipt(43, "22");
    special.lines[0].labels = {QStringLiteral("Е")};
    special.taxes[0].label = QStringLiteral("Е");
    special.taxes[0].rate = QStringLiteral("10.00");
    special.taxes[0].amount = QStringLiteral("10.91");
    const FiscalSalesPlan current = importedOne(special);
    ASSERT_FALSE(HasFailure());

    const ServerAnswer refused = post("post", ZuvJsonMap().set("documents", ZuvJsonList{prepared(stale.groups[0], QStringLiteral("1001"), "10")}));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Poreska stopa robe 1001 ne odgovara izvoru."));
    for (const FiscalSalesPlan* plan : {&before, &current}) {
        const ServerAnswer written = post("post", ZuvJsonMap().set("documents", ZuvJsonList{prepared(plan->groups[0], QStringLiteral("1001"),
                                                                                                     plan == &before ? "20" : "10")}));
        ASSERT_EQ(written.status, 200) << plan->groups[0].date.toStdString() << ' ' << written.detail().toStdString();
    }
}

// A warehouse whose definition of the document's kind keeps its own price list: the definition is
// the one of the document's warehouse and kind, and the dependencies carry the warehouse's prices,
// so that the goods document is written at the warehouse price with the receipts' price beside it.
// An item prepared without those prices is not the server's own making and is refused.
TEST_F(FiscalSalesPosting, AWarehouseWithItsOwnPriceListPostsAtItsPrices)
{
    {
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        // Switch 21 of the entry options: the warehouse's own price list. Another warehouse's
        // definition of the same kind, without it, stands first.
        const QString ownList = QStringLiteral("D").rightJustified(21, u' ');
        year.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, porez, konto_k) "
                                    "VALUES('D', '   3O', 0, '', '', ' +NP   N ND', '', 0, ''), ('D', '   2O', 0, '', '', ' +NP   N ND', ?, 0, '')"),
            {ownList});
        year.execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   2', '1001', '99.5')"));
    }
    const FiscalSalesPlan plan = importedOne(receipt(61, "23"));
    ASSERT_FALSE(HasFailure());
    ZuvJsonMap choices;
    choices.set("1", ZuvJsonMap().set("sifra", "1001").set("factor", "1"));
    const ServerAnswer dep = post("dependencies", ZuvJsonMap().set("id", plan.groups[0].id).set("choices", choices).set("partner_code", ""));
    ASSERT_EQ(dep.status, 200) << dep.detail().toStdString();
    const QJsonObject dependency = dep.body["dependency"].toObject();
    EXPECT_TRUE(fiscalSalesOwnPriceList(dependency["definition"].toObject())) << QJsonDocument(dependency).toJson().toStdString();
    EXPECT_EQ(dependency["prices"].toObject()["1001"].toString(), "99.5") << QJsonDocument(dependency).toJson().toStdString();

    // Prepared as a workstation that had no prices would: CENA 0.
    ZuvJsonMap withoutPrices = prepared(plan.groups[0]);
    {
        QJsonObject bare = dependency;
        bare.insert(QStringLiteral("prices"), QJsonObject());
        QHash<QString, FiscalLineChoice> chosen{{QStringLiteral("1"), {QStringLiteral("1001"), QStringLiteral("1")}}};
        ZuvJsonList items;
        for (const ZuvJsonMap& item : fiscalSalesPostingItems(plan.groups[0], chosen, bare))
            items.push_back(item);
        ASSERT_EQ(items.size(), 1u);
        withoutPrices.set("items", items);
    }
    const ServerAnswer refused = post("post", ZuvJsonMap().set("documents", ZuvJsonList{withoutPrices}));
    EXPECT_EQ(refused.status, 409) << refused.detail().toStdString();
    EXPECT_EQ(refused.detail(), QStringLiteral("Stavke dokumenta ") + plan.groups[0].number + QStringLiteral(" ne odgovaraju računima."));

    const ZuvJsonMap good = prepared(plan.groups[0]);
    const ServerAnswer written = post("post", ZuvJsonMap().set("documents", ZuvJsonList{good}));
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const ServerAnswer detail = zuv::test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"),
        {{"vrsta", "O"}, {"sifoj", "2"}, {"broj", written.body["results"].toArray().at(0).toObject()["broj"].toString()}}, m_token);
    ASSERT_EQ(detail.status, 200) << detail.detail().toStdString();
    const QJsonArray rows = detail.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["cena"].toString(), "99.5") << QJsonDocument(rows).toJson().toStdString();
}

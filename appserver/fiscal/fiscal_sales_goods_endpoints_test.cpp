// The articles of fiscal sales joining the goods list on zuv_server: new
// articles under the options' prefix, warehouse links, the link repair and the
// first article.

#include "fiscal/sales/fiscal_sales_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

const QString kDemoPib = QStringLiteral("101234569");
// The code is padded to the left, and the links carry it in that form: the sifpp of a link row is
// ':' followed by this value, so ":   2". The server's link repair question gives it trimmed, as
// "2".
const QString kWarehouse = QStringLiteral("   2");

// Drives the goods transfer from both sides: request() builds a body around one receipt,
// transfer() posts it, and firmDb() reads or prepares the tables the server works on. What one
// test writes stays for the later tests of its suite, so each test sells articles under names and
// EANs of its own. Tests that change shared rows such as tariffs, rights or the whole goods list
// derive a suite of their own.
class FiscalSalesGoods : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    // The body is taken by value, so the fields added here stay out of the caller's map and a test
    // can post the same body again, or change it between two calls.
    ServerAnswer transfer(ZuvJsonMap body)
    {
        body.set("source", "RIZUZ").set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026");
        return test::answerOf(
            test::send(s_server->url(), "POST", QStringLiteral("/auto-posting/fiscal-sales/goods-transfer"), zuvCompactJson(body), m_token));
    }

    // One receipt of cash register TP11TP11 selling the named article.
    static ZuvJsonMap request(const QString& name, const QString& gtin, bool links, const QString& pfr = QStringLiteral("GT11GT11-EF56GH78-1"))
    {
        // Starts from the spec's defaults, whose first line and first tax entry exist already.
        // Only what the tests look at is overwritten, so a line keeps the default tax, which the
        // first test finds as 20 %.
        zuv::testing::ReceiptSpec r;
        r.pfr = pfr;
        r.tin = kDemoPib;
        r.time = QStringLiteral("16.01.2026. 10:00:00");
        // The unit travels inside the receipt's line name. "Kifla sa susamom (kom)" ends up as the
        // article name "Kifla sa susamom" with the unit "kom", which the first test reads back
        // from s_roba.
        r.lines[0].name = name + QStringLiteral(" (kom)");
        r.lines[0].gtin = gtin;
        ZuvJsonMap options;
        // The prefix "F" with four digits gives codes of five characters, such as F0001.
        // by_tax_rate must stay off here, because with it on the transfer adds no articles, as a
        // later test checks.
        options.set("by_tax_rate", false).set("always_by_name", true).set("check_ean", false).set("goods_prefix", "F").set("goods_digits", 4);
        options.set("use_warehouse_goods_links", links).set("auto_add_goods", true);
        // The same receipt number stands in the XML and in pfrs. The warehouse map is keyed by its
        // first part: GT11GT11-EF56GH78-1 belongs to GT11GT11 and so to warehouse 2. A test with
        // other receipt numbers must keep that first part.
        return ZuvJsonMap()
            .set("xml", zuv::testing::exportXml({r}))
            .set("pfrs", ZuvJsonList{ZuvJsonValue(pfr)})
            .set("options", options)
            .set("automatic", false)
            .set("warehouses", ZuvJsonMap().set("GT11GT11", kWarehouse));
    }

    // The request repeated with one link repair: the asked repair pointed at `newCode`.
    static ZuvJsonMap withRepair(ZuvJsonMap body, const QJsonObject& repair, const QString& newCode)
    {
        // The server's question is sent back field by field, so the answer names the same link it
        // asked about. Values are copied as strings.
        ZuvJsonMap chosen;
        for (auto it = repair.begin(); it != repair.end(); ++it)
            chosen.set(it.key(), it.value().toString());
        // Set after the copying, so the chosen code stands even if the question had a field of
        // this name.
        chosen.set("new_code", newCode);
        body.set("link_repairs", ZuvJsonList{chosen});
        return body;
    }

    // Opens the firm's database file directly, beside the running server, so the checks see the
    // stored rows and not just the answers. The year in the file name goes with the pos_god that
    // transfer() sends.
    sql::Database firmDb() const
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    }

    QString m_token;
};

} // namespace

// The four transfers build on each other and can't be reordered: the first adds the article, the
// second must recognise it, the third links it, and the last needs its code to work out the next
// one.
TEST_F(FiscalSalesGoods, AMissingArticleIsAddedOnceAndThenLinkedPerWarehouse)
{
    const ServerAnswer first = transfer(request(QStringLiteral("Kifla sa susamom"), QStringLiteral("8600000000901"), false));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QJsonArray created = first.body["created"].toArray();
    // Stops the test here if nothing was created, since the next line reads the first element and
    // everything after depends on its code.
    ASSERT_EQ(created.size(), 1);
    const QString code = created[0].toObject()["sifra"].toString();
    EXPECT_TRUE(code.startsWith(u'F')) << code.toStdString();
    EXPECT_EQ(code.size(), 5);
    EXPECT_EQ(first.body["linked"].toInt(), 0);
    sql::Database db = firmDb();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(naziv) || '|' || matbr || '|' || jm || "
                                       "'|' || porez FROM s_roba WHERE sifra = ?"),
                        {code}),
              QStringLiteral("Kifla sa susamom|8600000000901|kom|20"));
    // The article's fax column holds the code of its tariff in s_tbr, so the join proves that a
    // real tariff was assigned and not just a rate copied. The cast makes the comparison
    // independent of how the rate is written: '20' and '20.00' both read as 20.0.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CAST(t.stopa AS REAL) FROM s_roba r JOIN "
                                       "s_tbr t ON t.sifra = r.fax WHERE r.sifra = ?"),
                        {code}),
              QStringLiteral("20.0"));

    // The same article again: recognised, nothing added.
    const ServerAnswer again = transfer(request(QStringLiteral("Kifla sa susamom"), QStringLiteral("8600000000901"), false));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body["created"].toArray().isEmpty());

    // With warehouse links the existing article gets a link of the warehouse,
    // once.
    const ServerAnswer linking = transfer(request(QStringLiteral("Kifla sa susamom"), QStringLiteral("8600000000901"), true));
    ASSERT_EQ(linking.status, 200) << linking.detail().toStdString();
    EXPECT_TRUE(linking.body["created"].toArray().isEmpty());
    EXPECT_EQ(linking.body["linked"].toInt(), 1);
    // The row is looked up by warehouse alone, so this relies on the warehouse having no other
    // link at this point.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sifra || '|' || TRIM(naziv) FROM roba_pp WHERE sifpp = ?"), {u':' + kWarehouse}),
              code + QStringLiteral("|Kifla sa susamom"));
    // The identical request finds the link made just before and reports none, so repeating a
    // transfer does not pile up links.
    EXPECT_EQ(transfer(request(QStringLiteral("Kifla sa susamom"), QStringLiteral("8600000000901"), true)).body["linked"].toInt(), 0);

    // A new article with links: added under the next code and linked.
    const ServerAnswer both = transfer(request(QStringLiteral("Pogača"), QStringLiteral("8600000000918"), true));
    ASSERT_EQ(both.status, 200) << both.detail().toStdString();
    ASSERT_EQ(both.body["created"].toArray().size(), 1);
    // The expected code is worked out from the first one, because the demo data decide where
    // numbering starts. For F0007, mid(1) gives 0007, plus one is 8, padded to four digits 0008,
    // hence F0008.
    EXPECT_EQ(both.body["created"].toArray()[0].toObject()["sifra"].toString(),
              QStringLiteral("F%1").arg(code.mid(1).toInt() + 1, 4, 10, QChar(u'0')));
    EXPECT_EQ(both.body["linked"].toInt(), 1);
}

TEST_F(FiscalSalesGoods, ALinkToAMissingArticleIsRepairedWithTheChosenArticle)
{
    sql::Database db = firmDb();
    // Plants a link whose article code NEMA is not in the goods list. The fixed auto value lets
    // the test find this very row again after the repair.
    db.execute(QStringLiteral("INSERT INTO roba_pp(auto, sifpp, sifra, sifra2, barkod, naziv, pak, "
                              "_rev) VALUES(9001, ?, 'NEMA', '', '', ?, '1', 1)"),
               {u':' + kWarehouse, QStringLiteral("Burek ")}); // names as the receipts write them, unit split off
    const ZuvJsonMap body = request(QStringLiteral("Burek"), QStringLiteral("8600000000925"), true);
    const ServerAnswer asked = transfer(body);
    ASSERT_EQ(asked.status, 200) << asked.detail().toStdString();
    const QJsonObject repair = asked.body["needs_link_repair"].toObject();
    EXPECT_EQ(repair["name"].toString().trimmed(), QStringLiteral("Burek"));
    EXPECT_EQ(repair["warehouse"].toString(), QStringLiteral("2"));
    EXPECT_EQ(repair["old_code"].toString(), QStringLiteral("NEMA"));
    // The question comes instead of a result: the answer has no "created" key at all, not even an
    // empty list.
    EXPECT_FALSE(asked.body.contains("created"));

    // Any existing article will do. The repair takes the operator's choice and does not require
    // its name to match the receipt's.
    const QString article = db.scalar(QStringLiteral("SELECT sifra FROM s_roba ORDER BY sifra LIMIT 1"));
    ZuvJsonMap repeated = withRepair(body, repair, article);
    const ServerAnswer done = transfer(repeated);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // A repair redirects the existing row, so it counts neither as a created article nor as a new
    // link; the same auto row then carries the new code.
    EXPECT_TRUE(done.body["created"].toArray().isEmpty());
    EXPECT_EQ(done.body["linked"].toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sifra FROM roba_pp WHERE auto = 9001")), article);

    // Built from the untouched body again, so the earlier choice is gone. The link is already
    // sound by now, yet the unknown code is still refused: new_code is checked in its own right.
    repeated = withRepair(body, repair, QStringLiteral("NEPOSTOJI"));
    EXPECT_EQ(transfer(repeated).detail(), QStringLiteral("Šifra robe NEPOSTOJI ne postoji."));
}

TEST_F(FiscalSalesGoods, AnAutomaticTransferWithoutTheOptionOrByRateAddsNothing)
{
    ZuvJsonMap body = request(QStringLiteral("Đevrek"), QStringLiteral("8600000000932"), false);
    // This is a copy of the options, so each change has to be put back into the body with set()
    // before the next transfer.
    ZuvJsonMap options = body.find("options")->map();
    options.set("auto_add_goods", false);
    // First case: an automatic run without leave to add goods. It is not an error; the transfer
    // succeeds and creates nothing.
    body.set("options", options).set("automatic", true);
    const ServerAnswer quiet = transfer(body);
    ASSERT_EQ(quiet.status, 200) << quiet.detail().toStdString();
    EXPECT_TRUE(quiet.body["created"].toArray().isEmpty());

    // Second case: adding is allowed and the run is not automatic, so by_tax_rate alone is what
    // keeps the article from being added.
    options.set("auto_add_goods", true).set("by_tax_rate", true);
    body.set("options", options).set("automatic", false);
    EXPECT_TRUE(transfer(body).body["created"].toArray().isEmpty());
    EXPECT_EQ(firmDb().scalar(QStringLiteral("SELECT COUNT(*) FROM s_roba WHERE naziv = ?"), {QStringLiteral("Đevrek")}),
              QStringLiteral("0"));
}

// Its own suite: it empties the goods list of its server.
class FiscalSalesFirstArticle : public FiscalSalesGoods
{ };

TEST_F(FiscalSalesFirstArticle, AnEmptyGoodsListAsksForTheFirstArticle)
{
    // With no article left, the server asks for the first one even though the request allows
    // adding goods and gives a prefix and digits.
    firmDb().execute(QStringLiteral("DELETE FROM s_roba"));
    const ServerAnswer asked = transfer(request(QStringLiteral("Kroasan"), QStringLiteral("8600000000949"), false));
    ASSERT_EQ(asked.status, 200) << asked.detail().toStdString();
    EXPECT_TRUE(asked.body["needs_first"].toBool());
    // The proposal is filled from the receipt line: the name without its unit, the GTIN as EAN,
    // and the unit taken from the brackets.
    EXPECT_EQ(asked.body["first_article"].toObject()["name"].toString().trimmed(), QStringLiteral("Kroasan"));
    EXPECT_EQ(asked.body["first_article"].toObject()["ean"].toString(), QStringLiteral("8600000000949"));
    EXPECT_EQ(asked.body["first_article"].toObject()["unit"].toString(), QStringLiteral("kom"));
    // Asking writes nothing; the list is still empty after the answer.
    EXPECT_EQ(firmDb().scalar(QStringLiteral("SELECT COUNT(*) FROM s_roba")), QStringLiteral("0"));
}

// Its own suite: it takes code-list rights away from the operator of its server.
class FiscalSalesGoodsRights : public FiscalSalesGoods
{
protected:
    // Sets one code-list right of operator 00 in the demo firm.
    static void setRight(const char* key, bool on)
    {
        // Writes straight to the central database. The tests go on with the token they logged in
        // with, so a changed right has to count from the next request on, without a new login.
        sql::Database central(s_server->centralDatabase());
        const QString where = QStringLiteral(" WHERE oper_id = '00' AND firm_id = ?");
        // The rights are one JSON object in a single column, so it is read, changed in one key and
        // written back whole; writing only the one key would drop the operator's other rights.
        QJsonObject rights =
            QJsonDocument::fromJson(central.scalar(QStringLiteral("SELECT rights FROM firm_access") + where, {ZuvServerProcess::demoFirmId()}).toUtf8())
                .object();
        rights.insert(QLatin1String(key), on);
        central.execute(QStringLiteral("UPDATE firm_access SET rights = ?") + where,
                        {QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact)), ZuvServerProcess::demoFirmId()});
    }
};

// Article links are rows of a code list: an operator who may not add to code lists gets no new
// link, and one who may not change them repairs none.
TEST_F(FiscalSalesGoodsRights, LinksAreMadeAndRepairedOnlyWithTheCodeListRights)
{
    sql::Database db = firmDb();
    // The article exists: with warehouse links the transfer only links it.
    const QString name = QStringLiteral("Kolač");
    const QString ean = QStringLiteral("8600000000956");
    // Added without links first, while the rights are still complete. The later refusal then
    // concerns the link alone and not the adding of an article.
    const ServerAnswer added = transfer(request(name, ean, false));
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    ASSERT_EQ(added.body["created"].toArray().size(), 1);
    const QString article = added.body["created"].toArray()[0].toObject()["sifra"].toString();
    const auto links = [&db] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM roba_pp WHERE sifpp = ?"), {u':' + kWarehouse}); };
    const QString before = links();

    setRight("can_add", false);
    const ServerAnswer refused = transfer(request(name, ean, true));
    // Given back right after the call and before any check, so a failing check cannot leave the
    // operator without the right.
    setRight("can_add", true);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pravo izmene šifarnika."));
    // The refused transfer left no link behind. The same request then succeeds with the right
    // restored, which shows that only the right stood in its way.
    EXPECT_EQ(links(), before);
    const ServerAnswer linked = transfer(request(name, ean, true));
    ASSERT_EQ(linked.status, 200) << linked.detail().toStdString();
    EXPECT_EQ(linked.body["linked"].toInt(), 1);

    db.execute(QStringLiteral("INSERT INTO roba_pp(auto, sifpp, sifra, sifra2, barkod, naziv, pak, _rev) VALUES(9101, ?, 'NEMA', '', '', ?, '1', 1)"),
               {u':' + kWarehouse, QStringLiteral("Pita ")}); // as the receipts write the name
    const ZuvJsonMap body = request(QStringLiteral("Pita"), QStringLiteral("8600000000963"), true);
    const QJsonObject repair = transfer(body).body["needs_link_repair"].toObject();
    // Without a question there would be no fields to send back, and the refusal below would prove
    // nothing about repairs.
    ASSERT_FALSE(repair.isEmpty());
    const ZuvJsonMap repeated = withRepair(body, repair, article);
    // Only can_edit is taken away; can_add stays on, so the two rights are shown to guard
    // different things: new links and changed ones.
    setRight("can_edit", false);
    const ServerAnswer notRepaired = transfer(repeated);
    setRight("can_edit", true);
    EXPECT_EQ(notRepaired.status, 403);
    EXPECT_EQ(notRepaired.detail(), QStringLiteral("Nemate pravo izmene šifarnika."));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sifra FROM roba_pp WHERE auto = 9101")), QStringLiteral("NEMA"));
    // The very same body passes once the right is back, and only now does the planted row move
    // from NEMA to the chosen article.
    ASSERT_EQ(transfer(repeated).status, 200);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sifra FROM roba_pp WHERE auto = 9101")), article);
}

namespace {

// A server of its own: the tariffs are changed.
class FiscalSalesGoodsTariffDates : public FiscalSalesGoods
{ };

} // namespace

// The general rate is kept by dates: 20 % from 2025 and 10 % from 01.04.2026, while tariff 9 keeps
// 20 % without dates. A new article takes the tariff whose rate on its receipt's day is its line's:
// on 16.03.2026 the articles of 20 % and 10 % get tariffs 1 and 2, on 01.08.2026 tariffs 9 and 1
// (the lower of the two at 10 % then).
TEST_F(FiscalSalesGoodsTariffDates, ANewArticleTakesTheTariffOfItsRateOnItsReceiptsDay)
{
    // Has to succeed before the transfer: without the second rate of tariff 1 the two August cases
    // would not hold.
    ASSERT_EQ(test::addDemoTariffDate(s_server->url(), m_token, QStringLiteral("1"), QStringLiteral("2026-04-01"),
                                      QStringLiteral("Opšta stopa od aprila"), QStringLiteral("10.00"), QStringLiteral("2700"),
                                      QStringLiteral("4700")),
              QString());
    // A goods tariff as older data keep it: one rate, no dates.
    firmDb().execute(QStringLiteral("INSERT INTO s_tbr(sifra, naziv, stopa, _rev) VALUES('9', 'Opšta stopa bez datuma', '20.00', 1)"));
    // Each case gives an article, its receipt's day, whether its line is taxed at 10 % instead of
    // the default 20 %, and the tariff expected. In March both tariff 1 and tariff 9 stand at 20
    // %, and the lower code, 1, is taken for "Mafin".
    const struct
    {
        const char* name;
        const char* day;
        bool special;
        const char* tariff;
    } cases[] = {{"Mafin", "16.03.2026", false, "1"},
                 {"Sendvič", "16.03.2026", true, "2"},
                 {"Pereca", "01.08.2026", false, "9"},
                 {"Štrudla", "01.08.2026", true, "1"}};
    std::vector<zuv::testing::ReceiptSpec> receipts;
    ZuvJsonList pfrs;
    for (const auto& c : cases) {
        zuv::testing::ReceiptSpec r;
        // The list grows only at the end of the loop, so the number runs from 11 to 14 and is the
        // same for the receipt and its GTIN. Starting at 11 keeps it at two digits, which gives
        // every GTIN 13 digits.
        r.pfr = QStringLiteral("GT11GT11-EF56GH78-%1").arg(receipts.size() + 11);
        r.tin = kDemoPib;
        r.time = QString::fromLatin1(c.day) + QStringLiteral(". 10:00:00");
        r.lines[0].name = QString::fromUtf8(c.name) + QStringLiteral(" (kom)");
        r.lines[0].gtin = QStringLiteral("86000000010%1").arg(receipts.size() + 11);
        if (c.special) {
            // The label has to change in both places, on the line and in the receipt's tax entry,
            // because the rate of 10 % hangs on the tax entry while the line only names its label.
            r.lines[0].labels = {QStringLiteral("Е")};
            r.taxes[0].label = QStringLiteral("Е");
            r.taxes[0].rate = QStringLiteral("10.00");
            r.taxes[0].amount = QStringLiteral("10.91");
        }
        pfrs.push_back(ZuvJsonValue(r.pfr));
        receipts.push_back(r);
    }
    // Used just for its options and warehouses; the receipt it builds is replaced by the four of
    // the loop, so the empty GTIN is never sent.
    ZuvJsonMap body = request(QStringLiteral("Mafin"), QString(), false);
    body.set("xml", zuv::testing::exportXml(receipts)).set("pfrs", pfrs);
    const ServerAnswer done = transfer(body);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // All four come from one transfer, so the day that counts must be taken per receipt and not
    // once for the whole request.
    ASSERT_EQ(done.body["created"].toArray().size(), 4);
    sql::Database db = firmDb();
    for (const auto& c : cases) {
        // Checks the tariff and the rate stored with the article together: "1 20" for "Mafin", but
        // "1 10" for "Štrudla", the same tariff after its rate changed.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(fax) || ' ' || porez FROM s_roba WHERE TRIM(naziv) = ?"), {QString::fromUtf8(c.name)}),
                  QString::fromLatin1(c.tariff) + (c.special ? QStringLiteral(" 10") : QStringLiteral(" 20")))
            << c.name;
    }
}

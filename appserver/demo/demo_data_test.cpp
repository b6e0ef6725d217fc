// The demo firm as `./run` shows it, against the real zuv_server: its ledger behind the partners'
// balances and a bank statement's open documents, and the received receipt kept with its XML that
// is prepared and posted to finance.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/goods/rob_operations_test_fixture.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

const QString kReceipt = QStringLiteral("K4L7N2P8-K4L7N2P8-3105");

class DemoFirm : public zuv::test::ZuvServerSuite
{
protected:
    static ServerAnswer autoPosting(const char* source, const char* path, QJsonObject body, const QString& token)
    {
        body.insert(QStringLiteral("source"), QString::fromLatin1(source));
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + QString::fromLatin1(path), body, token);
    }
    static ServerAnswer get(const QString& path, const test::QueryItems& query, const QString& token)
    {
        return test::firmGet(s_server->url(), path, query, token);
    }
    static QJsonObject json(const ZuvValue& value)
    {
        return QJsonDocument::fromJson(autoPostingCompactJson(value)).object();
    }
};

} // namespace

TEST_F(DemoFirm, EveryOrderOfTheLedgerBalancesAndIsOfficialized)
{
    sql::Database db = test::demoYearDb(*s_server);
    const QList<QStringList> orders = db.query(QStringLiteral("SELECT vnal, nalog, SUM(CAST(dug AS REAL)) - SUM(CAST(pot AS REAL)), "
                                                              "MIN(status), COUNT(*) FROM fin_glk GROUP BY vnal, nalog ORDER BY vnal, nalog"));
    ASSERT_EQ(orders.size(), 4);
    for (const QStringList& order : orders) {
        EXPECT_LT(std::abs(order[2].toDouble()), 0.005) << order.join(u'/').toStdString();
        EXPECT_EQ(order[3], QStringLiteral("*")) << order.join(u'/').toStdString();
        // Every order has its header, officialized too.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM f_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {order[0], order[1]}),
                  QStringLiteral("*"))
            << order.join(u'/').toStdString();
    }
}

TEST_F(DemoFirm, ASuppliersCalculationShowsItsOpenBalance)
{
    // KAL 1/1 is partner 12's, whose last year's invoice is still open.
    const ServerAnswer a = test::firmPost(s_server->url(), QStringLiteral("/fin/partner/stanje-dokumenta"),
                                          {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}}}}, login());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["partner"].toString(), QStringLiteral("12"));
    const QJsonArray rows = a.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject(), (QJsonObject{{"konto", "4350"}, {"naziv", "Dobavljači u zemlji"}, {"duguje", "0.00"},
                                               {"potrazuje", "24000.00"}, {"saldo", "-24000.00"}}));
}

TEST_F(DemoFirm, APayerOnTwoCardsIsAskedWithTheirOpenInvoicesAndTheOneOfTheAmountSuggested)
{
    const QString token = login();
    const ServerAnswer listed = autoPosting("BANK", "documents", {{"limit", 500}}, token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    QString id;
    for (const QJsonValue& statement : listed.body["items"].toArray()) {
        if (statement["row"]["BRDOK"].toString() == u"4")
            id = statement["id"].toString();
    }
    ASSERT_FALSE(id.isEmpty()) << QJsonDocument(listed.body).toJson().toStdString();
    const ServerAnswer prepared = autoPosting("BANK", "prepare", {{"invoice_id", id}}, token);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QJsonArray questions = prepared.body["bank_resolutions"].toArray();
    ASSERT_EQ(questions.size(), 1);
    const QJsonObject question = questions[0].toObject();
    EXPECT_EQ(question["partners"].toArray().size(), 2);
    QStringList documents;
    for (const QJsonValue& v : question["documents"].toArray())
        documents.append(v["partner_code"].toString() + u'/' + v["posting_document"].toString() + u' ' + v["balance"].toString()
                         + (v["suggested"].toBool() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(documents, (QStringList{"   42/IF-118/2025 36000.00", "   42/13-2026 24000.00", "   43/IF-121/2025 14400.00*"}));
    EXPECT_EQ(question["suggested_partner"].toString(), QStringLiteral("   43"));
    EXPECT_EQ(question["suggested_document"].toString(), QStringLiteral("IF-121/2025"));
}

TEST_F(DemoFirm, TheReceiptWithItsXmlIsPreparedPostedToFinanceAndUndone)
{
    const QString token = login();
    const ServerAnswer listed = get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    ASSERT_EQ(listed.body["rows"].toArray().size(), 1);
    const QJsonObject row = listed.body["rows"][0].toObject();
    EXPECT_EQ(row["fpib"].toString(), appserver::demoFiscalSeller().pib);
    const ServerAnswer file = get(QStringLiteral("/fisk/file"), {{QStringLiteral("pfr"), kReceipt}}, token);
    ASSERT_EQ(file.status, 200) << file.detail().toStdString();
    ASSERT_EQ(file.body["type"].toString(), QStringLiteral("xml"));

    // Prepared as the workstation does, with the firm's stored schemas and its chart of accounts.
    const ServerAnswer rules = autoPosting("FISK", "rules/read", {}, token);
    ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
    ZuvRecord input = test::xmlInput(file.body["raw"].toString().toUtf8(), QStringLiteral("FISK"));
    input->set(QStringLiteral("invoice_id"), kReceipt);
    input->set(QStringLiteral("apl"), QStringLiteral("eFx"));
    input->set(QStringLiteral("fiscal_row"), apFromJson(row));
    input->set(QStringLiteral("rules"), apFromJson(rules.body["effective"]));
    ZuvList chart;
    for (const char* account : {"5400", "2700", "4350"})
        chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
    input->set(QStringLiteral("tables"), ZuvValue(apMap({{"S_KP", apList(std::move(chart))},
                                                         {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}})));
    const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(5); });
    ASSERT_TRUE(apGet(proposal, u"can_post").logical()) << autoPostingCompactJson(apGet(proposal, u"findings")).toStdString();
    EXPECT_EQ(test::textAt(proposal, "destination"), "F");
    EXPECT_EQ(test::textAt(proposal, "document/partner"), appserver::demoFiscalSeller().pib.toStdString());

    const QJsonObject item{{"source", "FISK"},      {"invoice_id", kReceipt},
                           {"eserv", ""},           {"proposal_revision", json(proposal)["proposal_revision"]},
                           {"local_proposal", json(proposal)}, {"mode", "auto"},
                           {"datum", "2026-01-09"}, {"order_method", "date"}};
    const ServerAnswer written = autoPosting("FISK", "post/batch", {{"documents", QJsonArray{item}}}, token);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const QJsonObject result = written.body["results"][0].toObject();
    ASSERT_TRUE(result["ok"].toBool()) << QJsonDocument(written.body).toJson().toStdString();
    EXPECT_EQ(result["vnal"].toString(), QStringLiteral("20"));
    const QJsonObject stored = QJsonDocument::fromJson(get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token)
                                                           .body["rows"][0]["raw_json"]
                                                           .toString()
                                                           .toUtf8())
                                   .object();
    EXPECT_EQ(stored["posting_links"][0]["vnal"].toString(), QStringLiteral("20"));

    const ServerAnswer undo = autoPosting("FISK", "undo/preview", {}, token);
    ASSERT_EQ(undo.status, 200) << undo.detail().toStdString();
    const ServerAnswer applied = autoPosting(
        "FISK", "undo/apply", {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token)
                                            .body["rows"][0]["raw_json"]
                                            .toString()
                                            .toUtf8())
                    .object()["posting_links"]
                    .toArray()
                    .isEmpty());
}

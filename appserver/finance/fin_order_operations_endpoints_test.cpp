// The finance window's operations on whole orders against the running server: renumbering and
// copying in two phases, documents returned to the container, bank statements given back when
// their order goes, the individual VAT records of items and the assistant.

#include "appserver/demo/demo_data.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QUuid>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Requests go to the running server over its routes, and the outcome is checked twice: in the JSON
// answers and in the year's SQLite file, which yearDb() opens beside the server. Tests seed orders
// with newOrder(), read them back with items() and run the two-phase changes through operation(),
// whose preview answers with the token that the apply call must carry. Where a state would need a
// long posting run, the rows are written straight into the database instead. The database is
// shared state, so the tests that call newOrder() use separate numbers of kind 20 (840, 850, 860,
// 870, 880), and a new test needs a number of its own.
class FinanceOrderOperations : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Opens a separate connection on the demo firm's 2026 file under the server's data directory.
    // The year is fixed here and has to agree with the dates the tests post, such as 15.03.2026 in
    // newOrder().
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure in
    // here therefore ends only this helper, and callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    static void newOrder(const QString& nalog, std::initializer_list<std::pair<const char*, const char*>> items = {})
    {
        ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", nalog}, {"datum", "15.03.2026"}}).status,
                  200);
        // The sign picks the side: "100.50" goes to DUG as it stands, while "-100.50" goes to POT
        // as "100.50", with the minus cut off by mid(1).
        for (const auto& [konto, amount] : items) {
            const QString text = QString::fromLatin1(amount);
            const bool credit = text.startsWith(u'-');
            // The revision is read from the order again for every item, so an append never sends
            // one that was taken before the previous append.
            const ServerAnswer a = post(QStringLiteral("/fin/nalozi/stavka/save"),
                                        {{"vnal", "20"},
                                         {"nalog", nalog},
                                         {"mode", "append"},
                                         {"rbr", 0},
                                         {"revision", get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", nalog}}).body["revision"]},
                                         {"values", QJsonObject{{"KONTO", QLatin1StringView(konto)}, {credit ? "POT" : "DUG", credit ? text.mid(1) : text}}}});
            ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        }
    }
    // The status is not looked at: an answer without rows gives an empty array, so a refused
    // request looks like an order without items. Tests check the size before they index, and ask
    // the route directly where the status matters.
    static QJsonArray items(const QString& nalog, const QString& vnal = QStringLiteral("20"))
    {
        return get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", vnal}, {"nalog", nalog}}).body["rows"].toArray();
    }
    // The body is taken by value, so the flag and token inserted here never reach the caller's
    // object. That lets a test pass the same constant body to the preview and to the apply, which
    // must describe the same request.
    static ServerAnswer operation(QJsonObject body, bool preview, const QString& token = {})
    {
        body.insert(QStringLiteral("preview"), preview);
        if (!token.isEmpty())
            body.insert(QStringLiteral("preview_token"), token);
        return post(QStringLiteral("/fin/nalozi/operation"), body);
    }
    // The form without braces is what the assistant test sends as its request_id.
    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

// The steps build on each other: 840 becomes 841, 841 is copied to 842, then 841 gets another item
// and 842 is made official. Moving a step changes the counts that later ones expect.
TEST_F(FinanceOrderOperations, AnOrderIsRenumberedAndCopiedThroughAPreviewOnce)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("840"), {{"3400", "100.50"}, {"4700", "-100.50"}}));
    const QJsonObject rename{{"action", "order_rename"},
                             {"source", QJsonObject{{"VNAL", "20"}, {"NALOG", "840"}}},
                             {"target", QJsonObject{{"VNAL", "20"}, {"NALOG", "841"}}}};
    const ServerAnswer preview = operation(rename, true);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    // The preview counts the items it would move, here the debit and the credit line of 840.
    EXPECT_EQ(preview.body["count"].toInt(), 2);
    const QString token = preview.body["preview_token"].toString();
    ASSERT_FALSE(token.isEmpty());
    // Another body under the same token is refused and the token kept for its own request.
    QJsonObject other = rename;
    other.insert(QStringLiteral("target"), QJsonObject{{"VNAL", "20"}, {"NALOG", "849"}});
    EXPECT_EQ(operation(other, false, token).status, 409);
    const ServerAnswer applied = operation(rename, false, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(applied.body["target"].toObject()["NALOG"].toString(), QStringLiteral("841"));
    EXPECT_EQ(items(QStringLiteral("841")).size(), 2);
    // Asked directly because items() would show a missing order and an empty one alike; the old
    // number must be gone, not just emptied.
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "840"}}).status, 404);
    // The order number is stored padded on the left to five characters, so "841" is kept as two
    // spaces and three digits. The renumbering has to keep that form, which is why this comparison
    // is not trimmed while the brnal lookup is.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT nalog FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(brnal) = '841'")), QStringLiteral("  841"));
    EXPECT_EQ(operation(rename, false, token).status, 409); // spent

    // A copy with storno amounts into a new order.
    const QJsonObject copy{{"action", "order_copy"},
                           {"source", QJsonObject{{"VNAL", "20"}, {"NALOG", "841"}}},
                           {"target", QJsonObject{{"VNAL", "20"}, {"NALOG", "842"}}},
                           {"storno", true},
                           {"append_confirmed", false}};
    const ServerAnswer copyPreview = operation(copy, true);
    ASSERT_EQ(copyPreview.status, 200) << copyPreview.detail().toStdString();
    ASSERT_EQ(operation(copy, false, copyPreview.body["preview_token"].toString()).status, 200);
    const QJsonArray copied = items(QStringLiteral("842"));
    ASSERT_EQ(copied.size(), 2);
    // Storno keeps each amount on its side and turns its sign: DUG 100.50 becomes DUG -100.50 and
    // POT 100.50 becomes POT -100.50. The sides are not swapped.
    EXPECT_EQ(copied[0].toObject()["DUG"].toString(), QStringLiteral("-100.50"));
    EXPECT_EQ(copied[1].toObject()["POT"].toString(), QStringLiteral("-100.50"));
    // Unlike the renumbering, a copy leaves its source in place with both items.
    EXPECT_EQ(items(QStringLiteral("841")).size(), 2);

    // Into an order that has items only when appending is allowed.
    const ServerAnswer refused = operation(copy, true);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Ciljni nalog već ima stavke. Dozvolite dodavanje postojećim stavkama ciljnog naloga."));
    QJsonObject append = copy;
    append.insert(QStringLiteral("append_confirmed"), true);
    // This preview is taken for its token, which stands for the data as it is now: two items in
    // 841 and two in 842.
    const ServerAnswer stale = operation(append, true);
    ASSERT_EQ(stale.status, 200);
    // The source changes between preview and apply: refused, and nothing is copied.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavka/save"),
                   {{"vnal", "20"}, {"nalog", "841"}, {"mode", "append"}, {"rbr", 0},
                    {"revision", get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "841"}}).body["revision"]},
                    {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "1"}}}})
                  .status,
              200);
    // Body and token match, so the 409 comes from the changed data alone. Had the copy gone
    // through, 842 would hold its 2 items and the 3 now in 841, five in all.
    const ServerAnswer late = operation(append, false, stale.body["preview_token"].toString());
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    EXPECT_EQ(items(QStringLiteral("842")).size(), 2);

    // An official order is not renumbered; a forbidden kind not reached.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/status"), {{"vnal", "20"}, {"nalog", "842"}, {"official", true}}).status, 200);
    QJsonObject official = rename;
    official.insert(QStringLiteral("source"), QJsonObject{{"VNAL", "20"}, {"NALOG", "842"}});
    EXPECT_EQ(operation(official, true).detail(), QStringLiteral("Ozvaničen nalog se ne može menjati."));
}

// Automatic posting leaves three traces that must agree: the order written on the erac row, the
// source on the ledger items and a row in ap_posted. The test writes them by hand and then expects
// one return to clear them together.
TEST_F(FinanceOrderOperations, AnAutomaticallyPostedDocumentGoesBackToTheContainer)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("850"), {{"3400", "10"}}));
    sql::Database db = yearDb();
    const auto erac = db.query(QStringLiteral("SELECT box, TRIM(id) FROM erac WHERE box = 'I' LIMIT 1"));
    ASSERT_FALSE(erac.isEmpty());
    const QString id = erac[0][1];
    db.execute(QStringLiteral("UPDATE erac SET vnal = '20', nalog = '850', app = 'F' WHERE box = 'I' AND TRIM(id) = ?"), {id});
    // The two rows follow the typed item as numbers 2 and 3 and balance at 50.00 on each side.
    // Their izvor, "SEF:" plus the id, is what ties them to the document; the typed item has no
    // such source.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, brdok, dug, pot, izvor) VALUES "
                              "('ap:990', '20', '850', 2, '5400', 'R-1', '50.00', '0.00', ?), ('ap:990', '20', '850', 3, '4350', 'R-1', '0.00', '50.00', ?)"),
               {QStringLiteral("SEF:") + id, QStringLiteral("SEF:") + id});
    db.execute(QStringLiteral("INSERT INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
                              "VALUES('SEF', ?, 990, '20', '850', 'R-1', '', 'F')"),
               {id});
    const QJsonArray before = items(QStringLiteral("850"));
    ASSERT_EQ(before.size(), 3);
    // Index 0 is the typed item, so index 1 is the first item of the document.
    EXPECT_EQ(before[1].toObject()["ESERV"].toString(), QStringLiteral("UR"));
    EXPECT_EQ(before[1].toObject()["SEF_ID"].toString(), id);
    EXPECT_EQ(before[1].toObject()["SEF_LINKS"].toArray().size(), 1);

    // A typed item has no container to go to.
    const ServerAnswer typed = post(QStringLiteral("/fin/nalozi/stavke/return-erac"), {{"vnal", "20"}, {"nalog", "850"}, {"rbr", "1"}});
    EXPECT_EQ(typed.status, 409);
    EXPECT_EQ(typed.detail(), QStringLiteral("Stavka nije knjižena iz dokumenta kontejnera."));
    // Item 3 is named, yet the whole document goes back: its other item, number 2, leaves the
    // order too. Taking out one side alone would leave the order 50.00 out of balance.
    const ServerAnswer returned = post(QStringLiteral("/fin/nalozi/stavke/return-erac"), {{"vnal", "20"}, {"nalog", "850"}, {"rbr", "3"}});
    ASSERT_EQ(returned.status, 200) << returned.detail().toStdString();
    const QJsonArray after = items(QStringLiteral("850"));
    ASSERT_EQ(after.size(), 1);
    // What stays is the typed item, still under its number 1.
    EXPECT_EQ(after[0].toObject()["RBR"].toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(nalog) FROM erac WHERE box = 'I' AND TRIM(id) = ?"), {id}), QString());
    EXPECT_TRUE(db.query(QStringLiteral("SELECT 1 FROM ap_posted WHERE invoice_id = ?"), {id}).isEmpty());
    // With just the typed item left there is no document to return, and asking for all of them is
    // refused rather than answered as a success with nothing done.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/stavke/return-erac"), {{"vnal", "20"}, {"nalog", "850"}, {"all_documents", true}}).status, 409);
}

namespace {

// A received e-invoice of the demo supplier posted automatically into a new order of kind 20 (cost,
// VAT and the supplier's line), through the workstation's preparation and the server's batch.
ServerAnswer postInvoiceAutomatically(const QString& url, const QString& token, const QString& id, const QString& revision)
{
    // The XML comes from the server's own store, so the preparation works on the same invoice that
    // the batch will post.
    const QByteArray xml = test::storedInvoiceXml(url, token, ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id);
    ZuvRecord input = test::xmlInput(xml);
    input->set(QStringLiteral("invoice_id"), id);
    input->set(QStringLiteral("eserv"), QStringLiteral("M"));
    input->set(QStringLiteral("apl"), QStringLiteral("eF"));
    // The amount is a formula over values of the invoice, not a number, and the side is D or P.
    const auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
        return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}}));
    };
    // The formulas balance for any invoice: 5400 and 2700 on side D add up to what 4350 takes on
    // side P. With nIzn 100, nRab 10 and nPor 18 that is 90 + 18 = 108 on both sides. A changed
    // formula has to keep this equality.
    input->set(QStringLiteral("rules"),
               apList({ZuvValue(apMap({{"id", "1"}, {"partner", appserver::demoAutoPostingSupplierPib()}, {"document_type", "380"},
                                       {"destination", "F"}, {"vnal", "20"},
                                       {"entries", apList({entry("5400", "D", "nIzn - nRab", "L"), entry("2700", "D", "nPor", "S"),
                                                           entry("4350", "P", "nIzn - nRab + nPor", "L")})}}))}));
    // The chart lists just the accounts the rule names, so an account added to the rule belongs
    // here too. FAX is "4" for 4350 and empty for the other two.
    ZuvList chart;
    for (const char* account : {"5400", "2700", "4350"})
        chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
    input->set(QStringLiteral("tables"), ZuvValue(apMap({{"S_KP", apList(std::move(chart))},
                                                         {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}})));
    const ZuvRecord prepared = prepareAutoPostingLocally(input, apMap(), [] { return qint64(11); });
    // The prepared record is written out as compact JSON and parsed again, which turns it into the
    // QJsonObject that the request body needs.
    const QJsonObject proposal = QJsonDocument::fromJson(autoPostingCompactJson(ZuvValue(prepared))).object();
    // The caller's revision goes in as proposal_revision. The tests pass a new one on every call,
    // so a repeated posting is judged by its document and not by a repeated revision.
    const QJsonObject document{{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"}, {"proposal_revision", revision},
                               {"local_proposal", proposal}, {"mode", "auto"}, {"datum", "2026-08-01"}, {"order_method", "last"}};
    return test::firmPost(url, QStringLiteral("/auto-posting/post/batch"), {{"source", "SEF"}, {"documents", QJsonArray{document}}}, token);
}

} // namespace

// The invoice goes through the full cycle: posted, refused a second time, released by deleting its
// order, then posted again. The last posting works only if the deletion cleared whatever made the
// second one fail.
TEST_F(FinanceOrderOperations, DeletingAnOrderReturnsEveryDocumentPostedIntoIt)
{
    const QString id = QStringLiteral("90030001");
    sql::Database db = yearDb();
    // The id is fixed, so the test first makes sure that this invoice is not in an order yet;
    // otherwise the first posting would fail for a reason of its own.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT TRIM(nalog) FROM erac WHERE box = 'I' AND TRIM(id) = ?"), {id}), QString());
    const ServerAnswer written = postInvoiceAutomatically(s_server->url(), s_token, id, QStringLiteral("first"));
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const QJsonObject result = written.body["results"][0].toObject();
    ASSERT_TRUE(result["ok"].toBool()) << result["error"].toString().toStdString();
    // The server chooses the order number, so everything below uses the one from the answer,
    // trimmed to match the TRIM(nalog) comparisons.
    const QString nalog = result["nalog"].toString().trimmed();
    ASSERT_FALSE(nalog.isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(nalog) FROM erac WHERE box = 'I' AND TRIM(id) = ?"), {id}), nalog);
    // The batch reports a refused document in its own result entry, so the error is read from
    // results[0] and not from the status of the answer.
    EXPECT_EQ(postInvoiceAutomatically(s_server->url(), s_token, id, QStringLiteral("second")).body["results"][0]["error"].toString(),
              QStringLiteral("Dokument je već proknjižen."));
    // A goods order whose preparation posted into the same order is closed by it.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, dug, pot, izvor) VALUES "
                              "('goods-prep-1', '20', ?, 10, '5400', '7.00', '0.00', ''), ('goods-prep-1', '20', ?, 11, '4350', '0.00', '7.00', '')"),
               {nalog, nalog});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_nalog_stat(vnal, nalog, status, priprema) VALUES('KAL', ?, '*', 'goods-prep-1')"), {nalog});

    const ServerAnswer deleted = post(QStringLiteral("/fin/nalozi/delete"), {{"vnal", "20"}, {"nalog", nalog}});
    ASSERT_EQ(deleted.status, 200) << deleted.detail().toStdString();
    // The two counts stay apart: the invoice is the one returned document, and the goods order is
    // counted as reopened, though its items lay in the same order.
    EXPECT_EQ(deleted.body["returned_documents"].toInt(), 1);
    EXPECT_EQ(deleted.body["reopened_goods_orders"].toInt(), 1);
    // The count is not limited to one priprema, so it covers the invoice's items and the goods
    // items together.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = '20' AND TRIM(nalog) = ?"), {nalog}).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(nalog) FROM erac WHERE box = 'I' AND TRIM(id) = ?"), {id}), QString());
    EXPECT_TRUE(db.query(QStringLiteral("SELECT 1 FROM ap_posted WHERE invoice_id = ?"), {id}).isEmpty());
    EXPECT_TRUE(db.query(QStringLiteral("SELECT 1 FROM ap_batch_orders WHERE TRIM(vnal) = '20' AND TRIM(nalog) = ?"), {nalog}).isEmpty());
    // The row of the goods order stays and its '*' is cleared, which is what reopens it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = ?"), {nalog}), QString());

    // The e-invoice is in the container again and posts as a new document.
    const ServerAnswer again = postInvoiceAutomatically(s_server->url(), s_token, id, QStringLiteral("third"));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body["results"][0]["ok"].toBool()) << again.body["results"][0]["error"].toString().toStdString();
}

TEST_F(FinanceOrderOperations, DeletingAnOrderGivesItsBankStatementsBack)
{
    sql::Database db = yearDb();
    // A blank posted_nalog marks a statement that no order holds yet, so the test does not take
    // one away from a demo order.
    const auto statement = db.query(QStringLiteral("SELECT id, number FROM bank_statements WHERE TRIM(posted_nalog) = '' LIMIT 1"));
    ASSERT_FALSE(statement.isEmpty());
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("860"), {{"3400", "5"}}));
    db.execute(QStringLiteral("UPDATE bank_statements SET posted_vnal = '20', posted_nalog = '860' WHERE id = ?"), {statement[0][0]});
    // Posted from eKnjiženje, the statement belongs to the posting group too.
    db.execute(QStringLiteral("INSERT INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
                              "VALUES('BANK', ?, 991, '20', '860', 'IZVOD', '', 'F')"),
               {u'B' + statement[0][0]});
    // If the list lacks order 860, the header stays empty and the size check below fails, so a
    // missing order cannot pass unnoticed.
    QJsonObject header;
    for (const QJsonValue& h : get(QStringLiteral("/fin/nalozi"), {{"vnal", "20"}}).body["rows"].toArray()) {
        if (h.toObject()["NALOG"].toString() == u"860")
            header = h.toObject();
    }
    const QJsonArray pdfs = header["BANK_PDFS"].toArray();
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdfs[0].toObject()["id"].toString(), u'B' + statement[0][0]);
    EXPECT_EQ(pdfs[0].toObject()["number"].toString(), statement[0][1]);
    const ServerAnswer deleted = post(QStringLiteral("/fin/nalozi/delete"), {{"vnal", "20"}, {"nalog", "860"}});
    ASSERT_EQ(deleted.status, 200) << deleted.detail().toStdString();
    EXPECT_EQ(deleted.body["returned_bank_statements"].toInt(), 1);
    EXPECT_EQ(deleted.body["returned_documents"].toInt(), 0) << "a statement is counted once, as a statement";
    // The statement itself is kept and just loses its order, so it can be posted again.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT posted_nalog FROM bank_statements WHERE id = ?"), {statement[0][0]}), QString());
    EXPECT_TRUE(db.query(QStringLiteral("SELECT 1 FROM ap_posted WHERE source = 'BANK' AND invoice_id = ?"), {u'B' + statement[0][0]}).isEmpty())
        << "the group's undo no longer reaches it";
}

// A record is reached by order, item number and evidence id together; knowing the evidence id is
// not enough.
TEST_F(FinanceOrderOperations, AnIndividualVatRecordOpensOnlyThroughItsItem)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("870"), {{"3400", "5"}}));
    sql::Database db = yearDb();
    // The table may or may not be in the year's file already, hence IF NOT EXISTS. The insert
    // below names no columns, so its six values depend on this column order.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_sef_pe(evidence_id TEXT NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL, "
                              "rbr INTEGER NOT NULL, brdok TEXT NOT NULL DEFAULT '', evidence_json TEXT NOT NULL, "
                              "PRIMARY KEY(evidence_id, vnal, nalog, rbr))"));
    db.execute(QStringLiteral("INSERT INTO fin_sef_pe VALUES('PE-7', '20', '870', 1, 'R-1', ?)"),
               {QStringLiteral("{\"documentNumber\":\"R-1\",\"relatedDocuments\":[{\"a\":1},{\"a\":2}]}")});
    const QJsonArray rows = items(QStringLiteral("870"));
    ASSERT_EQ(rows.size(), 1);
    // The stored record shows up on the item as a link of box S, found through the order and the
    // item number 1.
    EXPECT_EQ(rows[0].toObject()["SEF_LINKS"].toArray()[0].toObject()["BOX"].toString(), QStringLiteral("S"));
    const ServerAnswer record = get(QStringLiteral("/fin/nalozi/sef-pe"), {{"vnal", "20"}, {"nalog", "870"}, {"rbr", "1"}, {"evidence_id", "PE-7"}});
    ASSERT_EQ(record.status, 200) << record.detail().toStdString();
    EXPECT_EQ(record.body["evidence"].toObject()["documentNumber"].toString(), QStringLiteral("R-1"));
    // The same evidence id is asked for through item 2, which this order does not have, and the
    // answer is 404 although the record exists.
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/sef-pe"), {{"vnal", "20"}, {"nalog", "870"}, {"rbr", "2"}, {"evidence_id", "PE-7"}}).status, 404);
}

TEST_F(FinanceOrderOperations, TheAssistantAnswersFromTheStoredItemsOncePerRequest)
{
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("880"), {{"3400", "1000"}, {"4700", "-900"}}));
    // Consent is passed as a JSON value and the history is empty unless given, so each call below
    // can spoil one field and leave the others in order.
    const auto ask = [](const QString& id, const QJsonValue& consent, const QString& question, const QJsonArray& history = {}) {
        return post(QStringLiteral("/fin/nalozi/ai/ask"), {{"vnal", "20"},
                                                           {"nalog", "880"},
                                                           {"question", question},
                                                           {"history", history},
                                                           {"consent", consent},
                                                           {"request_id", id}});
    };
    // Each of the four refused questions breaks one rule: no consent, 2001 characters, seven
    // history entries, an id that is no UUID. The first three use a fresh id, so none can be taken
    // for a repeat of another.
    EXPECT_EQ(ask(uuid(), false, QStringLiteral("Zašto?")).status, 400);
    EXPECT_EQ(ask(uuid(), true, QString(2001, u'x')).status, 400);
    QJsonArray seven;
    // Roles alternate from user, as in a real conversation, so the number of entries is what the
    // request is refused for.
    for (int i = 0; i < 7; ++i)
        seven.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"}, {"content", "x"}});
    EXPECT_EQ(ask(uuid(), true, QStringLiteral("Zašto?"), seven).status, 400);
    EXPECT_EQ(ask(QStringLiteral("ne-uuid"), true, QStringLiteral("Zašto?")).status, 400);

    // One id serves both calls below, since the id is what marks the second as a repeat of the
    // first.
    const QString id = uuid();
    const ServerAnswer first = ask(id, true, QStringLiteral("Koje stavke stvaraju neravnotežu?"));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // The figure follows from the stored items: 1000 on the debit side less 900 on the credit side
    // leaves 100.00 on debit.
    EXPECT_TRUE(first.body["answer"].toString().contains(QStringLiteral("Razlika je 100.00 na strani duguje"))) << first.body["answer"].toString().toStdString();
    // The cost is kept as text so that the repeat and the log can be compared with it exactly,
    // down to the digits.
    const QString cost = first.body["cost_usd"].toString();
    EXPECT_FALSE(ZuvDecimal::parse(cost).isZero());
    EXPECT_GT(first.body["usage"].toObject()["input_tokens"].toInt(), 0);
    const ServerAnswer again = ask(id, true, QStringLiteral("Koje stavke stvaraju neravnotežu?"));
    EXPECT_EQ(again.body["cost_usd"].toString(), cost);
    const QJsonArray log = get(QStringLiteral("/fin/nalozi/ai/status"), {{"vnal", "20"}, {"nalog", "880"}}).body["rows"].toArray();
    // Six questions were sent, yet one row is logged: the four refused ones leave none, and the
    // repeat adds none to that of the first. The charge is thus recorded once.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject()["question"].toString(), QStringLiteral("Koje stavke stvaraju neravnotežu?"));
    EXPECT_EQ(log[0].toObject()["charged"].toString(), cost);
}

TEST_F(FinanceOrderOperations, TheDemoYearHasOrdersOfTheGeneralKindToWorkOn)
{
    const QJsonArray orders = get(QStringLiteral("/fin/nalozi"), {{"vnal", "70"}}).body["rows"].toArray();
    ASSERT_EQ(orders.size(), 4);
    for (const QJsonValue& o : orders)
        EXPECT_TRUE(o.toObject()["STATUS"].toString().isEmpty());
    EXPECT_EQ(items(QStringLiteral("2"), QStringLiteral("70")).size(), 2);
    // Order 2 is left out of balance in the demo data so that this refusal can be shown. The
    // message writes amounts as 1.000,00, while the item fields use the plain form 1000.00.
    const ServerAnswer unbalanced = post(QStringLiteral("/fin/nalozi/status"), {{"vnal", "70"}, {"nalog", "2"}, {"official", true}});
    EXPECT_EQ(unbalanced.detail(), QStringLiteral("Nalog nije u ravnoteži: duguje 1.000,00, potražuje 900,00."));
    const QJsonArray booked = items(QStringLiteral("3"), QStringLiteral("70"));
    ASSERT_EQ(booked.size(), 2);
    const QJsonArray links = booked[0].toObject()["SEF_LINKS"].toArray();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].toObject()["BOX"].toString(), QStringLiteral("I"));
    EXPECT_EQ(links[1].toObject()["BOX"].toString(), QStringLiteral("S"));
    const ServerAnswer record = get(QStringLiteral("/fin/nalozi/sef-pe"),
                                    {{"vnal", "70"}, {"nalog", "3"}, {"rbr", "1"}, {"evidence_id", links[1].toObject()["ID"].toString()}});
    ASSERT_EQ(record.status, 200) << record.detail().toStdString();
    EXPECT_EQ(record.body["evidence"].toObject()["totalAmount"].toString(), QStringLiteral("2500.00"));
    // The order booked from a received fiscal receipt: its items link the stored receipt's row.
    const QJsonArray receipt = items(QStringLiteral("4"), QStringLiteral("70"));
    ASSERT_EQ(receipt.size(), 3);
    const QJsonArray receiptLinks = receipt[0].toObject()["SEF_LINKS"].toArray();
    ASSERT_EQ(receiptLinks.size(), 1);
    EXPECT_EQ(receiptLinks[0].toObject()["SOURCE"].toString(), QStringLiteral("FISK"));
    EXPECT_EQ(receiptLinks[0].toObject()["FISK_ROW"].toObject()["pfr"].toString(), QStringLiteral("Q3W8E5R1-Q3W8E5R1-2210"));
    EXPECT_EQ(receiptLinks[0].toObject()["FISK_ROW"].toObject()["iznos"].toString(), QStringLiteral("12600.00"));
}

// The year's turnover as a firm at work has it: 12,000 officialised items of sales and payments
// over 250 customers, accounts of every kind, two units, and the invoices still open.
TEST_F(FinanceOrderOperations, TheDemoYearCarriesAWorkingFirmsTurnover)
{
    sql::Database db = yearDb();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'demo-promet' AND TRIM(status) = '*'")).toInt(), 12000);
    // Codes are trimmed before they are counted, so one customer stored with different padding is
    // not counted twice.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT TRIM(subanal)) FROM fin_glk WHERE priprema = 'demo-promet' AND TRIM(subanal) <> ''"))
                  .toInt(),
              250);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT sifoj) FROM fin_glk WHERE priprema = 'demo-promet' AND sifoj <> ''")).toInt(), 2);
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_pp")).toInt(), 300);
    // The first character of fax sorts the accounts into kinds, and the chart must have at least
    // one account for each of 1 to 4.
    for (const char* kind : {"1", "2", "3", "4"})
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT sifra FROM s_kp WHERE SUBSTR(TRIM(fax), 1, 1) = ? LIMIT 1"), {QLatin1StringView(kind)}).isNull())
            << kind;
    // At least one account must have an amg that matches a tip in s_sub, so that an account with
    // entries to choose from exists.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT k.sifra FROM s_kp k JOIN s_sub s ON TRIM(s.tip) = TRIM(k.amg) WHERE TRIM(k.amg) <> '' LIMIT 1"))
                     .isNull());
    for (const char* account : {"5", "6", "5990", "6990"})
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT sifra FROM s_kp WHERE TRIM(sifra) = ?"), {QLatin1StringView(account)}).isNull()) << account;
    // Every order of the turnover balances; the kinds 10, 20, 30 and 90 and the general one are there.
    QMap<QString, ZuvDecimal> balances;
    // Debits are added and credits subtracted under a key of kind and number, as in "20/5". The
    // sums are decimal, so a balanced order comes to exactly zero with no tolerance needed.
    for (const QStringList& line : db.query(QStringLiteral("SELECT vnal || '/' || nalog, dug, pot FROM fin_glk WHERE priprema = 'demo-promet'")))
        balances[line[0]] = balances.value(line[0]) + ZuvDecimal::parse(line[1]) - ZuvDecimal::parse(line[2]);
    // The number of orders is checked first, because the loop below would pass without testing
    // anything if the query gave no rows.
    EXPECT_EQ(balances.size(), 20);
    for (auto it = balances.begin(); it != balances.end(); ++it)
        EXPECT_TRUE(it.value().isZero()) << it.key().toStdString();
    for (const char* vnal : {"10", "20", "30", "70", "90"})
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT naziv FROM f_vnal WHERE TRIM(vnal) = ?"), {QLatin1StringView(vnal)}).isNull()) << vnal;
    // An unpaid invoice is an open item of its customer; a paid one is not.
    const ServerAnswer open = post(QStringLiteral("/fin/nalozi/stavka/otvorene-stavke"),
                                   {{"vnal", "70"}, {"nalog", "1"}, {"konto", "2040"}, {"subanal", "51"}, {"sifoj", ""}, {"filter_oj", false}});
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    QStringList documents;
    for (const QJsonValue& r : open.body["rows"].toArray())
        documents << r.toObject()["BRDOK"].toString();
    EXPECT_TRUE(documents.contains(QStringLiteral("IF-251/26"))) << documents.join(u' ').toStdString();
    EXPECT_FALSE(documents.contains(QStringLiteral("IF-1/26"))) << documents.join(u' ').toStdString();
}

// Every call passes the token of operator 01 explicitly and must end in 403, reads and writes
// alike.
TEST_F(FinanceOrderOperations, RawRequestsOfTheNewRoutesNeedTheFinanceLetter)
{
    // Operator 01 has goods only.
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/ai/status"), {{"vnal", "20"}, {"nalog", "2"}}, s_token01).status, 403);
    // The body has no target, so it is not a complete renumbering. The answer must still be 403,
    // which means the right is checked before the request's content.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/operation"),
                   {{"action", "order_rename"}, {"preview", true}, {"source", QJsonObject{{"VNAL", "20"}, {"NALOG", "2"}}}}, s_token01)
                  .status,
              403);
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/stavke/return-erac"), {{"vnal", "20"}, {"nalog", "2"}, {"all_documents", true}}, s_token01).status,
              403);
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/sef-pe"), {{"vnal", "20"}, {"nalog", "2"}, {"rbr", "1"}, {"evidence_id", "x"}}, s_token01).status,
              403);
}

} // namespace

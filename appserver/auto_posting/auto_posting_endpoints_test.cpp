// Automatic posting against the real zuv_server: a proposal prepared on the workstation, its
// targets (local and the server's), the write once, the repeat that writes nothing, and the undo.

#include "appserver/demo/demo_data.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "testing/auto_posting_test_support.h"
#include "testing/fisk_verification_site.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

using Engine = AutoPostingLocalEngine;

namespace {

// The fixture drives a running server over HTTP and reads the results back through its endpoints
// or straight from the year's SQLite file. An invoice's stored XML goes through the local
// preparation, becomes a JSON proposal, is sent to post/batch, and the group written is taken back
// through undo/preview and undo/apply. The server and its database are shared by the tests of a
// suite, so what one test leaves posted is seen by the next. Undo works on the last group, which
// is why the tests mostly clear their own postings before they end.
class AutoPostingEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    // The body comes by value, so adding the source leaves the caller's object alone. insert()
    // replaces an existing key: a body that names another source still goes out as SEF. Calls for
    // BANK, FISK, RIZUZ or an unknown source therefore go to firmPost directly.
    static ServerAnswer post(const QString& path, QJsonObject body, const QString& token)
    {
        body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + path, body, token);
    }
    // Reads the finance order headers afresh on each call, so two calls around a write show its
    // effect. A missing "data" key gives an undefined value and toArray() turns that into an empty
    // array; an answer without data thus looks the same as a firm without orders.
    static QJsonArray orderHeaders(const QString& token)
    {
        return test::firmGet(s_server->url(), QStringLiteral("/sifarnici"), {{"table", "f_nalog"}}, token)
            .body.value(QStringLiteral("data"))
            .toArray();
    }

    // The proposal has to start from the bytes the server itself holds, because a write is refused
    // when the document hash in the proposal is not that of the stored document.
    static QByteArray storedInvoice(const QString& id)
    {
        return test::storedInvoiceXml(s_server->url(), login(), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id);
    }

    // The demo supplier's stored invoice of the first of August, prepared with a three-entry schema.
    static ZuvRecord proposal(qint64 ms, const QString& id = QStringLiteral("90030001"))
    {
        // The invoice id is set beside the XML because the server finds the stored document by it.
        // The clock passed at the end returns the fixed ms, so through it no result depends on the
        // wall time.
        ZuvRecord input = test::xmlInput(storedInvoice(id));
        input->set(QStringLiteral("invoice_id"), id);
        input->set(QStringLiteral("eserv"), QStringLiteral("M"));
        input->set(QStringLiteral("apl"), QStringLiteral("eF"));
        // One schema entry: the account, the side (D for debit, P for credit), a formula over the
        // document's amounts, and a mode. The three formulas used below balance by construction:
        // with nIzn 250, nRab 0 and nPor 50 the debits are 250 and 50 and the credit is 250 - 0 +
        // 50 = 300.
        auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
            return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}}));
        };
        // The schema is for this supplier's PIB and document type 380 only, so a 381 credit note
        // needs other rules than these. It books into order kind 20 of destination F, which is
        // what the ledger queries of the tests filter on.
        input->set(QStringLiteral("rules"),
                   apList({ZuvValue(apMap({{"id", "1"}, {"partner", appserver::demoAutoPostingSupplierPib()},
                                           {"document_type", "380"}, {"destination", "F"}, {"vnal", "20"},
                                           {"entries", apList({entry("5400", "D", "nIzn - nRab", "L"), entry("2700", "D", "nPor", "S"),
                                                               entry("4350", "P", "nIzn - nRab + nPor", "L")})}}))}));
        input->set(QStringLiteral("tables"), test::demoSupplierSchemaTables());
        return prepareAutoPostingLocally(input, apMap(), [ms] { return ms; });
    }

    // Goes through the compact JSON text, so the request carries what a workstation would
    // serialise. The value must be a record: for a list, object() gives an empty object and not an
    // error.
    static QJsonObject json(const ZuvValue& value)
    {
        return QJsonDocument::fromJson(autoPostingCompactJson(value)).object();
    }
};

} // namespace

// One long sequence on a single order: preview, write, repeat, refusals, undo, repost. The steps
// depend on each other, since the batch number, the item and order 20/13 made early on are used to
// the end, so a step moved or dropped changes what the later ones see.
TEST_F(AutoPostingEndpoints, WritesABatchOnceAndUndoesIt)
{
    const QString token = login();
    const ZuvRecord prepared = proposal(7);
    // Everything after this needs a proposal that may be posted, hence ASSERT. The findings are
    // printed because they say why the preparation refused it.
    ASSERT_TRUE(apGet(prepared, u"can_post").logical()) << autoPostingCompactJson(apGet(prepared, u"findings")).toStdString();
    const QString revision = apGet(prepared, u"proposal_revision").text();

    // Local targets from the synchronised headers equal the server's preview.
    const QJsonObject document{{"destination", "F"}, {"vnal", "20"}, {"datum", "2026-08-01"},
                               {"document_date", "2026-08-01"}, {"order_method", "last"}};
    // The preview needs only where and when to post, not the proposal: destination, order kind,
    // dates and the method of choosing an order.
    const ServerAnswer preview = post(QStringLiteral("post/preview"), {{"documents", QJsonArray{document}}}, token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    std::vector<PostingOrderHeader> headers;
    for (const QJsonValue& row : orderHeaders(token)) {
        // A header may carry its number in nalog or, when that is blank, in brnal. The number is
        // then padded on the left to five characters, the form in which the targets name orders:
        // "13" becomes "   13". Without the padding the local result could not match the server's
        // text.
        const QString nalog = row["nalog"].toString().trimmed().isEmpty() ? row["brnal"].toString() : row["nalog"].toString();
        headers.push_back({row["vnal"].toString(), nalog.trimmed().rightJustified(5, u' '), row["datum"].toString(),
                           row["status"].toString(), row["has_items"].toString() == u"T"});
    }
    ZuvRecord local = apMap({{"destination", "F"}, {"vnal", "20"}, {"source", "SEF"}, {"datum", "2026-08-01"},
                             {"document_date", "2026-08-01"}, {"order_method", "last"}});
    // The headers are keyed by destination, here F alone. The next expectation compares whole JSON
    // objects, so a key or a spelling that only one of the two sides produces fails the test even
    // when both choose the same order.
    const ZuvList localTargets = localPostingTargets({ZuvValue(local)}, {{QStringLiteral("F"), headers}});
    EXPECT_EQ(preview.body["results"].toArray()[0].toObject(), json(localTargets[0]));
    EXPECT_EQ(preview.body["results"][0]["target"]["operation"].toString(), QStringLiteral("new"));
    // A target names the order padded to five characters, while the result of a write further down
    // gives the same number as plain "13". Code that compares the two has to trim first.
    EXPECT_EQ(preview.body["results"][0]["target"]["nalog"].toString(), QStringLiteral("   13"));

    // An item carries the full proposal, its revision and the target just previewed. The same item
    // is sent again later on, for the repeat and for the posting after the undo, so it must stay
    // unchanged; the variants are made from copies.
    const QJsonObject item{{"proposal", json(ZuvValue(prepared))}, {"proposal_revision", revision},
                           {"target", preview.body["results"][0]["target"].toObject()}};
    // The demo settings are at revision "1", so "0" is out of date. This refuses the request as a
    // whole with 409, unlike a faulty item, which is reported inside a 200 answer. Nothing may be
    // written here, or the next write could not be the first one.
    const ServerAnswer stale = post(QStringLiteral("post/batch"), {{"items", QJsonArray{item}}, {"settings_revision", "0"}}, token);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Podešavanja knjiženja su promenjena. Osvežite pregled i pokušajte ponovo."));
    const ServerAnswer written =
        post(QStringLiteral("post/batch"), {{"items", QJsonArray{item}}, {"settings_revision", "1"}}, token);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    // Status 200 says only that the batch was processed. Whether an item was written is in its own
    // "ok", with the reason in "error", so both levels are looked at.
    const QJsonObject result = written.body["results"][0].toObject();
    ASSERT_TRUE(result["ok"].toBool()) << result["error"].toString().toStdString();
    EXPECT_EQ(result["nalog"].toString(), QStringLiteral("13"));
    // The batch number ties the steps together: the ledger lines carry it as "ap:" and the number,
    // and the undo names the group by it.
    const int batch = written.body["batch_id"].toInt();
    EXPECT_GT(batch, 0);

    // The lines are in the ledger, under the batch, the supplier's on its partner card.
    const auto ledger = sql::Database(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"))
                            .query(QStringLiteral("SELECT konto, TRIM(subanal), dug, pot, izvor, priprema FROM fin_glk "
                                                  "WHERE vnal = '20' AND TRIM(nalog) = '13' ORDER BY rbr"));
    // The schema's three entries give three lines, and ORDER BY rbr keeps the order of the
    // entries: 5400, 2700, 4350. That is why index 2 below is the supplier's line. The ASSERT also
    // stops the test before a missing row is indexed.
    ASSERT_EQ(ledger.size(), 3);
    EXPECT_EQ(ledger[2][0], QStringLiteral("4350"));
    // The supplier's line is on the card of the partner of the invoice's PIB.
    const QString supplier = sql::Database(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"))
                                 .scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_pp WHERE TRIM(pib) = ?"), {appserver::demoAutoPostingSupplierPib()});
    // Without this guard a missing partner card and a ledger line with no partner would both read
    // as empty text, and the comparison that follows would pass for the wrong reason.
    ASSERT_FALSE(supplier.isEmpty());
    EXPECT_EQ(ledger[2][1], supplier);
    EXPECT_EQ(ledger[0][1], QString()) << "a cost account has no partner";
    // The ledger line names its origin as the source and the invoice id joined by a colon. Other
    // tests count or find the lines of one document by this text.
    EXPECT_EQ(ledger[2][4], QStringLiteral("SEF:90030001"));
    EXPECT_EQ(ledger[2][5], QStringLiteral("ap:") + QString::number(batch));

    // The header sync sees the new order, filled.
    auto findOrder = [&]() -> QJsonObject {
        // Looks the order up by kind and by the padded number. When there is none it gives an
        // empty object, so reading a key yields empty text instead of failing; the same helper
        // later shows that the undo removed the order.
        for (const QJsonValue& row : orderHeaders(token)) {
            if (row["vnal"].toString() == u"20" && row["nalog"].toString() == u"   13")
                return row.toObject();
        }
        return {};
    };
    EXPECT_EQ(findOrder()["has_items"].toString(), QStringLiteral("T"));
    // Counted after the write, so the new order is included. The repeat below must leave the
    // number as it is.
    const qsizetype headerCount = orderHeaders(token).size();

    // A repeat of the same revision answers the first result and writes nothing.
    const ServerAnswer repeated = post(QStringLiteral("post/batch"), {{"items", QJsonArray{item}}}, token);
    // The proposal revision makes the request repeatable: one that was already written answers
    // with the earlier order and "repeated". The null batch_id shows that no second group was
    // opened, so the undo still finds the first one. The settings revision is left out here and
    // the request is accepted without it.
    ASSERT_EQ(repeated.status, 200);
    EXPECT_TRUE(repeated.body["results"][0]["repeated"].toBool());
    EXPECT_EQ(repeated.body["results"][0]["nalog"].toString(), QStringLiteral("13"));
    EXPECT_TRUE(repeated.body["batch_id"].isNull());
    EXPECT_EQ(orderHeaders(token).size(), headerCount);

    // The same document under another revision is posted already; an unbalanced one is refused.
    QJsonObject again = item;
    // Only the revision differs, so this is no repeat of the earlier request. The refusal shows
    // that a document is recognised as posted by its own identity and not by the revision it was
    // sent under.
    again["proposal_revision"] = QStringLiteral("another");
    EXPECT_EQ(post(QStringLiteral("post/batch"), {{"items", QJsonArray{again}}}, token).body["results"][0]["error"].toString(),
              QStringLiteral("Dokument je već proknjižen."));
    QJsonObject unbalanced = json(ZuvValue(proposal(8)));
    // Another invoice id, since the document prepared here is already in the ledger and the
    // refusal wanted is the one about the sums, not the one about a second posting.
    unbalanced["invoice_id"] = QStringLiteral("9002");
    QJsonArray rows = unbalanced["rows"].toArray();
    QJsonObject first = rows[0].toObject();
    // Only the first row's debit changes, while the supplier's credit stays the full amount, so
    // the two sides no longer agree.
    first["debit"] = QStringLiteral("1");
    rows[0] = first;
    unbalanced["rows"] = rows;
    EXPECT_EQ(post(QStringLiteral("post/batch"),
                   {{"items", QJsonArray{QJsonObject{{"proposal", unbalanced}, {"proposal_revision", "r-9002"}}}}}, token)
                  .body["results"][0]["error"]
                  .toString(),
              QStringLiteral("Predlog nije u ravnoteži D/P."));

    // An order officialised or edited in finance since is not taken back; put as it was, it is.
    const auto finance = [&](const char* path, QJsonObject body) {
        // Both keys are added here, so each finance call below is bound to order 20/13, the one
        // the batch created. The body comes by value and the caller's object is untouched.
        body.insert(QStringLiteral("vnal"), QStringLiteral("20"));
        body.insert(QStringLiteral("nalog"), QStringLiteral("13"));
        return test::firmPost(s_server->url(), QStringLiteral("/fin/nalozi/") + QLatin1StringView(path), body, token);
    };
    // The revision an undo expects is the batch number as text: batch 4 is taken back with
    // revision "4". The same request is sent twice below, against an officialised and against an
    // edited order, so the two refusals differ only by the state of the order.
    const QJsonObject undoNow{{"batch_id", batch}, {"revision", QString::number(batch)}, {"confirmed", true}};
    ASSERT_EQ(finance("status", {{"official", true}}).status, 200);
    const ServerAnswer official = post(QStringLiteral("undo/apply"), undoNow, token);
    EXPECT_EQ(official.status, 409);
    EXPECT_EQ(official.detail(), QStringLiteral("Nalog 20/13 je ozvaničen u finansijskom knjigovodstvu; knjiženje se ne može poništiti."));
    // The official mark is taken off again before the next case. Left on, it would still block the
    // undo and the refusal for an edited order could not be seen.
    ASSERT_EQ(finance("status", {{"official", false}}).status, 200);
    // A change names the order's revision it was read at, as the workstation's do.
    const auto orderRevision = [&]() -> QJsonValue {
        // A function and not a stored value, because the append and the delete are two changes and
        // each has to name the revision as it is at that moment. The value read before the append
        // would describe the order without the added line.
        return test::firmGet(s_server->url(), QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "13"}}, token)
            .body.value(QStringLiteral("revision"));
    };
    // The appended line is what makes the order count as changed after the posting. The batch's
    // own lines stay as written, yet the undo is refused for the whole order.
    const ServerAnswer added = finance("stavka/save", {{"mode", "append"}, {"revision", orderRevision()},
                                                       {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "1.00"}, {"DATUM", "2026-08-01"}}}});
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    const ServerAnswer edited = post(QStringLiteral("undo/apply"), undoNow, token);
    EXPECT_EQ(edited.status, 409);
    EXPECT_EQ(edited.detail(),
              QStringLiteral("Nalog 20/13 je menjan u finansijskom knjigovodstvu posle knjiženja; knjiženje se ne može poništiti."));
    const QJsonArray lines = test::firmGet(s_server->url(), QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "13"}}, token)
                                 .body.value(QStringLiteral("rows"))
                                 .toArray();
    // The delete needs the line's ID besides its RBR, and the save is used here only for the RBR,
    // so the ID is found in the listing. The RBR values are compared as trimmed text through
    // QVariant, which works whether the JSON holds a number or a string. Zero means not found and
    // stops the test at the ASSERT.
    qint64 addedId = 0;
    for (const QJsonValue& line : lines)
        if (line["RBR"].toVariant().toString().trimmed() == added.body["rbr"].toVariant().toString().trimmed())
            addedId = line["ID"].toInteger();
    ASSERT_GT(addedId, 0);
    // With the extra line gone the order is again as the batch wrote it, and the undo that was
    // refused a moment ago goes through below.
    ASSERT_EQ(finance("stavka/delete", {{"rbr", added.body["rbr"]}, {"id", addedId}, {"revision", orderRevision()}}).status, 200);

    // Undo of the last group: described, applied once, and the created order is gone.
    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    // The request names no group, so the answer describes the last one that can still be taken
    // back, here the batch of this test.
    ASSERT_EQ(undo.status, 200);
    EXPECT_TRUE(undo.body["available"].toBool());
    EXPECT_EQ(undo.body["batch_id"].toInt(), batch);
    EXPECT_EQ(undo.body["results"][0]["invoice_id"].toString(), QStringLiteral("90030001"));
    EXPECT_EQ(undo.body["results"][0]["document"].toString(), QStringLiteral("UF-2026-0201"));
    EXPECT_EQ(undo.body["results"][0]["nalog"].toString(), QStringLiteral("13"));
    const QString undoRevision = undo.body["revision"].toString();
    const QJsonObject apply{{"batch_id", batch}, {"revision", undoRevision}, {"confirmed", true}};
    // The same request without "confirmed" is answered with 400. It must not undo anything, since
    // the confirmed one directly after it has to find the group still there.
    EXPECT_EQ(post(QStringLiteral("undo/apply"), {{"batch_id", batch}, {"revision", undoRevision}}, token).status, 400);
    const ServerAnswer applied = post(QStringLiteral("undo/apply"), apply, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(applied.body["results"][0]["vnal"].toString(), QStringLiteral("20"));
    // The order was created by the batch, so it goes with it. An empty object from findOrder is
    // the sign that the header is no longer listed.
    EXPECT_TRUE(findOrder().isEmpty());
    const ServerAnswer twice = post(QStringLiteral("undo/apply"), apply, token);
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.detail(), QStringLiteral("Ovo knjiženje je već poništeno."));
    // Once a group is undone, the one before it becomes the last, as the two-step undo of the
    // goods test shows. "Not available" therefore holds only if no earlier group is left on this
    // server, so a test that leaves one behind must not run before this one.
    EXPECT_FALSE(post(QStringLiteral("undo/preview"), {}, token).body["available"].toBool());
    // After the undo the document may be posted again.
    const ServerAnswer reposted = post(QStringLiteral("post/batch"), {{"items", QJsonArray{item}}}, token);
    // The item still has its first revision, so the undo must also have cleared the memory of that
    // request; otherwise it would be treated as a repeat or as already posted. The invoice
    // 90030001 stays posted from here on, and the later tests on this server use 90030002 and
    // 90030003.
    EXPECT_TRUE(reposted.body["results"][0]["ok"].toBool()) << reposted.body["results"][0]["error"].toString().toStdString();
}

// Takes one proposal that may be posted and spoils it in one respect at a time, so each message
// belongs to a single difference from the stored document. After that the true proposal is written
// twice in one batch, written alone, and undone.
TEST_F(AutoPostingEndpoints, AWriteChecksTheProposalAgainstTheStoredDocumentAndMarksIt)
{
    const QString token = login();
    // Uses the "documents" form of post/batch: the proposal goes under local_proposal and, instead
    // of a target, the date and the order method are given. The invoice id is read from the
    // proposal passed in, so a case that changes it there asks for that other document as well.
    const auto writeOne = [&](const QJsonObject& proposal, const QString& revision) {
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", proposal["invoice_id"]}, {"eserv", "M"},
                                   {"proposal_revision", revision}, {"local_proposal", proposal}, {"mode", "auto"},
                                   {"datum", "2026-03-05"}, {"order_method", "last"}};
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };
    // This invoice is free on the shared server: 90030001 is left posted by the first test, and a
    // proposal for it would be refused before these comparisons matter.
    const QJsonObject prepared = json(ZuvValue(proposal(3, QStringLiteral("90030002"))));
    ASSERT_TRUE(prepared["can_post"].toBool());

    // A case is a label for the failure output, a function that edits a copy of the good proposal,
    // and the exact message expected. The messages contain Serbian letters, so they are read as
    // UTF-8 when compared.
    struct Case
    {
        const char* what;
        std::function<void(QJsonObject&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"another document's bytes", [](QJsonObject& p) {
             // toObject() returns a copy, so an edit of d alone is lost. It has to be stored back
             // under "document", and the same pattern is needed for nested rows and their members
             // in the other tests.
             QJsonObject d = p["document"].toObject();
             d["hash"] = QString(64, u'0');
             p["document"] = d;
         }, "Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."},
        {"another partner", [](QJsonObject& p) {
             QJsonObject d = p["document"].toObject();
             // The PIB itself is still right and only a suffix is added after it. The refusal
             // shows that the partner is compared as the full identifier and not by the PIB at its
             // start.
             d["partner"] = appserver::demoAutoPostingSupplierPib() + QStringLiteral(":10520");
             p["document"] = d;
         }, "Partner predloga ne odgovara sačuvanom dokumentu."},
        {"another type", [](QJsonObject& p) {
             QJsonObject d = p["document"].toObject();
             // The proposal was prepared under a schema for 380. Saying 381 turns the same rows
             // into those of another type of document, which the stored one does not support.
             d["code"] = QStringLiteral("381");
             p["document"] = d;
         }, "Vrsta predloga ne odgovara sačuvanom dokumentu."},
        {"a document the register lacks", [](QJsonObject& p) { p["invoice_id"] = QStringLiteral("99999999"); }, "Nepoznat dokument."},
        {"schemas saved since", [](QJsonObject& p) {
             QJsonObject named = p["rules_revision"].toObject();
             // Adding a digit gives a different text whatever the revision was: "1" would become
             // "10", and an empty one "0". The proposal then refers to schemas other than those
             // now saved.
             named["FIRM"] = named["FIRM"].toString() + QStringLiteral("0");
             p["rules_revision"] = named;
         }, "Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the changes do not pile up. The counter gives
        // each attempt a revision of its own, which keeps a later case from being taken for a
        // repeat of an earlier one.
        QJsonObject changed = prepared;
        c.change(changed);
        const ServerAnswer answer = writeOne(changed, QStringLiteral("tampered-%1").arg(++n));
        ASSERT_EQ(answer.status, 200) << c.what;
        EXPECT_EQ(answer.body["results"][0]["error"].toString(), QString::fromUtf8(c.error)) << c.what;
    }

    // The same document twice in one batch is written once: the second item is refused, nothing
    // fails as a whole.
    const QJsonObject twiceItem{{"source", "SEF"}, {"invoice_id", prepared["invoice_id"]}, {"eserv", "M"},
                                {"proposal_revision", prepared["proposal_revision"]}, {"local_proposal", prepared}, {"mode", "auto"},
                                {"datum", "2026-03-05"}, {"order_method", "last"}};
    QJsonObject secondItem = twiceItem;
    // The two items differ in the revision only. The duplicate must therefore be found by the
    // document: looking at revisions alone would let both through and book the invoice twice.
    secondItem["proposal_revision"] = QStringLiteral("the-same-document");
    const ServerAnswer twice = post(QStringLiteral("post/batch"), {{"documents", QJsonArray{twiceItem, secondItem}}}, token);
    ASSERT_EQ(twice.status, 200) << twice.detail().toStdString();
    EXPECT_TRUE(twice.body["results"][0]["ok"].toBool()) << twice.body["results"][0]["error"].toString().toStdString();
    EXPECT_EQ(twice.body["results"][1]["error"].toString(), QStringLiteral("Dokument je dva puta u istom knjiženju."));
    const ServerAnswer undoTwice = post(QStringLiteral("undo/preview"), {}, token);
    // The group holds one document, so the refused second item left no trace in it. The group is
    // taken back right away because the same invoice is posted again below.
    ASSERT_EQ(undoTwice.body["results"].toArray().size(), 1);
    ASSERT_EQ(post(QStringLiteral("undo/apply"),
                   {{"batch_id", undoTwice.body["batch_id"]}, {"revision", undoTwice.body["revision"]}, {"confirmed", true}}, token)
                  .status,
              200);

    // The true proposal is written and the register row carries its order, so the document leaves
    // every list; the undo takes the mark back.
    const ServerAnswer written = writeOne(prepared, prepared["proposal_revision"].toString());
    ASSERT_TRUE(written.body["results"][0]["ok"].toBool()) << written.body["results"][0]["error"].toString().toStdString();
    const QString nalog = written.body["results"][0]["nalog"].toString();
    // Reads the register row anew at each use, since it is compared in two states: marked with the
    // order after the write, and blank after the undo. When the item is missing the fields read as
    // empty text, so only the filled state proves the row was found.
    const auto registerRow = [&] {
        return test::firmGet(s_server->url(), QStringLiteral("/erac/detail"), {{"direction", "IN"}, {"invoice_id", "90030002"}}, token)
            .body["item"]
            .toObject();
    };
    EXPECT_EQ(registerRow()["vnal"].toString().trimmed(), QStringLiteral("20"));
    EXPECT_EQ(registerRow()["nalog"].toString().trimmed(), nalog);
    QJsonObject again = prepared;
    // The proposal is unchanged and only the revision is new, so the request is no repeat and the
    // document's own posted state has to stop it.
    EXPECT_EQ(writeOne(again, QStringLiteral("another")).body["results"][0]["error"].toString(),
              QStringLiteral("Dokument je već proknjižen."));
    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    // The group and revision are taken from the preview and not built here, which is the order of
    // calls an undo needs: look at the last group first, then confirm exactly that one.
    const ServerAnswer applied = post(QStringLiteral("undo/apply"),
                                      {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_TRUE(registerRow()["vnal"].toString().trimmed().isEmpty());
}

// Two partner cards share the supplier's PIB for the length of this test, so the PIB no longer
// decides the card. Three requests are refused, for no choice, a wrong choice and a moved row,
// before a proper choice is booked and undone.
TEST_F(AutoPostingEndpoints, AnInvoiceOfASharedPibIsBookedOnTheChosenPartnerOnly)
{
    const QString token = login();
    // Opens the year's file directly, beside the running server, because the test needs a card set
    // up and removed around its requests and also reads the ledger from it.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
    // A second card of the supplier's PIB, as budget users share one.
    const QString supplier = appserver::demoAutoPostingSupplierPib();
    // Partner codes are stored right-aligned in five characters, hence '  991'. A request names
    // the card by the trimmed "991", and the ledger line is expected to carry the padded form
    // again.
    year.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv, pib, id) VALUES('  991', 'Drugi korisnik istog PIB-a', ?, '')"), {supplier});
    // A partner with a different, non-blank PIB. The ordering makes the pick the same on each run.
    // The code is kept as stored, padding included, because it goes into a row as its subanal; for
    // the choice in the request it is trimmed.
    const QString other = year.scalar(QStringLiteral("SELECT sifra FROM s_pp WHERE TRIM(pib) <> ? AND TRIM(pib) <> '' ORDER BY sifra LIMIT 1"),
                                      {supplier});
    ASSERT_FALSE(other.isEmpty());
    const QJsonObject prepared = json(ZuvValue(proposal(5, QStringLiteral("90030002"))));
    ASSERT_TRUE(prepared["can_post"].toBool());
    int n = 0;
    const auto writeOne = [&](const QJsonObject& proposal, const QString& chosen) {
        QJsonObject document{{"source", "SEF"}, {"invoice_id", proposal["invoice_id"]}, {"eserv", "M"},
                             {"proposal_revision", QStringLiteral("shared-pib-%1").arg(++n)}, {"local_proposal", proposal},
                             {"mode", "auto"}, {"datum", "2026-03-05"}, {"order_method", "last"}};
        // "No choice" is sent by leaving the key out, not by sending it empty. The first refused
        // case relies on that.
        if (!chosen.isEmpty())
            document.insert(QStringLiteral("selected_partner_code"), chosen);
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };
    // The supplier's row moved onto another partner's card keeps its account's sums.
    QJsonObject moved = prepared;
    // Finds the supplier's rows by account 4350 and changes the partner alone. The debit and
    // credit of each account stay the same, so a comparison of totals per account would not notice
    // the move; the partner has to be part of what is compared.
    QJsonArray rows = moved["rows"].toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].toObject()["account"].toString().trimmed() == u"4350") {
            QJsonObject row = rows[i].toObject();
            row["subanal"] = other;
            rows[i] = row;
        }
    }
    moved["rows"] = rows;
    // The three cases differ in two things only, the proposal sent and the card chosen. The last
    // one makes a valid choice, so its refusal comes from the moved row and not from the choice.
    const struct
    {
        const char* what;
        QJsonObject proposal;
        QString chosen;
        QString error;
    } refused[] = {
        {"no choice between the two", prepared, QString(), QStringLiteral("Više partnera ima PIB ") + supplier + QStringLiteral(". Izaberite partnera.")},
        {"a choice of another PIB", prepared, other.trimmed(), QStringLiteral("Izabrani partner ne odgovara PIB/JBKJS dokumenta. Ponovite izbor.")},
        {"a row moved to another partner", moved, QStringLiteral("991"),
         QStringLiteral("Iznosi predloga ne odgovaraju šemi knjiženja i sačuvanom dokumentu. Ponovite pripremu knjiženja.")},
    };
    for (const auto& c : refused) {
        const ServerAnswer answer = writeOne(c.proposal, c.chosen);
        ASSERT_EQ(answer.status, 200) << c.what;
        EXPECT_EQ(answer.body["results"][0]["error"].toString(), c.error) << c.what;
        // A null batch_id means that no group was opened for a batch in which nothing was written,
        // so there is also nothing for an undo to find.
        EXPECT_TRUE(answer.body["batch_id"].isNull()) << c.what;
    }
    // The chosen card gets the supplier's line.
    const ServerAnswer written = writeOne(prepared, QStringLiteral("991"));
    ASSERT_TRUE(written.body["results"][0]["ok"].toBool()) << written.body["results"][0]["error"].toString().toStdString();
    const QString nalog = written.body["results"][0]["nalog"].toString();
    const QString posting = QStringLiteral("ap:") + QString::number(written.body["batch_id"].toInt());
    // GROUP_CONCAT shows the number of lines as well as their partner: two lines would read "
    // 991|  991". The filter on priprema keeps out lines of other postings, which matters because
    // the method "last" may add to an order that already exists.
    EXPECT_EQ(year.scalar(QStringLiteral("SELECT GROUP_CONCAT(subanal, '|') FROM fin_glk WHERE vnal = '20' AND TRIM(nalog) = ? "
                                         "AND TRIM(konto) = '4350' AND priprema = ?"),
                          {nalog, posting})
                  .toStdString(),
              "  991");
    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    ASSERT_EQ(post(QStringLiteral("undo/apply"), {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}},
                   token)
                  .status,
              200);
    // The card goes only after the undo has removed the ledger line that names it. It must go,
    // too: with two cards under the PIB, later postings for this supplier that name no choice
    // would be refused.
    year.execute(QStringLiteral("DELETE FROM s_pp WHERE sifra = '  991'"));
}

// The document's identity is right throughout; what is spoiled is the inside of the rows. The
// cases separate the server's comparisons: source amounts and rates against the stored invoice,
// whole cents, booked amounts against the schema, balance, and accounts and partners against the
// firm's lists.
TEST_F(AutoPostingEndpoints, AWriteRefusesRowsTheStoredDocumentDoesNotGive)
{
    const QString token = login();
    const QJsonObject prepared = json(ZuvValue(proposal(4, QStringLiteral("90030002"))));
    ASSERT_TRUE(prepared["can_post"].toBool());
    // The cases below edit the first member of a merged row, so a proposal without members would
    // make them test nothing.
    ASSERT_FALSE(prepared["rows"][0]["source_rows"].toArray().isEmpty());
    // Takes the row out, lets the case edit it and puts both row and array back, since Qt's JSON
    // objects are copies. The index counts from 0 while the messages count from 1: index 0 is
    // reported as "Stav 1".
    const auto changeRow = [](QJsonObject& p, int index, const std::function<void(QJsonObject&)>& change) {
        QJsonArray rows = p["rows"].toArray();
        QJsonObject row = rows[index].toObject();
        change(row);
        rows[index] = row;
        p["rows"] = rows;
    };
    // Adds in decimal and returns the engine's canonical text, the form in which amounts travel.
    // Going through double could alter the last digit and trip another check than the one
    // intended. With "250" and "1000" the result is the text of 1250, and a negative text
    // subtracts.
    const auto plus = [](const QJsonValue& amount, const char* added) {
        return Engine::canonical(Engine::n(ZuvValue(amount.toString())) + ZuvNumber::parse(QString::fromLatin1(added)));
    };
    struct Case
    {
        const char* what;
        std::function<void(QJsonObject&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"a merged row's base", [&](QJsonObject& p) {
             // Only the merged sum is raised; the members below it keep their amounts, so the row
             // disagrees with its own parts as well as with the invoice.
             changeRow(p, 0, [&](QJsonObject& r) { r["source_base"] = plus(r["source_base"], "1000"); });
         }, "Stav 1: iznosi izvora ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a member's base and the merged sum alike", [&](QJsonObject& p) {
             changeRow(p, 0, [&](QJsonObject& r) {
                 // The member and the sum are raised by the same 1000, so the row is consistent in
                 // itself. Comparing it with its members would accept it, and only the stored
                 // document shows the difference.
                 QJsonArray members = r["source_rows"].toArray();
                 QJsonObject first = members[0].toObject();
                 first["source_base"] = plus(first["source_base"], "1000");
                 members[0] = first;
                 r["source_rows"] = members;
                 r["source_base"] = plus(r["source_base"], "1000");
             });
         }, "Stav 1: iznosi izvora ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a member's rate", [&](QJsonObject& p) {
             changeRow(p, 1, [&](QJsonObject& r) {
                 QJsonArray members = r["source_rows"].toArray();
                 QJsonObject first = members[0].toObject();
                 // The amounts are left as they were and only the rate is changed. Index 1 is the
                 // second row, hence "Stav 2" in the message.
                 first["rate"] = QStringLiteral("0");
                 members[0] = first;
                 r["source_rows"] = members;
             });
         }, "Stav 2: iznosi izvora ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a tenth of a cent on both sides", [&](QJsonObject& p) {
             // Both sides get the same 0.001, so the proposal still balances. What remains wrong
             // is that the amount has a third decimal, and the message names row 1, the first of
             // the two changed.
             changeRow(p, 0, [&](QJsonObject& r) { r["debit"] = plus(r["debit"], "0.001"); });
             changeRow(p, 2, [&](QJsonObject& r) { r["credit"] = plus(r["credit"], "0.001"); });
         }, "Stav 1: iznos mora biti u dinarima i parama."},
        {"a thousand more on both sides, the source amounts honest", [&](QJsonObject& p) {
             // Balanced, in whole cents, and with source amounts that match the invoice. The one
             // way to catch it is to work out the schema's amounts again from the stored document
             // and compare.
             changeRow(p, 0, [&](QJsonObject& r) { r["debit"] = plus(r["debit"], "1000"); });
             changeRow(p, 2, [&](QJsonObject& r) { r["credit"] = plus(r["credit"], "1000"); });
         }, "Iznosi predloga ne odgovaraju šemi knjiženja i sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a thousand moved from the expense to the VAT account", [&](QJsonObject& p) {
             // The debit total does not move: 1000 leaves one row and enters another. Balance and
             // document total both hold, so the amounts must be compared account by account.
             changeRow(p, 0, [&](QJsonObject& r) { r["debit"] = plus(r["debit"], "-1000"); });
             changeRow(p, 1, [&](QJsonObject& r) { r["debit"] = plus(r["debit"], "1000"); });
         }, "Iznosi predloga ne odgovaraju šemi knjiženja i sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a cent off balance", [&](QJsonObject& p) {
             // A single cent on one side is enough to refuse the proposal; no tolerance is granted
             // for rounding.
             changeRow(p, 0, [&](QJsonObject& r) { r["debit"] = plus(r["debit"], "0.01"); });
         }, "Predlog nije u ravnoteži D/P."},
        {"an unknown account", [&](QJsonObject& p) { changeRow(p, 1, [](QJsonObject& r) { r["account"] = QStringLiteral("2799"); }); },
         "Konto ne postoji u šifarniku firme: 2799"},
        {"an unknown partner on a row", [&](QJsonObject& p) {
             // The partner is looked up for the row itself, apart from the partner of the
             // document, and index 2 is reported as "Stav 3".
             changeRow(p, 2, [](QJsonObject& r) { r["subanal"] = QStringLiteral("99999"); });
         }, "Stav 3: partner ne postoji u šifarniku firme: 99999"},
        {"an amount that is no number", [&](QJsonObject& p) { changeRow(p, 0, [](QJsonObject& r) { r["debit"] = QStringLiteral("x"); }); },
         "Stav 1: neispravan iznos."},
    };
    int n = 0;
    for (const Case& c : cases) {
        QJsonObject changed = prepared;
        c.change(changed);
        const QString revision = QStringLiteral("altered-%1").arg(++n);
        // The revision is given twice: the copy inside the proposal stays the original one, while
        // the request's own revision is new for each case, so no case is answered as a repeat.
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", changed["invoice_id"]}, {"eserv", "M"},
                                   {"proposal_revision", revision}, {"local_proposal", changed}, {"mode", "auto"},
                                   {"datum", "2026-03-05"}, {"order_method", "last"}};
        const ServerAnswer answer = post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
        ASSERT_EQ(answer.status, 200) << c.what << answer.detail().toStdString();
        EXPECT_EQ(answer.body["results"][0]["error"].toString(), QString::fromUtf8(c.error)) << c.what;
        EXPECT_TRUE(answer.body["batch_id"].isNull()) << c.what;
    }
    // Reads the ledger itself, not only the answers. Zero can be expected because the earlier
    // tests that posted this invoice on the shared server have undone it.
    const auto written = sql::Database(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"))
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE izvor = 'SEF:90030002'"));
    EXPECT_EQ(written, QStringLiteral("0"));
}

// User "01" has no right to SEF, so the four operations must refuse him alike. A new operation of
// this kind belongs in the list.
TEST_F(AutoPostingEndpoints, EveryOperationChecksTheSourceLetter)
{
    const QString token01 = login(QStringLiteral("01"));
    for (const char* path : {"post/preview", "post/batch", "undo/preview", "undo/apply"}) {
        // The body holds nothing but the source. The answer is still 403, so the right is tested
        // before the contents of the request are judged.
        const ServerAnswer refused = post(QString::fromLatin1(path), {}, token01);
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pravo na knjiženje dokumenata izvora SEF.")) << path;
    }
    // Sent without the fixture's post(), which would replace the source with SEF. The user here
    // has the right to SEF, so the 400 is about the name of the source and not about rights.
    const ServerAnswer bad = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/post/preview"), {{"source", "XYZ"}}, login());
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.detail(), QStringLiteral("Nepoznat izvor knjiženja: XYZ"));
}

namespace {

// A server of its own: the group taken back must be the firm's last.
class AutoPostingUndoRights : public AutoPostingEndpoints
{
};

} // namespace

// A request for an undo names a source, but the group has one of its own. The test shows that the
// right to the group's source decides, first with a clerk who lacks it and then with a user who
// has it but names a different source.
TEST_F(AutoPostingUndoRights, AGroupIsTakenBackOnlyByWhoMayPostItsOwnSource)
{
    const QString token = login();
    const ZuvRecord prepared = proposal(11);
    ASSERT_TRUE(apGet(prepared, u"can_post").logical());
    const QJsonObject document{{"destination", "F"}, {"vnal", "20"}, {"datum", "2026-08-01"},
                               {"document_date", "2026-08-01"}, {"order_method", "last"}};
    // The target comes from the server's preview and is passed on in the item, the same two calls
    // the first test makes.
    const ServerAnswer target = post(QStringLiteral("post/preview"), {{"documents", QJsonArray{document}}}, token);
    ASSERT_EQ(target.status, 200) << target.detail().toStdString();
    const QJsonObject item{{"proposal", json(ZuvValue(prepared))}, {"proposal_revision", apGet(prepared, u"proposal_revision").text()},
                           {"target", target.body["results"][0]["target"].toObject()}};
    const ServerAnswer written = post(QStringLiteral("post/batch"), {{"items", QJsonArray{item}}}, token);
    ASSERT_TRUE(written.body["results"][0]["ok"].toBool()) << written.body["results"][0]["error"].toString().toStdString();
    // The batch number is kept as text, and that one value serves below as batch_id and as
    // revision, so an undo accepts the group number as a string too.
    const QString batch = QString::number(written.body["batch_id"].toInt());
    // Opens the database anew on each call and counts the invoice's lines, so it shows the state
    // after the request just made: 3 while the posting stands and 0 once it is taken back.
    const auto lines = [&] {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"))
            .scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE izvor = 'SEF:90030001'"));
    };
    ASSERT_EQ(lines(), QStringLiteral("3"));

    // The goods clerk ("Rr") names the source he has: the e-invoice posting is not his to take back.
    const QString clerk = login(QStringLiteral("01"));
    // RIZUZ is a source this user may use, so the request passes for the source it names. If the
    // server looked at that name alone, the clerk could take back the e-invoice posting.
    const QJsonObject undo{{"source", "RIZUZ"}, {"batch_id", batch}, {"revision", batch}, {"confirmed", true}};
    for (const char* path : {"undo/preview", "undo/apply"}) {
        const ServerAnswer refused = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + QLatin1StringView(path), undo, clerk);
        // Even the preview is refused, so the clerk does not learn what the group contains. The
        // message names SEF, the source of the group, and not the RIZUZ of the request.
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pravo na knjiženje dokumenata izvora SEF.")) << path;
    }
    EXPECT_EQ(lines(), QStringLiteral("3"));

    // Whoever may post e-invoices takes it back, naming any source he has.
    QJsonObject asBank = undo;
    // insert() replaces the RIZUZ copied from the clerk's request. The call must bypass the
    // fixture's post() again, because that would turn the source into SEF and the case would prove
    // nothing.
    asBank.insert(QStringLiteral("source"), QStringLiteral("BANK"));
    const ServerAnswer applied = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/undo/apply"), asBank, token);
    EXPECT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(lines(), QStringLiteral("0"));
}

// Fixes what the demo data offers to the other tests: the firm's schemas, the settings for
// outgoing invoices and the numbering command. A change of the demo data is meant to show up here
// first.
TEST_F(AutoPostingEndpoints, TheDemoFirmHasSchemasSettingsAndANumberingCommand)
{
    const QString token = login();
    const ServerAnswer rules = post(QStringLiteral("rules/read"), {}, token);
    ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
    // The supplier's invoice and credit note, the receipt links' seller's receipt and refund, the
    // goods supplier's invoice, the two goods customers' invoices.
    EXPECT_EQ(rules.body["effective"].toArray().size(), 7);
    // The order of the effective rules counts, as the supplier's is expected first. Revisions are
    // text, here "1", and a user of the default login may save the firm's schemas.
    EXPECT_EQ(rules.body["effective"][0]["partner"].toString(), appserver::demoAutoPostingSupplierPib());
    EXPECT_EQ(rules.body["firm"]["revision"].toString(), QStringLiteral("1"));
    EXPECT_TRUE(rules.body["can_save_firm"].toBool());

    const ServerAnswer settings = post(QStringLiteral("settings/read"), {}, token);
    const ZuvValue outSetup = apFromJson(settings.body["effective"]["OUT"]);
    // No explicit rules are passed, so the one rule that comes back is built from the settings
    // alone for the given buyer. Entry 1 is the second one, counted from 0, and must be booked on
    // account 6040.
    const ZuvList synthetic = outgoingSetupRules({}, outSetup.record(), ZuvValue("109876543"));
    ASSERT_EQ(synthetic.size(), 1u);
    EXPECT_EQ(test::textAt(synthetic[0], QStringLiteral("entries/1/account")), "6040");

    const ServerAnswer numbering = post(QStringLiteral("out-numbering/read"), {}, token);
    // ASSERT, because the parsed answer is run as a command right after this and would mean
    // nothing if the firm had none.
    ASSERT_TRUE(numbering.body["exists"].toBool());
    // The command splits an invoice number into a warehouse and a document number. "IR/345" gives
    // warehouse "   1" and number "  345", padded on the left to four and five characters, the
    // widths the goods documents use as keys.
    const OutgoingNumbering numbered =
        runOutgoingNumbering(QStringLiteral("IR/345"), apFromJson(numbering.body).record());
    EXPECT_EQ(numbered.warehouse, QStringLiteral("   1"));
    EXPECT_EQ(numbered.number, QStringLiteral("  345"));
}

namespace {

// A goods proposal of a stored invoice as the workstation's stock preview hands it over: an item
// of the demo article each seller's code is linked to for every line, into the calculations of
// warehouse 1, under the supplier, with the quantities and amounts of the stored lines (a credit
// note's turned by the schema's sign).
QJsonObject goodsProposal(const QByteArray& xml, const QString& id, const QString& revision)
{
    // The parsed invoice supplies the lines, and the summary made from it becomes the proposal's
    // "document", which the server compares with the stored one. Both come from the same bytes, so
    // they agree.
    const ZuvRecord parsed = AutoPostingLocalEngine::parse(test::xmlInput(xml));
    const ZuvRecord summary = AutoPostingLocalEngine::document(parsed);
    // A credit note is entered as goods taken back, so its figures are turned: a stored quantity
    // of 2.5 on a 381 becomes -2.5. Other document types keep their sign.
    const ZuvNumber sign = ZuvNumber::fromInt(AutoPostingLocalEngine::s(apGet(parsed, u"code")) == u"381" ? -1 : 1);
    // Links the seller's article codes to the demo articles. value() gives an empty text for a
    // code that is not listed, so a new demo line needs its code added here or its article stays
    // blank.
    const QHash<QString, QString> articles{{"A1", "1001"}, {"A2", "1003"}, {"A3", "1007"}};
    QJsonArray rows;
    int index = 0;
    for (const ZuvValue& line : AutoPostingLocalEngine::maps(apGet(parsed, u"lines"))) {
        // Quantity and amounts pass through here and get the sign. The rate is taken without it in
        // the row below, since a credit note of goods at 20 % is still at 20 %.
        const auto amount = [&](const char16_t* key) { return AutoPostingLocalEngine::canonical(AutoPostingLocalEngine::n(apGet(line, key)) * sign); };
        rows.append(QJsonObject{{"index", ++index},
                                {"source_id", AutoPostingLocalEngine::s(apGet(line, u"id"))},
                                {"source_name", AutoPostingLocalEngine::s(apGet(line, u"description"))},
                                {"sifra", articles.value(AutoPostingLocalEngine::s(apGet(line, u"seller_code")))},
                                {"factor", "1"},
                                {"quantity", amount(u"quantity")},
                                {"before_discount", amount(u"before_discount")},
                                {"discount", amount(u"discount")},
                                {"base", amount(u"base")},
                                {"tax", amount(u"tax")},
                                {"rate", AutoPostingLocalEngine::s(apGet(line, u"rate"))},
                                {"errors", QJsonArray()}});
    }
    // The flags "ok", "ready_for_review" and "can_post" are set by hand and no findings are given,
    // so a refusal in the tests comes from the server. Warehouse and partner are padded to four
    // and five characters as stored. The revision comes from the caller, because a repeated one
    // would be answered as already written.
    return QJsonObject{{"ok", true},
                       {"destination", "R"},
                       {"document", QJsonDocument::fromJson(autoPostingCompactJson(ZuvValue(summary))).object()},
                       {"rows", rows},
                       {"new_goods", QJsonArray()},
                       {"findings", QJsonArray()},
                       {"ready_for_review", true},
                       {"can_post", true},
                       {"vnal", "KAL"},
                       {"warehouse", "   1"},
                       {"document_kind", "KAL"},
                       {"sign", AutoPostingLocalEngine::canonical(sign)},
                       {"partner_code", "    1"},
                       {"advance_rows", QJsonArray()},
                       {"invoice_id", id},
                       {"eserv", "M"},
                       {"proposal_revision", revision}};
}

} // namespace

// First the refusals, while the books still lack the document; then the preview, the write, the
// repeat and the undo; at the end, a document changed and deleted by hand between posting and
// undo. The later parts count on goods document number 4 being given out again each time it is
// freed.
TEST_F(AutoPostingEndpoints, WritesAGoodsDocumentIntoANewGoodsOrderAndUndoesIt)
{
    const QString token = login();
    const QString id = QStringLiteral("90030003");
    const QJsonObject prepared = goodsProposal(storedInvoice(id), id, QStringLiteral("goods-90030003"));
    // The revision is read from the proposal, so a caller who changes the proposal must set a new
    // one there. The method "date" looks for an order on the document's own day and not for the
    // last one.
    const auto writeOne = [&](const QJsonObject& proposal) {
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"},
                                   {"proposal_revision", proposal["proposal_revision"]}, {"local_proposal", proposal},
                                   {"mode", "auto"}, {"datum", "2026-03-09"}, {"order_method", "date"}};
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };

    struct Case
    {
        const char* what;
        std::function<void(QJsonObject&)> change;
        const char* error;
    };
    // Changes one field of the first row and stores the row and the array back. Values are set as
    // text, which is how goodsProposal writes the amounts and the rate.
    const auto firstRow = [](QJsonObject& p, const char* key, const char* value) {
        QJsonArray rows = p["rows"].toArray();
        QJsonObject row = rows[0].toObject();
        row[QString::fromLatin1(key)] = QString::fromLatin1(value);
        rows[0] = row;
        p["rows"] = rows;
    };
    // The early cases name things the firm's lists lack; the later ones send figures that differ
    // from the stored line, which is 2.5 at 100, so -2.5 and -250 after the sign. The altered ones
    // keep the minus, as with -25 for the quantity, so they are refused for their size and not for
    // the sign. "%1" in a message marks the place of the supplier's PIB.
    const Case cases[] = {
        {"an article the firm lacks", [&](QJsonObject& p) { firstRow(p, "sifra", "99999"); },
         "Stavka 1: roba 99999 ne postoji u šifarniku firme."},
        {"a zero quantity", [&](QJsonObject& p) { firstRow(p, "quantity", "0"); }, "Stavka 1: nulta količina nije podržana."},
        {"an unknown warehouse", [](QJsonObject& p) { p["warehouse"] = QStringLiteral("  77"); },
         "Magacin 77 ne postoji u šifarniku firme."},
        {"an unknown goods order kind", [](QJsonObject& p) { p["vnal"] = QStringLiteral("XYZ"); },
         "Robna vrsta naloga XYZ ne postoji u šifarniku firme."},
        {"an unknown document kind", [](QJsonObject& p) { p["document_kind"] = QStringLiteral("QQ"); },
         "Vrsta robnog dokumenta QQ ne postoji."},
        {"a partner of another PIB", [](QJsonObject& p) { p["partner_code"] = QStringLiteral("    2"); },
         "Partner 2 nema PIB dokumenta %1."},
        {"findings of the review", [](QJsonObject& p) {
             // The proposal itself says it may not be posted. The server does not go on past that;
             // it returns the first finding behind the word "Kontrola".
             p["can_post"] = false;
             p["findings"] = QJsonArray{QStringLiteral("Stavka 1: Roba nije povezana. Izaberite je iz šifarnika.")};
         }, "Kontrola: Stavka 1: Roba nije povezana. Izaberite je iz šifarnika."},
        {"a date of another year", [](QJsonObject& p) {
             // The date is a valid one but lies two days before the business year 2026, whose
             // database the document would go into.
             QJsonObject d = p["document"].toObject();
             d["date"] = QStringLiteral("2025-12-30");
             p["document"] = d;
         }, "Datum robnog dokumenta nije u poslovnoj godini 2026."},
        {"another document's bytes", [](QJsonObject& p) {
             QJsonObject d = p["document"].toObject();
             d["hash"] = QString(64, u'0');
             p["document"] = d;
         }, "Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."},
        // The figures are the stored line's under the schema's sign: none is taken as sent.
        {"a price of the workstation's own", [&](QJsonObject& p) { firstRow(p, "before_discount", "-2500"); },
         "Stavka 1: iznosi ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a discount the source does not give", [&](QJsonObject& p) { firstRow(p, "discount", "-25"); },
         "Stavka 1: iznosi ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a quantity the source does not give", [&](QJsonObject& p) { firstRow(p, "quantity", "-25"); },
         "Stavka 1: iznosi ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a VAT rate the source does not give", [&](QJsonObject& p) { firstRow(p, "rate", "10"); },
         "Stavka 1: iznosi ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"an article of another tariff", [&](QJsonObject& p) { firstRow(p, "sifra", "1003"); },
         "Stavka 1: stopa robe 1003 (10%) nije stopa izvora 20%."},
        {"a line the source does not have", [](QJsonObject& p) {
             // The copy of a valid line is valid on its own, so only the number of lines gives it
             // away: two are sent where the stored invoice has one.
             QJsonArray rows = p["rows"].toArray();
             rows.append(rows[0]);
             p["rows"] = rows;
         }, "Broj stavki predloga ne odgovara sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"advances the source does not settle", [](QJsonObject& p) {
             // The advance adds up, 1000 and 200 making the gross 1200 with 200 of tax, so it
             // cannot be refused for its arithmetic. It is refused because the stored document
             // settles no such advance.
             p["advance_rows"] = QJsonArray{QJsonObject{{"BRAV", "AV-1"}, {"DATUM", "2026-03-01"}, {"OSN_O", "1000"}, {"PDV_O", "200"}}};
             p["advance_gross"] = QStringLiteral("1200");
             p["advance_tax"] = QStringLiteral("200");
         }, "Avansi predloga ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja."},
        {"a number of another numbering command", [](QJsonObject& p) {
             // The number may be given out only under the current numbering command, which is at
             // revision "1". One asked for under revision "0" may come from a command that has
             // since changed.
             p["requested_number"] = QStringLiteral("  345");
             p["numbering_revision"] = QStringLiteral("0");
         }, "Komanda numeracije je u međuvremenu promenjena. Ponovite pripremu knjiženja."},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh copy for each case, with its own revision set after the change, so that it
        // replaces the one copied from the good proposal.
        QJsonObject changed = prepared;
        c.change(changed);
        changed["proposal_revision"] = QStringLiteral("goods-refused-%1").arg(++n);
        const ServerAnswer answer = writeOne(changed);
        ASSERT_EQ(answer.status, 200) << c.what;
        EXPECT_FALSE(answer.body["results"][0]["ok"].toBool()) << c.what;
        // The expected text is completed with arg() only when it holds "%1", because Qt warns
        // about a missing place marker otherwise. Both sides are compared as std::string, which
        // prints readably when they differ.
        const QString error = QString::fromUtf8(c.error);
        EXPECT_EQ(answer.body["results"][0]["error"].toString().toStdString(),
                  (error.contains(u"%1") ? error.arg(appserver::demoAutoPostingSupplierPib()) : error).toStdString())
            << c.what;
        EXPECT_TRUE(answer.body["batch_id"].isNull()) << c.what;
    }

    // Method "date" finds no goods order on the document's day: a new one, numbered after KAL/5,
    // holding the calculation numbered after the warehouse's last one; the preview says so first.
    const ServerAnswer preview = post(QStringLiteral("post/preview"),
                                      {{"documents", QJsonArray{QJsonObject{{"destination", "R"}, {"vnal", "KAL"}, {"datum", "2026-03-09"},
                                                                            {"document_date", "2026-03-09"}, {"order_method", "date"}}}}},
                                      token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    // The braces hold commas, which the macro would take for further arguments, hence the extra
    // parentheses. The object is compared as a whole: order 6 follows KAL/5 and is padded to five
    // characters.
    EXPECT_EQ(preview.body["results"][0]["target"].toObject(),
              (QJsonObject{{"destination", "R"}, {"vnal", "KAL"}, {"nalog", "    6"}, {"datum", "2026-03-09"}, {"operation", "new"}}));
    const ServerAnswer written = writeOne(prepared);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const QJsonObject result = written.body["results"][0].toObject();
    ASSERT_TRUE(result["ok"].toBool()) << result["error"].toString().toStdString();
    EXPECT_EQ(result["destination"].toString(), QStringLiteral("R"));
    EXPECT_EQ(result["vnal"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(result["nalog"].toString(), QStringLiteral("6"));
    EXPECT_EQ(result["operation"].toString(), QStringLiteral("new"));
    EXPECT_EQ(result["vrsta"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(result["sifoj"].toString(), QStringLiteral("   1"));
    // The warehouse comes back padded and the order and document numbers trimmed. Taken together,
    // kind KAL, warehouse 1 and number 4 identify the goods document in the requests below.
    EXPECT_EQ(result["broj"].toString(), QStringLiteral("4"));

    // Asks for document 4 anew each time, because the test looks at it in several states: written,
    // gone after the undo, written again, changed by hand and finally gone for good. The caller
    // judges by the status, where 404 means it no longer exists.
    const auto goodsDocument = [&] {
        return test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "4"}}, token);
    };
    const ServerAnswer stored = goodsDocument();
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    EXPECT_EQ(stored.body["header"]["vnal"].toString(), QStringLiteral("KAL"));
    EXPECT_EQ(stored.body["header"]["nalog"].toString(), QStringLiteral("6"));
    EXPECT_EQ(stored.body["header"]["sifpp"].toString(), QStringLiteral("    1"));
    EXPECT_EQ(stored.body["header"]["datum"].toString(), QStringLiteral("2026-03-09"));
    const QJsonObject item = stored.body["rows"][0].toObject();
    EXPECT_EQ(item["sifra"].toString(), QStringLiteral("1001"));
    // The credit note's 2.5 kg at 100.00, taken back.
    EXPECT_EQ(item["kolicina"].toString(), QStringLiteral("-2.5"));
    // The price stays positive, and the minus of the credit note sits in the quantity alone: -2.5
    // times 100 gives the -250.00 expected as the value of the item.
    EXPECT_EQ(item["cena"].toString(), QStringLiteral("100"));
    EXPECT_EQ(item["rabat"].toString(), QStringLiteral("0"));
    EXPECT_EQ(item["porez"].toString(), QStringLiteral("20"));
    // The goods page's value of the item is the stored line's base.
    EXPECT_EQ(item["iznos"].toString(), QStringLiteral("-250.00"));

    // The new order is in the goods headers, filled; a repeat writes nothing.
    const auto goodsOrder = [&]() -> QJsonObject {
        // Goods orders are listed in r_nalog, and their number is read from brnal, trimmed. An
        // empty object means the order is not listed, which is what the test wants to see after an
        // undo.
        for (const QJsonValue& row : test::firmGet(s_server->url(), QStringLiteral("/sifarnici"), {{"table", "r_nalog"}}, token).body["data"].toArray()) {
            if (row["vnal"].toString() == u"KAL" && row["brnal"].toString().trimmed() == u"6")
                return row.toObject();
        }
        return {};
    };
    EXPECT_EQ(goodsOrder()["has_items"].toString(), QStringLiteral("T"));
    EXPECT_EQ(goodsOrder()["datum"].toString(), QStringLiteral("2026-03-09"));
    // The same proposal under the same revision: the first result comes back, the goods number 4
    // included, and no document 5 is made.
    const ServerAnswer repeated = writeOne(prepared);
    EXPECT_TRUE(repeated.body["results"][0]["repeated"].toBool());
    EXPECT_EQ(repeated.body["results"][0]["broj"].toString(), QStringLiteral("4"));

    // The undo lists the document under the goods books, takes the document and the order back,
    // and the invoice may be posted again.
    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    ASSERT_TRUE(undo.body["available"].toBool());
    EXPECT_EQ(undo.body["results"][0]["destination"].toString(), QStringLiteral("R"));
    const ServerAnswer applied = post(QStringLiteral("undo/apply"),
                                      {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(applied.body["results"][0]["destination"].toString(), QStringLiteral("R"));
    // The document and the order it came in were both created by the batch, so both must be gone.
    // The document answers 404 and the order is missing from the list.
    EXPECT_EQ(goodsDocument().status, 404);
    EXPECT_TRUE(goodsOrder().isEmpty());
    QJsonObject again = prepared;
    // A new revision for the same invoice. It goes through because the undo also freed the
    // invoice; had it still counted as posted, the write would be refused as a second one.
    again["proposal_revision"] = QStringLiteral("goods-again");
    const ServerAnswer reposted = writeOne(again);
    ASSERT_TRUE(reposted.body["results"][0]["ok"].toBool()) << reposted.body["results"][0]["error"].toString().toStdString();

    // A document the operator has changed since is his work: the undo is refused and keeps it.
    const ServerAnswer current = goodsDocument();
    // The item id and, below, the header's revision are read from the document as it stands now,
    // since the edit names both the line and the state it was read at.
    const QJsonValue firstItem = current.body["rows"].toArray().first()["stavka_id"];
    const ServerAnswer edited = test::firmPost(s_server->url(), QStringLiteral("/rob/dokument/stavka/save"),
                                               {{"mode", "edit"}, {"vrsta", "KAL"}, {"sifoj", "   1"},
                                                {"broj", reposted.body["results"][0]["broj"]}, {"rbr", 1}, {"stavka_id", firstItem},
                                                {"revision", current.body["header"].toObject()["revision"]},
                                                {"values", QJsonObject{{"kolicina", "-12"}}}},
                                               token);
    ASSERT_EQ(edited.status, 200) << edited.detail().toStdString();
    // The preview still offers the group after the edit; the change comes to light when the undo
    // is applied. The revision is read after the edit as well, so the refusal is not due to an old
    // revision.
    const ServerAnswer second = post(QStringLiteral("undo/preview"), {}, token);
    const ServerAnswer refused = post(QStringLiteral("undo/apply"),
                                      {{"batch_id", second.body["batch_id"]}, {"revision", second.body["revision"]}, {"confirmed", true}},
                                      token);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Robni dokument KAL/1/4 je menjan posle knjiženja; obrišite ga u Robnom poslovanju."));
    // A refused undo must leave the operator's changed document in place, so the document is asked
    // for once more.
    EXPECT_EQ(goodsDocument().status, 200);
    // Once the operator has deleted it, the undo takes back the rest.
    const ServerAnswer removed = test::firmPost(s_server->url(), QStringLiteral("/rob/nalozi/dokument/delete"),
                                                {{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "4"}}, token);
    ASSERT_EQ(removed.status, 200) << removed.detail().toStdString();
    // The freed number goes to the next posting, whose undo is then its own.
    const QString otherId = QStringLiteral("90030002");
    // A different invoice, because the first one still belongs to the group that has not been
    // taken back.
    const QJsonObject other = goodsProposal(storedInvoice(otherId), otherId, QStringLiteral("goods-90030002"));
    const ServerAnswer next = post(QStringLiteral("post/batch"),
                                   {{"documents", QJsonArray{QJsonObject{{"source", "SEF"}, {"invoice_id", otherId}, {"eserv", "M"},
                                                                         {"proposal_revision", other["proposal_revision"]},
                                                                         {"local_proposal", other}, {"mode", "auto"},
                                                                         {"datum", "2026-03-05"}, {"order_method", "date"}}}}},
                                   token);
    ASSERT_TRUE(next.body["results"][0]["ok"].toBool()) << next.body["results"][0]["error"].toString().toStdString();
    // Number 4 was freed when the document was deleted by hand and is given out again. Two groups
    // now refer to KAL/1/4, the earlier one to a document that is gone.
    EXPECT_EQ(next.body["results"][0]["broj"].toString(), QStringLiteral("4"));
    // Two groups are open and each round takes back the last one: first the posting just made,
    // then the older one whose document the operator has deleted. The older undo must succeed
    // without its document and must not touch one that merely had the same number.
    for (int group = 0; group < 2; ++group) {
        const ServerAnswer last = post(QStringLiteral("undo/preview"), {}, token);
        const ServerAnswer undone = post(QStringLiteral("undo/apply"),
                                         {{"batch_id", last.body["batch_id"]}, {"revision", last.body["revision"]}, {"confirmed", true}}, token);
        ASSERT_EQ(undone.status, 200) << undone.detail().toStdString();
    }
    EXPECT_EQ(goodsDocument().status, 404);
    EXPECT_TRUE(goodsOrder().isEmpty());
}

TEST_F(AutoPostingEndpoints, ANumberingCommandsNumberIsAWholeNumberOfTheGoodsDocument)
{
    const QString token = login();
    const QString id = QStringLiteral("90030003");
    // Sends the same invoice with a number requested by the numbering command. The command's
    // revision is the current "1", so the outcome depends on the number alone.
    const auto writeWith = [&](const char* requested, const char* revision) {
        QJsonObject proposal = goodsProposal(storedInvoice(id), id, QString::fromLatin1(revision));
        proposal["requested_number"] = QString::fromLatin1(requested);
        proposal["numbering_revision"] = QStringLiteral("1");
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"},
                                   {"proposal_revision", proposal["proposal_revision"]}, {"local_proposal", proposal},
                                   {"mode", "auto"}, {"datum", "2026-03-09"}, {"order_method", "date"}};
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };
    // The demo's calculation KAL/1/1 exists: the command's "00001" names it and writes no second one.
    const ServerAnswer taken = writeWith("00001", "requested-taken");
    // The text "00001" is read as the number 1 and meets the existing KAL/1/1. If it were compared
    // as text, the two would differ and a second document with the same number could be written.
    ASSERT_EQ(taken.status, 200) << taken.detail().toStdString();
    EXPECT_FALSE(taken.body["results"][0]["ok"].toBool());
    EXPECT_EQ(taken.body["results"][0]["error"].toString(), QStringLiteral("Robni dokument KAL/1/1 već postoji."));

    const ServerAnswer written = writeWith(" 0345", "requested-free");
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    ASSERT_TRUE(written.body["results"][0]["ok"].toBool()) << written.body["results"][0]["error"].toString().toStdString();
    // The space and the leading zero are dropped, so " 0345" is stored as 345. This comes from the
    // request: the next free number after the warehouse's last would be far lower.
    EXPECT_EQ(written.body["results"][0]["broj"].toString(), QStringLiteral("345"));
    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    const ServerAnswer applied = post(QStringLiteral("undo/apply"),
                                      {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
}

// A bank statement is prepared by the server and its proposal sent back for posting. The test
// changes the account, the number or the date on the way and expects each to be compared with the
// stored statement, while the true proposal in the same batch is still written.
TEST_F(AutoPostingEndpoints, AStatementIsPostedOnlyAsItIsStored)
{
    const QString token = login();
    // The counterpart of the fixture's post() with BANK as the source; post() itself would send
    // SEF.
    const auto bank = [&](const char* path, QJsonObject body) {
        body.insert(QStringLiteral("source"), QStringLiteral("BANK"));
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + QString::fromLatin1(path), body, token);
    };
    const ServerAnswer listed = bank("documents", {{"limit", 500}});
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    const QJsonArray statements = listed.body["items"].toArray();
    ASSERT_GE(statements.size(), 1);
    const QJsonObject statement = statements[0].toObject();
    const QString id = statement["id"].toString();
    // For a statement the server does the preparation, unlike the invoices above, which are
    // prepared locally. Its answer is the proposal as it stands.
    const ServerAnswer prepared = bank("prepare", {{"invoice_id", id}});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QJsonObject proposal = prepared.body;
    ASSERT_TRUE(proposal["can_post"].toBool());
    const QJsonObject document = proposal["document"].toObject();
    // The account is a separate argument, so it can be wrong while the proposal is right. The date
    // and the statement number are read from the proposal passed in, so a changed one agrees with
    // its own item and only the stored statement can contradict it.
    const auto item = [&](const QJsonObject& local, const QString& account) {
        return QJsonObject{{"source", "BANK"},
                           {"invoice_id", id},
                           {"eserv", ""},
                           {"bank_account", account},
                           {"bank_choices", QJsonObject()},
                           {"proposal_revision", local["proposal_revision"]},
                           {"local_proposal", local},
                           {"mode", "auto"},
                           {"datum", local["document"]["date"]},
                           {"statement_number", local["document"]["number"]}};
    };
    const QString account = statement["row"]["ID_PARENT"].toString();
    // Returns a copy of the proposal with one field of its document changed. The proposal revision
    // is left as it was, so the items built from these copies share it.
    const auto withDocument = [&](const char* key, const QString& value) {
        QJsonObject local = proposal;
        QJsonObject changed = document;
        changed[QString::fromLatin1(key)] = value;
        local["document"] = changed;
        return local;
    };
    // The stored account spelled short (without the zeros after the bank's digits) is the same one.
    const QStringList parts = account.split(u'-');
    ASSERT_EQ(parts.size(), 3);
    QString party = parts[1];
    // Strips the zeros before the middle part: "0000000001234" becomes "1234". The loop also ends
    // on a part made of zeros only, since an empty text does not start with '0'.
    while (party.startsWith(u'0'))
        party.remove(0, 1);
    const QString shortAccount = parts[0] + u'-' + party + u'-' + parts[2];
    // Three faulty items come before the true one, all for the same statement and under the same
    // proposal revision. The refused ones must not count as the statement's posting, or the fourth
    // would be turned down as a duplicate in the batch.
    const QJsonArray batch{item(proposal, QStringLiteral("160-0000000000000-00")),
                           item(withDocument("number", document["number"].toString() + QStringLiteral("9")), account),
                           item(withDocument("date", QStringLiteral("2026-12-31")), account),
                           item(proposal, shortAccount)};
    // For BANK the settings revision goes out as an object, here an empty one, where the SEF
    // requests send a text.
    const ServerAnswer answer = bank("post/batch", {{"documents", batch}, {"settings_revision", QJsonObject()}});
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    const QJsonArray results = answer.body["results"].toArray();
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0]["error"].toString(), QStringLiteral("Račun predloga ne odgovara sačuvanom izvodu."));
    EXPECT_EQ(results[1]["error"].toString(), QStringLiteral("Broj predloga ne odgovara sačuvanom izvodu."));
    EXPECT_EQ(results[2]["error"].toString(), QStringLiteral("Datum predloga ne odgovara sačuvanom izvodu."));
    // The results keep the order of the items and name the statement even when refused, so a
    // client can match each answer to what it sent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(results[i]["ok"].toBool());
        EXPECT_EQ(results[i]["invoice_id"].toString(), id);
    }
    // The true proposal is written by the same batch, into the order of the statement's number.
    const QJsonObject last = results[3].toObject();
    EXPECT_EQ(last["invoice_id"].toString(), id);
    EXPECT_TRUE(last["ok"].toBool()) << last["error"].toString().toStdString();
    // The order takes the statement's own number as a whole number: toInt() turns a "007" into 7,
    // so the order is "7" and not the next free one.
    EXPECT_EQ(last["nalog"].toString(), QString::number(document["number"].toString().toInt()));

    // A statement the firm does not hold.
    QJsonObject unknown = item(proposal, account);
    // Only the id is changed. The proposal and its revision are those just written, and the answer
    // is still that the statement does not exist, so an unknown id is not answered with the
    // earlier result.
    unknown["invoice_id"] = QStringLiteral("B999999");
    const ServerAnswer missing = bank("post/batch", {{"documents", QJsonArray{unknown}}});
    ASSERT_EQ(missing.status, 200) << missing.detail().toStdString();
    EXPECT_EQ(missing.body["results"][0]["error"].toString(), QStringLiteral("Izvod ne postoji."));
}

TEST_F(AutoPostingEndpoints, AGoodsOrderTakesItsOwnStatusNotAnotherOrdersOfTheKind)
{
    // The demo's goods orders KAL/1 (officialised), KAL/3 and KAL/5 (open, with documents): a
    // document dated before KAL/5 joins it, as the window's own resolution over the headers says;
    // KAL/1's status is its own and closes no other order of the kind.
    const QJsonObject document{{"destination", "R"}, {"vnal", "KAL"}, {"datum", "2026-03-12"}, {"document_date", "2026-03-12"},
                               {"order_method", "last"}};
    // The preview alone is enough here. Nothing is written, so the test needs no undo and leaves
    // the demo orders as they were.
    const ServerAnswer preview = post(QStringLiteral("post/preview"), {{"documents", QJsonArray{document}}}, login());
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const QJsonObject target = preview.body["results"][0]["target"].toObject();
    EXPECT_EQ(target["nalog"].toString().trimmed(), QStringLiteral("5"));
    // "append" is the point: had KAL/1's official status been applied to the kind as a whole,
    // KAL/5 would be closed too and a new order would be offered.
    EXPECT_EQ(target["operation"].toString(), QStringLiteral("append"));
    // Only an order of its own that holds no documents is "empty": none of the three is.
    QJsonObject empty = document;
    // insert() replaces the method copied from the first document; kind and dates stay the same,
    // so the different answer comes from the method alone.
    empty.insert(QStringLiteral("order_method"), QStringLiteral("empty"));
    const ServerAnswer fresh = post(QStringLiteral("post/preview"), {{"documents", QJsonArray{empty}}}, login());
    EXPECT_EQ(fresh.body["results"][0]["target"]["operation"].toString(), QStringLiteral("new"));
}

// The demo's receipt links of sellers the firm's schemas know: read by the link, saved with the XML
// its page's journal gives, prepared with the firm's schemas and posted into the ledger.
TEST_F(AutoPostingEndpoints, AReceiptReadByTheDemoLinkIsPostedToTheLedger)
{
    const QString token = login();
    // Serves the receipt pages that the links point to. It is declared outside the loop because
    // each round asks it for a link and the server then reads that link.
    test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    // Each ledger line is expected as account, debit and credit in the text form the query
    // returns. addsSeller is false unless a case sets it, so the first case leaves it out.
    struct Case
    {
        const char* page;
        const char* datum;
        // The material, its VAT and what the seller is owed.
        QList<QStringList> lines;
        // A seller not yet among the firm's partners, added as the posting offers it.
        bool addsSeller = false;
    };
    // In both cases the two debits make up the receipt's total on 4350: 5000.00 and 1000.00 give
    // 6000.00, and 1958.33 and 391.67 give 2350.00. The second pair is rounded so that it still
    // adds up to the cent.
    const Case cases[] = {
        // The supplier's receipt of 6 000.00.
        {"pp-dobavljac", "2026-03-10", {{"5400", "5000.00", "0.00"}, {"2700", "1000.00", "0.00"}, {"4350", "0.00", "6000.00"}}},
        // The receipt of the link the demo offers in "Fiskalni računi": 2 350.00 from Agro Bačka.
        {"pp-demo", "2026-03-05", {{"5400", "1958.33", "0.00"}, {"2700", "391.67", "0.00"}, {"4350", "0.00", "2350.00"}}, true},
    };
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // The link is itself a URL and is passed as one parameter of another, so its reserved
        // characters must be encoded. Otherwise an "&" inside it would end the parameter early.
        const ServerAnswer read = test::call(s_server->url(), "GET",
                                             QStringLiteral("/utility/fisk/verify?url=")
                                                 + QString::fromLatin1(QUrl::toPercentEncoding(site.link(QString::fromLatin1(c.page)))),
                                             {}, token);
        ASSERT_TRUE(read.body["exists"].toBool()) << QJsonDocument(read.body).toJson().toStdString();
        const ServerAnswer saved = test::firmPost(s_server->url(), QStringLiteral("/fisk/save"), {{"data", read.body}}, token);
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
        // The pfr identifies the receipt from here on: it serves as the invoice id of the posting,
        // appears in the ledger as "FISK:" and the pfr, and is what the receipt is deleted by at
        // the end.
        const QString pfr = saved.body["pfr"].toString();
        const QJsonObject file = saved.body["file_content"].toObject();
        ASSERT_EQ(file["type"].toString(), QStringLiteral("xml"));

        // Asks for the rules of source FISK and so calls firmPost directly. The effective list
        // goes into the preparation unchanged, which puts the firm's own schemas to the test and
        // not one written here.
        const ServerAnswer rules = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/rules/read"), {{"source", "FISK"}}, token);
        ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
        // Prepares from the XML returned by the save, so the document is the one the server
        // stored. The second argument marks the input as a receipt, and the register row is added
        // below because the preparation of a receipt is given it too.
        ZuvRecord input = test::xmlInput(file["raw"].toString().toUtf8(), QStringLiteral("FISK"));
        input->set(QStringLiteral("invoice_id"), pfr);
        input->set(QStringLiteral("apl"), QStringLiteral("eFx"));
        input->set(QStringLiteral("fiscal_row"), apFromJson(saved.body["row"]));
        input->set(QStringLiteral("rules"), apFromJson(rules.body["effective"]));
        input->set(QStringLiteral("tables"), test::demoSupplierSchemaTables());
        const ZuvRecord prepared = prepareAutoPostingLocally(input, apMap(), [] { return qint64(9); });
        ASSERT_TRUE(apGet(prepared, u"can_post").logical()) << autoPostingCompactJson(apGet(prepared, u"findings")).toStdString();
        QString addedSeller;
        // The server assigns the new partner's code, as next_partner_code asks, so the code is not
        // known beforehand and is read from the database by PIB. It is needed only to remove the
        // card again.
        if (c.addsSeller) {
            const QJsonObject seller{{"naziv", saved.body["row"]["fnaziv"]}, {"pib", saved.body["row"]["fpib"]}, {"pdv", "D"}};
            const ServerAnswer added = test::call(s_server->url(), "POST", QStringLiteral("/sifarnici/save?") + test::demoFirmQuery(),
                                                  {{"entity", "partneri"}, {"row", seller}, {"key", QJsonObject()}, {"next_partner_code", true}},
                                                  token);
            ASSERT_EQ(added.status, 200) << added.detail().toStdString();
            addedSeller = year.scalar(QStringLiteral("SELECT sifra FROM s_pp WHERE pib = ?"), {saved.body["row"]["fpib"].toString()});
            ASSERT_FALSE(addedSeller.isEmpty());
        }
        // Runs whenever the round is left, also when an ASSERT returns early, so the added seller
        // does not stay among the partners. In the normal course that is after the undo, when no
        // ledger line names the card any more. It is declared after addedSeller, which it uses by
        // reference and which therefore outlives it.
        const auto removeSeller = qScopeGuard([&] {
            if (!addedSeller.isEmpty())
                year.execute(QStringLiteral("DELETE FROM s_pp WHERE sifra = ?"), {addedSeller});
        });
        const QJsonObject item{{"source", "FISK"}, {"invoice_id", pfr}, {"eserv", ""}, {"proposal_revision", json(ZuvValue(prepared))["proposal_revision"]},
                               {"local_proposal", json(ZuvValue(prepared))}, {"mode", "auto"}, {"datum", c.datum}, {"order_method", "date"}};
        const ServerAnswer written = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/post/batch"),
                                                    {{"source", "FISK"}, {"documents", QJsonArray{item}}}, token);
        ASSERT_EQ(written.status, 200) << written.detail().toStdString();
        const QJsonObject result = written.body["results"][0].toObject();
        ASSERT_TRUE(result["ok"].toBool()) << result["error"].toString().toStdString();
        const auto lines = year.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE izvor = ? ORDER BY rbr"),
                                      {QStringLiteral("FISK:") + pfr});
        // Compares the complete list, so a missing, an extra or a reordered line fails as much as
        // a wrong amount.
        EXPECT_EQ(lines, c.lines);
        // Each round clears up after itself, first the posting and then the receipt it came from.
        // The undo must come first, while this group is still the last one.
        const ServerAnswer undo = test::firmPost(s_server->url(), QStringLiteral("/auto-posting/undo/preview"), {{"source", "FISK"}}, token);
        ASSERT_EQ(test::firmPost(s_server->url(), QStringLiteral("/auto-posting/undo/apply"),
                                 {{"source", "FISK"}, {"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}},
                                 token)
                      .status,
                  200);
        EXPECT_EQ(test::firmPost(s_server->url(), QStringLiteral("/fisk/delete"), {{"pfr", pfr}}, token).status, 200);
    }
}

namespace {

// A server of its own: the warehouse's tariff adjustment it sets stays out of the other suites.
class AutoPostingWarehouseTariff : public AutoPostingEndpoints
{
};

} // namespace

// Warehouse 1 lowers every tariff number by one, so the articles of tariff 2 (10 % in the tariff
// list) are booked there at tariff 1's 20 % and those of tariff 1 at no rate. The stored line at
// 20 % goes in under the article that has that rate in the warehouse, not under the one whose
// plain tariff shows it, as the workstation's proposal has it.
TEST_F(AutoPostingWarehouseTariff, AGoodsItemTakesTheRateOfItsTariffAsTheWarehouseAdjustsIt)
{
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Adds the adjustment column to the warehouse table and sets it below, before the first
    // request of this test. The change stays in the file for good, which is why the class has a
    // server of its own.
    db.execute(QStringLiteral("ALTER TABLE s_mag ADD COLUMN rvg TEXT"));
    db.execute(QStringLiteral("UPDATE s_mag SET rvg = '-1' WHERE TRIM(sifra) = '1'"));
    // The article's tariff number is kept in the column named fax. With the adjustment of -1,
    // article 1001 goes from tariff 1 to 0, which has no rate, and article 1003 from 2 to 1, which
    // is 20 %. The test rests on these two numbers, so it stops if the demo data change.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT TRIM(fax) FROM s_roba WHERE TRIM(sifra) = '1001'")), QStringLiteral("1"));
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT TRIM(fax) FROM s_roba WHERE TRIM(sifra) = '1003'")), QStringLiteral("2"));

    const QString token = login();
    const QString id = QStringLiteral("90030003");
    const QJsonObject prepared = goodsProposal(storedInvoice(id), id, QStringLiteral("goods-adjusted"));
    // One line at 20 % is what makes the two attempts comparable: the article is the only thing
    // that varies between them.
    ASSERT_EQ(prepared["rows"].toArray().size(), 1);
    ASSERT_EQ(prepared["rows"][0]["rate"].toString(), QStringLiteral("20"));
    // Changes the article of the single row and leaves the rate and the amounts as the invoice
    // gives them. The article becomes part of the revision, so the second attempt is not taken for
    // the first.
    const auto writeAs = [&](const char* article) {
        QJsonObject proposal = prepared;
        QJsonArray rows = proposal["rows"].toArray();
        QJsonObject row = rows[0].toObject();
        row["sifra"] = QString::fromLatin1(article);
        rows[0] = row;
        proposal["rows"] = rows;
        proposal["proposal_revision"] = QStringLiteral("goods-adjusted-") + QString::fromLatin1(article);
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"},
                                   {"proposal_revision", proposal["proposal_revision"]}, {"local_proposal", proposal},
                                   {"mode", "auto"}, {"datum", "2026-03-09"}, {"order_method", "date"}};
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };

    const ServerAnswer plain = writeAs("1001");
    ASSERT_EQ(plain.status, 200) << plain.detail().toStdString();
    EXPECT_FALSE(plain.body["results"][0]["ok"].toBool());
    // Without the adjustment article 1001 would pass at 20 %. The message gives the rate the
    // warehouse leaves it, 0 %, which shows that the adjusted tariff was used.
    EXPECT_EQ(plain.body["results"][0]["error"].toString().toStdString(), "Stavka 1: stopa robe 1001 (0%) nije stopa izvora 20%.");
    EXPECT_TRUE(plain.body["batch_id"].isNull());

    const ServerAnswer adjusted = writeAs("1003");
    ASSERT_EQ(adjusted.status, 200) << adjusted.detail().toStdString();
    const QJsonObject result = adjusted.body["results"][0].toObject();
    ASSERT_TRUE(result["ok"].toBool()) << result["error"].toString().toStdString();
    // The document number is taken from the result and not assumed, since it depends on what the
    // warehouse already holds.
    const ServerAnswer stored = test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"),
                                              {{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", result["broj"].toString()}}, token);
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    ASSERT_EQ(stored.body["rows"].toArray().size(), 1);
    EXPECT_EQ(stored.body["rows"][0]["sifra"].toString(), QStringLiteral("1003"));
    // The rate stored with the item is also the adjusted one: 20, where the plain tariff of
    // article 1003 would give 10.
    EXPECT_EQ(stored.body["rows"][0]["porez"].toString(), QStringLiteral("20"));
}

// The supplier's credit note of the demo, prepared with the firm's schemas as the window reads
// them (its 381 schema copies the invoice's sides), is booked on the sides opposite to an invoice:
// the supplier debited, the cost and the input VAT credited. A proposal on the invoice's sides is
// refused, whatever its amounts.
TEST_F(AutoPostingEndpoints, ACreditNoteIsBookedOnTheSidesOppositeToAnInvoice)
{
    const QString token = login();
    const QString id = QStringLiteral("90030003");
    const ServerAnswer rules = post(QStringLiteral("rules/read"), {}, token);
    ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
    // The proposal is put together here and not by the fixture's proposal(), whose only schema is
    // for type 380. The rules come from the server, among them the supplier's one for credit
    // notes.
    ZuvRecord input = test::xmlInput(storedInvoice(id));
    input->set(QStringLiteral("invoice_id"), id);
    input->set(QStringLiteral("eserv"), QStringLiteral("M"));
    input->set(QStringLiteral("apl"), QStringLiteral("eF"));
    input->set(QStringLiteral("rules"), apFromJson(rules.body["effective"]));
    input->set(QStringLiteral("tables"), test::demoSupplierSchemaTables());
    const QJsonObject prepared = json(ZuvValue(prepareAutoPostingLocally(input, apMap(), [] { return qint64(11); })));
    ASSERT_TRUE(prepared["can_post"].toBool()) << QJsonDocument(prepared["findings"].toArray()).toJson().toStdString();
    // The sides are expected to turn because of the type 381, so the test stops if the stored
    // document is not a credit note.
    ASSERT_EQ(prepared["document"]["code"].toString(), QStringLiteral("381"));

    const auto writeOne = [&](const QJsonObject& proposal, const QString& revision) {
        const QJsonObject document{{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"}, {"proposal_revision", revision},
                                   {"local_proposal", proposal}, {"mode", "auto"}, {"datum", "2026-03-09"}, {"order_method", "last"}};
        return post(QStringLiteral("post/batch"), {{"documents", QJsonArray{document}}}, token);
    };
    QJsonObject invoiceSides = prepared;
    QJsonArray rows = invoiceSides["rows"].toArray();
    // Swaps debit and credit in each row. Both values are read from the row still in the array,
    // before it is overwritten; reading them from the half-changed copy would give the same amount
    // twice. Assigning to a QJsonValueRef writes through to the array, so no index is needed.
    for (QJsonValueRef row : rows) {
        QJsonObject turned = row.toObject();
        turned["debit"] = row.toObject()["credit"];
        turned["credit"] = row.toObject()["debit"];
        row = turned;
    }
    invoiceSides["rows"] = rows;
    // After the swap the totals have merely changed places, 300 against 300, and the amounts are
    // the right ones. Balance cannot reveal the mistake, so the refusal must come from comparing
    // the supplier's side with the document type.
    const ServerAnswer refused = writeOne(invoiceSides, QStringLiteral("credit-note-on-invoice-sides"));
    ASSERT_EQ(refused.status, 200) << refused.detail().toStdString();
    EXPECT_EQ(refused.body["results"][0]["error"].toString(),
              QStringLiteral("Strane predloga ne odgovaraju vrsti dokumenta 381 (Knjižno odobrenje): dobavljač se knjiži na duguje."));

    // The true proposal goes under its own revision. The refused one had another, so neither can
    // be taken for a repeat of the other.
    const ServerAnswer written = writeOne(prepared, prepared["proposal_revision"].toString());
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    ASSERT_TRUE(written.body["results"][0]["ok"].toBool()) << written.body["results"][0]["error"].toString().toStdString();
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
    const QString supplier = year.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_pp WHERE TRIM(pib) = ?"), {appserver::demoAutoPostingSupplierPib()});
    // The supplier's 300.00 is the debit, and the cost of 250.00 and the tax of 50.00 are the
    // credits, with positive amounts on turned sides and not negative ones on the usual sides. The
    // expected list stands in parentheses because of the commas in its braces.
    EXPECT_EQ(year.query(QStringLiteral("SELECT TRIM(konto), TRIM(subanal), dug, pot FROM fin_glk WHERE izvor = ? ORDER BY rbr"),
                         {QStringLiteral("SEF:") + id}),
              (QList<QStringList>{{"5400", "", "0.00", "250.00"}, {"2700", "", "0.00", "50.00"}, {"4350", supplier, "300.00", "0.00"}}));

    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    // Takes the credit note out of the ledger again, so the shared server is left with this
    // invoice free to be posted.
    ASSERT_EQ(post(QStringLiteral("undo/apply"), {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token)
                  .status,
              200);
}

// The goods operations of zuv_server in their two phases, against a demo firm of their own: what a
// preview promises, what the apply does, and every way an apply is refused.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>

#include <thread>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;
using zuv::test::rob_operations::RobOperations;

namespace {

// Drives the goods order routes of a running server over HTTP and checks both the JSON answers and
// the rows left in the demo firm's 2026 database. The usual path has two calls: a body is
// previewed, the helper hands back the body to apply, and posting that carries the operation out.
// The preview_token in that body ties the two calls together, so the tests spend it, replay it,
// expire it, change its request or use it as another operator. Tests of a suite share the server
// behind s_server, which is why many count documents before acting or put planted rows back. Later
// suites cover unposting, partner balances, link rules, fiscal receipts and requisitions, where a
// revision or an expected value often guards the write instead of a token.
const QString kStorno = QStringLiteral("/rob/nalozi/storno");
// One route serves several operations. The action field of the body picks among order_rename,
// document_move, document_copy and document_convert, and an unknown action is answered with 400.
const QString kOperation = QStringLiteral("/rob/nalozi/operation");

TEST_F(RobOperations, StornoOfAnOfficializedDocumentNegatesItsItemsOnce)
{
    // The order already holds documents, so the test compares against this count: equal after the
    // preview, exactly one higher after the apply and its replay.
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("2")).size();
    ServerAnswer first;
    // The number is sent with leading spaces here and as a plain "1" in other tests. Both must
    // find FAK 1/1, and the reference checked below shows the number without padding.
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("    1")), &first);
    EXPECT_EQ(first.body["count"].toInt(), 6);
    EXPECT_EQ(first.body["document"].toObject()["BROJ"].toString(), QStringLiteral("3"));
    EXPECT_TRUE(first.body["reference"].toString().startsWith(QStringLiteral("FAK 1/1"))) << first.body["reference"].toString().toStdString();
    // The preview changed nothing.
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("2")).size(), before);

    const ServerAnswer done = post(kStorno, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    const QJsonObject doc = done.body["document"].toObject();
    EXPECT_EQ(doc["VRSTA"].toString(), QStringLiteral("FAK"));
    EXPECT_EQ(doc["BROJ"].toString(), QStringLiteral("3"));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("2")).contains(QStringLiteral("FAK 1/3")));

    // Both reads use the internal number of four characters, "   1", as the tables keep it, unlike
    // the request bodies, which mostly send "1".
    const QJsonArray original = items(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1"));
    const QJsonArray reversed = items(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("3"));
    // An assertion rather than an expectation, because the loop indexes both arrays by the same i
    // and a shorter reversal would be read past its end.
    ASSERT_EQ(reversed.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        EXPECT_EQ(reversed[i]["sifra"].toString(), original[i]["sifra"].toString());
        // The comparison is on text, so the reversal must keep the exact decimals and add nothing
        // but the sign: an original "2.000" has to come back as "-2.000". The price on the next
        // check stays positive, which leaves the negated quantity alone to turn the value of the
        // line.
        EXPECT_EQ(reversed[i]["kolicina"].toString(), u'-' + original[i]["kolicina"].toString()) << i;
        EXPECT_EQ(reversed[i]["cena"].toString(), original[i]["cena"].toString()) << i;
    }

    // The token worked once.
    const ServerAnswer replay = post(kStorno, apply);
    // The replay sends the very body that succeeded a moment ago, so nothing but the spent token
    // can explain the 409.
    EXPECT_EQ(replay.status, 409);
    EXPECT_EQ(replay.detail(), QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    // Counted after the replay, so this also proves that the refused second post wrote no
    // document.
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("2")).size(), before + 1);
}

// A storno is dated by its order, never before the document it reverses, and links that
// document by its own number (the invoice's "PO-1/2026", not the internal 1).
TEST_F(RobOperations, AStornoNeverPrecedesItsSourceAndLinksItsDocumentNumber)
{
    sql::Database db = test::demoYearDb(*s_server);
    // Plants order OTP/9 dated 10 January 2026, earlier than the source invoice of 2 March. The
    // auto and _rev values are taken as the current maximum plus one, so the new row does not
    // collide with those already in the table.
    db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) "
                              "SELECT MAX(CAST(auto AS INTEGER)) + 1, 'OTP', '9', '2026-01-10', 'Raniji nalog', MAX(_rev) + 1 FROM r_nalog"));
    // The guard removes the planted order on every way out, including the early return of a failed
    // ASSERT. It is declared after db and therefore runs before the connection it uses is
    // destroyed.
    const auto removeOrder = qScopeGuard([&] { db.execute(QStringLiteral("DELETE FROM r_nalog WHERE TRIM(vnal) = 'OTP' AND TRIM(brnal) = '9'")); });
    QJsonObject early = stornoBody(QStringLiteral("1"), QStringLiteral("9"));
    // The preview flag is set by hand so that the raw answer of the first phase can be examined.
    // The refusal has to come here already, before there is a token to apply with.
    early.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kStorno, early);
    EXPECT_EQ(refused.status, 409);
    // The message names the earliest date that would be accepted, the source's own 2 March, so an
    // order of that same day is still allowed.
    EXPECT_EQ(refused.detail(), QStringLiteral("Storno ne može biti pre dokumenta koji stornira: izaberite nalog sa datumom 02.03.2026 ili kasnijim."));

    const QString broj = formStornoOfTheFirstInvoice();
    ASSERT_FALSE(broj.isEmpty());
    const QStringList storno =
        db.query(QStringLiteral("SELECT datum, brdok FROM rob_dokumenti WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj}).value(0);
    // With no matching row, value(0) yields an empty list instead of failing, and this size check
    // is what stops the test before it reads storno[0].
    ASSERT_EQ(storno.size(), 2);
    EXPECT_EQ(storno[0], QStringLiteral("2026-03-06")) << "the order's date, after the source's 2 March";
    EXPECT_EQ(storno[1].trimmed(), QStringLiteral("PO-1/2026"));
    removeInvoice(db, broj);
}

TEST_F(RobOperations, AStornoTakesBackTheAdvancesItsSourceSettled)
{
    sql::Database db = test::demoYearDb(*s_server);
    // The condition is shared by the read, the planting update and the restoring update, so the
    // three are sure to touch the same row. The internal number is compared untrimmed and must
    // keep its three leading spaces.
    const QString source = QStringLiteral("vrsta = 'FAK' AND sifoj = '   1' AND broj = '1'");
    // The invoice belongs to the shared demo data. Its three original values are kept so that the
    // last statement of the test can put them back.
    const QStringList kept = db.query(QStringLiteral("SELECT nkp_2, nkp_3, advance_rows FROM rob_dokumenti WHERE ") + source).value(0);
    ASSERT_EQ(kept.size(), 3);
    // The planted totals agree with the row: 1000.00 plus 200.00 makes the 1200.00 in nkp_2, and
    // the 200.00 is repeated in nkp_3. The row mixes the forms an amount can take: decimal text, a
    // zero as text, a zero inside a $number object, and a plain negative JSON number.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET nkp_2 = '1200.00', nkp_3 = '200.00', advance_rows = ? WHERE ") + source,
               {QStringLiteral(R"([{"rbr":1,"brav":"AV-7","datum":"2026-02-01","osn_o":"1000.00","pdv_o":"200.00","osn_p":"0.00",)"
                               R"("pdv_p":{"$number":"0"},"bezpor":-50,"rezon":"PDV-RS-33"}])")});
    const QString broj = formStornoOfTheFirstInvoice();
    ASSERT_FALSE(broj.isEmpty());
    const QStringList storno =
        db.query(QStringLiteral("SELECT nkp_2, nkp_3, advance_rows FROM rob_dokumenti WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj})
            .value(0);
    ASSERT_EQ(storno.size(), 3);
    // The totals and every amount of the rows turn their signs, in the form each was kept in.
    EXPECT_EQ(storno[0], QStringLiteral("-1200.00"));
    EXPECT_EQ(storno[1], QStringLiteral("-200.00"));
    // Both sides are parsed before comparing, so key order and spacing do not matter while the
    // type of a value does. Text "1000.00" becomes text "-1000.00", the number -50 becomes the
    // number 50, and both zeros stay as they were, without a minus sign. The row number, the
    // reference, the date and the reason code are not amounts and must pass unchanged.
    EXPECT_EQ(QJsonDocument::fromJson(storno[2].toUtf8()).array(),
              QJsonDocument::fromJson(R"([{"rbr":1,"brav":"AV-7","datum":"2026-02-01","osn_o":"-1000.00","pdv_o":"-200.00","osn_p":"0.00",)"
                                      R"("pdv_p":{"$number":"0"},"bezpor":50,"rezon":"PDV-RS-33"}])")
                  .array());
    removeInvoice(db, broj);
    // Restores the source invoice, after the storno formed from the planted values has been
    // removed.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET nkp_2 = ?, nkp_3 = ?, advance_rows = ? WHERE ") + source, {kept[0], kept[1], kept[2]});
}

TEST_F(RobOperations, AnApplyIsRefusedWhenTheDataChangedSinceThePreview)
{
    // A new document of the same kind takes the number the preview promised.
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    // The intervening document goes into order OTP/2, while the storno was previewed into OTP/6.
    // The apply must be refused all the same, so the check for changed data reaches beyond the
    // target order.
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"),
                   {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "2"}, {"sifoj", "1"}, {"vrsta", "FAK"}, {"broj", "40"},
                    {"sifpp", "7"}, {"datum", "01.03.2026"}, {"brdok", "PO-40"}})
                  .status,
              200);
    const ServerAnswer refused = post(kStorno, apply);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    // The refusal must leave nothing half done: the target order is still without documents.
    EXPECT_TRUE(documents(QStringLiteral("OTP"), QStringLiteral("6")).isEmpty());
    // The refused token is spent: only a new preview goes on.
    EXPECT_EQ(post(kStorno, apply).status, 409);
    // A new preview is worked out from the data as it is now, including FAK 1/40, and its token is
    // accepted. The refusal above was therefore about the outdated preview and not about the
    // operation itself.
    const ServerAnswer again = post(kStorno, preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6"))));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), 1);
}

TEST_F(RobOperations, ATokenServesOnlyItsOperatorAndItsExactRequest)
{
    // The token obtained here is tried in turn by another operator, with another target and left
    // out altogether, before its owner finally applies it. A refusal that consumed the token would
    // make that last step fail.
    QJsonObject apply = preview(kOperation, {{"action", "document_move"},
                                             {"source", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "4"}, {"VRSTA", "TRE"}, {"SIFOJ", "3"}, {"BROJ", "1"}}},
                                             {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "6"}}}});
    // The body is identical to the one its owner could apply. Only the session differs, and the
    // answer is 403 rather than the 409 used for spent or outdated tokens.
    const ServerAnswer foreign = post(kOperation, apply, s_token01);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.detail(), QStringLiteral("Pregled operacije pripada drugom operateru, firmi ili godini."));

    // Keeps the token but sends the document to OTP/2 instead of the previewed OTP/6. The server
    // must compare the request with the one previewed, otherwise a token for a harmless move could
    // carry out a different one.
    QJsonObject other = apply;
    other.insert(QStringLiteral("target"), QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}});
    const ServerAnswer changed = post(kOperation, other);
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.detail(), QStringLiteral("Zahtev se razlikuje od pregledanog. Pokrenite pregled ponovo."));

    QJsonObject noToken = apply;
    noToken.remove(QStringLiteral("preview_token"));
    // A missing token is a malformed request, 400, and is told apart from a token that is present
    // but no longer valid, 409.
    EXPECT_EQ(post(kOperation, noToken).status, 400);

    // Neither refusal spent the owner's token.
    const ServerAnswer moved = post(kOperation, apply);
    ASSERT_EQ(moved.status, 200) << moved.detail().toStdString();
    EXPECT_EQ(moved.body["target"].toObject()["NALOG"].toString(), QStringLiteral("6"));
    // A move has two halves, and this pair checks both: the document is listed in the new order
    // under the same kind and number, and it has left the old one.
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("6")).contains(QStringLiteral("TRE 3/1")));
    EXPECT_FALSE(documentKeys(QStringLiteral("OTP"), QStringLiteral("4")).contains(QStringLiteral("TRE 3/1")));
}

TEST_F(RobOperations, TwoAppliesAtOnceWithOneTokenFormOneDocument)
{
    // Earlier tests of the suite may have left documents in OTP/6, so the result is judged by the
    // increase and not by an absolute count.
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("6")).size();
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    // Each thread writes its own element and both are joined before either is read, so the array
    // needs no lock.
    int statuses[2] = {0, 0};
    std::thread first([&] { statuses[0] = post(kStorno, apply).status; });
    std::thread second([&] { statuses[1] = post(kStorno, apply).status; });
    first.join();
    second.join();
    // Which request wins is up to scheduling. Taking the minimum and maximum accepts 200 and 409
    // in either order, while two successes would show a maximum of 200 and two refusals a minimum
    // of 409.
    EXPECT_EQ(std::min(statuses[0], statuses[1]), 200);
    EXPECT_EQ(std::max(statuses[0], statuses[1]), 409);
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), before + 1);
}

TEST_F(RobOperations, AnExpiredPreviewIsRefusedAndSpent)
{
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    {
        // Opened in a block of its own, so this connection's lifetime ends before the apply is
        // posted to the server.
        sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        // Moves the expiry to zero instead of waiting for it. The update has no condition, so it
        // expires whatever tokens are stored, the one just obtained among them.
        year.execute(QStringLiteral("UPDATE rob_operation_tokens SET expires_at = 0"), {});
    }
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("6")).size();
    const ServerAnswer late = post(kStorno, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Pregled operacije je istekao. Pokrenite pregled ponovo."));
    // The second attempt gets a different message from the first: "expired" turns into "already
    // used or does not exist". That change is the proof that an expired token is spent by the
    // attempt to use it.
    EXPECT_EQ(post(kStorno, apply).detail(), QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), before);
}

TEST_F(RobOperations, AReadOnlyFirmGetsNeitherPreviewNorApply)
{
    // Previewed while the firm can still be written, because a token is needed to test the apply
    // separately from the preview.
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    // Flips the flag directly in the central database, for operator 00 and in whichever firms that
    // operator has access to. The server reads the change without a restart, as the answers below
    // show.
    const auto readonly = [](int on) {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '00'"), {on});
    };
    readonly(1);
    QJsonObject first = stornoBody(QStringLiteral("1"), QStringLiteral("6"));
    first.insert(QStringLiteral("preview"), true);
    const ServerAnswer refusedPreview = post(kStorno, first);
    const ServerAnswer refusedApply = post(kStorno, apply);
    // The flag is cleared before the answers are checked. The firm is then open again for the
    // following tests whatever the two requests returned.
    readonly(0);
    EXPECT_EQ(refusedPreview.status, 403);
    EXPECT_EQ(refusedPreview.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    EXPECT_EQ(refusedApply.status, 403);
    EXPECT_EQ(refusedApply.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    // The refusal came before the token was looked at: it still works once the firm is open again.
    EXPECT_EQ(post(kStorno, apply).status, 200);
}

TEST_F(RobOperations, PreviewsRefuseWhatTheOperationMayNotDo)
{
    // One refused preview: where it is posted, what it sends and what must come back. The name
    // serves only the failure messages, and the body leaves out the preview flag, which the loop
    // adds.
    struct Case
    {
        const char* name;
        QString path;
        QJsonObject body;
        int status;
        QString detail;
    };
    // The expected texts depend on the state of the demo data: FAK 1/2 is not officialized, order
    // KAL/1 is, and KAL/5 and KAL 1/2 exist. A case has to break the rule it is named after and
    // reach that rule's own message, since the full text is compared. Copying out of the
    // officialized KAL/1, for example, is refused for the number already taken and not for the
    // order being closed.
    const Case cases[] = {
        {"storno of an unofficial document", kStorno, stornoBody(QStringLiteral("2")), 409,
         QStringLiteral("Storno se formira samo od ozvaničenog dokumenta FAK 1/2.")},
        {"storno into an officialized order", kStorno,
         {{"source", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "KAL"}, {"BROJ", "1"}}}, {"target", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "1"}}}},
         409, QStringLiteral("Nalog KAL/1 je ozvaničen i ne može se menjati.")},
        {"storno of a missing document", kStorno, stornoBody(QStringLiteral("999")), 404, QStringLiteral("Dokument FAK 1/999 ne postoji.")},
        {"renumbering an officialized order", kOperation,
         {{"action", "order_rename"}, {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "1"}}}, {"target", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "77"}}}},
         409, QStringLiteral("Nalog KAL/1 je ozvaničen i ne može se menjati.")},
        {"renumbering onto an existing order", kOperation,
         {{"action", "order_rename"}, {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "3"}}}, {"target", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "5"}}}},
         409, QStringLiteral("Nalog KAL/5 već postoji.")},
        {"an unknown action", kOperation,
         {{"action", "order_explode"}, {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "3"}}}, {"target", QJsonObject{}}}, 400,
         QStringLiteral("Nepoznata operacija: order_explode.")},
        {"copying onto an existing document", kOperation,
         {{"action", "document_copy"},
          {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "1"}, {"VRSTA", "KAL"}, {"SIFOJ", "1"}, {"BROJ", "1"}}},
          {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "KAL"}, {"BROJ", "2"}, {"VNAL", "KAL"}, {"NALOG", "5"}}}},
         409, QStringLiteral("Dokument KAL 1/2 već postoji.")},
        {"converting an officialized document", kOperation,
         {{"action", "document_convert"},
          {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "3"}, {"VRSTA", "KAL"}, {"SIFOJ", "1"}, {"BROJ", "2"}}},
          {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "50"}, {"VNAL", "KAL"}, {"NALOG", "5"}}}},
         409, QStringLiteral("Ozvaničen dokument KAL 1/2 se ne može promeniti.")},
    };
    for (const Case& c : cases) {
        // The table is constant, so the flag goes into a copy of the body.
        QJsonObject body = c.body;
        body.insert(QStringLiteral("preview"), true);
        const ServerAnswer a = post(c.path, body);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.detail().toStdString();
        EXPECT_EQ(a.detail(), c.detail) << c.name;
        // A refused preview must not hand out a token, or the caller would hold something to apply
        // after being told no.
        EXPECT_FALSE(a.body.contains(QStringLiteral("preview_token"))) << c.name;
    }
}

TEST_F(RobOperations, RenumberingAnOrderTakesItsDocumentsAlong)
{
    ServerAnswer first;
    const QJsonObject apply = preview(kOperation,
                                      {{"action", "order_rename"}, {"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "5"}}},
                                       {"target", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "55"}}}, {"storno", false}, {"append_confirmed", false}},
                                      &first);
    // Here the count is the order's documents, a single PRI 1/2. In the copy test below the same
    // field equals the number of items of the document.
    EXPECT_EQ(first.body["count"].toInt(), 1);
    const ServerAnswer done = post(kOperation, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["target"].toObject(), (QJsonObject{{"VNAL", "KAL"}, {"NALOG", "55"}}));
    // The whole list is compared, so the renumbered order must hold this document and no other,
    // with its kind and number unchanged.
    EXPECT_EQ(documentKeys(QStringLiteral("KAL"), QStringLiteral("55")), QStringList{QStringLiteral("PRI 1/2")});
    EXPECT_TRUE(documents(QStringLiteral("KAL"), QStringLiteral("5")).isEmpty());
    // The documents have been checked; this part checks the order itself. Had the documents moved
    // without their order, 5 would still be listed here.
    QStringList orders;
    for (const QJsonValue& o : get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}).body["rows"].toArray())
        orders.append(o["nalog"].toString());
    EXPECT_TRUE(orders.contains(QStringLiteral("55")));
    EXPECT_FALSE(orders.contains(QStringLiteral("5")));
}

TEST_F(RobOperations, CopyKeepsTheSourceAndConversionReplacesIt)
{
    // The same source serves the copy and then the conversion. The sequence matters: the
    // conversion removes KAL 1/3, after which there would be nothing left to copy.
    const QJsonObject source{{"VNAL", "KAL"}, {"NALOG", "3"}, {"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "3"}};
    // Counted before either operation, as the conversion takes the source's items away and both
    // results are measured against this number.
    const int count = items(QStringLiteral("KAL"), QStringLiteral("   1"), QStringLiteral("3")).size();
    ServerAnswer first;
    const QJsonObject copy = preview(kOperation,
                                     {{"action", "document_copy"}, {"source", source},
                                      {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "60"}, {"price_from", "1"},
                                                             {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "4"}}}},
                                     &first);
    // The preview announces how many items will be carried over, so its promise can be compared
    // with what the apply writes.
    EXPECT_EQ(first.body["count"].toInt(), count);
    const ServerAnswer copied = post(kOperation, copy);
    ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
    EXPECT_EQ(copied.body["document"].toObject()["BROJ"].toString(), QStringLiteral("60"));
    EXPECT_TRUE(documentKeys(QStringLiteral("KAL"), QStringLiteral("3")).contains(QStringLiteral("KAL 1/3")));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("4")).contains(QStringLiteral("PRI 1/60")));
    EXPECT_EQ(items(QStringLiteral("PRI"), QStringLiteral("   1"), QStringLiteral("60")).size(), count);

    // Converts within the source's own order KAL/3 and under number 61, since the copy has already
    // taken PRI 1/60.
    const QJsonObject convert = preview(kOperation, {{"action", "document_convert"}, {"source", source},
                                                     {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "61"}, {"price_from", "1"},
                                                                            {"price_to", "1"}, {"VNAL", "KAL"}, {"NALOG", "3"}}}});
    const ServerAnswer converted = post(kOperation, convert);
    ASSERT_EQ(converted.status, 200) << converted.detail().toStdString();
    const QStringList after = documentKeys(QStringLiteral("KAL"), QStringLiteral("3"));
    EXPECT_FALSE(after.contains(QStringLiteral("KAL 1/3")));
    EXPECT_TRUE(after.contains(QStringLiteral("PRI 1/61")));
    // The items must go together with the header; otherwise lines of KAL 1/3 would remain without
    // a document.
    EXPECT_TRUE(items(QStringLiteral("KAL"), QStringLiteral("   1"), QStringLiteral("3")).isEmpty());
    EXPECT_EQ(items(QStringLiteral("PRI"), QStringLiteral("   1"), QStringLiteral("61")).size(), count);
}

// Conversions and copies in a server of their own: what the new document takes from its source.
class RobDocumentCopies : public RobOperations
{
protected:
    // Every column of a document's header, by name.
    static QMap<QString, QString> header(const QString& vrsta, const QString& sifoj, const QString& broj)
    {
        sql::Database db = test::demoYearDb(*s_server);
        // Column names come from the live table, so a column that a test adds is picked up without
        // touching this helper. They are paired with the values by position, which requires the
        // order of SELECT *.
        const QStringList columns = db.columns(QStringLiteral("rob_dokumenti"));
        // The key is compared as stored, so callers pass the internal number padded, "   1". An
        // unpadded number would find nothing.
        const auto rows = db.query(QStringLiteral("SELECT * FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {vrsta, sifoj, broj});
        QMap<QString, QString> out;
        // Without a match the map stays empty, which the tests use to show that a document is
        // gone.
        if (!rows.isEmpty())
            for (qsizetype i = 0; i < columns.size(); ++i)
                out.insert(columns[i], rows[0][i]);
        return out;
    }
};

TEST_F(RobDocumentCopies, AConversionKeepsEveryHeaderFieldAndAdvanceRow)
{
    // FAK 1/2 of OTP/2 has a due date, delivery, advances and a memo; a column added by a later
    // version of the table, and its links to a fiscal receipt and an e-invoice, are set here.
    {
        sql::Database db = test::demoYearDb(*s_server);
        // The running server knows nothing of this column. It stands for the rule that a
        // conversion carries over what the table has rather than a fixed list of fields. SQLite
        // accepts a NOT NULL column on a filled table only with a default that is not null.
        db.execute(QStringLiteral("ALTER TABLE rob_dokumenti ADD COLUMN napomena_kupca TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET napomena_kupca = 'Isporuka pre podne', text_m2 = 'Drugi deo opisa', "
                                  "fiscal_number = 'AB12-1', sef_linked = 1, erac_mark = 'eR' WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'"));
        // A fixed stamp in the past gives the source a known value that the new document's stamp
        // can be told apart from.
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET dt_last = '2026-03-01 09:00:00.000' WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'"));
    }
    // Read before the conversion, which deletes this row; the comparison further down works from
    // this snapshot.
    const QMap<QString, QString> source = header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("2"));
    ASSERT_FALSE(source.isEmpty());
    const QJsonArray advances = get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "2"}})
                                    .body["header"].toObject()["advance_rows"].toArray();
    // Exactly one advance row must be there to begin with. With none, comparing the advances at
    // the end would pass without proving anything.
    ASSERT_EQ(advances.size(), 1);

    const QJsonObject convert = preview(kOperation, {{"action", "document_convert"},
                                                     {"source", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}, {"VRSTA", "FAK"}, {"SIFOJ", "1"}, {"BROJ", "2"}}},
                                                     {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "OTP"}, {"BROJ", "70"}, {"price_from", "1"},
                                                                            {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "2"}}}});
    const ServerAnswer converted = post(kOperation, convert);
    ASSERT_EQ(converted.status, 200) << converted.detail().toStdString();
    // The conversion stays in the same order, OTP/2, and changes kind and number. The old key must
    // no longer find a header.
    EXPECT_TRUE(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("2")).isEmpty());

    const QMap<QString, QString> made = header(QStringLiteral("OTP"), QStringLiteral("   1"), QStringLiteral("70"));
    // The same set of columns is required first, so that the loop over the source's columns covers
    // the new row completely.
    ASSERT_EQ(made.keys(), source.keys());
    // What the operation gives the new document; its links and revisions start anew.
    const QMap<QString, QString> changed{{"vrsta", "OTP"},        {"broj", "70"},         {"status", ""},       {"revision", "1"},
                                         {"fiscal_number", ""},   {"sef_linked", "0"},    {"erac_mark", ""},    {"advance_revision", "1"}};
    // A column named in the map must hold the value given there, and for the others the lookup
    // falls back to the source's own value. So broj must be 70 while nkp_2 must equal the
    // source's. A column added to the table later falls under the "must be carried over" rule
    // unless it is entered in the map.
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        if (it.key() != u"dt_last")
            EXPECT_EQ(made.value(it.key()), changed.value(it.key(), it.value())) << it.key().toStdString();
    // Its change stamp is the time it was made, not its source's.
    EXPECT_EQ(source.value(QStringLiteral("dt_last")), QStringLiteral("2026-03-01 09:00:00.000"));
    // Text in year-month-day form sorts by time, so a plain string comparison works. Taking
    // yesterday as the limit leaves a day of slack for a test that runs across midnight, and it is
    // still far from a copied old stamp.
    EXPECT_GT(made.value(QStringLiteral("dt_last")), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    EXPECT_EQ(made.value(QStringLiteral("napomena_kupca")), QStringLiteral("Isporuka pre podne"));
    EXPECT_EQ(made.value(QStringLiteral("nkp_2")), QStringLiteral("1200.00"));
    const QJsonObject shown =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "OTP"}, {"sifoj", "1"}, {"broj", "70"}}).body["header"].toObject();
    // The advances are compared as the document route serves them, in addition to the raw column
    // checked in the loop.
    EXPECT_EQ(shown["advance_rows"].toArray(), advances);
    EXPECT_EQ(shown["datval"].toString(), source.value(QStringLiteral("datval")));
    EXPECT_EQ(shown["fak_yn"].toString(), QStringLiteral("D"));
}

// A copy is a new document: it does not take its source's own number, which a conversion keeps.
TEST_F(RobDocumentCopies, ACopyOfAnInvoiceLeavesItsNumberToTheInvoice)
{
    const QJsonObject source{{"VNAL", "OTP"}, {"NALOG", "2"}, {"VRSTA", "FAK"}, {"SIFOJ", "1"}, {"BROJ", "1"}};
    // Makes sure the invoice has a number of its own to begin with, as an empty one could not show
    // whether the copy took it.
    ASSERT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1")).value(QStringLiteral("brdok")), QStringLiteral("PO-1/2026"));
    const QJsonObject copy = preview(kOperation, {{"action", "document_copy"}, {"source", source},
                                                  {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "FAK"}, {"BROJ", "71"}, {"price_from", "1"},
                                                                         {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "2"}}}});
    const ServerAnswer copied = post(kOperation, copy);
    ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
    // A default QString compares equal to empty text, so this expects the stored number to be
    // blank. The next check makes sure that the invoice did not lose its own.
    EXPECT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("71")).value(QStringLiteral("brdok")), QString());
    EXPECT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1")).value(QStringLiteral("brdok")), QStringLiteral("PO-1/2026"));
}

// A copy into a later order carries that order's date; one beside its source keeps the source's.
TEST_F(RobDocumentCopies, ACopyTakesTheDateOfTheLaterOrderItLandsIn)
{
    // KAL 1/3 of KAL/3 is dated before 9 April; OTP/4 is of 12 May.
    const QJsonObject source{{"VNAL", "KAL"}, {"NALOG", "3"}, {"VRSTA", "KAL"}, {"SIFOJ", "1"}, {"BROJ", "3"}};
    const QString sourceDate = header(QStringLiteral("KAL"), QStringLiteral("   1"), QStringLiteral("3")).value(QStringLiteral("datum"));
    const QString orderDate = test::demoYearDb(*s_server)
                                  .scalar(QStringLiteral("SELECT datum FROM r_nalog WHERE TRIM(vnal) = 'OTP' AND TRIM(brnal) = '4'"));
    // Reduces a stored date to its day. The first ten characters are read as year-month-day, and
    // failing that as day.month.year, so "2026-05-12 00:00" and "12.05.2026" give the same date.
    // Text in neither form gives an invalid date, which the assertion after it catches.
    const auto day = [](const QString& text) {
        const QDate iso = QDate::fromString(text.left(10), Qt::ISODate);
        return iso.isValid() ? iso : QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
    };
    ASSERT_TRUE(day(sourceDate).isValid() && day(orderDate).isValid()) << sourceDate.toStdString() << " " << orderDate.toStdString();
    // The test depends on this order. If the two dates were equal, the expectations for the two
    // targets could not be told apart.
    ASSERT_LT(day(sourceDate), day(orderDate));
    // Runs the same copy twice: into OTP/4, where the order's later date is expected, and back
    // into KAL/3, where the source's date is. The numbers 81 and 82 differ because both copies are
    // PRI documents with the same internal number. Both tuples must deduce the same type for the
    // braced list to compile.
    for (const auto& [vnal, nalog, broj, expected] : {std::tuple{"OTP", "4", "81", orderDate}, std::tuple{"KAL", "3", "82", sourceDate}}) {
        const QJsonObject copy = preview(kOperation, {{"action", "document_copy"}, {"source", source},
                                                      {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", broj}, {"price_from", "1"},
                                                                             {"price_to", "1"}, {"VNAL", vnal}, {"NALOG", nalog}}}});
        const ServerAnswer copied = post(kOperation, copy);
        ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
        // Compared as days, so a different notation or a time part in the column does not count as
        // a difference.
        EXPECT_EQ(day(header(QStringLiteral("PRI"), QStringLiteral("   1"), QString::fromLatin1(broj)).value(QStringLiteral("datum"))), day(expected))
            << nalog;
    }
}

TEST_F(RobDocumentCopies, ADocumentIsNotPlacedInAnOrderOlderThanItself)
{
    // PRI 1/2 of KAL/5 is dated 15 June; KAL/3 is of 9 April.
    const QJsonObject source{{"VNAL", "KAL"}, {"NALOG", "5"}, {"VRSTA", "PRI"}, {"SIFOJ", "1"}, {"BROJ", "2"}};
    // Shared by copy and conversion, which need a full new key and prices. A move keeps the
    // document's key and names nothing but the order.
    const QJsonObject copyTarget{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "80"}, {"price_from", "1"}, {"price_to", "1"}, {"VNAL", "KAL"}, {"NALOG", "3"}};
    // The listing of the older order is kept so that the end of the test can show that none of the
    // refused operations added to it.
    const QStringList older = documentKeys(QStringLiteral("KAL"), QStringLiteral("3"));
    // Order and document dates are weighed the same way whichever operation would place the
    // document there: 15 June does not fit into an order of 9 April.
    for (const auto& [action, target] : {std::pair{"document_move", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "3"}}},
                                         std::pair{"document_copy", copyTarget}, std::pair{"document_convert", copyTarget}}) {
        const ServerAnswer refused = post(kOperation, {{"action", action}, {"source", source}, {"target", target}, {"preview", true}});
        EXPECT_EQ(refused.status, 400) << action;
        EXPECT_EQ(refused.detail(), QStringLiteral("Datum dokumenta nije ispravan ili je noviji od datuma naloga.")) << action;
        EXPECT_FALSE(refused.body.contains(QStringLiteral("preview_token"))) << action;
    }
    // A move previewed into OTP/6 (18 July), whose date then goes back before the document's.
    const QJsonObject move = preview(kOperation, {{"action", "document_move"}, {"source", source},
                                                  {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "6"}}}});
    QJsonValue revision;
    // Editing an order requires the revision last read, so it is fetched from the listing; the
    // list has no filter by number and is searched for order 6.
    for (const QJsonValue& o : get(QStringLiteral("/rob/nalozi"), {{"vnal", "OTP"}}).body["rows"].toArray()) {
        if (o.toObject()["nalog"].toString() == u"6")
            revision = o.toObject()["revision"];
    }
    // Brings OTP/6 back to 1 June, before the document's 15 June. The previewed move was valid at
    // 18 July and is not any more.
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"),
                   {{"mode", "edit"}, {"vnal", "OTP"}, {"nalog", "6"}, {"datum", "01.06.2026"}, {"revision", revision}})
                  .status,
              200);
    const ServerAnswer late = post(kOperation, move);
    // The date rule answers, with 400, and not the general "data changed since the preview" with
    // 409. So the rule is checked during the apply too and not just in the preview.
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.detail(), QStringLiteral("Datum dokumenta nije ispravan ili je noviji od datuma naloga."));
    // After the refusals the older order is as before, the document is still in KAL/5 and OTP/6
    // has received nothing.
    EXPECT_EQ(documentKeys(QStringLiteral("KAL"), QStringLiteral("3")), older);
    EXPECT_TRUE(documentKeys(QStringLiteral("KAL"), QStringLiteral("5")).contains(QStringLiteral("PRI 1/2")));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("6")).isEmpty());
}

} // namespace

namespace {

// Unposting and the partner balance read and write the ledger lines a posting left in fin_glk.
class RobLedgerSide : public RobOperations
{
protected:
    static void addLedgerLine(const QString& vnal, const QString& nalog, const QString& konto, const QString& subanal,
                              const QString& dug, const QString& pot, const QString& status)
    {
        sql::Database db = test::demoYearDb(*s_server);
        // Has to come before the insert, which needs fin_glk to be there.
        appserver::ensureRobPostingTables(db);
        // The preparation mark 't' and line number 1 are fixed, as the tests tell lines apart by
        // order, account, partner and amount. A status of "*" makes the line count as
        // officialized, and an empty one leaves it out of the partner balance.
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, dug, pot, status) VALUES('t', ?, ?, 1, ?, ?, ?, ?, ?)"),
                   {vnal, nalog, konto, subanal, dug, pot, status});
    }
    static int ledgerLines(const QString& vnal, const QString& nalog)
    {
        // Compares kind and number exactly as stored and ignores the status, so it counts the
        // lines that physically remain.
        return test::demoYearDb(*s_server).scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).toInt();
    }
};

const QString kUnpost = QStringLiteral("/rob/nalozi/razvanicenje");

TEST_F(RobLedgerSide, UnpostingPreviewsThenDeletesTheFinancialOrderWithTheGoodsOne)
{
    addLedgerLine(QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("1320"), {}, QStringLiteral("100.00"), QStringLiteral("0"), QStringLiteral("*"));
    // A second financial order of the same kind acts as a control. Deleting by kind alone would
    // take this line as well, and it is checked at the end.
    addLedgerLine(QStringLiteral("20"), QStringLiteral("3"), QStringLiteral("1320"), {}, QStringLiteral("5.00"), QStringLiteral("0"), QStringLiteral("*"));
    // Both orders were closed by that posting.
    test::demoYearDb(*s_server).execute(QStringLiteral("UPDATE rob_nalog_stat SET priprema = 't' WHERE vnal = 'KAL' AND nalog IN ('1', '3')"));
    // Unposting hands out no token. Instead the preview reports the financial kind it would
    // delete, and the caller sends it back as expected_fin_vnal.
    const ServerAnswer preview = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"preview", true}});
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_EQ(preview.body["fin_vnal"].toString(), QStringLiteral("20"));
    // PRI 1/1 went on as an e-invoice: the documents stay officialized.
    EXPECT_FALSE(preview.body["can_documents"].toBool());
    EXPECT_TRUE(preview.body["document_reason"].toString().contains(QStringLiteral("PRI 1/1"))) << preview.body["document_reason"].toString().toStdString();
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 1) << "the preview changed nothing";

    // Asks for the documents to be reopened as well, which the preview has just declared
    // impossible. The whole request is refused instead of carrying out the permitted part.
    const ServerAnswer withDocuments = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", true}, {"expected_fin_vnal", "20"}});
    EXPECT_EQ(withDocuments.status, 409);
    // The expected kind 10 does not match the 20 found by the preview. The refusal keeps a caller
    // with a wrong idea of the link from deleting a financial order.
    const ServerAnswer otherKind = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", false}, {"expected_fin_vnal", "10"}});
    EXPECT_EQ(otherKind.status, 409);
    // Checked after both refusals, before the valid request, so that the later drop to 0 can come
    // from that request alone.
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 1);

    const ServerAnswer done = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", false}, {"expected_fin_vnal", "20"}});
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_TRUE(done.body["ok"].toBool());
    EXPECT_TRUE(done.body["financial_deleted"].toBool());
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 0);
    // The neighbouring order 20/3 keeps its line although it has the same kind and the same
    // preparation mark.
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("3")), 1);
    // Relies on KAL/1 being the first row of the listing. The order's status is cleared, while the
    // next check shows its documents keeping theirs, as documents was sent as false.
    EXPECT_TRUE(get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}).body["rows"].toArray()[0].toObject()["status"].toString().isEmpty());
    EXPECT_FALSE(documents(QStringLiteral("KAL"), QStringLiteral("1"))[0].toObject()["status"].toString().trimmed().isEmpty());
    // With the order open again, even a preview has nothing to undo and is turned down.
    EXPECT_EQ(post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"preview", true}}).detail(), QStringLiteral("Nalog nije ozvaničen."));
}

TEST_F(RobLedgerSide, ThePartnerBalanceSumsTheOfficializedLinesExactly)
{
    // FAK 1/1 belongs to partner 40.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("   40"), QStringLiteral("100.10"), QStringLiteral("0"), QStringLiteral("*"));
    // This line writes the partner as "40" and the one before it as "   40"; both must count for
    // the same partner. On account 2020 they add up to 100.10 + 0.20 = 100.30 against 50.05, a
    // balance of 50.25. Sums like these are open to rounding drift in binary floating point, hence
    // the exact texts expected below.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("40"), QStringLiteral("0.20"), QStringLiteral("50.05"), QStringLiteral("*"));
    // Has no officialized mark, so its 999.00 must stay out of the sum.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("2020"), QStringLiteral("40"), QStringLiteral("999.00"), QStringLiteral("0"), QString());
    // A second account with only a credit side: 0 minus 0.10 gives the negative balance -0.10 and
    // a row of its own.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("4350"), QStringLiteral("40"), QStringLiteral("0"), QStringLiteral("0.10"), QStringLiteral("*"));
    // Belongs to partner 41 and must not leak into the balance of partner 40.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("41"), QStringLiteral("7.00"), QStringLiteral("0"), QStringLiteral("*"));
    // The request names a document and no partner. The server has to find partner 40 through the
    // document before it can sum the ledger.
    const ServerAnswer a = post(QStringLiteral("/fin/partner/stanje-dokumenta"), {{"source", QJsonObject{{"VRSTA", "FAK"}, {"SIFOJ", "   1"}, {"BROJ", "1"}}}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["partner"].toString(), QStringLiteral("40"));
    EXPECT_EQ(a.body["pos_god"].toString(), QStringLiteral("2026"));
    const QJsonArray rows = a.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // Amounts are decimal text with two decimals, never JSON numbers.
    EXPECT_EQ(rows[0].toObject(),
              (QJsonObject{{"konto", "2020"}, {"naziv", "Kupci u zemlji"}, {"duguje", "100.30"}, {"potrazuje", "50.05"}, {"saldo", "50.25"}}));
    // Comparing QJsonValue objects also checks the type, so a numeric 0 would fail where the text
    // "0.00" passes.
    EXPECT_EQ(rows[1].toObject()["duguje"], QJsonValue(QStringLiteral("0.00")));
    EXPECT_EQ(rows[1].toObject()["saldo"], QJsonValue(QStringLiteral("-0.10")));

    // A retail document has no partner to look up, which is reported as a bad request and not as
    // an empty balance.
    const ServerAnswer retail = post(QStringLiteral("/fin/partner/stanje-dokumenta"), {{"source", QJsonObject{{"VRSTA", "MP"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}}});
    EXPECT_EQ(retail.status, 400);
    EXPECT_EQ(retail.detail(), QStringLiteral("Dokument MP 2/1 nema poslovnog partnera."));
}

} // namespace

namespace {

using RobDocumentLinks = RobOperations;

// Shows the life of the rule list: a save must name the revision it was read at, gets a new one
// back, and makes the old one useless. The alias reuses the fixture class under its own suite
// name, and GoogleTest runs suite-wide set-up once for each suite name.
TEST_F(RobDocumentLinks, RulesAreReadSavedOverTheirRevisionAndChecked)
{
    const QString kRead = QStringLiteral("/rob/document-links/read");
    const QString kSave = QStringLiteral("/rob/document-links/save");
    const ServerAnswer first = post(kRead, {});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_TRUE(first.body["rules"].isArray());
    // The demo's seven goods kinds, the two one-letter kinds of the fiscal sales import and the levelling.
    EXPECT_EQ(first.body["catalog"].toArray().size(), 10);
    // QJsonObject returns its keys sorted, so the comparison with a fixed list does not depend on
    // the order in the answer.
    EXPECT_EQ(first.body["presets"].toObject().keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(first.body["erac"].toObject()["381"].toString(), QStringLiteral("Knjižno odobrenje"));
    const QString revision = first.body["revision"].toString();

    const QJsonArray rules{QJsonObject{{"vrsta", "MP"}, {"sign", "-"}, {"only_m", true}, {"erac", ""}, {"zeva", false}, {"fiscal", "P:1"}}};
    const ServerAnswer saved = post(kSave, {{"revision", revision}, {"rules", rules}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // A save that left the revision unchanged could not tell the stale save below from a current
    // one.
    EXPECT_NE(saved.body["revision"].toString(), revision);
    EXPECT_EQ(post(kRead, {}).body["rules"].toArray(), rules);

    // A save over the revision that was read before is refused and changes nothing.
    const ServerAnswer stale = post(kSave, {{"revision", revision}, {"rules", QJsonArray()}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(post(kRead, {}).body["rules"].toArray(), rules);

    const QJsonArray unknown{QJsonObject{{"vrsta", "XYZ"}, {"sign", "+"}}};
    // Uses the current revision, so the refusal can only concern the unknown kind. The message
    // counts rules from 1, which makes the first entry "Pravilo 1".
    const ServerAnswer refused = post(kSave, {{"revision", saved.body["revision"].toString()}, {"rules", unknown}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Pravilo 1: nepoznat dokument XYZ."));

    // Revision and rules would be acceptable from the supervisor; the operator behind the second
    // token is what turns this into 403.
    const ServerAnswer notSupervisor = post(kSave, {{"revision", saved.body["revision"].toString()}, {"rules", rules}}, s_token01);
    EXPECT_EQ(notSupervisor.status, 403);
}

} // namespace

namespace {

using RobFiscalHandOver = RobOperations;

TEST_F(RobFiscalHandOver, AReceiptIsPreparedFromTheDocumentLinkedAndUnlinked)
{
    const QString base = QStringLiteral("/auto-posting/pos/from-rob/");
    const QJsonObject key{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}};
    const ServerAnswer first = post(base + QStringLiteral("options"), key);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // A missing pos_id is how the options answer says that no receipt is linked to the document
    // yet. The same test for the field is used after the cancellation.
    EXPECT_FALSE(first.body.contains(QStringLiteral("pos_id")));
    ASSERT_EQ(first.body["cashes"].toArray().size(), 1);
    EXPECT_EQ(first.body["cashes"].toArray()[0].toObject()["kasa_id"].toString(), QStringLiteral("0001"));
    EXPECT_FALSE(first.body["days"].toArray().isEmpty());
    EXPECT_EQ(first.body["rule"].toObject()["fiscal"].toString(), QStringLiteral("P:0"));

    // A register of another warehouse is refused.
    QJsonObject elsewhere = key;
    elsewhere.insert(QStringLiteral("cash_auto"), 2);
    EXPECT_EQ(post(base + QStringLiteral("prepare"), elsewhere).status, 403);

    QJsonObject prepare = key;
    // The register is taken from the options and not written as a number, so the request uses one
    // that the server itself offered for this document's warehouse.
    prepare.insert(QStringLiteral("cash_auto"), first.body["cashes"].toArray()[0].toObject()["auto"]);
    const ServerAnswer prepared = post(base + QStringLiteral("prepare"), prepare);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString posId = prepared.body["pos_id"].toString();
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pos_lines WHERE pos_id = ?"), {posId}).toInt(), 9);
    // The receipt points to its journal day by day_auto, so the join shows which day the server
    // gave it when the request named none.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT d.datum FROM pos_days d JOIN pos_receipts r ON r.day_auto = d.auto WHERE r.pos_id = ?"), {posId}),
              QDate::currentDate().toString(Qt::ISODate)) << "no journal chosen: a new one of today";
    // The same request again meets a document that is already linked and is refused, so one goods
    // document cannot get two open receipts.
    EXPECT_EQ(post(base + QStringLiteral("prepare"), prepare).status, 409);

    const ServerAnswer linked = post(base + QStringLiteral("options"), key);
    EXPECT_EQ(linked.body["pos_id"].toString(), posId);
    EXPECT_FALSE(linked.body["source_changed"].toBool());
    // Raises the revision directly to imitate an edit of the goods document after the receipt was
    // prepared. The link must survive and report source_changed, and cancelling stays possible.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = 'MP' AND sifoj = '   2' AND broj = '1'"));
    const ServerAnswer changed = post(base + QStringLiteral("options"), key);
    EXPECT_TRUE(changed.body["source_changed"].toBool());
    EXPECT_TRUE(changed.body["can_cancel"].toBool());

    ASSERT_EQ(post(base + QStringLiteral("cancel"), {{"pos_id", posId}}).status, 200);
    EXPECT_FALSE(post(base + QStringLiteral("options"), key).body.contains(QStringLiteral("pos_id")));
    // Kept on record as cancelled, with its lines; the goods document is free for a new preparation.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM pos_receipts WHERE pos_id = ?"), {posId}), QStringLiteral("CANCELLED"));
    // Nine lines as after the preparation: cancelling changes the status and the link but deletes
    // none of the receipt's contents.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pos_lines WHERE pos_id = ?"), {posId}).toInt(), 9);
    // Repeats the body that was refused with 409 while the link existed. It succeeds now and must
    // produce a new receipt rather than revive the cancelled one.
    const ServerAnswer again = post(base + QStringLiteral("prepare"), prepare);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_NE(again.body["pos_id"].toString(), posId);
}

TEST_F(RobFiscalHandOver, ACancelledPreparationStaysOnRecordAndTakesNoMorePayments)
{
    const QString base = QStringLiteral("/auto-posting/pos/");
    const QJsonObject key{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}};
    // A preparation left by an earlier run is unlinked first: this one starts from a free document.
    const ServerAnswer options = post(base + QStringLiteral("from-rob/options"), key);
    ASSERT_EQ(options.status, 200) << options.detail().toStdString();
    // The previous test of the suite ends with a prepared receipt still linked. Left in place, it
    // would make the preparation below answer 409.
    if (options.body.contains(QStringLiteral("pos_id"))) {
        ASSERT_EQ(post(base + QStringLiteral("from-rob/cancel"), {{"pos_id", options.body["pos_id"]}}).status, 200);
    }

    QJsonObject prepare = key;
    prepare.insert(QStringLiteral("cash_auto"), options.body["cashes"].toArray()[0].toObject()["auto"]);
    const ServerAnswer prepared = post(base + QStringLiteral("from-rob/prepare"), prepare);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString posId = prepared.body["pos_id"].toString();

    // The payment as the receipt dialog sends it: over the receipt as last read.
    const auto pay = [&](const QString& cash) {
        // Reads the receipt anew for each payment, so revision and snapshot are current. A later
        // refusal then comes from the receipt's state and not from an outdated read.
        const ServerAnswer view = post(base + QStringLiteral("receipt/read"), {{"source", "SEF"}, {"pos_id", posId}});
        EXPECT_EQ(view.status, 200) << view.detail().toStdString();
        const QJsonObject document = view.body["document"].toObject();
        return post(base + QStringLiteral("payment/save"), {{"source", "SEF"},
                                                            {"pos_id", posId},
                                                            {"revision", document["revizija"]},
                                                            {"snapshot", view.body["snapshot"]},
                                                            {"payments", QJsonObject{{"Cash", cash}}},
                                                            {"advance", ""}});
    };
    // Shows first that the payment request itself is valid while the preparation is open; without
    // this the refusal after cancelling would prove little.
    const ServerAnswer open = pay(QStringLiteral("10"));
    ASSERT_EQ(open.status, 200) << "an open preparation takes its payment: " << open.detail().toStdString();

    ASSERT_EQ(post(base + QStringLiteral("from-rob/cancel"), {{"pos_id", posId}}).status, 200);
    // Offers 20 where 10 is stored, so that the final read can tell whether the refused amount was
    // written.
    const ServerAnswer cancelled = pay(QStringLiteral("20"));
    EXPECT_EQ(cancelled.status, 409);
    EXPECT_EQ(cancelled.detail(), QStringLiteral("Račun je zaključen i ne može se menjati."));
    const ServerAnswer stored = post(base + QStringLiteral("payment/read"), {{"source", "SEF"}, {"pos_id", posId}});
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    EXPECT_EQ(stored.body["payments"].toObject()["Cash"].toString(), QStringLiteral("10")) << "the cancelled preparation keeps what it had";
}

// A signed preparation is a fiscal receipt: its payments are what the device recorded. A server
// of its own, since the signed goods document cannot be prepared again by the suite's other tests.
TEST(RobFiscalHandOverSigned, ASignedPreparationTakesNoMorePayments)
{
    // The process belongs to this test alone and ends with it, so the signed document cannot
    // affect the shared demo firm.
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = zuv::server::test::login(server);
    const auto post = [&](const QString& route, QJsonObject body) {
        // Adds the source to every body sent through this helper, which lets the calls below leave
        // it out.
        body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
        return test::firmPost(server.url(), QStringLiteral("/auto-posting/pos/") + route, body, token);
    };
    const QJsonObject key{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}};
    const ServerAnswer options = post(QStringLiteral("from-rob/options"), key);
    ASSERT_EQ(options.status, 200) << options.detail().toStdString();
    QJsonObject prepare = key;
    prepare.insert(QStringLiteral("cash_auto"), options.body["cashes"].toArray()[0].toObject()["auto"]);
    const ServerAnswer prepared = post(QStringLiteral("from-rob/prepare"), prepare);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString posId = prepared.body["pos_id"].toString();

    // The receipt as last read, with the given arguments.
    const auto over = [&](QJsonObject arguments) {
        // Reads the receipt at the moment of each call. Payment and sending each need the revision
        // and snapshot that the step before them left behind.
        const ServerAnswer view = post(QStringLiteral("receipt/read"), {{"pos_id", posId}});
        EXPECT_EQ(view.status, 200) << view.detail().toStdString();
        arguments.insert(QStringLiteral("pos_id"), posId);
        arguments.insert(QStringLiteral("revision"), view.body["document"].toObject()["revizija"]);
        arguments.insert(QStringLiteral("snapshot"), view.body["snapshot"]);
        return arguments;
    };
    // Takes the total from the server so that the payment covers the receipt exactly before it is
    // sent for signing.
    const QString total = post(QStringLiteral("payment/read"), {{"pos_id", posId}}).body["total"].toString();
    ASSERT_FALSE(total.isEmpty());
    const ServerAnswer paid = post(QStringLiteral("payment/save"), over({{"payments", QJsonObject{{"Cash", total}}}, {"advance", ""}}));
    ASSERT_EQ(paid.status, 200) << paid.detail().toStdString();
    // The arguments are built by a new read after the payment was saved, since that save came
    // later than the read it was based on.
    const ServerAnswer sent = post(QStringLiteral("fiscal/send"), over({}));
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    // A non-empty pfr is taken as the sign that the receipt was signed. Without it the refusal
    // below would be tested on an open receipt.
    ASSERT_FALSE(sent.body["pfr"].toString().isEmpty());

    const QJsonObject signedPayments = post(QStringLiteral("payment/read"), {{"pos_id", posId}}).body["payments"].toObject();
    // The same amount by another means of payment, over a fresh read: neither the sum nor an
    // outdated revision gives a reason to refuse, which leaves the signed state.
    const ServerAnswer again = post(QStringLiteral("payment/save"), over({{"payments", QJsonObject{{"Card", total}}}, {"advance", ""}}));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.detail(), QStringLiteral("Račun je zaključen i ne može se menjati."));
    EXPECT_EQ(post(QStringLiteral("payment/read"), {{"pos_id", posId}}).body["payments"].toObject(), signedPayments)
        << "the signed payment stays";
}


} // namespace

namespace {

using RobRequisition = RobOperations;

TEST_F(RobRequisition, ATemplateIsKeptOverItsRevisionAndTheProposalIsFormedExactly)
{
    const ServerAnswer empty = get(QStringLiteral("/rob/trebovanje/template"), {});
    ASSERT_EQ(empty.status, 200) << empty.detail().toStdString();
    // Revision "0" stands for a template not stored yet, and the first save has to name it.
    EXPECT_EQ(empty.body["revision"].toString(), QStringLiteral("0"));
    const QJsonObject parameters{{"raw_mag", "   1"}, {"product_mag", "   2"}, {"only_bom", true}};
    const ServerAnswer stored = post(QStringLiteral("/rob/trebovanje/template"), {{"parameters", parameters}, {"revision", "0"}});
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    // Repeats the first save word for word. Its revision "0" is outdated by now, so even identical
    // parameters are refused.
    EXPECT_EQ(post(QStringLiteral("/rob/trebovanje/template"), {{"parameters", parameters}, {"revision", "0"}}).status, 409);
    EXPECT_EQ(get(QStringLiteral("/rob/trebovanje/template"), {}).body["parameters"].toObject(), parameters);

    // Two finished products of PRI 1/2 in the open order KAL/5.
    sql::Database db = test::demoYearDb(*s_server);
    // Turns the first two items of PRI 1/2 into products 1296, quantity 2, and 1297, quantity 1.
    // These fixed inputs are what the exact material quantities at the end are worked out from.
    db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1296', kolicina = '2' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 1"));
    db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1297', kolicina = '1' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 2"));
    const QJsonObject body{{"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "5"}, {"VRSTA", "PRI"}, {"SIFOJ", "   1"}, {"BROJ", "2"}}},
                           {"single", true},
                           {"parameters", parameters}};
    ServerAnswer first;
    const QJsonObject apply = preview(QStringLiteral("/rob/trebovanje"), body, &first);
    EXPECT_EQ(first.body["source_count"].toInt(), 1);
    const QJsonArray proposed = first.body["documents"].toArray();
    // The proposal consists of two documents, and the assertion comes first because both are then
    // read by position.
    ASSERT_EQ(proposed.size(), 2);
    // Materials are requisitioned from raw_mag and products received into product_mag, as the
    // parameters say: four material lines for internal number 1 and two product lines for 2.
    EXPECT_EQ(proposed[0].toObject(), (QJsonObject{{"vrsta", "TRE"}, {"sifoj", "   1"}, {"count", 4}}));
    EXPECT_EQ(proposed[1].toObject(), (QJsonObject{{"vrsta", "PRI"}, {"sifoj", "   2"}, {"count", 2}}));
    const int before = documents(QStringLiteral("KAL"), QStringLiteral("5")).size();
    const ServerAnswer done = post(QStringLiteral("/rob/trebovanje"), apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["documents"].toArray().size(), 2);
    // Both new documents land in the source's own order, KAL/5.
    EXPECT_EQ(documents(QStringLiteral("KAL"), QStringLiteral("5")).size(), before + 2);
    const QJsonObject tre = done.body["documents"].toArray()[0].toObject();
    QStringList quantities;
    // Joins code and quantity into one text per item, such as "1003=6.500", and sorts by line
    // number. One comparison thus covers the codes, their order and the three decimals of the
    // stored quantities, and the four entries match the count that the preview gave.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) || '=' || kolicina FROM rob_stavke WHERE vrsta = 'TRE' AND sifoj = ? "
                                                        "AND broj = ? ORDER BY rbr"),
                                         {tre["SIFOJ"].toString(), tre["BROJ"].toString()}))
        quantities.append(r[0]);
    EXPECT_EQ(quantities, (QStringList{"1002=3.000", "1003=6.500", "1004=9.500", "1005=3.500"}));
    EXPECT_EQ(post(QStringLiteral("/rob/trebovanje"), apply).status, 409) << "a spent token forms nothing twice";
}

} // namespace

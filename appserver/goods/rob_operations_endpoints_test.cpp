// The goods operations of zuv_server in their two phases, against a demo firm of their own: what a
// preview promises, what the apply does, and every way an apply is refused.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "legacy/interpreter/zuv_number.h"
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

namespace {

class RobOperations : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // The first phase; the body with its token, ready for the second.
    static QJsonObject preview(const QString& path, QJsonObject body, ServerAnswer* answer = nullptr)
    {
        body.insert(QStringLiteral("preview"), true);
        const ServerAnswer a = post(path, body);
        if (answer)
            *answer = a;
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        EXPECT_FALSE(a.body.value(QStringLiteral("preview_token")).toString().isEmpty());
        body.insert(QStringLiteral("preview"), false);
        body.insert(QStringLiteral("preview_token"), a.body.value(QStringLiteral("preview_token")));
        return body;
    }
    static QJsonArray documents(const QString& vnal, const QString& nalog)
    {
        return get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", vnal}, {"nalog", nalog}}).body.value(QStringLiteral("rows")).toArray();
    }
    static QStringList documentKeys(const QString& vnal, const QString& nalog)
    {
        QStringList keys;
        for (const QJsonValue& d : documents(vnal, nalog))
            keys.append(d["vrsta"].toString() + u' ' + d["sifoj"].toString().trimmed() + u'/' + d["broj"].toString().trimmed());
        return keys;
    }
    static QJsonArray items(const QString& vrsta, const QString& sifoj, const QString& broj)
    {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", vrsta}, {"sifoj", sifoj}, {"broj", broj}}).body.value(QStringLiteral("rows")).toArray();
    }
    // The storno of FAK 1/1 into OTP/2 formed, both phases: the formed document's number (empty when refused).
    static QString formStornoOfTheFirstInvoice()
    {
        ServerAnswer first;
        const QJsonObject apply = preview(kStornoPath, stornoBody(QStringLiteral("1")), &first);
        const ServerAnswer done = post(kStornoPath, apply);
        EXPECT_EQ(done.status, 200) << done.detail().toStdString();
        return done.status == 200 ? first.body["document"].toObject()["BROJ"].toString() : QString();
    }
    // A formed FAK of warehouse 1 removed with its items.
    static void removeInvoice(sql::Database& db, const QString& broj)
    {
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj});
        db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj});
    }
    static inline const QString kStornoPath = QStringLiteral("/rob/nalozi/storno");
    static QJsonObject stornoBody(const QString& broj, const QString& nalog = QStringLiteral("2"))
    {
        return {{"source", QJsonObject{{"SIFOJ", "   1"}, {"VRSTA", "FAK"}, {"BROJ", broj}}},
                {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", nalog}}}};
    }

};

const QString kStorno = QStringLiteral("/rob/nalozi/storno");
const QString kOperation = QStringLiteral("/rob/nalozi/operation");

TEST_F(RobOperations, StornoOfAnOfficializedDocumentNegatesItsItemsOnce)
{
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("2")).size();
    ServerAnswer first;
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

    const QJsonArray original = items(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1"));
    const QJsonArray reversed = items(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("3"));
    ASSERT_EQ(reversed.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        EXPECT_EQ(reversed[i]["sifra"].toString(), original[i]["sifra"].toString());
        EXPECT_EQ(reversed[i]["kolicina"].toString(), u'-' + original[i]["kolicina"].toString()) << i;
        EXPECT_EQ(reversed[i]["cena"].toString(), original[i]["cena"].toString()) << i;
    }

    // The token worked once.
    const ServerAnswer replay = post(kStorno, apply);
    EXPECT_EQ(replay.status, 409);
    EXPECT_EQ(replay.detail(), QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("2")).size(), before + 1);
}

// A storno is dated by its order, never before the document it reverses, and links that
// document by its own number (the invoice's "PO-1/2026", not the internal 1).
TEST_F(RobOperations, AStornoNeverPrecedesItsSourceAndLinksItsDocumentNumber)
{
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) "
                              "SELECT MAX(CAST(auto AS INTEGER)) + 1, 'OTP', '9', '2026-01-10', 'Raniji nalog', MAX(_rev) + 1 FROM r_nalog"));
    const auto removeOrder = qScopeGuard([&] { db.execute(QStringLiteral("DELETE FROM r_nalog WHERE TRIM(vnal) = 'OTP' AND TRIM(brnal) = '9'")); });
    QJsonObject early = stornoBody(QStringLiteral("1"), QStringLiteral("9"));
    early.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kStorno, early);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Storno ne može biti pre dokumenta koji stornira: izaberite nalog sa datumom 02.03.2026 ili kasnijim."));

    const QString broj = formStornoOfTheFirstInvoice();
    ASSERT_FALSE(broj.isEmpty());
    const QStringList storno =
        db.query(QStringLiteral("SELECT datum, brdok FROM rob_dokumenti WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj}).value(0);
    ASSERT_EQ(storno.size(), 2);
    EXPECT_EQ(storno[0], QStringLiteral("2026-03-06")) << "the order's date, after the source's 2 March";
    EXPECT_EQ(storno[1].trimmed(), QStringLiteral("PO-1/2026"));
    removeInvoice(db, broj);
}

TEST_F(RobOperations, AStornoTakesBackTheAdvancesItsSourceSettled)
{
    sql::Database db = test::demoYearDb(*s_server);
    const QString source = QStringLiteral("vrsta = 'FAK' AND sifoj = '   1' AND broj = '1'");
    const QStringList kept = db.query(QStringLiteral("SELECT nkp_2, nkp_3, advance_rows FROM rob_dokumenti WHERE ") + source).value(0);
    ASSERT_EQ(kept.size(), 3);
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
    EXPECT_EQ(QJsonDocument::fromJson(storno[2].toUtf8()).array(),
              QJsonDocument::fromJson(R"([{"rbr":1,"brav":"AV-7","datum":"2026-02-01","osn_o":"-1000.00","pdv_o":"-200.00","osn_p":"0.00",)"
                                      R"("pdv_p":{"$number":"0"},"bezpor":50,"rezon":"PDV-RS-33"}])")
                  .array());
    removeInvoice(db, broj);
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET nkp_2 = ?, nkp_3 = ?, advance_rows = ? WHERE ") + source, {kept[0], kept[1], kept[2]});
}

TEST_F(RobOperations, AnApplyIsRefusedWhenTheDataChangedSinceThePreview)
{
    // A new document of the same kind takes the number the preview promised.
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/dokument/save"),
                   {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "2"}, {"sifoj", "1"}, {"vrsta", "FAK"}, {"broj", "40"},
                    {"sifpp", "7"}, {"datum", "01.03.2026"}, {"brdok", "PO-40"}})
                  .status,
              200);
    const ServerAnswer refused = post(kStorno, apply);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    EXPECT_TRUE(documents(QStringLiteral("OTP"), QStringLiteral("6")).isEmpty());
    // The refused token is spent: only a new preview goes on.
    EXPECT_EQ(post(kStorno, apply).status, 409);
    const ServerAnswer again = post(kStorno, preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6"))));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), 1);
}

TEST_F(RobOperations, ATokenServesOnlyItsOperatorAndItsExactRequest)
{
    QJsonObject apply = preview(kOperation, {{"action", "document_move"},
                                             {"source", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "4"}, {"VRSTA", "TRE"}, {"SIFOJ", "3"}, {"BROJ", "1"}}},
                                             {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "6"}}}});
    const ServerAnswer foreign = post(kOperation, apply, s_token01);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.detail(), QStringLiteral("Pregled operacije pripada drugom operateru, firmi ili godini."));

    QJsonObject other = apply;
    other.insert(QStringLiteral("target"), QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}});
    const ServerAnswer changed = post(kOperation, other);
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.detail(), QStringLiteral("Zahtev se razlikuje od pregledanog. Pokrenite pregled ponovo."));

    QJsonObject noToken = apply;
    noToken.remove(QStringLiteral("preview_token"));
    EXPECT_EQ(post(kOperation, noToken).status, 400);

    // Neither refusal spent the owner's token.
    const ServerAnswer moved = post(kOperation, apply);
    ASSERT_EQ(moved.status, 200) << moved.detail().toStdString();
    EXPECT_EQ(moved.body["target"].toObject()["NALOG"].toString(), QStringLiteral("6"));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("6")).contains(QStringLiteral("TRE 3/1")));
    EXPECT_FALSE(documentKeys(QStringLiteral("OTP"), QStringLiteral("4")).contains(QStringLiteral("TRE 3/1")));
}

TEST_F(RobOperations, TwoAppliesAtOnceWithOneTokenFormOneDocument)
{
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("6")).size();
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    int statuses[2] = {0, 0};
    std::thread first([&] { statuses[0] = post(kStorno, apply).status; });
    std::thread second([&] { statuses[1] = post(kStorno, apply).status; });
    first.join();
    second.join();
    EXPECT_EQ(std::min(statuses[0], statuses[1]), 200);
    EXPECT_EQ(std::max(statuses[0], statuses[1]), 409);
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), before + 1);
}

TEST_F(RobOperations, AnExpiredPreviewIsRefusedAndSpent)
{
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    {
        sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        year.execute(QStringLiteral("UPDATE rob_operation_tokens SET expires_at = 0"), {});
    }
    const int before = documents(QStringLiteral("OTP"), QStringLiteral("6")).size();
    const ServerAnswer late = post(kStorno, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Pregled operacije je istekao. Pokrenite pregled ponovo."));
    EXPECT_EQ(post(kStorno, apply).detail(), QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    EXPECT_EQ(documents(QStringLiteral("OTP"), QStringLiteral("6")).size(), before);
}

TEST_F(RobOperations, AReadOnlyFirmGetsNeitherPreviewNorApply)
{
    const QJsonObject apply = preview(kStorno, stornoBody(QStringLiteral("1"), QStringLiteral("6")));
    const auto readonly = [](int on) {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '00'"), {on});
    };
    readonly(1);
    QJsonObject first = stornoBody(QStringLiteral("1"), QStringLiteral("6"));
    first.insert(QStringLiteral("preview"), true);
    const ServerAnswer refusedPreview = post(kStorno, first);
    const ServerAnswer refusedApply = post(kStorno, apply);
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
    struct Case
    {
        const char* name;
        QString path;
        QJsonObject body;
        int status;
        QString detail;
    };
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
        QJsonObject body = c.body;
        body.insert(QStringLiteral("preview"), true);
        const ServerAnswer a = post(c.path, body);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.detail().toStdString();
        EXPECT_EQ(a.detail(), c.detail) << c.name;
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
    EXPECT_EQ(first.body["count"].toInt(), 1);
    const ServerAnswer done = post(kOperation, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["target"].toObject(), (QJsonObject{{"VNAL", "KAL"}, {"NALOG", "55"}}));
    EXPECT_EQ(documentKeys(QStringLiteral("KAL"), QStringLiteral("55")), QStringList{QStringLiteral("PRI 1/2")});
    EXPECT_TRUE(documents(QStringLiteral("KAL"), QStringLiteral("5")).isEmpty());
    QStringList orders;
    for (const QJsonValue& o : get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}).body["rows"].toArray())
        orders.append(o["nalog"].toString());
    EXPECT_TRUE(orders.contains(QStringLiteral("55")));
    EXPECT_FALSE(orders.contains(QStringLiteral("5")));
}

TEST_F(RobOperations, CopyKeepsTheSourceAndConversionReplacesIt)
{
    const QJsonObject source{{"VNAL", "KAL"}, {"NALOG", "3"}, {"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "3"}};
    const int count = items(QStringLiteral("KAL"), QStringLiteral("   1"), QStringLiteral("3")).size();
    ServerAnswer first;
    const QJsonObject copy = preview(kOperation,
                                     {{"action", "document_copy"}, {"source", source},
                                      {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "60"}, {"price_from", "1"},
                                                             {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "4"}}}},
                                     &first);
    EXPECT_EQ(first.body["count"].toInt(), count);
    const ServerAnswer copied = post(kOperation, copy);
    ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
    EXPECT_EQ(copied.body["document"].toObject()["BROJ"].toString(), QStringLiteral("60"));
    EXPECT_TRUE(documentKeys(QStringLiteral("KAL"), QStringLiteral("3")).contains(QStringLiteral("KAL 1/3")));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("4")).contains(QStringLiteral("PRI 1/60")));
    EXPECT_EQ(items(QStringLiteral("PRI"), QStringLiteral("   1"), QStringLiteral("60")).size(), count);

    const QJsonObject convert = preview(kOperation, {{"action", "document_convert"}, {"source", source},
                                                     {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "61"}, {"price_from", "1"},
                                                                            {"price_to", "1"}, {"VNAL", "KAL"}, {"NALOG", "3"}}}});
    const ServerAnswer converted = post(kOperation, convert);
    ASSERT_EQ(converted.status, 200) << converted.detail().toStdString();
    const QStringList after = documentKeys(QStringLiteral("KAL"), QStringLiteral("3"));
    EXPECT_FALSE(after.contains(QStringLiteral("KAL 1/3")));
    EXPECT_TRUE(after.contains(QStringLiteral("PRI 1/61")));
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
        const QStringList columns = db.columns(QStringLiteral("rob_dokumenti"));
        const auto rows = db.query(QStringLiteral("SELECT * FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {vrsta, sifoj, broj});
        QMap<QString, QString> out;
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
        db.execute(QStringLiteral("ALTER TABLE rob_dokumenti ADD COLUMN napomena_kupca TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET napomena_kupca = 'Isporuka pre podne', text_m2 = 'Drugi deo opisa', "
                                  "fiscal_number = 'AB12-1', sef_linked = 1, erac_mark = 'eR' WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'"));
    }
    const QMap<QString, QString> source = header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("2"));
    ASSERT_FALSE(source.isEmpty());
    const QJsonArray advances = get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "2"}})
                                    .body["header"].toObject()["advance_rows"].toArray();
    ASSERT_EQ(advances.size(), 1);

    const QJsonObject convert = preview(kOperation, {{"action", "document_convert"},
                                                     {"source", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}, {"VRSTA", "FAK"}, {"SIFOJ", "1"}, {"BROJ", "2"}}},
                                                     {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "OTP"}, {"BROJ", "70"}, {"price_from", "1"},
                                                                            {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "2"}}}});
    const ServerAnswer converted = post(kOperation, convert);
    ASSERT_EQ(converted.status, 200) << converted.detail().toStdString();
    EXPECT_TRUE(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("2")).isEmpty());

    const QMap<QString, QString> made = header(QStringLiteral("OTP"), QStringLiteral("   1"), QStringLiteral("70"));
    ASSERT_EQ(made.keys(), source.keys());
    // What the operation gives the new document; its links and revisions start anew.
    const QMap<QString, QString> changed{{"vrsta", "OTP"},        {"broj", "70"},         {"status", ""},       {"revision", "1"},
                                         {"fiscal_number", ""},   {"sef_linked", "0"},    {"erac_mark", ""},    {"advance_revision", "1"}};
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        EXPECT_EQ(made.value(it.key()), changed.value(it.key(), it.value())) << it.key().toStdString();
    EXPECT_EQ(made.value(QStringLiteral("napomena_kupca")), QStringLiteral("Isporuka pre podne"));
    EXPECT_EQ(made.value(QStringLiteral("nkp_2")), QStringLiteral("1200.00"));
    const QJsonObject shown =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "OTP"}, {"sifoj", "1"}, {"broj", "70"}}).body["header"].toObject();
    EXPECT_EQ(shown["advance_rows"].toArray(), advances);
    EXPECT_EQ(shown["datval"].toString(), source.value(QStringLiteral("datval")));
    EXPECT_EQ(shown["fak_yn"].toString(), QStringLiteral("D"));
}

// A copy is a new document: it does not take its source's own number, which a conversion keeps.
TEST_F(RobDocumentCopies, ACopyOfAnInvoiceLeavesItsNumberToTheInvoice)
{
    const QJsonObject source{{"VNAL", "OTP"}, {"NALOG", "2"}, {"VRSTA", "FAK"}, {"SIFOJ", "1"}, {"BROJ", "1"}};
    ASSERT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1")).value(QStringLiteral("brdok")), QStringLiteral("PO-1/2026"));
    const QJsonObject copy = preview(kOperation, {{"action", "document_copy"}, {"source", source},
                                                  {"target", QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "FAK"}, {"BROJ", "71"}, {"price_from", "1"},
                                                                         {"price_to", "1"}, {"VNAL", "OTP"}, {"NALOG", "2"}}}});
    const ServerAnswer copied = post(kOperation, copy);
    ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
    EXPECT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("71")).value(QStringLiteral("brdok")), QString());
    EXPECT_EQ(header(QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("1")).value(QStringLiteral("brdok")), QStringLiteral("PO-1/2026"));
}

TEST_F(RobDocumentCopies, ADocumentIsNotPlacedInAnOrderOlderThanItself)
{
    // PRI 1/2 of KAL/5 is dated 15 June; KAL/3 is of 9 April.
    const QJsonObject source{{"VNAL", "KAL"}, {"NALOG", "5"}, {"VRSTA", "PRI"}, {"SIFOJ", "1"}, {"BROJ", "2"}};
    const QJsonObject copyTarget{{"SIFOJ", "1"}, {"VRSTA", "PRI"}, {"BROJ", "80"}, {"price_from", "1"}, {"price_to", "1"}, {"VNAL", "KAL"}, {"NALOG", "3"}};
    const QStringList older = documentKeys(QStringLiteral("KAL"), QStringLiteral("3"));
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
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "edit"}, {"vnal", "OTP"}, {"nalog", "6"}, {"datum", "01.06.2026"}}).status, 200);
    const ServerAnswer late = post(kOperation, move);
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.detail(), QStringLiteral("Datum dokumenta nije ispravan ili je noviji od datuma naloga."));
    EXPECT_EQ(documentKeys(QStringLiteral("KAL"), QStringLiteral("3")), older);
    EXPECT_TRUE(documentKeys(QStringLiteral("KAL"), QStringLiteral("5")).contains(QStringLiteral("PRI 1/2")));
    EXPECT_TRUE(documentKeys(QStringLiteral("OTP"), QStringLiteral("6")).isEmpty());
}

} // namespace

namespace {

// The bulk item operations over a fixture document whose items the test sets itself: KAL 2/1 of the
// open order KAL/3, three items.
class RobItemOperations : public RobOperations
{
protected:
    static sql::Database yearDb() { return test::demoYearDb(*s_server); }
    static void setItems(const QList<QStringList>& rows) { test::setFixtureItems(*s_server, rows); }
    static QList<QStringList> stored() { return test::fixtureItems(*s_server); }
    static QJsonObject body(const QString& action, const QJsonObject& parameters, int selected = 1)
    {
        return {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                {"action", action},
                {"selected_rbr", selected},
                {"parameters", parameters}};
    }
};

const QString kItems = QStringLiteral("/rob/dokument/stavke/operation");
const QString kItemInfo = QStringLiteral("/rob/dokument/stavke/info");

TEST_F(RobItemOperations, EachBulkChangeGivesExactDecimals)
{
    const QList<QStringList> fixture{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}};
    const struct
    {
        const char* action;
        QJsonObject parameters;
        int selected;
        int count;
        QList<QStringList> expected;
    } cases[] = {
        {"quantity", {{"coefficient", "1,5"}, {"mode", "M"}}, 1, 3, {{"3.000", "10.05", "0"}, {"2.250", "3.33", "5"}, {"4.500", "0.10", "0"}}},
        {"quantity", {{"coefficient", "3"}, {"mode", "D"}}, 1, 3, {{"0.667", "10.05", "0"}, {"0.500", "3.33", "5"}, {"1.000", "0.10", "0"}}},
        // 10.05 × 1.1 is 11.055 exactly: half away from zero, never a binary 11.05.
        {"price", {{"coefficient", "1,1"}, {"mode", "M"}, {"amount", "0"}, {"price_source", "entered"}, {"field", "cena"}}, 1, 3,
         {{"2", "11.06", "0"}, {"1.5", "3.66", "5"}, {"3", "0.11", "0"}}},
        {"price", {{"coefficient", "0"}, {"mode", "M"}, {"amount", "-0,05"}, {"price_source", "entered"}, {"field", "cena"}}, 1, 3,
         {{"2", "10.00", "0"}, {"1.5", "3.28", "5"}, {"3", "0.05", "0"}}},
        {"discount_delta", {{"delta", "2,5"}}, 1, 3, {{"2", "10.05", "2.50"}, {"1.5", "3.33", "7.50"}, {"3", "0.10", "2.50"}}},
        // 2.5395 of a document worth 25.395 is 10 % on every position.
        {"discount_amount", {{"amount", "2.5395"}, {"scale", false}, {"second", false}}, 1, 3,
         {{"2", "10.05", "10.0000"}, {"1.5", "3.33", "10.0000"}, {"3", "0.10", "10.0000"}}},
        {"round_price", {{"decimals", "0"}}, 1, 3, {{"2", "10.00", "0"}, {"1.5", "3.00", "5"}, {"3", "0.00", "0"}}},
        {"copy_fields", {{"fields", QJsonArray{"RABAT"}}}, 2, 2, {{"2", "10.05", "5"}, {"1.5", "3.33", "5"}, {"3", "0.10", "5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        setItems(fixture);
        ServerAnswer first;
        const QJsonObject apply = preview(kItems, body(QString::fromLatin1(c.action), c.parameters, c.selected), &first);
        EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), c.count);
        EXPECT_EQ(stored(), fixture) << "the preview changed nothing";
        const ServerAnswer done = post(kItems, apply);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        EXPECT_EQ(stored(), c.expected);
    }
}

TEST_F(RobItemOperations, ACopyCarriesTheMarginAndTheSecondDiscountAsTheItemHoldsThem)
{
    setItems({{"2", "10.05", "7"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    sql::Database db = yearDb();
    const QList<QStringList> before = db.query(QStringLiteral("SELECT rbr, extra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    const auto setExtra = [&db](int rbr, const QString& extra) {
        db.execute(QStringLiteral("UPDATE rob_stavke SET extra = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"), {extra, rbr});
    };
    setExtra(1, QStringLiteral(R"({"marza":{"$number":"12.5000"},"rabat2":"3"})"));
    setExtra(2, QStringLiteral(R"({"opis":"Uz stavku","marza":"1"})"));
    setExtra(3, QStringLiteral("{}"));
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, body(QStringLiteral("copy_fields"), {{"fields", QJsonArray{"MARZA", "RABAT2"}}}, 1), &first);
    EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), 2);
    const ServerAnswer done = post(kItems, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    const QList<QStringList> extras = db.query(QStringLiteral("SELECT json_extract(extra, '$.marza.\"$number\"'), json_extract(extra, '$.rabat2'), "
                                                              "COALESCE(json_extract(extra, '$.opis'), '') FROM rob_stavke WHERE vrsta = 'KAL' "
                                                              "AND sifoj = '   2' AND broj = '1' ORDER BY rbr LIMIT 3"));
    EXPECT_EQ(extras, (QList<QStringList>{{"12.5000", "3", ""}, {"12.5000", "3", "Uz stavku"}, {"12.5000", "3", ""}}));
    EXPECT_EQ(stored().mid(0, 3), (QList<QStringList>{{"2", "10.05", "7"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}})) << "the discount was not asked";
    // The document shows the copied values on its items.
    const QJsonArray rows = items(QStringLiteral("KAL"), QStringLiteral("   2"), QStringLiteral("1"));
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("marza")).toString(), QStringLiteral("12.5000"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("rabat2")).toString(), QStringLiteral("3"));

    QJsonObject unknown = body(QStringLiteral("copy_fields"), {{"fields", QJsonArray{"CENA"}}}, 1);
    unknown.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kItems, unknown);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Stavke ovog dokumenta nemaju polje CENA."));
    for (const QStringList& r : before)
        setExtra(r[0].toInt(), r[1]);
}

TEST_F(RobItemOperations, FillsAddItemsAfterTheLastOne)
{
    const qsizetype before = stored().size();
    // A piece of article 1296 takes 1.5, 2.5 and 3.5 of articles 1002 to 1004.
    const QJsonObject bom = preview(kItems, body(QStringLiteral("bom"), {{"product", "1296"}, {"quantity", "2"}}));
    ASSERT_EQ(post(kItems, bom).status, 200);
    const QList<QStringList> afterBom = stored();
    ASSERT_EQ(afterBom.size(), before + 3);
    EXPECT_EQ(afterBom[before][0], QStringLiteral("3.000"));
    EXPECT_EQ(afterBom[before + 2][0], QStringLiteral("7.000"));

    ServerAnswer first;
    const QJsonObject goods = preview(kItems, body(QStringLiteral("from_goods"), {{"sifra_od", "1010"}, {"sifra_do", "1014"}}), &first);
    EXPECT_EQ(first.body.value(QStringLiteral("count")).toInt(), 5);
    ASSERT_EQ(post(kItems, goods).status, 200);
    EXPECT_EQ(stored().size(), afterBom.size() + 5);
}

TEST_F(RobItemOperations, RefusesWhatMayNotChangeAndAnApplyOverChangedItems)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const QJsonObject both = body(QStringLiteral("price"), {{"coefficient", "2"}, {"amount", "1"}, {"price_source", "entered"}});
    QJsonObject bothPreview = both;
    bothPreview.insert(QStringLiteral("preview"), true);
    const ServerAnswer refused = post(kItems, bothPreview);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Unesite koeficijent ili iznos, ne oba."));

    QJsonObject official = body(QStringLiteral("quantity"), {{"coefficient", "2"}});
    official.insert(QStringLiteral("source"), QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}});
    official.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, official).status, 409);

    // An item edited between the preview and the apply: nothing is changed.
    const QJsonObject apply = preview(kItems, body(QStringLiteral("quantity"), {{"coefficient", "2"}, {"mode", "M"}}));
    setItems({{"4", "10.05", "0"}});
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    EXPECT_EQ(stored()[0][0], QStringLiteral("4"));
}

// The amounts of the bulk item changes, on the fixture document's three items alone.
class RobItemAmounts : public RobItemOperations
{
protected:
    static QJsonObject totals()
    {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   2"}, {"broj", "1"}}).body.value(QStringLiteral("totals")).toObject();
    }
    static void apply(const QString& action, const QJsonObject& parameters)
    {
        const ServerAnswer done = post(kItems, preview(kItems, body(action, parameters)));
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    }
};

TEST_F(RobItemAmounts, ADistributedDiscountAddsUpToTheAmountToTheCent)
{
    const struct
    {
        const char* name;
        QList<QStringList> items;
        const char* amount;
        QStringList percents;
    } cases[] = {
        // A third each would give 0.33 three times; the cent left goes to the first item.
        {"1.00 over three items of 1.00", {{"1", "1.00", "0"}, {"1", "1.00", "0"}, {"1", "1.00", "0"}}, "1.00", {"34.0000", "33.0000", "33.0000"}},
        // Shares 0.0791, 0.0197 and 0.0012: rounded down 0.07, 0.01 and 0; the two cents left go to
        // the second and the first, which lost the most.
        {"0.10 over 20.10, 5.00 and 0.30", {{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}}, "0,10", {"0.3980", "0.4000", "0.0000"}},
        {"the whole value", {{"1", "1.00", "0"}, {"1", "1.00", "0"}, {"1", "1.00", "0"}}, "3.00", {"100.0000", "100.0000", "100.0000"}},
        // At this size a cent is a percentage of seven places (0.34 from 0.0000113, 0.33 from
        // 0.000011): the shares come back whole, not three times 0.33.
        {"1.00 over three items of 3,000,000.00", {{"1", "3000000.00", "0"}, {"1", "3000000.00", "0"}, {"1", "3000000.00", "0"}}, "1.00",
         {"0.0000113", "0.000011", "0.000011"}},
        // Items of the largest value an item holds: a cent is a percentage of twelve places.
        {"two cents over three items of 999,999,999,999.99",
         {{"1", "999999999999.99", "0"}, {"1", "999999999999.99", "0"}, {"1", "999999999999.99", "0"}}, "0.02",
         {"0.000000000001", "0.000000000001", "0.0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(c.items);
        apply(QStringLiteral("discount_amount"), {{"amount", c.amount}, {"scale", false}, {"second", false}});
        QStringList percents;
        for (const QStringList& item : stored())
            percents.append(item[2]);
        EXPECT_EQ(percents, c.percents);
        EXPECT_EQ(totals().value(QStringLiteral("rabat")).toString(),
                  ZuvNumber::parse(QString::fromLatin1(c.amount).replace(u',', u'.')).round(2).fixed(2));
    }
}

// The discount scale of the fixture document's partner and the second discount.
class RobItemScale : public RobItemAmounts
{
protected:
    static QString partner()
    {
        return yearDb().scalar(QStringLiteral("SELECT TRIM(sifpp) FROM rob_dokumenti WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    }
    static ServerAnswer saveScale(const QJsonArray& rows)
    {
        const ServerAnswer read = get(kScale, {{"sifpp", partner()}});
        EXPECT_EQ(read.status, 200) << read.detail().toStdString();
        return post(kScale, {{"sifpp", partner()}, {"revision", read.body.value(QStringLiteral("revision"))}, {"rows", rows}});
    }
    static QJsonObject step(const char* from, const char* rabat) { return {{"od_iznosa", from}, {"rabat", rabat}}; }
    static inline const QString kScale = QStringLiteral("/rob/partner/rabatna-skala");
};

TEST_F(RobItemScale, TheScaleAndTheSecondDiscountAreDistributedToTheCent)
{
    ASSERT_FALSE(partner().isEmpty());
    const ServerAnswer saved = saveScale({step("0", "2"), step("25", "4"), step("100,00", "10")});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value(QStringLiteral("rows")).toArray(),
              (QJsonArray{step("0.00", "2.00"), step("25.00", "4.00"), step("100.00", "10.00")}));
    const QList<QStringList> fixture{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}};
    const struct
    {
        const char* name;
        QJsonObject parameters;
        const char* scalePercent; // empty without the scale
        QStringList first, second;
    } cases[] = {
        // Worth 20.10 + 5.00 + 0.30 = 25.40, the document reaches the 25.00 threshold: 4 % is 1.02;
        // shares 0.8071, 0.2007 and 0.0120 rounded down give 1.01, the cent left goes to the first item.
        {"the scale on the first discount", {{"scale", true}, {"amount", "0"}, {"second", false}}, "4.00",
         {"4.0299", "4.0000", "3.3333"}, {"", "", ""}},
        // After the first discount the items are worth 20.10, 4.75 and 0.30; 2.52 of 25.15: shares
        // 2.01, 0.4759 and 0.0300, the cent left to the second item.
        {"an amount on the second discount", {{"scale", false}, {"amount", "2,52"}, {"second", true}}, "",
         {"0", "5", "0"}, {"10.0000", "10.1053", "10.0000"}},
        // 25.15 is past 25.00 as well: 4 % of it is 1.01 (1.006 to the cent).
        {"the scale on the second discount", {{"scale", true}, {"amount", ""}, {"second", true}}, "4.00",
         {"0", "5", "0"}, {"4.0299", "4.0000", "3.3333"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(fixture);
        sql::Database db = yearDb();
        db.execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
        ServerAnswer first;
        const QJsonObject applyBody = preview(kItems, body(QStringLiteral("discount_amount"), c.parameters), &first);
        EXPECT_EQ(first.body.value(QStringLiteral("scale_percent")).toString(), QString::fromLatin1(c.scalePercent));
        const ServerAnswer done = post(kItems, applyBody);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        QStringList percents;
        for (const QStringList& item : stored().mid(0, 3))
            percents.append(item[2]);
        EXPECT_EQ(percents, c.first);
        const QList<QStringList> extras = db.query(QStringLiteral("SELECT COALESCE(json_extract(extra, '$.rabat2.\"$number\"'), '') FROM rob_stavke "
                                                                  "WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' ORDER BY rbr LIMIT 3"));
        QStringList seconds;
        for (const QStringList& r : extras)
            seconds.append(r[0]);
        EXPECT_EQ(seconds, c.second);
    }
    // The document's totals take rabat II off what the first discount left, item by item, before VAT:
    // 20.10 - 2.01, 4.75 - 0.48 and 0.30 - 0.03 leave 22.63, on which 20 % gives 3.62 + 0.85 + 0.05.
    setItems(fixture);
    const QList<QStringList> rates =
        yearDb().query(QStringLiteral("SELECT rbr, porez FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}', porez = '20' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    apply(QStringLiteral("discount_amount"), {{"scale", false}, {"amount", "2,52"}, {"second", true}});
    const QJsonObject withSecond = totals();
    EXPECT_EQ(withSecond.value(QStringLiteral("rabat")).toString(), QStringLiteral("0.25"));
    EXPECT_EQ(withSecond.value(QStringLiteral("rabat2")).toString(), QStringLiteral("2.52"));
    EXPECT_EQ(withSecond.value(QStringLiteral("osnovica")).toString(), QStringLiteral("22.63"));
    EXPECT_EQ(withSecond.value(QStringLiteral("cena2")).toString(), QStringLiteral("22.63"));
    EXPECT_EQ(withSecond.value(QStringLiteral("porez")).toString(), QStringLiteral("4.52"));
    EXPECT_EQ(withSecond.value(QStringLiteral("ukupno")).toString(), QStringLiteral("27.15"));
    const QJsonObject detail =
        get(QStringLiteral("/rob/dokument"), {{"vrsta", "KAL"}, {"sifoj", "   2"}, {"broj", "1"}}).body;
    const QJsonObject second = detail.value(QStringLiteral("item_totals")).toObject().value(QStringLiteral("2")).toObject();
    EXPECT_EQ(second.value(QStringLiteral("rabat2")).toString(), QStringLiteral("0.48"));
    EXPECT_EQ(second.value(QStringLiteral("cena2")).toString(), QStringLiteral("4.27"));
    EXPECT_EQ(detail.value(QStringLiteral("rows")).toArray().at(1).toObject().value(QStringLiteral("iznos")).toString(), QStringLiteral("4.27"));
    for (const QStringList& r : rates)
        yearDb().execute(QStringLiteral("UPDATE rob_stavke SET porez = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"),
                         {r[1], r[0]});
    // The scale's 1.02 is what the document now shows as its discount.
    setItems(fixture);
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    apply(QStringLiteral("discount_amount"), {{"scale", true}, {"amount", "0"}, {"second", false}});
    EXPECT_EQ(totals().value(QStringLiteral("rabat")).toString(), QStringLiteral("1.02"));
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET extra = '{}' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1'"));
    ASSERT_EQ(saveScale({}).status, 200);
}

TEST_F(RobItemScale, RefusesAScaleThatCannotBeKeptOrApplied)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const QString p = partner();
    const struct
    {
        const char* name;
        QJsonArray scale; // saved first when the case is about applying it
        QJsonObject parameters;
        int status;
        QString detail;
    } cases[] = {
        {"no scale", {}, {{"scale", true}, {"amount", "0"}}, 400, QStringLiteral("Partner ") + p + QStringLiteral(" nema rabatnu skalu.")},
        {"below the first threshold", {step("30", "5")}, {{"scale", true}, {"amount", "0"}}, 400,
         QStringLiteral("Vrednost dokumenta 25.40 ne dostiže prvi prag rabatne skale partnera ") + p + QStringLiteral(" (30.00).")},
        {"both an amount and the scale", {step("0", "5")}, {{"scale", true}, {"amount", "1"}}, 400,
         QStringLiteral("Unesite iznos rabata ili primenite rabatnu skalu partnera, ne oba.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(saveScale(c.scale).status, 200);
        QJsonObject request = body(QStringLiteral("discount_amount"), c.parameters);
        request.insert(QStringLiteral("preview"), true);
        const ServerAnswer refused = post(kItems, request);
        EXPECT_EQ(refused.status, c.status);
        EXPECT_EQ(refused.detail(), c.detail);
    }
    const QList<QStringList> kept = {{"0.00", "5.00"}};
    const struct
    {
        const char* name;
        QJsonArray rows;
        QString detail;
    } bad[] = {
        {"over 100 %", {step("0", "101")}, QStringLiteral("Rabat skale mora biti između 0 i 100.")},
        {"a negative threshold", {step("-1", "5")}, QStringLiteral("Prag rabatne skale ne sme biti negativan.")},
        {"a threshold twice", {step("10", "5"), step("10.00", "6")}, QStringLiteral("Prag 10.00 je naveden dva puta.")},
        {"three places", {step("10.005", "5")}, QStringLiteral("Prag rabatne skale ima najviše dve decimale: 10.005.")},
        {"not a number", {step("deset", "5")}, QStringLiteral("Od iznosa: neispravan broj deset.")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const ServerAnswer refused = saveScale(c.rows);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.detail(), c.detail);
        EXPECT_EQ(yearDb().query(QStringLiteral("SELECT od_iznosa, rabat FROM rob_partner_rabat_skala WHERE sifpp = ?"), {p}), kept)
            << "a refused save keeps the scale";
    }
    // A save over a revision someone else has moved on from.
    const qint64 revision = get(kScale, {{"sifpp", p}}).body.value(QStringLiteral("revision")).toVariant().toLongLong();
    ASSERT_EQ(saveScale({step("0", "3")}).status, 200);
    const ServerAnswer stale = post(kScale, {{"sifpp", p}, {"revision", revision}, {"rows", QJsonArray{step("0", "9")}}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Rabatnu skalu partnera je u međuvremenu promenio drugi operater. Učitajte je ponovo."));
    const ServerAnswer unknown = get(kScale, {{"sifpp", "NEMA-TAKVOG"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.detail(), QStringLiteral("Partner NEMA-TAKVOG ne postoji."));
    ASSERT_EQ(saveScale({}).status, 200);
}

TEST_F(RobItemAmounts, RoundingHappensOnceToThePlacesAsked)
{
    const struct
    {
        const char* action;
        QJsonObject parameters;
        QList<QStringList> items;
        QList<QStringList> expected;
    } cases[] = {
        // 12.3449 at three places is 12.345, never 12.35 by a second rounding.
        {"round_price", {{"decimals", "3"}}, {{"1", "12.3449", "0"}, {"1", "0.0005", "0"}, {"1", "7", "0"}},
         {{"1", "12.345", "0"}, {"1", "0.001", "0"}, {"1", "7.000", "0"}}},
        {"round_price", {{"decimals", "4"}}, {{"1", "12.34449", "0"}, {"1", "0.00005", "0"}, {"1", "7", "0"}},
         {{"1", "12.3445", "0"}, {"1", "0.0001", "0"}, {"1", "7.0000", "0"}}},
        {"round_price", {{"decimals", "1"}}, {{"1", "12.3449", "0"}, {"1", "0.05", "0"}, {"1", "7", "0"}},
         {{"1", "12.30", "0"}, {"1", "0.10", "0"}, {"1", "7.00", "0"}}},
        // A change of the discount keeps the four places it is given, and two at least.
        {"discount_delta", {{"delta", "2,3449"}}, {{"1", "1", "0"}, {"1", "1", "5"}, {"1", "1", "97.66"}},
         {{"1", "1", "2.3449"}, {"1", "1", "7.3449"}, {"1", "1", "100.00"}}},
        {"discount_delta", {{"delta", "0.004"}}, {{"1", "1", "0"}, {"1", "1", "5"}, {"1", "1", "0.0051"}},
         {{"1", "1", "0.004"}, {"1", "1", "5.004"}, {"1", "1", "0.0091"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        setItems(c.items);
        apply(QString::fromLatin1(c.action), c.parameters);
        EXPECT_EQ(stored(), c.expected);
    }
}

TEST_F(RobItemOperations, InformationGivesTheDefaultsAndFindsAnItemByItsBarCode)
{
    const ServerAnswer defaults = post(kItemInfo, {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                                                   {"action", "defaults"}});
    ASSERT_EQ(defaults.status, 200) << defaults.detail().toStdString();
    EXPECT_EQ(defaults.body.value(QStringLiteral("price_columns")).toArray().size(), 1);
    EXPECT_EQ(defaults.body.value(QStringLiteral("stock_mag")).toString(), QStringLiteral("   2"));

    const QString sifra = yearDb().scalar(QStringLiteral("SELECT sifra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' "
                                                         "AND rbr = 2"));
    yearDb().execute(QStringLiteral("UPDATE s_roba SET barkod = '8600000000017' WHERE sifra = ?"), {sifra});
    const QJsonObject source{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}};
    const ServerAnswer found = post(kItemInfo, {{"source", source}, {"action", "barcode"}, {"barcode", "8600000000017"}});
    ASSERT_EQ(found.status, 200) << found.detail().toStdString();
    EXPECT_EQ(found.body.value(QStringLiteral("rbr")).toInt(), 2);
    const ServerAnswer missing = post(kItemInfo, {{"source", source}, {"action", "barcode"}, {"barcode", "123"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.detail(), QStringLiteral("U dokumentu nema stavke sa bar kodom 123."));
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
        appserver::ensureRobPostingTables(db);
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, dug, pot, status) VALUES('t', ?, ?, 1, ?, ?, ?, ?, ?)"),
                   {vnal, nalog, konto, subanal, dug, pot, status});
    }
    static int ledgerLines(const QString& vnal, const QString& nalog)
    {
        return test::demoYearDb(*s_server).scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).toInt();
    }
};

const QString kUnpost = QStringLiteral("/rob/nalozi/razvanicenje");

TEST_F(RobLedgerSide, UnpostingPreviewsThenDeletesTheFinancialOrderWithTheGoodsOne)
{
    addLedgerLine(QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("1320"), {}, QStringLiteral("100.00"), QStringLiteral("0"), QStringLiteral("*"));
    addLedgerLine(QStringLiteral("20"), QStringLiteral("3"), QStringLiteral("1320"), {}, QStringLiteral("5.00"), QStringLiteral("0"), QStringLiteral("*"));
    // Both orders were closed by that posting.
    test::demoYearDb(*s_server).execute(QStringLiteral("UPDATE rob_nalog_stat SET priprema = 't' WHERE vnal = 'KAL' AND nalog IN ('1', '3')"));
    const ServerAnswer preview = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"preview", true}});
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_EQ(preview.body["fin_vnal"].toString(), QStringLiteral("20"));
    // PRI 1/1 went on as an e-invoice: the documents stay officialized.
    EXPECT_FALSE(preview.body["can_documents"].toBool());
    EXPECT_TRUE(preview.body["document_reason"].toString().contains(QStringLiteral("PRI 1/1"))) << preview.body["document_reason"].toString().toStdString();
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 1) << "the preview changed nothing";

    const ServerAnswer withDocuments = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", true}, {"expected_fin_vnal", "20"}});
    EXPECT_EQ(withDocuments.status, 409);
    const ServerAnswer otherKind = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", false}, {"expected_fin_vnal", "10"}});
    EXPECT_EQ(otherKind.status, 409);
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 1);

    const ServerAnswer done = post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", false}, {"expected_fin_vnal", "20"}});
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_TRUE(done.body["ok"].toBool());
    EXPECT_TRUE(done.body["financial_deleted"].toBool());
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("1")), 0);
    EXPECT_EQ(ledgerLines(QStringLiteral("20"), QStringLiteral("3")), 1);
    EXPECT_TRUE(get(QStringLiteral("/rob/nalozi"), {{"vnal", "KAL"}}).body["rows"].toArray()[0].toObject()["status"].toString().isEmpty());
    EXPECT_FALSE(documents(QStringLiteral("KAL"), QStringLiteral("1"))[0].toObject()["status"].toString().trimmed().isEmpty());
    EXPECT_EQ(post(kUnpost, {{"vnal", "KAL"}, {"nalog", "1"}, {"preview", true}}).detail(), QStringLiteral("Nalog nije ozvaničen."));
}

TEST_F(RobLedgerSide, ThePartnerBalanceSumsTheOfficializedLinesExactly)
{
    // FAK 1/1 belongs to partner 40.
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("   40"), QStringLiteral("100.10"), QStringLiteral("0"), QStringLiteral("*"));
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("40"), QStringLiteral("0.20"), QStringLiteral("50.05"), QStringLiteral("*"));
    addLedgerLine(QStringLiteral("10"), QStringLiteral("4"), QStringLiteral("2020"), QStringLiteral("40"), QStringLiteral("999.00"), QStringLiteral("0"), QString());
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("4350"), QStringLiteral("40"), QStringLiteral("0"), QStringLiteral("0.10"), QStringLiteral("*"));
    addLedgerLine(QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("2020"), QStringLiteral("41"), QStringLiteral("7.00"), QStringLiteral("0"), QStringLiteral("*"));
    const ServerAnswer a = post(QStringLiteral("/fin/partner/stanje-dokumenta"), {{"source", QJsonObject{{"VRSTA", "FAK"}, {"SIFOJ", "   1"}, {"BROJ", "1"}}}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["partner"].toString(), QStringLiteral("40"));
    EXPECT_EQ(a.body["pos_god"].toString(), QStringLiteral("2026"));
    const QJsonArray rows = a.body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // Amounts are decimal text with two decimals, never JSON numbers.
    EXPECT_EQ(rows[0].toObject(),
              (QJsonObject{{"konto", "2020"}, {"naziv", "Kupci u zemlji"}, {"duguje", "100.30"}, {"potrazuje", "50.05"}, {"saldo", "50.25"}}));
    EXPECT_EQ(rows[1].toObject()["duguje"], QJsonValue(QStringLiteral("0.00")));
    EXPECT_EQ(rows[1].toObject()["saldo"], QJsonValue(QStringLiteral("-0.10")));

    const ServerAnswer retail = post(QStringLiteral("/fin/partner/stanje-dokumenta"), {{"source", QJsonObject{{"VRSTA", "MP"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}}});
    EXPECT_EQ(retail.status, 400);
    EXPECT_EQ(retail.detail(), QStringLiteral("Dokument MP 2/1 nema poslovnog partnera."));
}

} // namespace

namespace {

using RobDocumentLinks = RobOperations;

TEST_F(RobDocumentLinks, RulesAreReadSavedOverTheirRevisionAndChecked)
{
    const QString kRead = QStringLiteral("/rob/document-links/read");
    const QString kSave = QStringLiteral("/rob/document-links/save");
    const ServerAnswer first = post(kRead, {});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_TRUE(first.body["rules"].isArray());
    // The demo's seven goods kinds, the two one-letter kinds of the fiscal sales import and the levelling.
    EXPECT_EQ(first.body["catalog"].toArray().size(), 10);
    EXPECT_EQ(first.body["presets"].toObject().keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(first.body["erac"].toObject()["381"].toString(), QStringLiteral("Knjižno odobrenje"));
    const QString revision = first.body["revision"].toString();

    const QJsonArray rules{QJsonObject{{"vrsta", "MP"}, {"sign", "-"}, {"only_m", true}, {"erac", ""}, {"zeva", false}, {"fiscal", "P:1"}}};
    const ServerAnswer saved = post(kSave, {{"revision", revision}, {"rules", rules}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_NE(saved.body["revision"].toString(), revision);
    EXPECT_EQ(post(kRead, {}).body["rules"].toArray(), rules);

    // A save over the revision that was read before is refused and changes nothing.
    const ServerAnswer stale = post(kSave, {{"revision", revision}, {"rules", QJsonArray()}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(post(kRead, {}).body["rules"].toArray(), rules);

    const QJsonArray unknown{QJsonObject{{"vrsta", "XYZ"}, {"sign", "+"}}};
    const ServerAnswer refused = post(kSave, {{"revision", saved.body["revision"].toString()}, {"rules", unknown}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Pravilo 1: nepoznat dokument XYZ."));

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
    prepare.insert(QStringLiteral("cash_auto"), first.body["cashes"].toArray()[0].toObject()["auto"]);
    const ServerAnswer prepared = post(base + QStringLiteral("prepare"), prepare);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString posId = prepared.body["pos_id"].toString();
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pos_lines WHERE pos_id = ?"), {posId}).toInt(), 9);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT d.datum FROM pos_days d JOIN pos_receipts r ON r.day_auto = d.auto WHERE r.pos_id = ?"), {posId}),
              QDate::currentDate().toString(Qt::ISODate)) << "no journal chosen: a new one of today";
    EXPECT_EQ(post(base + QStringLiteral("prepare"), prepare).status, 409);

    const ServerAnswer linked = post(base + QStringLiteral("options"), key);
    EXPECT_EQ(linked.body["pos_id"].toString(), posId);
    EXPECT_FALSE(linked.body["source_changed"].toBool());
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = 'MP' AND sifoj = '   2' AND broj = '1'"));
    const ServerAnswer changed = post(base + QStringLiteral("options"), key);
    EXPECT_TRUE(changed.body["source_changed"].toBool());
    EXPECT_TRUE(changed.body["can_cancel"].toBool());

    ASSERT_EQ(post(base + QStringLiteral("cancel"), {{"pos_id", posId}}).status, 200);
    EXPECT_FALSE(post(base + QStringLiteral("options"), key).body.contains(QStringLiteral("pos_id")));
    // Kept on record as cancelled, with its lines; the goods document is free for a new preparation.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM pos_receipts WHERE pos_id = ?"), {posId}), QStringLiteral("CANCELLED"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pos_lines WHERE pos_id = ?"), {posId}).toInt(), 9);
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
    const ServerAnswer open = pay(QStringLiteral("10"));
    ASSERT_EQ(open.status, 200) << "an open preparation takes its payment: " << open.detail().toStdString();

    ASSERT_EQ(post(base + QStringLiteral("from-rob/cancel"), {{"pos_id", posId}}).status, 200);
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
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = zuv::server::test::login(server);
    const auto post = [&](const QString& route, QJsonObject body) {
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
        const ServerAnswer view = post(QStringLiteral("receipt/read"), {{"pos_id", posId}});
        EXPECT_EQ(view.status, 200) << view.detail().toStdString();
        arguments.insert(QStringLiteral("pos_id"), posId);
        arguments.insert(QStringLiteral("revision"), view.body["document"].toObject()["revizija"]);
        arguments.insert(QStringLiteral("snapshot"), view.body["snapshot"]);
        return arguments;
    };
    const QString total = post(QStringLiteral("payment/read"), {{"pos_id", posId}}).body["total"].toString();
    ASSERT_FALSE(total.isEmpty());
    const ServerAnswer paid = post(QStringLiteral("payment/save"), over({{"payments", QJsonObject{{"Cash", total}}}, {"advance", ""}}));
    ASSERT_EQ(paid.status, 200) << paid.detail().toStdString();
    const ServerAnswer sent = post(QStringLiteral("fiscal/send"), over({}));
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    ASSERT_FALSE(sent.body["pfr"].toString().isEmpty());

    const QJsonObject signedPayments = post(QStringLiteral("payment/read"), {{"pos_id", posId}}).body["payments"].toObject();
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
    EXPECT_EQ(empty.body["revision"].toString(), QStringLiteral("0"));
    const QJsonObject parameters{{"raw_mag", "   1"}, {"product_mag", "   2"}, {"only_bom", true}};
    const ServerAnswer stored = post(QStringLiteral("/rob/trebovanje/template"), {{"parameters", parameters}, {"revision", "0"}});
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    EXPECT_EQ(post(QStringLiteral("/rob/trebovanje/template"), {{"parameters", parameters}, {"revision", "0"}}).status, 409);
    EXPECT_EQ(get(QStringLiteral("/rob/trebovanje/template"), {}).body["parameters"].toObject(), parameters);

    // Two finished products of PRI 1/2 in the open order KAL/5.
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1296', kolicina = '2' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 1"));
    db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1297', kolicina = '1' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 2"));
    const QJsonObject body{{"source", QJsonObject{{"VNAL", "KAL"}, {"NALOG", "5"}, {"VRSTA", "PRI"}, {"SIFOJ", "   1"}, {"BROJ", "2"}}},
                           {"single", true},
                           {"parameters", parameters}};
    ServerAnswer first;
    const QJsonObject apply = preview(QStringLiteral("/rob/trebovanje"), body, &first);
    EXPECT_EQ(first.body["source_count"].toInt(), 1);
    const QJsonArray proposed = first.body["documents"].toArray();
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[0].toObject(), (QJsonObject{{"vrsta", "TRE"}, {"sifoj", "   1"}, {"count", 4}}));
    EXPECT_EQ(proposed[1].toObject(), (QJsonObject{{"vrsta", "PRI"}, {"sifoj", "   2"}, {"count", 2}}));
    const int before = documents(QStringLiteral("KAL"), QStringLiteral("5")).size();
    const ServerAnswer done = post(QStringLiteral("/rob/trebovanje"), apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["documents"].toArray().size(), 2);
    EXPECT_EQ(documents(QStringLiteral("KAL"), QStringLiteral("5")).size(), before + 2);
    const QJsonObject tre = done.body["documents"].toArray()[0].toObject();
    QStringList quantities;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) || '=' || kolicina FROM rob_stavke WHERE vrsta = 'TRE' AND sifoj = ? "
                                                        "AND broj = ? ORDER BY rbr"),
                                         {tre["SIFOJ"].toString(), tre["BROJ"].toString()}))
        quantities.append(r[0]);
    EXPECT_EQ(quantities, (QStringList{"1002=3.000", "1003=6.500", "1004=9.500", "1005=3.500"}));
    EXPECT_EQ(post(QStringLiteral("/rob/trebovanje"), apply).status, 409) << "a spent token forms nothing twice";
}

} // namespace

namespace {

using RobArticleInformation = RobOperations;

TEST_F(RobArticleInformation, TheSelectedItemsArticleIsShownPerWarehouse)
{
    const QJsonObject source{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}};
    const ServerAnswer a = post(QStringLiteral("/rob/dokument/stavke/info"), {{"source", source}, {"action", "general_all"}, {"selected_rbr", 1}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray sections = a.body["sections"].toArray();
    ASSERT_FALSE(sections.isEmpty());
    const QJsonArray rows = sections[0].toObject()["rows"].toArray();
    QStringList labels;
    for (const QJsonValue& r : rows)
        labels.append(r.toObject()["label"].toString());
    EXPECT_TRUE(labels.contains(QStringLiteral("Proknjiženo stanje")));
    EXPECT_EQ(post(QStringLiteral("/rob/dokument/stavke/info"), {{"source", source}, {"action", "general_all"}, {"selected_rbr", 99}}).status, 400);
}

} // namespace

namespace {

using RobStockFill = RobItemOperations;

TEST_F(RobStockFill, AFillFromTheStockListTakesTheBookedStockOfTheWarehouse)
{
    // The officialized receipts of warehouse 1 leave articles in stock; only those with stock come.
    const qsizetype before = stored().size();
    ServerAnswer first;
    const QJsonObject apply = preview(QStringLiteral("/rob/dokument/stavke/operation"),
                                      body(QStringLiteral("from_stock"), {{"stock_mag", "   1"}, {"quantity_filter", "+"}, {"include_unposted", false},
                                                                         {"date_from", "2026-01-01"}, {"as_of", "2026-12-31"}}),
                                      &first);
    const int count = first.body.value(QStringLiteral("count")).toInt();
    EXPECT_GT(count, 0);
    ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavke/operation"), apply).status, 200);
    const QList<QStringList> after = stored();
    ASSERT_EQ(after.size(), before + count);
    for (qsizetype i = before; i < after.size(); ++i)
        EXPECT_GT(after[i][0].toDouble(), 0.0) << after[i][0].toStdString();
}

} // namespace

namespace {

using RobPriceLists = RobItemOperations;

TEST_F(RobPriceLists, PricesComeFromTheChosenListAndItemsItLacksStay)
{
    const ServerAnswer lists = post(QStringLiteral("/rob/dokument/stavke/info"),
                                    {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}}, {"action", "price_lists"}});
    ASSERT_EQ(lists.status, 200);
    QStringList codes;
    for (const QJsonValue& r : lists.body["rows"].toArray())
        codes.append(r.toObject()["SIFRA"].toString());
    EXPECT_EQ(codes, (QStringList{"ROBA", "MP2"}));

    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    test::demoYearDb(*s_server).execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1001' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 1"));
    const QJsonObject apply = preview(QStringLiteral("/rob/dokument/stavke/operation"),
                                      body(QStringLiteral("price_import"), {{"price_source", "list"}, {"price_list", "MP2"}, {"coefficient", "1"},
                                                                           {"mode", "M"}, {"field", "cena"}}));
    ASSERT_EQ(post(QStringLiteral("/rob/dokument/stavke/operation"), apply).status, 200);
    // The retail list of warehouse 2 prices article 1001 at 59.99 and holds none of the others.
    EXPECT_EQ(stored()[0][1], QStringLiteral("59.99"));
    EXPECT_EQ(stored()[1][1], QStringLiteral("3.33"));
}

} // namespace

namespace {

using RobStockOrder = RobItemOperations;

TEST_F(RobStockOrder, TheFirstPreviewOffersTheStockAndTheSelectionIsAdded)
{
    QJsonObject parameters{{"stock_mag", "   1"}, {"include_unposted", true}};
    QJsonObject offer = body(QStringLiteral("stock_order"), parameters);
    offer.insert(QStringLiteral("preview"), true);
    const ServerAnswer first = post(kItems, offer);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QJsonArray candidates = first.body["candidates"].toArray();
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_TRUE(candidates[0].toObject().contains(QStringLiteral("OP_STOCK")));

    const qsizetype before = stored().size();
    parameters.insert(QStringLiteral("selection"), QJsonArray{QJsonObject{{"SIFRA", candidates[0].toObject()["SIFRA"]}, {"KOLICINA", "2,5"}},
                                                              QJsonObject{{"SIFRA", candidates[0].toObject()["SIFRA"]}, {"KOLICINA", "0"}}});
    ServerAnswer second;
    const QJsonObject apply = preview(kItems, body(QStringLiteral("stock_order"), parameters), &second);
    EXPECT_EQ(second.body["count"].toInt(), 1);
    ASSERT_EQ(post(kItems, apply).status, 200);
    ASSERT_EQ(stored().size(), before + 1);
    EXPECT_EQ(stored().last()[0], QStringLiteral("2.500"));
}

} // namespace

namespace {

// Exporting a document's prices into one of the firm's price lists.
class RobPriceExport : public RobItemOperations
{
protected:
    static void SetUpTestSuite()
    {
        RobItemOperations::SetUpTestSuite();
        sql::Database db = test::demoYearDb(*s_server);
        const char* const codes[] = {"1201", "1202", "1203"};
        for (int i = 0; i < 3; ++i)
            db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = ? WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = ?"),
                       {QString::fromLatin1(codes[i]), i + 1});
    }
    static QStringList goodsPrices()
    {
        QStringList prices;
        for (const QStringList& r : yearDb().query(QStringLiteral("SELECT cena FROM s_roba WHERE sifra IN ('1201', '1202', '1203') ORDER BY sifra")))
            prices.append(r[0]);
        return prices;
    }
    static QStringList retailPrices(const QString& sifoj)
    {
        QStringList prices;
        for (const QStringList& r : yearDb().query(QStringLiteral("SELECT sifra || '=' || cena FROM pos_prices WHERE sifoj = ? ORDER BY sifra"), {sifoj}))
            prices.append(r[0]);
        return prices;
    }
    static QJsonObject exportBody(const QString& list, const QString& coefficient, const QString& mode, const QJsonObject& source = {})
    {
        QJsonObject b = body(QStringLiteral("price_export"), {{"field", "cena"}, {"price_list", list}, {"price_column", "0"},
                                                             {"coefficient", coefficient}, {"mode", mode}, {"goods_type", ""}});
        if (!source.isEmpty())
            b.insert(QStringLiteral("source"), source);
        return b;
    }
    static ServerAnswer refusedPreview(QJsonObject b, const QString& token = s_token)
    {
        b.insert(QStringLiteral("preview"), true);
        return post(kItems, b, token);
    }
};

TEST_F(RobPriceExport, TheGoodsListAndARetailListGetTheScaledPricesExactly)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const QStringList before = goodsPrices();
    const qint64 revBefore = yearDb().scalar(QStringLiteral("SELECT MAX(_rev) FROM s_roba")).toLongLong();
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("ROBA"), QStringLiteral("1,1"), QStringLiteral("M")), &first);
    EXPECT_EQ(first.body["count"].toInt(), 3);
    EXPECT_EQ(goodsPrices(), before) << "the preview changed nothing";
    const ServerAnswer done = post(kItems, apply);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // 10.05 × 1.1 = 11.055, 3.33 × 1.1 = 3.663, 0.10 × 1.1 = 0.11: half away from zero.
    EXPECT_EQ(goodsPrices(), (QStringList{"11.06", "3.66", "0.11"}));
    // The clients' copies of the goods list follow the change.
    EXPECT_GT(yearDb().scalar(QStringLiteral("SELECT _rev FROM s_roba WHERE sifra = '1201'")).toLongLong(), revBefore);
    EXPECT_EQ(fixtureItems(*s_server), (QList<QStringList>{{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}}))
        << "the document itself stays as it was";

    // Divided by 2 into the retail list of warehouse 2, next to the prices it already has.
    const QJsonObject retail = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("2"), QStringLiteral("D")));
    ASSERT_EQ(post(kItems, retail).status, 200);
    EXPECT_EQ(retailPrices(QStringLiteral("   2")), (QStringList{"1001=59.99", "1003=120.00", "1201=5.03", "1202=1.67", "1203=0.05"}));
    // Once more with another coefficient: the same rows change, none is added.
    ASSERT_EQ(post(kItems, preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M")))).status, 200);
    EXPECT_EQ(retailPrices(QStringLiteral("   2")), (QStringList{"1001=59.99", "1003=120.00", "1201=10.05", "1202=3.33", "1203=0.10"}));
}

TEST_F(RobPriceExport, AnOfficializedDocumentExportsToo)
{
    const QJsonObject official{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}};
    ServerAnswer first;
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M"), official), &first);
    EXPECT_EQ(first.body["count"].toInt(), 6);
    ASSERT_EQ(post(kItems, apply).status, 200);
    const QString sifra = yearDb().scalar(QStringLiteral("SELECT sifra FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   1' AND broj = '1' AND rbr = 1"));
    const QString cena = yearDb().scalar(QStringLiteral("SELECT cena FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   1' AND broj = '1' AND rbr = 1"));
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT cena FROM pos_prices WHERE sifoj = '   2' AND sifra = ?"), {sifra}), cena);
}

TEST_F(RobPriceExport, RefusesWhatTheOperatorOrTheListDoNotAllow)
{
    setItems({{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});
    const struct
    {
        QJsonObject body;
        bool operator01;
        int status;
        const char* detail;
    } cases[] = {
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M")), true, 403, "Nemate pravo izmene šifarnika s_roba."},
        {exportBody(QStringLiteral("MP4"), QStringLiteral("1"), QStringLiteral("M")), true, 403, "Nemate pravo na magacin 4."},
        {exportBody(QStringLiteral("XX"), QStringLiteral("1"), QStringLiteral("M")), false, 400, "Cenovnik XX ne postoji."},
        {exportBody(QString(), QStringLiteral("1"), QStringLiteral("M")), false, 400, "Izaberite cenovnik."},
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("0"), QStringLiteral("M")), false, 400, "Koeficijent ne sme biti 0."},
        {exportBody(QStringLiteral("ROBA"), QStringLiteral("1,2,3"), QStringLiteral("M")), false, 400, "Koeficijent: neispravan broj 1.2.3."},
    };
    const QStringList before = goodsPrices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const ServerAnswer a = refusedPreview(c.body, c.operator01 ? s_token01 : s_token);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    QJsonObject column = exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M"));
    QJsonObject parameters = column["parameters"].toObject();
    parameters.insert(QStringLiteral("price_column"), QStringLiteral("3"));
    column.insert(QStringLiteral("parameters"), parameters);
    EXPECT_EQ(refusedPreview(column).detail(), QStringLiteral("Cenovnik ROBA ima samo kolonu 0."));

    // Two items of one article with different prices: the list could keep only one of them.
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1201' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 3"));
    const ServerAnswer twice = refusedPreview(exportBody(QStringLiteral("ROBA"), QStringLiteral("1"), QStringLiteral("M")));
    yearDb().execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1203' WHERE vrsta = 'KAL' AND sifoj = '   2' AND broj = '1' AND rbr = 3"));
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.detail(), QStringLiteral("Artikal 1201 ima u dokumentu različite cene (stavke 1 i 3); cenovnik može dobiti samo jednu."));
    EXPECT_EQ(goodsPrices(), before);

    // A list price that changed after the preview: the apply is refused and the list keeps it.
    const QJsonObject apply = preview(kItems, exportBody(QStringLiteral("MP2"), QStringLiteral("1"), QStringLiteral("M")));
    yearDb().execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   2', '1202', '7.77')"));
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT cena FROM pos_prices WHERE sifoj = '   2' AND sifra = '1202'")), QStringLiteral("7.77"));
}

} // namespace

namespace {

// The levelling of warehouse 3's book prices into document N 3/1 (the fixture's moves).
class RobLevelling : public RobOperations
{
protected:
    static void SetUpTestSuite()
    {
        RobOperations::SetUpTestSuite();
        test::seedLevelling(*s_server);
    }
    static QJsonObject levelBody(const QJsonObject& parameters, const QString& broj = QStringLiteral("1"))
    {
        QJsonObject p{{"sifra_od", "9001"}, {"sifra_do", "9004"}, {"as_of", "2026-12-31"}, {"include_zero_stock", true}, {"article_kind", "R"}};
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            p.insert(it.key(), it.value());
        return {{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", broj}}}, {"action", "level"}, {"selected_rbr", 0}, {"parameters", p}};
    }
    static QList<QStringList> levelled(const QString& broj = QStringLiteral("1")) { return test::levellingItems(*s_server, broj); }
    static void clear(const QString& broj = QStringLiteral("1"))
    {
        test::demoYearDb(*s_server).execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'N' AND sifoj = '   3' AND broj = ?"), {broj});
    }
};

// A receipt of warehouse 3 not yet officialized, dated after every fixture move: its items' prices
// come from the average book price of the stock or from the article's card.
TEST_F(RobLevelling, AverageAndPlannedPricesComeFromTheStockAndFromTheCard)
{
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) VALUES('PRI', '   3', '903', 'KAL', '90', "
                              "'2026-06-30', '')"));
    const char* const codes[] = {"9001", "9002", "9003"};
    for (int i = 0; i < 3; ++i)
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                  "VALUES('PRI', '   3', '903', ?, ?, 'Artikal', 'kom', '1', '1.00', '0', '20.00', '1')"),
                   {i + 1, QString::fromLatin1(codes[i])});
    const struct
    {
        const char* action;
        const char* source;
        QStringList prices;
    } cases[] = {
        // 9001: 12 worth 1230.00; 9002: 4 worth 180.00 (bought less 10 %); 9003: none left, last in at 30.00.
        {"price_import", "average", {"102.50", "45.00", "30.00"}},
        {"price_import", "planned", {"110.00", "50.00", "35.00"}},
        // "U odnosu na cenu": the book price, then the planned one, each times 2.
        {"price", "average", {"205.00", "90.00", "60.00"}},
        {"price", "planned", {"220.00", "100.00", "70.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.source);
        db.execute(QStringLiteral("UPDATE rob_stavke SET cena = '1.00' WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
        const QJsonObject parameters{{"price_source", c.source}, {"field", "cena"}, {"mode", "M"}, {"amount", "0"},
                                     {"coefficient", QString::fromLatin1(c.action) == u"price" ? "2" : "1"}};
        const QJsonObject request{{"source", QJsonObject{{"VRSTA", "PRI"}, {"SIFOJ", "   3"}, {"BROJ", "903"}}},
                                  {"action", c.action},
                                  {"selected_rbr", 1},
                                  {"parameters", parameters}};
        const ServerAnswer done = post(kItems, preview(kItems, request));
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        QStringList prices;
        for (const QStringList& r : db.query(QStringLiteral("SELECT cena FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903' "
                                                            "ORDER BY rbr")))
            prices.append(r[0]);
        EXPECT_EQ(prices, c.prices);
    }
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = 'PRI' AND sifoj = '   3' AND broj = '903'"));
}

// The order picked from warehouse 3's stock (12, 4, 0 and 1 of articles 9001 to 9004) shows each
// card's minimum and proposes what the stock lacks to it.
TEST_F(RobLevelling, AnOrderFromTheStockShowsTheCardsMinimumAndProposesWhatIsLacking)
{
    sql::Database db = test::demoYearDb(*s_server);
    const char* const minimums[][2] = {{"9001", "15"}, {"9002", "2"}, {"9004", "1,5"}};
    for (const auto& m : minimums)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_roba_details(sifra, min_kol) VALUES(?, ?)"),
                   {QString::fromLatin1(m[0]), QString::fromLatin1(m[1])});
    const auto candidates = [](bool belowMinimum) {
        const QJsonObject request{{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}}},
                                  {"action", "stock_order"},
                                  {"selected_rbr", 0},
                                  {"preview", true},
                                  {"parameters", QJsonObject{{"stock_mag", "   3"}, {"sifra_od", "9001"}, {"sifra_do", "9004"},
                                                             {"below_minimum", belowMinimum}}}};
        const ServerAnswer a = post(kItems, request);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        QStringList rows;
        for (const QJsonValue& v : a.body.value(QStringLiteral("candidates")).toArray()) {
            const QJsonObject o = v.toObject();
            // Quantities travel as exact decimal text, never as JSON numbers.
            rows.append(o.value(QStringLiteral("SIFRA")).toString() + u' ' + o.value(QStringLiteral("OP_STOCK")).toString() + u' '
                        + o.value(QStringLiteral("OP_MIN")).toString() + u' ' + o.value(QStringLiteral("KOLICINA")).toString());
        }
        return rows;
    };
    EXPECT_EQ(candidates(false), QStringList({"9001 12 15 3.000", "9002 4 2 0", "9003 0 0 0", "9004 1 1.5 0.500"}));
    EXPECT_EQ(candidates(true), QStringList({"9001 12 15 3.000", "9004 1 1.5 0.500"}));
    db.execute(QStringLiteral("DELETE FROM _zuv_roba_details WHERE sifra IN ('9001', '9002', '9004')"));
}

TEST_F(RobLevelling, EachPriceSourceGivesTheStockItsNewPriceAndTheExactDifference)
{
    test::demoYearDb(*s_server).execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) VALUES('   3', '9001', '120.00')"));
    const struct
    {
        const char* name;
        QJsonObject parameters;
        QList<QStringList> expected; // sifra, kolicina, cena, stara_cena, izn_niv
    } cases[] = {
        // 9001: 12 worth 1230.00 (book price 102.50); 9002: 4 worth 180.00; 9003: none left, last in at 30.00.
        {"planned", {{"price_source", "planned"}},
         {{"9001", "12.000", "110.00", "102.50", "90.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}, {"9003", "0.000", "35.00", "30.00", "0.00"}}},
        {"planned, without zero stock", {{"price_source", "planned"}, {"include_zero_stock", false}},
         {{"9001", "12.000", "110.00", "102.50", "90.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}}},
        // Before the receipt of 10 March: 7 worth 700.00.
        {"planned, as of 1 March", {{"price_source", "planned"}, {"as_of", "2026-03-01"}},
         {{"9001", "7.000", "110.00", "100.00", "70.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}, {"9003", "0.000", "35.00", "30.00", "0.00"}}},
        // The last receipt's price, before its discount: 9003 and 9004 are at it already.
        {"last_in", {{"price_source", "last_in"}},
         {{"9001", "12.000", "106.00", "102.50", "42.00"}, {"9002", "4.000", "50.00", "45.00", "20.00"}}},
        // The retail list of warehouse 3 prices 9001 alone.
        {"list", {{"price_source", "list"}, {"price_list", "MP3"}, {"price_column", "0"}}, {{"9001", "12.000", "120.00", "102.50", "210.00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ServerAnswer first;
        const QJsonObject apply = preview(kItems, levelBody(c.parameters), &first);
        EXPECT_EQ(first.body["count"].toInt(), c.expected.size());
        EXPECT_TRUE(levelled().isEmpty()) << "the preview changed nothing";
        const ServerAnswer done = post(kItems, apply);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        EXPECT_EQ(levelled(), c.expected);
    }
}

TEST_F(RobLevelling, ARepeatedLevellingRecomputesItsItemsAndAnOfficializedOneIsBooked)
{
    clear();
    ASSERT_EQ(post(kItems, preview(kItems, levelBody({{"price_source", "planned"}, {"as_of", "2026-03-01"}}))).status, 200);
    // The operator's own description of an item stays.
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("UPDATE rob_stavke SET extra = json_set(extra, '$.opis', 'Popis 3') WHERE vrsta = 'N' AND sifoj = '   3' AND broj = '1' AND rbr = 2"));
    ServerAnswer again;
    ASSERT_EQ(post(kItems, preview(kItems, levelBody({{"price_source", "planned"}}), &again)).status, 200);
    EXPECT_EQ(again.body["count"].toInt(), 3);
    EXPECT_EQ(levelled(), (QList<QStringList>{{"9001", "12.000", "110.00", "102.50", "90.00"},
                                              {"9002", "4.000", "50.00", "45.00", "20.00"},
                                              {"9003", "0.000", "35.00", "30.00", "0.00"}}));
    const QStringList descriptions = [&db] {
        QStringList d;
        for (const QStringList& r : db.query(QStringLiteral("SELECT json_extract(extra, '$.opis') FROM rob_stavke WHERE vrsta = 'N' AND sifoj = '   3' "
                                                            "AND broj = '1' ORDER BY rbr")))
            d.append(r[0]);
        return d;
    }();
    EXPECT_EQ(descriptions, (QStringList{"Stara cena 102.50, nivelacija 90.00", "Popis 3", "Stara cena 30.00, nivelacija 0.00"}));

    // Officialized, the levelling is part of the book value: a second one to the same prices finds nothing.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '*' WHERE vrsta = 'N' AND sifoj = '   3' AND broj = '1'"));
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('N', '   3', '2', 'KAL', '90', '2026-07-01')"));
    ServerAnswer second;
    preview(kItems, levelBody({{"price_source", "planned"}}, QStringLiteral("2")), &second);
    EXPECT_EQ(second.body["count"].toInt(), 0);
    // The stock stays 12: the article information does not count a levelling as an issue.
    const ServerAnswer info = post(kItemInfo, {{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", "1"}}}, {"action", "general_all"},
                                               {"selected_rbr", 1}});
    ASSERT_EQ(info.status, 200) << info.detail().toStdString();
    double booked = -1;
    for (const QJsonValue& r : info.body["sections"].toArray()[0].toObject()["rows"].toArray()) {
        if (r.toObject()["label"].toString() == u"Proknjiženo stanje")
            booked = r.toObject()["value"].toDouble();
    }
    EXPECT_EQ(booked, 12.0);
    // Nor does the document's own stock column.
    const QJsonArray rows = items(QStringLiteral("N"), QStringLiteral("   3"), QStringLiteral("1"));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].toObject()["sifra"].toString().trimmed(), QStringLiteral("9001"));
    EXPECT_EQ(rows[0].toObject()["stanje_magacina"].toString().toDouble(), 12.0) << rows[0].toObject()["stanje_magacina"].toString().toStdString();
    // The officialized levelling itself may no longer be changed.
    QJsonObject onOfficial = levelBody({{"price_source", "planned"}});
    onOfficial.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, onOfficial).status, 409);
}

TEST_F(RobLevelling, RefusesAnotherKindAndAnApplyOverChangedStock)
{
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('N', '   3', '3', 'KAL', '90', '2026-07-02')"));
    QJsonObject other = levelBody({{"price_source", "planned"}});
    other.insert(QStringLiteral("source"), QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   2"}, {"BROJ", "1"}});
    other.insert(QStringLiteral("preview"), true);
    const ServerAnswer kind = post(kItems, other);
    EXPECT_EQ(kind.status, 400);
    EXPECT_EQ(kind.detail(), QStringLiteral("Obračun razlike u ceni formira se samo u dokumentu nivelacije (vrsta N)."));
    QJsonObject noSource = levelBody({}, QStringLiteral("3"));
    noSource.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, noSource).detail(), QStringLiteral("Izaberite cenu na koju se izravnava knjigovodstvena cena."));
    QJsonObject badDay = levelBody({{"price_source", "planned"}, {"as_of", "2026-13-45"}}, QStringLiteral("3"));
    badDay.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(post(kItems, badDay).detail(), QStringLiteral("Stanje na dan: neispravan datum 2026-13-45."));

    // A receipt booked between the preview and the apply changes the stock: nothing is formed.
    const QJsonObject apply = preview(kItems, levelBody({{"price_source", "planned"}}, QStringLiteral("3")));
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) VALUES('PRI', '   3', '903', 'KAL', '90', '2026-04-01', '*')"));
    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('PRI', '   3', '903', 1, '9002', '1', '40.00')"));
    const ServerAnswer late = post(kItems, apply);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.detail(), QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
    EXPECT_TRUE(levelled(QStringLiteral("3")).isEmpty());
}

} // namespace

namespace {

using RobStockTransfers = RobLevelling;

TEST_F(RobStockTransfers, AnOfficializedTransferLeavesOneWarehouseAndEntersTheOther)
{
    sql::Database db = test::demoYearDb(*s_server);
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, status) "
                              "VALUES('PRE', '   3', '901', 'KAL', '90', '   1', '2026-04-01', '*')"));
    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('PRE', '   3', '901', 1, '9004', '1', '20.00')"));
    const auto offered = [](const char* mag) {
        QJsonObject offer{{"source", QJsonObject{{"VRSTA", "N"}, {"SIFOJ", "   3"}, {"BROJ", "1"}}},
                          {"action", "stock_order"},
                          {"selected_rbr", 0},
                          {"parameters", QJsonObject{{"stock_mag", mag}, {"sifra_od", "9004"}, {"sifra_do", "9004"}}},
                          {"preview", true}};
        const ServerAnswer a = post(kItems, offer);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        const QJsonArray rows = a.body["candidates"].toArray();
        return rows.isEmpty() ? QJsonObject() : rows[0].toObject();
    };
    const QJsonObject from = offered("   3");
    EXPECT_EQ(from["OP_IN"], QJsonValue("1"));
    EXPECT_EQ(from["OP_OUT"], QJsonValue("1"));
    EXPECT_EQ(from["OP_STOCK"], QJsonValue("0"));
    const QJsonObject to = offered("   1");
    EXPECT_EQ(to["OP_IN"], QJsonValue("1"));
    EXPECT_EQ(to["OP_STOCK"], QJsonValue("1"));
}

} // namespace

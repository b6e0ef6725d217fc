// Price lists on the real zuv_server: definitions and prices as exact text, every write over the
// revision it was read at, the rights of the read enforced on writes, and an older firm year's
// price-list table brought to the new shape when the server opens it.

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace zuv;
using namespace zuv::test;

namespace {

// Drives the price-list routes on a running server and checks the replies, the refusals and what a
// later read shows. Each fixture test starts a server and logs in twice, as the default operator
// and as "01", who has fewer rights. The helpers look at the state through /cenovnik/read, so the
// tests compare what a client would see. The last test stands outside the fixture, because it has
// to stop its own server, change a year's database file and start the server again.
class PriceListServer : public ZuvServerOperatorsSuite
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); s_token = login(); s_token01 = login(QStringLiteral("01")); }
    void TearDown() override { stopServer(); }
    // These empty methods hide inherited ones of the same name, so starting and stopping is left
    // to SetUp and TearDown, once for each test.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}

    static ServerAnswer read(const QJsonObject& body, const QString& token = s_token) { return post("/cenovnik/read", body, token); }
    // Reads without a code, which returns the definitions but no price rows. An unknown code gives
    // an empty object, which the deletion test relies on.
    static QJsonObject definition(const QString& code)
    {
        for (const QJsonValue& d : read({}).body.value("definitions").toArray()) {
            if (d["SIFRA"].toString() == code)
                return d.toObject();
        }
        return {};
    }
    // The server's search matches parts of codes, names and descriptions, so the exact article is
    // picked out here. The extra fields add to the request, such as a partner. If nothing matches,
    // the result is an empty object.
    static QJsonObject row(const QString& list, const QString& article, const QJsonObject& extra = {})
    {
        QJsonObject body{{"code", list}, {"search", article}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        for (const QJsonValue& r : read(body).body.value("rows").toArray()) {
            if (r["SIFRA"].toString() == article)
                return r.toObject();
        }
        return {};
    }
    // Fetches the definition's current revision on each call, so a refusal for a stale revision
    // here can only concern the price row. A stale definition has to be posted by hand.
    static ServerAnswer savePrice(const QString& list, const QJsonValue& revision, const QJsonObject& key, const QJsonObject& data,
                                  bool isNew = false, const QString& token = s_token)
    {
        return post("/cenovnik/price", {{"code", list}, {"definition_revision", definition(list).value("_revision")}, {"revision", revision},
                                        {"new", isNew}, {"partner", ""}, {"key", key}, {"data", data}},
                    token);
    }
};

TEST_F(PriceListServer, TheDemoListsArriveWithExactPricesAndTheReadersRights)
{
    const ServerAnswer a = read({{"code", "M"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body.value("definitions").toArray().size(), 2);
    const QJsonObject m = definition("M");
    EXPECT_EQ(m.value("VRSTA").toString(), "1");
    EXPECT_EQ(m.value("REL_CEN2").toString(), "Cena1*1.2");
    // The standard list shows one row for each article, priced or not, so this is the number of
    // articles in the demo firm.
    EXPECT_EQ(a.body.value("rows").toArray().size(), 300);
    // Article 1001 costs 53.01; retail 63.61, promotion 57.25, all as text.
    const QJsonObject r = row("M", "1001");
    // Comparing with a QJsonValue made from text checks the type too: a JSON number 53.01 would
    // fail. The retail price agrees with the formula above: 53.01 * 1.2 = 63.612, so 63.61.
    EXPECT_EQ(r.value("CENA1"), QJsonValue("53.01"));
    EXPECT_EQ(r.value("CENA2"), QJsonValue("63.61"));
    EXPECT_EQ(r.value("CENA3"), QJsonValue("57.25"));
    EXPECT_FALSE(r.contains("CENA4")) << "a price without a name is not a column";
    EXPECT_TRUE(a.body.value("supervisor").toBool());
    EXPECT_EQ(a.body.value("price_permissions").toObject(), (QJsonObject{{"add", true}, {"edit", true}, {"delete", true}}));

    // Operator 01 may add and edit lists but has no write rights on the articles, so all three
    // price permissions are false.
    const ServerAnswer ro = read({{"code", "M"}}, s_token01);
    EXPECT_FALSE(ro.body.value("supervisor").toBool());
    EXPECT_EQ(ro.body.value("permissions").toObject(), (QJsonObject{{"add", true}, {"edit", true}, {"delete", false}}));
    EXPECT_EQ(ro.body.value("price_permissions").toObject(), (QJsonObject{{"add", false}, {"edit", false}, {"delete", false}}));
    // The row revision is current, so the 403 comes from the missing right, which is checked
    // before the list is even looked up.
    EXPECT_EQ(savePrice("M", r.value("_revision"), {{"SIFRA", "1001"}}, {{"CENA2", "70"}}, false, s_token01).status, 403);

    // The dated list: four quarters, and "up to a date" leaves out the later ones.
    EXPECT_EQ(read({{"code", "D"}}).body.value("rows").toArray().size(), 1200);
    EXPECT_EQ(read({{"code", "D"}, {"date", "2026-04-15"}}).body.value("rows").toArray().size(), 600);
    EXPECT_EQ(read({{"code", "D"}, {"date", "15.04.2026"}}).status, 400);
    EXPECT_EQ(read({{"code", "Q"}}).detail(), "Cenovnik Q ne postoji.");
}

TEST_F(PriceListServer, APriceIsSavedExactlyOverItsRevisionAndAStaleOneIsRefused)
{
    const QJsonObject before = row("M", "1002");
    // Each case is refused for its data alone, as both revisions are current. CENA4 has no name in
    // list M, and a standard list takes no description.
    struct Case
    {
        QJsonObject data;
        int status;
        const char* detail;
    } cases[] = {
        {{{"CENA2", "12.345"}}, 400, "CENA2: najviše dve decimale."},
        // Sent as a JSON number, it is refused the same way, never rounded.
        {{{"CENA2", 12.345}}, 400, "CENA2: najviše dve decimale."},
        {{{"CENA2", "12,5"}}, 400, "CENA2: neispravan broj 12,5."},
        {{{"CENA4", "1"}}, 400, "Polje CENA4 nije cena ovog cenovnika."},
        {{{"OPIS", "x"}}, 400, "Polje OPIS nije cena ovog cenovnika."},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = savePrice("M", before.value("_revision"), {{"SIFRA", "1002"}}, c.data);
        EXPECT_EQ(a.status, c.status) << QJsonDocument(c.data).toJson().toStdString();
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    // The whole row is compared, its revision included, so a refused save may not move that
    // either.
    EXPECT_EQ(row("M", "1002"), before) << "a refused save changes nothing";

    // One save that writes to two tables: CENA1 goes to the article and CENA2 to the price row.
    // The read joins them again, and 0.1 comes back with two decimals.
    const ServerAnswer ok = savePrice("M", before.value("_revision"), {{"SIFRA", "1002"}}, {{"CENA1", "99999999999.99"}, {"CENA2", "0.1"}});
    ASSERT_EQ(ok.status, 200) << ok.detail().toStdString();
    const QJsonObject after = row("M", "1002");
    EXPECT_EQ(after.value("CENA1"), QJsonValue("99999999999.99")) << "the standard list's first price is the article's";
    EXPECT_EQ(after.value("CENA2"), QJsonValue("0.10"));
    EXPECT_NE(after.value("_revision"), before.value("_revision"));

    const ServerAnswer stale = savePrice("M", before.value("_revision"), {{"SIFRA", "1002"}}, {{"CENA2", "5"}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "Cenu je u međuvremenu izmenio drugi korisnik. Osvežite prikaz i ponovite izmenu.");
    // Here the row's revision is the fresh one, so the refusal must come from the definition's
    // revision.
    const ServerAnswer staleList = post("/cenovnik/price", {{"code", "M"}, {"definition_revision", "1"}, {"revision", after.value("_revision")},
                                                            {"key", QJsonObject{{"SIFRA", "1002"}}}, {"data", QJsonObject{{"CENA2", "5"}}}});
    EXPECT_EQ(staleList.detail(), "Cenovnik je u međuvremenu izmenio drugi korisnik. Osvežite prikaz i ponovite izmenu.");

    // A new dated price, then its removal.
    const QJsonObject key{{"SIFRA", "1003"}, {"DATUM", "2026-12-01"}};
    // The second save has the same article and date and is refused because the row now exists; a
    // null revision plays no part when adding.
    ASSERT_EQ(savePrice("D", QJsonValue::Null, key, {{"CENA1", "10"}, {"OPIS", "Decembar"}}, true).status, 200);
    EXPECT_EQ(savePrice("D", QJsonValue::Null, key, {{"CENA1", "11"}}, true).status, 409);
    QJsonObject dated;
    // The search finds the row by its description. If it weren't there, dated would stay empty and
    // the next checks would fail.
    for (const QJsonValue& r : read({{"code", "D"}, {"search", "Decembar"}}).body.value("rows").toArray())
        dated = r.toObject();
    EXPECT_EQ(dated.value("CENA1"), QJsonValue("10.00"));
    EXPECT_EQ(dated.value("DATUM"), QJsonValue("2026-12-01"));
    const ServerAnswer removed = post("/cenovnik/price", {{"code", "D"}, {"action", "delete"}, {"confirmed", true}, {"revision", dated.value("_revision")},
                                                          {"definition_revision", definition("D").value("_revision")}, {"key", key}});
    EXPECT_EQ(removed.status, 200) << removed.detail().toStdString();
    EXPECT_TRUE(read({{"code", "D"}, {"search", "Decembar"}}).body.value("rows").toArray().isEmpty());
}

TEST_F(PriceListServer, DefinitionsAreCreatedEditedAndDeletedByTheServersRules)
{
    auto save = [](const QJsonValue& code, const QJsonValue& revision, const QJsonObject& data, const QString& token = s_token) {
        return post("/cenovnik/definition", {{"code", code}, {"revision", revision}, {"data", data}}, token);
    };
    const QJsonObject fresh{{"NAZIV", "Partneri"}, {"VRSTA", "3"}, {"NAZ_CEN1", "Cena"}, {"REL_CEN2", "Cena2"}};
    // The three refusals follow the order of the server's checks: "PP" fails on its length, "D" is
    // short enough but taken, and "S" is free but would be a second standard list beside M.
    EXPECT_EQ(save("PP", QJsonValue::Null, fresh).detail(), "Oznaka cenovnika je jedan znak.");
    EXPECT_EQ(save("D", QJsonValue::Null, fresh).detail(), "Cenovnik D već postoji.");
    QJsonObject second = fresh;
    second["VRSTA"] = "1";
    EXPECT_EQ(save("S", QJsonValue::Null, second).detail(), "Standardni cenovnik (vrsta 1) već postoji.");
    ASSERT_EQ(save("P", QJsonValue::Null, fresh).status, 200);
    QJsonObject p = definition("P");
    EXPECT_EQ(p.value("NAZIV").toString(), "Partneri");

    // A partner's prices: the read needs the partner, a write names it.
    EXPECT_TRUE(read({{"code", "P"}}).body.value("rows").toArray().isEmpty());
    const ServerAnswer priced = post("/cenovnik/price", {{"code", "P"}, {"definition_revision", p.value("_revision")}, {"revision", 0}, {"new", true},
                                                         {"partner", "1"}, {"key", QJsonObject{{"SIFRA", "1004"}}},
                                                         {"data", QJsonObject{{"CENA1", "7.5"}}}});
    ASSERT_EQ(priced.status, 200) << priced.detail().toStdString();
    EXPECT_EQ(row("P", "1004", {{"partner", "1"}}).value("CENA1"), QJsonValue("7.50"));
    // The article is still listed for partner 2, since the rows come from the articles, but it has
    // no price there.
    EXPECT_FALSE(row("P", "1004", {{"partner", "2"}}).contains("CENA1"));

    // The whole definition is sent back, because fields left out would be stored empty. Code and
    // revision travel beside the data, so they are taken out of it.
    QJsonObject edit = p;
    edit.remove("_revision");
    edit.remove("SIFRA");
    edit["VRSTA"] = "2";
    EXPECT_EQ(save("P", p.value("_revision"), edit).detail(), "Vrsta postojećeg cenovnika se ne menja.");
    edit["VRSTA"] = "3";
    edit["NAZ_CEN2"] = "Druga";
    ASSERT_EQ(save("P", p.value("_revision"), edit).status, 200);
    EXPECT_EQ(save("P", p.value("_revision"), edit).status, 409) << "the revision moved on";
    p = definition("P");
    EXPECT_EQ(p.value("NAZ_CEN2").toString(), "Druga");

    // The same request is sent twice: the refusal for operator 01 leaves the revision unchanged,
    // so it is still valid for the main operator.
    const QJsonObject remove{{"code", "P"}, {"action", "delete"}, {"confirmed", true}, {"revision", p.value("_revision")}};
    EXPECT_EQ(post("/cenovnik/definition", remove, s_token01).status, 403);
    const ServerAnswer gone = post("/cenovnik/definition", remove);
    EXPECT_EQ(gone.body.value("message").toString(), "Cenovnik je obrisan. Cene robe ostaju sačuvane.");
    EXPECT_TRUE(definition("P").isEmpty());
}

TEST(PriceListUpgrade, AnOlderYearGainsTheNewFieldsAndTable)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // The server must not be running while the file is changed; the restart then opens the year in
    // its old shape.
    server.stop();
    const QString year = server.dataDir() + QStringLiteral("/firms/00123/2025.db");
    auto sqlite = [&](const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {year, sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // Puts back a narrow s_cen without kind, date, price names or formulas, and removes cenovnik
    // altogether. The one list gets revision 0 from the column's default.
    sqlite(QStringLiteral("DROP TABLE cenovnik; DROP TABLE s_cen; "
                          "CREATE TABLE s_cen(sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', dt_last TEXT NOT NULL DEFAULT '', "
                          "_rev INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(sifra)); INSERT INTO s_cen(sifra, naziv) VALUES('1', 'Stari cenovnik');"));
    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    const QString token = server::test::login(server, QStringLiteral("00"));
    // Asking for the rows matters: a list without a kind is read from the articles joined with
    // cenovnik, so a 200 also shows that the missing table is back.
    const ServerAnswer a = firmPost(server.url(), "/cenovnik/read", {{"code", "1"}}, token, QStringLiteral("2025"));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonObject old = a.body.value("definitions").toArray().at(0).toObject();
    EXPECT_EQ(old["NAZIV"].toString(), "Stari cenovnik");
    EXPECT_EQ(old["VRSTA"].toString(), "");
    // Its kind is given once, by the first save.
    const QJsonObject data{{"NAZIV", "Stari cenovnik"}, {"VRSTA", "4"}, {"NAZ_CEN1", "Cena"}};
    // The revision sent is the text "0", not null, so the server takes this as an edit of the old
    // list and not as a new one.
    const ServerAnswer saved = firmPost(server.url(), "/cenovnik/definition", {{"code", "1"}, {"revision", old["_revision"]}, {"data", data}},
                                        token, QStringLiteral("2025"));
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value("definicija").toObject().value("VRSTA").toString(), "4");
    server.stop();
    // The last price name is directly followed by the first formula, so this also checks the order
    // in which the columns were added.
    EXPECT_TRUE(sqlite(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('s_cen')")).contains("naz_cen0,rel_cen2"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'cenovnik'")), "1");
}

} // namespace

// The stock card and the stock list of the workstation's goods reports against a real zuv_server:
// periods with their opening line, warehouses and bans, partner and document filters, the refusals
// of codes that are not on the allow-lists, and the documents' change stamps the card shows and
// sorts by.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QThread>

#include <functional>
#include <tuple>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Seeds movements of three test articles in warehouses 1 and 4 and compares the stock card and
// stock list with balances worked out by hand. Both reports go through one endpoint; card() and
// list() build a valid request for each, and a test overrides single keys. The tests share the
// server, the database and the two partner codes filled in during setup, so an added KR-1, KR-2 or
// KR-3 movement would shift expected figures elsewhere. The stamp test therefore works on article
// 1001. The upgrade test runs its own server, because it stops it and alters its tables.
class RobStockReports : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // An ASSERT that failed in the base setup does not stop this function, and s_server may
        // not be usable after it.
        if (HasFatalFailure())
            return;
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        // The warehouse codes are read back as the code list stores them, with any leading blanks,
        // because the rows inserted below bypass the server and must hold the stored form.
        const QString w1 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
        const QString w4 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '4'"));
        const auto partners = db.query(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 2"));
        // Two different partners are needed, so that a partner filter can keep one document and
        // drop another.
        ASSERT_EQ(partners.size(), 2);
        s_partnerA = partners[0][0];
        s_partnerB = partners[1][0];
        struct Doc
        {
            const char* vrsta;
            QString sifoj, broj, sifpp, datum;
            const char* sifra;
            const char* kolicina;
            const char* cena;
        };
        // For KR-1, warehouse 1 goes 10 - 4 - 3 + 2.5 = 5.5 and warehouse 4 goes 3 - 1 = 2. KR-2
        // comes in and goes out again, ending at 0. A PRE document is a transfer, and its `sifpp`
        // holds the receiving warehouse instead of a partner.
        const Doc docs[] = {
            {"PRI", w1, "901", s_partnerA, "2026-01-10", "KR-1", "10", "5.00"},
            {"FAK", w1, "901", s_partnerB, "2026-02-10", "KR-1", "4", "7.50"},
            {"PRE", w1, "901", w4, "2026-03-10", "KR-1", "3", "5.00"},
            {"PRI", w1, "902", s_partnerB, "2026-04-10", "KR-1", "2.5", "4.00"},
            {"FAK", w4, "901", s_partnerA, "2026-05-10", "KR-1", "1", "6.00"},
            {"PRI", w1, "903", s_partnerA, "2026-03-15", "KR-2", "1", "2.00"},
            {"FAK", w1, "903", s_partnerA, "2026-03-16", "KR-2", "1", "2.00"},
            // Changed in another order than their dates: the last two share a stamp.
            {"PRI", w1, "911", s_partnerA, "2026-02-05", "KR-3", "10", "1.00"},
            {"FAK", w1, "911", s_partnerB, "2026-02-10", "KR-3", "2", "1.00"},
            {"PRI", w1, "912", s_partnerA, "2026-02-20", "KR-3", "1", "1.00"},
            {"FAK", w1, "912", s_partnerB, "2026-03-01", "KR-3", "3", "1.00"},
        };
        sql::Transaction tx(db);
        for (const Doc& d : docs) {
            // `brdok` is made from kind and number, such as "T-FAK_901"; the underscore is also a
            // LIKE wildcard, which the document filter test makes use of.
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok) VALUES(?,?,?,?,?,?,?,?)"),
                       {QString::fromLatin1(d.vrsta), d.sifoj, d.broj, "ZZ", "9", d.sifpp, d.datum, QStringLiteral("T-%1_%2").arg(d.vrsta, d.broj)});
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) VALUES(?,?,?,1,?,?,'kom',?,?)"),
                       {QString::fromLatin1(d.vrsta), d.sifoj, d.broj, QString::fromLatin1(d.sifra), QStringLiteral("Probni artikal"),
                        QString::fromLatin1(d.kolicina), QString::fromLatin1(d.cena)});
        }
        // Set after the items, which stamp their document with the time they were put in.
        for (const auto& [vrsta, broj, stamp] : {std::tuple{"PRI", "911", "2026-06-01 10:00:00.000"}, std::tuple{"FAK", "911", "2026-02-10 09:00:00.000"},
                                                 std::tuple{"PRI", "912", "2026-06-01 10:00:00.000"}, std::tuple{"FAK", "912", "2026-03-01 08:00:00.500"}})
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET dt_last = ? WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                       {QString::fromLatin1(stamp), QString::fromLatin1(vrsta), w1, QString::fromLatin1(broj)});
        // Requests come in on the server's own connection, so the rows and their fixed stamps must
        // be committed before the first test runs.
        tx.commit();
    }

    static QJsonObject card(QJsonObject extra = {})
    {
        // The article code is sent under three keys, so a test that changes the article has to
        // override all three. The trailing blank in "KR-1 " shows that the server trims it. The
        // period starts in February, which leaves the January receipt to the opening line.
        QJsonObject body{{"izvestaj", "KARTICA_ROBE"}, {"magacini", QJsonArray{"1"}}, {"sifra", "KR-1 "}, {"roba", "KR-1 "},
                         {"sifra_robe", "KR-1 "}, {"datum_od", "2026-02-01"}, {"datum_do", "2026-12-31"}, {"partner_ulaz", ""},
                         {"partner_izlaz", ""}, {"vrsta_dok", ""}, {"broj_dok", ""}, {"vrsta_naloga", ""}, {"datum_naloga", false},
                         {"sort_dt_last", false}};
        // A key in `extra` replaces the default of the same name; a new key is added.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    static QJsonObject list(QJsonObject extra = {})
    {
        // The range KR-1 to KR-2 keeps KR-3 out of the list, so the stamp test's documents do not
        // change its row counts. The period starts in March, a month later than the card's.
        QJsonObject body{{"izvestaj", "LAGER_LISTA"}, {"magacini", QJsonArray{"1", "4"}}, {"sifra_od", "KR-1"}, {"sifra_do", "KR-2"},
                         {"datum_od", "2026-03-01"}, {"datum_do", "2026-12-31"}, {"partner_ulaz", ""}, {"partner_izlaz", ""},
                         {"vrsta_artikla", "R"}, {"datum_naloga", false}, {"sa_nulom", false}, {"sort", "S"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    // Each row as document, in, out, stock and balance.
    static QList<QStringList> movements(const ServerAnswer& a)
    {
        // Amounts are kept as the text the server sent, so "5.5" and "5.50" count as different and
        // the number of decimals is checked too.
        QList<QStringList> out;
        for (const QJsonValue& v : a.body["rows"].toArray()) {
            const QJsonObject r = v.toObject();
            out.append({r["dokument"].toString(), r["ulaz"].toString(), r["izlaz"].toString(), r["stanje"].toString(),
                        r["saldo"].toString()});
        }
        return out;
    }

    // Filled by SetUpTestSuite with the stored codes; the tests only read them.
    static inline QString s_partnerA, s_partnerB;
};

TEST_F(RobStockReports, TheCardOpensWithWhatCameBeforeThePeriodAndFollowsItsFilters)
{
    const ServerAnswer all = post(QStringLiteral("/rob/izvestaj"), card());
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    // The January receipt, 10 at 5.00, becomes the opening line of 10 and 50.00. The balance then
    // follows each document's own price: 50.00 - 4 x 7.50 = 20.00, less 3 x 5.00 = 5.00, plus 2.5
    // x 4.00 = 15.00.
    EXPECT_EQ(movements(all), (QList<QStringList>{{QString::fromUtf8("Početno stanje"), "10", "0", "10", "50.00"},
                                                  {"Faktura veleprodaje", "0", "4", "6", "20.00"},
                                                  {QString::fromUtf8("Međumagacinski prenos"), "0", "3", "3", "5.00"},
                                                  {"Prijemnica", "2.5", "0", "5.5", "15.00"}}));

    // Only the invoices: no opening line, since nothing of that kind came before the period.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"vrsta_dok", " fak "}}))),
              (QList<QStringList>{{"Faktura veleprodaje", "0", "4", "-4", "-30.00"}}));
    // The outputs of one partner: the transfer names no partner and drops out.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"partner_izlaz", s_partnerB}}))).size(), 3);
    // A document number is a literal text, its wildcards included.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"broj_dok", "T-FAK_901"}}))).size(), 1);
    // If "%" were taken as a wildcard, this would find the invoice T-FAK_901.
    EXPECT_EQ(movements(post(QStringLiteral("/rob/izvestaj"), card({{"broj_dok", "T-FAK%"}}))).size(), 0);
    // Both warehouses: the transfer goes out of one and into the other.
    const ServerAnswer both = post(QStringLiteral("/rob/izvestaj"), card({{"magacini", QJsonArray{"1", "4"}}}));
    // The transfer cancels out over the two warehouses: 10 - 4 - 3 + 3 + 2.5 - 1 = 7.5. In value
    // it is 50 - 30 - 15 + 15 + 10 - 6 = 24.00.
    EXPECT_EQ(movements(both).last(), (QStringList{"Faktura veleprodaje", "0", "1", "7.5", "24.00"}));
}

TEST_F(RobStockReports, TheListTotalsThePeriodAndKeepsZeroStockOnlyWhenAsked)
{
    const ServerAnswer answer = post(QStringLiteral("/rob/izvestaj"), list());
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_EQ(answer.body["layout"].toString(), "stock");
    const QJsonArray rows = answer.body["rows"].toArray();
    // KR-2 also lies in the range, but its stock is 0 and `sa_nulom` is false, so one row remains.
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject r = rows[0].toObject();
    EXPECT_EQ(r["sifra"].toString(), "KR-1");
    // In the period 3 come into warehouse 4 by the transfer and 2.5 by the April receipt.
    EXPECT_EQ(r["ulaz"].toString(), "5.5");
    // The same transfer takes 3 out of warehouse 1, and the May invoice takes 1 out of warehouse
    // 4.
    EXPECT_EQ(r["izlaz"].toString(), "4");
    // The stock includes what came before March, though the in and out columns do not: 10 - 4 = 6,
    // then 6 + 5.5 - 4 = 7.5.
    EXPECT_EQ(r["stanje"].toString(), "7.5");
    EXPECT_EQ(r["saldo"].toString(), "24.00");
    // Four movements fall in the period, the transfer counting once for each warehouse it touches.
    EXPECT_EQ(r["brojac"].toInt(), 4);

    const QJsonArray withZero = post(QStringLiteral("/rob/izvestaj"), list({{"sa_nulom", true}, {"sort", "N"}})).body["rows"].toArray();
    ASSERT_EQ(withZero.size(), 2);
    // The second row is KR-2, with one in and one out on following days in March.
    EXPECT_EQ(withZero[1].toObject()["stanje"].toString(), "0");
    EXPECT_EQ(post(QStringLiteral("/rob/izvestaj"), list({{"vrsta_artikla", "U"}})).body["rows"].toArray().size(), 0);

    // The list's stock of one warehouse is where the card of that warehouse ends.
    const QJsonArray one = post(QStringLiteral("/rob/izvestaj"), list({{"magacini", QJsonArray{"1"}}})).body["rows"].toArray();
    ASSERT_EQ(one.size(), 1);
    // Index 3 of a movements() row is the stock. The two periods start in different months but end
    // on the same day, and both reports carry earlier stock forward, so each must give 5.5.
    EXPECT_EQ(one[0].toObject()["stanje"].toString(), movements(post(QStringLiteral("/rob/izvestaj"), card())).last()[3]);
}

TEST_F(RobStockReports, BansCodesAndDatesAreCheckedByTheServer)
{
    // Each body is a valid request with one thing made wrong, so the expected text shows which
    // check refused it. `datum_do` of 31 January lies a day before the default start, 31 February
    // is no real date, and a warehouse given as plain text is refused because a list is required.
    // An unknown sort is refused by name and never reaches the ordering.
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } refusals[] = {
        {card({{"sifra", ""}, {"roba", ""}, {"sifra_robe", ""}}), 400, "Izaberi šifru robe."},
        {card({{"datum_do", "2026-01-31"}}), 400, "Datum do mora biti veći ili jednak datumu od."},
        {card({{"datum_od", "31.02.2026"}}), 400, "Neispravan datum: 31.02.2026"},
        {card({{"magacini", QJsonArray{"99"}}}), 400, "Magacin ne postoji: 99"},
        {card({{"magacini", "1"}}), 400, "Magacini moraju biti lista šifara."},
        {card({{"partner_ulaz", "nema-ga"}}), 400, "Partner ne postoji: nema-ga"},
        {card({{"izvestaj", "KARTICA"}}), 400, "Nepoznat robni izveštaj: KARTICA"},
        {list({{"sort", "naziv; DROP TABLE s_roba"}}), 400, "Nepoznato sortiranje: naziv; DROP TABLE s_roba"},
        {list({{"vrsta_artikla", "X"}}), 400, "Nepoznata vrsta artikla: X"},
    };
    for (const auto& r : refusals) {
        const ServerAnswer a = post(QStringLiteral("/rob/izvestaj"), r.body);
        EXPECT_EQ(a.status, r.status) << r.detail;
        // The texts hold letters such as š and ž, so the literals are read as UTF-8 before the
        // comparison.
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }

    // Operator 01 is banned from warehouse 4: refused by name, left out of "all".
    const ServerAnswer banned = post(QStringLiteral("/rob/izvestaj"), card({{"magacini", QJsonArray{"1", "4"}}}), s_token01);
    EXPECT_EQ(banned.status, 403);
    EXPECT_EQ(banned.detail(), QStringLiteral("Nemate pravo na magacin 4."));
    // An empty list asks for every warehouse the operator may see. Without warehouse 4 the stock
    // of KR-1 is 5.5 instead of 7.5.
    const ServerAnswer all = post(QStringLiteral("/rob/izvestaj"), list({{"magacini", QJsonArray()}}), s_token01);
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    ASSERT_EQ(all.body["rows"].toArray().size(), 1);
    EXPECT_EQ(all.body["rows"].toArray()[0].toObject()["stanje"].toString(), "5.5");
    // A body with `report` and a single `sifoj` is also answered by this endpoint and must meet
    // the same ban.
    const ServerAnswer oldForm = post(QStringLiteral("/rob/izvestaj"), {{"report", "lager"}, {"sifoj", "4"}}, s_token01);
    EXPECT_EQ(oldForm.status, 403);
}

// The card's rows carry their documents' change stamps; sorted by them, entry order breaks a tie,
// and the balances run in the order sent.
TEST_F(RobStockReports, TheCardSortedByChangesFollowsTheStamps)
{
    // Returns document number, stamp and running stock of each KR-3 row. The status is checked
    // with EXPECT because an ASSERT can only be used in a function returning void.
    const auto sent = [](bool byChanges) {
        QList<QStringList> out;
        const ServerAnswer a = post(QStringLiteral("/rob/izvestaj"), card({{"sifra", "KR-3"}, {"roba", "KR-3"}, {"sifra_robe", "KR-3"},
                                                                           {"sort_dt_last", byChanges}}));
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        for (const QJsonValue& v : a.body["rows"].toArray())
            out.append({v["broj_dok"].toString(), v["dt_last"].toString(), v["stanje"].toString()});
        return out;
    };
    // By date the stock runs 10, 10 - 2 = 8, 8 + 1 = 9, 9 - 3 = 6; the stamps are out of order and
    // have no influence.
    EXPECT_EQ(sent(false), (QList<QStringList>{{"T-PRI_911", "2026-06-01 10:00:00.000", "10"},
                                               {"T-FAK_911", "2026-02-10 09:00:00.000", "8"},
                                               {"T-PRI_912", "2026-06-01 10:00:00.000", "9"},
                                               {"T-FAK_912", "2026-03-01 08:00:00.500", "6"}}));
    // By stamp the two invoices come first, so the stock starts below zero: -2, -5, then 5 and 6.
    // The receipts share a stamp, and 911 was entered before 912. The last stock is 6 in both
    // orders.
    EXPECT_EQ(sent(true), (QList<QStringList>{{"T-FAK_911", "2026-02-10 09:00:00.000", "-2"},
                                              {"T-FAK_912", "2026-03-01 08:00:00.500", "-5"},
                                              {"T-PRI_911", "2026-06-01 10:00:00.000", "5"},
                                              {"T-PRI_912", "2026-06-01 10:00:00.000", "6"}}));
}

// The server stamps a document itself, to the millisecond, whenever its header or an item is saved
// and when it is officialized or unofficialized; a stamp the client sends is not taken.
TEST_F(RobStockReports, EachChangeOfADocumentMovesItsStampForward)
{
    // Every field has a fixed width and runs from year to millisecond, so comparing two stamps as
    // text compares their times.
    static const QString kForm = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    // The order is dated 20 March because a document may not be newer than its order; the document
    // below is dated 1 March.
    ASSERT_EQ(post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", "77"}, {"datum", "20.03.2026"}}).status, 200);
    const QJsonObject key{{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "77"}};
    // The 1999 stamp would make the window check below fail if the server stored what the client
    // sends.
    const QJsonObject header{{"vnal", "OTP"}, {"nalog", "77"}, {"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "77"}, {"sifpp", s_partnerA},
                             {"datum", "01.03.2026"}, {"brdok", "DT-77"}, {"dt_last", "1999-01-01 00:00:00.000"}};
    // `body` is a copy, so `header` and `key` stay unchanged from step to step.
    const auto with = [](QJsonObject body, const QJsonObject& extra) {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    };
    // A value, not a reference into the reply, which is gone once the call returns.
    const auto revision = [&]() -> QJsonValue {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "77"}}).body["header"].toObject().value(QStringLiteral("revision"));
    };
    // The stamp the card sends for the document's movement.
    const auto stamp = [&] {
        const ServerAnswer a = post(QStringLiteral("/rob/izvestaj"), card({{"sifra", "1001"}, {"roba", "1001"}, {"sifra_robe", "1001"},
                                                                           {"broj_dok", "DT-77"}, {"datum_od", "2026-01-01"}}));
        const QJsonArray rows = a.body["rows"].toArray();
        // When the card does not show exactly one row, the row count is returned in place of a
        // stamp; it fails the date check and appears in the message.
        return rows.size() == 1 ? rows[0]["dt_last"].toString() : QStringLiteral("rows: %1").arg(rows.size());
    };
    struct Step
    {
        const char* what;
        std::function<ServerAnswer()> change;
    };
    // The steps build on each other: the document has to exist before it is edited and be
    // officialized before that is undone. They are kept as functions so that each request, with
    // its revision, is made only when its turn comes.
    const Step steps[] = {
        {"a new document with its item",
         [&] {
             // The header alone gives no movement on the card, so the item belongs to the first
             // step. If the header fails, its answer is returned and the loop reports that.
             const ServerAnswer saved = post(QStringLiteral("/rob/nalozi/dokument/save"), with(header, {{"mode", "add"}}));
             if (saved.status != 200)
                 return saved;
             return post(QStringLiteral("/rob/dokument/stavka/save"),
                         with(key, {{"mode", "insert"}, {"rbr", 0}, {"sifra", "1001"}, {"revision", revision()}, {"dt_last", "1999-01-01"},
                                    {"values", QJsonObject{{"kolicina", "1"}, {"cena", "100"}}}}));
         }},
        {"a header edit",
         [&] {
             return post(QStringLiteral("/rob/nalozi/dokument/save"),
                         with(header, {{"mode", "edit"}, {"old_vrsta", "FAK"}, {"old_sifoj", "1"}, {"old_broj", "77"}, {"revision", revision()},
                                       {"memo_text", "Izmenjeno"}}));
         }},
        {"an item edit",
         [&] {
             // An item is edited by its `stavka_id` as well as its `rbr`, and that id is known
             // only from reading the document back.
             const QJsonObject item = get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "77"}}).body["rows"][0].toObject();
             return post(QStringLiteral("/rob/dokument/stavka/save"),
                         with(key, {{"mode", "edit"}, {"rbr", 1}, {"stavka_id", item["stavka_id"]}, {"revision", revision()},
                                    {"values", QJsonObject{{"kolicina", "2"}}}}));
         }},
        {"the officialization", [&] { return post(QStringLiteral("/rob/dokument/obrada"), with(key, {{"mode", "OZV"}})); }},
        {"the unofficialization", [&] { return post(QStringLiteral("/rob/dokument/obrada"), with(key, {{"mode", "REOZV"}})); }},
    };
    QString last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The clock moves on from the last stamp first, so that the next one can be told from it.
        while (QDateTime::currentDateTime().toString(kForm) <= last)
            QThread::yieldCurrentThread();
        // Server and test use the same machine's clock, so the stamp must lie between the times
        // taken before and after the change.
        const QString before = QDateTime::currentDateTime().toString(kForm);
        const ServerAnswer done = step.change();
        const QString after = QDateTime::currentDateTime().toString(kForm);
        ASSERT_EQ(done.status, 200) << done.detail().toStdString();
        const QString now = stamp();
        EXPECT_TRUE(QDateTime::fromString(now, kForm).isValid()) << now.toStdString();
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);
        EXPECT_GT(now, last);
        last = now;
    }
}

// A year from before the stamp gets the column at its first goods request, every document kept as
// it was with an empty stamp, until it changes.
TEST(RobStockReportsUpgrade, AnOlderYearGetsTheStampAndKeepsItsDocuments)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // The file is altered only while the server is down; the scope below closes this connection
    // before the restart.
    server.stop();
    const QString file = server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    // `dt_last` is left out, so the same query works before the column is dropped and after it is
    // back.
    const QString columns = QStringLiteral("vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, status, text_m, revision, advance_rows");
    QList<QStringList> kept;
    {
        sql::Database db(file);
        // The stamp's column and the triggers that write it, as a year from before them lacks them.
        for (const char* trigger : {"rob_dokumenti_dt_new", "rob_dokumenti_dt_changed", "rob_stavke_dt_new", "rob_stavke_dt_gone",
                                    "rob_stavke_dt_changed"})
            db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1StringView(trigger)));
        db.execute(QStringLiteral("ALTER TABLE rob_dokumenti DROP COLUMN dt_last"));
        kept = db.query(QStringLiteral("SELECT %1 FROM rob_dokumenti ORDER BY rowid").arg(columns));
    }
    // Makes sure the comparison further down covers a real set of documents and does not pass on
    // an almost empty table.
    ASSERT_GT(kept.size(), 10);
    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    const QString token = server::test::login(server, QStringLiteral("00"));
    // Reading a list is enough to bring the column back; nothing has to be saved first.
    const ServerAnswer listed = zuv::test::firmGet(server.url(), QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "2"}}, token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    {
        sql::Database db(file);
        ASSERT_TRUE(db.columns(QStringLiteral("rob_dokumenti")).contains(QStringLiteral("dt_last")));
        // Ordered by rowid, the rows are compared one by one, so a lost, altered or reordered
        // document shows. `revision` is among the columns, so the upgrade may not count as a
        // change.
        EXPECT_EQ(db.query(QStringLiteral("SELECT %1 FROM rob_dokumenti ORDER BY rowid").arg(columns)), kept);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE dt_last <> ''")), QStringLiteral("0"));
    }
    // This is the first real change after the upgrade, and it needs the triggers back as well as
    // the column.
    const ServerAnswer officialized = zuv::test::firmPost(server.url(), QStringLiteral("/rob/dokument/obrada"),
                                                          {{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "2"}, {"mode", "OZV"}}, token);
    ASSERT_EQ(officialized.status, 200) << officialized.detail().toStdString();
    EXPECT_EQ(officialized.body["processed"].toInt(), 1);
    sql::Database db(file);
    // Only the officialized document carries a stamp, so the trigger touched no other row.
    EXPECT_EQ(db.query(QStringLiteral("SELECT TRIM(vrsta), TRIM(sifoj), broj FROM rob_dokumenti WHERE dt_last <> ''")),
              (QList<QStringList>{{"FAK", "1", "2"}}));
}

} // namespace

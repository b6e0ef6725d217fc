// The commands of an inventory count against a real zuv_server: the documents hold the lines the
// workstation's arithmetic derives from the counted items, once, into an unofficial order; filling
// and updating from the stock list and copying to a new date write what the preview showed; a stale
// fingerprint, a missing right, a read-only firm and a repeat write nothing.

#include "goods/reports/engine/rob_inventory_engine.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// The counted items of warehouse 1 are seeded once for the suite, so what one test writes the next
// one sees. The tests keep apart by order: 960 must hold no documents when the first test starts,
// 961 belongs to the second, and the third compares 960 with its own earlier reading. The third
// also leaves A-1 and A-3 changed, so a test that needs the original items has to run before it.
class RobInventory : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A failed ASSERT in the base set-up returns only from that function, so the failure has
        // to be asked for here; otherwise the code below would go on without a working server.
        if (HasFatalFailure())
            return;
        sql::Database db(dbPath());
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9960, 'KAL', '960', '2026-06-30', 'Popis')"));
        // The first preview lays out the count's table; it has no count yet.
        ASSERT_EQ(post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}}).status, 404);
        // Codes can be stored padded with blanks, so the warehouse is found by its trimmed code
        // and then written into popis exactly as s_mag holds it.
        const QString w1 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
        // The status tells the kinds of popis rows apart: D is a count date, M a warehouse counted
        // on that date, P a counted item.
        db.execute(QStringLiteral("INSERT INTO popis(status, datum) VALUES('D', '2026-06-30')"));
        db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, naziv) VALUES('M', '2026-06-30', ?, 'Centralni')"), {w1});
        // The columns are rbr, sifra, the counted kol, cena and tip_cen, then the booked k_kol,
        // k_cena and tip_kcen. T marks a price given as the total of the whole quantity, so A-2's
        // 100 for 8 pieces means 12.50 each; a blank marks a unit price.
        const char* const items[][8] = {
            {"1", "A-1", "8", "5.50", " ", "10", "5", " "},    // short by 2, counted dearer
            {"2", "A-2", "8", "100", "T", "10", "5", " "},      // counted as a total
            {"3", "A-3", "10", "5", " ", "10", "5", " "},       // as booked
            {"4", "A-4", "12.5", "5", " ", "10", "5", " "},     // a surplus
        };
        for (const auto& it : items)
            db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, rbr, sifra, naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen) "
                                      "VALUES('P', '2026-06-30', ?, ?, ?, 'Artikal', ?, ?, ?, ?, ?, ?)"),
                       {w1, it[0], it[1], it[2], it[3], it[4], it[5], it[6], it[7]});
    }

    // Tests open the firm's 2026 database directly, beside the server, to seed rows and to check
    // what was written. The path comes from s_server, so the base set-up must have run first.
    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    static QJsonObject parameters(QJsonObject extra = {})
    {
        QJsonObject p{{"action", "documents"}, {"date", "2026-06-30"}, {"warehouse", "1"}, {"vnal", "KAL"}, {"nalog", "960"}};
        // Inserting under a key that is already there replaces its value, so a test can override a
        // default as well as add a parameter: {"nalog", "961"} changes the order and leaves the
        // rest.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // The written lines of the order: kind, article, quantity and price, or the columns asked.
    static QList<QStringList> written(const QString& nalog = QStringLiteral("960"),
                                      const QString& columns = QStringLiteral("s.vrsta, s.sifra, s.kolicina, s.cena"))
    {
        // The order is looked up on the document, and its lines are joined by vrsta, sifoj and
        // broj. The column list is spliced into the SQL text because a placeholder cannot stand
        // for column names, so callers must pass fixed text. Sorting by kind puts MAN before N
        // before VIS, which the expected lists rely on.
        sql::Database db(dbPath());
        QList<QStringList> lines;
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM rob_stavke s JOIN rob_dokumenti d "
                                                            "ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                            "WHERE TRIM(d.nalog) = ? ORDER BY s.vrsta, s.rbr")
                                                 .arg(columns),
                                             {nalog}))
            lines.append(r);
        return lines;
    }
};

TEST_F(RobInventory, TheDocumentsHoldTheLinesDerivedFromTheCountOnce)
{
    const ServerAnswer a = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray inventory = a.body["inventory"].toArray();
    ASSERT_EQ(inventory.size(), 4);
    QList<QJsonObject> items;
    for (const QJsonValue& v : inventory)
        items.append(v.toObject());
    // The page's own preview of the same items gives the count the server names.
    EXPECT_EQ(a.body["count"].toInt(), inventoryDifferences(items).size());
    // Four items give five lines: A-1 and A-2 each have a shortage and a price difference, A-4 has
    // a surplus, A-3 has nothing. The fixed number stands beside the computed one so that a change
    // in inventoryDifferences cannot shift both sides unnoticed.
    EXPECT_EQ(a.body["count"].toInt(), 5);

    // The same body serves the refused, the first and the repeated call, so the refusal can come
    // only from the token and the repeat is a true repeat.
    const QJsonObject apply{{"parameters", parameters()}, {"fingerprint", a.body["fingerprint"]}, {"confirmed", true}};
    // Operator 01 may read counts but not change them.
    const ServerAnswer refused = post(QStringLiteral("/rob/inventory/apply"), apply, s_token01);
    EXPECT_EQ(refused.status, 403) << refused.detail().toStdString();
    // This can hold only while order 960 has no documents, which is why the refusal is tried
    // before the accepted call.
    EXPECT_TRUE(written().isEmpty());

    const ServerAnswer first = post(QStringLiteral("/rob/inventory/apply"), apply);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["count"].toInt(), 5);
    // MAN carries the missing quantity at the counted unit price: 10 - 8 = 2 at 5.50, and 2 at 100
    // / 8 = 12.50. N carries the booked quantity with the whole difference in value: (5.50 - 5.00)
    // x 10 = 5.00 and (12.50 - 5.00) x 10 = 75.00. VIS is the surplus, 12.5 - 10 = 2.5 at 5.00.
    EXPECT_EQ(written(), (QList<QStringList>{{"MAN", "A-1", "2.000", "5.50"},
                                             {"MAN", "A-2", "2.000", "12.50"},
                                             {"N", "A-1", "10.000", "5.00"},
                                             {"N", "A-2", "10.000", "75.00"},
                                             {"VIS", "A-4", "2.500", "5.00"}}));
    const ServerAnswer again = post(QStringLiteral("/rob/inventory/apply"), apply);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    // The repeat must name the same documents as the first answer, and the line count below shows
    // that no second set was added.
    EXPECT_EQ(again.body["documents"], first.body["documents"]);
    EXPECT_EQ(written().size(), 5);
}

TEST_F(RobInventory, TheDocumentsItemsTakeTheArticlesUnitAndTariff)
{
    {
        sql::Database db(dbPath());
        // Existing cards for the two codes are removed first, so the unit, tariff and rate read
        // below are certain to come from the rows inserted here.
        db.execute(QStringLiteral("DELETE FROM s_roba WHERE TRIM(sifra) IN ('A-1', 'A-4')"));
        const char* const articles[][3] = {{"A-1", "kg", "2"}, {"A-4", "kom", ""}};
        // The next auto is the highest one plus 1; an aggregate returns a row even from an empty
        // table, and COALESCE then makes the first number 1. Both articles get the rate 20 of
        // their own and differ in fax, which is the tariff: 2 for A-1, empty for A-4.
        for (const auto& a : articles)
            db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, fax, porez) SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1, "
                                      "?, 'Artikal', ?, ?, '20' FROM s_roba"),
                       {a[0], a[1], a[2]});
        // An order of its own keeps these documents out of 960, whose lines the first test counts.
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9961, 'KAL', '961', '2026-06-30', 'Popis')"));
    }
    const QJsonObject own = parameters({{"nalog", "961"}});
    const ServerAnswer a = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", own}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const ServerAnswer applied =
        post(QStringLiteral("/rob/inventory/apply"), {{"parameters", own}, {"fingerprint", a.body["fingerprint"]}, {"confirmed", true}});
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    QList<QStringList> lines;
    // A-2 also gets lines in this order, but its card is not set up here, so its unit and rate are
    // left out of the comparison.
    for (const QStringList& r : written(QStringLiteral("961"), QStringLiteral("s.vrsta, s.sifra, s.jm, s.tbr, s.porez")))
        if (r[1] == u"A-1" || r[1] == u"A-4")
            lines.append(r);
    // The tariff's rate stands before the article's own; an article without a tariff keeps its rate.
    EXPECT_EQ(lines, (QList<QStringList>{{"MAN", "A-1", "kg", "2", "10.00"}, {"N", "A-1", "kg", "2", "10.00"}, {"VIS", "A-4", "kom", "", "20"}}));
}

TEST_F(RobInventory, AStaleCountOrABadRequestWritesNothing)
{
    // Order 960 holds the first test's lines, or none when this test runs alone; comparing with a
    // reading taken here works in both cases.
    const QList<QStringList> before = written();
    const ServerAnswer a = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // The counted quantity of A-1 goes from 8 to 9 after the preview, so the shortage would now be
    // 1 and not the 2 that was shown. The old fingerprint must no longer be accepted.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '9' WHERE status = 'P' AND sifra = 'A-1'"));
    const ServerAnswer stale = post(QStringLiteral("/rob/inventory/apply"),
                                    {{"parameters", parameters()}, {"fingerprint", a.body["fingerprint"]}, {"confirmed", true}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    EXPECT_EQ(written(), before);

    // Each case spoils one parameter of a request that otherwise works. 2026-02-30 has the right
    // form but is no calendar day and gives 400, while 2026-07-01 is a real day without a count
    // and gives 404. An action with SQL attached is quoted back whole as an unknown action.
    const struct
    {
        QJsonObject parameters;
        int status;
        const char* detail;
    } refusals[] = {
        {parameters({{"action", "documents; DELETE FROM popis"}}), 400, "Nepoznata obrada popisa: documents; DELETE FROM popis"},
        {parameters({{"date", "2026-02-30"}}), 400, "Neispravan datum popisa."},
        {parameters({{"date", "2026-07-01"}}), 404, "Popis magacina 1 na dan 01.07.2026 ne postoji."},
        {parameters({{"warehouse", "99"}}), 400, "Magacin ne postoji: 99"},
        {parameters({{"nalog", "404"}}), 404, "Nalog KAL/404 ne postoji."},
    };
    for (const auto& r : refusals) {
        const ServerAnswer answer = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", r.parameters}});
        EXPECT_EQ(answer.status, r.status) << r.detail;
        EXPECT_EQ(answer.detail(), QString::fromUtf8(r.detail));
    }
    // An item whose count is no number fails the preview with the decimal's message.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '1,5' WHERE status = 'P' AND sifra = 'A-3'"));
    const ServerAnswer unreadable = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters()}});
    EXPECT_EQ(unreadable.status, 400);
    EXPECT_EQ(unreadable.detail(), QStringLiteral("Neispravan decimalni broj"));
    // Operator 01 may not use warehouse 4.
    const ServerAnswer banned = post(QStringLiteral("/rob/inventory/preview"), {{"parameters", parameters({{"warehouse", "4"}})}}, s_token01);
    // The suite seeds no count for warehouse 4, yet the answer is 403 and not 404: the operator's
    // right to the warehouse is decided before the count is looked for.
    EXPECT_EQ(banned.status, 403);
}

// Warehouse 55 holds only this suite's movements, by document date up to the count of 30 June:
// - 9501: 10 in at 4.00, 4 out at 6.00: 6 worth 16.00;
// - 9502: 3 in at 10.00 (order of 1 Feb), 2 in at 10.00 dated 29 June in an order of 2 July: 5 worth 50.00;
// - 9503: 2 in at 7.50, 1 carried to warehouse 1: 1 worth 7.50;
// - 9504: 5 carried in from warehouse 1 at 2.00: 5 worth 10.00;
// - 9505: 1 in and 1 out at 3.00: nothing left;
// and 100 of 9502 received in July, after the count, in the order of 2 July.
// The count of warehouse 55 on 30 June holds 9501 only.
class RobInventoryCommands : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        sql::Database db(dbPath());
        // The seed is committed as one unit, so the server's own connection cannot read a
        // half-filled warehouse.
        sql::Transaction tx(db);
        // The code is stored padded to four characters. The documents and popis rows below use the
        // same padded form, while requests send plain 55 and the checks trim.
        db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv, privileg) VALUES('  55', 'Probni popis', '')"));
        for (const char* code : {"9501", "9502", "9503", "9504", "9505"})
            db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, fax, grupa, cena, porez, barkod, _rev) "
                                      "VALUES(?, ?, ?, 'kom', '1', '1', '1.00', '20.00', ?, 1)"),
                       {QString::fromLatin1(code).toInt(), QString::fromLatin1(code), QStringLiteral("Popisni ") + QString::fromLatin1(code),
                        QStringLiteral("860") + QString::fromLatin1(code)});
        // Order 956 is dated after the count but holds a document dated before it. That makes the
        // choice between document date and order date visible in the stock of 9502.
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9955, 'KAL', '955', '2026-02-01', 'Prijem'), "
                                  "(9956, 'KAL', '956', '2026-07-02', 'Kasni prijem')"));
        // Writes one document with its lines; each item is {sifra, kolicina, cena} and the lines
        // are numbered from 1. sifpp names the receiving warehouse of a PRE transfer and stays
        // empty for PRI receipts and FAK issues.
        const auto document = [&db](const char* vrsta, const char* sifoj, const char* broj, const char* nalog, const char* datum,
                                    const char* sifpp, const QList<QStringList>& items) {
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status, sifpp) VALUES(?, ?, ?, 'KAL', ?, ?, '*', ?)"),
                       {QString::fromLatin1(vrsta), QString::fromLatin1(sifoj), QString::fromLatin1(broj), QString::fromLatin1(nalog),
                        QString::fromLatin1(datum), QString::fromLatin1(sifpp)});
            int rbr = 0;
            for (const QStringList& i : items)
                db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) VALUES(?, ?, ?, ?, ?, ?, 'kom', ?, ?)"),
                           {QString::fromLatin1(vrsta), QString::fromLatin1(sifoj), QString::fromLatin1(broj), ++rbr, i[0],
                            QStringLiteral("Popisni ") + i[0], i[1], i[2]});
        };
        document("PRI", "  55", "951", "955", "2026-02-01", "", {{"9501", "10", "4.00"}, {"9502", "3", "10.00"}, {"9503", "2", "7.50"},
                                                                  {"9505", "1", "3.00"}});
        // Issues take value out at their own price: 9501 keeps 10 x 4.00 - 4 x 6.00 = 16.00 for 6
        // pieces, a unit price of 2.67 that matches neither document. An average that ignored the
        // issue price would show.
        document("FAK", "  55", "951", "955", "2026-03-01", "", {{"9501", "4", "6.00"}, {"9505", "1", "3.00"}});
        document("PRE", "  55", "951", "955", "2026-04-01", "   1", {{"9503", "1", "7.50"}});
        document("PRE", "   1", "955", "955", "2026-04-02", "  55", {{"9504", "5", "2.00"}});
        document("PRI", "  55", "952", "956", "2026-06-29", "", {{"9502", "2", "10.00"}});
        // If the cut-off at the count date failed, 9502 would show 105 pieces instead of 5.
        document("PRI", "  55", "953", "956", "2026-07-10", "", {{"9502", "100", "1.00"}});
        // The date row is added only if it is not there yet, so 30 June keeps a single D row
        // whatever the database already holds.
        db.execute(QStringLiteral("INSERT INTO popis(status, datum) SELECT 'D', '2026-06-30' "
                                  "WHERE NOT EXISTS(SELECT 1 FROM popis WHERE status = 'D' AND datum = '2026-06-30')"));
        db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, naziv) VALUES('M', '2026-06-30', '  55', 'Probni popis')"));
        tx.commit();
    }
    // Every test starts from the same count of warehouse 55, whichever ran before it in this process:
    // one item on 30.06.2026 and no copies on other dates.
    void SetUp() override
    {
        // Only popis rows are reset here. Movements that a test books stay for the tests after it,
        // and the two D dates are those the copy test writes, so a test copying to another date
        // has to add that date to the list.
        sql::Database db(dbPath());
        sql::Transaction tx(db);
        db.execute(QStringLiteral("DELETE FROM popis WHERE status = 'P' AND TRIM(mag) = '55'"));
        db.execute(QStringLiteral("DELETE FROM popis WHERE status = 'M' AND TRIM(mag) = '55' AND datum <> '2026-06-30'"));
        db.execute(QStringLiteral("DELETE FROM popis WHERE status = 'D' AND datum IN ('2026-07-15', '2026-08-31')"));
        // The booked side, 1 at 1.00, differs on purpose from the stock of 6 at 2.67, so an update
        // from the stock list has something to change.
        db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, rbr, sifra, naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen) "
                                  "VALUES('P', '2026-06-30', '  55', '1', '9501', 'Popisni 9501', '5', '2.50', ' ', '1', '1.00', ' ')"));
        tx.commit();
    }

    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    static QJsonObject parameters(const char* action, QJsonObject extra = {})
    {
        QJsonObject p{{"action", action}, {"date", "2026-06-30"}, {"warehouse", "55"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // The count's items of warehouse 55 on `day`: rbr, sifra, kol, cena, tip_cen, k_kol, k_cena, tip_kcen.
    static QList<QStringList> items(const QString& day = QStringLiteral("2026-06-30"))
    {
        // The line number is stored as text, so it is cast to keep 10 after 9. Only the first ten
        // characters of datum are compared, so a value with a time part still matches its day.
        return sql::Database(dbPath()).query(QStringLiteral("SELECT rbr, TRIM(sifra), kol, cena, tip_cen, k_kol, k_cena, tip_kcen FROM popis "
                                                            "WHERE status = 'P' AND TRIM(mag) = '55' AND SUBSTR(datum, 1, 10) = ? "
                                                            "ORDER BY CAST(rbr AS INTEGER)"),
                                             {day});
    }

    // The preview's rows as {sifra, kol, cena, tip_cen, k_kol, k_cena, tip_kcen}.
    static QList<QStringList> rowsOf(const ServerAnswer& a)
    {
        // toString gives an empty string for a value that is absent or not a string. An expected
        // "" therefore covers an absent key too, and a number sent as a JSON number would fail the
        // comparison.
        QList<QStringList> out;
        for (const QJsonValue& v : a.body["rows"].toArray()) {
            QStringList r{v["sifra"].toString()};
            for (const char* k : {"kol", "cena", "tip_cen", "k_kol", "k_cena", "tip_kcen"})
                r.append(v[QLatin1StringView(k)].toString());
            out.append(r);
        }
        return out;
    }

    static ServerAnswer preview(const QJsonObject& p, const QString& token = s_token)
    {
        return post(QStringLiteral("/rob/inventory/preview"), {{"parameters", p}}, token);
    }

    static ServerAnswer apply(const QJsonObject& p, const ServerAnswer& shown, const QString& token = s_token)
    {
        return post(QStringLiteral("/rob/inventory/apply"), {{"parameters", p}, {"fingerprint", shown.body["fingerprint"]}, {"confirmed", true}}, token);
    }

    static void readOnly(int on)
    {
        // This closes or opens every firm that operator 00 has access to, in the central database,
        // and it stays so until it is set back.
        sql::Database(s_server->centralDatabase()).execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '00'"), {on});
    }
};

TEST_F(RobInventoryCommands, TheStockListFillsTheArticlesTheCountLacks)
{
    // 9501 is never offered because the count already holds it. R drops 9505, whose stock is nil,
    // and 0 keeps only that one; no stock is negative, so - gives nothing. Up to 31 March 9504 has
    // not moved yet and is absent, while 9505 stays: an article with movements is listed even at
    // zero.
    const struct
    {
        QJsonObject options;
        QStringList codes;
    } cases[] = {
        {{}, {"9502", "9503", "9504", "9505"}},
        {{{"quantity_filter", "R"}}, {"9502", "9503", "9504"}},
        {{{"quantity_filter", "0"}}, {"9505"}},
        {{{"balance_filter", "+"}, {"goods_from", "9503"}, {"goods_to", "9504"}}, {"9503", "9504"}},
        {{{"quantity_filter", "-"}}, {}},
        {{{"date_to", "2026-03-31"}}, {"9502", "9503", "9505"}},
    };
    for (const auto& c : cases) {
        const ServerAnswer a = preview(parameters("generate", c.options));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        QStringList codes;
        for (const QStringList& r : rowsOf(a))
            codes.append(r[0]);
        EXPECT_EQ(codes, c.codes) << QJsonDocument(c.options).toJson().toStdString();
        EXPECT_EQ(a.body["count"].toInt(), c.codes.size());
    }

    // The book side comes from the stock list; the counted side is left to the count.
    const ServerAnswer byTotals = preview(parameters("generate", {{"total_prices", true}, {"order_date", true}, {"goods_to", "9502"}}));
    ASSERT_EQ(byTotals.status, 200) << byTotals.detail().toStdString();
    // By order date the receipt of 29 June falls out, since its order is dated 2 July, and 3
    // pieces remain instead of 5. With total prices the booked price is their value, 3 x 10.00 =
    // 30.00, marked T.
    EXPECT_EQ(rowsOf(byTotals), (QList<QStringList>{{"9502", "", "", " ", "3", "30.00", "T"}}));

    const QJsonObject p = parameters("generate", {{"quantity_filter", "R"}});
    const ServerAnswer shown = preview(p);
    // Unit prices are value divided by quantity: 50.00 / 5, 7.50 / 1 and 10.00 / 5.
    EXPECT_EQ(rowsOf(shown), (QList<QStringList>{{"9502", "", "", " ", "5", "10.00", " "},
                                                 {"9503", "", "", " ", "1", "7.50", " "},
                                                 {"9504", "", "", " ", "5", "2.00", " "}}));
    EXPECT_EQ(shown.body["rows"][0]["barkod"].toString(), QStringLiteral("8609502"));

    // Operator 01 may read counts but not add to them; a read-only firm writes nothing either.
    EXPECT_EQ(apply(p, shown, s_token01).status, 403);
    // The firm is opened again before any result is checked, so a failing check cannot leave it
    // closed for the rest of the process.
    readOnly(1);
    const ServerAnswer closed = apply(p, shown);
    readOnly(0);
    EXPECT_EQ(closed.status, 403);
    EXPECT_EQ(closed.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    ASSERT_EQ(items().size(), 1);

    // The fingerprint used in the two refused calls is still good here: a refusal does not use it
    // up.
    const ServerAnswer first = apply(p, shown);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["count"].toInt(), 3);
    const QList<QStringList> written{{"1", "9501", "5", "2.50", " ", "1", "1.00", " "},
                                     {"2", "9502", "", "", " ", "5", "10.00", " "},
                                     {"3", "9503", "", "", " ", "1", "7.50", " "},
                                     {"4", "9504", "", "", " ", "5", "2.00", " "}};
    EXPECT_EQ(items(), written);
    // The editors see the new rows by their revision.
    EXPECT_EQ(sql::Database(dbPath()).scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE TRIM(mag) = '55' AND status = 'P' AND CAST(_rev AS INTEGER) > 0")),
              QStringLiteral("3"));

    // The same request sent again answers the first result and writes nothing.
    const ServerAnswer again = apply(p, shown);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(items(), written);
    // Filled once, the count has nothing more to take.
    const ServerAnswer nothing = preview(p);
    ASSERT_EQ(nothing.status, 200);
    EXPECT_EQ(nothing.body["count"].toInt(), 0);
    // For filling, an empty preview cannot be applied; the copy command differs, as its test shows
    // with a count that has no items.
    EXPECT_EQ(apply(p, nothing).detail(), QStringLiteral("Nema stavki za izabranu obradu."));
    EXPECT_EQ(items(), written);
}

TEST_F(RobInventoryCommands, TheStockListUpdatesTheChosenValues)
{
    // The booked side of 9504 already equals the stock, 5 at 2.00, so it must appear in a preview
    // only when the chosen values would really change it.
    sql::Database(dbPath()).execute(QStringLiteral("INSERT INTO popis(status, datum, mag, rbr, sifra, naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen) "
                                                   "VALUES('P', '2026-06-30', '  55', '2', '9504', 'Popisni 9504', '5', '2.00', ' ', '5', '2.00', ' ')"));
    // No flag chosen changes nothing. Book price without book quantity leaves k_kol at 1 even
    // though the price is the total 16.00, and copy_book_price puts the same total and its T on
    // the counted side. The last case fills the counted side as of 31 March: 9501 has 10 - 4 = 6
    // at 16.00 / 6 = 2.67, while 9504 arrives only in April and gets 0 at 0.00.
    const struct
    {
        QJsonObject flags;
        QList<QStringList> rows;
    } cases[] = {
        {{}, {}},
        {{{"book_quantity", true}}, {{"9501", "5", "2.50", " ", "6", "1.00", " "}}},
        {{{"book_quantity", true}, {"book_price", true}},
         {{"9501", "5", "2.50", " ", "6", "2.67", " "}}},
        {{{"book_price", true}, {"total_prices", true}, {"copy_book_price", true}},
         {{"9501", "5", "16.00", "T", "1", "16.00", "T"}, {"9504", "5", "10.00", "T", "5", "10.00", "T"}}},
        {{{"actual_quantity", true}, {"actual_price", true}, {"date_to", "2026-03-31"}},
         {{"9501", "6", "2.67", " ", "1", "1.00", " "}, {"9504", "0", "0.00", " ", "5", "2.00", " "}}},
    };
    // The cases are only previewed, never applied, so each one starts from the same two items.
    for (const auto& c : cases) {
        const ServerAnswer a = preview(parameters("update", c.flags));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        EXPECT_EQ(rowsOf(a), c.rows) << QJsonDocument(c.flags).toJson().toStdString();
    }

    const QJsonObject p = parameters("update", {{"book_quantity", true}, {"book_price", true}});
    const ServerAnswer shown = preview(p);
    // A movement booked after the preview makes it stale.
    sql::Database(dbPath()).execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                                   "VALUES('FAK', '  55', '951', 3, '9501', 'Popisni 9501', 'kom', '1', '6.00')"));
    const ServerAnswer stale = apply(p, shown);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    EXPECT_EQ(items()[0], (QStringList{"1", "9501", "5", "2.50", " ", "1", "1.00", " "}));

    const ServerAnswer fresh = preview(p);
    // The extra issue of 1 at 6.00 leaves 6 - 1 = 5 pieces worth 16.00 - 6.00 = 10.00, so the unit
    // price is 2.00.
    EXPECT_EQ(rowsOf(fresh), (QList<QStringList>{{"9501", "5", "2.50", " ", "5", "2.00", " "}}));
    const ServerAnswer done = apply(p, fresh);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["count"].toInt(), 1);
    EXPECT_EQ(items(), (QList<QStringList>{{"1", "9501", "5", "2.50", " ", "5", "2.00", " "}, {"2", "9504", "5", "2.00", " ", "5", "2.00", " "}}));
}

TEST_F(RobInventoryCommands, ACountIsCopiedToANewDateOnce)
{
    const QJsonObject p = parameters("copy", {{"copy_date", "2026-07-15"}});
    const ServerAnswer shown = preview(p);
    ASSERT_EQ(shown.status, 200) << shown.detail().toStdString();
    EXPECT_EQ(rowsOf(shown), (QList<QStringList>{{"9501", "5", "2.50", " ", "1", "1.00", " "}}));
    const ServerAnswer done = apply(p, shown);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_EQ(done.body["count"].toInt(), 1);
    // The comparison includes rbr, so the copy keeps the line numbers as well as both the counted
    // and the booked values.
    EXPECT_EQ(items(QStringLiteral("2026-07-15")), items());
    sql::Database db(dbPath());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE status = 'D' AND datum = '2026-07-15'")), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT naziv FROM popis WHERE status = 'M' AND datum = '2026-07-15' AND TRIM(mag) = '55'")),
              QStringLiteral("Probni popis"));
    // The repeat returns the first result even though the new date now exists. The first refusal
    // below is the contrast: a fresh preview for that same date gets 409.
    EXPECT_EQ(apply(p, shown).body, done.body);
    EXPECT_EQ(items(QStringLiteral("2026-07-15")).size(), 1);

    // The first case depends on the copy made above. The new date must differ from the count's and
    // lie in its year, so January 2027 is refused although it is a valid day. A flag must be a
    // JSON boolean; the text "da" is not converted.
    const struct
    {
        QJsonObject parameters;
        int status;
        const char* detail;
    } refusals[] = {
        {p, 409, "Popis magacina 55 na dan 15.07.2026 već postoji."},
        {parameters("copy", {{"copy_date", "2026-06-30"}}), 400, "Novi datum popisa mora biti drugačiji od datuma popisa."},
        {parameters("copy", {{"copy_date", "2027-01-15"}}), 400, "Novi datum popisa mora biti u godini popisa."},
        {parameters("copy", {{"copy_date", "2026-13-01"}}), 400, "Neispravan datum: 2026-13-01"},
        {parameters("generate", {{"quantity_filter", "X"}}), 400, "Nepoznat filter stanja: X"},
        {parameters("generate", {{"date_from", "2026-05-01"}, {"date_to", "2026-04-01"}}), 400, "Početak perioda je posle kraja perioda."},
        {parameters("update", {{"book_price", "da"}}), 400, "Parametar book_price mora biti logička vrednost."},
    };
    for (const auto& r : refusals) {
        const ServerAnswer answer = preview(r.parameters);
        EXPECT_EQ(answer.status, r.status) << r.detail;
        // The expected texts contain letters outside ASCII, such as in "već", so they are decoded
        // as UTF-8 before comparing.
        EXPECT_EQ(answer.detail(), QString::fromUtf8(r.detail));
    }
    // A count without items is copied too: the new date stands with its warehouse and no items.
    sql::Database(dbPath()).execute(QStringLiteral("DELETE FROM popis WHERE status = 'P' AND TRIM(mag) = '55' AND datum = '2026-06-30'"));
    const QJsonObject empty = parameters("copy", {{"copy_date", "2026-08-31"}});
    const ServerAnswer none = preview(empty);
    ASSERT_EQ(none.status, 200) << none.detail().toStdString();
    EXPECT_EQ(none.body["count"].toInt(), 0);
    // A count of 0 is accepted here because the copy still has the date and warehouse rows to
    // write; the 2 checked below are one D and one M.
    ASSERT_EQ(apply(empty, none).status, 200);
    EXPECT_EQ(sql::Database(dbPath()).scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE datum = '2026-08-31' AND status IN ('D', 'M')")),
              QStringLiteral("2"));
}

} // namespace

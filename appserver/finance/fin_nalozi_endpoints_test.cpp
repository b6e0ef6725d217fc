// The finance orders of zuv_server against the demo firm: kinds by the supervisor, order numbers
// and dates, items checked as the window checks them, officialising and back, and the requests a
// workstation must never get through.

#include "appserver/goods_posting/workstation_posting_test_support.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

#include <thread>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Runs finance order requests against a live server process and checks both the answers and the
// rows they leave in the database. Requests go out through get and post, while yearDb and central
// open the database files directly, to look at stored values or to set up rights and item sources.
// The server and its tokens are static, so the tests use order numbers of their own and put back
// the access rows they change. Item saves go through saveItem, which reads the order's current
// revision first; tests about stale revisions build their requests by hand instead.
class FinanceOrders : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Opens the demo firm's 2026 file anew for each call. The callers use the result as a
    // temporary, so no connection outlives the statement that needed it. The test that works in
    // 2025 opens its own file.
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // Runs one statement on the central database, where the operators' rights are kept, with args
    // bound to its question marks in order.
    static void central(const QString& sql, const QVariantList& args = {})
    {
        sql::Database c(s_server->centralDatabase());
        c.execute(sql, args);
    }
    // Operator 01 with the finance letter, for as long as the guard lives.
    struct FinanceFor01
    {
        // The letter F in apl is what opens the finance requests to this operator; without it they
        // are refused with 403. The guard suits tests where another rule has to be the one that
        // refuses him.
        FinanceFor01() { central(QStringLiteral("UPDATE firm_access SET apl = 'RrF' WHERE oper_id = '01'")); }
        // As a destructor it also runs when a failed ASSERT leaves the test early, so later tests
        // find operator 01 without finance again. It writes the fixed value 'Rr', not one read
        // beforehand, so an inner guard would take the letter away from an outer one.
        ~FinanceFor01() { central(QStringLiteral("UPDATE firm_access SET apl = 'Rr' WHERE oper_id = '01'")); }
    };
    // Creates a header of kind 20. An empty number lets the server give the next one. The default
    // date matters to the callers: item dates are checked against it, so 15.03.2026 is still
    // accepted in such an order and 16.03.2026 is not.
    static ServerAnswer newOrder(const QString& nalog, const QString& datum = QStringLiteral("15.03.2026"))
    {
        return post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", nalog}, {"datum", datum}});
    }
    // A change as the window sends it: under the order's revision just read, an edited or removed
    // item named by the ID of the item at that place.
    static QJsonObject itemChange(const QString& nalog, int rbr)
    {
        const ServerAnswer read = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", nalog}});
        QJsonObject body{{"vnal", "20"}, {"nalog", nalog}, {"rbr", rbr}, {"revision", read.body["revision"]}};
        for (const QJsonValue& r : read.body["rows"].toArray()) {
            if (r.toObject()["RBR"].toInt() == rbr)
                body.insert(QStringLiteral("id"), r.toObject()["ID"]);
        }
        return body;
    }
    // Sends one item under a revision read just before, so several saves in a row don't make each
    // other stale. The token applies to the save alone; the read uses the main one. With append
    // the place stays 0, with insert it is the place the new item takes, with edit it picks the
    // item to change.
    static ServerAnswer saveItem(const QString& nalog, const QJsonObject& values, const QString& mode = QStringLiteral("append"),
                                 int rbr = 0, const QString& token = s_token)
    {
        QJsonObject body = itemChange(nalog, rbr);
        // An insert at place 2 finds the item now standing there and would carry its ID, though it
        // names a place and not an item to change. Only an edit keeps it.
        if (mode != u"edit")
            body.remove(QStringLiteral("id"));
        body.insert(QStringLiteral("mode"), mode);
        body.insert(QStringLiteral("values"), values);
        return post(QStringLiteral("/fin/nalozi/stavka/save"), body, token);
    }
    // Reads the items afresh at each call, in the order the server lists them. An answer that
    // carries no rows comes out as an empty array, the same as an order without items.
    static QJsonArray items(const QString& nalog)
    {
        return get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", nalog}}).body["rows"].toArray();
    }
    // Sets the order official or takes it back. A 200 doesn't yet mean that the order became
    // official: the answer may instead list e-invoices also booked elsewhere, which have to be
    // confirmed first.
    static ServerAnswer status(const QString& nalog, bool official, const QString& token = s_token)
    {
        return post(QStringLiteral("/fin/nalozi/status"), {{"vnal", "20"}, {"nalog", nalog}, {"official", official}}, token);
    }
};

TEST_F(FinanceOrders, TheMovedListsKeepTheirKeys)
{
    const ServerAnswer kinds = get(QStringLiteral("/fin/nalozi/vrste"));
    ASSERT_EQ(kinds.status, 200) << kinds.detail().toStdString();
    EXPECT_TRUE(kinds.body["supervisor"].toBool());
    EXPECT_FALSE(kinds.body["readonly"].toBool());
    QStringList codes;
    for (const QJsonValue& row : kinds.body["rows"].toArray())
        codes << row.toObject()["VNAL"].toString();
    EXPECT_TRUE(codes.contains(QStringLiteral("20")) && codes.contains(QStringLiteral("90")));
    EXPECT_FALSE(kinds.body["fields"].toArray().isEmpty());
    const QJsonArray orders = get(QStringLiteral("/fin/nalozi"), {{"vnal", "20"}}).body["rows"].toArray();
    ASSERT_FALSE(orders.isEmpty());
    // The keys are looked up by name on the first row, and a missing one is printed, so a renamed
    // column shows up here by its name.
    for (const char* key : {"VNAL", "NALOG", "DATUM", "OPIS", "STATUS", "DATOBR", "REVISION"})
        EXPECT_TRUE(orders[0].toObject().contains(QLatin1StringView(key))) << key;
    // The list of orders is read for one kind; leaving the kind out is a faulty request and not a
    // wish for all orders.
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi")).status, 400);
}

TEST_F(FinanceOrders, KindsAreTheSupervisorsAndAKindWithOrdersStays)
{
    // With the finance letter granted, the refusal below can only be told by its message to come
    // from the supervisor rule. Without the letter, operator 01 would be turned away before that
    // rule mattered.
    const FinanceFor01 finance;
    const ServerAnswer refused = post(QStringLiteral("/fin/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "77"}, {"naziv", "Kompenzacije"}},
                                      s_token01);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Vrste naloga menja samo glavni operater."));
    EXPECT_FALSE(get(QStringLiteral("/fin/nalozi/vrste"), {}, s_token01).body["supervisor"].toBool());
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "77"}, {"naziv", "Kompenzacije"}}).status, 200);
    // The code alone makes a kind a duplicate: the second save has another name and still gets
    // 409.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "77"}, {"naziv", "Opet"}}).status, 409);
    // Kind 20 has orders in the demo firm, so it stays, while the new kind 77 has none and can go.
    // Deleting 77 also leaves the list of kinds as the test found it.
    const ServerAnswer kept = post(QStringLiteral("/fin/nalozi/vrste/delete"), {{"vnal", "20"}});
    EXPECT_EQ(kept.status, 409);
    EXPECT_EQ(kept.detail(), QStringLiteral("Vrsta naloga ima naloge i ne može se obrisati."));
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/vrste/delete"), {{"vnal", "77"}}).status, 200);
    EXPECT_TRUE(yearDb().query(QStringLiteral("SELECT 1 FROM f_vnal WHERE TRIM(vnal) = '77'")).isEmpty());
}

TEST_F(FinanceOrders, OrderNumbersAndDates)
{
    // The suggested number is read before the save without a number, since that save uses it up.
    // Both have to agree, or the window would show one number and store another.
    const QString expected = get(QStringLiteral("/fin/nalozi/next"), {{"vnal", "20"}}).body["nalog"].toString();
    ASSERT_FALSE(expected.isEmpty());
    const ServerAnswer blank = newOrder(QString());
    ASSERT_EQ(blank.status, 200) << blank.detail().toStdString();
    EXPECT_EQ(blank.body["nalog"].toString(), expected);
    // One stored form: padded to five characters.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT nalog FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(brnal) = ?"), {expected}),
              expected.rightJustified(5, u' '));
    // The rows also fix the order of the checks. 29.02.2023 lies outside the business year too,
    // but as 2023 is no leap year the date doesn't exist, and that message comes first. 01.03.2025
    // exists and fails only on the year. 801234 has six characters, one over the limit, and order
    // 2 is already in the demo data.
    const struct
    {
        const char* nalog;
        const char* datum;
        int status;
        const char* detail;
    } cases[] = {{"801", "29.02.2023", 400, "Datum naloga nije ispravan (dd.MM.yyyy)."},
                 {"801", "29.02.2025", 400, "Datum naloga nije ispravan (dd.MM.yyyy)."},
                 {"801", "01.03.2025", 400, "Datum naloga mora biti u poslovnoj godini."},
                 {"801234", "01.03.2026", 400, "Broj naloga mora imati 1–5 slova ili cifara."},
                 {"2", "01.03.2026", 409, "Nalog 20/2 već postoji."}};
    for (const auto& c : cases) {
        const ServerAnswer a = newOrder(QLatin1StringView(c.nalog), QLatin1StringView(c.datum));
        EXPECT_EQ(a.status, c.status) << c.datum;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail)) << c.datum;
    }
    // Two saves of one number at once: one order, one refusal.
    ServerAnswer first, second;
    // Each thread writes its own answer and both are joined before the answers are read. Which
    // save wins is left to chance, so the checks count one 200 and one 409 without saying which is
    // which.
    std::thread a([&] { first = newOrder(QStringLiteral("802")); });
    std::thread b([&] { second = newOrder(QStringLiteral("802")); });
    a.join();
    b.join();
    EXPECT_EQ(QList<int>({first.status, second.status}).count(200), 1) << first.detail().toStdString() << second.detail().toStdString();
    EXPECT_EQ(QList<int>({first.status, second.status}).count(409), 1);
    // The answers alone would not show a second row stored under the same number, so the table is
    // counted as well. The number is trimmed because it is stored padded.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(nalog) = '802'")).toInt(), 1);
}

// Two workstations open one order's header: the first one's save lands and gives the header a new
// revision; the second one's save over what it read is refused and changes nothing, and it lands
// once that workstation read the header again. A save that names no revision is refused as a
// caller's fault. The items' read carries the same header, with the revision it is at.
TEST_F(FinanceOrders, AHeaderSaveOverAnOldRevisionChangesNothing)
{
    ASSERT_EQ(newOrder(QStringLiteral("805")).status, 200);
    // The second token plays the other workstation; what each of them has read is held in local
    // variables.
    const QString other = login();
    ASSERT_FALSE(other.isEmpty());
    // Looks the header up in the list of orders, where the number comes without padding. If the
    // order isn't listed the object is empty and its REVISION reads as an empty string, which the
    // check on seen catches.
    const auto header = [](const QString& token) {
        for (const QJsonValue& row : get(QStringLiteral("/fin/nalozi"), {{"vnal", "20"}}, token).body["rows"].toArray()) {
            if (row.toObject()["NALOG"].toString() == u"805")
                return row.toObject();
        }
        return QJsonObject();
    };
    const QString seen = header(s_token)["REVISION"].toString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(header(other)["REVISION"].toString(), seen);
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "805"}}).body["header"].toObject()["REVISION"].toString(), seen);
    // An undefined revision leaves the field out of the request altogether, while null and an
    // empty string are sent as they are. This lets the loop below try all three forms of a missing
    // revision.
    const auto edit = [](const char* datum, const QJsonValue& revision) {
        QJsonObject body{{"mode", "edit"}, {"vnal", "20"}, {"nalog", "805"}, {"datum", datum}};
        if (!revision.isUndefined())
            body.insert(QStringLiteral("revision"), revision);
        return body;
    };
    const ServerAnswer first = post(QStringLiteral("/fin/nalozi/save"), edit("20.03.2026", seen));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QString moved = header(s_token)["REVISION"].toString();
    EXPECT_NE(moved, seen);
    // The answer to a save brings the new revision, so the window that saved can go on from it
    // without reading the header again.
    EXPECT_EQ(first.body["revision"].toString(), moved);

    // The second session saves over the revision it read: refused, nothing of it lands.
    const ServerAnswer stale = post(QStringLiteral("/fin/nalozi/save"), edit("25.03.2026", seen), other);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    // The stored date is still the first save's 20.03, not the 25.03 of the refused one. Dates go
    // in as dd.MM.yyyy and come back as yyyy-MM-dd.
    EXPECT_EQ(header(other)["DATUM"].toString(), QStringLiteral("2026-03-20"));
    EXPECT_EQ(header(other)["REVISION"].toString(), moved);

    // Without a revision, or with an empty one, it is refused as well.
    for (const QJsonValue& none : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(QString())}) {
        const ServerAnswer refused = post(QStringLiteral("/fin/nalozi/save"), edit("25.03.2026", none), other);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.detail(),
                  QStringLiteral("Izmena zaglavlja mora navesti reviziju naloga koju je pročitala. Osvežite nalog i ponovite izmenu."));
    }
    EXPECT_EQ(header(other)["REVISION"].toString(), moved);

    // An item written meanwhile moves the header on too (it now holds items): the window reads it
    // again with the items.
    ASSERT_EQ(saveItem(QStringLiteral("805"), {{"KONTO", "3400"}, {"DUG", "1.00"}, {"DATUM", "15.03.2026"}}).status, 200);
    const QString withItem = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "805"}}, other).body["header"].toObject()["REVISION"].toString();
    EXPECT_NE(withItem, moved);
    // The revision was good until the item came in. A header save under it is now refused, though
    // nobody else saved the header itself.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/save"), edit("25.03.2026", moved), other).status, 409);

    // Read again, the second session's save lands and moves the revision on once more.
    const ServerAnswer again = post(QStringLiteral("/fin/nalozi/save"), edit("25.03.2026", withItem), other);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(header(s_token)["DATUM"].toString(), QStringLiteral("2026-03-25"));
    EXPECT_NE(header(s_token)["REVISION"].toString(), withItem);
}

TEST_F(FinanceOrders, ItemsAreCheckedByTheirAccountsKind)
{
    ASSERT_EQ(newOrder(QStringLiteral("810")).status, 200);
    // The order is dated 15.03.2026, which sets the limit for item dates. The accounts differ in
    // what they ask for: 2020 and 4350 need a partner, 3400 does not. Hence the rows about dates
    // and amounts use 3400, where a missing partner can't be the reason for the refusal.
    const struct
    {
        const char* what;
        QJsonObject values;
        const char* detail;
    } refused[] = {
        {"no account", {{"DUG", "10"}}, "Polje KONTO je obavezno."},
        {"an unknown account", {{"KONTO", "9999"}}, "Šifra 9999 ne postoji u šifarniku Kontni plan."},
        {"a partner account without its partner", {{"KONTO", "2020"}, {"DUG", "10"}}, "Polje Subanalitika je obavezno."},
        {"an unknown partner", {{"KONTO", "4350"}, {"SUBANAL", "999"}}, "Šifra 999 ne postoji u šifarniku Poslovni partneri."},
        {"a date after the order's", {{"KONTO", "3400"}, {"DATUM", "16.03.2026"}}, "Datum stavke ne moze biti posle datuma naloga."},
        {"a value date before the item's", {{"KONTO", "3400"}, {"DATUM", "10.03.2026"}, {"DATVAL", "09.03.2026"}},
         "Valuta ne moze biti pre datuma stavke."},
        {"an impossible date", {{"KONTO", "3400"}, {"DATUM", "30.02.2026"}}, "Datum nije ispravan (dd.MM.yyyy): DATUM."},
        {"an amount with a decimal comma", {{"KONTO", "3400"}, {"DUG", "1,5"}}, "Neispravan iznos u polju DUG: 1,5"},
    };
    for (const auto& c : refused) {
        const ServerAnswer a = saveItem(QStringLiteral("810"), c.values);
        EXPECT_EQ(a.status, 400) << c.what;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail)) << c.what;
    }
    // None of the refused items may leave a row behind, and the first accepted one below relies on
    // it, as it has to get place 1.
    EXPECT_TRUE(items(QStringLiteral("810")).isEmpty());

    // A kind-3 account takes neither partner nor unit; a partner code is stored in its own form;
    // an empty value date stays empty, an item without a date takes the order's.
    const ServerAnswer a = saveItem(QStringLiteral("810"), {{"KONTO", "3400"}, {"SUBANAL", "1"}, {"SIFOJ", "1"}, {"DUG", 1000},
                                                             {"DATVAL", "01.01.1900"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["rbr"].toInt(), 1);
    // An item date is also accepted as yyyy-MM-dd, the form in which the server gives it out, so a
    // value that was read can be sent back unchanged.
    ASSERT_EQ(saveItem(QStringLiteral("810"), {{"KONTO", "4350"}, {"SUBANAL", "2"}, {"POT", "900.00"}, {"DATUM", "2026-03-01"}}).status, 200);
    // Inserted before the second item, which moves down.
    ASSERT_EQ(saveItem(QStringLiteral("810"), {{"KONTO", "6040"}, {"SUBANAL", "15"}, {"VK", "Umetnuta"}}, QStringLiteral("insert"), 2).status,
              200);
    QJsonArray rows = items(QStringLiteral("810"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject()["SUBANAL"].toString(), QString());
    EXPECT_EQ(rows[0].toObject()["SIFOJ"].toString(), QString());
    EXPECT_EQ(rows[0].toObject()["DUG"].toString(), QStringLiteral("1000.00"));
    EXPECT_EQ(rows[0].toObject()["DATVAL"].toString(), QString());
    EXPECT_EQ(rows[0].toObject()["DATUM"].toString(), QStringLiteral("2026-03-15"));
    EXPECT_EQ(rows[0].toObject()["PRIPREMA"].toString(), QStringLiteral("fin"));
    EXPECT_EQ(rows[1].toObject()["VK"].toString(), QStringLiteral("Umetnuta"));
    // The partner was sent as 2 and is held padded to five characters, so reading it back gives
    // four spaces and 2.
    EXPECT_EQ(rows[2].toObject()["SUBANAL"].toString(), QStringLiteral("    2"));
    EXPECT_EQ(rows[2].toObject()["RBR"].toInt(), 3);
    // Removing the inserted item closes the gap.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavka/delete"), itemChange(QStringLiteral("810"), 2)).status, 200);
    rows = items(QStringLiteral("810"));
    ASSERT_EQ(rows.size(), 2);
    // The remaining item went from place 2 to 3 with the insert and is back at 2 now. The amount
    // 900.00 shows that it is the same item and that only its number changed.
    EXPECT_EQ(rows[1].toObject()["RBR"].toInt(), 2);
    EXPECT_EQ(rows[1].toObject()["POT"].toString(), QStringLiteral("900.00"));
}

// The window sends only what changed in an item: the rest stays, and so does its source.
TEST_F(FinanceOrders, AnEditOfOneFieldKeepsTheItemsOtherFieldsAndItsSource)
{
    ASSERT_EQ(newOrder(QStringLiteral("730")).status, 200);
    ASSERT_EQ(saveItem(QStringLiteral("730"), {{"KONTO", "2020"}, {"SUBANAL", "1"}, {"BRDOK", "IF-9"}, {"VK", "Faktura"}, {"DUG", "120.00"},
                                               {"DATUM", "10.03.2026"}, {"DATVAL", "25.03.2026"}, {"OSN_POR", "100.00"}})
                  .status,
              200);
    // The source is set directly in the table to stand for an item that came from elsewhere. Here
    // the order number is matched without trimming: the items hold it as 730, while the header
    // table holds it padded.
    yearDb().execute(QStringLiteral("UPDATE fin_glk SET izvor = 'OUT:77' WHERE vnal = '20' AND nalog = '730' AND rbr = 1"));
    // Only DUG is sent. Every value compared below, apart from the amount, therefore has to come
    // from the stored item, including the source, which the request doesn't mention.
    const ServerAnswer edited = saveItem(QStringLiteral("730"), {{"DUG", "150.00"}}, QStringLiteral("edit"), 1);
    ASSERT_EQ(edited.status, 200) << edited.detail().toStdString();
    const QJsonObject item = items(QStringLiteral("730"))[0].toObject();
    EXPECT_EQ(item["DUG"].toString(), QStringLiteral("150.00"));
    EXPECT_EQ(item["KONTO"].toString(), QStringLiteral("2020"));
    EXPECT_EQ(item["SUBANAL"].toString().trimmed(), QStringLiteral("1"));
    EXPECT_EQ(item["BRDOK"].toString(), QStringLiteral("IF-9"));
    EXPECT_EQ(item["DATVAL"].toString(), QStringLiteral("2026-03-25"));
    EXPECT_EQ(item["OSN_POR"].toString(), QStringLiteral("100.00"));
    EXPECT_EQ(item["IZVOR"].toString(), QStringLiteral("OUT:77"));
    // A change that breaks the account's rules is still refused.
    EXPECT_EQ(saveItem(QStringLiteral("730"), {{"SUBANAL", ""}}, QStringLiteral("edit"), 1).detail(), QStringLiteral("Polje Subanalitika je obavezno."));
    // Place 9 holds no item, so the request goes out without an ID and gets a conflict.
    EXPECT_EQ(saveItem(QStringLiteral("730"), {{"VK", "x"}}, QStringLiteral("edit"), 9).status, 409);
}

// Two workstations on one order: what one of them read before the other removed a line never
// lands on the line that moved into its place.
TEST_F(FinanceOrders, AChangeNamesItsItemByIdAndAStaleOneIsRefused)
{
    ASSERT_EQ(newOrder(QStringLiteral("735")).status, 200);
    for (const char* amount : {"1.00", "2.00", "3.00"})
        ASSERT_EQ(saveItem(QStringLiteral("735"), {{"KONTO", "3400"}, {"DUG", amount}}).status, 200);
    // This read is kept for the whole test as what the slower workstation still shows. Its rows
    // give the IDs and seen gives the old revision.
    const ServerAnswer read = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "735"}});
    ASSERT_EQ(read.status, 200);
    const QJsonArray before = read.body["rows"].toArray();
    ASSERT_EQ(before.size(), 3);
    const QString seen = read.body["revision"].toString();
    ASSERT_FALSE(seen.isEmpty());
    // Counts from 0 in the rows as first read, not in the order as it is now: idOf(1) remains the
    // item of 2.00 even after it has moved from place 2 to place 1.
    const auto idOf = [&before](int i) { return before[i].toObject()["ID"].toInteger(); };
    // A missing ID would read as 0, and the requests below would then name no item at all.
    ASSERT_GT(idOf(0), 0);
    // Posts the body as given and adds only the order's key. saveItem would be no use here, since
    // it fetches the current revision before each save and no request could be stale.
    const auto change = [](const char* path, QJsonObject body) {
        body.insert(QStringLiteral("vnal"), QStringLiteral("20"));
        body.insert(QStringLiteral("nalog"), QStringLiteral("735"));
        return post(QStringLiteral("/fin/nalozi/stavka/") + QLatin1StringView(path), body);
    };

    // The other workstation removes the first line; the rest move up.
    const ServerAnswer removed = change("delete", {{"id", idOf(0)}, {"rbr", 1}, {"revision", seen}});
    ASSERT_EQ(removed.status, 200) << removed.detail().toStdString();
    const QString now = removed.body["revision"].toString();
    EXPECT_NE(now, seen);
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "735"}}).body["revision"].toString(), now);

    // This one still shows what it read: each change it sends is refused and nothing moves.
    struct Stale
    {
        const char* what;
        const char* path;
        QJsonObject body;
    };
    // Several rows are right in all but one point, to show which one is refused. Those that name
    // only a place carry the current revision, so the missing ID is at fault. The edit and removal
    // without a revision name the right ID at its present place, so there it is the missing
    // revision.
    const Stale stale[] = {
        {"an edit of the second line at its old place", "save", {{"mode", "edit"}, {"id", idOf(1)}, {"rbr", 2}, {"revision", seen},
                                                                  {"values", QJsonObject{{"DUG", "9.00"}}}}},
        {"a removal of the first line again", "delete", {{"id", idOf(0)}, {"rbr", 1}}},
        {"a removal under the old revision", "delete", {{"id", idOf(2)}, {"rbr", 3}, {"revision", seen}}},
        {"an insert under the old revision", "save", {{"mode", "insert"}, {"rbr", 1}, {"revision", seen},
                                                      {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "4.00"}}}}},
        // Nothing lands by its place alone, nor without the revision it was read at, even now.
        {"an edit by place alone", "save", {{"mode", "edit"}, {"rbr", 2}, {"revision", now}, {"values", QJsonObject{{"DUG", "9.00"}}}}},
        {"a removal by place alone", "delete", {{"rbr", 1}, {"revision", now}}},
        {"an edit by ID without a revision", "save", {{"mode", "edit"}, {"id", idOf(1)}, {"rbr", 1}, {"values", QJsonObject{{"DUG", "9.00"}}}}},
        {"a removal by ID without a revision", "delete", {{"id", idOf(1)}, {"rbr", 1}}},
        {"an append without a revision", "save", {{"mode", "append"}, {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "4.00"}}}}},
        {"an insert without a revision", "save", {{"mode", "insert"}, {"rbr", 1}, {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "4.00"}}}}},
    };
    // All of these get the same conflict and message, so the window needs one reaction: read the
    // order again. None of them may move the revision either, as the edit after the loop still
    // uses now.
    for (const Stale& c : stale) {
        const ServerAnswer answer = change(c.path, c.body);
        EXPECT_EQ(answer.status, 409) << c.what;
        EXPECT_EQ(answer.detail(), QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu.")) << c.what;
    }
    QJsonArray after = items(QStringLiteral("735"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].toObject()["DUG"].toString(), QStringLiteral("2.00"));
    EXPECT_EQ(after[1].toObject()["DUG"].toString(), QStringLiteral("3.00"));

    // Read again, the edit by ID lands on its line, at whatever place, and the line keeps its ID.
    const ServerAnswer edited = change("save", {{"mode", "edit"}, {"id", idOf(2)}, {"rbr", 3}, {"revision", now},
                                                {"values", QJsonObject{{"DUG", "30.00"}}}});
    ASSERT_EQ(edited.status, 200) << edited.detail().toStdString();
    EXPECT_EQ(edited.body["id"].toInteger(), idOf(2));
    EXPECT_EQ(edited.body["rbr"].toInt(), 2);
    after = items(QStringLiteral("735"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].toObject()["DUG"].toString(), QStringLiteral("2.00"));
    EXPECT_EQ(after[1].toObject()["DUG"].toString(), QStringLiteral("30.00"));
    EXPECT_EQ(after[1].toObject()["ID"].toInteger(), idOf(2));
    EXPECT_EQ(after[0].toObject()["ID"].toInteger(), idOf(1));
}

TEST_F(FinanceOrders, OnlyABalancedOrderIsOfficialisedAndUnofficialisingArchivesIt)
{
    ASSERT_EQ(newOrder(QStringLiteral("820")).status, 200);
    // An order without items has equal sums of zero, so the balance check alone would let it
    // through; it is refused with a message of its own.
    const ServerAnswer empty = status(QStringLiteral("820"), true);
    EXPECT_EQ(empty.status, 409);
    EXPECT_EQ(empty.detail(), QStringLiteral("Nalog nema stavki i ne može se ozvaničiti."));
    ASSERT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "3400"}, {"DUG", "1000"}}).status, 200);
    ASSERT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "4700"}, {"POT", "900"}}).status, 200);
    const ServerAnswer unbalanced = status(QStringLiteral("820"), true);
    EXPECT_EQ(unbalanced.status, 409);
    EXPECT_EQ(unbalanced.detail(), QStringLiteral("Nalog nije u ravnoteži: duguje 1.000,00, potražuje 900,00."));
    // A cent out is still out.
    ASSERT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "4700"}, {"POT", "99.99"}}).status, 200);
    // The credit side is now 900.00 + 99.99 = 999.99 against 1000.00, so there is no tolerance for
    // small differences.
    EXPECT_EQ(status(QStringLiteral("820"), true).detail(), QStringLiteral("Nalog nije u ravnoteži: duguje 1.000,00, potražuje 999,99."));
    ASSERT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "4700"}, {"POT", "0.01"}}, QStringLiteral("edit"), 3).status, 200);
    // The edit replaces the 0.01 set just before and doesn't add to it. The third item ends at
    // 100.00, and 900.00 + 100.00 meets the debit of 1000.00.
    ASSERT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "4700"}, {"POT", "100"}}, QStringLiteral("edit"), 3).status, 200);
    const ServerAnswer done = status(QStringLiteral("820"), true);
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // Officialising marks the items as well as the header, so all three rows have to carry the
    // star.
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '820' AND status = '*'")).toInt(), 3);

    // An official order takes no item and cannot go; only the main operator takes it back.
    EXPECT_EQ(saveItem(QStringLiteral("820"), {{"KONTO", "3400"}, {"DUG", "1"}}).detail(), QStringLiteral("Ozvaničen nalog se ne može menjati."));
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/stavka/delete"), {{"vnal", "20"}, {"nalog", "820"}, {"rbr", 1}}).status, 409);
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/delete"), {{"vnal", "20"}, {"nalog", "820"}}).detail(),
              QStringLiteral("Ozvaničen nalog se ne može obrisati."));
    EXPECT_TRUE(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "820"}}).body["can_unpost"].toBool());
    {
        // The finance letter is needed for operator 01 to read the order at all. The block ends
        // the grant before the main operator takes the order back.
        const FinanceFor01 finance;
        EXPECT_FALSE(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "820"}}, s_token01).body["can_unpost"].toBool());
        EXPECT_EQ(status(QStringLiteral("820"), false, s_token01).status, 403);
    }
    ASSERT_EQ(status(QStringLiteral("820"), false).status, 200);
    // Taking the order back writes one archive row with the items in its lines column. The search
    // includes the quotation marks, so the amount has to be kept as text with two decimals.
    const auto archived = yearDb().query(QStringLiteral("SELECT lines FROM fin_nalog_arhiva WHERE vnal = '20' AND nalog = '820'"));
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived[0][0].contains(QStringLiteral("\"100.00\"")));
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '820' AND status = ''")).toInt(), 3);
    // No longer official, the order can be deleted, and its items go with it. The count looks at
    // the items' table, because rows left there would belong to no order.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/delete"), {{"vnal", "20"}, {"nalog", "820"}}).status, 200);
    EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '820'")).toInt(), 0);
}

TEST_F(FinanceOrders, RawRequestsAreRefused)
{
    ASSERT_EQ(newOrder(QStringLiteral("830")).status, 200);
    // The item names no revision, which on its own would be answered with 409. A 403 in the checks
    // below therefore means that the rights are looked at before the revision.
    const QJsonObject item{{"vnal", "20"}, {"nalog", "830"}, {"mode", "append"}, {"values", QJsonObject{{"KONTO", "3400"}, {"DUG", "5"}}}};
    // Another firm of the same user, where he has no finance.
    QJsonObject otherFirm = item;
    otherFirm.insert(QStringLiteral("firm_id"), QStringLiteral("00125"));
    otherFirm.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
    // Called directly instead of through post, so that the request names the firm and year put
    // into the body here.
    const ServerAnswer other = zuv::test::call(s_server->url(), "POST", QStringLiteral("/fin/nalozi/stavka/save"), otherFirm, s_token);
    EXPECT_EQ(other.status, 403);
    // No guard is alive here, so operator 01 has no finance letter. Writing and reading are both
    // refused, each with its own message.
    const ServerAnswer noFinance = post(QStringLiteral("/fin/nalozi/stavka/save"), item, s_token01);
    EXPECT_EQ(noFinance.status, 403);
    EXPECT_EQ(noFinance.detail(), QStringLiteral("Nemate pravo na ovu radnju."));
    const ServerAnswer noFinanceRead = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "830"}}, s_token01);
    EXPECT_EQ(noFinanceRead.status, 403);
    EXPECT_EQ(noFinanceRead.detail(), QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));

    // The flag is on for just one request. The answer is kept and looked at after the flag is back
    // at 0, so the checks run with the right already restored.
    central(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"));
    const ServerAnswer readonly = post(QStringLiteral("/fin/nalozi/stavka/save"), item);
    central(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"));
    EXPECT_EQ(readonly.status, 403);
    EXPECT_EQ(readonly.detail(), QStringLiteral("Firma je otvorena samo za pregled."));

    // Kind 10 only for the main operator.
    sql::Database c(s_server->centralDatabase());
    // The demo firm's own user (the support user "00000" is linked to the firm too).
    const QString userId = ZuvServerProcess::demoUserId();
    // The allowed kinds are a JSON list, here only 10, so kind 20 falls outside it for the main
    // operator too. The row has to go again before the test ends, or later tests on kind 20 would
    // be refused.
    c.execute(QStringLiteral("INSERT OR REPLACE INTO vnal_privileges(user_id, firm_id, module, oper_id, allowed) VALUES(?, ?, 'fin', '00', ?)"),
              {userId, ZuvServerProcess::demoFirmId(), QStringLiteral("[\"10\"]")});
    const ServerAnswer forbidden = post(QStringLiteral("/fin/nalozi/stavka/save"), item);
    // A forbidden kind is also left out of the list of kinds, not just refused on saving. This is
    // read while the limit is still in force and checked after it is lifted.
    const bool listed = get(QStringLiteral("/fin/nalozi/vrste")).body["rows"].toArray().contains(QJsonObject{{"VNAL", "20"}, {"NAZIV", "Ulazne fakture"}});
    c.execute(QStringLiteral("DELETE FROM vnal_privileges WHERE module = 'fin' AND oper_id = '00'"));
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_EQ(forbidden.detail(), QStringLiteral("Nemate pravo na vrstu naloga 20."));
    EXPECT_FALSE(listed);
    EXPECT_TRUE(items(QStringLiteral("830")).isEmpty());
    QJsonObject read = item;
    read.insert(QStringLiteral("revision"), get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "830"}}).body["revision"]);
    // The same item with a revision added is accepted. This shows that the refusals above came
    // from the rights and not from something wrong in the item.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/stavka/save"), read).status, 200);
}

} // namespace

namespace {

// Gives the first row with this document number. If there is none the object is empty and its
// amounts read as empty strings, so a comparison with an amount fails instead of the test
// stopping.
QJsonObject openItem(const QJsonArray& rows, const QString& brdok)
{
    for (const QJsonValue& row : rows)
        if (row.toObject()["BRDOK"].toString() == brdok)
            return row.toObject();
    return {};
}

TEST_F(FinanceOrders, OpenItemsCardBalanceAndCopyingAcrossItems)
{
    ASSERT_EQ(newOrder(QStringLiteral("860")).status, 200);
    // The partner is given in its stored form, three spaces and 12, to make five characters. The
    // item saved further down sends plain 12 and still counts for the same partner.
    const QJsonObject ask{{"vnal", "20"}, {"nalog", "860"}, {"konto", "4350"}, {"subanal", "   12"}, {"sifoj", ""}, {"filter_oj", false}};
    const ServerAnswer before = post(QStringLiteral("/fin/nalozi/stavka/otvorene-stavke"), ask);
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    // The supplier's invoice is booked on the credit side: paying it is a debit.
    const QJsonObject invoice = openItem(before.body["rows"].toArray(), QStringLiteral("UF-877/2025"));
    EXPECT_EQ(invoice["RACUN"].toString(), QStringLiteral("24000.00"));
    EXPECT_EQ(invoice["UPLATA"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(invoice["CLOSE_DUG"].toString(), QStringLiteral("24000.00"));
    EXPECT_EQ(invoice["CLOSE_POT"].toString(), QStringLiteral("0.00"));
    EXPECT_TRUE(before.body["oj_available"].toBool());

    ASSERT_EQ(saveItem(QStringLiteral("860"), {{"KONTO", "4350"}, {"SUBANAL", "12"}, {"BRDOK", "UF-877/2025"}, {"DUG", "10000"}}).status, 200);
    // The payment counts at once, though its order isn't official yet: 24000.00 less 10000.00
    // leaves 14000.00, which is also the amount offered for closing.
    const QJsonObject paid = openItem(post(QStringLiteral("/fin/nalozi/stavka/otvorene-stavke"), ask).body["rows"].toArray(),
                                      QStringLiteral("UF-877/2025"));
    EXPECT_EQ(paid["UPLATA"].toString(), QStringLiteral("10000.00"));
    EXPECT_EQ(paid["SALDO"].toString(), QStringLiteral("14000.00"));
    EXPECT_EQ(paid["CLOSE_DUG"].toString(), QStringLiteral("14000.00"));
    // The item being edited is left out of the balances.
    QJsonObject editing = ask;
    // Place 1 is the payment just saved. With it left out the balance is back at 24000.00;
    // otherwise a user changing the payment would see the invoice already reduced by it.
    editing.insert(QStringLiteral("rbr"), 1);
    EXPECT_EQ(openItem(post(QStringLiteral("/fin/nalozi/stavka/otvorene-stavke"), editing).body["rows"].toArray(), QStringLiteral("UF-877/2025"))["SALDO"]
                  .toString(),
              QStringLiteral("24000.00"));

    // The card balance moves by what the order adds.
    const auto saldo = [](const char* datum) {
        return post(QStringLiteral("/fin/nalozi/stavka/saldo-kartice"),
                    {{"vnal", "20"}, {"nalog", "860"}, {"konto", "4700"}, {"subanal", QJsonValue::Null}, {"datum", datum}});
    };
    // The balance is read before and after the new item and only the difference is checked, so it
    // doesn't matter what the demo firm already has on this account. A credit of 250.50 lowers the
    // balance, hence the minus sign.
    const QString start = saldo("31.12.2026").body["saldo"].toString();
    ASSERT_EQ(saveItem(QStringLiteral("860"), {{"KONTO", "4700"}, {"POT", "250.50"}, {"VK", "PDV"}}).status, 200);
    const QString after = saldo("31.12.2026").body["saldo"].toString();
    EXPECT_EQ((ZuvDecimal::parse(after) - ZuvDecimal::parse(start)).toFixed(2), QStringLiteral("-250.50")) << start.toStdString() << " " << after.toStdString();
    EXPECT_EQ(saldo("31.12.2025").detail(), QStringLiteral("Datum dokumenta mora biti u poslovnoj godini."));

    // Copying the description and value date of one item into all of them.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavke/kopiranje"), {{"vnal", "20"}, {"nalog", "860"}, {"rbr", 2}, {"fields", QJsonArray{"DATVAL", "VK"}},
                                                                     {"source", QJsonObject{{"DATVAL", "20.03.2026"}, {"VK", "PDV"}}}})
                  .status,
              200);
    for (const QJsonValue& row : items(QStringLiteral("860"))) {
        EXPECT_EQ(row.toObject()["VK"].toString(), QStringLiteral("PDV"));
        EXPECT_EQ(row.toObject()["DATVAL"].toString(), QStringLiteral("2026-03-20"));
    }
    // A copied date has to keep the same rules as one typed into an item: 16.03 lies after the
    // order's date of 15.03.
    const ServerAnswer late = post(QStringLiteral("/fin/nalozi/stavke/kopiranje"),
                                   {{"vnal", "20"}, {"nalog", "860"}, {"rbr", 2}, {"fields", QJsonArray{"DATUM"}}, {"source", QJsonObject{{"DATUM", "16.03.2026"}}}});
    EXPECT_EQ(late.detail(), QStringLiteral("Datum stavke ne moze biti posle datuma naloga."));
    // The items took the order's date of 15.03, so a value date of 01.02 would lie before it. The
    // check after this shows that the refused copy left the earlier 20.03 in place.
    const ServerAnswer early = post(QStringLiteral("/fin/nalozi/stavke/kopiranje"),
                                    {{"vnal", "20"}, {"nalog", "860"}, {"rbr", 2}, {"fields", QJsonArray{"DATVAL"}}, {"source", QJsonObject{{"DATVAL", "01.02.2026"}}}});
    EXPECT_EQ(early.detail(), QStringLiteral("Valuta ne moze biti pre datuma stavke."));
    EXPECT_EQ(items(QStringLiteral("860"))[0].toObject()["DATVAL"].toString(), QStringLiteral("2026-03-20"));
}

} // namespace

namespace {

TEST_F(FinanceOrders, AnEInvoiceBookedInAnotherOrderIsConfirmedBeforeOfficialising)
{
    // Both orders balance at 10 against 10, so when officialising stops further down, it can only
    // be over the shared e-invoice.
    for (const char* nalog : {"870", "871"}) {
        ASSERT_EQ(newOrder(QLatin1StringView(nalog)).status, 200);
        ASSERT_EQ(saveItem(QLatin1StringView(nalog), {{"KONTO", "3400"}, {"DUG", "10"}}).status, 200);
        ASSERT_EQ(saveItem(QLatin1StringView(nalog), {{"KONTO", "4700"}, {"POT", "10"}}).status, 200);
    }
    // Gives the first item of both orders the same e-invoice as its source, which is what makes
    // them duplicates of each other.
    yearDb().execute(QStringLiteral("UPDATE fin_glk SET izvor = 'SEF:9001' WHERE vnal = '20' AND nalog IN ('870', '871') AND rbr = 1"));
    // The question comes as a 200 with a list and not as an error, so the caller has to look for
    // erac_duplicates before taking the order as official. The list names the other order, 871,
    // and the status stays empty.
    const ServerAnswer asked = status(QStringLiteral("870"), true);
    ASSERT_EQ(asked.status, 200) << asked.detail().toStdString();
    const QJsonArray duplicates = asked.body["erac_duplicates"].toArray();
    ASSERT_EQ(duplicates, QJsonArray{QStringLiteral("eRačun 9001 je knjižen i u nalogu 20/871.")});
    EXPECT_TRUE(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["header"].toObject()["STATUS"].toString().isEmpty());
    // A list other than the one shown is asked again.
    const ServerAnswer other = post(QStringLiteral("/fin/nalozi/status"),
                                    {{"vnal", "20"}, {"nalog", "870"}, {"official", true}, {"confirmed_erac_duplicates", QJsonArray{"x"}}});
    EXPECT_EQ(other.body["erac_duplicates"].toArray(), duplicates);
    // The confirmation sends back the very list the server gave. As any other list is asked again,
    // a user can't confirm a duplicate that was not shown to him.
    const ServerAnswer confirmed = post(QStringLiteral("/fin/nalozi/status"),
                                        {{"vnal", "20"}, {"nalog", "870"}, {"official", true}, {"confirmed_erac_duplicates", duplicates}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.detail().toStdString();
    EXPECT_FALSE(confirmed.body.contains(QStringLiteral("erac_duplicates")));
    EXPECT_EQ(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["header"].toObject()["STATUS"].toString(),
              QStringLiteral("*"));
}

} // namespace

TEST_F(FinanceOrders, AGoodsPostingOpensItsOrdersHeaderAndItsLinesFollowOfficialising)
{
    // The goods posting belongs to 2025, so the requests name that year themselves.
    const auto at2025 = [](const QString& path, const QJsonObject& body) { return test::firmPost(s_server->url(), path, body, s_token, "2025"); };
    // The range from 7 to 7 prepares a single order. Nothing is posted by this step: the answer
    // gives a preparation and its lines, and the next request has to hand both back to be booked.
    const ServerAnswer prepared = at2025(QStringLiteral("/rob/kontiranje/priprema"), {{"vnal", "KAL"}, {"nalog_od", "7"}, {"nalog_do", "7"}});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const ServerAnswer accepted =
        at2025(QStringLiteral("/rob/kontiranje/prihvati"),
               {{"preparation", prepared.body["preparation"]}, {"official", false}, {"lines", test::workstationPosting(prepared.body, false).lines}});
    ASSERT_EQ(accepted.status, 200) << accepted.detail().toStdString();

    // This connection stays open for the whole test. The lambdas below run their query again at
    // each call, so they show what the server has written in the meantime.
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2025.db").arg(ZuvServerProcess::demoFirmId())));
    const auto header = [&db] {
        return db.query(QStringLiteral("SELECT nalog, datum, TRIM(status), has_items FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(nalog) = '7'"));
    };
    const auto lineStatuses = [&db] {
        QStringList statuses;
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(status) FROM fin_glk WHERE vnal = '20' AND nalog = '7' ORDER BY rbr")))
            statuses << r[0];
        return statuses;
    };
    ASSERT_EQ(header().size(), 1) << "the goods posting opened its order's header";
    // The header has the same form as one saved in finance: the number padded to five characters,
    // the date as yyyy-MM-dd, an empty status as it was accepted unofficially, and the mark that
    // it holds items.
    EXPECT_EQ(header()[0], (QStringList{QStringLiteral("    7"), QStringLiteral("2025-11-20"), QString(), QStringLiteral("T")}));
    EXPECT_EQ(lineStatuses(), (QStringList{QString(), QString(), QString()}));

    // Officialised in finance, the lines follow the header, and back.
    const auto status = [&](bool official) { return at2025(QStringLiteral("/fin/nalozi/status"), {{"vnal", "20"}, {"nalog", "7"}, {"official", official}}); };
    ASSERT_EQ(status(true).status, 200);
    EXPECT_EQ(header()[0][2], QStringLiteral("*"));
    // The posting made three lines, and the list is compared as a whole, so a line missed by the
    // change of status or an extra one would both show.
    EXPECT_EQ(lineStatuses(), (QStringList{QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*")}));
    ASSERT_EQ(status(false).status, 200);
    EXPECT_EQ(lineStatuses(), (QStringList{QString(), QString(), QString()}));
}

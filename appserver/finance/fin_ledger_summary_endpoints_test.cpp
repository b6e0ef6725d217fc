// The ledger summaries against the running server: the closing sheet's sums per account level
// and the synthetic card's equal the sums that sqlite3 takes over fin_glk itself; filters, the
// monthly card, and bad requests refused.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Checks the server's sums against a second computation of them. A test builds a request with
// zlist, posts it, turns the reply into a map with answered and compares that with sqliteSums,
// which reads the same year database directly. Both maps go from the cut account to its debit and
// credit as two-decimal text, so the row order and the balance play no part in the comparison.
class FinLedgerSummary : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // The defaults ask for all of 2026, accounts cut to three characters, every account and every
    // order kind, with dates taken from the lines themselves. The card tests reuse this body and
    // replace the report code.
    static QJsonObject zlist(QJsonObject extra = {})
    {
        QJsonObject body{{"report", "ZLIST"}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"konto_od", ""},
                         {"konto_do", ""},    {"level", "3"},            {"by_order", false},         {"vnal", ""}};
        // insert replaces the value of a key that is already there, so extra overrides a default
        // as well as adding new fields.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    // The same sums as sqlite3 takes them, per account cut to `level` characters.
    static QMap<QString, QStringList> sqliteSums(int level, const QString& where = QStringLiteral("1 = 1"))
    {
        // This is the database the running server answers from, opened here on a connection of its
        // own.
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        QMap<QString, QStringList> sums;
        // Level 0 cuts every account to an empty text, so all lines fall into one group and the
        // result is the grand total under the empty key. The condition carries no dates, so it
        // agrees with the server only while all the lines it takes are dated within the requested
        // period. It is filled in last, so its own percent signs are not scanned for place
        // markers.
        for (const QStringList& r : db.query(QStringLiteral("SELECT SUBSTR(TRIM(konto), 1, %1), printf('%.2f', SUM(CAST(dug AS REAL))), "
                                                            "printf('%.2f', SUM(CAST(pot AS REAL))) FROM fin_glk WHERE %2 GROUP BY 1")
                                                 .arg(level)
                                                 .arg(where)))
            sums.insert(r[0], {r[1], r[2]});
        return sums;
    }

    // A reply without rows gives an empty map, which is why a comparison means something only when
    // the expected sums are not empty.
    static QMap<QString, QStringList> answered(const ServerAnswer& a)
    {
        QMap<QString, QStringList> sums;
        for (const QJsonValue& v : a.body["rows"].toArray())
            sums.insert(v["konto"].toString(), {v["duguje"].toString(), v["potrazuje"].toString()});
        return sums;
    }
};

TEST_F(FinLedgerSummary, TheClosingSheetSumsTheLedgerPerAccountLevel)
{
    for (int level : {1, 3, 4}) {
        const ServerAnswer a = post(QStringLiteral("/fin/glavna"), zlist({{"level", QString::number(level)}}));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        const QMap<QString, QStringList> expected = sqliteSums(level);
        // Without this, an empty ledger would make two empty maps equal and the comparison below
        // would pass without checking a sum.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(answered(a), expected) << level;
        // The totals do not depend on the level, so each round is held to the same single group of
        // level 0.
        const QStringList total = sqliteSums(0, QStringLiteral("1 = 1")).value(QString());
        EXPECT_EQ(a.body["totals"]["duguje"].toString(), total.value(0));
        EXPECT_EQ(a.body["totals"]["potrazuje"].toString(), total.value(1));
    }
    // "od" alone is a prefix; with "do" a range.
    EXPECT_EQ(answered(post(QStringLiteral("/fin/glavna"), zlist({{"konto_od", "2"}}))), sqliteSums(3, QStringLiteral("TRIM(konto) LIKE '2%'")));
    // The upper bound takes in its whole prefix: as text "4350" is greater than "4", yet it starts
    // with "4" and stays, while "5000" is left out.
    EXPECT_EQ(answered(post(QStringLiteral("/fin/glavna"), zlist({{"konto_od", "2"}, {"konto_do", "4"}}))),
              sqliteSums(3, QStringLiteral("TRIM(konto) >= '2' AND (TRIM(konto) <= '4' OR TRIM(konto) LIKE '4%')")));
    EXPECT_EQ(answered(post(QStringLiteral("/fin/glavna"), zlist({{"vnal", "10"}}))), sqliteSums(3, QStringLiteral("TRIM(vnal) = '10'")));
    // An order kind without lines gives no rows and zero totals.
    const ServerAnswer none = post(QStringLiteral("/fin/glavna"), zlist({{"vnal", "99"}}));
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.body["rows"].toArray().isEmpty());
    // The totals start from zero rather than from the first line, so they are written as an amount
    // even when no line passes.
    EXPECT_EQ(none.body["totals"]["saldo"].toString(), "0.00");
}

// The further filters: an object, a code or a second document number narrows the lines, as the
// code itself or as a pattern with "%" and "_"; the organisational unit counts only where the
// ledger books by unit.
TEST_F(FinLedgerSummary, TheLineCodesNarrowBothSummaries)
{
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Two lines given codes of their own, taken back at the end.
    const QStringList ids = db.query(QStringLiteral("SELECT id FROM fin_glk ORDER BY id LIMIT 2")).value(0) +
                            db.query(QStringLiteral("SELECT id FROM fin_glk ORDER BY id LIMIT 1 OFFSET 1")).value(0);
    // Each query above contributes its first row only. A ledger with one line would give a single
    // id, and ids[1] below would be out of range.
    ASSERT_EQ(ids.size(), 2);
    // The old codes have to be read before the updates, since they are what gets written back.
    const QStringList before = db.query(QStringLiteral("SELECT obj, sif_1, brdok2 FROM fin_glk WHERE id = ?"), {ids[0]}).value(0);
    const QStringList second = db.query(QStringLiteral("SELECT obj, sif_1, brdok2 FROM fin_glk WHERE id = ?"), {ids[1]}).value(0);
    db.execute(QStringLiteral("UPDATE fin_glk SET obj = 'TX-OBJ1', sif_1 = 'S1A', brdok2 = 'VEZA-77' WHERE id = ?"), {ids[0]});
    db.execute(QStringLiteral("UPDATE fin_glk SET obj = 'TX-OBJ2', sif_1 = 'S1B', brdok2 = '' WHERE id = ?"), {ids[1]});
    // The destructor puts the codes back on every way out, including a failed ASSERT, which
    // returns from the test at once. It uses db by reference, so it must be declared after db in
    // order to be destroyed before it.
    struct Restore
    {
        sql::Database& db;
        QStringList ids, before, second;
        ~Restore()
        {
            db.execute(QStringLiteral("UPDATE fin_glk SET obj = ?, sif_1 = ?, brdok2 = ? WHERE id = ?"), {before.value(0), before.value(1), before.value(2), ids[0]});
            db.execute(QStringLiteral("UPDATE fin_glk SET obj = ?, sif_1 = ?, brdok2 = ? WHERE id = ?"), {second.value(0), second.value(1), second.value(2), ids[1]});
        }
    } restore{db, ids, before, second};

    // The unit and whole filters are ignored where the ledger does not book by unit, and the cases
    // for them would then be compared with the whole ledger.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT UPPER(TRIM(gsw_glk_oj)) FROM fglobal LIMIT 1")), QStringLiteral("T"));
    const QString unit = db.scalar(QStringLiteral("SELECT TRIM(sifoj) FROM fin_glk WHERE TRIM(sifoj) <> '' ORDER BY id LIMIT 1"));
    // An empty unit would switch the filter off instead of narrowing anything.
    ASSERT_FALSE(unit.isEmpty());
    // Each case pairs the request's filter with the SQL condition that should choose the same
    // lines. "tx-obj1" finds TX-OBJ1 because case is ignored. "TX-OBJ_" fits both changed lines,
    // and S1B then leaves only the second, which shows that filters combine.
    const struct
    {
        QJsonObject filter;
        QString where;
    } cases[] = {
        {{{"obj", "tx-obj1"}}, QStringLiteral("TRIM(obj) = 'TX-OBJ1'")},
        {{{"obj", "TX-OBJ%"}}, QStringLiteral("TRIM(obj) LIKE 'TX-OBJ%'")},
        {{{"obj", "TX-OBJ_"}, {"sif1", "S1B"}}, QStringLiteral("TRIM(obj) = 'TX-OBJ2'")},
        {{{"brdok2", "VEZA-77"}}, QStringLiteral("TRIM(brdok2) = 'VEZA-77'")},
        // The demo ledger books by organisational unit.
        {{{"warehouse1", unit}}, QStringLiteral("TRIM(sifoj) = '%1'").arg(unit)},
        // An organisational whole takes the lines of its units: wholesale the first, retail the
        // second and third.
        {{{"center", "1"}}, QStringLiteral("TRIM(sifoj) = '1'")},
        {{{"center", "2"}}, QStringLiteral("TRIM(sifoj) IN ('2', '3')")},
        // A whole without units takes the lines of the units of no whole.
        {{{"center", "9"}}, QStringLiteral("TRIM(COALESCE(sifoj, '')) NOT IN ('1', '2', '3')")},
        {{{"center", "2"}, {"warehouse1", unit}}, QStringLiteral("TRIM(sifoj) = '%1' AND TRIM(sifoj) IN ('2', '3')").arg(unit)},
    };
    for (const auto& c : cases) {
        const ServerAnswer sheet = post(QStringLiteral("/fin/glavna"), zlist(c.filter));
        ASSERT_EQ(sheet.status, 200) << sheet.detail().toStdString();
        EXPECT_EQ(answered(sheet), sqliteSums(3, c.where)) << c.where.toStdString();
    }
    // The card of the first line's account keeps that line alone.
    const QString konto = db.scalar(QStringLiteral("SELECT TRIM(konto) FROM fin_glk WHERE id = ?"), {ids[0]});
    // The level from the defaults stays in the body, but the card does not read it.
    QJsonObject card = zlist({{"report", "SKART"}, {"konto_od", konto}, {"obj", "TX-OBJ1"}});
    const ServerAnswer lines = post(QStringLiteral("/fin/glavna"), card);
    ASSERT_EQ(lines.status, 200) << lines.detail().toStdString();
    // The object code does the narrowing: other lines of the account, and the second changed line
    // should it share the account, are dropped.
    EXPECT_EQ(lines.body["rows"].toArray().size(), 1);
}

TEST_F(FinLedgerSummary, TheSyntheticCardRunsItsBalanceByLineOrByMonth)
{
    const QJsonObject body = zlist({{"report", "SKART"}, {"konto_od", "2"}, {"monthly", false}, {"brdok", ""}, {"description", ""}});
    const ServerAnswer lines = post(QStringLiteral("/fin/glavna"), body);
    ASSERT_EQ(lines.status, 200) << lines.detail().toStdString();
    const QJsonArray rows = lines.body["rows"].toArray();
    const QStringList total = sqliteSums(0, QStringLiteral("TRIM(konto) LIKE '2%'")).value(QString());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(lines.body["totals"]["duguje"].toString(), total.value(0));
    EXPECT_EQ(lines.body["totals"]["potrazuje"].toString(), total.value(1));
    // The last line's balance has taken in every accepted line, so it must equal the balance of
    // the totals.
    EXPECT_EQ(rows.last()["saldo"].toString(), lines.body["totals"]["saldo"].toString());

    QJsonObject byMonth = body;
    byMonth.insert(QStringLiteral("monthly"), true);
    const ServerAnswer months = post(QStringLiteral("/fin/glavna"), byMonth);
    ASSERT_EQ(months.status, 200);
    // The months in the order the line card first shows them. The card is sorted by date, so they
    // ascend as the monthly rows do; "2026-03-15" counts as "2026-03".
    QStringList seen;
    for (const QJsonValue& r : rows)
        if (!seen.contains(r["dat"].toString().left(7)))
            seen << r["dat"].toString().left(7);
    // A month without lines gets no row. The sizes must agree before first and last are read
    // below.
    ASSERT_EQ(months.body["rows"].toArray().size(), seen.size());
    EXPECT_EQ(months.body["rows"].toArray().first()["dat"].toString(), seen.value(0));
    // The monthly balance carries over from month to month, so it closes at the same figure as the
    // card by line.
    EXPECT_EQ(months.body["rows"].toArray().last()["saldo"].toString(), lines.body["totals"]["saldo"].toString());

    // The account is a literal prefix: its wildcards match nothing.
    QJsonObject wild = body;
    wild.insert(QStringLiteral("konto_od"), "%");
    EXPECT_TRUE(post(QStringLiteral("/fin/glavna"), wild).body["rows"].toArray().isEmpty());
    QJsonObject none = body;
    // The card requires an account, unlike the closing sheet, where an empty one takes them all.
    none.insert(QStringLiteral("konto_od"), "");
    EXPECT_EQ(post(QStringLiteral("/fin/glavna"), none).detail(), QStringLiteral("Unesite konto."));
}

TEST_F(FinLedgerSummary, BadRequestsAreRefused)
{
    // Each body spoils one field of a valid request, so the message shows which check refused it.
    // "0" is a number but below the range, while "3" with text after it does not read as a number
    // at all. The end date of 2025 falls before the default start of 2026-01-01.
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } refusals[] = {
        {zlist({{"report", "ZLIST' OR 1=1"}}), 400, "Nepoznat izveštaj glavne knjige: ZLIST' OR 1=1"},
        {zlist({{"level", "0"}}), 400, "Nivo konta mora biti broj od 1 do 10."},
        {zlist({{"level", "3; DROP TABLE fin_glk"}}), 400, "Nivo konta mora biti broj od 1 do 10."},
        {zlist({{"datum_od", "32.01.2026"}}), 400, "Neispravan datum: 32.01.2026"},
        {zlist({{"datum_do", "2025-12-31"}}), 400, "Datum do mora biti veći ili jednak datumu od."},
    };
    for (const auto& r : refusals) {
        const ServerAnswer a = post(QStringLiteral("/fin/glavna"), r.body);
        EXPECT_EQ(a.status, r.status) << r.detail;
        // The messages hold Serbian letters, so the expected text is decoded as UTF-8.
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
    const ServerAnswer init = get(QStringLiteral("/fin/glavna/init"));
    ASSERT_EQ(init.status, 200) << init.detail().toStdString();
    EXPECT_FALSE(init.body["konta"].toArray().isEmpty());
    // As the firm's settings say: the demo ledger books by organisational unit, which the
    // warehouses name.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    EXPECT_EQ(init.body["glk_oj"].toBool(), db.scalar(QStringLiteral("SELECT UPPER(TRIM(gsw_glk_oj)) FROM fglobal LIMIT 1")) == u"T");
    // The units are listed only where the ledger books by unit, so this count relies on that
    // setting being on.
    EXPECT_EQ(init.body["magacini"].toArray().size(), db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_mag")).toInt());
    // The demo's organisational wholes, each named once.
    EXPECT_EQ(init.body["centri"].toArray(), (QJsonArray{QJsonObject{{"sifra", "1"}, {"naziv", "Veleprodaja"}},
                                                         QJsonObject{{"sifra", "2"}, {"naziv", "Maloprodaja"}}}));
}

} // namespace

/*
 * Checks the snapshot of a VAT period, its answers to statements and the account balance with
 * Google Test. The snapshot tests share one JSON reply, which reply() can alter by a text
 * replacement, so a refused case stays close to the accepted one. The balance is checked twice: on
 * a small hand-made ledger with its sums written out, and on seeded random rows whose sums SQLite
 * works out independently. Many values are compared as texts from show(), where a leading letter
 * tells the type, such as D for a date and N for a number.
 */
#include "vat/workflow/pdv_report_snapshot.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

using namespace zuv;
using zuv::test::show;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Only ZuvError is caught; another exception leaves the helper and fails the test. A run that ends
// normally gives "(no failure)", so a refusal that does not come shows up as a text difference.
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

// OPIS is a real GLK column here but not one the join accepts, which JoinWithOrderHeaders needs
// for its refusal.
const char* kSchemas = R"j("schemas": {
    "GLK": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "RBR": {"Type": "int(11)"},
            "KONTO": {"Type": "varchar(10)"}, "BRDOK": {"Type": "varchar(20)"}, "OPIS": {"Type": "varchar(40)"},
            "DUG": {"Type": "decimal(15,2)"}, "POT": {"Type": "decimal(15,2)"}},
    "F_NALOG": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "DATUM": {"Type": "date"},
                "STATUS": {"Type": "varchar(1)"}}})j";

// A change has the form old=new and is cut at its first '=', so the old text must not hold that
// sign; every place where it occurs is replaced. Two details of the base data matter to the tests:
// order 20/9 has a ledger item but no header, and G_PIB ends in a blank that pib does not have.
QByteArray reply(const char* change = "")
{
    QByteArray text = R"j({"source_sha256": ")j" + QByteArray(64, 'a') + R"j(", "service": "D", "pib": "123456789",
      "parameters": {"date_from": "2026-03-01", "date_to": "2026-03-31"},
      "input": {)j" + QByteArray(kSchemas) + R"j(,
        "ledger": [
          {"VNAL": "10", "NALOG": "1", "RBR": 1, "KONTO": "2040", "BRDOK": "F-1", "OPIS": "a", "DUG": "1200.00", "POT": "0"},
          {"VNAL": "10", "NALOG": "1", "RBR": 2, "KONTO": "4700", "BRDOK": "F-1", "OPIS": "b", "DUG": "0", "POT": "200.00"},
          {"VNAL": "10", "NALOG": "2", "RBR": 1, "KONTO": "2040", "BRDOK": "F-2", "OPIS": "c", "DUG": "5.00", "POT": "0"},
          {"VNAL": "20", "NALOG": "9", "RBR": 1, "KONTO": "2041", "BRDOK": "F-9", "OPIS": "d", "DUG": "7.00", "POT": "0"}],
        "headers": [{"VNAL": "10", "NALOG": "1", "DATUM": "2026-03-10", "STATUS": "K"},
                    {"VNAL": "10", "NALOG": "2", "DATUM": "2026-03-12", "STATUS": "K"}],
        "dictionaries": {},
        "report_variables": {"G_PIB": "123456789 ", "I_DOD": {"$date": "2026-03-01"}, "NKOEF": {"$number": "1.50"}},
        "legacy_variables": {"G_FNAME": "Demo d.o.o.", "POS_GOD": "2026"}},
      "documents": {"a": {"path": "/DOK/1.xml", "xml": "<Invoice/>"}}})j";
    const QByteArray edit(change);
    if (!edit.isEmpty()) {
        const qsizetype eq = edit.indexOf('=');
        text.replace(edit.left(eq), edit.mid(eq + 1));
    }
    return text;
}

// The period passed in stays March, so a changed date_from in the reply makes the two disagree.
// The parsed reply is a temporary that ends with this statement, so the snapshot must keep nothing
// that points into it.
PdvReportSnapshot snapshot(const char* change = "")
{
    return PdvReportSnapshot(zuvParseJson(reply(change)).map(), s("2026-03-01"), s("2026-03-31"));
}

// I_DOD and NKOEF come from the report variables, so their $date and $number tags must have been
// decoded; 1.50 shows as 1.5. G_FNAME comes from the legacy set, which shows that both sets end in
// one list.
TEST(PdvReportSnapshotTest, ReadsTheReply)
{
    const PdvReportSnapshot snap = snapshot();
    EXPECT_EQ(snap.service, s("D"));
    EXPECT_EQ(snap.pib, s("123456789"));
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : snap.variables)
        variables[name.toStdString()] = show(value);
    EXPECT_EQ(variables["I_DOD"], "D:2026-03-01");
    EXPECT_EQ(variables["NKOEF"], "N:1.5");
    EXPECT_EQ(variables["G_FNAME"], "C:Demo d.o.o.");
    EXPECT_TRUE(snap.documents.contains(s("a")));
}

TEST(PdvReportSnapshotTest, RefusesRepliesThatDoNotFit)
{
    // The cases follow the order of the constructor's checks, and each passes the checks before
    // its own. The digest case turns the first a into A, since only lower-case hex is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {R"("service": "D"="service": "X")", "Nepotpun snimak izvora PDV izveštaja."},
        {R"("source_sha256": "a=)" R"("source_sha256": "A)", "Nepotpun snimak izvora PDV izveštaja."},
        {R"("date_from": "2026-03-01"="date_from": "2026-04-01")", "Snimak PDV izveštaja pripada drugom periodu."},
        {R"("G_PIB": "123456789 "="G_PIB": "987654321")", "Snimak izvora izveštaja pripada drugom PIB-u."},
    };
    for (const auto& [change, expected] : cases)
        EXPECT_EQ(failure([&] { snapshot(change); }), expected) << change;
    // A list in place of the object gets as far as the last check, after digest, period and PIB
    // have all passed.
    EXPECT_EQ(failure([&] { snapshot(R"("documents": {"a": {"path": "/DOK/1.xml", "xml": "<Invoice/>"}}=)"
                                     R"("documents": [])"); }),
              "Neispravan odgovor PDV izveštaja: documents");
}

TEST(PdvReportSnapshotTest, JoinWithOrderHeaders)
{
    PdvReportSnapshot snap = snapshot();
    snap.data->initialize();
    // Lower case, doubled blanks and a line break exercise the loose matching of the join form.
    // The pattern '204%' also fits account 2041, but that item's order has no header, so two rows
    // remain.
    const ZuvSqlResult r = snap.data->executeSql(
        s("select g.konto, n.datum  as  tpdate\n from glk as g inner join f_nalog as n on g.vnal=n.vnal and "
          "g.nalog=n.nalog where g.konto like '204%'"));
    EXPECT_EQ(r.table, s("GLK"));
    ASSERT_EQ(r.rows.size(), 2u);
    std::string rows;
    // Going through fields() also pins the column order to that of the select list.
    for (const ZuvRecord& row : r.rows)
        for (const auto& [name, value] : row->fields())
            rows += name.toStdString() + "=" + show(value) + ";";
    EXPECT_EQ(rows, "KONTO=C:2040;TPDATE=D:2026-03-10;KONTO=C:2040;TPDATE=D:2026-03-12;");
    std::string defaults;
    for (const auto& [name, value] : r.defaults->fields())
        defaults += name.toStdString() + "=" + show(value) + ";";
    EXPECT_EQ(defaults, "KONTO=C:;TPDATE=D:  .  .    ;");

    EXPECT_EQ(failure([&] {
                  snap.data->executeSql(s("SELECT G.OPIS FROM GLK AS G INNER JOIN F_NALOG AS N ON G.VNAL = N.VNAL AND "
                                          "G.NALOG = N.NALOG WHERE G.KONTO = '2040'"));
              }),
              "Nepodržana kolona originalnog PDV izveštaja: G.OPIS");
    // Without WHERE it is no join form: the working copy's own language refuses it.
    EXPECT_NE(failure([&] {
                  snap.data->executeSql(s("SELECT G.KONTO FROM GLK AS G INNER JOIN F_NALOG AS N ON G.VNAL = N.VNAL "
                                          "AND G.NALOG = N.NALOG"));
              }).find("Nepodržan izbor u PDV nizu: "),
              std::string::npos);
}

TEST(PdvReportSnapshotTest, CapturedResults)
{
    PdvReportSnapshot snap = snapshot();
    snap.data->initialize();
    const QString statement = s("SELECT * FROM NVX_PDV_ACCOUNT_BALANCE");
    // Before the capture the statement falls through to the base class, which refuses a table it
    // does not hold.
    EXPECT_EQ(failure([&] { snap.data->executeSql(statement); }), "PDV: tabela nije preuzeta NVX_PDV_ACCOUNT_BALANCE");
    EXPECT_EQ(failure([&] { snap.data->capturedReport(s("PDV_X"), {}, pdvAccountBalanceDefaults()); }),
              "Neispravan alias lokalnog PDV pregleda.");
    const ZuvRecord row = zuvNewRecord({{s("KONTO"), ZuvValue(s("2040"))}});
    snap.data->capturedReport(s("NVX_PDV_ACCOUNT_BALANCE"), {row}, pdvAccountBalanceDefaults());
    // The second round shows that reading a captured result does not use it up.
    for (int i = 0; i < 2; ++i) {
        const ZuvSqlResult r = snap.data->executeSql(statement);
        EXPECT_EQ(r.table, s("NVX_PDV_ACCOUNT_BALANCE"));
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0], row);
    }
}

// Amounts are whole paras, and the 2 given to fromInt places the decimal point: 100 makes 1.00 and
// 50 makes 0.50. Integers let the SQLite test insert the very same amounts.
ZuvRecord item(const char* vnal, const char* nalog, const char* konto, qint64 dugParas, qint64 potParas)
{
    return zuvNewRecord({{s("VNAL"), ZuvValue(s(vnal))},
                         {s("NALOG"), ZuvValue(s(nalog))},
                         {s("KONTO"), ZuvValue(s(konto))},
                         {s("DUG"), ZuvValue(ZuvNumber::fromInt(dugParas, 2))},
                         {s("POT"), ZuvValue(ZuvNumber::fromInt(potParas, 2))}});
}

// The date is a ZuvValue and not a QDate, so that a header can also carry kZuvEmptyDate.
ZuvRecord header(const char* vnal, const char* nalog, ZuvValue date, const char* status)
{
    return zuvNewRecord({{s("VNAL"), ZuvValue(s(vnal))},
                         {s("NALOG"), ZuvValue(s(nalog))},
                         {s("DATUM"), date},
                         {s("STATUS"), ZuvValue(s(status))}});
}

TEST(PdvAccountBalanceTest, AccountRangeAndLeftOutItems)
{
    // Order 10/2 has the blank status, 10/3 the empty date and 10/4 the day after the period. Only
    // 10/1 and PS/1 count, the latter dated on the period's first day.
    const std::vector<ZuvRecord> headers{
        header("10", "1", ZuvValue(QDate(2026, 3, 5)), "K"), header("10 ", "2", ZuvValue(QDate(2026, 3, 5)), " "),
        header("10", "3", ZuvValue(kZuvEmptyDate), "K"), header("10", "4", ZuvValue(QDate(2026, 4, 1)), "K"),
        header("PS", "1", ZuvValue(QDate(2026, 3, 1)), "K")};
    // The items to be left out carry 0.01 each, so one that slipped in would show as a stray para
    // or an extra account. 4349 lies below the range, 436 above it, and order 10/9 has no header.
    // The blanks after 43591 and PS must be trimmed for the expected text to come out.
    const std::vector<ZuvRecord> ledger{
        item("10", "1", "4350", 100, 0), item("10", "1", "43591  ", 200, 0), item("10", "1", "4359", 0, 300),
        item("10", "1", "4349", 1, 0),   item("10", "1", "436", 1, 0),       item("10", "2", "4350", 1, 0),
        item("10", "3", "4350", 1, 0),   item("10", "4", "4350", 1, 0),      item("10", "9", "4350", 1, 0),
        item("PS ", "1", "4350", 0, 50)};
    const std::vector<ZuvRecord> rows = pdvCapturedAccountBalance(ledger, headers, QDate(2026, 3, 1), s("4350"),
                                                                  s("PS"), QDate(2026, 3, 31), s("4359"));
    std::string text;
    for (const ZuvRecord& row : rows) {
        for (const auto& [name, value] : row->fields())
            text += zuvDisplayText(value).toStdString() + " ";
        text += "| ";
    }
    // After the account and BROJAC come the DUG and POT pairs of PS, PR and T. Account 4350 gets
    // 1.00 DUG from order 10/1 and 0.50 POT from PS/1: count 2, PS 0 0.5, PR 1 0, T 1 0.5.
    EXPECT_EQ(text, "4350 2 0 0.5 1 0 1 0.5 | 4359 1 0 0 0 3 0 3 | 43591 1 0 0 2 0 2 0 | ");

    // The amount is read only if the item passes the filters, so it uses order 10/1, which lies in
    // the period, and a range from the empty text to "9".
    const std::vector<ZuvRecord> bad{zuvNewRecord({{s("VNAL"), ZuvValue(s("10"))},
                                                   {s("NALOG"), ZuvValue(s("1"))},
                                                   {s("KONTO"), ZuvValue(s("4350"))},
                                                   {s("DUG"), ZuvValue(s("x"))},
                                                   {s("POT"), ZuvValue(0)}})};
    EXPECT_EQ(failure([&] {
                  pdvCapturedAccountBalance(bad, headers, QDate(2026, 3, 1), s(""), s("PS"), QDate(2026, 3, 31), s("9"));
              }),
              "Očekivan broj, dobijeno x");
}

// The balance against sqlite3's GROUP BY over the same rows, amounts in paras.
TEST(PdvAccountBalanceTest, EqualsSqliteGroupBy)
{
    // The fixed seed makes the same rows on each run, so a difference can be reproduced.
    QRandomGenerator random(55);
    std::vector<ZuvRecord> headers, ledger;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // An ASSERT inside a lambda leaves only the lambda: a failed statement is reported, but the
    // test itself goes on.
    auto exec = [&](const QByteArray& sql) { ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.constData(); };
    exec("CREATE TABLE h(vnal TEXT, nalog TEXT, datum TEXT, status TEXT)");
    exec("CREATE TABLE g(vnal TEXT, nalog TEXT, konto TEXT, dug INTEGER, pot INTEGER)");
    const char* kinds[] = {"PS", "10", "20"};
    // For the range 2041 to 4359, account 2040 falls below and 4700, 470 and 5 fall above; 43591
    // belongs because it begins with 4359.
    const char* accounts[] = {"2040", "2041", "4350", "43591", "4359", "4700", "470", "5"};
    for (int o = 0; o < 300; ++o) {
        const char* vnal = kinds[o % 3];
        // Offsets 0 to 49 give 20 February to 10 April, so orders can fall before, inside and
        // after March.
        const QDate date = QDate(2026, 2, 20).addDays(random.bounded(50));
        const char* status = random.bounded(10) == 0 ? " " : "K";
        headers.push_back(header(vnal, QByteArray::number(o).constData(), ZuvValue(date), status));
        exec("INSERT INTO h VALUES('" + QByteArray(vnal) + "','" + QByteArray::number(o) + "','"
             + date.toString(Qt::ISODate).toLatin1() + "','" + status + "')");
        for (int i = 0; i < 7; ++i) {
            const char* konto = accounts[random.bounded(8)];
            const qint64 dug = random.bounded(1000000);
            // bounded(3) is 0 for about one item in three, and just those draw a POT amount.
            const qint64 pot = random.bounded(3) ? 0 : random.bounded(500000);
            const int order = random.bounded(20) == 0 ? 100000 + o : o; // some items without a header
            ledger.push_back(item(vnal, QByteArray::number(order).constData(), konto, dug, pot));
            exec("INSERT INTO g VALUES('" + QByteArray(vnal) + "','" + QByteArray::number(order) + "','" + konto + "',"
                 + QByteArray::number(dug) + "," + QByteArray::number(pot) + ")");
        }
    }
    const std::vector<ZuvRecord> rows = pdvCapturedAccountBalance(ledger, headers, QDate(2026, 3, 1), s("2041"),
                                                                  s("PS"), QDate(2026, 3, 31), s("4359"));
    std::string ours;
    for (const ZuvRecord& row : rows) {
        // KONTO and BROJAC are written as they are, while the six sums are multiplied by 100 to
        // give whole paras like SQLite's integers: 0.5 becomes "50".
        for (const auto& [name, value] : row->fields())
            ours += (name == s("KONTO") || name == s("BROJAC") ? value.isText() ? value.text().toStdString()
                                                                                 : zuvDisplayText(value).toStdString()
                                                               : QString::number((zuvNumber(value) * ZuvNumber::fromInt(100)).toInt()).toStdString())
                    + " ";
        ours += "\n";
    }
    std::string theirs;
    sqlite3_stmt* st = nullptr;
    // The query restates the balance rules in SQL: the inner join drops items without a header,
    // ISO dates sort correctly as text, and BETWEEN takes in both ends. The accounts are plain
    // ASCII, so SQLite's byte order and QString's order agree.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT g.konto, COUNT(*), SUM(CASE WHEN g.vnal='PS' THEN dug ELSE 0 END),"
                                 " SUM(CASE WHEN g.vnal='PS' THEN pot ELSE 0 END),"
                                 " SUM(CASE WHEN g.vnal<>'PS' THEN dug ELSE 0 END),"
                                 " SUM(CASE WHEN g.vnal<>'PS' THEN pot ELSE 0 END), SUM(dug), SUM(pot)"
                                 " FROM g JOIN h ON h.vnal=g.vnal AND h.nalog=g.nalog"
                                 " WHERE h.status<>' ' AND h.datum BETWEEN '2026-03-01' AND '2026-03-31'"
                                 " AND g.konto >= '2041' AND g.konto <= '4359' || char(251)"
                                 " GROUP BY g.konto ORDER BY g.konto",
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The eight columns are selected in the field order of the balance rows, with the same
        // blank and line end, so the two texts can be compared whole. No sum is null, because a
        // group has at least one item and its amounts are filled.
        for (int c = 0; c < 8; ++c)
            theirs += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + " ";
        theirs += "\n";
    }
    // The statement has to be finalized first; sqlite3_close refuses a connection that still has
    // one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(ours, theirs);
    // Two empty results would be equal too. Four of the accounts lie in the range, so more than 3
    // rows means that each of them turned up.
    EXPECT_GT(rows.size(), 3u);
}

TEST(PdvDateFromSortableTest, Cases)
{
    const char* kEmpty = "D:  .  .    ";
    // 20240229 passes because 2024 is a leap year. The others fail for their own reasons: 20230229
    // is no day of its year, 20241301 has month 13, 00000101 has year 0, 2024022 is one digit
    // short, 2024-02- has eight characters but not all digits, and 20240132 has day 32. A null
    // value gives the empty date as well, not an error.
    const std::pair<ZuvValue, const char*> cases[] = {
        {ZuvValue(s("20240229")), "D:2024-02-29"}, {ZuvValue(s("20230229")), kEmpty},
        {ZuvValue(s("20241301")), kEmpty},         {ZuvValue(s("00000101")), kEmpty},
        {ZuvValue(s("2024022")), kEmpty},          {ZuvValue(), kEmpty},
        {ZuvValue(s("2024-02-")), kEmpty},         {ZuvValue(s("20240132")), kEmpty},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(show(pdvDateFromSortable(value)), expected) << show(value);
}

} // namespace

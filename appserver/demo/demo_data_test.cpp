// The demo firm as `./run` shows it, against the real zuv_server: its ledger behind the partners'
// balances and a bank statement's open documents, its goods order kinds each with an open order to
// post and a posted one as the posting's acceptance leaves it, and the received receipt kept with
// its XML that is prepared and posted to finance.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/goods/rob_operations_test_fixture.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "platform/decimal/zuv_decimal.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_server_test_call.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// Must be the key of a receipt that the demo stores together with its XML. It filters the list and
// file calls as pfr, and it is the invoice_id of both the preparation and the posted batch item,
// so the whole receipt test turns on this one value.
const QString kReceipt = QStringLiteral("K4L7N2P8-K4L7N2P8-3105");

// The helpers are static because they reach the server only through s_server, which the base suite
// holds as a static member. The tests combine two views of the same data: answers over HTTP and
// the SQLite files opened directly from the server's data directory.
class DemoFirm : public zuv::test::ZuvServerSuite
{
protected:
    // The body is taken by value, so adding the source changes only this copy and the caller's
    // object stays as it was. A "source" already in the body is overwritten. For example, "BANK"
    // with "prepare" posts to /auto-posting/prepare with source BANK.
    static ServerAnswer autoPosting(const char* source, const char* path, QJsonObject body, const QString& token)
    {
        body.insert(QStringLiteral("source"), QString::fromLatin1(source));
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + QString::fromLatin1(path), body, token);
    }
    static ServerAnswer get(const QString& path, const test::QueryItems& query, const QString& token)
    {
        return test::firmGet(s_server->url(), path, query, token);
    }
    // Goes through compact JSON text to turn the engine's value into a Qt object. A value that is
    // not an object comes out as an empty object, so a later lookup finds nothing and the
    // expectation on it fails, rather than the conversion itself.
    static QJsonObject json(const ZuvValue& value)
    {
        return QJsonDocument::fromJson(autoPostingCompactJson(value)).object();
    }
    // Opens the year's file under the data directory itself, without asking the server. Each call
    // makes a new Database, so the tests that run many queries on a year keep one in a local
    // variable.
    static sql::Database yearDb(const QString& year)
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + u'/' + year
                             + QStringLiteral(".db"));
    }
};

// The goods order kinds a firm at work keeps, and the ledger kind each is posted into.
const QList<QPair<QString, QString>> kGoodsKinds{{"KAL", "20"}, {"OTP", "30"}, {"VPF", "30"},
                                                  {"TRE", "40"}, {"RNV", "50"}, {"PRI", "20"}};
// Kept as text because each year is used both as the name of a database file and as the year
// argument of a request. The tests treat 2025 as the last year and 2026 as the current one.
const QStringList kYears{"2025", "2026"};

// The document keys (VRSTA + SIFOJ + BROJ) of one order.
QStringList documentKeys(sql::Database& db, const QString& vnal, const QString& nalog)
{
    QStringList keys;
    // Nothing is trimmed or separated, so the blanks that pad SIFOJ stay in the key: KAL, "   1"
    // and "1" give "KAL   11". The sort matters too, because the preparation test compares this
    // list with the handed documents position by position.
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta || sifoj || broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ? "
                                                        "ORDER BY vrsta, sifoj, broj"),
                                         {vnal, nalog}))
        keys << r[0];
    return keys;
}

// The orders of a kind, open ('') or closed ('*'), that hold documents.
QStringList ordersWithDocuments(sql::Database& db, const QString& vnal, bool posted)
{
    QStringList orders;
    // An order without a row in rob_nalog_stat counts as open, since the LEFT JOIN leaves its
    // status NULL and COALESCE makes that blank. Orders with a header but no document are dropped
    // by EXISTS. Sorting by the number and not by its text puts order 10 after order 9, so the
    // last entry is the highest-numbered order. Only the status is tested here, not whether a
    // posting exists.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(n.brnal) FROM r_nalog n LEFT JOIN rob_nalog_stat s ON s.vnal = "
                                                        "TRIM(n.vnal) AND s.nalog = TRIM(n.brnal) WHERE TRIM(n.vnal) = ? AND "
                                                        "TRIM(COALESCE(s.status, '')) = ? AND EXISTS(SELECT 1 FROM rob_dokumenti d "
                                                        "WHERE d.vnal = TRIM(n.vnal) AND d.nalog = TRIM(n.brnal)) "
                                                        "ORDER BY CAST(n.brnal AS INTEGER)"),
                                         {vnal, posted ? QStringLiteral("*") : QString()}))
        orders << r[0];
    return orders;
}

} // namespace

TEST_F(DemoFirm, EveryOrderOfTheLedgerBalancesAndIsOfficialized)
{
    // The demo ledger's own orders; the goods postings' orders are checked by the goods tests below.
    sql::Database db = test::demoYearDb(*s_server);
    // The order's lines are folded into one row, with MIN(status) standing for all of them. The
    // filter on priprema keeps out the lines that goods postings wrote, which carry their
    // preparation's id in that column.
    const QList<QStringList> orders = db.query(QStringLiteral("SELECT vnal, nalog, '', MIN(status), COUNT(*) FROM fin_glk "
                                                              "WHERE priprema = 'demo' GROUP BY vnal, nalog ORDER BY vnal, nalog"));
    // A fixed count, so that an empty ledger or a changed priprema mark cannot let the loop below
    // pass without checking anything.
    ASSERT_EQ(orders.size(), 4);
    for (const QStringList& order : orders) {
        // Summed exactly, as the ledger keeps its amounts.
        ZuvDecimal difference;
        for (const QStringList& line : db.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE priprema = 'demo' AND vnal = ? AND nalog = ?"),
                                                {order[0], order[1]}))
            difference = difference + ZuvDecimal::parse(line[0]) - ZuvDecimal::parse(line[1]);
        // Debits less credits must vanish at the cent: 100.00 against 60.00 and 40.00 leaves zero,
        // while a line lost from either side shows up as the printed difference.
        EXPECT_TRUE(difference.rounded(2).isZero()) << order.join(u'/').toStdString() << " " << difference.toString().toStdString();
        // order[3] is MIN(status). An empty status sorts before "*", so a single line left open in
        // an otherwise officialized order is enough to fail here.
        EXPECT_EQ(order[3], QStringLiteral("*")) << order.join(u'/').toStdString();
        // Every order has its header, officialized too.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT status FROM f_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {order[0], order[1]}),
                  QStringLiteral("*"))
            << order.join(u'/').toStdString();
    }
}

// The chart says which accounts are kept by subanalytic (kind 2 or 4; an empty kind counts as
// one), and the demo's ledger keeps them so: a new user posts to an account as its lines are posted.
TEST_F(DemoFirm, TheChartAndTheLedgerAgreeOnWhichAccountsTakeASubanalytic)
{
    // Every year of every firm the demo makes that keeps a ledger, the demo firm's two among them.
    QStringList ledgers;
    const QDir firms(s_server->dataDir() + QStringLiteral("/firms"));
    for (const QString& firm : firms.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString& file : QDir(firms.filePath(firm)).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
            // A database without fin_glk belongs to a firm or year that keeps no ledger and is
            // passed over. What is kept is the path relative to the firms folder, firm id and file
            // name, which the check below and the failure messages both use.
            if (sql::Database(firms.filePath(firm + u'/' + file)).tableExists(QStringLiteral("fin_glk")))
                ledgers << firm + u'/' + file;
        }
    }
    // Guards the search itself: if the folder layout changed and nothing were found, the loop over
    // the ledgers would succeed without opening one.
    for (const QString& year : kYears)
        ASSERT_TRUE(ledgers.contains(test::ZuvServerProcess::demoFirmId() + u'/' + year + QStringLiteral(".db"))) << ledgers.join(u' ').toStdString();
    for (const QString& ledger : ledgers) {
        sql::Database db(firms.filePath(ledger));
        // Finds lines without a subanalytic on an account that needs one. The kind is the first
        // character of the trimmed fax, and an empty one is in the list with 2 and 4. The LEFT
        // JOIN also brings up accounts that the chart does not have, through k.sifra IS NULL. A
        // result such as 4350/2/3 would mean three such lines on account 4350 of kind 2.
        const QList<QStringList> disagreeing = db.query(QStringLiteral(
            "SELECT TRIM(g.konto), IFNULL(k.fax, '(nema ga)'), COUNT(*) FROM fin_glk g LEFT JOIN s_kp k ON TRIM(k.sifra) = TRIM(g.konto) "
            "WHERE TRIM(IFNULL(g.subanal, '')) = '' AND (k.sifra IS NULL OR SUBSTR(TRIM(IFNULL(k.fax, '')), 1, 1) IN ('', '2', '4')) "
            "GROUP BY TRIM(g.konto), k.fax ORDER BY 1"));
        QStringList named;
        for (const QStringList& r : disagreeing)
            named << r.join(u'/');
        EXPECT_TRUE(named.isEmpty()) << ledger.toStdString() << ": " << named.join(QStringLiteral(", ")).toStdString();
        // Nor does an account kept without one (kind 1 or 3) hold lines that have one.
        const QString kept = db.scalar(QStringLiteral(
            "SELECT GROUP_CONCAT(DISTINCT TRIM(g.konto)) FROM fin_glk g JOIN s_kp k ON TRIM(k.sifra) = TRIM(g.konto) "
            "WHERE TRIM(IFNULL(g.subanal, '')) <> '' AND SUBSTR(TRIM(k.fax), 1, 1) IN ('1', '3')"));
        // GROUP_CONCAT over no rows gives NULL, and a null QString equals an empty one, so this
        // holds when no account was found. Otherwise the value lists the offending accounts in the
        // failure message.
        EXPECT_EQ(kept, QString()) << ledger.toStdString();
    }
    // The demo's bank account and its cost account take no partner.
    for (const QString& year : kYears) {
        // The two queries above only ask that chart and ledger agree, so they would still pass if
        // both moved these accounts to a kind with partners. This pins the kind itself to 1 in
        // both years.
        for (const char* account : {"2410", "5400"})
            EXPECT_EQ(yearDb(year).scalar(QStringLiteral("SELECT SUBSTR(TRIM(fax), 1, 1) FROM s_kp WHERE TRIM(sifra) = ?"), {QString::fromLatin1(account)}),
                      QStringLiteral("1"))
                << year.toStdString() << " " << account;
    }
}

TEST_F(DemoFirm, EveryGoodsKindHasAnOpenAndAPostedOrderWithDocumentsInBothYears)
{
    for (const QString& year : kYears) {
        sql::Database db = yearDb(year);
        for (const auto& [vnal, glk] : kGoodsKinds) {
            const std::string where = (year + u' ' + vnal).toStdString();
            EXPECT_FALSE(db.scalar(QStringLiteral("SELECT naziv FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isNull()) << where;
            // The mapping is many to one: KAL and PRI both go to ledger kind 20, OTP and VPF both
            // to 30. The next check makes sure that the target kind is itself defined in f_vnal,
            // not merely named in the mapping.
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal}), glk) << where;
            EXPECT_FALSE(db.scalar(QStringLiteral("SELECT naziv FROM f_vnal WHERE TRIM(vnal) = ?"), {glk}).isNull()) << where;
            // The test that prepares a posting takes the last of these open orders for each kind
            // and year, so every pair needs at least one.
            EXPECT_FALSE(ordersWithDocuments(db, vnal, false).isEmpty()) << where;
            // The current year's calculations and dispatches are closed without postings of their own.
            if (year == u"2025" || (vnal != u"KAL" && vnal != u"OTP"))
                EXPECT_FALSE(ordersWithDocuments(db, vnal, true).isEmpty()) << where;
        }
    }
}

// Every goods document carries the time of its last change: never before its date, an
// officialized one (its own state or its order's) later in the day than an open one, and not all on one
// day, so that the stock card sorted by changes differs from the one by dates.
TEST_F(DemoFirm, EveryGoodsDocumentIsStampedAsItWasChangedAfterItsDate)
{
    for (const QString& year : kYears) {
        SCOPED_TRACE(year.toStdString());
        sql::Database db = yearDb(year);
        // The fourth column is an SQL truth value, read back as the text "1" or "0". It is 1 when
        // either the document or its order has a status; COALESCE lets a document whose order has
        // no status row count as open unless its own status says otherwise.
        const auto rows = db.query(QStringLiteral(
            "SELECT vrsta || sifoj || broj, datum, dt_last, TRIM(d.status) <> '' OR TRIM(COALESCE(st.status, '')) <> '' FROM rob_dokumenti d "
            "LEFT JOIN rob_nalog_stat st ON st.vnal = d.vnal AND st.nalog = d.nalog"));
        ASSERT_GT(rows.size(), 20);
        QSet<QString> days;
        bool changedLater = false;
        for (const QStringList& r : rows) {
            // The format asks for milliseconds, so a stamp without them or with another separator
            // is invalid and stops the test before its date and hour are compared.
            const QDateTime stamp = QDateTime::fromString(r[2], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            ASSERT_TRUE(stamp.isValid()) << r[0].toStdString() << ": " << r[2].toStdString();
            // ISO dates sort as text in calendar order, so comparing strings is enough; left(10)
            // cuts the date to yyyy-MM-dd. A change on the document's own day passes, one on the
            // day before fails.
            EXPECT_GE(stamp.date().toString(Qt::ISODate), r[1].left(10)) << r[0].toStdString();
            // An equality, so it binds both ways with 14:00 as the border: an officialized
            // document stamped 13:59 fails, and so does an open one stamped 14:00.
            EXPECT_EQ(stamp.time().hour() >= 14, r[3] == u"1") << r[0].toStdString() << ": " << r[2].toStdString();
            days.insert(stamp.date().toString(Qt::ISODate));
            changedLater = changedLater || stamp.date().toString(Qt::ISODate) > r[1].left(10);
        }
        // At least four different days are needed, and below at least one document changed on a
        // later day than its own date. If every stamp fell on the document's date, sorting by
        // changes could give the same card as sorting by dates.
        EXPECT_GT(days.size(), 3);
        EXPECT_TRUE(changedLater);
    }
}

TEST_F(DemoFirm, APostedGoodsOrderIsLeftAsThePostingsAcceptanceLeavesIt)
{
    for (const QString& year : kYears) {
        sql::Database db = yearDb(year);
        // Only closed orders that carry a preparation id are taken, because that id leads to
        // everything checked below: the row in rob_kont_priprema and the ledger lines. Orders
        // officialized without a posting have no id and stay out.
        const QList<QStringList> closed = db.query(QStringLiteral("SELECT vnal, nalog, priprema FROM rob_nalog_stat WHERE status = '*' "
                                                                  "AND priprema <> '' ORDER BY vnal, nalog"));
        // Gathers the kinds really met in the loop, so that a kind with no posted order at all is
        // noticed after it instead of passing silently.
        QSet<QString> kinds;
        for (const QStringList& order : closed) {
            const QString& vnal = order[0];
            const QString& nalog = order[1];
            const QString& id = order[2];
            const std::string where = (year + u' ' + vnal + u'/' + nalog).toStdString();
            kinds.insert(vnal);
            const QList<QStringList> prepared =
                db.query(QStringLiteral("SELECT vnal, orders, accepted FROM rob_kont_priprema WHERE id = ?"), {id});
            // Stops the test unless the id leads to exactly one preparation, since the checks that
            // follow read its first row.
            ASSERT_EQ(prepared.size(), 1) << where;
            EXPECT_EQ(prepared[0][0], vnal) << where;
            // The preparation must cover this order and no other: for order 1 the stored text has
            // to parse to the array ["1"], with the number as a string.
            EXPECT_EQ(QJsonDocument::fromJson(prepared[0][1].toUtf8()).array(), QJsonArray{nalog}) << where;
            // The acceptance is kept as JSON in the preparation's row. It must repeat the
            // preparation's id and say that the posting was official, and its line count is
            // compared below with the lines the ledger holds.
            const QJsonObject accepted = QJsonDocument::fromJson(prepared[0][2].toUtf8()).object();
            EXPECT_EQ(accepted["preparation"].toString(), id) << where;
            EXPECT_TRUE(accepted["official"].toBool()) << where;

            // Its lines: in the kind's ledger kind under the order's number, all of the posting,
            // officialized, balanced to the cent, each naming a document of the order.
            const QString glk = db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal});
            const QStringList documents = documentKeys(db, vnal, nalog);
            ASSERT_FALSE(documents.isEmpty()) << where;
            // The lines are fetched by the preparation's id alone, not by kind and number. A line
            // written under a wrong kind or order is therefore still found and fails the
            // comparisons in the loop.
            const QList<QStringList> lines = db.query(
                QStringLiteral("SELECT vnal, nalog, status, vd_rob, konto, subanal, dug, pot FROM fin_glk WHERE priprema = ? ORDER BY id"),
                {id});
            ASSERT_FALSE(lines.isEmpty()) << where;
            EXPECT_EQ(accepted["lines"].toInt(), lines.size()) << where;
            qint64 cents = 0;
            QSet<QString> named;
            for (const QStringList& l : lines) {
                EXPECT_EQ(l[0], glk) << where;
                EXPECT_EQ(l[1], nalog) << where;
                EXPECT_EQ(l[2], QStringLiteral("*")) << where;
                // vd_rob has to be one of the untrimmed keys from documentKeys, so a line whose
                // warehouse lost its padding would not match. The keys met are remembered for the
                // opposite check, that no document of the order is left without a line.
                EXPECT_TRUE(documents.contains(l[3])) << where << " " << l[3].toStdString();
                named.insert(l[3]);
                EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 1 FROM s_kp WHERE TRIM(sifra) = ?"), {l[4]}).isNull()) << where;
                const bool partnerAccount = db.scalar(QStringLiteral("SELECT fax FROM s_kp WHERE TRIM(sifra) = ?"), {l[4]}) == u"2";
                // Checked in both directions: a line on an account whose fax is exactly 2 must
                // have a subanalytic, and a line on any other account must not.
                EXPECT_EQ(l[5].trimmed().isEmpty(), !partnerAccount) << where << " " << l[4].toStdString();
                for (int side : {6, 7}) {
                    // Amounts are counted in whole cents, so the balance involves no rounding:
                    // "1250.40" splits into 1250 and 40 and gives 125040. This presumes
                    // non-negative amounts written with a point and two decimals.
                    const QStringList parts = l[side].split(u'.');
                    ASSERT_EQ(parts.size(), 2) << where << " " << l[side].toStdString();
                    const qint64 amount = parts[0].toLongLong() * 100 + parts[1].toLongLong();
                    // Column 6 is the debit and adds, column 7 the credit and subtracts, so the
                    // sum over the posting's lines must end at zero.
                    cents += side == 6 ? amount : -amount;
                }
            }
            EXPECT_EQ(cents, 0) << where;
            // Every officialized document of the order is posted.
            for (const QString& key : documents) {
                const QString status = db.scalar(QStringLiteral("SELECT status FROM rob_dokumenti WHERE vrsta || sifoj || broj = ?"), {key});
                EXPECT_EQ(status, QStringLiteral("*")) << where << " " << key.toStdString();
                // Completes the check on the lines above: those may name only documents of the
                // order, and here each document of the order must be named by at least one line.
                EXPECT_TRUE(named.contains(key)) << where << " " << key.toStdString();
            }
        }
        // The posted calculation and dispatch are last year's (the current year's KAL/1 and the
        // dispatches of OTP/2 are officialized without a posting of their own).
        for (const auto& [vnal, glk] : kGoodsKinds) {
            // Without this the loop over closed orders would pass for a kind that has none. KAL
            // and OTP are required in 2025 only.
            if (year == u"2025" || (vnal != u"KAL" && vnal != u"OTP"))
                EXPECT_TRUE(kinds.contains(vnal)) << year.toStdString() << " " << vnal.toStdString();
        }
    }
}

TEST_F(DemoFirm, PostingAnOpenOrderOfEveryKindHandsOutItsDocuments)
{
    const QString token = login();
    for (const QString& year : kYears) {
        sql::Database db = yearDb(year);
        for (const auto& [vnal, glk] : kGoodsKinds) {
            const std::string where = (year + u' ' + vnal).toStdString();
            const QStringList open = ordersWithDocuments(db, vnal, false);
            ASSERT_FALSE(open.isEmpty()) << where;
            // The list is sorted by number, so this is the highest-numbered open order of the
            // kind.
            const QString nalog = open.last();
            // The same number as the start and end of the range limits the preparation to one
            // order, which lets its documents be compared with those of that order alone. The year
            // is passed along so that the request works on the same book as db.
            const ServerAnswer a = test::firmPost(s_server->url(), QStringLiteral("/rob/kontiranje/priprema"),
                                                  {{"vnal", vnal}, {"nalog_od", nalog}, {"nalog_do", nalog}}, token, year);
            ASSERT_EQ(a.status, 200) << where << " " << a.detail().toStdString();
            const QJsonObject tables = a.body["tables"].toObject();
            QStringList handed;
            for (const QJsonValue& d : tables["UNOS"].toArray())
                handed << d["VRSTA"].toString() + d["SIFOJ"].toString() + d["BROJ"].toString();
            // Compares content and sequence: the answer must hold exactly the order's documents,
            // sorted by VRSTA, SIFOJ and BROJ as documentKeys sorts them.
            EXPECT_EQ(handed, documentKeys(db, vnal, nalog)) << where;
            EXPECT_FALSE(tables["UNOS_S"].toArray().isEmpty()) << where;
            EXPECT_EQ(tables["R_VNAL"].toArray()[0].toObject()["VNAL_GLK"].toString(), glk) << where;
            // Warehouse 4 defines the posting of every document kind it holds.
            QSet<QString> defined;
            // In the rows of type D the key is the warehouse followed by the document kind, such
            // as "   4KAL". That is the reverse of the document key, which starts with the kind,
            // so the two parts are joined in that order below.
            for (const QJsonValue& r : tables["S_MAG_D"].toArray()) {
                if (r["TIP"].toString() == u"D")
                    defined.insert(r["SIFRA"].toString());
            }
            // Documents of other warehouses pass without a look at the definitions; only those
            // with SIFOJ "   4", padded to four characters, must have theirs.
            for (const QJsonValue& d : tables["UNOS"].toArray())
                EXPECT_TRUE(d["SIFOJ"].toString() != u"   4" || defined.contains(d["SIFOJ"].toString() + d["VRSTA"].toString()))
                    << where << " " << d["VRSTA"].toString().toStdString() << d["SIFOJ"].toString().toStdString();
        }
    }
}

TEST_F(DemoFirm, ASuppliersCalculationShowsItsOpenBalance)
{
    // KAL 1/1 is partner 12's, whose last year's invoice is still open.
    const ServerAnswer a = test::firmPost(s_server->url(), QStringLiteral("/fin/partner/stanje-dokumenta"),
                                          {{"source", QJsonObject{{"VRSTA", "KAL"}, {"SIFOJ", "   1"}, {"BROJ", "1"}}}}, login());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(a.body["partner"].toString(), QStringLiteral("12"));
    const QJsonArray rows = a.body["rows"].toArray();
    // One row means that a single account of the partner has an open balance.
    ASSERT_EQ(rows.size(), 1);
    // The whole object is compared, so an added or renamed field fails as well. The balance is
    // debit less credit, 0.00 - 24000.00 = -24000.00, which makes a debt to the supplier negative.
    // Amounts travel as text with two decimals.
    EXPECT_EQ(rows[0].toObject(), (QJsonObject{{"konto", "4350"}, {"naziv", "Dobavljači u zemlji"}, {"duguje", "0.00"},
                                               {"potrazuje", "24000.00"}, {"saldo", "-24000.00"}}));
}

TEST_F(DemoFirm, APayerOnTwoCardsIsAskedWithTheirOpenInvoicesAndTheOneOfTheAmountSuggested)
{
    const QString token = login();
    // The statement's id is not known beforehand, so the statements are listed first and the one
    // whose BRDOK is 4 is looked up. The list is the only source of the id that the prepare call
    // needs.
    const ServerAnswer listed = autoPosting("BANK", "documents", {{"limit", 500}}, token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    QString id;
    for (const QJsonValue& statement : listed.body["items"].toArray()) {
        if (statement["row"]["BRDOK"].toString() == u"4")
            id = statement["id"].toString();
    }
    // If no statement has that number the id stays empty; the test then stops with the whole list
    // printed, instead of preparing an unknown document.
    ASSERT_FALSE(id.isEmpty()) << QJsonDocument(listed.body).toJson().toStdString();
    const ServerAnswer prepared = autoPosting("BANK", "prepare", {{"invoice_id", id}}, token);
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QJsonArray questions = prepared.body["bank_resolutions"].toArray();
    ASSERT_EQ(questions.size(), 1);
    const QJsonObject question = questions[0].toObject();
    EXPECT_EQ(question["partners"].toArray().size(), 2);
    QStringList documents;
    // Each open document is written as partner/document, its balance and a star when suggested, so
    // that one list comparison covers the set, the order, the amounts and the choice together.
    for (const QJsonValue& v : question["documents"].toArray())
        documents.append(v["partner_code"].toString() + u'/' + v["posting_document"].toString() + u' ' + v["balance"].toString()
                         + (v["suggested"].toBool() ? QStringLiteral("*") : QString()));
    // Two invoices belong to partner 42 and one to partner 43, and the star may stand only at the
    // last. The two fields checked next must name that same partner and document. The partner
    // codes keep their leading blanks.
    EXPECT_EQ(documents, (QStringList{"   42/IF-118/2025 36000.00", "   42/13-2026 24000.00", "   43/IF-121/2025 14400.00*"}));
    EXPECT_EQ(question["suggested_partner"].toString(), QStringLiteral("   43"));
    EXPECT_EQ(question["suggested_document"].toString(), QStringLiteral("IF-121/2025"));
}

// The supplier's invoice of 3,180.00 (2,900.00 after a discount of 100.00, VAT 280.00), prepared
// with the firm's own schema: the supplier is credited what the invoice asks, and the order balances.
TEST_F(DemoFirm, TheSuppliersDiscountedInvoiceCreditsTheSupplierWithItsTotal)
{
    const QString token = login();
    const QString id = QStringLiteral("90030002");
    const ServerAnswer rules = autoPosting("SEF", "rules/read", {}, token);
    ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
    // The invoice's XML comes from the server's store, while the preparation runs in the test's
    // own process. Whatever it needs is therefore put into the input: the effective rules just
    // read from the server and the tables with the supplier's schema.
    ZuvRecord input = test::xmlInput(test::storedInvoiceXml(s_server->url(), token, test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id));
    input->set(QStringLiteral("invoice_id"), id);
    input->set(QStringLiteral("eserv"), QStringLiteral("M"));
    input->set(QStringLiteral("apl"), QStringLiteral("eF"));
    input->set(QStringLiteral("rules"), apFromJson(rules.body["effective"]));
    input->set(QStringLiteral("tables"), test::demoSupplierSchemaTables());
    const QJsonObject proposal = json(prepareAutoPostingLocally(input, apMap(), [] { return qint64(5); }));
    // Totals are gathered per account, so the expectations hold however many rows the proposal
    // uses for one account. They are kept as decimal text and parsed again for each addition,
    // which avoids binary rounding.
    QMap<QString, QString> credits, debits;
    for (const QJsonValue& v : proposal["rows"].toArray()) {
        const QString account = v["account"].toString().trimmed();
        // A row may leave one of its sides empty; that counts as zero instead of being parsed as a
        // number.
        const auto amount = [](const QJsonValue& a) { return ZuvDecimal::parse(a.toString().isEmpty() ? QStringLiteral("0") : a.toString()); };
        credits[account] = (ZuvDecimal::parse(credits.value(account, "0")) + amount(v["credit"])).toString();
        debits[account] = (ZuvDecimal::parse(debits.value(account, "0")) + amount(v["debit"])).toString();
    }
    // Before the discount the goods are 3,000.00; less 100.00 they are the 2,900.00 expected on
    // 5400, and with 280.00 on 2700 the credit is 3,180.00. A schema that overlooked the discount
    // would give 3,000.00 of cost or 3,280.00 of credit.
    EXPECT_EQ(ZuvDecimal::parse(credits.value("4350", "0")).toFixed(2), "3180.00") << QJsonDocument(proposal).toJson().toStdString();
    EXPECT_EQ(ZuvDecimal::parse(debits.value("5400", "0")).toFixed(2), "2900.00");
    EXPECT_EQ(ZuvDecimal::parse(debits.value("2700", "0")).toFixed(2), "280.00");
    EXPECT_TRUE(proposal["balanced"].toBool()) << QJsonDocument(proposal).toJson().toStdString();
}

// Runs the steps in the order they depend on each other: the list gives the receipt's row, the
// file its XML, both feed the preparation, the proposal is posted, and the posting is then undone
// so that the receipt ends without posting links.
TEST_F(DemoFirm, TheReceiptWithItsXmlIsPreparedPostedToFinanceAndUndone)
{
    const QString token = login();
    const ServerAnswer listed = get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    ASSERT_EQ(listed.body["rows"].toArray().size(), 1);
    const QJsonObject row = listed.body["rows"][0].toObject();
    EXPECT_EQ(row["fpib"].toString(), appserver::demoFiscalSeller().pib);
    const ServerAnswer file = get(QStringLiteral("/fisk/file"), {{QStringLiteral("pfr"), kReceipt}}, token);
    ASSERT_EQ(file.status, 200) << file.detail().toStdString();
    // The preparation reads the raw text as XML, so a receipt stored in another form must stop the
    // test here.
    ASSERT_EQ(file.body["type"].toString(), QStringLiteral("xml"));

    // Prepared as the workstation does, with the firm's stored schemas and its chart of accounts.
    const ServerAnswer rules = autoPosting("FISK", "rules/read", {}, token);
    ASSERT_EQ(rules.status, 200) << rules.detail().toStdString();
    ZuvRecord input = test::xmlInput(file.body["raw"].toString().toUtf8(), QStringLiteral("FISK"));
    input->set(QStringLiteral("invoice_id"), kReceipt);
    input->set(QStringLiteral("apl"), QStringLiteral("eFx"));
    // The row from the list accompanies the XML, so the preparation has both the stored record of
    // the receipt and its content.
    input->set(QStringLiteral("fiscal_row"), apFromJson(row));
    input->set(QStringLiteral("rules"), apFromJson(rules.body["effective"]));
    input->set(QStringLiteral("tables"), test::demoSupplierSchemaTables());
    const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(5); });
    // Posting makes sense only for a proposal that the engine itself declares ready; otherwise its
    // findings are printed as the reason.
    ASSERT_TRUE(apGet(proposal, u"can_post").logical()) << autoPostingCompactJson(apGet(proposal, u"findings")).toStdString();
    EXPECT_EQ(test::textAt(proposal, "destination"), "F");
    EXPECT_EQ(test::textAt(proposal, "document/partner"), appserver::demoFiscalSeller().pib.toStdString());

    // The revision and the proposal are taken from the same preparation and have to stay together.
    // After any change to the input, prepare again and take both anew.
    const QJsonObject item{{"source", "FISK"},      {"invoice_id", kReceipt},
                           {"eserv", ""},           {"proposal_revision", json(proposal)["proposal_revision"]},
                           {"local_proposal", json(proposal)}, {"mode", "auto"},
                           {"datum", "2026-01-09"}, {"order_method", "date"}};
    const ServerAnswer written = autoPosting("FISK", "post/batch", {{"documents", QJsonArray{item}}}, token);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    const QJsonObject result = written.body["results"][0].toObject();
    // Each document of a batch has its own result, so the answer's status 200 is not enough; this
    // document's ok flag is checked as well.
    ASSERT_TRUE(result["ok"].toBool()) << QJsonDocument(written.body).toJson().toStdString();
    EXPECT_EQ(result["vnal"].toString(), QStringLiteral("20"));
    // Reads the receipt again from the server to see that the posting was recorded with it.
    // raw_json is a string holding JSON inside the JSON answer, which is why it is parsed a second
    // time before posting_links can be reached.
    const QJsonObject stored = QJsonDocument::fromJson(get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token)
                                                           .body["rows"][0]["raw_json"]
                                                           .toString()
                                                           .toUtf8())
                                   .object();
    EXPECT_EQ(stored["posting_links"][0]["vnal"].toString(), QStringLiteral("20"));

    const ServerAnswer undo = autoPosting("FISK", "undo/preview", {}, token);
    ASSERT_EQ(undo.status, 200) << undo.detail().toStdString();
    // The batch id and the revision are passed back exactly as the preview gave them, with an
    // explicit confirmation, so the preview has to come first and its answer has to be kept until
    // here.
    const ServerAnswer applied = autoPosting(
        "FISK", "undo/apply", {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    // The row is fetched anew, since the copy read after posting still has the link. A record
    // without any posting_links counts as empty too.
    EXPECT_TRUE(QJsonDocument::fromJson(get(QStringLiteral("/fisk/list"), {{QStringLiteral("pfr"), kReceipt}}, token)
                                            .body["rows"][0]["raw_json"]
                                            .toString()
                                            .toUtf8())
                    .object()["posting_links"]
                    .toArray()
                    .isEmpty());
}

namespace {

TEST_F(DemoFirm, TheBookkeeperKeepsTwoFirmsUnderTheDemoFirmsPib)
{
    sql::Database central(s_server->centralDatabase());
    const QString demoPib = central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {test::ZuvServerProcess::demoFirmId()});
    // Needed before the comparisons: two firms with no PIB would otherwise count as having the
    // same one.
    ASSERT_FALSE(demoPib.isEmpty());
    EXPECT_EQ(central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {QString::fromLatin1(appserver::kDemoSamePibFirmId)}), demoPib);
    // The bookkeeper's financial firms: both under that PIB, so a statement for it fits either.
    const QList<QStringList> his = central.query(QStringLiteral("SELECT a.firm_id, f.pib FROM firm_access a JOIN firms f ON f.firm_id = a.firm_id "
                                                                "WHERE a.user_id = ? AND a.oper_id = '08' AND a.apl LIKE '%F%' AND a.readonly = 0 "
                                                                "ORDER BY a.firm_id"),
                                                 {test::ZuvServerProcess::demoUserId()});
    // The query keeps the writable accesses of operator 08 that include F, and exactly two must
    // remain. It sorts by firm id, which is what allows the demo firm to be expected first and the
    // other firm second.
    ASSERT_EQ(his.size(), 2);
    EXPECT_EQ(his[0], (QStringList{test::ZuvServerProcess::demoFirmId(), demoPib}));
    EXPECT_EQ(his[1], (QStringList{QString::fromLatin1(appserver::kDemoSamePibFirmId), demoPib}));
    // The main operator's own choice of firms stays as it was.
    EXPECT_EQ(central.scalar(QStringLiteral("SELECT COUNT(*) FROM firm_access WHERE firm_id = ? AND oper_id = '00'"),
                             {QString::fromLatin1(appserver::kDemoSamePibFirmId)}),
              QStringLiteral("0"));
    // The PIB is kept in two places, in the central list of firms and as gpib in each year's own
    // database. The second firm's books must agree with the central one in both years, so a change
    // of its PIB has to reach all of them.
    for (const char* year : {"2025", "2026"}) {
        sql::Database books(s_server->dataDir() + QStringLiteral("/firms/") + QString::fromLatin1(appserver::kDemoSamePibFirmId) + u'/'
                            + QString::fromLatin1(year) + QStringLiteral(".db"));
        EXPECT_EQ(books.scalar(QStringLiteral("SELECT gpib FROM fglobal")), demoPib) << year;
    }
}

} // namespace

// "Predloži cene 2–4" over a demo article proposes the prices the list holds: each formula rounds
// half away from zero at the cent.
TEST_F(DemoFirm, EveryPriceOfTheDemoListsIsWhatItsFormulaProposes)
{
    sql::Database db = test::demoYearDb(*s_server);
    // Turns a blank price into zero and drops padding, so that each formula always has a number to
    // work on.
    const auto d = [](const QString& text) { return ZuvDecimal::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed()); };
    const ZuvDecimal hundred = ZuvDecimal::fromInteger(100);
    // The subquery adds the article's own price as r[7]. List M is worked out from that price,
    // list D from the row's own cena1 in r[3].
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT sifcen, sifra, datum, cena1, cena2, cena3, cena4, (SELECT cena FROM s_roba r WHERE TRIM(r.sifra) = "
                                "TRIM(c.sifra)) FROM cenovnik c WHERE sifcen IN ('M', 'D')"));
    ASSERT_GT(rows.size(), 10);
    for (const QStringList& r : rows) {
        // Names the list, article and date in every failure of this row, as the expectations
        // themselves print only prices.
        SCOPED_TRACE((r[0] + u'/' + r[1] + u'/' + r[2]).toStdString());
        if (r[0] == u"M") {
            // Cena1*1.2 over the article's own price, then Cena2*0.9.
            const ZuvDecimal retail = (d(r[7]).rounded(2) * ZuvDecimal::parse(QStringLiteral("1.2"))).rounded(2);
            EXPECT_EQ(r[4], retail.toFixed(2));
            // Starts from the retail price already rounded to the cent. An article at 1.04 gives
            // 1.248, so 1.25, and then 1.125, which becomes 1.13; going on from the unrounded
            // 1.248 would give 1.12. The comparison is of text, so the list must hold two
            // decimals.
            EXPECT_EQ(r[5], (retail * ZuvDecimal::parse(QStringLiteral("0.9"))).rounded(2).toFixed(2));
        } else {
            // Cena1*1.35, Cena2-Cena2*5/100, (Cena1+Cena2)/2.
            const ZuvDecimal cost = d(r[3]);
            // For a cost of 10.30 this is 13.905, rounded to 13.91, and the two prices below build
            // on that. The first is 13.91 - 0.6955 = 13.2145, so 13.21; the second is 24.21 / 2 =
            // 12.105, so 12.11. Both are rounded to the cent only once, at the end.
            const ZuvDecimal sale = (cost * ZuvDecimal::parse(QStringLiteral("1.35"))).rounded(2);
            EXPECT_EQ(r[4], sale.toFixed(2));
            EXPECT_EQ(r[5], (sale - (sale * ZuvDecimal::fromInteger(5)).divide(hundred, 12)).rounded(2).toFixed(2));
            EXPECT_EQ(r[6], (cost + sale).divide(ZuvDecimal::fromInteger(2), 12).rounded(2).toFixed(2));
        }
    }
}

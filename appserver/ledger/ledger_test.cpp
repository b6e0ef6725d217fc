// The one ledger against the real zuv_server and its demo firm: goods postings that share a ledger
// kind and are unposted one at a time, an acceptance that refuses what it must, automatic postings
// read back from fin_glk with their partner, and the upgrade of a ledger as the server kept it
// before, checked with the sqlite3 program.

#include "appserver/goods_posting/workstation_posting_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

const QString kYear = QStringLiteral("2025");

class OneLedger : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_token = zuv::server::test::login(*m_server);
    }

    sql::Database db() const
    {
        return sql::Database(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + u'/' + kYear
                             + QStringLiteral(".db"));
    }
    ServerAnswer post(const QString& path, const QJsonObject& body)
    {
        return test::firmPost(m_server->url(), path, body, m_token, kYear);
    }
    ServerAnswer prepare(const QString& vnal, const QString& from, const QString& to)
    {
        return post(QStringLiteral("/rob/kontiranje/priprema"), {{"vnal", vnal}, {"nalog_od", from}, {"nalog_do", to}});
    }
    ServerAnswer accept(const QString& preparation, const QJsonArray& lines)
    {
        return post(QStringLiteral("/rob/kontiranje/prihvati"),
                    {{"preparation", preparation}, {"official", true}, {"lines", lines}, {"document_updates", QJsonArray{}}});
    }
    // Prepares one order of a goods kind and accepts the lines a workstation's run makes of it;
    // `sent` keeps how many that were.
    QString postOrder(const QString& vnal, const QString& nalog)
    {
        const ServerAnswer prepared = prepare(vnal, nalog, nalog);
        EXPECT_EQ(prepared.status, 200) << prepared.detail().toStdString();
        const QString id = prepared.body["preparation"].toString();
        const QJsonArray posting = test::workstationPosting(prepared.body, true).lines;
        const ServerAnswer accepted = accept(id, posting);
        EXPECT_EQ(accepted.status, 200) << accepted.detail().toStdString();
        m_sent.insert(id, int(posting.size()));
        return id;
    }
    int sent(const QString& posting) const { return m_sent.value(posting); }
    static QJsonObject line(const QString& nalog, const char* konto, const char* dug, const char* pot, int rbr)
    {
        return {{"VNAL", "20"}, {"NALOG", nalog}, {"KONTO", konto}, {"DUG", dug}, {"POT", pot},
                {"RBR", rbr},   {"DATUM", "2025-11-20"}, {"SUBANAL", konto[0] == '4' ? "   15" : ""}};
    }
    ServerAnswer unpost(const QString& vnal, const QString& nalog)
    {
        const ServerAnswer preview = post(QStringLiteral("/rob/nalozi/razvanicenje"), {{"vnal", vnal}, {"nalog", nalog}, {"preview", true}});
        EXPECT_EQ(preview.status, 200) << preview.detail().toStdString();
        return post(QStringLiteral("/rob/nalozi/razvanicenje"),
                    {{"vnal", vnal}, {"nalog", nalog}, {"documents", false}, {"expected_fin_vnal", preview.body["fin_vnal"]}});
    }
    int lines(const QString& posting)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = ?"), {posting}).toInt();
    }
    // A second goods kind of warehouse 1 that books into the same ledger kind as KAL, with an
    // open order 7 holding one receipt, as firms keep receipts apart from calculations.
    void addReceiptKind()
    {
        sql::Database d = db();
        d.execute(QStringLiteral("INSERT OR IGNORE INTO r_vnal(vnal, naziv, vrdok, _rev) VALUES('PRI', 'Prijemnice', 'PRI', 1)"));
        d.execute(QStringLiteral("INSERT OR REPLACE INTO rob_vnal_glk(vnal, vnal_glk) VALUES('PRI', '20')"));
        d.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(907, 'PRI', '7', '2025-11-20', "
                                 "'Prijemnice', 1)"));
        d.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, status) "
                                 "VALUES('PRI', '   1', '70', 'PRI', '7', '   15', '2025-11-20', '*')"));
        d.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, kolicina, cena) "
                                 "VALUES('PRI', '   1', '70', 1, '3', 'Artikal', '2', '15')"));
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    QString m_token;
    QHash<QString, int> m_sent;
};

QString sqlite(const QString& file, const QString& script)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    if (!p.waitForStarted(10000))
        return QStringLiteral("sqlite3 did not start");
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

TEST_F(OneLedger, TwoGoodsKindsOnOneLedgerKindAreUnpostedEachWithItsOwnLines)
{
    addReceiptKind();
    const QString calculation = postOrder(QStringLiteral("KAL"), QStringLiteral("7"));
    const QString receipts = postOrder(QStringLiteral("PRI"), QStringLiteral("7"));
    // Both booked into ledger order 20/7, each line under its own posting.
    EXPECT_EQ(sent(calculation), 3);
    ASSERT_GT(sent(receipts), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '7'")).toInt(),
              sent(calculation) + sent(receipts));
    EXPECT_EQ(lines(calculation), sent(calculation));
    EXPECT_EQ(lines(receipts), sent(receipts));
    // The one order has one header, officialised as its postings were, that holds lines.
    const auto header = [this] {
        return db().query(QStringLiteral("SELECT nalog, datum, status, has_items FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(nalog) = '7'"));
    };
    ASSERT_EQ(header().size(), 1);
    EXPECT_EQ(header()[0], (QStringList{QStringLiteral("    7"), QStringLiteral("2025-11-20"), QStringLiteral("*"), QStringLiteral("T")}));

    const ServerAnswer done = unpost(QStringLiteral("KAL"), QStringLiteral("7"));
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_TRUE(done.body["financial_deleted"].toBool());
    EXPECT_EQ(lines(calculation), 0);
    EXPECT_EQ(lines(receipts), sent(receipts)) << "the receipts' lines stay";
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = 'PRI' AND nalog = '7'")), QStringLiteral("*"));
    EXPECT_EQ(header()[0][3], QStringLiteral("T"));
    ASSERT_EQ(unpost(QStringLiteral("PRI"), QStringLiteral("7")).status, 200);
    EXPECT_TRUE(header().isEmpty()) << "the order goes with the last posting's lines";
}

TEST_F(OneLedger, AnOrderWhoseLedgerKindChangedAfterPostingTakesBackTheLinesItWrote)
{
    const QString first = postOrder(QStringLiteral("KAL"), QStringLiteral("7"));
    db().execute(QStringLiteral("UPDATE rob_vnal_glk SET vnal_glk = '21' WHERE vnal = 'KAL'"));

    const ServerAnswer preview = post(QStringLiteral("/rob/nalozi/razvanicenje"), {{"vnal", "KAL"}, {"nalog", "7"}, {"preview", true}});
    EXPECT_EQ(preview.body["fin_vnal"].toString(), QStringLiteral("20")) << "the kind the lines are in";
    ASSERT_EQ(unpost(QStringLiteral("KAL"), QStringLiteral("7")).status, 200);
    EXPECT_EQ(lines(first), 0);

    // Posted again, it is booked once, into the kind of now.
    const QString second = postOrder(QStringLiteral("KAL"), QStringLiteral("7"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(nalog) = '7' AND priprema IN (?, ?)"), {first, second})
                  .toInt(),
              sent(second));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT DISTINCT vnal FROM fin_glk WHERE priprema = ?"), {second}), QStringLiteral("21"));
}

TEST_F(OneLedger, AnAcceptanceRefusesWhatTheLedgerMustNotTake)
{
    // KAL 5 to 7 holds two open orders: 5 with an open receipt, 7 with a processed one.
    const ServerAnswer prepared = prepare(QStringLiteral("KAL"), QStringLiteral("5"), QStringLiteral("7"));
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString id = prepared.body["preparation"].toString();
    QJsonArray many;
    for (int i = 0; i < 25001; ++i) {
        many.append(QJsonObject{{"NALOG", "7"}, {"KONTO", "1320"}, {"DUG", "1"}});
        many.append(QJsonObject{{"NALOG", "7"}, {"KONTO", "4350"}, {"POT", "1"}});
    }
    // Lines for both orders that balance: the server's own run cannot post the open receipt.
    const QString unprocessed = QStringLiteral("Obračun kontiranja na serveru ima grešaka: PRI    1/2: Dokument prvo mora biti obrađen "
                                               "na nivou robnog poslovanja.");
    struct Case
    {
        const char* what;
        QJsonArray lines;
        int status;
        QString detail;
    } cases[] = {
        {"an order without lines", {line("7", "1320", "10", "0", 1), line("7", "4350", "0", "10", 2)}, 409,
         "Nalog 5 nema pripremljenih finansijskih stavova."},
        {"the open receipt's order posted, an account outside the chart",
         {line("5", "1320", "1", "0", 1), line("5", "4350", "0", "1", 2), line("7", "9999", "1", "0", 1), line("7", "4350", "0", "1", 2)},
         409, unprocessed},
        {"the open receipt's order posted, a cent off as the ledger keeps the amounts",
         {line("5", "1320", "1", "0", 1), line("5", "4350", "0", "1", 2), line("7", "1320", "10.005", "0", 1),
          line("7", "4350", "0", "10", 2)},
         409, unprocessed},
        {"past the line cap", many, 413, "Knjiženje ima više od 50000 stavova. Knjižite manji opseg naloga."},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = accept(id, c.lines);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.detail(), c.detail) << c.what;
    }
    EXPECT_EQ(lines(id), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog IN ('5', '7') AND status <> ''"))
                  .toInt(),
              0)
        << "both orders stay open";

    // The goods data changed after the preparation: its lines would book what no longer is.
    db().execute(QStringLiteral("UPDATE rob_stavke SET kolicina = '99' WHERE vrsta = 'PRI' AND broj = '7' AND rbr = 1"));
    const ServerAnswer changed =
        accept(id, {line("5", "1320", "1", "0", 1), line("5", "4350", "0", "1", 2), line("7", "1320", "1", "0", 1), line("7", "4350", "0", "1", 2)});
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.detail(), QStringLiteral("Robni podaci su promenjeni posle pripreme kontiranja. Ponovite pripremu."));
    EXPECT_EQ(lines(id), 0);

    // Order 7 prepared again on its own, the server's lines are taken, amounts as the ledger keeps them.
    const ServerAnswer again = prepare(QStringLiteral("KAL"), QStringLiteral("7"), QStringLiteral("7"));
    const QString againId = again.body["preparation"].toString();
    const QJsonArray posting = test::workstationPosting(again.body, true).lines;
    const ServerAnswer written = accept(againId, posting);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT dug FROM fin_glk WHERE priprema = ? AND nalog = '7' AND rbr = 1"), {againId}),
              ZuvNumber::parse(posting[0].toObject()["DUG"].toString()).fixed(2));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT priprema FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '7'")), againId);
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT COALESCE(MAX(status), '') FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '5'"))
                    .trimmed()
                    .isEmpty());
}

TEST_F(OneLedger, AnAcceptanceRefusesADefinitionOrACodeChangedSinceThePreparation)
{
    const struct
    {
        const char* what;
        const char* change;
    } cases[] = {
        {"a posting definition", "UPDATE rob_kont_def SET tel = tel || 'X' WHERE id = (SELECT MIN(id) FROM rob_kont_def)"},
        {"an account of the chart", "UPDATE s_kp SET naziv = naziv || ' (izmenjen)' WHERE TRIM(sifra) = '1320'"},
        {"a posting program", "INSERT OR REPLACE INTO rob_kont_sources(name, source) VALUES('APL/DODATAK.MAC', '* izmenjen')"},
    };
    for (const auto& c : cases) {
        const ServerAnswer prepared = prepare(QStringLiteral("KAL"), QStringLiteral("7"), QStringLiteral("7"));
        ASSERT_EQ(prepared.status, 200) << c.what << prepared.detail().toStdString();
        const QString id = prepared.body["preparation"].toString();
        db().execute(QString::fromLatin1(c.change));
        const ServerAnswer refused = accept(id, {line("7", "1320", "1", "0", 1), line("7", "4350", "0", "1", 2)});
        EXPECT_EQ(refused.status, 409) << c.what;
        EXPECT_EQ(refused.detail().toStdString(), "Robni podaci su promenjeni posle pripreme kontiranja. Ponovite pripremu.") << c.what;
        EXPECT_EQ(lines(id), 0) << c.what;
    }
    // Prepared with the data of now, the lines are taken.
    const QString id = postOrder(QStringLiteral("KAL"), QStringLiteral("7"));
    EXPECT_EQ(lines(id), sent(id));
}

// The unposting takes back only the posting's own lines: a financial order that holds others
// since, or an order closed before postings were kept with it, is refused with the reason and
// loses nothing.
TEST_F(OneLedger, AnUnpostingThatWouldLeaveOrGuessLinesIsRefused)
{
    const QString posting = postOrder(QStringLiteral("KAL"), QStringLiteral("7"));
    // The posting's lines as an older server wrote them: each with its document's key.
    db().execute(QStringLiteral("UPDATE fin_glk SET vd_rob = (SELECT vrsta || sifoj || broj FROM rob_dokumenti WHERE vnal = 'KAL' "
                                "AND nalog = '7' LIMIT 1) WHERE priprema = ?"),
                 {posting});
    const struct
    {
        const char* what;
        QString change;
        QString undo;
        const char* detail;
    } cases[] = {
        {"a line entered in finance since",
         QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, brdok, vk, dug, pot, izvor) "
                        "VALUES('fin', '20', '    7', 4, '1320', 'RUCNO', 'Ručni stav', '5.00', '0.00', '')"),
         QStringLiteral("DELETE FROM fin_glk WHERE priprema = 'fin'"),
         "Finansijski nalog 20/7 je menjan posle knjiženja robnog naloga; uskladite ga u Finansijskom knjigovodstvu, pa ponovite "
         "razvaničenje."},
        {"an order closed before postings were kept", QStringLiteral("UPDATE rob_nalog_stat SET priprema = '' WHERE vnal = 'KAL' AND nalog = '7'"),
         QStringLiteral("UPDATE rob_nalog_stat SET priprema = '%1' WHERE vnal = 'KAL' AND nalog = '7'").arg(posting),
         "Nalog KAL/7 je proknjižen pre nego što su knjiženja pamćena uz nalog, pa se ne zna koji su stavovi finansijskog naloga "
         "njegovi. Obrišite ih u Finansijskom knjigovodstvu, pa ponovite razvaničenje."},
    };
    for (const auto& c : cases) {
        db().execute(c.change);
        for (const bool preview : {true, false}) {
            const ServerAnswer refused = post(QStringLiteral("/rob/nalozi/razvanicenje"), {{"vnal", "KAL"}, {"nalog", "7"}, {"preview", preview}});
            EXPECT_EQ(refused.status, 409) << c.what;
            EXPECT_EQ(refused.detail().toStdString(), c.detail) << c.what;
        }
        EXPECT_EQ(lines(posting), sent(posting)) << c.what;
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '7'")), QStringLiteral("*"))
            << c.what;
        db().execute(c.undo);
    }
    // With the posting's lines alone in the order again, the unposting takes them back.
    ASSERT_EQ(unpost(QStringLiteral("KAL"), QStringLiteral("7")).status, 200);
    EXPECT_EQ(lines(posting), 0);
}

// A ledger as the server kept it before: the automatic posting's lines apart in ap_order_rows,
// no source on the ledger's lines, the goods orders without the posting that closed them.
TEST(OneLedgerUpgrade, MovesTheAutomaticLinesIntoTheLedgerAndKeepsThemUndoable)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(ZuvServerProcess::initDemo(dir.path(), 0, &error)) << error.toStdString();
    const QString file = dir.path() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    const QString before = sqlite(file, QStringLiteral(
        "DROP INDEX IF EXISTS fin_glk_priprema;"
        "ALTER TABLE fin_glk DROP COLUMN izvor;"
        "ALTER TABLE rob_kont_priprema DROP COLUMN digest;"
        "ALTER TABLE rob_nalog_stat DROP COLUMN priprema;"
        "CREATE TABLE ap_order_rows(id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id INTEGER NOT NULL,"
        " vnal TEXT NOT NULL, nalog TEXT NOT NULL, account TEXT NOT NULL, debit TEXT NOT NULL, credit TEXT NOT NULL,"
        " description TEXT NOT NULL, posting_document TEXT NOT NULL, source TEXT NOT NULL, invoice_id TEXT NOT NULL);"
        "INSERT INTO ap_batches(batch_id, created, oper_id, source, undone, finished) VALUES(41, '2026-08-02', '00', 'SEF', 0, 1);"
        "INSERT INTO ap_batch_orders(batch_id, vnal, nalog, created) VALUES(41, '20', '8', 1);"
        "INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
        " VALUES('908', '20', '8', '    8', '2026-08-01', 'Primljene fakture', '', 'T', 1);"
        "INSERT INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
        " VALUES('SEF', '90030001', 41, '20', '8', 'UF-2026-0201', '', 'F');"
        "INSERT INTO ap_order_rows(batch_id, vnal, nalog, account, debit, credit, description, posting_document, source, invoice_id) VALUES"
        " (41, '20', '8', '5400', '1000', '0', '', 'UF-2026-0201', 'SEF', '90030001'),"
        " (41, '20', '8', '2700', '200', '0', '', 'UF-2026-0201', 'SEF', '90030001'),"
        " (41, '20', '8', '4350', '0', '1200', '', 'UF-2026-0201', 'SEF', '90030001');"
        "INSERT INTO rob_kont_priprema(id, user_id, vnal, orders, created, accepted) "
        " VALUES('old-prep', '10001/00', 'KAL', '[\"1\"]', '2026-03-01', '{}');"
        "INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, dug, pot, status, vd_rob) VALUES"
        " ('old-prep', '20', '1', 1, '1320', '5', '0', '*', 'KAL   11'), ('old-prep', '20', '1', 2, '4350', '0', '5', '*', 'KAL   11');"
        "SELECT COUNT(*) FROM ap_order_rows;"));
    ASSERT_EQ(before, QStringLiteral("3"));

    ZuvServerProcess::Options options;
    options.dataDir = dir.path();
    ZuvServerProcess server(options);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = zuv::server::test::login(server);
    const ServerAnswer undo =
        test::firmPost(server.url(), QStringLiteral("/auto-posting/undo/preview"), {{"source", "SEF"}}, token, QStringLiteral("2026"));
    ASSERT_EQ(undo.status, 200) << undo.detail().toStdString();
    EXPECT_EQ(undo.body["batch_id"].toInt(), 41);

    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ap_order_rows';")), QStringLiteral("0"));
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT priprema, vnal, nalog, rbr, konto, dug, pot, izvor FROM fin_glk "
                                          "WHERE priprema LIKE 'ap:%' ORDER BY rbr;")),
              QStringLiteral("ap:41|20|8|1|5400|1000|0|SEF:90030001\n"
                             "ap:41|20|8|2|2700|200|0|SEF:90030001\n"
                             "ap:41|20|8|3|4350|0|1200|SEF:90030001"));

    // The goods order closed before keeps its posting, found again from its preparation: its
    // unposting takes back exactly those lines.
    const ServerAnswer goods = test::firmPost(server.url(), QStringLiteral("/rob/nalozi/razvanicenje"),
                                              {{"vnal", "KAL"}, {"nalog", "1"}, {"preview", true}}, token, QStringLiteral("2026"));
    ASSERT_EQ(goods.status, 200) << goods.detail().toStdString();
    EXPECT_EQ(goods.body["fin_vnal"].toString(), QStringLiteral("20"));
    const ServerAnswer unposted = test::firmPost(server.url(), QStringLiteral("/rob/nalozi/razvanicenje"),
                                                 {{"vnal", "KAL"}, {"nalog", "1"}, {"documents", false}}, token, QStringLiteral("2026"));
    ASSERT_EQ(unposted.status, 200) << unposted.detail().toStdString();
    EXPECT_TRUE(unposted.body["financial_deleted"].toBool());
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'old-prep';")).toStdString(), "0");
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT status || '|' || priprema FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '1';"))
                  .toStdString(),
              "|");

    // The moved lines go back with their batch.
    const ServerAnswer applied = test::firmPost(server.url(), QStringLiteral("/auto-posting/undo/apply"),
                                                {{"source", "SEF"}, {"batch_id", 41}, {"revision", "41"}, {"confirmed", true}}, token,
                                                QStringLiteral("2026"));
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE vnal = '20' AND nalog = '8';")), QStringLiteral("0"));
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT COUNT(*) FROM f_nalog WHERE vnal = '20' AND brnal = '8';")), QStringLiteral("0"));
}

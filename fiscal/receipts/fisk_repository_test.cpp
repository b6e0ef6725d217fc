/*
 * Checks how a server reply becomes the content of the local fisk and erac tables, using an
 * in-memory SQLite database. The helpers build replies as JSON, FiskServerState::read parses them
 * for one firm, and fiskApplyServerState writes them; the tests then read the tables back with
 * plain SQL or through fiskLoadLocal. The fixture seeds two receipts and three register rows, so a
 * test can tell replaced, kept and untouched rows apart. The last test builds a narrower table of
 * its own and does without the fixture.
 */
#include "fiscal/receipts/fisk_repository.h"

#include "erac/register/erac_row.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zuv {
namespace {

const QString kFirm = QStringLiteral("7");

class FiskLocalTables : public ::testing::Test
{
protected:
    // Both tables are built from the program's own column lists, so a column added there also
    // appears here without a change to the test.
    FiskLocalTables()
    {
        QStringList fisk;
        for (const QString& c : fiskLocalColumns())
            fisk.append(c + QStringLiteral(" TEXT"));
        // Uniqueness is over firm and PFR together: the same PFR may stand once under each firm.
        db.execute(QStringLiteral("CREATE TABLE fisk(%1); CREATE UNIQUE INDEX ux_local_fisk_firm_pfr ON fisk(firm_id, pfr);")
                       .arg(fisk.join(u',')));
        QStringList erac;
        for (const QString& c : eracLocalColumns())
            erac.append(c + QStringLiteral(" TEXT"));
        db.execute(QStringLiteral("CREATE TABLE erac(%1)").arg(erac.join(u',')));
        // What the workstation held before: two receipts, their register rows and an e-invoice.
        fiskApplyServerState(db, kFirm, FiskServerState::read(state({receipt("AA-BB-1", "20260301", "10:00", "1"),
                                                                      receipt("AA-BB-2", "20260302", "10:00", "2")},
                                                                     {eracRow("AA-BB", "1"), eracRow("AA-BB", "2")}),
                                                               kFirm));
        // Written straight into the table and for one receipt only, so that a later reply without
        // raw data shows whether the stored value survives.
        db.execute(QStringLiteral("UPDATE fisk SET raw_json = '{\"kept\":1}' WHERE pfr = 'AA-BB-1'"));
        // This row has another eserv value, so fiscalErac() leaves it out and it has to be queried
        // separately.
        db.execute(QStringLiteral("INSERT INTO erac(eserv, box, id) VALUES('D', 'O', 'SEF-1')"));
    }

    static QJsonObject receipt(const char* pfr, const char* datum, const char* vreme, const char* autoNo)
    {
        return {{"pfr", pfr}, {"datum", datum}, {"vreme", vreme}, {"auto", autoNo}, {"firm_id", kFirm}};
    }
    // A register row carries the PFR in two pieces: parent "AA-BB" and id "1" belong to receipt
    // "AA-BB-1".
    static QJsonObject eracRow(const char* parent, const char* id)
    {
        return {{"eserv", "F"}, {"box", "I"}, {"id_parent", parent}, {"id", id}};
    }
    // Builds a reply that passes the completeness check: complete is a JSON boolean and all three
    // lists are present, even when empty. Deleted PFRs are wrapped as objects with a pfr key. The
    // failing cases start from this and spoil one thing.
    static QJsonObject state(const QList<QJsonObject>& receipts, const QList<QJsonObject>& rows, const QStringList& deleted = {})
    {
        QJsonArray r, e, d;
        for (const auto& x : receipts)
            r.append(x);
        for (const auto& x : rows)
            e.append(x);
        for (const auto& p : deleted)
            d.append(QJsonObject{{"pfr", p}});
        return {{"complete", true}, {"fisk_rows", r}, {"rows", e}, {"deleted", d}};
    }
    QStringList pfrs() { return column(QStringLiteral("SELECT pfr FROM fisk ORDER BY pfr")); }
    // Joins the two pieces back into a full PFR, so the result can be compared directly with the
    // values pfrs() gives.
    QStringList fiscalErac() { return column(QStringLiteral("SELECT id_parent || '-' || id FROM erac WHERE eserv = 'F' ORDER BY 1")); }
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const QStringList& r : db.query(sql))
            out.append(r[0]);
        return out;
    }
    // Parsing and writing both run inside the try, so a refusal from either step comes back as its
    // message. An empty string means that the reply was accepted.
    QString failure(const QJsonObject& reply)
    {
        try {
            fiskApplyServerState(db, kFirm, FiskServerState::read(reply, kFirm));
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }

    // GoogleTest makes a new fixture object for each test, so each one starts from a fresh
    // database with just the seeded rows.
    sql::Database db{QStringLiteral(":memory:")};
};

// AA-BB-1 is absent from the reply and must vanish, while AA-BB-2 is both listed and deleted and
// must vanish too, along with its register row. CC-DD-10 comes without a register row, so only
// CC-DD-9 is expected in erac.
TEST_F(FiskLocalTables, SyncMakesBothTablesTheServerStateAndDeletionsWin)
{
    const QJsonObject reply = state({receipt("AA-BB-2", "20260302", "10:00", "2"), receipt("CC-DD-9", "20260302", "10:00", "9"),
                                     receipt("CC-DD-10", "20260302", "10:00", "10")},
                                    {eracRow("AA-BB", "2"), eracRow("CC-DD", "9")}, {"AA-BB-2"});
    EXPECT_EQ(failure(reply), QString());
    // The query sorts as text, which puts "CC-DD-10" before "CC-DD-9" because '1' comes before
    // '9'.
    EXPECT_EQ(pfrs(), (QStringList{"CC-DD-10", "CC-DD-9"}));
    EXPECT_EQ(fiscalErac(), (QStringList{"CC-DD-9"}));
    // Other register rows are not the receipts' to touch.
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM erac WHERE eserv = 'D'")), QStringList{"SEF-1"});
    // Equal date and time: auto as text, descending (9 before 10).
    const QList<FiskReceipt> loaded = fiskLoadLocal(db, kFirm);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].pfr(), QStringLiteral("CC-DD-9"));
}

// A complete reply with empty lists is a valid state and not an error: it clears the seeded
// receipts and their register rows.
TEST_F(FiskLocalTables, EmptyListsEmptyTheFirmsReceipts)
{
    EXPECT_EQ(failure(state({}, {})), QString());
    EXPECT_TRUE(pfrs().isEmpty());
    EXPECT_TRUE(fiscalErac().isEmpty());
}

TEST_F(FiskLocalTables, RawDataIsKeptWhenTheServerSendsNoneAndPostingLinksGoIntoIt)
{
    QJsonObject posted = receipt("AA-BB-2", "20260302", "10:00", "2");
    posted.insert(QStringLiteral("posting_links"), QJsonArray{QJsonObject{{"app", "F"}, {"vnal", "10"}, {"nalog", "4"}}});
    // EE-FF-3 is new to the table and has an empty time. Its date is the latest, so it is expected
    // first when the rows are loaded, and its shown date has no time part.
    EXPECT_EQ(failure(state({receipt("AA-BB-1", "20260301", "10:00", "1"), posted, receipt("EE-FF-3", "20260303", "", "3")},
                            {eracRow("AA-BB", "1"), eracRow("AA-BB", "2"), eracRow("EE-FF", "3")})),
              QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT raw_json FROM fisk WHERE pfr = 'AA-BB-1'")), QStringLiteral("{\"kept\":1}"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT raw_json FROM fisk WHERE pfr = 'EE-FF-3'")), QStringLiteral(""));
    const QList<FiskReceipt> loaded = fiskLoadLocal(db, kFirm);
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].pfr(), QStringLiteral("EE-FF-3"));
    EXPECT_EQ(loaded[0].datumVreme(), QStringLiteral("03.03.2026"));
    EXPECT_TRUE(loaded[1].posted());
    // The single link has vnal 10 and nalog 4, which are shown as "10/4".
    EXPECT_EQ(loaded[1].postingDescription(), QStringLiteral("Finansijsko · Nalog: 10/4"));
}

TEST_F(FiskLocalTables, BadStatesFailAndLeaveTheTablesAsTheyWere)
{
    // Neither the text "true" nor the number 1 counts as a complete reply.
    QJsonObject textComplete = state({}, {});
    textComplete.insert(QStringLiteral("complete"), QStringLiteral("true"));
    QJsonObject oneComplete = state({}, {});
    oneComplete.insert(QStringLiteral("complete"), 1);
    QJsonObject noDeleted = state({}, {});
    noDeleted.remove(QStringLiteral("deleted"));
    QJsonObject numericPfr = state({}, {});
    numericPfr.insert(QStringLiteral("fisk_rows"), QJsonArray{QJsonObject{{"pfr", 5}}});
    QJsonObject otherFirm = receipt("AA-BB-3", "", "", "3");
    // insert() replaces the value already stored under the key, so this receipt claims firm 8
    // while the reply is read for firm 7.
    otherFirm.insert(QStringLiteral("firm_id"), QStringLiteral("8"));
    const QString incomplete = QStringLiteral("Nepotpun zajednički FISK/ERAC odgovor.");
    const QString identity = QStringLiteral("Neispravan ili dupliran identitet fiskalnog spiska.");
    const struct
    {
        QJsonObject reply;
        QString expected;
    } cases[] = {
        {textComplete, incomplete},
        {oneComplete, incomplete},
        {noDeleted, incomplete},
        {numericPfr, identity},
        {state({receipt("AA-BB-1", "", "", "1"), receipt("AA-BB-1", "", "", "2")}, {}), identity},
        {state({otherFirm}, {}), identity},
        {state({}, {QJsonObject{{"eserv", "D"}, {"box", "I"}, {"id_parent", "A-B"}, {"id", "1"}}}),
         QStringLiteral("Nepotpun identitet fiskalnog ERAC snimka.")},
        {state({}, {eracRow("AA-BB", "")}), QStringLiteral("Nepotpun identitet fiskalnog ERAC snimka.")},
        {state({}, {eracRow("AA-BB", "1"), eracRow("AA-BB", "1")}), QStringLiteral("Dupliran fiskalni ERAC identitet.")},
        // Found only at the end of the transaction: everything before it is rolled back.
        {state({}, {}, {"AA-BB"}), QStringLiteral("Neispravan puni PFR za lokalno brisanje.")},
    };
    // All cases share one database, so the seeded rows are checked after each refusal; a reply
    // that left something behind would be caught at its own case, whose JSON is printed.
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.reply), c.expected) << QJsonDocument(c.reply).toJson().toStdString();
        EXPECT_EQ(pfrs(), (QStringList{"AA-BB-1", "AA-BB-2"}));
        EXPECT_EQ(fiscalErac(), (QStringList{"AA-BB-1", "AA-BB-2"}));
    }
}

TEST_F(FiskLocalTables, WritingARowWithoutPfrFails)
{
    try {
        // The key is in upper case here and in the accepted write below, where the value is found
        // again in the pfr column.
        fiskWriteRows(db, kFirm, {QJsonObject{{"PFR", ""}}});
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fiskalni zapis nema PFR."));
    }
    // A row without a firm takes the session's.
    fiskWriteRows(db, kFirm, {QJsonObject{{"PFR", "GG-HH-1"}}});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT firm_id FROM fisk WHERE pfr = 'GG-HH-1'")), kFirm);
}

TEST(FiskLocalTable, AnOlderTableGetsTheMissingColumnsAndKeepsItsRows)
{
    sql::Database db(QStringLiteral(":memory:"));
    // An older layout: three columns and no unique index, with one row that must survive the
    // change.
    db.execute(QStringLiteral("CREATE TABLE fisk(firm_id TEXT, pfr TEXT, iznos TEXT); INSERT INTO fisk VALUES('7', 'AA-BB-1', '10.00');"));
    fiskEnsureLocalColumns(db);
    for (const QString& c : fiskLocalColumns())
        EXPECT_TRUE(db.columns(QStringLiteral("fisk")).contains(c)) << c.toStdString();
    const QList<FiskReceipt> rows = fiskLoadLocal(db, kFirm);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].iznos(), QStringLiteral("10.00"));
    EXPECT_EQ(rows[0].rawJson(), QString());
    // The rows the server sends now fit, and (firm, PFR) stays unique.
    fiskWriteRows(db, kFirm, {QJsonObject{{"pfr", "AA-BB-1"}, {"fnaziv", "Maxi"}}, QJsonObject{{"pfr", "AA-BB-2"}}});
    EXPECT_EQ(fiskLoadLocal(db, kFirm).size(), 2);
    fiskEnsureLocalColumns(db); // a second time changes nothing
    // Equal sizes show that no column was added twice and that the three old columns are part of
    // the current list.
    EXPECT_EQ(db.columns(QStringLiteral("fisk")).size(), fiskLocalColumns().size());
}

} // namespace
} // namespace zuv

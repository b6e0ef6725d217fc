// Data packages against the real zuv_server: AOP forms listed, taken out of one firm, previewed
// and added to another behind a backup copy; only the server's own plan is added, a changed or
// stale one is refused, and so are unknown kinds, other operators and foreign tables.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QJsonArray>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Sends requests to the transfer endpoints and compares the answers with what the firms' database
// files then hold. The demo firm is the source of the package and this firm its destination. The
// main test goes through catalog, export, preview and commit in that order, because the exported
// tables are the input of the preview and the previewed plan is the input of the commit. The
// second test is a table of requests, each refused with its own status and text.
const QString kOther = QStringLiteral("00125");

class DataTransferEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Hides the base class's static method, so it must call that one itself, and first: s_server
    // is used right after. It runs once for the suite, so rows the first test adds stay for the
    // second, whose refusals do not depend on them.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // The suite's own forms in place of the demo firm's statements.
        db.execute(QStringLiteral("DELETE FROM s_aop"), {});
        // Codes are stored padded to six characters, as the commit also writes them. tip is left
        // to its column default; the catalog lists only rows whose tip is blank.
        db.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('1     ', 'Bilans stanja'), ('2     ', 'Bilans uspeha'), "
                                  "('3     ', 'Statistički aneks')"),
                   {});
        sql::Database other(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/2026.db")));
        // Same code as a form in the package but another name, which shows that a code already
        // present is skipped and its name is not overwritten.
        other.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('2     ', 'Bilans uspeha (stari)')"), {});
    }
    // Sets the firm and year in its own copy of the body, replacing any given there. kind is
    // filled in only when absent, so a case can send an unknown one.
    static test::ServerAnswer op(const QString& name, QJsonObject body, const QString& firm = ZuvServerProcess::demoFirmId(),
                                 const QString& token = s_token)
    {
        body.insert(QStringLiteral("firm_id"), firm);
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        if (!body.contains(QStringLiteral("kind")))
            body.insert(QStringLiteral("kind"), QStringLiteral("sif"));
        return test::call(s_server->url(), "POST", QStringLiteral("/sifarnici/transfer/") + name, body, token);
    }
    static QStringList codes(const QString& firm)
    {
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(firm)), sql::Database::Mode::ReadOnly);
        QStringList out;
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) || '=' || naziv FROM s_aop ORDER BY sifra"), {}))
            out.append(r.value(0));
        return out;
    }
};

} // namespace

TEST_F(DataTransferEndpoints, AopFormsTravelFromOneFirmToAnotherBehindABackup)
{
    const test::ServerAnswer catalog = op(QStringLiteral("catalog"), {});
    ASSERT_EQ(catalog.status, 200) << catalog.detail().toStdString();
    EXPECT_EQ(catalog.body.value(QStringLiteral("forms")).toArray().size(), 3);
    // Stored as '1' with five spaces; the catalog trims it.
    EXPECT_EQ(catalog.body.value(QStringLiteral("forms")).toArray()[0].toObject().value(QStringLiteral("sifra")).toString(), QStringLiteral("1"));

    const test::ServerAnswer exported = op(QStringLiteral("export"), {{"parameters", QJsonObject{{"forms", QJsonArray{"2", "3"}}}}});
    ASSERT_EQ(exported.status, 200) << exported.detail().toStdString();
    const QJsonObject tables = exported.body.value(QStringLiteral("tables")).toObject();
    EXPECT_EQ(tables.value(QStringLiteral("s_aop")).toObject().value(QStringLiteral("rows")).toArray().size(), 2);

    const test::ServerAnswer preview = op(QStringLiteral("preview"), {{"parameters", QJsonObject()}, {"tables", tables}}, kOther);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    // The package holds codes 2 and 3. The destination already has 2, so that one is skipped and
    // only 3 is added.
    EXPECT_EQ(preview.body.value(QStringLiteral("add")).toObject().value(QStringLiteral("s_aop")).toInt(), 1);
    EXPECT_EQ(preview.body.value(QStringLiteral("skip")).toObject().value(QStringLiteral("s_aop")).toInt(), 1);
    QJsonObject plan = preview.body.value(QStringLiteral("plan")).toObject();

    // A plan changed on the way, or one the server never made: refused, nothing added.
    QJsonObject forged = plan;
    // The id is still the server's, so the plan is found and the refusal comes from comparing
    // digests.
    forged.insert(QStringLiteral("digest"), QString(64, u'0'));
    EXPECT_EQ(op(QStringLiteral("commit"), {{"plan", forged}}, kOther).detail(), QStringLiteral("Plan dodavanja je izmenjen. Ponovite pregled."));
    // Now the lookup by id fails, before the digest is looked at.
    forged.insert(QStringLiteral("id"), QStringLiteral("nepoznat"));
    EXPECT_EQ(op(QStringLiteral("commit"), {{"plan", forged}}, kOther).status, 409);
    // Another firm may not use it.
    EXPECT_EQ(op(QStringLiteral("commit"), {{"plan", plan}}).detail(), QStringLiteral("Plan dodavanja nije poznat ili je istekao. Ponovite pregled."));
    EXPECT_EQ(codes(kOther), QStringList{QStringLiteral("2=Bilans uspeha (stari)")});

    // The refusals above did not use up the plan: it is removed only after a successful commit, so
    // the same id and digest still work here.
    const test::ServerAnswer committed = op(QStringLiteral("commit"), {{"plan", plan}}, kOther);
    ASSERT_EQ(committed.status, 200) << committed.detail().toStdString();
    EXPECT_EQ(committed.body.value(QStringLiteral("added")).toInt(), 1);
    const QString backup = committed.body.value(QStringLiteral("backup")).toString();
    EXPECT_TRUE(backup.startsWith(QStringLiteral("backups/2026_paket_"))) << backup.toStdString();
    // The returned path is relative to the firm's own directory.
    EXPECT_TRUE(QFile::exists(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/") + backup)));
    EXPECT_EQ(codes(kOther), (QStringList{QStringLiteral("2=Bilans uspeha (stari)"), QStringLiteral("3=Statistički aneks")}));
    // The backup holds the firm as it was before.
    sql::Database before(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/") + backup), sql::Database::Mode::ReadOnly);
    // One row, code 2: the copy is made before the insert of code 3.
    EXPECT_EQ(before.scalar(QStringLiteral("SELECT COUNT(*) FROM s_aop"), {}).toInt(), 1);
    // A plan is added once.
    EXPECT_EQ(op(QStringLiteral("commit"), {{"plan", plan}}, kOther).status, 409);

    // A plan whose ground moved: the code it would add came in meanwhile.
    const test::ServerAnswer again = op(QStringLiteral("preview"), {{"parameters", QJsonObject()},
                                                                     {"tables", QJsonObject{{"s_aop", QJsonObject{{"rows", QJsonArray{QJsonObject{{"sifra", "9"}, {"naziv", "Novi"}}}}}}}}},
                                        kOther);
    ASSERT_EQ(again.status, 200);
    {
        sql::Database other(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/2026.db")));
        // Written past the server, so the kept plan knows nothing of it. The padded code trims to
        // 9, the code the plan would add; id and digest still match, and the commit is refused by
        // its fresh look at the table.
        other.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('9     ', 'Ručno')"), {});
    }
    EXPECT_EQ(op(QStringLiteral("commit"), {{"plan", again.body.value(QStringLiteral("plan"))}}, kOther).detail(),
              QStringLiteral("Podaci su se u međuvremenu promenili. Ponovite pregled."));
}

TEST_F(DataTransferEndpoints, WhatMayNotTravelIsRefused)
{
    // Each body has one thing wrong, so the expected text shows which check refused it. The
    // operator case names an allowed table and fails on the token alone; the last code has seven
    // characters where six is the limit.
    const struct
    {
        QString name;
        QJsonObject body;
        QString token;
        int status;
        QString detail;
    } cases[] = {
        {QStringLiteral("catalog"), {{"kind", "x"}}, s_token, 400, QStringLiteral("Nepoznata vrsta prenosa.")},
        {QStringLiteral("export"), {{"parameters", QJsonObject{{"forms", QJsonArray()}}}}, s_token, 400, QStringLiteral("Odaberite najmanje jedan obrazac")},
        {QStringLiteral("preview"), {{"tables", QJsonObject{{"s_aop", QJsonObject()}}}}, s_token01, 403,
         QStringLiteral("Podatke iz paketa dodaje samo glavni operater.")},
        {QStringLiteral("preview"), {{"tables", QJsonObject{{"s_kp", QJsonObject()}}}}, s_token, 400, QStringLiteral("Nedozvoljena tabela s_kp")},
        {QStringLiteral("preview"), {{"tables", QJsonObject{{"s_aop", QJsonObject{{"rows", QJsonArray{QJsonObject{{"sifra", "1234567"}}}}}}}}}, s_token, 400,
         QStringLiteral("Šifra AOP obrasca nije ispravna: 1234567")},
    };
    for (const auto& c : cases) {
        const test::ServerAnswer a = op(c.name, c.body, ZuvServerProcess::demoFirmId(), c.token);
        // Prints the expected text on failure, to tell which case of the loop it was.
        EXPECT_EQ(a.status, c.status) << c.detail.toStdString();
        EXPECT_EQ(a.detail(), c.detail);
    }
}

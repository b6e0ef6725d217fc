// The routes of a workstation's report runs keep the operator's rights: the program folder is
// changed only with the editor right, the firm's tables are read only by the applications they
// belong to, and goods documents only with the goods letter and the document's order kind.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <string_view>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using test::ServerAnswer;

// Drives the report routes of a running server as several operators and checks both halves of each
// rule: what the answer says and what is left on disk. The server, its data folder and the
// operators' tokens are static and shared by the tests, so files written by one test are still
// there for the next; each test therefore works on program names of its own. Programs are placed
// with the main operator's token, then the same routes are called with a weaker one. A test that
// changes an operator's access has to put it back before it ends.
class ReportsRights : public test::ZuvServerOperatorsSuite
{
protected:
    // Hides the base suite's static function of the same name, so the base has to be called by
    // hand: it provides the server that the login below needs.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal assertion in the base returns only from the base function. Without this check
        // the login would go on against a server that may not have started.
        if (HasFatalFailure())
            return;
        s_cashier = login(QStringLiteral("05"));
        ASSERT_FALSE(s_cashier.isEmpty());
    }
    // The token has no default here, so each file operation states which operator performs it; a
    // plain post() without a token acts as the main operator.
    static ServerAnswer file(const QJsonObject& body, const QString& token)
    {
        return post(QStringLiteral("/rob/reports/local/file"), body, token);
    }
    // Where the route's PATH_APL/ names lie on disk: PATH_APL/DOK_FAK.MNU is firms/<firm
    // id>/APL/DOK_FAK.MNU under the data folder. Reading there directly checks the result without
    // relying on the route under test.
    static QString aplPath(const QString& name)
    {
        return QDir(s_server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL/")
                                                  + name);
    }
    // File contents travel in JSON as Base64, so "izvorni" is sent as "aXp2b3JuaQ==" while the
    // disk checks compare the plain bytes.
    static QString bytes(const QByteArray& text) { return QString::fromLatin1(text.toBase64()); }
    // Token of operator 05, set once for the suite before its first test runs.
    static inline QString s_cashier;
};

} // namespace

// The refused names and the allowed ones share a folder: PATH_APL/MENI.INI is refused while
// PATH_APL/B_VIZVOD.INI is accepted, so neither the folder nor the .INI ending decides alone.
TEST_F(ReportsRights, ACashierChangesNoReportProgramButWritesHisSettingsFiles)
{
    // The main operator (the editor right) places the programs.
    for (const char* name : {"PATH_APL/DOK_FAK.MNU", "PATH_APL/KARTICA.CMD"})
        ASSERT_EQ(file({{"operation", "write"}, {"name", name}, {"bytes", bytes("izvorni")}}, s_token).body.value("value"), true) << name;

    // One case for each way of changing the folder: write, erase, copy, mkdir. The lower-case name
    // with a backslash means the same file as the first case and must meet the same rule, and the
    // copy names an existing program as its target.
    const struct
    {
        const char* what;
        QJsonObject body;
    } refused[] = {
        {"write a menu", {{"operation", "write"}, {"name", "PATH_APL/DOK_FAK.MNU"}, {"bytes", bytes("podmetnut")}}},
        {"write in lower case with backslashes", {{"operation", "write"}, {"name", "path_apl\\dok_fak.mnu"}, {"bytes", bytes("x")}}},
        {"erase a program", {{"operation", "erase"}, {"name", "PATH_APL/KARTICA.CMD"}}},
        {"copy over a program", {{"operation", "copy"}, {"name", "PATH_APL/DOK_FAK.MNU"}, {"target", "PATH_APL/KARTICA.CMD"}}},
        {"a new program", {{"operation", "write"}, {"name", "PATH_APL/NOVI.CMD"}, {"bytes", bytes("x")}}},
        {"an INI outside the user folder", {{"operation", "write"}, {"name", "PATH_APL/MENI.INI"}, {"bytes", bytes("x")}}},
        {"a folder", {{"operation", "mkdir"}, {"name", "PATH_APL/NOVO"}}},
    };
    // The text is compared along with the status, because a 403 given for some other reason would
    // otherwise pass as this rule.
    for (const auto& c : refused) {
        const ServerAnswer answer = file(c.body, s_cashier);
        EXPECT_EQ(answer.status, 403) << c.what;
        EXPECT_EQ(answer.detail(), QStringLiteral("Operater nema pravo izmene izveštaja")) << c.what;
    }
    // The status alone would not reveal a file changed before the refusal was sent, so the bytes
    // placed by the main operator are read back.
    for (const char* name : {"DOK_FAK.MNU", "KARTICA.CMD"}) {
        QFile kept(aplPath(QLatin1StringView(name)));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(kept.readAll(), QByteArrayLiteral("izvorni")) << name;
    }
    EXPECT_FALSE(QFile::exists(aplPath(QStringLiteral("NOVI.CMD"))));

    // The settings files a run writes stay open to him, and so does his work folder.
    EXPECT_EQ(file({{"operation", "mkdir"}, {"name", "PATH_APL/USER"}}, s_cashier).body.value("value"), true);
    // An INI in the USER folder made just above, two INI files directly in the program folder, and
    // a name without the PATH_APL prefix, which goes to the work folder.
    for (const char* name : {"PATH_APL/USER/KASA.INI", "PATH_APL/B_VIZVOD.INI", "PATH_APL/ERAC_SLANJE.INI", "RADNI.TXT"}) {
        const ServerAnswer answer = file({{"operation", "write"}, {"name", name}, {"bytes", bytes("[A]\nB=1\n")}}, s_cashier);
        EXPECT_EQ(answer.status, 200) << name << ' ' << answer.detail().toStdString();
        EXPECT_EQ(answer.body.value("value"), true) << name;
    }
    EXPECT_TRUE(QFile::exists(aplPath(QStringLiteral("USER/KASA.INI"))));
}

// Viewing and saving are separate rights: the open succeeds with the full text and a readonly
// mark, while save and create are refused by the server itself, whatever the editor would let him
// do.
TEST_F(ReportsRights, AnOperatorWhoOnlyViewsOpensProgramsInTheEditorButSavesNone)
{
    ASSERT_EQ(file({{"operation", "write"}, {"name", "PATH_APL/PREGLED.CMD"}, {"bytes", bytes("x := 1\n")}}, s_token).body.value("value"), true);
    const QJsonObject firm{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}};
    QJsonObject open = firm;
    open.insert(QStringLiteral("file"), QStringLiteral("PREGLED.CMD"));
    const ServerAnswer opened = post(QStringLiteral("/rob/reports/editor/open"), open, s_cashier);
    ASSERT_EQ(opened.status, 200);
    EXPECT_TRUE(opened.body.value("readonly").toBool());
    EXPECT_EQ(opened.body.value("text").toString(), QStringLiteral("x := 1\n"));
    // Save aims at the program that exists and create at a new name; the rest of the body is the
    // same, so both reach the rights check with a complete request.
    for (const char* operation : {"save", "create"}) {
        QJsonObject body = firm;
        // The loop variable is a char pointer; the string_view makes this a comparison of text
        // rather than of addresses.
        body.insert(QStringLiteral("file"), operation == std::string_view("save") ? QStringLiteral("PREGLED.CMD") : QStringLiteral("NOVI2.CMD"));
        body.insert(QStringLiteral("scope"), QStringLiteral("firm"));
        body.insert(QStringLiteral("text"), QStringLiteral("x := 2\n"));
        // The revision just received is passed on, so the refusal cannot be put down to a stale
        // one.
        body.insert(QStringLiteral("revision"), opened.body.value("revision"));
        // Null says that the target does not exist yet, which holds for a firm that has no copy of
        // its own.
        body.insert(QStringLiteral("target_revision"), QJsonValue());
        const ServerAnswer refused = post(QStringLiteral("/rob/reports/editor/") + QLatin1String(operation), body, s_cashier);
        EXPECT_EQ(refused.status, 403) << operation;
        EXPECT_EQ(refused.detail(), QStringLiteral("Operater ima samo pravo pregleda")) << operation;
    }
    // With the scope "firm" a save goes to the firm's own subfolder FIRMA_<firm id>, not over the
    // shared program, so that is where a wrongly written file would appear.
    EXPECT_FALSE(QFile::exists(aplPath(QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/PREGLED.CMD"))));
    EXPECT_FALSE(QFile::exists(aplPath(QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/NOVI2.CMD"))));
}

TEST_F(ReportsRights, TheRegistersAndTheLedgerAreReadOnlyByTheirApplications)
{
    // The same right is tried through each way of reading a table: select, dictionary, lookup and
    // free SQL. In the join S_ROBA is open to the cashier and F_NALOG is not, and in the subquery
    // the outer SELECT has no FROM at all, so looking at the first table named would not be
    // enough.
    const struct
    {
        const char* what;
        QJsonObject body;
        // The table the refusal must name, in upper case however the request wrote it: "f_nalog"
        // is answered as F_NALOG.
        const char* table;
    } refused[] = {
        {"select of the e-invoices", {{"operation", "select"}, {"table", "ERAC"}}, "ERAC"},
        {"dictionary of the ledger", {{"operation", "dictionary"}, {"table", "f_nalog"}}, "F_NALOG"},
        {"lookup of the ledger kinds", {{"operation", "lookup"}, {"table", "F_VNAL"}}, "F_VNAL"},
        {"free SQL on the e-invoices", {{"operation", "sql"}, {"sql", "SELECT count(*) AS n FROM erac"}}, "ERAC"},
        {"free SQL joining the ledger", {{"operation", "sql"}, {"sql", "SELECT a.naziv FROM s_roba a JOIN f_nalog b ON 1 = 1"}}, "F_NALOG"},
        {"free SQL in a subquery", {{"operation", "sql"}, {"sql", "SELECT (SELECT count(*) FROM zeva) AS n"}}, "ZEVA"},
    };
    // Each body is sent twice. The 200 for the main operator shows that the request itself is
    // valid, so the cashier's 403 comes from his rights and not from a malformed query.
    for (const auto& c : refused) {
        const ServerAnswer answer = post(QStringLiteral("/rob/reports/local/data"), c.body, s_cashier);
        EXPECT_EQ(answer.status, 403) << c.what;
        EXPECT_EQ(answer.detail(), QStringLiteral("Operater nema pravo čitanja tabele %1.").arg(QLatin1StringView(c.table))) << c.what;
        // The main operator holds every letter.
        EXPECT_EQ(post(QStringLiteral("/rob/reports/local/data"), c.body).status, 200) << c.what;
    }
    // The code lists stay open to the cash register.
    for (const QJsonObject& body : {QJsonObject{{"operation", "select"}, {"table", "S_ROBA"}},
                                    QJsonObject{{"operation", "sql"}, {"sql", "SELECT count(*) AS n FROM s_roba"}}}) {
        // Select and free SQL are both repeated on an open table, so a rule that simply closed
        // these operations to the cashier would fail here.
        const ServerAnswer answer = post(QStringLiteral("/rob/reports/local/data"), body, s_cashier);
        EXPECT_EQ(answer.status, 200) << answer.detail().toStdString();
    }
}

TEST_F(ReportsRights, ADocumentsContextNeedsTheGoodsLetterAndTheDocumentsKind)
{
    // The firm's year is opened beside the running server to pick real documents, so the test
    // depends on the demo holding a calculation and some other kind, not on fixed numbers.
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId()
                                                        + QStringLiteral("/2026.db")));
    const auto other = db.query(QStringLiteral("SELECT vrsta, sifoj, broj, vnal FROM rob_dokumenti WHERE vnal <> 'KAL' LIMIT 1"));
    const auto calculation = db.query(QStringLiteral("SELECT vrsta, sifoj, broj FROM rob_dokumenti WHERE vnal = 'KAL' LIMIT 1"));
    // The rows are indexed with [0] below, which needs a non-empty result; the assertion ends the
    // test before that.
    ASSERT_FALSE(other.isEmpty());
    ASSERT_FALSE(calculation.isEmpty());
    // Uses the first three columns, the document's key. The fourth, vnal, is selected for the
    // other kind alone, to build the expected message.
    const auto document = [](const QStringList& row) {
        return QJsonObject{{"document", QJsonObject{{"vrsta", row[0]}, {"sifoj", row[1]}, {"broj", row[2]}}}};
    };
    // Two separate barriers: the cashier fails on the goods letter before any kind matters, while
    // operator 01 passes it and fails on the kind. For a document of kind FAK his message would
    // end in "naloga FAK."; the stored kind is trimmed because the message carries it without
    // padding.
    const struct
    {
        const char* what;
        QString token;
        QStringList row;
        QString detail;
    } refused[] = {
        {"a cashier without the goods letter", s_cashier, calculation[0], QStringLiteral("Nemate pravo na robno poslovanje.")},
        {"a warehouse operator on another kind", s_token01, other[0],
         QStringLiteral("Nemate pravo na vrstu naloga ") + other[0][3].trimmed() + u'.'},
    };
    for (const auto& c : refused) {
        // The three routes give out data of the same document, so a right checked in one but not
        // in another would show here.
        for (const char* route : {"context", "menu-context", "document-totals"}) {
            const ServerAnswer answer = post(QStringLiteral("/rob/reports/local/") + QLatin1StringView(route), document(c.row), c.token);
            EXPECT_EQ(answer.status, 403) << c.what << ' ' << route;
            EXPECT_EQ(answer.detail(), c.detail) << c.what << ' ' << route;
            // A refusal must not carry the document's lines along with its error text.
            EXPECT_FALSE(answer.body.contains(QStringLiteral("items"))) << c.what << ' ' << route;
        }
    }
    // His own kind he reads, with the document's items.
    const ServerAnswer allowed = post(QStringLiteral("/rob/reports/local/context"), document(calculation[0]), s_token01);
    ASSERT_EQ(allowed.status, 200) << allowed.detail().toStdString();
    EXPECT_EQ(allowed.body.value("header").toObject().value("VRSTA").toString(), calculation[0][0]);
    // The main operator gets the totals of the very document refused to 01, which ties the refusal
    // to the operator and not to the document.
    EXPECT_EQ(post(QStringLiteral("/rob/reports/local/document-totals"), document(other[0])).status, 200);
}

// A run that names no document (the firm's general reports), or one the year does not hold, gets
// its context without items: nobody is handed the firm's articles with their prices that way.
TEST_F(ReportsRights, AContextOfNoDocumentListsNoArticles)
{
    // Signs in an operator by number and name with his demo password, for accounts the suite holds
    // no ready token for.
    const auto as = [](const char* oper, const char* name) {
        return server::test::login(s_server->url(), QString::fromLatin1(name), s_server->demoPassword(QString::fromLatin1(oper)),
                                   QString::fromLatin1(oper));
    };
    // The cashier belongs here too: without the goods letter he is refused an existing document,
    // yet a context with no document is answered 200 for him.
    const struct
    {
        const char* who;
        QString token;
    } callers[] = {{"the cashier", s_cashier}, {"the accountant", as("08", "knjigovodja")}, {"the commercial operator", as("06", "komercijala")},
                   {"the main operator", s_token}};
    // A complete key whose number the year does not hold; together with the empty body it covers
    // "none named" and "none found".
    const QJsonObject missing{{"document", QJsonObject{{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "999999"}}}};
    for (const auto& c : callers) {
        ASSERT_FALSE(c.token.isEmpty()) << c.who;
        for (const QJsonObject& body : {QJsonObject{}, missing}) {
            for (const char* route : {"context", "menu-context"}) {
                const ServerAnswer answer = post(QStringLiteral("/rob/reports/local/") + QLatin1StringView(route), body, c.token);
                ASSERT_EQ(answer.status, 200) << c.who << ' ' << route << ' ' << answer.detail().toStdString();
                // The list must be present and empty. A missing "items" reads as an undefined
                // value, which does not equal an empty array, so leaving the field out fails as
                // well.
                EXPECT_EQ(answer.body.value(QStringLiteral("items")), QJsonValue(QJsonArray())) << c.who << ' ' << route;
                // The general menu is still offered.
                EXPECT_TRUE(answer.body.value(QStringLiteral("entry_candidates")).toArray().contains(QStringLiteral("IZVESTAJI.MNU")));
            }
            const ServerAnswer totals = post(QStringLiteral("/rob/reports/local/document-totals"), body, c.token);
            ASSERT_EQ(totals.status, 200) << c.who;
            // Totals still return one row with a zero sum. Numbers come wrapped as {"$number":
            // "0"} with the value as text, hence the comparison with a string; with no row the
            // chain yields an empty string and the check fails without a crash.
            EXPECT_EQ(totals.body.value("rows").toArray().at(0).toObject().value("UKUPNO").toObject().value("$number").toString(),
                      QStringLiteral("0"))
                << c.who;
        }
    }
}

// A financial order's report context is read as finance reads the order: with the finance letter.
TEST_F(ReportsRights, AFinancialOrdersContextNeedsTheFinanceLetter)
{
    // A financial order is keyed by vnal and nalog, and report_kind tells the server to read it as
    // such instead of as a goods document with vrsta, sifoj and broj.
    const QJsonObject order{{"document", QJsonObject{{"vnal", "10"}, {"nalog", "1"}, {"report_kind", "fin_nalog"}}}};
    const ServerAnswer allowed = post(QStringLiteral("/rob/reports/local/menu-context"), order);
    ASSERT_EQ(allowed.status, 200) << allowed.detail().toStdString();
    EXPECT_EQ(allowed.body.value("entry_candidates").toArray().first().toString(), QStringLiteral("NALOG.MNU"));
    EXPECT_EQ(allowed.body.value("header").toObject().value("NALOG").toString(), QStringLiteral("1"));
    // Rests on the demo's order 10/1 having three items; a change to that demo data has to be
    // followed here.
    EXPECT_EQ(allowed.body.value("items").toArray().size(), 3);
    // Operator 01 may read goods calculations, as the goods test shows, so this refusal proves
    // that the goods letter does not open finance.
    const ServerAnswer refused = post(QStringLiteral("/rob/reports/local/context"), order, s_token01);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
    EXPECT_FALSE(refused.body.contains(QStringLiteral("items")));
}

TEST_F(ReportsRights, AProgramFolderWriteOfAnOperatorWhoIsNotTheMainOneOrOnlyViewsTheFirmIsRefused)
{
    ASSERT_EQ(file({{"operation", "write"}, {"name", "PATH_APL/CUVAN.CMD"}, {"bytes", bytes("izvorni")}}, s_token).body.value("value"), true);
    // Write, erase and copy share one existing program, so its bytes at the end account for all
    // three; the copy and the folder have names of their own whose absence can be checked.
    const QJsonObject writes[] = {
        {{"operation", "write"}, {"name", "PATH_APL/CUVAN.CMD"}, {"bytes", bytes("podmetnut")}},
        {{"operation", "erase"}, {"name", "PATH_APL/CUVAN.CMD"}},
        {{"operation", "copy"}, {"name", "PATH_APL/CUVAN.CMD"}, {"target", "PATH_APL/KOPIJA.CMD"}},
        {{"operation", "mkdir"}, {"name", "PATH_APL/NOVO01"}},
    };
    // Access is changed straight in the central database while the server runs, and the token of
    // 01 stays the same, so the rule is tried on an operator who is already signed in.
    sql::Database central(s_server->centralDatabase());
    // Operator 01 is tried first with full access to the firm and then as a viewer: he is refused
    // both times, so it is not the readonly mark alone that stops him.
    for (const bool viewsOnly : {false, true}) {
        SCOPED_TRACE(viewsOnly ? "01 on a firm he only views" : "01");
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '01' AND firm_id = ?"),
                        {viewsOnly ? 1 : 0, ZuvServerProcess::demoFirmId()});
        for (const QJsonObject& body : writes) {
            const ServerAnswer answer = file(body, s_token01);
            // An expectation and not an assertion: the loop must run to its end so that the access
            // of 01 is restored below.
            EXPECT_EQ(answer.status, 403) << body.value("operation").toString().toStdString() << ' ' << answer.detail().toStdString();
        }
    }
    // Other tests use the same server and the same token of 01; left at readonly = 1, he would
    // stay a viewer for them.
    central.execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '01' AND firm_id = ?"), {ZuvServerProcess::demoFirmId()});
    // The demo's own view-only operator, who may still read the programs.
    const QString viewer = login(QStringLiteral("04"));
    ASSERT_FALSE(viewer.isEmpty());
    for (const QJsonObject& body : writes) {
        const ServerAnswer answer = file(body, viewer);
        EXPECT_EQ(answer.status, 403) << "04 " << body.value("operation").toString().toStdString() << ' ' << answer.detail().toStdString();
    }
    // The viewer is refused the changes, not the folder: reading the program still finds it.
    EXPECT_EQ(file({{"operation", "read"}, {"name", "PATH_APL/CUVAN.CMD"}}, viewer).body.value("found"), true);
    // Checked once after twelve refused calls, four writes by 01 in each of two states and four by
    // the viewer.
    QFile kept(aplPath(QStringLiteral("CUVAN.CMD")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArrayLiteral("izvorni"));
    EXPECT_FALSE(QFile::exists(aplPath(QStringLiteral("KOPIJA.CMD"))));
    EXPECT_FALSE(QFileInfo(aplPath(QStringLiteral("NOVO01"))).exists());
}

// Two revisions guard a save: one for the text the editor opened and one for the file about to be
// overwritten. Each is made stale in turn while the other stays right, so the message shows which
// guard answered.
TEST_F(ReportsRights, TheEditorsShortRevisionsGuardEverySaveAndAStaleOneWritesNothing)
{
    {
        // The inner scope closes the file, which flushes its buffer, before the server is asked to
        // open it.
        QFile f(aplPath(QStringLiteral("KRATKA.CMD")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x := 1\n");
    }
    const QJsonObject firm{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}};
    QJsonObject open = firm;
    open.insert(QStringLiteral("file"), QStringLiteral("KRATKA.CMD"));
    const ServerAnswer opened = post(QStringLiteral("/rob/reports/editor/open"), open);
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    const QString shared = opened.body.value("revision").toString();
    // A revision is the SHA-256 of the file's bytes in hex behind "sha256:", 7 + 64 = 71
    // characters, so it depends on content and not on time.
    EXPECT_EQ(shared, QStringLiteral("sha256:") + QString::fromLatin1(QCryptographicHash::hash("x := 1\n", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(opened.body.value("targets").toObject().value("shared").toObject().value("revision").toString(), shared);
    // The firm has no copy yet, and null stands for that; the first save must send the same null
    // back as its target revision.
    EXPECT_TRUE(opened.body.value("targets").toObject().value("firm").toObject().value("revision").isNull());
    // Saves as the main operator, who has the right, so a refusal below can be laid to the
    // revisions.
    const auto save = [&](const QString& file, const QJsonValue& revision, const QJsonValue& target, const char* text) {
        QJsonObject body = firm;
        body.insert(QStringLiteral("file"), file);
        body.insert(QStringLiteral("scope"), QStringLiteral("firm"));
        body.insert(QStringLiteral("text"), QString::fromLatin1(text));
        body.insert(QStringLiteral("revision"), revision);
        body.insert(QStringLiteral("target_revision"), target);
        return post(QStringLiteral("/rob/reports/editor/save"), body);
    };
    // The source is the shared program and the target is the firm's missing copy. The answer names
    // the file created, and later saves use that name.
    const ServerAnswer saved = save(QStringLiteral("KRATKA.CMD"), shared, QJsonValue(), "x := 2\n");
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QString copy = saved.body.value("file").toString();
    const QJsonValue current = saved.body.value("revision");
    EXPECT_TRUE(current.toString().startsWith(u"sha256:"));
    EXPECT_NE(current.toString(), shared);

    // From here the firm's copy is both source and target, so one revision is right for both. The
    // zeros in the second case have the length of a real revision but no prefix, and the last case
    // claims the target is missing although the first save created it.
    const struct
    {
        const char* what;
        QJsonValue revision;
        QJsonValue target;
        const char* detail;
    } stale[] = {
        {"the copy opened before the save", shared, current, "Lokalni fajl je promenjen. Ponovo ga učitajte."},
        {"a revision of nothing", QJsonValue(QString(71, u'0')), current, "Lokalni fajl je promenjen. Ponovo ga učitajte."},
        {"a target changed since", current, QJsonValue(QStringLiteral("sha256:") + QString(64, u'0')), "Ciljni fajl je promenjen. Ponovo ga učitajte."},
        {"a target missing then", current, QJsonValue(), "Ciljni fajl je promenjen. Ponovo ga učitajte."},
    };
    // 422 marks a conflict of content, unlike the 403 of a missing right. Each attempt carries "x
    // := 3", which must not reach the disk.
    for (const auto& c : stale) {
        const ServerAnswer refused = save(copy, c.revision, c.target, "x := 3\n");
        EXPECT_EQ(refused.status, 422) << c.what;
        EXPECT_EQ(refused.detail(), QString::fromUtf8(c.detail)) << c.what;
    }
    // The revision from the first save is still accepted after four refusals, which shows that
    // none of them changed the copy.
    const ServerAnswer again = save(copy, current, current, "x := 4\n");
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    // The name returned by the save is relative to the firm's APL folder, so it can be joined to
    // that path as it is.
    QFile kept(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL/") + copy));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString();
    EXPECT_EQ(kept.readAll(), QByteArrayLiteral("x := 4\n"));
}

/*
 * Runs ZuvAssetSync against a test server process and checks the files, stores, dialog texts and
 * refusals that result. SetUp replaces the server's asset tree, logs in for a token, installs the
 * server's public key and wires an Environment whose dialog and transport write to m_dialog and
 * m_manifestRequests. Tests mostly call login() and then prepareFirm(), because the firm step is
 * refused until the common files are ready. Both work on the same m_sync, so what one prepares
 * decides which store a later lookup returns. Expected refusals go through failure(), which turns
 * an AppError into its message.
 */
#include "app/assets/zuv_asset_sync.h"

#include "app/assets/zuv_asset_report_session.h"
#include "reports/host/zuv_run_request.h"

#include "app/local_db/local_db.h"
#include "app/session/zuv_task_wait.h"
#include "app/assets/zuv_asset_test_support.h"
#include "app/assets/zuv_asset_trust.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::assets;
using namespace zuv::assets::assettest;

namespace {

// The check dialog as the preparations drive it: titles, phases and messages in order.
struct RecordingDialog : ZuvAssetCheckDialog
{
    // The list is borrowed and must outlive the dialog. Successive dialogs append to the same one,
    // so the order is kept across preparations.
    explicit RecordingDialog(QStringList* log)
        : log(log)
    {}
    void setMessage(const QString& message, std::optional<double> fraction) override
    {
        // A fraction is appended after the text, so 0 gives a trailing " @0", while a message
        // without one gets no suffix.
        log->append(QStringLiteral("message ") + message + (fraction ? QStringLiteral(" @%1").arg(*fraction) : QString()));
    }
    QCoro::Task<bool> phase(QString title, std::function<QCoro::Task<>()> step) override
    {
        log->append(QStringLiteral("phase ") + title);
        // Creating the step and awaiting it both lie inside the try, so an AppError from either
        // becomes a log line and false. Other exception types pass through.
        try {
            QCoro::Task<> running = step();
            co_await running;
        } catch (const AppError& e) {
            // The caller gets just the false, so the reason of a failed phase can be read from
            // this line of the log.
            log->append(QStringLiteral("error ") + e.message());
            co_return false;
        }
        co_return true;
    }
    QStringList* log;
};

class AssetSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, which is why it tests
        // m_sync for null.
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        const QString assets = m_server.dataDir() + "/assets";
        QDir(assets).removeRecursively(); // a tree of the test's own files, not the demo's programs
        writeFile(assets + "/APL/A.CMD", "? 'zdravo'\r\n");
        // The real schema file is needed here: the firm's preparation parses it, and a table
        // without fields fails the firm.
        writeFile(assets + "/SYS/FIRMA_00123/BASE_SQL.INI", readFile(test::sourceDir() + "/appserver/resources/BASE_SQL.INI"));
        // Belongs to a firm outside the ones login() passes; tests use it to show that it is
        // neither downloaded nor resolved.
        writeFile(assets + "/SYS/FIRMA_00999/TAJNO.INI", "tuđe");
        writeFile(assets + "/DOC/Help/uputstvo.pdf", "%PDF-1.4");
        const QJsonObject login = call(m_server.url() + "/login", "POST",
                                       {{"user_name", test::ZuvServerProcess::demoUserName()}, {"password", m_server.demoPassword()}});
        m_token = login.value("token").toString();
        ASSERT_FALSE(m_token.isEmpty());
        // The key is shared by the whole process and has to be in place before the first manifest
        // is checked. decodeAssetKey gives an empty array for malformed text, and verifyLabelled
        // rejects that.
        setCentralAssetKey(decodeAssetKey(call(m_server.url() + "/rob/reports/local/assets/authority", "GET").value("public_key").toString()));
        m_env = std::make_unique<test::ScopedEnv>("LOCALAPPDATA", m_dir.path());
        ZuvAssetSync::Environment env;
        const QString root = m_dir.path() + "/ZUV";
        // The root is captured by value because the function is called long after SetUp has
        // returned.
        env.installation = [root]() -> std::optional<ZuvAssetRoots> {
            return ZuvAssetRoots{root + "/APL", root + "/SYS", root + "/DOC", root + "/TRANSFER", root + "/TEMPLATE"};
        };
        env.supportFolder = m_dir.path() + "/support";
        env.transport = [this](const QString& server, const QString& token) {
            auto http = ZuvAssetStore::httpTransport(server, token);
            // Wraps the real HTTP transport, so requests still reach the server. The operation and
            // body are taken by value, which keeps them in the coroutine's frame while it waits
            // for the reply.
            return [this, http](QString operation, QJsonObject body) -> QCoro::Task<AssetReply> {
                // Logs distribution and firm, such as "common:" when no firm is named or
                // "firm:00123" for a firm's store. A body without a distribution is logged as
                // "all".
                if (operation == u"manifest")
                    m_manifestRequests.append(body.value("distribution").toString("all") + u':' + body.value("asset_firm").toString());
                QCoro::Task<AssetReply> sending = http(operation, body);
                AssetReply reply = co_await sending;
                co_return reply;
            };
        };
        env.dialog = [this](QWidget*, const QString& title) {
            m_dialog.append(QStringLiteral("dialog ") + title);
            return std::make_unique<RecordingDialog>(&m_dialog);
        };
        m_sync = std::make_shared<ZuvAssetSync>(env);
        m_sync->clearSession();
        // The screen has to be visible: with a hidden one, login() returns without opening a
        // dialog or preparing anything.
        m_screen.show();
    }
    void TearDown() override
    {
        if (m_sync)
            m_sync->clearSession();
        // Empties the process-wide key, so the next test cannot verify with the key of this
        // server.
        setCentralAssetKey({});
    }

    void login()
    {
        // The firms the login offers the main operator: the demo firm, the demo user's second one and
        // the firm of another owner he reads.
        awaitTask(m_sync->prepareLogin(&m_screen, {"00123", "00125", "00131"}, "00", m_server.url(), m_token, "10001"));
    }
    void prepareFirm()
    {
        // Uses the same server, token and user as login(). The preparation is remembered under
        // server, token and firm, which preparedFor() compares later.
        awaitTask(m_sync->prepareFirm(&m_screen, "00123", "00123", "00", {}, m_server.url(), m_token, "10001"));
    }
    // Describes the same server, token, user and firm that login() and prepareFirm() use, so
    // forSession() can find their stores. Tests change one field to miss them.
    AppSession session() const
    {
        AppSession s;
        s.userId = "10001";
        s.operId = "00";
        s.token = m_token;
        s.masterServerUrl = m_server.url();
        s.workServerUrl = m_server.url();
        s.storedFirmId = "00123";
        s.posGod = "2026";
        return s;
    }

    test::ZuvServerProcess m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<test::ScopedEnv> m_env;
    QString m_token;
    QWidget m_screen;
    QStringList m_dialog;
    QStringList m_manifestRequests;
    // Declared last and therefore destroyed first: its environment's lambdas hold this fixture and
    // write to the two logs above.
    std::shared_ptr<ZuvAssetSync> m_sync;
};

} // namespace

TEST_F(AssetSyncTest, LoginBringsTheCommonFilesAndTheFirmItsOwnThenItsSchema)
{
    login();
    const QString root = m_dir.path() + "/ZUV";
    // Pins the order of the first three steps: the dialog opens, the five folders are listed, and
    // then the comparison phase starts.
    EXPECT_EQ(m_dialog.mid(0, 3),
              (QStringList{"dialog Provera nadogradnje",
                           "message APL: " + root + "/APL\nSYS: " + root + "/SYS\nDOC: " + root + "/DOC\nTRANSFER: " + root
                               + "/TRANSFER\nTEMPLATE: " + root + "/TEMPLATE",
                           "phase Poređenje serverske i lokalne liste fajlova"}));
    // The total is 2 because the common distribution holds A.CMD and the PDF, while the two
    // BASE_SQL.INI and TAJNO.INI files belong to firms. Nothing is fetched yet, so the fraction is
    // 0 and is logged as "@0".
    EXPECT_TRUE(m_dialog.contains("message Preuzimanje fajlova\nAPL/A.CMD\n0/2 @0")) << m_dialog.join("\n").toStdString();
    EXPECT_TRUE(m_dialog.contains("message Provera serverske liste fajlova"));
    EXPECT_EQ(readFile(root + "/APL/A.CMD"), QByteArray("? 'zdravo'\r\n"));
    EXPECT_FALSE(QFile::exists(root + "/SYS/FIRMA_00123/BASE_SQL.INI")); // the common store holds no firm's files
    ASSERT_TRUE(m_sync->signedAssets());
    EXPECT_EQ(m_sync->commonStore()->config().identity.distribution, QStringLiteral("common"));

    // Without this, first() below would still be the title of the login dialog.
    m_dialog.clear();
    prepareFirm();
    EXPECT_EQ(m_dialog.first(), QStringLiteral("dialog Priprema firme"));
    EXPECT_TRUE(m_dialog.contains("phase Provera SYS/APL dopuna firme"));
    EXPECT_TRUE(m_dialog.contains("phase Provera strukture lokalnih baza"));
    EXPECT_FALSE(m_dialog.join("\n").contains("error ")) << m_dialog.join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(root + "/SYS/FIRMA_00123/BASE_SQL.INI"));
    EXPECT_FALSE(QFile::exists(root + "/SYS/FIRMA_00999/TAJNO.INI"));
    // Covers both preparations: one manifest request each, so preparing the firm did not ask for
    // the common manifest again.
    EXPECT_EQ(m_manifestRequests, (QStringList{"common:", "firm:00123"}));

    // A "Bearer " prefix on the token makes no difference, but the server address is compared
    // strictly here: one trailing slash already makes it another server. refresh() and
    // restoreHelpContext() do accept that slash.
    EXPECT_TRUE(m_sync->preparedFor(m_server.url(), m_token, "00123"));
    EXPECT_TRUE(m_sync->preparedFor(m_server.url(), "Bearer " + m_token, "00123"));
    EXPECT_FALSE(m_sync->preparedFor(m_server.url() + "/", m_token, "00123"));
    EXPECT_FALSE(m_sync->preparedFor(m_server.url(), m_token, "00124"));

    // The preparation has already registered the firm's schema, so it is dropped first. Finding
    // s_roba afterwards proves that activateFirm() put it back.
    LocalDb::instance().clearServerSchemas();
    awaitTask(m_sync->activateFirm(m_server.url(), m_token, "00123"));
    EXPECT_TRUE(LocalDb::instance().schemaDefinitions(QStringLiteral("00123"))->find(QStringLiteral("s_roba")));

    // Readers find the firm's store first; another token gets a store of the whole tree.
    const auto firmStore = m_sync->forSession(session());
    ASSERT_TRUE(firmStore);
    EXPECT_EQ(firmStore->config().identity.distribution, QStringLiteral("firm"));
    EXPECT_EQ(awaitTask(firmStore->read("APL/A.CMD")), QByteArray("? 'zdravo'\r\n")); // through the common store
    // Compares pointers: a report with the same firm, APL folder, server and token gets the very
    // store that forSession() returned.
    EXPECT_EQ(m_sync->forReport("00123", root + "/APL", m_server.url(), m_token, "2026"), firmStore);
    AppSession other = session();
    // One changed field is enough to miss the firm's store, and the lookup falls back to a store
    // of distribution "all".
    other.token = "drugi-token";
    EXPECT_EQ(m_sync->forSession(other)->config().identity.distribution, QStringLiteral("all"));
    EXPECT_EQ(m_sync->forSession(other), m_sync->forSession(other)); // one cached store
}

TEST_F(AssetSyncTest, PreparationsRefuseWhatIsNotReady)
{
    // Nothing has been logged in yet, so both firm steps are refused, each with its own message.
    EXPECT_EQ(failure([&] { prepareFirm(); }), QStringLiteral("Zajednički fajlovi nisu pripremljeni. Ponovite prijavu."));
    EXPECT_EQ(failure([&] { awaitTask(m_sync->activateFirm(m_server.url(), m_token, "00123")); }),
              QStringLiteral("Firma nije sinhronizovana sa izabranim serverom."));
    // A firm the user may not open: the server refuses its files, the firm stays closed.
    login();
    m_dialog.clear();
    // The dialog turns the server's refusal into a false phase, so the caller sees the general
    // message and the server's reason stands just in the log. The database phase is not reached.
    EXPECT_EQ(failure([&] {
                  awaitTask(m_sync->prepareFirm(&m_screen, "00999", "00999", "00", {}, m_server.url(), m_token, "10001"));
              }),
              QStringLiteral("Priprema firme nije završena."));
    EXPECT_TRUE(m_dialog.join("\n").contains("Firma nije dostupna ovom korisniku.")) << m_dialog.join("\n").toStdString();
    EXPECT_FALSE(m_dialog.contains("phase Provera strukture lokalnih baza"));
    EXPECT_FALSE(m_sync->preparedFor(m_server.url(), m_token, "00999"));
    // Undoes the login above. Otherwise the common files would still count as ready, and the
    // refusal expected after the hidden screen would not come.
    m_sync->clearSession();
    m_dialog.clear();
    // A screen that went away before the dialog: nothing is prepared.
    m_screen.hide();
    // Returns without an error even though nothing was prepared. The firm step that follows is
    // what reports it.
    login();
    EXPECT_TRUE(m_dialog.isEmpty());
    EXPECT_EQ(failure([&] { prepareFirm(); }), QStringLiteral("Zajednički fajlovi nisu pripremljeni. Ponovite prijavu."));
    m_screen.show();

    // This environment has no installation function, so there are no local folders: login() fails
    // on that, and forSession() returns null instead of a store.
    ZuvAssetSync::Environment none;
    none.supportFolder = m_dir.path() + "/support";
    m_sync = std::make_shared<ZuvAssetSync>(none);
    EXPECT_EQ(failure([&] { login(); }), QStringLiteral("Lokalni APL nije podešen"));
    EXPECT_FALSE(m_sync->forSession(session()));
}

TEST_F(AssetSyncTest, AFailedSynchronisationFailsTheLogin)
{
    // Has the 32 bytes that verifyLabelled demands, so a rejection there comes from the signature
    // and not from the length.
    setCentralAssetKey(QByteArray(32, '\x01')); // not the key that signed the manifest
    EXPECT_EQ(failure([&] { login(); }), QStringLiteral("Nadogradnja nije završena. Proverite prikazanu grešku i ponovite prijavu."));
    EXPECT_TRUE(m_dialog.join("\n").contains("error ")) << m_dialog.join("\n").toStdString();
    // A failed login must leave no common store behind, or a firm could be prepared on top of
    // unverified files.
    EXPECT_FALSE(m_sync->commonStore());

    // Without a dialog nobody sees the phase: its own failure reaches the caller.
    ZuvAssetSync::Environment unseen;
    // Names the APL folder alone and leaves dialog and transport unset.
    unseen.installation = [root = m_dir.path()]() -> std::optional<ZuvAssetRoots> { return ZuvAssetRoots{root + "/APL"}; };
    unseen.supportFolder = m_dir.path() + "/support";
    m_sync = std::make_shared<ZuvAssetSync>(unseen);
    const QString reason = failure([&] { login(); });
    EXPECT_FALSE(reason.isEmpty());
    // The text of the reason is left open. What matters is that it is not the general message,
    // which tells the user to look at an error shown in a dialog.
    EXPECT_NE(reason, QStringLiteral("Nadogradnja nije završena. Proverite prikazanu grešku i ponovite prijavu."));
    EXPECT_FALSE(m_sync->commonStore());
}

TEST_F(AssetSyncTest, ABadFirmSchemaFailsTheFirmAndIsWrittenToTheCheckFile)
{
    // Overwrites the firm's schema before the login. The table has a name but no field lines,
    // which the schema check refuses.
    writeFile(m_server.dataDir() + "/assets/SYS/FIRMA_00123/BASE_SQL.INI", "[TABLE]\r\nTABLE=S_MAG\r\n");
    login();
    m_dialog.clear();
    EXPECT_EQ(failure([&] { prepareFirm(); }), QStringLiteral("Priprema firme nije završena."));
    const QString line = QStringLiteral("Firma 00123: Greška: BASE_SQL.INI nema ispravnu definiciju ERAC tabele.");
    // The same line must reach both places: the dialog log, where RecordingDialog puts "error "
    // before it, and the check file, where it is the single entry of "results".
    EXPECT_TRUE(m_dialog.contains("error " + line)) << m_dialog.join("\n").toStdString();
    EXPECT_FALSE(m_sync->preparedFor(m_server.url(), m_token, "00123"));
    const QJsonObject check = QJsonDocument::fromJson(readFile(m_dir.path() + "/support/local_database_check.json")).object();
    EXPECT_EQ(check.value("results").toArray(), QJsonArray{line});
    EXPECT_FALSE(check.value("checked").toString().isEmpty());
}

TEST_F(AssetSyncTest, AWarningOfTheLocalDatabaseCheckFailsTheFirmToo)
{
    // A local database of the firm whose goods price is stored as text, while the firm's schema
    // now says it is a number.
    QString changed = QString::fromUtf8(readFile(test::sourceDir() + "/appserver/resources/BASE_SQL.INI"));
    // Guards the replace below. If the schema file were reworded, the replace would change nothing
    // and the test would fail far from the cause.
    ASSERT_TRUE(changed.contains(R"({"CENA","N",15,2})"));
    changed.replace(R"({"CENA","N",15,2})", R"({"CENA","C",15,0})");
    // The altered schema has to be registered before init(), which creates the database from it.
    // The database is closed again before its file is checked.
    LocalDb::instance().rememberServerSchema("00123", changed);
    LocalDb::instance().init("00123", "2026").waitForFinished();
    LocalDb::instance().close().waitForFinished();
    const QStringList files = LocalDb::existingDatabaseFiles("00123", "00123", {});
    ASSERT_EQ(files.size(), 1);
    LocalDb::instance().checkDatabaseFiles(files, changed).waitForFinished(); // the check remembers the types
    login();
    m_dialog.clear();
    // The server still hands out the unaltered schema, so CENA is "N" there and "C" in the
    // remembered types. That difference is a warning, and it closes the firm as an error would.
    EXPECT_EQ(failure([&] { prepareFirm(); }), QStringLiteral("Priprema firme nije završena."));
    EXPECT_TRUE(m_dialog.join("\n").contains("Upozorenja:")) << m_dialog.join("\n").toStdString();
    EXPECT_FALSE(m_sync->preparedFor(m_server.url(), m_token, "00123"));
}

TEST_F(AssetSyncTest, HelpContextGoesToTheChildWindowAndOnlyBackToItsOwnSession)
{
    EXPECT_EQ(failure([&] { m_sync->forHelp(session()); }),
              QStringLiteral("Spisak pomoći za ovu prijavu nije pripremljen. Ponovite prijavu na izabrani server."));
    login();
    const QJsonObject context = m_sync->helpWindowContext(session());
    EXPECT_EQ(context.value("format").toInt(), 1);
    // These are the firms handed to prepareLogin(), in the same order. No firm has been prepared
    // at this point.
    EXPECT_EQ(context.value("firms").toArray(), (QJsonArray{"00123", "00125", "00131"}));
    EXPECT_EQ(context.value("doc_root").toString(), m_dir.path() + "/ZUV/DOC");

    const auto restored = m_sync->restoreHelpContext(session(), context);
    EXPECT_EQ(restored->config().identity.distribution, QStringLiteral("common"));
    EXPECT_EQ(restored->readLocal("DOC/Help/uputstvo.pdf"), QByteArray("%PDF-1.4"));
    // Restoring also installs the store: forHelp() now returns the same pointer for this session.
    EXPECT_EQ(m_sync->forHelp(session()), restored);

    // Copies the valid context, alters one key and tries to restore it. An undefined value removes
    // the key, while a null stays in as a JSON null. An empty result means that the context was
    // accepted.
    const auto changed = [&](const char* key, const QJsonValue& value) {
        QJsonObject c = context;
        if (value.isUndefined())
            c.remove(QLatin1String(key));
        else
            c.insert(QLatin1String(key), value);
        return failure([&] { m_sync->restoreHelpContext(session(), c); });
    };
    const QString foreign = QStringLiteral("Podaci pomoći ne pripadaju ovoj registraciji i serveru.");
    EXPECT_EQ(changed("format", 2), foreign);
    EXPECT_EQ(changed("registration", "drugi"), foreign);
    EXPECT_EQ(changed("server", "http://127.0.0.1:1"), foreign);
    EXPECT_EQ(changed("server", m_server.url() + "/"), QString()); // the same server
    EXPECT_EQ(changed("user", "10002"), foreign);
    // The user is compared as text, so a leading zero makes another user although the number is
    // equal.
    EXPECT_EQ(changed("user", "010001"), foreign);
    EXPECT_EQ(changed("operator", "01"), foreign);
    EXPECT_EQ(changed("apl_root", ""), foreign);
    EXPECT_EQ(changed("firms", QJsonArray{"001 23"}), foreign);
    // The longest firm id accepted has 80 characters: 81 is refused here and 80 passes on the next
    // line.
    EXPECT_EQ(changed("firms", QJsonArray{QString(81, u'1')}), foreign);
    EXPECT_EQ(changed("firms", QJsonArray{QString(80, u'1')}), QString());
    EXPECT_EQ(changed("firms", QJsonArray{123}), foreign);
    EXPECT_EQ(changed("firms", QJsonValue(QJsonValue::Undefined)), foreign);
    // A path of the wrong type has its own message. A null doc_root, on the next line, is
    // accepted.
    EXPECT_EQ(changed("sys_root", 5), QStringLiteral("Neispravna putanja lokalne pomoći."));
    EXPECT_EQ(changed("doc_root", QJsonValue()), QString());
}

TEST_F(AssetSyncTest, RefreshSynchronisesTheStoresOfThatServerAndFirm)
{
    login();
    prepareFirm();
    m_manifestRequests.clear();
    // A server without prepared stores is no error: the call finishes and sends no request.
    awaitTask(m_sync->refresh("http://127.0.0.1:1", "00123", "2026"));
    EXPECT_TRUE(m_manifestRequests.isEmpty());
    // The trailing slash still finds the server, but firm 999 has no prepared store, so just the
    // common one is synchronised.
    awaitTask(m_sync->refresh(m_server.url() + "/", "999", "2026"));
    EXPECT_EQ(m_manifestRequests, QStringList{"common:"});
    m_manifestRequests.clear();
    // "123" finds the store prepared as "00123". The common store is synchronised before the
    // firm's.
    awaitTask(m_sync->refresh(m_server.url(), "123", "2024")); // the firm store whatever its year
    EXPECT_EQ(m_manifestRequests, (QStringList{"common:", "firm:00123"}));
}

TEST_F(AssetSyncTest, AReportRunReadsTheFirmsSignedFilesFromItsOwnThread)
{
    // Taken before the login, so the change of active() from false to true shows that it asks
    // m_sync at each call and holds no copy of its state.
    const ZuvReportHost::SignedSession session = zuvReportSignedSession(m_sync);
    EXPECT_FALSE(session.active());
    login();
    prepareFirm();
    EXPECT_TRUE(session.active());
    const QString root = m_dir.path() + "/ZUV";
    // The run asks from its own thread while this one keeps the stores' event loop going.
    QStringList seen;
    // The thread uses this function's locals by reference, so the function must not return before
    // it ends. Just the thread writes to seen, which is read after the loop, so no lock is needed.
    QThread* run = QThread::create([&] {
        const auto assets = session.store("00123", root + "/APL", m_server.url(), "Bearer " + m_token, "2026");
        // Asks in lower case and expects the stored spelling A.CMD at the end of the path.
        seen.append(assets->lookupApl("a.cmd").value_or("(none)").endsWith("/APL/A.CMD") ? "apl" : "no apl");
        seen.append(QString::fromUtf8(assets->readApl("A.CMD")));
        // The name is given without a firm folder. The firm's own file is found as
        // SYS/FIRMA_00123/BASE_SQL.INI, while the other firm's file below gives no value.
        seen.append(assets->resolve("SYS", "BASE_SQL.INI").value_or("(none)"));
        seen.append(assets->resolve("SYS", "TAJNO.INI").value_or("(none)"));
        seen.append(QString::number(assets->read("SYS", "BASE_SQL.INI").size()));
        // An exception leaving the thread function would end the process, so the expected one is
        // caught here. If the read succeeded, seen would hold 6 entries instead of 7.
        try {
            assets->read("SYS", "TAJNO.INI");
        } catch (const ZuvError& e) {
            seen.append(e.message());
        }
        session.refresh(m_server.url(), "00123", "2026");
        seen.append("refreshed");
    });
    QEventLoop loop;
    // Connected before start(). The signal comes from another thread, so quit is queued to this
    // one and still arrives if the run ends before exec() begins.
    QObject::connect(run, &QThread::finished, &loop, &QEventLoop::quit);
    run->start();
    loop.exec();
    delete run;
    // Must be fatal, because the checks below index up to seen[6].
    ASSERT_EQ(seen.size(), 7) << seen.join("\n").toStdString();
    EXPECT_EQ(seen[0], QStringLiteral("apl"));
    EXPECT_EQ(seen[1], QStringLiteral("? 'zdravo'\r\n"));
    EXPECT_EQ(seen[2], QStringLiteral("SYS/FIRMA_00123/BASE_SQL.INI"));
    EXPECT_EQ(seen[3], QStringLiteral("(none)"));
    EXPECT_EQ(seen[4].toLongLong(), readFile(test::sourceDir() + "/appserver/resources/BASE_SQL.INI").size());
    EXPECT_EQ(seen[5], QStringLiteral("Fajl nije u potpisanom manifestu: SYS/TAJNO.INI"));
    EXPECT_EQ(seen[6], QStringLiteral("refreshed"));
}

TEST_F(AssetSyncTest, ReportStoresComeFromTheTokenWhenNoFirmWasPrepared)
{
    // The middle of the three dot-separated token parts carries the claims. The numeric user_id
    // 10001 becomes the text "10001" in the store's identity.
    const QByteArray claims = QJsonDocument(QJsonObject{{"user_id", 10001}, {"oper_id", "00"}}).toJson(QJsonDocument::Compact);
    const QString token = "Bearer h." + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".s";
    const auto store = m_sync->forReport("00123", m_dir.path() + "/ZUV/APL", m_server.url(), token, "2026");
    EXPECT_EQ(store->config().identity.user, QStringLiteral("10001"));
    EXPECT_EQ(store->config().identity.oper, QStringLiteral("00"));
    EXPECT_EQ(store->config().identity.distribution, QStringLiteral("all"));
    EXPECT_EQ(store->config().year, QStringLiteral("2026"));
    // This token has no dots and so no claims part, which leaves no user to open a store for.
    EXPECT_EQ(failure([&] { m_sync->forReport("00123", m_dir.path(), m_server.url(), "bez-podataka", "2026"); }),
              QStringLiteral("Token prijave nema čitljive podatke o korisniku."));
}

TEST_F(AssetSyncTest, AReportOfTheInstallationReadsTheFoldersItsConfigurationNames)
{
    const QString root = m_dir.path() + "/ZUV";
    ZuvAssetSync::Environment env;
    env.installation = [root]() -> std::optional<ZuvAssetRoots> {
        return ZuvAssetRoots{root + "/APL", root + "/POSEBNO/SYS", root + "/POSEBNO/DOC", root + "/TRANSFER", root + "/TEMPLATE"};
    };
    env.supportFolder = m_dir.path() + "/support";
    m_sync = std::make_shared<ZuvAssetSync>(env);
    const QByteArray claims = QJsonDocument(QJsonObject{{"user_id", 10001}, {"oper_id", "00"}}).toJson(QJsonDocument::Compact);
    // Keeps the Base64 padding, unlike the token of the previous test: the claims are 32 bytes,
    // which gives 43 characters and one "=". Both forms must be readable.
    const QString token = "h." + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding)) + ".s";

    // The APL folder is recognised as the installation's own despite the trailing slash, so SYS
    // and DOC come from the configured POSEBNO folders and not from beside APL.
    const auto installed = m_sync->forReport("00123", root + "/APL/", m_server.url(), token, "2026");
    EXPECT_EQ(installed->localPath("SYS/BASE_SQL.INI"), root + "/POSEBNO/SYS/BASE_SQL.INI");
    EXPECT_EQ(installed->localPath("DOC/Help/uputstvo.pdf"), root + "/POSEBNO/DOC/Help/uputstvo.pdf");
    // Another APL folder: its areas lie beside it.
    const auto other = m_sync->forReport("00123", m_dir.path() + "/DRUGI/APL", m_server.url(), token, "2026");
    EXPECT_EQ(other->localPath("SYS/BASE_SQL.INI"), m_dir.path() + "/DRUGI/SYS/BASE_SQL.INI");
}

TEST_F(AssetSyncTest, ClearingTheSessionForgetsEveryStore)
{
    login();
    prepareFirm();
    m_sync->clearSession();
    EXPECT_FALSE(m_sync->signedAssets());
    EXPECT_FALSE(m_sync->commonStore());
    EXPECT_FALSE(m_sync->preparedFor(m_server.url(), m_token, "00123"));
    // Before the clearing this session would have got the firm's store. Now a lookup builds one of
    // distribution "all".
    EXPECT_EQ(m_sync->forSession(session())->config().identity.distribution, QStringLiteral("all"));
}

// A user handed no synchronisation fails at once with its own kind, before anything reads a file.
TEST(AssetSyncGivenNone, AReportHostWithoutTheSynchronisationFailsAtOnce)
{
    try {
        zuvReportSignedSession(nullptr);
        // Reached just when no exception was thrown, since a null synchronisation must not yield a
        // session.
        ADD_FAILURE() << "a report host without the synchronisation was connected";
    } catch (const ZuvAssetSyncMissing& missing) {
        EXPECT_EQ(missing.message(), QStringLiteral("Ova radnja nije dostupna (nedostaje: sinhronizacija potpisanih fajlova)."));
    }
    EXPECT_THROW(ZuvAssetSync::required(nullptr), ZuvAssetSyncMissing);
}

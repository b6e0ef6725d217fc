/*
 * Exercises the LocalDb singleton on real SQLite files in a temporary data folder, through the
 * same asynchronous calls the program uses. A test usually goes through init(), then run() for SQL
 * on the open database, then close(); each step is waited for, because work and errors come back
 * through futures. The singleton outlives each test, so the fixture closes it and resets its
 * namespace and remembered schemas before every case. The later tests cover schema checks with
 * backups, the emptying of caches, and the takeover of a database found in the working folder.
 */
#include "app/local_db/local_db.h"
#include "platform/sql/sqlite_db.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace zuv;

namespace {

// The definition most tests start from. ERAC has to be in it, because a schema without that table
// is refused. Several tests widen or change S_PP by replacing the exact PIB fragment, so a change
// to its spelling here would turn those replacements into no-ops.
const char* const kIni = R"(
[TABLE]
TABLE=S_PP
STRUC={{"SIFRA","C",5,0},{"NAZIV","C",60,0},{"PIB","C",13,0},{"RAW_JSON","C",10,0}}
INDEX={"NAZIV","SIFRA"}

[TABLE]
TABLE=S_PP_POSL
STRUC={{"AUTO","N",10,0},{"SIFPP","C",5,0},{"SIFRA","C",3,0},{"NAZIV","C",60,0}}
INDEX={"SIFPP"}

[TABLE]
TABLE=ERAC
STRUC={{"AUTO","N",10,0},{"SEF_ID","C",40,0}}
INDEX={"SEF_ID"}
)";

// Gives each test an empty data folder and a closed LocalDb that knows one schema, that of firm
// 00123. No database is open after SetUp; a test that needs one calls init() itself.
class LocalDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Has to be in place before any init(), since the database folder is found through this
        // variable.
        m_env = std::make_unique<test::ScopedEnv>("LOCALAPPDATA", m_dir.path());
        // Closing comes before the namespace reset, because setSessionNamespace() throws while a
        // database is open.
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().setSessionNamespace({});
        // Drops what an earlier test registered, such as a widened 00123, so that the next line
        // starts from kIni alone.
        LocalDb::instance().clearServerSchemas();
        LocalDb::instance().rememberServerSchema(QStringLiteral("00123"), QString::fromUtf8(kIni));
    }
    // Runs before the members are destroyed, so the database file is released before QTemporaryDir
    // deletes the folder. Windows does not delete a file that is still open.
    void TearDown() override { LocalDb::instance().close().waitForFinished(); }

    QString dbDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("ZUVWEB")); }

    // Members are destroyed in reverse order: the environment override goes first, then the folder
    // it pointed to.
    QTemporaryDir m_dir;
    std::unique_ptr<test::ScopedEnv> m_env;
};

// Turns the outcome of a future into text that can be compared. The future is made by the caller,
// outside this try block, so only errors carried by the future are caught; a call that throws at
// once ends the test instead.
QString failureText(QFuture<void> f)
{
    try {
        // waitForFinished() rethrows the exception stored in the future.
        f.waitForFinished();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // A marker that equals none of the expected messages, so an unexpected success shows up
    // plainly in the failed comparison.
    return QStringLiteral("<no failure>");
}

} // namespace

TEST(LocalDbNames, SafeFilePart)
{
    // The outer spaces are dropped and the slash, which would split the path, becomes an
    // underscore.
    EXPECT_EQ(LocalDb::safeFilePart(QStringLiteral(" 12/3 ")), QStringLiteral("12_3"));
    EXPECT_EQ(LocalDb::safeFilePart(QString()), QStringLiteral("default"));
}

TEST_F(LocalDbTest, OpensTheFileOfFirmAndYearInTheDataFolder)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    EXPECT_EQ(LocalDb::instance().databasePath(), QDir(dbDir()).filePath(QStringLiteral("tarn_app_00123_2025.db")));
    EXPECT_TRUE(LocalDb::instance().matchesContext(QStringLiteral("00123"), QStringLiteral("2025")));
    // The generation counts openings. A second init() with the same firm and year must leave it
    // unchanged, as a reopening would cut off whoever relies on the current connection.
    const quint64 generation = LocalDb::instance().openGeneration();
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    EXPECT_EQ(LocalDb::instance().openGeneration(), generation) << "the same file was opened twice";
}

TEST_F(LocalDbTest, NamespacedFileIsSeparate)
{
    // The namespace can be set here because SetUp left the database closed. It becomes the last
    // part of the file name, after firm and year.
    LocalDb::instance().setSessionNamespace(QStringLiteral("support_77"));
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    EXPECT_TRUE(LocalDb::instance().databasePath().endsWith(QStringLiteral("tarn_app_00123_2025_support_77.db")));
    // With the file open, a new namespace would no longer agree with the open path, so the call
    // throws directly and not through a future.
    EXPECT_THROW(LocalDb::instance().setSessionNamespace(QStringLiteral("x")), AppError);
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().setSessionNamespace({});
}

TEST_F(LocalDbTest, RefusesBadIdentityAndRegistration)
{
    // The dot makes the third argument unacceptable as a part of the file name.
    EXPECT_EQ(failureText(LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025"), QStringLiteral("a.b"))),
              QStringLiteral("Neispravna oznaka baze."));
    // The third argument is empty and passes, so this failure comes from the fourth one, 64
    // capital letters A.
    EXPECT_EQ(failureText(LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025"), {}, QString(64, u'A'))),
              QStringLiteral("Neispravna registracija."));
}

TEST_F(LocalDbTest, TablesAreKeyedOnTheRecordKeyNotOnTheFirstIndex)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    const auto info = LocalDb::instance()
                          .run([](sql::Database& db) {
                              // In table_info, pk is 0 for a column outside the primary key and
                              // otherwise its position within the key, counted from 1.
                              return db.query(QStringLiteral("SELECT name, pk FROM pragma_table_info('s_pp_posl') ORDER BY cid"));
                          })
                          .result();
    QStringList keyed;
    QStringList names;
    for (const QStringList& c : info) {
        names.append(c[0]);
        if (c[1] != u"0")
            keyed.append(c[0]);
    }
    EXPECT_EQ(keyed, QStringList{QStringLiteral("auto")});
    // Two branches of one partner (same first index value) both stay.
    const int count = LocalDb::instance()
                          .run([](sql::Database& db) {
                              // Both rows have the same sifpp and differ in auto. Were the table
                              // keyed on sifpp, the second INSERT OR REPLACE would delete the
                              // first row and the count would be 1, not 2.
                              db.execute(QStringLiteral("INSERT OR REPLACE INTO s_pp_posl(auto, sifpp, sifra) VALUES('1','    7','001')"));
                              db.execute(QStringLiteral("INSERT OR REPLACE INTO s_pp_posl(auto, sifpp, sifra) VALUES('2','    7','002')"));
                              return db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_pp_posl")).toInt();
                          })
                          .result();
    EXPECT_EQ(count, 2);
    const QStringList ppColumns = LocalDb::instance().run([](sql::Database& db) { return db.columns(QStringLiteral("s_pp")); }).result();
    // S_PP lists RAW_JSON in its own definition, while the fisk table below gets the column
    // without asking for it. The two sources must not add up to a duplicate column.
    EXPECT_EQ(ppColumns.last(), QStringLiteral("raw_json"));
    EXPECT_EQ(ppColumns.count(QStringLiteral("raw_json")), 1);
}

TEST_F(LocalDbTest, FailedTableCreationLeavesTheDatabaseClosed)
{
    // A table whose column is not a plain name cannot be made.
    LocalDb::instance().rememberServerSchema(
        QStringLiteral("00124"),
        QStringLiteral("[TABLE]\nTABLE=ERAC\nSTRUC={{\"AUTO\",\"N\",1,0}}\n[TABLE]\nTABLE=BAD\nSTRUC={{\"A-B\",\"C\",1,0}}\n"));
    // ERAC is present and valid, so the schema is accepted when remembered and the failure comes
    // only as init() creates the tables. The message has the name in lower case, as columns are
    // created: A-B becomes a-b.
    EXPECT_EQ(failureText(LocalDb::instance().init(QStringLiteral("00124"), QStringLiteral("2026"))),
              QStringLiteral("Neispravan naziv SQL identifikatora: a-b"));
    // A database with only some of its tables must not stay usable, so a later run() fails through
    // its future as if init() had never been called.
    EXPECT_FALSE(LocalDb::instance().isOpen());
    EXPECT_EQ(failureText(LocalDb::instance().run([](sql::Database&) {})), QStringLiteral("LocalDb nije inicijalizovan"));
}

TEST_F(LocalDbTest, NewerDefinitionWidensTheTable)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    // Without the close, the next init() would find the same file already open and keep that
    // connection.
    LocalDb::instance().close().waitForFinished();
    QString wider = QString::fromUtf8(kIni);
    wider.replace(QStringLiteral("{\"PIB\",\"C\",13,0}"), QStringLiteral("{\"PIB\",\"C\",13,0},{\"EMAIL\",\"C\",60,0},{\"WEB\",\"C\",60,0}"));
    LocalDb::instance().rememberServerSchema(QStringLiteral("00123"), wider);
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    const QStringList columns = LocalDb::instance().run([](sql::Database& db) { return db.columns(QStringLiteral("s_pp")); }).result();
    EXPECT_TRUE(columns.contains(QStringLiteral("email")));
    EXPECT_TRUE(columns.contains(QStringLiteral("web")));
}

TEST_F(LocalDbTest, SchemaWithoutEracIsRefusedAndKeepsTheEarlierOne)
{
    EXPECT_THROW(LocalDb::instance().rememberServerSchema(QStringLiteral("00123"), QStringLiteral("[TABLE]\nTABLE=S_X\nSTRUC={{\"A\",\"C\",1,0}}\n")),
                 AppError);
    // The refused text must not have replaced the schema SetUp registered; s_pp occurs only in
    // that earlier one.
    EXPECT_TRUE(LocalDb::instance().schemaDefinitions(QStringLiteral("00123"))->contains(QStringLiteral("s_pp")));
}

TEST_F(LocalDbTest, FindsFilesOnlyInTheProgramsOwnFolder)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    // A different year switches the open database to another file, which leaves two files in the
    // folder.
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    LocalDb::instance().close().waitForFinished();
    // A file of the same name in the current folder is not this firm's data.
    QTemporaryDir elsewhere;
    // The stray copy has a matching name with the year 2024. If the working folder were searched,
    // it would give a third entry, sorted ahead of 2025.
    QFile::copy(QDir(dbDir()).filePath(QStringLiteral("tarn_app_00123_2025.db")),
                QDir(elsewhere.path()).filePath(QStringLiteral("tarn_app_00123_2024.db")));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    const QStringList files = LocalDb::existingDatabaseFiles(QStringLiteral("00123"), {}, {});
    // Restored before the assertions, because a failed ASSERT leaves the test at once and the next
    // test would inherit the folder.
    QDir::setCurrent(oldCwd);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("tarn_app_00123_2025.db")));
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("tarn_app_00123_2026.db")));
}

TEST_F(LocalDbTest, CheckAddsMissingPartsAfterAVerifiedBackup)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    LocalDb::instance()
        .run([](sql::Database& db) {
            // One dropped table, together with the two columns added to the definition below,
            // gives the counts expected in the report: tabela 1, kolona 2.
            db.execute(QStringLiteral("DROP TABLE s_pp_posl"));
            db.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv) VALUES('    1', 'Prvi')"));
        })
        .waitForFinished();
    const QString path = LocalDb::instance().databasePath();
    QString wider = QString::fromUtf8(kIni);
    wider.replace(QStringLiteral("{\"PIB\",\"C\",13,0}"), QStringLiteral("{\"PIB\",\"C\",13,0},{\"EMAIL\",\"C\",60,0},{\"WEB\",\"C\",60,0}"));
    const auto first = LocalDb::instance().checkDatabaseFiles({path}, wider).result();
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(first[0].failed);
    EXPECT_TRUE(first[0].line.startsWith(QStringLiteral("tarn_app_00123_2026.db: dodato tabela 1, kolona 2, prošireno polja 0.\nBackup: ")))
        << first[0].line.toStdString();
    // The backup path names the copied database itself; the manifest lies in the same folder.
    EXPECT_TRUE(QFile::exists(first[0].backup));
    EXPECT_TRUE(QFile::exists(QFileInfo(first[0].backup).dir().filePath(QStringLiteral("manifest.json"))));
    // The check leaves LocalDb closed, even though the checked file was the open one. Code that
    // goes on using the database has to call init() again.
    EXPECT_FALSE(LocalDb::instance().isOpen());
    // The same definition a second time finds nothing to add, which shows that the first check
    // really changed the file.
    const auto second = LocalDb::instance().checkDatabaseFiles({path}, wider).result();
    EXPECT_EQ(second[0].line, QStringLiteral("tarn_app_00123_2026.db: dodato tabela 0, kolona 0; struktura je usklađena."));
}

TEST_F(LocalDbTest, ChangedLegacyTypeWarnsOnceAndDoesNotFail)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    const QString path = LocalDb::instance().databasePath();
    // A check with the unchanged definition comes first, so the next one differs from it only in
    // the type of PIB, C against N.
    LocalDb::instance().checkDatabaseFiles({path}, QString::fromUtf8(kIni)).waitForFinished();
    QString changed = QString::fromUtf8(kIni);
    changed.replace(QStringLiteral("{\"PIB\",\"C\",13,0}"), QStringLiteral("{\"PIB\",\"N\",13,0}"));
    const auto warned = LocalDb::instance().checkDatabaseFiles({path}, changed).result();
    EXPECT_FALSE(warned[0].failed);
    EXPECT_EQ(warned[0].warnings, QStringList{QStringLiteral("s_pp.pib: promena ZUV tipa C u N zahteva pregled")});
    // The changed definition is now known for this file, so the same difference gives no second
    // warning.
    const auto quiet = LocalDb::instance().checkDatabaseFiles({path}, changed).result();
    EXPECT_TRUE(quiet[0].warnings.isEmpty()) << quiet[0].line.toStdString();
}

TEST_F(LocalDbTest, OnlyTheNewestThreeBackupsAreKept)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    const QString path = LocalDb::instance().databasePath();
    QString ini = QString::fromUtf8(kIni);
    // Five rounds, widths 20 to 24, each change the definition and so each make a backup. The
    // pattern takes any width, because from the second round on the text holds the previous
    // round's number and no longer 13.
    for (int width = 20; width < 25; ++width) {
        ini.replace(QRegularExpression(QStringLiteral("\\{\"PIB\",\"C\",\\d+,0\\}")), QStringLiteral("{\"PIB\",\"C\",%1,0}").arg(width));
        const auto r = LocalDb::instance().checkDatabaseFiles({path}, ini).result();
        ASSERT_FALSE(r[0].backup.isEmpty()) << r[0].line.toStdString();
    }
    // Each backup has its own subfolder, so counting folders counts backups: five were made and
    // three remain.
    const QStringList backups = QDir(QFileInfo(path).dir().filePath(QStringLiteral("Backups")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(backups.size(), 3);
}

// The e-document replicas are emptied only when asked: neither asked is answered at once, even
// with no database open; both give their counts.
TEST_F(LocalDbTest, ModuleCachesAreEmptiedOnlyWhenAsked)
{
    EXPECT_TRUE(LocalDb::instance().clearModuleCaches(false, false, QStringLiteral("00123"), QStringLiteral("2026")).result().isEmpty());
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    LocalDb::instance()
        .run([](sql::Database& db) {
            // Two rows here and one below give the two caches different counts, so swapped results
            // would be noticed. The zeva_cache table is not in kIni, yet it exists after init().
            db.execute(QStringLiteral("INSERT INTO erac(auto, sef_id) VALUES(1, 'a'), (2, 'b')"));
            db.execute(QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto) VALUES('00123', '2026', '1')"));
        })
        .waitForFinished();
    const QMap<QString, int> counts =
        LocalDb::instance().clearModuleCaches(true, true, QStringLiteral("00123"), QStringLiteral("2026")).result();
    EXPECT_EQ(counts, (QMap<QString, int>{{QStringLiteral("erac"), 2}, {QStringLiteral("zeva_cache"), 1}}));
    try {
        // The open database is that of 2026, so a request naming 2025 must be refused and nothing
        // emptied.
        LocalDb::instance().clearModuleCaches(true, false, QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
        ADD_FAILURE() << "another year's replicas were emptied";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lokalna baza više nije aktivna za izabranu firmu i godinu."));
    }
}

TEST_F(LocalDbTest, VanishedFileGivesItsErrorLine)
{
    // A missing file does not fail the future. It gives a result marked as failed, so a list of
    // several files can still report on the others.
    const auto r = LocalDb::instance().checkDatabaseFiles({QDir(dbDir()).filePath(QStringLiteral("tarn_app_00123_1999.db"))},
                                                          QString::fromUtf8(kIni))
                       .result();
    EXPECT_TRUE(r[0].failed);
    EXPECT_EQ(r[0].line, QStringLiteral("tarn_app_00123_1999.db: Greška: Baza više ne postoji."));
}

TEST_F(LocalDbTest, LookupDictionaryOutsideTheListIsRefused)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    EXPECT_THROW(LocalDb::instance().ensureLookupDictionary(QStringLiteral("S_OBJ")), AppError);
    try {
        // The name is accepted here, but kIni has no definition for it. The error is thrown by the
        // call itself, so no future has to be waited for.
        LocalDb::instance().ensureLookupDictionary(QStringLiteral("s_obj"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nema definicije za s_obj u BASE_SQL.INI."));
    }
}

TEST_F(LocalDbTest, FiskTableFromServerColumns)
{
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2026")).waitForFinished();
    // Server names are lowered and raw_json is added at the end: Firm_ID and PFR become firm_id,
    // pfr, raw_json.
    LocalDb::instance().ensureFiskFromWebSchema({{{"name", "Firm_ID"}}, {{"name", "PFR"}}}).waitForFinished();
    const QStringList columns = LocalDb::instance().run([](sql::Database& db) { return db.columns(QStringLiteral("fisk")); }).result();
    EXPECT_EQ(columns, (QStringList{"firm_id", "pfr", "raw_json"}));
}

namespace {

// An older installation's database in the working folder, its last commit still in the
// write-ahead log (the connection stays open, so nothing is checkpointed).
std::unique_ptr<sql::Database> olderDatabase(const QString& folder, const QString& name)
{
    auto old = std::make_unique<sql::Database>(QDir(folder).filePath(name));
    old->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Zero turns off the automatic checkpoints. Closing the last connection would also move the
    // log into the main file, so the caller has to hold on to the returned pointer for as long as
    // the log is needed.
    old->execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    old->execute(QStringLiteral("CREATE TABLE s_pp(sifra TEXT, naziv TEXT, pib TEXT, raw_json TEXT)"));
    old->execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv) VALUES('    7', 'Stari partner')"));
    return old;
}

// The working folder for one test, put back after it.
class ScopedCurrentFolder
{
public:
    // The previous folder is stored before the change. Declare the object after the QTemporaryDir
    // it enters, so that the working folder is left before that directory is deleted.
    explicit ScopedCurrentFolder(const QString& folder)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~ScopedCurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

TEST_F(LocalDbTest, AnOlderDatabaseInTheWorkingFolderIsTakenOverWithItsLogOnce)
{
    QTemporaryDir older;
    const QString name = QStringLiteral("tarn_app_00123_2025.db");
    // Held to the end of the test; releasing it would fold the log into the main file and leave
    // nothing for the next assertion to find.
    const auto old = olderDatabase(older.path(), name);
    ASSERT_TRUE(QFile::exists(QDir(older.path()).filePath(name + QStringLiteral("-wal"))));
    {
        // The working folder matters only while init() looks for an older file, so it is restored
        // as soon as init() has finished.
        const ScopedCurrentFolder inOlder(older.path());
        LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    }
    const auto rows = LocalDb::instance()
                          .run([](sql::Database& db) { return db.query(QStringLiteral("SELECT naziv FROM s_pp")); })
                          .result();
    ASSERT_EQ(rows.size(), 1) << "the commit in the old log came along";
    EXPECT_EQ(rows[0][0], QStringLiteral("Stari partner"));
    EXPECT_TRUE(QFile::exists(QDir(older.path()).filePath(name))) << "the old file stays";

    // Once the file exists nothing is copied again.
    LocalDb::instance().run([](sql::Database& db) { db.execute(QStringLiteral("DELETE FROM s_pp")); }).waitForFinished();
    // The table is now empty in the new file, while the old file still has its partner. A second
    // takeover would bring that row back, so an empty result proves that the existing file was
    // left alone.
    LocalDb::instance().close().waitForFinished();
    const ScopedCurrentFolder inOlder(older.path());
    LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2025")).waitForFinished();
    EXPECT_TRUE(LocalDb::instance()
                    .run([](sql::Database& db) { return db.query(QStringLiteral("SELECT naziv FROM s_pp")); })
                    .result()
                    .isEmpty());
}

TEST_F(LocalDbTest, AnOlderDatabaseWhoseLogCannotBeCopiedIsNotTakenOver)
{
    QTemporaryDir older;
    const QString name = QStringLiteral("tarn_app_00123_2024.db");
    const auto old = olderDatabase(older.path(), name);
    // A folder where the copied log would go makes its copy fail.
    ASSERT_TRUE(QDir().mkpath(QDir(dbDir()).filePath(name + QStringLiteral("-wal"))));
    const ScopedCurrentFolder inOlder(older.path());
    const QString failure = failureText(LocalDb::instance().init(QStringLiteral("00123"), QStringLiteral("2024")));
    // Only the start is compared, since the rest of the message is the system's own reason for the
    // failure.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Nije uspelo preuzimanje SQLite WAL dnevnika stare baze: ")
                                   + QDir(older.path()).filePath(name + QStringLiteral("-wal"))))
        << failure.toStdString();
    // A main file left without its log would lack the last commit, and the next init() would take
    // it for a finished database and copy nothing.
    EXPECT_FALSE(QFile::exists(QDir(dbDir()).filePath(name))) << "the half copy is gone";
    EXPECT_FALSE(LocalDb::instance().isOpen());
}

// The PostgreSQL connection of an older installation: the two INI files read as the older program
// wrote them, every refusal with its text, and "Predlog iz ZUV-a" filling the settings dialog.

#include "admin/data/zuv_postgres_config.h"
#include "admin/data/zuv_postgres_settings.h"

#include "admin/data/zuv_database_dialog_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// The smallest ZUV.INI text that parses; the section line is there to be skipped.
const QString kZuv = QStringLiteral("[Opste]\nDB_Prefiks=zuv_\n");
// Server= occurs twice in this text, but the second stands inside the Session line and so does not
// make the Server entry ambiguous. The parameter names are in mixed case to exercise the
// lower-casing.
const QString kServer = QStringLiteral("[Baza]\nServer=POSTGRE\nSession=Server=db.firma.rs;Port=5433;UID=zuv;PWD=tajna;Schema=knjige\n");

// Returns an empty text when parsing succeeds, so a case that is wrongly accepted shows up as a
// differing message. An exception of another type is not caught here and fails the test.
QString failureOf(const QString& zuv, const QString& server)
{
    try {
        parseZuvPostgresConfig(zuv, server);
    } catch (const ZuvPostgresConfigFormat& e) {
        return e.message();
    }
    return {};
}

// Follows the connection line from text to settings twice: once plainly written, once with the
// quoting, blanks and defaults that the parser has to cope with.
TEST(ZuvPostgresConfig, TheSessionLineAndThePrefixMakeTheSevenSettings)
{
    const QJsonObject s = parseZuvPostgresConfig(kZuv, kServer);
    // sslmode is absent from kServer, so "prefer" comes from the fallback, while the port and
    // schema given there replace theirs.
    EXPECT_EQ(s, (QJsonObject{{"host", "db.firma.rs"}, {"port", "5433"}, {"database", "zuv_*"}, {"schema", "knjige"},
                              {"user", "zuv"}, {"password", "tajna"}, {"sslmode", "prefer"}}));
    EXPECT_EQ(s.keys().size(), 7);

    // Defaults, braces that keep ";" and "}}", quotes around the server and the prefix, a blank
    // kept after "=", a byte-order mark and Windows line ends.
    const QJsonObject b = parseZuvPostgresConfig(
        QStringLiteral("\uFEFF  DB_Prefiks=\"fin\" \r\nDB_Prefiks =drugi\r\n"),
        QStringLiteral("\uFEFF  Server='POSTGRE'\r\nSession=server= h;uid=ana;PWD={a;b}}c};sslmode=require;driver={PostgreSQL Unicode}\r\n"));
    // The blank survives because session trims names but not values.
    EXPECT_EQ(b.value(QStringLiteral("host")).toString(), QStringLiteral(" h"));
    EXPECT_EQ(b.value(QStringLiteral("port")).toString(), QStringLiteral("5432"));
    // The value is trimmed first and loses its quotes after that, since the blank behind the
    // closing quote would hide the pair. The line "DB_Prefiks =drugi" has a blank before "=" and
    // therefore does not count as a second entry.
    EXPECT_EQ(b.value(QStringLiteral("database")).toString(), QStringLiteral("fin*"));
    EXPECT_EQ(b.value(QStringLiteral("schema")).toString(), QStringLiteral("public"));
    // The ";" inside the braces does not end the parameter, and "}}" becomes one "}": {a;b}}c}
    // gives a;b}c.
    EXPECT_EQ(b.value(QStringLiteral("password")).toString(), QStringLiteral("a;b}c"));
    EXPECT_EQ(b.value(QStringLiteral("sslmode")).toString(), QStringLiteral("require"));
    // An indented Session line is not active.
    EXPECT_EQ(parseZuvPostgresConfig(kZuv, kServer + QStringLiteral(" Session=Server=drugi;UID=x\n")).value(QStringLiteral("host")),
              QStringLiteral("db.firma.rs"));
}

// Runs one faulty input per row and compares the whole message, so a row also fixes which check
// fires first. The rows differ from a valid pair in one place, which keeps an earlier check from
// answering for the one meant.
TEST(ZuvPostgresConfig, EachFaultOfTheFilesIsNamed)
{
    // A valid Server line and the start of the Session line; a row appends the connection text,
    // and with a further "\nSession=" can add a second active line.
    const QString session = QStringLiteral("Server=POSTGRE\nSession=");
    const struct
    {
        QString zuv;
        QString server;
        QString text;
    } cases[] = {
        {kZuv, QStringLiteral("Server=MSSQL\nSession=Server=a;UID=b"), QStringLiteral("SERVER.INI: aktivni Server nije POSTGRE.")},
        {kZuv, QStringLiteral("Server=postgre\nSession=Server=a;UID=b"), QStringLiteral("SERVER.INI: aktivni Server nije POSTGRE.")},
        {kZuv, QStringLiteral("Session=Server=a;UID=b"), QStringLiteral("SERVER.INI: očekuje se jedan aktivan red Server=.")},
        {kZuv, session + QStringLiteral("Server=a;UID=b\nSession=Server=c;UID=d"), QStringLiteral("SERVER.INI: očekuje se jedan aktivan red Session=.")},
        {kZuv, session + QStringLiteral("  "), QStringLiteral("SERVER.INI: očekuje se jedan aktivan red Session=.")},
        {kZuv, session + QStringLiteral("Server=a;UID=b;PWD={x"), QStringLiteral("SERVER.INI: neispravna Session konfiguracija.")},
        {kZuv, session + QStringLiteral("Server=a;=b"), QStringLiteral("SERVER.INI: neispravna Session konfiguracija.")},
        {kZuv, session + QStringLiteral("Server=a;UID"), QStringLiteral("SERVER.INI: neispravna Session konfiguracija.")},
        {kZuv, session + QStringLiteral("Server=a;UID=b;uid=c"), QStringLiteral("SERVER.INI: ponovljen parametar u Session konfiguraciji.")},
        {QStringLiteral("DB_Prefiks=\"\""), session + QStringLiteral("Server=a;UID=b"), QStringLiteral("ZUV.INI: DB_Prefiks je prazan.")},
        {QStringLiteral("X=1"), session + QStringLiteral("Server=a;UID=b"), QStringLiteral("ZUV.INI: očekuje se jedan aktivan red DB_Prefiks=.")},
        {kZuv, session + QStringLiteral("Server=a;UID=b;Port=70000"), QStringLiteral("SERVER.INI: proverite Server, Port i UID u aktivnoj Session liniji.")},
        {kZuv, session + QStringLiteral("Server=a;UID=b;Port=x"), QStringLiteral("SERVER.INI: proverite Server, Port i UID u aktivnoj Session liniji.")},
        {kZuv, session + QStringLiteral("Server=;UID=b"), QStringLiteral("SERVER.INI: proverite Server, Port i UID u aktivnoj Session liniji.")},
        {kZuv, session + QStringLiteral("Server=a;PWD=b"), QStringLiteral("SERVER.INI: proverite Server, Port i UID u aktivnoj Session liniji.")},
    };
    // The server text is printed on a mismatch, because the line number of the check is the same
    // for the whole table.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.zuv, c.server), c.text) << c.server.toStdString();
}

// Creates the missing folders first, as opening a file for writing does not. ASSERT_TRUE leaves
// just this helper, so a failed write lets the calling test go on. The bytes reach the disk when f
// is destroyed at the end, before the caller reads the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Catches the base AppError, so it reports a missing file as well as a refused text; an empty
// result means that reading succeeded.
QString readFailure(const QString& folder)
{
    try {
        readZuvPostgresConfig(folder);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// Builds the folders step by step, so that each stage shows how the search reacts to what has been
// added: nothing, one file, both files, then a second installation higher up.
TEST(ZuvPostgresConfig, TheFilesAreFoundInSysThenInZuvsqlSys)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_EQ(readFailure(root), QStringLiteral("SERVER.INI nije pronađen u SYS ni ZUVSQL\\SYS izabranog foldera."));
    writeFile(root + QStringLiteral("/ZUVSQL/SYS/SERVER.INI"), kServer.toUtf8());
    // SERVER.INI alone is enough to settle on this folder, so the message is about the missing
    // ZUV.INI and no longer about the search.
    EXPECT_EQ(readFailure(root),
              QStringLiteral("U folderu ") + QDir::toNativeSeparators(root + QStringLiteral("/ZUVSQL/SYS")) + QStringLiteral(" nedostaje ZUV.INI."));
    // Windows-1250 text, as older installations wrote it.
    writeFile(root + QStringLiteral("/ZUVSQL/SYS/ZUV.INI"), QByteArray("[Firma]\nNaziv=Kova\x9e\nDB_Prefiks=zuvsql_\n"));
    // The byte 0x9e cannot stand alone in UTF-8. Reading must still reach the DB_Prefiks line that
    // follows it.
    ZuvPostgresConfig found = readZuvPostgresConfig(root);
    EXPECT_EQ(found.folder, QDir::toNativeSeparators(root + QStringLiteral("/ZUVSQL/SYS")));
    EXPECT_EQ(found.settings.value(QStringLiteral("database")).toString(), QStringLiteral("zuvsql_*"));
    // SYS right below the chosen folder comes first.
    writeFile(root + QStringLiteral("/SYS/SERVER.INI"), kServer.toUtf8());
    writeFile(root + QStringLiteral("/SYS/ZUV.INI"), kZuv.toUtf8());
    // Both places are now complete. The prefixes differ, zuvsql_ against zuv_, so the database
    // name proves which files were read and not just which folder was reported.
    found = readZuvPostgresConfig(root);
    EXPECT_EQ(found.folder, QDir::toNativeSeparators(root + QStringLiteral("/SYS")));
    EXPECT_EQ(found.settings.value(QStringLiteral("database")).toString(), QStringLiteral("zuv_*"));
    // Nothing was written.
    EXPECT_EQ(QDir(root + QStringLiteral("/SYS")).entryList(QDir::Files).size(), 2);
}

// Drives the dialog through three proposals, a failed one, a good one and a cancelled one, and
// then closes it without saving. The waits are needed because a proposal continues after the click
// has returned.
TEST(ZuvPostgresConfig, TheProposalFillsTheSettingsDialog)
{
    TempFolders folders;
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/SYS/SERVER.INI"), kServer.toUtf8());
    writeFile(dir.path() + QStringLiteral("/SYS/ZUV.INI"), kZuv.toUtf8());
    QStringList asked;
    // The chooser below captures this by reference, so assigning it steers what the next click
    // "selects". This first folder does not exist.
    QString next = dir.path() + QStringLiteral("/prazno");
    auto window = shownWindow();
    (new ZuvServices(window.get()))->provide(ZuvPostgresFolderChooser{[&](QWidget*, const QString& start) {
        asked.append(start);
        return next;
    }});
    // The dialog is a running task; it finishes when the window closes, and the steps in between
    // act on the open window.
    QCoro::Task<std::optional<QJsonObject>> running = showZuvPostgresSettings(window.get(), zuvPostgresDefaults(), QStringLiteral("2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a"))); }));
    // Looks the field up anew on each call by its object name, which is the settings key.
    const auto field = [&](const QString& key) { return topmostChild<QLineEdit>(window.get(), key); };

    // A folder without the files: the reader's own text, the fields untouched.
    click(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostTexts(window.get()).contains(QStringLiteral("SERVER.INI nije pronađen u SYS ni ZUVSQL\\SYS izabranog foldera."))); }));
    // A failed read sets the error line and does not touch the fields, so the default host is
    // still there.
    EXPECT_EQ(field(QStringLiteral("host"))->text(), QStringLiteral("localhost"));
    // The button is disabled while a proposal runs, and a click before it is enabled again would
    // do nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a"))->isEnabled()); }));

    next = dir.path();
    click(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a")));
    // Waiting for the host is enough: propose fills the fields in one loop without suspending, so
    // the others are set by the time the wait can see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((field(QStringLiteral("host"))->text()) == (QStringLiteral("db.firma.rs"))); }));
    EXPECT_EQ(field(QStringLiteral("port"))->text(), QStringLiteral("5433"));
    EXPECT_EQ(field(QStringLiteral("database"))->text(), QStringLiteral("zuv_*"));
    // With a name in the field its help still reads under it, and the picker wears the storage mark.
    auto* help = topmostChild<QLabel>(window.get(), QStringLiteral("databaseHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), QStringLiteral("* se pri prenosu zamenjuje poslovnom godinom."));
    // The label must be at least as wide as its text, so the help fits without wrapping or being
    // cut off.
    EXPECT_GE(help->width(), help->fontMetrics().horizontalAdvance(help->text()));
    // Positions are mapped to the window first, since the field and the label may have different
    // parents.
    EXPECT_GT(help->mapTo(window.get(), QPoint()).y(), field(QStringLiteral("database"))->mapTo(window.get(), QPoint()).y());
    auto* pick = topmostChild<QToolButton>(window.get(), QStringLiteral("pickDatabase"));
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(pick->text().isEmpty());
    // Icons have no useful equality, so the rendered pixels are compared at one size.
    EXPECT_EQ(pick->icon().pixmap(QSize(20, 20)).toImage(), zuvIcon(ZuvIcon::Storage).pixmap(QSize(20, 20)).toImage());
    EXPECT_EQ(field(QStringLiteral("password"))->text(), QStringLiteral("tajna"));
    EXPECT_TRUE(topmostTexts(window.get()).contains(QStringLiteral("Preuzeto iz: ") + QDir::toNativeSeparators(dir.path() + QStringLiteral("/SYS"))));
    EXPECT_FALSE(topmostTexts(window.get()).contains(QStringLiteral("SERVER.INI nije")));

    // The next choice starts in the folder chosen last; choosing nothing changes nothing.
    next.clear();
    click(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a")));
    // The third request proves that the chooser ran again. The first two started from an empty
    // folder, because the failed proposal did not store its choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((asked.size()) == (3)); }));
    EXPECT_EQ(asked.last(), dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(window.get(), QStringLiteral("Predlog iz ZUV-a"))->isEnabled()); }));
    // An empty folder ends the proposal before anything is read, so the values of the second one
    // stay.
    EXPECT_EQ(field(QStringLiteral("host"))->text(), QStringLiteral("db.firma.rs"));
    saveScreenshot(window.get(), QStringLiteral("database_postgres_proposal"));

    click(topmostButton(window.get(), QStringLiteral("Odustani")));
    // Cancelling closes the surface without a value, which ends the task with an empty optional
    // before the credential store is written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(running.isReady()); }));
    EXPECT_FALSE(runTask(std::move(running)).has_value());
}

} // namespace
} // namespace zuv::admin

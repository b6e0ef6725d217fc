/*
 * Checks on a real temporary tree how names turn into files and files into text. The tests write
 * files, then ask for names through resolved or read, which fold a thrown error into the returned
 * text so that successes and refusals compare alike. Folder listings are kept after the first
 * look, so the order of writes and queries matters: a file written after a query stays unseen
 * until invalidate.
 */
#include "reports/host/zuv_disk_sources.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class DiskSources : public ::testing::Test
{
protected:
    // Creates missing folders and keeps the spelling of the name, so each test decides the letter
    // case on disk.
    void write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Three outcomes in one string: the name found, "(none)" for no match, or "ERR:" and the
    // message. An exception other than ZuvError still fails the test.
    QString resolved(const QString& name)
    {
        try {
            return sources.resolve(name).value_or(QStringLiteral("(none)"));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }
    QString read(const QString& name)
    {
        try {
            return sources.read(name);
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    // dir must stay above sources, which is built from its path.
    QTemporaryDir dir;
    ZuvDiskSources sources{dir.path(), QStringLiteral("7"), QStringLiteral("42")};
};

TEST_F(DiskSources, TenantIdsArePaddedAndChecked)
{
    EXPECT_EQ(sources.firmFolder(), QStringLiteral("FIRMA_00007"));
    EXPECT_EQ(sources.userFolder(), QStringLiteral("USER_00042"));
    // Too many digits, no digit and a letter: the constructor must throw for each, so getting past
    // it is the failure.
    for (const char* id : {"123456", "", "7a"}) {
        try {
            ZuvDiskSources bad(dir.path(), QString::fromLatin1(id), QStringLiteral("1"));
            ADD_FAILURE() << id;
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Neispravan ID firme/korisnika")) << id;
        }
    }
}

// Spreads names over folders and extensions to show which wins. racun is tried as .MNU in the
// firm's, the user's and the shared folder before .CMD comes up at all, so the shared menu is
// found first.
TEST_F(DiskSources, ExtensionOrderWeighsMoreThanTenantOrder)
{
    write(QStringLiteral("firma_00007/Racun.cmd"), "firma");
    write(QStringLiteral("RACUN.MNU"), "meni");
    write(QStringLiteral("USER_00042/PREGLED.FRP"), "korisnik");
    write(QStringLiteral("PREGLED.FRP"), "zajednički");
    // No STARI.FRP exists, so a request for STARI.IZV falls back to the name itself; NOVI has an
    // .FRP and gets that.
    write(QStringLiteral("STARI.IZV"), "izv");
    write(QStringLiteral("firma_00007/NOVI.FRP"), "frp");
    write(QStringLiteral("NOVI.IZV"), "izv");
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"racun", "racun.MNU"},                       // a shared menu wins over the firm's program
        {"Racun.CMD", "FIRMA_00007/Racun.CMD"},        // the tenant folder as spelled here, the rest as asked
        {"pregled", "USER_00042/pregled.FRP"},
        {"STARI.IZV", "STARI.IZV"},
        {"novi.izv", "FIRMA_00007/novi.FRP"},
        {"  sub\\..\\x ", "ERR:Neispravna APL putanja"},
        {"/RACUN.MNU", "ERR:Neispravna APL putanja"},
        {"A//B", "ERR:Neispravna APL putanja"},
        {"C:RACUN", "ERR:Neispravna APL putanja"},
        {"", "ERR:Neispravna APL putanja"},
        {"firma_00007/racun.cmd", "firma_00007/racun.cmd"},
        {"FIRMA_00007/RACUN.MNU", "(none)"},             // a tenant name is looked up only there
        {"FIRMA_00008/RACUN.CMD", "ERR:Nedozvoljen folder firme/korisnika"},
        {"FIRMA_7/RACUN.CMD", "ERR:Nedozvoljen folder firme/korisnika"},
        {"NEMA", "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    EXPECT_EQ(read(QStringLiteral("USER_00042/pregled.FRP")), QStringLiteral("korisnik"));
    EXPECT_EQ(read(QStringLiteral("NEMA.CMD")), QStringLiteral("ERR:Nije pronađen izveštaj: NEMA.CMD"));
}

TEST_F(DiskSources, TextsAreDecodedAndLimited)
{
    write(QStringLiteral("BOM.CMD"), "\xEF\xBB\xBF" "Đorđe");
    write(QStringLiteral("OLD.CMD"), "ra\x9F" "un \xC3");  // CP852: č, and a byte that is no UTF-8 here
    write(QStringLiteral("FULL.FRP"), QByteArray(2097152, 'a'));
    // One byte over the limit; the file before it sits exactly on the limit and passes.
    write(QStringLiteral("OVER.FRP"), QByteArray(2097153, 'a'));
    EXPECT_EQ(read(QStringLiteral("BOM.CMD")), QStringLiteral("Đorđe"));
    // The last byte opens a UTF-8 sequence that never ends, so the whole text is read as code page
    // 852, not just that byte.
    EXPECT_EQ(read(QStringLiteral("OLD.CMD")), QStringLiteral("račun ├"));
    EXPECT_EQ(read(QStringLiteral("FULL.FRP")).size(), 2097152);
    EXPECT_EQ(read(QStringLiteral("OVER.FRP")), QStringLiteral("ERR:Definicija je veća od 2 MB"));
}

TEST_F(DiskSources, DuplicateNamesLinksAndAMissingRootAreNoFiles)
{
    // Needs a file system that tells letter case apart; elsewhere the second write would replace
    // the first file.
    write(QStringLiteral("DUPLI.CMD"), "a");
    write(QStringLiteral("dupli.cmd"), "b");
    write(QStringLiteral("PRAVI.CMD"), "c");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("PRAVI.CMD")), dir.filePath(QStringLiteral("VEZA.CMD"))));
    EXPECT_EQ(resolved(QStringLiteral("DUPLI.CMD")), QStringLiteral("ERR:APL sadrži duple nazive: DUPLI.CMD"));
    EXPECT_EQ(resolved(QStringLiteral("VEZA")), QStringLiteral("ERR:APL simboličke veze nisu podržane"));
    // A root that does not exist gives no match and no error.
    ZuvDiskSources missing(dir.filePath(QStringLiteral("nema")), QStringLiteral("7"), QStringLiteral("42"));
    EXPECT_FALSE(missing.resolve(QStringLiteral("PRAVI")));
    // A folder listed once is not seen again until the sources forget their listings.
    EXPECT_EQ(resolved(QStringLiteral("KASNI")), QStringLiteral("(none)"));
    write(QStringLiteral("KASNI.CMD"), "d");
    EXPECT_EQ(resolved(QStringLiteral("KASNI")), QStringLiteral("(none)"));
    sources.invalidate();
    EXPECT_EQ(resolved(QStringLiteral("KASNI")), QStringLiteral("KASNI.CMD"));
}

} // namespace
} // namespace zuv

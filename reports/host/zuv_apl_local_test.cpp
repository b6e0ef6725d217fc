/*
 * Checks how a settings file is located, how its [ZUV] section is read, and which folders and
 * report layouts follow from it. The fixture gives each test its own temporary folder, where the
 * test writes the settings text and then compares resolved paths or error messages. Results build
 * on each other: the section yields the layout folder, and that folder yields its neighbours
 * wherever the section names none. The last test follows the whole chain, from settings through a
 * firm's layout to the text of a finished PDF.
 */
#include "reports/host/zuv_apl_local.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class AplSettings : public ::testing::Test
{
protected:
    // Opening with WriteOnly truncates, so a second call in one test replaces the earlier settings
    // under the same path. The local QFile closes on return, which puts the text on disk before
    // the code under test reads it.
    QString ini(const QByteArray& text)
    {
        QFile file(dir.filePath(QStringLiteral("ROZERAD.INI")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    // Folds three outcomes into one string, so a single comparison covers them: a path, "(none)"
    // for an empty optional, or "ERR:" plus the message of a ZuvError.
    QString apl(const QString& iniFile, bool allowMissing, bool useDefault)
    {
        try {
            return zuvAplDirectory(iniFile, allowMissing, useDefault).value_or(QStringLiteral("(none)"));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    QTemporaryDir dir;
};

TEST_F(AplSettings, SectionAndEntries)
{
    // The two APL_DIR entries ahead of " [zuv] " must be ignored. That header counts despite its
    // lower case and surrounding blanks, but "[ZUV] ; napomena" does not: it ends the section, so
    // /posle/napomene is dropped until a plain [ZUV] resumes it.
    const QString file = ini("APL_DIR=/nije/ovde\n[DEVICE]\nAPL_DIR=/ni/ovde\n [zuv] \r\n; APL_DIR=/komentar\n =x\n"
                             "APL_DIR=\"\"\nZUV_DIR= 'stari zuv' \n[ZUV] ; napomena\nAPL_DIR=/posle/napomene\n[ZUV]\nSYS_DIR=s\n");
    // The section text starts with a newline and loses its carriage return, while comments, blanks
    // and quotes stay. Unquoting therefore happens later, when a single entry is read.
    EXPECT_EQ(zuvIniSection(file), QStringLiteral("\n [zuv] \n; APL_DIR=/komentar\n =x\nAPL_DIR=\"\"\nZUV_DIR= 'stari zuv' \n[ZUV]\nSYS_DIR=s\n"));
    // An empty APL_DIR counts as absent; ZUV_DIR, unquoted and relative to the settings folder.
    EXPECT_EQ(apl(file, true, false), dir.filePath(QStringLiteral("stari zuv/ZUVSQL/APL")));
    EXPECT_EQ(apl(file, false, false), QStringLiteral("ERR:Lokalni APL folder ne postoji: ") + dir.filePath(QStringLiteral("stari zuv/ZUVSQL/APL"))
                                           + QStringLiteral(" (podešavanje: ") + file + QLatin1Char(')'));
    ini("[ZUV]\nAPL_DIR=../APL\n");
    // The result is a cleaned path: with the settings in /tmp/x, "../APL" gives /tmp/APL, not
    // /tmp/x/../APL.
    EXPECT_EQ(apl(file, true, false), QDir::cleanPath(dir.path() + QStringLiteral("/../APL")));

    const QString none = dir.filePath(QStringLiteral("nema/ROZERAD.INI"));
    EXPECT_EQ(zuvIniSection(none), QString());
    // A missing settings file is no error here. The last argument decides between no value and a
    // default beside the place where the file would be.
    EXPECT_EQ(apl(none, true, false), QStringLiteral("(none)"));
    EXPECT_EQ(apl(none, true, true), dir.filePath(QStringLiteral("nema/ZUV/ZUVSQL/APL")));
    EXPECT_EQ(zuvIniFile(QStringLiteral("/aktivna/ROZERAD.INI")), QStringLiteral("/aktivna/ROZERAD.INI"));
}

TEST_F(AplSettings, SettingsFileOfTheDevelopmentTreeOrTheSharedDataFolder)
{
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString previous = QDir::currentPath();
    const test::ScopedEnv data("PROGRAMDATA", dir.filePath(QStringLiteral("pd")));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(zuvIniFile(QString()), dir.filePath(QStringLiteral("pd/ZUVWEB/Data/ROZERAD.INI")));
    QFile manifest(dir.filePath(QStringLiteral("CMakeLists.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("cmake_minimum_required(VERSION 3.25)\nproject(zuv_web VERSION 1.0 LANGUAGES C CXX)\n");
    manifest.close();
    // Without the developer's switch the working folder never names the settings file.
    EXPECT_EQ(zuvIniFile(QString()), dir.filePath(QStringLiteral("pd/ZUVWEB/Data/ROZERAD.INI")));
    {
        // Only "1" turns the switch on in this test; "yes" leaves the shared data folder in force.
        // The inner block ends this override before the next one sets the same variable.
        const test::ScopedEnv other("ZUV_DEV_TREE_INI", QStringLiteral("yes"));
        EXPECT_EQ(zuvIniFile(QString()), dir.filePath(QStringLiteral("pd/ZUVWEB/Data/ROZERAD.INI")));
    }
    const test::ScopedEnv developer("ZUV_DEV_TREE_INI", QStringLiteral("1"));
    // Compared with currentPath() and not dir.path(), because the system may report the same
    // folder under another spelling when a symbolic link is involved.
    EXPECT_EQ(zuvIniFile(QString()), QDir::currentPath() + QStringLiteral("/ROZERAD.INI"));
    QDir::setCurrent(previous);
}

TEST_F(AplSettings, InstallationFoldersBesideTheProgramFolder)
{
    // From /zuv/ZUVSQL/APL, SYS is a sibling but DOC sits one level higher, at /zuv/DOC; from
    // /data/APL all four are siblings. The last two rows show that an empty SYS_DIR counts as
    // absent, a relative DOC_DIR starts at the settings folder, and TRANSFER_DIR wins over
    // TRN_DIR.
    const struct
    {
        const char* section;
        const char* apl;
        const char* sys;
        const char* doc;
        const char* transfer;
        const char* templ;
    } cases[] = {
        {"", "/zuv/ZUVSQL/APL", "/zuv/ZUVSQL/SYS", "/zuv/DOC", "/zuv/ZUVSQL/TRANSFER", "/zuv/ZUVSQL/TEMPLATE"},
        {"", "/data/APL", "/data/SYS", "/data/DOC", "/data/TRANSFER", "/data/TEMPLATE"},
        {"[ZUV]\nZUV_DIR=/old\n", "/old/ZUVSQL/APL", "/old/ZUVSQL/SYS", "/old/DOC", "/old/ZUVSQL/TRANSFER", "/old/ZUVSQL/TEMPLATE"},
        {"[ZUV]\nTRN_DIR=/trn\nDOC_DIR=dokumenti\nSYS_DIR=\"\"\n", "/a/APL", "/a/SYS", "~/dokumenti", "/trn", "/a/TEMPLATE"},
        {"[ZUV]\nTRANSFER_DIR=/tr\nTRN_DIR=/trn\nTEMPLATE_DIR='/p t'\n", "/a/APL", "/a/SYS", "/a/DOC", "/tr", "/p t"},
    };
    for (const auto& c : cases) {
        const QString file = ini(c.section);
        const QHash<QString, QString> folders = zuvAssetDirectories(file, QString::fromUtf8(c.apl));
        // The table is fixed text and cannot hold the temporary folder's name, so "~" marks where
        // it goes.
        auto expected = [&](const char* path) { return QString::fromUtf8(path).replace(QStringLiteral("~"), dir.path()); };
        EXPECT_EQ(folders.keys().size(), 4);
        EXPECT_EQ(folders.value("SYS"), expected(c.sys)) << c.section;
        EXPECT_EQ(folders.value("DOC"), expected(c.doc)) << c.section;
        EXPECT_EQ(folders.value("TRANSFER"), expected(c.transfer)) << c.section;
        EXPECT_EQ(folders.value("TEMPLATE"), expected(c.templ)) << c.section;
    }
}

TEST_F(AplSettings, ReportRunsNeedAnExistingFolder)
{
    const QString file = ini("[ZUV]\nAPL_DIR=APL\n");
    try {
        zuvReportAplDirectory(file);
        // Reached only if no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Lokalni APL folder ne postoji: "))) << e.message().toStdString();
    }
    // Creating the folder is the only change between the two calls, so the refusal above depended
    // on its existence alone.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("APL")));
    EXPECT_EQ(zuvReportAplDirectory(file), dir.filePath(QStringLiteral("APL")));
}

// Builds the type and value pair in which values travel. Numbers are carried as text, and arrays
// and objects nest further pairs inside.
QJsonObject typed(const char* type, const QJsonValue& value)
{
    return {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
}

// A prompt of the server's CMD run drawn with the firm's own layout from the local APL folder.
TEST_F(AplSettings, CmdReportFromTheFirmsOwnLayout)
{
    const QString file = ini("[ZUV]\nAPL_DIR=ZUV/ZUVSQL/APL\n");
    const QString aplFolder = dir.filePath(QStringLiteral("ZUV/ZUVSQL/APL"));
    ASSERT_TRUE(QDir().mkpath(aplFolder + QStringLiteral("/FIRMA_00007")));
    // Both layouts share one report name and differ in their title, so the title in the PDF tells
    // which was used. Firm "7" maps to FIRMA_00007, the id padded to five digits.
    for (const auto& [name, text] : {std::pair{"PONUDA.FRP", "COLUMNS={'Naziv'}\nFIELDS={'NAZIV'}\nTRANS={''}\nTITLE\nTEXT=Zajednička ponuda\n"},
                                     std::pair{"FIRMA_00007/PONUDA.FRP", "COLUMNS={'Naziv'}\nFIELDS={'NAZIV'}\nTRANS={''}\nTITLE\nTEXT=Ponuda firme #CENTER\n"}}) {
        QFile f(aplFolder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(text));
    }
    const QJsonObject request{
        {QStringLiteral("type"), QStringLiteral("report_generate")},
        {QStringLiteral("schema"), QStringLiteral("zuv.cmd.report/1")},
        {QStringLiteral("report"), QStringLiteral("PONUDA.FRP")},
        {QStringLiteral("variables"), QJsonObject{{QStringLiteral("IZNOS"), typed("number", QStringLiteral("12.5"))}}},
        {QStringLiteral("areas"),
         QJsonObject{{QStringLiteral("UNOS_S"),
                      QJsonObject{{QStringLiteral("rows"),
                                   typed("array", QJsonArray{typed("object", QJsonObject{{QStringLiteral("NAZIV"), typed("text", QStringLiteral("Šraf ćirilica Жута"))}})})},
                                  {QStringLiteral("position"), 1}}}}},
        {QStringLiteral("active_area"), QStringLiteral("UNOS_S")},
        {QStringLiteral("return_variables"), QJsonArray{QStringLiteral("IZNOS")}}};
    const QJsonObject answer = generateZuvCmdReport({file, QStringLiteral("7"), QStringLiteral("42"), {}, {}}, request);
    ASSERT_TRUE(answer.value(QLatin1String("ok")).toBool());
    const test::PdfFile pdf(QByteArray::fromBase64(answer.value(QLatin1String("pdf")).toString().toLatin1()));
    ASSERT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Ponuda firme")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Šraf ćirilica Жута")));
    // The firm's layout replaces the shared one; the two are not combined.
    EXPECT_FALSE(pdf.text().contains(QStringLiteral("Zajednička")));
    EXPECT_EQ(answer.value(QLatin1String("variables")).toObject().value(QLatin1String("IZNOS")).toObject(),
              typed("number", QStringLiteral("12.5")));

    // Another firm's user sees the shared layout; a firm id that is no id is refused.
    const QJsonObject shared = generateZuvCmdReport({file, QStringLiteral("8"), QStringLiteral("42"), {}, {}}, request);
    // Firm 8 has no folder of its own here, so the same request falls back to the layout directly
    // under the APL folder.
    EXPECT_TRUE(test::PdfFile(QByteArray::fromBase64(shared.value(QLatin1String("pdf")).toString().toLatin1())).text().contains(QStringLiteral("Zajednička ponuda")));
    try {
        generateZuvCmdReport({file, QStringLiteral("x"), QStringLiteral("42"), {}, {}}, request);
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravan ID firme/korisnika"));
    }
}

} // namespace
} // namespace zuv

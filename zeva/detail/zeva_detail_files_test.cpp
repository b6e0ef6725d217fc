// The names and on-disk copies of an e-dispatch detail: file-name parts, the offline copy bound
// to its firm, year, environment, box and document, and the XML copy written once.

#include "zeva/detail/zeva_detail_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zuv;
namespace files = zuv::zevaDetailFiles;

namespace {

// The fields are filled by position and nearly all are plain texts of one type, so a field
// inserted in the middle of the struct would shift the values without a compile error. Here the
// user is 7, the firm 12 and the year 2026.
ZevaDetailIdentity who(const QString& dir)
{
    return {dir, QStringLiteral("7"), QStringLiteral("12"), QStringLiteral("2026"), QStringLiteral("D"),
            QStringLiteral("IO"), QStringLiteral("D-IO-2026-000031"), QStringLiteral("31")};
}

// A reply with what both copies need: the number and identity for the offline copy, and the
// environment, box, "ei", document id and Base64 text for the XML copy.
QVariantMap reply()
{
    return {{"ok", true},
            {"box", "IO"},
            {"zeva", QVariantMap{{"ESERV", "D"}, {"box", "IO"}, {"ei", "E"}, {"o_id", "D-IO-2026-000031"}, {"o_brdok", "12/2025"}}},
            {"osnovno", QVariantMap{{"broj_dokumenta", "12/2025"}}},
            {"xml_base64", QString::fromLatin1(QByteArray("<DespatchAdvice/>").toBase64())}};
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Where the
// difference matters, a test must ask for existence itself.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ZevaDetailFiles, FileNamePartsAreCleaned)
{
    // Only a whole part of "." or ".." is emptied, so "a..b" stays. In "x\y:z*?" the last two
    // signs become one underscore, which is then cut from the end, giving "x_y_z".
    const std::pair<const char*, const char*> cases[] = {
        {"  a b  ", "a_b"},  {"A-7/", "A-7"},   {"x\\y:z*?", "x_y_z"}, {"__a__b__", "a_b"}, {"", ""},
        {"   ", ""},         {".", ""},         {"..", ""},            {" .. ", ""},        {"a..b", "a..b"},
        {"12/2025", "12_2025"}, {"<|>", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(files::safePart(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ZevaDetailFiles, OfflineCopyIsReadOnlyForItsOwnIdentity)
{
    QTemporaryDir dir;
    const ZevaDetailIdentity me = who(dir.path());
    ASSERT_TRUE(files::writeDetailCache(me, reply()));
    const QString path = files::detailCacheFile(me);
    EXPECT_EQ(path, dir.path() + QStringLiteral("/7/12/2026/D/IO/ID_D-IO-2026-000031.detail.json"));
    const QByteArray stored = read(path);
    EXPECT_FALSE(stored.contains("xml_base64"));
    // The identity is a JSON text stored inside JSON, hence the backslash before each quote. It
    // starts at the firm: the user is not looked for here.
    EXPECT_TRUE(stored.contains(R"(\"12\",\"2026\",\"D\",\"IO\",\"D-IO-2026-000031\")")) << stored.toStdString();
    const auto copy = files::readDetailCache(me);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(QStringLiteral("osnovno")).toMap().value(QStringLiteral("broj_dokumenta")), QStringLiteral("12/2025"));

    // A copy written for another identity (moved into this one's place) is not taken.
    ZevaDetailIdentity other = me;
    other.box = QStringLiteral("UO");
    ASSERT_TRUE(files::writeDetailCache(other, reply()));
    // QFile::copy does not overwrite an existing file, so the old copy must go first or the next
    // assertion fails.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(files::detailCacheFile(other), path));
    EXPECT_FALSE(files::readDetailCache(me));

    // Another user of the device has copies of his own.
    ZevaDetailIdentity colleague = me;
    // The user is part of the path, so user 8 looks under "/8/", where nothing has been written.
    colleague.userId = QStringLiteral("8");
    EXPECT_FALSE(files::readDetailCache(colleague));
}

TEST(ZevaDetailFiles, NoCopyWithoutAPlaceOrWithDotParts)
{
    QTemporaryDir dir;
    ZevaDetailIdentity blank = who(QStringLiteral("  "));
    EXPECT_TRUE(files::detailCacheFile(blank).isEmpty());
    EXPECT_FALSE(files::writeDetailCache(blank, reply()));
    ZevaDetailIdentity noEnv = who(dir.path());
    // The environment, the box and the id must each leave some text after cleaning, otherwise
    // there is no path at all.
    noEnv.eserv.clear();
    EXPECT_TRUE(files::detailCacheFile(noEnv).isEmpty());
    ZevaDetailIdentity dots = who(dir.path());
    dots.id = QStringLiteral("..");
    EXPECT_TRUE(files::detailCacheFile(dots).isEmpty());
    ZevaDetailIdentity climb = who(dir.path());
    climb.box = QStringLiteral("..");
    EXPECT_TRUE(files::detailCacheFile(climb).isEmpty());
    ZevaDetailIdentity noFirm = who(dir.path());
    // "//" cleans to the empty text. An empty firm does not cancel the path as an empty box does,
    // but takes the folder "00000".
    noFirm.firmId = QStringLiteral("//");
    EXPECT_TRUE(files::detailCacheFile(noFirm).contains(QStringLiteral("/7/00000/2026/")));
}

TEST(ZevaDetailFiles, BrokenOrForeignCopiesAreIgnored)
{
    QTemporaryDir dir;
    const ZevaDetailIdentity me = who(dir.path());
    const QString path = files::detailCacheFile(me);
    // Opening a file for writing does not create its folders, so they are made before the broken
    // contents are put in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // In turn: no bytes, broken JSON, valid JSON that is not an object, and an object that does
    // not say ok. Each open for writing truncates the file, so the contents never mix.
    for (const QByteArray& content : {QByteArray(), QByteArray("{not json"), QByteArray("[1,2]"), QByteArray(R"({"ok":false})")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_FALSE(files::readDetailCache(me)) << content.toStdString();
    }
}

TEST(ZevaDetailFiles, XmlCopyIsWrittenOnceFromTheReply)
{
    QTemporaryDir dir;
    const ZevaDetailIdentity me = who(dir.path());
    const QString path = files::xmlCopyFile(me, reply());
    // Unlike the offline copy, the XML copy has neither the user nor the year in its path.
    EXPECT_EQ(path, dir.path() + QStringLiteral("/12/D_IO_E_D-IO-2026-000031.xml"));
    ASSERT_TRUE(files::cacheXmlDocument(me, reply()));
    EXPECT_EQ(read(path), QByteArray("<DespatchAdvice/>"));
    QVariantMap changed = reply();
    changed.insert(QStringLiteral("xml_base64"), QString::fromLatin1(QByteArray("<Other/>").toBase64()));
    // The call reports success although it writes nothing: a copy with bytes counts as done, and
    // the changed reply does not replace it.
    ASSERT_TRUE(files::cacheXmlDocument(me, changed));
    EXPECT_EQ(read(path), QByteArray("<DespatchAdvice/>"));
    // An empty copy is written again; bad Base64 writes nothing and says so.
    QFile(path).resize(0);
    ASSERT_TRUE(files::cacheXmlDocument(me, changed));
    EXPECT_EQ(read(path), QByteArray("<Other/>"));
    // With the old copy left in place the call could succeed without needing the Base64 text, so
    // the file is removed first.
    QFile::remove(path);
    changed.insert(QStringLiteral("xml_base64"), QStringLiteral("@@not base64@@"));
    EXPECT_FALSE(files::cacheXmlDocument(me, changed));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ZevaDetailFiles, DocumentFileNames)
{
    // The register's number sits under an upper-case key here, while other cases use lower case.
    const QVariantMap despatch{{"osnovno", QVariantMap{{"broj_dokumenta", "12/2025"}}}, {"zeva", QVariantMap{{"O_BRDOK", "12/2025"}}}};
    EXPECT_EQ(files::pdfDocumentName(despatch, false, QStringLiteral("15")), QStringLiteral("Otpremnica_12_2025.pdf"));
    EXPECT_EQ(files::suggestXmlFileName(despatch, QStringLiteral("15")), QStringLiteral("12_2025_xml.xml"));
    // With an empty detail there is no document number, so the automatic number 15 names the file.
    EXPECT_EQ(files::pdfDocumentName({}, true, QStringLiteral("15")), QStringLiteral("Prijemnica_15.pdf"));
    EXPECT_EQ(files::suggestXmlFileName({}, QStringLiteral("15")), QStringLiteral("zeva_15_xml.xml"));
    EXPECT_EQ(files::suggestXmlFileName({}, {}), QStringLiteral("zeva_xml.xml"));
    EXPECT_EQ(files::suggestXmlFileName({{"zeva", QVariantMap{{"brdok", "A-7/"}}}}, {}), QStringLiteral("A-7_xml.xml"));
    // The SEF id comes before the automatic number: "X-1" is taken and 3 is not used.
    EXPECT_EQ(files::suggestXmlFileName({{"sef_id", "X-1"}}, QStringLiteral("3")), QStringLiteral("X-1_xml.xml"));
    // A number present but empty ends the number's search.
    EXPECT_EQ(files::suggestXmlFileName({{"zeva", QVariantMap{{"brdok", ""}, {"o_brdok", "9"}}}, {"sef_id", "S"}}, {}),
              QStringLiteral("S_xml.xml"));
}

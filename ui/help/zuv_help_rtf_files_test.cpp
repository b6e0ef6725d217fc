/*
 * Exports help documents to RTF files in a temporary folder, imports them back and compares both
 * sides as JSON bytes. An import gives the document in the editor's layout, so expected values
 * pass through editableDelta before they are compared. Failures are compared as message texts,
 * where an empty text means that nothing was thrown.
 */
#include "ui/help/zuv_help_rtf_files.h"

#include "platform/app_error.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

// googletest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace beside QString and not inside zuv.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

ZuvDocList delta(const char* json) { return zuvParseDocJson(QByteArray(json)).list(); }
// What the editor gets: its layout of the document.
QByteArray editable(const char* json) { return zuvDocJson(ZuvDocValue(ZuvHelpDocument::editableDelta(delta(json)))); }
QByteArray written(const ZuvDocList& list) { return zuvDocJson(ZuvDocValue(list)); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE needs a function that returns void, and it leaves just this helper: the calling
    // test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the message of an AppError thrown by `run`, or an empty text when it finishes. Another
// kind of exception passes through and fails the test.
QString failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

TEST(ZuvHelpRtfFiles, ExportKeepsABackupOfTheOldFileAndLeavesNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    const ZuvDocList first = delta(R"([{"insert":"Prva verzija č\n"}])");
    EXPECT_TRUE(zuvExportRtf(path, first).isEmpty()) << "a new file has no backup";
    // Taken before the second export, which replaces the file; the backup must hold exactly these
    // bytes.
    const QByteArray old = readFile(path);
    EXPECT_EQ(written(zuvImportRtf(path)), written(ZuvHelpDocument::editableDelta(first)));

    const ZuvDocList second = delta(R"([{"insert":"Druga","attributes":{"bold":true}},{"insert":"\n"}])");
    const QString backup = zuvExportRtf(path, second);
    EXPECT_TRUE(backup.startsWith(path + QStringLiteral("."))) << backup.toStdString();
    EXPECT_TRUE(backup.endsWith(QStringLiteral(".bak")));
    EXPECT_EQ(readFile(backup), old);
    EXPECT_EQ(written(zuvImportRtf(path)), written(ZuvHelpDocument::editableDelta(second)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
    // A target that cannot be written fails with a message and writes nothing.
    const QString folder = dir.filePath(QStringLiteral("fascikla.rtf"));
    QDir().mkpath(folder);
    // A folder already has the target's name, so no file can be put there.
    EXPECT_FALSE(failure([&] { zuvExportRtf(folder, second); }).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The backup's stamp is the time of the export in microseconds since 1970.
TEST(ZuvHelpRtfFiles, TheBackupIsStampedWithTheTimeInMicroseconds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    const ZuvDocList document = delta(R"([{"insert":"Napomena\n"}])");
    // This export creates the file; without it the next one would have nothing to back up.
    zuvExportRtf(path, document);
    auto now = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // The clock is read on both sides of the export, so the stamp has to lie between the two
    // readings, ends included.
    const qint64 before = now();
    const QString backup = zuvExportRtf(path, document);
    const qint64 after = now();
    // Skips the path and its dot, then drops ".bak": "Napomene.rtf.1234.bak" leaves "1234".
    const QString stamp = backup.mid(path.size() + 1).chopped(4);
    bool number = false;
    const qint64 micros = stamp.toLongLong(&number);
    ASSERT_TRUE(number) << backup.toStdString();
    EXPECT_GE(micros, before);
    EXPECT_LE(micros, after);
}

TEST(ZuvHelpRtfFiles, ImportTakesTwoMegabytesWindows1250AndCleansTheExactDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("uvoz.rtf"));
    // The opening takes 7 bytes and the ending 6, so limit - 13 spaces make the file exactly as
    // long as the limit. One more byte below must be refused.
    QByteArray exact = QByteArray("{\\rtf1 ") + QByteArray(kZuvRtfImportLimit - 13, ' ') + QByteArray("a\\par}");
    ASSERT_EQ(exact.size(), kZuvRtfImportLimit);
    writeFile(path, exact);
    EXPECT_EQ(failure([&] { zuvImportRtf(path); }), QString());
    writeFile(path, exact + ' ');
    EXPECT_EQ(failure([&] { zuvImportRtf(path); }), QStringLiteral("RTF fajl je veći od 2 MB."));

    // Raw Windows-1250 bytes for č and ć, and the same text in UTF-8.
    writeFile(path, QByteArray("{\\rtf1 \xe8\x61\x6a \xe6up\\par}"));
    // The a and j above are written as hex because an escape takes in the hex digits after it:
    // \xe8 before a plain a would read as one longer number.
    EXPECT_EQ(written(zuvImportRtf(path)), editable(R"([{"insert":"čaj ćup\n"}])"));
    writeFile(path, QByteArray("{\\rtf1 čaj ćup\\par}"));
    EXPECT_EQ(written(zuvImportRtf(path)), editable(R"([{"insert":"čaj ćup\n"}])"));

    // The exact group is outside input too: a script link does not come in.
    writeFile(path, ZuvAopRtf::encode(delta(R"x([{"insert":"veza","attributes":{"link":"javascript:alert(1)"}},{"insert":"\n"}])x")).toUtf8());
    // The text of the link stays and its attribute is gone.
    EXPECT_EQ(written(zuvImportRtf(path)), editable(R"([{"insert":"veza\n"}])"));
    EXPECT_FALSE(failure([&] { zuvImportRtf(dir.filePath(QStringLiteral("nema.rtf"))); }).isEmpty());
}

} // namespace
} // namespace zuv

// The XML files of an export: backups of replaced files, synced temporary files renamed onto the
// targets, and a failure part-way that leaves the folder as it was.

#include "finance/aop/zuv_aop_xml_files.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zuv;
using namespace zuv::aop;

namespace {

// The marker tells a file that cannot be opened from an empty one.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; it ends this helper,
// not the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Folders are listed along with files and sorted by name, so a comparison with the full list also
// reveals leftover temporary files and backups.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The first export finds an empty folder and leaves no backups; the second, with its own stamp,
// replaces two files and adds a third.
TEST(AopXmlFiles, WrittenTwiceKeepsTheBackup)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // The letter č takes two bytes in UTF-8, so the read-back also checks the encoding.
    const std::vector<std::pair<QString, QString>> first{{"BS_2026.XML", "<a>č</a>"}, {"BU_2026.XML", "<b/>"}};
    EXPECT_TRUE(aopExistingXmlFiles(folder, first).isEmpty());
    aopWriteXmlFiles(folder, first, "100");
    EXPECT_EQ(read(dir.filePath("BS_2026.XML")), QString("<a>č</a>").toUtf8());
    EXPECT_EQ(entries(dir.path()), (QStringList{"BS_2026.XML", "BU_2026.XML"}));

    const std::vector<std::pair<QString, QString>> second{{"BS_2026.XML", "<a>2</a>"}, {"BU_2026.XML", "<b>2</b>"},
                                                          {"NT_2026.XML", "<n/>"}};
    EXPECT_EQ(aopExistingXmlFiles(folder, second), (QStringList{"BS_2026.XML", "BU_2026.XML"}));
    aopWriteXmlFiles(folder, second, "200");
    EXPECT_EQ(read(dir.filePath("BS_2026.XML")), "<a>2</a>");
    EXPECT_EQ(read(dir.filePath("BS_2026.XML.200.bak")), QString("<a>č</a>").toUtf8());
    EXPECT_EQ(read(dir.filePath("BU_2026.XML.200.bak")), "<b/>");
    // NT_2026.XML is new and therefore has no backup beside it.
    EXPECT_EQ(entries(dir.path()), (QStringList{"BS_2026.XML", "BS_2026.XML.200.bak", "BU_2026.XML",
                                                "BU_2026.XML.200.bak", "NT_2026.XML"}));
}

// Covers both ways back: BS existed and is restored from its backup, while BU is new and must
// disappear.
TEST(AopXmlFiles, FailurePartWayRestoresEveryTarget)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    write(dir.filePath("BS_2026.XML"), "old BS");
    // The third target's name is taken by a folder: its rename fails after the first two replaced.
    ASSERT_TRUE(QDir(dir.path()).mkpath("NT_2026.XML/inside"));
    const std::vector<std::pair<QString, QString>> docs{{"BS_2026.XML", "new BS"}, {"BU_2026.XML", "new BU"},
                                                        {"NT_2026.XML", "new NT"}};
    EXPECT_THROW(aopWriteXmlFiles(folder, docs, "300"), ZuvError);
    EXPECT_EQ(read(dir.filePath("BS_2026.XML")), "old BS");
    // The BS backup is gone because its restore succeeded, and the temporary file of NT is removed
    // although its rename failed.
    EXPECT_EQ(entries(dir.path()), (QStringList{"BS_2026.XML", "NT_2026.XML"}));
}

// Covers a path upwards, a subfolder, the parent folder itself, an empty name and a backslash.
TEST(AopXmlFiles, NamesStayInTheFolder)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    for (const char* name : {"../BS_2026.XML", "a/b.XML", "..", "", "c\\d.XML"}) {
        EXPECT_THROW(aopWriteXmlFiles(folder, {{QString::fromUtf8(name), "x"}}, "1"), ZuvError) << name;
    }
    // The names are refused before the first write, so not even a temporary file appears.
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

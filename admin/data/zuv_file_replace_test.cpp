#include "admin/data/zuv_file_replace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(ZuvFileReplace, TheNewFileTakesThePlaceAndAFailedRenameLeavesThePreviousOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("2026.mdb"));
    put(target, "old");
    put(target + QStringLiteral(".part"), "new");
    ASSERT_TRUE(zuvRenameOver(target + QStringLiteral(".part"), target));
    EXPECT_EQ(bytesOf(target), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));

    // The new file is gone before the rename: the previous one stays whole where it was.
    EXPECT_FALSE(zuvRenameOver(target + QStringLiteral(".part"), target));
    EXPECT_EQ(bytesOf(target), QByteArray("new"));

    // A target that cannot be replaced (a folder with files) is left as it is, and so is the file.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    put(folder + QStringLiteral("/inside"), "kept");
    EXPECT_FALSE(zuvRenameOver(target, folder));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/inside")), QByteArray("kept"));
    EXPECT_EQ(bytesOf(target), QByteArray("new"));
}

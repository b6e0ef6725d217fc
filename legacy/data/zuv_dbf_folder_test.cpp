/*
 * Runs the path checks and the lock against real temporary folders. The first test builds up one
 * tree, so its later lookups depend on the folder and file made before them; the second takes,
 * refuses, releases and retakes one lock.
 */
#include "legacy/data/zuv_dbf_folder.h"

#include "legacy/data/data_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

TEST(ZuvDbfFolderTest, FindsAFileInAnyCaseAndMakesTheFoldersOnTheWay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Not there yet, so the first lookup has to make the root as well.
    const QString root = QDir(dir.path()).filePath(QStringLiteral("root"));
    const ZuvDbfFolder folder(root);
    EXPECT_EQ(folder.root(), root);
    // A file not there yet is named as given, the folders before it made.
    const QString fresh = folder.checkedFile(QStringLiteral("Nova/Tabela.dbf"));
    // Compared with the canonical root, since the temporary path may itself lead through a link.
    EXPECT_EQ(fresh, QDir(QFileInfo(root).canonicalFilePath()).filePath(QStringLiteral("Nova/Tabela.dbf")));
    EXPECT_TRUE(QFileInfo(QFileInfo(fresh).absolutePath()).isDir());
    // The lookup makes folders but not the file, which must exist for the next one to match its
    // spelling.
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(folder.checkedFile(QStringLiteral("NOVA/tabela.DBF")), fresh);
    EXPECT_EQ(errorOf([&] { folder.checkedFile(QStringLiteral("nova/../x.dbf")); }), QStringLiteral("DBF: nedozvoljena putanja"));
    EXPECT_EQ(errorOf([&] { folder.checkedFile(QString()); }), QStringLiteral("DBF: prazna putanja"));
    // Matches the folder "Nova", which is refused as the last part.
    EXPECT_EQ(errorOf([&] { folder.checkedFile(QStringLiteral("nova")); }), QStringLiteral("DBF: putanja nije fajl"));
}

TEST(ZuvDbfFolderTest, AFileIsLockedOnceUntilItsLockIsReleased)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ZuvDbfFolder folder(dir.path());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("t.dbf"));
    // The table file itself is never made: locking needs only its companion.
    int lock = folder.lock(file);
    EXPECT_GE(lock, 0);
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".zuvlock")));
    EXPECT_EQ(errorOf([&] { folder.lock(file); }), QStringLiteral("DBF: tabela je zauzeta (") + file + QStringLiteral(")"));
    ZuvDbfFolder::unlock(lock);
    EXPECT_EQ(lock, -1);
    ZuvDbfFolder::unlock(lock); // a released lock stays released
    // Succeeds although the lock file is still there, since the held descriptor is what counts,
    // not the file.
    int again = folder.lock(file);
    EXPECT_GE(again, 0);
    ZuvDbfFolder::unlock(again);
    // The lock file stays for the next one.
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".zuvlock")));
}

} // namespace
} // namespace zuv

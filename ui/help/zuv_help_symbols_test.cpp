/*
 * Runs the symbol history against real files, with a temporary folder for each test and one owner
 * shared by them. The tests cover the order and limit of the list, the filtering of what a file
 * holds, and the refusal while another process has the lock. They write damaged files directly at
 * the path the history gives, which also makes the folder for them.
 */
#include "ui/help/zuv_help_symbols.h"

#include "platform/app_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

const ZuvHelpSymbolOwner kOwner{QStringLiteral("https://master.example"), QStringLiteral("00000"), QStringLiteral("00"),
                                QStringLiteral("dev-1")};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ZuvHelpSymbolHistory, RemembersMostRecentFirstKeepsEightAndSurvivesAReopen)
{
    QTemporaryDir dir;
    const ZuvHelpSymbolHistory history(dir.path());
    EXPECT_TRUE(history.load(kOwner).isEmpty());
    QStringList expected;
    // Nine symbols are one more than the limit. The expected list grows at the front and is cut to
    // eight, so in the last round the first symbol falls off the end.
    for (int i = 0; i < 9; ++i) {
        const QString symbol = zuvHelpSymbols()[i].first;
        expected.prepend(symbol);
        EXPECT_EQ(history.remember(kOwner, symbol), expected.mid(0, 8));
    }
    // The ninth pushed the first out; choosing one again moves it to the front.
    EXPECT_FALSE(history.load(kOwner).contains(QStringLiteral("✓")));
    // Entry 4 of the table is still among the eight, so it moves without pushing another out. The
    // new history object shows that the list comes from the file.
    const QStringList again = ZuvHelpSymbolHistory(dir.path()).remember(kOwner, zuvHelpSymbols()[4].first);
    EXPECT_EQ(again.front(), QStringLiteral("☑"));
    EXPECT_EQ(again.size(), 8);
    EXPECT_EQ(again.count(QStringLiteral("☑")), 1);
    EXPECT_EQ(ZuvHelpSymbolHistory(dir.path()).load(kOwner), again);
    // Nothing is left beside the file but its lock.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/help-symbols")).entryList(QDir::Files).size(), 2);
    // A symbol outside the set is refused by name.
    try {
        history.remember(kOwner, QStringLiteral("x"));
        // Reached when nothing was thrown. The try block is used so that the message can be
        // compared too.
        ADD_FAILURE() << "a symbol outside the set was remembered";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nepoznat simbol: x"));
    }
}

TEST(ZuvHelpSymbolHistory, ReadsOnlyKnownSymbolsAndNamesTheFileByOwner)
{
    QTemporaryDir dir;
    const ZuvHelpSymbolHistory history(dir.path());
    const QString path = history.file(kOwner);
    EXPECT_TRUE(path.startsWith(dir.path() + QStringLiteral("/help-symbols/")));
    // 64 hex digits of the SHA-256 and the 5 characters of ".json".
    EXPECT_EQ(QFileInfo(path).fileName().size(), 64 + 5);
    writeFile(path, QByteArrayLiteral(R"(["✓", "✓", 5, "x", "→"])"));
    // The repeated symbol, the number and the unknown letter are dropped, and the order of the
    // rest stays.
    EXPECT_EQ(history.load(kOwner), (QStringList{QStringLiteral("✓"), QStringLiteral("→")}));
    writeFile(path, QByteArrayLiteral(R"({"a":1})"));
    EXPECT_TRUE(history.load(kOwner).isEmpty());
    // Without its closing bracket this is not JSON and throws, while the object above is valid
    // JSON that merely is not a list.
    writeFile(path, QByteArrayLiteral("[\"✓\""));
    EXPECT_THROW(history.load(kOwner), AppError);
    // Another server, user, operator or device has a file of its own.
    for (auto change : {&ZuvHelpSymbolOwner::masterServerUrl, &ZuvHelpSymbolOwner::userId, &ZuvHelpSymbolOwner::operId,
                        &ZuvHelpSymbolOwner::deviceId}) {
        // Changes one field at a time, so a field left out of the key would show as two equal
        // keys.
        ZuvHelpSymbolOwner other = kOwner;
        other.*change += QStringLiteral("2");
        EXPECT_NE(ZuvHelpSymbolHistory::key(other), ZuvHelpSymbolHistory::key(kOwner));
    }
}

TEST(ZuvHelpSymbolHistory, ALockHeldElsewhereRefusesAtOnceAndLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const ZuvHelpSymbolHistory history(dir.path());
    history.remember(kOwner, QStringLiteral("€"));
    const QString path = history.file(kOwner);
    const QByteArray before = readFile(path);

    QProcess holder;
    // -o: flock(1) keeps the lock itself, so it ends when the command reads its line.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), path + QStringLiteral(".lock"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; read line")});
    // The word comes from the command that flock(1) runs once it has the lock, so output here
    // means that the lock is held.
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "flock(1) did not take the lock";
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(history.remember(kOwner, QStringLiteral("©")), AppError);
    // The holder keeps the lock until it gets its line below, so a writer that waited for it would
    // not come back.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/help-symbols")).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
    // The line ends the holder's read, and its exit frees the lock.
    holder.write("go\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // The refused attempt left no trace: the same symbol now goes in once, before the earlier one.
    EXPECT_EQ(history.remember(kOwner, QStringLiteral("©")), (QStringList{QStringLiteral("©"), QStringLiteral("€")}));
}

} // namespace
} // namespace zuv

/*
 * Checks the diagnostics log through the file it leaves on disk: layout of entries, masking of
 * secrets, rotation and the record of an error that ends the process. Each test points
 * LOCALAPPDATA at its own temporary folder before the first write, so the log path resolves there
 * and tests share no file. The tests then read the whole file back and compare its text.
 */
#include "app/shell/zuv_diagnostics_log.h"

#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using zuv::ZuvDiagnosticsLog;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(DiagnosticsLog, EntriesAreSeparatedByAnEmptyLineUnderLocalAppData)
{
    QTemporaryDir dir;
    zuv::test::ScopedEnv local("LOCALAPPDATA", dir.path());
    ZuvDiagnosticsLog::write("prva");
    ZuvDiagnosticsLog::write("druga");
    EXPECT_EQ(ZuvDiagnosticsLog::filePath(), dir.path() + "/NUVEX/Logs/zuv_web_qt.log");
    const QByteArray text = readAll(ZuvDiagnosticsLog::filePath());
    EXPECT_TRUE(text.startsWith("\n["));
    EXPECT_LT(text.indexOf("prva"), text.indexOf("druga"));
    EXPECT_TRUE(text.contains("\n\n["));
}

TEST(DiagnosticsLog, NeverHoldsTokensOrPasswords)
{
    QTemporaryDir dir;
    zuv::test::ScopedEnv local("LOCALAPPDATA", dir.path());
    // The bearer token is in the error and the other three secrets are in the stack, so both
    // arguments have to pass through the masking.
    ZuvDiagnosticsLog::write("Authorization: Bearer abc.def.ghi", "POST /login {\"password\":\"tajna\",\"api_nvx\":\"k1\"} ?token=t2");
    const QByteArray text = readAll(ZuvDiagnosticsLog::filePath());
    for (const char* secret : {"abc.def.ghi", "tajna", "k1", "t2"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(text.contains("Bearer ***"));
}

TEST(DiagnosticsLog, IsRotatedWhenItGrowsPastItsLimit)
{
    QTemporaryDir dir;
    zuv::test::ScopedEnv local("LOCALAPPDATA", dir.path());
    const QString big(64 * 1024, 'x');
    for (int i = 0; i < 100; ++i)
        ZuvDiagnosticsLog::write(big);
    // 100 entries of 65,536 characters make 6,553,600, over six times kMaxBytes. The bound allows
    // the one entry that crosses the limit, plus 100 bytes for what is written around it. With
    // kKeptFiles at 3 the oldest kept file ends in ".3", so ".4" must not appear.
    EXPECT_LE(QFileInfo(ZuvDiagnosticsLog::filePath()).size(), ZuvDiagnosticsLog::kMaxBytes + big.size() + 100);
    EXPECT_TRUE(QFile::exists(ZuvDiagnosticsLog::filePath() + ".1"));
    EXPECT_FALSE(QFile::exists(ZuvDiagnosticsLog::filePath() + ".4"));
}

TEST(DiagnosticsLog, EntryWithoutAStackGetsTheStackAtTheTimeOfWriting)
{
    QTemporaryDir dir;
    zuv::test::ScopedEnv local("LOCALAPPDATA", dir.path());
    ZuvDiagnosticsLog::write("bez steka");
    ZuvDiagnosticsLog::write("sa stekom", "#0 moj_okvir");
    const QStringList lines = QString::fromUtf8(readAll(ZuvDiagnosticsLog::filePath())).split('\n');
    // "", "[time] bez steka", its frames..., "", "[time] sa stekom", "#0 moj_okvir", ""
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[1].endsWith("] bez steka"));
    EXPECT_TRUE(lines[2].startsWith("#0 ")) << lines[2].toStdString();
    const qsizetype given = lines.indexOf(QRegularExpression("^\\[.*\\] sa stekom$"));
    // An index above 2 proves that the second entry starts after the first one's stack line.
    ASSERT_GT(given, 2);
    EXPECT_EQ(lines[given + 1], QString("#0 moj_okvir"));
}

void throwUncaught() { throw std::runtime_error("niko nije uhvatio"); }
// As an event handler or a callback that may not throw: what escapes it ends the process.
void runWithoutThrowing(void (*work)()) noexcept { work(); }

// An error that no code caught is written before the runtime ends the process.
TEST(DiagnosticsLogDeathTest, UncaughtErrorIsWrittenBeforeTheProcessEnds)
{
    QTemporaryDir dir;
    zuv::test::ScopedEnv local("LOCALAPPDATA", dir.path());
    // Where the test library forks, "fast" lets the child go on from here with the same folder and
    // environment, so the parent can read what the child wrote.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            ZuvDiagnosticsLog::install();
            runWithoutThrowing(throwUncaught);
        },
        "");
    EXPECT_TRUE(readAll(ZuvDiagnosticsLog::filePath()).contains("Uncaught error: niko nije uhvatio"));
}

} // namespace

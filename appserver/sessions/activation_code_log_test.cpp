// The codes this stand-in server would mail stay where only the server's user reads them: the
// activation code each start asks for the demo is in a file of mode 0600 in a folder of 0700, and
// never in the server's output, which others read.

#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zuv::test {
namespace {

// Runs the server executable on a fresh demo folder and compares what it printed with what it left
// on disk. Output is gathered until the server reports that it listens, the process is stopped,
// and then the files are read. The PIB found in DEMO.txt leads to the name of the code file.
TEST(ActivationCodeLog, TheCodeOfEachStartIsInAFileOfTheOwnerAloneAndNotInTheLog)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(ZuvServerProcess::initDemo(dir.path(), 0, &error)) << error.toStdString();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(ZuvServerProcess::executable(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray output;
    QDeadlineTimer deadline(30000);
    // The text is searched in all output so far, since one read may end in the middle of it. The
    // loop also ends when the server dies or the time runs out.
    while (!output.contains("listening on") && !deadline.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(500);
        output += server.readAll();
    }
    server.terminate();
    server.waitForFinished(10000);
    output += server.readAll();
    ASSERT_TRUE(output.contains("listening on")) << output.toStdString();

    QFile demo(QDir(dir.path()).filePath(QStringLiteral("DEMO.txt")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString pib = QRegularExpression(QStringLiteral("PIB: (\\d+)")).match(QString::fromUtf8(demo.readAll())).captured(1);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("mail/activation-") + pib + QStringLiteral(".txt"));
    QFile code(path);
    ASSERT_TRUE(code.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray written = code.readAll().trimmed();
    // The length matters to the next check too: an empty array would count as contained in any
    // output.
    ASSERT_EQ(written.size(), 6);
    EXPECT_FALSE(output.contains(written)) << output.toStdString();
    EXPECT_TRUE(output.contains(path.toUtf8())) << "the log says where the code went";
    // Qt reports the current user's rights beside the owner's, so the user bits are masked out
    // before comparing.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

} // namespace
} // namespace zuv::test

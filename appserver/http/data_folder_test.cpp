// The data folder as a real zuv_server keeps it: readable by the server's user alone, whatever an
// older server or a shell left wider, and without a business year whose opening was cut short.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

constexpr QFileDevice::Permissions kGroupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool ownerOnly(const QString& path)
{
    return QFileInfo::exists(path) && !(QFile::permissions(path) & kGroupOrOthers);
}

QString demoFolder(QTemporaryDir& dir)
{
    const QString data = dir.filePath(QStringLiteral("server"));
    QString error;
    EXPECT_TRUE(ZuvServerProcess::initDemo(data, 0, &error)) << error.toStdString();
    return data;
}

std::unique_ptr<ZuvServerProcess> serverOn(const QString& data)
{
    ZuvServerProcess::Options options;
    options.dataDir = data;
    auto server = std::make_unique<ZuvServerProcess>(options);
    EXPECT_TRUE(server->isRunning()) << server->error().toStdString();
    return server;
}

ServerAnswer openYear(const ZuvServerProcess& server, const QString& year)
{
    return test::firmPost(server.url(), QStringLiteral("/admin/firm-databases/create"), {{"business_year", year}},
                          server::test::login(server));
}

} // namespace

TEST(DataFolder, EverythingInItIsForTheServersUserAlone)
{
    QTemporaryDir dir;
    const QString data = demoFolder(dir);
    const QDir d(data);
    const QString year = d.filePath(QStringLiteral("firms/00123/2026.db"));
    // What the demo's making leaves is narrow from the start.
    for (const QString& path : {data, d.filePath(QStringLiteral("firms")), d.filePath(QStringLiteral("firms/00123")), year,
                                d.filePath(QStringLiteral("central.db"))})
        EXPECT_TRUE(ownerOnly(path)) << path.toStdString();

    // As an older server and a shell redirect left them.
    const QFileDevice::Permissions folder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions file = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    {
        QFile log(d.filePath(QStringLiteral("server.log")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }
    for (const QString& path : {data, d.filePath(QStringLiteral("firms")), d.filePath(QStringLiteral("firms/00123"))})
        ASSERT_TRUE(QFile::setPermissions(path, folder));
    for (const QString& path : {year, d.filePath(QStringLiteral("firms/00123/2025.db")), d.filePath(QStringLiteral("server.log"))})
        ASSERT_TRUE(QFile::setPermissions(path, file));

    auto server = serverOn(data);
    ASSERT_TRUE(server->isRunning());
    for (const QString& path : {data, d.filePath(QStringLiteral("firms")), d.filePath(QStringLiteral("firms/00123")), year,
                                d.filePath(QStringLiteral("firms/00123/2025.db")), d.filePath(QStringLiteral("server.log")),
                                d.filePath(QStringLiteral("central.db"))})
        EXPECT_TRUE(ownerOnly(path)) << path.toStdString();
    // The owner keeps his own rights on them.
    EXPECT_TRUE(QFile::permissions(year) & QFileDevice::WriteOwner);
    EXPECT_TRUE(QFile::permissions(data) & QFileDevice::ExeOwner);

    // What the server makes while it runs is narrow too.
    const ServerAnswer opened = openYear(*server, QStringLiteral("2027"));
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    EXPECT_TRUE(ownerOnly(d.filePath(QStringLiteral("firms/00123/2027.db"))));
}

TEST(DataFolder, AYearWhoseOpeningWasCutShortIsGoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = demoFolder(dir);
    const QDir firm(QDir(data).filePath(QStringLiteral("firms/00123")));
    // Killed right after the file was made; killed after some tables but before its mark.
    {
        QFile empty(firm.filePath(QStringLiteral("2027.db")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    {
        sql::Database partial(firm.filePath(QStringLiteral("2028.db")));
        partial.execute(QStringLiteral("CREATE TABLE r_nalog(auto TEXT)"));
    }
    // Killed after its mark, before the year was listed: complete, and kept for its request.
    {
        sql::Database complete(firm.filePath(QStringLiteral("2029.db")));
        complete.execute(QStringLiteral("CREATE TABLE _zuv_meta(key TEXT PRIMARY KEY, value TEXT)"));
        complete.execute(QStringLiteral("INSERT INTO _zuv_meta(key, value) VALUES('opened_from', '0')"));
    }

    // A folder of a firm this server does not know is nobody's opening.
    const QDir unknown(QDir(data).filePath(QStringLiteral("firms/00999")));
    ASSERT_TRUE(QDir().mkpath(unknown.path()));
    {
        QFile empty(unknown.filePath(QStringLiteral("2027.db")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }

    auto server = serverOn(data);
    ASSERT_TRUE(server->isRunning());
    EXPECT_TRUE(QFileInfo::exists(unknown.filePath(QStringLiteral("2027.db"))));
    EXPECT_FALSE(QFileInfo::exists(firm.filePath(QStringLiteral("2027.db"))));
    EXPECT_FALSE(QFileInfo::exists(firm.filePath(QStringLiteral("2028.db"))));
    EXPECT_TRUE(QFileInfo::exists(firm.filePath(QStringLiteral("2029.db"))));
    EXPECT_TRUE(QFileInfo::exists(firm.filePath(QStringLiteral("2026.db"))));

    const ServerAnswer again = openYear(*server, QStringLiteral("2027"));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body.value(QStringLiteral("created")).toBool());
    EXPECT_GT(again.body.value(QStringLiteral("created_tables")).toInt(), 0);
}

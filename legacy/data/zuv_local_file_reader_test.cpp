/*
 * Checks zuvReadLocalFile against real files in a temporary folder that is removed when the test
 * ends. The helpers build the request and the file content; the tests then cover the replies, both
 * sides of the size limit, and the names and operations that must throw.
 */
#include "legacy/data/zuv_local_file_reader.h"

#include "legacy/data/data_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

QJsonObject ask(const char* operation, const QString& name)
{
    return zuvReadLocalFile({{QStringLiteral("operation"), QString::fromLatin1(operation)}, {QStringLiteral("name"), name}});
}

// A failed ASSERT leaves only this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ZuvReadLocalFile, AnswersExistsIsdirAndRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    writeFile(file, "Šta");
    EXPECT_EQ(ask("exists", file), (QJsonObject{{QStringLiteral("value"), true}}));
    EXPECT_EQ(ask("exists", dir.filePath(QStringLiteral("none"))), (QJsonObject{{QStringLiteral("value"), false}}));
    EXPECT_EQ(ask("isdir", dir.path()).value(QStringLiteral("value")).toBool(), true);
    EXPECT_EQ(ask("isdir", file).value(QStringLiteral("value")).toBool(), false);
    const QJsonObject read = ask("read", file);
    EXPECT_TRUE(read.value(QStringLiteral("found")).toBool());
    // Content travels as base64, so decoding must give back the same four UTF-8 bytes, two of them
    // for Š.
    EXPECT_EQ(QByteArray::fromBase64(read.value(QStringLiteral("bytes")).toString().toLatin1()), QByteArray("Šta"));
    EXPECT_EQ(read.value(QStringLiteral("error")).toInt(), 0);
    const QJsonObject missing = ask("read", dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(missing.value(QStringLiteral("found")).toBool());
    EXPECT_EQ(missing.value(QStringLiteral("error")).toInt(), 2);
    // A blank name is answered like a missing file, not thrown.
    EXPECT_EQ(ask("read", QStringLiteral("  ")).value(QStringLiteral("error")).toInt(), 2);
}

TEST(ZuvReadLocalFile, SizeLimitIsEightMebibytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    // 8388608 is 8 * 1024 * 1024, the largest size still accepted; the second write replaces the
    // file with one a single byte longer, which must throw.
    writeFile(file, QByteArray(8388608, 'x'));
    EXPECT_TRUE(ask("read", file).value(QStringLiteral("found")).toBool());
    writeFile(file, QByteArray(8388609, 'x'));
    EXPECT_EQ(errorOf([&] { ask("read", file); }), QStringLiteral("Lokalni fajl prelazi ograničenje od 8 MiB"));
}

TEST(ZuvReadLocalFile, RefusesUnresolvedNamesAndOperations)
{
    EXPECT_EQ(errorOf([] { ask("write", QStringLiteral("a")); }), QStringLiteral("Nepodržana lokalna operacija čitanja"));
    // Covers the PATH_ prefix in both letter cases and with both slashes, a URL scheme, and an
    // embedded null character.
    for (const QString& name : {QStringLiteral("PATH_SYS/x.ini"), QStringLiteral("path_doc\\a"),
                                QStringLiteral("http://x/y"), QStringLiteral("a") + QChar(0)})
        EXPECT_EQ(errorOf([&] { ask("exists", name); }), QStringLiteral("Nerazrešena lokalna putanja fajla"));
}

} // namespace
} // namespace zuv

// The libraries the first window never calls are not among those the dynamic loader maps at the
// program's start; each is opened when it is first used.

#include "platform/zuv_on_demand.h"

#include "testing/zuv_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString output(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The libraries an ELF file names in its dynamic section.
QStringList needed(const QString& file)
{
    QStringList names;
    static const QRegularExpression entry(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^]]+)\])"));
    for (auto found = entry.globalMatch(output(QStringLiteral("readelf"), {QStringLiteral("-d"), file})); found.hasNext();)
        names << found.next().captured(1);
    return names;
}

// Every library the loader maps for the program, by name.
QStringList loaded(const QString& program)
{
    QStringList names;
    static const QRegularExpression line(QStringLiteral(R"(^\s*(\S+\.so[.\d]*))"), QRegularExpression::MultilineOption);
    for (auto found = line.globalMatch(output(QStringLiteral("ldd"), {program})); found.hasNext();)
        names << found.next().captured(1).section(u'/', -1);
    return names;
}

} // namespace

TEST(OnDemandLibraries, TheProgramStartsWithoutTheLibrariesItOpensOnFirstUse)
{
    const QString build = zuv::test::buildDir();
    const QString program = build + QStringLiteral("/host/zuv_web");
    const QStringList onFirstUse{
        // mail messages, the secret service and what they pull in
        "libgmime", "libgpgme", "libassuan", "libsecret", "libgobject", "libgio", "libgmodule", "libffi", "libmount",
        "libblkid", "libselinux",
        // servers and mail boxes, barcodes, signatures
        "libcurl", "libzint", "libsodium",
        // databases
        "libsqlite3"};
    const QStringList direct = needed(build + QStringLiteral("/libzuv_app.so")) + needed(program);
    ASSERT_TRUE(direct.contains(QStringLiteral("libzuv_app.so"))) << direct.join(u' ').toStdString();
    const QStringList all = loaded(program);
    ASSERT_TRUE(all.contains(QStringLiteral("libzuv_app.so"))) << all.join(u' ').toStdString();
    // GLib itself stays: Qt Core is linked with it.
    EXPECT_TRUE(all.contains(QStringLiteral("libglib-2.0.so.0")));
    const auto openedOnFirstUse = [&onFirstUse](const QStringList& names) {
        QStringList found;
        for (const QString& name : names) {
            if (std::any_of(onFirstUse.begin(), onFirstUse.end(),
                            [&name](const QString& library) { return name.startsWith(library + u'-') || name.startsWith(library + u'.'); }))
                found << name;
        }
        return found.join(u' ').toStdString();
    };
    EXPECT_EQ(openedOnFirstUse(direct), "");
    EXPECT_EQ(openedOnFirstUse(all), "");
}

TEST(OnDemandLibraries, AWithheldLibraryIsMissingWhileAnOpenedOneStaysOpen)
{
    EXPECT_TRUE(zuv::zuvOnDemandWithhold("libzuv-withheld-by-a-test.so.1"));
    EXPECT_EQ(zuv::zuvOnDemandSymbol("libzuv-withheld-by-a-test.so.1", "anything"), nullptr);

    ASSERT_NE(zuv::zuvOnDemandSymbol("libz.so.1", "zlibVersion"), nullptr);
    EXPECT_FALSE(zuv::zuvOnDemandWithhold("libz.so.1"));
    EXPECT_NE(zuv::zuvOnDemandSymbol("libz.so.1", "zlibVersion"), nullptr);
}

TEST(OwnModule, IsOpenedFromTheFolderOfTheCodeThatAsksAndAMissingOneIsNull)
{
    // Built beside this program and not linked into it: found only by the folder of the code.
    const auto answer = zuv::zuvOwnModule<int (*)()>("libzuv_platform_test_module.so", "zuvTestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(zuv::zuvOwnModuleSymbol("libzuv_platform_test_module.so", "noSuchFunction"), nullptr);
    EXPECT_EQ(zuv::zuvOwnModuleSymbol("libzuv_no_such_module.so", "zuvTestModuleAnswer"), nullptr);
}

TEST(OwnModule, OneThatTheProgramLinksIsTakenAsLoaded)
{
    EXPECT_NE(zuv::zuvOwnModuleSymbol("libc.so.6", "malloc"), nullptr);
}

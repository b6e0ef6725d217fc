// The demo's help as `./run` serves it: every screen of the topic file table and every module of
// the selector has its page in the index and its files, and the module pages name the keys that
// work there.

#include "appserver/demo/demo_help_test_support.h"
#include "testing/zuv_server_process.h"
#include "ui/help/document/zuv_help_topic_files.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zuv;
using zuv::test::ZuvServerProcess;

TEST(DemoHelp, EveryScreenOfTheTopicTableHasItsPage)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString folder = server.dataDir() + QStringLiteral("/assets/DOC/Help/");
    QStringList repeated;
    const QHash<QString, QString> titles = zuv::test::demoHelpTitles(folder, &repeated);
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(repeated, QStringList()) << "each topic is listed once";
    const QList<ZuvHelpFileRow> table = zuvHelpFileTable();
    ASSERT_GT(table.size(), 200);
    for (const ZuvHelpFileRow& row : table) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_FALSE(titles.value(row.canonicalId).trimmed().isEmpty());
        for (const char* extension : {".rtf", ".pdf"})
            EXPECT_GT(QFile(folder + zuvHelpBaseName(row.canonicalId) + QString::fromLatin1(extension)).size(), 0) << extension;
    }
    // Every module of the selector has its page, the ones outside the table too.
    for (const char* code : {"F", "R", "K", "Z", "f", "r", "e", "o", "x", "sifarnici"}) {
        const QString id = zuvHelpCanonicalId(QStringLiteral("module:") + QString::fromLatin1(code));
        EXPECT_FALSE(titles.value(id).isEmpty()) << code;
        EXPECT_GT(QFile(folder + zuvHelpBaseName(id) + QStringLiteral(".pdf")).size(), 0) << code;
    }
    // Titles made from the file names read as the screens write them.
    const std::pair<const char*, const char*> made[] = {{"dictionary:racuni_stavke", "Šifarnik tekući računi"},
                                                        {"dictionary:magacini", "Šifarnik magacini o.j."},
                                                        {"eknjizenje.advances", "eKnjiženje avansi"},
                                                        {"rob.kontiranje.report", "Izveštaj o pripremljenom kontiranju"}};
    for (const auto& [raw, title] : made)
        EXPECT_EQ(titles.value(zuvHelpCanonicalId(QString::fromLatin1(raw))), QString::fromUtf8(title)) << raw;

    // A new order or document is made by Insert in both modules; F4 does nothing there.
    for (const char* module : {"module:R", "module:F"}) {
        QFile rtf(folder + zuvHelpBaseName(zuvHelpCanonicalId(QString::fromLatin1(module))) + QStringLiteral(".rtf"));
        ASSERT_TRUE(rtf.open(QIODevice::ReadOnly)) << module;
        const QByteArray text = rtf.readAll();
        EXPECT_TRUE(text.contains("tasterom Insert")) << module;
        EXPECT_TRUE(text.contains("\\fs24 Insert}")) << module << ": the key table names Insert";
        EXPECT_FALSE(text.contains("\\fs24 F4}")) << module;
    }
}

TEST(DemoHelp, TheFirmChoicesPageNamesOnlyKeysThatWorkThere)
{
    // Esc in the firm choice leaves nobody logged out: the page sends the user to "Odjava" instead.
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QFile rtf(server.dataDir() + QStringLiteral("/assets/DOC/Help/") + zuvHelpBaseName(zuvHelpCanonicalId(QStringLiteral("app.firm_selection")))
              + QStringLiteral(".rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray text = rtf.readAll();
    EXPECT_TRUE(text.contains("\\fs24 Enter}"));
    EXPECT_FALSE(text.contains("\\fs24 Esc}"));
    EXPECT_TRUE(text.contains("Odjava"));
}

TEST(DemoHelp, KasasSettingsDialogsHaveTheirPagesInTheSignedTree)
{
    // F1 in these dialogs asks for their frames' geometry ids, which the topic table does not hold:
    // without a page of their own the reader could only say the file is not in the signed list.
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString folder = server.dataDir() + QStringLiteral("/assets/DOC/Help/");
    const QHash<QString, QString> titles = zuv::test::demoHelpTitles(folder, nullptr);
    for (const char* id : {"pos-fiscal-settings", "pos-fiscal-device-parameters", "pos-shortcut-settings", "pos-shortcut-items-settings",
                           "pos-shortcut-articles"}) {
        const QString canonical = zuvHelpCanonicalId(QString::fromLatin1(id));
        EXPECT_FALSE(titles.value(canonical).isEmpty()) << id;
        EXPECT_GT(QFile(folder + zuvHelpBaseName(canonical) + QStringLiteral(".pdf")).size(), 0) << id;
    }
}

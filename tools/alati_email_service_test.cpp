// The e-mail of a file: the client started by an argument vector from PATH (a fake xdg-email that
// records what it got), the folder opened after it, the defaults filling empty fields, and the
// private folder of attachments with safe names.

#include "tools/alati_email_service.h"

#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

class AlatiEmail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldPath = qgetenv("PATH");
        for (const char* tool : {"xdg-email", "xdg-open"}) {
            QFile script(m_dir.filePath(QString::fromLatin1(tool)));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // Writes one argument per line into a file beside the script, so an argument with a
            // line break takes two lines. Each run overwrites the record of the one before.
            script.write(QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"") + m_dir.filePath(QString::fromLatin1(tool)).toUtf8()
                         + ".args\"\n");
            script.close();
            // Without the execute right the program could not be started from PATH.
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
        qputenv("PROGRAMDATA", m_dir.filePath(QStringLiteral("programdata")).toUtf8());
        // The tests expect the folder to be opened by xdg-open, which happens only when the file
        // manager service does not answer.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // PATH alone is put back; the other variables are set anew by the next SetUp.
    void TearDown() override { qputenv("PATH", m_oldPath); }
    QStringList recorded(const char* tool)
    {
        QFile f(m_dir.filePath(QString::fromLatin1(tool) + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // A program that has not run yet gives an empty list, which lets the tests poll. Dropping
        // empty parts removes the piece after the last line break, but would also hide an empty
        // argument.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace

TEST_F(AlatiEmail, TheClientGetsItsArgumentsAndTheFolderIsOpened)
{
    AlatiEmailService::saveSettings({.defaultTo = QStringLiteral("knjigovodja@example.invalid"), .defaultSubject = QStringLiteral("Izveštaj")});
    const QString file = AlatiEmailService::writeAttachment(QStringLiteral("../x.pdf"), "%PDF-1.4");
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("x.pdf"));
    EXPECT_EQ(QFileInfo(file).absolutePath(), AlatiEmailService::attachmentFolder());
    // 0600 and 0700: Qt's user, group and other bits.
    EXPECT_EQ(int(QFile::permissions(file) & 0x0777), 0x0600);
    EXPECT_EQ(int(QFile::permissions(AlatiEmailService::attachmentFolder()) & 0x0777), 0x0700);

    // The empty subject must take the default, the body must arrive as one argument with its shell
    // characters untouched, and the recipient must lose its spaces and, as it begins with a dash,
    // come after the "--".
    awaitTask(AlatiEmailService::sendFileByEmail(file, QString(), QStringLiteral("Poštovani; $(rm -rf /)"), QStringLiteral(" -x@example.invalid ")));
    // The programs run detached and write in their own time, so the test polls for up to 10
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("xdg-email").size() >= 6 && !recorded("xdg-open").isEmpty(); }, 10000));
    EXPECT_EQ(recorded("xdg-email"), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("Izveštaj"),
                                                  QStringLiteral("--body"), QStringLiteral("Poštovani; $(rm -rf /)"), QStringLiteral("--"),
                                                  QStringLiteral("-x@example.invalid")}));
    EXPECT_EQ(recorded("xdg-open"), QStringList{AlatiEmailService::attachmentFolder()});
}

TEST_F(AlatiEmail, AnEmptyRecipientTakesTheDefaultAndNamesAreMadeSafe)
{
    AlatiEmailService::saveSettings({.defaultTo = QStringLiteral("podrazumevani@example.invalid")});
    // mailArguments fills in no defaults, even though one is saved here; that is the work of
    // sendFileByEmail, tested below.
    EXPECT_EQ(AlatiEmailService::mailArguments(QString(), QString(), QString()), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--")}));
    EXPECT_EQ(AlatiEmailService::safeAttachmentName(QStringLiteral("..\\..\\a:b*.xlsx")), QStringLiteral("a_b_.xlsx"));
    // Nothing is left once the leading dots are removed, so the fallback name is used.
    EXPECT_EQ(AlatiEmailService::safeAttachmentName(QStringLiteral("..")), QStringLiteral("prilog"));
    const QString file = AlatiEmailService::writeAttachment(QStringLiteral("bilans.xlsx"), "PK");
    awaitTask(AlatiEmailService::sendFileByEmail(file, QString(), QString(), QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("xdg-email").size() >= 3; }, 10000));
    EXPECT_EQ(recorded("xdg-email").last(), QStringLiteral("podrazumevani@example.invalid"));
}

TEST_F(AlatiEmail, TheToolsIniIsMadeWithTheDefaultsAndItsOtherSectionsKept)
{
    const QString ini = AlatiEmailService::getZuvAlatiIniFile();
    EXPECT_EQ(ini, m_dir.filePath(QStringLiteral("programdata/ZUVWEB/Data/ZUVALATI.INI")));
    EXPECT_FALSE(QFileInfo::exists(ini));
    const QString file = AlatiEmailService::writeAttachment(QStringLiteral("sken.pdf"), "%PDF-1.4");
    // No INI exists yet; the send makes it while loading its settings.
    awaitTask(AlatiEmailService::sendPdfByEmail(file, QString()));
    QFile made(ini);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(made.readAll()), QStringLiteral("[EMAIL]\nemail_mode=default_client\ndefault_to=\ndefault_subject=PDF dokument\n"
                                                             "default_body=U prilogu šaljem PDF dokument.\nopen_folder_after_email=1\n"));
    made.close();
    // With no recipient the full record has six lines: the encoding option, two for the subject,
    // two for the body, and the "--".
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("xdg-email").size() >= 6 && !recorded("xdg-open").isEmpty(); }, 10000));
    EXPECT_EQ(recorded("xdg-email").mid(0, 5), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("PDF dokument"),
                                                            QStringLiteral("--body"), QStringLiteral("U prilogu šaljem PDF dokument.")}));

    // Another program's section stays; the folder is not opened when the INI says so.
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    // Written the way another program or a user might: CRLF line ends, the section name in small
    // letters, a key in capitals, spaces around the equals sign, "ne" for no, and a backslash with
    // an n for a line break.
    made.write("[SKENER]\r\nrezolucija=300\r\n[email]\r\nOPEN_FOLDER_AFTER_EMAIL = ne\r\ndefault_body=Red 1\\nRed 2\r\n");
    made.close();
    // The records of the first send must go, or the wait below would be met by old arguments and
    // the check for xdg-open would find its earlier run.
    QFile::remove(m_dir.filePath(QStringLiteral("xdg-open.args")));
    QFile::remove(m_dir.filePath(QStringLiteral("xdg-email.args")));
    const AlatiEmailSettings s = AlatiEmailService::loadSettings();
    EXPECT_FALSE(s.openFolderAfterEmail);
    EXPECT_EQ(s.defaultBody, QStringLiteral("Red 1\nRed 2"));
    awaitTask(AlatiEmailService::sendFileByEmail(file, QString(), QString(), QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("xdg-email").size() >= 5; }, 10000));
    EXPECT_TRUE(recorded("xdg-open").isEmpty());
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // The foreign section keeps its place and content with plain line feeds, while the e-mail
    // section comes back with its name in capitals and its missing keys added.
    EXPECT_TRUE(QString::fromUtf8(made.readAll()).startsWith(QStringLiteral("[SKENER]\nrezolucija=300\n[EMAIL]\nemail_mode=default_client\n")));
}

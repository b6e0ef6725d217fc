// The control and the XML export of the demo firm's statements against the real zuv_server.

#include "finance/code_lists/zuv_aop_statement_actions.h"

#include "app/session/zuv_task_wait.h"
#include "finance/code_lists/zuv_aop_calculation_run.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// The control and the export read stored values, so each test calculates the forms it needs first.
class AopStatementActions : public test::DemoServerSuite
{
protected:
    static void calculate(const char* form)
    {
        // The empty report has no callbacks, so the phases pass silently; a failed one still
        // throws out of the wait and fails the test.
        awaitTask(runZuvAopCalculation(ZuvFinancialApi(demoSession()), form,
                                       {{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"digits", 0}}, {}));
    }
};

} // namespace

TEST_F(AopStatementActions, TheControlFindsTheDemosFailedRule)
{
    calculate("BS");
    const QByteArray pdf = awaitTask(checkZuvAopForm(ZuvFinancialApi(demoSession()), "BS", "Bilans stanja"));
    QTemporaryDir dir;
    QFile file(dir.filePath("k.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess text;
    // The PDF is read back as text, because its raw bytes need not contain the words as they are
    // shown.
    text.start("pdftotext", {"-layout", file.fileName(), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains("AOP 0010 = AOP 0030")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Stop"));
    // This rule holds for the demo data, so it is left out: the report lists only what failed.
    EXPECT_FALSE(shown.contains("AOP 0010 = AOP 0001 DO AOP 0004"));
}

TEST_F(AopStatementActions, TheXmlWrittenTwiceKeepsTheEarlierFiles)
{
    calculate("BU");
    calculate("BS");
    QTemporaryDir dir;
    const ZuvFinancialApi api(demoSession());
    // The value -1 cannot come from the export, so finding it unchanged after the first run shows
    // that the question was not asked in an empty folder.
    int asked = -1;
    const auto first = awaitTask(exportZuvAopXml(api, "2026", dir.path(), [&](int n) {
        asked = n;
        return true;
    }));
    ASSERT_TRUE(first);
    // Both forms are written though the call names none, in the order in which the documents were
    // produced.
    EXPECT_EQ(*first, (QStringList{"BS_2026.XML", "BU_2026.XML"}));
    EXPECT_EQ(asked, -1);
    QProcess lint;
    // With --noout xmllint prints no document and only reports whether the files are well formed.
    lint.start("xmllint", {"--noout", dir.filePath("BS_2026.XML"), dir.filePath("BU_2026.XML")});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // Declined: nothing changes.
    EXPECT_FALSE(awaitTask(exportZuvAopXml(api, "2026", dir.path(), [](int) { return false; })));
    // Two files, as before: the refused export left neither a backup nor a new file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    const auto second = awaitTask(exportZuvAopXml(api, "2026", dir.path(), [&](int n) {
        asked = n;
        return true;
    }));
    ASSERT_TRUE(second);
    // Now both names exist already, so the question gets 2.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(aopXmlReplaceQuestion(2), "Zameniti 2 postojećih fajlova? Prethodne verzije biće sačuvane.");
    // One backup for each replaced file, and no temporary file stays behind once the writing is
    // done.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bak"}, QDir::Files).size(), 2);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

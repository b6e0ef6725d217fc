// F1 in the report editor window (the one the reports menu's "Uredi definiciju" opens) shows the
// manual on its "Editor" tab; against the real zuv_server.

#include "reports/command_help/zuv_report_manual.h"

#include "reports/editor/zuv_report_editor_window.h"
#include "reports/screens/zuv_report_job_client.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Prepares a report file on the server, a session logged in to it, and a main window whose help
// services open the manual.
class ReportEditorManual : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        // Comes first: the server and the window used below belong to the base class.
        DesktopServerTest::SetUp();
        const QString apl = QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        QDir().mkpath(apl);
        // The test opens this file by its name and later compares the editor's text with the line
        // written here. Leaving SetUp closes the file, so the line is on disk before the editor
        // loads it.
        QFile file(apl + QStringLiteral("/PRIRUCNIK69.CMD"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x := 1\n");
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        session.token = desktop.token;
        session.workServerUrl = desktop.workServerUrl;
        session.storedFirmId = desktop.firmId;
        session.posGod = desktop.posGod;
        session.userId = desktop.userId;
        session.operId = QStringLiteral("00");
        ZuvHelpServices help;
        help.reportManual = showZuvReportManual;
        // The services object is a child of the window and is deleted with it.
        ZuvHelp::give(*new ZuvServices(window.get()), help);
    }

    AppSession session;
};

// Looks through all top-level windows, because the editor has a frame of its own and the manual
// need not be below the main window. Manuals that are hidden do not count; null means none is
// shown.
ZuvReportManual* shownManual()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (ZuvReportManual* manual : top->findChildren<ZuvReportManual*>()) {
            if (manual->isVisible())
                return manual;
        }
    }
    return nullptr;
}

TEST_F(ReportEditorManual, F1InTheCodeViewOpensTheEditorTabAndEscGoesBackToTheCode)
{
    ZuvReportEditorCall call;
    call.file = QStringLiteral("PRIRUCNIK69.CMD");
    // In its frame, as "Uredi definiciju" opens it.
    ZuvReportEditorWindow* editor = openZuvReportEditorFrame(window.get(), session, call, zuvServerReportChannel());
    ASSERT_NE(editor, nullptr);
    bool loaded = false;
    QObject::connect(editor, &ZuvReportEditorWindow::loaded, [&loaded] { loaded = true; });
    editor->load();
    // Loading is asynchronous. F1 has to wait for the focus as well as for the text, since the
    // focus is expected back in the code view at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded && editor->code()->hasFocus(); }, 20000));

    QTest::keyClick(editor->code(), Qt::Key_F1);
    ZuvReportManual* manual = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (manual = shownManual()) != nullptr; }, 10000));
    EXPECT_EQ(manual->tabs()->currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == manual->chapter(0)->search(); }, 5000));
    // Lower case on purpose: the search ignores case, and one section alone mentions this key.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("f9"));
    EXPECT_EQ(manual->chapter(0)->visibleSections(), QStringList{"Debug i prekidne tačke"});
    // Esc closes the manual only; the editor keeps its text and gets the focus back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownManual(); }, 5000));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->code()->hasFocus(); }, 5000));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\n"));
    editor->close();
}

} // namespace
} // namespace zuv

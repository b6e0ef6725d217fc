// The report editor on a real X display with a window manager, against the real zuv_server: the
// keys come through the X server (xdotool) as a user's do. The test program starts its own Xvfb
// and window manager.
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/screens/zuv_report_job_client.h"
#include "testing/desktop_server_support.h"
#include "testing/zuv_x_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// What the screen shows arrives within this also on a loaded machine.
constexpr int kShown = 30000;

QList<ZuvConfirmDialog*> questionsOver(const QWidget* widget)
{
    QList<ZuvConfirmDialog*> shown;
    for (ZuvConfirmDialog* d : widget->findChildren<ZuvConfirmDialog*>())
        if (d->isVisible())
            shown.append(d);
    return shown;
}

// Keys as the X server delivers them to the window that has the input focus.
bool xKeys(const QStringList& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
    if (!xdotool.waitForStarted(5000))
        return false;
    // The program's own event loop runs meanwhile, so the keys reach it.
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, kShown) && xdotool.exitCode() == 0;
}

class ReportEditorX : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        if (!ZuvXDisplay::instance().isUp())
            GTEST_SKIP() << ZuvXDisplay::instance().unavailable().toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is missing";
        DesktopServerTest::SetUp();
        apl = QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        session.token = desktop.token;
        session.workServerUrl = desktop.workServerUrl;
        session.storedFirmId = desktop.firmId;
        session.posGod = desktop.posGod;
        session.userId = desktop.userId;
        session.operId = QStringLiteral("00");
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(apl + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name)
    {
        QFile f(apl + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

    QString apl;
    AppSession session;
};

// Where the editor is opened from: the main window itself, a dialog on it (the reports menu) or
// an inner window of the desktop.
enum class Opener { Window, DialogOnTheWindow, DesktopWindow };

class ReportEditorXClosing : public ReportEditorX, public ::testing::WithParamInterface<Opener>
{};

// Typed text marks the file changed ("*") and gives Undo; Esc asks "Nesačuvane izmene" over the
// editor and Esc in the question keeps the text; the window manager's close asks the same, and "Da"
// closes the editor, the file as it was.
TEST_P(ReportEditorXClosing, AnEditedFileAsksOverTheEditorAndClosesOnDa)
{
    write(QStringLiteral("ZATVORIX.CMD"), "x := 1\n");
    QWidget* opener = window.get();
    QPointer<ZuvDialogSurface> menu;
    if (GetParam() == Opener::DialogOnTheWindow) {
        menu = showZuvDialog(window.get(), [&](ZuvDialogSurface* parent) {
            auto* content = new QWidget(parent);
            content->setMinimumSize(300, 200);
            opener = content;
            return content;
        });
        menu->show();
    } else if (GetParam() == Opener::DesktopWindow) {
        auto* inner = new QWidget(window.get());
        inner->setGeometry(600, 400, 300, 200);
        inner->show();
        auto* scope = new ZuvWorkspaceScope(inner);
        scope->bounds = [] { return QRectF(600, 400, 300, 200); };
        opener = inner;
    }
    ZuvReportEditorCall call;
    call.file = QStringLiteral("ZATVORIX.CMD");
    QPointer<ZuvReportEditorWindow> editor = new ZuvReportEditorWindow(opener, session, call, zuvServerReportChannel());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
    bool loaded = false;
    QObject::connect(editor, &ZuvReportEditorWindow::loaded, [&loaded] { loaded = true; });
    editor->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kShown));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isActiveWindow() && editor->code()->hasFocus(); }, kShown));
    QPushButton* undo = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->text() == u"Undo")
            undo = b;
    ASSERT_TRUE(undo);
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_TRUE(xKeys({QStringLiteral("End"), QStringLiteral("y")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->code()->toPlainText().startsWith(u"x := 1y"); }, kShown)) << editor->code()->toPlainText().toStdString();
    EXPECT_TRUE(editor->lines().dirty());
    EXPECT_EQ(editor->windowTitle().toStdString(), "Editor: ZATVORIX.CMD *");
    EXPECT_TRUE(undo->isEnabled()) << "Undo after typing";

    // Esc in the code, then the window manager's close (the title bar's ×, Alt+F4).
    const std::pair<const char*, const char*> attempts[] = {{"Escape", "Escape"}, {"alt+F4", "d"}};
    for (const auto& [attempt, answer] : attempts) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(xKeys({QString::fromLatin1(attempt)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return questionsOver(editor).size() == 1; }, kShown)) << "no question over the editor";
        ZuvConfirmDialog* question = questionsOver(editor).first();
        // Seen whole inside the editor's window.
        const QRect box(question->mapTo(editor, QPoint(0, 0)), question->size());
        EXPECT_TRUE(editor->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        ASSERT_TRUE(QTest::qWaitFor([&] { return question->isAncestorOf(QApplication::focusWidget()); }, kShown));
        ASSERT_TRUE(xKeys({QString::fromLatin1(answer)}));
        if (QByteArray(answer) == "Escape") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }, kShown));
            EXPECT_TRUE(editor->code()->toPlainText().startsWith(u"x := 1y"));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, kShown)) << "the editor stays after Da";
    EXPECT_EQ(read(QStringLiteral("ZATVORIX.CMD")), QByteArray("x := 1\n"));
    if (menu)
        menu->finish();
}

INSTANTIATE_TEST_SUITE_P(Openers, ReportEditorXClosing,
                         ::testing::Values(Opener::Window, Opener::DialogOnTheWindow, Opener::DesktopWindow));

} // namespace
} // namespace zuv

int main(int argc, char** argv)
{
    return zuv::test::runXDisplayTests(argc, argv);
}

#pragma once

// What the report editor tests share: the real zuv_server, the editor opened on a file, keys and
// the dialogs over it.

#include "testing/zuv_wait_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/editor/zuv_code_colours.h"
#include "reports/editor/zuv_report_debug_dialog.h"
#include "reports/editor/zuv_debug_area_browser.h"
#include "code_lists/common/zuv_browse_export.h"
#include "app/export/zuv_export_test_support.h"
#include "reports/editor/zuv_report_parameter_editor.h"
#include "reports/host/zuv_report_host.h"
#include "reports/editor/zuv_report_section_view.h"

#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/pdf_zoom_viewer.h"

#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTableWidget>
#include <QComboBox>
#include <QToolButton>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

template<typename Predicate>
bool waitFor(Predicate done, int ms = zuv::test::kStateWaitMs)
{
    return QTest::qWaitFor(done, ms);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The movable, resizable frame the editor or the debugger is shown in, or none.
inline ZuvResizableDialog* frameOf(const QWidget* content)
{
    for (QWidget* w = content ? content->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<ZuvResizableDialog*>(w))
            return frame;
    return nullptr;
}

// The frame of `content` resized by its grip towards `box` (the grip grows the box about its
// centre, so it is dragged by half the change); answers the size the frame took.
inline QSize resizeFrame(const QWidget* content, const QSize& box)
{
    ZuvResizableDialog* frame = frameOf(content);
    auto* grip = frame ? frame->findChild<ZuvDragHandle*>(QStringLiteral("zuv-dialog-resize")) : nullptr;
    EXPECT_NE(grip, nullptr) << "a frame with its grip";
    if (!grip)
        return {};
    const QSize now = frame->box()->size();
    drag(grip, QPoint((box.width() - now.width()) / 2, (box.height() - now.height()) / 2));
    return frame->box()->size();
}

// The shown questions over a widget: inside it, and on the dialogs opened above its own frame.
QList<ZuvConfirmDialog*> questionsOver(const QWidget* widget)
{
    QList<const QWidget*> roots{widget};
    if (const ZuvDialogSurface* own = ZuvDialogSurface::of(widget)) {
        const QList<ZuvDialogSurface*> open = ZuvDialogSurface::openOn(own->target().navigator);
        for (qsizetype i = open.indexOf(own) + 1; i > 0 && i < open.size(); ++i)
            roots.append(open.at(i));
    }
    QList<ZuvConfirmDialog*> shown;
    for (const QWidget* root : roots)
        for (ZuvConfirmDialog* d : root->findChildren<ZuvConfirmDialog*>())
            if (d->isVisible())
                shown.append(d);
    return shown;
}

QString textsOf(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts.append(label->text());
    return texts.join(u'\n');
}

// The shown button with that text, once it is shown (new cards show their children after a turn).
inline QPushButton* buttonNamed(const QWidget* over, const QString& text)
{
    QPushButton* found = nullptr;
    waitFor([&] {
        for (QPushButton* b : over->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return bool(found = b);
        return false;
    }, 5000);
    return found;
}

// The menu entry of the editor with this label.
inline QAction* menuEntry(const QWidget* editor, const QString& text)
{
    for (QAction* action : editor->findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

class ReportEditorWindow : public DesktopServerTest
{
protected:
    // The test window's services, deleted with it.
    ZuvServices* services = nullptr;

    void SetUp() override
    {
        DesktopServerTest::SetUp();
        apl = QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        session.token = desktop.token;
        session.workServerUrl = desktop.workServerUrl;
        session.storedFirmId = desktop.firmId;
        session.posGod = desktop.posGod;
        session.userId = desktop.userId;
        session.operId = QStringLiteral("00");
        // The program's windows open this editor from the reports menu's "Uredi definiciju"; runs
        // go to the workstation's own report host.
        services = new ZuvServices(window.get());
        services->provide(zuvReportEditorServices());
        services->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(apl + u'/' + name).absolutePath());
        QFile f(apl + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name)
    {
        QFile f(apl + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    ZuvReportEditorWindow* open(const QString& file, ZuvReportEditorCall call = {})
    {
        call.file = file;
        ZuvReportEditorWindow* editor = openZuvReportEditorFrame(window.get(), session, call, zuvServerReportChannel());
        bool loaded = false;
        // The connection ends with this call: every later file the editor opens emits "loaded"
        // again, and a write through the reference then would land in another call's stack.
        QObject listening;
        QObject::connect(editor, &ZuvReportEditorWindow::loaded, &listening, [&loaded] { loaded = true; });
        editor->load();
        EXPECT_TRUE(waitFor([&] { return loaded; }));
        EXPECT_TRUE(editor->status()->text().isEmpty()) << editor->status()->text().toStdString();
        // Menus and layouts open in their sections, other files in the code.
        EXPECT_TRUE(waitFor([editor] { return editor->code()->hasFocus() || editor->sectionView()->hasFocus(); }))
            << editor->status()->text().toStdString();
        return editor;
    }

    // The central's MASTER password of shared programs, as the demo's notes give it.
    QString masterPassword() const
    {
        QFile demo(server->dataDir() + QStringLiteral("/DEMO.txt"));
        if (!demo.open(QIODevice::ReadOnly))
            return {};
        return QRegularExpression(QStringLiteral("MASTER lozinka centrale \\(izmena zajedničkih izveštaja\\): (\\S+)"))
            .match(QString::fromUtf8(demo.readAll()))
            .captured(1);
    }

    // The session of another operator of the firm ("01" may only view programs).
    void becomeOperator(const QString& oper)
    {
        const ZuvDesktopSession other = loginDesktopSession(*server, oper);
        session.token = other.token;
        session.userId = other.userId;
        session.operId = oper;
    }

    // Ctrl+S and, in the folder question, the scope's entry by keys.
    void saveInto(const QWidget* editor, const char* scope)
    {
        press(Qt::Key_S, Qt::ControlModifier);
        QPushButton* entry = nullptr;
        ASSERT_TRUE(waitFor([&] {
            ZuvConfirmDialog* question = questionsOver(editor).value(0);
            entry = question ? question->findChild<QPushButton*>(QStringLiteral("folder_") + QLatin1String(scope)) : nullptr;
            return entry && entry->isVisible() && question->isAncestorOf(QApplication::focusWidget());
        }));
        entry->setFocus();
        press(Qt::Key_Return);
    }

    QString apl;
    AppSession session;
};

// The editor whose runs go to the workstation's own report host, over the firm's program folder.
class ReportDebugger : public ReportEditorWindow
{
protected:
    void SetUp() override
    {
        ReportEditorWindow::SetUp();
        // Runs go to the workstation's report host, which reads the firm's programs from its folder.
        const QString folder = apl;
        auto host = std::make_shared<ZuvReportHost>(
            [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
                return zuvReportHttp(method, address, headers, body, 60000);
            },
            [folder] { return folder; });
        services->provide(zuvReportChannelServices(zuvLocalReportChannel(host)));
    }
    ZuvReportDebugDialog* debugger() const { return window->findChild<ZuvReportDebugDialog*>(); }
    // A breakpoint (F9) on the line below the caret and F5: the debugger paused there, or null.
    ZuvReportDebugDialog* runToTheNextLine()
    {
        press(Qt::Key_Down);
        press(Qt::Key_F9);
        press(Qt::Key_F5);
        ZuvReportDebugDialog* d = nullptr;
        EXPECT_TRUE(waitFor([&] { return (d = debugger()) && d->paused(); }, 30000)) << (d ? d->status().toStdString() : "no debugger");
        return d && d->paused() ? d : nullptr;
    }
    // The file opened with its document and "Debug: korak po korak" chosen: the debugger paused on
    // its first line, or null.
    ZuvReportDebugDialog* debugStepByStep(const QString& file, ZuvReportEditorWindow** editor)
    {
        *editor = openWithDocument(file);
        menuEntry(*editor, QStringLiteral("Debug: korak po korak"))->trigger();
        ZuvReportDebugDialog* d = nullptr;
        EXPECT_TRUE(waitFor([&] { return (d = debugger()) && d->paused(); }, 30000)) << (d ? d->status().toStdString() : "");
        return d && d->paused() ? d : nullptr;
    }
    // F5 from the code to the run's end, F5 again to let it go, then the debugger and the editor
    // closed; true when the run ended.
    bool runToTheEndAndClose(ZuvReportDebugDialog* d, ZuvReportEditorWindow* editor)
    {
        d->code()->setFocus();
        press(Qt::Key_F5);
        const bool finished = waitFor([&] { return d->paused() && d->question()->value(QStringLiteral("finished")).toBool(); }, 20000);
        EXPECT_TRUE(finished) << d->status().toStdString();
        if (finished)
            press(Qt::Key_F5);
        const bool ended = finished && waitFor([&] { return !d->running(); }, 20000);
        static_cast<QDialog*>(d)->reject();
        editor->close();
        return ended;
    }
    // The first work-area row of the debugger's calls tab, or null.
    static QListWidgetItem* firstAreaRow(const QListWidget* calls)
    {
        for (int i = 0; i < calls->count(); ++i)
            if (!calls->item(i)->data(Qt::UserRole + 1).toString().isEmpty())
                return calls->item(i);
        return nullptr;
    }
    ZuvReportEditorWindow* openWithDocument(const QString& file)
    {
        ZuvReportEditorCall call;
        call.document = {{QStringLiteral("vrsta"), QStringLiteral("TST")}, {QStringLiteral("sifoj"), QStringLiteral("01")},
                         {QStringLiteral("broj"), QStringLiteral("1")}};
        return open(file, call);
    }
};

} // namespace
} // namespace zuv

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
#include "ui/desktop/zuv_pdf_dialog.h"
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

// The shown questions over a widget.
QList<ZuvConfirmDialog*> questionsOver(const QWidget* widget)
{
    QList<ZuvConfirmDialog*> shown;
    for (ZuvConfirmDialog* d : widget->findChildren<ZuvConfirmDialog*>())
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
        auto* editor = new ZuvReportEditorWindow(window.get(), session, call, zuvServerReportChannel());
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->open();
        bool loaded = false;
        QObject::connect(editor, &ZuvReportEditorWindow::loaded, [&loaded] { loaded = true; });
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

} // namespace
} // namespace zuv

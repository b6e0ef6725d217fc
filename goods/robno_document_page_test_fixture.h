// The goods document page's test fixture: the goods window over the real zuv_server, shown
// offscreen, the document page opened from it, and the keys and waits its tests share.

#pragma once

#include "goods/robno_document_page.h"
#include "ui/table/zuv_table_menu_item.h"

#include "code_lists/common/zuv_row_picker.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/server/server_test_support.h"
#include "goods/rob_advances_dialog.h"
#include "goods/rob_document_edit_dialog.h"
#include "goods/rob_document_header.h"
#include "goods/rob_document_inline_table.h"
#include "goods/rob_main_inline_table.h"
#include "goods/robno_app.h"
#include "platform/sql/sqlite_db.h"
#include "platform/app_error.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/table/zuv_button_focus.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

namespace zuv::test {

inline ZuvNumber exact(const QVariant& v)
{
    return zuvTryParseNumber(v.toString()).value_or(ZuvNumber());
}

class RobnoDocumentPageTest : public test::DemoServerSuite
{
protected:
    // Every test changes the demo firm's goods, so each gets a server of its own.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        m_folders = std::make_unique<test::TempFolders>();
        ZuvTableDialogs::current().confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        m_window = test::shownWindow(QSize(1400, 900));
        (new ZuvServices(m_window.get()))->provide(RobnoServices{.prepareWindow = [](RobnoApp*) {}});
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override
    {
        m_window.reset();
        ZuvTableDialogs::current().confirm = {};
        stopServer();
    }

    static AppSession session(const QString& oper = QStringLiteral("00"))
    {
        return demoSession({.operId = oper, .firmName = test::kDemoFirmName});
    }

    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        test::runQueuedWork();
    }

    // The goods window on order OTP/2, an open order of four documents.
    void showOrderOtp2()
    {
        m_app = new RobnoApp(session());
        m_window->layout()->addWidget(m_app);
        m_app->show();
        EXPECT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); }));
        ZuvTable* kinds = m_app->list(0)->table();
        kinds->setFocus();
        key(kinds, Qt::Key_Down);
        EXPECT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading() && m_app->dokumenti().size() == 4; }));
    }

    // Gives the code `code` of the demo year's code list `table` the name `name` until the guard
    // goes, so that the later tests of this server see the stored name again.
    [[nodiscard]] auto renamed(const char* table, const char* code, const QString& name)
    {
        const QString file = s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
        const QString where = QStringLiteral(" WHERE TRIM(sifra) = '") + QLatin1StringView(code) + u'\'';
        const QString update = QStringLiteral("UPDATE ") + QLatin1StringView(table) + QStringLiteral(" SET naziv = ?") + where;
        sql::Database db(file);
        const QString stored = db.scalar(QStringLiteral("SELECT naziv FROM ") + QLatin1StringView(table) + where);
        db.execute(update, {name});
        return qScopeGuard([file, update, stored] { sql::Database(file).execute(update, {stored}); });
    }

    // The goods window on order OTP/2, its document at `row` opened with Ctrl+Enter.
    RobnoDocumentPage* openDocument(int row)
    {
        showOrderOtp2();
        ZuvTable* docs = m_app->list(2)->table();
        docs->setFocus();
        for (int i = 0; i < row; ++i)
            key(docs, Qt::Key_Down);
        key(docs, Qt::Key_Return, Qt::ControlModifier);
        RobnoDocumentPage* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            page = m_window->findChild<RobnoDocumentPage*>();
            return page && !page->loading() && page->detail();
        })) << (page ? page->errorText().toStdString() : std::string());
        return page;
    }

    // The second document's page with its header editor open, the keyboard in the partner field.
    void openHeaderEditor(RobnoDocumentPage*& page, RobDocumentEditDialog*& editor)
    {
        page = openDocument(1);
        ASSERT_NE(page, nullptr);
        page->headerCard()->editButton()->click();
        ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && !editor->busy(); }));
        ASSERT_TRUE(waitUntil([&] { return editor->field("sifpp")->hasFocus(); }));
    }

    static int columnOf(ZuvTable* t, const QString& key)
    {
        for (int i = 0; i < t->config().columns.size(); ++i) {
            if (t->config().columns[i].key == key)
                return i;
        }
        return -1;
    }

    void enter(ZuvTable* t, const QString& text)
    {
        QWidget* editor = t->cellEditor();
        ASSERT_NE(editor, nullptr);
        if (!text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
        }
        key(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !t->isBusy(); }));
    }

    // Insert on the items, the article's code typed and taken: the keyboard goes on to its quantity.
    void newItemOf(ZuvTable* grid, const QString& code)
    {
        grid->setFocus();
        key(grid, Qt::Key_Insert);
        ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow(); }));
        enter(grid, code);
    }

    // Tab from where the keyboard is until `target` holds it; false when a whole round missed it.
    bool tabTo(QWidget* target)
    {
        for (int step = 0; step < 40 && QApplication::focusWidget() != target; ++step) {
            if (!QApplication::focusWidget())
                return false;
            key(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }

    // Every widget a Tab round from the items reaches, in order, until the keyboard is back.
    QList<QWidget*> tabRound(RobnoDocumentPage* page)
    {
        QList<QWidget*> reached;
        page->table()->setFocus();
        test::runQueuedWork();
        QWidget* start = QApplication::focusWidget();
        for (int step = 0; step < 40 && QApplication::focusWidget(); ++step) {
            key(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || now == start || reached.contains(now))
                break;
            reached.append(now);
        }
        return reached;
    }

    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    RobnoApp* m_app = nullptr;
};

} // namespace zuv::test

// The finance window's test fixture: the window over the real zuv_server, shown offscreen, and the
// keys and waits its tests share.

#pragma once

#include "finance/finansijsko_app.h"
#include "finance/fin_ai_assistant_dialog.h"
#include "finance/fin_collapsible_group.h"
#include "finance/fin_open_items_dialog.h"
#include "finance/fin_periodic_page.h"
#include "finance/fin_sef_document_dialog.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/server/server_test_support.h"
#include "app/server/zuv_ini_repository.h"
#include "code_lists/code_list_test_support.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_dialogs.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"

#include "app/desktop/zuv_module_menu.h"
#include "finance/finansijsko_services.h"
#include "ui/desktop/zuv_services.h"

#include <QAction>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>


namespace zuv::fintest {

using test::dialogButton;
using test::waitUntil;
using test::ZuvServerProcess;

class FinansijskoAppTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ZuvTableDialogs::current().confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        m_session = demoSession({.firmName = test::kDemoFirmName});
        ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp", "s_pp", "s_mag"}));
        m_window = test::shownWindow(QSize(1400, 900));
        new QVBoxLayout(m_window.get());
        m_services = new ZuvServices(m_window.get());
        give({});
        // The reports menus send their requests to the workstation's own report host.
        m_services->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    }
    // The services the test's window gives the finance window; the window's own sizing stays out.
    void give(FinansijskoServices services)
    {
        if (!services.prepareWindow)
            services.prepareWindow = [](FinansijskoApp*) {};
        m_services->provide(std::move(services));
    }
    void TearDown() override
    {
        m_app = nullptr;
        m_services = nullptr;
        m_window.reset();
        ZuvTableDialogs::current().confirm = {};
        test::closeFirmLocalLists();
    }

    FinansijskoApp* open()
    {
        m_app = new FinansijskoApp(m_session);
        m_window->layout()->addWidget(m_app);
        m_app->show();
        EXPECT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->types().isEmpty(); })) << m_app->notice().toStdString();
        return m_app;
    }
    ZuvTable* table(int grid) const { return m_app->table(grid); }
    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        // Runs what the key posted (a queued slot, a layout pass) before the test reads the screen.
        QCoreApplication::processEvents();
    }
    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([this] {
            return !m_app->loading() && !m_app->busy() && !table(0)->isBusy() && !table(1)->isBusy() && !table(2)->isBusy();
        }));
        // A reload the finished call posted starts here, and is waited for too.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([this] { return !m_app->loading(); }));
    }
    // Types into the open cell and accepts it.
    void enter(int grid, const QString& text)
    {
        QWidget* editor = table(grid)->cellEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitUntil([editor] { return editor->isVisible(); }));
        if (!text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
        }
        key(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !table(grid)->isBusy(); }));
    }
    QString editKey(int grid) const
    {
        const int c = table(grid)->editColumn();
        return c < 0 ? QString() : table(grid)->config().columns[c].key;
    }
    // Enters into the cells of a new item up to its last cell, each by its key.
    void typeItem(const QMap<QString, QString>& values)
    {
        for (int guard = 0; guard < 20 && table(2)->hasNewRow() && table(2)->editColumn() >= 0; ++guard) {
            if (!table(2)->errorText().isEmpty())
                return;
            const QString k = editKey(2);
            enter(2, values.value(k));
        }
    }
    // Selects the kind by its code with the arrow keys.
    void selectKind(const QString& vnal)
    {
        table(0)->setFocus();
        for (int guard = 0; guard < 20 && finText(m_app->types().value(m_app->selected(0)), QStringLiteral("VNAL")) != vnal; ++guard) {
            key(table(0), Qt::Key_Down);
            waitIdle();
        }
        ASSERT_EQ(finText(m_app->types().value(m_app->selected(0)), QStringLiteral("VNAL")), vnal);
        waitIdle();
    }
    // A new order of the kind (20 unless named) with this number, selected.
    // The date is typed as ddMMyyyy; empty takes the window's own.
    void newOrder(const QString& number, const QString& date = {}, const QString& kind = QStringLiteral("20"))
    {
        ASSERT_NO_FATAL_FAILURE(selectKind(kind));
        table(1)->setFocus();
        key(table(1), Qt::Key_Insert);
        ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
        enter(1, number);
        enter(1, date);
        ASSERT_TRUE(waitUntil([this] { return !table(1)->hasNewRow(); })) << table(1)->errorText().toStdString();
        waitIdle();
        ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), number);
    }
    void newItem()
    {
        table(2)->setFocus();
        key(table(2), table(2)->displayedCount() == 0 ? Qt::Key_Insert : Qt::Key_Down);
        ASSERT_TRUE(waitUntil([this] { return table(2)->hasNewRow(); }));
    }

    static test::ServerAnswer post(const QString& path, const QJsonObject& body)
    {
        return test::firmPost(s_server->url(), path, body, s_token);
    }
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // An order of kind 20 written straight through the server, with its items.
    static void serverOrder(const QString& nalog, const QList<QJsonObject>& items)
    {
        ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", nalog}, {"datum", "15.03.2026"}}).status,
                  200);
        for (const QJsonObject& values : items)
            ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavka/save"),
                           {{"vnal", "20"}, {"nalog", nalog}, {"mode", "append"}, {"rbr", 0}, {"revision", orderRead(nalog)["revision"]}, {"values", values}})
                          .status,
                      200);
    }
    // The order's items as another workstation reads them: rows and revision.
    static QJsonObject orderRead(const QString& nalog)
    {
        return test::firmGet(s_server->url(), QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", nalog}}, s_token).body;
    }
    // The first of the texts an open dialog of the window shows as a label, waited for; empty when
    // none showed.
    QString shownLabel(const QStringList& texts)
    {
        QString shown;
        waitUntil(
            [&] {
                for (ZuvDialogSurface* surface : m_window->findChildren<ZuvDialogSurface*>()) {
                    if (surface->isFinished())
                        continue;
                    for (QLabel* l : surface->findChildren<QLabel*>())
                        if (texts.contains(l->text()))
                            shown = l->text();
                }
                return !shown.isEmpty();
            },
            30000);
        return shown;
    }
    void selectOrder(const QString& nalog)
    {
        ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
        table(1)->setFocus();
        key(table(1), Qt::Key_Home, Qt::ControlModifier);
        waitIdle();
        for (int guard = 0; guard < 50 && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) != nalog; ++guard) {
            key(table(1), Qt::Key_Down);
            waitIdle();
        }
        ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), nalog);
        waitIdle();
    }

    // "Periodične obrade" → "Zatvaranje klasa" from the orders' menu; the page once its dialog shows it.
    void openClosing(FinPeriodicPage*& page)
    {
        QMenu* menu = m_app->menuButton(1)->menu();
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        QAction* closing = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == u"Periodične obrade")
                for (QAction* b : a->menu()->actions())
                    if (b->text() == u"Zatvaranje klasa")
                        closing = b;
        ASSERT_NE(closing, nullptr);
        ASSERT_TRUE(closing->isEnabled());
        closing->trigger();
        ASSERT_TRUE(waitUntil([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
            page = surface ? surface->findChild<FinPeriodicPage*>() : nullptr;
            return page != nullptr && page->isVisible();
        }));
    }

    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    FinansijskoApp* m_app = nullptr;
    ZuvServices* m_services = nullptr;
};

} // namespace zuv::fintest

#pragma once

// The VAT page's tests against the real zuv_server share this fixture: a server of their own, a
// shown window, the demo firm's programs from the served tree, and the keys the user presses
// (months chosen, questions answered, reports opened).

#include "vat/pdv_page.h"

#include "platform/sql/sqlite_db.h"
#include "reports/host/zuv_disk_sources.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_xml_dialog.h"
#include "vat/pdv_config_dialog.h"
#include "vat/pdv_position_selector.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_records.h"
#include "vat/books/pdv_table_export.h"
#include "vat/pdv_api.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/workflow/pdv_workflow_runtime.h"
#include "testing/zuv_server_process.h"
#include "app/export/zuv_export_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_reader.h"
#include "ui/help/zuv_help_repository.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QVBoxLayout>

#include "vat/pdv_test_support.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zuv::pdv_page_test {

using zuv::test::ZuvServerProcess;

inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// An approval renders every book with rows into the period's archive, on a worker.
constexpr int kApprovalMs = 180000;

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    return pdv_test::waitUntil(condition, milliseconds);
}

class PdvPageTest : public test::DemoServerSuite
{
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        qputenv("LOCALAPPDATA", m_home.path().toUtf8());
        qputenv("APPDATA", m_home.path().toUtf8());
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), m_home.filePath(s("export"))));
        m_window = zuv::test::shownWindow(QSize(1300, 860));
    }
    void TearDown() override
    {
        m_pages.clear();
        m_window.reset();
        qunsetenv("LOCALAPPDATA");
        qunsetenv("APPDATA");
        stopServer();
    }

    static void setParticipation(const char* code)
    {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
        db.execute(s("UPDATE fglobal SET gz_br_ppp = ? WHERE id = '*'"), {s(code)});
    }
    PdvPageEnvironment environment() const
    {
        PdvPageEnvironment e;
        const QString assets = s_server->dataDir() + s("/assets");
        e.programs = [assets](const AppSession& session) -> std::shared_ptr<ZuvSources> {
            return std::make_shared<ZuvDiskSources>(assets + s("/APL"), session.firmId(), session.userId);
        };
        e.readSystem = [assets](const AppSession&, const QString& name) {
            QFile f(assets + s("/SYS/") + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        e.aplFolder = [assets] { return assets + s("/APL"); };
        e.sysFolder = [assets] { return assets + s("/SYS"); };
        e.draftFolder = m_home.filePath(s("drafts"));
        return e;
    }
    // The demo firm's session as opening the firm leaves it: with its tax number from the register,
    // which an approval is sealed in.
    static AppSession demoSession(test::DemoSessionOptions options = {})
    {
        if (options.firmPib.isEmpty())
            options.firmPib = sql::Database(s_server->centralDatabase()).scalar(s("SELECT pib FROM firms WHERE firm_id = '00123'")).trimmed();
        return test::DemoServerSuite::demoSession(options);
    }
    PdvPage* open(const test::DemoSessionOptions& options = {})
    {
        auto* page = new PdvPage(demoSession(options), environment(), m_window.get());
        page->resize(m_window->size());
        page->show();
        m_pages.emplace_back(page);
        EXPECT_TRUE(waitUntil([&] { return !page->settingsLoading() && !page->checking() && page->archivesLoaded(); }))
            << page->settingsError().toStdString() << page->status().toStdString();
        return page;
    }
    // The shown dialog of its kind.
    ZuvConfirmDialog* question()
    {
        ZuvConfirmDialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (ZuvConfirmDialog* d : m_window->findChildren<ZuvConfirmDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        }));
        return found;
    }
    // Presses the dialog's action by its key: focus on it, Enter.
    void answer(const char* text)
    {
        ZuvConfirmDialog* dialog = question();
        ASSERT_NE(dialog, nullptr);
        for (QAbstractButton* action : dialog->actions())
            if (action->text() == s(text)) {
                action->setFocus();
                QTest::keyClick(action, Qt::Key_Return);
                EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible() || dialog->isHidden(); }, 5000));
                return;
            }
        ADD_FAILURE() << "no action " << text;
    }
    static void press(QWidget* w)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    // A month chosen from the selector by keys.
    static void chooseMonth(PdvPage* page, int month)
    {
        QComboBox* selector = page->periodSelector();
        selector->setFocus();
        QTest::keyClick(selector, Qt::Key_Home);
        for (int i = 1; i < month; ++i)
            QTest::keyClick(selector, Qt::Key_Down);
        EXPECT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));
    }
    bool calculated(PdvPage* page)
    {
        // A page that has just ended a run takes the next press once it is idle again.
        if (!waitUntil([&] { return page->mainButton()->isEnabled() && !page->busy() && !page->checking(); }))
            return false;
        const QString before = page->status();
        press(page->mainButton());
        // The start check runs at once and the calculation follows it; on a loaded machine the
        // answer may already be on the page when it is first looked at.
        return waitUntil([&] { return page->checking() || page->busy() || page->status() != before; })
               && waitUntil([&] { return !page->busy() && !page->checking(); }, 120000);
    }
    // A book row's menu by the keyboard's menu key, as the system delivers it, on the row chosen
    // first; null when none opens.
    static ZuvTableMenu* openRowMenu(ZuvTable* table, int row)
    {
        table->setFocus();
        table->selectShownRow(row);
        const QPoint at = table->cellRect(row, 0).center();
        // The key again while the grid still winds up a menu just closed: it opens none meanwhile.
        ZuvTableMenu* menu = nullptr;
        waitUntil([&] {
            if ((menu = ZuvTableMenu::active()) && menu->isVisible())
                return true;
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, table->viewport()->mapToGlobal(at));
            QApplication::sendEvent(table->viewport(), &menuKey);
            return false;
        }, 5000);
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // The entry of the open menu whose text begins so (null when none).
    static ZuvTableMenuItem* menuEntry(ZuvTableMenu* menu, const QString& prefix)
    {
        for (ZuvTableMenuItem* item : menu->items())
            if (item->options().text.startsWith(prefix))
                return item;
        return nullptr;
    }
    // The entry taken by its keys: focused, then Enter; true once the menu has gone.
    static bool takeEntry(ZuvTableMenu* menu, const QString& prefix)
    {
        ZuvTableMenuItem* item = menuEntry(menu, prefix);
        if (!item || !item->isEntryEnabled())
            return false;
        QPointer<ZuvTableMenu> shown(menu);
        item->setFocus();
        QTest::keyClick(item, Qt::Key_Return);
        return waitUntil([&] { return !shown || !shown->isVisible(); }, 5000);
    }
    static bool closeMenu(ZuvTableMenu* menu)
    {
        QPointer<ZuvTableMenu> shown(menu);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : menu, Qt::Key_Escape);
        return waitUntil([&] { return !shown || !shown->isVisible(); }, 5000);
    }
    // "Detaljna lista prema izabranom POPDV stavu" chosen in the report list by keys: its position
    // selector once it shows (null when it does not).
    PdvPositionSelector* openPositionList(PdvPage* page)
    {
        ZuvTable* reports = page->reportList();
        reports->setFocus();
        reports->selectShownRow(int(page->reportActions().indexOf(s("POPL"))));
        QTest::keyClick(reports, Qt::Key_Return);
        PdvPositionSelector* selector = nullptr;
        waitUntil([&] { return (selector = m_window->findChild<PdvPositionSelector*>()) && selector->isVisible(); }, 20000);
        return selector && selector->isVisible() ? selector : nullptr;
    }
    static QStringList ledgerOutsideVat()
    {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        QStringList columns = db.columns(s("fin_glk"));
        for (const char* vat : {"popdv_stav", "osn_por", "osn_porp", "sef"})
            columns.removeAll(s(vat));
        QStringList out;
        for (const QStringList& r : db.query(s("SELECT %1 FROM fin_glk ORDER BY id").arg(columns.join(u','))))
            out.append(r.join(u'|'));
        return out;
    }
    static QStringList ledgerVat()
    {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
        QStringList out;
        for (const QStringList& r : db.query(s("SELECT popdv_stav, osn_por, osn_porp, sef FROM fin_glk ORDER BY id")))
            out.append(r.join(u'|'));
        return out;
    }
    // The firm filing its preliminary return early: the SEF tabs show before 2027 (the test sets
    // the preference back).
    static void fileEarly(test::DemoSessionOptions& firm)
    {
        firm.firmPib = sql::Database(s_server->centralDatabase()).scalar(s("SELECT pib FROM firms WHERE firm_id = '00123'")).trimmed();
        ASSERT_FALSE(firm.firmPib.isEmpty());
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-preliminary-early-access"), firm.firmPib));
    }
    // The SEF tab reached by the arrow on the tab bar; its link comparison, once it can be pressed.
    static QPushButton* sefLinkButton(PdvPage* page)
    {
        QTabWidget* tabs = page->findChild<QTabWidget*>();
        EXPECT_NE(tabs, nullptr);
        if (!tabs || !page->sefPage())
            return nullptr;
        tabs->tabBar()->setFocus();
        QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        auto* link = page->sefPage()->findChild<QPushButton*>(s("pdv-sef-link_compare"));
        return link && waitUntil([&] { return link->isVisible() && link->isEnabled(); }) ? link : nullptr;
    }
    // The recapitulation of the calculation on screen, filed as the period's prepared report as
    // the recapitulation dialog files it: the workstation's own run (the page's factory over the
    // served tree and this server's report context) with the dialog's options, on a worker. The
    // server runs it again when it seals and seals no recapitulation that reads otherwise.
    static void fileRecapitulation(PdvPage* page, QDate from = QDate(2026, 1, 1), QDate to = QDate(2026, 1, 31))
    {
        const AppSession session = demoSession();
        PdvWorkflowPreparation p;
        p.api = std::make_shared<PdvApi>([session] { return PdvApi::Scope::of(session); });
        p.result = std::make_shared<const PdvCalculationResult>(*page->result());
        p.from = from;
        p.to = to;
        p.aplFolder = s_server->dataDir() + s("/assets/APL");
        p.sysFolder = s_server->dataDir() + s("/assets/SYS");
        p.firmId = session.firmId();
        p.userId = session.userId;
        p.firmName = session.displayFirmName();
        p.scope = PdvDraftStore::scope(session, from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        std::atomic<bool> done = false;
        QString failure;
        std::thread worker([&] {
            try {
                const std::shared_ptr<PdvWorkflowRuntime> run = createPdvWorkflow(p);
                const QByteArray pdf = run->recap({ZuvValue(false), ZuvValue(false), ZuvValue(true), ZuvValue(false), ZuvValue(false),
                                                   ZuvValue(true), ZuvValue(false)});
                pdvStoreWorkflowReport(s("00123"), from, to, s("Rekapitulacija.pdf"), pdf, *run);
                run->dispose();
            } catch (const ZuvError& e) {
                failure = e.message();
            } catch (const AppError& e) {
                failure = e.message();
            }
            done = true;
        });
        const bool finished = waitUntil([&] { return done.load(); }, 120000);
        if (!finished)
            ADD_FAILURE() << "the recapitulation did not finish";
        worker.join();
        EXPECT_EQ(failure, QString());
    }

    // Dialogs of the test's window wear the automatic help button in their top-right corner, as in
    // the program; the returned guard takes the window's help back.
    [[nodiscard]] std::unique_ptr<test::ScopedDialogHelp> helpButtons() const
    {
        return std::make_unique<test::ScopedDialogHelp>(m_window.get());
    }
    // Whether `mark` stands clear of the shown dialog's help button, once that button is shown.
    ::testing::AssertionResult clearOfHelp(QWidget* mark) const
    {
        QWidget* help = nullptr;
        if (!waitUntil([&] {
                for (auto* b : m_window->findChildren<ZuvHelpButton*>(s("zuvHelpAutoButton")))
                    if (b->isVisible())
                        help = b;
                return help != nullptr;
            }, 5000))
            return ::testing::AssertionFailure() << "no help button shown";
        const QRect helpAt(help->mapTo(m_window.get(), QPoint(0, 0)), help->size());
        const QRect markAt(mark->mapTo(m_window.get(), QPoint(0, 0)), mark->size());
        if (helpAt.intersects(markAt))
            return ::testing::AssertionFailure() << "help at " << helpAt.x() << "," << helpAt.y() << " over " << markAt.x() << "," << markAt.y();
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir m_home;
    std::unique_ptr<QWidget> m_window;
    std::vector<std::unique_ptr<PdvPage>> m_pages;
};

} // namespace zuv::pdv_page_test

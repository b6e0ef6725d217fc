#pragma once
// The finance report screens against the running demo server: the window, session and server a
// test of these pages starts from, and the small waits and finds they share.

#include "finance/reports/fin_report_pages.h"

#include "app/server/server_test_support.h"
#include "code_lists/common/zuv_code_list_field_test_support.h"
#include "code_lists/common/zuv_row_picker.h"
#include "finance/report_output/fin_fake_mail_client.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/widgets/zuv_tool_tips.h"
#include "platform/zuv_date_display.h"
#include "reports/screens/zuv_report_presentation.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_button_busy.h"
#include "app/desktop/zuv_module_services.h"

#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QStyle>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {


// The code-list picker on screen, or none.
inline ZuvSifarnikRowsDialog* visiblePicker()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* p = qobject_cast<ZuvSifarnikRowsDialog*>(w); p && p->isVisible())
            return p;
    }
    return nullptr;
}

// The value a request sends under `key`; undefined when it sends none.
// The last row of a loaded card that has an e-invoice, or -1.
inline int lastRowWithErac(FinKarticaPage* card)
{
    int row = -1;
    for (int i = 0; i < card->rowCount(); ++i)
        if (card->rows()[i].hasErac())
            row = i;
    return row;
}

inline QJsonValue sentValue(const server::JsonFields& request, const QString& key)
{
    for (const auto& [name, value] : request)
        if (name == key)
            return value;
    return QJsonValue(QJsonValue::Undefined);
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// What the test's printers were given: the job names, and the orientation and paper of each
// printer when it was done.
struct PrintedJobs
{
    QStringList jobs;
    QList<QPageLayout::Orientation> orientations;
    QList<QPageSize::PageSizeId> sizes;
};

// A printer that writes a PDF file and says how it was set up once it is done.
class RecordingPrinter : public QPrinter
{
public:
    RecordingPrinter(const QString& file, std::shared_ptr<PrintedJobs> jobs)
        : QPrinter(QPrinter::HighResolution)
        , m_jobs(std::move(jobs))
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(file);
    }
    ~RecordingPrinter() override
    {
        m_jobs->orientations << pageLayout().orientation();
        m_jobs->sizes << pageLayout().pageSize().id();
    }

private:
    std::shared_ptr<PrintedJobs> m_jobs;
};

class FinReportScreens : public test::DemoServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        DemoServerSuite::SetUpTestSuite();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
        qputenv("PROGRAMDATA", m_dir.filePath(QStringLiteral("programdata")).toUtf8()); // the tools INI of the e-mail
        m_session = demoSession({.firmName = test::kDemoFirmName});
        m_window = test::shownWindow(QSize(1500, 900));
        new QVBoxLayout(m_window.get());
        // The test window keeps its size; the sizing has a test of its own.
        m_sizing = new ZuvServices(m_window.get());
        m_sizing->provide(FinLedgerWindowSizing{[](FinLedgerPage*) {}});
    }
    void TearDown() override
    {
        m_window.reset();
    }
    // What the viewer hands the window's archive from now on (nothing: none).
    void giveArchive(ZuvPdfDialog::ArchiveHandler archive)
    {
        if (!m_services)
            m_services = new ZuvServices(m_window.get());
        m_services->provide(ZuvPdfServices{.archive = std::move(archive)});
    }
    // "Vrati se unazad" of the finance home page, by keys.
    static void pressBack(FinHomePage* home)
    {
        auto* leave = home->findChild<QPushButton*>(QStringLiteral("finHomeBack"));
        ASSERT_NE(leave, nullptr);
        leave->setFocus();
        QTest::keyClick(leave, Qt::Key_Space);
    }
    template <typename Page>
    Page* place(Page* page)
    {
        m_window->layout()->addWidget(page);
        page->show();
        return page;
    }
    FinBrutoBilansPage* bilans()
    {
        auto* page = place(new FinBrutoBilansPage(m_session));
        EXPECT_TRUE(waitFor([page] { return !page->loading() && !page->glkPsnal().isEmpty(); })) << page->message().toStdString();
        return page;
    }
    // The parameters unfolded by their header, as the user does after a result.
    static void open(FinLedgerPage* page)
    {
        if (!page->parametersOpen())
            QTest::mouseClick(page->parametersToggle(), Qt::LeftButton);
        ASSERT_TRUE(page->parametersOpen());
    }
    // The show button pressed by the key the user presses on it.
    void runByKeys(FinLedgerPage* page)
    {
        const int before = page->runsEnded();
        open(page);
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([page, before] { return page->runsEnded() > before && !page->loading(); })) << page->message().toStdString();
    }
    sql::Database yearDb() const
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // The row of an account in the trial balance, or -1.
    static int rowOf(FinBrutoBilansPage* page, const QString& konto)
    {
        for (int i = 0; i < page->rows().size(); ++i)
            if (page->rows()[i].konto == konto)
                return i;
        return -1;
    }
    QTemporaryDir m_dir;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZuvServices> m_services;
    QPointer<ZuvServices> m_sizing;
};

} // namespace

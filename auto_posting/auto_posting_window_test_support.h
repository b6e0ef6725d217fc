#pragma once

// What the window's tests share: a real zuv_server for the suite with the demo operator's session,
// a shown window for each test with the services this program has, the firm-year's local database opened as a firm opening leaves it,
// a received invoice's row as the local register gives it to the window, and an item of a goods
// preview linked to an article.

#include "app/local_db/local_db.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_rules_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_setup_dialog.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "platform/app_error.h"
#include "app/local_db/sifarnik_repository.h"
#include "erac/register/erac_repository.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "testing/zuv_wait.h"
#include "ui/table/zuv_table.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace zuv::test {

class AutoPostingServerSuite : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        // The gateway keeps the service's reads for the whole process; each test asks the server
        // afresh, as it does when it runs alone (a fault set for a read then meets that read).
        AutoPostingRepository(session(), QStringLiteral("SEF")).refreshMetadata();
        m_folders = std::make_unique<TempFolders>();
        m_window = shownWindow(QSize(1300, 800));
        new QVBoxLayout(m_window.get());
        m_services = new ZuvServices(m_window.get());
        give(linkedServices());
    }
    void TearDown() override { m_window.reset(); }

    // The posting window's screens this test program links: the setup subsystem's; the fiscal
    // sales import, the statement dialog and the e-mail intake live above it.
    static AutoPostingServices linkedServices()
    {
        AutoPostingServices services;
        services.ruleEditor = autoPostingRuleEditorOpener();
        services.setupDialog = autoPostingSetupDialogOpener();
        services.bankAccountSetup = autoPostingBankAccountSetupOpener();
        return services;
    }
    // The test's window is given these in place of what it had; the windows in it find them.
    void give(AutoPostingServices services) { m_services->provide(std::move(services)); }
    // The test's window without any posting services, as a window the program forgot to give them.
    void takeServicesAway()
    {
        delete m_services;
        m_services = new ZuvServices(m_window.get());
    }

    // The demo firm's main operator in 2026 with these application letters.
    static AppSession session(const QString& letters = QStringLiteral("RFx"))
    {
        return demoSession({.firmName = kDemoFirmName, .apl = letters});
    }
    // The same, asking the server through `gate`, whose answers a test holds back.
    static AppSession session(const ZuvReplyGate& gate, const QString& letters = QStringLiteral("RFx"))
    {
        AppSession s = session(letters);
        s.masterServerUrl = gate.url();
        s.workServerUrl = gate.url();
        return s;
    }

    // The received invoice's row as the window's list gives it, after a sync (empty when not listed).
    QVariantMap listedInvoice(const QString& letters, const QString& id)
    {
        auto* list = new AutoPostingApp(session(letters), m_window.get());
        m_window->layout()->addWidget(list);
        list->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->loadCount() > 0 && !list->isBusy(); }, 20000)) << list->errorText().toStdString();
        list->load(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isBusy(); }, 20000));
        QVariantMap found;
        for (const QVariantMap& row : list->shownRows())
            if (row.value(QStringLiteral("id")).toString() == id)
                found = row;
        delete list;
        return found;
    }

    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    ZuvServices* m_services = nullptr; // the test window's, deleted with it
};

// The review or result of a posting run, while one is shown.
inline QDialog* shownAutoPostingBatchDialog()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == u"autoPostingBatchDialog" && d->isVisible())
            return d;
    return nullptr;
}

// Enter on every review's "Nastavi" until the result shows; its summary, then Enter closes it.
inline QString autoPostingWriteThroughReviews(AutoPostingApp* app, QStringList& reviews)
{
    QString summary;
    const bool ended = QTest::qWaitFor([&] {
        QDialog* d = shownAutoPostingBatchDialog();
        if (!d)
            return !app->isBusy() && (!app->errorText().isEmpty() || !summary.isEmpty());
        QWidget* focused = d->focusWidget();
        auto* main = qobject_cast<QPushButton*>(focused);
        if (!main || !main->isEnabled())
            return false;
        if (d->windowTitle() == u"Rezultat knjiženja") {
            if (auto* label = d->findChild<QLabel*>(QStringLiteral("autoPostingBatchSummary")))
                summary = label->text();
            QTest::keyClick(main, Qt::Key_Return);
        } else if (main->text().startsWith(u"Nastavi (") && !reviews.contains(QString::number(qintptr(d)))) {
            reviews.append(QString::number(qintptr(d)));
            QTest::keyClick(main, Qt::Key_Return);
        }
        return false;
    }, 45000);
    EXPECT_TRUE(ended) << "the write neither ended nor showed a message";
    return summary;
}

// The firm-year's local database, as after a firm opening; closed again when the guard goes.
inline auto openLocalDatabase(const AppSession& session)
{
    SifarnikRepository::resetRam();
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().clearServerSchemas();
    QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(ini.readAll()));
    LocalDb::instance().initForSession(session).waitForFinished();
    // A fresh local copy holds no order headers, whatever an earlier test's copy had caught up.
    SifarnikRepository::invalidateOrderHeaders();
    return qScopeGuard([] {
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        SifarnikRepository::resetRam();
    });
}

inline QCoro::Task<QList<EracRow>> receivedInvoices(AppSession session)
{
    const EracRepository register_(session);
    try {
        co_await register_.pullChanges(QStringLiteral("IN"), QStringLiteral("M"));
        co_return co_await register_.list(QStringLiteral("IN"), true);
    } catch (const AppError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    co_return QList<EracRow>();
}

// A received invoice's row as the local register gives it to the window.
inline QVariantMap registerRow(const AppSession& session, const QString& id)
{
    const QList<EracRow> rows = ZUV_WAIT(receivedInvoices(session));
    for (const EracRow& row : rows)
        if (row.invoiceId == id)
            return row.raw;
    return {};
}

// What a window's test reads back: a named label's text, a shown dialog by its object name, a
// button by the start of its text.
inline QString labelTextOf(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

inline QDialog* shownDialogNamed(const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
            return d;
    return nullptr;
}

inline QPushButton* buttonStarting(QWidget* root, const QString& textStart)
{
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text().startsWith(textStart))
            return b;
    return nullptr;
}

// The list's row at `index` reached with the arrows and opened with Enter; false when the
// arrows did not reach it.
inline bool openRowByKeys(AutoPostingApp* app, int index)
{
    auto* table = app->findChild<ZuvTable*>();
    table->setFocus();
    for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
        QTest::keyClick(table, app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    if (app->selectedIndex() != index)
        return false;
    QTest::keyClick(table, Qt::Key_Return);
    return true;
}

// The window of one document the list opened, once it shows; none before.
inline AutoPostingApp* shownSingleDocumentWindow(const AutoPostingApp* list)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != list && a->isSingleDocument() && a->isVisible())
            return a;
    return nullptr;
}

// Links a goods preview's item to an article, leaving a failure in *failure.
inline QCoro::Task<void> link(AutoPostingStockPreview* preview, QVariantMap row, QString code, bool* done, QString* failure)
{
    try {
        co_await preview->remember(row, code);
    } catch (const AppError& e) {
        *failure = e.message();
    }
    *done = true;
}

} // namespace zuv::test

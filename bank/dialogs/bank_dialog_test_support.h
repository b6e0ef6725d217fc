#pragma once

// What the bank screens' tests share: the demo firm's session on the suite's zuv_server, a shown
// main window given the posting window's services this program links, waiting on the screen's
// thread and one call of the automatic posting service.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_rules_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_setup_dialog.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "bank/dialogs/bank_item_rules_dialog.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "testing/zuv_wait.h"

#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace zuv::test {

inline bool bankWaitFor(const std::function<bool()>& condition, int milliseconds = 30000)
{
    return QTest::qWaitFor([&] { return condition(); }, milliseconds);
}

class BankDialogSuite : public server::test::ServerSuite
{
protected:
    void SetUp() override
    {
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
        m_folders = std::make_unique<TempFolders>();
        m_window = shownWindow(QSize(1500, 900));
        m_services = new ZuvServices(m_window.get());
        m_services->provide(linkedServices());
    }
    void TearDown() override
    {
        m_window.reset();
        ServerSuite::TearDown();
    }

    // The statement dialog and the posting setup's screens, as the program gives them.
    static AutoPostingServices linkedServices()
    {
        AutoPostingServices services;
        services.ruleEditor = autoPostingRuleEditorOpener();
        services.setupDialog = autoPostingSetupDialogOpener();
        services.bankAccountSetup = autoPostingBankAccountSetupOpener();
        services.bankStatement = bankStatementOpener();
        services.bankReconciliation = bankReconciliationOpener();
        services.bankStatementPreview = bankStatementPreviewOpener();
        return services;
    }

    static AppSession session()
    {
        return demoAppSession(*s_server, s_token,
                              {.firmName = QStringLiteral("Demo firma d.o.o."), .firmPib = QStringLiteral("101234569")});
    }

    // One operation of the service for source BANK; a failure's text goes to error.
    static ZuvRecord autoPosting(const QString& operation, const ZuvRecord& arguments, QString* error)
    {
        return ZUV_WAIT(callOf(AutoPostingRepository(session(), QStringLiteral("BANK")), operation, arguments, error));
    }

    // The BANK settings as the server holds them now.
    static QJsonObject settings()
    {
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("refresh"), ZuvValue(true));
        QString error;
        const ZuvRecord reply = autoPosting(QStringLiteral("settings/read"), arguments, &error);
        EXPECT_EQ(error, QString());
        return apToJson(ZuvValue(reply)).toObject();
    }

    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    ZuvServices* m_services = nullptr; // the window's, deleted with it

private:
    static QCoro::Task<ZuvRecord> callOf(AutoPostingRepository repository, QString operation, ZuvRecord arguments, QString* error)
    {
        try {
            co_return co_await repository.call(operation, std::move(arguments));
        } catch (const AppError& e) {
            *error = e.message();
        }
        co_return apMap();
    }
};

// The same, with the demo firm's local database open and its partners, accounts and
// subanalytics synchronised, as a workstation has them after the login.
class BankLocalListsSuite : public BankDialogSuite
{
protected:
    void SetUp() override
    {
        BankDialogSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(openFirmLocalLists(session(), {"s_pp", "s_kp", "s_sub", "f_vnal"}));
    }
    void TearDown() override
    {
        closeFirmLocalLists();
        BankDialogSuite::TearDown();
    }
};

// A suite over Base whose tests open the recognition rules dialog of one statement item over the
// main window; the dialog goes with the test.
template <typename Base>
class BankRulesDialogSuite : public Base
{
protected:
    // The supplier's account, with the user's general rule (4350, partner 2) in the demo firm.
    static inline const QString kSupplierAccount = QStringLiteral("205-0000005500000-79");

    void TearDown() override
    {
        delete m_dialog;
        Base::TearDown();
    }

    // The dialog once it has read the rules.
    BankItemRulesDialog* open(const QJsonObject& item, std::optional<QJsonObject> question = std::nullopt)
    {
        m_dialog = openBankItemRules(this->m_window.get(), Base::session(), item, std::move(question));
        EXPECT_TRUE(bankWaitFor([&] { return !m_dialog->isBusy(); }));
        return m_dialog;
    }

    // A payment of invoice 9/2026 from the account, posted to 4350.
    static QJsonObject supplierItem(const QString& account = kSupplierAccount)
    {
        return {{"partner_account", account}, {"reference", "9/2026"}, {"description", "Plaćanje fakture 9"},
                {"payment_code", "221"}, {"account", "4350"}};
    }

    QPointer<BankItemRulesDialog> m_dialog;
};

} // namespace zuv::test

// The automatic posting window opens a stored statement's dialog through the services its window
// is given, so that the window does not depend on the bank screens.

#include "bank/dialogs/bank_reconciliation_dialog.h"
#include "bank/dialogs/bank_statement_dialog.h"

namespace zuv {

AutoPostingServices::BankStatement bankStatementOpener()
{
    return [](QWidget* context, AppSession session, QString id) -> QCoro::Task<std::optional<ZuvRecord>> {
        const bool allowPosting = true;
        QCoro::Task<std::optional<ZuvRecord>> showing = showBankStatement(context, session, id, allowPosting);
        co_return co_await showing;
    };
}

AutoPostingServices::BankStatementPreview bankStatementPreviewOpener()
{
    return [](QWidget* context, AppSession session, std::optional<BankStatement> statement, QString pdfPath,
              std::optional<QString> message) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showBankStatementPreview(context, std::move(session), std::move(statement), std::move(pdfPath), std::move(message));
        co_await showing;
    };
}

AutoPostingServices::BankReconciliation bankReconciliationOpener()
{
    return [](QWidget* context, AppSession session, QJsonArray questions, QJsonArray orders) -> QCoro::Task<std::optional<QJsonObject>> {
        QCoro::Task<std::optional<QJsonObject>> showing = showBankReconciliation(context, questions, orders, session);
        co_return co_await showing;
    };
}

} // namespace zuv

// The automatic posting window opens a stored statement's dialog through its registration, so
// that the window does not depend on the bank screens.

#include "auto_posting/auto_posting_tab_support.h"
#include "bank/dialogs/bank_statement_dialog.h"

namespace zuv {
namespace {

const bool kRegistered = [] {
    AutoPostingEditors::registerBankStatement([](QWidget* context, AppSession session, QString id) -> QCoro::Task<std::optional<ZuvRecord>> {
        const bool allowPosting = true;
        co_return co_await showBankStatement(context, session, id, allowPosting);
    });
    return true;
}();

} // namespace

bool bankStatementDialogRegistered()
{
    return kRegistered;
}

} // namespace zuv

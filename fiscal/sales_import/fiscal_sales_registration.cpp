// The automatic posting window opens the fiscal sales import and posting through its registrations,
// so that the window does not depend on them.

#include "auto_posting/auto_posting_tab_support.h"
#include "fiscal/sales_import/fiscal_sales_import_dialog.h"
#include "fiscal/sales_import/fiscal_sales_posting_dialog.h"

namespace zuv {
namespace {

const bool kRegistered = [] {
    AutoPostingEditors::registerFiscalSalesImport([](QWidget* context, AppSession session, QString path) -> QCoro::Task<bool> {
        const std::optional<bool> imported = co_await showFiscalSalesImport(context, session, path);
        co_return imported.value_or(false);
    });
    AutoPostingEditors::registerFiscalSalesPosting([](QWidget* context, AppSession session, QStringList ids) -> QCoro::Task<bool> {
        const std::optional<FiscalSalesPostingTarget> anywhere;
        const std::optional<ZuvJsonMap> posted = co_await showFiscalSalesPosting(context, session, ids, false, true, anywhere);
        co_return posted.has_value();
    });
    return true;
}();

} // namespace
} // namespace zuv

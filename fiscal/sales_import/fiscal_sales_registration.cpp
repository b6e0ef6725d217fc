// The automatic posting window opens the fiscal sales import through its registration, so that
// the window does not depend on the import.

#include "auto_posting/auto_posting_tab_support.h"
#include "fiscal/sales_import/fiscal_sales_import_dialog.h"

namespace zuv {
namespace {

const bool kRegistered = [] {
    AutoPostingEditors::registerFiscalSalesImport([](QWidget* context, AppSession session, QString path) -> QCoro::Task<bool> {
        const std::optional<bool> imported = co_await showFiscalSalesImport(context, session, path);
        co_return imported.value_or(false);
    });
    return true;
}();

} // namespace
} // namespace zuv

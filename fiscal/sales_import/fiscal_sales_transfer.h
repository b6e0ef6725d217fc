#pragma once

// The articles of fiscal sales joining the goods list through the server's "goods-transfer", with
// its two conversations: the very first article made by hand, and a warehouse link that points to
// an article that no longer exists, repaired with one the user picks.
//
//   std::optional<ZuvJsonMap> reply = co_await transferFiscalArticles(this, session, repository, arguments);
//   // nothing: the user stopped it, or the screen closed meanwhile

#include "app/session/app_session.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"
#include "platform/zuv_ordered_json.h"

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

namespace zuv {

QCoro::Task<std::optional<ZuvJsonMap>> transferFiscalArticles(QWidget* context, AppSession session, FiscalSalesRepository repository,
                                                              ZuvJsonMap arguments);

// The text of "Nevažeća uporedna veza" for a repair the server asks for.
QString fiscalLinkRepairText(const ZuvJsonMap& repair);

} // namespace zuv

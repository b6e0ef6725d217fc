#pragma once

// FiscalSalesRepository: the fiscal sales import's one way to the server. Every operation goes
// through the automatic posting service as source "RIZUZ" and operation "fiscal-sales/<name>",
// with a large export gzipped for the wire and every map's keys in their own order (the server
// checks each planned document's id, a digest of the document as it was sent).
//
//   FiscalSalesRepository repo(session);
//   ZuvJsonMap reply = co_await repo.call(QStringLiteral("documents"));
//
// Made per use; it holds the session and nothing else.

#include "app/session/app_session.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_options.h"
#include "platform/zuv_ordered_json.h"

#include <QCoro/QCoroTask>

namespace zuv {

class FiscalSalesRepository
{
public:
    explicit FiscalSalesRepository(AppSession session);

    // The server's reply; a failure carries the server's text unchanged.
    QCoro::Task<ZuvJsonMap> call(QString operation, ZuvJsonMap arguments = {}) const;
    // One stored document ("read"), its id filled in when the reply leaves it out; fails with
    // "Dokument fiskalne prodaje ne postoji." when the reply holds none.
    QCoro::Task<FiscalSalesDocument> readDocument(QString id) const;

    // The workstation's options of this firm and year, else those kept for the server, user and
    // operator, else the defaults. A stored text that is no JSON object fails.
    FiscalSalesOptions options() const;
    // Kept under the firm and year's key; fails when the store cannot be written.
    void saveOptions(const FiscalSalesOptions& options) const;

    // Reload the code lists the import reads, from the server, into the memory cache, and let
    // the automatic posting client forget what it prepared over the old ones.
    QCoro::Task<void> refreshWarehouses() const;
    QCoro::Task<void> refreshGoods() const;

    // "rizuz.options.<server>.<user>.<operator>" and that key with ".<firm>.<year>".
    QString optionsKey() const;
    QString firmOptionsKey() const;

private:
    QCoro::Task<void> refreshTable(QString table) const;

    AppSession m_session;
};

} // namespace zuv

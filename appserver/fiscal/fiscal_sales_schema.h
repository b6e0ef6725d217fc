#pragma once

// The fiscal sales import of one firm year on the server, shared by its endpoint family and the
// demo firm: fs_staged (exports waiting to be imported), fs_documents (imported documents, their
// wire form kept whole), fs_receipts (every PFR number imported, once) and fs_options (the options
// copy of each operator).

#include "fiscal/sales/fiscal_sales_export.h"
#include "platform/sql/sqlite_db.h"

#include <QString>

namespace zuv::appserver {

class RequestContext;

void ensureFiscalSalesTables(sql::Database& firmYearDb);

// The export of a request, `xml` or gzipped `xml_gzip` checked against `xml_sha256`, and read
// with the workstation's reviewing reader; refusals are HttpErrors.
QString fiscalSalesExportText(RequestContext& ctx);
FiscalSalesExport fiscalSalesReadExport(const QString& xml);

// The overlap state: changes with every import and every deletion.
QString fiscalSalesRevision(sql::Database& firmYearDb);

// The demo firm's cash registers in its retail warehouses' TEL (one register at two of them), a
// staged export and two imported documents, all receipts of the firm's own PIB.
void addDemoFiscalSales(sql::Database& firmYearDb, const QString& year, const QString& firmPib);

} // namespace zuv::appserver

#pragma once

#include "auto_posting/auto_posting_services.h"
#include "goods/robno_app.h"

namespace zuv {

// The goods window's "Rekapitulacija RI-ZUZ" of an order: the recapitulation of the documents
// posted into it from fiscal sales; a failure is shown over the window.
RobnoApp::FiscalSalesRecap fiscalSalesOrderRecap();

// One imported fiscal sales document, read by its id and shown in its detail window: for the
// posting window's list and the goods window's "SEF" cell.
AutoPostingServices::FiscalSalesDetail fiscalSalesDetailOpener();

// The posting window's fiscal sales entries: the import's progress window, the import of an
// export, the posting of imported documents and the detail of one.
void giveFiscalSalesAutoPosting(AutoPostingServices& services);

} // namespace zuv

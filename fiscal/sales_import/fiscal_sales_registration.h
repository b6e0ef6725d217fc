#pragma once

#include "goods/robno_app.h"

namespace zuv {

// The goods window's "Rekapitulacija RI-ZUZ" of an order: the recapitulation of the documents
// posted into it from fiscal sales; a failure is shown over the window.
RobnoApp::FiscalSalesRecap fiscalSalesOrderRecap();

} // namespace zuv

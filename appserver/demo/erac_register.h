#pragma once

#include <QString>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// The demo firm's e-invoices of 2025 as SEF holds them (sent ones in every status, received ones
// to accept or reject, a credit note, an advance invoice and its final invoice, an EUR invoice, one
// with PDF and PNG attachments, one to a budget user), the register synchronised up to 15.03.2025
// and a budget-user partner with its CRF choice.
void addDemoEracRegister(sql::Database& firmYearDb, const QString& firmPib, const QString& firmName);

} // namespace zuv::appserver

#pragma once

// The received fiscal receipts of a firm year (fisk), each with its row in the shared e-invoice
// register (eserv F, box I): what the receipt routes and the demo firm store them through.

#include "platform/sql/sqlite_db.h"

#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

// fisk with the register's tables it writes beside.
void ensureFiscalReceiptTable(sql::Database& firmYearDb);

struct StoredFiscalReceipt
{
    QString firmId;
    QString userId;
    QString operId;
    QJsonObject data;
    QString fileType;
    QString fileContent;
};

// Writes the receipt and its register row; the caller holds the transaction.
void storeFiscalReceipt(sql::Database& firmYearDb, const StoredFiscalReceipt& receipt);

} // namespace zuv::appserver

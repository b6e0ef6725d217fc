#pragma once

#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

// The point-of-sale tables of a firm-year database: cash registers with their warehouse and
// fiscal device, the operators' registers, day orders, receipts with lines and payments, POS
// prices, and every receipt the register's device signed (once).
void ensurePosTables(sql::Database& db);

// The verification link the register's fixture device prints for a signed receipt.
QString posVerificationLink(const QString& pfr);

// The file name an article picture is kept under: from its digest, so it is always a plain name
// the workstations can cache under, whatever the uploaded file was called.
QString posPictureName(const QString& sha256);

// Stores an article's first picture (PNG bytes) under posPictureName; returns that name.
QString storePosPicture(sql::Database& db, const QString& sifra, const QByteArray& png);

// The demo firm's registers, day, receipts in every state, prices and a quantity barcode prefix.
void addDemoPos(sql::Database& firmYearDb, const QString& year, const QString& pib);

} // namespace zuv::appserver

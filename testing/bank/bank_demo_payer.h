#pragma once

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QString>

namespace zuv::test {

// The demo firm's statement 2 has an unknown payer: its account is put on the cards of partners 7
// and 8, and partner 7 made to owe exactly the item's 123.45 on invoice F-90, so the service's
// suggestion answers the question (the partner and the invoice of the amount).
inline void giveDemoStatementTwosPayerASuggestion(const QString& serverDataDir)
{
    sql::Database year(QDir(serverDataDir).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    year.execute(QStringLiteral("UPDATE s_pp SET zirorac = '170-0000004400123-84' WHERE sifra IN ('    7', '    8')"));
    year.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_glk(id INTEGER PRIMARY KEY AUTOINCREMENT, priprema TEXT NOT NULL, "
                                "vnal TEXT NOT NULL, nalog TEXT NOT NULL, rbr INTEGER NOT NULL, konto TEXT NOT NULL, "
                                "subanal TEXT NOT NULL DEFAULT '', brdok TEXT NOT NULL DEFAULT '', datum TEXT NOT NULL DEFAULT '', "
                                "dug TEXT NOT NULL DEFAULT '0', pot TEXT NOT NULL DEFAULT '0')"));
    year.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, dug, pot) VALUES"
                                " ('t', '20', '9', 1, '2020', '    7', 'F-90', '2026-01-20', '123.45', '0.00')"));
}

} // namespace zuv::test

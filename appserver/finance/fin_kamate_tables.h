#pragma once

// The tables of the interest calculations: headers (fin_kamate, one per number) and their entries
// (fin_kamate_stavke, with the ledger line each was taken from and its state then), dates
// yyyy-MM-dd, amounts as decimal text, flags 0/1.

#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

inline void ensureInterestTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fin_kamate(auto INTEGER PRIMARY KEY AUTOINCREMENT, broj TEXT NOT NULL UNIQUE, "
        "konto TEXT NOT NULL DEFAULT '', subanal TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', adresa TEXT NOT NULL DEFAULT '', "
        "posta TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '', datdok TEXT NOT NULL, datval TEXT NOT NULL, vrsta TEXT NOT NULL, "
        "metod TEXT NOT NULL, brdok TEXT NOT NULL DEFAULT '', dp TEXT NOT NULL, iznos TEXT NOT NULL DEFAULT '0', "
        "l_negkam INTEGER NOT NULL DEFAULT 0, l_kamkam INTEGER NOT NULL DEFAULT 0, l_presek INTEGER NOT NULL DEFAULT 0, "
        "l_obrview INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', changed_at TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS fin_kamate_stavke(auto INTEGER PRIMARY KEY AUTOINCREMENT, broj TEXT NOT NULL, "
        "datdok TEXT NOT NULL, datval TEXT NOT NULL DEFAULT '', brdok TEXT NOT NULL DEFAULT '', dp TEXT NOT NULL, "
        "iznos TEXT NOT NULL, izvor TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS fin_kamate_stavke_broj ON fin_kamate_stavke(broj);"));
    // The ledger line an entry was taken from, as it was then (older years have none).
    if (!db.columns(QStringLiteral("fin_kamate_stavke")).contains(QStringLiteral("izvor_stanje")))
        db.execute(QStringLiteral("ALTER TABLE fin_kamate_stavke ADD COLUMN izvor_stanje TEXT NOT NULL DEFAULT ''"));
}

} // namespace zuv::appserver

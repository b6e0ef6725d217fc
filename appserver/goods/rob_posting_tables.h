#pragma once

// The tables of the goods-to-ledger posting in a firm year, which the goods routes read beside the
// goods documents: the posting definitions by warehouse and document kind (rob_kont_def), the
// firm's posting programs (rob_kont_sources), the preparations handed out and their one accepted
// result (rob_kont_priprema), each warehouse's definitions' revision (rob_kont_rev), the documents
// active in a warehouse (rob_kont_active), the tax formulas (s_po) and the ledger (../ledger/).

#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

inline void ensureRobPostingTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rob_kont_def(id INTEGER PRIMARY KEY AUTOINCREMENT, tip TEXT NOT NULL, "
        "sifra TEXT NOT NULL, rbr INTEGER NOT NULL DEFAULT 0, naziv TEXT NOT NULL DEFAULT '', adresa TEXT NOT NULL DEFAULT '', "
        "fax TEXT NOT NULL DEFAULT '', tel TEXT NOT NULL DEFAULT '', posta TEXT NOT NULL DEFAULT '', "
        "porez INTEGER NOT NULL DEFAULT 0, konto_k TEXT NOT NULL DEFAULT '', datum TEXT NOT NULL DEFAULT '', "
        "datum2 TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS rob_kont_sources(name TEXT PRIMARY KEY, source TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS rob_kont_priprema(id TEXT PRIMARY KEY, user_id TEXT NOT NULL, vnal TEXT NOT NULL, "
        "orders TEXT NOT NULL, created TEXT NOT NULL, accepted TEXT);"
        "CREATE TABLE IF NOT EXISTS rob_kont_rev(sifoj TEXT PRIMARY KEY, revision INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS rob_kont_active(sifoj TEXT NOT NULL, vrsta TEXT NOT NULL, PRIMARY KEY(sifoj, vrsta));"
        // The firm's tax formulas by group ("P", "2", "3"): a date row (status blank) from which
        // the formula lines (status "*") of the same date apply.
        "CREATE TABLE IF NOT EXISTS s_po(auto INTEGER PRIMARY KEY AUTOINCREMENT, tip TEXT NOT NULL, status TEXT NOT NULL DEFAULT '', "
        "datum TEXT NOT NULL, rbr INTEGER NOT NULL DEFAULT 0, naziv TEXT NOT NULL DEFAULT '', adresa TEXT NOT NULL DEFAULT '', "
        "posta TEXT NOT NULL DEFAULT '');"));
    ensureLedgerTables(db);
    // The digest of the goods data a preparation handed out, checked again by its acceptance.
    if (!db.columns(QStringLiteral("rob_kont_priprema")).contains(QStringLiteral("digest")))
        db.execute(QStringLiteral("ALTER TABLE rob_kont_priprema ADD COLUMN digest TEXT NOT NULL DEFAULT ''"));
    // The code lists the client supplied from its own copy: the acceptance's run reads them as
    // that copy gives them.
    if (!db.columns(QStringLiteral("rob_kont_priprema")).contains(QStringLiteral("local_tables")))
        db.execute(QStringLiteral("ALTER TABLE rob_kont_priprema ADD COLUMN local_tables TEXT NOT NULL DEFAULT '[]'"));
    // The posting that closed a goods order, whose lines its unposting takes back. Orders closed
    // before it was kept take it from the last accepted preparation that held them.
    const QStringList stat = db.columns(QStringLiteral("rob_nalog_stat"));
    if (!stat.isEmpty() && !stat.contains(QStringLiteral("priprema"))) {
        db.execute(QStringLiteral("ALTER TABLE rob_nalog_stat ADD COLUMN priprema TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("UPDATE rob_nalog_stat SET priprema = COALESCE((SELECT p.id FROM rob_kont_priprema p, "
                                  "json_each(p.orders) o WHERE p.accepted IS NOT NULL AND p.vnal = rob_nalog_stat.vnal AND "
                                  "o.value = rob_nalog_stat.nalog ORDER BY p.created DESC LIMIT 1), '') "
                                  "WHERE TRIM(status) <> ''"));
    }
    // The POPDV position a posting chose for a document is kept on the document, so that the next
    // posting and the VAT overview read the same position.
    if (db.tableExists(QStringLiteral("rob_dokumenti")) && !db.columns(QStringLiteral("rob_dokumenti")).contains(QStringLiteral("popdv_stav")))
        db.execute(QStringLiteral("ALTER TABLE rob_dokumenti ADD COLUMN popdv_stav TEXT NOT NULL DEFAULT ''"));
}

} // namespace zuv::appserver

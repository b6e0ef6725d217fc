#pragma once

// The financial code lists that keep several kinds of row under one code, told apart by `tip`:
// s_aop (forms, their positions "*" and definition lines "Z"), s_kl and s_ks (lists and their
// dated rates "D"), s_zr (account lists, their accounts "Z" and linked ledger accounts "*"), s_rn
// (work orders and their finished products "*"), popis (inventory dates "D", their warehouses "M"
// and counted items "P", the kind kept in `status`). A row
// is known by its `auto`. Older firm years kept one row per code, keyed by it; such a table is
// rebuilt once with its rows numbered, and a row written without a number (a package of forms)
// gets the next one.

#include "platform/sql/sqlite_db.h"

#include <QString>

namespace zuv::appserver {

inline const QStringList& numberedCodeListTables()
{
    static const QStringList tables{QStringLiteral("s_aop"), QStringLiteral("s_kl"), QStringLiteral("s_ks"), QStringLiteral("s_zr"),
                                    QStringLiteral("s_rn"),  QStringLiteral("popis")};
    return tables;
}

inline void ensureNumberedCodeListTable(sql::Database& db, const QString& table)
{
    if (!numberedCodeListTables().contains(table) || !db.tableExists(table))
        return;
    bool keyedByAuto = false;
    QStringList columns;
    for (const QStringList& c : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        columns.append(c.value(1).toLower());
        if (c.value(1).toLower() == u"auto" && c.value(5).toInt() > 0)
            keyedByAuto = true;
    }
    if (!columns.contains(QStringLiteral("auto")))
        return;
    sql::Transaction tx(db);
    if (!keyedByAuto) {
        QStringList defs;
        for (const QString& c : columns)
            defs.append(c == u"_rev" ? QStringLiteral("_rev INTEGER NOT NULL DEFAULT 0") : c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("CREATE TABLE %1__upgrade (").arg(table) + defs.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (auto))"));
        const QString list = columns.join(QStringLiteral(", "));
        QStringList select;
        for (const QString& c : columns)
            select.append(c == u"auto" ? QStringLiteral("CASE WHEN TRIM(auto) = '' THEN CAST(rowid AS TEXT) ELSE auto END") : c);
        db.execute(QStringLiteral("INSERT INTO %1__upgrade (").arg(table) + list + QStringLiteral(") SELECT ") + select.join(QStringLiteral(", "))
                   + QStringLiteral(" FROM %1 ORDER BY rowid").arg(table));
        db.execute(QStringLiteral("DROP TABLE %1; ALTER TABLE %1__upgrade RENAME TO %1;"
                                  "CREATE INDEX IF NOT EXISTS ix_%1__rev ON %1(_rev);"
                                  "CREATE INDEX IF NOT EXISTS ix_%1__trim_sifra ON %1(trim(sifra));").arg(table));
    }
    db.execute(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS %1__number AFTER INSERT ON %1 WHEN TRIM(NEW.auto) = '' BEGIN "
        "UPDATE %1 SET auto = CAST((SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM %1) AS TEXT) "
        "WHERE rowid = NEW.rowid; END;").arg(table));
    tx.commit();
}

// A tariff's warehouses ("O"), validity dates ("*") and rate items ("P") are kept beside the
// tariffs: the goods documents, the VAT and the posting programs read s_tbr as one row per tariff
// number. Rows are known by their number.
inline QString tariffItemsTable()
{
    return QStringLiteral("s_tbr_d");
}

inline void ensureTariffItemsTable(sql::Database& db)
{
    const QString table = tariffItemsTable();
    if (db.tableExists(table))
        return;
    QStringList columns;
    for (const char* c : {"auto", "tip", "sifra", "sifoj", "datum", "rbr", "stopa", "naziv", "konto_u1", "konto_i1", "konto_u2",
                          "konto_i2", "konto_u3", "konto_i3", "nkp_1", "nkp_2", "nkp_3", "dt_last"})
        columns.append(QLatin1String(c) + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    sql::Transaction tx(db);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(table) + columns.join(QStringLiteral(", "))
               + QStringLiteral(", _rev INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (auto));"
                                "CREATE INDEX IF NOT EXISTS ix_%1__rev ON %1(_rev);"
                                "CREATE INDEX IF NOT EXISTS ix_%1__trim_sifra ON %1(trim(sifra));"
                                "CREATE TRIGGER IF NOT EXISTS %1__number AFTER INSERT ON %1 WHEN TRIM(NEW.auto) = '' BEGIN "
                                "UPDATE %1 SET auto = CAST((SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM %1) AS TEXT) "
                                "WHERE rowid = NEW.rowid; END;")
                     .arg(table));
    tx.commit();
}

inline void ensureAopCodeListTable(sql::Database& db)
{
    ensureNumberedCodeListTable(db, QStringLiteral("s_aop"));
}

} // namespace zuv::appserver

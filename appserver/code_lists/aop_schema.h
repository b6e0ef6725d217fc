#pragma once

// The AOP code list s_aop holds the forms (tip blank), their positions ("*") and the definition
// lines of a position ("Z"): a position and its lines share one code, so a row is known by its
// `auto`. Older firm years kept forms only, keyed by their code; they are rebuilt once with the
// rows numbered, and a row written without a number (a package of forms) gets the next one.

#include "platform/sql/sqlite_db.h"

#include <QString>

namespace zuv::appserver {

inline void ensureAopCodeListTable(sql::Database& db)
{
    if (!db.tableExists(QStringLiteral("s_aop")))
        return;
    bool keyedByAuto = false;
    QStringList columns;
    for (const QStringList& c : db.query(QStringLiteral("PRAGMA table_info(s_aop)"))) {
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
        db.execute(QStringLiteral("CREATE TABLE s_aop__upgrade (") + defs.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (auto))"));
        const QString list = columns.join(QStringLiteral(", "));
        QStringList select;
        for (const QString& c : columns)
            select.append(c == u"auto" ? QStringLiteral("CASE WHEN TRIM(auto) = '' THEN CAST(rowid AS TEXT) ELSE auto END") : c);
        db.execute(QStringLiteral("INSERT INTO s_aop__upgrade (") + list + QStringLiteral(") SELECT ") + select.join(QStringLiteral(", "))
                   + QStringLiteral(" FROM s_aop ORDER BY rowid"));
        db.execute(QStringLiteral("DROP TABLE s_aop; ALTER TABLE s_aop__upgrade RENAME TO s_aop;"
                                  "CREATE INDEX IF NOT EXISTS ix_s_aop__rev ON s_aop(_rev);"
                                  "CREATE INDEX IF NOT EXISTS ix_s_aop__trim_sifra ON s_aop(trim(sifra));"));
    }
    db.execute(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS s_aop__number AFTER INSERT ON s_aop WHEN TRIM(NEW.auto) = '' BEGIN "
        "UPDATE s_aop SET auto = CAST((SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM s_aop) AS TEXT) "
        "WHERE rowid = NEW.rowid; END;"));
    tx.commit();
}

} // namespace zuv::appserver

#pragma once

// The fixture document of the goods item operations' tests: KAL 2/1 of the open order KAL/3 in the
// demo firm's 2026 year, whose three items a test sets straight in the year's database.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"

#include <QList>
#include <QStringList>

namespace zuv::test {

inline sql::Database demoYearDb(const ZuvServerProcess& server)
{
    return sql::Database(server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
}

// Gives the items, from the first on, these {kolicina, cena, rabat}.
inline void setFixtureItems(const ZuvServerProcess& server, const QList<QStringList>& rows)
{
    sql::Database db = demoYearDb(server);
    int rbr = 0;
    for (const QStringList& r : rows)
        db.execute(QStringLiteral("UPDATE rob_stavke SET kolicina = ?, cena = ?, rabat = ? WHERE vrsta = 'KAL' AND sifoj = '   2' "
                                  "AND broj = '1' AND rbr = ?"),
                   {r[0], r[1], r[2], ++rbr});
}

// {kolicina, cena, rabat} of every item, in order.
inline QList<QStringList> fixtureItems(const ZuvServerProcess& server)
{
    return demoYearDb(server).query(QStringLiteral("SELECT kolicina, cena, rabat FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' "
                                                   "AND broj = '1' ORDER BY rbr"));
}

} // namespace zuv::test

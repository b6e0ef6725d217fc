#pragma once

// Two fixed assets of the demo firm's 2026 for the depreciation tests: OS-1 (activated before the
// year, 12,000.00 in warehouse 1) and OS-2 (bought in March, 2,400.00 with a residual value of
// 400.00, in warehouse 4, which operator 01 may not use), group "2" at 20 %, and the unofficial
// order KAL/950 of 30.06. The server's own tables must exist (one preview lays them out).

#include "platform/sql/sqlite_db.h"

#include <tuple>

namespace zuv::test {

inline void addOrderForFixedAssets(sql::Database& db)
{
    db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9950, 'KAL', '950', '2026-06-30', 'Amortizacija')"));
}

inline void addFixedAssets(sql::Database& db)
{
    const QString w1 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
    const QString w4 = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '4'"));
    sql::Transaction tx(db);
    db.execute(QStringLiteral("INSERT INTO rob_os_stope(tip, sifra, stopa) VALUES('amg', '2', '20'), ('amg', '3', '-5')"));
    db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, amg, datum, datum2, os_rezi) VALUES"
                              "(9901, 'OS-1', 'Viljuškar', 'kom', '2', '2019-12-01', '2020-01-01', '0'),"
                              "(9902, 'OS-2', 'Kombi', 'kom', '2', '2026-03-15', '', '400.00')"));
    for (const auto& [sifoj, broj, sifra, cena] : {std::tuple{w1, "951", "OS-1", "12000.00"}, std::tuple{w4, "952", "OS-2", "2400.00"}}) {
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('PRI', ?, ?, 'ZZ', '9', '2026-01-05')"),
                   {sifoj, broj});
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                  "VALUES('PRI', ?, ?, 1, ?, 'OS', 'kom', '1', ?)"),
                   {sifoj, broj, sifra, cena});
    }
    tx.commit();
}

} // namespace zuv::test

// The demo firm's price lists: the standard list "M" (wholesale price = the article's own price,
// retail and promotional prices proposed by formulas) and the dated list "D" with a price of every
// article at the start of each quarter; prices exact to the cent.

#include "appserver/demo/demo_data.h"
#include "appserver/http/server_state.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

void addDemoPriceLists(sql::Database& db, const QString& year)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    const QString stamp = year + QStringLiteral("-01-02 08:00:00");
    sql::Statement list(db, QStringLiteral("INSERT OR REPLACE INTO s_cen(sifra, naziv, vrsta, datum, naz_cen1, naz_cen2, naz_cen3, "
                                           "naz_cen4, rel_cen2, rel_cen3, rel_cen4, dt_last, _rev) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QStringList lists[] = {
        {"M", "Maloprodajni cenovnik", "1", year + "-01-01", "VP cena", "MP cena", "Akcija", "", "Cena1*1.2", "Cena2*0.9", ""},
        {"D", "Cene po kvartalima", "2", year + "-01-01", "Nabavna", "Prodajna", "Popust 5%", "Minimalna", "Cena1*1.35",
         "Cena2-Cena2*5/100", "(Cena1+Cena2)/2"},
    };
    for (const QStringList& l : lists) {
        for (int i = 0; i < l.size(); ++i)
            list.bind(i + 1, l[i]);
        list.bind(12, stamp);
        list.bind(13, rev);
        list.exec();
    }
    const auto goods = db.query(QStringLiteral("SELECT trim(sifra), cena FROM s_roba ORDER BY CAST(auto AS INTEGER)"));
    sql::Statement price(db, QStringLiteral("INSERT OR REPLACE INTO cenovnik(auto, sifcen, sifra, sifpp, datum, opis, cena1, cena2, cena3, "
                                            "cena4, dt_last, _rev) VALUES(?,?,?,'',?,?,?,?,?,?,?,?)"));
    // Each stored price is what its list's formula proposes from the prices before it, rounded
    // half away from zero at the cent as the proposal rounds.
    auto cents = [](qint64 c) { return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar(u'0')); };
    qint64 number = 0;
    for (const QStringList& g : goods) {
        const qint64 base = qRound64(g[1].toDouble() * 100);
        const qint64 retail = (base * 120 + 50) / 100;
        const QStringList row{QString::number(++number), QStringLiteral("M"), g[0], QString(), QString(), QString(), cents(retail),
                              cents((retail * 90 + 50) / 100), QString(), stamp};
        for (int i = 0; i < row.size(); ++i)
            price.bind(i + 1, row[i]);
        price.bind(11, rev);
        price.exec();
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        const QString date = QStringLiteral("%1-%2-01").arg(year).arg(quarter * 3 + 1, 2, 10, QChar(u'0'));
        for (const QStringList& g : goods) {
            const qint64 cost = qRound64(g[1].toDouble() * 100) * (100 + quarter * 2) / 100;
            const qint64 sale = (cost * 135 + 50) / 100;
            const QStringList row{QString::number(++number), QStringLiteral("D"), g[0], date,
                                  QStringLiteral("Cena od %1. kvartala").arg(quarter + 1), cents(cost), cents(sale),
                                  cents((sale * 95 + 50) / 100), cents((cost + sale + 1) / 2), stamp};
            for (int i = 0; i < row.size(); ++i)
                price.bind(i + 1, row[i]);
            price.bind(11, rev);
            price.exec();
        }
    }
    tx.commit();
}

} // namespace zuv::appserver

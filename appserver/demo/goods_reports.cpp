// The goods reports' part of the demo year: a received and a sent e-invoice of the register tied
// to goods documents, so that the stock card offers their SEF PDF on those documents' rows.

#include "appserver/demo/demo_data.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

void addDemoGoodsEracLinks(sql::Database& db)
{
    if (!db.tableExists(QStringLiteral("erac")) || !db.tableExists(QStringLiteral("rob_dokumenti")))
        return;
    sql::Transaction tx(db);
    // The goods supplier's invoice on a receipt, the goods issue on a dispatch: of the invoice's
    // partner where the year has one, else the year's first with a partner.
    const struct
    {
        const char* box;
        const char* id;
        const char* smer;
    } links[] = {{"I", "90030005", "U"}, {"O", "70020002", "I"}};
    for (const auto& link : links) {
        const QStringList document = db.query(QStringLiteral(
            "SELECT d.vrsta, d.sifoj, d.broj FROM rob_dokumenti d JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
            "LEFT JOIN s_pp p ON TRIM(p.sifra) = TRIM(d.sifpp) WHERE TRIM(k.smer) = ? AND TRIM(d.sifpp) <> '' "
            "AND EXISTS(SELECT 1 FROM rob_stavke s WHERE s.vrsta = d.vrsta AND s.sifoj = d.sifoj AND s.broj = d.broj) "
            "AND NOT EXISTS(SELECT 1 FROM erac e WHERE TRIM(e.vrsta) = TRIM(d.vrsta) AND TRIM(e.sifoj) = TRIM(d.sifoj) "
            "AND TRIM(e.broj) = TRIM(d.broj)) ORDER BY CASE WHEN TRIM(COALESCE(p.pib, '')) = (SELECT TRIM(pib) FROM erac "
            "WHERE box = ? AND TRIM(id) = ?) THEN 0 ELSE 1 END, d.datum, d.rowid LIMIT 1"),
            {QLatin1String(link.smer), QLatin1String(link.box), QLatin1String(link.id)}).value(0);
        if (document.size() == 3)
            db.execute(QStringLiteral("UPDATE erac SET vrsta = ?, sifoj = ?, broj = ? WHERE box = ? AND TRIM(id) = ?"),
                       {document[0], document[1], document[2], QLatin1String(link.box), QLatin1String(link.id)});
    }
    tx.commit();
}

} // namespace zuv::appserver

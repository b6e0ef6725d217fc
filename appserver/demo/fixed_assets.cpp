// The demo firm's fixed assets: five of its articles that it never trades are its own property,
// bought in 2018 and 2019 (before and after the tax depreciation groups of 2019), each with its
// accounting group and rate and its tax group, held in the central warehouse from the year's
// opening. The goods window can then preview and write an order's depreciation.

#include "appserver/demo/demo_data.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

void addDemoFixedAssets(sql::Database& db, const QString& year)
{
    sql::Transaction tx(db);
    // The same table the depreciation service lays out on its first use.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_os_stope(tip TEXT NOT NULL, sifra TEXT NOT NULL, stopa TEXT NOT NULL DEFAULT '0', "
                              "PRIMARY KEY(tip, sifra))"));
    // Buildings and vehicles by the firm's own rates; the tax groups by the 2019 rules.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_os_stope(tip, sifra, stopa) VALUES('amg', '1', '2.5'), ('amg', '4', '15.5'), "
                              "('rvg', 'I', '2.5'), ('rvg', 'II', '10'), ('rvg', 'III', '15'), ('rvg', 'IV', '20'), ('rvg', 'V', '30')"));
    const struct
    {
        int article;
        const char* naziv;
        const char* amg;
        const char* rvg;
        const char* acquired;
        const char* activated;
        const char* residual;
        const char* value;
    } assets[] = {
        {287, "Poslovni prostor Novi Sad", "1", "I", "2018-03-01", "2018-04-01", "0", "6000000.00"},
        {288, "Dostavno vozilo Fiat Doblo", "4", "III", "2018-09-10", "2018-09-15", "0", "2400000.00"},
        {291, "Teretni kombi Iveco Daily", "4", "III", "2019-02-20", "2019-03-01", "300000.00", "3100000.00"},
        {292, "Magacinska hala Čukarica", "1", "I", "2019-06-01", "2019-07-01", "0", "9500000.00"},
        {295, "Putničko vozilo Škoda Octavia", "4", "IV", "2019-11-15", "", "150000.00", "1850000.00"},
    };
    const QString warehouse = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE TRIM(sifra) = '1'"));
    const QString opening = year + QStringLiteral("-01-01");
    // The opening holding stands outside the goods orders, so no posting or order list takes it up;
    // its number 0 leaves the next number of the warehouse's receipts as it was.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('PRI', ?, '0', 'OS', '1', ?)"),
               {warehouse, opening});
    int rbr = 0;
    for (const auto& a : assets) {
        db.execute(QStringLiteral("UPDATE s_roba SET naziv = ?, jm = 'kom', amg = ?, rvg = ?, datum = ?, datum2 = ?, os_rezi = ? WHERE auto = ?"),
                   {QString::fromUtf8(a.naziv), QString::fromLatin1(a.amg), QString::fromLatin1(a.rvg), QString::fromLatin1(a.acquired),
                    QString::fromLatin1(a.activated), QString::fromLatin1(a.residual), a.article});
        const QString sifra = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE auto = ?"), {a.article});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                  "VALUES('PRI', ?, '0', ?, ?, ?, 'kom', '1', ?)"),
                   {warehouse, ++rbr, sifra, QString::fromUtf8(a.naziv), QString::fromLatin1(a.value)});
    }
    tx.commit();
}

} // namespace zuv::appserver

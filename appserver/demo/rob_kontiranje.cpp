// The demo firm's goods-to-ledger posting: the posting definitions of its receipts (goods on 1320,
// input tax on 2700, the supplier on 4350), the firm's description rule written in the legacy
// language, and in the previous year the accounts in the chart and one open calculation order with
// a processed receipt, ready to be posted to balanced ledger lines.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"

#include <QDate>
#include <QVariantList>

namespace zuv::appserver {

namespace {

struct Definition
{
    const char* tip;
    const char* sifra;
    int rbr;
    const char* naziv; // condition of a position or line
    const char* adresa; // amount formula of a line
    const char* fax;
    const char* tel;
    int porez;
    const char* kontoK;
};

// Receipts and calculations of warehouse 1: per item the purchase value (I_NCENA less the
// discount, kept rounded in PP1) on the goods account, its tax at the item's rate (PP2) on the
// input-tax account, both together on the supplier, so that every item balances exactly.
const Definition kDefinitions[] = {
    {"D", "   1PRI", 0, "", "", " +NP   N ND", "", 0, ""},
    // A calculation enters its items with tax mode 1 (price II = price I + VAT): the tax of each
    // item is calculated, as a received invoice's goods proposal compares it with the invoice.
    {"D", "   1KAL", 0, "", "", " +NP   N ND", "            1", 0, ""},
    // Dispatch notes of warehouse 1 (the goods issues of sent e-invoices) reckon their VAT the same way.
    {"D", "   1OTP", 0, "", "", " +NP   N ND", "            1", 0, ""},
    {"K", "   1", 1, "", "", "", "", 0, "1320"},
    {"K", "   1", 2, "", "", "", "", 0, "2700"},
    {"K", "   1", 3, "", "", "", "", 0, "4350"},
    {"F", "   1PRI", 1, "", "", "", "", 0, ""},
    {"G", "   1PRI  1", 1, "", "I_NCENA - I_RABAT", "", "P", 1, ""},
    {"G", "   1PRI  1", 2, "", "PP1 * J_POREZ / 100", "", "P", 2, ""},
    {"G", "   1PRI  1", 3, "", "PP1", "D", "1", 1, ""},
    {"G", "   1PRI  1", 4, "J_POREZ > 0", "PP2", "D", "1", 2, ""},
    {"G", "   1PRI  1", 5, "", "PP1 + PP2", "P", "1", 3, ""},
    {"F", "   1KAL", 1, "", "", "", "", 0, ""},
    {"G", "   1KAL  1", 1, "", "I_NCENA - I_RABAT", "", "P", 1, ""},
    {"G", "   1KAL  1", 2, "", "PP1 * J_POREZ / 100", "", "P", 2, ""},
    {"G", "   1KAL  1", 3, "", "PP1", "D", "1", 1, ""},
    {"G", "   1KAL  1", 4, "J_POREZ > 0", "PP2", "D", "1", 2, ""},
    {"G", "   1KAL  1", 5, "", "PP1 + PP2", "P", "1", 3, ""},
};

// The description of a receipt's lines: "Prijem robe" with warehouse and number.
const char* const kDescriptionRule = "{{\"PRI\", \".T.\", \"Prijem robe $\"}, {\"KAL\", \".T.\", \"Kalkulacija $\"}}";

} // namespace

void addDemoPosting(sql::Database& db, const QString& year)
{
    ensureRobTables(db);
    ensureRobPostingTables(db);
    sql::Transaction tx(db);
    db.execute(QStringLiteral("DELETE FROM rob_kont_def"));
    for (const Definition& d : kDefinitions)
        db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, porez, konto_k) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)"),
                   {QString::fromLatin1(d.tip), QString::fromLatin1(d.sifra), d.rbr, QString::fromLatin1(d.naziv),
                    QString::fromLatin1(d.adresa), QString::fromLatin1(d.fax), QString::fromLatin1(d.tel), d.porez,
                    QString::fromLatin1(d.kontoK)});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_kont_active(sifoj, vrsta) VALUES('   1', 'PRI'), ('   1', 'KAL')"));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_sources(name, source) VALUES('SYS/R_VRDOK.MAC', ?)"),
               {QString::fromLatin1(kDescriptionRule)});

    // The open order and its accounts belong to the previous year, whose posting a firm at work
    // still has to finish; the current year keeps its orders as they are.
    if (year != u"2025") {
        tx.commit();
        return;
    }
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('1320', 'Roba u magacinu', '1', ?), "
                              "('2700', 'PDV u primljenim fakturama', '3', ?)"),
               {rev, rev});
    db.execute(QStringLiteral("UPDATE s_kp SET fax = '2', _rev = ? WHERE sifra = '4350'"), {rev});

    // Order KAL/7: open, with one processed receipt of three articles.
    const QString date = QStringLiteral("%1-11-20").arg(year);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(7, 'KAL', '7', ?, "
                              "'Prijem za kontiranje', ?)"),
               {date, rev});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, status) "
                              "VALUES('PRI', '   1', '7', 'KAL', '7', '   15', ?, 'UF-118/%1', '*')")
                   .arg(year),
               {date});
    const int articles[] = {3, 10, 11};
    int rbr = 0;
    for (int article : articles) {
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE auto = ?"), {article});
        if (a.isEmpty())
            continue;
        ++rbr;
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, "
                                  "rabat, porez, tbr) VALUES('PRI', '   1', '7', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {rbr, a[0][0], a[0][1], a[0][2], QString::number(rbr * 4 + 1), a[0][3],
                    rbr == 2 ? QStringLiteral("5.00") : QStringLiteral("0"), a[0][4], a[0][5]});
    }
    tx.commit();
}

} // namespace zuv::appserver

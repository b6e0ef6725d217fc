// The demo firm's goods documents: receipts in the calculation orders, sales, retail, transfers
// and requisitions in the dispatch orders, in every state a firm at work has (officialized
// orders and documents, documents linked to e-invoices, fiscal receipts and e-dispatch notes,
// an order still empty). Beside them the order kinds a firm at work keeps apart (invoices,
// requisitions, levellings, receipts), each with an open order and one that
// rob_kontiranje.cpp posts, their documents in warehouse 4, which the older orders leave alone.

#include "appserver/demo/demo_data.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/http/server_state.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

namespace zuv::appserver {

namespace {

struct Kind
{
    const char* vrsta;
    const char* naziv;
    const char* partnerMode; // "": no partner; "M": a second warehouse; "P": a business partner
    const char* brdokMode;   // "R": the linked document is a work order
    const char* smer;        // "U" in, "I" out, "P" a transfer to the second warehouse, "N" a levelling
};

const Kind kKinds[] = {
    {"FAK", "Faktura veleprodaje", "P", "D", "I"},   {"KAL", "Kalkulacija", "P", "D", "U"}, {"MP", "Maloprodajni račun", "", "D", "I"},
    {"OTP", "Otpremnica", "P", "D", "I"},            {"PRE", "Međumagacinski prenos", "M", "D", "P"},
    {"PRI", "Prijemnica", "P", "D", "U"},            {"TRE", "Trebovanje", "M", "R", "P"},
    // The one-letter kinds a fiscal sales import posts under: sales and refunds of the cash registers.
    {"O", "Maloprodaja po fiskalnim računima", "", "D", "I"}, {"1", "Povraćaj po fiskalnim računima", "", "D", "U"},
    // A levelling moves no quantity: it changes the book prices of the stock.
    {"N", "Nivelacija", "", "D", "N"},
};

struct Document
{
    const char* vnal;
    const char* nalog;
    const char* vrsta;
    const char* sifoj;
    int broj;
    const char* sifpp;
    int daysBeforeOrder;
    const char* status;
    const char* eracMark;
    bool sefLinked;
    const char* fiscalMark;
    const char* fiscalNumber;
    const char* zevaMark;
    int items;
};

// The order kinds beyond calculations and dispatches, and the ledger kind each is posted into:
// receipts share the calculations' "20", invoices the dispatches' "30".
struct OrderKind
{
    const char* vnal;
    const char* naziv;
    const char* vrdok;
    const char* vnalGlk;
};

const OrderKind kOrderKinds[] = {
    {"KAL", "Kalkulacija", "KAL", "20"},  {"OTP", "Otpremnica", "OTP", "30"}, {"VPF", "Veleprodajne fakture", "FAK", "30"},
    {"TRE", "Trebovanja", "TRE", "40"},   {"RNV", "Nivelacije", "N", "50"},   {"PRI", "Prijemnice", "PRI", "20"},
};

// The orders of warehouse 4: number 11 of each new kind stays open, number 12, the calculation
// KAL/2 and the dispatch OTP/8 are posted (rob_kontiranje.cpp). The calculation takes a number
// below the open KAL/5, which stays the kind's last order that automatic posting appends to and
// numbers after; its lines join the officialized ledger order 20/2. The posted calculation and
// dispatch belong to the previous year: the current year's calculations and dispatches are the
// ones the goods window opens on and automatic posting appends to.
struct Order
{
    const char* vnal;
    const char* nalog;
    const char* opis;
};

const Order kOrders[] = {
    {"KAL", "2", "Kalkulacija magacina 4"}, {"OTP", "8", "Otpremnice magacina 4"},
    {"VPF", "11", "Fakture u pripremi"},   {"VPF", "12", "Fakture proknjižene"},
    {"PRI", "11", "Prijemnice u pripremi"}, {"PRI", "12", "Prijemnice proknjižene"},
    {"TRE", "11", "Trebovanja u pripremi"}, {"TRE", "12", "Trebovanja proknjižena"},
    {"RNV", "11", "Nivelacije u pripremi"}, {"RNV", "12", "Nivelacije proknjižene"},
};

// Orders KAL/1 is officialized with all its documents, KAL/3 has one officialized document,
// OTP/6 is still empty.
const Document kDocuments[] = {
    {"KAL", "1", "KAL", "   1", 1, "   12", 2, "*", "", false, "", "", "", 6},
    {"KAL", "1", "PRI", "   1", 1, "   15", 1, "*", "eR", true, "", "", "", 4},
    {"KAL", "3", "KAL", "   1", 2, "   21", 5, "*", "", false, "", "", "", 8},
    {"KAL", "3", "KAL", "   1", 3, "   22", 3, "", "eR", true, "", "", "", 5},
    {"KAL", "3", "KAL", "   2", 1, "   23", 1, "", "eR", true, "", "", "", 3},
    {"KAL", "5", "PRI", "   1", 2, "   31", 0, "", "", false, "", "", "", 7},
    {"OTP", "2", "FAK", "   1", 1, "   40", 4, "*", "eR", true, "", "", "eO", 6},
    {"OTP", "2", "FAK", "   1", 2, "   41", 2, "", "eR", false, "", "", "", 4},
    {"OTP", "2", "OTP", "   1", 1, "   41", 2, "", "", false, "", "", "eO", 4},
    {"OTP", "2", "MP", "   2", 1, "", 1, "", "", false, "F", "AB12CD34-EF56GH78-1024", "", 9},
    {"OTP", "4", "PRE", "   1", 1, "   2", 3, "", "", false, "", "", "", 5},
    {"OTP", "4", "TRE", "   3", 1, "   1", 1, "", "", false, "", "", "", 3},
    {"OTP", "4", "MP", "   2", 2, "", 0, "*", "", false, "F", "AB12CD34-EF56GH78-1031", "", 12},
    // Warehouse 4: the documents of the posted orders are officialized, those of the open ones not.
    {"KAL", "2", "KAL", "   4", 1, "   16", 1, "*", "", false, "", "", "", 3},
    {"OTP", "8", "OTP", "   4", 1, "   44", 1, "*", "", false, "", "", "", 3},
    {"VPF", "11", "FAK", "   4", 1, "   45", 0, "", "", false, "", "", "", 3},
    {"VPF", "12", "FAK", "   4", 2, "   46", 1, "*", "", false, "", "", "", 4},
    {"PRI", "11", "PRI", "   4", 1, "   17", 0, "", "", false, "", "", "", 3},
    {"PRI", "12", "PRI", "   4", 2, "   18", 1, "*", "", false, "", "", "", 4},
    {"TRE", "11", "TRE", "   4", 1, "   1", 0, "", "", false, "", "", "", 2},
    {"TRE", "12", "TRE", "   4", 2, "   1", 1, "*", "", false, "", "", "", 3},
    {"RNV", "11", "N", "   4", 1, "", 0, "", "", false, "", "", "", 2},
    {"RNV", "12", "N", "   4", 2, "", 1, "*", "", false, "", "", "", 3},
};

} // namespace

bool demoGoodsOrderInYear(const char* vnal, const char* nalog, const QString& year)
{
    const bool lastYearOnly = (qstrcmp(vnal, "KAL") == 0 && qstrcmp(nalog, "2") == 0) || (qstrcmp(vnal, "OTP") == 0 && qstrcmp(nalog, "8") == 0);
    return year == u"2025" || !lastYearOnly;
}

void addDemoGoods(sql::Database& db, const QString& year)
{
    ensureRobTables(db);
    sql::Transaction tx(db);
    for (const Kind& k : kKinds)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES(?,?,?,?,?)"),
                   {QString::fromLatin1(k.vrsta), QString::fromUtf8(k.naziv), QString::fromLatin1(k.partnerMode),
                    QString::fromLatin1(k.brdokMode), QString::fromLatin1(k.smer)});
    const qint64 rev = ServerState::nextRevision(db);
    for (const OrderKind& k : kOrderKinds) {
        // The code lists already hold calculations and dispatches; they keep their rows.
        db.execute(QStringLiteral("INSERT INTO r_vnal(vnal, naziv, vrdok, _rev) SELECT ?, ?, ?, ? "
                                  "WHERE NOT EXISTS(SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?)"),
                   {QString::fromLatin1(k.vnal), QString::fromUtf8(k.naziv), QString::fromLatin1(k.vrdok), rev,
                    QString::fromLatin1(k.vnal)});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_vnal_glk(vnal, vnal_glk) VALUES(?,?)"),
                   {QString::fromLatin1(k.vnal), QString::fromLatin1(k.vnalGlk)});
    }
    // Numbered after the code lists' own orders, in March of the year, one day apart.
    qint64 orderAuto = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) FROM r_nalog")).toLongLong() + 10;
    for (const Order& o : kOrders) {
        if (!demoGoodsOrderInYear(o.vnal, o.nalog, year))
            continue;
        const QDate date = QDate(year.toInt(), 3, 1).addDays(int(&o - kOrders));
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(?,?,?,?,?,?)"),
                   {++orderAuto, QString::fromLatin1(o.vnal), QString::fromLatin1(o.nalog), date.toString(Qt::ISODate),
                    QString::fromUtf8(o.opis), rev});
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_nalog_stat(vnal, nalog, status) VALUES('KAL', '1', '*')"));
    int article = 0;
    for (const Document& d : kDocuments) {
        if (!demoGoodsOrderInYear(d.vnal, d.nalog, year))
            continue;
        const QString vnal = QString::fromLatin1(d.vnal);
        const QString nalog = QString::fromLatin1(d.nalog);
        const QDate orderDate = robParseDate(
            db.scalar(QStringLiteral("SELECT datum FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog}));
        const QDate date = orderDate.isValid() ? orderDate.addDays(-d.daysBeforeOrder) : QDate(year.toInt(), 1, 15);
        const QString vrsta = QString::fromLatin1(d.vrsta);
        const QString sifoj = QString::fromLatin1(d.sifoj);
        const QString broj = QString::number(d.broj);
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, status, text_m, "
                                  "erac_mark, zeva_mark, fiscal_mark, fiscal_number, sef_linked) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {vrsta, sifoj, broj, vnal, nalog, QString::fromLatin1(d.sifpp), date.toString(Qt::ISODate),
                    vrsta == u"FAK" ? QStringLiteral("PO-%1/%2").arg(broj, year) : QString(), QString::fromLatin1(d.status), QString(), QString::fromLatin1(d.eracMark),
                    QString::fromLatin1(d.zevaMark), QString::fromLatin1(d.fiscalMark), QString::fromLatin1(d.fiscalNumber),
                    d.sefLinked ? 1 : 0});
        for (int i = 1; i <= d.items; ++i) {
            ++article;
            const int n = (article * 37) % 300 + 1;
            const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE auto = ?"), {n});
            if (a.isEmpty())
                continue;
            // Quantities with three decimals for the weighed goods, whole ones for the rest.
            const QString qty = a[0][2].trimmed() == u"kg" ? QStringLiteral("%1.%2").arg(i * 3).arg(i * 125 % 1000, 3, 10, QChar(u'0'))
                                                            : QString::number(i * 4 + n % 7);
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {vrsta, sifoj, broj, i, a[0][0], a[0][1], a[0][2], qty, a[0][3],
                        i % 4 == 0 ? QStringLiteral("5.00") : QStringLiteral("0"), a[0][4], a[0][5]});
        }
    }
    // The open invoice of OTP/2 is due in a month, invoiced, and settles one advance invoice.
    const QDate due = QDate(year.toInt(), 4, 15);
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET datval = ?, datprij = datum, mestopr = 'Beograd', fak_yn = 'D', nkp_2 = '1200.00', "
                              "nkp_3 = '200.00', advance_rows = ?, text_m = ? WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'"),
               {due.toString(Qt::ISODate),
                QStringLiteral(R"([{"rbr":1,"brav":"AV-%1/1","datum":"%1-02-20","osn_o":"1000.00","pdv_o":"200.00","osn_p":"0.00",)"
                               R"("pdv_p":"0.00","bezpor":"0.00","rezon":""}])")
                    .arg(year),
                QStringLiteral("Isporuka po ugovoru; avans uplaćen u februaru.")});
    tx.commit();
}

void addDemoGoodsStamps(sql::Database& db)
{
    if (!db.tableExists(QStringLiteral("rob_dokumenti")))
        return;
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral(
        "SELECT d.rowid, d.datum, TRIM(d.status) <> '' OR TRIM(COALESCE(st.status, '')) <> '', COALESCE(n.datum, '') FROM rob_dokumenti d "
        "LEFT JOIN rob_nalog_stat st ON st.vnal = d.vnal AND st.nalog = d.nalog "
        "LEFT JOIN r_nalog n ON TRIM(n.vnal) = TRIM(d.vnal) AND TRIM(n.brnal) = TRIM(d.nalog)"));
    for (const QStringList& r : rows) {
        const QDate date = robParseDate(r[1]);
        if (!date.isValid())
            continue;
        const qint64 n = r[0].toLongLong();
        // Entered in the morning of its date; an officialized one was last changed when it was
        // officialized: in the afternoon of its order's date, never before its own.
        QDateTime stamp(date, QTime(8, 0).addSecs(int(n * 389 % 10800)).addMSecs(int(n * 37 % 1000)));
        if (r[2] == u"1") {
            const QDate order = robParseDate(r[3]);
            stamp = QDateTime(order.isValid() && order > date ? order : date, QTime(14, 0).addSecs(int(n * 389 % 7200)).addMSecs(int(n * 37 % 1000)));
        }
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET dt_last = ? WHERE rowid = ?"),
                   {stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), n});
    }
    tx.commit();
}

// The work order of the year's code lists in production: the requisitions and receipts of
// warehouse 4 are its documents, the products received have bills of materials of the materials
// requested, and the official receipt's items carry a series.
void addDemoProduction(sql::Database& db, const QString& year)
{
    const QString order = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_rn WHERE TRIM(tip) = '' ORDER BY sifra LIMIT 1"));
    if (order.isEmpty() || year != u"2026")
        return;
    sql::Transaction tx(db);
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET brdok = ? WHERE vrsta IN ('TRE', 'PRI') AND sifoj = '   4'"), {order});
    const auto materials = db.query(QStringLiteral("SELECT DISTINCT TRIM(sifra) FROM rob_stavke WHERE vrsta = 'TRE' AND sifoj = '   4' ORDER BY 1"));
    const auto products = db.query(QStringLiteral("SELECT rbr, TRIM(sifra) FROM rob_stavke WHERE vrsta = 'PRI' AND sifoj = '   4' AND broj = '2' "
                                                  "ORDER BY rbr LIMIT 2"));
    for (const QStringList& product : products) {
        QJsonArray normativ;
        int rbr = 0;
        for (const QStringList& m : materials)
            normativ.append(QJsonObject{{"rbr", ++rbr}, {"naziv", m[0]}, {"kolicina", QStringLiteral("%1.%2").arg(rbr / 4).arg(rbr % 4 * 250, 3, 10, QChar(u'0'))}, {"tip_kol", ""},
                                        {"mark", ""}});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_roba_details(sifra, normativ, regbr) VALUES(?, ?, '10')"),
                   {product[1], QString::fromUtf8(QJsonDocument(normativ).toJson(QJsonDocument::Compact))});
        db.execute(QStringLiteral("UPDATE rob_stavke SET extra = ? WHERE vrsta = 'PRI' AND sifoj = '   4' AND broj = '2' AND rbr = ?"),
                   {QStringLiteral(R"({"serija":"S-%1-0%2"})").arg(year, product[0]), product[0]});
    }
    tx.commit();
}

} // namespace zuv::appserver

// The demo firm's goods-to-ledger posting: the posting definitions of its receipts (goods on 1320,
// input tax on 2700, the supplier on 4350) and sales invoices (the customer on 2020, the revenue on
// 6040, the output tax on its tariff's account), those of every document kind of warehouse 4, the
// firm's description rule written in the legacy language, the accounts in the chart, the posted
// orders of warehouse 4 as an accepted preparation leaves them, and in the previous year one open
// calculation order with a processed receipt, ready to be posted to balanced ledger lines.

#include "appserver/demo/demo_data.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "platform/decimal/zuv_decimal.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <iterator>
#include <vector>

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

// Warehouse 4 posts every document kind; its account statements are numbered as below.
const char* const kWarehouse4 = "   4";
const char* const kWarehouse4Accounts[] = {"1320", "2700", "4350", "2020", "6040", "4700", "5110", "1329"};

// One posting line of a warehouse-4 kind: the side, the account statement, the amount (PP1 the
// item's value less its discount, PP2 its tax at the item's rate) and its condition.
struct Line
{
    char side;
    int statement;
    const char* amount;
    const char* condition;
};

struct Shape
{
    const char* vrsta;
    const char* taxMode; // the document definition's tax mode, as warehouse 1 keeps it
    std::vector<Line> lines;
};

// Receipts put the goods and the input tax against the supplier, sales the customer against
// the revenue and the output tax, a requisition the goods into material costs, a levelling the
// price difference onto the goods.
const Shape kShapes[] = {
    {"KAL", "            1", {{'D', 1, "PP1", ""}, {'D', 2, "PP2", "J_POREZ > 0"}, {'P', 3, "PP1 + PP2", ""}}},
    {"PRI", "", {{'D', 1, "PP1", ""}, {'D', 2, "PP2", "J_POREZ > 0"}, {'P', 3, "PP1 + PP2", ""}}},
    {"OTP", "            1", {{'D', 4, "PP1 + PP2", ""}, {'P', 5, "PP1", ""}, {'P', 6, "PP2", "J_POREZ > 0"}}},
    {"FAK", "            1", {{'D', 4, "PP1 + PP2", ""}, {'P', 5, "PP1", ""}, {'P', 6, "PP2", "J_POREZ > 0"}}},
    {"TRE", "", {{'D', 7, "PP1", ""}, {'P', 1, "PP1", ""}}},
    {"N", "", {{'D', 1, "PP1", ""}, {'P', 8, "PP1", ""}}},
};

// The chart's accounts the definitions use, with the kind the posting reads from FAX: "1" with
// the warehouse, "2" with partner and warehouse, "3" with neither.
const char* const kAccounts[][3] = {
    {"1320", "Roba u magacinu", "1"},          {"1329", "Razlika u ceni robe", "1"},
    {"2700", "PDV u primljenim fakturama", "3"}, {"5110", "Troškovi materijala", "1"},
    {"2020", "Kupci u zemlji", "2"},           {"4350", "Dobavljači u zemlji", "2"},
    {"6040", "Prihodi od prodaje robe", "1"},  {"4700", "Obaveze za PDV po izdatim fakturama", "3"},
    {"4706", "Obaveze za PDV po posebnoj stopi", "3"},
};

// The posted orders of warehouse 4 and the ledger kinds they went into.
const char* const kPostedOrders[][2] = {{"KAL", "2"}, {"OTP", "8"}, {"VPF", "12"}, {"PRI", "12"}, {"TRE", "12"}, {"RNV", "12"}};

QString statementAccount(int statement)
{
    return QString::fromLatin1(kWarehouse4Accounts[statement - 1]);
}

// The output tax posts to the output account of the item's tariff (4700 for the general rate,
// 4706 for the special one). The orders posted before keep the lines they were posted with.
const int kOutputTaxStatement = 6;

QString definitionAccount(int statement)
{
    return statement == kOutputTaxStatement ? QStringLiteral("KN_T2") : statementAccount(statement);
}

bool partnerAccount(const QString& konto)
{
    return konto == u"4350" || konto == u"2020";
}

void addDefinition(sql::Database& db, const QString& tip, const QString& sifra, int rbr, const QString& naziv, const QString& adresa,
                   const QString& fax, const QString& tel, int porez, const QString& konto)
{
    db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, porez, konto_k) VALUES(?,?,?,?,?,?,?,?,?)"),
               {tip, sifra, rbr, naziv, adresa, fax, tel, porez, konto});
}

// One document kind of a warehouse as a shape posts it, made active.
void addShape(sql::Database& db, const QString& mag, const Shape& shape)
{
    const QString key = mag + QString::fromLatin1(shape.vrsta);
    const QString position = key + QStringLiteral("  1");
    addDefinition(db, QStringLiteral("D"), key, 0, {}, {}, QStringLiteral(" +NP   N ND"), QString::fromLatin1(shape.taxMode), 0, {});
    addDefinition(db, QStringLiteral("F"), key, 1, {}, {}, {}, {}, 0, {});
    addDefinition(db, QStringLiteral("G"), position, 1, {}, QStringLiteral("I_NCENA - I_RABAT"), {}, QStringLiteral("P"), 1, {});
    addDefinition(db, QStringLiteral("G"), position, 2, {}, QStringLiteral("PP1 * J_POREZ / 100"), {}, QStringLiteral("P"), 2, {});
    int rbr = 2;
    for (const Line& l : shape.lines)
        addDefinition(db, QStringLiteral("G"), position, ++rbr, QString::fromLatin1(l.condition), QString::fromLatin1(l.amount),
                      QString(QChar::fromLatin1(l.side)), QStringLiteral("1"), l.statement, {});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_kont_active(sifoj, vrsta) VALUES(?, ?)"), {mag, QString::fromLatin1(shape.vrsta)});
}

void addWarehouse4Definitions(sql::Database& db)
{
    const QString mag = QString::fromLatin1(kWarehouse4);
    for (int statement = 1; statement <= int(std::size(kWarehouse4Accounts)); ++statement)
        addDefinition(db, QStringLiteral("K"), mag, statement, {}, {}, {}, {}, 0, definitionAccount(statement));
    for (const Shape& shape : kShapes)
        addShape(db, mag, shape);
}

// The sales invoices of warehouse 1 post as warehouse 4's do: its statements 4 to 6 name the
// customer, the revenue and the output tax, as warehouse 4 numbers them.
void addWarehouse1Sales(sql::Database& db)
{
    const QString mag = QStringLiteral("   1");
    for (int statement = 4; statement <= 6; ++statement)
        addDefinition(db, QStringLiteral("K"), mag, statement, {}, {}, {}, {}, 0, definitionAccount(statement));
    for (const Shape& shape : kShapes) {
        if (QByteArray(shape.vrsta) == "FAK")
            addShape(db, mag, shape);
    }
}

ZuvDecimal decimal(const QString& text)
{
    return text.trimmed().isEmpty() ? ZuvDecimal() : ZuvDecimal::parse(text.trimmed());
}

// Posts one order of warehouse 4 as the goods posting's acceptance does: a preparation with its
// result, the ledger lines of its officialized documents through the one ledger, each line with
// its document, the order closed under that preparation.
void postOrder(sql::Database& db, const QString& year, const QString& vnal, const QString& nalog)
{
    const QString glk = db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal}).trimmed();
    const QString id = QStringLiteral("demo%1%2%3").arg(year, vnal, nalog.rightJustified(6, u'0'));
    const ZuvDecimal hundred = ZuvDecimal::fromInteger(100);
    LedgerPosting posting{id, QStringLiteral("*"), {}};
    for (const QStringList& d : db.query(QStringLiteral("SELECT vrsta, sifoj, broj, sifpp, datum, brdok FROM rob_dokumenti "
                                                        "WHERE vnal = ? AND nalog = ? AND status = '*' ORDER BY vrsta, sifoj, broj"),
                                         {vnal, nalog})) {
        const Shape* shape = nullptr;
        for (const Shape& s : kShapes) {
            if (d[0] == QLatin1String(s.vrsta))
                shape = &s;
        }
        if (!shape)
            continue;
        const QString document = d[0] + d[1] + d[2];
        const QString naziv = db.scalar(QStringLiteral("SELECT naziv FROM rob_vrste_dok WHERE vrsta = ?"), {d[0]});
        for (const QStringList& item : db.query(QStringLiteral("SELECT kolicina, cena, rabat, porez FROM rob_stavke WHERE vrsta = ? "
                                                               "AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                                {d[0], d[1], d[2]})) {
            // PP1 and PP2 as the definitions compute them, both kept to the cent.
            const ZuvDecimal value = (decimal(item[0]) * decimal(item[1])).rounded(2);
            const ZuvDecimal discount = (value * decimal(item[2])).divide(hundred).rounded(2);
            const ZuvDecimal pp1 = value - discount;
            const ZuvDecimal pp2 = (pp1 * decimal(item[3])).divide(hundred).rounded(2);
            for (const Line& l : shape->lines) {
                if (l.condition[0] != '\0' && pp2.isZero())
                    continue;
                const QString amount = QString::fromLatin1(l.amount);
                const ZuvDecimal sum = amount == u"PP1" ? pp1 : amount == u"PP2" ? pp2 : pp1 + pp2;
                LedgerLine line;
                line.vnal = glk;
                line.nalog = nalog;
                line.konto = statementAccount(l.statement);
                line.sifoj = QStringLiteral("    ");
                line.subanal = partnerAccount(line.konto) ? d[3] : QString();
                line.brdok = d[5].trimmed().isEmpty() ? d[0] + u' ' + d[1].trimmed() + u'/' + d[2] : d[5];
                line.vk = naziv + u' ' + d[1].trimmed() + u'/' + d[2];
                line.datum = d[4];
                line.datval = d[4];
                line.vdRob = document;
                line.izvor = QStringLiteral("R:") + document;
                (l.side == 'D' ? line.dug : line.pot) = sum.toFixed(2);
                posting.lines.push_back(std::move(line));
            }
        }
    }
    const qsizetype written = writeLedgerPosting(db, posting);
    const QString stamp = QStringLiteral("%1-03-31 18:00:00").arg(year);
    const QJsonObject result{{"preparation", id},
                             {"lines", qint64(written)},
                             {"orders", QJsonArray{QJsonObject{{"vnal", glk}, {"nalog", nalog}, {"rob_vnal", vnal}}}},
                             {"official", true},
                             {"document_updates", 0},
                             {"posted_at", stamp}};
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_priprema(id, user_id, vnal, orders, created, accepted, digest) "
                              "VALUES(?, ?, ?, ?, ?, ?, '')"),
               {id, QStringLiteral("10001/00"), vnal, QString::fromUtf8(QJsonDocument(QJsonArray{nalog}).toJson(QJsonDocument::Compact)),
                stamp, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_nalog_stat(vnal, nalog, status, priprema) VALUES(?, ?, '*', ?)"),
               {vnal, nalog, id});
}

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
    addWarehouse4Definitions(db);
    addWarehouse1Sales(db);

    // The accounts keep a name other families gave them; the kind is the posting's.
    const qint64 rev = ServerState::nextRevision(db);
    for (const auto& account : kAccounts) {
        db.execute(QStringLiteral("INSERT INTO s_kp(sifra, naziv, fax, _rev) SELECT ?, ?, ?, ? WHERE NOT EXISTS"
                                  "(SELECT 1 FROM s_kp WHERE TRIM(sifra) = ?)"),
                   {QString::fromLatin1(account[0]), QString::fromUtf8(account[1]), QString::fromLatin1(account[2]), rev,
                    QString::fromLatin1(account[0])});
        db.execute(QStringLiteral("UPDATE s_kp SET fax = ?, _rev = ? WHERE TRIM(sifra) = ?"),
                   {QString::fromLatin1(account[2]), rev, QString::fromLatin1(account[0])});
    }
    // The ledger kinds only the goods kinds post into; "20" is the code lists' own, "30" the
    // demo ledger's (ledger.cpp).
    const char* const ledgerKinds[][2] = {{"40", "Trebovanja"}, {"50", "Nivelacije"}};
    for (const auto& kind : ledgerKinds)
        db.execute(QStringLiteral("INSERT INTO f_vnal(vnal, naziv, _rev) SELECT ?, ?, ? WHERE NOT EXISTS"
                                  "(SELECT 1 FROM f_vnal WHERE TRIM(vnal) = ?)"),
                   {QString::fromLatin1(kind[0]), QString::fromUtf8(kind[1]), rev, QString::fromLatin1(kind[0])});
    for (const auto& order : kPostedOrders)
        if (demoGoodsOrderInYear(order[0], order[1], year))
            postOrder(db, year, QString::fromLatin1(order[0]), QString::fromLatin1(order[1]));

    // The open order belongs to the previous year, whose posting a firm at work still has to
    // finish; the current year keeps its orders as they are.
    if (year != u"2025") {
        tx.commit();
        return;
    }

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

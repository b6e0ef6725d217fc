// The demo firm's ledger: officialized financial orders with the partners' lines (the opening
// balance, issued and received invoices, the posted bank statement), so that a partner's card and
// a bank statement's open documents have something to show. The payments match the demo
// statements: statement 1 settles invoices 12 and 3, statement 3 pays the still open invoice 9,
// statement 4 is the payment of IF-121 by a payer two partners' cards name. The goods documents'
// suppliers 12 and 15 have open invoices; customers 40 and 41 have none.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/demo/demo_data.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

namespace {

struct DemoLine
{
    const char* konto;
    const char* partner; // a partner code as s_pp holds it, or empty
    const char* document; // "%Y" is the business year, "%P" the year before
    const char* date;     // MM-DD in the business year
    const char* debit;
    const char* credit;
};

struct LedgerOrder
{
    const char* vnal;
    const char* nalog;
    const char* date;
    const char* description;
    bool existingHeader; // the header is already among the demo orders
    QList<DemoLine> lines;
};

// Amounts with VAT at 20 %: base plus tax make the partner's amount exactly.
const QList<LedgerOrder> kOrders{
    {"90", "1", "01-01", "Početno stanje", false,
     {{"2410", "", "", "01-01", "250000.00", "0.00"},
      {"2020", "   42", "IF-118/%P", "01-01", "36000.00", "0.00"},
      {"2020", "   43", "IF-121/%P", "01-01", "14400.00", "0.00"},
      {"4350", "   12", "UF-877/%P", "01-01", "0.00", "24000.00"},
      {"3400", "", "", "01-01", "0.00", "276400.00"}}},
    {"30", "1", "02-28", "Izlazne fakture januar–februar", false,
     {{"2020", "    1", "12-%Y", "01-08", "12500.00", "0.00"},
      {"6040", "", "12-%Y", "01-08", "0.00", "10416.67"},
      {"4700", "", "12-%Y", "01-08", "0.00", "2083.33"},
      {"2020", "   42", "13-%Y", "01-20", "24000.00", "0.00"},
      {"6040", "", "13-%Y", "01-20", "0.00", "20000.00"},
      {"4700", "", "13-%Y", "01-20", "0.00", "4000.00"},
      {"2020", "    3", "27-%Y", "02-12", "6000.00", "0.00"},
      {"6040", "", "27-%Y", "02-12", "0.00", "5000.00"},
      {"4700", "", "27-%Y", "02-12", "0.00", "1000.00"}}},
    {"20", "2", "", "", true,
     {{"5400", "", "3/%Y", "01-05", "4000.00", "0.00"},
      {"2700", "", "3/%Y", "01-05", "800.00", "0.00"},
      {"4350", "    2", "3/%Y", "01-05", "0.00", "4800.00"},
      {"5400", "", "UF-14/%Y", "01-22", "7500.00", "0.00"},
      {"2700", "", "UF-14/%Y", "01-22", "1500.00", "0.00"},
      {"4350", "   15", "UF-14/%Y", "01-22", "0.00", "9000.00"},
      {"5400", "", "9/%Y", "02-20", "2083.33", "0.00"},
      {"2700", "", "9/%Y", "02-20", "416.67", "0.00"},
      {"4350", "    2", "9/%Y", "02-20", "0.00", "2500.00"}}},
    // Statement 1 as its posting wrote it: the customer's payment of invoice 12, the payment of
    // the supplier's invoice 3 and the bank account against both.
    {"10", "1", "", "", true,
     {{"2020", "    1", "12-%Y", "01-15", "0.00", "12500.00"},
      {"4350", "    2", "3/%Y", "01-15", "4800.00", "0.00"},
      {"2410", "", "1", "01-15", "12500.00", "4800.00"}}},
};

} // namespace

void addDemoLedger(sql::Database& db, const QString& year)
{
    ensureRobPostingTables(db);
    ensureAutoPostingTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    // Neither account takes a warehouse or a partner (kind "3"), as the goods posting reads them.
    // 3400 and 3500 take the year's result into the next one's opening balance.
    const char* const accounts[][2] = {{"3400", "Neraspoređeni dobitak ranijih godina"},
                                       {"3500", "Gubitak ranijih godina"},
                                       {"4700", "Obaveze za PDV po izdatim fakturama"}};
    for (const auto& account : accounts)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES(?, ?, '3', ?)"),
                   {QString::fromLatin1(account[0]), QString::fromUtf8(account[1]), rev});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO f_vnal(vnal, naziv, _rev) VALUES('30', 'Izlazne fakture', ?), "
                              "('90', 'Početno stanje', ?)"),
               {rev, rev});
    const QString previous = QString::number(year.toInt() - 1);
    const auto day = [&year](const char* monthDay) { return year + u'-' + QString::fromLatin1(monthDay); };
    for (const LedgerOrder& order : kOrders) {
        const QString vnal = QString::fromLatin1(order.vnal);
        const QString nalog = QString::fromLatin1(order.nalog);
        if (order.existingHeader) {
            db.execute(QStringLiteral("UPDATE f_nalog SET status = '*', has_items = 'T', _rev = ? WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"),
                       {rev, vnal, nalog});
        } else {
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                      "VALUES(?,?,?,?,?,?,'*','T',?)"),
                       {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), day(order.date),
                        QString::fromUtf8(order.description), rev});
        }
        LedgerPosting posting{QStringLiteral("demo"), QStringLiteral("*"), {}};
        for (const DemoLine& line : order.lines) {
            zuv::appserver::LedgerLine written;
            written.vnal = vnal;
            written.nalog = nalog;
            written.konto = QString::fromLatin1(line.konto);
            written.subanal = QString::fromLatin1(line.partner);
            written.brdok = QString::fromLatin1(line.document).replace(QStringLiteral("%Y"), year).replace(QStringLiteral("%P"), previous);
            written.datum = day(line.date);
            written.datval = day(line.date);
            written.dug = QString::fromLatin1(line.debit);
            written.pot = QString::fromLatin1(line.credit);
            posting.lines.push_back(std::move(written));
        }
        writeLedgerPosting(db, posting);
    }
    tx.commit();
}

} // namespace zuv::appserver

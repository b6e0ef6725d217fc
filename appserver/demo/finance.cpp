// The demo firm's orders of the finance window that are still open to work on, in the general
// kind 70: a balanced order not officialised yet, one out of balance by 100.00, one whose items
// were booked from a received e-invoice, with the individual VAT record SEF keeps for it, and one
// booked from a received fiscal receipt. Beside them the year's turnover a firm at work has: the
// monthly sales invoices of kind 30 to 250 customers, their revenue split over two organisational
// units, and the monthly payments of kind 10 that settle about half of them, 12,000 items in all.
// The officialised orders of the other kinds are in ledger.cpp.

#include "appserver/demo/demo_work_data.h"
#include "appserver/finance/fin_support.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

#include <tuple>

namespace zuv::appserver {

namespace {

struct OpenLine
{
    const char* konto;
    const char* partner;
    const char* document;
    const char* debit;
    const char* credit;
};

void addHeader(sql::Database& db, const QString& nalog, const QString& date, const QString& description, qint64 rev)
{
    const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
    db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) VALUES(?,'70',?,?,?,?,'','T',?)"),
               {QString::number(next), nalog, nalog.rightJustified(5, u' '), date, description, rev});
}

void addLines(sql::Database& db, const QString& posting, const QString& nalog, const QString& date, const QList<OpenLine>& lines,
              const QString& izvor = {})
{
    LedgerPosting written{posting, QString(), {}};
    written.requireBalance = false;
    for (const OpenLine& l : lines) {
        LedgerLine line;
        line.vnal = QStringLiteral("70");
        line.nalog = nalog;
        line.konto = QString::fromLatin1(l.konto);
        line.subanal = QString::fromLatin1(l.partner);
        line.brdok = QString::fromUtf8(l.document);
        line.vk = QStringLiteral("Demo");
        line.datum = date;
        line.datval = date;
        line.dug = QString::fromLatin1(l.debit);
        line.pot = QString::fromLatin1(l.credit);
        line.izvor = izvor;
        written.lines.push_back(std::move(line));
    }
    writeLedgerPosting(db, written);
}

// The turnover: ten monthly orders of sales invoices (kind 30, orders 201 to 210, March to
// December; the goods postings number theirs by the goods order), 300 invoices each of three
// items (the customer on 2040, the revenue on 6040 by unit, the output tax), and ten monthly
// orders of payments (kind 10, orders 201 to 210) of 150 invoices each, so the others stay open.
// Customers 50 to 299: the low partner codes keep the few documents other screens tell about.
constexpr int kVolumeMonths = 10;
constexpr int kInvoicesPerMonth = 300;
constexpr int kFirstCustomer = 50;
constexpr int kCustomers = 250;

// An amount in cents as the ledger's decimal text.
QString cents(qint64 value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar(u'0'));
}

void addTurnover(sql::Database& db, const QString& year, qint64 rev)
{
    for (int month = 0; month < kVolumeMonths; ++month) {
        const QDate last = QDate(year.toInt(), month + 3, 1).addMonths(1).addDays(-1);
        const QString sales = QString::number(month + 201);
        const QString payments = QString::number(month + 201);
        const QString monthName = last.toString(QStringLiteral("MM.yyyy"));
        for (const auto& [vnal, nalog, opis] : {std::tuple{QStringLiteral("30"), sales, QStringLiteral("Izlazne fakture ") + monthName},
                                                std::tuple{QStringLiteral("10"), payments, QStringLiteral("Naplate ") + monthName}}) {
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                      "VALUES(?,?,?,?,?,?,'*','T',?)"),
                       {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), last.toString(Qt::ISODate), opis, rev});
        }
        LedgerPosting invoiced{QStringLiteral("demo-promet"), QStringLiteral("*"), {}};
        LedgerPosting paid{QStringLiteral("demo-promet"), QStringLiteral("*"), {}};
        for (int i = 0; i < kInvoicesPerMonth; ++i) {
            const int serial = month * kInvoicesPerMonth + i + 1;
            const QString customer = QString::number(kFirstCustomer + serial % kCustomers).rightJustified(5, u' ');
            const QString document = QStringLiteral("IF-%1/%2").arg(serial).arg(year.right(2));
            const QDate day = last.addDays(-(i % last.day()));
            // Base in whole cents, tax 20 % of it, the customer owes both.
            const qint64 base = 100000 + (qint64(serial) * 7919) % 2400000;
            const qint64 tax = base / 5;
            LedgerLine line;
            line.vnal = QStringLiteral("30");
            line.nalog = sales;
            line.brdok = document;
            line.vk = QStringLiteral("Faktura ") + document;
            line.datum = day.toString(Qt::ISODate);
            line.datval = day.addDays(15).toString(Qt::ISODate);
            LedgerLine customerLine = line;
            customerLine.konto = QStringLiteral("2040");
            customerLine.subanal = customer;
            customerLine.dug = cents(base + tax);
            customerLine.pot = QStringLiteral("0.00");
            LedgerLine revenue = line;
            revenue.konto = QStringLiteral("6040");
            revenue.sifoj = serial % 2 ? QStringLiteral("   1") : QStringLiteral("   2");
            revenue.dug = QStringLiteral("0.00");
            revenue.pot = cents(base);
            LedgerLine output = line;
            output.konto = QStringLiteral("4700");
            output.dug = QStringLiteral("0.00");
            output.pot = cents(tax);
            invoiced.lines.push_back(customerLine);
            invoiced.lines.push_back(revenue);
            invoiced.lines.push_back(output);
            // Half the invoices are paid at the end of their month.
            if (i % 4 < 2) {
                LedgerLine payment = customerLine;
                payment.vnal = QStringLiteral("10");
                payment.nalog = payments;
                payment.vk = QStringLiteral("Naplata ") + document;
                payment.datum = last.toString(Qt::ISODate);
                payment.datval = payment.datum;
                payment.dug = QStringLiteral("0.00");
                payment.pot = customerLine.dug;
                LedgerLine bank = payment;
                bank.konto = QStringLiteral("2410");
                bank.subanal.clear();
                bank.dug = customerLine.dug;
                bank.pot = QStringLiteral("0.00");
                paid.lines.push_back(payment);
                paid.lines.push_back(bank);
            }
        }
        writeLedgerPosting(db, invoiced);
        writeLedgerPosting(db, paid);
    }
}

} // namespace

void addDemoFinance(sql::Database& db, const QString& year)
{
    ensureLedgerTables(db);
    ensureFinSefPeTable(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO f_vnal(vnal, naziv, _rev) VALUES('70', 'Opšti nalozi', ?)"), {rev});
    // The classes and their transfer accounts that the year-end closing proposes.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO s_kp(sifra, naziv, fax, _rev) VALUES('5', 'Rashodi', '3', ?), "
                              "('5990', 'Prenos rashoda', '3', ?), ('6', 'Prihodi', '3', ?), ('6990', 'Prenos prihoda', '3', ?)"),
               {rev, rev, rev, rev});
    // The customers of the turnover are kept by partner without a unit (account kind 4).
    db.execute(QStringLiteral("INSERT OR IGNORE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2040', 'Kupci u zemlji - veleprodaja', '4', ?)"),
               {rev});
    const QString march = year + QStringLiteral("-03-31");
    addHeader(db, QStringLiteral("1"), march, QStringLiteral("Preknjižavanje"), rev);
    addLines(db, QStringLiteral("fin"), QStringLiteral("1"), march, {{"5400", "", "PR-1", "1200.00", "0.00"}, {"3400", "", "PR-1", "0.00", "1200.00"}});
    addHeader(db, QStringLiteral("2"), march, QStringLiteral("Nalog u radu"), rev);
    addLines(db, QStringLiteral("fin"), QStringLiteral("2"), march, {{"3400", "", "PR-2", "1000.00", "0.00"}, {"4700", "", "PR-2", "0.00", "900.00"}});
    // A received e-invoice of the year (from SEF, not a receipt's row) booked by hand, when the
    // year has one; the automatic posting still offers it, so posting it too is shown as a
    // possible double posting.
    const auto invoice = db.tableExists(QStringLiteral("erac"))
                             ? db.query(QStringLiteral("SELECT TRIM(id), TRIM(brdok) FROM erac WHERE box = 'I' AND eserv IN ('M', 'D') AND TRIM(id) <> '' "
                                                         "ORDER BY id DESC LIMIT 1"))
                             : QList<QStringList>();
    if (!invoice.isEmpty()) {
        const QString id = invoice[0][0];
        const QString number = invoice[0][1].isEmpty() ? QStringLiteral("UR-12/24") : invoice[0][1];
        const QByteArray document = number.toUtf8();
        addHeader(db, QStringLiteral("3"), march, QStringLiteral("Ulazni eRačun"), rev);
        const QList<OpenLine> lines{{"5400", "", document.constData(), "2500.00", "0.00"}, {"4350", "    2", document.constData(), "0.00", "2500.00"}};
        addLines(db, QStringLiteral("demo-fin"), QStringLiteral("3"), march, lines, QStringLiteral("SEF:") + id);
        const QJsonObject record{{"individualVatId", "PE-" + year + "-0001"},
                                 {"calculationNumber", "1"},
                                 {"documentNumber", number},
                                 {"documentDirection", "Inbound"},
                                 {"vatPeriod", year + "-03"},
                                 {"taxBase20", "2083.33"},
                                 {"vat20", "416.67"},
                                 {"totalAmount", "2500.00"},
                                 {"relatedDocuments", QJsonArray{QJsonObject{{"documentNumber", number}, {"type", "380"}}}}};
        db.execute(QStringLiteral("INSERT OR REPLACE INTO fin_sef_pe(evidence_id, vnal, nalog, rbr, brdok, evidence_json) VALUES(?,'70','3',1,?,?)"),
                   {QStringLiteral("PE-") + year + QStringLiteral("-0001"), number, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))});
    }
    // A received fiscal receipt booked by hand: the SEF column opens the stored receipt.
    const QString receipt = QStringLiteral("Q3W8E5R1-Q3W8E5R1-2210");
    if (db.tableExists(QStringLiteral("fisk")) && !db.scalar(QStringLiteral("SELECT 1 FROM fisk WHERE pfr = ?"), {receipt}).isNull()) {
        const QString february = year + QStringLiteral("-02-03");
        addHeader(db, QStringLiteral("4"), march, QStringLiteral("Fiskalni račun"), rev);
        addLines(db, QStringLiteral("demo-fin"), QStringLiteral("4"), february,
                 {{"5110", "", "2210/2210PP", "10500.00", "0.00"}, {"2700", "", "2210/2210PP", "2100.00", "0.00"},
                  {"2410", "", "2210/2210PP", "0.00", "12600.00"}},
                 QStringLiteral("FISK:") + receipt);
    }
    addTurnover(db, year, rev);
    tx.commit();
}

} // namespace zuv::appserver

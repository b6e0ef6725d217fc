// What the partner reports need of the demo firm beyond the customers on 2040: foreign suppliers
// on 4360 (some of them customers too), a year of their invoices in EUR and of part payments, due
// on both sides of the year's end, so that payables split into overdue and not yet due; the accounts
// of exchange differences and the open order 96/13 they are posted into.

#include "appserver/demo/demo_data.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>

namespace zuv::appserver {

namespace {

// Suppliers 100 to 119 (customers on 2040 as well), twelve monthly orders of received invoices
// (kind 95, orders 1 to 12) and of payments (kind 96, orders 1 to 12): kinds of their own, so the
// next numbers of the other kinds stay as they were.
constexpr int kFirstSupplier = 100;
constexpr int kSuppliers = 20;
constexpr int kInvoicesPerMonth = 10;
// The demo's rate of the euro, kept on each line beside the dinars.
constexpr qint64 kEurRateCents = 11720;

QString centsText(qint64 value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar(u'0'));
}

} // namespace

void addDemoPartnerReports(sql::Database& db, const QString& year)
{
    ensureLedgerTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('4360', 'Dobavljači u inostranstvu', '2', ?)"), {rev});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO f_vnal(vnal, naziv, _rev) VALUES('95', 'Ulazne fakture iz inostranstva', ?), "
                              "('96', 'Devizni izvodi', ?)"),
               {rev, rev});
    // Where exchange differences go, and the open order of the year's end that takes them.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('5630', 'Negativne kursne razlike', '3', ?), "
                              "('6630', 'Pozitivne kursne razlike', '3', ?)"),
               {rev, rev});
    {
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                  "VALUES(?, '96', '13', '   13', ?, 'Kursne razlike', '', '', ?)"),
                   {QString::number(next), year + QStringLiteral("-12-31"), rev});
    }
    for (int month = 1; month <= 12; ++month) {
        const QDate last = QDate(year.toInt(), month, 1).addMonths(1).addDays(-1);
        const QString nalog = QString::number(month);
        for (const auto& [vnal, opis] : {std::pair{QStringLiteral("95"), QStringLiteral("Ulazne fakture iz inostranstva ")},
                                         std::pair{QStringLiteral("96"), QStringLiteral("Plaćanja u inostranstvo ")}}) {
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                      "VALUES(?,?,?,?,?,?,'*','T',?)"),
                       {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), last.toString(Qt::ISODate),
                        opis + last.toString(QStringLiteral("MM.yyyy")), rev});
        }
        LedgerPosting received{QStringLiteral("demo-partneri"), QStringLiteral("*"), {}};
        LedgerPosting paid{QStringLiteral("demo-partneri"), QStringLiteral("*"), {}};
        for (int i = 0; i < kInvoicesPerMonth; ++i) {
            const int serial = (month - 1) * kInvoicesPerMonth + i + 1;
            const QString supplier = QString::number(kFirstSupplier + serial % kSuppliers).rightJustified(5, u' ');
            const QString document = QStringLiteral("INO-%1/%2").arg(serial).arg(year.right(2));
            const QDate day = last.addDays(-(i * 2 % last.day()));
            const qint64 eurCents = 50000 + (qint64(serial) * 3571) % 900000;
            const qint64 rsdCents = eurCents * kEurRateCents / 100;
            LedgerLine line;
            line.vnal = QStringLiteral("95");
            line.nalog = nalog;
            line.brdok = document;
            line.vk = QStringLiteral("Ulazna faktura ") + document;
            line.datum = day.toString(Qt::ISODate);
            // Terms of 30 to 90 days: the last invoices fall due in the next year.
            line.datval = day.addDays(30 + (serial % 3) * 30).toString(Qt::ISODate);
            LedgerLine supplierLine = line;
            supplierLine.konto = QStringLiteral("4360");
            supplierLine.subanal = supplier;
            supplierLine.dug = QStringLiteral("0.00");
            supplierLine.pot = centsText(rsdCents);
            supplierLine.vdug = QStringLiteral("0.00");
            supplierLine.vpot = centsText(eurCents);
            LedgerLine cost = line;
            cost.konto = QStringLiteral("5400");
            cost.dug = supplierLine.pot;
            cost.pot = QStringLiteral("0.00");
            received.lines.push_back(supplierLine);
            received.lines.push_back(cost);
            // Two invoices in five are paid in full at the month's end, one in five by half.
            const int share = serial % 5 < 2 ? 2 : serial % 5 == 2 ? 1 : 0;
            if (share == 0)
                continue;
            const qint64 payCents = share == 2 ? rsdCents : rsdCents / 2;
            LedgerLine payment = line;
            payment.vnal = QStringLiteral("96");
            payment.vk = QStringLiteral("Plaćanje ") + document;
            payment.datum = last.toString(Qt::ISODate);
            payment.datval = payment.datum;
            payment.konto = QStringLiteral("4360");
            payment.subanal = supplier;
            payment.dug = centsText(payCents);
            payment.pot = QStringLiteral("0.00");
            payment.vdug = centsText(share == 2 ? eurCents : eurCents / 2);
            payment.vpot = QStringLiteral("0.00");
            LedgerLine bank = payment;
            bank.konto = QStringLiteral("2410");
            bank.subanal.clear();
            bank.vdug = bank.vpot = QStringLiteral("0.00");
            bank.dug = QStringLiteral("0.00");
            bank.pot = payment.dug;
            paid.lines.push_back(payment);
            paid.lines.push_back(bank);
        }
        writeLedgerPosting(db, received);
        writeLedgerPosting(db, paid);
    }
    tx.commit();
}

} // namespace zuv::appserver

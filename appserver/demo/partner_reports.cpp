// What the partner reports need of the demo firm beyond the customers on 2040: foreign suppliers
// on 4360 (some of them customers too), a year of their invoices in EUR and of part payments, due
// on both sides of the year's end, so that payables split into overdue and not yet due; foreign
// customers on 2050 (half of them suppliers on 4360 as well) with a year of our invoices in EUR
// and their payments; the accounts of exchange differences and the open order 96/13 they are
// posted into. The partners abroad are in groups, their invoices name an object, a project and an
// order.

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
// Customers 110 to 129 on 2050 (110 to 119 are suppliers too), with invoices in orders of kind 94
// and their payments among the month's foreign-currency statements (kind 96).
constexpr int kFirstForeignCustomer = 110;
constexpr int kForeignCustomers = 20;
constexpr int kSalesPerMonth = 8;
// The demo's rate of the euro, kept on each line beside the dinars.
constexpr qint64 kEurRateCents = 11720;

QString centsText(qint64 value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar(u'0'));
}

// One side of the trade abroad: whose invoices, on which account against which, numbered how,
// of what amounts and terms, and how many of them are paid by the month's end.
struct ForeignSide
{
    const char* vnal;
    const char* konto;
    const char* counterKonto;
    bool payable; // the invoice stands on the credit side of `konto`
    int firstPartner, partners, perMonth;
    const char* prefix;
    const char* invoiceText;
    const char* paymentText;
    int dayStep;
    qint64 eurBase, eurStep, eurSpread;
    int termBase, termStep, terms;
    int payCycle; // of each cycle the first two are paid in full, the third by half
};

// Suppliers 100 to 119 (customers on 2040 as well) with received invoices in kind 95: terms of 30
// to 90 days, so the year's last fall due in the next; two in five paid in full, one in five by half.
constexpr ForeignSide kSuppliersAbroad{"95", "4360", "5400", true, kFirstSupplier, kSuppliers, kInvoicesPerMonth, "INO", "Ulazna faktura ", "Plaćanje ",
                                       2, 50000, 3571, 900000, 30, 30, 3, 5};
// Customers 110 to 129 on 2050 with our invoices in kind 94: terms of 15 to 60 days, so
// December's fall due in the next year; half paid in full, one in four by half.
constexpr ForeignSide kCustomersAbroad{"94", "2050", "6040", false, kFirstForeignCustomer, kForeignCustomers, kSalesPerMonth, "IZV", "Izlazna faktura ",
                                       "Uplata ", 3, 30000, 4813, 600000, 15, 15, 4, 4};

// The month's invoices of one side into `invoices`, their payments at the month's end (against
// the bank, in EUR beside the dinars) into `paid`.
void addForeignMonth(const ForeignSide& side, int month, const QString& year, LedgerPosting& invoices, LedgerPosting& paid)
{
    const QDate last = QDate(year.toInt(), month, 1).addMonths(1).addDays(-1);
    const QString nalog = QString::number(month);
    const QString zero = QStringLiteral("0.00");
    for (int i = 0; i < side.perMonth; ++i) {
        const int serial = (month - 1) * side.perMonth + i + 1;
        const QString partner = QString::number(side.firstPartner + serial % side.partners).rightJustified(5, u' ');
        const QString document = QStringLiteral("%1-%2/%3").arg(QLatin1StringView(side.prefix)).arg(serial).arg(year.right(2));
        const QDate day = last.addDays(-(i * side.dayStep % last.day()));
        const qint64 eurCents = side.eurBase + (qint64(serial) * side.eurStep) % side.eurSpread;
        const qint64 rsdCents = eurCents * kEurRateCents / 100;
        LedgerLine line;
        line.vnal = QLatin1StringView(side.vnal);
        line.nalog = nalog;
        line.brdok = document;
        line.vk = QString::fromUtf8(side.invoiceText) + document;
        line.datum = day.toString(Qt::ISODate);
        line.datval = day.addDays(side.termBase + (serial % side.terms) * side.termStep).toString(Qt::ISODate);
        // The object (shop or warehouse) the invoice is for, every third for the Novi Sad project,
        // and the purchase order it answers: what the partner reports narrow by.
        line.details.insert(QStringLiteral("obj"), serial % 2 ? QStringLiteral("1") : QStringLiteral("2"));
        if (serial % 3 == 0)
            line.details.insert(QStringLiteral("sif_1"), QStringLiteral("1"));
        line.details.insert(QStringLiteral("brdok2"), QStringLiteral("NAR-%1").arg(serial % 7 + 1));
        LedgerLine partnerLine = line;
        partnerLine.konto = QLatin1StringView(side.konto);
        partnerLine.subanal = partner;
        (side.payable ? partnerLine.pot : partnerLine.dug) = centsText(rsdCents);
        (side.payable ? partnerLine.dug : partnerLine.pot) = zero;
        (side.payable ? partnerLine.vpot : partnerLine.vdug) = centsText(eurCents);
        (side.payable ? partnerLine.vdug : partnerLine.vpot) = zero;
        LedgerLine counter = line;
        counter.konto = QLatin1StringView(side.counterKonto);
        counter.dug = partnerLine.pot;
        counter.pot = partnerLine.dug;
        invoices.lines.push_back(partnerLine);
        invoices.lines.push_back(counter);
        const int cycle = serial % side.payCycle;
        const int share = cycle < 2 ? 2 : cycle == 2 ? 1 : 0;
        if (share == 0)
            continue;
        const QString payRsd = centsText(share == 2 ? rsdCents : rsdCents / 2);
        const QString payEur = centsText(share == 2 ? eurCents : eurCents / 2);
        LedgerLine payment = line;
        payment.vnal = QStringLiteral("96");
        payment.vk = QString::fromUtf8(side.paymentText) + document;
        payment.datum = last.toString(Qt::ISODate);
        payment.datval = payment.datum;
        payment.konto = QLatin1StringView(side.konto);
        payment.subanal = partner;
        (side.payable ? payment.dug : payment.pot) = payRsd;
        (side.payable ? payment.pot : payment.dug) = zero;
        (side.payable ? payment.vdug : payment.vpot) = payEur;
        (side.payable ? payment.vpot : payment.vdug) = zero;
        LedgerLine bank = payment;
        bank.konto = QStringLiteral("2410");
        bank.subanal.clear();
        bank.vdug = bank.vpot = zero;
        bank.dug = payment.pot;
        bank.pot = payment.dug;
        paid.lines.push_back(payment);
        paid.lines.push_back(bank);
    }
}

} // namespace

void addDemoPartnerReports(sql::Database& db, const QString& year)
{
    ensureLedgerTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('4360', 'Dobavljači u inostranstvu', '2', ?), "
                              "('2050', 'Kupci u inostranstvu', '2', ?)"),
               {rev, rev});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO f_vnal(vnal, naziv, _rev) VALUES('95', 'Ulazne fakture iz inostranstva', ?), "
                              "('96', 'Devizni izvodi', ?), ('94', 'Izlazne fakture u inostranstvo', ?)"),
               {rev, rev, rev});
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
    // Partner groups of the partners abroad: the EU ones and those of the region.
    for (int code = kFirstSupplier; code < kFirstForeignCustomer + kForeignCustomers; ++code)
        db.execute(QStringLiteral("UPDATE s_pp SET konto_k = ?, _rev = ? WHERE TRIM(sifra) = ?"),
                   {code % 4 == 0 ? QStringLiteral("REG") : QStringLiteral("EU"), rev, QString::number(code)});
    for (int month = 1; month <= 12; ++month) {
        const QDate last = QDate(year.toInt(), month, 1).addMonths(1).addDays(-1);
        const QString nalog = QString::number(month);
        for (const auto& [vnal, opis] : {std::pair{QStringLiteral("95"), QStringLiteral("Ulazne fakture iz inostranstva ")},
                                         std::pair{QStringLiteral("96"), QStringLiteral("Plaćanja u inostranstvo ")},
                                         std::pair{QStringLiteral("94"), QStringLiteral("Izlazne fakture u inostranstvo ")}}) {
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                      "VALUES(?,?,?,?,?,?,'*','T',?)"),
                       {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), last.toString(Qt::ISODate),
                        opis + last.toString(QStringLiteral("MM.yyyy")), rev});
        }
        LedgerPosting received{QStringLiteral("demo-partneri"), QStringLiteral("*"), {}};
        LedgerPosting paid{QStringLiteral("demo-partneri"), QStringLiteral("*"), {}};
        LedgerPosting sold{QStringLiteral("demo-partneri"), QStringLiteral("*"), {}};
        addForeignMonth(kSuppliersAbroad, month, year, received, paid);
        addForeignMonth(kCustomersAbroad, month, year, sold, paid);
        writeLedgerPosting(db, received);
        writeLedgerPosting(db, paid);
        writeLedgerPosting(db, sold);
    }
    tx.commit();
}

} // namespace zuv::appserver

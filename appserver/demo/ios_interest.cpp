// What the open-item statements and the interest calculations need of the demo firm: a wholesale
// customers' account 2041 with the open items of sixty partners (last year's invoices, the
// year's monthly invoices, payments by bank statement by number, part payments, payments without a
// number and advances), three of them without an e-mail address; the statutory default interest
// over three years in the rate list ZK; two finished interest calculations filled from the ledger.

#include "appserver/demo/demo_data.h"
#include "appserver/finance/fin_kamate_tables.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>

namespace zuv::appserver {

namespace {

// Customers 61 to 120. The lists further down rely on this range: the partners without e-mail (63,
// 88, 117) and the two interest calculations (61, 62) all fall inside it, so moving it means
// changing them too.
constexpr int kFirstCustomer = 61;
constexpr int kCustomers = 60;

// Splits whole cents without floating point and pads the cents to two digits: 583059 gives
// "5830.59" and 100005 gives "1000.05". Expects zero or more, as a minus sign would end up in the
// decimal part.
QString centsText(qint64 value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar(u'0'));
}

// Right-justified to five places, so 61 becomes three spaces and "61". Queries compare the code
// through TRIM, which lets them match by the bare number.
QString code(int partner)
{
    return QString::number(partner).rightJustified(5, u' ');
}

// Writes only the order's header, already marked as having items; the caller must post lines under
// the same vnal and number.
void openOrder(sql::Database& db, const QString& vnal, const QString& nalog, const QDate& date, const QString& opis, qint64 rev)
{
    // auto is written as text, so the maximum is taken over its numeric value: as text "9" would
    // rank above "10" and the next number would repeat. An empty table gives 1.
    const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
    db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) VALUES(?,?,?,?,?,?,'*','T',?)"),
               {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), date.toString(Qt::ISODate), opis, rev});
}

struct Invoice
{
    int partner;
    QString document;
    QDate date, due;
    qint64 cents;
};

// Works in three passes: it lists the invoices, turns them and their payments into one posting per
// month, then writes the order headers and the postings. Dates and amounts come from arithmetic on
// partner and month, with no random source, so a given year always yields the same ledger.
void addLedger(sql::Database& db, int year)
{
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2041', 'Kupci u zemlji — veleprodaja na odloženo', '4', ?)"),
               {rev});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO f_vnal(vnal, naziv, _rev) VALUES('97', 'Fakture veleprodaje na odloženo', ?), "
                              "('98', 'Izvodi — naplata veleprodaje', ?)"),
               {rev, rev});
    // Last year's invoices open at its end, in the first order of the year.
    QList<Invoice> invoices;
    for (int p = kFirstCustomer; p < kFirstCustomer + kCustomers; ++p) {
        for (int k = 0; k < 2; ++k) {
            // The day stays within 5 to 24, valid in both October and November. For partner 61 and
            // k = 0 it is 5 + 427 % 20 = 12, so VO-610/25 is dated 2025-10-12, falls due on
            // 2025-11-11 and amounts to 5830.59.
            const QDate date(year - 1, 10 + k, 5 + (p * 7 + k * 3) % 20);
            invoices.append(Invoice{p, QStringLiteral("VO-%1/%2").arg(p * 10 + k).arg(year - 1 - 2000), date, date.addDays(30),
                                    100000 + (qint64(p) * 7919 + k * 104729) % 4500000});
        }
        for (int month = 1; month <= 11; ++month) {
            // Leaves out every third month, shifted by partner: 61 has no invoice in February,
            // May, August and November.
            if ((p + month) % 3 == 0)
                continue;
            // The day runs from 3 to 26, so it exists in February too. The term is 15, 30 or 45
            // days by partner: V-1-61/26 is dated 21 January and due 30 days later, on 20
            // February.
            const QDate date(year, month, 3 + (p * 5 + month) % 24);
            invoices.append(Invoice{p, QStringLiteral("V-%1-%2/%3").arg(month).arg(p).arg(year - 2000), date, date.addDays(15 + (p % 3) * 15),
                                    50000 + (qint64(p) * 3571 + month * 7877) % 2500000});
        }
    }
    std::map<int, LedgerPosting> invoiceOrders, paymentOrders; // by month, 0 for last year's
    for (const Invoice& inv : invoices) {
        const int month = inv.date.year() < year ? 0 : inv.date.month();
        // try_emplace creates the month's posting at its first invoice and returns the existing
        // one afterwards, so lines pile up in a single order.
        LedgerPosting& posting = invoiceOrders.try_emplace(month, LedgerPosting{QStringLiteral("demo-ios"), QStringLiteral("*"), {}}).first->second;
        LedgerLine line;
        line.vnal = QStringLiteral("97");
        // Last year's invoices take order 1, January 2 and November 12. The header loop below
        // numbers its orders by the same month + 1; the two must change together.
        line.nalog = QString::number(month + 1);
        line.brdok = inv.document;
        line.vk = QStringLiteral("Faktura ") + inv.document;
        line.datum = (month == 0 ? QDate(year, 1, 1) : inv.date).toString(Qt::ISODate);
        // The due date stays the original one even where the booking date moves to 1 January, so
        // VO-610/25 is already overdue when the year opens.
        line.datval = inv.due.toString(Qt::ISODate);
        LedgerLine customer = line;
        customer.konto = QStringLiteral("2041");
        customer.subanal = code(inv.partner);
        customer.dug = centsText(inv.cents);
        customer.pot = QStringLiteral("0.00");
        // Last year's invoices come over on the year's first day, as the opening order books them.
        // Last year's invoices come over against the opening capital account, like the year's
        // opening order.
        LedgerLine income = line;
        income.konto = month == 0 ? QStringLiteral("3400") : QStringLiteral("6040");
        income.dug = QStringLiteral("0.00");
        income.pot = customer.dug;
        posting.lines.push_back(customer);
        posting.lines.push_back(income);

        // Payments: by bank statement, most by number, some in part, some without a number.
        const int kind = (inv.partner + inv.date.month() + inv.date.day()) % 6;
        // Kinds 0 and 1 are paid in full by number, 2 pays half, 3 pays in full without a number,
        // 4 and 5 stay open. V-2-62/26, dated 3 February, gives (62 + 2 + 3) % 6 = 1, paid in
        // full.
        if (kind >= 4)
            continue; // still open
        // Payment comes from six days before the due date to eighteen after it, by partner: 62
        // pays six days late, 65 six days early.
        QDate paidOn = inv.due.addDays((inv.partner % 5) * 6 - 6);
        // This ledger holds one year, so a payment falling before it moves to between 10 and 24
        // January.
        if (paidOn.year() < year)
            paidOn = QDate(year, 1, 10 + inv.partner % 15);
        // A payment that would come after 20 December is not booked and the invoice stays open.
        if (paidOn > QDate(year, 12, 20))
            continue;
        // Integer division drops an odd cent, which remains in the open balance.
        const qint64 paid = kind == 2 ? inv.cents / 2 : inv.cents;
        LedgerPosting& payments = paymentOrders.try_emplace(paidOn.month(), LedgerPosting{QStringLiteral("demo-ios-banka"), QStringLiteral("*"), {}})
                                      .first->second;
        LedgerLine payment;
        payment.vnal = QStringLiteral("98");
        payment.nalog = QString::number(paidOn.month());
        payment.brdok = kind == 3 ? QString() : inv.document;
        payment.vk = QStringLiteral("Uplata kupca");
        payment.datum = paidOn.toString(Qt::ISODate);
        payment.datval = payment.datum;
        payment.izvor = QStringLiteral("BANK:demo-ios-%1").arg(paidOn.month());
        LedgerLine from = payment;
        from.konto = QStringLiteral("2041");
        from.subanal = code(inv.partner);
        from.dug = QStringLiteral("0.00");
        from.pot = centsText(paid);
        LedgerLine bank = payment;
        bank.konto = QStringLiteral("2410");
        bank.dug = from.pot;
        bank.pot = QStringLiteral("0.00");
        payments.lines.push_back(from);
        payments.lines.push_back(bank);
    }
    // Every seventh customer paid in advance at the start of the year.
    for (int p = kFirstCustomer; p < kFirstCustomer + kCustomers; p += 7) {
        // The advances join January's statement, the same order 98/1 as that month's payments.
        // They carry no document number, and partner 61 pays 150000 + 61000 cents, or 2110.00.
        LedgerPosting& payments = paymentOrders.try_emplace(1, LedgerPosting{QStringLiteral("demo-ios-banka"), QStringLiteral("*"), {}}).first->second;
        LedgerLine advance;
        advance.vnal = QStringLiteral("98");
        advance.nalog = QStringLiteral("1");
        advance.vk = QStringLiteral("Avansna uplata");
        advance.datum = QDate(year, 1, 8).toString(Qt::ISODate);
        advance.datval = advance.datum;
        advance.izvor = QStringLiteral("BANK:demo-ios-1");
        LedgerLine from = advance;
        from.konto = QStringLiteral("2041");
        from.subanal = code(p);
        from.dug = QStringLiteral("0.00");
        from.pot = centsText(150000 + p * 1000);
        LedgerLine bank = advance;
        bank.konto = QStringLiteral("2410");
        bank.dug = from.pot;
        bank.pot = QStringLiteral("0.00");
        payments.lines.push_back(from);
        payments.lines.push_back(bank);
    }
    // Each posting gets one header, dated the last day of its month, or 1 January for last year's
    // invoices. An empty month has no map entry and so no order.
    for (const auto& [month, posting] : invoiceOrders)
        openOrder(db, QStringLiteral("97"), QString::number(month + 1), month == 0 ? QDate(year, 1, 1) : QDate(year, month, 1).addMonths(1).addDays(-1),
                  month == 0 ? QStringLiteral("Preneti računi veleprodaje") : QStringLiteral("Fakture veleprodaje %1/%2").arg(month).arg(year), rev);
    for (const auto& [month, posting] : paymentOrders)
        openOrder(db, QStringLiteral("98"), QString::number(month), QDate(year, month, 1).addMonths(1).addDays(-1),
                  QStringLiteral("Izvodi %1/%2").arg(month).arg(year), rev);
    for (const auto& [month, posting] : invoiceOrders)
        writeLedgerPosting(db, posting);
    for (const auto& [month, posting] : paymentOrders)
        writeLedgerPosting(db, posting);
    // Three customers give no e-mail address.
    db.execute(QStringLiteral("UPDATE s_pp SET email = '', _rev = ? WHERE TRIM(sifra) IN ('63', '88', '117')"), {rev});
}

// The statutory default interest before the list's own rates (yearly rates, from their dates).
void addRates(sql::Database& db)
{
    const qint64 rev = ServerState::nextRevision(db);
    const char* const rates[][2] = {{"2024-01-01", "14.5000"}, {"2024-07-01", "14.0000"}, {"2025-01-01", "13.7500"}};
    for (const auto& r : rates) {
        // A date already in the list keeps its own rate, so running this again adds no duplicates.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_ks WHERE TRIM(tip) = 'D' AND TRIM(sifra) = 'ZK' AND datum = ?"), {QLatin1StringView(r[0])}).toInt() > 0)
            continue;
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM s_ks")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO s_ks(auto, tip, sifra, naziv, dt_last, datum, porez, tel, _rev) VALUES(?, 'D', 'ZK', '', '', ?, ?, 'G', ?)"),
                   {QString::number(next), QLatin1StringView(r[0]), QLatin1StringView(r[1]), rev});
    }
}

// Two calculations as the page leaves them: headers and the ledger's changes as entries.
void addCalculations(sql::Database& db, int year)
{
    ensureInterestTables(db);
    const struct
    {
        int partner;
        const char* metod;
    } calculations[] = {{61, "P"}, {62, "K"}};
    int broj = 0;
    for (const auto& c : calculations) {
        // Counted before the partner is looked up, so a missing partner leaves a gap in the
        // numbers and the other calculation keeps its own.
        ++broj;
        const QList<QStringList> info = db.query(QStringLiteral("SELECT TRIM(naziv), TRIM(adresa), TRIM(posta), TRIM(pib) FROM s_pp WHERE TRIM(sifra) = ?"),
                                                 {QString::number(c.partner)});
        if (info.isEmpty())
            continue;
        db.execute(QStringLiteral("INSERT INTO fin_kamate(broj, konto, subanal, naziv, adresa, posta, pib, datdok, datval, vrsta, metod, brdok, dp, iznos, "
                                  "l_negkam, l_kamkam, l_presek, l_obrview, changed_by, changed_at) "
                                  "VALUES(?, '2041', ?, ?, ?, ?, ?, ?, ?, '1', ?, 'ZK', 'V', '0', 0, 0, 1, 0, '00', ?)"),
                   {QString::number(broj), QString::number(c.partner), info[0][0], info[0][1], info[0][2], info[0][3],
                    QDate(year, 1, 1).toString(Qt::ISODate), QDate(year, 12, 31).toString(Qt::ISODate), QLatin1StringView(c.metod),
                    QStringLiteral("%1-12-31T12:00:00Z").arg(year)});
        const QList<QStringList> lines =
            db.query(QStringLiteral("SELECT SUBSTR(datum, 1, 10), SUBSTR(datval, 1, 10), TRIM(brdok), dug, pot, TRIM(vnal), TRIM(nalog), rbr FROM fin_glk "
                                    "WHERE TRIM(konto) = '2041' AND TRIM(subanal) = ? ORDER BY datum, id"),
                     {QString::number(c.partner)});
        for (const QStringList& l : lines) {
            // A non-zero debit makes the entry D with the debit amount; otherwise it is P with the
            // credit. Invoices thus become D, payments and advances P.
            const bool debit = l[3].toDouble() != 0;
            // An entry without a value date takes the booking date. izvor points back to the
            // ledger line by order kind, order number and line number, as in GLK:97/1/ followed by
            // rbr.
            db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos, izvor) VALUES(?,?,?,?,?,?,?)"),
                       {QString::number(broj), l[0], l[1].isEmpty() ? l[0] : l[1], l[2], debit ? QStringLiteral("D") : QStringLiteral("P"),
                        debit ? l[3] : l[4], QStringLiteral("GLK:%1/%2/%3").arg(l[5], l[6], l[7])});
        }
    }
}

} // namespace

// Meant to run once per firm: the rates skip dates already present, but orders and calculations
// are inserted without such a check.
void addDemoIosInterest(ServerState& state, const QString& firmId)
{
    for (const char* year : {"2025", "2026"})
        addRates(state.firmDb(firmId, QString::fromLatin1(year)));
    sql::Database& db = state.firmDb(firmId, QStringLiteral("2026"));
    ensureLedgerTables(db);
    // The ledger and the calculations drawn from it are committed together; the rates are written
    // before this transaction opens.
    sql::Transaction tx(db);
    addLedger(db, 2026);
    addCalculations(db, 2026);
    tx.commit();
}

} // namespace zuv::appserver

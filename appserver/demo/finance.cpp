// The demo firm's orders of the finance window that are still open to work on, in the general
// kind 70: a balanced order not officialised yet, one out of balance by 100.00, and one whose
// items were booked from a received e-invoice, with the individual VAT record SEF keeps for it.
// The officialised orders of the other kinds are in ledger.cpp.

#include "appserver/demo/demo_work_data.h"
#include "appserver/finance/fin_support.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"

#include <QJsonArray>
#include <QJsonDocument>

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
    const QString march = year + QStringLiteral("-03-31");
    addHeader(db, QStringLiteral("1"), march, QStringLiteral("Preknjižavanje"), rev);
    addLines(db, QStringLiteral("fin"), QStringLiteral("1"), march, {{"5400", "", "PR-1", "1200.00", "0.00"}, {"3400", "", "PR-1", "0.00", "1200.00"}});
    addHeader(db, QStringLiteral("2"), march, QStringLiteral("Nalog u radu"), rev);
    addLines(db, QStringLiteral("fin"), QStringLiteral("2"), march, {{"3400", "", "PR-2", "1000.00", "0.00"}, {"4700", "", "PR-2", "0.00", "900.00"}});
    // A received e-invoice of the year booked by hand, when the year has one.
    const auto invoice = db.tableExists(QStringLiteral("erac"))
                             ? db.query(QStringLiteral("SELECT TRIM(id), TRIM(brdok) FROM erac WHERE box = 'I' AND TRIM(id) <> '' ORDER BY id LIMIT 1"))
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
    tx.commit();
}

} // namespace zuv::appserver

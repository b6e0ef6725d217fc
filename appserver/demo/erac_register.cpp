/*
 * Fills a firm's e-invoice register from a fixed table of invoices, so that it looks as if SEF had
 * been synchronised for half of March 2025. Each row is turned into XML from a fixture and the
 * parties, given a tax point code if it lacks one, and stored as SEF's copy together with its
 * dated status events. Unsent drafts go to a table of their own. Only then are the days applied to
 * the register one by one, and the last of them is recorded as completed. All these writes share
 * one transaction, committed at the end.
 */
#include "appserver/demo/erac_register.h"

#include "appserver/erac/erac_register.h"
#include "appserver/erac/erac_document_session.h"
#include "erac/erac_encoding.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_xml_bytes.h"

#include <pugixml.hpp>


namespace zuv::appserver {

namespace {

// One row of the table below. The texts are read as Latin-1, so keep them plain ASCII.
struct DemoInvoice
{
    const char* fixture;
    // "I" marks a received document; any other value is treated as sent.
    const char* box;
    const char* id;
    const char* number;
    const char* issued;      // yyyy-mm-dd, also the day it reached SEF
    int partner;             // s_pp sifra
    const char* statuses;    // status codes in order, one SEF day apart
    // Last and defaulted, so that rows without a CRF choice can leave it out.
    const char* crf = "";
};

// Day 2025-03-16 and later reach the register only through a synchronisation.
const DemoInvoice kInvoices[] = {
    {"invoice_380", "O", "70010001", "F-101/2025", "2025-03-02", 15, "30"},
    {"invoice_380", "O", "70010002", "F-102/2025", "2025-03-02", 3, "40"},
    {"invoice_380", "O", "70010003", "F-103/2025", "2025-03-03", 7, "40 45"},
    {"invoice_380", "O", "70010004", "F-104/2025", "2025-03-03", 15, "30 50"},
    {"invoice_380", "O", "70010005", "F-105/2025", "2025-03-04", 10, "30 50 60"},
    {"invoice_380", "O", "70010006", "F-106/2025", "2025-03-04", 3, "70"},
    {"invoice_380", "O", "70010007", "F-107/2025", "2025-03-05", 7, "30 90"},
    {"credit_note_381", "O", "70010008", "K-7/2025", "2025-03-06", 15, "30 50"},
    {"advance_386", "O", "70010009", "AV-1/2025", "2025-03-06", 10, "30 50"},
    {"final_with_advance", "O", "70010010", "F-110/2025", "2025-03-09", 10, "30"},
    {"euro_with_rsd_tax", "O", "70010011", "F-111/2025", "2025-03-10", 3, "30"},
    {"invoice_380", "O", "70010012", "F-112/2025", "2025-03-11", 21, "30", "D"},
    {"invoice_380", "I", "80020001", "UF-501/2025", "2025-03-02", 4, "30"},
    {"invoice_380", "I", "80020002", "UF-502/2025", "2025-03-05", 8, "30"},
    {"with_attachment", "I", "80020003", "UF-503/2025", "2025-03-09", 4, "30"},
    {"credit_note_381", "I", "80020004", "UK-11/2025", "2025-03-10", 8, "30 50"},
    {"euro_with_rsd_tax", "I", "80020005", "UF-505/2025", "2025-03-11", 12, "30 90"},
    {"final_with_advance", "I", "80020006", "UF-506/2025", "2025-03-12", 15, "30"},
    {"invoice_380", "O", "70010013", "F-113/2025", "2025-03-17", 15, "30"},
    {"invoice_380", "I", "80020007", "UF-507/2025", "2025-03-18", 4, "30"},
    {"with_attachment", "I", "80020008", "UF-508/2025", "2025-03-19", 8, "30 50"},
};

// The last day applied, inclusive. The rows of 17, 18 and 19 March lie beyond it: they are stored
// with their events but not applied here.
const QDate kSyncedUpTo(2025, 3, 15);

// The element name without its namespace prefix: "cbc:ID" gives "ID", and a name without a colon
// comes back whole.
QString localOf(const pugi::xml_node& n)
{
    return QString::fromUtf8(n.name()).section(u':', -1);
}

// The firm's programs say when the VAT of an invoice falls due, by default on the delivery date
// (code 35 of the invoice period); the fixtures leave it out, so the demo's documents get it here.
QByteArray withTaxPointCode(const QByteArray& xml)
{
    pugi::xml_document doc;
    // The default flags drop the XML declaration, so it is asked for explicitly to survive the
    // save. Input that does not parse is returned as it came.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_declaration))
        return xml;
    pugi::xml_node root = doc.document_element();
    pugi::xml_node period;
    QString cbc;
    QString cac;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        // The prefixes are taken from the document itself, colon included: "cbc:ID" gives "cbc:".
        // Without a colon indexOf is -1, so left(0) gives an empty prefix, which suits unprefixed
        // names.
        const QString name = QString::fromUtf8(c.name());
        if (localOf(c) == u"ID")
            cbc = name.left(name.indexOf(u':') + 1);
        else if (localOf(c) == u"AccountingSupplierParty")
            cac = name.left(name.indexOf(u':') + 1);
        else if (localOf(c) == u"InvoicePeriod")
            period = c;
    }
    if (period) {
        // A code already present wins, whatever its value, and the original bytes are returned
        // without being saved anew.
        for (pugi::xml_node c = period.first_child(); c; c = c.next_sibling())
            if (localOf(c) == u"DescriptionCode")
                return xml;
    } else {
        // The invoice period's place among the header's references.
        static const QStringList after{QStringLiteral("OrderReference"), QStringLiteral("BillingReference"),
            QStringLiteral("DespatchDocumentReference"), QStringLiteral("ReceiptDocumentReference"), QStringLiteral("StatementDocumentReference"),
            QStringLiteral("OriginatorDocumentReference"), QStringLiteral("ContractDocumentReference"),
            QStringLiteral("AdditionalDocumentReference"), QStringLiteral("ProjectReference"), QStringLiteral("Signature"),
            QStringLiteral("AccountingSupplierParty")};
        // UBL fixes the order of the header's elements, so the new period goes before the first
        // one that must follow it. The supplier party closes the list as the latest possible
        // place.
        pugi::xml_node next = root.first_child();
        while (next && !after.contains(localOf(next)))
            next = next.next_sibling();
        // With none of these elements there is no valid place for the period, so the document
        // stays unchanged.
        if (!next)
            return xml;
        period = root.insert_child_before((cac + QStringLiteral("InvoicePeriod")).toUtf8().constData(), next);
    }
    // Appended last, so the code follows any start and end dates the period already has, as the
    // UBL order asks.
    period.append_child((cbc + QStringLiteral("DescriptionCode")).toUtf8().constData()).text().set("35");
    return zuvXmlSave(doc, "  ", pugi::format_default);
}

// Partner codes are stored padded with spaces, hence the trim on the column. An unknown code gives
// an empty party, not an error.
EracParty partnerOf(sql::Database& db, int sifra)
{
    const auto rows = db.query(QStringLiteral("SELECT pib, naziv, id FROM s_pp WHERE trim(sifra) = ?"), {QString::number(sifra)});
    return rows.isEmpty() ? EracParty{} : EracParty{rows[0][0].trimmed(), rows[0][1].trimmed(), rows[0][2].trimmed()};
}

} // namespace

// The partners must already be in s_pp: they are updated and looked up here, never inserted.
void addDemoEracRegister(sql::Database& db, const QString& firmPib, const QString& firmName)
{
    ensureEracTables(db);
    sql::Transaction tx(db);
    // A budget user among the partners: its JBKJS and its usual CRF choice.
    db.execute(QStringLiteral("UPDATE s_pp SET id = '10520', crf = 'D', naziv = 'Dom zdravlja Novi Sad' WHERE trim(sifra) = '21'"));
    // Partner 22 has a budget user's ID but no CRF choice, which draft F-202 relies on. Both
    // updates come before the loops because partnerOf reads the name and ID they set.
    db.execute(QStringLiteral("UPDATE s_pp SET id = '10733', crf = '' WHERE trim(sifra) = '22'"));
    const EracParty firm{firmPib, firmName};
    // The firm works in SEF's production environment (the legacy document session says "SEF").
    const QString eserv = QStringLiteral("M");
    for (const DemoInvoice& inv : kInvoices) {
        const QDate day = QDate::fromString(QString::fromLatin1(inv.issued), Qt::ISODate);
        const bool received = QLatin1String(inv.box) == QLatin1String("I");
        const QString id = QString::fromLatin1(inv.id);
        putEracSefDocument(db, {eserv, QString::fromLatin1(inv.box), id, day,
                                   withTaxPointCode(eracFixtureDocument(QString::fromLatin1(inv.fixture), QString::fromLatin1(inv.number), day,
                                       received, firm, partnerOf(db, inv.partner))),
                                   QString::fromLatin1(inv.crf)});
        // Each status falls one day and one hour after the one before. For F-105 of 4 March, "30
        // 50 60" gives 20250304091500, 20250305101500 and 20250306111500. The hour stays valid for
        // up to 15 statuses.
        int offset = 0;
        for (const QString& status : QString::fromLatin1(inv.statuses).split(u' ', Qt::SkipEmptyParts)) {
            const QDateTime at(day.addDays(offset), QTime(9 + offset, 15, 0));
            addEracSefEvent(db, eserv, QString::fromLatin1(inv.box), id, status, at.toString(QStringLiteral("yyyyMMddHHmmss")));
            ++offset;
        }
    }
    // Drafts the legacy programs left: an ordinary one, one to a budget user without a CRF choice,
    // a credit note and one whose stored name would leave the draft folder.
    ensureEracDocumentTables(db);
    const struct
    {
        const char* file;
        const char* fixture;
        const char* number;
        int partner;
    } drafts[] = {{"F-201_2025.xml", "invoice_380", "F-201/2025", 15}, {"F-202_2025.xml", "invoice_380", "F-202/2025", 22},
                  {"K-203_2025.xml", "credit_note_381", "K-203/2025", 3}, {"../x.xml", "invoice_380", "F-204/2025", 4}};
    int number = 0;
    for (const auto& d : drafts) {
        const EracParty buyer = partnerOf(db, d.partner);
        const QByteArray xml = withTaxPointCode(eracFixtureDocument(QString::fromLatin1(d.fixture), QString::fromLatin1(d.number),
            QDate(2025, 3, 14), false, firm, buyer));
        // The hash covers the XML bytes, not the base64 text stored beside it.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_drafts(filename, xml, sha256, pib, naziv, created_at, created_by, auto) "
                                  "VALUES(?,?,?,?,?,?,?,?)"),
            {QString::fromLatin1(d.file), QString::fromLatin1(erac::base64(xml)), QString::fromLatin1(erac::sha256Hex(xml)), buyer.pib,
                buyer.name, QStringLiteral("2025-03-14T10:00:00Z"), QStringLiteral("10001/00"), ++number});
    }
    // Runs after all documents and events are stored, in date order, 15 calls in all. The three
    // statuses of F-105 thus fall into three separate days.
    for (QDate day(2025, 3, 1); day <= kSyncedUpTo; day = day.addDays(1))
        applyEracSefDay(db, eserv, day);
    // Must name the last day the loop applied; a later date would mark days as completed that were
    // never applied.
    setEracLastCompletedDay(db, kSyncedUpTo);
    tx.commit();
}

} // namespace zuv::appserver

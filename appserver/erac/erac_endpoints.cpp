// The firm's e-invoice register with SEF (application "e"): delta replication of `erac`, the
// period synchronisation as a job walked day by day, the status rebuild of a day, the workflow
// actions accept, reject, storno and cancel with SEF's status rules, and the documents (full XML,
// the reduced XML2 without embedded attachments, SEF's PDF, attachments, detail). The stand-in
// plays SEF from the documents of _zuv_erac_sef and their status events.

#include "appserver/erac/erac_draft_request.h"
#include "appserver/erac/erac_ubl_schema.h"
#include "appserver/erac/erac_register.h"

#include "appserver/erac/erac_document_session.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "erac/erac_encoding.h"
#include "erac/sef_invoice_figures.h"
#include "erac/sef_invoice_xml.h"
#include "platform/zuv_json_number.h"
#include "platform/zuv_xml_bytes.h"
#include "platform/zuv_xml_depth.h"

#include <pugixml.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

#include <climits>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Upper bounds of a page. A greater limit in a request is cut to them by intParam and not refused,
// so a client has to go by has_more and not by the number of rows it asked for.
constexpr int kDeltaLimitMax = 5000;
constexpr int kManifestLimitMax = 5000;
// A synchronisation job walks one SEF day in this many milliseconds: long periods take long enough
// to be watched and stopped.
constexpr qint64 kJobDayMs = 20;
// The longest period that a job or a status rebuild takes in one request.
constexpr int kMaxJobDays = 400;

// The statuses the register can hold. Each one has its own column in erac, named st_ and the code,
// and applyStatus builds that column name from this list, so a new code needs its column first.
const QStringList kStatusCodes{QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("45"), QStringLiteral("50"),
    QStringLiteral("60"), QStringLiteral("70"), QStringLiteral("90")};

// Fixed width with the greatest unit first, so stamps of this form sort as text in the order of
// time; latestStatus and the ordering of events rely on that.
QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The register's change stamp: increasing within the year's database, so that a delta asked after
// the greatest stamp a client holds misses nothing.
QString nextChangeStamp(sql::Database& db)
{
    // The stamp is moved past the greatest one when the clock has not passed it: with 10:00:00.500
    // stored and the same time now, it becomes 10:00:00.501. The comparison is on text, which the
    // fixed-width format allows. If the stored stamp cannot be parsed, the present time is used.
    QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString last = db.scalar(QStringLiteral("SELECT coalesce(max(dt_last), '') FROM erac"));
    if (stamp <= last) {
        const QDateTime parsed = QDateTime::fromString(last, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        stamp = (parsed.isValid() ? parsed.addMSecs(1) : QDateTime::currentDateTime())
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return stamp;
}

// Called by the register's handlers before they read anything, so an operator without the "e"
// application gets 403 whatever else is wrong with the request.
void requireEracAccess(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'e'))
        throw HttpError(403, QStringLiteral("Operater nema pravo pristupa eRačunima."));
}

// The operator's e-invoice right under `key` of its firm rights; the main operator has them all.
bool eracRight(const RequestContext& ctx, const char* key)
{
    // The main operator passes without a look at the rights. For anybody else a missing key
    // converts to false, so a right has to be granted explicitly.
    if (ctx.isMainOperator())
        return true;
    return ctx.access.rights.value(QLatin1String(key)).toBool();
}

// Empty means that no commercialist restriction applies, which holds for the main operator and for
// an operator whose code is blank.
QString operatorKomer(const RequestContext& ctx)
{
    return ctx.isMainOperator() ? QString() : ctx.access.rights.value(QStringLiteral("komer")).toString().trimmed();
}

// SEF's test environment ("D") for a firm that says so in its settings, else production ("M").
QString environmentOf(sql::Database& db)
{
    // A database without the settings table would make the SELECT below fail, so its existence is
    // asked first and its absence means production.
    if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_zuv_settings'")).isEmpty())
        return QStringLiteral("M");
    const QString value =
        db.scalar(QStringLiteral("SELECT vrednost FROM _zuv_settings WHERE apl = 'erac' AND kljuc = 'erac_demo'"));
    // The setting is compared as stored text: a JSON string "1" keeps its quotes, while a bare 1
    // or true has none. Anything else, an absent row included, means production.
    return value == u"\"1\"" || value == u"1" || value == u"true" ? QStringLiteral("D") : QStringLiteral("M");
}

// The register stores the direction as one letter, "I" for received and "O" for issued documents,
// while clients send IN or OUT. Blanks and letter case are ignored, and an empty or other value is
// refused with 400 instead of falling back to a direction.
QString boxOf(const QString& direction)
{
    const QString d = direction.trimmed().toUpper();
    if (d == u"IN")
        return QStringLiteral("I");
    if (d == u"OUT")
        return QStringLiteral("O");
    throw HttpError(400, QStringLiteral("Neispravan smer eRačuna (IN ili OUT)."));
}

QString directionOf(const QString& box)
{
    return box == u"I" ? QStringLiteral("IN") : QStringLiteral("OUT");
}

// The word in `what` goes only into the message, to tell the client which of the two dates was
// wrong.
QDate isoDate(const QString& text, const char* what)
{
    const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum %1 (yyyy-mm-dd).").arg(QLatin1String(what)));
    return d;
}

// Blank text gives the fallback as it is, without applying max, so /erac/attachment can use -1 for
// "not given". Text that is no number, that overflows an int or is negative is refused; with max
// 5000, a value of 9000 becomes 5000.
int intParam(RequestContext& ctx, const QString& key, int fallback, int max)
{
    const QString text = ctx.query(key).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw HttpError(400, QStringLiteral("Neispravan parametar %1.").arg(key));
    return std::min(value, max);
}

// The partners' PIBs an operator with a commercialist code may see; none for an operator without one.
std::optional<QStringList> komerPibs(RequestContext& ctx)
{
    // The two kinds of empty result differ: nullopt means no restriction, while an empty list
    // means the operator's code covers no partner, so every row is refused. Partners without a PIB
    // are left out, or a register row with a blank pib would match them.
    const QString komer = operatorKomer(ctx);
    if (komer.isEmpty())
        return std::nullopt;
    QStringList pibs;
    for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT pib FROM s_pp WHERE trim(komer) = ?"), {komer}))
        if (!r[0].trimmed().isEmpty())
            pibs.append(r[0].trimmed());
    return pibs;
}

// The column names of the register, raw_json excepted (from the table itself).
QStringList registerColumns(sql::Database& db)
{
    // The order is taken from the table and has to be the one used both in the SELECT and in
    // rowObject, which pairs names and values by position. Callers therefore keep one list for
    // both.
    QStringList columns = db.columns(QStringLiteral("erac"));
    columns.removeAll(QStringLiteral("_rev"));
    columns.removeAll(QStringLiteral("raw_json"));
    return columns;
}

// Values go out as strings, numbers and amounts included. Names or values beyond the shorter of
// the two lists are ignored.
QJsonObject rowObject(const QStringList& columns, const QStringList& values)
{
    QJsonObject row;
    for (int i = 0; i < columns.size() && i < values.size(); ++i)
        row.insert(columns[i], values[i]);
    return row;
}

// One register row of the caller's environment, refused when it is not there or the operator's
// commercialist code does not cover its partner.
QJsonObject requireRow(RequestContext& ctx, const QString& box, const QString& id)
{
    sql::Database& db = ctx.firmDb();
    const QStringList columns = registerColumns(db);
    // The environment is part of the key, so the same id in SEF's test and production environments
    // names two different rows, and only the one of the firm's present environment is found.
    const auto rows = db.query(QStringLiteral("SELECT %1 FROM erac WHERE eserv = ? AND box = ? AND id = ?").arg(columns.join(u',')),
        {environmentOf(db), box, id});
    if (id.trimmed().isEmpty() || rows.isEmpty())
        throw HttpError(404, QStringLiteral("eRačun %1 nije pronađen.").arg(id));
    const QJsonObject row = rowObject(columns, rows[0]);
    // This test comes after the search, so an id that does not exist gives 404 and only an
    // existing row of another commercialist's partner gives 403.
    if (const auto pibs = komerPibs(ctx); pibs && !pibs->contains(row.value(QStringLiteral("pib")).toString().trimmed()))
        throw HttpError(403, QStringLiteral("eRačun %1 ne pripada partnerima vašeg komercijaliste.").arg(id));
    return row;
}

// The result is empty when SEF's side holds no such document; the document routes test for that
// and answer 404.
QByteArray sefDocument(sql::Database& db, const QString& eserv, const QString& box, const QString& id)
{
    return db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_sef WHERE eserv = ? AND box = ? AND id = ?"), {eserv, box, id})
        .toUtf8();
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString localName(const char* name)
{
    const QString n = QString::fromUtf8(name);
    const qsizetype colon = n.lastIndexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}

// Collects in document order, parents before what they contain. attachmentsOf and reducedDocument
// both number attachments by this order, so a change here moves both together. The recursion goes
// as deep as the XML does, which is why parseDocument checks the depth before a tree gets here.
void collectByLocalName(pugi::xml_node node, const QString& name, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (localName(child.name()) == name)
            out.push_back(child);
        collectByLocalName(child, name, out);
    }
}

// False for empty bytes, for XML that is not well formed and for XML nested too deep. The depth is
// checked after loading, because it is measured on the parsed tree.
bool parseDocument(pugi::xml_document& doc, const QByteArray& xml)
{
    return !xml.isEmpty() && doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default)
        && zuvXmlDepthWithin(doc);
}

QByteArray writeDocument(const pugi::xml_document& doc)
{
    return zuvXmlSave(doc, "  ", pugi::format_default);
}

struct Attachment
{
    QString name;
    QString mime;
    QByteArray bytes;
};

// The position in the result is the attachment's index in /erac/attachment. An XML that cannot be
// parsed gives no attachments.
std::vector<Attachment> attachmentsOf(const QByteArray& xml)
{
    std::vector<Attachment> out;
    pugi::xml_document doc;
    if (!parseDocument(doc, xml))
        return out;
    std::vector<pugi::xml_node> nodes;
    collectByLocalName(doc, QStringLiteral("EmbeddedDocumentBinaryObject"), nodes);
    for (pugi::xml_node n : nodes) {
        // Base64 that cannot be decoded still takes its place, with empty bytes; skipping it would
        // shift the indexes of the attachments after it away from those that reducedDocument
        // writes.
        const auto bytes = erac::fromBase64(QByteArray(n.text().get()).trimmed());
        out.push_back({QString::fromUtf8(n.attribute("filename").value()), QString::fromUtf8(n.attribute("mimeCode").value()),
            bytes ? *bytes : QByteArray()});
    }
    return out;
}

// XML2: the document with every embedded attachment replaced by a reference whose address ends in
// the attachment's file name.
QByteArray reducedDocument(const QByteArray& xml, const QString& direction, const QString& id)
{
    pugi::xml_document doc;
    // Bytes that cannot be parsed are passed on unchanged, so empty input gives empty output,
    // which the manifest reports as not available.
    if (!parseDocument(doc, xml))
        return xml;
    // The nodes are gathered before the first change, because the loop inserts and removes
    // elements in the same tree that the search walks.
    std::vector<pugi::xml_node> nodes;
    collectByLocalName(doc, QStringLiteral("EmbeddedDocumentBinaryObject"), nodes);
    int index = 0;
    for (pugi::xml_node n : nodes) {
        const QString name = QString::fromUtf8(n.attribute("filename").value());
        // The namespace prefixes are copied from the neighbouring elements, so that the new ones
        // belong to the namespaces this document declares: cbc:EmbeddedDocumentBinaryObject gives
        // cbc:URI, and cac:Attachment gives cac:ExternalReference. A document without prefixes
        // gets none.
        const QString prefix = [&] {
            const QString qn = QString::fromUtf8(n.name());
            const qsizetype colon = qn.indexOf(u':');
            return colon < 0 ? QString() : qn.left(colon + 1);
        }();
        pugi::xml_node attachment = n.parent();
        const QString cacPrefix = [&] {
            const QString qn = QString::fromUtf8(attachment.name());
            const qsizetype colon = qn.indexOf(u':');
            return colon < 0 ? QString() : qn.left(colon + 1);
        }();
        // The reference is inserted behind the embedded object before that object is removed,
        // since the object is what marks the position.
        pugi::xml_node ref = attachment.insert_child_after((cacPrefix + QStringLiteral("ExternalReference")).toUtf8().constData(), n);
        // The first attachment of received document 123, named a.pdf, gets
        // erac/attachment/IN/123/0/a.pdf. The index keeps two attachments of the same name apart.
        const QString uri = QStringLiteral("erac/attachment/%1/%2/%3/%4")
                                .arg(direction, QString::fromLatin1(QUrl::toPercentEncoding(id)))
                                .arg(index)
                                .arg(name);
        ref.append_child((prefix + QStringLiteral("URI")).toUtf8().constData()).text().set(uri.toUtf8().constData());
        attachment.remove_child(n);
        ++index;
    }
    return writeDocument(doc);
}

// Follows a path of local names such as "LegalMonetaryTotal/PayableAmount". The first matching
// child is taken at each step without going back, so when a later sibling holds the rest of the
// path it is not found. A missing step gives empty text.
QString firstText(pugi::xml_node root, const QString& path)
{
    pugi::xml_node node = root;
    for (const QString& part : path.split(u'/')) {
        pugi::xml_node found;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && localName(c.name()) == part) {
                found = c;
                break;
            }
        }
        if (!found)
            return {};
        node = found;
    }
    return QString::fromUtf8(node.text().get()).trimmed();
}

// A one-page PDF of the invoice's header and lines.
QByteArray drawInvoicePdf(const QByteArray& xml, const QString& id)
{
    pugi::xml_document doc;
    QStringList lines;
    lines << QStringLiteral("SEF eFaktura %1").arg(id);
    // When the document cannot be parsed, the PDF still comes out, with only the title line.
    if (parseDocument(doc, xml)) {
        const pugi::xml_node root = doc.document_element();
        lines << QStringLiteral("Broj: %1").arg(firstText(root, QStringLiteral("ID")))
              << QStringLiteral("Datum izdavanja: %1").arg(firstText(root, QStringLiteral("IssueDate")))
              << QStringLiteral("Prodavac: %1")
                     .arg(firstText(root, QStringLiteral("AccountingSupplierParty/Party/PartyName/Name")))
              << QStringLiteral("Kupac: %1").arg(firstText(root, QStringLiteral("AccountingCustomerParty/Party/PartyName/Name")))
              << QStringLiteral("Valuta: %1").arg(firstText(root, QStringLiteral("DocumentCurrencyCode")))
              << QStringLiteral("Za uplatu: %1").arg(firstText(root, QStringLiteral("LegalMonetaryTotal/PayableAmount")));
        std::vector<pugi::xml_node> items;
        collectByLocalName(doc, QStringLiteral("Item"), items);
        for (pugi::xml_node item : items)
            lines << QStringLiteral("  %1").arg(firstText(item, QStringLiteral("Name")));
    }
    return support::onePageTextPdf(lines);
}

// The register row a SEF document becomes: header data read from its UBL.
QJsonObject rowFromDocument(const QByteArray& xml, const QString& box)
{
    // The keys inserted here become column names in applyStatus's INSERT, so each has to be a
    // column of erac. A document that cannot be parsed gives an empty object, and the row is then
    // created with its key columns only.
    QJsonObject row;
    pugi::xml_document doc;
    if (!parseDocument(doc, xml))
        return row;
    const pugi::xml_node root = doc.document_element();
    const bool credit = localName(root.name()) == u"CreditNote";
    const QString code = firstText(root, credit ? QStringLiteral("CreditNoteTypeCode") : QStringLiteral("InvoiceTypeCode"));
    // The register keeps the other side of the trade: the supplier of a received document, the
    // buyer of an issued one.
    const QString party = box == u"I" ? QStringLiteral("AccountingSupplierParty") : QStringLiteral("AccountingCustomerParty");
    // A type code outside this table leaves predmet empty, while the code itself is stored as it
    // was written.
    const QString names[][2] = {{QStringLiteral("380"), QStringLiteral("IR")}, {QStringLiteral("381"), QStringLiteral("KO")},
        {QStringLiteral("383"), QStringLiteral("KZ")}, {QStringLiteral("386"), QStringLiteral("AV")}};
    QString kind;
    for (const auto& n : names)
        if (n[0] == code)
            kind = n[1];
    QString jbkjs;
    std::vector<pugi::xml_node> ids;
    collectByLocalName(root, QStringLiteral("PartyIdentification"), ids);
    for (pugi::xml_node n : ids) {
        const QString text = firstText(n, QStringLiteral("ID"));
        // A PartyIdentification can belong to either party, so the element two levels up, above
        // Party, has to be the wanted one. "JBKJS:12345" gives 12345, the prefix being six
        // characters long.
        if (text.startsWith(QStringLiteral("JBKJS:")) && localName(n.parent().parent().name()) == party)
            jbkjs = text.mid(6);
    }
    const QString pib = firstText(root, party + QStringLiteral("/Party/EndpointID"));
    row.insert(QStringLiteral("brdok"), firstText(root, QStringLiteral("ID")));
    row.insert(QStringLiteral("code"), code);
    row.insert(QStringLiteral("predmet"), kind);
    row.insert(QStringLiteral("naziv"), firstText(root, party + QStringLiteral("/Party/PartyName/Name")));
    row.insert(QStringLiteral("pib"), pib);
    row.insert(QStringLiteral("jbkjs"), jbkjs);
    row.insert(QStringLiteral("datizd"), firstText(root, QStringLiteral("IssueDate")));
    row.insert(QStringLiteral("datpl"), firstText(root, QStringLiteral("DueDate")));
    row.insert(QStringLiteral("datprom"), firstText(root, QStringLiteral("Delivery/ActualDeliveryDate")));
    row.insert(QStringLiteral("iznos"), firstText(root, QStringLiteral("LegalMonetaryTotal/PayableAmount")));
    row.insert(QStringLiteral("izn_bez"), firstText(root, QStringLiteral("LegalMonetaryTotal/TaxExclusiveAmount")));
    row.insert(QStringLiteral("bd_poziv"), firstText(root, QStringLiteral("PaymentMeans/PaymentID")));
    return row;
}

// Writes the register row of a document (created from its UBL when missing) with one status change.
void applyStatus(sql::Database& db, const QString& eserv, const QString& box, const QString& id, const QString& status,
                 const QString& stamp, const QString& comment = {})
{
    // The status becomes part of a column name in the UPDATE below, so only the known codes may
    // pass. Another status is dropped without an error and the row is neither created nor changed.
    if (!kStatusCodes.contains(status))
        return;
    // Each applied status takes a new change stamp, even if it writes the values the row already
    // has, so that the next delta carries the row to the clients.
    const QString changed = nextChangeStamp(db);
    const bool exists = !db.query(QStringLiteral("SELECT 1 FROM erac WHERE eserv = ? AND box = ? AND id = ?"), {eserv, box, id}).isEmpty();
    if (!exists) {
        const QJsonObject header = rowFromDocument(sefDocument(db, eserv, box, id), box);
        const QString crf = db.scalar(QStringLiteral("SELECT crf FROM _zuv_erac_sef WHERE eserv = ? AND box = ? AND id = ?"),
            {eserv, box, id});
        // auto is compared as a number, because as text "9" would be greater than "10" and the
        // next number would repeat. An empty register starts with 1.
        const qint64 next = db.scalar(QStringLiteral("SELECT coalesce(max(CAST(auto AS INTEGER)), 0) + 1 FROM erac")).toLongLong();
        QStringList columns{QStringLiteral("auto"), QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id"),
            QStringLiteral("crf")};
        QVariantList values{QString::number(next), eserv, box, id, crf};
        for (auto it = header.begin(); it != header.end(); ++it) {
            columns.append(it.key());
            values.append(it.value().toString());
        }
        // The placeholders are counted from the column list, so both lists have to grow together:
        // each append to columns needs its append to values.
        db.execute(QStringLiteral("INSERT INTO erac(%1) VALUES(%2)")
                       .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')),
            values);
    }
    const QString column = QStringLiteral("st_") + status;
    // status takes the status applied last, while st_last keeps the greater stamp, so an older
    // event cannot move it back. An empty comment leaves the stored one, so a later status without
    // a comment does not erase the reason given for a rejection.
    db.execute(QStringLiteral("UPDATE erac SET status = ?, %1 = ?, st_last = max(st_last, ?), dt_last = ?, "
                              "komentar = CASE WHEN ? <> '' THEN ? ELSE komentar END WHERE eserv = ? AND box = ? AND id = ?")
                   .arg(column),
        {status, stamp, stamp, changed, comment, comment, eserv, box, id});
}

// The latest status a document has at SEF.
QString latestStatus(const QJsonObject& row)
{
    // The st_ column with the greatest stamp decides. With st_30 at 20 and st_50 at 35 seconds of
    // the same minute, the answer is 50. The row's own status column is used only when none of
    // them has a stamp, and it may be empty, which workflow reports as "bez statusa".
    QString best;
    QString status = row.value(QStringLiteral("status")).toString().trimmed();
    for (const QString& code : kStatusCodes) {
        const QString stamp = row.value(QStringLiteral("st_") + code).toString();
        if (!stamp.isEmpty() && stamp > best) {
            best = stamp;
            status = code;
        }
    }
    return status;
}

// Events with the same stamp come in the order they were inserted, since stamps are only exact to
// the second.
QJsonArray eventsOf(sql::Database& db, const QString& eserv, const QString& box, const QString& id)
{
    QJsonArray events;
    for (const QStringList& r : db.query(QStringLiteral("SELECT status, stamp, day, comment FROM _zuv_erac_events "
                                                        "WHERE eserv = ? AND box = ? AND id = ? ORDER BY stamp, rowid"),
             {eserv, box, id}))
        events.append(QJsonObject{{"status", r[0]}, {"timestamp", r[1]}, {"day", r[2]}, {"comment", r[3]}});
    return events;
}

// A workflow action at SEF: the row must be in one of the statuses the action starts from.
Reply workflow(RequestContext& ctx, const QString& box, const QStringList& from, const QString& to, const QString& what,
               const QString& comment)
{
    // The caller names the box, the statuses it starts from and the status it leads to; the rights
    // are the caller's to check before it calls. An unknown id, a foreign partner or a wrong
    // status throws before anything is written.
    const QString id = ctx.bodyString(QStringLiteral("invoice_id")).trimmed();
    sql::Database& db = ctx.firmDb();
    ensureEracTables(db);
    // The transaction is opened before the row is read, so the status that is checked and the
    // event and row that are written belong to one unit.
    sql::Transaction tx(db);
    const QJsonObject row = requireRow(ctx, box, id);
    const QString status = latestStatus(row);
    if (!from.contains(status))
        throw HttpError(409, QStringLiteral("%1 nije moguće za eRačun %2 u statusu %3.").arg(what, id, status.isEmpty() ? QStringLiteral("bez statusa") : status));
    const QString stamp = nowStamp();
    const QString eserv = environmentOf(db);
    // The event is stored as well as the row, because a rebuild of the day clears the st_ columns
    // and fills them again from the events alone. An action without its event would be lost there.
    db.execute(QStringLiteral("INSERT INTO _zuv_erac_events(eserv, box, id, status, stamp, day, comment) VALUES(?,?,?,?,?,?,?)"),
        {eserv, box, id, to, stamp, QDate::currentDate().toString(Qt::ISODate), comment});
    applyStatus(db, eserv, box, id, to, stamp, comment);
    tx.commit();
    return Reply::ok({{"invoice_id", id}, {"status", to}});
}

// A page of a list: `has_more` and, when there is more, where the next page starts.
Reply pageReply(QJsonObject reply, int offset, int limit, bool more)
{
    // The callers read one row more than the limit and pass on whether it was there. With offset
    // 0, limit 500 and 501 rows read, has_more is true and next_offset is 500. The key next_offset
    // is absent on the last page.
    reply.insert(QStringLiteral("has_more"), more);
    if (more)
        reply.insert(QStringLiteral("next_offset"), offset + limit);
    return Reply::ok(reply);
}

// The one invoice a document route names (direction and invoice_id), checked against the register
// and the operator's commercialist code, with its document as SEF holds it.
struct OneDocument
{
    QString box;
    QString id;
    QString eserv;
    QJsonObject row;
    QByteArray xml;
};

// The order matters: access and tables first, then the row, whose check covers the commercialist
// code, and only then the document. xml may come back empty, which each route handles in its own
// way.
OneDocument oneDocument(RequestContext& ctx)
{
    requireEracAccess(ctx);
    sql::Database& db = ctx.firmDb();
    ensureEracTables(db);
    OneDocument d;
    d.box = boxOf(ctx.query(QStringLiteral("direction")));
    d.id = ctx.query(QStringLiteral("invoice_id")).trimmed();
    d.row = requireRow(ctx, d.box, d.id);
    d.eserv = environmentOf(db);
    d.xml = sefDocument(db, d.eserv, d.box, d.id);
    return d;
}

// Reads by position, so it depends on the order in kJobColumns: job_id is 0 and message is 7. A
// column added there has to go to the end, or the numbers here change. The phase is "days" while
// the job runs and its state afterwards.
QJsonObject jobObject(const QStringList& r)
{
    return QJsonObject{{"job_id", r[0]}, {"state", r[1]}, {"day_index", r[2].toInt()}, {"day_total", r[3].toInt()},
        {"item_index", r[4].toInt()}, {"item_total", r[5].toInt()}, {"direction", QStringLiteral("IN")},
        {"phase", r[1] == u"running" ? QStringLiteral("days") : r[1]}, {"current_invoice_id", QString()},
        {"current_day", r[6]}, {"message", r[7]}};
}

const QString kJobColumns = QStringLiteral("job_id, state, day_index, day_total, item_index, item_total, current_day, message");

// Walks the days a job has had time for since it started; stopped and ended jobs stay as they are.
QJsonObject advanceJob(RequestContext& ctx, const QString& jobId)
{
    // A job has no thread of its own: it moves on when its status is asked, when it is stopped, or
    // when the same operator starts another. What is due is worked out from the clock, so the
    // number of calls does not change the pace.
    sql::Database& db = ctx.firmDb();
    // The applied events and the new day_index are committed together. If a day fails, the whole
    // step is undone and the next call begins from the same day.
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral("SELECT date_from, day_total, day_index, started_ms, state, oper_id FROM _zuv_erac_jobs WHERE job_id = ?"),
        {jobId});
    // Another operator's job is answered like one that does not exist.
    if (rows.isEmpty() || rows[0][5] != ctx.operId)
        throw HttpError(404, QStringLiteral("Posao sinhronizacije nije pronađen."));
    const QDate from = QDate::fromString(rows[0][0], Qt::ISODate);
    const int total = rows[0][1].toInt();
    int done = rows[0][2].toInt();
    if (rows[0][4] == u"running") {
        // With 130 ms elapsed and 20 ms for a day, the target is day 6. A job of 10 days with 4
        // done now walks the days at offsets 4 and 5. The cap at total keeps a job asked about
        // much later from running past its period.
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - rows[0][3].toLongLong();
        const int target = int(std::min<qint64>(total, elapsed / kJobDayMs));
        const QString eserv = environmentOf(db);
        int changes = 0;
        while (done < target) {
            const QDate day = from.addDays(done);
            changes += applyEracSefDay(db, eserv, day);
            ++done;
            setEracLastCompletedDay(db, day);
        }
        const bool finished = done >= total;
        // done counts finished days, so the last one walked lies at done - 1. The maximum with 0
        // shows the first day while none has been walked yet.
        const QDate current = from.addDays(std::max(0, done - 1));
        // The changes of this step are added to the stored counts, which therefore hold the sum
        // over all calls. Both item counts get the same number, because the events are counted as
        // they are applied.
        db.execute(QStringLiteral("UPDATE _zuv_erac_jobs SET day_index = ?, item_index = item_index + ?, item_total = item_total + ?, "
                                  "current_day = ?, state = ?, message = ? WHERE job_id = ?"),
            {done, changes, changes, current.toString(Qt::ISODate), finished ? QStringLiteral("completed") : QStringLiteral("running"),
                finished ? QStringLiteral("Sinhronizacija je završena.") : QStringLiteral("Obrada dana %1").arg(current.toString(QStringLiteral("dd.MM.yyyy"))),
                jobId});
    }
    // The row is read again inside the transaction, so the answer shows what was just written, or
    // the unchanged row of a job that is not running.
    const auto job = db.query(QStringLiteral("SELECT %1 FROM _zuv_erac_jobs WHERE job_id = ?").arg(kJobColumns), {jobId});
    tx.commit();
    return jobObject(job[0]);
}

// Letters and digits of all scripts stay, and so do dot, hyphen and underscore; the rest becomes
// an underscore, path separators included. "a/b c.pdf" gives "a_b_c.pdf".
QString safeFileName(const QString& name)
{
    QString out;
    for (QChar c : name)
        out.append(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_' ? c : QChar(u'_'));
    return out;
}

} // namespace

namespace zuv::appserver {

// Reads the document as an issued one, because for box "O" rowFromDocument takes the buyer as the
// party. Empty when the buyer has no JBKJS or the XML cannot be parsed.
QString eracBuyerJbkjs(const QByteArray& xml)
{
    return rowFromDocument(xml, QStringLiteral("O")).value(QStringLiteral("jbkjs")).toString();
}

QByteArray eracReducedDocument(const QByteArray& xml, const QString& direction, const QString& id)
{
    return reducedDocument(xml, direction, id);
}

// Can be called on each request, since every statement has IF NOT EXISTS; handlers call it before
// they touch these tables. It neither changes a table that already exists nor creates erac itself,
// so a new column here does not reach databases that have the table.
void ensureEracTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_erac_sef(eserv TEXT NOT NULL, box TEXT NOT NULL, id TEXT NOT NULL, day TEXT NOT NULL, "
        "xml TEXT NOT NULL, crf TEXT NOT NULL DEFAULT '', PRIMARY KEY(eserv, box, id));"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_events(eserv TEXT NOT NULL, box TEXT NOT NULL, id TEXT NOT NULL, status TEXT NOT NULL, "
        "stamp TEXT NOT NULL, day TEXT NOT NULL, comment TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS ix_zuv_erac_events_day ON _zuv_erac_events(eserv, day);"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_jobs(job_id TEXT PRIMARY KEY, oper_id TEXT NOT NULL, date_from TEXT NOT NULL, "
        "date_to TEXT NOT NULL, day_total INTEGER NOT NULL, day_index INTEGER NOT NULL DEFAULT 0, started_ms INTEGER NOT NULL, "
        "state TEXT NOT NULL, item_index INTEGER NOT NULL DEFAULT 0, item_total INTEGER NOT NULL DEFAULT 0, "
        "current_day TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_state(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_links(pib TEXT NOT NULL, article TEXT NOT NULL, zuv_sifra TEXT NOT NULL, "
        "PRIMARY KEY(pib, article));"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_draft_crf(filename TEXT PRIMARY KEY, crf TEXT NOT NULL DEFAULT '');"));
}

// The key is environment, box and id, so a second document under the same key replaces the first.
// The register row is not touched; it is created when the first status is applied.
void putEracSefDocument(sql::Database& db, const EracSefDocument& d)
{
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_sef(eserv, box, id, day, xml, crf) VALUES(?,?,?,?,?,?)"),
        {d.eserv, d.box, d.id, d.day.toString(Qt::ISODate), QString::fromUtf8(d.xml), d.crf});
}

void addEracSefEvent(sql::Database& db, const QString& eserv, const QString& box, const QString& id, const QString& status,
                     const QString& stamp)
{
    // The first eight characters of the stamp give the day under which the event is found by the
    // synchronisation, so the stamp has to begin with yyyyMMdd.
    const QDate day = QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd"));
    db.execute(QStringLiteral("INSERT INTO _zuv_erac_events(eserv, box, id, status, stamp, day) VALUES(?,?,?,?,?,?)"),
        {eserv, box, id, status, stamp, day.toString(Qt::ISODate)});
}

int applyEracSefDay(sql::Database& db, const QString& eserv, const QDate& day)
{
    // Opens no transaction of its own; advanceJob and the rebuild wrap it in theirs. Events go in
    // order of stamp and then of insertion, so the last event of the day leaves its status in the
    // row. Applying a day twice gives the same statuses but new change stamps. The result counts
    // events, also those whose status applyStatus ignores.
    int changes = 0;
    for (const QStringList& e : db.query(QStringLiteral("SELECT box, id, status, stamp, comment FROM _zuv_erac_events "
                                                        "WHERE eserv = ? AND day = ? ORDER BY stamp, rowid"),
             {eserv, day.toString(Qt::ISODate)})) {
        applyStatus(db, eserv, e[0], e[1], e[2], e[3], e[4]);
        ++changes;
    }
    return changes;
}

void setEracLastCompletedDay(sql::Database& db, const QDate& day)
{
    // The mark only moves forward, so synchronising an older period again does not bring it back.
    // ISO dates compare as text in the order of time.
    const QString current = db.scalar(QStringLiteral("SELECT value FROM _zuv_erac_state WHERE key = 'last_completed_day'"));
    if (current.isEmpty() || current < day.toString(Qt::ISODate))
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_state(key, value) VALUES('last_completed_day', ?)"),
            {day.toString(Qt::ISODate)});
}

// An unknown fixture gives empty bytes, and one that cannot be parsed is returned as it is.
// Elements the fixture lacks are passed over: child gives a null node, and pugixml ignores a write
// to it.
QByteArray eracFixtureDocument(const QString& fixture, const QString& number, const QDate& issueDate, bool received,
                               const EracParty& firm, const EracParty& partner)
{
    QFile file(QStringLiteral(":/zuv_server/sef/%1.xml").arg(fixture));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray source = file.readAll();
    pugi::xml_document doc;
    if (!parseDocument(doc, source))
        return source;
    pugi::xml_node root = doc.document_element();
    const auto child = [](pugi::xml_node parent, const char* local) {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && localName(c.name()) == QLatin1String(local))
                return c;
        return pugi::xml_node();
    };
    child(root, "ID").text().set(number.toUtf8().constData());
    // The old issue date has to be read before the loop below overwrites it. If the fixture was
    // issued on the 10th and is due on the 25th, a new issue date on the 12th gives a shift of 2
    // and a due date on the 27th, so the payment term stays the same.
    const QDate oldIssue = QDate::fromString(QString::fromUtf8(child(root, "IssueDate").text().get()), Qt::ISODate);
    const qint64 shift = oldIssue.isValid() ? oldIssue.daysTo(issueDate) : 0;
    for (const char* dated : {"IssueDate", "DueDate"}) {
        pugi::xml_node n = child(root, dated);
        const QDate d = QDate::fromString(QString::fromUtf8(n.text().get()), Qt::ISODate);
        if (n && d.isValid())
            n.text().set(d.addDays(shift).toString(Qt::ISODate).toUtf8().constData());
    }
    // The delivery date lies one level deeper than the other two, so the loop over the root's
    // children does not reach it.
    if (pugi::xml_node delivered = child(child(root, "Delivery"), "ActualDeliveryDate")) {
        const QDate d = QDate::fromString(QString::fromUtf8(delivered.text().get()), Qt::ISODate);
        if (d.isValid())
            delivered.text().set(d.addDays(shift).toString(Qt::ISODate).toUtf8().constData());
    }
    pugi::xml_node supplier = child(child(root, "AccountingSupplierParty"), "Party");
    pugi::xml_node customer = child(child(root, "AccountingCustomerParty"), "Party");
    const auto setParty = [&](pugi::xml_node party, const EracParty& who) {
        // A party given without a PIB leaves the fixture's own party in place.
        if (!party || who.pib.isEmpty())
            return;
        child(party, "EndpointID").text().set(who.pib.toUtf8().constData());
        child(child(party, "PartyName"), "Name").text().set(who.name.toUtf8().constData());
        child(child(party, "PartyTaxScheme"), "CompanyID").text().set(("RS" + who.pib).toUtf8().constData());
        child(child(party, "PartyLegalEntity"), "RegistrationName").text().set(who.name.toUtf8().constData());
        if (!who.jbkjs.isEmpty() && !child(party, "PartyIdentification")) {
            const QString qn = QString::fromUtf8(party.name());
            const QString cac = qn.contains(u':') ? qn.left(qn.indexOf(u':') + 1) : QString();
            const QString cbc = QString::fromUtf8(child(party, "EndpointID").name());
            // The UBL schema fixes the order of a party's elements, with PartyIdentification after
            // EndpointID and before PartyName, so it cannot simply be appended at the end.
            pugi::xml_node ident = party.insert_child_after((cac + QStringLiteral("PartyIdentification")).toUtf8().constData(),
                child(party, "EndpointID"));
            // The prefix is cut from EndpointID's name. Without a colon, indexOf gives -1, the
            // length becomes 0 and the new element gets no prefix.
            ident.append_child((cbc.left(cbc.indexOf(u':') + 1) + QStringLiteral("ID")).toUtf8().constData())
                .text()
                .set(("JBKJS:" + who.jbkjs).toUtf8().constData());
        }
    };
    // On a received document the firm is the customer and the partner the supplier; on an issued
    // one it is the other way round.
    setParty(received ? customer : supplier, firm);
    setParty(received ? supplier : customer, partner);
    return writeDocument(doc);
}

QString eracNextChangeStamp(sql::Database& db)
{
    return nextChangeStamp(db);
}

QString firmApplicationSetting(ServerState& server, const QString& firmId, const QString& apl, const QString& key)
{
    // The firm id and, below, the year select the database that is opened, so both are validated
    // before firmDb gets them.
    if (!ServerState::validFirmId(firmId))
        return {};
    // The settings live with each business year; the newest year that keeps this one decides.
    for (const QStringList& year : server.central().query(
             QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY year DESC"), {firmId})) {
        if (!ServerState::validYear(year[0]))
            continue;
        sql::Database& db = server.firmDb(firmId, year[0]);
        // A year without the settings table, or without this key, hands the question on to the
        // year before it.
        if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_zuv_settings'")).isEmpty())
            continue;
        const auto rows = db.query(QStringLiteral("SELECT vrednost FROM _zuv_settings WHERE apl = ? AND kljuc = ?"), {apl, key});
        if (rows.isEmpty())
            continue;
        // The value is stored as bare JSON such as "abc" or 1. It is wrapped in an array, because
        // QJsonDocument takes only an array or an object at the top level. Text that is no valid
        // JSON gives an undefined value and so an empty result.
        const QJsonValue value = QJsonDocument::fromJson("[" + rows[0][0].toUtf8() + "]").array().at(0);
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return zuvJsonNumberText(value.toDouble());
        if (value.isBool())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // A null, an object or an array ends the search with empty text; older years are not asked
        // once a year has the key.
        return {};
    }
    return {};
}

} // namespace zuv::appserver

// Whether the state service API key that the firm keeps belongs to another company: SEF names the
// company of a key when it is checked, and that company's PIB is kept with the firm's settings
// ("api_key_company_pib"); a PIB other than the firm's own is a confirmed mismatch.
ZUV_SERVER_ROUTES(erac_service_key)
{
    routes.get(QStringLiteral("/firm/service-key-status"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QString service = ctx.query(QStringLiteral("service")).trimmed().toUpper();
        if (service != u"ERAC" && service != u"ZEVA")
            throw HttpError(400, QStringLiteral("Nepoznat servis: ") + service);
        const bool erac = service == u"ERAC";
        // Each service belongs to its own application, "e" for ERAC and "o" for ZEVA, so the
        // general e-invoice check is not used here.
        if (!ctx.access.apl.contains(erac ? u'e' : u'o'))
            throw HttpError(403, erac ? QStringLiteral("Operater nema pravo pristupa eRačunima.")
                                      : QStringLiteral("Operater nema pravo pristupa eOtpremnicama."));
        const QString keyPib =
            firmApplicationSetting(ctx.server, ctx.firmId, erac ? QStringLiteral("erac") : QStringLiteral("zeva"), QStringLiteral("api_key_company_pib"))
                .trimmed();
        const QString firmPib = ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed();
        // No known PIB of the key means that nothing has been confirmed yet: UNKNOWN with
        // confirmed false. Equal PIBs give OK with confirmed true, and only two different ones go
        // on to the mismatch below.
        if (keyPib.isEmpty() || keyPib == firmPib)
            return Reply::ok({{"service", service}, {"confirmed", !keyPib.isEmpty()}, {"code", keyPib.isEmpty() ? "UNKNOWN" : "OK"}});
        const QString what = erac ? QStringLiteral("eRačune") : QStringLiteral("eOtpremnice");
        return Reply::ok({{"service", service}, {"confirmed", true}, {"code", "API_KEY_COMPANY_MISMATCH"},
                          {"message", QStringLiteral("API ključ za %1 pripada drugoj firmi (PIB %2), a ne firmi PIB %3. Proverite API ključ u osnovnim podacima firme.")
                                          .arg(what, keyPib, firmPib)}});
    });
}

ZUV_SERVER_ROUTES(erac_register)
{
    routes.get(QStringLiteral("/erac/permissions"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        // Lets a client show or hide its actions; the routes check the same rights again when an
        // action is sent.
        return Reply::ok({{"komer", operatorKomer(ctx)}, {"erac_accept_reject", eracRight(ctx, "erac_accept_reject")},
            {"erac_storno", eracRight(ctx, "erac_storno")}, {"erac_povezi_artikle", eracRight(ctx, "erac_povezi_artikle")},
            {"readonly", ctx.access.readonly}, {"main_operator", ctx.isMainOperator()}});
    });

    routes.get(QStringLiteral("/erac/delta"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        const QString box = boxOf(ctx.query(QStringLiteral("direction")));
        const QString eserv = environmentOf(db);
        const QString asked = ctx.query(QStringLiteral("eserv")).trimmed();
        // A client that holds rows of the other environment is told so with 409, since its dt_last
        // says nothing about this environment's rows.
        if (!asked.isEmpty() && asked != eserv)
            throw HttpError(409, QStringLiteral("Firma radi u SEF okruženju %1, ne %2.").arg(eserv, asked));
        const int offset = intParam(ctx, QStringLiteral("offset"), 0, INT_MAX);
        const int limit = std::max(1, intParam(ctx, QStringLiteral("limit"), 2000, kDeltaLimitMax));
        QString where = QStringLiteral("eserv = ? AND box = ? AND dt_last > ?");
        QVariantList params{eserv, box, ctx.query(QStringLiteral("dt_last")).trimmed()};
        // The restriction is part of the query and not a filter on its result, so limit, offset
        // and has_more count only the rows this operator may see.
        if (const auto pibs = komerPibs(ctx)) {
            where += QStringLiteral(" AND trim(pib) IN (SELECT trim(pib) FROM s_pp WHERE trim(komer) = ? AND trim(pib) <> '')");
            params.append(operatorKomer(ctx));
        }
        const QStringList columns = registerColumns(db);
        // One row beyond the limit is read to learn whether another page exists; the loop below
        // leaves it out of the answer. The order of the two values has to follow LIMIT and OFFSET
        // in the statement.
        params << limit + 1 << offset;
        const auto rows = db.query(QStringLiteral("SELECT %1 FROM erac WHERE %2 ORDER BY dt_last, CAST(auto AS INTEGER) LIMIT ? OFFSET ?")
                                       .arg(columns.join(u','), where),
            params);
        QJsonArray items;
        for (int i = 0; i < rows.size() && i < limit; ++i)
            items.append(rowObject(columns, rows[i]));
        return pageReply({{"eserv", eserv}, {"items", items}}, offset, limit, rows.size() > limit);
    });

    routes.get(QStringLiteral("/erac/sync-period-suggestion"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        const QString last = db.scalar(QStringLiteral("SELECT value FROM _zuv_erac_state WHERE key = 'last_completed_day'"));
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QDate lastDay = QDate::fromString(last, Qt::ISODate);
        const QDate yearStart(ctx.posGod.toInt(), 1, 1);
        // Goes on from the day after the last completed one, or from the start of the business
        // year when no day was completed. The end is yesterday or the year's last day, whichever
        // comes first.
        QDate from = lastDay.isValid() ? lastDay.addDays(1) : yearStart;
        QDate to = std::min(yesterday, QDate(ctx.posGod.toInt(), 12, 31));
        // When the last completed day is already the end, the proposed start would lie a day
        // behind it. The period is then that single last day, and up_to_date tells the client that
        // nothing is due.
        if (from > to)
            from = to;
        return Reply::ok({{"up_to_date", lastDay.isValid() && lastDay >= to}, {"date_from", from.toString(Qt::ISODate)},
            {"date_to", to.toString(Qt::ISODate)}, {"last_completed_day", last}});
    });

    routes.post(QStringLiteral("/erac/sync-job/start"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        const QDate from = isoDate(ctx.query(QStringLiteral("date_from")), "od");
        const QDate to = isoDate(ctx.query(QStringLiteral("date_to")), "do");
        if (to < from)
            throw HttpError(400, QStringLiteral("Period sinhronizacije je neispravan: datum do je pre datuma od."));
        // The present day is refused because it can still get events: a day once marked as
        // completed is not proposed again by the suggestion.
        if (to >= QDate::currentDate())
            throw HttpError(400, QStringLiteral("Sinhronizacija sa SEF-om je moguća najkasnije do jučerašnjeg dana."));
        // Both ends count, so a period from a day to the same day has one day.
        const qint64 days = from.daysTo(to) + 1;
        if (days > kMaxJobDays)
            throw HttpError(400, QStringLiteral("Period sinhronizacije je duži od %1 dana.").arg(kMaxJobDays));
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        // A job of this operator that ran out of days while nobody asked ends now.
        for (const QStringList& r : db.query(QStringLiteral("SELECT job_id FROM _zuv_erac_jobs WHERE state = 'running' AND oper_id = ?"), {ctx.operId}))
            advanceJob(ctx, r[0]);
        // Jobs of all operators count here, since they write the same register. The call above has
        // first ended this operator's jobs whose time has run out, so they do not block a new
        // start.
        if (!db.query(QStringLiteral("SELECT 1 FROM _zuv_erac_jobs WHERE state = 'running'")).isEmpty())
            throw HttpError(409, QStringLiteral("Sinhronizacija sa SEF-om je već u toku."));
        const QString jobId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        db.execute(QStringLiteral("INSERT INTO _zuv_erac_jobs(job_id, oper_id, date_from, date_to, day_total, started_ms, state, message) "
                                  "VALUES(?,?,?,?,?,?, 'running', 'Čekanje na obradu...')"),
            {jobId, ctx.operId, from.toString(Qt::ISODate), to.toString(Qt::ISODate), days, QDateTime::currentMSecsSinceEpoch()});
        return Reply::ok({{"job_id", jobId}, {"day_total", int(days)}});
    });

    routes.get(QStringLiteral("/erac/sync-job/status"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        ensureEracTables(ctx.firmDb());
        return Reply::ok(advanceJob(ctx, ctx.query(QStringLiteral("job_id")).trimmed()));
    });

    routes.post(QStringLiteral("/erac/sync-job/stop"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        ensureEracTables(ctx.firmDb());
        const QString jobId = ctx.query(QStringLiteral("job_id")).trimmed();
        // The job is advanced first, so the days due up to this moment are applied. If that
        // completes it, it stays completed and is not marked as stopped.
        QJsonObject job = advanceJob(ctx, jobId);
        if (job.value(QStringLiteral("state")).toString() == u"running") {
            ctx.firmDb().execute(QStringLiteral("UPDATE _zuv_erac_jobs SET state = 'stopped', message = 'Sinhronizacija je zaustavljena.' "
                                                "WHERE job_id = ?"),
                {jobId});
            // The answer was built before the UPDATE, so state and message are set in it by hand
            // to match the row.
            job.insert(QStringLiteral("state"), QStringLiteral("stopped"));
            job.insert(QStringLiteral("message"), QStringLiteral("Sinhronizacija je zaustavljena."));
        }
        return Reply::ok(job);
    });

    routes.post(QStringLiteral("/erac/rebuild-period"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        if (!ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Rekonstrukciju statusa može da pokrene samo glavni operater (00)."));
        const QDate from = isoDate(ctx.query(QStringLiteral("date_from")), "od");
        const QDate to = isoDate(ctx.query(QStringLiteral("date_to")), "do");
        if (to < from || from.daysTo(to) > kMaxJobDays)
            throw HttpError(400, QStringLiteral("Period rekonstrukcije je neispravan."));
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        const QString eserv = environmentOf(db);
        // One transaction covers the whole period, because the stamps are cleared before they are
        // filled again; an error midway would otherwise leave rows without their statuses.
        sql::Transaction tx(db);
        int reset = 0;
        int rebuilt = 0;
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            const QString prefix = day.toString(QStringLiteral("yyyyMMdd"));
            for (const QString& code : kStatusCodes) {
                const QString column = QStringLiteral("st_") + code;
                // The stored stamp is stripped of hyphens, blanks and colons before its first
                // eight characters are compared, so both 20300115093000 and 2030-01-15 09:30:00
                // fall on day 20300115. Only columns whose stamp lies on this day are cleared.
                reset += db.execute(QStringLiteral("UPDATE erac SET %1 = '' WHERE eserv = ? AND substr(replace(replace(replace(%1, '-', ''), ' ', ''), ':', ''), 1, 8) = ?")
                                        .arg(column),
                    {eserv, prefix});
            }
            // Follows the clearing of the same day. Stamps that have an event come back, and those
            // without one stay empty.
            rebuilt += applyEracSefDay(db, eserv, day);
        }
        tx.commit();
        return Reply::ok({{"reset_fields", reset}, {"rebuilt_changes", rebuilt}});
    });

    routes.post(QStringLiteral("/erac/accept-reject"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        if (!eracRight(ctx, "erac_accept_reject"))
            throw HttpError(403, QStringLiteral("Operater nema pravo prihvatanja i odbijanja eRačuna."));
        // A refusal needs a reason, while an acceptance may come without a comment.
        const bool accepted = ctx.bodyBool(QStringLiteral("accepted"));
        const QString comment = ctx.bodyString(QStringLiteral("comment")).trimmed();
        if (!accepted && comment.isEmpty())
            throw HttpError(400, QStringLiteral("Razlog odbijanja je obavezan."));
        // Only a received document in status 30 can be answered; 50 and 90 are the outcomes. As
        // neither is in the starting list, a second answer to the same document gets 409.
        return workflow(ctx, QStringLiteral("I"), {QStringLiteral("30")}, accepted ? QStringLiteral("50") : QStringLiteral("90"),
            accepted ? QStringLiteral("Prihvatanje") : QStringLiteral("Odbijanje"), comment);
    });

    routes.post(QStringLiteral("/erac/storno"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        if (!eracRight(ctx, "erac_storno"))
            throw HttpError(403, QStringLiteral("Operater nema pravo storniranja i otkazivanja eRačuna."));
        const QString number = ctx.bodyString(QStringLiteral("storno_number")).trimmed();
        const QString comment = ctx.bodyString(QStringLiteral("comment")).trimmed();
        if (number.isEmpty() || comment.isEmpty())
            throw HttpError(400, QStringLiteral("Broj storno dokumenta i razlog storniranja su obavezni."));
        // Starts from an issued document that is sent, accepted or refused. The number of the
        // storno document has no column of its own here; it goes in front of the reason, so "S-12"
        // and "greška" are stored as "S-12: greška".
        return workflow(ctx, QStringLiteral("O"), {QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("90")},
            QStringLiteral("60"), QStringLiteral("Storniranje"), number + QStringLiteral(": ") + comment);
    });

    routes.post(QStringLiteral("/erac/cancel"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        if (!eracRight(ctx, "erac_storno"))
            throw HttpError(403, QStringLiteral("Operater nema pravo storniranja i otkazivanja eRačuna."));
        const QString comment = ctx.bodyString(QStringLiteral("comment")).trimmed();
        if (comment.isEmpty())
            throw HttpError(400, QStringLiteral("Razlog otkazivanja je obavezan."));
        // The empty string in the list stands for a row without any status, which latestStatus
        // returns as empty text; such a document can be cancelled too. The right is the same as
        // for storno.
        return workflow(ctx, QStringLiteral("O"), {QString(), QStringLiteral("40"), QStringLiteral("70")}, QStringLiteral("45"),
            QStringLiteral("Otkazivanje"), comment);
    });

    routes.get(QStringLiteral("/erac/xml2/manifest"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        const QString box = boxOf(ctx.query(QStringLiteral("direction")));
        const QString eserv = environmentOf(db);
        const int offset = intParam(ctx, QStringLiteral("offset"), 0, INT_MAX);
        const int limit = std::max(1, intParam(ctx, QStringLiteral("limit"), 500, kManifestLimitMax));
        QString where = QStringLiteral("e.eserv = ? AND e.box = ?");
        QVariantList params{eserv, box};
        const QString id = ctx.query(QStringLiteral("invoice_id")).trimmed();
        if (!id.isEmpty()) {
            where += QStringLiteral(" AND e.id = ?");
            params.append(id);
        }
        // Only whether a restriction exists is asked here; the PIBs themselves are matched in the
        // subquery, so that paging counts only the visible rows.
        if (komerPibs(ctx)) {
            where += QStringLiteral(" AND trim(e.pib) IN (SELECT trim(pib) FROM s_pp WHERE trim(komer) = ? AND trim(pib) <> '')");
            params.append(operatorKomer(ctx));
        }
        const QStringList columns = registerColumns(db);
        QStringList selected;
        // Both joined tables have columns such as id, box and eserv, so each name needs the alias
        // to be unambiguous.
        for (const QString& c : columns)
            selected.append(QStringLiteral("e.") + c);
        params << limit + 1 << offset;
        // The inner join leaves out register rows without a document at SEF, so the manifest can
        // be shorter than the register.
        const auto rows = db.query(QStringLiteral("SELECT s.xml, %1 FROM erac e JOIN _zuv_erac_sef s ON s.eserv = e.eserv AND s.box = e.box "
                                                  "AND s.id = e.id WHERE %2 ORDER BY CAST(e.auto AS INTEGER) LIMIT ? OFFSET ?")
                                       .arg(selected.join(u','), where),
            params);
        QJsonArray items;
        QJsonArray registerRows;
        const QString direction = directionOf(box);
        for (int i = 0; i < rows.size() && i < limit; ++i) {
            // The XML is selected in front of the register's columns, so each column lies one
            // place further than in the list. For the same reason rowObject gets the row without
            // its first value.
            const QString rowId = rows[i][1 + int(columns.indexOf(QStringLiteral("id")))];
            const QByteArray reduced = reducedDocument(rows[i][0].toUtf8(), direction, rowId);
            // Hash and size are taken of the reduced document. /erac/xml2/file builds it with the
            // same function, direction and id, so a client can compare what it downloads with this
            // entry.
            items.append(QJsonObject{{"id", rowId}, {"direction", direction}, {"eserv", eserv}, {"sha256", sha256Hex(reduced)},
                {"size", reduced.size()}, {"available", !reduced.isEmpty()}});
            registerRows.append(rowObject(columns, rows[i].mid(1)));
        }
        return pageReply({{"eserv", eserv}, {"items", items}, {"rows", registerRows}}, offset, limit, rows.size() > limit);
    });

    // The documents of one invoice: XML2, the full XML, SEF's PDF and one attachment.
    routes.get(QStringLiteral("/erac/xml2/file"), Access::Firm, [](RequestContext& ctx) {
        const OneDocument d = oneDocument(ctx);
        if (d.xml.isEmpty())
            throw HttpError(404, QStringLiteral("XML2 dokument eRačuna %1 nije dostupan.").arg(d.id));
        return Reply::raw(200, reducedDocument(d.xml, directionOf(d.box), d.id), "application/xml");
    });

    routes.get(QStringLiteral("/erac/document"), Access::Firm, [](RequestContext& ctx) {
        const OneDocument d = oneDocument(ctx);
        const QString asked = ctx.query(QStringLiteral("eserv")).trimmed();
        if (!asked.isEmpty() && asked != d.eserv)
            throw HttpError(409, QStringLiteral("Firma radi u SEF okruženju %1, ne %2.").arg(d.eserv, asked));
        if (d.xml.isEmpty())
            throw HttpError(404, QStringLiteral("Dokument eRačuna %1 nije dostupan na SEF-u.").arg(d.id));
        const QString kind = ctx.query(QStringLiteral("kind")).trimmed().toLower();
        if (kind == u"pdf")
            return Reply::raw(200, drawInvoicePdf(d.xml, d.id), "application/pdf");
        if (kind != u"xml")
            throw HttpError(400, QStringLiteral("Neispravna vrsta dokumenta (xml ili pdf)."));
        // Only original=true gives the bytes as stored, with the attachments embedded; otherwise
        // the references take their place.
        const bool original = ctx.query(QStringLiteral("original")).trimmed() == u"true";
        return Reply::raw(200, original ? d.xml : reducedDocument(d.xml, directionOf(d.box), d.id), "application/xml");
    });

    routes.get(QStringLiteral("/erac/attachment"), Access::Firm, [](RequestContext& ctx) {
        const OneDocument d = oneDocument(ctx);
        // A missing index becomes -1 and ends in the same 404 as one past the last attachment.
        const int index = intParam(ctx, QStringLiteral("index"), -1, 10000);
        const auto attachments = attachmentsOf(d.xml);
        if (index < 0 || index >= int(attachments.size()))
            throw HttpError(404, QStringLiteral("Prilog eRačuna nije pronađen."));
        const Attachment& a = attachments[size_t(index)];
        // A document may leave out the attachment's type; the general binary type is sent then.
        return Reply::raw(200, a.bytes, a.mime.isEmpty() ? QByteArray("application/octet-stream") : a.mime.toLatin1());
    });

    routes.get(QStringLiteral("/erac/detail"), Access::Firm, [](RequestContext& ctx) {
        const OneDocument d = oneDocument(ctx);
        QJsonArray names;
        // Entries keep the order of attachmentsOf, so the place of a name in this list is the
        // index that /erac/attachment expects. Attachments that could not be decoded appear with
        // size 0.
        for (const Attachment& a : attachmentsOf(d.xml))
            names.append(QJsonObject{{"name", safeFileName(a.name)}, {"mime", a.mime}, {"size", a.bytes.size()}});
        const QJsonObject remote{{"invoiceId", d.id}, {"eserv", d.eserv}, {"status", latestStatus(d.row)},
            {"lastModifiedUtc", d.row.value(QStringLiteral("dt_last"))}, {"attachments", names}};
        return Reply::ok({{"item", d.row}, {"remote", remote}, {"events", eventsOf(ctx.firmDb(), d.eserv, d.box, d.id)}});
    });
}

// ---- prepared drafts: CRF choice, sending and deleting ----

namespace {

// Drafts are kept as Base64 text, unlike the documents in _zuv_erac_sef, which are kept as plain
// XML. A missing draft gives empty bytes.
QByteArray draftXml(sql::Database& db, const QString& filename)
{
    const QString encoded = db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = ?"), {filename});
    return encoded.isNull() ? QByteArray() : QByteArray::fromBase64(encoded.toLatin1());
}

// The name a request gives for a draft: a plain ".xml" file name the server holds.
QString requireDraft(sql::Database& db, const QString& name)
{
    // The name is trimmed here and returned, so callers have to go on with the result and not with
    // the text of the request. A wrong form gives 400, an unknown name 404.
    const QString filename = name.trimmed();
    if (filename.isEmpty() || filename.contains(u'/') || filename.contains(u'\\') || !filename.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        throw HttpError(400, QStringLiteral("Neispravan naziv pripremljenog XML fajla."));
    if (db.query(QStringLiteral("SELECT 1 FROM _zuv_erac_drafts WHERE filename = ?"), {filename}).isEmpty())
        throw HttpError(404, QStringLiteral("Pripremljeni XML ne postoji: ") + filename);
    return filename;
}

// A text field of a multipart/form-data body (a send names the draft; no file travels).
QString formField(const QByteArray& body, const QByteArray& contentType, const QByteArray& name)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.toLower().startsWith("multipart/form-data") || at < 0)
        throw HttpError(400, QStringLiteral("Zahtev nije multipart obrazac."));
    QByteArray boundary = contentType.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0)
        boundary = boundary.left(end);
    // In the body each delimiter is the boundary of the header with two hyphens in front; quotes
    // around it belong to the header only.
    boundary = "--" + boundary.trimmed().replace("\"", "");
    const QByteArray header = "name=\"" + name + '"';
    for (qsizetype pos = body.indexOf(boundary); pos >= 0;) {
        // Skips the delimiter and the line break after it. After the closing delimiter these two
        // characters are its final hyphens, no further part is found and the loop ends.
        pos += boundary.size() + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + boundary, pos);
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        // The value lies between the blank line after the part's headers and the line break before
        // the next delimiter; the 4 is the length of the two line breaks. It is returned
        // untrimmed.
        if (body.mid(pos, headEnd - pos).contains(header))
            return QString::fromUtf8(body.mid(headEnd + 4, next - headEnd - 4));
        // Moves past the line break to the delimiter itself, so that the next round starts at the
        // same place as the first one did.
        pos = next + 2;
    }
    return {};
}

} // namespace

ZUV_SERVER_ROUTES(erac_prepared)
{
    routes.get(QStringLiteral("/erac/capabilities"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        return Reply::ok({{"prepared_sending", !ctx.access.readonly}, {"eserv", environmentOf(ctx.firmDb())}});
    });

    // The CRF choice of a draft to a budget user, kept with the draft until it is sent.
    routes.post(QStringLiteral("/erac/prepared/crf"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        ensureEracDocumentTables(db);
        // A draft is named by its record's number or, from an older workstation, by its file name.
        QString named = ctx.bodyString(QStringLiteral("filename"));
        // A positive record number takes precedence over the file name. Zero, a fraction or a text
        // is no record number, and the name in the request is used.
        if (const QJsonValue record = ctx.body().value(QStringLiteral("auto")); record.isDouble() && record.toInt() > 0) {
            named = db.scalar(QStringLiteral("SELECT filename FROM _zuv_erac_drafts WHERE auto = ?"), {record.toInt()});
            if (named.isNull())
                throw HttpError(404, QStringLiteral("Pripremljeni XML broj %1 ne postoji.").arg(record.toInt()));
        }
        const QString filename = requireDraft(db, named);
        const QString crf = ctx.bodyString(QStringLiteral("crf")).trimmed().toUpper();
        // An empty choice is allowed and stored, so a client can take back a choice; sending to a
        // budget user still requires D or N.
        if (!crf.isEmpty() && crf != u"D" && crf != u"N")
            throw HttpError(400, QStringLiteral("CRF mora biti D, N ili prazan."));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_draft_crf(filename, crf) VALUES(?,?)"), {filename, crf});
        return Reply::ok({{"item", QJsonObject{{"filename", filename}, {"crf", crf}}}});
    });

    routes.get(QStringLiteral("/erac/prepared/crf"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        QJsonObject choices;
        for (const QStringList& r : db.query(QStringLiteral("SELECT filename, crf FROM _zuv_erac_draft_crf")))
            choices.insert(r[0], r[1]);
        return Reply::ok({{"crf", choices}});
    });

    routes.del(QStringLiteral("/erac/drafts"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        ensureEracDocumentTables(db);
        const QString filename = requireDraft(db, ctx.query(QStringLiteral("filename")));
        // The CRF choice is deleted with its draft, since it is kept under the file name and would
        // otherwise apply to a later draft of the same name.
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_drafts WHERE filename = ?"), {filename});
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_draft_crf WHERE filename = ?"), {filename});
        return Reply::ok({{"deleted", true}, {"filename", filename}});
    });

    // SEF takes a draft: it must be an invoice of this firm; it gets its SEF id and status 30.
    routes.post(QStringLiteral("/erac/draft/send"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        ensureEracDocumentTables(db);
        const QByteArray type = ctx.request.value("Content-Type");
        const QString filename = requireDraft(db, formField(ctx.request.body(), type, "draft_filename"));
        // The CRF comes with the send itself; the choice stored for the draft is not read here, so
        // the client has to pass it on.
        const QString crf = formField(ctx.request.body(), type, "crf").trimmed().toUpper();
        const QByteArray xml = draftXml(db, filename);
        // A draft kept before the answer's checks were strict, or put beside them, is read again
        // as the answer is before SEF gets it: nothing is stored for one that fails.
        pugi::xml_document doc;
        // Loading comes first because the checks below read the tree it fills. All refusals come
        // before the transaction, so a refused draft stays as it was and can be corrected.
        if (const std::optional<QString> unreadable = SefInvoiceXml::load(doc, xml))
            throw HttpError(422, QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + *unreadable + u'.');
        const pugi::xml_node root = doc.document_element();
        if (const std::optional<QString> wrong = SefInvoiceXml::decimalProblem(root))
            throw HttpError(422, QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + *wrong + u'.');
        if (const std::optional<QString> wrong = SefInvoiceFigures::problem(root))
            throw HttpError(422, QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + *wrong + u'.');
        if (const std::optional<QString> wrong = eracUblSchemaProblem(xml))
            throw HttpError(422, QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + *wrong);
        if (const std::optional<QString> wrong = eracPartyFormProblem(root))
            throw HttpError(422, QStringLiteral("Pripremljeni XML nije ispravan UBL dokument: ") + *wrong + u'.');
        const QString supplier = firstText(root, QStringLiteral("AccountingSupplierParty/Party/EndpointID"));
        const QString firm = ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed();
        // The comparison needs the bare PIB of EndpointID, whose form has just been checked, and
        // not the VAT identifier with its RS in front.
        if (supplier != firm)
            throw HttpError(422, QStringLiteral("PIB dobavljača u XML-u (%1) nije PIB firme.").arg(supplier));
        const QJsonObject buyer = rowFromDocument(xml, QStringLiteral("O"));
        // A buyer with a JBKJS is a budget user and needs an explicit D or N; for other buyers the
        // value is stored as it came.
        if (!buyer.value(QStringLiteral("jbkjs")).toString().isEmpty() && crf != u"D" && crf != u"N")
            throw HttpError(422, QStringLiteral("CRF nije definisan za budžetskog korisnika."));
        const QString eserv = environmentOf(db);
        // Taking the id, storing the document with its event, writing the register row and
        // removing the draft are one unit. A failure midway leaves the draft unsent and no
        // document behind.
        sql::Transaction tx(db);
        // Ids start at 70019000 and go on from the greatest issued one: 70019004 is followed by
        // 70019005. The maximum is taken over both environments, and it is read inside the
        // transaction that uses it.
        const qint64 next = std::max<qint64>(70019000, db.scalar(QStringLiteral("SELECT coalesce(max(CAST(id AS INTEGER)), 0) + 1 FROM _zuv_erac_sef "
                                                                             "WHERE box = 'O'")).toLongLong());
        const QString id = QString::number(next);
        // The document has to be stored before applyStatus runs, because the register row does not
        // exist yet and is created from the stored XML.
        putEracSefDocument(db, {eserv, QStringLiteral("O"), id, QDate::currentDate(), xml, crf});
        const QString stamp = nowStamp();
        // The event lets a later rebuild of this day restore status 30; it carries the same stamp
        // as the row.
        db.execute(QStringLiteral("INSERT INTO _zuv_erac_events(eserv, box, id, status, stamp, day) VALUES(?,?,?,?,?,?)"),
            {eserv, QStringLiteral("O"), id, QStringLiteral("30"), stamp, QDate::currentDate().toString(Qt::ISODate)});
        applyStatus(db, eserv, QStringLiteral("O"), id, QStringLiteral("30"), stamp);
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_drafts WHERE filename = ?"), {filename});
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_draft_crf WHERE filename = ?"), {filename});
        tx.commit();
        return Reply::ok({{"invoice_id", id}, {"eserv", eserv}, {"filename", filename}});
    }, {Lane::Quick, mebibytes(24)}); // attachments of 16 MiB in all, in Base64
}

// ---- the firm's goods codes for a supplier's articles ----

namespace {

// The keys a link of a supplier's article is found under: its own code, its EAN, its bar code.
QStringList articleKeys(const QJsonObject& item)
{
    QStringList keys;
    for (const char* field : {"sifra", "ean", "barkod"}) {
        // Only values given as JSON strings count; a number converts to empty text and gives no
        // key. The field's name in front, as in "ean:123", keeps a supplier's own code from being
        // taken for an equal bar code.
        const QString value = item.value(QLatin1String(field)).toString().trimmed();
        if (!value.isEmpty())
            keys.append(QLatin1String(field) + u':' + value);
    }
    return keys;
}

} // namespace

ZUV_SERVER_ROUTES(erac_zuv_map)
{
    routes.post(QStringLiteral("/erac/zuv-map/resolve"), Access::Firm, [](RequestContext& ctx) {
        requireEracAccess(ctx);
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        const QString pib = ctx.bodyString(QStringLiteral("pib")).trimmed();
        QJsonArray out;
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("items"))) {
            const QJsonObject item = v.toObject();
            // The keys are tried in the order of articleKeys and the first one with a link
            // decides, so a link of the supplier's own code outweighs one of the EAN. Items
            // without a link are left out of the answer, and the client matches the rest by
            // ordinal.
            for (const QString& key : articleKeys(item)) {
                const QString code = db.scalar(QStringLiteral("SELECT zuv_sifra FROM _zuv_erac_links WHERE pib = ? AND article = ?"), {pib, key});
                if (!code.isEmpty()) {
                    out.append(QJsonObject{{"ordinal", item.value(QStringLiteral("ordinal"))}, {"zuv_sifra", code}});
                    break;
                }
            }
        }
        return Reply::ok({{"items", out}});
    });

    routes.post(QStringLiteral("/erac/zuv-map/save"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("e"));
        requireEracAccess(ctx);
        if (!eracRight(ctx, "erac_povezi_artikle"))
            throw HttpError(403, QStringLiteral("Operater nema pravo povezivanja artikala eRačuna."));
        sql::Database& db = ctx.firmDb();
        ensureEracTables(db);
        const QString pib = ctx.bodyString(QStringLiteral("pib")).trimmed();
        const QString code = ctx.bodyString(QStringLiteral("zuv_sifra")).trimmed();
        const QStringList keys = articleKeys(ctx.bodyObject(QStringLiteral("item")));
        if (pib.isEmpty() || code.isEmpty() || keys.isEmpty())
            throw HttpError(400, QStringLiteral("Za povezivanje su potrebni PIB dobavljača, šifra artikla i ZUV šifra."));
        // A link to goods that do not exist is refused here, since resolving returns the code
        // without looking at s_roba again.
        if (db.query(QStringLiteral("SELECT 1 FROM s_roba WHERE trim(sifra) = ?"), {code}).isEmpty())
            throw HttpError(404, QStringLiteral("Roba sa šifrom %1 ne postoji.").arg(code));
        sql::Transaction tx(db);
        // Each key of the article gets the link, so that it is found later even if the supplier's
        // next invoice states only one of them. An existing link of the same PIB and key is
        // replaced, and the transaction keeps the keys from pointing to different goods after a
        // failure.
        for (const QString& key : keys)
            db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_links(pib, article, zuv_sifra) VALUES(?,?,?)"), {pib, key, code});
        tx.commit();
        return Reply::ok({{"zuv_sifra", code}});
    });
}


// The fiscal sales import on the server (POST /auto-posting/fiscal-sales/<operation>): staged
// exports, imported fiscal-sales documents and their receipts, the server copy of the options and
// the cash registers kept in a warehouse's TEL field.
//
// Tables of the family in the firm-year database: fs_staged (exports waiting to be imported,
// e.g. from the e-mail intake), fs_documents (one row per imported document, its wire form kept
// whole) and fs_receipts (every PFR number ever imported, once: the overlap check and the import
// both stand on it). The options copy is fs_options, one row per operator.
//
// Every export arrives as `xml`, or gzipped as `xml_gzip` with `xml_sha256`; it is read again here
// with the workstation's own reader, so that nothing the client says about a receipt is taken on
// trust: a document's receipts must be receipts of the export, its id must be the digest of its
// own content, and a PFR number is recorded once per firm and year.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/fiscal/fiscal_sales_schema.h"
#include "appserver/http/request_context.h"

#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <zlib.h>

using namespace zuv;
using namespace zuv::appserver;

namespace {

constexpr qsizetype kInflatedLimit = 30'000'000;

// The firm-year database with the family's tables, after the goods letter was checked.
sql::Database& firmDb(RequestContext& ctx, bool writes)
{
    if (writes)
        ctx.requireWritable(QStringLiteral("R"));
    else if (!ctx.access.apl.contains(u'R'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno knjigovodstvo."));
    sql::Database& db = ctx.firmDb();
    ensureFiscalSalesTables(db);
    return db;
}

QByteArray inflate(const QByteArray& gzip)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw HttpError(400, QStringLiteral("Sažeti XML nije ispravan."));
    QByteArray out;
    out.resize(64 * 1024);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (qsizetype(stream.total_out) >= out.size()) {
            // The cap is checked while inflating: a small body may not unpack into gigabytes.
            if (out.size() > kInflatedLimit) {
                inflateEnd(&stream);
                throw HttpError(413, QStringLiteral("XML fiskalne prodaje je prevelik (30 MB)."));
            }
            out.resize(std::min<qsizetype>(out.size() * 2, kInflatedLimit + 1));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw HttpError(400, QStringLiteral("Sažeti XML nije ispravan."));
        }
    }
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    if (out.size() > kInflatedLimit)
        throw HttpError(413, QStringLiteral("XML fiskalne prodaje je prevelik (30 MB)."));
    return out;
}

} // namespace

QString zuv::appserver::fiscalSalesExportText(RequestContext& ctx)
{
    const QJsonValue plain = ctx.body().value(QStringLiteral("xml"));
    if (plain.isString())
        return plain.toString();
    const QString gzip = ctx.bodyString(QStringLiteral("xml_gzip"));
    if (gzip.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje XML fiskalne prodaje."));
    const auto decoded = QByteArray::fromBase64Encoding(gzip.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw HttpError(400, QStringLiteral("Sažeti XML nije ispravan."));
    const QByteArray bytes = inflate(*decoded);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (digest != ctx.bodyString(QStringLiteral("xml_sha256")).toLower())
        throw HttpError(400, QStringLiteral("Kontrolni zbir XML-a se ne slaže."));
    return QString::fromUtf8(bytes);
}

FiscalSalesExport zuv::appserver::fiscalSalesReadExport(const QString& xml)
{
    try {
        return FiscalSalesExport::readReviewed(xml);
    } catch (const FiscalSalesFormatError& error) {
        throw HttpError(400, error.message());
    }
}

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// The request's groups in their own key order (a JSON object would sort the options' keys, and the
// document id is a digest of them).
QList<FiscalSalesDocument> orderedGroups(RequestContext& ctx)
{
    ZuvJsonValue body;
    try {
        body = zuvParseJson(ctx.request.body());
    } catch (const ZuvJsonFormatError&) {
        throw HttpError(400, QStringLiteral("Dokumenti fiskalne prodaje nisu ispravni."));
    }
    const ZuvJsonValue* groups = body.map().find(QStringLiteral("groups"));
    if (!groups || !groups->isList())
        throw HttpError(400, QStringLiteral("Nedostaju dokumenti fiskalne prodaje."));
    QList<FiscalSalesDocument> documents;
    for (const ZuvJsonValue& group : groups->list()) {
        if (!group.isMap())
            throw HttpError(400, QStringLiteral("Dokumenti fiskalne prodaje nisu ispravni."));
        documents.append(FiscalSalesDocument::fromJson(group.map()));
    }
    return documents;
}

// The registers each warehouse's TEL assigns, by register.
QHash<QString, QStringList> warehousesByRegister(sql::Database& db)
{
    QList<QVariantMap> warehouses;
    for (const QStringList& row : db.query(QStringLiteral("SELECT sifra, tel FROM s_mag")))
        warehouses.append(QVariantMap{{QStringLiteral("SIFRA"), row[0]}, {QStringLiteral("TEL"), row[1]}});
    QHash<QString, QStringList> out;
    for (const FiscalCashMapping& m : fiscalCashMappings(warehouses))
        out.insert(m.cashPrefix, m.warehouses);
    return out;
}

struct ImportFacts
{
    QHash<QString, const FiscalReceipt*> byPfr;
    QString firmPib;
    QHash<QString, QStringList> warehousesByRegister;
    QSet<QString> warehouses;
};

// The group checked against the export the server read: every receipt is one of the export's,
// taken as the server read it; its kind, working day and warehouse are those of every receipt;
// the gross and the items are summed again here, and the id is the digest of the document's own
// content, so that every figure stored follows from the receipts and the options the id covers.
FiscalSalesDocument checkedGroup(const FiscalSalesDocument& sent, const ImportFacts& facts, const ZuvJsonMap& sentOptions)
{
    if (sent.receipts.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument ") + sent.number + QStringLiteral(" nema račune."));
    FiscalSalesDocument document = sent;
    QStringList pfrs;
    document.receipts.clear();
    document.cashPrefixes.clear();
    const ZuvJsonValue* offsetValue = sent.options.value(QStringLiteral("day_offset_minutes"));
    const int offset = offsetValue && offsetValue->isInteger() ? int(offsetValue->toInteger()) : 0;
    if (!facts.warehouses.contains(sent.warehouse))
        throw HttpError(400, QStringLiteral("Magacin ") + sent.warehouse.trimmed() + QStringLiteral(" dokumenta ") + sent.number
                                 + QStringLiteral(" ne postoji."));
    for (const FiscalReceipt& receipt : sent.receipts) {
        const FiscalReceipt* own = facts.byPfr.value(receipt.pfr);
        if (!own)
            throw HttpError(400, QStringLiteral("Račun ") + receipt.pfr + QStringLiteral(" nije u poslatom izvozu."));
        if (own->tin != facts.firmPib)
            throw HttpError(400, QStringLiteral("PIB prodavca ") + own->tin + QStringLiteral(" ne pripada izabranoj firmi ") + facts.firmPib + u'.');
        if (own->invoiceType == u"KOPIJA" || own->invoiceType == u"OBUKA")
            throw HttpError(400, QStringLiteral("Račun ") + own->pfr + QStringLiteral(" se ne knjiži u promet."));
        if (own->invoiceType + u'-' + own->transactionType != sent.kind)
            throw HttpError(400, QStringLiteral("Vrsta dokumenta ") + sent.number + QStringLiteral(" ne odgovara računu ") + own->pfr + u'.');
        if (fiscalSalesWorkingDay(own->dateTime, offset) != sent.date)
            throw HttpError(400, QStringLiteral("Datum dokumenta ") + sent.number + QStringLiteral(" ne odgovara računu ") + own->pfr + u'.');
        // A register the warehouses' TEL assigns goes only to one of its warehouses.
        if (const auto assigned = facts.warehousesByRegister.find(own->cashPrefix);
            assigned != facts.warehousesByRegister.end() && !assigned->contains(sent.warehouse))
            throw HttpError(400, QStringLiteral("Kasa ") + own->cashPrefix + QStringLiteral(" nije kasa magacina ") + sent.warehouse.trimmed()
                                     + u'.');
        document.receipts.append(*own);
        if (!document.cashPrefixes.contains(own->cashPrefix))
            document.cashPrefixes.append(own->cashPrefix);
        pfrs.append(receipt.pfr);
    }
    const ZuvJsonValue* kinds = sent.options.value(QStringLiteral("document_kinds"));
    const ZuvJsonValue* documentKind = kinds && kinds->isMap() ? kinds->map().find(sent.kind) : nullptr;
    if (documentKind && documentKind->isText() && documentKind->text() != sent.documentKind)
        throw HttpError(400, QStringLiteral("Oznaka robnog dokumenta ") + sent.number + QStringLiteral(" nije ona iz opcija."));
    if (fiscalSalesDocumentId(pfrs, sent.date, sent.warehouse, sent.kind, sent.buyer, sentOptions) != sent.id)
        throw HttpError(400, QStringLiteral("Oznaka dokumenta ") + sent.number + QStringLiteral(" ne odgovara njegovom sadržaju."));
    fiscalSalesSummarise(document);
    bool sameGross = false;
    try {
        sameGross = ZuvNumber::parse(sent.gross.trimmed()) == ZuvNumber::parse(document.gross);
    } catch (const ZuvNumberError&) {
        // a gross that is no number is no match: refused below
    }
    if (!sent.gross.isEmpty() && !sameGross)
        throw HttpError(400, QStringLiteral("Iznos dokumenta ") + sent.number + QStringLiteral(" (") + sent.gross
                                 + QStringLiteral(") ne odgovara zbiru njegovih računa (") + document.gross + QStringLiteral(")."));
    return document;
}

Reply documents(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, false);
    QJsonArray list;
    for (const QStringList& row : db.query(QStringLiteral("SELECT id, receipts, gross, first_date FROM fs_staged ORDER BY id")))
        list.append(QJsonObject{{"id", QStringLiteral("staged-") + row[0]}, {"number", QStringLiteral("RI-ZUZ ") + row[0]},
                                {"gross", row[2]}, {"pending", true}, {"warehouse", ""}, {"kind", ""}, {"date", row[3]},
                                {"receipts", row[1].toInt()}});
    for (const QStringList& row : db.query(QStringLiteral(
             "SELECT id, number, gross, warehouse, kind, date, vnal, posted_vnal, posted_nalog FROM fs_documents ORDER BY date, number")))
        list.append(QJsonObject{{"id", row[0]}, {"number", row[1]}, {"gross", row[2]}, {"pending", false}, {"warehouse", row[3]},
                                {"kind", row[4]}, {"date", row[5]}, {"vnal", row[6]}, {"posted", !row[8].isEmpty()},
                                {"posted_vnal", row[7]}, {"posted_nalog", row[8]}});
    return Reply::ok({{"documents", list}});
}

Reply readDocument(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, false);
    const QString id = ctx.param(QStringLiteral("id"));
    if (id.startsWith(QLatin1String("staged-"))) {
        const QList<QStringList> rows = db.query(QStringLiteral("SELECT xml FROM fs_staged WHERE id = ?"), {id.mid(7).toLongLong()});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Izvoz fiskalne prodaje ne postoji."));
        return Reply::ok({{"id", id}, {"xml", rows[0][0]}});
    }
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT document_json FROM fs_documents WHERE id = ?"), {id});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument fiskalne prodaje ne postoji."));
    return Reply::ok({{"id", id}, {"document", QJsonDocument::fromJson(rows[0][0].toUtf8()).object()}});
}

Reply stage(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, true);
    const QString xml = fiscalSalesExportText(ctx);
    FiscalSalesExport exported;
    try {
        // A staged export is read strictly, as the e-mail intake does before it sends one.
        exported = FiscalSalesExport::read(xml);
    } catch (const FiscalSalesFormatError& error) {
        throw HttpError(400, error.message());
    }
    ZuvNumber gross;
    QString first;
    for (const FiscalReceipt& receipt : exported.invoices) {
        gross = gross + ZuvNumber::parse(receipt.gross);
        if (first.isEmpty() || receipt.date < first)
            first = receipt.date;
    }
    db.execute(QStringLiteral("INSERT INTO fs_staged(created, oper_id, xml, xml_hash, receipts, gross, first_date) VALUES(?,?,?,?,?,?,?)"),
               {now(), ctx.operId, xml, exported.xmlHash, qint64(exported.invoices.size()), gross.fixed(2), first});
    return Reply::ok({{"id", QStringLiteral("staged-") + QString::number(db.lastInsertRowId())}});
}

Reply options(RequestContext& ctx)
{
    const QJsonValue settings = ctx.body().value(QStringLiteral("settings"));
    if (settings.isObject()) {
        sql::Database& db = firmDb(ctx, true);
        db.execute(QStringLiteral("INSERT INTO fs_options(oper_id, settings_json) VALUES(?, ?) "
                                  "ON CONFLICT(oper_id) DO UPDATE SET settings_json = excluded.settings_json"),
                   {ctx.operId, QString::fromUtf8(QJsonDocument(settings.toObject()).toJson(QJsonDocument::Compact))});
        return Reply::ok({});
    }
    sql::Database& db = firmDb(ctx, false);
    QJsonObject reply;
    const QList<QStringList> stored = db.query(QStringLiteral("SELECT settings_json FROM fs_options WHERE oper_id = ?"), {ctx.operId});
    if (!stored.isEmpty())
        reply.insert(QStringLiteral("settings"), QJsonDocument::fromJson(stored[0][0].toUtf8()).object());
    QJsonArray kinds;
    if (!db.columns(QStringLiteral("rob_vrste_dok")).isEmpty()) {
        for (const QStringList& row : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
            kinds.append(QJsonObject{{"code", row[0]}, {"name", row[1]}});
    }
    reply.insert(QStringLiteral("document_types"), kinds);
    QJsonArray warehouses;
    for (const QStringList& row : db.query(QStringLiteral("SELECT sifra, naziv, tel FROM s_mag ORDER BY sifra")))
        warehouses.append(QJsonObject{{"SIFRA", row[0]}, {"NAZIV", row[1]}, {"TEL", row[2]}});
    reply.insert(QStringLiteral("warehouses"), warehouses);
    return Reply::ok(reply);
}

Reply overlap(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, false);
    const FiscalSalesExport exported = fiscalSalesReadExport(fiscalSalesExportText(ctx));
    QHash<QString, const FiscalReceipt*> byPfr;
    for (const FiscalReceipt& receipt : exported.invoices)
        byPfr.insert(receipt.pfr, &receipt);
    struct Coverage
    {
        QString cash, date;
        int incoming = 0, duplicates = 0;
    };
    QList<Coverage> coverage;
    QHash<QString, qsizetype> coverageAt;
    QJsonArray locations;
    QJsonArray seen;
    for (const FiscalSalesDocument& group : orderedGroups(ctx)) {
        for (const FiscalReceipt& sent : group.receipts) {
            const FiscalReceipt* receipt = byPfr.value(sent.pfr);
            if (!receipt)
                throw HttpError(400, QStringLiteral("Račun ") + sent.pfr + QStringLiteral(" nije u poslatom izvozu."));
            const QString key = receipt->cashPrefix + u'|' + group.date;
            auto at = coverageAt.find(key);
            if (at == coverageAt.end()) {
                at = coverageAt.insert(key, coverage.size());
                coverage.append({receipt->cashPrefix, group.date});
            }
            ++coverage[*at].incoming;
            const QList<QStringList> earlier = db.query(
                QStringLiteral("SELECT d.number, r.location, d.vnal, d.posted_nalog, d.warehouse, d.kind, d.id FROM fs_receipts r "
                               "JOIN fs_documents d ON d.id = r.document_id WHERE r.pfr = ?"),
                {receipt->pfr});
            if (earlier.isEmpty())
                continue;
            ++coverage[*at].duplicates;
            seen.append(receipt->pfr);
            const QStringList& e = earlier[0];
            locations.append(QJsonObject{{"pfr", receipt->pfr}, {"document", e[0]}, {"location", e[1]}, {"vnal", e[2]}, {"nalog", e[3]},
                                         {"warehouse", e[4]}, {"kind", e[5]}, {"number", e[0]}, {"cash", receipt->cashPrefix},
                                         {"date", group.date}});
        }
    }
    QJsonArray rows;
    for (const Coverage& c : coverage) {
        const int previous =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM fs_receipts WHERE cash = ? AND date = ?"), {c.cash, c.date}).toInt();
        rows.append(QJsonObject{{"cash", c.cash}, {"date", c.date}, {"previous", previous}, {"incoming", c.incoming},
                                {"duplicates", c.duplicates}, {"new", c.incoming - c.duplicates}});
    }
    return Reply::ok({{"coverage", rows}, {"locations", locations}, {"seen_pfr", seen}, {"revision", fiscalSalesRevision(db)}});
}

Reply mapping(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, true);
    const QString warehouse = ctx.bodyString(QStringLiteral("warehouse"));
    const QString cash = ctx.bodyString(QStringLiteral("cash_prefix")).trimmed();
    static const QRegularExpression kCash(QStringLiteral("^[A-Za-z0-9]{8}$"));
    if (!kCash.match(cash).hasMatch())
        throw HttpError(400, QStringLiteral("Oznaka kase nije ispravna: ") + cash);
    sql::Transaction tx(db);
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT tel FROM s_mag WHERE sifra = ?"), {warehouse});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Magacin ") + warehouse + QStringLiteral(" ne postoji."));
    const QString tel = rows[0][0];
    if (tel != ctx.bodyString(QStringLiteral("previous_tel")))
        throw HttpError(409, QStringLiteral("Kase magacina ") + warehouse.trimmed()
                                 + QStringLiteral(" su u međuvremenu promenjene. Osvežite magacine i pokušajte ponovo."));
    QStringList pieces;
    for (const QString& piece : tel.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        pieces.append(piece.trimmed());
    if (pieces.contains(cash))
        return Reply::ok({{"tel", tel}});
    const QString updated = tel.trimmed().isEmpty() ? cash : tel.trimmed() + u';' + cash;
    if (updated.size() > 100)
        throw HttpError(400, QStringLiteral("Polje kasa magacina ") + warehouse.trimmed() + QStringLiteral(" je popunjeno."));
    db.execute(QStringLiteral("UPDATE s_mag SET tel = ?, _rev = ? WHERE sifra = ?"), {updated, ServerState::nextRevision(db), warehouse});
    tx.commit();
    return Reply::ok({{"tel", updated}});
}

Reply import(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, true);
    const FiscalSalesExport exported = fiscalSalesReadExport(fiscalSalesExportText(ctx));
    QHash<QString, const FiscalReceipt*> byPfr;
    for (const FiscalReceipt& receipt : exported.invoices)
        byPfr.insert(receipt.pfr, &receipt);
    ZuvJsonValue body = zuvParseJson(ctx.request.body());
    const QList<FiscalSalesDocument> groups = orderedGroups(ctx);
    if (groups.isEmpty())
        throw HttpError(400, QStringLiteral("Nema dokumenata za uvoz."));
    const ZuvJsonList& rawGroups = body.map().find(QStringLiteral("groups"))->list();

    ImportFacts facts;
    facts.byPfr = std::move(byPfr);
    facts.firmPib = ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed();
    sql::Transaction tx(db);
    facts.warehousesByRegister = warehousesByRegister(db);
    for (const QStringList& row : db.query(QStringLiteral("SELECT sifra FROM s_mag")))
        facts.warehouses.insert(row[0]);
    if (ctx.bodyString(QStringLiteral("overlap_revision")) != fiscalSalesRevision(db))
        throw HttpError(409, QStringLiteral("Raniji uvozi su se u međuvremenu promenili. Ponovo predložite dokumenta."));
    QSet<QString> inThisImport;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const ZuvJsonValue* sentOptions = rawGroups[size_t(i)].map().find(QStringLiteral("options"));
        const FiscalSalesDocument document = checkedGroup(groups[i], facts, sentOptions ? sentOptions->map() : ZuvJsonMap());
        if (!db.scalar(QStringLiteral("SELECT 1 FROM fs_documents WHERE id = ?"), {document.id}).isNull())
            throw HttpError(409, QStringLiteral("Dokument ") + document.number + QStringLiteral(" je već uvezen."));
        for (const FiscalReceipt& receipt : document.receipts) {
            if (inThisImport.contains(receipt.pfr)
                || !db.scalar(QStringLiteral("SELECT 1 FROM fs_receipts WHERE pfr = ?"), {receipt.pfr}).isNull())
                throw HttpError(409, QStringLiteral("Račun ") + receipt.pfr + QStringLiteral(" je već evidentiran."));
            inThisImport.insert(receipt.pfr);
            db.execute(QStringLiteral("INSERT INTO fs_receipts(pfr, document_id, cash, date, location) VALUES(?,?,?,?,?)"),
                       {receipt.pfr, document.id, receipt.cashPrefix, document.date, receipt.location});
        }
        db.execute(QStringLiteral("INSERT INTO fs_documents(id, number, date, warehouse, kind, vnal, gross, xml_hash, document_json, "
                                  "created, oper_id) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                   {document.id, document.number, document.date, document.warehouse, document.kind, document.vnal, document.gross,
                    exported.xmlHash, QString::fromUtf8(zuvCompactJson(document.toJson())), now(), ctx.operId});
    }
    // A staged export imported in full leaves the container.
    db.execute(QStringLiteral("DELETE FROM fs_staged WHERE xml_hash = ?"), {exported.xmlHash});
    tx.commit();
    return Reply::ok({{"imported", int(groups.size())}, {"revision", fiscalSalesRevision(db)}});
}

Reply deleteDocument(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, true);
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Brisanje nije potvrđeno."));
    const QString id = ctx.param(QStringLiteral("id"));
    sql::Transaction tx(db);
    const qint64 group = autoPostingOpenDeletionGroup(ctx, db);
    if (autoPostingDeletedInGroup(db, group, QStringLiteral("RIZUZ"), id))
        return Reply::ok({{"repeated", true}});
    if (id.startsWith(QLatin1String("staged-"))) {
        if (group)
            keepDeletedForUndo(db, group, {QStringLiteral("RIZUZ"), id, id, QString()},
                               {{QStringLiteral("fs_staged"), QStringLiteral("id = ?"), {id.mid(7).toLongLong()}}});
        if (db.execute(QStringLiteral("DELETE FROM fs_staged WHERE id = ?"), {id.mid(7).toLongLong()}) == 0)
            throw HttpError(404, QStringLiteral("Izvoz fiskalne prodaje ne postoji."));
    } else {
        const QList<QStringList> rows = db.query(QStringLiteral("SELECT posted_nalog, number FROM fs_documents WHERE id = ?"), {id});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Dokument fiskalne prodaje ne postoji."));
        if (!rows[0][0].isEmpty())
            throw HttpError(409, QStringLiteral("Dokument ") + rows[0][1] + QStringLiteral(" je proknjižen i ne može se obrisati."));
        if (group)
            keepDeletedForUndo(db, group, {QStringLiteral("RIZUZ"), id, rows[0][1], QString()},
                               {{QStringLiteral("fs_documents"), QStringLiteral("id = ?"), {id}},
                                {QStringLiteral("fs_receipts"), QStringLiteral("document_id = ?"), {id}}});
        db.execute(QStringLiteral("DELETE FROM fs_receipts WHERE document_id = ?"), {id});
        db.execute(QStringLiteral("DELETE FROM fs_documents WHERE id = ?"), {id});
    }
    tx.commit();
    return Reply::ok({});
}

Reply order(RequestContext& ctx)
{
    sql::Database& db = firmDb(ctx, false);
    QJsonArray list;
    for (const QStringList& row : db.query(QStringLiteral("SELECT document_json FROM fs_documents WHERE posted_vnal = ? AND posted_nalog = ? "
                                                          "ORDER BY date, number"),
                                           {ctx.bodyString(QStringLiteral("vnal")), ctx.bodyString(QStringLiteral("nalog"))}))
        list.append(QJsonDocument::fromJson(row[0].toUtf8()).object());
    return Reply::ok({{"documents", list}});
}

} // namespace

ZUV_SERVER_ROUTES(fiscal_sales)
{
    // An export of up to 30 MB, compressed and in Base64, with a few fields beside it.
    const RouteOptions documentsIn{Lane::Long, mebibytes(42), 10'000};
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/documents"), Access::Firm, documents);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/read"), Access::Firm, readDocument);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/stage"), Access::Firm, stage, documentsIn);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/options"), Access::Firm, options);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/overlap"), Access::Firm, overlap, documentsIn);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/mapping"), Access::Firm, mapping);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/import"), Access::Firm, import, documentsIn);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/delete"), Access::Firm, deleteDocument);
    routes.post(QStringLiteral("/auto-posting/fiscal-sales/order"), Access::Firm, order);
}

// The finance window's server side: order kinds (f_vnal), order headers (f_nalog) and their items
// in the one ledger fin_glk, officialising and back. Kinds and headers are code-list tables the
// workstations keep copies of, so every write there bumps the change counter and every removal is
// logged for the delta protocol. Items are written only through the ledger helper, each with the
// posting that wrote it; an order entered by hand is balanced when it is officialised. Every check
// of an order's state runs in the transaction that writes, so a save racing an officialisation or
// another save of the same number loses cleanly.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/ledger/fin_amount.h"
#include "appserver/finance/fin_support.h"
#include "appserver/ledger/ledger.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The posting of the items typed in the finance window.
const QString kHandPosting = QStringLiteral("fin");

constexpr int kMaxOrderNumber = 5;

ZuvDecimal storedAmount(const QString& text)
{
    try {
        return ZuvDecimal::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed());
    } catch (const AppError&) {
        return {};
    }
}

// The answer to a change of an order (its header or its items) read before another workstation
// changed it.
HttpError staleOrder()
{
    return HttpError(409, QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
}

// ---- order kinds ----

Reply listKinds(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    QJsonArray list;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal ORDER BY vnal"))) {
        if (allowed && !allowed->contains(r[0]))
            continue;
        list.append(QJsonObject{{"VNAL", r[0]}, {"NAZIV", r[1]}});
    }
    // The item fields the window's grid shows, with their code lists.
    static const char* const kFields[][4] = {
        {"RBR", "Rbr", "number", ""},          {"KONTO", "Konto", "text", "konto"},
        {"SIFOJ", "OJ", "text", "magacin"},    {"SUBANAL", "Subanalitika", "text", "partner"},
        {"BRDOK", "Broj dokumenta", "text", ""}, {"VK", "Opis knjiženja", "text", ""},
        {"DATUM", "Datum", "date", ""},        {"DATVAL", "Valuta", "date", ""},
        {"DUG", "Duguje", "number", ""},       {"POT", "Potražuje", "number", ""},
        {"POPDV_STAV", "POPDV stav", "text", ""}, {"OSN_POR", "Osnovica opšta", "number", ""},
        {"OSN_PORP", "Osnovica posebna", "number", ""}, {"NE_U_PDV", "Ne ulazi u PDV", "number", ""},
        {"DATPRIJ", "Datum prijema", "date", ""}, {"OBJ", "Objekat", "text", "objekti"},
        {"BRDOK2", "Broj dokumenta 2", "text", ""}, {"DATPL", "Datum plaćanja", "date", ""},
        {"SIF_1", "Šifra 1", "text", "sif_1"}, {"SIF_2", "Šifra 2", "text", "sif_2"}, {"SIF_3", "Šifra 3", "text", "sif_3"}};
    QJsonArray fields;
    for (const auto& f : kFields)
        fields.append(QJsonObject{{"key", QLatin1StringView(f[0])}, {"label", QString::fromUtf8(f[1])},
                                  {"type", QLatin1StringView(f[2])}, {"lookup", QLatin1StringView(f[3])}});
    return Reply::ok({{"rows", list}, {"fields", fields}, {"supervisor", ctx.isMainOperator()}, {"readonly", ctx.access.readonly}});
}

void requireSupervisor(const RequestContext& ctx)
{
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Vrste naloga menja samo glavni operater."));
}

Reply saveKind(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    requireSupervisor(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString naziv = ctx.bodyString(QStringLiteral("naziv")).trimmed();
    if (mode != u"add" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja (add ili edit)."));
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z]{1,2}$"));
    if (!code.match(vnal).hasMatch())
        throw HttpError(400, QStringLiteral("Vrsta naloga mora imati 1–2 slova ili cifre."));
    if (naziv.isEmpty() || naziv.size() > 60)
        throw HttpError(400, QStringLiteral("Naziv vrste naloga mora imati 1–60 znakova."));
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const bool exists = !db.query(QStringLiteral("SELECT 1 FROM f_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty();
    const qint64 rev = ServerState::nextRevision(db);
    if (mode == u"add") {
        if (exists)
            throw HttpError(409, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" već postoji."));
        db.execute(QStringLiteral("INSERT INTO f_vnal(vnal, naziv, _rev) VALUES(?,?,?)"), {vnal, naziv, rev});
    } else {
        if (!exists)
            throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
        db.execute(QStringLiteral("UPDATE f_vnal SET naziv = ?, _rev = ? WHERE TRIM(vnal) = ?"), {naziv, rev, vnal});
    }
    tx.commit();
    return Reply::ok();
}

Reply deleteKind(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    requireSupervisor(ctx);
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral("SELECT vnal FROM f_vnal WHERE TRIM(vnal) = ?"), {vnal});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM f_nalog WHERE TRIM(vnal) = ?"), {vnal}).toInt() > 0
        || db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ?"), {vnal}).toInt() > 0)
        throw HttpError(409, QStringLiteral("Vrsta naloga ima naloge i ne može se obrisati."));
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("DELETE FROM f_vnal WHERE TRIM(vnal) = ?"), {vnal});
    finLogDeletedRow(db, QStringLiteral("f_vnal"), rev, QJsonObject{{"vnal", rows[0][0]}});
    tx.commit();
    return Reply::ok();
}

// ---- order headers ----

QJsonObject headerJson(const QString& vnal, const FinOrderHeader& h)
{
    return {{"VNAL", vnal}, {"NALOG", h.number}, {"DATUM", h.datum}, {"OPIS", h.opis}, {"STATUS", h.status}, {"DATOBR", h.datobr}};
}

// The header as the window reads it: with the revision its save sends back.
QJsonObject readHeaderJson(const QString& vnal, const FinOrderHeader& h)
{
    QJsonObject header = headerJson(vnal, h);
    header.insert(QStringLiteral("REVISION"), h.revision);
    return header;
}

Reply listOrders(RequestContext& ctx)
{
    requireFinance(ctx, true);
    const QString vnal = ctx.query(QStringLiteral("vnal")).trimmed();
    finRequireKind(ctx, vnal);
    sql::Database& db = financeDb(ctx);
    const auto rows = db.query(QStringLiteral("SELECT %1 AS broj, datum, opis, TRIM(status), datobr, COALESCE(_rev, 0) FROM f_nalog WHERE TRIM(vnal) = ? "
                                              "ORDER BY CAST(broj AS INTEGER), broj")
                                   .arg(finHeaderNumber()),
                               {vnal});
    // The bank statements each order holds, with what the workstation fetches their PDF by.
    QHash<QString, QJsonArray> statements;
    if (db.tableExists(QStringLiteral("bank_statements"))) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(posted_nalog), id, number, basename, pdf_sha256, erac_id, account "
                                                            "FROM bank_statements WHERE TRIM(posted_vnal) = ? AND TRIM(posted_nalog) <> '' "
                                                            "ORDER BY number, id"),
                                             {vnal})) {
            QJsonObject pdf{{"id", u'B' + r[1]}, {"number", r[2]}, {"file", r[3]}, {"cache_file", r[3] + QStringLiteral(".PDF")}, {"pdf_sha256", r[4]}};
            if (!r[5].isEmpty()) {
                pdf.insert(QStringLiteral("erac_id"), r[5]);
                pdf.insert(QStringLiteral("account"), r[6]);
            }
            statements[r[0]].append(pdf);
        }
    }
    QJsonArray list;
    for (const QStringList& r : rows) {
        QJsonObject header = readHeaderJson(vnal, FinOrderHeader{{}, r[0], r[1], r[2].trimmed(), r[3], r[4], r[5]});
        if (statements.contains(r[0]))
            header.insert(QStringLiteral("BANK_PDFS"), statements.value(r[0]));
        list.append(header);
    }
    return Reply::ok({{"rows", list}});
}

QString nextOrderNumber(sql::Database& db, const QString& vnal)
{
    const qint64 last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(%1 AS INTEGER)), 0) FROM f_nalog WHERE TRIM(vnal) = ? "
                                                 "AND %1 NOT GLOB '*[^0-9]*'")
                                      .arg(finHeaderNumber()),
                                  {vnal})
                            .toLongLong();
    return QString::number(last + 1);
}

Reply nextNumber(RequestContext& ctx)
{
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, false);
    return Reply::ok({{"nalog", nextOrderNumber(financeDb(ctx), o.vnal)}});
}

QDate orderDate(RequestContext& ctx, const QString& text)
{
    const QDate d = finParseDate(text);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Datum naloga nije ispravan (dd.MM.yyyy)."));
    if (QString::number(d.year()) != ctx.posGod)
        throw HttpError(400, QStringLiteral("Datum naloga mora biti u poslovnoj godini."));
    return d;
}

Reply saveOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    if (mode != u"add" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja (add ili edit)."));
    FinOrderRef o = finRequestedOrder(ctx, true);
    static const QRegularExpression number(QStringLiteral("^[0-9A-Za-z/-]{1,5}$"));
    if (!o.nalog.isEmpty() && !number.match(o.nalog).hasMatch())
        throw HttpError(400, QStringLiteral("Broj naloga mora imati 1–5 slova ili cifara."));
    const QDate datum = orderDate(ctx, ctx.bodyString(QStringLiteral("datum")));
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    if (db.query(QStringLiteral("SELECT 1 FROM f_vnal WHERE TRIM(vnal) = ?"), {o.vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + o.vnal + QStringLiteral(" ne postoji."));
    const qint64 rev = ServerState::nextRevision(db);
    if (mode == u"add") {
        // A blank number takes the next one; the check and the insert share the transaction, so of
        // two saves of one number only the first is written.
        if (o.nalog.isEmpty())
            o.nalog = nextOrderNumber(db, o.vnal);
        if (findFinOrderHeader(db, o.vnal, o.nalog))
            throw HttpError(409, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" već postoji."));
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, datobr, _rev) "
                                  "VALUES(?,?,?,?,?,?,'','F','',?)"),
                   {QString::number(next), o.vnal, o.nalog, o.nalog.rightJustified(kMaxOrderNumber, u' '), datum.toString(Qt::ISODate),
                    ctx.bodyString(QStringLiteral("opis")).trimmed().left(60), rev});
    } else {
        const FinOrderHeader h = finExistingHeader(db, o);
        if (!h.status.isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
        // Two workstations editing one header would overwrite each other: the save goes on only
        // over the revision the window read with the header, compared here in the writing
        // transaction. The window is the one caller of an edit and always reads first, so one
        // that names none is a fault of the caller, told as such.
        const QJsonValue seen = ctx.body().value(QStringLiteral("revision"));
        const QString seenText = finValueText(seen).trimmed();
        if (seenText.isEmpty())
            throw HttpError(400, QStringLiteral("Izmena zaglavlja mora navesti reviziju naloga koju je pročitala. Osvežite nalog i ponovite izmenu."));
        if (seenText != h.revision.trimmed())
            throw staleOrder();
        // No item may be dated after its order.
        const QString latest = db.scalar(QStringLiteral("SELECT MAX(datum) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                         {o.vnal, o.nalog});
        if (!latest.isEmpty() && latest > datum.toString(Qt::ISODate))
            throw HttpError(409, QStringLiteral("Nalog ima stavke posle tog datuma."));
        db.execute(QStringLiteral("UPDATE f_nalog SET datum = ?, _rev = ? WHERE auto = ?"), {datum.toString(Qt::ISODate), rev, h.autoId});
    }
    tx.commit();
    return Reply::ok({{"nalog", o.nalog}, {"revision", QString::number(rev)}});
}

struct ReturnedSources
{
    int documents = 0;
    int bankStatements = 0;
    int goodsOrders = 0;
};

// Everything that posted into an order gets it back before the order goes, in the caller's
// transaction: otherwise a document stays marked as posted into an order that no longer exists
// and is refused for ever. E-invoices and receipts go back to the container through the automatic
// posting's own return, the bank statements it held to theirs, the goods orders posted into it are
// open again, a revaluation may be posted anew, and the posting batch forgets the order.
ReturnedSources returnOrderSources(sql::Database& db, const QString& firmId, const FinOrderRef& o)
{
    ReturnedSources returned;
    const QVariantList key{o.vnal, o.nalog};
    if (db.tableExists(QStringLiteral("ap_posted"))) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT source, invoice_id FROM ap_posted WHERE destination = 'F' "
                                                            "AND source <> 'BANK' AND TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rowid"),
                                             key)) {
            if (autoPostingReturnSource(db, firmId, r[0], r[1], o.vnal, o.nalog))
                ++returned.documents;
        }
        db.execute(QStringLiteral("DELETE FROM ap_batch_orders WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), key);
    }
    const QStringList postings = [&] {
        QStringList list;
        for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT priprema FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), key))
            list << r[0];
        return list;
    }();
    // A goods order posted into this order is the one of the same number its preparation closed.
    if (db.tableExists(QStringLiteral("rob_nalog_stat")) && db.columns(QStringLiteral("rob_nalog_stat")).contains(QStringLiteral("priprema"))) {
        for (const QString& posting : postings) {
            if (posting.trimmed().isEmpty())
                continue;
            returned.goodsOrders += db.execute(QStringLiteral("UPDATE rob_nalog_stat SET status = '', priprema = '' WHERE priprema = ? AND TRIM(nalog) = ?"),
                                               {posting, o.nalog});
        }
    }
    // Each posting takes its own lines back.
    for (const QString& posting : postings)
        deleteLedgerPosting(db, posting, o.vnal, o.nalog);
    if (db.tableExists(QStringLiteral("bank_statements"))) {
        returned.bankStatements =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statements WHERE TRIM(posted_vnal) = ? AND TRIM(posted_nalog) = ?"), key).toInt();
        db.execute(QStringLiteral("UPDATE bank_statements SET posted_vnal = '', posted_nalog = '', posted_result = '', changed = ? "
                                  "WHERE TRIM(posted_vnal) = ? AND TRIM(posted_nalog) = ?"),
                   {QDateTime::currentDateTime().toString(Qt::ISODate), o.vnal, o.nalog});
        // The statements leave their posting group too: its undo no longer reaches them.
        if (db.tableExists(QStringLiteral("ap_posted")))
            db.execute(QStringLiteral("DELETE FROM ap_posted WHERE source = 'BANK' AND TRIM(vnal) = ? AND TRIM(nalog) = ?"), key);
    }
    if (db.tableExists(QStringLiteral("fin_kursiranje")))
        db.execute(QStringLiteral("DELETE FROM fin_kursiranje WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), key);
    return returned;
}

Reply deleteOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const FinOrderHeader h = finExistingHeader(db, o);
    if (!h.status.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može obrisati."));
    const ReturnedSources returned = returnOrderSources(db, ctx.firmId, o);
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("DELETE FROM f_nalog WHERE auto = ?"), {h.autoId});
    finLogDeletedRow(db, QStringLiteral("f_nalog"), rev, QJsonObject{{"auto", h.autoId}});
    tx.commit();
    return Reply::ok({{"returned_bank_statements", returned.bankStatements},
                      {"returned_documents", returned.documents},
                      {"reopened_goods_orders", returned.goodsOrders}});
}

// ---- items ----

// An item is named by its ID, the ledger line's own key, which stays when lines before it come or
// go and when it is edited; RBR is only its place.
const char* const kItemColumns[][2] = {{"ID", "id"}, {"RBR", "rbr"},       {"KONTO", "konto"}, {"SIFOJ", "sifoj"}, {"SUBANAL", "subanal"},
                                       {"BRDOK", "brdok"},   {"VK", "vk"},       {"DATUM", "datum"}, {"DATVAL", "datval"},
                                       {"DATPRIJ", "datprij"}, {"DUG", "dug"},   {"POT", "pot"},     {"POPDV_STAV", "popdv_stav"},
                                       {"PRIPREMA", "priprema"}, {"IZVOR", "izvor"}};

QString itemColumnList()
{
    QStringList columns;
    for (const auto& c : kItemColumns)
        columns << QLatin1StringView(c[1]);
    columns += ledgerDetailColumns();
    return columns.join(u", ");
}

// One stored row of an order's items added to its revision.
void addToRevision(QCryptographicHash& hash, const QStringList& row)
{
    for (const QString& value : row) {
        hash.addData(value.toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    hash.addData(QByteArrayView("\x1e", 1));
}

QString revisionText(const QCryptographicHash& hash)
{
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// What an order's items hold as one value, whoever wrote them: a change named by a revision read
// before another workstation (or a posting) changed the order is refused instead of landing on
// lines that are no longer what the operator saw.
QString orderRevision(sql::Database& db, const FinOrderRef& o)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id")
                                             .arg(itemColumnList()),
                                         {o.vnal, o.nalog}))
        addToRevision(hash, r);
    return revisionText(hash);
}

// A change goes on only while the order still holds exactly what the caller read: one that names
// no revision could land on lines another workstation has moved since, so it is refused as stale.
void requireOrderRevision(RequestContext& ctx, sql::Database& db, const FinOrderRef& o)
{
    const QJsonValue seen = ctx.body().value(QStringLiteral("revision"));
    if (!seen.isString() || seen.toString() != orderRevision(db, o))
        throw staleOrder();
}

// The place of the item an edit or removal names by its ID (its place may have moved since it was
// read; an item gone meanwhile, or a change that names none, is refused as stale). Nothing lands
// by its place alone.
qint64 requestedItemPlace(RequestContext& ctx, sql::Database& db, const FinOrderRef& o)
{
    const QJsonValue id = ctx.body().value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        throw staleOrder();
    bool numeric = false;
    const qint64 lineId = finValueText(id).trimmed().toLongLong(&numeric);
    if (!numeric || lineId <= 0)
        throw HttpError(400, QStringLiteral("Neispravna oznaka stavke."));
    const QString rbr = db.scalar(QStringLiteral("SELECT rbr FROM fin_glk WHERE id = ? AND TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                  {lineId, o.vnal, o.nalog});
    if (rbr.isNull())
        throw staleOrder();
    return rbr.toLongLong();
}

// Where an inserted item goes: the place it is put before, read under the order's revision.
std::optional<qint64> insertPlace(RequestContext& ctx)
{
    bool numeric = false;
    const qint64 rbr = finValueText(ctx.body().value(QStringLiteral("rbr"))).trimmed().toLongLong(&numeric);
    if (!numeric || rbr <= 0)
        return std::nullopt;
    return rbr;
}

// The individual VAT records (PE) kept for an order's items, by item number: (record, document).
QHash<qint64, QList<QStringList>> orderPeRecords(sql::Database& db, const FinOrderRef& o)
{
    QHash<qint64, QList<QStringList>> records;
    if (!db.tableExists(QStringLiteral("fin_sef_pe")))
        return records;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, evidence_id, brdok FROM fin_sef_pe WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? "
                                                        "ORDER BY rbr, evidence_id"),
                                         {o.vnal, o.nalog}))
        records[r[0].toLongLong()].append({r[1], r[2]});
    return records;
}

// The stored received fiscal receipt an item was booked from, as the receipt list gives its row.
std::optional<QJsonObject> storedReceipt(sql::Database& db, const QString& firmId, const QString& pfr)
{
    if (!db.tableExists(QStringLiteral("fisk")))
        return std::nullopt;
    const auto rows = db.query(QStringLiteral("SELECT pfr, brojac, datum, fpib, fnaziv, iznos, firm_id, tip, pib, jbkjs, vreme, url "
                                              "FROM fisk WHERE firm_id = ? AND pfr = ? LIMIT 1"),
                               {firmId, pfr});
    if (rows.isEmpty())
        return std::nullopt;
    const QStringList& r = rows[0];
    return QJsonObject{{"pfr", r[0]},     {"brojac", r[1]}, {"datum", r[2]}, {"fpib", r[3]}, {"fnaziv", r[4]}, {"iznos", r[5]},
                       {"firm_id", r[6]}, {"tip", r[7]},    {"pib", r[8]},   {"jbkjs", r[9]}, {"vreme", r[10]}, {"url", r[11]}};
}

// Where an item came from, as the window reads it: the e-document kind (ESERV) and id (SEF_ID) of
// an automatically posted e-invoice, and the links its SEF column opens (the e-invoice, the stored
// fiscal receipt, an individual VAT record kept for the item).
struct ItemSource
{
    QString eserv;
    QString sefId;
    QJsonArray links;
};

ItemSource itemSource(sql::Database& db, const QString& firmId, const QHash<qint64, QList<QStringList>>& peRecords, const QString& izvor,
                      qint64 rbr, const QString& brdok)
{
    ItemSource found;
    const qsizetype colon = izvor.indexOf(u':');
    if (colon > 0) {
        const QString source = izvor.left(colon);
        const QString id = izvor.mid(colon + 1);
        if (source == u"SEF" || source == u"OUT") {
            found.eserv = source == u"SEF" ? QStringLiteral("UR") : QStringLiteral("IR");
            found.sefId = id;
            found.links.append(QJsonObject{{"SOURCE", "SEF"}, {"BOX", source == u"SEF" ? "I" : "O"}, {"ID", id}, {"BRDOK", brdok}});
        } else if (source == u"FISK") {
            if (const std::optional<QJsonObject> receipt = storedReceipt(db, firmId, id))
                found.links.append(QJsonObject{{"SOURCE", "FISK"}, {"BOX", "F"}, {"ID", id}, {"BRDOK", brdok}, {"FISK_ROW", *receipt}});
        }
    }
    for (const QStringList& r : peRecords.value(rbr))
        found.links.append(QJsonObject{{"SOURCE", "SEF"}, {"BOX", "S"}, {"ID", r[0]}, {"BRDOK", r[1]}});
    return found;
}

void appendJsonField(QByteArray& out, const char* key, const QByteArray& value)
{
    if (out.back() != '{')
        out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
}

// An order's items as the JSON array of the items reply, written straight as text: an order of
// thousands of items is read again after every saved item.
QByteArray orderItemsJson(sql::Database& db, const FinOrderRef& o, const QString& firmId, QString* revision = nullptr)
{
    const QStringList& details = ledgerDetailColumns();
    QList<QByteArray> detailKeys;
    for (const QString& column : details)
        detailKeys.append(column.toUpper().toLatin1());
    const QHash<qint64, QList<QStringList>> peRecords = orderPeRecords(db, o);
    const auto text = [](const QString& value) {
        QByteArray quoted;
        zuvAppendJsonText(quoted, value);
        return quoted;
    };
    const QByteArray vnal = text(o.vnal);
    const QByteArray nalog = text(o.nalog);
    const auto rows = db.query(QStringLiteral("SELECT %1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id").arg(itemColumnList()),
                               {o.vnal, o.nalog});
    QByteArray out;
    out.reserve(rows.size() * 420 + 2);
    out += '[';
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList& r : rows) {
        addToRevision(hash, r);
        if (out.size() > 1)
            out += ',';
        out += '{';
        appendJsonField(out, "VNAL", vnal);
        appendJsonField(out, "NALOG", nalog);
        qsizetype i = 0;
        QString izvor, brdok;
        qint64 rbr = 0;
        for (const auto& c : kItemColumns) {
            const QLatin1StringView key(c[0]);
            if (key == u"RBR") {
                rbr = r[i].toLongLong();
                appendJsonField(out, c[0], QByteArray::number(rbr));
            } else if (key == u"ID") {
                appendJsonField(out, c[0], QByteArray::number(r[i].toLongLong()));
            } else {
                appendJsonField(out, c[0], text(r[i]));
            }
            if (key == u"IZVOR")
                izvor = r[i];
            else if (key == u"BRDOK")
                brdok = r[i];
            ++i;
        }
        for (const QByteArray& key : detailKeys)
            appendJsonField(out, key.constData(), text(r[i++]));
        const ItemSource source = itemSource(db, firmId, peRecords, izvor, rbr, brdok);
        if (!source.eserv.isEmpty()) {
            appendJsonField(out, "ESERV", text(source.eserv));
            appendJsonField(out, "SEF_ID", text(source.sefId));
        }
        if (!source.links.isEmpty())
            appendJsonField(out, "SEF_LINKS", QJsonDocument(source.links).toJson(QJsonDocument::Compact));
        out += '}';
    }
    out += ']';
    if (revision)
        *revision = revisionText(hash);
    return out;
}

QJsonArray orderItems(sql::Database& db, const FinOrderRef& o, const QString& firmId)
{
    return QJsonDocument::fromJson(orderItemsJson(db, o, firmId)).array();
}

// One stored item by its number, with the keys the window sends.
std::optional<QJsonObject> storedItem(sql::Database& db, const FinOrderRef& o, qint64 rbr)
{
    const auto rows = db.query(QStringLiteral("SELECT %1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ? ORDER BY id LIMIT 1")
                                   .arg(itemColumnList()),
                               {o.vnal, o.nalog, rbr});
    if (rows.isEmpty())
        return std::nullopt;
    QJsonObject row;
    qsizetype i = 0;
    for (const auto& c : kItemColumns)
        row.insert(QLatin1StringView(c[0]), rows[0][i++]);
    for (const QString& column : ledgerDetailColumns())
        row.insert(column.toUpper(), rows[0][i++]);
    return row;
}

Reply listItems(RequestContext& ctx)
{
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, false);
    sql::Database& db = financeDb(ctx);
    const FinOrderHeader h = finExistingHeader(db, o);
    QString revision;
    const QByteArray rows = orderItemsJson(db, o, ctx.firmId, &revision);
    // The reply's small fields as the JSON writer gives them, the rows written beside them.
    QByteArray body = Reply::ok({{"header", readHeaderJson(o.vnal, h)},
                                 {"sef_link_warning", QString()},
                                 {"can_unpost", ctx.isMainOperator() && !h.status.isEmpty() && !ctx.access.readonly},
                                 {"revision", revision}})
                          .body;
    body.chop(1);
    body += ",\"rows\":";
    body += rows;
    body += '}';
    Reply reply = Reply::ok();
    reply.body = std::move(body);
    return reply;
}

// The account's row of the chart: (stored code, kind, subanalytic kind), or nothing.
std::optional<QStringList> accountOf(sql::Database& db, const QString& konto)
{
    const auto rows = db.query(QStringLiteral("SELECT sifra, COALESCE(fax, ''), COALESCE(amg, '') FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"),
                               {konto.trimmed()});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0];
}

std::optional<QString> storedCode(sql::Database& db, const QString& table, const QString& typed, const QString& tip = {})
{
    if (!db.tableExists(table))
        return std::nullopt;
    // The table name is one of the fixed names of the callers.
    const QString tipFilter = tip.isEmpty() ? QString() : QStringLiteral(" AND TRIM(tip) = ?");
    QVariantList args{typed.trimmed()};
    if (!tip.isEmpty())
        args << tip;
    const auto rows = db.query(QStringLiteral("SELECT sifra FROM %1 WHERE TRIM(sifra) = ?%2 LIMIT 1").arg(table, tipFilter), args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

QString missingCode(const QString& code, const QString& title)
{
    return QStringLiteral("Šifra ") + code.trimmed() + QStringLiteral(" ne postoji u šifarniku ") + title + u'.';
}

QString itemDate(const QString& text, bool valueDate, const QString& field)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || (valueDate && (t == u"01.01.1900" || t == u"1900-01-01")))
        return {};
    const QDate d = finParseDate(t);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Datum nije ispravan (dd.MM.yyyy): ") + field + u'.');
    return d.toString(Qt::ISODate);
}

// One item as typed, checked as the window checks it (the account's kind decides which analytic
// codes it takes) and brought to its stored form.
LedgerLine checkedItem(sql::Database& db, const FinOrderRef& o, const FinOrderHeader& h, const QJsonObject& values)
{
    const auto value = [&values](const char* key) { return finValueText(values.value(QLatin1StringView(key))); };
    LedgerLine line;
    line.vnal = o.vnal;
    line.nalog = o.nalog;
    const QString konto = value("KONTO").trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Polje KONTO je obavezno."));
    const std::optional<QStringList> account = accountOf(db, konto);
    if (!account)
        throw HttpError(400, missingCode(konto, QStringLiteral("Kontni plan")));
    line.konto = (*account)[0].trimmed();
    const QChar kind = (*account)[1].trimmed().isEmpty() ? QChar() : (*account)[1].trimmed().at(0);
    const QString amg = (*account)[2].trimmed();
    const bool takesSubanalytic = kind != u'1' && kind != u'3';
    const bool takesUnit = kind != u'3' && kind != u'4';
    const QString subanal = value("SUBANAL");
    if (takesSubanalytic) {
        if (subanal.trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Polje Subanalitika je obavezno."));
        const std::optional<QString> stored = amg.isEmpty() ? storedCode(db, QStringLiteral("s_pp"), subanal)
                                                            : storedCode(db, QStringLiteral("s_sub"), subanal, amg);
        if (!stored)
            throw HttpError(400, missingCode(subanal, QStringLiteral("Poslovni partneri")));
        line.subanal = *stored;
    }
    const QString sifoj = value("SIFOJ");
    if (takesUnit && !sifoj.trimmed().isEmpty()) {
        const std::optional<QString> stored = storedCode(db, QStringLiteral("s_mag"), sifoj);
        if (!stored)
            throw HttpError(400, missingCode(sifoj, QStringLiteral("Magacini")));
        line.sifoj = *stored;
    }
    line.brdok = value("BRDOK").trimmed();
    line.vk = value("VK").trimmed();
    // An item without a date takes its order's; no item is dated after its order.
    line.datum = itemDate(value("DATUM"), false, QStringLiteral("DATUM"));
    if (line.datum.isEmpty())
        line.datum = h.datum.left(10);
    if (line.datum > h.datum.left(10))
        throw HttpError(400, QStringLiteral("Datum stavke ne moze biti posle datuma naloga."));
    line.datval = itemDate(value("DATVAL"), true, QStringLiteral("DATVAL"));
    if (!line.datval.isEmpty() && line.datval < line.datum)
        throw HttpError(400, QStringLiteral("Valuta ne moze biti pre datuma stavke."));
    line.datprij = itemDate(value("DATPRIJ"), true, QStringLiteral("DATPRIJ"));
    line.dug = finTypedAmount(values.value(QStringLiteral("DUG")), QStringLiteral("DUG"));
    line.pot = finTypedAmount(values.value(QStringLiteral("POT")), QStringLiteral("POT"));
    line.popdvStav = value("POPDV_STAV").trimmed();
    for (const QString& column : ledgerDetailColumns()) {
        const QString key = column.toUpper();
        if (!values.contains(key))
            continue;
        QString text = finValueText(values.value(key)).trimmed();
        if (column == u"datpl")
            text = itemDate(text, true, key);
        line.details.insert(column, text);
    }
    return line;
}

// Whether the order holds lines, counted by its own kind and number (inside a subquery the
// header's columns would be shadowed by the ledger's, and every line of the kind counted).
void markHasItems(sql::Database& db, const FinOrderRef& o, const FinOrderHeader& h)
{
    const bool any = !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? LIMIT 1"), {o.vnal, o.nalog}).isNull();
    db.execute(QStringLiteral("UPDATE f_nalog SET has_items = ?, _rev = ? WHERE auto = ?"),
               {any ? QStringLiteral("T") : QStringLiteral("F"), ServerState::nextRevision(db), h.autoId});
}

Reply saveItem(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    if (mode != u"append" && mode != u"insert" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja stavke (append, insert ili edit)."));
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const FinOrderHeader h = finWritableHeader(db, o);
    requireOrderRevision(ctx, db, o);
    const std::optional<qint64> place = mode == u"append" ? std::nullopt
                                        : mode == u"insert" ? insertPlace(ctx)
                                                            : std::optional(requestedItemPlace(ctx, db, o));
    if (mode != u"append" && !place)
        throw HttpError(400, QStringLiteral("Neispravan redni broj stavke."));
    const qint64 rbr = place.value_or(0);
    // An edit sends only the fields that changed: the others stay as the item has them, and so
    // does the document it was booked from.
    QJsonObject typed = values;
    QString izvor;
    qint64 keptId = 0;
    if (mode == u"edit") {
        const std::optional<QJsonObject> stored = storedItem(db, o, rbr);
        if (!stored)
            throw HttpError(404, QStringLiteral("Stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji."));
        typed = *stored;
        for (auto it = values.begin(); it != values.end(); ++it)
            typed.insert(it.key().toUpper(), it.value());
        izvor = stored->value(u"IZVOR").toString();
        keptId = stored->value(u"ID").toString().toLongLong();
    }
    LedgerLine line = checkedItem(db, o, h, typed);
    line.izvor = izvor;
    if (mode == u"edit") {
        for (const QStringList& r : db.query(QStringLiteral("SELECT vd_rob, vdug, vpot FROM fin_glk WHERE id = ?"), {keptId})) {
            line.vdRob = r[0];
            line.vdug = r[1];
            line.vpot = r[2];
        }
    }
    const qint64 count = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rbr), 0) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                   {o.vnal, o.nalog})
                             .toLongLong();
    LedgerPosting posting{kHandPosting, QString(), {}};
    posting.requireBalance = false;
    if (mode == u"append") {
        line.rbr = count + 1;
    } else if (mode == u"insert") {
        line.rbr = qMin(rbr, count + 1);
        shiftLedgerLines(db, o.vnal, o.nalog, line.rbr, 1);
    } else {
        // The line keeps the posting that wrote it, so that its module can still take it back.
        const std::optional<QString> wrote = deleteLedgerLine(db, o.vnal, o.nalog, rbr);
        if (!wrote)
            throw HttpError(404, QStringLiteral("Stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji."));
        posting.id = *wrote;
        line.rbr = rbr;
    }
    posting.lines.push_back(line);
    writeLedgerPosting(db, posting);
    qint64 id = db.lastInsertRowId();
    if (keptId > 0) {
        // The rewritten line takes its ID back: a workstation that read the order names it by that.
        db.execute(QStringLiteral("UPDATE fin_glk SET id = ? WHERE id = ?"), {keptId, id});
        id = keptId;
    }
    markHasItems(db, o, h);
    const QString revision = orderRevision(db, o);
    tx.commit();
    return Reply::ok({{"rbr", line.rbr}, {"id", id}, {"revision", revision}});
}

Reply deleteItem(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const FinOrderHeader h = finWritableHeader(db, o);
    requireOrderRevision(ctx, db, o);
    const qint64 rbr = requestedItemPlace(ctx, db, o);
    if (!deleteLedgerLine(db, o.vnal, o.nalog, rbr))
        throw HttpError(404, QStringLiteral("Stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji."));
    shiftLedgerLines(db, o.vnal, o.nalog, rbr + 1, -1);
    markHasItems(db, o, h);
    const QString revision = orderRevision(db, o);
    tx.commit();
    return Reply::ok({{"revision", revision}});
}

// ---- item operations ----

// An item's date in the business year, else the card-balance refusal.
QDate yearDate(RequestContext& ctx, const QString& text)
{
    const QDate d = finParseDate(text);
    if (!d.isValid() || QString::number(d.year()) != ctx.posGod)
        throw HttpError(400, QStringLiteral("Datum dokumenta mora biti u poslovnoj godini."));
    return d;
}

// The balance of an account (and its partner when given) up to a date: debit minus credit.
Reply cardBalance(RequestContext& ctx)
{
    requireFinance(ctx);
    finRequestedOrder(ctx, true);
    const QString konto = ctx.bodyString(QStringLiteral("konto")).trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite konto pre preuzimanja salda."));
    const QDate date = yearDate(ctx, ctx.bodyString(QStringLiteral("datum")));
    const QString subanal = finValueText(ctx.body().value(QStringLiteral("subanal"))).trimmed();
    sql::Database& db = financeDb(ctx);
    ZuvDecimal saldo;
    for (const QStringList& r : db.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE TRIM(konto) = ? AND (? = '' OR TRIM(subanal) = ?) "
                                                        "AND datum <= ?"),
                                         {konto, subanal, subanal, date.toString(Qt::ISODate)}))
        saldo = saldo + storedAmount(r[0]) - storedAmount(r[1]);
    return Reply::ok({{"saldo", saldo.toFixed(2)}});
}

// The open documents of an account and partner: per document number, what its first line booked
// (RACUN, on that line's side), what the other side paid (UPLATA), the rest (SALDO) and the amounts
// that close it. The item being edited is left out.
Reply openItems(RequestContext& ctx)
{
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    const QString konto = ctx.bodyString(QStringLiteral("konto")).trimmed();
    const QString subanal = ctx.bodyString(QStringLiteral("subanal")).trimmed();
    const QString sifoj = ctx.bodyString(QStringLiteral("sifoj")).trimmed();
    const bool byUnit = ctx.bodyBool(QStringLiteral("filter_oj")) && !sifoj.isEmpty();
    bool numeric = false;
    const qint64 rbr = finValueText(ctx.body().value(QStringLiteral("rbr"))).trimmed().toLongLong(&numeric);
    sql::Database& db = financeDb(ctx);
    struct Document
    {
        QString brdok, datum, datval;
        bool debitFirst = true;
        ZuvDecimal dug, pot;
    };
    std::vector<Document> documents;
    QHash<QString, size_t> index;
    const auto lines = db.query(QStringLiteral("SELECT TRIM(brdok), datum, datval, dug, pot FROM fin_glk WHERE TRIM(konto) = ? AND TRIM(subanal) = ? "
                                               "AND (? = 0 OR TRIM(sifoj) = ?) AND TRIM(brdok) <> '' "
                                               "AND NOT (? AND TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ?) ORDER BY datum, id"),
                                {konto, subanal, byUnit ? 1 : 0, sifoj, numeric ? 1 : 0, o.vnal, o.nalog, rbr});
    for (const QStringList& r : lines) {
        const ZuvDecimal dug = storedAmount(r[3]);
        const ZuvDecimal pot = storedAmount(r[4]);
        if (!index.contains(r[0])) {
            index.insert(r[0], documents.size());
            documents.push_back({r[0], r[1], r[2], !dug.isZero() || pot.isZero(), {}, {}});
        }
        Document& d = documents[index.value(r[0])];
        d.dug = d.dug + dug;
        d.pot = d.pot + pot;
        if (d.datval.isEmpty())
            d.datval = r[2];
    }
    QJsonArray rows;
    for (const Document& d : documents) {
        const ZuvDecimal racun = d.debitFirst ? d.dug : d.pot;
        const ZuvDecimal uplata = d.debitFirst ? d.pot : d.dug;
        const ZuvDecimal saldo = racun - uplata;
        if (saldo.isZero())
            continue;
        // What closes it is the rest on the other side of the invoice.
        const ZuvDecimal debitBalance = d.dug - d.pot;
        rows.append(QJsonObject{{"BRDOK", d.brdok}, {"RACUN", racun.toFixed(2)}, {"UPLATA", uplata.toFixed(2)}, {"SALDO", saldo.toFixed(2)},
                                {"DATUM", d.datum}, {"DATVAL", d.datval},
                                {"CLOSE_DUG", debitBalance.sign() < 0 ? (-debitBalance).toFixed(2) : QStringLiteral("0.00")},
                                {"CLOSE_POT", debitBalance.sign() > 0 ? debitBalance.toFixed(2) : QStringLiteral("0.00")}});
    }
    const std::optional<QStringList> account = accountOf(db, konto);
    const QChar kind = account && !(*account)[1].trimmed().isEmpty() ? (*account)[1].trimmed().at(0) : QChar();
    const QString partner = db.tableExists(QStringLiteral("s_pp"))
                                ? db.scalar(QStringLiteral("SELECT naziv FROM s_pp WHERE TRIM(sifra) = ? LIMIT 1"), {subanal}).trimmed()
                                : QString();
    return Reply::ok({{"rows", rows}, {"oj_available", account.has_value() && kind != u'3' && kind != u'4'}, {"partner_name", partner}});
}

// Chosen fields of one item written into every item of the order.
Reply copyAcrossItems(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    const QJsonArray fields = ctx.bodyArray(QStringLiteral("fields"));
    const QJsonObject source = ctx.bodyObject(QStringLiteral("source"));
    if (fields.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite polja za kopiranje."));
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const FinOrderHeader h = finWritableHeader(db, o);
    QHash<QString, QString> values;
    for (const QJsonValue& f : fields) {
        const QString key = f.toString();
        QString text = finValueText(source.value(key)).trimmed();
        if (key == u"DATUM") {
            text = itemDate(text, false, key);
            if (text.isEmpty() || text > h.datum.left(10))
                throw HttpError(400, QStringLiteral("Datum stavke ne moze biti posle datuma naloga."));
        } else if (key == u"DATVAL") {
            text = itemDate(text, true, key);
        } else if (key != u"BRDOK" && key != u"VK") {
            throw HttpError(400, QStringLiteral("Polje %1 se ne kopira po stavkama.").arg(key));
        }
        values.insert(key.toLower(), text);
    }
    setLedgerOrderFields(db, o.vnal, o.nalog, values);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND datval <> '' AND datval < datum"),
                  {o.vnal, o.nalog})
            .toInt()
        > 0)
        throw HttpError(400, QStringLiteral("Valuta ne moze biti pre datuma stavke."));
    tx.commit();
    return Reply::ok();
}

// ---- officialising ----

// The e-invoices of the order's lines that lines of another order book as well, one text each.
QStringList eracDuplicates(sql::Database& db, const FinOrderRef& o)
{
    QStringList list;
    for (const QStringList& r : db.query(QStringLiteral(
             "SELECT DISTINCT SUBSTR(m.izvor, 5), TRIM(x.vnal), TRIM(x.nalog) FROM fin_glk m JOIN fin_glk x ON x.izvor = m.izvor "
             "AND NOT (TRIM(x.vnal) = TRIM(m.vnal) AND TRIM(x.nalog) = TRIM(m.nalog)) "
             "WHERE TRIM(m.vnal) = ? AND TRIM(m.nalog) = ? AND m.izvor LIKE 'SEF:%' ORDER BY 1, 2, 3"),
                                         {o.vnal, o.nalog}))
        list << QStringLiteral("eRačun %1 je knjižen i u nalogu %2/%3.").arg(r[0], r[1], r[2]);
    return list;
}

Reply setStatus(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    const bool official = ctx.bodyBool(QStringLiteral("official"));
    sql::Database& db = financeDb(ctx);
    sql::Transaction tx(db);
    const FinOrderHeader h = finExistingHeader(db, o);
    const qint64 rev = ServerState::nextRevision(db);
    if (official) {
        if (!h.status.isEmpty())
            throw HttpError(409, QStringLiteral("Nalog je već ozvaničen."));
        const auto amounts = db.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {o.vnal, o.nalog});
        if (amounts.isEmpty())
            throw HttpError(409, QStringLiteral("Nalog nema stavki i ne može se ozvaničiti."));
        ZuvDecimal debit, credit;
        for (const QStringList& r : amounts) {
            debit = debit + storedAmount(r[0]);
            credit = credit + storedAmount(r[1]);
        }
        if (debit.compareTo(credit) != 0)
            throw HttpError(409, QStringLiteral("Nalog nije u ravnoteži: duguje %1, potražuje %2.").arg(zuvAmountText(debit), zuvAmountText(credit)));
        // An e-invoice booked in another order too is shown first; the order is officialised
        // once the operator confirmed exactly that list.
        const QStringList duplicates = eracDuplicates(db, o);
        if (!duplicates.isEmpty()) {
            QStringList confirmed;
            for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("confirmed_erac_duplicates")))
                confirmed << v.toString();
            if (confirmed != duplicates)
                return Reply::ok({{"erac_duplicates", QJsonArray::fromStringList(duplicates)}});
        }
        db.execute(QStringLiteral("UPDATE f_nalog SET status = '*', datobr = ?, _rev = ? WHERE auto = ?"),
                   {QDate::currentDate().toString(Qt::ISODate), rev, h.autoId});
        setLedgerOrderStatus(db, o.vnal, o.nalog, QStringLiteral("*"));
    } else {
        if (h.status.isEmpty())
            throw HttpError(409, QStringLiteral("Nalog nije ozvaničen."));
        if (!ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Razvaničenje naloga može samo glavni operater."));
        // The officialised version stays on record before it can change.
        db.execute(QStringLiteral("INSERT INTO fin_nalog_arhiva(vnal, nalog, archived, oper_id, header, lines) VALUES(?,?,?,?,?,?)"),
                   {o.vnal, o.nalog, QDateTime::currentDateTime().toString(Qt::ISODate), ctx.operId,
                    QString::fromUtf8(QJsonDocument(headerJson(o.vnal, h)).toJson(QJsonDocument::Compact)),
                    QString::fromUtf8(QJsonDocument(orderItems(db, o, ctx.firmId)).toJson(QJsonDocument::Compact))});
        db.execute(QStringLiteral("UPDATE f_nalog SET status = '', _rev = ? WHERE auto = ?"), {rev, h.autoId});
        setLedgerOrderStatus(db, o.vnal, o.nalog, QString());
    }
    tx.commit();
    return Reply::ok();
}

} // namespace

ZUV_SERVER_ROUTES(fin_nalozi)
{
    // The order kinds and orders keep the keys the report lookups have read from the start.
    routes.get(QStringLiteral("/fin/nalozi/vrste"), Access::Firm, listKinds);
    routes.post(QStringLiteral("/fin/nalozi/vrste/save"), Access::Firm, saveKind);
    routes.post(QStringLiteral("/fin/nalozi/vrste/delete"), Access::Firm, deleteKind);
    routes.get(QStringLiteral("/fin/nalozi"), Access::Firm, listOrders);
    routes.get(QStringLiteral("/fin/nalozi/next"), Access::Firm, nextNumber);
    routes.post(QStringLiteral("/fin/nalozi/save"), Access::Firm, saveOrder);
    routes.post(QStringLiteral("/fin/nalozi/delete"), Access::Firm, deleteOrder);
    routes.get(QStringLiteral("/fin/nalozi/stavke"), Access::Firm, listItems);
    routes.post(QStringLiteral("/fin/nalozi/stavka/save"), Access::Firm, saveItem);
    routes.post(QStringLiteral("/fin/nalozi/stavka/delete"), Access::Firm, deleteItem);
    routes.post(QStringLiteral("/fin/nalozi/status"), Access::Firm, setStatus);
    routes.post(QStringLiteral("/fin/nalozi/stavka/saldo-kartice"), Access::Firm, cardBalance);
    routes.post(QStringLiteral("/fin/nalozi/stavka/otvorene-stavke"), Access::Firm, openItems);
    routes.post(QStringLiteral("/fin/nalozi/stavke/kopiranje"), Access::Firm, copyAcrossItems);
}

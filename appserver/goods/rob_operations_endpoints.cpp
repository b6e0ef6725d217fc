// Goods operations that change many rows at once: storno of a document and the order and document
// operations (renumbering an order, converting, copying and moving a document). Each runs in two
// phases. The preview checks and computes the operation without changing goods data and hands out
// a token; the apply repeats the body with that token. The token is stored (as its digest) in the
// firm year's own database, bound to the operator, firm, year, route and the digest of the body,
// and to a fingerprint of the rows the operation reads: an apply whose rows changed meanwhile is
// refused, and each token works once. The apply is one transaction.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/pos/pos_schema.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QDate>

#include <sodium.h>

#include <algorithm>
#include <functional>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// How long a preview may wait for its apply.
constexpr qint64 kTokenSeconds = 15 * 60;

void ensureTokenTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_operation_tokens(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                              "oper_id TEXT NOT NULL, firm_id TEXT NOT NULL, pos_god TEXT NOT NULL, route TEXT NOT NULL, "
                              "body_digest TEXT NOT NULL, data_digest TEXT NOT NULL, expires_at INTEGER NOT NULL)"));
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The request as the two phases must share it: the body without its phase members, keys sorted.
QString bodyDigest(QJsonObject body)
{
    body.remove(QStringLiteral("preview"));
    body.remove(QStringLiteral("preview_token"));
    return sha256(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString newToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// What one operation would do: the preview's members, the state it was computed from, and the
// change itself (run inside the apply's transaction).
struct Plan
{
    QJsonObject preview;
    QStringList state;
    std::function<QJsonObject()> apply;
};

QString fingerprint(const Plan& plan)
{
    return sha256(plan.state.join(u'\x1f').toUtf8());
}

// Checks the token of an apply and uses it up; answers the fingerprint its preview saw. A token
// that is not the caller's, or a different request, leaves it in place; the owner's apply spends it.
QString consumeToken(RequestContext& ctx, sql::Database& db)
{
    const QString token = ctx.bodyString(QStringLiteral("preview_token")).trimmed();
    if (token.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje preview_token: pokrenite prvo pregled operacije."));
    const QString hash = sha256(token.toUtf8());
    const auto rows = db.query(QStringLiteral("SELECT user_id, oper_id, firm_id, pos_god, route, body_digest, data_digest, expires_at "
                                              "FROM rob_operation_tokens WHERE token_hash = ?"),
                               {hash});
    if (rows.isEmpty())
        throw HttpError(409, QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    const QStringList& r = rows[0];
    if (r[0] != ctx.userId || r[1] != ctx.operId || r[2] != ctx.firmId || r[3] != ctx.posGod || r[4] != ctx.path())
        throw HttpError(403, QStringLiteral("Pregled operacije pripada drugom operateru, firmi ili godini."));
    if (r[5] != bodyDigest(ctx.body()))
        throw HttpError(409, QStringLiteral("Zahtev se razlikuje od pregledanog. Pokrenite pregled ponovo."));
    db.execute(QStringLiteral("DELETE FROM rob_operation_tokens WHERE token_hash = ?"), {hash});
    if (r[7].toLongLong() < QDateTime::currentSecsSinceEpoch())
        throw HttpError(409, QStringLiteral("Pregled operacije je istekao. Pokrenite pregled ponovo."));
    return r[6];
}

// Both phases of one operation: the planner checks the request and describes the change.
Reply twoPhase(RequestContext& ctx, const std::function<Plan(sql::Database&)>& planner)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureTokenTable(db);
    const bool preview = ctx.bodyBool(QStringLiteral("preview"));
    if (preview) {
        sql::Transaction tx(db);
        const Plan plan = planner(db);
        const QString token = newToken();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        db.execute(QStringLiteral("DELETE FROM rob_operation_tokens WHERE expires_at < ?"), {now});
        db.execute(QStringLiteral("INSERT INTO rob_operation_tokens(token_hash, user_id, oper_id, firm_id, pos_god, route, body_digest, "
                                  "data_digest, expires_at) VALUES(?,?,?,?,?,?,?,?,?)"),
                   {sha256(token.toUtf8()), ctx.userId, ctx.operId, ctx.firmId, ctx.posGod, ctx.path(), bodyDigest(ctx.body()),
                    fingerprint(plan), now + kTokenSeconds});
        tx.commit();
        QJsonObject reply = plan.preview;
        reply.insert(QStringLiteral("preview_token"), token);
        return Reply::ok(reply);
    }
    // A refused apply still commits, so that a token once spent stays spent; planners write nothing.
    QJsonObject result;
    {
        sql::Transaction tx(db);
        std::optional<HttpError> refused;
        Plan plan;
        try {
            const QString seen = consumeToken(ctx, db);
            plan = planner(db);
            if (fingerprint(plan) != seen)
                throw HttpError(409, QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
        } catch (const HttpError& e) {
            refused = e;
        }
        if (refused) {
            tx.commit(); // keeps a spent token spent; nothing else was written
            throw *refused;
        }
        result = plan.apply();
        tx.commit();
    }
    return Reply::ok(result);
}

// ---- the rows the operations read ----

struct Doc
{
    QString vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok;
    int items = 0;
};

QString upperKey(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)).toVariant().toString();
}

// The document a request names by {VRSTA, SIFOJ, BROJ}: the warehouse and number as stored
// (codes may carry leading blanks on either side).
Doc findDocument(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
{
    const QString vrsta = upperKey(ref, "VRSTA").trimmed().toUpper();
    const QString typedSifoj = upperKey(ref, "SIFOJ");
    const QString broj = upperKey(ref, "BROJ");
    if (vrsta.isEmpty() || typedSifoj.trimmed().isEmpty() || broj.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Navedite magacin, vrstu i broj dokumenta."));
    const QString sifoj = storedWarehouse(db, typedSifoj).value_or(typedSifoj);
    const QString cols = QStringLiteral("SELECT vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok, "
                                        "(SELECT COUNT(*) FROM rob_stavke s WHERE s.vrsta = d.vrsta AND s.sifoj = d.sifoj "
                                        "AND s.broj = d.broj) FROM rob_dokumenti d WHERE vrsta = ? AND sifoj = ? AND ");
    auto rows = db.query(cols + QStringLiteral("broj = ?"), {vrsta, sifoj, broj});
    if (rows.isEmpty())
        rows = db.query(cols + QStringLiteral("TRIM(broj) = ?"), {vrsta, sifoj, broj.trimmed()});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj.trimmed() + u'/' + broj.trimmed()
                                 + QStringLiteral(" ne postoji."));
    const QStringList& r = rows[0];
    Doc d{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10].toInt()};
    requireKind(ctx, d.vnal);
    requireWarehouse(ctx, db, d.sifoj);
    return d;
}

QStringList docState(const Doc& d)
{
    return {d.vrsta, d.sifoj, d.broj, d.vnal, d.nalog, d.status, d.revision, QString::number(d.items)};
}

QString orderStatus(sql::Database& db, const QString& vnal, const QString& nalog)
{
    return db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
}

struct Order
{
    QString vnal, nalog, autoId, datum, status;
};

// An order named by {VNAL, NALOG}; it must exist and the operator may use its kind.
Order findOrder(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
{
    const QString vnal = upperKey(ref, "VNAL").trimmed();
    const QString nalog = upperKey(ref, "NALOG").trimmed();
    requireKind(ctx, vnal);
    if (nalog.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje broj naloga."));
    const auto rows = db.query(QStringLiteral("SELECT auto, datum FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    return {vnal, nalog, rows[0][0], rows[0][1], orderStatus(db, vnal, nalog)};
}

void requireUnofficial(const Order& o)
{
    if (!o.status.trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" je ozvaničen i ne može se menjati."));
}

QStringList orderState(const Order& o)
{
    return {o.vnal, o.nalog, o.autoId, o.datum, o.status};
}

QString documentWord(const Doc& d)
{
    return d.vrsta + u' ' + d.sifoj.trimmed() + u'/' + d.broj.trimmed();
}

// A stored quantity with its sign turned, its decimals kept as stored.
QString negated(const QString& stored)
{
    const QString t = stored.trimmed();
    if (robDecimal(t) == ZuvNumber::fromInt(0))
        return t.isEmpty() ? QStringLiteral("0") : t;
    return t.startsWith(u'-') ? t.mid(1) : u'-' + t;
}

// The header columns a new document does not take from its source: its key, order, date and linked
// document, and what belongs to the source alone (its state, revisions and its links to fiscal
// receipts, e-invoices and e-dispatch notes), which start anew from their defaults.
const QStringList kOwnHeaderColumns{"vrsta",       "sifoj",         "broj",      "vnal",       "nalog",       "datum",
                                    "brdok",       "status",        "revision",  "erac_mark",  "zeva_mark",   "fiscal_mark",
                                    "fiscal_number", "sef_linked",  "fiscal_sales_id", "advance_revision"};
// The item columns that are the new item's own: its document and its id.
const QStringList kOwnItemColumns{"vrsta", "sifoj", "broj", "kolicina", "stavka_id"};

// The columns of a table a copy takes over as they are: every one but `own`, whatever the table holds.
QString copiedColumns(sql::Database& db, const QString& table, const QStringList& own)
{
    QStringList copied;
    for (const QString& c : db.columns(table))
        if (!own.contains(c))
            copied.append(u'"' + c + u'"');
    return copied.join(QStringLiteral(", "));
}

// A new document in the order with the source's whole header (every other column, the advances
// among them) and its items: quantities negated for a storno.
void copyDocument(sql::Database& db, const Doc& src, const QString& vrsta, const QString& sifoj, const QString& broj, const Order& target,
                  const QString& datum, const QString& brdok, bool negate)
{
    const QString header = copiedColumns(db, QStringLiteral("rob_dokumenti"), kOwnHeaderColumns);
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, brdok, %1) "
                              "SELECT ?, ?, ?, ?, ?, ?, ?, %1 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?")
                   .arg(header),
               {vrsta, sifoj, broj, target.vnal, target.nalog, datum, brdok, src.vrsta, src.sifoj, src.broj});
    const QString item = copiedColumns(db, QStringLiteral("rob_stavke"), kOwnItemColumns);
    const auto items = db.query(QStringLiteral("SELECT rbr, kolicina FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                {src.vrsta, src.sifoj, src.broj});
    for (const QStringList& it : items) {
        const QString kolicina = negate ? negated(it[1]) : it[1];
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, kolicina, %1) SELECT ?, ?, ?, ?, %1 FROM rob_stavke "
                                  "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?")
                       .arg(item),
                   {vrsta, sifoj, broj, kolicina, src.vrsta, src.sifoj, src.broj, it[0]});
    }
}

void deleteDocument(sql::Database& db, const Doc& d)
{
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
}

QJsonObject documentKey(const QString& vrsta, const QString& sifoj, const QString& broj)
{
    return {{"VRSTA", vrsta}, {"SIFOJ", sifoj}, {"BROJ", broj}};
}

QJsonObject orderKey(const Order& o)
{
    return {{"VNAL", o.vnal}, {"NALOG", o.nalog}};
}

// ---- storno ----

Reply storno(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const Order target = findOrder(ctx, db, ctx.bodyObject(QStringLiteral("target")));
        requireUnofficial(target);
        const Doc src = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
        if (src.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Storno se formira samo od ozvaničenog dokumenta ") + documentWord(src) + u'.');
        const QString broj = nextNumber(db, src.vrsta, src.sifoj);
        const QString datum = target.datum.isEmpty() ? src.datum : target.datum;
        requireDocumentDate(robParseDate(datum), target.datum, ctx.posGod);
        const QString reference = documentWord(src) + QStringLiteral(" (nalog ") + src.vnal.trimmed() + u'/' + src.nalog.trimmed() + u')';
        Plan plan;
        plan.preview = {{"document", documentKey(src.vrsta, src.sifoj, broj)}, {"count", src.items}, {"reference", reference}};
        plan.state = docState(src) + orderState(target) + QStringList{broj};
        plan.apply = [&db, src, target, broj, datum] {
            copyDocument(db, src, src.vrsta, src.sifoj, broj, target, datum, src.broj.trimmed(), true);
            return QJsonObject{{"document", documentKey(src.vrsta, src.sifoj, broj)}};
        };
        return plan;
    });
}

// ---- order and document operations ----

QString checkedNumber(const QString& typed, const QString& what)
{
    const QString t = robCleanCode(typed, what).trimmed();
    if (t.isEmpty() || t.size() > 5)
        throw HttpError(400, what + QStringLiteral(" mora imati 1–5 znakova."));
    return t;
}

Plan orderRename(RequestContext& ctx, sql::Database& db, const Order& src, const QJsonObject& targetRef)
{
    requireUnofficial(src);
    const QString vnal = upperKey(targetRef, "VNAL").trimmed().isEmpty() ? src.vnal : upperKey(targetRef, "VNAL").trimmed();
    requireKind(ctx, vnal);
    const QString nalog = checkedNumber(upperKey(targetRef, "NALOG"), QStringLiteral("Novi broj naloga"));
    if (db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    if (!db.query(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog}).isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" već postoji."));
    const QString docs = QStringLiteral("FROM rob_dokumenti WHERE vnal = ? AND nalog = ?");
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) ") + docs, {src.vnal, src.nalog}).toInt();
    Plan plan;
    plan.preview = {{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    plan.state = orderState(src)
                 + QStringList{db.scalar(QStringLiteral("SELECT GROUP_CONCAT(vrsta || sifoj || broj || ':' || revision, ',') ") + docs,
                                         {src.vnal, src.nalog})};
    plan.apply = [&db, src, vnal, nalog, count] {
        const qint64 rev = ServerState::nextRevision(db);
        db.execute(QStringLiteral("UPDATE r_nalog SET vnal = ?, brnal = ?, _rev = ? WHERE auto = ?"), {vnal, nalog, rev, src.autoId});
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET vnal = ?, nalog = ?, revision = revision + 1 WHERE vnal = ? AND nalog = ?"),
                   {vnal, nalog, src.vnal, src.nalog});
        db.execute(QStringLiteral("UPDATE rob_nalog_stat SET vnal = ?, nalog = ? WHERE vnal = ? AND nalog = ?"), {vnal, nalog, src.vnal, src.nalog});
        return QJsonObject{{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    };
    return plan;
}

Plan documentMove(RequestContext& ctx, sql::Database& db, const Order& src, const Doc& doc, const QJsonObject& targetRef)
{
    requireUnofficial(src);
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    if (target.vnal == doc.vnal.trimmed() && target.nalog == doc.nalog.trimmed())
        throw HttpError(409, QStringLiteral("Dokument je već u nalogu ") + target.vnal + u'/' + target.nalog + u'.');
    requireDocumentDate(robParseDate(doc.datum), target.datum, ctx.posGod);
    Plan plan;
    plan.preview = {{"count", 1}, {"target", orderKey(target)}, {"document", documentKey(doc.vrsta, doc.sifoj, doc.broj)}};
    plan.state = orderState(src) + orderState(target) + docState(doc);
    plan.apply = [&db, doc, target] {
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET vnal = ?, nalog = ?, revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                   {target.vnal, target.nalog, doc.vrsta, doc.sifoj, doc.broj});
        return QJsonObject{{"count", 1}, {"target", orderKey(target)}, {"document", documentKey(doc.vrsta, doc.sifoj, doc.broj)}};
    };
    return plan;
}

// Copy (the source stays) or conversion (the source is replaced) of a document into another
// kind, warehouse or order.
Plan documentCopy(RequestContext& ctx, sql::Database& db, const Order& src, const Doc& doc, const QJsonObject& targetRef, bool convert)
{
    if (convert) {
        requireUnofficial(src);
        if (!doc.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen dokument ") + documentWord(doc) + QStringLiteral(" se ne može promeniti."));
    }
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    requireDocumentDate(robParseDate(doc.datum), target.datum, ctx.posGod);
    const QString typedSifoj = robCleanCode(upperKey(targetRef, "SIFOJ"), QStringLiteral("Magacin"));
    const std::optional<QString> sifoj = storedWarehouse(db, typedSifoj);
    if (!sifoj)
        throw HttpError(404, QStringLiteral("Magacin ") + typedSifoj.trimmed() + QStringLiteral(" ne postoji."));
    requireWarehouse(ctx, db, *sifoj);
    const QString vrsta = robCleanCode(upperKey(targetRef, "VRSTA"), QStringLiteral("Vrsta dokumenta")).trimmed().toUpper();
    if (db.query(QStringLiteral("SELECT 1 FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne postoji."));
    const QString broj = checkedNumber(upperKey(targetRef, "BROJ"), QStringLiteral("Broj dokumenta"));
    if (documentNumberTaken(db, vrsta, *sifoj, broj))
        throw HttpError(409, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj->trimmed() + u'/' + broj + QStringLiteral(" već postoji."));
    Plan plan;
    plan.preview = {{"count", doc.items}, {"target", orderKey(target)}, {"document", documentKey(vrsta, *sifoj, broj)}};
    plan.state = orderState(src) + orderState(target) + docState(doc);
    plan.apply = [&db, doc, target, vrsta, s = *sifoj, broj, convert] {
        copyDocument(db, doc, vrsta, s, broj, target, doc.datum, doc.brdok, false);
        if (convert)
            deleteDocument(db, doc);
        return QJsonObject{{"count", doc.items}, {"target", orderKey(target)}, {"document", documentKey(vrsta, s, broj)}};
    };
    return plan;
}

Reply operation(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
        const QJsonObject source = ctx.bodyObject(QStringLiteral("source"));
        const QJsonObject target = ctx.bodyObject(QStringLiteral("target"));
        const Order src = findOrder(ctx, db, source);
        if (action == u"order_rename")
            return orderRename(ctx, db, src, target);
        if (action != u"document_move" && action != u"document_copy" && action != u"document_convert")
            throw HttpError(400, QStringLiteral("Nepoznata operacija: ") + action + u'.');
        const Doc doc = findDocument(ctx, db, source);
        if (doc.vnal.trimmed() != src.vnal || doc.nalog.trimmed() != src.nalog)
            throw HttpError(409, QStringLiteral("Dokument je u međuvremenu premešten u drugi nalog."));
        if (action == u"document_move")
            return documentMove(ctx, db, src, doc, target);
        return documentCopy(ctx, db, src, doc, target, action == u"document_convert");
    });
}

// ---- the items of one document: information and bulk changes ----

struct Item
{
    int rbr = 0;
    QString sifra, kolicina, cena, rabat;
};

QList<Item> documentItems(sql::Database& db, const Doc& d)
{
    QList<Item> items;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, kolicina, cena, rabat FROM rob_stavke WHERE vrsta = ? AND "
                                                        "sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {d.vrsta, d.sifoj, d.broj}))
        items.append({r[0].toInt(), r[1], r[2], r[3], r[4]});
    return items;
}

QStringList itemsState(const QList<Item>& items)
{
    QStringList state;
    state.reserve(items.size());
    for (const Item& it : items)
        state.append(QString::number(it.rbr) + u'|' + it.sifra + u'|' + it.kolicina + u'|' + it.cena + u'|' + it.rabat);
    return state;
}

// A typed number of an operation's parameters ("," or "." as the mark); a blank one is `fallback`.
ZuvNumber typedNumber(const QJsonObject& params, const char* key, const QString& label, const QString& fallback = QStringLiteral("0"))
{
    QString text = params.value(QLatin1StringView(key)).toVariant().toString().trimmed().replace(u',', u'.');
    if (text.isEmpty())
        text = fallback;
    static const QRegularExpression pattern(QStringLiteral("^[-+]?\\d{1,15}(\\.\\d{0,8})?$"));
    if (!pattern.match(text).hasMatch())
        throw HttpError(400, label + QStringLiteral(": neispravan broj ") + text + u'.');
    return ZuvNumber::parse(text.startsWith(u'+') ? text.mid(1) : text);
}

QString typedText(const QJsonObject& params, const char* key)
{
    return params.value(QLatin1StringView(key)).toVariant().toString().trimmed();
}

constexpr int kQuantityPlaces = 3;
constexpr int kPricePlaces = 2;
constexpr int kDiscountPlaces = 4;

// The price columns a goods item has: one price.
QJsonArray itemPriceColumns()
{
    return {QJsonObject{{"field", "cena"}, {"label", "Cena"}}};
}

const Item& selectedItem(const QList<Item>& items, int rbr)
{
    for (const Item& it : items)
        if (it.rbr == rbr)
            return it;
    throw HttpError(400, QStringLiteral("Odaberite stavku dokumenta (stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji)."));
}

std::optional<QString> averagePrice(sql::Database& db, const Doc& doc, const QString& sifra);

// A price an article had elsewhere, by the kind of source the operator chose.
std::optional<QString> sourcePrice(sql::Database& db, const QString& source, const Doc& doc, const QString& sifra)
{
    if (source == u"average")
        return averagePrice(db, doc, sifra);
    if (source == u"planned")
        return db.scalar(QStringLiteral("SELECT cena FROM s_roba WHERE TRIM(sifra) = TRIM(?) LIMIT 1"), {sifra});
    QString smer;
    if (source == u"last_in" || source == u"last_purchase")
        smer = QStringLiteral("U");
    else if (source == u"last_out")
        smer = QStringLiteral("I");
    else
        throw HttpError(400, QStringLiteral("Nepoznat izvor cene: ") + source + u'.');
    const auto rows = db.query(QStringLiteral("SELECT s.cena FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj "
                                              "AND d.broj = s.broj JOIN rob_vrste_dok k ON k.vrsta = d.vrsta WHERE TRIM(s.sifra) = TRIM(?) "
                                              "AND k.smer = ? AND NOT (d.vrsta = ? AND d.sifoj = ? AND d.broj = ?) "
                                              "ORDER BY d.datum DESC, d.broj DESC, s.rbr DESC LIMIT 1"),
                               {sifra, smer, doc.vrsta, doc.sifoj, doc.broj});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

// The firm's price lists: the goods list's own prices ("ROBA") and the retail prices of each
// warehouse that has them ("MP" and the warehouse).
QJsonArray priceLists(sql::Database& db)
{
    QJsonArray rows{QJsonObject{{"SIFRA", "ROBA"}, {"NAZIV", "Cenovnik robe"}, {"VRSTA", "1"}}};
    ensurePosTables(db);
    for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT TRIM(sifoj) FROM pos_prices ORDER BY 1")))
        rows.append(QJsonObject{{"SIFRA", QStringLiteral("MP") + r[0]}, {"NAZIV", QStringLiteral("Maloprodajni cenovnik magacina ") + r[0]}, {"VRSTA", "1"}});
    return rows;
}

// An article's price in one of those lists; none when the list does not hold it.
std::optional<QString> listPrice(sql::Database& db, const QString& list, const QString& sifra)
{
    if (list == u"ROBA")
        return db.scalar(QStringLiteral("SELECT cena FROM s_roba WHERE TRIM(sifra) = TRIM(?) LIMIT 1"), {sifra});
    if (!list.startsWith(QStringLiteral("MP")))
        throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ne postoji."));
    ensurePosTables(db);
    const auto rows = db.query(QStringLiteral("SELECT cena FROM pos_prices WHERE TRIM(sifoj) = ? AND TRIM(sifra) = TRIM(?)"), {list.mid(2), sifra});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

// The article rows a fill adds: code, name, unit, price, tax rate, tariff.
struct NewItem
{
    QString sifra, naziv, jm, kolicina, cena, porez, tbr;
    QString extra = QStringLiteral("{}");
};

QList<NewItem> articlesToAdd(sql::Database& db, const QJsonObject& params)
{
    QString where = QStringLiteral("1 = 1");
    QVariantList args;
    const QString from = typedText(params, "sifra_od");
    const QString to = typedText(params, "sifra_do");
    if (!from.isEmpty()) {
        where += QStringLiteral(" AND TRIM(sifra) >= ?");
        args << from;
    }
    if (!to.isEmpty()) {
        where += QStringLiteral(" AND TRIM(sifra) <= ?");
        args << to;
    }
    if (const QString tariff = typedText(params, "tariff"); !tariff.isEmpty()) {
        where += QStringLiteral(" AND TRIM(fax) = ?");
        args << tariff;
    }
    if (const QString group = typedText(params, "goods_type"); !group.isEmpty()) {
        where += QStringLiteral(" AND TRIM(grupa) = ?");
        args << group;
    }
    QList<NewItem> rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE ") + where
                                             + QStringLiteral(" ORDER BY sifra LIMIT 5001"),
                                         args))
        rows.append({r[0], r[1].trimmed(), r[2].trimmed(), QStringLiteral("0"), r[3].trimmed(), r[4].trimmed(), r[5].trimmed()});
    if (rows.size() > 5000)
        throw HttpError(400, QStringLiteral("Izbor obuhvata više od 5000 artikala. Suzite raspon šifara."));
    return rows;
}

// The materials of a finished product's bill of materials, for the quantity produced.
QList<NewItem> materialsOf(sql::Database& db, const QString& product, const ZuvNumber& quantity)
{
    const QString normativ =
        db.scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {product});
    const QJsonArray parts = QJsonDocument::fromJson(normativ.toUtf8()).array();
    if (parts.isEmpty())
        throw HttpError(400, QStringLiteral("Gotov proizvod ") + product + QStringLiteral(" nema sastavnicu."));
    QList<NewItem> rows;
    for (const QJsonValue& v : parts) {
        const QString code = v.toObject().value(QStringLiteral("naziv")).toVariant().toString().trimmed();
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty())
            throw HttpError(400, QStringLiteral("Materijal ") + code + QStringLiteral(" iz sastavnice ne postoji u šifarniku robe."));
        const ZuvNumber each = robDecimal(v.toObject().value(QStringLiteral("kolicina")).toVariant().toString());
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), (each * quantity).round(kQuantityPlaces).fixed(kQuantityPlaces),
                     a[0][3].trimmed(), a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// The articles of a warehouse's stock list with their stock as the quantity: receipts less issues
// of the period (officialized documents unless the unofficial ones are asked for), filtered by code
// range and by the sign of the stock ("S" all, "+", "-", "0", "R" any but zero).
struct StockMove
{
    ZuvNumber in = ZuvNumber::fromInt(0);
    ZuvNumber out = ZuvNumber::fromInt(0);
    // The book value of the stock: receipts at their net price, issues at the average price of the
    // stock they leave, levellings by their amounts.
    ZuvNumber value = ZuvNumber::fromInt(0);
    // The price of the last receipt (net) or levelling: the book price of an article whose stock is gone.
    QString lastIn;
    ZuvNumber stock() const { return in - out; }
};

struct StockQuery
{
    QString mag, from, asOf, codeFrom, codeTo;
    bool unposted = false;
};

QMap<QString, StockMove> warehouseMoves(sql::Database& db, const StockQuery& q);

QMap<QString, StockMove> stockMoves(RequestContext& ctx, sql::Database& db, const QJsonObject& params);

QList<NewItem> stockToAdd(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    const QString filter = typedText(params, "quantity_filter").isEmpty() ? QStringLiteral("S") : typedText(params, "quantity_filter");
    QList<NewItem> rows;
    const ZuvNumber zero = ZuvNumber::fromInt(0);
    const QMap<QString, StockMove> moves = stockMoves(ctx, db, params);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const ZuvNumber q = it.value().stock();
        const bool keep = filter == u"S" || (filter == u"+" && q > zero) || (filter == u"-" && q < zero) || (filter == u"0" && q == zero)
                          || (filter == u"R" && q != zero);
        if (!keep)
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), q.round(kQuantityPlaces).fixed(kQuantityPlaces), a[0][3].trimmed(),
                     a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// Receipts and issues per article of the source warehouse over the period and code range.
QMap<QString, StockMove> stockMoves(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    const QString typed = typedText(params, "stock_mag");
    const std::optional<QString> mag = storedWarehouse(db, params.value(QStringLiteral("stock_mag")).toVariant().toString());
    if (!mag)
        throw HttpError(400, QStringLiteral("Izvorni magacin ne postoji: ") + typed + u'.');
    requireWarehouse(ctx, db, *mag);
    return warehouseMoves(db, {*mag, typedText(params, "date_from"), typedText(params, "as_of"), typedText(params, "sifra_od"),
                               typedText(params, "sifra_do"), params.value(QStringLiteral("include_unposted")).toBool()});
}

// The average (book) price of an article in the document's warehouse on the document's date: the
// book value of its officialized stock over the stock; with the stock gone, the price it last came
// in at; none when it never moved there.
std::optional<QString> averagePrice(sql::Database& db, const Doc& doc, const QString& sifra)
{
    const QString code = sifra.trimmed();
    const QMap<QString, StockMove> moves = warehouseMoves(db, {doc.sifoj, {}, doc.datum, code, code, false});
    const auto it = moves.constFind(code);
    if (it == moves.constEnd())
        return std::nullopt;
    if (it->stock() > ZuvNumber::fromInt(0))
        return (it->value / it->stock()).round(kPricePlaces).fixed(kPricePlaces);
    if (it->lastIn.isEmpty())
        return std::nullopt;
    return it->lastIn;
}

// A levelling document: its items change the book value of the stock, never its quantity.
bool isLevelling(const QString& vrsta)
{
    return vrsta.trimmed() == u"N";
}

// An exact amount kept in an item's extra fields as {"$number": text}, the form the posting reads.
QJsonObject exactAmount(const ZuvNumber& n, int places)
{
    return {{"$number", n.round(places).fixed(places)}};
}

ZuvNumber extraAmount(const QJsonObject& extra, const char* key)
{
    const QJsonValue v = extra.value(QLatin1StringView(key));
    return robDecimal(v.isObject() ? v.toObject().value(QStringLiteral("$number")).toVariant().toString() : v.toVariant().toString());
}

// Moves of warehouse `q.mag` in date order: receipts ("U") and transfers into it add, issues ("I")
// and transfers out of it ("P") take away.
QMap<QString, StockMove> warehouseMoves(sql::Database& db, const StockQuery& q)
{
    QMap<QString, StockMove> moves;
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    for (const QStringList& m : db.query(QStringLiteral("SELECT TRIM(s.sifra), COALESCE(k.smer, 'I'), s.kolicina, d.status, d.datum, s.cena, s.rabat, "
                                                        "d.vrsta, d.sifoj = ?1, s.extra FROM rob_stavke s "
                                                        "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                        "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta "
                                                        "WHERE d.sifoj = ?1 OR (k.smer = 'P' AND d.sifpp = ?1) "
                                                        "ORDER BY d.datum, d.rowid, s.rbr"),
                                         {q.mag})) {
        if ((!q.unposted && m[3].trimmed().isEmpty()) || (!q.from.isEmpty() && m[4] < q.from) || (!q.asOf.isEmpty() && m[4] > q.asOf)
            || (!q.codeFrom.isEmpty() && m[0] < q.codeFrom) || (!q.codeTo.isEmpty() && m[0] > q.codeTo))
            continue;
        const ZuvNumber qty = robDecimal(m[2]);
        StockMove& move = moves[m[0]];
        const bool own = m[8] == u"1";
        if (isLevelling(m[7])) {
            if (own) {
                move.value = move.value + extraAmount(QJsonDocument::fromJson(m[9].toUtf8()).object(), "izn_niv");
                move.lastIn = robDecimal(m[5]).round(2).fixed(2);
            }
            continue;
        }
        const bool incoming = (m[1] == u"U" && own) || (m[1] == u"P" && !own);
        if (incoming) {
            const ZuvNumber net = robDecimal(m[5]) - (robDecimal(m[5]) * robDecimal(m[6]) / hundred);
            move.in = move.in + qty;
            move.value = move.value + (qty * net).round(2);
            move.lastIn = net.round(2).fixed(2);
        } else if (own && (m[1] == u"I" || m[1] == u"P")) {
            const ZuvNumber stock = move.stock();
            // An issue takes its share of the value; from no stock it leaves at its own price.
            const ZuvNumber share = stock > ZuvNumber::fromInt(0) ? move.value * qty / stock : qty * robDecimal(m[5]);
            move.out = move.out + qty;
            move.value = move.value - share.round(2);
        }
    }
    return moves;
}

// The minimum stock the article's card names ("Min. količina"); 0 when it names none.
ZuvNumber minimumStock(sql::Database& db, const QString& sifra)
{
    if (!db.tableExists(QStringLiteral("_zuv_roba_details")))
        return ZuvNumber::fromInt(0);
    const QString text = db.scalar(QStringLiteral("SELECT min_kol FROM _zuv_roba_details WHERE TRIM(sifra) = ? LIMIT 1"), {sifra.trimmed()});
    return robDecimal(text.trimmed().replace(u',', u'.'));
}

// The candidates of an order picked from the stock list: each article with its moves, its stock and
// the minimum of its card, proposed for what its stock lacks to that minimum (to nothing when it
// names none); "below_minimum" keeps only the articles whose stock is under it.
QJsonArray stockCandidates(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    QJsonArray rows;
    const bool belowMinimumOnly = params.value(QStringLiteral("below_minimum")).toBool();
    const QMap<QString, StockMove> moves = stockMoves(ctx, db, params);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const auto a = db.query(QStringLiteral("SELECT naziv, jm FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        const ZuvNumber stock = it.value().stock();
        const ZuvNumber minimum = minimumStock(db, it.key());
        if (belowMinimumOnly && !(stock < minimum))
            continue;
        rows.append(QJsonObject{{"SIFRA", it.key()},
                                {"OP_NAME", a[0][0].trimmed()},
                                {"OP_UNIT", a[0][1].trimmed()},
                                {"OP_IN", it.value().in.toDouble()},
                                {"OP_OUT", it.value().out.toDouble()},
                                {"OP_STOCK", stock.toDouble()},
                                {"OP_MIN", minimum.toDouble()},
                                {"KOLICINA", stock < minimum ? (minimum - stock).round(kQuantityPlaces).fixed(kQuantityPlaces) : QStringLiteral("0")}});
    }
    return rows;
}

// The articles picked for the order, each with the quantity the operator gave.
QList<NewItem> selectedArticles(sql::Database& db, const QJsonArray& selection)
{
    QList<NewItem> rows;
    for (const QJsonValue& v : selection) {
        const QString code = v.toObject().value(QStringLiteral("SIFRA")).toVariant().toString().trimmed();
        const ZuvNumber qty = typedNumber(v.toObject(), "KOLICINA", QStringLiteral("Količina porudžbine"));
        if (qty <= ZuvNumber::fromInt(0))
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty())
            throw HttpError(400, QStringLiteral("Artikal ") + code + QStringLiteral(" ne postoji u šifarniku robe."));
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), qty.round(kQuantityPlaces).fixed(kQuantityPlaces), a[0][3].trimmed(),
                     a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// The extra member that holds an item field the copy offers beside the discount: the margin and
// the second discount; nothing for any other code.
const char* copiedExtraKey(const QString& code)
{
    if (code == u"MARZA")
        return "marza";
    if (code == u"RABAT2")
        return "rabat2";
    return nullptr;
}

// The extra fields of every item of the document, by item number.
QHash<int, QJsonObject> itemExtras(sql::Database& db, const Doc& d)
{
    QHash<int, QJsonObject> extras;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, extra FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                         {d.vrsta, d.sifoj, d.broj}))
        extras.insert(r[0].toInt(), QJsonDocument::fromJson(r[1].toUtf8()).object());
    return extras;
}

// One planned change of an item: only the fields that change.
struct ItemChange
{
    int rbr = 0;
    std::optional<QString> kolicina, cena, rabat, extra;
};

// A value multiplied by the coefficient, or divided by it when the operator chose "D".
ZuvNumber scaledBy(const QJsonObject& params, const ZuvNumber& value, const ZuvNumber& by)
{
    if (by == ZuvNumber::fromInt(0))
        throw HttpError(400, QStringLiteral("Koeficijent ne sme biti 0."));
    return typedText(params, "mode") == u"D" ? value / by : value * by;
}

// The firm's price lists have one price column, the first.
void requireFirstColumn(const QJsonObject& params, const QString& list)
{
    const QString column = typedText(params, "price_column");
    if (!column.isEmpty() && column != u"0")
        throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ima samo kolonu 0."));
}

QString chosenList(const QJsonObject& params)
{
    const QString list = typedText(params, "price_list");
    if (list.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite cenovnik."));
    requireFirstColumn(params, list);
    return list;
}

// A number rounded once to at most `maxPlaces`, shown with the places it needs but at least `minPlaces`.
QString placesText(const ZuvNumber& n, int minPlaces, int maxPlaces)
{
    QString text = n.round(maxPlaces).fixed(maxPlaces);
    for (int places = maxPlaces; places > minPlaces && text.endsWith(u'0'); --places)
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// An item's value as the document sums it: quantity times price, to the cent.
ZuvNumber itemValue(const Item& it)
{
    return (robDecimal(it.kolicina) * robDecimal(it.cena)).round(2);
}

ZuvNumber floorOf(const ZuvNumber& n)
{
    const ZuvNumber t = n.truncated();
    return t > n ? t - ZuvNumber::fromInt(1) : t;
}

// The discount percentages that give each item its share of `amount` (to the cent), the shares
// adding up to `amount` exactly: each item takes its value's part rounded down to the cent, and the
// cents left go one each to the items whose parts lost the most (the earlier item on a tie). An item's
// percentage has the fewest places from four up that give back its share, as the document computes
// a discount (value x percentage / 100, to the cent); an item of no value carries the document's
// overall percentage, which takes nothing from it.
QStringList distributedDiscounts(const QList<ZuvNumber>& values, const ZuvNumber& total, const ZuvNumber& amount)
{
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    const ZuvNumber cent = ZuvNumber::fromInt(1, 2);
    QList<ZuvNumber> shares;
    QList<std::pair<ZuvNumber, qsizetype>> remainders;
    ZuvNumber given = ZuvNumber::fromInt(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ZuvNumber exact = amount * values[i] / total;
        const ZuvNumber down = floorOf(exact * hundred) / hundred;
        shares.append(down);
        given = given + down;
        remainders.append({exact - down, i});
    }
    std::stable_sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype left = ((amount - given) * hundred).round(0).toInt(), k = 0; left > 0 && k < remainders.size(); --left, ++k)
        shares[remainders[k].second] = shares[remainders[k].second] + cent;
    constexpr int kLeastPlaces = 4;
    constexpr int kMostPlaces = 6; // the places an item's amount may carry when it is saved again
    QStringList percents;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isZero()) {
            percents.append((amount * hundred / total).round(kLeastPlaces).fixed(kLeastPlaces));
            continue;
        }
        const ZuvNumber exact = shares[i] * hundred / values[i];
        int places = kLeastPlaces;
        while (places < kMostPlaces && (values[i] * exact.round(places) / hundred).round(2) != shares[i])
            ++places;
        percents.append(exact.round(places).fixed(places));
    }
    return percents;
}

// ---- the document's prices written into a price list ----

// Where an export writes: the goods list's own prices (a code list, under its edit right) or the
// retail prices of one warehouse the operator may use.
struct ListTarget
{
    QString code;
    QString sifoj; // empty for the goods list
};

ListTarget listTarget(RequestContext& ctx, sql::Database& db, const QString& list)
{
    if (list == u"ROBA") {
        ctx.requireCodeListWrite(QStringLiteral("s_roba"), QStringLiteral("edit"));
        return {list, {}};
    }
    if (list.startsWith(QStringLiteral("MP"))) {
        if (const std::optional<QString> mag = storedWarehouse(db, list.mid(2))) {
            requireWarehouse(ctx, db, *mag);
            return {list, *mag};
        }
    }
    throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ne postoji."));
}

struct ListPrice
{
    QString sifra; // as the goods list stores it
    QString cena;
    int rbr = 0;
};

// The export changes no item of the document, so it runs on an officialized one too. Each article
// gets its item's price scaled by the coefficient; an item without a price writes nothing, and two
// items of one article with different prices are refused rather than one of them chosen.
Plan priceExport(RequestContext& ctx, sql::Database& db, const Doc& doc, const QJsonObject& params)
{
    const QString field = typedText(params, "field");
    if (!field.isEmpty() && field != u"cena")
        throw HttpError(400, QStringLiteral("Dokument nema polje cene ") + field + u'.');
    const QString list = chosenList(params);
    const ListTarget target = listTarget(ctx, db, list);
    const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
    const QString group = typedText(params, "goods_type");
    QMap<QString, ListPrice> prices;
    for (const Item& it : documentItems(db, doc)) {
        const QString code = it.sifra.trimmed();
        if (code.isEmpty())
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, TRIM(grupa) FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty() || (!group.isEmpty() && a[0][1] != group))
            continue;
        const ZuvNumber price = scaledBy(params, robDecimal(it.cena), k).round(kPricePlaces);
        if (price <= ZuvNumber::fromInt(0))
            continue;
        const QString text = price.fixed(kPricePlaces);
        const auto seen = prices.constFind(code);
        if (seen != prices.constEnd() && seen->cena != text)
            throw HttpError(409, QStringLiteral("Artikal ") + code + QStringLiteral(" ima u dokumentu različite cene (stavke ")
                                     + QString::number(seen->rbr) + QStringLiteral(" i ") + QString::number(it.rbr)
                                     + QStringLiteral("); cenovnik može dobiti samo jednu."));
        prices.insert(code, {a[0][0], text, it.rbr});
    }
    Plan plan;
    plan.preview = {{"count", int(prices.size())}, {"price_list", list}};
    plan.state = docState(doc) + QStringList{list};
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        plan.state.append(it.key() + u'|' + it->cena + u'|' + listPrice(db, list, it.key()).value_or(QStringLiteral("-")));
    plan.apply = [&db, target, prices] {
        if (target.sifoj.isEmpty()) {
            // One revision for the whole export: the clients' copies of the goods list follow it.
            const qint64 rev = ServerState::nextRevision(db);
            sql::Statement update(db, QStringLiteral("UPDATE s_roba SET cena = ?, dt_last = ?, _rev = ? WHERE sifra = ?"));
            for (const ListPrice& p : prices) {
                update.bindAll({p.cena, robStamp(), rev, p.sifra});
                update.exec();
            }
        } else {
            ensurePosTables(db);
            for (const ListPrice& p : prices) {
                if (db.execute(QStringLiteral("UPDATE pos_prices SET cena = ? WHERE sifoj = ? AND TRIM(sifra) = TRIM(?)"), {p.cena, target.sifoj, p.sifra}) == 0)
                    db.execute(QStringLiteral("INSERT INTO pos_prices(sifoj, sifra, cena) VALUES(?,?,?)"), {target.sifoj, p.sifra, p.cena});
            }
        }
        return QJsonObject{{"count", int(prices.size())}, {"price_list", target.code}};
    };
    return plan;
}

// ---- levelling: the book price of a warehouse's stock brought to another price ----

// What a levelling item carries besides its quantity (the stock) and price (the new one): the book
// price it replaces and the amount by which the stock's value changes, which the posting reads as
// IZN_NIV. The item's description says both, unless the operator wrote one of his own.
QString levellingExtra(const QString& stored, const ZuvNumber& oldPrice, const ZuvNumber& amount)
{
    QJsonObject extra = QJsonDocument::fromJson(stored.toUtf8()).object();
    extra.insert(QStringLiteral("stara_cena"), exactAmount(oldPrice, kPricePlaces));
    extra.insert(QStringLiteral("izn_niv"), exactAmount(amount, kPricePlaces));
    const QString opis = extra.value(QStringLiteral("opis")).toString();
    const QString ours = QStringLiteral("Stara cena ");
    if (opis.isEmpty() || opis.startsWith(ours))
        extra.insert(QStringLiteral("opis"), ours + oldPrice.fixed(kPricePlaces) + QStringLiteral(", nivelacija ") + amount.fixed(kPricePlaces));
    return QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
}

// The levelling of the document's warehouse as of the chosen day, over the officialized documents:
// every article whose book price differs from the chosen one (or whose stock value does not match
// it) gets an item with its stock, the new price, the old one and the difference in value. An
// article already in the document has its item computed again; the others are added.
void planLevelling(sql::Database& db, const Doc& doc, const QList<Item>& items, const QJsonObject& params, QList<ItemChange>& changes,
                   QList<NewItem>& added)
{
    if (!isLevelling(doc.vrsta))
        throw HttpError(400, QStringLiteral("Obračun razlike u ceni formira se samo u dokumentu nivelacije (vrsta N)."));
    const QString source = typedText(params, "price_source");
    if (source.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite cenu na koju se izravnava knjigovodstvena cena."));
    const QString list = source == u"list" ? chosenList(params) : QString();
    const QString typedDay = typedText(params, "as_of");
    const QDate day = robParseDate(typedDay);
    if (!typedDay.isEmpty() && !day.isValid())
        throw HttpError(400, QStringLiteral("Stanje na dan: neispravan datum ") + typedDay + u'.');
    // Services keep no stock: only goods are levelled.
    if (typedText(params, "article_kind") == u"U")
        return;
    const bool zeroStock = params.value(QStringLiteral("include_zero_stock")).toBool(true);
    const QMap<QString, StockMove> moves = warehouseMoves(
        db, {doc.sifoj, {}, day.isValid() ? day.toString(Qt::ISODate) : QString(), typedText(params, "sifra_od"), typedText(params, "sifra_do"), false});
    QHash<QString, int> present;
    for (const Item& it : items)
        if (!present.contains(it.sifra.trimmed()))
            present.insert(it.sifra.trimmed(), it.rbr);
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        const ZuvNumber stock = it->stock();
        if (stock.isZero() && !zeroStock)
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        const std::optional<QString> chosen = source == u"list" ? listPrice(db, list, it.key()) : sourcePrice(db, source, doc, it.key());
        if (!chosen)
            continue;
        const ZuvNumber newPrice = robDecimal(*chosen).round(kPricePlaces);
        const ZuvNumber value = it->value.round(kPricePlaces);
        const ZuvNumber oldPrice = stock.isZero() ? robDecimal(it->lastIn.isEmpty() ? a[0][3] : it->lastIn).round(kPricePlaces)
                                                  : (value / stock).round(kPricePlaces);
        // After the levelling the stock is worth exactly its quantity at the new price.
        const ZuvNumber amount = (stock * newPrice).round(kPricePlaces) - value;
        if (amount.isZero() && newPrice == oldPrice)
            continue;
        const QString quantity = stock.round(kQuantityPlaces).fixed(kQuantityPlaces);
        const QString price = newPrice.fixed(kPricePlaces);
        if (const auto rbr = present.constFind(it.key()); rbr != present.constEnd()) {
            const QString stored = db.scalar(QStringLiteral("SELECT extra FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                             {doc.vrsta, doc.sifoj, doc.broj, *rbr});
            changes.append({*rbr, quantity, price, QStringLiteral("0"), levellingExtra(stored, oldPrice, amount)});
        } else {
            added.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), quantity, price, a[0][4].trimmed(), a[0][5].trimmed(),
                          levellingExtra({}, oldPrice, amount)});
        }
    }
}

// What the article shows per warehouse it moved in: its code and name, what came in and went out,
// the stock of officialized documents, its price and the date of its last receipt.
QJsonArray articleSections(RequestContext& ctx, sql::Database& db, const QString& sifra)
{
    const auto article = db.query(QStringLiteral("SELECT naziv, jm, cena FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {sifra});
    QJsonArray sections;
    for (const QStringList& w : db.query(QStringLiteral("SELECT DISTINCT s.sifoj FROM rob_stavke s WHERE TRIM(s.sifra) = ? ORDER BY s.sifoj"), {sifra})) {
        if (warehouseBanned(ctx, db, w[0]))
            continue;
        ZuvNumber in = ZuvNumber::fromInt(0), out = ZuvNumber::fromInt(0), booked = ZuvNumber::fromInt(0);
        QString lastIn;
        for (const QStringList& m : db.query(QStringLiteral("SELECT COALESCE(k.smer, 'I'), s.kolicina, d.status, d.datum, d.vrsta FROM rob_stavke s "
                                                            "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                            "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta WHERE TRIM(s.sifra) = ? AND s.sifoj = ?"),
                                             {sifra, w[0]})) {
            if (isLevelling(m[4]))
                continue; // a levelling changes the price, not the quantity
            const ZuvNumber q = robDecimal(m[1]);
            const bool incoming = m[0] == u"U";
            (incoming ? in : out) = (incoming ? in : out) + q;
            if (!m[2].trimmed().isEmpty())
                booked = incoming ? booked + q : booked - q;
            if (incoming && m[3] > lastIn)
                lastIn = m[3];
        }
        const auto number = [](const ZuvNumber& n) { return QJsonValue(n.toDouble()); };
        QJsonArray rows{QJsonObject{{"label", "Šifra"}, {"value", sifra}},
                        QJsonObject{{"label", "Naziv"}, {"value", article.isEmpty() ? QString() : article[0][0].trimmed()}},
                        QJsonObject{{"label", "Jedinica mere"}, {"value", article.isEmpty() ? QString() : article[0][1].trimmed()}},
                        QJsonObject{{"label", "Ulaz"}, {"value", number(in)}},
                        QJsonObject{{"label", "Izlaz"}, {"value", number(out)}},
                        QJsonObject{{"label", "Proknjiženo stanje"}, {"value", number(booked)}},
                        QJsonObject{{"label", "Planska cena"}, {"value", number(robDecimal(article.isEmpty() ? QString() : article[0][2]))}},
                        QJsonObject{{"label", "Datum poslednjeg ulaza"}, {"value", lastIn.isEmpty() ? QJsonValue() : QJsonValue(lastIn)}}};
        sections.append(QJsonObject{{"mag", w[0].trimmed()}, {"rows", rows}});
    }
    return sections;
}

Reply itemInfo(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
    const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
    if (action == u"defaults") {
        return Reply::ok({{"price_columns", itemPriceColumns()},
                          {"linear_price_columns", itemPriceColumns()},
                          {"discount", "0"},
                          {"date", doc.datum},
                          {"price_column", "0"},
                          {"stock_mag", doc.sifoj},
                          {"foreign_price", false}});
    }
    if (action == u"price_lists")
        return Reply::ok({{"rows", priceLists(db)}});
    if (action == u"barcode") {
        const QString code = ctx.bodyString(QStringLiteral("barcode")).trimmed();
        if (code.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite bar kod."));
        const auto rows = db.query(QStringLiteral("SELECT s.rbr FROM rob_stavke s JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) "
                                                  "WHERE s.vrsta = ? AND s.sifoj = ? AND s.broj = ? AND r.barkod <> '' AND r.barkod = ? "
                                                  "ORDER BY s.rbr LIMIT 1"),
                                   {doc.vrsta, doc.sifoj, doc.broj, code});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("U dokumentu nema stavke sa bar kodom ") + code + u'.');
        return Reply::ok({{"rbr", rows[0][0].toInt()}});
    }
    if (action == u"general_all") {
        const int rbr = ctx.body().value(QStringLiteral("selected_rbr")).toVariant().toInt();
        const QString sifra = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                        {doc.vrsta, doc.sifoj, doc.broj, rbr});
        if (sifra.isNull())
            throw HttpError(400, QStringLiteral("Odaberite stavku dokumenta."));
        return Reply::ok({{"sections", articleSections(ctx, db, sifra)}});
    }
    throw HttpError(400, QStringLiteral("Nepoznata vrsta podataka o stavkama: ") + action + u'.');
}

Reply itemOperation(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
        const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
        const QJsonObject params = ctx.bodyObject(QStringLiteral("parameters"));
        if (action == u"price_export")
            return priceExport(ctx, db, doc, params);
        const Order order = findOrder(ctx, db, QJsonObject{{"VNAL", doc.vnal}, {"NALOG", doc.nalog}});
        requireUnofficial(order);
        if (!doc.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen dokument ") + documentWord(doc) + QStringLiteral(" se ne može menjati."));
        const int selected = ctx.body().value(QStringLiteral("selected_rbr")).toVariant().toInt();
        const QList<Item> items = documentItems(db, doc);
        QList<ItemChange> changes;
        QList<NewItem> added;
        const auto scaled = [&params](const ZuvNumber& value, const ZuvNumber& by) { return scaledBy(params, value, by); };
        if (action == u"quantity") {
            const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
            for (const Item& it : items)
                changes.append({it.rbr, scaled(robDecimal(it.kolicina), k).round(kQuantityPlaces).fixed(kQuantityPlaces), {}, {}});
        } else if (action == u"price") {
            const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"));
            const ZuvNumber amount = typedNumber(params, "amount", QStringLiteral("Iznos"));
            const QString basis = typedText(params, "price_source");
            if (k != ZuvNumber::fromInt(0) && amount != ZuvNumber::fromInt(0))
                throw HttpError(400, QStringLiteral("Unesite koeficijent ili iznos, ne oba."));
            for (const Item& it : items) {
                ZuvNumber base = robDecimal(it.cena);
                if (!basis.isEmpty() && basis != u"entered") {
                    const std::optional<QString> p = sourcePrice(db, basis, doc, it.sifra);
                    base = robDecimal(p.value_or(it.cena));
                }
                const ZuvNumber price = k != ZuvNumber::fromInt(0) ? scaled(base, k) : base + amount;
                changes.append({it.rbr, {}, price.round(kPricePlaces).fixed(kPricePlaces), {}});
            }
        } else if (action == u"price_import") {
            const QString source = typedText(params, "price_source");
            const QString list = typedText(params, "price_list");
            const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
            for (const Item& it : items)
                if (const std::optional<QString> p = source == u"list" ? listPrice(db, list, it.sifra) : sourcePrice(db, source, doc, it.sifra))
                    changes.append({it.rbr, {}, scaled(robDecimal(*p), k).round(kPricePlaces).fixed(kPricePlaces), {}});
        } else if (action == u"discount_delta") {
            const ZuvNumber delta = typedNumber(params, "delta", QStringLiteral("Promena rabata"));
            for (const Item& it : items) {
                ZuvNumber r = robDecimal(it.rabat) + delta;
                // A discount stays between none and the whole price.
                r = r < ZuvNumber::fromInt(0) ? ZuvNumber::fromInt(0) : r > ZuvNumber::fromInt(100) ? ZuvNumber::fromInt(100) : r;
                changes.append({it.rbr, {}, {}, placesText(r, 2, kDiscountPlaces)});
            }
        } else if (action == u"discount_amount") {
            if (params.value(QStringLiteral("second")).toBool())
                throw HttpError(400, QStringLiteral("Stavke ovog dokumenta nemaju rabat II."));
            const ZuvNumber amount = typedNumber(params, "amount", QStringLiteral("Iznos rabata za raspodelu"));
            QList<ZuvNumber> values;
            ZuvNumber total = ZuvNumber::fromInt(0);
            for (const Item& it : items) {
                values.append(itemValue(it));
                total = total + values.last();
            }
            if (total <= ZuvNumber::fromInt(0))
                throw HttpError(400, QStringLiteral("Dokument nema vrednost na koju bi se rabat rasporedio."));
            if (amount < ZuvNumber::fromInt(0) || amount.round(2) > total)
                throw HttpError(400, QStringLiteral("Iznos rabata mora biti između 0 i vrednosti dokumenta ") + total.fixed(2) + u'.');
            const QStringList percents = distributedDiscounts(values, total, amount.round(2));
            for (qsizetype i = 0; i < items.size(); ++i)
                changes.append({items[i].rbr, {}, {}, percents[i]});
        } else if (action == u"round_price") {
            const int places = int(typedNumber(params, "decimals", QStringLiteral("Broj decimala")).toInt());
            if (places < 0 || places > 4)
                throw HttpError(400, QStringLiteral("Broj decimala mora biti od 0 do 4."));
            for (const Item& it : items)
                changes.append({it.rbr, {}, robDecimal(it.cena).round(places).fixed(std::max(places, kPricePlaces)), {}});
        } else if (action == u"copy_fields") {
            const Item& from = selectedItem(items, selected);
            const QJsonArray fields = params.value(QStringLiteral("fields")).toArray();
            if (fields.isEmpty())
                throw HttpError(400, QStringLiteral("Označite makar jedno polje za kopiranje."));
            bool discount = false;
            QStringList extraKeys;
            for (const QJsonValue& f : fields) {
                const QString code = f.toString().trimmed().toUpper();
                if (code == u"RABAT")
                    discount = true;
                else if (const char* key = copiedExtraKey(code))
                    extraKeys.append(QString::fromLatin1(key));
                else
                    throw HttpError(400, QStringLiteral("Stavke ovog dokumenta nemaju polje ") + f.toString() + u'.');
            }
            const QHash<int, QJsonObject> extras = itemExtras(db, doc);
            const QJsonObject source = extras.value(from.rbr);
            for (const Item& it : items) {
                if (it.rbr == from.rbr)
                    continue;
                std::optional<QString> extra;
                if (!extraKeys.isEmpty()) {
                    // The value travels as the source item holds it, its type with it; a value the
                    // source lacks is taken away from the others too.
                    QJsonObject target = extras.value(it.rbr);
                    for (const QString& key : extraKeys) {
                        if (source.contains(key))
                            target.insert(key, source.value(key));
                        else
                            target.remove(key);
                    }
                    extra = QString::fromUtf8(QJsonDocument(target).toJson(QJsonDocument::Compact));
                }
                changes.append({it.rbr, {}, {}, discount ? std::optional<QString>(from.rabat) : std::nullopt, extra});
            }
        } else if (action == u"from_goods") {
            added = articlesToAdd(db, params);
        } else if (action == u"bom") {
            const QString product = typedText(params, "product");
            if (product.isEmpty())
                throw HttpError(400, QStringLiteral("Unesite šifru gotovog proizvoda."));
            added = materialsOf(db, product, typedNumber(params, "quantity", QStringLiteral("Količina gotovog proizvoda"), QStringLiteral("1")));
        } else if (action == u"from_stock") {
            added = stockToAdd(ctx, db, params);
        } else if (action == u"stock_order") {
            if (!params.value(QStringLiteral("selection")).isArray()) {
                // The first preview only offers the articles to pick from.
                Plan offer;
                const QJsonArray candidates = stockCandidates(ctx, db, params);
                offer.preview = {{"count", int(candidates.size())}, {"candidates", candidates}};
                offer.state = docState(doc);
                offer.apply = [] () -> QJsonObject { throw HttpError(400, QStringLiteral("Izaberite artikle porudžbine.")); };
                return offer;
            }
            added = selectedArticles(db, params.value(QStringLiteral("selection")).toArray());
        } else if (action == u"level") {
            planLevelling(db, doc, items, params, changes, added);
        } else {
            throw HttpError(400, QStringLiteral("Nepoznata operacija nad stavkama: ") + action + u'.');
        }
        Plan plan;
        plan.preview = {{"count", int(changes.size() + added.size())}};
        // What the operation computed from other documents is part of what the apply must find again.
        plan.state = docState(doc) + orderState(order) + itemsState(items);
        for (const ItemChange& c : changes)
            plan.state.append(QString::number(c.rbr) + u'|' + c.kolicina.value_or(QString()) + u'|' + c.cena.value_or(QString()) + u'|'
                              + c.rabat.value_or(QString()) + u'|' + c.extra.value_or(QString()));
        for (const NewItem& n : added)
            plan.state.append(n.sifra + u'|' + n.kolicina + u'|' + n.cena + u'|' + n.extra);
        plan.apply = [&db, doc, changes, added, items] {
            sql::Statement update(db, QStringLiteral("UPDATE rob_stavke SET kolicina = COALESCE(?, kolicina), cena = COALESCE(?, cena), "
                                                     "rabat = COALESCE(?, rabat), extra = COALESCE(?, extra) "
                                                     "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"));
            const auto bindOptional = [&update](int index, const std::optional<QString>& v) {
                if (v)
                    update.bind(index, *v);
                else
                    update.bindNull(index);
            };
            for (const ItemChange& c : changes) {
                bindOptional(1, c.kolicina);
                bindOptional(2, c.cena);
                bindOptional(3, c.rabat);
                bindOptional(4, c.extra);
                update.bind(5, doc.vrsta);
                update.bind(6, doc.sifoj);
                update.bind(7, doc.broj);
                update.bind(8, qint64(c.rbr));
                update.exec();
            }
            int rbr = items.isEmpty() ? 0 : items.last().rbr;
            sql::Statement insert(db, QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, "
                                                     "porez, tbr, extra) VALUES(?,?,?,?,?,?,?,?,?,'0',?,?,?)"));
            for (const NewItem& n : added) {
                insert.bindAll({doc.vrsta, doc.sifoj, doc.broj, ++rbr, n.sifra, n.naziv, n.jm, n.kolicina, n.cena, n.porez, n.tbr, n.extra});
                insert.exec();
            }
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                       {doc.vrsta, doc.sifoj, doc.broj});
            return QJsonObject{{"count", int(changes.size() + added.size())}};
        };
        return plan;
    });
}

// ---- unposting an officialized order, with the financial order it was posted into ----

// The documents that may not go back with the order: those already sent on as a fiscal receipt
// or an e-invoice.
QString unpostBlocker(sql::Database& db, const QString& vnal, const QString& nalog)
{
    const auto rows = db.query(QStringLiteral("SELECT vrsta, sifoj, broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ? AND "
                                              "(TRIM(fiscal_number) <> '' OR sef_linked <> 0) ORDER BY vrsta, sifoj, broj LIMIT 1"),
                               {vnal, nalog});
    if (rows.isEmpty())
        return {};
    return QStringLiteral("Dokument ") + rows[0][0] + u' ' + rows[0][1].trimmed() + u'/' + rows[0][2].trimmed()
           + QStringLiteral(" je fiskalizovan ili povezan sa eFakturom; dokumenta ostaju ozvaničena.");
}

// POST /rob/nalozi/razvanicenje {vnal, nalog, preview | documents, expected_fin_vnal}: the preview
// says whether the documents may go back too and which financial kind the order was posted into;
// the apply opens the order (and, when asked, its documents) and deletes its financial order in
// one transaction, refused when the financial kind is no longer the one the preview named.
Reply unpostOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const auto [vnal, nalog] = requestedOrder(ctx, true);
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    const QString status = orderStatus(db, vnal, nalog);
    if (status != u"*" && status != u"û")
        throw HttpError(409, QStringLiteral("Nalog nije ozvaničen."));
    ensureRobPostingTables(db);
    // The lines go back by the posting that wrote them, whatever kind they were booked into and
    // whatever other goods kind shares that kind; an order closed before postings were kept on
    // it takes back the lines of its own documents.
    const QString posting =
        db.scalar(QStringLiteral("SELECT priprema FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).trimmed();
    const QString ownLines = posting.isEmpty()
        ? QStringLiteral("TRIM(nalog) = ? AND vd_rob IN (SELECT vrsta || sifoj || broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ?)")
        : QStringLiteral("priprema = ? AND TRIM(nalog) = ?");
    const QVariantList ownArgs = posting.isEmpty() ? QVariantList{nalog, vnal, nalog} : QVariantList{posting, nalog};
    QString finVnal = db.scalar(QStringLiteral("SELECT TRIM(vnal) FROM fin_glk WHERE ") + ownLines + QStringLiteral(" LIMIT 1"), ownArgs);
    if (finVnal.isEmpty())
        finVnal = db.scalar(QStringLiteral("SELECT vnal_glk FROM rob_vnal_glk WHERE vnal = ?"), {vnal}).trimmed();
    const QString blocker = unpostBlocker(db, vnal, nalog);
    if (ctx.bodyBool(QStringLiteral("preview"))) {
        QJsonObject reply{{"can_documents", blocker.isEmpty()}, {"document_reason", blocker}};
        reply.insert(QStringLiteral("fin_vnal"), finVnal.isEmpty() ? QJsonValue() : QJsonValue(finVnal));
        return Reply::ok(reply);
    }
    if (ctx.body().contains(QStringLiteral("expected_fin_vnal"))
        && ctx.body().value(QStringLiteral("expected_fin_vnal")).toVariant().toString().trimmed() != finVnal)
        throw HttpError(409, QStringLiteral("Veza naloga sa finansijskim knjigovodstvom je promenjena posle pregleda. Pokrenite ponovo."));
    const bool documents = ctx.bodyBool(QStringLiteral("documents"));
    if (documents && !blocker.isEmpty())
        throw HttpError(409, blocker);
    const int deleted = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE ") + ownLines, ownArgs).toInt();
    db.execute(QStringLiteral("DELETE FROM fin_glk WHERE ") + ownLines, ownArgs);
    db.execute(QStringLiteral("UPDATE rob_nalog_stat SET status = '', priprema = '' WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    if (documents)
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '', revision = revision + 1 WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    tx.commit();
    return Reply::ok({{"ok", true}, {"financial_deleted", deleted > 0}, {"fin_vnal", finVnal}, {"documents", documents}});
}

// ---- the balance of a document's partner on the ledger ----

// POST /fin/partner/stanje-dokumenta {source}: the partner of the goods document and, per account,
// what the officialized financial orders of the year hold for it; summed exactly, sent as decimal
// text with two decimals as every amount of the server.
Reply partnerBalance(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
    const QString partner = doc.sifpp.trimmed();
    if (partner.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument ") + documentWord(doc) + QStringLiteral(" nema poslovnog partnera."));
    ensureRobPostingTables(db);
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> sums;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE TRIM(subanal) = ? AND TRIM(status) <> ''"),
                                         {partner})) {
        auto& [dug, pot] = sums[r[0]];
        dug = dug + robDecimal(r[1]);
        pot = pot + robDecimal(r[2]);
    }
    const auto number = [](const ZuvNumber& n) { return QJsonValue(n.round(2).fixed(2)); };
    QJsonArray rows;
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        const auto& [dug, pot] = it.value();
        rows.append(QJsonObject{{"konto", it.key()},
                                {"naziv", db.scalar(QStringLiteral("SELECT naziv FROM s_kp WHERE TRIM(sifra) = ?"), {it.key()}).trimmed()},
                                {"duguje", number(dug)},
                                {"potrazuje", number(pot)},
                                {"saldo", number(dug - pot)}});
    }
    return Reply::ok({{"partner", partner},
                      {"naziv", db.scalar(QStringLiteral("SELECT naziv FROM s_pp WHERE TRIM(sifra) = ?"), {partner}).trimmed()},
                      {"pos_god", ctx.posGod},
                      {"rows", rows}});
}

// ---- the link rules of goods documents to e-invoices, e-dispatch notes and fiscal receipts ----

const char* const kEracTypes[][2] = {{"380", "Faktura"}, {"381", "Knjižno odobrenje"}, {"383", "Knjižno zaduženje"}, {"386", "Avansna faktura"}};
// A fiscal receipt type is its kind and, after ":", 0 for a sale and 1 for a refund.
const char* const kFiscalTypes[][2] = {{"P:0", "Promet — prodaja"}, {"P:1", "Promet — refundacija"}, {"A:0", "Avans — prodaja"},
                                       {"A:1", "Avans — refundacija"}};

QJsonObject linkRule(const char* vrsta, const char* sign, bool onlyM, const char* erac, bool zeva, const char* fiscal)
{
    return {{"vrsta", vrsta}, {"sign", sign}, {"only_m", onlyM}, {"erac", erac}, {"zeva", zeva}, {"fiscal", fiscal}};
}

// The two proposed rule sets: the usual one, and the same with refunds and credit notes.
QJsonObject linkPresets()
{
    const QJsonArray usual{linkRule("FAK", "+", false, "380", true, ""), linkRule("OTP", "+", false, "", true, ""),
                           linkRule("MP", "+", true, "", false, "P:0")};
    QJsonArray withReturns = usual;
    withReturns.append(linkRule("FAK", "-", false, "381", false, ""));
    withReturns.append(linkRule("MP", "-", true, "", false, "P:1"));
    return {{"1", usual}, {"2", withReturns}};
}

void ensureLinkTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_document_links(id INTEGER PRIMARY KEY CHECK(id = 1), rules TEXT NOT NULL, "
                              "revision INTEGER NOT NULL)"));
}

Reply readLinks(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureLinkTable(db);
    const auto stored = db.query(QStringLiteral("SELECT rules, revision FROM rob_document_links WHERE id = 1"));
    QJsonArray catalog;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
        catalog.append(QJsonObject{{"vrsta", r[0]}, {"naziv", r[1]}});
    QJsonObject erac, fiscal;
    for (const auto& t : kEracTypes)
        erac.insert(QString::fromLatin1(t[0]), QString::fromUtf8(t[1]));
    for (const auto& t : kFiscalTypes)
        fiscal.insert(QString::fromLatin1(t[0]), QString::fromUtf8(t[1]));
    const QJsonObject presets = linkPresets();
    return Reply::ok({{"rules", stored.isEmpty() ? presets.value(QStringLiteral("1")).toArray()
                                                 : QJsonDocument::fromJson(stored[0][0].toUtf8()).array()},
                      {"catalog", catalog},
                      {"presets", presets},
                      {"erac", erac},
                      {"fiscal", fiscal},
                      {"revision", stored.isEmpty() ? QStringLiteral("0") : stored[0][1]}});
}

// A save replaces the firm year's rules over the revision it read; only the supervisor sets them.
Reply saveLinks(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Samo supervizor menja veze dokumenata."));
    sql::Database& db = goodsDb(ctx);
    ensureLinkTable(db);
    sql::Transaction tx(db);
    const QString current = db.scalar(QStringLiteral("SELECT revision FROM rob_document_links WHERE id = 1"));
    const QString seen = ctx.body().value(QStringLiteral("revision")).toVariant().toString().trimmed();
    if (seen != (current.isEmpty() ? QStringLiteral("0") : current))
        throw HttpError(409, QStringLiteral("Pravila je u međuvremenu promenio drugi operater. Zatvorite dijalog i otvorite ga ponovo."));
    const QJsonValue rulesValue = ctx.body().value(QStringLiteral("rules"));
    if (!rulesValue.isArray())
        throw HttpError(400, QStringLiteral("Nedostaje lista pravila."));
    QSet<QString> kinds, eracCodes, fiscalCodes;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta FROM rob_vrste_dok")))
        kinds.insert(r[0]);
    for (const auto& t : kEracTypes)
        eracCodes.insert(QString::fromLatin1(t[0]));
    for (const auto& t : kFiscalTypes)
        fiscalCodes.insert(QString::fromLatin1(t[0]));
    QJsonArray rules;
    int n = 0;
    for (const QJsonValue& v : rulesValue.toArray()) {
        ++n;
        const QJsonObject r = v.toObject();
        const QString where = QStringLiteral("Pravilo ") + QString::number(n) + QStringLiteral(": ");
        const QString vrsta = r.value(QStringLiteral("vrsta")).toString().trimmed();
        const QString sign = r.value(QStringLiteral("sign")).toString();
        const QString erac = r.value(QStringLiteral("erac")).toString().trimmed();
        const QString fiscal = r.value(QStringLiteral("fiscal")).toString().trimmed();
        if (!kinds.contains(vrsta))
            throw HttpError(400, where + QStringLiteral("nepoznat dokument ") + vrsta + u'.');
        if (sign != u"+" && sign != u"-")
            throw HttpError(400, where + QStringLiteral("znak mora biti + ili -."));
        if (!erac.isEmpty() && !eracCodes.contains(erac))
            throw HttpError(400, where + QStringLiteral("nepoznat tip eRačuna ") + erac + u'.');
        if (!fiscal.isEmpty() && !fiscalCodes.contains(fiscal))
            throw HttpError(400, where + QStringLiteral("nepoznat tip fiskalnog računa ") + fiscal + u'.');
        rules.append(QJsonObject{{"vrsta", vrsta}, {"sign", sign}, {"only_m", r.value(QStringLiteral("only_m")).toBool()},
                                 {"erac", erac}, {"zeva", r.value(QStringLiteral("zeva")).toBool()}, {"fiscal", fiscal}});
    }
    const qint64 revision = (current.isEmpty() ? 0 : current.toLongLong()) + 1;
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_document_links(id, rules, revision) VALUES(1, ?, ?)"),
               {QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)), revision});
    tx.commit();
    return Reply::ok({{"revision", QString::number(revision)}, {"count", int(rules.size())}});
}

// ---- a goods document handed to the point of sale as a receipt ----

QStringList ownCashes(sql::Database& db, const QString& operId)
{
    QStringList cashes;
    for (const QStringList& row : db.query(QStringLiteral("SELECT cash_auto FROM pos_oper_cash WHERE oper_id = ?"), {operId}))
        cashes.append(row[0]);
    return cashes;
}

// The registers the operator may use, like the point of sale's own receipts.
sql::Database& posGoodsDb(RequestContext& ctx, bool writes)
{
    if (writes)
        ctx.requireWritable(QStringLiteral("K"));
    else if (!ctx.access.apl.contains(u'K'))
        throw HttpError(403, QStringLiteral("Nemate pravo na kasu."));
    sql::Database& db = goodsDb(ctx);
    ensurePosTables(db);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_pos_links(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, "
                              "pos_id TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(vrsta, sifoj, broj))"));
    return db;
}

Doc bodyDocument(RequestContext& ctx, sql::Database& db)
{
    return findDocument(ctx, db, QJsonObject{{"VRSTA", ctx.bodyString(QStringLiteral("vrsta"))},
                                             {"SIFOJ", ctx.bodyString(QStringLiteral("sifoj"))},
                                             {"BROJ", ctx.bodyString(QStringLiteral("broj"))}});
}

// The link rule of the document's kind, from the stored rules or the usual proposal.
QJsonObject fiscalRule(sql::Database& db, const QString& vrsta)
{
    ensureLinkTable(db);
    const QString stored = db.scalar(QStringLiteral("SELECT rules FROM rob_document_links WHERE id = 1"));
    const QJsonArray rules = stored.isNull() ? linkPresets().value(QStringLiteral("1")).toArray() : QJsonDocument::fromJson(stored.toUtf8()).array();
    for (const QJsonValue& r : rules)
        if (r.toObject().value(QStringLiteral("vrsta")).toString() == vrsta && !r.toObject().value(QStringLiteral("fiscal")).toString().isEmpty())
            return r.toObject();
    return {};
}

bool receiptSigned(sql::Database& db, const QString& posId)
{
    return !db.query(QStringLiteral("SELECT 1 FROM pos_signed WHERE pos_id = ?"), {posId}).isEmpty();
}

Reply fromRobOptions(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, false);
    const Doc doc = bodyDocument(ctx, db);
    QJsonObject reply{{"rule", fiscalRule(db, doc.vrsta)}};
    const auto link = db.query(QStringLiteral("SELECT pos_id, revision FROM rob_pos_links WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {doc.vrsta, doc.sifoj, doc.broj});
    if (!link.isEmpty()) {
        const bool changed = link[0][1] != doc.revision;
        reply.insert(QStringLiteral("pos_id"), link[0][0]);
        reply.insert(QStringLiteral("source_changed"), changed);
        reply.insert(QStringLiteral("source_message"), changed ? QStringLiteral("Robni dokument ") + documentWord(doc)
                                                                     + QStringLiteral(" je izmenjen posle pripreme računa.")
                                                               : QString());
        reply.insert(QStringLiteral("can_cancel"), !receiptSigned(db, link[0][0]));
    }
    const QStringList own = ownCashes(db, ctx.operId);
    QJsonArray cashes;
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, kasa_id, naziv FROM pos_cash WHERE sifoj = ? ORDER BY kasa_id"), {doc.sifoj}))
        if (own.contains(r[0]))
            cashes.append(QJsonObject{{"auto", r[0].toLongLong()}, {"kasa_id", r[1]}, {"naziv", r[2]}});
    QJsonArray days;
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, nalog, datum FROM pos_days WHERE TRIM(status) = '' ORDER BY datum DESC, auto DESC")))
        days.append(QJsonObject{{"auto", r[0].toLongLong()}, {"nalog", r[1]}, {"datum", r[2]}});
    reply.insert(QStringLiteral("cashes"), cashes);
    reply.insert(QStringLiteral("days"), days);
    return Reply::ok(reply);
}

// A receipt of the document's items and description on one of the operator's registers of its
// warehouse, in the chosen journal or a new one of today; the document stays linked to it.
Reply fromRobPrepare(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, true);
    sql::Transaction tx(db);
    const Doc doc = bodyDocument(ctx, db);
    if (!db.query(QStringLiteral("SELECT 1 FROM rob_pos_links WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {doc.vrsta, doc.sifoj, doc.broj}).isEmpty())
        throw HttpError(409, QStringLiteral("Račun je već pripremljen iz ovog dokumenta."));
    const QString cash = ctx.body().value(QStringLiteral("cash_auto")).toVariant().toString();
    if (db.query(QStringLiteral("SELECT 1 FROM pos_cash WHERE auto = ? AND sifoj = ?"), {cash, doc.sifoj}).isEmpty()
        || !ownCashes(db, ctx.operId).contains(cash))
        throw HttpError(403, QStringLiteral("Prodajno mesto nije dodeljeno operateru ili ne pripada magacinu dokumenta."));
    QString day = ctx.body().value(QStringLiteral("day_auto")).toVariant().toString();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (day.isEmpty()) {
        const qint64 nalog = db.scalar(QStringLiteral("SELECT IFNULL(MAX(nalog), 0) + 1 FROM pos_days")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO pos_days(nalog, datum) VALUES(?, ?)"), {nalog, today});
        day = db.scalar(QStringLiteral("SELECT last_insert_rowid()"));
    } else if (db.query(QStringLiteral("SELECT 1 FROM pos_days WHERE auto = ? AND TRIM(status) = ''"), {day}).isEmpty()) {
        throw HttpError(400, QStringLiteral("Dnevnik fiskalnih veza ne postoji ili je zaključen."));
    }
    const QString dayDate = db.scalar(QStringLiteral("SELECT datum FROM pos_days WHERE auto = ?"), {day});
    const QJsonObject rule = fiscalRule(db, doc.vrsta);
    const bool refund = rule.value(QStringLiteral("sign")).toString() == u"-" || rule.value(QStringLiteral("fiscal")).toString().endsWith(QStringLiteral(":1"));
    const qint64 number = db.scalar(QStringLiteral("SELECT IFNULL(MAX(broj), 0) + 1 FROM pos_receipts WHERE cash_auto = ?"), {cash}).toLongLong();
    const QString posId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString opis = db.scalar(QStringLiteral("SELECT text_m || text_m2 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                   {doc.vrsta, doc.sifoj, doc.broj});
    db.execute(QStringLiteral("INSERT INTO pos_receipts(pos_id, day_auto, cash_auto, broj, datum, status, fisk_tip, trans_tip, opis, sifpp, "
                              "source_document, oper_id) VALUES(?,?,?,?,?,'OPEN',0,?,?,?,1,?)"),
               {posId, day, cash, number, dayDate, refund ? 1 : 0, opis.trimmed(), doc.sifpp, ctx.operId});
    db.execute(QStringLiteral("INSERT INTO pos_lines(pos_id, rbr, sifra, naziv, kolicina, cena) SELECT ?, rbr, TRIM(sifra), naziv, kolicina, cena "
                              "FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
               {posId, doc.vrsta, doc.sifoj, doc.broj});
    db.execute(QStringLiteral("INSERT INTO rob_pos_links(vrsta, sifoj, broj, pos_id, revision) VALUES(?,?,?,?,?)"),
               {doc.vrsta, doc.sifoj, doc.broj, posId, doc.revision});
    tx.commit();
    return Reply::ok({{"pos_id", posId}});
}

// Unlinks a preparation that was not sent to the fiscal device; its receipt goes with it.
Reply fromRobCancel(RequestContext& ctx)
{
    sql::Database& db = posGoodsDb(ctx, true);
    sql::Transaction tx(db);
    const QString posId = ctx.bodyString(QStringLiteral("pos_id")).trimmed();
    const auto link = db.query(QStringLiteral("SELECT vnal FROM rob_pos_links l JOIN rob_dokumenti d ON d.vrsta = l.vrsta AND d.sifoj = l.sifoj "
                                              "AND d.broj = l.broj WHERE l.pos_id = ?"),
                               {posId});
    if (link.isEmpty())
        throw HttpError(400, QStringLiteral("Priprema računa ne postoji."));
    requireKind(ctx, link[0][0].trimmed());
    if (receiptSigned(db, posId))
        throw HttpError(409, QStringLiteral("Račun je već fiskalizovan; priprema se ne može odvezati."));
    // The cashier is told the preparation stays on record as cancelled: only the link goes.
    db.execute(QStringLiteral("UPDATE pos_receipts SET status = 'CANCELLED', revizija = revizija + 1 WHERE pos_id = ?"), {posId});
    db.execute(QStringLiteral("DELETE FROM rob_pos_links WHERE pos_id = ?"), {posId});
    tx.commit();
    return Reply::ok({{"ok", true}});
}

// ---- requisitions of materials and receipts of finished goods ----

void ensureRequisitionTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_trebovanje_template(id INTEGER PRIMARY KEY CHECK(id = 1), parameters TEXT NOT NULL, "
                              "revision INTEGER NOT NULL)"));
}

Reply readRequisitionTemplate(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureRequisitionTable(db);
    const auto rows = db.query(QStringLiteral("SELECT parameters, revision FROM rob_trebovanje_template WHERE id = 1"));
    if (rows.isEmpty())
        return Reply::ok({{"parameters", QJsonObject()}, {"revision", "0"}});
    return Reply::ok({{"parameters", QJsonDocument::fromJson(rows[0][0].toUtf8()).object()}, {"revision", rows[0][1]}});
}

// The firm's template is stored over the revision the dialog read.
Reply saveRequisitionTemplate(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    ensureRequisitionTable(db);
    sql::Transaction tx(db);
    const QString current = db.scalar(QStringLiteral("SELECT revision FROM rob_trebovanje_template WHERE id = 1"));
    if (ctx.body().value(QStringLiteral("revision")).toVariant().toString().trimmed() != (current.isNull() ? QStringLiteral("0") : current))
        throw HttpError(409, QStringLiteral("Šablon trebovanja je u međuvremenu promenjen. Otvorite dijalog ponovo."));
    const qint64 revision = current.toLongLong() + 1;
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_trebovanje_template(id, parameters, revision) VALUES(1, ?, ?)"),
               {QString::fromUtf8(QJsonDocument(ctx.bodyObject(QStringLiteral("parameters"))).toJson(QJsonDocument::Compact)), revision});
    tx.commit();
    return Reply::ok({{"revision", QString::number(revision)}});
}

// From the finished products of the source documents: the materials their bills of materials need
// out of the raw-material warehouse ("TRE") and the products received into the finished-goods
// warehouse ("PRI"), both new unofficial documents of the same order.
Reply requisition(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const QJsonObject source = ctx.bodyObject(QStringLiteral("source"));
        const Order order = findOrder(ctx, db, source);
        requireUnofficial(order);
        const Doc selected = findDocument(ctx, db, source);
        const QJsonObject params = ctx.bodyObject(QStringLiteral("parameters"));
        const auto warehouse = [&](const char* key, const QString& what) {
            const QString typed = params.value(QLatin1StringView(key)).toVariant().toString();
            const std::optional<QString> stored = storedWarehouse(db, typed);
            if (typed.trimmed().isEmpty() || !stored)
                throw HttpError(400, what + QStringLiteral(" ne postoji: ") + typed.trimmed() + u'.');
            requireWarehouse(ctx, db, *stored);
            return *stored;
        };
        const QString rawMag = warehouse("raw_mag", QStringLiteral("Magacin sirovina"));
        const QString productMag = warehouse("product_mag", QStringLiteral("Magacin gotovih proizvoda"));
        const bool withoutBom = params.value(QStringLiteral("include_without_bom")).toBool();
        QList<Doc> sources{selected};
        if (!ctx.bodyBool(QStringLiteral("single"))) {
            sources.clear();
            for (const QStringList& r : db.query(QStringLiteral("SELECT sifoj, broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ? AND vrsta = ? "
                                                                "ORDER BY sifoj, broj"),
                                                 {order.vnal, order.nalog, selected.vrsta}))
                sources.append(findDocument(ctx, db, QJsonObject{{"VRSTA", selected.vrsta}, {"SIFOJ", r[0]}, {"BROJ", r[1]}}));
        }
        QMap<QString, ZuvNumber> materials, products;
        QStringList state = orderState(order);
        for (const Doc& d : sources) {
            state += docState(d);
            for (const QStringList& it : db.query(QStringLiteral("SELECT TRIM(sifra), kolicina FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? "
                                                                 "ORDER BY rbr"),
                                                  {d.vrsta, d.sifoj, d.broj})) {
                const ZuvNumber qty = robDecimal(it[1]);
                const QJsonArray parts = QJsonDocument::fromJson(
                    db.scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {it[0]}).toUtf8()).array();
                if (parts.isEmpty() && !withoutBom)
                    continue;
                products[it[0]] = products.value(it[0], ZuvNumber::fromInt(0)) + qty;
                for (const QJsonValue& p : parts) {
                    const QString code = p.toObject().value(QStringLiteral("naziv")).toVariant().toString().trimmed();
                    const ZuvNumber each = robDecimal(p.toObject().value(QStringLiteral("kolicina")).toVariant().toString());
                    materials[code] = materials.value(code, ZuvNumber::fromInt(0)) + each * qty;
                }
            }
        }
        for (auto it = materials.begin(); it != materials.end(); ++it)
            state.append(it.key() + u'=' + it.value().toString());
        const QString treBroj = nextNumber(db, QStringLiteral("TRE"), rawMag);
        const QString priBroj = nextNumber(db, QStringLiteral("PRI"), productMag);
        QJsonArray proposed;
        if (!materials.isEmpty())
            proposed.append(QJsonObject{{"vrsta", "TRE"}, {"sifoj", rawMag}, {"count", int(materials.size())}});
        if (!products.isEmpty())
            proposed.append(QJsonObject{{"vrsta", "PRI"}, {"sifoj", productMag}, {"count", int(products.size())}});
        Plan plan;
        plan.preview = {{"source_count", int(sources.size())}, {"documents", proposed}, {"count", int(materials.size() + products.size())}};
        plan.state = state;
        plan.apply = [&db, order, selected, rawMag, productMag, treBroj, priBroj, materials, products] {
            QJsonArray formed;
            const auto form = [&](const QString& vrsta, const QString& sifoj, const QString& broj, const QMap<QString, ZuvNumber>& lines) {
                if (lines.isEmpty())
                    return;
                db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, brdok, status) VALUES(?,?,?,?,?,?,?, '')"),
                           {vrsta, sifoj, broj, order.vnal, order.nalog, selected.datum, selected.vrsta + u' ' + selected.broj.trimmed()});
                int rbr = 0;
                for (auto it = lines.begin(); it != lines.end(); ++it) {
                    const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
                    if (a.isEmpty())
                        throw HttpError(400, QStringLiteral("Artikal ") + it.key() + QStringLiteral(" ne postoji u šifarniku robe."));
                    db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, porez, tbr) "
                                              "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                               {vrsta, sifoj, broj, ++rbr, a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), it.value().round(kQuantityPlaces).fixed(kQuantityPlaces),
                                a[0][3].trimmed(), a[0][4].trimmed(), a[0][5].trimmed()});
                }
                formed.append(documentKey(vrsta, sifoj, broj));
            };
            form(QStringLiteral("TRE"), rawMag, treBroj, materials);
            form(QStringLiteral("PRI"), productMag, priBroj, products);
            return QJsonObject{{"documents", formed}};
        };
        return plan;
    });
}

} // namespace

ZUV_SERVER_ROUTES(rob_operations)
{
    routes.post(QStringLiteral("/rob/nalozi/storno"), Access::Firm, storno);
    routes.post(QStringLiteral("/rob/nalozi/operation"), Access::Firm, operation);
    routes.post(QStringLiteral("/rob/dokument/stavke/info"), Access::Firm, itemInfo);
    routes.post(QStringLiteral("/rob/nalozi/razvanicenje"), Access::Firm, unpostOrder);
    routes.post(QStringLiteral("/fin/partner/stanje-dokumenta"), Access::Firm, partnerBalance);
    routes.post(QStringLiteral("/rob/document-links/read"), Access::Firm, readLinks);
    routes.post(QStringLiteral("/rob/document-links/save"), Access::Firm, saveLinks);
    routes.get(QStringLiteral("/rob/trebovanje/template"), Access::Firm, readRequisitionTemplate);
    routes.post(QStringLiteral("/rob/trebovanje/template"), Access::Firm, saveRequisitionTemplate);
    routes.post(QStringLiteral("/rob/trebovanje"), Access::Firm, requisition, {Lane::Long, false});
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/options"), Access::Firm, fromRobOptions);
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/prepare"), Access::Firm, fromRobPrepare);
    routes.post(QStringLiteral("/auto-posting/pos/from-rob/cancel"), Access::Firm, fromRobCancel);
    routes.post(QStringLiteral("/rob/dokument/stavke/operation"), Access::Firm, itemOperation);
}

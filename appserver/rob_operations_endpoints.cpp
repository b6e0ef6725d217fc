// Goods operations that change many rows at once: storno of a document and the order and document
// operations (renumbering an order, converting, copying and moving a document). Each runs in two
// phases. The preview checks and computes the operation without changing goods data and hands out
// a token; the apply repeats the body with that token. The token is stored (as its digest) in the
// firm year's own database, bound to the operator, firm, year, route and the digest of the body,
// and to a fingerprint of the rows the operation reads: an apply whose rows changed meanwhile is
// refused, and each token works once. The apply is one transaction.

#include "appserver/rob_schema.h"
#include "appserver/rob_support.h"

#include "appserver/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

#include <functional>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// How long a preview may wait for its apply.
constexpr qint64 kTokenSeconds = 15 * 60;

void ensureTokenTable(sql::Database& db)
{
    // Only the digest of a token is stored, so the table's contents cannot be sent back as a
    // token. `expires_at` is in seconds since the epoch.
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
    // The body arrives by value, so the caller's request keeps its phase members. A preview with
    // `preview` true and its apply with `preview_token` thus give the same digest when the rest is
    // equal.
    body.remove(QStringLiteral("preview"));
    body.remove(QStringLiteral("preview_token"));
    return sha256(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString newToken()
{
    // 32 random bytes, written as 64 hex digits. The length is passed on explicitly because a zero
    // byte may occur in the middle.
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// What one operation would do: the preview's members, the state it was computed from, and the
// change itself (run inside the apply's transaction).
struct Plan
{
    // Sent to the client with the token added; it has no part in the fingerprint.
    QJsonObject preview;
    // Whatever the operation depends on must be listed here. A value left out may change between
    // preview and apply without the fingerprint showing it.
    QStringList state;
    // Called at most once, after the token and fingerprint have passed. A preview builds it too
    // but never runs it.
    std::function<QJsonObject()> apply;
};

QString fingerprint(const Plan& plan)
{
    // The separator keeps the limits between values: without it, "1","23" and "12","3" would both
    // join to "123" and give one digest.
    return sha256(plan.state.join(u'\x1f').toUtf8());
}

// Checks the token of an apply and uses it up; answers the fingerprint its preview saw. A token
// that is not the caller's, or a different request, leaves it in place; the owner's apply spends it.
QString consumeToken(RequestContext& ctx, sql::Database& db)
{
    const QString token = ctx.bodyString(QStringLiteral("preview_token")).trimmed();
    if (token.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje preview_token: pokrenite prvo pregled operacije."));
    // The lookup goes by digest, as the table does not hold the token itself.
    const QString hash = sha256(token.toUtf8());
    const auto rows = db.query(QStringLiteral("SELECT user_id, oper_id, firm_id, pos_god, route, body_digest, data_digest, expires_at "
                                              "FROM rob_operation_tokens WHERE token_hash = ?"),
                               {hash});
    if (rows.isEmpty())
        throw HttpError(409, QStringLiteral("Pregled operacije je već iskorišćen ili ne postoji. Pokrenite pregled ponovo."));
    const QStringList& r = rows[0];
    // The route is part of the binding, so a token from a storno preview does not work for the
    // other operations. This test comes before the delete, so a stranger's attempt cannot spend
    // the owner's token.
    if (r[0] != ctx.userId || r[1] != ctx.operId || r[2] != ctx.firmId || r[3] != ctx.posGod || r[4] != ctx.path())
        throw HttpError(403, QStringLiteral("Pregled operacije pripada drugom operateru, firmi ili godini."));
    // Also ahead of the delete: after a changed request the same token still works with the body
    // that was previewed.
    if (r[5] != bodyDigest(ctx.body()))
        throw HttpError(409, QStringLiteral("Zahtev se razlikuje od pregledanog. Pokrenite pregled ponovo."));
    // Deleted before the expiry test, so an expired token is gone after its first use as well. The
    // caller must commit even when this method throws after this point.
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
    // A request without `preview` set to true is an apply and needs a token.
    const bool preview = ctx.bodyBool(QStringLiteral("preview"));
    if (preview) {
        sql::Transaction tx(db);
        // The planner runs in the same transaction as the token insert, so a request it refuses
        // leaves no token behind.
        const Plan plan = planner(db);
        const QString token = newToken();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Each preview clears out expired tokens of the whole table, which keeps abandoned
        // previews from piling up.
        db.execute(QStringLiteral("DELETE FROM rob_operation_tokens WHERE expires_at < ?"), {now});
        // The token is valid for 900 seconds from `now`: issued at 1000, it still works at 1900
        // and is refused from 1901 on.
        db.execute(QStringLiteral("INSERT INTO rob_operation_tokens(token_hash, user_id, oper_id, firm_id, pos_god, route, body_digest, "
                                  "data_digest, expires_at) VALUES(?,?,?,?,?,?,?,?,?)"),
                   {sha256(token.toUtf8()), ctx.userId, ctx.operId, ctx.firmId, ctx.posGod, ctx.path(), bodyDigest(ctx.body()),
                    fingerprint(plan), now + kTokenSeconds});
        tx.commit();
        QJsonObject reply = plan.preview;
        // The one time the plain token leaves the server; it cannot be had again from the stored
        // digest.
        reply.insert(QStringLiteral("preview_token"), token);
        return Reply::ok(reply);
    }
    // A refused apply still commits, so that a token once spent stays spent; planners write nothing.
    QJsonObject result;
    {
        sql::Transaction tx(db);
        // Holds the refusal until the commit is done. Throwing straight from the catch block would
        // skip the commit and bring the spent token back.
        std::optional<HttpError> refused;
        Plan plan;
        try {
            const QString seen = consumeToken(ctx, db);
            // The plan is computed anew from the present rows and not taken from the preview, so
            // its checks of rights, status and free numbers run again as well.
            plan = planner(db);
            // Passing the checks is not enough: a change that still permits the operation, such as
            // a document edited meanwhile, is refused here because the operator confirmed
            // something else.
            if (fingerprint(plan) != seen)
                throw HttpError(409, QStringLiteral("Podaci su promenjeni posle pregleda. Pokrenite pregled ponovo."));
        } catch (const HttpError& e) {
            refused = e;
        }
        if (refused) {
            tx.commit(); // keeps a spent token spent; nothing else was written
            throw *refused;
        }
        // An exception in the change skips the commit, so neither half-made changes nor the
        // token's removal are kept.
        result = plan.apply();
        tx.commit();
    }
    return Reply::ok(result);
}

// ---- the rows the operations read ----

struct Doc
{
    // `findDocument` fills the members by position, so their order must match its column list. The
    // key parts hold the stored text, blanks included, and later statements rely on that for exact
    // matches.
    QString vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok;
    int items = 0;
};

QString upperKey(const QJsonObject& o, const char* key)
{
    // Going through a variant accepts numbers as well as text: 12 and "12" both give "12". A
    // missing member gives empty text, which callers test for.
    return o.value(QLatin1StringView(key)).toVariant().toString();
}

// The document a request names by {VRSTA, SIFOJ, BROJ}: the warehouse and number as stored
// (codes may carry leading blanks on either side).
Doc findDocument(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
{
    // Kind is normalised at once, while warehouse and number keep their blanks for the exact
    // lookup that is tried first.
    const QString vrsta = upperKey(ref, "VRSTA").trimmed().toUpper();
    const QString typedSifoj = upperKey(ref, "SIFOJ");
    const QString broj = upperKey(ref, "BROJ");
    if (vrsta.isEmpty() || typedSifoj.trimmed().isEmpty() || broj.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Navedite magacin, vrstu i broj dokumenta."));
    // An unknown warehouse is no separate error here; the typed code simply finds no document and
    // ends in the 404 below.
    const QString sifoj = storedWarehouse(db, typedSifoj).value_or(typedSifoj);
    const QString cols = QStringLiteral("SELECT vrsta, sifoj, broj, vnal, nalog, status, revision, sifpp, datum, brdok, "
                                        "(SELECT COUNT(*) FROM rob_stavke s WHERE s.vrsta = d.vrsta AND s.sifoj = d.sifoj "
                                        "AND s.broj = d.broj) FROM rob_dokumenti d WHERE vrsta = ? AND sifoj = ? AND ");
    // The exact number has priority. Only if it finds nothing are blanks ignored, so a typed "12"
    // also reaches a document stored as "   12".
    auto rows = db.query(cols + QStringLiteral("broj = ?"), {vrsta, sifoj, broj});
    if (rows.isEmpty())
        rows = db.query(cols + QStringLiteral("TRIM(broj) = ?"), {vrsta, sifoj, broj.trimmed()});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj.trimmed() + u'/' + broj.trimmed()
                                 + QStringLiteral(" ne postoji."));
    const QStringList& r = rows[0];
    Doc d{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10].toInt()};
    // Rights are checked on the loaded row, because the order kind is known only from there. No
    // caller gets a document the operator may not use.
    requireKind(ctx, d.vnal);
    requireWarehouse(ctx, db, d.sifoj);
    return d;
}

// Revision and item count are both included, so a document saved again or one with items added or
// removed no longer matches its preview.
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
    // `vnal` and `nalog` are trimmed, unlike the keys in `Doc`, so a document's own values must be
    // trimmed before they are compared with these. `autoId` identifies the row in `r_nalog`.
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
    // Both sides are compared without blanks, as the stored columns may be padded.
    const auto rows = db.query(QStringLiteral("SELECT auto, datum FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    return {vnal, nalog, rows[0][0], rows[0][1], orderStatus(db, vnal, nalog)};
}

void requireUnofficial(const Order& o)
{
    // A status of blanks only counts as none: the order is open. Any other text makes it official
    // and closed to changes.
    if (!o.status.trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" je ozvaničen i ne može se menjati."));
}

// The date belongs here because a storno takes it for the new document, and the status because a
// plain copy may read from an official order.
QStringList orderState(const Order& o)
{
    return {o.vnal, o.nalog, o.autoId, o.datum, o.status};
}

QString documentWord(const Doc& d)
{
    // For kind "AB", warehouse " 1" and number "  12" this gives "AB 1/12". It is meant for
    // messages and references, not for lookups, since the blanks are lost.
    return d.vrsta + u' ' + d.sifoj.trimmed() + u'/' + d.broj.trimmed();
}

// A stored quantity with its sign turned, its decimals kept as stored.
QString negated(const QString& stored)
{
    const QString t = stored.trimmed();
    // Zero is handled first so that "0.00" does not become "-0.00"; an empty quantity becomes "0".
    if (robDecimal(t) == ZuvNumber::fromInt(0))
        return t.isEmpty() ? QStringLiteral("0") : t;
    // Works on the text and not on the number, so no digit is rounded or dropped: "5.250" becomes
    // "-5.250", and "-3" becomes "3".
    return t.startsWith(u'-') ? t.mid(1) : u'-' + t;
}

// A new document in the order with the source's header and items: quantities negated for a storno.
void copyDocument(sql::Database& db, const Doc& src, const QString& vrsta, const QString& sifoj, const QString& broj, const Order& target,
                  const QString& datum, const QString& brdok, bool negate)
{
    // The status is written empty, so the copy of an official document starts out open. Partner
    // and texts come straight from the source row.
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, status, text_m, text_m2) "
                              "SELECT ?, ?, ?, ?, ?, sifpp, ?, ?, '', text_m, text_m2 FROM rob_dokumenti "
                              "WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {vrsta, sifoj, broj, target.vnal, target.nalog, datum, brdok, src.vrsta, src.sifoj, src.broj});
    // Items are read one by one because the sign is turned in code; the stored row numbers are
    // kept and serve to find each source row again.
    const auto items = db.query(QStringLiteral("SELECT rbr, kolicina FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                {src.vrsta, src.sifoj, src.broj});
    for (const QStringList& it : items) {
        const QString kolicina = negate ? negated(it[1]) : it[1];
        // Only the key and the quantity are supplied here; the other columns are copied inside the
        // database and stay exactly as stored.
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr, extra) "
                                  "SELECT ?, ?, ?, rbr, sifra, naziv, jm, ?, cena, rabat, porez, tbr, extra FROM rob_stavke "
                                  "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                   {vrsta, sifoj, broj, kolicina, src.vrsta, src.sifoj, src.broj, it[0]});
    }
}

void deleteDocument(sql::Database& db, const Doc& d)
{
    // Items have no link of their own to remove them with the header, so both tables are cleared
    // by the same stored key.
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d.vrsta, d.sifoj, d.broj});
}

QJsonObject documentKey(const QString& vrsta, const QString& sifoj, const QString& broj)
{
    // The member names are those `findDocument` reads, so a client can use a returned key as a
    // reference in a later request.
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
        // The two ends have opposite conditions: the order that receives the storno must be open,
        // while the source document must be official.
        requireUnofficial(target);
        const Doc src = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
        if (src.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Storno se formira samo od ozvaničenog dokumenta ") + documentWord(src) + u'.');
        // Computed in the preview and again in the apply. The number is part of `state`, so if
        // another document has taken it meanwhile, the apply is refused and does not quietly use a
        // different one.
        const QString broj = nextNumber(db, src.vrsta, src.sifoj);
        const QString reference = documentWord(src) + QStringLiteral(" (nalog ") + src.vnal.trimmed() + u'/' + src.nalog.trimmed() + u')';
        Plan plan;
        plan.preview = {{"document", documentKey(src.vrsta, src.sifoj, broj)}, {"count", src.items}, {"reference", reference}};
        plan.state = docState(src) + orderState(target) + QStringList{broj};
        // Source, target and number are captured by value because they are locals of the planner,
        // which has returned by the time this runs. The database outlives both calls.
        plan.apply = [&db, src, target, broj] {
            // The storno takes the date of the order it goes into, and the source document's date
            // only if that order has none.
            const QString datum = target.datum.isEmpty() ? src.datum : target.datum;
            // The source's number goes in as the new document's `brdok`, and the final true turns
            // the quantities: 4 becomes -4.
            copyDocument(db, src, src.vrsta, src.sifoj, broj, target, datum, src.broj.trimmed(), true);
            return QJsonObject{{"document", documentKey(src.vrsta, src.sifoj, broj)}};
        };
        return plan;
    });
}

// ---- order and document operations ----

QString checkedNumber(const QString& typed, const QString& what)
{
    // Blanks are removed before counting, so "  123 " is accepted as "123" and a value of blanks
    // only is refused.
    const QString t = typed.trimmed();
    if (t.isEmpty() || t.size() > 5)
        throw HttpError(400, what + QStringLiteral(" mora imati 1–5 znakova."));
    return t;
}

Plan orderRename(RequestContext& ctx, sql::Database& db, const Order& src, const QJsonObject& targetRef)
{
    requireUnofficial(src);
    // The target may leave out the kind, and the order then keeps its own and changes only its
    // number.
    const QString vnal = upperKey(targetRef, "VNAL").trimmed().isEmpty() ? src.vnal : upperKey(targetRef, "VNAL").trimmed();
    requireKind(ctx, vnal);
    const QString nalog = checkedNumber(upperKey(targetRef, "NALOG"), QStringLiteral("Novi broj naloga"));
    if (db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    // The order itself is found by this test too, so renaming it to its present kind and number is
    // refused.
    if (!db.query(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {vnal, nalog}).isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" već postoji."));
    // One condition for the count and the state below, so both speak of the same documents.
    const QString docs = QStringLiteral("FROM rob_dokumenti WHERE vnal = ? AND nalog = ?");
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) ") + docs, {src.vnal, src.nalog}).toInt();
    Plan plan;
    plan.preview = {{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    // Each document adds its key and revision, so one that was added, removed or saved after the
    // preview changes the fingerprint. The target needs no entry, as its checks run again in the
    // apply.
    plan.state = orderState(src)
                 + QStringList{db.scalar(QStringLiteral("SELECT GROUP_CONCAT(vrsta || sifoj || broj || ':' || revision, ',') ") + docs,
                                         {src.vnal, src.nalog})};
    plan.apply = [&db, src, vnal, nalog, count] {
        const qint64 rev = ServerState::nextRevision(db);
        // Found by `auto`, since kind and number are the very values being changed. The new `_rev`
        // marks the row as changed.
        db.execute(QStringLiteral("UPDATE r_nalog SET vnal = ?, brnal = ?, _rev = ? WHERE auto = ?"), {vnal, nalog, rev, src.autoId});
        // The documents carry their order's kind and number and must follow it. Raising their
        // revision also makes pending previews that include them stale.
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET vnal = ?, nalog = ?, revision = revision + 1 WHERE vnal = ? AND nalog = ?"),
                   {vnal, nalog, src.vnal, src.nalog});
        // The status row is keyed by kind and number as well, and would be left under the old ones
        // without this.
        db.execute(QStringLiteral("UPDATE rob_nalog_stat SET vnal = ?, nalog = ? WHERE vnal = ? AND nalog = ?"), {vnal, nalog, src.vnal, src.nalog});
        return QJsonObject{{"count", count}, {"target", QJsonObject{{"VNAL", vnal}, {"NALOG", nalog}}}};
    };
    return plan;
}

Plan documentMove(RequestContext& ctx, sql::Database& db, const Order& src, const Doc& doc, const QJsonObject& targetRef)
{
    // Both orders must be open, because the move takes a document out of one and puts it into the
    // other.
    requireUnofficial(src);
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    if (target.vnal == doc.vnal.trimmed() && target.nalog == doc.nalog.trimmed())
        throw HttpError(409, QStringLiteral("Dokument je već u nalogu ") + target.vnal + u'/' + target.nalog + u'.');
    Plan plan;
    plan.preview = {{"count", 1}, {"target", orderKey(target)}, {"document", documentKey(doc.vrsta, doc.sifoj, doc.broj)}};
    // Covers the two orders and the document, so a change to any of them calls for a new preview.
    plan.state = orderState(src) + orderState(target) + docState(doc);
    plan.apply = [&db, doc, target] {
        // Only the header names the order. The items hang on kind, warehouse and number, which
        // stay the same, so they need no change.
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
    // Only a conversion removes the source, so only it demands an open order and document. A plain
    // copy may be made from official ones.
    if (convert) {
        requireUnofficial(src);
        if (!doc.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen dokument ") + documentWord(doc) + QStringLiteral(" se ne može promeniti."));
    }
    const Order target = findOrder(ctx, db, targetRef);
    requireUnofficial(target);
    const QString typedSifoj = upperKey(targetRef, "SIFOJ");
    // Here an unknown warehouse must be refused outright, as the code is about to be written into
    // a new document and not just looked up.
    const std::optional<QString> sifoj = storedWarehouse(db, typedSifoj);
    if (!sifoj)
        throw HttpError(404, QStringLiteral("Magacin ") + typedSifoj.trimmed() + QStringLiteral(" ne postoji."));
    requireWarehouse(ctx, db, *sifoj);
    const QString vrsta = upperKey(targetRef, "VRSTA").trimmed().toUpper();
    if (db.query(QStringLiteral("SELECT 1 FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne postoji."));
    const QString broj = checkedNumber(upperKey(targetRef, "BROJ"), QStringLiteral("Broj dokumenta"));
    // Blanks are ignored on the stored side, so "12" is refused when "   12" exists. This also
    // stops a conversion onto the document's own key, where copy and source would collide.
    if (!db.query(QStringLiteral("SELECT 1 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND TRIM(broj) = ?"), {vrsta, *sifoj, broj}).isEmpty())
        throw HttpError(409, QStringLiteral("Dokument ") + vrsta + u' ' + sifoj->trimmed() + u'/' + broj + QStringLiteral(" već postoji."));
    Plan plan;
    plan.preview = {{"count", doc.items}, {"target", orderKey(target)}, {"document", documentKey(vrsta, *sifoj, broj)}};
    plan.state = orderState(src) + orderState(target) + docState(doc);
    // The warehouse code is copied out of the local optional under its own name, so the change
    // does not depend on the planner's locals.
    plan.apply = [&db, doc, target, vrsta, s = *sifoj, broj, convert] {
        // The copy keeps the source's date and `brdok`, and the final false leaves the quantities
        // as they are.
        copyDocument(db, doc, vrsta, s, broj, target, doc.datum, doc.brdok, false);
        // Must follow the copy, which selects header and items from the source rows.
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
        // `source` names the order and, for the document actions, the document too; renaming needs
        // only the order part.
        const Order src = findOrder(ctx, db, source);
        if (action == u"order_rename")
            return orderRename(ctx, db, src, target);
        // Unknown actions are refused before the document lookup, so they get this message and not
        // one about missing document fields.
        if (action != u"document_move" && action != u"document_copy" && action != u"document_convert")
            throw HttpError(400, QStringLiteral("Nepoznata operacija: ") + action + u'.');
        const Doc doc = findDocument(ctx, db, source);
        // The client names order and document together, but they are looked up separately. This
        // makes sure that the document still belongs to the order whose status is checked.
        if (doc.vnal.trimmed() != src.vnal || doc.nalog.trimmed() != src.nalog)
            throw HttpError(409, QStringLiteral("Dokument je u međuvremenu premešten u drugi nalog."));
        if (action == u"document_move")
            return documentMove(ctx, db, src, doc, target);
        // Copy and conversion share one planner; the flag adds the stricter checks and the removal
        // of the source.
        return documentCopy(ctx, db, src, doc, target, action == u"document_convert");
    });
}

} // namespace

ZUV_SERVER_ROUTES(rob_operations)
{
    // Both phases of an operation use the same route, and the path is stored with the token, so
    // the apply must go to the address that gave the preview.
    routes.post(QStringLiteral("/rob/nalozi/storno"), Access::Firm, storno);
    routes.post(QStringLiteral("/rob/nalozi/operation"), Access::Firm, operation);
}

#pragma once

// What the goods operations that change many rows at once share. Each runs in two phases. The
// preview checks and computes the operation without changing goods data and hands out a token; the
// apply repeats the body with that token. The token is stored (as its digest) in the firm year's own
// database, bound to the operator, firm, year, route and the digest of the body, and to a
// fingerprint of the rows the operation reads: an apply whose rows changed meanwhile is refused, and
// each token works once. The apply is one transaction. Also here: the documents and orders the
// operations name, and the places their amounts keep.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

#include <functional>
#include <optional>

namespace zuv::appserver::rob_ops {


// How long a preview may wait for its apply.
constexpr qint64 kTokenSeconds = 15 * 60;

inline void ensureTokenTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_operation_tokens(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                              "oper_id TEXT NOT NULL, firm_id TEXT NOT NULL, pos_god TEXT NOT NULL, route TEXT NOT NULL, "
                              "body_digest TEXT NOT NULL, data_digest TEXT NOT NULL, expires_at INTEGER NOT NULL)"));
}

inline QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The request as the two phases must share it: the body without its phase members, keys sorted.
inline QString bodyDigest(QJsonObject body)
{
    body.remove(QStringLiteral("preview"));
    body.remove(QStringLiteral("preview_token"));
    return sha256(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

inline QString newToken()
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

inline QString fingerprint(const Plan& plan)
{
    return sha256(plan.state.join(u'\x1f').toUtf8());
}

// Checks the token of an apply and uses it up; answers the fingerprint its preview saw. A token
// that is not the caller's, or a different request, leaves it in place; the owner's apply spends it.
inline QString consumeToken(RequestContext& ctx, sql::Database& db)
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
inline Reply twoPhase(RequestContext& ctx, const std::function<Plan(sql::Database&)>& planner)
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

inline QString upperKey(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)).toVariant().toString();
}

// The document a request names by {VRSTA, SIFOJ, BROJ}: the warehouse and number as stored
// (codes may carry leading blanks on either side).
inline Doc findDocument(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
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

inline QStringList docState(const Doc& d)
{
    return {d.vrsta, d.sifoj, d.broj, d.vnal, d.nalog, d.status, d.revision, QString::number(d.items)};
}

inline QString orderStatus(sql::Database& db, const QString& vnal, const QString& nalog)
{
    return db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
}

struct Order
{
    QString vnal, nalog, autoId, datum, status;
};

// An order named by {VNAL, NALOG}; it must exist and the operator may use its kind.
inline Order findOrder(RequestContext& ctx, sql::Database& db, const QJsonObject& ref)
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

inline void requireUnofficial(const Order& o)
{
    if (!o.status.trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("Nalog ") + o.vnal + u'/' + o.nalog + QStringLiteral(" je ozvaničen i ne može se menjati."));
}

inline QStringList orderState(const Order& o)
{
    return {o.vnal, o.nalog, o.autoId, o.datum, o.status};
}

inline QString documentWord(const Doc& d)
{
    return d.vrsta + u' ' + d.sifoj.trimmed() + u'/' + d.broj.trimmed();
}

inline QJsonObject documentKey(const QString& vrsta, const QString& sifoj, const QString& broj)
{
    return {{"VRSTA", vrsta}, {"SIFOJ", sifoj}, {"BROJ", broj}};
}

constexpr int kQuantityPlaces = 3;
constexpr int kPricePlaces = 2;
constexpr int kDiscountPlaces = 4;

} // namespace zuv::appserver::rob_ops

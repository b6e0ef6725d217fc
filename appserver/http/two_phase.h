#pragma once

// The two phases of an operation that changes many rows at once, shared by the goods and the
// finance operations. The preview checks and computes the operation without changing data and
// hands out a token; the apply repeats the body with that token. The token is stored (as its
// digest) in the firm year's own database, bound to the operator, firm, year, route and the digest
// of the body, and to a fingerprint of the rows the operation reads: an apply whose rows changed
// meanwhile is refused, and each token works once. The apply is one transaction.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "platform/sql/sqlite_db.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <functional>
#include <optional>

namespace zuv::appserver::two_phase {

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

// Both phases of one operation, after the caller's rights: the planner checks the request and
// describes the change.
inline Reply run(RequestContext& ctx, sql::Database& db, const std::function<Plan(sql::Database&)>& planner)
{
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

} // namespace zuv::appserver::two_phase

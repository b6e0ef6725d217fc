// Remote-support sessions: the customer's operator grants a support session, the maker's support
// operator works through its support token, picks one of the customer's firms and gets a business
// token for it. Tokens are stored only as SHA-256; their middle piece names the support session so
// that the client knows which session a token belongs to.
#include "appserver/admin/remote_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace zuv::appserver {
namespace {

constexpr qint64 kDefaultMinutes = 60;

void ensureTables(ServerState& server)
{
    server.central().execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS support_sessions(session_id TEXT PRIMARY KEY, target_user_id TEXT NOT NULL, "
        "target_oper_id TEXT NOT NULL, state TEXT NOT NULL, expires INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS support_tokens(token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
        "firm_id TEXT NOT NULL DEFAULT '');"));
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString issueToken(ServerState& server, const QString& sessionId, const QString& grantorOperId, const QString& firmId)
{
    const QJsonObject payload{{"support_session_id", sessionId}, {"support_grantor_oper_id", grantorOperId}};
    const QString token = base64Url(R"({"typ":"support"})") + u'.'
        + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + u'.' + randomToken(32);
    server.central().execute(QStringLiteral("INSERT INTO support_tokens(token_hash, session_id, firm_id) VALUES(?,?,?)"),
                             {hashToken(token), sessionId, firmId});
    return token;
}

struct SupportCaller
{
    QString sessionId;
    QString firmId;
    QString targetUserId;
    QString targetOperId;
    QString state;
    qint64 expires = 0;
};

QString bearer(RequestContext& ctx)
{
    const QByteArray header = ctx.request.value("Authorization").trimmed();
    if (!header.toLower().startsWith("bearer "))
        throw HttpError(401, QStringLiteral("Nedostaje token podrške."));
    return QString::fromUtf8(header.mid(7)).trimmed();
}

// The support session a support or business token belongs to; 401 for any other token.
SupportCaller supportCaller(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT t.session_id, t.firm_id, s.target_user_id, s.target_oper_id, s.state, s.expires "
                       "FROM support_tokens t JOIN support_sessions s ON s.session_id = t.session_id WHERE t.token_hash = ?"),
        {hashToken(bearer(ctx))});
    if (rows.isEmpty())
        throw HttpError(401, QStringLiteral("Token podrške nije važeći."));
    const QStringList& r = rows.first();
    return {r[0], r[1], r[2], r[3], r[4], r[5].toLongLong()};
}

bool active(const SupportCaller& c) { return c.state == u"ACTIVE" && c.expires > QDateTime::currentSecsSinceEpoch(); }

// A session opens to the maker's support only the firms of the grantor's own user, with the
// grantor's rights there; a firm of another owner that he reaches through a link is not his to open.
QList<QStringList> grantorFirms(RequestContext& ctx, const SupportCaller& c, const QString& columns, const QString& firmId = {})
{
    QList<QStringList> own;
    for (const QStringList& r : ctx.server.central().query(
             QStringLiteral("SELECT f.firm_id, %1 FROM firm_access a JOIN firms f ON f.firm_id = a.firm_id "
                            "WHERE a.user_id = ? AND a.oper_id = ? AND (? = '' OR a.firm_id = ?) ORDER BY f.firm_id")
                 .arg(columns),
             {c.targetUserId, c.targetOperId, firmId, firmId})) {
        if (firmOwnerOf(ctx.server.central(), r[0]) == c.targetUserId)
            own.append(r);
    }
    return own;
}

// The owner's "00" sees and ends every session his user's operators granted; any other operator
// his own. Outside a firm that is the user's main operator (never the maker's support).
bool seesSessionsOfWholeUser(const RequestContext& ctx)
{
    return ctx.firmId.isEmpty() && ctx.isMainOperator();
}

// "/support/sessions/<id>/..." : the id, checked against the caller's own session.
QString pathSession(RequestContext& ctx, const SupportCaller* caller)
{
    static const QRegularExpression pattern(QStringLiteral("^/support/sessions/([A-Za-z0-9_-]+)(/|$)"));
    const auto match = pattern.match(ctx.path());
    const QString id = match.captured(1);
    const QString known = ctx.server.central().scalar(QStringLiteral("SELECT session_id FROM support_sessions WHERE session_id = ?"), {id});
    if (!match.hasMatch() || known.isEmpty())
        throw HttpError(404, QStringLiteral("Sesija podrške ne postoji."));
    if (caller && caller->sessionId != id)
        throw HttpError(403, QStringLiteral("Token ne pripada ovoj sesiji podrške."));
    return id;
}

// QtHttpServer matches a route's path as a regular expression, so one route serves every session
// id; the handler reads the id from the request's own path (pathSession).
const QString kSessionPath = QStringLiteral("/support/sessions/[A-Za-z0-9_-]+");

} // namespace

SupportGrant grantSupportSession(ServerState& server, const QString& userId, const QString& operId, qint64 seconds)
{
    ensureTables(server);
    const QString id = randomToken(12).replace(u'-', u'x').replace(u'_', u'y');
    server.central().execute(
        QStringLiteral("INSERT INTO support_sessions(session_id, target_user_id, target_oper_id, state, expires) VALUES(?,?,?,?,?)"),
        {id, userId, operId, QStringLiteral("ACTIVE"), QDateTime::currentSecsSinceEpoch() + seconds});
    return {id, issueToken(server, id, operId, QString())};
}

ZUV_SERVER_ROUTES(remote_support)
{
    // The customer's operator opens a support session for the maker's support.
    routes.post(QStringLiteral("/support/sessions/open"), Access::Authenticated, [](RequestContext& ctx) {
        const qint64 minutes = std::clamp<qint64>(ctx.body().value(QStringLiteral("minutes")).toInteger(kDefaultMinutes), 1, 24 * 60);
        const SupportGrant grant = grantSupportSession(ctx.server, ctx.userId, ctx.operId, minutes * 60);
        return Reply::ok({{"session_id", grant.sessionId}, {"token", grant.token}});
    });

    routes.get(QStringLiteral("/support/overview"), Access::Authenticated, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        QJsonArray sessions;
        for (const QStringList& r : ctx.server.central().query(
                 QStringLiteral("SELECT session_id, state, target_oper_id FROM support_sessions WHERE target_user_id = ? "
                                "AND (? OR target_oper_id = ?) ORDER BY rowid"),
                 {ctx.userId, seesSessionsOfWholeUser(ctx), ctx.operId}))
            // "own": the caller granted it himself; the owner also sees the sessions his operators granted.
            sessions.append(QJsonObject{{"session_id", r[0]}, {"state", r[1]}, {"target_oper_id", r[2]}, {"own", r[2] == ctx.operId}});
        return Reply::ok({{"sessions", sessions}});
    });

    routes.get(QStringLiteral("/support/bootstrap"), Access::Public, [](RequestContext& ctx) {
        const SupportCaller c = supportCaller(ctx);
        if (!active(c))
            throw HttpError(403, QStringLiteral("Sesija podrške je završena."));
        QJsonObject firm;
        QJsonObject reply{{"session", QJsonObject{{"session_id", c.sessionId}, {"target_user_id", c.targetUserId},
                                                  {"target_oper_id", c.targetOperId}, {"admin_oper_id", kMakerSupportOperId},
                                                  {"effective_oper_id", c.targetOperId}}}};
        if (!c.firmId.isEmpty()) {
            const auto rows = grantorFirms(ctx, c, QStringLiteral("f.naziv, f.pib, a.apl, a.readonly"), c.firmId);
            if (rows.isEmpty())
                throw HttpError(403, QStringLiteral("Firma više nije dostupna podršci."));
            firm = {{"firm_id", rows[0][0]}, {"naziv", rows[0][1]}, {"pib", rows[0][2]}};
            reply.insert(QStringLiteral("apl"), rows[0][3]);
            reply.insert(QStringLiteral("readonly"), rows[0][4] == u"1");
            QJsonArray years;
            for (const QStringList& y : ctx.server.central().query(
                     QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY year"), {c.firmId}))
                years.append(y[0]);
            reply.insert(QStringLiteral("years"), years);
            reply.insert(QStringLiteral("year"), years.isEmpty() ? QJsonValue() : years.last());
            reply.insert(QStringLiteral("has_year_database"), true);
        }
        reply.insert(QStringLiteral("firm"), firm);
        return Reply::ok(reply);
    });

    routes.get(kSessionPath, Access::Public, [](RequestContext& ctx) {
        const SupportCaller c = supportCaller(ctx);
        pathSession(ctx, &c);
        const qint64 remaining = std::max<qint64>(0, c.expires - QDateTime::currentSecsSinceEpoch());
        return Reply::ok({{"session", QJsonObject{{"session_id", c.sessionId}, {"state", c.state}}},
                          {"remaining_seconds", c.state == u"ACTIVE" ? remaining : 0}});
    });

    routes.get(kSessionPath + QStringLiteral("/firms"), Access::Public, [](RequestContext& ctx) {
        const SupportCaller c = supportCaller(ctx);
        pathSession(ctx, &c);
        if (!active(c))
            throw HttpError(403, QStringLiteral("Sesija podrške je završena."));
        QJsonArray firms;
        for (const QStringList& r : grantorFirms(ctx, c, QStringLiteral("f.naziv, f.pib, f.mesto, a.apl, a.readonly")))
            firms.append(QJsonObject{{"firm_id", r[0]}, {"name", r[1]}, {"pib", r[2]}, {"mesto", r[3]}, {"url", ""},
                                     {"apl", r[4]}, {"readonly", r[5] == u"1"}});
        return Reply::ok({{"firms", firms}});
    });

    routes.post(kSessionPath + QStringLiteral("/business-token"), Access::Public, [](RequestContext& ctx) {
        const SupportCaller c = supportCaller(ctx);
        const QString id = pathSession(ctx, &c);
        if (!active(c))
            throw HttpError(403, QStringLiteral("Sesija podrške je završena."));
        const QString firmId = ctx.body().value(QStringLiteral("firm_id")).toString().trimmed();
        if (firmId.isEmpty() || grantorFirms(ctx, c, QStringLiteral("a.apl"), firmId).isEmpty())
            throw HttpError(403, QStringLiteral("Nemate pristup firmi ") + firmId + u'.');
        return Reply::ok({{"token", issueToken(ctx.server, id, c.targetOperId, firmId)}});
    });

    // Ended by the support side (its own tokens), by the customer's operator who granted it, or by
    // the owner's "00" of that operator's user.
    routes.post(kSessionPath + QStringLiteral("/actions/end"), Access::Public, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        const QString id = pathSession(ctx, nullptr);
        bool allowed = false;
        try {
            allowed = supportCaller(ctx).sessionId == id;
        } catch (const HttpError&) {
            ctx.authenticate();
            allowed = !ctx.server.central()
                           .query(QStringLiteral("SELECT session_id FROM support_sessions WHERE session_id = ? AND target_user_id = ? "
                                                 "AND (? OR target_oper_id = ?)"),
                                  {id, ctx.userId, seesSessionsOfWholeUser(ctx), ctx.operId})
                           .isEmpty();
        }
        if (!allowed)
            throw HttpError(403, QStringLiteral("Token ne pripada ovoj sesiji podrške."));
        ctx.server.central().execute(QStringLiteral("UPDATE support_sessions SET state = 'ENDED' WHERE session_id = ?"), {id});
        return Reply::ok({{"session_id", id}, {"state", "ENDED"}});
    });
}

} // namespace zuv::appserver

// External access offers: the owner of a firm's data offers another user's operator access to the
// firm (the offer rows are made by the owner's links dialog, not yet part of this server); the
// offered user sees the offer wherever they are in the program and accepts or rejects it. An accepted offer gives the external operator access to the firm under an operator
// code of the owner's that is still free.
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace zuv::appserver {
namespace {

void ensureTables(ServerState& server)
{
    server.central().execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS external_offers(offer_id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, "
        "owner_oper_id TEXT NOT NULL, firm_id TEXT NOT NULL, external_user_id TEXT NOT NULL, "
        "external_oper_id TEXT NOT NULL, state TEXT NOT NULL, effective_oper_id TEXT NOT NULL DEFAULT '', "
        "created INTEGER NOT NULL);"));
}

// "/user/external-links/offers/<id>/accept|reject": the id and the answer.
std::pair<QString, QString> pathOffer(RequestContext& ctx)
{
    static const QRegularExpression pattern(QStringLiteral("^/user/external-links/offers/([A-Za-z0-9_-]+)/(accept|reject)$"));
    const auto match = pattern.match(ctx.path());
    if (!match.hasMatch())
        throw HttpError(404, QStringLiteral("Ponuda ne postoji."));
    return {match.captured(1), match.captured(2)};
}

// The first two-digit operator code of the owner that neither an operator nor an accepted offer uses.
QString freeOperatorCode(ServerState& server, const QString& ownerId, const QString& firmId)
{
    for (int n = 50; n <= 98; ++n) {
        const QString code = QString::number(n);
        const bool taken = !server.central().scalar(QStringLiteral("SELECT oper_id FROM operators WHERE user_id = ? AND oper_id = ?"),
                                                    {ownerId, code}).isEmpty()
            || !server.central().scalar(QStringLiteral("SELECT offer_id FROM external_offers WHERE firm_id = ? AND "
                                                       "state = 'ACCEPTED' AND effective_oper_id = ?"),
                                        {firmId, code}).isEmpty();
        if (!taken)
            return code;
    }
    throw HttpError(409, QStringLiteral("Firma nema slobodnu oznaku operatera."));
}

} // namespace

ZUV_SERVER_ROUTES(external_links)
{
    // The caller's offers, made and received; accepted ones are the links.
    routes.get(QStringLiteral("/user/external-links"), Access::Authenticated, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        QJsonArray offers;
        QJsonArray links;
        for (const QStringList& r : ctx.server.central().query(
                 QStringLiteral("SELECT o.offer_id, o.state, o.owner_id, u.naziv, o.firm_id, f.naziv, o.external_user_id, "
                                "o.external_oper_id, o.effective_oper_id FROM external_offers o "
                                "LEFT JOIN users u ON u.user_id = o.owner_id LEFT JOIN firms f ON f.firm_id = o.firm_id "
                                "WHERE o.owner_id = ? OR o.external_user_id = ? ORDER BY o.created, o.offer_id"),
                 {ctx.userId, ctx.userId})) {
            const QJsonObject offer{{"offer_id", r[0]}, {"state", r[1]}, {"owner_id", r[2]}, {"owner_name", r[3]},
                                    {"firm_id", r[4]}, {"firm_name", r[5]}, {"external_user_id", r[6]},
                                    {"external_oper_id", r[7]}, {"incoming", r[6] == ctx.userId}};
            offers.append(offer);
            if (r[1] == u"ACCEPTED") {
                QJsonObject link = offer;
                link.insert(QStringLiteral("effective_oper_id"), r[8]);
                links.append(link);
            }
        }
        return Reply::ok({{"links", links}, {"offers", offers}});
    });

    // The offered operator answers; only a pending offer for exactly this user and operator.
    routes.post(QStringLiteral("/user/external-links/offers/[A-Za-z0-9_-]+/(accept|reject)"), Access::Authenticated,
                [](RequestContext& ctx) {
        ensureTables(ctx.server);
        const auto [id, answer] = pathOffer(ctx);
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT owner_id, firm_id, external_user_id, external_oper_id, state FROM external_offers WHERE offer_id = ?"),
            {id});
        if (rows.isEmpty() || rows.first()[2] != ctx.userId || rows.first()[3] != ctx.operId)
            throw HttpError(404, QStringLiteral("Ponuda ne postoji."));
        const QStringList& r = rows.first();
        if (r[4] != u"PENDING")
            throw HttpError(409, QStringLiteral("Ponuda više nije na čekanju."));
        if (answer == u"reject") {
            ctx.server.central().execute(QStringLiteral("UPDATE external_offers SET state = 'REJECTED' WHERE offer_id = ?"), {id});
            return Reply::ok({{"state", "REJECTED"}});
        }
        const QString code = freeOperatorCode(ctx.server, r[0], r[1]);
        ctx.server.central().execute(
            QStringLiteral("UPDATE external_offers SET state = 'ACCEPTED', effective_oper_id = ? WHERE offer_id = ?"), {code, id});
        ctx.server.central().execute(
            QStringLiteral("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl, readonly) "
                           "SELECT ?, ?, firm_id, apl, readonly FROM firm_access WHERE user_id = ? AND firm_id = ? LIMIT 1"),
            {ctx.userId, ctx.operId, r[0], r[1]});
        return Reply::ok({{"state", "ACCEPTED"}, {"effective_oper_id", code}});
    });
}

} // namespace zuv::appserver

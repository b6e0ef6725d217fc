// The firm database's structure upgrade state. Tests and the operator change the state rows of
// the central table schema_state (firm_id '*' stands for the whole server).

#include "appserver/http/request_context.h"

using namespace zuv::appserver;

namespace {

// The defaults describe a firm with nothing wrong, which is what a missing row means.
struct SchemaState
{
    bool blocked = false;
    bool failed = false;
    bool canRetry = false;
    bool restarting = false;
    QString message;
    QString diagnostic;
};

// In the ORDER BY, firm_id = '*' is 0 for the firm's row and 1 for the server-wide one, so the
// firm's comes first and only that row is used. The two aren't merged: a firm row with blocked 0
// hides a server-wide blocked 1.
SchemaState readState(ServerState& server, const QString& firmId)
{
    // A firm's own row wins over the server-wide one.
    const auto rows = server.central().query(
        QStringLiteral("SELECT blocked, failed, can_retry, server_restarting, message, diagnostic FROM schema_state "
                       "WHERE firm_id IN (?, '*') ORDER BY firm_id = '*'"),
        {firmId});
    SchemaState s;
    if (rows.isEmpty())
        return s;
    const QStringList& r = rows[0];
    // Values arrive as text, and anything but "1" counts as false.
    s.blocked = r[0] == u"1";
    s.failed = r[1] == u"1";
    s.canRetry = r[2] == u"1";
    s.restarting = r[3] == u"1";
    s.message = r[4];
    s.diagnostic = r[5];
    return s;
}

// Leaves out blocked and can_retry, which each route reports in its own way.
QJsonObject common(const SchemaState& s)
{
    QJsonObject o{{"failed", s.failed}, {"server_restarting", s.restarting}};
    if (!s.message.isEmpty())
        o.insert(QStringLiteral("message"), s.message);
    if (!s.diagnostic.isEmpty())
        o.insert(QStringLiteral("diagnostic"), s.diagnostic);
    return o;
}

} // namespace

ZUV_SERVER_ROUTES(schema)
{
    routes.get(QStringLiteral("/database-schema/status"), Access::Authenticated, [](RequestContext& ctx) {
        // Reads only the server-wide row; a state set for one firm doesn't show here.
        const SchemaState s = readState(ctx.server, QStringLiteral("*"));
        QJsonObject o = common(s);
        // A failed upgrade counts as blocked even when its row has blocked 0.
        o.insert(QStringLiteral("blocked"), s.blocked || s.failed);
        o.insert(QStringLiteral("can_retry"), s.canRetry);
        return Reply::ok(o);
    });

    routes.post(QStringLiteral("/database-schema/ready"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const SchemaState s = readState(ctx.server, ctx.firmId);
        QJsonObject o = common(s);
        o.insert(QStringLiteral("ready"), !s.blocked && !s.failed && !s.restarting);
        return Reply::ok(o);
    });

    routes.post(QStringLiteral("/database-schema/recover"), Access::Authenticated, [](RequestContext& ctx) {
        ctx.requireMainOperator();
        // Clears every failed row that allows a retry, whichever firm it belongs to. Rows that are
        // blocked but not failed stay as they are.
        const int changed = ctx.server.central().execute(
            QStringLiteral("UPDATE schema_state SET failed = 0, blocked = 0, message = '', diagnostic = '' "
                           "WHERE failed = 1 AND can_retry = 1"),
            {});
        // A second call right after a successful one also ends here, since failed is already 0.
        if (changed == 0)
            throw HttpError(409, QStringLiteral("Oporavak nije dozvoljen."));
        return Reply::ok();
    });
}

#pragma once

#include "appserver/server_state.h"
#include "appserver/zuv_server_routes.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class QHttpServerRequest;

namespace zuv::appserver {

// The caller's access to one firm, from the central firm_access table.
struct FirmAccess
{
    QString apl;
    bool readonly = false;
    QJsonObject rights; // {can_open, can_add, can_edit, can_delete, direct_zuv, sif_prava: {...}}
    QString localNumber;
};

// One request as every handler sees it: the parameters, the authenticated caller and, for firm
// routes, the checked firm and business year. Checks throw HttpError with the text the client shows.
class RequestContext
{
public:
    RequestContext(ServerState& server, const QHttpServerRequest& request);

    ServerState& server;
    const QHttpServerRequest& request;

    QString method() const;
    QString path() const;
    // Query parameter ("+" read as a blank), else empty.
    QString query(const QString& key) const;
    bool hasQuery(const QString& key) const;
    // The JSON object body; an empty body is an empty object; anything else is refused with 400.
    const QJsonObject& body();
    // A query parameter, else the body's value of that key as text.
    QString param(const QString& key);

    // Filled by authenticate().
    QString token;
    QString userId;
    QString operId;
    QString deviceId;
    bool isMainOperator() const { return operId == u"00"; }

    // Filled by selectFirm().
    QString firmId;
    QString posGod;
    FirmAccess access;
    sql::Database& firmDb();

    void authenticate();
    // Checks `firm_id` (and `pos_god` when needed) of the request against the caller's access.
    void selectFirm(bool needYear);
    void requireMainOperator() const;
    // The caller may read the code list under this right key (`active`).
    void requireCodeListRead(const QString& rightKey) const;
    // The caller may add, edit or delete records of this code list; also needs direct_zuv.
    void requireCodeListWrite(const QString& rightKey, const QString& action) const;
    // Every route that writes (records, files, stored arrays, settings) calls this first: a firm
    // opened read-only is refused, and so is a caller whose application letters hold none of
    // `anyOfApl` (empty: no letter needed).
    void requireWritable(const QString& anyOfApl = {}) const;

private:
    QHash<QString, QString> m_query;
    QJsonObject m_body;
    bool m_bodyRead = false;
};

// Runs one request through the access level of its route and the handler; every failure becomes a
// JSON error reply.
Reply dispatch(ServerState& server, const Route& route, const QHttpServerRequest& request);

} // namespace zuv::appserver

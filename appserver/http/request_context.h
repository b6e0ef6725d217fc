#pragma once

#include "appserver/http/http_server.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

// The maker's support operator as whom every remote-support session of the stand-in is opened.
inline const QString kMakerSupportOperId = QStringLiteral("99");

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
// A context belongs to the one worker thread that runs its handler.
class RequestContext
{
public:
    RequestContext(ServerState& server, const HttpRequest& request);

    ServerState& server;
    const HttpRequest& request;

    QString method() const;
    QString path() const;
    // The caller's address (for limits per address).
    QString peerAddress() const;
    // Query parameter ("+" read as a blank), else empty.
    QString query(const QString& key) const;
    bool hasQuery(const QString& key) const;
    // The JSON object body; an empty body is an empty object; anything else is refused with 400.
    const QJsonObject& body();
    // A query parameter, else the body's value of that key as text.
    QString param(const QString& key);
    // Typed values of the JSON body: a missing key or null gives the empty value (or the
    // fallback); a value of another type is refused with 400 and a detail naming the key.
    QString bodyString(const QString& key);
    QJsonObject bodyObject(const QString& key);
    QJsonArray bodyArray(const QString& key);
    bool bodyBool(const QString& key, bool fallback = false);
    // How many elements the array under a top-level key of the body holds, counted over the raw
    // bytes without building the document (0 when there is none): a route that caps a list refuses
    // a body beyond it before parsing what may be hundreds of megabytes of objects.
    qsizetype bodyArrayLength(const QString& key) const;

    // Filled by authenticate().
    QString token;
    QString userId;
    QString operId;
    QString deviceId;
    // Filled by authenticate() for a token of an active remote-support session: the session, and the
    // firm its business token was issued for (empty for the support token itself). The maker's support
    // then works on behalf of the operator who granted the session: userId and operId are his, and so
    // are the rights in that firm.
    QString supportSessionId;
    QString supportFirmId;
    // The maker's support identity: its own sign-in (user "00000", exactly) or a support session's token.
    bool isMakerSupport() const;
    // The owner's own "00" in the selected firm (padded once, as the workstation does: "0" is the
    // supervisor, "000" another operator); never a "00" of another user who reaches the firm, through
    // a link of any kind. Without a firm, the caller's "00" over his own user's data.
    bool isMainOperator() const;

    // Filled by selectFirm().
    QString firmId;
    QString posGod;
    FirmAccess access;
    sql::Database& firmDb();

    void authenticate();
    // Checks `firm_id` (and `pos_god` when needed) of the request against the caller's access.
    void selectFirm(bool needYear);
    // The caller may work in the firm as far as the support's rules go: the maker's support only
    // through a session, and a session's token only in its own firm (403 otherwise).
    void requireSupportReach(const QString& firm) const;
    void requireMainOperator() const;
    // The caller's "00" over his own user's data, whoever owns the selected firm: what only the
    // user's supervisor does with his user's links.
    void requireUsersMainOperator() const;
    // The caller may read the code list under this right key (`active`).
    void requireCodeListRead(const QString& rightKey) const;
    // The caller may add, edit or delete records of this code list; also needs direct_zuv.
    void requireCodeListWrite(const QString& rightKey, const QString& action) const;
    // Every route that writes (records, files, stored arrays, settings) calls this first: a firm
    // opened read-only is refused, and so is a caller whose application letters hold none of
    // `anyOfApl` (empty: no letter needed).
    void requireWritable(const QString& anyOfApl = {}) const;

private:
    // The body's value of key: undefined when missing or null, refused when of another type.
    QJsonValue typedBodyValue(const QString& key, QJsonValue::Type type, const char* expected);

    // A token of a remote-support session; false when the token is none.
    bool authenticateSupport();

    // The firm whose owner was compared with the caller last, and the answer.
    mutable QString m_ownerCheckedFirm;
    mutable bool m_ownsFirm = false;
    QHash<QString, QString> m_query;
    QJsonObject m_body;
    bool m_bodyRead = false;
};

// The user who owns the firm: the one the firm names, else the user whose main operator was linked to
// it first; empty when there is none.
QString firmOwnerOf(sql::Database& central, const QString& firmId);

// Whether a remote-support session's token may call the route: every route of a firm (its own firm
// only, selectFirm checks), and of the others help and what a workstation needs to open the firm.
// The customer's account (operators, passwords, devices, links, mail, further support sessions)
// stays with the customer's own sign-in.
bool reachableInSupportSession(const Route& route);

// The token of an "Authorization: Bearer <token>" header, else empty.
QString bearerToken(const HttpRequest& request);

// Runs one request through the access level of its route and the handler; every failure becomes a
// JSON error reply.
Reply dispatch(ServerState& server, const Route& route, const HttpRequest& request);

} // namespace zuv::appserver

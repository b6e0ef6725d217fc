#pragma once

// Remote-support sessions as the routes and the demo open them.

#include "appserver/http/server_state.h"

#include <QString>

namespace zuv::appserver {

struct SupportGrant
{
    QString sessionId;
    QString token; // the support token: it picks the firm and gets the firm's business token
};

// A session granted by the customer's operator, active for `seconds`; the maker's support works
// through it on that operator's behalf, with his rights.
SupportGrant grantSupportSession(ServerState& server, const QString& userId, const QString& operId, qint64 seconds);

} // namespace zuv::appserver

#pragma once

// PdvApi: the one client of the work server's VAT endpoints ("/fin/pdv/" + action). The firm,
// business year, server and token are taken from the session at the start of every call and
// compared again after it: a session that changed meanwhile fails the call.
//
//   PdvApi api([&session] { return PdvApi::Scope::of(session); });
//   ZuvJsonMap reply = api.request(u"report-context"_s, period);   // blocks: call it on a worker
//
// Only the read-only actions are offered yet. Failures: server::ApiRequestError with the server's
// detail ("PDV obrada nije uspela." without one, "HTTP " and the status for a reply that is no
// object), server::HttpError for time-outs and network failures.

#include "platform/zuv_ordered_json.h"

#include <QString>

#include <functional>

namespace zuv {

struct AppSession;

class PdvApi
{
public:
    struct Scope
    {
        QString firmId;
        QString posGod;
        QString server; // without trailing "/"
        QString token;
        bool operator==(const Scope&) const = default;
        static Scope of(const AppSession& session);
    };

    explicit PdvApi(std::function<Scope()> scope);

    // "Nepodržana PDV akcija: " for an action that writes.
    ZuvJsonMap request(const QString& action, const ZuvJsonMap& body = {}) const;
    static bool isReadOnly(const QString& action, const ZuvJsonMap& body);
    // Strict UTF-8 JSON, or the decoding failure texts of the VAT client.
    static ZuvJsonValue decodeResponse(int status, const QByteArray& body);

private:
    std::function<Scope()> m_scope;
};

} // namespace zuv

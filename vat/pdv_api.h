#pragma once

// PdvApi: the one client of the work server's VAT endpoints ("/fin/pdv/" + action). The firm,
// business year, server and token are taken from the session at the start of every call and
// compared again after it: a session that changed meanwhile fails the call.
//
//   PdvApi api([&session] { return PdvApi::Scope::of(session); });
//   ZuvJsonMap reply = api.request(u"report-context"_s, period);   // blocks: call it on a worker
//
// A read-only action that lost its connection before the reply began is sent once more; a writing
// action never. Failures: server::ApiRequestError with the server's detail ("PDV obrada nije
// uspela." without one, "HTTP " and the status for a reply that is no object), server::HttpError
// for time-outs and network failures.

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_input.h"

#include <QString>

#include <chrono>
#include <functional>

namespace zuv {

struct AppSession;
class PdvCancellation;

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

    ZuvJsonMap request(const QString& action, const ZuvJsonMap& body = {}) const;
    // The firm's VAT settings from /rob/ui/settings (group "global", 20 s): {"ok", "period_months",
    // "report_identity"}; every field of the reply goes into the cached global variables of the scope.
    // "U podešavanjima firme izaberite Učesnik PDV-a: 0, 1 ili 3." for a participation code other
    // than 0, 1 or 3.
    ZuvJsonMap settings() const;
    // The period's ledger snapshot, streamed line by line: the "complete" event's data with
    // "headers" and "ledger" set to the rows received, each row kept as its compact text. ZuvCancelled once the token is cancelled;
    // "Isteklo je vreme za preuzimanje PDV podataka." after the stream limit; "PDV prenos nije
    // završen ili pripada drugoj firmi." for a stream without its end or of another firm.
    PdvSnapshot downloadSnapshot(const ZuvJsonMap& body, const PdvCancellation& cancellation,
                                const std::function<void(const ZuvJsonMap& progress)>& onProgress) const;
    // The whole download's limit (300 s; tests shorten it).
    void setStreamLimit(std::chrono::milliseconds limit) { m_streamLimit = limit; }
    static bool isReadOnly(const QString& action, const ZuvJsonMap& body);
    // Strict UTF-8 JSON, or the decoding failure texts of the VAT client.
    static ZuvJsonValue decodeResponse(int status, const QByteArray& body);

private:
    std::function<Scope()> m_scope;
    std::chrono::milliseconds m_streamLimit{300000};
};

} // namespace zuv

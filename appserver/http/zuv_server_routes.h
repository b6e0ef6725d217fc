#pragma once

// How an endpoint family joins zuv_server: one *_endpoints.cpp file per family, each with one
//
//     ZUV_SERVER_ROUTES(sifarnici)
//     {
//         routes.get("/sifarnici/list", Access::Firm, [](RequestContext& ctx) { ... return Reply::ok(...); });
//     }
//
// block. The block runs once at start-up; no shared file lists the families. Handlers run on
// worker threads, several at once: no static mutable state in an endpoint file, databases only
// through the request context (see appserver/README.md).

#include <QByteArray>
#include <QtGlobal>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zuv::appserver {

class HttpRequest;
class RequestContext;
class ServerState;

// Who may call a route. Every level includes the ones above it.
enum class Access {
    Public,        // no token (login, identity, ticket exchange)
    Authenticated, // a valid, unexpired bearer token
    Firm,          // token + `firm_id` the caller may open + `pos_god` that exists for the firm
    FirmAnyYear,   // token + `firm_id`; the year is not needed (firm database info, schema status)
};

// The answer of a handler: JSON by default.
struct Reply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Instead of `body`: a file opened by the handler, sent from its current position to its end
    // piece by piece as the peer takes it, so that large archives never sit in memory.
    std::shared_ptr<QFile> file;

    static Reply json(const QJsonObject& object, int status = 200);
    // {ok: true} with the given keys added.
    static Reply ok(const QJsonObject& extra = {});
    // A failure: non-2xx status and {ok: false, detail}.
    static Reply error(int status, const QString& detail, const QString& reason = {});
    static Reply raw(int status, const QByteArray& body, const QByteArray& contentType);
    static Reply stream(std::shared_ptr<QFile> file, const QByteArray& contentType);
};

// Thrown by handlers and by the context's checks; becomes Reply::error(status, detail).
class HttpError : public std::runtime_error
{
public:
    // `reason`: where a workstation acts on what the refusal was, its word for it
    // (platform/server_reason.h), sent beside the text.
    HttpError(int status, const QString& detail, const char* reason = nullptr)
        : std::runtime_error(detail.toStdString())
        , m_status(status)
        , m_detail(detail)
        , m_reason(reason ? QString::fromLatin1(reason) : QString())
    {}
    int status() const { return m_status; }
    const QString& detail() const { return m_detail; }
    const QString& reason() const { return m_reason; }

private:
    int m_status;
    QString m_detail;
    QString m_reason;
};

using Handler = std::function<Reply(RequestContext&)>;
// The answer a request gets at once on the I/O thread, from what the server holds in memory, when
// its handler would change nothing; none sends it to its handler. It never waits, asks a database
// or hashes, and it answers exactly what the handler would.
using MemoryAnswer = std::function<std::optional<Reply>(const HttpRequest& request, ServerState& server)>;

// Where a handler runs. Every handler runs on a worker thread; the lanes keep the long ones from
// holding up the short ones.
enum class Lane {
    Quick,    // ordinary requests
    Long,     // may run for seconds: free SQL, report data
    Password, // password hashing (logins, password checks)
    Session,  // heartbeats and session checks: answered at once whatever else is queued
    Sql,      // free SQL and table reads of report programs, a few at a time per operator
};

// The largest body a route takes, in bytes; none named: the ordinary limit (max_body_bytes).
// Explicit, so that a size is never a flag by mistake.
struct BodySize
{
    constexpr BodySize() = default;
    constexpr explicit BodySize(qint64 b) : bytes(b) {}
    qint64 bytes = 0;
};
constexpr BodySize mebibytes(qint64 n)
{
    return BodySize(n * 1024 * 1024);
}

// Optional settings of a route.
struct RouteOptions
{
    Lane lane = Lane::Quick;
    // A route that takes documents or files names what its largest one needs (a statement with
    // its PDF, an archive, an export); a signed-in caller may send that much, never more than
    // max_document_body_bytes. Anything larger is refused from its Content-Length, unread.
    BodySize maxBody;
    // The most JSON objects and arrays its body may hold, counted over the raw bytes before
    // anything parses it (0: not counted): a parsed object costs far more than its bytes, so a
    // body of many small ones is refused before it takes the memory. Every route's values are
    // counted too (of a route with this bound, 32 per object; of any other, one per 8 bytes of
    // the largest body it takes), so that one long array of numbers is refused the same way.
    qsizetype maxBodyObjects = 0;
    // Heartbeats of a session extended within the last minute answer from memory.
    MemoryAnswer fromMemory;
};

struct Route
{
    QByteArray method; // "GET", "POST", "PUT", "PATCH", "DELETE"
    QString path;      // exact path, or a regular expression matched against the whole path
    Access access;
    Handler handler;
    RouteOptions options;
};

class RouteTable
{
public:
    void get(const QString& path, Access access, Handler handler, RouteOptions options = {});
    void post(const QString& path, Access access, Handler handler, RouteOptions options = {});
    void put(const QString& path, Access access, Handler handler, RouteOptions options = {});
    void del(const QString& path, Access access, Handler handler, RouteOptions options = {});
    void patch(const QString& path, Access access, Handler handler, RouteOptions options = {});
    const std::vector<Route>& routes() const { return m_routes; }

private:
    std::vector<Route> m_routes;
};

// A family's registration, made by ZUV_SERVER_ROUTES at static initialisation.
using RouteRegistrar = void (*)(RouteTable&);
struct RouteFamily
{
    RouteFamily(const char* name, RouteRegistrar registrar);
};
// Every family registered so far, in static-initialisation order.
const std::vector<std::pair<const char*, RouteRegistrar>>& routeFamilies();

} // namespace zuv::appserver

#define ZUV_SERVER_ROUTES(family)                                                                      \
    static void zuvServerRoutes_##family(::zuv::appserver::RouteTable& routes);                       \
    static const ::zuv::appserver::RouteFamily zuvServerRouteFamily_##family(#family,                  \
                                                                             &zuvServerRoutes_##family); \
    static void zuvServerRoutes_##family([[maybe_unused]] ::zuv::appserver::RouteTable& routes)

#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zuv::server {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Set to true from any thread to abandon a request; the request fails with HttpError::Aborted.
using AbortFlag = std::shared_ptr<std::atomic_bool>;

// Called on the request's thread while the request runs: the reply body's bytes received so far and
// its announced size (-1 while not known). It comes often while data flows and about once a second
// while nothing arrives, so a caller can show a percentage and notice a stalled transfer. Returning
// false abandons the request (HttpError::Aborted); an exception it throws ends the request and is
// rethrown by perform().
using HttpProgress = std::function<bool(qint64 received, qint64 total)>;

struct HttpRequest
{
    QByteArray method = "GET"; // GET, POST, DELETE (a DELETE may carry a body)
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
    // A POST whose body is `body`, then this local file streamed from disk, then `bodySuffix`
    // (multipart uploads); empty: the body alone.
    QString bodyFile;
    QByteArray bodySuffix;
    // Plain requests: from connecting to the last byte. Streamed requests: until the status line and
    // headers have arrived; the body is then read without a limit.
    int timeoutMs = 30000;
    bool streamed = false;
    // Streamed requests: once the headers are in, the whole body within this time (0: no limit).
    int bodyTimeoutMs = 0;
    int connectTimeoutMs = 0; // 0: bounded by timeoutMs only
    bool followRedirects = false;
    qint64 maxBodyBytes = -1; // above it the request fails with "Prevelik odgovor servera."
    AbortFlag abort;
    HttpProgress progress; // optional
    // Takes the reply body piece by piece on the request's thread instead of collecting it in
    // `body` (downloads into a file); false abandons the request (HttpError::Aborted), and an
    // exception it throws ends the request and is rethrown by perform().
    std::function<bool(QByteArrayView piece)> bodySink;
    // "address:port" to connect to instead of the URL's host (TLS still for the URL's host); set by
    // a direct LAN request. Empty: the process-wide hook decides.
    QString connectTo;
    // Trust roots of this request alone, beside the system's: a PEM file (a customer's CA, a test
    // CA). They take the place of the program's extra roots (HttpClient::setExtraCaBundle), so two
    // requests at the same time may each trust their own. Empty: the program's roots.
    QString extraCaBundle;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    HttpHeaderList headers; // names in lower case
    QByteArray header(const QByteArray& lowerName) const;
    QByteArray contentType() const { return header("content-type"); }
};

// A request that got no HTTP reply: time-out, connection, name look-up, TLS, an abort, a refused
// insecure address, an oversized body. The text says what happened in Serbian.
class HttpError : public AppError
{
public:
    // LocalFile: the file a request sends from could not be read.
    enum class Kind { Timeout, Connection, NameLookup, Tls, Aborted, Insecure, TooLarge, LocalFile, Other };
    HttpError(Kind kind, const QString& message, QUrl url, QString detail = {})
        : AppError(message)
        , m_kind(kind)
        , m_url(std::move(url))
        , m_detail(std::move(detail))
    {}
    Kind kind() const { return m_kind; }
    const QUrl& url() const { return m_url; }
    // The HTTP library's own text, for diagnostics (never shown as the message).
    const QString& detail() const { return m_detail; }
    // For a connection or TLS failure: the address it was tried at ("127.0.0.1:8710") and the
    // operating system's error number (0 when it gave none), for the details of the failure.
    const QString& address() const { return m_address; }
    int osError() const { return m_osError; }
    void setSocket(QString address, int osError)
    {
        m_address = std::move(address);
        m_osError = osError;
    }
    // A connection failure before any of the reply arrived: the request may be asked once more
    // where asking twice changes nothing.
    bool closedBeforeReply() const { return m_closedBeforeReply; }
    void setClosedBeforeReply() { m_closedBeforeReply = true; }

private:
    Kind m_kind;
    QUrl m_url;
    QString m_detail;
    QString m_address;
    int m_osError = 0;
    bool m_closedBeforeReply = false;
};

// The one HTTP client of the program (libcurl, one easy handle per request, no connection
// reuse). Every request passes the process-wide connection hook (LAN routing) and the security
// rules: plain http only to loopback, TLS always verified.
class HttpClient
{
public:
    // Blocks the calling thread until the reply is read; never call it on the UI thread.
    static HttpResponse perform(const HttpRequest& request);
    // The same on the thread pool.
    static QFuture<HttpResponse> send(HttpRequest request);

    // Where a connection to a URL's origin really goes: "host:port" of another address for the
    // same TLS name (libcurl CONNECT_TO), or none for the URL's own host. Installed once by the
    // LAN routing; called for every request, on the request's thread.
    using ConnectHook = std::function<std::optional<QString>(const QUrl& url)>;
    static void setConnectHook(ConnectHook hook);

    // The program's trust roots beyond the system's (a customer's CA, a test CA): a PEM bundle
    // that is used together with the system bundle, set once as the program starts. Empty: system
    // roots only. A request that trusts roots of its own names them in HttpRequest::extraCaBundle.
    static void setExtraCaBundle(const QString& pemFile);
    // The combined bundle in force (system and extra roots) as PEM text, for the program's other
    // TLS clients; empty: the system's roots alone.
    static QByteArray caBundle();
    // Sets a bundle from caBundle() on a libcurl handle (libcurl keeps its own copy); an empty one
    // leaves the system's roots.
    static void useCaBundle(void* curlHandle, const QByteArray& pem);

    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool isLoopbackHost(const QString& host);
    // The form used in lookups: scheme://host[:port], the port left out when it is the default.
    static QString origin(const QUrl& url);
};

} // namespace zuv::server

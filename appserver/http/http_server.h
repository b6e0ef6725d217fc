#pragma once

// The server's own HTTP/1.1 layer over QTcpServer / QSslServer: keep-alive, Content-Length
// bodies, and the limits a server facing many clients needs (header and body size, idle, stalled
// and slow connections, connections per address). Requests are handed to a callback on the
// event-loop thread; the answer may come from any thread.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zuv::appserver {

struct ServerSettings;
struct Reply;

// One parsed request. Header names compare without regard to case.
class HttpRequest
{
public:
    QByteArray method;
    QByteArray target; // as sent: path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bodyBytes;
    QHostAddress peer;
    bool secure = false; // came over TLS

    // The address as the client asked for it: scheme, the Host header (host and port), path and query.
    QUrl url() const;
    QUrlQuery query() const;
    QByteArray value(const QByteArray& name) const;
    const QByteArray& body() const { return bodyBytes; }
    QHostAddress remoteAddress() const { return peer; }
};

// The largest body a request may carry, and whether its caller is signed in.
struct BodyAllowance
{
    qint64 limit = 0;
    bool signedIn = false;
};

// Answers one request; call exactly once, from any thread.
using Responder = std::function<void(const Reply&)>;

class HttpServer : public QObject
{
    Q_OBJECT
public:
    // bodyLimit gives the largest body a request (known by its header) may carry and whether its
    // caller is signed in; handle receives every complete request.
    using BodyLimit = std::function<BodyAllowance(const HttpRequest& head)>;
    using Handle = std::function<void(HttpRequest request, Responder respond)>;

    HttpServer(const ServerSettings& settings, BodyLimit bodyLimit, Handle handle);
    ~HttpServer() override;

    // Port 0 picks a free port. Returns the port, 0 on failure. An empty configuration: plain HTTP.
    quint16 listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls);

private:
    class Connection;
    friend class Connection;

    void acceptPending();
    // The bytes of bodies being received share one budget, so that many large uploads at once
    // cannot exhaust the memory; false when these do not fit now.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    // What the bodies of one address announce, and of them the callers' that are not signed in, is
    // capped too: announcing much and sending little holds no budget that others need.
    bool admitBody(const QHostAddress& peer, qint64 announced, bool anonymous);
    void releaseBody(const QHostAddress& peer, qint64 announced, bool anonymous);
    void deliver(quint64 id, const Reply& reply);
    void forget(quint64 id);

    const ServerSettings& m_settings;
    BodyLimit m_bodyLimit;
    Handle m_handle;
    std::unique_ptr<QTcpServer> m_server;
    QHash<quint64, Connection*> m_connections;
    QHash<QHostAddress, int> m_perAddress;
    struct Announced
    {
        qint64 all = 0;
        qint64 anonymous = 0;
    };
    QHash<QHostAddress, Announced> m_announced;
    quint64 m_nextId = 1;
    qint64 m_reserved = 0;
};

} // namespace zuv::appserver

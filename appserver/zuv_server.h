#pragma once

#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QHash>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <memory>
#include <optional>

class QThreadPool;
class QTimer;

namespace zuv::appserver {

class HttpServer;
class HttpRequest;
struct BodyAllowance;

struct TlsFiles
{
    QString certificate; // PEM, the chain the server presents
    QString key;         // PEM private key
};

// The HTTP server: every registered endpoint family over one ServerState. The I/O threads only
// read requests, find their route and write answers; every handler runs on a worker pool (one per
// Lane), so a long query or a password hash never holds up another client.
class ZuvServer
{
public:
    explicit ZuvServer(ServerConfig config);
    ~ZuvServer();

    // Listens on the loopback address (or the given one); port 0 picks a free port. Returns the
    // port, 0 on failure.
    quint16 listen(const QString& address, quint16 port, const TlsFiles& tls);
    // Listens with TLS on a second port beside the first listener (which may be plain loopback).
    // Returns the port, 0 on failure.
    quint16 listenSecure(const QString& address, quint16 port, const TlsFiles& tls);
    ServerState& state() { return *m_state; }

private:
    std::unique_ptr<HttpServer> makeHttp();
    static std::optional<QSslConfiguration> tlsConfiguration(const TlsFiles& tls);
    const Route* find(const QByteArray& method, const QString& path) const;
    BodyAllowance bodyLimit(const HttpRequest& head) const;
    void handle(HttpRequest request, std::function<void(const Reply&)> respond);
    QThreadPool& pool(Lane lane);

    std::unique_ptr<ServerState> m_state;
    RouteTable m_table;
    QHash<QString, const Route*> m_routes; // "METHOD path"
    // Routes whose path is a pattern ("/support/sessions/[A-Za-z0-9_-]+"), tried in order.
    std::vector<std::pair<QRegularExpression, const Route*>> m_patterns;
    std::unique_ptr<QThreadPool> m_quick;
    std::unique_ptr<QThreadPool> m_long;
    std::unique_ptr<QThreadPool> m_password;
    std::unique_ptr<QThreadPool> m_session;
    std::unique_ptr<QThreadPool> m_sql;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<HttpServer> m_https; // the second, TLS listener when there is one
    std::unique_ptr<QTimer> m_sweep;
    std::unique_ptr<QTimer> m_reconcile;
};

} // namespace zuv::appserver

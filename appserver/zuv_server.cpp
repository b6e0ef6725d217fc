#include "appserver/zuv_server.h"

#include "appserver/request_context.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>

namespace zuv::appserver {

namespace {
QHttpServerResponse toResponse(const Reply& reply)
{
    return QHttpServerResponse(reply.contentType, reply.body,
                               static_cast<QHttpServerResponse::StatusCode>(reply.status));
}

QHttpServerRequest::Method methodOf(const QByteArray& method)
{
    if (method == "POST")
        return QHttpServerRequest::Method::Post;
    if (method == "DELETE")
        return QHttpServerRequest::Method::Delete;
    return QHttpServerRequest::Method::Get;
}
} // namespace

ZuvServer::ZuvServer(ServerConfig config)
    : m_state(std::make_unique<ServerState>(std::move(config)))
    , m_http(std::make_unique<QHttpServer>())
{
    RouteTable table;
    for (const auto& [name, registrar] : routeFamilies())
        registrar(table);
    ServerState* state = m_state.get();
    for (const Route& route : table.routes()) {
        m_http->route(route.path, methodOf(route.method), [state, route](const QHttpServerRequest& request) {
            if (auto fault = state->takeFault(QString::fromLatin1(route.method), route.path)) {
                // Only with --test-faults: a slow or broken answer for the client's failure paths.
                if (fault->delayMs > 0)
                    QThread::msleep(ulong(fault->delayMs));
                return toResponse(Reply::raw(fault->status, fault->body, fault->contentType));
            }
            return toResponse(dispatch(*state, route, request));
        });
    }
}

ZuvServer::~ZuvServer() = default;

quint16 ZuvServer::listen(const QString& address, quint16 port, const TlsFiles& tls)
{
    if (!tls.certificate.isEmpty()) {
        QFile certFile(tls.certificate);
        QFile keyFile(tls.key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return 0;
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || key.isNull())
            return 0;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(chain.first());
        if (chain.size() > 1)
            ssl.setLocalCertificateChain(chain);
        ssl.setPrivateKey(key);
        m_http->sslSetup(ssl);
    }
    return m_http->listen(QHostAddress(address), port);
}

} // namespace zuv::appserver

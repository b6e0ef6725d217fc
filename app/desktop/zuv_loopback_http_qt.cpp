// The loopback server's engine (Qt HttpServer), in the module libzuv_http_server.so that
// zuv_loopback_http.cpp opens.

#include "app/desktop/zuv_loopback_http.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtHttpServer/QAbstractHttpServer>

namespace {

// Owns the responder of one request, so a handler can keep the shared pointer and answer after
// handleRequest has returned.
class QtLoopbackReply final : public zuv::ZuvLoopbackReply
{
public:
    QtLoopbackReply(QHttpServerResponder responder, QTcpSocket* socket)
        : m_responder(std::move(responder))
        , m_socket(socket)
    {}

    void write(const QByteArray& body, const QByteArray& type) override
    {
        if (m_socket)
            m_responder.write(body, type);
    }

    void write(int status) override
    {
        if (m_socket)
            m_responder.write(static_cast<QHttpServerResponder::StatusCode>(status));
    }

private:
    QHttpServerResponder m_responder;
    // Becomes null when the socket is destroyed, which turns both write calls into no-ops.
    QPointer<QTcpSocket> m_socket;
};

// Joins the engine and the interface: QAbstractHttpServer calls handleRequest, which turns the
// request into plain values for the stored handler.
class QtLoopbackServer final : public QAbstractHttpServer, public zuv::ZuvLoopbackServer
{
public:
    explicit QtLoopbackServer(Handler handler)
        : m_handler(std::move(handler))
    {}

    // Port 0 lets the system choose a free port, which the base class returns.
    quint16 listen() override { return QAbstractHttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0); }

    void closeLater() override
    {
        // The listeners close at once, so no new connection is taken in before deleteLater() has
        // its effect.
        for (QTcpServer* listener : servers())
            listener->close();
        deleteLater();
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        zuv::ZuvLoopbackRequest read;
        read.post = request.method() == QHttpServerRequest::Method::Post;
        read.path = request.url().path();
        read.query = request.query();
        read.headers = request.headers();
        read.body = request.body();
        m_handler(read, std::make_shared<QtLoopbackReply>(makeResponder(request, socket), socket));
        // True claims the request, also when the handler has kept the reply for later.
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override
    {
        // handleRequest answers every request; a socket that still lands here gets no answer.
        socket->disconnectFromHost();
    }

private:
    Handler m_handler;
};

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so the lookup by this name
// in zuv_loopback_http.cpp finds it.
extern "C" __attribute__((visibility("default"))) zuv::ZuvLoopbackServer*
zuvLoopbackServerCreate(zuv::ZuvLoopbackServer::Handler handler)
{
    return new QtLoopbackServer(std::move(handler));
}

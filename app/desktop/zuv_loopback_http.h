#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace zuv {

// One request to a loopback server, read whole.
struct ZuvLoopbackRequest
{
    bool post = false;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without case; empty when there is none.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// The answer to one request, given at once or later; nothing is written once the peer has gone.
class ZuvLoopbackReply
{
public:
    virtual ~ZuvLoopbackReply() = default;
    virtual void write(const QByteArray& body, const QByteArray& type) = 0;
    // An empty answer with that status (403, 404, ...).
    virtual void write(int status) = 0;
};

// A small HTTP server on 127.0.0.1, on the thread that made it. Its engine (Qt HttpServer, with its
// WebSocket library) lives in a module of its own (libzuv_http_server.so), opened with the first
// server, so that neither is mapped at every start.
class ZuvLoopbackServer
{
public:
    using Handler = std::function<void(const ZuvLoopbackRequest&, std::shared_ptr<ZuvLoopbackReply>)>;

    // Null when the module cannot be opened (missingMessage()).
    static std::unique_ptr<ZuvLoopbackServer, void (*)(ZuvLoopbackServer*)> create(Handler handler);
    static QString missingMessage();

    // The port it listens on, any free one; 0 when it cannot listen.
    virtual quint16 listen() = 0;
    // Stops listening; the server is deleted once the event loop comes back to it.
    virtual void closeLater() = 0;

protected:
    virtual ~ZuvLoopbackServer() = default;
};

} // namespace zuv

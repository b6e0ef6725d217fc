// Only with --test-faults: tests make a route answer with a given status, body or delay, so that
// the client's failure paths meet a real server.

#include "appserver/http/request_context.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace zuv::appserver;

namespace {
void requireFaultMode(RequestContext& ctx)
{
    if (!ctx.server.config().testFaults)
        throw HttpError(404, QStringLiteral("Not found"));
}

// A download that stops halfway: its own loopback listener announces `total` bytes, sends the
// first `sent` and then keeps the connection open without a byte for `hold_ms`. The route table
// answers whole replies only, and sleeping in a handler would stall every other route too.
QString startStallingDownload(qint64 total, qint64 sent, int holdMs)
{
    auto* listener = new QTcpServer(qApp); // lives as long as the server; tests start few
    if (!listener->listen(QHostAddress::LocalHost))
        throw HttpError(500, QStringLiteral("Stalling listener did not start"));
    QObject::connect(listener, &QTcpServer::newConnection, listener, [listener, total, sent, holdMs] {
        while (QTcpSocket* socket = listener->nextPendingConnection()) {
            // The request itself is not read: every path gets the same stalled answer.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(total) + "\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(qsizetype(sent), 'z'));
            QTimer::singleShot(holdMs, socket, [socket] { socket->disconnectFromHost(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return QStringLiteral("http://127.0.0.1:%1/download").arg(listener->serverPort());
}
} // namespace

ZUV_SERVER_ROUTES(test_faults)
{
    routes.post(QStringLiteral("/__faults/set"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        const QJsonObject& b = ctx.body();
        Fault f;
        f.status = b.value(QStringLiteral("status")).toInt(500);
        f.body = b.value(QStringLiteral("body")).toString().toUtf8();
        if (b.contains(QStringLiteral("body_base64")))
            f.body = QByteArray::fromBase64(b.value(QStringLiteral("body_base64")).toString().toLatin1());
        f.contentType = b.value(QStringLiteral("content_type")).toString(QStringLiteral("application/json")).toUtf8();
        f.delayMs = b.value(QStringLiteral("delay_ms")).toInt(0);
        f.times = b.value(QStringLiteral("times")).toInt(1);
        ctx.server.setFault(b.value(QStringLiteral("method")).toString(QStringLiteral("GET")),
                            b.value(QStringLiteral("path")).toString(), f);
        return Reply::ok();
    }, {Lane::Quick, mebibytes(64)}); // canned replies of several MiB
    routes.post(QStringLiteral("/__faults/stalling-download"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        const QJsonObject& b = ctx.body();
        const qint64 total = b.value(QStringLiteral("total")).toInteger(1000);
        if (total < 0 || total > 64 * 1024 * 1024)
            throw HttpError(400, QStringLiteral("total out of range"));
        const qint64 sent = qBound<qint64>(0, b.value(QStringLiteral("sent")).toInteger(total / 2), total);
        const int holdMs = qBound(0, b.value(QStringLiteral("hold_ms")).toInt(60000), 600000);
        // The listener lives on the event-loop thread: a worker thread has no loop to serve it.
        QString url;
        QString failure;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                try {
                    url = startStallingDownload(total, sent, holdMs);
                } catch (const HttpError& e) {
                    failure = e.detail();
                }
            },
            Qt::BlockingQueuedConnection);
        if (!failure.isEmpty())
            throw HttpError(500, failure);
        return Reply::ok({{QStringLiteral("url"), url}});
    });
    // A test waits on this for the server to have taken the call a fault answers late, instead of
    // guessing how long the call takes to arrive.
    routes.post(QStringLiteral("/__faults/left"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        const QJsonObject& b = ctx.body();
        const int left = ctx.server.faultsLeft(b.value(QStringLiteral("method")).toString(QStringLiteral("GET")),
                                               b.value(QStringLiteral("path")).toString());
        return Reply::ok({{QStringLiteral("left"), left}});
    });
    routes.post(QStringLiteral("/__faults/clear"), Access::Public, [](RequestContext& ctx) {
        requireFaultMode(ctx);
        ctx.server.clearFaults();
        return Reply::ok();
    });
}

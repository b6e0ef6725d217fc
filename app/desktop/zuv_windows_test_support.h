/*
 * Plays either end of the loopback HTTP exchange between a parent and its child windows. tryCall()
 * and call() send requests as a child would and block until the reply is there; FakeParent
 * listens, answers and records what a child sent. testSession() supplies the fixed session that
 * FakeParent also hands out in its boot reply. The PDF builders make small documents in memory, so
 * no test needs a file for them.
 */
#pragma once

// Helpers of the child-window tests: a session, requests that speak for a child, and a stand-in
// parent that records what a child sends.
#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "app/session/zuv_task_wait.h"
#include "app/desktop/zuv_native_windows.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace zuv::test {

// A parent's services that count nothing and hand no INI path of their own.
inline ZuvChildWindowsServices quietChildWindowsServices()
{
    ZuvChildWindowsServices services;
    services.activity = [] {};
    services.busy = [](bool) {};
    services.iniPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return services;
}

// The server address is on the loopback, so requests made with this session stay on the machine.
// Ids are text, which keeps the leading zeros of the firm id.
inline AppSession testSession()
{
    AppSession s;
    s.userId = QStringLiteral("7");
    s.operId = QStringLiteral("5");
    s.deviceId = QStringLiteral("dev-1");
    s.token = QStringLiteral("tok.en.x");
    s.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.storedFirmId = QStringLiteral("00012");
    s.posGod = QStringLiteral("2026");
    return s;
}

// An empty result means that no AppError was thrown. Exceptions of other types are not caught and
// reach the test.
inline QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

inline QString closeAllError()
{
    return errorOf([] { awaitTask(ZuvNativeWindows::closeAll()); });
}

// The reply, or none when no HTTP reply came (the server is gone).
inline std::optional<server::HttpResponse> tryCall(quint16 port, const QByteArray& path,
                                                   const std::optional<QByteArray>& token,
                                                   const QByteArray& method = "GET", const QByteArray& body = {})
{
    // The method defaults to GET; a null token leaves the header out altogether, which is not the
    // same request as one with an empty token.
    server::HttpRequest request;
    request.method = method;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(path));
    if (token)
        request.headers.append({ZuvNativeWindows::kTokenHeader, *token});
    if (method == "POST")
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = body;
    request.timeoutMs = 10000;
    // The request is taken by value, so the coroutine frame owns it while the send is suspended.
    // The wrapper turns the future into a task, the form that awaitTask() is given.
    auto waiting = [](server::HttpRequest r) -> QCoro::Task<server::HttpResponse> {
        QFuture<server::HttpResponse> sending = server::HttpClient::send(std::move(r));
        co_return co_await sending;
    };
    try {
        return awaitTask(waiting(request));
    } catch (const server::HttpError&) {
        return std::nullopt;
    }
}

// For tests that expect an answer: a missing reply is recorded as a failure, and an empty response
// lets the test run on instead of throwing.
inline server::HttpResponse call(quint16 port, const QByteArray& path, const std::optional<QByteArray>& token,
                                 const QByteArray& method = "GET", const QByteArray& body = {})
{
    if (auto response = tryCall(port, path, token, method, body))
        return *response;
    ADD_FAILURE() << method.constData() << " " << path.constData() << ": no reply";
    return {};
}

// Searches the whole log as plain text for the phase in its compact form, without a space after
// the colon. Entries written earlier to the same file count too, and a log that cannot be opened
// counts as not having the phase.
inline bool timingLogHas(const char* phase)
{
    QFile log(zuvPreviewTimingPath());
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(QByteArray("\"phase\":\"") + phase + '"');
}

// A stand-in parent that records what the child sends and answers like the real one; a poll can be
// held back to see that the watchdog never overlaps polls.
class FakeParent : public QAbstractHttpServer
{
public:
    // Path and query of each request, in order of arrival.
    QStringList requests;
    QList<QJsonObject> geometries;
    QByteArray token = "T";
    QByteArray lastToken;
    int pollDelayMs = 0;
    // Any value other than 200 is sent as a bare status in place of the poll's JSON.
    int pollStatus = 200;
    int otherStatus = 200;
    bool closeOnPoll = false;
    int pollsInFlight = 0;
    // The highest number of polls that were open at once; 1 means that they never overlapped.
    int maxPollsInFlight = 0;
    QJsonObject boot{{"session", testSession().toWindowJson()},
                     {"ini_path", "/tmp/ROZERAD.INI"},
                     {"payload", QJsonObject{{"kind", "pdf"}}},
                     {"namespace", "reports"}};

    // Port 0 lets the system pick a free port, so tests do not collide; the chosen port is
    // returned for the child to use.
    quint16 start() { return listen(QHostAddress(QHostAddress::LocalHost), 0); }
    // Counts by prefix, so "/poll" also finds polls that carry a query.
    int count(const QString& path) const
    {
        return int(std::count_if(requests.begin(), requests.end(), [&](const QString& r) { return r.startsWith(path); }));
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        // The token is recorded but not compared, so a request with a wrong or absent one is
        // answered all the same.
        lastToken = request.value("x-zuv-window");
        const QString path = request.url().path();
        requests.append(path + (request.url().hasQuery() ? QLatin1Char('?') + request.url().query() : QString()));
        if (path == QLatin1String("/boot")) {
            responder.write(QJsonDocument(boot).toJson(), "application/json");
        } else if (path == QLatin1String("/poll")) {
            ++pollsInFlight;
            maxPollsInFlight = std::max(maxPollsInFlight, pollsInFlight);
            // A responder can be moved but not copied; the shared pointer keeps it alive until the
            // timer fires and lets the lambda be copied.
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            // The child may drop the connection during the delay. The guard is then null and
            // nothing is written.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(pollDelayMs, this, [this, held, guard] {
                // Counted down before the guard is looked at, so a dropped poll does not stay in
                // the count.
                --pollsInFlight;
                if (!guard)
                    return;
                // Status and close flag are read when the timer fires, so a test can still change
                // them while a poll is held.
                if (pollStatus != 200)
                    held->write(QHttpServerResponder::StatusCode(pollStatus));
                else
                    held->write(QJsonDocument(QJsonObject{{"close", closeOnPoll}}).toJson(), "application/json");
            });
        } else if (otherStatus != 200) {
            // Applies to every path except /boot and /poll. A geometry refused this way is not
            // added to geometries.
            responder.write(QHttpServerResponder::StatusCode(otherStatus));
        } else if (path == QLatin1String("/geometry")) {
            geometries.append(QJsonDocument::fromJson(request.body()).object());
            responder.write(QByteArrayLiteral("{}"), "application/json");
        } else {
            responder.write(QByteArrayLiteral("{}"), "application/json");
        }
        // True tells the server that the request was taken, so missingHandler() has nothing to do.
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

// A one-page PDF made on the spot.
inline QByteArray onePagePdf()
{
    return pdfOfOneLine(QStringLiteral("Otpremnica"));
}

// A one-page delivery note whose frame, heading and lines span the page, so that any part of it
// shown at a zoom holds ink.
inline QByteArray deliveryNotePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the page size in points below can be
    // used directly as coordinates.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the origin is the corner of the sheet, and the frame lies 20 points inside
    // each edge.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QSizeF page = writer.pageLayout().fullRectPoints().size();
    QPainter painter(&writer);
    QPen pen = painter.pen();
    pen.setWidthF(2);
    painter.setPen(pen);
    painter.drawRect(QRectF(20, 20, page.width() - 40, page.height() - 40));
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    painter.drawText(QRectF(0, 30, page.width(), 60), Qt::AlignCenter, QStringLiteral("Otpremnica 7/2026"));
    font.setPointSize(10);
    painter.setFont(font);
    // Rows are 22 points apart: the first starts at 100, the last at 518 with its line at 538.
    for (int row = 0; row < 20; ++row) {
        const double y = 100 + row * 22;
        painter.drawLine(QPointF(40, y + 20), QPointF(page.width() - 40, y + 20));
        // One arg() call fills both places marked %1, so the row number appears twice.
        painter.drawText(QRectF(40, y, page.width() - 80, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("%1. Roba %1 — 10 kom — 1.234,56 RSD").arg(row + 1));
    }
    // Ending the painter completes the document in the buffer; without it the bytes would be
    // returned before the PDF is finished.
    painter.end();
    return bytes;
}

} // namespace zuv::test

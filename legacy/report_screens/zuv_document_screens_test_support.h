/*
 * Tests without a server take documentSession with its fixed values. serverSession starts from the
 * same values, posts a login to the server process it is given and overwrites the token, user,
 * URLs and firm, while the registration and device ids stay fixed. The server process must already
 * be running when serverSession is called. documentPdf is independent of both and draws its page
 * wholly in memory.
 */
#pragma once

// Helpers of the document report screens' tests: a small PDF, a session, and a real login to
// zuv_server that gives the session a document run speaks with.

#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "testing/zuv_server_process.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>

namespace zuv::test {

inline QByteArray documentPdf(const QString& text = QStringLiteral("Otpremnica 01/123"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    // At QPdfWriter's default of 1200 dots per inch, this puts the text half an inch from the left
    // of the drawing area with its baseline one inch down.
    painter.drawText(600, 1200, text);
    // Ending the painter completes the PDF in the buffer. Left to the destructors, that would
    // happen only after the return value had been formed.
    painter.end();
    return bytes;
}

inline AppSession documentSession(const QString& oper = QStringLiteral("01"))
{
    AppSession s;
    s.registrationId = QStringLiteral("reg-1");
    s.userId = QStringLiteral("12345");
    s.operId = oper;
    s.deviceId = QStringLiteral("dev-1");
    s.token = QStringLiteral("tok.en.x");
    s.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.storedFirmId = QStringLiteral("00012");
    s.posGod = QStringLiteral("2026");
    s.operApl = QStringLiteral("Rre");
    return s;
}

// A session of the demo firm on a running server, logged in as the given operator.
inline AppSession serverSession(const ZuvServerProcess& server, const QString& oper = QStringLiteral("00"))
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/login"));
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    r.body = QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName(oper)},
                                       {"password", server.demoPassword(oper)},
                                       {"oper_id", oper},
                                       {"device_id", "document-screens-test"}})
                 .toJson(QJsonDocument::Compact);
    AppSession s = documentSession(oper);
    // A reply that is not a JSON object, or has no text under "token", leaves the token empty
    // without an error here.
    s.token = QJsonDocument::fromJson(server::HttpClient::perform(r).body).object().value(QStringLiteral("token")).toString();
    s.userId = ZuvServerProcess::demoUserId();
    s.masterServerUrl = server.url();
    s.workServerUrl = server.url() + QStringLiteral("/");
    s.storedFirmId = ZuvServerProcess::demoFirmId();
    s.posGod = QStringLiteral("2026");
    s.operApl = oper == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("Rr");
    return s;
}

} // namespace zuv::test

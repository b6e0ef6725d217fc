#pragma once

// Helpers of the desktop tests that talk to a running zuv_server: plain requests and a logged-in
// session of a demo operator.

#include "app/server/http_client.h"
#include "testing/zuv_server_process.h"
#include "ui/desktop/desktop_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zuv::test {

struct Answer
{
    int status = 0;
    QJsonObject body;
};

// One plain request to the test server, through the program's HTTP client (the server is
// another process, so blocking here holds nothing up).
inline Answer call(const QByteArray& method, const QUrl& url, const QJsonObject& body = {}, const QString& token = {})
{
    server::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (!token.isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    if (method != "GET")
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const server::HttpResponse reply = server::HttpClient::perform(request);
    return Answer{reply.status, QJsonDocument::fromJson(reply.body).object()};
}

// The address of a download on the test server that announces `total` bytes, sends `sent` and
// then holds the connection without a byte for `holdMs` before closing it.
inline QUrl stallingDownload(const ZuvServerProcess& server, qint64 total, qint64 sent, int holdMs)
{
    const Answer answer = call("POST", QUrl(server.url() + QStringLiteral("/__faults/stalling-download")),
                               {{"total", total}, {"sent", sent}, {"hold_ms", holdMs}});
    return QUrl(answer.body.value(QStringLiteral("url")).toString());
}

inline ZuvDesktopSession loginDesktopSession(const ZuvServerProcess& server, const QString& oper)
{
    const Answer answer = call("POST", QUrl(server.url() + QStringLiteral("/login")),
                               {{"user_name", ZuvServerProcess::demoUserName(oper)},
                                {"password", server.demoPassword(oper)},
                                {"oper_id", oper},
                                {"device_id", "desk-test"}});
    ZuvDesktopSession session = demoSession(oper);
    session.workServerUrl = server.url() + QStringLiteral("//");
    session.firmId = ZuvServerProcess::demoFirmId();
    session.posGod = QStringLiteral("2026");
    session.userId = ZuvServerProcess::demoUserId();
    session.token = answer.body.value(QStringLiteral("token")).toString();
    return session;
}

// A test suite with its own zuv_server (demo data, free port) and a shown window for each test.
class DesktopServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new ZuvServerProcess(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        window = shownWindow();
    }

    static inline ZuvServerProcess* server = nullptr;
    std::unique_ptr<QWidget> window;
};

} // namespace zuv::test

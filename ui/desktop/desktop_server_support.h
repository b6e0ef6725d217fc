#pragma once

// Helpers of the desktop tests that talk to a running zuv_server: plain requests and a logged-in
// session of a demo operator.

#include "testing/zuv_server_process.h"
#include "ui/desktop/desktop_test_support.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace zuv::test {

struct Answer
{
    int status = 0;
    QJsonObject body;
};

// One plain request to the test server, waited for on a local loop.
inline Answer call(const QByteArray& method, const QUrl& url, const QJsonObject& body = {}, const QString& token = {})
{
    static QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return answer;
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

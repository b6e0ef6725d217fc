#pragma once

// One JSON request to a running zuv_server, as the tests of this folder make it.

#include "app/server/http_client.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace zuv::test {

struct ServerAnswer
{
    int status = 0;
    QJsonObject body;
    QString detail() const { return body.value(QStringLiteral("detail")).toString(); }
};

inline ServerAnswer call(const QString& url, const QByteArray& method, const QString& path, const QJsonObject& body = {},
                         const QString& token = {})
{
    server::HttpRequest r;
    r.method = method;
    r.url = QUrl(url + path);
    r.timeoutMs = 60000;
    if (!token.isEmpty())
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    if (method != "GET") {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    const server::HttpResponse response = server::HttpClient::perform(r);
    return {response.status, QJsonDocument::fromJson(response.body).object()};
}

// A suite that shares one real zuv_server over its tests and logs in as a demo operator.
class ZuvServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static QString login(const QString& oper = QStringLiteral("00"))
    {
        return call(s_server->url(), "POST", QStringLiteral("/login"),
                    {{"user_name", ZuvServerProcess::demoUserName(oper)}, {"password", s_server->demoPassword(oper)},
                     {"oper_id", oper}, {"device_id", "t"}})
            .body.value(QStringLiteral("token"))
            .toString();
    }
    static inline ZuvServerProcess* s_server = nullptr;
};

} // namespace zuv::test

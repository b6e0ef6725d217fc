#pragma once

// Helpers for the tests of this folder that talk to a running zuv_server.

#include "app/server/http_client.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace zuv::server::test {

// The text of the failure a future ends with, or "<no failure>".
template <typename Future>
inline QString failureText(Future future)
{
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}


// Logs in as a demo operator and returns the bearer token.
inline QString login(const QString& url, const QString& userName, const QString& password, const QString& operId,
                     const QString& deviceId = QStringLiteral("test-device"))
{
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + QStringLiteral("/login"));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = QJsonDocument(QJsonObject{{"user_name", userName}, {"password", password}, {"oper_id", operId},
                                       {"device_id", deviceId}})
                 .toJson(QJsonDocument::Compact);
    const HttpResponse reply = HttpClient::perform(r);
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("token")).toString();
}

inline QString login(const zuv::test::ZuvServerProcess& server, const QString& operId = QStringLiteral("00"),
                     const QString& deviceId = QStringLiteral("test-device"))
{
    return login(server.url(), zuv::test::ZuvServerProcess::demoUserName(operId), server.demoPassword(operId), operId,
                 deviceId);
}

// Makes the next `times` calls of a route answer with the given reply (server started with faults).
inline void setFault(const QString& url, const QString& method, const QString& path, int status, const QByteArray& body,
                     const QByteArray& contentType = "application/json", int delayMs = 0, int times = 1)
{
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + QStringLiteral("/__faults/set"));
    r.body = QJsonDocument(QJsonObject{{"method", method}, {"path", path}, {"status", status},
                                       {"body_base64", QString::fromLatin1(body.toBase64())},
                                       {"content_type", QString::fromLatin1(contentType)}, {"delay_ms", delayMs},
                                       {"times", times}})
                 .toJson(QJsonDocument::Compact);
    HttpClient::perform(r);
}

inline void clearFaults(const QString& url)
{
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + QStringLiteral("/__faults/clear"));
    HttpClient::perform(r);
}

// A test suite that shares one running zuv_server, with the tokens of operators "00" and "01";
// every test leaves the server without faults.
class ServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new zuv::test::ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        s_token = login(*s_server);
        s_token01 = login(*s_server, QStringLiteral("01"));
        ASSERT_FALSE(s_token.isEmpty());
        ASSERT_FALSE(s_token01.isEmpty());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void TearDown() override { clearFaults(s_server->url()); }

    static QString firm() { return zuv::test::ZuvServerProcess::demoFirmId(); }

    static inline zuv::test::ZuvServerProcess* s_server = nullptr;
    static inline QString s_token;
    static inline QString s_token01;
};

} // namespace zuv::server::test

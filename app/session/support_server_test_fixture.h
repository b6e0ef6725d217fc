#pragma once

// A real zuv_server with an open support session, for the tests of the support sessions and of the
// login that a support process shows.

#include "app/session/app_session_lifecycle.h"
#include "app/session/app_session_test_services.h"
#include "app/session/zuv_remote_support.h"
#include "testing/zuv_server_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv::test {

inline QJsonObject call(const QString& url, const QByteArray& method, const QJsonObject& body, const QString& token = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = method == "GET" ? nam.get(request) : nam.post(request, QJsonDocument(body).toJson());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// The support status program a support session starts, as one that only reads its line, in
// folder; the sessions of this process start it from there.
inline void useQuietSupportStatus(const QString& folder)
{
    QFile script(folder + QStringLiteral("/NVX_Support_Status"));
    if (script.open(QIODevice::WriteOnly))
        script.write("#!/bin/sh\ncat > /dev/null\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSupportStatusFolder(folder);
}

class SupportServerTest : public ::testing::Test
{
protected:
    SupportServerTest()
    {
        const QJsonObject login = call(m_server.url() + "/login", "POST",
                                       {{"user_name", ZuvServerProcess::demoUserName()}, {"password", m_server.demoPassword()}});
        m_userToken = login.value("token").toString();
        const QJsonObject opened = call(m_server.url() + "/support/sessions/open", "POST", {}, m_userToken);
        m_sessionId = opened.value("session_id").toString();
        m_supportToken = opened.value("token").toString();
    }

    // The guard watches the active session's token.
    void activateSupport(const QString& token)
    {
        AppSession s;
        s.userId = "00000";
        s.operId = "99";
        s.token = token;
        s.masterServerUrl = s.workServerUrl = m_server.url();
        AppSessionLifecycle::activate(s);
    }

    void runCheck(SupportBusinessGuard& guard)
    {
        bool done = false;
        [](SupportBusinessGuard* g, bool* flag) -> QCoro::Task<> {
            QCoro::Task<> checking = g->check();
            co_await checking;
            *flag = true;
        }(&guard, &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }

    void fault(int status, int times, const QByteArray& method = "GET", const QString& path = "/support/sessions/[A-Za-z0-9_-]+")
    {
        call(m_server.url() + "/__faults/set", "POST",
             {{"method", QString::fromLatin1(method)}, {"path", path}, {"status", status}, {"times", times},
              {"body", "{\"ok\":false,\"detail\":\"odbijeno\"}"}});
    }

    QString sessionState()
    {
        return call(m_server.url() + "/support/sessions/" + m_sessionId, "GET", {}, m_supportToken)
            .value("session").toObject().value("state").toString();
    }

    ZuvServerProcess m_server;
    QString m_userToken;
    QString m_sessionId;
    QString m_supportToken;
    int m_exitCode = -1;
    // A support process's root view gives them; the tests of one without it end them.
    std::optional<AppSessionServicesScope> m_lifecycle{std::in_place, zuvTestSessionServices([this](int code) { m_exitCode = code; })};
    // Last, so that the session's state is forgotten before anything above goes.
    const ZuvScopedOverride m_fresh = AppSessionLifecycle::freshForTests();
};

} // namespace zuv::test

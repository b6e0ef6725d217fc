#pragma once

// The plain HTTP transport of the report host in tests: the real client against the real server.

#include "app/server/http_client.h"
#include "reports/host/zuv_report_host.h"
#include "legacy/reports/zuv_local_control.h"

#include "testing/zuv_server_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zuv::test {

inline ZuvReportReply performHttp(const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers,
                                  const QByteArray& body)
{
    server::HttpRequest r;
    r.method = method;
    r.url = QUrl(address);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        r.headers.append(qMakePair(it.key().toUtf8(), it.value().toUtf8()));
    if (!body.isEmpty() && !headers.contains(QStringLiteral("Content-Type")))
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    const server::HttpResponse reply = server::HttpClient::perform(r);
    return {reply.status, reply.contentType(), reply.body};
}

// Answers each question of the run on the asking thread with the next scripted answer (none once
// the script is used up), keeping the questions in the order they were asked.
inline void answerFromScript(ZuvLocalControl& control, std::vector<QVariantMap>& asked, std::deque<QVariant>& answers)
{
    control.onQuestion = [&control, &asked, &answers](const QVariantMap& q) {
        asked.push_back(q);
        QVariant value;
        if (!answers.empty()) {
            value = answers.front();
            answers.pop_front();
        }
        control.answer(q.value(QStringLiteral("id")).toString(), value);
    };
}

// A suite against the real zuv_server with operator 00 of the demo firm logged in.
class DemoServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        if (!server->isRunning())
            return;
        const ZuvReportReply login = performHttp(
            "POST", server->url() + QStringLiteral("/login"), {},
            QJsonDocument(QJsonObject{{"user_name", ZuvServerProcess::demoUserName()},
                                      {"password", server->demoPassword()},
                                      {"oper_id", "00"},
                                      {"device_id", "report-host-test"}})
                .toJson());
        token = new QString(login.object().value("token").toString());
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete token;
        server = nullptr;
        token = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->error().toStdString(); }
    static ZuvReportHost::Headers auth() { return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token}}; }

    static inline ZuvServerProcess* server = nullptr;
    static inline QString* token = nullptr;
};

} // namespace zuv::test

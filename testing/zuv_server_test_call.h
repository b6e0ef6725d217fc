#pragma once

// Calls to a running zuv_server as its tests make them: one request with its JSON answer, the
// demo firm's envelope (firm_id, pos_god) of a firm's route, and the suites that share one server
// and log in as demo operators.

#include "app/server/http_client.h"
#include "app/server/server_test_support.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

namespace zuv::test {

struct ServerAnswer
{
    int status = 0;
    QJsonObject body;
    QString detail() const { return body.value(QStringLiteral("detail")).toString(); }
};

// One request with its JSON body already written (a GET sends none), e.g. the ordered JSON of the
// workstation, whose key order a digest may depend on.
inline server::HttpResponse send(const QString& url, const QByteArray& method, const QString& path, const QByteArray& json = {},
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
        r.body = json;
    }
    return server::HttpClient::perform(r);
}

inline ServerAnswer answerOf(const server::HttpResponse& response)
{
    return {response.status, QJsonDocument::fromJson(response.body).object()};
}

inline ServerAnswer call(const QString& url, const QByteArray& method, const QString& path, const QJsonObject& body = {},
                         const QString& token = {})
{
    return answerOf(send(url, method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token));
}

// Whether the server (started with faults) has taken every call a fault of the route was set for:
// what a test waits for before it sends the next call the fault must not answer.
inline bool faultTaken(const QString& url, const QString& method, const QString& path)
{
    const ServerAnswer left = call(url, "POST", QStringLiteral("/__faults/left"), {{"method", method}, {"path", path}});
    return left.status == 200 && left.body.value(QStringLiteral("left")).toInt() == 0;
}

// The body of a route of the demo firm in one business year.
inline QJsonObject demoFirmBody(QJsonObject body = {}, const QString& year = QStringLiteral("2026"))
{
    body.insert(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
    body.insert(QStringLiteral("pos_god"), year);
    return body;
}

using QueryItems = QList<QPair<QString, QString>>;

// The query of a GET route of the demo firm: firm_id, pos_god, then the items, each value encoded
// whole (a "+" or "&" in a value stays part of it).
inline QString demoFirmQuery(const QueryItems& items = {}, const QString& year = QStringLiteral("2026"))
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
    q.addQueryItem(QStringLiteral("pos_god"), year);
    for (const auto& [key, value] : items)
        q.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    return q.toString(QUrl::FullyEncoded);
}

inline ServerAnswer firmGet(const QString& url, const QString& path, const QueryItems& query, const QString& token,
                            const QString& year = QStringLiteral("2026"))
{
    return call(url, "GET", path + u'?' + demoFirmQuery(query, year), {}, token);
}

inline ServerAnswer firmPost(const QString& url, const QString& path, const QJsonObject& body, const QString& token,
                             const QString& year = QStringLiteral("2026"))
{
    return call(url, "POST", path, demoFirmBody(body, year), token);
}

// A validity date of a firm-wide tariff of the demo firm's tariff code list, with one rate item on
// the same accounts: from that date the tariff holds that rate on those accounts. The server's
// text of the first refusal, or empty text.
inline QString addDemoTariffDate(const QString& url, const QString& token, const QString& tariff, const QString& date,
                                 const QString& name, const QString& rate, const QString& inputAccount, const QString& outputAccount)
{
    const QString path = QStringLiteral("/sifarnici/financial/write");
    const ServerAnswer header = firmPost(url, path,
                                         {{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", QJsonObject{{"sifra", tariff}, {"sifoj", ""}}},
                                          {"row", QJsonObject{{"datum", date}, {"naziv", name}, {"konto_u1", inputAccount}, {"konto_i1", outputAccount}}}},
                                         token);
    if (header.status != 200)
        return header.detail();
    const ServerAnswer item = firmPost(url, path,
                                       {{"entity", "tarife_stope"}, {"action", "add"}, {"parent", header.body.value("row").toObject()},
                                        {"row", QJsonObject{{"stopa", rate}, {"konto_u1", inputAccount}, {"konto_i1", outputAccount}}}},
                                       token);
    return item.status == 200 ? QString() : item.detail();
}

// A suite that shares one real zuv_server over its tests and logs in as a demo operator.
class ZuvServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }
    // A suite whose tests each change the demo data starts and stops a server around every test
    // instead (ASSERT_NO_FATAL_FAILURE(startServer()) in its SetUp).
    static void startServer()
    {
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void stopServer()
    {
        delete s_server;
        s_server = nullptr;
    }
    static QString login(const QString& oper = QStringLiteral("00")) { return server::test::login(*s_server, oper); }
    static inline ZuvServerProcess* s_server = nullptr;
};

// A ZuvServerSuite whose operators "00" (every right) and "01" (fewer) log in once for all its
// tests, with the demo firm's routes called as "00" unless a test names another token.
class ZuvServerOperatorsSuite : public ZuvServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        s_token = login();
        s_token01 = login(QStringLiteral("01"));
        ASSERT_FALSE(s_token.isEmpty());
        ASSERT_FALSE(s_token01.isEmpty());
    }
    static ServerAnswer get(const QString& path, const QueryItems& query = {}, const QString& token = s_token)
    {
        return firmGet(s_server->url(), path, query, token);
    }
    static ServerAnswer post(const QString& path, const QJsonObject& body, const QString& token = s_token)
    {
        return firmPost(s_server->url(), path, body, token);
    }
    static inline QString s_token;
    static inline QString s_token01;
};

} // namespace zuv::test

/*
 * Sends one HTTP request built from the arguments and returns the status with the body parsed as a
 * JSON object.
 */
#pragma once

// One JSON request to a running zuv_server, as the tests of this folder make it.

#include "app/server/http_client.h"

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
    // The comparison is exact: "GET" goes out without a body, and other methods carry one, so an
    // omitted body is sent as {}.
    if (method != "GET") {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    const server::HttpResponse response = server::HttpClient::perform(r);
    // A reply that is not a JSON object leaves body empty, and detail() then gives an empty
    // string.
    return {response.status, QJsonDocument::fromJson(response.body).object()};
}

} // namespace zuv::test

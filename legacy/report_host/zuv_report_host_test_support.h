#pragma once

// The plain HTTP transport of the report host in tests: the real client against the real server.

#include "app/server/http_client.h"
#include "legacy/report_host/zuv_report_host.h"

#include <QUrl>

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

} // namespace zuv::test

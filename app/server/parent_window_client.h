#pragma once

#include "app/server/http_client.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zuv::server {

// A child window's requests to the main window that started it, on the parent's loopback server:
// the window's token in X-ZUV-Window on every request, a JSON body for a POST. A request has 2 s
// to connect and 3 s until the reply's head; the body (the boot reply carries a whole document)
// then has no limit of its own. The reply is given as it came.
class ParentWindowClient
{
public:
    static inline const QByteArray kTokenHeader = QByteArrayLiteral("X-ZUV-Window");

    ParentWindowClient(QUrl parent, QByteArray token);

    // `pathAndQuery` is resolved against the parent's address ("/poll", "/boot?x=1").
    QFuture<HttpResponse> get(const QString& pathAndQuery) const;
    QFuture<HttpResponse> post(const QString& pathAndQuery, const QJsonObject& body) const;

private:
    HttpRequest request(const QString& pathAndQuery) const;

    QUrl m_parent;
    QByteArray m_token;
};

} // namespace zuv::server

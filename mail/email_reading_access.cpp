#include "mail/email_reading_access.h"

#include "app/server/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {

EmailReadingAccess::EmailReadingAccess(QString serverUrl, QString authorization)
    : m_url(std::move(serverUrl))
    , m_authorization(std::move(authorization))
{}

QJsonObject EmailReadingAccess::callNow(const QString& operation, const QJsonObject& arguments) const
{
    QString base = m_url;
    while (base.endsWith(u'/'))
        base.chop(1);
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(base + QStringLiteral("/email-reading/") + operation);
    const QString auth = m_authorization.startsWith(QStringLiteral("Bearer ")) ? m_authorization : QStringLiteral("Bearer ") + m_authorization;
    r.headers.append(qMakePair(QByteArray("Authorization"), auth.toUtf8()));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    r.timeoutMs = 30000;
    const server::HttpResponse reply = server::HttpClient::perform(r);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    // The body is read before the status: an error page that is no JSON fails as such.
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("FormatException: ") + error.errorString());
    if (reply.status == 200 && doc.isObject())
        return doc.object();
    if (doc.isObject() && doc.object().contains(QStringLiteral("detail")) && !doc.object().value(QStringLiteral("detail")).isNull()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        throw AppError(detail.isString() ? detail.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    }
    throw AppError(QStringLiteral("Email dozvola nije dostupna."));
}

QFuture<QJsonObject> EmailReadingAccess::call(const QString& operation, const QJsonObject& arguments) const
{
    const EmailReadingAccess self = *this;
    return QtConcurrent::run([self, operation, arguments] { return self.callNow(operation, arguments); });
}

} // namespace zuv::mail

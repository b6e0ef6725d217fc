#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>

namespace zuv::mail {

// The one client of the central server's /email-reading/ operations.
class EmailReadingAccess
{
public:
    EmailReadingAccess(QString serverUrl, QString authorization);
    // POSTs the arguments to /email-reading/<operation> (30 s in all); the reply object, or a
    // failure with the reply's detail, else "Email dozvola nije dostupna.".
    QFuture<QJsonObject> call(const QString& operation, const QJsonObject& arguments) const;
    QJsonObject callNow(const QString& operation, const QJsonObject& arguments) const;

private:
    QString m_url;
    QString m_authorization;
};

} // namespace zuv::mail

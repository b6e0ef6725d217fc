#pragma once

#include "platform/app_error.h"

#include <QString>
#include <QUrl>

namespace zuv {

enum class LoginConnectionFailure { Connection, Dns, Timeout, Tls };

// What a socket or TLS failure names besides its message: where it was tried and the operating
// system's error number (0: none).
struct LoginSocketFailure
{
    QString address;
    int osError = 0;
};

// A server that could not be reached: raised by the login's requests for socket failures,
// time-outs, TLS failures and aborted requests; shown by LoginConnectionErrorPanel.
class LoginConnectionError : public AppError
{
public:
    enum class Cause { Socket, Timeout, Tls, Client };

    using Socket = LoginSocketFailure;

    LoginConnectionError(QUrl url, Cause cause, QString causeType, QString causeText, Socket socket = {});

    const QUrl& url() const { return m_url; }
    Cause cause() const { return m_cause; }
    LoginConnectionFailure kind() const;
    bool isCentral() const;
    QString explanation() const;
    QString guidance() const;
    QString details() const;
    // "Server nije dostupan." with guidance and explanation, for places that show plain text.
    static QString plainText(const QUrl& url, LoginConnectionFailure kind);

private:
    QUrl m_url;
    Cause m_cause;
    QString m_causeType;
    QString m_causeText;
    Socket m_socket;
};

} // namespace zuv

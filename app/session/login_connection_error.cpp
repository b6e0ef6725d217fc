/*
 * Sorts a failed request into a failure kind and builds the texts shown for it. A time-out or TLS
 * cause settles the kind; otherwise it is read from phrases in the cause's text. The kind selects
 * the explanation, while the guidance depends only on how the URL compares with the configured
 * central server.
 */
#include "app/session/login_connection_error.h"

#include "app/session/app_session.h"
#include "app/session/login_http.h"
#include "app/session/zuv_device_config.h"

#include <QStringList>

namespace zuv {
namespace {

// Drops the query, the fragment and any user name or password; a port appears only if the URL
// names one.
QString reducedUrl(const QUrl& url)
{
    QUrl reduced;
    reduced.setScheme(url.scheme());
    reduced.setHost(url.host());
    if (url.port() != -1)
        reduced.setPort(url.port());
    reduced.setPath(url.path());
    return reduced.toString();
}

QString explanationFor(LoginConnectionFailure kind)
{
    switch (kind) {
    case LoginConnectionFailure::Dns: return QStringLiteral("Adresa servera trenutno ne može da se pronađe.");
    case LoginConnectionFailure::Timeout: return QStringLiteral("Server nije odgovorio na vreme.");
    case LoginConnectionFailure::Tls: return QStringLiteral("Nije moguće uspostaviti bezbednu vezu sa serverom.");
    case LoginConnectionFailure::Connection: break;
    }
    return QStringLiteral("Veza sa serverom nije uspostavljena ili je prekinuta.");
}

// Only the hosts are compared, so another port or scheme on the central host still counts as
// central.
bool centralHost(const QUrl& url)
{
    return url.host().toLower() == QUrl(centralServerUrl()).host().toLower();
}

QString guidanceFor(const QUrl& url)
{
    // A server on this machine is not behind the internet: what to check is whether it runs.
    return centralHost(url) && !isLoopbackUrl(url.toString()) ? QStringLiteral("Proverite internet vezu i pokušajte ponovo.")
                            : QStringLiteral("Proverite da li je lokalni server pokrenut i da li postoji mrežna veza.");
}

} // namespace

LoginConnectionError::LoginConnectionError(QUrl url, Cause cause, QString causeType, QString causeText, Socket socket)
    : AppError(plainText(url, LoginConnectionFailure::Connection))
    , m_url(std::move(url))
    , m_cause(cause)
    , m_causeType(std::move(causeType))
    , m_causeText(std::move(causeText))
    , m_socket(std::move(socket))
{
    // The base class is built before the members, while kind() needs the cause and its text. The
    // message therefore starts out with the Connection explanation and is replaced here; without
    // this step a failed name lookup would read as a broken connection.
    static_cast<AppError&>(*this) = AppError(plainText(m_url, kind()));
}

LoginConnectionFailure LoginConnectionError::kind() const
{
    if (m_cause == Cause::Timeout)
        return LoginConnectionFailure::Timeout;
    if (m_cause == Cause::Tls)
        return LoginConnectionFailure::Tls;
    // The phrases below must be written in lower case, since the text is lowered before the
    // search. "CERTIFICATE_VERIFY_FAILED" under the Client cause thus gives Tls, and a text with
    // no known phrase gives Connection.
    const QString text = m_causeText.toLower();
    if (text.contains(QLatin1String("handshakeexception")) || text.contains(QLatin1String("certificate_verify_failed")))
        return LoginConnectionFailure::Tls;
    for (const char* dns : {"failed host lookup", "name or service not known", "nodename nor servname", "could not resolve host", "host not found"}) {
        if (text.contains(QLatin1String(dns)))
            return LoginConnectionFailure::Dns;
    }
    return LoginConnectionFailure::Connection;
}

bool LoginConnectionError::isCentral() const { return centralHost(m_url); }
QString LoginConnectionError::explanation() const { return explanationFor(kind()); }
QString LoginConnectionError::guidance() const { return guidanceFor(m_url); }

QString LoginConnectionError::plainText(const QUrl& url, LoginConnectionFailure kind)
{
    return QStringLiteral("Server nije dostupan. ") + guidanceFor(url) + QLatin1Char(' ') + explanationFor(kind);
}

QString LoginConnectionError::details() const
{
    QStringList lines = {QStringLiteral("URL: ") + reducedUrl(m_url), QStringLiteral("Platforma: ") + ZuvDeviceConfig::platformName(),
                         QStringLiteral("Tip greške: ") + m_causeType};
    if (m_cause == Cause::Timeout)
        lines.append(QStringLiteral("Poruka: isteklo je vreme čekanja odgovora servera."));
    else
        lines.append(QStringLiteral("Poruka: ") + m_causeText);
    if (m_cause == Cause::Socket && !m_socket.address.isEmpty())
        lines.append(QStringLiteral("Adresa: ") + m_socket.address);
    // Both causes show the system's text, but only Socket adds the number; 0 means there is none
    // to show.
    if ((m_cause == Cause::Socket || m_cause == Cause::Tls) && m_socket.osError != 0) {
        QString system = QStringLiteral("Sistemska greška: ") + qt_error_string(m_socket.osError);
        if (m_cause == Cause::Socket)
            system += QStringLiteral(" (") + QString::number(m_socket.osError) + u')';
        lines.append(system);
    }
    QString text = lines.join(QLatin1Char('\n'));
    // The full request URL may carry a query with a token; only the reduced form is ever shown.
    text.replace(m_url.toString(), reducedUrl(m_url));
    // The encoded spelling can differ from toString(), for example in percent-encoded characters,
    // so a cause text quoting that form needs its own replacement.
    text.replace(QString::fromUtf8(m_url.toEncoded()), reducedUrl(m_url));
    return text;
}

} // namespace zuv

/*
 * Sends a PDF as an email over SMTP with libcurl, or tries a server's settings without sending
 * anything. Settings read from JSON, or the values typed for a test, become an SmtpConnection, and
 * both ways meet in runSmtp, which runs one blocking session and turns curl's result into a
 * MailError kind. Sending keeps that kind and adds the server to the text, while the test replaces
 * the text with advice for the user. The variants that return a QFuture run the same blocking
 * functions on a pool thread.
 */
#include "mail/business_email_service.h"

#include "mail/email_mime.h"
#include "mail/mail_curl.h"

#include <QJsonValue>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <cmath>

namespace zuv::mail {
namespace {

// Accepts a setting stored as text, number or boolean, so a port of 587 reads as "587". Null, a
// missing key, an array or an object gives an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Lets unique_ptr close the session on every way out of runSmtp, including its throws.
struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

// The read position in a message that belongs to the caller. Both this object and the bytes must
// live until curl_easy_perform returns.
struct Upload
{
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

// Called by curl until the message is used up. With a 16384-byte buffer a 40000-byte message goes
// out as 16384, 16384 and 7232 bytes; after that n is 0, which curl takes as the end of the data.
size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), u->data->size() - u->offset);
    memcpy(buffer, u->data->constData() + u->offset, size_t(n));
    u->offset += n;
    return size_t(n);
}

// A result other than 0 makes curl give up with CURLE_ABORTED_BY_CALLBACK. The flag is atomic
// because it can be set from another thread while the session runs.
int progressAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* abort = static_cast<const std::atomic_bool*>(user);
    return abort && abort->load() ? 1 : 0;
}

// A login needs both parts. A name of spaces counts as none, but the password is taken as it is,
// since spaces may belong to it. With one part missing the session runs without logging in.
bool hasLogin(const SmtpConnection& c) { return !c.username.trimmed().isEmpty() && !c.password.isEmpty(); }

// One SMTP session by the connection rule; `message` empty: the test (NOOP, nothing sent).
void runSmtp(const SmtpConnection& conn, const QString& from, const QString& to, const QByteArray& message, const SmtpAbort& abort)
{
    // Checked before anything is opened, so that a password is not sent over a plain connection.
    // Without a login a plain session is allowed.
    if (!conn.tls && hasLogin(conn))
        throw MailError(MailError::Kind::InsecureLogin,
                        QStringLiteral("SMTP server nije uspostavio zahtevanu TLS zaštitu. Proverite port i TLS / SSL."));
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw MailError(MailError::Kind::Connection, QStringLiteral("SMTP klijent nije mogao da se pokrene."));
    CURL* c = curl.get();
    // On port 465 TLS starts with the first byte (smtps). On another port, such as 587, the
    // session begins plain and is raised with STARTTLS.
    const bool implicitTls = conn.tls && conn.port == 465;
    // Starts empty, so that an empty buffer after the session means curl left no detail.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    setMailConnection(c, implicitTls ? "smtps" : "smtp", conn.host, conn.port, QStringLiteral("/localhost"), "smtp,smtps", errorBuffer);
    // CURLUSESSL_ALL makes the session fail when the server does not offer TLS; a weaker level
    // could go on unencrypted.
    if (conn.tls && !implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // curl_easy_setopt takes variable arguments, so the value must have exactly the type curl
    // reads; hence the casts to long here and to curl_off_t for the size.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(conn.connectTimeoutMs));
    // Curl wants whole seconds: 1500 ms becomes 1, and 500 ms would become 0, which sets no such
    // limit, so it is raised to 1.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, conn.stallTimeoutMs / 1000)));
    // Together with the next option, ends a transfer that stays below one byte per second for the
    // stall time. This measures silence, not total length, so a large PDF on a slow line may go on
    // as long as it moves.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(qMax(1, conn.stallTimeoutMs / 1000)));
    if (abort) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressAbort);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, abort.get());
        // Curl leaves the progress callback uncalled unless NOPROGRESS is turned off, and the
        // abort flag would then go unread.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    const QByteArray user = conn.username.trimmed().toUtf8();
    const QByteArray password = conn.password.toUtf8();
    if (hasLogin(conn)) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // Declared outside the branch because curl does not copy the list; it must still exist when
    // the session runs.
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    const QByteArray fromText = '<' + from.toUtf8() + '>';
    const QByteArray toText = '<' + to.toUtf8() + '>';
    Upload upload{&message, 0};
    // An empty message means the test: curl still connects, sets up TLS and logs in when a login
    // is given, then sends NOOP. The from and to addresses are not used.
    if (message.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, fromText.constData());
        recipients.reset(curl_slist_append(nullptr, toText.constData()));
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        // Tells curl the length beforehand, so it knows how much to read and can announce the size
        // to the server.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return;
    // Prefers the text curl wrote for this session over the general text of the code.
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        throw MailError(MailError::Kind::Login, QStringLiteral("SMTP prijava nije uspela (") + detail + u')');
    // The server did not agree to STARTTLS. It is reported with the same kind and text as the
    // check at the top.
    case CURLE_USE_SSL_FAILED:
        throw MailError(MailError::Kind::InsecureLogin,
                        QStringLiteral("SMTP server nije uspostavio zahtevanu TLS zaštitu. Proverite port i TLS / SSL."));
    case CURLE_OPERATION_TIMEDOUT:
        throw MailError(MailError::Kind::Timeout, QStringLiteral("SMTP server nije odgovorio na vreme (") + detail + u')');
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        throw MailError(MailError::Kind::Connection, QStringLiteral("SMTP server nije dostupan (") + detail + u')');
    case CURLE_ABORTED_BY_CALLBACK:
        throw MailError(MailError::Kind::Aborted, QStringLiteral("Slanje je prekinuto."));
    // Certificate and handshake problems have several codes, which isTlsFailure sorts out.
    // Whatever is left counts as Refused.
    default:
        if (isTlsFailure(rc))
            throw MailError(MailError::Kind::Tls, QStringLiteral("TLS veza sa SMTP serverom nije uspela (") + detail + u')');
        throw MailError(MailError::Kind::Refused, QStringLiteral("SMTP server je odbio poruku (") + detail + u')');
    }
}

// The server a connection tried, as the end of its failure text.
QString smtpServerSuffix(const QString& host, int port)
{
    return QStringLiteral(" (server: ") + host + u':' + QString::number(port) + u')';
}

} // namespace

BusinessEmailConfig BusinessEmailConfig::fromJson(const QJsonObject& r)
{
    BusinessEmailConfig c;
    // Only a JSON true counts; 1 or the text "true" leaves the flag false. The same holds for
    // `disabled`.
    c.configured = r.value(QStringLiteral("configured")) == QJsonValue(true);
    c.disabled = r.value(QStringLiteral("disabled")) == QJsonValue(true);
    c.source = textOf(r.value(QStringLiteral("source")));
    c.senderEmail = textOf(r.value(QStringLiteral("sender_email"))).trimmed();
    c.senderName = textOf(r.value(QStringLiteral("sender_name"))).trimmed();
    c.host = textOf(r.value(QStringLiteral("host"))).trimmed();
    c.username = textOf(r.value(QStringLiteral("username"))).trimmed();
    // Not trimmed, unlike the fields above, because a space can be part of the password.
    c.password = textOf(r.value(QStringLiteral("password")));
    // A number is cut to its whole part, 587.9 to 587, and one outside int becomes 465, as its
    // cast would be undefined. Text such as " 587 " is parsed, and text that is no number, or
    // null, gives 465. A missing key keeps the struct's default.
    const QJsonValue port = r.value(QStringLiteral("port"));
    if (port.isDouble()) {
        const double v = std::trunc(port.toDouble());
        c.port = v >= -2147483648.0 && v <= 2147483647.0 ? int(v) : 465;
    } else if (!port.isUndefined()) {
        bool ok = false;
        const int v = textOf(port).trimmed().toInt(&ok, 10);
        c.port = ok ? v : 465;
    }
    // The reverse of the flags above: TLS is off only for a JSON false, so a missing key, 0 or
    // "false" leaves it on.
    c.tls = r.value(QStringLiteral("tls")) != QJsonValue(false);
    c.defaultMessageText = textOf(r.value(QStringLiteral("default_body")));
    return c;
}

// Without a name the bare address is returned, with no angle brackets.
QString BusinessEmailConfig::senderLabel() const
{
    return senderName.isEmpty() ? senderEmail : senderName + QStringLiteral(" <") + senderEmail + u'>';
}

// The timeouts are not part of the configuration and keep the defaults of SmtpConnection.
SmtpConnection BusinessEmailService::connectionOf(const BusinessEmailConfig& config)
{
    SmtpConnection c;
    c.host = config.host;
    c.port = config.port;
    c.tls = config.tls;
    c.username = config.username.trimmed();
    c.password = config.password;
    return c;
}

// Blocks until the session ends. The checks throw AppError before any connection is made, and
// `disabled` comes first, so an operator without the right is told so even when nothing is
// configured. Failures of the session itself come as MailError.
void BusinessEmailService::sendPdfNow(const QString& recipient, const QString& subject, const QString& body, const QString& fileName,
                                      const QByteArray& pdf, const BusinessEmailConfig& config, const SmtpAbort& abort)
{
    if (config.disabled)
        throw AppError(QStringLiteral("Operater nema pravo slanja emaila."));
    if (!config.configured)
        throw AppError(QStringLiteral("Email slanje nije podešeno za korisnika/operatera."));
    const QString to = recipient.trimmed();
    if (to.isEmpty())
        throw AppError(QStringLiteral("Email primaoca nije unet."));
    // Must not come out empty, for runSmtp would take that as a test and send nothing.
    const QByteArray message = buildMimeMessage(config.senderName, config.senderEmail, to, subject.trimmed(), body, fileName, pdf);
    const SmtpConnection connection = connectionOf(config);
    try {
        runSmtp(connection, config.senderEmail, to, message, abort);
    } catch (const MailError& e) {
        // A failure says which server it reached for, so a wrong host or port shows at once.
        if (e.kind() == MailError::Kind::Aborted)
            throw;
        // The kind is kept, so a caller can still tell a failed login from a timeout. An abort
        // passes on unchanged, since the server is not its cause.
        throw MailError(e.kind(), e.message() + smtpServerSuffix(connection.host, connection.port));
    }
}

// The lambda copies its arguments, so the caller's may go away while the session runs. A failure
// reaches the caller through the future.
QFuture<void> BusinessEmailService::sendPdf(const QString& recipient, const QString& subject, const QString& body, const QString& fileName,
                                            const QByteArray& pdf, const BusinessEmailConfig& config, SmtpAbort abort)
{
    return QtConcurrent::run([=] { sendPdfNow(recipient, subject, body, fileName, pdf, config, abort); });
}

QString testSmtpParametersNow(const QString& host, const QString& password, int port, bool tls, const QString& username, int connectTimeoutMs)
{
    if (host.trimmed().isEmpty() || port < 1 || port > 65535)
        throw SmtpTestFailure(QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
    // Without this check hasLogin would be false for the empty password, and the test could
    // succeed without having tried the login.
    if (!username.isEmpty() && password.isEmpty())
        throw SmtpTestFailure(QStringLiteral("Unesite lozinku SMTP naloga."));
    SmtpConnection conn;
    conn.host = host.trimmed();
    conn.port = port;
    conn.tls = tls;
    conn.username = username;
    conn.password = password;
    conn.connectTimeoutMs = connectTimeoutMs;
    // One limit serves both for connecting and for a silent server, so a test does not hang longer
    // on the second.
    conn.stallTimeoutMs = connectTimeoutMs;
    try {
        // The empty message selects the NOOP session, and the empty abort means it cannot be
        // stopped early.
        runSmtp(conn, {}, {}, {}, {});
    } catch (const MailError& e) {
        // Drops curl's detail and picks advice by kind. InsecureLogin also covers a login typed
        // with TLS switched off, which fails before connecting. Refused ends in the default text.
        const auto text = [&e]() -> QString {
            switch (e.kind()) {
            case MailError::Kind::Login: return QStringLiteral("SMTP prijava nije uspela. Proverite korisničko ime i lozinku / App Password.");
            case MailError::Kind::InsecureLogin:
                return QStringLiteral("SMTP server nije uspostavio zahtevanu TLS zaštitu. Proverite port i TLS / SSL.");
            case MailError::Kind::Tls: return QStringLiteral("TLS provera SMTP servera nije uspela. Proverite host, port i sertifikat.");
            case MailError::Kind::Timeout: return QStringLiteral("Isteklo je vreme povezivanja sa SMTP serverom.");
            case MailError::Kind::Connection: return QStringLiteral("SMTP server nije dostupan. Proverite host, port i mrežnu vezu.");
            default: return QStringLiteral("TEST SMTP nije uspeo. Proverite host, port, TLS i korisničke podatke.");
            }
        };
        throw SmtpTestFailure(text() + smtpServerSuffix(conn.host, conn.port));
    }
    return QStringLiteral("TEST SMTP uspešan: veza i prijava su proverene. Poruka nije poslata.");
}

// Passes no connect timeout, so the default of testSmtpParametersNow applies. The arguments are
// copied into the task.
QFuture<QString> testSmtpParameters(const QString& host, const QString& password, int port, bool tls, const QString& username)
{
    return QtConcurrent::run([=] { return testSmtpParametersNow(host, password, port, tls, username); });
}

} // namespace zuv::mail

/*
 * Asks a work server over HTTP whether its database structure is ready, and waits in a polling
 * loop while it is not. Requests go through send(), and accepted() then decides whether a reply
 * can be believed before a flag in it is used. DatabaseSchemaClient serves a chosen firm and year,
 * while waitForSchemaServer serves the login, reads the status of the server as a whole and can
 * start a recovery. Both loops share pause() and the limit text, and both report failure by
 * throwing, so a normal return means that work may go on.
 */
#include "app/server/database_schema_client.h"

#include "app/server/api_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

namespace zuv::server {

namespace {

QString trimmed(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// Returns the response whatever its status; the callers turn a status other than 200 into their
// own message.
HttpResponse send(const QByteArray& method, const QString& url, const QString& token, const std::optional<QByteArray>& body,
                  std::chrono::milliseconds timeout)
{
    HttpRequest r;
    r.method = method;
    r.url = QUrl(url);
    r.timeoutMs = int(timeout.count());
    r.headers.append(qMakePair(QByteArray("Authorization"), ApiClient::authorization(token).toUtf8()));
    // No body is different from an empty one: without it the Content-Type header is left out too,
    // as for the recovery POST.
    if (body) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = *body;
    }
    return HttpClient::perform(r);
}

// The flag must be a real boolean, but its value is not judged: {"ok":true,"ready":false} is
// accepted, while {"ok":true,"ready":"true"} gives none.
std::optional<QJsonObject> accepted(const HttpResponse& r, const char* flag)
{
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonObject o = doc.object();
    if (r.status != 200 || !doc.isObject() || !(o.value(QStringLiteral("ok")).isBool() && o.value(QStringLiteral("ok")).toBool())
        || !o.value(QLatin1StringView(flag)).isBool())
        return std::nullopt;
    return o;
}

// A missing key or a value of another type counts as false, so optional flags such as "failed"
// need no check beforehand.
bool isTrue(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)).isBool() && o.value(QLatin1StringView(key)).toBool();
}

// Sleeps in short steps so that a cancel is noticed at once; false when cancelled.
bool pause(std::chrono::milliseconds interval, const std::function<bool()>& wanted, const QDeadlineTimer& overall)
{
    QDeadlineTimer until(interval);
    while (!until.hasExpired() && !overall.hasExpired()) {
        if (!wanted())
            return false;
        // Steps are at most 20 ms, so a 50 ms interval sleeps about 20, 20 and 10. The lower bound
        // of 1 keeps the loop from spinning when less than a millisecond is left.
        QThread::msleep(ulong(std::min<qint64>(20, std::max<qint64>(1, until.remainingTime()))));
    }
    // True does not mean that the whole interval has passed: the overall limit also ends the loop,
    // so callers test that limit again after the pause.
    return wanted();
}

} // namespace

QString schemaWaitLimitText(std::chrono::milliseconds limit)
{
    // The cast drops the fraction: 90 s is shown as 1 minute, and 150 ms would be 0 without the
    // lower bound.
    const qint64 minutes = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::minutes>(limit).count());
    return QStringLiteral("Server ni posle %1 min čekanja nije spreman za rad. Pokušajte ponovo kasnije ili se obratite "
                          "supervizoru.")
        .arg(minutes);
}

DatabaseSchemaClient::DatabaseSchemaClient(SchemaTarget target, std::chrono::milliseconds requestTimeout)
    : m_target(std::move(target))
    , m_timeout(requestTimeout)
{
}

QJsonObject DatabaseSchemaClient::readReady() const
{
    const QString address = trimmed(m_target.workServerUrl);
    if (m_target.hasYearDatabase) {
        const HttpResponse r = send("POST", address + QStringLiteral("/database-schema/ready"), m_target.token,
                                    orderedJson({{"firm_id", m_target.firmId}, {"pos_god", m_target.posGod}, {"retry", false}}),
                                    m_timeout);
        if (r.status != 200)
            throw ApiRequestError(QStringLiteral("Provera strukture baze nije uspela (HTTP ") + QString::number(r.status)
                                  + QStringLiteral("). Rad nije dozvoljen."));
        // A reply with ready=false is a valid answer here and goes back to the caller; it is not a
        // failure.
        const auto o = accepted(r, "ready");
        if (!o)
            throw ApiRequestError(QStringLiteral("Server nije potvrdio spremnost baze."));
        return *o;
    }
    // With no year database there is no firm and year to ask about, so the status of the server is
    // read instead.
    const HttpResponse r = send("GET", address + QStringLiteral("/database-schema/status"), m_target.token, std::nullopt, m_timeout);
    if (r.status != 200)
        throw ApiRequestError(QStringLiteral("Provera servera nije potvrđena (HTTP ") + QString::number(r.status) + QStringLiteral(")."));
    auto o = accepted(r, "blocked");
    if (!o)
        throw ApiRequestError(QStringLiteral("Neispravan status nadogradnje servera."));
    // The status is turned into the same `ready` flag that the other branch returns. For example,
    // blocked=false with server_restarting=true gives ready=false.
    o->insert(QStringLiteral("ready"), !isTrue(*o, "blocked") && !isTrue(*o, "server_restarting"));
    return *o;
}

QJsonObject DatabaseSchemaClient::check(bool retry) const
{
    // The recovery request stands outside the try block, so a connection error there goes to the
    // caller and the POST is not sent twice.
    if (retry) {
        const HttpResponse r = send("POST", trimmed(m_target.workServerUrl) + QStringLiteral("/database-schema/recover"),
                                    m_target.token, std::nullopt, m_timeout);
        if (r.status != 200)
            throw ApiRequestError(QStringLiteral("Oporavak nije dozvoljen ili nije pokrenut."));
    }
    try {
        return readReady();
    } catch (const HttpError& e) {
        // These two kinds go to the caller at once; the other kinds of HttpError get the second
        // read.
        if (e.kind() == HttpError::Kind::Insecure || e.kind() == HttpError::Kind::Aborted)
            throw;
        return readReady(); // one more try with a fresh connection; a second failure stands
    }
}

void DatabaseSchemaClient::waitUntilReady(const std::function<bool()>& stillWanted,
                                          const std::function<void(const QString&)>& message,
                                          std::chrono::milliseconds overallLimit, std::chrono::milliseconds interval) const
{
    // The clock starts before the first request, and the limit is tested between requests, so a
    // check already running may end after it.
    const QDeadlineTimer overall(overallLimit);
    // An empty stillWanted means that the wait cannot be cancelled.
    const auto wanted = [&] { return !stillWanted || stillWanted(); };
    while (wanted()) {
        const QJsonObject reply = check(false);
        const QString text = reply.value(QStringLiteral("message")).toString();
        if (message)
            message(text.isEmpty() ? QStringLiteral("Provera strukture baze…") : text);
        // Tested before "ready", so a reply that carries both flags ends as a failure.
        if (isTrue(reply, "failed"))
            throw ApiRequestError(text.isEmpty() ? QStringLiteral("Nadogradnja baze nije završena. Potrebna je provera supervizora.")
                                                 : text);
        if (isTrue(reply, "ready"))
            return;
        // Comes after the reply has been judged: a server that becomes ready just as the time runs
        // out still counts as ready.
        if (overall.hasExpired())
            throw ApiRequestError(schemaWaitLimitText(overallLimit));
        if (!pause(interval, wanted, overall))
            break;
        // The pause may have been cut short by the limit; without this test one more request would
        // follow.
        if (overall.hasExpired())
            throw ApiRequestError(schemaWaitLimitText(overallLimit));
    }
    throw ApiRequestError(QStringLiteral("Otvaranje baze je prekinuto."));
}

void waitForSchemaServer(const QString& workServerUrl, const QString& token, const SchemaWaitUi& ui,
                         std::chrono::milliseconds overallLimit, std::chrono::milliseconds interval,
                         std::chrono::milliseconds requestTimeout)
{
    const QString address = trimmed(workServerUrl);
    const auto readStatus = [&] {
        const HttpResponse r = send("GET", address + QStringLiteral("/database-schema/status"), token, std::nullopt, requestTimeout);
        if (r.status != 200)
            throw ApiRequestError(QStringLiteral("Provera spremnosti izabrane firme nije uspela (HTTP ") + QString::number(r.status)
                                  + QStringLiteral(")."));
        const auto o = accepted(r, "blocked");
        if (!o)
            throw ApiRequestError(QStringLiteral("Neispravan status nadogradnje servera."));
        return *o;
    };
    // A caller without a present callback is taken to be waiting still.
    const auto present = [&] { return !ui.present || ui.present(); };
    // The first status is read before any callback is used, so a server that is not blocked lets
    // the login through without showing anything.
    QJsonObject status = readStatus();
    if (!isTrue(status, "blocked"))
        return;
    const QDeadlineTimer overall(overallLimit);
    while (present()) {
        const QString text = status.value(QStringLiteral("message")).toString();
        if (ui.message)
            ui.message(text.isEmpty() ? QStringLiteral("Sačekajte nadogradnju.") : text);
        // Tested after the message is passed on, so the text of the last, unblocked status also
        // reaches the screen.
        if (!isTrue(status, "blocked"))
            return;
        // Reached just for a blocked server: a status with failed=true but blocked=false has
        // already returned.
        if (isTrue(status, "failed")) {
            if (!isTrue(status, "can_retry"))
                throw ApiRequestError(QStringLiteral("Potrebna je provera supervizora."));
            // Asked again so that the recovery question is not put to a user who has left the
            // login.
            if (!present())
                break;
            // A missing askRecovery counts as a refusal, which keeps a caller without a screen
            // from starting a recovery.
            if (!ui.askRecovery || !ui.askRecovery(status.value(QStringLiteral("diagnostic")).toString()))
                throw ApiRequestError(QStringLiteral("Oporavak nije pokrenut."));
            // A granted recovery does not end the wait. The loop pauses and reads the status
            // again, and if that still says failed and can_retry, the question is repeated.
            const HttpResponse r = send("POST", address + QStringLiteral("/database-schema/recover"), token, std::nullopt, requestTimeout);
            if (r.status != 200)
                throw ApiRequestError(QStringLiteral("Oporavak nije pokrenut (HTTP ") + QString::number(r.status) + QStringLiteral(")."));
        }
        // The wait has a limit: a server that never finishes does not hold the login forever.
        if (overall.hasExpired())
            throw ApiRequestError(schemaWaitLimitText(overallLimit));
        if (!pause(interval, present, overall))
            break;
        if (overall.hasExpired())
            throw ApiRequestError(schemaWaitLimitText(overallLimit));
        status = readStatus();
    }
    throw ApiRequestError(QStringLiteral("Prijava je prekinuta."));
}

} // namespace zuv::server

/*
 * Carries a support session from launch to close. The launch line gives a server and token, the
 * bootstrap reply becomes an AppSession, the caller's opener sets up the local database, and the
 * status program starts last. finishSupportSession asks the server to end the session and then
 * closes the application, while endSupportSessions only tells the server. SupportBusinessGuard
 * polls the server meanwhile and calls its handler when the session is over. The ending and
 * polling code takes the session id from the token's own payload, unless the caller passes one.
 */
#include "app/session/zuv_remote_support.h"

#include "platform/zuv_async.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/login_http.h"
#include "platform/app_error.h"
#include "platform/zuv_json_number.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace zuv {

using namespace std::chrono_literals;

namespace {

QString trimSlashes(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString text(const QJsonValue& v) { return zuvJsonScalarText(v); }

HttpHeaders bearerHeaders(const QString& token)
{
    return {qMakePair(QByteArray("Authorization"), bearerForm(token).toUtf8())};
}

// Empty until setSupportStatusFolder is called, and openSupportStatus reads empty as the
// application's own folder.
QString& statusFolder()
{
    static QString folder;
    return folder;
}

// A support load given no way to open its local database fails before it reads or asks anything.
void requireDatabaseOpener(const SupportDatabaseOpener& openDatabase)
{
    if (openDatabase)
        return;
    const QString service = QStringLiteral("openSupportDatabase");
    qCritical().noquote() << "Missing support service" << service;
    throw AppSessionMissingService(service);
}

} // namespace

SupportLaunch parseSupportLaunch(const QByteArray& line)
{
    // An empty line, broken JSON and a JSON array all leave the document without an object and
    // fail the same way.
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject())
        throw AppError(QStringLiteral("Neispravan zahtev za podršku."));
    SupportLaunch launch{text(doc.object().value(QStringLiteral("server"))), text(doc.object().value(QStringLiteral("token")))};
    // Only the check trims the address; the launch keeps the text as it came, and the code that
    // builds request URLs trims it again.
    if (QUrl(launch.server.trimmed()).scheme().toLower() != QLatin1String("https"))
        throw AppError(QStringLiteral("Podrška zahteva HTTPS server."));
    return launch;
}

QCoro::Task<QByteArray> readFirstLine(int fd, std::chrono::milliseconds wait)
{
#ifdef Q_OS_UNIX
    // Non-blocking reads woken by a notifier: when the wait runs out nothing is left reading the
    // descriptor (a blocked reader thread would hold a pool thread for the rest of the process and
    // swallow a line written later).
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the existing ones are kept by adding
    // O_NONBLOCK to them.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw AppError(QStringLiteral("Zahtev za podršku nije primljen."));
    // The flags belong to the open file description, which other descriptors or processes may
    // share, so they are put back on every way out, a throw included.
    const auto restore = qScopeGuard([fd, flags] { ::fcntl(fd, F_SETFL, flags); });
    QSocketNotifier notifier(qintptr(fd), QSocketNotifier::Read);
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    // A cap of 1,048,576 bytes on a line without a newline, so a sender that never ends its line
    // cannot grow the buffer without limit. The bytes gathered so far are then returned for the
    // parser to judge.
    constexpr qsizetype kLongestLine = 1 << 20;
    while (true) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            line.append(buffer, qsizetype(n));
            const qsizetype end = line.indexOf('\n');
            // Bytes read after the newline in the same chunk are dropped; a caller cannot read a
            // second line from where this one ended.
            if (end >= 0)
                co_return line.left(end + 1);
            if (line.size() > kLongestLine)
                co_return line;
            continue;
        }
        // EAGAIN means no data yet and EINTR an interrupted call, so both fall through to the wait
        // and a new read. Other errors are treated like the end of input.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            co_return line; // the input ended: whatever came is the line
        // The limit covers the whole line and not each chunk: with a wait of 8000 ms and 3000 ms
        // gone, the next pause may last 5000 ms at most.
        const std::chrono::milliseconds left = wait - std::chrono::milliseconds(clock.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            throw AppError(QStringLiteral("Zahtev za podršku nije primljen."));
        // It does not matter whether the signal or the time-out ended this pause. The loop reads
        // once more either way, and the clock above decides when to give up.
        auto readable = qCoro(&notifier, &QSocketNotifier::activated, left);
        co_await readable;
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(wait);
    throw AppError(QStringLiteral("Zahtev za podršku nije primljen."));
#endif
}

QCoro::Task<AppSession> readSupportLaunchFrom(int fd, std::chrono::milliseconds wait, SupportDatabaseOpener openDatabase)
{
    // Checked before the read, so a missing opener fails without consuming the launch line.
    requireDatabaseOpener(openDatabase);
    QCoro::Task<QByteArray> reading = readFirstLine(fd, wait);
    const QByteArray line = co_await reading;
    const SupportLaunch launch = parseSupportLaunch(line);
    QCoro::Task<AppSession> loading = loadSupportSession(launch.server, launch.token, std::move(openDatabase));
    co_return co_await loading;
}

QCoro::Task<AppSession> readSupportLaunch(SupportDatabaseOpener openDatabase, std::function<QByteArray()> readLine,
                                          std::chrono::milliseconds wait)
{
    requireDatabaseOpener(openDatabase);
    if (!readLine) {
        QCoro::Task<AppSession> reading = readSupportLaunchFrom(STDIN_FILENO, wait, std::move(openDatabase));
        co_return co_await reading;
    }
    // A given reader blocks on its own thread; the launch does not wait for it longer than allowed.
    QFuture<QByteArray> reading = runAsync([readLine] { return readLine(); });
    QElapsedTimer clock;
    clock.start();
    // The clock is consulted only while the reader is still running, so a line that is ready is
    // used even if the loop notices it late. After a time-out nothing stops the reader; its thread
    // runs until readLine returns.
    while (!reading.isFinished()) {
        if (clock.elapsed() >= wait.count())
            throw AppError(QStringLiteral("Zahtev za podršku nije primljen."));
        const std::chrono::milliseconds poll = 20ms;
        QCoro::Task<> sleeping = QCoro::sleepFor(poll);
        co_await sleeping;
    }
    const SupportLaunch launch = parseSupportLaunch(reading.result());
    QCoro::Task<AppSession> loading = loadSupportSession(launch.server, launch.token, std::move(openDatabase));
    co_return co_await loading;
}

QCoro::Task<QJsonObject> supportApi(QString server, QString token, QString path, std::optional<QJsonObject> body)
{
    const QString url = trimSlashes(server) + QStringLiteral("/support") + path;
    const HttpHeaders headers = bearerHeaders(token);
    const std::chrono::milliseconds timeout = 15s;
    HttpResult reply;
    // The presence of a body picks the method, not its content, so an empty object is still sent
    // as a POST.
    if (body) {
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, *body, timeout, headers);
        reply = co_await sending;
    } else {
        QCoro::Task<HttpResult> sending = getWithDiagnostics(url, headers, timeout);
        reply = co_await sending;
    }
    const std::optional<QJsonObject> object = reply.object();
    // The status is judged before the body, so an error reply that is not JSON still reports its
    // number. A successful status without a JSON object fails further down.
    if (!reply.ok()) {
        const QJsonValue detail = object ? object->value(QStringLiteral("detail")) : QJsonValue();
        throw AppError(!detail.isNull() && !detail.isUndefined() ? text(detail)
                                                                 : QStringLiteral("Server je vratio ") + QString::number(reply.status) + u'.');
    }
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    co_return *object;
}

AppSession supportSessionFromBootstrap(const QJsonObject& reply, const QString& server, const QString& token)
{
    const QJsonValue sessionValue = reply.value(QStringLiteral("session"));
    const QJsonValue firmValue = reply.value(QStringLiteral("firm"));
    // The session and firm objects must both be there, even if the firm's fields are empty; the
    // remaining values are read leniently.
    if (!sessionValue.isObject() || !firmValue.isObject())
        throw AppError(QStringLiteral("Server nije vratio sesiju podrške."));
    const QJsonObject session = sessionValue.toObject();
    const QJsonObject firm = firmValue.toObject();
    const QJsonObject rights = reply.value(QStringLiteral("erac_rights")).toObject();
    // Only a JSON true grants a right. A missing erac_rights object, a missing key, the number 1
    // or the text "true" all leave it off.
    auto right = [&](const char* key) { return rights.value(QLatin1String(key)) == QJsonValue(true); };
    const QString admin = text(session.value(QStringLiteral("admin_oper_id")));
    const QString effective = text(session.value(QStringLiteral("effective_oper_id")));
    const QString targetUser = text(session.value(QStringLiteral("target_user_id")));

    AppSession s;
    s.userName = s.serverName = QStringLiteral("NUVEX podrška");
    s.userId = QStringLiteral("00000");
    s.operId = admin;
    s.token = token;
    // With target user 00012, target operator 3 and effective operator 5 this reads "PODRŠKA za
    // 00012:3 kao 5".
    s.userNaziv = QStringLiteral("PODRŠKA za ") + targetUser + u':' + text(session.value(QStringLiteral("target_oper_id")))
        + QStringLiteral(" kao ") + effective;
    s.operNaziv = QStringLiteral("NUVEX ") + admin;
    s.operApl = text(reply.value(QStringLiteral("apl")));
    s.firmReadOnly = reply.value(QStringLiteral("readonly")) == QJsonValue(true);
    s.eracCanAcceptReject = right("erac_accept_reject");
    s.eracCanStorno = right("erac_storno");
    s.eracCanPoveziArtikle = right("erac_povezi_artikle");
    s.eracCanKontiraj = right("erac_kontiraj");
    s.eracCanKnjiziRobno = right("erac_knjizi_robno");
    s.eracCanUlazniPdv = right("erac_ulazni_pdv");
    s.eracCanSaglasnostUmanjenje = right("erac_saglasnost_umanjenje");
    // Both addresses name the server that answered the bootstrap. SupportBusinessGuard reads
    // masterServerUrl to know where to ask.
    s.masterServerUrl = s.workServerUrl = server;
    s.storedFirmId = text(firm.value(QStringLiteral("firm_id")));
    s.storedFirmName = text(firm.value(QStringLiteral("naziv")));
    s.storedFirmPib = text(firm.value(QStringLiteral("pib")));
    AppFirmAccess access;
    access.firmId = s.storedFirmId;
    access.externalAccess = true;
    access.effectiveOperId = effective;
    access.externalLinkId = QStringLiteral("support:") + text(session.value(QStringLiteral("session_id")));
    access.ownerId = targetUser;
    access.naziv = s.storedFirmName;
    access.apl = s.operApl;
    access.readOnly = s.firmReadOnly;
    access.eracAcceptReject = access.eracStorno = access.eracPoveziArtikle = access.eracKontiraj = true;
    access.eracKnjiziRobno = access.eracUlazniPdv = access.eracSaglasnostUmanjenje = true;
    // The list holds exactly this one firm, whose id, name, program code and read-only flag repeat
    // the session's own.
    s.accessibleFirms = {access};
    s.posGod = text(reply.value(QStringLiteral("year")));
    s.hasYearDatabase = reply.value(QStringLiteral("has_year_database")) == QJsonValue(true);
    for (const QJsonValue& y : reply.value(QStringLiteral("years")).toArray())
        s.availableYears.append(text(y));
    return s;
}

void setSupportStatusFolder(const QString& folder) { statusFolder() = folder; }

// Returns once the line has been queued for the started program, not when that program ends. Each
// value in the line is escaped by serialising a one-element array and cutting off its brackets, so
// ["abc"] leaves "abc" with its quotes.
QCoro::Task<> openSupportStatus(QString server, QString sessionId, QString token)
{
    const QString folder = statusFolder().isEmpty() ? QCoreApplication::applicationDirPath() : statusFolder();
    QString program = QDir(folder).filePath(QStringLiteral("NVX_Support_Status.exe"));
#ifndef Q_OS_WIN
    // Outside Windows the .exe name is tried first and the bare name second; the check below then
    // covers whichever was chosen last.
    if (!QFile::exists(program))
        program = QDir(folder).filePath(QStringLiteral("NVX_Support_Status"));
#endif
    if (!QFile::exists(program))
        throw AppError(QStringLiteral("Nedostaje NUVEX prozor podrške."));
    // The program lives on by itself; its output is read and dropped so it never blocks on a pipe.
    auto* process = new QProcess(qApp);
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(program, {});
    // Waited for without holding the window; a program that does not start in 5 s is ended.
    QPointer<QProcess> watched(process);
    auto starting = qCoro(process);
    const std::chrono::milliseconds startLimit = 5s;
    QCoro::Task<bool> waiting = starting.waitForStarted(startLimit);
    const bool started = co_await waiting;
    if (!watched)
        throw AppError(QStringLiteral("Nedostaje NUVEX prozor podrške."));
    // A program that never started emits no finished signal, so the deletion connected above would
    // not come and is requested here.
    if (!started) {
        process->kill();
        process->deleteLater();
        throw AppError(QStringLiteral("Nedostaje NUVEX prozor podrške."));
    }
    // Keys in this order; the token goes only through the pipe, never on a command line.
    const QByteArray line = "{\"server\":" + QJsonDocument(QJsonArray{server}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
        + ",\"token\":" + QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
        + ",\"session_id\":" + QJsonDocument(QJsonArray{sessionId}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
        + ",\"role\":\"support\"}\n";
    process->write(line);
    // The channel closes after the queued line has been written, and the program then sees the end
    // of its input.
    process->closeWriteChannel();
    co_return;
}

QCoro::Task<AppSession> loadSupportSession(QString server, QString token, SupportDatabaseOpener openDatabase,
                                           SupportFirmPreparation prepareFirm)
{
    requireDatabaseOpener(openDatabase);
    const QString path = QStringLiteral("/bootstrap");
    QCoro::Task<QJsonObject> asking = supportApi(server, token, path);
    const QJsonObject reply = co_await asking;
    AppSession session = supportSessionFromBootstrap(reply, server, token);
    // A token that names no firm yet has nothing to prepare. Otherwise this must come before the
    // database opens, and a failure here stops the load.
    if (prepareFirm && !session.firmId().isEmpty()) {
        QCoro::Task<> preparing = prepareFirm(session);
        co_await preparing;
    }
    const QString sessionId = text(reply.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_id")));
    // Session id 42 opens the namespace "support_42". The id comes from the bootstrap reply here,
    // not from the token.
    QCoro::Task<> openingDatabase = openDatabase(QStringLiteral("support_") + sessionId, session.firmId(), session.posGod);
    co_await openingDatabase;
    // The status program is part of the load: if it is missing or does not start, the exception
    // leaves this function and no session is returned.
    QCoro::Task<> opening = openSupportStatus(server, sessionId, token);
    co_await opening;
    co_return session;
}

// Empty when the token has no readable payload or no such value. Callers take empty to mean that
// the token belongs to no support session.
QString supportSessionIdOf(const QString& token)
{
    const std::optional<QJsonObject> payload = tokenPayload(token);
    return payload ? text(payload->value(QStringLiteral("support_session_id"))).trimmed() : QString();
}

QCoro::Task<> finishSupportSession(QString server, QString token, QString sessionId)
{
    try {
        const QString path = QStringLiteral("/sessions/") + sessionId + QStringLiteral("/actions/end");
        // An engaged but empty object, because supportApi would send a GET without one.
        const std::optional<QJsonObject> body = QJsonObject();
        QCoro::Task<QJsonObject> ending = supportApi(server, token, path, body);
        co_await ending;
    } catch (...) {
        // The application closes either way; the server ends the session by its own time-out.
    }
    // Set before the close begins, so whatever the close runs already finds the session marked as
    // ended.
    AppSessionLifecycle::setSupportSessionEnded(true);
    QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
    co_await closing;
}

QCoro::Task<> finishSupportSessionForToken(QString server, QString token)
{
    const QString id = supportSessionIdOf(token);
    // Without an id there is no session to name to the server, so the request is skipped and the
    // application closes just the same.
    if (id.isEmpty()) {
        AppSessionLifecycle::setSupportSessionEnded(true);
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
        co_await closing;
        co_return;
    }
    QCoro::Task<> finishing = finishSupportSession(server, token, id);
    co_await finishing;
}

// Requests run one after another, each with its own 6 s limit: the overview and three sessions can
// take up to 24 s. They bypass supportApi, whose limit is 15 s.
QCoro::Task<> endSupportSessions(QString server, QString token)
{
    server = trimSlashes(server);
    if (server.isEmpty() || token.trimmed().isEmpty() || QUrl(server).scheme() != QLatin1String("https"))
        co_return; // nothing leaves the device without TLS
    const HttpHeaders headers = bearerHeaders(token);
    const std::chrono::milliseconds timeout = 6s;
    try {
        // The id may be read only before the first suspension. The loop below passes a temporary
        // that is gone by the time the task is awaited; the task starts running at the call, so
        // the URL is built while the text still exists.
        auto end = [&](const QString& id) -> QCoro::Task<> {
            const QString url = server + QStringLiteral("/support/sessions/") + QString::fromUtf8(QUrl::toPercentEncoding(id))
                + QStringLiteral("/actions/end");
            const QJsonObject body;
            QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body, timeout, headers);
            const HttpResult r = co_await sending;
            if (!r.ok() || !r.object())
                throw AppError(QStringLiteral("Support close failed"));
        };
        const QString own = supportSessionIdOf(token);
        // A token that carries a session id ends that session alone, and the overview is not asked
        // for.
        if (!own.isEmpty()) {
            QCoro::Task<> ending = end(own);
            co_await ending;
            co_return;
        }
        const QString url = server + QStringLiteral("/support/overview");
        QCoro::Task<HttpResult> listing = getWithDiagnostics(url, headers, timeout);
        const HttpResult r = co_await listing;
        if (!r.ok() || !r.object())
            throw AppError(QStringLiteral("Support close failed"));
        for (const QJsonValue& v : r.object()->value(QStringLiteral("sessions")).toArray()) {
            // Entries in any other state are passed over, so no end request goes out for them.
            if (!v.isObject() || v.toObject().value(QStringLiteral("state")) != QJsonValue(QStringLiteral("ACTIVE")))
                continue;
            // A sign-out ends the sessions this operator granted, never those of the owner's other
            // operators that his overview also lists (an older server marks none: all are his own).
            if (v.toObject().value(QStringLiteral("own")) == QJsonValue(false))
                continue;
            QCoro::Task<> ending = end(text(v.toObject().value(QStringLiteral("session_id"))));
            co_await ending;
        }
    } catch (...) {
        // A release never fails because a support session could not be ended.
    }
}

SupportBusinessGuard::SupportBusinessGuard(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kInterval);
    // Ticks come every 5 s while one request may take 12 s, so a tick can arrive during a running
    // check; m_checking makes that later one return at once.
    connect(m_timer, &QTimer::timeout, this, [this] { check(); });
    m_onEnded = [] { AppSessionLifecycle::supportSessionEndedOnServer(); };
}

void SupportBusinessGuard::start() { m_timer->start(); }
void SupportBusinessGuard::stop() { m_timer->stop(); }

QCoro::Task<SupportBusinessGuard::Verdict> SupportBusinessGuard::ask(QString server, QString sessionId, QString token)
{
    // Counted before sending, so requests that fail or time out are included.
    ++m_requests;
    const QString url = trimSlashes(server) + QStringLiteral("/support/sessions/") + QString::fromUtf8(QUrl::toPercentEncoding(sessionId));
    const HttpHeaders headers = bearerHeaders(token);
    const std::chrono::milliseconds timeout = 12s;
    try {
        QCoro::Task<HttpResult> asking = getWithDiagnostics(url, headers, timeout);
        const HttpResult r = co_await asking;
        if (r.status == 401 || r.status == 403)
            co_return Verdict::Refused;
        // An unknown session counts as over, while other unexpected statuses, such as 500, prove
        // nothing and leave the guard running.
        if (r.status == 404)
            co_return Verdict::Ended;
        if (r.status != 200)
            co_return Verdict::Unknown;
        const std::optional<QJsonObject> o = r.object();
        if (!o || !o->value(QStringLiteral("session")).isObject())
            co_return Verdict::Unknown;
        // An ACTIVE session with 30 seconds left is running; ACTIVE with 0, or with the number
        // missing, counts as ended. A reply without a session object was already set aside as
        // unknown.
        const QJsonValue remaining = o->value(QStringLiteral("remaining_seconds"));
        const bool running = o->value(QStringLiteral("session")).toObject().value(QStringLiteral("state")) == QJsonValue(QStringLiteral("ACTIVE"))
            && remaining.isDouble() && remaining.toDouble() > 0;
        co_return running ? Verdict::Running : Verdict::Ended;
    } catch (...) {
        co_return Verdict::Unknown; // a network failure says nothing; the next check follows
    }
}

QCoro::Task<> SupportBusinessGuard::check()
{
    // The guard may be deleted while a request is pending, so members are touched after an await
    // only once this pointer is found set. ask keeps to the same rule by using its members before
    // it first suspends.
    QPointer<SupportBusinessGuard> self(this);
    const QString token = AppSessionLifecycle::notificationToken();
    const auto active = AppSessionLifecycle::activeSession();
    const QString server = active && !active->masterServerUrl.isEmpty() ? active->masterServerUrl : m_fallbackServer;
    // A different token means a different session, so the ended mark of the previous one must not
    // silence its checks.
    if (token != m_lastToken) {
        m_lastToken = token;
        m_ended = false;
    }
    if (m_checking || m_ended || token.isEmpty())
        co_return;
    const QString id = supportSessionIdOf(token);
    if (id.isEmpty())
        co_return; // not a support session
    m_checking = true;
    QCoro::Task<Verdict> first = ask(server, id, token);
    Verdict verdict = co_await first;
    if (!self)
        co_return;
    // The second question is asked only while the same token is in use, since a refusal of a
    // replaced token says nothing about the current session. Two refusals in a row count as ended;
    // any other second answer stands as given.
    if (verdict == Verdict::Refused && AppSessionLifecycle::notificationToken() == token) {
        QCoro::Task<Verdict> again = ask(server, id, token);
        verdict = co_await again;
        if (!self)
            co_return;
        if (verdict == Verdict::Refused)
            verdict = Verdict::Ended;
    }
    // A token that changed during the requests makes the verdict stale, so it is dropped. The
    // checking mark must be cleared here too, or every later tick would return early.
    if (AppSessionLifecycle::notificationToken() != token || verdict != Verdict::Ended) {
        m_checking = false;
        co_return;
    }
    // Both marks are set before the handler runs, so a check started from inside it for the same
    // token returns at once. The call comes last and no member is used after it, so the handler
    // may lead to the guard's deletion.
    m_ended = true;
    m_checking = false;
    if (m_onEnded)
        m_onEnded();
}

} // namespace zuv

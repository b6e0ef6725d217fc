#include "appserver/zuv_server.h"

#include "appserver/http/body_memory.h"
#include "appserver/http/http_server.h"
#include "appserver/http/request_context.h"
#include "appserver/sessions/activation_codes.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <functional>

#ifdef Q_OS_LINUX
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

// mimalloc's, when the program links it (see cmake/zuv.cmake).
extern "C" [[gnu::weak]] void mi_collect(bool force);

namespace zuv::appserver {

namespace {
std::unique_ptr<QThreadPool> makePool(int threads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(qMax(1, threads));
    // Threads stay, and with them their database connections.
    pool->setExpiryTimeout(-1);
    return pool;
}

// The threads of ordinary, long and SQL handlers run a little below the others (a nice value 5
// above the server's; Linux only): when the processor is short, logins, heartbeats and the I/O
// threads go first, and the bulk of the work takes what is left. A share is still a share: a
// handler holding a database lock goes on meanwhile.
void giveWayToSessions()
{
#ifdef Q_OS_LINUX
    static thread_local const bool lowered = [] {
        const pid_t self = gettid();
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(self));
        return errno == 0 && setpriority(PRIO_PROCESS, id_t(self), qMin(19, nice + 5)) == 0;
    }();
    Q_UNUSED(lowered);
#endif
}

// The allocators keep what the worker threads freed in their arenas, so a few large bodies would
// leave the server at their peak for good; this returns the free pages (glibc only; elsewhere the
// allocator's own policy holds). Under mimalloc, the thread's own heaps: the body heap, which took
// the body or did the parsing, and the ordinary one.
void giveMemoryBack()
{
    giveBodyMemoryBack();
    if (mi_collect)
        mi_collect(true);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// A timer on the main thread that hands a task to a worker pool every intervalMs; a failure is
// logged and the next run comes as planned.
std::unique_ptr<QTimer> periodically(int intervalMs, QThreadPool& pool, const char* what, std::function<void()> task)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(intervalMs);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [&pool, what, task] {
        pool.start([what, task] {
            try {
                task();
            } catch (const std::exception& e) {
                qWarning("zuv_server: %s failed: %s", what, e.what());
            }
        });
    });
    timer->start();
    return timer;
}

QString routeKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method) + u' ' + path;
}
} // namespace

ZuvServer::ZuvServer(ServerConfig config)
    : m_state(std::make_unique<ServerState>(std::move(config)))
{
    const ServerSettings& settings = m_state->settings();
    for (const auto& [name, registrar] : routeFamilies())
        registrar(m_table);
    static const QRegularExpression patternChars(QStringLiteral("[\\[\\]()*+?^$|\\\\{}]"));
    for (const Route& route : m_table.routes()) {
        m_routes.insert(routeKey(route.method, route.path), &route);
        if (route.path.contains(patternChars))
            m_patterns.emplace_back(QRegularExpression(QStringLiteral("^") + route.path + u'$'), &route);
    }
    m_quick = makePool(settings.workers);
    m_long = makePool(settings.longWorkers);
    m_password = makePool(settings.passwordWorkers > 0 ? settings.passwordWorkers
                                                       : qBound(2, QThread::idealThreadCount() / 4, 8));
    m_session = makePool(settings.sessionWorkers);
    m_sql = makePool(settings.sqlWorkers);
    m_http = makeHttp();

    m_state->setLocalCall([this](const HttpRequest& request) {
        const Route* route = find(request.method, request.url().path());
        if (route == nullptr)
            return Reply::error(404, QStringLiteral("Nepoznata putanja: ") + request.url().path());
        return dispatch(*m_state, *route, request);
    });

    renewDemoActivationCodes(*m_state);
    // Sessions that ended stay out of the table: at start and then periodically.
    m_state->sweepSessions();
    ServerState* state = m_state.get();
    m_sweep = periodically(qMax(1, settings.sessionSweepSeconds) * 1000, *m_quick, "removing ended sessions",
                           [state] { state->sweepSessions(); });
    // Sessions changed in the table by anyone else reach the memory the checks read.
    m_reconcile = periodically(1000, *m_session, "reading the sessions again", [state] { state->reconcileSessions(); });
}

ZuvServer::~ZuvServer()
{
    // The routes go away with the server: a run still working for a caller gets no further answers.
    m_state->setLocalCall({});
    m_sweep->stop();
    m_reconcile->stop();
    // No handler may answer a connection that is gone: every job ends before the HTTP layer.
    m_quick->waitForDone();
    m_long->waitForDone();
    m_password->waitForDone();
    m_session->waitForDone();
    m_sql->waitForDone();
}

const Route* ZuvServer::find(const QByteArray& method, const QString& path) const
{
    if (const Route* exact = m_routes.value(routeKey(method, path)))
        return exact;
    for (const auto& [pattern, route] : m_patterns) {
        if (route->method == method && pattern.match(path).hasMatch())
            return route;
    }
    return nullptr;
}

BodyAllowance ZuvServer::bodyLimit(const HttpRequest& head) const
{
    const ServerSettings& s = m_state->settings();
    const QString token = bearerToken(head);
    // The I/O threads ask no database: the sessions they know from memory.
    const bool signedIn = !token.isEmpty() && m_state->knownLiveSession(token);
    const Route* route = find(head.method, head.url().path());
    if (!route || route->options.maxBody.bytes <= 0)
        return {s.maxBodyBytes, signedIn};
    // The route's own limit, within the ceiling of document bodies, and never below the ordinary one.
    const qint64 own = qMax(s.maxBodyBytes, qMin(route->options.maxBody.bytes, s.maxDocumentBodyBytes));
    // The larger limit is for a signed-in caller only: nobody sends megabytes before a token is
    // checked. Public routes never get it (save the canned replies of --test-faults).
    if (route->access == Access::Public)
        return {m_state->config().testFaults ? own : s.maxBodyBytes, signedIn};
    return {signedIn ? own : s.maxBodyBytes, signedIn};
}

QThreadPool& ZuvServer::pool(Lane lane)
{
    switch (lane) {
    case Lane::Long: return *m_long;
    case Lane::Password: return *m_password;
    case Lane::Session: return *m_session;
    case Lane::Sql: return *m_sql;
    case Lane::Quick: break;
    }
    return *m_quick;
}

void ZuvServer::handle(HttpRequest request, Responder respond)
{
    const QString path = request.url().path();
    const Route* route = find(request.method, path);
    if (route == nullptr) {
        respond(Reply::error(404, QStringLiteral("Nepoznata putanja: ") + path));
        return;
    }
    if (auto fault = m_state->takeFault(QString::fromLatin1(route->method), route->path)) {
        // Only with --test-faults: a slow or broken answer for the client's failure paths. The
        // delay is a timer, so that it holds up nobody else.
        const Reply reply = Reply::raw(fault->status, fault->body, fault->contentType);
        QTimer::singleShot(qMax(0, fault->delayMs), m_http.get(), [respond, reply] { respond(reply); });
        return;
    }
    if (route->options.fromMemory) {
        if (std::optional<Reply> answer = route->options.fromMemory(request, *m_state)) {
            respond(*answer);
            return;
        }
    }
    ServerState* state = m_state.get();
    HttpServer* http = m_http.get();
    const bool givesWay = route->options.lane != Lane::Session && route->options.lane != Lane::Password;
    pool(route->options.lane).start([state, http, route, givesWay, request = std::move(request), respond = std::move(respond)]() mutable {
        if (givesWay)
            giveWayToSessions();
        const qint64 bodyBytes = request.body().size();
        std::shared_ptr<void> prompt;
        {
            // What the handler makes of a large body comes from the body heap, and goes back to
            // the system with it.
            std::optional<BodyMemoryScope> large;
            if (bodyBytes >= kLargeBodyBytes) {
                prompt = returnFreedPagesAtOnce();
                large.emplace();
            }
            // The request and what its handler parsed go before the memory is given back.
            const HttpRequest served = std::move(request);
            respond(dispatch(*state, *route, served));
        }
        if (bodyBytes >= kLargeBodyBytes) {
            giveMemoryBack();
            // The body's buffers were taken on the connection's I/O thread: pages freed here
            // return from that thread's heap only when it collects them itself.
            http->runOnEachIoThread([prompt = std::move(prompt)] { giveMemoryBack(); });
        }
    });
}

std::unique_ptr<HttpServer> ZuvServer::makeHttp()
{
    const ServerSettings& settings = m_state->settings();
    return std::make_unique<HttpServer>(
        settings, settings.ioThreads > 0 ? settings.ioThreads : qBound(2, QThread::idealThreadCount() / 2, 8),
        [this](const HttpRequest& head) { return bodyLimit(head); },
        [this](HttpRequest request, Responder respond) { handle(std::move(request), std::move(respond)); });
}

std::optional<QSslConfiguration> ZuvServer::tlsConfiguration(const TlsFiles& tls)
{
    QFile certFile(tls.certificate);
    QFile keyFile(tls.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return std::nullopt;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(chain.first());
    if (chain.size() > 1)
        ssl.setLocalCertificateChain(chain);
    ssl.setPrivateKey(key);
    return ssl;
}

quint16 ZuvServer::listen(const QString& address, quint16 port, const TlsFiles& tls)
{
    if (tls.certificate.isEmpty())
        return m_http->listen(QHostAddress(address), port, nullptr);
    const std::optional<QSslConfiguration> ssl = tlsConfiguration(tls);
    return ssl ? m_http->listen(QHostAddress(address), port, &*ssl) : 0;
}

quint16 ZuvServer::listenSecure(const QString& address, quint16 port, const TlsFiles& tls)
{
    // A listener of its own over the same state and routes: what needs HTTPS (a support session)
    // reaches the very server that the plain loopback address serves.
    const std::optional<QSslConfiguration> ssl = tlsConfiguration(tls);
    if (!ssl)
        return 0;
    m_https = makeHttp();
    return m_https->listen(QHostAddress(address), port, &*ssl);
}

} // namespace zuv::appserver

#pragma once

// The server's own HTTP/1.1 layer over QTcpServer / QSslSocket: keep-alive, Content-Length
// bodies, and the limits a server facing many clients needs (header and body size, idle, stalled
// and slow connections, connections per address). The thread that listens only accepts; each
// connection is read and written by one of several I/O threads, each with its own event loop, and
// stays on it. Requests are handed to a callback on the connection's I/O thread; the answer may
// come from any thread.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QThread;

namespace zuv::appserver {

struct ServerSettings;
struct Reply;

// One parsed request. Header names compare without regard to case.
class HttpRequest
{
public:
    QByteArray method;
    QByteArray target; // as sent: path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bodyBytes;
    QHostAddress peer;
    bool secure = false; // came over TLS

    // The address as the client asked for it: scheme, the Host header (host and port), path and query.
    QUrl url() const;
    QUrlQuery query() const;
    QByteArray value(const QByteArray& name) const;
    const QByteArray& body() const { return bodyBytes; }
    QHostAddress remoteAddress() const { return peer; }
};

// The largest body a request may carry, and whether its caller is signed in.
struct BodyAllowance
{
    qint64 limit = 0;
    bool signedIn = false;
};

// Answers one request; call exactly once, from any thread.
using Responder = std::function<void(const Reply&)>;

class HttpServer : public QObject
{
    Q_OBJECT
public:
    // bodyLimit gives the largest body a request (known by its header) may carry and whether its
    // caller is signed in; handle receives every complete request. Both are called on the I/O
    // threads, several at once, and must not wait.
    using BodyLimit = std::function<BodyAllowance(const HttpRequest& head)>;
    using Handle = std::function<void(HttpRequest request, Responder respond)>;

    // ioThreads: how many event loops read and write the connections (at least one).
    HttpServer(const ServerSettings& settings, int ioThreads, BodyLimit bodyLimit, Handle handle);
    ~HttpServer() override;

    // Port 0 picks a free port. Returns the port, 0 on failure. An empty configuration: plain HTTP.
    quint16 listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls);

    // Whether the calling thread is an I/O thread: nothing that takes long (a database, a
    // password hash) may run there.
    static bool onIoThread();

    // From any thread: task runs once on each I/O thread, after what that thread has queued
    // already. It must be short (the thread's connections wait meanwhile).
    void runOnEachIoThread(const std::function<void()>& task);

private:
    class Connection;
    class IoLoop;
    class Acceptor;
    friend class Connection;
    friend class IoLoop;
    friend class Acceptor;

    // On the listening thread: hands a new connection to the I/O thread with the fewest.
    void accept(qintptr descriptor);
    // Counts a new connection of an address: 0 when it may stay, else the refusal's status. When
    // no place is free, a newcomer takes the place of an idle connection (see m_idle).
    int admitConnection(const QHostAddress& peer, quint64 id, IoLoop* loop);
    void forgetConnection(const QHostAddress& peer, quint64 id);
    // A connection waits for its next request (served: it answered one before), or has begun one.
    // leaveIdle is false for a connection whose place went to a newcomer: it is about to close.
    void enterIdle(quint64 id, IoLoop* loop, const QHostAddress& peer, bool served);
    bool leaveIdle(quint64 id);
    // The bytes of bodies being received share one budget, so that many large uploads at once
    // cannot exhaust the memory; false when these do not fit now.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    // What the bodies of one address announce, and of them the callers' that are not signed in, is
    // capped too: announcing much and sending little holds no budget that others need.
    bool admitBody(const QHostAddress& peer, qint64 announced, bool anonymous);
    void releaseBody(const QHostAddress& peer, qint64 announced, bool anonymous);

    const ServerSettings& m_settings;
    BodyLimit m_bodyLimit;
    Handle m_handle;
    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<Acceptor> m_server;
    std::vector<std::unique_ptr<IoLoop>> m_loops;
    quint64 m_nextLoop = 0;
    std::atomic<quint64> m_nextId{1};

    // What the I/O threads share: connections per address and in all, and the body budgets.
    QMutex m_limitsMutex;
    int m_connectionCount = 0;
    QHash<QHostAddress, int> m_perAddress;
    struct Announced
    {
        qint64 all = 0;
        qint64 anonymous = 0;
    };
    QHash<QHostAddress, Announced> m_announced;
    qint64 m_reserved = 0;

    // Connections that hold a place without a request under way, in the order they give it up
    // when a newcomer finds none free: those that never sent a byte, oldest first, then kept-alive
    // ones, longest idle first. A connection in the middle of a request is never given up.
    struct IdleKey
    {
        bool served = false;
        qint64 since = 0;
        quint64 id = 0;
        bool operator<(const IdleKey& o) const
        {
            return served != o.served ? !served : since != o.since ? since < o.since : id < o.id;
        }
    };
    struct IdleEntry
    {
        IoLoop* loop = nullptr;
        QHostAddress peer;
        IdleKey key;
    };
    // A place for a newcomer of an address that holds `held`: the first idle connection in that
    // order (only those that never sent a byte when silentOnly) of another address that holds more
    // than `held`, so no address grows by displacing smaller ones. False when there is none.
    bool displaceFor(const QHostAddress& peer, int held, bool silentOnly);
    // Both with the limits' lock held.
    void addIdle(quint64 id, IoLoop* loop, const QHostAddress& peer, bool served);
    void dropIdle(quint64 id);
    QHash<quint64, IdleEntry> m_idle;
    std::set<IdleKey> m_idleOrder;
    // Connections whose place went to a newcomer; they are no longer counted.
    QSet<quint64> m_displaced;
    QElapsedTimer m_clock;
};

} // namespace zuv::appserver

#include "appserver/http/http_server.h"

#include "appserver/http/body_memory.h"
#include "appserver/http/server_settings.h"
#include "appserver/http/zuv_server_routes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zuv::appserver {

namespace {

// How long a refused request may go on sending its body before the connection is closed: a
// client that does not wait for the answer still reads the refusal instead of a reset.
constexpr int kDrainMs = 2000;
// A refused body is read and dropped, so that its sender reads the refusal instead of a reset
// connection; up to this much, and only while it keeps coming (kDrainMs of silence ends it).
constexpr qint64 kDrainBytes = 512 * 1024 * 1024;
// Bytes the socket keeps unread while a handler works: beyond that the sender waits.
constexpr qint64 kSocketBuffer = 256 * 1024;

// Set on the threads that read and write connections.
thread_local bool t_ioThread = false;

// An I/O thread: its event loop serves the connections handed to it.
class IoThread : public QThread
{
protected:
    void run() override
    {
        t_ioThread = true;
        exec();
    }
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// A streamed file goes out in pieces of this size while the socket holds less than twice it.
constexpr qint64 kStreamPiece = 256 * 1024;

QByteArray responseBytes(const Reply& reply, bool keepAlive, qint64 length)
{
    QByteArray out;
    out.reserve(reply.body.size() + 160);
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += reply.body;
    return out;
}

} // namespace

QUrl HttpRequest::url() const
{
    QByteArray host = value("Host").trimmed();
    // A Host header that is not a plain host[:port] is not taken into the address.
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
    if (!plainHost.match(QString::fromLatin1(host)).hasMatch())
        host = "localhost";
    return QUrl(QString::fromLatin1((secure ? "https://" : "http://") + host + target), QUrl::TolerantMode);
}

QUrlQuery HttpRequest::query() const
{
    return QUrlQuery(url());
}

QByteArray HttpRequest::value(const QByteArray& name) const
{
    for (const auto& [key, val] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return val;
    }
    return {};
}

// One client connection: reads one request at a time, hands it over, writes the answer, and keeps
// the connection for the next request unless either side asked to close it.
// It lives on one I/O thread from its first byte to its last.
class HttpServer::Connection : public QObject
{
public:
    Connection(HttpServer* owner, IoLoop* loop, quint64 id, QTcpSocket* socket)
        : m_owner(owner)
        , m_loop(loop)
        , m_id(id)
        , m_socket(socket)
        , m_peer(socket->peerAddress())
    {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kSocketBuffer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
    }
    ~Connection() override { m_socket->disconnect(this); }

    // refusal: 0, or the status a connection beyond the limits is answered with. Over TLS the
    // handshake comes first, within the header time.
    void begin(int refusal)
    {
        m_refusal = refusal;
        // The first request's header is due within the header time from the connection itself: a
        // peer that opens and sends nothing holds its place no longer than that.
        m_started.start();
        auto* ssl = qobject_cast<QSslSocket*>(m_socket);
        if (!ssl) {
            proceed();
            return;
        }
        m_state = State::Handshake;
        connect(ssl, &QSslSocket::encrypted, this, [this] { proceed(); });
        connect(ssl, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_state == State::Handshake)
                abort();
        });
        arm(m_owner->m_settings.headerTimeoutMs);
        ssl->startServerEncryption();
    }

    const QHostAddress& peer() const { return m_peer; }

    // Its place went to a newcomer: a connection between requests is closed as an idle one is.
    void displaced()
    {
        if (m_state == State::Handshake)
            abort();
        else if (m_state != State::Closing)
            close();
    }

    void answer(const Reply& reply)
    {
        if (m_state != State::Busy)
            return;
        if (reply.file) {
            m_stream = reply.file;
            m_streamLeft = qMax<qint64>(0, m_stream->size() - m_stream->pos());
            m_socket->write(responseBytes(reply, m_keepAlive, m_streamLeft));
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
            pump();
            return;
        }
        write(reply, m_keepAlive);
        answered();
    }

    // Refuses without reading a request (too many connections).
    void refuseAtOnce(int status, const QString& detail)
    {
        m_state = State::Busy;
        write(Reply::error(status, detail), false);
        finish();
    }

private:
    enum class State { Handshake, Idle, Header, Body, Busy, Draining, Closing };

    void proceed()
    {
        if (m_state != State::Handshake && m_state != State::Idle)
            return;
        m_state = State::Idle;
        if (m_refusal == 503)
            refuseAtOnce(503, QStringLiteral("Server je trenutno preopterećen. Pokušajte ponovo kasnije."));
        else if (m_refusal != 0)
            refuseAtOnce(429, QStringLiteral("Previše istovremenih veza sa ove adrese. Pokušajte ponovo kasnije."));
        else
            start();
    }

    void start()
    {
        const ServerSettings& limits = m_owner->m_settings;
        arm(qMax<qint64>(1, qMin<qint64>(limits.idleTimeoutMs, limits.headerTimeoutMs - m_started.elapsed())));
        readMore();
    }

    void arm(int ms)
    {
        if (ms > 0)
            m_timer.start(ms);
        else
            m_timer.stop();
    }

    void readMore()
    {
        if (m_state == State::Handshake || m_state == State::Busy || m_state == State::Closing)
            return; // the socket keeps what comes meanwhile (up to its buffer size)
        const QByteArray data = m_socket->readAll();
        if (!data.isEmpty())
            m_lastData.start();
        if (m_state == State::Draining) {
            m_drainLeft -= data.size();
            if (m_drainLeft <= 0)
                close();
            else if (!data.isEmpty())
                arm(kDrainMs);
            return;
        }
        m_buffer += data;
        process();
    }

    void process()
    {
        const ServerSettings& limits = m_owner->m_settings;
        if (m_state == State::Idle) {
            if (m_buffer.isEmpty())
                return;
            // Its place went to a newcomer while these bytes came: the connection is closing.
            if (!m_owner->leaveIdle(m_id)) {
                close();
                return;
            }
            m_state = State::Header;
            // A kept-alive connection's next request has its own header time.
            if (m_served)
                m_started.start();
        }
        if (m_state == State::Header) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0 ? m_buffer.size() > limits.maxHeaderBytes : end + 4 > limits.maxHeaderBytes) {
                refuse(431, QStringLiteral("Zaglavlje zahteva je preveliko."));
                return;
            }
            if (end < 0) {
                if (m_started.elapsed() > limits.headerTimeoutMs)
                    refuse(408, QStringLiteral("Zahtev nije stigao na vreme."));
                else
                    arm(limits.stallTimeoutMs);
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            if (!parseHead(head))
                return;
        }
        if (m_state == State::Body) {
            // The budget holds what has arrived, not what the header announced.
            const qint64 held = qMin<qint64>(m_buffer.size(), m_bodyLength);
            if (held > m_reservedBytes) {
                if (!m_owner->reserve(held - m_reservedBytes)) {
                    refuse(503, QStringLiteral("Server je trenutno preopterećen. Pokušajte ponovo kasnije."));
                    return;
                }
                m_reservedBytes = held;
            }
            if (m_buffer.size() < m_bodyLength) {
                if (m_started.elapsed() > limits.requestTimeoutMs || tooSlow())
                    refuse(408, QStringLiteral("Zahtev nije stigao na vreme."));
                else
                    arm(bodyCheckMs());
                return;
            }
            // The body moves into the request: no second copy, and no buffer left holding its size.
            if (m_buffer.size() == m_bodyLength) {
                m_request.bodyBytes = std::exchange(m_buffer, QByteArray());
            } else {
                m_request.bodyBytes = m_buffer.left(m_bodyLength);
                m_buffer = m_buffer.mid(m_bodyLength);
            }
            releaseBody();
            m_state = State::Busy;
            m_timer.stop();
            // The answer comes back to this connection's own thread, from whichever thread gives it.
            IoLoop* loop = m_loop;
            const quint64 id = m_id;
            m_owner->m_handle(std::move(m_request), [loop, id](const Reply& reply) { deliverTo(loop, id, reply); });
            m_request = HttpRequest();
        }
    }

    bool parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/')) {
            refuse(400, QStringLiteral("Zahtev nije ispravan HTTP zahtev."));
            return false;
        }
        m_request = HttpRequest();
        m_request.method = first[0];
        m_request.target = first[1];
        m_request.peer = m_peer;
        m_request.secure = qobject_cast<QSslSocket*>(m_socket) != nullptr;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
                refuse(400, QStringLiteral("Zahtev nije ispravan HTTP zahtev."));
                return false;
            }
            m_request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray connection = m_request.value("Connection").toLower();
        m_keepAlive = first[2] == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
        if (!m_request.value("Transfer-Encoding").isEmpty()) {
            refuse(411, QStringLiteral("Zahtev mora da navede dužinu tela (Content-Length)."));
            return false;
        }
        m_bodyLength = 0;
        const QByteArray lengthText = m_request.value("Content-Length");
        if (!lengthText.isEmpty()) {
            bool ok = false;
            m_bodyLength = lengthText.toLongLong(&ok);
            if (!ok || m_bodyLength < 0) {
                refuse(400, QStringLiteral("Zahtev nije ispravan HTTP zahtev."));
                return false;
            }
        }
        const BodyAllowance allowance = m_owner->m_bodyLimit(m_request);
        const qint64 limit = allowance.limit;
        if (m_bodyLength > limit) {
            m_drainLeft = qMin(m_bodyLength, kDrainBytes) - m_buffer.size();
            refuse(413, QStringLiteral("Zahtev je prevelik (najviše %1 MiB).").arg(double(limit) / (1024 * 1024), 0, 'f', limit % (1024 * 1024) ? 1 : 0),
                   !m_request.value("Expect").isEmpty() || m_drainLeft <= 0 ? State::Closing : State::Draining);
            return false;
        }
        const bool anonymous = !allowance.signedIn;
        if (m_bodyLength > 0 && !m_owner->admitBody(m_peer, m_bodyLength, anonymous)) {
            // Read and dropped as an oversized one is, so that the sender reads the refusal.
            m_drainLeft = qMin(m_bodyLength, kDrainBytes) - m_buffer.size();
            refuse(503, QStringLiteral("Server je trenutno preopterećen. Pokušajte ponovo kasnije."),
                   !m_request.value("Expect").isEmpty() || m_drainLeft <= 0 ? State::Closing : State::Draining);
            return false;
        }
        m_announced = m_bodyLength;
        m_anonymous = anonymous;
        m_bodyClock.start();
        m_lastData.start();
        if (m_request.value("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 && m_bodyLength > m_buffer.size())
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        // One allocation of the announced size (pages are taken as bytes arrive) instead of a
        // buffer doubling as it grows and keeping twice the body.
        if (m_bodyLength > m_buffer.size()) {
            // A large one in memory that goes back to the system once the handler lets it go.
            std::optional<BodyMemoryScope> large;
            if (m_bodyLength >= kLargeBodyBytes)
                large.emplace();
            m_buffer.reserve(m_bodyLength);
        }
        m_state = State::Body;
        return true;
    }

    void write(const Reply& reply, bool keepAlive) { m_socket->write(responseBytes(reply, keepAlive, reply.body.size())); }

    void answered()
    {
        m_served = true;
        if (!m_keepAlive) {
            finish();
            return;
        }
        m_state = State::Idle;
        m_owner->enterIdle(m_id, m_loop, m_peer, true);
        arm(m_owner->m_settings.idleTimeoutMs);
        readMore();
    }

    // Feeds a streamed file to the socket as the peer takes it; a peer that takes nothing for the
    // stall time is cut off.
    void pump()
    {
        if (!m_stream)
            return;
        arm(m_owner->m_settings.stallTimeoutMs);
        while (m_streamLeft > 0 && m_socket->bytesToWrite() < 2 * kStreamPiece) {
            const QByteArray piece = m_stream->read(qMin(kStreamPiece, m_streamLeft));
            if (piece.isEmpty()) {
                m_stream.reset();
                m_socket->abort();
                return;
            }
            m_streamLeft -= piece.size();
            m_socket->write(piece);
        }
        if (m_streamLeft > 0)
            return;
        disconnect(m_socket, &QTcpSocket::bytesWritten, this, nullptr);
        m_stream.reset();
        answered();
    }

    void releaseBody()
    {
        m_owner->release(m_reservedBytes);
        m_reservedBytes = 0;
        if (m_announced > 0)
            m_owner->releaseBody(m_peer, m_announced, m_anonymous);
        m_announced = 0;
    }

    // How often a body on its way is looked at: for a stall and for the floor rate.
    int bodyCheckMs() const { return qBound(100, m_owner->m_settings.stallTimeoutMs, 1000); }

    // A body dripped slower than the floor rate, or silent for the stall time, holds its
    // connection and budget for nobody's good. The first stall time is free (a slow start).
    bool tooSlow() const
    {
        const ServerSettings& limits = m_owner->m_settings;
        if (m_lastData.elapsed() > limits.stallTimeoutMs)
            return true;
        const qint64 ms = m_bodyClock.elapsed();
        return ms > qMax(1000, limits.stallTimeoutMs) && m_reservedBytes * 1000 < limits.minBodyBytesPerSecond * ms;
    }

    // Answers with an error and closes; a body still on its way may be read and dropped first.
    void refuse(int status, const QString& detail, State after = State::Closing)
    {
        releaseBody();
        write(Reply::error(status, detail), false);
        m_buffer.clear();
        if (after == State::Draining) {
            m_state = State::Draining;
            arm(kDrainMs);
            return;
        }
        finish();
    }

    void finish()
    {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        // A peer that does not take the answer is cut off.
        arm(5000);
    }

    void close()
    {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        arm(5000);
    }

    void abort()
    {
        m_state = State::Closing;
        m_socket->abort();
        // A socket that was never connected says nothing more: the connection ends here.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            closed();
    }

    void timedOut()
    {
        switch (m_state) {
        case State::Handshake:
            abort();
            break;
        case State::Idle:
            close();
            break;
        case State::Header:
            refuse(408, QStringLiteral("Zahtev nije stigao na vreme."));
            break;
        case State::Body:
            if (tooSlow() || m_started.elapsed() > m_owner->m_settings.requestTimeoutMs)
                refuse(408, QStringLiteral("Zahtev nije stigao na vreme."));
            else
                arm(bodyCheckMs());
            break;
        case State::Draining:
            close();
            break;
        case State::Closing:
            abort();
            break;
        case State::Busy:
            if (m_stream)
                m_socket->abort();
            break;
        }
    }

    void closed()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_timer.stop();
        releaseBody();
        forgetIn(m_loop, m_id);
        deleteLater();
    }

    // From any thread: the answer goes to the connection's own thread.
    static void deliverTo(IoLoop* loop, quint64 id, const Reply& reply);
    static void forgetIn(IoLoop* loop, quint64 id);

    HttpServer* m_owner;
    IoLoop* m_loop;
    quint64 m_id;
    QTcpSocket* m_socket;
    QHostAddress m_peer;
    QByteArray m_buffer;
    State m_state = State::Idle;
    HttpRequest m_request;
    qint64 m_bodyLength = 0;
    qint64 m_drainLeft = 0;
    qint64 m_reservedBytes = 0; // of the server's body budget: the body's bytes received
    qint64 m_announced = 0;     // the body's announced length, held against its address
    bool m_anonymous = true;
    bool m_keepAlive = true;
    bool m_ended = false;
    bool m_served = false; // a request was answered: the connection is a kept-alive one
    int m_refusal = 0;
    std::shared_ptr<QFile> m_stream; // a file being sent
    qint64 m_streamLeft = 0;
    QTimer m_timer;
    QElapsedTimer m_started;
    QElapsedTimer m_bodyClock;
    QElapsedTimer m_lastData;
};

// One I/O thread and the connections it serves; they are touched on that thread only.
class HttpServer::IoLoop : public QObject
{
public:
    IoLoop(HttpServer* owner, int index)
        : m_owner(owner)
    {
        m_thread.setObjectName(QStringLiteral("zuv-io-%1").arg(index));
        moveToThread(&m_thread);
        m_thread.start();
    }
    ~IoLoop() override
    {
        // The connections end on their own thread, then the thread.
        QMetaObject::invokeMethod(this, [this] { qDeleteAll(std::exchange(m_connections, {})); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // How many connections this thread has or is about to take.
    int load() const { return m_load.load(std::memory_order_relaxed); }
    void expect() { m_load.fetch_add(1, std::memory_order_relaxed); }

    // On this thread: a connection the listening thread accepted.
    void adopt(qintptr descriptor, quint64 id)
    {
        QTcpSocket* socket = m_owner->m_tls ? new QSslSocket : new QTcpSocket;
        if (auto* ssl = qobject_cast<QSslSocket*>(socket))
            ssl->setSslConfiguration(*m_owner->m_tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
#ifdef Q_OS_UNIX
            ::close(int(descriptor));
#endif
            m_load.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        auto* connection = new Connection(m_owner, this, id, socket);
        m_connections.insert(id, connection);
        connection->begin(m_owner->admitConnection(connection->peer(), id, this));
    }

    void displace(quint64 id)
    {
        if (Connection* c = m_connections.value(id))
            c->displaced();
    }

    void deliver(quint64 id, const Reply& reply)
    {
        if (Connection* c = m_connections.value(id))
            c->answer(reply);
    }

    void forget(quint64 id)
    {
        Connection* c = m_connections.take(id);
        if (!c)
            return;
        m_owner->forgetConnection(c->peer(), id);
        m_load.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    HttpServer* m_owner;
    IoThread m_thread;
    QHash<quint64, Connection*> m_connections;
    std::atomic<int> m_load{0};
};

void HttpServer::Connection::deliverTo(IoLoop* loop, quint64 id, const Reply& reply)
{
    QMetaObject::invokeMethod(loop, [loop, id, reply] { loop->deliver(id, reply); }, Qt::QueuedConnection);
}

void HttpServer::Connection::forgetIn(IoLoop* loop, quint64 id)
{
    loop->forget(id);
}

// The listening socket: it only accepts, and hands each connection on.
class HttpServer::Acceptor : public QTcpServer
{
public:
    explicit Acceptor(HttpServer* owner)
        : m_owner(owner)
    {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->accept(descriptor); }

private:
    HttpServer* m_owner;
};

HttpServer::HttpServer(const ServerSettings& settings, int ioThreads, BodyLimit bodyLimit, Handle handle)
    : m_settings(settings)
    , m_bodyLimit(std::move(bodyLimit))
    , m_handle(std::move(handle))
{
    m_clock.start();
    for (int i = 0; i < qMax(1, ioThreads); ++i)
        m_loops.push_back(std::make_unique<IoLoop>(this, i));
}

HttpServer::~HttpServer()
{
    m_server.reset();
    m_loops.clear();
}

bool HttpServer::onIoThread()
{
    return t_ioThread;
}

void HttpServer::runOnEachIoThread(const std::function<void()>& task)
{
    for (const std::unique_ptr<IoLoop>& loop : m_loops)
        QMetaObject::invokeMethod(loop.get(), task, Qt::QueuedConnection);
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls)
{
    if (tls)
        m_tls = *tls;
    else
        m_tls.reset();
    m_server = std::make_unique<Acceptor>(this);
    m_server->setListenBacklogSize(1024);
    if (!m_server->listen(address, port))
        return 0;
    return m_server->serverPort();
}

void HttpServer::accept(qintptr descriptor)
{
    // The thread with the fewest connections takes it; among equals, the next in turn.
    IoLoop* chosen = nullptr;
    for (size_t i = 0; i < m_loops.size(); ++i) {
        IoLoop* loop = m_loops[(m_nextLoop + i) % m_loops.size()].get();
        if (!chosen || loop->load() < chosen->load())
            chosen = loop;
    }
    ++m_nextLoop;
    chosen->expect();
    const quint64 id = m_nextId++;
    QMetaObject::invokeMethod(chosen, [chosen, descriptor, id] { chosen->adopt(descriptor, id); }, Qt::QueuedConnection);
}

int HttpServer::admitConnection(const QHostAddress& peer, quint64 id, IoLoop* loop)
{
    QMutexLocker lock(&m_limitsMutex);
    const int held = m_perAddress[peer]++;
    const int free = m_settings.maxConnections - m_connectionCount++;
    if (held >= m_settings.maxConnectionsPerAddress)
        return 429;
    // No address takes more than its share: it may add one only while it holds fewer than half of
    // the connections still free, so a few addresses never take them all and a newcomer (a login)
    // still gets in.
    if (free > 0 && 2 * qint64(held) < free) {
        addIdle(id, loop, peer, false);
        return 0;
    }
    // Every place is held, or this address holds its share of the few left. Idle connections of
    // many addresses must not lock out a user or a login: the newcomer takes the place of one that
    // waits for nothing (one that never sent a byte; when none is free at all, a kept-alive one too).
    if (!displaceFor(peer, held, free > 0))
        return free > 0 ? 429 : 503;
    addIdle(id, loop, peer, false);
    return 0;
}

bool HttpServer::displaceFor(const QHostAddress& peer, int held, bool silentOnly)
{
    for (auto it = m_idleOrder.begin(); it != m_idleOrder.end() && !(silentOnly && it->served); ++it) {
        const auto victim = m_idle.constFind(it->id);
        Q_ASSERT(victim != m_idle.constEnd());
        // After the move the victim's address holds at least as many as the newcomer's did.
        if (victim->peer == peer || m_perAddress.value(victim->peer) <= held)
            continue;
        const quint64 id = it->id;
        IoLoop* loop = victim->loop;
        const auto count = m_perAddress.find(victim->peer);
        if (--count.value() <= 0)
            m_perAddress.erase(count);
        --m_connectionCount;
        m_displaced.insert(id);
        m_idle.erase(victim);
        m_idleOrder.erase(it);
        QMetaObject::invokeMethod(loop, [loop, id] { loop->displace(id); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

void HttpServer::addIdle(quint64 id, IoLoop* loop, const QHostAddress& peer, bool served)
{
    // A connection that never sent a byte is as old as its acceptance, which its id counts: the
    // threads that adopt connections may take them in another order than they were accepted.
    const IdleEntry entry{loop, peer, {served, served ? m_clock.elapsed() : 0, id}};
    m_idleOrder.insert(entry.key);
    m_idle.insert(id, entry);
}

void HttpServer::dropIdle(quint64 id)
{
    const auto it = m_idle.constFind(id);
    if (it == m_idle.constEnd())
        return;
    m_idleOrder.erase(it->key);
    m_idle.erase(it);
}

void HttpServer::enterIdle(quint64 id, IoLoop* loop, const QHostAddress& peer, bool served)
{
    QMutexLocker lock(&m_limitsMutex);
    if (m_displaced.contains(id))
        return;
    dropIdle(id);
    addIdle(id, loop, peer, served);
}

bool HttpServer::leaveIdle(quint64 id)
{
    QMutexLocker lock(&m_limitsMutex);
    if (m_displaced.contains(id))
        return false;
    dropIdle(id);
    return true;
}

void HttpServer::forgetConnection(const QHostAddress& peer, quint64 id)
{
    QMutexLocker lock(&m_limitsMutex);
    dropIdle(id);
    // A displaced connection's place was counted out when it went to the newcomer.
    if (m_displaced.remove(id))
        return;
    --m_connectionCount;
    auto it = m_perAddress.find(peer);
    if (it != m_perAddress.end() && --it.value() <= 0)
        m_perAddress.erase(it);
}

bool HttpServer::reserve(qint64 bytes)
{
    QMutexLocker lock(&m_limitsMutex);
    if (bytes > 0 && m_reserved + bytes > m_settings.maxBufferedBodyBytes)
        return false;
    m_reserved += bytes;
    return true;
}

void HttpServer::release(qint64 bytes)
{
    if (bytes == 0)
        return;
    QMutexLocker lock(&m_limitsMutex);
    m_reserved -= bytes;
}

bool HttpServer::admitBody(const QHostAddress& peer, qint64 announced, bool anonymous)
{
    QMutexLocker lock(&m_limitsMutex);
    Announced& a = m_announced[peer];
    if (a.all + announced > m_settings.addressBodyBytes()
        || (anonymous && a.anonymous + announced > m_settings.anonymousBodyBytes())) {
        if (a.all == 0)
            m_announced.remove(peer);
        return false;
    }
    a.all += announced;
    if (anonymous)
        a.anonymous += announced;
    return true;
}

void HttpServer::releaseBody(const QHostAddress& peer, qint64 announced, bool anonymous)
{
    QMutexLocker lock(&m_limitsMutex);
    auto it = m_announced.find(peer);
    if (it == m_announced.end())
        return;
    it->all -= announced;
    if (anonymous)
        it->anonymous -= announced;
    if (it->all <= 0)
        m_announced.erase(it);
}

} // namespace zuv::appserver

/*
 * Runs windows as separate processes of the program and links each to its parent by HTTP on the
 * loopback interface. On the parent side, open() starts a server for the child, launches the
 * process with the port as argument, writes the token to its standard input and waits until the
 * child calls /ready. On the child side, connect() must come first: it stores address and token
 * and fetches the boot document, after which the watchdog, busy, activity and geometry calls use
 * the same connection. Closing is pulled, not pushed: the parent sets a flag and the child finds
 * it at its next poll. A living ZuvChildWindowsParent is needed before open().
 */
#include "app/desktop/zuv_native_windows.h"

#include "app/desktop/zuv_loopback_http.h"

#include "ui/desktop/pdf_zoom_viewer.h"

#include "app/server/parent_window_client.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <sodium.h>

#include <algorithm>
#include <memory>

#ifndef Q_OS_WIN
#include <poll.h>
#include <unistd.h>
#endif

namespace zuv {

namespace {

using namespace std::chrono_literals;

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
// In bytes, applied to the announced length and to the body received. A body of 2048 bytes passes,
// one of 2049 is refused.
constexpr qsizetype kGeometryLimit = 2048;

// A one-shot completion that several coroutines may wait on.
class Completion : public QObject
{
    Q_OBJECT

public:
    enum class State { Pending, Done, Failed };

    // The first outcome stands and later calls change nothing. The state is set before the signal,
    // so whoever is woken by it already sees the result.
    void complete()
    {
        if (m_state != State::Pending)
            return;
        m_state = State::Done;
        emit settled();
    }
    void fail(const QString& message)
    {
        if (m_state != State::Pending)
            return;
        m_state = State::Failed;
        m_error = message;
        emit settled();
    }
    State state() const { return m_state; }
    bool pending() const { return m_state == State::Pending; }
    const QString& error() const { return m_error; }

signals:
    void settled();

private:
    State m_state = State::Pending;
    QString m_error;
};

// Waits until the completion settles or the time runs out (a negative time never runs out); false
// on time-out. The completion is held, so it outlives the wait.
QCoro::Task<bool> settledWithin(std::shared_ptr<Completion> completion, std::chrono::milliseconds timeout)
{
    // The signal is emitted once, so waiting on a completion that has already settled would end
    // only by time-out.
    if (!completion->pending())
        co_return true;
    auto waiting = qCoro(completion.get(), &Completion::settled, timeout);
    const auto result = co_await waiting;
    // The second test covers a completion that settled just as the time ran out.
    co_return result.has_value() || !completion->pending();
}

// One child as the parent sees it; held by the child list until the child has ended.
struct OwnedWindow
{
    // Completed by the child's /ready request, failed by endRoutine() when the process ends before
    // that.
    std::shared_ptr<Completion> ready = std::make_shared<Completion>();
    // Settles when the process has ended or was never started. closeAll() waits on it.
    std::shared_ptr<Completion> closed = std::make_shared<Completion>();
    // Becomes null by itself when the process object is deleted, hence the null tests before each
    // use.
    QPointer<QProcess> process;
    // Decides who cleans up after a failed opening: open() itself while this is false,
    // endRoutine() through the finished signal once it is true.
    bool processStarted = false;
    // Never taken back. It is the answer to /poll, and it makes /boot reply 410 and /activate
    // reply 409.
    bool closeRequested = false;
    bool booted = false;
    bool busy = false;
    // Below the child's first revision, which is 1. An unreadable revision is also read as -1 and
    // so is ignored.
    qint64 busyRevision = -1;

    // The deleter is a plain function pointer, so an empty holder has to name it explicitly. It is
    // not called for a null server.
    std::unique_ptr<ZuvLoopbackServer, void (*)(ZuvLoopbackServer*)> server{nullptr, nullptr};
    QByteArray token;
    QByteArray bootDocument;
    QElapsedTimer stopwatch;
    ZuvChildWindowCallbacks callbacks;
    // The parent's services it was opened with (they outlive a parent that ends first).
    ZuvChildWindowsServices services;
};

struct ParentState
{
    QList<std::shared_ptr<OwnedWindow>> children;
    bool closing = false;
    // Raised by closeAll(). open() compares it with the value it saw at its start to notice a
    // closing in between.
    int generation = 0;
    QString program;
    QStringList leadingArguments;
    // How long open() waits for /ready after the process has started. The start itself has a
    // separate limit of 10 s.
    std::chrono::milliseconds readyTimeout = 35s;
    std::chrono::milliseconds closeAllTimeout = 15s;
    quint16 lastPort = 0;
    QByteArray lastToken;
};

struct ChildState
{
    // Having a value is what makes this process a child: isChild() tests it, and the busy and
    // activity reports do nothing without it.
    std::optional<QUrl> parent;
    QByteArray token;
    std::optional<AppSession> session;
    std::optional<QString> iniPath;
    QTimer* watchdog = nullptr;
    bool pollInFlight = false;
    int busyDepth = 0;
    qint64 busyRevision = 0;
    // Far in the past, so the first activity is reported at once.
    QDateTime lastActivity = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    // Given with the watchdog that calls it.
    std::function<QCoro::Task<>()> closeHandler;
    std::function<QDateTime()> clock;
};

ParentState& parentState()
{
    static ParentState state;
    return state;
}

ChildState& childState()
{
    static ChildState state;
    return state;
}

// The living parents' services, oldest first; the tests' resets keep them (their owners end them).
std::vector<const ZuvChildWindowsParent*>& parents()
{
    static std::vector<const ZuvChildWindowsParent*> living;
    return living;
}

// The services in force, copied (the newest parent may end while a child opens); throws the
// missing service without one.
ZuvChildWindowsServices parentServices()
{
    // Thrown to the caller of open() before a server or process exists, so there is nothing to
    // undo.
    if (parents().empty())
        throw ZuvServices::missing(nullptr, QStringLiteral("ZuvChildWindowsServices"));
    return parents().back()->services();
}

QDateTime now()
{
    const ChildState& st = childState();
    return st.clock ? st.clock() : QDateTime::currentDateTime();
}

// An empty expected token matches nothing. The sizes must agree before the comparison, because it
// reads the same number of bytes from both arrays.
bool sameToken(const QByteArray& given, const QByteArray& expected)
{
    // The length of a token is no secret (always 44); its bytes are compared in constant time.
    return !expected.isEmpty() && given.size() == expected.size()
           && sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) == 0;
}

// 32 bytes make ten groups of three and two bytes left over: 40 characters, then 3 more and one
// padding sign, 44 in all. The alphabet has no line break, so the token fits the one-line read in
// the child.
QByteArray drawToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return bytes.toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray jsonBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON object in strict UTF-8 (the parser refuses malformed UTF-8 itself), else none.
std::optional<QJsonObject> decodeObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void endRoutine(const std::shared_ptr<OwnedWindow>& window);

// The loopback server of one child. Every request is checked against the child's token before
// anything else is looked at.
class WindowServer
{
public:
    // The answers the child hears besides its JSON.
    enum Status { BadRequest = 400, Forbidden = 403, NotFound = 404, Conflict = 409, Gone = 410, ServiceUnavailable = 503 };

    using Reply = std::shared_ptr<ZuvLoopbackReply>;

    static void handleRequest(const std::weak_ptr<OwnedWindow>& owner, const ZuvLoopbackRequest& request, Reply reply)
    {
        // Holds the window for the whole request, even if its process ends and the list lets go of
        // it meanwhile. A window that is gone and a wrong token get the same 403.
        const std::shared_ptr<OwnedWindow> window = owner.lock();
        if (!window || !sameToken(request.header(ZuvNativeWindows::kTokenHeader), window->token)) {
            reply->write(Forbidden);
            return;
        }
        const QString& path = request.path;
        if (path == QLatin1String("/boot"))
            boot(*window, *reply);
        else if (path == QLatin1String("/ready")) {
            window->ready->complete();
            reply->write(QByteArrayLiteral("{}"), kJsonType);
        } else if (path == QLatin1String("/poll"))
            reply->write(jsonBytes({{QStringLiteral("close"), window->closeRequested}}), kJsonType);
        else if (path == QLatin1String("/geometry"))
            geometry(window, request, std::move(reply));
        else if (path == QLatin1String("/activate"))
            activate(window, std::move(reply));
        else if (path == QLatin1String("/activity")) {
            window->services.activity();
            // A child that opens windows of its own passes its user's activity on to its parent.
            ZuvNativeWindows::recordActivity();
            reply->write(QByteArrayLiteral("{}"), kJsonType);
        } else if (path == QLatin1String("/busy")) {
            busyReport(*window, request.query);
            reply->write(QByteArrayLiteral("{}"), kJsonType);
        } else
            reply->write(NotFound);
    }

private:
    static void boot(OwnedWindow& window, ZuvLoopbackReply& reply)
    {
        // A second request gets 410, and so does a child whose opening was given up before it
        // asked.
        if (window.booted || window.closeRequested) {
            reply.write(Gone);
            return;
        }
        window.booted = true;
        zuvPreviewTiming(QStringLiteral("child_boot_request"), window.stopwatch.elapsed());
        // The document may carry a whole PDF; it is sent once and forgotten.
        const QByteArray document = std::exchange(window.bootDocument, {});
        reply.write(document, kJsonType);
    }

    // Depth 1, 2, 1, 0 with revisions 1 to 4 calls the busy service twice: true at revision 1,
    // false at revision 4. If revision 4 overtakes 3, the late 3 is dropped and cannot turn busy
    // on again.
    static void busyReport(OwnedWindow& window, const QUrlQuery& query)
    {
        bool ok = false;
        qint64 revision = query.queryItemValue(QStringLiteral("revision")).toLongLong(&ok);
        if (!ok)
            revision = -1;
        int depth = query.queryItemValue(QStringLiteral("depth")).toInt(&ok);
        // An unreadable depth counts as not busy.
        if (!ok)
            depth = 0;
        // Reports that arrive late or twice carry an old revision and change nothing.
        if (revision <= window.busyRevision)
            return;
        const bool busy = depth > 0;
        const bool changed = busy != window.busy;
        window.busy = busy;
        window.busyRevision = revision;
        if (changed)
            window.services.busy(busy);
    }

    static void geometry(std::shared_ptr<OwnedWindow> window, const ZuvLoopbackRequest& request, Reply reply)
    {
        bool announced = false;
        const qint64 length = request.header("content-length").toLongLong(&announced);
        const QByteArray& body = request.body;
        // The header may be missing or not a number, so the size of the body is tested as well.
        if (!request.post || (announced && length > kGeometryLimit) || body.size() > kGeometryLimit) {
            reply->write(BadRequest);
            return;
        }
        const std::optional<QJsonObject> object = decodeObject(body);
        if (!object || !window->callbacks.onGeometry) {
            reply->write(BadRequest);
            return;
        }
        // The coroutine runs on after this method returns. Window and reply are passed by value,
        // so its frame keeps both until the answer is written.
        auto running = storeGeometry(std::move(window), object->toVariantMap(), std::move(reply));
    }

    // The reply writes nothing once the child has hung up.
    static QCoro::Task<> storeGeometry(std::shared_ptr<OwnedWindow> window, QVariantMap map, Reply reply)
    {
        bool stored = false;
        try {
            QCoro::Task<> storing = window->callbacks.onGeometry(std::move(map));
            co_await storing;
            stored = true;
        } catch (...) {
            // Any failure to apply the placement is the child's 400; its caller shows it.
        }
        if (stored)
            reply->write(QByteArrayLiteral("{}"), kJsonType);
        else
            reply->write(BadRequest);
    }

    static void activate(std::shared_ptr<OwnedWindow> window, Reply reply)
    {
        // Focus makes sense only for a running process that is not being closed; otherwise the
        // child hears 409.
        if (!window->process || !window->processStarted || window->closeRequested) {
            reply->write(Conflict);
            return;
        }
        auto running = activateChild(std::move(window), std::move(reply));
    }

    static QCoro::Task<> activateChild(std::shared_ptr<OwnedWindow> window, Reply reply)
    {
        // Three outcomes: true or false is sent as the answer, and no value, left by an exception,
        // becomes 503.
        std::optional<bool> focused;
        try {
            if (window->callbacks.activate && window->process) {
                QCoro::Task<bool> activating = window->callbacks.activate(window->process->processId());
                focused = co_await activating;
            } else {
                focused = false;
            }
        } catch (...) {
            // A channel error: the child hears 503 and may ask again.
        }
        if (focused)
            reply->write(jsonBytes({{QStringLiteral("focused"), *focused}}), kJsonType);
        else
            reply->write(ServiceUnavailable);
    }
};

void closeServer(OwnedWindow& window)
{
    window.server.reset();
}

// Runs when the process has finished. Busy is withdrawn first, so the service is not left with a
// true that nobody ends. A pending open() is then released with an error, the server is closed and
// onClosed is called at most once.
void endRoutine(const std::shared_ptr<OwnedWindow>& window)
{
    ParentState& st = parentState();
    if (window->busy) {
        window->busy = false;
        window->services.busy(false);
    }
    // Has no effect when the child had already reported ready.
    window->ready->fail(QStringLiteral("Prozor nije uspešno otvoren."));
    // The caller holds its own shared pointer, so the window survives its removal from the list.
    st.children.removeOne(window);
    closeServer(*window);
    if (window->closed->pending()) {
        window->closed->complete();
        if (window->callbacks.onClosed)
            window->callbacks.onClosed();
    }
    // Deleted later and not here, because this runs inside a signal of that same process object.
    if (window->process)
        window->process->deleteLater();
}

// An override set by setChildProgram() comes first. Otherwise the child is this same executable,
// with symbolic links resolved.
QString childProgram()
{
    const ParentState& st = parentState();
    if (!st.program.isEmpty())
        return st.program;
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

std::optional<QByteArray> readTokenFromStandardInput()
{
    // One line, at most 5 s: a child started by hand without a parent does not hang.
    QByteArray line;
#ifdef Q_OS_WIN
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    line = input.readLine(256);
#else
    QElapsedTimer clock;
    clock.start();
    // Reads byte by byte, so nothing after the line break is taken from the pipe, and gives up
    // growing at 256 bytes.
    while (line.size() < 256 && !line.endsWith('\n')) {
        // The 5 s cover the whole line, not each byte: after 1200 ms the next wait may last 3800
        // ms.
        const qint64 left = 5000 - clock.elapsed();
        if (left <= 0)
            return std::nullopt;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, int(left));
        // A signal interrupted the wait; the loop tries again with the time that is left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        // End of input or a read error ends the line with what has arrived. If that is nothing,
        // the empty test below returns none.
        if (got <= 0)
            break;
        line.append(c);
    }
#endif
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

// One request of the child to its parent, on a client of its own.
QCoro::Task<QJsonObject> childRequest(QString pathAndQuery, std::optional<QVariantMap> body = std::nullopt)
{
    const ChildState& st = childState();
    if (!st.parent)
        throw AppError(QStringLiteral("Glavni prozor nije dostupan."));
    const server::ParentWindowClient parent(*st.parent, st.token);
    // A body makes it a POST, which /geometry insists on; the other calls go as GET.
    QFuture<server::HttpResponse> sending = body ? parent.post(pathAndQuery, QJsonObject::fromVariantMap(*body)) : parent.get(pathAndQuery);
    const server::HttpResponse response = co_await sending;
    // Any status but 200 and any answer that is not a JSON object end in the same error, so
    // callers cannot tell a refusal such as 409 from a parent that is gone.
    if (response.status != 200)
        throw AppError(QStringLiteral("Glavni prozor nije dostupan."));
    std::optional<QJsonObject> object = decodeObject(response.body);
    if (!object)
        throw AppError(QStringLiteral("Glavni prozor nije dostupan."));
    co_return std::move(*object);
}

void sendAndForget(QString pathAndQuery)
{
    // The path is a parameter and not a capture: the temporary lambda is destroyed after the call,
    // while parameters live in the coroutine's frame until it ends.
    auto running = [](QString path) -> QCoro::Task<> {
        try {
            QCoro::Task<QJsonObject> sending = childRequest(std::move(path));
            co_await sending;
        } catch (...) {
            // Activity and busy reports are advisory; the next one carries the current state.
        }
    }(std::move(pathAndQuery));
}

QCoro::Task<> runCloseHandler()
{
    ChildState& st = childState();
    if (!st.closeHandler)
        co_return;
    // A copy, so the closure stays alive while its coroutine runs, even if startWatchdog()
    // replaces the stored handler.
    const auto handler = st.closeHandler;
    QCoro::Task<> closing = handler();
    co_await closing;
}

QCoro::Task<> pollOnce()
{
    ChildState& st = childState();
    // Set before the first suspension, so a timer tick during a slow request finds it and starts
    // no second poll.
    st.pollInFlight = true;
    bool close = true;
    try {
        QCoro::Task<QJsonObject> polling = childRequest(QStringLiteral("/poll"));
        const QJsonObject reply = co_await polling;
        // An answer without a close value reads as false and the window stays open.
        close = reply.value(QStringLiteral("close")).toBool();
    } catch (...) {
        // A parent that cannot be reached is a parent that wants its child gone.
        close = true;
    }
    st.pollInFlight = false;
    if (!close)
        co_return;
    // Stopped before the handler runs; otherwise the next tick would poll again and start the
    // closing a second time. The handler itself is kept by stopWatchdog().
    ZuvNativeWindows::stopWatchdog();
    try {
        QCoro::Task<> closing = runCloseHandler();
        co_await closing;
    } catch (const std::exception& error) {
        qWarning("Child window close handler failed: %s", error.what());
    }
}

} // namespace

// ---------------------------------------------------------------- parent side

QCoro::Task<> ZuvNativeWindows::open(AppSession session, QVariantMap payload, QString windowNamespace,
                                     ZuvChildWindowCallbacks callbacks)
{
    ParentState& st = parentState();
    if (payload.value(QStringLiteral("kind")).toString() == QLatin1String("module"))
        throw AppError(QStringLiteral("Poslovne aplikacije koriste zajednički Desktop režim."));
    // closeAll() works on the list as it was when it began, so a child added now would not be
    // asked to close.
    if (st.closing)
        throw AppError(QStringLiteral("Zatvaranje prozora je u toku."));
    const ZuvChildWindowsServices services = parentServices();

    auto window = std::make_shared<OwnedWindow>();
    window->stopwatch.start();
    zuvPreviewTiming(QStringLiteral("native_open"), 0);

    const int generation = st.generation;
    window->server = ZuvLoopbackServer::create(
        [owner = std::weak_ptr<OwnedWindow>(window)](const ZuvLoopbackRequest& request,
                                                     std::shared_ptr<ZuvLoopbackReply> reply) {
            WindowServer::handleRequest(owner, request, std::move(reply));
        });
    if (!window->server)
        throw AppError(QStringLiteral("Prozor nije uspešno otvoren: ") + ZuvLoopbackServer::missingMessage());
    const quint16 port = window->server->listen();
    // Port 0 means that listening failed.
    if (port == 0) {
        window->server.reset();
        throw AppError(QStringLiteral("Prozor nije uspešno otvoren."));
    }
    // Nothing is in the list yet, so closing the server is all the clean-up this refusal needs.
    if (st.closing || st.generation != generation) {
        closeServer(*window);
        throw AppError(QStringLiteral("Sesija se zatvara."));
    }
    window->token = drawToken();
    window->callbacks = std::move(callbacks);
    window->services = services;
    // Added before the first suspension, so a closeAll() that starts while this coroutine waits
    // also finds this child.
    st.children.append(window);
    st.lastPort = port;
    st.lastToken = window->token;

    try {
        QCoro::Task<std::optional<QString>> providing = window->services.iniPath();
        std::optional<QString> iniPath = co_await providing;
        // When this process is itself a child without a path of its own, it passes on the one its
        // parent gave it.
        if (!iniPath)
            iniPath = childState().iniPath;
        QJsonObject boot{{QStringLiteral("session"), session.toWindowJson()},
                         {QStringLiteral("ini_path"), iniPath ? QJsonValue(*iniPath) : QJsonValue()},
                         {QStringLiteral("payload"), QJsonObject::fromVariantMap(payload)},
                         {QStringLiteral("namespace"), windowNamespace}};
        // Has to be in place before the process starts, since the child may ask for it right after
        // reading the token.
        window->bootDocument = jsonBytes(boot);
        // Both copies are dropped once serialised, so a large document is not held several times
        // while the child starts.
        boot = {};
        payload.clear();

        auto* process = new QProcess();
        window->process = process;
        process->setProgram(childProgram());
        // Switch and port come last, in the form connect() checks. With one leading argument, the
        // switch is at index 1 and the list has 3 entries.
        process->setArguments(st.leadingArguments + QStringList{kSwitch, QString::number(port)});
        process->setWorkingDirectory(QDir::currentPath());
        // A full pipe must never block the child: what it prints is not read.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // The process outlives this coroutine, so its signal holds the window weakly; the child
        // list is what keeps it alive.
        std::weak_ptr<OwnedWindow> weak = window;
        QObject::connect(process, &QProcess::finished, process, [weak](int, QProcess::ExitStatus) {
            if (auto owned = weak.lock())
                endRoutine(owned);
        });
        // Started or failed to start, whichever the process reports first.
        auto starting = std::make_shared<Completion>();
        QObject::connect(process, &QProcess::started, starting.get(), [starting] { starting->complete(); });
        QObject::connect(process, &QProcess::errorOccurred, starting.get(), [starting](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                starting->fail(QString());
        });
        process->start();
        QCoro::Task<bool> waitingStart = settledWithin(starting, 10s);
        // A failed start also settles the completion, so being settled in time is not enough and
        // the state is checked too.
        const bool started = co_await waitingStart && starting->state() == Completion::State::Done;
        if (!started) {
            // The text is read before the process object is scheduled for deletion.
            const QString reason = process->errorString();
            window->process = nullptr;
            process->deleteLater();
            throw AppError(QStringLiteral("Prozor nije uspešno otvoren.") + (reason.isEmpty() ? QString() : QStringLiteral(" ") + reason));
        }
        // From here on the end of the process goes through endRoutine(), also when a later step
        // throws.
        window->processStarted = true;
        // The token goes through the pipe, never through the argument list.
        process->write(window->token + '\n');
        // The end of input lets the child's read finish even without a line break.
        process->closeWriteChannel();
        zuvPreviewTiming(QStringLiteral("child_process_started"), window->stopwatch.elapsed());

        QCoro::Task<bool> waiting = settledWithin(window->ready, st.readyTimeout);
        const bool settled = co_await waiting;
        if (!settled)
            throw AppError(QStringLiteral("Prozor se nije javio na vreme."));
        // The process ended before it reported ready; endRoutine() has already cleaned up.
        if (window->ready->state() == Completion::State::Failed)
            throw AppError(window->ready->error());
        zuvPreviewTiming(QStringLiteral("child_ready"), window->stopwatch.elapsed());

        // Checked again because the process may have ended or closing may have begun during the
        // wait. If activating throws, the opening fails and the child is told to close.
        if (window->process && window->processStarted && !window->closeRequested && window->callbacks.activate) {
            QCoro::Task<bool> activating = window->callbacks.activate(window->process->processId());
            co_await activating;
        }
    } catch (...) {
        // A child that is already running learns of this at its next poll and leaves by itself.
        window->closeRequested = true;
        // A process that never started sends no finished signal, so its entry is removed here.
        // onClosed is not called; the caller gets the exception instead.
        if (!window->processStarted) {
            st.children.removeOne(window);
            closeServer(*window);
            window->closed->complete();
        }
        throw;
    }
}

QCoro::Task<> ZuvNativeWindows::closeAll()
{
    ParentState& st = parentState();
    // Both marks are needed: closing refuses new openings during the wait, and the generation
    // still shows afterwards that a closing took place.
    ++st.generation;
    st.closing = true;
    // A copy, because endRoutine() removes children from the original list while this loop is
    // suspended.
    const QList<std::shared_ptr<OwnedWindow>> children = st.children;
    for (const auto& child : children)
        child->closeRequested = true;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    for (const auto& child : children) {
        // One time budget for all children. With 15 s in total and 4 s spent on the first child,
        // the second gets 11 s.
        const auto left = st.closeAllTimeout - std::chrono::milliseconds(clock.elapsed());
        // Must not reach settledWithin(), where a negative time means waiting without limit.
        // Children that have already closed do not count as late.
        if (left <= 0ms) {
            timedOut = timedOut || child->closed->pending();
            continue;
        }
        QCoro::Task<bool> waiting = settledWithin(child->closed, left);
        if (!co_await waiting)
            timedOut = true;
    }
    // Lifted on time-out too, so windows can be opened again. A late child keeps its close request
    // and stays in the list until its process ends.
    st.closing = false;
    if (timedOut)
        throw AppError(QStringLiteral("Prozori se nisu zatvorili na vreme."));
}

int ZuvNativeWindows::childCount() { return int(parentState().children.size()); }
bool ZuvNativeWindows::closingAll() { return parentState().closing; }

ZuvChildWindowsParent::ZuvChildWindowsParent(ZuvChildWindowsServices services, QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("zuvChildWindowsParent"));
    const std::pair<bool, const char*> named[] = {
        {bool(services.activity), "ZuvChildWindowsServices::activity"},
        {bool(services.busy), "ZuvChildWindowsServices::busy"},
        {bool(services.iniPath), "ZuvChildWindowsServices::iniPath"},
    };
    // Checked before registering. A throwing constructor runs no destructor, so an entry made
    // earlier would stay in the list as a dangling pointer.
    for (const auto& [given, name] : named)
        if (!given)
            throw ZuvServices::missing(owner, QString::fromLatin1(name));
    m_services = std::move(services);
    // The newest entry is the one in force. When it is destroyed, the one before it takes over
    // again.
    parents().push_back(this);
}

ZuvChildWindowsParent::~ZuvChildWindowsParent()
{
    auto& living = parents();
    // Removes this entry wherever it stands, so parents may end in any order.
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
}

// ---------------------------------------------------------------- child side

QCoro::Task<QVariantMap> ZuvNativeWindows::connect(QStringList arguments, std::function<std::optional<QByteArray>()> readToken)
{
    const qsizetype at = arguments.indexOf(kSwitch);
    // The switch takes exactly the port; the token comes on standard input.
    if (at < 0 || arguments.size() != at + 2)
        throw AppError(QStringLiteral("Neispravan poziv prozora."));
    bool ok = false;
    const int port = arguments.at(at + 1).toInt(&ok, 10);
    if (!ok)
        throw AppError(QStringLiteral("Neispravan port prozora."));
    // Separate from the parse check: "0" and "70000" are valid integers but no usable ports.
    if (port < 1 || port > 65535)
        throw AppError(QStringLiteral("Neispravan port prozora."));
    ChildState& st = childState();
    const std::optional<QByteArray> token = readToken ? readToken() : readTokenFromStandardInput();
    if (!token)
        throw AppError(QStringLiteral("Neispravan poziv prozora."));
    QUrl parent;
    parent.setScheme(QStringLiteral("http"));
    parent.setHost(QStringLiteral("127.0.0.1"));
    parent.setPort(port);
    parent.setPath(QStringLiteral("/"));
    // Address and token are stored before the boot request because childRequest() reads them from
    // the state. The session follows only after the answer.
    st.parent = parent;
    st.token = *token;

    QCoro::Task<QJsonObject> booting = childRequest(QStringLiteral("/boot"));
    const QJsonObject boot = co_await booting;
    const QJsonValue ini = boot.value(QStringLiteral("ini_path"));
    // The parent sends null when it has no path, which becomes none here.
    st.iniPath = ini.isString() ? std::optional<QString>(ini.toString()) : std::nullopt;
    st.session = AppSession::fromWindowJson(boot.value(QStringLiteral("session")).toObject());
    co_return boot.toVariantMap();
}

void ZuvNativeWindows::startWatchdog(std::function<QCoro::Task<>()> close)
{
    if (!close)
        throw ZuvServices::missing(nullptr, QStringLiteral("close"));
    ChildState& st = childState();
    // Ends a timer from an earlier call, so two watchdogs never poll side by side.
    stopWatchdog();
    st.closeHandler = std::move(close);
    st.watchdog = new QTimer(QCoreApplication::instance());
    st.watchdog->setInterval(kWatchdogInterval);
    QObject::connect(st.watchdog, &QTimer::timeout, st.watchdog, [] {
        // A slow poll delays the next one instead of overlapping it.
        if (childState().pollInFlight)
            return;
        auto running = pollOnce();
    });
    st.watchdog->start();
}

void ZuvNativeWindows::stopWatchdog()
{
    ChildState& st = childState();
    if (st.watchdog) {
        st.watchdog->stop();
        // Deleted later, since the call can come from within the timer's own timeout. With the
        // pointer cleared, calling again does nothing.
        st.watchdog->deleteLater();
        st.watchdog = nullptr;
    }
}

// Releases the parent's open(), which is waiting for this. Called too late, it finds the opening
// already given up, and the next poll says close.
QCoro::Task<> ZuvNativeWindows::ready()
{
    QCoro::Task<QJsonObject> sending = childRequest(QStringLiteral("/ready"));
    co_await sending;
}

// False means the host was asked and did not focus the window. A refusal with 409 or 503 arrives
// as an exception.
QCoro::Task<bool> ZuvNativeWindows::activateFromOwner()
{
    QCoro::Task<QJsonObject> sending = childRequest(QStringLiteral("/activate"));
    const QJsonObject reply = co_await sending;
    co_return reply.value(QStringLiteral("focused")).toBool();
}

// Returns once the parent has stored the values, so a caller may drop its own state afterwards. A
// 400 is thrown as an error.
QCoro::Task<> ZuvNativeWindows::saveGeometry(QVariantMap geometry)
{
    QCoro::Task<QJsonObject> sending = childRequest(QStringLiteral("/geometry"), std::move(geometry));
    co_await sending;
}

// Calls nest: two begins and one end leave depth 1 and the parent still sees busy. The depth is
// counted in a process without a parent too, but nothing is sent.
void ZuvNativeWindows::beginBusy()
{
    ChildState& st = childState();
    ++st.busyDepth;
    if (!st.parent)
        return;
    ++st.busyRevision;
    sendAndForget(QStringLiteral("/busy?depth=%1&revision=%2").arg(st.busyDepth).arg(st.busyRevision));
}

void ZuvNativeWindows::endBusy()
{
    ChildState& st = childState();
    // An end without a begin stays at 0; a negative depth would swallow the next begin.
    st.busyDepth = std::max(0, st.busyDepth - 1);
    if (!st.parent)
        return;
    // Raised for each report, so the parent can put reports that overtake each other in the right
    // order.
    ++st.busyRevision;
    sendAndForget(QStringLiteral("/busy?depth=%1&revision=%2").arg(st.busyDepth).arg(st.busyRevision));
}

void ZuvNativeWindows::recordActivity()
{
    ChildState& st = childState();
    if (!st.parent)
        return;
    const QDateTime current = now();
    // Limits reports to one per interval, however often the user acts.
    if (st.lastActivity.secsTo(current) < kActivityInterval.count())
        return;
    // Set before sending, so a report that gets lost is not repeated until the interval has passed
    // again.
    st.lastActivity = current;
    sendAndForget(QStringLiteral("/activity"));
}

bool ZuvNativeWindows::isChild() { return childState().parent.has_value(); }
const std::optional<AppSession>& ZuvNativeWindows::childSession() { return childState().session; }
std::optional<QString> ZuvNativeWindows::iniPath() { return childState().iniPath; }
int ZuvNativeWindows::busyDepth() { return childState().busyDepth; }

// ---------------------------------------------------------------- tests

ZuvScopedOverride ZuvNativeWindows::setChildProgram(const QString& program, const QStringList& leadingArguments)
{
    ZuvScopedOverride arguments = ZuvScopedOverride::replace(parentState().leadingArguments, leadingArguments);
    ZuvScopedOverride own = ZuvScopedOverride::replace(parentState().program, program);
    // Restores in the opposite order of the replacements above.
    return ZuvScopedOverride([own = std::move(own), arguments = std::move(arguments)]() mutable {
        own.restore();
        arguments.restore();
    });
}
ZuvScopedOverride ZuvNativeWindows::setClock(std::function<QDateTime()> clock)
{
    return ZuvScopedOverride::replace(childState().clock, std::move(clock));
}
ZuvScopedOverride ZuvNativeWindows::setReadyTimeout(std::chrono::milliseconds timeout)
{
    return ZuvScopedOverride::replace(parentState().readyTimeout, timeout);
}
ZuvScopedOverride ZuvNativeWindows::setCloseAllTimeout(std::chrono::milliseconds timeout)
{
    return ZuvScopedOverride::replace(parentState().closeAllTimeout, timeout);
}
quint16 ZuvNativeWindows::lastChildPort() { return parentState().lastPort; }
QByteArray ZuvNativeWindows::lastChildToken() { return parentState().lastToken; }

namespace {

// Every child ended and both sides' state as at the start of the process.
void forgetEverything()
{
    ZuvNativeWindows::stopWatchdog();
    ParentState& parent = parentState();
    for (const auto& child : parent.children) {
        closeServer(*child);
        if (child->process) {
            // Without this, the finished signal would run endRoutine(), which removes entries from
            // the list this loop is walking through.
            QObject::disconnect(child->process, nullptr, nullptr, nullptr);
            child->process->kill();
            child->process->waitForFinished(5000);
            delete child->process;
        }
    }
    // Also puts time-outs and the child program back to their defaults.
    parent = ParentState();
    childState() = ChildState();
}

} // namespace

ZuvScopedOverride ZuvNativeWindows::freshForTests()
{
    forgetEverything();
    return ZuvScopedOverride(&forgetEverything);
}

// ---------------------------------------------------------------- timing log

} // namespace zuv

#include "zuv_native_windows.moc"

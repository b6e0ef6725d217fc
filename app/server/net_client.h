#pragma once

#include "app/server/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace zuv::server {

// The requests that run on the UI thread's event loop (the login's, the asset store's), as opposed
// to HttpClient's blocking ones. The client behind them is Qt's, which pulls in its network library
// with Kerberos and the proxy library: it lives in a module of its own (libzuv_net.so), opened with
// the first such request, so that none of it is loaded before the first window is shown.

struct NetRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
    int transferTimeoutMs = 0; // 0: none
    // A redirect is answered as it is, never followed.
    bool manualRedirects = false;
    // The client's own POST (with its handling of a redirect) instead of the verb sent as it is.
    bool asPost = false;
};

struct NetReply
{
    enum class Failure { None, Timeout, Tls, Socket, Other };
    std::optional<int> status; // none: no HTTP reply came
    QByteArray body;
    Failure failure = Failure::None;
    QString errorName; // the client's name of the error ("ConnectionRefusedError")
    QString errorText; // the client's text of the error
};

// One request under way; it belongs to the thread that started it.
class NetTransfer
{
public:
    virtual ~NetTransfer() = default;

    // Ends the request at once: the reply is complete before this returns ("OperationCanceledError"
    // unless a status had come), and whoever waits for it is resumed inside this call, so it may
    // destroy the transfer.
    virtual void abort() = 0;
    virtual bool isFinished() const = 0;
    // Once finished.
    virtual NetReply reply() const = 0;
    // Called once, when the reply is complete (never when it already is).
    virtual void whenFinished(std::function<void()> done) = 0;

    struct Finished
    {
        NetTransfer& transfer;
        bool await_ready() const { return transfer.isFinished(); }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            transfer.whenFinished([waiting] { waiting.resume(); });
        }
        NetReply await_resume() const { return transfer.reply(); }
    };
    // co_await it for the reply.
    Finished finished() { return Finished{*this}; }
};

// A client whose requests may share connections; it lives as long as its last request.
class NetClient
{
public:
    virtual ~NetClient() = default;

    // A new client; null when libzuv_net.so cannot be opened (missingMessage()).
    static std::shared_ptr<NetClient> open();
    // The text the user gets when the module cannot be opened.
    static QString missingMessage();

    virtual std::unique_ptr<NetTransfer> start(const NetRequest& request) = 0;
};

} // namespace zuv::server

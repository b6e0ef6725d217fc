/*
 * Performs one HTTP request per libcurl handle and gives back the reply, whatever its status, or
 * throws an HttpError that says why none was had. send() runs perform() in the background;
 * perform() checks the address, takes a copy of the shared settings, sets up the handle and blocks
 * until the transfer ends. The callbacks record in a Transfer what arrived and why they stopped,
 * and perform() and failTransfer() read that afterwards. The connect hook and CA bundle are shared
 * by all requests and guarded by one mutex.
 */
#include "app/server/http_client.h"

#include "app/server/ip_address.h"
#include "platform/zuv_async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

#include <curl/curl.h>

#include <exception>
#include <mutex>

namespace zuv::server {

namespace {

// Settings for the whole process; hook and caBundle are read and written only with the mutex held.
struct Settings
{
    QMutex mutex;
    HttpClient::ConnectHook hook;
    QByteArray caBundle; // the combined bundle's PEM text, or empty
};

Settings& settings()
{
    static Settings s;
    return s;
}

void globalInit()
{
    // curl_global_init() must be done before handles are used, and requests may start on several
    // threads at once, so call_once makes the others wait for the first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, kept on perform()'s stack and reached by the callbacks through their user
// pointer. The flags tell why a callback stopped, which libcurl's result code alone does not.
struct Transfer
{
    const HttpRequest* request = nullptr;
    HttpResponse response;
    QElapsedTimer clock;
    bool headersDone = false;
    qint64 headersAtMs = 0; // when the status line and headers were complete
    bool timedOut = false;
    bool aborted = false;
    bool tooLarge = false;
    std::exception_ptr progressFailure; // thrown by the caller's progress function
};

// Returning a count other than n makes libcurl end the transfer, so 0 is the way to stop it. With
// a bodySink nothing is stored in response.body, and maxBodyBytes is not applied.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->headersDone) {
        t->headersDone = true;
        t->headersAtMs = t->clock.elapsed();
    }
    if (t->request->bodySink) {
        // Nothing may unwind through libcurl's C frames: the failure is kept and rethrown afterwards.
        try {
            if (!t->request->bodySink(QByteArrayView(data, qsizetype(n)))) {
                t->aborted = true;
                return 0;
            }
        } catch (...) {
            t->progressFailure = std::current_exception();
            return 0;
        }
        return n;
    }
    // Tested before appending, so the stored body never passes the limit: with a limit of 10 and 8
    // bytes held, a piece of 3 is refused whole, while a piece of 2 still fits. A negative limit
    // means none.
    if (t->request->maxBodyBytes >= 0 && t->response.body.size() + qint64(n) > t->request->maxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->response.body.append(data, qsizetype(n));
    return n;
}

// libcurl hands over one header line at a time, with its line end, which trimmed() takes off; the
// blank line that closes the headers therefore becomes empty.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->response.headers.clear(); // a new status line (after 100-continue or a redirect)
    } else if (line.isEmpty()) {
        t->headersDone = true;
        t->headersAtMs = t->clock.elapsed();
    } else {
        // Split at the first colon, so a value may hold more of them. Names are stored in lower
        // case because HttpResponse::header() compares them exactly.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            t->response.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

// libcurl calls this regularly even when no data moves, so an abort or a passed limit is noticed
// while the server is silent. A result other than 0 ends the transfer.
int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->request->abort && t->request->abort->load()) {
        t->aborted = true;
        return 1;
    }
    if (t->request->progress) {
        // Nothing may unwind through libcurl's C frames: the failure is kept and rethrown afterwards.
        try {
            // libcurl gives 0 for an unknown total; the caller's function gets -1 instead.
            if (!t->request->progress(qint64(downloaded), downloadTotal > 0 ? qint64(downloadTotal) : -1)) {
                t->aborted = true;
                return 1;
            }
        } catch (...) {
            t->progressFailure = std::current_exception();
            return 1;
        }
    }
    // A streamed request has no total limit in libcurl, so its two phases are timed here. With
    // 40000 for both and headers complete at 12000 ms, the body may run until 52000 ms. A
    // bodyTimeoutMs of 0 leaves the body without a limit.
    if (t->request->streamed && !t->headersDone && t->clock.elapsed() > t->request->timeoutMs) {
        t->timedOut = true;
        return 1;
    }
    if (t->request->streamed && t->headersDone && t->request->bodyTimeoutMs > 0
        && t->clock.elapsed() - t->headersAtMs > t->request->bodyTimeoutMs) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

// The body of a streamed upload: the prefix, the file read piece by piece, the suffix.
struct UploadBody
{
    QByteArrayView prefix;
    QFile* file = nullptr;
    QByteArrayView suffix;
    qint64 offset = 0; // into prefix, then into suffix once the file is read
    bool fileDone = false;
    bool readFailed = false;
};

// To libcurl a return of 0 means the end of the body, so it may come only after the suffix. With a
// prefix of 100 bytes and room for 64, the calls give 64, then 36, then bytes of the file.
size_t onUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<UploadBody*>(user);
    const qint64 room = qint64(size * count);
    if (u->offset < u->prefix.size()) {
        const qint64 n = std::min(room, qint64(u->prefix.size()) - u->offset);
        memcpy(buffer, u->prefix.data() + u->offset, size_t(n));
        u->offset += n;
        return size_t(n);
    }
    if (!u->fileDone) {
        const qint64 n = u->file->read(buffer, room);
        // The flag lets perform() report an unreadable local file instead of libcurl's abort code.
        if (n < 0) {
            u->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        if (n > 0)
            return size_t(n);
        // At the end of the file the same call goes on to the suffix, since returning the 0 just
        // read would cut the body short. offset still holds the prefix's length and has to start
        // again.
        u->fileDone = true;
        u->offset = 0;
    }
    const qint64 n = std::min(room, qint64(u->suffix.size()) - u->offset);
    memcpy(buffer, u->suffix.data() + u->offset, size_t(n));
    u->offset += n;
    return size_t(n);
}

// Where a connection was tried and what the system said: libcurl's primary address and errno.
void noteSocket(HttpError& error, CURL* handle, const QUrl& url)
{
    char* ip = nullptr;
    long port = 0;
    long osError = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port);
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
    // A connection refused before it was made leaves no primary address: the one asked for.
    QString address = ip && *ip ? QString::fromLatin1(ip) : url.host();
    // Without a port from the connection, the URL's own is used, or else 443 for https and 80 for
    // http.
    if (port <= 0)
        port = url.port(url.scheme() == u"https" ? 443 : 80);
    if (!address.isEmpty())
        address += u':' + QString::number(port);
    error.setSocket(address, int(osError));
}

[[noreturn]] void failTransfer(CURLcode code, const Transfer& t, const QUrl& url, const char* errorBuffer, CURL* handle)
{
    // The error buffer is more exact than the general text for the code, but libcurl may leave it
    // empty.
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    // The flags go before the code: when a callback stops the transfer, libcurl reports only a
    // write error or a callback abort.
    if (t.aborted)
        throw HttpError(HttpError::Kind::Aborted, QStringLiteral("Zahtev je prekinut."), url, detail);
    if (t.tooLarge)
        throw HttpError(HttpError::Kind::TooLarge, QStringLiteral("Prevelik odgovor servera."), url, detail);
    if (t.timedOut || code == CURLE_OPERATION_TIMEDOUT)
        throw HttpError(HttpError::Kind::Timeout, QStringLiteral("Server nije odgovorio na vreme."), url, detail);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw HttpError(HttpError::Kind::NameLookup, QStringLiteral("Adresa servera trenutno ne može da se pronađe."),
                        url, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE: {
        HttpError error(HttpError::Kind::Tls, QStringLiteral("Nije moguće uspostaviti bezbednu vezu sa serverom."), url, detail);
        noteSocket(error, handle, url);
        throw error;
    }
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: {
        HttpError error(HttpError::Kind::Connection, QStringLiteral("Veza sa serverom nije uspostavljena ili je prekinuta."), url, detail);
        noteSocket(error, handle, url);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // Status 0 means that no status line came. A connection dropped while waiting for the
        // reply is marked, whereas a body cut short after a 200 is not.
        if (code != CURLE_COULDNT_CONNECT && code != CURLE_SEND_ERROR && status == 0)
            error.setClosedBeforeReply();
        throw error;
    }
    default:
        throw HttpError(HttpError::Kind::Other, QStringLiteral("Zahtev serveru nije uspeo: ") + detail, url, detail);
    }
}

// Frees the handle on each way out of perform(), also when it throws.
struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

// The system's roots and those of pemFile as one PEM text; empty for no file.
QByteArray bundleWith(const QString& pemFile)
{
    QByteArray pem;
    if (pemFile.isEmpty())
        return pem;
    // libcurl takes one bundle: the system roots and the extra ones side by side. It is handed
    // over from memory, so no copy of it is left on disk by any process that sets one.
    for (const char* system : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        // The two paths belong to different Linux distributions; the first that opens is used
        // alone.
        QFile f(QString::fromLatin1(system));
        if (f.open(QIODevice::ReadOnly)) {
            pem = f.readAll();
            break;
        }
    }
    QFile extra(pemFile);
    // The line break keeps the first extra certificate off the last line of the system's text.
    if (extra.open(QIODevice::ReadOnly))
        pem += '\n' + extra.readAll();
    return pem;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& lowerName) const
{
    // The first match wins when a header is repeated. The name must be given in lower case, as
    // onHeader() stores it.
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

// Decides where plain http is allowed and where a proxy is bypassed. Only the name "localhost" or
// a literal loopback address passes; other names are not looked up, even if they would lead to
// this computer.
bool HttpClient::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString h = host;
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    const std::optional<IpAddress> address = IpAddress::parse(h);
    return address && address->isLoopback();
}

QString HttpClient::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : (scheme == u"http" ? 80 : -1);
    QString host = url.host().toLower();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString out = scheme + QStringLiteral("://") + host;
    if (url.port() != -1 && url.port() != defaultPort)
        out += u':' + QString::number(url.port());
    return out;
}

// Applies to requests that start later; a running one keeps the copy it took.
void HttpClient::setConnectHook(ConnectHook hook)
{
    QMutexLocker lock(&settings().mutex);
    settings().hook = std::move(hook);
}

void HttpClient::setExtraCaBundle(const QString& pemFile)
{
    // The files are read before the lock is taken, so requests that start meanwhile do not wait
    // for the disk.
    const QByteArray pem = bundleWith(pemFile);
    QMutexLocker lock(&settings().mutex);
    settings().caBundle = pem;
}

QByteArray HttpClient::caBundle()
{
    QMutexLocker lock(&settings().mutex);
    return settings().caBundle;
}

void HttpClient::useCaBundle(void* curlHandle, const QByteArray& pem)
{
    // With no text the handle keeps libcurl's default roots.
    if (pem.isEmpty())
        return;
    // CURL_BLOB_COPY makes libcurl keep its own copy, so pem may go away before the transfer.
    curl_blob blob{const_cast<char*>(pem.constData()), size_t(pem.size()), CURL_BLOB_COPY};
    curl_easy_setopt(static_cast<CURL*>(curlHandle), CURLOPT_CAINFO_BLOB, &blob);
}

// Blocks the calling thread until the transfer ends. An exception from the caller's bodySink or
// progress function leaves here unchanged, not wrapped in an HttpError.
HttpResponse HttpClient::perform(const HttpRequest& request)
{
    globalInit();
    const QUrl& url = request.url;
    const QString scheme = url.scheme().toLower();
    // Tested before a connection is made, so neither the token nor the body leaves this computer
    // unencrypted.
    if (scheme != u"https" && !(scheme == u"http" && isLoopbackHost(url.host())))
        throw HttpError(HttpError::Kind::Insecure,
                        QStringLiteral("Nešifrovana veza (http) je dozvoljena samo prema ovom računaru. Adresa servera mora "
                                       "početi sa https://."),
                        url);

    ConnectHook hook;
    QByteArray caBundle;
    {
        // Copies are taken so that the hook runs without the lock: a slow hook holds up no other
        // request, and one that calls setConnectHook() does not lock the mutex twice.
        QMutexLocker lock(&settings().mutex);
        hook = settings().hook;
        if (request.extraCaBundle.isEmpty())
            caBundle = settings().caBundle;
    }
    // A request's own file takes the place of the shared bundle and is read anew for each such
    // request.
    if (!request.extraCaBundle.isEmpty())
        caBundle = bundleWith(request.extraCaBundle);

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw HttpError(HttpError::Kind::Other, QStringLiteral("HTTP klijent nije mogao da se pokrene."), url);
    CURL* c = curl.get();
    Transfer t;
    t.request = &request;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may lead only to https, even when the first address was local http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // Keeps libcurl from using signals, which do not suit a program that makes requests on several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 asks that the certificate match the host name, beyond the chain check above.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // No connection outlives its request.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    useCaBundle(c, caBundle);
    // A total limit would cut off a long stream, so onProgress() times those requests instead.
    if (!request.streamed)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     long(request.connectTimeoutMs > 0 ? request.connectTimeoutMs : request.timeoutMs));

    // libcurl keeps only the pointer to this list, so it has to live until the transfer is over.
    // The request's own target goes before the hook, which may also give none.
    std::unique_ptr<curl_slist, SlistDeleter> connectTo;
    std::optional<QString> target;
    if (!request.connectTo.isEmpty())
        target = request.connectTo;
    else if (hook)
        target = hook(url);
    {
        // The local server is reached directly even where a proxy is configured for the user.
        if (isLoopbackHost(url.host()))
            curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        if (target) {
            const int port = url.port(scheme == u"https" ? 443 : 80);
            // Read as "host:port:target": only connections for that host and port are diverted.
            // The Host header and the certificate check still go by the URL's name.
            const QByteArray entry = url.host().toUtf8() + ':' + QByteArray::number(port) + ':' + target->toUtf8();
            connectTo.reset(curl_slist_append(nullptr, entry.constData()));
            curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
            // A routed origin goes straight to its LAN address, never through a proxy.
            curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        }
    }

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    curl_slist* list = nullptr;
    // curl_slist_append() copies the text, so the temporary line may go at once.
    for (const auto& [name, value] : request.headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    list = curl_slist_append(list, "Expect:"); // no 100-continue round trip
    headers.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    QFile uploadFile(request.bodyFile);
    // Holds views of the request's bytes and a pointer to the file, all of which outlive
    // curl_easy_perform().
    UploadBody upload{request.body, &uploadFile, request.bodySuffix};
    if (!request.bodyFile.isEmpty()) {
        if (request.method != "POST" || !uploadFile.open(QIODevice::ReadOnly))
            throw HttpError(HttpError::Kind::LocalFile, QStringLiteral("Fajl nije moguće pročitati: ") + request.bodyFile, url);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &onUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        // The length is announced before the file is read: a prefix of 100, a file of 1000 and a
        // suffix of 20 give 1120.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         curl_off_t(request.body.size() + uploadFile.size() + request.bodySuffix.size()));
    } else if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // POSTFIELDS does not copy the body, so request.body must stay unchanged until the
        // transfer ends. The size set below lets it hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method != "GET") {
        // Set by name for methods such as PUT or DELETE; with a body, POSTFIELDS alone would send
        // it as a POST.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (!request.body.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
    }

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    // Progress calls are off by default; without this line abort and the limits of streamed
    // requests would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    // Started just before the transfer, as the callbacks measure both time limits from here.
    t.clock.start();
    const CURLcode code = curl_easy_perform(c);
    // The causes kept by callbacks come first, since each also leaves an error in code that would
    // hide it.
    if (t.progressFailure)
        std::rethrow_exception(t.progressFailure);
    if (upload.readFailed)
        throw HttpError(HttpError::Kind::LocalFile, QStringLiteral("Fajl nije moguće pročitati: ") + request.bodyFile, url);
    if (code != CURLE_OK)
        failTransfer(code, t, url, errorBuffer, c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = int(status);
    return std::move(t.response);
}

// The request is moved into the task and lives as long as the work does, so the caller need not
// keep it.
QFuture<HttpResponse> HttpClient::send(HttpRequest request)
{
    return runAsync([request = std::move(request)] { return perform(request); });
}

} // namespace zuv::server

#pragma once

#include "app/server/http_client.h"

#include <QFuture>
#include <QUrl>

namespace zuv::server {

// One package asked of a public download server (a program update, the remote-support client).
struct PackageRequest
{
    QUrl url;
    // Until the reply's head arrives; the body then has no time limit of its own, the caller
    // watches it through `progress` and stops it with `abort`.
    int startTimeoutMs = 30000;
    qint64 maxBytes = -1;
    AbortFlag abort;
    HttpProgress progress;
};

// The program's downloads from public servers: the update manifest and the packages. No token goes
// with them; the caller checks what arrives against the publisher's key or the pinned digest.
// Redirects are followed for packages (https only, as for every request).
class PackageDownloadClient
{
public:
    // A small document (the signed update manifest), `timeoutMs` in all.
    static QFuture<HttpResponse> document(const QUrl& url, int timeoutMs, qint64 maxBytes);
    static QFuture<HttpResponse> package(PackageRequest request);
};

} // namespace zuv::server

/*
 * Turns a download's address and limits into an HttpRequest and hands it to HttpClient::send.
 */
#include "app/server/package_download_client.h"

namespace zuv::server {

QFuture<HttpResponse> PackageDownloadClient::document(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.maxBodyBytes = maxBytes;
    return HttpClient::send(std::move(request));
}

QFuture<HttpResponse> PackageDownloadClient::package(PackageRequest package)
{
    HttpRequest request;
    request.url = std::move(package.url);
    // Streaming goes together with the start timeout below: the limit then covers the wait for the
    // head, not a long body.
    request.streamed = true;
    request.timeoutMs = package.startTimeoutMs;
    request.followRedirects = true;
    request.maxBodyBytes = package.maxBytes;
    request.abort = std::move(package.abort);
    request.progress = std::move(package.progress);
    return HttpClient::send(std::move(request));
}

} // namespace zuv::server

#pragma once

// What every mail connection of libcurl shares: the URL, the program's trust roots, a certificate
// always checked, no proxy and no signals.

#include "app/server/http_client.h"

#include <QUrl>

#include <curl/curl.h>

namespace zuv::mail {

inline void setMailConnection(CURL* c, const char* scheme, const QString& host, int port, const QString& path, const char* protocols,
                              char* errorBuffer)
{
    QUrl url;
    url.setScheme(QLatin1StringView(scheme));
    url.setHost(host.trimmed());
    url.setPort(port);
    url.setPath(path);
    // libcurl keeps its own copies of the texts it is given.
    curl_easy_setopt(c, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    server::HttpClient::useCaBundle(c, server::HttpClient::caBundle());
}

inline bool isTlsFailure(CURLcode rc)
{
    switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return true;
    default: return false;
    }
}

} // namespace zuv::mail

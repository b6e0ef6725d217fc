#pragma once

#include "app/server/http_client.h"

#include <QFuture>
#include <QString>

namespace zuv::server {

// One picture sent to a server's text recognition (a multipart form: `language`, `preprocess`
// true, the picture as `file`, streamed from disk); 120 s at most. The reply is given as it came,
// for the scanner to read by its rules.
class OcrClient
{
public:
    // `key`, when not blank, goes out trimmed as "Bearer <key>"; a picture without a file name is
    // sent as "ocr_<page>.png".
    static QFuture<HttpResponse> recognize(const QString& url, const QString& key, const QString& file, int page,
                                           const QString& language);

    static constexpr int kTimeoutMs = 120000;

private:
    static HttpRequest request(const QString& url, const QString& key, const QString& file, int page,
                               const QString& language);
};

} // namespace zuv::server

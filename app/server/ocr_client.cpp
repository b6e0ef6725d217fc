/*
 * Builds a multipart POST for a text recognition service and sends it through HttpClient. The file
 * is named in the request, not read here: its bytes belong between `body` and `bodySuffix`.
 */
#include "app/server/ocr_client.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

namespace zuv::server {

HttpRequest OcrClient::request(const QString& url, const QString& key, const QString& file, int page, const QString& language)
{
    const QByteArray boundary = "zuv-ocr-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 16);
    QString name = QFileInfo(file).fileName();
    // A path that is empty or ends in "/" has no file name; page 3 then gives "ocr_3.png".
    if (name.isEmpty())
        name = QStringLiteral("ocr_%1.png").arg(page);
    // A quote would end the quoted `filename` early.
    name.replace(u'"', u'_');
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url);
    r.timeoutMs = kTimeoutMs;
    r.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    if (!key.trimmed().isEmpty())
        r.headers.append({QByteArray("Authorization"), "Bearer " + key.trimmed().toUtf8()});
    r.headers.append({QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary});
    const auto field = [&boundary](const char* fieldName, const QByteArray& value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fieldName + "\"\r\n\r\n" + value + "\r\n";
    };
    // The last part stops after its headers, where the file's content begins.
    r.body = field("language", language.toUtf8()) + field("preprocess", "true") + "--" + boundary
             + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name.toUtf8()
             + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    r.bodyFile = file;
    // The leading line break ends the file's content, and the "--" after the boundary closes the
    // form.
    r.bodySuffix = "\r\n--" + boundary + "--\r\n";
    return r;
}

QFuture<HttpResponse> OcrClient::recognize(const QString& url, const QString& key, const QString& file, int page,
                                           const QString& language)
{
    return HttpClient::send(request(url, key, file, page, language));
}

} // namespace zuv::server

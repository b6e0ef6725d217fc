/*
 * Sends requests to the work server through runAsync and hands back the HTTP status and body
 * untouched, leaving it to the caller to read failures. get and postJson go through the base
 * client's request, while postFiles builds its multipart body and request by hand. Each call works
 * on a copy of the client, so the object it was called on may be gone before the answer comes.
 */
#include "zeva/zeva_detail_api.h"

#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "platform/app_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

namespace zuv {

using server::HttpClient;
using server::HttpRequest;
using server::HttpResponse;

ZevaDetailApi::ZevaDetailApi(QString server, QString token)
    : ApiClient(std::move(server))
    , m_token(std::move(token))
{
}

QFuture<ZevaHttpReply> ZevaDetailApi::get(const QString& path, const server::ApiQuery& query, int seconds) const
{
    const ZevaDetailApi self = *this;
    return runAsync([self, path, query, seconds] {
        const HttpResponse r = self.request("GET", path, query, A, self.m_token, std::nullopt, seconds);
        return ZevaHttpReply{r.status, r.body};
    });
}

QFuture<ZevaHttpReply> ZevaDetailApi::postJson(const QString& path, const server::ApiQuery& query, const QJsonObject& body, int seconds) const
{
    const ZevaDetailApi self = *this;
    return runAsync([self, path, query, body, seconds] {
        const HttpResponse r = self.request("POST", path, query, A | U, self.m_token, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                            seconds);
        return ZevaHttpReply{r.status, r.body};
    });
}

QFuture<ZevaHttpReply> ZevaDetailApi::postFiles(const QString& path, const server::ApiQuery& query,
                                                const QList<QPair<QString, QString>>& fields,
                                                const QList<QPair<QString, QString>>& files) const
{
    const ZevaDetailApi self = *this;
    return runAsync([self, path, query, fields, files] {
        // The boundary must not occur in the contents; a random id makes that as good as certain.
        const QByteArray boundary = "zuv-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        // A quote or a line break in a name would end the header early, so a file named a"b.pdf
        // goes out as a%22b.pdf.
        const auto quoted = [](QString text) {
            text.replace(u'"', QStringLiteral("%22")).replace(u'\r', u' ').replace(u'\n', u' ');
            return text.toUtf8();
        };
        // Gets one entry for each file or the call throws, so contents[i] below belongs to
        // files[i]. The files are held in memory whole.
        QList<QPair<QString, QByteArray>> contents;
        for (const auto& [field, filePath] : files) {
            QFile f(filePath);
            if (!QFileInfo(filePath).isFile() || !f.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("PDF fajl nije pronađen: ") + filePath);
            contents.append({field, f.readAll()});
        }
        QByteArray body;
        for (const auto& [name, value] : fields)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
        for (int i = 0; i < files.size(); ++i) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(files[i].first) + "\"; filename=\""
                    + quoted(QFileInfo(files[i].second).fileName()) + "\"\r\n\r\n" + contents[i].second + "\r\n";
        }
        // The closing line carries two more dashes; without them the form has no end.
        body += "--" + boundary + "--\r\n";
        HttpRequest req;
        req.method = "POST";
        req.url = self.uri(path, query);
        // The constant is in seconds, the request wants milliseconds: 180 becomes 180000.
        req.timeoutMs = kFileStepSeconds * 1000;
        req.streamed = true;
        req.headers.append(qMakePair(QByteArray("Authorization"), authorization(self.m_token).toUtf8()));
        req.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
        req.body = std::move(body);
        const HttpResponse r = HttpClient::perform(req);
        return ZevaHttpReply{r.status, r.body};
    });
}

} // namespace zuv

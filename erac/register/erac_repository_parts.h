#pragma once

// What the e-invoice repository's files share: the timeout of a posted request, one request
// awaited, the flushed file write and the PIB as the commercialist filter compares it. Only the
// repository's own files include it.

#include "app/server/http_client.h"
#include "platform/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>

namespace zuv::erac_repo {

inline constexpr int kPostTimeoutMs = 180000;

inline QString komerNormPib(const QString& value)
{
    QString t = value.trimmed().toUpper();
    if (t.startsWith(QStringLiteral("RS")))
        t = t.mid(2);
    t = t.section(u',', 0, 0);
    t = t.section(u' ', 0, 0);
    return t.trimmed();
}

// One request on the thread pool, awaited here.
inline QCoro::Task<server::HttpResponse> performed(server::HttpRequest r)
{
    QFuture<server::HttpResponse> sent = server::HttpClient::send(r);
    co_await sent;
    co_return sent.result();
}

// Writes bytes to a file and flushes them to disk; the legacy programs read the file as it stands.
inline void writeFlushed(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw AppError(QStringLiteral("Fajl %1 ne može da se upiše: %2").arg(path, f.errorString()));
}

} // namespace zuv::erac_repo

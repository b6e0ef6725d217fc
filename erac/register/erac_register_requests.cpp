/*
 * Normalises a PIB for comparison, awaits a request and writes a file, where a short write counts
 * as a failure too.
 */
#include "erac/register/erac_register_requests.h"

#include "platform/app_error.h"

#include <QCoro/QCoroFuture>
#include <QFile>

namespace zuv::erac_register {

QString komerNormPib(const QString& value)
{
    QString t = value.trimmed().toUpper();
    if (t.startsWith(QStringLiteral("RS")))
        t = t.mid(2);
    // "RS123456789, 01" has lost its "RS" here; the cut at the comma leaves "123456789", which is
    // compared with the partner list's PIBs.
    t = t.section(u',', 0, 0);
    t = t.section(u' ', 0, 0);
    return t.trimmed();
}

QCoro::Task<server::HttpResponse> performed(server::HttpRequest r)
{
    QFuture<server::HttpResponse> sent = server::HttpClient::send(r);
    co_await sent;
    co_return sent.result();
}

void writeFlushed(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw AppError(QStringLiteral("Fajl %1 ne može da se upiše: %2").arg(path, f.errorString()));
}

} // namespace zuv::erac_register

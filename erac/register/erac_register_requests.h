#pragma once

// Small helpers of the register's two server clients (the repository and its prepared drafts):
// the timeout of a posted request, one request awaited, the flushed file write and the PIB as the
// commercialist filter compares it.

#include "app/server/http_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace zuv::erac_register {

inline constexpr int kPostTimeoutMs = 180000;

// The PIB without "RS" and without what follows a comma or a blank.
QString komerNormPib(const QString& value);

// One request on the thread pool, awaited here.
QCoro::Task<server::HttpResponse> performed(server::HttpRequest r);

// Writes bytes to a file and flushes them to disk; the legacy programs read the file as it stands.
void writeFlushed(const QString& path, const QByteArray& bytes);

} // namespace zuv::erac_register

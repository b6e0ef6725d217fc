#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace zuv {

// Process-wide answers of permission calls keyed by server, token, firm, year and scope. All
// callers of one key share one request (in flight or finished) and each gets its own copy; a
// failed request leaves no entry, so the next call asks again.
class ZuvPermissionCache
{
public:
    static QString key(const QString& serverUrl, const QString& token, const QString& firmId, const QString& year,
                       const QString& scope);
    static QFuture<QJsonObject> load(const QString& key, const std::function<QFuture<QJsonObject>()>& fetch);
    static void clear();
};

} // namespace zuv

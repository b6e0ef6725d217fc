#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace zuv {

// Process-wide answers of permission calls keyed by server, authorization, firm, year and scope
// ("sifarnici" code-list rights, "erac" e-invoice rights). All callers of one key share one request
// (in flight or finished), started before anyone waits, and each gets its own deep copy; a failed
// request leaves no entry, so the next call asks again. Cleared when a session with another
// authorization becomes active and when the active session is released.
class ZuvPermissionCache
{
public:
    // The compact JSON array [server without trailing "/", SHA-256 hex of the authorization, firm,
    // year, scope]: never the authorization itself.
    static QString key(const QString& serverUrl, const QString& authorization, const QString& firmId,
                       const QString& year, const QString& scope);
    static QFuture<QJsonObject> load(const QString& key, const std::function<QFuture<QJsonObject>()>& fetch);
    static void clear();
};

} // namespace zuv

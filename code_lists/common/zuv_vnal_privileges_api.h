#pragma once

#include "app/server/api_client.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace zuv {

// The journal-type privileges of the goods (/rob/nalozi/privilegije) and finance
// (/fin/nalozi/privilegije) modules: read and save, with the rules of the goods client (45 s,
// the server's detail as the failure text, reply keys in lower case).
class ZuvVnalPrivilegesApi : public server::ApiClient
{
public:
    using ApiClient::ApiClient;

    static QString path(bool financial);

    // The reply object with its keys in lower case: `operators`, `types`, `revision`.
    QFuture<QJsonObject> vnalPrivileges(bool financial, const QString& firmId, const QString& posGod,
                                        const QString& token) const;
    // Saves every operator's entry; `revision` is the one the edit started from, so that the
    // server refuses the save when someone changed the privileges meanwhile. Answers the new
    // revision; "Snimanje privilegija vrsta naloga nije uspelo." when the reply is not {ok: true}.
    QFuture<qint64> saveVnalPrivileges(const QJsonArray& changes, std::optional<qint64> revision, bool financial,
                                       const QString& firmId, const QString& posGod, const QString& token) const;
};

} // namespace zuv

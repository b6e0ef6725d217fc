/*
 * Reads and saves the journal-type privileges over HTTP, with each call running as a blocking
 * request inside runAsync and answering through a QFuture. Both calls share one path per module,
 * the same firm and year query and the same status check. A failed request, a bad status or an
 * unusable reply is thrown inside the task, so the caller meets it when waiting for the future.
 */
#include "code_lists/common/zuv_vnal_privileges_api.h"

#include "platform/zuv_async.h"
#include "platform/zuv_json_number.h"

#include <QJsonDocument>

namespace zuv {

namespace {

constexpr int kTimeoutSeconds = 45;

// Only the top level is lowered; nested objects keep their keys. Keys that differ only in case
// collapse into one, with the value visited last.
QJsonObject lowerKeys(const QJsonObject& object)
{
    QJsonObject lowered;
    for (auto it = object.begin(); it != object.end(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    return lowered;
}

// A reply outside 200-299 fails with the server's own text.
void requireSuccess(const server::HttpResponse& reply)
{
    if (!server::ApiClient::isSuccess(reply.status))
        throw server::ApiRequestError(server::ApiClient::responseErrorText(reply));
}

} // namespace

QString ZuvVnalPrivilegesApi::path(bool financial)
{
    return financial ? QStringLiteral("/fin/nalozi/privilegije") : QStringLiteral("/rob/nalozi/privilegije");
}

QFuture<QJsonObject> ZuvVnalPrivilegesApi::vnalPrivileges(bool financial, const QString& firmId, const QString& posGod,
                                                          const QString& token) const
{
    // The task works on its own copy, so the caller's object may be gone before the request ends.
    const ZuvVnalPrivilegesApi self = *this;
    return runAsync([self, financial, firmId, posGod, token] {
        const server::HttpResponse reply =
            self.request("GET", path(financial), {{QStringLiteral("firm_id"), firmId}, {QStringLiteral("pos_god"), posGod}},
                         A | K, token, std::nullopt, kTimeoutSeconds);
        requireSuccess(reply);
        const QJsonValue value = decode(reply.body);
        if (!value.isObject())
            throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravan odgovor."));
        return lowerKeys(value.toObject());
    });
}

QFuture<qint64> ZuvVnalPrivilegesApi::saveVnalPrivileges(const QJsonArray& changes, std::optional<qint64> revision,
                                                         bool financial, const QString& firmId, const QString& posGod,
                                                         const QString& token) const
{
    const ZuvVnalPrivilegesApi self = *this;
    return runAsync([self, changes, revision, financial, firmId, posGod, token] {
        QJsonObject body{{QStringLiteral("changes"), changes}};
        // Without a known revision the key is left out of the body altogether.
        if (revision)
            body.insert(QStringLiteral("revision"), *revision);
        const server::HttpResponse reply =
            self.request("POST", path(financial), {{QStringLiteral("firm_id"), firmId}, {QStringLiteral("pos_god"), posGod}},
                         A | J | K, token, QJsonDocument(body).toJson(QJsonDocument::Compact), kTimeoutSeconds);
        requireSuccess(reply);
        // A body that is not a JSON object parses to an empty one, has no `ok` and so fails the
        // next check.
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        if (answer.value(QStringLiteral("ok")) != QJsonValue(true))
            throw server::ApiInvalidReply(QStringLiteral("Snimanje privilegija vrsta naloga nije uspelo."));
        // A successful reply without a usable revision answers 0.
        return zuvJsonInteger(answer.value(QStringLiteral("revision"))).value_or(0);
    });
}

} // namespace zuv

#pragma once

#include "app/server/api_client.h"
#include "app/server/zuv_code_rules_source.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zuv::server {

struct SifarnikSaveOptions
{
    QJsonObject key; // empty: a new row
    bool nextPartnerCode = false;
    bool completePartnerJbkjs = false;
    bool preserveSourceCode = false;
    // The id the server answers a repeat of this save by, with the first answer and no second
    // row: empty gives every call a fresh one; a caller that retries a save passes the id of its
    // first attempt.
    QString requestId;
};

// The code-list operations of the work server (and the storage and firm-access ones of the
// central server), on the same base URL as ApiClient. Code-list rights are cached per server,
// token, firm and year (ZuvPermissionCache). A save of a new warehouse, partner or article and a
// check of such a code bring the code to the firm's form by the code rules it was handed; made
// without them, those fail with ZuvCodeRulesMissing.
class SifarniciApiClient : public ApiClient
{
public:
    using ApiClient::ApiClient;
    SifarniciApiClient(QString baseUrl, ZuvCodeRulesSource codeRules);

    using SaveOptions = SifarnikSaveOptions;

    QFuture<QJsonObject> postJson(const QString& path, const QString& token, const JsonFields& body) const;

    QFuture<QJsonObject> sifarniciPermissions(const QString& firmId, const QString& posGod, const QString& token) const;
    QFuture<QJsonObject> fetchSifarniciPermissions(const QString& firmId, const QString& posGod,
                                                   const QString& token) const;
    QFuture<QJsonObject> sifarniciList(const QString& entity, const QString& firmId, const QString& posGod,
                                       const QString& token, const QString& parent = {}, const QString& search = {}) const;
    // A save or delete succeeds only with a 2xx status and, when the reply is a JSON object that
    // carries `ok`, with `ok` true: a refusal sent as 200 {ok: false} is a failure. A save goes
    // out with a request id (options.requestId, else a fresh one).
    QFuture<void> sifarniciSave(const QString& entity, const QString& firmId, const QString& posGod,
                                const QJsonObject& row, const QString& token, const SaveOptions& options = SaveOptions()) const;
    QFuture<void> sifarniciDelete(const QString& entity, const QString& firmId, const QJsonObject& key,
                                  const QString& posGod, const QString& token) const;
    QFuture<QJsonObject> sifarniciCheckCode(const QString& entity, const QString& firmId, const QString& posGod,
                                            const QString& code, const QString& token, const QString& parent = {}) const;
    QFuture<QJsonObject> sifarniciNextCode(const QString& entity, const QString& firmId, const QString& posGod,
                                           const QString& token, const QString& parent = {}) const;
    QFuture<QJsonObject> sifarniciPartnerExists(const QString& firmId, const QString& matbr, const QString& pib,
                                                const QString& posGod, const QString& racun, const QString& token) const;
    QFuture<QJsonObject> vrsteNalogaZabraneList(const QString& firmId, const QString& operId, const QString& posGod,
                                                const QString& token) const;
    QFuture<void> vrsteNalogaZabraneSave(const QString& firmId, const QString& operId, const QString& posGod,
                                         const QString& token, const QJsonArray& forbidden) const;
    QFuture<QJsonObject> magaciniZabraneList(const QString& firmId, const QString& operId, const QString& posGod,
                                             const QString& token) const;
    QFuture<void> magaciniZabraneSave(const QString& firmId, const QString& operId, const QString& posGod,
                                      const QString& token, const QJsonArray& forbidden) const;
    QFuture<QJsonObject> storageList(const QString& firmId, const QString& group, const QString& path,
                                     const QString& token) const;
    QFuture<QJsonObject> storageUsage(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> unlinkFirmAccess(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> goodsDetails(const QString& code, const QString& firmId, const QString& posGod,
                                      const QString& token, const std::optional<QJsonObject>& changes = std::nullopt) const;

    // The row that sifarniciSave sends: a new row's code formatted by the firm's code rules.
    QJsonObject rowToSend(const QString& entity, const QString& firmId, const QString& posGod, const QJsonObject& row,
                          const QString& token, const SaveOptions& options) const;

private:
    ZuvCodeRulesSource m_codeRules;
};

} // namespace zuv::server

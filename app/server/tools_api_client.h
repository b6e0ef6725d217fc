#pragma once

#include "app/server/api_client.h"

#include <functional>
#include <optional>

namespace zuv::server {

// The calls of received fiscal receipts, the shared documents of a firm, settings, the e-mail
// settings, the price list and the company register look-up: each request and its reading of the
// reply, and the download into a file. ApiClient offers the same calls, described there, and hands
// them over here; the shared rules and the transport are its own.
class ToolsApiClient : protected ApiClient
{
public:
    using ApiClient::ApiClient;

    QFuture<QList<QJsonObject>> fiskList(const QString& firmId, const QString& pfr, const QString& businessYear,
                                         const QString& token) const;
    QFuture<QJsonObject> fiskSave(const QJsonObject& data, const QString& firmId, const QString& businessYear,
                                  const QString& token) const;
    QFuture<QJsonObject> fiskDelete(const QString& firmId, const QString& pfr, const QString& businessYear,
                                    const QString& token) const;
    QFuture<QJsonObject> fiskFile(const QString& firmId, const QString& pfr, const QString& businessYear, bool preferXml,
                                  const QString& token) const;
    QFuture<QJsonArray> fiskSchema(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> fiskEracState(const QString& firmId, const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> fiskVerify(const QString& verificationLink, const QString& prefix, const QString& token) const;
    QFuture<QList<QJsonObject>> containerFirms(const QString& token) const;
    QFuture<QList<QJsonObject>> containerList(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> containerUpload(const QString& localFilePath, const QString& firmId, const QString& token) const;
    QFuture<QByteArray> containerDownload(const QString& firmId, const QString& fileName, const QString& token) const;
    QFuture<qint64> containerDownloadToFile(const QString& firmId, const QString& fileName, const QString& token,
                                            const QString& targetPath, AbortFlag abort = {},
                                            std::function<void(qint64 written)> written = {}) const;
    QFuture<void> containerDelete(const QString& firmId, const QString& fileName, const QString& token) const;
    QFuture<void> containerRename(const QString& firmId, const QString& newName, const QString& oldName,
                                  const QString& token) const;
    QFuture<QJsonObject> getSetting(const QString& firmId, const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> setSetting(const QString& firmId, const QString& businessYear, const QString& token,
                                    const QJsonValue& value) const;
    QFuture<QJsonObject> emailEffectiveSettings(const QString& token) const;
    QFuture<QJsonObject> nbsCompany(const QString& token, const NbsCompanyQuery& query) const;
    QFuture<QJsonObject> cenovnikRequest(const QString& action, const QString& firmId, const QString& businessYear,
                                         const QString& token, const JsonFields& fields = {}) const;
};

} // namespace zuv::server

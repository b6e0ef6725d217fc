/*
 * Declares the client that carries out the administration calls for ApiClient. ApiClient builds a
 * temporary object of this class from its base URL for a single call, so the asynchronous work
 * started here must own what it uses and not reach back through this once the future is returned.
 * Calling the base class method of the same name from here would build another such object and
 * come straight back, without end. The inheritance is protected, so outside code sees just the
 * calls declared here.
 */
#pragma once

#include "app/server/api_client.h"

namespace zuv::server {

// The calls of the central administration tables, a firm's business-year databases, the opening
// balance, document rights and the transfer of legacy e-invoice and e-dispatch data: each request
// and its reading of the reply. ApiClient offers the same calls, described there, and hands them
// over here; the shared rules and the transport are its own.
class AdminApiClient : protected ApiClient
{
public:
    using ApiClient::ApiClient;

    QFuture<QList<QJsonObject>> adminTableList(const QString& table, const QString& token,
                                               const QString& firmId = {}, const QString& userId = {}) const;
    // key comes before row, and both are QJsonObject, so swapped arguments compile without a
    // warning.
    QFuture<QJsonObject> adminTableSave(const QJsonObject& key, const QJsonObject& row, const QString& table,
                                        const QString& token) const;
    QFuture<QJsonObject> adminTableDelete(const QJsonObject& key, const QString& token) const;
    QFuture<QJsonObject> firmDatabaseInfo(const QString& firmId, const QString& token) const;
    // The business year comes before the firm here, the reverse of the deletions below; both are
    // strings, so the compiler cannot catch a swap.
    QFuture<QJsonObject> adminCreateFirmDatabase(const QString& businessYear, const QString& firmId,
                                                 const QString& token) const;
    QFuture<QJsonObject> adminDeleteFirmWebData(const FirmWebDataDeletion& what, const QString& firmId,
                                                const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> adminDeleteBusinessYearData(const BusinessYearDeletion& what, const QString& firmId,
                                                     const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> adminCopyPreviousYearDictionaries(const QString& firmId, const QString& businessYear,
                                                           const QString& token, bool checkOnly = false) const;
    QFuture<QJsonObject> prenesiPocetnoStanje(const QJsonObject& options, bool goods, const QString& token) const;
    QFuture<QJsonObject> psOpcije(const QString& firmId, const QString& sourceYear, const QString& targetYear, bool goods,
                                  const QString& token) const;
    // snapshot is optional, so an absent snapshot can be told apart from an empty one.
    QFuture<QJsonObject> copyDocumentRights(const QString& operId, const QJsonObject& rights, const QString& sourceFirmId,
                                            const QString& token, const QString& userId,
                                            const std::optional<QString>& snapshot = std::nullopt) const;
    QFuture<QJsonObject> zuvImportStatus(const QString& firmId, const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> zuvImportFile(const QString& localFilePath, const QString& firmId, const QString& module,
                                       const QString& businessYear, const QString& token,
                                       const QString& relativePath = {}) const;
    // Two flags of the same type stand side by side, zeva first and erac second.
    QFuture<QJsonObject> zuvImportStart(bool zeva, bool erac, const QString& firmId, const QString& businessYear,
                                        const QString& token) const;
    QFuture<QJsonObject> zuvImportProgress(const QString& jobId, const QString& token) const;
};

} // namespace zuv::server

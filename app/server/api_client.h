#pragma once

#include "app/server/admin_requests.h"
#include "app/server/http_client.h"
#include "platform/app_error.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zuv::server {

// A server operation that failed; the text is shown to the user as it stands.
class ApiRequestError : public AppError
{
public:
    using AppError::AppError;
};

// A reply that breaks the contract of one operation.
class ApiInvalidReply : public AppError
{
public:
    using AppError::AppError;
};

// A body that is not strict UTF-8 JSON where an operation decodes it.
class ReplyFormatError : public AppError
{
public:
    using AppError::AppError;
};

// An argument refused before any request is sent.
class ApiInvalidArgument : public AppError
{
public:
    using AppError::AppError;
};

// A JSON object whose keys go out in the given order (QJsonObject would sort them).
using JsonFields = QList<QPair<QString, QJsonValue>>;
QByteArray orderedJson(const JsonFields& fields);

// Query parameters in the order an endpoint lists them; a missing or blank value is not sent.
using ApiQuery = QList<QPair<QString, std::optional<QString>>>;

// The client of the application server's JSON endpoints that have no client of their own.
//
// One object stands for one server: it holds only the base URL, keeps no connection and is made
// anew per call or per screen. Every operation returns at once; its QFuture delivers the result
// or rethrows the failure (ApiRequestError, ApiInvalidReply, ReplyFormatError, HttpError for
// time-outs and network errors). Tokens are passed per call, in either form ("abc" or "Bearer abc").
//
//     ApiClient api(session.displayWorkServerUrl());
//     const QJsonObject info = api.firmDatabaseInfo(session.firmId(), session.bearerToken()).result();
//
// Connections pass the process-wide LAN routing (CustomerLanRouting); plain http only to loopback.
class ApiClient
{
public:
    explicit ApiClient(QString baseUrl);
    virtual ~ApiClient() = default;

    const QString& baseUrl() const { return m_baseUrl; }

    // ---- shared rules ----
    // baseUrl without one trailing "/", then the path, then the non-blank query values
    // (form-encoded: a blank becomes "+").
    QUrl uri(const QString& path, const ApiQuery& query = {}) const;
    // "Bearer " + token unless the token already begins with "bearer " in any case.
    static QString authorization(const QString& token);
    // The server's non-blank `detail`, else `message`, else the body as text.
    static QString responseErrorText(const HttpResponse& response);
    // The body as text: UTF-8 for application/json, the named charset, else ISO-8859-1.
    static QString bodyText(const HttpResponse& response);
    // Strict UTF-8, then JSON; failures raise ReplyFormatError.
    static QJsonValue decode(const QByteArray& body);
    static bool isSuccess(int status) { return status >= 200 && status <= 299; }
    // `ok` is the JSON value true.
    static bool okIsTrue(const QJsonObject& reply);
    // The object elements of a list, each with its keys in lower case; other elements are dropped.
    static QList<QJsonObject> lowerCaseRows(const QJsonValue& rows);
    // A value written as text: 12 gives "12", true gives "true", null gives "null".
    static QString valueText(const QJsonValue& value);
    // label + " HTTP " + status + ": " + error text.
    static QString statusText(const QString& label, const HttpResponse& response);
    // The failure a refused reply raises: its text as statusText gives it, with the reply's status
    // and the server's reason for callers to act on.
    static ApiRequestError statusFailure(const QString& label, const HttpResponse& response);
    // The reason of a refused reply's body: its "reason", or the local server's unprepared firm
    // (server_reason.h) when the body, read from its first "{", is an object whose detail says so.
    static QString replyReason(const QByteArray& body);

    // Reply checks; each returns the reply object or throws.
    static QJsonObject fixedTextCheck(const HttpResponse& r, const QString& label, const QString& fixedText);
    static QJsonObject serverTextCheck(const HttpResponse& r, const QString& label);
    static void statusOnlyCheck(const HttpResponse& r, const QString& label);
    static QJsonObject objectCheck(const HttpResponse& r, const QString& label, const QString& fixedText);
    static QJsonObject detailOrTextCheck(const HttpResponse& r, const QString& label, const QString& fixedText,
                                         const QString& invalidReplyText);

    // ---- session and devices (central server) ----
    QFuture<void> heartbeat(const QString& deviceId, const QString& deviceName, const QString& devicePlatform,
                            const QString& token) const;
    QFuture<void> releaseSession(const QString& deviceId, const QString& token) const;
    QFuture<QList<QJsonObject>> ownRegisteredDevices(const QString& token) const;
    QFuture<void> unregisterOwnDevice(const QString& deviceId, int slot, const QString& token) const;

    // ---- administration tables and firm databases (handed to AdminApiClient) ----
    // Rows of "nvx_user", "nvx_oper", "nvx_firme", "nvx_ulink" or "nvx_olink", every key in lower case.
    QFuture<QList<QJsonObject>> adminTableList(const QString& table, const QString& token,
                                               const QString& firmId = {}, const QString& userId = {}) const;
    // An empty key saves a new row.
    QFuture<QJsonObject> adminTableSave(const QJsonObject& key, const QJsonObject& row, const QString& table,
                                        const QString& token) const;
    // Deletes one operator's link to a firm ("nvx_olink").
    QFuture<QJsonObject> adminTableDelete(const QJsonObject& key, const QString& token) const;
    QFuture<QJsonObject> firmDatabaseInfo(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> adminCreateFirmDatabase(const QString& businessYear, const QString& firmId,
                                                 const QString& token) const;
    QFuture<QJsonObject> adminDeleteFirmWebData(const FirmWebDataDeletion& what, const QString& firmId,
                                                const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> adminDeleteBusinessYearData(const BusinessYearDeletion& what, const QString& firmId,
                                                     const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> adminCopyPreviousYearDictionaries(const QString& firmId, const QString& businessYear,
                                                           const QString& token, bool checkOnly = false) const;
    // Opening balance of the goods (true) or finance (false) ledger; the options go out unchanged.
    QFuture<QJsonObject> prenesiPocetnoStanje(const QJsonObject& options, bool goods, const QString& token) const;
    QFuture<QJsonObject> psOpcije(const QString& firmId, const QString& sourceYear, const QString& targetYear, bool goods,
                                  const QString& token) const;
    // Without a snapshot a preview (`targets`, `snapshot`); with the preview's snapshot the copy itself.
    QFuture<QJsonObject> copyDocumentRights(const QString& operId, const QJsonObject& rights, const QString& sourceFirmId,
                                            const QString& token, const QString& userId,
                                            const std::optional<QString>& snapshot = std::nullopt) const;
    QFuture<QJsonObject> zuvImportStatus(const QString& firmId, const QString& businessYear, const QString& token) const;
    // module: "ERAC" or "ZEVA"; relative_path always goes out, even empty.
    QFuture<QJsonObject> zuvImportFile(const QString& localFilePath, const QString& firmId, const QString& module,
                                       const QString& businessYear, const QString& token,
                                       const QString& relativePath = {}) const;
    QFuture<QJsonObject> zuvImportStart(bool zeva, bool erac, const QString& firmId, const QString& businessYear,
                                        const QString& token) const;
    QFuture<QJsonObject> zuvImportProgress(const QString& jobId, const QString& token) const;

    // ---- fiscal receipts, shared documents, settings and tools (handed to ToolsApiClient) ----
    // The whole list of the firm's receipts (one receipt with pfr); a partial answer is refused.
    QFuture<QList<QJsonObject>> fiskList(const QString& firmId, const QString& pfr, const QString& businessYear,
                                         const QString& token) const;
    QFuture<QJsonObject> fiskSave(const QJsonObject& data, const QString& firmId, const QString& businessYear,
                                  const QString& token) const;
    QFuture<QJsonObject> fiskDelete(const QString& firmId, const QString& pfr, const QString& businessYear,
                                    const QString& token) const;
    // A JSON object, or {ok, pfr, type: "raw", raw} for any other reply.
    QFuture<QJsonObject> fiskFile(const QString& firmId, const QString& pfr, const QString& businessYear, bool preferXml,
                                  const QString& token) const;
    QFuture<QJsonArray> fiskSchema(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> fiskEracState(const QString& firmId, const QString& businessYear, const QString& token) const;
    // The server's verification of a receipt link; when the server cannot reach the tax authority,
    // the page itself is read (TLS checked, no redirect, 2 MiB at most) and handed to the server's
    // page parser. A link that does not begin with `prefix` (https, the verification host, "/") is
    // refused here, asking no one. Both requests carry the token.
    QFuture<QJsonObject> fiskVerify(const QString& verificationLink, const QString& prefix, const QString& token) const;
    QFuture<QList<QJsonObject>> containerFirms(const QString& token) const;
    QFuture<QList<QJsonObject>> containerList(const QString& firmId, const QString& token) const;
    QFuture<QJsonObject> containerUpload(const QString& localFilePath, const QString& firmId, const QString& token) const;
    QFuture<QByteArray> containerDownload(const QString& firmId, const QString& fileName, const QString& token) const;
    // The document written into `targetPath` as it arrives, never whole in memory; the target is
    // replaced only by a complete file. Setting `abort` stops it and leaves no partial file. Gives the
    // number of bytes written; `written`, when set, hears the count so far on the request's thread.
    QFuture<qint64> containerDownloadToFile(const QString& firmId, const QString& fileName, const QString& token,
                                            const QString& targetPath, AbortFlag abort = {},
                                            std::function<void(qint64 written)> written = {}) const;
    QFuture<void> containerDelete(const QString& firmId, const QString& fileName, const QString& token) const;
    QFuture<void> containerRename(const QString& firmId, const QString& newName, const QString& oldName,
                                  const QString& token) const;
    // The extra item columns of e-dispatch notes (`vrednost`).
    QFuture<QJsonObject> getSetting(const QString& firmId, const QString& businessYear, const QString& token) const;
    QFuture<QJsonObject> setSetting(const QString& firmId, const QString& businessYear, const QString& token,
                                    const QJsonValue& value) const;
    QFuture<QJsonObject> emailEffectiveSettings(const QString& token) const;
    // The national bank's company register: `firma` (or `company`) and `racuni` (or `accounts`).
    QFuture<QJsonObject> nbsCompany(const QString& token, const NbsCompanyQuery& query) const;
    // action: "read", "definition" or "price"; the fields follow firm_id and pos_god in the body.
    QFuture<QJsonObject> cenovnikRequest(const QString& action, const QString& firmId, const QString& businessYear,
                                         const QString& token, const JsonFields& fields = {}) const;

protected:
    enum Headers : unsigned { A = 1, J = 2, U = 4, K = 8 };
    // One request with the header letters of the endpoint; blocking (used inside runAsync).
    HttpResponse request(const QByteArray& method, const QString& path, const ApiQuery& query, unsigned headers,
                         const QString& token, const std::optional<QByteArray>& jsonBody, int timeoutSeconds,
                         bool streamed = false) const;

    // POST of a JSON object (headers A, J, 60 s): a 2xx status and `ok` true, else the reply's
    // `detail`, else `message`, else path + " HTTP " + status.
    QJsonObject postJsonReply(const QString& path, const QString& token, const JsonFields& body) const;
    // A multipart form with the text fields and the local file as the part "file"; timed until the
    // reply headers.
    HttpResponse multipartRequest(const QString& path, const ApiQuery& query, unsigned headers, const QString& token,
                                  const JsonFields& fields, const QString& localFilePath, int timeoutSeconds) const;

private:
    QString m_baseUrl;
};

} // namespace zuv::server

#pragma once

#include "app/server/http_client.h"
#include "platform/app_error.h"

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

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
    // label + " HTTP " + status + ": " + error text.
    static QString statusText(const QString& label, const HttpResponse& response);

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

    // ---- tables and firm databases the login reads ----
    QFuture<QList<QJsonObject>> adminTableList(const QString& table, const QString& token,
                                               const QString& firmId = {}, const QString& userId = {}) const;
    QFuture<QJsonObject> firmDatabaseInfo(const QString& firmId, const QString& token) const;

protected:
    enum Headers : unsigned { A = 1, J = 2, U = 4, K = 8 };
    // One request with the header letters of the endpoint; blocking (used inside runAsync).
    HttpResponse request(const QByteArray& method, const QString& path, const ApiQuery& query, unsigned headers,
                         const QString& token, const std::optional<QByteArray>& jsonBody, int timeoutSeconds,
                         bool streamed = false) const;

private:
    QString m_baseUrl;
};

} // namespace zuv::server

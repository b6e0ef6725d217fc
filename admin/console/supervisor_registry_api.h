#pragma once

// The local-admin protocol of the registry panel: one call of an operation on the server in use,
// its reply read by the rules every operation shares, and the free codes of the registry.

#include "platform/app_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::admin {

// A refused or unreadable reply: its whole text is the message; `fields` are errors at the
// edit dialog's fields (key to text), in the server's order.
class RegistryApiError : public AppError
{
public:
    RegistryApiError(const QString& message, QList<QPair<QString, QString>> fields = {})
        : AppError(message)
        , m_fields(std::move(fields))
    {}
    const QList<QPair<QString, QString>>& fields() const { return m_fields; }

private:
    QList<QPair<QString, QString>> m_fields;
};

// The reply of one call: the object of a 200 reply, else RegistryApiError.
QJsonObject registryReply(int status, const QByteArray& body);

// One call on server + "/customer-server/local-admin/" + operation: GET without a body, POST with
// one; a redirect is not followed; 60 s until the status arrives. Blocking: run it in runAsync.
QJsonObject registryCall(const QString& server, const QString& token, const QString& operation,
                         const std::optional<QJsonObject>& body = std::nullopt);

// The Authorization value: "Bearer " before the token, once, whatever the stored token holds.
QByteArray registryAuthorization(const QString& token);

// "00".."99" without the operators' codes; "001".."999" without the firms' numbers.
QStringList registryFreeOperatorCodes(const QList<QJsonObject>& operators);
QStringList registryFreeFirmCodes(const QList<QJsonObject>& firms);

// A row value as text (numbers without a fraction, booleans as true/false, absent as empty).
QString registryText(const QJsonObject& row, const QString& key);

} // namespace zuv::admin

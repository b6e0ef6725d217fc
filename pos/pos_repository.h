#pragma once

#include "platform/app_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The client of the point-of-sale service of the work server. The client keeps no business data:
// every day order, receipt, payment and setting is one named operation of the service.
namespace zuv::pos {

// A failing reply of the service: its status and the text the user sees (the reply's `detail`,
// or the gateway's own text for a reply without one). A time-out or a network failure is not one.
class PosServiceError : public AppError
{
public:
    PosServiceError(int status, const QString& message, QString reason = {})
        : AppError(message, status, std::move(reason))
    {}
};

// How the operations reach the server. `path` is the full operation ("pos/receipt/read"), `body`
// the arguments with "source", "firm_id" and "pos_god" already in. A failing reply raises
// PosServiceError; anything else (time-out, network) raises what it is.
class PosTransport
{
public:
    virtual ~PosTransport() = default;
    virtual QCoro::Task<QJsonObject> post(QString path, QJsonObject body, std::chrono::seconds timeout) = 0;
};

// The text a caller gets from a server that has no point-of-sale functions.
QString posMissingFunctionText();

// The waiting time of an operation (without the "pos/" prefix): the fiscal device can take long.
std::chrono::seconds posOperationTimeout(const QString& operation);

// A fresh request id: a random version-4 UUID, lower-case hexadecimal, 8-4-4-4-12.
QString posRequestId();

// What a screen makes of one call: the reply, or the message of its failure.
struct PosOutcome
{
    std::optional<QJsonObject> reply;
    QString failure;
};

class PosRepository
{
public:
    PosRepository(PosTransport& transport, QString firmId, QString businessYear);

    // `operation` without the "pos/" prefix ("receipt/read"). Returns the reply object; a failing
    // reply with status 404 becomes the missing-function text, except an unknown article or
    // barcode of an "article…" operation, which keeps the server's text.
    QCoro::Task<QJsonObject> call(QString operation, QJsonObject arguments = {}) const;
    // call, with a failure caught as its message (for the reads whose failure a screen shows).
    QCoro::Task<PosOutcome> attempt(QString operation, QJsonObject arguments = {}) const;

private:
    PosTransport* m_transport;
    QString m_firmId;
    QString m_businessYear;
};

// The label of a receipt's document kind ("Promet — prodaja"); `document` is the receipt's
// "document" map or a receipt row of the workspace; an empty object counts as fiscal kind 0, sale.
QString posDocumentType(const QJsonObject& document);

// A whole number written as text or as a JSON number; anything else (3.0, "x", a missing value) is 0.
int posWholeNumber(const QJsonValue& value);

// A value written as text: a missing or null value is empty, a number as ZUV writes it, true/false.
QString posValueText(const QJsonValue& value);

// The rows of a list value of a reply, each a map. No value gives no rows; a value that is not a
// list, or an element that is not a map, is a malformed reply (AppError).
QList<QJsonObject> posRows(const QJsonValue& value);

// The failure text a screen shows of a failure: its message alone.
QString posFailureText(const std::exception& failure);

} // namespace zuv::pos

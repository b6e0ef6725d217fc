/*
 * Sends named operations to the point-of-sale service and turns its JSON replies and failures into
 * text, numbers and rows for the screens. A call adds the session keys to the arguments, picks a
 * waiting time by operation and hands both to the transport; attempt wraps it so that a failure
 * comes back as text instead of an exception. The value helpers keep no state and differ in
 * strictness: an unreadable number or text value gets a default, while a malformed row list
 * raises.
 */
#include "pos/pos_repository.h"
#include "platform/server_reason.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace zuv::pos {

QString posMissingFunctionText()
{
    return QStringLiteral("Lokalni server nema potrebnu POS funkciju. Restartujte ga radi preuzimanja najnovijeg "
                          "paketa, pa osvežite pregled.");
}

std::chrono::seconds posOperationTimeout(const QString& operation)
{
    // The slash is part of the prefix: "fiscal/send" gets 660 seconds, "receipt/read" 60.
    return operation.startsWith(QLatin1String("fiscal/")) ? std::chrono::seconds(660) : std::chrono::seconds(60);
}

QString posRequestId()
{
    // QUuid::createUuid draws a random (version 4) UUID.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The transport is not owned; it must outlive the repository and its copies.
PosRepository::PosRepository(PosTransport& transport, QString firmId, QString businessYear)
    : m_transport(&transport)
    , m_firmId(std::move(firmId))
    , m_businessYear(std::move(businessYear))
{}

QCoro::Task<QJsonObject> PosRepository::call(QString operation, QJsonObject arguments) const
{
    QJsonObject body = arguments;
    // Inserted after the arguments, so the session values win over equal keys from the caller.
    body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
    body.insert(QStringLiteral("firm_id"), m_firmId);
    body.insert(QStringLiteral("pos_god"), m_businessYear);
    const auto timeout = posOperationTimeout(operation);
    std::optional<PosServiceError> missing;
    try {
        const QString path = QStringLiteral("pos/") + operation;
        co_return co_await m_transport->post(path, body, timeout);
    } catch (const PosServiceError& failure) {
        // The prefix covers both "article" and "article/resolve". The reason decides here, not the
        // wording of the refusal.
        const bool unknownArticle = operation.startsWith(QLatin1String("article"))
            && (failure.hasReason(kReasonArticleNotFound) || failure.hasReason(kReasonBarcodeNotFound));
        // Only the route's own absence means an older server; a refusal text that happens to
        // hold "404" or "Not Found" is the server's answer and is shown as it stands, and so is a
        // business year the firm does not have: restarting the server would not bring it.
        if (unknownArticle || failure.status() != 404 || failure.hasReason(kReasonNoBusinessYear))
            throw;
        missing.emplace(failure.status(), posMissingFunctionText());
    }
    // Reached only with missing filled: the try block returns, rethrows or fills it, and other
    // exception types pass through uncaught.
    throw *missing;
}

QCoro::Task<PosOutcome> PosRepository::attempt(QString operation, QJsonObject arguments) const
{
    PosOutcome outcome;
    try {
        // reply stays empty when call raises, so a caller tests reply, not the failure text.
        outcome.reply = co_await call(std::move(operation), std::move(arguments));
    } catch (const std::exception& failure) {
        outcome.failure = posFailureText(failure);
    }
    co_return outcome;
}

int posWholeNumber(const QJsonValue& value)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    QString text;
    // The JSON number 3.0 equals 3 and is taken, while the text "3.0" fails the pattern below and
    // gives 0.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number != double(qint64(number)) || number > 1e9 || number < -1e9)
            return 0;
        return int(number);
    }
    if (!value.isString())
        return 0;
    text = value.toString().trimmed();
    // Nine digits at most keep toInt within int: 999999999 fits, and ten digits give 0.
    return whole.match(text).hasMatch() ? text.toInt() : 0;
}

QString posDocumentType(const QJsonObject& document)
{
    static const char* const labels[] = {"Promet", "Predračun", "Kopija", "Obuka", "Avans"};
    const int fiscal = posWholeNumber(document.value(QStringLiteral("fisk_tip")));
    const int transaction = posWholeNumber(document.value(QStringLiteral("trans_tip")));
    // The range check guards the array: 9 gives "Dokument". An unreadable kind arrives here as 0
    // and so is labelled "Promet".
    const QString label = fiscal >= 0 && fiscal <= 4 ? QString::fromUtf8(labels[fiscal]) : QStringLiteral("Dokument");
    return label + QStringLiteral(" — ") + (transaction == 1 ? QStringLiteral("refundacija") : QStringLiteral("prodaja"));
}

QString posValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9e15, just under 2^53, a double holds each whole number exactly, so 100200300 is
        // written as plain digits. Other numbers get the shortest text that reads back as the same
        // value, such as 12.5.
        if (number == double(qint64(number)) && number < 9e15 && number > -9e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

QList<QJsonObject> posRows(const QJsonValue& value)
{
    QList<QJsonObject> rows;
    if (value.isUndefined() || value.isNull())
        return rows;
    if (!value.isArray())
        throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
    for (const QJsonValue& element : value.toArray()) {
        // One bad element rejects the whole list; no partial rows are returned.
        if (!element.isObject())
            throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
        rows.append(element.toObject());
    }
    return rows;
}

QString posFailureText(const std::exception& failure)
{
    // PosServiceError derives from AppError, so its user text is taken here; what() serves only
    // types that match neither cast.
    if (const auto* app = dynamic_cast<const AppError*>(&failure))
        return app->message();
    if (const auto* number = dynamic_cast<const ZuvNumberError*>(&failure))
        return number->message();
    return QString::fromUtf8(failure.what());
}

} // namespace zuv::pos

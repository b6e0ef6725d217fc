/*
 * Sends an editor's operations as JSON posts and turns each outcome into the reply's object or an
 * exception, an AppError where there is a text to show. send() prepares the payload and decides
 * about ids, the grant and the re-send, while exchange() makes one round trip and reads the
 * answer. The ids and the grant live as long as the sender, so a repeated save must go through the
 * same object to be recognised. That object must be owned by a shared_ptr, because send() calls
 * shared_from_this().
 */
#include "reports/editor/zuv_report_editor_requests.h"

#include "app/server/http_client.h"
#include "reports/editor/zuv_editor_reply.h"
#include "platform/app_error.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_report_job_client.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

namespace zuv {

namespace {

// Sixteen random bytes written as 32 hex digits.
QString newOperationId()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

// A detail that is missing, empty or not a string falls back to the status, such as "HTTP 422".
QString failureText(int status, const QJsonObject& reply)
{
    const QString detail = reply.value(QStringLiteral("detail")).toString();
    return detail.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : detail;
}

// The program's text and the operation id stay out of the authorize request.
QJsonObject authorizeBody(const QJsonObject& body, const QString& password)
{
    QJsonObject out;
    out.insert(QStringLiteral("firm_id"), body.value(QStringLiteral("firm_id")));
    out.insert(QStringLiteral("pos_god"), body.value(QStringLiteral("pos_god")));
    out.insert(QStringLiteral("password"), password);
    return out;
}

} // namespace

std::optional<QString> ZuvReportEditorRequests::transportText(const std::exception_ptr& failure, const QString& address)
{
    try {
        std::rethrow_exception(failure);
    } catch (const server::HttpError& e) {
        const QString origin = QUrl(address).adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
        switch (e.kind()) {
        case server::HttpError::Kind::Tls:
            return QStringLiteral("Bezbedna veza sa serverom nije uspostavljena. Nije dobijena potvrda snimanja. Tekst ostaje u "
                                  "editoru; ponovite kada server bude dostupan. Adresa: ")
                   + origin;
        case server::HttpError::Kind::Connection:
            return QStringLiteral("Server nije dostupan. Proverite mrežu i pokretanje servera. Nije dobijena potvrda snimanja; tekst "
                                  "ostaje u editoru. Adresa: ")
                   + origin;
        case server::HttpError::Kind::Timeout:
            return QStringLiteral("Server nije odgovorio na vreme. Ishod snimanja još nije potvrđen. Ponovite Zapamti; tekst ostaje "
                                  "u editoru. Adresa: ")
                   + origin;
        // Nothing here makes exchange() rethrow the original exception.
        default:
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

// The arguments are taken by value, so the coroutine still owns them after each wait.
QCoro::Task<QJsonObject> ZuvReportEditorRequests::send(QString operation, QString base, QJsonObject body, AskPassword ask, Post post)
{
    // The window may go while a request waits; what the request needs stays with it.
    const std::shared_ptr<ZuvReportEditorRequests> self = shared_from_this();
    const bool writes = operation == u"save" || operation == u"create";
    // The key is made before the id and the grant are added, so neither can change it. QJsonObject
    // sorts its keys, so the order in which the caller inserted the fields does not matter either.
    if (writes) {
        // The same request keeps its id, so a repeat after an uncertain outcome is recognised.
        const QString key = operation + u'\n' + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        if (!m_operations.contains(key))
            m_operations.insert(key, newOperationId());
        body.insert(QStringLiteral("operation_id"), m_operations.value(key));
    }
    QJsonObject payload = body;
    if (m_grant)
        payload.insert(QStringLiteral("master_grant"), *m_grant);
    QCoro::Task<Answer> first = exchange(operation, base, payload, post);
    Answer reply = co_await first;
    // The refused grant is dropped before asking; if the password is then not given or is wrong,
    // later requests do not carry it.
    if (reply.status == 428 && writes) {
        // The MASTER password, once; the grant it gives goes with this request again and with every
        // later one.
        m_grant.reset();
        QCoro::Task<std::optional<QString>> asking = ask();
        const std::optional<QString> password = co_await asking;
        if (!password)
            throw AppError(QStringLiteral("Snimanje nije potvrđeno. Tekst ostaje u editoru."));
        QCoro::Task<Answer> authorizing = exchange(QStringLiteral("authorize"), base, authorizeBody(body, *password), post);
        const Answer granted = co_await authorizing;
        if (granted.status != 200)
            throw AppError(failureText(granted.status, granted.object));
        m_grant = granted.object.value(QStringLiteral("grant")).toObject();
        // Replaces the refused grant, if there was one; the payload keeps its operation id, so
        // both sends count as one operation.
        payload.insert(QStringLiteral("master_grant"), *m_grant);
        QCoro::Task<Answer> again = exchange(operation, base, payload, post);
        reply = co_await again;
    }
    // A second 428 ends here as an error, without another question.
    if (reply.status != 200)
        throw AppError(failureText(reply.status, reply.object));
    QJsonObject object = std::move(reply.object);
    co_return object;
}

// Any status with a JSON object is returned for send() to judge; a missing reply or another body
// throws.
QCoro::Task<ZuvReportEditorRequests::Answer> ZuvReportEditorRequests::exchange(QString operation, QString base, QJsonObject payload, Post post)
{
    const QString address = zuvReportAddress(base, QStringLiteral("/rob/reports/editor/") + operation, {});
    std::optional<QString> unanswered;
    ZuvReportReply reply;
    try {
        QCoro::Task<ZuvReportReply> posting = post(address, QJsonDocument(payload).toJson(QJsonDocument::Compact), m_timeoutMs);
        reply = co_await posting;
    } catch (...) {
        unanswered = transportText(std::current_exception(), address);
        // Must stay inside the handler, where a bare throw still has the exception to pass on.
        if (!unanswered)
            throw;
    }
    if (unanswered)
        throw AppError(*unanswered);
    // A reply that is no JSON object (an HTML error page of a proxy) says only its status.
    const QJsonDocument document = zuvEditorReplyDocument(reply.body);
    if (!document.isObject())
        throw AppError(QStringLiteral("Server nije vratio odgovor editora (HTTP %1).").arg(reply.status));
    Answer answer{reply.status, document.object()};
    co_return answer;
}

} // namespace zuv

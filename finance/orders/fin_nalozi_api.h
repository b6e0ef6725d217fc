#pragma once

// The one client of the work server's financial-order endpoints (/fin/nalozi...), and the readers
// of their loose JSON rows. A small value over the session: no cache, no connection; make one per
// window or per call.

#include "app/server/api_client.h"
#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zuv {

// The server refused a change because what it names moved on since it was read (HTTP 409): the
// caller reads again rather than telling one refusal from another by its text.
class FinConflictError : public AppError
{
public:
    using AppError::AppError;
};

class FinNaloziApi
{
public:
    explicit FinNaloziApi(AppSession session);

    // The time-outs, in seconds.
    static constexpr int kGetSeconds = 45;
    static constexpr int kPostSeconds = 60;
    static constexpr int kAskSeconds = 90;

    // The session's work server, without trailing "/", then "/fin/nalozi" and path ("" or "/...").
    QString url(const QString& path) const;
    // Authorization (the token in its bearer form) and Content-Type, on both methods.
    server::HttpHeaderList headers() const;
    // firm_id and pos_god of the session, then values (a value of the same key replaces them).
    server::JsonFields requestFields(const server::JsonFields& values) const;
    int timeoutSeconds(const QString& path, bool post) const;

    // One call; the reply map. A GET sends the fields as its query, a POST as its JSON body. A
    // reply is taken when its status is 2xx and its `ok` is not false; otherwise the call fails
    // with its `detail` (else "HTTP " and the status). A body that is no JSON map fails with
    // "Server nije vratio ispravan odgovor (HTTP <status>).". A POST outside "/ai/" forgets the
    // cached order headers; a kind write also refreshes the local kinds, and a failed refresh
    // comes back as `local_sync_warning`.
    QCoro::Task<QJsonObject> request(QString path, bool post = false, server::JsonFields values = {}) const;

    // The PDF of a bank statement attached to an order: the descriptor (one entry of a header's
    // BANK_PDFS) with `id` set, through the bank statements' own cache and route; their failures
    // pass through unchanged.
    QFuture<QByteArray> bankStatementPdf(const QString& id, const QJsonObject& descriptor) const;

    // The reply of one exchange read as request() reads it (for the tests of the rules above).
    static QJsonObject acceptedReply(int status, const QByteArray& body);

    const AppSession& session() const { return m_session; }

private:
    AppSession m_session;
};

// A reply's list as rows: none gives none; any other value than a list of maps is refused.
QList<QJsonObject> finRows(const QJsonValue& value);

// A field's text: empty for no row, no field or none; a number as its text. Never fails.
QString finText(const std::optional<QJsonObject>& row, const QString& field);

// Which automatic-posting container document an item came from: (source kind, document id), or
// nothing when it cannot be returned there.
std::optional<std::pair<QString, QString>> finReturnableSource(const QJsonObject& row);

} // namespace zuv

#pragma once

// The one POST call of the goods operations that change many rows on the work server, and the
// two-phase run every such operation follows: a preview that says what the server would do, the
// operator's Da/Ne question quoting its numbers, and the apply with the preview's token.

#include "app/server/http_client.h"
#include "app/session/app_session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// A reply's body as the JSON object it must be, whatever its status; a status outside
// lowestOk..highestOk fails with the object's `detail`, else "HTTP " and the status.
QJsonObject zuvReplyObject(const server::HttpResponse& reply, int lowestOk, int highestOk);

// The request body: `firm_id` and `pos_god` of the session first, then the operation's members
// (a member of the same name replaces the session's value in place).
QByteArray zuvBusinessEnvelope(const AppSession& session, const QJsonObject& body);

// POST to the session's work server (never the central one) with its token. The reply must be a
// JSON object, whatever its status; a status of 400 or more fails with its `detail`, else
// "HTTP " and the status. Waits at most 120 s.
QCoro::Task<QJsonObject> zuvBusinessRequest(AppSession session, QString path, QJsonObject body);

// The texts of the operations' questions, from the preview's reply.
QString zuvStornoQuestion(const QJsonObject& preview);
QString zuvOperationQuestion(const QString& title, const QJsonObject& preview);

// Preview, question, apply. Answers the apply's reply; nothing when the operator answers Ne or
// closes the question, or when the context is gone after a wait. Failures are passed on.
QCoro::Task<std::optional<QJsonObject>> zuvTwoPhaseOperation(QWidget* context, AppSession session, QString path, QJsonObject body,
                                                             std::function<QString(const QJsonObject&)> question, bool defaultYes);

} // namespace zuv

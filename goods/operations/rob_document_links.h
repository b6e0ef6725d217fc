#pragma once

// "Veze dokumenata": the firm's rules that tie each goods document kind to its e-invoice type,
// e-dispatch note, fiscal receipt type, retail-only flag and sign, kept on the work server.

#include "app/session/app_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// POST "/rob/document-links/" + operation to the session's work server with firm and year; the
// reply must be a JSON object whatever its status. 200 answers it; any other status fails with its
// `detail`, else "HTTP " and the status. Waits at most 60 s.
QCoro::Task<QJsonObject> robLinksCall(AppSession session, QString operation, QJsonObject body = {});

// The grid rows of stored rules: each rule with `_id` from `nextId` on and, when it has no sign,
// "-" for a refund fiscal type (ending in ":1") or a credit note ("381"), else "+".
QList<QVariantMap> robLinkRows(const QJsonArray& rules, int& nextId);

// Shows the rules dialog; returns when it closes.
QCoro::Task<void> showRobDocumentLinks(QWidget* context, AppSession session);

} // namespace zuv

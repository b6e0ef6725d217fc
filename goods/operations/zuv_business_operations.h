#pragma once

// The operation forms of the goods window: the field definitions they are built from and the
// storno of a document into the selected order, and the order and document operations.

#include "app/session/app_session.h"
#include "goods/operations/rob_fiscal_receipt.h"
#include "goods/robno_app.h"
#include "goods/robno_document_page.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zuv {

// One input row of an operation form (name, label, value, type, required and, when given, lookup,
// depends_on, width; numeric_fallback for order lookups).
QVariantMap zuvOperationField(const QString& name, const QString& label, const QVariant& value,
                              const QString& type = QStringLiteral("text"), bool required = true, const QString& lookup = {},
                              const QString& dependsOn = {}, std::optional<int> width = std::nullopt);

// Asks for the document to reverse (defaulting to `source` {VRSTA, SIFOJ, BROJ}), previews the
// storno into `target` {VNAL, NALOG}, asks, and forms it. Answers the server's reply with the new
// `document`; nothing when the operator cancels or answers Ne, or the context is gone. Failures
// are shown and the form opens again with what was typed.
QCoro::Task<std::optional<QJsonObject>> showZuvStornoOperation(QWidget* context, AppSession session, QVariantMap target,
                                                               QVariantMap source);

// Renumbers or copies an order ("order_rename", "order_copy") or converts, copies or moves a
// document ("document_convert", "document_copy", "document_move") of `source` {VNAL, NALOG and,
// for documents, VRSTA, SIFOJ, BROJ}: the form under `title`, the preview, the question, the apply.
// Answers the server's reply (with `move_to_target` for the copy and move actions); nothing on a
// cancel, a Ne or a context that is gone. `financial` uses the financial order lists and endpoint.
QCoro::Task<std::optional<QJsonObject>> showZuvBusinessOperation(QWidget* context, AppSession session, QString action, QVariantMap source,
                                                                 QString title, bool financial = false);

// The goods window's order and document operations, for its RobnoServices; the fiscal receipt's
// hand-over ends in the point of sale's receipt dialog through `posReceipt` (none: a window put
// together without the point of sale, which says the receipt is prepared).
RobWindowOperations zuvRobWindowOperations(RobPosReceiptOpener posReceipt = {});
// The document page's item operations (zuv_item_operations), for its window's RobnoServices.
RobItemOperations zuvRobItemOperations();

} // namespace zuv

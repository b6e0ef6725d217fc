#pragma once

// The operation forms of the goods window: the field definitions they are built from and the
// storno of a document into the selected order.

#include "app/session/app_session.h"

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

} // namespace zuv

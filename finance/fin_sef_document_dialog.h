#pragma once

#include "app/session/app_session.h"
#include "finance/orders/fin_nalozi_api.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

class QWidget;

namespace zuv {

// The label of a key of an individual VAT record: its own Serbian label (case ignored), else the
// key with a space before every capital that follows a small letter.
QString finPeLabel(const QString& key);

// What the SEF column of an item opens: the link chosen when there are several, then the stored
// fiscal receipt, the individual VAT record the server keeps for the item, or the e-invoice's
// PDF. Never fails to its caller: a failure ends in "Dokument nije otvoren".
QCoro::Task<void> showFinSefDocument(QWidget* context, AppSession session, FinNaloziApi api, QJsonObject item, QList<QJsonObject> links,
                                     QString nalog, QString vnal);

// The elements that show one value of an individual VAT record, for the view and its tests.
QWidget* finPeFields(const QJsonValue& value, QWidget* parent = nullptr);

} // namespace zuv

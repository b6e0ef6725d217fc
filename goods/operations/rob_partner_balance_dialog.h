#pragma once

// "Uvid u stanje poslovnog partnera": the ledger balance of a goods document's partner, one line
// per partner account from the year's officialized financial orders, and the partner card of an
// account from there.

#include "app/session/app_session.h"

#include <QJsonArray>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// The sum of member `key` over the rows, exact to the cent, with two decimals and a point; a
// missing value counts as 0.
QString robBalanceTotal(const QJsonArray& rows, const QString& key);

// Asks the server for the balance of the partner of `source` {VRSTA, SIFOJ, BROJ} and shows it;
// returns when the dialog has closed. A failed request is passed on and no dialog opens.
QCoro::Task<void> showRobPartnerBalance(QWidget* context, AppSession session, QVariantMap source);

} // namespace zuv

#pragma once

// Partners and ledger accounts that posting needs and the firm's code lists lack: shown to the
// operator for confirmation ("Dodavanje nepostojećih partnera", "Dodavanje konta iz šema
// knjiženja"), saved through the server's code-list service, and the local copy of the list
// synchronised again, so that the next preparation sees them.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QVariantMap>

class QDialog;
class QWidget;

namespace zuv {

// A seller's PIB as the invoice and receipt readers accept it: 9 to 13 digits. Only such a text
// reaches the local partner look-up ("pib LIKE ?").
bool postingPibAccepted(const QString& pib);

// The partner row sent to the server for a new partner: pib, id, naziv, pdv ("D" when absent),
// posta (from mesto), adresa and matbr when the row has them, and at most three bank accounts.
QJsonObject autoPostingPartnerValues(const QVariantMap& row);

// Accepted: add the rows (or go on without adding when the operator may not add); rejected: stop.
QDialog* autoPostingDictionaryDialog(QWidget* parent, bool accounts, bool canAdd, const QList<QVariantMap>& rows);

// True when nothing is missing any more, the operator confirmed, or a row was saved; false when
// the operator cancelled or the screen went away.
QCoro::Task<bool> provisionAutoPostingDictionaryRows(QWidget* context, AppSession session, QList<QVariantMap> rows, bool accounts,
                                                     bool askBeforeAdd = true);

} // namespace zuv

#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace zuv {

// Whether the operator's code-list rights (the reply of /sifarnici/permissions) let the list open:
// "cenovnik" needs can_open and "R" in apl, a list with a right key can_open and the active entry
// of sif_prava under that key (keyed by table: "partneri" is "s_pp"), any other list always opens.
bool zuvCanOpenDictionary(const QJsonObject& rights, const QString& entity);

// Asks the work server for the operator's rights and answers whether the list may open. On a
// refusal it has shown "Pristup nije dozvoljen", when the rights cannot be read "Provera pristupa";
// a context gone meanwhile gets no dialog and false.
QCoro::Task<bool> zuvCheckDictionaryAccess(QPointer<QWidget> context, ZuvDesktopSession session, QString entity, QString title);
QCoro::Task<bool> zuvCheckDictionaryAccess(QPointer<QWidget> context, AppSession session, QString entity, QString title);

} // namespace zuv

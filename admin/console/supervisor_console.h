#pragma once

// What every dialog of the supervisor console shares: one admin call awaited, a yes/no question,
// a dialog centred in the whole window and the first filled text of a row. The console's dialogs
// use one another only through this header and their own, so none of them needs the console's.

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "ui/widgets/zuv_icon.h"

#include <functional>
#include <optional>

class QWidget;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

// Awaits one admin call; the failure's text for the screen, or empty when it succeeded.
QCoro::Task<QString> supervisorCall(QFuture<QJsonObject> call);

// A question of the console ("Ne"/"Da, odjavi", "Odustani"/"Obriši", ...): true only for yes.
// `focusNo`: the answer that takes the keyboard focus is the first (no) one, else yes; `yesIcon`
// is worn by the yes answer.
QCoro::Task<bool> supervisorConfirm(QWidget* context, QString objectName, QString title, QString text, QString no, QString yes,
                                    bool focusNo = false, bool barrierDismissible = true, std::optional<ZuvIcon> yesIcon = std::nullopt);

// Every console dialog is shown centred in the whole window, not over the inner window it came from.
ZuvDialogSurface* showSupervisorDialog(QWidget* context, const std::function<QWidget*(ZuvDialogSurface*)>& builder,
                                       bool barrierDismissible = true, const QString& helpId = {});

// The first of the keys whose trimmed value is not empty.
QString supervisorText(const QJsonObject& row, const QStringList& keys);

} // namespace zuv::admin

#pragma once

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv {

class ZuvDialogSurface;

// The result a dialog closes with (an invalid QVariant when it was dismissed or went away).
QCoro::Task<QVariant> awaitDialog(ZuvDialogSurface* surface);
// A message with the single action "U redu".
QCoro::Task<> showMessage(QWidget* context, QString text, QString title);
// What an entry this version cannot open says when it is chosen: "Nije dostupno u ovoj verziji."
// under the entry's title.
inline const QString kNotAvailableText = QStringLiteral("Nije dostupno u ovoj verziji.");
QCoro::Task<> showNotAvailable(QWidget* context, QString title);

} // namespace zuv

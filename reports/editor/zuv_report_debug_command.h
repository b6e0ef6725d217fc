#pragma once

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// The debugger's own DEBUG dialog: the values of the program's DEBUG expressions, one line each,
// and "Nastavi (F5)" or "Sledeći red (F10)"; answers "continue" or "next" (closed otherwise:
// "continue").
QCoro::Task<QString> showZuvDebuggerCommand(QWidget* context, QVariantMap question);

// The line shown for one value of a DEBUG dialog: "expression = value", a value whose entry says
// it named an unknown variable ("unknown") as "Nedefinisana promenljiva".
QString zuvDebuggerValueLine(const QVariantMap& entry);

} // namespace zuv

#pragma once

#include <QVariantMap>

class QWidget;

namespace zuv {

// Help in this process: the session's signed help folder for the reader, the separate help window
// from the main window, and the help buttons.
void installZuvHelp();

// A help window's page from its payload: the reader over the help folder it was handed.
QWidget* zuvHelpWindowPage(const QVariantMap& payload, QWidget* parent);

} // namespace zuv

#pragma once

#include <QString>
#include <QUrl>

namespace zuv::desktop {

// Opens a web address in the user's browser. Only http, https and mailto addresses are opened.
bool openUrl(const QUrl& url);
// Opens a file with the program the system associates with its kind.
bool openFile(const QString& path);
// Shows the file in the system's file manager (on Windows selected in Explorer; elsewhere its folder).
bool revealFile(const QString& path);

} // namespace zuv::desktop

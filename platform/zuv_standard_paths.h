#pragma once

#include <QString>

namespace zuv::paths {

// The system's standard folders. On Windows they are the real variables; on Linux they map to the
// XDG folders. Each one is overridden by an environment variable of the same name, so tests run in a
// temporary folder.

QString localAppData();   // LOCALAPPDATA, else XDG_DATA_HOME (~/.local/share)
QString appData();        // APPDATA, else XDG_CONFIG_HOME (~/.config)
QString programData();    // PROGRAMDATA, else <XDG_DATA_HOME>/ProgramData
QString windowsFonts();   // WINDIR/Fonts, else /usr/share/fonts
QString tempDir();        // TEMP / TMPDIR, else the system temporary folder

} // namespace zuv::paths

#pragma once

#include "legacy/layout/zuv_frp_pdf.h"

#include <QStringList>

namespace zuv {

// The renderer of a run with its eight faces: the Windows arial and times files when the Windows
// fonts folder has them, else their metric-compatible packaged faces. With `menu` the faces are
// the standard Helvetica faces (a menu job draws no report). The hooks are left unset.
ZuvFrpPdf createZuvReportPdf(bool menu = false);

// The bytes that stand for one Windows font file (name without extension), read once per process:
// WINDIR\Fonts\<name>.ttf, else the packaged fallback. Throws AppError when neither exists.
QByteArray zuvReportFontBytes(const QString& windowsName);
// Where the packaged faces are looked for, in order: beside the program, the system's Liberation
// and DejaVu folders, and last the DejaVu faces built into the program.
QStringList zuvReportFontFolders();
// Whether the process already holds the bytes for the name.
bool zuvReportFontCached(const QString& windowsName);
// Forgets the bytes read so far; only tests that change the fonts folder need it.
void zuvForgetReportFonts();

} // namespace zuv

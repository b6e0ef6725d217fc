#pragma once

#include "legacy/layout/zuv_pdf_face.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>

namespace zuv {

// Where the exports look for DejaVu Sans, in order: the program's own assets
// (<program folder>/assets/zuv_fonts/DejaVuSans.ttf, then the same path in the Qt resources),
// then the system's font folders (WINDIR/Fonts, the usual Linux folders).
QStringList zuvExportFontCandidates();
// The first candidate that exists; empty when none does.
QString zuvExportFontPath();
// The bytes of the font file; AppError "Font DejaVu Sans nije pronađen." when there is none.
QByteArray zuvExportFontBytes();
// The face of the exports' PDFs, registered once per process.
ZuvPdfFace zuvExportFace();
// DejaVu Sans Bold, found as the regular face is.
ZuvPdfFace zuvExportBoldFace();
// Noto Sans regular and bold, from the program's assets or the system's Noto folders.
std::pair<ZuvPdfFace, ZuvPdfFace> zuvNotoSansFaces();

} // namespace zuv

#pragma once

// RTF files of a document the editor imports and exports (the AOP notes' "Učitaj" and "Sačuvaj").

#include "ui/help/document/zuv_help_json.h"

#include <QString>

namespace zuv {

constexpr qint64 kZuvRtfImportLimit = 2 * 1024 * 1024;

// The document of an RTF file, cleaned and in the editor's layout: UTF-8, else Windows-1250.
// AppError "RTF fajl je veći od 2 MB." over 2 MiB, the reader's text for a file it refuses.
ZuvDocList zuvImportRtf(const QString& path);

// Writes the document as RTF over `path`. An existing file is first copied to path + "." +
// microseconds + ".bak"; the new text goes to a temporary file in the same folder that is renamed
// over the target, so a failed write leaves the old file whole. Gives the backup's path (empty for
// a new file); AppError with the reason otherwise.
QString zuvExportRtf(const QString& path, const ZuvDocList& document);

} // namespace zuv

#pragma once

#include <QString>
#include <QtGlobal>

namespace zuv {

// The preview timing log: where the time of a document's first page goes, from the PDF viewer of
// any window and from the separate preview windows alike, so that one file tells the whole story.

// Appends one record to the preview timing log without making the caller wait.
void zuvPreviewTiming(const QString& phase, qint64 elapsedMs);
// The timing log of this process: "zuv_preview_timing_<pid>.log" in the temporary folder.
QString zuvPreviewTimingPath();

} // namespace zuv

#pragma once

#include "legacy/layout/zuv_frp_pdf.h"

namespace zuv {

// Draws the reports' PDF on a worker thread that shares nothing mutable with the caller: it gets
// copies of the faces, the compiled reports and every picture they need (read first through the
// renderer's picture hook, on the caller's thread), and answers with page numbers and the bytes.
// The caller's thread relays the pages to the renderer's progress hook and asks `cancelled` at
// least every 100 ms; a cancel stops the worker and raises ZuvCancelled. The result equals
// `pdf.render(reports)`.
QByteArray zuvRenderBackground(const ZuvFrpPdf& pdf, const QList<ZuvFrpPrepared>& reports,
                               const ZuvFrpPdf::Cancelled& cancelled);

// The picture names the reports draw, in first-seen order, each once.
QStringList zuvReportPictureNames(const QList<ZuvFrpPrepared>& reports);

} // namespace zuv

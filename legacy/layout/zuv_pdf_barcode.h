#pragma once

#include "legacy/layout/zuv_pdf_face.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace zuv {

enum class ZuvBarcodeKind { Qr, Code39, Code128, Ean13 };

// Draws a barcode in black filling the box, with its human-readable text in the face when asked.
// Throws AppError with the generator's message when the data cannot be encoded.
void zuvPaintBarcode(QPainter& painter, const QRectF& box, ZuvBarcodeKind kind, const QString& data, bool drawText,
                     const ZuvPdfFace& face);

} // namespace zuv

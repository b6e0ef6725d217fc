/*
 * Has zint encode the data into a list of vector shapes and paints them through Qt, scaled to fill
 * the box. Both error checks come before the first drawing call, so a failed barcode leaves the
 * painter untouched.
 */
#include "legacy/layout/zuv_pdf_barcode.h"

#include "legacy/layout/zuv_pdf_text.h"
#include "platform/app_error.h"

#include <QPainter>
#include <memory>
#include <zint.h>

namespace zuv {

namespace {

int symbology(ZuvBarcodeKind kind)
{
    switch (kind) {
    case ZuvBarcodeKind::Qr: return BARCODE_QRCODE;
    case ZuvBarcodeKind::Code39: return BARCODE_CODE39;
    case ZuvBarcodeKind::Code128: return BARCODE_CODE128;
    case ZuvBarcodeKind::Ean13: return BARCODE_EANX;
    }
    // Reached for a value outside the enumeration; the switch itself returns for each named kind.
    return BARCODE_CODE128;
}

// Lets unique_ptr release the symbol through zint's own function, on the throwing paths as well.
struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

void zuvPaintBarcode(QPainter& painter, const QRectF& box, ZuvBarcodeKind kind, const QString& data, bool drawText,
                     const ZuvPdfFace& face)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw AppError(QStringLiteral("Barkod nije formiran: biblioteka zint nije dostupna"));
    symbol->symbology = symbology(kind);
    // The data is handed over as UTF-8, and this mode tells zint to read it so.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = drawText && kind != ZuvBarcodeKind::Qr ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Lower non-zero codes are warnings that still leave a usable symbol. The message is copied
    // into a QString before the symbol is freed.
    if (rc >= ZINT_ERROR)
        throw AppError(QStringLiteral("Barkod nije formiran: ") + QString::fromUtf8(symbol->errtxt));
    const zint_vector* vector = symbol->vector;
    if (!vector || vector->width <= 0 || vector->height <= 0)
        return;
    // The axes scale separately, so the symbol takes the proportions of the box: 100 units across
    // a box of 200 give sx = 2, whatever sy is. A QR code therefore needs a square box to stay
    // square.
    const qreal sx = box.width() / vector->width;
    const qreal sy = box.height() / vector->height;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)
            continue;  // white areas stay unpainted
        painter.drawRect(QRectF(box.left() + r->x * sx, box.top() + r->y * sy, r->width * sx, r->height * sy));
    }
    for (const zint_vector_hexagon* h = vector->hexagons; h; h = h->next) {
        const qreal d = h->diameter;
        painter.drawEllipse(QPointF(box.left() + h->x * sx, box.top() + h->y * sy), d * sx / 2, d * sy / 2);
    }
    for (const zint_vector_circle* c = vector->circles; c; c = c->next) {
        if (c->colour)
            continue;
        painter.drawEllipse(QPointF(box.left() + c->x * sx, box.top() + c->y * sy), c->diameter * sx / 2,
                            c->diameter * sy / 2);
    }
    painter.restore();
    // Without a face the bars are drawn and the text is left out, even if drawText is set.
    if (!face.isNull()) {
        for (const zint_vector_string* s = vector->strings; s; s = s->next) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
            const qreal size = std::max<qreal>(1, s->fsize * sy);
            ZuvTextStyle style;
            style.face = face;
            style.size = size;
            style.wrap = false;
            // For a string 30 wide placed at 100, the left edge is 85 when centred, 100 at start
            // and 70 at end.
            const qreal w = ZuvTextMeasure::width(face, size, text);
            // zint places strings by their baseline centre (halign 0), start (1) or end (2).
            qreal left = box.left() + s->x * sx - w / 2;
            if (s->halign == 1)
                left = box.left() + s->x * sx;
            else if (s->halign == 2)
                left = box.left() + s->x * sx - w;
            const qreal baseline = box.top() + s->y * sy;
            ZuvTextLayout layout(text, style, w + 1);
            // The layout is painted from its top edge while zint gives the baseline, so the ascent
            // is taken off.
            layout.paint(painter, left, baseline - ZuvTextMeasure::ascent(face, size));
        }
    }
}

} // namespace zuv

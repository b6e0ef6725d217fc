#pragma once

#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/layout/zuv_pdf_face.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace zuv {

class ZuvPdfDocument;

// The renderer of a run: turns its compiled reports, FRP and graphic-print alike, into one PDF
// document in output order.
class ZuvFrpPdf
{
public:
    using ImageLookup = std::function<std::optional<QByteArray>(const QString& name)>;
    using PageProgress = std::function<void(int page)>;
    // Asked between rows and pages; true ends the drawing with ZuvCancelled.
    using Cancelled = std::function<bool()>;

    ZuvPdfFace sans;
    ZuvPdfFace sansBold;
    ZuvPdfFace serif;
    ZuvPdfFace serifBold;
    std::optional<ZuvPdfFace> sansItalic;
    std::optional<ZuvPdfFace> sansBoldItalic;
    std::optional<ZuvPdfFace> serifItalic;
    std::optional<ZuvPdfFace> serifBoldItalic;
    ImageLookup imageLookup;
    PageProgress pageProgress;

    // The PDF bytes of the reports. ZuvError with the renderer's texts; a hook's failure passes on.
    QByteArray render(const QList<ZuvFrpPrepared>& reports, const Cancelled& cancelled = {}) const;

    // The renderer with the same faces and no hooks.
    ZuvFrpPdf facesOnly() const;

    // The face of a family, weight and slant; an italic face that is missing falls back to the
    // upright one.
    const ZuvPdfFace& face(bool serifFamily, bool bold, bool italic) const;

    // A numeric setting: nil gives the fallback, a number its value, anything else its text read
    // as a real (ZuvError "Neispravan broj: " when it is none).
    static double number(const ZuvValue& value, double fallback = 0);
};

// Draws one graphic-print report (settings "_XPR", "_FORMAT", "_MARGINS") as pages of the
// document, one page per recorded page that holds an item.
void zuvRenderXpr(ZuvPdfDocument& document, const ZuvFrpPrepared& prepared, const ZuvFrpPdf& pdf);

} // namespace zuv

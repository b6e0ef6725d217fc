/*
 * Draws the free-form pages of a prepared report, where each page is a list of records placed by
 * x, y, w and h. zuvRenderXpr reads the page format, loads the pictures of a page, turns every
 * record into a block according to its kind and hands the laid-out stack to the document for
 * painting. Tables are built as a whole and shrunk until they fit their box; a kind with no branch
 * of its own is drawn as a shape. Absent fields read as nil, which is how the defaults come in. A
 * missing picture, an unknown barcode type or a table that can't fit raises ZuvError.
 */
#include "legacy/layout/zuv_frp_pdf.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_pdf_barcode.h"
#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/layout/zuv_pdf_grouped_header.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace zuv {

namespace {

// Points in a millimetre: 72 / 25.4.
constexpr double kMm = 2.834645669291339;

// A missing key and a value that is not a record both give nil, so callers have one case to test.
ZuvValue field(const ZuvValue& item, const char* key)
{
    if (!item.isRecord())
        return ZuvValue();
    const ZuvValue* v = item.record()->find(QString::fromLatin1(key));
    return v ? *v : ZuvValue();
}

double real(const ZuvValue& item, const char* key, double fallback = 0)
{
    return ZuvFrpPdf::number(field(item, key), fallback);
}

// Anything but an array counts as an empty list. The result refers into the value's own array, so
// something must hold that array for as long as the list is used.
const ZuvList& items(const ZuvValue& value)
{
    static const ZuvList kEmpty;
    return value.isArray() ? value.array()->items : kEmpty;
}

// Looks for words inside the font text in any letter case: "10.Times-Bold" asks for both TIMES and
// BOLD. The last argument is fixed, so "Italic" in a name changes nothing.
const ZuvPdfFace& faceOf(const ZuvFrpPdf& pdf, const QString& font)
{
    const QString upper = font.toUpper();
    return pdf.face(upper.contains(QLatin1String("TIMES")), upper.contains(QLatin1String("BOLD")), false);
}

// The comparison is case-sensitive and unknown codes mean left. Full words count only with `wide`:
// a table cell's "RIGHT" ends up left, while a TEXT item's goes right.
ZuvAlign alignLetter(const QString& code, bool wide)
{
    if (code == QLatin1String("R") || (wide && code == QLatin1String("RIGHT")))
        return ZuvAlign::Right;
    if (code == QLatin1String("C") || (wide && code == QLatin1String("CENTER")))
        return ZuvAlign::Center;
    return ZuvAlign::Left;
}

// A cell with a thin border on every side.
class BorderedCell : public ZuvPdfBlock
{
public:
    explicit BorderedCell(ZuvPdfBlockPtr inner) : m_inner(std::move(inner)) {}
    qreal layout(qreal width) override { return m_inner->layout(width); }
    void paint(QPainter& painter, const QRectF& box) const override
    {
        // The border is drawn after the content so that the content can't cover it. It adds
        // nothing to the height that layout reports.
        m_inner->paint(painter, box);
        painter.save();
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.restore();
    }

private:
    ZuvPdfBlockPtr m_inner;
};

// Table rows one below the other, each row at the height of its tallest cell.
class TableContent : public ZuvPdfBlock
{
public:
    void add(ZuvPdfBlockPtr block) { m_column.add(std::move(block)); }
    qreal layout(qreal width) override { return m_column.layout(width); }
    void paint(QPainter& painter, const QRectF& box) const override { m_column.paint(painter, box); }

private:
    ZuvPdfColumn m_column;
};

// The row's height in text lines, counting line feeds only: a cell "a\nb\nc" makes 3, and an empty
// row still makes 1. Lines that come from wrapping are not counted.
int unitsOf(const ZuvValue& row)
{
    int units = 1;
    for (const ZuvValue& cell : items(row))
        units = std::max(units, int(zuvValueText(cell).count(QLatin1Char('\n'))) + 1);
    return units;
}

// Builds the table at full scale and, when the item has a height, rebuilds it smaller until it
// fits. With a header, the first entry of `rows` counts towards the heights but is not drawn as a
// body row.
ZuvPdfBlockPtr tableBlock(const ZuvValue& item, const ZuvFrpPdf& pdf)
{
    const double w = real(item, "w");
    const double h = real(item, "h");
    const ZuvList& cols = items(field(item, "cols"));
    const ZuvList& rows = items(field(item, "rows"));
    const ZuvValue headerValue = field(item, "header");
    std::unique_ptr<ZuvPdfGroupedHeader> header;
    if (headerValue.isArray()) {
        header = std::make_unique<ZuvPdfGroupedHeader>(headerValue.array()->items);
        // The header is built over the same width list as the body, so both need the same number
        // of columns.
        if (header->columnCount() != int(cols.size()))
            throw ZuvError(QStringLiteral("TABLE: broj kolona zaglavlja nije usklađen"));
    }
    const QString font = zuvValueText(field(item, "font"));
    const ZuvValue headerFontValue = field(item, "headerFont");
    const ZuvValue bodyFontValue = field(item, "bodyFont");
    const bool legacy = zuvTruth(field(item, "legacy"));
    // The size is the part of the font text before the first dot. With `legacy`, a header or body
    // font of its own is scaled by 0.75, so "8.Times" gives 6; the shared font keeps its size.
    auto sizeOf = [&](const ZuvValue& own) {
        const QString text = own.isNil() ? font : zuvValueText(own);
        const double size = ZuvFrpPdf::number(ZuvValue(text.section(QLatin1Char('.'), 0, 0)));
        return (!own.isNil() && legacy) ? size * 0.75 : size;
    };
    const QString headerFont = headerFontValue.isNil() ? font : zuvValueText(headerFontValue);
    const QString bodyFont = bodyFontValue.isNil() ? font : zuvValueText(bodyFontValue);
    const double headerSize = sizeOf(headerFontValue);
    const double bodySize = sizeOf(bodyFontValue);
    const bool fillHeight = zuvTruth(field(item, "fillHeight"));
    const ZuvList& align = items(field(item, "align"));
    const ZuvList& headerAlign = items(field(item, "headerAlign"));

    int total = 0;
    for (const ZuvValue& row : rows)
        total += unitsOf(row);
    // With fillHeight the box height is shared out by text lines. For h = 120 and rows of 1, 1 and
    // 2 lines the unit is 30, and the two-line row gets 60. Zero means no minimum height.
    const double unit = (fillHeight && total > 0) ? h / total : 0;
    const int headerUnits = rows.empty() ? 1 : unitsOf(rows.front());

    double colSum = 0;
    for (const ZuvValue& c : cols)
        colSum += ZuvFrpPdf::number(c);
    QList<qreal> widths;
    // `cols` holds proportions, not points: 1, 1, 2 over w = 200 gives 50, 50, 100. A sum of zero
    // would divide by zero, so the widths become 0.
    for (const ZuvValue& c : cols)
        widths.append(colSum > 0 ? ZuvFrpPdf::number(c) / colSum * w : 0);

    auto value = [&](const QString& text, int column, bool heading, int rowUnits, double scale) -> ZuvPdfBlockPtr {
        QString letter;
        if (heading) {
            // Headings follow headerAlign, or the body's list when that is empty. A column past
            // the end of the list is centred in a heading and left-aligned in the body.
            const ZuvList& list = !headerAlign.empty() ? headerAlign : align;
            letter = size_t(column) < list.size() ? zuvValueText(list[size_t(column)]) : QStringLiteral("C");
            // In a fillHeight table the body's alignment does not carry over to headings.
            if (fillHeight && headerAlign.empty())
                letter = QStringLiteral("C");
        } else {
            letter = size_t(column) < align.size() ? zuvValueText(align[size_t(column)]) : QStringLiteral("L");
        }
        ZuvTextStyle style;
        style.face = faceOf(pdf, heading ? headerFont : bodyFont);
        style.size = (heading ? headerSize : bodySize) * scale;
        style.align = alignLetter(letter, false);
        // Padding shrinks with the text but the minimum height below does not, so fillHeight rows
        // keep their share of the box at every scale.
        const qreal pad = 2 * scale;
        const qreal minHeight = fillHeight ? unit * rowUnits : 0;
        return std::make_shared<ZuvPdfTextBlock>(text, style, ZuvPdfPadding{pad, pad, pad, pad}, minHeight,
                                                 fillHeight ? ZuvVAlign::Center : ZuvVAlign::Top);
    };
    // Each scale needs a fresh set of cells, because size and padding are fixed when a cell is
    // made.
    auto content = [&](double scale) {
        auto block = std::make_shared<TableContent>();
        if (header) {
            auto builder = [&](const QString& title, int column) { return value(title, column, true, headerUnits, scale); };
            block->add(header->build(Qt::black, builder, Qt::white, widths, 0.5));
        }
        // Row 0 is skipped under a header, which has already been added in its place.
        for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
            const ZuvList& cells = items(rows[r]);
            const int rowUnits = unitsOf(rows[r]);
            QList<ZuvPdfBlockPtr> row;
            // The loop runs over the columns, not the cells: a short row gets empty bordered cells
            // and surplus cells are dropped.
            for (int c = 0; c < widths.size(); ++c)
                row.append(std::make_shared<BorderedCell>(
                    value(size_t(c) < cells.size() ? zuvValueText(cells[size_t(c)]) : QString(), c, false, rowUnits, scale)));
            block->add(std::make_shared<ZuvPdfTableRow>(widths, row));
        }
        return block;
    };
    double scale = 1;
    ZuvPdfBlockPtr block = content(scale);
    // Without a positive height there is no limit, and the table stays at full scale.
    if (h > 0) {
        qreal height = block->layout(w);
        // Each turn takes off 5 percent. After eleven turns the scale is about 0.569, still above
        // 0.55, so a twelfth is possible and 0.54 is the smallest scale tried. The 0.1 point of
        // slack keeps rounding in the row heights from forcing a turn.
        while (height > h + 0.1 && scale > 0.55) {
            scale *= 0.95;
            block = content(scale);
            height = block->layout(w);
        }
        // Content that is still too tall is refused rather than cut off or run over what lies
        // below.
        if (height > h + 0.1)
            throw ZuvError(QStringLiteral("TABLE sadržaj ne staje u visinu štampanog obrasca."));
    }
    return block;
}

ZuvPdfBlockPtr shapeBlock(const QString& kind, const ZuvValue& item, QRectF& box)
{
    const double x = real(item, "x"), y = real(item, "y"), w = real(item, "w"), h = real(item, "h");
    // Negative sizes reach left or up from the point: x = 100 and w = -40 give a box from 60 to
    // 100. The minimum of 0.1 keeps a level or upright line from having an empty box.
    box = QRectF(std::min(x, x + w), std::min(y, y + h), std::max(std::abs(w), 0.1), std::max(std::abs(h), 0.1));
    QPen pen(field(item, "color").isNil() ? QColor(Qt::black) : zuvColor(field(item, "color")), real(item, "pen", 1));
    const QString style = zuvValueText(field(item, "style")).toUpper();
    // Qt measures dashes in pen widths, so points are divided by the width: with a pen of 2, DASH
    // becomes {2, 1}, which is 4 and 2 points. A width of zero counts as 1 to avoid dividing by
    // it.
    const qreal pw = pen.widthF() > 0 ? pen.widthF() : 1;
    if (style == QLatin1String("DASH") || style == QLatin1String("DASHED"))
        pen.setDashPattern({4 / pw, 2 / pw});
    else if (style == QLatin1String("DOT") || style == QLatin1String("DOTTED"))
        pen.setDashPattern({1 / pw, 2 / pw});
    const ZuvValue fillValue = field(item, "fill");
    const std::optional<QColor> fill = fillValue.isNil() ? std::nullopt : std::optional<QColor>(zuvColor(fillValue));
    // The box has lost the signs, and a line needs them to choose its diagonal: w = -40 with h =
    // 30 runs from the top right to the bottom left.
    const bool startRight = w < 0, startBottom = h < 0;
    // Captures by value, because the painting happens after this function has returned.
    return std::make_shared<ZuvPdfPaintBlock>(box.height(), [=](QPainter& painter, const QRectF& r) {
        QPainterPath path;
        if (kind == QLatin1String("LINE")) {
            const QPointF from(startRight ? r.right() : r.left(), startBottom ? r.bottom() : r.top());
            const QPointF to(startRight ? r.left() : r.right(), startBottom ? r.top() : r.bottom());
            path.moveTo(from);
            path.lineTo(to);
        } else if (kind == QLatin1String("ELLIPSE")) {
            path.addEllipse(r);
        } else if (kind == QLatin1String("ROUNDRECTANGLE")) {
            // A tenth of the shorter side: a 50 by 20 box gets a radius of 2.
            const qreal radius = 0.1 * std::min(r.width(), r.height());
            path.addRoundedRect(r, radius, radius);
        } else if (kind == QLatin1String("TRIANGLE")) {
            path.moveTo(r.center().x(), r.top());
            path.lineTo(r.bottomRight());
            path.lineTo(r.bottomLeft());
            path.closeSubpath();
        } else {
            // Also the shape for every kind not named above.
            path.addRect(r);
        }
        painter.setPen(pen);
        painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
        if (fill)
            painter.fillPath(path, *fill);
        painter.drawPath(path);
    });
}

} // namespace

// Each page goes through two passes, first the pictures and then the blocks, so a missing picture
// stops the work before the page is reported or built. A page without items adds nothing to the
// document.
void zuvRenderXpr(ZuvPdfDocument& document, const ZuvFrpPrepared& prepared, const ZuvFrpPdf& pdf)
{
    const ZuvList& format = items(prepared.setting(QStringLiteral("_FORMAT")));
    const ZuvList& margins = items(prepared.setting(QStringLiteral("_MARGINS")));
    // A list that is too short falls back entry by entry, so a format with only a width still gets
    // the default height.
    auto num = [](const ZuvList& list, size_t i, double fallback) {
        return i < list.size() ? ZuvFrpPdf::number(list[i], fallback) : fallback;
    };
    ZuvPdfPageSpec spec;
    // The defaults are 210 by 297 mm in points.
    spec.size = QSizeF(num(format, 0, 595.275590551181), num(format, 1, 841.8897637795275));
    // The setting lists left, right, top, bottom in millimetres, while QMarginsF takes left, top,
    // right, bottom; hence the indexes 0, 2, 1, 3.
    spec.margins = QMarginsF(num(margins, 0, 12) * kMm, num(margins, 2, 8) * kMm, num(margins, 1, 12) * kMm,
                             num(margins, 3, 8) * kMm);
    const QRectF content = spec.content();
    for (const ZuvValue& page : items(prepared.setting(QStringLiteral("_XPR")))) {
        const ZuvList& pageItems = items(page);
        if (pageItems.empty())
            continue;
        // Keyed by the item's place in the page, which is how the second pass finds the picture
        // again.
        QHash<int, QImage> images;
        for (size_t i = 0; i < pageItems.size(); ++i) {
            const ZuvValue& item = pageItems[i];
            if (zuvValueText(field(item, "kind")) != QLatin1String("PIC"))
                continue;
            const QString file = zuvValueText(field(item, "file"));
            std::optional<QByteArray> bytes = pdf.imageLookup ? pdf.imageLookup(file) : std::nullopt;
            QImage image = bytes ? QImage::fromData(*bytes) : QImage();
            // Bytes that can't be decoded as an image end in the same error as a picture that was
            // not found.
            if (image.isNull())
                throw ZuvError(QStringLiteral("Slika nije pronađena: ") + file);
            images.insert(int(i), image);
        }
        if (pdf.pageProgress)
            pdf.pageProgress(document.pageCount() + 1);
        auto stack = std::make_shared<ZuvPdfStack>(content.height(), true);
        for (size_t i = 0; i < pageItems.size(); ++i) {
            const ZuvValue& item = pageItems[i];
            const QString kind = zuvValueText(field(item, "kind"));
            const double x = real(item, "x"), y = real(item, "y"), w = real(item, "w"), h = real(item, "h");
            if (kind == QLatin1String("TEXT")) {
                const QString text = zuvValueText(field(item, "text"));
                ZuvTextStyle style;
                style.face = faceOf(pdf, zuvValueText(field(item, "font")));
                style.size = real(item, "size", 10);
                const ZuvValue wrap = field(item, "wrap");
                // Only an explicit logical false turns wrapping off; nil or a value of another
                // type leaves it on.
                style.wrap = !(wrap.isLogical() && !wrap.logical());
                if (!style.wrap && !text.isEmpty()) {
                    qreal widest = 0;
                    for (const QString& line : text.split(QLatin1Char('\n')))
                        widest = std::max(widest, ZuvTextMeasure::width(style.face, style.size, line));
                    // Unwrapped text that is too wide gets a smaller font instead: size 10 with a
                    // widest line of 200 in a box of 150 becomes 7.5. Text that fits is never
                    // enlarged.
                    if (widest > w && widest > 0)
                        style.size = style.size * w / widest;
                }
                const ZuvValue colour = field(item, "color");
                style.color = colour.isNil() ? QColor(Qt::black) : zuvColor(colour);
                style.align = alignLetter(zuvValueText(field(item, "align")).toUpper(), true);
                stack->add({x, y, w, std::make_shared<ZuvPdfTextBlock>(text, style), 0, -1});
            } else if (kind == QLatin1String("PIC")) {
                // A negative size only loses its sign here and the corner stays at x, y, whereas a
                // shape's box is moved.
                stack->add({x, y, std::abs(w), zuvPdfImageBlock(images.value(int(i)), std::abs(h)), 0, -1});
            } else if (kind == QLatin1String("BARCODE")) {
                const QString type = zuvValueText(field(item, "type")).toUpper();
                ZuvBarcodeKind barcode;
                if (type == QLatin1String("QR"))
                    barcode = ZuvBarcodeKind::Qr;
                else if (type == QLatin1String("CODE39") || type == QLatin1String("STANDARD39"))
                    barcode = ZuvBarcodeKind::Code39;
                else if (type == QLatin1String("EAN13"))
                    barcode = ZuvBarcodeKind::Ean13;
                else if (type == QLatin1String("CODE128"))
                    barcode = ZuvBarcodeKind::Code128;
                else
                    throw ZuvError(QStringLiteral("Nepodržan barkod ") + type);
                const QString data = zuvValueText(field(item, "data"));
                const bool drawText = zuvTruth(field(item, "drawText"));
                const ZuvPdfFace face = pdf.sans;
                // The block paints after this turn of the loop is over, so it keeps its own copies
                // of the data and the face.
                auto block = std::make_shared<ZuvPdfPaintBlock>(std::abs(h), [=](QPainter& painter, const QRectF& box) {
                    zuvPaintBarcode(painter, box, barcode, data, drawText, face);
                });
                stack->add({x, y, std::abs(w), block, real(item, "rotation"), -1});
            } else if (kind == QLatin1String("TABLE")) {
                stack->add({x, y, w, tableBlock(item, pdf), 0, -1});
            } else {
                QRectF box;
                // Has to run before the next line, because it fills in `box`.
                ZuvPdfBlockPtr block = shapeBlock(kind, item, box);
                stack->add({box.left(), box.top(), box.width(), block, 0, -1});
            }
        }
        // Layout comes before the page is handed over, as the callback below only paints. The
        // callback shares ownership of the stack, which keeps the blocks alive after this turn.
        stack->layout(content.width());
        document.addPage(spec, [stack, content](QPainter& painter) { stack->paint(painter, content); });
    }
}

} // namespace zuv

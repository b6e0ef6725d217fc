#include "app/export/zuv_pdf_table_writer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace zuv {

namespace {

constexpr qreal kEpsilon = 1e-6;
// Rows of a table looked at when its columns are sized by their content.
constexpr qsizetype kMeasuredRows = 200;
// Pages between two clean-ups of the measured text widths, which would grow with every new text.
constexpr int kPagesPerCacheClear = 16;

// The grid is drawn in the text's colour, so that the page never switches pens between a row's
// texts and its lines (each switch is written into the page).
const QPen& gridPen()
{
    static const QPen pen = [] {
        QPen p(QColor(Qt::black));
        p.setWidthF(0.4);
        return p;
    }();
    return pen;
}

// The text cut with an ellipsis so that it fits the width.
QString elided(const ZuvPdfFace& face, qreal size, QString text, qreal width)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (ZuvTextMeasure::width(face, size, text) <= width + kEpsilon)
        return text;
    const QString dots = QStringLiteral("…");
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (ZuvTextMeasure::width(face, size, text.left(mid) + dots) <= width + kEpsilon)
            low = mid;
        else
            high = mid - 1;
    }
    return low == 0 ? QString() : text.left(low) + dots;
}

} // namespace

QList<qreal> zuvPdfScaledWidths(const QList<qreal>& weights, qreal width)
{
    qreal total = 0;
    for (qreal w : weights)
        total += w;
    QList<qreal> widths;
    widths.reserve(weights.size());
    for (qreal w : weights)
        widths.append(total > 0 ? width * w / total : width / weights.size());
    return widths;
}

QList<qreal> zuvPdfMeasuredWeights(const ZuvPdfFace& face, qreal size, qreal inset, const QStringList& headers,
                                  const std::function<QStringList(qsizetype)>& row, qsizetype rows)
{
    QList<qreal> weights;
    for (const QString& header : headers)
        weights.append(ZuvTextMeasure::width(face, size, header));
    const qsizetype sample = std::min(rows, kMeasuredRows);
    for (qsizetype r = 0; r < sample; ++r) {
        const QStringList cells = row(r);
        for (qsizetype c = 0; c < weights.size() && c < cells.size(); ++c)
            weights[c] = std::max(weights[c], ZuvTextMeasure::width(face, size, cells[c]));
    }
    // A very long text does not take the whole page: it wraps instead.
    for (qreal& w : weights)
        w = std::clamp(w, qreal(12), qreal(260)) + 2 * inset;
    return weights;
}

struct ZuvPdfTableWriter::Impl
{
    ZuvPdfFace face;
    QSizeF page;
    qreal margin = 0;
    qreal footerSize = 8;
    std::function<void()> checkpoint;

    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int pages = 0;
    QList<ZuvPdfHeaderLine> header;
    qreal bodyTop = 0;
    qreal bodyBottom = 0;
    qreal y = 0;

    bool inTable = false;
    QList<std::pair<ZuvPdfRowStyle, QStringList>> headerRows;
    ZuvPdfRowStyle body;
    qreal runTop = -1;  // top of the body rows drawn on this page, for their vertical lines
    QList<QLineF> pendingLines; // row edges of this page, drawn in one call
    qsizetype rowsAdded = 0;

    qreal left() const { return margin; }
    qreal width() const { return page.width() - 2 * margin; }
    qreal lineHeight(qreal size) const { return ZuvTextMeasure::lineHeight(face, size); }

    void paintText(const QString& text, qreal size, ZuvAlign align, qreal x, qreal top, qreal w)
    {
        ZuvTextStyle style;
        style.face = face;
        style.size = size;
        style.align = align;
        ZuvTextLayout(text, style, w).paint(painter, x, top);
    }

    void usePen()
    {
        if (painter.pen() != gridPen())
            painter.setPen(gridPen());
    }

    void flushVerticals()
    {
        if (runTop >= 0 && y > runTop + kEpsilon) {
            qreal x = left();
            pendingLines.append(QLineF(x, runTop, x, y));
            for (qreal w : body.widths) {
                x += w;
                pendingLines.append(QLineF(x, runTop, x, y));
            }
        }
        runTop = -1;
        if (!pendingLines.isEmpty()) {
            usePen();
            painter.drawLines(pendingLines);
            pendingLines.clear();
        }
    }

    void newPage()
    {
        flushVerticals();
        if (pages > 0)
            writer->newPage();
        ++pages;
        if (pages % kPagesPerCacheClear == 0)
            ZuvTextMeasure::clearCache();
        qreal top = margin;
        for (const ZuvPdfHeaderLine& line : header) {
            if (line.text.isEmpty())
                continue;
            paintText(line.text, line.size, ZuvAlign::Left, left(), top, width());
            top += lineHeight(line.size) + 2;
        }
        bodyTop = top > margin ? top + 6 : margin;
        const qreal footerLine = lineHeight(footerSize);
        const qreal footerTop = page.height() - margin - footerLine;
        paintText(QStringLiteral("Strana ") + QString::number(pages), footerSize, ZuvAlign::Right, left(), footerTop,
                  width());
        bodyBottom = footerTop - 4;
        y = bodyTop;
        if (inTable) {
            for (const auto& [style, cells] : headerRows)
                paintRow(style, cells, true);
            runTop = y;
        }
    }

    struct LaidOut
    {
        QList<ZuvTextLayout> cells;
        qreal height = 0;
    };

    LaidOut layoutRow(const ZuvPdfRowStyle& style, const QStringList& cells) const
    {
        LaidOut out;
        const qreal line = lineHeight(style.size);
        out.height = style.fixedHeight > 0 ? style.fixedHeight : line + 2 * style.inset;
        for (qsizetype i = 0; i < style.widths.size(); ++i) {
            const qreal inner = std::max<qreal>(1, style.widths[i] - 2 * style.inset);
            ZuvTextStyle text;
            text.face = face;
            text.size = style.size;
            text.align = i < style.alignments.size() ? style.alignments[i] : ZuvAlign::Left;
            const QString value = i < cells.size() ? cells[i] : QString();
            if (style.fixedHeight > 0) {
                text.wrap = false;
                out.cells.append(ZuvTextLayout(elided(face, style.size, value, inner), text, inner));
            } else {
                out.cells.append(ZuvTextLayout(value, text, inner));
                out.height = std::max(out.height, out.cells.last().height() + 2 * style.inset);
            }
        }
        return out;
    }

    // Draws one row at the cursor; `boxed` rows (headers) draw their own vertical lines.
    void paintRow(const ZuvPdfRowStyle& style, const QStringList& cells, bool boxed)
    {
        paintLaidOut(style, layoutRow(style, cells), boxed);
    }

    void paintLaidOut(const ZuvPdfRowStyle& style, const LaidOut& row, bool boxed)
    {
        qreal total = 0;
        for (qreal w : style.widths)
            total += w;
        if (style.fill)
            painter.fillRect(QRectF(left(), y, total, row.height), *style.fill);
        {
            ZuvGlyphBatch batch(painter);
            qreal x = left();
            for (qsizetype i = 0; i < row.cells.size(); ++i) {
                const qreal free = row.height - 2 * style.inset - row.cells[i].height();
                const qreal top = y + style.inset + (style.fixedHeight > 0 ? std::max<qreal>(0, free / 2) : 0);
                row.cells[i].paint(painter, x + style.inset, top);
                x += style.widths[i];
            }
        }
        if (boxed || runTop < 0 || std::abs(runTop - y) < kEpsilon)
            pendingLines.append(QLineF(left(), y, left() + total, y));
        pendingLines.append(QLineF(left(), y + row.height, left() + total, y + row.height));
        if (boxed) {
            qreal x = left();
            pendingLines.append(QLineF(x, y, x, y + row.height));
            for (qreal w : style.widths) {
                x += w;
                pendingLines.append(QLineF(x, y, x, y + row.height));
            }
        }
        y += row.height;
    }

    qreal rowHeight(const ZuvPdfRowStyle& style, const QStringList& cells) const
    {
        return layoutRow(style, cells).height;
    }
};

ZuvPdfTableWriter::ZuvPdfTableWriter(ZuvPdfFace face, QSizeF pageSize, qreal margin, qreal footerSize,
                                     std::function<void()> checkpoint)
    : d(std::make_unique<Impl>())
{
    d->face = std::move(face);
    d->page = pageSize;
    d->margin = margin;
    d->footerSize = footerSize;
    d->checkpoint = std::move(checkpoint);
    d->buffer.open(QIODevice::WriteOnly);
    d->writer = std::make_unique<QPdfWriter>(&d->buffer);
    d->writer->setResolution(72);
    d->writer->setCreator(QString());
    d->writer->setTitle(QString());
    d->writer->setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(), QPageLayout::Point, QMarginsF()));
    d->painter.begin(d->writer.get());
}

ZuvPdfTableWriter::~ZuvPdfTableWriter()
{
    if (d->painter.isActive())
        d->painter.end();
}

qreal ZuvPdfTableWriter::contentWidth() const
{
    return d->width();
}

const ZuvPdfFace& ZuvPdfTableWriter::face() const
{
    return d->face;
}

int ZuvPdfTableWriter::pageCount() const
{
    return d->pages;
}

void ZuvPdfTableWriter::startSection(const QList<ZuvPdfHeaderLine>& header)
{
    if (d->inTable)
        endTable();
    d->header = header;
    d->newPage();
}

void ZuvPdfTableWriter::addText(const QString& text, qreal size, qreal spaceBefore, qreal spaceAfter)
{
    if (d->pages == 0)
        d->newPage();
    ZuvTextStyle style;
    style.face = d->face;
    style.size = size;
    const ZuvTextLayout layout(text, style, d->width());
    if (d->y + spaceBefore + layout.height() > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->y += spaceBefore;
    layout.paint(d->painter, d->left(), d->y);
    d->y += layout.height() + spaceAfter;
}

void ZuvPdfTableWriter::startTable(const QList<std::pair<ZuvPdfRowStyle, QStringList>>& headerRows,
                                   const ZuvPdfRowStyle& body)
{
    if (d->inTable)
        endTable();
    if (d->pages == 0)
        d->newPage();
    d->headerRows = headerRows;
    d->body = body;
    qreal needed = d->rowHeight(body, {});
    for (const auto& [style, cells] : headerRows)
        needed += d->rowHeight(style, cells);
    d->inTable = true;
    if (d->y + needed > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon) {
        d->newPage();  // draws the header rows
        return;
    }
    for (const auto& [style, cells] : headerRows)
        d->paintRow(style, cells, true);
    d->runTop = d->y;
}

void ZuvPdfTableWriter::addRow(const QStringList& cells)
{
    if (d->checkpoint && (d->rowsAdded & 63) == 0)
        d->checkpoint();
    ++d->rowsAdded;
    if (!d->inTable)
        startTable({}, d->body);
    const Impl::LaidOut row = d->layoutRow(d->body, cells);
    if (d->y + row.height > d->bodyBottom + kEpsilon && d->y > d->runTop + kEpsilon)
        d->newPage();
    if (d->runTop < 0)
        d->runTop = d->y;
    d->paintLaidOut(d->body, row, false);
}

void ZuvPdfTableWriter::endTable()
{
    d->flushVerticals();
    d->inTable = false;
    d->headerRows.clear();
    d->y += 4;
}

QByteArray ZuvPdfTableWriter::finish()
{
    if (d->inTable)
        endTable();
    if (d->pages == 0)
        d->newPage();
    d->flushVerticals();
    d->painter.end();
    d->buffer.close();
    return d->buffer.data();
}

} // namespace zuv

/*
 * Arranges blocks on pages and writes them out as a PDF measured in points. addFlow splits a body
 * into placements at once, with a provisional page total; save builds the headers and footers
 * again with the final total, paints each page and then patches the font names in the finished
 * bytes. Blocks remember the result of layout for paint, so layout has to run first, and a block
 * used twice keeps the result of its latest layout.
 */
#include "legacy/layout/zuv_pdf_document.h"

#include "platform/app_error.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace zuv {

namespace {

// The PDF writer embeds subsets of the fonts and tags their FontName ("ABCDEF+Name") but leaves
// BaseFont untagged, so readers take the fonts for whole ones. The tag is put in front of the
// BaseFont names too, and the cross-reference table follows the moved objects.
QByteArray withSubsetFontNames(const QByteArray& pdf)
{
    static const QRegularExpression tagged(QStringLiteral("/FontName /([A-Z]{6})\\+([^\\s/<>\\[\\]()]+)"));
    QHash<QByteArray, QByteArray> tagOf;
    // Latin-1 maps each byte to one character, so the pattern can run over a file that also holds
    // binary data.
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = tagged.globalMatch(latin); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray name = m.captured(2).toLatin1();
        if (!tagOf.contains(name))
            tagOf.insert(name, m.captured(1).toLatin1() + '+');
    }
    // Finds the line break before the keyword. The table therefore starts at xref + 1, and its
    // first line after the keyword at xref + 6.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    if (tagOf.isEmpty() || xref < 0)
        return pdf;
    // Names outside streams only: a font file's bytes may hold anything.
    QList<std::pair<qsizetype, QByteArray>> inserts;
    static const QByteArray key = "/BaseFont /";
    qsizetype at = 0;
    while (at < xref) {
        const qsizetype stream = pdf.indexOf("stream\n", at);
        const qsizetype end = stream < 0 || stream > xref ? xref : stream;
        // Goes forward through the part before the next stream. The insert positions thus come out
        // in ascending order, which the copying below depends on.
        for (qsizetype k = pdf.indexOf(key, at); k >= 0 && k < end; k = pdf.indexOf(key, k + 1)) {
            const qsizetype nameStart = k + key.size();
            qsizetype nameEnd = nameStart;
            while (nameEnd < end && !QByteArrayView(" \n\r\t/<>[]()").contains(pdf.at(nameEnd)))
                ++nameEnd;
            if (const auto tag = tagOf.constFind(pdf.mid(nameStart, nameEnd - nameStart)); tag != tagOf.constEnd())
                inserts.append({nameStart, *tag});
        }
        if (end == xref)
            break;
        const qsizetype closing = pdf.indexOf("endstream", stream + 7);
        if (closing < 0)
            return pdf;
        // Steps over the nine letters of endstream; otherwise its tail would match the search for
        // the next stream.
        at = closing + 9;
    }
    if (inserts.isEmpty())
        return pdf;
    // Adds up the tags inserted before an offset. With 7-byte tags at 100 and 500, offset 300
    // moves to 307 and 600 to 614.
    const auto shiftAt = [&inserts](qsizetype offset) {
        qsizetype shift = 0;
        for (const auto& [position, text] : inserts)
            shift += position < offset ? text.size() : 0;
        return shift;
    };
    QByteArray out;
    out.reserve(pdf.size() + inserts.size() * 7);
    qsizetype from = 0;
    for (const auto& [position, text] : inserts) {
        out.append(pdf.constData() + from, position - from);
        out.append(text);
        from = position;
    }
    // The table: "xref", "0 N", then N entries of 20 bytes "oooooooooo ggggg n \n".
    const qsizetype tableLine = xref + 6;
    const qsizetype firstEntry = pdf.indexOf('\n', tableLine) + 1;
    // The first line must consist of two numbers, of which the second is the entry count. Any
    // other form gives -1, and the document is returned unchanged.
    const QList<QByteArray> head = pdf.mid(tableLine, firstEntry - tableLine - 1).trimmed().split(' ');
    const qsizetype count = head.size() == 2 ? head[1].toLongLong() : -1;
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // Keeps the entry loop and the copy of the trailer inside the data. A failed search for the
    // line break gives firstEntry 0, which is caught here too.
    if (count < 0 || firstEntry <= 0 || startxref < 0 || firstEntry + count * 20 > startxref)
        return pdf;
    out.append(pdf.constData() + from, firstEntry - from);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray entry = pdf.mid(firstEntry + i * 20, 20);
        // Ten digits, a blank, five digits and a blank put the type letter at index 17. Entries
        // marked n hold byte offsets and are moved; the others are copied as they are.
        if (entry.size() == 20 && entry.at(17) == 'n') {
            const qsizetype offset = entry.left(10).toLongLong();
            // Padded back to ten digits, since the entries have a fixed length and readers find
            // them by multiplication.
            entry.replace(0, 10, QByteArray::number(offset + shiftAt(offset)).rightJustified(10, '0'));
        }
        out.append(entry);
    }
    out.append(pdf.constData() + firstEntry + count * 20, startxref - (firstEntry + count * 20));
    // The table itself has moved by all the inserted tags, as they lie before it, so its start is
    // written anew.
    out.append("startxref\n" + QByteArray::number(xref + 1 + shiftAt(xref + 1)) + " \n%%EOF\n");
    return out;
}

} // namespace

ZuvPdfTextBlock::ZuvPdfTextBlock(QString text, ZuvTextStyle style, ZuvPdfPadding padding, qreal minHeight,
                                 ZuvVAlign valign)
    : m_text(std::move(text))
    , m_style(std::move(style))
    , m_padding(padding)
    , m_minHeight(minHeight)
    , m_valign(valign)
{}

qreal ZuvPdfTextBlock::layout(qreal width)
{
    const qreal inner = std::max<qreal>(0, width - m_padding.left - m_padding.right);
    m_layout = ZuvTextLayout(m_text, m_style, inner);
    // The minimum applies to the whole box with padding: text of 10 with 2 above and below and a
    // minimum of 20 gives 20.
    m_height = std::max(m_minHeight, m_layout.height() + m_padding.top + m_padding.bottom);
    return m_height;
}

void ZuvPdfTextBlock::paint(QPainter& painter, const QRectF& box) const
{
    const qreal textHeight = m_layout.height();
    // In a box of 40 with 5 above and below and text of 10, 20 are free: centred text moves down
    // 10, bottom text 20. Text taller than the box stays at the top padding because negative space
    // counts as zero.
    const qreal free = box.height() - m_padding.top - m_padding.bottom - textHeight;
    qreal top = box.top() + m_padding.top;
    if (m_valign == ZuvVAlign::Center)
        top += std::max<qreal>(0, free / 2);
    else if (m_valign == ZuvVAlign::Bottom)
        top += std::max<qreal>(0, free);
    m_layout.paint(painter, box.left() + m_padding.left, top);
}

ZuvPdfPaintBlock::ZuvPdfPaintBlock(qreal height, Painter painter)
    : m_height(height)
    , m_painter(std::move(painter))
{}

void ZuvPdfPaintBlock::paint(QPainter& painter, const QRectF& box) const
{
    if (m_painter) {
        // The function may change pen, brush or transform, and the blocks after it must not
        // inherit that. An empty function draws nothing, but the block still takes up its height.
        const ZuvPainterStateSaver saved(painter);
        m_painter(painter, box);
    }
}

qreal ZuvPdfColumn::layout(qreal width)
{
    // Cleared so that layout can be repeated. paint reads the heights by block index, so a block
    // added later needs a new layout first.
    m_heights.clear();
    qreal total = 0;
    for (const ZuvPdfBlockPtr& block : m_blocks) {
        const qreal h = block->layout(width);
        m_heights.append(h);
        total += h;
    }
    return total;
}

void ZuvPdfColumn::paint(QPainter& painter, const QRectF& box) const
{
    qreal y = box.top();
    for (int i = 0; i < m_blocks.size(); ++i) {
        m_blocks[i]->paint(painter, QRectF(box.left(), y, box.width(), m_heights[i]));
        y += m_heights[i];
    }
}

ZuvPdfStack::ZuvPdfStack(std::optional<qreal> height, bool clip)
    : m_fixedHeight(height)
    , m_clip(clip)
{}

// The offered width is ignored because each child brings its own.
qreal ZuvPdfStack::layout(qreal)
{
    m_heights.clear();
    qreal bottom = 0;
    for (const Child& child : m_children) {
        qreal h = child.block->layout(child.width);
        // A negative height stands for the child's natural one. The child is laid out in both
        // cases, since its paint needs the result.
        if (child.height >= 0)
            h = child.height;
        m_heights.append(h);
        bottom = std::max(bottom, child.y + h);
    }
    // Without a fixed height the lowest edge counts: children at 10 with height 20 and at 5 with
    // height 40 give 45.
    m_height = m_fixedHeight ? *m_fixedHeight : bottom;
    return m_height;
}

void ZuvPdfStack::paint(QPainter& painter, const QRectF& box) const
{
    const ZuvPainterStateSaver saved(painter);
    // Intersecting keeps a clip set further out, such as the one around a block split between
    // pages.
    if (m_clip)
        painter.setClipRect(box, Qt::IntersectClip);
    for (int i = 0; i < m_children.size(); ++i) {
        const Child& child = m_children[i];
        const QRectF rect(box.left() + child.x, box.top() + child.y, child.width, m_heights[i]);
        if (child.rotation != 0) {
            // Restored after each child, so that one child's turn does not carry over to the next.
            const ZuvPainterStateSaver turned(painter);
            const QPointF centre = rect.center();
            // Moving the origin to the centre and back makes the child turn in place.
            painter.translate(centre);
            // Positive angles turn counter-clockwise on the page; Qt's y axis points down.
            painter.rotate(-child.rotation);
            painter.translate(-centre);
            child.block->paint(painter, rect);
        } else {
            child.block->paint(painter, rect);
        }
    }
}

ZuvPdfTableRow::ZuvPdfTableRow(QList<qreal> widths, QList<ZuvPdfBlockPtr> cells, Lines lines)
    : m_widths(std::move(widths))
    , m_cells(std::move(cells))
    , m_lines(std::move(lines))
{}

qreal ZuvPdfTableRow::layout(qreal)
{
    m_height = 0;
    // Stops at the shorter of the two lists, as the other loops over the cells do, so a cell
    // without a width is neither measured nor painted.
    for (int i = 0; i < m_cells.size() && i < m_widths.size(); ++i)
        m_height = std::max(m_height, m_cells[i]->layout(m_widths[i]));
    return m_height;
}

// The complete painting for a row used on its own. save calls the two halves separately to join
// the vertical lines of neighbouring rows.
void ZuvPdfTableRow::paint(QPainter& painter, const QRectF& box) const
{
    paintWithoutVerticals(painter, box);
    for (const auto& [x, pen] : verticals()) {
        painter.setPen(pen);
        painter.drawLine(QLineF(box.left() + x, box.top(), box.left() + x, box.top() + m_height));
    }
}

// Positions are relative to the row's left edge. Widths 50, 30 and 20 give outer lines at 0 and
// 100 and inner ones at 50 and 80. The order is fixed because save compares two rows entry by
// entry.
QList<std::pair<qreal, QPen>> ZuvPdfTableRow::verticals() const
{
    QList<std::pair<qreal, QPen>> result;
    qreal right = 0;
    for (int i = 0; i < m_cells.size() && i < m_widths.size(); ++i)
        right += m_widths[i];
    if (m_lines.outer) {
        result.append({0, *m_lines.outer});
        result.append({right, *m_lines.outer});
    }
    if (m_lines.inner) {
        qreal edge = 0;
        for (int i = 0; i + 1 < m_cells.size() && i + 1 < m_widths.size(); ++i) {
            edge += m_widths[i];
            result.append({edge, *m_lines.inner});
        }
    }
    return result;
}

void ZuvPdfTableRow::paintWithoutVerticals(QPainter& painter, const QRectF& box) const
{
    qreal x = box.left();
    {
        // The inner scope ends the batch before the horizontal lines are drawn.
        ZuvGlyphBatch batch(painter);
        for (int i = 0; i < m_cells.size() && i < m_widths.size(); ++i) {
            // Every cell gets the height of the tallest one, so vertical alignment works across
            // the whole row.
            m_cells[i]->paint(painter, QRectF(x, box.top(), m_widths[i], m_height));
            x += m_widths[i];
        }
    }
    const qreal right = x;
    if (m_lines.top) {
        painter.setPen(*m_lines.top);
        painter.drawLine(QLineF(box.left(), box.top(), right, box.top()));
    }
    if (m_lines.bottom) {
        painter.setPen(*m_lines.bottom);
        painter.drawLine(QLineF(box.left(), box.top() + m_height, right, box.top() + m_height));
    }
}

QRectF ZuvPdfPageSpec::content() const
{
    return QRectF(margins.left(), margins.top(), size.width() - margins.left() - margins.right(),
                  size.height() - margins.top() - margins.bottom());
}

namespace {

// One visible piece of a block. A block of 1000 on pages with 700 free gives two: offset 0 with
// height 700, then offset 700 with height 300, both with full 1000.
struct Placement
{
    ZuvPdfBlockPtr block;
    qreal y = 0;          // top within the body area
    qreal offset = 0;     // how much of the block earlier pages showed
    qreal height = 0;     // visible height on this page
    qreal full = 0;       // the block's whole height
};

// Shared by all pages of one flow, so the header and footer functions live until save calls them.
struct FlowState
{
    ZuvPdfFlow flow;
};

struct Page
{
    ZuvPdfPageSpec spec;
    std::shared_ptr<FlowState> flow;  // null for a page painted by a function
    qreal bodyTop = 0;                // within the content, below the header of the first pass
    QList<Placement> placements;
    std::function<void(QPainter&)> paint;
};

// Absorbs the rounding of summed heights, so that a block that fits exactly is not pushed to the
// next page.
constexpr qreal kEpsilon = 1e-6;

} // namespace

struct ZuvPdfDocument::Impl
{
    QList<Page> pages;
};

ZuvPdfDocument::ZuvPdfDocument()
    : d(std::make_unique<Impl>())
{}

ZuvPdfDocument::~ZuvPdfDocument() = default;

int ZuvPdfDocument::pageCount() const
{
    return int(d->pages.size());
}

// The function is kept and runs in save, so whatever it refers to must live until then.
void ZuvPdfDocument::addPage(const ZuvPdfPageSpec& page, std::function<void(QPainter&)> paint)
{
    Page p;
    p.spec = page;
    p.paint = std::move(paint);
    d->pages.append(std::move(p));
}

void ZuvPdfDocument::addFlow(ZuvPdfFlow flow)
{
    auto state = std::make_shared<FlowState>();
    state->flow = std::move(flow);
    const ZuvPdfFlow& f = state->flow;
    const QRectF content = f.page.content();
    const qreal width = content.width();

    int index = 0;          // next body item
    qreal offset = 0;       // part of the item already shown (split rows)
    ZuvPdfBlockPtr pending; // the built block of the item in progress
    qreal pendingHeight = 0;
    // The test comes at the end, so an empty body still yields one page with its header and
    // footer.
    do {
        Page page;
        page.spec = f.page;
        page.flow = state;
        const int number = int(d->pages.size()) + 1;
        // The total is not known yet, so the page number stands in for it. The height measured
        // here fixes where the body begins, so header and footer must come out equally high with
        // the final total.
        const qreal headerHeight = f.header ? f.header(number, number)->layout(width) : 0;
        const qreal footerHeight = f.footer ? f.footer(number, number)->layout(width) : 0;
        const qreal avail = content.height() - headerHeight - footerHeight;
        // Without room for the body, no item could be placed and the loop would not advance.
        if (avail <= kEpsilon)
            throw AppError(QStringLiteral("Zaglavlje i podnožje stranice ne ostavljaju mesta za sadržaj"));
        page.bodyTop = headerHeight;
        qreal y = 0;
        // The page is appended before its blocks are built, so that a lazy block sees it counted.
        d->pages.append(page);
        // Placements must go to the stored page, as the local one was copied by the append.
        Page& current = d->pages.last();
        while (index < f.body.size()) {
            // Runs at items 0, 64, 128 and so on, which keeps the cost of the callback low in long
            // bodies.
            if (f.checkpoint && (index & 63) == 0)
                f.checkpoint();
            const ZuvPdfFlow::Item& item = f.body[index];
            if (!pending) {
                // A lazy item receives the number of the page it is being tried on, so its content
                // may depend on that page.
                pending = item.block ? item.block : item.lazy(number, int(d->pages.size()));
                pendingHeight = pending->layout(width);
            }
            // The gap is left out at the top of a page and before the remainder of a split block.
            const qreal gap = (y > 0 && offset == 0) ? item.gapBefore : 0;
            const qreal rest = pendingHeight - offset;
            if (y + gap + rest <= avail + kEpsilon) {
                current.placements.append({pending, y + gap, offset, rest, pendingHeight});
                y += gap + rest;
                ++index;
                offset = 0;
                pending.reset();
                continue;
            }
            // Something already stands on this page, so the item starts on the next one. A
            // ready-made block stays pending and keeps its measured height.
            if (y > kEpsilon) {
                if (!item.block)
                    pending.reset();  // built again for the page it lands on
                break;
            }
            // The page is still empty here, so an item that must stay whole would not fit on the
            // next one either.
            if (!item.splittable)
                throw AppError(QStringLiteral("Blok sadržaja je viši od stranice"));
            // Taller than a whole page: show the part that fits and go on with the rest.
            current.placements.append({pending, 0, offset, avail, pendingHeight});
            // The index stays, so the next page resumes the same built block. A height of 1500
            // with 700 free is shown from 0, 700 and 1400; the last 100 fit, and the next item
            // follows below them.
            offset += avail;
            break;
        }
    } while (index < f.body.size());
}

QByteArray ZuvPdfDocument::save(const std::function<void()>& checkpoint)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A document without pages gets one empty A4 sheet, which also gives the code below a first
    // page to set the layout from.
    if (d->pages.isEmpty()) {
        Page blank;
        blank.spec = {QSizeF(595.275590551181, 841.8897637795275), QMarginsF()};
        blank.paint = [](QPainter&) {};
        d->pages.append(blank);
    }
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, the unit used by all sizes and margins
    // here.
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
    // The writer gets no margins, so the painter's origin is the corner of the sheet; the margins
    // are applied through content().
    auto layoutOf = [](const Page& page) {
        return QPageLayout(QPageSize(page.spec.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(), QPageLayout::Point, QMarginsF());
    };
    writer.setPageLayout(layoutOf(d->pages.first()));
    QPainter painter(&writer);
    const int total = int(d->pages.size());
    for (int i = 0; i < total; ++i) {
        if (checkpoint)
            checkpoint();
        const Page& page = d->pages[i];
        // The first page exists as soon as the painter starts. For later ones the layout must be
        // set before newPage so that the new page takes its size.
        if (i > 0) {
            writer.setPageLayout(layoutOf(page));
            writer.newPage();
        }
        if (!page.flow) {
            const ZuvPainterStateSaver saved(painter);
            page.paint(painter);
            continue;
        }
        const ZuvPdfFlow& f = page.flow->flow;
        const QRectF content = page.spec.content();
        const int number = i + 1;
        if (f.header) {
            ZuvPdfBlockPtr header = f.header(number, total);
            // Newly built for the real total, so it has to be laid out again before it can be
            // painted.
            const qreal h = header->layout(content.width());
            header->paint(painter, QRectF(content.left(), content.top(), content.width(), h));
        }
        if (f.footer) {
            ZuvPdfBlockPtr footer = f.footer(number, total);
            const qreal h = footer->layout(content.width());
            // Measured up from the bottom of the content area, so the footer sits on the lower
            // margin however full the body is.
            footer->paint(painter, QRectF(content.left(), content.bottom() - h, content.width(), h));
        }
        // Vertical lines of adjacent table rows are drawn as one stroke per edge.
        QList<std::pair<qreal, QPen>> runLines;
        qreal runTop = 0, runBottom = 0;
        // Draws the collected edges from the top of the first row to the bottom of the last and
        // empties the list, ready for the next run.
        auto flushRun = [&]() {
            for (const auto& [x, pen] : runLines) {
                painter.setPen(pen);
                painter.drawLine(QLineF(content.left() + x, runTop, content.left() + x, runBottom));
            }
            runLines.clear();
        };
        auto sameLines = [](const QList<std::pair<qreal, QPen>>& a, const QList<std::pair<qreal, QPen>>& b) {
            if (a.size() != b.size())
                return false;
            for (int k = 0; k < a.size(); ++k)
                if (std::abs(a[k].first - b[k].first) > kEpsilon || a[k].second != b[k].second)
                    return false;
            return true;
        };
        for (const Placement& placed : page.placements) {
            const qreal top = content.top() + page.bodyTop + placed.y;
            // True for each part of a split block: the first falls short of the full height, the
            // later ones have an offset.
            const bool sliced = placed.offset > 0 || placed.height + kEpsilon < placed.full;
            // A sliced row is kept out of the runs, because its lines must be clipped together
            // with its content.
            const auto* row = sliced ? nullptr : dynamic_cast<const ZuvPdfTableRow*>(placed.block.get());
            if (row) {
                const QList<std::pair<qreal, QPen>> lines = row->verticals();
                // A run ends when the positions or pens differ or when there is a gap between the
                // rows.
                if (!runLines.isEmpty() && (!sameLines(runLines, lines) || std::abs(runBottom - top) > kEpsilon))
                    flushRun();
                if (runLines.isEmpty()) {
                    runLines = lines;
                    runTop = top;
                }
                runBottom = top + placed.full;
                row->paintWithoutVerticals(painter, QRectF(content.left(), top, content.width(), placed.full));
                continue;
            }
            // Any other block interrupts the run, so the lines do not pass through it.
            flushRun();
            if (sliced) {
                const ZuvPainterStateSaver saved(painter);
                painter.setClipRect(QRectF(content.left(), top, content.width(), placed.height));
                // Shifted up by what earlier pages showed: at offset 700 the block starts 700
                // above the clip, and its next part falls into view.
                placed.block->paint(painter, QRectF(content.left(), top - placed.offset, content.width(), placed.full));
            } else {
                placed.block->paint(painter, QRectF(content.left(), top, content.width(), placed.full));
            }
        }
        // Lines still open at the end of the page must be drawn before the next page begins.
        flushRun();
    }
    // Ending the painter completes the PDF, so the buffer must not be read earlier.
    painter.end();
    return withSubsetFontNames(buffer.data());
}

ZuvPdfBlockPtr zuvPdfImageBlock(const QImage& image, qreal height)
{
    // The lambda holds its own copy of the image, so the caller's may go away before save. The
    // picture is stretched to the box without keeping its proportions.
    return std::make_shared<ZuvPdfPaintBlock>(height, [image](QPainter& painter, const QRectF& box) {
        painter.drawImage(box, image);
    });
}

} // namespace zuv

#include "ui/table/zuv_table_painter.h"

#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_footer.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_state.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace zuv {

namespace {

constexpr int kHeaderMarkSize = 15;

// Grid lines as one-pixel fills: a line drawn with a pen goes through the stroker and, for long
// lines, the same thread pool.
void hLine(QPainter& p, int x1, int x2, int y, const QColor& color)
{
    if (x2 >= x1)
        p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), color);
}

void vLine(QPainter& p, int x, int y1, int y2, const QColor& color)
{
    if (y2 >= y1)
        zuvFillInStrips(p, QRect(x, y1, 1, y2 - y1 + 1), color);
}

// The one-pixel border just inside the rectangle.
void outline(QPainter& p, const QRect& r, const QColor& color)
{
    hLine(p, r.left(), r.right(), r.top(), color);
    hLine(p, r.left(), r.right(), r.bottom(), color);
    vLine(p, r.left(), r.top() + 1, r.bottom() - 1, color);
    vLine(p, r.right(), r.top() + 1, r.bottom() - 1, color);
}

} // namespace

ZuvTablePainter::ZuvTablePainter(const ZuvTableState& state, ZuvTableHost& host, ZuvTableFooter& footer)
    : m_s(state)
    , m_host(host)
    , m_footer(footer)
{
}

QColor ZuvTablePainter::gridLineColor() const
{
    // From the appearance's background, not a screen's own ground of its rows: every grid draws
    // its lines in the same colour.
    QColor c = zuvReadableForeground(ZuvTableAppearance::current().tableColor(QStringLiteral("background")));
    c.setAlphaF(0.38);
    return c;
}

QColor ZuvTablePainter::rowBackground(int index, const ZuvTableRow& row) const
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    // No chosen row (a screen cleared it after a sort or a filter) paints none: only a choice past
    // the end, left by rows that went away, still marks the last row the keys act on.
    const bool selected = m_s.selected >= 0 && index == qMin(m_s.selected, m_s.displayedCount() - 1);
    if (m_s.config.rowColor) {
        if (auto c = m_s.config.rowColor(row, selected))
            return *c;
    }
    if (selected)
        return a.tableColor(m_host.hasFocusNow() ? QStringLiteral("selected") : QStringLiteral("inactive"));
    if (m_s.params.isHighlighted && m_s.params.isHighlighted(row).value_or(false))
        return QColor::fromRgba(0xFFDCEAF8);
    if (m_s.isMarkedDocument(row))
        return QColor::fromRgba(0xFFFFD2D2);
    return m_s.config.backgroundColor.value_or(a.tableColor(QStringLiteral("background")));
}

void ZuvTablePainter::paint()
{
    QPainter p(m_host.area().viewport());
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    if (m_host.isReportShownAsPdf()) {
        zuvFillInStrips(p, m_host.area().viewport()->rect(), m_host.area().palette().window().color());
        p.drawText(m_host.area().viewport()->rect(), Qt::AlignCenter, QStringLiteral("Izabran je PDF prikaz izveštaja."));
        return;
    }
    paintBody(p);
    paintHeader(p);
    if (m_s.params.showFooter)
        paintFooter(p);
    // Whole rows leave a strip under the footer.
    const int used = m_host.bodyTop() + m_host.bodyHeight() + m_host.footerHeight();
    if (used < m_host.area().viewport()->height())
        zuvFillInStrips(p, QRect(0, used, m_host.area().viewport()->width(), m_host.area().viewport()->height() - used),
                     m_s.config.backgroundColor.value_or(a.tableColor(QStringLiteral("background"))));
    outline(p, m_host.area().viewport()->rect(), gridLineColor());
    // The chosen row's colour is how a grid shows it has the keyboard; one with no row to take it
    // (empty, or nothing chosen yet) is framed in that colour instead.
    const bool rowMarked = m_s.selected >= 0 && m_s.displayedCount() > 0;
    if (m_host.hasFocusNow() && !rowMarked) {
        p.save();
        p.setPen(QPen(a.tableColor(QStringLiteral("selected")), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(m_host.area().viewport()->rect()).adjusted(1, 1, -1, -1));
        p.restore();
    }
}

// The header's title and the totals stand where the column's cells stand: by its own alignment
// when it has one, else right for a number column.
Qt::Alignment ZuvTablePainter::titleAlignment(const ZuvTableColumn& col)
{
    const Qt::Alignment horizontal = col.align.value_or(Qt::Alignment()) & Qt::AlignHorizontal_Mask;
    if (horizontal)
        return horizontal;
    return col.numeric ? Qt::AlignRight : Qt::AlignLeft;
}

void ZuvTablePainter::paintHeader(QPainter& p)
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const QColor header = m_s.config.headerColor.value_or(a.tableColor(QStringLiteral("header")));
    const QColor line = gridLineColor();
    // A header that scrolls with the rows stands above them by as much as they have scrolled.
    const int shift = m_s.headerHeight - m_host.bodyTop();
    if (m_s.headerHeight <= 0 || shift >= m_s.headerHeight)
        return;
    p.save();
    p.translate(0, -shift);
    const int bandRight = bandWidth();
    p.fillRect(QRect(0, 0, bandRight, m_s.headerHeight), header);
    p.fillRect(QRect(bandRight, 0, m_host.area().viewport()->width() - bandRight, m_s.headerHeight), bodyBackground());
    QFont bold = m_host.area().font();
    bold.setWeight(QFont::Weight(qBound(100, m_s.config.headerWeight.value_or(QFont::Bold), 900)));
    p.setFont(bold);
    p.setPen(zuvReadableForeground(header));
    for (int i = 0; i < m_s.gridColumns; ++i) {
        QRect cell = m_host.cellRect(0, i);
        cell.setTop(0);
        cell.setHeight(m_s.headerHeight);
        // A header element stands in the cell instead of the title.
        const ZuvTableColumn& col = m_s.column(i);
        if (!col.header) {
            // A mark takes the cell's last 15 pixels; the title keeps its alignment before it.
            const int pad = m_s.config.cellPadding.value_or(6);
            QRect text = cell.adjusted(pad, 6, -pad, -6);
            if (col.headerMark) {
                const QRect mark(text.right() - kHeaderMarkSize + 1, cell.top() + (cell.height() - kHeaderMarkSize) / 2, kHeaderMarkSize,
                                 kHeaderMarkSize);
                zuvIcon(*col.headerMark, p.pen().color()).paint(&p, mark);
                text.setRight(mark.left() - 3);
            }
            p.drawText(text, titleAlignment(col) | Qt::AlignVCenter | Qt::TextWordWrap, col.title);
        }
        vLine(p, cell.right(), cell.top(), cell.bottom(), line);
    }
    hLine(p, 0, bandRight - 1, m_s.headerHeight - 1, line);
    p.setFont(m_host.area().font());
    p.restore();
}

ZuvTableRowLook ZuvTablePainter::rowLook(int index, const ZuvTableRow& row) const
{
    ZuvTableRowLook look;
    look.background = rowBackground(index, row);
    look.font = m_host.area().font();
    const bool selected = index == m_s.selected;
    const bool marked = m_s.isMarkedDocument(row) && !selected;
    const bool ownColour = m_s.config.rowColor && m_s.config.rowColor(row, selected).has_value();
    std::optional<ZuvTableTextStyle> style;
    if (m_s.config.rowTextStyle && (ownColour || (!selected && !marked)))
        style = m_s.config.rowTextStyle(row);
    look.text = zuvReadableForeground(look.background);
    if (ownColour || selected) {
        // The row's own or the selection colour decides the text colour; a row style keeps its
        // font on an own colour only.
        if (ownColour && style)
            style->color.reset();
    } else if (marked) {
        look.text = QColor::fromRgba(0xFFB00000);
        look.font.setWeight(QFont::DemiBold);
    }
    if (style) {
        look.text = style->color.value_or(look.text);
        zuvApplyTextStyle(look.font, *style);
        look.textBackground = style->background;
    }
    return look;
}

int ZuvTablePainter::textWidth(const QFontMetrics& metrics, const QString& text) const
{
    // Repaints of the same rows (arrows, focus) measure each text once; the cache starts afresh
    // when it grows large or the font changes.
    if (m_widthFont != metrics.height() || m_widths.size() > 20000) {
        m_widths.clear();
        m_widthFont = metrics.height();
    }
    auto it = m_widths.constFind(text);
    if (it != m_widths.constEnd())
        return *it;
    const int w = metrics.horizontalAdvance(text);
    m_widths.insert(text, w);
    return w;
}

void ZuvTablePainter::paintCellText(QPainter& p, const QRect& box, Qt::Alignment align, const QString& text,
                             const ZuvTableRowLook& look, int lines) const
{
    const QFontMetrics metrics = p.fontMetrics();
    if (lines > 1 && text.contains(u'\n')) {
        // The lines stand together in the middle of the cell's height, each one cut on its own.
        const QStringList parts = text.split(u'\n').mid(0, lines);
        const int step = metrics.lineSpacing();
        int y = box.top() + (box.height() - step * int(parts.size())) / 2;
        for (const QString& part : parts) {
            paintCellText(p, QRect(box.left(), y, box.width(), step), align, part, look);
            y += step;
        }
        return;
    }
    // The cache holds widths of the plain font only.
    const bool plain = look.font == m_host.area().font();
    const int width = plain ? textWidth(metrics, text) : metrics.horizontalAdvance(text);
    const QString shown = width <= box.width() ? text : metrics.elidedText(text, Qt::ElideRight, box.width());
    if (look.textBackground) {
        const int w = qMin(box.width(), width);
        const int x = (align & Qt::AlignRight) ? box.right() + 1 - w : (align & Qt::AlignHCenter) ? box.left() + (box.width() - w) / 2 : box.left();
        p.fillRect(QRect(x, box.top() + (box.height() - metrics.height()) / 2, w, metrics.height()), *look.textBackground);
    }
    p.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void ZuvTablePainter::paintRichText(QPainter& p, const QRect& box, Qt::Alignment align, const ZuvTextSpans& spans,
                             const ZuvTableRowLook& look) const
{
    // Spans stand one after the other on one line; the one that reaches the cell's edge is cut
    // with an ellipsis and nothing follows it.
    struct Piece
    {
        QString text;
        QFont font;
        QColor color;
        std::optional<QColor> background;
        int width;
        int boxWidth;
    };
    QList<Piece> pieces;
    int total = 0;
    for (const ZuvTextSpan& span : spans) {
        Piece piece{span.text, look.font, look.text, look.textBackground, 0, span.boxWidth};
        zuvApplyTextStyle(piece.font, span.style);
        if (span.style.color)
            piece.color = *span.style.color;
        if (span.style.background)
            piece.background = span.style.background;
        piece.width = QFontMetrics(piece.font, p.device()).horizontalAdvance(piece.text);
        total += piece.boxWidth > 0 ? piece.boxWidth : piece.width;
        pieces.append(std::move(piece));
    }
    int x = box.left();
    if (total < box.width()) {
        if (align & Qt::AlignRight)
            x = box.right() + 1 - total;
        else if (align & Qt::AlignHCenter)
            x = box.left() + (box.width() - total) / 2;
    }
    for (Piece& piece : pieces) {
        const int room = box.right() + 1 - x;
        if (room <= 0)
            break;
        const QFontMetrics metrics(piece.font, p.device());
        // A boxed span keeps to its box; the cell's end cuts it as any other.
        const bool boxed = piece.boxWidth > 0;
        const int textRoom = boxed ? qMin(piece.boxWidth, room) : room;
        const bool cut = piece.width > textRoom;
        const QString shown = cut ? metrics.elidedText(piece.text, Qt::ElideRight, textRoom) : piece.text;
        const int w = cut ? metrics.horizontalAdvance(shown) : piece.width;
        const QRect part(x, box.top(), qMin(w, room), box.height());
        if (piece.background)
            p.fillRect(QRect(part.left(), box.top() + (box.height() - metrics.height()) / 2, part.width(), metrics.height()),
                       *piece.background);
        p.setFont(piece.font);
        p.setPen(piece.color);
        p.drawText(part, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += boxed ? piece.boxWidth : w;
        if (boxed ? piece.boxWidth >= room : cut)
            break;
    }
    p.setFont(look.font);
}

void ZuvTablePainter::paintBody(QPainter& p)
{
    const int top = m_host.bodyTop();
    const int height = m_host.bodyHeight();
    p.save();
    p.setClipRect(QRect(0, top, m_host.area().viewport()->width(), height));
    const int count = m_s.displayedCount();
    const int offset = m_host.area().verticalScrollBar()->value();
    // The rows start below the header's place; the body's visible top is there too unless the
    // header has scrolled up out of view with them.
    const int origin = m_s.headerHeight;
    const int first = qMax(0, (offset + top - origin) / m_s.rowHeight);
    const int last = qMin(count - 1, (offset + top - origin + height) / m_s.rowHeight);
    const int hScroll = m_host.area().horizontalScrollBar()->value();
    const int rowsRight = qMax(0, int(m_s.contentWidth) - hScroll);
    const bool lines = m_s.params.emptyGrid && (count == 0 || m_s.params.gridLines);
    if (!lines) {
        // Only what the rows leave uncovered: right of the columns and below the last row.
        const QColor bodyBackground =
            m_s.config.backgroundColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("background")));
        const int rowsBottom = qMax(top, origin + (last + 1) * m_s.rowHeight - offset);
        if (rowsRight < m_host.area().viewport()->width())
            zuvFillInStrips(p, QRect(rowsRight, top, m_host.area().viewport()->width() - rowsRight, height), bodyBackground);
        if (rowsBottom < top + height)
            zuvFillInStrips(p, QRect(0, rowsBottom, m_host.area().viewport()->width(), top + height - rowsBottom), bodyBackground);
    } else {
        const QColor bg = ZuvTableAppearance::current().tableColor(QStringLiteral("background"));
        zuvFillInStrips(p, QRect(0, top, m_host.area().viewport()->width(), height), bg);
        QColor line = zuvReadableForeground(bg);
        line.setAlphaF(0.38);
        const int x0 = -hScroll;
        vLine(p, x0, top, top + height, line);
        for (int i = 0; i < m_s.gridColumns; ++i)
            vLine(p, int(m_s.colX[i] + m_s.colWidths[i]) + x0, top, top + height, line);
        // The lines run with the rows' places, which lie off the body's top once the header has
        // scrolled away.
        const int phase = m_s.config.headerScrolls ? ((origin - offset - top) % m_s.rowHeight + m_s.rowHeight) % m_s.rowHeight : 0;
        for (int y = phase; y <= height; y += m_s.rowHeight)
            hLine(p, 0, m_host.area().viewport()->width(), top + y, line);
        hLine(p, 0, m_host.area().viewport()->width(), top + height - 1, line);
    }
    const QColor line = gridLineColor();
    const int pad = m_s.config.cellPadding.value_or(6);
    for (int r = first; r <= last; ++r) {
        const ZuvTableRow row = m_s.rowForRead(r);
        const ZuvTableRowLook look = rowLook(r, row);
        const int y = origin + r * m_s.rowHeight - offset;
        const bool faded = m_s.params.isFaded && m_s.params.isFaded(row);
        if (faded) {
            // The grid's ground first, so the row shows through onto it and not onto what was there.
            p.fillRect(QRect(0, y, rowsRight, m_s.rowHeight),
                       m_s.config.backgroundColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("background"))));
            p.setOpacity(0.45);
        }
        p.fillRect(QRect(0, y, rowsRight, m_s.rowHeight), look.background);
        p.setFont(look.font);
        for (int c = 0; c < m_s.gridColumns; ++c) {
            const QRect cell = m_host.cellRect(r, c);
            if (cell.right() < 0 || cell.left() > m_host.area().viewport()->width())
                continue;
            if (r == m_s.editRow && c == m_s.editCol) {
                outline(p, cell, line);
                continue;
            }
            const ZuvTableColumn& col = m_s.column(c);
            if (col.cellPainter) {
                col.cellPainter(&p, cell, row);
                p.setFont(look.font);
            } else {
                const Qt::Alignment align = col.align.value_or(
                    (col.numeric || zuvIsNumberVariant(row.value(col.key))) ? Qt::AlignRight : Qt::AlignLeft);
                QRect box = cell.adjusted(pad, 0, -pad, 0);
                if (col.cellMark)
                    paintCellMark(p, cell, box, align, col.cellMark(row), m_s.displayText(row, c), look.text, col.cellMarkAtEnd);
                std::optional<ZuvTextSpans> rich;
                if (col.richText)
                    rich = col.richText(row);
                p.setPen(look.text);
                if (rich)
                    paintRichText(p, box, align, *rich, look);
                else
                    paintCellText(p, box, align, m_s.displayText(row, c), look, col.lines);
            }
            vLine(p, cell.right(), cell.top(), cell.bottom(), line);
        }
        hLine(p, -hScroll, rowsRight - 1, y + m_s.rowHeight - 1, line);
        p.setOpacity(1.0);
    }
    p.setFont(m_host.area().font());
    p.restore();
}

void ZuvTablePainter::paintCellMark(QPainter& p, const QRect& cell, QRect& box, Qt::Alignment align, const std::optional<ZuvIcon>& mark,
                                    const QString& text, const QColor& colour, bool atEnd)
{
    if (!mark)
        return;
    constexpr int kSize = 16;
    const int top = cell.top() + (cell.height() - kSize) / 2;
    QRect at;
    if (atEnd) {
        at = QRect(box.right() - kSize + 1, top, kSize, kSize);
        box.setRight(at.left() - 3);
    } else if (text.isEmpty()) {
        at = QRect(cell.left() + (cell.width() - kSize) / 2, top, kSize, kSize);
    } else {
        // The text gives up the mark's room; the mark follows the text where it ends.
        box.setRight(box.right() - kSize - 4);
        const int width = qMin(p.fontMetrics().horizontalAdvance(text), box.width());
        const int x = (align & Qt::AlignRight) ? box.right() + 5 : box.left() + width + 4;
        at = QRect(x, top, kSize, kSize);
    }
    zuvIcon(*mark, colour).paint(&p, at);
}

void ZuvTablePainter::paintFooter(QPainter& p)
{
    const QColor footer = ZuvTableAppearance::current().tableColor(QStringLiteral("footer"));
    const QColor line = gridLineColor();
    const int y = m_host.bodyTop() + m_host.bodyHeight();
    const int band = m_host.footerHeight();
    const int bandRight = bandWidth();
    p.fillRect(QRect(0, y, bandRight, band), footer);
    p.fillRect(QRect(bandRight, y, m_host.area().viewport()->width() - bandRight, band), bodyBackground());
    QFont bold = m_host.area().font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    QColor text = zuvReadableForeground(footer);
    if (m_s.params.balanceFooter && m_s.params.markedDocument)
        text = QColor::fromRgba(0xFFB00000);
    // Summing a long list afresh takes longer than a frame: the rows show first and the totals
    // follow as soon as they are ready.
    const bool later = m_footer.comesLater();
    if (later && !m_footerScheduled) {
        m_footerScheduled = true;
        // The grid as the context: the part goes with it.
        QTimer::singleShot(0, &m_host.area(), [this] {
            m_footerScheduled = false;
            if (m_footer.isDirty()) {
                m_footer.recompute();
                m_host.area().viewport()->update();
            }
        });
    }
    p.setPen(text);
    const int pad = m_s.config.cellPadding.value_or(6);
    for (int c = 0; c < m_s.gridColumns; ++c) {
        QRect cell = m_host.cellRect(0, c);
        cell.setTop(y);
        cell.setHeight(band);
        // One line, cut with an ellipsis like the rows' texts.
        const QRect box = cell.adjusted(pad, 0, -pad, 0);
        p.drawText(box, titleAlignment(m_s.column(c)) | Qt::AlignVCenter | Qt::TextSingleLine,
                   later ? QString() : p.fontMetrics().elidedText(m_footer.text(c), Qt::ElideRight, box.width()));
        vLine(p, cell.right(), cell.top(), cell.bottom(), line);
    }
    hLine(p, 0, bandRight - 1, y, line);
    p.setFont(m_host.area().font());
}

QColor ZuvTablePainter::bodyBackground() const
{
    return m_s.config.backgroundColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("background")));
}

int ZuvTablePainter::bandWidth() const
{
    const int all = m_host.area().viewport()->width();
    if (!m_s.config.keepColumnWidths)
        return all;
    return qBound(0, int(std::ceil(m_s.contentWidth)) - m_host.area().horizontalScrollBar()->value(), all);
}

} // namespace zuv

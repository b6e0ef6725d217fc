#include "app/export/zuv_pdf_table_writer.h"

#include "platform/app_error.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QVarLengthArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QScopeGuard>
#include <QPdfWriter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zuv {

namespace {

constexpr qreal kEpsilon = 1e-6;
// Rows of a table looked at when its columns are sized by their content.
constexpr qsizetype kMeasuredRows = 200;
constexpr char16_t kDirect = 0x0500; // Latin and Cyrillic blocks: looked up in arrays, the rest by hash
// Glyphs are placed on an eighth of a point and drawn in a space eight times finer, where every
// position is a whole number: the page writes each glyph's offset from the one before, and a
// whole number is a few characters where a fraction is written with all its digits. The page's
// content, which is compressed, is a third smaller; nothing moves.
constexpr qreal kGlyphGrid = 8;

// Every table document the program writes is its own.
constexpr char16_t kAuthor[] = u"ZUV WEB";

// A PDF text string: printable ASCII without parentheses or backslashes as itself, (ZUV WEB);
// anything else UTF-16BE with its byte-order mark in hexadecimal, so no character needs escaping.
QByteArray pdfTextString(const QString& text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'(' && c != u')' && c != u'\\';
    });
    if (plain)
        return '(' + text.toLatin1() + ')';
    QByteArray out = "<FEFF";
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// D:YYYYMMDDHHmmSS+HH'mm', the moment with its offset from UTC.
QByteArray pdfDate(const QDateTime& moment)
{
    const int offset = moment.offsetFromUtc() / 60;
    const int minutes = offset < 0 ? -offset : offset;
    const QString zone = QStringLiteral("%1%2'%3'")
                             .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
                             .arg(minutes / 60, 2, 10, QChar(u'0'))
                             .arg(minutes % 60, 2, 10, QChar(u'0'));
    return "(D:" + moment.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone.toLatin1() + ')';
}

// Qt 6.4's writer names no author (its setAuthor came later). The information is given anew by an
// incremental update, the PDF format's own way to change a finished file: an information
// dictionary appended as a new object, a cross-reference section for it alone and a trailer that
// points at it and back at Qt's section. No byte Qt wrote moves, so every offset in it stays true.
QByteArray withInformation(QByteArray pdf, const QString& title, const QString& author)
{
    static const QRegularExpression trailer(QStringLiteral("trailer\\s*<<(.*)>>\\s*startxref\\s*(\\d+)\\s*%%EOF\\s*$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    // The trailer holds names and numbers only; its last kilobyte is plain ASCII.
    const qsizetype from = std::max<qsizetype>(0, pdf.lastIndexOf("trailer"));
    const QString tail = QString::fromLatin1(pdf.mid(from));
    const QRegularExpressionMatch found = trailer.match(tail);
    const QRegularExpressionMatch sized = found.hasMatch() ? size.match(found.captured(1)) : QRegularExpressionMatch();
    const QRegularExpressionMatch rooted = found.hasMatch() ? root.match(found.captured(1)) : QRegularExpressionMatch();
    if (!found.hasMatch() || !sized.hasMatch() || !rooted.hasMatch())
        throw AppError(QStringLiteral("PDF dokument nije dovršen: nepoznat završetak fajla."));
    const QByteArray object = sized.captured(1).toLatin1(); // the next free object number
    const QByteArray previous = found.captured(2).toLatin1();
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    const qsizetype at = pdf.size();
    pdf += object + " 0 obj\n<<\n/Title " + pdfTextString(title) + "\n/Author " + pdfTextString(author)
        + "\n/Creator " + pdfTextString(author) + "\n/Producer " + pdfTextString(QStringLiteral("Qt " QT_VERSION_STR))
        + "\n/CreationDate " + pdfDate(QDateTime::currentDateTime()) + "\n>>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n" + object + " 1\n" + QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(object.toLongLong() + 1) + "\n/Root " + rooted.captured(1).toLatin1()
        + "\n/Info " + object + " 0 R\n/Prev " + previous + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The grid is drawn in the text's colour, so that the page never switches pens between a row's
// texts and its lines (each switch is written into the page).
const QPen& gridPen()
{
    static const QPen pen = [] {
        QPen p{QColor(Qt::black)};
        p.setWidthF(0.4);
        return p;
    }();
    return pen;
}

thread_local qint64 tLettersMeasured = 0;

// One face at one size: glyph indexes and advances of single characters, which is all a line of
// table text needs (the faces are drawn unshaped: no kerning, no ligatures). Tables print
// hundreds of thousands of cells, so a cell costs a few array reads instead of a shaping run.
class SizedFace
{
public:
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
    };

    SizedFace(const ZuvPdfFace& face, qreal size)
        : m_raw(QRawFont::fromFont(face.font(size)))
    {
        // Pages are drawn at 72 dots per inch: a point is a pixel.
        m_raw.setPixelSize(size);
        m_ascent = m_raw.ascent();
        m_lineHeight = m_raw.ascent() + m_raw.descent();
        m_known.fill(false);
        m_gridRaw = m_raw;
        m_gridRaw.setPixelSize(size * kGlyphGrid);
    }

    const QRawFont& raw() const { return m_raw; }
    // The face at the size it has in the finer space of the page's glyphs.
    const QRawFont& gridRaw() const { return m_gridRaw; }
    qreal ascent() const { return m_ascent; }
    qreal lineHeight() const { return m_lineHeight; }

    const Glyph& glyph(char16_t u)
    {
        ++tLettersMeasured;
        if (u < kDirect) {
            if (!m_known[u]) {
                m_direct[u] = lookup(u);
                m_known[u] = true;
            }
            return m_direct[u];
        }
        auto it = m_wide.find(u);
        if (it == m_wide.end())
            it = m_wide.insert(u, lookup(u));
        return *it;
    }

    qreal width(QStringView text)
    {
        qreal w = 0;
        for (QChar c : text)
            w += glyph(c.unicode()).advance;
        return w;
    }

private:
    Glyph lookup(char16_t u) const
    {
        Glyph g;
        const QChar c(u);
        int count = 1;
        if (!m_raw.glyphIndexesForChars(&c, 1, &g.index, &count) || count != 1)
            g.index = 0;
        QPointF advance;
        if (m_raw.advancesForGlyphIndexes(&g.index, &advance, 1))
            g.advance = advance.x();
        return g;
    }

    QRawFont m_raw;
    QRawFont m_gridRaw;
    qreal m_ascent = 0;
    qreal m_lineHeight = 0;
    std::array<Glyph, kDirect> m_direct;
    std::array<bool, kDirect> m_known;
    QHash<char16_t, Glyph> m_wide;
};

// The sized faces of this thread (the export worker measures without locks).
SizedFace& sizedFace(const ZuvPdfFace& face, qreal size)
{
    struct Entry
    {
        int face;
        qreal size;
        std::unique_ptr<SizedFace> sized;
    };
    thread_local std::vector<Entry> entries;
    for (Entry& e : entries) {
        if (e.face == face.id() && e.size == size)
            return *e.sized;
    }
    entries.push_back({face.id(), size, std::make_unique<SizedFace>(face, size)});
    return *entries.back().sized;
}

// One line of a cell and its width.
struct TextLine
{
    QString text;
    qreal width = 0;
    bool last = true; // ends its paragraph: a justified text leaves it as it is
};
using TextLines = QVarLengthArray<TextLine, 1>;

// The text broken into lines no wider than the width: at line feeds, at blanks, and inside a word
// only when the word alone is wider.
TextLines wrapped(SizedFace& sized, const QString& text, qreal width)
{
    TextLines lines;
    if (!text.contains(QLatin1Char('\n'))) {
        const qreal whole = sized.width(text);
        if (whole <= width + kEpsilon) {
            lines.append({text, whole});
            return lines;
        }
    }
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        paragraph.remove(QLatin1Char('\r'));
        QString line;
        qreal lineWidth = 0;
        const qreal blank = sized.glyph(u' ').advance;
        for (const QString& part : paragraph.split(QLatin1Char(' '))) {
            QString word = part;
            qreal wordWidth = sized.width(word);
            const qreal joined = line.isEmpty() ? wordWidth : lineWidth + blank + wordWidth;
            if (joined <= width + kEpsilon) {
                line = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                lineWidth = joined;
                continue;
            }
            if (!line.isEmpty())
                lines.append({line, lineWidth, false});
            // A word wider than the line is cut into lines, each letter measured once: the rest is
            // known to fit when a line's letters reach the word's end.
            qsizetype from = 0;
            while (wordWidth > width + kEpsilon && word.size() - from > 1) {
                qsizetype n = 0;
                qreal w = 0;
                while (from + n < word.size() && w + sized.glyph(word[from + n].unicode()).advance <= width + kEpsilon)
                    w += sized.glyph(word[from + n++].unicode()).advance;
                if (from + n == word.size()) {
                    wordWidth = w;
                    break;
                }
                if (n == 0)
                    w = sized.glyph(word[from + n++].unicode()).advance;
                lines.append({word.mid(from, n), w, false});
                from += n;
                if (word.size() - from == 1)
                    wordWidth = sized.glyph(word[from].unicode()).advance;
            }
            line = word.mid(from);
            lineWidth = wordWidth;
        }
        lines.append({line, lineWidth});
    }
    return lines;
}

// The text on one line, cut with an ellipsis so that it fits the width.
TextLine elided(SizedFace& sized, QString text, qreal width)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const qreal whole = sized.width(text);
    if (whole <= width + kEpsilon)
        return {text, whole};
    const QString dots = QStringLiteral("…");
    const qreal room = width - sized.width(dots);
    qsizetype n = 0;
    qreal w = 0;
    while (n < text.size() && w + sized.glyph(text[n].unicode()).advance <= room + kEpsilon)
        w += sized.glyph(text[n++].unicode()).advance;
    if (n == 0)
        return {};
    return {text.left(n) + dots, w + sized.width(dots)};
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
    SizedFace& sized = sizedFace(face, size);
    QList<qreal> weights;
    for (const QString& header : headers)
        weights.append(sized.width(header));
    const qsizetype sample = std::min(rows, kMeasuredRows);
    for (qsizetype r = 0; r < sample; ++r) {
        const QStringList cells = row(r);
        for (qsizetype c = 0; c < weights.size() && c < cells.size(); ++c)
            weights[c] = std::max(weights[c], sized.width(cells[c]));
    }
    // A very long text does not take the whole page: it wraps instead.
    for (qreal& w : weights)
        w = std::clamp(w, qreal(12), qreal(260)) + 2 * inset;
    return weights;
}

QList<qreal> zuvPdfWordMinima(const ZuvPdfFace& face, qreal size, qreal inset, const std::function<QStringList(qsizetype)>& row,
                              qsizetype rows, qsizetype columns, qreal cap)
{
    SizedFace& sized = sizedFace(face, size);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<qreal> minima(columns, 0);
    const qsizetype sample = std::min(rows, kMeasuredRows);
    for (qsizetype r = 0; r < sample; ++r) {
        const QStringList cells = row(r);
        for (qsizetype c = 0; c < columns && c < cells.size(); ++c) {
            for (const QString& word : cells[c].split(blanks, Qt::SkipEmptyParts))
                minima[c] = std::max(minima[c], std::min(cap, sized.width(word)));
        }
    }
    for (qreal& m : minima)
        m += 2 * inset;
    return minima;
}

QList<qreal> zuvPdfFittedWidths(const QList<qreal>& weights, const QList<qreal>& minima, qreal width)
{
    QList<qreal> widths = zuvPdfScaledWidths(weights, width);
    qreal needed = 0, slack = 0;
    for (qsizetype i = 0; i < widths.size() && i < minima.size(); ++i) {
        if (widths[i] < minima[i]) {
            needed += minima[i] - widths[i];
            widths[i] = minima[i];
        } else {
            slack += widths[i] - minima[i];
        }
    }
    if (needed <= kEpsilon)
        return widths;
    if (slack + kEpsilon < needed)
        return zuvPdfScaledWidths(minima.mid(0, weights.size()), width);
    for (qsizetype i = 0; i < widths.size() && i < minima.size(); ++i) {
        if (widths[i] > minima[i])
            widths[i] -= needed * (widths[i] - minima[i]) / slack;
    }
    return widths;
}

struct ZuvPdfTableWriter::Impl
{
    QString title; // of the document's information
    ZuvPdfFace face;
    ZuvPdfFace boldFace;
    std::function<QString(int)> footer;
    std::function<QString(int, int)> sectionFooter;
    std::function<QString(int)> footerLeft;
    ZuvAlign footerAlign = ZuvAlign::Right;
    // The tables' lines; the text's own pen unless a document asks for others.
    QPen lines = gridPen();
    QList<int> sectionFirstPages; // the first page of each section begun
    QSizeF page;
    qreal margin = 0;
    qreal footerSize = 8;
    std::function<void()> checkpoint;
    bool justifying = false; // the text now written fills its lines to both edges

    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int pages = 0;
    QList<ZuvPdfHeaderLine> header;
    qreal bodyTop = 0;
    qreal headerGap = 6;
    qreal bodyBottom = 0;
    qreal y = 0;

    bool inTable = false;
    QList<std::pair<ZuvPdfRowStyle, QStringList>> headerRows;
    ZuvPdfRowStyle body;
    qreal runTop = -1;          // top of the body rows drawn on this page, for their vertical lines
    QList<QLineF> pendingLines; // row edges of this page, drawn in one call
    qsizetype rowsAdded = 0;

    // The open block: its frame and where its piece on this page begins.
    std::optional<ZuvPdfFrameStyle> block;
    qreal blockTop = 0;

    // The glyphs of this page, one run per size, drawn when the page ends.
    struct Run
    {
        SizedFace* sized = nullptr;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    std::vector<Run> runs;

    qreal inset() const { return block ? block->padding : 0; }
    qreal left() const { return margin + inset(); }
    qreal width() const { return page.width() - 2 * margin - 2 * inset(); }

    void drawFrame(qreal top, qreal bottom)
    {
        if (!block || bottom <= top)
            return;
        painter.save();
        painter.setPen(QPen(block->color, block->lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(margin, top, page.width() - 2 * margin, bottom - top), block->radius, block->radius);
        painter.restore();
    }
    SizedFace& sized(qreal size, bool bold = false) const
    {
        return sizedFace(bold && !boldFace.isNull() ? boldFace : face, size);
    }

    // One line with its top-left corner at (x, top); blanks take their room but draw nothing.
    // `spread`: the room added after every blank (a justified line).
    void drawLine(SizedFace& font, const TextLine& line, ZuvAlign align, qreal x, qreal top, qreal w, qreal spread = 0)
    {
        if (line.text.isEmpty())
            return;
        Run* run = nullptr;
        for (Run& r : runs) {
            if (r.sized == &font)
                run = &r;
        }
        if (!run) {
            runs.push_back({&font, {}, {}});
            run = &runs.back();
        }
        qreal pen = x;
        if (align == ZuvAlign::Right)
            pen = x + w - line.width;
        else if (align == ZuvAlign::Center)
            pen = x + (w - line.width) / 2;
        // Positions on an eighth of a point (invisible at table sizes), in the glyphs' finer space.
        auto snap = [](qreal v) {
            const qreal fine = v * kGlyphGrid;
            return fine >= 0 ? qreal(qint64(fine + 0.5)) : std::round(fine);
        };
        const qreal baseline = snap(top + font.ascent());
        // Room for the whole line at once; blanks take none and give theirs back at the end.
        const qsizetype start = run->indexes.size();
        run->indexes.resize(start + line.text.size());
        run->positions.resize(start + line.text.size());
        quint32* index = run->indexes.data() + start;
        QPointF* position = run->positions.data() + start;
        for (QChar c : line.text) {
            const SizedFace::Glyph& g = font.glyph(c.unicode());
            if (c != QLatin1Char(' ')) {
                *index++ = g.index;
                *position++ = QPointF(snap(pen), baseline);
            } else {
                pen += spread;
            }
            pen += g.advance;
        }
        run->indexes.resize(index - run->indexes.constData());
        run->positions.resize(position - run->positions.constData());
    }

    void paintText(const QString& text, qreal size, ZuvAlign align, qreal x, qreal top, qreal w, bool bold = false, bool justify = false)
    {
        SizedFace& font = sized(size, bold);
        for (const TextLine& line : wrapped(font, text, w)) {
            // A justified paragraph fills every line but its last, the room shared by its blanks.
            const qsizetype blanks = justify && !line.last ? line.text.count(QLatin1Char(' ')) : 0;
            drawLine(font, line, align, x, top, w, blanks > 0 ? std::max<qreal>(0, w - line.width) / blanks : 0);
            top += font.lineHeight();
        }
    }

    qreal textHeight(const QString& text, qreal size, qreal w, bool bold = false) const
    {
        SizedFace& font = sized(size, bold);
        return wrapped(font, text, w).size() * font.lineHeight();
    }

    void usePen(const QPen& pen)
    {
        if (painter.pen() != pen)
            painter.setPen(pen);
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
            usePen(lines);
            painter.drawLines(pendingLines);
            pendingLines.clear();
        }
    }

    // Everything gathered for the page goes out: lines, then the glyphs over the cells' fills.
    void flushPage()
    {
        flushVerticals();
        usePen(gridPen());
        for (Run& run : runs) {
            if (run.indexes.isEmpty())
                continue;
            QGlyphRun glyphs;
            glyphs.setRawFont(run.sized->gridRaw());
            glyphs.setGlyphIndexes(run.indexes);
            glyphs.setPositions(run.positions);
            painter.save();
            painter.scale(1 / kGlyphGrid, 1 / kGlyphGrid);
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
            painter.restore();
            run.indexes.clear();
            run.positions.clear();
        }
    }

    void newPage()
    {
        // The painter begins with the first page: the document's title, set until then, is written.
        if (!painter.isActive())
            painter.begin(writer.get());
        if (pages > 0) {
            flushPage();
            drawFrame(blockTop, bodyBottom);
            writer->newPage();
        }
        ++pages;
        // The header spans the page, whatever block is open.
        const std::optional<ZuvPdfFrameStyle> open = std::exchange(block, std::nullopt);
        qreal top = margin;
        for (const ZuvPdfHeaderLine& line : header) {
            if (line.text.isEmpty() && line.label.isEmpty())
                continue;
            top += line.spaceBefore;
            if (!line.label.isEmpty()) {
                const qreal labelWidth = sized(line.size, true).width(line.label);
                paintText(line.label, line.size, ZuvAlign::Left, left(), top, width(), true);
                paintText(line.text, line.size, ZuvAlign::Left, left() + labelWidth, top, width() - labelWidth, line.bold);
                top += std::max(textHeight(line.label, line.size, width(), true),
                                textHeight(line.text, line.size, width() - labelWidth, line.bold)) + line.spaceAfter;
                continue;
            }
            paintText(line.text, line.size, line.centred ? ZuvAlign::Center : line.right ? ZuvAlign::Right : ZuvAlign::Left, left(), top, width(),
                      line.bold);
            top += textHeight(line.text, line.size, width(), line.bold) + line.spaceAfter;
        }
        block = open;
        bodyTop = top > margin ? top + headerGap : margin;
        const qreal footerLine = sized(footerSize).lineHeight();
        const qreal footerTop = page.height() - margin - footerLine;
        QString footerText = footer ? footer(pages) : QStringLiteral("Strana ") + QString::number(pages);
        if (sectionFooter) {
            const int section = std::max<int>(0, int(sectionFirstPages.size()) - 1);
            footerText = sectionFooter(section, pages - (sectionFirstPages.isEmpty() ? 1 : sectionFirstPages.last()) + 1);
        }
        paintText(footerText, footerSize, footerAlign, margin, footerTop, page.width() - 2 * margin);
        if (footerLeft)
            paintText(footerLeft(pages), footerSize, ZuvAlign::Left, margin, footerTop, page.width() / 2 - margin);
        bodyBottom = footerTop - 4;
        y = bodyTop;
        if (block) {
            blockTop = y;
            y += block->padding;
        }
        if (inTable) {
            for (const auto& [style, cells] : headerRows)
                paintRow(style, cells, true);
            runTop = y;
        }
    }

    struct LaidOut
    {
        QVarLengthArray<TextLines, 16> cells;
        QVarLengthArray<qreal, 16> sizes; // a cell's own text size when it was shrunk, else 0
        qreal height = 0;
    };

    LaidOut layoutRow(const ZuvPdfRowStyle& style, const QStringList& cells) const
    {
        LaidOut out;
        const qreal line = sized(style.size, style.bold).lineHeight();
        qsizetype lines = 1;
        for (qsizetype i = 0; i < style.widths.size(); ++i) {
            SizedFace& font = sized(style.size, cellBold(style, i));
            const qreal inner = std::max<qreal>(1, style.widths[i] - 2 * style.inset);
            const QString value = i < cells.size() ? cells[i] : QString();
            const ZuvAlign align = i < style.alignments.size() ? style.alignments[i] : ZuvAlign::Left;
            out.sizes.append(0);
            if (style.shrinkRight && align == ZuvAlign::Right && !value.isEmpty() && font.width(value) > inner + kEpsilon) {
                const qreal smaller = std::max<qreal>(1, std::floor(style.size * inner / font.width(value) * 4) / 4);
                SizedFace& small = sized(smaller, cellBold(style, i));
                TextLines one;
                one.append({value, small.width(value)});
                out.cells.append(one);
                out.sizes.last() = smaller;
                continue;
            }
            if (style.fixedHeight > 0) {
                TextLines one;
                one.append(elided(font, value, inner));
                out.cells.append(one);
            } else {
                out.cells.append(wrapped(font, value, inner));
                lines = std::max(lines, out.cells.last().size());
            }
        }
        out.height = style.fixedHeight > 0 ? style.fixedHeight : lines * line + 2 * style.insetY.value_or(style.inset);
        return out;
    }

    static bool cellBold(const ZuvPdfRowStyle& style, qsizetype cell)
    {
        return style.bold || (cell < style.boldCells.size() && style.boldCells[cell]);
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
        qreal cellLeft = left();
        for (qsizetype i = 0; i < style.cellFills.size() && i < style.widths.size(); ++i) {
            if (style.cellFills[i])
                painter.fillRect(QRectF(cellLeft, y, style.widths[i], row.height), *style.cellFills[i]);
            cellLeft += style.widths[i];
        }
        SizedFace& font = sized(style.size, style.bold);
        const qreal line = font.lineHeight();
        qreal x = left();
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            const TextLines& lines = row.cells[i];
            const qreal inner = style.widths[i] - 2 * style.inset;
            const ZuvAlign align = i < style.alignments.size() ? style.alignments[i] : ZuvAlign::Left;
            qreal top = y + style.insetY.value_or(style.inset);
            if (style.fixedHeight > 0)
                top = y + std::max<qreal>(0, (row.height - line) / 2);
            const bool bold = cellBold(style, i);
            SizedFace& cellFont = i < row.sizes.size() && row.sizes[i] > 0 ? sized(row.sizes[i], bold) : sized(style.size, bold);
            if (i < row.sizes.size() && row.sizes[i] > 0)
                top = y + std::max<qreal>(0, (row.height - cellFont.lineHeight()) / 2);
            for (const TextLine& text : lines) {
                drawLine(cellFont, text, align, x + style.inset, top, inner);
                top += line;
            }
            x += style.widths[i];
        }
        if (boxed || runTop < 0 || std::abs(runTop - y) < kEpsilon)
            pendingLines.append(QLineF(left(), y, left() + total, y));
        pendingLines.append(QLineF(left(), y + row.height, left() + total, y + row.height));
        if (boxed) {
            qreal bx = left();
            pendingLines.append(QLineF(bx, y, bx, y + row.height));
            for (qreal w : style.widths) {
                bx += w;
                pendingLines.append(QLineF(bx, y, bx, y + row.height));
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
}

ZuvPdfTableWriter::~ZuvPdfTableWriter()
{
    if (d->painter.isActive())
        d->painter.end();
}

qint64 ZuvPdfTableWriter::lettersMeasured() { return tLettersMeasured; }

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

void ZuvPdfTableWriter::startSection(const QList<ZuvPdfHeaderLine>& header, qreal gapBelow)
{
    if (d->inTable)
        endTable();
    d->header = header;
    d->headerGap = gapBelow;
    d->sectionFirstPages.append(d->pages + 1);
    d->newPage();
}

void ZuvPdfTableWriter::setSectionFooter(std::function<QString(int section, int pageInSection)> footer)
{
    d->sectionFooter = std::move(footer);
}

QList<int> ZuvPdfTableWriter::sectionPageCounts() const
{
    QList<int> counts;
    for (qsizetype i = 0; i < d->sectionFirstPages.size(); ++i) {
        const int next = i + 1 < d->sectionFirstPages.size() ? d->sectionFirstPages.at(i + 1) : d->pages + 1;
        counts.append(next - d->sectionFirstPages.at(i));
    }
    return counts;
}

void ZuvPdfTableWriter::setBoldFace(ZuvPdfFace face)
{
    d->boldFace = std::move(face);
}

void ZuvPdfTableWriter::setTableLines(const QColor& color, qreal width)
{
    QPen pen{color};
    pen.setWidthF(width);
    d->lines = pen;
}

void ZuvPdfTableWriter::setFooterLeft(std::function<QString(int page)> footer)
{
    d->footerLeft = std::move(footer);
}

void ZuvPdfTableWriter::setFooterAlignment(ZuvAlign align)
{
    d->footerAlign = align;
}

void ZuvPdfTableWriter::setFooter(std::function<QString(int page)> footer)
{
    d->footer = std::move(footer);
}

void ZuvPdfTableWriter::setDocumentTitle(const QString& title)
{
    d->writer->setTitle(title);
    d->title = title;
}

void ZuvPdfTableWriter::addText(const QString& text, qreal size, qreal spaceBefore, qreal spaceAfter, bool bold)
{
    addText(text, size, spaceBefore, spaceAfter, bold, ZuvAlign::Left);
}

void ZuvPdfTableWriter::addText(const QString& text, qreal size, qreal spaceBefore, qreal spaceAfter, bool bold, ZuvAlign align)
{
    if (d->pages == 0)
        d->newPage();
    const qreal height = d->textHeight(text, size, d->width(), bold);
    const qreal page = d->bodyBottom - d->bodyTop;
    if (height > page + kEpsilon) {
        // Taller than a whole page: it goes on in pieces that each fit, so nothing is cut off at
        // the page's foot.
        const QStringList pieces = pagePieces(text, size, bold, page);
        if (pieces.size() > 1) {
            for (qsizetype i = 0; i < pieces.size(); ++i)
                addText(pieces[i], size, i == 0 ? spaceBefore : 0, i + 1 == pieces.size() ? spaceAfter : 0, bold, align);
            return;
        }
    }
    if (d->y + spaceBefore + height > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->y += spaceBefore;
    d->paintText(text, size, align, d->left(), d->y, d->width(), bold, d->justifying);
    d->y += height + spaceAfter;
}

void ZuvPdfTableWriter::addParagraph(const QString& text, qreal size, qreal spaceBefore, qreal spaceAfter, bool bold)
{
    d->justifying = true;
    const auto plain = qScopeGuard([this] { d->justifying = false; });
    addText(text, size, spaceBefore, spaceAfter, bold, ZuvAlign::Left);
}

// Splits a text at its line breaks, and a paragraph still too tall at its words, into pieces of
// at most one page's height each; a single word taller than a page stays one piece.
QStringList ZuvPdfTableWriter::pagePieces(const QString& text, qreal size, bool bold, qreal page) const
{
    QStringList pieces;
    QString current;
    const auto fits = [&](const QString& t) { return d->textHeight(t, size, d->width(), bold) <= page + kEpsilon; };
    const auto add = [&](const QString& part, QChar joint) {
        const QString joined = current.isEmpty() ? part : current + joint + part;
        if (current.isEmpty() || fits(joined)) {
            current = joined;
            return;
        }
        pieces.append(current);
        current = part;
    };
    for (const QString& paragraph : text.split(u'\n')) {
        if (fits(paragraph)) {
            add(paragraph, u'\n');
            continue;
        }
        bool first = true;
        for (const QString& word : paragraph.split(u' ')) {
            add(word, first ? u'\n' : u' ');
            first = false;
        }
    }
    if (!current.isEmpty() || pieces.isEmpty())
        pieces.append(current);
    return pieces;
}

void ZuvPdfTableWriter::addColumns(const QStringList& texts, const QList<ZuvAlign>& alignments, qreal size, qreal spaceBefore,
                                   qreal spaceAfter, bool bold)
{
    if (texts.isEmpty())
        return;
    if (d->pages == 0)
        d->newPage();
    const qreal column = d->width() / texts.size();
    qreal height = 0;
    for (const QString& t : texts)
        height = std::max(height, d->textHeight(t, size, column, bold));
    if (d->y + spaceBefore + height > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->y += spaceBefore;
    for (qsizetype i = 0; i < texts.size(); ++i)
        d->paintText(texts[i], size, i < alignments.size() ? alignments[i] : ZuvAlign::Left, d->left() + column * qreal(i), d->y, column, bold);
    d->y += height + spaceAfter;
}

qreal ZuvPdfTableWriter::textHeight(const QString& text, qreal size) const
{
    return d->textHeight(text, size, d->width());
}

void ZuvPdfTableWriter::moveToFoot(qreal height)
{
    if (d->pages == 0)
        d->newPage();
    if (d->y + height <= d->bodyBottom + kEpsilon)
        d->y = std::max(d->y, d->bodyBottom - height);
}

void ZuvPdfTableWriter::addTextPair(const QString& left, const QString& right, qreal size, qreal spaceBefore, qreal spaceAfter)
{
    if (d->pages == 0)
        d->newPage();
    const qreal height = std::max(d->textHeight(left, size, d->width() / 2), d->textHeight(right, size, d->width() / 2));
    if (d->y + spaceBefore + height > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->y += spaceBefore;
    d->paintText(left, size, ZuvAlign::Left, d->left(), d->y, d->width() / 2);
    d->paintText(right, size, ZuvAlign::Right, d->left() + d->width() / 2, d->y, d->width() / 2);
    d->y += height + spaceAfter;
}

void ZuvPdfTableWriter::addLabelledText(const QString& label, const QString& value, qreal labelWidth, qreal size, qreal spaceAfter)
{
    if (d->pages == 0)
        d->newPage();
    const qreal labelColumn = std::min(labelWidth, d->width());
    const qreal valueColumn = std::max<qreal>(1, d->width() - labelColumn);
    const qreal height = std::max(d->textHeight(label, size, labelColumn, true), d->textHeight(value, size, valueColumn));
    if (d->y + height > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->paintText(label, size, ZuvAlign::Left, d->left(), d->y, labelColumn, true);
    d->paintText(value, size, ZuvAlign::Left, d->left() + labelColumn, d->y, valueColumn);
    d->y += height + spaceAfter;
}

void ZuvPdfTableWriter::addLineChart(const ZuvPdfLineChart& chart)
{
    if (d->pages == 0)
        d->newPage();
    const qreal label = d->sized(chart.labelSize).lineHeight();
    const qreal total = chart.height + label + 4;
    if (d->y + total > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    // The y labels take a column at the left; the plot the rest.
    qreal labelWidth = 0;
    for (const QString& text : chart.yLabels)
        labelWidth = std::max(labelWidth, d->sized(chart.labelSize).width(text));
    const qreal plotLeft = d->left() + labelWidth + 4;
    const qreal plotWidth = std::max<qreal>(1, d->width() - labelWidth - 4);
    const qreal top = d->y;
    const qreal bottom = top + chart.height;
    const qreal span = chart.yMax - chart.yMin;
    const auto yOf = [&](qreal v) { return span > 0 ? bottom - (v - chart.yMin) / span * chart.height : bottom; };
    const qsizetype points = chart.xLabels.size();
    const auto xOf = [&](qsizetype i) { return points > 1 ? plotLeft + plotWidth * qreal(i) / qreal(points - 1) : plotLeft + plotWidth / 2; };
    d->painter.save();
    d->painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.5));
    for (qsizetype i = 0; i < chart.yTicks.size(); ++i) {
        const qreal y = yOf(chart.yTicks[i]);
        d->painter.drawLine(QLineF(plotLeft, y, plotLeft + plotWidth, y));
        d->paintText(chart.yLabels.value(i), chart.labelSize, ZuvAlign::Right, d->left(), y - label / 2, labelWidth);
    }
    for (qsizetype i = 0; i < points; ++i) {
        const qreal x = xOf(i);
        d->painter.drawLine(QLineF(x, top, x, bottom));
        d->paintText(chart.xLabels[i], chart.labelSize, ZuvAlign::Center, x - 20, bottom + 2, 40);
    }
    for (const ZuvPdfLineChart::Series& series : chart.series) {
        QPolygonF line;
        for (qsizetype i = 0; i < series.values.size() && i < points; ++i)
            line << QPointF(xOf(i), yOf(std::clamp(series.values[i], chart.yMin, chart.yMax)));
        d->painter.setPen(QPen(series.color, 1.5));
        d->painter.drawPolyline(line);
    }
    d->painter.restore();
    d->y = bottom + label + 4;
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

void ZuvPdfTableWriter::addRow(const QStringList& cells, const ZuvPdfRowStyle& style)
{
    if (d->checkpoint && (d->rowsAdded & 63) == 0)
        d->checkpoint();
    ++d->rowsAdded;
    if (!d->inTable)
        startTable({}, d->body);
    const Impl::LaidOut row = d->layoutRow(style, cells);
    if (d->y + row.height > d->bodyBottom + kEpsilon && d->y > d->runTop + kEpsilon)
        d->newPage();
    if (d->runTop < 0)
        d->runTop = d->y;
    d->paintLaidOut(style, row, false);
}

void ZuvPdfTableWriter::endTable()
{
    d->flushVerticals();
    d->inTable = false;
    d->headerRows.clear();
    d->y += 4;
}

void ZuvPdfTableWriter::startBlock(const ZuvPdfFrameStyle& style)
{
    if (d->inTable)
        endTable();
    if (d->block)
        endBlock();
    if (d->pages == 0)
        d->newPage();
    // A block starts on the next page when not even its frame and one line fit here.
    const qreal least = 2 * style.padding + d->sized(8).lineHeight();
    if (d->y + least > d->bodyBottom + kEpsilon && d->y > d->bodyTop + kEpsilon)
        d->newPage();
    d->block = style;
    d->blockTop = d->y;
    d->y += style.padding;
}

void ZuvPdfTableWriter::endBlock()
{
    if (!d->block)
        return;
    if (d->inTable)
        endTable();
    const qreal bottom = std::min(d->y + d->block->padding, d->bodyBottom);
    d->drawFrame(d->blockTop, bottom);
    d->y = bottom + d->block->spaceAfter;
    d->block.reset();
}

QByteArray ZuvPdfTableWriter::withPageTotal(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                            const std::function<void(ZuvPdfTableWriter&)>& write)
{
    return withPageTotal(make, write, [](int page, int total) { return QStringLiteral("Strana %1 / %2").arg(page).arg(total); });
}

QByteArray ZuvPdfTableWriter::withPageTotal(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                            const std::function<void(ZuvPdfTableWriter&)>& write,
                                            const std::function<QString(int page, int total)>& footer)
{
    // The footer takes no room from the body, so both passes lay the pages out alike.
    int total = 0;
    {
        std::unique_ptr<ZuvPdfTableWriter> counting = make();
        counting->setFooter([&footer](int page) { return footer(page, 0); });
        write(*counting);
        counting->finish();
        total = counting->pageCount();
    }
    std::unique_ptr<ZuvPdfTableWriter> writer = make();
    writer->setFooter([total, footer](int page) { return footer(page, total); });
    write(*writer);
    return writer->finish();
}

QByteArray ZuvPdfTableWriter::withSectionPageTotals(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                                    const std::function<void(ZuvPdfTableWriter&)>& write)
{
    QList<int> counts;
    {
        std::unique_ptr<ZuvPdfTableWriter> counting = make();
        write(*counting);
        counting->finish();
        counts = counting->sectionPageCounts();
    }
    std::unique_ptr<ZuvPdfTableWriter> writer = make();
    writer->setSectionFooter([counts](int section, int page) {
        return QStringLiteral("str %1/%2").arg(page).arg(counts.value(section, page));
    });
    write(*writer);
    return writer->finish();
}

QList<std::pair<ZuvPdfRowStyle, QStringList>> zuvPdfTwoLevelHeader(const ZuvPdfRowStyle& style, const QList<std::pair<QString, int>>& groups,
                                                                   const QStringList& titles)
{
    ZuvPdfRowStyle top = style;
    top.widths.clear();
    top.alignments.clear();
    QStringList groupTitles;
    qsizetype column = 0;
    for (const auto& [title, span] : groups) {
        qreal width = 0;
        for (int i = 0; i < span && column < style.widths.size(); ++i, ++column)
            width += style.widths.at(column);
        top.widths.append(width);
        top.alignments.append(span > 1 ? ZuvAlign::Center : style.alignments.value(column - 1, ZuvAlign::Left));
        groupTitles.append(title);
    }
    // Columns the groups leave out stand alone under an empty cell.
    for (; column < style.widths.size(); ++column) {
        top.widths.append(style.widths.at(column));
        groupTitles.append(QString());
    }
    return {{top, groupTitles}, {style, titles}};
}

QByteArray ZuvPdfTableWriter::finish()
{
    if (d->block)
        endBlock();
    if (d->inTable)
        endTable();
    if (d->pages == 0)
        d->newPage();
    d->flushPage();
    d->painter.end();
    d->buffer.close();
    return withInformation(d->buffer.data(), d->title, QString::fromUtf16(kAuthor));
}

} // namespace zuv

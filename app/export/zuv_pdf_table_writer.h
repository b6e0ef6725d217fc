#pragma once

#include "legacy/layout/zuv_pdf_face.h"
#include "legacy/layout/zuv_pdf_text.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// A4 in landscape, in points.
inline QSizeF zuvA4Landscape()
{
    return {841.89, 595.28};
}

// A4 upright, in points.
inline QSizeF zuvA4Portrait()
{
    return {595.28, 841.89};
}

// One line of a page header.
struct ZuvPdfHeaderLine
{
    QString text;
    qreal size = 10;
    bool bold = false; // in the bold face, when the writer has one
    bool centred = false;
    qreal spaceBefore = 0;
    bool right = false; // aligned right (when not centred)
    QString label;      // in bold before the text, on a left-aligned line ("PIB: ")
    qreal spaceAfter = 2;
};

// The frame of a block: a rounded rule around what the block holds, with room inside and below.
struct ZuvPdfFrameStyle
{
    qreal padding = 8;
    qreal radius = 4;
    qreal lineWidth = 0.6;
    qreal spaceAfter = 12;
    QColor color = QColor(0x9E, 0x9E, 0x9E);
};

// How the cells of one kind of table row are drawn.
struct ZuvPdfRowStyle
{
    QList<qreal> widths;            // points, one per cell
    QList<ZuvAlign> alignments;     // per cell; missing entries are left-aligned
    qreal size = 8;                 // text size in points
    qreal inset = 4;                // inner margin of every cell
    qreal fixedHeight = 0;          // 0: as tall as the wrapped text; else one line, cut to fit
    std::optional<QColor> fill;     // background of the cells
    bool bold = false;              // in the bold face, when the writer has one
    QList<bool> boldCells;          // per cell, bold where the row is not; missing entries: as the row
    QList<std::optional<QColor>> cellFills; // per cell, over the row's fill; missing entries: none
    bool shrinkRight = false;       // a right-aligned text wider than its cell is set smaller, on one line
    std::optional<qreal> insetY;    // above and below the text, where it differs from the sides
};

// The width each column needs to show its longest word (a text without blanks: a number, a code)
// on one line, over the first rows, with the inset on both sides; a word wider than `cap` may break.
QList<qreal> zuvPdfWordMinima(const ZuvPdfFace& face, qreal size, qreal inset, const std::function<QStringList(qsizetype)>& row,
                              qsizetype rows, qsizetype columns, qreal cap = 160);
// The scaled widths of the weights, each at least its minimum: the columns that have room give
// way in proportion to it; when even the minima do not fit, they are scaled instead.
QList<qreal> zuvPdfFittedWidths(const QList<qreal>& weights, const QList<qreal>& minima, qreal width);

// Column widths for a table of the given width: the weights scaled to fill it.
QList<qreal> zuvPdfScaledWidths(const QList<qreal>& weights, qreal width);
// Weights measured from the headers and the first rows of a table: the widest text of each column
// (with room for the insets), so that a table sizes its columns by what they hold.
QList<qreal> zuvPdfMeasuredWeights(const ZuvPdfFace& face, qreal size, qreal inset, const QStringList& headers,
                                  const std::function<QStringList(qsizetype)>& row, qsizetype rows);

// The header rows of a table whose columns stand in groups: a first row with one cell over each
// group's columns (its title centred; a group of one column with no title leaves the cell empty),
// then the columns' own titles. `groups` are the titles and the number of columns of each, in
// order; their spans add up to the widths' count (the rest stands alone).
QList<std::pair<ZuvPdfRowStyle, QStringList>> zuvPdfTwoLevelHeader(const ZuvPdfRowStyle& style, const QList<std::pair<QString, int>>& groups,
                                                                   const QStringList& titles);

// A line chart on a grid: the x values 0 to n-1 evenly across the width, each labelled, and the
// y axis between yMin and yMax with labelled ticks; one polyline per series.
struct ZuvPdfLineChart
{
    qreal height = 200;
    QStringList xLabels;
    QList<qreal> yTicks;
    QStringList yLabels; // one per tick
    qreal yMin = 0;
    qreal yMax = 1;
    struct Series
    {
        QList<qreal> values;
        QColor color;
    };
    QList<Series> series;
    qreal labelSize = 7;
};

// Tables written straight into a PDF, page by page, as their rows arrive: memory stays flat
// whatever the number of rows. Each section starts on a new page and gives its pages a header;
// every page gets "Strana N" at the bottom right, N counted over the whole document. A table that
// continues on the next page repeats its header rows there.
class ZuvPdfTableWriter
{
public:
    // `checkpoint` is called between rows and may throw to stop the document.
    ZuvPdfTableWriter(ZuvPdfFace face, QSizeF pageSize, qreal margin, qreal footerSize = 8,
                      std::function<void()> checkpoint = {});
    ~ZuvPdfTableWriter();
    ZuvPdfTableWriter(const ZuvPdfTableWriter&) = delete;
    ZuvPdfTableWriter& operator=(const ZuvPdfTableWriter&) = delete;

    // The letters whose advance was looked up in this thread since it began: a test's measure of
    // what laying out a hostile text costs.
    static qint64 lettersMeasured();

    // The width tables fill: the page less its margins.
    qreal contentWidth() const;
    const ZuvPdfFace& face() const;

    // The face of bold header lines, texts and rows; without one they use the regular face.
    void setBoldFace(ZuvPdfFace face);
    // The footer text of a page from its number; "Strana N" unless set.
    void setFooter(std::function<QString(int page)> footer);
    // The colour and width of the tables' lines; thin lines in the text's colour unless set.
    void setTableLines(const QColor& color, qreal width);
    // A second footer text at the bottom left of every page, from its number (none unless set).
    void setFooterLeft(std::function<QString(int page)> footer);
    // Where the footer text stands; at the right unless set.
    void setFooterAlignment(ZuvAlign align);
    // The footer text from the page's section (from 0) and its page within it (from 1); it takes
    // the place of setFooter's.
    void setSectionFooter(std::function<QString(int section, int pageInSection)> footer);
    // The pages of each section begun so far, in order.
    QList<int> sectionPageCounts() const;
    // The title in the document's information; set before the first page.
    void setDocumentTitle(const QString& title);

    // A new page whose header, and that of the pages after it up to the next section, are the lines.
    // `gapBelow`: the room between the page header and the body.
    void startSection(const QList<ZuvPdfHeaderLine>& header, qreal gapBelow = 6);
    // Opens a framed block: texts and tables until endBlock() sit inside its frame; a block that
    // does not fit on the page is carried on to the next one, framed on each page it covers.
    void startBlock(const ZuvPdfFrameStyle& style = {});
    void endBlock();
    // The height of a text of `size` points set across the page.
    qreal textHeight(const QString& text, qreal size) const;
    // Moves the next line down so that a closing block `height` high (its lines and gaps) ends at
    // the foot of the page's body; nothing when it would not fit below the lines written so far.
    void moveToFoot(qreal height);
    // A line of text across the page, with space above and below.
    void addText(const QString& text, qreal size, qreal spaceBefore = 0, qreal spaceAfter = 0, bool bold = false);
    // The same, aligned within the page's width (centred titles, right-aligned dates).
    void addText(const QString& text, qreal size, qreal spaceBefore, qreal spaceAfter, bool bold, ZuvAlign align);
    // A paragraph across the page set flush to both edges: every line but the last of each of its
    // paragraphs (ended by a line feed) is widened at its blanks to the page's width.
    void addParagraph(const QString& text, qreal size, qreal spaceBefore = 0, qreal spaceAfter = 0, bool bold = false);
    // Texts side by side in equal columns, without rules (an issuer beside an addressee, a date
    // beside a signature); each may hold line feeds. The row is kept whole on one page.
    void addColumns(const QStringList& texts, const QList<ZuvAlign>& alignments, qreal size, qreal spaceBefore = 0,
                    qreal spaceAfter = 0, bool bold = false);
    // One line with a text at the left and another at the right.
    void addTextPair(const QString& left, const QString& right, qreal size, qreal spaceBefore = 0, qreal spaceAfter = 0);
    // A bold label in a column of its own width and beside it a value that wraps in the rest of
    // the line (the rows of a data sheet); the row is kept whole on one page.
    void addLabelledText(const QString& label, const QString& value, qreal labelWidth, qreal size, qreal spaceAfter = 0);
    // A line chart across the page, on a new page when it does not fit here.
    void addLineChart(const ZuvPdfLineChart& chart);
    // Opens a table: its header rows are drawn now and again at the top of every page it continues on.
    void startTable(const QList<std::pair<ZuvPdfRowStyle, QStringList>>& headerRows, const ZuvPdfRowStyle& body);
    void addRow(const QStringList& cells);
    // A body row in a style of its own (a bold total), with the table's widths.
    void addRow(const QStringList& cells, const ZuvPdfRowStyle& style);
    void endTable();
    int pageCount() const;
    // Ends the document and gives its bytes.
    QByteArray finish();

    // A document whose footer reads "Strana N / M": written once to count its pages, then again
    // with the count. `make` gives a new writer, `write` fills it (it runs twice).
    static QByteArray withPageTotal(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                    const std::function<void(ZuvPdfTableWriter&)>& write);
    // The same with the footer text of a page from its number and the page count.
    static QByteArray withPageTotal(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                    const std::function<void(ZuvPdfTableWriter&)>& write,
                                    const std::function<QString(int page, int total)>& footer);
    // A document whose footer counts each section's pages on their own: "str x/y" (x the page in
    // its section, y the section's pages), written once to count them, then with the counts.
    static QByteArray withSectionPageTotals(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                                            const std::function<void(ZuvPdfTableWriter&)>& write);

private:
    QStringList pagePieces(const QString& text, qreal size, bool bold, qreal page) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zuv

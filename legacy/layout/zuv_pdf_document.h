#pragma once

#include "legacy/layout/zuv_pdf_text.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zuv {

// A piece of page content. It is laid out once at a width, which fixes its height, and may then be
// painted any number of times into a box of that width.
class ZuvPdfBlock
{
public:
    virtual ~ZuvPdfBlock() = default;
    // Lays the block out at the width and gives its height.
    virtual qreal layout(qreal width) = 0;
    // Paints the block with its top-left corner at the box's; the box has the laid-out size.
    virtual void paint(QPainter& painter, const QRectF& box) const = 0;
};
using ZuvPdfBlockPtr = std::shared_ptr<ZuvPdfBlock>;

// Inner margins of a block.
struct ZuvPdfPadding
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
};

// Text in a style, with padding, a minimum height and a vertical placement inside that height.
class ZuvPdfTextBlock : public ZuvPdfBlock
{
public:
    ZuvPdfTextBlock(QString text, ZuvTextStyle style, ZuvPdfPadding padding = {}, qreal minHeight = 0,
                    ZuvVAlign valign = ZuvVAlign::Top);
    qreal layout(qreal width) override;
    void paint(QPainter& painter, const QRectF& box) const override;
    const ZuvTextLayout& text() const { return m_layout; }

private:
    QString m_text;
    ZuvTextStyle m_style;
    ZuvPdfPadding m_padding;
    qreal m_minHeight;
    ZuvVAlign m_valign;
    ZuvTextLayout m_layout;
    qreal m_height = 0;
};

// A block of a fixed height drawn by a function (lines, shapes, pictures, barcodes).
// Saves a painter's state and gives it back however the drawing in between ends, a failure thrown
// halfway through a page included.
class ZuvPainterStateSaver
{
public:
    explicit ZuvPainterStateSaver(QPainter& painter)
        : m_painter(painter)
    {
        m_painter.save();
    }
    ~ZuvPainterStateSaver() { m_painter.restore(); }
    ZuvPainterStateSaver(const ZuvPainterStateSaver&) = delete;
    ZuvPainterStateSaver& operator=(const ZuvPainterStateSaver&) = delete;

private:
    QPainter& m_painter;
};

class ZuvPdfPaintBlock : public ZuvPdfBlock
{
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    ZuvPdfPaintBlock(qreal height, Painter painter);
    qreal layout(qreal) override { return m_height; }
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    qreal m_height;
    Painter m_painter;
};

// Blocks one below the other.
class ZuvPdfColumn : public ZuvPdfBlock
{
public:
    void add(ZuvPdfBlockPtr block) { m_blocks.append(std::move(block)); }
    qreal layout(qreal width) override;
    void paint(QPainter& painter, const QRectF& box) const override;
    bool isEmpty() const { return m_blocks.isEmpty(); }

private:
    QList<ZuvPdfBlockPtr> m_blocks;
    QList<qreal> m_heights;
};

// Children placed at positions inside a box. The box clips them when `clip` is set; its height is
// the given one, or the lowest child edge.
class ZuvPdfStack : public ZuvPdfBlock
{
public:
    struct Child
    {
        qreal x = 0, y = 0;
        qreal width = 0;
        ZuvPdfBlockPtr block;
        qreal rotation = 0;  // degrees, counter-clockwise on the page, about the child's centre
        qreal height = -1;   // laid-out height when negative
    };
    explicit ZuvPdfStack(std::optional<qreal> height = std::nullopt, bool clip = true);
    void add(Child child) { m_children.append(std::move(child)); }
    qreal layout(qreal width) override;
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    std::optional<qreal> m_fixedHeight;
    bool m_clip;
    QList<Child> m_children;
    QList<qreal> m_heights;
    qreal m_height = 0;
};

// One table row of cells with fixed widths. Lines: along the top and bottom edges, and vertical
// lines at the outer edges and between the cells. A row is never split across pages unless it is
// taller than a whole page.
class ZuvPdfTableRow : public ZuvPdfBlock
{
public:
    struct Lines
    {
        std::optional<QPen> top, bottom, outer, inner;
    };
    ZuvPdfTableRow(QList<qreal> widths, QList<ZuvPdfBlockPtr> cells, Lines lines = {});
    qreal layout(qreal width) override;
    void paint(QPainter& painter, const QRectF& box) const override;
    // The cells and horizontal lines only; the page draws the vertical lines of adjacent rows as
    // one stroke per edge.
    void paintWithoutVerticals(QPainter& painter, const QRectF& box) const;
    // The x positions (from the row's left edge) and pens of the vertical lines.
    QList<std::pair<qreal, QPen>> verticals() const;

private:
    QList<qreal> m_widths;
    QList<ZuvPdfBlockPtr> m_cells;
    Lines m_lines;
    qreal m_height = 0;
};

// Paper of one page in points, with its margins.
struct ZuvPdfPageSpec
{
    QSizeF size;
    QMarginsF margins;
    QRectF content() const;
};

// A run of pages: a page header and footer built per page (given the page's number in the
// document, from 1, and the document's page count at that moment) around a body that flows from
// page to page. Body blocks never split, except one taller than a page, which is cut at the page
// ends and shown clipped on as many pages as it needs.
struct ZuvPdfFlow
{
    using PageBand = std::function<ZuvPdfBlockPtr(int pageNumber, int pageCount)>;
    ZuvPdfPageSpec page;
    PageBand header;
    PageBand footer;
    struct Item
    {
        ZuvPdfBlockPtr block;
        PageBand lazy;             // built when placed, when no block is given
        qreal gapBefore = 0;
        bool splittable = true;    // false: a block taller than a page is an error
    };
    QList<Item> body;
    // Called between body blocks while pages are laid out; it may throw to stop the layout.
    std::function<void()> checkpoint;
};

// The document: pages are laid out when they are added (so the page count is known at every
// moment), and painted when the document is saved, with headers and footers built again with the
// final page count.
class ZuvPdfDocument
{
public:
    ZuvPdfDocument();
    ~ZuvPdfDocument();
    ZuvPdfDocument(const ZuvPdfDocument&) = delete;
    ZuvPdfDocument& operator=(const ZuvPdfDocument&) = delete;

    // Lays out the flow's pages and appends them. Throws AppError when a block that may not be
    // split is taller than a page.
    void addFlow(ZuvPdfFlow flow);
    // Appends one page painted by a function in page coordinates (points from the top-left).
    void addPage(const ZuvPdfPageSpec& page, std::function<void(QPainter&)> paint);
    int pageCount() const;
    // Paints every page; `checkpoint` is called before each page and may throw to stop.
    QByteArray save(const std::function<void()>& checkpoint = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A picture stretched to its box.
ZuvPdfBlockPtr zuvPdfImageBlock(const QImage& image, qreal height);

} // namespace zuv

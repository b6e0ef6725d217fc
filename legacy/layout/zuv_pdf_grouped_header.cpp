/*
 * Turns a nested list of headings into a flat list of nodes and, from those, a block ready to
 * paint. The constructor walks the list once through add(), which numbers the leaf columns and
 * gives each group the range of columns under it. build() then works in passes that depend on each
 * other: it measures the cells, settles the row heights, places the rectangles and merges their
 * edges into grid strokes. The resulting HeaderBlock holds finished geometry and only shifts it to
 * the place where it is painted.
 */
#include "legacy/layout/zuv_pdf_grouped_header.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QMap>
#include <QPainter>
#include <algorithm>

namespace zuv {

namespace {

struct Span
{
    qreal from, to;
};

// Merges spans on one line into runs: touching spans become one stroke.
void mergeSpans(QMap<qreal, QList<Span>>& groups, bool horizontal, QList<QLineF>& out)
{
    // The key is the line's fixed coordinate, y for horizontal strokes and x for vertical ones;
    // only spans under an equal key can join.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QList<Span>& spans = it.value();
        // Spans arrive in node order, members before their group, so one line may hold 50-100,
        // 100-150 and then 50-150. The loop below compares neighbours only and needs them sorted
        // by start.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        Span run = spans.first();
        auto draw = [&](const Span& s) {
            if (horizontal)
                out.append(QLineF(s.from, it.key(), s.to, it.key()));
            else
                out.append(QLineF(it.key(), s.from, it.key(), s.to));
        };
        for (int i = 1; i < spans.size(); ++i) {
            if (spans[i].from <= run.to + 0.001) {
                // A span may lie inside the run: after 50-150, a span 50-100 must not shorten it.
                run.to = std::max(run.to, spans[i].to);
            } else {
                draw(run);
                run = spans[i];
            }
        }
        draw(run);
    }
}

// The column widths were fixed when the block was built, so layout() ignores the width it is
// offered and paint() uses only the top left corner of its box.
class HeaderBlock : public ZuvPdfBlock
{
public:
    struct Placed
    {
        ZuvPdfBlockPtr cell;
        QRectF rect;
        // The cell's own measured height; paint() centres it in the rectangle, so a cell of 10 in
        // a rectangle of 30 starts 10 below the top.
        qreal cellHeight;
        QColor fill;
    };
    HeaderBlock(QList<Placed> placed, qreal height, QColor line, qreal lineWidth, QList<QLineF> grid)
        : m_placed(std::move(placed))
        , m_height(height)
        , m_line(line)
        , m_lineWidth(lineWidth)
        , m_grid(std::move(grid))
    {}
    qreal layout(qreal) override { return m_height; }
    void paint(QPainter& painter, const QRectF& box) const override
    {
        const ZuvPainterStateSaver saved(painter);
        for (const Placed& p : m_placed) {
            const QRectF rect = p.rect.translated(box.topLeft());
            painter.fillRect(rect, p.fill);
            const qreal top = rect.top() + (rect.height() - p.cellHeight) / 2;
            p.cell->paint(painter, QRectF(rect.left(), top, rect.width(), p.cellHeight));
        }
        // The grid comes after all the fills, otherwise a neighbour's fill would cover part of a
        // stroke.
        if (!m_grid.isEmpty()) {
            painter.setPen(QPen(m_line, m_lineWidth));
            for (const QLineF& line : m_grid)
                painter.drawLine(line.translated(box.topLeft()));
        }
    }

private:
    QList<Placed> m_placed;
    qreal m_height;
    QColor m_line;
    qreal m_lineWidth;
    QList<QLineF> m_grid;
};

} // namespace

ZuvPdfGroupedHeader::ZuvPdfGroupedHeader(const ZuvList& columns)
{
    for (const ZuvValue& value : columns)
        add(value, 0);
}

void ZuvPdfGroupedHeader::add(const ZuvValue& value, int level)
{
    if (!value.isArray()) {
        const int index = int(m_leaves.size());
        m_leaves.push_back(value);
        // Only leaves raise the depth. That is enough, because each group has members one level
        // deeper.
        m_depth = std::max(m_depth, level + 1);
        m_nodes.append({index, index, level, true, zuvValueText(value)});
        return;
    }
    const ZuvList& items = value.array()->items;
    // Element 0 is the title, so two elements mean at least one member; this keeps a group's end
    // from falling before its start.
    if (items.size() < 2)
        throw ZuvError(QStringLiteral("Neispravno grupno zaglavlje"));
    const int start = int(m_leaves.size());
    for (size_t i = 1; i < items.size(); ++i)
        add(items[i], level + 1);
    m_nodes.append({start, int(m_leaves.size()) - 1, level, false, zuvValueText(items[0])});
}

ZuvPdfBlockPtr ZuvPdfGroupedHeader::build(const QColor& lineColor, const CellBuilder& cell, const QColor& fill,
                                          const QList<qreal>& widths, qreal lineWidth,
                                          const std::optional<QColor>& lowerColor, const QString& style) const
{
    // Sums the widths of the columns from..to, both included. An empty range such as 0..-1, the
    // left edge of the first column, gives 0, and columns without a width add nothing.
    auto span = [&widths](int from, int to) {
        qreal sum = 0;
        for (int i = from; i <= to && i < widths.size(); ++i)
            sum += widths[i];
        return sum;
    };
    QList<qreal> rows(m_depth, 0);
    QList<ZuvPdfBlockPtr> cells;
    QList<qreal> natural;
    for (const Node& node : m_nodes) {
        ZuvPdfBlockPtr block = cell(node.title, node.start);
        const qreal h = block->layout(span(node.start, node.end));
        cells.append(block);
        natural.append(h);
        // A leaf above the last row is left out here, since its height is shared among several
        // rows and would stretch its own row needlessly.
        if (!node.leaf || node.level == m_depth - 1)
            rows[node.level] = std::max(rows[node.level], h);
    }
    // A leaf above the last row spans the rows below it; when it needs more, the last row grows.
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        if (!node.leaf || node.level == m_depth - 1)
            continue;
        qreal below = 0;
        for (int r = node.level; r < m_depth; ++r)
            below += rows[r];
        // With rows 10 and 10, a top leaf of 30 makes the last row 20. A later leaf of 35 sees
        // that growth and adds only 5.
        if (below < natural[i])
            rows[m_depth - 1] += natural[i] - below;
    }
    qreal height = 0;
    for (qreal r : rows)
        height += r;
    QList<HeaderBlock::Placed> placed;
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        qreal top = 0;
        for (int r = 0; r < node.level; ++r)
            top += rows[r];
        qreal h = rows[node.level];
        if (node.leaf) {
            h = 0;
            for (int r = node.level; r < m_depth; ++r)
                h += rows[r];
        }
        const QColor color = node.level == 0 ? fill : lowerColor.value_or(fill);
        // cells and natural were filled in node order, so index i means the same node in all three
        // lists.
        placed.append({cells[i], QRectF(span(0, node.start - 1), top, span(node.start, node.end), h), natural[i], color});
    }
    QMap<qreal, QList<Span>> horizontal, vertical;
    // An edge shared by two cells is entered twice; merging reduces it to one stroke.
    for (const HeaderBlock::Placed& p : placed) {
        horizontal[p.rect.top()].append({p.rect.left(), p.rect.right()});
        horizontal[p.rect.bottom()].append({p.rect.left(), p.rect.right()});
        vertical[p.rect.left()].append({p.rect.top(), p.rect.bottom()});
        vertical[p.rect.right()].append({p.rect.top(), p.rect.bottom()});
    }
    QList<QLineF> grid;
    if (style != QLatin1String("PLAIN") && !placed.isEmpty()) {
        mergeSpans(horizontal, true, grid);
        if (style == QLatin1String("STANDARD"))
            mergeSpans(vertical, false, grid);
    }
    // The grid is copied here before the return below moves it away. The pointer is not owned, so
    // its target must still exist at each build.
    if (m_lastGrid)
        *m_lastGrid = {grid, rows};
    return std::make_shared<HeaderBlock>(std::move(placed), height, lineColor, lineWidth, std::move(grid));
}

} // namespace zuv

/*
 * Splits a rich-text document into pages by walking its plain text one paragraph at a time, a
 * paragraph ending after a line feed or a form feed. A paragraph's height comes from the rendered
 * cache, else the estimate cache, else a fresh text layout, and a running Fill decides whether it
 * still fits. Pages follow one another without gaps or overlaps, so a page's start plus an offset
 * inside its slice is an offset in the master. Measuring works in points, so no screen resolution
 * enters the result.
 */
#include "ui/help/document/zuv_editor_pagination.h"

#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QFont>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

using namespace ZuvEditorPagination;

constexpr QChar kLineFeed(0x000A);
constexpr QChar kFormFeed(0x000C);

// Lays text out in points: a device of 72 dots per inch makes one point one device pixel.
QPaintDevice* pointDevice()
{
    // Built on first use and kept for the life of the process. Qt takes the resolution per metre:
    // 72 / 0.0254 is about 2834.6, rounded to 2835.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = int(std::lround(72 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QFont baseFont()
{
    // The help page's type in print points: pages break the same whatever the operator's font size.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    return font;
}

QTextCharFormat spanFormat(const ZuvDocMap& attributes)
{
    QTextCharFormat format;
    // A size that does not parse as a number, or is not positive, falls back to 12, the size
    // baseFont uses too.
    double size = 12;
    if (const ZuvDocValue* value = attributes.find(QStringLiteral("size"))) {
        bool ok = false;
        const double read = value->textForm().toDouble(&ok);
        if (ok && read > 0)
            size = read;
    }
    QFont font(attributes.contains(QStringLiteral("font")) ? attributes.find(QStringLiteral("font"))->textForm()
                                                             : QStringLiteral("Arial"));
    font.setPointSizeF(size);
    const ZuvDocValue* bold = attributes.find(QStringLiteral("bold"));
    font.setWeight(bold && bold->isTrue() ? QFont::Bold : QFont::Normal);
    const ZuvDocValue* italic = attributes.find(QStringLiteral("italic"));
    font.setItalic(italic && italic->isTrue());
    format.setFont(font);
    return format;
}

// QTextLayout can be neither copied nor moved, hence the pointer. The layout outlives the
// measuring because split reads its lines to find where to cut.
struct Laid
{
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

// One paragraph of styled spans laid out at `width`.
Laid layOut(const QString& text, const QList<QTextLayout::FormatRange>& formats, double width)
{
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(text, baseFont(), pointDevice());
    laid.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    double y = 0;
    // Qt needs a line's width set before the next line is created, and returns an invalid line
    // once the text is used up.
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    laid.layout->endLayout();
    laid.height = y;
    return laid;
}

Laid layOutOps(const ZuvDelta& run, double width)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const ZuvDeltaOp& op : run.ops()) {
        if (op.kind != ZuvDeltaOp::Kind::Insert || op.isEmbed())
            continue;
        QString piece = op.text;
        // The characters that end a paragraph are left out of the layout, so "ab" plus a form feed
        // is measured as "ab".
        piece.remove(kFormFeed);
        if (piece.endsWith(kLineFeed))
            piece.chop(1);
        if (piece.isEmpty())
            continue;
        // Ranges index the joined text, not the run: "ab" followed by "c" and a line feed gives
        // {0, 2} and {2, 1} over "abc".
        formats.append({int(text.size()), int(piece.size()), spanFormat(op.attributes)});
        text += piece;
    }
    // An empty paragraph or cell is measured as one space, which gives it the height of a line in
    // the base font.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    return layOut(text, formats, width);
}

// Adds the tallest cell of each row to the table's vertical offset, a percentage of the text
// width. The embed must be a map holding "help-table", since the lookup is dereferenced unchecked;
// measure tests that first.
double tableHeight(const ZuvDeltaOp& op)
{
    const ZuvHelpTable table = ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
    const ZuvDocValue* style = op.attributes.find(QStringLiteral("style"));
    const ZuvHelpImageLayout layout = ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
    double height = layout.y * kTextWidth / 100;
    double sum = 0;
    for (double width : table.widths)
        sum += width;
    // Widths 2250 and 2250 add up to 4500, so the table takes half of the 515.28 points and each
    // cell is laid out at 0.5 * 515.28 * 0.5 - 8 = 120.82.
    const double fraction = sum < 1000 ? 1.0 : std::clamp(sum / 9000, 0.1, 1.0);
    for (const ZuvHelpTable::Row& row : table.rows) {
        double tallest = 0;
        // Stops at the shorter of the row and the width list, so a cell without a width adds
        // nothing.
        for (int column = 0; column < int(row.size()) && column < int(table.widths.size()); ++column) {
            const double width = std::max(20.0, fraction * kTextWidth * table.widths[column] / (sum > 0 ? sum : 1) - 8);
            const Laid cell = layOutOps(ZuvDelta::fromDocument(row[column]), width);
            tallest = std::max(tallest, cell.height + 9);
        }
        height += tallest;
    }
    return height;
}

struct Measured
{
    double embeds = 0;
    double estimate = 0;
    Laid laid;
};

Measured measure(const ZuvDelta& run)
{
    Measured out;
    for (const ZuvDeltaOp& op : run.ops()) {
        if (!op.isEmbed() || !op.embed.isMap())
            continue;
        if (op.embed.map().contains(QStringLiteral("help-table"))) {
            out.embeds += tableHeight(op);
        } else if (const ZuvDocValue* image = op.embed.map().find(QStringLiteral("image")); image && image->isText()) {
            const ZuvDocValue* style = op.attributes.find(QStringLiteral("style"));
            const ZuvHelpImageLayout layout = ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
            const double ratio = ZuvHelpImageLayout::aspectRatio(image->text());
            out.embeds = layout.width * kTextWidth / 100 / (ratio > 0 ? ratio : 1);
        }
    }
    out.laid = layOutOps(run, kTextWidth);
    // The spacing is part of the estimate, so the limit check and the caches count it as well.
    out.estimate = std::max(out.laid.height, out.embeds) + kParagraphSpacing;
    return out;
}

bool holdsEmbed(const ZuvDelta& run)
{
    return std::any_of(run.ops().begin(), run.ops().end(), [](const ZuvDeltaOp& op) { return op.isEmbed(); });
}

} // namespace

// The pointer leads into the hash and must not be used after a store or clear; split is done with
// it before it stores an estimate.
const double* ZuvHeightCache::find(const QString& key) const
{
    const auto it = m_heights.constFind(key);
    return it == m_heights.cend() ? nullptr : &it.value();
}

// Storing a known key again replaces its height but keeps its place in the queue, so entries leave
// in the order they were first stored, however often they are read.
void ZuvHeightCache::store(const QString& key, double height)
{
    if (!m_heights.contains(key)) {
        while (int(m_order.size()) >= m_capacity) {
            m_heights.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(key);
    }
    m_heights.insert(key, height);
}

void ZuvHeightCache::clear()
{
    m_heights.clear();
    m_order.clear();
}

namespace ZuvEditorPagination {

QString contentKey(const ZuvDelta& run) { return QString::fromUtf8(zuvDocJson(ZuvDocValue(run.toDocument()))); }

// The offset keeps equal paragraphs at different places apart. Text inserted earlier shifts the
// offsets, after which old heights no longer match and split falls back to estimates.
QString renderedKey(qsizetype start, const ZuvDelta& run)
{
    return QString::number(start) + QLatin1Char(':') + contentKey(run);
}

std::vector<ZuvEditorPage> split(const ZuvDelta& master, ZuvHeightCache& estimatedHeights,
                                 const ZuvHeightCache& renderedHeights)
{
    const QString text = master.plainText();
    std::vector<ZuvEditorPage> pages;
    qsizetype pageStart = 0;
    Fill fill;
    // Closes the page at `end` and starts an empty one there. An `end` at or before the page's
    // start is ignored, so callers may ask twice without producing an empty page.
    auto finish = [&](qsizetype end) {
        if (end <= pageStart)
            return;
        ZuvEditorPage page;
        page.start = pageStart;
        page.length = end - pageStart;
        page.delta = master.slice(pageStart, end);
        if (text[end - 1] != kLineFeed) {
            page.appendedNewline = true;
            page.delta.insert(QString(kLineFeed));
        }
        pages.push_back(std::move(page));
        pageStart = end;
        fill.newPage();
    };

    qsizetype a = 0;
    while (a < text.size()) {
        qsizetype n = a;
        while (n < text.size() && text[n] != kLineFeed && text[n] != kFormFeed)
            ++n;
        n = std::min(n + 1, text.size());
        const bool endsPage = text[n - 1] == kFormFeed;
        // A form feed alone is not measured and takes no room; it stays as the last unit of the
        // page it ends.
        if (n - a == 1 && endsPage) {
            finish(n);
            a = n;
            continue;
        }
        const ZuvDelta run = master.slice(a, n);
        const QString key = contentKey(run);
        // Same form as renderedKey, built from the content key at hand to avoid serialising the
        // run twice.
        const double* cached = renderedHeights.find(QString::number(a) + QLatin1Char(':') + key);
        if (!cached)
            cached = estimatedHeights.find(key);
        // A cached height is enough when the paragraph will be placed whole. Plain text taller
        // than a page is laid out again even on a hit, because the cut needs its lines.
        if (cached && (!tallerThanAPage(*cached) || holdsEmbed(run))) {
            if (fill.opensNextPage(*cached))
                finish(a);
            fill.place(*cached);
        } else {
            const Measured measured = measure(run);
            estimatedHeights.store(key, measured.estimate);
            if (fill.opensNextPage(measured.estimate))
                finish(a);
            if (measured.embeds == 0 && tallerThanAPage(measured.estimate)) {
                // Line positions count the laid-out text, which leaves out embeds; clamping keeps
                // each cut inside the paragraph and never before the previous one.
                qsizetype lower = a;
                const QTextLayout& layout = *measured.laid.layout;
                for (int i = 0; i < layout.lineCount(); ++i) {
                    const QTextLine line = layout.lineAt(i);
                    if (fill.opensNextPage(line.height())) {
                        // The first character of the line that no longer fits starts the next page.
                        const qsizetype cut = std::clamp(a + qsizetype(line.textStart()), lower, n);
                        finish(cut);
                        lower = cut;
                    }
                    fill.place(line.height());
                }
            } else {
                fill.place(measured.estimate);
            }
        }
        if (endsPage)
            finish(n);
        a = n;
    }
    // Closes the last page, and does nothing when a form feed at the very end has already closed
    // it.
    finish(text.size());
    // An empty master still yields one page, with length 1 for a line feed that the master itself
    // does not hold.
    if (pages.empty()) {
        ZuvEditorPage page;
        page.length = 1;
        page.delta.insert(QString(kLineFeed));
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace ZuvEditorPagination

} // namespace zuv

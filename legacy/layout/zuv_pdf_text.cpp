#include "legacy/layout/zuv_pdf_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <array>
#include <memory>

namespace zuv {

namespace {

struct FaceSize
{
    int face;
    qreal size;
    friend bool operator==(const FaceSize& a, const FaceSize& b) { return a.face == b.face && a.size == b.size; }
};

size_t qHash(const FaceSize& key, size_t seed = 0)
{
    return qHashMulti(seed, key.face, key.size);
}

// Per face and size: the metrics object and the widths measured so far.
// Metrics come from a PDF device at 72 dots per inch, the resolution the report writer draws at,
// so that a point size measures exactly as it is drawn.
const QPaintDevice* pdfDevice()
{
    struct Device
    {
        Device()
            : writer(&buffer)
        {
            writer.setResolution(72);
        }
        QBuffer buffer;
        QPdfWriter writer;
    };
    thread_local Device device;
    return &device.writer;
}

struct SizedMetrics
{
    explicit SizedMetrics(const QFont& f)
        : font(f)
        , metrics(f, pdfDevice())
    {
        advances.fill(-1);
        glyphs.fill(kUnknownGlyph);
    }
    qreal advance(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < advances.size()) {
            qreal& a = advances[u];
            if (a < 0)
                a = metrics.horizontalAdvance(c);
            return a;
        }
        auto it = wide.constFind(u);
        if (it != wide.constEnd())
            return *it;
        const qreal a = metrics.horizontalAdvance(c);
        wide.insert(u, a);
        return a;
    }
    // The glyph of a character of the Latin and Cyrillic blocks; 0 where the face has none.
    quint32 glyph(char16_t u)
    {
        quint32& g = glyphs[u];
        if (g == kUnknownGlyph) {
            if (!raw.isValid()) {
                raw = QRawFont::fromFont(font);
                // The report writer draws at 72 dots per inch: a point is a pixel.
                raw.setPixelSize(font.pointSizeF());
            }
            const QChar c(u);
            int count = 1;
            if (!raw.glyphIndexesForChars(&c, 1, &g, &count) || count != 1)
                g = 0;
        }
        return g;
    }
    static constexpr quint32 kUnknownGlyph = 0xFFFFFFFFu;
    QFont font;
    QFontMetricsF metrics;
    QRawFont raw;
    std::array<quint32, 0x0500> glyphs;
    QHash<QString, qreal> widths;
    // Advances of single characters: the Latin and Cyrillic blocks directly, the rest by hash.
    std::array<qreal, 0x0500> advances;
    QHash<char16_t, qreal> wide;
};

class Cache
{
public:
    SizedMetrics& at(const ZuvPdfFace& face, qreal size)
    {
        const FaceSize key{face.id(), size};
        if (m_last && m_lastKey == key)
            return *m_last;
        auto it = m_sizes.find(key);
        if (it == m_sizes.end())
            it = m_sizes.insert(key, std::make_shared<SizedMetrics>(face.font(size)));
        m_lastKey = key;
        m_last = it->get();
        return *m_last;
    }
    void clear()
    {
        m_sizes.clear();
        m_last = nullptr;
    }

private:
    QHash<FaceSize, std::shared_ptr<SizedMetrics>> m_sizes;
    FaceSize m_lastKey{0, 0};
    SizedMetrics* m_last = nullptr;
};

Cache& cache()
{
    thread_local Cache c;
    return c;
}

// The longest prefix of a word that fits the width (at least one character).
int fitChars(const ZuvPdfFace& face, qreal size, const QString& word, qreal width)
{
    int n = 1;
    while (n < word.size() && ZuvTextMeasure::width(face, size, word.left(n + 1)) <= width)
        ++n;
    return n;
}

// The glyphs waiting in the open batch of this thread: one face, size and colour, positions in
// the painter's coordinates.
struct PendingGlyphs
{
    QPainter* painter = nullptr;
    QTransform transform;
    SizedMetrics* sized = nullptr;
    QColor color;
    QList<quint32> indexes;
    QList<QPointF> positions;
};

PendingGlyphs& pending()
{
    thread_local PendingGlyphs p;
    return p;
}

void flushPending()
{
    PendingGlyphs& p = pending();
    if (p.indexes.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(p.sized->raw);
    run.setGlyphIndexes(p.indexes);
    run.setPositions(p.positions);
    QPainter& painter = *p.painter;
    // A cell may have turned or clipped the painter since the glyphs were gathered: they are drawn
    // as they were placed.
    const bool moved = painter.transform() != p.transform || painter.hasClipping();
    if (moved) {
        painter.save();
        painter.setClipping(false);
        painter.setTransform(p.transform);
    }
    const QPen pen = painter.pen();
    if (pen.color() != p.color || pen.style() != Qt::SolidLine)
        painter.setPen(p.color);
    painter.drawGlyphRun(QPointF(0, 0), run);
    if (moved)
        painter.restore();
    else if (painter.pen() != pen)
        painter.setPen(pen);
    p.indexes.clear();
    p.positions.clear();
}

// Draws a line of plain Latin or Cyrillic text as its glyphs at the measured advances, which is
// what shaping gives for these faces (no kerning, no ligatures) without shaping every line again.
// False, with nothing drawn, for text that needs more (other scripts, marks, missing glyphs).
bool drawGlyphs(QPainter& painter, SizedMetrics& sized, const QPointF& origin, const QString& line)
{
    for (const QChar c : line)
        if (c.unicode() >= sized.advances.size() || c.category() == QChar::Mark_NonSpacing || sized.glyph(c.unicode()) == 0)
            return false;
    PendingGlyphs& p = pending();
    const bool batched = p.painter == &painter && !painter.hasClipping() && painter.transform() == p.transform;
    if (!batched || p.sized != &sized || p.color != painter.pen().color())
        flushPending();
    thread_local QList<quint32> ownIndexes;
    thread_local QList<QPointF> ownPositions;
    QList<quint32>& indexes = batched ? p.indexes : ownIndexes;
    QList<QPointF>& positions = batched ? p.positions : ownPositions;
    if (!batched) {
        indexes.clear();
        positions.clear();
    }
    const QPointF start = batched ? origin : QPointF(0, 0);
    qreal x = 0;
    for (const QChar c : line) {
        indexes.append(sized.glyph(c.unicode()));
        positions.append(QPointF(start.x() + x, start.y()));
        x += sized.advance(c);
    }
    if (batched) {
        p.sized = &sized;
        p.color = painter.pen().color();
        return true;
    }
    QGlyphRun run;
    run.setRawFont(sized.raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
    return true;
}

} // namespace

ZuvGlyphBatch::ZuvGlyphBatch(QPainter& painter)
{
    flushPending();
    PendingGlyphs& p = pending();
    p.painter = &painter;
    p.transform = painter.transform();
}

ZuvGlyphBatch::~ZuvGlyphBatch()
{
    flushPending();
    pending().painter = nullptr;
}

namespace {
thread_local qint64 tLettersMeasured = 0;
} // namespace

qint64 ZuvTextMeasure::lettersMeasured() { return tLettersMeasured; }

qreal ZuvTextMeasure::width(const ZuvPdfFace& face, qreal size, const QString& text)
{
    if (text.isEmpty())
        return 0;
    tLettersMeasured += text.size();
    SizedMetrics& sized = cache().at(face, size);
    auto it = sized.widths.constFind(text);
    if (it != sized.widths.constEnd())
        return *it;
    qreal w = 0;
    bool simple = true;
    for (QChar c : text) {
        if (c.isSurrogate() || c.category() == QChar::Mark_NonSpacing) {
            simple = false;
            break;
        }
        w += sized.advance(c);
    }
    if (!simple)
        w = sized.metrics.horizontalAdvance(text);
    // Long texts are seldom repeated; keeping them would only grow the cache.
    if (text.size() <= 256)
        sized.widths.insert(text, w);
    return w;
}

qreal ZuvTextMeasure::ascent(const ZuvPdfFace& face, qreal size)
{
    return cache().at(face, size).metrics.ascent();
}

qreal ZuvTextMeasure::descent(const ZuvPdfFace& face, qreal size)
{
    return cache().at(face, size).metrics.descent();
}

qreal ZuvTextMeasure::lineHeight(const ZuvPdfFace& face, qreal size)
{
    const QFontMetricsF& m = cache().at(face, size).metrics;
    return m.ascent() + m.descent();
}

const QFont& ZuvTextMeasure::font(const ZuvPdfFace& face, qreal size)
{
    return cache().at(face, size).font;
}

void ZuvTextMeasure::clearCache()
{
    flushPending();
    cache().clear();
}

ZuvTextLayout::ZuvTextLayout(const QString& text, const ZuvTextStyle& style, qreal width)
    : m_style(style)
    , m_width(width)
{
    const ZuvPdfFace& face = style.face;
    const qreal size = style.size;
    const QStringList paragraphs = text.contains(QLatin1Char('\n')) ? text.split(QLatin1Char('\n')) : QStringList{text};
    for (const QString& paragraph : paragraphs) {
        const qreal whole = ZuvTextMeasure::width(face, size, paragraph);
        if (!style.wrap || whole <= width + 1e-6) {
            m_lines.append(paragraph);
            m_lineWidths.append(whole);
            continue;
        }
        // Greedy word wrap; blanks at a break are dropped.
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '));
        for (int i = 0; i < words.size(); ++i) {
            QString word = words[i];
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (ZuvTextMeasure::width(face, size, candidate) <= width + 1e-6) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                m_lines.append(line);
                m_lineWidths.append(ZuvTextMeasure::width(face, size, line));
                line.clear();
            }
            while (ZuvTextMeasure::width(face, size, word) > width + 1e-6 && word.size() > 1) {
                const int n = fitChars(face, size, word, width);
                m_lines.append(word.left(n));
                m_lineWidths.append(ZuvTextMeasure::width(face, size, word.left(n)));
                word = word.mid(n);
            }
            line = word;
        }
        m_lines.append(line);
        m_lineWidths.append(ZuvTextMeasure::width(face, size, line));
    }
}

qreal ZuvTextLayout::height() const
{
    if (m_lines.isEmpty())
        return 0;
    const qreal line = ZuvTextMeasure::lineHeight(m_style.face, m_style.size);
    return m_lines.size() * line + (m_lines.size() - 1) * m_style.lineSpacing;
}

qreal ZuvTextLayout::widestLine() const
{
    qreal widest = 0;
    for (qreal w : m_lineWidths)
        widest = std::max(widest, w);
    return widest;
}

void ZuvTextLayout::paint(QPainter& painter, qreal x, qreal y) const
{
    if (m_lines.isEmpty())
        return;
    const ZuvPdfFace& face = m_style.face;
    const qreal ascent = ZuvTextMeasure::ascent(face, m_style.size);
    const qreal step = ZuvTextMeasure::lineHeight(face, m_style.size) + m_style.lineSpacing;
    SizedMetrics& sized = cache().at(face, m_style.size);
    const QFont& font = sized.font;
    if (painter.font() != font)
        painter.setFont(font);
    if (painter.pen().color() != m_style.color || painter.pen().style() != Qt::SolidLine)
        painter.setPen(m_style.color);
    qreal baseline = y + ascent;
    for (int i = 0; i < m_lines.size(); ++i, baseline += step) {
        const QString& line = m_lines[i];
        if (line.isEmpty())
            continue;
        qreal left = x;
        if (m_style.align == ZuvAlign::Right)
            left = x + m_width - m_lineWidths[i];
        else if (m_style.align == ZuvAlign::Center)
            left = x + (m_width - m_lineWidths[i]) / 2;
        if (!drawGlyphs(painter, sized, QPointF(left, baseline), line))
            painter.drawText(QPointF(left, baseline), line);
    }
}

} // namespace zuv

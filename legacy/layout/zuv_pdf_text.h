#pragma once

#include "legacy/layout/zuv_pdf_face.h"

#include <QColor>
#include <QList>
#include <QString>

class QPainter;
class QPointF;

namespace zuv {

enum class ZuvAlign { Left, Center, Right };
enum class ZuvVAlign { Top, Center, Bottom };

// How one run of text is drawn.
struct ZuvTextStyle
{
    ZuvPdfFace face;
    qreal size = 10;
    QColor color = Qt::black;
    ZuvAlign align = ZuvAlign::Left;
    qreal lineSpacing = 0;  // extra points between lines
    bool wrap = true;
};

// Text measured in a face at a size. Widths are cached per face, size and text, per thread, so
// the background worker measures without locks.
class ZuvTextMeasure
{
public:
    static qreal width(const ZuvPdfFace& face, qreal size, const QString& text);
    static qreal ascent(const ZuvPdfFace& face, qreal size);
    static qreal descent(const ZuvPdfFace& face, qreal size);
    // The height of one text line: ascent plus descent.
    static qreal lineHeight(const ZuvPdfFace& face, qreal size);
    // The face at the size as a font object, made once per thread.
    static const QFont& font(const ZuvPdfFace& face, qreal size);
    static void clearCache();
    // The letters of the texts measured in this thread since it began, a cached text's included:
    // a test's measure of what laying out a hostile text costs.
    static qint64 lettersMeasured();
};

// While one is alive, the plain text lines drawn on the painter in the same transform, without
// clipping, go out as one glyph run per face, size and colour when it ends, instead of one per
// line. Meant for the cells of one table row, whose texts never overlap.
class ZuvGlyphBatch
{
public:
    explicit ZuvGlyphBatch(QPainter& painter);
    ~ZuvGlyphBatch();
    ZuvGlyphBatch(const ZuvGlyphBatch&) = delete;
    ZuvGlyphBatch& operator=(const ZuvGlyphBatch&) = delete;
};

// Text broken into lines for a box width: at line feeds always, at blanks when wrapping is on,
// inside a word only when the word alone is wider than the box.
class ZuvTextLayout
{
public:
    ZuvTextLayout() = default;
    ZuvTextLayout(const QString& text, const ZuvTextStyle& style, qreal width);

    qreal height() const;
    qreal width() const { return m_width; }
    const QStringList& lines() const { return m_lines; }
    qreal widestLine() const;
    // Draws the lines with the top-left corner of the box at (x, y).
    void paint(QPainter& painter, qreal x, qreal y) const;

private:
    ZuvTextStyle m_style;
    qreal m_width = 0;
    QStringList m_lines;
    QList<qreal> m_lineWidths;
};

} // namespace zuv

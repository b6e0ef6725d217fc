/*
 * Lays a rich document out as PDF pages, then edits the finished bytes. A builder walks the
 * document's operations, gathers styled text until a line break ends the paragraph, and appends
 * blocks to a body list; a page break or the end of the document wraps that list, with its header
 * and footer, into a flow. Paragraph blocks must be laid out before they are painted, since
 * painting uses the lines that layout stored. After saving, title and author go into the
 * information dictionary, and the bookmark is appended last because the earlier step moves byte
 * offsets.
 */
#include "ui/help/document/zuv_help_pdf.h"

#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace zuv {

namespace {

constexpr qreal kPageWidth = 595.28;
constexpr qreal kPageHeight = 841.89;
constexpr qreal kMargin = 40;
// A hair less than the page width without its margins (595.28 - 80 = 515.28), so a block of the
// full text width stays inside them.
constexpr qreal kTextWidth = 515.275590551181;

// ---- faces ---------------------------------------------------------------------------------

struct Family
{
    const char* name;
    const char* files[4]; // regular, bold, italic, bold italic
    const char* replacement;
};

// The order matters: the first entry stands in for unknown names and supplies the last-resort
// file, and faceBytes() recognises the first two by their address.
const Family kFamilies[] = {
    {"Arial", {"arial", "arialbd", "ariali", "arialbi"}, "DejaVuSans"},
    {"Times New Roman", {"times", "timesbd", "timesi", "timesbi"}, "DejaVuSerif"},
    {"Courier New", {"cour", "courbd", "couri", "courbi"}, "DejaVuSans"},
    {"Georgia", {"georgia", "georgiab", "georgiai", "georgiaz"}, "DejaVuSerif"},
    {"Verdana", {"verdana", "verdanab", "verdanai", "verdanaz"}, "DejaVuSans"},
};

const Family& familyOf(const QString& name)
{
    for (const Family& family : kFamilies)
        if (name == QLatin1String(family.name))
            return family;
    return kFamilies[0];
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file counts as unreadable, so the callers go on to their next candidate.
    return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes);
}

// The index is 1 for bold plus 2 for italic, in the order of Family::files. The family must be an
// element of kFamilies itself, since a copy would fail the address test below. The search goes
// from the system's font folder to the packaged replacement and ends with Arial in the same style.
QByteArray faceBytes(const Family& family, int index)
{
    const QString windowsName = QLatin1String(family.files[index]);
    // The report faces (Arial and Times New Roman) already have their own lookup and cache.
    if (&family == &kFamilies[0] || &family == &kFamilies[1])
        return zuvReportFontBytes(windowsName);
    const QString windir = qEnvironmentVariableIsSet("WINDIR") ? qEnvironmentVariable("WINDIR") : QStringLiteral("C:\\Windows");
    const QString folder = QDir::fromNativeSeparators(windir) + QStringLiteral("/Fonts/");
    // Both spellings are tried because a file system may tell upper from lower case.
    for (const QString& name : {windowsName + ".ttf", windowsName.toUpper() + ".TTF"})
        if (auto bytes = readFile(folder + name))
            return *bytes;
    // The replacements are looked up in regular and bold only, so italic (2) takes the regular
    // file and bold italic (3) the bold one. The folder and file names are joined as they are, so
    // a folder has to end in its separator.
    const bool bold = index == 1 || index == 3;
    const QString replacement = QLatin1String(family.replacement) + (bold ? QStringLiteral("-Bold") : QString()) + ".ttf";
    for (const QString& packaged : zuvReportFontFolders())
        if (auto bytes = readFile(packaged + replacement))
            return *bytes;
    return zuvReportFontBytes(QLatin1String(kFamilies[0].files[index]));
}

ZuvPdfFace face(const QString& familyName, bool bold, bool italic)
{
    static QMutex mutex;
    static QHash<QString, ZuvPdfFace> faces;
    const Family& family = familyOf(familyName);
    const int index = (bold ? 1 : 0) + (italic ? 2 : 0);
    // The file name identifies family and style together, so unknown family names share Arial's
    // entries. The lock is held while a face is made, which keeps two threads from making the same
    // one twice.
    const QString key = QLatin1String(family.files[index]);
    QMutexLocker lock(&mutex);
    if (auto it = faces.constFind(key); it != faces.constEnd())
        return *it;
    const ZuvPdfFace made = ZuvPdfFace::fromBytes(faceBytes(family, index), bold, italic);
    faces.insert(key, made);
    return made;
}

// DejaVu Sans in the weight and slant asked for: what draws the characters a face lacks.
ZuvPdfFace fallbackFace(bool bold, bool italic)
{
    static QMutex mutex;
    static QHash<int, ZuvPdfFace> faces;
    const int index = (bold ? 1 : 0) + (italic ? 2 : 0);
    QMutexLocker lock(&mutex);
    if (auto it = faces.constFind(index); it != faces.constEnd())
        return *it;
    QByteArray bytes;
    const QString file = bold ? QStringLiteral("DejaVuSans-Bold.ttf") : QStringLiteral("DejaVuSans.ttf");
    for (const QString& packaged : zuvReportFontFolders())
        if (auto read = readFile(packaged + file)) {
            bytes = *read;
            break;
        }
    ZuvPdfFace made;
    if (!bytes.isEmpty())
        made = ZuvPdfFace::fromBytes(bytes, bold, italic);
    // A face that could not be found is stored too, so the folders are not searched again for
    // every piece of text. appendRuns() tests for it with isNull().
    faces.insert(index, made);
    return made;
}

// Whether a face has a glyph of its own for the character.
bool hasGlyph(const ZuvPdfFace& face, char32_t c)
{
    static QMutex mutex;
    static QHash<int, QRawFont> raw;
    QMutexLocker lock(&mutex);
    auto it = raw.find(face.id());
    if (it == raw.end())
        it = raw.insert(face.id(), QRawFont(face.bytes(), 12));
    // A font that cannot be examined counts as having the character, which leaves the text in the
    // face it was given. The size of 12 above has no bearing on which characters a font covers.
    return !it->isValid() || it->supportsCharacter(uint(c));
}

// ---- rich paragraphs -----------------------------------------------------------------------

struct Span
{
    QString text;
    QString family = QStringLiteral("Arial");
    bool bold = false;
    bool italic = false;
    // Unset means the size of the surrounding paragraph: 12 in body text, 22 in a first-level
    // heading, 10 in a table cell.
    std::optional<qreal> size;
    QColor colour = Qt::black;
    bool underline = false;
    bool strike = false;
};

// How one run is drawn, with its face already resolved. A run has a single face, so a span with
// characters its face lacks ends up as several runs.
struct Drawn
{
    ZuvPdfFace face;
    qreal size = 12;
    QColor colour;
    bool underline = false;
    bool strike = false;
};

// Lines of runs in several faces, sizes and colours, broken at blanks (inside a word only when the
// word alone is wider than the line).
class RichParagraph : public ZuvPdfBlock
{
    // How many letters of `text` fit the width, at least one: found by doubling the measured part
    // and then halving the step, so that cutting a word of any length into lines measures about
    // its length in letters (log times), never its length again for every line.
    static qsizetype fittingPrefix(const Drawn& style, QStringView text, qreal available)
    {
        const auto fits = [&](qsizetype n) { return ZuvTextMeasure::width(style.face, style.size, text.left(n).toString()) <= available; };
        if (text.size() <= 1)
            return text.size();
        // From here on `good` letters are taken to fit and `bad` is the next length to test; once
        // the first loop ends, `bad` is known not to fit. If 5 of 10 letters fit, 2 and 4 pass and
        // 8 fails, then 6 fails and 5 passes, so the result is 5. One letter is accepted
        // unmeasured, so the caller moves forward even in a column narrower than a letter.
        qsizetype good = 1;
        qsizetype bad = 2;
        while (fits(bad)) {
            good = bad;
            if (bad == text.size())
                return good;
            bad = std::min(bad * 2, text.size());
        }
        while (bad - good > 1) {
            const qsizetype middle = good + (bad - good) / 2;
            (fits(middle) ? good : bad) = middle;
        }
        return good;
    }

public:
    struct Run
    {
        QString text;
        Drawn style;
    };

    RichParagraph(QList<Run> runs, Drawn base, qreal indent, ZuvAlign align, ZuvPdfPadding padding, QColor background = {},
                  bool justify = false)
        : m_runs(std::move(runs)), m_base(std::move(base)), m_indent(indent), m_align(align), m_padding(padding),
          m_background(background), m_justify(justify)
    {}

    // Breaks the runs into lines and returns the height including the padding. It starts from an
    // empty list of lines, so it can be called again with another width. Pieces refer to their run
    // by index, so m_runs must not change between this call and paint().
    qreal layout(qreal width) override
    {
        m_lines.clear();
        const qreal available = std::max<qreal>(1, width - m_indent - m_padding.left - m_padding.right);
        Line line;
        auto finish = [&] {
            // Blanks at the end of a line are dropped with their width; otherwise right-aligned
            // and centred lines would sit too far left and a justified line would have too little
            // left to spread.
            while (!line.pieces.isEmpty() && line.pieces.last().text.trimmed().isEmpty()) {
                line.width -= line.pieces.last().width;
                line.pieces.removeLast();
            }
            m_lines.append(line);
            line = Line();
        };
        static const QRegularExpression tokens(QStringLiteral("\\s+|\\S+"));
        for (int r = 0; r < m_runs.size(); ++r) {
            const Run& run = m_runs[r];
            auto it = tokens.globalMatch(run.text);
            while (it.hasNext()) {
                QString token = it.next().captured();
                const bool blank = token.trimmed().isEmpty();
                if (blank) {
                    // Tabs and other white space become the same number of plain spaces, so they
                    // are measured and drawn alike.
                    token = QStringLiteral(" ").repeated(token.size());
                    // A blank at the start of a line that follows another is left out, while
                    // blanks at the start of the paragraph stay as its indentation.
                    if (line.pieces.isEmpty() && !m_lines.isEmpty())
                        continue;
                }
                qreal w = ZuvTextMeasure::width(run.style.face, run.style.size, token);
                // Only a word starts a new line. A blank that runs past the edge stays where it is
                // and is removed by finish() if a word does not follow it on the same line.
                if (!blank && line.width + w > available && !line.pieces.isEmpty())
                    finish();
                // A word wider than the whole line is cut where it no longer fits.
                if (!blank && w > available && token.size() > 1) {
                    qsizetype from = 0;
                    qsizetype fit = 0;
                    // The rest is measured afresh after each cut, and the loop ends once all of it
                    // fits. With room for 10 letters, a word of 25 gives lines of 10 and 10, and
                    // the last 5 stay on the open line so that the next word can follow them.
                    while ((fit = fittingPrefix(run.style, QStringView(token).sliced(from), available)) < token.size() - from) {
                        add(line, r, token.mid(from, fit));
                        finish();
                        from += fit;
                    }
                    token = token.mid(from);
                }
                add(line, r, token);
            }
        }
        // A paragraph without any visible text still yields one line, so it keeps its height.
        if (!line.pieces.isEmpty() || m_lines.isEmpty())
            finish();
        m_height = m_padding.top + m_padding.bottom;
        for (Line& l : m_lines) {
            // A line without pieces has no face of its own to measure, so it takes the height of
            // the paragraph's base face.
            if (l.pieces.isEmpty()) {
                l.ascent = ZuvTextMeasure::ascent(m_base.face, m_base.size);
                l.descent = ZuvTextMeasure::descent(m_base.face, m_base.size);
            }
            m_height += l.ascent + l.descent;
        }
        m_width = width;
        return m_height;
    }

    // Uses the lines and the width stored by layout(), which must have run before; the box
    // supplies the position and the area of the background. Pieces are drawn one by one along a
    // common baseline, so different sizes in a line stand on the same level.
    void paint(QPainter& painter, const QRectF& box) const override
    {
        const ZuvPainterStateSaver saved(painter);
        if (m_background.isValid())
            painter.fillRect(box, m_background);
        const qreal available = m_width - m_indent - m_padding.left - m_padding.right;
        qreal y = box.top() + m_padding.top;
        for (qsizetype l = 0; l < m_lines.size(); ++l) {
            const Line& line = m_lines[l];
            qreal x = box.left() + m_padding.left + m_indent;
            if (m_align == ZuvAlign::Center)
                x += (available - line.width) / 2;
            else if (m_align == ZuvAlign::Right)
                x += available - line.width;
            // A justified line (all but the paragraph's last) spreads what is left over its blanks.
            qreal stretch = 0;
            if (m_justify && l + 1 < m_lines.size()) {
                // Counts the blanks that follow a word, as spaces before the first word are
                // indentation and must not grow. With 12 points left over and 4 such blanks, each
                // grows by 3. The drawing loop below has to apply the same test, or the line would
                // miss the right edge.
                int gaps = 0;
                bool words = false;
                for (const Piece& piece : line.pieces) {
                    const bool blank = piece.text.trimmed().isEmpty();
                    gaps += blank && words ? 1 : 0;
                    words = words || !blank;
                }
                if (gaps > 0 && available > line.width)
                    stretch = (available - line.width) / gaps;
            }
            bool words = false;
            const qreal baseline = y + line.ascent;
            for (const Piece& piece : line.pieces) {
                const Drawn& style = m_runs[piece.run].style;
                painter.setFont(ZuvTextMeasure::font(style.face, style.size));
                painter.setPen(style.colour);
                painter.drawText(QPointF(x, baseline), piece.text);
                if (style.underline || style.strike) {
                    // The line's thickness follows the text size but stays at half a point or
                    // more: 0.75 for size 12, 0.5 from size 8 down.
                    QPen pen(style.colour, std::max<qreal>(0.5, style.size / 16));
                    painter.setPen(pen);
                    // Measured from the baseline: at size 12 an underline lies 1.5 points below
                    // it, a strike about 3.4 above.
                    const qreal at = style.underline ? baseline + style.size / 8 : baseline - style.size / 3.5;
                    painter.drawLine(QLineF(x, at, x + piece.width, at));
                }
                x += piece.width;
                const bool blank = piece.text.trimmed().isEmpty();
                if (blank && words)
                    x += stretch;
                words = words || !blank;
            }
            y += line.ascent + line.descent;
        }
    }

private:
    struct Piece
    {
        int run;
        QString text;
        qreal width;
    };
    struct Line
    {
        QList<Piece> pieces;
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };

    void add(Line& line, int run, const QString& text) const
    {
        // The line takes the largest ascent and the largest descent of its pieces separately, so a
        // big word raises the whole line without overlapping the one above.
        const Drawn& style = m_runs[run].style;
        const qreal w = ZuvTextMeasure::width(style.face, style.size, text);
        line.pieces.append({run, text, w});
        line.width += w;
        line.ascent = std::max(line.ascent, ZuvTextMeasure::ascent(style.face, style.size));
        line.descent = std::max(line.descent, ZuvTextMeasure::descent(style.face, style.size));
    }

    QList<Run> m_runs;
    Drawn m_base;
    qreal m_indent;
    ZuvAlign m_align;
    ZuvPdfPadding m_padding;
    QColor m_background;
    bool m_justify = false;
    QList<Line> m_lines;
    qreal m_height = 0;
    qreal m_width = 0;
};

// A block drawn `left` points in from the box's left edge, `top` points down.
class InsetBlock : public ZuvPdfBlock
{
public:
    InsetBlock(ZuvPdfBlockPtr block, qreal left, qreal width, qreal top = 0, qreal bottom = 0)
        : m_block(std::move(block)), m_left(left), m_width(width), m_top(top), m_bottom(bottom)
    {}
    // The offered width is ignored: the block inside gets the width fixed at construction. The
    // space above and below counts towards the height, and paint() takes it off again.
    qreal layout(qreal) override { return m_top + m_block->layout(m_width) + m_bottom; }
    void paint(QPainter& painter, const QRectF& box) const override
    {
        m_block->paint(painter, QRectF(box.left() + m_left, box.top() + m_top, m_width, box.height() - m_top - m_bottom));
    }

private:
    ZuvPdfBlockPtr m_block;
    qreal m_left, m_width, m_top, m_bottom;
};

// ---- reading the document ------------------------------------------------------------------

const ZuvDocValue* attributeOf(const ZuvDocValue& op, const char* key)
{
    // The result points into `op`, so it is good only as long as the operation is. Null means that
    // either the attribute or the whole attribute map is absent.
    const ZuvDocValue* attributes = op.map().find(QStringLiteral("attributes"));
    return attributes ? attributes->map().find(QString::fromLatin1(key)) : nullptr;
}

// A size above zero, or nothing. It reads the text form, so 14 and "14" count alike, while a name
// such as "large" gives nothing and is left to spanOf().
std::optional<qreal> number(const ZuvDocValue* value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double read = value->textForm().toDouble(&ok);
    if (!ok || !std::isfinite(read) || read <= 0)
        return std::nullopt;
    return read;
}

int wholeNumber(const ZuvDocValue* value)
{
    if (!value)
        return 0;
    bool ok = false;
    const double read = value->textForm().toDouble(&ok);
    // The clamp comes before the conversion because a double outside the range of int has no
    // defined result. The fraction is cut off, so 2.9 becomes 2; a missing or unreadable value is
    // 0.
    return ok && std::isfinite(read) ? int(std::clamp(read, -1e6, 1e6)) : 0;
}

struct Alignment
{
    ZuvAlign align = ZuvAlign::Left;
    bool justify = false;
};

Alignment alignOf(const ZuvDocValue* value)
{
    const QString a = value ? value->textForm() : QString();
    // Justified text is left-aligned text with a flag, which is how its last line comes to stand
    // at the left.
    if (a == u"justify")
        return {ZuvAlign::Left, true};
    return {a == u"center" ? ZuvAlign::Center : a == u"right" ? ZuvAlign::Right : ZuvAlign::Left, false};
}

// Reads the character attributes of an operation for one piece of its text. Values that cannot be
// used fall back: an unknown font becomes Arial, a malformed colour stays black, and an unreadable
// size is left unset.
Span spanOf(const QString& text, const ZuvDocValue& op, bool inCell)
{
    Span span;
    span.text = text;
    if (const ZuvDocValue* font = attributeOf(op, "font"); font && font->isText())
        span.family = familyOf(font->text()).name;
    auto isTrue = [&](const char* key) {
        const ZuvDocValue* value = attributeOf(op, key);
        return value && value->isTrue();
    };
    span.bold = isTrue("bold");
    span.italic = isTrue("italic");
    span.underline = isTrue("underline");
    // Underline wins when both are asked for, because paint() draws a single line for a piece.
    span.strike = !span.underline && isTrue("strike");
    const ZuvDocValue* size = attributeOf(op, "size");
    span.size = number(size);
    // The named sizes count in body text only; a table cell honours a numeric size and otherwise
    // keeps its 10 points.
    if (!span.size && size && !inCell) {
        const QString name = size->textForm();
        if (name == u"small")
            span.size = 10;
        else if (name == u"large")
            span.size = 18;
        else if (name == u"huge")
            span.size = 24;
    }
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    if (const ZuvDocValue* c = attributeOf(op, "color"); c && c->isText() && colour.match(c->text()).hasMatch())
        span.colour = QColor(c->text());
    return span;
}

// The text as runs of its face, where the characters the face lacks go to the fallback face.
void appendRuns(QList<RichParagraph::Run>& runs, const QString& text, const Drawn& style)
{
    QString own;
    QString fallen;
    Drawn other = style;
    other.face = fallbackFace(style.face.bold(), style.face.italic());
    const auto flush = [&](QString& pending, const Drawn& with) {
        if (!pending.isEmpty())
            runs.append({pending, with});
        pending.clear();
    };
    // Goes by code points, so a character stored as a surrogate pair is tested as one.
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        // A character missing in both faces stays with its own, and so do blanks. If the face
        // lacks the arrow in "a→b" and the fallback has it, the result is three runs: "a", "→" and
        // "b".
        const bool missing = !other.face.isNull() && !QChar::isSpace(c) && !hasGlyph(style.face, c) && hasGlyph(other.face, c);
        if (missing) {
            // The other pending text goes out before a character is added, so at most one of the
            // two strings is filled at a time and the runs keep the order of the text.
            flush(own, style);
            fallen += character;
        } else {
            flush(fallen, other);
            own += character;
        }
    }
    flush(own, style);
    flush(fallen, other);
}

// Builds the block for one paragraph. A heading makes every span bold, and a span without a size
// takes the paragraph's. The prefix, a list number or bullet, is set in the base face whatever the
// style of the text behind it.
ZuvPdfBlockPtr paragraph(const QList<Span>& spans, qreal size, bool heading, qreal indent, Alignment align,
                         ZuvPdfPadding padding, const QString& prefix = {}, QColor background = {})
{
    QList<RichParagraph::Run> runs;
    const Drawn base{face(QStringLiteral("Arial"), heading, false), size, Qt::black, false, false};
    if (!prefix.isEmpty())
        appendRuns(runs, prefix, base);
    for (const Span& span : spans) {
        appendRuns(runs, span.text,
                   {face(span.family, span.bold || heading, span.italic), span.size.value_or(size), span.colour,
                    span.underline, span.strike});
    }
    if (runs.isEmpty())
        runs.append({QStringLiteral(" "), base});
    return std::make_shared<RichParagraph>(std::move(runs), base, indent, align.align, padding, background, align.justify);
}

// The lines of a side text for a column, cut at line breaks and to the line length.
QStringList sideLines(const QString& text, int length)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        QList<uint> points = line.toUcs4();
        if (points.isEmpty()) {
            out.append(QString());
            continue;
        }
        // The length must be at least 1, or nothing would be taken and the loop would not end;
        // sideTextLineLength() sees to that. Lengths count code points, so a surrogate pair is not
        // split.
        while (!points.isEmpty()) {
            qsizetype take = std::min<qsizetype>(length, points.size());
            if (take < points.size()) {
                qsizetype space = -1;
                for (qsizetype i = take - 1; i >= 0; --i)
                    if (points[i] == ' ') {
                        space = i;
                        break;
                    }
                // A break at a blank is used only in the second half of the line, so that an early
                // blank does not leave a very short one. At length 10, a blank at index 6 gives a
                // line of 7 with the blank included; one at index 4 is passed over and the line is
                // cut at 10.
                if (space > length / 2)
                    take = space + 1;
            }
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), take));
            points = points.mid(take);
        }
    }
    return out;
}

class Builder
{
public:
    explicit Builder(const ZuvHelpPdf::Options& options) : m_options(options) {}

    // Walks the operations in order. An embed closes the paragraph in progress first, so it stands
    // by itself in the body. An embed that is neither a table nor an image also goes to image(),
    // which gets a null pointer and raises the format error.
    void run(const ZuvDocValue& document)
    {
        const ZuvDocValue* title = document.map().find(QStringLiteral("title"));
        if (m_options.showTitle && title) {
            Span span;
            span.text = title->textForm();
            m_flow.append({paragraph({span}, 22, true, 0, {}, {0, 0, 0, 10}), {}, 0, true});
        }
        const ZuvDocValue* delta = document.map().find(QStringLiteral("delta"));
        for (const ZuvDocValue& op : delta ? delta->list() : ZuvDocList{}) {
            const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
            if (!insert)
                continue;
            if (insert->isText()) {
                text(insert->text(), op);
                continue;
            }
            if (!m_pending.isEmpty())
                endParagraph(nullptr);
            if (const ZuvDocValue* table = insert->map().find(QStringLiteral("help-table")))
                this->table(*table, op);
            else
                image(insert->map().find(QStringLiteral("image")), op);
        }
        if (!m_pending.isEmpty())
            endParagraph(nullptr);
        // The blocks reach the document only through newPage(), so without this last call
        // everything after the final page break would be lost.
        newPage();
    }

    ZuvPdfDocument& document() { return m_document; }

private:
    // A form feed ends the page and a line break ends the paragraph. Text behind the last break
    // stays pending, because the following operations may continue the same paragraph in another
    // style: "a\nb" closes "a" and leaves "b" open.
    void text(const QString& text, const ZuvDocValue& op)
    {
        const QStringList parts = text.split(u'\f');
        for (int p = 0; p < parts.size(); ++p) {
            if (p > 0) {
                if (!m_pending.isEmpty())
                    endParagraph(nullptr);
                newPage();
            }
            const QStringList lines = parts[p].split(u'\n');
            for (int l = 0; l < lines.size(); ++l) {
                if (l > 0)
                    endParagraph(&op);
                if (!lines[l].isEmpty())
                    m_pending.append(spanOf(lines[l], op, false));
            }
        }
    }

    // The paragraph's own attributes come from the operation that holds its line break, not from
    // those that hold its text. With a null operation, used before embeds and page breaks and at
    // the end, it is plain body text.
    void endParagraph(const ZuvDocValue* op)
    {
        const int level = op ? wholeNumber(attributeOf(*op, "header")) : 0;
        const bool heading = level > 0;
        const qreal size = level == 1 ? 22 : level == 2 ? 18 : heading ? 15 : 12;
        const int indent = op ? std::clamp(wholeNumber(attributeOf(*op, "indent")), 0, 8) : 0;
        const ZuvDocValue* list = op ? attributeOf(*op, "list") : nullptr;
        QString prefix;
        if (list && list->textForm() == u"ordered") {
            // The number goes up with each ordered item, and any other paragraph closed here sets
            // it back, so a list interrupted by body text starts again at 1.
            prefix = QString::number(++m_ordered) + QStringLiteral(". ");
        } else {
            m_ordered = 0;
            if (list && list->textForm() == u"bullet")
                prefix = QStringLiteral("• ");
        }
        const Alignment align = op ? alignOf(attributeOf(*op, "align")) : Alignment{};
        // Each indent level is 18 points, so the deepest, 8, begins at 144.
        m_flow.append({paragraph(m_pending, size, heading, indent * 18.0, align,
                                 {0, heading ? 8.0 : 0.0, 0, heading ? 10.0 : 5.0}, prefix),
                       {}, 0, true});
        m_pending.clear();
    }

    // Splits the cell's operations at line breaks in the same way as the body text, and a
    // paragraph again takes its alignment from the operation with the break. Every operation has
    // to contain an insert, as it is used without a test. Text behind the last break becomes a
    // left-aligned paragraph.
    ZuvPdfBlockPtr cellBlock(const ZuvHelpTable::Cell& cell, QColor background)
    {
        auto column = std::make_shared<ZuvPdfColumn>();
        QList<Span> spans;
        for (const ZuvDocValue& op : cell) {
            const QStringList lines = op.map().find(QStringLiteral("insert"))->text().split(u'\n');
            for (int l = 0; l < lines.size(); ++l) {
                if (l > 0) {
                    column->add(paragraph(spans, 10, false, 0, alignOf(attributeOf(op, "align")), {}));
                    spans.clear();
                }
                if (!lines[l].isEmpty())
                    spans.append(spanOf(lines[l], op, true));
            }
        }
        if (!spans.isEmpty())
            column->add(paragraph(spans, 10, false, 0, {}, {}));
        return std::make_shared<CellBlock>(column, background);
    }

    // A cell: its background, then its paragraphs 4 points in.
    class CellBlock : public ZuvPdfBlock
    {
    public:
        CellBlock(ZuvPdfBlockPtr content, QColor background) : m_content(std::move(content)), m_background(background) {}
        // The 8 points are the inner space of 4 on either side, added to the height as well;
        // paint() takes the same 4 off each edge. The width is kept at 1 or more for very narrow
        // columns.
        qreal layout(qreal width) override { return m_content->layout(std::max<qreal>(1, width - 8)) + 8; }
        void paint(QPainter& painter, const QRectF& box) const override
        {
            if (m_background.isValid())
                painter.fillRect(box, m_background);
            m_content->paint(painter, box.adjusted(4, 4, -4, -4));
        }

    private:
        ZuvPdfBlockPtr m_content;
        QColor m_background;
    };

    void table(const ZuvDocValue& value, const ZuvDocValue& op)
    {
        const ZuvHelpTable table = ZuvHelpTable::parse(value);
        const ZuvDocValue* style = attributeOf(op, "style");
        const ZuvHelpImageLayout layout = zuvTableLayout(table, style ? *style : ZuvDocValue());
        const qreal width = table.widthFraction() * kTextWidth;
        double sum = 0;
        for (double w : table.widths)
            sum += w;
        QList<qreal> widths;
        // The table's widths are relative, so they are scaled by their sum to fill the table: 1, 1
        // and 2 in 400 points become 100, 100 and 200.
        for (double w : table.widths)
            widths.append(width * w / sum);
        const QPen pen(Qt::black, 0.5);
        const ZuvPdfTableRow::Lines lines{pen, pen, pen, pen};
        const bool header = table.hasHeader();
        QList<ZuvPdfBlockPtr> rows;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            QList<ZuvPdfBlockPtr> cells;
            for (size_t c = 0; c < table.rows[r].size(); ++c) {
                const auto background = table.cellBackground(int(r), int(c));
                // A valid colour of the cell wins; the header row is grey where a cell has none.
                QColor colour = background && QColor::isValidColorName(*background) ? QColor(*background) : QColor();
                if (!colour.isValid() && header && r == 0)
                    colour = QColor(0xE0, 0xE0, 0xE0);
                cells.append(cellBlock(table.rows[r][c], colour));
            }
            rows.append(std::make_shared<ZuvPdfTableRow>(widths, cells, lines));
        }
        const qreal x = layout.resolvedX() * kTextWidth / 100;
        const qreal top = layout.y * kTextWidth / 100;
        if (layout.text == u"none") {
            // Without side texts each row enters the body as an item of its own. The offset from
            // the top belongs to the first row and the space below to the last, so the rows
            // between them touch.
            for (int r = 0; r < rows.size(); ++r)
                m_flow.append({std::make_shared<InsetBlock>(rows[r], x, width, r == 0 ? top : 0, r + 1 == rows.size() ? 8 : 0),
                               {}, 0, true});
            return;
        }
        // With side texts the rows are stacked in one column, because the texts stand beside the
        // table as a whole and not beside a single row.
        auto whole = std::make_shared<ZuvPdfColumn>();
        for (const auto& row : rows)
            whole->add(row);
        const qreal leftBox = layout.hasLeft() ? x : 0;
        QList<qreal> columns;
        QList<ZuvPdfBlockPtr> boxes;
        const ZuvTextStyle side{face(QStringLiteral("Arial"), false, false), 10};
        if (leftBox > 0.001) {
            columns.append(leftBox);
            boxes.append(std::make_shared<ZuvPdfTextBlock>(layout.hasLeft() ? layout.left : QString(), side, ZuvPdfPadding{5, 0, 5, 0}));
        }
        columns.append(width);
        boxes.append(whole);
        const qreal rightBox = kTextWidth - leftBox - width;
        // A box of practically no width is left out, so rounding in the subtraction above cannot
        // produce an empty or negative column.
        if (layout.hasRight() && rightBox > 0.001) {
            columns.append(rightBox);
            boxes.append(std::make_shared<ZuvPdfTextBlock>(layout.right, side, ZuvPdfPadding{5, 0, 5, 0}));
        }
        m_flow.append({std::make_shared<InsetBlock>(std::make_shared<ZuvPdfTableRow>(columns, boxes), 0, kTextWidth, top, 8),
                       {}, 0, true});
    }

    void image(const ZuvDocValue* value, const ZuvDocValue& op)
    {
        // The picture has to be embedded in the document; a link, another image format or an
        // unknown embed stops the whole export with this error.
        if (!value || !value->isText() || !value->text().startsWith(u"data:image/png;base64,"))
            throw ZuvHelpFormatError(QStringLiteral("Slika nije ugrađena u temu."));
        const ZuvDocValue* style = attributeOf(op, "style");
        const ZuvHelpImageLayout layout = ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
        const QImage picture = QImage::fromData(ZuvHelpImageLayout::bytes(value->text()), "PNG");
        const qreal w = layout.width * kTextWidth / 100;
        // The height follows from the picture's proportions but stops at 650 points. A picture of
        // the full text width that is twice as tall would need about 1030; it gets 650 and is
        // drawn about 325 wide in the middle of its area.
        const qreal h = std::clamp(w / ZuvHelpImageLayout::aspectRatio(value->text()), 1.0, 650.0);
        // The picture is captured by value because the block is painted after this function has
        // returned. One that cannot be decoded becomes a red frame with a message, so the rest of
        // the document still gets printed.
        auto box = std::make_shared<ZuvPdfPaintBlock>(h, [picture](QPainter& painter, const QRectF& area) {
            if (picture.isNull()) {
                painter.save();
                painter.setPen(QColor(0xc6, 0x28, 0x28));
                painter.drawRect(area);
                painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Slika nije ispravna."));
                painter.restore();
                return;
            }
            QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        });
        const qreal top = layout.y > 0 ? layout.y * kTextWidth / 100 : 0;
        const qreal x = layout.resolvedX() * kTextWidth / 100;
        if (layout.text == u"none") {
            m_flow.append({std::make_shared<InsetBlock>(box, x, w, top + 8, 8), {}, 0, true});
            return;
        }
        // The row is made of the space before the picture, the picture and the space behind it.
        // Both spaces keep their column even without a text, which is what holds the picture at
        // its position.
        const qreal t = x;
        const qreal u = kTextWidth - w - t;
        const QStringList left = layout.hasLeft() && t > 0.001 ? ZuvHelpPdf::sideTextChunks(layout.left, t) : QStringList();
        const QStringList right = u > 0.001 ? ZuvHelpPdf::sideTextChunks(layout.hasRight() ? layout.right : QString(), u) : QStringList();
        // At least one row is needed for the picture itself. The upper bound lies beyond what a
        // valid layout reaches: 10,000 characters make at most 10,001 lines, or 501 chunks.
        const int count = std::clamp<int>(int(std::max(left.size(), right.size())), 1, 1000);
        const ZuvTextStyle side{face(QStringLiteral("Arial"), false, false), 12};
        for (int r = 0; r < count; ++r) {
            QList<qreal> columns;
            QList<ZuvPdfBlockPtr> cells;
            if (t > 0.001) {
                columns.append(t);
                cells.append(std::make_shared<ZuvPdfTextBlock>(left.value(r), side, ZuvPdfPadding{0, 6, 6, 6}));
            }
            columns.append(w);
            // The picture stands in the first row; the rows below have a block of no height in its
            // place, so the side texts run on in their columns.
            cells.append(r == 0 ? ZuvPdfBlockPtr(box) : std::make_shared<ZuvPdfPaintBlock>(0, [](QPainter&, const QRectF&) {}));
            if (u > 0.001) {
                columns.append(u);
                cells.append(std::make_shared<ZuvPdfTextBlock>(right.value(r), side, ZuvPdfPadding{6, 6, 0, 6}));
            }
            m_flow.append({std::make_shared<ZuvPdfTableRow>(columns, cells), {}, r == 0 ? top : 0, true});
        }
    }

    // Ends the pages so far; what follows starts on a new page.
    void newPage()
    {
        ZuvPdfFlow flow;
        flow.page = {QSizeF(kPageWidth, kPageHeight), QMarginsF(kMargin, kMargin, kMargin, kMargin)};
        // The header and footer functions are called after this one has returned, so they keep a
        // copy of the options instead of a reference to the builder.
        const ZuvHelpPdf::Options options = m_options;
        if (!options.header.isEmpty() || !options.recipientHeader.isEmpty()) {
            flow.header = [options](int, int) -> ZuvPdfBlockPtr {
                const ZuvTextStyle left{face(QStringLiteral("Arial"), options.headerBold, false), 10};
                const ZuvTextStyle right{face(QStringLiteral("Arial"), false, false), 10};
                auto row = std::make_shared<ZuvPdfTableRow>(
                    QList<qreal>{kTextWidth / 2, kTextWidth / 2},
                    QList<ZuvPdfBlockPtr>{std::make_shared<ZuvPdfTextBlock>(options.header.join(u'\n'), left, ZuvPdfPadding{0, 0, 12, 0}),
                                          std::make_shared<ZuvPdfTextBlock>(options.recipientHeader.join(u'\n'), right)});
                return std::make_shared<InsetBlock>(row, 0, kTextWidth, 0, 18);
            };
        }
        flow.footer = [options](int page, int count) -> ZuvPdfBlockPtr {
            // Words drawn one by one keep their blanks for text extraction ("1 / 2").
            auto column = std::make_shared<ZuvPdfColumn>();
            QStringList lines = options.footer;
            lines.append(QString::number(page) + QStringLiteral(" / ") + QString::number(count));
            for (const QString& line : std::as_const(lines)) {
                Span span;
                span.text = line;
                column->add(paragraph({span}, 9, false, 0, {ZuvAlign::Right, false}, {}));
            }
            return column;
        };
        flow.body = std::move(m_flow);
        // A moved-from list is not certain to be empty, and leftover blocks would appear again on
        // the next page.
        m_flow.clear();
        m_document.addFlow(std::move(flow));
    }

    ZuvHelpPdf::Options m_options;
    ZuvPdfDocument m_document;
    QList<ZuvPdfFlow::Item> m_flow;
    QList<Span> m_pending;
    int m_ordered = 0;
};

// Qt's writer offers no author: the entries are put into the information dictionary it wrote,
// and every byte offset behind them is moved on.
QByteArray withInfo(QByteArray pdf, const QString& title, const QString& author)
{
    auto literal = [](const QString& text) {
        // A text is written as hexadecimal UTF-16 behind its byte order mark, so every character
        // can be stored without escaping: "A" becomes <FEFF0041>.
        QByteArray out = "<FEFF";
        for (const QChar c : text)
            out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
        return out + ">";
    };
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype infoRef = pdf.indexOf("/Info ", trailer);
    // The line break in front keeps the search from stopping at "startxref", which ends in the
    // same letters.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    if (trailer < 0 || infoRef < 0 || xref < 0)
        return pdf;
    const int infoObject = pdf.mid(infoRef + 6, 12).split(' ').value(0).toInt();
    // The line break in front makes sure that object 2 is not found inside "12 0 obj".
    const qsizetype object = pdf.indexOf("\n" + QByteArray::number(infoObject) + " 0 obj");
    const qsizetype open = object < 0 ? -1 : pdf.indexOf("<<", object);
    if (open < 0 || open > xref)
        return pdf;
    // An empty title Qt wrote is replaced by the document's.
    QByteArray entries = "\n/Author " + literal(author);
    const qsizetype titleAt = pdf.indexOf("/Title ", open);
    qsizetype at = open + 2;
    qsizetype removed = 0;
    const qsizetype close = pdf.indexOf(">>", open);
    if (titleAt > 0 && titleAt < close) {
        qsizetype end = titleAt + 7;
        const char first = pdf[end];
        const char closing = first == '<' ? '>' : ')';
        end = pdf.indexOf(closing, end + 1) + 1;
        removed = end - titleAt;
        pdf.remove(titleAt, removed);
        pdf.insert(titleAt, "/Title " + literal(title));
        // From here `removed` is the net loss of bytes and goes negative when the new title is
        // longer. Replacing "/Title ()" (9 bytes) by the title "A" (17 bytes) gives -8, so `shift`
        // below becomes the length of the entries plus 8.
        removed -= 7 + literal(title).size();
        at = open + 2;
    } else {
        entries.prepend("\n/Title " + literal(title));
    }
    pdf.insert(at, entries);
    const qsizetype shift = entries.size() - removed;
    const qsizetype moved = open;
    // The cross-reference table: "0 N" and then one line of 20 bytes an object.
    qsizetype line = pdf.indexOf("\nxref\n", moved) + 6;
    const qsizetype header = pdf.indexOf('\n', line);
    const int count = pdf.mid(line, header - line).split(' ').value(1).toInt();
    line = header + 1;
    for (int i = 0; i < count; ++i, line += 20) {
        const qint64 offset = pdf.mid(line, 10).toLongLong();
        // Only objects that start behind the edited dictionary have moved; the information object
        // itself starts before it. The offset is padded to ten digits again because the table is
        // read by position, and the entry with generation 65535 is the head of the free list, not
        // an object.
        if (offset > moved && pdf.mid(line + 11, 5) != "65535")
            pdf.replace(line, 10, QByteArray::number(offset + shift).rightJustified(10, '0'));
    }
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    const qsizetype numberEnd = pdf.indexOf('\n', start + 10);
    const qint64 xrefOffset = pdf.mid(start + 10, numberEnd - start - 10).toLongLong();
    // The table lies behind the dictionary, so its own offset moves by the same amount.
    pdf.replace(start + 10, numberEnd - start - 10, QByteArray::number(xrefOffset + shift));
    return pdf;
}

// The dictionary that starts at `open` ("<<"), up to and with its matching ">>".
QByteArray dictionaryAt(const QByteArray& pdf, qsizetype open)
{
    // Counts nested dictionaries: "<< /A << >> >>" goes 1, 2, 1, 0 and ends there. Both characters
    // of a pair are stepped over, so ">>>>" closes two levels, and the single brackets of a
    // hexadecimal string do not count. An unbalanced text gives an empty result.
    int depth = 0;
    for (qsizetype i = open; i + 1 < pdf.size(); ++i) {
        if (pdf[i] == '<' && pdf[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (pdf[i] == '>' && pdf[i + 1] == '>') {
            if (--depth == 0)
                return pdf.mid(open, i + 2 - open);
            ++i;
        }
    }
    return {};
}

// Reads the whole number behind a key, which serves for references as well as for plain numbers.
// An opening bracket is skipped too, so "/Kids [5 0 R 8 0 R]" gives 5. Zero means that nothing was
// found, which is unambiguous because object 0 is never a real object.
int referenceAfter(const QByteArray& pdf, const QByteArray& key, qsizetype from, qsizetype to)
{
    const qsizetype at = pdf.indexOf(key, from);
    if (at < 0 || at > to)
        return 0;
    qsizetype i = at + key.size();
    while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r' || pdf[i] == '['))
        ++i;
    qsizetype end = i;
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[end])))
        ++end;
    return pdf.mid(i, end - i).toInt();
}

// Qt's writer makes no outline: the title goes in as the one bookmark of the document, pointing
// at the top of the first page, by an incremental update (the catalog again with its outline).
QByteArray withTitleBookmark(QByteArray pdf, const QString& title)
{
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (trailer < 0 || start < trailer)
        return pdf;
    const QByteArray trailerDictionary = dictionaryAt(pdf, pdf.indexOf("<<", trailer));
    const int root = referenceAfter(trailerDictionary, "/Root", 0, trailerDictionary.size());
    const int size = referenceAfter(trailerDictionary, "/Size", 0, trailerDictionary.size());
    const int info = referenceAfter(trailerDictionary, "/Info", 0, trailerDictionary.size());
    const qsizetype rootAt = pdf.indexOf("\n" + QByteArray::number(root) + " 0 obj");
    if (root <= 0 || size <= 0 || rootAt < 0)
        return pdf;
    QByteArray catalog = dictionaryAt(pdf, pdf.indexOf("<<", rootAt));
    const int pages = referenceAfter(catalog, "/Pages", 0, catalog.size());
    const qsizetype pagesAt = pdf.indexOf("\n" + QByteArray::number(pages) + " 0 obj");
    const QByteArray pagesDictionary = pagesAt < 0 ? QByteArray() : dictionaryAt(pdf, pdf.indexOf("<<", pagesAt));
    const int firstPage = referenceAfter(pagesDictionary, "/Kids", 0, pagesDictionary.size());
    // A catalog that already has an outline is left alone, as is a file whose first page cannot be
    // found.
    if (catalog.isEmpty() || catalog.contains("/Outlines") || firstPage <= 0)
        return pdf;
    // The offset of the existing cross-reference table, which the new trailer names as /Prev;
    // without it the unchanged objects could not be found.
    const qint64 previous = pdf.mid(start + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
    QByteArray name = "<FEFF";
    for (const QChar c : title)
        name += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    name += ">";
    catalog.chop(2);
    // /Size is one more than the highest object number, so it is the first free one. With a size
    // of 12 the outline becomes object 12, its entry 13, and the new trailer says 14.
    catalog += "/Outlines " + QByteArray::number(size) + " 0 R\n/PageMode /UseOutlines\n>>";
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    // Each offset is the length of the file just before its object is appended, so nothing may be
    // added between taking the offset and writing the object.
    const qint64 outlinesAt = pdf.size();
    pdf += QByteArray::number(size) + " 0 obj\n<<\n/Type /Outlines\n/First " + QByteArray::number(size + 1) + " 0 R\n/Last "
        + QByteArray::number(size + 1) + " 0 R\n/Count 1\n>>\nendobj\n";
    const qint64 itemAt = pdf.size();
    pdf += QByteArray::number(size + 1) + " 0 obj\n<<\n/Title " + name + "\n/Parent " + QByteArray::number(size) + " 0 R\n/Dest ["
        + QByteArray::number(firstPage) + " 0 R /XYZ 0 " + QByteArray::number(kPageHeight, 'f', 2) + " 0]\n>>\nendobj\n";
    const qint64 catalogAt = pdf.size();
    // The catalog is written again under its old number; readers take the newest entry for an
    // object, so this copy replaces the first one.
    pdf += QByteArray::number(root) + " 0 obj\n" + catalog + "\nendobj\n";
    const qint64 xref = pdf.size();
    // Exactly 20 bytes, including the blank before the line break, as the table's format demands.
    auto entry = [](qint64 offset) { return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n"; };
    pdf += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(root) + " 1\n" + entry(catalogAt) + QByteArray::number(size) + " 2\n"
        + entry(outlinesAt) + entry(itemAt);
    pdf += "trailer\n<<\n/Size " + QByteArray::number(size + 2) + "\n/Root " + QByteArray::number(root) + " 0 R\n";
    // The information reference is repeated because readers start from the last trailer, and
    // without it the title and author would no longer be found.
    if (info > 0)
        pdf += "/Info " + QByteArray::number(info) + " 0 R\n";
    pdf += "/Prev " + QByteArray::number(previous) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Takes 12 points off the width and counts 7 for each letter: 152 points give 20 letters, the full
// text width 71. Very narrow columns still get 1, which sideLines() depends on.
int ZuvHelpPdf::sideTextLineLength(double width) { return std::clamp(int(std::floor((width - 12) / 7)), 1, 100); }

QStringList ZuvHelpPdf::sideTextChunks(const QString& text, double width)
{
    const QStringList lines = sideLines(text, sideTextLineLength(width));
    QStringList chunks;
    // A long text is cut into pieces of 20 lines so that it can be spread over several table rows;
    // 45 lines give pieces of 20, 20 and 5.
    for (qsizetype i = 0; i < lines.size(); i += 20)
        chunks.append(lines.mid(i, 20).join(u'\n'));
    return chunks;
}

QByteArray ZuvHelpPdf::build(const ZuvDocValue& document, const Options& options)
{
    Builder builder(options);
    builder.run(document);
    const ZuvDocValue* title = document.map().find(QStringLiteral("title"));
    const QString titleText = title ? title->textForm() : QString();
    // This has to come before the bookmark. It expects the last cross-reference table to list all
    // objects from 0, and the bookmark's update appends a short one with a few entries.
    QByteArray pdf = withInfo(builder.document().save(), titleText, QStringLiteral("NUVEX"));
    // The bookmark follows the printed title: it is left out when the title is not shown or is
    // blank, while the information dictionary gets the title in either case.
    if (options.showTitle && !titleText.trimmed().isEmpty())
        pdf = withTitleBookmark(std::move(pdf), titleText.trimmed());
    return pdf;
}

} // namespace zuv

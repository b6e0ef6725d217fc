/*
 * Fits a label's text to the width its layout gives it, leaving text() whole. With a limit of one
 * line the text goes straight to elidedText(); with more, zuvElidedLines() wraps it, and height,
 * shown text, cut state and painting all take their lines from there, so what is measured is what
 * is drawn. Nothing is cached: the lines are worked out again at each call. A new text, line limit
 * or size also refreshes the tooltip.
 */
#include "ui/widgets/zuv_elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace zuv {

ZuvElidedLabel::ZuvElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(false);
    // Ignored keeps the text's length out of the width the layout gives, so a long text is cut
    // instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ZuvElidedLabel::setMaximumLines(int lines)
{
    // Zero or a negative number becomes 1, so the tests for exactly one line elsewhere cover every
    // small value.
    m_maximumLines = std::max(1, lines);
    // Several lines follow the width; one line keeps the plain policy it always had.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maximumLines > 1);
    setSizePolicy(policy);
    updateGeometry();
    updateToolTip();
    update();
}

// Needs a maximumLines of 1 or more: the last line is found by an equality test, which 0 would
// never meet, leaving the number of lines unlimited.
QStringList zuvElidedLines(const QString& whole, const QFont& font, int width, int maximumLines, bool* cut)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    bool wasCut = false;
    // With no room there are no lines, and any text at all counts as cut.
    if (width <= 0) {
        if (cut)
            *cut = !whole.isEmpty();
        return lines;
    }
    // Hard line breaks of the text are kept; each paragraph wraps at words within the width.
    const QStringList paragraphs = whole.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && !wasCut; ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // A word wider than the line is broken inside itself rather than running past the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line's length is known only once its width is set, so the part must be read
            // after this.
            line.setLineWidth(width);
            const QString part = paragraph.mid(line.textStart(), line.textLength());
            if (lines.size() + 1 == maximumLines) {
                // The last allowed line takes the rest of the text and is cut at the width.
                const QString rest = paragraph.mid(line.textStart());
                // Paragraphs still to come must show as a cut even if this one fits. With a limit
                // of three, "a\nb\nc\nd" reaches "c" with "d" left over: "c" alone would look
                // complete, so an ellipsis is added and it is drawn as "c…".
                const bool more = p + 1 < paragraphs.size();
                QString drawn = metrics.elidedText(rest, Qt::ElideRight, width);
                if (more && drawn == rest)
                    drawn = metrics.elidedText(rest + QString(QChar(0x2026)), Qt::ElideRight, width);
                wasCut = more || drawn != rest;
                lines.append(drawn);
                break;
            }
            // The space a line was broken at stays on its end: "ab cd" broken after "ab" gives "ab
            // ", kept as "ab".
            qsizetype end = part.size();
            while (end > 0 && part[end - 1].isSpace())
                --end;
            lines.append(part.left(end));
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines.size() < maximumLines && !wasCut)
            lines.append(QString());
    }
    if (maximumLines == 1 && lines.isEmpty())
        lines.append(QString());
    if (cut)
        *cut = wasCut;
    return lines;
}

QStringList ZuvElidedLabel::linesFor(int width, bool* cut) const
{
    return zuvElidedLines(text(), font(), width, m_maximumLines, cut);
}

QString ZuvElidedLabel::shownText() const
{
    if (m_maximumLines == 1)
        return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    return linesFor(contentsRect().width()).join(QLatin1Char('\n'));
}

bool ZuvElidedLabel::isCut() const
{
    // One line that fits comes back from elidedText() unchanged, so a difference means a cut.
    // Several lines can't be compared that way: wrapping "ab cd" gives "ab\ncd" with nothing lost,
    // hence the flag.
    if (m_maximumLines == 1)
        return shownText() != text();
    bool cut = false;
    linesFor(contentsRect().width(), &cut);
    return cut;
}

void ZuvElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    updateGeometry();
    updateToolTip();
    update();
}

bool ZuvElidedLabel::hasHeightForWidth() const
{
    return m_maximumLines > 1;
}

int ZuvElidedLabel::heightForWidth(int width) const
{
    if (m_maximumLines == 1)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // At least one line is counted, so the label keeps a row's height when there is no width to
    // wrap in.
    const int lines = std::max<qsizetype>(1, linesFor(inner).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize ZuvElidedLabel::sizeHint() const
{
    if (m_maximumLines == 1)
        return QLabel::sizeHint();
    // As wide as the text's longest line would like; the height follows the width it is given.
    const QSize whole = QLabel::sizeHint();
    const int width = whole.width();
    return {width, heightForWidth(width)};
}

QSize ZuvElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a letter or two; the rest is cut.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("Wm…"));
    if (m_maximumLines == 1)
        return {width, QLabel::minimumSizeHint().height()};
    const QMargins margins = contentsMargins();
    return {width, fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

void ZuvElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    if (m_maximumLines == 1) {
        const QString shown = shownText();
        const int flags = int(alignment()) | Qt::TextSingleLine;
        painter.drawText(contentsRect(), flags, shown);
        paintSelection(painter, shown, flags);
        return;
    }
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    const QStringList lines = linesFor(area.width());
    const int total = int(lines.size()) * lineHeight;
    int y = area.top();
    // Three lines of 16 in an area 60 high start (60 - 48) / 2 = 6 below its top. Lines taller
    // than the area start at the top, so the first ones stay visible.
    if (alignment() & Qt::AlignVCenter)
        y += std::max(0, (area.height() - total) / 2);
    else if (alignment() & Qt::AlignBottom)
        y += std::max(0, area.height() - total);
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight), int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

void ZuvElidedLabel::paintSelection(QPainter& painter, const QString& shown, int flags) const
{
    // The label's own selection runs over the whole text laid out from the left edge, so what is
    // drawn of it stands where the drawn prefix has the same characters; a selection running on
    // past the cut marks the ellipsis too.
    if (!hasSelectedText())
        return;
    const QString whole = text();
    const bool cut = shown != whole;
    // The ellipsis is one character of the drawn text but none of the whole one, so it is left out
    // here. For "abcdefgh" drawn as "abcd…" this is 4; selecting "cdefg" gives start 2 and end 7,
    // past 4, so the mark runs to 5 and covers "cd…". A selection wholly in the hidden part marks
    // the ellipsis alone.
    const qsizetype drawnChars = cut ? std::max<qsizetype>(0, shown.size() - 1) : shown.size();
    const qsizetype start = std::min<qsizetype>(selectionStart(), drawnChars);
    const qsizetype end = selectionStart() + selectedText().size();
    const qsizetype drawnEnd = end > drawnChars && cut ? shown.size() : std::min(end, drawnChars);
    if (drawnEnd <= start)
        return;
    const QFontMetrics metrics(font());
    // Measured with the flags used for drawing, so the mark follows the label's alignment.
    const QRect line = painter.boundingRect(contentsRect(), flags, shown);
    const int left = line.left() + metrics.horizontalAdvance(shown.left(start));
    const int right = line.left() + metrics.horizontalAdvance(shown.left(drawnEnd));
    const QRect marked(left, line.top(), right - left, line.height());
    painter.save();
    painter.fillRect(marked, palette().color(QPalette::Highlight));
    painter.setClipRect(marked);
    painter.setPen(palette().color(QPalette::HighlightedText));
    // The whole line is drawn again under the clip, not just the selected characters, so the
    // letters fall exactly on those already there.
    painter.drawText(contentsRect(), flags, shown);
    painter.restore();
}

void ZuvElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ZuvElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

// The tooltip belongs to the label: one set from outside is replaced at the next new text, line
// limit or resize.
void ZuvElidedLabel::updateToolTip()
{
    // Only a cut text shows its whole text on hover; a whole one needs no tooltip.
    setToolTip(isCut() ? text() : QString());
}

} // namespace zuv

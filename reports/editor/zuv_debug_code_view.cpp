/*
 * Paints a read-only source view whose left margin holds a child widget with line numbers,
 * breakpoint dots and the stopped arrow. setMarks stores the stopped and cursor lines, and both
 * widgets ask rowColour for the ground while painting, so a marked row has one colour across cell
 * and text. The cell takes its row positions from rowAt and rowTop and follows scrolling by
 * repainting on updateRequest. Marks and gutter calls count lines from 1, while rowAt, rowTop and
 * the document's blocks count from 0.
 */
#include "reports/editor/zuv_debug_code_view.h"

#include "ui/widgets/zuv_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

constexpr int kRow = ZuvEditorCodeView::kRowHeight;
// The marker's share at the left of the cell; the number gets the remaining 80 - 22 - 8 = 50
// pixels, right-aligned.
constexpr int kMarker = 22;

} // namespace

// The marker and number cell of each row, on the code view's own rows.
class ZuvDebugGutter : public QWidget
{
public:
    explicit ZuvDebugGutter(ZuvDebugCodeView* code) : QWidget(code), m_code(code)
    {
        setObjectName(QStringLiteral("debugGutter"));
        setFixedWidth(ZuvDebugCodeView::kCellWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().alternateBase());
        p.setRenderHint(QPainter::Antialiasing);
        // The number on the text's own line at the row's top, so both stand on one baseline.
        const int numberLine = m_code->fontMetrics().height();
        const int lines = m_code->document()->blockCount();
        for (int index = std::max(m_code->rowAt(0), 0); index < lines; ++index) {
            const int top = m_code->rowTop(index);
            if (top > height())
                break;
            const int number = index + 1;
            const QRect row(0, top, width(), kRow);
            const QColor ground = m_code->rowColour(number);
            if (ground.isValid())
                p.fillRect(row, ground);
            const bool stopped = number == m_code->m_stopped;
            p.setPen(stopped ? QColor(Qt::black) : palette().color(QPalette::Text));
            p.drawText(QRect(kMarker, top, width() - kMarker - 8, numberLine), Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
            // On a stopped line with a breakpoint the dot wins, and the amber ground still shows
            // the stop. isBreakpoint may be unset; it is asked for each row on each repaint, so it
            // has to be quick.
            if (m_code->m_calls.isBreakpoint && m_code->m_calls.isBreakpoint(number)) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xD3, 0x2F, 0x2F));
                p.drawEllipse(QPointF(kMarker / 2.0, top + kRow / 2.0), 6.5, 6.5);
            } else if (stopped) {
                constexpr int side = 18;
                zuvIcon(ZuvIcon::Play, Qt::black).paint(&p, QRect((kMarker - side) / 2, top + (kRow - side) / 2, side, side));
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Rounded down, since a cast alone would turn a y of -0.5 into 0, a point inside the view.
        const int row = m_code->rowAt(int(std::floor(event->position().y())));
        if (event->button() == Qt::LeftButton && row >= 0 && row < m_code->document()->blockCount() && m_code->m_calls.toggle)
            m_code->m_calls.toggle(row + 1);
        event->accept();
    }

private:
    ZuvDebugCodeView* m_code;
};

ZuvDebugCodeView::ZuvDebugCodeView(QWidget* parent, ZuvEditorGutterCalls calls) : ZuvEditorCodeView(parent), m_calls(std::move(calls))
{
    setReadOnly(true);
    setViewportMargins(kCellWidth, 0, 0, 0);
    m_gutter = new ZuvDebugGutter(this);
    // The cell lies outside the viewport, so scrolling the text would not repaint it without this.
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this] { m_gutter->update(); });
}

QColor ZuvDebugCodeView::stoppedColour()
{
    return QColor(0xFF, 0xE0, 0x82);
}

QColor ZuvDebugCodeView::cursorColour() const
{
    return palette().color(QPalette::Base).lightness() < 128 ? QColor(0x36, 0x34, 0x3B) : QColor(0xE6, 0xE0, 0xE9);
}

void ZuvDebugCodeView::showText(const QString& text)
{
    QString shown = text;
    shown.remove(u'\r');
    // toPlainText gives line ends as "\n" alone, so the "\r" must be gone before comparing.
    // Setting an equal text again would reset the cursor and the scroll position.
    if (toPlainText() != shown)
        setPlainText(shown);
    qsizetype longest = 0;
    for (QStringView line : QStringView(shown).split(u'\n'))
        longest = std::max(longest, line.size());
    // The rows are as wide as 8.6 per character and 100 (the cell's 80 among them) need.
    setContentWidth(int(std::ceil(double(longest) * 8.6 + 100 - kCellWidth)));
}

void ZuvDebugCodeView::setMarks(int stopped, int cursor)
{
    m_stopped = stopped;
    m_cursor = cursor;
    // The stopped row's text is black on its amber whatever the theme's text colour.
    QList<QTextEdit::ExtraSelection> marks;
    // With 0 or a line past the end the list stays empty, and setting it removes the earlier mark.
    if (stopped > 0 && stopped <= blockCount()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document()->findBlockByNumber(stopped - 1));
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setForeground(Qt::black);
        marks.append(mark);
    }
    setExtraSelections(marks);
    viewport()->update();
    m_gutter->update();
}

int ZuvDebugCodeView::page() const
{
    const int height = viewport()->height();
    // With rows of 24, a height of 250 holds 10 whole rows and gives 9; a height of 30 would give
    // 0 and is raised to 1.
    return height > 0 ? std::max(1, height / kRow - 1) : 10;
}

QColor ZuvDebugCodeView::rowColour(int line) const
{
    if (line == m_stopped)
        return stoppedColour();
    if (line == m_cursor)
        return cursorColour();
    return {};
}

void ZuvDebugCodeView::paintEvent(QPaintEvent* event)
{
    {
        // The marked rows' grounds, each over its whole 24, before the text is drawn on them.
        QPainter p(viewport());
        for (const int line : {m_cursor, m_stopped}) {
            const QColor ground = rowColour(line);
            // An unset cursor is 0 and equals an unset m_stopped, so rowColour answers amber for
            // it; the test for line > 0 keeps that from being drawn.
            if (line > 0 && ground.isValid())
                p.fillRect(QRect(0, rowTop(line - 1), viewport()->width(), kRow), ground);
        }
    }
    ZuvEditorCodeView::paintEvent(event);
}

void ZuvDebugCodeView::resizeEvent(QResizeEvent* event)
{
    ZuvEditorCodeView::resizeEvent(event);
    const QRect r = contentsRect();
    m_gutter->setGeometry(r.left(), r.top(), kCellWidth, r.height());
}

} // namespace zuv

/*
 * Draws line numbers and breakpoint arrows beside the code view and turns a left press into a
 * toggle of that row's line. It stores no scroll position, line count or breakpoint list: painting
 * and hit testing ask the view for its rows, and the callbacks for the breakpoints, each time.
 * Nothing here requests a repaint after a scroll or a toggle, so the owner has to call update().
 */
#include "reports/editor/zuv_editor_gutter.h"

#include "reports/editor/zuv_editor_code_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

constexpr int kRow = ZuvEditorCodeView::kRowHeight;
constexpr int kNumberMargin = 10;
// The numbers' line is 1.5 times their 14 pixels, from the row's top.
constexpr int kNumberLine = 21;

} // namespace

ZuvEditorGutter::ZuvEditorGutter(ZuvEditorCodeView* code, ZuvEditorGutterCalls calls)
    : QWidget(code), m_code(code), m_calls(std::move(calls))
{
    setObjectName(QStringLiteral("editorGutter"));
    QFont numbers(QStringLiteral("monospace"));
    // Fixed pixels, as the code view whose lines it numbers.
    numbers.setStyleHint(QFont::Monospace);
    numbers.setPixelSize(14);
    setFont(numbers);
}

int ZuvEditorGutter::lineAt(int y) const
{
    return m_code->rowAt(y) + 1;
}

QPolygonF ZuvEditorGutter::arrow(double m)
{
    return QPolygonF({{2, m - 5}, {10, m - 5}, {10, m - 9}, {19, m}, {10, m + 9}, {10, m + 5}, {2, m + 5}});
}

void ZuvEditorGutter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().alternateBase());
    const int offset = m_code->scrollOffset();
    const int count = m_code->blockCount();
    const int first = std::max(offset / kRow, 0);
    // Rounded up, so a height of 400 gives 423 / 24 = 17 rows; the one added in stop covers the
    // row that enters at the bottom while the top row is partly scrolled out.
    const int shown = (height() + kRow - 1) / kRow;
    const int stop = std::min(count, first + shown + 1);
    p.setRenderHint(QPainter::Antialiasing);
    for (int r = first; r < stop; ++r) {
        const int top = r * kRow - offset;
        const int number = r + 1;
        // Set again for each row, because drawing an arrow leaves the painter without a pen.
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, top, width() - kNumberMargin, kNumberLine), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(number));
        if (m_calls.isBreakpoint && m_calls.isBreakpoint(number)) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xD3, 0x2F, 0x2F));
            p.drawPolygon(arrow(top + kRow / 2.0));
            p.setBrush(Qt::NoBrush);
        }
    }
}

void ZuvEditorGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Below the last line, or above the first, there is no row to mark.
    const int line = lineAt(int(std::floor(event->position().y())));
    // Either callback may be empty, and calling an empty std::function throws.
    if (line >= 1 && line <= m_code->blockCount() && m_calls.toggle)
        m_calls.toggle(line);
    event->accept();
}

} // namespace zuv

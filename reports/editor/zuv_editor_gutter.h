#pragma once

#include <QPolygonF>
#include <QWidget>

#include <functional>

namespace zuv {

class ZuvEditorCodeView;

// What the gutter asks of the editor: whether a 1-based line has a breakpoint, and to toggle one.
struct ZuvEditorGutterCalls
{
    std::function<bool(int)> isBreakpoint;
    std::function<void(int)> toggle;
};

// The numbered rows beside the code view, on the view's own 24-pixel rows: the number of row r
// with its top at r × 24 less the scroll offset and its right edge 10 from the gutter's, a red
// arrow on a row with a breakpoint, and a press on a row toggling that line's breakpoint.
class ZuvEditorGutter : public QWidget
{
public:
    static constexpr int kWidth = 60;

    ZuvEditorGutter(ZuvEditorCodeView* code, ZuvEditorGutterCalls calls);

    // The 1-based line of the row at a y of the gutter (it may lie outside the text).
    int lineAt(int y) const;
    // The breakpoint arrow, pointing right, on the row whose middle is at `middle`.
    static QPolygonF arrow(double middle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ZuvEditorCodeView* m_code;
    ZuvEditorGutterCalls m_calls;
};

} // namespace zuv

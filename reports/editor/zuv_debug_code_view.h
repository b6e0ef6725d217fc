#pragma once

#include "reports/editor/zuv_editor_code_view.h"
#include "reports/editor/zuv_editor_gutter.h"

namespace zuv {

// The debugger's source: the editor's rows of 24 behind an 80-wide cell of marker and number. The
// stopped row is light amber over its whole row, cell included, with a black number, text and
// arrow; the cursor row, when it is another, is shaded; a breakpoint's red dot stands in place of
// the arrow.
class ZuvDebugCodeView : public ZuvEditorCodeView
{
public:
    static constexpr int kCellWidth = 80;

    // The marker cell asks, as the editor's gutter does, whether a line of the shown file has a
    // breakpoint and to toggle one.
    ZuvDebugCodeView(QWidget* parent, ZuvEditorGutterCalls calls);

    // The text shown (every "\r" taken out), as wide as its longest line needs.
    void showText(const QString& text);
    // The stopped and the cursor line, 1-based; 0: none.
    void setMarks(int stopped, int cursor);
    int stoppedLine() const { return m_stopped; }
    // The whole rows the view shows less one, at least one; ten before it has a size.
    int page() const;

    static QColor stoppedColour();
    // The theme's highest surface container: of the light theme, or of the dark one on a dark base.
    QColor cursorColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ZuvDebugGutter;
    // The row's own colour behind its text, or none.
    QColor rowColour(int line) const;

    ZuvEditorGutterCalls m_calls;
    QWidget* m_gutter = nullptr;
    int m_stopped = 0;
    int m_cursor = 0;
};

} // namespace zuv

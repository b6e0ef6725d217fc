#pragma once

#include <QPlainTextEdit>

namespace zuv {

// The report editor's code view: one source line per row of exactly 24 logical pixels, the text
// at the row's top in "monospace" 14 px whatever the font's own line spacing, the first row at the
// view's top. The gutter beside it reads the same rows (rowAt, rowTop). A press anywhere in a row,
// also below the glyphs of its text, reaches that line.
class ZuvEditorCodeView : public QPlainTextEdit
{
public:
    static constexpr int kRowHeight = 24;

    explicit ZuvEditorCodeView(QWidget* parent = nullptr);

    // The width the rows scroll sideways over, at least; a longer line widens it.
    void setContentWidth(int width);
    // How many pixels of the rows lie above the viewport's top.
    int scrollOffset() const;
    // The 0-based row at a y of the viewport, and the top of a row in the viewport.
    int rowAt(int y) const;
    int rowTop(int row) const;
    // The caret position under a point of the viewport, the point taken as on its row's text.
    QTextCursor cursorAt(const QPoint& at) const;

    using QPlainTextEdit::setViewportMargins;

protected:
    // PageUp and PageDown move the caret by the whole rows shown less one, Ctrl with them to the
    // first or the last line; the caret keeps its column as far as the line allows.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The text's own line is shorter than its row: a point below it is moved up onto it, so the
    // text field's hit test, which takes the room below a line for its end, finds the character.
    QPointF ontoText(const QPointF& at) const;
    template <typename Handler>
    void forwardOntoText(QMouseEvent* event, Handler handler);

    QPlainTextDocumentLayout* m_layout = nullptr;
};

} // namespace zuv

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// One edit of the code view: the lines from `line` on before it and the lines that replaced them.
struct ZuvLineEdit
{
    int line = 0;
    QStringList before;
    QStringList after;
    bool operator==(const ZuvLineEdit&) const = default;
};

// What a key pressed in a line asks of the editor. `Ignored` leaves the key to the line's own
// text field (characters, caret, selection, clipboard) and then to the window.
enum class ZuvLineKeyAction {
    Ignored,
    LineUp,
    LineDown,
    CaretToLineStart,
    Find,
    Replace,
    GoToLine,
    Save,
    Undo,
    Redo,
    Run,
    Check,
    ToggleBreakpoint,
    CloseFile,
    Indent,
    Split,
    JoinPrevious,
    JoinNext,
};

// The key as the line saw it: no widgets here, so that the table is tested headless.
struct ZuvLineKey
{
    enum Key { Other, Up, Down, Left, Right, F, H, L, G, S, Z, Y, F5, F7, F9, Esc, Tab, Enter, Backspace, Delete };
    Key key = Other;
    bool press = true;  // false: a release or another event
    bool repeat = false;
    bool ctrl = false;
};

// The editor's state the key table reads.
struct ZuvLineKeyState
{
    bool dialogOver = false; // the find dialog or another dialog lies over the editor
    bool busy = false;
    bool readOnly = false;
    QString extension; // "CMD", "IO", "FRP", "IZV", …
    bool collapsedCaret = true;
    int column = 0;
    bool firstLine = false;
    bool lastLine = false;
    int lineLength = 0;
};

// The text of the open file as a list of lines, never fewer than one, joined with LF (a CR stays
// part of its line), with the structural edits a single-line field cannot do and the line
// history: every keystroke and every structural edit one entry, at most 2,000 kept.
class ZuvEditorLines
{
public:
    static constexpr int kHistoryLimit = 2000;

    // A file opened, restored or saved: the lines anew, the history emptied.
    void setText(const QString& text);
    // The whole text replaced by a formatting check, the section view or "Zameni sve": the
    // history is emptied and the replacement becomes its one undo entry.
    void replaceWholeText(const QString& text);
    QString text() const { return m_lines.join(u'\n'); }
    const QStringList& lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }
    int activeLine() const { return m_active; }
    void setActiveLine(int line);
    bool dirty() const;
    void markSaved() { m_saved = text(); }
    // setText and markSaved in one, the saved text kept as it was given (it joins back from its lines).
    void setSavedText(const QString& text);
    // The code view's width in pixels: the widest line's UTF-16 units × 8.5 + 80, at least 900 and
    // at most 12,000. Set with the whole text only: line edits leave it as it was.
    int codeWidth() const { return m_codeWidth; }

    // A line's field changed: one history entry per change.
    void typed(int line, const QString& text);
    // `count` lines from `line` on replaced by the field (a selection over several lines typed
    // over or pasted): one history entry.
    void replaceLines(int line, int count, const QStringList& after);
    // Enter with the selection [start, end) of the line: the break replaces the selection; the
    // new line keeps the indentation, three blanks more after a block opener (never in IZV).
    // Answers the caret column on the new line.
    int split(int line, int start, int end, const QString& extension);
    // Backspace at column 0 / Delete at the end: answers the caret column on the joined line,
    // nothing for the first / last line.
    std::optional<int> joinWithPrevious(int line);
    std::optional<int> joinWithNext(int line);
    // A text with line breaks (CR LF, CR or LF) over the selection of a line; answers the line and
    // column of the caret after it.
    std::pair<int, int> replaceSelection(int line, int start, int end, const QString& text);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    // Answers the line made active, nothing when the stack is empty or the entry no longer fits.
    std::optional<int> undo() { return history(false); }
    std::optional<int> redo() { return history(true); }
    int historyRevision() const { return m_revision; }
    int undoDepth() const { return int(m_undo.size()); }

private:
    void record(ZuvLineEdit edit);
    void replace(int line, qsizetype count, const QStringList& with);
    std::optional<int> history(bool redo);

    QStringList m_lines{QString()};
    QString m_saved;
    int m_active = 0;
    int m_codeWidth = 1400; // before a text is set
    QList<ZuvLineEdit> m_undo;
    QList<ZuvLineEdit> m_redo;
    int m_revision = 0;
};

// The key table of a line: the first rule that applies decides. `verticalNavigation` is the
// editor's flag set by Up and Down and cleared by the next other key.
ZuvLineKeyAction zuvLineKeyAction(const ZuvLineKey& key, const ZuvLineKeyState& state, bool& verticalNavigation);

// Offsets between code points (what the server counts) and UTF-16 units (what Qt counts).
qsizetype zuvUtf16FromCodePoints(const QString& text, qsizetype codePoints);
qsizetype zuvCodePointsFromUtf16(const QString& text, qsizetype units);

} // namespace zuv

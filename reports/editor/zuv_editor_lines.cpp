/*
 * Keeps a program as a list of lines with one active line, and changes it through edits that can
 * be undone. The editing methods store the lines before and after a change as one history entry,
 * which history() moves between the undo and redo lists while it swaps the lines. Setting a whole
 * text drops that history, since its entries refer to line numbers of the old text. Separate
 * functions map a key press to an editor action and convert caret positions between code points
 * and UTF-16 units.
 */
#include "reports/editor/zuv_editor_lines.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Splits at line feeds only, so a carriage return stays at the end of its line, and "a\n" gives
// two lines, the second empty. The result has at least one line, which the clamps to lineCount() -
// 1 rely on.
QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int widest(const QStringList& lines)
{
    qsizetype w = 0;
    for (const QString& line : lines)
        w = std::max(w, line.size());
    return int(w);
}

QString leadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    QString indent = text.left(i);
    // A carriage return counts as a space, so a line holding only that would otherwise pass it on
    // into the indent of a new line.
    indent.remove(u'\r');
    return indent;
}

} // namespace

void ZuvEditorLines::setText(const QString& text)
{
    m_lines = splitLines(text);
    // 100 UTF-16 units give 850 + 80 = 930; 90 give 845, which is raised to 900.
    m_codeWidth = std::clamp(int(std::ceil(widest(m_lines) * 8.5 + 80)), 900, 12000);
    m_active = std::clamp(m_active, 0, lineCount() - 1);
    if (!m_undo.isEmpty() || !m_redo.isEmpty())
        ++m_revision;
    m_undo.clear();
    m_redo.clear();
}

void ZuvEditorLines::setSavedText(const QString& text)
{
    setText(text);
    m_saved = text;
}

void ZuvEditorLines::replaceWholeText(const QString& text)
{
    const QStringList before = m_lines;
    setText(text);
    // Recorded after setText(), which would otherwise clear the entry; the replacement thus
    // becomes the only step that can be undone.
    if (before != m_lines)
        record({0, before, m_lines});
}

bool ZuvEditorLines::dirty() const
{
    // Line by line against the saved text: the title asks after every key, and joining a long
    // program for each would cost more than the key.
    const QStringView saved(m_saved);
    qsizetype at = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            if (at >= saved.size() || saved[at] != u'\n')
                return true;
            ++at;
        }
        const QString& line = m_lines.at(i);
        // The length is compared first because sliced() must not reach past the end of the saved
        // text.
        if (saved.size() - at < line.size() || saved.sliced(at, line.size()) != line)
            return true;
        at += line.size();
    }
    // Saved text left over after the last line also counts as a change, as when trailing lines
    // were deleted.
    return at != saved.size();
}

void ZuvEditorLines::setActiveLine(int line)
{
    if (line >= 0 && line < lineCount())
        m_active = line;
}

// A new edit ends the redo chain, whose entries were made for lines that no longer stand as they
// did. Beyond the limit the oldest undo steps are lost.
void ZuvEditorLines::record(ZuvLineEdit edit)
{
    m_undo.append(std::move(edit));
    while (m_undo.size() > kHistoryLimit)
        m_undo.removeFirst();
    m_redo.clear();
    ++m_revision;
}

// Changes the lines without touching the history, so that both new edits and undo can use it. A
// count that runs past the end is cut to the lines there are, and a text left with no lines gets
// one empty line.
void ZuvEditorLines::replace(int line, qsizetype count, const QStringList& with)
{
    const qsizetype end = std::min<qsizetype>(line + count, m_lines.size());
    m_lines.remove(line, end - line);
    for (qsizetype i = 0; i < with.size(); ++i)
        m_lines.insert(line + i, with.at(i));
    if (m_lines.isEmpty())
        m_lines.append(QString());
}

void ZuvEditorLines::typed(int line, const QString& text)
{
    if (line < 0 || line >= lineCount() || m_lines.at(line) == text)
        return;
    // Recorded before the line is overwritten, as the entry needs the old text. Each call that
    // changes the line is an undo step of its own.
    record({line, {m_lines.at(line)}, {text}});
    m_lines[line] = text;
    m_active = line;
}

void ZuvEditorLines::replaceLines(int line, int count, const QStringList& after)
{
    if (line < 0 || line >= lineCount() || count < 0)
        return;
    const QStringList before = m_lines.mid(line, count);
    if (before == after)
        return;
    record({line, before, after});
    replace(line, count, after);
    m_active = std::clamp(line + int(after.size()) - 1, 0, lineCount() - 1);
}

// Breaks a line in two, dropping what lies between start and end, and returns the caret column in
// the new line. The line must exist; a bad column range falls back to the line's end. With
// extension CMD, "   IF a" split at its end returns 6: three blanks carried over and three added
// for the opening keyword. IZV text gets no indent.
int ZuvEditorLines::split(int line, int start, int end, const QString& extension)
{
    const QString old = m_lines.at(line);
    if (start < 0 || end < start || end > old.size())
        start = end = int(old.size());
    const QString left = old.left(start);
    const QString right = old.mid(end);
    QString indent;
    if (extension.compare(QStringLiteral("IZV"), Qt::CaseInsensitive) != 0) {
        indent = leadingBlanks(left);
        static const QRegularExpression opener(
            QStringLiteral(R"(^(?:IF\b|FOR\b|DO WHILE\b|DO CASE\b|WHILE\b|ELSE\b|<IF>|<DO>|<FOR>|<ELSE>))"));
        // Only the text before the break is tested, trimmed and in upper case, so neither
        // indentation nor letter case matters.
        if (opener.match(left.trimmed().toUpper()).hasMatch())
            indent += QStringLiteral("   ");
    }
    const QStringList after{left, indent + right};
    record({line, {old}, after});
    replace(line, 1, after);
    m_active = line + 1;
    return int(indent.size());
}

std::optional<int> ZuvEditorLines::joinWithPrevious(int line)
{
    if (line <= 0 || line >= lineCount())
        return std::nullopt;
    return joinWithNext(line - 1);
}

std::optional<int> ZuvEditorLines::joinWithNext(int line)
{
    if (line < 0 || line + 1 >= lineCount())
        return std::nullopt;
    const QString upper = m_lines.at(line);
    const QString joined = upper + m_lines.at(line + 1);
    record({line, {upper, m_lines.at(line + 1)}, {joined}});
    replace(line, 2, {joined});
    m_active = line;
    // The old length of the upper line is the column where the two texts meet: "ab" and "cd" give
    // 2.
    return int(upper.size());
}

std::pair<int, int> ZuvEditorLines::replaceSelection(int line, int start, int end, const QString& text)
{
    const QString old = m_lines.at(line);
    if (start < 0 || end < start || end > old.size())
        start = end = int(old.size());
    QString normal = text;
    // Pairs are replaced first; otherwise each CR LF would turn into two line breaks.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList parts = normal.split(u'\n');
    if (parts.size() == 1) {
        typed(line, old.left(start) + parts.first() + old.mid(end));
        return {line, int(start + parts.first().size())};
    }
    QStringList after = parts;
    // Inserting "1\n2" into "xy" at column 1 gives "x1" and "2y", with the caret returned at
    // column 1 of the second line.
    after.first().prepend(old.left(start));
    after.last().append(old.mid(end));
    record({line, {old}, after});
    replace(line, 1, after);
    m_active = line + int(parts.size()) - 1;
    return {m_active, int(parts.last().size())};
}

std::optional<int> ZuvEditorLines::history(bool redo)
{
    QList<ZuvLineEdit>& from = redo ? m_redo : m_undo;
    if (from.isEmpty())
        return std::nullopt;
    // A copy, because removeLast() destroys the entry in the list.
    const ZuvLineEdit edit = from.last();
    // An entry that lies beyond the text (it cannot, while every whole replacement clears the
    // history, but a stale one must not corrupt the lines) stays where it is.
    if (edit.line > lineCount())
        return std::nullopt;
    from.removeLast();
    (redo ? m_undo : m_redo).append(edit);
    ++m_revision;
    // The count is the size of the side now in the text: undoing a split takes out two lines and
    // puts back one, redoing it does the reverse.
    if (redo)
        replace(edit.line, edit.before.size(), edit.after);
    else
        replace(edit.line, edit.after.size(), edit.before);
    m_active = std::clamp(edit.line, 0, lineCount() - 1);
    return m_active;
}

// Chooses by order, so an earlier test wins over a later one. The flag verticalNavigation is the
// caller's and lives between calls: Up or Down sets it, the first Left or Right after that sends
// the caret to the line's start and clears it, and any other fresh press clears it too. Releases,
// and keys pressed under a dialog, leave it alone.
ZuvLineKeyAction zuvLineKeyAction(const ZuvLineKey& key, const ZuvLineKeyState& state, bool& verticalNavigation)
{
    using K = ZuvLineKey;
    using A = ZuvLineKeyAction;
    if (state.dialogOver || !key.press)
        return A::Ignored;
    if (!state.busy && (key.key == K::Up || key.key == K::Down)) {
        verticalNavigation = true;
        return key.key == K::Up ? A::LineUp : A::LineDown;
    }
    // Up and Down were handled above, so while not busy they still move when held down; other
    // repeats do nothing.
    if (key.repeat)
        return A::Ignored;
    if (verticalNavigation && (key.key == K::Left || key.key == K::Right)) {
        verticalNavigation = false;
        return A::CaretToLineStart;
    }
    verticalNavigation = false;
    if (key.ctrl) {
        switch (key.key) {
        case K::F: return A::Find;
        case K::H: return A::Replace;
        case K::L:
        case K::G: return A::GoToLine;
        case K::S: return A::Save;
        case K::Z: return A::Undo;
        case K::Y: return A::Redo;
        // Other keys with Ctrl go on to the tests below, so Ctrl+F7 still checks.
        default: break;
        }
    }
    const QString ext = state.extension.toUpper();
    if (key.key == K::F5 && (ext == u"CMD" || ext == u"IO" || ext == u"FRP"))
        return A::Run;
    if (key.key == K::F7)
        return A::Check;
    if (key.key == K::F9)
        return A::ToggleBreakpoint;
    if (key.key == K::Esc)
        return A::CloseFile;
    if (state.readOnly || state.busy)
        return A::Ignored;
    if (key.key == K::Tab)
        return A::Indent;
    if (key.key == K::Enter)
        return A::Split;
    // Joining needs a caret without a selection at the very edge of the line and a neighbour on
    // that side; elsewhere the key is reported as Ignored.
    if (key.key == K::Backspace && state.collapsedCaret && state.column == 0 && !state.firstLine)
        return A::JoinPrevious;
    if (key.key == K::Delete && state.collapsedCaret && state.column == state.lineLength && !state.lastLine)
        return A::JoinNext;
    return A::Ignored;
}

// A surrogate pair is one code point but two units: in "a", a pair and "b", 2 code points give 3
// units. A count past the end gives the text's size, and an unpaired surrogate counts as one.
qsizetype zuvUtf16FromCodePoints(const QString& text, qsizetype codePoints)
{
    qsizetype units = 0;
    for (qsizetype n = 0; n < codePoints && units < text.size(); ++n)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return units;
}

// A position in the middle of a surrogate pair counts the whole pair: in the same text, 2 units
// give 2 code points, as do 3.
qsizetype zuvCodePointsFromUtf16(const QString& text, qsizetype units)
{
    units = std::clamp<qsizetype>(units, 0, text.size());
    qsizetype points = 0;
    for (qsizetype i = 0; i < units; ++points)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return points;
}

} // namespace zuv

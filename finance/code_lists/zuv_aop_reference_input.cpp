/*
 * Keeps the text of a reference field in a fixed mask of 12 cells, where an edit overwrites or
 * blanks cells and never shifts them. display() fits any stored text into the mask, and
 * formatEditUpdate() starts from that form of the old text, works out what was typed, pasted or
 * deleted, and returns the new text with the caret.
 */
#include "finance/code_lists/zuv_aop_reference_input.h"

#include <QList>

#include <algorithm>

namespace zuv {

namespace {

// The next editable slot at or after `slot`; kLength when none is left.
int nextEditable(int slot)
{
    // For example 1 gives 2, 8 gives 10 and 11 gives 12, which is the end of the mask.
    while (slot < ZuvAopReferenceInput::kLength && !ZuvAopReferenceInput::editable(slot))
        ++slot;
    return slot;
}

bool codeCharacter(const QString& c)
{
    if (c.size() != 1)
        return false;
    const QChar ch = c[0];
    return (ch >= u'0' && ch <= u'9') || ch == u' ' || ch == u'+' || ch == u'.' || ch == u'-';
}

// The text as its characters (whole code points).
QList<QString> characters(const QString& text)
{
    QList<QString> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair stays together, so it fills one cell and is not split over two.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(text.mid(i, 2));
            ++i;
        } else {
            out.append(text.mid(i, 1));
        }
    }
    return out;
}

} // namespace

bool ZuvAopReferenceInput::editable(int slot)
{
    // Slot 0 is the kind letter, 2 to 7 the code and 10 the letter in brackets; the others are
    // fixed characters.
    return slot == 0 || (slot >= 2 && slot <= 7) || slot == 10;
}

QString ZuvAopReferenceInput::display(const QString& value)
{
    QList<QString> cells = characters(emptyMask());
    const QList<QString> v = characters(value);
    if (!v.isEmpty())
        cells[0] = v[0];
    // Only the first dash separates, so a later one belongs to the code: "A-1001- (S)" puts "1001-
    // " into slots 2 to 7 and becomes "A-1001-  (S)".
    const qsizetype dash = v.indexOf(QStringLiteral("-"));
    if (dash >= 0) {
        int slot = 2;
        for (qsizetype i = dash + 1; i < v.size() && v[i] != u"(" && slot <= 7; ++i)
            cells[slot++] = v[i];
    }
    const qsizetype bracket = v.indexOf(QStringLiteral("("));
    if (bracket >= 0 && bracket + 1 < v.size())
        cells[10] = v[bracket + 1];
    return cells.join(QString());
}

ZuvMaskedText ZuvAopReferenceInput::formatEditUpdate(const QString& oldText, int oldStart, int oldEnd, const QString& newText,
                                                     int newCaret, bool composing)
{
    // Only the caret or selection moved, so the text is returned as it stands.
    if (oldText == newText)
        return {newText, newCaret < 0 ? 0 : newCaret};
    const ZuvMaskedText unchanged{oldText, oldStart < 0 ? 0 : oldStart};
    if (composing)
        return unchanged;
    QList<QString> cells = characters(display(oldText));
    int start = 0, end = 0;
    if (oldStart >= 0 && oldEnd >= 0) {
        start = std::clamp(std::min(oldStart, oldEnd), 0, kLength);
        end = std::clamp(std::max(oldStart, oldEnd), start, kLength);
    }
    const int caret = newCaret < 0 ? 0 : newCaret;
    // The fixed characters inside a selection survive its deletion.
    for (int slot = start; slot < end; ++slot) {
        if (editable(slot))
            cells[slot] = QStringLiteral(" ");
    }
    // The inserted text lies between the selection's start and the new caret: with 2 to 6 selected
    // and the caret now at 3, it is the one character at 2.
    const QString inserted = caret > start && caret <= newText.size() ? newText.mid(start, caret - start) : QString();
    if (!inserted.isEmpty() || start != end) {
        // A whole reference pasted at the front is laid out by its own separators, not cell by
        // cell.
        if (inserted.contains(u'-') && inserted.contains(u'(') && start == 0)
            return {display(inserted), kLength};
        int slot = start;
        for (const QString& ch : characters(inserted)) {
            if (ch == u"(") {
                slot = 10;
                continue;
            }
            if (ch == u")") {
                slot = kLength;
                continue;
            }
            // After the kind letter the caret already stands past the mask's dash, so a typed dash
            // is swallowed. Once slot 2 is filled, a dash counts as a code character.
            if (ch == u"-" && slot == 2 && cells[2] == u" ")
                continue;
            slot = nextEditable(slot);
            if (slot >= kLength)
                break;
            // One bad character refuses the whole edit, including the cells already filled.
            if (slot >= 2 && slot <= 7 && !codeCharacter(ch))
                return unchanged;
            cells[slot] = (slot == 0 || slot == 10) ? ch.toUpper() : ch;
            ++slot;
        }
        return {cells.join(QString()), nextEditable(slot)};
    }
    // One character deleted without a selection.
    const bool leftwards = caret < start;
    int position = leftwards ? start - 1 : start;
    // Steps over fixed characters in the direction of the deletion: backspace at 2 passes the dash
    // and clears slot 0, delete at 1 clears slot 2.
    while (position >= 0 && position <= kLength - 1 && !editable(position))
        position += leftwards ? -1 : 1;
    if (position >= 0 && position <= kLength - 1 && editable(position))
        cells[position] = QStringLiteral(" ");
    return {cells.join(QString()), std::clamp(position, 0, kLength)};
}

} // namespace zuv

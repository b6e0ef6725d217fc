/*
 * Builds words out of a page's characters and reads regions of the page back as text. Characters
 * are joined in the order of the text layer, by their boxes alone; after that a word is placed by
 * its centre, both when a region is cut out and when lines are formed. Reading order is restored
 * only when words are joined into text, so a cropped list still has the order of the text layer.
 */
#include "bank/readers/bank_pdf_page.h"

#include <algorithm>

namespace zuv {

namespace {

// Controls and non-characters a text layer may carry; tab, line feed and carriage return stay.
bool isDropped(char16_t c)
{
    // Tab, line feed and carriage return must survive here because bankPdfWords treats them as
    // blanks that end a word.
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F
        || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

QList<BankPdfWord> bankPdfWords(const QList<BankPdfChar>& characters)
{
    QList<BankPdfWord> words;
    BankPdfWord word;
    // An empty text means that no word is open. The box is left stale here, as the next character
    // overwrites it.
    const auto endWord = [&] {
        if (!word.text.isEmpty())
            words.append(word);
        word.text.clear();
    };
    for (const BankPdfChar& character : characters) {
        QString text;
        text.reserve(character.text.size());
        for (QChar c : character.text) {
            if (!isDropped(c.unicode()))
                text.append(c);
        }
        // A character made up only of dropped codes vanishes without ending the word, unlike a
        // blank.
        if (text.isEmpty())
            continue;
        // Tested before the box, because a blank with an empty box must still end the word.
        if (text.trimmed().isEmpty()) {
            endWord();
            continue;
        }
        if (character.right <= character.left || character.bottom <= character.top)
            continue;
        if (!word.text.isEmpty()) {
            const double height = word.bottom - word.top;
            // The limits are measured against the whole word so far. At a height of 10 a gap over
            // 7 points splits; at a height of 3 the share would be 2.1, so the minimum of 3
            // applies.
            if (std::abs(character.bottom - word.bottom) > 4 || character.left < word.left - 2
                || character.left - word.right > std::max(0.7 * height, 3.0))
                endWord();
        }
        // Asked again because endWord may just have emptied the word.
        if (!word.text.isEmpty()) {
            word.left = std::min(word.left, character.left);
            word.top = std::min(word.top, character.top);
            word.right = std::max(word.right, character.right);
            word.bottom = std::max(word.bottom, character.bottom);
        } else {
            word.left = character.left;
            word.top = character.top;
            word.right = character.right;
            word.bottom = character.bottom;
        }
        word.text += text;
    }
    // The last word has no blank after it to end it.
    endWord();
    return words;
}

// With half-open edges, a centre on the border of two adjoining regions falls into exactly one of
// them.
QList<BankPdfWord> BankPdfPage::crop(double x0, double y0, double x1, double y1) const
{
    QList<BankPdfWord> result;
    const double left = x0 * m_width;
    const double right = x1 * m_width;
    const double top = y0 * m_height;
    const double bottom = y1 * m_height;
    for (const BankPdfWord& word : m_words) {
        const double x = word.centreX();
        const double y = word.centreY();
        if (left <= x && x < right && top <= y && y < bottom)
            result.append(word);
    }
    return result;
}

QString BankPdfPage::text(double x0, double y0, double x1, double y1) const
{
    return join(crop(x0, y0, x1, y1));
}

QString BankPdfPage::join(const QList<BankPdfWord>& words)
{
    QList<const BankPdfWord*> sorted;
    sorted.reserve(words.size());
    for (const BankPdfWord& word : words)
        sorted.append(&word);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BankPdfWord* a, const BankPdfWord* b) { return a->centreY() < b->centreY(); });
    QList<QList<const BankPdfWord*>> lines;
    for (const BankPdfWord* word : sorted) {
        // Measured from the line's first word, so a line cannot drift: centres 100, 102 and 104
        // give two lines, though neighbours are 2 points apart.
        if (!lines.isEmpty() && std::abs(word->centreY() - lines.last().first()->centreY()) <= 3)
            lines.last().append(word);
        else
            lines.append({word});
    }
    QStringList texts;
    texts.reserve(lines.size());
    for (QList<const BankPdfWord*>& line : lines) {
        // Within a line the words are still in order of height, so they are sorted again from left
        // to right.
        std::stable_sort(line.begin(), line.end(),
                         [](const BankPdfWord* a, const BankPdfWord* b) { return a->left < b->left; });
        QStringList parts;
        parts.reserve(line.size());
        for (const BankPdfWord* word : line)
            parts.append(word->text);
        texts.append(parts.join(u' '));
    }
    return texts.join(u'\n');
}

} // namespace zuv

#pragma once

#include <QList>
#include <QString>

namespace zuv {

// One character of a page's text with its box in the displayed page's coordinates: points from the
// top-left corner, y growing downward.
struct BankPdfChar
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QString text;
};

// A word: its characters' text (never empty) and the union of their boxes.
struct BankPdfWord
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QString text;

    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
};

// Words in the order of the page's text layer.
QList<BankPdfWord> bankPdfWords(const QList<BankPdfChar>& characters);

// A page as its displayed size in points and its words. Regions are fractions of the page (0 the
// left or top edge, 1 the right or bottom edge); a word belongs to a region by its centre, lower
// edges inclusive, upper edges exclusive.
class BankPdfPage
{
public:
    BankPdfPage() = default;
    BankPdfPage(double width, double height, QList<BankPdfWord> words)
        : m_width(width), m_height(height), m_words(std::move(words)) {}

    double width() const { return m_width; }
    double height() const { return m_height; }
    const QList<BankPdfWord>& words() const { return m_words; }

    // The words whose centre lies in the region, in page order.
    QList<BankPdfWord> crop(double x0, double y0, double x1, double y1) const;
    // join of crop of the region; the whole page without arguments.
    QString text(double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1) const;
    // Lines by vertical centre (3 points apart at most from a line's first word), each line's words
    // by their left edge with one blank between, lines joined by "\n".
    static QString join(const QList<BankPdfWord>& words);

private:
    double m_width = 0;
    double m_height = 0;
    QList<BankPdfWord> m_words;
};

} // namespace zuv

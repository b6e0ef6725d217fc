#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace zuv::test {

// A text drawn centred in a region of the page given as fractions (0 left/top, 1 right/bottom).
struct BankSamplePdfText
{
    QString text;
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    double size = 9;
    bool bold = false;
};

struct BankSamplePdfPage
{
    QSizeF size{595, 842};  // A4 portrait in points
    QList<BankSamplePdfText> texts;
    // Horizontal rules: x0, x1 and y as fractions, 1.2 points thick.
    struct Rule
    {
        double x0, x1, y;
    };
    QList<Rule> rules;
};

// A PDF with a text layer drawn by the program's own PDF writer (embedded TrueType faces).
QByteArray bankSamplePdf(const QList<BankSamplePdfPage>& pages);

// The same pages as pictures only (no text layer), as a scanner makes them: each page rendered at
// `pixelsPerPoint` and put back as the page's only content.
QByteArray bankSampleImagePdf(const QList<BankSamplePdfPage>& pages, double pixelsPerPoint = 3);

// The width in points of a text as the writer draws it (Helvetica at the size).
double bankSamplePdfTextWidth(const QString& text, double size);

// Where a text of the page is drawn: its box as the writer laid it out, in points from the top-left.
struct BankSamplePdfPlacement
{
    QString text;
    double left = 0, top = 0, right = 0, bottom = 0;
};
QList<BankSamplePdfPlacement> bankSamplePdfPlacements(const BankSamplePdfPage& page);

} // namespace zuv::test

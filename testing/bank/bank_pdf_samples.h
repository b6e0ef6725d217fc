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
};

// A PDF with a text layer drawn by the program's own PDF writer (embedded TrueType faces).
QByteArray bankSamplePdf(const QList<BankSamplePdfPage>& pages);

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

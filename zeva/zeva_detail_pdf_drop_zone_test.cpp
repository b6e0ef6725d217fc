// The PDF choosers' drop zone: its hint while files are over it, the paths it hands on, and the
// PDF chosen from them.

#include "zeva/zeva_detail_pdf_drop_zone.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zuv::zevaDetailUi;

// Sends hand-made drag events to a PdfDropZone and checks its hint, its acceptance and the paths
// it reports, then runs firstPdf() over a table of lists. The events go through
// QApplication::sendEvent(), so the protected handlers are reached the way Qt reaches them. The
// first test follows one drag in, out, in again and down, and needs that order because each hint
// depends on the event before it.
TEST(ZevaPdfDropZoneTest, SaysWhereToLetGoAndHandsOnTheDroppedPaths)
{
    PdfDropZone zone;
    zone.resize(300, 110);
    zone.show();
    QStringList dropped;
    int drops = 0;
    zone.onDropped = [&](QStringList paths) {
        dropped = paths;
        ++drops;
    };
    EXPECT_EQ(zone.text(), QStringLiteral("Prevucite PDF prilog ovde"));

    QMimeData files;
    // The text file comes first and the PDF has an upper-case ending, so one drop shows that all
    // paths are handed on in order and that firstPdf() skips the first.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/ugovor.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/Otpremnica.PDF"))});
    const QPoint at = zone.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(zone.text(), QStringLiteral("Pustite PDF ovde"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_EQ(zone.text(), QStringLiteral("Prevucite PDF prilog ovde")) << "a drag that leaves takes its hint along";

    QApplication::sendEvent(&zone, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped, (QStringList{QStringLiteral("/tmp/ugovor.txt"), QStringLiteral("/tmp/Otpremnica.PDF")}));
    EXPECT_EQ(zone.text(), QStringLiteral("Prevucite PDF prilog ovde"));
    EXPECT_EQ(firstPdf(dropped), QStringLiteral("/tmp/Otpremnica.PDF"));
}

TEST(ZevaPdfDropZoneTest, TakesNoDragWithoutFiles)
{
    PdfDropZone zone;
    QMimeData text;
    text.setText(QStringLiteral("nije fajl"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand, so that the check after sending tells what the handler did and not how the
    // event was created.
    enter.setAccepted(false);
    QApplication::sendEvent(&zone, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(zone.text(), QStringLiteral("Prevucite PDF prilog ovde"));
}

TEST(ZevaPdfDropZoneTest, ChoosesTheFirstPathEndingInPdf)
{
    struct Case
    {
        QStringList paths;
        std::optional<QString> pdf;
    };
    // In turn: an empty list, ".pdf" in the middle of a name, spaces and mixed case around a
    // match, and two matches of which the first wins.
    const Case cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("a.xml"), QStringLiteral("b.pdf.txt")}, std::nullopt},
        {{QStringLiteral("a.xml"), QStringLiteral("  b.Pdf  "), QStringLiteral("c.pdf")}, QStringLiteral("b.Pdf")},
        {{QStringLiteral("/x/prvi.pdf"), QStringLiteral("/x/drugi.pdf")}, QStringLiteral("/x/prvi.pdf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstPdf(c.paths), c.pdf) << c.paths.join(u',').toStdString();
}

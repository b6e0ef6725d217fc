// Framed blocks that carry on across pages, upright pages and "Strana N / M", read back with qpdf
// and the poppler utilities.

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zuv;

namespace {

std::unique_ptr<ZuvPdfTableWriter> notoWriter(QSizeF page)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    auto writer = std::make_unique<ZuvPdfTableWriter>(regular, page, 24, 7);
    writer->setBoldFace(bold);
    return writer;
}

TEST(ZuvPdfTableWriter, BlocksCarryOnAcrossPagesAndTheFooterCountsThemAll)
{
    int pages = 0;
    const QByteArray pdf = ZuvPdfTableWriter::withPageTotal([] { return notoWriter(zuvA4Portrait()); },
                                                            [&pages](ZuvPdfTableWriter& w) {
        w.startSection({{"Naslov odeljka", 14, true, true}});
        for (int block = 1; block <= 3; ++block) {
            w.startBlock();
            w.addText(QStringLiteral("Blok %1").arg(block), 10, 0, 3, true);
            ZuvPdfRowStyle head;
            head.widths = zuvPdfScaledWidths({1, 3}, w.contentWidth());
            head.bold = true;
            head.fill = QColor(0xE0, 0xE0, 0xE0);
            ZuvPdfRowStyle body = head;
            body.bold = false;
            body.fill.reset();
            w.startTable({{head, {"ID", "Naziv"}}}, body);
            for (int i = 0; i < 40 * block; ++i)
                w.addRow({QString::number(i), QStringLiteral("Red %1 bloka %2").arg(i).arg(block)});
            w.endBlock();
        }
        pages = w.pageCount();
    });
    ASSERT_GT(pages, 3);
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Strana 1 / %1").arg(pages))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Strana %1 / %1").arg(pages)));
    EXPECT_TRUE(text.contains("Red 119 bloka 3"));
    EXPECT_TRUE(text.contains("Naslov odeljka"));
}

// What a tool says of a file, its output and error output together; its exit code to `code`.
QString toolSays(const QString& program, const QStringList& arguments, int* code)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000))
        return QStringLiteral("%1 did not finish").arg(program);
    *code = tool.exitCode();
    return QString::fromUtf8(tool.readAll());
}

// The document's information names its title and the program as its author (Qt's writer names
// none): qpdf finds nothing to warn of, and the information dictionary the trailer points at holds
// /Author (ZUV WEB) beside the title, one page or several.
TEST(ZuvPdfTableWriter, TheDocumentIsAuthoredByTheProgramUnderItsTitle)
{
    for (const int rows : {1, 400}) {
        auto writer = notoWriter(zuvA4Portrait());
        writer->setDocumentTitle(QStringLiteral("Knjiga primljenih računa"));
        for (int r = 0; r < rows; ++r)
            writer->addText(QStringLiteral("Red %1").arg(r + 1), 10, 0, 0, false);
        const QByteArray pdf = writer->finish();
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("knjiga.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        int code = -1;
        const QString check = toolSays(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
        EXPECT_EQ(code, 0) << check.toStdString();
        EXPECT_FALSE(check.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << check.toStdString();
        EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors found"))) << check.toStdString();
        EXPECT_EQ(test::tools::qpdfProblems(pdf), "");

        // The trailer's /Info object as qpdf reads it: the author beside the title.
        const QString info = toolSays(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path}, &code);
        const QRegularExpression reference(QStringLiteral("/Info (\\d+) 0 R"));
        const QRegularExpressionMatch infoObject = reference.match(info);
        ASSERT_TRUE(infoObject.hasMatch()) << info.toStdString();
        const QString dictionary = toolSays(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + infoObject.captured(1), path}, &code);
        EXPECT_EQ(code, 0) << dictionary.toStdString();
        EXPECT_TRUE(dictionary.contains(QStringLiteral("/Author (ZUV WEB)"))) << dictionary.toStdString();
        const QString lines = toolSays(QStringLiteral("pdfinfo"), {path}, &code);
        EXPECT_TRUE(lines.contains(QRegularExpression(QStringLiteral("(?m)^Author:\\s+ZUV WEB$")))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QRegularExpression(QStringLiteral("(?m)^Title:\\s+Knjiga primljenih računa$")))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QRegularExpression(QStringLiteral("(?m)^Pages:\\s+%1$").arg(writer->pageCount())))) << lines.toStdString();
    }
}

// Each section counts its own pages ("str x/y" starting again), and a table's columns stand under
// the titles of their groups.
TEST(ZuvPdfTableWriter, SectionsCountTheirOwnPagesUnderTwoLevelHeaders)
{
    QList<int> counts;
    const QByteArray pdf = ZuvPdfTableWriter::withSectionPageTotals([] { return notoWriter(zuvA4Landscape()); },
                                                                    [&counts](ZuvPdfTableWriter& w) {
        for (int section = 1; section <= 2; ++section) {
            w.startSection({{QStringLiteral("Izvod otvorenih stavki %1 — Đurđević").arg(section), 12, true, true}});
            ZuvPdfRowStyle head;
            head.widths = zuvPdfScaledWidths({1, 3, 1, 1, 1, 1}, w.contentWidth());
            head.bold = true;
            head.fill = QColor(0xE0, 0xE0, 0xE0);
            ZuvPdfRowStyle body = head;
            body.bold = false;
            body.fill.reset();
            w.startTable(zuvPdfTwoLevelHeader(head, {{QString(), 1}, {QString(), 1}, {QStringLiteral("Sa istekom valute"), 2}, {QStringLiteral("U valuti"), 2}},
                                              {"Šifra", "Naziv", "Zaduženje", "Ostatak", "Zaduženje", "Ostatak"}),
                         body);
            for (int i = 0; i < 30 * section; ++i)
                w.addRow({QString::number(i), QStringLiteral("Partner %1 odeljka %2").arg(i).arg(section), "1.000,00", "500,00", "", ""});
            w.endTable();
        }
        counts = w.sectionPageCounts();
    });
    ASSERT_EQ(counts.size(), 2);
    ASSERT_GT(counts[1], counts[0]);
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/%1").arg(counts[0]))) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("str %1/%1").arg(counts[1])));
    EXPECT_FALSE(text.contains(QStringLiteral("str %1/").arg(counts[0] + counts[1])));
    EXPECT_FALSE(text.contains(QStringLiteral("Strana")));
    // The group titles head each page of the table, over their columns' own titles.
    EXPECT_EQ(text.count(QStringLiteral("Sa istekom valute")), counts[0] + counts[1]);
    EXPECT_TRUE(text.contains(QStringLiteral("Đurđević")));
}

} // namespace

// A footer of the caller's with the page count, a shaded cell and an amount too wide for its cell
// set smaller on one line instead of wrapping.
TEST(ZuvPdfTableWriter, ACallersFooterShadedCellsAndAmountsShrunkToFit)
{
    const QByteArray pdf = ZuvPdfTableWriter::withPageTotal([] { return notoWriter(zuvA4Portrait()); },
                                                            [](ZuvPdfTableWriter& w) {
        w.startSection({});
        ZuvPdfRowStyle body;
        body.widths = {200, 40};
        body.alignments = {ZuvAlign::Left, ZuvAlign::Right};
        body.shrinkRight = true;
        body.cellFills = {std::nullopt, QColor(224, 224, 224)};
        w.startTable({}, body);
        w.addRow({QStringLiteral("Iznos"), QStringLiteral("1 234 567.80")});
        w.endTable();
    }, [](int page, int total) { return QStringLiteral("77 · %1 / %2").arg(page).arg(total); });
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    EXPECT_TRUE(text.contains("77 · 1 / 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 234 567.80")) << "one line: " << text.toStdString();
}

// The words stand where the table put them: a left-aligned text at its cell's inset, a
// right-aligned amount ending at its cell's inset, one row under the other (read back with
// pdftotext's word boxes, in points from the page's top left corner).
TEST(ZuvPdfTableWriter, TextStandsWhereItsCellsPutIt)
{
    constexpr qreal kMargin = 24;
    constexpr qreal kInset = 4;
    auto writer = notoWriter(zuvA4Portrait());
    writer->startSection({});
    ZuvPdfRowStyle body;
    body.widths = {150, 90};
    body.alignments = {ZuvAlign::Left, ZuvAlign::Right};
    body.inset = kInset;
    writer->startTable({}, body);
    writer->addRow({QStringLiteral("Prvi"), QStringLiteral("1.234,56")});
    writer->addRow({QStringLiteral("Drugi"), QStringLiteral("7,05")});
    writer->endTable();
    const QByteArray pdf = writer->finish();
    ASSERT_EQ(test::tools::qpdfProblems(pdf), "");

    QHash<QString, QRectF> boxes;
    for (const auto& [text, box] : test::tools::pdfWordBoxes(pdf))
        boxes.insert(text, box);
    ASSERT_TRUE(boxes.contains("Prvi") && boxes.contains("Drugi") && boxes.contains("1.234,56") && boxes.contains("7,05")) << boxes.size() << " words";
    // A glyph's box starts at its pen position; the last glyph's ends at its advance.
    EXPECT_NEAR(boxes["Prvi"].left(), kMargin + kInset, 0.2);
    EXPECT_NEAR(boxes["Drugi"].left(), kMargin + kInset, 0.2);
    EXPECT_NEAR(boxes["1.234,56"].right(), kMargin + 150 + 90 - kInset, 0.2);
    EXPECT_NEAR(boxes["7,05"].right(), kMargin + 150 + 90 - kInset, 0.2);
    EXPECT_NEAR(boxes["Prvi"].top(), boxes["1.234,56"].top(), 0.2);
    EXPECT_GT(boxes["Drugi"].top(), boxes["Prvi"].bottom() - 0.2);
    EXPECT_NEAR(boxes["Prvi"].height(), boxes["Drugi"].height(), 0.2);
}

// A justified paragraph reaches the right edge on every line but the last of each of its
// paragraphs; the words of a line keep their order and stand apart.
TEST(ZuvPdfTableWriter, AJustifiedParagraphFillsItsLinesButTheLast)
{
    constexpr qreal kMargin = 24;
    auto writer = notoWriter(zuvA4Portrait());
    writer->startSection({});
    QStringList words;
    for (int i = 1; i <= 90; ++i)
        words.append(QStringLiteral("rec%1").arg(i, i % 3 + 1, 10, QLatin1Char('0')));
    writer->addParagraph(words.join(u' ') + QStringLiteral("\nkratak kraj"), 9);
    writer->addText(QStringLiteral("levo poravnat tekst koji se ne siri"), 9, 6);
    const QByteArray pdf = writer->finish();
    ASSERT_EQ(test::tools::qpdfProblems(pdf), "");
    const QList<std::pair<QString, QRectF>> boxes = test::tools::pdfWordBoxes(pdf);
    // The lines of the paragraph by their tops, each with its last word's right edge.
    QList<std::pair<qreal, qreal>> lines;
    for (const auto& [text, box] : boxes) {
        if (text.startsWith(u"Strana") || box.top() > zuvA4Portrait().height() - 60)
            continue; // the footer
        if (!lines.isEmpty() && std::abs(lines.last().first - box.top()) < 1)
            lines.last().second = box.right();
        else
            lines.append({box.top(), box.right()});
    }
    // Lines that the first paragraph fills, its own last line, the short end and the plain line.
    ASSERT_GE(lines.size(), 5);
    const qreal right = zuvA4Portrait().width() - kMargin;
    for (qsizetype i = 0; i + 3 < lines.size(); ++i)
        EXPECT_NEAR(lines[i].second, right, 0.3) << "line " << i;
    EXPECT_LT(lines[lines.size() - 2].second, right - 100) << "the paragraph's last line stays as it is";
    EXPECT_LT(lines.last().second, right - 100) << "a plain text after it is not spread";
}

// A text taller than a page goes on over the next pages: every line of a long note and every word
// of a long paragraph is in the document, in order, and the text after it follows on.
TEST(ZuvPdfTableWriter, ATextTallerThanAPageGoesOnOverTheNextPages)
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("Red napomene %1").arg(i));
    QStringList words;
    for (int i = 1; i <= 6000; ++i)
        words.append(QStringLiteral("rec%1").arg(i));
    int pages = 0;
    const QByteArray pdf = ZuvPdfTableWriter::withPageTotal([] { return notoWriter(zuvA4Portrait()); },
                                                            [&](ZuvPdfTableWriter& w) {
        w.startSection({});
        w.addText(lines.join(u'\n'), 10);
        w.addText(words.join(u' '), 10, 6, 0, false, ZuvAlign::Left);
        w.addText(QStringLiteral("Kraj dokumenta"), 10, 6);
        pages = w.pageCount();
    });
    ASSERT_EQ(test::tools::qpdfProblems(pdf), "");
    EXPECT_GT(pages, 3);
    const QString text = test::tools::pdfText(pdf);
    qsizetype at = 0;
    for (const QString& line : lines) {
        at = text.indexOf(line + u'\n', at);
        ASSERT_GE(at, 0) << line.toStdString();
    }
    QString flat = text.mid(at);
    flat.replace(QRegularExpression(QStringLiteral("Strana \\d+ / \\d+")), QString());
    const QStringList read = flat.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QStringList found = read.filter(QRegularExpression(QStringLiteral("^rec\\d+$")));
    EXPECT_EQ(found, words);
    EXPECT_TRUE(text.trimmed().contains(QStringLiteral("Kraj dokumenta")));
}

// A word of 200,000 letters in a text is cut into lines that each fit the page, every letter kept in
// order as far as the page goes.
TEST(ZuvPdfTableWriter, AWordLongerThanManyLinesIsCutIntoLinesThatEachFit)
{
    const QString word = QStringLiteral("abcdefghij").repeated(20000);
    auto writer = notoWriter(zuvA4Portrait());
    writer->startSection({});
    writer->addText(word, 9);
    const QByteArray pdf = writer->finish();
    ASSERT_EQ(test::tools::qpdfProblems(pdf), "");
    // The page's lines down to its footer.
    QString body = test::tools::pdfText(pdf).section(QStringLiteral("Strana"), 0, 0);
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    qsizetype same = 0;
    while (same < body.size() && body[same] == word[same])
        ++same;
    EXPECT_EQ(same, body.size()) << body.mid(same, 80).toStdString();
    EXPECT_GT(body.size(), 5000);
}

// Cutting a word of 20,000 letters into lines looks each letter up a few times, never the rest of
// the word again for every line (three and a half million lookups so).
TEST(ZuvPdfTableWriter, AWordLongerThanManyLinesIsCutLookingEachLetterUpAFewTimes)
{
    const QString word = QStringLiteral("abcdefghij").repeated(2000);
    auto writer = notoWriter(zuvA4Portrait());
    writer->startSection({});
    const qint64 before = ZuvPdfTableWriter::lettersMeasured();
    writer->addText(word, 9);
    const QByteArray pdf = writer->finish();
    EXPECT_LE(ZuvPdfTableWriter::lettersMeasured() - before, 20 * word.size());
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
}

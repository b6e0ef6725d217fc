/*
 * Tests that build a PDF from a small document in memory, then judge it from outside: pdftotext,
 * pdfinfo and qpdf read the finished file and the checks run on their output. The helpers at the
 * top make the input (an embedded picture, a title with its operations) and turn a file into plain
 * text; a later one gives line edges. Since pages are told apart by form feeds and the page number
 * is taken as a page's last line, several checks depend on the order in which pdftotext prints.
 * The last test needs no tool: it reads error messages and the side text cutting directly.
 */
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_pdf_text.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Paints one solid colour, encodes it as PNG in memory and wraps it in a base64 data URL, the
// embedded form `build` takes; an https address fails instead.
QString pngUrl(int width, int height)
{
    // A new QImage has undefined pixels until it is filled.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x15, 0x65, 0xc0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The operations go in as parsed JSON, not as text, so a test that pastes text into `delta` must
// keep it free of unescaped quotes and backslashes.
ZuvDocValue document(const QString& title, const QString& delta)
{
    ZuvDocMap map;
    map.set(QStringLiteral("title"), title);
    map.set(QStringLiteral("delta"), zuvParseDocJson(delta.toUtf8()));
    return ZuvDocValue(std::move(map));
}

// With -raw the text comes in the order it was drawn, and "-" sends it to standard output. Each
// page ends with a form feed, which the tests use to split pages.
QString pdfText(const test::PdfFile& file)
{
    return test::runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file.path(), QStringLiteral("-")}).output;
}

TEST(ZuvHelpPdf, ADocumentIsDrawnWithItsTitleListsTableSideTextAndPageNumbers)
{
    const QString png = pngUrl(200, 100);
    const QString side = QStringLiteral("Opis slike uz desnu ivicu");
    // Line attributes (header, list) sit on the newline that ends the line, not on its text. The
    // table and the picture's style are JSON kept as a string inside the JSON, hence the doubled
    // escaping. The bullet between the second and third step ends the ordered list, so "Treći
    // korak" is numbered 1 again. The \f asks for a page break, and the last insert has no closing
    // newline but must still be drawn.
    const ZuvDocValue doc = document(
        QStringLiteral("Robno — uputstvo"),
        R"([{"insert":"Ulaz robe"},{"insert":"\n","attributes":{"header":2}},)"
        R"({"insert":"Prvi korak"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"Drugi korak"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"Napomena"},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"Treći korak"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"Podebljano","attributes":{"bold":true,"color":"#c62828"}},{"insert":" i obično čšćžđ\n"},)"
        R"({"insert":{"help-table":"{\"version\":1,\"widths\":[3000.0,6000.0],\"rows\":[[[{\"insert\":\"Konto\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}],[{\"insert\":\"Naziv\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}]],[[{\"insert\":\"2020\\n\"}],[{\"insert\":\"Kupci u zemlji\\n\"}]]]}"}},)"
        R"({"insert":{"image":")" + png + R"("},"attributes":{"style":"{\"width\":40.0,\"align\":\"left\",\"text\":\"right\",\"left\":\"\",\"right\":\")" + side + R"(\"}"}},)"
        R"({"insert":"\fDruga strana","attributes":{"font":"Georgia"}},{"insert":"\n"},{"insert":"Bez kraja reda"}])");
    ZuvHelpPdf::Options options;
    options.footer = {QStringLiteral("NUVEX doo")};
    const test::PdfFile file(ZuvHelpPdf::build(doc, options));
    // ZUV_KEEP_PDF=<path> keeps the document for a look.
    if (qEnvironmentVariableIsSet("ZUV_KEEP_PDF"))
        QFile::copy(file.path(), qEnvironmentVariable("ZUV_KEEP_PDF"));
    EXPECT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded()) << file.fonts().join('\n').toStdString();
    const QString info = test::runPdfTool(QStringLiteral("pdfinfo"), {file.path()}).output;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Robno — uputstvo")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author: +NUVEX")))) << info.toStdString();
    // The content is far too short to fill a page, so the second one comes from the \f alone.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +2")))) << info.toStdString();
    const QString text = pdfText(file);
    // "Podebljano i obično" spans a bold and a plain run, so it also shows that the blank between
    // runs survives. Only the start of the side text is looked for, because its column may wrap
    // the rest.
    for (const char* expected : {"Robno — uputstvo", "Ulaz robe", "1. Prvi korak", "2. Drugi korak", "• Napomena",
                                 "1. Treći korak", "Podebljano i obično čšćžđ", "Konto", "Kupci u zemlji", "Opis slike",
                                 "Druga strana", "Bez kraja reda", "NUVEX doo", "1 / 2", "2 / 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The page break puts the rest on the second page.
    const QString second = text.section(u'\f', 1);
    // Section 1 onwards is everything after the first form feed, that is, all but the first page.
    EXPECT_TRUE(second.contains(u"Druga strana"));
    EXPECT_FALSE(second.contains(u"Ulaz robe"));
}

// The right edge of every line of words, from pdftotext's word boxes, top to bottom.
QList<double> lineEnds(const test::PdfFile& file)
{
    // -bbox-layout writes markup with a box for every line, its coordinates in points from the
    // page's left edge.
    const QString html = test::runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), file.path(), QStringLiteral("-")}).output;
    QList<double> ends;
    static const QRegularExpression line(QStringLiteral(R"re(<line xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)")re"));
    for (auto it = line.globalMatch(html); it.hasNext();)
        ends.append(it.next().captured(1).toDouble());
    return ends;
}

// The same text is set twice, and the left-aligned pass is the control: it shows that full lines
// do not reach the margin by chance.
TEST(ZuvHelpPdf, JustifiedLinesReachTheRightMarginExceptTheParagraphsLast)
{
    const QString words = QStringLiteral("Dokument se knjiži po šemi partnera, a nalog se zatvara kada je saldo jednak nuli. ").repeated(4);
    for (const char* align : {"justify", "left"}) {
        const QString delta = QStringLiteral(R"([{"insert":"%1"},{"insert":"\n","attributes":{"align":"%2"}}])").arg(words, QString::fromLatin1(align));
        ZuvHelpPdf::Options options;
        options.showTitle = false;
        const test::PdfFile file(ZuvHelpPdf::build(document(QStringLiteral("Poravnanje"), delta), options));
        const QList<double> ends = lineEnds(file);
        // An ASSERT, not an EXPECT, because `body.last()` below needs a list that is not empty.
        ASSERT_GE(ends.size(), 4) << align; // three or more body lines and the page number
        // The A4 width in points less the 40 point margin: 555.28.
        const double right = 595.28 - 40;
        // Drops the page number, which comes last on the page.
        const QList<double> body = ends.mid(0, ends.size() - 1);
        // Stops one short of the end, since a paragraph's last line is not stretched; it is
        // checked after the loop.
        for (qsizetype i = 0; i + 1 < body.size(); ++i) {
            if (QByteArray(align) == "justify")
                EXPECT_NEAR(body[i], right, 0.6) << "line " << i;
            else
                EXPECT_LT(body[i], right - 0.6) << "line " << i << " of a left paragraph";
        }
        // For both alignments the last line must end before 535.28.
        EXPECT_LT(body.last(), right - 20) << align << ": the last line stays short";
    }
}

TEST(ZuvHelpPdf, TheTitleIsTheDocumentsBookmarkAndMissingGlyphsComeFromTheFallbackFace)
{
    // The check mark appears once in the default face and once in bold Georgia, so the fallback is
    // tried from two different faces.
    const test::PdfFile file(ZuvHelpPdf::build(
        document(QStringLiteral("Robno — uputstvo"),
                 R"([{"insert":"Gotovo ✓ i "},{"insert":"Georgia ✓","attributes":{"font":"Georgia","bold":true}},{"insert":"\n"}])")));
    EXPECT_TRUE(file.structureIsValid());
    const QString outline = test::runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), file.path()}).output;
    EXPECT_TRUE(outline.contains(QStringLiteral("\"title\": \"Robno — uputstvo\""))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QStringLiteral("\"destpageposfrom1\": 1"))) << outline.toStdString();
    const QString info = test::runPdfTool(QStringLiteral("pdfinfo"), {file.path()}).output;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author: +NUVEX")))) << "the information survives the update";
    EXPECT_TRUE(file.everyFontEmbedded()) << file.fonts().join('\n').toStdString();
    // The name in the font list shows that a DejaVu face was embedded for the marks.
    EXPECT_TRUE(file.fonts().join('\n').contains(u"DejaVuSans")) << file.fonts().join('\n').toStdString();
    const QString text = pdfText(file);
    // The sentence must read unbroken although the face changes inside it; a glyph drawn without
    // its character mapping would be lost here.
    EXPECT_TRUE(text.contains(u"Gotovo ✓ i Georgia ✓")) << text.toStdString();

    // Without a shown title there is no bookmark.
    ZuvHelpPdf::Options options;
    options.showTitle = false;
    const test::PdfFile plain(ZuvHelpPdf::build(document(QStringLiteral("Prilog"), R"([{"insert":"Tekst\n"}])"), options));
    const QString none = test::runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), plain.path()}).output;
    EXPECT_TRUE(none.contains(QStringLiteral("\"outlines\": []"))) << none.toStdString();
}

// A word of 50,000 letters is cut into lines that each fit the page, every letter kept in order.
TEST(ZuvHelpPdf, AWordLongerThanManyLinesIsCutIntoLinesThatEachFit)
{
    const QString word = QStringLiteral("abcdefghij").repeated(5000);
    ZuvHelpPdf::Options options;
    options.showTitle = false;
    const test::PdfFile file(ZuvHelpPdf::build(document(QStringLiteral("Reč"), QStringLiteral(R"([{"insert":"%1\n"}])").arg(word)), options));
    // The first page's lines, without its number.
    const QStringList lines = pdfText(file).section(u'\f', 0, 0).split(u'\n', Qt::SkipEmptyParts);
    // Ends the test early if the word was not cut into many lines.
    ASSERT_GT(lines.size(), 20);
    QString body;
    static const QRegularExpression pageNumber(QStringLiteral("^\\s*\\d+ / \\d+\\s*$"));
    // The word has no digits, so the pattern can drop only the page number.
    for (const QString& line : lines)
        if (!pageNumber.match(line).hasMatch())
            body += line.trimmed();
    // The joined lines must be a prefix of the word. A letter lost or doubled at a cut shifts the
    // ten-letter cycle, and a hyphen added there would break the match too.
    EXPECT_TRUE(word.startsWith(body)) << body.left(200).toStdString();
    // An empty body is a prefix of anything, so the check above needs this lower bound.
    EXPECT_GT(body.size(), 2000);
    EXPECT_TRUE(file.structureIsValid());
}

// Cutting a word of 20,000 letters into lines measures about as many letters a line as it holds,
// times a few, never the rest of the word again for every line (three million letters so).
TEST(ZuvHelpPdf, AWordLongerThanManyLinesIsCutMeasuringEachLineAFewTimes)
{
    const QString word = QStringLiteral("abcdefghij").repeated(2000);
    ZuvHelpPdf::Options options;
    options.showTitle = false;
    // The counter keeps running across builds, so only the difference around this one counts.
    const qint64 before = ZuvTextMeasure::lettersMeasured();
    const test::PdfFile file(ZuvHelpPdf::build(document(QStringLiteral("Reč"), QStringLiteral(R"([{"insert":"%1\n"}])").arg(word)), options));
    // The limit is 20 times 20,000, or 400,000 letters, for everything the build measures, page
    // number included.
    EXPECT_LE(ZuvTextMeasure::lettersMeasured() - before, 20 * word.size());
    EXPECT_TRUE(file.structureIsValid());
}

// Both header blocks are given here and must show while the title stays hidden; a single page
// still gets its "1 / 1".
TEST(ZuvHelpPdf, WithoutTitleAndHeaderOnlyTheBodyAndThePageNumbersShow)
{
    ZuvHelpPdf::Options options;
    options.showTitle = false;
    options.header = {QStringLiteral("Firma doo"), QStringLiteral("Beograd")};
    options.recipientHeader = {QStringLiteral("Kupac doo")};
    const test::PdfFile file(ZuvHelpPdf::build(document(QStringLiteral("Prilog"), R"([{"insert":"Tekst\n"}])"), options));
    const QString text = pdfText(file);
    EXPECT_FALSE(text.contains(u"Prilog"));
    EXPECT_TRUE(text.contains(u"Firma doo"));
    EXPECT_TRUE(text.contains(u"Kupac doo"));
    EXPECT_TRUE(text.contains(u"1 / 1"));
    EXPECT_TRUE(file.structureIsValid());
}

// Embedded picture data that does not decode is printed as a box that says so; the rest prints.
TEST(ZuvHelpPdf, APictureThatCannotBeDecodedSaysSoInItsBox)
{
    // The address has the embedded PNG prefix, so it is not refused like an outside link; only its
    // content is no picture.
    const ZuvDocValue doc = document(QStringLiteral("Slike"),
                                     R"([{"insert":"Pre slike\n"},{"insert":{"image":"data:image/png;base64,AAAA"}},)"
                                     R"({"insert":"Posle slike\n"}])");
    const test::PdfFile file(ZuvHelpPdf::build(doc, {}));
    EXPECT_TRUE(file.structureIsValid());
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Slika nije ispravna."))) << text.toStdString();
    // The message must stand where the picture would, between the two paragraphs.
    EXPECT_LT(text.indexOf(QStringLiteral("Pre slike")), text.indexOf(QStringLiteral("Slika nije ispravna.")));
    EXPECT_LT(text.indexOf(QStringLiteral("Slika nije ispravna.")), text.indexOf(QStringLiteral("Posle slike")));
}

TEST(ZuvHelpPdf, BrokenEmbedsFailTheWholeBuildAndSideTextsAreCutToTheirColumn)
{
    // Returns the message of the AppError that `build` throws, or a marker text when nothing is
    // thrown, so a missing failure shows up as a plain mismatch.
    auto failure = [](const QString& delta) {
        try {
            ZuvHelpPdf::build(document(QStringLiteral("x"), delta));
        } catch (const AppError& error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    };
    EXPECT_EQ(failure(R"([{"insert":{"image":"https://x/a.png"}}])"), u"Slika nije ugrađena u temu.");
    EXPECT_EQ(failure(R"([{"insert":{"help-table":"{\"version\":2}"}}])"), u"Neispravna tabela");

    // The length grows with the width up to a ceiling: 100 points hold 12 characters, yet ten
    // times that holds 100, not 120. A 10 point column still takes one, so cutting always moves
    // forward.
    EXPECT_EQ(ZuvHelpPdf::sideTextLineLength(100), 12);
    EXPECT_EQ(ZuvHelpPdf::sideTextLineLength(10), 1);
    EXPECT_EQ(ZuvHelpPdf::sideTextLineLength(1000), 100);
    QStringList lines;
    for (int i = 0; i < 45; ++i)
        lines << QStringLiteral("red %1").arg(i);
    // The 45 short lines fall into chunks of 20, 20 and 5.
    const QStringList chunks = ZuvHelpPdf::sideTextChunks(lines.join(u'\n'), 200);
    ASSERT_EQ(chunks.size(), 3);
    // Five lines are joined by four newlines, with none at the end.
    EXPECT_EQ(chunks[2].count(u'\n'), 4);
    // A long line breaks after a blank in its second half.
    EXPECT_EQ(ZuvHelpPdf::sideTextChunks(QStringLiteral("aaaaaaaa bbbbbbb"), 100), QStringList{"aaaaaaaa \nbbbbbbb"});
    // At 12 characters a line the only blank is at position 2, in the first half, so the line is
    // cut hard at 12: "aa " and nine letters, then the other seven.
    EXPECT_EQ(ZuvHelpPdf::sideTextChunks(QStringLiteral("aa bbbbbbbbbbbbbbbb"), 100), QStringList{"aa bbbbbbbbb\nbbbbbbb"});
}

} // namespace
} // namespace zuv

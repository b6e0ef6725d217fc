/*
 * Builds reports in memory, has the renderer turn them into PDF bytes and checks what a reader of
 * the pages would see. The results are read back from the finished document: as text, as word
 * boxes measured in points, or as pixels of a drawn page when ruled lines are counted. Refused
 * input takes another path, where the renderer's ZuvError text is compared word for word. Expected
 * positions are worked out from millimetres, at 2.834645669291339 points each, and an A4 page of
 * 595.28 by 841.89 points.
 */
#include "legacy/layout/zuv_frp_pdf.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_frp_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::array;
using test::entry;
using test::report;
using test::texts;

// Gives the text of the ZuvError that rendering throws. When nothing is thrown the fixed text at
// the end comes back, so a comparison with an expected message fails with a readable difference.
// An exception of another type is not caught and fails the test itself.
QString renderError(const QList<ZuvFrpPrepared>& reports, const ZuvFrpPdf& pdf = createZuvReportPdf())
{
    try {
        pdf.render(reports);
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Word boxes of the first page as pdftotext gives them: word to (xMin, yMin).
QMultiMap<QString, QPointF> wordBoxes(const test::PdfFile& pdf, int page = 1)
{
    // With -bbox pdftotext writes XHTML with one element per word, measured in points from the top
    // left corner of the page. The same number after -f and -l limits it to one page, and the last
    // "-" sends the result to standard output.
    const QString html = test::runPdfTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                           QStringLiteral("-l"), QString::number(page), pdf.path(), QStringLiteral("-")})
                             .output;
    // Captures 1 and 2 are the left and top edges, capture 3 is the word. The pattern is static so
    // that it is compiled once for all calls.
    static const QRegularExpression kWord(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    // A word that stands twice on the page keeps both boxes, and value() then returns the one
    // inserted last. A test that asks for a position therefore needs a word that occurs once on
    // its page.
    QMultiMap<QString, QPointF> words;
    auto it = kWord.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        words.insert(m.captured(3), QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return words;
}

// A one-colour PNG of the given pixel size; for the picture tests only the size matters.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the whole PNG once save has
    // returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A report with all four bands, a table and a total, long enough to need a second page. Some Latin
// texts hold ~, {, } and ` where the page shows č, š, ć and ž: "~a{a i ku}a" is expected as "čaša
// i kuća". The Cyrillic texts are expected unchanged.
ZuvFrpPrepared invoiceLikeReport()
{
    QList<QStringList> rows;
    for (int i = 1; i <= 90; ++i)
        rows.append({QString::number(i), QStringLiteral("~a{a i ku}a %1").arg(i), QStringLiteral("Ђорђе"),
                     QStringLiteral("%1,00").arg(i * 10)});
    ZuvFrpPrepared r = report({QStringLiteral("Rb"), QStringLiteral("Naziv"), QStringLiteral("Ћирилица"),
                               QStringLiteral("Iznos")},
                              rows);
    // One alignment per column; a list of another length is refused, as
    // RefusesBadSettingsWithTheirTexts shows.
    r.settings[QStringLiteral("AALIGN")] = texts({"R", "L", "L", "R"});
    r.settings[QStringLiteral("BODY")] = ZuvValue("VLINE HLINE");
    r.settings[QStringLiteral("VLINE")] = ZuvValue(true);
    r.sections[QStringLiteral("TITLE")] = {entry(QStringLiteral("Pregled prometa"), ZuvValue("C"), ZuvValue("16.Arial Bold")), ZuvValue()};
    // The nil after the entries ends the line, so the two texts before it share one line. This
    // band writes its placeholders as #[Page], the page footer as [Page#]; both spellings must be
    // replaced.
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("Firma d.o.o.")), entry(QStringLiteral("Strana #[Page] od #[TotalPages]"), ZuvValue("R")), ZuvValue()};
    r.sections[QStringLiteral("FOOTER")] = {entry(QStringLiteral("Kraj izve{taja")), ZuvValue()};
    r.sections[QStringLiteral("BFOOTER")] = {entry(QStringLiteral("Podno`je [Page#]/[TotalPages#]")), ZuvValue()};
    // The amounts are 10, 20 and so on up to 900, so the sum is 10 * (90 * 91 / 2) = 40950. Both
    // totals and totalTexts hold one element per column, nil or empty where there is no total.
    r.totals = {ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(ZuvNumber::fromInt(40950))};
    r.totalTexts = {QString(), QString(), QString(), QStringLiteral("40.950,00")};
    r.settings[QStringLiteral("BOTTOM_LINE_PAGE")] = ZuvValue(true);
    return r;
}

TEST(ZuvFrpPdf, RendersAReportWithBandsTableTotalsAndPageNumbers)
{
    const ZuvFrpPdf pdf = createZuvReportPdf();
    QList<int> progress;
    // The hook is set on a copy of the renderer. It captures progress by reference, so the list
    // must outlive the render call.
    ZuvFrpPdf withProgress = pdf;
    withProgress.pageProgress = [&progress](int page) { progress.append(page); };
    const test::PdfFile file(withProgress.render({invoiceLikeReport()}));
    ASSERT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded()) << file.fonts().join(QLatin1Char('\n')).toStdString();
    const int pages = file.pageCount();
    // An assertion that stops the test, because the check for "Strana 2" below needs a second
    // page.
    ASSERT_GE(pages, 2);
    // Progress must name each page once and in order: 1, 2 and so on up to the page count.
    QList<int> expected;
    for (int i = 1; i <= pages; ++i)
        expected.append(i);
    EXPECT_EQ(progress, expected);
    const QString text = file.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Pregled prometa"))) << text.left(500).toStdString();
    // The text of row 90, the last one, shows that the table was carried on to its end over the
    // page break.
    EXPECT_TRUE(text.contains(QStringLiteral("čaša i kuća 90")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ђорђе")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strana 2 od %1").arg(pages)));
    // Page number and page count are equal on the last page only, so this finds the footer of that
    // page and shows that the total was known when it was written.
    EXPECT_TRUE(text.contains(QStringLiteral("Podnožje %1/%1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Total:")));
    EXPECT_TRUE(text.contains(QStringLiteral("40.950,00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kraj izveštaja")));
    // The title stands on the first page only.
    EXPECT_EQ(text.count(QStringLiteral("Pregled prometa")), 1);
    file.savePagePng(1, QStringLiteral("frp_report_page1"));
}

// Checks the left margin through the position of a word and the orientation through the page sizes
// that pdfinfo reports.
TEST(ZuvFrpPdf, PaperListMarginsAndLandscape)
{
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {{QStringLiteral("levo")}});
    r.settings[QStringLiteral("PAPER")] = array({ZuvValue("A4"), ZuvValue(20)});
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const auto words = wordBoxes(file);
    ASSERT_TRUE(words.contains(QStringLiteral("levo")));
    // 20 mm margin, 2 points of cell padding.
    EXPECT_NEAR(words.value(QStringLiteral("levo")).x(), 20 * 2.834645669291339 + 2, 0.6);

    ZuvFrpPrepared turned = report({QStringLiteral("A")}, {{QStringLiteral("x")}});
    // The format name is accepted in lower case too.
    turned.settings[QStringLiteral("PAPER")] = ZuvValue("a4");
    turned.settings[QStringLiteral("LANDSCAPE")] = ZuvValue(true);
    ZuvFrpPrepared upright = turned;
    // The text "true" is not the logical value true, so this report must stay upright while the
    // first one is turned.
    upright.settings[QStringLiteral("LANDSCAPE")] = ZuvValue("true");
    const test::PdfFile both(createZuvReportPdf().render({turned, upright}));
    // With -f and -l pdfinfo prints a size for each page of the range. Each report begins on a
    // page of its own, so page 1 belongs to turned and page 2 to upright.
    const QString info = test::runPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                     QStringLiteral("-l"), QStringLiteral("2"), both.path()})
                             .output;
    EXPECT_TRUE(info.contains(QStringLiteral("Page    1 size:  842 x 595"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Page    2 size:  595 x 842"))) << info.toStdString();
}

// Each bad setting must be refused with its exact text, since the comparison is made on the whole
// message.
TEST(ZuvFrpPdf, RefusesBadSettingsWithTheirTexts)
{
    struct Case
    {
        const char* key;
        ZuvValue value;
        const char16_t* message;
    };
    // The reports have two columns, so lists of one or three elements have the wrong length. The
    // first two cases fix the order of the checks: a sixth PAPER element is refused before the
    // format is looked at, so B5 gives the nMaxLn text there and the format text only when it
    // stands alone.
    const Case cases[] = {
        {"PAPER", array({ZuvValue("A4"), {}, {}, {}, {}, ZuvValue(60)}), u"PAPER nMaxLn nije podržan"},
        {"PAPER", array({ZuvValue("B5"), {}, {}, {}, {}, ZuvValue(60)}), u"PAPER nMaxLn nije podržan"},
        {"PAPER", ZuvValue("B5"), u"PAPER: nepodržan format"},
        {"PAPER", array({ZuvValue("A4"), ZuvValue(-1)}), u"PAPER: negativna margina"},
        {"TRANS", texts({"", "", ""}), u"Broj kolona i TRANS se razlikuje"},
        {"FONT_COLUMNS", texts({""}), u"FONT_COLUMNS/ALIGN: očekivana vrednost za svaku kolonu"},
        {"AALIGN", texts({"L", "L", "L"}), u"FONT_COLUMNS/ALIGN: očekivana vrednost za svaku kolonu"},
        {"SIZE", array({ZuvValue(1), ZuvValue(0)}), u"SIZE: širina mora biti pozitivna"},
        {"COLUMNS2", texts({"a"}), u"COLUMNS2: broj kolona se razlikuje"},
        {"FONT", ZuvValue(10), u"FRP indeks fonta van opsega"},
        {"FONT", ZuvValue(-1), u"FRP indeks fonta van opsega"},
        {"FONT", ZuvValue("Arial"), u"Neispravan FRP font Arial"},
        {"FONT", ZuvValue("100.Arial"), u"FRP veličina fonta van opsega"},
        {"FONT", ZuvValue("12.Courier"), u"Nepodržana porodica fonta: COURIER"},
        {"TAB_HEADER_COLOR", ZuvValue("PINK"), u"Nepoznata FRP boja: PINK"},
    };
    for (const Case& c : cases) {
        // A new report for each case keeps the bad setting of one case out of the next.
        ZuvFrpPrepared r = report({QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("1"), QStringLiteral("2")}});
        r.settings[QLatin1String(c.key)] = c.value;
        EXPECT_EQ(renderError({r}), QString::fromUtf16(c.message)) << c.key;
    }
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {});
    // The first element of an entry is its text; the number 5 there must be refused, not printed
    // as "5".
    r.sections[QStringLiteral("TITLE")] = {array({ZuvValue(5)})};
    EXPECT_EQ(renderError({r}), QStringLiteral("TEXT nije tekst"));
}

TEST(ZuvFrpPdf, FontsResolveTheirSizeAndFamily)
{
    // Size 4 in the Times Bold family is 3 points, the smallest allowed.
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {{QStringLiteral("malo")}});
    r.settings[QStringLiteral("FONT")] = ZuvValue("4.Times Bold");
    const test::PdfFile file(createZuvReportPdf().render({r}));
    // The embedded name may be written with or without the hyphen, so either spelling counts. The
    // size is not measured here; it only has to be accepted.
    EXPECT_TRUE(file.fonts().join(QLatin1Char(' ')).contains(QStringLiteral("Serif-Bold"))
                || file.fonts().join(QLatin1Char(' ')).contains(QStringLiteral("SerifBold")))
        << file.fonts().join(QLatin1Char('\n')).toStdString();
}

// A picture the lookup cannot find leaves its line standing, while one that is found but does not
// fit the page ends the rendering with an error.
TEST(ZuvFrpPdf, MissingPictureIsDroppedAndTooWideOneFails)
{
    ZuvFrpPdf pdf = createZuvReportPdf();
    // An empty optional means that there is no such picture. WIDE.PNG is 2000 pixels wide, which
    // is more than an upright page can take.
    pdf.imageLookup = [](const QString& name) -> std::optional<QByteArray> {
        if (name == QLatin1String("LOGO.PNG"))
            return pngOf(100, 40);
        if (name == QLatin1String("WIDE.PNG"))
            return pngOf(2000, 40);
        return std::nullopt;
    };
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {{QStringLiteral("x")}});
    // NEMA.PNG is the missing one. The text after it stands on the same line and must still be
    // printed.
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#PIC:FILE:NEMA.PNG,X:0")), entry(QStringLiteral("ostatak reda")),
                                            ZuvValue(), entry(QStringLiteral("#PIC:FILE:LOGO.PNG,X:10,Y:0")), ZuvValue()};
    const test::PdfFile file(pdf.render({r}));
    EXPECT_TRUE(file.text().contains(QStringLiteral("ostatak reda")));
    file.savePagePng(1, QStringLiteral("frp_picture"));

    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#PIC:FILE:WIDE.PNG"))};
    // The renderer must be passed on here: the default argument would create a new one that does
    // not have this lookup.
    EXPECT_EQ(renderError({r}, pdf), QStringLiteral("PIC: neispravna veličina ili položaj"));
}

// Two reports in one call give one document whose page numbers run on, while the title of each
// stands only on its own first page.
TEST(ZuvFrpPdf, TwoReportsShareOneDocumentAndCountPagesOn)
{
    QList<QStringList> rows;
    for (int i = 0; i < 70; ++i)
        rows.append({QStringLiteral("red %1").arg(i)});
    // Both reports have the same rows and bands of the same shape, so they fill the same number of
    // pages. That is why the page count must be even and the second report starts at half + 1.
    ZuvFrpPrepared first = report({QStringLiteral("A")}, rows);
    first.sections[QStringLiteral("TITLE")] = {entry(QStringLiteral("PrviNaslov"))};
    first.sections[QStringLiteral("BFOOTER")] = {entry(QStringLiteral("str #[Page]"))};
    ZuvFrpPrepared second = first;
    second.sections[QStringLiteral("TITLE")] = {entry(QStringLiteral("DrugiNaslov"))};
    const test::PdfFile file(createZuvReportPdf().render({first, second}));
    const int pages = file.pageCount();
    ASSERT_EQ(pages % 2, 0);
    const int half = pages / 2;
    auto pageText = [&file](int page) {
        return test::runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                               QString::number(page), file.path(), QStringLiteral("-")})
            .output;
    };
    EXPECT_TRUE(pageText(half + 1).contains(QStringLiteral("DrugiNaslov")));
    EXPECT_FALSE(pageText(half + 2).contains(QStringLiteral("DrugiNaslov")));
    // The numbers do not start again: if each report takes two pages, the second one begins with
    // "str 3".
    EXPECT_TRUE(pageText(half + 1).contains(QStringLiteral("str %1").arg(half + 1)));
}

// A cell of 200 lines fits on no page and has to be split. The page count has bounds on both
// sides: too few pages would mean lost lines, too many would mean that the split makes hardly any
// progress.
TEST(ZuvFrpPdf, RowTallerThanAPageEndsInFinitelyManyPages)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("linija %1").arg(i));
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {{lines.join(QLatin1Char('\n'))}, {QStringLiteral("posle")}});
    const test::PdfFile file(createZuvReportPdf().render({r}));
    EXPECT_TRUE(file.structureIsValid());
    EXPECT_GE(file.pageCount(), 3);
    EXPECT_LE(file.pageCount(), 5);
    const QString text = file.text();
    // The last line of the tall row and the row after it must both be there, so nothing is cut off
    // at the end of the split.
    EXPECT_TRUE(text.contains(QStringLiteral("linija 199")));
    EXPECT_TRUE(text.contains(QStringLiteral("posle")));
}

TEST(ZuvFrpPdf, GroupedHeadingsAndSecondHeadingRow)
{
    ZuvFrpPrepared r = report({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                              {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    // Two elements describe three columns: a plain text heads one column, and a nested list holds
    // the group's heading followed by the headings of its columns.
    r.settings[QStringLiteral("COLUMNS")] = array({ZuvValue("Šifra"), array({ZuvValue("Grupa"), ZuvValue("Ulaz"), ZuvValue("Izlaz")})});
    // The prefixes #L: and #R: are instructions to the renderer and must not appear in the printed
    // text.
    r.settings[QStringLiteral("COLUMNS2")] = texts({"#L:a", "b", "#R:c"});
    r.settings[QStringLiteral("TAB_HEADER2_COLOR")] = ZuvValue("clSilver");
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const QString text = file.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Grupa")));
    EXPECT_TRUE(text.contains(QStringLiteral("Izlaz")));
    EXPECT_FALSE(text.contains(QStringLiteral("#L:")));
    file.savePagePng(1, QStringLiteral("frp_grouped_header"));
}

TEST(ZuvFrpPdf, StyleNoneDrawsNoHeadings)
{
    ZuvFrpPrepared r = report({QStringLiteral("Naslovkolone")}, {{QStringLiteral("vrednost")}});
    // Written in small letters here and as "NONE" in the test of the table's lines; both must
    // work.
    r.settings[QStringLiteral("STYLE")] = ZuvValue("none");
    const test::PdfFile file(createZuvReportPdf().render({r}));
    EXPECT_FALSE(file.text().contains(QStringLiteral("Naslovkolone")));
    EXPECT_TRUE(file.text().contains(QStringLiteral("vrednost")));
}

TEST(ZuvFrpPdf, BandTextsShareTheirLine)
{
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {});
    // A right-aligned text alone on its line ends at the right edge; beside another it starts in
    // the right part of the line.
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("Desno"), ZuvValue("R")), ZuvValue(),
                                            entry(QStringLiteral("Levo")), entry(QStringLiteral("Drugo"), ZuvValue("R")), ZuvValue(),
                                            entry(QStringLiteral("Prvi"), {}, ZuvValue(0), {}, ZuvValue(10)),
                                            entry(QStringLiteral("Drugi"), {}, ZuvValue(0), {}, ZuvValue(40))};
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const auto words = wordBoxes(file);
    // Without a PAPER setting the side margins are 12 mm, which is 34.02 points and leaves a
    // content width of 527.24.
    const double left = 12 * 2.834645669291339;
    const double cw = 595.275590551181 - 2 * left;
    ASSERT_TRUE(words.contains(QStringLiteral("Desno")));
    EXPECT_GT(words.value(QStringLiteral("Desno")).x(), left + 0.8 * cw);
    EXPECT_GT(words.value(QStringLiteral("Drugo")).x(), left + 0.55 * cw);
    // The fifth argument of entry is X, a percentage of the content width: 10 gives 34.02 + 52.72
    // = 86.74 points and 40 gives 244.91. Unlike table cells, band texts have no padding to add.
    EXPECT_NEAR(words.value(QStringLiteral("Prvi")).x(), left + 10 * cw / 100, 0.6);
    EXPECT_NEAR(words.value(QStringLiteral("Drugi")).x(), left + 40 * cw / 100, 0.6);
}

// The first document shows that a box, a text on the same line and a rule go through together; its
// picture is saved for viewing. The cases after it each put one bad entry into the header and
// expect its error.
TEST(ZuvFrpPdf, BandGraphicsAndTheirErrors)
{
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {});
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#BOX:X:0,Y:0,W:40,H:1")), entry(QStringLiteral("U kutiji")),
                                            ZuvValue(), entry(QStringLiteral("#LINE:X:0,Y:#L-1,W:80,H:0"))};
    const test::PdfFile file(createZuvReportPdf().render({r}));
    EXPECT_TRUE(file.structureIsValid());
    file.savePagePng(1, QStringLiteral("frp_band_graphics"));

    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#LINE:X:abc"))};
    EXPECT_EQ(renderError({r}), QStringLiteral("Neispravna grafička koordinata abc"));
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("#CIRCLE:X:1"))};
    EXPECT_EQ(renderError({r}), QStringLiteral("Nepodržana FRP grafika: #CIRCLE:X:1"));
    // X is counted on a scale of 100, so a text that starts at 100 has no width left. The message
    // must name the section, the position and the text, so that the faulty entry can be found in
    // the layout.
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("daleko"), {}, ZuvValue(0), {}, ZuvValue(100))};
    EXPECT_EQ(renderError({r}), QStringLiteral("TEXT nema upotrebljiv položaj: sekcija=HEADER, X=100, W=null, "
                                               "FONTMAXCOL=100.0, tekst=daleko"));
}

TEST(ZuvFrpPdf, NumberReadsSettings)
{
    EXPECT_EQ(ZuvFrpPdf::number(ZuvValue(), 7), 7);
    // A mantissa of 125 with two decimals is 1.25. The fallback applies to nil only: the text
    // "dva" below throws instead of giving 0.
    EXPECT_EQ(ZuvFrpPdf::number(ZuvValue(ZuvNumber::fromInt(125, 2))), 1.25);
    EXPECT_EQ(ZuvFrpPdf::number(ZuvValue("2.5")), 2.5);
    EXPECT_THROW(ZuvFrpPdf::number(ZuvValue("dva")), ZuvError);
}

// A paper list with only a left margin keeps 8 mm on the other three sides, as the page shows it.
TEST(ZuvFrpPdf, APaperListsOtherMarginsAreEightMillimetresOnThePage)
{
    ZuvFrpPrepared r = report({QStringLiteral("A")}, {{QStringLiteral("levo")}});
    r.settings[QStringLiteral("PAPER")] = array({ZuvValue("A4"), ZuvValue(20)});
    r.sections[QStringLiteral("HEADER")] = {entry(QStringLiteral("Vrh"), ZuvValue("R")), ZuvValue()};
    r.sections[QStringLiteral("BFOOTER")] = {entry(QStringLiteral("Dno"), ZuvValue("R")), ZuvValue()};
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const auto words = test::wordRects(file);
    ASSERT_TRUE(words.contains(QStringLiteral("Vrh")) && words.contains(QStringLiteral("Dno")));
    // 8 mm are 22.68 points, so the right edge lies at 572.60, the header's top between 22.18 and
    // 34.68 and the footer's bottom between 807.21 and 819.71.
    const double mm8 = 8 * 2.834645669291339;
    const QRectF top = words.value(QStringLiteral("Vrh"));
    const QRectF bottom = words.value(QStringLiteral("Dno"));
    // Right-aligned band texts end at the right margin; the header starts below the top one and the
    // page footer ends above the bottom one, each within a line of it.
    EXPECT_NEAR(top.right(), 595.275590551181 - mm8, 3) << top.right();
    EXPECT_NEAR(bottom.right(), 595.275590551181 - mm8, 3) << bottom.right();
    EXPECT_GE(top.top(), mm8 - 0.5);
    EXPECT_LT(top.top(), mm8 + 12);
    EXPECT_LE(bottom.bottom(), 841.8897637795275 - mm8 + 0.5);
    EXPECT_GT(bottom.bottom(), 841.8897637795275 - mm8 - 12);
}

// Without SIZE a column of three characters weighs 7 and one of sixty 45: when the texts are too wide
// for the page, the first column takes 7 / 52 of the content width.
TEST(ZuvFrpPdf, ColumnWeightsWithoutSizeAreClampedCharacterCounts)
{
    // Twenty groups of four wide letters and the leading "Prvo " make 104 characters, far more
    // than the page can hold on one line, so the weights decide the column widths. The count is
    // clamped to 45.
    QStringList wide;
    for (int i = 0; i < 20; ++i)
        wide.append(QStringLiteral("WWWW"));
    ZuvFrpPrepared r = report({QStringLiteral("A"), QStringLiteral("B")},
                              {{QStringLiteral("abc"), QStringLiteral("Prvo ") + wide.join(u' ')}});
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const auto words = test::wordRects(file);
    ASSERT_TRUE(words.contains(QStringLiteral("Prvo")));
    const double left = 12 * 2.834645669291339;
    const double cw = 595.275590551181 - 2 * left;
    // 2 points of cell padding before the text.
    EXPECT_NEAR(words.value(QStringLiteral("Prvo")).left(), left + 7.0 / 52 * cw + 2, 0.8);
}

// A font value's number is its size in pixels: drawn, 16 gives four times the height of 4 (3 points).
TEST(ZuvFrpPdf, FontSizesAreDrawnAtThreeQuartersOfTheirNumber)
{
    // Renders the word alone in a table with the given font and measures its box. A word that is
    // not found gives an empty rectangle and so a height of 0, which the assertion below catches
    // before the division.
    const auto heightOf = [](const char* font, const QString& word) {
        ZuvFrpPrepared r = report({QStringLiteral("A")}, {{word}});
        r.settings[QStringLiteral("FONT")] = ZuvValue(font);
        const test::PdfFile file(createZuvReportPdf().render({r}));
        return test::wordRects(file).value(word).height();
    };
    const double small = heightOf("4.Times Bold", QStringLiteral("malo"));
    const double large = heightOf("16.Times Bold", QStringLiteral("veliko"));
    ASSERT_GT(small, 0);
    EXPECT_NEAR(large / small, 4, 0.1);
    // 12 points of a sans face stand about as high as the face's line, 1.1 to 1.25 of its size.
    const double twelve = heightOf("16.Arial", QStringLiteral("srednje"));
    EXPECT_GT(twelve, 12 * 1.05);
    EXPECT_LT(twelve, 12 * 1.3);
}

// The horizontal lines drawn across most of the content width of page 1, top to bottom, in pixels
// at 144 dpi: a run of rows whose pixels are dark over 60 % of the width is one line. A heading's
// light fill is no line.
QList<int> ruledLines(const test::PdfFile& file, const QString& name)
{
    // At 144 dpi a point is two pixels, so an A4 page is about 1191 pixels wide. A row then needs
    // more than 714 dark pixels, and a rule over the default content width has about 1054.
    const QImage image(file.savePagePng(1, name, 144));
    QList<int> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        const bool ruled = dark > image.width() * 0.6;
        // Only the first row of a dark run is recorded, so a rule several pixels thick counts
        // once.
        if (ruled && !inLine)
            lines.append(y);
        inLine = ruled;
    }
    return lines;
}

// Lines under the table: without totals one under the last row; with totals one above and one under
// them instead; none without BOTTOM_LINE_TABLE, and none of any kind in STYLE NONE.
TEST(ZuvFrpPdf, TheTableIsClosedByTheLinesItsSettingsAskFor)
{
    const QList<QStringList> rows{{QStringLiteral("prvi"), QStringLiteral("1,00")}, {QStringLiteral("drugi"), QStringLiteral("2,00")}};
    // Renders the same two rows with the given settings and returns the lines found. A null style
    // leaves STYLE unset, which is not the same as setting it to an empty text.
    const auto lines = [&](bool bottom, bool totals, const char* style, const QString& name) {
        ZuvFrpPrepared r = report({QStringLiteral("Naziv"), QStringLiteral("Iznos")}, rows);
        r.settings[QStringLiteral("BOTTOM_LINE_TABLE")] = ZuvValue(bottom);
        if (style)
            r.settings[QStringLiteral("STYLE")] = ZuvValue(style);
        if (totals) {
            r.totals = {ZuvValue(), ZuvValue(ZuvNumber::fromInt(300, 2))};
            r.totalTexts = {QString(), QStringLiteral("3,00")};
        }
        return ruledLines(test::PdfFile(createZuvReportPdf().render({r})), name);
    };
    const QList<int> open = lines(false, false, nullptr, QStringLiteral("frp_lines_open"));
    const QList<int> closed = lines(true, false, nullptr, QStringLiteral("frp_lines_closed"));
    const QList<int> openTotals = lines(false, true, nullptr, QStringLiteral("frp_lines_open_totals"));
    const QList<int> closedTotals = lines(true, true, nullptr, QStringLiteral("frp_lines_closed_totals"));
    // Differences are compared, not absolute counts, so the lines of the heading or of the page do
    // not matter as long as they are the same in both documents.
    EXPECT_EQ(closed.size(), open.size() + 1) << "one line under the last row";
    EXPECT_EQ(closedTotals.size(), openTotals.size() + 2) << "a line above and one under the totals";
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_GT(closed.last(), open.isEmpty() ? 0 : open.last()) << "the added line is the lowest";
    // STYLE NONE wins over BOTTOM_LINE_TABLE even when there are totals.
    EXPECT_TRUE(lines(true, true, "NONE", QStringLiteral("frp_lines_style_none")).isEmpty());
}

TEST(FrpPdfCells, ANumberWiderThanItsColumnStaysOnOneLine)
{
    // Narrow columns of their own sizes: the totals are wider than their columns.
    ZuvFrpPrepared r = test::report({QStringLiteral("Naziv"), QStringLiteral("Ulaz"), QStringLiteral("Izlaz")},
                                    {{QStringLiteral("Šljiva"), QStringLiteral("12,50"), QStringLiteral("0,00")}});
    r.settings.insert(QStringLiteral("SIZE"), test::array({ZuvValue(60), ZuvValue(3), ZuvValue(3)}));
    r.totals = {ZuvValue(), ZuvValue(ZuvNumber::fromInt(14999520, 2)), ZuvValue(ZuvNumber::fromInt(0, 2))};
    // The table prints these texts, not the numbers in totals: the third number is 0, yet
    // "-49.995,20" is expected. A text broken inside the number would not be found as one piece
    // below.
    r.totalTexts = {QString(), QStringLiteral("149.995,20"), QStringLiteral("-49.995,20")};
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const QString text = file.text();
    EXPECT_TRUE(text.contains(QStringLiteral("149.995,20"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-49.995,20"))) << text.toStdString();
    EXPECT_TRUE(file.structureIsValid());
}

} // namespace
} // namespace zuv

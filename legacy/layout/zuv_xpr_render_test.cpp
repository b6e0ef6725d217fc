/*
 * Renders hand-built page items to PDF and checks the outcome by reading the file back: page
 * counts, word rectangles, font names, pixels, or the error message when drawing is refused. The
 * builders make one record per item and xpr() wraps pages of them in the form
 * ZuvXprReport::flush() delivers, so no report object or session is needed. Layout tests go
 * through drawnWords(), which renders a single page and maps its words to rectangles; refusals go
 * through renderError(). Item positions are points from the top left corner inside the margins.
 */
#include "legacy/layout/zuv_frp_pdf.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_frp_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::array;
using test::texts;

ZuvValue item(std::vector<ZuvRecordData::Field> fields)
{
    return ZuvValue(zuvNewRecord(std::move(fields)));
}

ZuvValue num(double v)
{
    return ZuvValue(ZuvNumber::fromDouble(v));
}

// The keys and shapes must follow what ZuvXprReport::flush() writes: pages as an array of item
// arrays, the paper in points, the margins in millimetres as left, right, top, bottom. The paper
// is A4 portrait, so 595.28 - 24 * 2.8346 leaves 527.24 points between the side margins.
ZuvFrpPrepared xpr(ZuvList pages)
{
    ZuvFrpPrepared r;
    r.settings.insert(QStringLiteral("_XPR"), array(std::move(pages)));
    r.settings.insert(QStringLiteral("_FORMAT"), array({num(595.275590551181), num(841.8897637795275)}));
    r.settings.insert(QStringLiteral("_MARGINS"), array({ZuvValue(12), ZuvValue(12), ZuvValue(8), ZuvValue(8)}));
    return r;
}

// The size field stays 12 whatever number the font text carries, so a test passing another font
// keeps the 12 in front of it.
ZuvValue text(const QString& t, double x, double y, double w, bool wrap = true, const char* font = "12.Arial")
{
    return item({{"kind", ZuvValue("TEXT")}, {"text", ZuvValue(t)}, {"x", num(x)}, {"y", num(y)}, {"w", num(w)},
                 {"font", ZuvValue(font)}, {"size", ZuvValue(12)}, {"wrap", ZuvValue(wrap)}, {"align", ZuvValue("L")},
                 {"color", ZuvValue()}});
}

// w and h are extents from x and y, not a second corner, and may be zero or negative. The pen of
// 0.75 is what graph() records for its default pen of 1.
ZuvValue shape(const char* kind, double x, double y, double w, double h, const char* style = "SOLID")
{
    return item({{"kind", ZuvValue(kind)}, {"x", num(x)}, {"y", num(y)}, {"w", num(w)}, {"h", num(h)}, {"pen", num(0.75)},
                 {"style", ZuvValue(style)}, {"color", ZuvValue()}, {"fill", ZuvValue()}});
}

// Stands 300 points below the top margin, clear of the other items in the first test. A caller
// that gives a header also puts its texts in as the first of the rows, the way ZuvXprTable::show()
// does. An h of 0 sets no height to fit; the first test draws six rows with it.
ZuvValue table(double h, const ZuvValue& header, ZuvList rows, bool fill = false)
{
    return item({{"kind", ZuvValue("TABLE")}, {"x", num(0)}, {"y", num(300)}, {"w", num(400)}, {"h", num(h)},
                 {"cols", array({ZuvValue(1), ZuvValue(2), ZuvValue(1)})}, {"rows", array(std::move(rows))},
                 {"font", ZuvValue("10.Arial")}, {"header", header}, {"fillHeight", ZuvValue(fill)},
                 {"headerFont", ZuvValue()}, {"bodyFont", ZuvValue()}, {"legacy", ZuvValue(false)},
                 {"headerAlign", array({})}, {"align", texts({"L", "L", "R"})}});
}

// Returning "(no error)" makes a render that unexpectedly succeeds fail the comparison with a
// readable message. The default argument is evaluated at each call, so two calls don't share a
// renderer.
QString renderError(const ZuvFrpPrepared& r, const ZuvFrpPdf& pdf = createZuvReportPdf())
{
    try {
        pdf.render({r});
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// A multimap, because a word may stand on the page more than once. value() of an absent word is a
// null rectangle with zero width and height, so callers check before they divide by a size.
QMultiMap<QString, QRectF> drawnWords(const ZuvList& page)
{
    const test::PdfFile file(createZuvReportPdf().render({xpr({array(page)})}));
    return test::wordRects(file);
}

// The corner that items are measured from, in points: 12 mm is 34.02 and 8 mm is 22.68. Both must
// match the _MARGINS that xpr() sets.
constexpr double kLeft = 12 * 2.834645669291339;
constexpr double kTop = 8 * 2.834645669291339;

// Three pages go in and two come out, because the middle one has no items. The table texts mix
// Cyrillic, accented Latin and characters such as ~ and {, so fonts and text encoding are
// exercised along with the layout.
TEST(ZuvXprRender, DrawsEveryKindOfItemAndSkipsEmptyPages)
{
    ZuvList rows = {texts({"Šifra", "Naziv", "Iznos"})};
    for (int i = 0; i < 5; ++i)
        rows.push_back(texts({QString::number(i), QStringLiteral("Ђорђе ~a{a %1").arg(i), QStringLiteral("1.000,00")}));
    const ZuvList page = {
        text(QStringLiteral("Račun br. 1"), 0, 0, 300),
        text(QStringLiteral("Dugačak tekst koji se ne prelama"), 0, 40, 60, false),
        shape("LINE", 0, 80, 500, 0),
        shape("BOX", 10, 100, 100, 50, "DASH"),
        shape("ELLIPSE", 150, 100, 100, 50),
        shape("ROUNDRECTANGLE", 300, 100, 100, 40, "DOT"),
        shape("TRIANGLE", 420, 100, 60, 50),
        item({{"kind", ZuvValue("BARCODE")}, {"x", num(10)}, {"y", num(170)}, {"w", num(150)}, {"h", num(50)},
              {"file", ZuvValue("123456")}, {"data", ZuvValue("123456")}, {"type", ZuvValue("CODE128")},
              {"drawText", ZuvValue(true)}, {"rotation", ZuvValue(0)}}),
        item({{"kind", ZuvValue("BARCODE")}, {"x", num(250)}, {"y", num(170)}, {"w", num(80)}, {"h", num(80)},
              {"file", ZuvValue("")}, {"data", ZuvValue("QR podatak")}, {"type", ZuvValue("QR")},
              {"drawText", ZuvValue(false)}, {"rotation", ZuvValue(90)}}),
        table(0, array({ZuvValue("Šifra"), ZuvValue("Naziv"), ZuvValue("Iznos")}), rows),
    };
    const test::PdfFile file(createZuvReportPdf().render({xpr({array(page), array({}), array({text("druga", 0, 0, 100)})})}));
    // The checks that follow read pages and text out of the file, so a broken structure stops the
    // test here.
    ASSERT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded());
    EXPECT_EQ(file.pageCount(), 2);
    const QString all = file.text();
    EXPECT_TRUE(all.contains(QStringLiteral("Račun br. 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ђорђе")));
    EXPECT_TRUE(all.contains(QStringLiteral("druga")));
    file.savePagePng(1, QStringLiteral("xpr_page1"));
}

// Over 21 rows, 250 points leave 11.9 a row and 100 points leave 4.8: shrinking has to reach the
// first and give up before the second.
TEST(ZuvXprRender, TableShrinksToFitItsHeightOrFails)
{
    ZuvList rows = {texts({"A", "B", "C"})};
    for (int i = 0; i < 20; ++i)
        rows.push_back(texts({QString::number(i), QStringLiteral("red"), QStringLiteral("x")}));
    // 21 rows at 10 points need about 330 points; 250 is reached by shrinking.
    const test::PdfFile fitted(createZuvReportPdf().render({xpr({array({table(250, ZuvValue(), rows)})})}));
    EXPECT_TRUE(fitted.structureIsValid());
    EXPECT_EQ(renderError(xpr({array({table(100, ZuvValue(), rows)})})),
              QStringLiteral("TABLE sadržaj ne staje u visinu štampanog obrasca."));
}

// The first case has two header cells against three columns. ZuvXprTable::show() passes a header
// on without counting its cells, so this check rests with the renderer.
TEST(ZuvXprRender, RefusesWhatItCannotDraw)
{
    EXPECT_EQ(renderError(xpr({array({table(0, array({ZuvValue("A"), ZuvValue("B")}), {texts({"A", "B", "C"})})})})),
              QStringLiteral("TABLE: broj kolona zaglavlja nije usklađen"));
    // The test sets no imageLookup, so the name leads to no picture, and the message must repeat
    // it as given.
    const ZuvValue pic = item({{"kind", ZuvValue("PIC")}, {"x", num(0)}, {"y", num(0)}, {"w", num(10)}, {"h", num(10)},
                               {"file", ZuvValue("@PIC/NEMA.PNG")}});
    EXPECT_EQ(renderError(xpr({array({pic})})), QStringLiteral("Slika nije pronađena: @PIC/NEMA.PNG"));
    // The item leaves out drawText and rotation; its type alone has to bring the refusal.
    const ZuvValue barcode = item({{"kind", ZuvValue("BARCODE")}, {"x", num(0)}, {"y", num(0)}, {"w", num(10)},
                                   {"h", num(10)}, {"data", ZuvValue("1")}, {"type", ZuvValue("PDF417")}});
    EXPECT_EQ(renderError(xpr({array({barcode})})), QStringLiteral("Nepodržan barkod PDF417"));
}

// The same picture stands on two pages, and progress has to be reported once per page, in order
// and counted from 1. The picture's pixels are not compared.
TEST(ZuvXprRender, PicturesComeThroughTheLookup)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ZuvFrpPdf pdf = createZuvReportPdf();
    QList<int> pages;
    // png is captured by value after the image has been saved into it; captured earlier, the copy
    // would be empty. Names must match exactly, including the @PIC/ in front, and nullopt means
    // there is no such picture.
    pdf.imageLookup = [png](const QString& name) -> std::optional<QByteArray> {
        return name == QLatin1String("@PIC/LOGO.PNG") ? std::optional<QByteArray>(png) : std::nullopt;
    };
    // pages is captured by reference and has to outlive the render call.
    pdf.pageProgress = [&pages](int page) { pages.append(page); };
    const ZuvValue pic = item({{"kind", ZuvValue("PIC")}, {"x", num(0)}, {"y", num(0)}, {"w", num(80)}, {"h", num(40)},
                               {"file", ZuvValue("@PIC/LOGO.PNG")}});
    const test::PdfFile file(pdf.render({xpr({array({pic}), array({pic})})}));
    EXPECT_EQ(file.pageCount(), 2);
    EXPECT_EQ(pages, QList<int>({1, 2}));
}


// Items stand x points right of the left margin and y points below the top one; a text that may not
// wrap shrinks to its box (twice too wide: half the size), one that may wraps at the box instead.
TEST(ZuvXprRender, TextsStandAtTheirPlaceAndShrinkOnlyWhenTheyMayNotWrap)
{
    const auto placed = drawnWords({text(QStringLiteral("Mesto"), 100, 50, 200)});
    ASSERT_TRUE(placed.contains(QStringLiteral("Mesto")));
    const QRectF at = placed.value(QStringLiteral("Mesto"));
    // The expected left edge is 34.02 + 100 = 134.02. The top may lie from 72.18 up to 76.68, as a
    // word's rectangle can begin a little below the upper edge of its box.
    EXPECT_NEAR(at.left(), kLeft + 100, 1) << at.left();
    EXPECT_GE(at.top(), kTop + 50 - 0.5);
    EXPECT_LT(at.top(), kTop + 50 + 4);

    // A box of 400 points is wider than the word, so this gives the unshrunk size the later steps
    // compare with.
    const QRectF natural = drawnWords({text(QStringLiteral("Sirina"), 0, 0, 400, false)}).value(QStringLiteral("Sirina"));
    ASSERT_GT(natural.width(), 0);
    const QRectF halved =
        drawnWords({text(QStringLiteral("Sirina"), 0, 0, natural.width() / 2, false)}).value(QStringLiteral("Sirina"));
    EXPECT_NEAR(halved.height() / natural.height(), 0.5, 0.05);
    EXPECT_NEAR(halved.width() / natural.width(), 0.5, 0.05);

    // A box 1.2 words wide holds one word but not two, so the second must go to a new line.
    const auto wrapped = drawnWords({text(QStringLiteral("Sirina Sirina"), 0, 0, natural.width() * 1.2, true)});
    ASSERT_EQ(wrapped.count(QStringLiteral("Sirina")), 2);
    const QList<QRectF> lines = wrapped.values(QStringLiteral("Sirina"));
    EXPECT_NEAR(lines[0].height(), natural.height(), 0.3) << "wrapping keeps the size";
    // values() does not promise the reading order of equal keys, hence the absolute difference.
    EXPECT_GT(std::abs(lines[0].top() - lines[1].top()), natural.height() * 0.8) << "one word a line";
}

// "times" in any case draws serif, "Bold" the bold face; anything else the sans family.
TEST(ZuvXprRender, TheFontTextChoosesFamilyAndWeight)
{
    const struct {
        const char* font;
        bool serif;
        bool bold;
    } cases[] = {{"12.times new roman", true, false}, {"12.Arial Bold", false, true}, {"12.TIMES bold", true, true},
                 {"12.Lucida Console", false, false}};
    for (const auto& c : cases) {
        const test::PdfFile file(
            createZuvReportPdf().render({xpr({array({text(QStringLiteral("Slova"), 0, 0, 200, true, c.font)})})}));
        const QStringList rows = file.fonts();
        // One text in one face must give one font row; the part before its first space is taken as
        // the face name.
        ASSERT_EQ(rows.size(), 1) << c.font;
        const QString face = rows.last().section(u' ', 0, 0);
        EXPECT_EQ(face.contains(QStringLiteral("Serif")), c.serif) << c.font << ": " << face.toStdString();
        EXPECT_EQ(face.contains(QStringLiteral("Bold")), c.bold) << c.font << ": " << face.toStdString();
    }
}

// With fillHeight a table 100 high shares its height by the rows' lines: 1, 1 and 2 lines give rows
// of 25, 25 and 50 points, each text centred in its row.
TEST(ZuvXprRender, AFilledTableSharesItsHeightByTheRowsLines)
{
    const ZuvList rows = {texts({"r1", "", ""}), texts({"r2", "", ""}), texts({"r3a\nr3b", "", ""})};
    const auto words = drawnWords({table(100, ZuvValue(), rows, true)});
    ASSERT_TRUE(words.contains(QStringLiteral("r1")) && words.contains(QStringLiteral("r3b"))) << words.keys().join(u' ').toStdString();
    // The table's y is 300, so its top is at 322.68 and the row centres are expected at 335.18,
    // 360.18 and 397.68.
    const double top = kTop + 300;
    EXPECT_NEAR(words.value(QStringLiteral("r1")).center().y(), top + 12.5, 1.5);
    EXPECT_NEAR(words.value(QStringLiteral("r2")).center().y(), top + 37.5, 1.5);
    // The two lines are centred as a block, so the middle is taken from the top of the first to
    // the bottom of the second.
    const double third = (words.value(QStringLiteral("r3a")).top() + words.value(QStringLiteral("r3b")).bottom()) / 2;
    EXPECT_NEAR(third, top + 75, 1.5);
}

// A legacy table draws its own font at its size; a body font set for it draws at three quarters.
TEST(ZuvXprRender, ALegacyTablesBodyFontIsDrawnAtThreeQuartersOfItsNumber)
{
    // Builds the same legacy table each time with only bodyFont differing. Its own "8.Arial" draws
    // at 8 points, while the same text as body font should come out at 6.
    const auto bodyHeight = [](const ZuvValue& bodyFont) {
        ZuvValue t = table(0, ZuvValue(), {texts({"Telo", "", ""})});
        t.record()->set(QStringLiteral("font"), ZuvValue("8.Arial"));
        t.record()->set(QStringLiteral("legacy"), ZuvValue(true));
        t.record()->set(QStringLiteral("bodyFont"), bodyFont);
        return drawnWords({t}).value(QStringLiteral("Telo")).height();
    };
    const double own = bodyHeight(ZuvValue());
    const double set = bodyHeight(ZuvValue("8.Arial"));
    // A word that was not drawn has height 0, which would spoil the ratio below.
    ASSERT_GT(own, 0);
    EXPECT_NEAR(set / own, 0.75, 0.04);
}

// A shape's box runs from x by w and from y by h, whichever way they point: a box with a negative
// width stands left of x. At 72 dpi a point is a pixel.
TEST(ZuvXprRender, ABoxWithANegativeWidthStandsLeftOfItsX)
{
    // From x 200 a width of -80 reaches back to 120, so with the left margin the dark pixels
    // should run from about 154 to 234.
    const test::PdfFile file(createZuvReportPdf().render({xpr({array({shape("BOX", 200, 100, -80, 40)})})}));
    const QImage image(file.savePagePng(1, QStringLiteral("xpr_box_negative_width"), 72));
    // The start values are reversed so that the first dark pixel sets both. The page holds nothing
    // but the box, and right stays -1 when no pixel is dark. A thin pen need not blacken a pixel
    // fully at this resolution, so any grey below 160 counts.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "the box is drawn";
    EXPECT_NEAR(left, kLeft + 120, 2);
    EXPECT_NEAR(right, kLeft + 200, 2);
}

} // namespace
} // namespace zuv

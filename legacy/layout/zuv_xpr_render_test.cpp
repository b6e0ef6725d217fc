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

ZuvFrpPrepared xpr(ZuvList pages)
{
    ZuvFrpPrepared r;
    r.settings.insert(QStringLiteral("_XPR"), array(std::move(pages)));
    r.settings.insert(QStringLiteral("_FORMAT"), array({num(595.275590551181), num(841.8897637795275)}));
    r.settings.insert(QStringLiteral("_MARGINS"), array({ZuvValue(12), ZuvValue(12), ZuvValue(8), ZuvValue(8)}));
    return r;
}

ZuvValue text(const QString& t, double x, double y, double w, bool wrap = true, const char* font = "12.Arial")
{
    return item({{"kind", ZuvValue("TEXT")}, {"text", ZuvValue(t)}, {"x", num(x)}, {"y", num(y)}, {"w", num(w)},
                 {"font", ZuvValue(font)}, {"size", ZuvValue(12)}, {"wrap", ZuvValue(wrap)}, {"align", ZuvValue("L")},
                 {"color", ZuvValue()}});
}

ZuvValue shape(const char* kind, double x, double y, double w, double h, const char* style = "SOLID")
{
    return item({{"kind", ZuvValue(kind)}, {"x", num(x)}, {"y", num(y)}, {"w", num(w)}, {"h", num(h)}, {"pen", num(0.75)},
                 {"style", ZuvValue(style)}, {"color", ZuvValue()}, {"fill", ZuvValue()}});
}

ZuvValue table(double h, const ZuvValue& header, ZuvList rows, bool fill = false)
{
    return item({{"kind", ZuvValue("TABLE")}, {"x", num(0)}, {"y", num(300)}, {"w", num(400)}, {"h", num(h)},
                 {"cols", array({ZuvValue(1), ZuvValue(2), ZuvValue(1)})}, {"rows", array(std::move(rows))},
                 {"font", ZuvValue("10.Arial")}, {"header", header}, {"fillHeight", ZuvValue(fill)},
                 {"headerFont", ZuvValue()}, {"bodyFont", ZuvValue()}, {"legacy", ZuvValue(false)},
                 {"headerAlign", array({})}, {"align", texts({"L", "L", "R"})}});
}

QString renderError(const ZuvFrpPrepared& r, const ZuvFrpPdf& pdf = createZuvReportPdf())
{
    try {
        pdf.render({r});
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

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
    ASSERT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded());
    EXPECT_EQ(file.pageCount(), 2);
    const QString all = file.text();
    EXPECT_TRUE(all.contains(QStringLiteral("Račun br. 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ђорђе")));
    EXPECT_TRUE(all.contains(QStringLiteral("druga")));
    file.savePagePng(1, QStringLiteral("xpr_page1"));
}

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

TEST(ZuvXprRender, RefusesWhatItCannotDraw)
{
    EXPECT_EQ(renderError(xpr({array({table(0, array({ZuvValue("A"), ZuvValue("B")}), {texts({"A", "B", "C"})})})})),
              QStringLiteral("TABLE: broj kolona zaglavlja nije usklađen"));
    const ZuvValue pic = item({{"kind", ZuvValue("PIC")}, {"x", num(0)}, {"y", num(0)}, {"w", num(10)}, {"h", num(10)},
                               {"file", ZuvValue("@PIC/NEMA.PNG")}});
    EXPECT_EQ(renderError(xpr({array({pic})})), QStringLiteral("Slika nije pronađena: @PIC/NEMA.PNG"));
    const ZuvValue barcode = item({{"kind", ZuvValue("BARCODE")}, {"x", num(0)}, {"y", num(0)}, {"w", num(10)},
                                   {"h", num(10)}, {"data", ZuvValue("1")}, {"type", ZuvValue("PDF417")}});
    EXPECT_EQ(renderError(xpr({array({barcode})})), QStringLiteral("Nepodržan barkod PDF417"));
}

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
    pdf.imageLookup = [png](const QString& name) -> std::optional<QByteArray> {
        return name == QLatin1String("@PIC/LOGO.PNG") ? std::optional<QByteArray>(png) : std::nullopt;
    };
    pdf.pageProgress = [&pages](int page) { pages.append(page); };
    const ZuvValue pic = item({{"kind", ZuvValue("PIC")}, {"x", num(0)}, {"y", num(0)}, {"w", num(80)}, {"h", num(40)},
                               {"file", ZuvValue("@PIC/LOGO.PNG")}});
    const test::PdfFile file(pdf.render({xpr({array({pic}), array({pic})})}));
    EXPECT_EQ(file.pageCount(), 2);
    EXPECT_EQ(pages, QList<int>({1, 2}));
}

} // namespace
} // namespace zuv

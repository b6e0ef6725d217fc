// The operators' rights as a PDF, checked by qpdf, pdffonts and pdftotext: the firm as typed, the
// operators table, one block per link with its marks, the footer's date and page count.

#include "admin/company/operator_permissions_report.h"

#include "app/export/zuv_export_test_support.h"
#include "platform/app_error.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;

namespace {

OperatorPermissionsData sample()
{
    OperatorPermissionsData data;
    data.firmId = "00123";
    data.firm = {{"naziv", "Proba d.o.o."}, {"pib", "100000001"}, {"mesto", "Čačak"}, {"web", ""}};
    data.operators = {{{"oper_id", "00"}, {"fullname", "Glavni Operater"}, {"email", "glavni@proba.rs"}},
                      {{"oper_id", "01"}, {"fullname", "Magacioner Šarić"}, {"email", ""}}};
    data.links = {{{"oper_id", "00"}, {"apl", "RFe"}, {"erac_storno", "0"}, {"komer", " 2"}, {"rob_dok", "UI"}},
                  {{"oper_id", "01"},
                   {"apl", "r"},
                   {"readonly", "1"},
                   {"sif_prava", R"({"s_roba":{"active":true,"add":"D","edit":0},"x_novo":{"active":"1"}})"}},
                  {{"oper_id", "07"}, {"apl", ""}, {"sif_prava", "nije json"}}};
    return data;
}

QString pdfText(const QTemporaryDir& dir, const QByteArray& pdf, const QString& name)
{
    const QString path = test::writeTemp(dir, name, pdf);
    int code = -1;
    QString errors;
    test::runTool("qpdf", {"--check", path}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    const QString fonts = test::runTool("pdffonts", {path});
    EXPECT_TRUE(fonts.contains("NotoSans-Regular") && fonts.contains("NotoSans-Bold")) << fonts.toStdString();
    EXPECT_EQ(fonts.count(QRegularExpression("Identity-H\\s+yes")), 2) << "every font embedded: " << fonts.toStdString();
    return test::runTool("pdftotext", {"-layout", path, "-"});
}

TEST(OperatorPermissionsReport, EveryLinkPrintsItsBlockWithItsMarks)
{
    QTemporaryDir dir;
    const QString text = pdfText(dir, buildOperatorPermissionsPdf(sample(), true, QDateTime(QDate(2026, 3, 5), QTime(14, 7))), "d.pdf");
    for (const char* expected : {"Osnovni podaci o firmi", "Operater 00 - Glavni Operater", "Operater 01 - Magacioner Šarić",
                                 "Posebna ovlašćenja za eRačune", "Datum izrade: 05.03.2026. 14:07"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Value rows: the label, then its value in the column beside it.
    for (const auto& [label, value] : {std::pair{"Šifra firme:", "00123"}, {"Naziv:", "Proba d.o.o."}, {"Mesto:", "Čačak"}, {"Web:", "-"},
                                       {"Komercijalista:", "2"}, {"Robni dokumenti:", "UI"}, {"Robni dokumenti:", "Svi"},
                                       {"Komercijalista:", "Nije dodeljen"}, {"Izmena podataka:", "Zabranjena (samo čitanje)"},
                                       {"Izmena podataka:", "Dozvoljena"}, {"Ime operatera:", "-"}}) {
        const QString row = QRegularExpression::escape(QString::fromUtf8(label)) + "\\s+" + QRegularExpression::escape(QString::fromUtf8(value))
                            + "\\s*\\n";
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << label << ' ' << value << "\n" << text.toStdString();
    }
    // The operator missing from the list: the id alone.
    EXPECT_TRUE(text.contains(QRegularExpression("Operater 07\\s*\\n"))) << text.toStdString();
    // Only the link with "e" has the e-invoice section.
    EXPECT_EQ(text.count("Posebna ovlašćenja za eRačune"), 1);
    // "Roba" active and "Dodaj", the unknown list after "AOP izveštaji" active only.
    EXPECT_TRUE(text.contains(QRegularExpression("\\n\\s*Roba\\s+\\*\\s+\\*\\s*\\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("AOP izveštaji\\s*\\n\\s*x_novo\\s+\\*\\s*\\n"))) << text.toStdString();
    // A page per operator: each block begins a page of its own.
    const int pages = int(text.count(u'\f'));
    EXPECT_GE(pages, 4);
    for (const QString& heading : {QStringLiteral("Operater 00 -"), QStringLiteral("Operater 01 -"), QStringLiteral("Operater 07")}) {
        bool first = false;
        for (const QString& page : text.split(u'\f'))
            first = first || page.trimmed().startsWith(heading);
        EXPECT_TRUE(first) << heading.toStdString();
    }
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Strana 1 ?/ ?%1\\b").arg(pages)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Strana %1 ?/ ?%1\\b").arg(pages))));

    // Following one another, the blocks need fewer pages.
    const QString flowing = pdfText(dir, buildOperatorPermissionsPdf(sample(), false), "f.pdf");
    EXPECT_LT(flowing.count(u'\f'), pages);
    EXPECT_EQ(operatorPermissionsFileName("00123"), "Dozvole_operatera_00123.pdf");
}

// The labels take a column of 105 points from the 28-point margin; every value, a wrapped line
// of a long one too, starts at its edge.
TEST(OperatorPermissionsReport, ValuesStartInTheColumnBesideTheirLabels)
{
    QTemporaryDir dir;
    OperatorPermissionsData data = sample();
    data.firm.insert("naziv", QStringLiteral("Veoma dugačak naziv firme ").repeated(6) + QStringLiteral("kraj"));
    const QString path = test::writeTemp(dir, "b.pdf", buildOperatorPermissionsPdf(data, false));
    const QString boxes = test::runTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
    const QRegularExpression word(QStringLiteral(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re"));
    QList<std::tuple<qreal, qreal, QString>> words;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    const auto xOf = [&](const QString& text) {
        for (const auto& [x, y, t] : words) {
            if (t == text)
                return x;
        }
        return -1.0;
    };
    for (const char* value : {"00123", "Čačak", "100000001"})
        EXPECT_NEAR(xOf(QString::fromUtf8(value)), 133.0, 0.6) << value << "\n" << boxes.toStdString();
    EXPECT_NEAR(xOf(QStringLiteral("Šifra")), 28.0, 0.6);
    // The long name wraps: each of its lines begins at the value column's edge.
    const auto yOf = [&](const QString& text) {
        for (const auto& [x, y, t] : words) {
            if (t == text)
                return y;
        }
        return -1.0;
    };
    QMap<qreal, qreal> lineStarts;
    for (const auto& [x, y, t] : words) {
        if (y >= yOf(QStringLiteral("Naziv:")) && y < yOf(QStringLiteral("PIB:")) && t != u"Naziv:")
            lineStarts[y] = lineStarts.contains(y) ? std::min(lineStarts[y], x) : x;
    }
    EXPECT_GE(lineStarts.size(), 2);
    for (const qreal x : lineStarts)
        EXPECT_NEAR(x, 133.0, 0.6);
}

// The preview's pages: one image a page at 110 dpi on white paper; bytes that are no PDF fail
// with the reason the notice shows.
TEST(OperatorPermissionsReport, PagesAreDrawnForThePreviewOrTheFailureSaysWhy)
{
    const QList<QImage> pages = renderOperatorPermissionsPages(buildOperatorPermissionsPdf(sample(), true));
    ASSERT_GE(pages.size(), 4);
    EXPECT_NEAR(pages.first().width(), 909, 1);
    EXPECT_NEAR(pages.first().height(), 1286, 1);
    EXPECT_EQ(pages.first().pixelColor(5, 5), QColor(Qt::white));
    try {
        renderOperatorPermissionsPages("nije pdf");
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "PDF dokument nije čitljiv.");
    }
}

TEST(OperatorPermissionsReport, NoLinksSaySoTwice)
{
    QTemporaryDir dir;
    OperatorPermissionsData data = sample();
    data.links.clear();
    const QString text = pdfText(dir, buildOperatorPermissionsPdf(data, false), "n.pdf");
    EXPECT_EQ(text.count("Nema povezanih operatera za ovu firmu."), 2) << text.toStdString();
}

// The tables' rules are thin and grey, not black: across a page, the rows that a rule runs through
// stay light, while the text beside them is dark.
TEST(OperatorPermissionsReport, TheTablesRulesAreThinAndGrey)
{
    const QImage page = renderOperatorPermissionsPages(buildOperatorPermissionsPdf(sample(), true)).first();
    const int left = 50;
    const int right = page.width() - 50;
    int rules = 0;
    int darkest = 255;
    for (int y = 0; y < page.height(); ++y) {
        int inked = 0;
        int lightest = 0;
        int sum = 0;
        for (int x = left; x < right; ++x) {
            const int l = page.pixelColor(x, y).lightness();
            if (l < 250) {
                ++inked;
                sum += l;
            }
            lightest = std::max(lightest, l);
        }
        // A rule runs nearly all the way across; a grey header band is lighter than any rule.
        if (inked > (right - left) * 9 / 10 && sum / inked < 215) {
            ++rules;
            darkest = std::min(darkest, sum / inked);
        }
    }
    EXPECT_GT(rules, 3);
    EXPECT_GT(darkest, 120) << "a rule as dark as the text";
}

TEST(OperatorPermissionsReport, CodeListRightsDecodeInTheTablesOrderThenAsWritten)
{
    const auto decoded = decodeCodeListRights(QJsonValue(R"({"zz":{"active":1},"s_roba":{"add":"da"},"s_mag":true,"aa":{}})"));
    QStringList keys;
    for (const auto& [k, r] : decoded)
        keys.append(k);
    EXPECT_EQ(keys, (QStringList{"s_roba", "zz", "aa"}));
    EXPECT_EQ(decoded.value(0).second, (LinkCodeListRight{false, true, false, false}));
    EXPECT_TRUE(decodeCodeListRights(QJsonValue("[1,2]")).isEmpty());
    EXPECT_TRUE(decodeCodeListRights(QJsonValue()).isEmpty());
}

} // namespace

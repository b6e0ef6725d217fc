// The operators' rights as a PDF, checked by qpdf, pdffonts and pdftotext: the firm as typed, the
// operators table, one block per link with its marks, the footer's date and page count.

#include "admin/company/operator_permissions_report.h"

#include "app/export/zuv_export_test_support.h"

#include <QElapsedTimer>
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
    for (const char* expected : {"Osnovni podaci o firmi", "Šifra firme: 00123", "Naziv: Proba d.o.o.", "Mesto: Čačak", "Web: -",
                                 "Operater 00 - Glavni Operater", "Operater 01 - Magacioner Šarić", "Komercijalista: 2",
                                 "Robni dokumenti: UI", "Robni dokumenti: Svi", "Komercijalista: Nije dodeljen",
                                 "Izmena podataka: Zabranjena (samo čitanje)", "Izmena podataka: Dozvoljena", "Posebna ovlašćenja za eRačune",
                                 "Datum izrade: 05.03.2026. 14:07", "Ime operatera: -"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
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

TEST(OperatorPermissionsReport, NoLinksSaySoTwice)
{
    QTemporaryDir dir;
    OperatorPermissionsData data = sample();
    data.links.clear();
    const QString text = pdfText(dir, buildOperatorPermissionsPdf(data, false), "n.pdf");
    EXPECT_EQ(text.count("Nema povezanih operatera za ovu firmu."), 2) << text.toStdString();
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

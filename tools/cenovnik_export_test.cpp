// The price list's CSV and workbook as other programs read them: python's csv module and openpyxl
// (cell types and number formats), with the columns of each kind, formula-looking texts and a
// file replaced only after the new one is whole.

#include "tools/cenovnik_export.h"

#include "app/export/zuv_export_test_support.h"
#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QVariantMap standardList()
{
    return {{"SIFRA", " M"}, {"NAZIV", "Maloprodajni"}, {"VRSTA", "1"}, {"NAZ_CEN1", "VP cena"}, {"NAZ_CEN2", " MP "}, {"NAZ_CEN3", "  "}};
}

QVariantMap fullList()
{
    QVariantMap d{{"SIFRA", "D"}, {"NAZIV", "Datumski"}, {"VRSTA", "2"}};
    for (const char* suffix : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        d.insert(s("NAZ_CEN") + s(suffix), s("C") + s(suffix));
    return d;
}

QList<QVariantMap> rows()
{
    return {{{"SIFRA", "1001"}, {"NAZIV", "Mleko \"Moja kravica\""}, {"CENA1", "12.5"}, {"CENA2", "1234.5"}},
            {{"SIFRA", "=1+2"}, {"NAZIV", "@SUM(A1)"}, {"CENA1", "-3"}},
            {{"SIFRA", "1003"}, {"NAZIV", "+381 kafa"}, {"CENA2", "0"}}};
}

} // namespace

TEST(CenovnikExport, TheColumnsFollowTheKindAndTheNamedPrices)
{
    EXPECT_EQ(cenovnikOutputFields(standardList()), (QStringList{"SIFRA", "NAZIV", "CENA1", "CENA2"}));
    EXPECT_EQ(cenovnikOutputHeaders(standardList()), (QStringList{s("Šifra robe"), s("Naziv robe"), s("VP cena"), s(" MP ")}));
    EXPECT_EQ(cenovnikOutputTitle(standardList()), s("Cenovnik (M) - Maloprodajni"));
    QStringList wide{"SIFRA", "NAZIV", "OPIS", "DATUM", "CENA1", "CENA2", "CENA3", "CENA4", "CENA5", "CENA6", "CENA7", "CENA8", "CENA9", "CENA0"};
    EXPECT_EQ(cenovnikOutputFields(fullList()), wide);
    QVariantMap partners = fullList();
    partners["VRSTA"] = "3";
    wide.removeAt(3);
    EXPECT_EQ(cenovnikOutputFields(partners), wide);

    const QList<QStringList> printed = cenovnikOutputRows(cenovnikOutputFields(standardList()), rows());
    EXPECT_EQ(printed[0], (QStringList{"1001", s("Mleko \"Moja kravica\""), "12.50", s("1 234.50")}));
    EXPECT_EQ(printed[2][2], QString()) << "a missing price prints empty";
}

TEST(CenovnikExport, TheCsvIsReadBackByPythonWithFormulaTextsMadeInert)
{
    const QByteArray csv = buildCenovnikCsv(cenovnikOutputHeaders(standardList()), cenovnikOutputFields(standardList()), rows());
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.endsWith("\r\n"));
    EXPECT_TRUE(csv.contains("\"Mleko \"\"Moja kravica\"\"\""));
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, s("c.csv"), csv);
    const QString read = test::runTool(test::systemPython(),
                                       {s("-c"), s("import csv,sys,json\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', "
                                                   "newline=''), delimiter=';')), ensure_ascii=False))"),
                                        path});
    EXPECT_EQ(read.trimmed(), s(R"x([["Šifra robe", "Naziv robe", "VP cena", " MP "], ["1001", "Mleko \"Moja kravica\"", "12.5", "1234.5"], )x"
                                R"x(["'=1+2", "'@SUM(A1)", "-3", ""], ["1003", "'+381 kafa", "", "0"]])x"));
}

TEST(CenovnikExport, TheWorkbookHasNumericPricesWithTwoDecimalsAndTextsElsewhere)
{
    const QByteArray xlsx = buildCenovnikXlsx(cenovnikOutputHeaders(standardList()), cenovnikOutputFields(standardList()), rows());
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, s("c.xlsx"), xlsx);
    const QString read = test::runTool(test::systemPython(), {s("-c"), s(R"(import openpyxl,sys
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    print('|'.join('%s:%s:%s' % (c.data_type, c.value, c.number_format if c.data_type == 'n' else '') for c in row))
)"), path});
    EXPECT_EQ(read.toStdString(), std::string("s:Šifra robe:|s:Naziv robe:|s:VP cena:|s: MP :\n"
                      "s:1001:|s:Mleko \"Moja kravica\":|n:12.5:#,##0.00|n:1234.5:#,##0.00\n"
                      "s:=1+2:|s:@SUM(A1):|n:-3.0:#,##0.00|n:0.0:#,##0.00\n"
                      "s:1003:|s:+381 kafa:|n:0.0:#,##0.00|n:0.0:#,##0.00\n"));

    QList<QVariantMap> bad = rows();
    bad[1]["CENA2"] = "12,5";
    try {
        buildCenovnikXlsx(cenovnikOutputHeaders(standardList()), cenovnikOutputFields(standardList()), bad);
        FAIL() << "a price that is no number was written";
    } catch (const AppError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), s("Cena 12,5 artikla =1+2 nije broj."));
    }
}

TEST(CenovnikExport, TheFileGetsItsExtensionAndIsReplacedWhole)
{
    struct
    {
        const char* chosen;
        const char* extension;
        const char* path;
    } cases[] = {{"/t/cene", "xlsx", "/t/cene.xlsx"}, {"/t/CENE.XLSX", "xlsx", "/t/CENE.XLSX"}, {"/t/cene.xlsx", "csv", "/t/cene.xlsx.csv"}};
    for (const auto& c : cases)
        EXPECT_EQ(cenovnikExportPath(s(c.chosen), s(c.extension)), s(c.path));

    QTemporaryDir dir;
    const QString path = dir.filePath(s("c.csv"));
    EXPECT_EQ(writeCenovnikExport(path, "old"), QString());
    EXPECT_EQ(writeCenovnikExport(path, "new"), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new"));
    EXPECT_FALSE(writeCenovnikExport(dir.filePath(s("missing/c.csv")), "x").isEmpty());
}

TEST(CenovnikExport, TheWidestListPrintsInTwoSectionsWithPagesCountedThrough)
{
    EXPECT_EQ(cenovnikPdfGroups(2), (QList<QList<int>>{{0, 1}}));
    EXPECT_EQ(cenovnikPdfGroups(14), (QList<QList<int>>{{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 8, 9, 10, 11, 12, 13}}));

    const QVariantMap def = fullList();
    QList<QVariantMap> many;
    for (int i = 0; i < 60; ++i) {
        QVariantMap r{{"SIFRA", QString::number(1000 + i)}, {"NAZIV", s("Šećer kristal")}, {"OPIS", s("Džak")}, {"DATUM", "2026-01-01"}};
        r.insert("CENA1", "1234.5");
        r.insert("CENA0", "7");
        many << r;
    }
    const QStringList fields = cenovnikOutputFields(def);
    const QByteArray pdf = buildCenovnikPdf(cenovnikOutputTitle(def), fields, cenovnikOutputHeaders(def), cenovnikOutputRows(fields, many));
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, s("c.pdf"), pdf);
    const QString text = test::runTool(s("pdftotext"), {s("-layout"), path, s("-")});
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 4) << text.toStdString();
    EXPECT_TRUE(pages.first().contains(s("Cenovnik (D) - Datumski")));
    EXPECT_TRUE(pages.first().contains(s("1 234.50")));
    EXPECT_TRUE(pages.first().contains(s("C4")));
    EXPECT_FALSE(pages.first().contains(s("C5")));
    EXPECT_TRUE(pages.last().contains(s("C0")));
    EXPECT_TRUE(pages.last().contains(s("7.00")));
    EXPECT_TRUE(pages.last().contains(s("Strana %1").arg(pages.size())));
}

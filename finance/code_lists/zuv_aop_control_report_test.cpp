// The control report of a form as a PDF that qpdf accepts and whose text pdftotext reads back.

#include "finance/code_lists/zuv_aop_control_report.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Checks the PDF's structure with qpdf and returns its text; a picture name also saves an image.
// It uses EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions that return
// void.
QString pdfText(const QByteArray& pdf, const QString& picture = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kontrola.pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing flushes the buffered bytes, without which the programs below could read a short
    // file.
    f.close();
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", path});
    EXPECT_TRUE(qpdf.waitForFinished(30000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    if (!picture.isEmpty()) {
        // The first page as a picture for review, beside the screens' screenshots.
        QDir().mkpath(test::buildDir() + "/screenshots");
        QProcess png;
        // With -singlefile pdftoppm writes one page and adds no page number to the given name.
        png.start("pdftoppm", {"-png", "-r", "70", "-singlefile", path, test::buildDir() + "/screenshots/" + picture});
        EXPECT_TRUE(png.waitForFinished(30000));
    }
    QProcess text;
    // The final "-" sends the text to standard output, and -layout keeps the cells of a table row
    // side by side.
    text.start("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(text.waitForFinished(30000));
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

TEST(AopControlReport, TheFailedRuleIsInThePdf)
{
    // The two sums differ, 300 against 280, so the rule AOP 0010 = AOP 0030 fails and gives the
    // single result expected below.
    const QJsonArray rows{QJsonObject{{"tip", ""}, {"sifra", "BS"}},
                          QJsonObject{{"tip", "*"}, {"sifra", "BS0010- "}, {"cena1", "300"}},
                          QJsonObject{{"tip", "*"}, {"sifra", "BS0030- "}, {"cena1", "280"}}};
    aop::ZuvAopFormats formats(rows, "BS:0001-0999 -> {'1$:-'}");
    formats.initialize();
    const auto results = formats.check("Br.pravila: 2\nAOP: AOP 0010 = AOP 0030\nKomentar: Aktiva jednaka pasivi\nOdgovor: Stop\n");
    // An ASSERT, since the PDF checks that follow mean nothing without that one result.
    ASSERT_EQ(results.size(), 1);
    const QString text = pdfText(aopControlPdf("BS", "Bilans stanja", results), "aop_control_pdf");
    EXPECT_TRUE(text.contains("Kontrola AOP (BS: Bilans stanja)")) << text.toStdString();
    EXPECT_TRUE(text.contains("AOP 0010 = AOP 0030"));
    EXPECT_TRUE(text.contains("Aktiva jednaka pasivi"));
    EXPECT_TRUE(text.contains("Stop"));
    EXPECT_EQ(aopControlFileName("BS"), "Kontrola_AOP_BS.pdf");
}

TEST(AopControlReport, AFormWhoseRulesAllHold)
{
    // An empty result list still gives a table, so the reader sees a statement that the control
    // passed and not a blank page.
    EXPECT_EQ(aopControlRows({}), (QList<QStringList>{{"", "Ispravno", "Logička i numerička kontrola ispravna", "", "", ""}}));
    const QString text = pdfText(aopControlPdf("BU", "Bilans uspeha", {}));
    EXPECT_TRUE(text.contains("Ispravno"));
}

// The test firm of testdata/vat: its snapshot through the input, the calculation and the result's
// DBF, against the figures worked out by hand beside it (which check.py works out again with
// exact decimals and reads back from the DBF).

#include "vat/engine/pdv_calculation.h"

#include "legacy/layout/zuv_pdf_test_tools.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_legacy_reports.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

// Gives an empty text when the file can't be opened, so a missing fixture shows up at the caller:
// the snapshot is asserted for it, and a missing CSV gives no rows, which the size checks meet.
QString fixture(const QString& name)
{
    QFile file(test::sourceDir() + QStringLiteral("/testdata/vat/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The rows of a CSV file of the fixture, without its header.
std::vector<QStringList> csv(const QString& name)
{
    std::vector<QStringList> rows;
    // SkipEmptyParts drops the empty piece behind the last line end. The split at commas below
    // knows no quoting, so a field of these files must not hold a comma.
    const QStringList lines = fixture(name).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.push_back(lines[i].split(QLatin1Char(',')));
    return rows;
}

// A value as the hand figures write it: texts trimmed, amounts with two decimals.
QString written(const ZuvValue& value, bool money)
{
    if (!value.isNumber())
        return zuvDisplayText(value).trimmed();
    if (!money)
        return value.number().toString();
    // Pads to two decimals: "513.2" has its point at 3 and is filled to width 6, "513.20"; "1500"
    // has no point and gets ".00".
    const QString text = value.number().round(2).toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text + QStringLiteral(".00") : text.leftJustified(point + 3, QLatin1Char('0'));
}

} // namespace

TEST(PdvTestFirm, TheCalculationGivesTheHandFiguresExactly)
{
    const QString snapshot = fixture(QStringLiteral("snapshot.json"));
    ASSERT_FALSE(snapshot.isEmpty());
    const PdvInput input(zuvParseJson(snapshot.toUtf8()).map());
    // The same store serves twice: the calculation reads its programs from it through PdvSources,
    // and the print program is added to it later for the reports.
    auto sources = std::make_shared<MemorySources>();
    for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO"})
        sources->files.insert(QString::fromLatin1(name), fixture(QString::fromLatin1(name)));
    QTemporaryDir folder;
    PdvCalculationInput in;
    in.tables = input.tables;
    in.emptyRecords = input.emptyRecords;
    in.variables = {{QStringLiteral("I_DOD"), ZuvValue(QDate(2025, 3, 1))}, {QStringLiteral("I_DDO"), ZuvValue(QDate(2025, 3, 31))}};
    in.configFile = QStringLiteral("PDV.INI");
    in.popdvIni = fixture(QStringLiteral("POPDV.INI"));
    in.sources = std::make_shared<PdvSources>(sources);
    in.tempFolder = folder.path();
    // Must come before the move of `in`. The vector holds its records by pointer, so the figures
    // the run writes into the ledger can be read here afterwards.
    const std::vector<ZuvRecord> glk = in.tables.value(QStringLiteral("GLK"));
    PdvCalculation calculation(std::move(in));
    const PdvCalculationResult result = calculation.run();

    const std::vector<QStringList> rows = csv(QStringLiteral("expected_result.csv"));
    ASSERT_EQ(result.rows().size(), rows.size());
    // The names stand in the order of the CSV's columns; from index 5 on they are compared as
    // amounts.
    const QStringList columns = {"TIP", "RBR", "NALOG", "STAVKA", "POPDV_STAV", "OSNOVICA", "STOPA", "POREZ"};
    for (size_t i = 0; i < rows.size(); ++i) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const ZuvValue value = *result.rows()[i]->find(columns[c]);
            EXPECT_EQ(written(value, c >= 5), rows[i][c]) << "row " << i + 1 << " " << columns[c].toStdString();
            // written() rounds to two decimals, so 333.334 would print as 333.33 and pass the line
            // above; comparing the numbers themselves tells the two apart.
            if (c >= 5) // exact, not merely printed alike
                EXPECT_EQ(value.number().compareTo(ZuvNumber::parse(rows[i][c])), 0);
        }
    }
    const std::vector<QStringList> ledger = csv(QStringLiteral("expected_glk.csv"));
    ASSERT_EQ(glk.size(), ledger.size());
    // Column 1 of expected_glk.csv is not compared.
    for (size_t i = 0; i < ledger.size(); ++i) {
        EXPECT_EQ(zuvDisplayText(*glk[i]->find(u"NALOG")), ledger[i][0]);
        EXPECT_EQ(glk[i]->find(u"IOS_DUG")->number().compareTo(ZuvNumber::parse(ledger[i][2])), 0) << i;
        EXPECT_EQ(glk[i]->find(u"OSN_POR")->number().compareTo(ZuvNumber::parse(ledger[i][3])), 0) << i;
        EXPECT_EQ(glk[i]->find(u"POPDV_STAV")->text(), ledger[i][4]) << i;
    }
    EXPECT_TRUE(calculation.diagnostics().contains(QStringLiteral("PDV ukupno: 513.26")));
    EXPECT_TRUE(calculation.diagnostics().contains(QStringLiteral("PDV parametri: 0")));

    // The DBF: python3-dbf reads the same figures from it, and sha256sum of the file is the
    // calculation's hash.
    const QByteArray bytes = result.dbf();
    const QString path = folder.path() + QStringLiteral("/PDV_RESULT.dbf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out what QFile still buffers; the two tools below open the file by its path
    // and could otherwise read it short.
    out.close();
    const test::PdfToolResult check =
        test::runPdfTool(QStringLiteral("/usr/bin/python3"), {test::sourceDir() + QStringLiteral("/testdata/vat/check.py"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("ok"));
    // sha256sum prints the hash, blanks and the path, so the part before the first blank is the
    // hash, in lower-case hex as toHex() gives it.
    const test::PdfToolResult sum = test::runPdfTool(QStringLiteral("sha256sum"), {path});
    EXPECT_EQ(sum.output.section(QLatin1Char(' '), 0, 0),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

    // The POPDV form of the result, printed by the firm's print program.
    sources->files.insert(QStringLiteral("PDV_POPO.FRP"), fixture(QStringLiteral("PDV_POPO.FRP")));
    // The lookup by name throws, so a report that asks it for something ends the test with that
    // name. The period is the calculation's.
    PdvLegacyReports reports({sources, [](const QString& name) -> QString { throw ZuvError(QStringLiteral("Nema ") + name); },
                              {{QStringLiteral("I_DOD"), ZuvValue(QDate(2025, 3, 1))}, {QStringLiteral("I_DDO"), ZuvValue(QDate(2025, 3, 31))}},
                              [](const QStringList&) { return 0; }, [] { return false; }});
    const test::PdfFile pdf(reports.render(result));
    EXPECT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    const QString text = pdf.text();
    // 513,26 is the total that the diagnostics show as 513.26, here with a decimal comma; 333.33
    // keeps its point on the same form.
    for (const char* figure : {"POPDV ispitne firme", "333.33", "-100", "Ukupno:", "2.991,21", "513,26"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(figure))) << figure << "\n" << text.toStdString();
    pdf.savePagePng(1, QStringLiteral("vat_test_firm_popdv"));
}

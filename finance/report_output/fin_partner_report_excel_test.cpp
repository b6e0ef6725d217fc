// The partner report workbook as a spreadsheet program reads it: number cells and their formats per
// column, dates as dd.mm.yyyy, texts escaped and kept, the totals and summary rows.

#include "finance/report_output/fin_partner_report_excel.h"

#include "app/export/zuv_export_test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Text that does not parse as a JSON array gives an empty array and no failure, so a typing slip
// in the test data shows up only in the later comparisons.
QJsonArray jsonArray(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

// An absent entry gives empty bytes, so the content checks on it fail instead of reading something
// invalid.
QByteArray entryOf(const QByteArray& xlsx, const QString& name)
{
    for (const auto& [entry, content] : test::zipEntries(xlsx))
        if (entry == name)
            return content;
    return {};
}

// Runs the given Python lines against the workbook, with wb and ws already set to the workbook and
// its active sheet, and returns what they print without the last line break.
QString readBack(const QByteArray& xlsx, const char* lines)
{
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("p.xlsx"), xlsx);
    const QString script = QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.active\n")
                           + QString::fromUtf8(lines);
    // Starts as a failure code, so only a reported exit code of 0 passes; the tool's error output
    // is shown otherwise.
    int code = -1;
    QString errors;
    const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    return out.trimmed();
}

TEST(FinPartnerExcel, WritesNumbersDatesAndTextsAsTheColumnsSay)
{
    // The columns cover the ways a format is chosen: decimals as a number, none at all, as text
    // beyond the range ("12") and negative. "datum_dok" is a date through its key alone, "rok"
    // through its flag.
    const QJsonArray columns = jsonArray(R"([
        {"key": "sifra", "title": "2040"},
        {"key": "naziv", "title": "Naziv"},
        {"key": "iznos", "title": "Iznos", "numeric": true, "decimals": 2},
        {"key": "saldo", "title": "Saldo", "numeric": true},
        {"key": "kom", "title": "Komada", "numeric": true, "decimals": "12"},
        {"key": "proc", "title": "%", "numeric": true, "decimals": -1},
        {"key": "datum_dok", "title": "Datum"},
        {"key": "rok", "title": "Rok", "date": true}
    ])");
    // Values that must not become numbers stand in numeric columns: "NaN", "1,5", "0x10" and
    // "Infinity". The second row has no "kom", and both "rok" dates are expected as empty texts.
    const QJsonArray rows = jsonArray(R"([
        {"sifra": "00012", "naziv": " A & B <d.o.o.> \"x\" 'y' ", "iznos": "1234.5", "saldo": "-10.00", "kom": 3,
         "proc": "NaN", "datum_dok": "2026-03-05", "rok": "01.01.1901"},
        {"sifra": "7", "naziv": "Bez iznosa", "iznos": "1,5", "saldo": "0x10", "proc": "Infinity",
         "datum_dok": "nije datum", "rok": "0000-00-00"}
    ])");
    // Totals name just two of the eight columns; the other six must come out as empty texts.
    const QJsonObject totals{{QStringLiteral("naziv"), QStringLiteral("UKUPNO")}, {QStringLiteral("iznos"), QStringLiteral("1234.50")}};
    const QJsonArray summary = jsonArray(R"([{"title": "Broj partnera", "value": 10}, {"title": "Kamata", "value": "5.125", "decimals": 3}])");
    const QByteArray xlsx = finPartnerExcel(QStringLiteral("USPOREDNI PREGLED"), QStringLiteral("Demo d.o.o.\nBeograd"), columns, rows, totals, summary);

    // Three heading rows, two report rows, the totals and two summary lines make 8 rows, so
    // range(4, 9) prints everything below the column titles.
    const QString out = readBack(xlsx, R"(print(ws.title, ws.max_row, ws.freeze_panes, ws.auto_filter.ref, len(ws.merged_cells.ranges))
print(repr(ws['A1'].value), repr(ws['A2'].value), repr(ws['A3'].value), ws['A3'].data_type)
for r in range(4, 9):
    print(r, ' | '.join('%s:%s:%s' % (repr(c.value), c.data_type, c.number_format) for c in ws[r][:8]))
)");
    EXPECT_EQ(out.toStdString(),
              "Izvestaj 8 None None 0\n"
              "'USPOREDNI PREGLED' 'Demo d.o.o.\\nBeograd' '2040' s\n"
              "4 '00012':s:General | ' A & B <d.o.o.> \"x\" \\'y\\' ':s:General | 1234.5:n:#,##0.00 | -10.0:n:#,##0.00;[Red]-#,##0.00"
              " | 3:n:#,##0.000000000 | 'NaN':s:General | '05.03.2026':s:General | '':s:General\n"
              "5 '7':s:General | 'Bez iznosa':s:General | '1,5':s:General | '0x10':s:General | '':s:General"
              " | 'Infinity':s:General | 'nije datum':s:General | '':s:General\n"
              "6 '':s:General | 'UKUPNO':s:General | 1234.5:n:#,##0.00 | '':s:General | '':s:General"
              " | '':s:General | '':s:General | '':s:General\n"
              "7 'Broj partnera':s:General | 10:n:#,##0.00 | '':s:General | '':s:General | '':s:General"
              " | '':s:General | '':s:General | '':s:General\n"
              "8 'Kamata':s:General | 5.125:n:#,##0.000 | '':s:General | '':s:General | '':s:General"
              " | '':s:General | '':s:General | '':s:General");

    // The office suite reads the same workbook: the texts with their specials, the numbers in their
    // formats, the dates as texts.
    {
        QTemporaryDir dir;
        const QString csv = test::officeCsv(test::writeTemp(dir, QStringLiteral("p.xlsx"), xlsx));
        EXPECT_TRUE(csv.contains(QStringLiteral("\"00012\",\" A & B <d.o.o.> \"\"x\"\" 'y' \",\"1,234.50\",-10.00,3.000000000,\"NaN\",\"05.03.2026\",")))
            << csv.toStdString();
        EXPECT_TRUE(csv.contains(QStringLiteral(",\"UKUPNO\",\"1,234.50\","))) << csv.toStdString();
        EXPECT_TRUE(csv.contains(QStringLiteral("\"Kamata\",5.125,"))) << csv.toStdString();
    }

    // The texts as the sheet carries them: four entities, the apostrophe and the blanks kept.
    const QByteArray sheet = entryOf(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(R"(<t xml:space="preserve"> A &amp; B &lt;d.o.o.&gt; "x" 'y' </t>)")) << sheet.left(600).toStdString();
    // The number is stored as the text it came in, so "-10.00" keeps its zeros. Style 5 goes with
    // 2 decimals, 2 with none stated, and 12 with the nine decimals that "12" is limited to.
    EXPECT_TRUE(sheet.contains(R"(<c r="C4" s="5"><v>1234.5</v></c>)"));
    EXPECT_TRUE(sheet.contains(R"(<c r="D4" s="2"><v>-10.00</v></c>)"));
    EXPECT_TRUE(sheet.contains(R"(<c r="E4" s="12"><v>3</v></c>)"));
    // Column widths of -1 must leave the widths out of the sheet altogether.
    EXPECT_FALSE(sheet.contains("<cols>"));
    EXPECT_TRUE(entryOf(xlsx, QStringLiteral("xl/workbook.xml")).contains(R"(<sheet name="Izvestaj")"));
}

TEST(FinPartnerExcel, WithoutRowsHoldsTitlesHeadersAndTotals)
{
    // 53 columns go past Z twice: AA is the 27th column and holds K26, BA is the 53rd and holds
    // K52.
    QJsonArray columns;
    for (int i = 0; i < 53; ++i)
        columns.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("k%1").arg(i)}, {QStringLiteral("title"), QStringLiteral("K%1").arg(i)}});
    const QByteArray xlsx = finPartnerExcel(QStringLiteral("T"), QStringLiteral("F"), columns, {}, QJsonObject{{QStringLiteral("k52"), QStringLiteral("z")}});
    const QString out = readBack(xlsx, R"(print(ws.max_row, ws.max_column, ws['AA3'].value, ws['BA3'].value, ws['BA4'].value)
)");
    // Four rows: title, firm line, column titles and totals, with no gap where the report rows
    // would be.
    EXPECT_EQ(out, QStringLiteral("4 53 K26 K52 z"));
}

} // namespace

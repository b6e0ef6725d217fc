// The stock card's and the stock list's documents, read back as a user's other programs read them:
// the workbook's six entries with unzip order, its cells, kinds, formats and merges by openpyxl,
// the list's workbook as the headless office suite converts it to CSV,
// the PDF by qpdf, pdfinfo, pdffonts and pdftotext.

#include "goods/reports/rob_report_outputs.h"

#include "app/export/zuv_export_test_support.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Builds a card row through fromJson, the same way a row read from JSON is made. The index feeds
// the document name, the document number and the balance: movement(2) gives MP-2 and a stanje of
// "21.0". The other values are fixed, so the tests can state exact cell texts.
RobKarticaRow movement(int i, const QString& partner = QStringLiteral("Kupac"), const QString& erac = QString())
{
    // Several values are chosen to make formatting visible: dt_last is a run of fourteen digits
    // that must come out as a date and time, cena needs a thousands separator, and ruc_i has a
    // third decimal that must be rounded away.
    return RobKarticaRow::fromJson(QJsonObject{{"dokument", QStringLiteral("MP-%1").arg(i)},
                                               {"datum", "2026-03-01"},
                                               {"dt_last", "20260301101530"},
                                               {"broj_dok", QString::number(i)},
                                               {"partner", partner},
                                               {"nalog", "N1"},
                                               {"ulaz", "10.5"},
                                               {"izlaz", "0"},
                                               {"stanje", QString::number(i * 10.5, 'f', 1)},
                                               {"cena", "1234.5"},
                                               {"duguje", "12962.25"},
                                               {"potrazuje", "0"},
                                               {"saldo", "12962.25"},
                                               {"erac_invoice_id", erac},
                                               {"ruc_i", "-3.456"}});
}

// The one flag switches the change-date column and the four RUC and rabat columns together, so
// documents made from this card are either 18 or 13 columns wide.
RobKarticaOutput card(int rows, bool options)
{
    RobKarticaOutput c;
    // The order is name, tax number, street and town; the PDF test relies on it when it looks for
    // "PIB: 101234567 Bulevar 1 Beograd".
    c.firm = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("101234567"), QStringLiteral("Bulevar 1"), QStringLiteral("Beograd")};
    c.sifra = QStringLiteral("100");
    c.naziv = QStringLiteral("Brašno T-500");
    c.jm = QStringLiteral("kg");
    // This text ends the period on 31.12.2026 while datumDo below is 30.06.2026. The difference
    // shows which source a document uses: the workbook's second title must carry the June date.
    c.context = QStringLiteral("Period: 01.01.2026 — 31.12.2026  |  Magacin: svi magacini");
    c.datumOd = QDate(2026, 1, 1);
    c.datumDo = QDate(2026, 6, 30);
    c.kolonaDatumaPromene = options;
    c.rucRabat = options;
    // A fixed moment keeps the "Datum izrade" line the same on every run.
    c.madeAt = QDateTime(QDate(2026, 7, 2), QTime(9, 5));
    // Row 1 carries an ampersand and a letter outside ASCII to exercise XML escaping and encoding,
    // and row 2 carries an invoice id of three blanks. The remaining rows are plain.
    for (int i = 1; i <= rows; ++i)
        c.rows << movement(i, i == 1 ? QStringLiteral("Kupci & dobavljači") : QStringLiteral("Kupac"), i == 2 ? QStringLiteral("   ") : QString());
    // Only the third row has a real invoice id. The size check lets the smaller cards of one or
    // two rows be built without indexing past the end.
    if (rows >= 3)
        c.rows[2].eracInvoiceId = QStringLiteral("77");
    return c;
}

// The saldo argument is also used as duguje, so those two columns must have equal totals.
// Potrazuje is always 0.10, which makes its total a tenth of the row count: three rows give 0.30.
RobLagerRow article(const QString& sifra, const QString& naziv, const char* stanje, const char* saldo, qint64 brojac = 7)
{
    // The dates and the two rates matter to the fixed assets layout. The amortization rate is
    // given as a JSON string and the tax rate as a JSON number, and both must arrive as numbers in
    // the workbook.
    return RobLagerRow::fromJson(QJsonObject{{"sifra", sifra},
                                             {"naziv", naziv},
                                             {"jm", "kom"},
                                             {"ulaz", "5"},
                                             {"izlaz", "1.25"},
                                             {"stanje", stanje},
                                             {"cena", "100"},
                                             {"duguje", saldo},
                                             {"potrazuje", "0.10"},
                                             {"saldo", saldo},
                                             {"acquisition_date", "2019-05-14"},
                                             {"activation_date", "2019-06-01"},
                                             {"amortization_rate", "12.5"},
                                             {"tax_rate", 20},
                                             {"brojac", brojac}});
}

// With -c the interpreter puts the path that follows the script into sys.argv[1], which is where
// the scripts below read it.
QString python(const QString& script, const QString& path)
{
    return test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path});
}

// The final dash sends the text to standard output instead of a file, and -layout keeps a printed
// line's columns on one line of text. The tool ends each page with a form feed, which the tests
// count as pages.
QString pdfText(const QString& path)
{
    return test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Uses non-fatal expectations throughout, so one run reports a broken structure, a wrong page size
// and a missing font together.
void expectSoundLandscapePdf(const QString& path)
{
    // Starting at -1 makes the check fail if no exit code is ever stored here.
    int code = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    EXPECT_EQ(code, 0);
    const QString info = test::runTool(QStringLiteral("pdfinfo"), {path});
    // pdfinfo pads its labels with a varying number of blanks, hence the \s+. A4 is 595 by 842
    // points, so the larger number first means landscape.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts")))) << info.toStdString();
    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {path});
    // The names are searched for rather than compared, because a subset font is listed with a tag
    // in front of its name.
    for (const char* face : {"NotoSans-Regular", "NotoSans-Bold"})
        EXPECT_TRUE(fonts.contains(QString::fromLatin1(face))) << fonts.toStdString();
}

TEST(RobKarticaOutputs, ColumnsFollowTheOptions)
{
    // The five columns of difference are the change date at index 2 and the four RUC and rabat
    // columns at the end, indexes 14 to 17.
    EXPECT_EQ(robKarticaOutputHeaders(true, true).size(), 18);
    EXPECT_EQ(robKarticaOutputHeaders(false, false).size(), 13);
    EXPECT_EQ(robKarticaOutputHeaders(true, true).mid(14), (QStringList{"RUC U", "RUC I", "Rabat U", "Rabat I"}));
    const RobKarticaOutput c = card(3, true);
    const QStringList first = robKarticaOutputCells(c.rows[0], true, true);
    EXPECT_EQ(first[1], QStringLiteral("01.03.2026"));
    EXPECT_EQ(first[2], QStringLiteral("01.03.2026 10:15:30")); // the line break becomes a space
    EXPECT_EQ(first[3], QStringLiteral("10,500"));
    EXPECT_EQ(first[6], QStringLiteral("1.234,50"));
    // The source value is -3.456, so this covers both the rounding to two decimals and the minus
    // sign.
    EXPECT_EQ(first[15], QStringLiteral("-3,46"));
    // With both options off, index 12 is the last of the 13 columns. It holds "PDF" for a row with
    // an invoice id and stays empty otherwise.
    EXPECT_EQ(robKarticaOutputCells(c.rows[1], false, false)[12], QString()); // an id of blanks links nothing
    EXPECT_EQ(robKarticaOutputCells(c.rows[2], false, false)[12], QStringLiteral("PDF"));
    // A value that is not in the fourteen-digit form is handed back unchanged instead of being
    // blanked.
    EXPECT_EQ(robFormatDtLast(QStringLiteral("2026-03-01")), QStringLiteral("2026-03-01"));
    EXPECT_EQ(robKarticaBaseName(QStringLiteral("100"), QStringLiteral("2026")), QStringLiteral("Kartica_robe_100_2026"));
}

TEST(RobKarticaOutputs, TheWorkbookHoldsTitlesHeaderAndTheScreensTexts)
{
    const QByteArray xlsx = robKarticaXlsx(card(3, true));
    QStringList names;
    QByteArray sheet;
    // The names are gathered in the order the entries are returned, so the list comparison below
    // checks their order as well as their presence.
    for (const auto& [name, content] : test::zipEntries(xlsx)) {
        names << name;
        if (name == u"xl/worksheets/sheet1.xml")
            sheet = content;
    }
    EXPECT_EQ(names, (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                  "xl/worksheets/sheet1.xml"}));
    // Looks at the raw XML, since openpyxl would already have turned the entity back into an
    // ampersand. The searched text stops before the first letter outside ASCII.
    EXPECT_TRUE(sheet.contains("Kupci &amp; dobavlja")) << sheet.left(400).toStdString();
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("kartica.xlsx"), xlsx);
    // Rows 1 and 2 are the titles, row 3 is blank, row 4 is the header and row 5 the first
    // movement. With all 18 columns, L is the partner, D the received quantity and C the change
    // date.
    const QString out = python(QStringLiteral("import openpyxl,sys\n"
                                              "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                              "print(ws.title, ws.max_column)\n"
                                              "print(ws['A1'].value, ws['A1'].font.b)\n"
                                              "print(ws['A2'].value)\n"
                                              "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
                                              "print(ws['A3'].value, ws['A4'].value, ws['R4'].value, ws['A4'].font.b)\n"
                                              "print(ws['L5'].value, repr(ws['D5'].value), ws['C5'].value)\n"
                                              "print(ws.freeze_panes, ws.auto_filter.ref, ws.column_dimensions['A'].width)\n"),
                               path);
    // The quotes around '10,500' come from repr and prove that the quantity is a text cell, not a
    // number. The two None values on the last line say that no panes are frozen and no filter is
    // set.
    EXPECT_EQ(out.toStdString(), QString::fromUtf8("Kartica robe 18\n"
                                                   "KARTICA ROBE True\n"
                                                   "100 — Brašno T-500 | 01.01.2026 - 30.06.2026\n"
                                                   "['A1:R1', 'A2:R2']\n"
                                                   "None Dokument Rabat I True\n"
                                                   "Kupci & dobavljači '10,500' 01.03.2026 10:15:30\n"
                                                   "None None 18.0\n")
                                     .toStdString());
    // Without the options the sheet ends at column M.
    const QString narrow = python(QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                 "print(ws.max_column, sorted(str(m) for m in ws.merged_cells.ranges))\n"),
                                  test::writeTemp(dir, QStringLiteral("narrow.xlsx"), robKarticaXlsx(card(2, false))));
    // M is the thirteenth letter, so both title merges must shrink with the column count and not
    // stay at R.
    EXPECT_EQ(narrow.toStdString(), "13 ['A1:M1', 'A2:M2']\n");
}

// The card's workbook holds texts only: its styles are the regular and the bold text and nothing
// more, titles and header bold, every body cell plain; the document and date columns are 18 wide,
// the rest 14, as two spans.
TEST(RobKarticaOutputs, TheWorkbookHasTheTwoTextStylesAndTwoColumnSpans)
{
    // Ties the option flag to the last column's letter and to the exact column XML expected for
    // it.
    struct Case
    {
        bool options;
        const char* lastColumn;
        const char* cols;
    };
    // The second span's max is the column count, 18 for R and 13 for M; only that number differs
    // between the two expected texts.
    for (const Case& c : {Case{true, "R", "<cols><col min=\"1\" max=\"2\" width=\"18\" customWidth=\"1\"/><col min=\"3\" max=\"18\" width=\"14\" customWidth=\"1\"/></cols>"},
                          Case{false, "M", "<cols><col min=\"1\" max=\"2\" width=\"18\" customWidth=\"1\"/><col min=\"3\" max=\"13\" width=\"14\" customWidth=\"1\"/></cols>"}}) {
        // Adds the last column's letter to a failure message, which tells the two passes apart.
        SCOPED_TRACE(c.lastColumn);
        QByteArray styles;
        QByteArray sheet;
        for (const auto& [name, content] : test::zipEntries(robKarticaXlsx(card(3, c.options)))) {
            if (name == u"xl/styles.xml")
                styles = content;
            if (name == u"xl/worksheets/sheet1.xml")
                sheet = content;
        }
        // The whole part is compared, so any additional font, fill or cell format fails here. The
        // position inside cellXfs is what a cell's s attribute refers to: 0 is plain and 1 is
        // bold.
        EXPECT_EQ(styles.toStdString(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>"
                  "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                  "<borders count=\"1\"><border/></borders>"
                  "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
                  "<cellXfs count=\"2\"><xf/><xf fontId=\"1\" applyFont=\"1\"/></cellXfs>"
                  "</styleSheet>");
        EXPECT_TRUE(sheet.contains(c.cols)) << sheet.left(600).toStdString();
        // The blank after "<col" keeps the enclosing <cols> element out of the count.
        EXPECT_EQ(sheet.count("<col "), 2);
        // Each cell's row and style: rows 1, 2 and 4 bold, the body plain.
        const QRegularExpression cellPattern(QStringLiteral("<c r=\"([A-Z]+)(\\d+)\"[^>]*\\bs=\"(\\d+)\""));
        // Collects the distinct style numbers used in each row. The pattern captures the column
        // letters, the row number and the style, so only cells with an explicit s attribute are
        // seen.
        QMap<int, QSet<QString>> stylesByRow;
        for (const QRegularExpressionMatch& m : cellPattern.globalMatch(QString::fromUtf8(sheet)))
            stylesByRow[m.captured(2).toInt()].insert(m.captured(3));
        // Row 3 is missing because the blank line holds no such cells, and 5 to 7 are the three
        // movements. QMap returns its keys in ascending order, so the list can be compared
        // directly.
        EXPECT_EQ(stylesByRow.keys(), (QList<int>{1, 2, 4, 5, 6, 7}));
        // Equality with a set of one element means that no cell in the row uses another style.
        for (const int row : {1, 2, 4})
            EXPECT_EQ(stylesByRow.value(row), QSet<QString>{QStringLiteral("1")}) << row;
        for (const int row : {5, 6, 7})
            EXPECT_EQ(stylesByRow.value(row), QSet<QString>{QStringLiteral("0")}) << row;
        EXPECT_TRUE(sheet.contains(QByteArray("<mergeCell ref=\"A1:") + c.lastColumn + "1\"/>"));
    }
}

TEST(RobKarticaOutputs, ThePdfIsA4LandscapeWithArticleContextAndCountedPages)
{
    QTemporaryDir dir;
    // 400 movements are enough to need several pages, which the page numbering and repeated header
    // checks depend on.
    const QString path = test::writeTemp(dir, QStringLiteral("kartica.pdf"), robKarticaPdf(card(400, false)));
    expectSoundLandscapePdf(path);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("KARTICA ROBE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Demo Trgovina d.o.o.")));
    EXPECT_TRUE(text.contains(QStringLiteral("PIB: 101234567 Bulevar 1 Beograd")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Artikal: 100 — Brašno T-500 J.M.: kg"))) << text.left(800).toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Magacin: svi magacini")));
    // The last movement must be printed, so rows lost at a page break or at the end of the table
    // would show.
    EXPECT_TRUE(text.contains(QStringLiteral("MP-400")));
    const int pages = int(text.count(u'\f'));
    // Fatal on purpose: with a single page, the first-page and last-page checks below would look
    // for the same text.
    ASSERT_GT(pages, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Strana 1/%1").arg(pages)));
    // arg replaces every %1, so with 12 pages this looks for "Strana 12/12".
    EXPECT_TRUE(text.contains(QStringLiteral("Strana %1/%1").arg(pages)));
    // An exact count means that the stamp is printed once on each page, neither missing from one
    // nor doubled on another.
    EXPECT_EQ(text.count(QStringLiteral("Datum izrade: 02.07.2026 09:05")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Dokument")), pages); // the header row on every page
    EXPECT_FALSE(text.contains(QStringLiteral("UKUPNO")));    // the card's documents have no totals row

    // Without an article name the dash must disappear too, leaving the code followed directly by
    // the unit of measure.
    RobKarticaOutput unnamed = card(1, true);
    unnamed.naziv.clear();
    const QString bare = pdfText(test::writeTemp(dir, QStringLiteral("bare.pdf"), robKarticaPdf(unnamed)));
    // pdftotext gives the line's run of blanks as one; the text itself is checked in its cells above.
    EXPECT_TRUE(bare.contains(QStringLiteral("Artikal: 100 J.M.: kg"))) << bare.left(600).toStdString();
    // This card was built with the options on, so the additional columns must reach the PDF as
    // well as the workbook.
    EXPECT_TRUE(bare.contains(QStringLiteral("RUC U")));
}

TEST(RobLagerOutputs, TheWorkbookHasNumberCellsAndTheTotalsOfEveryLoadedRow)
{
    // The codes are given as 3, 1, 2 on purpose out of order. The checks below find the first
    // article in row 5 and the third in row 7, so the writer has to keep the order it is given.
    const QList<RobLagerRow> rows{article(QStringLiteral("3"), QStringLiteral("Čaj & med \"A\" 'b'"), "3.75", "0.10"),
                                  article(QStringLiteral("1"), QStringLiteral("Šećer"), "-2", "0.20"),
                                  article(QStringLiteral("2"), QStringLiteral("Brašno"), "1234567.5", "0.30")};
    QTemporaryDir dir;
    // These flags give the stock list with Brojač as its eleventh column, K. The call further
    // down, with both flags reversed, gives the fixed assets layout.
    const QString normal = test::writeTemp(dir, QStringLiteral("lager.xlsx"),
                                           robLagerXlsx(false, true, QStringLiteral("Demo Trgovina"), QStringLiteral("01.01.2026 - 31.12.2026"), rows));
    const QString out = python(QStringLiteral("import openpyxl,sys\n"
                                              "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                              "print(ws.title, ws.max_column, ws.max_row)\n"
                                              "print(ws['A1'].value, '|', ws['A2'].value)\n"
                                              "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
                                              "print(ws['A4'].value, ws['K4'].value, ws['A4'].font.b)\n"
                                              "print(ws['B5'].value)\n"
                                              "print(repr(ws['F5'].value), ws['F5'].number_format, repr(ws['J6'].value), ws['J6'].number_format)\n"
                                              "print(repr(ws['K5'].value), ws['K5'].number_format)\n"
                                              "print(ws['A8'].value, repr(ws['H8'].value), repr(ws['I8'].value), repr(ws['J8'].value), repr(ws['F8'].value), repr(ws['K8'].value))\n"
                                              "print([c.width for k,c in sorted(ws.column_dimensions.items())][:3])\n"),
                               normal);
    // Eight rows are the four above the body, three articles and the totals. The sums must be
    // exact decimals: adding 0.1, 0.2 and 0.3 as doubles gives 0.6000000000000001, which repr
    // would reveal. Quantities and Brojač are not totalled and hold empty texts.
    EXPECT_EQ(out.toStdString(), QString::fromUtf8("Lager lista 11 8\n"
                                                   "LAGER LISTA | Demo Trgovina | 01.01.2026 - 31.12.2026\n"
                                                   "['A1:K1', 'A2:K2']\n"
                                                   "Artikal Brojač True\n"
                                                   "Čaj & med \"A\" 'b'\n"
                                                   "3.75 #,##0.000 0.2 #,##0.00;[Red]-#,##0.00\n"
                                                   "7 #,##0\n"
                                                   "UKUPNO 0.6 0.3 0.6 '' ''\n"
                                                   "[16.0, 45.0, 14.0]\n")
                                     .toStdString());

    const QString assets = test::writeTemp(dir, QStringLiteral("sredstva.xlsx"),
                                           robLagerXlsx(true, false, QStringLiteral("Demo"), QStringLiteral("01.01.2026 - 31.12.2026"), rows));
    // In this layout the quantity on hand moves from F to H, the rates stand in F and G, and the
    // date in D is a formatted text rather than a date value.
    const QString out2 = python(QStringLiteral("import openpyxl,sys\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "print(ws.title, ws.max_column, ws['A1'].value)\n"
                                               "print(repr(ws['D5'].value), repr(ws['F5'].value), repr(ws['G5'].value), repr(ws['H7'].value))\n"
                                               "print(ws['F5'].number_format, '|', ws['G5'].number_format, '|', ws['H7'].number_format)\n"),
                                assets);
    // The two rates in the rate format, "12.50 %"; the quantity with three decimals.
    EXPECT_EQ(out2.toStdString(), QString::fromUtf8("Osnovna sredstva 11 LISTA OSNOVNIH SREDSTAVA\n"
                                                    "'14.05.2019' 12.5 20 1234567.5\n"
                                                    "0.00\" %\" | 0.00\" %\" | #,##0.000\n")
                                      .toStdString());
}

// The office suite reads the list's workbook as the screen shows it: the titles, the texts with
// their specials, the quantities with three decimals, the amounts with two, the totals last.
TEST(RobLagerOutputs, TheOfficeSuiteReadsTheWorkbook)
{
    const QList<RobLagerRow> rows{article(QStringLiteral("3"), QStringLiteral("Čaj & med \"A\" 'b'"), "3.75", "0.10"),
                                  article(QStringLiteral("2"), QStringLiteral("Brašno"), "1234567.5", "1234.5")};
    QTemporaryDir dir;
    const QString csv = test::officeCsv(test::writeTemp(
        dir, QStringLiteral("lager.xlsx"), robLagerXlsx(false, true, QStringLiteral("Demo Trgovina"), QStringLiteral("01.01.2026 - 31.12.2026"), rows)));
    // Stops here when the conversion yields nothing, so the long line comparison below does not
    // hide the real cause.
    ASSERT_FALSE(csv.isEmpty()) << "soffice gave no CSV";
    // Only lines without a single character are skipped. The blank third row of the sheet
    // survives, because it is exported as ten commas.
    QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    // Strips carriage returns so the comparison does not depend on the line endings of the export.
    for (QString& line : lines)
        line.remove(u'\r');
    // Numbers appear as formatted, so those with a thousands separator are quoted because they
    // contain the CSV's own delimiter. The totals are 0.10 + 1234.50 = 1,234.60 and twice 0.10 =
    // 0.20.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\"LAGER LISTA\",,,,,,,,,,"),
                                  QStringLiteral("\"Demo Trgovina | 01.01.2026 - 31.12.2026\",,,,,,,,,,"),
                                  QStringLiteral(",,,,,,,,,,"),
                                  QString::fromUtf8("\"Artikal\",\"Naziv\",\"J.M.\",\"Ulaz\",\"Izlaz\",\"Stanje\",\"Cena\",\"Duguje\",\"Potražuje\",\"Saldo\",\"Brojač\""),
                                  QString::fromUtf8("\"3\",\"Čaj & med \"\"A\"\" 'b'\",\"kom\",5.000,1.250,3.750,100.00,0.10,0.10,0.10,7"),
                                  QString::fromUtf8("\"2\",\"Brašno\",\"kom\",5.000,1.250,\"1,234,567.500\",100.00,\"1,234.50\",0.10,\"1,234.50\",7"),
                                  QStringLiteral("\"UKUPNO\",,,,,,,\"1,234.60\",0.20,\"1,234.60\",")}))
        << csv.toStdString();
}

TEST(RobLagerOutputs, ThePdfEndsWithTheTotalsOverAllRows)
{
    RobLagerOutput list;
    list.firm = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("101234567"), QStringLiteral("Bulevar 1"), QStringLiteral("Beograd")};
    list.context = QStringLiteral("Period: 01.01.2026 — 31.12.2026  |  Magacin: svi magacini");
    list.madeAt = QDateTime(QDate(2026, 7, 2), QTime(14, 30));
    // The code is padded to four digits, so index 7 becomes A0007 and the last one, 299, becomes
    // A0299, which is looked for at the end.
    for (int i = 0; i < 300; ++i)
        list.rows << article(QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("Artikal %1").arg(i), "1", "0.10");
    const QList<QStringList> body = robLagerPdfRows(list);
    // 300 articles and one totals row. The check is fatal because the next lines take the first
    // and last elements.
    ASSERT_EQ(body.size(), 301);
    // 300 times 0.10 is 30.00 in each amount column. The row has ten cells, as the PDF has no
    // Brojač column, and the quantity and price cells stay empty.
    EXPECT_EQ(body.last(), (QStringList{"UKUPNO", "", "", "", "", "", "", "30,00", "30,00", "30,00"}));
    EXPECT_EQ(body.first()[4], QStringLiteral("1,250"));

    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("lager.pdf"), robLagerPdf(list));
    expectSoundLandscapePdf(path);
    const QString text = pdfText(path);
    const int pages = int(text.count(u'\f'));
    ASSERT_GT(pages, 1);
    // The title, like the header row checked next, is printed exactly once on each page.
    EXPECT_EQ(text.count(QStringLiteral("LAGER LISTA")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Potražuje")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Strana %1/%1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Datum izrade: 02.07.2026 14:30")));
    // section counts from zero and the last form feed is followed by one more, empty section, so
    // pages - 1 is the last real page. The totals must stand there.
    EXPECT_TRUE(text.section(u'\f', pages - 1, pages - 1).contains(QStringLiteral("UKUPNO")));
    // The last article has to be printed as well, not only counted in the totals.
    EXPECT_TRUE(text.contains(QStringLiteral("A0299")));
}

} // namespace

// The operational and commercial documents read back: the KEP book's upright pages with their
// returns line and "str n/m" of the book's own numbering, the closing sheet without its counter
// column, the commercial PDF on A4 or A3 with its chart heading, and the workbooks' number formats.

#include "goods/reports/rob_analysis_outputs.h"

#include "app/export/zuv_export_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Text that doesn't parse gives an empty object rather than an error, so a slip in a fixture below
// shows up as missing text in the documents, not at this call.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The two flags steer the cases apart. returnsDebit goes into the parameters and decides which
// side the returns line names. withPages false empties only "pages" and leaves "rows" with its one
// line, so the notice checked for an empty book follows from the pages, not the rows.
RobOperationalOutput kep(bool returnsDebit, bool withPages)
{
    RobOperationalOutput o;
    o.firm = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("101234567"), QStringLiteral("Bulevar 1"), QStringLiteral("Beograd")};
    o.businessYear = QStringLiteral("2026");
    o.report = QStringLiteral("KEP");
    o.title = QStringLiteral("KEP knjiga");
    o.parameters = QJsonObject{{"datum_od", "2026-01-01"}, {"datum_do", "2026-03-31"}, {"returns_debit", returnsDebit}};
    // Amounts are strings with a point, as "1234.5", and must come out in the local form,
    // 1.234,50. The ampersand in the second description shows that it reaches the page as a plain
    // character. The row of page 2 has no "opis2" at all, which must also print.
    o.result = json(R"({"ok":true,"warehouse_caption":"77 — Prodavnica","returns":"150.00",
        "columns":[{"key":"brojac","title":"Red. br."},{"key":"datum","title":"Datum"},{"key":"opis","title":"Opis knjiženja"},
                   {"key":"opis2","title":"Opis 2"},{"key":"zaduzenje","title":"Zaduženje","numeric":true},
                   {"key":"razduzenje","title":"Razduženje","numeric":true}],
        "rows":[{"brojac":1,"datum":"2026-01-05","opis":"Prijemnica 1","opis2":"Dobavljač & sin","zaduzenje":"1234.5","razduzenje":"0"}],
        "pages":[{"number":1,"rows":[{"brojac":1,"datum":"2026-01-05","opis":"Prijemnica 1","opis2":"Dobavljač & sin","zaduzenje":"1234.5","razduzenje":"0"}]},
                 {"number":2,"rows":[{"brojac":2,"datum":"2026-02-07","opis":"Otpremnica 4","zaduzenje":"0","razduzenje":"99.99"}]}]})");
    if (!withPages)
        o.result.insert(QStringLiteral("pages"), QJsonArray());
    return o;
}

// The layout mode keeps words that share a printed line together and in order, which the searches
// for whole phrases rely on. The final dash sends the text to standard output.
QString pdfText(const QString& path)
{
    return test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Two tools run here: the exit code handed back is that of the qpdf structure check, while the
// returned text is pdfinfo's. Without a code pointer the outcome of the check is dropped, so a
// caller that cares must pass one and compare it with 0.
QString pdfInfo(const QString& path, int* code = nullptr)
{
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, code);
    return test::runTool(QStringLiteral("pdfinfo"), {path});
}

TEST(RobOperationalOutputs, TheKepBookPrintsItsPagesWithReturnsAndItsOwnNumbering)
{
    QTemporaryDir dir;
    // Starts at a value no successful check gives, so the comparison with 0 can't pass on an exit
    // code that was never set.
    int code = -1;
    const QString path = test::writeTemp(dir, QStringLiteral("kep.pdf"), robOperationalPdf(kep(true, true)));
    const QString info = pdfInfo(path, &code);
    EXPECT_EQ(code, 0);
    // The word boundary keeps a count such as 20 from matching, and the flexible blanks allow for
    // pdfinfo's padding.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
    // Sizes are in points, width first: A4 is 210 x 297 mm, which is about 595 x 842 upright. The
    // landscape tests expect the same pair swapped.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842")))) << info.toStdString();
    // Searched as a part of the listing, because an embedded subset is listed with a tag in front
    // of the font's name.
    EXPECT_TRUE(test::runTool(QStringLiteral("pdffonts"), {path}).contains(QStringLiteral("DejaVuSans-Bold")));
    const QString text = pdfText(path);
    // Once on each of the two pages, so the form's heading repeats and isn't printed on the first
    // page alone.
    EXPECT_EQ(text.count(QStringLiteral("Obrazac KEP")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("TRGOVAC: Demo Trgovina d.o.o., (PIB:101234567)")));
    EXPECT_TRUE(text.contains(QStringLiteral("OBJEKAT-PRODAJNO MESTO: 77 — Prodavnica")));
    EXPECT_TRUE(text.contains(QStringLiteral("KNJIGA EVIDENCIJE PROMETA ZA 2026-tu GODINU")));
    EXPECT_TRUE(text.contains(QStringLiteral("01.01.2026 – 31.03.2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dobavljač & sin")));  // the second description under the first
    EXPECT_FALSE(text.contains(QStringLiteral("Opis 2")));          // not a column of its own
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50")));
    // The full 150,00 stands on both pages; it is the book's amount and is not divided among them.
    EXPECT_EQ(text.count(QStringLiteral("Ukupni povraćaji kupaca dati u zaduženju: 150,00")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/2")));
    EXPECT_TRUE(text.contains(QStringLiteral("str 2/2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Odgovorno lice")));
    // The returns and the signature lines stand at the foot of each page, not under the last line.
    const QString boxes = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // The bbox output gives one element per word with its position measured from the top of the
    // page. The first group takes the top edge of the word, the second the word itself; one word
    // stands for the signature line and one for the returns line.
    const QRegularExpression top(QStringLiteral("yMin=\"([0-9.]+)\"[^>]*>(M\\.P\\.|povraćaji)<"));
    int feet = 0;
    // The step of the loop counts the matches, so feet ends as the number of words found, whether
    // or not their positions pass.
    for (auto it = top.globalMatch(boxes); it.hasNext(); ++feet) {
        const QRegularExpressionMatch m = it.next();
        // Together the two limits put the top of each word between 740 and 810 points on a page
        // 842 high: low enough to be at the foot even though each page has a single line, and
        // still above the bottom edge.
        EXPECT_GT(m.captured(1).toDouble(), 740.0) << m.captured(2).toStdString();
        EXPECT_LT(m.captured(1).toDouble(), 842.0 - 24 - 8) << m.captured(2).toStdString();
    }
    // Two words on each of two pages. Without this count the position checks would pass when the
    // pattern finds nothing.
    EXPECT_EQ(feet, 4);

    const QString credit = pdfText(test::writeTemp(dir, QStringLiteral("kep2.pdf"), robOperationalPdf(kep(false, true))));
    EXPECT_TRUE(credit.contains(QStringLiteral("dati u razduženju: 150,00")));

    // A book without lines still gives a page that says so.
    const QString emptyPath = test::writeTemp(dir, QStringLiteral("kep3.pdf"), robOperationalPdf(kep(false, false)));
    EXPECT_TRUE(pdfInfo(emptyPath, &code).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    EXPECT_EQ(code, 0);
    const QString empty = pdfText(emptyPath);
    EXPECT_TRUE(empty.contains(QStringLiteral("Nema podataka za izabrane uslove.")));
    // The result has no pages here, yet the notice page counts as one, so the numbering reads 1/1
    // and not 1/0.
    EXPECT_TRUE(empty.contains(QStringLiteral("str 1/1")));
}

TEST(RobOperationalOutputs, TheClosingSheetLeavesOutItsCounterAndTheWorkbookKeepsQuantities)
{
    RobOperationalOutput o;
    // Only the name is filled in; the second row of the workbook must then hold the name alone,
    // with no leftover separators.
    o.firm = {QStringLiteral("Demo Trgovina d.o.o."), {}, {}, {}};
    o.report = QStringLiteral("ZLIST");
    o.title = QStringLiteral("Zaključni list");
    o.parameters = QJsonObject{{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}};
    // "stanje" has four decimals and no entry in the totals, while "duguje" has both a row value
    // and a total. The counter is the first of five columns, which matters for the cell addresses
    // read from the workbook below.
    o.result = json(R"({"ok":true,"account_caption":"2 - 2",
        "columns":[{"key":"brojac","title":"Brojač"},{"key":"konto","title":"Konto"},{"key":"naziv","title":"Naziv"},
                   {"key":"duguje","title":"Duguje","numeric":true},{"key":"stanje","title":"Stanje","numeric":true}],
        "rows":[{"brojac":1,"konto":"241","naziv":"Tekući račun","duguje":"1000000.5","stanje":"12.3456"}],
        "totals":{"duguje":"1000000.5"}})");
    QTemporaryDir dir;
    int code = -1;
    const QString path = test::writeTemp(dir, QStringLiteral("zlist.pdf"), robOperationalPdf(o));
    EXPECT_TRUE(pdfInfo(path, &code).contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595"))));
    EXPECT_EQ(code, 0);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Zaključni list")));
    EXPECT_TRUE(text.contains(QStringLiteral("Konto: 2 - 2")));
    // Only the PDF drops the counter. In the workbook it stays as column A, which is why "duguje"
    // is read from D and "stanje" from E.
    EXPECT_FALSE(text.contains(QStringLiteral("Brojač")));
    EXPECT_EQ(text.count(QStringLiteral("1.000.000,50")), 2); // the row and the totals line
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/1")));

    const QString book = test::writeTemp(dir, QStringLiteral("zlist.xlsx"), robOperationalXlsx(o));
    // Row 1 holds the title, row 2 the firm, row 3 the headings and row 4 the first line. Printing
    // with repr tells a number from text: a text cell would appear in quotes.
    const QString out = test::runTool(test::systemPython(),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                      "print(ws['A1'].value, '|', ws['A2'].value)\n"
                                                      "print(repr(ws['D4'].value), ws['D4'].number_format)\n"
                                                      "print(repr(ws['E4'].value), ws['E4'].number_format)\n"),
                                       book});
    // The format limits only what is displayed. The cell keeps 12.3456 in full although it shows
    // three decimals, and the money column gets two decimals with negatives in red.
    EXPECT_EQ(out.toStdString(), QString::fromUtf8("Zaključni list | Demo Trgovina d.o.o.\n"
                                                   "1000000.5 #,##0.00;[Red]-#,##0.00\n"
                                                   "12.3456 #,##0.000\n")
                                     .toStdString());

    // With a further section on screen the workbook holds that section alone; the PDF keeps both.
    o.result.insert(QStringLiteral("sections"), QJsonArray{json(R"({"title":"Po mesecima",
        "columns":[{"key":"mesec","title":"Mesec"},{"key":"duguje","title":"Duguje","numeric":true}],
        "rows":[{"mesec":"03/2026","duguje":"77.25"}],"totals":{"duguje":"77.25"}})")});
    // The same section is now both in the result and on screen. The workbook is built from the
    // shown section, the PDF from the result with its further sections, so each can be checked for
    // what it includes.
    o.shownSection = o.result.value(QStringLiteral("sections")).toArray()[0].toObject();
    const QString monthly = test::writeTemp(dir, QStringLiteral("zlist2.xlsx"), robOperationalXlsx(o));
    const QString shown = test::runTool(test::systemPython(),
                                        {QStringLiteral("-c"),
                                         QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                        "print([c.value for c in ws[3]])\nprint([c.value for c in ws[4]])\n"),
                                         monthly});
    // The headings move up to the first columns and 77.25 is a number; nothing of the main
    // section's five columns remains.
    EXPECT_EQ(shown.toStdString(), "['Mesec', 'Duguje']\n['03/2026', 77.25]\n");
    const QString both = pdfText(test::writeTemp(dir, QStringLiteral("zlist2.pdf"), robOperationalPdf(o)));
    EXPECT_TRUE(both.contains(QStringLiteral("Tekući račun")));
    EXPECT_TRUE(both.contains(QStringLiteral("Zaključni list — Po mesecima")));

    // The synthetic card signs every run; a further section titled as a main one is captioned by
    // the page, on a search as the list of documents.
    o.report = QStringLiteral("SKART");
    o.title = QStringLiteral("Sintetička kartica");
    const QString card = pdfText(test::writeTemp(dir, QStringLiteral("skart.pdf"), robOperationalPdf(o)));
    // One signature line for the main run and one for the monthly run. The same data is used
    // again, only the report code and title differ, so the signatures depend on the report.
    EXPECT_EQ(card.count(QStringLiteral("Odgovorno lice")), 2);
    o.report = QStringLiteral("ROB_SEARCH");
    o.title = QStringLiteral("Pretraga dokumenata");
    // A copy, so the new title doesn't touch the shown section. It then replaces the whole array
    // of sections, leaving the main run and this one.
    QJsonObject plain = o.shownSection;
    plain.insert(QStringLiteral("title"), QStringLiteral("Glavni pregled"));
    o.result.insert(QStringLiteral("sections"), QJsonArray{plain});
    const QString found = pdfText(test::writeTemp(dir, QStringLiteral("search.pdf"), robOperationalPdf(o)));
    // The search is case-sensitive and the title was set in mixed case, so these are the captions
    // in capitals, one for each of the two runs.
    EXPECT_EQ(found.count(QStringLiteral("PRETRAGA DOKUMENATA")), 2);
    EXPECT_FALSE(found.contains(QStringLiteral(" — Glavni pregled")));
}

TEST(RobOperationalOutputs, TheMaterialUseByProductsPrintsItsGroupsWhenAskedForProducts)
{
    RobOperationalOutput o;
    o.firm = {QStringLiteral("Demo Trgovina d.o.o."), {}, {}, {}};
    o.report = QStringLiteral("PRO1");
    o.title = QStringLiteral("Pregled utroška materijala prema radnom nalogu");
    // The number carries trailing blanks while the names are keyed by "RN-1" without them, so the
    // header finds "Police" only if the number is trimmed first.
    o.parameters = QJsonObject{{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"work_order", "RN-1  "}, {"by_product", true}};
    // The two groups cover opposite cases. The first is shared, has two products, a row, a total
    // and blanks around its names. The second has an empty name, no products, no rows and no
    // totals, so it must print its notices instead of a table.
    o.result = json(R"({"ok":true,"work_order_names":{"RN-1":"Police"},
        "columns":[{"key":"sifra","title":"Šifra"},{"key":"naziv","title":"Naziv"},
                   {"key":"material_qty","title":"Količina","numeric":true},{"key":"iznos","title":"Iznos","numeric":true}],
        "rows":[{"sifra":"M1","naziv":"Daska","material_qty":"12.5","iznos":"1250"}],
        "totals":{"iznos":"1250"},
        "sections":[{"title":"Gotovi proizvodi","kind":"products","rows":[],
                     "material_groups":[
                       {"work_order":"RN-1  ","work_order_name":" Police ","shared":true,
                        "products":[{"sifra":"GP1","naziv":"Polica"},{"sifra":"GP2","naziv":"Regal"}],
                        "rows":[{"sifra":"M1","naziv":"Daska","material_qty":"12.5","iznos":"1250"}],"totals":{"iznos":"1250"}},
                       {"work_order":"RN-2","work_order_name":"","products":[],"rows":[]}]},
                    {"title":"Dokumenti","rows":[],"columns":[]}]})");
    QTemporaryDir dir;
    int code = -1;
    const QString path = test::writeTemp(dir, QStringLiteral("pro1.pdf"), robOperationalPdf(o));
    EXPECT_TRUE(pdfInfo(path, &code).contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595"))));
    EXPECT_EQ(code, 0);
    const QString text = pdfText(path);
    // The first group gives the order with its trimmed name, both products, the shared-use note,
    // the material and the total 1.250,00. The second gives "RN-2" and the two notices, for no
    // products and for no use of material.
    for (const char* line : {"Radni nalog: RN-1, Police", "GP1, Polica", "GP2, Regal", "Zajednički stvarni utrošak radnog naloga", "Daska",
                             "Radni nalog: RN-2", "Repromaterijal bez proizvedenog GP u izabranom periodu",
                             "Nema evidentiranog utroška repromaterijala.", "Ukupno: 1.250,00", "str 1/1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Radni nalog: RN-1, Police")), 2) << "the page header and the group";
    // The title of the second section would appear if the sections were printed as runs beside the
    // groups.
    EXPECT_FALSE(text.contains(QStringLiteral("Dokumenti"))) << "no section runs";

    // Without the products asked for, one run per section, also when groups exist.
    o.parameters.insert(QStringLiteral("by_product"), false);
    const QString runs = pdfText(test::writeTemp(dir, QStringLiteral("pro1b.pdf"), robOperationalPdf(o)));
    EXPECT_TRUE(runs.contains(QStringLiteral("Pregled utroška materijala prema radnom nalogu — Dokumenti")));
    // This label belongs to the totals of a group, so its absence shows that the groups still
    // present in the data were not used.
    EXPECT_FALSE(runs.contains(QStringLiteral("Ukupno: ")));
}

// The direction is taken from the parameters, so the two can't disagree in a test.
RobCommercialOutput commercial(const QJsonObject& parameters)
{
    RobCommercialOutput o;
    o.firmName = QStringLiteral("Demo Trgovina d.o.o.");
    o.title = QStringLiteral("Prodaja artikala");
    o.direction = parameters.value(QStringLiteral("direction")).toString();
    o.parameters = parameters;
    QJsonArray months;
    // Amounts climb from 1000 to 12000 and the margins from 100 to 1200, so the largest value of
    // the chart is known: December's 12000.
    for (int m = 0; m < 12; ++m)
        months.append(QJsonObject{{"amount", QString::number(1000 * (m + 1))}, {"ruc", QString::number(100 * (m + 1))}, {"rebate", "10"}});
    o.result = QJsonObject{{"ok", true},
                           {"monthly_totals", months},
                           {"rows", QJsonArray{QJsonObject{{"sifra", "1001"}, {"naziv", "Brašno"}, {"jm", "kg"}, {"kol", "12.5"},
                                                           {"iznos", "1500.25"}, {"ruc", "300"}, {"rabat", "20"}, {"neto", "1480.25"}}}},
                           {"totals", QJsonObject{{"kol", "12.5"}, {"iznos", "1500.25"}, {"ruc", "300"}, {"rabat", "20"}, {"neto", "1480.25"}}}};
    return o;
}

TEST(RobCommercialOutputs, PaperFollowsTheColumnsAndTheChartComesFirst)
{
    QTemporaryDir dir;
    int code = -1;
    const QJsonObject summary{{"datum_od", "2025-01-01"}, {"datum_do", "2025-03-31"}, {"direction", "I"}, {"graph", true}};
    // The paper depends on this count, so the test stops here if it changes. Seven columns stay
    // within the limit of 20 and give A4; the wide case below has 29 and gives A3.
    ASSERT_EQ(robCommercialColumns(summary).size(), 7);
    const QString path = test::writeTemp(dir, QStringLiteral("prodaja.pdf"), robCommercialPdf(commercial(summary)));
    EXPECT_TRUE(pdfInfo(path, &code).contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595"))));
    EXPECT_EQ(code, 0);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Mesečni pregled — plavo: iznos, narandžasto: RUC")));
    EXPECT_TRUE(text.contains(QStringLiteral("01.01.2025 – 31.03.2025")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dec")));
    // The scale is written without a thousands separator, unlike the amounts of the table, so this
    // can't match a table cell.
    EXPECT_TRUE(text.contains(QStringLiteral("12000"))); // the chart's scale
    EXPECT_TRUE(text.contains(QStringLiteral("UKUPNO")));
    EXPECT_TRUE(text.contains(QStringLiteral("1.500,25")));
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/1")));
    // A missing table heading gives -1 and fails the comparison too, so this also proves that the
    // table is there.
    EXPECT_LT(text.indexOf(QStringLiteral("Mesečni pregled")), text.indexOf(QStringLiteral("Artikal")));

    QJsonObject combined = summary;
    combined.insert(QStringLiteral("monthly"), true);
    combined.insert(QStringLiteral("metric"), QStringLiteral("combined"));
    // The monthly totals are still in the data; only this parameter keeps the chart out of the
    // wide document.
    combined.insert(QStringLiteral("graph"), false);
    ASSERT_EQ(robCommercialColumns(combined).size(), 29);
    const QString wide = test::writeTemp(dir, QStringLiteral("siroko.pdf"), robCommercialPdf(commercial(combined)));
    EXPECT_TRUE(pdfInfo(wide, &code).contains(QRegularExpression(QStringLiteral("Page size:\\s+1191 x 842")))) << pdfInfo(wide).toStdString();
    EXPECT_FALSE(pdfText(wide).contains(QStringLiteral("Mesečni pregled")));

    // The workbook: quantities with three decimals, the total's quantity left out unless asked.
    const QString book = test::writeTemp(dir, QStringLiteral("prodaja.xlsx"), robCommercialXlsx(commercial(summary)));
    const QString out = test::runTool(test::systemPython(),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                      "print(ws['A3'].value, ws['D3'].value)\n"
                                                      "print(repr(ws['D4'].value), ws['D4'].number_format, repr(ws['E4'].value), ws['E4'].number_format)\n"
                                                      "print(ws['A5'].value, repr(ws['D5'].value), repr(ws['E5'].value))\n"),
                                       book});
    // The totals do contain a quantity of 12.5, but its cell holds an empty text, since these
    // parameters don't ask for it. The amount beside it is still a number.
    EXPECT_EQ(out.toStdString(), QString::fromUtf8("Šifra Količina\n"
                                                   "12.5 #,##0.000 1500.25 #,##0.00;[Red]-#,##0.00\n"
                                                   "UKUPNO '' 1500.25\n")
                                     .toStdString());
}

// The chart's scale is the largest month as the reply gives it, digit for digit, however many
// digits it has; a month of a negative margin counts by its size.
TEST(RobCommercialOutputs, TheChartsScaleReadsAsTheLargestAmount)
{
    // The first amount has 19 digits, more than a double can hold exactly, so rounding on the way
    // would show. In the second, the margin of -2500.50 outweighs 0.10 and loses its sign and last
    // zero. In the third, both values are below 1 and the scale is 1.
    const struct
    {
        QString amount;
        QString ruc;
        QString top;
    } cases[] = {
        {QStringLiteral("12345678901234567.89"), QStringLiteral("10"), QStringLiteral("12345678901234567.89")},
        {QStringLiteral("0.10"), QStringLiteral("-2500.50"), QStringLiteral("2500.5")},
        {QStringLiteral("0.25"), QStringLiteral("0"), QStringLiteral("1")},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        RobCommercialOutput o = commercial({{"datum_od", "2025-01-01"}, {"datum_do", "2025-03-31"}, {"direction", "I"}, {"graph", true}});
        // One month replaces the twelve of the helper, whose 12000 would otherwise set the scale
        // in the two smaller cases.
        QJsonArray months;
        months.append(QJsonObject{{"amount", c.amount}, {"ruc", c.ruc}});
        o.result.insert(QStringLiteral("monthly_totals"), months);
        const QString text = pdfText(test::writeTemp(dir, QStringLiteral("skala.pdf"), robCommercialPdf(o)));
        // Whole words are compared, because a top of "1" would be found inside nearly any number
        // or date of the text.
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        EXPECT_TRUE(words.contains(c.top)) << c.top.toStdString() << "\n" << text.toStdString();
        // The scale runs equally far below zero, so its lower end is the same figure with a minus,
        // even where no value is negative.
        EXPECT_TRUE(words.contains(u'-' + c.top)) << c.top.toStdString();
    }
}

} // namespace

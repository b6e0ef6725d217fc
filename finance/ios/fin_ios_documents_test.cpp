// The statement documents without a window: the kinds, their columns and titles, the totals and
// captions, the proposal's placeholders, and each of the eight forms as a PDF read back by
// pdftotext and checked by qpdf, with each partner's pages numbered on their own.

#include "app/export/zuv_export_test_support.h"
#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_ios_documents.h"
#include "finance/ios/fin_ios_test_reply.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// What pdftotext reads from the PDF, with the page's layout kept or not.
QString pdfText(const QByteArray& pdf, bool layout = true)
{
    // The directory is static, so it is created on the first call and removed when the process
    // ends. Each call writes the same ios.pdf into it, so a PDF has to be read back before the
    // next one is written, which holds because the text is returned by the same call.
    static QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("ios.pdf"), pdf);
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // With -layout pdftotext keeps columns side by side, padded with blanks. Without it the text
    // comes in reading order, which suits searching for whole phrases.
    if (layout)
        args << QStringLiteral("-layout");
    // The options go before the file names, and "-" as the output name sends the text to standard
    // output, where runTool picks it up.
    return test::runTool(QStringLiteral("pdftotext"), args + QStringList{path, QStringLiteral("-")});
}

// Keeps the column order, so comparing the result checks both the headings and their sequence. A
// descriptor without a title gives an empty string rather than being skipped.
QStringList titles(const QJsonArray& columns)
{
    QStringList out;
    for (const QJsonValue& c : columns)
        out << c.toObject()["title"].toString();
    return out;
}

TEST(IosDocuments, KindsColumnsAndTitles)
{
    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(iosFormLabels().size(), 8);
    EXPECT_EQ(iosFormLabels()[0].first, QStringLiteral("rekap"));
    EXPECT_EQ(iosFormLabel(QStringLiteral("tuzba")), QStringLiteral("Opomena pred utuženje"));
    EXPECT_EQ(iosDocumentTitle(QStringLiteral("izvrsenje")), QStringLiteral("PREDLOG ZA IZVRŠENJE NA OSNOVU VERODOSTOJNE DOKUMENTACIJE"));
    EXPECT_EQ(iosDocumentTitle(QStringLiteral("jedna")), QStringLiteral("IZVODI OTVORENIH STAVKI"));
    // An id that is no known form ("nepoznata") gets the full columns of "promet", while "jedna"
    // and "izvrsenje" give an empty list. The line break in the "devize" headings parts the group
    // from the column title, and an empty currency drops the dash along with the code.
    const struct
    {
        const char* form;
        const char* currency;
        QStringList expected;
    } cases[] = {
        {"rekap", "", {"Partner", "Račun", "Uplata", "Ostatak"}},
        {"saldo", "", {"Datum", "Valuta", "Datum uplate", "Broj dokumenta", "Iznos"}},
        {"promet", "", {"Datum", "Valuta", "Datum uplate", "Broj dokumenta", "Račun", "Uplata", "Ostatak"}},
        {"nepoznata", "", {"Datum", "Valuta", "Datum uplate", "Broj dokumenta", "Račun", "Uplata", "Ostatak"}},
        {"jedna", "", {}},
        {"izvrsenje", "", {}},
        {"opomena", "", {"Datum", "Valuta", "Broj dokumenta", "Iznos"}},
        {"tuzba", "", {"Datum", "Valuta", "Broj dokumenta", "Iznos"}},
        {"devize", "EUR", {"Datum", "Valuta", "Datum uplate", "Broj dokumenta", "U dinarima\nRačun", "U dinarima\nUplata", "U dinarima\nOstatak",
                           "U valuti — EUR\nRačun", "U valuti — EUR\nUplata", "U valuti — EUR\nOstatak"}},
        {"devize", "", {"Datum", "Valuta", "Datum uplate", "Broj dokumenta", "U dinarima\nRačun", "U dinarima\nUplata", "U dinarima\nOstatak",
                        "U valuti\nRačun", "U valuti\nUplata", "U valuti\nOstatak"}},
    };
    // The ids and the currency are plain ASCII, so Latin-1 is enough for them. The expected
    // headings hold Serbian letters and go through QString's own constructor, which reads UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(titles(iosDocumentColumns(QString::fromLatin1(c.form), QString::fromLatin1(c.currency))), c.expected) << c.form;
    // The arguments are foreign, onlyBalance and recap in that order: recap brings the two partner
    // columns in front and foreign appends the three "Dev." columns.
    EXPECT_EQ(titles(iosColumns(true, false, true)),
              (QStringList{"Partner", "Naziv partnera", "Račun", "Uplata", "Ostatak", "Dev. račun", "Dev. uplata", "Dev. ostatak"}));
}

TEST(IosDocuments, TotalsCaptionsAndTheProposal)
{
    // Mixes JSON numbers, decimal strings and text. "abc" adds nothing, so dug stays 10.10; saldo
    // is 5 + (-1.005) = 3.995; pot is present in the second row only and keeps its trailing zero
    // as 0.20.
    const IosTotals t = iosTotals({QJsonObject{{"dug", "10.10"}, {"saldo", 5}}, QJsonObject{{"dug", "abc"}, {"pot", "0.20"}, {"saldo", "-1.005"}}});
    EXPECT_EQ(t.dug.toString(), QStringLiteral("10.10"));
    EXPECT_EQ(t.saldo.toFixed(3), QStringLiteral("3.995"));
    EXPECT_EQ(t.toJson()["pot"].toString(), QStringLiteral("0.20"));
    // The post office is trimmed before it is joined, and one of blanks alone counts as missing,
    // so no dangling ", " is left after the name.
    EXPECT_EQ(iosPartnerCaption(QJsonValue("Alfa"), QJsonValue("  Novi Sad ")), QStringLiteral("Alfa, Novi Sad"));
    EXPECT_EQ(iosPartnerCaption(QJsonValue("Alfa"), QJsonValue("   ")), QStringLiteral("Alfa"));
    EXPECT_EQ(iosPartnerCaption(QJsonValue(), QJsonValue()), QString());
    IosFormData data;
    data.court = QStringLiteral("Privredni sud u Novom Sadu");
    data.deadlineDays = 15;
    // A placeholder may occur more than once, and an unknown one such as {iznos} stays in the text
    // as typed. The partner object has no NAZIV here, so {duznik} comes out as the code 42, the
    // same as {partner}. The balance is rounded to two places: 1234567.891 becomes 1.234.567,89.
    const QString filled = iosFilledProposal(QStringLiteral("{saldo} i {saldo}; {partner} {duznik} {poverilac} {rok} {racun_duznika} {racun_poverioca} {sud} {iznos}"),
                                             QJsonObject{{"NAZIV", "Demo"}, {"ZIRORAC", "160-1"}}, QJsonObject{{"ZIRORAC", "200-2"}},
                                             QStringLiteral("42"), ZuvDecimal::parse(QStringLiteral("1234567.891")), data);
    EXPECT_EQ(filled, QStringLiteral("1.234.567,89 i 1.234.567,89; 42 42 Demo 15 200-2 160-1 Privredni sud u Novom Sadu {iznos}"));
}

TEST(IosDocuments, TheGenericCellFormsDatesAndNumbers)
{
    // A numeric column without "decimals", shared by several cases: it shows two places. With
    // "decimals" 0 the same value rounds up to 1.234.568, and the string "12" is accepted but held
    // to nine places. A small negative keeps its sign as -0,00, text that is no number passes
    // through unchanged, and null gives an empty cell.
    const QJsonObject iznos{{"key", "iznos"}, {"numeric", true}};
    const struct
    {
        QJsonObject column;
        QJsonValue value;
        const char* expected;
    } cases[] = {
        {iznos, 1234567.891, "1.234.567,89"},
        {QJsonObject{{"key", "iznos"}, {"numeric", true}, {"decimals", 0}}, 1234567.891, "1.234.568"},
        {QJsonObject{{"key", "iznos"}, {"numeric", true}, {"decimals", "12"}}, "1.5", "1,500000000"},
        {iznos, "-0.001", "-0,00"},
        {iznos, "abc", "abc"},
        {QJsonObject{{"key", "broj_dana"}, {"numeric", true}}, 30.0, "30"},
        {QJsonObject{{"key", "DATUM"}}, "2025-03-01", "01.03.2025"},
        {QJsonObject{{"key", "valuta_racuna"}}, "2025-03-01", "01.03.2025"},
        {QJsonObject{{"key", "opis"}}, 1234.5, "1234.5"},
        {iznos, QJsonValue(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finGenericCell(c.column, c.value), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(IosDocuments, EveryFormReadsBackAndPassesQpdf)
{
    const QJsonObject reply = test::iosReply(100);
    // deadlineDays is left at its default, which is where the "8 dana" in the expected texts comes
    // from.
    IosFormData data;
    data.proposalText = iosDefaultProposalText();
    data.issueDate = QStringLiteral("31.12.2026");
    data.court = QStringLiteral("Privredni sud u Novom Sadu");
    // Amounts past what a double holds to the cent stay exact.
    data.courtFee = ZuvDecimal::parse(QStringLiteral("90071992547409.93"));
    // Given with one decimal and expected as 250.50. Added to the court fee it makes the
    // 90071992547660.43 of the cost list; in cents the fee alone is 9007199254740993, one more
    // than 2^53, so a sum through double would miss the last cent.
    data.postage = ZuvDecimal::parse(QStringLiteral("250.5"));
    data.responsiblePerson = QStringLiteral("Ana Anić");
    const QStringList partners{"1", "2", "3"};
    // Each entry is a set of phrases that must occur somewhere in the document, in any order; it
    // is not the whole text.
    const struct
    {
        const char* form;
        QStringList expected;
    } cases[] = {
        {"rekap", {"Demo Trgovina d.o.o.", "IZVODI OTVORENIH STAVKI", "Konto: 2041 — Kupci u zemlji", "Period: 01.01.2026 — 31.12.2026", "UKUPNO",
                   "1  Alfa d.o.o.", "3  Čačak Žito", "1.235.067,89"}},
        {"saldo", {"IZVODI OTVORENIH STAVKI", "Prima:", "Šumadija-Đurđevo", "Iznos", "UKUPNO", "str 1/1", "str 1/3", "str 3/3",
                   "NAPOMENA: ovaj dokument je rađen na računaru", "Odgovorno lice: Ana Anić", "Dana: 31.12.2026"}},
        {"promet", {"Račun", "Uplata", "Ostatak", "1.234.567,89", "Molimo Vas da u roku od 8 dana na kopiji potvrdite"}},
        {"jedna", {"Vaš dug prema nama iznosi: 1.234.867,89 din.", "na dan: 31.12.2026", "Vaš dug prema nama iznosi: 0,00 din."}},
        {"devize", {"U dinarima", "U valuti —", "4,27"}},
        {"opomena", {"OPOMENA ZA PLAĆANJE", "U tabeli ispod prikazana su Vaša dugovanja prema nama, na kontu: 2041, Kupci u zemlji",
                     "Molimo Vas da po prijemu ovog dopisa izmirite svoje obaveze prema nama.", "Odgovorno lice,"}},
        {"tuzba", {"OPOMENA PRED UTUŽENJE", "Molimo Vas da u roku od 8 dana izmirite svoje obaveze prema nama."}},
        {"izvrsenje", {"PREDLOG ZA IZVRŠENJE NA OSNOVU", "Nadležni sud: Privredni sud u Novom Sadu", "Sudska taksa: 90071992547409.93; PTT troškovi: 250.50.",
                       "TROŠKOVNIK — ukupno: 90071992547660.43", "REŠENJE O IZVRŠENJU", "dužnik duguje poveriocu ukupan iznos od 1.234.867,89 dinara"}},
    };
    for (const auto& c : cases) {
        const QByteArray pdf = iosPdf(data, QString::fromLatin1(c.form), partners, reply);
        // An empty result ends the whole test here, since neither qpdf nor pdftotext could say
        // anything useful about it.
        ASSERT_FALSE(pdf.isEmpty()) << c.form;
        // An empty string from the helper means that qpdf reported no problems.
        EXPECT_EQ(test::tools::qpdfProblems(pdf), QString()) << c.form;
        // Lines and runs of blanks as a reader takes them: one blank.
        const QString text = pdfText(pdf, false).simplified();
        // The expected phrase is simplified too, otherwise "1  Alfa d.o.o." with its two blanks
        // could not be found in the simplified text.
        for (const QString& expected : c.expected)
            EXPECT_TRUE(text.contains(expected.simplified())) << c.form << ": " << expected.toStdString() << "\n" << text.left(3000).toStdString();
    }
}

TEST(IosDocuments, EachPartnerCountsHisOwnPages)
{
    IosFormData data;
    data.issueDate = QStringLiteral("31.12.2026");
    const QByteArray pdf = iosPdf(data, QStringLiteral("promet"), {"1", "2", "3"}, test::iosReply(100));
    const QString text = pdfText(pdf, false);
    QStringList footers;
    static const QRegularExpression footer(QStringLiteral("str \\d+/\\d+"));
    for (auto it = footer.globalMatch(text); it.hasNext();)
        footers << it.next().captured(0);
    // Five pages in partner order: one for the first, three for the second, one for the third. The
    // count starts again at 1 after "str 3/3", and the total after the slash is the partner's own,
    // not the 5 of the file.
    EXPECT_EQ(footers, (QStringList{"str 1/1", "str 1/3", "str 2/3", "str 3/3", "str 1/1"}));
    // Without a responsible person both signature lines, and no date of issue.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Poverilac, (M.P)"))) << text.toStdString();
    // The issue date is set above, yet it is printed only along with a responsible person, as the
    // test of all forms shows with "Dana: 31.12.2026".
    EXPECT_FALSE(text.contains(QStringLiteral("Dana: 31.12.2026")));
    // Form "saldo" leaves the closed item out; its totals stay those of all items.
    const QString saldo = pdfText(iosPdf(data, QStringLiteral("saldo"), {"2"}, test::iosReply(2)));
    // This is a plain substring search, so an item named R-10 would match as well. The small reply
    // keeps such names out.
    EXPECT_FALSE(saldo.contains(QStringLiteral("R-1"))) << saldo.toStdString();
    EXPECT_TRUE(saldo.contains(QStringLiteral("R-2")));
}

} // namespace

namespace {

TEST(GenericReport, TheViewsAndTheirFiles)
{
    // The two header dates come in different notations, ISO and dd.MM.yyyy, and the subtitle must
    // show both as dd.MM.yyyy. The empty PIB leaves its label standing with nothing after it.
    const QJsonObject report{
        {"header", QJsonObject{{"NAZIV", "Alfa"}, {"PIB", ""}, {"DATDOK", "2026-01-01"}, {"DATVAL", "31.12.2026"}, {"L_OBRVIEW", "1"}}},
        {"columns", QJsonArray{QJsonObject{{"key", "brdok"}, {"title", "Dokument"}}, QJsonObject{{"key", "kamata"}, {"title", "Kamata"}, {"numeric", true}}}},
        {"rows", QJsonArray{QJsonObject{{"brdok", "F-1"}, {"kamata", "1000.25"}}, QJsonObject{{"brdok", "F-2"}, {"kamata", "500.25"}}}},
        {"totals", QJsonObject{{"kamata", "1500.50"}}},
        {"detail_columns", QJsonArray{QJsonObject{{"key", "datum_od"}, {"title", "Od"}}, QJsonObject{{"key", "kamata"}, {"title", "Kamata"}, {"numeric", true}}}},
        {"details", QJsonArray{QJsonObject{{"datum_od", "2026-02-01"}, {"kamata", "1"}}}},
        {"summary", QJsonArray{QJsonObject{{"title", "Ukupno"}, {"value", 1500.5}}}}};
    // The header's L_OBRVIEW of "1" selects the detailed view at the start.
    EXPECT_TRUE(finGenericStartsDetailed(report));
    const FinGenericView detailed = finGenericView(QStringLiteral("Obračun kamate 7"), report, true);
    EXPECT_EQ(detailed.title, QStringLiteral("Obračun kamate 7 — Detaljan obračun"));
    // The report does carry totals, but they belong to its main rows, so the detailed view drops
    // them.
    EXPECT_TRUE(detailed.totals.isEmpty());
    EXPECT_EQ(detailed.subtitle, QStringLiteral("Alfa   PIB:    Period: 01.01.2026 — 31.12.2026"));
    const FinGenericView summary = finGenericView(QStringLiteral("Obračun kamate 7"), report, false);
    // Two rows come from "rows"; "details" holds one, so the count also tells which list was
    // taken.
    EXPECT_EQ(summary.rows.size(), 2);
    const QByteArray pdf = finGenericPdf(summary, QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_EQ(test::tools::qpdfProblems(pdf), QString());
    const QString text = pdfText(pdf, false).simplified();
    // 1.500,50 has two sources: the totals row, from the string "1500.50", and the summary line
    // "Ukupno: 1.500,50", from the number 1500.5.
    for (const char* expected : {"Demo Trgovina d.o.o.", "Obračun kamate 7", "UKUPNO", "1.500,50", "Ukupno: 1.500,50", "01.01.2026"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The search is case-sensitive, so a summary line reading "Ukupno" does not count as the
    // totals row.
    EXPECT_FALSE(pdfText(finGenericPdf(detailed, QStringLiteral("Demo")), false).contains(QStringLiteral("UKUPNO")));
    static QTemporaryDir dir;
    const QString xlsx = test::writeTemp(dir, QStringLiteral("g.xlsx"), finGenericXlsx(summary, QStringLiteral("Demo")));
    // Starts at a value other than 0, so the check below cannot pass unless the run has set it.
    int code = -1;
    // openpyxl counts from 1: cell (1,1) is the title and (4,2) the kamata of the first item, so
    // the data start in the fourth row. With -c the script's first argument is the workbook's
    // path.
    const QString cells = test::runTool(test::systemPython(), {QStringLiteral("-c"),
                                                               QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                                              "print(ws.cell(1,1).value, '|', ws.cell(4,2).value)"),
                                                               xlsx},
                                        &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(cells.trimmed(), QStringLiteral("Obračun kamate 7 | 1000.25"));
}

} // namespace

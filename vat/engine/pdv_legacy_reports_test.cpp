/*
 * Runs PdvLegacyReports over small in-memory results, checking either the PDF a print gives or the
 * text of the error that ends it. The fixture holds the print programs, the SYS files, the menu
 * answer and the cancel flag, and reports() binds them into a Setup whose callbacks record what
 * was asked for. Tests of functions inside a print write a short program whose INFO call ends the
 * print, so the values come back as the failure text. The static helpers for footer figures, print
 * codes and program patches are called directly, without a print.
 */
#include "vat/engine/pdv_legacy_reports.h"

#include "legacy/layout/zuv_pdf_test_tools.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

// A row with no rbr leaves RBR unset instead of storing 0, which is how the book test gets a row
// that must come out before number 1. The texts are stored as given, so a test can pass padded
// ones such as " IR ".
ZuvRecord resultRow(const char* tip, std::optional<int> rbr, const char* konto, const char* popdv = "", const char* sti = "0")
{
    ZuvRecord row = record({{"TIP", ZuvValue(s(tip))}, {"KONTO", ZuvValue(s(konto))}, {"POPDV_STAV", ZuvValue(s(popdv))},
                            {"PDV_STI_1", number(sti)}});
    if (rbr)
        row->set(s("RBR"), ZuvValue(*rbr));
    return row;
}

// Makes 39 lines where the line at index i holds i * 10, so a figure tells which line it was read
// from: 310 can only come from index 31 and 380 from index 38.
QString footerIni(const char* line37 = "5")
{
    QStringList lines;
    for (int i = 0; i < 39; ++i)
        lines.append(QString::number(i * 10));
    // The blanks and the trailing zero are deliberate: the reader must trim the line, and the test
    // compares the figure by value with 12.5.
    lines[1] = s(" 12.50 ");
    lines[37] = s(line37);
    return lines.join(u"\r\n"_qs);
}

// A fresh fixture is made for each test, but within one test the recorded names and menus pile up
// over successive prints, so checks on them count everything printed so far.
struct LegacyReportsTest : ::testing::Test
{
    LegacyReportsTest()
    {
        sources->files.insert(s("PDV_IR.FRP"), s("COLUMNS={'Konto'}\nFIELDS={'KONTO'}\nTRANS={''}\n"));
        sources->files.insert(s("PDV_POPO.FRP"), s("COLUMNS={'Konto'}\nFIELDS={'KONTO'}\nTRANS={''}\n"));
        system.insert(s("POPDV.INI"), s("  = {'3.2', 'Promet', 'PP1'}\n= {'8.1', 'Nabavka', 'PP2'}\n"));
        // Differs from the entry above only in case. QMap keys are case-sensitive, so a reader
        // that changed the case of the name would get the other file's text.
        system.insert(s("popdv.ini"), s("mala slova\r\n"));
    }
    // The callbacks capture this fixture, so the returned object must not outlive it. With no
    // variables given, the period is 1 January to 31 March 2024, the quarter that the context test
    // sees as K01.
    PdvLegacyReports reports(std::vector<std::pair<QString, ZuvValue>> variables = {})
    {
        if (variables.empty())
            variables = {{s("I_DOD"), ZuvValue(QDate(2024, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2024, 3, 31))}};
        // The braces fill Setup by position, so this order must follow the order of its fields.
        return PdvLegacyReports({sources,
                                 [this](const QString& name) {
                                     asked.append(name);
                                     // Keeps the contract of readSystem: a missing file is a
                                     // failure, not an empty text.
                                     if (!system.contains(name))
                                         throw ZuvError(s("Nema ") + name);
                                     return system.value(name);
                                 },
                                 variables,
                                 [this](const QStringList& items) {
                                     // Recorded before answering, so an empty list proves that no
                                     // question was asked.
                                     menus.append(items);
                                     return choice;
                                 },
                                 [this] { return cancelled; }});
    }
    // The companions matter to the IR book, which fails without its INI; the POPL, TUP and PP
    // prints here run without one.
    PdvCalculationResult result(std::vector<ZuvRecord> rows, QMap<QString, QString> companions = {})
    {
        const QList<ZuvField> fields = {ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("RBR"), s("N"), 5, 0),
                                        ZuvField::from(s("KONTO"), s("C"), 10, 0), ZuvField::from(s("POPDV_STAV"), s("C"), 10, 0),
                                        ZuvField::from(s("PDV_STI_1"), s("N"), 15, 2)};
        return PdvCalculationResult(fields, std::move(rows), {}, {}, std::move(companions));
    }
    // What a CMD book reports through INFO, which ends the print with its text.
    std::string said(const char* program, std::optional<QString> position = {}, std::optional<std::vector<ZuvList>> inputs = {})
    {
        // Replaces the program of the previous call, so one test can run many programs in turn.
        sources->files.insert(s("PDV_POPL.CMD"), s(program));
        const PdvCalculationResult r = result({resultRow("IR", 2, "2700"), resultRow("UR", 1, "4350")});
        const std::string text = failure([&] { reports().render(r, s("POPL"), position, inputs); });
        // Drops the program and line in front of the message: "PDV_POPL.CMD:2: Nabavka" gives
        // "Nabavka". The colon before the line number has no blank after it and is not matched,
        // and later colons in the message stay.
        const size_t colon = text.find(": ");
        return colon == std::string::npos ? text : text.substr(colon + 2);
    }

    std::shared_ptr<MemorySources> sources = std::make_shared<MemorySources>();
    QMap<QString, QString> system;
    QStringList asked;
    QList<QStringList> menus;
    int choice = 1;
    bool cancelled = false;
};

} // namespace

// The rows are given out of order, one with a padded TIP and one without RBR. The book must trim
// the type, leave out the UR row and print K-NULA, K-JEDAN, K-TRI.
TEST_F(LegacyReportsTest, ABookPrintsItsOwnRowsInNumberOrder)
{
    const PdvCalculationResult r = result({resultRow("IR", 3, "K-TRI"), resultRow(" IR ", 1, "K-JEDAN"), resultRow("UR", 2, "K-UR"),
                                           resultRow("IR", std::nullopt, "K-NULA")},
                                          {{s("izlaz\\pdv_result.ini"), footerIni()}});
    const test::PdfFile pdf(reports().render(r, s("IR")));
    ASSERT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    const QString text = pdf.text();
    EXPECT_FALSE(text.contains(u"K-UR"_qs));
    const qsizetype zero = text.indexOf(u"K-NULA"_qs), one = text.indexOf(u"K-JEDAN"_qs), three = text.indexOf(u"K-TRI"_qs);
    // indexOf gives -1 for a missing text, so zero >= 0 together with the rising chain also proves
    // that all three rows were printed.
    EXPECT_TRUE(zero >= 0 && zero < one && one < three) << text.toStdString();
    // The POPDV form prints every row.
    const QString all = test::PdfFile(reports().render(r)).text();
    EXPECT_TRUE(all.contains(u"K-UR"_qs) && all.contains(u"K-TRI"_qs));
    EXPECT_EQ(failure([&] { reports().render(r, s("XX")); }), "ZUV štampana definicija ne postoji za knjigu XX");
    EXPECT_EQ(failure([&] { reports().render(result({resultRow("IR", 1, "A")}), s("IR")); }),
              "Nedostaje prateći INI obračuna za završne napomene knjige. Preuzmite ceo sačuvani obračun.");
}

// The companion is found by its file name alone, whatever its folder, separators or case. Two
// matches are an error, not a choice of the first, and XPDV_RESULT.INI must not match by its
// ending.
TEST_F(LegacyReportsTest, FooterFiguresComeFromTheOneCompanionIni)
{
    const QMap<QString, ZuvNumber> values = PdvLegacyReports::savedFooterValues({{s("C:\\obr\\pdv_result.ini"), footerIni("")}});
    EXPECT_EQ(values.size(), 10);
    EXPECT_EQ(values.value(s("X57OSN18")).compareTo(ZuvNumber::parse(s("12.5"))), 0);
    EXPECT_EQ(values.value(s("X57PDV8")), ZuvNumber::fromInt(310));
    EXPECT_TRUE(values.value(s("NBEZPRAVA")).isZero());
    EXPECT_EQ(values.value(s("NCL_10")), ZuvNumber::fromInt(380));
    const struct
    {
        QMap<QString, QString> companions;
        const char* message;
    } cases[] = {
        {{{s("PDV_2024.INI"), footerIni()}, {s("a/PDV_RESULT.INI"), footerIni()}}, "Više pratećih PDV INI fajlova za isti obračun."},
        {{{s("XPDV_RESULT.INI"), footerIni()}}, "Nedostaje prateći INI obračuna za završne napomene knjige. Preuzmite ceo sačuvani obračun."},
        {{{s("PDV_RESULT.INI"), s("1\n2\n3")}}, "Nepotpun prateći PDV INI fajl za završne napomene."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { PdvLegacyReports::savedFooterValues(c.companions); }), c.message);
    EXPECT_EQ(PdvLegacyReports::reviewPrintCode(s("POPDV")), std::nullopt);
    EXPECT_EQ(PdvLegacyReports::reviewPrintCode(s("POPK")), s("POPK"));
}

// The form needs 17 positions. The loop gives 16 of them, so the first print must name 110 as
// missing; adding it, padded with blanks, makes the form print, and a second 004 is refused even
// though its amount differs.
TEST_F(LegacyReportsTest, ThePpFormNeedsExactlyOneRowPerPosition)
{
    std::vector<ZuvRecord> rows;
    for (const char* p : {"001", "002", "003", "103", "004", "104", "005", "105", "006", "106", "007", "107", "008", "108", "009", "109"})
        rows.push_back(resultRow("**", 1, "", p, "1.5"));
    sources->files.insert(s("PDV_PP.FRP"), s("COLUMNS={'A'}\nFIELDS={'STR(PP_004, 10, 2)'}\nTRANS={''}\n"));
    EXPECT_EQ(failure([&] { reports().render(result(rows), s("PP")); }), "Nedostaje PP PDV stav 110");
    rows.push_back(resultRow(" ** ", 1, "", " 110 ", "2"));
    EXPECT_TRUE(reports().render(result(rows), s("PP")).startsWith("%PDF-"));
    rows.push_back(resultRow("**", 1, "", "004", "3"));
    EXPECT_EQ(failure([&] { reports().render(result(rows), s("PP")); }), "Više PP PDV stavova 004");
}

// The patches are narrow. Widths are added to str(_Y...) in any case, but not to str( _Y) with a
// blank or to str(_X). DBF_CLOSE gets Alias() only at the start of a line, and only the POPK
// program has its index key quoted. The folder and case of the program name do not matter, and
// DRUGI.CMD comes back unchanged.
TEST_F(LegacyReportsTest, ProgramsArePatchedAsTheyAreRead)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* patched;
    } cases[] = {
        {"PDV_POPO.CMD", "? str(_Y+1) + STR(_y) + str(_X) + str( _Y) + str(_Y - .5)",
         "? str(_Y+1,12,4) + str(_y,12,4) + str(_X) + str( _Y) + str(_Y - .5,12,4)"},
        {"apl\\pdv_popk.cmd", "DBF_CLOSE  \n  DBF_CLOSE\nDBF_INDEX  KONTO + DTOS(DATUM) ", "DBF_CLOSE Alias()\n  DBF_CLOSE\nDBF_INDEX 'KONTO + DTOS(DATUM)'"},
        {"PDV_TUP.CMD", "x := {{'DATPDV',cTod('')}, {'DATOBR',cTod('')}}\nDBF_INDEX A\nDBF_CLOSE", "x := {{'DATPDV',''}, {'DATOBR',''}}\nDBF_INDEX A\nDBF_CLOSE Alias()"},
        {"PDV_PP.CMD", "a := 1\noGr:Graph ( 'TEXT',{'PORESKA PRIJAVA'})\nb := 2\nIF !ChoiceYN(\"Prikaz uperednog pregleda\")\nc",
         "PARAM oGr\nlExtended := .F.\noGr:Graph ( 'TEXT',{'PORESKA PRIJAVA'})\nb := 2\n\nRETURN NIL"},
        {"DRUGI.CMD", "DBF_CLOSE", "DBF_CLOSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdvLegacyReports::patched(s(c.name), s(c.text)).toStdString(), c.patched) << c.name;
    // The PP program is cut at two marks: what stands before the Graph line gives way to a new
    // head, and the text from the preview question on becomes RETURN NIL. With either mark missing
    // the patch fails rather than return a half-cut program.
    for (const char* text : {"oGr:Graph ( 'TEXT',{'PORESKA PRIJAVA'})", "IF !ChoiceYN(\"Prikaz uperednog pregleda\")"})
        EXPECT_EQ(failure([&] { PdvLegacyReports::patched(s("x/PDV_PP.CMD"), s(text)); }), "Nepoznata štampana definicija PP PDV obrasca.");
}

TEST_F(LegacyReportsTest, ThePrintsOwnFunctions)
{
    // The position menu: asked once; a given position picks its item without asking.
    EXPECT_EQ(said("INFO(Str(VMENU(1, 1, 1, 1, {'  3.21 x', '  3.2 Promet'}), 1), Str(VMENU(1, 1, 1, 1, {'a'}), 1))", s("3.2")), "2\n0");
    // Position 3.2 skipped the item 3.21 and picked the second one, since the whole number must
    // match, not its beginning. The second VMENU of the same print gave 0, which ends the menu
    // loop of a program.
    EXPECT_TRUE(menus.isEmpty());
    EXPECT_EQ(said("INFO(VMENU(1, 1, 1, 1, {'3.21 x'}))", s("3.2")), "Nema detalja za POPDV stav 3.2");
    choice = 2;
    EXPECT_EQ(said("INFO(Str(VMENU(1, 1, 1, 1, {'a', 'b'}), 1))"), "2");
    EXPECT_EQ(menus.size(), 1);
    // One past the end of a two-item menu: the answer is checked against the items before the
    // program gets it.
    choice = 3;
    EXPECT_EQ(said("INFO(Str(VMENU(1, 1, 1, 1, {'a', 'b'}), 1))"), "Neispravan izbor POPDV stava.");
    // SYS files by the name as written after /SYS/.
    EXPECT_EQ(said("h := FOPEN('/sys/popdv.ini')\nINFO(Str(h, 1), FREADLINE(h), Str(Len(FREADLINE(h)), 1), FEOF(h))"), "1\nmala slova\n0\ntrue");
    // The only SYS file read by all the prints so far, which shows that POPDV.INI is not loaded
    // until a program needs it. The read past the last line gave an empty text, not an error.
    EXPECT_EQ(asked, QStringList({"popdv.ini"}));
    EXPECT_EQ(said("h := FOPEN('\\SYS\\POPDV.INI')\nINFO(FREADLINE(h))"), "  = {'3.2', 'Promet', 'PP1'}");
    // What follows /SYS/ must be a plain file name, so a further separator ends the print; a path
    // outside /SYS/ has its own message.
    EXPECT_EQ(said("FOPEN('/SYS/../X')"), "PDV izveštaj: neispravan naziv sistemskog fajla.");
    EXPECT_EQ(said("FOPEN('/SYS/A/B')"), "PDV izveštaj: neispravan naziv sistemskog fajla.");
    EXPECT_EQ(said("FOPEN('/etc/passwd')"), "PDV izveštaj: nepoznata sistemska putanja /etc/passwd");
    // POPDV definitions from the SYS folder.
    EXPECT_EQ(said("INFO(isPOPDV_Stav(' 3.2'), isPOPDV_Stav('9'), isPOPDV_Stav('8.1', 'OPIS'), isPOPDV_Stav('3.2', 'PP'), "
                   "Str(Len(isPOPDV_Stav('9', 'ALL')), 1))"),
              "true\nfalse\nNabavka\nPP1\n4");
    // The request word is matched by case: OPIS gave a description above, while opis is an error.
    EXPECT_EQ(said("isPOPDV_Stav('3.2', 'opis')"), "Nepoznat zahtev za opis POPDV stava.");
    // Filters start again from the rows before the first one; the record number goes to 1.
    EXPECT_EQ(said("DBF_SELECT 'PDV_PRINT'\nDbSetFilter({|| TIP == 'IR'})\nDbSetFilter({|| TIP == 'UR'})\n"
                   "INFO(Str(RecCount(), 1), KONTO, Str(BROJAC(), 1))"),
              "1\n4350\n1");
    // The input invoices go to PDV_EPCN.CMD as its one argument.
    sources->files.insert(s("PDV_EPCN.CMD"), s("PARAMETERS aRows\nINFO(Str(Len(aRows), 1), aRows[2][1])\n"));
    // PDV_TCSV.CMD is never looked up in the sources; PDV_EPCN.CMD runs in its place and the
    // arguments 1 and 2 are dropped. Arrays count from 1, so aRows[2][1] is "b".
    EXPECT_EQ(said("RUNCMD('pdv_tcsv.cmd', 1, 2)", std::nullopt, std::vector<ZuvList>{{ZuvValue(s("a"))}, {ZuvValue(s("b"))}}),
              "2\nb");
    EXPECT_EQ(said("RUNCMD('PDV_TCSV.CMD')"), "Lista ulaznih računa nije preuzeta sa SEF-a.");
    // No rows from a data source, every question answered yes, the Cyrillic letters in Latin.
    EXPECT_EQ(said("USE_SQL('S_PP')"), "Štampanje PDV-a ne sme pokretati novu SQL obradu (S_PP).");
    EXPECT_EQ(said("INFO(ChoiceYN('Dalje?'), TestPrinter(), UTF2ASCII('Ђорђе Шушњар'), AMESECI[12])"), "true\ntrue\nDjordje Susnjar\nDecembar");
}

// Member names of the context are found in any case, and an unknown one is an error that names it
// in capitals, not a nil.
TEST_F(LegacyReportsTest, TheContextObjectCarriesThePeriodAndACancelStopsThePrint)
{
    sources->files.insert(s("PDV_TUP.CMD"), s("PARAMETERS oCtx\nINFO(oCtx:cper, oCtx:oEServ:CPER, oCtx:CPORPER)\n"));
    const PdvCalculationResult r = result({resultRow("IR", 1, "A")});
    EXPECT_EQ(failure([&] { reports().render(r, s("TUP")); }), "PDV_TUP.CMD:2: K01\nK01\nK01");
    sources->files.insert(s("PDV_TUP.CMD"), s("PARAMETERS oCtx\nINFO(oCtx:nema)\n"));
    EXPECT_EQ(failure([&] { reports().render(r, s("TUP")); }), "PDV_TUP.CMD:2: Nedostaje kontekst PDV izveštaja: NEMA");
    sources->files.insert(s("PDV_TUP.CMD"), s("PARAMETERS oCtx\nINFO('x')\n"));
    EXPECT_EQ(failure([&] {
                  reports({{s("I_DOD"), ZuvValue(QDate(2024, 3, 1))}, {s("I_DDO"), ZuvValue(QDate(2024, 3, 31))}}).render(r, s("TUP"));
              }),
              "PDV_TUP.CMD:2: x");
    // Without the cancel this program would end with the text x, so ZuvCancelled shows that the
    // stop is kept apart from a failed print.
    cancelled = true;
    EXPECT_THROW(reports().render(r, s("TUP")), ZuvCancelled);
}

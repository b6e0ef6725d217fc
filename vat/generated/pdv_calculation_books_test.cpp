// The calculation program from its retail book on (PDV_OBR.IO from line 1301) over a small
// ledger, with and without the compiled expressions: the books of passes 4 to 9, the VAT postings
// no book took, the listings, the result INI, the POPDV totals rows and the numbering, alike on
// both paths. What the lines before 1301 set up is given here, with test values.

#include "vat/generated/pdv_differential.h"

#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

QString legacyText(const QString& name)
{
    QFile file(test::sourceDir() + u"/vat/legacy/"_qs + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Lines 1301-2819 of the calculation program.
QString linesFromTheRetailBookOn()
{
    const QStringList lines = legacyText(u"PDV_OBR.IO"_qs).split(u'\n').mid(1300, 1519);
    // A program file that is missing or too short gives an empty text instead of an excerpt with
    // its end cut off. The check can't tell whether lines were added or removed before 1301; the
    // numbers must move with such a change.
    return lines.size() == 1519 ? lines.join(u'\n') + u'\n' : QString();
}

// The shared data of the program's first part (accounts, rates, books, totals, the result table),
// then the block that line 201 opens, lines 1301-2819 and the ends of their open blocks.
QString program()
{
    QStringList fields = {u"{'TIP','C',2,0}"_qs,      u"{'RBR','N',4,0}"_qs,       u"{'DAT_NAL','D',8,0}"_qs,
                          u"{'BRDOK','C',22,0}"_qs,   u"{'VK','C',128,0}"_qs,      u"{'DAT_DOK','D',8,0}"_qs,
                          u"{'DAT_PRIJ','D',8,0}"_qs, u"{'NALOG','C',8,0}"_qs,     u"{'RBR_U_NAL','N',5,0}"_qs,
                          u"{'NAZIV','C',25,0}"_qs,   u"{'ADRESA','C',25,0}"_qs,   u"{'PIB','C',13,0}"_qs,
                          u"{'PDV','L',1,0}"_qs};
    for (const char* name : {"UOSN_O", "UOSN_P", "UPOR_O", "UPOR_P", "UIZNOS"})
        fields << u"{'%1','N',14,2}"_qs.arg(QString::fromLatin1(name));
    fields << u"{'USTAT','C',1,0}"_qs << u"{'USRC','C',1,0}"_qs << u"{'UERR','C',200,0}"_qs;
    for (const char* name : {"NEU_PDV", "BEZ_PDV", "SA_PDV", "OSN18", "OSN8", "PDV18", "PDV8", "PDVU"})
        fields << u"{'%1','N',12,2}"_qs.arg(QString::fromLatin1(name));
    fields << u"{'KONTO','C',40,0}"_qs;
    for (const char* name : {"NE_PDV18", "NE_PDV8", "BEZ_PDV18", "BEZ_PDV8", "INO_OSL"})
        fields << u"{'%1','N',12,2}"_qs.arg(QString::fromLatin1(name));
    fields << u"{'VRSTA','C',1,0}"_qs << u"{'POPDV_STAV','C',6,0}"_qs;
    // Nine pairs of a POPDV position and its amount. A correction fills the first pair, "3.2:1"
    // and 1500. In the totals rows the number of the amount is the column of the position, so the
    // 1500.49 and -0.5 of _aZbir_PDV land in PDV_STI_1 and PDV_STI_2.
    for (int n = 1; n <= 9; ++n)
        fields << u"{'PDV_STP_%1','C',8,0}"_qs.arg(n) << u"{'PDV_STI_%1','N',12,2}"_qs.arg(n);
    fields << u"{'PDV_YES0','C',9,0}"_qs << u"{'SEF_VEZE','C',254,0}"_qs << u"{'SEF_BOX','C',2,0}"_qs
           << u"{'SEF_ID','C',12,0}"_qs << u"{'ERAC_ID','C',12,0}"_qs << u"{'PPDV_ID','C',12,0}"_qs
           << u"{'OZNDOK','C',1,0}"_qs << u"{'ERAC_MSG','C',10,0}"_qs;
    // The accounts must match those of ledger(): 2040 is a retail customer account with its 20
    // percent VAT on 4760, and 470 and 471 take the VAT of other sales at 20 and 10 percent. lDeli
    // is the variable that books() sets. aC_Knjige fixes the order of the thirteen book flags in
    // the result INI.
    const QString setup =
        u"<FN> = a_GLK := 'GLK' ; a_PP_SIF := 'S_PP' ; a_K_SIF := 'S_KP' ; c_SQL_OJ := '' ; __sec__ := Seconds()\n"
        "<FN> = s8 := 10 ; c18 := '20' ; c8 := '10' ; _nToler := 0.50 ; lRn_DP := .F. ; l_SaiBezPP := lDeli ; l_Print := .F.\n"
        "<FN> = _aNeuPDV := {} ; _aSimb_ := {\"'\",'\"'} ; _cSimb_ := \"'\" + '\"' ; __aOzD := {'F','O','Z','S','K','D'}\n"
        "<FN> = aMP_Mag := NIL ; Kup_MP := {'2040'} ; Kn_MP_Prih := {'6040'} ; PDV_MP_18 := {'4760'} ; PDV_MP_8 := {'4761'}\n"
        "<FN> = PDV_Ul_18 := {'270'} ; PDV_Ul_8 := {'271'} ; PDV_Polj := {'278'} ; PDV_Ino_18 := {'274'} ; PDV_Ino_8 := {'275'}\n"
        "<FN> = Kup_VP := {'2041'} ; _aSt_Kup := {} ; PDV_VP_18 := {'470'} ; PDV_VP_8 := {'471'} ; Kup_Ino := {'2050'}\n"
        "<FN> = PDV_INO_OSL := {'6130'} ; Dob_Avans := {'1500'} ; PDV_DA_18 := {'272'} ; PDV_DA_8 := {'273'}\n"
        "<FN> = Kup_Avans := {'4300'} ; PDV_PA_18 := {'472'} ; PDV_PA_8 := {'473'} ; Dob_Dom := {'4350'} ; Dob_Ino := {'4360'}\n"
        "<FN> = PP_IO := {'4350','4360'} ; PDV_IO_18 := {'270','470'} ; PDV_IO_8 := {'271','471'} ; PP_IO_DP := {}\n"
        "<FN> = _aKorek_Tot := {'8000'} ; _aIKor_Tot := {}\n"
        "<FN> = _aStat_Err := {{'10','9       ',4,'2040      ','      ',i_Dod,5,0}}\n"
        "<FN> = _aStat2_Err := {{'MP',i_Dod,'MP-1','Kupci maloprodaja'}}\n"
        "<FN> = izDob_Dom := izDob_Ino := izDomUvoz := izKup_MP := izKup_VP := izKup_Ino := 0\n"
        "<FN> = x57Osn8 := x57Osn18 := x57PDV8 := x57PDV18 := x57MOsn8 := x57MOsn18 := x57MPDV8 := x57MPDV18 := 0\n"
        "<FN> = nBezPrava := nCL_10 := t_Deo2_PDV := ___n1 := ___n2 := 0\n"
        "<FN> = aC_Knjige := {'UR','U0','PO','UV','DA','IR','MP','IZ','PA','IO','SK','SD','TT'}\n"
        "<FN> = aN_Knjige := {'K1','K2','K3','K4','K5','K6','K7','K8','K9','K10','K11','K12','K13'}\n"
        "<FN> = aL_Knjige := aFill(Array(13),.F.) ; aT_Osn18 := aFill(Array(13),0) ; aT_Osn8 := aFill(Array(13),0)\n"
        "<FN> = aT_PDV18 := aFill(Array(13),0) ; aT_PDV8 := aFill(Array(13),0) ; aT_SaPDV := aFill(Array(13),0)\n"
        "<FN> = aT_BezPDV := aFill(Array(13),0) ; aT_NeuPDV := aFill(Array(13),0)\n"
        "<FN> = _aZbir_PDV := {{'3.2',1500.49,-0.5,0,0,0,0,0,0,0},{'001',-120,0,0,0,0,0,0,0,0}}\n"
        "<OPEN_BASE> = {DBNAME, .T., "_qs
        + fields.join(u", "_qs)
        + u"}\n<DBF_NAME> = cA_DBF\n"
          // The previous pass's selection, which the retail pass closes first.
          "<FN> = Use_SQL('GLK', {{'VNAL', '##'}}) ; cAlias1 := Alias()\n"
          "<IF> = l_Obrada\n"_qs;
    // The ends close the innermost block first and the <IF> of the setup last, so they must change
    // when the excerpt begins or stops elsewhere. The first test looks for "kraj" in the
    // diagnostics as the sign that the program came to its end.
    return calculationProgram(setup + linesFromTheRetailBookOn() + u"<ENDDO>\n<NEXT>\n<ENDIF>\n"_qs, u"Info('kraj')"_qs);
}

// A ledger row as it stands before the calculation: IOS_DUG, POPDV_STAV, OSN_POR and OSN_PORP are
// zero or empty and wait for the run.
ZuvRecord row(const char* nalog, int rbr, const char* konto, const char* subanal, const char* dug, const char* pot, const char* vk,
              const char* brdok, bool outOfVat = false, const char* vnal = "10")
{
    return record({{"VNAL", ZuvValue(s(vnal))},
                   {"NALOG", ZuvValue(s(nalog))},
                   {"RBR", ZuvValue(ZuvNumber::fromInt(rbr))},
                   {"KONTO", ZuvValue(s(konto))},
                   {"SUBANAL", ZuvValue(s(subanal))},
                   {"DUG", number(dug)},
                   {"POT", number(pot)},
                   {"VK", ZuvValue(s(vk))},
                   {"BRDOK", ZuvValue(s(brdok))},
                   {"DATUM", ZuvValue(QDate(2024, 3, 10))},
                   {"DATPRIJ", ZuvValue(QDate())},
                   {"SIFOJ", ZuvValue(s(""))},
                   {"NE_U_PDV", ZuvValue(outOfVat)},
                   {"IOS_DUG", number("0")},
                   {"POPDV_STAV", ZuvValue(s(""))},
                   {"OSN_POR", number("0")},
                   {"OSN_PORP", number("0")},
                   {"SEF", ZuvValue(s(""))}});
}

// One document of every book from the retail one on, a correction, uncovered VAT postings, a row
// left out of VAT and one of an excluded order kind.
std::vector<ZuvRecord> ledger(const char* saleNumber)
{
    // The amounts fit the rates of the setup. Order 2 books 1310 with VAT of 200 and 10: 200 is 20
    // percent of 1000, 10 is 10 percent of 100, and 1000 + 200 + 100 + 10 = 1310. Order 4 has 1200
    // with 200 VAT, a base of 1000. Order 6 has no amounts; its 1500 comes from the text
    // "$3.2=1500". The first test names rows by their position, so a new row belongs at the end.
    return {
        row("1", 1, "2040", "", "1200", "0", "Pazar $F", "MP-1"),        // retail: book MP
        row("1", 2, "4760", "", "0", "200", "Pazar", "MP-1"),
        row("1", 3, "6040", "", "0", "1000", "Pazar", "MP-1"),
        row("2", 1, "2041", "123", "1310", "0", "Racun", saleNumber),   // sale at both rates: book IR
        row("2", 2, "470", "", "0", "200", "Racun", saleNumber),
        row("2", 3, "471", "", "0", "10", "Racun", saleNumber),
        row("2", 4, "6140", "", "0", "1100", "Racun", saleNumber),
        row("3", 1, "2050", "", "1000", "0", "Izvoz", "IZ-3"),          // export: book IZ
        row("3", 2, "6130", "", "0", "200", "Izvoz", "IZ-3"),
        row("3", 3, "6140", "", "0", "800", "Izvoz", "IZ-3"),
        row("4", 1, "1500", "", "1200", "0", "Avans 20%", "DA-4"),      // advance given: book DA
        row("4", 2, "272", "", "200", "0", "Avans 20%", "DA-4"),
        row("4", 3, "4350", "", "0", "1400", "Avans 20%", "DA-4"),
        row("5", 1, "4300", "", "0", "600", "Avans primljen", "PA-5"),  // advance received: book PA
        row("5", 2, "472", "", "0", "100", "Avans primljen", "PA-5"),
        row("5", 3, "2410", "", "700", "0", "Avans primljen", "PA-5"),
        row("6", 1, "8000", "", "0", "0", "$3.2=1500", "K-6"),          // correction: book TT
        row("7", 1, "270", "", "50", "0", "samo pdv", "U-7"),           // booked into UR
        row("7", 2, "271", "", "30", "0", "bez oznake", "U-7"),         // listed as not taken
        row("7", 3, "470", "", "0", "40", "INT.OBR", "U-7"),            // booked into IO as a base
        row("8", 1, "2040", "", "100", "0", "Pazar", "MP-8", true),     // left out of VAT
        row("1", 1, "2040", "", "5", "0", "Pazar", "MP-9", false, "99"), // an excluded order kind
    };
}

// Joins the googletest fixture with the shared calculation fixture. The constructor puts the
// programs into `sources`, books() makes the tables and variables for one run, and the tests hand
// books() to pdvCompareCalculations and read the run with compiled expressions from its result.
// googletest builds a new instance for each test, so one test's sources and folder don't reach the
// next.
struct BooksTest : ::testing::Test, CalculationFixture
{
    BooksTest()
    {
        dir = temp.path();
        sources->files.insert(s("PDV_OBR.IO"), program());
        for (const char* name : {"PDV_UBAL.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_PPST.CMD"})
            sources->files.insert(QString::fromLatin1(name), legacyText(QString::fromLatin1(name)));
        // The statement items of a record (its own tests elsewhere) only say that they ran; the
        // return totals give one zeroed amount and one position that may not be negative.
        sources->files.insert(s("PDV_STSG.CMD"), s("PARAMETERS cBook\nInfo('stavke ' + IIF(ValType(cBook) == 'C', cBook, '-'))\n"));
        // The '3.2' in _aErr comes back as the line " 3.2" under the positions that may not be
        // negative, and {2, 2} as the star in PDV_YES0 of the second totals row. PDV_STSG above
        // says "stavke MP" when it gets a book and "stavke -" when it gets none.
        sources->files.insert(s("PDV_ZBIR.CMD"), s("aAdd(_aYes0, {2, 2})\naAdd(_aErr, '3.2')\n"));
    }

    // The calculation over `rows` (the small ledger when empty); `split` sets the option that
    // splits a sale into its parts with and without VAT.
    PdvCalculationInput books(const char* saleNumber = "IR-2", std::vector<ZuvRecord> rows = {}, bool split = false)
    {
        PdvCalculationInput in = input();
        // An empty `rows` stands for the small ledger, so a run over no rows can't be asked for
        // here; `saleNumber` has no effect once rows are given.
        in.tables.insert(s("GLK"), rows.empty() ? ledger(saleNumber) : std::move(rows));
        in.variables.emplace_back(s("LDELI"), ZuvValue(split));
        std::vector<ZuvRecord> orders;
        // Heads for orders 1 to 8 of kind 10, dated 11 to 18 March, and below them one for order 1
        // of kind 99. Order 1 occurs under both kinds, so the number alone does not identify an
        // order.
        for (const char* nalog : {"1", "2", "3", "4", "5", "6", "7", "8"})
            orders.push_back(record({{"VNAL", ZuvValue(s("10"))}, {"NALOG", ZuvValue(s(nalog))}, {"STATUS", ZuvValue(s("P"))},
                                     {"DATUM", ZuvValue(QDate(2024, 3, 10 + QByteArray(nalog).toInt()))}}));
        orders.push_back(record({{"VNAL", ZuvValue(s("99"))}, {"NALOG", ZuvValue(s("1"))}, {"STATUS", ZuvValue(s("P"))},
                                 {"DATUM", ZuvValue(QDate(2024, 3, 10))}}));
        in.tables.insert(s("F_NALOG"), orders);
        in.tables.insert(s("S_KP"), {record({{"SIFRA", ZuvValue(s("2040"))}, {"AMG", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s("Kupci maloprodaja"))}}),
                                     record({{"SIFRA", ZuvValue(s("2041"))}, {"AMG", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s("Kupci"))}})});
        // Partner 123 is the SUBANAL of the sale's first row. Town and street come out joined in
        // the sale's record, "Beograd, Ulica 1".
        in.tables.insert(s("S_PP"), {record({{"SIFRA", ZuvValue(s("123"))}, {"NAZIV", ZuvValue(s("Kupac"))}, {"ADRESA", ZuvValue(s("Ulica 1"))},
                                             {"POSTA", ZuvValue(s("Beograd"))}, {"PIB", ZuvValue(s("100000001"))}, {"PDV", ZuvValue(true)}})});
        in.emptyRecords.insert(s("S_PP"), record({{"SIFRA", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s(""))}, {"ADRESA", ZuvValue(s(""))},
                                                  {"POSTA", ZuvValue(s(""))}, {"PIB", ZuvValue(s(""))}, {"PDV", ZuvValue(false)}}));
        in.emptyRecords.insert(s("GLK"), row("", 0, "", "", "0", "0", "", ""));
        return in;
    }

    // A member, so it exists before the constructor's body takes its path; the folder is removed
    // with the fixture.
    QTemporaryDir temp;
};

} // namespace

TEST_F(BooksTest, EveryBookFromTheRetailOneOnIsWrittenAlikeWithAndWithoutTheMap)
{
    // Checked first: without the excerpt the program would be the setup and loose block ends, and
    // the failure would point away from the file.
    ASSERT_FALSE(linesFromTheRetailBookOn().isEmpty()) << "lines 1301-2819 of the calculation program";
    // Takes a function instead of an input because the calculation runs along both paths, and each
    // run needs ledger rows that the other hasn't marked.
    const PdvCalculationComparison r = pdvCompareCalculations([&] { return books(); });
    EXPECT_EQ(r.difference, QString());
    ASSERT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
    // Guards the comparison itself: if the compiled expressions were hardly used, the two runs
    // would agree without proving much.
    EXPECT_GT(r.compiled.compiledHits, 1000);
    const QString all = r.compiled.rows.join(u'\n');

    // One record per book and document, with the amounts of its book, numbered within its book.
    const struct
    {
        const char* tip;
        // Pieces of a record's text: the type letter, the value and, for a number, its decimals in
        // brackets. A C value is left open at its end so that blanks filling the field don't
        // matter; "USTAT=C:'" therefore says just that the field is there as a text.
        std::vector<const char*> fields;
    } expected[] = {
        {"MP", {"RBR=N:1(0)", "BRDOK=C:'MP-1", "NAZIV=C:'Kupci maloprodaja", "SA_PDV=N:1200(2)", "OSN18=N:1000(2)", "PDV18=N:200(2)",
                "OZNDOK=C:'F'"}},
        {"IR", {"RBR=N:1(0)", "NAZIV=C:'Kupac", "ADRESA=C:'Beograd, Ulica 1", "PDV=.T.", "SA_PDV=N:1310(2)", "OSN18=N:1000(2)",
                "OSN8=N:100(2)", "PDV18=N:200(2)", "PDV8=N:10(2)"}},
        {"IZ", {"INO_OSL=N:200(2)", "BEZ_PDV=N:800(2)"}},
        {"DA", {"SA_PDV=N:1200(2)", "OSN18=N:1000(2)", "PDV18=N:200(2)", "USTAT=C:'"}},
        {"PA", {"SA_PDV=N:600(2)", "OSN18=N:500(2)", "PDV18=N:100(2)"}},
        {"TT", {"POPDV_STAV=C:'3.2", "PDV_STP_1=C:'3.2:1", "PDV_STI_1=N:1500(2)", "BEZ_PDV=N:1500(2)"}},
        {"UR", {"PDV18=N:50(2)", "VK=C:'samo pdv"}},
        {"IO", {"OSN18=N:40(2)", "VK=C:'INT.OBR"}},
    };
    for (const auto& book : expected) {
        const QStringList rows = pdvBookRows(r.compiled, QString::fromLatin1(book.tip));
        ASSERT_EQ(rows.size(), 1) << book.tip << "\n" << all.toStdString();
        for (const char* field : book.fields)
            EXPECT_TRUE(rows[0].contains(QString::fromUtf8(field))) << book.tip << ": " << field << "\n" << rows[0].toStdString();
    }
    // The totals row of each POPDV position: whole amounts, "001" never negative, the zeroed mark.
    const QStringList totals = pdvBookRows(r.compiled, u"**"_qs);
    ASSERT_EQ(totals.size(), 2) << all.toStdString();
    // 1500.49 is rounded to 1500, and -0.5 away from zero to -1. The -120 of "001" comes out as 0
    // in the second row.
    EXPECT_TRUE(totals[0].contains(u"PDV_STI_1=N:1500(2)"_qs) && totals[0].contains(u"PDV_STI_2=N:-1(2)"_qs)) << totals[0].toStdString();
    EXPECT_TRUE(totals[1].contains(u"PDV_STI_1=N:0(2)"_qs) && totals[1].contains(u"PDV_YES0=C:'*        '"_qs)) << totals[1].toStdString();

    // Taken rows are marked; the revenue rows, the uncovered posting and the row of the excluded
    // order kind are not.
    const std::vector<int> taken = {0, 1, 3, 4, 5, 7, 8, 10, 11, 13, 14};
    // The numbers in `taken` are positions in ledger(). Also expected without a mark are the
    // correction (16), the two VAT postings booked by their text (17 and 19), the rows on 4350 and
    // 2410 (12 and 15) and the row left out of VAT (20).
    for (int i = 0; i < static_cast<int>(r.compiled.ledger.size()); ++i) {
        const bool marked = r.compiled.ledger[static_cast<size_t>(i)].startsWith(u"N:-1(0)"_qs);
        const bool wanted = std::find(taken.begin(), taken.end(), i) != taken.end();
        EXPECT_EQ(marked, wanted) << "ledger row " << i << ": " << r.compiled.ledger[static_cast<size_t>(i)].toStdString();
    }

    // The listings, each after a page break, and the uncovered posting with its total.
    const QStringList& d = r.compiled.diagnostics;
    // Joined for the searches below that look for part of a line; contains() on the list itself
    // compares whole lines, leading blanks included.
    const QString printed = d.join(u'\n');
    for (const char* line : {"Nisu obuhva}ena slede}a knji`enja poreze:", " Stavovi koji ne ulaze u PDV (isklju~eni su od strane korisnika)",
                             " Stavovi koji nemaju definisanu oznaku pomocne evidencije PDV-a",
                             " Stavovi PDV knjiga koji nemaju definisan POPDV stav", " Stavovi POPDV koji ne mogu biti minusni:", " 3.2",
                             "stavke MP", "stavke -", "kraj"})
        EXPECT_TRUE(d.contains(QString::fromUtf8(line))) << line << "\n" << printed.toStdString();
    EXPECT_TRUE(printed.contains(u" 10-7"_qs)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(u" Ukupno ................................: "_qs)) << printed.toStdString();
    EXPECT_GE(d.count(u"\f"_qs), 3);

    // The result INI: 43 lines of totals and account lists.
    ASSERT_EQ(r.compiled.companions.size(), 1);
    // Entry 0 is the file's name, so ini[n] is line n of the INI.
    const QStringList ini = r.compiled.companions[0].split(u'\n');
    ASSERT_EQ(ini.first(), u"PDV_RESULT.INI:"_qs);
    ASSERT_EQ(ini.size(), 1 + 43 + 1) << r.compiled.companions[0].toStdString(); // the name, 43 lines, the last line end
    // The flags follow aC_Knjige: true for UR, DA, IR, MP, IZ, PA, IO and TT, the eight books
    // expected above, and false for U0, PO, UV, SK and SD.
    EXPECT_EQ(ini[9], u"{.T.,.F.,.F.,.F.,.T.,.T.,.T.,.T.,.T.,.T.,.F.,.F.,.T.}"_qs);
    EXPECT_EQ(ini[21], u"{\"2040\"}"_qs);
    EXPECT_EQ(ini[31], u"{\"6130\"}"_qs);
    EXPECT_EQ(ini[40], u"0"_qs);
    EXPECT_EQ(ini[43], u"{\"271\",\"471\"}"_qs);
}

TEST_F(BooksTest, AForbiddenCharacterInADocumentNumberStopsTheRunAlikeWithAndWithoutTheMap)
{
    const PdvCalculationComparison r = pdvCompareCalculations([&] { return books("IR'2"); });
    EXPECT_EQ(r.difference, QString());
    EXPECT_TRUE(r.compiled.failure.endsWith(u"Obrada je prekinuta"_qs)) << r.compiled.failure.toStdString();
    // The retail book was done (its record handed on for its statement items), the sale stopped
    // the run with the message naming its order and line.
    const QStringList& d = r.compiled.diagnostics;
    const QString printed = d.join(u'\n');
    const qsizetype retail = printed.indexOf(u"stavke -"_qs);
    // Searched in the joined text because the message has a line break in it. If it were missing,
    // indexOf would give -1 and the comparison with `retail` would fail too. The two quotes before
    // the break are the whole of _cSimb_, not the character found.
    const qsizetype stop = printed.indexOf(u"Nalog: 10-2, Rbr 1.  Broj dokumenta sad`i nedozvoljeni simbol: '\"\nMora se izmeniti u broju dokumenta !"_qs);
    EXPECT_NE(retail, -1) << printed.toStdString();
    EXPECT_GT(stop, retail) << printed.toStdString();
    // Just one record was handed on: the run stops before the sale's own record and those of the
    // later books.
    EXPECT_EQ(d.count(u"stavke -"_qs), 1);
}

TEST_F(BooksTest, TheBooksEdgeCasesAlikeWithAndWithoutTheMap)
{
    // The figures follow from 20 percent. In the split sale 20 VAT means a base of 100 and 120
    // with VAT, so 30 of the 150 is left for BEZ_PDV. The advance of 1200 has no VAT row; the
    // "20%" in its text gives 1200 / 1.20 = 1000. "OSN18: 400" is read from the text too, while
    // the -500 goes to BEZ_PDV. "$3.2:4=-250.50" is position, column and amount; without ":4" the
    // column is 1, as in the small ledger.
    const struct
    {
        const char* label;
        std::vector<ZuvRecord> rows;
        bool split;
        // The book that must hold exactly one record. The customer account alone doesn't decide
        // it: 2040 leads to SK instead of MP when the VAT stands on 270, an input account.
        const char* tip;
        std::vector<const char*> fields;
    } cases[] = {
        {"a retail document with input VAT is a return by a customer",
         {row("1", 1, "2040", "", "120", "0", "Povrat", "MP-1"), row("1", 2, "270", "", "20", "0", "Povrat", "MP-1"),
          row("1", 3, "6040", "", "0", "100", "Povrat", "MP-1")},
         false, "SK", {"SA_PDV=N:120(2)", "OSN18=N:100(2)", "PDV18=N:20(2)"}},
        {"a sale split into its parts with and without VAT",
         {row("2", 1, "2041", "", "150", "0", "Racun", "IR-2"), row("2", 2, "470", "", "0", "20", "Racun", "IR-2")},
         true, "IR", {"SA_PDV=N:120(2)", "BEZ_PDV=N:30(2)", "OSN18=N:100(2)", "PDV18=N:20(2)"}},
        {"a negative export without VAT and without STORNO: book UV, the base from the text",
         {row("3", 1, "2050", "", "-500", "0", "Knjizno OSN18: 400", "IZ-3")},
         false, "UV", {"OSN18=N:400(2)", "OSN8=N:0(2)", "BEZ_PDV=N:-500(2)"}},
        {"an advance received without VAT, the rate in its text",
         {row("5", 1, "4300", "", "0", "1200", "Avans 20%", "PA-5")},
         false, "PA", {"BEZ_PDV=N:1200(2)", "NE_PDV18=N:0(2)", "BEZ_PDV18=N:1200(2)", "OSN18=N:1000(2)"}},
        {"a correction of column 4", {row("6", 1, "8000", "", "0", "0", "$3.2:4=-250.50", "K-6")},
         false, "TT", {"POPDV_STAV=C:'3.2", "PDV_STP_1=C:'3.2:4", "PDV_STI_1=N:-250.5(2)", "BEZ_PDV=N:-250.5(2)"}},
        {"an output VAT posting marked as VAT only, on a retail VAT account",
         {row("7", 1, "4760", "", "0", "30", "SAMOPDV", "U-7")}, false, "MP", {"PDV18=N:30(2)", "SA_PDV=N:0(0)"}},
    };
    for (const auto& c : cases) {
        const PdvCalculationComparison r = pdvCompareCalculations([&] {
            // Makes new records from the fields. A copy of the vector would share its records with
            // `cases`, and the marks of the first run would be there for the second.
            std::vector<ZuvRecord> rows;
            for (const ZuvRecord& item : c.rows)
                rows.push_back(zuvNewRecord(item->fields()));
            return books("IR-2", std::move(rows), c.split);
        });
        EXPECT_EQ(r.difference, QString()) << c.label;
        // Ends the whole test at the first case whose run fails, whereas a difference above is
        // noted and the case goes on.
        ASSERT_EQ(r.compiled.failure, QString()) << c.label << ": " << r.compiled.failure.toStdString();
        const QStringList rows = pdvBookRows(r.compiled, QString::fromLatin1(c.tip));
        ASSERT_EQ(rows.size(), 1) << c.label << "\n" << r.compiled.rows.join(u'\n').toStdString();
        for (const char* field : c.fields)
            EXPECT_TRUE(rows[0].contains(QString::fromUtf8(field))) << c.label << ": " << field << "\n" << rows[0].toStdString();
    }
}

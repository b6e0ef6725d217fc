/*
 * Runs print-program expressions through a ZuvLocalEngine prepared by zuvDocument and compares
 * their text results, which pins the contract of the document-print functions. Most tests share a
 * fixture with one fixed document context; the partner test builds its own engine because it needs
 * a data source and an area that is open from the start. Inputs reach the functions through opened
 * areas, the current row, context variables such as T_ASTOPE, or a replacement SRCH_FLD that also
 * shows which lookup was made. Order matters inside a test: running sums, registered functions and
 * context variables carry over from one expression to the next.
 */
#include "legacy/reports/zuv_document_print.h"

#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/layout/zuv_xpr_session.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Each test gets a fresh engine, so sums, areas and replaced functions do not leak from one test
// to another.
class DocumentPrint : public ::testing::Test
{
protected:
    // The data source is null here, so tests that depend on a lookup register their own SRCH_FLD
    // before evaluating.
    DocumentPrint()
        : engine([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(), createZuvReportPdf(), sources, {})
    {
        // The values are chosen for the tests below: a memo of two lines, a four-letter def_mag
        // whose second letter differs from the first, and a def_us of blanks only, which must
        // count as not set.
        zuvDocument(engine, zuvNewRecord({{QStringLiteral("memo"), ZuvValue("prvi red\ndrugi red")},
                                          {QStringLiteral("bank_text"), ZuvValue("160-123-45")},
                                          {QStringLiteral("def_mag"), ZuvValue("DNDA")},
                                          {QStringLiteral("def_us"), ZuvValue("   ")},
                                          {QStringLiteral("header"), ZuvValue(zuvNewRecord({{QStringLiteral("SIFOJ"), ZuvValue("01")},
                                                                                            {QStringLiteral("VRSTA"), ZuvValue("R")}}))}}));
    }
    // Evaluates one expression and returns its value as text. A ZuvError becomes "ERR:" plus its
    // message, so failures can be compared like results; tests that use endsWith pin only the end
    // of the message.
    QString eval(const QString& text)
    {
        try {
            return zuvValueText(engine.runtime().expression(text));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    // The engine's initializer uses dir and sources, so both must stay declared before it. Members
    // are built in declaration order and destroyed in reverse, which also keeps the directory and
    // the sources alive until the engine is gone.
    QTemporaryDir dir;
    test::MapSources sources;
    ZuvLocalEngine engine;
};

// CBDEXTRACT cuts out the marked part together with both markers. The two-character markers check
// that the cut ends after the whole end marker: skipping just one character of '>>' would leave
// "ab>ef" instead of "abef".
TEST_F(DocumentPrint, CbdExtractLeavesNoneOfALongEndMarker)
{
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab[cd]ef', '[', ']')")), QStringLiteral("abef"));
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab<<cd>>ef', '<<', '>>')")), QStringLiteral("abef"));
    // Text without the start marker comes back unchanged.
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('abcdef', '[', ']')")), QStringLiteral("abcdef"));
    // When the end marker is absent, the result is the part before the start marker followed by
    // the whole input: "ab" and then "ab[cd".
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab[cd', '[', ']')")), QStringLiteral("abab[cd"));
    // The end marker has no default; leaving it out raises an error.
    EXPECT_TRUE(eval(QStringLiteral("CBDEXTRACT('a', '[')")).endsWith(QStringLiteral("cBDExtract zahteva tekstualne parametre")));
}

TEST_F(DocumentPrint, ContextTextsAndTokens)
{
    EXPECT_EQ(eval(QStringLiteral("MEMO_TRAN()")), QStringLiteral("prvi red\ndrugi red"));
    // The count follows the line feed in the context memo: one break, two lines.
    EXPECT_EQ(eval(QStringLiteral("MEMO_LINE()")), QStringLiteral("2"));
    EXPECT_EQ(eval(QStringLiteral("GETZR()")), QStringLiteral("160-123-45"));
    EXPECT_EQ(eval(QStringLiteral("CDMPROM()")), QString());
    EXPECT_EQ(eval(QStringLiteral("TIP_OJ()")), QString());
    // A trailing separator opens one more, empty token: "a", "b" and the nothing after the last
    // semicolon make 3.
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('a;b;', ';')")), QStringLiteral("3"));
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('')")), QStringLiteral("0"));
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('abc', '')")), QStringLiteral("3"));
}

// RACUN does not calculate prices. It takes the figures prepared in the line's _CALC record,
// publishes them as the current line's I_ values and adds them to the T_ values of the document.
TEST_F(DocumentPrint, RacunPublishesPreparedLinesAndRunningGroups)
{
    ZuvRuntime& rt = engine.runtime();
    // Builds a document line with its prepared calculation. Amounts are whole hundredths, so a
    // price of 1000 means 10.00 and a tax of 50 means 0.5. Except for CENA, the listed calculation
    // fields are zero.
    auto line = [](const char* code, int quantity, int price, const char* taxKey, int tax) {
        std::vector<ZuvRecordData::Field> calc;
        for (const char* f : {"NCENA", "RABAT", "RABAT2", "ZTROS", "OTROS", "CENA", "OLDMAR", "MARZA", "POREZ", "POREZZ", "POREZO",
                              "2POREZ", "3POREZ", "CENA1", "CENA2"})
            calc.emplace_back(QLatin1String(f), ZuvValue(ZuvNumber::fromInt(QLatin1String(f) == QLatin1String("CENA") ? price : 0, 2)));
        // The second group, with INDEX 4 and key "x", is there to be left out: its key must not
        // appear in the tax arrays checked below.
        calc.emplace_back(QStringLiteral("_TAX_GROUPS"),
                          ZuvValue(zuvNewArray({ZuvValue(zuvNewRecord({{QStringLiteral("INDEX"), ZuvValue(1)},
                                                                       {QStringLiteral("KEY"), ZuvValue(taxKey)},
                                                                       {QStringLiteral("AMOUNT"), ZuvValue(ZuvNumber::fromInt(tax, 2))}})),
                                                ZuvValue(zuvNewRecord({{QStringLiteral("INDEX"), ZuvValue(4)},
                                                                       {QStringLiteral("KEY"), ZuvValue("x")},
                                                                       {QStringLiteral("AMOUNT"), ZuvValue(1)}}))})));
        // OTHER false sends the cost to the T_AZTROS side; the T_AKOTROS side must stay empty.
        calc.emplace_back(QStringLiteral("_COST_GROUPS"),
                          ZuvValue(zuvNewArray({ZuvValue(zuvNewRecord({{QStringLiteral("OTHER"), ZuvValue(false)},
                                                                       {QStringLiteral("KEY"), ZuvValue("PREVOZ")},
                                                                       {QStringLiteral("BASE"), ZuvValue(10)},
                                                                       {QStringLiteral("TAX"), ZuvValue(2)}}))})));
        return zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(code)}, {QStringLiteral("KOLICINA"), ZuvValue(quantity)},
                             {QStringLiteral("POREZ"), ZuvValue(20)}, {QStringLiteral("_CALC"), ZuvValue(zuvNewRecord(calc))}});
    };
    // The first two lines share a tax key and the third has its own, so grouping by key and
    // opening a new group are both exercised.
    rt.openArea(QStringLiteral("UNOS_S"), {line("A1", 2, 1000, "20.00 4700", 200), line("A2", 4, 2000, "20.00 4700", 400),
                                           line("A3", 1, 500, "10.00 4701", 50)});
    rt.select(ZuvValue("UNOS_S"));
    // Record numbers start at 1. RACUN works on the row the area stands on, so the area has to be
    // moved before each call.
    for (int i = 1; i <= 3; ++i) {
        rt.area().recno = i;
        rt.expression(QStringLiteral("RACUN()"));
    }
    // The sum is 10 + 20 + 5 = 35. Quantities 2, 4 and 1 are not multiplied in again; doing so
    // would give 105.
    EXPECT_EQ(eval(QStringLiteral("T_CENA")), QStringLiteral("35"));
    EXPECT_EQ(eval(QStringLiteral("I_CENA")), QStringLiteral("5"));
    // This is the 20 from the line's own POREZ field, not the zero POREZ inside _CALC.
    EXPECT_EQ(eval(QStringLiteral("J_POREZ")), QStringLiteral("20"));
    // Groups keep the order in which their keys first appeared, and T_APOREZ runs parallel to
    // them: 2 + 4 = 6 for the first key and 0.5 for the second.
    EXPECT_EQ(eval(QStringLiteral("T_ASTOPE")), QStringLiteral("[20.00 4700, 10.00 4701]"));
    EXPECT_EQ(eval(QStringLiteral("T_APOREZ")), QStringLiteral("[6, 0.5]"));
    // The I_ arrays are replaced with each line, so after the third call just that line's key
    // remains.
    EXPECT_EQ(eval(QStringLiteral("I_ASTOPE")), QStringLiteral("[10.00 4701]"));
    // All three lines carry the key PREVOZ with a base of 10, which adds up to a single group of
    // 30.
    EXPECT_EQ(eval(QStringLiteral("T_AZTROS")), QStringLiteral("[30]"));
    EXPECT_EQ(eval(QStringLiteral("T_AKOTROS")), QStringLiteral("[]"));
    rt.area().recno = 1;
    const ZuvRecord bad = zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue("B")}});
    // An explicitly set current row takes precedence over the area. Record 1 does have a _CALC,
    // yet RACUN reports the row that lacks one.
    rt.setCurrentRow(bad);
    EXPECT_TRUE(eval(QStringLiteral("RACUN()")).endsWith(QStringLiteral("Racun: red nema pripremljen obračun")));
    // The row without a calculation is still current, so this message also shows that the options
    // are checked before the row is read.
    EXPECT_TRUE(eval(QStringLiteral("RACUN(.T., , , 'X')")).endsWith(QStringLiteral("Racun: upis i posebne poreske opcije nisu podržani")));
}

TEST_F(DocumentPrint, DocumentKindSettings)
{
    EXPECT_EQ(eval(QStringLiteral("DEF_MAG()")), QStringLiteral("DNDA"));
    // A position picks one character, counted from 1: the second letter of "DNDA" is "N". A
    // position past the end gives an empty text, not an error.
    EXPECT_EQ(eval(QStringLiteral("DEF_MAG(2)")), QStringLiteral("N"));
    EXPECT_EQ(eval(QStringLiteral("DEF_MAG(9)")), QString());
    // A blank setting is replaced by character 255.
    EXPECT_EQ(eval(QStringLiteral("DEF_US()")), QString(QChar(255)));
    QStringList keys;
    // Arguments are counted from zero here, so 1 and 2 are the search key and the requested field.
    // The answer is constant; the recorded keys are what matters.
    engine.runtime().registerFunction(QStringLiteral("SRCH_FLD"), [&keys](ZuvRuntime&, const ZuvArgs& a) {
        keys.append(zuvDisplayText(a.at(1)) + QLatin1Char(' ') + zuvDisplayText(a.at(2)));
        return ZuvValue("DDDD");
    });
    // With a unit and a kind given, the setting comes from a lookup and not from the document
    // context. Position 0 returns the whole text. The SIFRA searched for is the unit "02", two
    // blanks and the kind "U".
    EXPECT_EQ(eval(QStringLiteral("DEF_MAG(0, '02', 'U')")), QStringLiteral("DDDD"));
    EXPECT_EQ(keys, QStringList({"[[TIP, D], [SIFRA, 02  U]] FAX"}));
}

// Article fields are answered from the _ROBA record attached to the line, so no article area has
// to be open.
TEST_F(DocumentPrint, ArticleFieldsComeFromTheLinesPreparedRecord)
{
    ZuvRuntime& rt = engine.runtime();
    rt.openArea(QStringLiteral("UNOS_S"), {zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue("A1")},
                                                         {QStringLiteral("_ROBA"), ZuvValue(zuvNewRecord({{QStringLiteral("JM"), ZuvValue("kg")}}))}})});
    rt.select(ZuvValue("UNOS_S"));
    // Field names match regardless of letter case: 'jm' finds JM.
    EXPECT_EQ(eval(QStringLiteral("FIELD('S_ROBA', 'jm')")), QStringLiteral("kg"));
    // A field that cannot be found raises an error naming alias and field, so a print program does
    // not silently print a blank.
    EXPECT_TRUE(eval(QStringLiteral("FIELD('A_R_SIF', 'PDV')")).endsWith(QStringLiteral("Nedostaje polje A_R_SIF->PDV")));
    EXPECT_EQ(eval(QStringLiteral("FIELD('UNOS_S', 'SIFRA')")), QStringLiteral("A1"));
    EXPECT_EQ(eval(QStringLiteral("ISFIELD('SIFRA')")), QStringLiteral("true"));
    EXPECT_EQ(eval(QStringLiteral("ISFIELD('A_RUS->SIFRA')")), QStringLiteral("true"));
    // An unknown alias gives false here, whereas FIELD raises an error for what it cannot find;
    // ISFIELD can therefore be used as a guard.
    EXPECT_EQ(eval(QStringLiteral("ISFIELD('NEMA->SIFRA')")), QStringLiteral("false"));
}

TEST_F(DocumentPrint, ArticleNamesOfTheLine)
{
    ZuvRuntime& rt = engine.runtime();
    // Answers by the requested field list: two values for name and MATBR, otherwise three values
    // whose name contains a line feed. That line feed must not reach a printed name.
    rt.registerFunction(QStringLiteral("SRCH_FLD"), [](ZuvRuntime&, const ZuvArgs& a) {
        if (zuvValueText(a.at(2)) == QLatin1String("{NAZIV,MATBR}"))
            return ZuvValue(zuvNewArray({ZuvValue("Jabuka ajdared"), ZuvValue("K-77")}));
        return ZuvValue(zuvNewArray({ZuvValue("Jabuka\najdared"), ZuvValue("uvoz"), ZuvValue("klasa I")}));
    });
    // The code is stored with trailing blanks to show that it is trimmed before it is joined to
    // the name.
    rt.openArea(QStringLiteral("UNOS_S"), {zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue("A1   ")},
                                                         {QStringLiteral("OPIS"), ZuvValue("rinfuz")},
                                                         {QStringLiteral("TEXT_M1"), ZuvValue("a")},
                                                         {QStringLiteral("TEXT_M2"), ZuvValue("b")}})});
    rt.select(ZuvValue("UNOS_S"));
    // The result is exactly as wide as asked: the 14 characters of the name are padded with 6
    // blanks to 20.
    EXPECT_EQ(eval(QStringLiteral("CSAY_NAZ('SIFRA', 20)")), QStringLiteral("Jabuka ajdared      "));
    // The width covers the code prefix too. "A1, " takes 4 of the 10 characters, which leaves room
    // for the 6 of "Jabuka".
    EXPECT_EQ(eval(QStringLiteral("CSAY_NAZ('SIFRA', 10, .T.)")), QStringLiteral("A1, Jabuka"));
    // The second flag puts MATBR in place of the article code; "K-77, " takes 6 of the 12
    // characters.
    EXPECT_EQ(eval(QStringLiteral("CSAY_NAZ('SIFRA', 12, .T., .T.)")), QStringLiteral("K-77, Jabuka"));
    EXPECT_TRUE(eval(QStringLiteral("CSAY_NAZ('SIFRA', 0)")).endsWith(QStringLiteral("Neispravna dužina naziva")));
    // The parts are joined by single blanks, but TEXT_M1 and TEXT_M2 run together as "ab". With
    // these flags the third looked-up value is included and the second, "uvoz", is not.
    EXPECT_EQ(eval(QStringLiteral("CRNAZFULL(.T., .T.)")), QStringLiteral("Jabuka ajdared klasa I rinfuz ab"));
    // The third argument caps the length of the finished text.
    EXPECT_EQ(eval(QStringLiteral("CRNAZFULL(, , 6)")), QStringLiteral("Jabuka"));
}

TEST_F(DocumentPrint, TaxRecapitulationAsTextOrPrinted)
{
    ZuvRuntime& rt = engine.runtime();
    // The rate is read from the start of each key, and the two arrays must correspond position by
    // position.
    rt.context().put(QStringLiteral("T_ASTOPE"), ZuvValue(zuvNewArray({ZuvValue("20.00 4700    "), ZuvValue("10.00 4701    ")})));
    rt.context().put(QStringLiteral("T_APOREZ"), ZuvValue(zuvNewArray({ZuvValue(ZuvNumber::fromInt(60000, 2)), ZuvValue(ZuvNumber::fromInt(5000, 2))})));
    // _LCALLFRP selects the outcome: true returns the recapitulation as text, false prints it and
    // returns an empty text.
    rt.context().put(QStringLiteral("_LCALLFRP"), ZuvValue(true));
    // The bases are worked back from tax and rate: 600 / 20% = 3.000 and 50 / 10% = 500. The
    // leading 650 is the sum of the two taxes.
    EXPECT_EQ(eval(QStringLiteral("PR_NIZP('PDV:')")),
              QStringLiteral("PDV: 650,00,  ( Osn: 3.000,00, 20.00% = 600,00 ),  ( Osn: 500,00, 10.00% = 50,00 )"));
    rt.context().put(QStringLiteral("_LCALLFRP"), ZuvValue(false));
    EXPECT_EQ(eval(QStringLiteral("PR_NIZP('PDV:')")), QString());
    ASSERT_EQ(engine.xpr().report()->lastPage().size(), 3u);
    // One tax amount against two keys breaks the pairing. PR_NIZP refuses it, while PR_NIZP2
    // returns an empty text in the same state.
    rt.context().put(QStringLiteral("T_APOREZ"), ZuvValue(zuvNewArray({ZuvValue(1)})));
    EXPECT_TRUE(eval(QStringLiteral("PR_NIZP()")).endsWith(QStringLiteral("Pr_NizP: neusklađeni poreski nizovi")));
    EXPECT_EQ(eval(QStringLiteral("PR_NIZP2()")), QString());
}

TEST_F(DocumentPrint, NameColumnExpressions)
{
    // SET_NAZIV works through its side effect: it fills APRIKAZ with column expressions, which are
    // read back below.
    EXPECT_EQ(eval(QStringLiteral("SET_NAZIV()")), QStringLiteral("0"));
    EXPECT_EQ(eval(QStringLiteral("APRIKAZ[2]")), QStringLiteral("LEFT(&a_RUS->SIFRA,13)"));
    // The result is the source text of an expression, to be evaluated later for each line. In mode
    // 2 the 10 limits the code and the 40 is the width of the whole column, separator included.
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(2, 10, 40, 'SIFRA')")), QStringLiteral("PADR(LEFT(SIFRA,10)+\", \"+RNS(SIFRA),40)"));
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(5)")), QString());
    // Positions are counted from 1, so 0 is refused as well as 21, which lies beyond the end.
    EXPECT_TRUE(eval(QStringLiteral("SET_NAZIV(1, 13, 30, 'SIFRA', 21)")).endsWith(QStringLiteral("Set_Naziv: pozicija van opsega")));
    EXPECT_TRUE(eval(QStringLiteral("SET_NAZIV(1, 13, 30, 'SIFRA', 0)")).endsWith(QStringLiteral("Set_Naziv: pozicija van opsega")));
    // No open header area: the unit prints article names.
    EXPECT_EQ(eval(QStringLiteral("RETOJ_OPIS()")), QStringLiteral("false"));
}

// A unit prints line descriptions when its REGBR is longer than 15 characters with "D" in the 8th
// place; then every mode gives the description column.
TEST_F(DocumentPrint, AUnitThatPrintsDescriptionsTakesTheNameColumn)
{
    ZuvRuntime& rt = engine.runtime();
    // The stub captures this by reference, so assigning a new value changes later lookups without
    // registering the function again.
    QString regbr;
    QStringList keys;
    rt.registerFunction(QStringLiteral("SRCH_FLD"), [&](ZuvRuntime&, const ZuvArgs& a) {
        keys.append(zuvDisplayText(a.at(1)) + QLatin1Char(' ') + zuvDisplayText(a.at(2)));
        return ZuvValue(regbr);
    });
    rt.context().put(QStringLiteral("A_OJ_SIF"), ZuvValue("S_OJ"));
    regbr = QStringLiteral("1234567D12345678"); // 16 characters
    EXPECT_EQ(eval(QStringLiteral("RETOJ_OPIS('01')")), QStringLiteral("true"));
    // Mode 5, which gives an empty text for a unit without descriptions, gives the description
    // column here. The width of 30 still applies, but the code length of 13 plays no part.
    for (const char* mode : {"1", "2", "5"})
        EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(%1, 13, 30, 'SIFRA', '01')").arg(QLatin1String(mode))),
                  QStringLiteral("PADR(LEFT(&a_RUS->OPIS,37),30)"))
            << mode;
    // The search key is "O", a blank and the unit. Only the first entry is checked, because the
    // calls above look the unit up repeatedly.
    EXPECT_EQ(keys.first(), QStringLiteral("O 01 REGBR"));
    // One character short: the "D" is in its place, but a length of 15 does not exceed 15.
    regbr = QStringLiteral("1234567D1234567"); // 15 characters
    EXPECT_EQ(eval(QStringLiteral("RETOJ_OPIS('01')")), QStringLiteral("false"));
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(1, 13, 30, 'SIFRA', '01')")), QStringLiteral("LEFT(SIFRA,13)"));
    // Long enough at 16 characters but with "X" in the 8th place, so the mode decides the column
    // again.
    regbr = QStringLiteral("1234567X12345678");
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(4, 13, 30, 'SIFRA', '01')")), QStringLiteral("PADR(RNS(SIFRA),30)"));
}

TEST_F(DocumentPrint, DocumentBranch)
{
    ZuvRuntime& rt = engine.runtime();
    QStringList lookups;
    // The returned name ends in blanks, which the results below must not contain.
    rt.registerFunction(QStringLiteral("SRCH_FLD"), [&lookups](ZuvRuntime&, const ZuvArgs& a) {
        lookups.append(zuvDisplayText(a.at(1)) + QLatin1Char(' ') + zuvDisplayText(a.at(2)));
        return ZuvValue("Poslovnica Niš   ");
    });
    // Replaces the document header with one that has the given partner and branch. An UNOS area
    // from an earlier call is closed first, so the alias refers to a single header.
    auto header = [&rt](const ZuvValue& partner, const ZuvValue& branch) {
        if (rt.hasArea(QStringLiteral("UNOS")))
            rt.close(ZuvValue("UNOS"));
        rt.openArea(QStringLiteral("UNOS"), {zuvNewRecord({{QStringLiteral("SIFPP"), partner}, {QStringLiteral("SIF_POSL"), branch}})});
    };
    header(ZuvValue("00010"), ZuvValue("02"));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH()")), QStringLiteral("Poslovnica Niš"));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH('adresa')")), QStringLiteral("Poslovnica Niš"));
    // The lookup uses partner and branch together. The field defaults to NAZIV, and a lower-case
    // name is converted before the lookup.
    EXPECT_EQ(lookups, QStringList({"[[SIFPP, 00010], [SIFRA, 02]] NAZIV", "[[SIFPP, 00010], [SIFRA, 02]] ADRESA"}));
    // The field name is checked against a fixed choice, so an unsupported one fails even though
    // the stub would answer it.
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH('PIB')")).endsWith(QStringLiteral("DocumentBranch: nepodržano polje poslovnice")));
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH('NAZIV', 1)")).endsWith(QStringLiteral("DocumentBranch: očekivan naziv polja")));
    // A blank branch code means the document has no branch, which gives an empty result and not an
    // error.
    header(ZuvValue("00010"), ZuvValue("  "));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH()")), QString());
    // The partner code must be text; the number 10 is refused because it could not carry the
    // leading zeros of "00010".
    header(ZuvValue(10), ZuvValue("02"));
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH()")).endsWith(QStringLiteral("DocumentBranch: neispravan ključ poslovnice")));
}

// Article code lists of a run: partners by SIFRA, and an empty record of the table's shape.
class PartnerCodeList : public ZuvDataSource
{
public:
    // Finds nothing, so a partner found by the test must have come from dictionary().
    std::vector<ZuvRecord> select(const QString&, const std::vector<ZuvCondition>&, const QStringList&) override { return {}; }
    // Gives the same two partners for any table and notes which one was asked for. The code "0012"
    // is a prefix of "00123", which would expose a lookup that compares only the beginning.
    std::vector<ZuvRecord> dictionary(const QString& table) override
    {
        asked.append(table);
        return {zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue("00123")}, {QStringLiteral("NAZIV"), ZuvValue("Prvi d.o.o.")}}),
                zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue("0012")}, {QStringLiteral("NAZIV"), ZuvValue("Kratki")}})};
    }
    ZuvRecord emptyRecord(const QString&) override { return zuvNewRecord({{QStringLiteral("NAZIV"), ZuvValue(QString())}}); }
    QStringList asked;
};

TEST(DocumentPrintPartner, QsqlEvaluatesTheBlockOnThePartnerRecordAndRestoresTheRow)
{
    QTemporaryDir dir;
    test::MapSources sources;
    auto partners = std::make_shared<PartnerCodeList>();
    // The open line has a NAZIV of its own, so the result shows whether a name was read from the
    // line or from the partner.
    ZuvLocalEngine engine([](const QString&, const QStringList&) { return 0; }, partners, dir.path(), createZuvReportPdf(), sources, {},
                          {.areas = {{QStringLiteral("UNOS_S"), {zuvNewRecord({{QStringLiteral("NAZIV"), ZuvValue("linija")}})}}},
                           .selected = QStringLiteral("UNOS_S")});
    zuvDocument(engine, zuvNewRecord());
    ZuvRuntime& rt = engine.runtime();
    auto eval = [&rt](const QString& text) {
        try {
            return zuvValueText(rt.expression(text));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    };
    // The key is "P", a blank and the partner code. The block runs with the partner as the current
    // row, so the plain name NAZIV means the partner's name. The table name is converted to upper
    // case before the data source is asked.
    EXPECT_EQ(eval(QStringLiteral("QSQL('s_pp', 'P 00123', NIL, NIL, NIL, {|| NAZIV})")), QStringLiteral("Prvi d.o.o."));
    EXPECT_EQ(partners->asked, QStringList{QStringLiteral("S_PP")});
    // The code must match exactly; a missing partner gives the table's empty record.
    EXPECT_EQ(eval(QStringLiteral("QSQL('S_SUB', 'P 001', NIL, NIL, NIL, {|| '[' + NAZIV + ']'}, NIL)")), QStringLiteral("[]"));
    // After the block the same name must mean the document line again; otherwise later columns
    // would print partner data.
    EXPECT_EQ(eval(QStringLiteral("NAZIV")), QStringLiteral("linija"));
    // The block fails while the partner is the current row. The next three checks show that the
    // row and the selected area are restored on this path too.
    EXPECT_TRUE(eval(QStringLiteral("QSQL('S_PP', 'P 00123', NIL, NIL, NIL, {|| NEMA_TE_FUNKCIJE()})")).startsWith(QStringLiteral("ERR:")));
    EXPECT_FALSE(rt.currentRow());
    EXPECT_EQ(rt.selectedAlias(), std::optional<QString>(QStringLiteral("UNOS_S")));
    EXPECT_EQ(eval(QStringLiteral("NAZIV")), QStringLiteral("linija"));

    const QString refused = QStringLiteral("ERR:qSQL: podržano je čitanje partnera bez start/while/alias opcija");
    // One deviation per call: a start value, an alias, a table that holds no partners, a missing
    // block, and text in place of a block. A seventh argument of NIL was accepted above.
    for (const char* call : {"QSQL('S_PP', 'P 00123', 1, NIL, NIL, {|| NAZIV})", "QSQL('S_PP', 'P 00123', NIL, NIL, NIL, {|| NAZIV}, 'X')",
                             "QSQL('S_ROBA', 'P 00123', NIL, NIL, NIL, {|| NAZIV})", "QSQL('S_PP', 'P 00123', NIL, NIL, NIL)",
                             "QSQL('S_PP', 'P 00123', NIL, NIL, NIL, 'NAZIV')"})
        EXPECT_EQ(eval(QString::fromLatin1(call)), refused) << call;
    // "P12" lacks the blank after the letter and "X 00123" has the wrong letter. Such keys are
    // errors, unlike a well-formed key without a match, which gives the empty record.
    for (const char* key : {"P12", "X 00123", ""})
        EXPECT_EQ(eval(QStringLiteral("QSQL('S_PP', '%1', NIL, NIL, NIL, {|| NAZIV})").arg(QLatin1String(key))),
                  QStringLiteral("ERR:qSQL: neispravan ključ partnera"))
            << key;
}

TEST_F(DocumentPrint, CostRecapitulationAsTextOrPrinted)
{
    ZuvRuntime& rt = engine.runtime();
    // Takes amounts in hundredths, so 123456 stands for 1.234,56.
    auto numbers = [](std::initializer_list<int> cents) {
        ZuvList items;
        for (int c : cents)
            items.emplace_back(ZuvNumber::fromInt(c, 2));
        return ZuvValue(zuvNewArray(items));
    };
    // The 13 characters of account and partner are padded to 32, so the reference begins at the
    // 33rd character. The second key has no such part and shows how a cost without a reference is
    // printed.
    const QString dependentKey = QStringLiteral("4330    00123").leftJustified(32, QLatin1Char(' ')) + QStringLiteral("REF12345");
    rt.context().put(QStringLiteral("T_AKZTROS"), ZuvValue(zuvNewArray({ZuvValue(dependentKey), ZuvValue("43310   00007")})));
    rt.context().put(QStringLiteral("T_AZTROS"), numbers({10000, 123456}));
    // The three arrays of a group are parallel. The zero for the second cost makes its tax part
    // disappear from the line.
    rt.context().put(QStringLiteral("T_AZTROSP"), numbers({2000, 0}));
    rt.context().put(QStringLiteral("T_AKOTROS"), ZuvValue(zuvNewArray({ZuvValue("5500    00009")})));
    rt.context().put(QStringLiteral("T_AOTROS"), numbers({5000}));
    rt.context().put(QStringLiteral("T_AOTROSP"), numbers({1000}));
    rt.context().put(QStringLiteral("_LCALLFRP"), ZuvValue(true));
    // Amounts are right-aligned within their group: "100,00" gets two extra blanks to match the 8
    // characters of "1.234,56", while the lone "50,00" gets none. Passing NIL keeps the default
    // heading of the second group.
    EXPECT_EQ(eval(QStringLiteral("PR_NIZZ('Zavisni:', .F., NIL, .T., .T., ' | ')")),
              QStringLiteral("Zavisni: | 4330    , 00123 ...:   100,00 + PDV= 20,00 ( 4330 / REF12345 ) | 43310   , 00007 ...: 1.234,56 ( 43310 )"
                             " | Ostali tro{kovi: | 5500    , 00009 ...: 50,00 + PDV: 10,00 ( 5500    00009 )"));
    // Without tax and key there is no suffix; the separator defaults to a line feed.
    EXPECT_EQ(eval(QStringLiteral("PR_NIZZ('Z', .F., 'O')")),
              QStringLiteral("Z\n4330    , 00123 ...:   100,00\n43310   , 00007 ...: 1.234,56\nO\n5500    , 00009 ...: 50,00"));

    QStringList printed;
    // Replaces the print function and records row, column, the fourth argument and the text, so
    // positions can be checked without a page.
    rt.registerFunction(QStringLiteral("PRBUF"), [&printed](ZuvRuntime&, const ZuvArgs& a) {
        printed.append(QStringLiteral("%1,%2,%3:").arg(zuvValueText(a.at(1)), zuvValueText(a.at(2)), zuvValueText(a.at(3))) + a.at(0).text());
        return ZuvValue();
    });
    rt.context().put(QStringLiteral("_LCALLFRP"), ZuvValue(false));
    rt.context().put(QStringLiteral("PR_Y"), ZuvValue(7));
    rt.context().put(QStringLiteral("PR_X"), ZuvValue(3));
    // All three arrays of the first group are emptied together; emptying one alone would count as
    // a mismatch.
    rt.context().put(QStringLiteral("T_AKZTROS"), ZuvValue(zuvNewArray()));
    rt.context().put(QStringLiteral("T_AZTROS"), ZuvValue(zuvNewArray()));
    rt.context().put(QStringLiteral("T_AZTROSP"), ZuvValue(zuvNewArray()));
    EXPECT_EQ(eval(QStringLiteral("PR_NIZZ(NIL, .F.)")), QString());
    // Printing starts at PR_Y and PR_X and moves down one row per line. The empty first group
    // takes up no row.
    EXPECT_EQ(printed, QStringList({QStringLiteral("7,3,1:Ostali tro{kovi:"), QStringLiteral("8,3,1:5500    , 00009 ...: 50,00")}));

    // Now one key and one amount stand against no tax entry, so the lengths disagree and nothing
    // can be paired.
    rt.context().put(QStringLiteral("T_AOTROSP"), ZuvValue(zuvNewArray()));
    EXPECT_EQ(eval(QStringLiteral("PR_NIZZ()")), QStringLiteral("ERR:Pr_NizZ: neusklađeni nizovi troškova"));
    // With both groups empty the lengths agree again: the call succeeds and prints nothing, not
    // even a heading.
    for (const char* name : {"T_AKOTROS", "T_AOTROS"})
        rt.context().put(QLatin1String(name), ZuvValue(zuvNewArray()));
    printed.clear();
    EXPECT_EQ(eval(QStringLiteral("PR_NIZZ()")), QString());
    EXPECT_TRUE(printed.isEmpty());
}

} // namespace
} // namespace zuv

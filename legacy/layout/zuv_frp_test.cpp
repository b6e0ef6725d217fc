#include "legacy/layout/zuv_frp.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_test_support.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::array;
using test::texts;

// The area ART is filled and selected before any test body runs, so a layout can name its fields
// without further setup.
class FrpCompiler : public ::testing::Test
{
protected:
    FrpCompiler()
    {
        ZuvHelpers(rt).registerAll();
        std::vector<ZuvRecord> rows;
        const char* names[] = {"Jabuka", "Kru{ka", "{ljiva"};
        // The rows are A1 to A3 with KOL 1.50, 3.00 and 4.50, which add up to 9. AKTIVAN is false
        // in the middle row and DATUM is empty in the last one, so that each special case sits in
        // a known row.
        for (int i = 0; i < 3; ++i)
            rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("A%1").arg(i + 1))},
                                         {QStringLiteral("NAZIV"), ZuvValue(names[i])},
                                         {QStringLiteral("KOL"), ZuvValue(ZuvNumber::fromInt(150 * (i + 1), 2))},
                                         {QStringLiteral("AKTIVAN"), ZuvValue(i != 1)},
                                         {QStringLiteral("DATUM"), i == 2 ? ZuvValue(kZuvEmptyDate) : ZuvValue(QDate(2025, 1, 2 + i))}}));
        rt.openArea(QStringLiteral("ART"), rows);
        rt.select(ZuvValue("ART"));
    }

    // Goes through the text form of a layout. The name matters because it becomes the prefix of
    // many error messages.
    ZuvFrpPrepared compile(const QString& text, const QString& name = QStringLiteral("TEST.FRP"))
    {
        return frp.prepare(ZuvValue(text), name);
    }
    // Turns the outcome into a string that can be compared directly. A layout that compiles gives
    // the marker text, which cannot be mistaken for an empty message.
    QString error(const QString& text)
    {
        try {
            compile(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    // Has to be declared before frp: members are built in order of declaration, and frp is
    // constructed from rt.
    ZuvRuntime rt;
    ZuvFrp frp{rt};
};

// The empty TRANS entries leave the field values to the compiler's own formatting. The closing
// line break lets a test append its command directly.
const QString kTable = QStringLiteral("COLUMNS={'Šifra','Naziv','Količina','Aktivan','Datum'}\n"
                                      "FIELDS={'SIFRA','NAZIV','KOL','AKTIVAN','DATUM'}\n"
                                      "TRANS={'','','','',''}\n");

TEST_F(FrpCompiler, CompilesTheSelectedAreaIntoRowsWithAutomaticAlignment)
{
    const ZuvFrpPrepared r = compile(kTable);
    ASSERT_EQ(r.rows.size(), 3);
    // Without a TRANS expression 1.50 loses its trailing zero, a true logical becomes Y and a date
    // is written day first.
    EXPECT_EQ(r.rows[0], QStringList({"A1", "Jabuka", "1.5", "Y", "02.01.2025"}));
    EXPECT_EQ(r.rows[1][3], QStringLiteral("N"));
    // An empty date keeps its dots and its full width of ten characters instead of becoming an
    // empty string.
    EXPECT_EQ(r.rows[2][4], QStringLiteral("  .  .    "));
    const ZuvValue align = r.setting(QStringLiteral("AALIGN"));
    ASSERT_TRUE(align.isArray());
    // With no ALIGN given, the numeric KOL column goes right and the text, logical and date
    // columns go left.
    EXPECT_EQ(zuvValueText(align), QStringLiteral("[L, L, R, L, L]"));
    // The four sections are present even though this layout names none of them.
    EXPECT_EQ(r.sections.keys(), QStringList({"BFOOTER", "FOOTER", "HEADER", "TITLE"}));
}

TEST_F(FrpCompiler, GivenAlignmentWins)
{
    const ZuvFrpPrepared r = compile(kTable + QStringLiteral("ALIGN={'C','C','L','C','C'}"));
    EXPECT_EQ(zuvValueText(r.setting(QStringLiteral("AALIGN"))), QStringLiteral("[C, C, L, C, C]"));
}

TEST_F(FrpCompiler, TotalsSumExactlyAndFormat)
{
    const ZuvFrpPrepared r =
        compile(kTable + QStringLiteral("TOTAL={'','','KOL','','&&KOL*1000#n%5.3f'}\nTOTAL_TITLE=Ukupno"));
    ASSERT_EQ(r.totals.size(), 5);
    // A column with an empty TOTAL entry has a nil total and an empty text, so both lists keep one
    // element per column.
    EXPECT_TRUE(r.totals[0].isNil());
    // 1.50 + 3.00 + 4.50 compared as a decimal number, so no rounding tolerance is needed.
    EXPECT_EQ(r.totals[2].number(), ZuvNumber::fromInt(9));
    EXPECT_EQ(r.totalTexts[2], QStringLiteral("9,00"));
    // The expression is summed over the rows, 1500 + 3000 + 4500 = 9000, and the format after #
    // gives it three decimals and a point. The plain KOL total above gets two decimals and a
    // comma.
    EXPECT_EQ(r.totalTexts[4], QStringLiteral("9000.000"));
    EXPECT_EQ(r.totalTexts[0], QString());
    EXPECT_EQ(zuvValueText(r.setting(QStringLiteral("TOTAL_TITLE"))), QStringLiteral("Ukupno"));
}

TEST_F(FrpCompiler, RefusesBadLayoutsWithTheirTexts)
{
    // The prefix differs by kind of error. A command refused at its own line carries file and
    // line, a missing COLUMNS or ENDIF carries the file alone, and the checks of TOTAL, DATA, ROW2
    // and PROPER carry neither. A failing TRANS expression cites the line of TRANS, which is 3,
    // and adds column, field and expression.
    const struct { QString text; QString message; } cases[] = {
        {QStringLiteral("FIELDS={'A'}\nTRANS={''}"), QStringLiteral("TEST.FRP: nedostaje COLUMNS")},
        {kTable + QStringLiteral("IF=.T."), QStringLiteral("TEST.FRP: nedostaje ENDIF")},
        {kTable + QStringLiteral("ENDIF"), QStringLiteral("TEST.FRP:4: ENDIF bez IF")},
        {QStringLiteral("TEXT=x\n") + kTable, QStringLiteral("TEST.FRP:1: TEXT van tekstualne sekcije")},
        {QStringLiteral("NEWLINE\n") + kTable, QStringLiteral("TEST.FRP:1: NEWLINE van tekstualne sekcije")},
        {kTable + QStringLiteral("BOJA=crvena"), QStringLiteral("TEST.FRP:4: Nepodržana FRP naredba: BOJA")},
        {kTable + QStringLiteral("HEADER=DA"), QStringLiteral("TEST.FRP:4: Nepodržana opcija sekcije: DA")},
        {kTable + QStringLiteral("TITLE\nTEXT=a #X%10"), QStringLiteral("TEST.FRP:5: TEXT: procentualne koordinate nisu podržane")},
        {kTable + QStringLiteral("TOTAL={'KOL'}"), QStringLiteral("TOTAL mora imati po jedan element za kolonu")},
        {kTable + QStringLiteral("TOTAL={5,'','','',''}"), QStringLiteral("TOTAL: očekivan tekst izraza")},
        {kTable + QStringLiteral("TOTAL={'KOL#x','','','',''}"), QStringLiteral("TOTAL: nepodržan format x")},
        {kTable + QStringLiteral("TOTAL={'KOL#2.11n','','','',''}"), QStringLiteral("TOTAL: previše decimala")},
        {kTable + QStringLiteral("TOTAL_TYPE=page"), QStringLiteral("TOTAL_TYPE=PAGE nije podržan")},
        {kTable + QStringLiteral("ROW2={'NAZIV'}"), QStringLiteral("ROW2LINE=.T. još nije podržan")},
        {kTable + QStringLiteral("PROPER={{1,,,,,}}"), QStringLiteral("PROPER: podržani su vertikalno poravnanje i prelom teksta")},
        {QStringLiteral("COLUMNS={'A'}\nFIELDS={'A','B'}\nTRANS={''}"), QStringLiteral("Broj FIELDS i TRANS kolona se razlikuje")},
        {kTable + QStringLiteral("DATA={{1}}"), QStringLiteral("FRP DATA: broj polja se razlikuje")},
        {kTable + QStringLiteral("DATA=5"), QStringLiteral("FRP DATA zahteva niz")},
        {QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={'NEPOZNATO_POLJE + 1'}"),
         QStringLiteral("TEST.FRP:3: TRANS kolona 1, FIELD=A, izraz='NEPOZNATO_POLJE + 1': Nepoznata promenljiva: NEPOZNATO_POLJE")},
        // A value of the wrong type is the layout's error as well, not the interpreter's bare failure.
        {QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={'.T. $ 1'}"),
         QStringLiteral("TEST.FRP:3: TRANS kolona 1, FIELD=A, izraz='.T. $ 1': Neispravan tip operanda za $")},
        {kTable + QStringLiteral("LANDSCAPE=.T. $ 1"), QStringLiteral("TEST.FRP:4: Neispravan tip operanda za $")},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the streamed layout text tells
    // which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(error(c.text), c.message) << c.text.toStdString();
}

TEST_F(FrpCompiler, ReadsSectionsAndTextTags)
{
    const ZuvFrpPrepared r = compile(kTable + QStringLiteral("TITLE\nTEXT=Naslov #X10 #W20 #RIGHT\nTEXT=#CRED:crveno #F2\nNEWLINE\n"
                                                           "HEADER=NONE\nTEXT=skriveno\nFONT=2\nFOOTER\nTEXT={'&&D2C(CTOD(\"01.02.2025\"))'}"));
    const ZuvList& title = r.sections[QStringLiteral("TITLE")];
    // An assertion that ends the test here, because the entries are indexed right below.
    ASSERT_EQ(title.size(), 3);
    const ZuvList& first = title[0].array()->items;
    ASSERT_EQ(first.size(), 10);
    // The tags are cut out but the blanks between them stay: one before each of #X10, #W20 and
    // #RIGHT makes three.
    EXPECT_EQ(first[0].text(), QStringLiteral("Naslov   "));
    EXPECT_EQ(first[1].text(), QStringLiteral("R"));
    EXPECT_EQ(zuvValueText(first[5]), QStringLiteral("10"));
    EXPECT_EQ(zuvValueText(first[6]), QStringLiteral("20"));
    // This entry has no font tag and stands before FONT=2, so its font is 0.
    EXPECT_EQ(zuvValueText(first[2]), QStringLiteral("0"));
    const ZuvList& second = title[1].array()->items;
    EXPECT_EQ(second[0].text(), QStringLiteral("crveno "));
    EXPECT_EQ(second[4].text(), QStringLiteral("RED"));
    EXPECT_EQ(zuvValueText(second[2]), QStringLiteral("2"));
    // NEWLINE adds a nil item to the section in place of a text entry.
    EXPECT_TRUE(title[2].isNil());
    // HEADER=NONE drops the text that follows it and raises HIDE_HEADER, so the hidden text does
    // not end up in the title either.
    EXPECT_TRUE(r.sections[QStringLiteral("HEADER")].empty());
    EXPECT_TRUE(zuvTruth(r.setting(QStringLiteral("HIDE_HEADER"))));
    // In the braced form the part after && is evaluated, so the entry holds the date's text and
    // not the expression.
    EXPECT_EQ(r.sections[QStringLiteral("FOOTER")][0].array()->items[0].text(), QStringLiteral("01.02.2025"));
    // No tag here, so the font comes from the FONT=2 line that precedes the footer.
    EXPECT_EQ(r.sections[QStringLiteral("FOOTER")][0].array()->items[2].number(), ZuvNumber::fromInt(2));
}

TEST_F(FrpCompiler, SettingForms)
{
    // The ELSE stands outside any IF. STYLE after it still takes effect, which shows that such an
    // ELSE skips nothing.
    const ZuvFrpPrepared r = compile(kTable + QStringLiteral("LANDSCAPE\nFONT=12.Arial Bold\nPAPER=a3\nWIDTH_LINE='1,5'\n"
                                                           "BODY=vline\nNEXT_REP='DRUGI.FRP'\nELSE\nSTYLE=&'NO'+'NE'"));
    EXPECT_TRUE(r.setting(QStringLiteral("LANDSCAPE")).logical());
    EXPECT_EQ(r.setting(QStringLiteral("FONT")).text(), QStringLiteral("12.Arial Bold"));
    // The paper name is given in lower case and stored in upper case, while the font text keeps
    // its case.
    EXPECT_EQ(r.setting(QStringLiteral("PAPER")).text(), QStringLiteral("A3"));
    EXPECT_EQ(r.setting(QStringLiteral("WIDTH_LINE")).text(), QStringLiteral("1,5"));
    // BODY is turned into the two logical settings VLINE and HLINE; naming one leaves the other
    // false.
    EXPECT_TRUE(r.setting(QStringLiteral("VLINE")).logical());
    EXPECT_FALSE(r.setting(QStringLiteral("HLINE")).logical());
    EXPECT_EQ(r.nextReport(), QStringLiteral("DRUGI.FRP"));
    // The leading & makes the value an expression, so the two strings are joined.
    EXPECT_EQ(r.setting(QStringLiteral("STYLE")).text(), QStringLiteral("NONE"));
    // A bare LANDSCAPE means true, but a given value is evaluated, and 1 > 2 is false.
    const ZuvFrpPrepared upright = compile(kTable + QStringLiteral("LANDSCAPE=1 > 2"));
    EXPECT_FALSE(upright.setting(QStringLiteral("LANDSCAPE")).logical());
}

TEST_F(FrpCompiler, ForLoopsIfBlocksAndCodeLines)
{
    // The FOR inside IF=.F. has an unknown variable as its bound. It compiles because the bounds
    // of a skipped loop are not evaluated.
    const ZuvFrpPrepared r = compile(kTable + QStringLiteral("FN=BROJ := 0\nFOR I=3 TO 1 STEP -1\nFN BROJ := BROJ + I\nNEXT\n"
                                                           "FOR J=1 TO 0\nFN BROJ := 100\nNEXT\n"
                                                           "IF=.F.\nFOR K=1 TO NEPOZNATO\nNEXT\nENDIF\n"
                                                           "VAR={{'X', 5}, {|| Y := 7}}"));
    Q_UNUSED(r);
    // The loop counts down through 3, 2 and 1, giving 6. The body of the J loop would set 100 but
    // does not run.
    EXPECT_EQ(rt.context().get(QStringLiteral("BROJ")).number(), ZuvNumber::fromInt(6));
    // A loop variable ends one step past its limit: 1 - 1 = 0 for I. J is set to its start value 1
    // although its loop has no pass.
    EXPECT_EQ(rt.context().get(QStringLiteral("I")).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(rt.context().get(QStringLiteral("J")).number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(rt.context().get(QStringLiteral("X")).number(), ZuvNumber::fromInt(5));
    // A code block in VAR is run for its effect, whereas a pair assigns a value to a name.
    EXPECT_EQ(rt.context().get(QStringLiteral("Y")).number(), ZuvNumber::fromInt(7));
    EXPECT_EQ(error(kTable + QStringLiteral("VAR={{'Z', 1}, 5}")), QStringLiteral("TEST.FRP:4: FRP VAR: očekivano {naziv,vrednost}"));
    // The pairs are handled in order, so Z was assigned before the 5 was refused and it keeps its
    // value after the error.
    EXPECT_EQ(rt.context().get(QStringLiteral("Z")).number(), ZuvNumber::fromInt(1));
}

TEST_F(FrpCompiler, LoopErrorsCarryNoLinePrefix)
{
    EXPECT_EQ(error(kTable + QStringLiteral("NEXT")), QStringLiteral("FRP NEXT bez FOR"));
    EXPECT_EQ(error(kTable + QStringLiteral("FOR I=1 TO 2")), QStringLiteral("FRP FOR bez NEXT"));
    EXPECT_EQ(error(kTable + QStringLiteral("FOR I=1 TO 2 STEP 0\nNEXT")), QStringLiteral("FRP STEP ne može biti nula"));
    EXPECT_EQ(error(kTable + QStringLiteral("FOR I=1 DO 2\nNEXT")), QStringLiteral("FRP neispravan FOR"));
    // The two loops would make a million inner passes, which exceeds the step limit, so the
    // compile ends with an error.
    EXPECT_EQ(error(kTable + QStringLiteral("FOR I=1 TO 1000\nFOR J=1 TO 1000\nFN=1\nNEXT\nNEXT")),
              QStringLiteral("FRP: prekoračen broj koraka"));
}

TEST_F(FrpCompiler, RowHooksFilterAndKeepTheAreaPosition)
{
    // Moves the area off its first record, so that a restored position differs from a merely
    // rewound one.
    rt.area().recno = 2;
    const ZuvFrpPrepared r = compile(kTable + QStringLiteral("FN=N := 0\nROW_FN={|| N := N + 1}\nROW_IF=AKTIVAN\nFILTER=SIFRA <> 'A3'"));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0], QStringLiteral("A1"));
    // The count gives the order of the hooks. FILTER removes A3 before ROW_FN sees it, while A2 is
    // counted and then dropped by ROW_IF, leaving A1.
    EXPECT_EQ(rt.context().get(QStringLiteral("N")).number(), ZuvNumber::fromInt(2));
    EXPECT_EQ(rt.area().recno, 2);
    // Also after a failing expression.
    EXPECT_NE(error(QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={'1/0'}")), QStringLiteral("(no error)"));
    EXPECT_EQ(rt.area().recno, 2);
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ART"));
}

TEST_F(FrpCompiler, DataRowsAndGraphicOnlyReports)
{
    // DATA takes the place of the selected area, and its values are reached through the field
    // names in upper case. For the row {3,4} the first column is 3 and A+B gives 7.
    const ZuvFrpPrepared r = compile(QStringLiteral("COLUMNS={'A','B'}\nFIELDS={'a','b'}\nTRANS={'','A+B'}\nDATA={{1,2},{3,4}}"));
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[1], QStringList({"3", "7"}));
    // A single column with empty title, field and expression, next to GRAPH, yields no rows even
    // though ART is selected. The lone file name comes back as a one-element array.
    const ZuvFrpPrepared g = compile(QStringLiteral("COLUMNS={''}\nFIELDS={''}\nTRANS={''}\nGRAPH='CRTEZ.CMD'"));
    EXPECT_TRUE(g.rows.isEmpty());
    EXPECT_EQ(zuvValueText(g.setting(QStringLiteral("GRAPH"))), QStringLiteral("[CRTEZ.CMD]"));
}

TEST_F(FrpCompiler, SecondLinesAndWindowsLineEnds)
{
    // ROW2LINE=.F. is needed here, since ROW2 without it is refused. The second value joins the
    // first cell after a line break, so there are still three rows.
    const ZuvFrpPrepared r = compile(QStringLiteral("COLUMNS={'A'}\r\nFIELDS={'SIFRA'}\r\nTRANS={''}\r\nROW2={'NAZIV'}\r\nROW2LINE=.F.\r\n"));
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0][0], QStringLiteral("A1\nJabuka"));
}

TEST_F(FrpCompiler, ArrayLayoutsAndLiterals)
{
    // The array form gives one {command, value} pair per line. A one-element pair acts like a bare
    // command, as LANDSCAPE shows.
    const ZuvValue layout = array({array({ZuvValue("COLUMNS"), texts({"A"})}), array({ZuvValue("FIELDS"), texts({"SIFRA"})}),
                                   array({ZuvValue("TRANS"), texts({""})}), array({ZuvValue("LANDSCAPE")}),
                                   array({ZuvValue("TITLE"), ZuvValue()}), array({ZuvValue("TEXT"), ZuvValue("O'Brien")}),
                                   array({ZuvValue("FONTS"), texts({"10.Arial", "8.Times"})})});
    const ZuvFrpPrepared r = frp.prepare(layout, QStringLiteral("CMD.FRP"));
    EXPECT_TRUE(r.setting(QStringLiteral("LANDSCAPE")).logical());
    // A text value arrives as its quoted literal, which the tag form keeps as written.
    EXPECT_EQ(r.sections[QStringLiteral("TITLE")][0].array()->items[0].text(), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(zuvValueText(r.setting(QStringLiteral("FONTS"))), QStringLiteral("[10.Arial, 8.Times]"));
    try {
        frp.prepare(array({array({})}), QStringLiteral("CMD.FRP"));
        // Reached when prepare accepts the empty pair; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("FRP niz: očekivano {naredba,vrednost}"));
    }
    // A literal is source text that the interpreter can read back, so inner quotes are doubled and
    // dates are wrapped in CTOD.
    EXPECT_EQ(frp.literal(ZuvValue("a'b")), QStringLiteral("'a''b'"));
    EXPECT_EQ(frp.literal(array({})), QStringLiteral("{}"));
    EXPECT_EQ(frp.literal(ZuvValue(QDate(2025, 3, 4))), QStringLiteral("CTOD('04.03.2025')"));
    EXPECT_EQ(frp.literal(ZuvValue(kZuvEmptyDate)), QStringLiteral("CTOD('')"));
    EXPECT_EQ(frp.literal(ZuvValue(ZuvNumber::fromInt(150, 2))), QStringLiteral("1.5"));
}

TEST_F(FrpCompiler, BlockLiteralNamesNeverRepeat)
{
    // A block's literal is a variable name, not its source. The name has to stay unique, or a
    // later block could take the place of an earlier one.
    const ZuvValue block = rt.expression(QStringLiteral("{|| 1}"));
    const QString first = frp.literal(block);
    // Releasing a public variable must not hand the same name out again.
    rt.context().setPublic(QStringLiteral("EXTRA"), ZuvValue(1));
    const QString second = frp.literal(block);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QLatin1String("__FRP_BLOCK_")));
    // The name must also resolve: EVAL on it runs the block and returns its number.
    EXPECT_TRUE(rt.expression(QStringLiteral("EVAL(%1)").arg(second)).isNumber());
}

TEST_F(FrpCompiler, CancelStopsTheRowPass)
{
    // The flag is raised before the compile starts, so the exception shows that prepare checks it
    // by itself.
    rt.cancelled = true;
    EXPECT_THROW(compile(kTable), ZuvCancelled);
}

} // namespace
} // namespace zuv

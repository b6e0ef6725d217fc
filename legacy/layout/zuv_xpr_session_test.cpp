/*
 * Runs short programs through a ZuvRuntime with a ZuvXprSession attached and checks what was
 * recorded, delivered or refused. The fixture's run() executes program text, error() turns a
 * thrown ZuvError into its message, and items(), field() and text() read back the last page of the
 * current report. Finished pages arrive in delivered and REPORT FILE calls in frpCalls, through
 * the two callbacks given to the session. Some tests skip the interpreter and call the report
 * object directly, where exact units or many operations matter.
 */
#include "legacy/layout/zuv_xpr_session.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_pdf.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The callbacks capture this and write to delivered and frpCalls, so those lists and rt are
// declared before session: they exist before it is built and outlive it.
class XprProgram : public ::testing::Test
{
protected:
    XprProgram()
        : session(rt, [this](const ZuvFrpPrepared& r) { delivered.append(r); },
                  [this](const ZuvList& args) {
                      // A call without arguments is logged as the text of an empty value, so it
                      // still leaves an entry in the list.
                      frpCalls.append(zuvValueText(args.empty() ? ZuvValue() : args[0]));
                      return ZuvValue(false);
                  })
    {
        ZuvHelpers(rt).registerAll();
    }
    // The name XPR.CMD and the line within the text come back as the prefix of error messages,
    // such as "XPR.CMD:2:" for a failure in the second line.
    void run(const QString& text) { rt.run(QStringLiteral("XPR.CMD"), {}, text); }
    QString error(const QString& text)
    {
        try {
            run(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        // A run that succeeds returns this marker rather than an empty text, so a missing error
        // shows plainly in the failed comparison.
        return QStringLiteral("(no error)");
    }
    // The items of the current report's last page.
    const ZuvList& items() { return session.report()->lastPage(); }
    double field(size_t index, const char* key)
    {
        // The result of find() is dereferenced unchecked: the key must exist in the item, and a
        // report must be current before items() is used.
        return items().at(index).record()->find(QString::fromLatin1(key))->number().toDouble();
    }
    QString text(size_t index, const char* key)
    {
        return zuvValueText(*items().at(index).record()->find(QString::fromLatin1(key)));
    }

    ZuvRuntime rt;
    QList<ZuvFrpPrepared> delivered;
    QStringList frpCalls;
    ZuvXprSession session;
};

TEST_F(XprProgram, ReportStatementMakesThePaper)
{
    run(QStringLiteral("REPORT PAPER A3 LANDSCAPE"));
    // A3 is 297 x 420 mm; at 72 points per 25.4 mm that is 841.89 x 1190.55, and LANDSCAPE puts
    // the longer side in the width.
    const QSizeF size = session.report()->format();
    EXPECT_NEAR(size.width(), 1190.55, 0.01);
    EXPECT_NEAR(size.height(), 841.89, 0.01);
    run(QStringLiteral("REPORT PAPER 'A5'"));
    EXPECT_NEAR(session.report()->format().width(), 419.53, 0.01);
    EXPECT_EQ(session.report()->rows(), 72);
}

TEST_F(XprProgram, UnitRuleOfOrdinaryAndLegacyReports)
{
    auto ordinary = session.newReport({});
    EXPECT_NEAR(ordinary->w(), 527.24, 0.01);
    EXPECT_NEAR(ordinary->h(), 796.54, 0.01);
    // A plain number on an ordinary report counts columns, 80 to the width: 527.24 / 80 = 6.59
    // points, so 10 gives 65.9.
    EXPECT_NEAR(ordinary->unit(ZuvValue(10), QStringLiteral("X")), 65.9, 0.01);
    // Negative numbers and the # prefix count in units of 0.75 point: 8 x 0.75 = 6 and 96 x 0.75 =
    // 72. Neither depends on the paper.
    EXPECT_NEAR(ordinary->unit(ZuvValue(-8), QStringLiteral("X")), 6, 1e-9);
    EXPECT_NEAR(ordinary->unit(ZuvValue("25%"), QStringLiteral("X")), 527.24 / 4, 0.01);
    EXPECT_NEAR(ordinary->unit(ZuvValue("#96"), QStringLiteral("Y")), 72, 1e-9);
    // The third argument replaces the report's own width as the base of the percentage: 50% of 200
    // is 100.
    EXPECT_NEAR(ordinary->call(QStringLiteral("CONV_UNIT"), {ZuvValue("X"), ZuvValue("50%"), ZuvValue(200)}).number().toDouble(),
                100, 1e-9);
    auto legacy = session.newReport({}, true);
    // On a legacy report the type of the value picks the unit. The number 10 becomes 10 x 0.75 =
    // 7.5 points, while the text "40" is 40 of 80 columns, half the width.
    EXPECT_NEAR(legacy->unit(ZuvValue(10), QStringLiteral("X")), 7.5, 1e-9);
    EXPECT_NEAR(legacy->unit(ZuvValue("40"), QStringLiteral("X")), legacy->w() / 2, 1e-9);
    EXPECT_THROW(legacy->unit(ZuvValue("$2"), QStringLiteral("Y")), ZuvError);
}

TEST_F(XprProgram, PrintListsAndLines)
{
    run(QStringLiteral("REPORT\n? 'a',, 'b', ''\n?? 'prvi'\n? 'isti red'\nPRINT 'red' LINE 20 AT 3,4"));
    ASSERT_EQ(items().size(), 4);
    // The empty slot between the two commas adds nothing, but the empty text at the end is still
    // an item and leaves its separating space.
    EXPECT_EQ(text(0, "text"), QStringLiteral("a b "));
    EXPECT_EQ(field(1, "y"), field(2, "y"));
    EXPECT_GT(field(1, "y"), field(0, "y"));
    EXPECT_NEAR(field(3, "y"), 20 * session.report()->h() / 72, 1e-6);
    EXPECT_NEAR(field(3, "x"), 4 * session.report()->w() / 80, 1e-6);
    // 12 points of text move the line on by 12 x 1.18 / (h / rows) rows.
    auto report = session.newReport({});
    report->printText({ZuvValue("kratko")});
    // With h at 796.54 one row is 11.06 points, so 14.16 points of text advance the line by about
    // 1.28 rows; line() is therefore not a whole number.
    EXPECT_NEAR(report->line(), 12 * 1.18 / (report->h() / 72), 1e-6);
}

TEST_F(XprProgram, StatementErrors)
{
    // This check has to come first, while the fresh fixture has no current report; a later
    // successful REPORT would make the statement valid.
    EXPECT_EQ(error(QStringLiteral("? 'x'")), QStringLiteral("XPR.CMD:1: ? zahteva prethodni REPORT"));
    EXPECT_EQ(error(QStringLiteral("REPORT FONT '8.Arial' FONT '9.Arial'")), QStringLiteral("XPR.CMD:1: Ponovljen parametar FONT"));
    EXPECT_EQ(error(QStringLiteral("REPORT XYZ PAPER A4")), QStringLiteral("XPR.CMD:1: REPORT: nepoznat parametar XYZ"));
    EXPECT_EQ(error(QStringLiteral("REPORT\n? 'x' AT 5")), QStringLiteral("XPR.CMD:2: AT zahteva y,x"));
    EXPECT_EQ(error(QStringLiteral("REPORT\nGRAPH SPIRALA AT 1,1")), QStringLiteral("XPR.CMD:2: Lokalni GRAPH SPIRALA nije implementiran"));
    EXPECT_EQ(error(QStringLiteral("REPORT\nGRAPH LINE AT 1,1 TO 2,2 ARROW 1")), QStringLiteral("XPR.CMD:2: Strelice nisu podržane"));
    EXPECT_EQ(error(QStringLiteral("o := T_REP3()\no:Open()")), QStringLiteral("XPR.CMD:2: Očekivano :New()"));
    EXPECT_EQ(error(QStringLiteral("REPORT EXPORT 'XLS'")), QStringLiteral("XPR.CMD:1: XPR: podržan je PDF izlaz"));
}

// A run records at most 100,000 graphic operations, counted over all its reports together.
TEST_F(XprProgram, TheOperationAfterTheHundredThousandthOfARunFails)
{
    // Both reports come from one session, which holds the shared count: 60,000 + 40,000 reaches
    // the limit exactly, and the next operation fails although the first report holds just 60,000.
    auto first = session.newReport({});
    auto second = session.newReport({});
    const ZuvList line{ZuvValue(1), ZuvValue(1), ZuvValue(2), ZuvValue(0)};
    for (int i = 0; i < 60000; ++i)
        first->graph(QStringLiteral("LINE"), line);
    for (int i = 0; i < 40000; ++i)
        second->graph(QStringLiteral("LINE"), line);
    try {
        first->graph(QStringLiteral("LINE"), line);
        ADD_FAILURE() << "the 100,001st operation was recorded";
    } catch (const ZuvError& e) {
        // The message has no "XPR.CMD:1:" prefix because graph() is called directly and not from a
        // running program.
        EXPECT_EQ(e.message(), QStringLiteral("Previše grafičkih operacija"));
    }
}

TEST_F(XprProgram, KeywordsInsideQuotesAndBracketsArePlainText)
{
    // Four traps precede the real clause: A TO B and its TO stand in quotes, F(AT) in brackets,
    // and ATX merely begins with a keyword. The split happens at the last AT, which stands alone.
    const auto clauses = ZuvXprSession::named(QStringLiteral("'od A TO B', F(AT) ATX AT 1,2"));
    EXPECT_EQ(clauses.head, QStringLiteral("'od A TO B', F(AT) ATX"));
    EXPECT_EQ(clauses.values.value(QStringLiteral("AT")), QStringLiteral("1,2"));
    EXPECT_FALSE(clauses.has(QStringLiteral("TO")));
}

TEST_F(XprProgram, GraphStatementShapesUseTheSecondPairAsCoordinates)
{
    // On a legacy report the method layout reads a line as (y, x, length, orientation); the
    // statement gives two positions and must draw between them.
    run(QStringLiteral("o := T_REP3():New()\nGRAPH LINE AT 10,10 TO 10,40\nGRAPH BOX AT 10,10 TO 50,60\nGRAPH ELLIPSE AT 0,0 TO 20,40\n"
                       "o:Graph('LINE', 10, 10, 40, 'H')"));
    // Positions are given as row, column in units of 0.75 point. The box from 10,10 to 50,60 is
    // thus 60 - 10 = 50 wide (37.5 points) and 50 - 10 = 40 high (30 points).
    ASSERT_EQ(items().size(), 4);
    EXPECT_DOUBLE_EQ(field(0, "w"), 30 * 0.75);
    EXPECT_DOUBLE_EQ(field(0, "h"), 0);
    EXPECT_DOUBLE_EQ(field(1, "w"), 50 * 0.75);
    EXPECT_DOUBLE_EQ(field(1, "h"), 40 * 0.75);
    EXPECT_DOUBLE_EQ(field(2, "w"), 40 * 0.75);
    EXPECT_DOUBLE_EQ(field(2, "h"), 20 * 0.75);
    // The method keeps the older layout: a horizontal line of a length.
    EXPECT_DOUBLE_EQ(field(3, "w"), 40 * 0.75);
}

TEST_F(XprProgram, OrdinaryLinesRecordSignedSizes)
{
    run(QStringLiteral("REPORT\nGRAPH LINE AT 10,10 TO 10,40\nGRAPH LINE AT 10,40 TO 10,10"));
    const double column = session.report()->w() / 80;
    EXPECT_NEAR(field(0, "w"), 30 * column, 1e-9);
    // The second line runs from column 40 back to 10, so its width stays negative, which keeps the
    // direction of drawing.
    EXPECT_NEAR(field(1, "w"), -30 * column, 1e-9);
}

TEST_F(XprProgram, FlushesDeliverPagesOnce)
{
    run(QStringLiteral("r := START_FRLN(NIL, '8.Arial')\n? 'prvi'\nEND_FRLN()\nEND_FRLN()"));
    // The first END_FRLN delivers the page; the second has nothing new to hand over and must not
    // deliver it again.
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(delivered[0].isXpr());
    EXPECT_EQ(session.report()->font(), QStringLiteral("8.Arial"));
    run(QStringLiteral("REPORT\n? 'a'\nNEWPAGE LANDSCAPE\n? 'b'\nREPORT END"));
    // One delivery was there already. The page before NEWPAGE LANDSCAPE and the one after it come
    // as two more, because the paper format differs, which makes three.
    ASSERT_EQ(delivered.size(), 3);
    EXPECT_GT(delivered[2].setting(QStringLiteral("_FORMAT")).array()->items[0].number().toDouble(), 800);
    run(QStringLiteral("REPORT FILE 'DRUGI.FRP'"));
    EXPECT_EQ(frpCalls, QStringList({"DRUGI.FRP"}));
}

TEST_F(XprProgram, TablesAndTheirChecks)
{
    // The second data row has one cell, and SetCell fills its missing neighbour before Show. The
    // PUBLIC variable keeps the table reachable for the separate runs below.
    run(QStringLiteral("REPORT\nGRAPH TABLE AT 10,0 WIDTH 80 HEIGHT 20 DATA {{'a','b'},{'c'}} SIZE {1,1} HEADER {'A','B'} OBJ t\n"
                       "t:SetCell(2, 2, 'd')\nt:Show()\nPUBLIC tab\ntab := t"));
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(text(0, "kind"), QStringLiteral("TABLE"));
    EXPECT_EQ(text(0, "rows"), QStringLiteral("[[A, B], [a, b], [c, d]]"));
    // Row numbers start at 1 and leave the header out: two data rows give the range 1..2, although
    // three rows are recorded.
    EXPECT_EQ(error(QStringLiteral("tab:SetRow(0, {})")), QStringLiteral("XPR.CMD:1: TABLE SetRow: red 0 je van opsega 1..2"));
    EXPECT_EQ(error(QStringLiteral("tab:SetRow(1, {1,2,3})")),
              QStringLiteral("XPR.CMD:1: TABLE SetRow: red 1 ima 3 ćelija, tabela ima 2 kolona"));
}

TEST_F(XprProgram, RecordedPagesDrawIntoThePdf)
{
    run(QStringLiteral("REPORT\nFONT '14.Arial Bold'\n? 'Otpremnica ~ 42'\nFONT '10.Arial'\n"
                       "GRAPH BOX AT 3,0 TO 8,80 PEN 2\n? 'Kupac: Ђорђе Петровић' AT 4,2\n"
                       "GRAPH BARCODE AT 10,2 WIDTH 30 HEIGHT 4 DATA '860012345678' TYPE EAN13\n"
                       "GRAPH TABLE AT 16,0 WIDTH 80 DATA {{'1','Roba','10,00'},{'2','Usluga','5,00'}} SIZE {1,4,2} HEADER {'Rb','Naziv','Iznos'}\n"
                       "REPORT END"));
    ASSERT_EQ(delivered.size(), 1);
    const test::PdfFile pdf(createZuvReportPdf().render(delivered));
    ASSERT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    const QString all = pdf.text();
    // The ~ typed in the program is drawn as č, so the text read back from the PDF differs from
    // the source.
    EXPECT_TRUE(all.contains(QStringLiteral("Otpremnica č 42")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ђорђе Петровић")));
    EXPECT_TRUE(all.contains(QStringLiteral("Usluga")));
    pdf.savePagePng(1, QStringLiteral("xpr_program_page1"));
}

} // namespace
} // namespace zuv

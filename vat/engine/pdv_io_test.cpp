/*
 * Runs short IO scripts through PdvIo over tables in a temporary folder and checks their results,
 * output and error texts. The fixture's callbacks record printed text, host commands and called
 * programs in lists, which a test reads after the run. The fixture's run names its script T.IO, so
 * an error raised by a running statement starts with T.IO and the line, while an error in the
 * block structure comes without that prefix. Two tests install rt.stepHook to observe or cancel a
 * run between statements.
 */
#include "vat/engine/pdv_io.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;

namespace {

struct PdvIoTest : ::testing::Test
{
    // The callbacks note a name together with its argument count, so MONITOR with one value is
    // recorded as MONITOR1.
    explicit PdvIoTest(std::int64_t limit = PdvIo::statementLimitFor(0))
        : io(
              rt, dbf, [this](const QString& key, const ZuvList& args) { commands.append(key + QString::number(args.size())); },
              [this](const QString& name, const ZuvList& args) {
                  called.append(name + QString::number(args.size()));
                  return ZuvValue();
              },
              [this](const QString& text) { printed.append(text); }, limit)
    {}
    static bool helpers(ZuvRuntime& runtime)
    {
        ZuvHelpers(runtime).registerAll();
        pdv_test::registerDtos(runtime);
        return true;
    }
    ZuvValue run(const char* text) { return io.run(s("T.IO"), s(text), {}); }
    std::string error(const char* text)
    {
        return failure([&] { run(text); });
    }
    ZuvValue get(const char* name) { return rt.context().get(s(name)); }

    ZuvRuntime rt;
    // A member so that its initialiser runs at this point: members are built in declaration order,
    // so the functions are registered on rt before dbf and io are made from it.
    bool registered = helpers(rt);
    QTemporaryDir dir;
    ZuvDbf dbf{rt, dir.path()};
    QStringList commands, called, printed;
    PdvIo io;
};

struct PdvIoBudgetTest : PdvIoTest
{
    // A limit of four lets a script run out of budget within a few lines.
    PdvIoBudgetTest()
        : PdvIoTest(4)
    {}
};

// A small table of three records, opened by each script that needs one.
constexpr const char* kItems = "<OPEN_BASE>={'ST', .T., {{'N','N',3,0}}}\n"
                               "<ADD_REC>={'N', 1}\n<ADD_REC>={'N', 2}\n<ADD_REC>={'N', 3}\n";

} // namespace

TEST(PdvIoLimit, TwoThousandStatementsPerLedgerItemOverTwoMillion)
{
    EXPECT_EQ(PdvIo::statementLimitFor(0), 2000000);
    // 2000 * 200000 + 2000000 = 402000000.
    EXPECT_EQ(PdvIo::statementLimitFor(200000), 402000000);
    const ZuvIo::Options options = PdvIo::options(7);
    EXPECT_EQ(options.statementLimit, 7);
    EXPECT_EQ(options.compiledSliceMs, 11);
    EXPECT_TRUE(options.keepNumberingOrder);
}

TEST_F(PdvIoTest, AContinuationLineJoinsWithoutASeparatorAndKeepsItsBlanks)
{
    const std::vector<ZuvIo::Statement> statements = ZuvIo::read(s("<FN>=x := x\n=  + 1;\n== crta\nkomentar\n<RETURN>=x"));
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0].value, s("x := x  + 1"));
    EXPECT_EQ(statements[0].line, 1);
    EXPECT_EQ(statements[1].line, 5);
    // Neither the == line nor the <FN> without its = changes x, so the result is 1 + 1 = 2.
    EXPECT_EQ(run("<FN>=x := 1\n<FN>=x := x\n=  + 1\n== <FN>=x := 100\n<FN> x := 50\n<RETURN>=x").number(), ZuvNumber::fromInt(2));
}

TEST_F(PdvIoTest, ParseAndBlockErrorsCarryNoPrefix)
{
    // A closing command must match the innermost open block. In the fourth case the FOR is open,
    // but the ELSE inside it is not closed yet, so NEXT counts as having no FOR.
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"=x := 1\n<FN>=1", "IO nastavak bez naredbe"},
        {"<ELSE>", "IO ELSE bez IF"},
        {"<IF>=.T.\n<ELSE>\n<ELSE>\n<ENDIF>", "IO ELSE bez IF"},
        {"<FOR>={'I', 1, 2}\n<IF>=.T.\n<ELSE>\n<NEXT>", "IO NEXT bez FOR"},
        {"<DO>={NIL}\n<NEXT>", "IO NEXT bez FOR"},
        {"<FOR>={'I', 1, 2}\n<ENDDO>", "IO ENDDO bez DO"},
        {"<ENDIF>", "IO ENDIF bez IF"},
        {"<DO>={NIL}", "IO: nedostaje kraj bloka"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error(c.script), c.message) << c.script;
        EXPECT_TRUE(printed.isEmpty());
    }
}

TEST_F(PdvIoTest, ForLoopsCountToTheEndAndSkipAnEmptyRange)
{
    // {n, I} at the end: the passes made and where the variable stopped.
    auto counted = [&](const char* loop) {
        const ZuvValue v = run((std::string("<FN>=n := 0\n") + loop + "\n<FN>=n := n + 1\n<NEXT>\n<RETURN>=Str(n, 1) + Str(I, 1)").c_str());
        return v.text().toStdString();
    };
    EXPECT_EQ(counted("<FOR>={'I', 1, 3}"), "34");
    EXPECT_EQ(counted("<FOR>={'I', 5, 3}"), "05");
    // The fourth element is the loop's condition, tested before every pass.
    EXPECT_EQ(counted("<FOR>={'I', 1, 9, 'n < 2'}"), "23");
    EXPECT_EQ(error("<FOR>={'I'}\n<NEXT>"), "T.IO:1: FOR zahteva niz");
    EXPECT_EQ(error("<DO>={}\n<ENDDO>"), "T.IO:1: DO zahteva niz");
    EXPECT_EQ(error("<FOR>={'I', 'a', 2}\n<NEXT>"), "T.IO:1: Očekivan broj, dobijeno a");
}

TEST_F(PdvIoTest, RecordLoopsWalkTheTableAndPutTheSelectionBack)
{
    // ST is selected before the loop over the empty PRAZNA, so Alias() giving ST at the end shows
    // that the loop put the selection back even though its body never ran.
    const std::string walked = s("%1<DO>={'ST', 1}\n<PRINT>=N\n<ENDDO>\n<OPEN_BASE>={'PRAZNA', .T., {{'A','C',1,0}}}\n"
                                 "<FN>=DbSelectArea('ST')\n<DO>={'PRAZNA', 0}\n<PRINT>='nikad'\n<ENDDO>\n<PRINT>=Alias()")
                                   .arg(s(kItems))
                                   .toStdString();
    run(walked.c_str());
    EXPECT_EQ(printed, QStringList({"1", "2", "3", "ST"}));
    // A key seeks first; a loop's index must be 0 or 1.
    printed.clear();
    // The key is itself an expression in text form, hence the inner quotes. It has to match the
    // index, and STR(N, 3) gives two blanks and the digit. The walk starts at record 2 and goes on
    // to 3.
    run((std::string(kItems) + "<INDEX>=STR(N, 3)\n<DO>={'ST', 1, \"'  2'\"}\n<PRINT>=N\n<ENDDO>").c_str());
    EXPECT_EQ(printed, QStringList({"2", "3"}));
    EXPECT_EQ(error((std::string(kItems) + "<DO>={'ST', 2}\n<ENDDO>").c_str()), "T.IO:5: IO DO: indeks nije dostupan");
    EXPECT_EQ(error((std::string(kItems) + "<DO>={'ST', 0.5}\n<ENDDO>").c_str()), "T.IO:5: Očekivan ceo broj");
}

TEST_F(PdvIoTest, ExitAndLoopObeyTheirConditions)
{
    // Pass 1 raises n to 1. In pass 2 the EXIT inside two IF blocks leaves the loop before n
    // grows, and the run goes on after NEXT: n = 1, I = 2, m = 7.
    EXPECT_EQ(run("<FN>=n := 0\n<FOR>={'I', 1, 5}\n<EXIT>=I > 9\n<IF>=I == 2\n<IF>=.T.\n<EXIT>\n<ENDIF>\n<ENDIF>\n<FN>=n := n + 1\n"
                  "<NEXT>\n<FN>=m := 7\n<RETURN>=Str(n, 1) + Str(I, 1) + Str(m, 1)")
                  .text(),
              s("127"));
    // LOOP skips the even values, so n = 1 + 3 = 4.
    EXPECT_EQ(run("<FN>=n := 0\n<FOR>={'I', 1, 4}\n<LOOP>=I % 2 == 0\n<FN>=n := n + I\n<NEXT>\n<RETURN>=n").number(), ZuvNumber::fromInt(4));
    EXPECT_EQ(error("<EXIT>"), "T.IO:1: EXIT van petlje");
    // The unmatched ENDDO is reported without a prefix, as a fault of the block structure.
    EXPECT_EQ(error("<FN>=1\n<ENDDO>=x"), "IO ENDDO bez DO");
    EXPECT_TRUE(run("<RETURN>").isNil());
}

TEST_F(PdvIoBudgetTest, TheStatementAfterTheBudgetFailsWithItsLine)
{
    EXPECT_TRUE(run("<FN>=1\n<FN>=2\n\n<FN>=3\n<FN>=4").logical());
    EXPECT_EQ(error("<FN>=1\n<FN>=2\n\n<FN>=3\n<FN>=4\n<FN>=5"), "T.IO:6: IO: prekoračen limit naredbi");
    // Passes of a loop use up the budget too, so two lines are enough to exceed it.
    EXPECT_EQ(error("<FOR>={'I', 1, 9}\n<NEXT>"), "T.IO:2: IO: prekoračen limit naredbi");
}

TEST_F(PdvIoTest, ARenumberingReplaceKeepsTheWalkOrder)
{
    // The walk order the table holds as each statement starts.
    std::map<int, const void*> seen;
    rt.stepHook = [&](const QString&, int line, const QString&, ZuvRuntime&) {
        const ZuvDbf::Meta* meta = dbf.table(s("R"));
        seen[line] = meta ? meta->cachedOrder.get() : nullptr;
    };
    run("<OPEN_BASE>={'R', .T., {'TIP','C',1,0}, {'DAT_NAL','D',8,0}, {'BRDOK','C',4,0}, {'RBR','N',4,0}}\n"
        "<ADD_REC>={{'TIP','A'}, {'BRDOK','2'}}\n<ADD_REC>={{'TIP','A'}, {'BRDOK','1'}}\n"
        "<INDEX>=TIP + dTos(DAT_NAL) + BRDOK\n"
        "<REPL>={'RBR', 5}\n<FN>=1\n<REPL>={'BRDOK', '3'}\n<FN>=2\n<FN>=DbGoTop()\n<ADD_REC>={'RBR', 1}\n<FN>=3");
    ASSERT_NE(seen.at(5), nullptr);
    EXPECT_EQ(seen.at(6), seen.at(5));
    EXPECT_EQ(seen.at(8), nullptr);
    ASSERT_NE(seen.at(10), nullptr);
    EXPECT_EQ(seen.at(11), nullptr);
    // The hook refers to the local map seen, so it is removed before the map goes out of scope.
    rt.stepHook = {};
}

TEST_F(PdvIoTest, CallIzvGoesToTheCallerWithoutArguments)
{
    // The program may be given as bare text, as the first element of an array or as an expression.
    // A NIL after the name does not count as an argument, but the 1 below does.
    run("<CALL_IZV>=PDV_GET.IO\n<CALL_IZV>={'DRUGI.IO', NIL}\n<CALL_IZV>='TRECI' + '.IO'");
    EXPECT_EQ(called, QStringList({"PDV_GET.IO0", "DRUGI.IO0", "TRECI.IO0"}));
    EXPECT_EQ(error("<CALL_IZV>={'PDV_GET.IO', 1}"), "T.IO:1: CALL_IZV dodatni argumenti nisu podržani");
}

TEST_F(PdvIoTest, PrintEjectAndHostCommands)
{
    // EJECT with a false value prints nothing, and without a value it prints the form feed. The
    // array given to PRINT_YX arrives as one argument.
    run("<PRINT>={'a', 0}\n<PRINT>=12.50\n<EJECT>=.F.\n<EJECT>\n<MONITOR>\n<MONITOR>=1\n<IZV_START>\n<PRINT_YX>={'x', 0, 1, 1}");
    EXPECT_EQ(printed, QStringList({"a", "12.5", "\f"}));
    EXPECT_EQ(commands, QStringList({"MONITOR1", "MONITOR1", "IZV_START0", "PRINT_YX1"}));
    EXPECT_EQ(error("<PRINT>={'a', 2}"), "T.IO:1: IO PRINT: font indeks nije podržan");
    EXPECT_EQ(error("<XYZ>"), "T.IO:1: Nepodržana IO naredba: XYZ");
    EXPECT_THROW(run("<STOP>=.T."), ZuvCancelled);
}

TEST_F(PdvIoTest, AFailedProgramLeavesNoTableAndTheSelectionAsItWas)
{
    // An area opened and selected before the run shows what a failing program has to restore.
    rt.openArea(s("ART"), {zuvNewRecord({{s("N"), ZuvValue(1)}})});
    rt.select(ZuvValue(s("ART")));
    const ZuvList parameters{ZuvValue(s("p"))};
    EXPECT_EQ(failure([&] {
                  io.run(s("G.IO"), s("<OPEN_BASE>={'V1', .T., {'A','C',1,0}}\n<OPEN_BASE>={'V2', .T., {'A','C',1,0}}\n"
                                      "<ADD_REC>={'A', IZV_PARAM[1]}\n<FN>=1 + 'a'"),
                         parameters);
              }).substr(0, 7),
              "G.IO:4:");
    // V1 and V2 are closed, IZV_PARAM is gone from the context and ART is selected again.
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
    EXPECT_FALSE(rt.hasArea(s("V1")));
    EXPECT_FALSE(rt.hasArea(s("V2")));
    EXPECT_FALSE(rt.context().contains(s("IZV_PARAM")));
    // What a closed table held stays with the driver under its name.
    ASSERT_TRUE(dbf.virtualTables.contains(s("V2")));
    EXPECT_EQ(dbf.virtualTables[s("V2")].rows.size(), 1u);
}

TEST_F(PdvIoTest, CancellingStopsAtTheNextStatement)
{
    rt.stepHook = [](const QString&, int line, const QString&, ZuvRuntime& r) {
        if (line == 2)
            r.cancelled = true;
    };
    rt.context().setPublic(s("A"), ZuvValue(0));
    EXPECT_THROW(run("<FN>=a := 1\n<FN>=a := 2\n<FN>=a := 3"), ZuvCancelled);
    EXPECT_EQ(get("A").number(), ZuvNumber::fromInt(1));
}

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/generated/workflow/pdv_workflow_routines.h"
#include "vat/generated/workflow/pdv_workflow_tables.h"
#include "vat/translator/pdv_workflow_translation.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zuv;

namespace {

QString translated(const char* text)
{
    PdvBlockRoutines blocks;
    return pdvTranslateWorkflow({QStringLiteral("T.CMD"), QString::fromUtf8(text)}, QStringLiteral("t"), blocks) + blocks.text;
}

const char* kPrcl = "PARAMETERS __CLM\nRETURN __CLM\n";

ZuvList twoDocuments()
{
    auto member = [](const char* id) {
        const ZuvValue raw = pdvA({pdvT("UR"), pdvT("PE"), pdvT(id), pdvT("D"), pdvT(""), pdvT("N"), pdvN("1"), pdvT(""), pdvA(), pdvT("")});
        return pdvA({pdvT("PE"), pdvT(id), pdvT("6a.1"), pdvT("D"), pdvT("P"), pdvA({pdvN("1"), pdvN("0"), pdvN("0"), pdvN("0"), pdvN("0")}),
                     pdvA({ZuvValue(true), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false)}), pdvT("r"), raw,
                     ZuvValue(false), pdvT("")});
    };
    return ZuvList{pdvA({member("A"), member("B"), member("C")}), pdvA({member("A"), member("B"), member("C")}), pdvN("0.01"),
                   ZuvValue(false), pdvA()};
}

} // namespace

TEST(WorkflowForm, TheProfileWritesLiteralsByTheirTextAndCallsByItsOwnList)
{
    const QString code = translated("PARAMETERS A\nB := 0.50 + ROUND(A, 2) + LEN(SPACE(2))\nC := CHR(65) + VALTYPE(A)\nRETURN B\n");
    EXPECT_TRUE(code.contains(QStringLiteral("c.number(QStringLiteral(\"0.50\"))"))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("pdvFast(c, f"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("c.fast("))) << code.toStdString();
    // ROUND, LEN and SPACE at once; CHR and VALTYPE through the runtime's call.
    for (const char* name : {"ROUND", "LEN", "SPACE"})
        EXPECT_TRUE(pdvWorkflowSynchronous().contains(QString::fromLatin1(name))) << name;
    for (const char* name : {"CHR", "VALTYPE", "AADD", "X2C", "X2CCC", "PDV_PULSE", "RUNCMD", "PDV_FASTCMD"})
        EXPECT_FALSE(pdvWorkflowSynchronous().contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(code.count(QStringLiteral("c.call(s")), 2) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("c.runCommand(QStringLiteral(\"T.CMD\")"))) << code.toStdString();
}

TEST(WorkflowForm, ComparisonsGoThroughTheRoutinesCompareAndArithmeticThroughBinary)
{
    const QString code = translated("PARAMETERS A, B\nC := A <= B .OR. A != B .OR. A == B .OR. A > 1\nD := A + B\nE := A = B\nRETURN C\n");
    for (const char* op : {"Le", "Ne", "ExactEq", "Gt"})
        EXPECT_TRUE(code.contains(QStringLiteral("pdvCompare<ZuvOp::%1>(").arg(QLatin1String(op)))) << op << code.toStdString();
    // Arithmetic and the prefix equality of texts stay binary's.
    EXPECT_TRUE(code.contains(QStringLiteral("ZuvRuntime::binary(ZuvOp::Add, "))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("ZuvRuntime::binary(ZuvOp::Eq, "))) << code.toStdString();
}

TEST(WorkflowForm, AConditionMadeOfAFlagIsTestedAsTheFlag)
{
    const QString code = translated("PARAMETERS A, B\nIF A > 1 .AND. (B > 1 .OR. A < 0)\n   A := 1\nENDIF\n"
                                    "DO WHILE A > 5 .OR. B > 5\n   A := 0\n   B := 0\nENDDO\nRETURN A\n");
    EXPECT_FALSE(code.contains(QStringLiteral("truth(ZuvValue(b"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("c.t(ZuvValue(b"))) << code.toStdString();
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(if \(b\d+\) \{)")))) << code.toStdString();
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(if \(!\(b\d+\)\))")))) << code.toStdString();
    // Any other condition is still the value's truth.
    EXPECT_TRUE(code.contains(QStringLiteral("pdvTruth(t"))) << code.toStdString();
}

// The routines' comparison answers, and fails, exactly as ZuvRuntime::binary over every kind of
// operand pair the programs can meet.
TEST(WorkflowForm, TheRoutinesCompareAnswersAsBinaryForEveryPairOfOperands)
{
    const ZuvValue values[] = {pdvN("1"),       pdvN("1.00"),         pdvN("-2.5"),        pdvN("0"),
                               pdvT("A"),       pdvT("A  "),          pdvT(""),            pdvT("B"),
                               ZuvValue(QDate(2024, 1, 31)), ZuvValue(QDate(2024, 2, 1)), ZuvValue(kZuvEmptyDate),
                               ZuvValue(true),  ZuvValue(false),      ZuvValue(),          pdvA()};
    struct Op
    {
        ZuvOp op;
        ZuvValue (*compare)(const ZuvValue&, const ZuvValue&);
    };
    const Op ops[] = {{ZuvOp::Lt, &pdvCompare<ZuvOp::Lt>},           {ZuvOp::Gt, &pdvCompare<ZuvOp::Gt>},
                      {ZuvOp::Le, &pdvCompare<ZuvOp::Le>},           {ZuvOp::Ge, &pdvCompare<ZuvOp::Ge>},
                      {ZuvOp::ExactEq, &pdvCompare<ZuvOp::ExactEq>}, {ZuvOp::Ne, &pdvCompare<ZuvOp::Ne>}};
    auto outcome = [](auto&& run) -> QString {
        try {
            const ZuvValue v = run();
            return QStringLiteral("value ") + (v.isLogical() ? (v.logical() ? QStringLiteral("T") : QStringLiteral("F")) : QStringLiteral("?"));
        } catch (const ZuvError& e) {
            return QStringLiteral("ZuvError ") + e.message();
        } catch (const std::exception& e) {
            return QStringLiteral("failure ") + QString::fromUtf8(e.what());
        }
    };
    int compared = 0;
    for (const Op& op : ops) {
        for (const ZuvValue& l : values) {
            for (const ZuvValue& r : values) {
                const QString expected = outcome([&] { return ZuvRuntime::binary(op.op, l, r); });
                const QString actual = outcome([&] { return op.compare(l, r); });
                EXPECT_EQ(actual, expected) << int(op.op) << " " << zuvDisplayText(l).toStdString() << " " << zuvDisplayText(r).toStdString();
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 6 * 15 * 15);
}

// A condition's truth and a loop's pass without STEP answer as the runtime's truth and the
// general pass do, for every kind of value and counter.
TEST(WorkflowForm, AConditionsTruthAndAPassWithoutStepAnswerAsTheGeneralForms)
{
    const QString code = translated("PARAMETERS A\nIF A\n   A := 1\nENDIF\nFOR I := 1 TO 3\nNEXT\nFOR J := 1 TO 3 STEP 2\nNEXT\nRETURN A\n");
    EXPECT_TRUE(code.contains(QStringLiteral("if (pdvTruth("))) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("pdvForNextByOne(place, to, step)")), 1) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("pdvForNext(place, to, step)")), 1) << code.toStdString();

    const ZuvValue values[] = {pdvN("1"), pdvN("0"), pdvN("-0.00"), pdvT("A"), pdvT(""), ZuvValue(QDate(2024, 1, 31)),
                               ZuvValue(kZuvEmptyDate), ZuvValue(true), ZuvValue(false), ZuvValue(), pdvA(), pdvA({pdvN("1")})};
    for (const ZuvValue& v : values)
        EXPECT_EQ(pdvTruth(v), ZuvRuntime::truth(v)) << zuvDisplayText(v).toStdString();

    // The passes of each form over the same loops, and a counter the body made a text.
    struct Loop
    {
        const char* from;
        const char* to;
        const char* madeText; // "": the counter stays a number
    };
    const Loop loops[] = {{"1", "3", ""}, {"1.5", "3", ""}, {"3", "3", ""}, {"-2", "0.5", ""}, {"1", "5", "x"}};
    for (const Loop& l : loops) {
        auto passes = [&](bool byOne) -> QString {
            ZuvRuntime rt;
            PdvNativeContext c(rt);
            static const PdvSite counter(QStringLiteral("__N"));
            const ZuvNumber one = ZuvNumber::fromInt(1);
            const ZuvNumber to = ZuvNumber::parse(QString::fromLatin1(l.to));
            PdvForCounter place(c, counter, ZuvNumber::parse(QString::fromLatin1(l.from)));
            QString out;
            try {
                for (int i = 0; i < 10; ++i) {
                    out += zuvDisplayText(c.r(counter)) + QLatin1Char(' ');
                    if (*l.madeText && i == 1)
                        c.set(counter, pdvT(l.madeText));
                    if (!(byOne ? pdvForNextByOne(place, to, one) : pdvForNext(place, to, one)))
                        break;
                }
            } catch (const ZuvError& e) {
                out += QStringLiteral("ZuvError ") + e.message();
            }
            return out + zuvDisplayText(c.r(counter));
        };
        EXPECT_EQ(passes(true).toStdString(), passes(false).toStdString()) << l.from << " " << l.to;
    }
}

// The routines' direct call of a synchronous function answers and fails as the context's fast:
// plain built-ins, a handler of another kind, one replaced between two calls, and none.
TEST(WorkflowForm, TheRoutinesDirectCallAnswersAsTheContextsFast)
{
    ZuvRuntime rt;
    PdvNativeContext c(rt);
    const QString code = translated("PARAMETERS A\nB := LEN(A) + LEN(A + 'x') + AT('b', A)\nRETURN B\n");
    EXPECT_TRUE(code.contains(QStringLiteral("ZuvArgs(&c.r(s"))) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("static thread_local ZuvCallSite f")), 3) << code.toStdString();
    auto outcome = [](auto&& run) -> QString {
        try {
            return QStringLiteral("value ") + zuvDisplayText(run());
        } catch (const ZuvError& e) {
            return QStringLiteral("ZuvError ") + e.message();
        }
    };
    struct Case
    {
        const char* name;
        ZuvList arguments;
    };
    const Case cases[] = {
        {"LEN", {pdvT("abc")}},          {"LEN", {pdvA({pdvN("1")})}},     {"LEN", {pdvN("5")}},    {"LEN", {}},
        {"SUBSTR", {pdvT("abc"), pdvN("2"), pdvN("1")}}, {"SUBSTR", {pdvN("5"), pdvN("1")}}, {"AT", {pdvT("b"), pdvT("abc")}},
        {"MINE", {pdvN("1")}},           {"NOSUCH", {pdvN("1")}},
    };
    int two = 2; // captured: a handler of another kind
    rt.registerFunction(QStringLiteral("MINE"), [two](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(two); });
    std::vector<std::unique_ptr<PdvSite>> sites;
    std::vector<std::unique_ptr<ZuvCallSite>> calls;
    for (const Case& k : cases) {
        sites.push_back(std::make_unique<PdvSite>(QString::fromLatin1(k.name)));
        calls.push_back(std::make_unique<ZuvCallSite>(QString::fromLatin1(k.name)));
    }
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& k = cases[i];
            const PdvSite& site = *sites[i];
            ZuvCallSite& call = *calls[i];
            const QString expected = outcome([&] { return c.fast(site, k.arguments); });
            EXPECT_EQ(outcome([&] { return pdvFast(c, call, site, k.arguments); }), expected) << k.name << " " << round;
            EXPECT_EQ(outcome([&] { return pdvFast(c, call, site, k.arguments); }), expected) << k.name << " " << round;
        }
        // The second round after LEN became a handler of the run's own.
        rt.registerFunction(QStringLiteral("LEN"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QStringLiteral("own")); });
    }
}

TEST(WorkflowForm, AUnitParsesEachNumberLiteralOnceForAllItsRoutinesAndBlocks)
{
    const PdvWorkflowTranslation t = pdvTranslateWorkflows(
        {{QStringLiteral("A.CMD"), QStringLiteral("PARAMETERS X\nRETURN ASCAN(X, {|E| E[2] == 0.50}) + 2\n")},
         {QStringLiteral("B.CMD"), QStringLiteral("PARAMETERS X\nFOR I := 1 TO 2\n  X += 0.50\nNEXT\nRETURN X\n")}},
        1);
    ASSERT_EQ(t.units.size(), 1u);
    const QString& unit = t.units[0];
    // No lookup of a literal by its text is left; each literal keeps its own text ("0.50", not
    // "0.5") and is parsed in one place.
    EXPECT_FALSE(unit.contains(QStringLiteral("c.number("))) << unit.toStdString();
    for (const char* literal : {"0.50", "1", "2"})
        EXPECT_EQ(unit.count(QStringLiteral("ZuvNumber::parse(QStringLiteral(\"%1\"))").arg(QLatin1String(literal))), 1)
            << literal << unit.toStdString();
    EXPECT_EQ(unit.count(QStringLiteral("ZuvNumber::parse(")), 3) << unit.toStdString();
}

TEST(WorkflowForm, EveryBranchEndsOnItsClosingLineAndEveryMarkYields)
{
    const QString code = translated("IF A\n  B := 1\nELSEIF C\n  B := 2\nELSE\n  B := 3\nENDIF\nDO WHILE B < 3\n  B += 1\nENDDO\n");
    // The branches end on the ELSEIF (3), ELSE (5) and ENDIF (7) lines; DO WHILE marks its line
    // at each pass's top and ENDDO at each pass's end.
    for (int line : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_TRUE(code.contains(QStringLiteral("PDV_WORKFLOW_MARK(%1);").arg(line))) << line << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("PDV_WORKFLOW_MARK(7);")), 1) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("PDV_WORKFLOW_MARK(3);")), 1) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("u\"+=\""))) << code.toStdString();
}

TEST(WorkflowForm, DoCaseMarksWhatTheLineInterpreterSteps)
{
    const QString code = translated("DO CASE\nCASE A == 1\n  B := 1\nCASE A == 2\n  B := 2\nOTHERWISE\n  B := 3\nENDCASE\n"
                                    "DO CASE\nCASE A == 4\nENDCASE\nRETURN B\n");
    // DO CASE is marked; a CASE line is no step of its own when its condition is tried, only the
    // frame's line while it is; a branch run to its end steps on the next CASE (4), OTHERWISE (6)
    // or ENDCASE (8) line. A DO CASE with no branch taken steps on past ENDCASE (11 unmarked
    // unless its empty branch ran).
    for (int line : {1, 3, 4, 5, 6, 7, 8, 9, 11, 12})
        EXPECT_EQ(code.count(QStringLiteral("PDV_WORKFLOW_MARK(%1);").arg(line)), 1) << line << code.toStdString();
    for (int line : {2, 10})
        EXPECT_EQ(code.count(QStringLiteral("PDV_WORKFLOW_MARK(%1);").arg(line)), 0) << line << code.toStdString();
    for (int line : {2, 4, 10})
        EXPECT_TRUE(code.contains(QStringLiteral("c.runtime.callStack.back().line = %1;").arg(line))) << line;
}

TEST(WorkflowForm, TheProgressWindowIsAskedThroughTheContext)
{
    const QString code = translated("P := __MSG__()\nIF P:LSTOP\n  P:DESTROY()\nENDIF\nP:SAY(\"Pregled \" + LTRIM(STR(1)))\n");
    EXPECT_TRUE(code.contains(QStringLiteral("c.property("))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral(".read()"))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("c.method(")) && code.contains(QStringLiteral("QStringLiteral(\"DESTROY\")"))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("QStringLiteral(\"SAY\")"))) << code.toStdString();
}

TEST(WorkflowForm, WhatTheRoutinesDoNotTranslateStopsTheBuildWithItsPlace)
{
    const std::pair<const char*, const char*> refused[] = {
        {"X := 1\nDO CASE\nY := 2\nCASE X == 1\nENDCASE\n", "T.CMD:3: naredba pre prvog CASE"},
        {"DO CASE\nCASE X == 1\n", "T.CMD:2: nezatvorena struktura"},
        // Of a legacy object only the progress window's LSTOP is read.
        {"X := O:NAME\n", "T.CMD:1: "},
        {"PUBLIC X\n", "T.CMD:1: "},
        {"FOR I := 1 TO 2\n  EXIT I > 1\nNEXT\n", "T.CMD:2: "},
        {"IF X\n", "T.CMD:1: "},
        {"FUNCTION F()\nRETURN 1\n", "T.CMD:1: "},
    };
    for (const auto& [text, place] : refused) {
        try {
            translated(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromLatin1(place))) << text << ": " << e.what();
        }
    }
}

TEST(WorkflowForm, TheTablesHoldThePresentProgramsInTheirOrderWithTheirDigests)
{
    pdv_workflow_test::Firm firm;
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    PdvNativeContext context(run.rt());
    const PdvWorkflowTable commands = pdvWorkflowCommands(context);
    const PdvWorkflowTable functions = pdvWorkflowFunctions(context);
    EXPECT_EQ(functions.keys, QStringList{QStringLiteral("X2CCC")});
    // In the order of PROGRAMS.txt, those present.
    const QStringList mine{QStringLiteral("PDV_PRDK.CMD"), QStringLiteral("PDV_PRDM.CMD"), QStringLiteral("PDV_PRDP.CMD"),
                           QStringLiteral("PDV_PRDR.CMD"), QStringLiteral("PDV_PRX.CMD"),  QStringLiteral("PDV_PRSM.CMD"),
                           QStringLiteral("PDV_PRFM.CMD")};
    qsizetype at = -1;
    for (const QString& key : mine) {
        const qsizetype found = commands.keys.indexOf(key);
        EXPECT_GT(found, at) << key.toStdString();
        at = found;
        EXPECT_EQ(commands.digests.value(key).size(), 64) << key.toStdString();
    }
    EXPECT_EQ(commands.entries.size(), commands.keys.size());
}

TEST(WorkflowForm, AChangedOrMissingProgramRunsInterpretedOrNotAtAll)
{
    // One blank more: the digest no longer matches, the interpreter runs the text.
    PdvWorkflowCase changed{QStringLiteral("changed"), QStringLiteral("PDV_PRSM.CMD"), [] { return ZuvList{pdvA(), pdvT("8"), pdvN("1")}; }};
    changed.helpers.insert(QStringLiteral("PDV_PRSM.CMD"),
                           pdvWorkflowProgramText(QStringLiteral("PDV_PRSM.CMD")) + QStringLiteral("\n"));
    const PdvWorkflowOutcome native = pdvRunWorkflowCase(changed, true);
    EXPECT_EQ(native.error.toStdString(), "");
    EXPECT_EQ(native.compiledCalls, 0);
    EXPECT_TRUE(native.result.startsWith(QStringLiteral("{.F., 0.00, \" Nema"))) << native.result.toStdString();
    // Without its source the program does not run at all.
    PdvWorkflowCase missing{QStringLiteral("missing"), QStringLiteral("PDV_PRSM.CMD"), [] { return ZuvList{}; }};
    missing.removed = {QStringLiteral("PDV_PRSM.CMD")};
    const PdvWorkflowComparison gone = pdvCompareWorkflow(missing);
    EXPECT_TRUE(gone.native.error.contains(QStringLiteral("Nedostaje PDV izvor PDV_PRSM.CMD"))) << gone.native.error.toStdString();
}

TEST(WorkflowForm, AStopMidLoopEndsBothPathsAtTheNextStatement)
{
    PdvWorkflowCase c{QStringLiteral("stop"), QStringLiteral("PDV_PRDM.CMD"), twoDocuments,
                      {{QStringLiteral("PDV_PRDE.CMD"), QString::fromLatin1(kPdvPrdeStandIn)}, {QStringLiteral("PDV_PRCL.CMD"), QString::fromLatin1(kPrcl)}}};
    c.cancelAtPulse = 6;
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.native.error.toStdString(), "Obrada je prekinuta");
    EXPECT_EQ(r.native.depthAfter, 0);
    EXPECT_GT(r.native.compiledCalls, 0);
}

TEST(WorkflowForm, TheStepBudgetEndsBothPathsAtTheSameStatement)
{
    PdvWorkflowCase c{QStringLiteral("budget"), QStringLiteral("PDV_PRFM.CMD"), [] { return ZuvList{}; }};
    c.stepLimit = 100;
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_TRUE(r.native.error.contains(QStringLiteral("Prekoračen limit koraka"))) << r.native.error.toStdString() << " / " << r.interpreted.error.toStdString();
    EXPECT_EQ(r.native.depthAfter, 0);
}

TEST(WorkflowForm, MultiplyDivideAndRemainderAssignmentsStoreTheOperationsValue)
{
    // The parser reads N *= e as N := N * (e), so the routines store what the interpreter stores.
    const QString code = translated("N := 6\nN *= 2 + 1\nN /= 4\nN %= 2\nRETURN N\n");
    for (const char* op : {"ZuvOp::Mul", "ZuvOp::Div", "ZuvOp::Mod"})
        EXPECT_TRUE(code.contains(QString::fromLatin1(op))) << op << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("c.set(s")), 4) << code.toStdString();
    for (int line : {1, 2, 3, 4, 5})
        EXPECT_TRUE(code.contains(QStringLiteral("PDV_WORKFLOW_MARK(%1);").arg(line))) << line;
}

TEST(WorkflowForm, AStatementsPlainStoreToAVariableMovesItsComputedValueIn)
{
    const QString code = translated("PARAMETERS A\nB := SUBSTR(A, 1, 1)\nC := A\nD := ' '\nC += B\nA[1] := D\nB := (C := D)\nRETURN B\n");
    // The call's value goes straight into the store; a variable is read where it is held.
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(c\.set\(s\d+, pdvFast\(c, f\d+, s\d+, \{c\.r\(s\d+\), ZuvValue\(c\.number)"))))
        << code.toStdString();
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(c\.set\(s\d+, c\.r\(s\d+\)\);)")))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("c.set(s"))) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("QStringLiteral(\" \")));"))) << code.toStdString();
    // A compound store, an element and an assignment whose value is used keep assign.
    EXPECT_TRUE(code.contains(QStringLiteral("u\"+=\""))) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("u\":=\"")), 2) << code.toStdString();
    EXPECT_EQ(code.count(QStringLiteral("c.set(s")), 4) << code.toStdString();
}

TEST(WorkflowForm, OneProgramCalledByEverySpellingInTurnAnswersEachCallAsInterpreted)
{
    // The run keeps the last name it called and one argument list a nesting level: calls by
    // alternating spellings, with fewer, more and array arguments, each get their own answer.
    PdvWorkflowCase c{QStringLiteral("spellings"), QStringLiteral("T_NAMES.CMD"), [] { return ZuvList{pdvT("A-1")}; },
                      {{QStringLiteral("T_NAMES.CMD"),
                        QStringLiteral("PARAMETERS __TA\n"
                                       "__TR := {}\n"
                                       "FOR __TI := 1 TO 3\n"
                                       "   AADD(__TR, RUNCMD('PDV_PRDE.CMD', __TA, 'A-1  '))\n"
                                       "   AADD(__TR, RUNCMD('pdv_prde', __TA, 'A-2'))\n"
                                       "   AADD(__TR, PDV_FASTCMD('/apl/PDV_PRDE.CMD', 'X', 'X', 'surplus'))\n"
                                       "   AADD(__TR, RUNCMD('PDV_PRDE.CMD', __TA))\n"
                                       "   AADD(__TR, RUNCMD('PDV_PRDE.CMD', {__TA}, {__TA}))\n"
                                       "   AADD(__TR, RUNCMD('PDV_PRDE.CMD', __TA + STR(__TI, 1), 'A-1' + STR(__TI, 1)))\n"
                                       "NEXT\n"
                                       "RETURN __TR\n")}}};
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.native.result.toStdString(), "{.T., .F., .T., .F., .F., .T., .T., .F., .T., .F., .F., .T., .T., .F., .T., .F., .F., .T.}");
    EXPECT_EQ(r.native.compiledCalls, 18);
    EXPECT_EQ(r.native.depthAfter, 0);
}

TEST(WorkflowForm, AValueIsReadInPlaceOnlyWhereNothingRunsBetweenTheReadAndItsUse)
{
    const QString code = translated("PARAMETERS A, I\nB := A[1, 2]\nC := A[I]\nD := SUBSTR(A, I, 1)\nE := SUBSTR(A, CHR(I), 1)\nRETURN B\n");
    // An element read makes no place; an array followed by literals only is read where it is held,
    // whole-number subscripts given as numbers.
    EXPECT_FALSE(code.contains(QStringLiteral("c.index("))) << code.toStdString();
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(c\.itemAt\(c\.r\(s\d+\), \{1, 2\}\))")))) << code.toStdString();
    // A variable subscript: the array is read where it is held first, the subscript read inside
    // the list.
    const QRegularExpressionMatch held = QRegularExpression(QStringLiteral(R"(const ZuvValue& (a\d+) = c\.r\(s\d+\);)")).match(code);
    ASSERT_TRUE(held.hasMatch()) << code.toStdString();
    EXPECT_TRUE(code.contains(QStringLiteral("c.item(%1, {c.r(s").arg(held.captured(1)))) << code.toStdString();
    // Variables and literals are read inside the call's list, in order; with a computed argument
    // every argument but the last is kept before the call, in the interpreter's order, and moved
    // into the list, the last made in it.
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(pdvFast\(c, f\d+, s\d+, \{c\.r\(s\d+\), c\.r\(s\d+\), ZuvValue\(c\.number)")))) << code.toStdString();
    EXPECT_TRUE(code.contains(QRegularExpression(QStringLiteral(R"(pdvFast\(c, f\d+, s\d+, \{std::move\(t\d+\), std::move\(t\d+\), ZuvValue\(c\.number)"))))
        << code.toStdString();
}

#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// A program, what it returns (or its failure, as attempt shows it) and the case's name.
struct ProgramCase
{
    const char* name;
    const char* text;
    const char* expected;
};

struct Outcome
{
    std::string result;
    std::int64_t steps = 0;
    std::int64_t expressions = 0;
};

// The program run once as it is, and once under a step hook that lists the frames, where no call
// keeps its frame for the next one: what a first call does at every call.
Outcome runProgram(const char* text, bool listing)
{
    ZuvRuntime rt;
    ZuvHelpers(rt).registerAll();
    if (listing) {
        rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
        rt.stepHookListsFrames = true;
    }
    Outcome outcome;
    outcome.result = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(text)); });
    outcome.steps = rt.stepCount;
    outcome.expressions = rt.expressionCount;
    return outcome;
}

// Functions that declare only their parameters, called again and again: each call sees, counts and
// fails as a first call would.
TEST(ZuvFunctionCallTest, AFunctionOfParametersOnlyCalledAgainActsAsItsFirstCall)
{
    const ProgramCase cases[] = {
        {"ParametersSeenByTheFunctionItCalls",
         "R := ''\nFOR I := 1 TO 4\n  R := R + STR(F(I, I * 2), 4)\nNEXT\nRETURN R\n"
         "FUNCTION F(a, b)\nRETURN G()\nFUNCTION G\nRETURN a * 10 + b",
         "C:  12  24  36  48"},
        {"AMissingArgumentIsNilAtEveryCall",
         "R := ''\nFOR I := 1 TO 4\n  R := R + IIF(I % 2 == 0, F(I), F(I, 'x'))\nNEXT\nRETURN R\n"
         "FUNCTION F(a, b)\nRETURN TYPE('a') + TYPE('b')",
         "C:NCNUNCNU"},
        {"AParameterReadThroughAMacro",
         "R := 0\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nc := 'n'\nRETURN &c * 2",
         "N:12"},
        {"AParameterChangedAndAPrivateMadeInTheBody",
         "R := ''\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R + TYPE('p')\n"
         "FUNCTION F(n)\nn := n * 5\np := n + 1\nRETURN STR(n + p, 3)",
         "C: 11 21 31U"},
        {"ARecursiveCallHasParametersOfItsOwn",
         "R := ''\nFOR I := 1 TO 3\n  R := R + STR(S(I), 3)\nNEXT\nRETURN R\n"
         "FUNCTION S(n)\nIF n <= 0\nRETURN 0\nENDIF\nRETURN n + S(n - 1) * 2",
         "C:  1  4 11"},
        {"AParametersLine",
         "T := 0\nFOR I := 1 TO 3\n  ADDTO(I, 10)\nNEXT\nRETURN T\n"
         "FUNCTION ADDTO\nPARAMETERS a, b\nT := T + a * b\nRETURN 0",
         "N:60"},
        {"AFailureOnALaterCallNamesItsLine",
         "R := 0\nFOR I := 3 TO 0 STEP -1\n  R := R + F(I)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nRETURN 12 / n",
         "ERR:P.CMD::F:7: Deljenje nulom"},
    };
    for (const auto& c : cases) {
        const Outcome kept = runProgram(c.text, false);
        const Outcome first = runProgram(c.text, true);
        EXPECT_EQ(kept.result, c.expected) << c.name;
        EXPECT_EQ(kept.result, first.result) << c.name;
        EXPECT_EQ(kept.steps, first.steps) << c.name;
        EXPECT_EQ(kept.expressions, first.expressions) << c.name;
    }
}

// A program run with two functions that use a reference as a dialog control binds one: READREF
// reads through it, WRITEREF writes through it.
std::string runWithBinding(const char* text)
{
    ZuvRuntime rt;
    ZuvHelpers(rt).registerAll();
    const auto bound = [](const ZuvArgs& a) {
        if (!a.has(0) || !a.at(0).isReference())
            throw ZuvError(QStringLiteral("Očekivana referenca"));
        return a.at(0).reference();
    };
    rt.registerFunction(QStringLiteral("READREF"), [bound](ZuvRuntime&, const ZuvArgs& a) { return bound(a)->getter(); });
    rt.registerFunction(QStringLiteral("WRITEREF"), [bound](ZuvRuntime&, const ZuvArgs& a) { return bound(a)->setter(a.arg(1)); });
    return attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(text)); });
}

// F(@k) hands F a reference: a value of its own (type "O") that F's parameter holds like any other
// value. It is not the caller's variable under another name: arithmetic on it fails where it
// stands, an assignment replaces what F's parameter holds, and only what reads or writes through
// the reference (a dialog control bound to it) reaches the caller's variable or element, however
// many calls it was passed on through.
TEST(ZuvFunctionCallTest, AParameterPassedByReferenceHoldsTheReference)
{
    const ProgramCase cases[] = {
        {"ReadItIsTheReference",
         "k := 1\nRETURN F(@k)\nFUNCTION F(r)\nRETURN TYPE('r') + VALTYPE(r) + IIF(r, 'T', 'F')",
         "C:OOT"},
        {"ArithmeticOnItFailsOnItsLine",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nr := r + 1\nRETURN 0",
         "ERR:P.CMD::F:5: Očekivan broj, dobijeno <referenca>"},
        {"AddingToItFailsOnItsLine",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nr += 1\nRETURN 0",
         "ERR:P.CMD::F:5: Očekivan broj, dobijeno <referenca>"},
        {"IncrementingItFailsOnItsLine",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nr++\nRETURN 0",
         "ERR:P.CMD::F:5: Očekivan broj, dobijeno <referenca>"},
        {"AssigningItLeavesTheCallersVariable",
         "k := 1\nRETURN F(@k) + STR(k, 2)\nFUNCTION F(r)\nr := 5\nRETURN STR(r, 2)",
         "C: 5 1"},
        {"ReadAndWrittenThroughItIsTheCallersVariable",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nWRITEREF(r, READREF(r) + 1)\nRETURN 0",
         "N:2"},
        {"PassedOnAsItIsItStillReachesTheCallersVariable",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nRETURN G(r)\nFUNCTION G(q)\nRETURN WRITEREF(q, 7)",
         "N:7"},
        {"PassedOnByAtItIsAReferenceToTheParameter",
         "k := 1\nRETURN F(@k)\nFUNCTION F(r)\nG(@r)\nRETURN STR(k, 2) + STR(r, 2)\n"
         "FUNCTION G(q)\nRETURN WRITEREF(q, 7)",
         "C: 1 7"},
        {"AMacroOfItsNameIsTheReference",
         "k := 1\nF(@k)\nRETURN k\nFUNCTION F(r)\nc := 'r'\nWRITEREF(&c, TYPE(c) + VALTYPE(&c))\nRETURN 0",
         "C:OO"},
        {"AnElementWrittenThroughItIsTheCallersElement",
         "a := {1, 2}\nF(@a[2])\nRETURN a[2]\nFUNCTION F(r)\nWRITEREF(r, READREF(r) * 10)\nRETURN 0",
         "N:20"},
        {"ArithmeticOnAnElementsReferenceFails",
         "a := {1, 2}\nF(@a[2])\nRETURN a[2]\nFUNCTION F(r)\nRETURN r * 10",
         "ERR:P.CMD::F:5: Očekivan broj, dobijeno <referenca>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runWithBinding(c.text), c.expected) << c.name;
}

} // namespace

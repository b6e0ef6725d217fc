#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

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
    const struct
    {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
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

} // namespace

#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

std::string runProgram(ZuvRuntime& rt, const char* text)
{
    return attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(text)); });
}

// A block literal, like a block of generated code, is a new block each time it is evaluated; the
// frames the last block of the same parameters left are taken again. Each new block must still
// see only its own arguments and the variables of the frames it was made in.
TEST(ZuvBlockFrames, ANewBlockOfTheSameShapeSeesOnlyItsOwnArgumentsAndFrames)
{
    const QList<std::pair<const char*, const char*>> cases = {
        // Made in each call of a function: the private of that call.
        {"RETURN A(1) + A(2) * 10 + A(3) * 100\n"
         "FUNCTION A(n)\nPRIVATE v := n\nRETURN EVAL({|x| x + v}, 0)",
         "N:321"},
        // A block made inside keeps the parameter frame of its call: the next block gets another.
        {"b := {}\nFOR i := 1 TO 3\n  AEVAL({i}, {|x| AADD(b, {|| x})})\nNEXT\n"
         "RETURN EVAL(b[1]) + EVAL(b[2]) * 10 + EVAL(b[3]) * 100",
         "N:321"},
        // The same number of parameters under other names is another shape.
        {"a := 'vani'\nEVAL({|a| a}, 1)\nRETURN EVAL({|b| a}, 2)", "C:vani"},
        {"EVAL({|a, b| a + b}, 1, 2)\nRETURN EVAL({|b, a| a * 10 + b}, 1, 2)", "N:21"},
        // A call of the same shape inside a call, again and again.
        {"s := 0\nFOR i := 1 TO 3\n  s := s + EVAL({|x| x + EVAL({|x| x * 10}, x + 1)}, i)\nNEXT\nRETURN s", "N:96"},
        // A name declared between two calls over the same frames is found by the second.
        {"PUBLIC v\nv := 1\ns := 0\nFOR i := 1 TO 2\n  IF i == 2\n    PRIVATE v := 10\n  ENDIF\n"
         "  s := s + EVAL({|x| x + v}, 0)\nNEXT\nRETURN s",
         "N:11"},
        // A variable a call made in its parameter frame goes with that call.
        {"FOR i := 1 TO 2\n  EVAL({|x| z := x}, i)\nNEXT\nRETURN EVAL({|x| z}, 0)", "ERR:P.CMD:4: Nepoznata promenljiva: Z"},
        // Fewer arguments than parameters: the rest are nil, not the last call's.
        {"EVAL({|x, y| x + y}, 1, 2)\nRETURN VALTYPE(EVAL({|x, y| y}, 5))", "C:U"},
        // Searches with a new block at each pass, each over the loop's own value.
        {"a := {1, 2, 3}\ns := 0\nFOR i := 1 TO 3\n  s := s * 10 + ASCAN(a, {|x| x == i})\nNEXT\nRETURN s", "N:123"},
        {"s := ''\nFOR i := 1 TO 3\n  AEVAL({'a', 'b'}, {|x, k| s := s + x + STR(k * i, 1)})\nNEXT\nRETURN s",
         "C:a1b2a2b4a3b6"},
    };
    for (const auto& [text, expected] : cases) {
        ZuvRuntime rt;
        ZuvHelpers(rt).registerAll();
        EXPECT_EQ(runProgram(rt, text), expected) << text;
        // The same program once more in the same runtime, over what the first run left.
        EXPECT_EQ(runProgram(rt, text), expected) << text;
    }
}

} // namespace

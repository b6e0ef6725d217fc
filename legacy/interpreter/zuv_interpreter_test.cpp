#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_program.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zuv;
using namespace zuv::test;

namespace {

// A runtime whose programs come from a map of name -> text.
struct Programs
{
    QHash<QString, QString> files;
    ZuvRuntime rt{[this](const QString& name) {
        if (!files.contains(name))
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        return files.value(name);
    }};

    std::string run(const char* name, const char* text, ZuvList args = {})
    {
        files.insert(QString::fromUtf8(name), QString::fromUtf8(text));
        return attempt([&] { return rt.run(QString::fromUtf8(name), args); });
    }
};

struct ProgramCase
{
    const char* name;
    const char* text;
    const char* expected;
};

class ZuvInterpreterTest : public ::testing::TestWithParam<ProgramCase>
{};

TEST_P(ZuvInterpreterTest, Runs)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", GetParam().text), GetParam().expected);
}

const ProgramCase kPrograms[] = {
    {"AssignAndReturn", "X = 5\nY = X + 1\nRETURN Y", "N:6"},
    {"NoReturnGivesNil", "X = 5", "U:null"},
    {"EqualsEqualsCompares", "X = 5\nX == 6\nRETURN X", "N:5"},
    {"IfElse", "X := 0\nZ := 0\nIF .F.\nX := 1\nELSE\nZ := 2\nENDIF\nRETURN X * 10 + Z", "N:2"},
    {"IfWithoutEndif", "IF .T.\nX := 1", "ERR:Nezatvoren IF"},
    {"LoneEndif", "ENDIF", "ERR:ENDIF bez IF"},
    {"ForSums", "S := 0\nFOR I := 1 TO 3\nS := S + I\nNEXT\nRETURN {S, I}", "A:[6, 4]"},
    {"ForSkips", "FOR I = 3 TO 1\nX := 1\nNEXT\nRETURN {I, TYPE('X')}", "A:[3, U]"},
    {"ForHalfSteps", "S := {}\nFOR I := 1 TO 2 STEP 0.5\nAADD(S, I)\nNEXT\nRETURN S", "A:[1, 1.5, 2]"},
    {"ForDownwards", "S := 0\nFOR I := 3 TO 1 STEP -1\nS := S * 10 + I\nNEXT\nRETURN S", "N:321"},
    {"ForStepZero", "FOR I := 1 TO 2 STEP 0\nNEXT", "ERR:P.CMD:1: FOR STEP ne može biti nula"},
    {"ForBadSyntax", "FOR I 1 2\nNEXT", "ERR:P.CMD:1: Neispravan FOR"},
    {"ForNonNumber", "FOR I := 'a' TO 2\nNEXT", "ERR:P.CMD:1: Očekivan broj, dobijeno a"},
    {"WhileExitWithCondition", "I := 0\nDO WHILE .T.\nI := I + 1\nEXIT I > 3\nENDDO\nRETURN I", "N:4"},
    {"WhileLoopContinues", "I := 0\nS := 0\nWHILE I < 5\nI := I + 1\nLOOP I % 2 == 0\nS := S + I\nENDDO\nRETURN S", "N:9"},
    {"ForLoopStepsAndExit", "S := 0\nFOR I := 1 TO 10\nLOOP I == 2\nEXIT I == 4\nS := S + I\nNEXT\nRETURN {S, I}", "A:[4, 4]"},
    {"LoopOutsideLoop", "X := 1\nLOOP", "ERR:LOOP van petlje"},
    {"DoCaseSecond", "X := 0\nDO CASE\nCASE .F.\nX := 1\nCASE .T.\nX := 2\nOTHERWISE\nX := 3\nENDCASE\nRETURN X", "N:2"},
    {"DoCaseNone", "X := 0\nDO CASE\nCASE .F.\nX := 1\nENDCASE\nRETURN X", "N:0"},
    {"DoCaseOtherwise", "DO CASE\nCASE .F.\nX := 1\nOTHERWISE\nX := 3\nENDCASE\nRETURN X", "N:3"},
    {"CaseWithoutDoCase", "CASE .T.", "ERR:CASE bez DO CASE"},
    {"EnddoWithoutWhile", "IF .T.\nENDDO", "ERR:ENDDO bez WHILE"},
    {"BadElse", "ELSE", "ERR:Neispravan ELSE"},
    {"UnclosedDoCase", "DO CASE\nCASE .T.", "ERR:Nezatvoren DO CASE"},
    {"Procedure", "RETURN ADD2(1)\nFUNCTION ADD2(a)\nRETURN a + 2", "N:3"},
    {"ProcedureInLowerCase", "RETURN add2(1)\nfunction Add2 (a)\nRETURN a + 2", "N:3"},
    {"FunctionsAfterTheWordOnly", "FUNCTIONS := 4\nRETURN FUNCTIONS", "N:4"},
    {"PlainAssignments", "X = 1\nY_2\t= X + 1\nX == 5\nRETURN STR(X, 1) + STR(Y_2, 1)", "C:12"},
    {"WordsThatOnlyBeginLikeStatements", "DOX := 1\nIFS := 2\nRETURNED := 3\nCASES := 4\nRETURN DOX + IFS + RETURNED + CASES", "N:10"},
    {"DuplicateProcedure", "RETURN 1\nFUNCTION ADD2(a)\nRETURN a\nFUNCTION ADD2(b)\nRETURN b",
     "ERR:Ponovljena FUNCTION ADD2"},
    {"ShadowedLenBack", "RETURN LEN('abc')\nFUNCTION LEN(x)\nRETURN 99", "N:99"},
    {"UnknownVariableLocated", "X := 1\n\n\n\n\n\nY := NOPE", "ERR:P.CMD:7: Nepoznata promenljiva: NOPE"},
    {"ProcedureErrorLocated", "RETURN F()\nFUNCTION F\nX := 1\nRETURN NOPE",
     "ERR:P.CMD::F:4: Nepoznata promenljiva: NOPE"},
    {"TimeNotLocated", "X := NOSUCH('10:20:30')", "ERR:P.CMD:1: Nepodržana funkcija: NOSUCH"},
    {"LinesAfterReturnIgnored", "RETURN 1\nENDDO\nFOR broken", "N:1"},
    {"ReturnInsideBlock", "IF .T.\nRETURN 7\nENDIF\nRETURN 8", "N:7"},
    {"Stop", "STOP", "ERR:Obrada je prekinuta"},
    {"DefaultSetsNil", "PARAMETERS A, B\nDEFAULT B TO 7\nRETURN B", "N:7"},
    {"DefaultUndeclared", "DEFAULT C TO 1", "ERR:P.CMD:1: Nepoznata promenljiva: C"},
    {"DefaultBad", "DEFAULT C", "ERR:P.CMD:1: Neispravan DEFAULT"},
    {"LocalDeclares", "LOCAL a := 1, b\nRETURN {a, b}", "A:[1, null]"},
    {"BadDeclaration", "PRIVATE a b", "ERR:P.CMD:1: Neispravna deklaracija"},
    {"PublicOutlivesRun", "PUBLIC g := 5\nRETURN g", "N:5"},
    {"IfParenIsStatement", "X := 2\nIF(X > 1)\nY := 1\nELSE\nY := 0\nENDIF\nRETURN Y", "N:1"},
    {"IfThreeArgsIsExpression", "X := 2\nIF(X > 1, Y := 'a', Y := 'b')\nRETURN Y", "C:a"},
    {"VariableWithoutStore", "VARIJABLE X", "ERR:P.CMD:1: VARIABLE skladište nije povezano"},
    {"ContinuationAndSemicolons", "X := 1 +;\n2; Y := X * 2\nRETURN Y", "N:6"},
    {"ReturnParenthesized", "RETURN(4)", "N:4"},
    // Names the caller looked up stay right across repeated calls of what changes names inside
    {"CalleeShadowsCallerName",
     "x := 1\ns := 0\nFOR i := 1 TO 3\n  s := s + x + F()\n  s := s + x\nNEXT\nRETURN s\n"
     "FUNCTION F\nPRIVATE x := 100\nRETURN x",
     "N:306"},
    {"CalleeParameterShadowsCallerName",
     "n := 3\nt := 0\nFOR i := 1 TO 3\n  t := t + G(n * 10) + n\nNEXT\nRETURN t\nFUNCTION G(n)\nRETURN n + 1", "N:102"},
    {"CalleeNewNameGoesWithIt",
     "s := 0\nFOR i := 1 TO 3\n  F()\n  s := s + IIF(TYPE('y') == 'U', 1, 100)\nNEXT\nRETURN s\n"
     "FUNCTION F\ny := 5\nRETURN y",
     "N:3"},
    {"CalleeChangesCallerVariable",
     "z := 0\nFOR i := 1 TO 3\n  F()\n  z := z + 1\nNEXT\nRETURN z\nFUNCTION F\nz := z * 10\nRETURN 0", "N:111"},
    {"CalleePublicSeenByCaller",
     "FOR i := 1 TO 2\n  F(i)\n  r := g\nNEXT\nRETURN r\nFUNCTION F(n)\nPUBLIC g := n * 7\nRETURN 0", "N:14"},
    {"CalleePublicShadowedByCallerPrivate",
     "PUBLIC g := 1\nPRIVATE g := 2\nt := 0\nFOR i := 1 TO 2\n  t := t + g\n  F()\nNEXT\nRETURN t\n"
     "FUNCTION F\nPUBLIC g := 50\nRETURN 0",
     "N:4"},
    {"BlockMakesNameInCapturedFrame",
     "b := {|| w := 5}\ns := 0\nFOR i := 1 TO 2\n  EVAL(b)\n  s := s + w\nNEXT\nRETURN s", "N:10"},
    {"BlockParameterShadowsCallerName",
     "a := 2\nb := {|a| a * 10}\ns := 0\nFOR i := 1 TO 3\n  s := s + EVAL(b, i) + a\nNEXT\nRETURN s", "N:66"},
    {"BlockSeesNameDeclaredBetweenCalls",
     "PUBLIC k := 1\nb := {|x| x + k}\ns := 0\nFOR i := 1 TO 4\n  s := s + EVAL(b, 0)\n  IF i == 2\n"
     "    PRIVATE k := 100\n  ENDIF\nNEXT\nRETURN s",
     "N:202"},
    {"BlockCalledInsideItself",
     "f := {|n| IIF(n <= 1, 1, n * EVAL(f, n - 1))}\ns := 0\nFOR i := 1 TO 3\n  s := s + EVAL(f, 4) + EVAL(f, 1)\nNEXT\nRETURN s",
     "N:75"},
    // A function's own names are set up once and found again at every later call, while what it
    // sees stays the caller's and the call's own
    {"RepeatedCallSeesEachCallersPrivate",
     "x := 1\ns := 0\nFOR i := 1 TO 3\n  s := s + F(0) + G()\nNEXT\nRETURN s\n"
     "FUNCTION F(k)\nRETURN x + k\nFUNCTION G\nPRIVATE x := 100\nRETURN F(0)",
     "N:303"},
    {"DeclarationSeesOuterNameUntilItsOwn",
     "b := 'outer'\ns := ''\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN s\n"
     "FUNCTION F(n)\nLOCAL a := b, b := n\nRETURN a + STR(b, 1)",
     "C:outer1outer2outer3"},
    {"CalledFunctionSeesNoLocalNotYetDeclared",
     "x := 'm'\ns := ''\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN s\n"
     "FUNCTION F(n)\nLOCAL a := G(), x := n\nRETURN a + G()\n"
     "FUNCTION G\nRETURN IIF(TYPE('x') == 'N', STR(x, 1), x)",
     "C:m1m2m3"},
    {"PrivateOfAnEarlierCallIsGone",
     "s := ''\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN s\n"
     "FUNCTION F(n)\nIF n == 2\n  q := 'x'\nENDIF\nRETURN IIF(TYPE('q') == 'U', '-', q)",
     "C:-x-"},
    {"LocalsOfTheLastCallStayInIt",
     "s := ''\nFOR i := 1 TO 2\n  F(i)\n  s := s + TYPE('t')\nNEXT\nRETURN s\nFUNCTION F(n)\nLOCAL t := n\nRETURN t",
     "C:UU"},
    {"DeclarationThatMakesAnotherName",
     "s := 0\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN {s, TYPE('z')}\n"
     "FUNCTION F(n)\nLOCAL a := (z := n)\nRETURN a + z",
     "A:[12, U]"},
    {"BlockKeepsTheFrameOfItsCall",
     "b1 := MK(1)\nb2 := MK(2)\nb3 := MK(3)\nRETURN {EVAL(b1), EVAL(b2), EVAL(b3)}\n"
     "FUNCTION MK(n)\nLOCAL v := n * 10\nRETURN {|| v}",
     "A:[10, 20, 30]"},
    {"RecursiveCallsKeepTheirLocals",
     "RETURN {SUMTO(4), SUMTO(3), SUMTO(4)}\nFUNCTION SUMTO(n)\nLOCAL r := n\nIF n > 1\n  r := r + SUMTO(n - 1)\nENDIF\nRETURN r",
     "A:[10, 6, 10]"},
    {"RecursionKeepsEachLevel",
     "RETURN FACT(5)\nFUNCTION FACT(n)\nIF n <= 1\n  RETURN 1\nENDIF\nRETURN n * FACT(n - 1)", "N:120"},
    // Elements on both sides of a comparison are read where they lie.
    {"ElementsComparedWithElements",
     "a := {{'b', 2}, {'a', 1}}\nx := a[2]\n"
     "RETURN {a[1][1] > a[2][1], a[1][2] == x[2] + 1, a[2][1] + a[1][1], ASCAN(a, {|r| r[1] == 'a'}), ASCAN(a, {|r| r[2] == x[2]})}",
     "A:[true, true, ab, 2, 2]"},
    {"ElementOutOfRangeOnTheRight", "a := {1, 2}\nRETURN a[1] < a[3]", "ERR:P.CMD:2: Indeks niza van opsega"},
    {"ElementOutOfRangeOnTheLeft", "a := {1}\nRETURN a[5] == a[1]", "ERR:P.CMD:2: Indeks niza van opsega"},
    {"ElementOfANumber", "x := 5\nRETURN x[1] == x[1]", "ERR:P.CMD:2: Indeks niza van opsega"},
    {"InsertionSortByElements",
     "a := {{3}, {1}, {2}}\nFOR i := 2 TO 3\n  j := i\n  DO WHILE j > 1 .AND. a[j - 1][1] > a[j][1]\n"
     "    t := a[j]\n    a[j] := a[j - 1]\n    a[j - 1] := t\n    j := j - 1\n  ENDDO\nNEXT\nRETURN {a[1][1], a[2][1], a[3][1]}",
     "A:[1, 2, 3]"},
    // "x := a + b" of names and literals is written into the variable's number where it lies.
    {"ArithmeticIntoAVariable",
     "n := 1\nd := 0.25\nt := 'x'\nn := n + 1\nd := d * d\nt := n - 5\nu := 2 * 3\nFOR i := 1 TO 3\n  n := n + d\nNEXT\n"
     "RETURN {n, d, t, u, i}",
     "A:[2.1875, 0.0625, -3, 6, 4]"},
    {"ArithmeticIntoAVariableKeepsDecimals", "s := 0\nFOR i := 1 TO 10\n  s := s + 0.10\nNEXT\nRETURN STR(s, 6, 2)", "C:  1.00"},
    {"ArithmeticOfATextOperand", "n := 1\nt := 'a'\nn := n + t", "ERR:P.CMD:3: Očekivan broj, dobijeno a"},
    {"ArithmeticOfAnUnknownName", "n := 1\nn := n + m", "ERR:P.CMD:2: Nepoznata promenljiva: M"},
    // Each level of a recursion sums into its own local after the inner call has returned.
    {"ArithmeticAfterARecursiveCall",
     "RETURN {CNT(3), CNT(2), CNT(4)}\nFUNCTION CNT(n)\nLOCAL r := 1, m := n - 1\nIF m > 0\n  r := CNT(m)\n  r := r + n\n"
     "  m := m * r\nENDIF\nRETURN r",
     "A:[6, 3, 10]"},
    {"ArithmeticOfTexts", "t := 'a'\nu := 'b'\nt := t + u\nRETURN t", "C:ab"},
    {"ArithmeticBelowTheSmallestWholeMantissa", "n := -9223372036854775807\nm := 2\nn := n - m\nRETURN n",
     "N:-9223372036854775809"},
    {"ArithmeticOfOtherDecimals", "n := 1.5\nn := n + 0.25\nm := n - 2\nm := m - 0.125\nRETURN {n, m, STR(m, 8, 3)}",
     "A:[1.75, -0.375,   -0.375]"},
    {"ArithmeticOfABigNumber", "b := 99999999999999999999\nn := 1\nn := n + b\nb := b - n\nRETURN {n, b}",
     "A:[100000000000000000000, -1]"},
    {"ArithmeticDifferenceIntoATextVariable", "t := 'x'\nn := 7\nt := n - 2\nRETURN t", "N:5"},
    {"ArithmeticOverflowsIntoBigNumbers", "n := 9223372036854775807\nn := n + n\nRETURN n",
     "N:18446744073709551614"},
    // Up to eight arguments are held on the stack, more in a list; one that fails drops those before it.
    {"CallOfEightArguments", "RETURN F('a', 2, 3, 4, 5, 6, 7, 'h')\nFUNCTION F(a, b, c, d, e, f, g, h)\nRETURN a + h + STR(b + g, 2)",
     "C:ah 9"},
    {"CallOfTenArguments", "RETURN F(1, 2, 3, 4, 5, 6, 7, 8, 9, 'j')\nFUNCTION F(a, b, c, d, e, f, g, h, i, j)\n"
     "RETURN {a + b + c + d + e + f + g + h + i, j}",
     "A:[45, j]"},
    {"CallWhoseArgumentFails", "RETURN F('a', 'b', 'c', 'd' + 1, 'e')\nFUNCTION F(a, b, c, d, e)\nRETURN a",
     "ERR:P.CMD:1: Očekivan broj, dobijeno d"},
    {"CallOfTenWhoseLastArgumentFails", "RETURN F('a', 2, 3, 4, 5, 6, 7, 8, 9, 'j' + 1)\nFUNCTION F(a, b, c, d, e, f, g, h, i, j)\nRETURN a",
     "ERR:P.CMD:1: Očekivan broj, dobijeno j"},
    // The counter steps as a number whatever the body did to it: other decimals, a big number, a text.
    {"ForCounterWithDecimalsFromTheBody",
     "s := {}\nFOR i := 1 TO 3\n  AADD(s, i)\n  i := i + 0.25\nNEXT\nRETURN {s, i}", "A:[[1, 2.25], 3.5]"},
    {"ForCounterPastTheLargestWholeMantissa",
     "n := 0\nFOR i := 9223372036854775806 TO 9223372036854775807\n  n := n + 1\nNEXT\nRETURN {n, i}",
     "A:[2, 9223372036854775808]"},
    {"ForCounterDownPastTheSmallestWholeMantissa",
     "n := 0\nFOR i := -9223372036854775807 TO -9223372036854775808 STEP -1\n  n := n + 1\nNEXT\nRETURN {n, i}",
     "A:[2, -9223372036854775809]"},
    {"ForCounterWithABigEnd", "n := 0\nFOR i := 1 TO 99999999999999999999 STEP 50000000000000000000\n  n := n + 1\nNEXT\nRETURN {n, i}",
     "A:[2, 100000000000000000001]"},
    {"ForDecimalStepsToTheEnd", "n := 0\nFOR i := 0.1 TO 0.35 STEP 0.05\n  n := n + 1\nNEXT\nRETURN {n, i}", "A:[6, 0.4]"},
    {"ForCounterMadeAText", "FOR i := 1 TO 3\n  i := 'x'\nNEXT", "ERR:P.CMD:3: Očekivan broj, dobijeno x"},
    // A call's declarations take the entries of the previous call again: each name its own value,
    // whatever the previous call declared, left undeclared or declared twice.
    {"DeclarationsOfRepeatedCalls",
     "RETURN {F(1, 2), F(3), F(5, 6), F()}\nFUNCTION F(a, b)\nLOCAL c := a, d := b\n"
     "RETURN {a, b, c, d}",
     "A:[[1, 2, 1, 2], [3, null, 3, null], [5, 6, 5, 6], [null, null, null, null]]"},
    {"DeclarationsThatChangeBetweenCalls",
     "RETURN {F(1), F(2), F(3), F(4)}\nFUNCTION F(n)\nIF n % 2 == 0\n  LOCAL a := n\nELSE\n  LOCAL b := n * 10\nENDIF\n"
     "RETURN TYPE('a') + TYPE('b') + STR(IIF(TYPE('a') == 'N', a, b), 3)",
     "A:[UN 10, NU  2, UN 30, NU  4]"},
    // Each call's initial values read the names declared before them in that call, and the
    // caller's names that the call declares only later.
    {"DeclarationsReadTheOnesBeforeThemAtEveryCall",
     "r := {}\nb := 100\nFOR i := 1 TO 4\n  AADD(r, F(i))\n  b := b + 1\nNEXT\nRETURN r\n"
     "FUNCTION F(n)\nLOCAL a := n, c := a * 2 + b, b := c + a, d := b\nRETURN {a, c, b, d}",
     "A:[[1, 102, 103, 103], [2, 105, 107, 107], [3, 108, 111, 111], [4, 111, 115, 115]]"},
    // Names taken again in the order of their declarations, over two lines, each hidden until its
    // own: the caller's name of the same text is seen before it, a later one not at all.
    {"ManyDeclarationsTakenAgainAtEveryCall",
     "e := 'out'\nr := ''\nFOR i := 1 TO 3\n  r := r + F(i)\nNEXT\nRETURN r + e\n"
     "FUNCTION F(n)\nLOCAL a := n, b := a + 1, c := b + 1\nLOCAL d := TYPE('e') + TYPE('f'), e := c + 1, f := e\n"
     "RETURN d + STR(a + b + c + e + f, 3) + ';'",
     "C:CU 14;CU 19;CU 24;out"},
    // A declaration's value that calls the same function: the inner calls declare their own names
    // while the outer call's declarations are half done, at every call.
    {"DeclarationsWhoseValueRecurses",
     "r := {}\nFOR i := 1 TO 3\n  AADD(r, F(i + 1, i))\nNEXT\nRETURN r\n"
     "FUNCTION F(n, m)\nLOCAL a := IIF(n > 0, F(n - 1, m), 0), b := a + n * m\nRETURN b",
     "A:[3, 12, 30]"},
    {"DeclarationOfTheSameNameTwice",
     "RETURN {F(1), F(2), F(3)}\nFUNCTION F(a)\nLOCAL a := a * 10, a := a + 1\nRETURN a", "A:[11, 21, 31]"},
    {"DeclarationsSeenByTheCalledProcedure",
     "RETURN {F(1), F(2)}\nFUNCTION F(n)\nPRIVATE p := n * 3, q := n\nRETURN G() + q\nFUNCTION G\nRETURN p",
     "A:[4, 8]"},
    // IF with ELSEIF: the first true condition takes its branch, the others are never evaluated.
    {"ElseIfChain",
     "r := {}\nFOR i := 1 TO 4\n  IF i == 1\n    AADD(r, 'a')\n  ELSEIF i == 2\n    AADD(r, 'b')\n  ELSEIF i == 3\n"
     "    AADD(r, 'c')\n  ELSE\n    AADD(r, 'd')\n  ENDIF\nNEXT\nRETURN r",
     "A:[a, b, c, d]"},
    {"ElseIfNoneTrueWithoutElse", "x := 0\nIF .F.\nx := 1\nELSEIF .F.\nx := 2\nENDIF\nRETURN x", "N:0"},
    {"ElseIfLaterConditionsNotEvaluated", "IF .F.\ny := 1\nELSEIF .T.\ny := 2\nELSEIF NOPE\ny := 3\nENDIF\nRETURN y", "N:2"},
    {"ElseIfNotEvaluatedAfterATrueIf", "IF .T.\ny := 1\nELSEIF NOPE\ny := 2\nELSE\ny := 3\nENDIF\nRETURN y", "N:1"},
    {"ElseIfParenthesized", "x := 2\nIF x == 1\ny := 1\nELSEIF(x == 2)\ny := 2\nENDIF\nRETURN y", "N:2"},
    {"ElseIfNested",
     "r := ''\nFOR i := 1 TO 3\n  FOR j := 1 TO 2\n    IF i == 1\n      r := r + 'a'\n    ELSEIF i == 2\n"
     "      IF j == 1\n        r := r + 'b'\n      ELSEIF j == 2\n        r := r + 'c'\n      ENDIF\n"
     "    ELSE\n      r := r + IIF(j == 1, 'd', 'e')\n    ENDIF\n  NEXT\nNEXT\nRETURN r",
     "C:aabcde"},
    {"ElseIfExitAndLoopInsideWhile",
     "i := 0\ns := ''\nDO WHILE .T.\n  i := i + 1\n  IF i == 2\n    LOOP\n  ELSEIF i == 4\n    EXIT\n  ELSE\n"
     "    s := s + STR(i, 1)\n  ENDIF\nENDDO\nRETURN s + STR(i, 1)",
     "C:134"},
    {"ElseIfInsideDoCase",
     "x := 3\nDO CASE\nCASE x == 1\n  r := 'one'\nOTHERWISE\n  IF x == 2\n    r := 'two'\n  ELSEIF x == 3\n"
     "    r := 'three'\n  ENDIF\nENDCASE\nRETURN r",
     "C:three"},
    {"ElseIfReturnInsideBranch", "x := 2\nIF x == 1\nRETURN 'a'\nELSEIF x == 2\nRETURN 'b'\nENDIF\nRETURN 'c'", "C:b"},
    {"ElseIfInsideFunction",
     "RETURN {SGN(-5), SGN(0), SGN(7)}\nFUNCTION SGN(n)\nIF n < 0\nRETURN -1\nELSEIF n == 0\nRETURN 0\nENDIF\nRETURN 1",
     "A:[-1, 0, 1]"},
    {"ElseIfConditionErrorNamesItsLine", "x := 1\nIF x == 2\ny := 1\nELSEIF NOPE\ny := 2\nENDIF",
     "ERR:P.CMD:4: Nepoznata promenljiva: NOPE"},
    {"ElseIfSecondConditionErrorNamesItsLine", "IF .F.\nELSEIF .F.\nELSEIF 'a' + 1\nENDIF",
     "ERR:P.CMD:3: Očekivan broj, dobijeno a"},
    {"IfConditionErrorBeforeElseIfNamesTheIf", "x := 1\nIF NOPE\ny := 1\nELSEIF .T.\ny := 2\nENDIF",
     "ERR:P.CMD:2: Nepoznata promenljiva: NOPE"},
    {"ElseIfBranchErrorNamesItsOwnLine", "IF .F.\nELSEIF .T.\ny := 1\ny := NOPE\nENDIF",
     "ERR:P.CMD:4: Nepoznata promenljiva: NOPE"},
    {"ElseIfWithoutIf", "x := 1\nELSEIF x == 1", "ERR:Neispravan ELSEIF"},
    {"ElseIfAfterElse", "IF .F.\nELSE\nELSEIF .T.\nENDIF", "ERR:Neispravan ELSEIF"},
    {"ElseIfInDoCaseOfAnIf", "IF .T.\nDO CASE\nELSEIF .T.\nENDCASE\nENDIF", "ERR:Neispravan ELSEIF"},
    {"ElseIfInLoopOfAnIf", "IF .T.\nDO WHILE .F.\nELSEIF .T.\nENDDO\nENDIF", "ERR:Neispravan ELSEIF"},
    {"ElseIfUnclosed", "IF .F.\nELSEIF .T.\nx := 1", "ERR:Nezatvoren IF"},
    // A function called again and again: its declarations' values see the caller's name until
    // their own declaration of it, at every call.
    {"DeclarationsSeeTheCallersNameUntilTheirOwn",
     "B := 'caller'\nR := ''\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R\n"
     "FUNCTION F(n)\nLOCAL a := B, B := 'own' + LTRIM(STR(n)), c := B\nRETURN a + '/' + c + ';'",
     "C:caller/own1;caller/own2;caller/own3;"},
    // The same function reached from two callers, each with a name of its own.
    {"DeclarationsSeeEachCallersName",
     "B := 'main'\nRETURN F() + G() + F() + G() + F()\n"
     "FUNCTION F\nLOCAL a := B, B := 'f'\nRETURN a + ';'\n"
     "FUNCTION G\nLOCAL B := 'g'\nRETURN F()",
     "C:main;g;main;g;main;"},
    // A declaration's value that makes a private of the function on some calls only: the name is
    // not there at the next call.
    {"DeclarationsThatMakeAPrivateOnSomeCalls",
     "R := ''\nFOR I := 1 TO 4\n  R := R + F(I)\nNEXT\nRETURN R\n"
     "FUNCTION F(n)\nLOCAL a := IIF(n % 2 == 0, (x := n), 0), b := TYPE('x')\nRETURN b",
     "C:UNUN"},
    {"DeclarationsDoNotSeeAPrivateOfAnEarlierCall",
     "RETURN F(1) + F(2) + F(3)\n"
     "FUNCTION F(n)\nLOCAL a := IIF(n == 2, (y := n), 0), b := IIF(n >= 2, y, 0)\nRETURN a + b",
     "ERR:P.CMD::F:3: Nepoznata promenljiva: Y"},
    // A block made by a declaration keeps that call's frame; the next call has a frame of its own.
    {"DeclarationsWhoseBlockKeepsTheFrame",
     "R := {}\nFOR I := 1 TO 3\n  AADD(R, F(I))\nNEXT\nRETURN {EVAL(R[1]), EVAL(R[2]), EVAL(R[3])}\n"
     "FUNCTION F(n)\nLOCAL b := {|| n * 10 + c}, c := n\nRETURN b",
     "A:[11, 22, 33]"},
    // A function's names as other code finds them by their text or through the caller, at the
    // first call and at the calls that take the function's entries again.
    {"MacroReadsTheCallersLocalAtEveryCall",
     "RETURN STR(F(1), 3) + STR(F(2), 3) + STR(F(3), 3)\n"
     "FUNCTION F(n)\nLOCAL v := n * 10, w := 'v'\nRETURN G()\nFUNCTION G\nRETURN &w + 1",
     "C: 11 21 31"},
    {"LocalShadowsAPublicOfItsNameOnlyWhileItsFunctionRuns",
     "PUBLIC v := 5\nr := ''\nFOR i := 1 TO 3\n  r := r + STR(F(i), 4) + STR(v, 2)\nNEXT\nRETURN r\n"
     "FUNCTION F(n)\nLOCAL v := n\nRETURN v + G()\nFUNCTION G\nRETURN v * 100",
     "C: 101 5 202 5 303 5"},
    {"TypeMemvarAndMacroSeeTheLocalsOfTheCall",
     "r := ''\nFOR i := 1 TO 3\n  r := r + F(i) + ';'\nNEXT\nRETURN r\n"
     "FUNCTION F(n)\nLOCAL c := 'd', d := 'x' + LTRIM(STR(n))\nRETURN G() + TYPE('d') + TYPE('e') + MEMVAR('D')\n"
     "FUNCTION G\nRETURN &c",
     "C:x1CUx1;x2CUx2;x3CUx3;"},
    {"MacroInARecursiveCallReadsItsOwnCallsLocal",
     "RETURN {R(3), R(2), R(3)}\n"
     "FUNCTION R(n)\nLOCAL v := n, w := 'v', inner := IIF(n > 1, R(n - 1), 0)\nRETURN &w * 10 + inner",
     "A:[60, 30, 60]"},
    {"BlockKeepsItsCallsLocalsForAMacroToo",
     "s := ''\nFOR i := 1 TO 3\n  b := F(i)\n  s := s + STR(EVAL(b), 3) + STR(EVAL(b), 3)\nNEXT\nRETURN s\n"
     "FUNCTION F(n)\nLOCAL v := n, w := 'v'\nRETURN {|| v := v + 1, &w * 10}",
     "C: 20 30 30 40 40 50"},
    // A text variable given to a function is the function's own copy: growing or cutting it there
    // leaves the caller's text as it was.
    {"ArgumentTextsAreCopiesOfTheirOwn",
     "c := 'ab'\na := {}\nAADD(a, c)\nd := F(c, c)\na[1] := a[1] + 'q'\nRETURN c + '|' + d + '|' + a[1] + '|' + c\n"
     "FUNCTION F(x, y)\nx := x + 'z'\ny := y + y\nRETURN x + y",
     "C:ab|abzabab|abq|ab"},
    // A variable's text replaced by another text: a text sharing the old one keeps it, short and
    // long texts alike, and a text assigned to itself stays.
    {"TextsReplacedByTexts",
     "c := 'ab'\nd := c\nc := UPPER(c)\ne := SPACE(300)\nf := e\ne := UPPER(d)\ng := 'same'\ng := g\n"
     "h := ''\nFOR i := 1 TO 40\n  h := UPPER(h) + 'x'\nNEXT\nk := 5\nk := 'five'\nk := 6\n"
     "RETURN c + d + '|' + e + STR(LEN(f), 4) + '|' + g + STR(LEN(h), 3) + STR(k, 2)",
     "C:ABab|AB 300|same 40 6"},
    // A literal's text made a variable's value and grown there: the literal stays as it was for its
    // next evaluation.
    {"LiteralTextsStayAsTheyAre",
     "s := ''\nFOR i := 1 TO 3\n  x := IIF(i % 2 == 0, 'ab', 'cd')\n  x := x + 'z'\n  x += 'y'\n  s := s + x\nNEXT\nRETURN s",
     "C:cdzyabzycdzy"},
    // Constant functions given a variable leave it as it was, whatever they make of its text.
    {"ConstantFunctionsLeaveTheirVariables",
     "c := '  ab  '\nu := UPPER(c)\nt := ALLTRIM(c)\nl := LTRIM(c)\nr := RTRIM(c)\n"
     "RETURN c + '|' + u + '|' + t + '|' + l + '|' + r + '|' + STR(LEN(c), 1)",
     "C:  ab  |  AB  |ab|ab  |  ab|6"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ZuvInterpreterTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZuvInterpreterRunTest, NamesABlockLeavesInAFunctionWhileItDeclaresAreSeen)
{
    Programs p;
    p.rt.registerFunction(QStringLiteral("KEEP"),
                          [](ZuvRuntime& rt, const ZuvArgs& a) { return rt.evalBlock(a[0], {a[1]}, true); });
    EXPECT_EQ(p.run("P.CMD", "s := ''\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN s\n"
                             "FUNCTION F(n)\nLOCAL a := KEEP({|x| w := STR(x, 1)}, n)\nRETURN w"),
              "C:123");
}

TEST(ZuvInterpreterRunTest, ProceduresLeaveTheTableAfterTheRun)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "RETURN ADD2(1)\nFUNCTION ADD2(a)\nRETURN a + 2"), "N:3");
    EXPECT_FALSE(p.rt.hasFunction(QStringLiteral("ADD2")));
    EXPECT_EQ(p.run("Q.CMD", "RETURN LEN('abc')\nFUNCTION LEN(x)\nRETURN 99"), "N:99");
    EXPECT_EQ(eval(p.rt, "LEN('abc')"), "N:3");
    EXPECT_EQ(p.rt.runDepth, 0);
    EXPECT_TRUE(p.rt.callStack.empty());
    EXPECT_EQ(p.rt.context().frames().size(), 1u);
}

TEST(ZuvInterpreterRunTest, LenientEndifIgnoresALoneEndif)
{
    Programs p;
    p.rt.lenientEndif = true;
    EXPECT_EQ(p.run("P.CMD", "ENDIF\nRETURN 1"), "N:1");
}

TEST(ZuvInterpreterRunTest, SixteenNestedRunsAndNoMore)
{
    Programs p;
    p.files.insert(QStringLiteral("R.CMD"), QStringLiteral("PARAMETERS n\nIF n > 1\nRETURN RUNCMD('R.CMD', n - 1) + 1\nENDIF\nRETURN 1"));
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("R.CMD"), {n("16")}); }), "N:16");
    const std::string deep = attempt([&] { return p.rt.run(QStringLiteral("R.CMD"), {n("17")}); });
    EXPECT_NE(deep.find("Previše ugnježdenih CMD poziva"), std::string::npos) << deep;
    EXPECT_EQ(deep.rfind("ERR:R.CMD:3: ", 0), 0u) << deep;
    EXPECT_EQ(p.rt.runDepth, 0);
}

TEST(ZuvInterpreterRunTest, StopStillRunsTheLeavingSteps)
{
    Programs p;
    p.rt.framesWanted = true;
    int exits = 0;
    p.rt.levelExitHook = [&](int frames) {
        EXPECT_EQ(frames, 1);
        ++exits;
    };
    EXPECT_EQ(p.run("P.CMD", "X := 3\nSTOP"), "ERR:Obrada je prekinuta");
    EXPECT_EQ(exits, 1);
    ASSERT_FALSE(p.rt.lastFrames.empty());
    EXPECT_EQ(*p.rt.lastFrames.back()->find(u"X"), n("3"));
}

TEST(ZuvInterpreterRunTest, AFinishedProgramLeavesItsFramesOnlyWhileADebuggerWantsThem)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "X := 3\nRETURN X"), "N:3");
    EXPECT_TRUE(p.rt.lastFrames.empty());
    p.rt.framesWanted = true;
    EXPECT_EQ(p.run("P.CMD", "X := 4\nRETURN X"), "N:4");
    ASSERT_FALSE(p.rt.lastFrames.empty());
    EXPECT_EQ(*p.rt.lastFrames.back()->find(u"X"), n("4"));
}

TEST(ZuvInterpreterRunTest, ASubProgramRunAgainIsCompiledOnceUntilItsTextChanges)
{
    Programs p;
    int compiled = 0;
    p.rt.inlineFrpHook = [&](const QList<ZuvLine>& lines) {
        ++compiled;
        return lines;
    };
    p.files.insert(QStringLiteral("SUB.CMD"), QStringLiteral("PARAMETERS n\nRETURN n * 2"));
    EXPECT_EQ(p.run("P.CMD", "s := 0\nFOR i := 1 TO 50\ns := s + RUNCMD('SUB.CMD', i)\nNEXT\nRETURN s"), "N:2550");
    EXPECT_EQ(compiled, 2); // P.CMD and SUB.CMD
    // A changed text is compiled afresh, under either setting of the runtime.
    p.files.insert(QStringLiteral("SUB.CMD"), QStringLiteral("PARAMETERS n\nRETURN n * 3"));
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}); }), "N:6");
    EXPECT_EQ(compiled, 3);
    p.rt.inlineFrpHook = nullptr;
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}); }), "N:6");
    p.files.insert(QStringLiteral("SUB.CMD"), QStringLiteral("PARAMETERS n\nRETURN n * 4"));
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}); }), "N:8");
    p.rt.lenientEndif = true;
    p.files.insert(QStringLiteral("SUB.CMD"), QStringLiteral("PARAMETERS n\nENDIF\nRETURN n * 5"));
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}); }), "N:10");
    // Text given by the caller under a name already run: that text is what runs.
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}, QStringLiteral("PARAMETERS n\nRETURN n * 6")); }), "N:12");
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("SUB.CMD"), {n("2")}); }), "N:10");
}

TEST(ZuvInterpreterRunTest, CalledProgramSeesAndChangesCallerPrivates)
{
    Programs p;
    p.files.insert(QStringLiteral("SUB.CMD"), QStringLiteral("X := X + 1\nNEWVAR := 1"));
    EXPECT_EQ(p.run("P.CMD", "PRIVATE X := 1\nRUNCMD('SUB.CMD')\nRETURN {X, TYPE('NEWVAR')}"), "A:[2, U]");
}

TEST(ZuvInterpreterRunTest, HooksSeeStatements)
{
    Programs p;
    QStringList seen;
    p.rt.statementHook = [&](const QString& keyword, const QString& rest) {
        if (keyword == u"?") {
            seen.append(rest);
            return true;
        }
        return false;
    };
    QStringList steps;
    p.rt.stepHook = [&](const QString& program, int line, const QString&, ZuvRuntime&) {
        steps.append(program + QLatin1Char(':') + QString::number(line));
    };
    QString variable;
    p.rt.setVariableHook([&](const QString& text) { variable = text; });
    EXPECT_EQ(p.run("P.CMD", "? 'a', 1\n//NUVEX VARIABLE N C 10\nRETURN 1"), "N:1");
    EXPECT_EQ(seen, QStringList{QStringLiteral("'a', 1")});
    EXPECT_EQ(variable, QStringLiteral("N C 10"));
    EXPECT_EQ(steps, (QStringList{"P.CMD:1", "P.CMD:2", "P.CMD:3"}));
}

// The lines an IF marks: a branch that runs to its end marks the line closing it (the next ELSEIF,
// ELSE or ENDIF); a false condition goes on to the next condition, the ELSE branch or past the
// ENDIF without marking those lines. Every mark is a step.
TEST(ZuvInterpreterRunTest, IfBranchesMarkTheirClosingLines)
{
    struct MarkCase
    {
        const char* text;
        const char* expected;
        QList<int> lines;
    };
    const MarkCase cases[] = {
        {"IF .T.\nX := 1\nELSE\nX := 2\nENDIF\nRETURN X", "N:1", {1, 2, 3, 6}},
        {"IF .F.\nX := 1\nELSE\nX := 2\nENDIF\nRETURN X", "N:2", {1, 4, 5, 6}},
        {"X := 0\nIF .F.\nX := 1\nENDIF\nRETURN X", "N:0", {1, 2, 5}},
        {"IF .T.\nX := 1\nELSEIF .T.\nX := 2\nELSE\nX := 3\nENDIF\nRETURN X", "N:1", {1, 2, 3, 8}},
        {"IF .F.\nX := 1\nELSEIF .T.\nX := 2\nELSE\nX := 3\nENDIF\nRETURN X", "N:2", {1, 4, 5, 8}},
        {"IF .F.\nX := 1\nELSEIF .F.\nX := 2\nELSE\nX := 3\nENDIF\nRETURN X", "N:3", {1, 6, 7, 8}},
        {"IF .F.\nX := 1\nELSEIF .F.\nX := 2\nELSEIF .T.\nX := 3\nELSE\nX := 4\nENDIF\nRETURN X", "N:3", {1, 6, 7, 10}},
        {"X := 0\nIF .F.\nX := 1\nELSEIF .F.\nX := 2\nENDIF\nRETURN X", "N:0", {1, 2, 7}},
        {"IF .F.\nX := 1\nELSEIF .T.\nX := 2\nENDIF\nRETURN X", "N:2", {1, 4, 5, 6}},
        {"IF .F.\nELSEIF .T.\nELSE\nENDIF", "U:null", {1, 3}},
        {"DO WHILE .T.\nIF .F.\nX := 1\nELSEIF .T.\nEXIT\nENDIF\nENDDO\nRETURN 1", "N:1", {1, 2, 5, 8}},
        {"IF .F.\nELSEIF .T.\nRETURN 5\nENDIF", "N:5", {1, 3}},
    };
    for (const MarkCase& c : cases) {
        Programs p;
        QList<int> lines;
        p.rt.stepHook = [&](const QString&, int line, const QString&, ZuvRuntime&) { lines.append(line); };
        EXPECT_EQ(p.run("P.CMD", c.text), c.expected) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(p.rt.stepCount, c.lines.size()) << c.text;
    }
}

// An assignment to a name is never offered to the hooks; a command or an expression statement is.
TEST(ZuvInterpreterRunTest, HooksAreNotAskedAboutAssignmentsByName)
{
    Programs p;
    QStringList seen;
    p.rt.statementHook = [&](const QString& keyword, const QString&) {
        seen.append(keyword);
        return keyword == u"?";
    };
    EXPECT_EQ(p.run("P.CMD", "x := 1\ny:=2\nz_1 :=3\n? x\nx++\na := {0}\na[1] := 4\nRETURN x + y + z_1 + a[1]"), "N:11");
    EXPECT_EQ(seen, (QStringList{"?", "X++", "A[1]"}));
}

TEST(ZuvInterpreterRunTest, ReaderFailurePassesUnchanged)
{
    Programs p;
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("MISSING.CMD")); }), "ERR:Nije pronađen izveštaj: MISSING.CMD");
    EXPECT_EQ(p.rt.runDepth, 0);
}

// While a row is current its fields shadow variables of the same name: the sum reads the field.
TEST(ZuvInterpreterRunTest, ArithmeticReadsAFieldThatShadowsAVariable)
{
    Programs p;
    p.rt.openArea(QStringLiteral("A"), {row({{"N", n("10")}})});
    EXPECT_EQ(p.run("P.CMD", "m := 1\nm := m + 1\nSELECT a\nk := 0\nk := k + N\nRETURN {m, k}"), "A:[2, 10]");
}

// The assignment counts the nodes a tree walk would: the root, the operation and both operands.
TEST(ZuvInterpreterRunTest, ArithmeticIntoAVariableCountsItsNodes)
{
    ZuvRuntime rt({}, {{QStringLiteral("N"), ZuvValue(0)}, {QStringLiteral("M"), ZuvValue(2)}});
    rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("n := n + 1\nn := n * m\nn := 3 - n"));
    EXPECT_EQ(rt.expressionCount, 12);
    rt.expression(QStringLiteral("n := n + 1"));
    EXPECT_EQ(rt.expressionCount, 16);
    EXPECT_EQ(show(rt.variable(QStringLiteral("N"))), "N:2");
}

// A debugger that changes a variable between two statements: the next sum reads the new value,
// in the program and in a procedure that runs with the step hook in place.
TEST(ZuvInterpreterRunTest, ArithmeticSeesAVariableTheDebuggerChanged)
{
    Programs p;
    p.rt.stepHook = [](const QString&, int line, const QString& text, ZuvRuntime& rt) {
        if (text.startsWith(u"n := n + 1") && line == 3)
            rt.context().put(QStringLiteral("N"), ZuvValue(100));
        if (text.startsWith(u"k := k * 2"))
            rt.context().put(QStringLiteral("K"), ZuvValue(5));
    };
    EXPECT_EQ(p.run("P.CMD", "n := 1\nn := n + 1\nn := n + 1\nRETURN {n, F()}\nFUNCTION F\nLOCAL k := 1\nk := k * 2\nRETURN k"),
              "A:[101, 10]");
}

// A date variable goes on as a date; a number assigned over it drops its date note.
TEST(ZuvInterpreterRunTest, ArithmeticOfADateVariable)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "PARAM d\nd := d + 1\nRETURN d", {ZuvValue(QDate(2024, 12, 31))}), "D:2025-01-01");
    EXPECT_EQ(p.run("Q.CMD", "PARAM d\nd := 1\nd := d + 1\nRETURN {d, VALTYPE(d)}", {ZuvValue(QDate(2024, 12, 31))}),
              "A:[2, N]");
    EXPECT_FALSE(p.rt.isDateVariable(QStringLiteral("D")));
}

TEST(ZuvInterpreterRunTest, SelectStatementLoadsDeferredArea)
{
    Programs p;
    p.rt.openArea(QStringLiteral("A"), {row({{"X", n("1")}})});
    p.rt.openArea(QStringLiteral("B"), {});
    int loads = 0;
    p.rt.deferArea(ZuvValue(u"B"), [&] {
        ++loads;
        return std::vector<ZuvRecord>{row({{"Y", n("7")}})};
    });
    EXPECT_EQ(p.run("P.CMD", "SELECT b\nRETURN Y + B->Y"), "N:14");
    EXPECT_EQ(loads, 1);
}

struct PartsCase
{
    const char* line;
    const char* keyword;
    const char* rest;
};

TEST(ZuvStatementPartsTest, FindsKeywords)
{
    const PartsCase cases[] = {
        {"do  case", "DO CASE", ""},
        {"do while x < 1", "WHILE", "x < 1"},
        {"RETURN(x)", "RETURN", "(x)"},
        {"IF(X > 1)", "IF", "(X > 1)"},
        {"IF(X > 1, 'a', 'b')", "EXPRESSION", "IF(X > 1, 'a', 'b')"},
        {"? a, b", "?", "a, b"},
        {"ENDIF", "ENDIF", ""},
        {"ELSEIF(X > 1)", "ELSEIF", "(X > 1)"},
        {"elseif x > 1", "ELSEIF", "x > 1"},
        {"ifx := 1", "IFX", ":= 1"},
    };
    for (const PartsCase& c : cases) {
        auto [keyword, rest] = zuvStatementParts(QString::fromUtf8(c.line));
        EXPECT_EQ(keyword.toStdString(), c.keyword) << c.line;
        EXPECT_EQ(rest.toStdString(), c.rest) << c.line;
    }
}

} // namespace

namespace {

TEST(ZuvInterpreterRunTest, ProgramRunAgainInsideItsOwnProcedureKeepsWorking)
{
    // The inner run replaces F in the function table while the outer F is still running.
    Programs p;
    p.files.insert(QStringLiteral("R.CMD"),
                   QStringLiteral("PARAMETERS n\nIF n > 0\nRETURN F(n)\nENDIF\nRETURN 0\nFUNCTION F(k)\nRETURN RUNCMD('R.CMD', k - 1) + 1"));
    EXPECT_EQ(attempt([&] { return p.rt.run(QStringLiteral("R.CMD"), {n("5")}); }), "N:5");
    EXPECT_FALSE(p.rt.hasFunction(QStringLiteral("F")));
}

// A function's declarations taken again at every call while their values run code blocks and other
// functions, and while a host function pushes a frame that the body pops only later: each call's
// names and values as a first call's would be.
TEST(ZuvInterpreterRunTest, DeclarationsTakenAgainAroundFramesTheirValuesPushAndLeave)
{
    const ProgramCase cases[] = {
        {"Balanced",
         "R := ''\nFOR I := 1 TO 3\n  R := R + STR(F(I), 4)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := n, b := EVAL({|| a * 2}), c := G() + b, d := TYPE('c') + TYPE('e'), e := c\n"
         "RETURN a + b + c + e + LEN(d)\nFUNCTION G\nRETURN a * 100",
         "C: 209 416 623"},
        {"PushedByAValue",
         "R := ''\nFOR I := 1 TO 3\n  R := R + STR(F(I), 5)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := n, b := PUSHF(), c := a + 1\nx := POPF()\nRETURN a + c",
         "C: 1002 1003 1004"},
        // The pushed frame has an A of its own, which the names after it read until it goes.
        {"PushedOnEveryOtherCall",
         "R := ''\nFOR I := 1 TO 4\n  R := R + STR(F(I), 5)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := n, b := IIF(n % 2 == 0, PUSHF(), .F.), c := a * 3, y := a\nx := IIF(b, POPF(), .F.)\n"
         "RETURN y + c + a - n",
         "C:    4 4000   12 4000"},
    };
    for (const ProgramCase& c : cases) {
        Programs p;
        p.rt.registerFunction(QStringLiteral("PUSHF"), [](ZuvRuntime& rt, const ZuvArgs&) {
            auto frame = std::make_shared<ZuvFrame>();
            frame->vars[QStringLiteral("A")] = ZuvValue(1000);
            rt.context().pushFrame(frame);
            return ZuvValue(true);
        });
        p.rt.registerFunction(QStringLiteral("POPF"), [](ZuvRuntime& rt, const ZuvArgs&) {
            rt.context().popFrame();
            return ZuvValue(true);
        });
        EXPECT_EQ(p.run("P.CMD", c.text), c.expected) << c.name;
    }
}

// A function called again and again takes its names again at each call: what each call sees by
// name, through a macro, TYPE() or a called function, and what a block it made keeps, is what a
// first call would see.
TEST(ZuvInterpreterRunTest, NamesOfAFunctionCalledAgainAreSeenAsAtItsFirstCall)
{
    const ProgramCase cases[] = {
        {"APrivateSeenByTheFunctionItCalls",
         "R := ''\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nPRIVATE p := n * 10\nRETURN G()\nFUNCTION G\nRETURN STR(p, 3)",
         "C: 10 20 30"},
        {"AParameterReadThroughAMacro",
         "R := ''\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL c := 'n'\nRETURN STR(&c + 1, 2)",
         "C: 2 3 4"},
        // Before its own declaration a name is the caller's; after it, the function's.
        {"ANameBeforeAndAfterItsDeclaration",
         "b := 'x'\nR := ''\nFOR I := 1 TO 3\n  R := R + F(I)\nNEXT\nRETURN R + TYPE('b')\n"
         "FUNCTION F(n)\nLOCAL a := TYPE('b'), b := n, c := TYPE('b')\nRETURN a + c",
         "C:CNCNCNC"},
        {"ARecursiveCallHasNamesOfItsOwn",
         "R := ''\nFOR I := 1 TO 3\n  R := R + STR(S(I), 3)\nNEXT\nRETURN R\n"
         "FUNCTION S(n)\nLOCAL k := n * 10\nIF n <= 0\nRETURN 0\nENDIF\nRETURN k + S(n - 1) + k / 10 - n",
         "C: 10 30 60"},
        {"ALocalShadowsAPublicOfItsNameOnlyWhileItRuns",
         "PUBLIC v\nv := 5\nR := ''\nFOR I := 1 TO 3\n  R := R + STR(F(I), 3) + STR(v, 2)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL v := n\nRETURN v + G()\nFUNCTION G\nRETURN v * 10",
         "C: 11 5 22 5 33 5"},
        {"ABlockKeepsTheLocalOfItsCall",
         "B := {}\nFOR I := 1 TO 3\n  AADD(B, F(I))\nNEXT\nRETURN STR(EVAL(B[1]), 2) + STR(EVAL(B[2]), 2) + STR(EVAL(B[3]), 2)\n"
         "FUNCTION F(n)\nLOCAL a := n * 2\nRETURN {|| a}",
         "C: 2 4 6"},
        {"AMissingArgumentIsNil",
         "R := ''\nFOR I := 1 TO 3\n  R := R + IIF(I % 2 == 0, F(), F(I))\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL t := TYPE('n')\nRETURN t",
         "C:NUN"},
    };
    for (const ProgramCase& c : cases) {
        Programs p;
        EXPECT_EQ(p.run("P.CMD", c.text), c.expected) << c.name;
    }
}

// Each call of a function counts its statements and expressions as the first one did, however its
// names are taken again.
TEST(ZuvInterpreterRunTest, AFunctionCalledAgainCountsAsItsFirstCall)
{
    const char* text = "R := ''\nFOR I := 1 TO COUNT\n  R := R + F(I * 1234.5)\nNEXT\nRETURN R\n"
                       "FUNCTION F(n)\nLOCAL c := LTRIM(STR(INT(n))), d := RIGHT(STR(n, 15, 2), 2), r := ''\n"
                       "DO WHILE LEN(c) > 3\n  r := '.' + RIGHT(c, 3) + r\n  c := LEFT(c, LEN(c) - 3)\nENDDO\n"
                       "RETURN c + r + ',' + d + ';'";
    std::int64_t steps[2];
    std::int64_t expressions[2];
    for (int count : {1, 4}) {
        ZuvRuntime rt({}, {{QStringLiteral("COUNT"), ZuvValue(count)}});
        ZuvHelpers(rt).registerAll();
        const ZuvValue result = rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(text));
        if (count == 4)
            EXPECT_EQ(show(result), "C:1.234,50;2.469,00;3.703,50;4.938,00;");
        steps[count == 4] = rt.stepCount;
        expressions[count == 4] = rt.expressionCount;
    }
    EXPECT_EQ(steps[0], 13);
    EXPECT_EQ(expressions[0], 55);
    EXPECT_EQ(steps[1], 43);
    EXPECT_EQ(expressions[1], 205);
}

// A function called again whose declaration lines follow one another: each line counts its step,
// and a failure in one of them names that line, on the first call and on a later one alike.
TEST(ZuvInterpreterRunTest, DeclarationLinesOfAFunctionCalledAgainAreStepsOfTheirOwn)
{
    const char* text = "R := 0\nFOR I := 1 TO COUNT\n  R := R + F(I)\nNEXT\nRETURN R\n"
                       "FUNCTION F(n)\nLOCAL a := n * 2\nLOCAL b := 12 / (n - FAIL), c := ''\nPRIVATE d := a + 1\n"
                       "RETURN a + b + d";
    const struct
    {
        int count;
        int fail;
        const char* expected;
        std::int64_t steps;
    } cases[] = {
        {1, 0, "N:17", 10},
        {4, 0, "N:69", 31},
        // The fourth call fails, its frame bound as the second and third calls' were.
        {5, 4, "ERR:P.CMD::F:8: Deljenje nulom", 27},
        {1, 1, "ERR:P.CMD::F:8: Deljenje nulom", 6},
    };
    for (const auto& c : cases) {
        ZuvRuntime rt({}, {{QStringLiteral("COUNT"), ZuvValue(c.count)}, {QStringLiteral("FAIL"), ZuvValue(c.fail)}});
        ZuvHelpers(rt).registerAll();
        EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(text)); }), c.expected)
            << c.count << " " << c.fail;
        EXPECT_EQ(rt.stepCount, c.steps) << c.count << " " << c.fail;
    }
}

// What a host sees by name at each yield of a run that calls a function again and again: the
// same as where calls keep no frame of their own for the next one (a debugger's step hook that
// lists the frames), yields falling inside and between the function's declarations alike.
TEST(ZuvInterpreterRunTest, AHostSeesTheNamesOfAFunctionCalledAgainAsWithoutKeptFrames)
{
    struct NamesAtYields : ZuvHost
    {
        std::string seen;
        void yieldPoint(ZuvRuntime& rt) override
        {
            for (const char* name : {"N", "C", "D", "R"})
                seen += rt.context().contains(QString::fromUtf8(name)) ? name : "-";
            seen += ' ';
        }
        ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
    };
    const QString text = QStringLiteral(
        "T := 0\nFOR I := 1 TO 700\n  T := T + LEN(F(I))\nNEXT\nRETURN T\n"
        "FUNCTION F(n)\nLOCAL c := LTRIM(STR(n * 3)), d := RIGHT(c + 'x', 2)\nPRIVATE r := c + d\nRETURN r");
    std::string seen[2];
    std::string result[2];
    for (int listing : {0, 1}) {
        ZuvRuntime rt;
        ZuvHelpers(rt).registerAll();
        NamesAtYields host;
        rt.host = &host;
        if (listing) {
            rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
            rt.stepHookListsFrames = true;
        }
        result[listing] = show(rt.run(QStringLiteral("P.CMD"), {}, text));
        seen[listing] = host.seen;
    }
    EXPECT_EQ(result[0], "N:3831");
    EXPECT_EQ(result[0], result[1]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0].find("N---"), std::string::npos) << seen[0];
}

// A function marked constant that still drops the lookups on one of its calls, in the middle of
// a function's declarations: that call's names and values are still what a first call's would be.
TEST(ZuvInterpreterRunTest, DeclarationsOfACallAgainAfterAValueChangedTheLookups)
{
    const QString text = QStringLiteral(
        "R := ''\nFOR I := 1 TO 5\n  R := R + STR(F(I), 5)\nNEXT\nRETURN R\n"
        "FUNCTION F(n)\nLOCAL a := n, b := ODD(n), c := a * 10 + b\nRETURN a + b + c");
    std::string result[2];
    for (int listing : {0, 1}) {
        ZuvRuntime rt;
        ZuvHelpers(rt).registerAll();
        rt.registerFunction(QStringLiteral("ODD"), [](ZuvRuntime& rt, const ZuvArgs& a) {
            if (a.integer(0) == 3)
                rt.context().invalidateLookups();
            return ZuvValue(a.integer(0) * 100);
        });
        rt.markConstantFunctions({"ODD"});
        if (listing) {
            rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
            rt.stepHookListsFrames = true;
        }
        result[listing] = show(rt.run(QStringLiteral("P.CMD"), {}, text));
    }
    EXPECT_EQ(result[0], "C:  211  422  633  844 1055");
    EXPECT_EQ(result[0], result[1]);
}

// A function called again whose initial values read its parameters, its earlier locals and the
// caller's names, these changed between the calls or shadowed by another caller's private: each
// call reads what it reads where calls keep no frame for the next one.
TEST(ZuvInterpreterRunTest, InitialValuesOfAFunctionCalledAgainReadWhatAFirstCallReads)
{
    const ProgramCase cases[] = {
        {"TheCallersNameChangedBetweenCalls",
         "k := 1\nR := ''\nFOR I := 1 TO 4\n  k := k * 3\n  R := R + STR(F(I), 5)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := n + k, b := a * 2, c := ''\nRETURN b + LEN(c)",
         "C:    8   22   60  170"},
        {"AnotherCallersPrivateOfTheName",
         "k := 1\nR := ''\nFOR I := 1 TO 4\n  R := R + STR(IIF(I % 2 == 0, G(I), F(I)), 5)\nNEXT\nRETURN R + STR(k, 2)\n"
         "FUNCTION G(m)\nPRIVATE k := 100\nRETURN F(m)\n"
         "FUNCTION F(n)\nLOCAL a := n + k, b := a * 2\nRETURN b",
         "C:    4  204    8  208 1"},
        {"ALocalOfTheCallersNameReadByACalledFunction",
         "k := 7\nR := ''\nFOR I := 1 TO 3\n  R := R + STR(F(I), 5)\nNEXT\nRETURN R + STR(k, 2)\n"
         "FUNCTION F(n)\nLOCAL a := n * k, k := a + 1\nRETURN H() + k\nFUNCTION H\nRETURN k * 0 + a",
         "C:   15   29   43 7"},
        {"TwoLinesOfParametersAndLocals",
         "R := ''\nFOR I := 1 TO 4\n  R := R + F(I, I * 2)\nNEXT\nRETURN R\n"
         "FUNCTION F(n, m)\nLOCAL a := n + m\nLOCAL b := a * m, c := STR(b, 3)\nRETURN c",
         "C:  6 24 54 96"},
        {"AnInitialValueOfTheSecondLineFailsAtALaterCall",
         "R := ''\nFOR I := 1 TO 6\n  R := R + STR(F(I), 7, 2)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := n * 2\nLOCAL b := a / (n - 4), c := ''\nRETURN b",
         "ERR:P.CMD::F:8: Deljenje nulom"},
        {"AnInitialValueOfTheFirstLineFailsAtALaterCall",
         "R := ''\nFOR I := 1 TO 6\n  R := R + STR(F(I), 7, 2)\nNEXT\nRETURN R\n"
         "FUNCTION F(n)\nLOCAL a := 6 / (n - 3), b := ''\nRETURN a",
         "ERR:P.CMD::F:7: Deljenje nulom"},
    };
    for (const ProgramCase& c : cases) {
        std::string result[2];
        for (int listing : {0, 1}) {
            ZuvRuntime rt;
            ZuvHelpers(rt).registerAll();
            if (listing) {
                rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
                rt.stepHookListsFrames = true;
            }
            result[listing] = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(c.text)); });
        }
        EXPECT_EQ(result[0], c.expected) << c.name;
        EXPECT_EQ(result[0], result[1]) << c.name;
    }
}

TEST(ZuvInterpreterRunTest, RecursiveProcedure)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "RETURN FAKT(10)\nFUNCTION FAKT(n)\nIF n <= 1\nRETURN 1\nENDIF\nRETURN n * FAKT(n - 1)"), "N:3628800");
}

// STACK() notes the call stack as it stands, one "file|name:line " a level.
void recordStacks(ZuvRuntime& rt, std::vector<std::string>& stacks)
{
    rt.registerFunction(QStringLiteral("STACK"), [&stacks](ZuvRuntime& rt, const ZuvArgs&) {
        std::string text;
        for (const ZuvCallFrame& frame : rt.callStack)
            text += frame.file.toStdString() + "|" + frame.name.toStdString() + ":" + std::to_string(frame.line) + " ";
        stacks.push_back(text);
        return ZuvValue(0);
    });
}

// A call of a program's FUNCTION is made to the entry the table holds at the time: another
// program's own F while that one runs, a handler registered under the name, the program's F again
// after them. Inside, the call stack lists every level with its line, and a failure names the
// innermost one.
TEST(ZuvInterpreterRunTest, ACallFollowsItsProcedureAcrossChangesOfTheTable)
{
    Programs p;
    p.files.insert(QStringLiteral("Q.CMD"), QStringLiteral("RETURN F(1) * 10\nFUNCTION F(k)\nRETURN k + 100"));
    p.rt.registerFunction(QStringLiteral("MINE"), [](ZuvRuntime& rt, const ZuvArgs&) {
        rt.registerFunction(QStringLiteral("F"), [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(a.number(0) * ZuvNumber::fromInt(-1)); });
        return ZuvValue(0);
    });
    std::vector<std::string> stacks;
    recordStacks(p.rt, stacks);
    const char* const program = "s := ''\nFOR i := 1 TO 4\n  s := s + STR(F(i), 5)\n  IF i == 1\n    s := s + STR(RUNCMD('Q.CMD'), 5)\n  ENDIF\n"
                                "  IF i == 3\n    MINE()\n  ENDIF\nNEXT\nRETURN s\n"
                                "FUNCTION F(n)\nIF n == 2\n  RETURN G(n)\nENDIF\nRETURN n * 2\n"
                                "FUNCTION G(k)\nSTACK()\nRETURN k * 3";
    EXPECT_EQ(p.run("P.CMD", program), "C:    2 1010    6    6   -4");
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0], "P.CMD|P.CMD:3 P.CMD|P.CMD::F:14 P.CMD|P.CMD::G:18 ");
    EXPECT_EQ(p.run("E.CMD", "s := 0\nFOR i := 1 TO 3\n  s := s + F(i)\nNEXT\nRETURN s\n"
                             "FUNCTION F(n)\nIF n == 3\n  RETURN G(n)\nENDIF\nRETURN n\nFUNCTION G(k)\nRETURN k + 'x'"),
              "ERR:E.CMD::G:12: Očekivan broj, dobijeno x");
    EXPECT_TRUE(p.rt.callStack.empty());
    EXPECT_EQ(p.rt.runDepth, 0);
}

// A procedure called again and again, once also from within itself, is listed under its own
// name at every call, and a failure in a late call of it names it.
TEST(ZuvInterpreterRunTest, TheCallStackNamesAProcedureAtEveryCallOfIt)
{
    Programs p;
    std::vector<std::string> stacks;
    recordStacks(p.rt, stacks);
    EXPECT_EQ(p.run("P.CMD", "s := 0\nFOR i := 1 TO 4\n  s := s + F(i)\nNEXT\nRETURN s\n"
                             "FUNCTION F(n)\nLOCAL c := 'x', d := 2\nSTACK()\nIF n == 2\n  RETURN F(n + 10) + d\nENDIF\nRETURN n"),
              "N:22");
    const std::string once = "P.CMD|P.CMD:3 P.CMD|P.CMD::F:8 ";
    EXPECT_EQ(stacks, (std::vector<std::string>{once, once, "P.CMD|P.CMD:3 P.CMD|P.CMD::F:10 P.CMD|P.CMD::F:8 ", once, once}));
    EXPECT_EQ(p.run("E.CMD", "s := 0\nFOR i := 1 TO 5\n  s := s + F(i)\nNEXT\nRETURN s\n"
                             "FUNCTION F(n)\nLOCAL c := 'x'\nIF n == 5\n  RETURN n + c\nENDIF\nRETURN n"),
              "ERR:E.CMD::F:9: Očekivan broj, dobijeno x");
    EXPECT_TRUE(p.rt.callStack.empty());
}

// One program text run under different names in turn (compiled once, so its procedure keeps one
// frame between the runs): each run's calls are listed under that run's own name, never under the
// name of the run before it.
TEST(ZuvInterpreterRunTest, TheCallStackNamesTheRunOfAProcedureWhoseTextAnotherRunShares)
{
    Programs p;
    std::vector<std::string> stacks;
    recordStacks(p.rt, stacks);
    const char* const text = "s := 0\nFOR i := 1 TO 2\n  s := s + F(i)\nNEXT\nRETURN s\n"
                             "FUNCTION F(n)\nLOCAL c := 'x'\nSTACK()\nRETURN n";
    std::vector<std::string> expected;
    for (const char* name : {"A.CMD", "B.CMD", "A.CMD", "C.CMD", "C.CMD"}) {
        EXPECT_EQ(p.run(name, text), "N:3") << name;
        const std::string level = std::string(name) + "|" + name + ":3 " + name + "|" + name + "::F:8 ";
        expected.insert(expected.end(), {level, level});
    }
    EXPECT_EQ(stacks, expected);
    EXPECT_TRUE(p.rt.callStack.empty());
}

// LEFT and RIGHT of a variable, at the first evaluation and again at the next: the part of the
// text the variable held when it was read, whatever the later arguments are and whatever happens
// to the variable afterwards.
TEST(ZuvInterpreterRunTest, LeftAndRightOfAVariableAreThePartOfWhatItHeld)
{
    const ProgramCase cases[] = {
        {"Shorter", "LEFT(c, LEN(c) - 2)", "C:abcd|abcdefX;abcd|abcdefX;"},
        {"OneUnit", "LEFT(c, LEN(c) - 5)", "C:a|abcdefX;a|abcdefX;"},
        {"Nothing", "LEFT(c, LEN(c) - 6)", "C:|abcdefX;|abcdefX;"},
        {"NoCount", "LEFT(c, LEN(c) - 7)", "C:|abcdefX;|abcdefX;"},
        {"Whole", "LEFT(c, LEN(c))", "C:abcdef|abcdefX;abcdef|abcdefX;"},
        {"PastTheEnd", "LEFT(c, LEN(c) + 3)", "C:abcdef|abcdefX;abcdef|abcdefX;"},
        {"CountOfANumber", "LEFT(c, k * 2)", "C:abcd|abcdefX;abcd|abcdefX;"},
        // The later argument changes the variable: the part is of the text read before it.
        {"ChangedByTheCount", "LEFT(c, F())", "C:abc|zzX;abc|zzX;"},
        {"Suffix", "RIGHT(c, 2)", "C:ef|abcdefX;ef|abcdefX;"},
        {"SuffixOfALength", "RIGHT(c, LEN(c) - 1)", "C:bcdef|abcdefX;bcdef|abcdefX;"},
        {"SuffixChangedByTheCount", "RIGHT(c, F())", "C:def|zzX;def|zzX;"},
    };
    for (const ProgramCase& c : cases) {
        Programs p;
        ZuvHelpers(p.rt).registerAll();
        const std::string text = std::string("r := ''\nk := 2\nFOR i := 1 TO 2\n  c := 'abc' + 'def'\n  a := ") + c.text
            + "\n  c := c + 'X'\n  r := r + a + '|' + c + ';'\nNEXT\nRETURN r\nFUNCTION F\nc := 'zz'\nRETURN 3";
        EXPECT_EQ(p.run("P.CMD", text.c_str()), c.expected) << c.name;
    }
}

// IIF as an argument gives the branch its condition picks, counted as it is anywhere else: the
// call, the condition and the branch.
TEST(ZuvInterpreterRunTest, IifAsAnArgumentGivesItsBranch)
{
    struct IifCase
    {
        const char* name;
        const char* text;
        const char* expected;
        std::int64_t expressions;
    };
    const IifCase cases[] = {
        {"TrueLiteral", "RETURN PADR(IIF(.T., 'DA', 'NE'), 4) + '|'", "C:DA  |", 7},
        {"FalseLiteral", "RETURN PADL(IIF(1 > 2, 'DA', 'NE'), 3)", "C: NE", 7},
        {"NumberBranch", "RETURN STR(IIF(.F., 1, 25), 4)", "C:  25", 5},
        {"VariableBranch", "c := 'ab'\nx := PADR(IIF(LEN(c) == 2, c, 'NE'), 3)\nc := c + 'X'\nRETURN x + c", "C:ab abX", 18},
        {"InALoop", "r := ''\nFOR i := 1 TO 3\n  r := r + PADR(IIF(i % 2 == 0, 'DA', 'NE'), 3)\nNEXT\nRETURN r", "C:NE DA NE ", 41},
        {"TooFewArguments", "RETURN PADR(IIF(.T., 'DA'), 3)", "ERR:P.CMD:1: IF očekuje 3 argumenta", 2},
    };
    for (const IifCase& c : cases) {
        Programs p;
        ZuvHelpers(p.rt).registerAll();
        EXPECT_EQ(p.run("P.CMD", c.text), c.expected) << c.name;
        EXPECT_EQ(p.rt.expressionCount, c.expressions) << c.name;
    }
}

TEST(ZuvInterpreterRunTest, CodeBlockOutlivesItsProcedure)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "b := MAKE()\nRETURN EVAL(b)\nFUNCTION MAKE\nPRIVATE x := 41\nRETURN {|| x + 1}"), "N:42");
}

// A text grown by appends over an open table: the runtime with area T selected (fields S and
// NAZIV in its one row, area U without either), BUF(x) noting where x's text lies, OPEN_T()
// opening T again after A_CLOSE('T').
struct GrowingText
{
    Programs p;
    std::vector<const QChar*> buffers;
    GrowingText()
    {
        openT();
        p.rt.openArea(QStringLiteral("U"), {row({{"KOL", n("1")}})});
        p.rt.registerFunction(QStringLiteral("BUF"), [this](ZuvRuntime&, const ZuvArgs& a) {
            buffers.push_back(a.text(0).constData());
            return ZuvValue();
        });
        p.rt.registerFunction(QStringLiteral("OPEN_T"), [this](ZuvRuntime&, const ZuvArgs&) {
            openT();
            return ZuvValue();
        });
    }
    void openT() { p.rt.openArea(QStringLiteral("T"), {row({{"S", ZuvValue(u"f")}, {"NAZIV", ZuvValue(u"n")}})}); }
    // How many appends found the text in another buffer than the one before.
    int moves() const
    {
        int moved = 0;
        for (size_t i = 1; i < buffers.size(); ++i)
            moved += buffers[i] != buffers[i - 1];
        return moved;
    }
};

// A name that is a field of the selected area, of the current row or of an area named by alias
// reads the field, as it always did, when a text is grown with it; a table opened or closed
// between two appends changes what the next one reads.
TEST(ZuvGrowingTextTest, FieldsOfTheOpenTablesKeepTheirPrecedence)
{
    const ProgramCase cases[] = {
        {"FieldOfTheSelectedArea", "s := 'v'\nFOR i := 1 TO 3\n  s := s + 'x'\nNEXT\nRETURN S + '|' + MEMVAR('S')", "C:f|fx"},
        {"FieldOfTheSelectedAreaInAFunction", "RETURN F()\nFUNCTION F\nLOCAL s := 'v'\ns := s + 'x'\ns := s + 'y'\nRETURN MEMVAR('S')",
         "C:fy"},
        {"AddAssignReadsAndWritesTheVariable", "s := 'v'\ns += 'x'\ns += S\nRETURN MEMVAR('S')", "C:vxf"},
        {"OtherNameBesideTheField", "c := 'v'\nFOR i := 1 TO 3\n  c := c + NAZIV + S\nNEXT\nRETURN c", "C:vnfnfnf"},
        {"LastPartIsTheField", "c := 'v'\nc := c + '-' + S\nRETURN c", "C:v-f"},
        {"AliasedFieldOfAnotherArea", "SELECT u\ns := 'v'\ns := s + T->S + T->NAZIV\ns := s + '.'\nRETURN s", "C:vfn."},
        {"FieldOfTheSelectedAreaByAlias", "SELECT u\ns := 'v'\nSELECT t\ns := s + T->S\nSELECT u\ns := s + '.'\nRETURN s",
         "C:ff."},
        {"TableClosedAndOpenedBetweenAppends",
         "s := 'v'\ns := s + 'x'\nA_CLOSE('T')\nA_CLOSE('U')\ns := s + 'y'\ns := s + 'z'\nt := s\nOPEN_T()\ns := s + 'w'\n"
         "RETURN t + '|' + MEMVAR('S')",
         "C:fxyz|fw"},
        {"TableOpenedAfterTheFirstAppends",
         "A_CLOSE('T')\nSELECT u\ns := 'v'\ns := s + 'x'\nOPEN_T()\ns := s + 'y'\nt := s\nSELECT t\ns := s + 'z'\n"
         "RETURN t + '|' + MEMVAR('S')",
         "C:vxy|fz"},
        {"TheVariableWhenTheSelectedAreaIsPastItsEnd", "s := 'v'\nDBSKIP()\ns := s + 'x' + S\ns := s + 'y'\nRETURN s",
         "C:vxvy"},
    };
    for (const ProgramCase& c : cases) {
        GrowingText g;
        EXPECT_EQ(g.p.run("P.CMD", c.text), c.expected) << c.name;
    }
}

// A current row set by the host shadows the variable the same way.
TEST(ZuvGrowingTextTest, TheCurrentRowShadowsTheVariable)
{
    GrowingText g;
    g.p.rt.setCurrentRow(row({{"C", ZuvValue(u"r")}}));
    EXPECT_EQ(g.p.run("P.CMD", "c := 'v'\nc := c + 'x'\nd := 'v'\nd := d + 'x'\nd := d + C\nRETURN C + MEMVAR('C') + '|' + d"),
              "C:rrx|vxr");
}

// With tables open, a text variable no field is named after grows in its own buffer: 400 appends
// move it only when it runs out of room, not once per append.
TEST(ZuvGrowingTextTest, GrowsInPlaceWithTablesOpen)
{
    const ProgramCase cases[] = {
        {"Assign", "c := ''\nFOR i := 1 TO 400\n  c := c + 'x' + NAZIV\n  BUF(c)\nNEXT\nRETURN LEN(c)", "N:800"},
        {"AddAssign", "c := ''\nFOR i := 1 TO 400\n  c += NAZIV\n  BUF(c)\nNEXT\nRETURN LEN(c)", "N:400"},
        {"Expression", "c := ''\nFOR i := 1 TO 400\n  BUF(c := c + S)\nNEXT\nRETURN LEN(c)", "N:400"},
        {"LocalInAFunction",
         "RETURN F()\nFUNCTION F\nLOCAL c := '', i\nFOR i := 1 TO 400\n  c := c + NAZIV + T->S\n  BUF(c)\nNEXT\nRETURN LEN(c)",
         "N:800"},
        {"AnotherAreaSelected", "SELECT u\nc := ''\nFOR i := 1 TO 400\n  c := c + T->NAZIV\n  BUF(c)\nNEXT\nRETURN LEN(c)",
         "N:400"},
    };
    for (const ProgramCase& c : cases) {
        GrowingText g;
        EXPECT_EQ(g.p.run("P.CMD", c.text), c.expected) << c.name;
        EXPECT_EQ(g.buffers.size(), 400u) << c.name;
        EXPECT_LT(g.moves(), 40) << c.name;
    }
}

TEST(ZuvInterpreterRunTest, FieldByAreaNumberLoadsDeferredArea)
{
    Programs p;
    p.rt.openArea(QStringLiteral("A"), {row({{"X", n("1")}})});
    p.rt.openArea(QStringLiteral("B"), {});
    p.rt.deferArea(ZuvValue(u"B"), [] { return std::vector<ZuvRecord>{row({{"Y", n("7")}})}; });
    EXPECT_EQ(p.run("P.CMD", "RETURN FIELD(2, 'y')"), "N:7");
}

} // namespace

// A condition of IF, WHILE and IIF gives the truth its value has and counts the same nodes, also
// with tables open, and fails with the same message: `IF c` counts one node less than `x := c`.
TEST(ZuvInterpreterRunTest, ConditionsAreTheTruthOfTheirValue)
{
    struct Case
    {
        const char* condition;
        const char* expected; // the value of `x := condition`
    };
    const Case cases[] = {
        {"n > 1 .AND. n < 5", "L:true"},
        {"n > 5 .OR. s == 'ab'", "L:true"},
        {"n > 5 .OR. s == 'b'", "L:false"},
        {".NOT. (n == 3)", "L:false"},
        {"!(s = 'a')", "L:false"},
        {"n <> 3 .OR. (s >= 'b' .AND. n <= 3)", "L:false"},
        {"a[2][1] > a[1][1] .AND. a[n - 2][1] == 10", "L:true"},
        {"a[n - 1][1] >= 20 .AND. a[1 + 1][1] = 20", "L:true"},
        {"n", "N:3"},
        {"s", "C:ab"},
        {"IIF(n > 1 .AND. !(s == 'x'), n, 0) > 2", "L:true"},
        {"N > 5", "L:true"}, // the field of the open table
        {"n > 'x'", "ERR:P.CMD:2: Očekivan broj, dobijeno x"},
        {"u > 1 .OR. .T.", "ERR:P.CMD:2: Nepoznata promenljiva: U"},
        {"a[n + 5][1] > 0", "ERR:P.CMD:2: Indeks niza van opsega"},
        {"n / 0 > 1", "ERR:P.CMD:2: Deljenje nulom"},
    };
    for (const Case& c : cases) {
        const bool field = std::string(c.condition).starts_with("N ");
        const auto open = [&](Programs& p) {
            if (field)
                p.rt.openArea(QStringLiteral("T"), {row({{"N", n("7")}})});
        };
        Programs byValue;
        open(byValue);
        const std::string lineTwo = "n := 3 ; s := 'ab' ; a := {{10}, {20}}\nx := " + std::string(c.condition) + "\nRETURN x";
        const std::string shown = byValue.run("P.CMD", lineTwo.c_str());
        EXPECT_EQ(shown, c.expected) << c.condition;
        Programs byCondition;
        open(byCondition);
        const std::string asIf = "n := 3 ; s := 'ab' ; a := {{10}, {20}}\nIF " + std::string(c.condition)
            + "\n  RETURN .T.\nENDIF\nRETURN .F.";
        const std::string truth = byCondition.run("P.CMD", asIf.c_str());
        if (shown.starts_with("ERR:")) {
            EXPECT_EQ(truth, shown) << c.condition;
            continue;
        }
        const bool expected = shown == "L:true" || shown == "N:3" || shown == "C:ab";
        EXPECT_EQ(truth, expected ? "L:true" : "L:false") << c.condition;
        // The setup and the returned name or literal count alike; the assignment counts its root too.
        EXPECT_EQ(byCondition.rt.expressionCount, byValue.rt.expressionCount - 1) << c.condition;
    }
}

// a[i] := value writes into the array the variable holds, which its other holders see, with the
// value's nodes counted as before and the same messages for a wrong index or name.
TEST(ZuvInterpreterRunTest, ElementAssignmentsWriteTheHeldArray)
{
    const ProgramCase cases[] = {
        {"Shared", "a := {1, 2}\nb := a\na[2] := 5\nRETURN b", "A:[1, 5]"},
        {"Nested", "a := {{1, 2}, {3, 4}}\nj := 2\na[j][1] := a[j - 1][2]\nRETURN a", "A:[[1, 2], [2, 4]]"},
        {"Moves", "a := {3, 1, 2}\nj := 3\nx := a[1]\na[1] := a[j]\na[j] := x\nRETURN a", "A:[2, 1, 3]"},
        {"AsValue", "a := {0}\nRETURN (a[1] := 'x') + a[1]", "C:xx"},
        {"RightReplacesTheVariable", "a := {1}\nb := a\na[1] := (a := {7})\nRETURN {a, b[1]}", "A:[[7], [7]]"},
        {"PastTheEnd", "a := {1}\na[2] := 5", "ERR:P.CMD:2: Indeks niza van opsega"},
        {"NotAnArray", "a := 4\na[1] := 5", "ERR:P.CMD:2: Indeks niza van opsega"},
        {"UnknownName", "q[1] := 5", "ERR:P.CMD:1: Nepoznata promenljiva: Q"},
        {"UnknownIndex", "a := {1}\na[k] := 5", "ERR:P.CMD:2: Nepoznata promenljiva: K"},
        {"TextIndex", "a := {1}\na['1'] := 5", "ERR:P.CMD:2: Očekivan broj, dobijeno 1"},
    };
    for (const ProgramCase& c : cases) {
        Programs p;
        EXPECT_EQ(p.run("P.CMD", c.text), c.expected) << c.name;
    }
    // Counted as the tree is walked: each statement's root, then a, the index and the value.
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "a := {1, 2}\nj := 1\na[j + 1] := j\nRETURN a"), "A:[1, 1]");
    EXPECT_EQ(p.rt.expressionCount, 4 + 2 + 6 + 1);
}

// Kept constant calls in a chain of texts give their text as the calls would, counted alike on the
// first pass (where they are made) and on the passes that take the kept value.
TEST(ZuvInterpreterRunTest, ConstantCallsInAChainOfTextsCountAsCalls)
{
    const auto run = [](int passes, std::int64_t& counted) {
        Programs p;
        const std::string text = "s := ''\nFOR i := 1 TO " + std::to_string(passes)
            + "\n  t := 'a' + UPPER('b') + SPACE(1) + UPPER(LOWER('c'))\n  s := s + t + UPPER('d')\nNEXT\nRETURN s";
        const std::string shown = p.run("P.CMD", text.c_str());
        counted = p.rt.expressionCount;
        return shown;
    };
    std::int64_t once = 0;
    std::int64_t thrice = 0;
    EXPECT_EQ(run(1, once), "C:aB CD");
    EXPECT_EQ(run(3, thrice), "C:aB CDaB CDaB CD");
    // Per pass: t's root, three additions and seven nodes of its parts; s's root, two additions,
    // s, t and the call with its literal.
    EXPECT_EQ(thrice - once, 2 * (12 + 7));
}

namespace {

// Runs a program with LEN of the name c, and again with LEN of the same value reached through
// IIF(.T., c, 0): both answer alike, and the name's run counts IIF's two nodes fewer. Gives the
// name's answer. With `field` a table whose row has a field C is open in both.
std::string lengthAsTheCall(const std::function<std::string(const char* argument)>& program, bool field = false)
{
    Programs byName;
    Programs byValue;
    if (field) {
        for (Programs* p : {&byName, &byValue})
            p->rt.openArea(QStringLiteral("T"), {row({{"C", ZuvValue(QStringLiteral("abcde"))}})});
    }
    const std::string shown = byName.run("P.CMD", program("c").c_str());
    EXPECT_EQ(shown, byValue.run("P.CMD", program("IIF(.T., c, 0)").c_str()));
    if (!shown.starts_with("ERR:"))
        EXPECT_EQ(byName.rt.expressionCount, byValue.rt.expressionCount - 2);
    return shown;
}

} // namespace

// LEN of a name answers and counts as LEN of the same value reached another way (IIF adds its own
// node and its condition), whatever the name holds and whoever LEN is.
TEST(ZuvInterpreterRunTest, LengthOfANameIsTheCallsAnswer)
{
    struct Case
    {
        const char* setup; // the lines before "x := LEN(...)"
        const char* expected;
        bool field = false; // a table whose row has a field C
    };
    const Case cases[] = {
        {"c := 'abc'", "N:3"},
        {"c := ''", "N:0"},
        {"c := {1, 2}", "N:2"},
        {"c := 5", "ERR:P.CMD:2: LEN: neispravan tip parametra\nSintaksa: Len(cTekstIliNiz)"},
        {"c := NIL", "ERR:P.CMD:2: LEN: neispravan tip parametra\nSintaksa: Len(cTekstIliNiz)"},
        {"d := 1", "ERR:P.CMD:2: Nepoznata promenljiva: C"},
        {"c := 'abc'", "N:5", true},
        {"c := ''\nDO WHILE LEN(c) < 3\nc := c + SPACE(2 - LEN(c) % 2)\nENDDO", "N:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        EXPECT_EQ(lengthAsTheCall([&](const char* argument) { return std::string(c.setup) + "\nx := LEN(" + argument + ")\nRETURN x"; },
                                  c.field),
                  c.expected);
    }
}

// A program's own LEN, and a LEN registered after the first call, are the ones a name's length asks.
TEST(ZuvInterpreterRunTest, LengthOfANameAsksTheLenInPlace)
{
    Programs p;
    EXPECT_EQ(p.run("P.CMD", "c := 'abc'\nRETURN LEN(c)\nFUNCTION LEN(v)\nRETURN 99"), "N:99");
    EXPECT_EQ(p.run("Q.CMD", "c := 'abc'\nRETURN LEN(c)"), "N:3");
    p.rt.registerFunction(QStringLiteral("LEN"), [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(a.text(0) + a.text(0)); });
    EXPECT_EQ(p.run("Q.CMD", "c := 'abc'\nRETURN LEN(c)"), "C:abcabc");
}

// A condition on LEN of a name decides and counts as it does on the same value reached through IIF.
TEST(ZuvInterpreterRunTest, LengthOfANameInAConditionIsTheCallsAnswer)
{
    struct Case
    {
        const char* setup;
        const char* expected;
    };
    const Case cases[] = {
        {"c := 'abc'", "L:true"},
        {"c := 'ab'", "L:false"},
        {"c := {1, 2, 3, 4}", "L:true"},
        {"c := 5", "ERR:P.CMD:2: LEN: neispravan tip parametra\nSintaksa: Len(cTekstIliNiz)"},
        {"d := 1", "ERR:P.CMD:2: Nepoznata promenljiva: C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        EXPECT_EQ(lengthAsTheCall([&](const char* argument) {
                      return std::string(c.setup) + "\nIF LEN(" + argument + ") > 2\n  RETURN .T.\nENDIF\nRETURN .F.";
                  }),
                  c.expected);
    }
}

// A condition on LEN of a name orders the length against a number of any scale or size as the
// length's own number is ordered against it.
TEST(ZuvInterpreterRunTest, LengthOfANameInAConditionOrdersAgainstEveryNumber)
{
    struct Case
    {
        const char* condition;
        bool holds;
    };
    const Case cases[] = {
        {"LEN(c) > 2.5", true},         {"LEN(c) < 3.5", true},        {"LEN(c) >= 3.0", true},
        {"LEN(c) == 3.00", true},       {"LEN(c) != 3", false},        {"LEN(c) < 3", false},
        {"LEN(c) <= 2", false},         {"LEN(c) > -1", true},         {"LEN(c) == 0", false},
        {"LEN(c) < 99999999999999999999", true},                       {"LEN(c) > -99999999999999999999", true},
        {"LEN(c) = 3", true},           {"LEN(c) <> 3.001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        Programs p;
        const std::string text = std::string("c := 'abc'\nIF ") + c.condition + "\n  RETURN .T.\nENDIF\nRETURN .F.";
        const std::string byValue = std::string("c := 'abc'\nn := LEN(c)\nRETURN ") + std::string(c.condition).replace(0, 6, "n");
        EXPECT_EQ(p.run("P.CMD", text.c_str()), c.holds ? "L:true" : "L:false");
        EXPECT_EQ(p.run("Q.CMD", byValue.c_str()), c.holds ? "L:true" : "L:false");
    }
}

// LEN of a name plus or minus a number gives and counts what it gives on the same value reached
// through IIF, a program's own LEN included.
TEST(ZuvInterpreterRunTest, LengthOfANamePlusANumberIsTheCallsAnswer)
{
    struct Case
    {
        const char* setup;
        const char* operation;
        const char* expected;
    };
    const Case cases[] = {
        {"c := 'abcde'", "- 3", "N:2"},
        {"c := ''", "+ 0.5", "N:0.5"},
        {"c := {1, 2}", "- 1", "N:1"},
        {"c := 5", "- 1", "ERR:P.CMD:2: LEN: neispravan tip parametra\nSintaksa: Len(cTekstIliNiz)"},
        {"d := 1", "+ 1", "ERR:P.CMD:2: Nepoznata promenljiva: C"},
        {"c := 'abc'", "- 1\nFUNCTION LEN(v)\nRETURN 'x'", "ERR:P.CMD:2: Očekivan broj, dobijeno x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        EXPECT_EQ(lengthAsTheCall([&](const char* argument) { return std::string(c.setup) + "\nRETURN LEN(" + argument + ") " + c.operation; }),
                  c.expected);
    }
}

// The program run with every expression budget up to what it counts: each smaller one stops it
// at the very count past the budget; the whole count lets it give `expected`.
void expectStopsAtEveryBudget(const char* text, const char* expected)
{
    Programs whole;
    ASSERT_EQ(whole.run("P.CMD", text), expected);
    const std::int64_t total = whole.rt.expressionCount;
    for (std::int64_t limit = 1; limit <= total; ++limit) {
        Programs p;
        p.rt.expressionLimit = limit;
        const std::string shown = p.run("P.CMD", text);
        if (limit == total) {
            EXPECT_EQ(shown, expected);
            continue;
        }
        EXPECT_TRUE(shown.starts_with("ERR:")) << limit << " " << shown;
        EXPECT_EQ(p.rt.expressionCount, limit + 1) << limit;
    }
}

// Whatever budget a run has, a condition on LEN of a name stops it at the very count past the
// budget, as every other expression does.
TEST(ZuvInterpreterRunTest, LengthOfANameInAConditionStopsAtTheBudget)
{
    expectStopsAtEveryBudget("c := 'abc'\nn := 0\nDO WHILE LEN(c) > 2 .AND. n < 3\n  n := n + 1\nENDDO\nRETURN n", "N:3");
}

// Whatever budget a run has, operations on names and literals given as arguments or operands
// stop it at the very count past the budget, between their operands as well.
TEST(ZuvInterpreterRunTest, OperationsOnNamesInArgumentsStopAtTheBudget)
{
    expectStopsAtEveryBudget("t := 0\nFOR i := 1 TO 3\n  s := STR(i * 1.17, 8, 2) + STR(i % 2, 2) + STR(i / 3, 9, 3)\n"
                             "  t := t + i * 2\nNEXT\nRETURN s + STR(t, 4)",
                             "C:    3.51 1    1.000  12");
}

// Whatever budget a run has, a name or a literal operated on with an operation on two of those
// stops it at the very count past the budget, between the two operations as well.
TEST(ZuvInterpreterRunTest, OperationsOnOperationsStopAtTheBudget)
{
    expectStopsAtEveryBudget("t := 0\nFOR i := 1 TO 3\n  t := t + i * 2\n  u := 7 - i % 2 + t * (i - 1)\nNEXT\n"
                             "RETURN STR(t + i * 0.5, 6, 1) + STR(u, 4)",
                             "C:  14.0  30");
}

// Whatever budget a run has, LEN of a name plus or minus a name or a number, given as an argument,
// stops it at the very count past the budget, at the length's two counts as well.
TEST(ZuvInterpreterRunTest, LengthsOperatedOnInArgumentsStopAtTheBudget)
{
    expectStopsAtEveryBudget("c := 'abcdef'\nFOR i := 1 TO 3\n  s := STR(LEN(c) - i, 3) + SPACE(LEN(c) * 2 - 10)\n"
                             "  c := c + 'x'\nNEXT\nRETURN s + '|'",
                             "C:  5      |");
}

// Whatever budget a run has, conditions comparing an operation on names or LEN of a name with a
// number stop it at the very count past the budget, before and after the operation.
TEST(ZuvInterpreterRunTest, OperationsAndLengthsComparedWithNumbersStopAtTheBudget)
{
    expectStopsAtEveryBudget("n := 0\nc := 'abcdef'\nFOR i := 1 TO 4\n  IF i % 2 == 0 .AND. LEN(c) > i\n    n := n + i\n"
                             "  ENDIF\n  c := IIF(i * 2 >= 4, c + 'x', c)\nNEXT\nRETURN n",
                             "N:6");
}

// Whatever budget a run has, a chain of additions (a text joined to a value, a text grown in place)
// stops it at the very count past the budget, inside its additions as well as after them.
TEST(ZuvInterpreterRunTest, ChainsOfAdditionsStopAtTheBudget)
{
    expectStopsAtEveryBudget("t := ''\nFOR i := 1 TO 3\n  s := STR(i, 2) + '-' + 'x' + LTRIM(STR(i))\n"
                             "  t := t + s + '|' + LTRIM(' ;')\nNEXT\nRETURN t + '.' + s + '!'",
                             "C: 1-x1|; 2-x2|; 3-x3|;. 3-x3!");
}

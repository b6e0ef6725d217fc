#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/interpreter/zuv_value_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace zuv;
using namespace zuv::test;

namespace {

#define kDbEvalUsage "\nSintaksa: DbEval(bBlok, [bFor], [bWhile], [nNext], [nRecord], [lRest])"

ZuvRecord fiveRows(int i)
{
    return row({{"N", n(std::to_string(i).c_str())}});
}

class ZuvBuiltinsTest : public ::testing::TestWithParam<ExprCase>
{};

TEST_P(ZuvBuiltinsTest, Answers)
{
    ZuvRuntime rt;
    rt.applicationRights = [] {
        return ZuvValue(row({{"apl", ZuvValue(u"RFe")}, {"readonly", ZuvValue(true)}, {"current", ZuvValue(u"R")}}));
    };
    EXPECT_EQ(eval(rt, GetParam().text), GetParam().expected) << GetParam().text;
}

const ExprCase kCases[] = {
    {"len('abc')", "N:3"},
    {"LEN({1, 2})", "N:2"},
    {"SPACE(0)", "C:"},
    {"SPACE(10001)", "ERR:SPACE: dužina van opsega\nSintaksa: Space(nDuzina)"},
    {"SPACE('x')", "ERR:Očekivan broj, dobijeno x\nSintaksa: Space(nDuzina)"},
    {"TRIM('a  ') == RTRIM('a  ')", "L:true"},
    {"ALLTRIM(' a' + CHR_TAB + ' ')", "ERR:Nepoznata promenljiva: CHR_TAB"},
    {"LTRIM('  a ')", "C:a "},
    {"LTRIM('         12')", "C:12"},
    {"LTRIM('    12')", "C:12"},
    {"LTRIM('        ')", "C:"},
    {"LTRIM(STR(12, 9)) + LTRIM('    x  ')", "C:12x  "},
    {"UPPER('čćšžđ')", "C:ČĆŠŽĐ"},
    {"LOWER(1)", "ERR:LOWER: neispravan tip parametra\nSintaksa: Lower(cTekst)"},
    {"EMPTY('  ')", "L:true"},
    {"VALTYPE({})", "C:A"},
    {"STR(3.14159, 8, 2)", "C:    3.14"},
    {"STR(-0.5)", "C:        -1"},
    {"STR(123456, 3)", "C:***"},
    {"STR('x', 0)", "ERR:STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    // number-to-text edge cases: signs, "*" fill, rounding of .5, extra decimals, big mantissas
    {"STR(-12.345, 8, 2)", "C:  -12.35"},
    {"STR(-12.345, 5, 2)", "C:*****"},
    {"STR(-12.345, 6, 2)", "C:-12.35"},
    {"STR(0.5)", "C:         1"},
    {"STR(2.5, 3)", "C:  3"},
    {"STR(-2.5, 3)", "C: -3"},
    {"STR(0.125, 6, 2)", "C:  0.13"},
    {"STR(-0.001, 6, 2)", "C:  0.00"},
    {"STR(1.5, 10, 5)", "C:   1.50000"},
    {"STR(7, 1)", "C:7"},
    {"STR(12, 1)", "C:*"},
    {"STR(1 / 3, 12, 3)", "C:       0.333"},
    {"STR(20 / 3, 40, 30)", "C:        6.666666666666666666666666666700"},
    {"STR(123456789012345678901234567890, 31)", "C: 123456789012345678901234567890"},
    {"STR(-9223372036854775808, 21)", "C: -9223372036854775808"},
    {"STR(99999999999999999999.995, 25, 2)", "C: 100000000000000000000.00"},
    {"STR(1.005, 6, 30)", "C:******"},
    {"STR(1.005, 40, 31)", "ERR:STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    // A width or decimals that are no whole number, or none given.
    {"STR(5, 6.7)", "ERR:Očekivan ceo broj\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    {"STR(2.5, 6, 1.9)", "ERR:Očekivan ceo broj\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    {"STR(5, '6')", "ERR:Očekivan broj, dobijeno 6\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    {"STR(7, NIL, 2)", "C:      7.00"},
    {"STR(1234567, 3)", "C:***"},
    {"ALLTRIM('')", "C:"},
    {"ALLTRIM('   ')", "C:"},
    {"ALLTRIM('  a b  ')", "C:a b"},
    {"ALLTRIM('ab')", "C:ab"},
    // Texts made by the call's arguments, cut in place: blanks of every count around the steps, and
    // other white space before them.
    {"ALLTRIM('ab' + SPACE(3))", "C:ab"},
    {"ALLTRIM('ab' + SPACE(4))", "C:ab"},
    {"ALLTRIM('ab' + SPACE(9))", "C:ab"},
    {"ALLTRIM('a  b' + SPACE(8))", "C:a  b"},
    {"ALLTRIM('a\t \r' + SPACE(6))", "C:a"},
    {"ALLTRIM(' a' + SPACE(5))", "C:a"},
    {"ALLTRIM('abcd' + 'efgh')", "C:abcdefgh"},
    {"ALLTRIM('ab' + SPACE(8))", "C:ab"},
    {"ALLTRIM('ab' + SPACE(16))", "C:ab"},
    {"ALLTRIM('a' + SPACE(7) + 'b' + SPACE(23))", "C:a       b"},
    {"ALLTRIM('abcdefghij' + SPACE(15)) + '|'", "C:abcdefghij|"},
    {"LEN(ALLTRIM('Stavka izvoza broj ' + STR(7, 6) + SPACE(15)))", "N:25"},
    {"LTRIM('')", "C:"},
    {"LTRIM('ab  ')", "C:ab  "},
    {"LTRIM(STR(-5))", "C:-5"},
    {"UPPER('')", "C:"},
    {"UPPER('ABC')", "C:ABC"},
    {"UPPER('ćevapi ß')", "C:ĆEVAPI SS"},
    {"UPPER('šljiva 12')", "C:ŠLJIVA 12"},
    {"MIN(1, 2)", "N:1"},
    {"MAX(1, 2)", "N:2"},
    {"ASCAN({1, 2, 3}, 2)", "N:2"},
    {"ASCAN({1, 2, 3}, '2')", "N:0"},
    {"ASCAN({}, )", "N:0"},
    {"ASCAN({1, 5}, {|x| x > 2})", "N:2"},
    {"AADD({}, 1)", "N:1"},
    {"AADD({})", "ERR:AADD: nedostaje parametar ili je indeks van opsega\nSintaksa: AAdd(aNiz, xVrednost)"},
    {"MEMVAR('nope')", "ERR:Nepoznata promenljiva: NOPE"},
    {"ISLICENSE()", "L:false"},
    {"ISLICENSE(.T.)", "L:true"},
    {"ISLICENSE('e')", "L:true"},
    {"ISLICENSE('o')", "L:false"},
    {"ISLICENSE('Q')", "L:false"},
    {"ISLICENSE(1, 2)", "ERR:isLicense: najviše jedan argument"},
    {"C2ASCII('~ivot @ {kola')", "C:čivot @ škola"},
    {"C2ASCII('@', .T.)", "C:Ž"},
    {"C2ASCII({'^', {'`'}})", "A:[Č, [ž]]"},
    {"C2ASCII(1)", "ERR:c2Ascii zahteva tekst ili niz"},
    {"C2ASCII('a', 1)", "ERR:c2Ascii: neispravni argumenti"},
    {"RETGRSIF('12345  ', {'1', '123', '12'})", "C:123"},
    {"RETGRSIF('12345', {'9', '8'})", "C:"},
    {"RETGRSIF('12', {{'12 ', 'x'}}, .T.)", "A:[12 , x]"},
    {"RETGRSIF('12', {1})", "ERR:RetGrSif: neispravan red grupe"},
    {"RETGRSIF(1, {})", "ERR:RetGrSif: očekivana šifra, niz grupa i logički izbor"},
    {"WORKSPACELIST()", "A:[]"},
    {"ALIAS()", "C:"},
    {"SELECT()", "N:0"},
    {"RECNO()", "ERR:Radna oblast nije otvorena: null"},
};

INSTANTIATE_TEST_SUITE_P(Functions, ZuvBuiltinsTest, ::testing::ValuesIn(kCases));

// The text a variable holds stays as it is when ALLTRIM answers a trimmed one.
TEST(ZuvBuiltinsTest2, AllTrimLeavesAVariablesTextAsItIs)
{
    ZuvRuntime rt;
    const QString program = QStringLiteral("x := 'ab' + SPACE(5)\ny := ALLTRIM(x)\nRETURN y + '|' + x + '|'");
    EXPECT_EQ(zuvDisplayText(rt.run(QStringLiteral("t"), {}, program)), QStringLiteral("ab|ab     |"));
}

TEST(ZuvBuiltinsTest2, IsLicenseNeedsRightsAndSetsReadOnlyFlag)
{
    ZuvRuntime rt;
    EXPECT_EQ(eval(rt, "ISLICENSE()"), "ERR:isLicense: nedostaje proverljiv kontekst prava");
    rt.applicationRights = [] {
        return ZuvValue(row({{"apl", ZuvValue(u"RFe")}, {"readonly", ZuvValue(true)}, {"current", ZuvValue(u"R")}}));
    };
    eval(rt, "ISLICENSE()");
    EXPECT_EQ(eval(rt, "_LIC_RO_"), "L:true");
}

struct AreaCase
{
    const char* program;
    const char* expected;
};

class ZuvAreaFunctionsTest : public ::testing::TestWithParam<AreaCase>
{};

TEST_P(ZuvAreaFunctionsTest, MovesThePointer)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("T"), {fiveRows(1), fiveRows(2), fiveRows(3), fiveRows(4), fiveRows(5)},
                row({{"N", n("0")}}));
    rt.openArea(QStringLiteral("EMPTYT"), {});
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(GetParam().program)); }),
              GetParam().expected)
        << GetParam().program;
}

const AreaCase kAreaCases[] = {
    {"DBGOTO(3)\nDBSKIP(-5)\nRETURN {RECNO(), BOF()}", "A:[1, true]"},
    {"DBGOTO(3)\nDBSKIP(10)\nRETURN {RECNO(), EOF(), N}", "A:[6, true, 0]"},
    {"DBGOTO(99)\nRETURN RECNO()", "N:6"},
    {"DBGOTO(0)", "ERR:P.CMD:1: DbGoto: neispravan broj\nSintaksa: DbGoto(nRed)"},
    {"SELECT EMPTYT\nDBGOBOTTOM()\nRETURN {RECNO(), BOF(), EOF()}", "A:[1, true, true]"},
    {"S := {}\nDBGOTO(4)\nDBEVAL({|| AADD(S, N)}, , , 2, , .T.)\nRETURN {S, RECNO()}", "A:[[4, 5], 6]"},
    {"S := {}\nDBEVAL({|| AADD(S, N)}, , , , 3)\nRETURN {S, RECNO()}", "A:[[3], 3]"},
    {"DBEVAL(1)", "ERR:P.CMD:1: DbEval: očekivan blok koda" kDbEvalUsage},
    {"DBEVAL({|| 1}, , , -1)", "ERR:P.CMD:1: DbEval: NEXT mora biti nenegativan" kDbEvalUsage},
    {"DBEVAL({|| 1}, , , , 0)", "ERR:P.CMD:1: DbEval: RECORD mora biti pozitivan" kDbEvalUsage},
    {"S := 0\nDBEVAL({|| S := S + N}, {|| N > 2}, {|| N < 5})\nRETURN S", "N:7"},
    {"DBGOTO(6)\n_REPL('N', 1)", "ERR:P.CMD:2: _Repl: nema reda"},
    {"_REPL('X', 1)", "ERR:P.CMD:1: _Repl: nepoznato polje X"},
    {"_REPL({{'n', {|| 42}}})\nRETURN N", "N:42"},
    {"RETURN CSELECT('$emptyt') .AND. ALIAS() == 'EMPTYT'", "L:true"},
    {"RETURN CSELECT(1)", "L:false"},
    {"RETURN {CSELECT('emptyt'), ALIAS(), CSELECT('nema'), ALIAS(), CSELECT('$T'), ALIAS(), CSELECT('$'), ALIAS()}",
     "A:[true, EMPTYT, false, EMPTYT, true, T, false, T]"},
    {"RETURN {SELECT('EMPTYT'), SELECT(), ALIAS(2)}", "A:[2, 1, EMPTYT]"},
    {"RETURN FIELD('t', 'n')", "N:1"},
    {"RETURN FIELD('t', 'x')", "ERR:P.CMD:1: Nedostaje polje X"},
    {"RETURN FIELD(7, 'x')", "ERR:P.CMD:1: Radna oblast nije otvorena: 7"},
    {"A_CLOSE()\nRETURN {WORKSPACELIST(), ALIAS()}", "A:[[EMPTYT], ]"},
    {"DBGOTO(2)\nS := 0\nRACUNALL({|| S := S + N})\nRETURN {S, RECNO()}", "ERR:P.CMD:3: Nepodržana funkcija: CBEVAL"},
    {"RETURN RECCOUNT()", "N:5"},
};

INSTANTIATE_TEST_SUITE_P(Areas, ZuvAreaFunctionsTest, ::testing::ValuesIn(kAreaCases));

TEST(ZuvDispatchTest, LookupIgnoresCaseAndUnknownKeepsSpelling)
{
    ZuvRuntime rt;
    EXPECT_EQ(attempt([&] { return rt.call(QStringLiteral("len"), {ZuvValue(u"abc")}); }), "N:3");
    EXPECT_EQ(attempt([&] { return rt.call(QStringLiteral("Foo"), {}); }), "ERR:Nepodržana funkcija: Foo");
    EXPECT_EQ(attempt([&] { return rt.call(QStringLiteral("lower"), {n("1")}); }),
              "ERR:lower: neispravan tip parametra\nSintaksa: Lower(cTekst)");
}

TEST(ZuvDispatchTest, RegistrationReplacesAndWrapsBuiltins)
{
    ZuvRuntime rt;
    ZuvFunction old = rt.function(QStringLiteral("LEN"));
    rt.registerFunction(QStringLiteral("len"), [old](ZuvRuntime& r, const ZuvArgs& a) {
        return ZuvValue(old(r, a).number() * ZuvNumber::fromInt(10));
    });
    EXPECT_EQ(eval(rt, "LEN('abc')"), "N:30");
}

TEST(ZuvDispatchTest, HandlerMessagesAreEnrichedOnlyOnce)
{
    ZuvRuntime rt;
    rt.registerFunction(QStringLiteral("SPACE"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError(QStringLiteral("mora biti broj\nSintaksa: moja"));
    });
    rt.registerFunction(QStringLiteral("MINE"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError(QStringLiteral("Očekivan ceo broj"));
    });
    EXPECT_EQ(eval(rt, "SPACE(1)"), "ERR:mora biti broj\nSintaksa: moja");
    EXPECT_EQ(eval(rt, "MINE(1)"), "ERR:Očekivan ceo broj");
}

TEST(ZuvDispatchTest, CancelledPassesEveryHandlerUnchanged)
{
    ZuvRuntime rt;
    rt.registerFunction(QStringLiteral("EVAL"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue { throw ZuvCancelled(); });
    EXPECT_THROW(rt.expression(QStringLiteral("EVAL(1)")), ZuvCancelled);
}

// Each of the functions put behind a wrapper of its own (a lambda that captures what it wraps).
template<size_t N>
void wrapFunctions(ZuvRuntime& rt, const char* const (&names)[N])
{
    for (const char* name : names) {
        const QString upper = QString::fromLatin1(name);
        ZuvFunction inner = rt.function(upper);
        rt.registerFunction(upper, [inner](ZuvRuntime& r, const ZuvArgs& a) { return inner(r, a); });
    }
}

// Handlers that capture nothing are called straight from the evaluator, the others through their
// wrapper: both must answer, fail and count alike.
TEST(ZuvDispatchTest, PlainAndWrappedHandlersAnswerFailAndCountAlike)
{
    const char* const wrapped[] = {"LEN", "SPACE", "LOWER", "STR", "AADD", "PADL", "SUBSTR", "EVAL", "MINE"};
    const auto plainMine = [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        if (a.integer(0) < 0)
            throw ZuvError(QStringLiteral("MINE: negativan broj"));
        return ZuvValue(a.number(0) * ZuvNumber::fromInt(2));
    };
    const char* const cases[] = {
        "LEN('abc') + LEN(SPACE(4))",
        "SPACE('x')",
        "SPACE(10001)",
        "LOWER(1)",
        "STR('x', 0)",
        "AADD({})",
        "PADL(STR(7), 5, 'ab')",
        "SUBSTR('dinara', 1, 3) + LOWER(PADL('X', 3))",
        "SUBSTR()",
        "EVAL({|x| LEN(x) + MINE(LEN(x))}, 'ab')",
        "EVAL({|x| MINE(x)}, 'ab')",
        "MINE(21) + MINE(MINE(1))",
        "MINE(-1)",
        "MINE()",
        "NOSUCH(1)",
        "LEN(NOSUCH(1))",
    };
    for (const char* text : cases) {
        ZuvRuntime plain;
        ZuvRuntime viaWrapper;
        const ZuvValueHelpers plainLibraries(plain);
        const ZuvValueHelpers wrappedLibraries(viaWrapper);
        plain.registerFunction(QStringLiteral("MINE"), plainMine);
        viaWrapper.registerFunction(QStringLiteral("MINE"), plainMine);
        wrapFunctions(viaWrapper, wrapped);
        const std::string expected = eval(viaWrapper, text);
        EXPECT_EQ(eval(plain, text), expected) << text;
        EXPECT_EQ(plain.expressionCount, viaWrapper.expressionCount) << text;
    }
}

// A call through a call site (generated code's) answers and fails alike whether the built-in is a
// plain function called directly or one behind a wrapper; the texts name the name as written.
TEST(ZuvDispatchTest, ACallSiteCallsPlainAndWrappedBuiltInsAlike)
{
    struct Case
    {
        const char* name;
        std::vector<ZuvValue> args;
    };
    const Case cases[] = {
        {"ValType", {ZuvValue(1)}},
        {"VALTYPE", {ZuvValue(QStringLiteral("x"))}},
        {"VALTYPE", {}},
        {"Max", {ZuvValue(3), ZuvValue(7)}},
        {"MAX", {ZuvValue(QStringLiteral("a")), ZuvValue(1)}},
        {"MAX", {ZuvValue(1)}},
        {"MAX", {}},
        {"NOSUCH", {ZuvValue(1)}},
    };
    const char* const wrapped[] = {"VALTYPE", "MAX"};
    const auto answer = [](ZuvRuntime& rt, ZuvCallSite& site, const Case& c, bool named) {
        try {
            const ZuvArgs args(c.args.data(), c.args.size());
            return show(named ? rt.call(site, QString::fromLatin1(c.name), args) : rt.call(site, args));
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    };
    for (const Case& c : cases) {
        ZuvRuntime plain;
        ZuvRuntime viaWrapper;
        wrapFunctions(viaWrapper, wrapped);
        for (const bool named : {true, false}) {
            ZuvCallSite plainSite(QString::fromLatin1(c.name));
            ZuvCallSite wrappedSite(QString::fromLatin1(c.name));
            const std::string expected = answer(viaWrapper, wrappedSite, c, named);
            EXPECT_EQ(answer(plain, plainSite, c, named), expected) << c.name;
            // Called again through the site it has resolved.
            EXPECT_EQ(answer(plain, plainSite, c, named), expected) << c.name;
        }
    }
    ZuvRuntime rt;
    ZuvCallSite max(QStringLiteral("Max"));
    const std::string missing = answer(rt, max, Case{"Max", {}}, true);
    EXPECT_EQ(missing, "ERR:Max: nedostaje parametar ili je indeks van opsega");
}

// MIN and MAX answer as the comparison decides, for every pair of operands: numbers (a tie gives
// the second), texts, dates, and the comparison's own errors.
TEST(ZuvDispatchTest, MinAndMaxPickAsTheComparisonPicks)
{
    ZuvRuntime rt;
    const ZuvValue values[] = {n("1"),          n("1.00"),         n("-2.5"),        n("0"),
                               ZuvValue(u"a"),  ZuvValue(u"a  "),  ZuvValue(u"B"),   ZuvValue(QDate(2024, 1, 31)),
                               ZuvValue(kZuvEmptyDate), ZuvValue(true), ZuvValue()};
    int compared = 0;
    for (const auto& [name, op] : {std::pair{"MIN", ZuvOp::Lt}, std::pair{"MAX", ZuvOp::Gt}}) {
        ZuvCallSite site(QString::fromLatin1(name));
        for (const ZuvValue& l : values) {
            for (const ZuvValue& r : values) {
                const ZuvValue args[] = {l, r};
                const std::string expected = attempt([&] { return zuvTruth(ZuvRuntime::binary(op, l, r)) ? l : r; });
                const std::string actual = attempt([&] { return (*rt.function(site))(rt, ZuvArgs(args, 2)); });
                EXPECT_EQ(actual, expected) << name << " " << show(l) << " " << show(r);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 2 * 11 * 11);
    EXPECT_EQ(eval(rt, "VALTYPE()") + eval(rt, "VALTYPE(NIL)") + eval(rt, "VALTYPE('x')") + eval(rt, "VALTYPE(1)"), "C:UC:UC:CC:N");
}

// A site's plain handler is the one function() finds, and follows every change of the functions:
// a handler of another kind or none answers null, and a site of another runtime is found anew.
TEST(ZuvDispatchTest, APlainFunctionIsTheRegisteredPlainHandlerOfItsSiteOrNull)
{
    ZuvRuntime rt;
    ZuvRuntime other;
    ZuvCallSite mine(QStringLiteral("Mine"));
    EXPECT_EQ(rt.plainFunction(mine), nullptr);
    const ZuvPlainFunction first = [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(1); };
    rt.registerFunction(QStringLiteral("MINE"), first);
    EXPECT_EQ(rt.plainFunction(mine), first);
    EXPECT_EQ(rt.plainFunction(mine), first); // through the site it has resolved
    int two = 2;                              // captured: a handler of another kind
    rt.registerFunction(QStringLiteral("MINE"), [two](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(two); });
    EXPECT_EQ(rt.plainFunction(mine), nullptr);
    EXPECT_NE(rt.function(mine), nullptr);
    const ZuvPlainFunction third = [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(3); };
    rt.registerFunction(QStringLiteral("MINE"), third);
    EXPECT_EQ(rt.plainFunction(mine), third);
    EXPECT_EQ(other.plainFunction(mine), nullptr);
    EXPECT_EQ(rt.plainFunction(mine), third);
    rt.unregisterFunction(QStringLiteral("MINE"));
    EXPECT_EQ(rt.plainFunction(mine), nullptr);
    ZuvCallSite len(QStringLiteral("len"));
    EXPECT_EQ(rt.plainFunction(len), rt.function(len)->target<ZuvValue (*)(ZuvRuntime&, const ZuvArgs&)>()
                                         ? *rt.function(len)->target<ZuvValue (*)(ZuvRuntime&, const ZuvArgs&)>()
                                         : nullptr);
}

// A plain handler is resolved once per node; whatever is registered under its name when the call
// runs is the one called, even when the handler itself replaced or removed it.
TEST(ZuvDispatchTest, PlainHandlersReplacedBetweenAndDuringCallsAreSeenAtTheNextCall)
{
    ZuvRuntime rt;
    rt.registerFunction(QStringLiteral("MINE"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(1); });
    rt.registerFunction(QStringLiteral("TWO"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.registerFunction(QStringLiteral("MINE"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(2); });
        return ZuvValue(0);
    });
    rt.registerFunction(QStringLiteral("WRAPPED"), [](ZuvRuntime& r, const ZuvArgs&) {
        int three = 3; // not const: the handler must capture it to stay a wrapped one
        r.registerFunction(QStringLiteral("MINE"), [three](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(three); });
        return ZuvValue(0);
    });
    rt.registerFunction(QStringLiteral("SELF"), [](ZuvRuntime& r, const ZuvArgs&) {
        // Replaces itself while it runs: this call answers as it began, the next one anew.
        r.registerFunction(QStringLiteral("SELF"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(20); });
        return ZuvValue(10);
    });
    rt.registerFunction(QStringLiteral("GONE"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.unregisterFunction(QStringLiteral("GONE"));
        return ZuvValue(7);
    });
    const ZuvValue result = rt.run(QStringLiteral("P.CMD"), {},
                                   QStringLiteral("s := ''\n"
                                                  "FOR i := 1 TO 3\n"
                                                  "  s := s + STR(MINE(), 1) + STR(SELF(), 3)\n"
                                                  "  IF i == 1\n"
                                                  "    TWO()\n"
                                                  "  ENDIF\n"
                                                  "  IF i == 2\n"
                                                  "    WRAPPED()\n"
                                                  "  ENDIF\n"
                                                  "NEXT\n"
                                                  "RETURN s + STR(GONE(), 2)\n"));
    EXPECT_EQ(show(result), "C:1 102 203 20 7");
    EXPECT_EQ(eval(rt, "GONE()"), "ERR:Nepodržana funkcija: GONE");
}

TEST(ZuvDispatchTest, PlainHandlersCountAgainstTheCallDepth)
{
    ZuvRuntime rt;
    rt.registerFunction(QStringLiteral("DEEP"), [](ZuvRuntime& r, const ZuvArgs& a) {
        const std::int64_t level = a.integer(0);
        if (level == 0)
            return ZuvValue(0);
        return r.expression(QStringLiteral("DEEP(") + QString::number(level - 1) + QLatin1Char(')'));
    });
    EXPECT_EQ(eval(rt, "DEEP(50)"), "N:0");
    EXPECT_EQ(eval(rt, "DEEP(100000)"), "ERR:Prevelika dubina poziva");
    // Every level was left: the next call starts at the bottom again.
    EXPECT_EQ(eval(rt, "DEEP(50)"), "N:0");
}

class YieldRecorder : public ZuvHost
{
public:
    std::vector<std::int64_t> at; // the expression count at each yield
    void yieldPoint(ZuvRuntime& rt) override { at.push_back(rt.expressionCount); }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
};

const char* const kConstantNames[] = {"LEN", "SPACE", "ALLTRIM", "UPPER", "LOWER", "LEFT", "RIGHT", "SUBSTR",
                                      "AT", "PADL", "PADR", "CHR", "ASC", "REPLICATE", "STR", "INT"};

// The standard libraries, with the constant functions behind wrappers of their own when asked:
// then every call of them is made as it comes.
void installLibraries(ZuvRuntime& rt, bool wrapped)
{
    const ZuvValueHelpers libraries(rt);
    if (wrapped)
        wrapFunctions(rt, kConstantNames);
}

// Each program run under each expression limit with its functions installed plainly and behind
// wrappers (install(rt, wrapped)): the answers, counts, steps and yields the same.
template<size_t N, typename Install>
void expectRunsAlikeUnderLimits(const char* const (&programs)[N], const std::vector<std::int64_t>& limits,
                                const Install& install)
{
    for (const char* program : programs) {
        for (const std::int64_t limit : limits) {
            std::string answers[2];
            std::int64_t counts[2];
            std::int64_t steps[2];
            std::vector<std::int64_t> yields[2];
            for (const bool wrapped : {false, true}) {
                ZuvRuntime rt;
                install(rt, wrapped);
                YieldRecorder host;
                rt.host = &host;
                rt.configureExecutionLimits(1000000, limit);
                answers[wrapped] = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(program)); });
                counts[wrapped] = rt.expressionCount;
                steps[wrapped] = rt.stepCount;
                yields[wrapped] = host.at;
            }
            EXPECT_EQ(answers[0], answers[1]) << program << " limit " << limit;
            EXPECT_EQ(counts[0], counts[1]) << program << " limit " << limit;
            EXPECT_EQ(steps[0], steps[1]) << program << " limit " << limit;
            EXPECT_EQ(yields[0], yields[1]) << program << " limit " << limit;
        }
    }
}

// Depths 0 to 402 of DEEP(depth), whose bottom level evaluates `bottom`, with the functions
// installed plainly and behind wrappers: the answers at each depth, plain first.
template<typename Install>
std::array<std::vector<std::string>, 2> answersAtEveryDepth(const char* setup, const char* bottom, const Install& install)
{
    std::array<std::vector<std::string>, 2> answers;
    for (const bool wrapped : {false, true}) {
        ZuvRuntime rt;
        install(rt, wrapped);
        const QString atBottom = QString::fromUtf8(bottom);
        rt.registerFunction(QStringLiteral("DEEP"), [atBottom](ZuvRuntime& r, const ZuvArgs& a) {
            const std::int64_t level = a.integer(0);
            if (level == 0)
                return r.expression(atBottom);
            return r.expression(QStringLiteral("DEEP(") + QString::number(level - 1) + QLatin1Char(')'));
        });
        for (int depth = 0; depth <= 402; ++depth) {
            answers[wrapped].push_back(attempt([&] {
                return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(setup) + QStringLiteral("RETURN DEEP(%1)").arg(depth));
            }));
        }
    }
    return answers;
}

// A call of a constant function on constants is made once and its value kept: no run may tell,
// whatever limits or watches it.
TEST(ZuvDispatchTest, KeptConstantCallsAnswerCountAndStopAsCallsMadeEachTime)
{
    const char* const programs[] = {
        "s := ''\nFOR i := 1 TO 150\n  s := s + UPPER(SUBSTR('dinara', 1, 3)) + CHR(13) + CHR(10) + STR(LEN(SPACE(i % 3)), 1)\nNEXT\nRETURN s",
        "n := 0\nFOR i := 1 TO 120\n  n := n + LEN(PADL(REPLICATE('ab', 3), 10)) + ASC(CHR(65)) + AT('c', LOWER('ABC'))\nNEXT\nRETURN n",
        "s := ''\nFOR i := 1 TO 5\n  s := s + CHR(300)\nNEXT\nRETURN s",
        "s := ''\nFOR i := 1 TO 100\n  s := LEFT(RIGHT(ALLTRIM('  abc  '), 2), 1) + IIF(i > 2, CHR(66), CHR(67)) + PADR(CHR(i % 2 + 65), 2)\nNEXT\nRETURN s",
        "a := {}\nFOR i := 1 TO 3\n  AADD(a, LEN(SPACE(4)))\nNEXT\nRETURN STR(LEN(a), 2) + STR(a[3], 2)",
        "n := 0\nFOR i := 1 TO 50\n  n := n + LEN(SPACE(256)) + LEN(REPLICATE('ab', 200)) + AT('b', REPLICATE('ab', 129))\nNEXT\nRETURN n",
        // Numbers formatted from literals and from a variable lent to STR and INT.
        "s := ''\nn := 7.25\nFOR i := 1 TO 80\n  s := LTRIM(STR(INT(9.75))) + STR(n, 6, 2) + STR(INT(n)) + STR(12.5, 1) + STR(INT(-n), 3)\nNEXT\nRETURN s + STR(n, 4, 1)",
        "FOR i := 1 TO 30\n  x := STR(INT(2.5), 10) + STR(1, 0)\nNEXT",
    };
    std::vector<std::int64_t> limits;
    for (std::int64_t limit = 1; limit <= 90; ++limit)
        limits.push_back(limit);
    for (std::int64_t limit : {500, 1023, 1024, 1025, 2047, 2048, 2049, 3000})
        limits.push_back(limit);
    limits.push_back(1000000000);
    expectRunsAlikeUnderLimits(programs, limits, installLibraries);
}

TEST(ZuvDispatchTest, KeptConstantCallsMeetTheCallDepthAsCallsMadeEachTime)
{
    // Calls nested at the bottom of a recursion, at every depth around the limit: a kept value
    // must fail where the calls themselves would have gone one level too deep.
    const auto answers = answersAtEveryDepth("", "LEN(UPPER(CHR(65))) + LEN(PADL(LOWER(CHR(66)), 3))", installLibraries);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].front(), "N:4");
    EXPECT_EQ(answers[0].back(), "ERR:P.CMD:1: Prevelika dubina poziva");
}

TEST(ZuvDispatchTest, AKeptConstantCallFollowsItsFunctionReplaced)
{
    ZuvRuntime rt;
    installLibraries(rt, false);
    rt.registerFunction(QStringLiteral("SWAP"), [](ZuvRuntime& r, const ZuvArgs& a) {
        if (a.integer(0) == 1)
            r.registerFunction(QStringLiteral("CHR"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(u"x"); });
        if (a.integer(0) == 2) {
            int kept = 7; // not const: the handler must capture it
            r.registerFunction(QStringLiteral("UPPER"), [kept](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QString::number(kept)); });
        }
        return ZuvValue(0);
    });
    const ZuvValue result = rt.run(QStringLiteral("P.CMD"), {},
                                   QStringLiteral("s := ''\n"
                                                  "FOR i := 1 TO 3\n"
                                                  "  s := s + UPPER(CHR(97)) + LOWER(CHR(66))\n"
                                                  "  SWAP(i)\n"
                                                  "NEXT\n"
                                                  "RETURN s"));
    EXPECT_EQ(show(result), "C:AbXx7x");
}

// Expression limits from 1 to `last`, around the first two yields, and one no run reaches.
std::vector<std::int64_t> limitsAroundChecks(std::int64_t last)
{
    std::vector<std::int64_t> limits;
    for (std::int64_t limit = 1; limit <= last; ++limit)
        limits.push_back(limit);
    for (std::int64_t limit : {1023, 1024, 1025, 2047, 2048, 2049})
        limits.push_back(limit);
    limits.push_back(1000000000);
    return limits;
}

// The standard libraries, with LTRIM, ALLTRIM and STR behind wrappers of their own when asked.
void installTrims(ZuvRuntime& rt, bool wrapped)
{
    const char* const names[] = {"LTRIM", "ALLTRIM", "STR"};
    installLibraries(rt, false);
    if (wrapped)
        wrapFunctions(rt, names);
}

// LTRIM and ALLTRIM of STR's text are worked out at once while the three are the built-ins: no run
// may tell them from the two calls made one after the other (behind wrappers, they are).
TEST(ZuvDispatchTest, TrimmedNumbersAnswerCountAndStopAsTheTwoCallsMade)
{
    const char* const programs[] = {
        "s := ''\nFOR i := 1 TO 60\n  n := i * 1.17 - 30\n  s := s + LTRIM(STR(n, 9, 2)) + '|' + ALLTRIM(STR(i / 3, 12, 3)) + LTRIM(STR(i))"
        " + ALLTRIM(STR(-i)) + LTRIM(STR(n, 3)) + LTRIM(STR(INT(n))) + ALLTRIM(STR(n * 0, 5, 1))\nNEXT\nRETURN s",
        // Widths too small (stars), a quotient held in place, mantissas past 64 bits, more places than given.
        "s := ''\nbig := 123456789012345678901234567890\nFOR i := 1 TO 20\n  q := i / 7\n  s := s + LTRIM(STR(q * 1000, 3))"
        " + ALLTRIM(STR(q, 20, 15)) + LTRIM(STR(big * i, 40)) + LTRIM(STR(-big, 10)) + ALLTRIM(STR(q, 30, 40))\nNEXT\nRETURN s",
        // STR's failures through the trims, with the width or the number from a variable.
        "w := 0\nRETURN LTRIM(STR(7, w))",
        "w := 1025\nRETURN ALLTRIM(STR(7, w, 2))",
        "x := 'abc'\nRETURN LTRIM(STR(x))",
        "d := 31\nRETURN LTRIM(STR(1, 10, d))",
        // STR of a call, and trims of other calls.
        "s := ''\nFOR i := 1 TO 40\n  s := LTRIM(STR(LEN(s) + i)) + ALLTRIM(PADL(STR(i), 12)) + LTRIM(UPPER(STR(i)))\nNEXT\nRETURN s",
        // Literal numbers, widths and places, nil ones, too many arguments, a chosen number, a
        // width from a name, private and unknown names.
        "s := ''\nFOR i := 1 TO 30\n  s := s + LTRIM(STR(5)) + ALLTRIM(STR(-2.5, 6, 1)) + LTRIM(STR(i, NIL, 2)) + ALLTRIM(STR(i, 4, NIL))"
        " + LTRIM(STR(i, 5, 1, 9)) + ALLTRIM(STR(IIF(i % 2 == 0, i, -i), 4)) + LTRIM(STR(i, i % 7 + 3))\nNEXT\nRETURN s",
        "PRIVATE p := 12.5\ns := ''\nFOR i := 1 TO 30\n  s := s + LTRIM(STR(p, 8, 2)) + ALLTRIM(STR(p * i))\nNEXT\nRETURN s",
        "RETURN LTRIM(STR(7, 0))",
        "RETURN ALLTRIM(STR(7, 5, 31))",
        "RETURN LTRIM(STR('abc', 5))",
        "RETURN LTRIM(STR(7, 'x'))",
        "RETURN LTRIM(STR(7, 4.5))",
        "RETURN LTRIM(STR(nowhere, 4))",
        "s := 'ab'\nFOR i := 1 TO 30\n  s := s + LTRIM(STR(LEN(s), 4)) + ALLTRIM(STR(i))\nNEXT\nRETURN LTRIM(STR(LEN(s) + 'a', 4))",
        "s := 'ab'\nFOR i := 1 TO 30\n  s := s + ALLTRIM(STR(LEN(s) * 2, 6, 1))\nNEXT\nRETURN ALLTRIM(STR(SUBSTR(5, 1), 4))",
        "RETURN LTRIM(STR())",
    };
    expectRunsAlikeUnderLimits(programs, limitsAroundChecks(120), installTrims);
    ZuvRuntime rt;
    installLibraries(rt, false);
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("n := -1234.5\nRETURN '[' + LTRIM(STR(n, 12, 2)) + ']' + ALLTRIM(STR(n, 4))")); }),
              "C:[-1234.50]****");
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("w := 0\nRETURN LTRIM(STR(7, w))")); }),
              "ERR:P.CMD:2: STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])");
}

TEST(ZuvDispatchTest, TrimmedNumbersMeetTheCallDepthAsTheTwoCallsMade)
{
    const auto answers = answersAtEveryDepth("level := 3\n", "LTRIM(STR(level)) + ALLTRIM(STR(level * 2, 5))", installTrims);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].front(), "C:36");
    EXPECT_EQ(answers[0].back(), "ERR:P.CMD:2: Prevelika dubina poziva");
}

// The standard libraries, with LEFT and RIGHT behind wrappers of their own when asked, and
// CUT(text, n), which runs a program cutting its parameter by LEFT into itself.
void installTextParts(ZuvRuntime& rt, bool wrapped)
{
    const char* const names[] = {"LEFT", "RIGHT"};
    installLibraries(rt, false);
    if (wrapped)
        wrapFunctions(rt, names);
    rt.registerFunction(QStringLiteral("CUT"), [](ZuvRuntime& r, const ZuvArgs& a) {
        return r.run(QStringLiteral("CUT.CMD"), {a.at(0), a.at(1)}, QStringLiteral("PARAM c, n\nc := LEFT(c, n)\nRETURN c"));
    });
}

// A variable's text cut by LEFT into the same variable (c := LEFT(c, n)) is cut where it lies, and
// LEFT and RIGHT of a name in a chain are read where the variable holds them, while they are the
// library's: no run may tell them from the calls made (behind wrappers, they are).
TEST(ZuvDispatchTest, TextPartsOfNamesAnswerCountAndStopAsTheCallsMade)
{
    const char* const programs[] = {
        "c := '1234567'\nFOR i := 1 TO 40\n  c := c + '123'\n  c := LEFT(c, LEN(c) - 3)\nNEXT\nRETURN c",
        "RETURN F(1234567.891)\n\nFUNCTION F(n)\nLOCAL c := LTRIM(STR(INT(n))), r := ''\nDO WHILE LEN(c) > 3\n"
        "  r := '.' + RIGHT(c, 3) + r\n  c := LEFT(c, LEN(c) - 3)\nENDDO\nRETURN c + r",
        // A text another variable shares, counts past either end, a count with decimals, from a
        // variable, of another type, unknown, a cut text of one unit.
        "c := 'abcdef'\nd := c\nc := LEFT(c, 2)\nRETURN c + '|' + d",
        "c := 'abcdef'\nc := LEFT(c, 0)\nd := 'abc'\nd := LEFT(d, 9)\ne := 'abcd'\ne := LEFT(e, 2.7)\nf := 'xyz'\n"
        "f := LEFT(f, -1)\ng := 'xy'\ng := LEFT(g, 1)\nRETURN '[' + c + '|' + d + '|' + e + '|' + f + '|' + g + ']'",
        "n := 2\ns := ''\nFOR i := 1 TO 30\n  c := 'abcdef'\n  c := LEFT(c, n + i % 3)\n  s := s + c\nNEXT\nRETURN s",
        "c := 5\nc := LEFT(c, 2)\nRETURN c",
        "c := 'abc'\nc := LEFT(c, 'x')\nRETURN c",
        "c := 'abc'\nc := LEFT(c, nowhere)\nRETURN c",
        "c := 'abc'\nc := LEFT(c)\nRETURN c",
        "PRIVATE c := 'abcdef'\nRETURN G() + c\n\nFUNCTION G()\nc := LEFT(c, 4)\nRETURN c",
        // LEFT and RIGHT of names as parts of chains: read in place, appended to their own
        // variable, before a part that changes the variable, beside numbers, failing.
        "c := 'abcdefgh'\ns := ''\nFOR i := 1 TO 30\n  s := '.' + RIGHT(c, 3) + LEFT(c, i % 4) + s\nNEXT\nRETURN s",
        "s := 'abcdef'\nFOR i := 1 TO 20\n  s := s + RIGHT(s, 2) + LEFT(s, 1)\nNEXT\nRETURN s",
        "c := 'abcdef'\nRETURN '<' + RIGHT(c, 2) + CHG() + LEFT(c, 1) + '>'\n\nFUNCTION CHG()\nc := 'zz'\nRETURN c",
        "c := 'abcdef'\nRETURN c + RIGHT(c, 2.5) + LEFT(c, 7) + RIGHT(c, 0) + LEFT(c, -2) + RIGHT(c, 1)",
        "c := 'abc'\nRETURN 1 + RIGHT(c, 2)",
        "c := 'abc'\nRETURN 'x' + RIGHT(c, 2) + LEFT(c, 2) + 5",
        "c := 'abc'\nd := DATE()\nRETURN 'x' + RIGHT(c, 2) + d",
        "c := 'abc'\nRETURN 'x' + RIGHT(c, 'q') + 'y'",
        "c := 7\nRETURN 'x' + LEFT(c, 1) + 'y'",
    };
    expectRunsAlikeUnderLimits(programs, limitsAroundChecks(100), installTextParts);
    ZuvRuntime rt;
    installTextParts(rt, false);
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("c := 'abcdef'\nd := c\nc := LEFT(c, 2)\nRETURN c + '|' + d")); }),
              "C:ab|abcdef");
    EXPECT_EQ(attempt([&] {
                  return rt.run(QStringLiteral("P.CMD"), {},
                                QStringLiteral("c := 'abcdef'\nRETURN '<' + RIGHT(c, 2) + CHG() + LEFT(c, 1) + '>'\n\nFUNCTION CHG()\nc := 'zz'\nRETURN c"));
              }),
              "C:<efzzz>");
}

// A text cut or read in place is the variable's alone: whatever else holds it (an array, a called
// function's parameter, the caller's variable a PRIVATE of the same name hides, a variable it was
// copied to and that grows, a join made of a part read in place) keeps the text it had, with the
// library's functions as behind wrappers.
TEST(ZuvDispatchTest, TextPartsOfNamesLeaveEveryOtherHolderOfTheTextAsItWas)
{
    const struct
    {
        const char* program;
        const char* answer;
    } cases[] = {
        // Each statement runs more than once: the first run of a call resolves it, the later ones
        // go the short way.
        {"s := ''\nFOR i := 1 TO 3\n  c := 'abcdef' + STR(i, 1)\n  a := {c}\n  c := LEFT(c, 2)\n"
         "  s := s + c + '|' + a[1] + ';'\nNEXT\nRETURN s",
         "C:ab|abcdef1;ab|abcdef2;ab|abcdef3;"},
        {"s := ''\nFOR i := 1 TO 3\n  c := 'abcdef' + STR(i, 1)\n  s := s + CUTP(c) + '|' + c + ';'\nNEXT\nRETURN s\n\n"
         "FUNCTION CUTP(p)\np := LEFT(p, 2)\nRETURN p",
         "C:ab|abcdef1;ab|abcdef2;ab|abcdef3;"},
        {"s := ''\nFOR i := 1 TO 3\n  c := 'abcdef' + STR(i, 1)\n  s := s + H() + '|' + c + ';'\nNEXT\nRETURN s\n\n"
         "FUNCTION H()\nPRIVATE c := 'uvwxy' + STR(i, 1)\nc := LEFT(c, 3)\nRETURN '.' + RIGHT(c, 2) + c",
         "C:.vwuvw|abcdef1;.vwuvw|abcdef2;.vwuvw|abcdef3;"},
        {"s := ''\nFOR i := 1 TO 3\n  t := 'abcdef' + STR(i, 1)\n  c := t\n  t := t + RIGHT(c, 2)\n  c := LEFT(c, 1)\n"
         "  s := s + t + '|' + c + ';'\nNEXT\nRETURN s",
         "C:abcdef1f1|a;abcdef2f2|a;abcdef3f3|a;"},
        {"s := ''\nFOR i := 1 TO 3\n  c := 'abcdef' + STR(i, 1)\n  r := '' + RIGHT(c, 3) + ''\n  c := LEFT(c, 2)\n"
         "  c := c + 'zzzz'\n  s := s + r + '|' + c + ';'\nNEXT\nRETURN s",
         "C:ef1|abzzzz;ef2|abzzzz;ef3|abzzzz;"},
        {"s := ''\nFOR i := 1 TO 3\n  s := s + F(i) + ';'\nNEXT\nRETURN s\n\nFUNCTION F(n)\n"
         "LOCAL c := 'abcdef' + STR(n, 1), r := '<' + RIGHT(c, 2)\nc := LEFT(c, 1)\nc := c + 'xyz'\nRETURN r + c",
         "C:<f1axyz;<f2axyz;<f3axyz;"},
    };
    for (const bool wrapped : {false, true}) {
        for (const auto& c : cases) {
            ZuvRuntime rt;
            installTextParts(rt, wrapped);
            EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(c.program)); }), c.answer)
                << c.program << (wrapped ? " (wrapped)" : "");
        }
    }
}

TEST(ZuvDispatchTest, TextPartsOfNamesMeetTheCallDepthAsTheCallsMade)
{
    const auto answers = answersAtEveryDepth("c := 'uvw'\n", "CUT('abcdef', 4) + CUT('xyz', 2) + RIGHT(c, 2)", installTextParts);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].front(), "C:abcdxyvw");
    EXPECT_EQ(answers[0].back(), "ERR:P.CMD:2: Prevelika dubina poziva");
}

// The trim or STR replaced (by a handler, or by a program's own FUNCTION) is called from then on,
// also when it is replaced while STR's arguments are evaluated.
TEST(ZuvDispatchTest, TrimmedNumbersFollowTheirFunctionsReplaced)
{
    ZuvRuntime rt;
    installLibraries(rt, false);
    rt.registerFunction(QStringLiteral("SWAP"), [](ZuvRuntime& r, const ZuvArgs& a) {
        if (a.integer(0) == 2)
            r.registerFunction(QStringLiteral("LTRIM"), [](ZuvRuntime&, const ZuvArgs& b) { return ZuvValue(QStringLiteral("<") + b.text(0) + QStringLiteral(">")); });
        if (a.integer(0) == 3)
            r.registerFunction(QStringLiteral("STR"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(u"  s"); });
        return a.at(0);
    });
    const ZuvValue result = rt.run(QStringLiteral("P.CMD"), {},
                                   QStringLiteral("s := ''\n"
                                                  "FOR i := 1 TO 4\n"
                                                  "  s := s + LTRIM(STR(SWAP(i), 3)) + '|'\n"
                                                  "NEXT\n"
                                                  "RETURN s"));
    EXPECT_EQ(show(result), "C:1|<  2>|<  s>|<  s>|");

    ZuvRuntime own;
    installLibraries(own, false);
    const ZuvValue mine = own.run(QStringLiteral("Q.CMD"), {},
                                  QStringLiteral("s := ALLTRIM(STR(5, 4))\n"
                                                 "RETURN s + ALLTRIM(STR(6, 4)) + FMT()\n"
                                                 "FUNCTION ALLTRIM(c)\n"
                                                 "RETURN '{' + c + '}'\n"
                                                 "FUNCTION FMT()\n"
                                                 "RETURN ALLTRIM(STR(7, 2))\n"));
    EXPECT_EQ(show(mine), "C:{   5}{   6}{ 7}");
    EXPECT_EQ(attempt([&] { return own.run(QStringLiteral("R.CMD"), {}, QStringLiteral("n := 8\nRETURN ALLTRIM(STR(n, 4))")); }), "C:8");
}

TEST(ZuvDispatchTest, InitialVariablesAreNormalized)
{
    ZuvRuntime rt({}, QVariantMap{{QStringLiteral("firma"), 5}});
    EXPECT_EQ(eval(rt, "FIRMA"), "N:5");
}

TEST(ZuvAreasTest, NumbersSelectionAndLookupOrder)
{
    ZuvRuntime rt({}, {{QStringLiteral("CENA"), n("3")}});
    EXPECT_EQ(eval(rt, "CENA"), "N:3");
    rt.openArea(QStringLiteral("a"), {row({{"cena", n("2")}})});
    rt.openArea(QStringLiteral("B"), {});
    rt.openArea(QStringLiteral("C"), {});
    EXPECT_EQ(eval(rt, "CENA"), "N:2");
    rt.setCurrentRow(row({{"CENA", n("1")}}));
    EXPECT_EQ(eval(rt, "CENA"), "N:1");
    rt.close(ZuvValue(u"B"));
    rt.openArea(QStringLiteral("D"), {});
    EXPECT_EQ(rt.area(ZuvValue(u"D")).areaNumber, 2);
    EXPECT_EQ(attempt([&] { rt.openArea(QStringLiteral("d"), {}); return ZuvValue(); }), "ERR:Alias je već otvoren: D");
    EXPECT_EQ(attempt([&] { return ZuvValue(rt.areaName(n("5"))); }), "ERR:Radna oblast nije otvorena: 5");
    EXPECT_EQ(attempt([&] { return ZuvValue(rt.areaName(n("1.5"))); }), "ERR:Očekivan ceo broj");
    EXPECT_EQ(attempt([&] { return ZuvValue(rt.areaName(ZuvValue(u"c"))); }), "C:C");
}

// The selected area is served without a lookup: it must follow every open, select and close.
TEST(ZuvAreasTest, TheSelectedAreaFollowsOpenSelectAndClose)
{
    ZuvRuntime rt;
    EXPECT_EQ(attempt([&] { return ZuvValue(zuvInt(rt.area().areaNumber)); }), "ERR:Radna oblast nije otvorena: null");
    rt.openArea(QStringLiteral("A"), {});
    rt.openArea(QStringLiteral("B"), {});
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"A")));
    rt.setCurrentRow(row({{"X", n("1")}}));
    rt.select(ZuvValue(u"b"));
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"B")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("B"));
    EXPECT_EQ(rt.currentRow(), nullptr);
    // A name not open fails and leaves the selection; a number selects by area number.
    EXPECT_EQ(attempt([&] { return ZuvValue(rt.select(ZuvValue(u"nema"))); }), "ERR:Radna oblast nije otvorena: nema");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("B"));
    rt.select(n("1"));
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"A")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("A"));
    rt.select(ZuvValue(u"B"));
    rt.close(ZuvValue(u"A"));
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"B")));
    rt.close(ZuvValue(u"B"));
    EXPECT_EQ(attempt([&] { return ZuvValue(zuvInt(rt.area().areaNumber)); }), "ERR:Radna oblast nije otvorena: null");
    // A new area under the closed alias is a new area, and becomes the selected one.
    rt.openArea(QStringLiteral("B"), {row({{"X", n("7")}})});
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"B")));
    EXPECT_EQ(rt.area().rowCount(), 1);
}

TEST(ZuvAreasTest, SelectAndCloseIfOpenTellWhetherTheAliasWasOpen)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("A"), {});
    rt.openArea(QStringLiteral("B"), {});
    rt.setCurrentRow(row({{"X", n("1")}}));
    EXPECT_FALSE(rt.selectIfOpen(QStringLiteral("NEMA")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("A"));
    EXPECT_NE(rt.currentRow(), nullptr);
    EXPECT_TRUE(rt.selectIfOpen(QStringLiteral("b")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("B"));
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"B")));
    EXPECT_EQ(rt.currentRow(), nullptr);
    EXPECT_FALSE(rt.closeIfOpen(QStringLiteral("NEMA")));
    EXPECT_TRUE(rt.closeIfOpen(QStringLiteral("a")));
    EXPECT_FALSE(rt.hasArea(QStringLiteral("A")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("B"));
    EXPECT_TRUE(rt.closeIfOpen(QStringLiteral("B")));
    EXPECT_FALSE(rt.selectedAlias().has_value());
    EXPECT_EQ(attempt([&] { return ZuvValue(zuvInt(rt.area().areaNumber)); }), "ERR:Radna oblast nije otvorena: null");
    EXPECT_EQ(attempt([&] { rt.close(ZuvValue(u"B")); return ZuvValue(); }), "ERR:Radna oblast nije otvorena: B");
}

// A selection by an alias text saved from an earlier one, as callers restore what was selected:
// the area open under that alias now answers, whether it is the same area, one re-opened under the
// alias since, or none.
TEST(ZuvAreasTest, ASavedAliasSelectsTheAreaOpenUnderItNow)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("A"), {row({{"X", n("1")}})});
    rt.openArea(QStringLiteral("B"), {row({{"X", n("2")}})});
    ASSERT_TRUE(rt.selectIfOpen(QStringLiteral("b")));
    const QString savedB = *rt.selectedAlias();
    EXPECT_EQ(savedB, QStringLiteral("B"));
    ASSERT_TRUE(rt.selectIfOpen(QStringLiteral("A")));
    const QString savedA = *rt.selectedAlias();

    EXPECT_TRUE(rt.selectIfOpen(savedB));
    EXPECT_EQ(eval(rt, "X"), "N:2");
    EXPECT_TRUE(rt.selectIfOpen(savedB)) << "the selected area again";
    rt.setCurrentRow(row({{"X", n("9")}}));
    EXPECT_EQ(eval(rt, "X"), "N:9");
    EXPECT_TRUE(rt.selectIfOpen(savedB));
    EXPECT_EQ(rt.currentRow(), nullptr);
    EXPECT_EQ(eval(rt, "X"), "N:2");

    // B closed and opened again, with other rows, while A is selected.
    rt.select(ZuvValue(savedA));
    rt.close(ZuvValue(u"B"));
    EXPECT_FALSE(rt.selectIfOpen(savedB));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("A"));
    rt.openArea(QStringLiteral("b"), {row({{"X", n("3")}})});
    EXPECT_TRUE(rt.selectIfOpen(savedB));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("B"));
    EXPECT_EQ(&rt.area(), &rt.area(ZuvValue(u"B")));
    EXPECT_EQ(eval(rt, "X"), "N:3");
    EXPECT_TRUE(rt.selectIfOpen(savedA));
    EXPECT_EQ(eval(rt, "X"), "N:1");
    // Re-opened under the very text saved, after the selected area itself was closed.
    rt.close(ZuvValue(savedA));
    EXPECT_FALSE(rt.selectedAlias().has_value());
    rt.openArea(savedA, {row({{"X", n("4")}})});
    EXPECT_TRUE(rt.selectIfOpen(QStringLiteral("a")));
    EXPECT_EQ(eval(rt, "X"), "N:4");
    EXPECT_FALSE(rt.selectIfOpen(QStringLiteral("C")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("A"));
}

TEST(ZuvAreasTest, EmptyAreaReadsDefaultsThenVariables)
{
    ZuvRuntime rt({}, {{QStringLiteral("OTHER"), n("9")}});
    rt.openArea(QStringLiteral("E"), {}, row({{"NAZIV", ZuvValue(u"")}}));
    EXPECT_TRUE(rt.area().bof);
    EXPECT_TRUE(rt.area().eof());
    EXPECT_EQ(eval(rt, "NAZIV"), "C:");
    EXPECT_EQ(eval(rt, "OTHER"), "N:9");
}

TEST(ZuvAreasTest, DeferredAreaLoadsOnceAndAppends)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("A"), {row({{"X", n("1")}})});
    rt.openArea(QStringLiteral("B"), {row({{"Y", n("1")}})});
    int loads = 0;
    rt.deferArea(ZuvValue(u"b"), [&] {
        ++loads;
        return std::vector<ZuvRecord>{row({{"y", n("2")}})};
    });
    EXPECT_EQ(eval(rt, "FIELD('b', 'Y')"), "N:1");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(rt.area(ZuvValue(u"B")).rowCount(), 2);
    EXPECT_EQ(eval(rt, "B->Y"), "N:1");
    EXPECT_EQ(loads, 1);
}

// Whether the selected area still waits for its rows: only a deferred area not yet loaded, and
// never while nothing is selected or no area waits at all.
TEST(ZuvAreasTest, TheSelectedAreaNeedsLoadingOnlyWhileItsRowsWait)
{
    ZuvRuntime rt;
    EXPECT_FALSE(rt.selectedNeedsLoading());
    rt.openArea(QStringLiteral("A"), {row({{"X", n("1")}})});
    rt.openArea(QStringLiteral("B"), {});
    rt.select(ZuvValue(u"A"));
    EXPECT_FALSE(rt.selectedNeedsLoading());
    rt.deferArea(ZuvValue(u"b"), [] { return std::vector<ZuvRecord>{row({{"Y", n("2")}})}; });
    EXPECT_FALSE(rt.selectedNeedsLoading()) << "another area waits";
    rt.select(ZuvValue(u"B"));
    EXPECT_TRUE(rt.selectedNeedsLoading());
    EXPECT_EQ(eval(rt, "Y"), "N:2");
    EXPECT_FALSE(rt.selectedNeedsLoading());
}

// Chains and appends of texts while the selected area waits for its rows: its fields are read
// (and its rows loaded) where the chain comes to them, and the names around them are read as
// they are then, however the parts that follow might change them.
TEST(ZuvAreasTest, ChainsOfTextsReadAWaitingAreasFieldsWhereTheyComeToThem)
{
    const struct
    {
        const char* program;
        const char* expected;
    } cases[] = {
        {"s := 'a'\nt := 'b'\nRETURN s + '-' + NAZIV + t + UPPER('x') + s", "C:a-poljebXa"},
        {"s := 'a'\nFOR i := 1 TO 2\n  s := s + NAZIV + '.' + SPACE(1)\nNEXT\nRETURN s + STR(LEN(s), 3)",
         "C:apolje. polje.  15"},
        {"s := 'a'\nt := s + UPPER('q') + s + NAZIV\nRETURN t + '|' + s", "C:aQapolje|a"},
        {"RETURN 'x' + UPPER('a') + NAZIV + SPACE(2) + UPPER('b')", "C:xApolje  B"},
    };
    for (const auto& c : cases) {
        ZuvRuntime rt;
        rt.openArea(QStringLiteral("B"), {});
        int loads = 0;
        rt.deferArea(ZuvValue(u"b"), [&] {
            ++loads;
            return std::vector<ZuvRecord>{row({{"NAZIV", ZuvValue(u"polje")}})};
        });
        rt.select(ZuvValue(u"B"));
        EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(c.program)); }), c.expected)
            << c.program;
        EXPECT_EQ(loads, 1) << c.program;
    }
}

TEST(ZuvAreasTest, FailedLoadKeepsWaitingAndReplacedAreaIsNoticed)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("A"), {});
    int calls = 0;
    rt.deferArea(ZuvValue(u"A"), [&]() -> std::vector<ZuvRecord> {
        if (++calls == 1)
            throw ZuvError(QStringLiteral("mreža"));
        return {row({{"X", n("1")}})};
    });
    EXPECT_EQ(eval(rt, "1"), "N:1"); // no name read: nothing loaded
    EXPECT_EQ(eval(rt, "X"), "ERR:mreža");
    EXPECT_EQ(eval(rt, "X"), "N:1");
    EXPECT_EQ(calls, 2);

    rt.openArea(QStringLiteral("R"), {});
    rt.deferArea(ZuvValue(u"R"), [&] {
        rt.close(ZuvValue(u"R"));
        rt.openArea(QStringLiteral("R"), {});
        return std::vector<ZuvRecord>{};
    });
    EXPECT_EQ(attempt([&] { rt.ensureArea(ZuvValue(u"R")); return ZuvValue(); }), "ERR:Alias promenjen tokom čitanja: R");
}

} // namespace

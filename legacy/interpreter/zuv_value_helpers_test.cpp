/*
 * Runs expressions through the interpreter and compares the outcome with an expected string whose
 * prefix gives the kind of value, such as "C:" for text or "N:" for a number. Failures are
 * compared the same way, as "ERR:" plus the message, so a test can expect an error without
 * catching it. A table covers what can be checked from one expression alone. Separate tests
 * prepare the runtime first, with an open area, execution limits or a registered function, because
 * the result depends on that state. The tests build their own environment, so no variables, areas
 * or functions pass from one to another.
 */
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// A runtime with the library installed and a fixed time zone. The zone is pinned because ADATETIME
// converts to the runtime's local time: 08:15:30+00:00 must give 10:15:30 in May and 09:15:30 in
// January whatever machine runs the test.
struct Env
{
    // Must stay declared before helpers: members are built in declaration order and destroyed in
    // reverse, and helpers is constructed from this runtime.
    ZuvRuntime rt;
    ZuvValueHelpers helpers{rt};
    Env() { rt.timeZone = QTimeZone("Europe/Belgrade"); }
};

class ZuvValueHelpersTest : public ::testing::TestWithParam<ExprCase>
{};

// Each row gets a new Env, so an assignment such as a := {1} in one expression can't be seen by
// the next.
TEST_P(ZuvValueHelpersTest, Answers)
{
    Env env;
    // The expression is streamed into the message because the generated test name carries only the
    // row's index.
    EXPECT_EQ(eval(env.rt, GetParam().text), GetParam().expected) << GetParam().text;
}

// Some rows differ only in the type of the argument. BRSL(1234.56) rounds the number to 1235 whole
// dinars, while BRSL('1234.56') keeps 1234 and appends 56/100. In ADATETIME, 23:30 at +01:00 is
// 22:30 UTC, which is 00:30 at Belgrade's summer offset of +02:00, so the date moves on a day; a
// stamp without an offset keeps its time. TIME2SEC('01:02:05') is 3600 + 120 + 5 = 3725. A_ADD(a,
// a) pins that appending an array to itself stops after its original elements.
const ExprCase kCases[] = {
    {"X2C(12.5)", "C:13"},
    {"X2C(12.5, , , , , , 2)", "C:12.50"},
    {"X2C(12.5, , .F.)", "C:        13"},
    {"X2C(NIL)", "C:"},
    {"X2C(.T.)", "C:.T."},
    {"X2C({1, 'a'})", "C:< 1, a >"},
    {"X2C({1, 'a'}, '\"')", "C:{\"1\", \"a\"}"},
    {"X2C({})", "C:<  >"},
    {"X2C({'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'})", "C:< 1..2 >"},
    {"X2C('ab  ', , , 6, .T.)", "C:ab    "},
    {"X2C({|| 1})", "C:Block"},
    // A total in the result INI: no decimals, halves away from zero, ten stars past ten places.
    {"X2C(1234.56)", "C:1235"},
    {"X2C(1234.49)", "C:1234"},
    {"X2C(-1234.5)", "C:-1235"},
    {"X2C(12345678901)", "C:**********"},
    {"ARRTOC({'ab  ', 3.5, CTOD('')})", "C:{\"ab\",4,'  .  .    '}"},
    {"ARRTOC({1.5, 'x', .F., {}})", "C:{2,\"x\",.F.,{}}"},
    {"ARRTOC({'a\"b'})", "C:{'a\"b'}"},
    {"CCONV2A(\"{1, 'a', {2,3}}\")", "A:[1, 'a', [2, 3]]"},
    {"CCONV2A('{1,2')", "ERR:cConv2a: nedostaje }"},
    {"CCONV2A('abc')", "C:abc"},
    {"CCONV2A('{}')", "A:[]"},
    {"SECTOTIME(3725)", "C:01:02:05"},
    {"SECTOTIME(90000)", "C:25:00:00"},
    {"SECTOTIME(360000)", "C:**:00:00"},
    {"SECTOTIME(59.6)", "C:00:00:60"},
    {"SEC2TIME(-5)", "C:23:59:55"},
    {"TIME2SEC('01:02:05')", "N:3725"},
    {"TIME2SEC('1:2')", "N:3600"},
    {"ADI({1, 2, 3, 4}, {2}, {{1, 'x'}})", "A:[x, 1, 3, 4]"},
    {"ADI({1, 2, 3}, , , , {{1, 3}})", "A:[2, 3, 1]"},
    {"ADI({1, 2}, , , {{2, 9}})", "A:[1, 9]"},
    {"ADI({1}, , {{1.5, 0}})", "ERR:Očekivan ceo broj"},
    {"A_ADD({1}, {2, 3})", "A:[1, 2, 3]"},
    {"(a := {1}, A_ADD(a, a))", "A:[1, 1]"},
    {"(a := {1, 2}, A_INS(a, 3, 9), a)", "A:[1, 2, 9]"},
    {"A_INS({1}, 3, 9)", "ERR:A_INS indeks van opsega"},
    {"NULL('C', 3)", "C:   "},
    {"NULL('D')", "U:null"},
    {"NULL('N')", "N:0"},
    {"NULL('L')", "L:false"},
    {"NULL('A')", "A:[]"},
    {"EVAL(NULL('B'))", "U:null"},
    {"ISFNEXEC({|| 1 / 0})", "L:false"},
    {"ISFNEXEC({|| 1 / 0}, 7)", "N:7"},
    {"ISFNEXEC({|| NOSUCH()})", "L:false"},
    {"ISFNEXEC('1 + 1')", "N:2"},
    // A failure whose text only names a limit is still an expression's failure.
    {"ISFNEXEC({|| 1 + 'abc'}, 7)", "N:7"},
    {"ISFNEXEC({|| 1 + 'dubina'}, 7)", "N:7"},
    {"ISFNEXEC({|| 1 + 'koraka'}, 7)", "N:7"},
    {"REPLICATE('ab', 3)", "C:ababab"},
    {"REPLICATE('ab', 0)", "C:"},
    {"REPLICATE('ab', 3, 1)", "ERR:Replicate: očekivani su string i broj ponavljanja"},
    {"BEZYU('Šećer')", "C:Secer"},
    {"BEZYU('[uma', , .T.)", "C:[uma"},
    {"BEZYU('[uma')", "C:Suma"},
    {"BEZYU('ćŹ¦Ń¬ç†§Đź')", "C:cCZDCsczDc"},
    {"CHR(65)", "C:A"},
    {"CHR(159)", "C:č"},
    {"CHR(256)", "ERR:CHR: očekivan bajt"},
    {"ASC('č')", "N:159"},
    {"ASC('')", "N:0"},
    {"ASC('€')", "ERR:Znak nije podržan u CP852: €"},
    {"C2X('1.50', 'N')", "N:1.5"},
    {"C2X('1 = 1', 'L')", "L:true"},
    {"C2X('05.03.2024', 'D')", "D:2024-03-05"},
    {"C2X('  .  .    ', 'D')", "U:null"},
    {"C2X('{1, 2}', 'A')", "A:[1, 2]"},
    {"C2X('x', 'Q')", "C:x"},
    {"RET_XVAL({|| 1})", "C:<code block>"},
    {"RET_XVAL(5)", "C:         5"},
    {"RET_XVAL('a')", "C:a"},
    // amount in words
    {"BRSL(1)", "C:jedandinar"},
    {"BRSL(2)", "C:dvadinara"},
    {"BRSL(11)", "C:jedanaestdinara"},
    {"BRSL(21)", "C:dvadesetjedandinar"},
    {"BRSL(0)", "C:nuladinara"},
    {"BRSL(1000)", "C:hiljadudinara"},
    {"BRSL(2000)", "C:dvehiljadedinara"},
    {"BRSL(4000)", "C:četrihiljadedinara"},
    {"BRSL(21000)", "C:dvadesetjednahiljadadinara"},
    {"BRSL(12000)", "C:dvanaesthiljadadinara"},
    {"BRSL(1000000)", "C:miliondinara"},
    {"BRSL(2500000)", "C:dvamilionapetstohiljadadinara"},
    {"BRSL(21000000)", "C:dvadesetjedanmiliondinara"},
    {"BRSL('1234.56')", "C:hiljadudvestatridesetčetridinarai56/100"},
    {"BRSL('1234.56', , .F.)", "C:hiljadu dvesta trideset četri dinara  i 56/100"},
    {"BRSL('1234.56', , , .T.)", "C:hiljadudvestatrideset~etridinarai56/100"},
    {"BRSL(1234.56)", "C:hiljadudvestatridesetpetdinara"},
    {"BRSL(12.5)", "C:trinaestdinara"},
    {"BRSL(0.995)", "C:jedandinar"},
    {"BRSL('12.5')", "C:dvanaestdinarai5/100"},
    {"BRSL(-5)", "C:minuspetdinara"},
    {"BRSL(-5, 'EUR')", "C:petEUR"},
    {"BRSL(12, 'eur', .F.)", "C:dvanaest eur"},
    {"BRSL(999999999)", "C:devetstodevedesetdevetmilionadevetstodevedesetdevethiljadadevetstodevedesetdevetdinara"},
    {"BRSL(1000000000)", "ERR:BrSl: iznos van podržanog opsega"},
    {"BRSL('1,5')", "ERR:BrSl: iznos van podržanog opsega"},
    {"BRSL(NIL)", "ERR:BrSl: iznos van podržanog opsega"},
    {"FN_BRSL('115')", "C:sto petnaest"},
    {"FN_BRSL('215')", "C:dvesta petnaest"},
    {"FN_BRSL('014')", "C:četrnaest"},
    {"FN_BRSL('7')", "C:sedam"},
    {"FN_BRSL('1234')", "C:dvesta trideset četri"},
    // ISO time stamps to local time
    {"ADATETIME('2024-05-10T23:30:00+01:00')", "A:[2024-05-11 00:00:00.000, 00:30:00]"},
    {"ADATETIME('2024-05-10T08:15:30+00:00')", "A:[2024-05-10 00:00:00.000, 10:15:30]"},
    {"ADATETIME('2024-01-10T08:15:30+00:00')", "A:[2024-01-10 00:00:00.000, 09:15:30]"},
    {"ADATETIME('2024-05-10T08:15:30Z')", "A:[2024-05-10 00:00:00.000, 10:15:30]"},
    {"ADATETIME('2024-05-10T01:15:30-03:30')", "A:[2024-05-10 00:00:00.000, 06:45:30]"},
    {"ADATETIME('2024-12-31T23:30:00.123+00:00')", "A:[2025-01-01 00:00:00.000, 00:30:00]"},
    {"ADATETIME('2024-05-10T08:15:30')", "A:[2024-05-10 00:00:00.000, 08:15:30]"},
    {"ADATETIME('2024-05-10')", "A:[2024-05-10 00:00:00.000,   :  :  ]"},
    {"ADATETIME('2024-05')", "ERR:ADATETIME: neispravan datum"},
};

// Makes one test per row, named by its position, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Functions, ZuvValueHelpersTest, ::testing::ValuesIn(kCases));

// STAT_DO takes its figures from the open area, so the area must be opened and positioned before
// the expressions run.
TEST(ZuvValueHelpersAreaTest, ProgressText)
{
    Env env;
    std::vector<ZuvRecord> rows;
    // With 200 rows, record 5 gives 5 / 200 = 2.5 %, which also checks the decimal place.
    for (int i = 0; i < 200; ++i)
        rows.push_back(row({{"N", n("1")}}));
    env.rt.openArea(QStringLiteral("T"), rows);
    env.rt.go(5);
    EXPECT_EQ(eval(env.rt, "STAT_DO()"), "C:( 2.5 % )   ");
    EXPECT_EQ(eval(env.rt, "STAT_DO(.F.)"), "C:(5/200)");
    EXPECT_EQ(eval(env.rt, "LEN(STAT_DO(, , .T.))"), "N:30");
}

// The three steps depend on their order. STOPIT is at first unregistered, so the call fails as an
// unknown function and gives the default fallback, false. Each later registration under the same
// name replaces the one before.
TEST(ZuvValueHelpersSafetyTest, IsFnExecPassesStopsOn)
{
    Env env;
    // Limits this high keep the runtime's own budget out of the way, so the stops seen here are
    // those STOPIT throws.
    env.rt.configureExecutionLimits(1000000, 1000000);
    EXPECT_EQ(eval(env.rt, "ISFNEXEC({|| STOPIT()})"), "L:false");
    env.rt.registerFunction(QStringLiteral("STOPIT"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue { throw ZuvCancelled(); });
    EXPECT_EQ(eval(env.rt, "ISFNEXEC({|| STOPIT()})"), "ERR:Obrada je prekinuta");
    env.rt.registerFunction(QStringLiteral("STOPIT"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError::budget(QStringLiteral("Prekoračen limit koraka"));
    });
    EXPECT_EQ(eval(env.rt, "ISFNEXEC({|| STOPIT()})"), "ERR:Prekoračen limit koraka");
}

// ISFNEXEC decides by what a failure is, never by its words: a stop and a limit end the work, every
// other failure gives the fallback.
TEST(ZuvValueHelpersSafetyTest, IsFnExecDecidesByTheKindOfTheFailure)
{
    // The same words, "Prekoračen limit koraka", appear once as a budget error and once as a plain
    // one. The first must come through as an error and the second must give 7, so matching on the
    // message text would fail one of the two rows.
    const struct
    {
        const char* what;
        // Held by value as a ZuvError, so a ZuvCancelled placed here keeps its kind but not its
        // own C++ type.
        ZuvError failure;
        const char* expected;
    } cases[] = {
        {"a stop", ZuvCancelled(), "ERR:Obrada je prekinuta"},
        {"a step limit", ZuvError::budget(QStringLiteral("Prekoračen limit koraka")), "ERR:Prekoračen limit koraka"},
        {"a depth limit", ZuvError::budget(QStringLiteral("Prevelika dubina poziva")), "ERR:Prevelika dubina poziva"},
        {"a limit's words in a failure", ZuvError(QStringLiteral("Prekoračen limit koraka")), "N:7"},
        {"a nesting word in a failure", ZuvError(QStringLiteral("Previše ugnježdenih CMD poziva")), "N:7"},
        {"an unknown name", ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: X")), "N:7"},
        {"a wrong argument", ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno dubina")), "N:7"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so FAILIT is registered once per runtime.
        Env env;
        const bool stop = c.failure.kind() == ZuvError::Kind::Cancelled;
        const ZuvError failure = c.failure;
        // Captures copies, since the runtime stores the function and calls it later, from inside
        // eval.
        env.rt.registerFunction(QStringLiteral("FAILIT"), [failure, stop](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
            // Throws a new ZuvCancelled because rethrowing the stored copy would raise a plain
            // ZuvError, which a handler for ZuvCancelled would not catch.
            if (stop)
                throw ZuvCancelled();
            throw failure;
        });
        EXPECT_EQ(eval(env.rt, "ISFNEXEC({|| FAILIT()}, 7)"), c.expected) << c.what;
    }
}

// The real limits carry their kind from where they stop the work.
TEST(ZuvValueHelpersSafetyTest, IsFnExecPassesTheRealLimitsOn)
{
    Env env;
    // The second limit is the one meant to trip: the block runs for each of 1000 elements, far
    // more than 50 evaluations, while the first limit stays out of reach. The fallback 7 must not
    // appear.
    env.rt.configureExecutionLimits(1000000, 50);
    EXPECT_EQ(eval(env.rt, "ISFNEXEC({|| AEVAL(ARRAY(1000), {|x| 1 + 1})}, 7)"), "ERR:Prekoračen limit izraza");
}

} // namespace

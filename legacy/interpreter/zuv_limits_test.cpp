// Programs written to break the runtime: endless recursion, values that hold themselves, absurd
// nesting. Each ends in a ZuvError of its own instead of a crash, and nothing outlives the runtime.

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_xbase_binary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace zuv {
namespace {

std::string runProgram(const QString& text)
{
    ZuvRuntime rt;
    ZuvValueHelpers helpers(rt);
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    return test::attempt([&] { return rt.run(QStringLiteral("T.CMD"), {}, text); });
}

struct Hostile
{
    const char* name;
    QString program;
    const char* error; // the whole message, location included
};

void PrintTo(const Hostile& h, std::ostream* os)
{
    *os << h.name;
}

class ZuvHostileProgramTest : public ::testing::TestWithParam<Hostile>
{};

TEST_P(ZuvHostileProgramTest, EndsInItsOwnError)
{
    EXPECT_EQ(runProgram(GetParam().program), std::string("ERR:") + GetParam().error);
}

QString repeated(const char* piece, int times)
{
    return QString::fromLatin1(piece).repeated(times);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ZuvHostileProgramTest,
    ::testing::Values(
        Hostile{"BlockThatEvaluatesItself", QStringLiteral("B := {|| EVAL(B)}\nEVAL(B)"),
                "T.CMD:2: Prevelika dubina poziva"},
        Hostile{"BlocksThatCallEachOther", QStringLiteral("A := {|| EVAL(B)}\nB := {|| EVAL(A)}\nx := EVAL(A)"),
                "T.CMD:3: Prevelika dubina poziva"},
        Hostile{"MacroThatExpandsItself", QStringLiteral("x := '&x'\ny := &x"), "T.CMD:2: Prevelika dubina poziva"},
        Hostile{"ArrayHoldingItselfAsText", QStringLiteral("A := {}\nAADD(A, A)\nx := ARRTOC(A)"),
                "T.CMD:3: Prevelika dubina ugnježdenih vrednosti"},
        Hostile{"ArrayHoldingItselfInATypeError", QStringLiteral("A := {1}\nAADD(A, A)\nx := A + 1"),
                "T.CMD:3: Prevelika dubina ugnježdenih vrednosti"},
        Hostile{"ArrayHoldingItselfGivenToStr", QStringLiteral("A := {}\nAADD(A, A)\nx := STR(A)"),
                "T.CMD:3: Prevelika dubina ugnježdenih vrednosti"},
        Hostile{"ArrayHoldingItselfThroughAnother", QStringLiteral("A := {}\nB := {A}\nAADD(A, B)\nx := ARRTOC(B)"),
                "T.CMD:4: Prevelika dubina ugnježdenih vrednosti"},
        Hostile{"NestedParentheses", QStringLiteral("x := ") + repeated("(", 100000) + QStringLiteral("1")
                                         + repeated(")", 100000),
                "T.CMD:1: Prevelika dubina izraza"},
        Hostile{"NestedBraces", QStringLiteral("x := ") + repeated("{", 100000) + repeated("}", 100000),
                "T.CMD:1: Prevelika dubina izraza"},
        Hostile{"UnclosedParentheses", QStringLiteral("x := ") + repeated("(", 100000), "T.CMD:1: Prevelika dubina izraza"},
        Hostile{"LongChainOfAdditions", QStringLiteral("x := 1") + repeated(" + 1", 100000),
                "T.CMD:1: Prevelika dubina izraza"},
        Hostile{"DivisionByZero", QStringLiteral("n := 0\nx := 1 / n"), "T.CMD:2: Deljenje nulom"},
        Hostile{"RemainderByZero", QStringLiteral("n := 0\n\nx := 5 % n"), "T.CMD:3: Deljenje nulom"},
        Hostile{"DivisionByZeroInAFunction", QStringLiteral("x := F()\nFUNCTION F()\nRETURN 1 / 0"),
                "T.CMD::F:3: Deljenje nulom"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST(ZuvLimitsTest, ReasonableNestingStillWorks)
{
    EXPECT_EQ(runProgram(QStringLiteral("x := ") + repeated("(", 200) + QStringLiteral("1") + repeated(")", 200)
                         + QStringLiteral("\nRETURN x")),
              "N:1");
    EXPECT_EQ(runProgram(QStringLiteral("RETURN 0") + repeated(" + 1", 500)), "N:500");
    // A block that recurses a hundred levels deep is an ordinary program.
    EXPECT_EQ(runProgram(QStringLiteral("F := {|n| IIF(n == 0, 0, 1 + EVAL(F, n - 1))}\nRETURN EVAL(F, 100)")),
              "N:100");
    EXPECT_EQ(runProgram(QStringLiteral("A := {{{{1}}}}\nRETURN ARRTOC(A)")), "C:{{{{1}}}}");
}

TEST(ZuvLimitsTest, AppendingKeepsTheOldTextForEveryOtherHolder)
{
    EXPECT_EQ(runProgram(QStringLiteral("s := 'ab'\nt := s\ns := s + 'c' + 'd'\ns += 'e'\nRETURN t + '|' + s")),
              "C:ab|abcde");
    // The parts may change the variable on the way: the value read first is the one extended.
    EXPECT_EQ(runProgram(QStringLiteral("s := 'ab'\ns := s + F() + 'x'\nRETURN s\n"
                                        "FUNCTION F()\ns := 'zzz'\nRETURN 'c'")),
              "C:abcx");
    EXPECT_EQ(runProgram(QStringLiteral("s := 'ab'\nx := (s := s + 'c')\ns := s + 'd'\nRETURN x + '|' + s")),
              "C:abc|abcd");
    // A part that is no text fails as the addition always did.
    EXPECT_EQ(runProgram(QStringLiteral("s := 'ab'\ns := s + 'c' + 1")), "ERR:T.CMD:2: Očekivan broj, dobijeno abc");
    EXPECT_EQ(runProgram(QStringLiteral("s := 'ab'\ns += 1")), "ERR:T.CMD:2: Očekivan broj, dobijeno ab");
}

TEST(ZuvLimitsTest, JoinedTextsThatShareABufferOrAreEmptyStayWhole)
{
    const std::pair<const char*, const char*> cases[] = {
        {"s := 'ab'\ns := s + s\nRETURN s", "C:abab"},
        {"s := 'ab'\ns := s + s + s\nRETURN s", "C:ababab"},
        {"s := 'ab'\nt := s + s\nRETURN s + '|' + t", "C:ab|abab"},
        // A grown variable has room to spare; joining it into a new value leaves it as it was.
        {"s := ''\nFOR i := 1 TO 5\ns += 'x'\nNEXT\nt := s + 'y'\nu := s + s + 'z'\nRETURN s + '|' + t + '|' + u",
         "C:xxxxx|xxxxxy|xxxxxxxxxxz"},
        {"s := 'ab'\ns += s\ns += s\nRETURN s", "C:abababab"},
        {"e := ''\nRETURN e + e + ''", "C:"},
        {"e := ''\nRETURN LEN(e + '')", "N:0"},
        {"RETURN 'a' + '' + ''", "C:a"},
        {"e := ''\ne += ''\nRETURN e + 'b'", "C:b"},
    };
    for (const auto& [program, expected] : cases)
        EXPECT_EQ(runProgram(QString::fromUtf8(program)), expected) << program;
}

TEST(ZuvLimitsTest, ArraysThatHoldThemselvesAreFreedWithTheRuntime)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    EXPECT_EQ(runProgram(QStringLiteral("A := {}\nAADD(A, A)\nB := {1, {2, A}}\nAADD(B[2], B)\n"
                                        "C := {{}}\nAADD(C[1], C)\nx := F()\nRETURN LEN(A)\n"
                                        "FUNCTION F()\nLOCAL L := {}\nAADD(L, {L})\nRETURN 0")),
              "N:1");
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

TEST(ZuvLimitsTest, CopyingAnArrayThatHoldsItselfEndsInTheNestingError)
{
    const ZuvArray a = zuvNewArray({ZuvValue(1)});
    a->items.push_back(ZuvValue(a));
    EXPECT_EQ(test::attempt([&] { return ZuvXbaseBinaryAdapter::clone(ZuvValue(a)); }),
              "ERR:Prevelika dubina ugnježdenih vrednosti");
    EXPECT_EQ(test::attempt([&] { return zuvNormalize(ZuvValue(a)); }), "ERR:Prevelika dubina ugnježdenih vrednosti");
    a->items.clear();
}

TEST(ZuvLimitsTest, ArraysHeldOutsideTheRuntimeStayWhole)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    ZuvValue kept;
    {
        ZuvRuntime rt;
        ZuvValueHelpers helpers(rt);
        kept = rt.run(QStringLiteral("T.CMD"), {}, QStringLiteral("A := {'x'}\nAADD(A, A)\nB := {A}\nRETURN B"));
    }
    ASSERT_TRUE(kept.isArray());
    {
        const ZuvArray inner = kept.array()->items.at(0).array();
        ASSERT_EQ(inner->items.size(), 2u);
        EXPECT_EQ(inner->items[0].text(), QStringLiteral("x"));
        EXPECT_EQ(inner->items[1].array(), inner);
        inner->items.clear(); // the test's own cycle
    }
    kept = ZuvValue();
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

TEST(ZuvLimitsTest, AnArenaFreesItsCyclesWhateverTemporariesCameAndWentBetweenThem)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    ZuvArray held;
    {
        ZuvArrayArena arena;
        const ZuvArenaScope scope(&arena);
        // A cycle made first, then a held array, with temporaries gone before, between and after,
        // and one more cycle behind the held array.
        for (int k = 0; k < 3; ++k)
            (void)zuvNewArray({ZuvValue(k)});
        {
            const ZuvArray a = zuvNewArray();
            const ZuvArray b = zuvNewArray({ZuvValue(a)});
            a->items.push_back(ZuvValue(b));
        }
        for (int k = 0; k < 5000; ++k)
            (void)zuvNewArray({ZuvValue(k), ZuvValue(QStringLiteral("x"))});
        held = zuvNewArray({ZuvValue(QStringLiteral("kept"))});
        const ZuvArray inner = zuvNewArray({ZuvValue(7)});
        held->items.push_back(ZuvValue(inner));
        for (int k = 0; k < 5000; ++k)
            (void)zuvNewArray();
        {
            const ZuvArray c = zuvNewArray();
            c->items.push_back(ZuvValue(c));
            (void)zuvNewArray({ZuvValue(c)});
        }
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 5);
        arena.breakCycles();
    }
    EXPECT_EQ(ZuvArrayData::liveCount(), before + 2);
    ASSERT_EQ(held->items.size(), 2u);
    EXPECT_EQ(held->items[0].text(), QStringLiteral("kept"));
    EXPECT_EQ(held->items[1].array()->items.at(0), ZuvValue(7));
    held.reset();
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

// Arrays that outlive a sweep of the arena's list and die later, out of order, among cycles and
// thousands of temporaries: each cycle is freed when the arena ends, nothing held is touched.
TEST(ZuvLimitsTest, AnArenaFreesItsCyclesWhenLongLivedArraysDieOutOfOrder)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    std::vector<ZuvArray> held;
    {
        ZuvArrayArena arena;
        const ZuvArenaScope scope(&arena);
        for (int k = 0; k < 6000; ++k)
            held.push_back(zuvNewArray({ZuvValue(k)}));
        for (int round = 0; round < 4; ++round) {
            for (int k = 0; k < 9000; ++k)
                (void)zuvNewArray({ZuvValue(k)});
            const ZuvArray a = zuvNewArray();
            a->items.push_back(ZuvValue(a));
            if (round < 3) {
                for (size_t k = size_t(round); k < held.size(); k += 4)
                    held[k].reset();
            }
        }
        std::erase(held, nullptr);
        EXPECT_EQ(held.size(), 1500u);
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 1500 + 4);
        arena.breakCycles();
    }
    EXPECT_EQ(ZuvArrayData::liveCount(), before + 1500);
    for (size_t k = 0; k < held.size(); ++k)
        ASSERT_EQ(held[k]->items.at(0), ZuvValue(int(4 * k + 3)));
    held.clear();
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

// Scopes nest: an array goes to the arena of the innermost scope (none inside a scope without
// one), the outer one is current again when the inner ends, and each arena frees only its own cycles.
TEST(ZuvLimitsTest, NestedArenaScopesGiveEachArrayToTheInnermostArena)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    auto cycle = [] {
        const ZuvArray a = zuvNewArray();
        const ZuvArray b = zuvNewArray({ZuvValue(a)});
        a->items.push_back(ZuvValue(b));
        return a;
    };
    ZuvArray loose;
    {
        ZuvArrayArena outer;
        const ZuvArenaScope outerScope(&outer);
        (void)cycle();
        {
            ZuvArrayArena inner;
            {
                const ZuvArenaScope innerScope(&inner);
                (void)cycle();
                {
                    const ZuvArenaScope none(nullptr);
                    loose = cycle();
                }
                (void)cycle();
            }
            EXPECT_EQ(ZuvArrayData::liveCount(), before + 8);
            inner.breakCycles();
            EXPECT_EQ(ZuvArrayData::liveCount(), before + 4);
        }
        (void)cycle(); // after the inner scope: the outer arena's again
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 6);
        outer.breakCycles();
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 2);
    }
    // The pair no arena saw is the caller's to break.
    loose->items.clear();
    loose.reset();
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

class MachineZone
{
public:
    explicit MachineZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        m_had = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~MachineZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(ZuvLimitsTest, LocalTimeIsBelgradeWhateverTheMachineZone)
{
    const MachineZone machine("America/New_York");
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("America/New_York"));
    ZuvRuntime rt;
    ZuvValueHelpers helpers(rt);
    EXPECT_EQ(rt.timeZone->id(), QByteArray("Europe/Belgrade"));
    // Summer time (UTC+2) and winter time (UTC+1), with the day turning over at local midnight.
    EXPECT_EQ(test::eval(rt, "ADATETIME('2025-07-01T22:30:00Z')"), "A:[2025-07-02 00:00:00.000, 00:30:00]");
    EXPECT_EQ(test::eval(rt, "ADATETIME('2025-01-15T23:30:00Z')"), "A:[2025-01-16 00:00:00.000, 00:30:00]");
    // The last Sunday of March at 01:00 UTC the clocks go forward.
    EXPECT_EQ(test::eval(rt, "ADATETIME('2025-03-30T00:59:59Z')"), "A:[2025-03-30 00:00:00.000, 01:59:59]");
    EXPECT_EQ(test::eval(rt, "ADATETIME('2025-03-30T01:00:00Z')"), "A:[2025-03-30 00:00:00.000, 03:00:00]");
    // The host can still choose another zone.
    rt.timeZone = QTimeZone(QByteArrayLiteral("America/New_York"));
    EXPECT_EQ(test::eval(rt, "ADATETIME('2025-07-01T22:30:00Z')"), "A:[2025-07-01 00:00:00.000, 18:30:00]");
}

} // namespace
} // namespace zuv

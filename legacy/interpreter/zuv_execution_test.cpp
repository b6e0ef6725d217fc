#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/interpreter/zuv_ui_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <semaphore>
#include <stdexcept>
#include <thread>

using namespace zuv;
using namespace zuv::test;

namespace {

QString straightLine(int statements)
{
    QStringList lines;
    for (int i = 0; i < statements; ++i)
        lines.append(QStringLiteral("X := 1"));
    return lines.join(QLatin1Char('\n'));
}

// Work that takes more than `ms` milliseconds.
void busyFor(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() <= ms) {
    }
}

// Counts yields and lets a test act at a chosen one.
class CountingHost : public ZuvHost
{
public:
    int yields = 0;
    std::function<void(ZuvRuntime&, int)> atYield;
    void yieldPoint(ZuvRuntime& rt) override
    {
        ++yields;
        if (atYield)
            atYield(rt, yields);
    }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
};

TEST(ZuvExecutionTest, StepLimitStopsTheEleventhStatementWithDiagnostic)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(10, 1000000);
    const std::string result = attempt([&] {
        return rt.run(QStringLiteral("APL/R_BRDOK.CMD"), {}, straightLine(20));
    });
    EXPECT_EQ(result, "ERR:Prekoračen limit koraka");
    ASSERT_TRUE(rt.limitDiagnostic.has_value());
    EXPECT_EQ(rt.limitDiagnostic->toStdString(),
              "Faza: Izvršavanje komandi\nProcedura: R_BRDOK.CMD, red 11\nRežim: interpreter\nIzvršeni koraci: 11\n"
              "Dozvoljeni koraci: 10\nIzvršeni izrazi: 20\nDozvoljeni izrazi: 1000000");
}

TEST(ZuvExecutionTest, DiagnosticNamesCmdForOtherProgramNames)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(1, 1000000);
    attempt([&] { return rt.run(QStringLiteral("NVX_WORKFLOW.TXT"), {}, straightLine(3)); });
    ASSERT_TRUE(rt.limitDiagnostic.has_value());
    EXPECT_TRUE(rt.limitDiagnostic->contains(QStringLiteral("Procedura: CMD, red 2")));
}

TEST(ZuvExecutionTest, LimitStopInsideCalledProgramIsLocatedByTheCaller)
{
    ZuvRuntime rt([](const QString&) { return straightLine(5); });
    rt.configureExecutionLimits(4, 1000000);
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("OUT.CMD"), {}, QStringLiteral("RUNCMD('IN.CMD')")); }),
              "ERR:OUT.CMD:1: Prekoračen limit koraka");
}

TEST(ZuvExecutionTest, AttachedControlLiftsBothLimits)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(5, 5);
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, straightLine(50) + QStringLiteral("\nRETURN 1")); }),
              "N:1");
}

TEST(ZuvExecutionTest, LimitsMustBePositive)
{
    ZuvRuntime rt;
    EXPECT_THROW(rt.configureExecutionLimits(0, 5), std::invalid_argument);
    EXPECT_THROW(rt.configureExecutionLimits(5, 0), std::invalid_argument);
    EXPECT_EQ(rt.stepLimit, 1000000);
    EXPECT_EQ(rt.expressionLimit, 1000000);
}

TEST(ZuvExecutionTest, EndlessLoopYieldsEvery256StatementsAndStopsWhenCancelled)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.executionControl = std::make_shared<ZuvExecutionControl>(); // no budgets: only the stop ends it
    std::int64_t stepsAtCancel = 0;
    host.atYield = [&](ZuvRuntime& r, int n) {
        if (n == 3 && stepsAtCancel == 0) {
            stepsAtCancel = r.stepCount;
            r.cancelled = true; // as a button handler would, between two steps
        }
    };
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("DO WHILE .T.\nENDDO")); }),
              "ERR:Obrada je prekinuta");
    EXPECT_EQ(rt.runDepth, 0);
    // The stop is seen at the yield that set it: no statement ran after it.
    EXPECT_EQ(rt.stepCount, stepsAtCancel);
    // Every yield point was a statement count multiple of 256 or an expression multiple of 1024.
    EXPECT_GE(host.yields, 3);
    // With cancelled still set the next run fails at its first statement.
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("RETURN 1")); }),
              "ERR:Obrada je prekinuta");
    rt.cancelled = false;
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("RETURN 1")); }), "N:1");
}

TEST(ZuvExecutionTest, CancelFromAnotherThreadEndsAWorkerRun)
{
    ZuvRuntime rt;
    CountingHost host;
    std::binary_semaphore running(0);
    host.atYield = [&](ZuvRuntime&, int n) {
        if (n == 1)
            running.release();
    };
    rt.host = &host;
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    std::string result;
    std::thread worker([&] {
        result = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("DO WHILE .T.\nENDDO")); });
    });
    running.acquire();
    rt.cancelled = true;
    worker.join();
    EXPECT_EQ(result, "ERR:Obrada je prekinuta");
}

// A stop asked in the middle of a line (by a handler, as a button's would be between two of its
// calls) ends the run at the next node evaluated, not at the next periodic check.
TEST(ZuvExecutionTest, StopAskedByAHandlerEndsTheRunAtTheNextNode)
{
    ZuvRuntime rt;
    int after = 0;
    rt.registerFunction(QStringLiteral("STOPNI"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.cancelled = true;
        return ZuvValue(1);
    });
    rt.registerFunction(QStringLiteral("POSLE"), [&after](ZuvRuntime&, const ZuvArgs&) {
        ++after;
        return ZuvValue(1);
    });
    const QString program = QStringLiteral("X := 0\nFOR I := 1 TO 3\n  X := X + I\nNEXT\nY := STOPNI() + POSLE()\nZ := POSLE()");
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); }), "ERR:Obrada je prekinuta");
    EXPECT_EQ(after, 0);
    EXPECT_EQ(rt.runDepth, 0);
}

// A stop asked and taken back before the next node leaves the run as it would have gone, counts
// and all.
TEST(ZuvExecutionTest, StopTakenBackBeforeTheNextNodeChangesNothing)
{
    const QString program = QStringLiteral("S := 0\nFOR I := 1 TO 2000\n  S := S + PREDOM(I)\nNEXT\nRETURN S");
    const auto runWith = [&](bool toggle, std::int64_t& steps, std::int64_t& expressions) {
        ZuvRuntime rt;
        rt.registerFunction(QStringLiteral("PREDOM"), [toggle](ZuvRuntime& r, const ZuvArgs& a) {
            if (toggle) {
                r.cancelled = true;
                r.cancelled = false;
            }
            return a[0];
        });
        const std::string result = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); });
        steps = rt.stepCount;
        expressions = rt.expressionCount;
        return result;
    };
    std::int64_t steps = 0, expressions = 0, toggledSteps = 0, toggledExpressions = 0;
    EXPECT_EQ(runWith(false, steps, expressions), "N:2001000");
    EXPECT_EQ(runWith(true, toggledSteps, toggledExpressions), "N:2001000");
    EXPECT_EQ(toggledSteps, steps);
    EXPECT_EQ(toggledExpressions, expressions);
}

TEST(ZuvExecutionTest, PausedRunWaitsAndCancelWakesIt)
{
    ZuvRuntime rt;
    CountingHost host;
    std::binary_semaphore atYield(0);
    host.atYield = [&](ZuvRuntime&, int n) {
        if (n == 1)
            atYield.release();
    };
    rt.host = &host;
    auto control = std::make_shared<ZuvExecutionControl>();
    rt.executionControl = control;
    auto first = control->pause();
    EXPECT_EQ(control->pause(), first); // the same pending pause
    std::string result;
    std::thread worker([&] {
        result = attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("DO WHILE .T.\nENDDO")); });
    });
    atYield.acquire();
    const std::int64_t stepsWhilePaused = rt.stepCount;
    control->cancel();
    worker.join();
    EXPECT_EQ(result, "ERR:Obrada je prekinuta");
    EXPECT_EQ(rt.stepCount, stepsWhilePaused); // it never ran on after the pause
    EXPECT_TRUE(first->isComplete());
}

TEST(ZuvExecutionTest, ResumeWithoutPauseDoesNothingAndResumeContinues)
{
    ZuvExecutionControl control;
    control.resume();
    EXPECT_FALSE(control.isPaused());
    auto pause = control.pause();
    EXPECT_TRUE(control.isPaused());
    control.resume();
    EXPECT_TRUE(pause->isComplete());
    EXPECT_NO_THROW(control.checkpoint());
    control.cancel();
    EXPECT_THROW(control.checkpoint(), ZuvCancelled);
}

TEST(ZuvExecutionTest, RecordCompiledCommandCountsAndStops)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(2, 100);
    rt.callStack.push_back({QStringLiteral("PDV_OBR.IO"), QStringLiteral("PDV_OBR.IO"), 0});
    rt.recordCompiledCommand(5);
    rt.recordCompiledCommand(6);
    EXPECT_EQ(rt.callStack.back().line, 6);
    EXPECT_THROW(rt.recordCompiledCommand(7), ZuvError);
    EXPECT_TRUE(rt.limitDiagnostic->contains(QStringLiteral("Režim: kompajlirane komande")));
    EXPECT_TRUE(rt.limitDiagnostic->contains(QStringLiteral("Procedura: PDV_OBR.IO, red 7")));
}

TEST(ZuvExecutionTest, HostFunctionAsksTheUiThreadAndWaits)
{
    // The run goes on a worker thread; the question is answered by the event loop of this thread.
    QObject uiObject;
    ZuvUiHost host(&uiObject);
    ZuvRuntime rt;
    rt.host = &host;
    Qt::HANDLE uiThread = QThread::currentThreadId();
    Qt::HANDLE answeredOn = nullptr;
    rt.registerFunction(QStringLiteral("PITAJ"), [&](ZuvRuntime& r, const ZuvArgs& a) {
        const QString question = a.text(0);
        return r.askUi([&, question] {
            answeredOn = QThread::currentThreadId();
            return ZuvValue(question + QStringLiteral("?"));
        });
    });
    std::string result;
    QEventLoop loop;
    std::thread worker([&] {
        result = attempt([&] { return rt.expression(QStringLiteral("PITAJ('Da')")); });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    EXPECT_EQ(result, "C:Da?");
    EXPECT_EQ(answeredOn, uiThread);
}

TEST(ZuvExecutionTest, StopWhileWaitingForTheUiEndsTheWait)
{
    QObject uiObject;
    ZuvUiHost host(&uiObject);
    ZuvRuntime rt;
    rt.host = &host;
    std::binary_semaphore asked(0);
    rt.registerFunction(QStringLiteral("PITAJ"), [&](ZuvRuntime& r, const ZuvArgs&) {
        asked.release();
        return r.askUi([] { return ZuvValue(true); }); // never answered: this thread's loop does not run
    });
    std::string result;
    std::thread worker([&] { result = attempt([&] { return rt.expression(QStringLiteral("PITAJ()")); }); });
    asked.acquire();
    rt.cancelled = true;
    worker.join();
    EXPECT_EQ(result, "ERR:Obrada je prekinuta");
    QCoreApplication::processEvents(); // the late question runs and its answer is dropped
}

} // namespace

namespace {

TEST(ZuvExecutionTest, ExpressionLimitStopsARunningProgramAtItsLine)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(1000000, 25);
    // Line 2 runs nine times at 3 nodes each (the assignment, the sum, the literal; the FOR line
    // evaluates its three bounds once): the 26th node fails inside line 2.
    EXPECT_EQ(attempt([&] {
                  return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("FOR i := 1 TO 100\n  x := i + 1\nNEXT"));
              }),
              "ERR:P.CMD:2: Prekoračen limit izraza");
    EXPECT_EQ(rt.expressionCount, 26);
}

TEST(ZuvExecutionTest, CompiledExpressionsYieldByTime)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.registerCompiledExpression(QStringLiteral("WAIT()"), [](ZuvRuntime& r) {
        busyFor(12);
        return ZuvValue(r.compiledExpressionCount);
    });
    rt.startSlice();
    rt.expression(QStringLiteral("WAIT()")); // more than 11 ms of work
    EXPECT_EQ(host.yields, 0);
    rt.expression(QStringLiteral("WAIT()")); // the slice is over: this one yields first
    EXPECT_EQ(host.yields, 1);
}

// Each slice a yield starts is measured from that yield: the first compiled expression after more
// than 11 ms of it yields, none before, however the work between is split.
TEST(ZuvExecutionTest, CompiledExpressionsYieldAtTheFirstOneAfterEachSlice)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.registerCompiledExpression(QStringLiteral("WAIT()"), [](ZuvRuntime&) {
        busyFor(12);
        return ZuvValue(1);
    });
    rt.registerCompiledExpression(QStringLiteral("STEP()"), [](ZuvRuntime&) {
        busyFor(2);
        return ZuvValue(2);
    });
    rt.registerCompiledExpression(QStringLiteral("NOW()"), [](ZuvRuntime& r) { return ZuvValue(r.compiledExpressionCount); });
    rt.startSlice();
    rt.expression(QStringLiteral("WAIT()"));
    rt.expression(QStringLiteral("NOW()")); // yields: the slice the constructor began is over
    ASSERT_EQ(host.yields, 1);
    // A slice of short expressions: none yields while the slice lasts, the first after it does.
    int shortOnes = 0;
    while (host.yields == 1) {
        // Read on the runtime's own slice clock: a second timer started after the yield would run
        // behind it by however long a busy machine held this thread in between.
        const qint64 before = rt.sliceElapsedMs();
        rt.expression(QStringLiteral("STEP()"));
        ++shortOnes;
        if (before <= 9)
            ASSERT_EQ(host.yields, 1) << "a yield inside the slice, at " << shortOnes;
        if (before >= 12)
            ASSERT_EQ(host.yields, 2) << "no yield at the first expression after the slice";
    }
    EXPECT_GE(shortOnes, 2); // each takes 2 to 3 ms
    // Over again with one long expression: the next one yields first. The long one itself yields
    // only where a busy machine held this thread past the new slice before it began.
    rt.expression(QStringLiteral("WAIT()"));
    const int afterWait = host.yields;
    EXPECT_TRUE(afterWait == 2 || afterWait == 3) << afterWait;
    rt.expression(QStringLiteral("NOW()"));
    EXPECT_EQ(host.yields, afterWait + 1);
}

} // namespace

// Arithmetic written straight into a variable stops at the very expression the limit allows, before
// its result is stored.
TEST(ZuvExecutionTest, ExpressionLimitStopsArithmeticAtItsExactCount)
{
    // n := 0 counts 2, each n := n + 1 counts 4, RETURN n one: 2, 6, 10, 11.
    for (std::int64_t limit = 1; limit <= 12; ++limit) {
        SCOPED_TRACE(limit);
        ZuvRuntime rt({}, {{QStringLiteral("N"), ZuvValue(5)}});
        rt.configureExecutionLimits(1000, limit);
        const std::string result = attempt(
            [&] { return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("n := 0\nn := n + 1\nn := n + 1\nRETURN n")); });
        const int completed = limit < 2 ? 0 : limit < 6 ? 1 : limit < 10 ? 2 : 3;
        const char* const values[] = {"N:5", "N:0", "N:1", "N:2"};
        EXPECT_EQ(show(rt.variable(QStringLiteral("N"))), values[completed]);
        if (limit < 11) {
            EXPECT_EQ(result, "ERR:P.CMD:" + std::to_string(completed + 1) + ": Prekoračen limit izraza");
            EXPECT_EQ(rt.expressionCount, limit + 1);
        } else {
            EXPECT_EQ(result, "N:2");
        }
    }
}

// A loop of arithmetic yields at every 1024th expression, none skipped.
TEST(ZuvExecutionTest, ArithmeticLoopYieldsAtEveryThousandTwentyFourthExpression)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    std::vector<std::int64_t> at;
    host.atYield = [&](ZuvRuntime& r, int) {
        if (r.expressionCount % 1024 == 0)
            at.push_back(r.expressionCount);
    };
    EXPECT_EQ(attempt([&] {
        return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("s := 0\nFOR i := 1 TO 3000\n  s := s + 2\nNEXT\nRETURN s"));
    }), "N:6000");
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1024; n <= rt.expressionCount; n += 1024)
        expected.push_back(n);
    EXPECT_EQ(at, expected);
}

// The same in a loop, where the names are already looked up from the second round on.
TEST(ZuvExecutionTest, ExpressionLimitStopsArithmeticInALoopAtItsExactCount)
{
    // n := 0 counts 2, the FOR line 2, each round 4, RETURN n one: 25 in all.
    for (std::int64_t limit = 1; limit <= 26; ++limit) {
        SCOPED_TRACE(limit);
        ZuvRuntime rt({}, {{QStringLiteral("N"), ZuvValue(7)}});
        rt.configureExecutionLimits(1000, limit);
        const std::string result = attempt([&] {
            return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("n := 0\nFOR i := 1 TO 5\n  n := n + 1\nNEXT\nRETURN n"));
        });
        const std::int64_t rounds = limit < 4 ? 0 : std::min<std::int64_t>(5, (limit - 4) / 4);
        EXPECT_EQ(show(rt.variable(QStringLiteral("N"))), limit < 2 ? "N:7" : "N:" + std::to_string(rounds));
        if (limit < 25) {
            const int line = limit < 2 ? 1 : limit < 4 ? 2 : rounds < 5 ? 3 : 5;
            EXPECT_EQ(result, "ERR:P.CMD:" + std::to_string(line) + ": Prekoračen limit izraza");
            EXPECT_EQ(rt.expressionCount, limit + 1);
        } else {
            EXPECT_EQ(result, "N:5");
        }
    }
}

// A host function that changes a budget directly in the middle of a run: the FUNCTION called next
// checks at its first statement (or expression), as any new level does.
TEST(ZuvExecutionTest, ABudgetChangedInTheMiddleOfARunHoldsFromTheNextCall)
{
    const QString program = QStringLiteral("x := F()\ny := MENJAJ()\nRETURN F()\nFUNCTION F\nz := 1\nRETURN z");
    const auto runWith = [&](ZuvRuntime& rt, std::function<void(ZuvRuntime&)> change) {
        rt.registerFunction(QStringLiteral("MENJAJ"), [change](ZuvRuntime& r, const ZuvArgs&) {
            change(r);
            return ZuvValue(0);
        });
        return attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); });
    };
    // The whole run's counts; the second call's last statement is the last step, its RETURN's
    // name the last expression.
    ZuvRuntime whole;
    ASSERT_EQ(runWith(whole, [](ZuvRuntime&) {}), "N:1");
    const std::int64_t steps = whole.stepCount;
    const std::int64_t expressions = whole.expressionCount;

    struct Case
    {
        const char* name;
        std::function<void(ZuvRuntime&)> before;
        std::function<void(ZuvRuntime&)> change;
    };
    const std::vector<Case> cases = {
        {"step limit", {}, [steps](ZuvRuntime& r) { r.stepLimit = steps - 1; }},
        {"expression limit", {}, [expressions](ZuvRuntime& r) { r.expressionLimit = expressions - 1; }},
        {"control let go",
         [steps](ZuvRuntime& r) {
             r.configureExecutionLimits(steps - 1, 1000000);
             r.executionControl = std::make_shared<ZuvExecutionControl>();
         },
         [](ZuvRuntime& r) { r.executionControl.reset(); }},
    };
    // The step limit falls on the second call's RETURN, located by the caller's line as a called
    // program's is; the expression limit on the name the RETURN gives back.
    const std::string expected[] = {"ERR:P.CMD:3: Prekoračen limit koraka", "ERR:P.CMD::F:6: Prekoračen limit izraza",
                                    "ERR:P.CMD:3: Prekoračen limit koraka"};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ZuvRuntime rt;
        if (cases[i].before)
            cases[i].before(rt);
        EXPECT_EQ(runWith(rt, cases[i].change), expected[i]);
    }
}

// Calls inside a run yield at every 256th statement and every 1024th expression, none added or
// skipped at a call's entry.
TEST(ZuvExecutionTest, CallsInALoopYieldAtTheUsualCounts)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    bool offCount = false;
    host.atYield = [&](ZuvRuntime& r, int) {
        if (r.stepCount % 256 != 0 && r.expressionCount % 1024 != 0)
            offCount = true;
    };
    EXPECT_EQ(attempt([&] {
        return rt.run(QStringLiteral("P.CMD"), {},
                      QStringLiteral("s := 0\nFOR i := 1 TO 700\n  s := s + F(i)\nNEXT\nRETURN s\n"
                                     "FUNCTION F(n)\nLOCAL k := n * 2\nRETURN k"));
    }), "N:490700");
    EXPECT_FALSE(offCount);
    EXPECT_EQ(host.yields, rt.stepCount / 256 + rt.expressionCount / 1024);
}

namespace {

// With a compiled map installed a statement finds its routine once per map: a routine registered
// later (a new map) is the one that runs, a text not in the map is parsed, and the limits stay
// exact.
TEST(ZuvExecutionTest, StatementsRunTheRoutineOfTheMapNowInstalled)
{
    ZuvRuntime rt;
    int first = 0;
    int second = 0;
    rt.registerCompiledExpression(QStringLiteral("x := 1"), [&](ZuvRuntime& r) {
        ++first;
        return r.context().put(QStringLiteral("X"), ZuvValue(7));
    });
    const QString program = QStringLiteral("FOR i := 1 TO 3\n  x := 1\nNEXT\nRETURN x + i");
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); }), "N:11");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(rt.compiledExpressionCount, 3);
    rt.registerCompiledExpression(QStringLiteral("x := 1"), [&](ZuvRuntime& r) {
        ++second;
        return r.context().put(QStringLiteral("X"), ZuvValue(9));
    });
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); }), "N:13");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    // The map taken away: the statement is parsed again.
    rt.compiledExpressions.reset();
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); }), "N:5");
    EXPECT_EQ(second, 3);
}

// A name's assignment met parsed first takes the routine of a map installed later, and a map
// without it or no map leave it parsed: at every change the statement follows what is installed.
TEST(ZuvExecutionTest, AnAssignmentRunParsedFirstFollowsEveryMapInstalledLater)
{
    ZuvRuntime rt;
    int calls = 0;
    const QString program = QStringLiteral("s := ''\nFOR i := 1 TO 3\n  x := i * 2\n  s := s + STR(x, 2)\nNEXT\nRETURN s");
    const auto withRoutine = [&] {
        rt.registerCompiledExpression(QStringLiteral("x := i * 2"), [&](ZuvRuntime& r) {
            ++calls;
            return r.context().put(QStringLiteral("X"), ZuvValue(40 + calls));
        });
    };
    const auto withOtherRoutine = [&] {
        rt.registerCompiledExpression(QStringLiteral("y := 1"), [](ZuvRuntime&) { return ZuvValue(1); });
    };
    struct Case
    {
        const char* installed;
        std::function<void()> install;
        const char* expected;
        int callsAfter;
    };
    const std::vector<Case> cases = {
        {"no map", [&] { rt.compiledExpressions.reset(); }, "C: 2 4 6", 0},
        {"the statement's routine", withRoutine, "C:414243", 3},
        {"no map again", [&] { rt.compiledExpressions.reset(); }, "C: 2 4 6", 3},
        {"a map without it", [&] { rt.compiledExpressions.reset(); withOtherRoutine(); }, "C: 2 4 6", 3},
        {"its routine again", [&] { rt.compiledExpressions.reset(); withRoutine(); }, "C:444546", 6},
        {"no map at last", [&] { rt.compiledExpressions.reset(); }, "C: 2 4 6", 6},
    };
    for (const Case& c : cases) {
        c.install();
        EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, program); }), c.expected) << c.installed;
        EXPECT_EQ(calls, c.callsAfter) << c.installed;
    }
}

TEST(ZuvExecutionTest, CompiledRunsStopAtTheExactStepAndExpression)
{
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled);
        ZuvRuntime rt;
        if (compiled)
            rt.registerCompiledExpression(QStringLiteral("NOT_IN_THE_PROGRAM()"), [](ZuvRuntime&) { return ZuvValue(); });
        rt.configureExecutionLimits(10, 1000000);
        EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, straightLine(20)); }),
                  "ERR:Prekoračen limit koraka");
        EXPECT_EQ(rt.stepCount, 11);
        ZuvRuntime counted;
        if (compiled)
            counted.registerCompiledExpression(QStringLiteral("NOT_IN_THE_PROGRAM()"), [](ZuvRuntime&) { return ZuvValue(); });
        counted.configureExecutionLimits(1000000, 25);
        EXPECT_EQ(attempt([&] { return counted.run(QStringLiteral("P.CMD"), {}, straightLine(20)); }),
                  "ERR:P.CMD:13: Prekoračen limit izraza");
        EXPECT_EQ(counted.expressionCount, 26);
    }
}

// Interpreted statements under a compiled map still give the host a turn once a slice is over.
TEST(ZuvExecutionTest, InterpretedStatementsUnderACompiledMapYieldByTime)
{
    ZuvRuntime rt;
    CountingHost host;
    rt.host = &host;
    rt.registerCompiledExpression(QStringLiteral("NOT_IN_THE_PROGRAM()"), [](ZuvRuntime&) { return ZuvValue(); });
    rt.registerFunction(QStringLiteral("SPIN"), [](ZuvRuntime&, const ZuvArgs&) {
        busyFor(1);
        return ZuvValue();
    });
    EXPECT_EQ(attempt([&] {
        return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("FOR i := 1 TO 40\n  SPIN()\nNEXT\nRETURN i"));
    }), "N:41");
    EXPECT_GE(host.yields, 1);
    EXPECT_EQ(rt.compiledExpressionCount, 0);
}

TEST(ZuvExecutionTest, UpperNamesAsQtWritesThem)
{
    for (const char16_t* name : {u"", u"X", u"AL_KNJIGE", u"x", u"Iznos1", u"šifra", u"ŠIFRA", u"A`B", u"[Z]"}) {
        const QString text = QString::fromUtf16(name);
        EXPECT_EQ(zuvUpperName(text), text.toUpper()) << text.toStdString();
    }
}

// Each turn of a DO WHILE loop counts its ENDDO and its WHILE as two steps, whether a step hook
// watches them one by one or not: a step limit falls on the same statement of the same turn, and
// a condition that fails on a later turn names the WHILE's line. The hook's list of steps is the
// yardstick for every limit.
TEST(ZuvExecutionTest, LoopTurnsCountTheirStepsAsTheHookSeesThem)
{
    const QString programs[] = {
        QStringLiteral("i := 0\nDO WHILE i < 4\n  i := i + 1\nENDDO\nRETURN i"),
        QStringLiteral("i := 0\nDO WHILE .T.\n  i := i + 1\n  IF i > 2\n    EXIT\n  ENDIF\nENDDO\nRETURN i"),
        QStringLiteral("i := 0\nDO WHILE i < 5\n  i := i + 1\n  IF i % 2 == 0\n    LOOP\n  ENDIF\n  j := i\nENDDO\nRETURN j"),
        QStringLiteral("i := 0\nj := 0\nDO WHILE i < 2\n  i := i + 1\n  k := 0\n  DO WHILE k < 2\n    k := k + 1\n"
                       "    j := j + k\n  ENDDO\nENDDO\nRETURN j"),
        QStringLiteral("FUNCTION F(n)\nLOCAL c := n\nDO WHILE c > 1\n  c := c - 1\nENDDO\nRETURN c\n"),
    };
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        const QString text = program.startsWith(QStringLiteral("FUNCTION"))
            ? QStringLiteral("x := F(3) + F(4)\nRETURN x\n") + program
            : program;
        std::vector<int> lines;
        std::string plain;
        {
            ZuvRuntime rt;
            rt.stepHook = [&](const QString&, int line, const QString&, ZuvRuntime&) { lines.push_back(line); };
            plain = attempt([&] { return rt.run(QStringLiteral("T.CMD"), {}, text); });
        }
        {
            ZuvRuntime rt;
            EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("T.CMD"), {}, text); }), plain);
        }
        for (size_t limit = 1; limit < lines.size(); ++limit) {
            SCOPED_TRACE(limit);
            ZuvRuntime rt;
            rt.configureExecutionLimits(static_cast<std::int64_t>(limit), 1000000);
            EXPECT_NE(attempt([&] { return rt.run(QStringLiteral("T.CMD"), {}, text); }), plain);
            ASSERT_TRUE(rt.limitDiagnostic.has_value());
            EXPECT_TRUE(rt.limitDiagnostic->contains(QStringLiteral(", red %1\n").arg(lines[limit])))
                << rt.limitDiagnostic->toStdString();
            EXPECT_TRUE(rt.limitDiagnostic->contains(QStringLiteral("Izvršeni koraci: %1\n").arg(limit + 1)))
                << rt.limitDiagnostic->toStdString();
        }
    }
    // The condition fails on the third turn: the error names the WHILE's line either way.
    const QString failing = QStringLiteral("x := 1\nDO WHILE x < 3\n  x := x + 1\n  IF x == 3\n    x := 'a'\n  ENDIF\nENDDO");
    ZuvRuntime watched;
    watched.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
    const std::string expected = attempt([&] { return watched.run(QStringLiteral("T.CMD"), {}, failing); });
    EXPECT_EQ(expected.rfind("ERR:T.CMD:2: ", 0), 0u) << expected;
    ZuvRuntime rt;
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("T.CMD"), {}, failing); }), expected);
}

} // namespace

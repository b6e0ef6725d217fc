/*
 * Checks when a tick starts a refresh, which thread runs the quiet test, and how failures delay
 * the next attempt. Most cases use a fixture whose clock, outcome and quiet answer are plain
 * fields; the worker and overlap cases build their own refresh and wait on real timers.
 * awaitTask() drives each tick to its end in a nested event loop, which also lets the polling
 * timer run.
 */
#include "app/shell/app_code_list_refresh.h"

#include "platform/zuv_async.h"
#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

// A refresh whose outcome the test chooses, on a clock the test moves.
struct Fixture
{
    std::chrono::milliseconds now{0};
    int runs = 0;
    bool fail = false;
    bool quiet = true;
    std::vector<bool> askedQuiet;
    // Both the refresh and the clock capture this, so a Fixture must stay where it was built.
    // Declared last, this member is destroyed before the fields its callbacks use.
    std::shared_ptr<AppCodeListRefresh> refresh = std::make_shared<AppCodeListRefresh>(
        [this](AppCodeListRefresh::MayApply mayApply) -> QCoro::Task<> {
            ++runs;
            askedQuiet.push_back(mayApply());
            if (fail)
                throw AppError(QStringLiteral("Server nije odgovorio na vreme."));
            co_return;
        },
        [this] { return quiet; }, [this] { return now; });

    void tick(bool blocked = false) { awaitTask(refresh->tick(blocked)); }
};

TEST(CodeListRefresh, RunsOnEachIdleTickAndAsksTheQuietTest)
{
    Fixture f;
    f.tick();
    f.tick();
    EXPECT_EQ(f.runs, 2);
    // A false quiet answer does not stop the tick itself: the refresh still runs, as the third
    // run, and is told false through mayApply.
    f.quiet = false;
    f.tick();
    EXPECT_EQ(f.askedQuiet, (std::vector<bool>{true, true, false}));
    f.tick(true); // start-up failed or the selector is leaving
    EXPECT_EQ(f.runs, 3);
    f.refresh->setBusy(true); // the start-up checks run
    f.tick();
    EXPECT_EQ(f.runs, 3);
}

// The refresh asks from worker threads; the quiet test (which reads widgets) only ever runs on the
// UI thread, and the worker sees its latest answer.
TEST(CodeListRefresh, WorkerThreadsReadTheQuietAnswerWithoutRunningTheTest)
{
    std::vector<bool> seenOnWorker;
    bool testedOffTheUiThread = false;
    bool quiet = true;
    const QThread* ui = QThread::currentThread();
    auto refresh = std::make_shared<AppCodeListRefresh>(
        [&](AppCodeListRefresh::MayApply mayApply) -> QCoro::Task<> {
            QFuture<bool> first = runAsync([mayApply] { return mayApply(); });
            seenOnWorker.push_back(co_await first);
            quiet = false; // the operator starts typing
            // Four poll intervals, 200 ms, give the UI thread time to store the new answer; the
            // worker reads only that stored value.
            QCoro::Task<> waiting = QCoro::sleepFor(AppCodeListRefresh::kQuietPollMs * 4);
            co_await waiting;
            QFuture<bool> second = runAsync([mayApply] { return mayApply(); });
            seenOnWorker.push_back(co_await second);
        },
        [&] {
            testedOffTheUiThread = testedOffTheUiThread || QThread::currentThread() != ui;
            return quiet;
        });
    awaitTask(refresh->tick(false));
    EXPECT_EQ(seenOnWorker, (std::vector<bool>{true, false}));
    EXPECT_FALSE(testedOffTheUiThread);
}

TEST(CodeListRefresh, FailuresPutTheNextAttemptOffAndASuccessClearsThem)
{
    Fixture f;
    f.fail = true;
    // With the clock starting at 0, the attempts fail at 0, 15, 30 and 60 s. Each round ticks 1 ms
    // early, which must not run, then moves to the exact due time, where the next tick does. The
    // loop thus ends at 90 s, when the success may run.
    const std::pair<int, std::chrono::milliseconds> expected[] = {{1, 15s}, {2, 15s}, {3, 30s}, {4, 30s}};
    for (const auto& [failures, wait] : expected) {
        f.tick();
        EXPECT_EQ(f.refresh->failures(), failures);
        ASSERT_TRUE(f.refresh->nextRefreshAt());
        EXPECT_EQ(*f.refresh->nextRefreshAt(), f.now + wait);
        EXPECT_FALSE(f.refresh->busy());
        const int runs = f.runs;
        f.now += wait - 1ms;
        f.tick(); // still waiting
        EXPECT_EQ(f.runs, runs);
        f.now += 1ms;
    }
    f.fail = false;
    f.tick();
    EXPECT_EQ(f.refresh->failures(), 0);
    EXPECT_FALSE(f.refresh->nextRefreshAt());
}

TEST(CodeListRefresh, ATickDuringARunningRefreshDoesNothing)
{
    int runs = 0;
    auto refresh = std::make_shared<AppCodeListRefresh>(
        [&](AppCodeListRefresh::MayApply) -> QCoro::Task<> {
            ++runs;
            QTimer later;
            later.setSingleShot(true);
            later.start(30);
            co_await later;
        },
        [] { return true; });
    // The task starts at once and runs up to the 30 ms wait, so busy() is already true before any
    // event loop turns. The second tick returns immediately, and only then is the first one
    // awaited.
    QCoro::Task<> first = refresh->tick(false);
    EXPECT_TRUE(refresh->busy());
    awaitTask(refresh->tick(false));
    awaitTask(std::move(first));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(refresh->busy());
}

} // namespace

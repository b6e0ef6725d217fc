/*
 * Exercises the cancellation token by itself: first the callback list, then wait() on work that
 * fails, delivers, is still open when the stop comes, or meets a token already stopped. Promises
 * and short timers play the remote work, and runMailTask turns a coroutine's outcome into a value
 * or exception to assert on.
 */
#include "mail/email_operation.h"
#include "mail/mail_test_servers.h"

#include <QCoro/QCoroTask>
#include <QPromise>
#include <QEventLoop>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;

namespace {

TEST(EmailOperation, CancelRunsEachCallbackOnceAndSwallowsTheirFailures)
{
    EmailOperation op;
    QStringList ran;
    // Throws after noting itself: b must still run, and cancel() must not let the failure out.
    auto removeA = op.onCancel([&] { ran << "a"; throw std::runtime_error("x"); });
    auto removeB = op.onCancel([&] { ran << "b"; });
    auto removeC = op.onCancel([&] { ran << "c"; });
    removeC();
    op.cancel();
    op.cancel();
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
    // A remover stays callable after the stop, also twice.
    removeA();
    removeA();
    EXPECT_THROW(op.check(), EmailOperationCancelled);
    // On a stopped token a callback runs at once.
    op.onCancel([&] { ran << "late"; });
    EXPECT_EQ(ran.last(), QStringLiteral("late"));
}

TEST(EmailOperation, WaitPassesTheWorkOrEndsWithTheStop)
{
    // The work's own failure, unchanged.
    {
        EmailOperation op;
        QPromise<int> p;
        p.start();
        p.setException(std::make_exception_ptr(AppError(QStringLiteral("svoja"))));
        p.finish();
        try {
            zuv::test::runMailTask(op.wait(p.future()));
            FAIL();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("svoja"));
        }
    }
    // The value.
    {
        EmailOperation op;
        QPromise<int> p;
        p.start();
        QTimer::singleShot(10, [&] {
            p.addResult(7);
            p.finish();
        });
        EXPECT_EQ(zuv::test::runMailTask(op.wait(p.future())), 7);
    }
    // A stop during the wait ends it; the late value is dropped.
    {
        EmailOperation op;
        QPromise<int> p;
        p.start();
        // Fires while wait() is suspended. The promise is finished after the throw, so the wait
        // demonstrably ended without it.
        QTimer::singleShot(10, [&] { op.cancel(); });
        EXPECT_THROW(zuv::test::runMailTask(op.wait(p.future())), EmailOperationCancelled);
        p.addResult(1);
        p.finish();
    }
    // A stopped token never starts waiting.
    {
        EmailOperation op;
        op.cancel();
        QPromise<int> p;
        p.start();
        // The check() at the head of wait() throws before a continuation is attached.
        EXPECT_THROW(zuv::test::runMailTask(op.wait(p.future())), EmailOperationCancelled);
        p.finish();
    }
}

} // namespace

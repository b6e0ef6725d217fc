// The shapes of co_await the tree writes freely: temporaries in the awaited call, a conditional's
// temporary and a temporary awaiter. Each must be made once, destroyed once, and a conditional must
// evaluate only the arm it takes, with the coroutine suspended in between.
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QTimer>
#include <QVariant>
#include <coroutine>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include "testing/zuv_wait.h"

namespace {

// Every tracked object made and let go, by address: a second destruction of one object, or the
// destruction of one never made, is a fault.
class Lifetimes
{
public:
    void made(const void* object, int value)
    {
        m_live.insert(object);
        m_values.push_back(value);
    }
    void destroyed(const void* object)
    {
        if (m_live.erase(object) == 1)
            ++m_destroyed;
        else
            ++m_faults;
    }
    int made() const { return int(m_values.size()); }
    int destroyed() const { return m_destroyed; }
    int faults() const { return m_faults; }
    int live() const { return int(m_live.size()); }
    // The value of every object made, copies and moves included.
    const std::vector<int>& values() const { return m_values; }

private:
    std::set<const void*> m_live;
    std::vector<int> m_values;
    int m_destroyed = 0;
    int m_faults = 0;
};

// A value that reports its constructions (copies and moves too) and its destruction.
class Counted
{
public:
    Counted(int value, Lifetimes& lifetimes) : m_value(value), m_lifetimes(&lifetimes) { m_lifetimes->made(this, m_value); }
    Counted(const Counted& other) : m_value(other.m_value), m_lifetimes(other.m_lifetimes) { m_lifetimes->made(this, m_value); }
    Counted(Counted&& other) noexcept : m_value(other.m_value), m_lifetimes(other.m_lifetimes) { m_lifetimes->made(this, m_value); }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { m_lifetimes->destroyed(this); }
    int value() const { return m_value; }
    Lifetimes& lifetimes() const { return *m_lifetimes; }

private:
    int m_value;
    Lifetimes* m_lifetimes;
};

// An awaiter that always suspends and resumes from the event loop, answering its value.
class ResumeLater : public Counted
{
public:
    using Counted::Counted;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { QTimer::singleShot(0, [handle] { handle.resume(); }); }
    int await_resume() const noexcept { return value(); }
};

// The awaited calls: each suspends before it uses what it was handed.
QCoro::Task<int> valueOf(Counted counted)
{
    co_await ResumeLater(0, counted.lifetimes());
    co_return counted.value();
}

template<typename Call>
QCoro::Task<int> resultOf(Call call, Lifetimes& lifetimes)
{
    co_await ResumeLater(0, lifetimes);
    co_return call();
}

QCoro::Task<int> resultOfFunction(std::function<int()> call, Lifetimes& lifetimes)
{
    co_await ResumeLater(0, lifetimes);
    co_return call();
}

QCoro::Task<QString> textOf(QJsonValue value, Lifetimes& lifetimes)
{
    co_await ResumeLater(0, lifetimes);
    co_return value.toString();
}

// The tracked objects are all gone, each destroyed exactly once.
void expectEachDestroyedOnce(const Lifetimes& lifetimes)
{
    EXPECT_EQ(lifetimes.faults(), 0);
    EXPECT_EQ(lifetimes.live(), 0);
    EXPECT_EQ(lifetimes.destroyed(), lifetimes.made());
}

TEST(ZuvCoroutineShapes, LambdaTemporaryOfTheAwaitedCallIsDestroyedOnce)
{
    Lifetimes lifetimes;
    auto run = [&lifetimes]() -> QCoro::Task<int> {
        co_return co_await resultOf([probe = Counted(7, lifetimes)] { return probe.value(); }, lifetimes);
    };
    EXPECT_EQ(ZUV_WAIT(run()), 7);
    expectEachDestroyedOnce(lifetimes);
}

TEST(ZuvCoroutineShapes, FunctionTemporaryOfTheAwaitedCallIsDestroyedOnce)
{
    Lifetimes lifetimes;
    auto run = [&lifetimes]() -> QCoro::Task<int> {
        co_return co_await resultOfFunction(std::function<int()>([probe = Counted(8, lifetimes)] { return probe.value(); }),
                                            lifetimes);
    };
    EXPECT_EQ(ZUV_WAIT(run()), 8);
    expectEachDestroyedOnce(lifetimes);
}

TEST(ZuvCoroutineShapes, PrvalueArgumentOfTheAwaitedCallIsDestroyedOnce)
{
    Lifetimes lifetimes;
    auto run = [&lifetimes]() -> QCoro::Task<int> { co_return co_await valueOf(Counted(3, lifetimes)); };
    EXPECT_EQ(ZUV_WAIT(run()), 3);
    expectEachDestroyedOnce(lifetimes);
}

TEST(ZuvCoroutineShapes, ConditionalTemporaryMakesOnlyTheTakenArm)
{
    for (const bool first : {true, false}) {
        Lifetimes lifetimes;
        auto run = [&lifetimes, first]() -> QCoro::Task<int> {
            co_return co_await valueOf(first ? Counted(1, lifetimes) : Counted(2, lifetimes));
        };
        const int taken = first ? 1 : 2;
        EXPECT_EQ(ZUV_WAIT(run()), taken) << first;
        // The awaiter inside valueOf is made with 0; nothing else but the taken arm's value.
        for (const int value : lifetimes.values())
            EXPECT_TRUE(value == taken || value == 0) << first << " made " << value;
        expectEachDestroyedOnce(lifetimes);
    }
}

TEST(ZuvCoroutineShapes, ConditionalJsonValueEvaluatesOnlyTheTakenArm)
{
    for (const bool fromVariant : {true, false}) {
        Lifetimes lifetimes;
        int variantCalls = 0;
        int textCalls = 0;
        const auto variant = [&variantCalls] {
            ++variantCalls;
            return QVariant(QStringLiteral("iz varijante"));
        };
        const auto text = [&textCalls] {
            ++textCalls;
            return QStringLiteral("iz teksta");
        };
        auto run = [&]() -> QCoro::Task<QString> {
            co_return co_await textOf(fromVariant ? QJsonValue::fromVariant(variant()) : QJsonValue(text()), lifetimes);
        };
        EXPECT_EQ(ZUV_WAIT(run()), fromVariant ? QStringLiteral("iz varijante") : QStringLiteral("iz teksta"));
        EXPECT_EQ(variantCalls, fromVariant ? 1 : 0);
        EXPECT_EQ(textCalls, fromVariant ? 0 : 1);
        expectEachDestroyedOnce(lifetimes);
    }
}

TEST(ZuvCoroutineShapes, TemporaryAwaiterIsDestroyedOnceAfterItResumes)
{
    Lifetimes lifetimes;
    int liveWhileSuspended = -1;
    auto run = [&]() -> QCoro::Task<int> {
        QTimer::singleShot(0, [&] { liveWhileSuspended = lifetimes.live(); });
        co_return co_await ResumeLater(5, lifetimes);
    };
    EXPECT_EQ(ZUV_WAIT(run()), 5);
    EXPECT_EQ(liveWhileSuspended, 1) << "the awaiter lives until the coroutine resumes";
    EXPECT_EQ(lifetimes.made(), 1);
    expectEachDestroyedOnce(lifetimes);
}

} // namespace

#pragma once

// The one wait of the tests and benchmarks for an awaited call. It returns the call's result, or
// rethrows its failure as soon as the call fails (QCoro::waitFor would wait forever for a task that
// throws), and gives up after a time limit, naming what it waited for and where.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>
#include <type_traits>

namespace zuv::test {

// Long enough for a call of a loaded machine (twice its cores busy), well below ctest's limit, so a
// call that never ends is reported by this wait with its text and not by the runner without one.
inline constexpr std::chrono::milliseconds kWaitLimit{150'000};

namespace detail {

template <typename T>
struct WaitState
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <>
struct WaitState<void>
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

// The state is shared: a call still pending when the wait gives up ends the process anyway, but the
// runner never writes into a frame that is gone.
template <typename T, typename Awaitable>
QCoro::Task<void> runWaited(Awaitable* awaitable, std::shared_ptr<WaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await *awaitable;
        } else {
            state->value.emplace(co_await *awaitable);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

[[noreturn]] inline void waitTimedOut(std::string_view what, const std::source_location& where,
                                      std::chrono::milliseconds limit)
{
    // A pending coroutine may still point into the caller's frame: the process cannot go on safely.
    std::fprintf(stderr, "%s:%u: ZUV_WAIT: still waiting after %lld ms for %.*s\n", where.file_name(),
                 unsigned(where.line()), static_cast<long long>(limit.count()), int(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace detail

template <QCoro::Awaitable Awaitable>
auto awaitCall(Awaitable&& awaitable, std::string_view what, std::chrono::milliseconds limit = kWaitLimit,
             std::source_location where = std::source_location::current())
{
    using T = QCoro::detail::awaitable_return_type_t<Awaitable>;
    auto state = std::make_shared<detail::WaitState<T>>();
    // The awaitable (a temporary one too) lives until the end of the caller's full expression.
    auto* target = &awaitable;
    auto runner = detail::runWaited<T>(target, state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer limitTimer;
        limitTimer.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limitTimer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        limitTimer.start(limit);
        // Another quit of this loop (a nested dialog's, say) is no answer: wait on until there is one.
        while (!state->done && !timedOut)
            loop.exec();
        state->loop = nullptr;
        if (!state->done)
            detail::waitTimedOut(what, where, limit);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace zuv::test

// The awaited expression's own text is what the wait names when it gives up.
#define ZUV_WAIT(...) ::zuv::test::awaitCall((__VA_ARGS__), #__VA_ARGS__)

#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <optional>

namespace zuv {

// The window whose size and state the operations below move: given to the services of each window
// the program makes, so a screen finds the window it lives in.
struct AppMainWindow
{
    QPointer<QWidget> window;
};

// The operator's default size of the main window, and the moves of the main window between the
// selector's compact size, the maximised state some screens want, and back. Every operation is
// given the window it moves; without one it only does what needs no window.
class AppWindowPreferences
{
public:
    static constexpr QSize kMinimumSize{640, 600};
    static constexpr QSize kCompactSize{820, 760};
    static constexpr QSize kResetSize{1200, 800};
    static constexpr QSize kMaximumSize{10000, 10000};

    // The main window of the asking widget's window; nullptr when that window was given none.
    static QWidget* windowOf(const QObject* asking);
    // As windowOf, for an operation the user asked for: a missing window is logged as a missing
    // service and its text returned in `failure`.
    static QWidget* requireWindowOf(const QObject* asking, QString* failure = nullptr);

    static std::optional<QSize> loadDefaultSize();
    static QSize compactSelectorSize(std::optional<QSize> size);
    // Sizes and centres the window for the selector; the rectangle as the window reports it.
    static QRect applyDefaultOrKeepCurrent(QWidget* window);
    static void restoreBounds(QWidget* window, std::optional<QRect> rect);
    // False when the store could not be written.
    [[nodiscard]] static bool saveCurrentSize(QWidget* window);
    [[nodiscard]] static bool resetDefaultSize(QWidget* window);

    // Runs the action with the window maximised; afterwards (also after a failure) the window is
    // put back as it was. The action's failure is passed on.
    template<typename T>
    static QCoro::Task<T> runWithMaximizedWindow(QWidget* window, std::function<QCoro::Task<T>()> action);
    // Runs the action and afterwards puts the window back as it was, touching it only when the
    // action changed its place, size or maximised state.
    template<typename T>
    static QCoro::Task<T> runKeepingWindow(QWidget* window, std::function<QCoro::Task<T>()> action);

    // The window-manager steps the operations use.
    static void leaveMaximized(QWidget* w, const QSize& minimum = kMinimumSize);
    static void centre(QWidget* w);

private:
    struct Kept
    {
        QRect rect;
        bool maximized = false;
        QSize desired;
    };
    static Kept keep(QWidget* w);
    static void putBackAfterMaximized(QWidget* w, const Kept& kept);
    static void putBackAfterKeeping(QWidget* w, const Kept& kept);
};

// An action's value or failure, kept while the window is put back.
template<typename T>
struct AppWindowActionOutcome
{
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;

    static QCoro::Task<AppWindowActionOutcome> of(std::function<QCoro::Task<T>()> action)
    {
        AppWindowActionOutcome outcome;
        try {
            QCoro::Task<T> running = action();
            if constexpr (std::is_void_v<T>)
                co_await running;
            else
                outcome.value.emplace(co_await running);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        co_return outcome;
    }
    T take()
    {
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

template<typename T>
QCoro::Task<T> AppWindowPreferences::runWithMaximizedWindow(QWidget* window, std::function<QCoro::Task<T>()> action)
{
    // Guarded: the window may go while the action runs.
    const QPointer<QWidget> w(window);
    const Kept kept = keep(w);
    if (w && !kept.maximized) {
        w->showMaximized();
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(120);
        co_await pause;
    }
    auto running = AppWindowActionOutcome<T>::of(std::move(action));
    AppWindowActionOutcome<T> outcome = co_await running;
    putBackAfterMaximized(w, kept);
    co_return outcome.take();
}

template<typename T>
QCoro::Task<T> AppWindowPreferences::runKeepingWindow(QWidget* window, std::function<QCoro::Task<T>()> action)
{
    const QPointer<QWidget> w(window);
    const Kept kept = keep(w);
    auto running = AppWindowActionOutcome<T>::of(std::move(action));
    AppWindowActionOutcome<T> outcome = co_await running;
    putBackAfterKeeping(w, kept);
    co_return outcome.take();
}

} // namespace zuv

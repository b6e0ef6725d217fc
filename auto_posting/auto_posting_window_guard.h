#pragma once

// Continuations of the posting window bound to the window itself: a wait that ends after the
// window closed answers nothing, so the caller never touches a window that is gone.
//
//   const auto reply = co_await whileOpen(guard, repo.call(QStringLiteral("documents")));
//   if (!reply)
//       co_return; // closed meanwhile

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace zuv {

template<typename T>
QCoro::Task<std::optional<T>> whileOpen(QPointer<QObject> window, QCoro::Task<T> task)
{
    T value = co_await std::move(task);
    if (!window)
        co_return std::nullopt;
    co_return std::optional<T>(std::move(value));
}

// The same for work without an answer: true when the window is still open.
inline QCoro::Task<bool> whileOpen(QPointer<QObject> window, QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return !window.isNull();
}

} // namespace zuv

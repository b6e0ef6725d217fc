#pragma once

#include "platform/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <exception>
#include <type_traits>

namespace zuv {

// A worker's future awaited on the screen's thread: its value once it finished, or its failure
// rethrown here.
template <typename T>
QCoro::Task<T> zuvAwaited(QFuture<T> future)
{
    co_await future;
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
        co_return;
    } else {
        co_return future.result();
    }
}

// The failure's own text: an AppError's Serbian message, else what() as UTF-8.
inline QString zuvErrorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace zuv

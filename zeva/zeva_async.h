#pragma once

#include "platform/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <exception>
#include <type_traits>

namespace zuv::zeva {

// The future's value once it finished, awaited on the screen's thread; its failure is rethrown.
template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    co_await future;
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
        co_return;
    } else {
        co_return future.result();
    }
}

// The text a screen shows for a failure.
inline QString failureText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace zuv::zeva

#pragma once

// Small helpers the code-list screens share for awaiting server calls and showing their failures.

#include "platform/app_error.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <type_traits>

namespace zuv::sifarnik_ui {

// The failure's own text: an AppError's Serbian message, else what() as UTF-8.
inline QString errorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// The future's value once it finished; its failure is rethrown here.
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

} // namespace zuv::sifarnik_ui

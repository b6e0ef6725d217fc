/*
 * Lets zeva code await futures and word failures through the shared platform helpers.
 */
#pragma once

#include "platform/zuv_awaited.h"

namespace zuv::zeva {

template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    return zuvAwaited(std::move(future));
}

inline QString failureText(const std::exception& e)
{
    return zuvErrorText(e);
}

} // namespace zuv::zeva

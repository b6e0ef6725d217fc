#pragma once

// Small helpers the code-list screens share for awaiting server calls and showing their failures.

#include "platform/zuv_awaited.h"

namespace zuv::sifarnik_ui {

inline QString errorText(const std::exception& e)
{
    return zuvErrorText(e);
}

template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    return zuvAwaited(std::move(future));
}

} // namespace zuv::sifarnik_ui

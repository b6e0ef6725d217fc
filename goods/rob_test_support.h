#pragma once

// What the goods screens' tests share: waiting for a screen to settle.

#include "testing/zuv_wait_state.h"

#include <QTest>

#include <functional>

namespace zuv::test {

// Lets the event loop run until the condition holds or the time is up; the condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    return zuv::test::waitForState(condition, milliseconds);
}

} // namespace zuv::test

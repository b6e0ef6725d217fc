#pragma once

// What the goods screens' tests share: waiting for a screen to settle.

#include <QTest>

#include <functional>

namespace zuv::test {

// Lets the event loop run until the condition holds or the time is up; the condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    for (int waited = 0; waited < milliseconds && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

} // namespace zuv::test

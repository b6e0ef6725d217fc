#pragma once

// What the VAT screens' tests share: a wait that serves the event loop until what the user sees holds.

#include <QTest>

#include <functional>

namespace zuv::pdv_test {

// Waits, serving the event loop, until the condition holds or the time is up (long enough for a
// machine loaded at twice its cores).
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    return QTest::qWaitFor([&] { return condition(); }, milliseconds);
}

} // namespace zuv::pdv_test

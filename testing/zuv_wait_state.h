#pragma once

// The one wait of the screens' tests for a state they read: the event loop runs until the condition
// holds or the limit passes, and the answer is the condition's last one.

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <functional>

namespace zuv::test {

// Long enough for a screen of a machine loaded at twice its cores, well below ctest's limit.
inline constexpr int kStateWaitMs = 30000;

inline bool waitForState(const std::function<bool()>& condition, int milliseconds = kStateWaitMs)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// Runs what the events so far have queued (queued slots, zero-time timers, deferred deletes), and
// nothing that comes later: a key's or a click's own follow-up before the next key, never a reply.
inline void runQueuedWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zuv::test

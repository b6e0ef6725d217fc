#pragma once

// What the posting screens' tests share: waiting for a condition and finding a shown widget.

#include "testing/zuv_session_test_support.h"
#include "testing/zuv_wait_state.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>

namespace zuv::posting_ui::test {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    return zuv::test::waitForState(condition, milliseconds);
}

template <typename T>
T* findShown()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// The demo firm's main operator on the server, in the current year.
inline AppSession demoSession(zuv::test::ZuvServerProcess& server)
{
    return zuv::test::signedInDemoSession(server);
}

} // namespace zuv::posting_ui::test

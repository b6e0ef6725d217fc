#pragma once

#include "legacy/interpreter/zuv_runtime.h"

#include <QPointer>

class QObject;

namespace zuv {

// The host of a run on a worker thread: questions go to the thread of `uiObject` (the UI thread)
// through its event loop, and the worker waits for the answer. A stop of the run while it waits
// ends the wait with ZuvCancelled; the question's answer is then dropped.
class ZuvUiHost : public ZuvHost
{
public:
    explicit ZuvUiHost(QObject* uiObject);
    ZuvValue askUi(ZuvRuntime& runtime, const std::function<ZuvValue()>& request) override;
    void yieldPoint(ZuvRuntime& runtime) override;

    // Called at every yield point on the worker (progress lines, watchdogs).
    std::function<void(ZuvRuntime&)> onYield;

private:
    QPointer<QObject> m_uiObject;
};

} // namespace zuv

#include "reports/screens/zuv_report_initial_focus.h"

#include <QTimer>

namespace zuv {

void ZuvReportInitialFocus::resolve(std::function<bool()> test, bool enabled)
{
    if (m_resolved || *m_disposed)
        return;
    m_resolved = true;
    if (!enabled || !test || !test())
        return;
    QPointer<QWidget> action = m_action;
    std::shared_ptr<bool> disposed = m_disposed;
    // After the next frame: the page has laid itself out and the user may have moved on meanwhile.
    QTimer::singleShot(0, [action, disposed, test = std::move(test)] {
        if (*disposed || !action || !test())
            return;
        action->setFocus(Qt::OtherFocusReason);
    });
}

void ZuvReportInitialFocus::dispose()
{
    *m_disposed = true;
    m_action = nullptr;
}

} // namespace zuv

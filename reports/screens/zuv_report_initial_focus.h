#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zuv {

// Gives a report page's show action the keyboard focus once, when its first parameters are ready,
// so that Enter runs the report at once. Only the first resolve counts, enabled or not.
class ZuvReportInitialFocus
{
public:
    ZuvReportInitialFocus() = default;
    ~ZuvReportInitialFocus() { dispose(); }
    ZuvReportInitialFocus(const ZuvReportInitialFocus&) = delete;
    ZuvReportInitialFocus& operator=(const ZuvReportInitialFocus&) = delete;

    // The page's show-report action.
    void attach(QWidget* action) { m_action = action; }
    QWidget* action() const { return m_action; }

    // test: may the focus be given now (page open, no report running or shown yet).
    void resolve(std::function<bool()> test, bool enabled);
    void dispose();
    bool resolved() const { return m_resolved; }

private:
    QPointer<QWidget> m_action;
    bool m_resolved = false;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

} // namespace zuv

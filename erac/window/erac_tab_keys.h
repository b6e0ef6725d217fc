#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace zuv {

// Ctrl+Tab and Ctrl+Shift+Tab of a dialog with tabs, wherever its keyboard focus is. The keys are
// taken before the focused widget sees them (a grid would move to its next cell) and before a
// shortcut of the window under the dialog; Ctrl+Shift+Tab comes as Backtab from some keyboards and
// as Tab with Shift from others. A dialog opened over this one keeps its own keys.
class EracTabKeys : public QObject
{
public:
    // step gets 1 for the next tab, -1 for the previous one.
    EracTabKeys(QWidget* scope, std::function<void(int step)> step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_scope;
    std::function<void(int)> m_step;
};

} // namespace zuv

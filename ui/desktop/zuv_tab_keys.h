#pragma once

#include <functional>

class QTabWidget;

namespace zuv {

// Ctrl+Tab and Ctrl+PgDn show the next tab, Ctrl+Shift+Tab and Ctrl+PgUp the previous one, from
// wherever the keyboard is inside the tabs (widgets added later too); a list inside would
// otherwise take Ctrl+PgDn for its last row. afterStep runs once the tab changed; without one the
// keyboard goes to the first field of the tab shown.
void zuvInstallTabKeys(QTabWidget* tabs, std::function<void()> afterStep = {});

} // namespace zuv

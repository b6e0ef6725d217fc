#include "app/desktop/zuv_report_focus.h"

#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/table/zuv_table.h"

namespace zuv {

// The grids and the desktop cannot see the shell; they report through their hooks. The report
// dialogs reach it through the main window's ZuvReportFocusServices.
void ZuvReportFocus::installIntoScreens()
{
    ZuvTable::ReportFocus& table = ZuvTable::reportFocus();
    table.tableBlocked = [](const QWidget* context) { return tableBlocked(context); };
    table.restoreModal = [] { restoreModal(); };
    table.tableFocused = [](QWidget* grid) { tableFocused(grid, grid); };

    ZuvDesktopWorkspace::FocusReport& desktop = ZuvDesktopWorkspace::focusReport();
    desktop.windowActivated = [](const QString& id, std::function<bool()> activate) {
        windowActivated(id, std::move(activate));
    };
    desktop.windowClosed = [](const QString& id) { forgetWindow(id); };
}

} // namespace zuv

/*
 * Turns the id of a tool window into a builder for its page. The builder creates the calculator or
 * calendar, and pageOf wires it so that content size and closing are passed to the desktop
 * workspace under that same id.
 */
#include "tools/alati_tool_pages.h"

#include "tools/alati_kalendar.h"
#include "tools/alati_kalkulator.h"
#include "ui/desktop/zuv_desktop_workspace.h"

#include <QDate>
#include <QPointer>
#include <QTimer>

namespace zuv {

namespace {

// Starts at the widget itself and climbs the parents. It is looked up at each call, so it follows
// the parent the tool has at that moment.
ZuvDesktopWorkspace* workspaceOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* desktop = qobject_cast<ZuvDesktopWorkspace*>(w))
            return desktop;
    return nullptr;
}

// The window follows the content's height; a close of the tool closes its window.
template<typename Tool>
QWidget* pageOf(Tool* tool, const QString& id)
{
    QPointer<Tool> self(tool);
    tool->usePageForm([self, id](const QSizeF& size) {
        if (ZuvDesktopWorkspace* desktop = self ? workspaceOf(self) : nullptr)
            desktop->fitToolContent(id, size);
    });
    QObject::connect(tool, &Tool::closed, tool, [self, id] {
        // Posted to the event loop so the tool's closed signal has returned before its window
        // starts closing.
        QTimer::singleShot(0, self, [self, id] {
            if (ZuvDesktopWorkspace* desktop = self ? workspaceOf(self) : nullptr) {
                QCoro::Task<bool> closing = desktop->requestClose(id);
                (void)closing;
            }
        });
    });
    return tool;
}

} // namespace

ZuvPageBuilder alatiToolPage(const QString& id)
{
    if (id == kAlatiCalculatorWindow)
        return [id](QWidget* parent) { return pageOf(new AlatiKalkulator(std::nullopt, parent), id); };
    if (id == kAlatiCalendarWindow)
        return [id](QWidget* parent) { return pageOf(new AlatiKalendar(std::nullopt, QDate::currentDate(), parent), id); };
    // An empty builder, so test it before calling.
    return {};
}

} // namespace zuv

/*
 * Keeps the open windows in a vector and, separately, the id of the one in front. Each window
 * lives behind its own pointer, so what add and find return stays valid while the list grows,
 * until that window is destroyed. Ids are looked up by a walk from the oldest window.
 */
#include "ui/desktop/zuv_desktop_window_list.h"

#include <algorithm>

namespace zuv {

QStringList ZuvDesktopWindowList::ids() const
{
    QStringList out;
    for (const auto& window : m_windows)
        out.append(window->id);
    return out;
}

bool ZuvDesktopWindowList::anyMinimized() const
{
    return std::any_of(m_windows.begin(), m_windows.end(), [](const auto& window) { return window->minimized; });
}

ZuvDesktopWindow* ZuvDesktopWindowList::find(const QString& id) const
{
    for (const auto& window : m_windows) {
        if (window->id == id)
            return window.get();
    }
    return nullptr;
}

ZuvDesktopWindow* ZuvDesktopWindowList::containing(const QWidget* widget) const
{
    for (const auto& window : m_windows) {
        // isAncestorOf does not count the widget itself, hence the first comparison.
        if (window->frame && (window->frame == widget || window->frame->isAncestorOf(widget)))
            return window.get();
    }
    return nullptr;
}

ZuvDesktopWindow& ZuvDesktopWindowList::add(std::unique_ptr<ZuvDesktopWindow> window)
{
    m_windows.push_back(std::move(window));
    return *m_windows.back();
}

// An unknown id changes nothing. The selection is left as it is, even on the erased id; the
// workspace then moves it on with selectNewestShown.
void ZuvDesktopWindowList::erase(const QString& id)
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w->id == id; });
    if (it != m_windows.end())
        m_windows.erase(it);
}

ZuvDesktopWindowList::Windows ZuvDesktopWindowList::takeAll()
{
    return std::exchange(m_windows, {});
}

void ZuvDesktopWindowList::select(const QString& id)
{
    m_selected = id;
    m_switcher.activated(id);
}

void ZuvDesktopWindowList::selectNewestShown()
{
    m_selected.reset();
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (!(*it)->minimized) {
            m_selected = (*it)->id;
            return;
        }
    }
}

} // namespace zuv

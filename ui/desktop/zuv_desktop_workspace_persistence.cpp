/*
 * Saves the desktop's open windows as one JSON document and rebuilds them from it. Saving walks
 * the windows in their stored order, keeps those that could be opened again and counts the rest
 * for the message to the user. Restoring runs as a coroutine: it waits for the configured
 * preparation, puts back the main window, finds a page builder for each entry, opens it and then
 * sets its geometry and state. Both directions share flags: a save is refused while another save,
 * a restore or a close is under way.
 */
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_desktop_workspace_private.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_workspace_layout.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

// The saved layout of the desktop: which windows are remembered, saving them with their bounds and
// the main window's, and opening them again when the desktop is first shown.

namespace zuv {

using desktop_detail::afterFrame;

// Looks the id up in three places: the tool builder, for ids starting with "tool:", then the
// modules, then the report groups. A tool id for which the tool builder gives nothing still goes
// through the other two. An empty builder means that nobody here knows the page, so callers test
// the result as a condition.
ZuvPageBuilder ZuvDesktopWorkspace::moduleBuilder(const QString& id) const
{
    if (id.startsWith(QLatin1String("tool:")) && m_config.toolBuilder) {
        if (ZuvPageBuilder tool = m_config.toolBuilder(id))
            return tool;
    }
    for (const ZuvDesktopModule& module : m_config.modules) {
        if (module.windowId() == id)
            return module.builder;
    }
    for (const auto& group : m_config.reportGroups) {
        for (const ZuvDesktopModule& entry : group.second) {
            if (entry.windowId() == id)
                return entry.builder;
        }
    }
    return {};
}

// A window is worth saving only if a later restore has a way to build it: from the tables above,
// or through the configured page hook.
bool ZuvDesktopWorkspace::canRemember(const QString& id) const
{
    return moduleBuilder(id) || (m_config.canRememberPage && m_config.canRememberPage(id));
}

QString ZuvDesktopWorkspace::saveLayout()
{
    if (m_savingLayout || m_restoringLayout || m_closing)
        throw AppError(QStringLiteral("Sačekajte završetak rada sa prozorima."));
    m_savingLayout = true;
    // The flag is cleared by a destructor because ZuvWorkspaceLayout::save may throw; otherwise
    // one failed save would refuse all later ones.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_savingLayout};
    QJsonObject document;
    document.insert(QStringLiteral("version"), 1);
    // The selected id is written even when its window is temporary and missing from the list
    // below. The restore then doesn't find it and picks another window.
    document.insert(QStringLiteral("selected"), m_selected ? QJsonValue(*m_selected) : QJsonValue());
    document.insert(QStringLiteral("viewport"), QJsonArray{m_viewport.width(), m_viewport.height()});
    QJsonArray windows;
    int temporary = 0;
    for (const auto& window : m_windows) {
        if (!canRemember(window->id)) {
            ++temporary;
            continue;
        }
        // Both rectangles are kept: "normal_bounds" is the window's own, "bounds" the one visible
        // now. The restore prefers the first and uses the second when the first gives no
        // rectangle.
        windows.append(QJsonObject{{QStringLiteral("id"), window->id},
                                   {QStringLiteral("title"), window->title},
                                   {QStringLiteral("bounds"), ZuvWorkspaceLayout::rectJson(visibleBoundsOf(*window))},
                                   {QStringLiteral("normal_bounds"), ZuvWorkspaceLayout::rectJson(window->bounds)},
                                   {QStringLiteral("minimized"), window->minimized},
                                   {QStringLiteral("maximized"), window->maximized}});
    }
    document.insert(QStringLiteral("windows"), windows);
    if (QWidget* main = window(); main && main->isWindow()) {
        document.insert(QStringLiteral("native_bounds"), ZuvWorkspaceLayout::rectJson(QRectF(main->geometry())));
        document.insert(QStringLiteral("native_maximized"), main->isMaximized());
    }
    ZuvWorkspaceLayout::save(m_config.session, document);
    if (temporary == 0)
        return QStringLiteral("Radno okruženje je sačuvano.");
    return QStringLiteral("Radno okruženje je sačuvano. Privremeni pregledi i dijalozi (%1) ne obnavljaju se automatski.")
        .arg(temporary);
}

void ZuvDesktopWorkspace::saveLayoutWithMessage()
{
    try {
        showMessage(saveLayout());
    } catch (const AppError& error) {
        showMessage(QStringLiteral("Radno okruženje nije sačuvano: ") + error.message());
    }
}

// The desktop can be deleted during any co_await, so self is tested after each one before a member
// is touched.
QCoro::Task<void> ZuvDesktopWorkspace::restoreLayout()
{
    QPointer<ZuvDesktopWorkspace> self(this);
    m_restoringLayout = true;
    QStringList missing;
    try {
        if (m_config.ready)
            co_await m_config.ready();
        if (!self)
            co_return;
        std::optional<QJsonObject> layout;
        if (ZuvWorkspaceLayout::enabled(m_config.session))
            layout = ZuvWorkspaceLayout::load(m_config.session);
        // With no layout, or with windows already open, nothing is restored, so the user's own
        // windows are left as they are.
        if (!layout || !m_windows.empty()) {
            m_restoringLayout = false;
            co_return;
        }
        // The main window goes first, so that the viewport compared below is the one it has after
        // its own restore. The wait for a frame lets the new size arrive before relayout.
        if (const auto native = ZuvWorkspaceLayout::rect(layout->value(QLatin1String("native_bounds")));
            native && window() && window()->isWindow() && window() != this) {
            ZuvWorkspaceLayout::restoreNative(window(), *native, layout->value(QLatin1String("native_maximized")).toBool());
            co_await afterFrame();
            if (!self)
                co_return;
            relayout();
        }
        const QJsonArray viewport = layout->value(QLatin1String("viewport")).toArray();
        // Under one pixel of difference in both directions counts as the same viewport; a missing
        // or malformed array counts as another one.
        const bool sameViewport = viewport.size() == 2 && viewport[0].isDouble() && viewport[1].isDouble()
                                  && std::abs(viewport[0].toDouble() - m_viewport.width()) < 1
                                  && std::abs(viewport[1].toDouble() - m_viewport.height()) < 1;
        const QJsonArray entries = layout->value(QLatin1String("windows")).toArray();
        bool stopped = false;
        // The limit is on entries read, not on windows opened: skipped entries use up their turn
        // too.
        for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), kMaxRestoredWindows); ++i) {
            if (!self || m_closing) {
                stopped = true;
                break;
            }
            const QJsonObject entry = entries[i].toObject();
            if (!entry.value(QLatin1String("id")).isString() || !entry.value(QLatin1String("title")).isString())
                continue;
            const QString id = entry.value(QLatin1String("id")).toString();
            const QString title = entry.value(QLatin1String("title")).toString();
            auto r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("normal_bounds")));
            if (!r)
                r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("bounds")));
            if (!r)
                continue;
            ZuvPageBuilder builder = moduleBuilder(id);
            if (!builder && m_config.restorePage) {
                const auto restored = co_await m_config.restorePage(id, title);
                if (!self)
                    co_return;
                if (restored)
                    builder = *restored;
            }
            if (m_closing) {
                stopped = true;
                break;
            }
            if (!builder) {
                missing.append(title);
                continue;
            }
            // A repeated id in the layout, or a window opened during the wait above, keeps the
            // window that is already there.
            if (find(id))
                continue;
            openPage(id, title, builder);
            Window* window = find(id);
            if (!window)
                continue;
            window->placed = true;
            window->bounds = *r;
            window->maximized = entry.value(QLatin1String("maximized")).toBool() && canMaximize(id);
            window->minimized = entry.value(QLatin1String("minimized")).toBool();
            if (sameViewport) {
                window->bounds = visibleBoundsOf(*window);
            } else {
                // In another viewport the window is first fitted in size, then pushed fully
                // inside. Example: 700 x 400 at (900, 500) in a 1100 x 620 viewport goes to left
                // 1100 - 700 = 400 and top 620 - 400 = 220. The inner max keeps the upper limit
                // from falling below 0, which std::clamp requires.
                const QSizeF size = fitted(r->size(), id);
                window->bounds = QRectF(std::clamp(r->left(), 0.0, std::max(0.0, m_viewport.width() - size.width())),
                                        std::clamp(r->top(), 0.0, std::max(0.0, m_viewport.height() - size.height())),
                                        size.width(), size.height());
            }
        }
        if (!stopped && self) {
            const QString wanted = layout->value(QLatin1String("selected")).toString();
            const Window* chosen = find(wanted);
            // A saved selection that is gone or minimized gives way to the last window in the list
            // that isn't minimized; if all are minimized, nothing is selected.
            m_selected.reset();
            if (chosen && !chosen->minimized) {
                m_selected = wanted;
            } else {
                for (auto last = m_windows.rbegin(); last != m_windows.rend(); ++last) {
                    if (!(*last)->minimized) {
                        m_selected = (*last)->id;
                        break;
                    }
                }
            }
            relayout();
            if (!missing.isEmpty())
                showMessage(QStringLiteral("Nisu obnovljeni nedostupni prikazi: ") + missing.join(QStringLiteral(", ")));
        }
    } catch (const AppError& error) {
        if (self)
            showMessage(QStringLiteral("Radno okruženje nije obnovljeno: ") + error.message());
    } catch (const std::exception& error) {
        if (self)
            showMessage(QStringLiteral("Radno okruženje nije obnovljeno: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a handled error as well, so a failed restore doesn't block later saves.
    if (self)
        m_restoringLayout = false;
}

} // namespace zuv

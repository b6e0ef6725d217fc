/*
 * Writes the open windows to a JSON document and opens them again from it. Saving skips windows
 * whose page could not be rebuilt and counts them for the message. Restoring is a coroutine: it
 * waits for the config to be ready, puts the main window back, measures the window area, then
 * opens and places the saved windows one by one and at the end selects one. moduleBuilder serves
 * both directions, so what counts as rememberable and what can be reopened stay in step. The two
 * flags keep a save from running into a restore.
 */
#include "ui/desktop/zuv_desktop_layout_persistence.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_desktop_window_geometry.h"
#include "ui/desktop/zuv_desktop_window_list.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_workspace_layout.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

// Resumes from the event loop, which gives pending resize and layout events a chance to be handled
// first.
QCoro::Task<void> afterFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

ZuvDesktopLayoutPersistence::ZuvDesktopLayoutPersistence(ZuvDesktopWorkspace& desktop, const ZuvDesktopConfig& config,
                                                         ZuvDesktopWindowList& windows, ZuvDesktopWindowGeometry& geometry,
                                                         std::function<void()> relayout,
                                                         std::function<void(const QString&)> notice)
    : m_desktop(desktop)
    , m_config(config)
    , m_windows(windows)
    , m_geometry(geometry)
    , m_relayout(std::move(relayout))
    , m_notice(std::move(notice))
{
}

// Looks in the tools, then the modules, then the report groups, and the first match wins. A tool
// builder that returns nothing lets the search go on. An unknown id gives an empty builder, which
// callers test as false.
ZuvPageBuilder ZuvDesktopLayoutPersistence::moduleBuilder(const QString& id) const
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

// Pages without a module builder count when the config vouches for them; restore asks restorePage
// for those.
bool ZuvDesktopLayoutPersistence::canRemember(const QString& id) const
{
    return moduleBuilder(id) || (m_config.canRememberPage && m_config.canRememberPage(id));
}

QString ZuvDesktopLayoutPersistence::save()
{
    // m_restoring stays true across the waits in restore, so a save in between cannot replace the
    // stored layout with a half-opened one.
    if (m_saving || m_restoring || m_desktop.isClosing())
        throw AppError(QStringLiteral("Sačekajte završetak rada sa prozorima."));
    m_saving = true;
    // Clears the flag on each way out, also when writing the layout throws; otherwise later saves
    // would be refused.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_saving};
    const std::optional<QString>& selected = m_windows.selected();
    const QSizeF viewport = m_geometry.viewport();
    QJsonObject document;
    document.insert(QStringLiteral("version"), 1);
    document.insert(QStringLiteral("selected"), selected ? QJsonValue(*selected) : QJsonValue());
    document.insert(QStringLiteral("viewport"), QJsonArray{viewport.width(), viewport.height()});
    QJsonArray windows;
    int temporary = 0;
    for (const auto& window : m_windows.all()) {
        if (!canRemember(window->id)) {
            ++temporary;
            continue;
        }
        // bounds is the place the window takes on screen, normal_bounds the one kept in the window
        // itself. Restore prefers normal_bounds and falls back to bounds.
        windows.append(QJsonObject{{QStringLiteral("id"), window->id},
                                   {QStringLiteral("title"), window->title},
                                   {QStringLiteral("bounds"), ZuvWorkspaceLayout::rectJson(m_geometry.visibleBounds(*window))},
                                   {QStringLiteral("normal_bounds"), ZuvWorkspaceLayout::rectJson(window->bounds)},
                                   {QStringLiteral("minimized"), window->minimized},
                                   {QStringLiteral("maximized"), window->maximized}});
    }
    document.insert(QStringLiteral("windows"), windows);
    // Written when the desktop sits in a real top-level window; without these keys restore leaves
    // the main window alone.
    if (QWidget* main = m_desktop.window(); main && main->isWindow()) {
        document.insert(QStringLiteral("native_bounds"), ZuvWorkspaceLayout::rectJson(QRectF(main->geometry())));
        document.insert(QStringLiteral("native_maximized"), main->isMaximized());
    }
    ZuvWorkspaceLayout::save(m_config.session, document);
    if (temporary == 0)
        return QStringLiteral("Radno okruženje je sačuvano.");
    return QStringLiteral("Radno okruženje je sačuvano. Privremeni pregledi i dijalozi (%1) ne obnavljaju se automatski.")
        .arg(temporary);
}

QCoro::Task<void> ZuvDesktopLayoutPersistence::restore()
{
    // This object goes with the desktop: while the desktop is there, so is it.
    QPointer<ZuvDesktopWorkspace> self(&m_desktop);
    // Set before the first wait, so save is refused from here on.
    m_restoring = true;
    QStringList missing;
    try {
        if (m_config.ready) {
            QCoro::Task<void> ready = m_config.ready();
            co_await ready;
        }
        // The desktop can be destroyed during a wait, and this object with it. After each co_await
        // self is checked before a member is touched.
        if (!self)
            co_return;
        std::optional<QJsonObject> layout;
        if (ZuvWorkspaceLayout::enabled(m_config.session))
            layout = ZuvWorkspaceLayout::load(m_config.session);
        // Besides a missing or switched-off layout, this covers windows opened while ready was
        // awaited: those are left as they are and nothing is restored over them.
        if (!layout || !m_windows.empty()) {
            m_restoring = false;
            co_return;
        }
        QWidget* main = m_desktop.window();
        // Comes before the windows because the size of the main window decides the viewport they
        // are placed in. A desktop that is itself the top-level window is not moved.
        if (const auto native = ZuvWorkspaceLayout::rect(layout->value(QLatin1String("native_bounds")));
            native && main && main->isWindow() && main != &m_desktop) {
            ZuvWorkspaceLayout::restoreNative(main, *native, layout->value(QLatin1String("native_maximized")).toBool());
            QCoro::Task<void> drawn = afterFrame();
            co_await drawn;
            if (!self)
                co_return;
            m_relayout();
        }
        // Measured after the native window was restored and laid out; an earlier value would
        // compare the saved viewport with the old size.
        const QSizeF viewport = m_geometry.viewport();
        const QJsonArray saved = layout->value(QLatin1String("viewport")).toArray();
        // Differences under one pixel count as equal: 1200 saved against 1200.4 now is the same,
        // against 1201 it is not. A damaged array counts as a different viewport, so the windows
        // are fitted anew.
        const bool sameViewport = saved.size() == 2 && saved[0].isDouble() && saved[1].isDouble()
                                  && std::abs(saved[0].toDouble() - viewport.width()) < 1
                                  && std::abs(saved[1].toDouble() - viewport.height()) < 1;
        const QJsonArray entries = layout->value(QLatin1String("windows")).toArray();
        bool stopped = false;
        // The limit counts entries, including those skipped below, so a very long list cannot open
        // windows without end.
        for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), ZuvDesktopWorkspace::kMaxRestoredWindows); ++i) {
            if (!self || m_desktop.isClosing()) {
                stopped = true;
                break;
            }
            const QJsonObject entry = entries[i].toObject();
            if (!entry.value(QLatin1String("id")).isString() || !entry.value(QLatin1String("title")).isString())
                continue;
            const QString id = entry.value(QLatin1String("id")).toString();
            const QString title = entry.value(QLatin1String("title")).toString();
            // An entry with neither rectangle readable is skipped without a message, like one
            // without a text id or title.
            auto r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("normal_bounds")));
            if (!r)
                r = ZuvWorkspaceLayout::rect(entry.value(QLatin1String("bounds")));
            if (!r)
                continue;
            ZuvPageBuilder builder = moduleBuilder(id);
            // A page the modules do not know is rebuilt by the config, which may take time. No
            // value back leaves the builder empty, and the title goes to the missing ones.
            if (!builder && m_config.restorePage) {
                QCoro::Task<std::optional<ZuvPageBuilder>> rebuilding = m_config.restorePage(id, title);
                const auto restored = co_await rebuilding;
                if (!self)
                    co_return;
                if (restored)
                    builder = *restored;
            }
            // Checked again because a close may have begun while the page was being rebuilt.
            if (m_desktop.isClosing()) {
                stopped = true;
                break;
            }
            if (!builder) {
                missing.append(title);
                continue;
            }
            // The id may be twice in the list or have been opened during a wait; the window
            // already there keeps its place and state.
            if (m_windows.find(id))
                continue;
            m_desktop.openPage(id, title, builder);
            // Looked up again instead of assumed, so a page that did not open is passed over.
            if (ZuvDesktopWindow* window = m_windows.find(id))
                place(*window, entry, *r, sameViewport);
        }
        // Selection waits until the loop is done, since the wanted window may be the last one
        // opened. A stopped restore leaves selection and messages alone.
        if (!stopped && self) {
            selectSaved(*layout);
            m_relayout();
            if (!missing.isEmpty())
                m_notice(QStringLiteral("Nisu obnovljeni nedostupni prikazi: ") + missing.join(QStringLiteral(", ")));
        }
    } catch (const AppError& error) {
        if (self)
            m_notice(QStringLiteral("Radno okruženje nije obnovljeno: ") + error.message());
    } catch (const std::exception& error) {
        if (self)
            m_notice(QStringLiteral("Radno okruženje nije obnovljeno: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a failure too, so saving works again; windows opened before the error stay
    // open.
    if (self)
        m_restoring = false;
}

// Bounds and flags are set first because visibleBounds is given the whole window. For a different
// viewport the size is fitted first, and keptInside then finds a position for that size.
void ZuvDesktopLayoutPersistence::place(ZuvDesktopWindow& window, const QJsonObject& entry, const QRectF& bounds,
                                        bool sameViewport)
{
    window.placed = true;
    window.bounds = bounds;
    // The saved flag is not enough: a window that may not be maximized comes back in its normal
    // size.
    window.maximized = entry.value(QLatin1String("maximized")).toBool() && ZuvDesktopWindowGeometry::canMaximize(window.id);
    window.minimized = entry.value(QLatin1String("minimized")).toBool();
    // The same window area gives back the same places; another one keeps each window inside it.
    if (sameViewport)
        window.bounds = m_geometry.visibleBounds(window);
    else
        window.bounds = m_geometry.keptInside(bounds.topLeft(), m_geometry.fitted(bounds.size(), window.id));
}

void ZuvDesktopLayoutPersistence::selectSaved(const QJsonObject& layout)
{
    const QString wanted = layout.value(QLatin1String("selected")).toString();
    const ZuvDesktopWindow* chosen = m_windows.find(wanted);
    // A minimized or missing window is not selected; the newest one shown takes its place.
    if (chosen && !chosen->minimized)
        m_windows.setSelected(wanted);
    else
        m_windows.selectNewestShown();
}

} // namespace zuv

/*
 * Each window record carries its own stored bounds, and the methods that move, resize or maximise
 * change that record and then call relayout. relayout first works out m_viewport from the
 * desktop's size and then places the frames through visibleBoundsOf, so what the user sees can
 * differ from what is stored. The size rules read m_viewport too, so it must be current before
 * they are asked. saveSize writes the preference keys that restoreSize reads back, both under the
 * id geometryId gives.
 */
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_desktop_workspace_private.h"

#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_preferences.h"

#include <QDebug>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

// Where the desktop's windows stand: their first and least sizes by window id, the bounds that
// stay visible, moving, resizing and maximising, the size each window remembers, and the layout
// of the bands and frames.

namespace zuv {

using desktop_detail::kCaption;
using desktop_detail::kTop;

// The fixed sizes are not limited to the window area here; centeredBounds does that through
// fitted.
QSizeF ZuvDesktopWorkspace::initialFor(const QString& id) const
{
    if (id.startsWith(QLatin1String("dictionary:")))
        return {std::min(1100.0, m_viewport.width()), std::min(720.0, m_viewport.height())};
    if (id == QLatin1String("report:fin.pvd") || id == QLatin1String("report:rob.search_documents"))
        return {900, 600};
    if (id == QLatin1String("module:x"))
        return {1210, 760};
    if (id == QLatin1String("module:K"))
        return {1020, 720};
    if (id == QLatin1String("tool:calculator"))
        return {320, 500};
    if (id == QLatin1String("tool:calendar"))
        return {390, 470};
    // The factor narrows the width and leaves the height alone. In an area of 1000 by 600 an
    // ordinary window gets 860 by 516, and with 0.7 it gets 602 by 516.
    double f = 1;
    if (id == QLatin1String("report:rob.production.1"))
        f = 0.7;
    else if (id == QLatin1String("report:rob.production.2") || id == QLatin1String("report:rob.production.5"))
        f = 0.75;
    return {m_viewport.width() * 0.86 * f, m_viewport.height() * 0.86};
}

QSizeF ZuvDesktopWorkspace::minimumFor(const QString& id)
{
    return id.startsWith(QLatin1String("tool:")) ? QSizeF(300, 320) : QSizeF(520, 320);
}

bool ZuvDesktopWorkspace::canMaximize(const QString& id)
{
    return id != QLatin1String("tool:calculator") && id != QLatin1String("tool:calendar");
}

// Instances of one document share one remembered geometry: "pdf:a#instance:2" and
// "pdf:a#instance:3" both give "pdf:a", so the one saved last wins.
QString ZuvDesktopWorkspace::geometryId(const QString& id)
{
    if (id == QLatin1String("module:x"))
        return QStringLiteral("module:x.compact.v1");
    const qsizetype instance = id.indexOf(QLatin1String("#instance:"));
    return instance < 0 ? id : id.left(instance);
}

QSizeF ZuvDesktopWorkspace::fitted(const QSizeF& size, const QString& id) const
{
    return TableWindowPreferences::fit(size, m_viewport, minimumFor(id));
}

QRectF ZuvDesktopWorkspace::centeredBounds(const QSizeF& wanted, const QString& id,
                                           const std::optional<QRectF>& parent) const
{
    const QSizeF size = fitted(wanted, id);
    if (!parent)
        return {(m_viewport.width() - size.width()) / 2, (m_viewport.height() - size.height()) / 2, size.width(),
                size.height()};
    // Centred over the parent, then pushed back inside the area. In an area 1000 wide, a 400 wide
    // window over a parent centred at 900 would start at 700 and is put at 600. The inner max
    // keeps the clamp range valid when the window is larger than the area.
    const QPointF c = parent->center();
    const double left = std::clamp(c.x() - size.width() / 2, 0.0, std::max(0.0, m_viewport.width() - size.width()));
    const double top = std::clamp(c.y() - size.height() / 2, 0.0, std::max(0.0, m_viewport.height() - size.height()));
    return {left, top, size.width(), size.height()};
}

// Leaves the record unchanged, so a window pushed inwards by a smaller area goes back to its
// stored place when the area grows again.
QRectF ZuvDesktopWorkspace::visibleBoundsOf(const Window& window) const
{
    const bool pdf = window.id.startsWith(QLatin1String("pdf:"));
    if (window.maximized) {
        // The negative top makes a maximised PDF window cover the bands above the window area as
        // well; relayout adds kCaption + kTop, so it begins right below the caption.
        if (pdf)
            return QRectF(QPointF(0, -kTop), QPointF(m_viewport.width(), m_viewport.height()));
        return {QPointF(0, 0), m_viewport};
    }
    const QSizeF size = fitted(window.bounds.size(), window.id);
    // At least 160 px of the width and the whole title bar stay inside the window area.
    const double keep = std::min(m_viewport.width(), 160.0);
    // For a window 520 wide in an area 1000 wide, left may run from -360 to 840.
    const double left = std::clamp(window.bounds.left(), keep - size.width(), std::max(0.0, m_viewport.width() - keep));
    const double floor = pdf ? -kTop : 0.0;
    const double top = std::clamp(window.bounds.top(), floor, std::max(floor, m_viewport.height() - kTitleBarHeight));
    return {QPointF(left, top), size};
}

void ZuvDesktopWorkspace::restoreSize(Window& window)
{
    if (window.placed)
        return;
    const QString gid = geometryId(window.id);
    const ZuvDesktopSession& session = m_config.session;
    const auto size = TableWindowPreferences::loadSize(session, gid, {}, {}, QStringLiteral("mdi"));
    bool maximized = false;
    std::optional<QPointF> position;
    bool sameViewport = false;
    if (const auto key = TableWindowPreferences::scopedKey(session, gid, QStringLiteral("mdi"))) {
        maximized = ZuvPreferences::value(*key + QStringLiteral(".maximized")).toString() == QLatin1String("true");
        const auto left = ZuvPreferences::number(*key + QStringLiteral(".left"));
        const auto top = ZuvPreferences::number(*key + QStringLiteral(".top"));
        if (left && top)
            position = QPointF(*left, *top);
        const auto vw = ZuvPreferences::number(*key + QStringLiteral(".viewportWidth"));
        const auto vh = ZuvPreferences::number(*key + QStringLiteral(".viewportHeight"));
        sameViewport = vw && vh && *vw == m_viewport.width() && *vh == m_viewport.height();
    }
    // Without a remembered size the remembered position and maximised state are ignored too.
    if (!size) {
        placeNewWindow(window, false);
        return;
    }
    window.placed = true;
    window.bounds = centeredBounds(*size, window.id, window.parentBounds);
    if (position) {
        window.bounds.moveTo(*position);
        // In an area of exactly the saved size the window may hang partly outside, as it was left.
        // In any other size the old position may make no sense, so the window is brought fully
        // inside where it fits.
        if (sameViewport) {
            window.bounds = visibleBoundsOf(window);
        } else {
            window.bounds.moveTo(
                std::clamp(window.bounds.left(), 0.0, std::max(0.0, m_viewport.width() - window.bounds.width())),
                std::clamp(window.bounds.top(), 0.0, std::max(0.0, m_viewport.height() - window.bounds.height())));
        }
    }
    // Set after the bounds are settled: for a maximised window visibleBoundsOf returns the whole
    // area, which would overwrite the normal bounds needed when the window is restored.
    window.maximized = canMaximize(window.id) && maximized;
    relayout();
    if (!window.maximized && !(position && sameViewport))
        placeNewWindow(window, true);
}

// Keeps a window from opening across two monitors: if it overlaps more than one work area, it is
// fitted into the one that majority picks. restoreSize has already marked the window as placed
// when it passes sizeRestored, hence the exception in the first test.
void ZuvDesktopWorkspace::placeNewWindow(Window& window, bool sizeRestored)
{
    if (window.placed && !sizeRestored)
        return;
    QList<QRectF> areas;
    for (const QRectF& area : ZuvMonitorGeometry::workAreas())
        areas.append(ZuvMonitorGeometry::fromView(m_area, area).normalized());
    const QRectF b = window.bounds;
    const auto overlapping = std::count_if(areas.begin(), areas.end(), [&](const QRectF& area) {
        const QRectF overlap = b.intersected(area);
        // Merely touching a monitor's edge does not count as overlapping it.
        return overlap.width() > 0 && overlap.height() > 0;
    });
    if (overlapping <= 1)
        return;
    const auto majority = ZuvMonitorGeometry::majority(b, areas);
    if (!majority)
        return;
    // A monitor can reach beyond the desktop, so just the part shared with the window area is
    // used.
    const QRectF target = majority->intersected(QRectF(QPointF(0, 0), m_viewport));
    if (target.width() <= 0 || target.height() <= 0)
        return;
    window.bounds = ZuvMonitorGeometry::fit(b, target);
    relayout();
}

// The stored bounds stay untouched, so toggling again returns the window to its earlier place. The
// window also becomes the selected one, and relayout raises it.
void ZuvDesktopWorkspace::toggleMaximize(const QString& id)
{
    Window* window = find(id);
    if (!window || m_closing || !canMaximize(id))
        return;
    window->maximized = !window->maximized;
    window->placed = true;
    m_selected = id;
    m_switcher.activated(id);
    relayout();
}

void ZuvDesktopWorkspace::moveWindow(const QString& id, const QPointF& delta)
{
    Window* window = find(id);
    if (!window || m_closing || window->maximized)
        return;
    // Starts from the bounds on screen, not the stored ones. If left is stored as 900 but shown as
    // 840, a move by -10 gives 830 at once; from 900 it would give 890 and nothing would seem to
    // happen.
    window->bounds = visibleBoundsOf(*window).translated(delta);
    window->placed = true;
    relayout();
}

// The signs of sx and sy choose the edge: negative is left or top, positive is right or bottom,
// zero leaves that axis alone. The opposite edge stays where it is.
void ZuvDesktopWorkspace::resizeWindow(const QString& id, const QPointF& delta, int sx, int sy)
{
    Window* window = find(id);
    if (!window || m_closing || window->maximized)
        return;
    const QRectF r = visibleBoundsOf(*window);
    const QSizeF minimum = minimumFor(id);
    const double minW = std::min(minimum.width(), m_viewport.width());
    const double minH = std::min(minimum.height(), m_viewport.height());
    double left = r.left();
    double top = r.top();
    double right = r.right();
    double bottom = r.bottom();
    // An edge already outside the area may stay there but go no further out. With a window from
    // 100 to 700 and a minimum of 520, left stops at 180.
    if (sx < 0)
        left = std::clamp(r.left() + delta.x(), std::min(r.left(), 0.0), r.right() - minW);
    if (sx > 0)
        right = std::clamp(r.right() + delta.x(), left + minW, std::max(r.right(), m_viewport.width()));
    if (sy < 0)
        top = std::clamp(r.top() + delta.y(), id.startsWith(QLatin1String("pdf:")) ? -double(kTop) : 0.0, r.bottom() - minH);
    if (sy > 0)
        bottom = std::clamp(r.bottom() + delta.y(), top + minH, std::max(r.bottom(), m_viewport.height()));
    window->bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    window->placed = true;
    relayout();
}

void ZuvDesktopWorkspace::saveSize(Window& window)
{
    const ZuvDesktopSession& session = m_config.session;
    const QString gid = geometryId(window.id);
    bool stored = true;
    if (window.resetOnClose || TableWindowPreferences::resetRequested()) {
        stored = TableWindowPreferences::clear(session, gid, {}, QStringLiteral("mdi"));
    } else {
        // A maximised window saves its stored bounds beside the flag, because its visible bounds
        // are the whole area and the normal size would be lost.
        const QRectF r = window.maximized ? window.bounds : visibleBoundsOf(window);
        stored = TableWindowPreferences::saveSize(session, gid, r.size(), window.maximized, QStringLiteral("mdi"));
        if (const auto key = TableWindowPreferences::scopedKey(session, gid, QStringLiteral("mdi")); key && stored) {
            // The area's size goes with the position so that restoreSize can tell whether the
            // position still fits. The chain stops at the first write that fails.
            stored = ZuvPreferences::setValue(*key + QStringLiteral(".left"), r.left())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".top"), r.top())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".viewportWidth"), m_viewport.width())
                     && ZuvPreferences::setValue(*key + QStringLiteral(".viewportHeight"), m_viewport.height());
        }
    }
    // Not shown to the user: the window simply opens at its computed bounds next time.
    if (!stored)
        qDebug().noquote() << QStringLiteral("Window geometry save failed: ") + window.id;
}

void ZuvDesktopWorkspace::restackFrames()
{
    // Opening order bottom to top; only the selected window is lifted above the others.
    for (const auto& window : m_windows) {
        if (window->frame && window->id != m_selected)
            window->frame->raise();
    }
    if (const Window* selected = m_selected ? find(*m_selected) : nullptr; selected && selected->frame)
        selected->frame->raise();
    // Raised last so that no window covers the message.
    m_message->raise();
}

void ZuvDesktopWorkspace::relayout()
{
    const int w = width();
    const int h = height();
    const bool minimizedShown = std::any_of(m_windows.begin(), m_windows.end(), [](const auto& x) { return x->minimized; });
    m_caption->setGeometry(0, 0, w, kCaption);
    m_appBar->setGeometry(0, kCaption, w, kAppBarHeight);
    m_strip->setGeometry(0, kCaption + kAppBarHeight, w, kModuleStripHeight);
    const int areaHeight = std::max(0, h - kCaption - kTop - (minimizedShown ? kMinimizedStripHeight : 0));
    m_area->setGeometry(0, kCaption + kTop, w, areaHeight);
    // Must be set before the loop below, since visibleBoundsOf measures against it.
    m_viewport = QSizeF(w, areaHeight);
    m_minimizedStrip->setGeometry(0, h - kMinimizedStripHeight, w, kMinimizedStripHeight);
    updateMinimizedStrip();
    for (const auto& window : m_windows) {
        if (!window->frame)
            continue;
        const QRectF r = visibleBoundsOf(*window);
        // Window bounds count from the window area's corner, while frames are placed in the
        // desktop's coordinates, hence the offset.
        window->frame->setGeometry(QRectF(r.left(), kCaption + kTop + r.top(), r.width(), r.height()).toRect());
        window->frame->setMaximized(window->maximized);
        window->frame->setVisible(!window->minimized);
        const bool active = m_selected == window->id && !window->minimized;
        window->frame->setActive(active);
        window->scope->setWindowActive(active);
    }
    restackFrames();
}

void ZuvDesktopWorkspace::fitToolContent(const QString& id, const QSizeF& contentSize)
{
    Window* window = find(id);
    if (!window || !isVisible())
        return;
    // A calendar the user has moved keeps its size; the calculator always follows its content.
    if (window->placed && id != QLatin1String("tool:calculator"))
        return;
    if (window->minimized || window->maximized)
        return;
    // The width is kept and the title bar added: content 400 high asks for a window 436 high,
    // within the limits of fitted.
    const QSizeF wanted = fitted(QSizeF(window->bounds.width(), contentSize.height() + kTitleBarHeight), id);
    // relayout can make the tool lay itself out and call here again; ignoring changes under one
    // pixel ends that cycle.
    if (std::abs(wanted.height() - window->bounds.height()) < 1)
        return;
    window->bounds = QRectF(window->bounds.topLeft(), wanted);
    // A window that has grown past its limits is shifted back into view. It is not marked as
    // placed, so a calendar the user has not moved goes on following its content.
    window->bounds = visibleBoundsOf(*window);
    relayout();
}

// Gives the bounds as shown, not as stored, and a null rectangle for an unknown id.
QRectF ZuvDesktopWorkspace::boundsOf(const QString& id) const
{
    const Window* window = find(id);
    return window ? visibleBoundsOf(*window) : QRectF();
}

} // namespace zuv

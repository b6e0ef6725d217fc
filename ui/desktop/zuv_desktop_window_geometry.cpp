/*
 * Turns a window's stored bounds into a rectangle that can be shown, and changes those bounds on
 * drags, on new tool content and when remembered values are read. Stored bounds may lie partly
 * outside the area: visibleBounds corrects them against the current viewport without writing them
 * back. Methods that change a window call m_relayout afterwards, which places the frames from
 * visibleBounds again. A move, a resize or a restored size sets the placed flag, and restoreSize
 * then leaves the window alone. saveSize writes the keys that restoreSize reads.
 */
#include "ui/desktop/zuv_desktop_window_geometry.h"

#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dictionary_layout.h"
#include "ui/desktop/zuv_desktop_window_list.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_preferences.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Bounds count from the top of the window area, so -kTop is the upper edge of the bands above it,
// as far up as a PDF window may go.
constexpr int kTop = ZuvDesktopWorkspace::kAppBarHeight + ZuvDesktopWorkspace::kModuleStripHeight;
constexpr int kTitleBarHeight = ZuvDesktopWorkspace::kTitleBarHeight;

} // namespace

// The session is kept by reference and the area as a plain pointer, so both must outlive this
// object.
ZuvDesktopWindowGeometry::ZuvDesktopWindowGeometry(const ZuvDesktopSession& session, const QWidget* area,
                                                   std::function<void()> relayout)
    : m_session(session)
    , m_area(area)
    , m_relayout(std::move(relayout))
{
}

QSizeF ZuvDesktopWindowGeometry::initialFor(const QString& id) const
{
    // Only the name between the colon and the instance mark chooses the size:
    // "dictionary:abc#instance:2" gives "abc".
    if (id.startsWith(QLatin1String("dictionary:")))
        return QSizeF(zuvDictionaryInitialSize(id.section(QLatin1Char(':'), 1, 1).section(QLatin1Char('#'), 0, 0)));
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
    // The factor narrows the width only: in a 1000 by 700 area a window starts at 860 by 602, with
    // factor 0.7 at 602 by 602.
    double f = 1;
    if (id == QLatin1String("report:rob.production.1"))
        f = 0.7;
    else if (id == QLatin1String("report:rob.production.2") || id == QLatin1String("report:rob.production.5"))
        f = 0.75;
    return {m_viewport.width() * 0.86 * f, m_viewport.height() * 0.86};
}

QSizeF ZuvDesktopWindowGeometry::minimumFor(const QString& id)
{
    return id.startsWith(QLatin1String("tool:")) ? QSizeF(300, 320) : QSizeF(520, 320);
}

bool ZuvDesktopWindowGeometry::canMaximize(const QString& id)
{
    return id != QLatin1String("tool:calculator") && id != QLatin1String("tool:calendar");
}

QString ZuvDesktopWindowGeometry::geometryId(const QString& id)
{
    if (id == QLatin1String("module:x"))
        return QStringLiteral("module:x.compact.v1");
    // Instances share one remembered geometry: "pdf:a.pdf#instance:1" is stored as "pdf:a.pdf", so
    // the last one saved wins.
    const qsizetype instance = id.indexOf(QLatin1String("#instance:"));
    return instance < 0 ? id : id.left(instance);
}

QSizeF ZuvDesktopWindowGeometry::fitted(const QSizeF& size, const QString& id) const
{
    return TableWindowPreferences::fit(size, m_viewport, minimumFor(id));
}

QRectF ZuvDesktopWindowGeometry::centeredBounds(const QSizeF& wanted, const QString& id,
                                                const std::optional<QRectF>& parent) const
{
    const QSizeF size = fitted(wanted, id);
    if (!parent)
        return {(m_viewport.width() - size.width()) / 2, (m_viewport.height() - size.height()) / 2, size.width(),
                size.height()};
    const QPointF c = parent->center();
    // A 600 wide window over a parent centred at x = 900 would start at 600; in a 1000 wide area
    // it is held at 400. The inner max keeps the upper limit from falling below 0, which
    // std::clamp does not allow.
    const double left = std::clamp(c.x() - size.width() / 2, 0.0, std::max(0.0, m_viewport.width() - size.width()));
    const double top = std::clamp(c.y() - size.height() / 2, 0.0, std::max(0.0, m_viewport.height() - size.height()));
    return {left, top, size.width(), size.height()};
}

QRectF ZuvDesktopWindowGeometry::visibleBounds(const ZuvDesktopWindow& window) const
{
    const bool pdf = window.id.startsWith(QLatin1String("pdf:"));
    // The stored bounds stay untouched while maximised, so the window returns to them afterwards.
    if (window.maximized) {
        if (pdf)
            return QRectF(QPointF(0, -kTop), QPointF(m_viewport.width(), m_viewport.height()));
        return {QPointF(0, 0), m_viewport};
    }
    const QSizeF size = fitted(window.bounds.size(), window.id);
    // With a 600 wide window in a 1000 wide area, left runs from -440 to 840.
    const double keep = std::min(m_viewport.width(), 160.0);
    const double left = std::clamp(window.bounds.left(), keep - size.width(), std::max(0.0, m_viewport.width() - keep));
    const double floor = pdf ? -kTop : 0.0;
    const double top = std::clamp(window.bounds.top(), floor, std::max(floor, m_viewport.height() - kTitleBarHeight));
    return {QPointF(left, top), size};
}

QRectF ZuvDesktopWindowGeometry::keptInside(const QPointF& topLeft, const QSizeF& size) const
{
    // A side longer than the area leaves the range 0 to 0, so the window overhangs on the right or
    // at the bottom and its top left corner stays in view.
    return {std::clamp(topLeft.x(), 0.0, std::max(0.0, m_viewport.width() - size.width())),
            std::clamp(topLeft.y(), 0.0, std::max(0.0, m_viewport.height() - size.height())), size.width(),
            size.height()};
}

void ZuvDesktopWindowGeometry::move(ZuvDesktopWindow& window, const QPointF& delta)
{
    // The step starts from what is on screen: a window stored at -2000 but shown at -440 would
    // otherwise not seem to move. The sum is left unclamped, as the next visibleBounds corrects
    // it.
    window.bounds = visibleBounds(window).translated(delta);
    window.placed = true;
    m_relayout();
}

void ZuvDesktopWindowGeometry::resize(ZuvDesktopWindow& window, const QPointF& delta, int sx, int sy)
{
    const QRectF r = visibleBounds(window);
    const QSizeF minimum = minimumFor(window.id);
    const double minW = std::min(minimum.width(), m_viewport.width());
    const double minH = std::min(minimum.height(), m_viewport.height());
    double left = r.left();
    double top = r.top();
    double right = r.right();
    double bottom = r.bottom();
    // Each dragged edge is limited so that the least size remains, and an edge already outside the
    // area is not pulled in by the drag.
    if (sx < 0)
        left = std::clamp(r.left() + delta.x(), std::min(r.left(), 0.0), r.right() - minW);
    if (sx > 0)
        right = std::clamp(r.right() + delta.x(), left + minW, std::max(r.right(), m_viewport.width()));
    if (sy < 0)
        top = std::clamp(r.top() + delta.y(), window.id.startsWith(QLatin1String("pdf:")) ? -double(kTop) : 0.0,
                         r.bottom() - minH);
    if (sy > 0)
        bottom = std::clamp(r.bottom() + delta.y(), top + minH, std::max(r.bottom(), m_viewport.height()));
    window.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    window.placed = true;
    m_relayout();
}

void ZuvDesktopWindowGeometry::followContent(ZuvDesktopWindow& window, const QSizeF& contentSize)
{
    // A calendar the user has moved keeps its size; the calculator always follows its content.
    if (window.placed && window.id != QLatin1String("tool:calculator"))
        return;
    if (window.minimized || window.maximized)
        return;
    const QSizeF wanted = fitted(QSizeF(window.bounds.width(), contentSize.height() + kTitleBarHeight), window.id);
    // A difference below one pixel is ignored, so rounding alone starts no new layout.
    if (std::abs(wanted.height() - window.bounds.height()) < 1)
        return;
    window.bounds = QRectF(window.bounds.topLeft(), wanted);
    window.bounds = visibleBounds(window);
    m_relayout();
}

void ZuvDesktopWindowGeometry::restoreSize(ZuvDesktopWindow& window)
{
    // openPage calls this from a timer, so the window may already have been moved or resized; that
    // place wins.
    if (window.placed)
        return;
    const QString gid = geometryId(window.id);
    const auto size = TableWindowPreferences::loadSize(m_session, gid, {}, {}, QStringLiteral("mdi"));
    bool maximized = false;
    std::optional<QPointF> position;
    bool sameViewport = false;
    if (const auto key = TableWindowPreferences::scopedKey(m_session, gid, QStringLiteral("mdi"))) {
        maximized = ZuvPreferences::value(*key + QStringLiteral(".maximized")).toString() == QLatin1String("true");
        const auto left = ZuvPreferences::number(*key + QStringLiteral(".left"));
        const auto top = ZuvPreferences::number(*key + QStringLiteral(".top"));
        if (left && top)
            position = QPointF(*left, *top);
        const auto vw = ZuvPreferences::number(*key + QStringLiteral(".viewportWidth"));
        const auto vh = ZuvPreferences::number(*key + QStringLiteral(".viewportHeight"));
        sameViewport = vw && vh && *vw == m_viewport.width() && *vh == m_viewport.height();
    }
    // placed stays false here, so a tool without a stored size can still follow its content.
    if (!size) {
        placeNewWindow(window, false);
        return;
    }
    window.placed = true;
    window.bounds = centeredBounds(*size, window.id, window.parentBounds);
    // In an area of the same size the window may hang over the edge as it was left; in another it
    // is brought inside. Left 840 with a width of 600 stays 840 in the old 1000 wide area, but
    // becomes 600 in one 1200 wide.
    if (position) {
        window.bounds.moveTo(*position);
        window.bounds = sameViewport ? visibleBounds(window) : keptInside(window.bounds.topLeft(), window.bounds.size());
    }
    window.maximized = canMaximize(window.id) && maximized;
    m_relayout();
    if (!window.maximized && !(position && sameViewport))
        placeNewWindow(window, true);
}

void ZuvDesktopWindowGeometry::placeNewWindow(ZuvDesktopWindow& window, bool sizeRestored)
{
    // restoreSize has just set placed itself, so it passes sizeRestored to get beyond this check.
    if (window.placed && !sizeRestored)
        return;
    QList<QRectF> areas;
    for (const QRectF& area : ZuvMonitorGeometry::workAreas())
        areas.append(ZuvMonitorGeometry::fromView(m_area, area).normalized());
    const QRectF b = window.bounds;
    // Only an overlap with both width and height counts, so a window that merely touches the next
    // monitor does not stand on it.
    const auto overlapping = std::count_if(areas.begin(), areas.end(), [&](const QRectF& area) {
        const QRectF overlap = b.intersected(area);
        return overlap.width() > 0 && overlap.height() > 0;
    });
    if (overlapping <= 1)
        return;
    const auto majority = ZuvMonitorGeometry::majority(b, areas);
    if (!majority)
        return;
    const QRectF target = majority->intersected(QRectF(QPointF(0, 0), m_viewport));
    if (target.width() <= 0 || target.height() <= 0)
        return;
    window.bounds = ZuvMonitorGeometry::fit(b, target);
    m_relayout();
}

void ZuvDesktopWindowGeometry::saveSize(const ZuvDesktopWindow& window)
{
    const QString gid = geometryId(window.id);
    bool stored = true;
    if (window.resetOnClose || TableWindowPreferences::resetRequested()) {
        stored = TableWindowPreferences::clear(m_session, gid, {}, QStringLiteral("mdi"));
    } else {
        // A maximised window stores its normal bounds beside the flag, so it has a size to return
        // to; otherwise the corrected place is stored, not the raw one.
        const QRectF r = window.maximized ? window.bounds : visibleBounds(window);
        stored = TableWindowPreferences::saveSize(m_session, gid, r.size(), window.maximized, QStringLiteral("mdi"));
        if (const auto key = TableWindowPreferences::scopedKey(m_session, gid, QStringLiteral("mdi")); key && stored) {
            // The viewport goes with the position because restoreSize compares it with the current
            // one to choose between visibleBounds and keptInside.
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

} // namespace zuv

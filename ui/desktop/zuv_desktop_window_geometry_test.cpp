/*
 * Checks the placing rules with plain numbers on a 1000 by 700 area. No widget is needed: the
 * tested methods work on a bare ZuvDesktopWindow and do not touch the area pointer, so it is null,
 * and relayout is an empty or counting function. The session is declared first in each test
 * because the geometry keeps a reference to it.
 */
#include "ui/desktop/zuv_desktop_window_geometry.h"

#include "ui/desktop/zuv_desktop_window_list.h"
#include "ui/desktop/zuv_desktop_workspace.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The same sum as kTop in the code under test, so the expected upper limit of a PDF follows the
// band heights.
constexpr double kBands = ZuvDesktopWorkspace::kAppBarHeight + ZuvDesktopWorkspace::kModuleStripHeight;

TEST(DesktopWindowGeometryTest, VisibleBoundsKeepAPieceOfTheWindowAndItsTitleBarInTheArea)
{
    const ZuvDesktopSession session;
    ZuvDesktopWindowGeometry geometry(session, nullptr, [] {});
    geometry.setViewport(QSizeF(1000, 700));
    struct Case
    {
        const char* id;
        QRectF bounds;
        bool maximized;
        QRectF visible;
    };
    const Case cases[] = {
        {"module:a", QRectF(100, 50, 600, 400), false, QRectF(100, 50, 600, 400)},
        // 160 px of the width stay in on the left and on the right, the title bar at the bottom.
        {"module:a", QRectF(-2000, 50, 600, 400), false, QRectF(160 - 600, 50, 600, 400)},
        {"module:a", QRectF(5000, 5000, 600, 400), false,
         QRectF(1000 - 160, 700 - ZuvDesktopWorkspace::kTitleBarHeight, 600, 400)},
        {"module:a", QRectF(100, -300, 600, 400), false, QRectF(100, 0, 600, 400)},
        // A PDF may go up under the bands above the area.
        {"pdf:a.pdf#instance:1", QRectF(100, -300, 600, 400), false, QRectF(100, -kBands, 600, 400)},
        {"module:a", QRectF(100, 50, 600, 400), true, QRectF(0, 0, 1000, 700)},
        {"pdf:a.pdf#instance:1", QRectF(100, 50, 600, 400), true, QRectF(QPointF(0, -kBands), QPointF(1000, 700))},
    };
    // A new window for each case keeps the flags of one from reaching the next; the streamed id
    // and corner tell which case failed.
    for (const Case& c : cases) {
        ZuvDesktopWindow window;
        window.id = QString::fromLatin1(c.id);
        window.bounds = c.bounds;
        window.maximized = c.maximized;
        EXPECT_EQ(geometry.visibleBounds(window), c.visible) << c.id << " " << c.bounds.x() << "," << c.bounds.y();
    }
}

TEST(DesktopWindowGeometryTest, KeptInsideMovesAWindowOnlyAsFarAsTheAreaNeeds)
{
    const ZuvDesktopSession session;
    ZuvDesktopWindowGeometry geometry(session, nullptr, [] {});
    geometry.setViewport(QSizeF(1000, 700));
    EXPECT_EQ(geometry.keptInside(QPointF(50, 60), QSizeF(300, 200)), QRectF(50, 60, 300, 200));
    // 900 + 300 and 650 + 200 pass the area's edges, so the corner goes back to 1000 - 300 and 700
    // - 200.
    EXPECT_EQ(geometry.keptInside(QPointF(900, 650), QSizeF(300, 200)), QRectF(700, 500, 300, 200));
    EXPECT_EQ(geometry.keptInside(QPointF(-40, -10), QSizeF(300, 200)), QRectF(0, 0, 300, 200));
    // Wider than the area: its left edge stays at the area's.
    EXPECT_EQ(geometry.keptInside(QPointF(80, 10), QSizeF(1200, 200)), QRectF(0, 10, 1200, 200));
}

TEST(DesktopWindowGeometryTest, MovesAndResizesStopAtTheLeastSize)
{
    const ZuvDesktopSession session;
    int layouts = 0;
    ZuvDesktopWindowGeometry geometry(session, nullptr, [&layouts] { ++layouts; });
    geometry.setViewport(QSizeF(1000, 700));
    ZuvDesktopWindow window;
    window.id = QStringLiteral("module:a");
    window.bounds = QRectF(100, 100, 600, 400);

    geometry.move(window, QPointF(20, -30));
    EXPECT_EQ(window.bounds, QRectF(120, 70, 600, 400));
    EXPECT_TRUE(window.placed);
    // The left edge dragged far right stops at the least width of 520 px.
    geometry.resize(window, QPointF(400, 0), -1, 0);
    // The right edge stays at 720, so the left one stops at 720 - 520 = 200 instead of reaching
    // 520.
    EXPECT_EQ(window.bounds, QRectF(200, 70, 520, 400));
    // One relayout for the move and one for the resize.
    EXPECT_EQ(layouts, 2);
}

} // namespace
} // namespace zuv

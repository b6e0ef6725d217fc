#include "app/shell/zuv_tools_overlay.h"

#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A new session replaces the box: the old one goes, with the events its tools send while they are
// destroyed, and the new one takes its place along the top edge.
TEST(ToolsOverlayTest, NewSessionReplacesTheBoxWhileItsToolsAreDestroyed)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    AlatiGlobalController::show();
    AlatiGlobalOverlay overlay(&host, nullptr);
    QPointer<ZuvMovableToolsBox> first = overlay.box();
    ASSERT_TRUE(first);

    ZuvDesktopSession session;
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.userId = QStringLiteral("demo");
    session.operId = QStringLiteral("00");
    overlay.setSession(session);
    overlay.setSession(std::nullopt);

    EXPECT_FALSE(first);
    ZuvMovableToolsBox* box = overlay.box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->content()->objectName(), QStringLiteral("alatiGlobalTools"));
    EXPECT_TRUE(box->isVisible());
    host.resize(640, 480);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() == 640; }, 15000));
    AlatiGlobalController::hide();
}

} // namespace

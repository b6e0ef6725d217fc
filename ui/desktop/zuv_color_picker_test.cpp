#include "ui/desktop/zuv_color_picker.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_wait.h"

#include <QSlider>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(ColorPickerTest, StartsAtTheGivenColourAndGivesTheChosenOne)
{
    auto window = shownWindow();
    auto picked = showZuvColorPicker(window.get(), QColor(10, 128, 250));
    settle();
    auto* red = window->findChild<QSlider*>(QStringLiteral("Crvena"));
    auto* blue = window->findChild<QSlider*>(QStringLiteral("Plava"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->value(), 10);
    EXPECT_EQ(blue->value(), 250);
    red->setValue(200);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked.isReady(); }, 15000));
    EXPECT_EQ(ZUV_WAIT(picked), QColor(200, 128, 250));

    auto cancelled = showZuvColorPicker(window.get(), Qt::white);
    settle();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isReady(); }, 15000));
    EXPECT_EQ(ZUV_WAIT(cancelled), std::nullopt);
}

} // namespace
} // namespace zuv

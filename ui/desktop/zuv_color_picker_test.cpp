/*
 * Drives the picker twice in one shown window: the first run checks the start colour, the layout
 * and the live number, then accepts a changed colour with Enter; the second is left with Escape
 * and must give none. Widgets are found by the object names the picker sets, so those names must
 * stay in step.
 */
#include "ui/desktop/zuv_color_picker.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_wait.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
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
    // As shown: "Pregled boje" in the middle of the colour, readable on it, in 360 px; each
    // channel's name over its slider and the value beside it.
    auto* preview = window->findChild<QLabel*>(QStringLiteral("zuvColorPreview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible() && preview->width() > 0; }, 5000));
    EXPECT_EQ(preview->text(), QStringLiteral("Pregled boje"));
    EXPECT_EQ(preview->height(), 60);
    EXPECT_EQ(preview->parentWidget()->width(), 360);
    EXPECT_EQ(preview->width(), 360);
    const QImage shown = preview->grab().toImage();
    // A point near the corner shows the bare background, as the text is centred in the strip.
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(10, 128, 250));
    for (const char* name : {"Crvena", "Zelena", "Plava"}) {
        auto* caption = window->findChild<QLabel*>(QString::fromUtf8(name) + QStringLiteral("Caption"));
        auto* slider = window->findChild<QSlider*>(QString::fromUtf8(name));
        ASSERT_TRUE(caption && slider) << name;
        EXPECT_EQ(caption->text(), QString::fromUtf8(name));
        // Both edges are mapped to window coordinates; the caption's bottom may touch the slider's
        // top but not pass it.
        EXPECT_LE(caption->mapTo(window.get(), QPoint(0, caption->height())).y(), slider->mapTo(window.get(), QPoint()).y()) << name;
    }
    auto* redValue = window->findChild<QLabel*>(QStringLiteral("CrvenaValue"));
    ASSERT_NE(redValue, nullptr);
    EXPECT_EQ(redValue->text(), QStringLiteral("10"));
    saveScreenshot(window.get(), QStringLiteral("color_picker"));
    red->setValue(200);
    // The signal runs the repaint directly within setValue, so no waiting is needed here.
    EXPECT_EQ(redValue->text(), QStringLiteral("200"));
    // Setting the value in code leaves the focus on the autofocused accept button, which Enter
    // then clicks.
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked.isReady(); }, 15000));
    // Only red moved, from 10 to 200; green and blue also show that the start values survive the
    // trip through the sliders.
    EXPECT_EQ(ZUV_WAIT(picked), QColor(200, 128, 250));

    auto cancelled = showZuvColorPicker(window.get(), Qt::white);
    settle();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isReady(); }, 15000));
    EXPECT_EQ(ZUV_WAIT(cancelled), std::nullopt);
}

} // namespace
} // namespace zuv

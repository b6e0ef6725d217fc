#include "ui/desktop/zuv_inner_window_frame.h"

#include "ui/desktop/desktop_test_support.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Under the program's button padding (16 pixels a side) the title bar's minimise, maximise and
// close buttons still have room for their glyphs, instead of drawing a dot.
TEST(InnerWindowFrameTest, TitleBarButtonsHaveRoomForTheirGlyphsUnderTheProgramsButtonPadding)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; border-radius: 8px; }"));
    {
        auto window = test::shownWindow(QSize(600, 400));
        auto* frame = new ZuvInnerWindowFrame(QStringLiteral("w1"), QStringLiteral("Robno"), true, test::demoSession(), window.get());
        frame->resize(500, 300);
        frame->show();
        int seen = 0;
        for (const QString& name : {QStringLiteral("min:w1"), QStringLiteral("max:w1"), QStringLiteral("close:w1")}) {
            auto* button = frame->findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            ++seen;
            EXPECT_LE(button->sizeHint().width(), button->width()) << name.toStdString() << ": the glyph is cut";
        }
        EXPECT_EQ(seen, 3);
    }
    qApp->setStyleSheet(before);
}

} // namespace

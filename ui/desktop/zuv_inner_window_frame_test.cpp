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

// The program's sheet applies to every button, these included: their room stays the 36 pixels the
// frame gives each, side by side with the help button, instead of a narrow strip around the glyph.
TEST(InnerWindowFrameTest, TitleBarButtonsKeepTheirWidthUnderTheProgramsStyleSheet)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPushButton { background: #eef1f6; border: 1px solid #c5cad3; border-radius: 8px;"
                                       " padding: 6px 16px; }\n"
                                       "QPushButton:hover { padding: 5px 16px 7px 16px; }\n"));
    {
        auto window = test::shownWindow(QSize(900, 400));
        auto* frame = new ZuvInnerWindowFrame(QStringLiteral("w2"), QStringLiteral("eKnjiženje"), true, test::demoSession(), window.get());
        frame->resize(860, 300);
        frame->show();
        QApplication::processEvents();
        QList<int> widths;
        for (const QString& name : {QStringLiteral("min:w2"), QStringLiteral("max:w2"), QStringLiteral("close:w2")}) {
            auto* button = frame->findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            widths.append(button->width());
        }
        EXPECT_EQ(widths, (QList<int>{36, 36, 36}));
    }
    qApp->setStyleSheet(before);
}

} // namespace

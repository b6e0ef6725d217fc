#include "ui/desktop/zuv_inner_window_frame.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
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

// A narrow window cuts its long title with an ellipsis before the controls; the controls draw
// their glyphs 18 px across; only the bottom-right corner shows its small arrow, 1 px in.
TEST(InnerWindowFrameTest, TitleControlsAndTheCornerGripAreAsDrawn)
{
    auto window = test::shownWindow(QSize(600, 400));
    const QString title = QStringLiteral("Analitička kartica konta 2040 — kupci u zemlji, sva knjiženja poslovne godine");
    auto* frame = new ZuvInnerWindowFrame(QStringLiteral("w3"), title, true, test::demoSession(), window.get());
    frame->resize(340, 240);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() && frame->titleLabel()->width() > 0; }, 5000));
    auto* label = qobject_cast<ZuvElidedLabel*>(frame->titleLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isCut());
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
    auto* minimize = frame->findChild<QPushButton*>(QStringLiteral("min:w3"));
    ASSERT_NE(minimize, nullptr);
    EXPECT_LE(label->geometry().right(), minimize->geometry().left());
    for (const QString& name : {QStringLiteral("min:w3"), QStringLiteral("max:w3"), QStringLiteral("close:w3")})
        EXPECT_EQ(frame->findChild<QPushButton*>(name)->iconSize(), QSize(18, 18)) << name.toStdString();

    const auto inked = [](QWidget* handle) {
        const QImage image = handle->grab().toImage();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && image.pixelColor(x, y).lightness() < 200)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    auto* grip = frame->findChild<QWidget*>(QStringLiteral("resize:w3:1:1"));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->size(), QSize(16, 16));
    const QRect mark = inked(grip);
    ASSERT_FALSE(mark.isEmpty()) << "the corner shows its arrow";
    EXPECT_GE(mark.left(), 16 - 1 - 12);
    EXPECT_LE(mark.right(), 16 - 1 - 1);
    EXPECT_LE(mark.bottom(), 16 - 1 - 1);
    EXPECT_TRUE(inked(frame->findChild<QWidget*>(QStringLiteral("resize:w3:-1:-1"))).isEmpty());
    test::saveScreenshot(frame, QStringLiteral("inner_window_frame_narrow"));
}

} // namespace

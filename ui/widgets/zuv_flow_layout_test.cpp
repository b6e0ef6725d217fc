#include "ui/widgets/zuv_flow_layout.h"

#include "testing/zuv_test_support.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Five buttons of 100 x 30 in a row with 8 px between them, under a stretch.
struct Row
{
    QWidget window;
    ZuvFlowLayout* flow = nullptr;
    QList<QPushButton*> buttons;

    Row()
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* box = new QWidget;
        flow = new ZuvFlowLayout(box, 8);
        for (int i = 0; i < 5; ++i) {
            auto* button = new QPushButton(QStringLiteral("Dugme %1").arg(i + 1));
            button->setFixedSize(100, 30);
            flow->addWidget(button);
            buttons.append(button);
        }
        column->addWidget(box);
        column->addStretch(1);
    }
    void showAt(int width)
    {
        window.resize(width, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.layout()->activate();
    }
};

TEST(ZuvFlowLayout, WrapsAtANarrowWidthAndStaysOnOneLineAtAWideOne)
{
    Row row;
    row.showAt(600);
    EXPECT_EQ(row.flow->lineCount(), 1);
    for (QPushButton* button : row.buttons)
        EXPECT_EQ(button->y(), row.buttons.first()->y());
    EXPECT_EQ(row.buttons[1]->x(), 108);

    row.showAt(250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.flow->lineCount() == 3; }, 30000));
    EXPECT_EQ(row.buttons[1]->y(), row.buttons[0]->y());
    EXPECT_EQ(row.buttons[2]->y(), 38);
    EXPECT_EQ(row.buttons[2]->x(), 0);
    EXPECT_EQ(row.buttons[4]->y(), 76);
    test::saveScreenshot(&row.window, QStringLiteral("zuv_flow_layout_narrow"));
}

// A taller item sets the line's height; the others stand in its middle, or at its bottom or top
// where their own alignment asks (a button level with the fields under their labels).
TEST(ZuvFlowLayout, AnItemStandsAtTheBottomOrTopOfItsLineWhereItsAlignmentSays)
{
    Row row;
    row.buttons[0]->setFixedSize(100, 60);
    row.flow->setAlignment(row.buttons[1], Qt::AlignBottom);
    row.flow->setAlignment(row.buttons[2], Qt::AlignTop);
    row.showAt(600);
    ASSERT_EQ(row.flow->lineCount(), 1);
    EXPECT_EQ(row.buttons[0]->y(), 0);
    EXPECT_EQ(row.buttons[1]->geometry().bottom(), row.buttons[0]->geometry().bottom());
    EXPECT_EQ(row.buttons[2]->y(), 0);
    EXPECT_EQ(row.buttons[3]->y(), 15) << "centred by default";
}

TEST(ZuvFlowLayout, HeightForWidthGrowsAsTheRowNarrows)
{
    Row row;
    struct Case
    {
        int width;
        int height;
    };
    for (const Case c : {Case{600, 30}, Case{532, 30}, Case{531, 68}, Case{320, 68}, Case{250, 106}, Case{100, 182}})
        EXPECT_EQ(row.flow->heightForWidth(c.width), c.height) << c.width;
    // Hidden items take no room.
    row.buttons[4]->hide();
    row.buttons[3]->hide();
    EXPECT_EQ(row.flow->heightForWidth(320), 30);
}

// A row made in its own box: the box grows by the row's height as it wraps in a column.
TEST(ZuvFlowLayout, ARowInANewBoxGrowsItsBoxAsItWraps)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    ZuvFlowLayout* flow = ZuvFlowLayout::inNewBox(&window, 8);
    QWidget* box = flow->parentWidget();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_TRUE(box->sizePolicy().hasHeightForWidth());
    EXPECT_EQ(flow->contentsMargins(), QMargins());
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QStringLiteral("Dugme %1").arg(i + 1));
        button->setFixedSize(100, 30);
        flow->addWidget(button);
    }
    column->addWidget(box);
    column->addStretch(1);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->height() == 30; }, 30000));
    window.resize(150, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->height() == 106; }, 30000)) << box->height();
}

TEST(ZuvFlowLayout, LinesStandRightOrCentred)
{
    struct Case
    {
        Qt::Alignment alignment;
        int firstX;
    };
    // At 250 px the last line holds one button of 100.
    for (const Case c : {Case{Qt::AlignLeft, 0}, Case{Qt::AlignRight, 150}, Case{Qt::AlignHCenter, 75}}) {
        Row row;
        row.flow->setLineAlignment(c.alignment);
        row.showAt(250);
        EXPECT_EQ(row.buttons[4]->x(), c.firstX) << int(c.alignment);
    }
}

TEST(ZuvFlowLayout, AWidgetStartsItsOwnLineBelowItsWidth)
{
    Row row;
    row.flow->setLineBreakBefore(row.buttons[4], 760);
    row.showAt(800);
    EXPECT_EQ(row.flow->lineCount(), 1);
    row.showAt(700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.flow->lineCount() == 2; }, 30000));
    EXPECT_EQ(row.buttons[3]->y(), row.buttons[0]->y());
    EXPECT_EQ(row.buttons[4]->x(), 0);
    EXPECT_EQ(row.buttons[4]->y(), 38);
}

TEST(ZuvFlowLayout, APushedWidgetStandsAtTheRightEndOfItsLine)
{
    // Wide: the last at the right end of the one line; narrow: on its own line, at the right.
    Row row;
    row.buttons[2]->hide();
    row.buttons[3]->hide();
    row.flow->setPushedToLineEnd(row.buttons[4]);
    row.flow->setLineBreakBefore(row.buttons[4], 760);
    row.showAt(800);
    EXPECT_EQ(row.flow->lineCount(), 1);
    EXPECT_EQ(row.buttons[1]->x(), 108);
    EXPECT_EQ(row.buttons[4]->x(), 700);
    row.showAt(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.flow->lineCount() == 2; }, 30000));
    EXPECT_EQ(row.buttons[0]->x(), 0);
    EXPECT_EQ(row.buttons[4]->x(), 400);
    EXPECT_EQ(row.buttons[4]->y(), 38);
}

TEST(ZuvFlowLayout, SpreadFromItsWidthFirstLeftSecondCentredOthersRight)
{
    Row row;
    row.flow->setOneLineFrom(1000, true);
    row.showAt(1000);
    EXPECT_EQ(row.buttons[0]->x(), 0);
    EXPECT_EQ(row.buttons[1]->x(), 500 - 50);
    EXPECT_EQ(row.buttons[4]->x(), 900);
    EXPECT_EQ(row.buttons[3]->x(), 792);
    EXPECT_EQ(row.flow->heightForWidth(1000), 30);
    // Below it, the row wraps as any other.
    EXPECT_EQ(row.flow->heightForWidth(999), 30);
    EXPECT_EQ(row.flow->heightForWidth(300), 106);
}

} // namespace
} // namespace zuv

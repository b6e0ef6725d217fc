#include "ui/widgets/zuv_tool_tips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

QWidget* tipLabel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return w;
    return nullptr;
}

void askToolTip(QWidget* widget)
{
    const QPoint local(widget->width() / 2, widget->height() / 2);
    QHelpEvent event(QEvent::ToolTip, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
}

const QString kLong = QStringLiteral(
    "Ovo je dugačak opis dugmeta koji objašnjava šta dugme radi, kada ga treba pritisnuti i šta se "
    "posle toga dešava sa dokumentom, partnerom i knjiženjem u glavnoj knjizi.");

TEST(ZuvToolTips, TheApplicationsTooltipsWakeAfter450MsAndWrapAt245Px)
{
    ZuvToolTips::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Knjiži"));
    button->setToolTip(kLong);
    column->addWidget(button);
    // Low enough on the screen for the tooltip to stand above the pointer.
    window.move(200, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 450);
    const ZuvToolTipTiming timing = ZuvToolTips::timingFor(button);
    EXPECT_EQ(timing.stayMs, 8000);
    EXPECT_EQ(timing.maxWidth, 245);

    askToolTip(button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    EXPECT_EQ(QToolTip::text(), kLong);
    EXPECT_LE(tipLabel()->width(), 245);
    // Wrapped, not cut: the text needs several lines.
    EXPECT_GT(tipLabel()->height(), 3 * tipLabel()->fontMetrics().lineSpacing());
    // Above the pointer, not under the hand.
    const QPoint pointer = button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2));
    ASSERT_GT(pointer.y(), tipLabel()->height() + 8);
    EXPECT_LT(tipLabel()->geometry().bottom(), pointer.y());
    QToolTip::hideText();
}

TEST(ZuvToolTips, AWidgetsOwnTimingHoldsForItAndItsChildren)
{
    ZuvToolTips::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* panel = new QWidget;
    auto* inner = new QVBoxLayout(panel);
    auto* button = new QPushButton(QStringLiteral("PDF"));
    button->setToolTip(kLong + u' ' + kLong);
    inner->addWidget(button);
    auto* other = new QPushButton(QStringLiteral("Zatvori"));
    column->addWidget(panel);
    column->addWidget(other);
    ZuvToolTips::setTiming(panel, {350, 30000, 600});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 350);
    EXPECT_EQ(other->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, other), 450);
    EXPECT_EQ(ZuvToolTips::timingFor(button).stayMs, 30000);

    askToolTip(button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    EXPECT_LE(tipLabel()->width(), 600);
    EXPECT_GT(tipLabel()->width(), 245);
    QToolTip::hideText();
}

TEST(ZuvToolTips, ATooltipAWidgetShowsItselfTakesTheWidthAndStayOfItsTiming)
{
    ZuvToolTips::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* grid = new QWidget;
    grid->setMinimumSize(400, 200);
    column->addWidget(grid);
    auto* plain = new QWidget;
    plain->setMinimumSize(400, 50);
    column->addWidget(plain);
    EXPECT_FALSE(ZuvToolTips::widgetTimingFor(grid)) << "only the application's timing holds yet";
    ZuvToolTips::setTiming(&window, {350, 30000, 600});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(ZuvToolTips::widgetTimingFor(grid));
    EXPECT_EQ(ZuvToolTips::widgetTimingFor(grid)->stayMs, 30000);

    ZuvToolTips::showText(grid->mapToGlobal(QPoint(200, 100)), kLong + u' ' + kLong, grid);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    EXPECT_LE(tipLabel()->width(), 600);
    EXPECT_GT(tipLabel()->width(), 245);
    QToolTip::hideText();
}

TEST(ZuvToolTips, ATooltipGoesAwayAfterItsStay)
{
    ZuvToolTips::install();
    QPushButton button(QStringLiteral("Osveži"));
    button.setToolTip(QStringLiteral("Osveži listu"));
    ZuvToolTips::setTiming(&button, {100, 300, 245});
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    askToolTip(&button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() == nullptr; }, 30000));
}

} // namespace
} // namespace zuv

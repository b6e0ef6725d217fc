#include "ui/widgets/zuv_tool_tips.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_tool_tip_window.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <QStyle>
#include <QTest>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace zuv {
namespace {

// The program's tooltip window while it shows, and its box on the screen (the shadow left out).
ZuvToolTipWindow* tipLabel()
{
    return ZuvToolTips::shownWindow();
}

QRect tipBox()
{
    return ZuvToolTips::shownBox();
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

// A shown window with one button that has `tip`, low enough on the screen for the tooltip to stand
// above the pointer.
struct TipWindow
{
    explicit TipWindow(const QString& tip, const QString& text = QStringLiteral("Knjiži"))
    {
        auto* column = new QVBoxLayout(&window);
        button = new QPushButton(text);
        button->setToolTip(tip);
        column->addWidget(button);
        window.move(200, 400);
        window.show();
    }
    QWidget window;
    QPushButton* button = nullptr;
};

TEST(ZuvToolTips, TheApplicationsTooltipsWakeAfter450MsAndWrapAt245Px)
{
    ZuvToolTips::install();
    TipWindow shown(kLong);
    QPushButton* button = shown.button;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));

    EXPECT_EQ(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 450);
    const ZuvToolTipTiming timing = ZuvToolTips::timingFor(button);
    EXPECT_EQ(timing.stayMs, 8000);
    EXPECT_EQ(timing.maxWidth, 245);

    askToolTip(button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    EXPECT_EQ(ZuvToolTips::shownText(), kLong);
    EXPECT_LE(tipBox().width(), 245);
    // Wrapped, not cut: the text needs several lines.
    EXPECT_GT(tipBox().height(), 3 * tipLabel()->fontMetrics().lineSpacing());
    // Above the pointer, not under the hand.
    const QPoint pointer = button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2));
    ASSERT_GT(pointer.y(), tipBox().height() + 8);
    EXPECT_LT(tipBox().bottom(), pointer.y());
    ZuvToolTips::hideText();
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
    EXPECT_LE(tipBox().width(), 600);
    EXPECT_GT(tipBox().width(), 245);
    ZuvToolTips::hideText();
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
    EXPECT_LE(tipBox().width(), 600);
    EXPECT_GT(tipBox().width(), 245);
    ZuvToolTips::hideText();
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

// The tip as the eye meets it: its text at a line height of 1.35 (13 px type), a light blue box no
// wider than 245, and a soft shadow that darkens what lies around the box and fades outwards.
TEST(ZuvToolTips, TheTipStandsInARoundedBoxWithASoftShadowAndLinesAtOnePointThreeFive)
{
    ZuvToolTips::install();
    TipWindow shown(kLong);
    QPushButton* button = shown.button;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    askToolTip(button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    ZuvToolTipWindow* tip = tipLabel();
    EXPECT_EQ(ZuvToolTips::shownText(), kLong);
    EXPECT_LE(tipBox().width(), 245);

    const QList<double> tops = tip->lineTops();
    ASSERT_GE(tops.size(), 4) << "the long text wraps into several lines";
    for (qsizetype i = 1; i < tops.size(); ++i)
        EXPECT_NEAR(tops[i] - tops[i - 1], 1.35 * 13, 0.1) << "line " << i;
    EXPECT_GE(tipBox().height(), int(tops.size() * 1.35 * 13));

    const QImage picture = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect box = tip->boxRect();
    ASSERT_GT(box.left(), 4);
    ASSERT_GT(picture.height() - 1 - box.bottom(), 4);
    // Inside: the box's colour, nearly opaque.
    const QColor inside = QColor::fromRgba(picture.pixel(box.center().x(), box.top() + 2));
    EXPECT_NEAR(inside.alpha(), 245, 3);
    EXPECT_NEAR(inside.red(), 0xDC, 8);
    EXPECT_NEAR(inside.blue(), 0xFF, 8);
    // The corner is rounded: what stands at the box's very corner is no longer the box.
    EXPECT_LT(qAlpha(picture.pixel(box.topLeft())), 120);
    // Outside, below and to the left: a dark shadow, strongest beside the box, fading away.
    auto alphaAt = [&](int x, int y) { return qAlpha(picture.pixel(x, y)); };
    const int midX = box.center().x();
    const int midY = box.center().y();
    EXPECT_GT(alphaAt(midX, box.bottom() + 1), 20);
    EXPECT_GT(alphaAt(midX, box.bottom() + 1), alphaAt(midX, box.bottom() + 4));
    EXPECT_GT(alphaAt(midX, box.bottom() + 4), alphaAt(midX, picture.height() - 1));
    EXPECT_GT(alphaAt(box.left() - 1, midY), 10);
    EXPECT_GT(alphaAt(box.left() - 1, midY), alphaAt(box.left() - 4, midY));
    EXPECT_GE(alphaAt(box.left() - 4, midY), alphaAt(0, midY));
    EXPECT_LT(QColor::fromRgba(picture.pixel(midX, box.bottom() + 1)).lightness(), 90) << "a shadow, not a glow";

    // Seen on a page: the tip over the window colour.
    QImage page(picture.size() + QSize(40, 40), QImage::Format_ARGB32);
    page.fill(QColor(0xF4, 0xF6, 0xF9));
    QPainter(&page).drawImage(20, 20, picture);
    QLabel shot;
    shot.setPixmap(QPixmap::fromImage(page));
    shot.resize(page.size());
    test::saveScreenshot(&shot, QStringLiteral("zuv_tool_tip"));
    ZuvToolTips::hideText();
}

// At the screen's top there is no room above the pointer: the tip stands below it, clear of it.
TEST(ZuvToolTips, AtTheScreensTopTheTipStandsBelowThePointer)
{
    ZuvToolTips::install();
    TipWindow shown(kLong);
    const QRect area = shown.window.screen()->availableGeometry();
    shown.window.move(area.left() + 200, area.top());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    askToolTip(shown.button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    const QPoint pointer = shown.button->mapToGlobal(shown.button->rect().center());
    ASSERT_LT(pointer.y() - area.top(), tipBox().height()) << "no room above";
    EXPECT_GT(tipLabel()->geometry().top(), pointer.y());
    EXPECT_GE(tipBox().top(), area.top());
    ZuvToolTips::hideText();
}

// A word longer than the box breaks inside it rather than running out of it.
TEST(ZuvToolTips, AWordLongerThanTheBoxBreaksInsideIt)
{
    ZuvToolTips::install();
    QPushButton button(QStringLiteral("Putanja"));
    button.setToolTip(QStringLiteral("/srv/zuv/izvestaji/").repeated(12));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    askToolTip(&button);
    ASSERT_TRUE(QTest::qWaitFor([] { return tipLabel() != nullptr; }, 30000));
    EXPECT_LE(tipBox().width(), 245);
    EXPECT_GE(tipLabel()->lineTops().size(), 3);
    ZuvToolTips::hideText();
}

// The tip goes with a key, a click or the pointer leaving its widget; a modifier held alone keeps it.
TEST(ZuvToolTips, ATipGoesAwayOnAKeyAClickOrLeaving)
{
    ZuvToolTips::install();
    TipWindow shown(QStringLiteral("Osveži listu"), QStringLiteral("Osveži"));
    QPushButton* button = shown.button;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));

    const std::pair<const char*, std::function<void()>> ways[] = {
        {"key", [&] { QTest::keyClick(button, Qt::Key_A); }},
        {"Escape", [&] { QTest::keyClick(button, Qt::Key_Escape); }},
        {"click", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"wheel", [&] {
             QWheelEvent wheel(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(button, &wheel);
         }},
        {"leave", [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(button, &leave);
         }},
    };
    for (const auto& [name, end] : ways) {
        askToolTip(button);
        ASSERT_TRUE(QTest::qWaitFor([] { return ZuvToolTips::isShown(); }, 30000)) << name;
        QTest::keyPress(button, Qt::Key_Shift);
        QTest::keyRelease(button, Qt::Key_Shift);
        EXPECT_TRUE(ZuvToolTips::isShown()) << name << ": Shift alone";
        end();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ZuvToolTips::isShown(); }, 30000)) << name;
        EXPECT_EQ(ZuvToolTips::shownText(), QString()) << name;
    }
}

// The tooltips Qt's widgets keep per part show in the program's window too: a list's item, a tab,
// a menu's action that has one; a part without one hides the tip of the part before.
TEST(ZuvToolTips, AnItemsATabsAndAMenuActionsTooltipShowInTheProgramsWindow)
{
    ZuvToolTips::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    list->addItem(QStringLiteral("Magacin 01"));
    list->item(0)->setToolTip(QStringLiteral("Glavni magacin"));
    list->addItem(QStringLiteral("Magacin 02"));
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("Knjige"));
    tabs->setTabToolTip(0, QStringLiteral("Knjige PDV-a za mesec"));
    column->addWidget(list);
    column->addWidget(tabs);
    window.move(200, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto ask = [](QWidget* widget, const QPoint& local) {
        QHelpEvent event(QEvent::ToolTip, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &event);
    };
    struct Case
    {
        const char* part;
        QWidget* widget;
        QPoint at;
        QString shown;
    };
    const QList<Case> cases{
        {"list item", list->viewport(), list->visualItemRect(list->item(0)).center(), QStringLiteral("Glavni magacin")},
        {"list item without one", list->viewport(), list->visualItemRect(list->item(1)).center(), QString()},
        {"tab", tabs, tabs->tabRect(0).center(), QStringLiteral("Knjige PDV-a za mesec")},
    };
    for (const Case& c : cases) {
        ask(c.widget, c.at);
        EXPECT_EQ(ZuvToolTips::isShown(), !c.shown.isEmpty()) << c.part;
        EXPECT_EQ(ZuvToolTips::shownText(), c.shown) << c.part;
    }
    ZuvToolTips::hideText();

    QMenu menu;
    menu.setToolTipsVisible(true);
    QAction* plain = menu.addAction(QStringLiteral("&Štampa..."));
    QAction* told = menu.addAction(QStringLiteral("PDF"));
    told->setToolTip(QStringLiteral("Sačuvaj kao PDF"));
    menu.popup(QPoint(300, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ask(&menu, menu.actionGeometry(told).center());
    EXPECT_EQ(ZuvToolTips::shownText(), QStringLiteral("Sačuvaj kao PDF"));
    // An action's text is no tooltip of its own: nothing shows for it.
    ask(&menu, menu.actionGeometry(plain).center());
    EXPECT_FALSE(ZuvToolTips::isShown());
    menu.close();
}

} // namespace
} // namespace zuv

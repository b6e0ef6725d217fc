/*
 * Checks how plain Qt buttons, menus, spin boxes, combo boxes and sliders answer Enter, Home, End
 * and the wheel once the widget rules are installed. The tests build their own small window, put
 * the focus or the active menu entry at a known start, send made-up input straight to one widget
 * and compare click counts, active entries or values. No test names a rule on the widgets it
 * creates: the call in SetUp is their only link to the code under test. Input is delivered
 * synchronously, so results are read on the next line without waiting.
 */
#include "ui/desktop/zuv_widget_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace zuv {
namespace {

class WidgetRulesTest : public ::testing::Test
{
protected:
    // Runs before each test, so the call is repeated within one process.
    void SetUp() override { ZuvWidgetRules::ensureInstalled(); }

    // Focus and menu checks need a window that is really on screen. A failed ASSERT_TRUE returns
    // from this helper only; the calling test carries on with the failure recorded.
    static void show(QWidget* window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // One notch of the wheel turned away from the user, over the middle of the widget.
    static void turnWheel(QWidget* over)
    {
        const QPointF at = QRectF(over->rect()).center();
        // The vertical delta of -120 is one step that scrolls down, so a scroll bar that takes it
        // gets a larger value.
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(over, &wheel);
    }
};

TEST_F(WidgetRulesTest, EnterPressesTheFocusedButtonOutsideADialogAsSpaceDoes)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("Pošalji"), &window);
    auto* tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Registracije"));
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* disabled = new QPushButton(QStringLiteral("Ugašeno"), &window);
    disabled->setEnabled(false);
    layout->addWidget(push);
    layout->addWidget(tool);
    layout->addWidget(disabled);
    int pushes = 0;
    int tools = 0;
    int offs = 0;
    QObject::connect(push, &QPushButton::clicked, [&] { ++pushes; });
    QObject::connect(tool, &QToolButton::clicked, [&] { ++tools; });
    QObject::connect(disabled, &QPushButton::clicked, [&] { ++offs; });
    show(&window);

    // Return, keypad Enter and Space must each add one click, which makes 3. The keypad modifier
    // that comes with Key_Enter must not count as a held modifier, unlike Ctrl and Shift below.
    push->setFocus();
    QTest::keyClick(push, Qt::Key_Return);
    QTest::keyClick(push, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(push, Qt::Key_Space);
    EXPECT_EQ(pushes, 3);
    // Enter with Ctrl or Shift held belongs to whoever binds it.
    QTest::keyClick(push, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(push, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pushes, 3);

    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Return);
    EXPECT_EQ(tools, 1);
    // A button without the focus is not pressed by an Enter that reaches it.
    QTest::keyClick(disabled, Qt::Key_Return);
    // The focus is still on the tool button here, so this Return, though sent directly to the push
    // button, must leave its count at 3.
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(offs, 0);
    EXPECT_EQ(pushes, 3);
}

// Home and End in an open menu go to its first and last entry that can be chosen (a separator, a
// disabled or a hidden entry is passed over) and open no submenu; the arrows work on from there.
TEST_F(WidgetRulesTest, HomeAndEndInAMenuGoToItsFirstAndLastEntry)
{
    QWidget window;
    window.resize(300, 200);
    show(&window);
    QMenu menu(&window);
    // The disabled entry stands before the expected first one and the hidden entry is added after
    // the expected last one, so simply taking the ends of the action list would fail both checks.
    QAction* off = menu.addAction(QStringLiteral("Ugašeno"));
    off->setEnabled(false);
    QAction* first = menu.addAction(QStringLiteral("Kontni plan"));
    QAction* second = menu.addAction(QStringLiteral("Partneri"));
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("Periodične obrade"));
    sub->addAction(QStringLiteral("Zatvaranje klasa"));
    QAction* last = menu.addAction(QStringLiteral("Analitička kartica"));
    menu.addAction(QStringLiteral("Skriveno"))->setVisible(false);
    // popup() returns at once, where exec() would block until the menu closes and no key could be
    // sent from here.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Starts between the two targets, so both End and Home have to move the active entry to pass.
    menu.setActiveAction(second);
    QTest::keyClick(&menu, Qt::Key_End);
    EXPECT_EQ(menu.activeAction(), last);
    QTest::keyClick(&menu, Qt::Key_Home);
    EXPECT_EQ(menu.activeAction(), first);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), second) << "the arrows go on from the first entry";
    QTest::keyClick(&menu, Qt::Key_End);
    EXPECT_EQ(menu.activeAction(), last);
    EXPECT_FALSE(sub->isVisible()) << "passing the submenu's entry opens nothing";
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

// QDialog has its own handling of Enter, which clicks a default button. The counts prove that this
// and the installed rule do not add up to two clicks, and that the focused second button wins over
// the first.
TEST_F(WidgetRulesTest, ButtonOfAQDialogIsPressedOnceByEnter)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QPushButton(QStringLiteral("Prvo"), &dialog);
    auto* second = new QPushButton(QStringLiteral("Drugo"), &dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    int firsts = 0;
    int seconds = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++firsts; });
    QObject::connect(second, &QPushButton::clicked, [&] { ++seconds; });
    show(&dialog);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(firsts, 0);
}

TEST_F(WidgetRulesTest, WheelOverAnUnfocusedSpinOrComboBoxScrollsTheAreaAndChangesNothing)
{
    QScrollArea area;
    area.resize(300, 200);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* size = new QSpinBox(page);
    size->setRange(8, 40);
    size->setValue(14);
    auto* font = new QComboBox(page);
    font->addItems({QStringLiteral("Arial"), QStringLiteral("Tahoma"), QStringLiteral("Verdana")});
    auto* scale = new QSlider(Qt::Horizontal, page);
    scale->setRange(0, 100);
    scale->setValue(50);
    auto* other = new QPushButton(QStringLiteral("Drugo polje"), page);
    layout->addWidget(other);
    layout->addWidget(size);
    layout->addWidget(font);
    layout->addWidget(scale);
    // Makes the page far taller than the 200 pixel area; without it the scroll bar would have no
    // range to move through.
    layout->addSpacing(1500);
    area.setWidget(page);
    show(&area);
    // Parks the focus on a neutral button so that none of the three boxes has it when the wheel
    // turns.
    other->setFocus();

    // Only Tab or a click gives them the focus; the wheel does not.
    EXPECT_EQ(size->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(font->focusPolicy(), Qt::StrongFocus);

    for (QWidget* box : std::initializer_list<QWidget*>{size, font, scale}) {
        // Read anew in each round, because the page stays scrolled from the round before and each
        // box must move it further.
        const int before = area.verticalScrollBar()->value();
        turnWheel(box);
        EXPECT_GT(area.verticalScrollBar()->value(), before) << box->metaObject()->className();
    }
    EXPECT_EQ(size->value(), 14);
    EXPECT_EQ(font->currentIndex(), 0);
    EXPECT_EQ(scale->value(), 50);

    // Once focused the box takes the wheel as before.
    size->setFocus();
    // A downward step has room in both boxes: the spin box can fall from 14 towards 8, and the
    // combo box can leave index 0 for a later entry. A box already at its limit would prove
    // nothing.
    turnWheel(size);
    EXPECT_NE(size->value(), 14);
    font->setFocus();
    turnWheel(font);
    EXPECT_NE(font->currentIndex(), 0);
}

TEST_F(WidgetRulesTest, WheelOverAnUnfocusedBoxOutsideAScrollAreaIsDropped)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QPushButton(QStringLiteral("Drugo polje"), &window);
    auto* size = new QSpinBox(&window);
    // 5 lies inside the default range of 0 to 99, so a step in either direction would show.
    size->setValue(5);
    layout->addWidget(other);
    layout->addWidget(size);
    show(&window);
    other->setFocus();
    turnWheel(size);
    EXPECT_EQ(size->value(), 5);
}

} // namespace
} // namespace zuv

#include "ui/widgets/zuv_focus_keeper.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

QString nameOf(const QWidget* widget)
{
    return widget ? widget->objectName() : QStringLiteral("no focus");
}

// A window with a tab bar above a page whose buttons a reload greys, as the screens have them.
class ZuvFocusKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* column = new QVBoxLayout(&m_window);
        m_tabs = new QTabBar(&m_window);
        m_tabs->setObjectName(QStringLiteral("tabs"));
        m_tabs->addTab(QStringLiteral("Pripremljeni"));
        m_tabs->addTab(QStringLiteral("Poslati"));
        m_tabs->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(m_tabs);
        m_page = new QWidget(&m_window);
        auto* row = new QVBoxLayout(m_page);
        for (const char* name : {"refresh", "send", "delete"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), m_page);
            button->setObjectName(QString::fromLatin1(name));
            button->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(button);
            m_buttons.append(button);
        }
        column->addWidget(m_page);
        m_outside = new QPushButton(QStringLiteral("outside"), &m_window);
        m_outside->setObjectName(QStringLiteral("outside"));
        m_outside->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(m_outside);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    void greyAll(bool grey)
    {
        for (QPushButton* button : std::as_const(m_buttons))
            button->setEnabled(!grey);
    }

    QPushButton* button(int index) const { return m_buttons.at(index); }

    QWidget m_window;
    QTabBar* m_tabs = nullptr;
    QWidget* m_page = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton* m_outside = nullptr;
};

// The reload greys every button: the keys pass from one grey button to the next and on out of
// the page; once the buttons are back, the keys are where the user left them, and Space presses it.
TEST_F(ZuvFocusKeeperTest, GivesTheKeysBackToTheButtonThatHadThemOnceItIsEnabledAgain)
{
    button(1)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button(1));
    int pressed = 0;
    QObject::connect(button(1), &QPushButton::clicked, [&] { ++pressed; });
    {
        ZuvFocusKeeper keeper(m_page);
        EXPECT_EQ(keeper.kept(), button(1));
        greyAll(true);
        ASSERT_FALSE(m_page->isAncestorOf(QApplication::focusWidget())) << nameOf(QApplication::focusWidget()).toStdString();
        greyAll(false);
        EXPECT_FALSE(keeper.userMoved());
    }
    EXPECT_EQ(QApplication::focusWidget(), button(1)) << nameOf(QApplication::focusWidget()).toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
}

// A hidden control hands the keys on as well; shown again, it gets them back.
TEST_F(ZuvFocusKeeperTest, GivesTheKeysBackToAControlThatWasHiddenMeanwhile)
{
    button(2)->setFocus();
    ZuvFocusKeeper keeper(m_page);
    m_page->hide();
    ASSERT_NE(QApplication::focusWidget(), button(2));
    m_page->show();
    EXPECT_TRUE(keeper.restore());
    EXPECT_EQ(QApplication::focusWidget(), button(2)) << nameOf(QApplication::focusWidget()).toStdString();
    // Once only: a later move is the user's own.
    m_outside->setFocus();
    EXPECT_FALSE(keeper.restore());
    EXPECT_EQ(QApplication::focusWidget(), m_outside);
}

// The user moved on by Tab while the page was busy: their new place stands.
TEST_F(ZuvFocusKeeperTest, LeavesTheKeysWhereTheUserMovedThemMeanwhile)
{
    button(0)->setFocus();
    ZuvFocusKeeper keeper(m_page);
    greyAll(true);
    QWidget* handedTo = QApplication::focusWidget();
    ASSERT_TRUE(handedTo);
    QTest::keyClick(handedTo, Qt::Key_Tab);
    QWidget* chosen = QApplication::focusWidget();
    ASSERT_NE(chosen, handedTo);
    greyAll(false);
    EXPECT_FALSE(keeper.restore());
    EXPECT_TRUE(keeper.userMoved());
    EXPECT_EQ(QApplication::focusWidget(), chosen) << nameOf(QApplication::focusWidget()).toStdString();
}

// A reload that shows a waiting page in place of the controls: the stack of pages takes the keys
// to nothing and places them on the page it shows, there and back. None of that is the user's;
// the button the call greyed gets the keys back.
TEST_F(ZuvFocusKeeperTest, GivesTheKeysBackAfterAStackShowedItsWaitingPageMeanwhile)
{
    auto* stack = new QStackedWidget(&m_window);
    m_window.layout()->addWidget(stack);
    auto* controls = new QWidget(stack);
    auto* column = new QVBoxLayout(controls);
    QPushButton* save = nullptr;
    for (const char* name : {"save", "docs"}) {
        auto* b = new QPushButton(QString::fromLatin1(name), controls);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(b);
        save = save ? save : b;
    }
    auto* waiting = new QLabel(QStringLiteral("Učitavanje"), stack);
    stack->addWidget(waiting);
    stack->addWidget(controls);
    stack->setCurrentWidget(controls);
    stack->show();
    save->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), save);
    ZuvFocusKeeper keeper(stack);
    save->setEnabled(false);
    ASSERT_NE(QApplication::focusWidget(), save);
    stack->setCurrentWidget(waiting);
    stack->setCurrentWidget(controls);
    save->setEnabled(true);
    EXPECT_FALSE(keeper.userMoved());
    EXPECT_TRUE(keeper.restore());
    EXPECT_EQ(QApplication::focusWidget(), save) << nameOf(QApplication::focusWidget()).toStdString();
}

// A button that stays grey after the reload (nothing to send now) cannot take the keys: they stay
// where the toolkit put them.
TEST_F(ZuvFocusKeeperTest, LeavesTheKeysAloneWhileTheButtonStaysGrey)
{
    button(1)->setFocus();
    ZuvFocusKeeper keeper(m_page);
    button(1)->setEnabled(false);
    QWidget* handedTo = QApplication::focusWidget();
    ASSERT_NE(handedTo, button(1));
    EXPECT_FALSE(keeper.restore());
    EXPECT_EQ(QApplication::focusWidget(), handedTo);
}

// Keys outside the container are not the keeper's; a kept widget that goes meanwhile is no fault.
TEST_F(ZuvFocusKeeperTest, KeepsNothingOutsideItsContainerAndSurvivesTheWidgetGoing)
{
    m_outside->setFocus();
    {
        ZuvFocusKeeper keeper(m_page);
        EXPECT_EQ(keeper.kept(), nullptr);
        greyAll(true);
        greyAll(false);
        EXPECT_FALSE(keeper.restore());
    }
    EXPECT_EQ(QApplication::focusWidget(), m_outside);

    button(2)->setFocus();
    ZuvFocusKeeper keeper(m_page);
    delete m_buttons.takeAt(2);
    EXPECT_EQ(keeper.kept(), nullptr);
    EXPECT_FALSE(keeper.restore());
}

} // namespace
} // namespace zuv

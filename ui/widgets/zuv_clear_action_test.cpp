/*
 * Types into a shown field and presses the cross as a user would, checking that the action and the
 * button drawn for it follow the text.
 */
#include "ui/widgets/zuv_clear_action.h"

#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The set's cross stands at the field's end only while something is typed; a press empties the
// field and leaves the keyboard in it.
TEST(ZuvClearAction, TheSetsCrossShowsWhileTextIsTypedAndEmptiesTheField)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    QAction* clear = zuvAddClearAction(field, QStringLiteral("Obriši pretragu"), QStringLiteral("searchClear"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(clear->objectName(), QStringLiteral("searchClear"));
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Obriši pretragu"));
    // QIcon has no equality operator, so both icons are rendered at 16 and compared as images.
    EXPECT_EQ(clear->icon().pixmap(16).toImage(), zuvIcon(ZuvIcon::Clear).pixmap(16).toImage());
    QToolButton* cross = nullptr;
    // The field shows an action through a tool button of its own; the one whose default action is
    // ours is the widget to click.
    for (QToolButton* b : field->findChildren<QToolButton*>())
        if (b->defaultAction() == clear)
            cross = b;
    // The lines below dereference the button, so the test must stop here if none was found.
    ASSERT_NE(cross, nullptr);
    EXPECT_FALSE(cross->isVisible());
    field->setFocus();
    QTest::keyClicks(field, "abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cross->isVisible(); }, 5000));
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cross->isVisible(); }, 5000));
}

} // namespace
} // namespace zuv

#include "app/shell/edit_form_navigation.h"

#include "app/session/zuv_task_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

using namespace zuv;

namespace {

// A form laid out on a grid: `name` and `city` on the first row, `street` below them, a read-only
// `code` and a notes area last. The street field is created first, so the walk must follow the
// screen, not the order of creation.
class EditFormTest : public ::testing::Test
{
protected:
    EditFormTest()
    {
        auto* grid = new QGridLayout(&form);
        street = new QLineEdit(&form);
        name = new QLineEdit(&form);
        city = new QLineEdit(&form);
        code = new QLineEdit(&form);
        code->setReadOnly(true);
        notes = new QPlainTextEdit(&form);
        grid->addWidget(name, 0, 0);
        grid->addWidget(city, 0, 1);
        grid->addWidget(street, 1, 0);
        grid->addWidget(code, 2, 0);
        grid->addWidget(notes, 3, 0);
        form.resize(400, 300);
        form.show();
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }

    void focus(QWidget* w)
    {
        w->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    static void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
        QApplication::processEvents();
    }

    QWidget form;
    QLineEdit* street;
    QLineEdit* name;
    QLineEdit* city;
    QLineEdit* code;
    QPlainTextEdit* notes;
};

TEST_F(EditFormTest, EnterAndArrowsWalkTheFieldsInReadingOrderWithoutWrapping)
{
    EditFormNavigation nav(&form);
    // The notes area is a field of the walk too; the read-only code is not.
    EXPECT_EQ(nav.candidates(), (QList<QWidget*>{name, city, street, notes}));
    focus(name);
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), city);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), street);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    key(Qt::Key_Down); // inside the area the arrows are the caret's
    EXPECT_EQ(QApplication::focusWidget(), notes);
    focus(street);
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), city);
    key(Qt::Key_Up);
    key(Qt::Key_Up); // the first field keeps the focus
    EXPECT_EQ(QApplication::focusWidget(), name);
    key(Qt::Key_Down, Qt::ShiftModifier); // only plain keys are bound
    EXPECT_EQ(QApplication::focusWidget(), name);
}

TEST_F(EditFormTest, LastFieldKeepsEnterFromTheDialogAboveIt)
{
    QPushButton submit(QStringLiteral("U redu"), &form);
    int pressed = 0;
    QObject::connect(street, &QLineEdit::returnPressed, [&] { ++pressed; });
    notes->setReadOnly(true); // street is then the last field of the walk
    EditFormNavigation nav(&form);
    focus(street);
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), street);
    EXPECT_EQ(pressed, 1); // the line edit saw it first and declined it
}

TEST_F(EditFormTest, MultiLineEditorsKeepEnterAndTheArrows)
{
    EditFormNavigation nav(&form);
    focus(notes);
    QTest::keyClicks(notes, "a");
    key(Qt::Key_Return);
    QTest::keyClicks(notes, "b");
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    EXPECT_EQ(notes->toPlainText(), "a\nb");
}

TEST_F(EditFormTest, ReadOnlyFieldIsNeverATargetAndMovesFromItDoNothing)
{
    EditFormNavigation nav(&form);
    focus(code);
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), code);
}

TEST_F(EditFormTest, RefusingValidationKeepsTheFocusAndControllerCanSkipIt)
{
    EditFormNavigationController controller;
    int asked = 0;
    int answered = 0;
    EditFormNavigation nav(&form, &controller, {}, [&](QWidget* editor) -> QCoro::Task<bool> {
        ++asked;
        // Answers later, as a look-up would.
        QTimer later;
        later.setSingleShot(true);
        later.start(10);
        co_await later;
        ++answered;
        co_return !static_cast<QLineEdit*>(editor)->text().isEmpty();
    });
    focus(name);
    key(Qt::Key_Return);
    // The answer resumes the navigation at once: once it is given, the refusal has been taken up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1; }, 30000));
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(asked, 1);
    QTest::keyClicks(name, "Petar");
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == city; }, 30000));
    EXPECT_EQ(QApplication::focusWidget(), city);

    awaitTask(controller.moveFrom(city, 1, false));
    EXPECT_EQ(QApplication::focusWidget(), street);
    EXPECT_EQ(asked, 2);

    // The owner leaves a text area from code (on Tab, say); a validation sees the area itself.
    QList<QWidget*> left;
    nav.setFieldValidator([&](QWidget* editor) -> QCoro::Task<bool> {
        left.append(editor);
        co_return true;
    });
    focus(notes);
    awaitTask(controller.moveFrom(notes, -1));
    EXPECT_EQ(QApplication::focusWidget(), street);
    EXPECT_EQ(left, (QList<QWidget*>{notes}));
}

TEST_F(EditFormTest, FocusOrderLetsEnterLeaveANonTextControlExceptTheLast)
{
    auto* box = new QCheckBox(QStringLiteral("Aktivan"), &form);
    auto* last = new QCheckBox(QStringLiteral("Poslednji"), &form);
    box->show();
    last->show();
    EditFormNavigation nav(&form, nullptr, {name, box, city, last});
    focus(box);
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), city);
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), last);
    key(Qt::Key_Return); // the last entry: left to the control itself
    EXPECT_EQ(QApplication::focusWidget(), last);
    focus(city);
    key(Qt::Key_Up); // the arrows walk the given order too
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(EditFormTest, ControllerFollowsTheFormItIsAttachedTo)
{
    EditFormNavigationController first, second;
    {
        EditFormNavigation nav(&form, &first);
        EXPECT_EQ(first.attached(), &nav);
        nav.setController(&second);
        EXPECT_EQ(first.attached(), nullptr);
        EXPECT_EQ(second.attached(), &nav);
    }
    EXPECT_EQ(second.attached(), nullptr);
    focus(name);
    awaitTask(second.moveFrom(name, 1)); // detached: nothing happens
    EXPECT_EQ(QApplication::focusWidget(), name);
}

} // namespace

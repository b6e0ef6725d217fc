/*
 * Drives the parameter dialog the way a user does, with key presses and event-loop waits, and
 * checks what reaches its callbacks. The fixture's make() builds a component whose callbacks only
 * record into accepted and cancels, so a test can tell an answer, a cancel and a failure apart.
 * Questions arrive asynchronously, so each test waits for a form, a callback or an error text
 * before it checks anything.
 */
#include "reports/screens/zuv_setparam_dialog.h"

#include "ui/desktop/desktop_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class SetParamDialog : public ::testing::Test
{
protected:
    ZuvSetParamI* make(QStringList definitions, QVariantMap variables = {}, QVariantMap overrides = {})
    {
        ZuvSetParamI::Options options;
        options.session = demoSession();
        options.definitions = std::move(definitions);
        options.variables = std::move(variables);
        options.overrides = std::move(overrides);
        options.title = QStringLiteral("Predlog trebovanja");
        options.acceptLabel = QStringLiteral("Pokreni");
        // The coroutine never suspends, so the values are recorded before the call returns to the
        // component.
        options.onAccept = [this](QVariantMap values) -> QCoro::Task<void> {
            accepted.append(values);
            co_return;
        };
        options.onCancel = [this] { ++cancels; };
        // The window is the Qt parent and owns the component; tests must not delete it.
        auto* component = new ZuvSetParamI(options, window.get());
        component->resize(520, 360);
        component->show();
        return component;
    }
    bool waitForForm(ZuvSetParamI* c)
    {
        // A form alone is not enough: a widget inside it must hold the focus before keys are sent.
        // Gives false after 15 seconds.
        return QTest::qWaitFor([&] { return c->form() && QApplication::focusWidget() && c->form()->isAncestorOf(QApplication::focusWidget()); },
                               15000);
    }
    std::unique_ptr<QWidget> window = shownWindow(QSize(800, 600));
    QList<QVariantMap> accepted;
    int cancels = 0;
};

TEST_F(SetParamDialog, AcceptedValuesComeBackAsTheLegacyVariables)
{
    // The third element of a definition is the label, which the override replaces for I_OC; I_DAT
    // starts from a QDate, shows as 01.03.2026 and must come back as a date.
    ZuvSetParamI* c = make({QStringLiteral("{'','I_OC','Organizaciona celina'}"), QStringLiteral("{'D','I_DAT','Datum'}")},
                           {{QStringLiteral("I_OC"), QStringLiteral("01")}, {QStringLiteral("I_DAT"), QDate(2026, 3, 1)}},
                           {{QStringLiteral("I_OC"), QVariantMap{{QStringLiteral("label"), QStringLiteral("Skraćenje za n cifara")}}}});
    ASSERT_TRUE(waitForForm(c));
    ZuvReportParameters* form = c->form();
    EXPECT_EQ(form->acceptButton()->text(), QStringLiteral("Pokreni"));
    QStringList labels;
    for (QLabel* l : form->findChildren<QLabel*>())
        labels.append(l->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Skraćenje za n cifara")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Predlog trebovanja"))) << labels.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(form->text(QStringLiteral("I_OC")), QStringLiteral("01"));
    EXPECT_EQ(form->text(QStringLiteral("I_DAT")), QStringLiteral("01.03.2026"));
    saveScreenshot(c, QStringLiteral("setparam_dialog"));
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 1; }, 15000));
    EXPECT_EQ(accepted[0].value(QStringLiteral("I_OC")).toString().trimmed(), QStringLiteral("01"));
    EXPECT_EQ(accepted[0].value(QStringLiteral("I_DAT")).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(cancels, 0);
}

TEST_F(SetParamDialog, RefusedValuesAreAskedAgainAndEscCancelsOnce)
{
    // The fourth element is the condition the value must meet; the starting value XY fails I_OC =
    // 'AB', so accepting it unchanged is refused.
    ZuvSetParamI* c = make({QStringLiteral("{'','I_OC','Oznaka',\"I_OC = 'AB'\"}")}, {{QStringLiteral("I_OC"), QStringLiteral("XY")}});
    ASSERT_TRUE(waitForForm(c));
    ZuvReportParameters* first = c->form();
    press(Qt::Key_Return, Qt::ControlModifier);
    // A refusal is recognised by a different form object, so the first pointer is only compared,
    // never dereferenced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->form() && c->form() != first; }, 15000)) << "asked again";
    ZuvReportParameters* second = c->form();
    EXPECT_EQ(second->message(QStringLiteral("I_OC")), QStringLiteral("Vrednost ne zadovoljava uslov"));
    EXPECT_EQ(second->text(QStringLiteral("I_OC")), QStringLiteral("XY"));
    EXPECT_TRUE(accepted.isEmpty());
    // The replacement form needs the focus too before Escape is pressed.
    ASSERT_TRUE(waitForForm(c));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancels == 1; }, 15000));
    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(cancels, 1) << "the call ended; nothing answers twice";
    EXPECT_TRUE(accepted.isEmpty());
}

TEST_F(SetParamDialog, TooManyDefinitionsShowTheFailureAndCallNothing)
{
    QStringList many;
    // Runs from I_P0 to I_P100, which is 101 definitions, one more than the limit of 100 in the
    // expected message.
    for (int i = 0; i < 101; ++i)
        many.append(QStringLiteral("{'','I_P%1','Polje %1'}").arg(i));
    ZuvSetParamI* c = make(many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->errorText().isEmpty(); }, 15000));
    EXPECT_EQ(c->errorText(), QStringLiteral("SetParam_I očekuje niz do 100 parametara"));
    EXPECT_TRUE(accepted.isEmpty());
    EXPECT_EQ(cancels, 0);
}

} // namespace
} // namespace zuv

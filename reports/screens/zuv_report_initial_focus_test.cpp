/*
 * Checks, on a shown window with a text field and a button, that ZuvReportInitialFocus moves the
 * keyboard at most once and only if its test still holds at the next turn of the event loop. Each
 * test starts with the field focused and the button attached; settle lets the queued work run.
 */
#include "reports/screens/zuv_report_initial_focus.h"

#include "ui/desktop/desktop_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class ReportInitialFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        show = new QPushButton(QStringLiteral("Prikaži izveštaj"), window.get());
        layout->addWidget(field);
        layout->addWidget(show);
        field->setFocus();
        settle();
        focus.attach(show);
    }
    std::unique_ptr<QWidget> window = shownWindow();
    QLineEdit* field = nullptr;
    QPushButton* show = nullptr;
    // Declared last and so destroyed first, before the window and its widgets.
    ZuvReportInitialFocus focus;
};

TEST_F(ReportInitialFocus, TheFirstEnabledResolveGivesTheFocusOnce)
{
    focus.resolve([] { return true; }, true);
    EXPECT_EQ(QApplication::focusWidget(), field) << "only after the next frame";
    settle();
    EXPECT_EQ(QApplication::focusWidget(), show);
    field->setFocus();
    focus.resolve([] { return true; }, true);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "a second resolve never moves the focus";
}

TEST_F(ReportInitialFocus, DisabledFirstCallUsesUpTheChance)
{
    focus.resolve([] { return true; }, false);
    focus.resolve([] { return true; }, true);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(ReportInitialFocus, AReportStartedOrThePageClosedBeforeTheFrameKeepsTheFocus)
{
    bool idle = true;
    // The test passes when resolve calls it and fails when the queued callback calls it again.
    focus.resolve([&] { return idle; }, true);
    idle = false; // the user started a report
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Here the queued callback finds the shared flag set by dispose.
    ZuvReportInitialFocus other;
    other.attach(show);
    other.resolve([] { return true; }, true);
    other.dispose();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

} // namespace
} // namespace zuv

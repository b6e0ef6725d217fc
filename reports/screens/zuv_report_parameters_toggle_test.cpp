#include "reports/screens/zuv_report_parameters_toggle.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The header folds and unfolds its panel by a click and by Space, its arrow saying which, and
// says so to the page; a page may fold it itself (after a result).
TEST(ReportParametersToggle, ClickAndSpaceFoldAndUnfoldThePanelAndTheArrowFollows)
{
    std::unique_ptr<QWidget> window = shownWindow();
    auto* layout = new QVBoxLayout(window.get());
    auto* panel = new QLineEdit(window.get());
    auto* toggle = new ZuvReportParametersToggle(panel, window.get());
    layout->addWidget(toggle);
    layout->addWidget(panel);
    settle();
    QSignalSpy changes(toggle, &ZuvReportParametersToggle::openChanged);
    EXPECT_EQ(toggle->text(), QStringLiteral("Parametri izveštaja"));
    EXPECT_TRUE(toggle->isOpen());
    // The set's arrow, not the style's.
    EXPECT_EQ(toggle->arrowType(), Qt::NoArrow);
    EXPECT_TRUE(showsIcon(toggle, ZuvIcon::ExpandLess));
    EXPECT_TRUE(paintsItsIcon(toggle));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(showsIcon(toggle, ZuvIcon::ExpandMore));
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(showsIcon(toggle, ZuvIcon::ExpandLess));
    toggle->setOpen(false);
    EXPECT_FALSE(toggle->isOpen());
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0).at(0).toBool(), false);
    EXPECT_EQ(changes.at(1).at(0).toBool(), true);
    EXPECT_EQ(changes.at(2).at(0).toBool(), false);
}

} // namespace
} // namespace zuv

#include "reports/screens/zuv_report_parameters_toggle.h"

#include "ui/desktop/desktop_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The header over its panel (a line edit) in a shown window.
struct ShownToggle
{
    explicit ShownToggle(std::unique_ptr<QWidget> shownWindow)
        : window(std::move(shownWindow))
    {
        auto* layout = new QVBoxLayout(window.get());
        panel = new QLineEdit(window.get());
        toggle = new ZuvReportParametersToggle(panel, window.get());
        layout->addWidget(toggle);
        layout->addWidget(panel);
        settle();
    }
    std::unique_ptr<QWidget> window;
    QLineEdit* panel = nullptr;
    ZuvReportParametersToggle* toggle = nullptr;
};

// The header folds and unfolds its panel by a click and by Space, its arrow saying which, and
// says so to the page; a page may fold it itself (after a result).
TEST(ReportParametersToggle, ClickAndSpaceFoldAndUnfoldThePanelAndTheArrowFollows)
{
    const ShownToggle shown(shownWindow());
    ZuvReportParametersToggle* toggle = shown.toggle;
    QLineEdit* panel = shown.panel;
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

// As painted: the arrow's box, 4 clear pixels, then the text; no highlight at rest, and under the
// pointer a highlight whose corners are rounded with radius 8 (the corner pixel stays clear, a
// pixel 8 in from it is washed).
TEST(ReportParametersToggle, TheArrowStandsFourBeforeTheTextAndThePointerShowsARoundedHighlight)
{
    const ShownToggle shown(shownWindow(QSize(400, 120)));
    ZuvReportParametersToggle* toggle = shown.toggle;
    const auto face = [toggle] { return toggle->grab().toImage(); };
    const auto inked = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 150)
                return true;
        return false;
    };
    const QImage rest = face();
    // The arrow's box 8 in from the line's left edge.
    const int iconRight = 8 + toggle->iconSize().width();
    int textStart = -1;
    for (int x = iconRight; x < rest.width() && textStart < 0; ++x)
        if (inked(rest, x))
            textStart = x;
    ASSERT_GE(textStart, 0) << "the text is painted";
    // The text's first ink 4 after the arrow's box, give or take the first letter's own bearing.
    EXPECT_GE(textStart - iconRight, 4);
    EXPECT_LE(textStart - iconRight, 4 + 2);
    bool arrowInked = false;
    for (int x = 8; x < iconRight; ++x)
        arrowInked = arrowInked || inked(rest, x);
    EXPECT_TRUE(arrowInked);

    const QColor background = rest.pixelColor(4, toggle->height() / 2);
    QEvent enter(QEvent::Enter);
    toggle->setAttribute(Qt::WA_UnderMouse, true);
    QApplication::sendEvent(toggle, &enter);
    toggle->repaint();
    const QImage hovered = face();
    saveScreenshot(toggle, QStringLiteral("zuv_report_parameters_toggle_hover"));
    EXPECT_NE(hovered.pixelColor(4, toggle->height() / 2), background) << "the line is washed under the pointer";
    EXPECT_EQ(hovered.pixelColor(0, 0), rest.pixelColor(0, 0)) << "its corner is rounded off";
    EXPECT_EQ(hovered.pixelColor(1, 1), rest.pixelColor(1, 1));
    EXPECT_NE(hovered.pixelColor(8, 8), rest.pixelColor(8, 8));
}

} // namespace
} // namespace zuv

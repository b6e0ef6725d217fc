/*
 * Puts three chips in a shown window, drives them with key events and checks their state, their
 * size and the pixels they paint. Every test builds its own Row, so no checked state or focus
 * passes from one to another. Colours are read from a grab of the widget, at points scaled by the
 * image's device pixel ratio. Focus is waited for before keys are sent or a focus ring is grabbed.
 */
#include "ui/widgets/zuv_chip.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The chips start without a parent; adding them to the window's layout makes them its children, so
// they are deleted with it.
struct Row
{
    QWidget window;
    ZuvChip* first = new ZuvChip(QStringLiteral("Sekcije"));
    ZuvChip* second = new ZuvChip(ZuvIcon::Code, QStringLiteral("Izvorni kod"));
    ZuvChip* lone = new ZuvChip(QStringLiteral("Rezervacije"));

    Row()
    {
        auto* row = new QHBoxLayout(&window);
        for (ZuvChip* chip : {first, second, lone})
            row->addWidget(chip);
        window.show();
        // An ASSERT returns from its function, which a constructor does not allow, so a failure
        // here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

QImage paintedOf(QWidget* widget)
{
    return widget->grab().toImage();
}

bool near(const QColor& a, const QColor& b)
{
    // Each channel may be off by up to 11: 120 against 131 is near, against 132 it is not. Alpha
    // is not compared.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// A point of the chip's ground: left of the label, off the rounded end.
QColor groundOf(QWidget* chip)
{
    const QImage image = paintedOf(chip);
    const qreal ratio = image.devicePixelRatio();
    // Half the height is where the rounded end turns straight. A chip 30 high at ratio 2 is read
    // at x 32, y 6 in image pixels.
    return image.pixelColor(int(chip->height() / 2.0 * ratio) + 2, int(3 * ratio));
}

TEST(ZuvChip, SpaceAndEnterToggleAndTheOnChipIsFilledInTheSelectionColour)
{
    Row row;
    row.lone->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.lone->hasFocus(); }));
    const QColor selected = row.lone->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_FALSE(row.lone->isChecked());
    EXPECT_FALSE(near(groundOf(row.lone), selected));

    QTest::keyClick(row.lone, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.lone->isChecked(); }));
    EXPECT_TRUE(near(groundOf(row.lone), selected)) << groundOf(row.lone).name().toStdString();
    test::saveScreenshot(&row.window, QStringLiteral("zuv_chip_row"));

    // This chip belongs to no choice, so a second press may turn it off. Return and Enter are two
    // key codes, and both are tried.
    QTest::keyClick(row.lone, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row.lone->isChecked(); }));
    QTest::keyClick(row.lone, Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.lone->isChecked(); }));
}

TEST(ZuvChip, TheFocusedChipShowsARing)
{
    Row row;
    row.first->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.first->hasFocus(); }));
    const QImage focused = paintedOf(row.first);
    row.second->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.second->hasFocus(); }));
    const QImage unfocused = paintedOf(row.first);
    const qreal ratio = focused.devicePixelRatio();
    // The pill's edge lies at 1.5: the ring, 2 wide, covers 0.5 to 2.5, while the plain border
    // ends at 2, so this point differs only by the ring.
    const QPoint edge(focused.width() / 2, int(2 * ratio));
    EXPECT_NE(focused.pixelColor(edge), unfocused.pixelColor(edge));
}

TEST(ZuvChip, AChoiceKeepsExactlyOneOn)
{
    Row row;
    ZuvChip::makeChoice({row.first, row.second});
    row.first->setChecked(true);
    row.second->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.second->hasFocus(); }));
    QTest::keyClick(row.second, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.second->isChecked(); }));
    EXPECT_FALSE(row.first->isChecked());
    // Pressing the chip that is on keeps it on.
    QTest::keyClick(row.second, Qt::Key_Return);
    // The press first turns the chip off, then its clicked handler turns it on again.
    EXPECT_TRUE(row.second->isChecked());
    EXPECT_FALSE(row.first->isChecked());
    // Tab walks the chips of a choice one by one, the one that is off too.
    QTest::keyClick(row.second, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.lone->hasFocus(); }));
    QTest::keyClick(row.lone, Qt::Key_Backtab);
    QTest::keyClick(row.second, Qt::Key_Backtab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.first->hasFocus(); }));
}

TEST(ZuvChip, IsAsHighAsItsTextAndWideEnoughForIt)
{
    Row row;
    const QFontMetrics metrics(row.second->font());
    EXPECT_GE(row.second->width(), metrics.horizontalAdvance(QStringLiteral("Izvorni kod")) + row.second->iconSize().width());
    // Without an icon the hint is the font's height plus 2 * 5 + 2, so 12 more than the text.
    EXPECT_GT(row.first->height(), metrics.height());
    EXPECT_EQ(row.first->height(), row.lone->height());
}

} // namespace
} // namespace zuv

/*
 * Checks that zuvShowSortMark gives a tool button the right arrow, colour and size, and takes the
 * arrow away when the column no longer sorts. Two helpers look from different sides: shows
 * compares the button's icon with a freshly made one and needs no window, while redInk searches
 * the painted pixels and so also tells where the arrow stands. The first test therefore shows its
 * window and waits for the paint; the second works on a title that is never shown.
 */
#include "ui/widgets/zuv_sort_title.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include "testing/zuv_test_support.h"

#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The box of the red the arrow is painted in, read from the title as shown.
QRect redInk(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grab holds device pixels, so positions are divided by the ratio to compare with widget
    // sizes: at ratio 2, pixel 90 becomes 45.
    const qreal ratio = image.devicePixelRatio();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The look's red (208, 16, 16) passes; an edge pixel blended half with white, about
            // (231, 135, 135), does not, so the box may be slightly tighter than the arrow. With
            // no match it stays empty.
            if (c.red() > 140 && c.green() < 110 && c.blue() < 110)
                box |= QRect(int(x / ratio), int(y / ratio), 1, 1);
        }
    return box;
}

bool shows(const QAbstractButton* title, ZuvIcon glyph, const QColor& colour)
{
    const QSize size = title->iconSize();
    // Both icons are rendered at the title's own icon size, so a match does not prove that size
    // right; the tests check it separately.
    return !title->icon().isNull() && title->icon().pixmap(size).toImage() == zuvIcon(glyph, colour).pixmap(size).toImage();
}

TEST(ZuvSortTitle, TheSortColumnsTitleShowsTheSetsArrowAfterItsText)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* code = new QToolButton;
    code->setText(QStringLiteral("Šifra robe"));
    code->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* name = new QToolButton;
    name->setText(QStringLiteral("Naziv robe"));
    name->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(code);
    row->addWidget(name);
    const ZuvSortTitleLook look{.colour = QColor(0xd0, 0x10, 0x10), .size = {15, 15}};
    zuvShowSortMark(code, ZuvSortMark::Ascending, look);
    zuvShowSortMark(name, ZuvSortMark::Unsorted, look);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(shows(code, ZuvIcon::ArrowUp, look.colour));
    EXPECT_EQ(code->iconSize(), QSize(15, 15));
    EXPECT_EQ(code->text(), QStringLiteral("Šifra robe"));
    EXPECT_TRUE(name->icon().isNull());
    // Painted, and after the title: the red arrow stands in the button's right part, the text left of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !redInk(code).isEmpty(); }, 30000));
    const QRect arrow = redInk(code);
    EXPECT_GT(arrow.left(), code->width() / 2);
    EXPECT_LE(arrow.width(), 15);
    // No red in the title without an arrow shows that the red found in the other one is not its
    // text.
    EXPECT_TRUE(redInk(name).isEmpty());
    test::saveScreenshot(&window, QStringLiteral("zuv_sort_title"));

    // Turned around, then another column sorts: the marks follow.
    zuvShowSortMark(code, ZuvSortMark::Descending, look);
    EXPECT_TRUE(shows(code, ZuvIcon::ArrowDown, look.colour));
    zuvShowSortMark(code, ZuvSortMark::Unsorted, look);
    zuvShowSortMark(name, ZuvSortMark::Ascending, look);
    EXPECT_TRUE(code->icon().isNull());
    EXPECT_TRUE(shows(name, ZuvIcon::ArrowUp, look.colour));
}

TEST(ZuvSortTitle, TheOtherColumnsShowTheTwoWayArrowWhereTheLookAsks)
{
    const ZuvSortTitleLook look{.colour = QColor(0x33, 0x33, 0x33), .size = {16, 16}, .unsortedArrow = true,
                                .unsortedColour = QColor(0x8a, 0x8f, 0x96), .unsortedSize = {13, 13}};
    QToolButton title;
    title.setText(QStringLiteral("ID"));
    zuvShowSortMark(&title, ZuvSortMark::Unsorted, look);
    EXPECT_TRUE(shows(&title, ZuvIcon::ImportExport, look.unsortedColour));
    EXPECT_EQ(title.iconSize(), QSize(13, 13));
    zuvShowSortMark(&title, ZuvSortMark::Descending, look);
    EXPECT_TRUE(shows(&title, ZuvIcon::ArrowDown, look.colour));
    EXPECT_EQ(title.iconSize(), QSize(16, 16));
    // Right-to-left layout is what puts the icon to the right of the text.
    EXPECT_EQ(title.layoutDirection(), Qt::RightToLeft);
    // Without a colour or size of its own the arrow takes the title's text colour as painted, at
    // the button's icon size.
    title.setIconSize({18, 18});
    zuvShowSortMark(&title, ZuvSortMark::Ascending);
    EXPECT_TRUE(test::showsIcon(&title, ZuvIcon::ArrowUp));
    EXPECT_EQ(title.iconSize(), QSize(18, 18));
}

} // namespace
} // namespace zuv

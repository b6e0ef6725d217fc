/*
 * Opens the month picker in a window and checks where its list is scrolled, how the reference
 * month is marked, and what Enter, the arrow keys and the Izlaz button give back. ShownPicker
 * starts the dialog as a coroutine and waits for its list; the tests then send input to the list
 * or button and wait for the result to be filled in.
 */
#include "ui/desktop/zuv_month_range_picker.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_wait_state.h"

#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

struct ShownPicker
{
    std::unique_ptr<QWidget> window = shownWindow();
    // Two layers: the outer one is empty while the dialog is open, and the inner one is empty when
    // it was left without a choice.
    std::optional<std::optional<MonthRangeSelection>> result;
    QListWidget* list = nullptr;

    explicit ShownPicker(QDate reference)
    {
        auto* anchor = new QWidget(window.get());
        anchor->show();
        // The lambda takes its data as parameters, not captures: parameters are copied into the
        // coroutine's frame, while captures would vanish with the temporary lambda once the
        // coroutine is suspended.
        [](ShownPicker* self, QWidget* context, QDate ref) -> QCoro::Task<void> {
            self->result = co_await showMonthRangePickerDialog(context, ref);
        }(this, anchor, reference);
        (void)QTest::qWaitFor([&] {
            // The wait can run out with no list found, so each test asserts the pointer before
            // using it.
            list = window->findChild<QListWidget*>(QStringLiteral("monthRangeList"));
            return list && list->isVisible();
        });
        settle();
    }
};

// The month of today stands third from the top when the list opens, marked in semi-bold.
TEST(MonthRangePicker, OpensWithTheReferenceMonthThirdFromTheTop)
{
    ShownPicker picker(QDate(2026, 3, 15));
    ASSERT_NE(picker.list, nullptr);
    saveScreenshot(picker.list->window(), QStringLiteral("month_range_picker"));
    ASSERT_EQ(picker.list->count(), 24);
    EXPECT_EQ(picker.list->item(0)->text(), QStringLiteral("Decembar 2026"));
    EXPECT_EQ(picker.list->item(23)->text(), QStringLiteral("Januar 2025"));
    // Rows run from December down, so March of the first year is row 12 - 3 = 9.
    EXPECT_EQ(picker.list->item(9)->text(), QStringLiteral("Mart 2026"));
    EXPECT_EQ(picker.list->item(9)->font().weight(), QFont::DemiBold);
    EXPECT_EQ(picker.list->item(8)->font().weight(), QFont::Normal);
    // Row 9 starts at 9 * 52 = 468, and two rows of 104 stay above it, which gives 364. The offset
    // is set by a timer after the list is shown, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.list->verticalScrollBar()->value() == 364; }))
        << picker.list->verticalScrollBar()->value();
    EXPECT_EQ(picker.list->verticalScrollBar()->maximum() > 0, true);
    // The point lies 10 pixels into the third visible row: 364 + 114 = 478, within row 9, which
    // covers 468 to 519.
    EXPECT_TRUE(picker.list->verticalScrollBar()->isVisible());
    // The marked month is the third row seen from the top.
    EXPECT_EQ(picker.list->itemAt(QPoint(10, 2 * 52 + 10)), picker.list->item(9));
}

// The marked month opens on a light tint of the theme's primary colour (10 %), not in the solid
// colour of a selection; the other months on the list's plain ground. Another theme, another tint.
TEST(MonthRangePicker, TheMarkedMonthOpensOnATintOfThePrimaryColour)
{
    QPalette red = QApplication::palette();
    red.setColor(QPalette::Highlight, QColor(0xc6, 0x28, 0x28));
    // The null entry stands for the palette already in force.
    for (const QPalette* theme : {static_cast<const QPalette*>(nullptr), static_cast<const QPalette*>(&red)}) {
        SCOPED_TRACE(theme ? "red theme" : "default theme");
        const QPalette before = QApplication::palette();
        if (theme)
            QApplication::setPalette(*theme);
        // Restores the palette even when a failed assertion leaves the test early. Being declared
        // before the picker, it runs after the picker is gone.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        ShownPicker picker(QDate(2026, 3, 15));
        ASSERT_NE(picker.list, nullptr);
        ASSERT_TRUE(waitForState([&] { return picker.list->verticalScrollBar()->value() == 364; }));
        settle();
        const QImage painted = picker.list->viewport()->grab().toImage();
        // Samples the row near its right edge, away from the month's text at the left. The grabbed
        // image is in device pixels, so the logical point is scaled by the device pixel ratio.
        const auto groundOf = [&](int row) {
            const QRect r = picker.list->visualItemRect(picker.list->item(row));
            return painted.pixelColor(QPoint(r.right() - 20, r.center().y()) * painted.devicePixelRatio());
        };
        const QColor base = picker.list->palette().color(QPalette::Base);
        const QColor primary = picker.list->palette().color(QPalette::Highlight);
        if (theme)
            ASSERT_EQ(primary, red.color(QPalette::Highlight)) << "the theme reaches the list";
        // One tenth of the way from the ground to the theme's colour: with a ground of 255 and the
        // red theme's 198 the red channel becomes 249.3. The checks allow 2 for rounding.
        const auto mix = [](int under, int over) { return under + (over - under) * 0.1; };
        const QColor marked = groundOf(9);
        EXPECT_NEAR(marked.red(), mix(base.red(), primary.red()), 2) << marked.name().toStdString();
        EXPECT_NEAR(marked.green(), mix(base.green(), primary.green()), 2) << marked.name().toStdString();
        EXPECT_NEAR(marked.blue(), mix(base.blue(), primary.blue()), 2) << marked.name().toStdString();
        // The neighbours must match the plain ground exactly, so a tint on the wrong row fails
        // here.
        EXPECT_EQ(groundOf(8).rgb(), base.rgb()) << groundOf(8).name().toStdString();
        EXPECT_EQ(groundOf(10).rgb(), base.rgb()) << groundOf(10).name().toStdString();
        if (!theme) {
            saveScreenshot(picker.list->window(), QStringLiteral("month_range_picker_marked"));
            picker.window->resize(640, 760);
            EXPECT_TRUE(waitForState([&] { return picker.window->width() == 640 && picker.list->isVisible(); }));
            settle();
            saveScreenshot(picker.window.get(), QStringLiteral("month_range_picker_640"));
        }
        // Enter at once takes the marked month.
        QTest::keyClick(picker.list, Qt::Key_Return);
        ASSERT_TRUE(waitForState([&] { return picker.result.has_value(); }));
        ASSERT_TRUE(picker.result->has_value());
        EXPECT_EQ(picker.result->value().month, 3);
        EXPECT_EQ(picker.result->value().year, 2026);
    }
}

TEST(MonthRangePicker, EnterTakesTheMonthAndIzlazGivesNone)
{
    {
        ShownPicker picker(QDate(2026, 3, 15));
        ASSERT_NE(picker.list, nullptr);
        // The arrow starts from the marked row although nothing is selected: one step down from
        // March is February, as the months descend.
        QTest::keyClick(picker.list, Qt::Key_Down);
        QTest::keyClick(picker.list, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker.result.has_value(); }));
        ASSERT_TRUE(picker.result->has_value());
        EXPECT_EQ(picker.result->value().month, 2);
        EXPECT_EQ(picker.result->value().year, 2026);
    }
    {
        ShownPicker picker(QDate(2026, 12, 1));
        ASSERT_NE(picker.list, nullptr);
        // December is row 0, where 0 * 52 - 104 would be negative; the offset is held at 0.
        EXPECT_EQ(picker.list->verticalScrollBar()->value(), 0);
        QPushButton* exit = nullptr;
        for (auto* b : picker.window->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Izlaz"))
                exit = b;
        ASSERT_NE(exit, nullptr);
        exit->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker.result.has_value(); }));
        // The dialog has finished, so the outer layer is set, but no month was taken.
        EXPECT_FALSE(picker.result->has_value());
    }
}

} // namespace
} // namespace zuv

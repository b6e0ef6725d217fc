#include "ui/desktop/zuv_month_range_picker.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

struct ShownPicker
{
    std::unique_ptr<QWidget> window = shownWindow();
    std::optional<std::optional<MonthRangeSelection>> result;
    QListWidget* list = nullptr;

    explicit ShownPicker(QDate reference)
    {
        auto* anchor = new QWidget(window.get());
        anchor->show();
        [](ShownPicker* self, QWidget* context, QDate ref) -> QCoro::Task<void> {
            self->result = co_await showMonthRangePickerDialog(context, ref);
        }(this, anchor, reference);
        (void)QTest::qWaitFor([&] {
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
    EXPECT_EQ(picker.list->item(9)->text(), QStringLiteral("Mart 2026"));
    EXPECT_EQ(picker.list->item(9)->font().weight(), QFont::DemiBold);
    EXPECT_EQ(picker.list->item(8)->font().weight(), QFont::Normal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.list->verticalScrollBar()->value() == 364; }))
        << picker.list->verticalScrollBar()->value();
    EXPECT_EQ(picker.list->verticalScrollBar()->maximum() > 0, true);
    EXPECT_TRUE(picker.list->verticalScrollBar()->isVisible());
    // The marked month is the third row seen from the top.
    EXPECT_EQ(picker.list->itemAt(QPoint(10, 2 * 52 + 10)), picker.list->item(9));
}

TEST(MonthRangePicker, EnterTakesTheMonthAndIzlazGivesNone)
{
    {
        ShownPicker picker(QDate(2026, 3, 15));
        ASSERT_NE(picker.list, nullptr);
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
        EXPECT_EQ(picker.list->verticalScrollBar()->value(), 0);
        QPushButton* exit = nullptr;
        for (auto* b : picker.window->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Izlaz"))
                exit = b;
        ASSERT_NE(exit, nullptr);
        exit->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker.result.has_value(); }));
        EXPECT_FALSE(picker.result->has_value());
    }
}

} // namespace
} // namespace zuv

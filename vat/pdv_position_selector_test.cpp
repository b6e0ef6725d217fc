// The POPDV position selector by keys: its list on the program's grid (one column, 880 wide, the
// chosen row painted as chosen), arrows, PgDn/End/Home moving the chosen position, Enter opening
// the position before its " - ", keys that would change the list doing nothing, Esc closing.
#include "vat/pdv_position_selector.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_test_support.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The selector shown over `window` with `positions`, recording what it opens and what it ends with.
struct ShownSelector
{
    QStringList opened;
    std::optional<int> result;
    QCoro::Task<void> task;
    PdvPositionSelector* selector = nullptr;

    bool show(QWidget* window, QStringList positions)
    {
        task = [](ShownSelector* self, QWidget* parent, QStringList texts) -> QCoro::Task<void> {
            QCoro::Task<int> shown = showPdvPositionSelector(
                texts, parent,
                [self](QWidget*, QString position) -> QCoro::Task<void> {
                    self->opened.append(position);
                    co_return;
                },
                test::demoSession());
            self->result = co_await std::move(shown);
        }(this, window, std::move(positions));
        return pdv_test::waitUntil(
                   [&] { return (selector = window->findChild<PdvPositionSelector*>()) && selector->isVisible(); }, 20000)
               && pdv_test::waitUntil([&] { return QApplication::focusWidget() == selector->table(); }, 20000);
    }
};

TEST(PdvPositionSelectorTest, TheListMovesAndOpensByKeysAndChangesNothing)
{
    const std::unique_ptr<QWidget> window = test::shownWindow(QSize(1300, 860));
    QStringList positions;
    for (int i = 1; i <= 40; ++i)
        positions.append(QString::number(i) + s(".1 - Promet stav ") + QString::number(i));
    ShownSelector shown;
    ASSERT_TRUE(shown.show(window.get(), positions));
    PdvPositionSelector* selector = shown.selector;
    QStringList& opened = shown.opened;
    std::optional<int>& result = shown.result;
    ZuvTable* table = selector->table();
    ASSERT_EQ(table->gridColumnCount(), 1);
    EXPECT_EQ(table->config().columns.value(0).title, s("Stav POPDV obrasca"));
    // 880 asked; the grid widens its last column to the view, never narrower.
    EXPECT_EQ(table->config().columns.value(0).width, 880);
    EXPECT_GE(table->columnWidths().value(0), 880);
    ASSERT_EQ(table->displayedCount(), positions.size());
    EXPECT_EQ(table->cellText(2, 0), positions[2]);
    EXPECT_EQ(selector->selectedIndex(), 0);
    EXPECT_TRUE(selector->showButton()->isEnabled());
    // The chosen row is painted apart from the others.
    EXPECT_NE(table->rowLookAt(0).background, table->rowLookAt(1).background);
    test::settle();
    test::saveScreenshot(window.get(), s("vat_popdv_position_selector"));

    struct Step
    {
        Qt::Key key;
        std::function<int()> expected;
    } steps[] = {
        {Qt::Key_Down, [] { return 1; }},
        {Qt::Key_Down, [] { return 2; }},
        {Qt::Key_Up, [] { return 1; }},
        {Qt::Key_PageDown, [] { return -2; }}, // a page further: checked below, beyond the row it left
        {Qt::Key_End, [&] { return int(positions.size()) - 1; }},
        {Qt::Key_Home, [] { return 0; }},
    };
    for (const Step& step : steps) {
        const int before = selector->selectedIndex();
        QTest::keyClick(table, step.key);
        const int want = step.expected();
        if (want == -2)
            ASSERT_TRUE(pdv_test::waitUntil([&] { return selector->selectedIndex() > before + 1; })) << int(step.key);
        else
            ASSERT_TRUE(pdv_test::waitUntil([&] { return selector->selectedIndex() == want; }))
                << int(step.key) << " at " << selector->selectedIndex();
        EXPECT_EQ(table->selectedIndex(), selector->selectedIndex());
    }

    // Keys that change a list elsewhere leave this one as it was.
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2, Qt::Key_F4, Qt::Key_F8}) {
        QTest::keyClick(table, key);
        test::settle();
        EXPECT_FALSE(table->isRowEditing()) << int(key);
        EXPECT_FALSE(table->hasNewRow()) << int(key);
        ASSERT_EQ(table->displayedCount(), positions.size()) << int(key);
    }

    // A button that took the keys gives them back to the list.
    selector->closeButton()->setFocus();
    ASSERT_TRUE(pdv_test::waitUntil([&] { return QApplication::focusWidget() == table; }));

    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(pdv_test::waitUntil([&] { return selector->selectedIndex() == 2; }));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(pdv_test::waitUntil([&] { return opened.size() == 1 && !selector->working() && table->hasFocus(); }));
    EXPECT_EQ(opened.value(0), s("3.1"));
    EXPECT_FALSE(result.has_value()); // still open for the next position

    QPointer<PdvPositionSelector> held(selector);
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(pdv_test::waitUntil([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, 0);
    EXPECT_TRUE(pdv_test::waitUntil([&] { return !held || !held->isVisible(); }));
}

// With no positions nothing can be opened and Esc still closes with 0.
TEST(PdvPositionSelectorTest, AnEmptyListOpensNothingAndEscapeCloses)
{
    const std::unique_ptr<QWidget> window = test::shownWindow(QSize(1300, 860));
    ShownSelector shown;
    ASSERT_TRUE(shown.show(window.get(), {}));
    PdvPositionSelector* selector = shown.selector;
    EXPECT_EQ(selector->selectedIndex(), -1);
    EXPECT_FALSE(selector->showButton()->isEnabled());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Insert, Qt::Key_Down}) {
        QTest::keyClick(selector->table(), key);
        test::settle();
        EXPECT_FALSE(selector->table()->isRowEditing()) << int(key);
        EXPECT_EQ(selector->table()->displayedCount(), 0) << int(key);
    }
    EXPECT_TRUE(shown.opened.isEmpty());
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    ASSERT_TRUE(pdv_test::waitUntil([&] { return shown.result.has_value(); }, 5000));
    EXPECT_EQ(*shown.result, 0);
}

} // namespace

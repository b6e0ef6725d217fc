// The document grid of the sent and received tabs as the keys and the wheel drive it, and the
// search dialog that filters it.

#include "erac/window/erac_home_page_test_fixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace zuv;
using namespace zuv::erac_window_test;

// The list opens with no document selected: "Uvid u dokument" waits for one and Enter does nothing;
// the first key picks where the selection starts (Up and End the last row, the others the first),
// and from there the keys move as usual.
TEST_F(EracWindowTest, TheListOpensWithNothingSelectedAndTheFirstKeyPicksTheStart)
{
    open();
    ZuvTable* grid = m_page->grid();
    const int count = int(m_page->shownRows().size());
    ASSERT_GE(count, 3);
    QPushButton* openButton = visible<QPushButton>(QStringLiteral("eracOpen"));
    ASSERT_NE(openButton, nullptr);
    EXPECT_FALSE(m_page->selected().has_value());
    EXPECT_FALSE(openButton->isEnabled());
    EXPECT_EQ(grid->selectedIndex(), -1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")));
    EXPECT_FALSE(m_page->selected().has_value());

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected; // -1: the last row
    };
    const Case cases[] = {{Qt::Key_Down, Qt::NoModifier, 0},         {Qt::Key_Up, Qt::NoModifier, -1},
                          {Qt::Key_PageDown, Qt::NoModifier, 0},     {Qt::Key_PageUp, Qt::NoModifier, 0},
                          {Qt::Key_PageDown, Qt::ControlModifier, -1}, {Qt::Key_Home, Qt::NoModifier, 0},
                          {Qt::Key_End, Qt::NoModifier, -1}};
    for (const Case& c : cases) {
        m_page->setTab(EracHomePage::Received);
        ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
        m_page->setTab(EracHomePage::Sent);
        ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->selected().has_value(); })) << int(c.key);
        grid = m_page->grid();
        grid->setFocus();
        QTest::keyClick(grid, c.key, c.modifiers);
        const int expected = c.expected < 0 ? count - 1 : c.expected;
        ASSERT_TRUE(waitUntil([&] { return m_page->selected().has_value(); })) << int(c.key);
        EXPECT_EQ(m_page->selected()->invoiceId, m_page->shownRows()[expected].invoiceId) << int(c.key);
        EXPECT_EQ(m_page->grid()->selectedIndex(), expected) << int(c.key);
    }
    // From a selected row Down goes on to the next one.
    QTest::keyClick(m_page->grid(), Qt::Key_Home);
    QTest::keyClick(m_page->grid(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return m_page->grid()->selectedIndex() == 1; }));
    EXPECT_EQ(m_page->selected()->invoiceId, m_page->shownRows()[1].invoiceId);
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracOpen"))->isEnabled());
}

// Over the document list the wheel moves the selection a row per step, not the list by pixels, and
// the list keeps the keys.
TEST_F(EracWindowTest, TheWheelOverTheDocumentsMovesTheSelectionARowAStep)
{
    open();
    ZuvTable* grid = m_page->grid();
    const int count = int(m_page->shownRows().size());
    ASSERT_GE(count, 3);
    ASSERT_FALSE(m_page->selected().has_value());
    QWidget* viewport = grid->viewport();
    const QPoint overRow(60, 20);
    const int scrolled = grid->verticalScrollBar()->value();
    wheelOver(viewport, overRow, true);
    ASSERT_TRUE(m_page->selected().has_value());
    EXPECT_EQ(m_page->selected()->invoiceId, m_page->shownRows()[0].invoiceId);
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    wheelOver(viewport, overRow, true);
    wheelOver(viewport, overRow, true);
    EXPECT_EQ(grid->selectedIndex(), 2);
    EXPECT_EQ(m_page->selected()->invoiceId, m_page->shownRows()[2].invoiceId);
    wheelOver(viewport, overRow, false);
    EXPECT_EQ(grid->selectedIndex(), 1);
    for (int i = 0; i < count + 2; ++i)
        wheelOver(viewport, overRow, false);
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
    // Without a selection a turn away from the user also starts at the first row.
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->selected().has_value(); }));
    wheelOver(m_page->grid()->viewport(), overRow, false);
    ASSERT_TRUE(m_page->selected().has_value());
    EXPECT_EQ(m_page->grid()->selectedIndex(), 0);
}


// A filter that hides the selected document leaves it selected: "Uvid u dokument" stays enabled and
// Enter in the grid still opens that document.
TEST_F(EracWindowTest, AFilterThatHidesTheSelectedDocumentKeepsItSelected)
{
    open();
    ZuvTable* grid = m_page->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([this] { return m_page->selected().has_value(); }));
    const QString chosen = m_page->selected()->invoiceId;
    QString other;
    for (const EracRow& row : m_page->shownRows())
        if (row.invoiceId != chosen && !row.invoiceId.contains(chosen))
            other = row.invoiceId;
    ASSERT_FALSE(other.isEmpty());

    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    QLineEdit* id = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (id = visible<QLineEdit>(QStringLiteral("eracSearchId"))) != nullptr; }));
    QTest::keyClicks(id, other);
    QTest::mouseClick(dialogButton(QStringLiteral("Pretraga")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) && m_page->criteria().filters(); }));
    EXPECT_EQ(ids(), QStringList{other});
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracTabTitle"))->text(), QStringLiteral("Poslata dokumenta: (br.stavki: 1)"));
    ASSERT_TRUE(m_page->selected().has_value());
    EXPECT_EQ(m_page->selected()->invoiceId, chosen);
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracOpen"))->isEnabled());

    grid = m_page->grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EracDetailDialog* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !detail->loading(); }));
    EXPECT_EQ(detail->row().invoiceId, chosen);
    closeDetail(detail);
    // The page's "Poništi filter" shows every row again, the document still selected.
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("eracSearch")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->criteria().filters(); }));
    EXPECT_EQ(visible<QPushButton>(QStringLiteral("eracSearch"))->text(), QStringLiteral("Pretraga / Filter"));
    ASSERT_TRUE(m_page->selected().has_value());
    EXPECT_EQ(m_page->selected()->invoiceId, chosen);
    EXPECT_EQ(m_page->grid()->selectedIndex(), rowOf(chosen));
}

// "Pretraga dokumenata" is not closed by a click beside it: what was typed stays, and only its own
// buttons or Esc close it (Esc also from a text field, changing nothing).
TEST_F(EracWindowTest, AClickBesideTheSearchDialogLeavesItOpen)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    QLineEdit* id = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (id = visible<QLineEdit>(QStringLiteral("eracSearchId"))) != nullptr; }));
    QTest::keyClicks(id, QStringLiteral("7001"));
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    test::settle();
    ASSERT_NE(visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")), nullptr);
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("eracSearchId"))->text(), QStringLiteral("7001"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_search_dialog_after_click_beside"));
    QLineEdit* typed = visible<QLineEdit>(QStringLiteral("eracSearchId"));
    typed->setFocus();
    QTest::keyClick(typed, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")); }));
    EXPECT_FALSE(m_page->criteria().filters());
}

// Under the documents the sideways bar always stands, its track shown while the columns fit: a
// wide window stretches the eight columns to the grid's width, one of 640 keeps their widths and
// the bar scrolls them.
TEST_F(EracWindowTest, TheSidewaysBarStandsUnderTheDocumentsAtEveryWidth)
{
    open();
    ZuvTable* grid = m_page->grid();
    QScrollBar* sideways = grid->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return grid->displayedCount() > 0; }));
    EXPECT_TRUE(sideways->isVisible());
    EXPECT_EQ(sideways->maximum(), 0);
    EXPECT_GE(sideways->height(), 1);
    EXPECT_GE(sideways->mapTo(grid, QPoint(0, sideways->height())).y(), grid->height() - 14);
    // Every column wider by the same share, the last one ending at the grid's edge.
    const double stretch = grid->cellRect(0, 2).width() / 165.0;
    EXPECT_GT(stretch, 1.05);
    EXPECT_NEAR(grid->cellRect(0, 5).width() / 210.0, stretch, 0.02);
    EXPECT_NEAR(grid->cellRect(0, 7).right() + 1, grid->viewport()->width(), 1);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_grid_wide"));

    m_window->setMinimumSize(0, 0);
    m_window->resize(640, 700);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 640 && sideways->maximum() > 0; }));
    EXPECT_TRUE(sideways->isVisible());
    EXPECT_EQ(grid->cellRect(0, 2).width(), 165);
    EXPECT_EQ(grid->cellRect(0, 7).width(), 170);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_grid_640"));
}

// The sent and received documents' grid as the operator drives it by keys.

#include "erac/window/erac_home_page_test_fixture.h"

#include <QPropertyAnimation>

using namespace zuv;
using namespace zuv::erac_window_test;

// A key that takes the chosen document out of view glides the list to it over 120 ms, easing out,
// instead of jumping; the document is then wholly in view. A held key still moves one row only.
TEST_F(EracWindowTest, TheDocumentListGlidesToTheRowAKeyChoosesOutOfView)
{
    // Low enough that the twelve sent documents do not all fit.
    m_window->resize(1400, 420);
    open();
    ZuvTable* grid = m_page->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == grid && bar->maximum() > 0; })) << bar->maximum();
    const QStringList shown = ids();
    // The rows show whole: the body is a whole number of 34-pixel rows.
    const int body = (grid->viewport()->height() - grid->headerHeight()) / 34 * 34;
    ASSERT_EQ(bar->maximum(), int(shown.size()) * 34 - body);
    QTest::keyClick(grid, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 0 && m_page->selected() && m_page->selected()->invoiceId == shown.at(0); }));

    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_TRUE(m_page->selected());
    EXPECT_EQ(m_page->selected()->invoiceId, shown.last());
    auto* glide = bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"));
    ASSERT_TRUE(glide);
    EXPECT_EQ(glide->duration(), 120);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(bar->value(), 0) << "the list jumped";
    // Halfway through its time the list stands between start and end, past the straight line's midpoint.
    glide->pause();
    glide->setCurrentTime(60);
    EXPECT_GT(bar->value(), bar->maximum() / 2);
    EXPECT_LT(bar->value(), bar->maximum());
    glide->resume();
    ASSERT_TRUE(waitUntil([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(bar->value(), bar->maximum());
    const QRect last = grid->cellRect(int(shown.size()) - 1, 0);
    EXPECT_GE(last.top(), grid->headerHeight());
    EXPECT_LE(last.bottom(), grid->viewport()->height() - 1) << "the last document is cut";

    // Back to the top, then down to the last row wholly in view: nothing scrolls yet.
    QTest::keyClick(grid, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return glide->state() == QAbstractAnimation::Stopped && bar->value() == 0; })) << bar->value();
    const int inView = body / 34;
    ASSERT_LT(inView, shown.size());
    for (int i = 1; i < inView; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return m_page->selected() && m_page->selected()->invoiceId == shown.at(inView - 1); }));
    EXPECT_EQ(bar->value(), 0);
    // Down held there: its first press moves one row out of view and glides to it; the repeats do nothing.
    for (int i = 0; i < 4; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(grid, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    ASSERT_TRUE(waitUntil([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    ASSERT_TRUE(m_page->selected());
    EXPECT_EQ(m_page->selected()->invoiceId, shown.at(inView));
    EXPECT_EQ(bar->value(), (inView + 1) * 34 - body);
}

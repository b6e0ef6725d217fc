/*
 * Stands the label beside a plain one in a shown window and checks the size its text is drawn in.
 * One amount is too wide for its quarter of the row, the other has room to spare. Both tests wait
 * for the width the 3:1 stretch gives before they read the point size, which depends on it.
 */
#include "ui/widgets/zuv_fit_label.h"

#include "testing/zuv_test_support.h"

#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Two labels side by side in the ratio 3:1; the narrow one holds an amount.
struct Row
{
    // Its layout makes both labels children of the window, so they are deleted with it.
    QWidget window;
    QLabel* wide = nullptr;
    ZuvFitLabel* amount = nullptr;

    explicit Row(const QString& text)
    {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        wide = new QLabel(QStringLiteral("Promet dobara i usluga"));
        amount = new ZuvFitLabel(text);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setStyleSheet(QStringLiteral("QLabel { background: #ffe0e0e0; border: 0.5px solid #61000000; padding: 5px 6px; }"));
        row->addWidget(wide, 3);
        row->addWidget(amount, 1);
    }
    void showAt(int width)
    {
        window.resize(width, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.layout()->activate();
    }
};

TEST(FitLabel, AWideAmountIsDrawnSmallerAndTheRatioStays)
{
    Row r(QStringLiteral("-1 234 567 890 123.45"));
    r.showAt(320);
    // 320 / 4 = 80: the long text must not widen its column, and the checks below count only at
    // that width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.amount->width() == 80; }, 30000)) << r.amount->width() << " the ratio holds";
    EXPECT_TRUE(r.amount->isScaled());
    EXPECT_LT(r.amount->shownPointSize(), r.amount->font().pointSizeF());
    // Measures the text afresh in the reported size instead of relying on isScaled() alone.
    QFont shown = r.amount->font();
    shown.setPointSizeF(r.amount->shownPointSize());
    EXPECT_LE(QFontMetricsF(shown).horizontalAdvance(r.amount->text()), r.amount->contentsRect().width()) << "the whole amount fits";
    EXPECT_EQ(r.amount->text(), QStringLiteral("-1 234 567 890 123.45"));
    test::saveScreenshot(&r.window, QStringLiteral("fit_label_scaled"));
}

TEST(FitLabel, AnAmountThatFitsKeepsItsSize)
{
    Row r(QStringLiteral("5.00"));
    r.showAt(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.amount->width() == 150; }, 30000));
    EXPECT_FALSE(r.amount->isScaled());
    EXPECT_EQ(r.amount->shownPointSize(), r.amount->font().pointSizeF());
}

} // namespace
} // namespace zuv

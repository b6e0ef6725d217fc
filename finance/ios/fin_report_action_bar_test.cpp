// The report pages' action bar and the generic report page as a user meets them, offscreen: one
// row from 860 px with the primary centred before the others, a centred wrapping line below it;
// the page's print icon, its busy bar and its summary in a wrapping line.

#include "finance/ios/fin_report_action_bar.h"
#include "finance/ios/fin_generic_report_page.h"

#include "reports/screens/zuv_report_presentation.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace zuv;

namespace {

struct Bar
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    FinReportActionBar* bar = nullptr;
    QPushButton* primary = nullptr;
    QList<QWidget*> further;
};

Bar shownBar(int width)
{
    Bar b;
    auto* column = new QVBoxLayout(b.window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The interest page's controls: together wider than 600 px.
    b.primary = new QPushButton(QStringLiteral("Izradi obračun"));
    for (const QString& text : {QStringLiteral("Dodaj finansijske promene"), QStringLiteral("Osveži")})
        b.further << new QPushButton(text);
    auto* decimals = new QComboBox;
    decimals->addItem(QStringLiteral("Decimale obračuna: 2"));
    decimals->setFixedWidth(180);
    b.further << decimals << new QCheckBox(QStringLiteral("Detaljan obračun"));
    b.bar = new FinReportActionBar(b.primary, b.further);
    column->addWidget(b.bar);
    column->addStretch(1);
    b.window->resize(width, 300);
    b.window->show();
    return b;
}

int centreX(const QWidget* w)
{
    return w->geometry().center().x();
}

} // namespace

// From 860 px: one row, the primary centred in the room before the further controls, which follow
// one another 10 apart; narrower: centred lines, the primary first, 8 between lines.
TEST(FinReportActionBar, OneRowFromItsWidthACentredWrappingLineBelow)
{
    struct Case
    {
        int width;
        bool oneRow;
    };
    for (const Case c : {Case{900, true}, Case{860, true}, Case{600, false}, Case{320, false}}) {
        SCOPED_TRACE(c.width);
        Bar b = shownBar(c.width);
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.bar->width() == c.width && b.further.last()->isVisible(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.bar->isOneRow() == c.oneRow && (c.oneRow ? b.bar->lineCount() == 1 : b.bar->lineCount() > 1); }, 30000))
            << b.bar->lineCount();
        if (c.oneRow) {
            const int top = b.primary->geometry().center().y();
            for (QWidget* w : b.further)
                EXPECT_EQ(w->geometry().center().y(), top);
            for (int i = 1; i < b.further.size(); ++i)
                EXPECT_EQ(b.further[i]->geometry().left() - b.further[i - 1]->geometry().right() - 1, 10);
            // The room before the further controls ends 10 before the first of them.
            const int room = b.further.first()->geometry().left() - 10;
            EXPECT_NEAR(centreX(b.primary), room / 2, 2);
            EXPECT_LE(b.further.last()->geometry().right(), c.width);
        } else {
            // The primary opens the first line; every line stands centred in the bar.
            EXPECT_LE(b.primary->geometry().top(), b.further.first()->geometry().top());
            EXPECT_LE(b.primary->geometry().left(), b.further.first()->geometry().left());
            EXPECT_GT(b.bar->height(), 2 * b.primary->height());
            QList<QWidget*> all = QList<QWidget*>{b.primary} + b.further;
            for (QWidget* w : all)
                EXPECT_LE(w->geometry().right(), c.width) << w->metaObject()->className();
            // A line's left and right margins are alike.
            int left = c.width;
            int right = 0;
            const int firstLine = b.primary->geometry().center().y();
            for (QWidget* w : all)
                if (std::abs(w->geometry().center().y() - firstLine) < 4) {
                    left = std::min(left, w->geometry().left());
                    right = std::max(right, w->geometry().right() + 1);
                }
            EXPECT_NEAR(left, c.width - right, 2);
        }
        if (c.width == 600)
            test::saveScreenshot(b.window.get(), QStringLiteral("fin_report_action_bar_narrow"));
        if (c.width == 900)
            test::saveScreenshot(b.window.get(), QStringLiteral("fin_report_action_bar_wide"));
    }
}

// A hidden control takes no room: the primary is centred before the controls still shown, and
// growing the window past 860 puts a wrapped bar back on one row.
TEST(FinReportActionBar, HiddenControlsTakeNoRoomAndTheBarFollowsTheWidth)
{
    Bar b = shownBar(700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.bar->isOneRow() && b.bar->lineCount() > 1; }, 30000));
    b.further.last()->hide();
    b.window->resize(1000, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.bar->isOneRow() && b.bar->lineCount() == 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(centreX(b.primary) - (b.further.first()->geometry().left() - 10) / 2) <= 2; }, 30000))
        << centreX(b.primary) << " " << b.further.first()->geometry().left();
    EXPECT_LE(b.further[2]->geometry().right(), 1000);
    b.window->resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.bar->isOneRow() && b.bar->lineCount() > 1; }, 30000));
}

// The generic report page in the report frame: "Pregled / štampa" (print icon) and "Email" give way
// to the frame's "PDF prikaz" in the footer, the switch stands centred in the action bar; each
// summary item in bold in a wrapping line; the totals stay under the table; the busy bar stopped.
TEST(FinGenericReportPage, ItsActionBarWrapsAndItsSummaryItemsStandInAWrappingLine)
{
    QJsonArray summary;
    for (int i = 0; i < 6; ++i)
        summary.append(QJsonObject{{"title", QStringLiteral("Ukupno stavka %1").arg(i)}, {"value", 1500.5 + i}});
    const QJsonObject report{
        {"header", QJsonObject{{"NAZIV", "Kupac A"}, {"DATDOK", "2026-01-01"}, {"DATVAL", "2026-03-31"}}},
        {"columns", QJsonArray{QJsonObject{{"key", "brdok"}, {"title", "Broj dokumenta"}}, QJsonObject{{"key", "iznos"}, {"title", "Iznos"}, {"numeric", true}}}},
        {"rows", QJsonArray{QJsonObject{{"brdok", "R-1"}, {"iznos", 100}}}},
        {"totals", QJsonObject{{"iznos", 100}}},
        {"details", QJsonArray{}},
        {"summary", summary},
    };
    FinGenericReportPage page(AppSession{}, QStringLiteral("Obračun kamate 7"), report);
    page.resize(560, 640);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(page.previewButton()->icon().isNull());
    EXPECT_EQ(page.previewButton()->text(), QStringLiteral("Pregled / štampa"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.detailSwitch()->isVisible(); }, 30000));
    EXPECT_FALSE(page.previewButton()->isVisible());
    EXPECT_FALSE(page.emailButton()->isVisible());
    const QRect only = page.detailSwitch()->geometry();
    EXPECT_NEAR(only.left(), page.actionBar()->width() - only.right() - 1, 2);
    ASSERT_NE(page.presentation(), nullptr);
    ASSERT_NE(page.presentation()->footer(), nullptr);
    QPushButton* pdf = page.presentation()->footer()->pdfButton();
    ASSERT_TRUE(QTest::qWaitFor([pdf] { return pdf->isVisible() && pdf->isEnabled(); }));
    EXPECT_EQ(pdf->text(), QStringLiteral("PDF prikaz"));
    EXPECT_TRUE(page.presentation()->footer()->isAncestorOf(page.exportButton()));
    EXPECT_EQ(page.presentation()->titleLine(), QStringLiteral("Obračun kamate 7 — Period: 01.01.2026 — 31.03.2026"));
    // The totals row under the table, bold: "UKUPNO" and the total of the amounts.
    QTableView* totals = page.totalView();
    ASSERT_NE(totals, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([totals] { return totals->isVisible(); }));
    EXPECT_EQ(page.table()->model()->rowCount(), 1);
    EXPECT_EQ(totals->model()->index(0, 0).data().toString(), QStringLiteral("UKUPNO"));
    EXPECT_EQ(totals->model()->index(0, 1).data().toString(), QStringLiteral("100,00"));
    EXPECT_TRUE(totals->model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(page.busyBar()->isRunning());
    EXPECT_FALSE(page.busyBar()->isVisible());
    const QStringList items = page.summaryTexts();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items.first(), QStringLiteral("Ukupno stavka 0: 1.500,50"));
    const QList<QLabel*> labels = page.summaryRow()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 6);
    EXPECT_TRUE(labels.first()->font().bold());
    // Six items do not fit beside one another at 560 px: the line wraps and nothing is cut.
    ASSERT_TRUE(QTest::qWaitFor([&] { return labels.last()->geometry().top() > labels.first()->geometry().top(); }, 30000));
    for (QLabel* label : labels)
        EXPECT_LE(label->mapTo(&page, QPoint(label->width(), 0)).x(), page.width());
    test::saveScreenshot(&page, QStringLiteral("fin_generic_izvestaj_narrow"));
    page.resize(1200, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.actionBar()->isOneRow(); }, 30000));
}

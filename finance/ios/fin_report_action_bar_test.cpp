// The report pages' action bar and the generic report page as a user meets them, offscreen: one
// row from 860 px with the primary centred before the others, a centred wrapping line below it;
// the page's print icon, its busy bar and its summary in a wrapping line.

#include "finance/ios/fin_report_action_bar.h"
#include "finance/ios/fin_generic_report_page.h"

#include "reports/screens/zuv_report_presentation.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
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
    // The rows on the program's grid, the totals in its footer: "UKUPNO" and the amounts' total;
    // the amounts at the right, 140 wide, the texts 180.
    ZuvTable* grid = page.table();
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->isVisible() && grid->displayedCount() == 1; }));
    EXPECT_EQ(grid->cellText(0, 1), QStringLiteral("100,00"));
    EXPECT_EQ(grid->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(grid->footerText(1), QStringLiteral("100,00"));
    ASSERT_EQ(grid->config().columns.size(), 2);
    EXPECT_EQ(grid->config().columns[0].width, 180);
    EXPECT_EQ(grid->config().columns[1].width, 140);
    EXPECT_EQ(grid->config().columns[1].align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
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

// The generic report's grid by keys: its first row selected, Down moves on, the detailed view comes
// afresh from its first row with its own columns and empty totals, and Esc on the grid closes the
// page over the one it was opened from.
TEST(FinGenericReportPage, ItsGridTakesTheKeysAndEscClosesThePage)
{
    QJsonArray rows, details;
    for (int i = 0; i < 40; ++i) {
        rows.append(QJsonObject{{"brdok", QStringLiteral("R-%1").arg(i)}, {"DATUM", "2026-02-01"}, {"iznos", 1234567.891 + i}});
        details.append(QJsonObject{{"opis", QStringLiteral("Kamata %1").arg(i)}, {"dana", 30.0}});
    }
    const QJsonObject report{
        {"header", QJsonObject{{"NAZIV", "Kupac A"}, {"PIB", ""}, {"DATDOK", "2026-01-01"}, {"DATVAL", "2026-03-31"}}},
        {"columns", QJsonArray{QJsonObject{{"key", "brdok"}, {"title", "Broj dokumenta"}}, QJsonObject{{"key", "DATUM"}, {"title", "Datum"}},
                               QJsonObject{{"key", "iznos"}, {"title", "Iznos"}, {"numeric", true}}}},
        {"rows", rows},
        {"totals", QJsonObject{{"iznos", "49382716.36"}}},
        {"detail_columns", QJsonArray{QJsonObject{{"key", "opis"}, {"title", "Opis"}}, QJsonObject{{"key", "dana"}, {"title", "Dana"}, {"numeric", true}}}},
        {"details", details},
    };
    ZuvWindowNavigator navigator;
    navigator.resize(1000, 800);
    auto* home = new QWidget;
    navigator.push(home, QStringLiteral("home"));
    auto* page = new FinGenericReportPage(AppSession{}, QStringLiteral("Obračun kamate 7"), report);
    navigator.push(page, QStringLiteral("report"));
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    ZuvTable* grid = page->table();
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->isVisible() && grid->displayedCount() == 40; }));
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_EQ(grid->cellText(0, 1), QStringLiteral("01.02.2026"));
    EXPECT_EQ(grid->cellText(0, 2), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(grid->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(grid->footerText(2), QStringLiteral("49.382.716,36"));
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->hasFocus(); }));
    for (int i = 0; i < 25; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->selectedIndex() == 25; }));
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->verticalScrollBar()->value() > 0; }));
    test::saveScreenshot(page, QStringLiteral("fin_generic_izvestaj_tabela"));
    page->detailSwitch()->click();
    ASSERT_TRUE(page->detailed());
    EXPECT_EQ(page->titleLine()->text(), QStringLiteral("Obračun kamate 7 — Detaljan obračun"));
    EXPECT_EQ(grid->config().columns[0].title, QStringLiteral("Opis"));
    EXPECT_EQ(grid->cellText(3, 1), QStringLiteral("30"));
    EXPECT_EQ(grid->selectedIndex(), 0) << "the detailed view starts at its first row";
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_TRUE(grid->footerText(1).isEmpty());
    // Esc while the grid has the keys: the page goes, the one below it stays.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pageCount() == 2; }));
    EXPECT_EQ(navigator.currentWidget(), home);
}

namespace {

// The generic report's back button carries the icon set's arrow (not one the style draws), names
// itself "Nazad", and pressed by its key closes the page over the one it was opened from.
TEST(FinGenericReportPage, ItsBackButtonCarriesTheIconSetsArrowAndClosesThePage)
{
    const QJsonObject report{
        {"header", QJsonObject{{"NAZIV", "Kupac A"}, {"DATDOK", "2026-01-01"}, {"DATVAL", "2026-03-31"}}},
        {"columns", QJsonArray{QJsonObject{{"key", "brdok"}, {"title", "Broj dokumenta"}}}},
        {"rows", QJsonArray{QJsonObject{{"brdok", "R-1"}}}},
    };
    ZuvWindowNavigator navigator;
    navigator.resize(640, 600);
    auto* home = new QWidget;
    navigator.push(home, QStringLiteral("home"));
    auto* page = new FinGenericReportPage(AppSession{}, QStringLiteral("Obračun kamate 7"), report);
    navigator.push(page, QStringLiteral("report"));
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    auto* back = page->findChild<QToolButton*>(QStringLiteral("finGenericBack"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([back] { return back->isVisible(); }));
    EXPECT_EQ(back->arrowType(), Qt::NoArrow);
    EXPECT_EQ(back->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Back).pixmap(QSize(24, 24)).toImage());
    EXPECT_EQ(back->toolTip(), QStringLiteral("Nazad"));
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_generic_izvestaj_640"));
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pageCount() == 2; }));
    EXPECT_EQ(navigator.currentWidget(), home);
}

} // namespace

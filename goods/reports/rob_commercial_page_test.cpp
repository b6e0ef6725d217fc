// The sales analysis as an operator meets it, over the real zuv_server, and its column sets and
// the margin reduced by rebates.

#include "goods/reports/rob_commercial_page.h"

#include "app/export/zuv_export_test_support.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "finance/report_output/fin_report_output.h"
#include "goods/reports/rob_report_output_actions.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "goods/reports/rob_report_test_support.h"

#include "goods/reports/rob_report_format.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>

#include <QScrollArea>

#include <algorithm>

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

// Flattens a parameter set's columns to their keys in order, so that one list comparison catches a
// missing, an extra and a moved column alike. Titles and the numeric flag are left out and need
// checks of their own.
QStringList keysOf(const QJsonObject& parameters)
{
    QStringList keys;
    for (const RobCommercialColumn& c : robCommercialColumns(parameters))
        keys << c.key;
    return keys;
}

// Each set below is built by adding one parameter to the one before it, so an expectation shows
// what that single parameter changes. The order of the inserts matters: "monthly" later carries
// the metric "kol" into the recap check.
TEST(RobCommercialColumns, EveryKindOfAnalysisHasItsColumns)
{
    const QJsonObject sales{{"direction", "I"}, {"metric", "izn"}};
    EXPECT_EQ(keysOf(sales), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "rabat", "neto"}));
    QJsonObject ruc = sales;
    ruc.insert("show_ruc", true);
    // With show_ruc the sales set grows from seven columns to nine: "ruc" slips in before "rabat",
    // and "neto" gives way to "marza" and "marza_pct".
    EXPECT_EQ(keysOf(ruc), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "ruc", "rabat", "marza", "marza_pct"}));
    EXPECT_EQ(keysOf({{"direction", "U"}}), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "rabat", "rabat_pct"}));
    // Index 4 is "iznos" in the purchase list just checked. The key stays the same for both
    // directions while its title differs, so code that looks a column up must go by key.
    EXPECT_EQ(robCommercialColumns({{"direction", "U"}})[4].title, QStringLiteral("Nabavna vrednost"));

    QJsonObject monthly = sales;
    monthly.insert("monthly", true);
    QStringList keys = keysOf(monthly);
    // Three article columns, twelve months and one total make 16. The months therefore start at
    // index 3, which the next check relies on.
    EXPECT_EQ(keys.size(), 3 + 12 + 1);
    EXPECT_EQ(keys[3], "izn01");
    EXPECT_EQ(keys.last(), "iznos");
    monthly.insert("metric", "combined");
    const QList<RobCommercialColumn> combined = robCommercialColumns(monthly);
    // Each month now takes two columns and there are two totals: 3 + 24 + 2 = 29. For month m
    // counted from 0 the amount stands at 3 + 2m and its RUC at 4 + 2m, so index 4 is January's
    // RUC and index 17 = 3 + 2 * 7 is the amount of August.
    EXPECT_EQ(combined.size(), 3 + 24 + 2);
    EXPECT_EQ(combined[4].title, QStringLiteral("Jan\nRUC"));
    EXPECT_EQ(combined[17].title, QStringLiteral("Avg\nIznos"));
    EXPECT_EQ(combined.last().title, QStringLiteral("Ukupno RUC"));
    monthly.insert("metric", "kol");
    EXPECT_EQ(keysOf(monthly).last(), "kol");
    // A recapitulation by partner is never monthly.
    monthly.insert("recap", true);
    // The set still holds monthly and the metric "kol", yet neither shows: recap wins, both "kol"
    // and "iznos" stay, and "jm" drops out because a partner has no unit of measure.
    EXPECT_EQ(keysOf(monthly), (QStringList{"sifra", "naziv", "kol", "iznos", "rabat", "neto"}));
}

// Checks the rule of robCommercialDisplayRow from both sides: the subtraction happens when
// rebate_ruc and monthly are set and recap is not, and the same row passes through unchanged when
// one of these conditions fails.
TEST(RobCommercialColumns, RebatesReduceTheMonthlyMarginOnly)
{
    // Month keys pair by their two-digit suffix, so ruc02 is reduced by rab02. Month 03 has an
    // unreadable RUC and no rab03, which tests bad and absent input together.
    const QJsonObject row{{"ruc", "200.00"}, {"rabat", "40.00"}, {"ruc02", "160.00"}, {"rab02", "40.00"}, {"ruc03", "x"}};
    const QJsonObject on{{"rebate_ruc", true}, {"monthly", true}};
    const QJsonObject shown = robCommercialDisplayRow(row, on);
    // The total loses the total rebate, 200.00 - 40.00 = 160.00, and February its own, 160.00 -
    // 40.00 = 120.00. Both come back as text with two decimals, like the server's figures.
    EXPECT_EQ(shown["ruc"].toString(), "160.00");
    EXPECT_EQ(shown["ruc02"].toString(), "120.00");
    EXPECT_EQ(shown["ruc03"].toString(), "0.00"); // unreadable counts as 0
    // Without monthly the margin is left at 200.00 although the rebate is asked for. The next line
    // adds monthly and recap together, and recap switches the subtraction off again.
    EXPECT_EQ(robCommercialDisplayRow(row, {{"rebate_ruc", true}})["ruc"].toString(), "200.00");
    EXPECT_EQ(robCommercialDisplayRow(row, {{"rebate_ruc", true}, {"monthly", true}, {"recap", true}})["ruc"].toString(), "200.00");
}

// The graph value comes from the reply's month entries and not from the table rows, so it needs
// its own check of the rebate rule and of entries that are incomplete.
TEST(RobCommercialColumns, TheGraphReadsTheMonthlyTotals)
{
    // The second month lacks "rebate" and has text that is no number for "amount", so one reply
    // covers the full, the unreadable and the partial entry.
    const QJsonObject result{{"monthly_totals", QJsonArray{QJsonObject{{"amount", "400.00"}, {"ruc", "160.00"}, {"rebate", "40.00"}},
                                                           QJsonObject{{"amount", "nije broj"}, {"ruc", "-5.50"}}}}};
    // The result is a number and not the server's text, so "400.00" prints as "400" without its
    // trailing zeros. Rounding to money is left to whoever shows it.
    EXPECT_EQ(robCommercialGraphValue(result, {}, 0, "amount").toString(), "400");
    EXPECT_EQ(robCommercialGraphValue(result, {}, 0, "ruc").toString(), "160");
    // 160.00 less the rebate of 40.00 gives 120. For the second month below, the absent rebate
    // counts as nothing and the loss stays at -5.5.
    EXPECT_EQ(robCommercialGraphValue(result, {{"rebate_ruc", true}}, 0, "ruc").toString(), "120");
    EXPECT_EQ(robCommercialGraphValue(result, {}, 1, "amount").toString(), "0");
    EXPECT_EQ(robCommercialGraphValue(result, {{"rebate_ruc", true}}, 1, "ruc").toString(), "-5.5");
    EXPECT_EQ(robCommercialGraphValue(result, {}, 7, "amount").toString(), "0"); // beyond the reply's months
}

// A month sold at a loss stands as a red bar with "−" under it, the others blue with "+"; the
// bars grow from one foot line, the largest 95 high.
TEST(RobCommercialGraphLook, BarsAreBlueOrRedByTheSignOfTheMonth)
{
    // The window owns the graph through Qt's parent link, so the bare new needs no delete: the
    // graph goes when the window does at the end of the test.
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(640, 200));
    auto* graph = new RobCommercialGraph(window.get());
    graph->setMonthlyTotals(QJsonArray{QJsonObject{{"amount", "200.00"}}, QJsonObject{{"amount", "-100"}}});
    // Two months share 600 pixels, 300 each, so their centres lie at x = 150 and x = 450. The
    // probes below use these columns and must move if the width or the number of months changes.
    graph->setGeometry(0, 0, 600, 140);
    graph->show();
    test::settle();
    const QImage face = graph->grab().toImage();
    // Counts the pixels of exactly one colour in a single image column, which gives the bar's
    // height because the bar is filled flat. A blended edge pixel would not be counted, and widget
    // coordinates serve as image coordinates only while the screen's pixel ratio is 1.
    const auto barHeight = [&](int x, QRgb colour) {
        int h = 0;
        for (int y = 0; y < face.height(); ++y)
            h += face.pixel(x, y) == colour ? 1 : 0;
        return h;
    };
    const QRgb blue = QColor(0x15, 0x65, 0xc0).rgb();
    const QRgb red = QColor(0xc6, 0x28, 0x28).rgb();
    // The larger month sets the scale: 200 takes the full 95 rows, and the loss of 100 takes half
    // by its size without the sign, 47.5, drawn as 47 rows. The third check makes sure that the
    // loss has no blue part.
    EXPECT_EQ(barHeight(150, blue), 95);
    EXPECT_EQ(barHeight(450, red), 47);
    EXPECT_EQ(barHeight(450, blue), 0);
    // Each bar is 22 wide about its month's centre.
    int wide = 0;
    for (int x = 0; x < face.width(); ++x)
        wide += face.pixel(x, 100) == red ? 1 : 0;
    EXPECT_EQ(wide, 22);
    test::saveScreenshot(graph, QStringLiteral("rob_commercial_graph_signs"));
}

// The tip over a month is its amount as the table shows money, rounded from the exact decimal:
// 1.005 is 1,01 (no binary fraction may turn it into 1,00), and a large amount keeps every cent.
TEST(RobCommercialGraphLook, TheTipOverAMonthIsItsExactAmount)
{
    // A tip needs no mouse here: tipAt answers for a point directly, which keeps the check
    // independent of hover delays and of the tip window.
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(640, 200));
    auto* graph = new RobCommercialGraph(window.get());
    // The second amount is chosen to break a binary double. At this size a double moves in steps
    // of 1/64, so .54 would be held as .546875 and shown as ,55 instead of ,54.
    graph->setMonthlyTotals(QJsonArray{QJsonObject{{"amount", "1.005"}}, QJsonObject{{"amount", "-98765432109876.54"}},
                                       QJsonObject{{"amount", "nije broj"}}});
    graph->setGeometry(0, 0, 600, 140);
    graph->show();
    test::settle();
    // Three months on 600 pixels are 200 wide each, so 100, 300 and 500 are their centres. A month
    // whose amount cannot be read still answers, with 0,00, while x = 600 lies one pixel past the
    // last month and gives no text.
    EXPECT_EQ(graph->tipAt(QPoint(100, 70)), QStringLiteral("1,01"));
    EXPECT_EQ(graph->tipAt(QPoint(300, 70)), QStringLiteral("-98.765.432.109.876,54"));
    EXPECT_EQ(graph->tipAt(QPoint(500, 70)), QStringLiteral("0,00"));
    EXPECT_EQ(graph->tipAt(QPoint(600, 70)), QString());
}

// Gives each test a window of its own over the demo server's session. Pages are made as children
// of that window, so a test may delete its page itself or leave it to TearDown.
class RobCommercialPageTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        // The window is a little larger than the 1450 by 800 that opened() gives the page, so the
        // page is not clipped by its parent when positions and pictures are taken.
        m_window = test::shownWindow(QSize(1500, 850));
    }
    void TearDown() override { m_window.reset(); }
    // The page once its start data (warehouses, partners, the operator's representative) are in.
    RobCommercialPage* opened(const QString& direction = QStringLiteral("I"))
    {
        auto* page = new RobCommercialPage(demoSession(), direction, m_window.get());
        page->resize(1450, 800);
        page->show();
        // Idle alone would not do: a page whose load has failed is idle too. A warehouse selection
        // proves that the start data arrived. The check is an EXPECT because a function that
        // returns a value cannot use ASSERT, so after a timeout the test goes on with an unready
        // page.
        EXPECT_TRUE(waitUntil([&] { return !page->busy() && !page->selectedWarehouses().isEmpty(); })) << page->message().toStdString();
        return page;
    }
    // "Dodatne opcije i filteri" unfolded by keys.
    static void unfold(RobCommercialPage* page)
    {
        // The button says what it does next: unfold (expand-more), then fold (expand-less).
        EXPECT_TRUE(test::showsIcon(page->moreOptionsButton(), ZuvIcon::ExpandMore));
        // Space reaches the button through the keyboard path an operator uses. The helper expects
        // folded options: called on an unfolded page it fails at the icon check and then folds
        // them.
        page->moreOptionsButton()->setFocus();
        QTest::keyClick(page->moreOptionsButton(), Qt::Key_Space);
        // ASSERT leaves only this helper, not the calling test, so a test goes on after a failed
        // unfolding with the failure already recorded.
        ASSERT_TRUE(page->moreOptions()->isVisible());
        EXPECT_TRUE(test::showsIcon(page->moreOptionsButton(), ZuvIcon::ExpandLess));
    }
    std::unique_ptr<QWidget> m_window;
};

// "Dodatne opcije i filteri" opened by keys grows the panel to its rows, every field whole and none
// over another; only a page too low for them gets a panel of half its height that scrolls.
TEST_F(RobCommercialPageTest, TheFurtherOptionsOpenIntoAPanelAsHighAsTheirRows)
{
    RobCommercialPage* page = opened();
    // The accessor hands out a plain QWidget. The cast reaches the scroll area, whose viewport and
    // bars tell a panel that fits its rows from one that scrolls.
    auto* panel = qobject_cast<QScrollArea*>(page->parameterPanel());
    ASSERT_TRUE(panel);
    unfold(page);
    // Picks the controls an operator fills in and leaves out labels and containers, which may
    // overlap their own children by design and would spoil the pairwise check below.
    const auto fields = [&] {
        QList<QWidget*> shown;
        for (QWidget* w : page->moreOptions()->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w)))
                shown << w;
        return shown;
    };
    // The result table stands below the grown panel, not over its rows.
    const auto tableBelowPanel = [&] { return page->table()->mapTo(page, QPoint(0, 0)).y() > panel->geometry().bottom(); };
    // The panel gets its new height only after the layout has run, so the geometry is polled
    // instead of read right after the key. Measuring too early would compare the fields with the
    // folded panel.
    ASSERT_TRUE(waitUntil([&] { return panel->height() > page->moreOptions()->height() && tableBelowPanel(); }))
        << panel->height() << " " << page->moreOptions()->height() << " " << page->table()->y();
    EXPECT_FALSE(panel->verticalScrollBar()->isVisible());
    // The fields sit at different depths of nesting, so the view and each field are mapped to the
    // page's coordinates before they are compared.
    const QRect view(panel->viewport()->mapTo(page, QPoint(0, 0)), panel->viewport()->size());
    const QList<QWidget*> shown = fields();
    // Guards the loops below: with no fields found they would pass without checking anything.
    ASSERT_GE(shown.size(), 10);
    for (int i = 0; i < shown.size(); ++i) {
        const QRect a(shown[i]->mapTo(page, QPoint(0, 0)), shown[i]->size());
        EXPECT_TRUE(view.contains(a)) << shown[i]->accessibleName().toStdString() << " is cut by the panel";
        // Starting at i + 1 compares each pair once and never a field with itself. Fields that
        // merely touch do not count as overlapping, since QRect::intersects needs a shared pixel.
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect b(shown[j]->mapTo(page, QPoint(0, 0)), shown[j]->size());
            EXPECT_FALSE(a.intersects(b)) << shown[i]->accessibleName().toStdString() << " over " << shown[j]->accessibleName().toStdString();
        }
    }
    test::saveScreenshot(page, QStringLiteral("rob_commercial_more_options"));

    // A low page: the panel keeps to half of it and scrolls.
    page->resize(1450, 420);
    // The cap is half the page: 420 / 2 = 210. The options are still unfolded from above, so this
    // also shows that a resize alone refits the panel.
    ASSERT_TRUE(waitUntil([&] { return panel->height() == 210 && panel->verticalScrollBar()->isVisible() && tableBelowPanel(); }))
        << panel->height();
    test::saveScreenshot(page, QStringLiteral("rob_commercial_more_options_low"));
}

// A narrow page (the desktop's window of 690 on a 1366 x 768 screen): the parameter rows wrap,
// so every field, box and choice stands whole inside the panel's width with no sideways bar, and
// the warehouses button stays level with the date fields' boxes.
TEST_F(RobCommercialPageTest, ANarrowPageWrapsTheParameterRowsInsteadOfCuttingThem)
{
    RobCommercialPage* page = opened();
    // The page is narrowed before the options unfold, so they are laid out at this width from the
    // start and not squeezed afterwards.
    page->resize(690, 800);
    unfold(page);
    auto* panel = qobject_cast<QScrollArea*>(page->parameterPanel());
    ASSERT_TRUE(panel);
    // Content no wider than the viewport is the sign that the rows have wrapped. Until the layout
    // has run the content may still have its wide form, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return panel->widget()->width() <= panel->viewport()->width(); }))
        << panel->widget()->width() << " " << panel->viewport()->width();
    EXPECT_FALSE(panel->horizontalScrollBar()->isVisible());
    // The wrapped rows are as high as their lines: every control lies inside the panel's content,
    // in sight or reached by its scrolling (at half the page), and the result table below it.
    ASSERT_TRUE(waitUntil([&] {
        return page->table()->mapTo(page, QPoint(0, 0)).y() > panel->geometry().bottom()
               && (panel->widget()->height() <= panel->viewport()->height() || panel->verticalScrollBar()->isVisible());
    })) << panel->height() << " " << panel->widget()->height();
    const QRect body = panel->widget()->rect();
    const int right = panel->viewport()->mapTo(page, QPoint(panel->viewport()->width(), 0)).x();
    int seen = 0;
    for (QWidget* w : panel->widget()->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show inside the panel's content. It skips
        // folded or hidden ones, but keeps those scrolled out of sight, which must be whole as
        // well.
        if (!w->isVisibleTo(panel->widget())
            || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)))
            continue;
        ++seen;
        EXPECT_TRUE(body.contains(QRect(w->mapTo(panel->widget(), QPoint()), w->size())))
            << (w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName()).toStdString() << " lies outside the rows' room";
        // The height was checked against the content, because scrolling reaches it. The right edge
        // is checked against the viewport, since there is no sideways bar to bring a cut control
        // into view.
        EXPECT_LE(w->mapTo(page, QPoint(w->width(), 0)).x(), right)
            << (w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName()).toStdString() << " is cut at the right";
    }
    EXPECT_GE(seen, 20);
    QWidget* warehouses = page->findChild<QWidget*>(QStringLiteral("robCommercialWarehouses"));
    ASSERT_TRUE(warehouses);
    QLineEdit* from = nullptr;
    // Finds the start date's box by its text, taking the first match because the end date could
    // hold the same day. If none matches, from stays null and the level check below is skipped.
    for (QLineEdit* e : panel->widget()->findChildren<QLineEdit*>())
        if (e->text() == page->parameters().value(QStringLiteral("datum_od")).toString() && !from)
            from = e;
    if (from && from->mapTo(page, QPoint()).y() + from->height() > warehouses->mapTo(page, QPoint()).y())
        EXPECT_NEAR(warehouses->mapTo(page, QPoint(0, warehouses->height())).y(), from->mapTo(page, QPoint(0, from->height())).y(), 3)
            << "the button stands level with the date box on its line";
    test::saveScreenshot(page, QStringLiteral("rob_commercial_narrow"));
}

// In the room a 1366 x 768 window leaves a page (classic and the goods reports' frame), the
// unfolded options scrolled to their end show their last row whole above the panel's lower edge.
TEST_F(RobCommercialPageTest, AtTheDefaultSizeTheOptionsLastRowStandsWhole)
{
    // Each size gets a fresh page, deleted at the end of its round, so that the second is not
    // measured with the first one's folding and scroll position or with that page still beside it
    // in the window.
    for (const QSize size : {QSize(1346, 660), QSize(1058, 640)}) {
        SCOPED_TRACE(size.width());
        RobCommercialPage* page = opened();
        page->resize(size);
        unfold(page);
        auto* panel = qobject_cast<QScrollArea*>(page->parameterPanel());
        ASSERT_TRUE(panel);
        const auto controls = [&] {
            QList<QWidget*> shown;
            for (QWidget* w : panel->widget()->findChildren<QWidget*>())
                if (w->isVisibleTo(panel->widget())
                    && (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)))
                    shown << w;
            return shown;
        };
        // Compares bottom edges in the content's coordinates, which do not move with the scroll
        // bar, so the answer is the same at either end of the scrolling.
        const auto lowest = [&] {
            QWidget* last = nullptr;
            for (QWidget* w : controls())
                if (!last || w->mapTo(panel->widget(), QPoint(0, w->height())).y() > last->mapTo(panel->widget(), QPoint(0, last->height())).y())
                    last = w;
            return last;
        };
        ASSERT_TRUE(waitUntil([&] { return panel->widget()->width() <= panel->viewport()->width() && lowest(); }));
        QScrollBar* bar = panel->verticalScrollBar();
        bar->setValue(bar->maximum());
        QWidget* last = lowest();
        const auto bottomInView = [&] { return last->mapTo(panel->viewport(), QPoint(0, last->height())).y() <= panel->viewport()->height(); };
        // The maximum is set again on each poll because the scroll range can still grow while the
        // wrapped rows settle. A value set once would then stop short of the end and make the last
        // row look cut.
        EXPECT_TRUE(waitUntil([&] {
            bar->setValue(bar->maximum());
            return bottomInView();
        })) << (last->accessibleName().isEmpty() ? last->objectName() : last->accessibleName()).toStdString() << " ends at "
            << last->mapTo(panel->viewport(), QPoint(0, last->height())).y() << " in a view " << panel->viewport()->height() << " high";
        for (QWidget* w : controls())
            EXPECT_LE(w->mapTo(panel->viewport(), QPoint(w->width(), 0)).x(), panel->viewport()->width())
                << (w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName()).toStdString() << " is cut at the right";
        test::settle();
        // The bar's thumb as painted: the rows inked darker than halfway between the bar's lightest
        // and darkest rows. Scrolled to the end it stands at the bar's foot, at the start at its top,
        // and its length is the view's share of the panel.
        const auto thumbRows = [bar] {
            // Reads the thumb from the painted bar instead of the style's geometry, so a thumb
            // that is drawn wrongly is caught even when the bar's numbers are right.
            const QImage painted = bar->grab().toImage();
            QList<double> ink;
            for (int y = 0; y < painted.height(); ++y) {
                double sum = 0;
                for (int x = 0; x < painted.width(); ++x)
                    sum += 255 - qGray(painted.pixel(x, y));
                ink << sum / painted.width();
            }
            const auto [light, dark] = std::minmax_element(ink.begin(), ink.end());
            // With rows between 20 and 120, for example, those above 70 count as thumb. A bar
            // painted in one tone has no row above its middle, so first stays -1 and the caller's
            // ASSERT reports it.
            const double middle = (*light + *dark) / 2;
            int first = -1;
            int last = -1;
            for (int y = 0; y < ink.size(); ++y)
                if (ink[y] > middle) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            return std::pair{first, last};
        };
        // With nothing to scroll the start and the end would be the same position, and the checks
        // of the two ends would contradict each other.
        ASSERT_GT(bar->maximum(), 0);
        // The scroll range is the content's height less the view's, so page step plus maximum is
        // the whole content. A view of 300 over a content of 500 has a maximum of 200 and a share
        // of 0.6, which on a bar 300 high means a thumb of 180.
        const double share = double(bar->pageStep()) / (bar->pageStep() + bar->maximum());
        for (const bool atEnd : {true, false}) {
            SCOPED_TRACE(atEnd ? "at the end" : "at the start");
            bar->setValue(atEnd ? bar->maximum() : bar->minimum());
            ASSERT_TRUE(waitUntil([&] { return bar->value() == (atEnd ? bar->maximum() : bar->minimum()); }));
            const auto [first, last] = thumbRows();
            ASSERT_GE(first, 0);
            // Comparing with !atEnd checks both directions: the thumb must touch the top at the
            // start and must have left it at the end. The next line does the same for the foot,
            // where the last row is height - 1, so up to two rows of border are allowed.
            EXPECT_EQ(first <= 2, !atEnd) << "the thumb starts at " << first;
            EXPECT_EQ(last >= bar->height() - 3, atEnd) << "the thumb ends at " << last << " of " << bar->height();
            EXPECT_NEAR(last - first + 1, bar->height() * share, 4);
        }
        bar->setValue(bar->maximum());
        test::saveScreenshot(page, QStringLiteral("rob_commercial_options_%1").arg(size.width()));
        delete page;
    }
}

// Covers input that fails on the page itself: the message names the kind of error and repeats the
// typed text, and the page is idle again so that the operator can correct the date.
TEST_F(RobCommercialPageTest, ADateThatDoesNotReadIsRefusedWithItsKindAndAsksNothing)
{
    auto* page = opened();
    page->input(QStringLiteral("datum_do"))->setText(QStringLiteral("32.12.2026"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 32.12.2026"));
    // The counter stands at 0 although the start lists were already fetched, so it counts report
    // requests only, and a date that cannot be read stops the page before it counts one.
    EXPECT_EQ(page->requests(), 0);
    delete page;
}

// The reply carries the figures of each display, so changing the metric only redraws it. The
// request counter is checked after each change, since a silent second request would look the same
// on the screen.
TEST_F(RobCommercialPageTest, PrikazSwitchesTheMonthsWithoutARequest)
{
    auto* page = opened();
    // The months and the rebate are ticked before the report is asked for: the columns follow the
    // parameters of the shown result, and the rebate reduces the margin only in the monthly form.
    page->monthlyBox()->setFocus();
    QTest::keyClick(page->monthlyBox(), Qt::Key_Space);
    unfold(page);
    page->rebateRucBox()->setFocus();
    QTest::keyClick(page->rebateRucBox(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ASSERT_EQ(page->requests(), 1);
    ZuvTable* table = page->table();
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));

    // "Prikaz" by keys: the months become RUC, reduced by the rebates, with no second request.
    page->metricBox()->setFocus();
    QTest::keyClick(page->metricBox(), Qt::Key_Down);
    test::settle();
    ASSERT_EQ(page->metricBox()->currentData().toString(), "ruc");
    // The shown result keeps its own copy of the parameters, and the redraw writes the new metric
    // into it. Checking only the box would not prove that the table followed.
    EXPECT_EQ(page->resultParameters()["metric"].toString(), "ruc");
    EXPECT_EQ(page->requests(), 1);
    test::saveScreenshot(page, QStringLiteral("rob_commercial_ruc"));
    page->metricBox()->setFocus();
    // The choice moved one down to "ruc", so one step up returns to the starting entry and the
    // second reaches "kol".
    QTest::keyClick(page->metricBox(), Qt::Key_Up);
    QTest::keyClick(page->metricBox(), Qt::Key_Up);
    test::settle();
    EXPECT_EQ(page->metricBox()->currentData().toString(), "kol");
    EXPECT_EQ(page->requests(), 1);
    EXPECT_EQ(page->resultParameters()["metric"].toString(), "kol");
}

// The keyboard starts in "Datum od": Enter there, or in another field of the form, shows the report.
TEST_F(RobCommercialPageTest, EnterInAFieldShowsTheReport)
{
    auto* page = opened();
    page->input(QStringLiteral("datum_od"))->setFocus();
    QTest::keyClick(page->input(QStringLiteral("datum_od")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_EQ(page->requests(), 1);
    page->input(QStringLiteral("datum_do"))->setFocus();
    // The keypad's Enter is another key code than Return and carries the keypad modifier, so a
    // field that handles only one of them would fail here.
    QTest::keyClick(page->input(QStringLiteral("datum_do")), Qt::Key_Enter, Qt::KeypadModifier);
    // The rows of the first report are still in the table, so a row count would be satisfied at
    // once. Only the second request shows that this key worked.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->requests() == 2; })) << page->message().toStdString();
}

// Opened from the module menu outside the desktop the page sits in a dialog: Esc closes it from a
// field and from the table of a shown report.
TEST_F(RobCommercialPageTest, OpenedFromTheMenuItClosesByEsc)
{
    for (const bool fromTable : {false, true}) {
        // The dialog owns the page and may destroy it on closing. The QPointer turns null then,
        // and it is also null until the factory has run, which is why the wait below tests it
        // first.
        QPointer<RobCommercialPage> page;
        auto* opener = new QLineEdit(m_window.get());
        opener->show();
        // The factory stores the page in the outer pointer and returns it in one expression, which
        // gives the test a handle on a page that the module code parents. The empty desktop
        // session is what sends it into a dialog.
        showZuvModulePage(opener, [&](QWidget* parent) { return page = new RobCommercialPage(demoSession(), QStringLiteral("I"), parent); },
                          QStringLiteral("rob.commercial.list"), ZuvDesktopSession{});
        ASSERT_TRUE(waitUntil([&] { return page && page->isVisible() && !page->busy(); }));
        QWidget* target = page->input(QStringLiteral("datum_od"));
        // The second round needs a shown report, because the table must hold rows and focus as it
        // does for an operator before Esc is tried from it.
        if (fromTable) {
            page->showButton()->setFocus();
            QTest::keyClick(page->showButton(), Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
            target = page->table();
        }
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; })) << fromTable;
        delete opener;
    }
}

// The analysis stands in the report frame: its footer holds "Izvezi", "PDF prikaz" and "Izlaz",
// mail and print give way to the frame's PDF view on the desktop, and "PDF prikaz" shows the
// analysis's own PDF under the page's title.
TEST_F(RobCommercialPageTest, TheReportFrameShowsTheAnalysisAsItsPdf)
{
    QList<QVariantMap> viewed;
    (new ZuvServices(m_window.get()))->provide(ZuvPdfServices{.detached = [&viewed](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        viewed.append(payload);
        co_return;
    }});
    for (const int width : {1450, 640}) {
        auto* page = opened();
        page->resize(width, 800);
        ASSERT_NE(page->presentation(), nullptr);
        ASSERT_NE(page->footer(), nullptr);
        QPushButton* pdf = page->footer()->pdfButton();
        EXPECT_TRUE(pdf->isVisible());
        EXPECT_FALSE(pdf->isEnabled()) << "no result yet";
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
        // The footer button may follow the table by a moment, so it is awaited and not read as
        // soon as the rows appear.
        ASSERT_TRUE(waitUntil([&] { return pdf->isEnabled(); }));
        EXPECT_TRUE(page->presentation()->titleLine().contains(QStringLiteral("Prodaja artikala"))) << page->presentation()->titleLine().toStdString();
        EXPECT_FALSE(page->outputs()->printButton()->isVisible());
        EXPECT_FALSE(page->outputs()->emailButton()->isVisible());
        EXPECT_TRUE(page->outputs()->exportButton()->isVisible());
        EXPECT_TRUE(page->outputs()->exportButton()->isEnabled());
        QPushButton* exit = page->footer()->exitButton();
        EXPECT_EQ(exit->text(), QStringLiteral("Izlaz"));
        EXPECT_TRUE(exit->isVisible());
        // In one row on a wide page, "PDF prikaz" before "Izlaz".
        if (width > 680)
            EXPECT_LT(pdf->mapTo(page->footer(), QPoint(pdf->width(), 0)).x(), exit->mapTo(page->footer(), QPoint()).x());
        test::settle();
        test::saveScreenshot(page, QStringLiteral("rob_commercial_frame_%1").arg(width));

        // The round before has left its payload in the list. Without the clearing the wait for
        // exactly one entry would never be met, as the second round would bring the count to two.
        viewed.clear();
        // With this preference on, the preview goes to the handler provided above. It is tied to
        // the operator's session and not to the page, so it must be switched off again.
        ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), true);
        pdf->setFocus();
        QTest::keyClick(pdf, Qt::Key_Space);
        // The outcome is kept and asserted only after the preference is reset. An ASSERT here
        // would leave the test on failure with the preference still on for whatever runs next.
        const bool shown = waitUntil([&] { return viewed.size() == 1; });
        ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), false);
        ASSERT_TRUE(shown);
        EXPECT_EQ(viewed[0].value(QStringLiteral("title")).toString(), QStringLiteral("Prodaja artikala"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("okvir.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The payload carries the PDF as base64 text. It is written out and closed before the tool
        // runs, since unflushed bytes would give pdftotext a truncated document.
        file.write(QByteArray::fromBase64(viewed[0].value(QStringLiteral("pdf")).toString().toLatin1()));
        file.close();
        const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Prodaja artikala")));
        EXPECT_TRUE(text.contains(QStringLiteral("UKUPNO")));
        delete page;
    }
}

TEST_F(RobCommercialPageTest, TheGraphShowsTheMonthsOfTheShownResult)
{
    auto* page = opened();
    // The graph takes no room until its box is ticked, so the same visibility check after the
    // report proves that the tick, sent before the request, is honoured.
    EXPECT_FALSE(page->graph()->isVisible());
    unfold(page);
    page->graphBox()->setFocus();
    QTest::keyClick(page->graphBox(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ASSERT_TRUE(page->graph()->isVisible());
    const QList<ZuvNumber> amounts = page->graph()->amounts();
    ASSERT_EQ(amounts.size(), 12);
    // A year without sales would give twelve zeros, and the busiest month chosen below would then
    // say nothing.
    EXPECT_GT(std::max_element(amounts.begin(), amounts.end())->sign(), 0);
    const int busiest = int(std::max_element(amounts.begin(), amounts.end()) - amounts.begin());
    // The centre of month b out of twelve is (b + 0.5) / 12 of the width, written as (2b + 1) / 24
    // to stay in whole numbers. For June, b = 5, that is 11/24 of the width.
    const QPoint over(page->graph()->width() * (2 * busiest + 1) / 24, 70);
    EXPECT_EQ(page->graph()->tipAt(over), commercialValue(amounts[busiest].toString(), true, 2));
    test::saveScreenshot(page, QStringLiteral("rob_commercial_graph"));

    // "Izvezi" → "PDF": the same months as a line chart above the table.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("prodaja.PDF"));
    (new ZuvServices(m_window.get()))->provide(FinReportFiles{[&chosen](const QString&, FinReportFileFormat) { return chosen; }});
    test::chooseFromMenu(page->outputs()->exportButton(), 1);
    // The notice is the last visible sign of the export, so the file is read only after it
    // appears.
    ASSERT_TRUE(waitUntil([&] { return !page->outputs()->notice().isEmpty(); }));
    EXPECT_EQ(page->outputs()->notice(), QStringLiteral("Fajl je sačuvan: ") + chosen); // ".PDF" is taken as the extension
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chosen, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Mesečni pregled — plavo: iznos, narandžasto: RUC")));
    EXPECT_TRUE(text.contains(QStringLiteral("Prodaja artikala")));
    EXPECT_TRUE(text.contains(QStringLiteral("UKUPNO")));
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/")));
    // The first page as the reader sees it, beside the screens' pictures.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                                               chosen, test::buildDir() + QStringLiteral("/screenshots/rob_commercial_pdf")});
}

// Computes the expected total straight from the books with the same conditions the page is given
// by keys, then compares it with the table's footer. The two ways share no report code, so an
// error in a filter or in the rounding shows up as a different sum.
TEST_F(RobCommercialPageTest, ANarrowedAnalysisByKeysEqualsTheDemoDocuments)
{
    const AppSession session = demoSession();
    // This is the database file the demo server itself works from. The change below is therefore
    // visible to the server, and it must be made before the report is requested.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + session.firmId() + u'/' + session.displayPosGod() + QStringLiteral(".db"));
    // The demo articles name no supplier: every third one of group 3 gets partner 7.
    db.execute(QStringLiteral("UPDATE s_roba SET dobav = '7' WHERE TRIM(grupa) = '3' AND auto % 3 = 0"));
    // Each line is rounded to two decimals before it is added, and the order matters: two lines of
    // 0.333 give 0.33 + 0.33 = 0.66, while rounding their sum 0.666 would give 0.67. The query
    // names no dates, so the comparison needs the page's starting period to cover these sales.
    ZuvNumber amount = ZuvNumber::fromInt(0);
    for (const QStringList& r : db.query(QStringLiteral("SELECT s.kolicina, s.cena FROM rob_stavke s "
                                                        "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                        "JOIN rob_vrste_dok k ON k.vrsta = d.vrsta JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) "
                                                        "WHERE k.smer = 'I' AND d.vrsta NOT IN ('MAN', 'VIS') AND d.sifoj = '   1' "
                                                        "AND TRIM(r.grupa) = '3' AND TRIM(r.dobav) = '7' AND UPPER(TRIM(COALESCE(r.partija, ''))) <> 'U'")))
        amount = amount + (ZuvNumber::parse(r[0]) * ZuvNumber::parse(r[1])).round(2);
    // With nothing sold the expected total would be zero, and a report that wrongly came back
    // empty would pass.
    ASSERT_FALSE(amount.isZero()) << "the demo sells no such article in warehouse 1";

    RobCommercialPage* page = opened();
    EXPECT_EQ(page->warehouseButton()->text(), QStringLiteral("Magacini (4)"));
    EXPECT_EQ(page->input(QStringLiteral("komer"))->text(), QString()); // the main operator has no representative
    EXPECT_FALSE(page->moreOptions()->isVisible());
    unfold(page);
    for (const auto& [key, text] : {std::pair{"grupa", "3"}, std::pair{"dobavljac", "7"}}) {
        page->input(QString::fromLatin1(key))->setFocus();
        QTest::keyClicks(page->input(QString::fromLatin1(key)), QString::fromLatin1(text));
    }
    // "Izbor magacina": all are ticked; "Svi magacini" off, warehouse 1 on, "Potvrdi".
    page->warehouseButton()->setFocus();
    QTest::keyClick(page->warehouseButton(), Qt::Key_Space);
    // Over the page, in the program's own dialog: its title, the 500 by 400 list, "Potvrdi" in focus.
    ZuvConfirmDialog* dialog = nullptr;
    // Waits for the focus as well as for the dialog. Keys sent before the dialog has placed its
    // focus could be undone when it does so.
    ASSERT_TRUE(waitUntil([&] {
        dialog = page->window()->findChild<ZuvConfirmDialog*>(QStringLiteral("robCommercialWarehouseChoice"));
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return dialog && dialog->isVisible() && focused && focused->text() == u"Potvrdi";
    }));
    EXPECT_TRUE(test::shownLabel(dialog, QStringLiteral("Izbor magacina")));
    EXPECT_TRUE(test::clippedTexts(dialog).isEmpty()) << test::clippedTexts(dialog).join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("robCommercialWarehouseChoiceList"))->size(), QSize(500, 400));
    auto* all = dialog->findChild<QCheckBox*>(QStringLiteral("robCommercialAllWarehouses"));
    ASSERT_TRUE(all && all->isChecked());
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    // The count on the page changes while the dialog is still open, so the ticks take effect at
    // once and "Potvrdi" only closes it.
    EXPECT_EQ(page->warehouseButton()->text(), QStringLiteral("Magacini (0)"));
    // Warehouse codes are padded on the left to four places. Matching the padded code with the
    // dash after it keeps another code that merely ends in 1 from being taken.
    QCheckBox* first = nullptr;
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->text().startsWith(QStringLiteral("   1 — ")))
            first = box;
    ASSERT_NE(first, nullptr);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(page->warehouseButton()->text(), QStringLiteral("Magacini (1)"));
    // The dialog may be deleted once it closes, so the wait accepts a null pointer as well as a
    // hidden dialog.
    QPointer<ZuvConfirmDialog> open(dialog);
    QPushButton* confirm = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"Potvrdi")
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    EXPECT_EQ(page->warehouseButton()->text(), QStringLiteral("Magacini (1)"));

    // Every parameter goes out, in its order.
    QStringList keys;
    // The pairs are read from the field list because it keeps the order of sending. A QJsonObject
    // sorts its keys, so parameters() could not show a wrong order.
    for (const auto& [key, value] : page->parameterFields())
        keys << key;
    EXPECT_EQ(keys, (QStringList{"datum_od", "datum_do", "sifra_od", "sifra_do", "grupa", "proizvodjac", "dobavljac", "vnal", "oznake",
                                 "broj_dokumenta", "komer", "posta", "vezni_partner", "konto_uplata", "excluded", "direction", "magacini",
                                 "partner_od", "partner_do", "sort", "article_mode", "monthly", "recap", "metric", "quantity_total",
                                 "show_ruc", "rebate_ruc", "graph", "linked_partner", "barcode", "group_prefix"}));
    const QJsonObject p = page->parameters();
    EXPECT_EQ(p["magacini"].toArray(), (QJsonArray{"   1"}));
    EXPECT_EQ(p["excluded"].toString(), "567");
    EXPECT_EQ(p["article_mode"].toString(), "R");
    // Compared as a JSON value on purpose: toBool() would also give false for a field that is
    // missing, while this comparison needs the field to be there and to be false.
    EXPECT_EQ(p["group_prefix"], QJsonValue(false));

    ASSERT_TRUE(page->showButton()->isEnabled());
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->requests() == 1; })) << page->message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->table()->displayedCount() > 0; }))
        << page->message().toStdString() << QJsonDocument(page->parameters()).toJson().toStdString();
    // Column 4 is the amount. Both sides are formatted with the same function, so the comparison
    // is of exact text down to the last cent.
    EXPECT_EQ(page->table()->footerText(4), commercialValue(amount.fixed(2), true, 2));
    // A shown report folds the parameters away; "Parametri" brings them back.
    EXPECT_FALSE(page->parameterPanel()->isVisible());
    page->parametersButton()->setFocus();
    QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    EXPECT_TRUE(page->parameterPanel()->isVisible());
    test::saveScreenshot(page, QStringLiteral("rob_commercial_narrowed"));
    delete page;
}

// Letters typed over the result find the article by its name; a period that sold nothing still
// shows the total line.
TEST_F(RobCommercialPageTest, TypingANameFindsItsRowAndAnEmptyResultKeepsItsTotalLine)
{
    RobCommercialPage* page = opened();
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // At least three rows are needed, so that the search below has rows under the first one to
    // choose from.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 2; })) << page->message().toStdString();
    ZuvTable* table = page->table();
    const int naziv = 1;
    // Confirms the fixed index before it is used, so a changed column set fails here with a clear
    // cause and not later as a failed search.
    ASSERT_EQ(table->config().columns[naziv].key, QStringLiteral("naziv"));
    test::settle();
    // A figure's heading and total stand at the right as its cells do; a name's at the left.
    ASSERT_EQ(table->config().columns[4].key, QStringLiteral("iznos"));
    const test::RobBandSides income = test::bandSides(table, 4);
    EXPECT_EQ(income.header, 1);
    EXPECT_EQ(income.footer, 1);
    EXPECT_EQ(test::bandSides(table, 0).footer, -1);
    EXPECT_EQ(test::bandSides(table, naziv).header, -1);
    // The first row below the top whose name begins with four letters no row above it begins with.
    int wanted = -1;
    QString typed;
    for (int r = 1; r < table->displayedCount() && wanted < 0; ++r) {
        const QString start = table->cellText(r, naziv).left(4).toUpper();
        // Names shorter than four characters or starting with a digit or a sign are passed over,
        // since the test is about typed letters.
        if (start.size() < 4 || !start[0].isLetter())
            continue;
        bool earlier = false;
        for (int e = 0; e < r; ++e)
            earlier = earlier || table->cellText(e, naziv).toUpper().startsWith(start);
        if (!earlier) {
            wanted = r;
            typed = start;
        }
    }
    ASSERT_GT(wanted, 0);
    table->setFocus();
    // The table may hand its focus to a child widget, so either counts as focused. Keys typed
    // before that could be lost.
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus() || table->isAncestorOf(QApplication::focusWidget()); }));
    // The letters are typed in lower case although the prefix was compared in upper case, so the
    // search must ignore case to reach the row.
    QTest::keyClicks(table, typed.toLower());
    ASSERT_TRUE(waitUntil([&] { return table->selectedIndex() == wanted; })) << typed.toStdString() << " " << table->selectedIndex();

    // A document number the books do not hold sells nothing: no rows, and the total line still reads "UKUPNO".
    page->parametersButton()->setFocus();
    QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    unfold(page);
    QLineEdit* number = page->input(QStringLiteral("broj_dokumenta"));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("987654"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // The request count tells that the second reply is in. The first report's rows may still stand
    // until the redraw, so the empty table is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->requests() == 2; })) << page->message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return table->displayedCount() == 0; })) << page->message().toStdString();
    ASSERT_TRUE(table->params().showFooter);
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(table->footerText(1), QString());
    EXPECT_EQ(table->footerText(4), QStringLiteral("0,00")); // the server's zero income
    test::settle();
    test::saveScreenshot(page, QStringLiteral("rob_commercial_empty"));
    // On a page 640 wide the grid scrolls sideways under its columns and keeps its total line.
    m_window->resize(640, 480);
    page->resize(640, 480);
    test::settle();
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    // The table's right edge must stay within the page: the wide columns scroll inside the table
    // and do not push it out of view.
    EXPECT_LE(table->mapTo(page, QPoint()).x() + table->width(), page->width());
    test::saveScreenshot(page, QStringLiteral("rob_commercial_empty_640"));
    delete page;
}

// A purchase has no margin, so its two boxes are hidden, but their fields still go out. The test
// checks both the hiding and the values sent, because a hidden box could otherwise pass on a state
// nobody sees.
TEST_F(RobCommercialPageTest, PurchasesOfferNoMarginAndSendItOff)
{
    RobCommercialPage* page = opened(QStringLiteral("U"));
    EXPECT_EQ(page->title(), QStringLiteral("Nabavka artikala"));
    unfold(page);
    EXPECT_FALSE(page->showRucBox()->isVisible());
    EXPECT_FALSE(page->rebateRucBox()->isVisible());
    EXPECT_TRUE(page->graphBox()->isVisible());
    const QJsonObject p = page->parameters();
    // Compared with a JSON false so that a dropped field fails too.
    EXPECT_EQ(p["show_ruc"], QJsonValue(false));
    EXPECT_EQ(p["rebate_ruc"], QJsonValue(false));
    EXPECT_EQ(p["direction"].toString(), "U");
    // "Sortiranje" and "Vrsta artikla" by keys.
    page->sortBox()->setFocus();
    QTest::keyClick(page->sortBox(), Qt::Key_Down);
    page->articleModeBox()->setFocus();
    QTest::keyClick(page->articleModeBox(), Qt::Key_End);
    EXPECT_EQ(page->parameters()["sort"].toString(), "N");
    EXPECT_EQ(page->parameters()["article_mode"].toString(), "");
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // Waits for the request and not for rows, as this test makes no claim about what was bought.
    // The empty message then tells that the reply was no error.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->requests() == 1; }));
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
    delete page;
}

// Gives up two different waits with the same button, and after each the page must be usable again:
// idle, with the bar gone and "show" enabled.
TEST_F(RobCommercialPageTest, AWaitThatGetsNoReplyIsGivenUpByKeys)
{
    QTcpServer silent;
    const AppSession session = test::unansweredSession(demoSession(), silent);
    // The listener must really be up. A refused connection would end the request at once, and
    // there would be no wait to give up.
    ASSERT_TRUE(silent.isListening());
    // Built by hand because opened() waits for the start data, which never come in this session.
    auto* page = new RobCommercialPage(session, QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    // First the start data, then the report: each wait is given up by keys.
    for (int round = 0; round < 2; ++round) {
        // The first round needs no key, since the page starts loading by itself. The second shows
        // that a report can be asked for after the start data were given up, and that the cancel
        // button was hidden in between.
        if (round == 1) {
            EXPECT_FALSE(page->cancelButton()->isVisible());
            page->showButton()->setFocus();
            QTest::keyClick(page->showButton(), Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return page->busy() && page->cancelButton()->isVisible(); })) << round;
        EXPECT_FALSE(page->showButton()->isEnabled());
        // The thin bar runs while the page waits.
        ASSERT_TRUE(waitUntil([&] { return page->progress()->isVisible() && page->progress()->isAnimating(); })) << round;
        if (round == 1)
            test::saveScreenshot(page, QStringLiteral("rob_commercial_waiting"));
        page->cancelButton()->setFocus();
        QTest::keyClick(page->cancelButton(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
        EXPECT_EQ(page->message(), QStringLiteral("Exception: Zahtev je prekinut."));
        EXPECT_TRUE(page->showButton()->isEnabled());
        EXPECT_FALSE(page->progress()->isVisible());
    }
    // Without the start data no warehouse is chosen.
    EXPECT_EQ(page->warehouseButton()->text(), QStringLiteral("Magacini (0)"));
}

} // namespace

namespace {

// A partner code typed into "Partner od" / "Partner do" and left by Tab narrows the analysis as a
// picked one does.
TEST_F(RobCommercialPageTest, APartnerTypedAndLeftByTabIsTheFilterSent)
{
    RobCommercialPage* page = opened();
    // The fields are filled one after the other, each left by Tab before the next is entered,
    // because leaving the field is what turns typed text into the chosen partner.
    for (const char* name : {"robCommercialPartnerFrom", "robCommercialPartnerTo"}) {
        auto* selector = page->findChild<ZuvDictionarySelector*>(QString::fromLatin1(name));
        ASSERT_NE(selector, nullptr);
        QLineEdit* edit = selector->field()->edit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Tab);
        // Makes sure that the field has really lost the focus, so the check below tests the
        // leaving and not the typing alone.
        ASSERT_TRUE(waitUntil([&] { return !edit->hasFocus(); }));
    }
    // The choice may be taken over a moment after the field is left, so the last one filled is
    // awaited and the first is read afterwards. The codes are trimmed because they may be sent
    // padded.
    ASSERT_TRUE(waitUntil([&] { return page->parameters()["partner_do"].toString().trimmed() == u"7"; }))
        << QJsonDocument(page->parameters()).toJson().toStdString();
    EXPECT_EQ(page->parameters()["partner_od"].toString().trimmed(), QStringLiteral("7"));
    delete page;
}

} // namespace

#include "goods/posting/rob_kontiranje_engine.h"
#include "goods/posting_ui/rob_kontiranje_report.h"
#include "ui/table/zuv_button_focus.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"

#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

ZuvRecord line(const char* nalog, const char* konto, int dug, int pot)
{
    return zuvNewRecord({{"VNAL", QStringLiteral("20")},
                         {"NALOG", QString::fromLatin1(nalog)},
                         {"KONTO", QString::fromLatin1(konto)},
                         {"SUBANAL", QStringLiteral("   15")},
                         {"SIFOJ", QStringLiteral("    ")},
                         {"DUG", ZuvNumber::fromInt(dug)},
                         {"POT", ZuvNumber::fromInt(pot)},
                         {"BRDOK", QStringLiteral("UF-1")}});
}

PostingDocument document(const char* nalog, const char* title, std::vector<ZuvRecord> lines, QStringList errors = {})
{
    PostingDocument d;
    d.order = QString::fromLatin1(nalog);
    d.title = QString::fromLatin1(title);
    d.lines = std::move(lines);
    d.errors = errors;
    d.messages = errors;
    return d;
}

PostingOrder order(const char* nalog, int dug, int pot, QStringList messages = {})
{
    PostingOrder o;
    o.vnal = QStringLiteral("20");
    o.nalog = QString::fromLatin1(nalog);
    o.dug = ZuvNumber::fromInt(dug);
    o.pot = ZuvNumber::fromInt(pot);
    o.summary = QStringLiteral("Nalog 20/%1: ...").arg(o.nalog);
    o.messages = messages;
    return o;
}

// Two orders, 9 balanced and 10 out of balance with a failing document.
PostingResult mixed()
{
    PostingResult r;
    r.entries = {line("9", "1320", 100, 0), line("9", "4350", 0, 100), line("10", "1320", 50, 0)};
    r.documents = {document("9", "Dokument \"Prijemnica\" PRI-1/7", {r.entries[0], r.entries[1]}),
                   document("10", "Dokument \"Prijemnica\" PRI-1/8", {r.entries[2]}, {"PRI 1/8: Dokument nema stavke."})};
    r.orders = {order("9", 100, 100), order("10", 50, 0, {"Nalog 10 nije uravnotežen."})};
    r.errors = {"PRI 1/8: Dokument nema stavke.", "Nalog 10 nije uravnotežen."};
    r.messages = r.errors;
    return r;
}

} // namespace

TEST(RobKontiranjeReport, AResultWithErrorsIsReviewedButCannotBeAccepted)
{
    RobKontiranjeReport report(AppSession{}, mixed());
    report.resize(900, 620);
    report.show();
    EXPECT_FALSE(report.acceptButton()->isEnabled());
    // The report places its first focus once it is shown.
    EXPECT_TRUE(test::waitForState([&] { return QApplication::focusWidget() == report.discardButton(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    const QStringList texts = report.reportTexts();
    // Order 10 first (texts compare), order 9 has no problem and is not listed with problems only.
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.filter("Nalog 20/9").isEmpty());
    EXPECT_FALSE(texts.filter("Nalog 20/10: D 50.00 / P 0.00").isEmpty());
    EXPECT_FALSE(texts.filter("Razlika 50.00").isEmpty());
    EXPECT_FALSE(texts.filter("Problem u kontiranju").isEmpty());
    // Even in a narrow report the mark shows its whole text.
    report.resize(420, 620);
    // The new width reaches the report from the event loop, its layout in the turn after.
    ASSERT_TRUE(test::waitForState([&] { return report.width() == 420; }));
    test::runQueuedWork();
    const QLabel* mark = report.findChild<QLabel*>("posting-order-problem-10");
    ASSERT_NE(mark, nullptr);
    EXPECT_GE(mark->width(), mark->fontMetrics().horizontalAdvance(mark->text())) << mark->width();
    report.resize(900, 620);
    ASSERT_TRUE(test::waitForState([&] { return report.width() == 900; }));
    test::runQueuedWork();

    // Clearing "Samo problematični dokumenti" and opening everything shows both orders and documents.
    report.problemsOnly()->click();
    auto* all = report.findChild<QPushButton*>("posting-toggle-all");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), "Prikaži sve");
    all->click();
    EXPECT_EQ(report.findChild<QPushButton*>("posting-toggle-all")->text(), "Sakrij sve");
    const QStringList open = report.reportTexts();
    EXPECT_LT(open.indexOf(QRegularExpression(".*Nalog 20/10.*")), open.indexOf(QRegularExpression(".*Nalog 20/9.*")));
    EXPECT_TRUE(open.contains("PRI 1/8: Dokument nema stavke."));
    EXPECT_TRUE(open.contains("1320 /    15   100.00   0.00\n4350 /    15   0.00   100.00"));
    EXPECT_EQ(report.linesGrid()->rows().size(), 3);
    EXPECT_EQ(report.linesGrid()->rows()[0].value("DUG").toString(), "100.00");

    // The prepared lines in their grid: amounts with two decimals, right-aligned.
    report.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(test::waitForState([&] { return report.linesGrid()->isVisible(); }));
    test::runQueuedWork();
    test::saveScreenshot(&report, "rob_kontiranje_report_lines");
    report.tabs()->setCurrentIndex(0);
    test::saveScreenshot(&report, "rob_kontiranje_report");

    QSignalSpy decided(&report, &RobKontiranjeReport::decided);
    QTest::keyClick(&report, Qt::Key_Escape);
    QTest::keyClick(&report, Qt::Key_Escape);
    ASSERT_EQ(decided.size(), 1); // closed once
    EXPECT_FALSE(decided[0][0].toBool());
}

namespace {

// The mixed result without its unbalanced order: nothing stands in the way of accepting it.
PostingResult balanced()
{
    PostingResult r = mixed();
    r.entries.pop_back();
    r.documents.pop_back();
    r.orders.pop_back();
    r.errors.clear();
    r.messages.clear();
    return r;
}

} // namespace

TEST(RobKontiranjeReport, ABalancedResultIsAcceptedByEnter)
{
    RobKontiranjeReport report(AppSession{}, balanced());
    report.show();
    EXPECT_TRUE(report.acceptButton()->isEnabled());
    EXPECT_TRUE(test::waitForState([&] { return QApplication::focusWidget() == report.acceptButton(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // Nothing to show with problems only: the list holds no order.
    EXPECT_TRUE(report.reportTexts().filter("Nalog").isEmpty());
    QSignalSpy decided(&report, &RobKontiranjeReport::decided);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(decided.size(), 1);
    EXPECT_TRUE(decided[0][0].toBool());

    PostingResult empty;
    RobKontiranjeReport nothing(AppSession{}, empty);
    EXPECT_FALSE(nothing.acceptButton()->isEnabled());
}

// The button the keys are on is painted in the strong focus colour, and the one they left is not.
TEST(RobKontiranjeReport, TheFocusedButtonIsPaintedInTheFocusColour)
{
    RobKontiranjeReport report(AppSession{}, balanced());
    report.resize(900, 600);
    report.show();
    ASSERT_TRUE(test::waitForState([&] { return QApplication::focusWidget() == report.acceptButton(); }));
    const QColor focus = ZuvButtonFocus::focusedBackground();
    // The share of a button's painted pixels in the focus colour, the style's shading allowed for.
    const auto focusShare = [focus](QPushButton* b) {
        const QImage image = b->grab().toImage();
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += std::abs(c.red() - focus.red()) + std::abs(c.green() - focus.green()) + std::abs(c.blue() - focus.blue()) < 60;
            }
        return 100 * hits / std::max(1, image.width() * image.height());
    };
    const auto marked = [&](QPushButton* b) { return focusShare(b) >= 20; };
    ASSERT_TRUE(test::waitForState([&] { return marked(report.acceptButton()); })) << focusShare(report.acceptButton());
    QPushButton* discard = nullptr;
    for (QPushButton* b : report.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Odbaci"))
            discard = b;
    ASSERT_NE(discard, nullptr);
    EXPECT_FALSE(marked(discard)) << focusShare(discard);
    QTest::keyClick(report.acceptButton(), Qt::Key_Backtab);
    ASSERT_TRUE(test::waitForState([&] { return discard->hasFocus(); }));
    EXPECT_TRUE(marked(discard)) << focusShare(discard);
    EXPECT_FALSE(marked(report.acceptButton())) << focusShare(report.acceptButton());
    test::saveScreenshot(&report, QStringLiteral("goods_posting_report_focus"));
}

// An order is marked as a problem by what the run said of it beyond its balance: the one message
// an unbalanced order always has does not mark it, whatever its words; any other message does.
TEST(RobKontiranjeReport, AnOrderIsMarkedByItsMessagesBeyondTheBalance)
{
    const struct
    {
        int dug;
        int pot;
        QStringList messages;
        bool marked;
    } cases[] = {
        {50, 0, {"Nalog 10 nije uravnotežen."}, false},
        {50, 0, {"Nalog 10: razlika."}, false},
        {50, 0, {"Nalog 10 nije uravnotežen.", "Nalog 10 nije uravnotežen u drugoj valuti."}, true},
        {0, 0, {"Nalog 10 nema pripremljenih finansijskih stavova."}, true},
        {50, 50, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages.join(" | ").toStdString());
        PostingResult r;
        r.entries = {line("10", "1320", c.dug, 0), line("10", "4350", 0, c.pot)};
        r.documents = {document("10", "Dokument \"Prijemnica\" PRI-1/8", {r.entries[0], r.entries[1]})};
        r.orders = {order("10", c.dug, c.pot, c.messages)};
        RobKontiranjeReport report(AppSession{}, r);
        report.problemsOnly()->click();
        report.resize(900, 620);
        report.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
        EXPECT_EQ(report.findChild<QLabel*>("posting-order-problem-10") != nullptr, c.marked);
    }
}

// "Problem u kontiranju" follows the order's totals on their line in a wide report, not at its far edge.
TEST(RobKontiranjeReport, TheProblemMarkFollowsTheOrdersTotals)
{
    RobKontiranjeReport report(AppSession{}, mixed());
    report.resize(900, 620);
    report.show();
    ASSERT_TRUE(test::waitForState([&] { return report.isVisible() && report.width() == 900; }));
    test::runQueuedWork();
    const QLabel* total = nullptr;
    const QLabel* mark = nullptr;
    ASSERT_TRUE(test::waitForState([&] {
        total = report.findChild<QLabel*>("posting-order-20-10");
        mark = report.findChild<QLabel*>("posting-order-problem-10");
        return total && mark && mark->isVisible() && total->width() > 0;
    }));
    const QRect shownTotal(total->mapTo(&report, QPoint(0, 0)), total->size());
    const QRect shownMark(mark->mapTo(&report, QPoint(0, 0)), mark->size());
    EXPECT_LT(qAbs(shownMark.center().y() - shownTotal.center().y()), 4);
    // The totals take the room their text needs, and the mark stands right after them.
    EXPECT_LE(shownTotal.width(), total->sizeHint().width() + 2);
    EXPECT_LT(shownMark.left() - shownTotal.right(), 16) << shownMark.left() << " " << shownTotal.right();
    EXPECT_LT(shownMark.right(), report.width() - 100);
    test::saveScreenshot(&report, QStringLiteral("rob_kontiranje_report_problem_mark"));
}

// Orders and documents open and close by keys on disclosures of the program's icon set; an
// unbalanced document's difference stands on its totals' line; "Prikaži sve" opens only what is
// listed, so clearing the problems filter later shows the balanced order still closed.
TEST(RobKontiranjeReport, DisclosuresOpenByKeysAndShowAllOpensOnlyWhatIsListed)
{
    RobKontiranjeReport report(AppSession{}, mixed());
    report.resize(900, 620);
    report.show();
    ASSERT_TRUE(test::waitForState([&] { return QApplication::focusWidget() == report.discardButton(); }));
    const auto glyph = [&](const QString& name) -> std::optional<ZuvIcon> {
        auto* b = report.findChild<QToolButton*>(name);
        return b ? zuvIconGlyph(b->icon()) : std::nullopt;
    };
    EXPECT_EQ(glyph("posting-order-toggle-10"), ZuvIcon::ChevronRight);
    auto* order = report.findChild<QToolButton*>("posting-order-toggle-10");
    ASSERT_NE(order, nullptr);
    order->setFocus();
    QTest::keyClick(order, Qt::Key_Space);
    ASSERT_TRUE(test::waitForState([&] { return glyph("posting-order-toggle-10") == ZuvIcon::ExpandMore; }));
    auto* document = report.findChild<QToolButton*>("posting-document-1");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(zuvIconGlyph(document->icon()), ZuvIcon::ChevronRight);
    EXPECT_EQ(document->toolTip(), "Prikaži stavove");
    document->setFocus();
    QTest::keyClick(document, Qt::Key_Space);
    ASSERT_TRUE(test::waitForState([&] { return glyph("posting-document-1") == ZuvIcon::ExpandMore; }));
    EXPECT_EQ(report.findChild<QToolButton*>("posting-document-1")->toolTip(), "Sakrij stavove");

    const QLabel* total = report.findChild<QLabel*>("posting-document-total-1");
    QLabel* difference = report.findChild<QLabel*>("posting-document-difference-1");
    ASSERT_NE(total, nullptr);
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->text(), "   Razlika 50.00");
    ASSERT_TRUE(test::waitForState([&] { return difference->isVisible() && total->isVisible(); }));
    EXPECT_EQ(difference->mapTo(&report, QPoint()).y(), total->mapTo(&report, QPoint()).y());
    EXPECT_GT(difference->mapTo(&report, QPoint()).x(), total->mapTo(&report, QPoint()).x());
    // Painted in the error colour (the thin strokes of its 13 monospaced points are smoothed, so
    // a pixel near it counts).
    const QImage painted = difference->grab().toImage();
    bool red = false;
    for (int y = 0; y < painted.height() && !red; ++y)
        for (int x = 0; x < painted.width() && !red; ++x) {
            const QColor c = painted.pixelColor(x, y);
            red = c.red() > 170 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red);
    // Error lines and monospaced texts are 13 where the report's text is 14.
    EXPECT_NEAR(difference->font().pointSizeF() / report.font().pointSizeF(), 13.0 / 14.0, 0.01);
    test::saveScreenshot(&report, "rob_kontiranje_report_document_open");

    // Closed again, then everything listed opened at once.
    auto* all = report.findChild<QPushButton*>("posting-toggle-all");
    ASSERT_NE(all, nullptr);
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    ASSERT_TRUE(test::waitForState([&] { return report.findChild<QPushButton*>("posting-toggle-all")->text() == "Prikaži sve"; }));
    QTest::keyClick(all, Qt::Key_Space);
    ASSERT_TRUE(test::waitForState([&] { return report.findChild<QPushButton*>("posting-toggle-all")->text() == "Sakrij sve"; }));
    report.problemsOnly()->setFocus();
    QTest::keyClick(report.problemsOnly(), Qt::Key_Space);
    ASSERT_FALSE(report.problemsOnly()->isChecked());
    EXPECT_EQ(glyph("posting-order-toggle-10"), ZuvIcon::ExpandMore);
    EXPECT_EQ(glyph("posting-order-toggle-9"), ZuvIcon::ChevronRight) << "order 9 was not listed when everything was opened";
    EXPECT_EQ(report.findChild<QToolButton*>("posting-document-0"), nullptr);
    EXPECT_EQ(report.findChild<QPushButton*>("posting-toggle-all")->text(), "Prikaži sve");
}

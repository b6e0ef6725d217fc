// The report of a send to SEF as the operator meets it: short, it shows whole; long, it scrolls
// inside 65 % of the window's height and its "U redu" stays on screen.

#include "erac/window/erac_send_result.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zuv;

namespace {

// Searches every widget of the application, since the tested call builds the dialog itself and
// returns no pointer to it. Hidden widgets are passed over, so a dialog closed in the previous
// round is not taken for the new one.
template <typename T>
T* shown(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == name && t->isVisible())
            return t;
    return nullptr;
}

// Finds the button by its label, as the dialog code sets no object name on it.
QPushButton* shownButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

TEST(EracSendResult, AShortReportShowsWholeAndALongOneScrollsWithinTheWindow)
{
    QWidget window;
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The short report is the first three of these lines: the summary, the blank one and one
    // document. The long report has all 122.
    QStringList lines{QStringLiteral("SEF je prihvatio 120 od 120 dokumenata."), QString()};
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("F-%1/2025 — prihvaćen na SEF-u, ID: %2").arg(i).arg(70020000 + i);
    for (const bool longReport : {false, true}) {
        const QString report = longReport ? lines.join(u'\n') : lines.mid(0, 3).join(u'\n');
        // The task starts running at the call and stays pending while the dialog is open, so it is
        // kept here and checked at the end of the round.
        QCoro::Task<void> showing = showEracSendResult(&window, report);
        QLabel* text = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (text = shown<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
        auto* scroll = shown<QScrollArea>(QStringLiteral("eracSendReportScroll"));
        ASSERT_TRUE(scroll);
        auto* dialog = shown<ZuvConfirmDialog>(QStringLiteral("eracSendReport"));
        ASSERT_TRUE(dialog);
        QPushButton* ok = shownButton(QStringLiteral("U redu"));
        ASSERT_TRUE(ok);
        // Laid out: the text area at most 65 % of the window high, the dialog and its button inside it.
        const auto settled = [&] {
            // Pending layout requests are delivered first, so the geometry read below is current.
            QCoreApplication::sendPostedEvents();
            const QRect button(ok->mapTo(&window, QPoint()), ok->size());
            return scroll->height() > 0 && window.rect().contains(button);
        };
        ASSERT_TRUE(QTest::qWaitFor(settled)) << scroll->height() << " " << ok->mapTo(&window, QPoint()).y();
        EXPECT_LE(scroll->height(), int(700 * 0.65));
        EXPECT_LE(text->width(), 600);
        if (longReport) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
            test::saveScreenshot(&window, QStringLiteral("erac_send_report_long"));
        } else {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            // The label wraps at the width it was given, so the viewport must offer the height for
            // that width or lines would be hidden.
            EXPECT_GE(scroll->viewport()->height(), text->heightForWidth(text->width())) << "the short report is cut";
        }
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        // Return on the focused button has to end the dialog and with it the awaited task before
        // the next round opens its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return showing.isReady(); }));
    }
}

/*
 * Builds a dialog column of a title, 18 field rows and two buttons, opens it over a window of a
 * chosen size and checks how zuvFitDialogColumn() fits it. show() makes the window and an opener
 * button, has columnDialog() build the content on the new surface, and returns handles to the
 * parts. The tests compare rectangles in window coordinates and wait for the layout to reach its
 * final state before measuring. The last test needs no surface and fits a bare two-row column.
 */
#include "ui/desktop/zuv_dialog_size.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// A dialog as the firm's administration builds one: its title, many rows of fields and the actions.
QWidget* columnDialog(ZuvDialogSurface* surface, QSizeF size, ZuvDialogColumnFit fit)
{
    auto* dialog = new QWidget(surface);
    dialog->setObjectName(QStringLiteral("fitDialog"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("Osnovna podešavanja firme"), dialog));
    for (int i = 0; i < 18; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Polje %1").arg(i + 1), dialog));
        auto* field = new QLineEdit(dialog);
        field->setObjectName(QStringLiteral("field%1").arg(i + 1));
        // A field does not shrink below 260 pixels, so a narrower dialog has to take its width
        // from elsewhere in the row.
        field->setMinimumWidth(260);
        row->addWidget(field, 1);
        column->addLayout(row);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(new QPushButton(QStringLiteral("Odustani"), dialog));
    actions->addWidget(new QPushButton(QStringLiteral("Sačuvaj"), dialog));
    column->addLayout(actions);
    // Comes after all rows are added, since the fit sorts the column's existing rows into kept and
    // scrolling ones.
    zuvFitDialogColumn(dialog, size, fit);
    return dialog;
}

// Only the window is owned. The dialog is a descendant of it, so its pointer must not outlive the
// window.
struct Shown
{
    std::unique_ptr<QWidget> window;
    ZuvDialogSurface* surface = nullptr;
    QWidget* dialog = nullptr;
};

// Opens the dialog over a window of size `window`. The dialog is looked up by its object name and
// stays null when it did not appear, so callers check it before use.
Shown show(QSize window, QSizeF size, ZuvDialogColumnFit fit = {})
{
    Shown shown{shownWindow(window)};
    auto* opener = new QPushButton(QStringLiteral("Otvori"), shown.window.get());
    opener->show();
    shown.surface = showZuvDialog(opener, [&](ZuvDialogSurface* s) { return columnDialog(s, size, fit); });
    settle();
    shown.dialog = shown.window->findChild<QWidget*>(QStringLiteral("fitDialog"));
    return shown;
}

// Gives the widget's rectangle in window coordinates, comparable with window->rect(), whose corner
// is at (0, 0). The widget must be a descendant of the window.
QRect inWindow(const Shown& shown, const QWidget* widget)
{
    return QRect(widget->mapTo(shown.window.get(), QPoint(0, 0)), widget->size());
}

// In a 640 x 600 window the dialog narrows and its rows scroll; its title and actions stay in sight,
// and Tab brings each row into sight as it reaches it.
TEST(ZuvFitDialogColumn, InASmallWindowTheRowsScrollBetweenTheTitleAndTheActions)
{
    // The wanted 820 x 700 exceeds the window in both directions, so width and height are both
    // tested.
    Shown shown = show({640, 600}, {820, 700});
    ASSERT_NE(shown.dialog, nullptr);
    auto* area = shown.dialog->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(area, nullptr);
    QPushButton* save = nullptr;
    for (QPushButton* b : shown.dialog->findChildren<QPushButton*>())
        if (b->text() == u"Sačuvaj")
            save = b;
    ASSERT_NE(save, nullptr);
    const QRect window = shown.window->rect();
    // Layout settles over several events, so this polls for up to 30 seconds until the dialog lies
    // inside the window and the rows overflow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.contains(inWindow(shown, shown.dialog)) && area->verticalScrollBar()->maximum() > 0; }, 30000))
        << inWindow(shown, shown.dialog).width() << " x " << inWindow(shown, shown.dialog).height();
    // The dialog leaves at least 80 pixels of the window's width free: 560 at most here.
    EXPECT_LE(shown.dialog->width(), 640 - 80);
    EXPECT_FALSE(area->isAncestorOf(save)) << "the actions stay below the scrolling rows";
    EXPECT_TRUE(window.contains(inWindow(shown, save)));
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    test::saveScreenshot(shown.window.get(), QStringLiteral("zuv_fit_dialog_column_small"));

    auto* last = shown.dialog->findChild<QLineEdit*>(QStringLiteral("field18"));
    ASSERT_NE(last, nullptr);
    shown.dialog->findChild<QLineEdit*>(QStringLiteral("field1"))->setFocus(Qt::TabFocusReason);
    // Labels take no focus, so each Tab goes one field further: 17 presses from field1 reach
    // field18.
    for (int i = 0; i < 17; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(last->hasFocus());
    // Mapped to the viewport, the position includes the scroll offset, so containment means the
    // field is wholly in sight.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect shownPart(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        return area->viewport()->rect().contains(shownPart);
    }, 30000));
    shown.surface->finish();
    settle();
}

// Where the window has room the dialog keeps its own width, and the whole column shows at once.
TEST(ZuvFitDialogColumn, InALargeWindowTheDialogKeepsItsOwnSize)
{
    Shown shown = show({1400, 1000}, {820, 900});
    ASSERT_NE(shown.dialog, nullptr);
    auto* area = shown.dialog->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(shown.dialog->width() - 820) <= 2; }, 30000)) << shown.dialog->width();
    // A scroll bar maximum of 0 means that nothing is left to scroll.
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    shown.surface->finish();
    settle();
}

// With the title and actions kept and nothing between them, the column stays as it was built.
TEST(ZuvFitDialogColumn, AColumnWithNothingBetweenItsKeptRowsStaysAsBuilt)
{
    // Has no parent, so the test deletes it. The EXPECT checks let the run go on to that line even
    // when one fails.
    auto* dialog = new QWidget;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("Naslov")));
    column->addWidget(new QPushButton(QStringLiteral("Zatvori")));
    zuvFitDialogColumn(dialog, {600, 400});
    // One row kept at each end of two leaves 2 - 1 - 1 = 0 rows to scroll.
    EXPECT_EQ(column->count(), 2);
    EXPECT_EQ(dialog->findChild<QScrollArea*>(), nullptr);
    delete dialog;
}

} // namespace
} // namespace zuv

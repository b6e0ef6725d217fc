#pragma once

// The intake's message list as the tests drive it: rows reached by keys, the row menu opened with
// the pointer and its entries read back and chosen.
#include "mail/dialogs/email_reading_dialog.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QPushButton>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

namespace zuv::test {

// The list's columns in screen order.
enum EmailListColumn { kMarkColumn, kReceivedColumn, kSenderColumn, kSubjectColumn, kKindColumn, kYearColumn, kStatusColumn, kFirmColumn,
                       kDetailColumn };

// The current row moved to the given one by Home and Down.
inline void goToRow(ZuvTable* grid, int row)
{
    grid->setFocus();
    press(Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(grid->selectedIndex(), row);
}

// The row whose cells hold the text, or -1.
inline int rowWith(ZuvTable* grid, const QString& text)
{
    for (int r = 0; r < grid->displayedCount(); ++r)
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->cellText(r, c).contains(text))
                return r;
    return -1;
}

// Opens the row menu on a row's subject; its entries, a disabled one followed by " (—)".
inline QStringList openRowMenu(ZuvTable* grid, int row)
{
    const QPoint at = grid->cellRect(row, kSubjectColumn).center();
    // A menu closed a moment ago may still be finishing; the click is repeated until one opens.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible())
            return true;
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at);
        return false;
    }, 5000));
    QStringList entries;
    if (ZuvTableMenu* menu = ZuvTableMenu::active())
        for (const ZuvTableMenuItem* item : menu->items())
            entries << item->options().text + (item->isEntryEnabled() ? QString() : QStringLiteral(" (—)"));
    return entries;
}

inline void chooseMenuEntry(const QString& text)
{
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_NE(menu, nullptr);
    for (ZuvTableMenuItem* item : menu->items())
        if (item->options().text == text) {
            item->accept();
            ASSERT_TRUE(QTest::qWaitFor([] { return !ZuvTableMenu::active() || !ZuvTableMenu::active()->isVisible(); }, 5000));
            return;
        }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

inline void closeRowMenu()
{
    if (ZuvTableMenu* menu = ZuvTableMenu::active())
        QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ZuvTableMenu::active() || !ZuvTableMenu::active()->isVisible(); }, 5000));
}

// The intake's action buttons on screen as rows, top row first, each row's texts from the left.
inline QList<QStringList> actionRows(mail::EmailReadingForm* form)
{
    std::map<int, std::map<int, QString>> rows;
    for (QPushButton* b : {form->exitButton(), form->reportButton(), form->downloadButton(), form->repeatButton(), form->checkButton(),
                           form->stopButton()})
        if (b->isVisible()) {
            const QPoint at = b->mapTo(form, QPoint(0, 0));
            rows[at.y()][at.x()] = b->text();
        }
    QList<QStringList> texts;
    for (const auto& [y, row] : rows) {
        texts << QStringList{};
        for (const auto& [x, text] : row)
            texts.last() << text;
    }
    return texts;
}

} // namespace zuv::test

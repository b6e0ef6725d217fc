/*
 * Checks how the recorded operation, the row count and the caller's index combine into one
 * selected row, and how a controller without hooks behaves.
 */
#include "ui/table/zuv_table_controller.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace zuv;

TEST(TableController, SelectionAfterReload)
{
    ZuvTableController c;
    EXPECT_EQ(c.selectionAfterReload(0), -1);
    EXPECT_EQ(c.selectionAfterReload(8), 0);
    c.beginDelete(5);
    // The deleted index 5 lies past the last of five remaining rows, so it clamps to 4.
    EXPECT_EQ(c.selectionAfterReload(5), 4);
    EXPECT_EQ(c.selectionAfterReload(0), -1);
    c.beginSave(6, true);
    EXPECT_EQ(c.selectionAfterReload(7), 6);
    // This call replaces the append still pending, because append defaults to false; index 9 in
    // three rows then gives 2.
    c.beginSave(9);
    EXPECT_EQ(c.selectionAfterReload(3), 2);
    EXPECT_EQ(c.selectionAfterReload(10, 3), 3);
}

TEST(TableController, ConfirmedAppendSelectsLastRowOverOwnersIndex)
{
    ZuvTableController c;
    c.beginSave(4, true);
    EXPECT_EQ(c.selectionAfterReload(10, 3), 9);
}

TEST(TableController, LaterDeleteReplacesPendingSave)
{
    ZuvTableController c;
    c.beginSave(4, true);
    c.beginDelete(2);
    EXPECT_EQ(c.pending(), ZuvTableController::Pending::Delete);
    EXPECT_EQ(c.pendingIndex(), 2);
}

TEST(TableController, UnboundControllerDoesNothing)
{
    ZuvTableController c;
    // With nothing bound, finishing reports true, so a caller waiting to proceed is not held up.
    EXPECT_TRUE(ZUV_WAIT(c.finishEditing()));
    ZUV_WAIT(c.addRow());
    ZUV_WAIT(c.acceptCell());
    EXPECT_FALSE(c.isBound());
    EXPECT_EQ(zuvSelectionAfterDelete(3, 0), -1);
    EXPECT_EQ(zuvSelectionAfterDelete(7, 3), 2);
}

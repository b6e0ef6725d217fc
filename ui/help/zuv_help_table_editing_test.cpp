// The registry between inline help tables and their host editors, with real widgets as focus
// nodes and real line fields as cell editors.

#include "ui/help/zuv_help_table_editing.h"

#include "ui/help/zuv_rich_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace zuv {
namespace {

// A help editor with two pages, page 1 holding tables A and B, page 2 table C; each table has
// two cells.
struct Host
{
    QWidget editor;
    QWidget* page1 = new QWidget(&editor);
    QWidget* page2 = new QWidget(&editor);
    QWidget* gridA = new QWidget(page1);
    QWidget* gridB = new QWidget(page1);
    QWidget* gridC = new QWidget(page2);
    QLineEdit* a1 = new QLineEdit(gridA);
    QLineEdit* a2 = new QLineEdit(gridA);
    QLineEdit* b1 = new QLineEdit(gridB);
    QLineEdit* c1 = new QLineEdit(gridC);
    ZuvRichTextController document;
    int stores = 0;

    Host()
    {
        ZuvHelpTableEditing::reset();
        ZuvHelpTableEditing::setDocument(&editor, &document);
    }
    ~Host() { ZuvHelpTableEditing::reset(); }

    void bind(QWidget* grid, QLineEdit* cell, QWidget* anchor, qsizetype offset, int row = 0, int column = 0)
    {
        ZuvHelpTableEditing::bind(grid, cell, cell, anchor, column, [this] { ++stores; }, offset, row, &document);
    }
};

// The notifications after the current turn of the event loop.
int settle()
{
    const int before = ZuvHelpTableEditing::changes();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ZuvHelpTableEditing::changes() - before;
}

TEST(ZuvHelpTableEditing, BindingWithoutAnAnchorChangesNothing)
{
    Host host;
    host.bind(host.gridA, host.a1, host.page1, 10);
    settle();
    host.bind(host.gridB, host.b1, nullptr, 20);
    EXPECT_EQ(settle(), 0);
    EXPECT_TRUE(ZuvHelpTableEditing::bound(host.gridA));
    EXPECT_FALSE(ZuvHelpTableEditing::bound(host.gridB));
}

TEST(ZuvHelpTableEditing, AHostDocumentHasOneTargetAcrossItsTablesAndPages)
{
    Host host;
    host.a1->setText(QStringLiteral("abcdef"));
    host.a1->setSelection(1, 3); // the cursor, the moving end, stands at 4
    host.bind(host.gridA, host.a1, host.page1, 10);
    ZuvHelpTableEditing::update(host.gridA, true, host.page1);
    EXPECT_EQ(settle(), 1) << "two changes in one turn, one notification";
    ASSERT_TRUE(ZuvHelpTableEditing::within(host.page1));

    // Table C on the other page of the same document takes over: A loses its target, its
    // selection, its focus and its anchor.
    host.bind(host.gridC, host.c1, host.page2, 50);
    EXPECT_FALSE(ZuvHelpTableEditing::bound(host.gridA));
    EXPECT_FALSE(host.a1->hasSelectedText());
    EXPECT_EQ(host.a1->cursorPosition(), 4);
    EXPECT_FALSE(ZuvHelpTableEditing::within(host.page1));
    EXPECT_EQ(settle(), 1);
    std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(&host.editor);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->controller, host.c1);
    EXPECT_EQ(target->offset, 50);
    EXPECT_EQ(target->document, &host.document);

    // Another cell of the same table only replaces the target.
    QLineEdit* c2 = new QLineEdit(host.gridC);
    host.bind(host.gridC, c2, host.page2, 50, 1, 1);
    target = ZuvHelpTableEditing::targetFor(&host.editor);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->controller, c2);
    EXPECT_EQ(target->row, 1);
    target->store();
    EXPECT_EQ(host.stores, 1);
}

TEST(ZuvHelpTableEditing, TheSameCellAgainIsNoChangeAMovedTableIs)
{
    Host host;
    host.bind(host.gridA, host.a1, host.page1, 10);
    settle();
    host.bind(host.gridA, host.a1, host.page1, 10, 3, 2);
    EXPECT_EQ(settle(), 0);
    host.bind(host.gridA, host.a1, host.page1, 12);
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(ZuvHelpTableEditing::targetFor(host.page1)->offset, 12);
}

TEST(ZuvHelpTableEditing, LookupsGoUpOrDownTheParentChainAsEachNeeds)
{
    Host host;
    host.bind(host.gridA, host.a1, host.page1, 10);
    // A node above the anchor finds the target, one below it does not.
    EXPECT_TRUE(ZuvHelpTableEditing::targetFor(&host.editor));
    EXPECT_TRUE(ZuvHelpTableEditing::targetFor(host.page1));
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(host.gridA));
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(host.page2));
    // A page's node finds the document its editor registered above it.
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(host.page2), &host.document);
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(host.a1), &host.document);
    QWidget stranger;
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(&stranger), nullptr);
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(nullptr), nullptr);
    // A focused table counts within its grid's surfaces and its anchor's.
    ZuvHelpTableEditing::update(host.gridB, true);
    EXPECT_TRUE(ZuvHelpTableEditing::within(host.page1));
    EXPECT_FALSE(ZuvHelpTableEditing::within(host.page2));
    ZuvHelpTableEditing::update(host.gridC, true, host.page2);
    EXPECT_TRUE(ZuvHelpTableEditing::within(host.page2));
    EXPECT_TRUE(ZuvHelpTableEditing::within(host.gridC));
    ZuvHelpTableEditing::update(host.gridC, false);
    EXPECT_FALSE(ZuvHelpTableEditing::within(host.page2));
}

TEST(ZuvHelpTableEditing, FindCallsTheFinderAtOrAboveTheNode)
{
    Host host;
    EXPECT_FALSE(ZuvHelpTableEditing::find(host.a1, false));
    QList<bool> calls;
    ZuvHelpTableEditing::setFinder(&host.editor, [&calls](bool replace) { calls.append(replace); });
    EXPECT_TRUE(ZuvHelpTableEditing::find(host.a1, true));
    EXPECT_TRUE(ZuvHelpTableEditing::find(&host.editor, false));
    QWidget stranger;
    EXPECT_FALSE(ZuvHelpTableEditing::find(&stranger, false));
    EXPECT_EQ(calls, (QList<bool>{true, false}));
    ZuvHelpTableEditing::removeHost(&host.editor);
    EXPECT_FALSE(ZuvHelpTableEditing::find(host.a1, false));
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(host.a1), nullptr);
}

TEST(ZuvHelpTableEditing, ClearingASurfaceDropsItsTargetsOnly)
{
    Host host;
    host.bind(host.gridA, host.a1, host.page1, 10);
    ZuvHelpTableEditing::update(host.gridA, true, host.page1);
    // B is focused but has no target.
    ZuvHelpTableEditing::update(host.gridB, true, host.page1);
    settle();
    ZuvHelpTableEditing::clearFor(&host.editor);
    EXPECT_FALSE(ZuvHelpTableEditing::bound(host.gridA));
    EXPECT_TRUE(ZuvHelpTableEditing::within(host.gridB));
    EXPECT_FALSE(ZuvHelpTableEditing::within(host.gridA));
    EXPECT_EQ(settle(), 1);
    ZuvHelpTableEditing::unbind(host.gridA);
    EXPECT_EQ(settle(), 0) << "nothing left to unbind";
}

TEST(ZuvHelpTableEditing, CollapsingACaretChangesNothing)
{
    Host host;
    host.a1->setText(QStringLiteral("abc"));
    host.a1->setCursorPosition(2);
    int moves = 0;
    QObject::connect(host.a1, &QLineEdit::cursorPositionChanged, [&moves] { ++moves; });
    ZuvHelpTableEditing::collapse(host.a1);
    EXPECT_EQ(host.a1->cursorPosition(), 2);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(settle(), 0);
    // A selection made backwards keeps the caret where the user stopped.
    host.a1->setCursorPosition(3);
    host.a1->cursorBackward(true, 2);
    const int userMoves = moves;
    ZuvHelpTableEditing::collapse(host.a1);
    EXPECT_FALSE(host.a1->hasSelectedText());
    EXPECT_EQ(host.a1->cursorPosition(), 1);
    EXPECT_EQ(moves, userMoves) << "collapsing tells nobody";
}

TEST(ZuvHelpTableEditing, ATableThatIsGoneIsPassedOver)
{
    Host host;
    auto* grid = new QWidget(host.page1);
    auto* cell = new QLineEdit(grid);
    host.bind(grid, cell, host.page1, 5);
    ZuvHelpTableEditing::update(grid, true, host.page1);
    delete grid;
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(&host.editor));
    EXPECT_FALSE(ZuvHelpTableEditing::within(&host.editor));
    host.bind(host.gridA, host.a1, host.page1, 10);
    EXPECT_EQ(ZuvHelpTableEditing::targetFor(&host.editor)->controller, host.a1);
}

} // namespace
} // namespace zuv

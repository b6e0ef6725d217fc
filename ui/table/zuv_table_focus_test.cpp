// The owner's focus handle of a grid, rows as drag sources, and the wheel of owner-drawn lists.
#include "ui/table/zuv_focus_node.h"

#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/table/zuv_table_test_support.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

using namespace zuv;
using zuv::test::TableScreen;

class TableFocusNode : public TableScreen
{};

TEST_F(TableFocusNode, OwnerMovesTheFocusAndHearsItsChanges)
{
    rows = numberedRows(3);
    // A second focusable widget in the same window gives the focus somewhere to go when the grid
    // must lose it.
    auto* other = new QLineEdit(window);
    window->layout()->addWidget(other);
    ZuvFocusNode node(QStringLiteral("fin-0"));
    QList<bool> changes;
    QObject::connect(&node, &ZuvFocusNode::focusChanged, [&](bool has) { changes.append(has); });
    ZuvTableParams p;
    p.focusNode = &node;
    ZuvTableConfig c = standardConfig();
    c.enterEditsRow = true;
    show(c, p);
    EXPECT_EQ(node.target(), table);
    EXPECT_TRUE(node.hasFocus());

    other->setFocus();
    settle();
    EXPECT_FALSE(node.hasFocus());
    node.requestFocus();
    settle();
    EXPECT_EQ(focus(), table);

    // The cell editor is inside the grid: the node keeps the focus while a cell is edited.
    key(Qt::Key_Enter);
    ASSERT_TRUE(table->isRowEditing());
    EXPECT_EQ(focus(), table->cellEditor());
    EXPECT_TRUE(node.hasFocus());
    // Esc ends the edit and the grid asks for its focus through the node.
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_EQ(focus(), table);
    // Showing the grid gives the first true, the line edit's focus the false and requestFocus()
    // the last true. Opening and closing the cell editor must add nothing, though the Qt focus
    // widget changes both times.
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
}

TEST_F(TableFocusNode, RebuildMovesTheGridToTheNewNodeAndAReleasedNodeIsForgotten)
{
    rows = numberedRows(2);
    // Held by pointer so that the node can be destroyed further down while the grid lives on.
    auto first = std::make_unique<ZuvFocusNode>();
    ZuvFocusNode second;
    ZuvTableParams p;
    p.focusNode = first.get();
    show(standardConfig(), p);
    EXPECT_EQ(first->target(), table);
    params.focusNode = &second;
    reload();
    // Attaching to the second node must also detach the first, or both would name the same grid as
    // their target.
    EXPECT_EQ(first->target(), nullptr);
    EXPECT_EQ(second.target(), table);

    // A focus asked of a node before its grid attaches is given when it does.
    params.focusNode = first.get();
    // The grid gives up its focus first, so only the remembered request can bring it back.
    table->clearFocus();
    first->requestFocus();
    reload();
    settle();
    EXPECT_EQ(focus(), table);

    // The owner releases the node; the grid goes on with its own focus.
    first.reset();
    table->clearFocus();
    key(Qt::Key_Down);
    table->setFocus();
    settle();
    EXPECT_EQ(focus(), table);
}

class TableRowDrag : public TableScreen
{};

TEST_F(TableRowDrag, WrappedRowStartsTheOwnersDragBeyondTheStartDistance)
{
    rows = numberedRows(4);
    QList<int> dragged;
    QWidget* source = nullptr;
    QList<int> taps;
    ZuvTableParams p;
    p.rowWrapper = [&](const ZuvTableRow& row) -> std::optional<ZuvTableRowWrap> {
        // Only rows 2 and 3 are documents that can be dragged.
        if (row.value("RBR").toInt() < 2)
            return std::nullopt;
        // Rows with RBR 2 to 4, at indexes 1 to 3, get a wrapper that records the value and the
        // widget the drag starts from; index 0 holds RBR 1 and stays unwrapped.
        return ZuvTableRowWrap{[&](const ZuvTableRow& r, QWidget* from) {
            dragged.append(r.value("RBR").toInt());
            source = from;
        }};
    };
    p.onRowTap = [&](const ZuvTableRow& r) { taps.append(r.value("RBR").toInt()); };
    show(standardConfig(), p);

    auto drag = [&](int row, int distance) {
        const QPoint start = table->cellRect(row, 1).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
        // The move is built by hand so that it reports the left button as still held while no
        // button caused it, which is how a drag looks to the viewport.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(distance, 0)),
                         QPointF(table->viewport()->mapToGlobal(start + QPoint(distance, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, start + QPoint(distance, 0));
        settle();
    };
    // Two pixels past the platform's own start distance, so the test holds whatever that setting
    // is: with 10 the move is 12 pixels.
    const int far = QApplication::startDragDistance() + 2;
    drag(2, far);
    EXPECT_EQ(dragged, QList<int>{3});
    EXPECT_EQ(source, table);
    EXPECT_EQ(table->selectedIndex(), 2);
    // The press that began a drag is no click.
    EXPECT_TRUE(taps.isEmpty());

    // A short move is a click; an unwrapped row never drags.
    drag(1, 1);
    drag(0, far);
    EXPECT_EQ(dragged, QList<int>{3});
    // The drag over index 1 moved one pixel and counts as a tap on RBR 2. Index 0 moved far enough
    // but has no wrapper, so its release is a tap on RBR 1.
    EXPECT_EQ(taps, (QList<int>{2, 1}));
}

TEST_F(TableRowDrag, NoDragWhileARowIsInEdit)
{
    rows = numberedRows(3);
    int drags = 0;
    ZuvTableParams p;
    // Every row is wrapped here, so nothing but the edit can hold a drag back.
    p.rowWrapper = [&](const ZuvTableRow&) {
        return std::optional<ZuvTableRowWrap>(ZuvTableRowWrap{[&](const ZuvTableRow&, QWidget*) { ++drags; }});
    };
    ZuvTableConfig c = standardConfig();
    c.enterEditsRow = true;
    show(c, p);
    key(Qt::Key_Enter);
    ASSERT_TRUE(table->isRowEditing());
    const QPoint start = table->cellRect(1, 2).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
    // 40 pixels is well past Qt's default start distance of 10.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)),
                     QPointF(table->viewport()->mapToGlobal(start + QPoint(40, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, start + QPoint(40, 0));
    settle();
    EXPECT_EQ(drags, 0);
}

TEST(TableWheel, VerticalTurnsMoveTheListAndTakeTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* listPtr = new QWidget(&window);
    QWidget& list = *listPtr;
    list.setFocusPolicy(Qt::StrongFocus);
    auto* elsewhere = new QLineEdit(&window);
    layout->addWidget(&list);
    layout->addWidget(elsewhere);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() reports a widget only in the active window, so the last check
    // needs the activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QStringList calls;
    // An angle of -120 is one notch down, and -15 pixels count as down when the angle is zero. A
    // sideways turn and an empty one must be left for others to handle.
    const struct
    {
        QPoint angle;
        QPoint pixels;
        bool taken;
        const char* call;
    } cases[] = {
        {{0, -120}, {}, true, "down"},
        {{0, 120}, {}, true, "up"},
        {{0, 0}, {0, -15}, true, "down"},
        {{120, 0}, {}, false, ""},
        {{0, 0}, {0, 0}, false, ""},
    };
    for (const auto& c : cases) {
        calls.clear();
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), c.pixels, c.angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A new event starts out accepted; ignoring it first lets the check below see whether the
        // function accepted it.
        wheel.ignore();
        const bool taken = zuvResolveTableWheel(
            &wheel, &list, [&] { calls.append("down"); }, [&] { calls.append("up"); });
        EXPECT_EQ(taken, c.taken) << c.call;
        EXPECT_EQ(wheel.isAccepted(), c.taken);
        EXPECT_EQ(calls, c.taken ? QStringList{QString::fromLatin1(c.call)} : QStringList{});
    }
    // The focus began in the line edit and the events were handed straight to the function, so the
    // function itself must have moved it.
    EXPECT_EQ(QApplication::focusWidget(), &list);
}

class TableOwnWheel : public TableScreen
{};

TEST_F(TableOwnWheel, GridScrollsByTheWheelWithoutMovingTheSelection)
{
    // Sixty rows are there to overflow the viewport; without a scroll range the wheel would have
    // nothing to move.
    rows = numberedRows(60);
    show(standardConfig());
    ASSERT_EQ(table->verticalScrollBar()->value(), 0);
    const QPoint at = table->viewport()->rect().center();
    QWheelEvent down(QPointF(at), QPointF(table->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &down);
    settle();
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(table->selectedIndex(), 0);
    QWheelEvent up(QPointF(at), QPointF(table->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &up);
    settle();
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

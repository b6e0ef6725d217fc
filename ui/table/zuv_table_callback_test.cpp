// The owner's callbacks that rebuild or remove the grid from inside the grid's own key and mouse
// handling: Space or a click on a check box, Enter, a double click, a cell's commit and a change of
// the selection. The grid must come out of each with its new rows and without touching what went.
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table_test_support.h"

#include <QPointer>
#include <memory>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

// What the owner does from inside the callback.
enum class Reply { FewerRows, NoRows, DeleteLater, Delete };

// Which of the grid's callbacks answers.
enum class Trigger { SpaceMark, CtrlClickMark, CheckBoxClick, EnterActivate, DoubleClick, CellCommit, SelectionByKey, SelectionByClick };

struct Case
{
    Trigger trigger;
    Reply reply;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* triggers[] = {"SpaceMark",  "CtrlClickMark", "CheckBoxClick",  "EnterActivate",
                                     "DoubleClick", "CellCommit",    "SelectionByKey", "SelectionByClick"};
    static const char* replies[] = {"FewerRows", "NoRows", "DeleteLater", "Delete"};
    return std::string(triggers[int(info.param.trigger)]) + "_" + replies[int(info.param.reply)];
}

} // namespace

class CallbackRebuild : public TableScreen, public ::testing::WithParamInterface<Case>
{
protected:
    // The columns as a screen with a check box in front makes them, new at every rebuild.
    ZuvTableConfig makeConfig(const std::shared_ptr<int>& token)
    {
        ZuvTableConfig c;
        ZuvTableColumn check = textColumn("IZBOR", 60, false);
        check.cellPainter = zuvCheckBoxCell(table, [](const ZuvTableRow& row) { return row.value("IZBOR").toBool(); });
        ZuvTableColumn name = textColumn("NAZIV", 200, GetParam().trigger == Trigger::CellCommit);
        ZuvTableColumn amount = numberColumn("IZNOS", 120, false);
        const Trigger trigger = GetParam().trigger;
        if (trigger == Trigger::CheckBoxClick)
            check.onTap = [this, token](const ZuvTableRow&) { answer("onTap", token); };
        if (trigger == Trigger::DoubleClick)
            name.onDoubleTap = [this, token](const ZuvTableRow&) { answer("onDoubleTap", token); };
        if (trigger == Trigger::CellCommit)
            name.onCommit = [this, token](ZuvTableRow&, QString, QVariant) { return commitAnswer(token); };
        c.columns = {check, name, amount};
        c.numberKey = "RBR";
        c.enterEditsRow = trigger == Trigger::CellCommit;
        c.rowActions = {};
        return c;
    }

    ZuvTableParams makeParams(const std::shared_ptr<int>& token)
    {
        ZuvTableParams p;
        p.editable = trigger() == Trigger::CellCommit;
        p.onSaveRow = [this](ZuvTableRow stored, ZuvTableRow edited) { return save(stored, edited); };
        p.onSelectionChanged = [this, token](int index) {
            selections.append(index);
            if (trigger() == Trigger::SelectionByKey || trigger() == Trigger::SelectionByClick)
                answer("onSelectionChanged", token);
        };
        if (trigger() == Trigger::SpaceMark || trigger() == Trigger::CtrlClickMark)
            p.onMark = [this, token](int) { answer("onMark", token); };
        if (trigger() == Trigger::EnterActivate)
            p.onActivate = [this, token](int) { answer("onActivate", token); };
        return p;
    }

    static Trigger trigger() { return GetParam().trigger; }

    static QList<ZuvTableRow> checkRows(int count)
    {
        QList<ZuvTableRow> list = numberedRows(count);
        for (auto& row : list)
            row.insert("IZBOR", false);
        return list;
    }

    void showFive()
    {
        auto token = std::make_shared<int>(7);
        rows = checkRows(5);
        config = makeConfig(token);
        params = makeParams(token);
        table->build(rows, config, params);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        table->setFocus();
        settle();
    }

    // The owner's answer once: it replaces everything the grid was given (rows, columns and
    // callbacks, with new closures as a screen makes them) or lets the grid go. The closure that
    // called checks afterwards that what it holds is still there.
    void answer(const char* name, const std::shared_ptr<int>& token)
    {
        if (!armed || answered)
            return;
        called.append(name);
        answered = true;
        // The closure's own capture: gone (expired) when the grid ran the closure it stored and the
        // rebuild destroyed it; read after that, the sanitizer build stops here.
        const std::weak_ptr<int> mine = token;
        switch (GetParam().reply) {
        case Reply::FewerRows:
        case Reply::NoRows: {
            auto fresh = std::make_shared<int>(7);
            rows = checkRows(GetParam().reply == Reply::FewerRows ? 2 : 0);
            config = makeConfig(fresh);
            params = makeParams(fresh);
            table->build(rows, config, params);
            // What the owner heard before it rebuilt was of the rows it had then.
            selections.clear();
            break;
        }
        // The owner keeps no copy of what it gave the grid, so the grid's copy is the only one.
        case Reply::DeleteLater:
            config = {};
            params = {};
            table->deleteLater();
            break;
        case Reply::Delete:
            config = {};
            params = {};
            delete table;
            break;
        }
        capturesAlive = !mine.expired() && *token == 7;
    }

    QCoro::Task<std::optional<QString>> commitAnswer(std::shared_ptr<int> token)
    {
        answer("onCommit", token);
        co_return std::nullopt;
    }

    // A click whose release goes nowhere once the press let the grid go.
    void click(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QPointer<QWidget> viewport = table->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, mods, at);
        if (viewport)
            QTest::mouseRelease(viewport, Qt::LeftButton, mods, at);
    }

    // Does what the user does for the case on row 3 (the fourth of five).
    void act()
    {
        const QPoint nameCell = table->cellRect(3, 1).center();
        // Every pointer case aims at a row of five.
        armed = trigger() == Trigger::CtrlClickMark || trigger() == Trigger::CheckBoxClick ||
                trigger() == Trigger::DoubleClick || trigger() == Trigger::SelectionByClick;
        selections.clear();
        switch (trigger()) {
        case Trigger::SpaceMark:
            table->selectShownRow(3);
            armed = true;
            selections.clear();
            key(Qt::Key_Space);
            break;
        case Trigger::CtrlClickMark:
            click(nameCell, Qt::ControlModifier);
            break;
        case Trigger::CheckBoxClick:
            click(table->cellRect(3, 0).center());
            break;
        case Trigger::EnterActivate:
            table->selectShownRow(3);
            armed = true;
            selections.clear();
            key(Qt::Key_Return);
            break;
        case Trigger::DoubleClick:
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, nameCell);
            break;
        case Trigger::CellCommit:
            table->selectShownRow(3);
            key(Qt::Key_Return);
            ASSERT_EQ(table->editColumn(), 1);
            type("novo");
            armed = true;
            selections.clear();
            key(Qt::Key_Return);
            break;
        case Trigger::SelectionByKey:
            table->selectShownRow(3);
            selections.clear();
            armed = true;
            selections.clear();
            key(Qt::Key_Down);
            break;
        case Trigger::SelectionByClick:
            click(table->cellRect(4, 1).center());
            break;
        }
        settle();
    }

    QPointer<ZuvTable> grid;
    QStringList called;
    bool armed = false;
    bool answered = false;
    bool capturesAlive = false;
};

TEST_P(CallbackRebuild, GridSurvivesWhatTheOwnerDoesInside)
{
    grid = table;
    showFive();
    act();
    ASSERT_FALSE(called.isEmpty()) << "the callback was not called";
    EXPECT_TRUE(capturesAlive) << "the callback's own captures went while it ran";
    const Reply reply = GetParam().reply;
    if (reply == Reply::DeleteLater || reply == Reply::Delete) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isNull(); }));
        table = nullptr;
        return;
    }
    const int count = reply == Reply::FewerRows ? 2 : 0;
    ASSERT_EQ(table->displayedCount(), count);
    // The selection stands on a row that exists, and the owner heard of no other.
    if (count > 0) {
        EXPECT_GE(table->selectedIndex(), 0);
        EXPECT_LT(table->selectedIndex(), count);
    }
    for (int index : selections)
        EXPECT_LT(index, qMax(count, 1)) << "the owner was told of a row past the end";
    // The grid goes on working with its new rows: keys and painting.
    (void)table->grab();
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    (void)table->grab();
    if (count > 0) {
        EXPECT_LT(table->selectedIndex(), count);
        EXPECT_EQ(cell(table->selectedIndex(), "NAZIV"), rows[table->selectedIndex()].value("NAZIV").toString());
    }
}

namespace {

QList<Case> allCases()
{
    QList<Case> cases;
    for (Trigger t : {Trigger::SpaceMark, Trigger::CtrlClickMark, Trigger::CheckBoxClick, Trigger::EnterActivate,
                      Trigger::DoubleClick, Trigger::CellCommit, Trigger::SelectionByKey, Trigger::SelectionByClick}) {
        for (Reply r : {Reply::FewerRows, Reply::NoRows, Reply::DeleteLater, Reply::Delete})
            cases.append({t, r});
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Table, CallbackRebuild, ::testing::ValuesIn(allCases()), caseName);

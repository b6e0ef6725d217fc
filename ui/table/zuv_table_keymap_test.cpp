// The grid's keyboard map, entry by entry, as tables of key sequences sent to a real grid: what
// the owner receives, where the selection and the sideways scroll end, and which keys the grid
// leaves to the screen around it.
#include "ui/table/zuv_table.h"

#include "ui/table/zuv_table_test_support.h"

#include <QKeySequence>
#include <QScrollBar>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

enum Flag {
    ScanKeys = 1 << 0,          // scanKeyHandler that takes F9
    ArrowsScroll = 1 << 1,
    ArrowsNavigate = 1 << 2,
    HorizontalArrow = 1 << 3,   // onHorizontalArrow given
    Activate = 1 << 4,          // onActivate given
    RequestsEdit = 1 << 5,      // enterRequestsEdit with the owner's onEdit
    EditsRow = 1 << 6,          // enterEditsRow
    EnterInCell = 1 << 7,       // onEnterInCell that takes the text "stop"
    Narrow = 1 << 8,            // the columns overflow the window
};

struct Press
{
    int key;
    Qt::KeyboardModifiers mods = {};
    QString text = {};
    bool repeat = false;
};

struct KeyMapCase
{
    const char* name;
    int rows;
    int flags;
    QList<Press> presses;
    QStringList calls; // owner callbacks and keys that reached the screen, in order
    int selected;
    int sideways = 0;
    int editColumn = -2; // -2: not checked
};

void PrintTo(const KeyMapCase& c, std::ostream* os)
{
    *os << c.name;
}

QString keyName(int key)
{
    return QKeySequence(key).toString();
}

// What the grid leaves unhandled goes on to the screen around it.
class ScreenKeys : public QObject
{
public:
    explicit ScreenKeys(QStringList* calls)
        : m_calls(calls)
    {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The modifier keys QTest presses around a combination are of no interest here.
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        if (key != 0 && key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            m_calls->append("screen:" + keyName(static_cast<QKeyEvent*>(event)->key()));
        return false;
    }

private:
    QStringList* m_calls;
};

class KeyMap : public TableScreen, public ::testing::WithParamInterface<KeyMapCase>
{
protected:
    QStringList calls;
    ScreenKeys screenKeys{&calls};
};

QCoro::Task<void> recordEdit(QStringList* calls)
{
    calls->append("edit");
    co_return;
}

} // namespace

TEST_P(KeyMap, Sequence)
{
    const KeyMapCase& kc = GetParam();
    rows = numberedRows(kc.rows);
    ZuvTableConfig c = standardConfig();
    ZuvTableParams p;
    if (kc.flags & ScanKeys) {
        c.scanKeyHandler = [this](QKeyEvent* e) {
            calls.append("scan:" + keyName(e->key()));
            return e->key() == Qt::Key_F9;
        };
    }
    p.arrowsScroll = kc.flags & ArrowsScroll;
    p.arrowsNavigate = kc.flags & ArrowsNavigate;
    if (kc.flags & HorizontalArrow)
        p.onHorizontalArrow = [this](int d) { calls.append(QStringLiteral("arrow:%1").arg(d)); };
    if (kc.flags & Activate)
        p.onActivate = [this](int i) { calls.append(QStringLiteral("activate:%1").arg(i)); };
    if (kc.flags & RequestsEdit) {
        c.enterRequestsEdit = true;
        p.onEdit = [this] { return recordEdit(&calls); };
    }
    c.enterEditsRow = kc.flags & EditsRow;
    if (kc.flags & EnterInCell) {
        c.onEnterInCell = [this](const QString& key, const QString& text) {
            calls.append("enter-in-cell:" + key + ":" + text);
            return text == u"stop";
        };
    }
    if (kc.flags & Narrow)
        window->resize(250, 420);
    window->installEventFilter(&screenKeys);
    show(c, p);
    for (const Press& press : kc.presses) {
        QWidget* target = focus() ? focus() : table;
        if (press.repeat) {
            QKeyEvent e(QEvent::KeyPress, press.key, press.mods, press.text, true);
            QApplication::sendEvent(target, &e);
            settle();
        } else if (!press.text.isEmpty()) {
            type(press.text);
        } else {
            key(press.key, press.mods);
        }
    }
    EXPECT_EQ(calls, kc.calls);
    EXPECT_EQ(table->selectedIndex(), kc.selected);
    EXPECT_EQ(table->horizontalScrollBar()->value(), kc.sideways);
    if (kc.editColumn != -2) {
        EXPECT_EQ(table->editColumn(), kc.editColumn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Browse, KeyMap,
    ::testing::Values(
        // Step 1: the scan-key handler sees every key first; what it takes ends there.
        KeyMapCase{"ScanHandlerFirst", 3, ScanKeys, {{Qt::Key_F9}, {Qt::Key_Down}}, {"scan:F9", "scan:Down"}, 1},
        // Step 4: sideways by 100, clamped to the range (232 of 380 shown: at most 148).
        KeyMapCase{"ArrowsScrollSideways", 3, ArrowsScroll | Narrow,
                   {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Left}}, {}, 0, 48},
        KeyMapCase{"ArrowsScrollNeedNoModifier", 3, ArrowsScroll | Narrow | HorizontalArrow,
                   {{Qt::Key_Right, Qt::ShiftModifier}}, {"arrow:1"}, 0, 0},
        // Step 9 and 27: the owner's horizontal arrows.
        KeyMapCase{"ArrowsNavigate", 3, ArrowsNavigate | HorizontalArrow, {{Qt::Key_Left}, {Qt::Key_Right}},
                   {"arrow:-1", "arrow:1"}, 0},
        KeyMapCase{"HorizontalArrowWithoutNavigate", 3, HorizontalArrow, {{Qt::Key_Left, Qt::ShiftModifier}},
                   {"arrow:-1"}, 0},
        KeyMapCase{"ArrowsWithoutOwnerAreTaken", 3, 0, {{Qt::Key_Left}, {Qt::Key_Right}}, {}, 0},
        // Steps 13 and 36: keys the grid leaves to the screen.
        KeyMapCase{"NoRowsLeavesKeys", 0, 0, {{Qt::Key_Down}, {Qt::Key_Home}}, {"screen:Down", "screen:Home"}, 0},
        KeyMapCase{"OtherKeysGoOn", 3, 0, {{Qt::Key_F11}}, {"screen:F11"}, 0},
        // Step 24: Page Up by one page, stopping at the first row.
        KeyMapCase{"PageUpStopsAtFirst", 50, 0, {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_PageUp}}, {}, 0},
        // Steps 28 to 35: Enter.
        KeyMapCase{"EnterRepeatDoesNothing", 3, Activate, {{Qt::Key_Down}, {Qt::Key_Return, {}, {}, true}}, {}, 1},
        KeyMapCase{"EnterActivates", 3, Activate, {{Qt::Key_Down}, {Qt::Key_Return}}, {"activate:1"}, 1},
        KeyMapCase{"NumpadEnterActivates", 3, Activate, {{Qt::Key_Enter, Qt::KeypadModifier}}, {"activate:0"}, 0},
        KeyMapCase{"EnterRequestsOwnersEdit", 3, RequestsEdit | Activate, {{Qt::Key_Return}}, {"edit"}, 0},
        KeyMapCase{"EnterEditsRowBeforeActivate", 3, EditsRow | Activate, {{Qt::Key_Return}}, {}, 0, 0, 1},
        KeyMapCase{"EnterWithNothingIsTaken", 3, 0, {{Qt::Key_Return}}, {}, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CellEdit, KeyMap,
    ::testing::Values(
        // Step 1 of the cell map: the scan-key handler also comes first in a cell.
        KeyMapCase{"ScanHandlerInCell", 3, ScanKeys | EditsRow, {{Qt::Key_Return}, {Qt::Key_F9}, {Qt::Key_Tab}},
                   {"scan:Return", "scan:F9", "scan:Tab"}, 0, 0, 2},
        // Step 5: the owner takes Enter for its own text; any other text moves on.
        KeyMapCase{"OwnerTakesEnterInCell", 3, EnterInCell | EditsRow,
                   {{Qt::Key_Return}, {0, {}, "stop"}, {Qt::Key_Return}}, {"enter-in-cell:NAZIV:stop"}, 0, 0, 1},
        KeyMapCase{"OwnerLeavesEnterInCell", 3, EnterInCell | EditsRow,
                   {{Qt::Key_Return}, {0, {}, "dalje"}, {Qt::Key_Return}}, {"enter-in-cell:NAZIV:dalje"}, 0, 0, 2},
        // Step 2: a held key does nothing in a cell.
        KeyMapCase{"RepeatInCellIgnored", 3, EditsRow, {{Qt::Key_Return}, {Qt::Key_Tab, {}, {}, true}}, {}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

/*
 * Drives a live grid in a window with key presses, mouse clicks and resizes, then reads back its
 * selection, scroll position, column widths, owner callbacks and painted pixels. The fixtures add
 * no state of their own: the window, the table, the rows and the helpers come from TableScreen. A
 * test fills the rows, a config and, where needed, the parameters first, because show hands them
 * to the grid together. Input follows, and results that arrive through the event loop are awaited
 * with settle or qWaitFor before they are checked. Pixel checks compare against the configured or
 * current appearance colours, or against a grey level.
 */
#include "ui/table/zuv_table.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace zuv;
using zuv::test::TableScreen;


// Googletest builds a new fixture object for each test, so rows, config and window size set in one
// test do not carry into the next. Static state does carry over and has to be put back by the test
// that changes it.
class TableLayout : public TableScreen
{};

// Spare width is shared in proportion to the configured widths: 100, 100 and 200 ask for 400, the
// grid has 800, so each is doubled. The configured widths are also the floor.
TEST_F(TableLayout, ColumnsStretchButNeverShrink)
{
    ZuvTableConfig c;
    c.columns = {textColumn("A", 100), textColumn("B", 100), textColumn("C", 200)};
    // Matches none of the three columns, so no column is held at a fixed number width and all of
    // them take part in the stretching.
    c.numberKey = "X";
    show(c);
    EXPECT_EQ(table->columnWidths(), (QList<double>{200, 200, 400}));
    // 318 is less than the 400 the columns ask for, so they fall back to their configured widths
    // and the sideways bar has to appear.
    window->resize(318, 420);
    settle();
    EXPECT_EQ(table->columnWidths(), (QList<double>{100, 100, 200}));
    EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The number column takes numberWidth (60), not its own 50, and stays out of the sharing. The
// other two split the remaining 800 - 60 = 740 as 150 to 200, about 317.14 and 422.86.
TEST_F(TableLayout, NumberColumnKeepsItsWidth)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("A", 150), textColumn("B", 200)};
    c.numberKey = "RBR";
    c.numberWidth = 60;
    show(c);
    const QList<double> w = table->columnWidths();
    EXPECT_EQ(w[0], 60);
    // The shares stay fractional and are not rounded to whole pixels, hence the comparison as
    // doubles.
    EXPECT_DOUBLE_EQ(w[1], 740.0 * 150 / 350);
    EXPECT_DOUBLE_EQ(w[2], 740.0 * 200 / 350);
}

// The grid columns run up to and including the one lastGridKey names: DATVAL is the fourth, so the
// count is 4 and OPIS after it is left out.
TEST_F(TableLayout, LastGridKeyMatchesInUpperCaseAndUnknownKeyFails)
{
    ZuvTableConfig c = standardConfig();
    c.columns.append(textColumn("DATVAL"));
    c.columns.append(textColumn("OPIS"));
    c.lastGridKey = "datval";
    show(c);
    EXPECT_EQ(table->gridColumnCount(), 4);
    c.lastGridKey = "NEMA";
    try {
        // Called directly on the table, so that the exception comes straight back here. The
        // message repeats the key as the config gave it.
        table->build({}, c, {});
        FAIL() << "an unknown VEDIT field was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "VEDIT polje nije definisano: NEMA");
    }
}

// The grid scrolls just far enough: forty Downs from row 0 select row 40, whose bottom edge is at
// 41 * 30 = 1230, and that edge is brought to the bottom of the body.
TEST_F(TableLayout, SelectedRowScrollsIntoView)
{
    rows = numberedRows(60);
    ZuvTableConfig c = standardConfig();
    c.rowHeight = 30;
    show(c);
    ASSERT_EQ(table->rowHeight(), 30);
    // The header is painted inside the viewport, so the height left for rows is the viewport's
    // less the header's.
    const int body = table->viewport()->height() - table->headerHeight();
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(table->verticalScrollBar()->value(), 41 * 30 - body);
    key(Qt::Key_Home);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

// With the eased option a key that takes the selection out of view glides the rows there: the
// value leaves the start, passes between start and end (ahead of a straight line, as it eases
// out), comes to rest at the end, and the row is then wholly in view.
TEST_F(TableLayout, EasedGridGlidesToTheChosenRow)
{
    rows = numberedRows(60);
    ZuvTableConfig c = standardConfig();
    c.rowHeight = 30;
    c.easedScroll = true;
    show(c);
    QScrollBar* bar = table->verticalScrollBar();
    const int body = table->viewport()->height() - table->headerHeight();
    ASSERT_EQ(bar->value(), 0);
    QTest::keyClick(table, Qt::Key_End);
    // The bottom of the last row, 60 * 30 = 1800, meets the bottom of the body. This must also be
    // the bar's maximum, or the glide would aim at a place the bar cannot reach.
    const int end = 60 * 30 - body;
    ASSERT_EQ(end, bar->maximum());
    // The animation is a child of the scroll bar, found by its object name. The pointer is used
    // again for the second glide below, so the grid has to keep one animation and restart it, not
    // make a new one for each move.
    auto* glide = bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"));
    ASSERT_TRUE(glide);
    EXPECT_EQ(glide->duration(), 120);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(glide->state(), QAbstractAnimation::Running);
    // Read before the event loop has run again: the selection has its target, but the bar has not
    // moved yet. A direct jump would already show the end value.
    EXPECT_EQ(bar->value(), 0) << "the grid jumped";
    // Halfway through its time the glide stands between start and end, past the straight line's midpoint.
    glide->pause();
    // Paused, the glide moves only when told to, so a slow machine cannot change the outcome. At
    // 60 of 120 ms OutCubic has covered 1 - 0.5 * 0.5 * 0.5 = 0.875 of the way: with an end of
    // 1400 the bar stands near 1225, well past 700.
    glide->setCurrentTime(60);
    EXPECT_GT(bar->value(), end / 2);
    EXPECT_LT(bar->value(), end);
    glide->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(bar->value(), end);
    // Top of the last row measured from the top of the body. At rest it is body - 30, so the row
    // fits to the pixel.
    const int lastTop = 59 * 30 - bar->value();
    EXPECT_GE(lastTop, 0);
    EXPECT_LE(lastTop + 30, body) << "the last row is cut";

    // Quick presses go on from where the rows are heading: Home then Down land on the top rows.
    QTest::keyClick(table, Qt::Key_Home);
    // Pressed while the glide to the top is still under way. Measured against the target 0, row 1
    // is already in view and the bar ends at 0; measured against where the bar stands at that
    // moment, row 1 would lie above the view and be brought to its top, ending at 30.
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return glide->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(table->selectedIndex(), 1);
}

// A header that scrolls with the rows goes up out of view as the rows scroll down, and a row
// brought back into view stands at the top with the header still above it; the fixed header
// stays painted at the top whatever the rows do.
TEST_F(TableLayout, HeaderScrollsAwayWithTheRowsWhenAsked)
{
    // Set through the config, so that one painted pixel is enough to tell the header from whatever
    // else is at the top.
    const QColor header(0x20, 0x40, 0x80);
    for (const bool scrolls : {false, true}) {
        SCOPED_TRACE(scrolls ? "scrolling header" : "fixed header");
        rows = numberedRows(60);
        ZuvTableConfig c = standardConfig();
        c.rowHeight = 30;
        c.headerHeight = 36;
        c.headerColor = header;
        c.headerScrolls = scrolls;
        show(c);
        QScrollBar* bar = table->verticalScrollBar();
        ASSERT_EQ(table->headerHeight(), 36);
        // The header's top strip (above its centred titles), as painted.
        const auto headerAtTop = [&] {
            const QImage shown = table->viewport()->grab().toImage();
            return QColor(shown.pixel(shown.width() / 2, 2)) == header;
        };
        EXPECT_TRUE(headerAtTop());
        // cellRect answers in viewport coordinates with the scrolling taken in. Unscrolled, the
        // first row starts right under the 36 high header in both modes.
        EXPECT_EQ(table->cellRect(0, 0).top(), 36);
        QTest::keyClick(table, Qt::Key_End);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }));
        // Both modes come to the same maximum, 1836 - view: a scrolling header adds 36 to the
        // content, a fixed one takes 36 off the room for rows. What tells the modes apart is the
        // pixel at the top, not the bar's range.
        const int view = table->viewport()->height();
        // The whole column scrolls, header included, so the last row ends at the view's bottom.
        EXPECT_EQ(bar->maximum(), 60 * 30 + (scrolls ? 36 : 0) - (scrolls ? view : view - 36));
        EXPECT_EQ(headerAtTop(), !scrolls);
        zuv::test::saveScreenshot(window, QString::fromLatin1(scrolls ? "table_header_scrolled_away" : "table_header_fixed"));
        // Coming from below, the bar stops as soon as row 0 is wholly in view. With a scrolling
        // header that row lies at 36 to 66 of the content, so the bar rests at 36 and not at 0.
        QTest::keyClick(table, Qt::Key_Home);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedIndex() == 0; }));
        // The first row at the top; the header, scrolled with it, stays out of view.
        EXPECT_EQ(bar->value(), scrolls ? 36 : 0);
        EXPECT_EQ(table->cellRect(0, 0).top(), scrolls ? 0 : 36);
        EXPECT_EQ(headerAtTop(), !scrolls);
        // Setting the bar by hand reaches the last 36 pixels that Home leaves, and so brings the
        // scrolling header back.
        bar->setValue(0);
        EXPECT_TRUE(headerAtTop());
        EXPECT_EQ(table->cellRect(0, 0).top(), 36);
        // A page is as many rows as the view holds: with the header scrolling, the whole view.
        QTest::keyClick(table, Qt::Key_PageDown);
        // Starting from row 0, the index reached is the page size itself, in whole rows. With a
        // view of 396, for example, it is 396 / 30 = 13 when the header scrolls and 360 / 30 = 12
        // when it is fixed.
        EXPECT_EQ(table->selectedIndex(), (scrolls ? view : view - 36) / 30);
        QTest::keyClick(table, Qt::Key_Home);
        bar->setValue(0);
    }
}

// ---- the browse-mode key map ----

struct BrowseCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    int rows;
    // Given to the grid as selectedIndex before the first key; with no rows it stays 0.
    int start;
    // Sent in this order, each with its own modifiers.
    QList<QPair<int, Qt::KeyboardModifiers>> keys;
    // Counted over the displayed rows, so a pending new row has an index too: after three owner
    // rows it is 3.
    int selected;
    // Whether a row not yet among the owner's is pending at the end; it tells an append from a
    // plain move.
    bool newRow;
};

// Each BrowseCase runs as a test of its own with its own window, so a failing key sequence does
// not stop the others.
class BrowseKeys : public TableScreen, public ::testing::WithParamInterface<BrowseCase>
{};

TEST_P(BrowseKeys, MoveSelection)
{
    const BrowseCase& bc = GetParam();
    rows = numberedRows(bc.rows);
    ZuvTableConfig c = standardConfig();
    c.rowHeight = 30;
    // On for all the cases, including those that must not add a row, so it is the key and the
    // position that decide, not a missing permission.
    c.allowInsert = true;
    ZuvTableParams p;
    p.selectedIndex = bc.start;
    // Returns a task that has nothing to wait for. The owner adds no row here, so a new row that
    // shows up afterwards is the grid's own pending one.
    p.onAdd = [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); };
    // Leaves 300 for the rows, ten of them at a height of 30. Four rows are therefore less than a
    // page, and PageDown has to stop at the last one.
    window->resize(818, 300 + 24 + 2);
    show(c, p);
    for (const auto& [k, mods] : bc.keys)
        key(k, mods);
    EXPECT_EQ(table->hasNewRow(), bc.newRow);
    EXPECT_EQ(table->selectedIndex(), bc.selected);
}

// Moves stop at both ends of the list, except that Down on the last row appends when inserting is
// allowed. DownAndUp goes 0, 1, 2, 1. InsertAppends starts on row 0 yet ends on index 3, since the
// new row goes after the last one and takes the selection. On an empty grid the new row is index
// 0, so there only hasNewRow tells Insert from Shift+Insert.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowseKeys,
    ::testing::Values(
        BrowseCase{"DownAndUp", 5, 0, {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Up, {}}}, 1, false},
        BrowseCase{"UpStopsAtFirst", 5, 0, {{Qt::Key_Up, {}}}, 0, false},
        BrowseCase{"EndAndHome", 50, 3, {{Qt::Key_End, {}}}, 49, false},
        BrowseCase{"HomeGoesFirst", 50, 30, {{Qt::Key_Home, {}}}, 0, false},
        BrowseCase{"PageDownOfFourRowsGoesLast", 4, 0, {{Qt::Key_PageDown, {}}}, 3, false},
        BrowseCase{"CtrlPageDownLast", 50, 0, {{Qt::Key_PageDown, Qt::ControlModifier}}, 49, false},
        BrowseCase{"CtrlPageUpFirst", 50, 20, {{Qt::Key_PageUp, Qt::ControlModifier}}, 0, false},
        BrowseCase{"DownOnLastRowAppends", 3, 2, {{Qt::Key_Down, {}}}, 3, true},
        BrowseCase{"InsertAppends", 3, 0, {{Qt::Key_Insert, {}}}, 3, true},
        BrowseCase{"InsertOnEmptyGrid", 0, 0, {{Qt::Key_Insert, {}}}, 0, true},
        BrowseCase{"ShiftInsertOnEmptyGridDoesNothing", 0, 0, {{Qt::Key_Insert, Qt::ShiftModifier}}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

class TableKeys : public TableScreen
{};

TEST_F(TableKeys, PageDownMovesOnePageOfRows)
{
    rows = numberedRows(50);
    ZuvTableConfig c = standardConfig();
    c.rowHeight = 30;
    show(c);
    // Whole rows only: the division drops a row that is partly in view.
    const int page = (table->viewport()->height() - table->headerHeight()) / 30;
    key(Qt::Key_PageDown);
    EXPECT_EQ(table->selectedIndex(), page);
}

// Letters typed over rows ordered by code find the code they begin; with a fallback column, a
// name the letters begin when no code does; without one, a name is not looked for.
TEST_F(TableKeys, TypedLettersFindTheCodeElseTheFallbackColumnsName)
{
    const struct
    {
        // Each case starts from row 0, so an expected 0 means that nothing was found and the
        // selection stayed.
        const char* typed;
        const char* fallback;
        int selected;
    } cases[] = {{"3", "NAZIV", 2}, {"pek", "NAZIV", 1}, {"PEK", "NAZIV", 1}, {"pek", "", 0}, {"xyz", "NAZIV", 0}};
    for (const auto& c : cases) {
        // The codes are padded with spaces on the left to the search width of 5, so a typed "3"
        // has to find "    3". "pek" begins no code, and the fallback column then finds Pekara
        // whatever the case of the letters.
        rows = {{{"RBR", 1}, {"SIFRA", "    1"}, {"NAZIV", "Građevina"}},
                {{"RBR", 2}, {"SIFRA", "    2"}, {"NAZIV", "Pekara"}},
                {{"RBR", 3}, {"SIFRA", "    3"}, {"NAZIV", "Apoteka"}}};
        ZuvTableConfig config;
        config.columns = {TableScreen::textColumn("SIFRA", 80), TableScreen::textColumn("NAZIV", 200)};
        config.searchKey = QStringLiteral("SIFRA");
        config.searchWidth = 5;
        // An empty key means no fallback column, and "pek" then finds nothing.
        config.searchFallbackKey = QString::fromLatin1(c.fallback);
        ZuvTableParams p;
        p.selectedIndex = 0;
        show(config, p);
        QTest::keyClicks(table, QString::fromUtf8(c.typed));
        EXPECT_EQ(table->selectedIndex(), c.selected) << c.typed << " / " << c.fallback;
        QTest::keyClick(table, Qt::Key_Home);
    }
}

// The counterpart of DownOnLastRowAppends: with neither allowInsert set here nor an onAdd
// callback, the selection stays on the last row.
TEST_F(TableKeys, DownOnLastRowStaysWithoutInsert)
{
    rows = numberedRows(3);
    ZuvTableParams p;
    p.selectedIndex = 2;
    show(standardConfig(), p);
    key(Qt::Key_Down);
    EXPECT_EQ(table->selectedIndex(), 2);
    EXPECT_FALSE(table->hasNewRow());
}

TEST_F(TableKeys, HeldInsertMakesOneRow)
{
    rows = numberedRows(2);
    ZuvTableConfig c = standardConfig();
    c.allowInsert = true;
    ZuvTableParams p;
    p.onAdd = [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); };
    show(c, p);
    // Only the press is sent, with no release, as when the key is kept down.
    QTest::sendKeyEvent(QTest::Press, table, Qt::Key_Insert, QString(), Qt::NoModifier);
    settle();
    // The repeats of a held key reach the cell editor, which leaves Insert to the text field.
    for (int i = 0; i < 3; ++i) {
        // Built by hand because the last argument marks it as an auto-repeat, which keyClick does
        // not offer.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(table, &repeat);
    }
    settle();
    // Two owner rows and one pending row; a repeat that was taken for a new Insert would raise the
    // count further.
    EXPECT_EQ(table->displayedCount(), 3);
}

// The same key has two meanings, chosen by whether the owner gave onMark: with it the selected
// index is reported, without it the space goes into the search prefix.
TEST_F(TableKeys, SpaceMarksWithOnMarkElseSearches)
{
    rows = {{{"RBR", 1}, {"NAZIV", "a"}}, {{"RBR", 2}, {"NAZIV", " b"}}};
    QList<int> marks;
    ZuvTableParams p;
    p.onMark = [&](int i) { marks.append(i); };
    show(standardConfig(), p);
    key(Qt::Key_Space);
    EXPECT_EQ(marks, QList<int>{0});
    ZuvTableParams plain;
    show(standardConfig(), plain);
    key(Qt::Key_Space);
    EXPECT_EQ(table->search().prefix(), " ");
}

TEST_F(TableKeys, TypedDigitsSearchTheNumberField)
{
    rows = numberedRows(30);
    ZuvTableConfig c = standardConfig();
    c.searchWidth = 5;
    show(c);
    type("12");
    EXPECT_EQ(table->selectedIndex(), 11);
    // Moving by key ends the search. Without that the next typing would continue the old prefix,
    // "12" becoming "122 ", and find no such number.
    key(Qt::Key_Down);
    EXPECT_EQ(table->search().prefix(), "");
    EXPECT_EQ(table->selectedIndex(), 12);
    // Finds number 2 at index 1, not 12 or 20, which also hold the digit.
    type("2 ");
    EXPECT_EQ(table->selectedIndex(), 1);
}

// Enter edits in the grid, while Shift+Enter leaves the edit to the owner and must not open the
// row as well. The first cell opened is column 1, not column 0.
TEST_F(TableKeys, EnterEditsRowAndShiftEnterAsksOwner)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    c.enterEditsRow = true;
    int ownerEdits = 0;
    ZuvTableParams p;
    // The counting is done in a plain lambda and the coroutine inside captures nothing, so the
    // task does not depend on a closure that may be gone when it runs.
    p.onEdit = [&ownerEdits] {
        ++ownerEdits;
        return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
    };
    show(c, p);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(ownerEdits, 1);
    EXPECT_FALSE(table->isRowEditing());
    key(Qt::Key_Return);
    EXPECT_TRUE(table->isRowEditing());
    EXPECT_EQ(table->editColumn(), 1);
}

// The owner gets the document number as the row holds it, surrounding spaces included.
TEST_F(TableKeys, CtrlEnterOpensDocument)
{
    rows = {{{"RBR", 1}, {"BRDOK", " 15 "}}};
    QStringList opened;
    ZuvTableParams p;
    p.onOpenDocument = [&](const QString& d) { opened.append(d); };
    show(standardConfig(), p);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened, QStringList{" 15 "});
}

TEST_F(TableKeys, EscapeInBrowseReachesTheScreen)
{
    rows = numberedRows(2);
    show(standardConfig());
    // Sent as an event of our own so that its accepted flag can be read afterwards. A key event
    // starts out accepted, so the grid has to ignore it explicitly to let it go on to its parents.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(table, &esc);
    EXPECT_FALSE(esc.isAccepted());
}

TEST_F(TableKeys, OwnerKeysComeBeforeGridKeys)
{
    rows = numberedRows(5);
    int ownerKeys = 0;
    ZuvTableParams p;
    // The answer has three states: true means the owner took the key and the grid leaves it alone,
    // no value means the grid handles it as usual. Ctrl+Home therefore leaves the selection on 3,
    // while Ctrl+End still moves it to 4.
    p.onKey = [&](QKeyEvent* e) -> std::optional<bool> {
        if (e->key() == Qt::Key_Home && (e->modifiers() & Qt::ControlModifier)) {
            ++ownerKeys;
            return true;
        }
        return std::nullopt;
    };
    p.selectedIndex = 3;
    show(standardConfig(), p);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ownerKeys, 1);
    EXPECT_EQ(table->selectedIndex(), 3);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->selectedIndex(), 4);
}

TEST_F(TableKeys, AltPRunsOwnerSearchOnPressOnly)
{
    rows = numberedRows(2);
    int searches = 0;
    ZuvTableParams p;
    p.onSearch = [&searches] {
        ++searches;
        return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
    };
    show(standardConfig(), p);
    key(Qt::Key_P, Qt::AltModifier);
    // An auto-repeat of the same key: it must not start a second search while the key is held
    // down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier, QStringLiteral("p"), true);
    QApplication::sendEvent(table, &repeat);
    EXPECT_EQ(searches, 1);
}

// The grid holds no pointer to the button but finds it in the window by its tooltip. Once the
// tooltip reads differently, the lookup finds nothing and zuvOpenTableMenu says so by returning
// false.
TEST_F(TableKeys, AltMOpensTheScreensMenuButton)
{
    rows = numberedRows(2);
    auto* button = new QToolButton(window);
    button->setToolTip("Meni (Alt+M)");
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&clicks] { ++clicks; });
    window->layout()->addWidget(button);
    show(standardConfig());
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    button->setToolTip("Drugo");
    EXPECT_FALSE(zuvOpenTableMenu(table));
}

TEST_F(TableKeys, AltMFocusesTheFirstEnabledEntryOfTheButtonsMenu)
{
    rows = numberedRows(2);
    auto* button = new QToolButton(window);
    button->setToolTip("Meni");
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    // A disabled entry and a separator come first, so simply taking the first action would not
    // land on Kartica.
    menu->addAction("Štampa")->setEnabled(false);
    menu->addSeparator();
    menu->addAction("Kartica");
    menu->addAction("Izvoz");
    button->setMenu(menu);
    window->layout()->addWidget(button);
    show(standardConfig());
    // The menu waits for its choice inside the key; it is looked at and closed from there.
    QString active;
    bool shown = false;
    // Has to be set up before the key is sent, because the key call returns only once the menu is
    // closed. The timer fires in the menu's own event loop, and without the close inside it the
    // test would hang.
    QTimer::singleShot(50, menu, [&] {
        shown = menu->isVisible();
        active = menu->activeAction() ? menu->activeAction()->text() : QStringLiteral("<none>");
        menu->close();
    });
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(shown);
    EXPECT_EQ(active, "Kartica");
}

// Here the button has no QMenu; its click handler opens a ZuvTableMenu itself, and Alt+M still has
// to put the focus on the first entry that can be chosen.
TEST_F(TableKeys, AltMFocusesTheFirstEnabledEntryOfTheScreensOwnMenu)
{
    rows = numberedRows(2);
    auto* button = new QToolButton(window);
    button->setToolTip("Meni (Alt+M)");
    // Becomes null if the menu is deleted, so the check further down does not touch a dead object.
    QPointer<ZuvTableMenu> opened;
    std::optional<QVariant> chosen;
    QObject::connect(button, &QToolButton::clicked, [&] {
        opened = new ZuvTableMenu(window);
        for (int i = 0; i < 3; ++i) {
            ZuvTableMenuItem::Options o;
            o.value = i;
            o.text = QStringLiteral("Stavka %1").arg(i + 1);
            o.order = i;
            // Entry 0 is disabled, so the focus has to land on value 1.
            o.enabled = i > 0;
            opened->addItem(o);
        }
        const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
        QPointer<ZuvTableMenu> menu = opened;
        // Passes the menu, the place and the result as parameters, not captures. Parameters are
        // copied into the coroutine's frame, while the lambda object itself is gone by the end of
        // this statement, long before exec gives an answer.
        [](QPointer<ZuvTableMenu> m, QPoint where, std::optional<QVariant>* out) -> QCoro::Task<void> {
            *out = co_await m->exec(where);
        }(menu, at, &chosen);
    });
    window->layout()->addWidget(button);
    show(standardConfig());
    key(Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(opened && opened->isVisible());
    auto* item = qobject_cast<ZuvTableMenuItem*>(focus());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->options().value.toInt(), 1);
    // Enter picks the focused entry, which resumes the waiting coroutine and fills in the choice.
    key(Qt::Key_Return);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toInt(), 1);
}

// F3 outside editing stores the selected row as an explicit choice. Index 1 counts from zero, so
// it is the row named "red 2".
TEST_F(TableKeys, F3InBrowseRemembersTheRow)
{
    rows = numberedRows(3);
    ZuvTableParams p;
    p.selectedIndex = 1;
    show(standardConfig(), p);
    key(Qt::Key_F3);
    EXPECT_TRUE(table->memory().isExplicit());
    EXPECT_EQ(table->memory().row()->value("NAZIV").toString(), "red 2");
}

// The state is read from a dynamic property of the window at each call, so a change shows at once
// with no signal to the grid. A property that was never set counts as the grid being visible.
TEST_F(TableLayout, ReportShownAsPdfHidesTheGrid)
{
    rows = numberedRows(3);
    show(standardConfig());
    EXPECT_FALSE(table->isReportShownAsPdf());
    window->setProperty("zuvReportResultVisible", false);
    EXPECT_TRUE(table->isReportShownAsPdf());
    window->setProperty("zuvReportResultVisible", true);
    EXPECT_FALSE(table->isReportShownAsPdf());
}

TEST_F(TableKeys, ReportModalFocusSwallowsEveryKey)
{
    rows = numberedRows(5);
    show(standardConfig());
    int restores = 0;
    // reportFocus is static and shared by the grids, not part of this table. While tableBlocked
    // answers true, a key moves nothing and only asks for the focus to go back to the modal.
    ZuvTable::reportFocus().tableBlocked = [](const QWidget*) { return true; };
    ZuvTable::reportFocus().restoreModal = [&restores] { ++restores; };
    key(Qt::Key_Down);
    key(Qt::Key_End);
    // Reset before the checks: left in place, the hooks would block later tests and would refer to
    // a local counter that no longer exists.
    ZuvTable::reportFocus() = {};
    EXPECT_EQ(restores, 2);
    EXPECT_EQ(table->selectedIndex(), 0);
}

// The strip beside the header is filled by a corner piece as high as the header, and the scroll
// gutter starts right below it, level with the first row.
TEST_F(TableLayout, HeaderAlignedGutterStartsBelowHeader)
{
    rows = numberedRows(50);
    ZuvTableParams p;
    p.headerAlignedScrollbar = true;
    p.showFooter = true;
    show(standardConfig(), p);
    auto* corner = table->findChild<QWidget*>("table-scroll-header");
    ASSERT_TRUE(corner);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->height(), table->headerHeight());
    auto* gutter = table->findChild<QWidget*>("parameter-scroll-gutter");
    ASSERT_TRUE(gutter);
    // The gutter is placed in the table's coordinates, so the viewport's own offset has to be
    // added to the header height.
    EXPECT_EQ(gutter->y(), table->viewport()->y() + table->headerHeight());
}

class TablePointer : public TableScreen
{};

// A plain click marks nothing but sets the anchor. Shift+click on row 7 then reports rows 3 to 7
// in one call, five rows with numbers 4 to 8, and does not go through onMark. Ctrl+click reports
// its single row through onMark.
TEST_F(TablePointer, ShiftClickMarksRangeFromAnchor)
{
    rows = numberedRows(10);
    QList<int> marks;
    QList<QList<ZuvTableRow>> ranges;
    ZuvTableParams p;
    p.onMark = [&](int i) { marks.append(i); };
    p.onMarkRange = [&](const QList<ZuvTableRow>& r) { ranges.append(r); };
    show(standardConfig(), p);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(3, 1).center());
    settle();
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_TRUE(ranges.isEmpty());
    EXPECT_EQ(table->selectedIndex(), 3);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, table->cellRect(7, 1).center());
    settle();
    ASSERT_EQ(ranges.size(), 1);
    ASSERT_EQ(ranges[0].size(), 5);
    EXPECT_EQ(ranges[0].first().value("RBR").toInt(), 4);
    EXPECT_EQ(ranges[0].last().value("RBR").toInt(), 8);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, table->cellRect(5, 1).center());
    settle();
    EXPECT_EQ(marks, QList<int>{5});
}

TEST_F(TablePointer, ColumnTapCallsItAndRowTapElsewhere)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    QStringList taps;
    // A column's own tap handler takes the place of onRowTap for that column: the first click
    // gives only "iznos:2", with no "red:2" beside it.
    c.columns[2].onTap = [&](const ZuvTableRow& r) { taps.append("iznos:" + r.value("RBR").toString()); };
    ZuvTableParams p;
    p.onRowTap = [&](const ZuvTableRow& r) { taps.append("red:" + r.value("RBR").toString()); };
    show(c, p);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, 2).center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(2, 1).center());
    settle();
    EXPECT_EQ(taps, (QStringList{"iznos:2", "red:3"}));
}

TEST_F(TablePointer, EmptyGridDrawsLinesOnlyWithoutRows)
{
    ZuvTableConfig c = standardConfig();
    c.rowHeight = 30;
    ZuvTableParams p;
    p.emptyGrid = true;
    show(c, p);
    // Looks at one pixel on the border below the third row. With no rows only an empty grid line
    // can be there; with one row the place is still far below it, so it has to show the plain
    // background.
    auto lineAt = [&] {
        QImage image(table->viewport()->size(), QImage::Format_ARGB32);
        table->viewport()->render(&image);
        const int y = table->headerHeight() + 3 * table->rowHeight();
        const QColor background = ZuvTableAppearance::current().tableColor("background");
        return image.pixelColor(table->width() / 2, y) != background;
    };
    EXPECT_TRUE(lineAt());
    rows = numberedRows(1);
    reload();
    settle();
    EXPECT_FALSE(lineAt());
}

// The displayed count goes 3, 4 with the pending row, 3 again after Escape and 2 after the delete.
TEST_F(TablePointer, ActionBarAddsAndDeletesRowsByTheSetsIcons)
{
    ZuvTableConfig c = standardConfig();
    c.allowInsert = true;
    c.allowDelete = true;
    withDelete = true;
    rows = numberedRows(3);
    ZuvTableParams p;
    p.showActions = true;
    p.onAdd = [] { return []() -> QCoro::Task<void> { co_return; }(); };
    show(c, p);
    auto* add = table->findChild<QToolButton*>(QStringLiteral("zuv-table-add"));
    auto* remove = table->findChild<QToolButton*>(QStringLiteral("zuv-table-delete"));
    ASSERT_TRUE(add && remove);
    // Waited for, since the buttons' visibility and icons are checked on what is shown, not just
    // on their being there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->isVisible() && remove->isVisible(); }));
    zuv::test::saveScreenshot(window, QStringLiteral("table_action_bar"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Dodaj red"));
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Obriši red"));
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_TRUE(zuv::test::showsIcon(add, ZuvIcon::Add));
    EXPECT_TRUE(zuv::test::showsIcon(remove, ZuvIcon::Delete));
    EXPECT_TRUE(zuv::test::paintsItsIcon(add));
    EXPECT_TRUE(zuv::test::paintsItsIcon(remove));

    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasNewRow(); }));
    EXPECT_EQ(table->displayedCount(), 4);
    // While the new row is open neither button starts another operation.
    EXPECT_FALSE(add->isEnabled());
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->hasNewRow(); }));

    answers = {true};
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletes.size() == 1; }));
    EXPECT_EQ(table->displayedCount(), 2);
}

// Both bars are the grid's own: a thumb of the set thickness (8 unless set) in a strip 4 wider,
// without the toolkit's arrows; a press beside the thumb pages the rows sideways.
TEST_F(TableLayout, TheBarsAreThinWithoutArrowsAndAPressBesideTheThumbPages)
{
    const struct
    {
        const char* name;
        std::optional<int> thickness;
        int strip;
    } cases[] = {{"default", std::nullopt, 12}, {"six", 6, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The columns ask for 1200 and there are forty rows, so both bars are needed at once.
        ZuvTableConfig config;
        config.columns = {textColumn("A", 300), textColumn("B", 300), textColumn("C", 600)};
        config.numberKey = "X";
        config.gutterWidth = 0;
        config.scrollbarThickness = c.thickness;
        rows = numberedRows(40);
        show(config);
        QScrollBar* sideways = table->horizontalScrollBar();
        QScrollBar* down = table->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible() && down->isVisible(); }, 5000));
        EXPECT_EQ(sideways->height(), c.strip);
        EXPECT_EQ(down->width(), c.strip);
        const int stripTop = sideways->mapTo(table, QPoint()).y();
        // QRect's bottom is the last row of pixels inside it, hence the + 1 to get the first one
        // below.
        EXPECT_EQ(table->viewport()->geometry().bottom() + 1, stripTop) << "the rows end where the strip starts";
        EXPECT_EQ(stripTop + sideways->height(), table->height());
        // The pixel checks expect the thumb at the left end, and the click below counts its page
        // from 0.
        sideways->setValue(0);
        // The thumb at the start is dark; the far end, where an arrow would stand, only the faint track.
        const QImage bar = sideways->grab().toImage();
        const int middle = bar.height() / 2;
        EXPECT_LT(qGray(bar.pixel(20, middle)), 200) << "the thumb";
        EXPECT_GT(qGray(bar.pixel(bar.width() - 6, middle)), 200) << "no arrow at the end";
        EXPECT_GT(qGray(bar.pixel(20, 0)), 200) << "the thumb keeps 2 off the strip's edge";
        zuv::test::saveScreenshot(window, QStringLiteral("table_thin_bars_") + QString::fromLatin1(c.name));
        // Four pixels from the right end is bare track. Such a press moves the rows by one page
        // step, or to the maximum if that is nearer, and does not jump to the place pressed.
        QTest::mouseClick(sideways, Qt::LeftButton, {}, QPoint(sideways->width() - 4, middle));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->value() == qMin(sideways->maximum(), sideways->pageStep()); }, 5000))
            << sideways->value();
    }
}

// Beside the gutter the sideways bar ends where the rows end: scrolled to the far end, its thumb
// stops at the grid's right edge and nothing of it is drawn under the gutter.
TEST_F(TableLayout, TheSidewaysBarEndsWithTheRowsBesideTheGutter)
{
    ZuvTableConfig config;
    config.columns = {textColumn("A", 300), textColumn("B", 300), textColumn("C", 600)};
    config.numberKey = "X";
    config.gutterWidth = 18;
    rows = numberedRows(40);
    show(config);
    QScrollBar* sideways = table->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible() && sideways->maximum() > 0; }, 5000));
    const QRect rowsAt = table->viewport()->geometry();
    const QRect barAt(sideways->mapTo(table, QPoint()), sideways->size());
    EXPECT_EQ(barAt.left(), rowsAt.left());
    EXPECT_EQ(barAt.right(), rowsAt.right()) << "the bar runs on under the gutter";
    sideways->setValue(sideways->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->value() == sideways->maximum(); }, 5000));
    const QImage face = table->grab().toImage();
    // A grabbed image is in device pixels while the geometry is in logical ones: at a ratio of 2
    // an 818 wide table gives an image 1636 wide. The positions below are multiplied by this
    // factor.
    const double scale = face.width() / double(table->width());
    const int y = int((barAt.top() + barAt.height() / 2) * scale);
    EXPECT_LT(qGray(face.pixel(int((rowsAt.right() - 6) * scale), y)), 200) << "the thumb at the rows' end";
    // Half the gutter's width past the rows is the middle of the gutter, where a bar that ran on
    // too far would be drawn.
    EXPECT_GT(qGray(face.pixel(int((rowsAt.right() + config.gutterWidth / 2) * scale), y)), 200) << "no thumb under the gutter";
    zuv::test::saveScreenshot(window, QStringLiteral("table_sideways_bar_beside_gutter"));
}

// Asked to, the columns keep their widths in a wide grid, and the header and the totals end with
// the last column; the rest is the grid's ground.
TEST_F(TableLayout, ColumnsKeepTheirWidthsWhenAskedAndTheBandsEndWithThem)
{
    ZuvTableConfig c;
    c.columns = {textColumn("A", 100), textColumn("B", 100), numberColumn("C", 200)};
    c.numberKey = "X";
    // Turns off the sharing of spare width: the columns stay at 400 in all and the rest of the
    // grid stays empty.
    c.keepColumnWidths = true;
    rows = numberedRows(3);
    ZuvTableParams p;
    p.showFooter = true;
    show(c, p);
    EXPECT_EQ(table->columnWidths(), (QList<double>{100, 100, 200}));
    const QImage face = table->viewport()->grab().toImage();
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const int headerY = table->headerHeight() / 2;
    const int footerY = table->viewport()->height() - 16;
    // At x = 250 the pixel lies inside column C, which runs from 200 to 400, and away from its
    // middle at 300, where a centred title is drawn. At x = 600 it is well past the last column.
    EXPECT_EQ(face.pixelColor(250, headerY).rgb(), a.tableColor(QStringLiteral("header")).rgb());
    EXPECT_EQ(face.pixelColor(250, footerY).rgb(), a.tableColor(QStringLiteral("footer")).rgb());
    EXPECT_EQ(face.pixelColor(600, headerY).rgb(), a.tableColor(QStringLiteral("background")).rgb()) << "no header past the columns";
    EXPECT_EQ(face.pixelColor(600, footerY).rgb(), a.tableColor(QStringLiteral("background")).rgb()) << "no totals past the columns";
    zuv::test::saveScreenshot(window, QStringLiteral("table_kept_widths"));
    // Now the room is less than the 400 of the columns. They keep their widths here too, so the
    // sideways bar has to come up.
    window->resize(318, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->horizontalScrollBar()->isVisible(); }, 5000)) << "too narrow, they scroll";
    EXPECT_EQ(table->columnWidths(), (QList<double>{100, 100, 200}));
}

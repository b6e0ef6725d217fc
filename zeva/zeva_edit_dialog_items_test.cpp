// The note editor's goods items and its keyboard: the item menu, quantities, units, the code-list
// pickers, the tabs by Ctrl keys and a note sent by keys.

#include "zeva/zeva_edit_dialog_test_fixture.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_editor_goods_tab.h"

#include <QHelpEvent>
#include <QToolTip>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;
using zuv::zeva_editor_test::ZevaEditorTest;

// The goods tab as the operator reads it: the item count and each row's number.
struct GoodsView
{
    // The view keeps this borrowed pointer and no copy of the table, so one view made at the start
    // of a test reads the current rows after each insert or deletion.
    ZevaEditor* e;
    QString count() const { return e->goodsCountLabel()->text(); }
    // The numbers are read from the lead table and the codes from goods(). Comparing both after a
    // change shows that the two tables still hold the same rows in the same order.
    QStringList numbers() const
    {
        QStringList n;
        for (int r = 0; r < e->goodsLead()->rowCount(); ++r)
            n.append(e->goodsLead()->item(r, ZevaEditor::kRbrColumn)->text());
        return n;
    }
    QStringList codes() const
    {
        QStringList c;
        for (int r = 0; r < e->goods()->rowCount(); ++r)
            c.append(e->goodsText(r, QStringLiteral("sifra")));
        return c;
    }
};

// Opens a row's item menu with a click and picks the entry `downs` presses down.
void pickFromItemMenu(ZevaEditor* e, int row, int downs, const QString& screenshot = {})
{
    // A failed ASSERT in this helper returns from the helper, not from the calling test. The
    // caller's own checks of the rows still run afterwards.
    QToolButton* button = e->goodsMenuButton(row);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Akcije za stavku"));
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    // The popup is polled for, and menu is assigned inside the lambda, so it points to the visible
    // menu once the wait has succeeded.
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text());
    // The order of the entries gives `downs` its meaning: one press lands on "Umetni stavku", two
    // on "Obriši stavku". A new entry at the top would shift what the callers pick.
    EXPECT_EQ(entries, (QStringList{"Umetni stavku", "Obriši stavku"}));
    // A popup is a window of its own in Qt, so a picture of the editor's window does not contain
    // it and the menu gets a second one.
    if (!screenshot.isEmpty()) {
        test::saveScreenshot(e->window(), screenshot);
        test::saveScreenshot(menu, screenshot + QStringLiteral("_menu"));
    }
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // Waiting for the menu to close keeps the next call from finding this same popup through
    // activePopupWidget().
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
}

TEST_F(ZevaEditorTest, TheItemMenuInsertsBeforeARowAndDeletesItAtOnce)
{
    ZevaEditor* e = open();
    // Index 4 is the goods tab. It has to be the current one before the buttons in its rows can
    // take real clicks.
    e->tabs()->setCurrentIndex(4);
    const GoodsView view{e};
    // A new note opens with one blank item, which the test fills as "A" below instead of adding a
    // first row.
    ASSERT_EQ(e->goods()->rowCount(), 1);
    EXPECT_EQ(view.count(), QStringLiteral("Stavki: 1"));
    EXPECT_EQ(e->goodsLead()->horizontalHeaderItem(0)->text(), QStringLiteral("Akcija"));
    EXPECT_EQ(e->goodsLead()->horizontalHeaderItem(1)->text(), QStringLiteral("Rbr"));
    EXPECT_EQ(e->goodsLead()->horizontalHeaderItem(2)->text(), QStringLiteral("Izbor"));
    e->setGoodsText(0, QStringLiteral("sifra"), QStringLiteral("A"));
    e->addGoodsRow(QStringLiteral("B"), QStringLiteral("Drugi"), QStringLiteral("kom"), QStringLiteral("1"));
    ASSERT_EQ(view.codes(), (QStringList{"A", "B"}));

    // "Umetni stavku" on row 1: an empty item in row 1, the former first item in row 2.
    pickFromItemMenu(e, 0, 1, QStringLiteral("zeva_editor_goods_item_menu"));
    EXPECT_EQ(view.codes(), (QStringList{"", "A", "B"}));
    EXPECT_EQ(view.numbers(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(view.count(), QStringLiteral("Stavki: 3"));
    // textAlignment() may carry a vertical flag as well, so the value is masked before it is
    // compared.
    EXPECT_EQ(e->goodsLead()->item(1, ZevaEditor::kRbrColumn)->textAlignment() & Qt::AlignRight, Qt::AlignRight);
    // The new row has its own menu, choice and quantity buttons.
    EXPECT_TRUE(e->goodsChooseButton(0));
    // The cell buttons and fields belong to a row, so an inserted row has to get its own set. An
    // item with texts alone could not be edited by mouse.
    EXPECT_TRUE(e->kolicinaField(0));

    // "Obriši stavku" removes the row at once, without a question.
    m_questions.clear();
    // Since the insert, row index 1 holds "A". Deleting it leaves the blank item and "B", and the
    // numbers close up to 1 and 2.
    pickFromItemMenu(e, 1, 2);
    EXPECT_EQ(view.codes(), (QStringList{"", "B"}));
    EXPECT_EQ(view.numbers(), (QStringList{"1", "2"}));
    EXPECT_TRUE(m_questions.isEmpty());
    // The later row goes first: after it is deleted, index 0 still names the remaining row. In the
    // opposite order the second call would ask for a row that no longer exists.
    pickFromItemMenu(e, 1, 2);
    pickFromItemMenu(e, 0, 2);
    EXPECT_EQ(e->goods()->rowCount(), 0);
    EXPECT_EQ(view.count(), QStringLiteral("Stavki: 0"));
    // Goods without a single row count as blank too, not just a list with one empty item.
    EXPECT_TRUE(e->goodsBlank());
    EXPECT_TRUE(m_questions.isEmpty());

    // "Dodaj praznu stavku" appends an empty item; the menu key opens the current row's menu.
    QPushButton* addEmpty = zeva::test::buttonWithText(e, QStringLiteral("Dodaj praznu stavku"));
    ASSERT_TRUE(addEmpty);
    QTest::mouseClick(addEmpty, Qt::LeftButton);
    QTest::mouseClick(addEmpty, Qt::LeftButton);
    EXPECT_EQ(view.count(), QStringLiteral("Stavki: 2"));
    e->setGoodsText(1, QStringLiteral("sifra"), QStringLiteral("C"));
    e->goods()->setFocus();
    // The menu key acts on the current row, so the current cell is set to row index 1 before the
    // event is sent.
    e->goods()->setCurrentCell(1, 0);
    const QPoint at = e->goods()->visualRect(e->goods()->currentIndex()).center();
    // The event is built by hand with the Keyboard reason. It carries the centre of the current
    // cell twice, in viewport and in screen coordinates, as a real menu key press would.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, e->goods()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(e->goods()->viewport(), &menuKey);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    // One press down picks the insert. The codes were "" and "C", and an empty item in front of
    // row index 1 makes them "", "", "C".
    EXPECT_EQ(view.codes(), (QStringList{"", "", "C"}));
}

TEST_F(ZevaEditorTest, TheQuantityButtonsStepByOneAndAskBeforeTheItemGoes)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    QStringList asked;
    bool answer = false;
    // The hook takes the place of the question dialog. It captures asked and answer by reference,
    // so setting answer later in the test decides what the next question returns.
    ZevaEditor::dialogs().confirm = [&](QWidget*, QString title, QString text) -> QCoro::Task<bool> {
        // Title and text are joined with a bar, so that one string comparison covers both.
        asked.append(title + u'|' + text);
        co_return answer;
    };
    EXPECT_EQ(e->kolicinaButton(0, -1)->toolTip(), QStringLiteral("Smanji količinu za 1"));
    EXPECT_EQ(e->kolicinaButton(0, 1)->toolTip(), QStringLiteral("Povećaj količinu za 1"));
    // Both under the marks of the icon set, none a bare character.
    for (auto [delta, mark] : {std::pair{-1, ZuvIcon::Remove}, std::pair{1, ZuvIcon::Add}}) {
        QAbstractButton* step = e->kolicinaButton(0, delta);
        EXPECT_TRUE(step->text().isEmpty()) << delta;
        // QIcon has no comparison of its own. Both icons are drawn at the button's icon size and
        // the resulting images are compared.
        const QSize size = step->iconSize();
        EXPECT_TRUE(!step->icon().isNull() && step->icon().pixmap(size).toImage() == zuvIcon(mark).pixmap(size).toImage()) << delta;
    }
    struct Case
    {
        const char* before;
        int delta;
        const char* after;
    };
    // A comma is read as the decimal sign and the result is written with a dot: "2,5" plus 1 gives
    // "3.5". Text that is no number, and empty text, count as 0, so "+" makes them "1". The one
    // step down, from 3 to 2, stays above 0 and so needs no question.
    const Case steps[] = {{"2,5", 1, "3.5"}, {"0,1", 1, "1.1"}, {"abc", 1, "1"}, {"", 1, "1"}, {"3", -1, "2"}, {"0.25", 1, "1.25"}, {"7", 1, "8"}};
    for (const Case& c : steps) {
        // The quantity is written to the item, not typed into the field. The next check therefore
        // shows that the field follows its item without any key or click.
        e->setGoodsText(0, QStringLiteral("kolicina"), QString::fromUtf8(c.before));
        EXPECT_EQ(e->kolicinaField(0)->text(), QString::fromUtf8(c.before)) << "the field shows the item's quantity";
        QTest::mouseClick(e->kolicinaButton(0, c.delta), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return e->kolicinaField(0)->text() == QString::fromUtf8(c.after); })) << c.before;
        // The field and the item's own text must agree after the step, since the note is made from
        // the item and the operator reads the field.
        EXPECT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QString::fromUtf8(c.after)) << c.before;
    }
    // No step above ended at 0 or below, so the question must not have come up even once.
    EXPECT_TRUE(asked.isEmpty());

    // At 0 or below the question comes; "Ne" keeps the quantity, "Da" removes the item.
    e->setGoodsText(0, QStringLiteral("sifra"), QStringLiteral("A"));
    e->addGoodsRow(QStringLiteral("B"), QStringLiteral("Drugi"), QStringLiteral("kom"), QStringLiteral("1"));
    // 1 minus 1 is 0, which brings the question. answer is still false, which stands for "Ne".
    QTest::mouseClick(e->kolicinaButton(1, -1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    // The question names the item by its number in the list, which starts at 1, so row index 1 is
    // item 2.
    EXPECT_EQ(asked[0], QStringLiteral("Brisanje stavke|Količina je nula. Da li želite da obrišete stavku 2?"));
    // The quantity is still "1" and not "0": the step is written only after the answer, so a
    // refusal leaves nothing to undo.
    EXPECT_EQ(e->goodsText(1, QStringLiteral("kolicina")), QStringLiteral("1"));
    EXPECT_EQ(e->goods()->rowCount(), 2);
    // "x" counts as 0, so a step down would give -1. This covers the case below zero, where the
    // step from 1 covered zero itself.
    e->setGoodsText(1, QStringLiteral("kolicina"), QStringLiteral("x"));
    // The hook reads answer when it is called, so it has to be set before the click.
    answer = true;
    QTest::mouseClick(e->kolicinaButton(1, -1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return e->goods()->rowCount() == 1; }));
    EXPECT_EQ(asked.size(), 2) << "an unreadable quantity and \"−\" asks too";
    EXPECT_EQ(e->goodsCountLabel()->text(), QStringLiteral("Stavki: 1"));

    // Enter in the field: the focus moves on; exactly 0 asks once, an empty field asks nothing.
    asked.clear();
    answer = false;
    QLineEdit* field = e->kolicinaField(0);
    field->setFocus();
    field->selectAll();
    // "0,000" is zero in another spelling, with a comma and trailing zeros. It has to be
    // recognised by its value and not by comparing it with "0".
    QTest::keyClicks(field, QStringLiteral("0,000"));
    EXPECT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QStringLiteral("0,000")) << "typing goes into the item";
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    EXPECT_FALSE(field->hasFocus());
    // The step after the quantity is the barcode cell, and the focus goes there even though the
    // question was answered with "Ne".
    EXPECT_EQ(e->goods()->currentColumn(), e->goodsColumn(QStringLiteral("barkod")));
    EXPECT_EQ(e->goods()->rowCount(), 1);
    field->setFocus();
    field->selectAll();
    // With the whole text selected, one Backspace empties the field.
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QString());
    // An empty text has the value 0 as well, yet Enter on it must not ask. The field has to tell
    // "nothing entered" from an entered zero, which the value alone cannot show.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(50); // a fixed time on purpose: no second question may come within it
    EXPECT_EQ(asked.size(), 1);
    field->setFocus();
    // The field is empty at this point, so the digit needs no selectAll() before it.
    QTest::keyClicks(field, QStringLiteral("0"));
    answer = true;
    QTest::keyClick(field, Qt::Key_Return);
    // field was taken for this row and is not used again once the row is gone.
    ASSERT_TRUE(waitUntil([&] { return e->goods()->rowCount() == 0; }));
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(ZevaEditorTest, TheDeletionQuestionIsTheRealDialogAndDaRemovesTheItem)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    // With the hook cleared the editor shows its own ZuvConfirmDialog, and the rest of the test
    // works that dialog on screen.
    ZevaEditor::dialogs().confirm = {};
    e->setGoodsText(0, QStringLiteral("sifra"), QStringLiteral("A"));
    e->setGoodsText(0, QStringLiteral("kolicina"), QStringLiteral("1"));
    QTest::mouseClick(e->kolicinaButton(0, -1), Qt::LeftButton);
    ZuvConfirmDialog* dialog = nullptr;
    // The dialog may sit under any top-level widget, so each is searched. A hidden dialog does not
    // count, which lets the same lambda serve at the end to see that the question has gone.
    const auto findDialog = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = top->findChild<ZuvConfirmDialog*>(); d && d->isVisible())
                return d;
        }
        // The return type is deduced from the return statements, and a bare nullptr would not
        // match the pointer returned above.
        return static_cast<ZuvConfirmDialog*>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return (dialog = findDialog()) != nullptr; }));
    const auto* text = dialog->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Količina je nula. Da li želite da obrišete stavku 1?"));
    // The texts are gathered without regard to order, so the check does not depend on which button
    // comes first.
    QStringList buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        buttons.append(b->text());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Ne")) && buttons.contains(QStringLiteral("Da"))) << buttons.join(u',').toStdString();
    // Enter answers once "Da" holds the focus, as the operator sees it.
    ASSERT_TRUE(waitUntil([] {
        const auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused && focused->text() == u"Da";
    }));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_delete_question"));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return e->goods()->rowCount() == 0; }));
    // The row and the dialog can go at different moments, so the closing gets a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return !findDialog(); }));
}

TEST_F(ZevaEditorTest, EachRowsChoiceButtonFillsThatRow)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    e->setGoodsText(0, QStringLiteral("sifra"), QStringLiteral("A"));
    // The two added rows are the two cases of the rule: a quantity of 5 has to survive the choice
    // of an article, and a quantity of 0 has to become 1.
    e->addGoodsRow(QStringLiteral("B"), QStringLiteral("Drugi"), QStringLiteral("kom"), QStringLiteral("5"));
    e->addGoodsRow(QStringLiteral("C"), QStringLiteral("Treći"), QStringLiteral("kom"), QStringLiteral("0"));
    // The hook answers at once with a fixed article in place of the picker. The unit is in
    // capitals on purpose, so that its conversion to "kg" can be seen.
    ZevaEditor::dialogs().pickRoba = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        const QVariantMap row{{"sifra", "1001"}, {"naziv", "Brašno T-400"}, {"jm", "KG"}};
        co_return row;
    };
    const int rows = e->goods()->rowCount();
    ASSERT_GE(rows, 3);
    // With three rows this is index 1, the item "B". A row in the middle shows that the button
    // fills its own row and not the first or the last.
    QToolButton* choose = e->goodsChooseButton(rows - 2);
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->toolTip(), QStringLiteral("Odaberi robu"));
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return e->goodsText(rows - 2, QStringLiteral("sifra")) == u"1001"; }));
    EXPECT_EQ(e->goodsText(rows - 2, QStringLiteral("kolicina")), QStringLiteral("5")) << "a quantity of 5 stays";
    EXPECT_EQ(e->goodsText(rows - 2, QStringLiteral("jm")), QStringLiteral("kg"));
    QTest::mouseClick(e->goodsChooseButton(rows - 1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return e->goodsText(rows - 1, QStringLiteral("sifra")) == u"1001"; }));
    EXPECT_EQ(e->goodsText(rows - 1, QStringLiteral("kolicina")), QStringLiteral("1")) << "a quantity of 0 becomes 1";
    // The quantity was changed by the program and not by typing, so the field is checked besides
    // the item.
    EXPECT_EQ(e->kolicinaField(rows - 1)->text(), QStringLiteral("1"));
    // This differs from chooseRoba() without a row, which adds an item when no blank one is there
    // to take the article.
    EXPECT_EQ(e->goods()->rowCount(), rows) << "a row's choice adds no row";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_rows"));
}

TEST(ZevaEditorQuantity, QuantitiesReadWithACommaAndWriteWithoutTrailingZeros)
{
    // Blanks at the ends are ignored and a minus sign is kept. "1,2,3" is no number and gives 0,
    // just as "abc" and the empty text do, so a result of 0 does not tell whether a zero was
    // really entered.
    const std::pair<const char*, double> reads[] = {{" 2,5 ", 2.5}, {"0.25", 0.25}, {"", 0}, {"abc", 0}, {"1,2,3", 0}, {"-1", -1}};
    for (const auto& [text, value] : reads)
        EXPECT_DOUBLE_EQ(ZevaEditor::kolicinaValue(QString::fromUtf8(text)), value) << text;
    // Six decimals are kept, as in 2.123456, while the seventh in 12.0000001 is rounded away and
    // leaves "12". The decimal sign written is a dot.
    const std::pair<double, const char*> writes[] = {{3.0, "3"}, {0.25, "0.25"}, {3.5, "3.5"}, {1.1, "1.1"}, {12.0000001, "12"}, {2.123456, "2.123456"}};
    for (const auto& [value, text] : writes)
        EXPECT_EQ(ZevaEditor::formatKolicina(value), QString::fromUtf8(text)) << value;
}

// F2 on an item's unit offers the units an e-dispatch note can carry; the chosen one stands in
// the cell as its SEF code.
TEST_F(ZevaEditorTest, F2OnAnItemsUnitOffersTheDispatchUnits)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    QTableWidget* goods = e->goods();
    goods->setFocus();
    // F2 depends on the current column: here it opens the units, while on the article's name it
    // opens the article list.
    goods->setCurrentCell(0, e->goodsColumn(QStringLiteral("jm")));
    SefUnitField* unit = e->unitField(0);
    ASSERT_TRUE(unit);
    // F2 on the cell, then a typed unit a note cannot carry: Enter offers the dispatch units
    // instead of going on.
    const std::tuple<const char*, const char*, const char*> picks[] = {{"", "Kubni", "MTQ"}, {"xyz", "Kilogram", "KGM"}};
    for (const auto& [typed, search, code] : picks) {
        if (*typed) {
            // In the second round the picker of the first may still be closing. Until it is gone
            // and the field is enabled again, typed letters would not reach the field.
            ASSERT_TRUE(waitUntil([&] { return !ZuvDialogSurface::topmost(m_window.get()) && unit->lineEdit()->isEnabled(); }));
            unit->lineEdit()->setFocus();
            unit->lineEdit()->selectAll();
            QTest::keyClicks(unit->lineEdit(), QString::fromLatin1(typed));
            // The text stands in the cell as typed even though no note can carry it. It is Enter
            // that brings up the choice.
            EXPECT_EQ(e->goodsText(0, QStringLiteral("jm")), QString::fromLatin1(typed));
            QTest::keyClick(unit->lineEdit(), Qt::Key_Return);
        } else {
            QTest::keyClick(goods, Qt::Key_F2);
        }
        SefUnitPickerDialog* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
            // Finding the picker is not enough, because its rows may come later. The wait also
            // asks for at least one visible row, and it keeps the pointer for the steps below.
            return surface && (picker = surface->findChild<SefUnitPickerDialog*>()) && picker->visibleCount() > 0;
        })) << code << m_messages.join(u'\n').toStdString();
        QTest::keyClicks(picker->searchField(), QString::fromLatin1(search));
        // Enter in the grid is to take the first match, so the wait lasts until the expected code
        // stands in row 0. Pressing it earlier could take a unit from the list before it was
        // narrowed.
        ASSERT_TRUE(waitUntil([&] { return picker->visibleCount() >= 1 && picker->visibleRow(0).code == QLatin1StringView(code); }));
        picker->grid()->setFocus();
        QTest::keyClick(picker->grid(), Qt::Key_Return);
        const QString shown = QString::fromLatin1(code);
        ASSERT_TRUE(waitUntil([&] { return e->goodsText(0, QStringLiteral("jm")) == shown; })) << e->goodsText(0, QStringLiteral("jm")).toStdString();
        EXPECT_EQ(unit->lineEdit()->text(), shown);
    }
    // The second choice has replaced "MTQ" of the first round, so a cell that already holds a code
    // can be changed again.
    EXPECT_EQ(e->goodsText(0, QStringLiteral("jm")), QStringLiteral("KGM"));
    EXPECT_EQ(e->goodsText(0, QStringLiteral("sifra")), QString()) << "the article stays as it was";
}

// The editor's tabs change by Ctrl+PgDn, Ctrl+Tab, Ctrl+PgUp and Ctrl+Shift+Tab from any field,
// the goods list too, and the keyboard lands in the tab shown.
TEST_F(ZevaEditorTest, TheTabsChangeByCtrlKeysFromAnyField)
{
    ZevaEditor* e = open();
    QTabWidget* tabs = e->tabs();
    e->field(QStringLiteral("broj_otpremnice"))->setFocus();
    // The focus has to lie inside the page now shown. A focus left behind on the previous page, or
    // on the tab bar, does not pass.
    const auto focusedIn = [tabs] {
        QWidget* f = QApplication::focusWidget();
        return f && tabs->currentWidget()->isAncestorOf(f);
    };
    // The steps build on one another, from tab 0 to 1, 2, 1 and 0. The last one goes back from the
    // first tab and comes round to index 4. Qt reports Shift+Tab as Key_Backtab, hence that key
    // together with the Shift modifier.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, int> steps[] = {{Qt::Key_PageDown, Qt::ControlModifier, 1},
                                                                     {Qt::Key_Tab, Qt::ControlModifier, 2},
                                                                     {Qt::Key_PageUp, Qt::ControlModifier, 1},
                                                                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
                                                                     {Qt::Key_PageUp, Qt::ControlModifier, 4}};
    for (const auto& [key, modifiers, tab] : steps) {
        ASSERT_TRUE(QApplication::focusWidget());
        // The key goes to whatever holds the focus after the previous step, so the keys are tried
        // from a different tab each time.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(tabs->currentIndex(), tab) << key;
        EXPECT_TRUE(focusedIn()) << key;
    }
    // The last step left the goods tab open, so the list can take the focus without another change
    // of tab.
    e->goods()->setFocus();
    e->goods()->setCurrentCell(0, 0);
    // A table uses Page Down itself to move through its rows, so this shows that the combination
    // with Ctrl still reaches the tabs. From index 4 it comes round to 0.
    QTest::keyClick(e->goods(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

// A new note by keys alone in its real dialog: the keyboard starts in the editor, Ctrl+PgDn walks
// to the goods, the article from the code list fills the blank item, a typed quantity is taken and
// Tab leaves the items. An invalid note is refused before anything is stored, and a second Send
// of the note this editor stored replaces its own draft instead of being refused as a duplicate.
TEST_F(ZevaEditorTest, ANewNoteIsSentByKeysAndASecondSendReplacesItsOwnDraft)
{
    // A question asked through this hook is answered with no at once, so it cannot hold up the
    // test.
    ZevaTabsPage::questions().confirm = [](QWidget*, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
    ZevaEditor::dialogs().pickRoba = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        const QVariantMap row{{"sifra", "1001"}, {"naziv", "Hleb"}, {"JM", "KOM"}};
        co_return row;
    };
    // The task is kept while the test types into the open dialog. Its result can be read only
    // after the dialog has closed, at the end of the test.
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session(), {}, std::nullopt);
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = m_window->findChild<ZevaEditor*>()) != nullptr; }));
    // The note's number is filled in after the editor has appeared. The keys wait for it, so that
    // they do not meet an editor still being set up.
    ASSERT_TRUE(waitUntil([&] { return !e->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    // The widget itself counts as well as its children, because a table may hold the focus itself
    // or pass it to a field in one of its cells.
    const auto focusIn = [](const QWidget* w) {
        const QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    };
    ASSERT_TRUE(waitUntil([&] { return focusIn(e->tabs()->widget(0)); })) << "the keyboard starts in the first tab's first field";
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(e->tabs()->currentIndex(), 4);
    ASSERT_TRUE(focusIn(e->tabs()->widget(4)));
    // The cast gives null when the focus is on something other than a button, which the loop
    // treats as "not there yet". After three Tabs it gives up and the ASSERT below reports it.
    auto* fromList = qobject_cast<QPushButton*>(QApplication::focusWidget());
    for (int i = 0; i < 3 && !(fromList && fromList->text() == u"Dodaj stavku iz sifarnika robe"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        fromList = qobject_cast<QPushButton*>(QApplication::focusWidget());
    }
    ASSERT_TRUE(fromList && fromList->text() == u"Dodaj stavku iz sifarnika robe");
    // Space presses the focused button, so the whole way to the article list is done without the
    // mouse.
    QTest::keyClick(fromList, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return e->goodsText(0, QStringLiteral("sifra")) == u"1001"; }));
    EXPECT_EQ(e->goods()->rowCount(), 1) << "the blank item took the article";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab after the choice has to lead straight to the quantity of the item just filled.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == e->kolicinaField(0); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    // The text has to be exactly "3": a digit appended to an earlier quantity of 1 would give
    // "13".
    EXPECT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QStringLiteral("3"));
    // Tab goes from cell to cell and out of the items after the last one.
    for (int i = 0; i <= e->goods()->columnCount() && focusIn(e->goods()); ++i) {
        // The loop allows one press more than the table has columns. If Tab went round inside the
        // items, the presses would run out and the check after the loop would fail.
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_FALSE(focusIn(e->goods())) << "Tab leaves the items";
    EXPECT_TRUE(focusIn(e));
    EXPECT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QStringLiteral("3"));

    // The server's database file is read directly, so the counts below show what was really stored
    // and not what the editor reports.
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
    const auto drafts = [&] {
        // The table of drafts may not exist before the first one is stored, and a count on a
        // missing table would be an SQL error. sqlite_master is asked first, and a missing table
        // counts as no drafts.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '_zeva_drafts'")).toInt() == 0)
            return 0;
        return db.scalar(QStringLiteral("SELECT count(*) FROM _zeva_drafts")).toInt();
    };
    // Later counts are compared with this number, so drafts already in the database do not matter.
    const int before = drafts();
    const auto send = [&] {
        // The count of messages is taken before the press, so that a message left from an earlier
        // send is not mistaken for the answer to this one.
        const int shown = int(m_messages.size());
        for (QPushButton* b : e->findChildren<QPushButton*>()) {
            if (b->text() == u"Pošalji otpremnicu") {
                // The button waits for the firm's data the editor loads as it opens: on a loaded
                // machine that can come after the keys above, and a press on it before would be lost.
                if (!waitUntil([&] { return b->isEnabled(); }))
                    return false;
                b->setFocus();
                QTest::keyClick(b, Qt::Key_Space);
            }
        }
        // A new message alone is not the end: the editor must also have stopped sending, or the
        // next send could start during this one.
        return waitUntil([&] { return m_messages.size() > shown && !e->sending(); });
    };
    ASSERT_TRUE(send());
    EXPECT_EQ(m_messages.last(), QStringLiteral("Popunite primaoca: naziv i PIB."));
    EXPECT_EQ(drafts(), before) << "an invalid note is not stored";

    // The note is now complete, but its recipient is not registered, so the send gets past the
    // editor's own checks and is refused later.
    fill(e, partnerPib(7));
    ASSERT_TRUE(send());
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("Primalac nije registrovan na eOtpremnice."))) << m_messages.last().toStdString();
    // This refusal comes after the note was stored, so one draft remains. It is the draft that the
    // next send has to replace.
    EXPECT_EQ(drafts(), before + 1);

    // Only the PIB changes and the note keeps its number. If its own draft counted as another
    // note, this send would be refused for a repeated number.
    e->field(QStringLiteral("primalac.pib"))->setText(partnerPib(3));
    ASSERT_TRUE(send());
    // The dialog is to close by itself after a successful send. Waiting here first puts the
    // collected messages into the report if it does not.
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); })) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(test::runTask(std::move(dialog)), ZevaEditResult::Sent);
    EXPECT_FALSE(m_messages.join(u'|').contains(QStringLiteral("isti broj nije dozvoljen")));
    EXPECT_EQ(drafts(), before) << "a sent note is no longer among the prepared ones";
}

// The recipient chosen by keys from the partners' list page, as the program opens it: a name
// typed over the list ordered by code finds its partner, and Enter fills the recipient with it.
TEST_F(ZevaEditorTest, ANameTypedInThePartnerPickerIsChosenByEnter)
{
    // The partners' table is brought over first and waited for, so that the list opened below has
    // the partner to find.
    SifarnikRepository(session()).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session(), {}, std::nullopt);
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = m_window->findChild<ZevaEditor*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !e->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && e->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(e->tabs()->currentIndex(), 1);
    // The button is recognised by its text when it has the focus, so the test does not depend on
    // how many fields come before it.
    const auto onChoose = [] {
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return b && b->text() == u"Odaberi partnera";
    };
    for (int i = 0; i < 12 && !onChoose(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(onChoose());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    SifarnikListPage* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<SifarnikListPage*>();
        // The page must be loaded and its table must hold the focus. Letters typed before that
        // would go to the editor behind it or to an empty list.
        return picker && picker->isVisible() && !picker->isLoading() && QApplication::focusWidget() == picker->table();
    }));
    const QString name = QStringLiteral("Pekara Petrović d.o.o.");
    // Letters typed over the list go into its search: Enter searches, and Enter on the match takes it.
    for (const QChar c : QStringLiteral("Pekara"))
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    // The letters went one by one to whatever held the focus, since the first of them may move it
    // from the list to the search field. Enter follows the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter has two meanings here, search and choose. The second press must wait until the result
    // is loaded and the table has the focus again, or it would not choose the partner.
    ASSERT_TRUE(waitUntil([&] { return !picker->isLoading() && picker->table()->hasFocus() && !picker->rows().isEmpty(); }));
    QTest::keyClick(picker->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_EQ(e->field(QStringLiteral("primalac.naziv"))->text(), name);
    // The PIB came with the name, so the whole partner was taken over and not just the text that
    // was searched for.
    EXPECT_EQ(e->field(QStringLiteral("primalac.pib"))->text(), partnerPib(3));
    EXPECT_TRUE(QApplication::focusWidget() && e->isAncestorOf(QApplication::focusWidget())) << "the keyboard is back in the editor";
}

// A PIB typed into the recipient names its partner while the keyboard is still in the field, and
// the choice button stands 12 pixels above the recipient's fields.
TEST_F(ZevaEditorTest, ATypedRecipientPibFindsItsPartnerCodeAsItIsTyped)
{
    SifarnikRepository(session()).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(1);
    QLineEdit* pib = e->field(QStringLiteral("primalac.pib"));
    pib->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return pib->hasFocus(); }));
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
    // The expected code is looked up by the same PIB that is typed below, so the test does not
    // depend on the codes in the sample data.
    const QString code = db.scalar(QStringLiteral("SELECT sifra FROM s_pp WHERE pib = ?"), {partnerPib(3)});
    // An empty code would make the wait below succeed at once, because the editor has no partner
    // code before the PIB is typed.
    ASSERT_FALSE(code.trimmed().isEmpty());
    QTest::keyClicks(pib, partnerPib(3));
    ASSERT_TRUE(waitUntil([&] { return e->primalacSifra() == code; })) << e->primalacSifra().toStdString();
    // The partner was found without Enter and without leaving the field.
    EXPECT_TRUE(pib->hasFocus());
    // One digit less names no partner: the code found before is dropped.
    QTest::keyClick(pib, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return e->primalacSifra().isEmpty(); }));

    QPushButton* choose = e->choosePartnerButton();
    QLineEdit* naziv = e->field(QStringLiteral("primalac.naziv"));
    ASSERT_TRUE(choose && choose->isVisible() && naziv->isVisible());
    // Both positions are taken relative to the box around the fields, so they can be subtracted
    // from each other.
    QWidget* box = naziv->parentWidget();
    // The gap runs from the lower edge of the button to the upper edge of the name field. With a
    // button at 40 that is 30 high and a field at 82, it is 82 - 70 = 12.
    const int gap = naziv->mapTo(box, QPoint(0, 0)).y() - choose->mapTo(box, QPoint(0, choose->height())).y();
    EXPECT_NEAR(gap, 12, 1);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_parties_typed_pib"));
}

TEST_F(ZevaEditorTest, AnArticleFromTheCodeListFillsAnItem)
{
    ZevaEditor* e = open();
    ZevaEditor::dialogs().pickRoba = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        const QVariantMap row{{"sifra", "1001"}, {"naziv", "Brašno T-400"}, {"JM", "KOM"}};
        co_return row;
    };
    // The blank item a new note opens with takes the article; the next one is added after it.
    ASSERT_EQ(e->goods()->rowCount(), 1);
    // Without a row number the editor looks for a place itself: a blank item is filled, otherwise
    // a new one is added. The first call therefore leaves one row and the second makes two.
    test::runTask(e->chooseRoba(std::nullopt));
    ASSERT_EQ(e->goods()->rowCount(), 1);
    EXPECT_EQ(e->goods()->item(0, 0)->text(), QStringLiteral("1001"));
    test::runTask(e->chooseRoba(std::nullopt));
    const int before = 1;
    ASSERT_EQ(e->goods()->rowCount(), before + 1);
    // Rows count from 0, so the item added to a list of one has index 1, the same number as the
    // count before.
    const int added = before;
    EXPECT_EQ(e->goods()->item(added, 0)->text(), QStringLiteral("1001"));
    EXPECT_EQ(e->goods()->item(added, 1)->text(), QStringLiteral("Brašno T-400"));
    // The list gave the unit as "KOM"; the item holds it in small letters.
    EXPECT_EQ(e->goods()->item(added, 2)->text(), QStringLiteral("kom"));
    ASSERT_TRUE(e->unitField(added));
    EXPECT_EQ(e->unitField(added)->lineEdit()->text(), QStringLiteral("kom")) << "the unit field shows the article's unit";
    // The list gives no quantity, so the new item starts with 1.
    EXPECT_EQ(e->goods()->item(added, 3)->text(), QStringLiteral("1"));
    // F2 on an item with a quantity replaces its article and keeps the quantity.
    e->goods()->item(added, 3)->setText(QStringLiteral("2,5"));
    e->tabs()->setCurrentIndex(4);
    e->goods()->setFocus();
    // The current cell is in the name column. On the unit column F2 would open the units instead.
    e->goods()->setCurrentCell(added, 1);
    ZevaEditor::dialogs().pickRoba = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        // The unit comes under the key "tel" here and under "JM" or "jm" in the other rows of
        // these tests. The editor has to find it under each of the three.
        const QVariantMap row{{"sifra", "1002"}, {"naziv", "Šećer"}, {"tel", "kg"}};
        co_return row;
    };
    QTest::keyClick(e->goods(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return e->goods()->item(added, 0)->text() == u"1002"; }));
    EXPECT_EQ(e->goods()->rowCount(), before + 1);
    // The quantity keeps its comma: choosing an article does not read and rewrite it, as a step
    // with the buttons would.
    EXPECT_EQ(e->goods()->item(added, 3)->text(), QStringLiteral("2,5"));
    EXPECT_EQ(e->goods()->item(added, 2)->text(), QStringLiteral("kg"));
    // A unit that is not recognised loses the blanks around it and otherwise stays as typed, so
    // the operator's text is not lost.
    EXPECT_EQ(ZevaEditor::normalizeJm(QStringLiteral(" xyz ")), QStringLiteral("xyz"));
    EXPECT_EQ(ZevaEditor::normalizeJm(QString()), QString());
}

TEST_F(ZevaEditorTest, TheFirmsOwnVehicleAndDriverFillTheCarrierTab)
{
    LocalDb::instance()
        .run([](sql::Database& db) {
            // The type 'V' puts a row among the vehicles and 'S' among the drivers. For a vehicle
            // the column telefon holds a date, which the picker shows in its column 2.
            db.execute(QStringLiteral("INSERT INTO zeva_voz(auto, tip, sifra, naziv, reg_broj, telefon) VALUES(1, 'V', '1', 'Kamion', 'NS-123-AB', '01.06.2027')"));
            db.execute(QStringLiteral("INSERT INTO zeva_voz(auto, tip, sifra, ime, prezime, reg_broj) VALUES(2, 'S', '1', 'Petar', 'Perić', 'VD-77')"));
            return 0;
        })
        .waitForFinished();
    ZevaEditor* e = open();
    ASSERT_TRUE(e->chooseVehicleButton());
    // isHidden() is asked and not isVisible(), because the carrier tab is not open yet and nothing
    // on a closed tab is visible.
    EXPECT_FALSE(e->chooseVehicleButton()->isHidden());
    // The task is kept in a variable while the test works the picker. Awaiting it here would block
    // before the button could be clicked.
    auto picking = e->chooseVoziloVozac();
    ZevaVehiclePicker* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZevaVehiclePicker*>();
        return picker && !picker->loading();
    }));
    EXPECT_TRUE(picker->errorText().isEmpty()) << picker->errorText().toStdString();
    ASSERT_EQ(picker->vehicles()->rowCount(), 1);
    ASSERT_EQ(picker->drivers()->rowCount(), 1);
    EXPECT_EQ(picker->vehicles()->item(0, 2)->text(), QStringLiteral("01.06.2027"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_vehicles"));
    // The test selects no row itself. With one vehicle and one driver in the lists, the button
    // takes both.
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaVehiclePicker*>(); }));
    EXPECT_EQ(e->field(QStringLiteral("vozilo.registracija"))->text(), QStringLiteral("NS-123-AB"));
    EXPECT_EQ(e->field(QStringLiteral("vozac.ime"))->text(), QStringLiteral("Petar"));
    EXPECT_EQ(e->field(QStringLiteral("vozac.prezime"))->text(), QStringLiteral("Perić"));
    // Only for the firm's own transport.
    e->tabs()->setCurrentIndex(2);
    // The combo box is found by one of its entries, "Prevoznik", so the test needs no accessor for
    // it.
    for (QComboBox* c : e->findChildren<QComboBox*>()) {
        if (c->findText(QStringLiteral("Prevoznik")) >= 0)
            c->setCurrentText(QStringLiteral("Prevoznik"));
    }
    EXPECT_TRUE(e->chooseVehicleButton()->isHidden());
}


// Shift+Tab from the editor's first field goes back over the tab bar and on round to the action
// bar's last button, as Tab goes forward; it never stays on the tab bar.
TEST_F(ZevaEditorTest, ShiftTabFromTheFirstFieldGoesPastTheTabBarToTheActions)
{
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session(), {}, std::nullopt);
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = m_window->findChild<ZevaEditor*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && e->tabs()->widget(0)->isAncestorOf(QApplication::focusWidget()); }));
    // The actions take the keyboard once the firm's data have loaded (until then they are off).
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* b : e->findChildren<QPushButton*>())
            if (b->text() == u"Sa\u010Duvaj i iza\u0111i")
                return b->isEnabled();
        // While the button is missing or still disabled the result is false and the wait goes on.
        return false;
    }));
    const auto onSave = [] {
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return b && b->text() == u"Sa\u010Duvaj i iza\u0111i";
    };
    // The focus is looked at before each press, so a stop on the tab bar is noticed even though
    // the next press leaves it again.
    bool passedTabBar = false;
    for (int i = 0; i < 6 && !onSave(); ++i) {
        passedTabBar = passedTabBar || QApplication::focusWidget() == e->tabs()->tabBar();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    EXPECT_TRUE(passedTabBar);
    EXPECT_TRUE(onSave()) << "on " << QApplication::focusWidget()->metaObject()->className();
    // Cancelling ends the dialog, so its task is finished before the test leaves and the window is
    // taken down.
    for (QPushButton* b : e->findChildren<QPushButton*>())
        if (b->text() == u"Otka\u017Ei")
            b->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
}

// The excise category and a packaging with types are choice cells as drawn: the drop-down mark
// at their right end, the packaging's hint "Tip pakovanja" while it is empty, their tooltips the
// hint or "Izaberi"; a plain text cell has no mark.
TEST_F(ZevaEditorTest, TheChoiceCellsOfAnItemShowTheirMarkAndHint)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    e->setGoodsText(0, QStringLiteral("akcizna_kategorija"), QStringLiteral("Duvan"));
    QTableWidget* goods = e->goods();
    // The keys stand in the order of the table's columns, so an index in the list is used as a
    // column number. The packaging is the column after the category.
    const int category = int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("akcizna_kategorija")));
    const int barcode = int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("barkod")));
    // indexOf() gives -1 for a key it does not find, and the column numbers below would then be
    // wrong.
    ASSERT_GT(category, 0);
    // The selection is taken off the two choice cells, since its colour could change the count of
    // dark pixels.
    goods->clearSelection();
    goods->setCurrentCell(0, barcode);
    // The picture covers just the visible part of the table, so the packaging cell has to be
    // scrolled into it before its pixels can be read.
    goods->scrollToItem(goods->item(0, category + 1));
    ASSERT_TRUE(waitUntil([&] { return goods->visualItemRect(goods->item(0, category + 1)).right() <= goods->viewport()->width(); }));
    test::settle();
    // One picture serves the three checks of the mark. The cell positions are asked for later, so
    // the table must not be scrolled in between.
    const QImage shot = goods->viewport()->grab().toImage();
    // Dark pixels in the right end of a cell, the grid lines left out.
    const auto marked = [&](int column) {
        const QRect cell = goods->visualItemRect(goods->item(0, column));
        int dark = 0;
        // For a cell whose right edge is at 200, the columns 182 to 196 are searched. At least
        // seven pixels darker than 110 make a mark, so a stray dark pixel does not count as one.
        for (int x = cell.right() - 18; x < cell.right() - 3; ++x)
            for (int y = cell.top() + 4; y < cell.bottom() - 3; ++y)
                dark += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
        return dark > 6;
    };
    EXPECT_TRUE(marked(category));
    EXPECT_TRUE(marked(category + 1));
    EXPECT_FALSE(marked(barcode));
    const auto tip = [&](int column) {
        const QRect cell = goods->visualItemRect(goods->item(0, column));
        // The help event asks for the tooltip at the centre of the cell at once, without moving
        // the mouse there and waiting.
        QHelpEvent help(QEvent::ToolTip, cell.center(), goods->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(goods->viewport(), &help);
        return QToolTip::text();
    };
    // The category holds "Duvan" and so offers "Izaberi", while the packaging was left empty and
    // shows its hint.
    EXPECT_EQ(tip(category), QStringLiteral("Izaberi"));
    EXPECT_EQ(tip(category + 1), QStringLiteral("Tip pakovanja"));
    QToolTip::hideText();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_choice_cells"));
}

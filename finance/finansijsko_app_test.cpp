// The finance window as an operator meets it: real widgets offscreen over the real zuv_server,
// keys sent to the grids and their texts read back.

#include "finance/finansijsko_app_test_fixture.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using test::dialogButton;
using test::waitUntil;

using zuv::fintest::FinansijskoAppTest;

// The test looks the window up by its one-letter code, in two places that have to agree. The
// registry must hold a page builder for "F", and the list offered to this session must contain a
// module with that same code and the title the operator reads.
TEST_F(FinansijskoAppTest, TheSelectorOffersTheWindowForTheFinanceLetter)
{
    // The builder is only tested for being there and is not called, so no window is made in this
    // test. Without it the assertion stops the test before the offered list is looked at.
    const auto build = ZuvModuleRegistry::page(QStringLiteral("F"));
    ASSERT_TRUE(build);
    bool offered = false;
    // The whole list is walked and the flag stays true once a match is seen, so the position of
    // the module in the selector does not matter. Code and title must match on the same entry; a
    // right code under another title leaves the flag false.
    for (const AppModuleInfo& m : ZuvModuleRegistry::offeredModules(m_session))
        offered = offered || (m.code == u"F" && m.title == u"Finansijsko");
    EXPECT_TRUE(offered);
}

// The panels follow the work area: the top row a third of its height within 180 to 300, the types
// panel a third of the width (0.4 below 800) and a quarter more of its own width over 320 units.
TEST_F(FinansijskoAppTest, ThePanelsTakeTheirShareOfTheWorkArea)
{
    // One row of the size table: the work area's width and height go in, and the types panel's
    // width and the top row's height are expected back. Field order matters, because the rows are
    // filled by position.
    struct Case
    {
        int width, height, types, top;
    };
    // The first three rows keep the width and vary the height: 600 gives 204, which is 0.34 of it,
    // 300 would give 102 and is raised to 180, and 1200 would give 408 and is cut to 300. The
    // types width stays 476 in those three, so it does not depend on the height. The last row, 700
    // by 700, goes through the branch for widths below 800 and has a height within the limits:
    // 0.34 of 700 is 238.
    for (const Case& c : {Case{1200, 600, 476, 204}, Case{1200, 300, 476, 180}, Case{1200, 1200, 476, 300}, Case{700, 700, 333, 238}}) {
        const QSize sizes = FinansijskoApp::panelSizes(c.width, c.height);
        EXPECT_EQ(sizes.width(), c.types) << c.width;
        EXPECT_EQ(sizes.height(), c.top) << c.height;
    }
    open();
    // The panels get their sizes from layout after the window is shown, so the test waits until
    // both have a real extent. Comparing earlier could read a width or height of 0.
    ASSERT_TRUE(waitUntil([&] { return m_app->typesPanel()->width() > 0 && m_app->topRow()->height() > 0; }));
    // The expected sizes come from the same function the table above checked, fed with the
    // containers the panels really stand in: the width two levels above the types panel and the
    // height of the top row's own parent. A change in the nesting of these widgets has to be
    // followed here.
    const QSize expected = FinansijskoApp::panelSizes(m_app->typesPanel()->parentWidget()->parentWidget()->width(),
                                                      m_app->topRow()->parentWidget()->height());
    EXPECT_EQ(m_app->typesPanel()->width(), expected.width());
    EXPECT_EQ(m_app->topRow()->height(), expected.height());
    // Each title bar wears the operator's table title colour, and follows its change.
    ZuvTableAppearance& look = ZuvTableAppearance::current();
    // The installed colour function is copied before it is replaced, for two reasons: the
    // replacement passes names other than "title" on to it, and it is put back at the end. The
    // replacement captures the copy by value, so it does not end up calling itself.
    const auto installed = look.tableColor;
    const QColor dark(0x1d, 0x3a, 0x5f);
    look.tableColor = [installed, dark](const QString& name) { return name == u"title" ? dark : installed(name); };
    ZuvTableAppearance::announceChanged();
    const QList<QWidget*> bars = m_app->findChildren<QWidget*>(QStringLiteral("finPanelTitle"));
    // Exactly three bars are required, one for each of the window's three grids. Without the
    // count, a renamed object would leave the list empty and the colour loop below would pass
    // without checking anything.
    ASSERT_EQ(bars.size(), 3);
    for (QWidget* bar : bars) {
        // The grab is an image in device pixels while the point is in widget units, so the point
        // is multiplied by the image's ratio: on a screen of ratio 2, the point (100, 1) is read
        // at pixel (200, 2). Sampling one unit under the top edge keeps clear of text standing in
        // the middle of the bar's height.
        const QImage shot = bar->grab().toImage();
        EXPECT_EQ(shot.pixelColor(QPoint(bar->width() / 2, 1) * shot.devicePixelRatio()), dark) << "under the title bar's middle";
    }
    // The appearance is reached through a static accessor and outlives this window, so the earlier
    // function is put back and the change announced a second time. Otherwise windows opened later
    // would still be painted with the dark title.
    look.tableColor = installed;
    ZuvTableAppearance::announceChanged();
}

// The window's command strip loads its bar and the operator's code-list rights by itself: Ctrl+S
// drops the code lists down with the finance lists in them, not an empty menu.
TEST_F(FinansijskoAppTest, TheCommandStripBringsItsCodeListsWithTheWindow)
{
    open();
    // The strip is found by its type inside the window, so the test needs no accessor for it, but
    // it does rely on the window holding such a menu from the moment it is open.
    ZuvModuleMenu* strip = m_app->findChild<ZuvModuleMenu*>();
    ASSERT_NE(strip, nullptr);
    // The strip loads on its own, separately from the orders that the window reads. Being open
    // therefore does not mean that the menu is filled, and the entries may be read only after this
    // wait. A load that ended in an error also ends the wait, which is why the message is checked
    // next.
    ASSERT_TRUE(waitUntil([&] { return !strip->loading(); })) << strip->message().toStdString();
    EXPECT_TRUE(strip->message().isEmpty()) << strip->message().toStdString();
    QToolButton* codeLists = strip->menuButton(QStringLiteral("Šifarnici"));
    ASSERT_NE(codeLists, nullptr);
    // Entries are compared by object name and not by their visible text, so a reworded menu entry
    // does not break the test. The collected names are printed when one is missing.
    QStringList entries;
    for (QAction* a : codeLists->menu()->actions())
        entries << a->objectName();
    EXPECT_TRUE(entries.contains(QStringLiteral("sif.konta"))) << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("sif.partneri"))) << entries.join(u',').toStdString();
}

// The longest path through the window: a new order, two items that balance, the totals, the
// officialising question, and then the refusals that an official order gives. Grid 1 holds the
// orders and grid 2 the items of the selected order.
TEST_F(FinansijskoAppTest, ABalancedPairTypedIntoANewOrderIsOfficialisedByAltO)
{
    open();
    EXPECT_TRUE(m_app->supervisor());
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("901")));
    EXPECT_EQ(m_app->panelTitle(2), QStringLiteral("Nalog 20/901"));

    ASSERT_NO_FATAL_FAILURE(newItem());
    // The two amounts are typed in different forms on purpose, "1.000,00" here and "1000" in the
    // second item. Both must be read as one thousand, or the balance in the footer would not come
    // to zero. Cells left out of the list, such as the date, keep what the window proposes.
    typeItem({{"KONTO", "3400"}, {"DUG", "1.000,00"}, {"BRDOK", "D-1"}, {"VK", "Prva"}});
    // Two conditions are needed: the row that was being typed is closed, and the saved item has
    // come back in the list. Either alone can hold while the save is still under way. The grid's
    // error text is printed because a refused cell is the usual reason for a timeout here.
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();
    ASSERT_NO_FATAL_FAILURE(newItem());
    typeItem({{"KONTO", "4700"}, {"POT", "1000"}, {"BRDOK", "D-1"}, {"VK", "Druga"}});
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 2; })) << table(2)->errorText().toStdString();
    waitIdle();
    // A JSON value's toString() gives text only when the value is a string, so this line also
    // holds the server to sending amounts as text with a point and two decimals. A JSON number
    // 1000 would read as an empty string here.
    EXPECT_EQ(m_app->items()[0].value(u"DUG").toString(), QStringLiteral("1000.00"));
    // The footer: totals under the amounts, the balance under the document number.
    const int dug = int(m_app->itemColumns().indexOf(QStringLiteral("DUG"))) + 1;
    // The grid has one column in front of the item columns, the one whose mark opens linked
    // documents, so an index in the column list is one lower than its grid column. A name not
    // found would give -1 + 1 = 0 and point at that leading column.
    const int brdok = int(m_app->itemColumns().indexOf(QStringLiteral("BRDOK"))) + 1;
    EXPECT_EQ(table(2)->footerText(dug), QStringLiteral("1.000,00"));
    EXPECT_EQ(table(2)->footerText(brdok), QStringLiteral("Saldo: 0,00"));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_window"));

    table(2)->setFocus();
    key(table(2), Qt::Key_O, Qt::AltModifier);
    // The key returns before the question is built, so the button is waited for and then looked up
    // again for the click. No pointer to a dialog's button is kept across the wait.
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(waitUntil([this] { return m_app->official(); })) << m_app->notice().toStdString();
    waitIdle();
    // The state is read in three places that must agree: the check box the operator sees, the flag
    // that closes the order for changes, and the right to take the officialising back, which this
    // operator has.
    EXPECT_TRUE(m_app->officialBox()->isChecked());
    EXPECT_FALSE(m_app->editable());
    EXPECT_TRUE(m_app->canUnpost());
    // An official order takes no new item.
    table(2)->setFocus();
    key(table(2), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_FALSE(table(2)->hasNewRow());
    // Delete on its item or on the order itself says why nothing goes.
    const std::pair<int, QString> refusals[] = {{2, QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).")},
                                                {1, QStringLiteral("Ozvaničen nalog se ne može obrisati.")}};
    // The focus is moved before the key because Delete acts on the grid that has it. The refusal
    // is read as a transient message, a different channel from the errorText() that carries the
    // server's refusals in other tests.
    for (const auto& [grid, message] : refusals) {
        table(grid)->setFocus();
        key(table(grid), Qt::Key_Delete);
        EXPECT_EQ(table(grid)->transientMessage(), message) << grid;
    }
    // Both items must still be there: a message alone would not show that the deletion was really
    // held back.
    EXPECT_EQ(m_app->items().size(), 2);
}

// The debit is 1000 and the credit 900, so the server must refuse with both figures. Alt+O is
// pressed in the orders grid here and in the items grid in the test before, so both starting
// points of the command are covered.
TEST_F(FinansijskoAppTest, AnUnbalancedOrderIsRefusedWithTheServersFigures)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("902")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    typeItem({{"KONTO", "3400"}, {"DUG", "1000"}});
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();
    ASSERT_NO_FATAL_FAILURE(newItem());
    typeItem({{"KONTO", "4700"}, {"POT", "900"}});
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 2; })) << table(2)->errorText().toStdString();
    waitIdle();
    table(1)->setFocus();
    key(table(1), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    // "Da" only starts the attempt; the refusal comes back from the server as a second dialog with
    // "U redu". Waiting for that button separates the two dialogs, since the first one has no such
    // button to match.
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("U redu")) != nullptr; }));
    // The texts of the labels on the topmost dialog are joined, one on a line, so the check does
    // not depend on which label carries the sentence. The lambda is called on the spot; with no
    // labels the result is an empty string and the expectation below fails with it.
    const QString shown = ZuvDialogSurface::topmost(m_window.get())->findChildren<QLabel*>().isEmpty() ? QString() : [this] {
        QString all;
        for (QLabel* l : ZuvDialogSurface::topmost(m_window.get())->findChildren<QLabel*>())
            all += l->text() + u'\n';
        return all;
    }();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nalog nije u ravnoteži: duguje 1.000,00, potražuje 900,00."))) << shown.toStdString();
    dialogButton(m_window.get(), QStringLiteral("U redu"))->click();
    // The attempt goes on for a moment after the dialog is closed, so the flag is read only when
    // the window is no longer busy. Read too early, a false flag could simply mean that the work
    // was not finished.
    ASSERT_TRUE(waitUntil([this] { return !m_app->busy(); }));
    EXPECT_FALSE(m_app->official());
}

// A new item is led cell by cell. The account decides which cells come next and which may stay
// empty, and the date is checked against the order. The item is not saved: the test ends while the
// row is still being typed.
TEST_F(FinansijskoAppTest, ItemCellsAreCheckedByTheAccountsKindAndTheOrderDate)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("903")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    ASSERT_EQ(editKey(2), QStringLiteral("KONTO"));
    // A partner account asks for its partner, and an empty one is refused.
    enter(2, QStringLiteral("2020"));
    // Its unit may stay empty.
    ASSERT_EQ(editKey(2), QStringLiteral("SIFOJ"));
    // An empty text stands for plain Enter on the cell. The unit accepts it and the row moves on,
    // whereas the partner cell below gets the same input and has to hold the row.
    enter(2, QString());
    ASSERT_EQ(editKey(2), QStringLiteral("SUBANAL"));
    // An empty partner is refused: the cell stays and the partners' picker opens in place of the
    // text; Esc leaves it as it was.
    enter(2, QString());
    EXPECT_TRUE(table(2)->isRowInvalid());
    EXPECT_EQ(editKey(2), QStringLiteral("SUBANAL"));
    ASSERT_TRUE(waitUntil([this] { return ZuvDialogSurface::topmost(m_window.get()) != nullptr; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_partner_picker"));
    // Esc goes to whatever has the focus, because the picker has taken it from the grid. Sent to
    // the grid's editor instead, the key would act on the row and not on the picker lying over it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
    enter(2, QStringLiteral("1"));
    EXPECT_TRUE(table(2)->errorText().isEmpty()) << table(2)->errorText().toStdString();
    // The cells between the partner and the date are passed with plain Enter. The bound of ten
    // steps keeps the test from looping for ever if one of them refuses an empty text; the
    // assertion after the loop then names the cell where it stopped.
    for (int guard = 0; guard < 10 && editKey(2) != u"DATUM"; ++guard)
        enter(2, QString());
    ASSERT_EQ(editKey(2), QStringLiteral("DATUM"));
    // No item after its order's date (the last day of the year is after the order's today only
    // when today is not the 31st; the day after the order is refused either way).
    const QDate order = QDate::fromString(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("DATUM")).left(10), Qt::ISODate);
    ASSERT_TRUE(order.isValid());
    // For an order dated 31 December the next day lies in another year, where a different rule
    // could answer. That one day is left out, so the message below belongs to the comparison with
    // the order's date.
    if (order.month() != 12 || order.day() != 31) {
        QWidget* editor = table(2)->cellEditor();
        // Home puts the cursor at the start of the proposed date, and the digits are then typed
        // without points: for an order of 14.03.2026 the keys are 15032026.
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClicks(editor, order.addDays(1).toString(QStringLiteral("ddMMyyyy")));
        key(editor, Qt::Key_Return);
        // The check may need an answer from the server, so the text is read after the grid has
        // stopped being busy and not straight after Enter.
        ASSERT_TRUE(waitUntil([this] { return !table(2)->isBusy(); }));
        EXPECT_EQ(table(2)->errorText(), QStringLiteral("Datum stavke ne moze biti posle datuma naloga."));
    }

}

// The demo's bank account and its cost account are kept without a partner: an item on them goes
// from its unit past the partner, and no partner's picker opens.
TEST_F(FinansijskoAppTest, AnItemOnTheBankOrTheCostAccountAsksForNoPartner)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("907")));
    // Two accounts go through the same steps in one order. SCOPED_TRACE adds the account to the
    // messages, since the failing line alone would not tell which of the two it was.
    for (const char* account : {"2410", "5400"}) {
        SCOPED_TRACE(account);
        ASSERT_NO_FATAL_FAILURE(newItem());
        ASSERT_EQ(editKey(2), QStringLiteral("KONTO"));
        enter(2, QString::fromLatin1(account));
        ASSERT_EQ(editKey(2), QStringLiteral("SIFOJ")) << table(2)->errorText().toStdString();
        enter(2, QString());
        // Which cell follows is left open; what matters is that it is not the partner's. The two
        // lines after it rule out the other ways the partner could be asked for: a row marked
        // invalid and a picker opened over the grid.
        EXPECT_NE(editKey(2), QStringLiteral("SUBANAL"));
        EXPECT_FALSE(table(2)->isRowInvalid()) << table(2)->errorText().toStdString();
        EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << "no partner's picker";
        // Esc drops the unfinished item, so the next account starts on a fresh row and the order
        // stays empty. Both flags are waited for, as a row still closing would get in the way of
        // the next new item.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && !table(2)->isRowEditing(); }));
    }
}

// A general order (kind 70) on the bank account, as a new user writes one: the amount is typed and
// the item is stored, and at no cell does the partner's picker open or the item ask for a partner.
TEST_F(FinansijskoAppTest, AGeneralOrderOnTheBankAccountTakesAnAmountWithoutAPartner)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("971"), {}, QStringLiteral("70")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    // The texts to type are kept by column. A column not in this map yields an empty string, which
    // is plain Enter, so the loop below needs no list of the cells in between and takes them in
    // whatever order the grid visits them.
    const QMap<QString, QString> typed{{"KONTO", "2410"}, {"DUG", "1.500,00"}, {"BRDOK", "IZ-1"}, {"VK", "Uplata"}};
    QStringList visited;
    // The loop runs until the row is saved or no cell is being edited, at most 20 steps. Before
    // each step it checks that the last one left no error and opened no picker, so a failure is
    // reported at the cell that caused it together with the cells already visited.
    for (int guard = 0; guard < 20 && table(2)->hasNewRow() && table(2)->editColumn() >= 0; ++guard) {
        ASSERT_TRUE(table(2)->errorText().isEmpty()) << table(2)->errorText().toStdString();
        ASSERT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << "a picker over " << visited.join(u',').toStdString();
        visited << editKey(2);
        ASSERT_NO_FATAL_FAILURE(enter(2, typed.value(editKey(2))));
    }
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr);
    // The list of visited cells proves more than the stored row does: an empty partner in the
    // table could also come from a cell that was shown and passed over.
    EXPECT_FALSE(visited.contains(QStringLiteral("SUBANAL"))) << visited.join(u',').toStdString();
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();
    EXPECT_EQ(finText(m_app->items()[0], QStringLiteral("KONTO")).trimmed(), QStringLiteral("2410"));
    EXPECT_EQ(m_app->items()[0].value(u"DUG").toString(), QStringLiteral("1500.00"));
    // The row is also read from the year's database, past the window and the server's answers.
    // TRIM takes away padding in the stored codes, so they compare with the plain texts, and the
    // empty partner comes back as an empty string.
    const QList<QStringList> stored = yearDb().query(
        QStringLiteral("SELECT TRIM(konto), TRIM(subanal), dug FROM fin_glk WHERE TRIM(vnal) = '70' AND TRIM(nalog) = '971'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QStringList{"2410", "", "1500.00"}));
}

// Shift+Enter in the description of an item without amounts takes its account's card balance:
// partner 42 owes 60.000,00 on 2020 (the opening balance and invoice 13), which the item closes.
// The order is dated at the year's end, so that the card reaches the invoice whatever today is.
TEST_F(FinansijskoAppTest, ShiftEnterInTheDescriptionTakesTheCardBalanceOfTheItemsAccount)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("904"), QStringLiteral("31122026")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    enter(2, QStringLiteral("2020"));
    enter(2, QString());
    ASSERT_EQ(editKey(2), QStringLiteral("SUBANAL"));
    // The partner is what makes the balance his own: the account is shared by other partners, and
    // the expected 60.000,00 belongs to number 42 alone.
    enter(2, QStringLiteral("42"));
    // Plain Enter passes the cells up to the description, the amounts not among those filled in.
    // That matters, because the balance is meant for an item that has no amounts yet.
    for (int guard = 0; guard < 6 && editKey(2) != u"VK"; ++guard)
        enter(2, QString());
    ASSERT_EQ(editKey(2), QStringLiteral("VK"));
    QWidget* editor = table(2)->cellEditor();
    QTest::keyClicks(editor, QStringLiteral("Saldo kupca"));
    // The same key without Shift would just confirm the cell. With Shift it asks for the card
    // balance, which arrives later and is written into the row still being typed, hence the wait
    // on the working row below.
    key(editor, Qt::Key_Return, Qt::ShiftModifier);
    // The credit counts as filled when it is neither empty nor "0", the two forms of an amount not
    // yet entered. The row is fetched anew at each attempt, since it may be missing or may change
    // while the answer is on its way.
    ASSERT_TRUE(waitUntil([this] {
        const auto row = table(2)->workingRow();
        return row && zuvFieldText(row->value(QStringLiteral("POT"))) != u"0" && !zuvFieldText(row->value(QStringLiteral("POT"))).isEmpty();
    })) << table(2)->errorText().toStdString();
    const auto row = table(2)->workingRow();
    // The amounts are compared as decimals and not as texts, so "60000" and "60000.00" count as
    // the same. The balance is a debit of the partner, and an item that closes it must carry the
    // amount on the credit side.
    EXPECT_EQ(ZuvDecimal::parse(zuvFieldText(row->value(QStringLiteral("POT")))).compareTo(ZuvDecimal::parse(QStringLiteral("60000"))), 0)
        << zuvFieldText(row->value(QStringLiteral("POT"))).toStdString();
    // An untouched debit may be empty text, so it is replaced with "0" before parsing. An amount
    // on this side as well would mean that the balance was not closed but doubled or cancelled
    // out.
    EXPECT_TRUE(ZuvDecimal::parse(zuvFieldText(row->value(QStringLiteral("DUG"))).isEmpty() ? QStringLiteral("0")
                                                                                             : zuvFieldText(row->value(QStringLiteral("DUG"))))
                    .isZero());
}

// Another workstation removes the first item while this window still shows it: Delete on that row
// is refused with the server's message and the window reads the order again; before, the removal
// went to the item that had moved into its place.
TEST_F(FinansijskoAppTest, AnItemRemovedElsewhereIsNotRemovedAgainInItsPlace)
{
    // The three items share the account and differ in their amounts of 1, 2 and 3, so the amounts
    // left at the end tell exactly which item went.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("927"), {QJsonObject{{"KONTO", "3400"}, {"DUG", "1.00"}},
                                                                QJsonObject{{"KONTO", "3400"}, {"DUG", "2.00"}},
                                                                QJsonObject{{"KONTO", "3400"}, {"DUG", "3.00"}}}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("927")));
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 3; }));
    // The other workstation is played by direct requests: it reads the order for the item's ID and
    // the current revision and deletes with both. The window is told nothing, so it still shows
    // three rows and holds the older revision.
    const QJsonObject other = orderRead(QStringLiteral("927"));
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/stavka/delete"), {{"vnal", "20"},
                                                                 {"nalog", "927"},
                                                                 {"id", other["rows"].toArray().first().toObject()["ID"]},
                                                                 {"rbr", 1},
                                                                 {"revision", other["revision"]}})
                  .status,
              200);

    table(2)->setFocus();
    // Ctrl+Home puts the choice on the first row, the very item that no longer exists on the
    // server. In the stored order its place is now taken by the item of 2.00.
    key(table(2), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(m_app->selected(2), 0);
    key(table(2), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return !table(2)->errorText().isEmpty(); }));
    EXPECT_EQ(table(2)->errorText(), QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    // After the refusal the window reads the order again by itself, so its list falls from three
    // rows to two without any key from the operator.
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 2; }));
    const auto amounts = yearDb().query(QStringLiteral("SELECT dug FROM fin_glk WHERE TRIM(vnal) = '20' AND TRIM(nalog) = '927' ORDER BY rbr"));
    ASSERT_EQ(amounts.size(), 2);
    // Had the deletion gone by position, 2.00 would be missing and one row would be left. Both
    // remaining amounts show that the refused request changed nothing.
    EXPECT_EQ(amounts[0][0], QStringLiteral("2.00"));
    EXPECT_EQ(amounts[1][0], QStringLiteral("3.00"));
}

// Another workstation changes an order's date while this window shows the order: the window's save
// of the date typed here is refused with the server's message, the typed date stays in the row and
// nothing of it is stored; the header is read again, so that a second Enter saves the typed date
// over what the order holds now.
TEST_F(FinansijskoAppTest, AHeaderChangedElsewhereRefusesTheSaveAndKeepsTheTypedDate)
{
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("929"), {}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("929")));
    // The revision the window holds at this point is kept for two uses: the other workstation's
    // save is sent with it and succeeds, which makes it out of date, and later a different value
    // shows that the window has read the header again.
    const QString seen = finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("REVISION"));
    ASSERT_FALSE(seen.isEmpty());
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"),
                   {{"mode", "edit"}, {"vnal", "20"}, {"nalog", "929"}, {"datum", "18.03.2026"}, {"revision", seen}})
                  .status,
              200);
    // The date is read from the database at each call, so the same lambda shows the state after
    // the refused save and again after the accepted one.
    const auto storedDate = [] {
        return yearDb().scalar(QStringLiteral("SELECT datum FROM f_nalog WHERE TRIM(vnal) = '20' AND TRIM(brnal) = '929'"));
    };

    table(1)->setFocus();
    key(table(1), Qt::Key_Return, Qt::ShiftModifier);
    // Shift+Enter opens the order's row for editing, and the test goes on only once the date cell
    // is the one being edited; the digits would otherwise land in another cell.
    ASSERT_TRUE(waitUntil([this] { return table(1)->workingRow().has_value() && editKey(1) == u"DATUM"; }));
    enter(1, QStringLiteral("20032026"));
    ASSERT_TRUE(waitUntil([this] { return !table(1)->errorText().isEmpty(); }));
    EXPECT_EQ(table(1)->errorText(), QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    ASSERT_TRUE(table(1)->workingRow().has_value());
    // The row must still be open with the typed day, while the database below still has 18 March
    // from the other workstation. The two values differ on purpose, so neither can be mistaken for
    // the other.
    EXPECT_EQ(zuvParseDateOnly(zuvDateOnly(table(1)->workingRow()->value(QStringLiteral("DATUM")))), QDate(2026, 3, 20));
    EXPECT_EQ(storedDate(), QStringLiteral("2026-03-18"));
    // The window has the header as it is now.
    ASSERT_TRUE(waitUntil([&] { return finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("REVISION")) != seen; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_header_refused"));

    // Enter with no new text confirms the date that is still in the cell. The save succeeds now
    // because the header was read again in between and the current revision goes with it; that is
    // why the wait above comes first.
    enter(1, QString());
    ASSERT_TRUE(waitUntil([this] { return !table(1)->workingRow().has_value(); })) << table(1)->errorText().toStdString();
    EXPECT_EQ(storedDate(), QStringLiteral("2026-03-20"));
}

// A ZUV.INI saved anywhere makes the open window read its optional codes' labels again; when that
// read fails the window says so under "ZUV.INI: ".
TEST_F(FinansijskoAppTest, ASavedZuvIniIsReadAgainAndAFailedReadIsShown)
{
    open();
    // The banner must be empty at the start, since the test later waits for it to become
    // non-empty. A notice left from opening would end that wait at once.
    ASSERT_TRUE(m_app->notice().isEmpty()) << m_app->notice().toStdString();
    const QString auth = QStringLiteral("Bearer ") + s_token;
    const QString firm = ZuvServerProcess::demoFirmId();
    // Saved in another year: the window's own copy goes with every other, so it asks the server.
    const QJsonObject before = ZuvIniRepository::load(auth, s_server->url(), firm, QStringLiteral("2025"), true);
    ASSERT_EQ(before.value("ok"), QJsonValue(true));
    // The fault is set between the read above and the save below, so the test's own read is past
    // and the window's next read of the file is the one that fails. The "detail" text in the
    // answer is what the banner must repeat after its prefix.
    server::test::setFault(s_server->url(), "GET", "/rob/ui/zuv-ini", 500, R"({"detail":"nedostupan"})");
    // No value is changed: the act of saving is enough to make the open window read again. The
    // saved revision is kept because the reset at the end needs it.
    const QJsonObject saved = ZuvIniRepository::save(auth, s_server->url(), firm, QStringLiteral("2025"),
                                                     {{"operation", "save"}, {"revision", before.value("revision")}, {"values", QJsonObject()}});
    ASSERT_TRUE(waitUntil([this] { return !m_app->notice().isEmpty(); }));
    EXPECT_EQ(m_app->notice(), QStringLiteral("ZUV.INI: nedostupan"));
    // The reset takes back the save made for 2025, so the demo firm's file does not carry this
    // test's traces into others.
    ZuvIniRepository::save(auth, s_server->url(), firm, QStringLiteral("2025"), {{"operation", "reset"}, {"revision", saved.value("revision")}});
}

TEST_F(FinansijskoAppTest, AltTShowsTheCumulativeTotalUpToTheSelectedItem)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("924")));
    // Four items, with debits of 100 and 50.5 and credits of 30 and 120.5. They balance over the
    // whole order, so a total taken by mistake over all four would give a balance of 0 and could
    // not be confused with the expected one.
    const struct
    {
        const char* konto;
        const char* dug;
        const char* pot;
    } rows[] = {{"3400", "100", ""}, {"4700", "", "30"}, {"3400", "50,5", ""}, {"4700", "", "120.5"}};
    for (const auto& r : rows) {
        ASSERT_NO_FATAL_FAILURE(newItem());
        // The count before typing is kept, so the wait below asks for exactly one item more in
        // each round and the same loop serves all four.
        const qsizetype before = m_app->items().size();
        typeItem({{"KONTO", QString::fromUtf8(r.konto)}, {"DUG", QString::fromUtf8(r.dug)}, {"POT", QString::fromUtf8(r.pot)}});
        ASSERT_TRUE(waitUntil([&] { return m_app->items().size() == before + 1; })) << table(2)->errorText().toStdString();
        waitIdle();
    }
    table(2)->setFocus();
    key(table(2), Qt::Key_Home, Qt::ControlModifier);
    key(table(2), Qt::Key_Down);
    key(table(2), Qt::Key_Down);
    // Ctrl+Home and two steps down lead to index 2, the third item. The position is asserted
    // because the expected figures depend on it.
    ASSERT_EQ(m_app->selected(2), 2);
    key(table(2), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("U redu")) != nullptr; }));
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    // A label that is not found gives an empty text and not a null pointer, so a missing one shows
    // up as a failed comparison. The names contain letters outside ASCII and are therefore read as
    // UTF-8.
    const auto label = [surface](const char* name) {
        QLabel* l = surface->findChild<QLabel*>(QString::fromUtf8(name));
        return l ? l->text() : QString();
    };
    // Up to the third item the debits are 100 + 50,50 = 150,50, the credit is 30,00 and the
    // balance is their difference, 120,50. The fourth item, a credit of 120.5, stays out.
    EXPECT_EQ(label("finTotalDuguje"), QStringLiteral("150,50"));
    EXPECT_EQ(label("finTotalPotražuje"), QStringLiteral("30,00"));
    EXPECT_EQ(label("finTotalSaldo"), QStringLiteral("120,50"));
    bool titled = false;
    // The title counts items from one, so index 2 is shown as item 3. It is looked for among the
    // labels of the dialog by its full text.
    for (QLabel* l : surface->findChildren<QLabel*>())
        titled = titled || l->text() == u"Kumulativni total do stavke 3";
    EXPECT_TRUE(titled);
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_item_total"));
    key(dialogButton(m_window.get(), QStringLiteral("U redu")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
}

// Alt+K on an item opens the account card its window was given; a window not given one says so.
TEST_F(FinansijskoAppTest, AltKOnAnItemOpensTheAccountCardItsWindowWasGiven)
{
    QStringList asked;
    // The test's own account card only notes what it was asked for and finishes at once. It is
    // given before the window opens, and the list it writes to is a local captured by reference,
    // which must outlive the window's use of it.
    give({.accountCard = [&asked](QWidget*, AppSession, QString konto, QString partner) -> QCoro::Task<void> {
        asked.append(konto + u'|' + partner);
        co_return;
    }});
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("926")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    typeItem({{"KONTO", QStringLiteral("3400")}, {"DUG", QStringLiteral("100")}});
    ASSERT_TRUE(waitUntil([&] { return m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();
    table(2)->setFocus();
    key(table(2), Qt::Key_K, Qt::AltModifier);
    // The call alone is not enough: the window stays modal until the card's task is finished, and
    // a key sent before that would not be taken as a new command.
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty() && !m_app->modal(); }));
    // Account and partner are joined with a bar, so an item without a partner reads "3400|". This
    // shows that the partner is passed as an empty text and not as something left over.
    EXPECT_EQ(asked, QStringList{QStringLiteral("3400|")});

    // The services are taken away while the same window stays open, and the next Alt+K already
    // finds none. The window therefore has to ask for the card at each key press and not keep the
    // one it found on opening.
    give({});
    key(table(2), Qt::Key_K, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return m_app->notice().contains(QStringLiteral("Kartica konta")); })) << m_app->notice().toStdString();
    EXPECT_TRUE(m_app->notice().startsWith(QStringLiteral("Ova radnja nije dostupna")));
    // The count is still one, so the second key press did not reach the card given earlier, and
    // the window is not left modal by a command that did nothing.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(m_app->modal());
}

TEST_F(FinansijskoAppTest, ANewOrderRowProposesTheNextNumberAndAnImpossibleDateIsRefused)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
    // The proposal is asked for directly, before any row is opened. It must be one above the
    // highest number in the list: with orders 1, 12 and 7 it would be 13, whatever their order or
    // count.
    const ZuvTableRow proposed = m_app->newHeaderRow();
    qint64 highest = 0;
    // A number that does not parse counts as 0 and cannot raise the maximum; an empty list would
    // leave 0 and make the expected proposal 1.
    for (const QJsonObject& h : m_app->headers())
        highest = qMax(highest, finText(h, QStringLiteral("NALOG")).trimmed().toLongLong());
    EXPECT_EQ(proposed.value(QStringLiteral("NALOG")).toString(), QString::number(highest + 1));
    table(1)->setFocus();
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
    // The proposed number is replaced with a fixed one, and confirming it moves the row on to the
    // date, the cell the refused input is meant for.
    enter(1, QStringLiteral("905"));
    QWidget* editor = table(1)->cellEditor();
    QTest::keyClick(editor, Qt::Key_Home);
    // The first day of the year before is a valid calendar date, so the refusal can only come from
    // the rule on the business year. The row has to stay open afterwards, so that the operator can
    // correct the date.
    QTest::keyClicks(editor, QStringLiteral("01012025"));
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !table(1)->isBusy(); }));
    EXPECT_EQ(table(1)->errorText(), QStringLiteral("Datum mora biti u poslovnoj godini (dd.MM.yyyy)."));
    EXPECT_TRUE(table(1)->hasNewRow());
}

TEST_F(FinansijskoAppTest, ANewOrderNumberedBelowAnotherIsTheOneSelectedAfterItsSave)
{
    // The orders come sorted by number: the new one stands before 980, not on the last row.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("980"), {}));
    open();
    // The helper leaves the window on the order it has just saved. The two checks below look at
    // that from both sides: the items panel is titled with 913, and the chosen row is not the last
    // one.
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("913")));
    EXPECT_EQ(m_app->panelTitle(2), QStringLiteral("Nalog 20/913"));
    EXPECT_LT(m_app->selected(1), int(m_app->headers().size()) - 1);
}

// Delete on an order keeps the choice at its place: on the order that stands there now, not on
// the list's first.
TEST_F(FinansijskoAppTest, AfterAnOrderIsDeletedTheChoiceStaysAtItsPlace)
{
    // Three neighbouring numbers, so that the deleted order has one on each side: 961 shows that
    // its place is not the first, and 963 is the one that moves up into it.
    for (const QString& n : {QStringLiteral("961"), QStringLiteral("962"), QStringLiteral("963")})
        ASSERT_NO_FATAL_FAILURE(serverOrder(n, {}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
    table(1)->setFocus();
    // The chosen number is read through the selection each time. With nothing selected, the lookup
    // falls outside the list and gives an empty object, hence an empty text and no access past the
    // end.
    const auto chosen = [this] { return finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")); };
    // The walk goes down row by row, and each step waits because choosing an order also loads its
    // items. The bound is generous as the kind may hold many orders from the demo and from other
    // tests.
    for (int guard = 0; guard < 300 && chosen() != u"962"; ++guard) {
        key(table(1), Qt::Key_Down);
        waitIdle();
    }
    ASSERT_EQ(chosen(), QStringLiteral("962"));
    const int place = m_app->selected(1);
    // The place must not be 0, or staying at the place and jumping to the first order would look
    // the same.
    ASSERT_GT(place, 0);
    key(table(1), Qt::Key_Delete);
    // The order counts as gone only when the list is not empty: a list cleared for a moment during
    // the reload also lacks 962 and would end the wait too soon.
    const auto gone = [this] {
        for (const auto& h : m_app->headers()) {
            if (finText(h, QStringLiteral("NALOG")) == u"962")
                return false;
        }
        return !m_app->headers().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return !m_app->loading() && gone(); })) << table(1)->errorText().toStdString();
    waitIdle();
    // The same index now holds another order: if 962 stood at row 5, row 5 is 963 after the
    // deletion. The title of the items panel is checked too, so the items shown belong to the
    // order that is chosen.
    EXPECT_EQ(m_app->selected(1), place);
    EXPECT_EQ(chosen(), QStringLiteral("963"));
    EXPECT_EQ(m_app->panelTitle(2), QStringLiteral("Nalog 20/963"));
}

TEST_F(FinansijskoAppTest, F2InTheDocumentNumberOpensTheOpenItemsOnTheSimilarNumberAndTakesItsAmounts)
{
    // The open item is prepared on the server: a credit of 1000 to partner 2 on account 4350 under
    // "UR1224", balanced by a second item. The new order below is to close it.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("906"), {QJsonObject{{"KONTO", "4350"}, {"SUBANAL", "2"}, {"POT", "1000"}, {"BRDOK", "UR1224"}},
                                                               QJsonObject{{"KONTO", "3400"}, {"DUG", "1000"}, {"BRDOK", "UR1224"}}}));
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("917")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    enter(2, QStringLiteral("4350"));
    // The walk to the document number gives the partner his code on the way and plain Enter to the
    // rest. Account and partner must be in the row before F2, since the open items are looked up
    // for them.
    for (int guard = 0; guard < 10 && editKey(2) != u"BRDOK"; ++guard)
        enter(2, editKey(2) == u"SUBANAL" ? QStringLiteral("2") : QString());
    ASSERT_EQ(editKey(2), QStringLiteral("BRDOK")) << table(2)->errorText().toStdString();
    QWidget* editor = table(2)->cellEditor();
    // Ctrl+A marks whatever the cell proposes, so the typed number replaces it and is not added to
    // it. "UR-12/24" differs from the stored "UR1224" only in its dash and slash, which makes it
    // similar and not equal.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("UR-12/24"));
    key(editor, Qt::Key_F2);
    FinOpenItemsDialog* dialog = nullptr;
    // The dialog pointer is set anew at each attempt, and a dialog that is still loading does not
    // end the wait, since its rows and the position in them exist only afterwards.
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        dialog = surface ? surface->findChild<FinOpenItemsDialog*>() : nullptr;
        return dialog && !dialog->loading();
    }));
    EXPECT_EQ(dialog->positionMessage(), QStringLiteral("Pozicionirano na sličan broj dokumenta — proverite izbor."));
    // The index must be valid before it is used to read the shown rows; with nothing positioned it
    // would point outside them.
    ASSERT_GE(dialog->selectedIndex(), 0);
    EXPECT_EQ(finText(dialog->shownRows()[dialog->selectedIndex()], QStringLiteral("BRDOK")), QStringLiteral("UR1224"));
    // Its amounts in the money texts: a point before two decimals, blanks between the thousands.
    int saldo = -1;
    // The balance column is found by its key, so moving columns in the dialog does not break the
    // check. If none matches, the index stays -1 and the assertion stops the test.
    for (int c = 0; c < dialog->table()->config().columns.size(); ++c)
        if (dialog->table()->config().columns[c].key == u"SALDO")
            saldo = c;
    ASSERT_GE(saldo, 0);
    // The expression allows either sign, because what is tested is the form of the text: a blank
    // between the thousands, a point and two decimals.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?1 000\\.00$")).match(dialog->table()->cellText(dialog->selectedIndex(), saldo)).hasMatch())
        << dialog->table()->cellText(dialog->selectedIndex(), saldo).toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_open_items"));
    // Enter in the dialog's grid takes the positioned row. The test then waits for two things in
    // turn, the dialog being gone and the items grid being free, because the values are put into
    // the row after the choice.
    key(dialog->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return !table(2)->isBusy(); }));
    // The number stands in the cell, the amounts that close the open item in the row.
    ASSERT_TRUE(table(2)->workingRow().has_value());
    EXPECT_EQ(table(2)->editorText(), QStringLiteral("UR1224"));
    // The open item was a credit of 1000, so the amount arrives on the debit side, which brings
    // the two together to zero.
    EXPECT_EQ(zuvFieldText(table(2)->workingRow()->value(QStringLiteral("DUG"))), QStringLiteral("1000.00"));
    // Plain Enter through the remaining cells keeps what the dialog filled in and saves the row at
    // its end. The saved item is then compared, so the values are shown to survive the save and
    // not just to stand in the row.
    for (int guard = 0; guard < 10 && table(2)->hasNewRow() && table(2)->editColumn() >= 0; ++guard)
        enter(2, QString());
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    EXPECT_EQ(finText(m_app->items()[0], QStringLiteral("BRDOK")), QStringLiteral("UR1224"));
    EXPECT_EQ(finText(m_app->items()[0], QStringLiteral("DUG")), QStringLiteral("1000.00"));
}

TEST_F(FinansijskoAppTest, APossibleDoublePostingIsShownBeforeOfficialisingAndPrekiniChangesNothing)
{
    // Two orders with the same balanced content. Balance matters, because an unbalanced order
    // would be refused for that reason and the warning about a double posting would not be
    // reached.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("908"), {QJsonObject{{"KONTO", "3400"}, {"DUG", "10"}}, QJsonObject{{"KONTO", "4700"}, {"POT", "10"}}}));
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("909"), {QJsonObject{{"KONTO", "3400"}, {"DUG", "10"}}, QJsonObject{{"KONTO", "4700"}, {"POT", "10"}}}));
    // The first item of both orders is given the same source directly in the database. That shared
    // source is what makes the second posting look like a repeat; equal amounts and accounts alone
    // are not what the test relies on.
    yearDb().execute(QStringLiteral("UPDATE fin_glk SET izvor = 'SEF:DUPLI-1' WHERE TRIM(vnal) = '20' AND TRIM(nalog) IN ('908', '909') AND rbr = 1"));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("908")));
    table(1)->setFocus();
    key(table(1), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    // The warning comes as a second question after "Da", recognised by its "Nastavi" button. The
    // order is not official yet at this point, and what happens to it depends on the answer.
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Nastavi")) != nullptr; })) << m_app->notice().toStdString();
    QString shown;
    for (QPlainTextEdit* list : ZuvDialogSurface::topmost(m_window.get())->findChildren<QPlainTextEdit*>())
        shown += list->toPlainText();
    // The text names the other order, 20/909, and not the one being officialised. Equality and not
    // mere containment is checked, so one line is expected for one repeated document.
    EXPECT_EQ(shown, QStringLiteral("eRačun DUPLI-1 je knjižen i u nalogu 20/909."));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_duplicate_warning"));
    dialogButton(m_window.get(), QStringLiteral("Prekini"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->busy(); }));
    EXPECT_FALSE(m_app->official());

    // The same order goes through both questions once more, now answered with "Nastavi". This
    // shows that the earlier refusal left it able to be officialised and that the warning does not
    // forbid the step.
    key(table(1), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Nastavi")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Nastavi"))->click();
    ASSERT_TRUE(waitUntil([this] { return m_app->official() && !m_app->busy(); })) << m_app->notice().toStdString();
}

TEST_F(FinansijskoAppTest, TheAssistantAnswersAQuestionWithItsCostOnlyAfterConsent)
{
    // The order is left 100 short on the credit side on purpose: 1000 against 900. The answer
    // expected further down must name exactly this difference, so it has to come from the order's
    // own items.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("910"), {QJsonObject{{"KONTO", "3400"}, {"DUG", "1000"}}, QJsonObject{{"KONTO", "4700"}, {"POT", "900"}}}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("910")));
    QPushButton* button = nullptr;
    // The button has no object name to search by here, so it is found by its text. If the text
    // changes, the pointer stays null and the assertion below says so.
    for (QPushButton* b : m_app->findChildren<QPushButton*>())
        if (b->text() == u"AI pomoćnik")
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([button] { return button->isEnabled(); }));
    button->click();
    FinAiAssistantDialog* dialog = nullptr;
    // An open dialog is not yet usable: its own flag tells when the assistant is available, and
    // the status line with the model is read only after that.
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        dialog = surface ? surface->findChild<FinAiAssistantDialog*>() : nullptr;
        return dialog && dialog->enabled();
    }));
    EXPECT_TRUE(dialog->statusText().startsWith(QStringLiteral("Model: "))) << dialog->statusText().toStdString();
    // The question field is two lines high while empty and grows with the question up to four;
    // only a longer one scrolls.
    QPlainTextEdit* question = dialog->questionField();
    ASSERT_TRUE(waitUntil([question] { return question->isVisible(); }));
    // The height of the empty field is the measure for what follows, so the comparisons hold
    // whatever font or scale the test runs with.
    const int twoLines = question->height();
    question->setFocus();
    // Five times a word and Enter make five lines with text and an empty sixth one after the last
    // Enter. That is more than the four lines the field may show, so it has to scroll.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(question, QStringLiteral("red"));
        QTest::keyClick(question, Qt::Key_Return);
    }
    ASSERT_TRUE(waitUntil([question] { return question->verticalScrollBar()->maximum() > 0; })) << "six lines scroll";
    // The growth is held between one line and three, which leaves two: from two lines to four.
    // Exact equality would depend on rounding in the line spacing.
    EXPECT_GT(question->height() - twoLines, question->fontMetrics().lineSpacing()) << "two lines more";
    EXPECT_LT(question->height() - twoLines, 3 * question->fontMetrics().lineSpacing()) << "not three";
    question->clear();
    // Clearing the text must bring back the very height measured at the start, not just a smaller
    // one. The extra 12 in the next check leaves room for the frame around the text.
    ASSERT_TRUE(waitUntil([question, twoLines] { return question->height() == twoLines; })) << question->height();
    EXPECT_LT(twoLines, 3 * question->fontMetrics().lineSpacing() + 12) << "two lines, not four: " << twoLines;
    QTest::keyClicks(dialog->questionField(), QStringLiteral("Koje stavke stvaraju neravnotezu?"));
    // Without consent nothing is sent.
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    // The question is already typed when the box is ticked, so consent is the single thing that
    // changes between the disabled and the enabled state of the button.
    dialog->consentBox()->click();
    ASSERT_TRUE(dialog->sendButton()->isEnabled());
    // The question is the one filled action, painted in the primary colour beside its text.
    const QImage send = dialog->sendButton()->grab().toImage();
    // The sample is taken 6 units from the left edge at half the height, beside the text and
    // inside the frame, scaled to the image's device pixels. Both colours are compared by rgb(),
    // and the name of the one found is printed on a mismatch.
    EXPECT_EQ(send.pixelColor(QPoint(6, dialog->sendButton()->height() / 2) * send.devicePixelRatio()).rgb(), zuvButtonPrimaryColor().rgb())
        << send.pixelColor(QPoint(6, dialog->sendButton()->height() / 2) * send.devicePixelRatio()).name().toStdString();
    dialog->sendButton()->click();
    // A finished question leaves at least three texts in order: the question, the answer and its
    // cost. Waiting for the count as well as for the idle state keeps the indexes below valid.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->messageTexts().size() >= 3; })) << dialog->errorText().toStdString();
    const QStringList texts = dialog->messageTexts();
    EXPECT_EQ(texts[0], QStringLiteral("Koje stavke stvaraju neravnotezu?"));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Razlika je 100.00"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Cena: "))) << texts[2].toStdString();
    EXPECT_TRUE(texts[2].contains(QStringLiteral(" USD • "))) << texts[2].toStdString();
    // The field is emptied after a successful question, so the operator can write the next one at
    // once and does not send the same one twice.
    EXPECT_TRUE(dialog->questionField()->toPlainText().isEmpty());
    EXPECT_TRUE(dialog->totalText().startsWith(QStringLiteral("Ukupno ovaj razgovor: 0.0")));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_assistant"));
    key(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
}

// "Zatvaranje klasa" wears the dialogs' help button in its top-right corner: its close icon stands
// clear of it instead of under it.
TEST_F(FinansijskoAppTest, TheClosingPagesCloseMarkIsClearOfTheHelpButton)
{
    // The helper is a scoped object and must live as long as the page is examined, so it is a
    // named local and is made before the window opens.
    const test::ScopedDialogHelp help(m_window.get());
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("914"), {}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("914")));
    FinPeriodicPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openClosing(page));
    QWidget* button = nullptr;
    // The button is stored and tested in one expression, so the pointer is set once the wait
    // succeeds. The button belongs to the window and not to the page, which is how the two could
    // come to lie over each other.
    ASSERT_TRUE(waitUntil([&] { return (button = test::shownDialogHelpButton(m_window.get())) != nullptr; }));
    auto* mark = page->findChild<QToolButton*>(QStringLiteral("finPeriodicClose"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->icon().isNull());
    EXPECT_EQ(mark->toolTip(), QStringLiteral("Izlaz"));
    // The helper returns the buttons covered by the help button, so an empty list means that the
    // close mark is free. The list form prints what is covered when the check fails.
    EXPECT_EQ(test::coveredByHelpButton(button, QList<QToolButton*>{mark}), QStringList());
    zuv::test::saveScreenshot(page->window(), QStringLiteral("fin_periodic_help"));
    // The closed page may be deleted or just hidden, and either is accepted. The guarded pointer
    // turns null on deletion, so asking a page that no longer exists is avoided.
    QPointer<FinPeriodicPage> held(page);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
}

// The closing page's parameters stand in one wrapping line, 10 apart, at the widths they are given:
// a wide window holds them on one line, a narrow one wraps them and cuts nothing; the order in the
// title is cut with an ellipsis where the title leaves too little room.
TEST_F(FinansijskoAppTest, TheClosingPagesParametersWrapOnANarrowWindow)
{
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("915"), {}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("915")));
    FinPeriodicPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openClosing(page));
    QPointer<FinPeriodicPage> held(page);
    auto* parameters = page->findChild<QWidget*>(QStringLiteral("finPeriodicParameters"));
    ASSERT_NE(parameters, nullptr);
    // The cast proves that the parameters are laid out by the wrapping layout; with any other one
    // the result is null and there would be no line count to compare.
    auto* row = dynamic_cast<ZuvFlowLayout*>(parameters->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->horizontalSpacing(), 10);
    EXPECT_EQ(page->field(QStringLiteral("description"))->width(), 200);
    // Just the direct children are taken, so fields nested inside another parameter are not
    // counted and the number three holds for the row itself.
    const QList<ZuvCodeListField*> accounts = parameters->findChildren<ZuvCodeListField*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(accounts.size(), 3);
    for (ZuvCodeListField* account : accounts)
        EXPECT_EQ(account->width(), 170);
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("finProposal5"))->width(), 40);
    // A widget's right() is the last column it covers, so in a row 600 wide a right edge of 599
    // still fits and 600 is already cut. Hidden widgets are passed over, as they take no place.
    const auto cutNothing = [&] {
        for (QWidget* w : parameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->geometry().right() >= parameters->width())
                return false;
        return true;
    };
    // The page opens 1100 wide; the first count is taken once it stands at that width,
    // not while the frame is still being given its size.
    ASSERT_TRUE(waitUntil([&] { return page->width() >= 1000 && row->lineCount() >= 1 && cutNothing(); })) << page->width();
    // The count at full width is the reference. Comparing with it, and not with a fixed number,
    // keeps the test independent of the font.
    const int lines = row->lineCount();
    // The frame shrunk to its narrowest: more lines, nothing cut.
    ZuvResizableDialog* frame = nullptr;
    for (QWidget* w = page->parentWidget(); w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableDialog*>(w);
    // The page sits inside a resizable frame somewhere among its ancestors, so the parents are
    // climbed until one of that type is found. Reaching the top without one leaves null and stops
    // the test.
    ASSERT_NE(frame, nullptr);
    // The grip is moved left by far more than the frame is wide, so the frame's own lower limit
    // decides where it stops and the test does not need to know it.
    frame->resizeByGrip(QPointF(-5000, 0));
    // Width, line count and cutting are waited for together, because the layout wraps again only
    // after the new size has arrived; in between, a narrow page may still have its old lines.
    ASSERT_TRUE(waitUntil([&] { return page->width() <= 640 && row->lineCount() > lines && cutNothing(); })) << page->width() << " " << row->lineCount();
    auto* order = page->findChild<ZuvElidedLabel*>(QStringLiteral("finPeriodicOrder"));
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->text().startsWith(QStringLiteral("— Nalog: ")));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_periodic_narrow"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
}

TEST_F(FinansijskoAppTest, ClassFiveIsClosedIntoAnEmptyOrderFromAPreview)
{
    // The order is created without items. At the end the number of its items can then be compared
    // directly with the number of previewed rows.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("911"), {}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("911")));
    FinPeriodicPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openClosing(page));
    // Nothing can be applied before a preview. The same button is checked again after the preview
    // and after a change in the parameters, which together show that it follows the preview and
    // not the first click.
    EXPECT_FALSE(page->applyButton()->isEnabled());
    // The proposal of class 5, then the preview.
    auto* five = page->findChild<QPushButton*>(QStringLiteral("finProposal5"));
    ASSERT_NE(five, nullptr);
    five->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    // The proposal must fill in the account to which the class is transferred; without it the
    // preview would have nothing to post against. On failure the page's message and the starting
    // account are printed.
    ASSERT_FALSE(page->field(QStringLiteral("transfer_account"))->text().isEmpty())
        << page->message().toStdString() << "|" << page->field(QStringLiteral("account_from"))->text().toStdString();
    page->previewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->previewed(); })) << page->message().toStdString();
    EXPECT_TRUE(page->message().startsWith(QStringLiteral("Pripremljeno stavki: "))) << page->message().toStdString();
    ASSERT_FALSE(page->rows().empty());
    ASSERT_TRUE(page->applyButton()->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_periodic_preview"));
    // One character more in the description and the preview is gone.
    QTest::keyClick(page->field(QStringLiteral("description")), Qt::Key_X);
    EXPECT_FALSE(page->applyButton()->isEnabled());
    page->previewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->previewed(); })) << page->message().toStdString();
    // The number of rows is copied before applying, because the page closes and its rows go with
    // it.
    const size_t count = page->rows().size();
    page->applyButton()->click();
    // Both buttons are waited for, so the question is known to offer a way out as well. The first
    // one writes the rows.
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Upiši u nalog")) != nullptr
                                          && dialogButton(m_window.get(), QStringLiteral("Odustani")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Upiši u nalog"))->click();
    // After the question the page closes, the window stops being modal and reads the order again.
    // The items are counted only when all this has happened and the list has been filled.
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal() && !m_app->loading() && !m_app->items().isEmpty(); })) << m_app->notice().toStdString();
    EXPECT_EQ(size_t(m_app->items().size()), count);
}

TEST_F(FinansijskoAppTest, AltIOpensTheOrdersReportsMenu)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
    table(1)->setFocus();
    key(table(1), Qt::Key_I, Qt::AltModifier);
    // The pointer is looked up afresh in each attempt, since the surface may appear before the
    // menu inside it.
    ZuvReportsMenuDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        dialog = surface ? surface->findChild<ZuvReportsMenuDialog*>() : nullptr;
        return dialog != nullptr;
    }));
    // While the menu is open the window counts as modal, which holds back its own commands. The
    // wait at the end of the test makes sure that this is released again on closing.
    EXPECT_TRUE(m_app->modal());
    // This test's server has no report programs: the menu says so and closes by "Zatvori".
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Zatvori")) != nullptr; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_reports_menu"));
    dialogButton(m_window.get(), QStringLiteral("Zatvori"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
}

// Alt+I on an order runs the firm's own order report from its program folder: the order's menu
// comes first and its print lists the order's items.
TEST_F(FinansijskoAppTest, TheOrdersMenuPrintsTheOrderFromTheFirmsPrograms)
{
    // The report programs are looked for in the demo firm's folder under the server's data. The
    // file's presence is asserted first, so a missing program is not mistaken for a fault in
    // printing.
    const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/APL").arg(ZuvServerProcess::demoFirmId()));
    ASSERT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("NALOG.FRP"))));
    // The report host is built from two functions, one that carries its requests over HTTP and one
    // that names the program folder. The second captures the path by value, so it stays valid
    // inside the shared host.
    auto host = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [folder] { return folder; });
    // The services have to be provided before the window is opened, so that its reports menu finds
    // the local channel. The test before this one runs without it and gets an empty menu.
    m_services->provide(zuvReportChannelServices(zuvLocalReportChannel(host)));
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("10")));
    // Choosing the kind lands on its first order, which the demo has as number 1. The title of the
    // print at the end depends on this order, so it is checked here first.
    ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), QStringLiteral("1"));
    table(1)->setFocus();
    key(table(1), Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    // The menu is searched for in the whole window, and a longer limit is given here and below,
    // because running report programs takes more time than opening a dialog.
    ASSERT_TRUE(waitUntil([&] {
        menu = m_window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading();
    }, 30000));
    ASSERT_TRUE(menu->errorText().isEmpty()) << menu->errorText().toStdString();
    QListWidget* list = menu->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 1);
    // The first entry must be the order's own report, since the keys below choose it by going to
    // the top of the list and pressing Enter.
    EXPECT_EQ(list->item(0)->text().trimmed(), QStringLiteral("Finansijski nalog"));
    list->setFocus();
    key(list, Qt::Key_Home);
    key(list, Qt::Key_Return);
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = m_window->findChild<ZuvPdfPage*>()) != nullptr; }, 30000))
        << (m_window->findChild<ZuvReportsMenuDialog*>() ? m_window->findChild<ZuvReportsMenuDialog*>()->errorText().toStdString() : "");
    EXPECT_EQ(page->title(), QStringLiteral("Finansijski nalog 10/1"));
    // The print is a real document: its first page is drawn.
    ASSERT_TRUE(waitUntil([page] { return !page->viewer()->renderedPages().isEmpty() || !page->viewer()->loadError().isEmpty(); }, 30000));
    EXPECT_TRUE(page->viewer()->loadError().isEmpty()) << page->viewer()->loadError().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_order_report"));
}

TEST_F(FinansijskoAppTest, TheSefColumnOpensTheIndividualVatRecordOfAnItem)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("70")));
    // The walk to order 3 is wrapped in a lambda because a fatal assertion leaves just the
    // function it stands in. The macro around it then stops the test itself if the order was not
    // reached.
    ASSERT_NO_FATAL_FAILURE([this] {
        table(1)->setFocus();
        for (int guard = 0; guard < 5 && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) != u"3"; ++guard) {
            key(table(1), Qt::Key_Down);
            waitIdle();
        }
        ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), QStringLiteral("3"));
    }());
    waitIdle();
    ASSERT_EQ(m_app->items().size(), 2);
    // The mark comes from a function of column 0 that is given the displayed row, so the mark is
    // tested on the same data the grid paints.
    EXPECT_EQ(table(2)->config().columns[0].cellMark(table(2)->displayedRow(0)), ZuvIcon::Link) << "the link's mark";
    // The double click goes to the viewport, because the cell's rectangle is given in its
    // coordinates and not in those of the whole grid with its header.
    QTest::mouseDClick(table(2)->viewport(), Qt::LeftButton, {}, table(2)->cellRect(0, 0).center());
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        list = surface ? surface->findChild<QListWidget*>() : nullptr;
        return list != nullptr;
    }));
    // The item has two linked documents, so a choice is offered first. The second one is the VAT
    // record, known by the "S" and the number at the start of its text.
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("S / PE-2026-0001 / ")));
    list->setCurrentRow(1);
    // The activation signal is emitted directly for the chosen entry, in place of a key or a
    // double click; the current row is set before it, as a real activation would have done.
    emit list->itemActivated(list->item(1));
    QWidget* view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        view = surface ? surface->findChild<QWidget*>(QStringLiteral("finPeView")) : nullptr;
        return view != nullptr;
    }));
    // Field labels and group titles are collected separately by object name. A few are then looked
    // for, which shows that the head, the linked documents and the first item were all filled in
    // from the record.
    QStringList labels;
    for (QLabel* l : view->findChildren<QLabel*>(QStringLiteral("finPeLabel")))
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Broj dokumenta")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Osnovica po opštoj stopi")));
    QStringList groups;
    for (FinCollapsibleGroup* g : view->findChildren<FinCollapsibleGroup*>(QStringLiteral("finPeGroup")))
        groups << g->title();
    EXPECT_TRUE(groups.contains(QStringLiteral("Povezani dokumenti")));
    EXPECT_TRUE(groups.contains(QStringLiteral("Stavka 1")));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_pe_record"));
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Zatvori")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Zatvori"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
}

// What the goods posting and the bank statements wrote into the ledger are items of their
// orders like any other, official and read-only.
TEST_F(FinansijskoAppTest, OtherModulesPostingsAreTheItemsOfTheirOrders)
{
    open();
    // The expected state of one order: its kind and number, how many items it has and one account
    // that must be among them. The account tells that the items came from the right posting, which
    // the count alone would not.
    const struct
    {
        const char* vnal;
        const char* nalog;
        qsizetype items;
        const char* konto;
    } cases[] = {{"10", "1", 3, "2020"}, {"20", "12", 12, "1320"}}; // in the kinds' order: the selection moves down
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(selectKind(QString::fromLatin1(c.vnal)));
        table(1)->setFocus();
        // Each case starts from the first order of its kind, so the steps down find the number
        // wherever the kind was left by the selection.
        key(table(1), Qt::Key_Home, Qt::ControlModifier);
        waitIdle();
        for (int guard = 0; guard < 30 && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) != QLatin1StringView(c.nalog);
             ++guard) {
            key(table(1), Qt::Key_Down);
            waitIdle();
        }
        ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), QString::fromLatin1(c.nalog)) << c.vnal;
        waitIdle();
        EXPECT_EQ(m_app->items().size(), c.items) << c.vnal;
        QStringList accounts;
        for (const QJsonObject& item : m_app->items())
            accounts << finText(item, QStringLiteral("KONTO")).trimmed();
        EXPECT_TRUE(accounts.contains(QString::fromLatin1(c.konto))) << accounts.join(u' ').toStdString();
        // Both flags are checked because they are read separately: the order is marked as official
        // and the window does not let it be changed.
        EXPECT_TRUE(m_app->official()) << c.vnal;
        EXPECT_FALSE(m_app->editable()) << c.vnal;
    }
}

TEST_F(FinansijskoAppTest, TheSefColumnOpensTheStoredFiscalReceiptAnItemWasBookedFrom)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("70")));
    table(1)->setFocus();
    for (int guard = 0; guard < 6 && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) != u"4"; ++guard) {
        key(table(1), Qt::Key_Down);
        waitIdle();
    }
    ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), QStringLiteral("4"));
    waitIdle();
    ASSERT_EQ(m_app->items().size(), 3);
    EXPECT_EQ(table(2)->config().columns[0].cellMark(table(2)->displayedRow(0)), ZuvIcon::Link) << "the link's mark";
    // One link: the receipt opens at once, from the row the server keeps, without a choice.
    QTest::mouseDClick(table(2)->viewport(), Qt::LeftButton, {}, table(2)->cellRect(0, 0).center());
    QWidget* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // All surfaces of the window are gone through and not just the topmost, so the viewer is
        // found even under another one. Finished surfaces are skipped, since they can still be
        // children of the window for a while.
        for (ZuvDialogSurface* surface : m_window->findChildren<ZuvDialogSurface*>())
            if (!surface->isFinished())
                if (QWidget* w = surface->findChild<QWidget*>(QStringLiteral("fiskReceiptViewer")))
                    viewer = w;
        return viewer != nullptr;
    }));
    EXPECT_TRUE(m_app->modal());
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_fiscal_receipt"));
    // Esc is sent to the viewer itself, and the wait that follows shows that closing it gives the
    // window back to the operator.
    key(viewer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
}

TEST_F(FinansijskoAppTest, TheSefColumnOpensTheEInvoiceAnItemWasBookedFrom)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("70")));
    table(1)->setFocus();
    for (int guard = 0; guard < 5 && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) != u"3"; ++guard) {
        key(table(1), Qt::Key_Down);
        waitIdle();
    }
    ASSERT_EQ(finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")), QStringLiteral("3"));
    waitIdle();
    // The document number is read from the item before the click, because the title of the opened
    // invoice is built with it and compared below.
    const QString number = finText(m_app->items().value(0), QStringLiteral("BRDOK"));
    QTest::mouseDClick(table(2)->viewport(), Qt::LeftButton, {}, table(2)->cellRect(0, 0).center());
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        list = surface ? surface->findChild<QListWidget*>() : nullptr;
        return list != nullptr;
    }));
    // The same item and the same list as in the test of the VAT record, but with the first entry:
    // "I" stands at the start of the invoice's text.
    ASSERT_TRUE(list->item(0)->text().startsWith(QStringLiteral("I / ")));
    list->setCurrentRow(0);
    emit list->itemActivated(list->item(0));
    // Its PDF as SEF issued it, or the attachments' choice first; never the failure dialog.
    const QString shown = shownLabel({QStringLiteral("eRačun — ") + number, QStringLiteral("Otvori eRačun"), QStringLiteral("Dokument nije otvoren")});
    ASSERT_FALSE(shown.isEmpty());
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_einvoice"));
    EXPECT_NE(shown, QStringLiteral("Dokument nije otvoren"));
}

// An e-invoice with attachments asks which document to open: the invoice as SEF gives it first
// ("eRačun_SEF"), then each attachment by its number and name.
TEST_F(FinansijskoAppTest, AnEInvoiceWithAttachmentsAsksWhichDocumentToOpen)
{
    // The document belongs to 2025, so a session for that year is made and the function that shows
    // it is called directly, without opening the finance window.
    const AppSession year2025 = demoSession({.firmName = test::kDemoFirmName, .year = QStringLiteral("2025")});
    const QJsonObject link{{"SOURCE", "SEF"}, {"BOX", "I"}, {"ID", "80020003"}, {"BRDOK", "UF-503/2025"}};
    // The returned task is kept in a local for the length of the test: it runs while the dialogs
    // are open, and the last assertion checks that it ended once they were closed.
    auto viewing = showFinSefDocument(m_window.get(), year2025, FinNaloziApi(year2025), QJsonObject{{"RBR", 1}}, {link},
                                      QStringLiteral("1"), QStringLiteral("20"));
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
            list = surface ? surface->findChild<QListWidget*>() : nullptr;
            return list != nullptr;
        },
        30000));
    bool titled = false;
    for (QLabel* l : ZuvDialogSurface::topmost(m_window.get())->findChildren<QLabel*>())
        titled = titled || l->text() == u"Otvori eRačun";
    EXPECT_TRUE(titled);
    // The count is asserted before the entries are read, since the list must have the invoice and
    // at least one attachment for index 1 to exist.
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("eRačun_SEF"));
    EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("Prilog 1 — "))) << list->item(1)->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_einvoice_attachments"));
    // The invoice itself opens under its number.
    list->setCurrentRow(0);
    emit list->itemActivated(list->item(0));
    EXPECT_EQ(shownLabel({QStringLiteral("eRačun — UF-503/2025"), QStringLiteral("Dokument nije otvoren")}), QStringLiteral("eRačun — UF-503/2025"));
    // Every surface that is still open is finished by the test, as the viewer waits for the
    // operator. This lets the task above run to its end before its window goes.
    for (ZuvDialogSurface* surface : m_window->findChildren<ZuvDialogSurface*>())
        if (!surface->isFinished())
            surface->finish();
    ASSERT_TRUE(waitUntil([&] { return viewing.isReady(); }));
}

TEST_F(FinansijskoAppTest, APostingOfThisSessionLandsOnItsOrderAndOneOfAnotherFirmIsIgnored)
{
    // The order is made before the window opens, but the window is then put on kind 10. A jump to
    // 20/912 can therefore be seen as a change of both the kind and the order.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("912"), {QJsonObject{{"KONTO", "3400"}, {"DUG", "7"}}}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("10")));
    // The other session differs from this one in the firm alone. If the posting is ignored, it is
    // the firm that was compared and not the operator or the year.
    AppSession other = m_session;
    other.storedFirmId = QStringLiteral("99999");
    ZuvPostingRefresh::committed(zuvDesktopSession(other), QStringLiteral("20"), QStringLiteral("912"));
    QTest::qWait(400); // a fixed time on purpose: the other firm's posting moves nothing within it
    EXPECT_EQ(finText(m_app->types().value(m_app->selected(0)), QStringLiteral("VNAL")), QStringLiteral("10"));
    // The same posting under the session's own firm must move the window. The unchanged arguments
    // make the pair of calls a direct comparison.
    ZuvPostingRefresh::committed(zuvDesktopSession(m_session), QStringLiteral("20"), QStringLiteral("912"));
    ASSERT_TRUE(waitUntil([this] {
        return !m_app->busy() && !m_app->loading() && finText(m_app->headers().value(m_app->selected(1)), QStringLiteral("NALOG")) == u"912";
    })) << m_app->notice().toStdString();
    EXPECT_EQ(finText(m_app->types().value(m_app->selected(0)), QStringLiteral("VNAL")), QStringLiteral("20"));
    // The order's one item shows that the window went on to load the items after jumping, and did
    // not stop at choosing the row.
    EXPECT_EQ(m_app->items().size(), 1);
    // A kind the window does not know is named in the banner.
    ZuvPostingRefresh::committed(zuvDesktopSession(m_session), QStringLiteral("77"), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([this] { return !m_app->notice().isEmpty(); }));
    EXPECT_EQ(m_app->notice(), QStringLiteral("Osvežavanje posle kontiranja: Kontirana vrsta naloga nije dostupna: 77"));
}

TEST_F(FinansijskoAppTest, ThePeriodicPickerAnswersTheRowOnEnterAndNothingOnEsc)
{
    open();
    // Two rows that differ in number, date and name, so the checks can tell which one is shown in
    // the second line and which one is answered.
    const QList<QJsonObject> rows{QJsonObject{{"NALOG", "4"}, {"DATUM", "2026-05-12"}, {"NAZIV", "Prvi"}},
                                  QJsonObject{{"NALOG", "6"}, {"DATUM", "2026-07-18"}, {"NAZIV", "Drugi"}}};
    for (const bool escape : {false, true}) {
        // The two levels mean different things: the outer one is empty until the picker has
        // answered at all, the inner one is empty when it was left with Esc. One level alone could
        // not tell waiting from refusal.
        std::optional<std::optional<QJsonObject>> answer;
        // The coroutine is started by a lambda without captures that takes what it needs as
        // parameters, which are kept in its frame. Captures would belong to the temporary lambda
        // and be gone after its first suspension. The pointer leads to a local of this round, so
        // the round may not end before the answer is in.
        [](FinansijskoApp* app, AppSession session, QList<QJsonObject> rows, std::optional<std::optional<QJsonObject>>* answer) -> QCoro::Task<void> {
            auto picking = pickPeriodicDocument(app, session, QStringLiteral("Izbor naloga"), rows, QStringLiteral("NALOG"));
            *answer = co_await picking;
        }(m_app, m_session, rows, &answer);
        ZuvTable* grid = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
            QWidget* picker = surface ? surface->findChild<QWidget*>(QStringLiteral("finPeriodicPicker")) : nullptr;
            grid = picker ? picker->findChild<ZuvTable*>() : nullptr;
            // The grid must have the focus before the key is sent; it also shows that the picker
            // can be used from the keyboard as soon as it opens.
            return grid && grid->hasFocus();
        }));
        // Second row, second column: the stored date 2026-07-18 has to appear in the operator's
        // form.
        EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("18.07.2026"));
        // Enter is pressed without moving, so the first row, order 4, is the one answered.
        key(grid, escape ? Qt::Key_Escape : Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        if (escape)
            EXPECT_FALSE(answer->has_value());
        else
            EXPECT_EQ(finText(**answer, QStringLiteral("NALOG")), QStringLiteral("4"));
    }
}

TEST_F(FinansijskoAppTest, EscAsksBeforeTheWindowCloses)
{
    open();
    table(0)->setFocus();
    key(table(0), Qt::Key_Escape);
    // The question is recognised by its "Odustani" button here and by "Da" in the second round;
    // both belong to the same question, answered once each way.
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Odustani")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Odustani"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
    // The window stays after the refusal, and the same key must bring the question again, so the
    // first answer is not remembered.
    EXPECT_TRUE(m_app->isVisible());
    key(table(0), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->isVisible(); }));
}

// Ctrl+Shift with Esc forgets the window's remembered size, even when the keys are let go while the
// question is open; Ctrl alone remembers it.
TEST_F(FinansijskoAppTest, CtrlShiftEscForgetsTheRememberedSize)
{
    // Window sizes are remembered per device.
    m_session.deviceId = QStringLiteral("fin-test-device");
    // The preferences are read through the same session and name that the window uses. The device
    // must be set before this copy is made, otherwise the size would be looked up under another
    // key.
    const ZuvDesktopSession desktop = zuvDesktopSession(m_session);
    const QString name = QStringLiteral("_FinansijskoAppState");
    (void)TableWindowPreferences::clear(desktop, name, {}, QStringLiteral("window"));
    // One full round: open, Esc with the given keys held, release them, confirm, and remove the
    // window. The release comes between the question and the answer on purpose, so the outcome
    // depends on the keys held at Esc and not on those held at "Da".
    const auto closeWith = [&](Qt::KeyboardModifiers held) {
        open();
        table(0)->setFocus();
        key(table(0), Qt::Key_Escape, held);
        ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        dialogButton(m_window.get(), QStringLiteral("Da"))->click();
        ASSERT_TRUE(waitUntil([this] { return !m_app->isVisible(); }));
        // The hidden window is deleted and the pointer cleared, because the second round opens a
        // new one into the same member.
        delete m_app;
        m_app = nullptr;
    };
    // Remembering goes first, so that there is a stored size for the second round to forget; the
    // other way round the last check would pass on an empty store.
    ASSERT_NO_FATAL_FAILURE(closeWith(Qt::ControlModifier));
    EXPECT_TRUE(TableWindowPreferences::loadSize(desktop, name, {}, {}, QStringLiteral("window")).has_value());
    ASSERT_NO_FATAL_FAILURE(closeWith(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(TableWindowPreferences::loadSize(desktop, name, {}, {}, QStringLiteral("window")).has_value());
}

// A kind without orders: the items panel names the kind alone, no "/" left open for a number.
TEST_F(FinansijskoAppTest, TheItemsTitleOfAKindWithoutOrdersNamesTheKindAlone)
{
    // The kind is added on the server before the window opens, so it is in the list the window
    // reads first. It gets no orders, which is the case under test.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "77"}, {"naziv", "Prazna vrsta"}}).status, 200);
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("77")));
    ASSERT_TRUE(m_app->headers().isEmpty());
    EXPECT_EQ(m_app->panelTitle(2), QStringLiteral("Nalog 77"));
    // The kind is removed again. Besides leaving the data as they were, this matters for the
    // posting test above, which takes 77 as a kind the window does not know.
    EXPECT_EQ(post(QStringLiteral("/fin/nalozi/vrste/delete"), {{"vnal", "77"}}).status, 200);
}

TEST_F(FinansijskoAppTest, AKindThatHasOrdersIsNotDeletedAndSaysSo)
{
    open();
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
    // The demo's kind must really have orders, since the refusal is about them; an empty kind
    // could be deleted and would change the list.
    ASSERT_FALSE(m_app->headers().isEmpty());
    // The number of kinds is kept to show afterwards that the refusal left the list whole, after
    // the window has settled again.
    const qsizetype kinds = m_app->types().size();
    table(0)->setFocus();
    key(table(0), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return !table(0)->errorText().isEmpty(); }));
    EXPECT_EQ(table(0)->errorText(), QStringLiteral("Vrsta naloga ima naloge i ne može se obrisati."));
    waitIdle();
    EXPECT_EQ(m_app->types().size(), kinds);
}

TEST_F(FinansijskoAppTest, AsAnInnerWindowItClosesOnlyOnceItsGridsAreSavedAndEscAsks)
{
    ZuvDesktopConfig config;
    config.session = zuvDesktopSession(m_session);
    config.title = QStringLiteral("Demo firma");
    // The desktop is given the test's window as its parent and put into its layout, so it gets a
    // real size and the inner window can be shown in it.
    auto* desktop = new ZuvDesktopWorkspace(std::move(config), m_window.get());
    m_window->layout()->addWidget(desktop);
    desktop->show();
    const QString id = QStringLiteral("module:F");
    // Opening is a lambda because the test does it twice, the second time after the first window
    // was closed. The page factory stores the new window in the fixture's member, so the grid
    // helpers work on the inner window too.
    const auto openWindow = [&] {
        desktop->openPage(id, QStringLiteral("Finansijsko"), [this](QWidget* parent) {
            m_app = new FinansijskoApp(m_session, false, parent);
            return m_app;
        });
        ASSERT_TRUE(waitUntil([this] { return m_app && !m_app->loading() && !m_app->types().isEmpty(); })) << m_app->notice().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The inner window has its caption: no application bar and no "Izlaz" of the page.
    for (QPushButton* b : m_app->findChildren<QPushButton*>())
        EXPECT_FALSE(b->text() == u"Izlaz" && b->isVisible());
    // A new order whose number is too long cannot be saved: the window's close keeps it open.
    ASSERT_NO_FATAL_FAILURE(selectKind(QStringLiteral("20")));
    table(1)->setFocus();
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow() && table(1)->cellEditor() && table(1)->cellEditor()->isVisible(); }));
    QTest::keyClick(table(1)->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    // Seven characters, where one to five are allowed. The text is left unconfirmed in the editor,
    // so it is the window's closing that has to try to save it and meet the refusal.
    QTest::keyClicks(table(1)->cellEditor(), QStringLiteral("ABCDEFG"));
    // The closing is a task with a yes-or-no answer, run to its end here. False has to leave the
    // window in the desktop, the error on the grid and no question open.
    EXPECT_FALSE(test::runTask(desktop->requestClose(id)));
    EXPECT_EQ(desktop->windowIds(), QStringList{id});
    EXPECT_EQ(table(1)->errorText(), QStringLiteral("Broj naloga mora imati 1–5 znakova."));
    EXPECT_FALSE(m_app->modal());
    // Without the row the window closes at once, without a question.
    key(table(1)->cellEditor(), Qt::Key_Escape);
    // Once the refused row is dropped there is nothing left to save, and the same request now
    // answers true. This shows that the row alone had held the window.
    ASSERT_TRUE(waitUntil([this] { return !table(1)->hasNewRow(); }));
    EXPECT_TRUE(test::runTask(desktop->requestClose(id)));
    EXPECT_TRUE(desktop->windowIds().isEmpty());

    // Esc asks "Zatvori finansijsko poslovanje?"; "Ne" keeps the window, "Da" closes it.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The desktop deletes the inner window when it closes, so a guarded pointer is used from here
    // on; the fixture's plain pointer would not notice.
    QPointer<FinansijskoApp> app = m_app;
    table(0)->setFocus();
    for (const char* answer : {"Ne", "Da"}) {
        // The second Esc may be sent only when the first question is completely over. A window
        // still modal or loading would not take the key.
        ASSERT_TRUE(waitUntil([&] { return !app->modal() && !app->busy() && !app->loading(); }));
        key(table(0), Qt::Key_Escape);
        // The question stands over the inner window, in its own navigator.
        QWidget* navigator = desktop->navigator(id);
        ASSERT_TRUE(waitUntil([navigator] { return dialogButton(navigator, QStringLiteral("Da")) != nullptr; }));
        EXPECT_TRUE(test::dialogText(navigator).contains(QStringLiteral("Zatvori finansijsko poslovanje?"))) << test::dialogText(navigator).toStdString();
        dialogButton(navigator, QString::fromLatin1(answer))->click();
        // After "Ne" the window exists and stops being modal, after "Da" it may already be
        // deleted. The null check stands first so that neither case reads a deleted window.
        ASSERT_TRUE(waitUntil([&] { return !app || !app->modal(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return desktop->windowIds().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return app.isNull(); }));
    // The window was deleted by the desktop, so the fixture's pointer is cleared; left as it was,
    // it would point at freed memory.
    m_app = nullptr;
}

} // namespace

// The footer names the item's account and its subsidiary (a partner) by name, the codes as typed.
TEST_F(FinansijskoAppTest, TheFooterNamesTheItemsPartner)
{
    open();
    waitIdle();
    // No order is chosen here: the window opens on the demo's first one, and the whole test
    // depends on that order having items.
    ASSERT_FALSE(m_app->items().isEmpty());
    // The demo's first statement order carries its bank statement's PDF: a mark after its number.
    EXPECT_EQ(table(1)->config().columns[0].cellMark(table(1)->displayedRow(0)), ZuvIcon::Pdf) << table(1)->cellText(0, 0).toStdString();
    table(2)->setFocus();
    key(table(2), Qt::Key_Home, Qt::ControlModifier);
    int named = 0;
    int lastNamed = -1;
    // The first item is already selected, so Down is pressed from the second round on. The item is
    // then read through the window's selection and not through the counter, which keeps the line
    // and the item in step.
    for (int i = 0; i < m_app->items().size(); ++i) {
        if (i)
            key(table(2), Qt::Key_Down);
        const QJsonObject item = m_app->items()[m_app->selected(2)];
        const QString subanal = item.value(QStringLiteral("SUBANAL")).toString().trimmed();
        const QString line = m_app->accountLine();
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith(QStringLiteral("Konto: ") + item.value(QStringLiteral("KONTO")).toString().trimmed() + QStringLiteral(" — ")));
        if (subanal.isEmpty())
            continue;
        // The part after the separator begins with the partner's code. For "Konto: 2020 — Kupci
        // Suban: 42 — Firma" it is "42 — Firma", and the text after its first dash must not be
        // empty, as that would be a code without its name.
        const QString tail = line.section(QStringLiteral("    Suban: "), 1);
        EXPECT_TRUE(tail.startsWith(subanal + QStringLiteral(" — "))) << "the code as typed";
        EXPECT_FALSE(tail.section(QStringLiteral(" — "), 1).trimmed().isEmpty()) << "no partner name";
        ++named;
        // The last item with a partner is kept, because its line, with two names in it, is the one
        // used below for the cut.
        lastNamed = i;
    }
    EXPECT_GT(named, 0) << "the demo's first order has partner items";
    // In a narrow window with a large font the line takes two lines at most and says with an
    // ellipsis that it is cut.
    for (int i = int(m_app->items().size()) - 1; i > lastNamed; --i)
        key(table(2), Qt::Key_Up);
    // The selection has been moved back up to that item, so the label shows a long line. A five
    // times larger font and a narrow window then make sure that it cannot fit, whatever the names
    // are.
    auto* shown = m_app->findChild<ZuvElidedLabel*>(QStringLiteral("finAccountLine"));
    ASSERT_NE(shown, nullptr);
    QFont large = shown->font();
    large.setPointSizeF(large.pointSizeF() * 5);
    shown->setFont(large);
    m_window->resize(520, 900);
    ASSERT_TRUE(waitUntil([&] { return shown->isCut(); })) << shown->width() << " " << shown->text().toStdString();
    // One line break in the shown text means exactly two lines. The height is checked as well,
    // with 4 units of allowance, so the label does not keep room for more lines than it shows.
    EXPECT_EQ(shown->shownText().count(u'\n'), 1) << shown->shownText().toStdString();
    EXPECT_TRUE(shown->shownText().endsWith(u'…')) << shown->shownText().toStdString();
    EXPECT_LE(shown->height(), 2 * shown->fontMetrics().lineSpacing() + 4);
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_account_line_cut"));
}

namespace {

TEST_F(FinansijskoAppTest, EnterEditsAnItemAndANewItemGoesOnWithTheDocumentBeforeIt)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("941")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    typeItem({{"KONTO", "3400"}, {"DUG", "500"}, {"BRDOK", "D-7"}, {"VK", "Prva"}});
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();

    // Enter on the saved item opens it in its first cell; Esc leaves it as it was.
    table(2)->setFocus();
    key(table(2), Qt::Key_Return);
    // Row editing alone is not enough for the next key: the editor widget must exist and be
    // visible, as Esc is sent to it directly.
    ASSERT_TRUE(waitUntil([this] { return table(2)->isRowEditing() && table(2)->cellEditor() && table(2)->cellEditor()->isVisible(); }));
    EXPECT_EQ(editKey(2), QStringLiteral("KONTO"));
    key(table(2)->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !table(2)->isRowEditing(); }));

    // The items menu (Alt+M) offers the same: the arrows reach the entry and Enter runs it.
    key(table(2), Qt::Key_M, Qt::AltModifier);
    // The menu is reached through the static accessor, since it is not one of the dialogs that the
    // topmost surface would give.
    ZuvTableMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }));
    // The entry with the focus is told by its text. When the focus is on something else the text
    // is empty, which the loop below treats as not yet there.
    const auto focusedEntry = [] {
        auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
        return item ? item->options().text : QString();
    };
    // Down is sent to whatever has the focus at that moment, as the focus moves from entry to
    // entry. Six steps are the limit, and the assertion afterwards tells where the walk ended.
    for (int guard = 0; guard < 6 && focusedEntry() != u"Izmena stavke (Enter)"; ++guard)
        key(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(focusedEntry(), QStringLiteral("Izmena stavke (Enter)"));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return table(2)->isRowEditing() && table(2)->cellEditor() && table(2)->cellEditor()->isVisible(); }));
    key(table(2)->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !table(2)->isRowEditing(); }));

    // The next item proposes the document number of the one before it.
    ASSERT_NO_FATAL_FAILURE(newItem());
    ASSERT_TRUE(table(2)->workingRow().has_value());
    // The proposal is checked in the working row before anything is typed, and once more in the
    // saved item at the end. BRDOK is missing from the texts typed below, so the saved value can
    // come only from the proposal.
    EXPECT_EQ(zuvFieldText(table(2)->workingRow()->value(QStringLiteral("BRDOK"))), QStringLiteral("D-7"));
    typeItem({{"KONTO", "4700"}, {"POT", "500"}, {"VK", "Druga"}});
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 2; })) << table(2)->errorText().toStdString();
    waitIdle();
    EXPECT_EQ(finText(m_app->items()[1], QStringLiteral("BRDOK")), QStringLiteral("D-7"));
}

// An amount cell opens its editor on the amount as the cell shows it (1.234,50 and 0,00, not
// 1234.50 and 0.00), and an amount typed over it in that form is stored exactly.
TEST_F(FinansijskoAppTest, AnAmountCellsEditorShowsTheAmountAsTheCellDoes)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newOrder(QStringLiteral("942")));
    ASSERT_NO_FATAL_FAILURE(newItem());
    // The amount is typed with a point and one decimal. The cell has to show it as 1.234,50, so
    // the typed form is not simply repeated on the screen.
    typeItem({{"KONTO", "3400"}, {"DUG", "1234.5"}, {"BRDOK", "D-8"}, {"VK", "Iznos"}});
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow() && m_app->items().size() == 1; })) << table(2)->errorText().toStdString();
    waitIdle();
    const QList<ZuvTableColumn>& columns = table(2)->config().columns;
    // The search runs over the grid's own columns, with the leading one included, so the index can
    // be used for cellText() as it is, without the shift by one.
    const auto columnOf = [&](const QString& k) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].key == k)
                return i;
        return -1;
    };
    ASSERT_GE(columnOf(QStringLiteral("DUG")), 0);
    EXPECT_EQ(table(2)->cellText(0, columnOf(QStringLiteral("DUG"))), QStringLiteral("1.234,50"));
    EXPECT_EQ(table(2)->cellText(0, columnOf(QStringLiteral("POT"))), QStringLiteral("0,00"));

    table(2)->setFocus();
    key(table(2), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return table(2)->isRowEditing() && table(2)->cellEditor() && table(2)->cellEditor()->isVisible(); }));
    // The editor's text is noted for each cell passed on the way to the credit, because the editor
    // moves on with Enter and the debit's text could not be read afterwards.
    QMap<QString, QString> shown;
    for (int guard = 0; guard < 8 && editKey(2) != u"POT"; ++guard) {
        shown.insert(editKey(2), table(2)->editorText());
        key(table(2)->cellEditor(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !table(2)->isBusy(); }));
    }
    ASSERT_EQ(editKey(2), QStringLiteral("POT"));
    // Both amounts are covered, the entered one and the untouched one: an empty credit opens as
    // 0,00 and not as an empty text.
    EXPECT_EQ(shown.value(QStringLiteral("DUG")), QStringLiteral("1.234,50"));
    EXPECT_EQ(table(2)->editorText(), QStringLiteral("0,00"));
    // Back to the debit by Shift+Tab, and a new amount typed in the shown form.
    key(table(2)->cellEditor(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Going back shows the debit a second time. Its text must be the same as on the first visit,
    // so passing through the cell did not change its form.
    ASSERT_TRUE(waitUntil([this] { return editKey(2) == u"DUG"; }));
    EXPECT_EQ(table(2)->editorText(), QStringLiteral("1.234,50"));
    QTest::keyClick(table(2)->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    // The new amount is typed exactly in the shown form. Read the wrong way round, with the point
    // as the decimal sign, "2.000,25" could not come out as the 2000.25 expected below.
    QTest::keyClicks(table(2)->cellEditor(), QStringLiteral("2.000,25"));
    // Enter is repeated until the row closes, which saves it. Each step waits for the grid, since
    // a key sent to a busy one could be lost.
    for (int guard = 0; guard < 8 && table(2)->isRowEditing(); ++guard) {
        key(table(2)->cellEditor(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !table(2)->isBusy(); }));
    }
    ASSERT_TRUE(waitUntil([this] { return !table(2)->isRowEditing() && !m_app->items().isEmpty(); })) << table(2)->errorText().toStdString();
    waitIdle();
    // The stored value is parsed and written with two decimals, so the check is about the amount
    // and not the server's notation; the cell's own text is then checked separately.
    EXPECT_EQ(ZuvDecimal::parse(finText(m_app->items()[0], QStringLiteral("DUG"))).toFixed(2), QStringLiteral("2000.25"));
    EXPECT_EQ(table(2)->cellText(0, columnOf(QStringLiteral("DUG"))), QStringLiteral("2.000,25"));
}

// "Kopiranje" from an item's row menu, by keys: "Kopiraj" waits for a ticked box, and the ticked
// fields of that item reach every item of the order while the rest of each item stays its own.
TEST_F(FinansijskoAppTest, CopyingAcrossItemsTakesTheTickedFieldsOfTheItemToAllItems)
{
    // The two items differ in number, description and date, so it can be seen afterwards which
    // fields were taken from the first and which stayed with the second.
    ASSERT_NO_FATAL_FAILURE(serverOrder(QStringLiteral("933"),
                                        {QJsonObject{{"KONTO", "3400"}, {"DUG", "10.00"}, {"BRDOK", "A-1"}, {"VK", "prvi"}, {"DATUM", "10.03.2026"}},
                                         QJsonObject{{"KONTO", "3400"}, {"POT", "10.00"}, {"BRDOK", "B-2"}, {"VK", "drugi"}, {"DATUM", "12.03.2026"}}}));
    open();
    ASSERT_NO_FATAL_FAILURE(selectOrder(QStringLiteral("933")));
    ASSERT_TRUE(waitUntil([this] { return m_app->items().size() == 2; }));
    table(2)->setFocus();
    key(table(2), Qt::Key_Home, Qt::ControlModifier);
    // The first item has to be the chosen one, since the copy takes its values from there; from
    // the second, B-2 and "drugi" would spread instead.
    ASSERT_EQ(m_app->selected(2), 0);
    // The keyboard's menu key opens the row menu; Down walks its entries up to "Kopiranje".
    const QPoint at = table(2)->rect().center();
    // The event is marked as coming from the keyboard, so the grid has to open the menu for its
    // selected row and not for a row under the mouse. It is sent directly and is therefore handled
    // before the next line.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, table(2)->mapToGlobal(at));
    QApplication::sendEvent(table(2), &menuKey);
    ASSERT_TRUE(waitUntil([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }));
    ZuvTableMenu* menu = ZuvTableMenu::active();
    const auto current = [] {
        auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
        return item ? item->options().text : QString();
    };
    // If nothing has the focus yet, the key goes to the menu itself, which makes the first step
    // work whether or not the menu focuses an entry on opening.
    for (int guard = 0; guard < 10 && current() != u"Kopiranje"; ++guard)
        key(QApplication::focusWidget() ? QApplication::focusWidget() : menu, Qt::Key_Down);
    ASSERT_EQ(current(), QStringLiteral("Kopiranje"));
    key(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Kopiraj")) != nullptr; }));
    QAbstractButton* run = dialogButton(m_window.get(), QStringLiteral("Kopiraj"));
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    ASSERT_NE(surface, nullptr);
    QStringList boxes;
    for (QCheckBox* box : surface->findChildren<QCheckBox*>())
        boxes << box->text();
    // The order of the boxes is part of the check, as are their number and texts. With none ticked
    // there is nothing to copy, and the button must stay disabled.
    EXPECT_EQ(boxes, (QStringList{"Broja dokumenta", "Opisa knjiženja", "Datuma dokumenta", "Datuma valute"}));
    EXPECT_FALSE(run->isEnabled());
    // A box is ticked as an operator does it by keys, with the focus and Space, which turns it
    // over; calling it twice for the same box brings it back to where it was.
    const auto tick = [surface, this](const QString& text) {
        for (QCheckBox* box : surface->findChildren<QCheckBox*>())
            if (box->text() == text) {
                box->setFocus();
                key(box, Qt::Key_Space);
            }
    };
    tick(QStringLiteral("Opisa knjiženja"));
    // One ticked box is enough to enable the button. The calls that follow tick the number and
    // turn the description off and on again, so two fields are ticked when the copy runs: number
    // and description.
    EXPECT_TRUE(run->isEnabled());
    tick(QStringLiteral("Broja dokumenta"));
    tick(QStringLiteral("Opisa knjiženja"));
    tick(QStringLiteral("Opisa knjiženja"));
    QWidget* shown = run->window();
    ASSERT_TRUE(waitUntil([shown] { return shown->isVisible() && shown->width() > 0; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_copy_across"));
    // The dialog as shown is 360 wide, whatever its short check boxes would ask for.
    auto* dialog = surface->findChild<ZuvConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 360);
    run->setFocus();
    key(run, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([this] { return !m_app->modal() && !m_app->busy(); }));
    waitIdle();
    ASSERT_EQ(m_app->items().size(), 2);
    // The copy reads the items again, and the choice must still be on the first one afterwards.
    EXPECT_EQ(m_app->selected(2), 0);
    for (const QJsonObject& item : m_app->items()) {
        EXPECT_EQ(finText(item, QStringLiteral("BRDOK")).trimmed(), QStringLiteral("A-1"));
        EXPECT_EQ(finText(item, QStringLiteral("VK")).trimmed(), QStringLiteral("prvi"));
    }
    // The date was not ticked, so the second item keeps its 12 March although the first one, from
    // which the rest was copied, has the 10th.
    EXPECT_EQ(zuvDateOnly(finText(m_app->items()[1], QStringLiteral("DATUM"))), QStringLiteral("12.03.2026"));
}

} // namespace

// The document page as an operator meets it: real widgets offscreen over the real zuv_server,
// opened from the goods window, keys sent to the items grid and the texts read back.

#include "goods/robno_document_page_test_fixture.h"

using namespace zuv;
using zuv::test::RobnoDocumentPageTest;
using zuv::test::ZuvServerProcess;
using zuv::test::exact;

namespace {

using test::waitUntil;

TEST_F(RobnoDocumentPageTest, ItemsAreAddedEditedAndDeletedAndTheTotalsStayExact)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("Dokument: Faktura veleprodaje 1/2"));
    ZuvTable* grid = page->table();
    ASSERT_EQ(page->detail()->rows.size(), 4);
    EXPECT_TRUE(page->editable());
    EXPECT_FALSE(page->descriptionText().isEmpty());
    EXPECT_TRUE(page->descriptionText().contains(u", Stanje: ")) << page->descriptionText().toStdString();

    // A new item: its code, then its quantity typed with a decimal comma and its price.
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow(); }));
    enter(grid, QStringLiteral("1003"));
    ASSERT_EQ(grid->errorText(), QString());
    // The article's name and its 10 % tax came with the code.
    EXPECT_EQ(grid->workingRow()->value("porez").toString(), QStringLiteral("10"));
    EXPECT_TRUE(grid->workingRow()->value("opis").toString().startsWith(u"1003, "));
    enter(grid, QStringLiteral("2,5"));
    enter(grid, QStringLiteral("100,10"));
    for (int i = 0; i < 8 && grid->hasNewRow() && grid->editColumn() >= 0 && grid->editColumn() < columnOf(grid, QStringLiteral("cena2")); ++i)
        enter(grid, QString());
    enter(grid, QString());
    ASSERT_TRUE(waitUntil([&] { return !grid->hasNewRow() && !page->loading() && page->detail()->rows.size() == 5; }))
        << grid->errorText().toStdString();
    const QVariantMap added = page->detail()->rows.last();
    EXPECT_EQ(added.value("sifra").toString().trimmed(), QStringLiteral("1003"));
    EXPECT_EQ(added.value("kolicina").toString(), QStringLiteral("2.5"));
    EXPECT_EQ(added.value("cena").toString(), QStringLiteral("100.1"));
    EXPECT_EQ(added.value("cena2").toString(), QStringLiteral("250.25"));
    EXPECT_EQ(page->selected(), 4);

    // The footer sums every item exactly; the document total's base is the sum of the item bases.
    ZuvNumber quantity, value;
    for (const QVariantMap& r : page->detail()->rows) {
        quantity = quantity + exact(r.value("kolicina"));
        value = value + exact(r.value("cena2"));
    }
    EXPECT_EQ(grid->footerText(columnOf(grid, QStringLiteral("kolicina"))), zuvQuantity(quantity.toString(), 3));
    EXPECT_EQ(grid->footerText(columnOf(grid, QStringLiteral("cena2"))), value.fixed(2));
    EXPECT_EQ(grid->footerText(columnOf(grid, QStringLiteral("sifra"))), QStringLiteral("UKUPNO"));
    const QVariantMap sums = RobnoDocumentPage::documentSums(*page->detail());
    EXPECT_EQ(exact(sums.value("osnovica")), value);
    EXPECT_TRUE(page->taxFooterText().startsWith(u"PDV: ")) << page->taxFooterText().toStdString();
    EXPECT_TRUE(page->taxFooterText().contains(u"10% = ")) << page->taxFooterText().toStdString();

    // Ctrl+T shows the document's total; Enter closes it.
    key(grid, Qt::Key_T, Qt::ControlModifier);
    ZuvConfirmDialog* totals = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (totals = m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robTotalsDialog"))); }));
    QStringList texts;
    for (QLabel* l : totals->findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("VP Cena")));
    EXPECT_TRUE(texts.contains(value.fixed(2)));
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_totals"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : totals, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robTotalsDialog")); }));

    // The item's quantity changed in place.
    grid->setFocus();
    key(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return grid->isRowEditing(); }));
    enter(grid, QString()); // the code stays
    enter(grid, QStringLiteral("3"));
    for (int i = 0; i < 8 && grid->isRowEditing() && grid->editColumn() >= 0; ++i)
        enter(grid, QString());
    ASSERT_TRUE(waitUntil([&] { return !grid->isRowEditing() && !page->loading(); })) << grid->errorText().toStdString();
    EXPECT_EQ(page->detail()->rows.last().value("kolicina").toString(), QStringLiteral("3"));
    EXPECT_EQ(page->detail()->rows.last().value("cena2").toString(), QStringLiteral("300.30"));

    test::runQueuedWork(); // the header card's new height is laid out before the picture
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_page"));

    // Delete asks first, starting on "Ne": Enter keeps the item.
    const auto focusedButton = [] {
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return b ? b->text() : QString();
    };
    key(grid, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return focusedButton() == QStringLiteral("Ne"); })) << focusedButton().toStdString();
    auto* question = m_window->findChild<ZuvConfirmDialog*>();
    ASSERT_NE(question, nullptr);
    bool asked = false;
    for (QLabel* label : question->findChildren<QLabel*>())
        asked = asked || label->text() == QStringLiteral("Brisanje?");
    EXPECT_TRUE(asked);
    // "Ne" then "Da" from left to right, as the program's other questions read.
    QList<QAbstractButton*> answers = question->actions();
    std::sort(answers.begin(), answers.end(), [question](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(question, QPoint()).x() < b->mapTo(question, QPoint()).x();
    });
    QStringList reading;
    for (QAbstractButton* b : answers)
        reading << b->text();
    EXPECT_EQ(reading, (QStringList{"Ne", "Da"}));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvConfirmDialog*>() && !grid->isBusy() && grid->hasFocus(); }));
    EXPECT_EQ(page->detail()->rows.size(), 5);

    // "Da" takes the item out; the selection moves to the last one left.
    key(grid, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return focusedButton() == QStringLiteral("Ne"); }));
    key(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_EQ(focusedButton(), QStringLiteral("Da"));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->detail()->rows.size() == 4; })) << grid->errorText().toStdString();
    EXPECT_EQ(page->selected(), 3);

    // Escape leaves the page; the goods window takes its documents again.
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    key(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobnoDocumentPage*>() && !m_app->loading(); }));
}

TEST_F(RobnoDocumentPageTest, AnItemRemovedElsewhereIsNotTakenForTheNextOne)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->detail()->rows.size(), 4);
    const QVariantMap third = page->detail()->rows[2];
    const QVariantMap fourth = page->detail()->rows[3];
    // Another workstation removes the first item; every later one moves up a place.
    RobDokument document;
    document.vrsta = QStringLiteral("FAK");
    document.sifoj = QStringLiteral("   1");
    document.broj = QStringLiteral("2");
    const RobApi api(s_server->url() + u'/');
    const RobDocumentDetail read =
        api.dokumentDetalj(ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), s_token, document.vrsta, document.sifoj, document.broj).result();
    api.deleteStavka(ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), s_token, document,
                     RobItemRef(1, read.rows[0].value(QStringLiteral("stavka_id")).toLongLong(),
                                read.header.value(QStringLiteral("revision")).toLongLong()))
        .waitForFinished();
    ASSERT_EQ(api.dokumentDetalj(ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), s_token, document.vrsta, document.sifoj, document.broj)
                  .result()
                  .rows.size(),
              3);

    // Deleting what this page shows as the third item is refused: the article now third stays.
    ZuvTable* grid = page->table();
    grid->setFocus();
    key(grid, Qt::Key_Down);
    key(grid, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return page->selected() == 2; }));
    key(grid, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }));
    key(QApplication::focusWidget(), Qt::Key_Left);
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->errorText().isEmpty(); }));
    EXPECT_TRUE(grid->errorText().contains(QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu.")))
        << grid->errorText().toStdString();
    const RobDocumentDetail stored =
        api.dokumentDetalj(ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), s_token, document.vrsta, document.sifoj, document.broj).result();
    ASSERT_EQ(stored.rows.size(), 3);
    EXPECT_EQ(stored.rows[1].value(QStringLiteral("stavka_id")), third.value(QStringLiteral("stavka_id")));
    EXPECT_EQ(stored.rows[2].value(QStringLiteral("stavka_id")), fourth.value(QStringLiteral("stavka_id")));
}

TEST_F(RobnoDocumentPageTest, AnUnreadableNumberIsRefusedInItsCell)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ZuvTable* grid = page->table();
    ASSERT_NO_FATAL_FAILURE(newItemOf(grid, QStringLiteral("1003")));
    enter(grid, QStringLiteral("12,3,4"));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Neispravan broj."));
    EXPECT_THROW(RobDocumentInlineTable::number(QStringLiteral("abc")), AppError);
    EXPECT_EQ(RobDocumentInlineTable::number(QStringLiteral("1.234,56")).toString(), QStringLiteral("1234.56"));
    EXPECT_EQ(RobDocumentInlineTable::number(QStringLiteral(" 1 234,5 ")).toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(RobDocumentInlineTable::number(QStringLiteral("1.5")).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(RobDocumentInlineTable::number(QString()).toInt(), 0);
}

// Enter on an emptied quantity is refused in its cell, in words, and no item is stored; a typed
// quantity then goes on.
TEST_F(RobnoDocumentPageTest, AnEmptyQuantityIsRefusedInItsCell)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ZuvTable* grid = page->table();
    ASSERT_NO_FATAL_FAILURE(newItemOf(grid, QStringLiteral("1003")));
    ASSERT_EQ(grid->errorText(), QString());
    ASSERT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("kolicina")));
    QWidget* cell = grid->cellEditor();
    ASSERT_NE(cell, nullptr);
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(cell, Qt::Key_Backspace);
    key(cell, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->errorText().isEmpty(); }));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Unesite količinu."));
    EXPECT_TRUE(grid->hasNewRow());
    EXPECT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("kolicina")));
    EXPECT_EQ(page->detail()->rows.size(), 4);
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_empty_quantity"));
    enter(grid, QStringLiteral("2"));
    EXPECT_EQ(grid->errorText(), QString());
    EXPECT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("cena")));
}

// A new item's quantity opens empty: Enter on it as it opens is refused in words and no item of
// no quantity is stored; the quantity typed then goes on.
TEST_F(RobnoDocumentPageTest, EnterOnANewItemsQuantityAsItOpensIsRefused)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ZuvTable* grid = page->table();
    const qsizetype before = page->detail()->rows.size();
    ASSERT_NO_FATAL_FAILURE(newItemOf(grid, QStringLiteral("1003")));
    ASSERT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("kolicina")));
    auto* cell = qobject_cast<QLineEdit*>(grid->cellEditor());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(), QString());
    key(cell, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->errorText().isEmpty(); }));
    EXPECT_EQ(grid->errorText(), QStringLiteral("Unesite količinu."));
    EXPECT_TRUE(grid->hasNewRow());
    EXPECT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("kolicina")));
    EXPECT_EQ(page->detail()->rows.size(), before);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_quantity_as_opened"));
    enter(grid, QStringLiteral("3"));
    EXPECT_EQ(grid->errorText(), QString());
    EXPECT_EQ(grid->editColumn(), columnOf(grid, QStringLiteral("cena")));
}

TEST(RobDocumentInlineRules, AQuantityStandsAsTheKindsItemSettingsAllow)
{
    const QString refused = QStringLiteral("Količina nije dozvoljena definicijom dokumenta.");
    struct Case
    {
        const char* defUs;
        const char* typed;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"", "", QStringLiteral("Unesite količinu.")},
        {"D-", " ", QStringLiteral("Unesite količinu.")},
        {"", "0", std::nullopt},   // no settings: the quantity is not the kind's to judge
        {" N", "-2", std::nullopt}, // not entered by the definition
        {"DN", "0", refused},
        {"D ", "-1", refused},
        {"DN", "0.001", std::nullopt},
        {"DD", "0", std::nullopt},
        {"DD", "-1", refused},
        {"D-", "-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RobDocumentInlineTable::quantityRefusal(QString::fromUtf8(c.defUs), QString::fromUtf8(c.typed)), c.refusal)
            << c.defUs << " / " << c.typed;
    }
}

// A new item describes no article of the document yet: the line under the grid stands empty while
// it is open and describes the selected item again once it is left.
TEST_F(RobnoDocumentPageTest, WhileANewItemIsOpenTheLineUnderTheGridDescribesNoOtherItem)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    auto* line = page->findChild<QLabel*>(QStringLiteral("robItemDescription"));
    ASSERT_NE(line, nullptr);
    ZuvTable* grid = page->table();
    ASSERT_TRUE(waitUntil([&] { return line->isVisible() && !line->text().isEmpty(); }));
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow(); }));
    EXPECT_TRUE(waitUntil([&] { return line->text().isEmpty(); })) << line->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_new_item_line"));
    key(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !grid->hasNewRow(); }));
    // The line follows the grid's selection again, onto the item it stands on now.
    ASSERT_TRUE(waitUntil([&] { return grid->selectedIndex() >= 0 && grid->selectedIndex() < page->detail()->rows.size(); }));
    const QString code = page->detail()->rows[grid->selectedIndex()].value(QStringLiteral("sifra")).toString().trimmed();
    EXPECT_TRUE(waitUntil([&] { return line->text().startsWith(code + u','); })) << line->text().toStdString() << " / " << code.toStdString();
}

TEST_F(RobnoDocumentPageTest, AnOfficializedDocumentIsReadOnlyAndComesBack)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    QCheckBox* official = page->headerCard()->officialBox();
    ASSERT_TRUE(official->isEnabled());
    EXPECT_FALSE(official->isChecked());
    official->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->loading() && official->isChecked(); })) << page->errorText().toStdString();
    EXPECT_FALSE(page->editable());
    // No new row can be opened, and the header may not be edited.
    ZuvTable* grid = page->table();
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    QTest::qWait(50); // a fixed time on purpose: no new row may open within it
    EXPECT_FALSE(grid->hasNewRow());
    EXPECT_FALSE(page->headerCard()->editButton()->isVisible());
    // Its officialization may be reverted while its order is open.
    EXPECT_TRUE(page->canChangeStatus());
    official->click();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->loading() && !official->isChecked(); }));
    EXPECT_TRUE(page->editable());
}

TEST_F(RobnoDocumentPageTest, SearchAndTheItemTotalFindTheirItems)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    const QVariantMap third = page->detail()->rows[2];
    ZuvTable* grid = page->table();
    grid->setFocus();
    key(grid, Qt::Key_P, Qt::ControlModifier);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = m_window->findChild<QLineEdit*>(QStringLiteral("robItemSearchText"))); }));
    // Typed in upper case between blanks; the names hold letters the test keyboard cannot type.
    field->setText(QStringLiteral("  ") + third.value("naziv").toString().toUpper() + QStringLiteral(" "));
    key(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->selected() == 2; }));
    EXPECT_TRUE(page->descriptionText().startsWith(third.value("sifra").toString().trimmed()));

    // The cards follow the current item: its article, and the invoice's business partner.
    const ZuvReportContext context = page->itemReportContext();
    EXPECT_EQ(context.code, third.value("sifra").toString());
    EXPECT_EQ(context.partner.trimmed(), QStringLiteral("41"));
    const auto menu = page->itemsMenu();
    EXPECT_EQ(menu[0], (QPair<QString, bool>{QStringLiteral("Prikaz kartice robe (Alt+K)"), true}));
    EXPECT_EQ(menu[1], (QPair<QString, bool>{QStringLiteral("Kartica poslovnog partnera"), true}));
    // The window was given no item operations: their entries stay on and say so when pressed.
    EXPECT_EQ(menu[5], (QPair<QString, bool>{QStringLiteral("Prikaz generalija artikla"), true}));

    // Alt+T: the selected item's total with its unit price and its one tax row.
    key(grid, Qt::Key_T, Qt::AltModifier);
    ZuvConfirmDialog* totals = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (totals = m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robTotalsDialog"))); }));
    QStringList texts;
    for (QLabel* l : totals->findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Jedinična cena")));
}

ZuvTableMenu* shownItemsMenu()
{
    ZuvTableMenu* menu = nullptr;
    if (!waitUntil([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }))
        return nullptr;
    return menu;
}

QString focusedMenuEntry()
{
    auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
    return item ? item->options().text : QString();
}

TEST_F(RobnoDocumentPageTest, TheItemsMenuHas24PixelItemsAndScrollsWithin480Pixels)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    page->table()->setFocus();
    // Alt+M in the items grid finds the menu by its button's tooltip and puts its first entry in focus.
    key(page->table(), Qt::Key_M, Qt::AltModifier);
    ZuvTableMenu* menu = shownItemsMenu();
    ASSERT_NE(menu, nullptr);
    // Built as the page stands, in its order.
    QList<QPair<QString, bool>> shown;
    for (const ZuvTableMenuItem* item : menu->items()) {
        shown.append({item->options().text, item->isEntryEnabled()});
        EXPECT_EQ(item->height(), 24) << item->options().text.toStdString();
    }
    EXPECT_EQ(shown, page->itemsMenu());
    EXPECT_EQ(shown.first().first, QStringLiteral("Prikaz kartice robe (Alt+K)"));
    EXPECT_LE(menu->height(), 480);
    EXPECT_GE(menu->width(), 320);
    EXPECT_LE(menu->width(), 540);
    int dividers = 0;
    for (QFrame* f : menu->scrollArea()->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine)
            ++dividers;
    EXPECT_EQ(dividers, 3);
    // The whole of each text shows.
    for (const ZuvTableMenuItem* item : menu->items())
        EXPECT_LE(item->fontMetrics().horizontalAdvance(item->options().text), item->width() - 32) << item->options().text.toStdString();
    // Twenty entries and their dividers go past 480 pixels: End reaches the last one, in view.
    EXPECT_GT(menu->scrollArea()->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(waitUntil([] { return !focusedMenuEntry().isEmpty(); }));
    key(QApplication::focusWidget(), Qt::Key_End);
    ZuvTableMenuItem* last = nullptr;
    for (ZuvTableMenuItem* item : menu->items())
        if (item->isEntryEnabled())
            last = item;
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(waitUntil([last] { return last->hasFocus() && last->highlightShown() == 1.0; }));
    const QRect lastShown(last->mapTo(menu->scrollArea()->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(menu->scrollArea()->viewport()->rect().contains(lastShown));
    test::saveScreenshot(menu, QStringLiteral("robno_items_menu"));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return ZuvTableMenu::active() == nullptr || !ZuvTableMenu::active()->isVisible(); }));
    // Closed without a choice, the items grid has the focus back.
    EXPECT_TRUE(waitUntil([page] { return page->table()->hasFocus(); }));
}

TEST_F(RobnoDocumentPageTest, AnItemOperationInAWindowGivenNoneSaysWhatIsMissing)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ZuvTable* grid = page->table();
    const QList<QVariantMap> items = page->detail()->rows;
    const auto fromMenu = [&](const QString& entry) {
        test::click(page->itemsMenuButton());
        ZuvTableMenu* menu = shownItemsMenu();
        ASSERT_NE(menu, nullptr);
        // The arrows go down to the entry, Enter takes it.
        key(menu, Qt::Key_Down);
        for (int i = 0; i < menu->items().size() && focusedMenuEntry() != entry; ++i)
            key(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(focusedMenuEntry(), entry);
        key(QApplication::focusWidget(), Qt::Key_Return);
    };
    const struct
    {
        QString title;
        std::function<void()> press;
    } cases[] = {
        {QStringLiteral("Linearna promena cene (Alt+L)"), [&] { key(grid, Qt::Key_L, Qt::AltModifier); }},
        {QStringLiteral("Pretraga po bar kodu"), [&] { fromMenu(QStringLiteral("Pretraga po bar kodu")); }},
        {QStringLiteral("Kopiranje po svim pozicijama"), [&] { fromMenu(QStringLiteral("Kopiranje po svim pozicijama")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        grid->setFocus();
        c.press();
        const QString expected = QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ") + c.title + QStringLiteral(").");
        ZuvConfirmDialog* told = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            told = nullptr;
            for (ZuvConfirmDialog* d : m_window->findChildren<ZuvConfirmDialog*>())
                if (d->isVisible() && d->findChild<QLabel*>(QStringLiteral("zuvDialogText"))->text() == expected)
                    told = d;
            return told != nullptr;
        }));
        EXPECT_FALSE(page->busy());
        // Enter presses its one button; the items come back as they were.
        QPointer<ZuvConfirmDialog> guard(told);
        ASSERT_TRUE(waitUntil([&] { return told->isAncestorOf(QApplication::focusWidget()); }));
        key(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
        EXPECT_FALSE(page->busy());
        EXPECT_EQ(page->detail()->rows, items);
    }
}

TEST_F(RobnoDocumentPageTest, ANewDocumentIsMadeThroughTheHeaderEditorWithItsChecks)
{
    m_app = new RobnoApp(session());
    m_window->layout()->addWidget(m_app);
    m_app->show();
    ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); }));
    ZuvTable* kinds = m_app->list(0)->table();
    kinds->setFocus();
    key(kinds, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading() && m_app->dokumenti().size() == 4; }));
    const int before = int(m_app->dokumenti().size());
    const QString orderDate = m_app->list(1)->table()->cellText(0, 1);

    // The documents list's add button opens the editor for a new document of the order.
    auto* add = m_app->list(2)->table()->findChild<QToolButton*>();
    ASSERT_NE(add, nullptr);
    add->click();
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && editor->warehouseList()->count() > 0; }));
    EXPECT_EQ(editor->title(), QStringLiteral("Novi dokument"));
    EXPECT_EQ(editor->field("datum")->text(), orderDate);
    EXPECT_EQ(editor->mark("fak_yn"), nullptr); // a new document has no further fields
    EXPECT_EQ(editor->confirmButton()->text(), QStringLiteral("Snimi"));

    // Saving before the key is given is refused.
    editor->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !editor->message().isEmpty(); }));
    EXPECT_EQ(editor->message(), QStringLiteral("Magacin, dokument i broj su obavezni."));

    // A letter on a list chooses the first code that starts with it and moves on.
    editor->warehouseList()->setFocus();
    key(editor->warehouseList(), Qt::Key_1);
    ASSERT_TRUE(waitUntil([&] { return !editor->busy() && editor->kindList()->count() > 0 && editor->kindList()->hasFocus(); }));
    key(editor->kindList(), Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return !editor->busy() && !editor->field("broj")->text().isEmpty(); }));
    EXPECT_EQ(editor->field("vrsta")->text(), QStringLiteral("FAK"));
    const QString next = editor->field("broj")->text();
    EXPECT_EQ(next, QStringLiteral("3"));

    // A number already used is refused and the focus stays.
    QLineEdit* broj = editor->field("broj");
    broj->setFocus();
    broj->setText(QStringLiteral("1"));
    key(broj, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->message() == QStringLiteral("Dokument sa tim brojem već postoji."); }));
    EXPECT_TRUE(broj->hasFocus());
    broj->setText(next);
    key(broj, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->field("sifpp")->hasFocus(); }));

    // The partner typed as a short number is the stored code, its name beside it.
    QTest::keyClicks(editor->field("sifpp"), QStringLiteral("7"));
    key(editor->field("sifpp"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->field("datum")->hasFocus(); })) << editor->message().toStdString();
    EXPECT_EQ(editor->field("sifpp")->text().trimmed(), QStringLiteral("7"));
    EXPECT_FALSE(editor->shownName("sifpp").isEmpty());

    // A date after the order's is refused, the order's own is accepted.
    const QDate order = *RobDocumentEditDialog::parseDate(orderDate);
    QLineEdit* datum = editor->field("datum");
    datum->setText(order.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    key(datum, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->message().startsWith(u"Datum dokumenta mora biti isti ili stariji"); }));
    EXPECT_TRUE(datum->hasFocus());
    datum->setText(QStringLiteral("31.02.2026"));
    key(datum, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->message() == QStringLiteral("Datum nije ispravan (dd.mm.yyyy)."); }));
    datum->setText(orderDate);
    key(datum, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->field("brdok")->hasFocus(); }));
    QTest::keyClicks(editor->field("brdok"), QStringLiteral("PO-77"));
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_header_editor_new"));

    // Alt+P saves; the window shows the new document selected.
    key(editor->field("brdok"), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobDocumentEditDialog*>() && !m_app->loading() && int(m_app->dokumenti().size()) == before + 1; }))
        << m_app->errorText().toStdString() << " / " << (m_window->findChild<RobDocumentEditDialog*>() ? editor->message().toStdString() : "");
    const RobDokument& saved = m_app->dokumenti()[m_app->dokIndex()];
    EXPECT_EQ(saved.vrsta, QStringLiteral("FAK"));
    EXPECT_EQ(saved.broj.trimmed(), next);
    EXPECT_EQ(saved.brdok, QStringLiteral("PO-77"));
    // The list's highlighted row is the saved document, not the row chosen before.
    EXPECT_EQ(m_app->list(2)->table()->selectedIndex(), m_app->dokIndex());
}

// A partner chosen with F2 sends the keyboard on to the date at once: what is typed while the
// choice is checked lands there and stays, and the partner keeps the chosen code.
TEST_F(RobnoDocumentPageTest, TextTypedRightAfterAnF2PartnerChoiceIsKept)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session(), {"s_pp"}));
    const auto closeLists = qScopeGuard([] { test::closeFirmLocalLists(); });
    RobnoDocumentPage* page = nullptr;
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openHeaderEditor(page, editor));
    QLineEdit* datum = editor->field("datum");
    datum->clear();
    key(editor->field("sifpp"), Qt::Key_F2);
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZuvSifarnikRowsDialog*>();
        return picker && picker->isAncestorOf(QApplication::focusWidget());
    })) << (picker ? "picker " : "no picker ") << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " " << editor->message().toStdString();
    key(QApplication::focusWidget(), Qt::Key_Return);
    // The closing list hands the keys back to the partner field for the moment it takes the choice
    // to send them on; what a user types next reaches the date.
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvSifarnikRowsDialog*>() && datum->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("15"));
    ASSERT_TRUE(waitUntil([&] { return !editor->busy() && !editor->shownName("sifpp").isEmpty(); })) << editor->message().toStdString();
    QTest::qWait(50); // a fixed time on purpose: nothing may move the keyboard again within it
    EXPECT_EQ(datum->text(), QStringLiteral("15"));
    EXPECT_TRUE(datum->hasFocus());
    EXPECT_FALSE(editor->field("sifpp")->text().trimmed().isEmpty());
    EXPECT_FALSE(editor->field("sifpp")->text().contains(QStringLiteral("15")));
}

// F2 on the partner, the second warehouse and the work order shows the server's rows of that kind
// in the row picker under the list's title; typed letters narrow it and Enter writes the code.
TEST_F(RobnoDocumentPageTest, TheHeaderEditorsListsShowTheServersRowsAndEnterWritesTheCode)
{
    struct Case
    {
        const char* vnal;
        const char* nalog;
        const char* vrsta;
        const char* sifoj;
        const char* field;
        const char* title;
    };
    const Case cases[] = {
        {"OTP", "2", "FAK", "1", "sifpp", "Poslovni partneri"},
        {"TRE", "11", "TRE", "4", "sifpp", "Magacini"},
        {"TRE", "11", "TRE", "4", "brdok", "Radni nalozi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RobDokument document;
        document.vnal = QLatin1StringView(c.vnal);
        document.nalog = QLatin1StringView(c.nalog);
        document.vrsta = QLatin1StringView(c.vrsta);
        document.sifoj = QLatin1StringView(c.sifoj);
        document.broj = QStringLiteral("1");
        document.datum = QStringLiteral("2026-03-04");
        RobDocumentEditorInput input;
        input.session = session();
        input.vnal = document.vnal;
        input.nalog = document.nalog;
        input.document = document;
        input.onSave = [](JsonFields) -> QCoro::Task<void> { co_return; };
        QCoro::Task<std::optional<JsonFields>> editing = showRobDocumentEditor(m_window.get(), input);
        RobDocumentEditDialog* editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            editor = m_window->findChild<RobDocumentEditDialog*>();
            return editor && !editor->busy() && !editor->partnerMode().isEmpty() && editor->isAncestorOf(QApplication::focusWidget());
        }));
        QLineEdit* line = editor->field(QLatin1StringView(c.field));
        line->setFocus();
        line->clear();
        key(line, Qt::Key_F2);
        ZuvSifarnikRowsDialog* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            picker = m_window->findChild<ZuvSifarnikRowsDialog*>();
            return picker && picker->visibleCount() > 0 && picker->isAncestorOf(QApplication::focusWidget());
        })) << editor->message().toStdString();
        bool titled = false;
        for (QLabel* label : m_window->findChildren<QLabel*>())
            titled = titled || (label->isVisible() && label->text() == QString::fromUtf8(c.title));
        EXPECT_TRUE(titled);

        // The last row is found by its name typed in the search: the list narrows to it.
        const int all = picker->visibleCount();
        QString code;
        QString name;
        for (int i = all - 1; i >= 0 && name.isEmpty(); --i) {
            const QVariantMap row = picker->visibleRow(i);
            const QString text = ZuvSifarnikRowsDialog::valueOf(row, QStringLiteral("naziv")).trimmed();
            // The test types plain letters only: the name up to its first other character.
            const qsizetype plain = std::find_if(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 128; }) - text.begin();
            if (plain >= 3) {
                name = text.left(plain);
                code = ZuvSifarnikRowsDialog::codeOf(row);
            }
        }
        ASSERT_FALSE(name.isEmpty()) << picker->lineOf(all - 1).toStdString();
        QTest::mouseClick(picker->searchField(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return picker->searchField()->hasFocus(); }));
        QTest::keyClicks(picker->searchField(), name);
        const auto shows = [&] {
            for (int i = 0; i < picker->visibleCount(); ++i)
                if (ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(i)) == code)
                    return true;
            return false;
        };
        ASSERT_TRUE(waitUntil([&] { return shows() && (all == 1 || picker->visibleCount() < all); })) << picker->visibleCount();
        key(picker->searchField(), Qt::Key_Return);
        for (int step = 0; step < all && ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex())) != code; ++step)
            key(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex())), code);
        key(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvSifarnikRowsDialog*>() && !editor->validating() && !editor->busy(); }));
        EXPECT_EQ(line->text().trimmed(), code.trimmed()) << editor->message().toStdString();
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return editing.isReady() && !m_window->findChild<RobDocumentEditDialog*>(); }));
    }
}

// Another workstation changes the header while its editor is open here: the save is refused with
// the server's message and stores nothing, the due date typed here stays, and the field left as it
// was shows what is stored now; a second save lands the typed date without undoing the other change.
TEST_F(RobnoDocumentPageTest, AHeaderChangedElsewhereRefusesTheSaveAndKeepsWhatWasTyped)
{
    RobnoDocumentPage* page = nullptr;
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openHeaderEditor(page, editor));
    ASSERT_NE(editor->field("datval"), nullptr);
    const QString url = s_server->url();
    const test::QueryItems document{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "2"}};
    const auto stored = [&] { return test::firmGet(url, QStringLiteral("/rob/dokument"), document, s_token).body["header"].toObject(); };

    // The other workstation reads the header and saves a new linked document.
    const QJsonObject read = stored();
    const QJsonObject other{{"mode", "edit"},       {"vnal", "OTP"},
                            {"nalog", "2"},         {"vrsta", "FAK"},
                            {"sifoj", "   1"},      {"broj", "2"},
                            {"old_vrsta", "FAK"},   {"old_sifoj", "   1"},
                            {"old_broj", "2"},      {"sifpp", read["sifpp"]},
                            {"datum", QDate::fromString(read["datum"].toString().left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"))},
                            {"brdok", "DRUGI-1"},   {"revision", read["revision"]}};
    const test::ServerAnswer elsewhere = test::firmPost(url, QStringLiteral("/rob/nalozi/dokument/save"), other, s_token);
    ASSERT_EQ(elsewhere.status, 200) << elsewhere.detail().toStdString();
    const QJsonValue datvalBefore = stored()["datval"];

    editor->field("datval")->setText(QStringLiteral("20.04.2026"));
    editor->field("datval")->setFocus();
    editor->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !editor->busy() && !editor->message().isEmpty(); }));
    EXPECT_EQ(editor->message(), QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    ASSERT_EQ(m_window->findChild<RobDocumentEditDialog*>(), editor);
    EXPECT_EQ(editor->field("datval")->text(), QStringLiteral("20.04.2026"));
    EXPECT_EQ(editor->field("brdok")->text(), QStringLiteral("DRUGI-1"));
    EXPECT_EQ(stored()["datval"], datvalBefore);
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_header_refused"));

    // Saved again, the typed date lands over what the document holds now.
    editor->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobDocumentEditDialog*>() && !page->savingHeader(); }))
        << (m_window->findChild<RobDocumentEditDialog*>() ? editor->message().toStdString() : std::string());
    const QJsonObject after = stored();
    EXPECT_EQ(after["datval"].toString(), QStringLiteral("2026-04-20"));
    EXPECT_EQ(after["brdok"].toString(), QStringLiteral("DRUGI-1"));
    EXPECT_EQ(after["revision"].toInteger(), read["revision"].toInteger() + 2);
}

// While the editor waits for the warehouse's data, its buttons and pickers cannot be pressed.
TEST_F(RobnoDocumentPageTest, TheHeaderEditorsButtonsAndPickersWaitForTheWarehousesData)
{
    test::ZuvReplyGate gate(s_server->port());
    AppSession held = session();
    held.workServerUrl = gate.url();
    RobDokument document;
    document.vnal = QStringLiteral("OTP");
    document.nalog = QStringLiteral("2");
    document.vrsta = QStringLiteral("FAK");
    document.sifoj = QStringLiteral("1");
    document.broj = QStringLiteral("2");
    document.datum = QStringLiteral("2026-03-04");
    RobDocumentEditorInput input;
    input.session = held;
    input.vnal = document.vnal;
    input.nalog = document.nalog;
    input.document = document;
    input.header = {{QStringLiteral("datval"), QStringLiteral("2026-04-15")}};
    input.onSave = [](JsonFields) -> QCoro::Task<void> { co_return; };
    gate.hold();
    QCoro::Task<std::optional<JsonFields>> editing = showRobDocumentEditor(m_window.get(), input);
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && editor->isVisible(); }));
    ASSERT_TRUE(gate.waitForKeptAnswer());
    ASSERT_TRUE(editor->busy());
    const auto pickers = [&] {
        QList<QToolButton*> found;
        for (QToolButton* b : editor->findChildren<QToolButton*>())
            if (b->objectName().startsWith(QStringLiteral("robHeaderPick_")) && b->isVisible())
                found.append(b);
        return found;
    };
    ASSERT_FALSE(pickers().isEmpty());
    for (QToolButton* b : pickers())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(editor->confirmButton()->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_header_editor_waiting"));
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !editor->busy(); }));
    for (QToolButton* b : pickers())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(editor->confirmButton()->isEnabled());
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
}

TEST_F(RobnoDocumentPageTest, TheHeaderIsEditedFromThePageWithItsFieldsAdvancesAndMemo)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->headerCard()->editButton()->isVisible());
    page->headerCard()->editButton()->click();
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && !editor->busy(); }));
    EXPECT_EQ(editor->title(), QStringLiteral("Izmena podataka dokumenta Faktura veleprodaje 2"));
    EXPECT_EQ(editor->confirmButton()->text(), QStringLiteral("&Potvrdi"));
    ASSERT_NE(editor->field("datval"), nullptr);
    ASSERT_NE(editor->mark("fak_yn"), nullptr);
    ASSERT_NE(editor->advancesButton(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return editor->field("sifpp")->hasFocus(); }));

    // A due date that does not read is refused on saving with the field's label.
    editor->field("datval")->setText(QStringLiteral("31.02.2026"));
    editor->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !editor->message().isEmpty(); }));
    EXPECT_EQ(editor->message(), QStringLiteral("Neispravan podatak: Datum valute"));
    editor->field("datval")->setText(QStringLiteral("15.04.2026"));
    editor->mark("fak_yn")->setChecked(true);

    // The demo invoice already settles one advance: its totals are read-only from the start.
    EXPECT_FALSE(editor->field("nkp_2")->isEnabled());
    // A second advance typed into their grid; the totals follow both rows.
    editor->advancesButton()->click();
    RobAdvancesDialog* advances = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (advances = m_window->findChild<RobAdvancesDialog*>()) && !advances->loading(); }));
    ZuvTable* grid = advances->table();
    ASSERT_EQ(advances->rows().size(), 1);
    // F1 in the grid opens the advances' own help.
    const std::optional<ZuvHelpTopic> help = ZuvHelpScope::at(grid);
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->id(), QStringLiteral("rob.advances"));
    EXPECT_EQ(help->title(), QStringLiteral("Robno — avansi dokumenta"));
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow(); }));
    enter(grid, QStringLiteral("AV-1"));
    QWidget* dateEditor = grid->cellEditor();
    QTest::keyClick(dateEditor, Qt::Key_Home);
    QTest::keyClicks(dateEditor, QStringLiteral("01032026"));
    key(dateEditor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    enter(grid, QStringLiteral("1000"));
    enter(grid, QStringLiteral("200"));
    for (int i = 0; i < 8 && grid->hasNewRow() && grid->editColumn() >= 0; ++i)
        enter(grid, QString());
    ASSERT_TRUE(waitUntil([&] { return advances->rows().size() == 2; })) << grid->errorText().toStdString() << " col " << grid->editColumn();
    EXPECT_EQ(advances->rows()[1].value("osn_o").toString(), QStringLiteral("1000.00"));
    EXPECT_EQ(advances->rows()[1].value("rbr").toInt(), 2);
    EXPECT_EQ(advances->totalsText(), QStringLiteral("Ukupan avans: 2400.00    PDV po avansu: 400.00"));
    auto* confirm = m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robAdvances"));
    ASSERT_NE(confirm, nullptr);
    for (QPushButton* b : confirm->findChildren<QPushButton*>()) {
        if (b->text() == u"Potvrdi")
            b->click();
    }
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobAdvancesDialog*>(); }));
    EXPECT_EQ(editor->field("nkp_2")->text(), QStringLiteral("2400.00"));
    EXPECT_EQ(editor->field("nkp_3")->text(), QStringLiteral("400.00"));

    // A memo longer than one stored half is split after 255 characters.
    const QString memo = QString(300, u'm');
    editor->memo()->setPlainText(memo);
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_header_editor"));
    editor->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobDocumentEditDialog*>() && !page->savingHeader(); }))
        << (editor ? editor->message().toStdString() : std::string());
    const QVariantMap& header = page->detail()->header;
    EXPECT_EQ(header.value("datval").toString(), QStringLiteral("2026-04-15"));
    EXPECT_EQ(header.value("fak_yn").toString(), QStringLiteral("D"));
    EXPECT_EQ(header.value("text_m").toString(), QString(255, u'm'));
    EXPECT_EQ(header.value("text_m2").toString(), QString(45, u'm'));
    EXPECT_EQ(header.value("advance_rows").toList().size(), 2);
    EXPECT_EQ(header.value("nkp_2").toString(), QStringLiteral("2400.00"));
    // The card shows the new values, and its advances now.
    const auto cells = page->headerCard()->mainCells();
    EXPECT_TRUE(cells.contains(QPair<QString, QString>{QStringLiteral("Datum valute"), QStringLiteral("15.04.2026")}));
    EXPECT_TRUE(cells.contains(QPair<QString, QString>{QStringLiteral("Dokument je fakturisan"), QStringLiteral("Da")}));
    EXPECT_TRUE(page->headerCard()->advancesButton()->isVisible());
}

TEST_F(RobnoDocumentPageTest, AWarehouseTheOperatorIsBannedFromIsNotOffered)
{
    // Operator 01 may not use warehouse 4; he works in the calculations only.
    m_app = new RobnoApp(session(QStringLiteral("01")));
    m_window->layout()->addWidget(m_app);
    m_app->show();
    ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->nalozi().isEmpty(); }));
    ZuvTable* orders = m_app->list(1)->table();
    orders->setFocus();
    key(orders, Qt::Key_Down); // KAL/3, an open order
    ASSERT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading() && m_app->nalogIndex() == 1; }));
    auto* add = m_app->list(2)->table()->findChild<QToolButton*>();
    ASSERT_NE(add, nullptr);
    add->click();
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && editor->warehouseList()->count() > 0; }));
    QStringList codes;
    for (int i = 0; i < editor->warehouseList()->count(); ++i)
        codes.append(editor->warehouseList()->itemData(i).toString().trimmed());
    EXPECT_EQ(codes, (QStringList{"1", "2", "3"}));
    key(editor->warehouseList(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<RobDocumentEditDialog*>(); }));
}

// A warehouse of a long name keeps the editor at its width: its choice stands on one line, cut
// with an ellipsis where the list ends, and the open list is no wider than the field.
TEST_F(RobnoDocumentPageTest, ALongWarehouseNameIsCutInTheNewDocumentsList)
{
    const QString longName = QStringLiteral("Centralni magacin gotovih proizvoda i repromaterijala u industrijskoj zoni Severni Banat ").repeated(3).trimmed();
    const auto restore = renamed("s_mag", "1", longName);
    showOrderOtp2();
    ASSERT_FALSE(HasFailure());
    auto* add = m_app->list(2)->table()->findChild<QToolButton*>();
    ASSERT_NE(add, nullptr);
    add->click();
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && editor->warehouseList()->count() > 0; }));
    QComboBox* list = editor->warehouseList();
    list->setFocus();
    key(list, Qt::Key_1);
    ASSERT_TRUE(waitUntil([&] { return !editor->busy() && editor->kindList()->count() > 0 && editor->kindList()->hasFocus(); }));
    ASSERT_TRUE(list->currentText().startsWith(QStringLiteral("1 — Centralni")));
    // The list stays inside the editor, and the confirm button in sight beside the cancel one.
    const QRect shown(list->mapTo(editor, QPoint(0, 0)), list->size());
    EXPECT_LE(shown.right(), editor->width()) << shown.right() << " > " << editor->width();
    EXPECT_LE(editor->width(), 640);
    const QRect confirm(editor->confirmButton()->mapTo(editor, QPoint(0, 0)), editor->confirmButton()->size());
    EXPECT_TRUE(editor->rect().contains(confirm));
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_header_editor_long_warehouse"));
    // The closed field shows the name cut with an ellipsis.
    EXPECT_NE(qobject_cast<ZuvElidedComboBox*>(list), nullptr);
    // The open list keeps to the field's width.
    list->showPopup();
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    EXPECT_LE(popup->width(), list->width());
    list->hidePopup();
    key(list, Qt::Key_Escape);
}

// A partner of a long name: the name beside the code is cut with an ellipsis where the editor
// ends, and the fields below keep inside it.
TEST_F(RobnoDocumentPageTest, ALongPartnerNameBesideItsCodeIsCutInTheHeaderEditor)
{
    const QString longName = QStringLiteral("Građevinsko preduzeće Kovačević i sinovi, društvo sa ograničenom odgovornošću, ogranak Novi Sad");
    const auto restore = renamed("s_pp", "41", longName);
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    page->headerCard()->editButton()->click();
    RobDocumentEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobDocumentEditDialog*>()) && !editor->busy(); }));
    ASSERT_EQ(editor->field("sifpp")->text().trimmed(), QStringLiteral("41"));
    ASSERT_EQ(editor->shownName("sifpp"), longName);
    test::settle();
    const auto within = [editor](QWidget* w) {
        const QRect r(w->mapTo(editor, QPoint(0, 0)), w->size());
        return r.right() < editor->width();
    };
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_header_editor_long_partner"));
    EXPECT_TRUE(within(editor->findChild<QPlainTextEdit*>(QStringLiteral("robHeaderMemo"))));
    EXPECT_LE(editor->width(), 640);
    auto* name = editor->findChild<ZuvElidedLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(within(name));
    EXPECT_TRUE(name->isCut());
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
    key(editor->field("sifpp"), Qt::Key_Escape);
}

TEST(RobDocumentInlineRules, StoredMarksFollowTheOneTruthRule)
{
    for (const QVariant& yes : {QVariant(true), QVariant(1), QVariant("1"), QVariant(" d "), QVariant("T"), QVariant("y"), QVariant(QString(QChar(1)))})
        EXPECT_TRUE(RobDocumentInlineTable::storedTruth(yes)) << yes.toString().toStdString();
    for (const QVariant& no : {QVariant(false), QVariant(0), QVariant("0"), QVariant("N"), QVariant(""), QVariant()})
        EXPECT_FALSE(RobDocumentInlineTable::storedTruth(no)) << no.toString().toStdString();
    EXPECT_EQ(RobDocumentInlineTable::defaultTip(QStringLiteral("xxC"), QStringLiteral("tip_cen")), QStringLiteral(" "));
    EXPECT_EQ(RobDocumentInlineTable::defaultTip(QStringLiteral("xxT"), QStringLiteral("tip_cen")), QStringLiteral("T"));
    EXPECT_EQ(RobDocumentInlineTable::defaultTip(QStringLiteral("x"), QStringLiteral("tip_cen")), QStringLiteral(" "));
    EXPECT_EQ(RobDocumentInlineTable::defaultTip(QStringLiteral("xxT"), QStringLiteral("tip_x")), QStringLiteral(" "));
}

TEST(RobDocumentEditRules, DatesReadOnlyWhenTheyAreRealDays)
{
    EXPECT_EQ(RobDocumentEditDialog::parseDate(QStringLiteral("1.2.2024")), QDate(2024, 2, 1));
    EXPECT_FALSE(RobDocumentEditDialog::parseDate(QStringLiteral("31.02.2024")));
    EXPECT_FALSE(RobDocumentEditDialog::parseDate(QStringLiteral("01.02.2024.")));
    EXPECT_FALSE(RobDocumentEditDialog::parseDate(QStringLiteral("01-02-2024")));
}

TEST(RobnoDocumentPageRules, TotalsLabelRatesWithoutTrailingZerosAndSkipZeroRows)
{
    const QVariantMap sums{{"n_cena", "10"}, {"rabat2", "0"}, {"ztros", "0"}, {"cena2", "1.5"}};
    const auto rows = RobnoDocumentPage::totalRows(sums, {{{"stopa", "20"}, {"iznos", "1"}}, {{"stopa", "10.50"}, {"iznos", "2"}},
                                                          {{"stopa", "0.25"}, {"iznos", "3"}}},
                                                   false);
    QStringList labels;
    for (const auto& r : rows)
        labels.append(r.first);
    EXPECT_TRUE(labels.contains(QStringLiteral("20 %")));
    EXPECT_TRUE(labels.contains(QStringLiteral("10.5 %")));
    EXPECT_TRUE(labels.contains(QStringLiteral("0.25 %")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Rabat II")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Z.Troškovi")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Jedinična cena")));
    EXPECT_EQ(rows.last(), (QPair<QString, QString>{QStringLiteral("VP Cena"), QStringLiteral("1.50")}));
}

TEST(RobnoDocumentPageRules, FooterTextsFollowTheColumnsAndTheirDecimals)
{
    RobDocumentDetail d;
    d.columns = {RobDynamicColumn::make("rbr", "R.br", 60, true, 0), RobDynamicColumn::make("opis", "Šifra", 200, false, 2),
                 RobDynamicColumn::make("kolicina", "Količina", 100, true, 3), RobDynamicColumn::make("porez", "PDV", 60, true, 0),
                 RobDynamicColumn::make("x", "X", 60, true, 2)};
    d.totals = {{"kolicina", "12"}, {"porez", "3.456"}};
    EXPECT_EQ(RobnoDocumentPage::footerValues(d), (QStringList{"", "UKUPNO", "12", "3.46", ""}));
    d.totals["kolicina"] = "12.5";
    EXPECT_EQ(RobnoDocumentPage::footerValues(d)[2], QStringLiteral("12.500"));
    d.taxRates = {{{"stopa", "20"}, {"iznos", "12"}}, {{"stopa", "10.0"}, {"iznos", "3.5"}}};
    EXPECT_EQ(RobnoDocumentPage::taxFooter(d), QStringLiteral("PDV: 20% = 12.00   •   10.0% = 3.50"));
}

TEST(RobDocumentHeaderRules, ValuesDatesMarksAndMemo)
{
    const QVariantMap header{{"datval", "2024-12-31"},     {"datprij", "31.12.2024"}, {"mestopr", "2024-12-31X"},
                             {"fak_yn", "d"},              {"niv_no", true},          {"brdok", "PO-1"},
                             {"brdok_naziv", "Porudžbina"}, {"text_m", "abc"},        {"text_m2", "def\u00ff"}};
    EXPECT_EQ(robHeaderValue(header, "datval"), QStringLiteral("31.12.2024"));
    EXPECT_EQ(robHeaderValue(header, "datprij"), QStringLiteral("31.12.2024"));
    EXPECT_EQ(robHeaderValue(header, "mestopr"), QStringLiteral("2024-12-31X"));
    EXPECT_EQ(robHeaderValue(header, "fak_yn"), QStringLiteral("Da"));
    EXPECT_EQ(robHeaderValue(header, "niv_no"), QStringLiteral("Da"));
    EXPECT_EQ(robHeaderValue({}, "fak_yn"), QStringLiteral("Ne"));
    EXPECT_EQ(robHeaderValue(header, "brdok"), QStringLiteral("PO-1 — Porudžbina"));
    EXPECT_EQ(robDocumentMemo(header), QStringLiteral("abc") + QString(252, u' ') + QStringLiteral("def"));
    EXPECT_EQ(robDocumentMemo({{"text_m", "abc"}}), QStringLiteral("abc"));
    // The memo is split by characters as the user sees them, not by UTF-16 units.
    const QString memo = QString(254, u'a') + QString::fromUcs4(U"\U0001F600") + QStringLiteral("bc");
    const auto [first, second] = robSplitMemo(memo);
    EXPECT_TRUE(first.endsWith(QString::fromUcs4(U"\U0001F600")));
    EXPECT_EQ(second, QStringLiteral("bc"));

    const QVariantMap other{{"text_1", "x"}, {"nkp_2", "1"}, {"sif_1", "7"}, {"erac", ""}, {"rnx", ""}};
    const QMap<QString, QString> labels{{"text_1", " Napomena "}, {"nkp_2", "Avans"}, {"sif_1", " Kanal "}, {"text_9", "Nema"}};
    const auto fields = robDocumentOtherFields(other, labels);
    QStringList keys;
    for (const auto& f : fields)
        keys.append(f.first + u'=' + f.second);
    EXPECT_EQ(keys, (QStringList{"text_1=Napomena", "nkp_2=Avans", "erac=eRačun (ID)", "sif_1= Kanal ", "rnx=Rn-X"}));
}

} // namespace

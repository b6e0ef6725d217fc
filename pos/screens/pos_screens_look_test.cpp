// The point-of-sale screens as the cashier sees them: the page, the receipt, its payment and its
// buyer data, each looked at once its layout has settled.

#include "pos/screens/pos_screens_test_fixture.h"

#include "ui/widgets/zuv_icon.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <cstdlib>

namespace zuv::pos::screens_test {
namespace {

// Drives the dialogs of a sale with simulated keys and mouse and checks their sizes, button order,
// fonts, focus and painted pixels, saving pictures on the way. The tests on the PosScreens fixture
// open the page, a receipt or another dialog over it and then what that dialog opens, and close
// them in reverse order. Loading and layout go on in the event loop, so waitUntil polls for a
// state before it is measured, and a dialog that opens again is looked up anew by its object name.
// The tests of the PIN prompt, the article cards and the body height need no page and build what
// they use themselves.
TEST_F(PosScreens, TheSaleScreensAsTheCashierSeesThem)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos-look-page"));
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    // The bottom bar is 48 high with "Plaćanje" in its middle and "Sačuvaj i zatvori" at its right.
    QWidget* bar = dialog->bottomBar();
    // Visibility alone is not enough here: a widget can be visible before its layout has given it
    // its final height, and the geometry read below would then belong to an earlier state. The
    // streamed height tells what was reached if the wait runs out.
    ASSERT_TRUE(waitUntil([bar] { return bar->isVisible() && bar->height() == 48; })) << bar->height();
    // geometry() is in the coordinates of the button's parent, so the comparison with the bar's
    // width holds while the button is a direct child of the bar. With a bar 1000 wide the centre
    // may lie from 496 to 504.
    const QRect payAt = dialog->paymentButton()->geometry();
    EXPECT_LE(std::abs(payAt.center().x() - bar->width() / 2), 4) << payAt.center().x() << " of " << bar->width();
    // contentsRect() leaves out the bar's margins, so the button has to touch the inner edge.
    // QRect::right() is left + width - 1 on both sides, which lets the two be compared without a
    // correction.
    EXPECT_EQ(dialog->closeButton()->geometry().right(), bar->contentsRect().right());
    // The demo register's shortcut groups stand beside "+ Dodaj artikal" once the receipt is laid out.
    ASSERT_TRUE(waitUntil([dialog] {
        const QList<QPushButton*> groups = dialog->panel()->shortcutButtons();
        // std::all_of is true for an empty list, so the emptiness test has to come first; without
        // it the wait could end before a single group had been made.
        return !groups.isEmpty() && std::all_of(groups.begin(), groups.end(), [](QPushButton* b) { return b->isVisible(); });
    }));
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos-look-receipt"));
    // The total large (34 where the receipt's text is 14) and bold, whatever the program's font size.
    auto* receiptTotal = dialog->findChild<QLabel*>(QStringLiteral("posTotal"));
    ASSERT_TRUE(receiptTotal);
    // The sizes are compared as a ratio, 34 / 14 = 2.43, because the point sizes themselves change
    // with the program's font setting.
    EXPECT_NEAR(receiptTotal->font().pointSizeF() / dialog->font().pointSizeF(), 34.0 / 14.0, 0.01);
    EXPECT_TRUE(receiptTotal->font().bold());

    QTest::mouseClick(dialog->panel()->otherDataButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    // The lambda above answers only whether the dialog is there, so it is looked up once more for
    // the pointer. That pointer is good until Escape closes the dialog below.
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    zuv::test::saveScreenshot(buyer->window(), QStringLiteral("pos-look-buyer"));
    QTest::keyClick(buyer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) == nullptr; }));
    // Qt drops a mouse click on a disabled button. The receipt therefore has to be idle and its
    // payment button enabled again before the press, or the payment dialog would not come.
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->busy() && dialog->paymentButton()->isEnabled(); }));

    QTest::mouseClick(dialog->paymentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        // The dialog can be on the screen while its data are still loading; the total checked
        // below is read only after that has ended.
        return payment && !payment->loading();
    }));
    PosPaymentDialog* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
    QLabel* total = payment->totalLine();
    EXPECT_EQ(total->text(), QStringLiteral("Iznos računa: 119.98"));
    // The amount read after opening stands whole once the title row is laid out again.
    EXPECT_TRUE(waitUntil([total] { return total->width() >= total->sizeHint().width(); }))
        << total->width() << " < " << total->sizeHint().width();
    // The reference pickers carry the icon set's calendar and clock.
    const struct
    {
        const char* key;
        ZuvIcon glyph;
    } pickers[] = {{"reference_date", ZuvIcon::Calendar}, {"reference_time", ZuvIcon::Schedule}};
    for (const auto& picker : pickers) {
        // QIcon has no equality operator, so both icons are rendered at 24 x 24 and their images
        // compared pixel by pixel. A null image is ruled out first, since two null images are
        // equal and missing icons would pass.
        const QImage drawn = payment->pickerButton(QString::fromLatin1(picker.key))->icon().pixmap(24, 24).toImage();
        ASSERT_FALSE(drawn.isNull()) << picker.key;
        EXPECT_EQ(drawn, zuvIcon(picker.glyph).pixmap(24, 24).toImage()) << picker.key;
    }
    // Every amount has its label above it.
    for (const char* type : {"Gotovina", "Ostalo", "Uplaćen avans (konačni račun)", "Uplaćen PDV po avansu"}) {
        QLabel* label = nullptr;
        // The label is found by its exact text. If two labels carried the same text, the last one
        // found would be measured.
        for (QLabel* shownLabel : payment->findChildren<QLabel*>())
            if (shownLabel->text() == QString::fromUtf8(type))
                label = shownLabel;
        ASSERT_TRUE(label) << type;
        // Turns the label's text into the key that field() takes. The last branch is a remainder:
        // a further type added to the loop without a branch of its own would be measured against
        // the "advance_vat" field.
        const QString key = label->text() == u"Gotovina" ? QStringLiteral("Cash")
                            : label->text() == u"Ostalo" ? QStringLiteral("Other")
                            : label->text().startsWith(u"Uplaćen avans") ? QStringLiteral("advance")
                                                                          : QStringLiteral("advance_vat");
        QLineEdit* field = payment->field(key);
        // Label and field may have different parents, so both are mapped to the dialog first.
        // Their own geometry() values could come from two coordinate systems.
        const QRect labelAt(label->mapTo(payment, QPoint(0, 0)), label->size());
        const QRect fieldAt(field->mapTo(payment, QPoint(0, 0)), field->size());
        // bottom() is the last row inside the rectangle: a label at 100 that is 20 high ends at
        // 119. A field starting at 119 still passes, one at 118 does not.
        EXPECT_LE(labelAt.bottom(), fieldAt.top()) << type;
        EXPECT_EQ(labelAt.left(), fieldAt.left()) << type;
    }
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos-look-payment"));
    QTest::keyClick(payment, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    // That the payment dialog is gone does not say that the receipt has finished its own work, so
    // the receipt gets a wait of its own before Escape.
    ASSERT_TRUE(readyToClose(dialog));
    key(Qt::Key_Escape);
    // The page is waited for as well as the dialog, so that the test does not end while the page
    // is still busy.
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
}

ZuvResizableDialog* frameOf(QWidget* body)
{
    // Climbs from the body to the nearest ZuvResizableDialog, the body itself included, and gives
    // null when there is none. Size and surroundings belong to that frame, while shown() finds the
    // body inside it.
    for (QWidget* w = body; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<ZuvResizableDialog*>(w))
            return frame;
    }
    return nullptr;
}

// The first shortcut group of the receipt opened by its button, its first card shown; none when
// it does not open.
PosShortcutGrid* openFirstShortcutGroup(PosReceiptDialog* dialog)
{
    const QList<QPushButton*> groups = dialog->panel()->shortcutButtons();
    if (groups.isEmpty())
        return nullptr;
    QTest::mouseClick(groups[0], Qt::LeftButton);
    PosShortcutGrid* grid = nullptr;
    // The pointer is looked up again at each poll and written through the reference, so that
    // success leaves the very grid whose state was tested. After a time-out it may point to a grid
    // still loading, which is why null is returned then.
    const bool opened = waitUntil([&grid] {
        grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
        return grid && !grid->loading() && !grid->cards().isEmpty() && grid->cards()[0]->isVisible();
    });
    return opened ? grid : nullptr;
}

TEST_F(PosScreens, TheShortcutCardsFollowTheFramesSizeAndTheirPageButtonsStartAPageAtItsFirstCard)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    PosShortcutGrid* grid = openFirstShortcutGroup(dialog);
    ASSERT_TRUE(grid);
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos-look-shortcut-grid"));
    // The head in the large title style: 22 where the grid's text is 14.
    auto* head = grid->findChild<QLabel*>(QStringLiteral("posDialogTitle"));
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->font().pointSizeF() / grid->font().pointSizeF(), 22.0 / 14.0, 0.01);
    EXPECT_EQ(grid->pageLabel()->text(), QStringLiteral("Strana 1/1"));
    // The page arrows are the icon set's, drawn large.
    for (QToolButton* arrow : {grid->previousButton(), grid->nextButton()}) {
        EXPECT_FALSE(arrow->icon().isNull());
        // With another arrow type QToolButton draws the style's arrow in place of its icon, so an
        // icon that is set would not yet prove that it is the one seen.
        EXPECT_EQ(arrow->arrowType(), Qt::NoArrow);
        EXPECT_GE(arrow->iconSize().height(), 32);
    }

    // The frame goes down to 400 x 420; there two cards fit a page and the group starts over.
    ZuvResizableDialog* frame = frameOf(grid);
    ASSERT_TRUE(frame);
    frame->resize(400, 420);
    // Size, cards and page label are polled together: the frame can have its new size while cards
    // and label still show the old division. At two cards to a page, "1/2" stands for a group of
    // three or four.
    ASSERT_TRUE(waitUntil([grid, frame] {
        return frame->size() == QSize(400, 420) && !grid->loading() && grid->cards().size() == 2
               && grid->cards()[1]->isVisible() && grid->pageLabel()->text() == QStringLiteral("Strana 1/2");
    })) << frame->width() << "x" << frame->height() << " " << grid->pageLabel()->text().toStdString() << " "
        << grid->cards().size();
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos-look-shortcut-grid-small"));
    // The selection is moved to the second card first, so that the 0 expected after the page turn
    // shows a reset. Without this key it could have been 0 all along.
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->selection(), 1);
    QTest::mouseClick(grid->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([grid] { return !grid->loading() && grid->pageLabel()->text() == QStringLiteral("Strana 2/2"); }));
    EXPECT_EQ(grid->selection(), 0);
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// A press beside the shortcut articles closes them as Escape does: no article, the receipt stays.
TEST_F(PosScreens, APressBesideTheShortcutArticlesClosesThemWithoutAChoice)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    // Counted before the grid opens; the same count at the end shows that the press added no
    // article to the receipt.
    const qsizetype lines = posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size();
    PosShortcutGrid* grid = openFirstShortcutGroup(dialog);
    ASSERT_TRUE(grid);
    // Beside the box, on the frame that spreads over the window around it.
    ZuvResizableDialog* frame = frameOf(grid);
    ASSERT_TRUE(frame);
    // Proves first that the point lies outside the box, in the same frame coordinates that the
    // click uses. If the box reached into that corner, the press would land on it and test
    // something else.
    ASSERT_FALSE(frame->box()->geometry().contains(QPoint(2, 2)));
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(waitUntil([] { return shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size(), lines);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The PIN prompt shows "Otkaži" before "Nastavi"; Enter with four digits gives them, Esc gives nothing.
TEST(PosFiscalPin, CancelComesBeforeNextAndEnterAndEscAnswer)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    // The flag is separate from the PIN because an empty optional is both the starting value and
    // the answer after Escape; waiting on the PIN alone could not tell them apart.
    struct Answer
    {
        bool done = false;
        std::optional<QString> pin;
    };
    // The shared pointer is taken by value, so the coroutine keeps its own hold on the answer. The
    // captured reference lives in the lambda object, which must outlast its tasks; being declared
    // before them, it does.
    auto ask = [&parent](std::shared_ptr<Answer> answer) -> QCoro::Task<void> {
        answer->pin = co_await posAskFiscalPin(&parent);
        answer->done = true;
    };

    auto escaped = std::make_shared<Answer>();
    // A QCoro::Task starts running at the call and stays suspended while the prompt is open. The
    // result is taken from the shared answer, not from the task.
    QCoro::Task<void> first = ask(escaped);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalPin")) != nullptr; }));
    QDialog* prompt = shown<QDialog>(QStringLiteral("posFiscalPin"));
    QPushButton* cancel = buttonTitled(prompt, u"Otkaži");
    QPushButton* next = buttonTitled(prompt, u"Nastavi");
    ASSERT_TRUE(cancel && next);
    ASSERT_TRUE(waitUntil([&] { return cancel->isVisible() && next->isVisible(); }));
    // x() is relative to a button's own parent, so both are mapped to the prompt before their
    // order is compared.
    EXPECT_LT(cancel->mapTo(prompt, QPoint(0, 0)).x(), next->mapTo(prompt, QPoint(0, 0)).x());
    EXPECT_TRUE(next->isDefault());
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("posPin"));
    // The field has to take the focus by itself, so that the PIN can be typed without a click.
    // QTest would deliver keys to it even without focus, so this needs its own check.
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    // A complete PIN is typed before Escape, which shows that leaving gives nothing even when
    // there is something to give.
    QTest::keyClicks(field, QStringLiteral("1234"));
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([escaped] { return escaped->done; }));
    EXPECT_FALSE(escaped->pin.has_value()) << "Esc gives no PIN";

    auto entered = std::make_shared<Answer>();
    QCoro::Task<void> second = ask(entered);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalPin")) != nullptr; }));
    // The second prompt is another dialog, so the field is looked up again; the pointer from the
    // first prompt may no longer be used.
    field = shown<QDialog>(QStringLiteral("posFiscalPin"))->findChild<QLineEdit*>(QStringLiteral("posPin"));
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("4321"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([entered] { return entered->done; }));
    EXPECT_EQ(entered->pin, std::optional<QString>(QStringLiteral("4321"))) << "Enter presses \"Nastavi\"";
}

TEST(PosArticleCards, ALongNameTakesTwoLinesCutOnTheSecondAndAShortOneStaysOnOne)
{
    // The three names are one that fits a line, one that needs two and one too long for two, all
    // at the same card width.
    const struct
    {
        const char* name;
        int nameLines;
        bool cut;
    } cases[] = {{"Ulje", 1, false},
                 {"Ulje suncokretovo rafinisano", 2, false},
                 {"Ulje suncokretovo rafinisano u plastičnoj boci od pet litara", 2, true}};
    // The row owns its layout and the cards through Qt's parent links and deletes them at its end,
    // so the list below holds plain pointers.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    QList<PosArticleCard*> cards;
    for (const auto& c : cases) {
        const QJsonObject article{{"sifra", "1002"}, {"naziv", QString::fromUtf8(c.name)}, {"cena", "56.02"}, {"available", true}};
        auto* card = new PosArticleCard(article, &row);
        // Where a name breaks depends on the width, so the size is fixed to make the expected
        // number of lines hold.
        card->setFixedSize(150, 170);
        layout->addWidget(card);
        cards.append(card);
    }
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    zuv::test::saveScreenshot(&row, QStringLiteral("pos-look-card-names"));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        int nameLines = 0;
        // nameLines is filled by the call: the entries before that index are the name, those after
        // it the code and the price. For two name lines there are four entries, and mid(2) leaves
        // "1002" and "56.02".
        const QStringList lines = cards[i]->shownLines(&nameLines);
        EXPECT_EQ(nameLines, cases[i].nameLines) << cases[i].name;
        EXPECT_EQ(lines.mid(nameLines), (QStringList{"1002", "56.02"})) << cases[i].name;
        // Joined with a blank, a name broken between words reads as the original again. A cut name
        // cannot match, so for it only the closing ellipsis, U+2026, is checked.
        const QString drawn = lines.mid(0, nameLines).join(u' ');
        EXPECT_EQ(drawn.endsWith(QChar(0x2026)), cases[i].cut) << drawn.toStdString();
        if (!cases[i].cut)
            EXPECT_EQ(drawn, QString::fromUtf8(cases[i].name));
    }
}

namespace {

// The ink of a card's text bands as painted, from the bottom up (the price, the code, the name),
// at most `bands` of them.
QList<int> inkOfTextBands(const QJsonObject& article, int bands)
{
    PosArticleCard card(article);
    card.setFixedSize(150, 170);
    card.show();
    // A card that is not exposed gives an empty list. The callers check the size before they
    // index, so this ends as a failed test and not as a read past the end.
    if (!QTest::qWaitForWindowExposed(&card))
        return {};
    // On a scaled screen the grabbed image is larger than 150 x 170, so the loops below go by the
    // image's own width and height.
    const QImage shown = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QList<int> inkOfBands;
    bool inBand = false;
    // Reads upwards, leaving out the rows nearest the card's two edges. The loop stops as soon as
    // the last band asked for has begun, so that band holds the ink of one row only. A caller
    // therefore asks for one band more than it compares: three for two, four for three.
    for (int y = shown.height() - 4; y > 4 && inkOfBands.size() < bands; --y) {
        int ink = 0;
        // A pixel is ink when its grey value is below 140, which takes dark text on a lighter
        // ground. The 12 columns at each side are left out, so that what is drawn along the edges
        // does not count.
        for (int x = 12; x < shown.width() - 12; ++x)
            ink += qGray(shown.pixel(x, y)) < 140 ? 1 : 0;
        if (ink > 0) {
            // A band begins with the first inked row after an empty one, and the rows that follow
            // are added to it. Rows with 0, 5, 7, 0 and 3 dark pixels give the bands 12 and 3.
            if (!inBand)
                inkOfBands.append(0);
            inkOfBands.last() += ink;
        }
        inBand = ink > 0;
    }
    return inkOfBands;
}

} // namespace

// The price stands in bold under the code: with the same digits in both lines, the price's line
// carries clearly more ink than the code's.
TEST(PosArticleCards, ThePriceIsPaintedInBold)
{
    const QList<int> inkOfBands = inkOfTextBands(QJsonObject{{"sifra", "5602"}, {"naziv", "Ulje"}, {"cena", "56.02"}, {"available", true}}, 3);
    ASSERT_GE(inkOfBands.size(), 2);
    // Whole numbers stand in for a factor of 1.3: with 100 dark pixels in the code, the price
    // needs at least 131.
    EXPECT_GT(inkOfBands[0] * 10, inkOfBands[1] * 13) << "price " << inkOfBands[0] << ", code " << inkOfBands[1];
}

// Only the price is bold: a name of the same digits as the code carries as much ink as the code.
TEST(PosArticleCards, TheNameIsPaintedPlainAsTheCode)
{
    // Name and code are both "5602" here, so a difference in ink can come only from how they are
    // painted. Four bands are asked for so that the third, the name, is measured whole.
    const QList<int> inkOfBands = inkOfTextBands(QJsonObject{{"sifra", "5602"}, {"naziv", "5602"}, {"cena", "56.02"}, {"available", true}}, 4);
    ASSERT_GE(inkOfBands.size(), 3);
    // The two limits keep the name within a factor of 1.2 of the code in both directions: for a
    // code of 120 the name may have from 101 to 143.
    EXPECT_LT(inkOfBands[2] * 10, inkOfBands[1] * 12) << "name " << inkOfBands[2] << ", code " << inkOfBands[1];
    EXPECT_GT(inkOfBands[2] * 12, inkOfBands[1] * 10) << "name " << inkOfBands[2] << ", code " << inkOfBands[1];
}

// The registers dialog is opened by Enter on the focused table row, left once by Escape and then
// saved twice. The table's third column tells after each step what was stored.
TEST_F(PosScreens, EnterOnAnOperatorOpensHisRegistersAtTheirSize)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    // The operators stand on the second tab. Until that tab is current their table is hidden and
    // cannot take the focus that Enter depends on.
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(1);
    ZuvTable* operators = settings->operators();
    ASSERT_TRUE(waitUntil([operators] { return operators->isVisible() && operators->displayedCount() >= 2; }));
    operators->setFocus();
    ASSERT_TRUE(waitUntil([operators] { return operators->hasFocus(); }));
    key(Qt::Key_Return);
    QDialog* assign = nullptr;
    ASSERT_TRUE(waitUntil([&assign] {
        assign = shown<QDialog>(QStringLiteral("posAssignCash"));
        return assign != nullptr;
    }));
    EXPECT_EQ(assign->windowTitle(), QStringLiteral("Prodajna mesta — Glavni operater"));
    ASSERT_TRUE(waitUntil([assign] { return assign->size() == QSize(500, 350); })) << assign->width() << "x" << assign->height();
    QCheckBox* first = assign->findChild<QCheckBox*>(QStringLiteral("0001"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("0001 — Kasa 1 — Centar"));
    EXPECT_TRUE(first->isChecked());
    // Two registers fit: the list shows no scroll bar.
    auto* area = assign->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(waitUntil([area] { return !area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible(); }))
        << area->viewport()->height() << " for " << area->widget()->sizeHint().height() << " / "
        << area->widget()->minimumSizeHint().height();
    zuv::test::saveScreenshot(assign->window(), QStringLiteral("pos-look-assign-cash"));
    // "Odustani" before "Sačuvaj", which Enter presses.
    QPushButton* cancel = buttonTitled(assign, u"Odustani");
    QPushButton* save = buttonTitled(assign, u"Sačuvaj");
    ASSERT_TRUE(cancel && save);
    EXPECT_TRUE(cancel->isVisible() && save->isVisible());
    EXPECT_LT(cancel->mapTo(assign, QPoint(0, 0)).x(), save->mapTo(assign, QPoint(0, 0)).x());
    EXPECT_TRUE(save->isDefault());
    first->setFocus();
    // The box is unticked before Escape so that there is a change to throw away; leaving an
    // untouched dialog would prove nothing.
    QTest::keyClick(first, Qt::Key_Space);
    ASSERT_FALSE(first->isChecked());
    QTest::keyClick(assign, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posAssignCash")) == nullptr; }));
    EXPECT_EQ(operators->cellText(0, 2), QStringLiteral("0001, 0002")) << "Esc keeps the registers";

    // Enter saves: register 0002 taken off and given back, each time by Space and Enter.
    const auto toggleAndEnter = [&](const QString& shownAfter) {
        // Gives false at the first step that does not come about and leaves the report to the
        // caller. The ASSERT macros cannot be used here, as they return without a value.
        operators->setFocus();
        if (!waitUntil([operators] { return operators->hasFocus(); }))
            return false;
        key(Qt::Key_Return);
        QDialog* again = nullptr;
        if (!waitUntil([&again] { return (again = shown<QDialog>(QStringLiteral("posAssignCash"))) != nullptr; }))
            return false;
        QCheckBox* second = again->findChild<QCheckBox*>(QStringLiteral("0002"));
        if (!second || !waitUntil([second] { return second->isVisible(); }))
            return false;
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Space);
        // The check box has no use for Enter, so the key passes on to the dialog, which presses
        // its default button.
        QTest::keyClick(second, Qt::Key_Return);
        return waitUntil([&] { return shown<QDialog>(QStringLiteral("posAssignCash")) == nullptr && operators->cellText(0, 2) == shownAfter; });
    };
    EXPECT_TRUE(toggleAndEnter(QStringLiteral("0001"))) << operators->cellText(0, 2).toStdString();
    // This second call also returns the operator's registers to what they were at the start of the
    // test.
    EXPECT_TRUE(toggleAndEnter(QStringLiteral("0001, 0002"))) << operators->cellText(0, 2).toStdString();
}

TEST(PosPaymentBody, TheBodyIsTheScreenLessTwoHundredFiftyWithinBounds)
{
    // 550 - 250 = 300 and 810 - 250 = 560 meet the two bounds exactly, and 600 gives 350 between
    // them. 400 would give 150 and 1080 would give 830, which are brought to 300 and 560.
    const struct
    {
        int screen;
        int body;
    } cases[] = {{400, 300}, {550, 300}, {600, 350}, {810, 560}, {1080, 560}};
    for (const auto& c : cases)
        EXPECT_EQ(posPaymentBodyHeight(c.screen), c.body) << c.screen;
}

TEST_F(PosScreens, ThePaymentBodyIsAThousandWideScrollsWithinTheScreenAndItsListsStayWithin45Percent)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([dialog] { return dialog->paymentButton()->isEnabled(); }));
    QTest::mouseClick(dialog->paymentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        return payment && !payment->loading();
    }));
    PosPaymentDialog* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
    const int screenHeight = payment->screen()->size().height();
    QLabel* total = payment->totalLine();
    ASSERT_TRUE(waitUntil([total] { return total->width() >= total->sizeHint().width(); }));
    QScrollArea* body = payment->body();
    ASSERT_TRUE(waitUntil([body, screenHeight] {
        // The height is worked out here and not taken from posPaymentBodyHeight, so the dialog is
        // held to the bounds themselves. A screen 800 high gives 550.
        return body->width() == 1000 && body->height() == std::clamp(screenHeight - 250, 300, 560);
    })) << body->width() << "x" << body->height() << " on a screen " << screenHeight << " high";
    // Columns taller than the body scroll inside it; the buttons below stay in view.
    EXPECT_EQ(body->widget()->sizeHint().height() > body->height(), body->verticalScrollBar()->maximum() > 0);
    EXPECT_TRUE(payment->rect().contains(payment->sendButton()->geometry()));

    QComboBox* kinds = payment->idType(QStringLiteral("buyer_id"));
    kinds->setFocus();
    kinds->showPopup();
    // The open list stands in a window of its own, and it is the height of that window that must
    // keep to the limit, not that of the view inside it.
    QWidget* popup = kinds->view()->window();
    ASSERT_TRUE(waitUntil([popup] { return popup->isVisible(); }));
    // On a screen 1080 high the list may take up to 486.
    EXPECT_LE(popup->height(), screenHeight * 0.45) << popup->height() << " of " << screenHeight;
    EXPECT_EQ(kinds->view()->textElideMode(), Qt::ElideRight);
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos-look-payment-list"));
    // The list is closed and seen to be gone first, so that the Escape after it is meant for the
    // payment dialog.
    kinds->hidePopup();
    ASSERT_TRUE(waitUntil([popup] { return !popup->isVisible(); }));
    QTest::keyClick(payment, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
}

// Dragged by its title, a dialog of a sale follows the pointer and the program's window stays:
// the kind of the new receipt, the receipt (a frame of its own) and its payment, each by a
// left-button press, a move and a release on the title.
TEST_F(PosScreens, TheDialogsOfASaleMoveByTheirTitlesAndTheWindowStays)
{
    PosWorkspacePage* page = openPage();
    const QPoint windowAt = m_window->pos();
    // The title dragged by `by`; true once the box that holds it stands that far off.
    const auto dragged = [](QWidget* title, const QPoint& by) {
        // The title's place within its window stands for the place of the box: the box moves
        // inside the window and takes its title along.
        const auto boxAt = [title] { return title->mapTo(title->window(), QPoint(0, 0)); };
        const QPoint before = boxAt();
        // The pointer's way is on the screen: the title moves under it as it goes.
        const QPoint start = title->rect().center();
        const QPoint startOnScreen = title->mapToGlobal(start);
        // The screen position is reckoned from the start of the drag, the local one anew for each
        // event, because the title has moved meanwhile. In a drag by (-40, 30), if the title has
        // followed half the way, the second move is on the screen at (-40, 30) from the start but
        // only (-20, 15) from the start within the title.
        const auto send = [title, start, startOnScreen](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
            const QPoint onScreen = startOnScreen + (at - start);
            QMouseEvent event(type, QPointF(title->mapFromGlobal(onScreen)), QPointF(onScreen), button, held, Qt::NoModifier);
            QApplication::sendEvent(title, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // A move has no button of its own and names the left one as held; the release names it as
        // its cause with nothing held. The way is taken in two steps, so that the second move
        // meets a box that has already shifted.
        send(QEvent::MouseMove, start + by / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
        const bool moved = waitUntil([&] { return boxAt() == before + by; });
        EXPECT_TRUE(moved) << title->objectName().toStdString() << ": " << before.x() << "," << before.y() << " -> " << boxAt().x()
                           << "," << boxAt().y();
        return moved;
    };

    QTest::mouseClick(page->newReceiptButton(), Qt::LeftButton);
    QDialog* choice = nullptr;
    ASSERT_TRUE(waitUntil([&choice] { return (choice = shown<QDialog>(QStringLiteral("posChoice"))) != nullptr; }));
    QLabel* choiceTitle = nullptr;
    for (QLabel* label : choice->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Novi fiskalni račun"))
            choiceTitle = label;
    ASSERT_NE(choiceTitle, nullptr);
    EXPECT_TRUE(dragged(choiceTitle, QPoint(-40, 30)));
    // The focus has to survive the drag, because the choice is confirmed from the keyboard next.
    EXPECT_TRUE(choice->isAncestorOf(QApplication::focusWidget())) << "the keys stay in the dragged dialog";
    key(Qt::Key_Return);
    PosReceiptDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&dialog] {
        dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
        // The dialog appears before its receipt is there, so the record and the focus in the grid
        // are waited for too.
        return dialog && dialog->state().receipt() && dialog->panel()->grid()->hasFocus();
    }));
    EXPECT_TRUE(dragged(dialog->titleLine(), QPoint(-30, 20)));
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_dragged_by_title"));

    PosPaymentDialog* payment = paymentWithOneLine(dialog);
    ASSERT_TRUE(payment);
    // Remembered before the drag, so that the same widget can be expected to hold the focus after
    // it.
    QWidget* keysAt = QApplication::focusWidget();
    QLabel* heading = nullptr;
    for (QLabel* label : payment->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Plaćanje i fiskalni podaci"))
            heading = label;
    ASSERT_NE(heading, nullptr);
    // Laid out once its data are in: its place is taken after that.
    ASSERT_TRUE(waitUntil([heading] {
        // Carries out the layouts still queued for any widget, so that the place from which the
        // drag is measured does not change during it.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return heading->isVisible() && heading->width() > 0;
    }));
    EXPECT_TRUE(dragged(heading, QPoint(-50, 0)));
    EXPECT_EQ(QApplication::focusWidget(), keysAt) << "the keys stay where they were";
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_dragged_by_title"));
    EXPECT_EQ(m_window->pos(), windowAt) << "the program's window stays";

    QTest::keyClick(payment, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
}

// The group editor as the user meets it: an empty group in a 640 wide dialog says how to begin and
// offers no page turn; a filled one shows its cards with the page and the closing buttons in order.
TEST_F(PosScreens, TheGroupEditorShowsAnEmptyGroupsHintAndItsCardsWithTheirPage)
{
    PosWorkspacePage* page = openPage();
    const auto labelShowing = [](QWidget* root, const QString& text) {
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return label;
        // The cast gives both returns the same type; a bare nullptr would make the lambda's return
        // type impossible to deduce.
        return static_cast<QLabel*>(nullptr);
    };
    {
        // This dialog has a block of its own and is destroyed at its end, before the filled one is
        // built.
        PosGroupArticlesDialog empty(page->repository(), QStringLiteral("Nova grupa"), QStringList{},
                                     PosShortcutLayout::from(QJsonObject{{"shortcut_layout", "4x2"}}), std::nullopt);
        empty.resize(640, 480);
        empty.show();
        ASSERT_TRUE(waitUntil([&empty] { return empty.loaded() && !empty.busy() && !empty.loadingPictures(); }));
        QLabel* hint = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (hint = labelShowing(&empty, QStringLiteral("U ovoj grupi nema artikala. Kliknite + Dodaj."))); }));
        // In the middle of the grid, not at its top.
        const QPoint middle = empty.gridArea()->rect().center();
        const QPoint shown = hint->mapTo(empty.gridArea(), hint->rect().center());
        EXPECT_LE(std::abs(shown.y() - middle.y()), 20);
        EXPECT_LE(std::abs(shown.x() - middle.x()), 20);
        EXPECT_NE(labelShowing(&empty, QStringLiteral("Strana 1/1")), nullptr);
        for (QToolButton* arrow : empty.findChildren<QToolButton*>())
            if (arrow->toolTip() == u"Prethodna strana" || arrow->toolTip() == u"Naredna strana")
                EXPECT_FALSE(arrow->isEnabled()) << arrow->toolTip().toStdString();
        EXPECT_EQ(empty.width(), 640);
        zuv::test::saveScreenshot(&empty, QStringLiteral("pos-look-group-editor-empty-640"));
    }
    PosGroupArticlesDialog filled(page->repository(), QStringLiteral("Najprodavanije"), QStringList{"1001", "1002", "1003", "9099"},
                                  PosShortcutLayout::from(QJsonObject{{"shortcut_layout", "4x2"}}), std::nullopt);
    filled.resize(900, 600);
    filled.show();
    ASSERT_TRUE(waitUntil([&filled] { return filled.loaded() && !filled.busy() && !filled.loadingPictures() && filled.cards().size() == 4; }));
    EXPECT_NE(labelShowing(&filled, QStringLiteral("Strana 1/1")), nullptr);
    QList<QPushButton*> buttons;
    // Buttons inside the grid area are left out, so that only the row outside it is compared.
    for (QPushButton* button : filled.findChildren<QPushButton*>())
        if (button->isVisible() && !filled.gridArea()->isAncestorOf(button))
            buttons.append(button);
    // findChildren follows the object tree and not the places on the screen, so the buttons are
    // sorted by x. That presumes they share one parent.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList order;
    for (QPushButton* button : buttons)
        order.append(button->text());
    EXPECT_EQ(order, (QStringList{"+ Dodaj", "Odustani", "Sačuvaj"}));
    zuv::test::saveScreenshot(&filled, QStringLiteral("pos-look-group-editor-900"));
    filled.resize(640, 480);
    ASSERT_TRUE(waitUntil([&filled] { return !filled.loadingPictures() && filled.width() == 640; }));
    QCoreApplication::processEvents();
    zuv::test::saveScreenshot(&filled, QStringLiteral("pos-look-group-editor-640"));
}

} // namespace
} // namespace zuv::pos::screens_test

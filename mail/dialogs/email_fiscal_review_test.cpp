// The fiscal review as the operator meets it: receipts held by the check, their firms offered,
// ticked by Space and accepted by Enter, or given up.
#include "mail/dialogs/email_fiscal_review.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// The arguments follow the order id, name, PIB, apl, and a firm is writable unless the last one
// says otherwise.
AppFirmAccess firm(const QString& id, const QString& name, const QString& pib, const QString& apl, bool readOnly = false)
{
    AppFirmAccess f;
    f.firmId = id;
    f.naziv = name;
    f.pib = pib;
    f.apl = apl;
    f.readOnly = readOnly;
    return f;
}

AppSession reviewSession()
{
    AppSession s;
    s.storedFirmId = QStringLiteral("00123");
    s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
    s.storedFirmPib = QStringLiteral("101234569");
    s.posGod = QStringLiteral("2026");
    // The firms differ in what decides whether they are offered. Three share the PIB 105555557,
    // but 00300 is read-only and 00400 has an apl without "x", which leaves 00200 for that buyer.
    // Its PIB is stored as "RS 105555557", so the match has to get past the prefix.
    s.accessibleFirms = {firm("00123", "Demo Trgovina d.o.o.", "101234569", "FRx"), firm("00200", "Agro Sever d.o.o.", "RS 105555557", "x"),
                         firm("00300", "Samo čitanje d.o.o.", "105555557", "x", true), firm("00400", "Bez računa d.o.o.", "105555557", "FR")};
    return s;
}

// Builds an item in the shape the form reads, with the receipt as JSON text and not as an object.
// Without a firmId the item has no firm of its own, so a preset firm can come only from the
// buyer's PIB.
QVariantMap held(qint64 id, const QString& number, const QJsonObject& receipt, const QString& firmId = {})
{
    return {{"id", id},
            {"document_number", number},
            {"document_json", QString::fromUtf8(QJsonDocument(receipt).toJson(QJsonDocument::Compact))},
            {"detail", "Razlog"},
            {"firm_id", firmId},
            {"kind", "FISK"},
            {"status", "REVIEW"}};
}

// Mirrors the order of config.columns, from Accept at 0 to Detail at 8. A column moved in the form
// must be moved here too, or the clicks and text checks hit the wrong cell.
enum Column { Accept, Number, Date, Buyer, Pib, Jbkjs, Target, Year, Detail };

bool ticked(ZuvTable* table, int row)
{
    // Reads the value in the grid's row data, not the painted box, so it follows the last rebuild.
    return table->displayedRow(row).value(QStringLiteral("accept")).toBool();
}

// Opens the current row's firm list by its key and gives its entries as shown; the list stays open.
QStringList openedFirmList(ZuvTable* table, ZuvTableMenu** menu)
{
    // The form answers F4 only while the grid has the focus, so the focus is set before the key is
    // sent.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F4);
    *menu = nullptr;
    // The condition also stores the menu for the caller. If no visible menu comes within five
    // seconds the result is an empty list, which fails the caller's comparison.
    if (!QTest::qWaitFor([&] { return (*menu = ZuvTableMenu::active()) && (*menu)->isVisible(); }, 5000))
        return {};
    QStringList out;
    for (const ZuvTableMenuItem* item : (*menu)->items())
        out << item->options().text;
    return out;
}

// The offscreen platform hands the activation to no window when a pop-up closes, where a window
// manager gives it back to the window beneath: the test gives it back, and waits for the grid's focus.
bool backInTable(ZuvTable* table)
{
    // The pop-up has to be gone first; while it is open the grid cannot get the focus back.
    if (!QTest::qWaitFor([] { return ZuvTableMenu::active() == nullptr; }, 5000))
        return false;
    table->window()->activateWindow();
    return QTest::qWaitFor([table] { return table->hasFocus(); }, 5000);
}

bool closeList(ZuvTableMenu* menu, ZuvTable* table)
{
    // Escape closes the list without a choice, so the row keeps its firm and its tick.
    QTest::keyClick(menu, Qt::Key_Escape);
    return backInTable(table);
}

TEST(EmailFiscalReviewDates, TheReceiptsOwnDateIsShownForChecking)
{
    // The cases cover a time without a zone, one whose offset moves the day, the separate compact
    // date and time fields, a text that is no date, and an empty receipt. The last two must give
    // the same words.
    const struct
    {
        QJsonObject receipt;
        const char* shown;
    } cases[] = {
        {{{"pfr_vreme", QJsonObject{{"iso", "2025-03-05T10:15:00"}}}}, "05.03.2025."},
        {{{"pfr_vreme", QJsonObject{{"iso", "2025-03-05T00:30:00+02:00"}}}}, "04.03.2025."},
        {{{"datum", "20260310"}, {"vreme", "09:30:00"}}, "10.03.2026."},
        {{{"pfr_vreme", QJsonObject{{"iso", "nije datum"}}}}, "Neispravan datum"},
        {{}, "Neispravan datum"},
    };
    // The receipt is printed on failure, because the loop would not otherwise tell which case
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(emailReviewDate(c.receipt), QString::fromUtf8(c.shown)) << QJsonDocument(c.receipt).toJson().toStdString();
}

class EmailFiscalReviewTest : public ::testing::Test
{
protected:
    // The dialog may appear some time after the call, so the search is repeated for up to ten
    // seconds. The wait's own result is dropped: a null form tells the caller that none was found,
    // hence the ASSERT_TRUE after each call.
    EmailFiscalReviewForm* opened(QWidget* window)
    {
        EmailFiscalReviewForm* form = nullptr;
        (void)QTest::qWaitFor([&] {
            // Both lookups start afresh on each try, so a pointer from an earlier try is never
            // kept.
            auto* dialog = dialogContent<ZuvConfirmDialog>(window);
            form = dialog ? dialog->findChild<EmailFiscalReviewForm*>() : nullptr;
            return form && form->isVisible();
        }, 10000);
        return form;
    }
};

TEST_F(EmailFiscalReviewTest, OneFittingFirmIsChosenUntickedAndSpaceThenEnterAcceptsIt)
{
    // Row 0 has a buyer with one matching firm, row 1 has no buyer, and row 2 has a buyer whose
    // PIB three firms share. The ids 7, 8 and 9 differ from the row numbers, so an answer that
    // mixed the two would be noticed.
    const QList<QVariantMap> items{
        held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"pfr_vreme", QJsonObject{{"iso", "2025-12-30T09:30:00"}}}}),
        held(8, "AB12CD34-AB12CD34-3102", {{"datum", "20260310"}}),
        held(9, "AB12CD34-AB12CD34-3103", {{"id_kupca", "10:105555557"}, {"datum", "20260310"}}),
    };
    auto window = shownWindow(QSize(1500, 900));
    // The outer optional tells whether the dialog has ended, the inner one whether it was
    // accepted. One level could not tell a dialog still open from one given up.
    std::optional<std::optional<EmailFiscalDecisions>> answer;
    // The coroutine uses the captures stored in this lambda object, so the lambda needs a name and
    // must live until the answer has come.
    auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
    auto running = body();
    EmailFiscalReviewForm* form = opened(window.get());
    ASSERT_TRUE(form);
    ZuvTable* table = form->table();
    ASSERT_EQ(table->displayedCount(), 3);
    // The columns in their order, titles and widths.
    QStringList titles;
    for (const ZuvTableColumn& column : table->config().columns)
        titles << column.title;
    EXPECT_EQ(titles, (QStringList{"Prihvati", "Broj računa", "Izvorni datum", "Izvorna identifikacija kupca", "PIB", "JBKJS",
                                   "Odredišna firma", "Godina prijema", "Razlog / kontrola"}));
    EXPECT_EQ(table->columnWidths(), (QList<double>{75, 225, 155, 215, 110, 85, 300, 115, 430}));
    EXPECT_EQ(table->cellText(0, Date), "30.12.2025.");
    EXPECT_EQ(table->cellText(0, Pib), "101234569");
    // The receiving year is the session's open year, although the receipt itself is dated 2025.
    EXPECT_EQ(table->cellText(0, Year), "2026");
    EXPECT_EQ(table->cellText(0, Target), "00123 — Demo Trgovina d.o.o. (101234569)");
    // The single fitting firm is preset, but accepting it is left to the operator.
    EXPECT_FALSE(ticked(table, 0));
    // No buyer: every firm that takes receipts and may be written, none chosen.
    EXPECT_EQ(table->cellText(1, Buyer), "Nema identifikacije kupca");
    EXPECT_EQ(table->cellText(1, Pib), "");
    EXPECT_EQ(table->cellText(1, Target), "Izaberite firmu");
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (0)");
    EXPECT_FALSE(form->acceptButton()->isEnabled());

    // Space on the first row ticks it; Down and Space on a row without a firm does nothing.
    table->setFocus();
    // The key presses that follow name no widget, so the grid must hold the focus before the first
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000));
    press(Qt::Key_Space);
    // The tick is queued behind a zero timer and is not there right after the key, so the button's
    // text is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->acceptButton()->text() == "Prihvati označene (1)"; }, 5000));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedIndex() == 1; }, 5000));
    press(Qt::Key_Space);
    // Lets the queued toggle run before the check; otherwise the row would look unticked merely
    // because nothing had happened yet.
    QApplication::processEvents();
    EXPECT_FALSE(ticked(table, 1));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (1)");
    ZuvTableMenu* menu = nullptr;
    // With no buyer to narrow the list, both writable firms with "x" in their apl are offered, in
    // the session's order.
    EXPECT_EQ(openedFirmList(table, &menu), (QStringList{"00123 — Demo Trgovina d.o.o. (101234569)", "00200 — Agro Sever d.o.o. (RS 105555557)"}));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(closeList(menu, table));
    // A read-only firm and one without receipts are never offered.
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedIndex() == 2; }, 5000));
    EXPECT_EQ(openedFirmList(table, &menu), (QStringList{"00200 — Agro Sever d.o.o. (RS 105555557)"}));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(closeList(menu, table));
    // Opening the list and leaving it by Escape has not disturbed the preset firm.
    EXPECT_EQ(table->cellText(2, Target), "00200 — Agro Sever d.o.o. (RS 105555557)");
    press(Qt::Key_Space);
    // Rows 0 and 2 are ticked now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->acceptButton()->text() == "Prihvati označene (2)"; }, 5000));
    // Another firm for a ticked row takes its tick away: the second row's list, its second firm.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, Number).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->selectedIndex() == 1; }, 5000));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (2)") << "a click on a row without a firm ticks nothing";
    // Row 2 already has 00200, so this shows that choosing the same firm again also clears the
    // tick. The call rebuilds the grid before it returns, so the two checks below need no wait.
    form->chooseFirm(2, QStringLiteral("00200"));
    EXPECT_FALSE(ticked(table, 2));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (1)");
    // A click on a row with its firm ticks it, a second click unticks it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(2, Detail).center());
    // The reason cell has no tap handler of its own, so the click falls to the row's handler,
    // which toggles the tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked(table, 2); }, 5000));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(2, Buyer).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ticked(table, 2); }, 5000));
    // A firm picked from the list by keys is chosen, unticked.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, Target).center());
    // The target cell does have its own handler: the click opens the list and does not tick the
    // row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }, 5000));
    // The row has no firm yet, and one Down leads to the second entry, 00200. The keys go to
    // whatever holds the focus, since the open list has taken it from the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->cellText(1, Target) == "00200 — Agro Sever d.o.o. (RS 105555557)"; }, 5000));
    // The pick set a firm on a row that had none, and it still waits for its tick.
    EXPECT_FALSE(ticked(table, 1));
    ASSERT_TRUE(backInTable(table));
    // The row's check box turns by a click as well.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, Accept).center());
    // Row 0 has been ticked since the first Space, so this click unticks it and the count drops to
    // 0, which disables the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ticked(table, 0); }, 5000));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (0)");
    EXPECT_FALSE(form->acceptButton()->isEnabled());
    // Ticks row 0 again. It is now the only ticked row, although all three have a firm.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, Accept).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked(table, 0); }, 5000));
    saveScreenshot(window.get(), QStringLiteral("email_fiscal_review_choices"));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (1)");
    ASSERT_TRUE(form->acceptButton()->isEnabled());
    // Return acts on the focused button, so the focus is moved out of the grid, where Enter would
    // open the firm list.
    form->acceptButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(answer->has_value());
    // Rows 1 and 2 are left out because they have a firm but no tick.
    ASSERT_EQ((*answer)->size(), 1);
    // The first dereference opens the outer optional and the second the inner one. The pair's
    // first part is the item's id, not the row number 0.
    EXPECT_EQ((**answer)[0].first, 7);
    EXPECT_TRUE((**answer)[0].second.accepted);
    EXPECT_EQ((**answer)[0].second.firmId, "00123");
    EXPECT_EQ((**answer)[0].second.year, "2026");
}

// On a window narrower than its 1350 the review stays inside it, its two buttons in sight; the
// table scrolls to its last column instead.
TEST_F(EmailFiscalReviewTest, ANarrowWindowKeepsTheReviewAndItsButtonsInside)
{
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"datum", "20260310"}})};
    // One size lies below the form's preferred 1350 and one above it, so both the squeezed and the
    // full layout are tried.
    for (const QSize size : {QSize(1280, 720), QSize(1500, 900)}) {
        auto window = shownWindow(size);
        std::optional<std::optional<EmailFiscalDecisions>> answer;
        auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
        auto running = body();
        EmailFiscalReviewForm* form = opened(window.get());
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && form->acceptButton()->isVisible(); }, 5000));
        // Lets pending layout work finish, since the button positions are measured next.
        QApplication::processEvents();
        for (QPushButton* button : {form->acceptButton(), form->cancelButton()}) {
            // The button's corner is translated into window coordinates, because its own geometry
            // is relative to its parent.
            const QRect shown(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(shown)) << size.width() << " " << button->text().toStdString();
        }
        // Only the wider window has room for the full 1350; in the narrow one the form has to
        // shrink.
        if (size.width() == 1500)
            EXPECT_GE(form->width(), 1350);
        else
            saveScreenshot(window.get(), QStringLiteral("email_fiscal_review_narrow"));
        form->cancelButton()->setFocus();
        press(Qt::Key_Return);
        // The dialog must end inside each round: the coroutine writes to answer and uses the
        // window, and both are destroyed at the end of the loop body.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    }
}

TEST_F(EmailFiscalReviewTest, GivingUpReturnsNothingEvenForTickedRows)
{
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"datum", "20260310"}})};
    // Escape and the cancel button are separate ways into the same signal, so each gets its own
    // window and dialog.
    for (const bool byEscape : {false, true}) {
        auto window = shownWindow(QSize(1500, 900));
        std::optional<std::optional<EmailFiscalDecisions>> answer;
        auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
        auto running = body();
        EmailFiscalReviewForm* form = opened(window.get());
        ASSERT_TRUE(form);
        form->table()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->hasFocus(); }, 5000));
        press(Qt::Key_Space);
        // Waits until the tick counts. Without it the form would have nothing to return, and an
        // empty answer would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->acceptButton()->text() == "Prihvati označene (1)"; }, 5000));
        if (byEscape) {
            press(Qt::Key_Escape);
        } else {
            form->cancelButton()->setFocus();
            press(Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        // The outer optional is filled, so the dialog has ended; the inner one is empty, which
        // differs from an accepted but empty list.
        EXPECT_FALSE(answer->has_value());
    }
}

// A firm whose name runs past the column is cut with an ellipsis in its cell: the text ends inside
// the cell, before the list's mark, with no letter cut at the edge; the tooltip has it whole.
TEST_F(EmailFiscalReviewTest, ALongFirmIsCutWithAnEllipsis)
{
    AppSession session = reviewSession();
    // The new firm is alone with the PIB 106666666, so the receipt below presets it and the long
    // text is in the cell without any choosing.
    session.accessibleFirms.append(
        firm("00500", "Preduzeće za proizvodnju, promet i usluge na veliko i malo Severni Banat d.o.o.", "106666666", "x"));
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:106666666"}, {"datum", "20260310"}})};
    auto window = shownWindow(QSize(1500, 900));
    std::optional<std::optional<EmailFiscalDecisions>> answer;
    auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), session, items); };
    auto running = body();
    EmailFiscalReviewForm* form = opened(window.get());
    ASSERT_TRUE(form);
    ZuvTable* table = form->table();
    // Gives the full text, not the shortened one that is painted, so it can be measured against
    // the column.
    const QString whole = table->cellText(0, Target);
    ASSERT_TRUE(whole.startsWith(u"00500 — Preduzeće")) << whole.toStdString();
    // The column is 300 wide, and waiting for at least 290 keeps the test from measuring a grid
    // that is not laid out yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible() && table->cellRect(0, Target).width() >= 290; }, 5000));
    QApplication::processEvents();
    const QRect cell = table->cellRect(0, Target);
    // If the font let the name fit, nothing would be cut and the checks below would say nothing
    // about the ellipsis.
    ASSERT_GT(table->fontMetrics().horizontalAdvance(whole), cell.width()) << "the name fits the column";
    // The painted cell: the text's ink ends well inside it, before the 16-pixel mark at its end.
    const QImage painted = table->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_ARGB32);
    // Takes the background from a point near the top edge, halfway across, above the line of text.
    const QRgb ground = painted.pixel(painted.width() / 2, 1);
    // A pixel counts as ink when it is over 80 grey levels darker than the background: on white,
    // 255, that means below 175. Two pixel rows at the top and bottom are skipped so the cell's
    // borders do not count.
    const auto inked = [&](int x) {
        for (int y = 2; y < painted.height() - 2; ++y)
            if (qGray(painted.pixel(x, y)) < qGray(ground) - 80)
                return true;
        return false;
    };
    // Ends as the rightmost inked column. The last 24 pixels are left out, so the 16-pixel mark
    // and 8 pixels beside it are not taken for text.
    int textEnd = -1;
    for (int x = 0; x < painted.width() - 24; ++x)
        if (inked(x))
            textEnd = x;
    // Shows that text was really painted; with a blank cell textEnd would still be -1.
    ASSERT_GT(textEnd, 100);
    EXPECT_LT(textEnd, painted.width() - 24);
    // The last glyph is the ellipsis: three dots low in the line, nothing above them.
    const QString cut = table->fontMetrics().elidedText(whole, Qt::ElideRight, cell.width() - 24);
    // Confirms by the font's own measure that the name is shortened at this width; 0x2026 is the
    // ellipsis character.
    ASSERT_TRUE(cut.endsWith(QChar(0x2026)));
    // Starts below the image and moves up to the highest ink in the last four inked columns. Dots
    // sit near the baseline, so in an image 30 high a top of 18 passes, while a letter starting at
    // 10 fails.
    int top = painted.height();
    for (int x = textEnd - 3; x <= textEnd; ++x)
        for (int y = 2; y < painted.height() - 2; ++y)
            if (qGray(painted.pixel(x, y)) < qGray(ground) - 80)
                top = std::min(top, y);
    EXPECT_GT(top, painted.height() / 2) << "the text ends in a letter, not in the ellipsis";
    saveScreenshot(window.get(), QStringLiteral("email_fiscal_review_long_firm"));
    // Ends the dialog so that the coroutine finishes while the locals it refers to are still
    // alive.
    form->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
}

} // namespace

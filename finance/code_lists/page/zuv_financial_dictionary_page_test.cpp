// The financial code-list page as an operator meets it: real grids offscreen, keys sent, over the
// real zuv_server and the local copy it synchronised.

#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "finance/code_lists/zuv_aop_reference_input.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs the page against a real server and checks each result in up to three places: the rows and
// state the page's panels hold, the texts the grid shows, and a list request the test sends
// itself. A test opens the page or the picker under the suite's window, sends keys to whichever
// grid, field or cell editor is due, and waits for a condition before its next step, because loads
// and writes finish later. Going on before a panel has its parent row or before a cell is open
// would send keys to the wrong row or to no editor. Tests delete the page they opened themselves,
// while the picker's page closes through its answer.
class FinancialPageTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already uses the inherited m_services.
        CodeListSuite::SetUp();
        // Gives the window both openers. The picker tests and F2 in a looked-up column open their
        // lists through these dialogs and not by building a page directly.
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), financialDictionaryOpener(), {}});
    }

    // The page becomes a child of the window and is returned once nothing loads and the first
    // panel has rows, so this suits only lists that are not empty. A timeout is recorded as a
    // failure, but the page is still returned. Options are taken by value; what their callbacks
    // capture by reference must outlive the page.
    ZuvFinancialDictionaryPage* open(const QString& entity, ZuvFinancialDictionaryPage::Options options = {},
                                     const AppSession* session = nullptr)
    {
        auto* page = new ZuvFinancialDictionaryPage(session ? *session : m_session, entity, options, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && !page->panel(0).rows.isEmpty(); })) << entity.toStdString();
        return page;
    }

    // Reads one field of the panel's current rows in the order the panel holds them, so it shows
    // the effect of sorting and of the search text. Values are trimmed because codes can be stored
    // with padding; a check on the padding itself must read the row directly.
    static QStringList codes(const ZuvFinancialDictionaryPage* page, int panel, const char* field = "sifra")
    {
        QStringList out;
        for (const QVariantMap& r : page->panel(panel).rows)
            out.append(r.value(QLatin1StringView(field)).toString().trimmed());
        return out;
    }

    // Asks the server directly, so a result does not depend on what the page shows. It sends one
    // request with a limit of 500 and reads no further page, so it suits lists that stay below
    // that. It uses the suite's session even in a test whose page runs under another one.
    QJsonArray serverRows(const QString& entity, const QJsonObject& parent = {})
    {
        const ZuvFinancialApi api(m_session);
        return awaitTask(api.request("list", {{"entity", entity}, {"parent", parent}, {"limit", 500}})).value("data").toArray();
    }

    // A child list needs its parent's key here, for example {"sifra": "ZZ"} for the positions of
    // form ZZ. Both outcomes are used: true after a write, false after a refusal or a deletion.
    bool onServer(const QString& entity, const QString& code, const QJsonObject& parent = {})
    {
        for (const QJsonValue& v : serverRows(entity, parent)) {
            if (v.toObject().value("sifra").toString().trimmed() == code)
                return true;
        }
        return false;
    }

    // Opens the picker over the window; the page once its first row is selected. `answer` gets what
    // the picker returns.
    ZuvFinancialDictionaryPage* startPicker(QString entity, QString initialCode,
                                            std::optional<std::optional<QVariantMap>>& answer)
    {
        // Everything the coroutine needs comes in as parameters, which are copied into its frame.
        // Captures would live in the temporary lambda and be gone after the first suspension. The
        // returned task is not kept, and the coroutine goes on while the test sends keys; `answer`
        // is written through a pointer, so the caller's variable must live until the picker has
        // closed.
        [](QWidget* window, QString entity, QString initialCode, AppSession session,
           std::optional<std::optional<QVariantMap>>* answer) -> QCoro::Task<> {
            QCoro::Task<std::optional<QVariantMap>> opening
                = openFinancialDictionaryPicker(window, std::move(entity), std::move(initialCode), std::move(session));
            *answer = co_await std::move(opening);
        }(m_window.get(), entity, initialCode, m_session, &answer);
        ZuvFinancialDictionaryPage* picker = nullptr;
        // The picker's page appears some time after the call, so it is searched for again at each
        // check. The search takes the first page of this class under the window, so no other one
        // may be open there.
        waitUntil([&] {
            picker = m_window->findChild<ZuvFinancialDictionaryPage*>();
            return picker && !picker->isLoading() && picker->selectedRow(0);
        });
        // The condition is tested again because the result of the wait is not used. After a
        // timeout the caller gets null and stops at its own ASSERT_TRUE.
        return picker && picker->selectedRow(0) ? picker : nullptr;
    }

    // The cursor must stand at the end of the text and `count` must be at least its length.
    // Surplus presses do nothing in an empty field, so callers pass a generous number, such as 16
    // for a rate like 118.2512.
    void erase(ZuvTable* grid, int count = 12)
    {
        for (int i = 0; i < count; ++i)
            key(grid->cellEditor(), Qt::Key_Backspace);
    }

    // Waits for the grid's error line; the text it shows.
    static QString errorOf(ZuvTable* grid)
    {
        // A timeout gives an empty text, which then fails the caller's comparison. An error
        // already standing ends the wait at once, so the key that should cause the new message
        // must replace or clear the earlier one first.
        waitUntil([grid] { return !grid->errorText().isEmpty(); });
        return grid->errorText();
    }
};

} // namespace

TEST_F(FinancialPageTest, ExchangeRatesByDateFollowTheSelectedList)
{
    ZuvFinancialDictionaryPage* page = open("kurs");
    ASSERT_EQ(page->panelCount(), 2);
    EXPECT_EQ(codes(page, 0), (QStringList{"EUR", "USD"}));
    // The second panel is waited for by its row count, since it loads only through the row
    // selected in the first. Its message is printed on failure because a failed load ends up there
    // and is not thrown.
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).rows.size() == 3; })) << page->panel(1).message.toStdString();
    saveScreenshot(page, QStringLiteral("exchange_rates_panels"));
    EXPECT_EQ(page->panel(1).parent.value("sifra").toString(), "EUR");
    EXPECT_TRUE(page->panel(0).rows.at(0).value("__locked").toBool()) << "a list with rates keeps its code";
    EXPECT_TRUE(page->panel(0).permissions.value("add").toBool());

    // The search field carries its icon; a panel's running bar runs exactly while it loads.
    EXPECT_FALSE(page->searchField()->actions().isEmpty());
    ASSERT_NE(page->panel(1).busy, nullptr);
    EXPECT_FALSE(page->panel(1).busy->isRunning());
    page->grid(0)->setFocus();
    key(page->grid(0), Qt::Key_Down);
    // Right after the key the load may or may not have begun, so the bar is compared with the flag
    // and not with true. What must hold at each moment is that the two agree.
    EXPECT_EQ(page->panel(1).busy->isRunning(), page->panel(1).loading);
    // Both lists have three rates, so the count alone could still describe EUR's rows. The
    // parent's code together with the ended load shows that the rows belong to USD.
    ASSERT_TRUE(waitUntil([page] {
        return page->panel(1).parent.value("sifra") == QVariant("USD") && !page->panel(1).loading
            && page->panel(1).rows.size() == 3;
    }));
    EXPECT_FALSE(page->panel(1).busy->isRunning());
    QStringList rates = codes(page, 1, "porez");
    std::sort(rates.begin(), rates.end());
    EXPECT_EQ(rates.size(), 3);
    // Either spelling of the rate is accepted, with two decimals or with four, because the raw
    // field value is compared as text.
    EXPECT_TRUE(rates.contains("101.08") || rates.contains("101.0800")) << rates.join(',').toStdString();

    // The search keeps the lists whose code holds the text, and the rates follow the one left.
    page->searchField()->setText("eu");
    // The lower-case "eu" has to find EUR, so the search ignores case. The rates are awaited in
    // the same condition because they reload after the filter has chosen a new first row.
    ASSERT_TRUE(waitUntil([page] { return codes(page, 0) == QStringList{"EUR"} && page->panel(1).rows.size() == 3; }));
    EXPECT_EQ(page->panel(1).parent.value("sifra").toString(), "EUR");
    page->searchField()->setText("x");
    // Neither EUR nor USD contains an x, so the first panel runs empty. The second is checked
    // without a further wait: it has to be cleared by the time the first one shows no rows.
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).rows.isEmpty(); }));
    EXPECT_TRUE(page->panel(1).rows.isEmpty()) << "no list left, no rates shown";
    delete page;
}

TEST_F(FinancialPageTest, ANewListIsCheckedCellByCellAndStoredOnTheServer)
{
    ZuvFinancialDictionaryPage* page = open("kurs");
    ZuvTable* grid = page->grid(0);
    grid->setFocus();
    key(grid, Qt::Key_End);
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }));
    // Six characters go into the cell although four are allowed. The length is judged when Return
    // commits the cell, not while typing, and the refusal leaves the text there, which is why it
    // is erased before the next attempt.
    type(grid->cellEditor(), "CHFXYZ");
    key(grid->cellEditor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(grid), "Oznaka: najviše 4 znakova.");
    EXPECT_EQ(grid->editColumn(), 0) << "the cell stays in edit";

    erase(grid);
    type(grid->cellEditor(), "CHF");
    key(grid->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([grid] { return grid->editColumn() == 1; })) << grid->errorText().toStdString();
    // Return on the empty name tests the required-field rule. The cell stays open and empty, so
    // the name typed afterwards needs no erasing.
    key(grid->cellEditor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(grid), "Obavezan unos: Naziv");
    EXPECT_TRUE(grid->hasNewRow());

    type(grid->cellEditor(), "Svajcarski franak");
    key(grid->cellEditor(), Qt::Key_Return);
    // Two waits follow each other: first the grid gives up its new row once the write is accepted,
    // then the page reloads the list. Checking the codes after the first alone could still read
    // the old rows.
    ASSERT_TRUE(waitUntil([grid] { return !grid->hasNewRow() && !grid->isBusy(); })) << grid->errorText().toStdString();
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && codes(page, 0).contains("CHF"); }));
    EXPECT_TRUE(onServer("kurs", "CHF"));
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_kl", "CHF")) << "the local copy followed the write";
    ASSERT_TRUE(page->selectedRow(0));
    EXPECT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "CHF");
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();
    EXPECT_TRUE(page->panel(1).rows.isEmpty()) << "a new list has no rates yet";
    // An empty rate list would look the same if the panel had never been loaded. Rights arrive
    // with a load, so their presence tells the two cases apart.
    EXPECT_FALSE(page->panel(1).permissions.isEmpty()) << "its rates panel was loaded for it";

    // The same code again is the server's to refuse; the row stays in edit with its answer.
    key(grid, Qt::Key_End);
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }));
    type(grid->cellEditor(), "EUR");
    key(grid->cellEditor(), Qt::Key_Return);
    // The duplicate code passes the check of its own cell, and the cursor moves on to the name.
    // The refusal comes only when the complete row is sent, so both cells have to be filled in
    // first.
    ASSERT_TRUE(waitUntil([grid] { return grid->editColumn() == 1; }));
    type(grid->cellEditor(), "Drugi evro");
    key(grid->cellEditor(), Qt::Key_Return);
    // Only the presence of a message is checked, because its wording belongs to the server and not
    // to the page.
    EXPECT_FALSE(errorOf(grid).isEmpty());
    EXPECT_TRUE(grid->hasNewRow());
    delete page;
}

TEST_F(FinancialPageTest, AReaderSeesTheListsButCannotAddOne)
{
    const AppSession reader = sessionFor(QStringLiteral("01"), s_token01);
    ZuvFinancialDictionaryPage* page = open("kurs", {}, &reader);
    EXPECT_FALSE(page->panel(0).permissions.value("add").toBool());
    page->grid(0)->setFocus();
    key(page->grid(0), Qt::Key_Insert);
    QTest::qWait(50); // a fixed time on purpose: no new row opens within it
    EXPECT_FALSE(page->grid(0)->hasNewRow());
    // Nor does the server take the row when the request is sent all the same.
    const ZuvFinancialApi api(reader);
    // Sends the row through the API with the reader's own session, past the page and its disabled
    // Insert. That shows the right is enforced on the server as well; awaitTask passes the failure
    // on as the expected AppError.
    EXPECT_THROW(awaitTask(api.request("write", {{"entity", "kurs"},
                                                 {"action", "add"},
                                                 {"row", QJsonObject{{"sifra", "GBP"}, {"naziv", "Funta"}}},
                                                 {"key", QJsonObject()},
                                                 {"before", QJsonObject()}})),
                 AppError);
    // The list is read with the suite's session, not the reader's, so the result does not depend
    // on what the reader may see.
    EXPECT_FALSE(onServer("kurs", "GBP"));
    delete page;
}

TEST_F(FinancialPageTest, AnAccountOfABankAccountMustBeInTheChart)
{
    ZuvFinancialDictionaryPage* page = open("racuni");
    ASSERT_EQ(page->panelCount(), 3);
    // The third panel gets its row only after the first two have loaded and selected theirs. Both
    // later messages are printed because a failure in the second panel would also leave the third
    // one empty.
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(2).rows.size() == 1; }))
        << page->panel(1).message.toStdString() << page->panel(2).message.toStdString();
    ZuvTable* grid = page->grid(2);
    grid->setFocus();
    key(grid, Qt::Key_End);
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }));
    type(grid->cellEditor(), "9999999");
    key(grid->cellEditor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(grid), "Šifra ne postoji. Izbor: F2.");
    EXPECT_EQ(grid->editColumn(), 0);
    // A refused code must not be cleared, so that the operator can correct it or open the choice
    // with F2, as the error line suggests.
    EXPECT_EQ(grid->editorText(), "9999999") << "the typed text stays";
    delete page;
}

TEST_F(FinancialPageTest, AFormWithItsPositionsGoesOnlyAfterTheCascadeQuestion)
{
    ZuvFinancialDictionaryPage* page = open("aop");
    ASSERT_EQ(page->panelCount(), 3);
    ZuvTable* forms = page->grid(0);
    forms->setFocus();
    key(forms, Qt::Key_End);
    key(forms, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([forms] { return forms->hasNewRow() && forms->cellEditor(); }));
    type(forms->cellEditor(), "ZZ");
    key(forms->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([forms] { return forms->editColumn() == 1; })) << forms->errorText().toStdString();
    type(forms->cellEditor(), "Probni obrazac");
    key(forms->cellEditor(), Qt::Key_Return);
    // Waits until the positions panel has the new form as its parent, not just until the form is
    // selected. A position inserted earlier would be added under the form selected before.
    ASSERT_TRUE(waitUntil([page] {
        return !page->isLoading() && page->selectedRow(0) && page->selectedRow(0)->value("sifra").toString().trimmed() == "ZZ"
            && page->panel(1).parent.value("sifra").toString().trimmed() == "ZZ";
    })) << forms->errorText().toStdString();

    // A position's number is typed without the form's code, exactly six characters long.
    ZuvTable* positions = page->grid(1);
    positions->setFocus();
    key(positions, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([positions] { return positions->hasNewRow() && positions->cellEditor(); }));
    // Five digits miss the exact length by one. The next step adds only a 6, which shows that the
    // refused text was kept: 12345 becomes 123456.
    type(positions->cellEditor(), "12345");
    key(positions->cellEditor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(positions), "Oznaka: tačno 6 znakova.");
    // The refused cell keeps its text and the keyboard; the missing digit goes at its end.
    ASSERT_TRUE(waitUntil([positions] { return positions->cellEditor() && positions->cellEditor()->hasFocus(); }));
    key(positions->cellEditor(), Qt::Key_End);
    type(positions->cellEditor(), "6");
    key(positions->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([positions] { return positions->editColumn() > 0; })) << positions->errorText().toStdString();
    // Return moves through the remaining columns, and leaving the last one sends the row. The loop
    // ends when the new row is gone; four presses are its upper bound, so a refused cell cannot
    // keep it running.
    for (int i = 0; i < 4 && positions->hasNewRow(); ++i)
        key(positions->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page, positions] { return !positions->hasNewRow() && !page->isLoading(); }))
        << positions->errorText().toStdString();
    // The stored code is the form's code followed by the typed number: ZZ and 123456 give
    // ZZ123456. The grid cuts the first part off again, so the cell shows 123456 while the row
    // holds the full code.
    ASSERT_EQ(codes(page, 1), QStringList{"ZZ123456"});
    saveScreenshot(page, QStringLiteral("aop_panels"));
    EXPECT_EQ(positions->cellText(0, 0).trimmed(), "123456");
    EXPECT_TRUE(onServer("aop_pozicije", "ZZ123456", {{"sifra", "ZZ"}}));
    delete page;

    // Opened again, the form knows it has positions: deleting it asks once more.
    page = open("aop", {.initialCode = QStringLiteral("ZZ")});
    ASSERT_TRUE(page->selectedRow(0));
    ASSERT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "ZZ");
    EXPECT_TRUE(page->selectedRow(0)->value("__locked").toBool());
    // The grid has to be fetched again, because the earlier pointer belonged to the page that was
    // just deleted.
    forms = page->grid(0);
    forms->setFocus();
    key(forms, Qt::Key_Delete);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Ne"));
    EXPECT_EQ(errorOf(forms), "Brisanje je otkazano.");
    EXPECT_TRUE(onServer("aop", "ZZ"));
    // After the refusal both levels are checked on the server. A deletion that removed the
    // positions before asking would leave the form in place and pass the first check alone.
    EXPECT_TRUE(onServer("aop_pozicije", "ZZ123456", {{"sifra", "ZZ"}}));

    key(forms, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("povezane podređene redove"); }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Brisanje povezanih podataka"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da, obriši"));
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && !codes(page, 0).contains("ZZ"); }))
        << forms->errorText().toStdString();
    EXPECT_FALSE(onServer("aop", "ZZ"));
    EXPECT_FALSE(onServer("aop_pozicije", "ZZ123456", {{"sifra", "ZZ"}})) << "its positions went with it";
    delete page;
}

TEST_F(FinancialPageTest, ThePickerAnswersTheFormChosenByEnter)
{
    // The outer optional stays empty until the picker has closed. The inner one then holds the
    // chosen row, or nothing when the picker was closed without a choice, so "no answer yet" and
    // "no choice" remain different.
    std::optional<std::optional<QVariantMap>> answer;
    ZuvFinancialDictionaryPage* picker = startPicker(QStringLiteral("aop"), QStringLiteral("BU"), answer);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->options().selectionMode);
    EXPECT_EQ(picker->selectedRow(0)->value("sifra").toString().trimmed(), "BU");
    picker->grid(0)->setFocus();
    key(picker->grid(0), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->value("sifra").toString().trimmed(), "BU");
}

TEST_F(FinancialPageTest, ThreePagesOfRatesLoadAndSortByTheirHeadingsKeepingTheRowInHand)
{
    const ZuvFinancialApi api(m_session);
    // The list and its rates are written through the API before the page is opened, so the page's
    // first load already has to collect them all.
    awaitTask(api.request("write", {{"entity", "kurs"},
                                    {"action", "add"},
                                    {"row", QJsonObject{{"sifra", "PG"}, {"naziv", "Mnogo kurseva"}}},
                                    {"key", QJsonObject()},
                                    {"before", QJsonObject()}}));
    const QDate first(2023, 1, 1);
    // With pages of 500 this gives 2 * 500 + 200 = 1200 rates, that is two full pages and a third
    // with 200 rows. A load that stops after one or two pages, or that expects the last one to be
    // full, misses the count.
    constexpr int kRates = 2 * ZuvFinancialDictionaryPage::kPageSize + 200;
    for (int i = 0; i < kRates; ++i) {
        // One rate per day from 2023-01-01, the last on 2026-04-14. The amounts run out of step
        // with the dates: day 0 gives 100.5000, day 1 gives 137.5000 and day 14 gives 118.5000.
        // They stay between 100.5000 and 599.5000, always three digits and four decimals, so
        // ordering them as text equals ordering them as numbers; the sort check below depends on
        // that.
        awaitTask(api.request("write", {{"entity", "kursevi"},
                                        {"parent", QJsonObject{{"sifra", "PG"}}},
                                        {"action", "add"},
                                        {"row", QJsonObject{{"datum", first.addDays(i).toString(Qt::ISODate)},
                                                            {"porez", QString::number(100 + (i * 37) % 500) + ".5000"}}},
                                        {"key", QJsonObject()},
                                        {"before", QJsonObject()}}));
    }
    ZuvFinancialDictionaryPage* page = open("kurs", {.initialCode = QStringLiteral("PG")});
    ASSERT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "PG");
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(1).rows.size() == kRates; }))
        << page->panel(1).rows.size() << page->panel(1).message.toStdString();

    const qsizetype lists = page->panel(0).rows.size();
    ZuvTable* rates = page->grid(1);
    rates->setFocus();
    for (int i = 0; i < 10; ++i)
        key(rates, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).selected == 10; }));
    // A copy of the row, because after sorting the same index points to another rate. The date
    // identifies the rate within its list and is compared after each sort.
    const QVariantMap inHand = *page->selectedRow(1);

    // A heading button is found by its object name, "heading-" followed by the column's key. This
    // pointer is used again after the second sort, so sorting must not rebuild the headings.
    auto* byDate = rates->findChild<QPushButton*>("heading-datum");
    ASSERT_TRUE(byDate);
    QTest::mouseClick(byDate, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).sortField == "datum"; }));
    // The first click on the date heading puts the newest date on top, while the click on the rate
    // heading further down gives ascending order. The first row must therefore be day 1199, the
    // last one written.
    EXPECT_EQ(codes(page, 1, "datum").first(), first.addDays(kRates - 1).toString(Qt::ISODate)) << "newest first";
    EXPECT_EQ(codes(page, 1, "datum").last(), first.toString(Qt::ISODate));
    ASSERT_TRUE(page->selectedRow(1));
    EXPECT_EQ(page->selectedRow(1)->value("datum"), inHand.value("datum")) << "the row in hand stays selected";
    EXPECT_EQ(page->panel(0).rows.size(), lists) << "the panel before is not touched";

    QTest::mouseClick(rates->findChild<QPushButton*>("heading-porez"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).sortField == "porez"; }));
    const QStringList byRate = codes(page, 1, "porez");
    // Amounts repeat after 500 days, so equal neighbours occur. std::is_sorted accepts them, and
    // the order among equal amounts is left open.
    EXPECT_TRUE(std::is_sorted(byRate.cbegin(), byRate.cend()));
    EXPECT_EQ(page->selectedRow(1)->value("datum"), inHand.value("datum"));
    EXPECT_TRUE(byDate->text().startsWith("Datum") && byDate->icon().isNull()) << "only the sorting column is marked";
    EXPECT_FALSE(rates->findChild<QPushButton*>("heading-porez")->icon().isNull());
    // The lists' own sort fields head their columns in bold; the rates have none of their own.
    EXPECT_TRUE(page->grid(0)->findChild<QPushButton*>("heading-sifra")->font().bold());
    EXPECT_TRUE(page->grid(0)->findChild<QPushButton*>("heading-naziv")->font().bold());
    EXPECT_FALSE(byDate->font().bold());
    delete page;
}

TEST_F(FinancialPageTest, TheSortChoiceOrdersAndSearchesTheListsByName)
{
    ZuvFinancialDictionaryPage* page = open("kurs");
    QComboBox* sort = page->sortChoice();
    ASSERT_TRUE(sort);
    ASSERT_TRUE(page->selectedRow(0));
    const QString inHand = page->selectedRow(0)->value("sifra").toString();
    ASSERT_EQ(sort->count(), 2);
    EXPECT_EQ(sort->itemText(1), "Sortiranje: Naziv");
    sort->setFocus();
    // Down moves the focused selector from its first entry to the second, the name. Using the key
    // and not setCurrentIndex tests the way an operator changes it.
    key(sort, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).sortField == "naziv" && !page->isLoading(); }));
    // Only the first two codes are compared, so further lists do no harm as long as their names
    // sort after "Evro".
    EXPECT_EQ(codes(page, 0).mid(0, 2), (QStringList{"USD", "EUR"})) << "\"Američki dolar\" before \"Evro\"";
    ASSERT_TRUE(page->selectedRow(0));
    EXPECT_EQ(page->selectedRow(0)->value("sifra").toString(), inHand) << "the list in hand stays selected";
    ASSERT_TRUE(waitUntil([&] { return page->panel(1).parent.value("sifra") == QVariant(inHand) && !page->isLoading(); }));

    page->searchField()->setFocus();
    // The text "evro" occurs in the name but not in the code EUR. Finding the list shows that the
    // search looks in the field chosen for sorting and not always in the code.
    type(page->searchField(), "evro");
    ASSERT_TRUE(waitUntil([page] { return codes(page, 0) == QStringList{"EUR"} && !page->isLoading(); }));
    EXPECT_EQ(page->panel(1).parent.value("sifra").toString(), "EUR");
    key(page->searchField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([page] { return page->grid(0)->hasFocus(); })) << "Enter goes on to the lists";
    delete page;

    // The operator's choice is kept for the next opening.
    page = open("kurs");
    EXPECT_EQ(page->panel(0).sortField, "naziv");
    EXPECT_EQ(page->sortChoice()->currentIndex(), 1);
    delete page;
}

TEST_F(FinancialPageTest, AnEditedRateIsStoredAndEscClosesThePage)
{
    bool closed = false;
    ZuvFinancialDictionaryPage::Options options;
    // `closed` becomes true only when the page closes without a row, which is what Esc outside
    // selection mode must give. The callback holds a reference to the local variable, so the page
    // is deleted before the test ends.
    options.onClose = [&](std::optional<QVariantMap> row) { closed = !row; };
    options.initialCode = QStringLiteral("EUR");
    ZuvFinancialDictionaryPage* page = open("kurs", options);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(1).rows.size() == 3; }))
        << page->panel(1).rows.size() << page->panel(1).message.toStdString()
        << page->panel(1).parent.value("sifra").toString().toStdString();
    ZuvTable* rates = page->grid(1);
    rates->setFocus();
    const QString date = page->selectedRow(1)->value("datum").toString();
    // Shift+Return opens the selected row for editing. The loop below then goes on with Return
    // until the cursor is in column 1, the rate, and stops early if no editor is left.
    key(rates, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(rates->isRowEditing());
    for (int i = 0; i < 3 && rates->editColumn() != 1 && rates->cellEditor(); ++i)
        key(rates->cellEditor(), Qt::Key_Return);
    ASSERT_EQ(rates->editColumn(), 1);
    erase(rates, 16);
    // The rate's mask takes ten digits and its four decimals, nothing else.
    type(rates->cellEditor(), "11x8.25");
    // The x is dropped while typing and the rest is kept, so 11x8.25 reads 118.25. Adding 123 then
    // fills the two free decimals with 1 and 2, the 3 finds no place, and the text is 118.2512.
    EXPECT_EQ(rates->editorText(), QStringLiteral("118.25"));
    type(rates->cellEditor(), "123");
    EXPECT_EQ(rates->editorText(), QStringLiteral("118.2512"));
    erase(rates, 16);
    type(rates->cellEditor(), "118.25");
    for (int i = 0; i < 3 && rates->isRowEditing() && rates->cellEditor(); ++i)
        key(rates->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([rates] { return !rates->isRowEditing() && !rates->isBusy(); })) << rates->errorText().toStdString();
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    bool stored = false;
    for (const QJsonValue& v : serverRows("kursevi", {{"sifra", "EUR"}})) {
        // The amount is compared as a number, so the server may send 118.25 or 118.2500. The exact
        // comparison works because 118.25 has an exact binary value.
        if (v.toObject().value("datum").toString() == date)
            stored = v.toObject().value("porez").toVariant().toDouble() == 118.25;
    }
    EXPECT_TRUE(stored) << date.toStdString();
    EXPECT_EQ(page->selectedRow(1)->value("datum").toString(), date) << "the edited rate stays selected";
    // The rate reads as every grid shows numbers; the cell is typed into with a point.
    EXPECT_EQ(rates->cellText(rates->selectedIndex(), 1), QStringLiteral("118,2500"));

    // A new rate's date is typed as it is shown and stored as the server keeps dates.
    key(rates, Qt::Key_End);
    key(rates, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([rates] { return rates->hasNewRow() && rates->cellEditor(); }));
    // The characters fit the date format, but February has no 31st day. The refusal therefore
    // comes from checking the date when the cell is committed, not from the typing mask.
    type(rates->cellEditor(), "31.02.2026");
    key(rates->cellEditor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(rates), "Datum nije ispravan (dd.MM.yyyy).");
    // Home is needed because the refused text is still in the cell and is overwritten from the
    // cursor on. The eight digits land between the dots as 15.02.2026 and are stored as
    // 2026-02-15.
    key(rates->cellEditor(), Qt::Key_Home);
    type(rates->cellEditor(), "15022026"); // a date cell is typed over, its dots kept
    key(rates->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([rates] { return rates->editColumn() == 1; }))
        << rates->errorText().toStdString() << " " << rates->editorText().toStdString();
    type(rates->cellEditor(), "117.5");
    for (int i = 0; i < 3 && rates->hasNewRow() && rates->cellEditor(); ++i)
        key(rates->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page, rates] { return !rates->hasNewRow() && !page->isLoading(); })) << rates->errorText().toStdString();
    EXPECT_TRUE(codes(page, 1, "datum").contains("2026-02-15")) << codes(page, 1, "datum").join(',').toStdString();
    EXPECT_EQ(page->selectedRow(1)->value("datum").toString(), "2026-02-15");
    bool added = false;
    for (const QJsonValue& v : serverRows("kursevi", {{"sifra", "EUR"}}))
        added = added || v.toObject().value("datum").toString() == "2026-02-15";
    EXPECT_TRUE(added);

    // Esc closes the page here because the row has been written and no cell is open. During
    // editing it would leave the cell or the row first.
    key(rates, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    delete page;
}

TEST_F(FinancialPageTest, ASubanalyticIsPickedUnderItsGroups)
{
    std::optional<std::optional<QVariantMap>> answer;
    ZuvFinancialDictionaryPage* picker = startPicker(QStringLiteral("subanalitike"), QString(), answer);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->panelCount(), 2);
    EXPECT_EQ(picker->panel(0).entity, "subanalitika");
    picker->grid(0)->setFocus();
    // Return on a group must neither answer nor close the picker, since the rows to be picked are
    // in the second panel. The Esc that follows reaches the same open page, and its answer holds
    // no row.
    key(picker->grid(0), Qt::Key_Return);
    QTest::qWait(50); // a fixed time on purpose: the picker gives no answer within it
    EXPECT_FALSE(answer.has_value()) << "a group is not picked";
    key(picker->grid(0), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "Esc closes without a choice";
}

// A subanalytic code typed by hand is kept as the proposed one is, padded to five, in the row the
// grid writes; a code that is not all digits stays as typed.
TEST_F(FinancialPageTest, ATypedSubanalyticCodeIsStoredLikeTheProposedOne)
{
    ZuvFinancialDictionaryPage* page = open("subanalitika");
    ASSERT_EQ(page->panelCount(), 2);
    // The codes panel must have its group before a row is inserted, because the new code is
    // proposed and stored under that parent.
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && !page->panel(1).parent.isEmpty(); }));
    // From here on `codes` means the grid and hides the fixture's helper of the same name within
    // this test.
    ZuvTable* codes = page->grid(1);
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"987", "  987"}, {"42", "   42"}, {"X9", "X9"}};
    for (const auto& c : cases) {
        codes->setFocus();
        key(codes, Qt::Key_Insert);
        ASSERT_TRUE(waitUntil([codes] { return codes->hasNewRow() && codes->cellEditor(); }));
        // A new row already carries a proposed code. It has to go first, or the typed characters
        // would be added to it.
        erase(codes);
        type(codes->cellEditor(), c.typed);
        key(codes->cellEditor(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([codes] { return codes->editColumn() == 1; })) << codes->errorText().toStdString();
        ASSERT_TRUE(codes->workingRow().has_value());
        // Compared without trimming, as the padding is what is tested: 987 gets two leading
        // spaces, 42 gets three, and X9 none. The value comes from the row still being edited, so
        // nothing needs to be written to the server.
        EXPECT_EQ(codes->workingRow()->value("sifra").toString(), QString::fromLatin1(c.stored)) << c.typed;
        // Esc leaves the cell, then the new row.
        for (int i = 0; i < 3 && codes->hasNewRow(); ++i) {
            // Esc goes to whatever has the focus, because after the first press that may be the
            // grid and no longer the cell editor. The short wait may run out without harm; the
            // loop then sends the next Esc, three at most.
            key(QApplication::focusWidget() ? QApplication::focusWidget() : codes, Qt::Key_Escape);
            waitUntil([codes] { return !codes->hasNewRow(); }, 500);
        }
        ASSERT_FALSE(codes->hasNewRow()) << dialogText(m_window.get()).toStdString();
    }
    delete page;
}

TEST_F(FinancialPageTest, AFormOpensOnItsPositionsAndTheirDefinitionLines)
{
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BS")});
    ASSERT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "BS");
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && !page->panel(2).rows.isEmpty(); }))
        << page->panel(1).message.toStdString() << page->panel(2).message.toStdString();
    EXPECT_TRUE(page->panel(1).rows.size() >= 9);
    // Ties the three levels together: the definition lines must belong to the position selected in
    // the second panel, not merely to some position of the form.
    EXPECT_EQ(page->panel(2).parent.value("sifra"), page->selectedRow(1)->value("sifra"));
    // mid(2) removes the two characters of the form's code, BS, from the stored position code. The
    // rest must equal what the cell shows.
    EXPECT_EQ(page->grid(1)->cellText(0, 0).trimmed(), page->selectedRow(1)->value("sifra").toString().mid(2).trimmed())
        << "a position shows its number without the form's code";
    // "Konto / AOP" is shown in its fixed mask.
    const QVariantMap line = page->panel(2).rows.first();
    int column = -1;
    // The column is looked up by its key, so the test does not depend on the order of the columns.
    // It stays -1 if the key is absent, and the next assertion stops there.
    for (int i = 0; i < page->grid(2)->config().columns.size(); ++i) {
        if (page->grid(2)->config().columns[i].key == "fax")
            column = i;
    }
    ASSERT_GE(column, 0);
    const QString shown = page->grid(2)->cellText(0, column);
    // The mask has a fixed length, so the shown text has kLength characters however short the
    // stored value is. Only the first three characters are compared with the value, since the mask
    // may add separators after them.
    EXPECT_EQ(shown.size(), ZuvAopReferenceInput::kLength) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(line.value("fax").toString().trimmed().left(3))) << shown.toStdString();
    saveScreenshot(page, QStringLiteral("aop_definitions"));
    delete page;
}

// F2 on "Konto / AOP" of a new definition line: with no kind yet the menu "Vrsta obračuna" gives
// the kind alone (its third entry, P), and with a kind the account picker "Konto" opens; closing
// it keeps the value.
TEST_F(FinancialPageTest, F2OnTheAopReferenceAsksForTheKindThenTheAccount)
{
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BS")});
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && !page->panel(2).rows.isEmpty(); }));
    ZuvTable* lines = page->grid(2);
    // Gives the key of the column in edit, or an empty text when no cell is open, so the loop and
    // checks below need no separate test for a negative column.
    const auto editKey = [lines] {
        const int c = lines->editColumn();
        return c < 0 ? QString() : lines->config().columns[c].key;
    };
    lines->setFocus();
    key(lines, Qt::Key_End);
    key(lines, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([lines] { return lines->hasNewRow() && lines->cellEditor(); }));
    // Steps through the cells before "fax". After each Return the grid may be busy checking the
    // value, so the loop waits for an open editor before it sends the next key.
    for (int i = 0; i < 4 && editKey() != u"fax"; ++i) {
        key(lines->cellEditor(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([lines] { return !lines->isBusy() && lines->cellEditor(); })) << lines->errorText().toStdString();
    }
    ASSERT_EQ(editKey(), QStringLiteral("fax")) << lines->errorText().toStdString();
    key(lines->cellEditor(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Vrsta obračuna"); })) << dialogText(m_window.get()).toStdString();
    // The text of the menu can be there before it has the keyboard. The keys below go to the
    // focused widget, so they are sent only once that is the menu itself.
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"zuvReportMenu"; }));
    // The menu starts on its first entry, so two Downs reach the third and Return takes it.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
        key(QApplication::focusWidget(), k);
    const auto editorText = [lines] {
        auto* field = qobject_cast<QLineEdit*>(lines->cellEditor());
        return field ? field->text() : QString();
    };
    // The cell holds the masked form of the kind, not the bare letter P, so the expected text is
    // built with the same display function.
    ASSERT_TRUE(waitUntil([&] { return editorText() == ZuvAopReferenceInput::display(QStringLiteral("P")); })) << editorText().toStdString();
    EXPECT_EQ(editKey(), QStringLiteral("fax")) << "the cursor stays in the field";
    // With a kind: the account picker, closed without a choice.
    key(lines->cellEditor(), Qt::Key_F2);
    // The picker is the code list's own page over the window; Esc in it closes it.
    QWidget* picker = nullptr;
    // Climbs from the focused widget through all its parents and keeps the last match, which is
    // the outermost dialog around it. The page itself is skipped, so focus still in the
    // definitions grid does not count as an open picker.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* f = QApplication::focusWidget();
        for (QWidget* w = f; w; w = w->parentWidget())
            if (w != page && (qobject_cast<ZuvDialogSurface*>(w) || w->inherits("QDialog")))
                picker = w;
        return picker != nullptr;
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The picker may be deleted when it closes, and QPointer then turns null and does not dangle.
    // The name hides the fixture's open() in the rest of this test.
    QPointer<QWidget> open = picker;
    // The number of presses needed depends on what has the focus in the picker, so up to three are
    // sent. The loop stops as soon as the picker is gone, because one Esc more would reach the
    // definition line and end its editing.
    for (int i = 0; i < 3 && open && open->isVisible(); ++i) {
        key(QApplication::focusWidget(), Qt::Key_Escape);
        waitUntil([open] { return !open || !open->isVisible(); }, 2000);
    }
    ASSERT_TRUE(!open || !open->isVisible());
    ASSERT_TRUE(waitUntil([lines] { return lines->cellEditor() != nullptr && !lines->isBusy(); }));
    EXPECT_EQ(editorText(), ZuvAopReferenceInput::display(QStringLiteral("P")));
    delete page;
}

// Esc in the search leaves the page as it does from the list: the keyboard is there after Alt+P and
// after some dialogs of the page close.
TEST_F(FinancialPageTest, EscInTheSearchLeavesThePage)
{
    bool closed = false;
    ZuvFinancialDictionaryPage::Options options;
    options.onClose = [&](std::optional<QVariantMap>) { closed = true; };
    ZuvFinancialDictionaryPage* page = open("kurs", options);
    page->searchField()->setFocus();
    // Esc is sent only after the focus has really arrived, so that the test covers the search
    // field and not the grid.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->searchField(); }));
    key(page->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    delete page;
}

TEST_F(FinancialPageTest, EscWaitsWhileTheHostingPageIsBusy)
{
    // The page asks hostBusy anew at each Esc and gets this variable by reference. Changing it to
    // false is therefore enough for the second Esc to close the same page.
    bool busy = true;
    bool closed = false;
    ZuvFinancialDictionaryPage::Options options;
    options.hostBusy = [&] { return busy; };
    options.onClose = [&](std::optional<QVariantMap>) { closed = true; };
    ZuvFinancialDictionaryPage* page = open("kurs", options);
    page->grid(0)->setFocus();
    key(page->grid(0), Qt::Key_Escape);
    QTest::qWait(50); // a fixed time on purpose: the busy host's page does not close within it
    EXPECT_FALSE(closed);
    busy = false;
    key(page->grid(0), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    delete page;
}

namespace {

// On a window of a laptop's height the AOP page keeps its positions' definitions readable: the
// panel shows its title and at least four rows under its header, not a sliver.
TEST_F(FinancialPageTest, TheAopDefinitionsPanelStaysReadableOnALowWindow)
{
    m_window->resize(1300, 620);
    ZuvFinancialDictionaryPage* page = open("aop");
    ASSERT_EQ(page->panelCount(), 3);
    page->resize(m_window->size());
    // The layout has to be finished after the resize, or the heights read below would still be the
    // old ones.
    test::settle();
    ZuvTable* definitions = page->grid(2);
    // The limit is computed from the grid's own header and row heights, so it holds for any font
    // or scale. The positions grid is checked for the same minimum, because space given to one
    // panel is taken from the other.
    EXPECT_GE(definitions->height(), definitions->headerHeight() + 4 * definitions->rowHeight())
        << "definitions " << definitions->height() << ", positions " << page->grid(1)->height();
    EXPECT_GE(page->grid(1)->height(), page->grid(1)->headerHeight() + 4 * page->grid(1)->rowHeight());
    saveScreenshot(page, QStringLiteral("aop_panels_low"));
    delete page;
}

} // namespace

namespace zuv {
namespace {

TEST_F(FinancialPageTest, AtANarrowWidthEveryButtonOfThePageStaysWhole)
{
    for (const char* entity : {"racuni", "kurs"}) {
        m_window->resize(640, 760);
        ZuvFinancialDictionaryPage* page = open(QString::fromLatin1(entity));
        page->resize(m_window->size());
        test::settle();
        QList<QPair<QString, QRect>> seen;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            bool inGrid = false;
            // Looks at every parent up to the page, since a cell or header button may be nested
            // several levels deep inside its grid.
            for (QWidget* w = b->parentWidget(); w && w != page; w = w->parentWidget())
                inGrid = inGrid || qobject_cast<ZuvTable*>(w) || qobject_cast<QLineEdit*>(w);
            // The grids' cell and header buttons scroll with their rows; a field's clear button is its own.
            if (!b->isVisibleTo(page) || b->window() != page->window() || inGrid)
                continue;
            // A button with only an icon has no text, so its tooltip names it in the failure
            // messages.
            const QString name = b->text().isEmpty() ? b->toolTip() : b->text();
            // The position is converted to the page's coordinates. Buttons sit in different
            // containers, and only in one common system can their rectangles be compared with each
            // other and with the page.
            const QRect at(b->mapTo(page, QPoint()), b->size());
            EXPECT_TRUE(page->rect().contains(at)) << entity << ": " << name.toStdString() << " stands outside the page";
            // Below the width of its minimum size hint a button cuts off its text, even when it
            // lies fully inside the page.
            EXPECT_GE(b->width(), b->minimumSizeHint().width()) << entity << ": " << name.toStdString() << " is cut";
            // Each button is compared with those seen before it, which covers every pair once.
            for (const auto& [other, rect] : seen)
                EXPECT_FALSE(at.intersects(rect)) << entity << ": " << name.toStdString() << " covers " << other.toStdString();
            seen.append({name, at});
        }
        saveScreenshot(page, QStringLiteral("financial_list_%1_640").arg(QString::fromLatin1(entity)));
        delete page;
    }
}

} // namespace
} // namespace zuv

// F2 in a looked-up column opens the list under the column's own title, through the picker that
// checks the operator's access first; Esc leaves the typed text in the cell.
TEST_F(FinancialPageTest, F2InALookedUpColumnOpensTheListUnderTheColumnsTitle)
{
    ZuvFinancialDictionaryPage* page = open("racuni");
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(2).rows.size() == 1; }))
        << page->panel(2).message.toStdString();
    ZuvTable* grid = page->grid(2);
    grid->setFocus();
    key(grid, Qt::Key_End);
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }));
    type(grid->cellEditor(), "20");
    key(grid->cellEditor(), Qt::Key_F2);
    ZuvDialogSurface* surface = nullptr;
    // The surface is assigned inside the condition, so the last check leaves it set. Its text is
    // awaited too, because the dialog can exist before it has any content.
    ASSERT_TRUE(waitUntil([&] { return (surface = ZuvDialogSurface::topmost(m_window.get())) != nullptr && !dialogText(m_window.get()).isEmpty(); }));
    // The list's title line: the column's title and the count of the rows it shows, once they came
    // (the count reads 0 while the list loads).
    const QRegularExpression counted(QStringLiteral("^Konto \\([1-9][0-9]*\\)$"));
    const auto title = [&] { return dialogText(m_window.get()).split(u'\n').value(0); };
    EXPECT_TRUE(waitUntil([&] { return counted.match(title()).hasMatch(); })) << title().toStdString();
    saveScreenshot(m_window.get(), QStringLiteral("financial_lookup_picker"));
    QPointer<ZuvDialogSurface> shown(surface);
    // Esc is repeated only while the dialog is visible. A further one would go to the cell and
    // discard the "20" that is checked at the end.
    for (int i = 0; i < 3 && shown && shown->isVisible(); ++i) {
        key(QApplication::focusWidget(), Qt::Key_Escape);
        waitUntil([shown] { return !shown || !shown->isVisible(); }, 2000);
    }
    ASSERT_TRUE(!shown || !shown->isVisible());
    ASSERT_TRUE(waitUntil([grid] { return grid->cellEditor() != nullptr && !grid->isBusy(); }));
    EXPECT_EQ(grid->editorText(), "20") << "a closed picker leaves the cell's text";
    delete page;
}

// The counted quantities of an inventory read at their three places with an all-zero fraction
// dropped: 12 for twelve, 1.250 for one and a quarter typed as 1.25.
TEST_F(FinancialPageTest, AnInventorysQuantitiesShowAtTheirPlaces)
{
    ZuvFinancialDictionaryPage* page = open("popis");
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(2).rows.size() == 3; })) << page->panel(2).message.toStdString();
    ZuvTable* items = page->grid(2);
    int counted = -1;
    for (int c = 0; c < items->config().columns.size(); ++c)
        if (items->config().columns[c].key == u"kol")
            counted = c;
    ASSERT_GE(counted, 0);
    EXPECT_EQ(items->cellText(0, counted), QStringLiteral("12"));
    items->setFocus();
    key(items, Qt::Key_Home);
    key(items, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(items->isRowEditing());
    for (int i = 0; i < 8 && items->editColumn() != counted && items->cellEditor(); ++i) {
        key(items->cellEditor(), Qt::Key_Return);
        // Leaving a cell can start a check that runs for a while. The next Return waits for it, or
        // it would be sent to a grid that is still busy.
        ASSERT_TRUE(waitUntil([items] { return !items->isBusy(); })) << items->errorText().toStdString();
    }
    ASSERT_EQ(items->editColumn(), counted) << items->errorText().toStdString();
    erase(items, 16);
    type(items->cellEditor(), "1.25");
    for (int i = 0; i < 8 && items->isRowEditing() && items->cellEditor(); ++i) {
        key(items->cellEditor(), Qt::Key_Return);
        waitUntil([items] { return !items->isBusy(); });
    }
    ASSERT_TRUE(waitUntil([items, page] { return !items->isRowEditing() && !items->isBusy() && !page->isLoading(); }))
        << items->errorText().toStdString();
    // The edited row is found by its value and not by its index, as its place after the reload is
    // not fixed. The counts at the start are 12, 7 and 20, so the row showing none of these is the
    // one changed from 12 to 1.25.
    int row = -1;
    ASSERT_TRUE(waitUntil([&] {
        for (int r = 0; r < items->displayedCount(); ++r)
            if (items->cellText(r, counted) != u"12" && items->cellText(r, counted) != u"7" && items->cellText(r, counted) != u"20")
                row = r;
        return row >= 0;
    }));
    // The fraction is not zero, so all three places are shown and 1.25 reads 1.250. The untouched
    // 12 at the start of the test had an all-zero fraction and was shown without one.
    EXPECT_EQ(items->cellText(row, counted), QStringLiteral("1.250"));
    delete page;
}

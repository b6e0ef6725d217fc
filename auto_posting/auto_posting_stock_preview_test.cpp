// The goods proposal of a received invoice as the operator fixes it: real widgets offscreen over
// the real zuv_server, whose links and articles the preview changes.

#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/server/server_test_support.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "platform/zuv_awaited.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::link;
using zuv::test::ZuvServerProcess;

namespace {

// Keeps the event loop turning until the condition holds, so coroutines, timers and layouts can
// move on between a key press and the check after it. False means the limit ran out, ten seconds
// unless the caller gives another, so nearly all calls sit in an ASSERT or EXPECT.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// The caption must match in full, and a hidden button is found as well, so visibility has to be
// checked separately. Null means that no such button exists below `root`; the batch review test
// relies on that to prove a button absent.
QPushButton* button(QWidget* root, const QString& text)
{
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A missing label and a hidden one both give an empty text. isVisibleTo asks whether the label
// would show if `root` did, so the answer doesn't depend on the state of the window around it.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// One row of a proposal with quantity and factor fixed at 1. An empty `sifra` makes an item
// without an article, and without `errors` the row has no complaint. Amounts are text and need not
// have two decimals ("50", "200.50"), so the preview has to format them itself.
QVariantMap item(int index, const char* sifra, const char* base, const char* tax, const char* rate, const char* category,
                 QStringList errors = {})
{
    return {{"index", index},        {"source_name", QStringLiteral("Stavka %1").arg(index)}, {"seller_code", "A"},
            {"source_unit", "H87"},  {"source_quantity", "1"}, {"sifra", sifra}, {"unit", "KOM"}, {"quantity", "1"},
            {"factor", "1"},         {"base", base},           {"tax", tax},     {"rate", rate},  {"category", category},
            {"match", ""},           {"errors", QVariant(errors)}};
}

// Four items, each there for its own case: item 1 has an article and no error, so `undefined_only`
// leaves it out; items 2 and 4 have no article; item 3 has one but carries an error. The bases add
// up to 1000.00 + 200.50 + 50 + 25 = 1275.50 and the taxes to 100.00 + 17.04 = 117.04. No two
// items share both rate and category, which gives four tax groups.
QVariantMap goodsProposal()
{
    return {{"source", "SEF"},
            {"invoice_id", "90030002"},
            {"eserv", "M"},
            {"destination", "R"},
            {"vnal", "KAL"},
            {"warehouse", "   1"},
            {"document_kind", "KAL"},
            {"undefined_only", true},
            {"can_post", true},
            {"findings", QVariantList{}},
            {"new_goods", QVariantList{}},
            {"rows", QVariantList{item(1, "1001", "1000.00", "100.00", "10", "S"), item(2, "", "200.50", "17.04", "8.5", "S"),
                                  item(3, "1003", "50", "0", "0", "O", {"Cena i rabat nisu usaglašeni."}),
                                  item(4, "", "25", "0", "0", "E")}}};
}

} // namespace

// Each case differs from a complete proposal in at most one key, so an unexpected answer points at
// that key. The complete proposal itself runs with the flag both on and off, since the flag alone
// must turn its answer round.
TEST(AutoPostingStockReview, OnlyIncomingGoodsProposalsAreReviewedAndCompleteOnesOnlyWhenAsked)
{
    const QVariantMap complete{{"source", "SEF"}, {"destination", "R"}, {"can_post", true},
                               {"rows", QVariantList{QVariantMap{{"sifra", "1001"}}}}};
    // Works on a copy, so one case can't leak its change into the next.
    const auto with = [&](const char* key, const QVariant& value) {
        QVariantMap p = complete;
        p.insert(QLatin1String(key), value);
        return p;
    };
    // The last case has an article of two blanks: blank text must count as no article, the same as
    // an empty one. `why` is printed when a case fails.
    const struct
    {
        QVariantMap proposal;
        bool onlyWhenUnresolved;
        bool reviewed;
        const char* why;
    } cases[] = {
        {complete, true, false, "all articles known and postable"},
        {complete, false, true, "check_stock_items off shows every goods proposal"},
        {with("source", "FISK"), false, true, "receipts too"},
        {with("source", "OUT"), false, false, "never another source"},
        {with("destination", "F"), false, false, "never a financial proposal"},
        {with("can_post", false), true, true, "one with findings"},
        {with("rows", QVariantList{}), true, true, "no rows"},
        {with("rows", QVariantList{QVariantMap{{"sifra", "  "}}}), true, true, "an item without an article"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldReviewIncomingStock(c.proposal, c.onlyWhenUnresolved), c.reviewed) << c.why;
}

// Runs with an empty session: the post callback belongs to the test and returns a fixed document,
// so the whole path from the shown proposal to the written line is covered without a server.
TEST(AutoPostingStockPreviewScreen, ShowsTheOpenItemsTheTotalsOfAllAndTheTaxGroups)
{
    auto window = test::shownWindow(QSize(1300, 700));
    new QVBoxLayout(window.get());
    // Counts the calls of the callback, to show that one key press writes the document once.
    int posts = 0;
    auto* preview = new AutoPostingStockPreview(
        AppSession(), goodsProposal(), {},
        [&posts](QVariantMap, QVariantMap) -> QCoro::Task<std::optional<QVariantMap>> {
            ++posts;
            co_return QVariantMap{{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "7"}, {"vnal", "KAL"}, {"nalog", "12"}};
        },
        false, window.get());
    window->layout()->addWidget(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    EXPECT_EQ(labelText(preview, "autoPostingStockTitle"), "Robni predlog • nalog KAL • magacin    1 • dokument KAL");
    ZuvTable* grid = preview->grid();
    // The settled first item is left out; the totals still cover it.
    ASSERT_EQ(grid->displayedCount(), 3);
    // Shown row 0 is item 2 because item 1 is left out; in the same way shown row 1 is item 3,
    // whose error text is expected in column 11.
    EXPECT_EQ(grid->cellText(0, 0), "2");
    EXPECT_EQ(grid->cellText(1, 11), "Cena i rabat nisu usaglašeni.");
    EXPECT_EQ(grid->footerText(1), "Ukupno:");
    // The footer is 1.000,00 + 200,50 + 50,00 + 25,00, although the row with 1.000,00 isn't shown.
    // A sum over the displayed rows alone would give 275,50.
    EXPECT_EQ(grid->footerText(8), "1.275,50");
    EXPECT_EQ(grid->footerText(9), "117,04");
    // The groups come in the order of their first items. Category S is split by rate, a whole rate
    // is written without decimals (10) and a broken one with two (8.50), while O and E are named
    // by words instead of a rate.
    EXPECT_EQ(labelText(preview, "autoPostingStockTaxes"),
              "PDV 10% (S): osnovica 1.000,00 • PDV 100,00\nPDV 8.50% (S): osnovica 200,50 • PDV 17,04\n"
              "Neoporezivo (O): osnovica 50,00 • PDV 0,00\nBez PDV-a (E): osnovica 25,00 • PDV 0,00");
    EXPECT_FALSE(button(preview, "Dodaj predložene artikle")->isVisibleTo(preview)) << "nothing proposed to add";
    EXPECT_FALSE(button(preview, "Otvori dokument u Robnom")->isEnabled()) << "nothing written yet";

    QPushButton* write = button(preview, "Upiši u Robno");
    ASSERT_TRUE(write->isEnabled());
    // Space on the focused button presses it as an operator without a mouse would. The writing is
    // a coroutine, so the result is waited for and not read straight after the key.
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return preview->written().has_value(); }));
    EXPECT_EQ(posts, 1);
    // The line is made from the map that the callback returned. The warehouse keeps its leading
    // blanks, so "   1" leaves four spaces after the slash.
    EXPECT_EQ(labelText(preview, "autoPostingStockWritten"), "Upisano KAL /    1 / 7 u nalog KAL/12.");
    EXPECT_FALSE(write->isEnabled()) << "a written document is not written again";
    EXPECT_FALSE(button(preview, "Proveri izbor i obračun")->isEnabled());
    EXPECT_TRUE(button(preview, "Otvori dokument u Robnom")->isEnabled());
}

// The post callback is held open by `gate`, so the busy state lasts until the test ends it.
// Without that the bar could come and go between two looks at it, depending on the speed of the
// machine.
TEST(AutoPostingStockPreviewScreen, ItsButtonsWrapWhenNarrowAndTheBusyBarRunsWhileTheDocumentIsWritten)
{
    auto window = test::shownWindow(QSize(1300, 700));
    new QVBoxLayout(window.get());
    QObject gate;
    auto* preview = new AutoPostingStockPreview(
        AppSession(), goodsProposal(), {},
        [&gate](QVariantMap, QVariantMap) -> QCoro::Task<std::optional<QVariantMap>> {
            // The name is looked at first because objectNameChanged comes only on a change: if the
            // gate were already open, waiting for the signal would never end.
            if (gate.objectName().isEmpty())
                co_await qCoro(&gate, &QObject::objectNameChanged);
            co_return QVariantMap{{"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "7"}, {"vnal", "KAL"}, {"nalog", "12"}};
        },
        false, window.get());
    window->layout()->addWidget(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    auto* row = preview->findChild<QWidget*>(QStringLiteral("autoPostingStockButtons"));
    ASSERT_TRUE(row);
    auto* flow = dynamic_cast<ZuvFlowLayout*>(row->layout());
    ASSERT_TRUE(flow);
    QPushButton* check = button(preview, "Proveri izbor i obračun");
    QPushButton* open = button(preview, "Otvori dokument u Robnom");
    // The layout settles in later events, so the single line is waited for before positions are
    // compared. The same `y` then means that the first and last buttons share a line.
    ASSERT_TRUE(waitUntil([&] { return flow->lineCount() == 1; }));
    EXPECT_EQ(check->y(), open->y());
    // Narrower than its buttons the row takes further lines, and no button is cut.
    EXPECT_GT(flow->heightForWidth(300), flow->heightForWidth(1200));
    // The window becomes narrower than the row of buttons. Both conditions are needed: the layout
    // must report more lines, and the last button must really have moved below the first.
    window->resize(340, 700);
    ASSERT_TRUE(waitUntil([&] { return flow->lineCount() > 1 && open->y() > check->y(); }));
    // Wrapping must not be paid for with squeezed captions, so the button keeps at least the width
    // it asks for.
    EXPECT_GE(open->width(), open->sizeHint().width());
    // The row grew with its lines: the last button is seen whole, above the grid.
    ASSERT_TRUE(waitUntil([&] { return open->geometry().bottom() < row->height(); }));
    // Both edges are mapped to the preview, as the row and the grid each have coordinates of their
    // own. The + 1 lets the row end exactly where the grid begins; one pixel further down would be
    // an overlap.
    EXPECT_LT(row->mapTo(preview, QPoint(0, row->height())).y(), preview->grid()->mapTo(preview, QPoint()).y() + 1);
    test::saveScreenshot(window.get(), QStringLiteral("auto_posting_stock_buttons_narrow"));

    // The thin bar runs while the document is written and stops when it is.
    auto* busy = preview->findChild<ZuvBusyIndicator*>(QStringLiteral("autoPostingStockBusy"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isVisible());
    QPushButton* write = button(preview, "Upiši u Robno");
    ASSERT_TRUE(write->isEnabled());
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Space);
    // The callback is still suspended here, so the bar has to be found running however slow the
    // machine is.
    ASSERT_TRUE(waitUntil([&] { return busy->isVisible() && busy->isRunning(); }));
    EXPECT_EQ(busy->shape(), ZuvBusyIndicator::Shape::Bar);
    // Giving the gate a name emits objectNameChanged, which resumes the callback and lets it
    // return the document.
    gate.setObjectName(QStringLiteral("open"));
    ASSERT_TRUE(waitUntil([&] { return preview->written().has_value() && !busy->isVisible(); }));
}

// The session and the post callback are empty: both refusals have to come from the grid's own
// checks, before a link is asked for.
TEST(AutoPostingStockPreviewScreen, AnItemCommittedByKeysNeedsAnArticleAndAPositiveFactor)
{
    auto window = test::shownWindow(QSize(1300, 700));
    new QVBoxLayout(window.get());
    QVariantMap proposal = goodsProposal();
    // QVariant hands out copies, so the list and the row are taken out, changed and put back level
    // by level. Changing `third` alone would leave the proposal as it was.
    QVariantList rows = proposal.value("rows").toList();
    QVariantMap third = rows[2].toMap();
    third.insert("factor", "0");
    rows[2] = third;
    proposal.insert("rows", rows);
    auto* preview = new AutoPostingStockPreview(AppSession(), proposal, {}, {}, false, window.get());
    window->layout()->addWidget(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    ZuvTable* grid = preview->grid();
    grid->setFocus();
    // Item 3 (the second shown) has article 1003 and a factor of 0: its article cleared, then
    // another one typed; neither commit reaches the server.
    QTest::keyClick(grid, Qt::Key_Down);
    // Shown row 1 is item 3, since the settled item 1 is not in the grid.
    ASSERT_EQ(grid->selectedIndex(), 1);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return grid->isRowEditing(); }, 2000));
    // Once the row is being edited the focus is in the article cell, so the keys go to whatever
    // widget holds it. Ctrl+A and Backspace empty the cell before Return commits it.
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return grid->errorText() == u"Izaberite robu."; }, 3000)) << grid->errorText().toStdString();
    // The focus is looked up again, because after a refused commit it need not be in the same
    // editor widget.
    editor = QApplication::focusWidget();
    QTest::keyClicks(editor, QStringLiteral("1004"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The factor 0 comes from the proposal and was not typed here. It is complained about only now
    // that an article is given, so the article is checked first.
    EXPECT_TRUE(waitUntil([&] { return grid->errorText() == u"Faktor mora biti veći od nule."; }, 3000))
        << grid->errorText().toStdString();
    // A refused commit must leave no trace: with a choice recorded, the operator would be told to
    // repeat a check for nothing.
    EXPECT_TRUE(preview->choices().isEmpty());
    EXPECT_FALSE(preview->choicesChanged());
}

TEST(AutoPostingStockReviewDialog, NastaviHandsTheProposalBackAndOdustaniNothing)
{
    auto window = test::shownWindow(QSize(1300, 800));
    // Both answers are tried on the same window, one dialog after the other, so the second pass
    // also shows that a closed review doesn't stand in the way of a new one.
    for (const char* press : {"Nastavi", "Odustani"}) {
        bool answered = false;
        std::optional<QVariantMap> answer;
        // The lambda captures nothing and gets its pointers as parameters: parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement. The variables pointed to stay alive because the loop waits for
        // `answered`.
        [](QWidget* context, bool* done, std::optional<QVariantMap>* out) -> QCoro::Task<void> {
            *out = co_await reviewIncomingStock(context, AppSession(), goodsProposal(), {});
            *done = true;
        }(window.get(), &answered, &answer);
        QWidget* dialog = nullptr;
        // The dialog is looked for among all widgets of the application. It must also be visible,
        // so that a dialog closed in the previous pass but not yet deleted isn't taken for the new
        // one.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"autoPostingStockReview" && w->isVisible())
                    dialog = w;
            return dialog != nullptr;
        }));
        auto* preview = dialog->findChild<AutoPostingStockPreview*>();
        ASSERT_TRUE(preview);
        EXPECT_TRUE(dialog->findChild<QLabel*>() != nullptr);
        EXPECT_FALSE(button(preview, "Otvori dokument u Robnom")) << "the batch review only hands the proposal back";
        if (QLatin1String(press) == QLatin1String("Nastavi"))
            test::saveScreenshot(window.get(), QStringLiteral("auto_posting_stock_review"));
        QPushButton* pressed = button(dialog, QString::fromLatin1(press));
        ASSERT_TRUE(pressed && pressed->isEnabled()) << press;
        QTest::keyClick(pressed, Qt::Key_Space);
        // `answered` is set after the answer is stored, so once it is true `answer` can be read.
        ASSERT_TRUE(waitUntil([&] { return answered; })) << press;
        if (QLatin1String(press) == QLatin1String("Nastavi")) {
            ASSERT_TRUE(answer.has_value());
            // The proposal comes back under its own key, with the choices beside it. Nothing was
            // picked in the dialog, so the choices are empty.
            EXPECT_EQ(answer->value("proposal").toMap().value("invoice_id").toString(), "90030002");
            EXPECT_TRUE(answer->value("choices").toMap().isEmpty());
        } else {
            EXPECT_FALSE(answer.has_value()) << "a cancelled review leaves the document unposted";
        }
    }
}

// The tests below change links and articles on a running server. What they check is read back from
// the server with requests of its own, so a preview that changed just its own state would not
// pass.
class AutoPostingStockPreviewServer : public test::AutoPostingServerSuite
{
protected:
    // A failure is caught inside the coroutine: an exception never crosses waitFor's event loop.
    static QVariantMap call(const QString& operation, QVariantMap arguments = {})
    {
        // The operation and its arguments are passed as parameters, not captured, so they live in
        // the coroutine's frame for as long as it is suspended.
        return ZUV_WAIT([](QString op, QVariantMap args) -> QCoro::Task<QVariantMap> {
            try {
                const AutoPostingRepository repo(session(QStringLiteral("eRF")), QStringLiteral("SEF"));
                co_return autoPostingMap(co_await repo.call(op, autoPostingRecord(args)));
            } catch (const AppError& e) {
                // ADD_FAILURE marks the test as failed but lets it go on, so the caller receives
                // an empty map and has to cope with it.
                ADD_FAILURE() << op.toStdString() << ": " << e.message().toStdString();
            }
            co_return QVariantMap();
        }(operation, arguments));
    }
    // Reads the link table anew at each call, so a link made a moment ago is seen. Rows come as
    // the server sends them; callers trim the codes.
    static QJsonArray links()
    {
        return test::call(s_server->url(), "GET",
                          QStringLiteral("/sifarnici?firm_id=%1&pos_god=2026&table=roba_pp").arg(ZuvServerProcess::demoFirmId()), {},
                          s_token)
            .body.value(QStringLiteral("data"))
            .toArray();
    }
    // The article of the first link with this seller code, or an empty text when there is none,
    // which is how the tests state that an item isn't linked. Codes are compared and returned
    // trimmed, so padding blanks make no difference.
    static QString linkedArticle(const char* sellerCode)
    {
        // The demo's goods supplier (partner 2) has links of its own for the same item codes.
        for (const QJsonValue& row : links())
            if (row[QStringLiteral("sifra2")].toString().trimmed() == QLatin1String(sellerCode)
                && row[QStringLiteral("sifpp")].toString().trimmed() != u"2")
                return row[QStringLiteral("sifra")].toString().trimmed();
        return {};
    }

};

// Waits for "Zamena uporedne veze" and answers it with the key of "Da" or "Ne".
ZuvConfirmDialog* replacementQuestion()
{
    // Doesn't wait: null while no question is shown. The visibility check passes over a question
    // already answered but not yet deleted, which matters when two questions follow one another.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == u"autoPostingStockReplace" && w->isVisible())
            return qobject_cast<ZuvConfirmDialog*>(w);
    return nullptr;
}

// False when no question appears within waitUntil's limit, so an assert on it also proves that the
// question was asked.
bool answerReplacement(Qt::Key key, const QString& screenshot = {})
{
    ZuvConfirmDialog* question = nullptr;
    const bool shown = waitUntil([&] {
        // The dialog is kept from the search that found it, so the key goes to the same one that
        // ended the wait.
        question = replacementQuestion();
        return question != nullptr;
    });
    if (!shown)
        return false;
    if (!screenshot.isEmpty())
        test::saveScreenshot(question->window(), screenshot);
    QTest::keyClick(question, key);
    return true;
}

// The proposal is made up, but its invoice is a stored one, because the articles are created from
// that invoice's lines. The steps build on each other: creation must leave item 1 unlinked, the
// first link then needs no question, and the next two do.
TEST_F(AutoPostingStockPreviewServer, ProposedGoodsAreCreatedAndAnItemLinkedWithAQuestionBeforeAReplacement)
{
    const AppSession s = session(QStringLiteral("eRF"));
    const auto closeLocal = test::openLocalDatabase(s);
    const QVariantMap raw = test::registerRow(s, QStringLiteral("90030002"));
    ASSERT_FALSE(raw.isEmpty());
    QVariantMap proposal = goodsProposal();
    // Settled items have to be shown too, otherwise item 1, which is linked further down, could be
    // missing from the displayed rows.
    proposal.insert("undefined_only", false);
    proposal.insert("can_post", false);
    // Items 2 and 3 are proposed and item 1 is not. That is why A2 and A3 must have links
    // afterwards while A1 has none.
    proposal.insert("new_goods", QVariantList{QVariantMap{{"index", 2}}, QVariantMap{{"index", 3}}});
    const QVariantMap preparation{{"source", "SEF"}, {"invoice_id", "90030002"}, {"eserv", "M"}, {"row", raw}, {"document_type", "380"}};
    auto* preview = new AutoPostingStockPreview(s, proposal, preparation, {}, false, m_window.get());
    m_window->layout()->addWidget(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_stock_preview"));

    // The proposed articles are made from the stored invoice's lines, and become their items' links.
    QPushButton* add = button(preview, "Dodaj predložene artikle");
    ASSERT_TRUE(add->isVisibleTo(preview) && add->isEnabled());
    // The bar shows when the work starts, and the preview is read there: a loaded machine can end
    // both calls before the key returns.
    auto* bar = preview->findChild<ZuvBusyIndicator*>(QStringLiteral("autoPostingStockBusy"));
    ASSERT_TRUE(bar);
    bool busyWhenShown = false;
    const test::ZuvOnEvent started(bar, QEvent::Show, [&] { busyWhenShown = preview->isBusy(); });
    QTest::keyClick(add, Qt::Key_Space);
    // The count is needed beside isBusy: the preview is also idle before the work starts, so "not
    // busy" alone could end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return started.count() > 0 && !preview->isBusy(); }, 20000));
    EXPECT_TRUE(busyWhenShown);
    EXPECT_FALSE(linkedArticle("A2").isEmpty());
    EXPECT_FALSE(linkedArticle("A3").isEmpty());
    EXPECT_TRUE(linkedArticle("A1").isEmpty()) << "only the proposed items";
    // The exact number of articles also catches one created twice, which the checks of the links
    // would not notice.
    EXPECT_EQ(test::call(s_server->url(), "GET",
                         QStringLiteral("/sifarnici?firm_id=%1&pos_god=2026&table=s_roba").arg(ZuvServerProcess::demoFirmId()), {}, s_token)
                  .body.value("data")
                  .toArray()
                  .size(),
              302);

    // The first item linked to an article: remembered on the server, the choice changed.
    const QVariantMap firstRow = AutoPostingStockPreview::displayedRows(preview->proposal(), {}).first();
    ASSERT_EQ(firstRow.value("index").toInt(), 1);
    bool done = false;
    QString failure;
    link(preview, firstRow, QStringLiteral("1001"), &done, &failure);
    ASSERT_TRUE(waitUntil([&] { return done; })) << failure.toStdString();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(linkedArticle("A1"), "1001");
    // Choices are kept by item index written as text, hence the key "1".
    EXPECT_EQ(preview->choices().value("1").toMap().value("sifra").toString(), "1001");
    EXPECT_EQ(labelText(preview, "autoPostingStockChanged"), "Izbor je promenjen. Ponovite proveru pre upisa.");
    EXPECT_FALSE(button(preview, "Dodaj predložene artikle")->isEnabled()) << "a changed choice is checked first";

    // Another article for the same item is asked about: "Ne" keeps the old link and fails with the
    // server's text, "Da" replaces it.
    done = false;
    link(preview, firstRow, QStringLiteral("1002"), &done, &failure);
    ASSERT_TRUE(answerReplacement(Qt::Key_N, QStringLiteral("auto_posting_stock_replace")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(failure, "POSTOJECA_VEZA: Stavka je već povezana sa ZUV šifrom 1001.");
    EXPECT_EQ(linkedArticle("A1"), "1001");
    done = false;
    // The refusal's text is still in `failure`; left there it would make the successful
    // replacement look failed.
    failure.clear();
    link(preview, firstRow, QStringLiteral("1002"), &done, &failure);
    ASSERT_TRUE(answerReplacement(Qt::Key_D));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(linkedArticle("A1"), "1002");
    // Server and preview must agree after the replacement: the link and the recorded choice both
    // move from 1001 to 1002.
    EXPECT_EQ(preview->choices().value("1").toMap().value("sifra").toString(), "1002");
}

// Goes the whole way round: a stored invoice is prepared, an article picked for its first item and
// the check pressed. The article must then appear in the newly prepared proposal, which it can do
// only if the check really prepared the document again.
TEST_F(AutoPostingStockPreviewServer, TheCheckPreparesTheDocumentAgainWithTheChoices)
{
    const AppSession s = session(QStringLiteral("eRF"));
    const auto closeLocal = test::openLocalDatabase(s);
    const QVariantMap raw = test::registerRow(s, QStringLiteral("90030001"));
    ASSERT_FALSE(raw.isEmpty());
    // The result is dropped; a failure is still reported inside `call`.
    call(QStringLiteral("rules/read"), {{"refresh", true}});
    const QVariantMap preparation{{"source", "SEF"}, {"invoice_id", "90030001"}, {"eserv", "M"}, {"row", raw}, {"document_type", "380"}};
    // The first prepare alone carries the application "R". The preview gets `preparation` without
    // it, so its own check has to manage with what it is given.
    QVariantMap first = preparation;
    first.insert("application", "R");
    // An error is returned as a map with the key "error". The assert on the destination then fails
    // with that text in its message instead of an exception leaving the coroutine.
    const QVariantMap proposal = ZUV_WAIT([](QVariantMap args) -> QCoro::Task<QVariantMap> {
        try {
            co_return autoPostingMap(co_await AutoPostingRepository(session(QStringLiteral("eRF")), QStringLiteral("SEF"))
                                         .call(QStringLiteral("prepare"), autoPostingRecord(args)));
        } catch (const std::exception& e) {
            co_return QVariantMap{{"error", zuvErrorText(e)}};
        }
    }(first));
    // Prepared on the workstation from its code lists and the server's warehouse definitions.
    ASSERT_EQ(proposal.value("destination").toString(), "R") << proposal.value("error").toString().toStdString();

    auto* preview = new AutoPostingStockPreview(s, proposal, preparation, {}, false, m_window.get());
    m_window->layout()->addWidget(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    const QVariantMap firstRow = autoPostingRows(proposal.value("rows")).first();
    bool done = false;
    QString failure;
    link(preview, firstRow, QStringLiteral("1005"), &done, &failure);
    // An earlier test of the suite may have linked this item to another article: that link is replaced.
    ASSERT_TRUE(waitUntil([&] { return done || replacementQuestion() != nullptr; }, 15000));
    if (!done) {
        ASSERT_TRUE(answerReplacement(Qt::Key_D));
        ASSERT_TRUE(waitUntil([&] { return done; }, 15000)) << failure.toStdString();
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(preview->choicesChanged()) << failure.toStdString();
    QTest::keyClick(button(preview, "Proveri izbor i obračun"), Qt::Key_Space);
    // The choice was asserted as changed before the key, so its going back to false shows that the
    // check ran to its end. Not being busy would already hold before the start. When the wait
    // fails, the preview's error text says why.
    ASSERT_TRUE(waitUntil([&] { return !preview->isBusy() && !preview->choicesChanged(); }, 20000)) << preview->errorText().toStdString();
    EXPECT_EQ(autoPostingRows(preview->proposal().value("rows")).first().value("sifra").toString().trimmed(), "1005");
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_stock_preview_checked"));
}

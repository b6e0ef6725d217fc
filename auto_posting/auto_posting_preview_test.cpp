// The one document's proposal preview as an operator meets it: real widgets offscreen over the
// real zuv_server, driven by keys.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_preview.h"
#include "auto_posting/auto_posting_single_document.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "platform/sql/sqlite_db.h"
#include "goods/auto_posting_stock_navigation.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_monitor_geometry.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::link;
using zuv::test::openLocalDatabase;
using zuv::test::ZuvServerProcess;

namespace {

// The texts a line showed, each taken when it was shown or repainted, so that a line shown and
// hidden again between two looks of a wait is still seen.
class StepsShown : public QObject
{
public:
    // The list is held by reference, so it must outlive this object. The caller declares the list
    // first and the watcher after it, and locals are destroyed in reverse order.
    StepsShown(QLabel* line, QStringList& steps)
        : m_line(line)
        , m_steps(steps)
    {
        line->installEventFilter(this);
    }
    // For use inside a polled condition, as it catches a text that was already on screen before
    // the filter was installed. Calling it as well as the filter adds no duplicates, since take()
    // skips known texts.
    void look() { take(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt marks a widget visible before it sends the Show event, so isVisible() in take() is
        // already true here. A text set while the line is visible sends no Show but does ask for a
        // repaint, which is why Paint is watched too. Two texts set before one repaint leave just
        // the later one.
        if (event->type() == QEvent::Show || event->type() == QEvent::Paint)
            take();
        // False passes the event on to the label. True would swallow it, and the label would never
        // paint the text being watched.
        return false;
    }

private:
    void take()
    {
        // Texts are kept once, in the order first seen: A, B, A gives the list A, B. So the first
        // entry is the earliest step caught, which the test compares by its beginning.
        if (m_line && m_line->isVisible() && !m_line->text().isEmpty() && !m_steps.contains(m_line->text()))
            m_steps << m_line->text();
    }

    // Turns null when the label is deleted, so a late look() finds nothing instead of reading a
    // dead widget.
    QPointer<QLabel> m_line;
    QStringList& m_steps;
};

// Returns false when the time runs out, so callers wrap it in an ASSERT or EXPECT or branch on it.
// The condition may run many times and may do work of its own, such as storing the widget it found
// or recording a step. Preparing a proposal is given 30000 ms in most places instead of the
// default.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    // Events are processed between the looks, so server replies, layouts and coroutines move on
    // while the test waits. A plain sleep would stall them all.
    return QTest::qWaitFor(condition, milliseconds);
}

TEST(AutoPostingProposalAmount, NumbersAndTheirTextsWithTwoDecimalsOtherValuesAsTheyStand)
{
    const struct
    {
        QVariant value;
        const char* shown;
    } cases[] = {{1234567.891, "1.234.567,89"}, {-5, "-5,00"},      {QStringLiteral("12.5"), "12,50"},
                 {QStringLiteral(" 7 "), "7,00"},  {QStringLiteral("abc"), "abc"},
                 {QVariant(), ""},                 {999.999, "1.000,00"}, {QStringLiteral("-1234.5"), "-1.234,50"},
                 // Half a cent rounds away from zero exactly, never by a double's binary digits.
                 {QStringLiteral("1.005"), "1,01"}, {1.005, "1,01"}, {QStringLiteral("-2.675"), "-2,68"}};
    for (const auto& c : cases)
        EXPECT_EQ(AutoPostingFinancialProposalTable::amount(c.value), QString::fromUtf8(c.shown)) << c.value.toString().toStdString();
}

// Rows with the same category and rate are added into one line. For S at 20 the bases 0.1, 0.1 and
// 0.1 give 0,30 and the taxes 1.005, 0 and 0 give 1,01; the single O row keeps its base of 1.005,
// shown as 1,01.
TEST(AutoPostingStockAmounts, TaxGroupsAddUpExactlyAndRoundOnce)
{
    // Amounts go in as QVariant so that the same sum can mix text and doubles: the third S row
    // carries 0.1 as a double beside two textual ones, and the total must not differ for it.
    const auto row = [](const char* category, const char* rate, const QVariant& base, const QVariant& tax) {
        return QVariantMap{{"category", category}, {"rate", rate}, {"base", base}, {"tax", tax}};
    };
    // Three tenths as doubles make 0.30000000000000004; 1.005 as a double is 1.00499999...
    const QVariantMap proposal{{"rows", QVariantList{row("S", "20", "0.1", "1.005"), row("S", "20", "0.1", "0"),
                                                     row("S", "20", 0.1, "0"), row("O", "0", "1.005", "0")}}};
    EXPECT_EQ(AutoPostingStockPreview::taxSummary(proposal),
              (QStringList{QString::fromUtf8("PDV 20% (S): osnovica 0,30 • PDV 1,01"), QString::fromUtf8("Neoporezivo (O): osnovica 1,01 • PDV 0,00")}));
    EXPECT_EQ(AutoPostingStockPreview::amount(QStringLiteral("1.005")), QStringLiteral("1,01"));
}

class AutoPostingPreview : public test::AutoPostingServerSuite
{
protected:
    // With `previewButton`, the document's own preview button stands beside the actions, as the
    // list that opens the window gives it.
    AutoPostingApp* openSingle(const QString& letters, const QVariantMap& row, bool previewButton = false)
    {
        // Built here and then moved into the app, so everything has to be set before the app is
        // created; the object is not to be read afterwards.
        AutoPostingSingleDocument single;
        single.source = row.value(QStringLiteral("source")).toString();
        single.document = row;
        if (previewButton)
            single.header = new QPushButton(QStringLiteral("Pregled eRačuna"));
        auto* app = new AutoPostingApp(session(letters), std::move(single), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        // The load count is asked as well as the busy flag, because a window that has not begun
        // its first load is not busy either. EXPECT is used since ASSERT returns without a value
        // and does not compile in a function that returns a pointer.
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); })) << app->errorText().toStdString();
        return app;
    }
    // Matches the beginning of the text, so "Dodaj konto " finds such a button for whichever
    // account. Visibility is judged relative to the root, which means a button on a page hidden
    // inside the root is passed over and null comes back. A test that needs a hidden button has to
    // search by full text or object name instead.
    static QPushButton* button(QWidget* root, const QString& textStart)
    {
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->text().startsWith(textStart) && b->isVisibleTo(root))
                return b;
        return nullptr;
    }
    // The demo's listed received document alone in the window, "Predloži knjiženje" pressed by
    // Space and its proposal shown; none when any of it fails.
    AutoPostingApp* proposedByKeys(const QString& id)
    {
        // The helper returns a pointer, so a failure is recorded with EXPECT and null is returned
        // by hand. The caller must stop on null with its own ASSERT.
        const QVariantMap row = listedInvoice(QStringLiteral("eF"), id);
        EXPECT_FALSE(row.isEmpty()) << "the demo's received document is listed";
        if (row.isEmpty())
            return nullptr;
        AutoPostingApp* app = openSingle(QStringLiteral("eF"), row);
        QPushButton* propose = button(app, "Predloži knjiženje");
        // The null check comes first, so a missing button fails at once instead of being
        // dereferenced in the wait.
        const bool enabled = propose && waitUntil([&] { return propose->isEnabled(); });
        EXPECT_TRUE(enabled) << app->errorText().toStdString();
        if (!enabled)
            return nullptr;
        propose->setFocus();
        QTest::keyClick(propose, Qt::Key_Space);
        // Both conditions are needed: the preview must be up and the run behind it finished. If
        // preparation ends in an error the preview does not come, the wait runs out, and the
        // window's error text becomes the failure message.
        const bool shown = waitUntil([&] { return app->isPreviewing() && !app->isBusy(); }, 30000);
        EXPECT_TRUE(shown) << app->errorText().toStdString();
        return shown ? app : nullptr;
    }
    // Fills the list with the reviews met on the way to the write and returns the closing summary
    // line, for example "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0".
    static QString writeThroughReviews(AutoPostingApp* app, QStringList& reviews)
    {
        return test::autoPostingWriteThroughReviews(app, reviews);
    }
};

TEST_F(AutoPostingPreview, AFinancialProposalIsShownReadOnlyLeftWithEscAndWrittenFromIt)
{
    // Kept in a named local so that what it returns lives until the test ends; an unnamed
    // temporary would be destroyed at the end of this statement.
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = proposedByKeys(QStringLiteral("90030001"));
    ASSERT_TRUE(app);
    // Hidden by the preview, so looked for among all the buttons.
    QPushButton* propose = nullptr;
    // The lookup helper skips buttons that are not visible, so it would return null here. The
    // pointer found stays in use after the preview is left, as the panel is hidden and not
    // rebuilt.
    for (auto* b : app->findChildren<QPushButton*>())
        if (b->text() == u"Predloži knjiženje")
            propose = b;
    ASSERT_TRUE(propose);
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_FALSE(propose->isVisible()) << "the preview takes the panel's place";
    const QVariantMap proposal = app->proposal();
    // "R" is the goods destination the goods tests expect, and it would bring up the other preview
    // without this table of debit and credit rows.
    EXPECT_NE(proposal.value("destination").toString(), "R");
    EXPECT_EQ(app->helpTopic().first, "eknjizenje.financial_preview") << "F1 in the preview opens its help";
    EXPECT_EQ(app->property("zuvHelpPriority").toInt(), 5);
    auto* heading = app->findChild<QLabel*>(QStringLiteral("autoPostingPreviewHeading"));
    ASSERT_TRUE(heading);
    const QString expected = QStringLiteral("Dokument ") + proposal.value("document").toMap().value("number").toString()
                             + QStringLiteral(" • ") + proposal.value("document").toMap().value("partner").toString();
    EXPECT_TRUE(heading->text().startsWith(expected)) << heading->text().toStdString();
    EXPECT_TRUE(heading->text().contains(QStringLiteral(" • nalog ") + proposal.value("vnal").toString())) << heading->text().toStdString();
    EXPECT_FALSE(app->findChild<QLabel*>(QStringLiteral("autoPostingPreviewWritten"))->isVisible());

    auto* table = app->findChild<ZuvTable*>(QStringLiteral("autoPostingProposalTable"));
    ASSERT_TRUE(table);
    const QVariantList rows = proposal.value("rows").toList();
    ASSERT_FALSE(rows.isEmpty());
    // The count covers the proposal's rows alone; the totals line under them is not one of the
    // displayed rows.
    ASSERT_EQ(table->displayedCount(), rows.size());
    EXPECT_EQ(table->cellText(0, 0), rows.first().toMap().value("account").toString());
    // The amounts read as the firm's documents show them, whatever side the first row is on.
    const QString firstAmount = table->cellText(0, 2).isEmpty() ? table->cellText(0, 3) : table->cellText(0, 2);
    // Column 2 holds the debit and column 3 the credit. The pattern takes "1.234,50" and "-5,00"
    // but refuses "1234.50", which has no decimal comma, and the empty text, so a row with nothing
    // on either side fails as well.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9.]+,[0-9]{2}$")).match(firstAmount).hasMatch()) << firstAmount.toStdString();
    QPushButton* write = button(app, "Upiši u finansijsko");
    ASSERT_TRUE(write);
    EXPECT_TRUE(write->isEnabled()) << "the proposal can be posted";
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(app, QStringLiteral("auto_posting_preview"));
    // One "Nazad na dokument", in the tool row before the title.
    QList<QPushButton*> backs;
    // Counted by tooltip and actual visibility, so a second way back shown elsewhere in the
    // preview would make the size differ from one.
    for (QPushButton* b : app->findChildren<QPushButton*>())
        if (b->isVisible() && b->toolTip() == u"Nazad na dokument")
            backs << b;
    ASSERT_EQ(backs.size(), 1);
    auto* title = app->findChild<QLabel*>(QStringLiteral("autoPostingTitle"));
    ASSERT_TRUE(title);
    // Both rectangles are mapped into the app's coordinates first. The two widgets may have
    // different parents, and their own positions could then not be compared.
    const QRect backBox(backs.first()->mapTo(app, QPoint(0, 0)), backs.first()->size());
    const QRect titleBox(title->mapTo(app, QPoint(0, 0)), title->size());
    EXPECT_LT(backBox.left(), titleBox.left()) << "the button stands before the title";
    // Two vertical spans overlap exactly when each begins before the other ends. With 10 to 40 for
    // the button and 15 to 35 for the title, 10 < 35 and 15 < 40 hold, so they share a row without
    // having equal heights.
    EXPECT_TRUE(backBox.top() < titleBox.bottom() && titleBox.top() < backBox.bottom()) << "in the title's row";

    // Esc in the table: back to the document; the window stays open.
    table->setFocus();
    // The key goes to the table itself, which is where the proposal's back callback is attached;
    // other tests send Esc to the app or to the focused widget.
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
    EXPECT_TRUE(app->isVisible());
    EXPECT_TRUE(propose->isVisible());
    EXPECT_EQ(app->property("zuvHelpTopic").toString(), "eknjizenje.document");

    // Prepared again and written from the preview: reviewed, written, announced to finance.
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    // A disabled button ignores the key, so pressing Space too early would start nothing and the
    // later wait would run out.
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); }));
    // While it runs, the step it is at shows under the busy bar. A quick run may show and hide it
    // between two looks, so each showing is taken as it happens.
    QStringList steps;
    auto* progressLine = app->findChild<QLabel*>(QStringLiteral("autoPostingProgress"));
    ASSERT_NE(progressLine, nullptr);
    // Declared after the list it writes to and installed before the key is pressed, so the first
    // step of the run is not missed.
    StepsShown shown(progressLine, steps);
    QTest::keyClick(propose, Qt::Key_Space);
    // The write button found in the first preview is used again, so this also relies on the button
    // surviving the way back and the second preparation. Its enabled state is awaited because the
    // key sent to it below needs it.
    ASSERT_TRUE(waitUntil([&] {
        shown.look();
        return app->isPreviewing() && !app->isBusy() && write->isEnabled();
    }, 30000)) << app->errorText().toStdString();
    ASSERT_FALSE(steps.isEmpty()) << "the run's steps are shown";
    // The beginning alone is compared, as what follows the colon is the part that varies. Taking
    // the first entry also shows that the dictionary check comes before the other steps caught.
    EXPECT_TRUE(steps.first().startsWith(QStringLiteral("Provera šifarnika 1/1: "))) << steps.first().toStdString();
    EXPECT_FALSE(app->findChild<QLabel*>(QStringLiteral("autoPostingProgress"))->isVisible()) << "gone when the run ends";
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Space);
    QStringList reviews;
    const QString summary = writeThroughReviews(app, reviews);
    EXPECT_EQ(summary, "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0") << app->errorText().toStdString();
    EXPECT_GE(reviews.size(), 1) << "the order is reviewed before the write";
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // Empty until an order has been written, so it is asserted before being dereferenced on the
    // next line.
    ASSERT_TRUE(app->postedOrder());
    EXPECT_FALSE(app->postedOrder()->value("nalog").toString().trimmed().isEmpty());
    // The spy was made after the first preview and before the write, so one signal means that the
    // write was announced exactly once.
    EXPECT_EQ(finance.size(), 1);
    EXPECT_EQ(app->shownRows().size(), 1) << "the one document's window keeps its document";
    // Closing hides the window but leaves the object alive at this point, which is why its rows,
    // error text and posted order can still be read.
    EXPECT_FALSE(app->isVisible()) << "the window closes once its document is written";
}

// With no open items the run passes from preparation to the review without stopping, so there is
// no wait for a preview between the key and the reviews. Compare the goods test further down,
// where open items stop the run at the goods preview.
TEST_F(AutoPostingPreview, AGoodsProposalWhoseItemsNeedNoCheckGoesStraightToTheOrderReview)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    const QVariantMap row = listedInvoice(QStringLiteral("RFe"), QStringLiteral("90030005"));
    ASSERT_FALSE(row.isEmpty()) << "the demo goods supplier's invoice is listed";
    AutoPostingApp* app = openSingle(QStringLiteral("RFe"), row);
    // Created before the run starts, because the write that emits the signal happens inside the
    // review helper and an earlier emission would not be counted.
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QPushButton* propose = button(app, "Predloži knjiženje");
    ASSERT_TRUE(propose);
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); })) << app->errorText().toStdString();
    QTest::keyClick(propose, Qt::Key_Space);
    QStringList reviews;
    const QString summary = writeThroughReviews(app, reviews);
    EXPECT_EQ(summary, "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0") << app->errorText().toStdString();
    EXPECT_GE(reviews.size(), 1) << "the order review is always shown for it";
    EXPECT_FALSE(app->isPreviewing()) << "no preview when the items need no check";
    EXPECT_EQ(app->proposal().value("destination").toString(), "R");
    // Exactly one: a repeated announcement would fail here just as a missing one would.
    EXPECT_EQ(goods.size(), 1) << "the written goods document opens in the goods window";
}

// Prepares the same document twice on purpose, leaving once by the button and once by Esc. The
// second preparation also shows that going back leaves the panel ready for use.
TEST_F(AutoPostingPreview, EscInThePreviewGoesBackToTheDocumentAndAnotherApplicationDropsTheProposal)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    const QVariantMap row = listedInvoice(QStringLiteral("eF"), QStringLiteral("90030002"));
    ASSERT_FALSE(row.isEmpty());
    AutoPostingApp* app = openSingle(QStringLiteral("eF"), row);
    QPushButton* propose = button(app, "Predloži knjiženje");
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); }));
    QTest::keyClick(propose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->isPreviewing() && !app->isBusy(); }, 30000)) << app->errorText().toStdString();
    // "Nazad na dokument" by keys leaves the preview; so does Esc after a new preparation.
    auto* back = app->findChild<QPushButton*>(QStringLiteral("autoPostingBackToDocument"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->isVisible());
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Space);
    // Waits for the panel's button too, since leaving the preview and showing the panel again are
    // two things the operator has to see together.
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing() && propose->isVisible(); }));
    EXPECT_FALSE(back->isVisible()) << "the document has no way back to itself";
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); }));
    QTest::keyClick(propose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->isPreviewing() && !app->isBusy(); }, 30000)) << app->errorText().toStdString();
    // Another application chosen: the proposal goes, the panel is back with nothing prepared.
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
    // Called directly, and the proposal is read with no wait in between, so it must be dropped
    // within the call itself. A stale proposal kept here could be written for the wrong
    // application.
    app->chooseApplication(QStringLiteral("R"));
    EXPECT_TRUE(app->proposal().isEmpty());
    EXPECT_TRUE(app->isVisible()) << "Esc in the preview leaves the preview, not the window";
}

// The keys come back to "Predloži knjiženje" after the preview, by Esc or by "Nazad na dokument",
// so that Enter prepares it again instead of opening the e-invoice's preview beside it.
TEST_F(AutoPostingPreview, BackFromThePreviewTheKeysAreOnPredloziKnjizenje)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    const QVariantMap row = listedInvoice(QStringLiteral("eF"), QStringLiteral("90030002"));
    ASSERT_FALSE(row.isEmpty());
    // The extra preview button is what makes the focus question real: it stands beside the actions
    // and could receive the keys once the preview is gone.
    AutoPostingApp* app = openSingle(QStringLiteral("eF"), row, true);
    QPushButton* propose = button(app, "Predloži knjiženje");
    ASSERT_TRUE(propose);
    auto* back = app->findChild<QPushButton*>(QStringLiteral("autoPostingBackToDocument"));
    ASSERT_TRUE(back);
    // Both ways run in the same window one after the other, so the second turn also starts from
    // the state the first one left behind.
    for (const bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Nazad na dokument");
        ASSERT_TRUE(waitUntil([&] { return propose->isEnabled() && !app->isBusy(); }));
        propose->setFocus();
        // The focus is awaited and not assumed, as it must be on this button before the preview
        // opens for its return to mean anything.
        ASSERT_TRUE(waitUntil([&] { return propose->hasFocus(); }));
        QTest::keyClick(propose, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return app->isPreviewing() && !app->isBusy(); }, 30000)) << app->errorText().toStdString();
        if (byEsc) {
            ASSERT_TRUE(QApplication::focusWidget());
            // Sent to whatever widget the preview has given the focus to, as a real keyboard would
            // do, and not to a widget the test picked.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            back->setFocus();
            QTest::keyClick(back, Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing() && propose->isVisible(); }));
        // On failure the message names the widget that has the keys instead: a button by its text,
        // another widget by its class, or "no focus" when there is none.
        EXPECT_TRUE(waitUntil([&] { return propose->hasFocus(); }))
            << (QApplication::focusWidget() ? qobject_cast<QAbstractButton*>(QApplication::focusWidget())
                                                  ? qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text().toStdString()
                                                  : QApplication::focusWidget()->metaObject()->className()
                                            : "no focus");
    }
}

} // namespace

namespace {

// On a server of its own: the first suite's write took the invoice.
class AutoPostingGoodsPreview : public AutoPostingPreview
{
};

TEST_F(AutoPostingGoodsPreview, AGoodsProposalWithOpenItemsShowsTheGoodsPreviewKeptWhileItsRevisionStays)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eRF")));
    const QVariantMap row = listedInvoice(QStringLiteral("eRF"), QStringLiteral("90030001"));
    ASSERT_FALSE(row.isEmpty());
    AutoPostingApp* app = openSingle(QStringLiteral("eRF"), row);
    // The lambda is called on the spot so that the search can return from inside the loop; null
    // means that no such choice was found.
    auto* goodsChoice = [&]() -> QRadioButton* {
        for (auto* r : app->findChildren<QRadioButton*>())
            if (r->text() == u"Robno")
                return r;
        return nullptr;
    }();
    ASSERT_TRUE(goodsChoice);
    ASSERT_TRUE(waitUntil([&] { return goodsChoice->isEnabled(); }));
    goodsChoice->setFocus();
    QTest::keyClick(goodsChoice, Qt::Key_Space);
    // Read straight after the key, so the choice must take effect within the key press and not on
    // a later turn of the event loop.
    ASSERT_EQ(app->singleApplication(), "R");
    QPushButton* propose = button(app, "Predloži knjiženje");
    QTest::keyClick(propose, Qt::Key_Space);
    // An error text ends the wait as well, so a failed preparation is reported at once and not
    // after the full 30 seconds. The next assertion then tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (app->isPreviewing() || !app->errorText().isEmpty()); }, 30000));
    ASSERT_TRUE(app->isPreviewing()) << app->errorText().toStdString();
    ASSERT_EQ(app->proposal().value("destination").toString(), "R");
    EXPECT_EQ(app->helpTopic().first, "eknjizenje.goods_links");
    AutoPostingStockPreview* goods = app->findChild<AutoPostingStockPreview*>();
    ASSERT_TRUE(goods);
    ASSERT_TRUE(waitUntil([&] { return goods->isVisible(); }));
    QPushButton* write = button(goods, "Upiši u Robno");
    ASSERT_TRUE(write) << "the window's goods preview writes to the goods application";
    EXPECT_FALSE(app->findChild<ZuvTable*>(QStringLiteral("autoPostingProposalTable"))->isVisible());
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(app, QStringLiteral("auto_posting_preview_goods"));

    // The window redrawn through a run keeps the same goods preview (and the operator's choices in it).
    const QPointer<AutoPostingStockPreview> first(goods);
    app->load(false);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));
    // Objects released with deleteLater() are destroyed when their DeferredDelete event is
    // delivered. Forcing that delivery makes a replaced preview disappear now, which turns the
    // guarded pointer null; without it an old preview awaiting deletion would still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first);
    // The guarded pointer shows that the old preview still exists, and this shows that the window
    // is still using that one and has not put another in front of it.
    EXPECT_EQ(app->findChild<AutoPostingStockPreview*>(), first.data());

    // Esc goes back to the document; choosing the application again drops the proposal.
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
    EXPECT_TRUE(propose->isVisible());
    // The radio button is already checked, so its value does not change here. Pressing it again
    // still has to count as a choice and clear the proposal.
    QTest::keyClick(goodsChoice, Qt::Key_Space);
    EXPECT_TRUE(app->proposal().isEmpty()) << "choosing the application drops the proposal";
}

TEST_F(AutoPostingGoodsPreview, AGoodsProposalFixedInThePreviewIsWrittenWithUpisiURobno)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eRF")));
    const QVariantMap row = listedInvoice(QStringLiteral("eRF"), QStringLiteral("90030001"));
    ASSERT_FALSE(row.isEmpty());
    AutoPostingApp* app = openSingle(QStringLiteral("eRF"), row);
    app->chooseApplication(QStringLiteral("R"));
    QPushButton* propose = button(app, "Predloži knjiženje");
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); }));
    QTest::keyClick(propose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (app->isPreviewing() || !app->errorText().isEmpty()); }, 30000));
    ASSERT_TRUE(app->isPreviewing()) << app->errorText().toStdString();
    AutoPostingStockPreview* goods = app->findChild<AutoPostingStockPreview*>();
    ASSERT_TRUE(goods);

    // Every item linked to an article of its rate (as the demo goods supplier links them), then
    // the check: the proposal can be written.
    const QStringList articles{QStringLiteral("1001"), QStringLiteral("1003"), QStringLiteral("1007")};
    // Items and articles are paired by position, the first item with 1001, the second with 1003
    // and the third with 1007. The order of the displayed rows therefore matters, and the sizes
    // are compared before indexing.
    const QList<QVariantMap> items = AutoPostingStockPreview::displayedRows(goods->proposal(), {});
    ASSERT_EQ(items.size(), articles.size());
    for (int i = 0; i < items.size(); ++i) {
        bool done = false;
        QString failure;
        // The link finishes later and reports through the two pointers, which point at locals of
        // this turn of the loop. Waiting for it before going on keeps them alive until the answer
        // is in and lets one link end before the next begins.
        link(goods, items[i], articles[i], &done, &failure);
        ASSERT_TRUE(waitUntil([&] { return done; })) << failure.toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    QTest::keyClick(button(goods, "Proveri izbor i obračun"), Qt::Key_Space);
    // Linking leaves the choices marked as changed until the check has taken them in. Waiting for
    // the busy flag alone could succeed before the check has begun.
    ASSERT_TRUE(waitUntil([&] { return !goods->isBusy() && !goods->choicesChanged(); }, 20000)) << goods->errorText().toStdString();
    QPushButton* write = button(goods, "Upiši u Robno");
    // The proposal's findings go into the message, because they are what tells why the write stays
    // disabled.
    ASSERT_TRUE(waitUntil([&] { return write->isEnabled(); }))
        << goods->errorText().toStdString() << goods->proposal().value("findings").toStringList().join(u';').toStdString();

    QSignalSpy navigation(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QTest::keyClick(write, Qt::Key_Space);
    QStringList reviews;
    const QString summary = writeThroughReviews(app, reviews);
    EXPECT_EQ(summary, "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0") << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(navigation.size(), 1) << "the written goods document opens in the goods window";
    ASSERT_TRUE(app->postedOrder());
    EXPECT_EQ(app->postedOrder()->value("vrsta").toString(), "KAL");
    EXPECT_FALSE(app->isVisible()) << "the window closes once its document is written";
}

} // namespace

namespace {

// The share is the width divided by 1250, kept between 0.75 and 1. So 1400 gives 1.12, cut to 1;
// 1000 gives 0.8; 600 gives 0.48, raised to 0.75. The lower limit is reached at 937.5.
TEST(AutoPostingProposalColumns, TheNineColumnsShareANarrowerTableDownToThreeQuarters)
{
    EXPECT_DOUBLE_EQ(AutoPostingFinancialProposalTable::columnScale(1400), 1.0);
    EXPECT_DOUBLE_EQ(AutoPostingFinancialProposalTable::columnScale(1250), 1.0);
    EXPECT_DOUBLE_EQ(AutoPostingFinancialProposalTable::columnScale(1000), 0.8);
    EXPECT_DOUBLE_EQ(AutoPostingFinancialProposalTable::columnScale(600), 0.75) << "narrower still, the table scrolls";
    // Zero is a case of its own: the plain limits would give 0.75, and the columns would start out
    // narrowed before the table has any width.
    EXPECT_DOUBLE_EQ(AutoPostingFinancialProposalTable::columnScale(0), 1.0) << "not laid out yet";
}

// A server of its own: the demo's invoice is still unposted.
class AutoPostingMissingAccounts : public AutoPostingPreview
{
};

// Accounts the workstation's copy of the chart lacks: the proposal names them, one button each;
// the button reads the chart again and prepares anew, and the proposal can then be written.
TEST_F(AutoPostingMissingAccounts, MissingAccountsGetAButtonEachThatPreparesAgainWithTheChartReadAgain)
{
    // The operator keeps every right but adding to the chart of accounts.
    {
        // Opened in a block of its own so that the connection is closed again before the session
        // and the local database below are set up.
        sql::Database central(s_server->centralDatabase());
        const QList<QStringList> stored = central.query(
            QStringLiteral("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
            {ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
        ASSERT_EQ(stored.size(), 1);
        // QJsonObject hands out copies, so a change in the inner object does not reach the outer
        // one. The three levels are therefore taken out one by one and put back from the inside
        // out: chart into lists, lists into rights. The other rights are carried over unchanged.
        QJsonObject rights = QJsonDocument::fromJson(stored[0][0].toUtf8()).object();
        QJsonObject lists = rights.value(QStringLiteral("sif_prava")).toObject();
        QJsonObject chart = lists.value(QStringLiteral("s_kp")).toObject();
        chart.insert(QStringLiteral("add"), false);
        lists.insert(QStringLiteral("s_kp"), chart);
        rights.insert(QStringLiteral("sif_prava"), lists);
        central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                        {QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact)), ZuvServerProcess::demoUserId(),
                         ZuvServerProcess::demoFirmId()});
    }
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    const QVariantMap row = listedInvoice(QStringLiteral("eF"), QStringLiteral("90030001"));
    ASSERT_FALSE(row.isEmpty());
    // The workstation's chart, then two of the schema's accounts gone from it (not from the firm's).
    SifarnikRepository(s).syncTable(QStringLiteral("s_kp"), true).waitForFinished();
    // The work is queued on the local database and result() blocks until it is done, so nothing
    // below runs against the full chart. The row count comes back as the result.
    const int removed = LocalDb::instance()
                            .run([](sql::Database& db) {
                                return db.execute(QStringLiteral("DELETE FROM s_kp WHERE SIFRA IN (?, ?)"),
                                                  {QStringLiteral("2700"), QStringLiteral("4350")});
                            })
                            .result();
    // Two deleted rows prove that both accounts were in the copy beforehand. With fewer, the test
    // could pass for an account that had been missing all along.
    ASSERT_EQ(removed, 2);
    SifarnikRepository::resetRam();
    // Declared before the scope guard that uses it. Locals are destroyed in reverse order, so the
    // guard runs while the repository still exists, also when an ASSERT leaves the test early.
    const AutoPostingRepository repository(s, QStringLiteral("SEF"));
    repository.refreshMetadata();
    // Whatever this test leaves, the next ones read the chart afresh.
    const auto refresh = qScopeGuard([&] { repository.refreshDictionaries(); });

    // Even a table as wide as the whole window would get 1100 / 1250 = 0.88 of the column widths,
    // so the nine columns have to shrink here to be seen together.
    m_window->resize(1100, 650);
    AutoPostingApp* app = openSingle(QStringLiteral("eF"), row);
    QPushButton* propose = button(app, "Predloži knjiženje");
    ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); })) << app->errorText().toStdString();
    propose->setFocus();
    QTest::keyClick(propose, Qt::Key_Space);
    // The check names both; the operator may not add accounts and goes on without them.
    QDialog* missing = nullptr;
    // The dialog is looked for among all widgets of the application, as it need not be a child of
    // the posting window. The condition stores what it finds in the outer pointer, which stays
    // null until the dialog is visible.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == u"autoPostingDictionaryDialog")
                missing = d;
        return missing != nullptr;
    })) << app->errorText().toStdString();
    EXPECT_EQ(missing->windowTitle(), "Dodavanje konta iz šema knjiženja");
    QPushButton* without = nullptr;
    for (auto* b : missing->findChildren<QPushButton*>())
        if (b->text() == u"Nastavi bez dodavanja")
            without = b;
    ASSERT_TRUE(without) << "no right to add accounts";
    ASSERT_TRUE(waitUntil([&] { return without->isEnabled() && without->isVisible(); }));
    QTest::keyClick(without, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->isPreviewing() && !app->isBusy(); }, 30000)) << app->errorText().toStdString();

    auto* accounts = app->findChild<QWidget*>(QStringLiteral("autoPostingMissingAccounts"));
    ASSERT_TRUE(accounts);
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    // Looked up anew on each try, because the buttons are created from the proposal and may come
    // after the preview itself. The message lists the accounts the proposal did name.
    ASSERT_TRUE(waitUntil([&] {
        first = button(app, "Dodaj konto 2700 u kontni plan");
        second = button(app, "Dodaj konto 4350 u kontni plan");
        return first && second;
    })) << app->proposal().value("missing_accounts").toStringList().join(u',').toStdString();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_LT(first->x(), second->x()) << "in the proposal's order, side by side while they fit";
    EXPECT_EQ(first->y(), second->y());
    // Narrower than two buttons, they wrap onto a second line.
    EXPECT_GE(accounts->layout()->heightForWidth(first->width() + 10), first->height() + second->height());
    const QString findings = app->findChild<QLabel*>(QStringLiteral("autoPostingPreviewFindings"))->text();
    EXPECT_TRUE(findings.contains(QStringLiteral("Konto ne postoji u lokalnom šifarniku: 2700"))) << findings.toStdString();
    EXPECT_FALSE(button(app, "Upiši u finansijsko")->isEnabled()) << "the findings say why it cannot be written";

    // All nine columns in the table's width, "PDV izvora" last and whole.
    auto* table = app->findChild<ZuvTable*>(QStringLiteral("autoPostingProposalTable"));
    // The columns and the viewport get their sizes on later layout turns; a cell rectangle read
    // before that would say nothing about what is seen.
    ASSERT_TRUE(waitUntil([&] { return table->gridColumnCount() == 9 && table->viewport()->width() > 0; }));
    // The last column's right edge within the viewport means that the table shows all its columns
    // without scrolling sideways.
    ASSERT_TRUE(waitUntil([&] { return table->cellRect(0, 8).right() <= table->viewport()->width(); }))
        << table->cellRect(0, 8).right() << " > " << table->viewport()->width();
    EXPECT_EQ(table->config().columns[8].title, "PDV izvora");
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(app, QStringLiteral("auto_posting_preview_missing_accounts"));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Space);
    // The prefix ends in a space and names no account, so the wait is over when neither account
    // has a button left. One press is enough for both, because the whole chart is read again.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !button(app, "Dodaj konto "); }, 30000))
        << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->isPreviewing());
    EXPECT_TRUE(app->proposal().value("missing_accounts").toList().isEmpty());
    EXPECT_FALSE(accounts->isVisible());
    EXPECT_TRUE(button(app, "Upiši u finansijsko")->isEnabled()) << "the accounts are there again";
}

class AutoPostingDialogPreview : public AutoPostingPreview
{
protected:
    static constexpr const char* kLetters = "eF";
    // The posting dialog of the received invoice 90030001 over the window, once its rules are in
    // and "Predloži knjiženje" can be pressed; `posted` receives the dialog's answer.
    void openInvoicesPosting(std::optional<bool>& posted, AutoPostingApp*& app, QWidget* context = nullptr)
    {
        const QString letters = QString::fromLatin1(kLetters);
        const QVariantMap row = listedInvoice(letters, QStringLiteral("90030001"));
        ASSERT_FALSE(row.isEmpty());
        std::optional<EracRow> invoice;
        for (const EracRow& r : ZUV_WAIT(test::receivedInvoices(session(letters))))
            if (r.invoiceId == u"90030001")
                invoice = r;
        ASSERT_TRUE(invoice);
        // The coroutine outlives this statement, so the lambda captures nothing: captures would
        // die with the temporary lambda, while parameters are copied into the coroutine's frame.
        // The answer is written through a pointer to the caller's local, which is why the tests
        // wait for the answer before that local goes out of scope.
        [](QWidget* context, QVariantMap document, AppSession s, EracRow record, std::optional<bool>* answer) -> QCoro::Task<void> {
            // Lives in the coroutine's frame, and so until the dialog has answered.
            const EracRepository repository(s);
            *answer = co_await showDocumentPosting(context, document, {}, s, QStringLiteral("SEF"), record, repository);
        }(context ? context : m_window.get(), row, session(letters), *invoice, &posted);
        // Control is back here as soon as the coroutine suspends with the dialog open, so its page
        // is found by object name. The pointer is the caller's own and has to be null on entry, as
        // it is in the tests below.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"autoPostingSingleDocument" && w->isVisible())
                    app = qobject_cast<AutoPostingApp*>(w);
            return app && app->loadCount() > 0 && !app->isBusy();
        }));
        QPushButton* propose = button(app, "Predloži knjiženje");
        ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); })) << app->singleDocument()->localProblem.toStdString();
    }
};

TEST_F(AutoPostingDialogPreview, AnInvoicesPostingDialogGrowsForThePreviewAndEscLeavesThePreviewFirst)
{
    const auto closeLocal = openLocalDatabase(session(kLetters));
    // Has no value while the dialog is open and gets one when it closes: false when nothing was
    // written. That lets the test tell Esc leaving the preview from Esc closing the dialog.
    std::optional<bool> posted;
    AutoPostingApp* app = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInvoicesPosting(posted, app));
    QPushButton* propose = button(app, "Predloži knjiženje");
    const int panelWidth = app->width();
    QTest::keyClick(propose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (app->isPreviewing() || !app->errorText().isEmpty()); }, 30000));
    ASSERT_TRUE(app->isPreviewing()) << app->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return app->width() > panelWidth && app->height() >= 400; }))
        << "the dialog grows for the preview (within the screen): " << app->width() << "×" << app->height();
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(app->window(), QStringLiteral("auto_posting_preview_dialog"));
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
    EXPECT_FALSE(posted.has_value()) << "Esc in the preview leaves the preview, not the dialog";
    // The minimum width must come down again after the preview, or the dialog could not return to
    // the panel's size.
    EXPECT_LE(app->minimumWidth(), panelWidth);
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
    EXPECT_FALSE(*posted);
}

// In a window lower than the preview asks (a desktop's inner window on a laptop), the grown dialog
// keeps inside that window: its bottom edge and its buttons are not cut off.
TEST_F(AutoPostingDialogPreview, InALowWindowThePreviewDialogStaysInsideIt)
{
    m_window->resize(1160, 480);
    ASSERT_TRUE(waitUntil([&] { return m_window->height() == 480; }));
    const auto closeLocal = openLocalDatabase(session(kLetters));
    std::optional<bool> posted;
    AutoPostingApp* app = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInvoicesPosting(posted, app));
    QPushButton* propose = button(app, "Predloži knjiženje");
    QTest::keyClick(propose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (app->isPreviewing() || !app->errorText().isEmpty()); }, 30000));
    ASSERT_TRUE(app->isPreviewing()) << app->errorText().toStdString();
    // The page's parent is taken as the dialog's box. Checking the page against it, and it against
    // the window, catches both a page cut by its box and a box cut by the window.
    QWidget* holder = app->parentWidget();
    ASSERT_NE(holder, nullptr);
    // The posting page whole inside its dialog's box, and that box inside the window.
    const auto inside = [&] {
        // Computed inside the lambda so that each look of the wait measures the current geometry.
        // mapTo() requires the window to be an ancestor, so the dialog has to be a child of the
        // window and not a top-level one of its own.
        const QRect page(app->mapTo(m_window.get(), QPoint(0, 0)), app->size());
        const QRect box(holder->mapTo(m_window.get(), QPoint(0, 0)), holder->size());
        return box.contains(page) && m_window->rect().contains(box);
    };
    EXPECT_TRUE(waitUntil(inside)) << "the page " << app->width() << "x" << app->height() << " in its box " << holder->width() << "x"
                                   << holder->height() << " in " << m_window->width() << "x" << m_window->height();
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_preview_dialog_low_window"));
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
    QTest::keyClick(app, Qt::Key_Escape);
    // The coroutine writes its answer into a local of this test, so the test must not end before
    // the answer is there.
    ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
}

// Opened from a desktop's inner window on a laptop's 1366 x 768, the posting dialog stands over
// that window: inside it while it fits, and centred on it where the desktop shares one dialog
// layer with its windows and the window stands off the desktop's middle.
TEST_F(AutoPostingDialogPreview, FromAnInnerWindowThePostingDialogStaysOverThatWindow)
{
    // The first window covers x 260 to 1260 and leaves room for the dialog. The second is 740 wide
    // with its middle at x 970, well right of the desktop's own middle at 683, so centring on the
    // wrong one is easy to tell.
    const struct
    {
        const char* name;
        QRect window;
        bool sharedLayer; // the desktop's dialog layer, not the window's own
    } cases[] = {{"own layer", QRect(260, 110, 1000, 600), false}, {"shared layer, at the right", QRect(600, 60, 740, 680), true}};
    m_window->resize(1366, 768);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 1366 && m_window->height() == 768; }));
    const auto closeLocal = openLocalDatabase(session(kLetters));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* inner = new QWidget(m_window.get());
        inner->setGeometry(c.window);
        inner->show();
        // A child of the inner window, so the scope and the bounds callback that captured the
        // window's pointer go away together with it.
        auto* scope = new ZuvWorkspaceScope(inner);
        scope->windowId = QStringLiteral("erac");
        if (c.sharedLayer)
            scope->navigator = m_window.get();
        scope->setWindowActive(true);
        // Worked out at each call from the window's current size, in the same view coordinates
        // whatever its position on the desktop.
        scope->bounds = [inner]() -> std::optional<QRectF> {
            return ZuvMonitorGeometry::toView(inner, QRectF(QPointF(0, 0), QSizeF(inner->size())));
        };
        auto* opener = new QPushButton(QStringLiteral("Knjiženje"), inner);
        opener->show();
        // The opener has the focus and is also passed as the dialog's context, as when an operator
        // presses a button inside that window.
        opener->setFocus();
        std::optional<bool> posted;
        AutoPostingApp* app = nullptr;
        ASSERT_NO_FATAL_FAILURE(openInvoicesPosting(posted, app, opener));
        QWidget* holder = app->parentWidget();
        ASSERT_NE(holder, nullptr);
        const auto box = [&] { return QRect(holder->mapTo(m_window.get(), QPoint(0, 0)), holder->size()); };
        const auto overIt = [&] {
            const QRect page(app->mapTo(m_window.get(), QPoint(0, 0)), app->size());
            if (!box().contains(page))
                return false;
            // A box that fits in both directions has to lie wholly inside the window. A larger one
            // cannot, so it is judged by its centre.
            if (box().width() <= c.window.width() && box().height() <= c.window.height())
                return c.window.contains(box());
            // The horizontal and vertical distances are added: 2 and 2 pass, 3 and 2 do not. The
            // small allowance takes up the rounding of centres when widths or heights are odd.
            return (box().center() - c.window.center()).manhattanLength() <= 4;
        };
        const auto where = [&] {
            return QStringLiteral("the box at %1,%2 %3x%4 over the window at %5,%6 %7x%8")
                .arg(box().x()).arg(box().y()).arg(box().width()).arg(box().height())
                .arg(c.window.x()).arg(c.window.y()).arg(c.window.width()).arg(c.window.height()).toStdString();
        };
        EXPECT_TRUE(waitUntil(overIt)) << where();
        QPushButton* propose = button(app, "Predloži knjiženje");
        QTest::keyClick(propose, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (app->isPreviewing() || !app->errorText().isEmpty()); }, 30000));
        ASSERT_TRUE(app->isPreviewing()) << app->errorText().toStdString();
        // Measured a second time because the dialog grows for the preview, and a place that suited
        // the panel need not suit the larger box.
        EXPECT_TRUE(waitUntil(overIt)) << where();
        QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
        test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_preview_dialog_inner_window_%1").arg(c.sharedLayer ? 2 : 1));
        QTest::keyClick(app, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !app->isPreviewing(); }));
        QTest::keyClick(app, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
        // Deleted after the dialog has answered, as the opener inside it is the dialog's context.
        // Without this the first case's window would still stand on the desktop during the second.
        delete inner;
        test::settle();
    }
}

} // namespace

// The supplier's credit note: its schema copies the invoice's entries, yet the preview shows, and
// the ledger gets, the supplier debited and the cost and input VAT credited, so the supplier's card
// goes down by the note.
TEST_F(AutoPostingPreview, ACreditNoteIsProposedAndWrittenOnTheSidesOppositeToAnInvoice)
{
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = proposedByKeys(QStringLiteral("90030003"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->proposal().value("document").toMap().value("code").toString(), "381");
    auto* table = app->findChild<ZuvTable*>(QStringLiteral("autoPostingProposalTable"));
    ASSERT_TRUE(table);
    QStringList shown;
    // Joined as account, debit and credit, so that one comparison covers the values, their sides
    // and the order of the rows.
    for (int i = 0; i < table->displayedCount(); ++i)
        shown << table->cellText(i, 0) + u'|' + table->cellText(i, 2) + u'|' + table->cellText(i, 3);
    // The credits of 250,00 and 50,00 equal the debit of 300,00, so the entry balances. The side
    // without an amount reads 0,00 and is not left empty.
    EXPECT_EQ(shown, (QStringList{"5400|0,00|250,00", "2700|0,00|50,00", "4350|300,00|0,00"})) << "account | Duguje | Potražuje";

    QPushButton* write = button(app, "Upiši u finansijsko");
    ASSERT_TRUE(write);
    ASSERT_TRUE(waitUntil([&] { return write->isEnabled(); })) << "the proposal can be posted";
    write->setFocus();
    QTest::keyClick(write, Qt::Key_Space);
    QStringList reviews;
    EXPECT_EQ(writeThroughReviews(app, reviews), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0") << app->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));

    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Read from the firm's own database file and not through the window, so it shows what was
    // really stored. The rows must match the preview in order and side, here as plain text with a
    // decimal point.
    EXPECT_EQ(year.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE izvor = 'SEF:90030003' ORDER BY rbr")),
              (QList<QStringList>{{"5400", "0.00", "250.00"}, {"2700", "0.00", "50.00"}, {"4350", "300.00", "0.00"}}));
    const AutoPostingRepository repo(s, QStringLiteral("SEF"));
    // The write is taken back so that later tests on the same server do not find this document
    // posted. The batch and revision from the preview go back into the apply call, tying it to
    // exactly the batch that was previewed.
    const ZuvRecord undo = ZUV_WAIT(repo.call(QStringLiteral("undo/preview")));
    ZUV_WAIT(repo.call(QStringLiteral("undo/apply"),
                             apMap({{"batch_id", apGet(undo, u"batch_id")}, {"revision", apGet(undo, u"revision")}, {"confirmed", true}})));
}

// In a window 640 logical pixels wide, from the start or narrowed while the dialog is open, the one
// document's page stands whole inside its dialog's box and the box inside the window; the
// document's lines show their whole text and the panel's buttons stand whole on the page.
TEST_F(AutoPostingDialogPreview, At640PxTheOneDocumentPageStandsWholeInItsBox)
{
  // Starting narrow tests the first layout and narrowing later tests the new layout of a dialog
  // already open; the expectations afterwards are the same for both.
  for (const bool narrowedLater : {false, true}) {
    SCOPED_TRACE(narrowedLater ? "narrowed while open" : "640 from the start");
    m_window->resize(narrowedLater ? 1300 : 640, 600);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == (narrowedLater ? 1300 : 640); }));
    const auto closeLocal = openLocalDatabase(session(kLetters));
    std::optional<bool> posted;
    AutoPostingApp* app = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInvoicesPosting(posted, app));
    if (narrowedLater) {
        m_window->resize(640, 600);
        ASSERT_TRUE(waitUntil([&] { return m_window->width() == 640; }));
    }
    QWidget* holder = app->parentWidget();
    ASSERT_NE(holder, nullptr);
    const auto rectIn = [&](const QWidget* w) { return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()); };
    const auto inside = [&] {
        return rectIn(holder).contains(rectIn(app)) && m_window->rect().contains(rectIn(holder));
    };
    EXPECT_TRUE(waitUntil(inside)) << "the page " << app->width() << "x" << app->height() << " in its box " << holder->width() << "x"
                                   << holder->height() << " in " << m_window->width() << "x" << m_window->height();
    for (const char* name : {"autoPostingDocumentLine", "autoPostingOrderLine"}) {
        auto* line = app->findChild<QLabel*>(QLatin1String(name));
        ASSERT_TRUE(line);
        EXPECT_TRUE(app->rect().contains(QRect(line->mapTo(app, QPoint(0, 0)), line->size()))) << name;
        // A wrapped label's height depends on the width it was given, so it is asked for that
        // width; an unwrapped one needs the height of its size hint.
        const int needed = line->wordWrap() ? line->heightForWidth(line->width()) : line->sizeHint().height();
        EXPECT_GE(line->height(), needed) << name;
        // Width is compared for an unwrapped line alone, since a wrapped one may well be narrower
        // than its hint and still show its whole text on more lines.
        if (!line->wordWrap())
            EXPECT_GE(line->width(), line->sizeHint().width()) << name << " is cut";
    }
    // The lookup skips hidden buttons, so a button dropped from the narrow layout fails here as
    // surely as one that sticks out of the page.
    for (const char* text : {"Proknjiži dokument", "Predloži knjiženje", "Postavke knjiženja", "Izlaz"}) {
        QPushButton* b = button(app, text);
        ASSERT_TRUE(b) << text;
        EXPECT_TRUE(app->rect().contains(QRect(b->mapTo(app, QPoint(0, 0)), b->size()))) << text;
    }
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(m_window.get(), narrowedLater ? QStringLiteral("auto_posting_single_document_narrowed_640")
                                                       : QStringLiteral("auto_posting_single_document_640"));
    // One Esc closes the dialog, as no proposal was prepared and there is no preview to leave
    // first.
    QTest::keyClick(app, Qt::Key_Escape);
    // The answer's variable belongs to this turn of the loop, so the dialog must have written to
    // it before the turn ends.
    ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
  }
}


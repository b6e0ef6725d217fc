// "Eksterni operateri i pristupi" by keys against zuv_server: the owner sees his firm's operators,
// offers his firm to the second user's main operator, who accepts it in his own dialog; the owner
// sets the link's rights and ends it from its details, and the history shows the end.

#include "admin/company/external_links_dialog.h"
#include "admin/console/supervisor_help_test_support.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include "platform/app_error.h"

#include "appserver/demo/demo_data.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_wait.h"
#include "testing/zuv_wait_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QTabWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// Drives the external links dialog with simulated keys inside one plain window, against the server
// behind s_server. A test starts with open(), which ends the dialog before it and waits for the
// new one's first load; the key helpers then move the focus, press and type, and the test reads
// the outcome from the dialog's getters, its grids or the server. Helpers that use ASSERT must
// return void, so they hand results out through pointers, and callers wrap them in
// ASSERT_NO_FATAL_FAILURE to stop when one fails. m_running keeps the dialog's coroutine, whose
// result tells whether anything was changed.
class ExternalLinks : public ZuvServerSuite
{
protected:
    // The window is shown before a dialog opens in it, because a widget in a hidden window is
    // never visible and cannot take the focus, and the helpers wait for both.
    void SetUp() override
    {
        m_window.resize(1200, 1000);
        m_window.show();
    }
    void TearDown() override
    {
        // A test that stops early at an ASSERT leaves its dialogs open, so each surface still
        // standing on the window is finished here.
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        // Lets the events queued by the closing run while m_window and m_running still exist; both
        // are destroyed only after TearDown.
        QCoreApplication::processEvents();
    }
    // Logs in as one of the partner's operators with the user name and password read from the demo
    // text file in the server's data directory. The operator id goes into the pattern unescaped,
    // so it must be plain digits such as "00". When no line matches, both captures are empty and
    // the login is tried with empty strings.
    static QString partnerLogin(const QString& operId)
    {
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        const auto m = QRegularExpression(QStringLiteral("spoljni ") + operId + QStringLiteral(": korisničko ime (\\S+), lozinka (\\S+)"))
                           .match(QString::fromUtf8(demo.readAll()));
        return server::test::login(s_server->url(), m.captured(1), m.captured(2), operId);
    }
    // The dialog comes back only after its first load has ended. The waits are EXPECTs because a
    // function that returns a value cannot use ASSERT, so after a timeout the result can be null
    // and the caller has to check it.
    ExternalLinksDialog* open(const QString& token, const QString& userId, const QString& operId)
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        // The old dialog must be gone before the new one is made: the search below goes by type
        // alone and would otherwise find the old one, whose loads() is already above zero.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<ExternalLinksDialog*>() == nullptr; }, 5000));
        // The task starts running at once and is kept, since its result is read at the end of a
        // test. Emplacing drops the task of the dialog before it.
        m_running.emplace(showExternalLinksDialog(&m_window, s_server->url(), token, userId, operId));
        ExternalLinksDialog* d = nullptr;
        // A failed load counts in loads() too, so a dialog returned here may carry an error
        // instead of data; that is why later checks print error().
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = m_window.findChild<ExternalLinksDialog*>()) && d->loads() > 0 && !d->busy(); }, 20000));
        return d;
    }
    // Presses a button found by its object name as a keyboard user would. A disabled or hidden
    // button does not get the focus, so the wait fails the test before any key is sent to it.
    static void press(QWidget* in, const char* name)
    {
        auto* b = in->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
        QTest::keyClick(b, Qt::Key_Return);
    }
    // Several dialogs can share an object name, for instance a closed one not yet destroyed beside
    // its successor, so the first one on screen is taken; null when none is.
    ZuvConfirmDialog* visible(const char* name)
    {
        for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>(QString::fromLatin1(name)))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // The confirmation on top answered "Potvrdi" by keys.
    void answerYes()
    {
        ZuvConfirmDialog* q = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (q = visible("externalQuestion")) != nullptr; }, 10000));
        // The answer may delete the question, so it is watched through a QPointer. Gone and hidden
        // both count as closed, and waiting for that keeps a following search by the same name
        // from finding this question again.
        const QPointer<ZuvConfirmDialog> asked(q);
        ASSERT_NO_FATAL_FAILURE(pressText(q, "Potvrdi"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked || !asked->isVisible(); }, 10000));
    }
    // Finds the button by its exact caption, for dialogs whose buttons are known here only by
    // their text. Hidden buttons with the same caption are passed over.
    static void pressText(QWidget* in, const QString& text)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>()) {
            if (b->text() == text && b->isVisible()) {
                b->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
                QTest::keyClick(b, Qt::Key_Return);
                // Leaves at once, because the key press may have destroyed the dialog and with it
                // the buttons still in the list.
                return;
            }
        }
        FAIL() << text.toStdString();
    }
    // The named inner dialog once it shows, with the texts of its buttons.
    ZuvConfirmDialog* shown(const char* name, QStringList* buttons = nullptr)
    {
        ZuvConfirmDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = visible(name)) != nullptr; }, 10000)) << name;
        if (d && buttons) {
            // Cleared first, so one list can serve several calls and holds only the captions of
            // the latest dialog, in the order of its actions.
            buttons->clear();
            for (QAbstractButton* b : d->actions())
                buttons->append(b->text());
        }
        return d;
    }
    static QString textOf(ZuvConfirmDialog* d)
    {
        // Joins the texts of all labels with line breaks. An expected text containing a line break
        // can therefore match inside one label or across the border between two.
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            texts.append(l->text());
        return texts.join(u'\n');
    }
    // Enter on a row of a tab's grid, the row reached by Home and Down.
    static void enterRow(ExternalLinksDialog* d, const char* grid, int row)
    {
        ZuvTable* t = nullptr;
        // On a failure in focusRow the pointer stays null, so the macro has to leave this function
        // before the key is sent.
        ASSERT_NO_FATAL_FAILURE(focusRow(d, grid, row, &t));
        QTest::keyClick(t, Qt::Key_Return);
    }
    static void focusRow(ExternalLinksDialog* d, const char* grid, int row, ZuvTable** out)
    {
        auto* t = d->findChild<ZuvTable*>(QString::fromLatin1(grid));
        ASSERT_NE(t, nullptr);
        auto* tabs = d->findChild<QTabWidget*>("externalTabs");
        // Brings forward the page that holds the grid, as a grid on a hidden page cannot take the
        // focus.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(t) || tabs->widget(i) == t)
                tabs->setCurrentIndex(i);
        t->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->hasFocus(); }, 5000));
        // Home gives a known starting row wherever the selection stood; row 2 is then Home, Down,
        // Down. The selected index is checked afterwards, so a key that did not move the selection
        // fails here and not in the action that follows.
        QTest::keyClick(t, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(t, Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->selectedIndex() == row; }, 5000)) << t->selectedIndex();
        *out = t;
    }
    static void type(QWidget* in, const char* name, const QString& text)
    {
        auto* f = in->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(f, nullptr) << name;
        f->setFocus();
        // Selecting everything makes the typed text replace the old one: "0" typed over a refused
        // "a" leaves "0", not "a0".
        f->selectAll();
        QTest::keyClicks(f, text);
    }
    // Gives the first displayed row whose cell begins with the text, or -1 when there is none,
    // which callers must rule out before using it as a row. Only the beginning is compared, so a
    // cell may carry more after an id.
    static int rowOf(const ZuvTable* t, int column, const QString& text)
    {
        for (int r = 0; r < t->displayedCount(); ++r) {
            if (t->cellText(r, column).startsWith(text))
                return r;
        }
        return -1;
    }

    QWidget m_window;
    // Declared after m_window and therefore destroyed before it. It is empty until a test opens a
    // dialog.
    std::optional<QCoro::Task<bool>> m_running;
};

TEST(ExternalLinksTexts, IdsDatesLabelsAndTheAuditText)
{
    // Blanks around the digits are dropped and zeros are added in front up to the width: " 1 " at
    // width 2 becomes "01".
    EXPECT_EQ(externalId(" 1 ", 2), "01");
    EXPECT_EQ(externalId("7", 5), "00007");
    // Four refusals: nothing entered, a letter among the digits, three digits where two fit, and a
    // sign, which is no digit.
    for (const char* wrong : {"", "1a", "123", "-1"})
        EXPECT_THROW(externalId(QString::fromLatin1(wrong), 2), AppError) << wrong;
    try {
        externalId("x", 5);
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Unesite ispravne ID oznake.");
    }
    // With nextDay the result is the midnight after the day entered, so 29.02.2024 gives 1 March,
    // and a range that ends before that moment still holds all of the 29th.
    EXPECT_EQ(externalDate("29.02.2024", true), "2024-03-01T00:00:00.000") << "the exclusive end of a leap day";
    // Day and month may be a single digit and blanks around the date are ignored.
    EXPECT_EQ(externalDate(" 1.3.2026", false), "2026-03-01T00:00:00.000");
    // The first text lacks a year and fails on its form; the second has the right form but names a
    // day that February does not have. Each has its own message.
    const std::pair<const char*, const char*> refused[] = {{"1.3", "Datum unesite kao dd.mm.gggg."}, {"31.02.2026", "Neispravan datum."}};
    for (const auto& [text, message] : refused) {
        try {
            externalDate(QString::fromLatin1(text), false);
            // Reached only when the date was accepted. It does not end the test, so the other text
            // is still tried.
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message)) << text;
        }
    }
    EXPECT_EQ(externalStateText("PENDING"), "Na čekanju");
    EXPECT_EQ(externalStateText("REVOKED"), "Veza raskinuta");
    EXPECT_EQ(externalStateText("external"), "Eksterni");
    // A code without a translation passes through unchanged, so a new one still shows as something
    // the user can report.
    EXPECT_EQ(externalStateText("NEW_KIND"), "NEW_KIND");
    // Each member takes another path through the formatting: a plain string, a number shown as
    // "Da", a JSON object packed into a string, a list joined with commas, an empty string and a
    // null that both become a dash. The year in "baza_2026" moves into its label, and an unknown
    // key is its own label with the underscore turned into a blank.
    const QJsonObject rights{{"apl", "RF"}, {"readonly", 1}, {"sif_prava", R"({"s_pp":{"active":true,"add":false}})"},
                             {"baza_2026", QJsonArray{"01", "02"}}, {"komer", ""}, {"neznano_polje", QJsonValue::Null}};
    // The lines follow the sorted keys, since QJsonObject keeps its members in key order and not
    // in the order written above.
    EXPECT_EQ(externalAuditText(rights).toStdString(), "Aplikacije: RF\nGodina 2026: 01, 02\nKomercijalista: —\nneznano polje: —\nSamo pregled: Da\n"
                                         "Prava šifarnika i poslovni obuhvat:   Partneri:     Aktivan: Da\n    Dodavanje: Ne")
        << "a nested object begins on its parent's line, its further members below with the deeper indent";
}

TEST_F(ExternalLinks, AnOfferIsSentAcceptedByItsOperatorAndTheLinkEnded)
{
    const QString partner = QString::fromLatin1(appserver::kDemoPartnerUserId);
    ExternalLinksDialog* owner = open(login(), ZuvServerProcess::demoUserId(), "00");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->findChild<QLabel*>("externalLoggedIn")->text(),
              "Prijavljeni operater: " + ZuvServerProcess::demoUserId() + ":00. Veze raskida supervizor vlasnika firme.");
    auto* firm = owner->findChild<QComboBox*>("externalOfferFirm");
    ASSERT_GE(firm->count(), 1) << owner->error().toStdString();
    EXPECT_TRUE(firm->itemText(0).startsWith(ZuvServerProcess::demoFirmId() + " — "));
    // Nobody has chosen a firm yet: the load itself selects the first one, and an offer can be
    // sent without touching the choice.
    EXPECT_EQ(owner->selectedFirm(), ZuvServerProcess::demoFirmId());
    // The offer row's three fields each stand under a label that shows whatever the field holds.
    const std::pair<const char*, const char*> captions[] = {
        {"externalOfferFirm", "Firma čiji ste vlasnik"}, {"externalOfferUser", "ID korisnika"}, {"externalOfferOper", "ID operatera"}};
    for (const auto& [name, text] : captions) {
        QWidget* field = owner->findChild<QWidget*>(QString::fromLatin1(name));
        QLabel* caption = owner->findChild<QLabel*>(QString::fromLatin1(name) + "Label");
        ASSERT_NE(caption, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return caption->isVisible() && caption->height() > 0; }, 5000)) << name;
        EXPECT_EQ(caption->text(), QString::fromUtf8(text));
        // The caption must be as wide as its text asks, end above the top of its field and share
        // its left edge. All points are mapped into the dialog first, because positions relative
        // to different parents cannot be compared.
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << name;
        EXPECT_LE(caption->mapTo(owner, QPoint(0, caption->height())).y(), field->mapTo(owner, QPoint()).y()) << name;
        EXPECT_EQ(caption->mapTo(owner, QPoint()).x(), field->mapTo(owner, QPoint()).x()) << name;
    }
    auto* tabs = owner->findChild<QTabWidget*>("externalTabs");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Operateri firme");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // A regular operator of the firm: managed elsewhere.
    const QList<QJsonObject> operators = owner->firmOperators();
    // Row 0 is read and entered next, so an empty list has to stop the test here.
    ASSERT_FALSE(operators.isEmpty());
    EXPECT_EQ(owner->findChild<ZuvTable*>("externalFirmOperators")->cellText(0, 3), "Redovni");
    ASSERT_NO_FATAL_FAILURE(enterRow(owner, "externalFirmOperators", 0));
    ZuvConfirmDialog* regular = shown("externalRegularOperator");
    ASSERT_NE(regular, nullptr);
    EXPECT_TRUE(textOf(regular).contains("\nRedovnim operaterima upravlja se kroz postojeću opciju Supervizor.")) << textOf(regular).toStdString();
    ASSERT_NO_FATAL_FAILURE(pressText(regular, "Zatvori"));

    // Letters are no id: nothing is sent.
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalOfferUser", partner));
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalOfferOper", "a"));
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalOfferSend"));
    // busy() is false before the action starts as well as after it ends, so only the error text
    // shows that the press has been dealt with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && !owner->error().isEmpty(); }, 20000));
    EXPECT_EQ(owner->error(), "Unesite ispravne ID oznake.");
    // "0" is the partner's main operator 00.
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalOfferOper", "0"));
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalOfferSend"));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && !owner->info().isEmpty(); }, 20000)) << owner->error().toStdString();
    EXPECT_EQ(owner->info(), "Ponuda je poslata. Čeka se prihvatanje eksternog operatera.");
    EXPECT_TRUE(owner->changed());
    auto* offers = owner->findChild<ZuvTable*>("externalOffers");
    // Column 2 holds the id of the user the offer goes to.
    const int sent = rowOf(offers, 2, partner);
    ASSERT_GE(sent, 0);
    EXPECT_EQ(offers->cellText(sent, 3), "00");
    EXPECT_EQ(offers->cellText(sent, 4), "Na čekanju");
    // The grid's row number is used as an index into offers(), which relies on the grid showing
    // the list in its own order.
    const QJsonObject offer = owner->offers().value(sent);
    EXPECT_TRUE(owner->canWithdraw(offer)) << "the owner's own offer can only be withdrawn";
    EXPECT_FALSE(owner->canDecide(offer));

    // The partner's main operator takes it.
    ExternalLinksDialog* addressed = open(partnerLogin("00"), partner, "00");
    const int mine = rowOf(addressed->findChild<ZuvTable*>("externalOffers"), 2, partner);
    ASSERT_GE(mine, 0);
    const QJsonObject incoming = addressed->offers().value(mine);
    EXPECT_TRUE(addressed->canDecide(incoming));
    EXPECT_FALSE(addressed->canWithdraw(incoming));
    // By the offer's row menu: its three entries stand ahead of the grid's own, which a view
    // leaves off.
    ZuvTable* offerGrid = nullptr;
    ASSERT_NO_FATAL_FAILURE(focusRow(addressed, "externalOffers", mine, &offerGrid));
    // The click goes to the viewport because the cell's rectangle is used in the viewport's
    // coordinates.
    QTest::mouseClick(offerGrid->viewport(), Qt::RightButton, {}, offerGrid->cellRect(mine, 1).center());
    ZuvTableMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }, 5000));
    QStringList entries;
    // Disabled entries get " (x)" after their text, so the one comparison below checks the
    // wording, the order and what can be chosen.
    for (const ZuvTableMenuItem* item : menu->items())
        entries.append(item->options().text + (item->isEntryEnabled() ? "" : " (x)"));
    EXPECT_EQ(entries, (QStringList{"Povuci ponudu (x)", "Prihvati", "Odbij", "Dodaj (x)", "Izmeni (x)", "Umetni (x)", "Obriši (x)"}));
    // One Down reaches "Prihvati", the second entry, since "Povuci ponudu" is disabled. The
    // focused entry is checked before Return, so a wrong step cannot reject the offer unnoticed.
    QTest::keyClick(menu, Qt::Key_Down);
    auto* focused = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->options().text, "Prihvati");
    QTest::keyClick(focused, Qt::Key_Return);
    // The offscreen platform hands the activation to no window when a pop-up closes, where a
    // window manager gives it back to the window beneath.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvTableMenu::active() == nullptr; }, 5000));
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !addressed->busy() && !addressed->info().isEmpty(); }, 20000));
    // Only the beginning is compared; the label given to the operator in the firm follows it and
    // is not fixed here.
    EXPECT_TRUE(addressed->info().startsWith("Pristup je prihvaćen. Oznaka u firmi: ")) << addressed->error().toStdString();

    // A new dialog loads from the server, so the link made by the partner's acceptance is in its
    // list.
    owner = open(login(), ZuvServerProcess::demoUserId(), "00");
    auto* links = owner->findChild<ZuvTable*>("externalLinks");
    const int linked = rowOf(links, 2, partner);
    ASSERT_GE(linked, 0);
    // The link's details offer its rights and its end.
    ASSERT_NO_FATAL_FAILURE(enterRow(owner, "externalLinks", linked));
    QStringList buttons;
    ZuvConfirmDialog* details = shown("externalLinkDetails", &buttons);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(buttons, (QStringList{"Zatvori", "Privilegije", "Raskini vezu"}));
    EXPECT_TRUE(textOf(details).contains("Raskid: Veza je aktivna\nPristup važi do raskida od strane supervizora vlasnika firme."));
    saveScreenshot(owner, "external_links_dialog");
    ASSERT_NO_FATAL_FAILURE(pressText(details, "Privilegije"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("externalRightsEditor")) != nullptr; }, 20000))
        << owner->error().toStdString();
    // Space toggles the box, so the 1 expected from the server later holds only if the new link
    // starts without the read-only right.
    auto* readonly = editor->findChild<QCheckBox*>("externalRight_readonly");
    readonly->setFocus();
    QTest::keyClick(readonly, Qt::Key_Space);
    // Scopes are keyed by firm and year joined with an underscore; firm 00042 would give
    // "00042_2026". The same key is part of the widgets' names and of the stored rights.
    const QString db = ZuvServerProcess::demoFirmId() + "_2026";
    auto* year = editor->findChild<QToolButton*>("externalScope_" + db);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), "Poslovna godina 2026");
    year->setFocus();
    QTest::keyClick(year, Qt::Key_Space);
    // The levels are opened from the outside in: first the year, then its warehouses, and only
    // then is a warehouse ticked.
    auto* stores = editor->findChild<QToolButton*>("externalScope_" + db + "_warehouses");
    stores->setFocus();
    QTest::keyClick(stores, Qt::Key_Space);
    QCheckBox* store = nullptr;
    for (QCheckBox* c : editor->findChildren<QCheckBox*>()) {
        // The code of a warehouse follows this prefix in the name of its box. The first one found
        // is enough, as the test compares its code and not a particular warehouse.
        if (!store && c->objectName().startsWith("externalScope_" + db + "_warehouses_"))
            store = c;
    }
    ASSERT_NE(store, nullptr);
    store->setFocus();
    QTest::keyClick(store, Qt::Key_Space);
    {
        // With a year and its warehouses open, the rights still fit the width: nothing to scroll sideways.
        auto* area = editor->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        // Waits until the contents have been laid out at their new height; the scroll bar's range
        // read earlier could still belong to the layout before the levels were opened.
        ASSERT_TRUE(QTest::qWaitFor([&] { return area->viewport()->width() > 400 && area->widget()->height() >= area->widget()->minimumSizeHint().height(); }, 5000));
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->widget()->minimumSizeHint().width() << " in " << area->viewport()->width();
    }
    saveScreenshot(editor, "external_rights_editor");
    // The editor goes with its save: what the test compares is read before.
    const QString storeCode = store->text();
    ASSERT_NO_FATAL_FAILURE(press(editor, "externalRightsSave"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && owner->info() == "Privilegije su sačuvane."; }, 20000))
        << owner->error().toStdString();
    QJsonObject rights;
    // Reads the links straight from the server, so the check covers what was stored and not what
    // the dialog remembers.
    for (const QJsonValue& l : call(s_server->url(), "GET", "/user/external-links", {}, login()).body.value("links").toArray()) {
        const QJsonObject o = l.toObject();
        // The link is picked by the partner's user and operator and must have an active slot, so
        // other entries for the same operator are passed over. With no match rights stays empty,
        // readonly reads as 0 and the check below fails.
        if (o.value("external_user_id").toString() == partner && o.value("external_oper_id").toString() == "00"
            && !o.value("active_slot").isNull())
            rights = l.toObject().value("rights").toObject();
    }
    EXPECT_EQ(rights.value("readonly").toInt(), 1);
    // sif_prava is JSON text inside the JSON reply and has to be parsed a second time before its
    // members can be reached.
    const QJsonObject sif = QJsonDocument::fromJson(rights.value("sif_prava").toString().toUtf8()).object();
    EXPECT_EQ(sif.value("__external_scopes").toObject().value(db).toObject().value("warehouses").toArray(), QJsonArray{storeCode});
    // A missing member reads as false here, so this holds whether s_kp is stored as inactive or is
    // not stored.
    EXPECT_FALSE(sif.value("s_kp").toObject().value("active").toBool());

    // The row is looked up again, because the list may have been filled anew since the rights were
    // saved.
    ASSERT_NO_FATAL_FAILURE(enterRow(owner, "externalLinks", rowOf(links, 2, partner)));
    details = shown("externalLinkDetails");
    ASSERT_NE(details, nullptr);
    ASSERT_NO_FATAL_FAILURE(pressText(details, "Raskini vezu"));
    ZuvConfirmDialog* question = shown("externalQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(textOf(question).contains("Ukinuti pristup operateru " + partner + ":00 za firmu " + ZuvServerProcess::demoFirmId()
                                          + "? Istorija ostaje sačuvana."));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && owner->info() == "Veza je raskinuta."; }, 20000)) << owner->error().toStdString();
    // The ended link is still in the list and can be entered; only its buttons are gone.
    ASSERT_NO_FATAL_FAILURE(enterRow(owner, "externalLinks", rowOf(links, 2, partner)));
    details = shown("externalLinkDetails", &buttons);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(buttons, QStringList{"Zatvori"}) << "a revoked link only shows";
    ASSERT_NO_FATAL_FAILURE(pressText(details, "Zatvori"));

    // The history, filtered by the event, and one event's description.
    auto* history = owner->findChild<ZuvTable*>("externalHistory");
    EXPECT_EQ(history->displayedCount(), 0) << "nothing before \"Prikaži\"";
    owner->findChild<QTabWidget*>("externalTabs")->setCurrentIndex(3);
    auto* event = owner->findChild<QComboBox*>("externalHistoryEvent");
    EXPECT_EQ(event->itemText(0), "Svi događaji");
    // Chosen by the event's code and not by its caption, so the order of the entries does not
    // matter.
    event->setCurrentIndex(event->findData("REVOKED"));
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalHistoryFirm", ZuvServerProcess::demoFirmId()));
    // Only the eight digits are typed, the dots come from the field's mask: 05032026 shows as
    // 05.03.2026. A range from yesterday to tomorrow still holds the event when the run passes
    // midnight.
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalHistoryFrom", QDate::currentDate().addDays(-1).toString("ddMMyyyy")));
    ASSERT_NO_FATAL_FAILURE(type(owner, "externalHistoryTo", QDate::currentDate().addDays(1).toString("ddMMyyyy")));
    EXPECT_EQ(owner->findChild<QLineEdit*>("externalHistoryFrom")->text(), QDate::currentDate().addDays(-1).toString("dd.MM.yyyy"))
        << "digits typed over the date mask";
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalHistoryShow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && history->displayedCount() > 0; }, 20000)) << owner->error().toStdString();
    EXPECT_EQ(history->cellText(0, 2), "Veza raskinuta");
    EXPECT_FALSE(owner->findChild<QPushButton*>("externalHistoryMore")->isVisible()) << "one page only";
    ASSERT_NO_FATAL_FAILURE(enterRow(owner, "externalHistory", 0));
    ZuvConfirmDialog* described = shown("externalEvent");
    ASSERT_NE(described, nullptr);
    EXPECT_TRUE(textOf(described).contains("Događaj: Veza raskinuta\nFirma: " + ZuvServerProcess::demoFirmId())) << textOf(described).toStdString();
    ASSERT_NO_FATAL_FAILURE(pressText(described, "Zatvori"));

    // Esc closes it with its changes, for the console to reload.
    owner->setFocus();
    QTest::keyClick(owner, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 10000));
    // The result is true because the offer, the rights and the end of the link were all changes
    // made or seen through this console's dialogs, the last two in this one.
    EXPECT_TRUE(ZUV_WAIT(*m_running));
}

// By keys alone: the firm choice has the keys at opening, F1 opens the dialog's help, Tab walks
// the header, the offer row, the tabs and the grid in reading order, Enter presses "Osveži" and
// Esc closes with nothing changed.
TEST_F(ExternalLinks, TheDialogIsWalkedByKeys)
{
    const RecordedHelp help(&m_window);
    ExternalLinksDialog* d = open(login(), ZuvServerProcess::demoUserId(), "00");
    ASSERT_NE(d, nullptr);
    auto* firm = d->findChild<QComboBox*>("externalOfferFirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(firm, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.external_links"); }, 5000)) << help.topics().join(u',').toStdString();
    // The window's help button and the dialog's own close mark each stand whole, side by side.
    auto* close = d->findChild<QPushButton*>("externalClose");
    ZuvHelpButton* helpButton = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Searched again on each try, since the button may appear only after the dialog does; the
        // pointer found last is used below.
        helpButton = m_window.findChild<ZuvHelpButton*>();
        return helpButton && helpButton->isVisible() && close->isVisible();
    }, 5000));
    const QRect helpArea(helpButton->mapTo(&m_window, QPoint()), helpButton->size());
    // The close mark's place is read anew on each try, because the layout may still be moving it
    // away from the help button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QRect(close->mapTo(&m_window, QPoint()), close->size()).intersects(helpArea); }, 5000))
        << "the help button stands over \"Zatvori\"";
    saveScreenshot(d->window(), "external_links_keys");
    {
        // The card hides what stands behind it: a point right of the title, beside every child, wears the card's own ground.
        QWidget* surface = d->parentWidget();
        const QImage shown = surface->grab().toImage();
        // Four pixels below the card's top edge at half its width. The picture is in device
        // pixels, so the point is scaled before it is read: at a ratio of 2, (300, 4) becomes
        // (600, 8).
        const QPoint beside = d->mapTo(surface, QPoint(d->width() / 2, 4));
        EXPECT_EQ(shown.pixelColor(beside * shown.devicePixelRatio()).name().toStdString(),
                  d->palette().color(d->backgroundRole()).name().toStdString());
    }

    auto* tabs = d->findChild<QTabWidget*>("externalTabs");
    // The walk starts at the firm choice, which still holds the focus. The tab bar's name is read
    // from the widget, so the test does not depend on the name Qt gives it.
    EXPECT_EQ(tabRoad(d).join(u',').toStdString(),
              "externalOfferFirm,externalOfferUser,externalOfferOper,externalOfferSend," + tabs->tabBar()->objectName().toStdString()
                  + ",externalFirmOperators,externalReload,externalClose");

    auto* reload = d->findChild<QPushButton*>("externalReload");
    reload->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reload->hasFocus(); }, 5000));
    // Remembered before the press: a count above it proves that a new load has ended, which busy()
    // alone could not tell from one that never began.
    const int loads = d->loads();
    QTest::keyClick(reload, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->loads() > loads && !d->busy(); }, 20000)) << d->error().toStdString();

    // On the history tab its filters come in reading order before its grid.
    tabs->setCurrentIndex(3);
    tabs->tabBar()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabBar()->hasFocus(); }, 5000));
    // Nine stops are compared: the tab bar, six filters, the show button and the grid. What
    // follows the grid is left out.
    EXPECT_EQ(tabRoad(d).mid(0, 9).join(u',').toStdString(),
              tabs->tabBar()->objectName().toStdString()
                  + ",externalHistoryFirm,externalHistoryUser,externalHistoryOper,externalHistoryFrom,externalHistoryTo,externalHistoryEvent,"
                    "externalHistoryShow,externalHistory");

    // In a window 640 wide the card keeps its heading with both marks whole, beside the help button.
    m_window.resize(640, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->window()->width() == 640 && d->width() <= 640; }, 5000)) << d->width();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect shownClose(close->mapTo(&m_window, QPoint()), close->size());
        const QRect helpNow(helpButton->mapTo(&m_window, QPoint()), helpButton->size());
        return close->isVisible() && !shownClose.intersects(helpNow) && QRect(QPoint(), m_window.size()).contains(shownClose);
    }, 5000));
    saveScreenshot(d->window(), "external_links_keys_640");

    // Sent to whatever holds the focus at this point, so closing must not depend on a particular
    // field. Reloading and resizing change nothing on the server, hence the false result.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
    EXPECT_FALSE(ZUV_WAIT(*m_running)) << "nothing was changed";
}

// While the first load runs the user clicks into the operators' grid: when the load ends the keys
// stay there and do not jump to the firm choice.
TEST_F(ExternalLinks, KeysTheUserMovedDuringTheFirstLoadStayWhereHePutThem)
{
    // A server that holds every request until told to answer it.
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost));
    QList<QPointer<QTcpSocket>> waiting;
    QObject::connect(&held, &QTcpServer::newConnection, &held, [&] {
        // Takes every connection pending at this moment, until the server hands out null. The
        // sockets belong to the server and can vanish when a client leaves, so they are held by
        // QPointer.
        while (QTcpSocket* socket = held.nextPendingConnection())
            waiting.append(socket);
    });
    // open() cannot be used here: it waits for the first load to end, and this server holds that
    // load back. The server reads no request, so any token will do.
    m_running.emplace(showExternalLinksDialog(&m_window, QStringLiteral("http://127.0.0.1:%1").arg(held.serverPort()), "token",
                                              ZuvServerProcess::demoUserId(), "00"));
    ExternalLinksDialog* d = nullptr;
    // Once a connection has arrived and the dialog is busy, the load is surely under way, and the
    // click below falls in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (d = m_window.findChild<ExternalLinksDialog*>()) && d->busy() && !waiting.isEmpty(); }, 10000));
    auto* firm = d->findChild<QComboBox*>("externalOfferFirm");
    auto* grid = d->findChild<ZuvTable*>("externalFirmOperators");
    ASSERT_TRUE(firm && grid);
    EXPECT_FALSE(firm->isEnabled()) << "the firm cannot be chosen while the dialog loads";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");

    // The smallest reply the test needs: empty lists and one owned firm, so the firm choice has an
    // entry that could take the focus.
    const QByteArray body = R"({"links":[],"offers":[],"operators":[],"owned_firms":[{"firm_id":"00042","naziv":"Moja firma"}]})";
    for (const QPointer<QTcpSocket>& socket : waiting)
        if (socket)
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->loads() == 1 && !d->busy() && firm->isEnabled(); }, 20000)) << d->error().toStdString();
    EXPECT_EQ(d->error(), QString());
    EXPECT_EQ(firm->currentText(), QStringLiteral("00042 — Moja firma"));
    // Gives a focus change queued at the end of the load its turn, so a late jump to the firm
    // choice would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->hasFocus()) << "the keys went to "
                                  << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_FALSE(firm->hasFocus());
}

// The history's filter row names its event choice "Događaj" on screen, beside it, and the label
// takes the keys to the choice. In a window 1366 and 640 wide nothing of the offer row, the filters
// or the hint line is cut: the rows wrap where the width runs out, and the dialog does not scroll
// sideways.
TEST_F(ExternalLinks, TheHistorysEventChoiceIsNamedAndNothingIsCutAt640)
{
    ExternalLinksDialog* d = open(login(), ZuvServerProcess::demoUserId(), "00");
    ASSERT_NE(d, nullptr);
    auto* tabs = d->findChild<QTabWidget*>("externalTabs");
    tabs->setCurrentIndex(3);
    auto* event = d->findChild<QComboBox*>("externalHistoryEvent");
    ASSERT_TRUE(waitForState([&] { return event->isVisible(); }));
    auto* label = d->findChild<QLabel*>("externalHistoryEventLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Događaj");
    EXPECT_EQ(label->buddy(), event);
    EXPECT_EQ(event->currentText(), "Svi događaji");
    const char* const whole[] = {"externalOfferFirm", "externalOfferUser", "externalOfferOper", "externalOfferSend",
                                 "externalOfferUserLabel", "externalOfferOperLabel", "externalHistoryFirm", "externalHistoryTo",
                                 "externalHistoryEventLabel", "externalHistoryEvent", "externalHistoryShow", "externalHint",
                                 "externalClose"};
    for (const int width : {1366, 640}) {
        m_window.resize(width, 768);
        ASSERT_TRUE(waitForState([&] { return d->window()->width() == width && d->width() <= width; }));
        // Each stands whole where the dialog shows it, clipped by no edge and no scrolling area.
        const auto cut = [&] {
            QStringList names;
            for (const char* name : whole) {
                auto* w = d->findChild<QWidget*>(QString::fromLatin1(name));
                // The visible region shrinks when a parent or the window clips a widget, so it
                // equals the full rectangle only when nothing is cut off. A widget that is missing
                // or hidden is listed as cut too.
                if (!w || !w->isVisible() || w->visibleRegion() != QRegion(w->rect()))
                    names.append(QString::fromLatin1(name));
            }
            return names;
        };
        EXPECT_TRUE(waitForState([&] { return cut().isEmpty(); })) << width << ": " << cut().join(u',').toStdString();
        // A label can be in full view and still be narrower than its text, which the visible
        // region does not show, so the width of the text is measured as well.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << width;
        // Compares the vertical centres, as the two heights may differ: a label at 100 that is 20
        // high and a choice at 96 that is 28 high both centre on 110.
        EXPECT_EQ(label->mapTo(d, QPoint()).y() + label->height() / 2, event->mapTo(d, QPoint()).y() + event->height() / 2)
            << "the name stands on its choice's line";
        // A scroll bar sits in a container inside its scrolling area, so the area is two parents
        // up. Grids may scroll sideways and are let through; other areas may not.
        for (QScrollBar* bar : d->findChildren<QScrollBar*>())
            EXPECT_FALSE(bar->orientation() == Qt::Horizontal && bar->isVisible() && !qobject_cast<ZuvTable*>(bar->parentWidget()->parentWidget()))
                << width << ": the dialog scrolls sideways";
        saveScreenshot(d->window(), QStringLiteral("external_links_history_%1").arg(width));
    }
}

} // namespace

/*
 * Drives the setup dialog of the auto-posting window through keys and reads the outcome from its
 * widgets, its accessors and the server. The start draft and the column layout are tested on their
 * own; the fixture's tests open the dialog over the test window with the service openers, wait for
 * its load and then act on it. A dialog's result lands in a shared nested optional: the outer one
 * is filled on closing, the inner one only after a save. The tests work on the same demo firm, so
 * settings, templates, rights or hooks that a test replaces are put back where later tests depend
 * on them. Steps that answer late are awaited before the next key is sent, because keys go to
 * whichever widget has the focus.
 */
#include "auto_posting/auto_posting_setup_dialog.h"

#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "ui/help/zuv_help.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

#include "auto_posting/auto_posting_setup_sections.h"
#include "auto_posting/auto_posting_setup_support.h"
#include "auto_posting/engine/auto_posting_setup_template.h"
#include "code_lists/common/zuv_row_picker.h"
#include "platform/sql/sqlite_db.h"
#include "reports/screens/zuv_reports_menu.h"
#include "platform/zuv_awaited.h"
#include "testing/zuv_server_test_call.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

using namespace zuv;
using namespace zuv::test;

namespace {

// Builds one stored level, the firm's or the user's, in the shape in which settings/read gives it:
// a revision and a list of rules, here with a single rule. level("SEF", {{"goods_20", "A20"}})
// thus stores A20 for SEF and nothing for other sections, which the override checks further down
// rely on.
QVariantMap level(const QString& section, const QVariantMap& values, int revision = 1)
{
    return {{"revision", revision}, {"rules", QVariantList{QVariantMap{{"section", section}, {"values", values}}}}};
}

} // namespace

TEST(AutoPostingSetupDraftTest, StartsFromEffectiveElseFirmOverUserOverDefault)
{
    // One row of the table: the settings as read, the caller's local values, and what the draft
    // must and must not hold. Only the named keys are compared, so a new default in the schema
    // does not break a case.
    struct Case
    {
        const char* name;
        QString section;
        QVariantMap settings;
        QVariantMap local;
        QVariantMap expected; // the keys checked
        // Has a default so that a case may leave it out; it names keys that must be missing
        // altogether, not merely empty.
        QStringList absent = {};
    };
    // The two levels overlap in F_method alone, which shows who wins: the firm's "empty" beats the
    // user's "date". goods_20 is stored by the firm only and goods_10 by the user only, so both
    // must come through the overlay.
    const QVariantMap firm = level("SEF", {{"F_method", "empty"}, {"goods_20", "A20"}});
    const QVariantMap user = level("SEF", {{"F_method", "date"}, {"goods_10", "U10"}, {"R_date", "today"}});
    // In the first case the effective values replace the levels instead of being merged with them:
    // F_method stays out although both levels store it. In the OUT case the destination R sends
    // 380's kind 12 to the stock key; 381 has no destination, so 30 becomes the financial kind;
    // 383 already has a financial kind, so 45 stays and 40 is dropped; 386 holds the number 7
    // instead of a text and is left where it is. The warehouse "****" becomes an empty one.
    const Case cases[] = {
        {"effective decides", "SEF",
         {{"effective", QVariantMap{{"SEF", QVariantMap{{"goods_20", "E"}}}}}, {"firm", firm}, {"user", user}},
         {},
         {{"goods_20", "E"}},
         {"F_method"}},
        {"firm over user over default", "SEF", {{"firm", firm}, {"user", user}}, {},
         {{"F_method", "empty"}, {"goods_20", "A20"}, {"goods_10", "U10"}, {"goods_0", "0"}, {"R_date", "today"}}},
        {"local values fill only keys no level stores", "SEF", {{"firm", firm}, {"user", user}},
         {{"F_method", "last"}, {"R_date", "document"}, {"R_method", "date"}},
         {{"F_method", "empty"}, {"R_date", "today"}, {"R_method", "date"}}},
        {"no levels: defaults and local values", "FISK", {}, {{"F_date", "today"}},
         {{"F_date", "today"}, {"F_method", "last"}, {"goods_20", "20"}}},
        {"OUT moves the single order kind", "OUT",
         {{"firm", level("OUT", {{"warehouse", "****"}, {"380_vnal", "12"}, {"380_destination", "R"}, {"381_vnal", "30"},
                                 {"383_vnal", "40"}, {"383_financial_vnal", "45"}, {"386_vnal", 7}})}},
         {},
         {{"warehouse", ""}, {"380_vnal", ""}, {"380_stock_vnal", "12"}, {"380_financial_vnal", ""}, {"381_vnal", ""},
          {"381_financial_vnal", "30"}, {"383_vnal", ""}, {"383_financial_vnal", "45"}, {"386_vnal", 7}, {"386_financial_vnal", ""}}},
    };
    // The trace puts the case's name into each failure message, as the same expectations run for
    // all the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap draft = autoPostingSetupStartDraft(c.section, c.settings, c.local);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(draft.value(it.key()), it.value()) << it.key().toStdString();
        // Asks with contains, since value() of a missing key gives an invalid variant and would
        // not tell a missing key from one stored without a value.
        for (const QString& key : c.absent)
            EXPECT_FALSE(draft.contains(key)) << key.toStdString();
    }
    // The draft shares nothing with the settings it came from.
    QVariantMap settings{{"firm", firm}};
    // Changes the draft and reads the firm's level again: A20 must still stand there, not X. The
    // two lines after it fix the empty answers: a level that was not read (USER) and a section
    // that the level has no rule for (OUT) both give an empty map, not an error.
    QVariantMap draft = autoPostingSetupStartDraft("SEF", settings, {});
    draft.insert("goods_20", "X");
    EXPECT_EQ(autoPostingSetupOverrides(settings, "FIRM", "SEF").value("goods_20"), QStringLiteral("A20"));
    EXPECT_TRUE(autoPostingSetupOverrides(settings, "USER", "SEF").isEmpty());
    EXPECT_TRUE(autoPostingSetupOverrides(settings, "FIRM", "OUT").isEmpty());
}

// Opens the dialog by way of the services and works its "Postavke" menu from the keyboard. The
// helpers report a timeout through a null pointer, an empty optional or false, so a test has to
// check their result before it uses it.
class AutoPostingSetupDialogTest : public AutoPostingServerSuite
{
protected:
    // Opens the section's dialog over the window as the posting window's services give it (for a
    // bank account as the statement dialog's "Postavke izvoda" does); its answer lands in *answer
    // once it closes.
    AutoPostingSetupDialog* openSetup(const QString& section, std::shared_ptr<std::optional<std::optional<QString>>> answer,
                                      const QString& bankAccount = {})
    {
        // The coroutine gets everything as parameters and captures nothing: the lambda object is
        // gone at the end of this statement, while parameters are copied into the coroutine's
        // frame and live until the dialog closes. The returned task is dropped on purpose of the
        // flow, as a QCoro task starts at once and runs on without its handle. The shared pointer
        // keeps the answer alive for whichever of the test and the coroutine ends last.
        [](QWidget* context, AppSession s, QString sec, QString account,
           std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
            // An account chooses the bank account opener, which takes no section, so the section
            // passed along with an account has no effect. Either opener gives the same kind of
            // task, and the assignment after it runs only when the dialog has closed.
            QCoro::Task<std::optional<QString>> showing = account.isEmpty() ? autoPostingSetupDialogOpener()(context, {}, sec, s)
                                                                            : autoPostingBankAccountSetupOpener()(context, s, account);
            *out = co_await showing;
        }(m_window.get(), session(), section, bankAccount, answer);
        // The dialog may appear some turns of the event loop later and then still loads, so both
        // are awaited. findChild gives the first match in the window: a test that opens a second
        // dialog needs the first one gone, or it could be handed the old one. EXPECT is used
        // because a function with a return value cannot hold an ASSERT; on a timeout the caller
        // gets null or a dialog still loading.
        AutoPostingSetupDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = m_window->findChild<AutoPostingSetupDialog*>();
            return dialog && !dialog->isLoading();
        }));
        return dialog;
    }

    // Runs the event loop while it waits, so timers, coroutines and server answers go on, and
    // returns as soon as the condition holds, after at most 15 seconds. Conditions often assign
    // the widget they look for, which is then ready for the lines after the wait.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }
    // Gives the menu only once the focus is on it or inside it. A visible menu is not enough:
    // callers send their next key to the focused widget, and an arrow sent too early would go to
    // the button instead. Null after a timeout.
    static ZuvTableMenu* openedMenu(QWidget* frame)
    {
        // From the keyboard: the button takes the focus and Space presses it.
        QPushButton* button = buttonStarting(frame, "Postavke");
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        ZuvTableMenu* menu = nullptr;
        const bool shown = waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return (menu = ZuvTableMenu::active()) && menu->isVisible() && focus && (focus == menu || menu->isAncestorOf(focus));
        });
        return shown ? menu : nullptr;
    }
    // Closed and gone: the dialog has taken its answer.
    static bool menuClosed()
    {
        return waitUntil([] { return ZuvTableMenu::active() == nullptr; });
    }
    // An entry of the frame's "Postavke" menu as the button shows it.
    struct ShownEntry
    {
        QWidget* frame = nullptr;
        QString text;
        // The state at the time the menu was read. It is not renewed, so after a change in the
        // dialog the entry has to be asked for again with menuAction.
        bool enabled = false;
        bool isEnabled() const { return enabled; }
        // Opens the menu with its button and takes the entry with the arrows and Enter.
        void choose() const
        {
            // The entry was read from a menu that has since closed, so it is looked up again by
            // its text in a newly opened one. A failing ASSERT leaves only this method; the test
            // that called it runs on and fails at its next wait.
            ZuvTableMenu* menu = openedMenu(frame);
            ASSERT_NE(menu, nullptr);
            // Empty while the focus is on something other than an entry, such as the menu itself
            // right after opening; the first Down then moves to the first entry.
            const auto focusedEntry = [] {
                auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
                return item ? item->options().text : QString();
            };
            // At most one press more than there are entries: with six entries seven presses, the
            // first of which may be needed to enter the list. The limit ends the search when no
            // entry has the text, and the check after the loop then names the one the focus
            // stopped on.
            for (int i = 0; i <= menu->items().size() && focusedEntry() != text; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_EQ(focusedEntry(), text);
            // Enter is followed by a wait for the menu to go, because the dialog acts on the
            // choice after the menu has closed. The action itself may still run when this returns,
            // so tests wait for its message or question themselves.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_TRUE(menuClosed());
        }
    };
    // The entry of the frame's "Postavke" menu with this text, read from the opened menu.
    static std::optional<ShownEntry> menuAction(QWidget* frame, const QString& text)
    {
        ZuvTableMenu* menu = openedMenu(frame);
        if (!menu)
            return std::nullopt;
        // The text and state are copied while the menu is open, since its items must not be
        // touched after Esc. The result is empty when the menu did not open, did not close or has
        // no such entry. Each call opens and closes the menu once, so an expression that asks
        // twice for an entry goes through the menu twice.
        std::optional<ShownEntry> found;
        for (const ZuvTableMenuItem* item : menu->items())
            if (item->options().text == text)
                found = ShownEntry{frame, text, item->isEntryEnabled()};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (!menuClosed())
            return std::nullopt;
        return found;
    }
    static QWidget* focused() { return QApplication::focusWidget(); }

    // The firm's revision moves on behind the dialog's back: OTHER saved again as it is.
    void saveElsewhere()
    {
        // Saves the OTHER section, yet makes an open SEF dialog stale: the revision belongs to the
        // firm's settings as a whole, not to one section. The values written are the ones just
        // read, so nothing but the revision changes for later tests.
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        const QVariantMap read = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("settings/read"), autoPostingRecord({{"refresh", true}}))));
        const QVariantMap other = read.value("effective").toMap().value("OTHER").toMap();
        // The save has to carry the revision of the reading above, or the server would refuse this
        // one as well.
        ZUV_WAIT(repo.call(QStringLiteral("settings/save"),
                                 autoPostingRecord({{"scope", "FIRM"}, {"section", "OTHER"}, {"values", other},
                                                    {"revision", read.value("firm").toMap().value("revision")}})));
    }
};

// Goes through the ways a save can end, in this order: kept back by the dialog's own check,
// refused by the server for its revision, dropped by the user, and accepted after a new reading.
// The draft is looked at after each refusal, because nothing the user typed may be lost there.
TEST_F(AutoPostingSetupDialogTest, SefIsEditedByKeysAndAStaleRevisionKeepsTheDraft)
{
    const auto local = openLocalDatabase(session());
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("SEF", answer);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(buttonStarting(frame, "Zatvori") && buttonStarting(frame, "Sačuvaj") && buttonStarting(frame, "Postavke"));
    {
        // "Zatvori" at the row's start, "Sačuvaj" between, "Postavke" at its end, with one arrow.
        QPushButton* close = buttonStarting(frame, "Zatvori");
        QPushButton* save = buttonStarting(frame, "Sačuvaj");
        QPushButton* menu = buttonStarting(frame, "Postavke");
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && menu->width() > 0; }));
        // The area that the frame's layout may fill. The first and the last button must touch its
        // edges exactly; QRect::right() is the last pixel inside, on both sides of the comparison,
        // so no correction by one is needed.
        const QRect row = frame->contentsRect().marginsRemoved(frame->layout()->contentsMargins());
        const QRect a(close->mapTo(frame, QPoint(0, 0)), close->size());
        const QRect b(save->mapTo(frame, QPoint(0, 0)), save->size());
        const QRect c(menu->mapTo(frame, QPoint(0, 0)), menu->size());
        EXPECT_EQ(a.left(), row.left());
        EXPECT_EQ(c.right(), row.right());
        // More than 100 pixels on either side show that the middle button stands apart and is not
        // packed against one of the others.
        EXPECT_GT(b.left(), a.right() + 100);
        EXPECT_LT(b.right(), c.left() - 100);
        EXPECT_EQ(menu->text(), QStringLiteral("Postavke"));
        EXPECT_TRUE(test::showsIcon(menu, ZuvIcon::ArrowDropDown));
        EXPECT_TRUE(test::paintsItsIcon(menu));
        // The painted width may be the label, the icon and 8 pixels for the gap between them. An
        // arrow drawn by the style next to the icon would go past this sum.
        EXPECT_LE(test::inkSpan(menu), menu->fontMetrics().horizontalAdvance(menu->text()) + menu->iconSize().width() + 8)
            << "a second arrow beside the label's";
        test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_setup_sef_actions"));
    }
    EXPECT_EQ(labelTextOf(dialog, "setupFirm"), QStringLiteral("Postavke firme: ") + session().displayFirmName());
    EXPECT_EQ(ZuvHelpScope::at(dialog)->id(), QStringLiteral("eknjizenje.setup.sef"));
    // The replacement goods box, ten matching options (the SEF id is kept anyway: not offered) and
    // the order choice of each application.
    EXPECT_FALSE(dialog->findChild<QCheckBox*>("field_copy_sef_id"));
    EXPECT_EQ(dialog->findChildren<QCheckBox*>().size(), 11);
    EXPECT_TRUE(dialog->findChild<QWidget*>("replacementGoods") && dialog->findChild<QWidget*>("orderBox_F")
                && dialog->findChild<QWidget*>("orderBox_R"));
    auto* method = dialog->findChild<QComboBox*>("field_F_method");
    ASSERT_TRUE(method);
    EXPECT_EQ(method->count(), 3);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("field_goods_20")->maxLength(), 13);
    EXPECT_FALSE(dialog->isDirty());

    // The first field has the focus; Tab walks on, Space ticks a box.
    ASSERT_TRUE(waitUntil([&] { return focused() == dialog->findChild<QLineEdit*>("field_goods_20"); }));
    // Tab goes from the code field to its own lookup button, so a user who works by keys meets the
    // code list before the next field.
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), dialog->findChild<QPushButton*>("lookup_goods_20"));
    // The code-list button shows the list icon beside its label.
    auto* lookup = dialog->findChild<QPushButton*>("lookup_goods_20");
    EXPECT_EQ(lookup->text(), QStringLiteral("Šifarnik (F2)"));
    EXPECT_TRUE(zuv::test::showsIcon(lookup, ZuvIcon::List));
    EXPECT_TRUE(zuv::test::paintsItsIcon(lookup));
    auto* reference = dialog->findChild<QCheckBox*>("field_reference_in_description");
    reference->setFocus();
    // The value is read before the key is pressed and its opposite expected after it, so the test
    // holds whichever way the demo firm has the box stored.
    const bool wasOn = dialog->values().value("reference_in_description").toBool();
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(dialog->values().value("reference_in_description").toBool(), !wasOn);
    EXPECT_TRUE(dialog->isDirty());

    // Esc on a changed dialog asks; "Ne" (Esc there) keeps everything.
    QTest::keyClick(focused(), Qt::Key_Escape);
    // Assigned inside the wait conditions. Each question is awaited twice: until it shows, and
    // until one of its buttons has the focus, as a key sent between the two would still reach the
    // setup dialog.
    QWidget* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }));
    EXPECT_TRUE(discard->findChildren<QLabel*>().size() > 0);
    EXPECT_TRUE(buttonStarting(discard, "Da — odbaci"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    // The question has to be gone before going on, or the next search by its name could find the
    // one just answered.
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZuvConfirmDialog*>("setupDiscard"); }));
    EXPECT_TRUE(dialog->isDirty());
    // The outer optional is still empty, which means that the dialog has not closed.
    EXPECT_FALSE(answer->has_value());

    // A replacement code that is not among the goods stops the save before anything is sent.
    auto* goods20 = dialog->findChild<QLineEdit*>("field_goods_20");
    // Ctrl+A selects the stored code, so the typed one replaces it instead of being added to it.
    goods20->setFocus();
    QTest::keyClick(goods20, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(goods20, "NEMA20");
    auto* save = buttonStarting(frame, "Sačuvaj");
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    // The save is over when nothing loads and an error stands. The message names the rate of the
    // field at fault, so the user knows which of the three codes to mend.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Izaberite postojeću zamensku šifru robe za 20%."));

    // Empty codes pass; the server refuses the stale revision and the draft stays.
    for (const char* key : {"field_goods_20", "field_goods_10", "field_goods_0"}) {
        // Clears the three codes, among them the unknown one from the step before. With it left
        // in, the dialog's own check would stop the save again and the server would never see the
        // old revision.
        auto* edit = dialog->findChild<QLineEdit*>(key);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // Has to come after the dialog has read its settings and before the save, so that the revision
    // held by the dialog is one behind.
    saveElsewhere();
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    // Waits for the beginning of this particular message: the error about the goods code may still
    // be showing when the save starts, so "some error" would end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->errorText().startsWith("Podešavanja su u međuvremenu"); }))
        << dialog->errorText().toStdString();
    EXPECT_TRUE(dialog->isDirty());
    // Both changes must have outlived the refusal: the toggled box and the emptied code. A dialog
    // that read the settings again after the refusal would show the stored values here.
    EXPECT_EQ(dialog->values().value("reference_in_description").toBool(), !wasOn);
    EXPECT_EQ(dialog->values().value("goods_20"), QString());
    saveScreenshot(frame, QStringLiteral("auto_posting_setup_sef"));

    // "Zatvori", then "Da — odbaci": closed without a result.
    auto* close = buttonStarting(frame, "Zatvori");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }));
    // The button that drops the changes has the focus from the start, so Enter confirms and Esc
    // keeps the draft, as the earlier round showed.
    EXPECT_EQ(qobject_cast<QPushButton*>(focused())->text(), QStringLiteral("Da — odbaci"));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    // The outer optional is filled and the inner one empty: closed without a save.
    EXPECT_FALSE(answer->value().has_value());

    // Opened again it reads the new revision, and the save goes through with "FIRM".
    answer = std::make_shared<std::optional<std::optional<QString>>>();
    // Needs the new answer object set just before: the old one is already filled, and the waits
    // below would end at once on it.
    dialog = openSetup("SEF", answer);
    ASSERT_TRUE(dialog);
    // The emptied codes went with the dropped draft, so the new dialog starts from the firm's
    // stored codes and they are cleared again.
    for (const char* key : {"field_goods_20", "field_goods_10", "field_goods_0"}) {
        auto* edit = dialog->findChild<QLineEdit*>(key);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    auto* box = dialog->findChild<QCheckBox*>("field_match_goods_name");
    box->setFocus();
    // Read after the focus and before the key, for the comparison with the server at the end.
    const bool nameWasOn = box->isChecked();
    QTest::keyClick(box, Qt::Key_Space);
    // The frame and its button are looked up again, since the earlier pointers belong to the
    // dialog that has closed.
    frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    save = buttonStarting(frame, "Sačuvaj");
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); })) << dialog->errorText().toStdString();
    EXPECT_EQ(answer->value(), std::optional<QString>(QStringLiteral("FIRM")));
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    const QVariantMap read = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("settings/read"), autoPostingRecord({{"refresh", true}}))));
    // Looks at the firm's own level, not at the effective values, which could show the expected
    // value from elsewhere. The refresh asks for a new reading instead of one made before the
    // save.
    EXPECT_EQ(autoPostingSetupOverrides(read, "FIRM", "SEF").value("match_goods_name").toBool(), !nameWasOn);
}

// The demo firm's received-invoice settings save as they come: no default of theirs fails the
// dialog's own check.
TEST_F(AutoPostingSetupDialogTest, TheDemoFirmsSefSettingsSaveAsTheyCome)
{
    const auto local = openLocalDatabase(session());
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("SEF", answer);
    ASSERT_TRUE(dialog);
    // One toggled box gives the dialog a change to save; the rest goes to the server just as it
    // was loaded, which is what this test is about.
    auto* box = dialog->findChild<QCheckBox*>("field_match_goods_name");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    QPushButton* save = buttonStarting(frame, "Sačuvaj");
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    // Ends on a close or on an error, whichever comes first. Waiting for the close alone would
    // spend the full 15 seconds on a refused save and then not tell the message.
    ASSERT_TRUE(waitUntil([&] { return answer->has_value() || (!dialog->isLoading() && !dialog->errorText().isEmpty()); }));
    EXPECT_EQ(dialog->errorText(), QString());
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(answer->value(), std::optional<QString>(QStringLiteral("FIRM")));
}

// "Sačuvaj u standardne" writes the user's values and leaves the dialog open and changed;
// "Učitaj iz standardnih" asks first, then shows the defaults under the user's values.
TEST_F(AutoPostingSetupDialogTest, StandardValuesAreSavedAndLoadedFromTheMenu)
{
    const auto local = openLocalDatabase(session());
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("FISK", answer);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->canSaveUser());
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    const auto action = [&](const QString& text) { return menuAction(frame, text); };
    ASSERT_TRUE(action("Sačuvaj u standardne") && action("Učitaj iz standardnih"));
    EXPECT_TRUE(action("Sačuvaj u standardne")->isEnabled());

    // The test picks the value that is not set now: from the first choice Down gives "today", from
    // the second Up gives "document". Either way the value changes, so the dialog is changed and
    // the later load has something definite to bring back.
    auto* kind = dialog->findChild<QComboBox*>("field_R_date");
    kind->setFocus();
    const QString other = kind->currentIndex() == 0 ? QStringLiteral("today") : QStringLiteral("document");
    QTest::keyClick(kind, kind->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(dialog->values().value("R_date"), other);
    ASSERT_TRUE(dialog->isDirty());
    // Takes the draft as it is now, with the new R_date, into the user's level. The firm's
    // revision and values stay as they were, which is why the dialog must still count as changed
    // afterwards and has given no answer.
    action("Sačuvaj u standardne")->choose();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !dialog->infoText().isEmpty(); })) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->infoText(), QStringLiteral("Standardne postavke su sačuvane. Postavke firme nisu snimljene."));
    EXPECT_TRUE(dialog->isDirty());
    EXPECT_FALSE(answer->has_value());

    // A firm value changed after it is dropped by the load of the standard values.
    auto* box = dialog->findChild<QCheckBox*>("field_auto_add_goods");
    // Toggled after the standard values were saved, so the new state of this box is stored in no
    // level. The load that follows has to lose it, while R_date, saved before, has to come back.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    action("Učitaj iz standardnih")->choose();
    QWidget* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !m_window->findChild<ZuvConfirmDialog*>("setupDiscard"); }));
    // The draft and the combo box are checked separately: the load replaces the draft and builds
    // the body again, and a field left from the old body would show the old choice while the draft
    // is right.
    EXPECT_EQ(dialog->values().value("R_date"), other);
    EXPECT_EQ(dialog->values().value("auto_add_goods"), false);
    EXPECT_EQ(dialog->findChild<QComboBox*>("field_R_date")->currentData(), other);
    EXPECT_TRUE(dialog->isDirty()) << "the firm's values are written only by Sačuvaj";

    // Put the user's values back as the demo had them.
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    // A new reading, because the save from the menu has moved the user's revision on. Firm and
    // user have revisions of their own; the one sent must be that of the scope being written. The
    // empty map leaves FISK without values in the user's level.
    const QVariantMap read = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("settings/read"), autoPostingRecord({{"refresh", true}}))));
    ZUV_WAIT(repo.call(QStringLiteral("settings/save"),
                             autoPostingRecord({{"scope", "USER"}, {"section", "FISK"}, {"values", QVariantMap()},
                                                {"revision", read.value("user").toMap().value("revision")}})));
}

// BANK opened from a statement: the accounts tab, on the statement's account written with other
// dashes and zeros (no new row); a new account gets a row with the column defaults to complete.
TEST_F(AutoPostingSetupDialogTest, BankOpensTheAccountsOnTheStatementsAccount)
{
    // The statement dialog's "Postavke izvoda" opens this dialog through its window's services.
    const auto local = openLocalDatabase(session());
    const AutoPostingRepository repo(session(), QStringLiteral("BANK"));
    const QVariantMap read = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("settings/read"), autoPostingRecord({{"refresh", true}}))));
    // The account is taken from the firm's stored rows instead of being written into the test, so
    // it is certain to be one of them. The number of rows is asserted because the checks below
    // count from it.
    const QVariantList stored = autoPostingSetupOverrides(read, "FIRM", "BANK").value("accounts").toList();
    ASSERT_EQ(stored.size(), 3);
    // Takes the account apart to write it without the zeros that pad its middle part, as a
    // statement may give it: 160-0000000000777-77 would become 160-777-77. The loop also ends for
    // a middle part of nothing but zeros, since an empty string starts with no zero.
    const QStringList parts = stored.first().toMap().value("account").toString().split(u'-');
    ASSERT_EQ(parts.size(), 3);
    QString middle = parts[1];
    while (middle.startsWith(u'0'))
        middle.remove(0, 1);
    const QString written = parts[0] + QStringLiteral("-") + middle + QStringLiteral("-") + parts[2];
    // A guard for the test itself: if the stored account had no padding, both spellings would be
    // equal and finding the row would prove nothing.
    ASSERT_NE(written, stored.first().toMap().value("account").toString());

    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("BANK", answer, written);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();
    // The tabs count from 0 while their titles count from 1, so index 1 is the second tab, and the
    // tab titled "4 — …" is asked for by index 3.
    EXPECT_EQ(dialog->bankTab(), 1);
    ASSERT_TRUE(dialog->tabBar());
    EXPECT_EQ(dialog->tabBar()->currentIndex(), 1);
    EXPECT_EQ(dialog->tabBar()->tabText(3), QStringLiteral("4 — Prepoznavanje (ova firma)"));
    EXPECT_EQ(dialog->tableRows("accounts").size(), 3);
    // Finding the existing row only moves to it. Had the other spelling been taken for a new
    // account, there would be a fourth row and a changed dialog.
    EXPECT_FALSE(dialog->isDirty());
    // A stored row without its own customer account shows the one it is posted with.
    EXPECT_EQ(dialog->tableRows("accounts").first().value("customer_account"), QStringLiteral("2020"));
    // The user's own recognition rules and the firm's are separate tables of the same section; the
    // one user's rule counted here is the one deleted further down.
    EXPECT_EQ(dialog->tableRows("recognition_user").size(), 1);
    EXPECT_EQ(dialog->tableRows("recognition").size(), 2);
    ASSERT_TRUE(dialog->grid("accounts"));
    EXPECT_TRUE(waitUntil([&] { return dialog->grid("accounts")->isVisible(); }));
    EXPECT_EQ(labelTextOf(dialog, "tableTitle_accounts"), QStringLiteral("Računi banaka — redova: 3"));
    // Only the active general options stand on the first tab: no mail settings.
    EXPECT_FALSE(dialog->findChild<QWidget*>("field_mail_host"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("field_check_document_number"));
    saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), QStringLiteral("auto_posting_setup_bank_accounts"));
    // Clean: Esc closes without a result.
    dialog->grid("accounts")->setFocus();
    // Sent from inside the grid, where no cell is being edited, so the key gets through to the
    // dialog; with nothing changed it closes without asking.
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_FALSE(answer->value().has_value());

    // An account the firm lacks: one row to complete, with the column defaults, and a changed dialog.
    answer = std::make_shared<std::optional<std::optional<QString>>>();
    dialog = openSetup("BANK", answer, QStringLiteral("160-0000000000777-77"));
    ASSERT_TRUE(dialog);
    // Three stored rows and the new one, which comes last. Its customer account is the column's
    // default 2040, whereas the stored row above showed 2020 for an account it does not have
    // itself: the two come from different rules and must not be mixed up.
    const QList<QVariantMap> rows = dialog->tableRows("accounts");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.last().value("account"), QStringLiteral("160-0000000000777-77"));
    EXPECT_EQ(rows.last().value("customer_account"), QStringLiteral("2040"));
    EXPECT_EQ(rows.last().value("supplier_account"), QStringLiteral("4350"));
    EXPECT_TRUE(dialog->isDirty());
    // The user's own rule deleted by keys marks only the user's rules as changed.
    const auto programConfirm = ZuvTableDialogs::current().confirm;
    // The grids of the tests after this one ask the program's own question again, even after a failure here.
    const auto restoreConfirm = qScopeGuard([programConfirm] { ZuvTableDialogs::current().confirm = programConfirm; });
    // The grids take their question from this shared hook. The replacement says yes without
    // showing anything, so Delete removes the row and no second dialog has to be found and
    // answered.
    ZuvTableDialogs::current().confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
    dialog->tabBar()->setFocus();
    QTest::keyClick(dialog->tabBar(), Qt::Key_Right);
    // One step right of the accounts tab. The index changes first and the page may show later, so
    // the wait asks for both before the grid gets the focus.
    ASSERT_TRUE(waitUntil([&] { return dialog->bankTab() == 2 && dialog->grid("recognition_user")->isVisible(); }));
    dialog->grid("recognition_user")->setFocus();
    QTest::keyClick(dialog->grid("recognition_user"), Qt::Key_Delete);
    // The grid deletes in a coroutine of its own: the row may be gone while the grid still
    // finishes, so the test also waits until it is no longer busy.
    ASSERT_TRUE(waitUntil([&] { return dialog->tableRows("recognition_user").isEmpty() && !dialog->grid("recognition_user")->isBusy(); }));
    EXPECT_TRUE(dialog->isUserRulesDirty());
    // Put back here already, since the rest of the test wants the program's own question; the
    // guard repeats it at the end without effect and covers the cases where an ASSERT leaves
    // before this line.
    ZuvTableDialogs::current().confirm = programConfirm;
    // The body made again ("Učitaj iz standardnih") keeps every grid bound to its controller, so that
    // "Sačuvaj" and a tab change still commit an open row.
    const auto load = menuAction(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), QStringLiteral("Učitaj iz standardnih"));
    ASSERT_TRUE(load && load->isEnabled());
    load->choose();
    // Assigned in the wait below. Enter on its focused button agrees to dropping the draft, after
    // which the body with its three grids is built anew.
    ZuvConfirmDialog* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && ask->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && ask->isAncestorOf(focused()); }));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !m_window->findChild<ZuvConfirmDialog*>("setupDiscard"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // whatever the old body left goes now
    for (const char* key : {"accounts", "recognition", "recognition_user"}) {
        // The controllers outlive the grids: the old grid goes while a new one already uses the
        // same controller. If the old grid unbound it when it was destroyed, the new one would
        // lose its controller, and this shows only after the deferred deletions forced above.
        ASSERT_TRUE(dialog->grid(key)) << key;
        EXPECT_TRUE(dialog->grid(key)->params().controller->isBound()) << key;
    }
    auto* close = buttonStarting(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), "Zatvori");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    QWidget* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    // The message names the class and object name of the widget that has the focus instead, or
    // "none", which is the first thing to know when this wait runs out.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }))
        << (focused() ? focused()->metaObject()->className() + std::string(" ") + focused()->objectName().toStdString() : "none");
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_FALSE(answer->value().has_value());
}

// OUT: a tab per invoice type; the stored single order kind shown as the financial one, the
// numbering program's warehouse as "Prema CMD definiciji", the trial balance and a change during it.
// A box that keeps its width stands beside what fills the rest from 740 logical pixels up, above it
// on a narrower row, and goes back beside it when the row widens again.
TEST(AutoPostingSetupColumnsTest, ABoxStandsBesideTheRestFrom740AndAboveItBelow)
{
    // A fixed box of 360 by 200 and a rest with a minimum height only: the box must keep its size
    // in both arrangements while the rest takes what is left.
    auto* box = new QWidget;
    box->setFixedSize(360, 200);
    auto* rest = new QWidget;
    rest->setMinimumHeight(100);
    // Made without a parent, so the unique_ptr owns the row. The comparisons of geometry() below
    // presume that the box and the rest are placed in the same parent, as those coordinates are
    // relative to it.
    std::unique_ptr<QWidget> row(AutoPostingSetupSections::besideWhenWide(box, rest, nullptr));
    row->resize(900, 400);
    row->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && rest->isVisible() && box->geometry().right() < rest->geometry().left(); }, 15000));
    EXPECT_EQ(box->geometry().top(), rest->geometry().top());
    // Of 900 pixels the box takes 360, and up to 40 are allowed for the space between and around,
    // so the rest must be wider than 500.
    EXPECT_GT(rest->width(), 900 - 360 - 40) << "the rest fills the row";
    // One pixel below the limit, then exactly on it: at 739 the box ends above the rest, at 740 it
    // stands beside it again. The limit itself thus belongs to the wide arrangement, and the
    // change works in both directions.
    row->resize(739, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->geometry().bottom() < rest->geometry().top(); }, 15000));
    EXPECT_EQ(box->geometry().left(), rest->geometry().left());
    row->resize(740, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->geometry().right() < rest->geometry().left(); }, 15000));
}

// Follows the 380 tab from its loaded values through a trial balance, a balance overtaken by a
// change, and the choice of a real warehouse. The order matters: the first check needs the schema
// as stored, and the warehouse is changed last because that empties other fields.
TEST_F(AutoPostingSetupDialogTest, OutHasATabPerTypeAndChecksItsBalance)
{
    const auto local = openLocalDatabase(session());
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    // The same move as in the draft test, now on the demo firm's settings: the single order kind
    // stands under the financial key and the old key is empty.
    EXPECT_EQ(dialog->values().value("warehouse"), QString());
    EXPECT_EQ(dialog->values().value("380_financial_vnal"), QStringLiteral("30"));
    EXPECT_EQ(dialog->values().value("380_vnal"), QString());
    auto* cmd = dialog->findChild<QPushButton*>("outNumbering_general");
    ASSERT_TRUE(cmd);
    // Asks whether the button would show if the dialog did, which leaves out the state of the
    // window around it. The button of the 380 tab is asked in the same way below.
    EXPECT_TRUE(cmd->isVisibleTo(dialog));
    ASSERT_TRUE(dialog->tabBar());
    const QStringList tabs{"Podešavanja", "380 — Račun", "381 — Odobrenje", "383 — Zaduženje", "386 — Avans"};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(dialog->tabBar()->tabText(i), tabs[i]);
    saveScreenshot(frame, QStringLiteral("auto_posting_setup_out_general"));
    // The replacement goods box stands in its own column beside the matching options.
    auto* goods = dialog->findChild<QWidget*>("outReplacementGoods");
    auto* options = dialog->findChild<QWidget*>("outMatchingOptions");
    ASSERT_TRUE(goods && options);
    // Both boxes must have the same parent, or their geometries could not be compared. The width
    // is asserted because below 740 pixels the boxes stand one above the other and the comparison
    // would fail for another reason.
    QWidget* columns = goods->parentWidget();
    ASSERT_EQ(columns, options->parentWidget());
    ASSERT_GE(columns->width(), 740);
    EXPECT_LT(goods->geometry().right(), options->geometry().left());
    EXPECT_EQ(goods->geometry().top(), options->geometry().top());

    dialog->tabBar()->setFocus();
    QTest::keyClick(dialog->tabBar(), Qt::Key_Right);
    // The page and its grid may come up after the key, so the grid has to exist and be visible
    // before its rows are counted.
    ASSERT_TRUE(waitUntil([&] { return dialog->grid("entries_380") && dialog->grid("entries_380")->isVisible(); }));
    EXPECT_EQ(dialog->tableRows("entries_380").size(), 3);
    auto* financial = dialog->findChild<QComboBox*>("field_380_financial_vnal");
    ASSERT_TRUE(financial);
    // The choices of the combo boxes arrive after the page shows. The wait asks for the stored
    // kind 30 and for more than one choice, so it does not end on a box that has not been filled
    // yet.
    EXPECT_TRUE(waitUntil([&] { return financial->currentData() == QStringLiteral("30") && financial->count() > 1; }));
    auto* warehouse = dialog->findChild<QComboBox*>("field_380_warehouse");
    ASSERT_TRUE(warehouse);
    ASSERT_TRUE(waitUntil([&] { return warehouse->count() > 1; }));
    // An empty warehouse is a choice of its own with a text that tells the user who decides;
    // trimmed() lets the comparison ignore padding in the list's texts.
    EXPECT_EQ(warehouse->currentData(), QString());
    EXPECT_EQ(warehouse->currentText().trimmed(), QStringLiteral("Prema CMD definiciji"));

    auto* check = dialog->findChild<QPushButton*>("outBalance_380");
    ASSERT_TRUE(check);
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    // The answer comes from a check that runs beside the dialog, so the message is awaited; it
    // stays empty until then.
    ASSERT_TRUE(waitUntil([&] { return !dialog->balanceMessage("380").isEmpty(); }));
    EXPECT_EQ(dialog->balanceMessage("380"), QStringLiteral("Šema je u ravnoteži."));
    // The message stands in the header row right of the button, never over the grid's column
    // titles: its red is painted above the grid and beside the button only.
    auto* panel = dialog->findChild<QLabel*>("outBalanceMessage_380");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->text() == QStringLiteral("Šema je u ravnoteži."); }));
    {
        // Looks at the painted picture, because a message drawn over its neighbours would not show
        // in the widgets' geometries. A pixel counts as red above 150 in red and below 90 in green
        // and blue. Image pixels are compared with widget positions directly, which fits a device
        // pixel ratio of 1.
        QWidget* gridWidget = dialog->grid("entries_380");
        const QImage shot = frame->grab().toImage();
        const int gridTop = gridWidget->mapTo(frame, QPoint(0, 0)).y();
        const QRect button(check->mapTo(frame, QPoint(0, 0)), check->size());
        int red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                    ++red;
                    EXPECT_LT(y, gridTop) << "red at " << x << "," << y;
                    EXPECT_GT(x, button.right()) << "red at " << x << "," << y;
                    EXPECT_GE(y, button.top()) << "red at " << x << "," << y;
                    EXPECT_LE(y, button.bottom()) << "red at " << x << "," << y;
                    // Stops at the first misplaced pixel, and the check after the inner loop ends
                    // the outer one; otherwise one misplaced word would print thousands of
                    // failures. HasFailure also counts failures from earlier in this test.
                    if (HasFailure())
                        break;
                }
            }
            if (HasFailure())
                break;
        }
        // Without this lower limit the test would pass on a picture with no red in it at all, as
        // the position checks run only for red pixels.
        EXPECT_GT(red, 20);
    }
    saveScreenshot(frame, QStringLiteral("auto_posting_setup_out_380"));

    // A value changed while the check runs: its answer is not believed.
    auto* method = dialog->findChild<QComboBox*>("field_380_method");
    ASSERT_TRUE(method);
    // The button takes a press again once nothing loads; the keyboard went on while it was off, so
    // the user comes back to it.
    // A check whose worker is done before it is awaited ends within the press; pressed again, one is
    // caught running.
    for (int attempt = 0; attempt < 20 && !dialog->isBalanceRunning("380"); ++attempt) {
        // Each round waits until the button can be pressed, gives it the focus and presses it. The
        // loop ends as soon as a check is seen running; twenty rounds without one fail the
        // assertion after it.
        ASSERT_TRUE(waitUntil([&] { return check->isEnabled(); }));
        check->setFocus();
        ASSERT_TRUE(waitUntil([&] { return check->hasFocus() && check->isEnabled(); }));
        QTest::keyClick(check, Qt::Key_Space);
    }
    ASSERT_TRUE(dialog->isBalanceRunning("380"));
    // Changes the posting method while the check is under way, so the answer belongs to a schema
    // that is no longer on the screen. Instead of "in balance" the user must be asked to check
    // again.
    method->setFocus();
    QTest::keyClick(method, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBalanceRunning("380"); }));
    EXPECT_EQ(dialog->balanceMessage("380"), QStringLiteral("Šema je izmenjena; ponovite probnu proveru."));
    // The next change clears it.
    QTest::keyClick(method, Qt::Key_Up);
    EXPECT_TRUE(dialog->balanceMessage("380").isEmpty());

    // A real warehouse hides the numbering program's button and empties the document kind.
    warehouse->setFocus();
    QTest::keyClick(warehouse, Qt::Key_Up);
    // Up from the empty choice leads to a real warehouse, whichever the demo data lists there, so
    // the test asks only that the code is not empty.
    const QString chosen = dialog->values().value("380_warehouse").toString();
    EXPECT_FALSE(chosen.isEmpty());
    // The document kinds offered depend on the warehouse, so a kind chosen before cannot stay. The
    // draft is emptied at once, while the list for the new warehouse arrives later and is awaited
    // below.
    EXPECT_EQ(dialog->values().value("380_document_kind"), QString());
    EXPECT_FALSE(dialog->findChild<QPushButton*>("outNumbering_380")->isVisibleTo(dialog));
    auto* kind = dialog->findChild<QComboBox*>("field_380_document_kind");
    ASSERT_TRUE(waitUntil([&] { return kind->count() > 0; }));

    // By now the draft is changed, so Esc brings the question and Enter on its focused button
    // closes the dialog.
    QTest::keyClick(focused(), Qt::Key_Escape);
    QWidget* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
}

namespace {

// The controls of the shown page that stand (partly) beyond what the dialog shows of it (its
// viewport within the dialog's box), named by object name or text; the entry grids scroll their
// own columns and are left out.
QStringList cutAtTheRight(QWidget* viewport)
{
    // Starts with the window and goes up through the parents to the dialog's frame, so the
    // function still works for a viewport outside such a dialog. The part of the viewport inside
    // the frame is what counts: a viewport wider than the dialog would otherwise report its hidden
    // controls as whole.
    QWidget* frame = viewport->window();
    for (QWidget* p = viewport; p; p = p->parentWidget())
        if (p->objectName() == u"autoPostingSetupDialog")
            frame = p;
    const QRect shown = QRect(viewport->mapTo(frame, QPoint(0, 0)), viewport->size()).intersected(frame->rect());
    QStringList cut;
    for (QWidget* w : viewport->findChildren<QWidget*>()) {
        // Buttons, combo boxes, labels and line edits only: plain containers may be wider than the
        // view without anything a user reads or presses being cut.
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)
                                 || qobject_cast<QLineEdit*>(w)))
            continue;
        bool inGrid = false;
        for (QWidget* p = w->parentWidget(); p && p != viewport; p = p->parentWidget())
            inGrid = inGrid || qobject_cast<ZuvTable*>(p);
        if (inGrid)
            continue;
        // Positions are taken in the frame's coordinates, as the controls sit at different depths.
        // Despite the function's name a control that begins left of the view is reported too.
        const QRect at(w->mapTo(frame, QPoint(0, 0)), w->size());
        if (at.right() > shown.right() || at.left() < shown.left()) {
            const auto* label = qobject_cast<QLabel*>(w);
            const auto* button = qobject_cast<QAbstractButton*>(w);
            // Names a control as well as it can: by object name, else by a label's or button's
            // text, else by "?". The names appear in the failure message, so an empty entry would
            // be of no help.
            cut << (w->objectName().isEmpty() ? (label ? label->text() : button ? button->text() : QStringLiteral("?")) : w->objectName());
        }
    }
    return cut;
}

} // namespace

// The general warehouse of outgoing invoices stands at half the page's width, wide or at 640 px,
// with "Podešavanja CMD-a" beside it while the warehouse is left to the numbering program.
TEST_F(AutoPostingSetupDialogTest, TheGeneralWarehouseTakesHalfThePage)
{
    const auto local = openLocalDatabase(session());
    // The wide case shows the plain half, the narrow one the lower limit. The dialog is opened
    // anew for each width, so neither depends on the re-flow of an already open page.
    for (const int width : {1300, 640}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 720);
        ASSERT_TRUE(waitUntil([&] { return m_window->width() == width; }));
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
        ASSERT_TRUE(dialog);
        auto* page = dialog->findChild<QWidget*>("outGeneralPage");
        auto* field = dialog->findChild<QWidget*>("outGeneralWarehouse");
        auto* cmd = dialog->findChild<QPushButton*>("outNumbering_general");
        ASSERT_TRUE(page && field && cmd);
        // The page's layout keeps its margins; the field takes half of what stands between them, or
        // what its label, code and list button need where half is less (at 640).
        const auto half = [&] { return std::max(page->layout()->contentsRect().width() / 2, field->minimumSizeHint().width()); };
        // Pending layout requests are delivered inside the condition, so each try measures the
        // page after its latest layout. One pixel of difference is allowed, as an odd width cannot
        // be halved.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            return field->isVisible() && cmd->isVisible() && std::abs(field->width() - half()) <= 1;
        })) << field->width() << " of " << page->layout()->contentsRect().width() << " (field asks " << field->minimumSizeHint().width() << ")";
        // At 1300 pixels half the page has to be more than the field needs, so here the plain half
        // is expected without the minimum; otherwise the wait above could be met by the minimum
        // alone.
        if (width == 1300)
            EXPECT_EQ(field->width(), page->layout()->contentsRect().width() / 2);
        // Mapped to the page, because the button and the field need not have the same parent,
        // while the field's own geometry is compared in the page's terms.
        const QRect button(cmd->mapTo(page, QPoint(0, 0)), cmd->size());
        EXPECT_GT(button.left(), field->geometry().right()) << "the button beside the field";
        EXPECT_LT(button.right(), page->width()) << "the button whole on the page";
        EXPECT_GE(cmd->width(), cmd->sizeHint().width()) << "its text whole";
        saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"),
                       QStringLiteral("auto_posting_setup_out_warehouse_") + QString::number(width));
        // Becomes null when the dialog is destroyed. The next round looks for a dialog in the same
        // window, so the test waits for the answer and for the old one to be gone.
        const QPointer<AutoPostingSetupDialog> open(dialog);
        cmd->setFocus();
        QTest::keyClick(cmd, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value() && !open; }));
    }
}

// In a window 640 logical pixels wide the setup pages re-flow: on the general tab and on a document
// tab of OUT, and on SEF's page, every control stands whole within the page's visible width.
TEST_F(AutoPostingSetupDialogTest, At640PxTheSetupPagesReflowInsteadOfCutting)
{
    m_window->resize(640, 720);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 640; }));
    const auto local = openLocalDatabase(session());
    // The scroll area's viewport of the page now showing. A section with tabs keeps its pages in a
    // stack and the current one counts; a section without them has the body itself as its page.
    // Null when that page is not a parameter pane, which the callers assert against.
    const auto shownPage = [](AutoPostingSetupDialog* dialog) -> QWidget* {
        QWidget* body = dialog->findChild<QWidget*>("setupBody");
        auto* stack = body ? body->findChild<QStackedWidget*>() : nullptr;
        QWidget* page = stack ? stack->currentWidget() : body;
        auto* pane = qobject_cast<ZuvParameterScrollPane*>(page);
        return pane ? pane->scrollArea()->viewport() : nullptr;
    };
    // One condition for the whole state that is expected: the layout delivered, the dialog inside
    // the window, nothing cut and nothing loading. Checked together, a page that fits for a moment
    // while it still loads does not pass.
    const auto settled = [&](AutoPostingSetupDialog* dialog, QWidget* viewport) {
        QCoreApplication::sendPostedEvents();
        auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
        return viewport->isVisible() && frame && m_window->rect().contains(QRect(frame->mapTo(m_window.get(), QPoint(0, 0)), frame->size()))
               && cutAtTheRight(viewport).isEmpty() && !dialog->isLoading();
    };
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
        ASSERT_TRUE(dialog);
        auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
        QWidget* general = shownPage(dialog);
        ASSERT_TRUE(general);
        EXPECT_TRUE(waitUntil([&] { return settled(dialog, general); })) << cutAtTheRight(general).join(", ").toStdString();
        saveScreenshot(frame, QStringLiteral("auto_posting_setup_out_general_640"));
        dialog->tabBar()->setFocus();
        QTest::keyClick(dialog->tabBar(), Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return dialog->grid("entries_380") && dialog->grid("entries_380")->isVisible(); }));
        // Asked for again after the change of tab, as the first viewport belongs to a page that is
        // now hidden.
        QWidget* type = shownPage(dialog);
        ASSERT_TRUE(type);
        EXPECT_TRUE(waitUntil([&] { return settled(dialog, type); })) << cutAtTheRight(type).join(", ").toStdString();
        // The goods box grew for its wrapped lines: its last control stands inside it.
        auto* sign = dialog->findChild<QComboBox*>("field_380_stock_sign");
        // Climbs from the control to the box that holds it, by object name. The sign's rectangle
        // must lie wholly inside: wrapped lines need more height, and a box that kept its old
        // height would cut off this control.
        ASSERT_TRUE(sign);
        QWidget* goodsBox = sign->parentWidget();
        while (goodsBox && goodsBox->objectName() != u"autoPostingGoodsSection")
            goodsBox = goodsBox->parentWidget();
        ASSERT_TRUE(goodsBox);
        EXPECT_TRUE(goodsBox->rect().contains(QRect(sign->mapTo(goodsBox, QPoint(0, 0)), sign->size())));
        saveScreenshot(frame, QStringLiteral("auto_posting_setup_out_380_640"));
        // Looking at the pages and changing tabs has not changed the draft, so Esc closes without
        // a question.
        QTest::keyClick(focused(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    }
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        AutoPostingSetupDialog* dialog = openSetup("SEF", answer);
        ASSERT_TRUE(dialog);
        QWidget* page = shownPage(dialog);
        ASSERT_TRUE(page);
        EXPECT_TRUE(waitUntil([&] { return settled(dialog, page); })) << cutAtTheRight(page).join(", ").toStdString();
        saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), QStringLiteral("auto_posting_setup_sef_640"));
        // Wide, the replacement codes keep their column beside the matching options, and the two
        // order boxes below share the width half and half.
        m_window->resize(1400, 900);
        auto* goods = dialog->findChild<QWidget*>("replacementGoods");
        auto* financial = dialog->findChild<QWidget*>("orderBox_F");
        auto* stock = dialog->findChild<QWidget*>("orderBox_R");
        auto* options = dialog->findChild<QCheckBox*>("field_match_goods_name");
        ASSERT_TRUE(goods && financial && stock && options);
        // The three boxes are not siblings, so each is mapped to the page before left and right
        // are compared.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        // The dialog stays open while the window grows, so this also shows the way back from the
        // narrow arrangement. From 740 pixels of page width both pairs must stand side by side.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            return page->width() >= 740 && at(goods).right() < at(options).left() && at(financial).right() < at(stock).left();
        })) << page->width();
        // The goods box keeps its 360 pixels while the order boxes share the row, equal to within
        // the one pixel left by an odd width. Being wider than 380 shows that they really stretch
        // and have not just taken over the fixed column.
        EXPECT_EQ(goods->width(), 360);
        EXPECT_LE(std::abs(financial->width() - stock->width()), 1) << financial->width() << " / " << stock->width();
        EXPECT_GT(financial->width(), 360 + 20);
        saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), QStringLiteral("auto_posting_setup_sef_wide"));
        QTest::keyClick(focused(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    }
}

// OUT templates: saved to the user's WEB library (under an existing name in another letter case
// after "Zameniti postojeći šablon?"), written to and loaded from a file, whose accounts this firm
// lacks are named after the load.
// "Podešavanja CMD-a" opens the numbering program in the report editor, kept in the user's scope
// on the server, with the four lines a new program starts from; without the editor it stays off.
TEST_F(AutoPostingSetupDialogTest, OutNumberingOpensTheUsersProgramInTheReportEditor)
{
    // The first dialog opens with no report editor among the window's services, so the button must
    // be off. Nothing has been changed, so Esc closes this dialog at once.
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    auto* cmd = dialog->findChild<QPushButton*>("outNumbering_general");
    ASSERT_TRUE(cmd);
    EXPECT_FALSE(cmd->isEnabled());
    dialog->tabBar()->setFocus();
    QTest::keyClick(dialog->tabBar(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));

    std::optional<ZuvReportEditorCall> called;
    m_services->provide(ZuvReportEditorServices{[&called](QWidget*, AppSession, ZuvReportEditorCall call) -> QCoro::Task<void> {
        called = call;
        co_return;
    }});
    answer = std::make_shared<std::optional<std::optional<QString>>>();
    dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    cmd = dialog->findChild<QPushButton*>("outNumbering_general");
    ASSERT_TRUE(cmd && cmd->isEnabled());
    cmd->setFocus();
    QTest::keyClick(cmd, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return called.has_value(); }));
    // The program belongs to the user, not to the firm: the scope is fixed, the file lies under
    // USER/ and is read from the server. The rest of the file name is left open by the test.
    EXPECT_EQ(called->fixedScope, QStringLiteral("user"));
    EXPECT_TRUE(called->serverSource);
    EXPECT_TRUE(called->file.startsWith(QStringLiteral("USER/")) && called->file.endsWith(QStringLiteral(".CMD"))) << called->file.toStdString();
    // Empty parts are skipped, so a line break at the end of the text does not count as a fifth
    // line. The text matters only for a program that is still empty; an existing one is opened as
    // it is.
    EXPECT_EQ(called->initialTextWhenEmpty.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"PARAM __cBD__", "__cMag__  := \"\"", "__cBroj__ := \"\"", "RETURN {__cMag__, __cBroj__}"}));
    EXPECT_TRUE(waitUntil([&] { return dialog->errorText().isEmpty(); })) << dialog->errorText().toStdString();
}

// The outgoing section's "Postavke" drops down the keyboard menu: the file and template entries,
// a divider, then the standard ones, 24 pixels each; Esc gives the focus back to the button.
TEST_F(AutoPostingSetupDialogTest, TheSettingsMenuShowsItsEntriesWithADividerAndEscGivesTheFocusBack)
{
    const auto local = openLocalDatabase(session());
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    QPushButton* button = buttonStarting(frame, "Postavke");
    ZuvTableMenu* menu = openedMenu(frame);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Reads the entries in their shown order. The 32 pixels taken off the width leave room for the
    // space around the text, so a text that just touches the edge already fails.
    for (const ZuvTableMenuItem* item : menu->items()) {
        texts.append(item->options().text);
        EXPECT_EQ(item->height(), 24) << item->options().text.toStdString();
        EXPECT_TRUE(item->isEntryEnabled()) << item->options().text.toStdString();
        // The whole of each text shows.
        EXPECT_LE(item->fontMetrics().horizontalAdvance(item->options().text), item->width() - 32) << item->options().text.toStdString();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Učitaj iz fajla"), QStringLiteral("Sačuvaj u fajl"), QStringLiteral("Učitaj šablon"),
                                  QStringLiteral("Sačuvaj kao šablon"), QStringLiteral("Sačuvaj u standardne"),
                                  QStringLiteral("Učitaj iz standardnih")}));
    // The value is the action code that goes with an entry; it is independent of the text shown,
    // so "load" and "file-load" must not be swapped when the texts look alike.
    EXPECT_EQ(menu->items()[0]->options().value.toString(), QStringLiteral("file-load"));
    EXPECT_EQ(menu->items()[5]->options().value.toString(), QStringLiteral("load"));
    QList<QWidget*> order;
    // The menu's items() holds no divider, so the children of the scrolled widget are read
    // instead; the cast leaves out those that are not widgets, such as a layout. Six entries and
    // one divider make seven, and after four entries the divider has index 4.
    for (QObject* child : menu->scrollArea()->widget()->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            order.append(w);
    ASSERT_GE(order.size(), 7);
    auto* divider = qobject_cast<QFrame*>(order[4]);
    ASSERT_TRUE(divider && divider->frameShape() == QFrame::HLine) << "the divider comes after the four file and template entries";
    // Under the button or, by the screen's bottom, above it (the offscreen platform sets a pop-up
    // 2 px off the place it was given).
    const QRect shown = menu->geometry().translated(-2, -2);
    // QRect::bottom() is the last row inside, hence the + 1 on both sides: the menu begins on the
    // row after the button or ends on the row before it.
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(shown.top() == at.bottom() + 1 || shown.bottom() + 1 == at.top()) << shown.top() << " " << at.top();
    const QRect screen = button->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(shown));
    // The left edges agree unless the menu would leave the screen; then it is moved left until it
    // ends at the screen's edge.
    EXPECT_TRUE(shown.left() == at.left() || shown.right() == screen.right()) << shown.left() << " " << at.left();
    // The first Down goes to the first entry. Its highlight grows to 1.0, and the picture is taken
    // only after that, so it always shows the same state.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([menu] { return menu->items()[0]->hasFocus() && menu->items()[0]->highlightShown() == 1.0; }));
    test::saveScreenshot(menu, QStringLiteral("auto_posting_setup_menu"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
    // Esc closes the menu alone: the button has the focus again and the dialog is still there,
    // although Esc in the dialog would close it.
    EXPECT_TRUE(waitUntil([button] { return button->hasFocus(); }));
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(AutoPostingSetupDialogTest, OutTemplatesGoToTheLibraryAndFiles)
{
    const auto local = openLocalDatabase(session());
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    // The library as it was before, kept to be written back at the end and to count the entries
    // against.
    const QVariantMap before = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("templates/read"), autoPostingRecord({{"refresh", true}}))));
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    const auto action = [&](const QString& text) { return menuAction(frame, text); };
    for (const char* text : {"Učitaj iz fajla", "Sačuvaj u fajl", "Učitaj šablon", "Sačuvaj kao šablon", "Sačuvaj u standardne"})
        ASSERT_TRUE(action(QString::fromUtf8(text)) && action(QString::fromUtf8(text))->isEnabled()) << text;

    // Saves the present draft under a name by way of the picker. It returns right after Enter,
    // because what follows differs: a new name is saved at once, a known one brings a question
    // first. Both callers therefore wait for their own outcome.
    const auto saveAs = [&](const QString& name) {
        action("Sačuvaj kao šablon")->choose();
        ZuvConfirmDialog* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZuvConfirmDialog*>("outTemplatePicker")) && picker->isVisible(); }));
        auto* field = picker->findChild<QLineEdit*>("templateName");
        field->setFocus();
        QTest::keyClicks(field, name);
        auto* confirm = buttonStarting(picker, "Sačuvaj šablon");
        ASSERT_TRUE(confirm->isEnabled());
        saveScreenshot(picker, QStringLiteral("auto_posting_setup_template_picker"));
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
    };
    saveAs(QStringLiteral("Izlazni"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->infoText().startsWith("WEB šablon je sačuvan"); }))
        << dialog->errorText().toStdString();
    // Differs from the first name in its first letter only. Names are compared without regard to
    // case, so this has to lead to the question and not to a second template.
    saveAs(QStringLiteral("izlazni"));
    ZuvConfirmDialog* overwrite = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (overwrite = m_window->findChild<ZuvConfirmDialog*>("templateOverwrite")) && overwrite->isVisible(); }));
    auto* yes = buttonStarting(overwrite, "Da — zameni");
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !m_window->findChild<ZuvConfirmDialog*>("templateOverwrite"); }));
    const QVariantMap after = autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("templates/read"), autoPostingRecord({{"refresh", true}}))));
    const QVariantList entries = after.value("templates").toList();
    // Two saves, one new entry: the second replaced the first and brought its own spelling with
    // it.
    ASSERT_EQ(entries.size(), before.value("templates").toList().size() + 1);
    EXPECT_EQ(entries.last().toMap().value("name"), QStringLiteral("izlazni"));

    // The setup to a file and back.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Izlazni_SEF_sema.json"));
    // The chooser is a shared hook. It is replaced by one that gives the same path for saving and
    // for loading, so no file window of the platform opens, and it is put back once the load is
    // done.
    const AutoPostingTemplateFileChooser platform = autoPostingTemplateFileChooser();
    autoPostingTemplateFileChooser() = [path](QWidget*, bool, const QString&) { return path; };
    action("Sačuvaj u fajl")->choose();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->infoText() == "Šema je sačuvana u izabranu lokalnu datoteku."; }))
        << dialog->errorText().toStdString();
    // Each type's note carries the information line under its own text and turns blue while there is one.
    auto* note = dialog->findChild<QLabel*>("outNote_380");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->toolTip(), QStringLiteral("Podešavanja važe kao podrazumevana za ovaj tip dokumenta. Pojedinačna šema partnera ima "
                                              "prednost. Provera ravnoteže ne upisuje podatke.\nŠema je sačuvana u izabranu lokalnu datoteku."));
    // Looks for at least one nearly opaque pixel with much blue and little red in the icon that
    // the label shows, which tells the information colour from a plain one without depending on
    // its exact shade.
    const auto blue = [](const QLabel* label) {
        const QImage painted = label->pixmap().toImage();
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor c = painted.pixelColor(x, y);
                if (c.alpha() > 200 && c.blue() > 150 && c.red() < 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(blue(note));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    written.close();
    // The file is decoded by the template code itself. The order kind 30 stands under the
    // financial key, so the file holds the draft as shown and not the older stored form.
    EXPECT_EQ(decodeOutgoingSetupTemplate(text).value("380_financial_vnal"), QStringLiteral("30"));
    // A template naming an account the firm lacks loads with a warning.
    QJsonDocument document = QJsonDocument::fromJson(text);
    // Qt's JSON types are values: object(), toArray() and toObject() give copies. The changed rule
    // therefore has to be put back into the array, and the array into the top object, before the
    // document is written.
    QJsonObject top = document.object();
    QJsonArray rules = top.value("rules").toArray();
    QJsonObject first = rules[0].toObject();
    first.insert("entries", QJsonArray{QJsonObject{{"mode", "S"}, {"category", ""}, {"rate", ""}, {"account", "99999"}, {"side", "D"},
                                                   {"amount", "nIzn"}, {"condition", ""}, {"description", ""}}});
    rules[0] = first;
    top.insert("rules", rules);
    QFile changedFile(path);
    // WriteOnly empties the existing file first, so nothing of the longer old text can remain
    // behind the new one.
    ASSERT_TRUE(changedFile.open(QIODevice::WriteOnly));
    changedFile.write(QJsonDocument(top).toJson());
    changedFile.close();
    action("Učitaj iz fajla")->choose();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->infoText().startsWith("Šema je učitana"); }))
        << dialog->errorText().toStdString();
    // An account unknown to this firm does not stop the load; it is named in the information line
    // for the user to settle. The draft has been replaced, so the dialog counts as changed.
    EXPECT_TRUE(dialog->infoText().contains("Konto 99999 ne postoji u ovoj firmi.")) << dialog->infoText().toStdString();
    EXPECT_TRUE(dialog->isDirty());
    // The single entry from the file has replaced the three stored ones instead of being added to
    // them. What the file calls "account" is the column "ledger" in the grid.
    EXPECT_EQ(dialog->tableRows("entries_380").size(), 1);
    EXPECT_EQ(dialog->tableRows("entries_380").first().value("ledger"), QStringLiteral("99999"));
    autoPostingTemplateFileChooser() = platform;
    // The load's line stays, so the rebuilt tab's note keeps it too.
    note = dialog->findChild<QLabel*>("outNote_380");
    // Looked up again, as the load has built the tabs anew and the earlier label went with the old
    // ones.
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->toolTip().endsWith(dialog->infoText())) << note->toolTip().toStdString();
    EXPECT_TRUE(blue(note));

    // The library as it was.
    ZUV_WAIT(repo.call(QStringLiteral("templates/save"),
                             autoPostingRecord({{"templates", before.value("templates")}, {"revision", after.value("revision")}})));
    // The loaded template was never saved as the firm's, so closing asks, and Enter on the focused
    // button drops it.
    auto* close = buttonStarting(frame, "Zatvori");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    QWidget* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (discard = m_window->findChild<ZuvConfirmDialog*>("setupDiscard")) && discard->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(focused()) && discard->isAncestorOf(focused()); }));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
}

// F1 in each section's dialog asks for that section's topic (the help key reads the focused
// widget's scopes), and the schema editor's for "eknjizenje.rules".
TEST_F(AutoPostingSetupDialogTest, F1FindsTheSectionsHelp)
{
    const auto local = openLocalDatabase(session());
    for (const QString& section : {QStringLiteral("SEF"), QStringLiteral("FISK"), QStringLiteral("OUT"), QStringLiteral("BANK"),
                                   QStringLiteral("OTHER")}) {
        SCOPED_TRACE(section.toStdString());
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        AutoPostingSetupDialog* dialog = openSetup(section, answer);
        ASSERT_TRUE(dialog);
        // The topic is found from the focused widget upwards, so the focus has to be inside the
        // dialog before it is asked for.
        ASSERT_TRUE(waitUntil([&] { return focused() && dialog->isAncestorOf(focused()); }));
        const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(focused());
        ASSERT_TRUE(topic.has_value());
        // The topic's id is the section in lower case after a fixed beginning: OUT gives
        // eknjizenje.setup.out. Its title is the section's own, so the help and the dialog carry
        // the same name.
        EXPECT_EQ(topic->id(), QStringLiteral("eknjizenje.setup.") + section.toLower());
        EXPECT_EQ(topic->title(), autoPostingSetupSection(section).title);
        // OTHER is 70 % of the screen high; the others 580, and OUT 874 wide, the rest 920.
        if (section != u"BANK") {
            // The expected height is cut to a whole number in the test: 70 % of a screen 1055 high
            // is 738.5 and gives 738. BANK is left out because it fills its frame and has no size
            // of its own.
            const int screenHeight = dialog->screen()->availableGeometry().height();
            EXPECT_EQ(dialog->minimumHeight(), section == u"OTHER" ? int(screenHeight * 0.7) : 580);
            EXPECT_EQ(dialog->minimumWidth(), section == u"OUT" ? 874 : 920);
        }
        if (section == u"OTHER")
            saveScreenshot(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), QStringLiteral("auto_posting_setup_other"));
        buttonStarting(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), "Zatvori")->click();
        // The close was not questioned, as nothing was changed. The answer is awaited so that the
        // next section does not open over a dialog still closing.
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    }
}

// A warehouse picked in the code list that the server's stock options do not offer stays out.
TEST_F(AutoPostingSetupDialogTest, OutRefusesAWarehouseTheServerDoesNotAllow)
{
    const auto local = openLocalDatabase(session());
    // Fills the local warehouse list, which the picker shows. It holds warehouses other than the
    // ZZ of the answer below, and that difference is what the test needs.
    ZUV_WAIT(zuvAwaited(SifarnikRepository(session()).syncTable(QStringLiteral("s_mag"), false)));
    const QJsonObject only{{"warehouses", QJsonArray{QJsonObject{{"sifra", "ZZ"}, {"naziv", "Jedini dozvoljeni"}}}},
                           {"document_kinds", QJsonArray{}}};
    // Tells the test server to answer the next request for stock options with this body, where ZZ
    // is the only warehouse. It counts for one request, so it has to be set before the dialog
    // opens and asks.
    const ServerAnswer fault = call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
                                    {{"method", "POST"}, {"path", "/auto-posting/stock/options"}, {"status", 200},
                                     {"body", QString::fromUtf8(QJsonDocument(only).toJson(QJsonDocument::Compact))}, {"times", 1}});
    ASSERT_EQ(fault.status, 200);
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("OUT", answer);
    ASSERT_TRUE(dialog);
    dialog->tabBar()->setFocus();
    QTest::keyClick(dialog->tabBar(), Qt::Key_Right);
    auto* warehouse = dialog->findChild<QComboBox*>("field_380_warehouse");
    // Once ZZ is among the choices, the prepared answer has arrived; before that, a picked
    // warehouse would be judged by another list.
    ASSERT_TRUE(waitUntil([&] { return warehouse->isVisible() && warehouse->findData(QStringLiteral("ZZ")) >= 0; }));
    warehouse->setFocus();
    QTest::keyClick(warehouse, Qt::Key_F2);
    ZuvSifarnikRowsDialog* picker = nullptr;
    // Searches the widgets of the whole application, because the picker need not be a child of the
    // window. Only a visible one counts, as one that has been closed may still exist for a while.
    const auto findPicker = [] {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* p = qobject_cast<ZuvSifarnikRowsDialog*>(w); p && p->isVisible())
                return p;
        }
        // The cast gives this return the same type as the one in the loop, which the deduced
        // return type of the lambda requires.
        return static_cast<ZuvSifarnikRowsDialog*>(nullptr);
    };
    // Waits for rows as well as for the focus: with an empty list the button would have nothing to
    // choose.
    ASSERT_TRUE(waitUntil([&] { return (picker = findPicker()) && picker->visibleCount() > 0
                                             && picker->isAncestorOf(QApplication::focusWidget()); }))
        << dialog->errorText().toStdString() << " focus " << (focused() ? focused()->objectName().toStdString() : "none");
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == QStringLiteral("Izabrani magacin nije dozvoljen."); })) << dialog->errorText().toStdString();
    // The refused warehouse has not reached the draft, so the dialog is still unchanged and the
    // button below closes it without a question.
    EXPECT_EQ(dialog->values().value("380_warehouse"), QString());
    EXPECT_FALSE(dialog->isDirty());
    buttonStarting(m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog"), "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
}

// The main operator over a read-only link: the firm's values are shown read-only, while his own
// standard values stay his to save, and "Sačuvaj" is on for them.
TEST_F(AutoPostingSetupDialogTest, AReadOnlyLinkLeavesOnlyTheUsersStandardValues)
{
    // Writes the right straight into the central database and closes it again on leaving the
    // block. The values follow the order of the question marks: the flag, the firm, the user.
    const auto setReadOnly = [](bool on) {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '00' AND firm_id = ? AND user_id = ?"),
                        {on ? 1 : 0, ZuvServerProcess::demoFirmId(), ZuvServerProcess::demoUserId()});
    };
    const auto readNow = [] {
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        return autoPostingMap(ZUV_WAIT(repo.call(QStringLiteral("settings/read"), autoPostingRecord({{"refresh", true}}))));
    };
    // Taken while the link can still be written and before the dialog saves, as the save from the
    // menu will put the whole draft into the user's level.
    const QVariantMap userSef = autoPostingSetupOverrides(readNow(), "USER", "SEF");
    setReadOnly(true);
    // The demo's standard values and link as they were, for the other tests of the suite.
    const auto restore = qScopeGuard([&] {
        // Runs on every way out of the test, a failed ASSERT included. The link comes first, then
        // the values with the revision read at that moment, since the dialog's save has moved it
        // on.
        setReadOnly(false);
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        ZUV_WAIT(repo.call(QStringLiteral("settings/save"),
                                 autoPostingRecord({{"scope", "USER"}, {"section", "SEF"}, {"values", userSef},
                                                    {"revision", readNow().value("user").toMap().value("revision")}})));
        readNow();
    });
    const auto local = openLocalDatabase(session());
    // A reading with refresh after the switch, so the dialog does not start from settings read
    // while the link could still be written.
    readNow();
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    AutoPostingSetupDialog* dialog = openSetup("SEF", answer);
    ASSERT_TRUE(dialog);
    // The two rights are separate: the read-only link takes away the saving of the firm's values
    // and leaves that of the user's own.
    EXPECT_FALSE(dialog->canSave());
    EXPECT_TRUE(dialog->canSaveUser());
    // One field of each kind, a text field, a box and a choice, as each is switched off through a
    // widget of its own.
    for (const char* name : {"field_goods_20", "field_reference_in_description", "field_F_method"}) {
        auto* field = dialog->findChild<QWidget*>(name);
        ASSERT_TRUE(field) << name;
        EXPECT_FALSE(field->isEnabled()) << name;
    }
    auto* frame = m_window->findChild<ZuvConfirmDialog*>("autoPostingSetupDialog");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(buttonStarting(frame, "Sačuvaj")->isEnabled());
    const auto action = [&](const QString& text) { return menuAction(frame, text); };
    ASSERT_TRUE(action("Sačuvaj u standardne") && action("Učitaj iz standardnih"));
    // Loading the standard values would change the firm's draft, which cannot be saved here, so
    // that entry is off while saving into the user's level stays on.
    EXPECT_FALSE(action("Učitaj iz standardnih")->isEnabled());
    ASSERT_TRUE(action("Sačuvaj u standardne")->isEnabled());
    action("Sačuvaj u standardne")->choose();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && !dialog->infoText().isEmpty(); })) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->infoText(), QStringLiteral("Standardne postavke su sačuvane. Postavke firme nisu snimljene."));
    EXPECT_TRUE(dialog->errorText().isEmpty());

    // The firm's own values are refused by the server itself (AutoPostingUserOnlyRight).
    EXPECT_FALSE(dialog->isDirty());
}

// The recognition rules dialog's side panel, its code look-ups, "Dodaj račun partneru" and
// "Upari vezni dokument", against the real zuv_server and the demo firm's local code lists.

#include "bank/dialogs/bank_item_rules_dialog.h"

#include "bank/dialogs/bank_dialog_test_support.h"
#include "bank/dialogs/bank_reconciliation_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

// The fixture gives the tests two views of the stored state that don't pass through the dialog:
// the saved user rules from the settings, and a partner's accounts straight from the firm's
// database. With them a test can tell what was written from what the dialog only shows. It can
// also replace the partner picker, so that no test has to work a second window.
class BankRulesSidePanelTest : public test::BankRulesDialogSuite<test::BankLocalListsSuite>
{
protected:
    // m_dialog turns null when the dialog is gone, as the waits on !m_dialog below rely on. After
    // a test that closed its dialog this therefore deletes null, which does nothing.
    void TearDown() override
    {
        // The dialog goes before the picker's stand-in (its window's) it may still be waiting on.
        delete m_dialog;
        BankRulesDialogSuite::TearDown();
    }

    // Reads the settings again on each call. A missing section comes out as an empty array, so
    // "nothing stored" shows up as size 0 and the tests check the size before they take the first
    // rule.
    static QJsonArray userRules()
    {
        return settings().value("bank_recognition").toObject().value("USER").toArray();
    }

    // The code, or the failure's text after "!".
    static std::optional<QString> codeOf(BankItemRulesDialog* dialog, const QString& key, const QString& text, const QString& ledger)
    {
        return ZUV_WAIT(caught(dialog, key, text, ledger));
    }
    // A coroutine may suspend, so its arguments are taken by value and live in its own frame;
    // codeOf then waits for it. Three outcomes stay apart: a code (or an empty text for an empty
    // input), no value for a code that isn't in the list, and "!" with the message for a refusal.
    static QCoro::Task<std::optional<QString>> caught(BankItemRulesDialog* dialog, QString key, QString text, QString ledger)
    {
        try {
            co_return co_await dialog->codeFor(key, text, ledger);
        } catch (const AppError& e) {
            co_return QStringLiteral("!") + e.message();
        }
    }

    // The window's partner picker answers at once with the given partner.
    void pickerAnswers(const QString& code)
    {
        // Only "partneri" is served here. The opener returns without awaiting anything, so the
        // chosen code is there as soon as the dialog asks and no picker window appears. Call this
        // before the button that needs the picker is pressed.
        ZuvSifarnikPickerOpener opener;
        opener.serves = [](const QString& entity) { return entity == u"partneri"; };
        opener.open = [code](QWidget*, QString, AppSession, QString, ZuvSifarnikPickerOptions) -> QCoro::Task<std::optional<QVariantMap>> {
            co_return QVariantMap{{"sifra", code}};
        };
        m_services->provide(ZuvCodeListDialogs{opener, {}, {}});
    }

    // Codes are compared exactly as stored, with their leading spaces: "    3" finds the partner,
    // "3" would give an empty list. A caller must check the size before it indexes the three
    // columns.
    static QStringList partnerAccounts(const QString& code)
    {
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        const QList<QStringList> rows = year.query(QStringLiteral("SELECT zirorac, zirorac2, zirorac3 FROM s_pp WHERE sifra = ?"), {code});
        return rows.isEmpty() ? QStringList() : rows[0];
    }
};

} // namespace

TEST_F(BankRulesSidePanelTest, TheSelectedRuleIsEditedBesideTheGridAndSavedOverItsRevision)
{
    BankItemRulesDialog* dialog = open(supplierItem());
    // The firm has no rule for the account: nothing selected, the item's own values, nothing editable.
    EXPECT_EQ(dialog->scope(), "FIRM");
    EXPECT_FALSE(dialog->selectedRule().has_value());
    EXPECT_EQ(dialog->input("ledger")->text(), "4350");
    EXPECT_FALSE(dialog->input("ledger")->isEnabled());
    EXPECT_FALSE(dialog->saveSideButton()->isEnabled());

    // Unlike the firm's scope above, the user's scope holds a rule for this account, and showing
    // the scope selects it at once. That is what makes the inputs editable.
    dialog->showScope(QStringLiteral("USER"));
    ASSERT_TRUE(dialog->selectedRule().has_value());
    EXPECT_EQ(dialog->input("ledger")->text(), "4350");
    EXPECT_EQ(dialog->input("partner")->text(), "    2");
    EXPECT_EQ(dialog->nameBeside("ledger"), "Dobavljači u zemlji");
    EXPECT_FALSE(dialog->nameBeside("partner").isEmpty());
    ASSERT_TRUE(dialog->input("description")->isEnabled());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_item_rules_side_panel"));

    // The item's own description, then the collective flag.
    QToolButton* source = nullptr;
    // Several tool buttons share this tooltip, one beside each input that has a source value. The
    // right one is told by its place: its centre lies within 2 pixels of the height of the
    // description input's centre.
    for (QToolButton* b : dialog->findChildren<QToolButton*>()) {
        if (b->toolTip() == u"Preuzmi izvorni podatak" && std::abs(dialog->input("description")->geometry().center().y() - b->geometry().center().y()) <= 2)
            source = b;
    }
    ASSERT_NE(source, nullptr);
    QTest::mouseClick(source, Qt::LeftButton);
    EXPECT_EQ(dialog->input("description")->text(), "Plaćanje fakture 9");
    // An edit goes into the visible rules at once, before any saving. Until the save button is
    // pressed only scopeChanged tells that the stored rules differ.
    EXPECT_EQ(dialog->visibleRules()[0].value("description").toString(), "Plaćanje fakture 9");
    dialog->collectiveBox()->setFocus();
    QTest::keyClick(dialog->collectiveBox(), Qt::Key_Space);
    // The flag has two forms: the rule holds "*", the grid's cell shows "Da".
    EXPECT_EQ(dialog->visibleRules()[0].value("collective").toString(), "*");
    EXPECT_EQ(dialog->table()->cellText(0, 5), "Da");
    EXPECT_TRUE(dialog->scopeChanged("USER"));
    ASSERT_TRUE(dialog->saveSideButton()->isEnabled());

    // An input emptied by hand empties the rule's value too.
    dialog->input("description")->setFocus();
    dialog->input("description")->selectAll();
    QTest::keyClick(dialog->input("description"), Qt::Key_Delete);
    EXPECT_EQ(dialog->visibleRules()[0].value("description").toString(), "");

    dialog->saveSideButton()->click();
    // Saving runs on after the click, so the stored rules may be read only when the dialog is no
    // longer busy.
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_FALSE(dialog->scopeChanged("USER"));
    const QJsonArray stored = userRules();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject().value("collective").toString(), "*");
    // The dialog's own row key must not get into the stored rule.
    EXPECT_FALSE(stored[0].toObject().contains("__bank_rule_id"));
    // The dialog stays open on the same rule.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->selectedRule().has_value());
}

TEST_F(BankRulesSidePanelTest, TypedCodesAreResolvedAgainstTheirListsAndTheAmgGroupDecidesThePartnerList)
{
    BankItemRulesDialog* dialog = open(supplierItem());
    EXPECT_EQ(codeOf(dialog, "ledger", "2020", ""), QStringLiteral("2020"));
    // An unknown code gives no value, which is not the same as the empty text given for an empty
    // or blank partner two lines down.
    EXPECT_EQ(codeOf(dialog, "ledger", "9999", ""), std::nullopt);
    EXPECT_EQ(codeOf(dialog, "partner", "", "2020"), QString());
    EXPECT_EQ(codeOf(dialog, "partner", "   ", "2020"), QString());
    EXPECT_EQ(codeOf(dialog, "partner", "    1", "2020"), QStringLiteral("    1"));
    // The employees' account takes its group's subanalytics, not partners.
    EXPECT_EQ(codeOf(dialog, "partner", "001", "2290"), QStringLiteral("001"));
    EXPECT_EQ(codeOf(dialog, "partner", "009", "2290"), std::nullopt);
    // Partner codes are stored right-aligned in five places, so a typed "1" becomes "    1". The
    // form with its spaces, checked above, comes back unchanged.
    EXPECT_EQ(codeOf(dialog, "partner", "1", "2020"), QStringLiteral("    1"));
    // The ledger account decides which list the partner code is looked up in. With an unknown
    // account there is no list to choose, so the answer is an error and not "no such code".
    EXPECT_EQ(codeOf(dialog, "partner", "001", "9999"), QStringLiteral("!Konto ne postoji u kontnom planu."));

    dialog->showScope(QStringLiteral("USER"));
    dialog->input("ledger")->setText("2290");
    dialog->input("partner")->setText("001");
    EXPECT_EQ(dialog->nameBeside("ledger"), "Potraživanja od zaposlenih");
    EXPECT_EQ(dialog->nameBeside("partner"), "Petar Petrović");
}

TEST_F(BankRulesSidePanelTest, ARuleIsSavedWithItsCodesInTheirStoredFormOrRefused)
{
    BankItemRulesDialog* dialog = open(supplierItem());
    dialog->showScope(QStringLiteral("USER"));
    const QJsonObject stored = dialog->visibleRules()[0];
    // Each call starts from the stored rule and changes one field, so an earlier refused value
    // can't influence the next case. It gives the refusal's message, or an empty text when the row
    // was accepted.
    const auto refused = [&](const char* key, const char* value) {
        QJsonObject edited = stored;
        edited.insert(QLatin1String(key), QLatin1String(value));
        try {
            // The first argument tells which row is replaced. It still matches in the last,
            // accepted call only because the refusals before it left the row as it was.
            dialog->saveRow(stored, edited);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refused("ledger", "9999"), QStringLiteral("Izaberite postojeći konto."));
    EXPECT_EQ(refused("partner", "999"), QStringLiteral("Subanalitika ne postoji u grupi konta. Izbor: F2."));
    EXPECT_EQ(dialog->visibleRules()[0], stored) << "a refused row changes nothing";
    EXPECT_EQ(refused("partner", "1"), QString());
    EXPECT_EQ(dialog->visibleRules()[0].value("partner").toString(), "    1");
}

TEST_F(BankRulesSidePanelTest, EnterInTheLedgerInputKeepsTheStoredCodeAndMovesOn)
{
    BankItemRulesDialog* dialog = open(supplierItem());
    dialog->showScope(QStringLiteral("USER"));
    QLineEdit* ledger = dialog->input("ledger");
    ledger->setFocus();
    ledger->selectAll();
    QTest::keyClicks(ledger, "2020");
    QTest::keyClick(ledger, Qt::Key_Return);
    // The focus moves on only after the typed code has been looked up, so losing the focus is the
    // sign that the rule already holds the new code.
    ASSERT_TRUE(test::bankWaitFor([&] { return !ledger->hasFocus(); }));
    EXPECT_EQ(dialog->visibleRules()[0].value("ledger").toString(), "2020");
    EXPECT_EQ(dialog->nameBeside("ledger"), "Kupci u zemlji");
}

TEST_F(BankRulesSidePanelTest, TheAccountIsAddedToAPartnersFirstFreeAccountFieldOnce)
{
    // 18 digits that leave 1 modulo 97.
    const QString account = QStringLiteral("340-0000007700077-55");
    QJsonObject item = supplierItem();
    item.insert("partner_account", account);
    // The supplier item's own account is replaced by the customers' account 2020, whose
    // subanalytics are partners.
    item.insert("account", "2020");
    // Partner 3's card names two accounts already; the third field is free.
    const QStringList before = partnerAccounts(QStringLiteral("    3"));
    // These three checks are the ground for the result below: with the second field filled and the
    // third empty, the first free field can only be the third.
    ASSERT_EQ(before.size(), 3);
    ASSERT_FALSE(before[1].trimmed().isEmpty());
    ASSERT_TRUE(before[2].trimmed().isEmpty());
    pickerAnswers(QStringLiteral("    3"));

    BankItemRulesDialog* dialog = open(item);
    ASSERT_TRUE(dialog->linkButton()->isEnabled());
    dialog->linkButton()->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QString());
    const QStringList after = partnerAccounts(QStringLiteral("    3"));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], account);
    // Linking also puts the chosen partner into the input, without anything typed there.
    EXPECT_EQ(dialog->input("partner")->text(), "    3");

    // Again: the card has it, nothing is written.
    dialog->linkButton()->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Partner već ima ovaj račun."));

    // The statement learns that the rules' ground changed.
    dialog->cancelButton()->click();
    // Cancelling normally leaves no answer, but the partner's card has been changed. The answer
    // therefore holds rules_changed alone, without a choice, and the statement dialog reacts to it
    // by dropping its item choices and proposing again.
    ASSERT_TRUE(dialog->answer().has_value());
    EXPECT_EQ(*dialog->answer(), (QJsonObject{{"rules_changed", true}}));
}

TEST_F(BankRulesSidePanelTest, WithAllThreeAccountsFilledTheOneChosenIsReplaced)
{
    const QStringList full{QStringLiteral("160-0000000000061-14"), QStringLiteral("160-0000000000062-11"),
                           QStringLiteral("160-0000000000063-08")};
    {
        // The block ends the connection's life before the table is synced. As this write goes past
        // the server, the row's _rev is raised by hand and the local list is synced explicitly
        // afterwards.
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        db.execute(QStringLiteral("UPDATE s_pp SET zirorac = ?, zirorac2 = ?, zirorac3 = ?, _rev = _rev + 1000 WHERE sifra = '    6'"),
                   {full[0], full[1], full[2]});
    }
    SifarnikRepository(session()).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    pickerAnswers(QStringLiteral("    6"));
    // 18 digits that leave 1 modulo 97.
    const QString account = QStringLiteral("340-0000007700077-55");
    QJsonObject item = supplierItem();
    item.insert("partner_account", account);
    item.insert("account", "2020");
    BankItemRulesDialog* dialog = open(item);
    dialog->linkButton()->click();
    QDialog* choice = nullptr;
    // The choice appears only after the dialog has worked through the partner's card, so it is
    // polled for. If it never comes, the dialog's own error text is printed with the failure.
    ASSERT_TRUE(test::bankWaitFor([&] {
        choice = dialog->findChild<QDialog*>(QStringLiteral("bankAccountFieldChoice"));
        return choice && choice->isVisible();
    })) << dialog->errorText().toStdString();
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Sva tri računa su popunjena — izaberite zamenu"));
    // The buttons are named after the columns, so the test picks the column to replace and doesn't
    // depend on the buttons' order.
    QPushButton* second = choice->findChild<QPushButton*>(QStringLiteral("bankAccountField_zirorac2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("zirorac2: ") + full[1]);
    test::saveScreenshot(choice, QStringLiteral("bank_account_field_choice"));
    second->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(partnerAccounts(QStringLiteral("    6")), (QStringList{full[0], account, full[2]}));
}

TEST_F(BankRulesSidePanelTest, AnAccountOfAnAmgGroupOrAReadOnlyFirmLinksNothing)
{
    pickerAnswers(QStringLiteral("    1"));
    BankItemRulesDialog* dialog = open(supplierItem());
    // 2290 takes its subanalytics from the group RAD and not from the partners, so the account
    // number has no partner's card to go to. The refusal comes although the picker would have
    // answered.
    dialog->input("ledger")->setText("2290");
    dialog->linkButton()->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Konto koristi grupu subanalitike RAD. Račun se ovde ne dodaje u S_PP."));
    dialog->input("ledger")->setText("9999");
    dialog->linkButton()->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Konto ne postoji u kontnom planu."));
    dialog->escape();
    // The first dialog must be gone before m_dialog is given the second one; otherwise TearDown
    // would delete only the second.
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));

    AppSession readOnly = session();
    // Only this copy of the session is read-only. The dialog is opened directly, because it needs
    // the changed session.
    readOnly.firmReadOnly = true;
    m_dialog = openBankItemRules(m_window.get(), readOnly, supplierItem(), std::nullopt);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog->isBusy(); }));
    EXPECT_FALSE(m_dialog->linkButton()->isEnabled());
}

TEST_F(BankRulesSidePanelTest, TheLinkedDocumentChosenForTheItemLeavesWithZapamtiIIzadji)
{
    // The question has one candidate partner and no documents, but allows a document entered by
    // hand. The matching can therefore be confirmed at once with the candidate and the original
    // document, "97 12".
    const QJsonObject question{{"_document", "Nalog: 10-2"},
                               {"sequence", 1},
                               {"account", "2020"},
                               {"partner_name", "Agro Bačka d.o.o."},
                               {"partner_account", kSupplierAccount},
                               {"reference", "97 12"},
                               {"credit_minor", 300000},
                               {"partners", QJsonArray{QJsonObject{{"code", "    3"}, {"name", "Agro Bačka d.o.o."}, {"pib", ""}, {"jbkjs", ""}}}},
                               {"documents", QJsonArray()},
                               {"requires_partner", true},
                               {"allow_manual_document", true},
                               {"original_document", "97 12"},
                               {"document_limit", 30}};
    BankItemRulesDialog* dialog = open(supplierItem(), question);
    ASSERT_TRUE(dialog->matchButton()->isVisible());
    dialog->matchButton()->click();
    BankItemMatchingDialog* matching = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        matching = m_window->findChild<BankItemMatchingDialog*>();
        return matching && matching->isVisible();
    }));
    ASSERT_TRUE(matching->chooseButton()->isEnabled());
    matching->chooseButton()->setFocus();
    QTest::keyClick(matching->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_window->findChild<BankItemMatchingDialog*>(); }));

    // The holder is shared with the dialog and outlives it, so the answer can still be read after
    // the dialog has closed itself.
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    dialog->saveAndCloseButton()->click();
    ASSERT_TRUE(test::bankWaitFor([&] { return answer->has_value(); }));
    // partner_code comes from the only candidate and posting_document from original_document. No
    // rule was edited and no account linked, so rules_changed is false and the statement keeps its
    // other choices.
    EXPECT_EQ(**answer,
              (QJsonObject{{"rules_changed", false},
                           {"choice", QJsonObject{{"partner_code", "    3"}, {"posting_document", "97 12"}, {"keep_reference", true}}}}));
}

// The rules of an item with an open question open in the program's dialog with the keyboard on
// "Upari vezni dokument"; back there after the matching, three Shift+Tabs reach "Zapamti i izađi",
// going round inside the dialog. Esc closes it without an answer.
TEST_F(BankRulesSidePanelTest, TheKeyboardStartsOnTheMatchingAndThreeShiftTabsReachZapamtiIIzadji)
{
    const QJsonObject question{{"_document", "Nalog: 10-2"}, {"sequence", 1}, {"account", "2020"},
                               {"partner_name", "Agro Bačka d.o.o."}, {"partner_account", kSupplierAccount},
                               {"reference", "97 12"}, {"requires_partner", true}, {"original_document", "97 12"}};
    BankItemRulesDialog* dialog = open(supplierItem(), question);
    ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
    ASSERT_NE(surface, nullptr) << "the rules stand in the program's dialog";
    EXPECT_FALSE(surface->barrierDismissible());
    QString title;
    for (const QLabel* label : surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
        if (label->isVisible())
            title = label->text();
    EXPECT_EQ(title, QStringLiteral("Poveži sa tabelom za prepoznavanje računa"));
    const auto focusName = [] {
        const QWidget* w = QApplication::focusWidget();
        const auto* b = qobject_cast<const QPushButton*>(w);
        return b ? b->text().toStdString() : w ? std::string(w->metaObject()->className()) : std::string("none");
    };
    // The focus arrives some time after the dialog is shown. Key presses sent earlier would go to
    // another widget, or to none, and the count of three would be wrong.
    ASSERT_TRUE(test::bankWaitFor([&] { return QApplication::focusWidget() == dialog->matchButton(); })) << focusName();
    // The focused widget is asked for anew at every step, because each Shift+Tab moves the focus.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->saveAndCloseButton()) << focusName();
    // Tab from there goes round to the first button, inside the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->nbsButton()) << focusName();
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_item_rules_framework_dialog"));
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Only when the dialog is gone does an empty holder prove that Esc gave no answer; before that
    // it would be empty anyway.
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
    EXPECT_FALSE(answer->has_value());
}

} // namespace zuv

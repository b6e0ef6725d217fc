// Copying the recognition rules of one counter-party account onto another from the statement's
// row menu, and the statement's account in the firm's BANK setup ("Postavke izvoda"), against the
// real zuv_server and its demo firm.

#include "bank/bank_recognition_copy.h"

#include "auto_posting/auto_posting_setup_dialog.h"
#include "bank/dialogs/bank_dialog_test_support.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zuv {
namespace {

// Tests copying recognition rules between counter-party accounts at two levels. The plain tests
// feed hand-built settings JSON to BankRecognitionCopy, where fromSettings collects an account's
// rules per scope and mergeInto returns the scopes that have to change. The fixture tests drive
// real statement dialogs: a row action copies or pastes, the test waits until the dialog is idle,
// and then it checks notices, stored rules and the proposal. A copy is kept by session context
// rather than by dialog, so it can be taken in one statement and pasted in another.
const QString kSource = QStringLiteral("160-0000000100000-00");
const QString kTarget = QStringLiteral("205-0000000000777-21");

// Everything except account, ledger and comment is fixed, so two rules built here can differ only
// in those three fields. That makes it plain which field keeps two rules apart in a merge.
QJsonObject rule(const QString& account, const char* ledger, const char* comment = "")
{
    return {{"account", account}, {"ledger", ledger}, {"partner", ""}, {"payment_code", "189"}, {"reference", "97 *"},
            {"description", ""}, {"collective", ""}, {"comment", comment}};
}

// Settings with the rules listed per scope under "bank_recognition". The other place rules can
// come from, the scope's own document, is built by hand in the working keys test.
QJsonObject settingsOf(const QJsonArray& user, const QJsonArray& firm)
{
    return {{"bank_recognition", QJsonObject{{"USER", user}, {"FIRM", firm}}}, {"can_save_user", true}, {"can_save_firm", true}};
}

} // namespace

TEST(BankRecognitionCopy, RulesOfTheSameAccountInAnyWritingAreCopiedAndPastedOnlyWhereMissing)
{
    // The source account written as 18 digits, and with its middle part shortened.
    const QJsonObject settings = settingsOf(QJsonArray{rule("1600000000100000-00", "2020"), rule(kTarget, "4350")},
                                            QJsonArray{rule("160-100000-00", "2020", "kupci"), rule(kSource, "2020", "kupci"),
                                                       rule(kSource, "2020", "drugi komentar"), rule(kTarget, "2410")});
    // Accounts are matched by number, not by text: 1600000000100000-00 and 160-100000-00 both
    // stand for 160-0000000100000-00 once the middle part is padded to 13 digits.
    const BankRecognitionCopy copy = BankRecognitionCopy::fromSettings(settings, kSource);
    EXPECT_EQ(copy.account, kSource);
    EXPECT_EQ(copy.rulesByScope.value("USER").size(), 1);
    EXPECT_EQ(copy.rulesByScope.value("FIRM").size(), 3);
    // The copy still holds duplicates: 1 USER rule plus 3 FIRM rules gives 4, although two of the
    // FIRM rules are alike. They are reduced only when merged.
    EXPECT_EQ(copy.count(), 4);

    // Each changed scope comes back as its complete new list, with the existing rules first and
    // the added ones behind them. USER goes from 2 to 3 rules and FIRM from 4 to 6.
    const QMap<QString, QJsonArray> changes = copy.mergeInto(settings, kTarget);
    // USER gains the rule the target has only as a FIRM rule; the two FIRM rules alike in every
    // identity field become one, the one with another comment stays apart.
    ASSERT_EQ(changes.value("USER").size(), 3);
    // Index 2 is the first place after the two existing USER rules. The pasted rule must carry the
    // target account, not the one it was copied from.
    EXPECT_EQ(changes.value("USER")[2].toObject().value("account").toString(), kTarget);
    ASSERT_EQ(changes.value("FIRM").size(), 6);
    // Indexes 4 and 5 follow the four existing FIRM rules, and the added rules keep the order in
    // which they were copied.
    EXPECT_EQ(changes.value("FIRM")[4].toObject().value("comment").toString(), "kupci");
    EXPECT_EQ(changes.value("FIRM")[5].toObject().value("comment").toString(), "drugi komentar");

    // Onto the account the rules came from nothing is added.
    EXPECT_TRUE(copy.mergeInto(settings, kSource).isEmpty());
    try {
        // An invalid target must throw. If the call returns, the next line fails the test, because
        // the catch block with the message check would be skipped without a sound.
        copy.mergeInto(settings, QStringLiteral("12-34"));
        ADD_FAILURE() << "pasted onto no account";
    } catch (const BankFormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravan broj računa."));
    }
}

TEST(BankRecognitionCopy, WorkingKeysAreDroppedAndTheRulesOfAScopeComeFromItsDocumentWhenNotListed)
{
    // One key that must not travel with a pasted rule and one unknown key that must: a paste may
    // not lose fields it does not know.
    QJsonObject withKeys = rule(kSource, "2020");
    withKeys.insert("__bank_rule_id", 7);
    withKeys.insert("extra", "ostaje");
    // There is no "bank_recognition" here, so the USER rules have to be found through user, rules,
    // the entry whose section is BANK, values and recognition.
    const QJsonObject settings{{"user", QJsonObject{{"rules", QJsonArray{QJsonObject{{"section", "BANK"},
                                                                                       {"values", QJsonObject{{"recognition", QJsonArray{withKeys}}}}}}}}}};
    EXPECT_EQ(BankRecognitionCopy::scopeRules(settings, "USER").size(), 1);
    // A scope with neither a list nor a document gives an empty list, not an error.
    EXPECT_TRUE(BankRecognitionCopy::scopeRules(settings, "FIRM").isEmpty());
    const QMap<QString, QJsonArray> changes = BankRecognitionCopy::fromSettings(settings, kSource).mergeInto(settings, kTarget);
    // Index 0 is the source rule that was already there; the pasted one follows it.
    const QJsonObject pasted = changes.value("USER")[1].toObject();
    EXPECT_FALSE(pasted.contains("__bank_rule_id"));
    EXPECT_EQ(pasted.value("extra").toString(), "ostaje");
    // A rule without an account arrives as a null JSON value and must match no account.
    EXPECT_FALSE(BankRecognitionCopy::sameAccount(QJsonValue(), kSource));
}

TEST(BankRecognitionCopy, ACopyIsSeenOnlyInItsOwnFirmAndYear)
{
    AppSession session;
    session.userId = QStringLiteral("10001");
    session.storedFirmId = QStringLiteral("7");
    session.posGod = QStringLiteral("2026");
    BankRecognitionCopy copy;
    copy.account = kSource;
    // The copy is stored under a context derived from the session. An account without any rules is
    // enough here, since only finding the copy again is tested.
    setBankRecognitionCopy(bankRecognitionCopyContext(session), copy);
    EXPECT_TRUE(bankRecognitionCopy(bankRecognitionCopyContext(session)).has_value());
    AppSession otherYear = session;
    otherYear.posGod = QStringLiteral("2025");
    EXPECT_FALSE(bankRecognitionCopy(bankRecognitionCopyContext(otherYear)).has_value());
    AppSession otherFirm = session;
    otherFirm.storedFirmId = QStringLiteral("8");
    EXPECT_FALSE(bankRecognitionCopy(bankRecognitionCopyContext(otherFirm)).has_value());
}

namespace {

// The paste question on screen, if any.
ZuvConfirmDialog* shownPasteQuestion()
{
    // Searches all widgets of the application, so the result does not depend on which window owns
    // the question. The visibility check keeps out a question that is closed but not yet
    // destroyed.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible() && d->objectName() == QStringLiteral("bankPasteConfirm"))
            return d;
    return nullptr;
}

// Opens a statement on the suite's window and works on its rows. The row helpers read m_dialog, so
// open() has to be called before any of them.
class BankRulesCopyDialogTest : public test::BankDialogSuite
{
protected:
    // The dialog goes before the base class takes down what it was opened on. If it has already
    // closed itself, the QPointer is null and the delete does nothing.
    void TearDown() override
    {
        delete m_dialog;
        BankDialogSuite::TearDown();
    }

    BankStatementDialog* open(const QString& id)
    {
        // Opening goes on after the call returns, so the rows can be relied on only once the
        // dialog is no longer busy.
        m_dialog = openBankStatement(m_window.get(), session(), id, true);
        EXPECT_TRUE(test::bankWaitFor([&] { return !m_dialog->isBusy(); }));
        return m_dialog;
    }

    // The counter-party account of the statement's item at index.
    QString itemAccount(int index) const
    {
        // Normalized, so that the result can be compared directly with ruleAccount() and with the
        // account shown in notices. The index is a displayed row, which may mean something else
        // once a proposal fills the table.
        return BankStatement::normalizeAccount(m_dialog->table()->displayedRow(index).value("partner_account").toString());
    }

    static int rulesOf(const QJsonObject& settings, const QString& scope, const QString& account)
    {
        int n = 0;
        // Counts by account number, so rules written in another form are included.
        for (const QJsonValue& r : BankRecognitionCopy::scopeRules(settings, scope))
            n += BankRecognitionCopy::sameAccount(r.toObject().value("account"), account) ? 1 : 0;
        return n;
    }

    // The row menu's entry by its label.
    ZuvTableOption option(const QString& label) const
    {
        for (const ZuvTableOption& o : m_dialog->table()->config().options) {
            if (o.label == label)
                return o;
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
        return {};
    }

    bool enabled(const QString& label, int row) const
    {
        const ZuvTableOption o = option(label);
        // An entry without an enabled callback, or whose callback gives no answer, counts as not
        // enabled.
        return o.enabled && o.enabled(m_dialog->table()->displayedRow(row)).value_or(false);
    }

    // Calls the entry's action directly, without opening the menu or checking that the entry is
    // enabled.
    void run(const QString& label, int row)
    {
        option(label).action(m_dialog->table()->displayedRow(row));
    }

    // Changes the operator's firm rights directly in the server's central database. A call with
    // false must be followed by one with true, or later tests run with the reduced rights.
    static void limitFirmRights(bool canEdit)
    {
        sql::Database central(s_server->centralDatabase());
        // Read only once, before the first change, so a later call cannot take the limited rights
        // for the original ones.
        if (!s_rights)
            s_rights = central.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE oper_id = '00'"));
        // Starts from the stored rights, so only can_edit changes and the other rights stay as
        // they were.
        QJsonObject limited = QJsonDocument::fromJson(s_rights->toUtf8()).object();
        if (!canEdit)
            limited.insert("can_edit", false);
        central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE oper_id = '00'"),
                        {canEdit ? *s_rights : QString::fromUtf8(QJsonDocument(limited).toJson(QJsonDocument::Compact))});
    }

    QPointer<BankStatementDialog> m_dialog;
    // Static because each test gets its own fixture object, while the original rights must outlive
    // them.
    static inline std::optional<QString> s_rights;
};

} // namespace

TEST_F(BankRulesCopyDialogTest, TheRulesOfOneItemsAccountArePastedOntoAnotherOnceAndTheStatementIsProposedAgain)
{
    BankStatementDialog* dialog = open(QStringLiteral("B2"));
    ASSERT_EQ(dialog->messageText(), QString());
    const QString source = itemAccount(0);
    const QString target = itemAccount(1);
    // Nothing copied yet in this firm and year.
    EXPECT_TRUE(enabled("Kopiraj knjiženja", 0));
    EXPECT_FALSE(enabled("Nalepi knjiženja", 1));

    run("Kopiraj knjiženja", 0);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->messageText(), QString());
    EXPECT_EQ(dialog->noticeText(), QStringLiteral("Kopirano pravila: 1. Račun: ") + source + u'.');
    EXPECT_TRUE(enabled("Nalepi knjiženja", 1));
    // The target starts without FIRM rules, so the count of 1 after the paste can come only from
    // the paste.
    ASSERT_EQ(rulesOf(settings(), "FIRM", target), 0);

    run("Nalepi knjiženja", 1);
    // The program's own question, titled, with the keyboard on "Nalepi".
    ZuvConfirmDialog* ask = nullptr;
    // Waits for the focus as well as for the question, because the Return key below goes to
    // whichever widget has the focus.
    ASSERT_TRUE(test::bankWaitFor([&] {
        ask = shownPasteQuestion();
        return ask != nullptr && QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "bankPasteConfirmYes";
    }));
    const QString question = QStringLiteral("Dodati 1 pravila sa računa ") + source + QStringLiteral(" na račun ") + target
        + QStringLiteral("? Postojeća pravila ostaju sačuvana.");
    QStringList texts;
    // Hidden labels are left out, so the texts checked are ones the user can see.
    for (const QLabel* label : ask->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Nalepi knjiženja"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(question)) << texts.join(u'|').toStdString();
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Nalepi"));
    test::settle();
    test::saveScreenshot(ask->window(), QStringLiteral("bank_paste_rules"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Being idle is not enough: the proposal was empty before the paste, and a filled one shows
    // that the statement was proposed again with the new rule.
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy() && !dialog->proposal().isEmpty(); }));
    EXPECT_EQ(dialog->messageText(), QString());
    EXPECT_EQ(dialog->noticeText(), QStringLiteral("Nalepljeno pravila: 1. Račun: ") + target + u'.');
    EXPECT_EQ(rulesOf(settings(), "FIRM", target), 1);

    // Again onto the same account: nothing is missing there any more.
    int targetRow = -1;
    // The table now shows proposal rows, so the target need not be at row 1 any more. It is looked
    // up by the account each row stands for.
    for (int i = 0; i < dialog->table()->displayedCount(); ++i) {
        if (dialog->ruleAccount(i) == target)
            targetRow = i;
    }
    ASSERT_GE(targetRow, 0);
    run("Nalepi knjiženja", targetRow);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->noticeText(), QStringLiteral("Sva kopirana pravila već postoje za ovaj račun."));
    EXPECT_EQ(rulesOf(settings(), "FIRM", target), 1);
}

TEST_F(BankRulesCopyDialogTest, APasteThatWouldAddFirmRulesWithoutTheFirmsRightWritesNothing)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    ASSERT_EQ(dialog->messageText(), QString());
    // Statement 2's bank fee account has a FIRM rule; copy it from there first.
    {
        // A second statement dialog in the same session takes the copy, which is then pasted in
        // the first one.
        QPointer<BankStatementDialog> other = openBankStatement(m_window.get(), session(), QStringLiteral("B2"), true);
        ASSERT_TRUE(test::bankWaitFor([&] { return !other->isBusy(); }));
        other->copyRecognition(2);
        ASSERT_TRUE(test::bankWaitFor([&] { return !other->isBusy(); }));
        EXPECT_TRUE(other->noticeText().startsWith(QStringLiteral("Kopirano pravila: 1. Račun: 325-"))) << other->noticeText().toStdString();
        other->leave();
        // Leaving destroys the dialog, which turns the QPointer null.
        ASSERT_TRUE(test::bankWaitFor([&] { return !other; }));
    }
    const QString target = itemAccount(0);
    // Compared with the count before the paste rather than with zero, so FIRM rules the target
    // already has do not matter.
    const int before = rulesOf(settings(), "FIRM", target);
    limitFirmRights(false);
    dialog->pasteRecognition(0);
    // The paste must have ended before the rights are restored; a request still running could
    // otherwise meet the full rights and succeed.
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    limitFirmRights(true);
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Nemate pravo upisa u Firmina pravila. Ništa nije nalepljeno."));
    // The refusal comes without a question left on screen for the user to answer.
    EXPECT_EQ(shownPasteQuestion(), nullptr);
    EXPECT_EQ(rulesOf(settings(), "FIRM", target), before);
}

TEST_F(BankRulesCopyDialogTest, AProposalRowsAccountIsItsItemsAndTheBanksRowIsTheStatementsOwn)
{
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    const QString item = itemAccount(0);
    dialog->proposeButton()->setFocus();
    // The press starts the proposal at once: the dialog is busy until it ends.
    QTest::keyClick(dialog->proposeButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    // One row for the item and one for the bank's own side, which has no counter-party and so
    // answers with the statement's account.
    ASSERT_EQ(dialog->table()->displayedCount(), 2);
    EXPECT_EQ(dialog->ruleAccount(0), item);
    EXPECT_EQ(dialog->ruleAccount(1), dialog->statement()->account());
    // Busy, neither entry is offered. What the row menu offers is read the moment the proposal
    // starts, as "Predloži" goes grey: on a loaded machine the server may answer before the call
    // first waits, and the proposal is over by the time prepare() returns.
    std::optional<bool> offeredWhileBusy;
    // The button's enabled state also changes when the proposal ends, so the handler takes only
    // the change to disabled while the dialog is busy, and keeps just the first reading.
    test::ZuvOnEvent started(dialog->proposeButton(), QEvent::EnabledChange, [&] {
        if (!dialog->proposeButton()->isEnabled() && dialog->isBusy() && !offeredWhileBusy)
            offeredWhileBusy = dialog->canCopyRules(0);
    });
    dialog->prepare();
    // An empty optional means the handler never saw a proposal start, which must not be mistaken
    // for an entry correctly withheld.
    ASSERT_TRUE(offeredWhileBusy.has_value()) << "the proposal did not start: \"" << dialog->messageText().toStdString() << '"';
    EXPECT_FALSE(*offeredWhileBusy);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->canCopyRules(0));
}

TEST_F(BankRulesCopyDialogTest, TheStatementsSettingsOpenTheBankSetupOnItsAccountAndAChangedOrderKindDropsTheProposal)
{
    ASSERT_TRUE(autoPostingServices(m_window.get()) && autoPostingServices(m_window.get())->bankAccountSetup)
        << "the statement's window opens the setup";
    BankStatementDialog* dialog = open(QStringLiteral("B3"));
    ASSERT_EQ(dialog->orderKindText(), QStringLiteral("10"));
    dialog->proposeButton()->setFocus();
    QTest::keyClick(dialog->proposeButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    // A proposal has to exist at this point, or finding it empty at the end would prove nothing.
    ASSERT_FALSE(dialog->proposal().isEmpty());

    ASSERT_TRUE(dialog->settingsButton()->isEnabled());
    dialog->settingsButton()->setFocus();
    QTest::keyClick(dialog->settingsButton(), Qt::Key_Return);
    AutoPostingSetupDialog* setup = nullptr;
    // The setup is a child of the main window, not of the statement, and its tables can be read
    // only when loading has finished.
    ASSERT_TRUE(test::bankWaitFor([&] {
        setup = m_window->findChild<AutoPostingSetupDialog*>();
        return setup && setup->isVisible() && !setup->isLoading();
    }));
    EXPECT_EQ(setup->errorText(), QString());
    // The accounts tab, on the statement's own account.
    EXPECT_EQ(setup->bankTab(), 1);
    const QString account = dialog->statement()->account();
    QVariantMap row;
    // Compared as bank accounts, since the setup may write the number differently. If no row
    // matches, row stays empty and the checks below fail.
    for (const QVariantMap& r : setup->tableRows("accounts")) {
        if (autoPostingSameBankAccount(r.value("account").toString(), account))
            row = r;
    }
    EXPECT_EQ(row.value("vnal").toString(), "10");
    EXPECT_EQ(row.value("ledger").toString(), "2410");
    test::saveScreenshot(setup->window(), QStringLiteral("bank_account_setup"));

    // Another workstation gives the account another order kind while the setup is open.
    const QJsonObject read = settings();
    // The list is taken from the effective settings and saved whole as the FIRM values, so the
    // accounts that do not change must be sent too.
    QJsonArray accounts = read.value("effective").toObject().value("BANK").toObject().value("accounts").toArray();
    ASSERT_EQ(accounts.size(), 3);
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        // toObject() gives a copy, so the changed account has to be put back into the array.
        QJsonObject a = accounts[i].toObject();
        if (autoPostingSameBankAccount(a.value("account").toString(), account)) {
            a.insert("vnal", "12");
            accounts[i] = a;
        }
    }
    ZuvRecord arguments = apMap();
    arguments->set(QStringLiteral("scope"), QStringLiteral("FIRM"));
    arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
    arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"accounts", accounts}}));
    // The revision comes from the same read as the accounts, so the save refers to the state it
    // was built from.
    arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(read.value("firm").toObject().value("revision").toInteger())));
    QString error;
    autoPosting(QStringLiteral("settings/save"), arguments, &error);
    ASSERT_EQ(error, QString());

    // Esc closes the unchanged setup; the statement reads its order kind again and drops the proposal.
    setup->grid("accounts")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Both conditions are needed: the setup must be gone, and the statement must have finished
    // reading its settings again.
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_window->findChild<AutoPostingSetupDialog*>() && !dialog->isBusy(); }));
    EXPECT_EQ(dialog->orderKindText(), QStringLiteral("12"));
    EXPECT_TRUE(dialog->proposal().isEmpty());
    EXPECT_TRUE(dialog->itemChoices().isEmpty());
}

} // namespace zuv

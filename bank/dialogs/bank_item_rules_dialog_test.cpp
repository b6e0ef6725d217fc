// The recognition rules dialog against the real zuv_server: the rules of one counter-party account
// in both scopes, a grid edit written over the revision it was read with, a stale revision and a
// missing firm right refused, and the cell checks.

#include "bank/dialogs/bank_item_rules_dialog.h"

#include "bank/dialogs/bank_dialog_test_support.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"

#include "ui/widgets/zuv_icon.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

// Each test opens its dialog through this fixture and then waits for m_dialog to become null to
// learn that it has closed. What the server holds is read back through settings(), apart from what
// the dialog itself believes.
class BankItemRulesDialogTest : public test::BankRulesDialogSuite<test::BankDialogSuite>
{
protected:
    // The dialog of a payment from the account.
    BankItemRulesDialog* open(const QString& account = kSupplierAccount)
    {
        // The qualifier is needed: this open() hides the base's one of the same name, which takes
        // the whole payment item instead of an account number.
        return BankRulesDialogSuite::open(supplierItem(account));
    }

    // The user's rules as another workstation saves them.
    static QString saveUserRulesElsewhere(const QJsonArray& rules, qint64 revision)
    {
        // Calls the server's settings/save directly, past the open dialog, so the dialog goes on
        // holding the revision it read earlier. An empty return value means the save was accepted.
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("scope"), QStringLiteral("USER"));
        arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
        arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"recognition", rules}}));
        arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(revision)));
        QString error;
        autoPosting(QStringLiteral("settings/save"), arguments, &error);
        return error;
    }
};

} // namespace

TEST_F(BankItemRulesDialogTest, TheAccountsRulesOfBothScopesAreShownAndAnEditIsWrittenOverItsRevision)
{
    // The checks that follow read the rules without waiting, so they rely on open() returning once
    // the rules are loaded.
    BankItemRulesDialog* dialog = open();
    ASSERT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->headerText(),
              QStringLiteral("Broj računa: 205-0000005500000-79\nBroj dokumenta: 9/2026\nOpis: Plaćanje fakture 9"));
    // The firm has no rule of its own for the supplier's account; the user has one.
    EXPECT_EQ(dialog->scope(), QStringLiteral("FIRM"));
    EXPECT_TRUE(dialog->visibleRules().isEmpty());
    dialog->showScope(QStringLiteral("USER"));
    ASSERT_EQ(dialog->visibleRules().size(), 1);
    EXPECT_EQ(dialog->table()->cellText(0, 0), QStringLiteral("4350"));
    EXPECT_EQ(dialog->table()->cellText(0, 5), QStringLiteral("Ne"));
    // The code fields' buttons are the set's search icon; the reference's hint is read whole.
    for (const char* key : {"ledger", "partner"}) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("bankRuleSide_") + QLatin1String(key));
        ASSERT_NE(edit, nullptr);
        QToolButton* search = nullptr;
        // Both code fields have a button with this same tooltip, so the right one is told by
        // height: its centre must lie between the input's top and bottom edges. For an input from
        // y 100 to 124, a button centred at 112 is taken and one centred at 140 is not. Geometry
        // is relative to the parent widget, so the comparison holds only while input and button
        // share a parent.
        for (QToolButton* b : dialog->findChildren<QToolButton*>())
            if (b->toolTip() == QStringLiteral("Šifarnik (F2)") && b->geometry().center().y() > edit->geometry().top()
                && b->geometry().center().y() < edit->geometry().bottom())
                search = b;
        ASSERT_NE(search, nullptr) << key;
        EXPECT_EQ(search->text(), QString()) << key;
        // QIcon has no equality operator, so both icons are drawn at 16 pixels and their images
        // compared.
        EXPECT_TRUE(search->icon().pixmap(16).toImage() == zuvIcon(ZuvIcon::Search).pixmap(16).toImage()) << key;
    }
    const QString hint = QStringLiteral("Uslov do 20 znakova; * je obrazac. Puni broj je prikazan iznad.");
    QLabel* hintLabel = nullptr;
    // The text must match in full and the label be visible, so a hint set in a shortened form is
    // not found and the assertion below fails.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == hint && label->isVisible())
            hintLabel = label;
    ASSERT_NE(hintLabel, nullptr) << "the hint is not shown whole";
    // heightForWidth gives the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last lines. The next check maps the label's right edge into the
    // dialog's coordinates, so the text may not run past the side either.
    EXPECT_GE(hintLabel->height(), hintLabel->heightForWidth(hintLabel->width()));
    EXPECT_LE(hintLabel->mapTo(dialog, QPoint(hintLabel->width(), 0)).x(), dialog->width());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_item_rules"));

    // A rule made collective and bound to a payment code.
    QJsonObject edited = dialog->visibleRules()[0];
    // The edit is made on a copy, because saveRow wants the row as it stands as well as the edited
    // one. The copy keeps the row's working keys, which must be gone from what the server stores.
    edited.insert("payment_code", "221");
    edited.insert("collective", "*");
    dialog->saveRow(dialog->visibleRules()[0], edited);
    EXPECT_TRUE(dialog->scopeChanged("USER"));
    EXPECT_FALSE(dialog->scopeChanged("FIRM"));
    // Read after the row save, so the increase by one expected below counts only the write made by
    // the closing button.
    const qint64 before = settings().value("user").toObject().value("revision").toInteger();

    // The holder is taken while the dialog still exists. Once it has closed, the answer can no
    // longer be asked of the dialog, but the shared pointer keeps it alive.
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    dialog->saveAndCloseButton()->setFocus();
    QTest::keyClick(dialog->saveAndCloseButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; })) << (m_dialog ? m_dialog->errorText().toStdString() : "");
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->value("rules_changed").toBool());
    const QJsonObject after = settings();
    EXPECT_EQ(after.value("user").toObject().value("revision").toInteger(), before + 1);
    const QJsonArray rules = after.value("bank_recognition").toObject().value("USER").toArray();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].toObject().value("payment_code").toString(), "221");
    EXPECT_EQ(rules[0].toObject().value("collective").toString(), "*");
    // The working identity has meaning only inside an open dialog; keys beginning with two
    // underscores are dropped before the rules are written.
    EXPECT_FALSE(rules[0].toObject().contains("__bank_rule_id"));
}

TEST_F(BankItemRulesDialogTest, ARuleSavedMeanwhileOnAnotherWorkstationIsNotOverwritten)
{
    BankItemRulesDialog* dialog = open();
    dialog->showScope(QStringLiteral("USER"));
    ASSERT_EQ(dialog->visibleRules().size(), 1);
    QJsonObject edited = dialog->visibleRules()[0];
    edited.insert("description", "Roba");
    dialog->saveRow(dialog->visibleRules()[0], edited);

    // The same rules are saved back unchanged, so only the revision moves. If the dialog read
    // revision 7, this save makes it 8, and the dialog's own save still offers 7 and is refused.
    const QJsonObject current = settings();
    ASSERT_EQ(saveUserRulesElsewhere(current.value("bank_recognition").toObject().value("USER").toArray(),
                                     current.value("user").toObject().value("revision").toInteger()),
              QString());

    // The task is not awaited: it runs at once up to its first suspension, and by then the dialog
    // must be busy, or the wait below would end before the server has answered.
    dialog->save(false);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(),
              QStringLiteral("Podešavanja su u međuvremenu promenjena na drugom mestu. Osvežite ih i pokušajte ponovo."));
    // A refused write keeps the edit pending and the dialog open, so the user's work is not lost.
    EXPECT_TRUE(dialog->scopeChanged("USER"));
    EXPECT_TRUE(dialog->isVisible());
    // Esc closes without an answer: nothing was written.
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    // The key goes to the grid, not to the dialog, which also checks that the grid does not keep
    // Esc for itself.
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));
    EXPECT_FALSE(answer->has_value());
}

TEST_F(BankItemRulesDialogTest, WithoutTheFirmsEditRightItsRulesAreOnlyShownAndTheServerRefusesTheWrite)
{
    sql::Database central(s_server->centralDatabase());
    // The original text is kept whole to be put back at the end; the copy changes can_edit alone,
    // so the operator's other rights stay as they were.
    const QString rights = central.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE oper_id = '00'"));
    QJsonObject limited = QJsonDocument::fromJson(rights.toUtf8()).object();
    limited.insert("can_edit", false);
    central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE oper_id = '00'"),
                    {QString::fromUtf8(QJsonDocument(limited).toJson(QJsonDocument::Compact))});

    BankItemRulesDialog* dialog = open(QStringLiteral("325-0009300000001-22"));
    // This account has a rule in the firm's scope, which is the scope shown first, so no showScope
    // call is needed.
    ASSERT_EQ(dialog->visibleRules().size(), 1);
    EXPECT_FALSE(dialog->canSave());
    QJsonObject edited = dialog->visibleRules()[0];
    edited.insert("ledger", "5400");
    // saveRow reports a refusal by throwing, so reaching the line after it is the failure.
    // ADD_FAILURE does not leave the test, and the rights are still restored below.
    try {
        dialog->saveRow(dialog->visibleRules()[0], edited);
        ADD_FAILURE() << "saved without the right";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nemate pravo izmene pravila."));
    }
    // The server refuses the write whatever the workstation thinks.
    ZuvRecord arguments = apMap();
    arguments->set(QStringLiteral("scope"), QStringLiteral("FIRM"));
    arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
    arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"recognition", QJsonArray()}}));
    // The current revision is sent so that the refusal can come only from the missing right and
    // not from a stale revision.
    arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(settings().value("firm").toObject().value("revision").toInteger())));
    QString error;
    autoPosting(QStringLiteral("settings/save"), arguments, &error);
    EXPECT_EQ(error, QStringLiteral("Nemate pravo da menjate podešavanja firme."));

    // The rights live in the server's database, not in the fixture, so a later test on the same
    // server would otherwise find the operator without the edit right.
    central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE oper_id = '00'"), {rights});
}

TEST(BankRuleChecks, CellsAreCheckedForTheirLengthAndTheLedgerAccount)
{
    // Limits are inclusive: nine characters are refused for a ledger account and eight pass, just
    // as 30 pass and 31 are refused for a description.
    EXPECT_EQ(bankRuleCellProblem("ledger", "123456789"), QStringLiteral("Konto: najviše 8 znakova."));
    EXPECT_EQ(bankRuleCellProblem("ledger", "12345678"), std::nullopt);
    // A blank counts as no ledger account at all. Only this key is tested as required; an empty
    // partner passes below.
    EXPECT_EQ(bankRuleCellProblem("ledger", " "), QStringLiteral("Izaberite konto."));
    EXPECT_EQ(bankRuleCellProblem("partner", "123456"), QStringLiteral("Partner: najviše 5 znakova."));
    EXPECT_EQ(bankRuleCellProblem("partner", ""), std::nullopt);
    EXPECT_EQ(bankRuleCellProblem("payment_code", "2211"), QStringLiteral("Šif. pl.: najviše 3 znakova."));
    EXPECT_EQ(bankRuleCellProblem("reference", QString(21, u'9')), QStringLiteral("Br. dok.: najviše 20 znakova."));
    EXPECT_EQ(bankRuleCellProblem("description", QString(30, u'a')), std::nullopt);
    EXPECT_EQ(bankRuleCellProblem("description", QString(31, u'a')), QStringLiteral("Opis: najviše 30 znakova."));
}

TEST(BankRuleChecks, AnAccountIsTheDialogsWhenItsTextOrItsNormalFormIsTheSame)
{
    // The short form equals the long one once its middle part is padded with zeros to 13 digits:
    // 5000 becomes 0000000005000.
    EXPECT_TRUE(bankSameAccount("160-5000-12", "160-0000000005000-12"));
    EXPECT_TRUE(bankSameAccount("", ""));
    // An empty account matches only another empty one, so a rule without an account is not taken
    // for every account's rule.
    EXPECT_FALSE(bankSameAccount("", "160-0000000005000-12"));
    // A text that is not a full account number can match only by being identical, as the next
    // check shows.
    EXPECT_FALSE(bankSameAccount("12345", "160-0000000005000-12"));
    EXPECT_TRUE(bankSameAccount("12345", "12345"));
}

} // namespace zuv

namespace zuv {

TEST_F(BankItemRulesDialogTest, TheRegistersAnswerForTheAccountIsShownAndAnUnknownAccountIsSaid)
{
    BankItemRulesDialog* dialog = open();
    dialog->nbsButton()->click();
    QDialog* shown = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        // The answer window is looked up by object name among the dialog's children on each turn
        // of the wait, since it appears only after the register has replied.
        shown = dialog->findChild<QDialog*>(QStringLiteral("bankNbsAnswer"));
        return shown && shown->isVisible();
    })) << dialog->errorText().toStdString();
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Provera kod NBS"));
    const QString text = shown->findChild<QPlainTextEdit*>(QStringLiteral("bankNbsText"))->toPlainText();
    // Two spaces a level: the firm's name is one level down.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"aktivan\": true"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \"naziv\": \"Agro Bačka d.o.o.\""))) << text.toStdString();
    QTest::keyClick(shown, Qt::Key_Return);
    // Both conditions matter: escape() does nothing while the dialog is busy, so calling it before
    // the check has ended would leave the dialog open and the next wait would time out.
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy() && !dialog->findChild<QDialog*>(QStringLiteral("bankNbsAnswer")); }));
    dialog->escape();
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_dialog; }));

    // An account the register does not hold.
    dialog = open(QStringLiteral("170-0000004400123-84"));
    dialog->nbsButton()->click();
    // The error line is cleared when a busy step begins and filled when it ends, so a text on an
    // idle dialog belongs to this check.
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }));
    EXPECT_TRUE(dialog->errorText().contains(QStringLiteral("Firma nije pronađena u registru NBS."))) << dialog->errorText().toStdString();
}

} // namespace zuv

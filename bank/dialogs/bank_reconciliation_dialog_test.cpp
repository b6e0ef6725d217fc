// The open questions of several statements at once: the display rows of their orders, a partner
// picked among the candidates, and the confirmation; the demo firm's real question beside one of
// a second statement.

#include "bank/dialogs/bank_reconciliation_dialog.h"

#include "bank/dialogs/bank_dialog_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QJsonArray>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// An item of a second statement whose account two partner cards name; partner 5 has one suggested
// open invoice.
QJsonObject candidateQuestion()
{
    // The partner codes are padded to five characters, and documents name their partner by the
    // same padded text, so both spellings must stay alike. The one suggested document belongs to
    // partner 5, which lets a pick of that partner settle on F-12. `_key` is `_row_key` plus `|`
    // and the sequence: `BANK|I|160|B9` and 1 give `BANK|I|160|B9|1`.
    return {{"_key", "BANK|I|160|B9|1"}, {"_row_key", "BANK|I|160|B9"}, {"sequence", 1}, {"account", "2020"},
            {"partner_name", "Agro Bačka d.o.o."}, {"partner_account", "160-0000000100000-00"}, {"reference", "97 12"},
            {"partners", QJsonArray{QJsonObject{{"code", "    5"}, {"name", "Agro Bačka d.o.o."}, {"pib", "100000371"}},
                                    QJsonObject{{"code", "    7"}, {"name", "Agro Bačka Sever"}, {"pib", "100000444"}}}},
            {"documents", QJsonArray{QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}, {"suggested", true}}}},
            {"requires_partner", true}, {"allow_manual_document", true}, {"original_document", "97 12"},
            {"reason", "Partner nije određen."}, {"debit", "0.00"}, {"credit", "1500.00"}};
}

// The order that belongs to candidateQuestion. Its key equals the question's `_row_key`, and the
// first row lists sequence 1 among its sources, which ties the two together.
QJsonObject candidateGroup()
{
    // The second row has no source sequences, so no question can claim it: it is the bank's own
    // side, whose debit of 1500.00 balances the credit above.
    return {{"key", "BANK|I|160|B9"},
            {"label", "10-9"},
            {"rows", QJsonArray{QJsonObject{{"source_sequences", QJsonArray{1}}, {"account", "2020"}, {"partner_account", "160-0000000100000-00"},
                                            {"reference", "97 12"}, {"debit", "0.00"}, {"credit", "1500.00"}},
                                QJsonObject{{"source_sequences", QJsonArray()}, {"account", "2410"}, {"debit", "1500.00"}, {"credit", "0.00"}}}}};
}

// Adds the demo statement to the shared dialog suite, from which the cases take the window and the
// session.
class BankReconciliationDialogTest : public test::BankDialogSuite
{
protected:
    // The demo firm's statement 2 as the window gathers it: its open question and its order.
    void demoStatement(QJsonArray& questions, QJsonArray& groups)
    {
        // The prerequisites are computed for real from the demo data, not written out as a
        // fixture, so the question below has the shape the posting code gives it.
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("invoice_id"), QStringLiteral("B2"));
        // No answers are passed in, so the statement is asked about as if nobody had chosen
        // anything yet.
        arguments->set(QStringLiteral("bank_choices"), apFromJson(QJsonObject{}));
        QString error;
        const QJsonObject pre = apToJson(ZuvValue(autoPosting(QStringLiteral("prerequisites"), arguments, &error))).toObject();
        // A fatal assertion returns from this helper alone, and the calling test runs on. The
        // caller therefore checks the number of questions before it uses them.
        ASSERT_EQ(error, QString());
        const QString rowKey = QStringLiteral("BANK|I|205|B2");
        // The result carries neither `_row_key` nor `_key` as the dialog needs them, so they are
        // added here. Sequence 1 of this statement becomes `BANK|I|205|B2|1`, and the statement
        // part keeps equal sequences of two statements apart.
        for (const QJsonValue& q : pre.value("bank_resolutions").toArray()) {
            QJsonObject question = q.toObject();
            question.insert("_row_key", rowKey);
            question.insert("_key", rowKey + u'|' + QString::number(question.value("sequence").toInt()));
            questions.append(question);
        }
        // The group must carry the same row key as its questions, or its rows would not find them.
        groups.append(QJsonObject{{"key", rowKey}, {"label", "10-2"}, {"rows", pre.value("rows")}});
    }
};

} // namespace

// The same order is passed twice just to get two groups; the second one repeats the first after
// the separator.
TEST(BankMatchingRows, GroupsAreSeparatedAndTheBanksRowNeverAsksForAPartner)
{
    const QList<QJsonObject> rows =
        bankMatchingDisplayRows(QJsonArray{candidateQuestion()}, QJsonArray{candidateGroup(), candidateGroup()}, QJsonObject{});
    // Two rows for each of the two groups and one separator between them: 2 + 1 + 2.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].value("_document").toString(), "Nalog: 10-9");
    EXPECT_EQ(rows[0].value("partner_name").toString(), "Agro Bačka d.o.o.");
    // The question requires a partner, and there is neither a choice nor a suggested partner for
    // it, so the row is blocked and shows the question's own reason.
    EXPECT_TRUE(rows[0].value("_blocked").toBool());
    EXPECT_EQ(rows[0].value("reason").toString(), "Partner nije određen.");
    EXPECT_EQ(rows[0].value("_brdok").toString(), "97 12");
    // The row without source sequences gets the total's wording in place of a partner, and is
    // marked as the bank's so that it is not taken for an open item.
    EXPECT_EQ(rows[1].value("partner_name").toString(), "Ukupno — konto banke");
    EXPECT_EQ(rows[1].value("reference").toString(), "Total:");
    EXPECT_TRUE(rows[1].value("_bank").toBool());
    // The order's label stands on the first row of its group and is not repeated here.
    EXPECT_EQ(rows[1].value("_document").toString(), "");
    // The group's row brings no sequence of its own; as the second row it shows 2.
    EXPECT_EQ(rows[1].value("sequence").toInt(), 2);
    EXPECT_TRUE(rows[2].value("_separator").toBool());
}

TEST(BankMatchingRows, APartnerWithoutDocumentABlankAccountAndALongBrdokAreSaid)
{
    QJsonObject q = candidateQuestion();
    // Two suggested documents: the picked partner still needs one.
    QJsonArray documents = q.value("documents").toArray();
    // With F-12 alone the partner's document would be settled. A second suggestion makes it
    // ambiguous, so the row has to ask.
    documents.append(QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-13"}, {"suggested", true}});
    // The array taken out above is a copy, so it has to be put back for the question to see the
    // second document.
    q.insert("documents", documents);
    // This choice names a partner, gives no document and declines the item's own reference, so
    // just the document is left to ask for.
    QJsonObject choices{{q.value("_key").toString(), QJsonObject{{"partner_code", "    5"}, {"keep_reference", false}}}};
    EXPECT_EQ(bankMatchingDisplayRows(QJsonArray{q}, {}, choices)[0].value("reason").toString(),
              "Izaberite vezni dokument za izabranog partnera.");

    QJsonObject blank = candidateQuestion();
    // A single space counts as no account. The question still carries its reason about the
    // partner, and the missing account is said instead of it.
    blank.insert("account", " ");
    EXPECT_EQ(bankMatchingDisplayRows(QJsonArray{blank}, {}, {})[0].value("reason").toString(), "Konto nije određen.");

    // A BRDOK of 25 characters over a limit of 20: cut, and noted once even when the server noted it.
    QJsonObject longDocument = candidateQuestion();
    longDocument.insert("document_limit", 20);
    // The same sentence the rows produce for the cut themselves; the exact comparison below fails
    // if it appears twice.
    longDocument.insert("control_warning", "BRDOK skraćen sa 25 na 20 znakova.");
    const QString brdok(25, u'7');
    const QJsonObject chosen{{longDocument.value("_key").toString(),
                              QJsonObject{{"partner_code", "    5"}, {"posting_document", brdok}, {"manual_document", true}}}};
    const QJsonObject row = bankMatchingDisplayRows(QJsonArray{longDocument}, {}, chosen)[0];
    // A document over the limit does not block the row: the 25 characters are cut to the first 20,
    // and the reason column serves as a notice here.
    EXPECT_FALSE(row.value("_blocked").toBool());
    EXPECT_EQ(row.value("_brdok").toString(), QString(20, u'7'));
    EXPECT_EQ(row.value("reason").toString(), "BRDOK skraćen sa 25 na 20 znakova.");
}

// Walks through one pick in a mixed set: the count rises from 0 to 1 of 2, the confirmation stays
// closed, and Esc then drops even the answer already given.
TEST_F(BankReconciliationDialogTest, TwoStatementsQuestionsAreAnsweredTogetherAndConfirmedOnlyWhenAllAreResolved)
{
    QJsonArray questions;
    QJsonArray groups;
    demoStatement(questions, groups);
    ASSERT_EQ(questions.size(), 1);
    questions.append(candidateQuestion());
    groups.append(candidateGroup());

    // The guarded pointer turns null when the dialog is destroyed, which is what the wait at the
    // end looks for.
    QPointer<BankReconciliationDialog> dialog = openBankReconciliation(m_window.get(), questions, groups, session());
    EXPECT_EQ(dialog->confirmButton()->text(), "Potvrdi (0/2)");
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_reconciliation"));

    // The second statement's item: its candidates, the first picked with Enter.
    const QList<QJsonObject> rows = dialog->displayRows();
    // The row is looked up by its question key, since the demo order's rows and a separator stand
    // before it. The value -1 means it was not found.
    int candidateRow = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].value("_question_keys").toArray().contains(QJsonValue("BANK|I|160|B9|1")))
            candidateRow = i;
    }
    ASSERT_GE(candidateRow, 0);
    // The task is not awaited: the coroutine runs until it waits for the picker and goes on once
    // the event loop delivers the pick.
    dialog->pickPartner(candidateRow);
    BankPartnerPicker* picker = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        picker = m_window->findChild<BankPartnerPicker*>();
        return picker && picker->isVisible();
    }));
    picker->table()->setFocus();
    QTest::keyClick(picker->table(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return dialog->confirmButton()->text() == "Potvrdi (1/2)"; }))
        << dialog->confirmButton()->text().toStdString();
    // No document was chosen by hand: partner 5 has one suggested document, so picking the partner
    // brought F-12 with it.
    EXPECT_EQ(dialog->choices().value("BANK|I|160|B9|1").toObject().value("posting_document").toString(), "F-12");
    // The demo's unknown payer has no candidate and stays red: nothing can be confirmed yet.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());

    // Taken while the dialog still lives, because answer() refers into it and cannot be called
    // once it is gone. The shared holder keeps the result readable.
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog; }));
    EXPECT_FALSE(answer->has_value());
}

// F1 anywhere in the dialog reads the bank part of the auto-posting setup, ahead of the help of
// the window beneath.
TEST_F(BankReconciliationDialogTest, TheHelpOfTheDialogIsTheBankSetup)
{
    QPointer<BankReconciliationDialog> dialog = openBankReconciliation(m_window.get(), QJsonArray{candidateQuestion()}, QJsonArray{candidateGroup()}, session());
    const std::optional<std::pair<ZuvHelpTopic, int>> own = ZuvHelpScope::on(m_window->findChild<QWidget*>(QStringLiteral("bankReconciliationFrame")));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->second, 10);
    // The topic is attached to the frame, while F1 is pressed on a control inside it, so the
    // lookup is also made from a button.
    const std::optional<ZuvHelpTopic> atConfirm = ZuvHelpScope::at(dialog->confirmButton());
    ASSERT_TRUE(atConfirm.has_value());
    EXPECT_EQ(atConfirm->baseName(), "help_eknjizenje_setup_izvodi");
    EXPECT_EQ(atConfirm->title(), QStringLiteral("Izvodi banaka — Setup"));
    dialog->leave();
}

// The partner picker is the program's titled dialog over the matching: 1000 by 420 where there is
// room, the keyboard on its candidates; Esc, "Odustani" and a press beside it each close it
// without a partner, and the question stays open.
TEST_F(BankReconciliationDialogTest, ThePartnerPickerClosesWithoutAPartnerByEscOdustaniOrAPressBesideIt)
{
    QPointer<BankReconciliationDialog> dialog = openBankReconciliation(m_window.get(), QJsonArray{candidateQuestion()}, QJsonArray{candidateGroup()}, session());
    // The focus and size checks below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    int candidateRow = -1;
    const QList<QJsonObject> rows = dialog->displayRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].value("_question_keys").toArray().contains(QJsonValue("BANK|I|160|B9|1")))
            candidateRow = i;
    }
    ASSERT_GE(candidateRow, 0);
    enum class Way { Escape, Cancel, PressBeside };
    // Each round opens the picker anew for the same row, which works because the round before left
    // the question open. The trace prints 0 for Esc, 1 for the button and 2 for the press.
    for (const Way way : {Way::Escape, Way::Cancel, Way::PressBeside}) {
        SCOPED_TRACE(int(way));
        dialog->pickPartner(candidateRow);
        QPointer<BankPartnerPicker> picker;
        // Waiting for the focus matters as well as for visibility: Esc goes to whichever widget
        // has the focus, and sent too early it could reach the matching beneath.
        ASSERT_TRUE(test::bankWaitFor([&] {
            picker = m_window->findChild<BankPartnerPicker*>();
            return picker && picker->isVisible() && QApplication::focusWidget() == picker->table();
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        ZuvDialogSurface* surface = ZuvDialogSurface::of(picker);
        ASSERT_NE(surface, nullptr);
        // The bounds are empty until the surface has placed its dialog, so they are not read
        // before that.
        ASSERT_TRUE(test::bankWaitFor([&] { return surface->dialogBounds().has_value(); }));
        EXPECT_NEAR(surface->dialogBounds()->width(), 1000, 1);
        EXPECT_NEAR(surface->dialogBounds()->height(), 420, 1);
        QString title;
        // Labels are matched by a shared object name, so hidden ones are skipped to get the title
        // now showing.
        for (const QLabel* label : surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
            if (label->isVisible())
                title = label->text();
        EXPECT_EQ(title, QStringLiteral("Izaberite partnera"));
        if (way == Way::Escape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (way == Way::Cancel) {
            QPushButton* cancel = nullptr;
            for (QPushButton* b : surface->findChildren<QPushButton*>())
                if (b->text() == u"Odustani")
                    cancel = b;
            ASSERT_NE(cancel, nullptr);
            test::saveScreenshot(dialog->window(), QStringLiteral("bank_partner_picker"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            // A point near the surface's corner, away from the dialog placed on it.
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(8, 8));
        }
        ASSERT_TRUE(test::bankWaitFor([&] { return !picker; }));
        // Leaving must not write an empty choice either: the key is absent, and the count stays at
        // 0 of 1.
        EXPECT_FALSE(dialog->choices().contains("BANK|I|160|B9|1"));
        EXPECT_EQ(dialog->confirmButton()->text(), "Potvrdi (0/1)");
    }
    dialog->leave();
}

// The matching is the program's titled dialog, 1250 wide and 65 % of the screen's height high where
// the window has room; a press beside it leaves it open, Esc closes it without an answer.
TEST_F(BankReconciliationDialogTest, TheMatchingIsTheProgramsSizedDialogThatAPressBesideItLeavesOpen)
{
    // Wide enough for the full 1250; a narrower window would not leave room for it.
    m_window->resize(1500, 1000);
    QPointer<BankReconciliationDialog> dialog = openBankReconciliation(m_window.get(), QJsonArray{candidateQuestion()}, QJsonArray{candidateGroup()}, session());
    ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(test::bankWaitFor([&] { return surface->dialogBounds().has_value() && dialog->isVisible(); }));
    QString title;
    for (const QLabel* label : surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
        if (label->isVisible())
            title = label->text();
    EXPECT_EQ(title, QStringLiteral("Predlog naloga — partneri i dokumenti"));
    const double screenHeight = surface->screen()->availableGeometry().height();
    EXPECT_NEAR(surface->dialogBounds()->width(), 1250, 1);
    // With 1000 available on the screen this expects 650. On a screen of 2000 the 65 % would be
    // 1300, and the surface's own height becomes the limit.
    EXPECT_NEAR(surface->dialogBounds()->height(), std::min(screenHeight * 0.65, double(surface->height())), 1);
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_reconciliation_framework_dialog"));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(5, 5));
    // Lets a close set off by the press take effect before the dialog is checked, so that a late
    // one is not missed.
    QApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible()) << "a press beside it does not close it";
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    // Esc is sent to the grid, so closing is shown to work from the control where the keyboard
    // usually is.
    dialog->table()->setFocus();
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog; }));
    EXPECT_FALSE(answer->has_value());
}

TEST_F(BankReconciliationDialogTest, ResolvedQuestionsAreConfirmedWithTheirChoices)
{
    // A suggested partner and document resolve the question before anyone touches it, so the
    // dialog opens at 1 of 1 with the confirmation enabled.
    QJsonObject answered = candidateQuestion();
    answered.insert("suggested_partner", "    5");
    // This equals the item's own reference, not the open invoice F-12, which is why the answer
    // below comes with `keep_reference` set.
    answered.insert("suggested_document", "97 12");
    QPointer<BankReconciliationDialog> dialog = openBankReconciliation(m_window.get(), QJsonArray{answered}, QJsonArray{candidateGroup()}, session());
    EXPECT_EQ(dialog->confirmButton()->text(), "Potvrdi (1/1)");
    ASSERT_TRUE(dialog->confirmButton()->isEnabled());
    const std::shared_ptr<std::optional<QJsonObject>> answer = dialog->answerHolder();
    dialog->confirmButton()->setFocus();
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog; }));
    ASSERT_TRUE(answer->has_value());
    // The whole object is compared, so an extra key such as `manual_document` would fail here. The
    // partner code comes back with its padding.
    EXPECT_EQ((*answer)->value("BANK|I|160|B9|1").toObject(),
              (QJsonObject{{"partner_code", "    5"}, {"posting_document", "97 12"}, {"keep_reference", true}}));
}

} // namespace zuv

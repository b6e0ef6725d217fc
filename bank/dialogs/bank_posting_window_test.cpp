// A bank statement from the automatic posting window as a user meets it: Enter on its row opens
// "Izvod", the user's answer to its open question travels back with the proposal, and the
// window's batch prepares the statement with that answer for its review, against the real
// zuv_server.

#include "auto_posting/auto_posting_dialog.h"
#include "bank/dialogs/bank_dialog_test_support.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

class BankPostingWindowTest : public test::BankLocalListsSuite
{
protected:
    void SetUp() override
    {
        BankLocalListsSuite::SetUp();
        new QVBoxLayout(m_window.get());
    }

    static sql::Database year()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }

    // The window of a finance operator, loaded, with the row of statement 2 in `row` (-1 when it
    // is not listed). Its unknown payer is named on partners 4 and 5's cards: two candidates and
    // no open document, so the user answers.
    AutoPostingApp* windowWithStatementTwo(int* row)
    {
        const QString payer = QStringLiteral("170-0000004400123-84");
        year().execute(QStringLiteral("UPDATE s_pp SET zirorac3 = ? WHERE sifra IN ('    4', '    5')"), {payer});
        EXPECT_TRUE(bankStatementDialogRegistered());
        AppSession s = session();
        s.operApl = QStringLiteral("F");
        auto* app = new AutoPostingApp(s, m_window.get());
        m_window->layout()->addWidget(app);
        EXPECT_TRUE(test::bankWaitFor([&] { return app->loadCount() > 0 && !app->isBusy(); }));
        *row = -1;
        for (int i = 0; i < app->shownRows().size(); ++i) {
            if (app->shownRows()[i].value("source").toString() == u"BANK" && app->shownRows()[i].value("id").toString() == u"B2")
                *row = i;
        }
        return app;
    }

    static QDialog* shownDialog(const char* name)
    {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
                return d;
        }
        return nullptr;
    }
};

} // namespace

// A statement with an open question sent to the batch as it is: the review says why it is not
// ready and how to go on, and Enter on its row gives way to the statement's own dialog, where the
// question is answered.
TEST_F(BankPostingWindowTest, AStatementWithAnOpenQuestionInTheBatchSaysSoAndOpensItsDialog)
{
    int row = -1;
    AutoPostingApp* app = windowWithStatementTwo(&row);
    ASSERT_GE(row, 0);
    app->toggleMark(row);
    QPushButton* start = nullptr;
    for (QPushButton* b : app->findChildren<QPushButton*>())
        if (b->text() == u"Pokreni knjiženje")
            start = b;
    ASSERT_NE(start, nullptr);
    start->click();
    QPointer<QDialog> review;
    ASSERT_TRUE(test::bankWaitFor([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }))
        << app->errorText().toStdString();
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 1);
    EXPECT_EQ(grid->cellText(0, 7), QStringLiteral("Kontrola: Izvod ima otvorena pitanja. Otvorite izvod (Enter) i odgovorite na njih."));
    EXPECT_EQ(review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"))->text(), QStringLiteral("Nastavi (0)"));
    test::saveScreenshot(review, QStringLiteral("bank_window_batch_open_question"));

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    BankStatementDialog* statement = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        statement = app->findChild<BankStatementDialog*>();
        return statement && statement->isVisible() && !statement->isBusy();
    })) << app->errorText().toStdString();
    EXPECT_EQ(shownDialog("autoPostingBatchDialog"), nullptr) << "the review gave way";
    EXPECT_TRUE(statement->titleText().startsWith(QStringLiteral("Izvod: 2, 205-"))) << statement->titleText().toStdString();
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'B2'")), "0");
    statement->reject();
    ASSERT_TRUE(test::bankWaitFor([&] { return !app->isBusy() && !app->findChild<BankStatementDialog*>(); }));
}

TEST_F(BankPostingWindowTest, EnterOnAStatementOpensItsDialogAndItsAnswerReachesTheWindowsBatch)
{
    int row = -1;
    AutoPostingApp* app = windowWithStatementTwo(&row);
    ASSERT_EQ(app->errorText(), QString());
    ASSERT_GE(row, 0);
    // From the list to the window's review: Enter on the statement, its proposal, the answer, "Proknjiži izvod".
    const auto toReview = [&]() -> QPointer<QDialog> {
        ZuvTable* list = nullptr;
        for (ZuvTable* t : app->findChildren<ZuvTable*>()) {
            if (t->isVisible() && t->displayedCount() == app->shownRows().size())
                list = t;
        }
        EXPECT_NE(list, nullptr);
        if (!list)
            return {};
        list->setFocus();
        for (int i = 0; i < app->shownRows().size() && list->selectedIndex() != row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->selectedIndex(), row);
        QTest::keyClick(list, Qt::Key_Return);

        BankStatementDialog* statement = nullptr;
        EXPECT_TRUE(test::bankWaitFor([&] {
            statement = app->findChild<BankStatementDialog*>();
            return statement && statement->isVisible() && !statement->isBusy();
        }));
        if (!statement)
            return {};
        EXPECT_TRUE(statement->titleText().startsWith(QStringLiteral("Izvod: 2, 205-"))) << statement->titleText().toStdString();
        // The order kind with its name from the local code list.
        EXPECT_EQ(statement->orderKindText(), QStringLiteral("10 - Izvodi"));
        statement->proposeButton()->setFocus();
        QTest::keyClick(statement->proposeButton(), Qt::Key_Return);
        QTest::qWait(5);
        EXPECT_TRUE(test::bankWaitFor([&] { return !statement->isBusy(); }));
        EXPECT_EQ(statement->messageText(), QString());
        EXPECT_EQ(statement->openQuestions().size(), 1);
        EXPECT_FALSE(statement->postButton()->isEnabled());

        // The answer the item matching dialog gives: one of the candidates, a BRDOK typed by hand.
        statement->setItemChoice(2, QJsonObject{{"partner_code", "    4"}, {"posting_document", "AV-1"}, {"keep_reference", false},
                                                {"manual_document", true}});
        EXPECT_TRUE(test::bankWaitFor([&] { return !statement->isBusy() && statement->postButton()->isEnabled(); }))
            << statement->messageText().toStdString() << " " << statement->warningsText().toStdString();
        statement->postButton()->setFocus();
        QTest::keyClick(statement->postButton(), Qt::Key_Return);

        // The window prepares the statement again with the answer it was handed: without it the item
        // would stay open and nothing would be ready for its review.
        QPointer<QDialog> review;
        EXPECT_TRUE(test::bankWaitFor([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }))
            << app->errorText().toStdString();
        return review;
    };
    QPointer<QDialog> review = toReview();
    ASSERT_NE(review, nullptr) << app->errorText().toStdString();
    QPushButton* go = review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text(), QStringLiteral("Nastavi (1)"));
    EXPECT_TRUE(go->isEnabled());
    test::saveScreenshot(review, QStringLiteral("bank_window_batch_review"));
    QString error;
    ZuvRecord unanswered = apMap();
    unanswered->set(QStringLiteral("invoice_id"), QStringLiteral("B2"));
    unanswered->set(QStringLiteral("bank_choices"), apFromJson(QJsonObject{}));
    EXPECT_FALSE(apToJson(ZuvValue(autoPosting(QStringLiteral("prepare"), unanswered, &error))).toObject().value("can_post").toBool());

    // Cancelled at the review: nothing is written.
    for (QPushButton* b : review->findChildren<QPushButton*>()) {
        if (b->text() == u"Otkaži")
            b->click();
    }
    ASSERT_TRUE(test::bankWaitFor([&] { return !app->isBusy() && !shownDialog("autoPostingBatchDialog"); }));
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'B2'")), "0");

    // Gone through again and accepted with Enter, the statement is written: a statement names no
    // partner of its own, so the window's last partner check before the write leaves it alone.
    review = toReview();
    ASSERT_NE(review, nullptr) << app->errorText().toStdString();
    QPushButton* accept = review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"));
    ASSERT_NE(accept, nullptr);
    accept->setFocus();
    QTest::keyClick(accept, Qt::Key_Return);
    // The server names the same order as the window's guess (targets are compared by their
    // fields): no second review comes, the result does.
    const bool written = test::bankWaitFor([&] { return year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'B2'")) != u"0"; });
    ASSERT_TRUE(written) << app->errorText().toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* shown = w->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo")); shown && shown->isVisible())
            ADD_FAILURE() << "a second review was shown";
}

} // namespace zuv

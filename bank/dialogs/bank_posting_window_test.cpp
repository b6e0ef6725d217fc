// A bank statement from the automatic posting window as a user meets it: Enter on its row opens
// "Izvod", whose reviewed proposal with the user's answer to its open question goes to the
// window's review as it stands; a statement sent to the batch from the list has its open question
// asked first; against the real zuv_server.

#include "auto_posting/auto_posting_dialog.h"
#include "bank/bank_statement_repository.h"
#include "bank/dialogs/bank_dialog_test_support.h"
#include "bank/dialogs/bank_item_rules_dialog.h"
#include "bank/dialogs/bank_reconciliation_dialog.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QJsonArray>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

// A loopback peer between the window and zuv_server that passes the bytes both ways until it falls
// silent: then it still takes connections and requests and answers none, as a server that hangs.
// It runs on a thread of its own, so a wait on the screen's thread cannot stop it.
class HangingRelay
{
public:
    explicit HangingRelay(quint16 target)
        : m_context(new QObject)
    {
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_context, [this, target] { listen(target); }, Qt::BlockingQueuedConnection);
    }
    ~HangingRelay()
    {
        QObject* context = m_context;
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    void setSilent(bool silent) { m_silent = silent; }

private:
    void listen(quint16 target)
    {
        auto* server = new QTcpServer(m_context);
        server->listen(QHostAddress::LocalHost, 0);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server, target] {
            while (QTcpSocket* in = server->nextPendingConnection()) {
                // Taken and held open, never read: the request waits for an answer that never comes.
                if (m_silent)
                    continue;
                auto* out = new QTcpSocket(in);
                out->connectToHost(QHostAddress::LocalHost, target);
                QObject::connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                    const QByteArray bytes = in->readAll();
                    if (!m_silent)
                        out->write(bytes);
                });
                QObject::connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
                    const QByteArray bytes = out->readAll();
                    if (!m_silent)
                        in->write(bytes);
                });
                QObject::connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            }
        });
    }

    QThread m_thread;
    QObject* m_context;
    quint16 m_port = 0;
    std::atomic_bool m_silent{false};
};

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
        EXPECT_TRUE(autoPostingServices(m_window.get()) && autoPostingServices(m_window.get())->bankStatement)
            << "the window opens statements";
        AppSession s = session();
        s.operApl = QStringLiteral("F");
        auto* app = new AutoPostingApp(s, m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(test::bankWaitFor([&] { return app->loadCount() > 0 && !app->isBusy(); }));
        *row = -1;
        for (int i = 0; i < app->shownRows().size(); ++i) {
            if (app->shownRows()[i].value("source").toString() == u"BANK" && app->shownRows()[i].value("id").toString() == u"B2")
                *row = i;
        }
        return app;
    }

    // The window's shown list of documents.
    static ZuvTable* documentList(AutoPostingApp* app)
    {
        for (ZuvTable* t : app->findChildren<ZuvTable*>()) {
            if (t->isVisible() && t->displayedCount() == app->shownRows().size())
                return t;
        }
        return nullptr;
    }

    // Tab, as a user without a mouse moves, until the widget has the keyboard.
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target && QApplication::focusWidget(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }

    // A window of its own closed: the window manager activates the window beneath it (the offscreen
    // platform has none).
    static void windowManagerActivates(QWidget* beneath)
    {
        if (!QApplication::activeWindow() && beneath)
            beneath->activateWindow();
    }

    // The key goes where the keyboard is; on a loaded machine a dialog just opened may place it a
    // turn later, so the key waits for it rather than going nowhere.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 20000)) << "no widget holds the keyboard";
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    static std::string focusName()
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? (std::string(w->metaObject()->className()) + " " + w->objectName().toStdString()) : "no focus";
    }

    static QWidget* shownWidget(const char* name)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return w;
        return nullptr;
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

// A statement with an open question sent to the batch: before anything is prepared the batch asks
// the question in "Predlog naloga — partneri i dokumenti", under the statement's order. Left by Esc,
// the run ends quietly with nothing written; answered there, the statement comes to the review
// ready, prepared with that answer.
TEST_F(BankPostingWindowTest, AStatementWithAnOpenQuestionInTheBatchIsAskedBeforeItsReview)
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
    const auto shownQuestions = [&]() -> QPointer<BankReconciliationDialog> {
        start->click();
        BankReconciliationDialog* dialog = nullptr;
        EXPECT_TRUE(test::bankWaitFor([&] {
            dialog = m_window->findChild<BankReconciliationDialog*>();
            return dialog && dialog->isVisible();
        })) << app->errorText().toStdString();
        return dialog;
    };
    QPointer<BankReconciliationDialog> dialog = shownQuestions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownDialog("autoPostingBatchDialog"), nullptr) << "asked before the review";
    const QList<QJsonObject> rows = dialog->displayRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].value("_document").toString(), QStringLiteral("Nalog: 10-2"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Potvrdi (0/1)"));
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_window_batch_question"));
    dialog->table()->setFocus();
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !dialog && !app->isBusy(); }));
    EXPECT_EQ(shownDialog("autoPostingBatchDialog"), nullptr);
    EXPECT_EQ(app->errorText(), QString());
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'B2'")), "0");

    // Again, the question answered (the dialog stands in for the operator here): the answer is
    // kept under the statement's item and the statement comes to the review prepared with it.
    AutoPostingServices services = linkedServices();
    auto asked = std::make_shared<QJsonArray>();
    services.bankReconciliation = [asked](QWidget*, AppSession, QJsonArray questions, QJsonArray) -> QCoro::Task<std::optional<QJsonObject>> {
        *asked = questions;
        QJsonObject answer;
        for (const QJsonValue& q : std::as_const(questions))
            answer.insert(q.toObject().value("_key").toString(),
                          QJsonObject{{"partner_code", "    4"}, {"posting_document", "AV-1"}, {"keep_reference", false}, {"manual_document", true}});
        co_return answer;
    };
    m_services->provide(services);
    windowManagerActivates(m_window.get());
    start->click();
    QPointer<QDialog> review;
    ASSERT_TRUE(test::bankWaitFor([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }))
        << app->errorText().toStdString();
    ASSERT_EQ(asked->size(), 1);
    const QString key = AutoPostingApp::rowKey(app->shownRows()[row]);
    EXPECT_EQ(asked->at(0).toObject().value("_row_key").toString(), key);
    EXPECT_EQ(asked->at(0).toObject().value("_key").toString(), key + u'|' + QString::number(asked->at(0).toObject().value("sequence").toInt()));
    EXPECT_EQ(review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"))->text(), QStringLiteral("Nastavi (1)"));
    test::saveScreenshot(review, QStringLiteral("bank_window_batch_answered"));
    for (QPushButton* b : review->findChildren<QPushButton*>()) {
        if (b->text() == u"Otkaži")
            b->click();
    }
    ASSERT_TRUE(test::bankWaitFor([&] { return !app->isBusy() && !shownDialog("autoPostingBatchDialog"); }));
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = 'B2'")), "0");
}

TEST_F(BankPostingWindowTest, EnterOnAStatementOpensItsDialogAndItsAnswerReachesTheWindowsBatch)
{
    int row = -1;
    AutoPostingApp* app = windowWithStatementTwo(&row);
    ASSERT_EQ(app->errorText(), QString());
    ASSERT_GE(row, 0);
    // Another statement marked for a later batch: posting this one from its dialog leaves it so.
    int other = -1;
    for (int i = 0; i < app->shownRows().size() && other < 0; ++i) {
        if (i != row && app->shownRows()[i].value("source").toString() == u"BANK")
            other = i;
    }
    ASSERT_GE(other, 0) << "the demo firm has more than one statement";
    app->toggleMark(other);
    const QString otherKey = AutoPostingApp::rowKey(app->shownRows()[other]);
    // From the list to the window's review: Enter on the statement, its proposal, the answer, "Proknjiži izvod".
    const auto toReview = [&]() -> QPointer<QDialog> {
        ZuvTable* list = documentList(app);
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
            statement = m_window->findChild<BankStatementDialog*>();
            return statement && statement->isVisible() && !statement->isBusy();
        }));
        if (!statement)
            return {};
        EXPECT_TRUE(statement->titleText().startsWith(QStringLiteral("Izvod: 2, 205-"))) << statement->titleText().toStdString();
        // The order kind with its name from the local code list.
        EXPECT_EQ(statement->orderKindText(), QStringLiteral("10 - Izvodi"));
        statement->proposeButton()->setFocus();
        // The press starts the proposal at once: the dialog is busy until it ends.
        QTest::keyClick(statement->proposeButton(), Qt::Key_Return);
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
    // The reviewed statement alone, and the operator's marks as they were.
    EXPECT_EQ(review->findChild<ZuvTable*>()->displayedCount(), 1);
    EXPECT_EQ(review->findChild<ZuvTable*>()->cellText(0, 0), QStringLiteral("IZVOD 2"));
    EXPECT_EQ(app->marks(), QSet<QString>{otherKey});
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
    EXPECT_EQ(app->marks(), QSet<QString>{otherKey});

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

// A work server that stops answering while the window is open: Enter on a statement opens its
// dialog, whose reading ends after the call's time-out with the advice of a time-out and the
// keyboard on "Zatvori"; Esc closes it, and once the server answers again Enter shows the statement.
TEST_F(BankPostingWindowTest, AServerThatStopsAnsweringGivesTheStatementDialogItsTimeOutText)
{
    HangingRelay relay(quint16(QUrl(s_server->url()).port()));
    ASSERT_TRUE(autoPostingServices(m_window.get()) && autoPostingServices(m_window.get())->bankStatement)
        << "the window opens statements";
    AppSession s = session();
    s.operApl = QStringLiteral("F");
    s.workServerUrl = relay.url();
    auto* app = new AutoPostingApp(s, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    ASSERT_TRUE(test::bankWaitFor([&] { return app->loadCount() > 0 && !app->isBusy(); }));
    ASSERT_EQ(app->errorText(), QString());
    int row = -1;
    for (int i = 0; i < app->shownRows().size() && row < 0; ++i) {
        if (app->shownRows()[i].value("source").toString() == u"BANK")
            row = i;
    }
    ASSERT_GE(row, 0) << "a statement is listed";
    ZuvTable* list = documentList(app);
    ASSERT_NE(list, nullptr);
    list->setFocus();
    for (int i = 0; i < app->shownRows().size() && list->selectedIndex() != row; ++i)
        QTest::keyClick(list, list->selectedIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->selectedIndex(), row);

    const ZuvScopedOverride shortCalls = BankStatementRepository::setCallSecondsForTests(1);
    const auto opened = [&]() -> BankStatementDialog* {
        BankStatementDialog* statement = nullptr;
        EXPECT_TRUE(test::bankWaitFor([&] {
            statement = m_window->findChild<BankStatementDialog*>();
            return statement && statement->isVisible() && !statement->isBusy();
        }));
        return statement;
    };

    relay.setSilent(true);
    QTest::keyClick(list, Qt::Key_Return);
    BankStatementDialog* statement = opened();
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->messageText(), QStringLiteral("Server nije odgovorio na vreme. Proverite vezu i pokušajte ponovo."));
    EXPECT_FALSE(statement->proposeButton()->isEnabled());
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr) << focusName();
    EXPECT_EQ(focused->text(), QStringLiteral("Zatvori"));
    test::saveScreenshot(statement->window(), QStringLiteral("bank_statement_time_out"));

    relay.setSilent(false);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::bankWaitFor([&] { return !m_window->findChild<BankStatementDialog*>() && !app->isBusy(); }));
    windowManagerActivates(m_window.get());
    list->setFocus();
    ASSERT_EQ(list->selectedIndex(), row);
    QTest::keyClick(list, Qt::Key_Return);
    statement = opened();
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->messageText(), QString());
    EXPECT_TRUE(statement->titleText().startsWith(QStringLiteral("Izvod: "))) << statement->titleText().toStdString();
    EXPECT_TRUE(statement->proposeButton()->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::bankWaitFor([&] { return !m_window->findChild<BankStatementDialog*>(); }));
}

// A new user's walk through a statement, by keys alone: the statement's PDF chosen through the
// window's import button, the import report closed by Enter, the statement opened by Enter on its
// row, its proposal made, its open question (a payer two partners' cards name) answered in the
// matching dialog, and the statement posted through the window's review into the ledger.
TEST_F(BankPostingWindowTest, AStatementIsImportedItsQuestionAnsweredAndItIsPostedByKeysAlone)
{
    // A payer of its own, which no other test of the suite has answered or posted yet.
    const QString payerDigits = test::bankSampleAccount(170, 4400777);
    year().execute(QStringLiteral("UPDATE s_pp SET zirorac3 = ? WHERE sifra IN ('    4', '    5')"), {test::bankSampleHyphenated(payerDigits)});
    test::BankSampleStatement sample = test::bankSampleStatement(2, 160);
    sample.account = test::bankSampleAccount(160, 600000123);
    sample.number = QStringLiteral("31");
    sample.date = QStringLiteral("2026-03-20");
    sample.pib = QStringLiteral("101234569");
    sample.items = {
        {QStringLiteral("Agro Bačka d.o.o."), test::bankSampleAccount(160, 100000), QStringLiteral("Uplata po računu 12"),
         QStringLiteral("189"), QStringLiteral("97 12-2026"), sample.date, 0, 150000},
        {QStringLiteral("Nepoznat uplatilac"), payerDigits, QStringLiteral("Uplata"), QStringLiteral("289"),
         QStringLiteral("55-2026"), sample.date, 0, 23456},
    };
    const QString pdf = m_folders->path() + QStringLiteral("/izvod31.pdf");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::bankSamplePdf(test::bankSampleRaiffeisen(sample).pages));
    }
    AppSession s = session();
    s.operApl = QStringLiteral("F");
    auto* app = new AutoPostingApp(s, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    auto* import = app->findChild<QPushButton*>(QStringLiteral("autoPostingImport"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(test::bankWaitFor([&] { return app->loadCount() > 0 && !app->isBusy() && import->isEnabled(); }));
    QStringList before;
    for (const QVariantMap& row : app->shownRows())
        before.append(row.value("source").toString() + u'/' + row.value("id").toString());
    // The window as the selector leaves it (the module walk checks that): the keyboard on its list.
    ZuvTable* list = documentList(app);
    ASSERT_NE(list, nullptr);
    list->setFocus();
    ASSERT_TRUE(test::bankWaitFor([&] { return app->isAncestorOf(QApplication::focusWidget()); })) << focusName();

    // The import button, the chooser's file name typed, Enter.
    ASSERT_TRUE(tabTo(import)) << focusName();
    press(Qt::Key_Space);
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        chooser = app->findChild<QFileDialog*>(QStringLiteral("autoPostingImportChooser"));
        return chooser && chooser->isVisible() && chooser->isAncestorOf(QApplication::focusWidget());
    })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), pdf);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !app->findChild<QFileDialog*>(QStringLiteral("autoPostingImportChooser")); }));
    windowManagerActivates(m_window.get());
    QWidget* report = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] { return (report = shownWidget("autoPostingImportReport")) != nullptr; }, 30000))
        << app->errorText().toStdString() << " " << focusName();
    QStringList texts;
    for (const QLabel* label : report->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("izvod31.pdf: dodat u kontejner"))) << texts.join(u'\n').toStdString();
    // "Zatvori" has the keyboard.
    ASSERT_TRUE(test::bankWaitFor([&] {
        const auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused && report->isAncestorOf(focused) && focused->text() == u"Zatvori";
    })) << focusName();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !shownWidget("autoPostingImportReport") && !app->isImporting() && !app->isBusy(); }));
    // The report closed, the keyboard is on the list again.
    EXPECT_EQ(QApplication::focusWidget(), list) << focusName();

    // The new statement's row, reached by the arrows, opened by Enter.
    int row = -1;
    ASSERT_TRUE(test::bankWaitFor([&] {
        for (int i = 0; i < app->shownRows().size(); ++i) {
            const QVariantMap& r = app->shownRows()[i];
            if (r.value("source").toString() == u"BANK" && !before.contains(r.value("source").toString() + u'/' + r.value("id").toString()))
                row = i;
        }
        return row >= 0;
    })) << "the imported statement is listed";
    const QString statementId = app->shownRows()[row].value("id").toString();
    ASSERT_TRUE(tabTo(list)) << focusName();
    for (int i = 0; i < app->shownRows().size() && list->selectedIndex() != row; ++i)
        press(list->selectedIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->selectedIndex(), row);
    press(Qt::Key_Return);
    BankStatementDialog* statement = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        statement = m_window->findChild<BankStatementDialog*>();
        return statement && statement->isVisible() && !statement->isBusy() && statement->isAncestorOf(QApplication::focusWidget());
    })) << app->errorText().toStdString() << " " << focusName();
    EXPECT_TRUE(statement->titleText().startsWith(QStringLiteral("Izvod: 31, 160-"))) << statement->titleText().toStdString();

    // The proposal: the known payer is recognised, the other one is the open question. The
    // keyboard is on the items: four Tabs reach "Predloži knjiženje".
    ASSERT_EQ(QApplication::focusWidget(), statement->table()) << focusName();
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), statement->proposeButton()) << focusName();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] { return !statement->isBusy() && !statement->proposal().isEmpty(); }))
        << statement->messageText().toStdString();
    EXPECT_EQ(statement->messageText(), QString());
    ASSERT_EQ(statement->openQuestions().size(), 1) << statement->warningsText().toStdString();
    EXPECT_FALSE(statement->postButton()->isEnabled());
    test::saveScreenshot(statement->window(), QStringLiteral("bank_walk_open_question"));

    // Enter on the question's row opens the rules of its account with the question; "Upari vezni
    // dokument" opens the matching, where the partner is taken and its own reference kept.
    ZuvTable* proposal = statement->table();
    // The proposal took the keyboard onto its rows.
    ASSERT_EQ(QApplication::focusWidget(), proposal) << focusName();
    int questionRow = -1;
    for (int i = 0; i < proposal->displayedCount(); ++i) {
        if (statement->rowMarked(i))
            questionRow = i;
    }
    ASSERT_GE(questionRow, 0);
    for (int i = 0; i < proposal->displayedCount() && proposal->selectedIndex() != questionRow; ++i)
        press(proposal->selectedIndex() < questionRow ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(proposal->selectedIndex(), questionRow);
    press(Qt::Key_Return);
    BankItemRulesDialog* rules = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        rules = m_window->findChild<BankItemRulesDialog*>();
        return rules && rules->isVisible() && !rules->isBusy() && rules->isAncestorOf(QApplication::focusWidget());
    })) << focusName();
    QPushButton* match = nullptr;
    for (QPushButton* b : rules->findChildren<QPushButton*>())
        if (b->text() == u"Upari vezni dokument")
            match = b;
    ASSERT_NE(match, nullptr);
    ASSERT_TRUE(match->isEnabled());
    ASSERT_EQ(QApplication::focusWidget(), match) << focusName();
    press(Qt::Key_Return);
    BankItemMatchingDialog* matching = nullptr;
    ASSERT_TRUE(test::bankWaitFor([&] {
        matching = m_window->findChild<BankItemMatchingDialog*>();
        return matching && matching->isVisible() && matching->isAncestorOf(QApplication::focusWidget());
    })) << focusName();
    // The payer is the first of the two partners whose cards name its account.
    ASSERT_TRUE(tabTo(matching->partnerList())) << focusName();
    for (int i = 0; i < 3 && matching->selectionText().startsWith(QStringLiteral("Izbor: —")); ++i)
        press(Qt::Key_Down);
    EXPECT_TRUE(matching->selectionText().startsWith(QStringLiteral("Izbor:     4"))) << matching->selectionText().toStdString();
    ASSERT_TRUE(tabTo(matching->keepReferenceBox())) << focusName();
    if (!matching->keepReferenceBox()->isChecked())
        press(Qt::Key_Space);
    ASSERT_TRUE(matching->chooseButton()->isEnabled()) << matching->selectionText().toStdString();
    ASSERT_TRUE(tabTo(matching->chooseButton())) << focusName();
    press(Qt::Key_Return);
    QPointer<BankItemMatchingDialog> matchingShown(matching);
    QPointer<BankItemRulesDialog> rulesShown(rules);
    ASSERT_TRUE(test::bankWaitFor([&] { return !matchingShown || !matchingShown->isVisible(); }));
    windowManagerActivates(rulesShown);
    // Back in the rules with the answer, "Zapamti i izađi" takes it to the statement.
    ASSERT_TRUE(test::bankWaitFor([&] { return rulesShown && rulesShown->isAncestorOf(QApplication::focusWidget()); }))
        << focusName() << (rulesShown ? (rulesShown->isVisible() ? " rules shown" : " rules hidden") : " rules gone") << " active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    QPushButton* keep = nullptr;
    for (QPushButton* b : rulesShown->findChildren<QPushButton*>())
        if (b->text() == u"Zapamti i izađi")
            keep = b;
    ASSERT_NE(keep, nullptr);
    // The keyboard is back on "Upari vezni dokument": three Shift+Tabs reach "Zapamti i izađi".
    EXPECT_EQ(QApplication::focusWidget(), match) << focusName();
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), keep) << focusName();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::bankWaitFor([&] {
        return (!rulesShown || !rulesShown->isVisible()) && !statement->isBusy() && statement->postButton()->isEnabled();
    })) << statement->messageText().toStdString() << " " << statement->warningsText().toStdString() << " " << focusName();
    EXPECT_TRUE(statement->openQuestions().isEmpty() || statement->postButton()->isEnabled());
    test::saveScreenshot(statement->window(), QStringLiteral("bank_walk_answered"));

    // "Proknjiži izvod", then the window's review accepted by Enter: the ledger holds the statement.
    windowManagerActivates(statement);
    ASSERT_TRUE(test::bankWaitFor([&] { return statement->isAncestorOf(QApplication::focusWidget()); })) << focusName();
    // The keyboard is on the proposal's rows: five Tabs reach "Proknjiži izvod".
    EXPECT_EQ(QApplication::focusWidget(), statement->table()) << focusName();
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), statement->postButton()) << focusName();
    press(Qt::Key_Return);
    QPointer<QDialog> review;
    ASSERT_TRUE(test::bankWaitFor([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }))
        << app->errorText().toStdString();
    QPushButton* go = review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text(), QStringLiteral("Nastavi (1)"));
    windowManagerActivates(review->window());
    ASSERT_TRUE(test::bankWaitFor([&] { return review->isAncestorOf(QApplication::focusWidget()); })) << focusName();
    ASSERT_TRUE(tabTo(go)) << focusName();
    press(Qt::Key_Return);
    const QString written = QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = '%1'").arg(statementId);
    ASSERT_TRUE(test::bankWaitFor([&] { return year().scalar(written) != u"0"; }, 30000)) << app->errorText().toStdString();
    // Both items and the bank's side: the payer's partner stands on its line.
    EXPECT_GE(year().scalar(written).toInt(), 3);
}

} // namespace zuv

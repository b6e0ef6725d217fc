// "Postavke knjiženja" of the one-document panel, as an operator meets it: the real window
// offscreen over the real zuv_server, the button pressed by key, the schema editor a test one
// given to the test's window.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::openLocalDatabase;
using zuv::test::ZuvServerProcess;

namespace {

// True as soon as the condition holds, false once the time is up, so the milliseconds are a limit
// and not a delay. QTest::qWaitFor runs the event loop between checks, which lets the window's
// coroutines and the server's answers get on; a plain sleep would block them.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// What the test's editor was given.
struct EditorCall
{
    QVariantMap schema;
    QString partnerName;
    // The sixth argument of the ruleEditor service, kept whole so that a test can count the rules
    // handed over beside the one schema.
    QList<QVariantMap> scopeRules;
};

// A test lists an invoice, swaps the editor in, opens the one-document window on the row and
// presses the button. What happened is then read from three places: the calls list, the window's
// error text and the schemas tab. giveTestEditor comes before openSingle in each test, so that the
// window is built with the services already swapped.
class AutoPostingDocumentRules : public test::AutoPostingServerSuite
{
protected:
    // A test editor, given to the test's window, that remembers what it was opened with and is
    // closed without saving.
    std::shared_ptr<QList<EditorCall>> giveTestEditor()
    {
        // Shared between the test and the editor lambda, because the lambda lives on in the
        // services after this function has returned. A test sees each call by looking at its own
        // pointer.
        auto calls = std::make_shared<QList<EditorCall>>();
        AutoPostingServices services = linkedServices();
        services.ruleEditor = [calls](QWidget*, AppSession, QString, QVariantMap schema, QString partnerName, QList<QVariantMap> scopeRules,
                                      std::function<QCoro::Task<void>(QVariantList)>) -> QCoro::Task<std::optional<QVariantList>> {
            // Recorded before the coroutine returns, so a test that waits for a non-empty list
            // wakes with all three values in place.
            calls->append({schema, partnerName, scopeRules});
            // An empty optional stands for an editor closed without saving. The save callback, the
            // last parameter, is left unnamed and is not called.
            co_return std::nullopt;
        };
        give(std::move(services));
        return calls;
    }

    // The received invoice's row as the window's list gives it, with the firm-year's local copy.
    QVariantMap listedInvoice(const QString& id)
    {
        const QString letters = QStringLiteral("eF");
        // The guard has to be a named local: it is held while the base class lists the invoice and
        // goes when the row has been returned.
        const auto closeLocal = openLocalDatabase(session(letters));
        return test::AutoPostingServerSuite::listedInvoice(letters, id);
    }

    // Opens the window in its one-document form inside the test's window and returns it with its
    // first load over. The widget belongs to m_window, so callers do not delete it.
    AutoPostingApp* openSingle(const AppSession& s, const QVariantMap& row)
    {
        AutoPostingSingleDocument single;
        single.source = QStringLiteral("SEF");
        single.document = row;
        auto* app = new AutoPostingApp(s, std::move(single), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        // Both halves are needed. Before the first load starts the window is not busy either, so
        // isBusy alone could end the wait too early, and loadCount alone does not say that the
        // work is over. This is an EXPECT because a function that returns a value cannot use
        // ASSERT.
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); })) << app->errorText().toStdString();
        return app;
    }

    // The panel's "Postavke knjiženja", pressed by key once it can be.
    static void pressDocumentRules(AutoPostingApp* app)
    {
        QPushButton* rules = nullptr;
        // Two buttons can carry this caption: the panel's own and the one under the error line.
        // The object name rules out the second, and isVisibleTo leaves out buttons hidden within
        // the window.
        for (auto* b : app->findChildren<QPushButton*>())
            if (b->text() == u"Postavke knjiženja" && b->objectName() != u"autoPostingErrorRules" && b->isVisibleTo(app))
                rules = b;
        // A fatal failure here leaves this helper but not the test that called it; the test goes
        // on to its own wait for the result.
        ASSERT_TRUE(rules);
        ASSERT_TRUE(waitUntil([&] { return rules->isEnabled(); }));
        // The key event goes straight to the button, and Space clicks a QPushButton, so no mouse
        // position or laid-out geometry is involved.
        QTest::keyClick(rules, Qt::Key_Space);
    }

    // The first button below root with exactly this caption, hidden ones included; null when there
    // is none.
    static QPushButton* button(QWidget* root, const QString& text)
    {
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // The firm turned read-only for the demo operator on the server (their schemas are not theirs
    // to save any more), until the guard goes.
    static auto readOnlyFirm()
    {
        // Holds no captures, so the copy inside the guard can run at any later time. It opens the
        // central database anew for each change and closes it on leaving.
        const auto setReadOnly = [](int readOnly) {
            sql::Database central(s_server->centralDatabase());
            central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                            {readOnly, ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
        };
        setReadOnly(1);
        // The caller must keep the guard in a variable for the whole test. The suite's server is
        // shared through s_server, so the flag has to be 0 again before another test opens a
        // writable firm. The guard also runs when an ASSERT leaves the test early.
        return qScopeGuard([setReadOnly] { setReadOnly(0); });
    }
    static AppSession readOnlySession()
    {
        // Sets the flag in the client's session to match what readOnlyFirm wrote on the server.
        // Both callers make the guard first, so the login here takes place with the firm already
        // read-only.
        AppSession s = session(QStringLiteral("eF"));
        s.firmReadOnly = true;
        s.token = server::test::login(*s_server);
        return s;
    }
};

// "Predloži knjiženje" on the document; the error line once it has one.
QString proposeUntilError(AutoPostingApp* app)
{
    // Returns an empty string when the button is not found. The EXPECT reports that but does not
    // stop the function, hence the separate null check before the key press.
    QPushButton* propose = nullptr;
    for (auto* b : app->findChildren<QPushButton*>())
        if (b->text() == u"Predloži knjiženje")
            propose = b;
    EXPECT_TRUE(propose && waitUntil([&] { return propose->isEnabled(); }));
    if (!propose)
        return {};
    QTest::keyClick(propose, Qt::Key_Space);
    // The error may be set while the window is still working, so the wait also asks for the end of
    // the work. Proposing gets 30 seconds instead of the usual 15.
    EXPECT_TRUE(waitUntil([&] { return !app->isBusy() && !app->errorText().isEmpty(); }, 30000));
    return app->errorText();
}

// Looked up by object name, since the caption is the same as that of the panel's button. It is
// found while hidden too, which lets a test check that it is not shown.
QPushButton* errorLineRules(AutoPostingApp* app)
{
    return app->findChild<QPushButton*>(QStringLiteral("autoPostingErrorRules"));
}

TEST_F(AutoPostingDocumentRules, TheOneSchemaOfTheDocumentOpensInTheEditorWhenItMayBeSaved)
{
    const QVariantMap row = listedInvoice(QStringLiteral("90030002"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    AutoPostingApp* app = openSingle(session(QStringLiteral("eF")), row);
    pressDocumentRules(app);
    // Waiting for the editor or an error ends the wait at once when the window reports a failure,
    // and the next line then prints that text instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return !calls->isEmpty() || !app->errorText().isEmpty(); })) << "the editor did not open";
    ASSERT_EQ(calls->size(), 1) << app->errorText().toStdString();
    const EditorCall& call = calls->first();
    // Both sides pass through autoPostingPartnerKey, so keys are compared and not the raw values
    // of two differently named fields.
    EXPECT_EQ(autoPostingPartnerKey(call.schema.value("partner")), autoPostingPartnerKey(row.value("pib")));
    EXPECT_EQ(call.schema.value("document_type").toString(), "380") << "the invoice's schema, not the credit note's";
    EXPECT_EQ(call.schema.value("vnal").toString(), "20");
    EXPECT_EQ(call.partnerName, "Dobavljač");
    EXPECT_EQ(call.scopeRules.size(), 7) << "the firm's whole list goes with it";
    EXPECT_EQ(app->schemasTab()->scope(), "FIRM");
    const QList<QVariantMap> partners = app->schemasTab()->partners();
    // Checked before the index is used below: with nothing selected it could be negative, and
    // QList::at does not accept that.
    ASSERT_GE(app->schemasTab()->selectedIndex(), 0);
    EXPECT_EQ(autoPostingPartnerKey(partners.at(app->schemasTab()->selectedIndex()).value("partner")),
              autoPostingPartnerKey(row.value("pib")));
    EXPECT_FALSE(app->isShowingSchemas()) << "the editor, not the schemas view";
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
}

TEST_F(AutoPostingDocumentRules, WithoutTheRightToSaveTheSchemasViewShowsThePartnersRowAndEscGoesBack)
{
    const QVariantMap row = listedInvoice(QStringLiteral("90030002"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    // Held to the end of the test, so the firm stays read-only on the server through the key press
    // and all the checks.
    const auto writable = readOnlyFirm();
    AutoPostingApp* app = openSingle(readOnlySession(), row);
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // Taken before the press, as the measure for the later check that the schemas view widens the
    // window's minimum.
    const int panelWidth = app->minimumWidth();
    pressDocumentRules(app);
    ASSERT_TRUE(waitUntil([&] { return app->isShowingSchemas() && !app->isBusy(); })) << app->errorText().toStdString();
    EXPECT_TRUE(calls->isEmpty()) << "the editor is not opened on a schema that may not be saved";
    AutoPostingSchemasTab* schemas = app->schemasTab();
    EXPECT_TRUE(schemas->isVisible());
    EXPECT_EQ(schemas->scope(), "FIRM");
    EXPECT_EQ(schemas->findChild<QComboBox*>()->currentText(), "FIRMA — posebne šeme");
    auto* grid = schemas->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    // The grid's rows must be in before the cells are read, because selectedIndex is used below as
    // the grid's row number. Column 0 holds the partner's key and column 1 the name.
    ASSERT_TRUE(waitUntil([&] { return grid->displayedCount() == 5; }));
    ASSERT_GE(schemas->selectedIndex(), 0);
    EXPECT_EQ(grid->cellText(schemas->selectedIndex(), 0), autoPostingPartnerKey(row.value("pib")));
    EXPECT_EQ(grid->cellText(schemas->selectedIndex(), 1), "Dobavljač");
    EXPECT_FALSE(button(schemas, "Izmeni")->isEnabled());
    EXPECT_FALSE(button(schemas, "Obriši")->isEnabled());
    EXPECT_FALSE(button(schemas, "Učitaj stare šeme")->isEnabled());
    EXPECT_GT(app->minimumWidth(), panelWidth) << "the view takes the room of its table";
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_document_rules_schemas"));

    // Sent to the posting window itself and not to the schemas tab, so it is the window's own
    // handling of Esc that is tested.
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isShowingSchemas(); }));
    EXPECT_FALSE(schemas->isVisible());
    EXPECT_TRUE(button(app, "Proknjiži dokument")->isVisible()) << "back on the document";
}

TEST_F(AutoPostingDocumentRules, ADocumentWithoutASchemaOpensTheEditorOnANewFirmSchema)
{
    const QVariantMap row = listedInvoice(QStringLiteral("90030004"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    AutoPostingApp* app = openSingle(session(QStringLiteral("eF")), row);
    // Starts from the other scope on purpose. Without it the FIRM check at the end could pass
    // although the press had changed nothing.
    app->schemasTab()->setScope(QStringLiteral("USER"));
    pressDocumentRules(app);
    ASSERT_TRUE(waitUntil([&] { return !calls->isEmpty() || !app->errorText().isEmpty(); })) << "the editor did not open";
    ASSERT_EQ(calls->size(), 1) << app->errorText().toStdString();
    const QVariantMap& schema = calls->first().schema;
    EXPECT_EQ(schema.value("partner").toString(), autoPostingPartnerKey(row.value("pib")));
    EXPECT_EQ(schema.value("document_type").toString(), "380");
    EXPECT_EQ(schema.value("destination").toString(), "F");
    EXPECT_EQ(schema.value("vnal").toString(), "");
    EXPECT_TRUE(schema.value("entries").toList().isEmpty());
    // With no id in the map the schema is a new one and not an edit of a stored one; the empty
    // order type and entries checked above belong to the same blank start.
    EXPECT_FALSE(schema.contains("id"));
    EXPECT_EQ(calls->first().partnerName, "Nova Nabavka d.o.o.") << "named after the document";
    EXPECT_EQ(app->schemasTab()->scope(), "FIRM") << "a new schema is the firm's";
}

TEST_F(AutoPostingDocumentRules, ANewSchemaThatMayNotBeSavedOpensNothing)
{
    const QVariantMap row = listedInvoice(QStringLiteral("90030004"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    const auto writable = readOnlyFirm();
    AutoPostingApp* app = openSingle(readOnlySession(), row);
    // Compared at the end: an unchanged count shows that the press did not load the window's lists
    // again.
    const int loads = app->loadCount();
    pressDocumentRules(app);
    // The rules have to be there before the quiet period begins, otherwise the 200 ms might pass
    // while the window is still waiting for them and would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return app->schemasTab()->rulesRecord().contains("firm"); }));
    QTest::qWait(200); // a fixed time on purpose: no editor opens within it
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(app->isShowingSchemas());
    EXPECT_TRUE(app->errorText().isEmpty()) << "nothing is reported: " << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), loads);
    EXPECT_EQ(app->schemasTab()->scope(), "FIRM");
}

TEST_F(AutoPostingDocumentRules, AFailedReReadOfTheRulesIsReportedAndChangesNothing)
{
    const QVariantMap row = listedInvoice(QStringLiteral("90030002"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    // A server of its own, stopped once the window has read its rules.
    ZuvServerProcess own;
    // Stopping this server leaves the suite's shared s_server running for the other tests.
    ASSERT_TRUE(own.isRunning()) << own.error().toStdString();
    AppSession s = session(QStringLiteral("eF"));
    // Both addresses and the token must come from the same process. If one of the addresses still
    // led to the shared server, some requests would be answered after the stop.
    s.masterServerUrl = own.url();
    s.workServerUrl = own.url();
    s.token = server::test::login(own);
    AutoPostingApp* app = openSingle(s, row);
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // A failed read must leave the scope alone. USER differs from the FIRM that a successful press
    // sets, so the last checks can tell the two apart.
    app->schemasTab()->setScope(QStringLiteral("USER"));
    // Stopped after the window has loaded without error and before the held rules are dropped, so
    // that the failure falls on the re-read and not on opening.
    own.stop();
    // The rules the window read are no longer held (as after a save elsewhere): they are asked anew.
    AutoPostingRepository(s, QStringLiteral("SEF")).refreshMetadata();
    pressDocumentRules(app);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->errorText().isEmpty(); }, 30000));
    EXPECT_TRUE(app->errorText().startsWith(QStringLiteral("Šema nije ponovo učitana: "))) << app->errorText().toStdString();
    // Longer than the fixed prefix means that some reason follows it; its wording is left open.
    EXPECT_GT(app->errorText().size(), QStringLiteral("Šema nije ponovo učitana: ").size()) << "with the reason";
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(app->isShowingSchemas());
    EXPECT_EQ(app->schemasTab()->scope(), "USER") << "the scope stays";
    EXPECT_TRUE(test::labelTextOf(app, "autoPostingError").startsWith(QStringLiteral("Šema nije ponovo učitana: ")));
}

TEST_F(AutoPostingDocumentRules, AProposalWithoutASchemaOffersTheWayToANewOneUnderTheError)
{
    const QString letters = QStringLiteral("eF");
    // Opened here and not through this class's listedInvoice, whose guard ends on return. In this
    // test the local copy stays open while the proposal runs.
    const auto closeLocal = openLocalDatabase(session(letters));
    const QVariantMap row = test::AutoPostingServerSuite::listedInvoice(letters, QStringLiteral("90030004"));
    ASSERT_FALSE(row.isEmpty());
    const auto calls = giveTestEditor();
    AutoPostingApp* app = openSingle(session(letters), row);
    EXPECT_FALSE(errorLineRules(app)->isVisible()) << "no error, no way on under it";
    const QString error = proposeUntilError(app);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nema šeme knjiženja za "))) << error.toStdString();
    // The optional is checked before it is read on the next line. A value of true marks the error
    // as a missing schema.
    ASSERT_TRUE(app->schemaSelectionNoMatch().has_value());
    EXPECT_TRUE(*app->schemaSelectionNoMatch());
    QPushButton* rules = errorLineRules(app);
    // The button is waited for separately, since proposeUntilError returns on the error text and
    // says nothing about the button under it.
    ASSERT_TRUE(waitUntil([&] { return rules->isVisible() && rules->isEnabled(); }));
    EXPECT_EQ(rules->text(), "Postavke knjiženja");
    QTest::keyClick(rules, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !calls->isEmpty(); })) << app->errorText().toStdString();
    EXPECT_EQ(calls->first().schema.value("partner").toString(), autoPostingPartnerKey(row.value("pib")));
    EXPECT_EQ(calls->first().schema.value("document_type").toString(), "380");
    EXPECT_EQ(calls->first().schema.value("destination").toString(), "F");
}

} // namespace

// "REKAPITULACIJA"'s reviews as the demo operator meets them, by keys, against the running
// zuv_server and the demo firm's own programs: the proposal analytics in their table and PDF, the
// forecast with its options (a turnover typed wrongly, then rightly), the SEF link check and the
// input-invoice comparison with its parameters, each PDF filed among the period's prepared reports.

#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_button_style.h"
#include "vat/pdv_api.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_test_support.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"

#include "legacy/data/dbf.h"

#include <QScrollBar>
#include <QScrollArea>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Reads the literal as UTF-8, which the Serbian letters in captions, messages and file names need:
// they are compared exactly, and a Latin-1 reading would turn each such letter into two wrong
// ones.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

using pdv_test::waitUntil;

// The text of a filed PDF as pdftotext reads it, lines joined by blanks.
QString pdfText(const QString& path)
{
    // The dash sends the text to standard output instead of a file. simplified() turns line breaks
    // and runs of blanks into one blank, so a phrase broken over two lines of the layout is still
    // found. If the tool does not start the result is empty, and a search for an expected text
    // fails.
    QProcess p;
    p.start(s("pdftotext"), {s("-layout"), path, s("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// The comma is the decimal sign and blanks around the number are dropped, so " 1234,56 " reads as
// 1234.56. A sign and an exponent are accepted; a text that is no number gives nullopt rather than
// zero.
TEST(PdvTurnoverAmount, ReadsTheTypedTurnover)
{
    EXPECT_EQ(pdvTurnoverAmount(s(" 1234,56 "))->toString(), s("1234.56"));
    EXPECT_EQ(pdvTurnoverAmount(s("-5"))->toString(), s("-5"));
    // Compared with the number type's own output, so the test does not fix how that type writes an
    // exponent.
    EXPECT_EQ(pdvTurnoverAmount(s("1e3"))->toString(), ZuvNumber::parse(u"1e3").toString());
    // A thousands point beside a decimal comma, an empty field, letters, two commas too many for
    // one number, and an exponent without digits before it.
    for (const char* wrong : {"1.234,56", "", "abc", "1,2,3", "e5"})
        EXPECT_FALSE(pdvTurnoverAmount(s(wrong)).has_value()) << wrong;
}

// Gives each test its own home folder and window while the server and token come from the suite. A
// test takes config() or sefConfig(), passes it to open(), drives the dialog through the helpers
// that press keys and wait, and ends with closeDialog(). The helpers that assert return void, as
// fatal assertions require, and stop only themselves on failure; a test wraps them in
// ASSERT_NO_FATAL_FAILURE when it must not go on.
class PdvReviews : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    void SetUp() override
    {
        // Set before the first preference is written and before the window is made, so that code
        // asking for these folders finds the test's temporary one.
        qputenv("APPDATA", m_home.path().toUtf8());
        qputenv("LOCALAPPDATA", m_home.path().toUtf8());
        // filed() looks for the PDFs under this root and firm number; both places must change
        // together.
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), m_home.filePath(s("export"))));
        m_window = zuv::test::shownWindow(QSize(1300, 900));
    }
    void TearDown() override
    {
        // The coroutine goes first because it works with the dialog, then the window with whatever
        // is left in it, and only then are the runs disposed. Disposing them earlier would leave a
        // living dialog holding a run that has ended.
        m_task.reset();
        m_window.reset();
        for (const auto& run : m_owned)
            run->dispose();
        qunsetenv("APPDATA");
        qunsetenv("LOCALAPPDATA");
    }

    // The quarter's books: two sales invoices, one linked to SEF, and a purchase.
    static std::shared_ptr<const PdvCalculationResult> books()
    {
        // Short makers for the table's fields: text of 20 characters unless told otherwise, and
        // amounts of 15 places with 2 decimals.
        auto c = [](const char* name, int width = 20) { return ZuvField::from(s(name), s("C"), width, 0); };
        auto n = [](const char* name) { return ZuvField::from(s(name), s("N"), 15, 2); };
        QList<ZuvField> fields{c("TIP", 2), c("BRDOK"), c("NALOG", 8), ZuvField::from(s("RBR"), s("N"), 5, 0),
                               ZuvField::from(s("RBR_U_NAL"), s("N"), 5, 0), c("PIB", 13), n("OSN18"), n("PDV18"),
                               c("SEF_BOX", 2), c("SEF_ID"), c("OZNDOK", 4), c("SEF_VEZE", 40)};
        std::vector<ZuvRecord> rows;
        // The amounts are whole numbers of hundredths: 100000 stands for 1000.00. The sales come
        // to 1000.00 + 500.00 = 1500.00 and the purchase to 200.00, the sums that the comparison
        // and the correction form are checked against.
        const struct
        {
            const char* tip;
            const char* brdok;
            int osn;
            const char* sef;
        } items[] = {{"IR", "F-101", 100000, "4412"}, {"IR", "F-102", 50000, ""}, {"UR", "UF-7", 20000, "9001"}};
        int rbr = 0;
        for (const auto& item : items) {
            // Raised before use, so the rows are numbered 1, 2 and 3, and the same number serves
            // as the position within the one order 10-1.
            ++rbr;
            rows.push_back(zuvNewRecord({{s("TIP"), ZuvValue(s(item.tip))},
                                         {s("BRDOK"), ZuvValue(s(item.brdok))},
                                         {s("NALOG"), ZuvValue(s("10-1"))},
                                         {s("RBR"), ZuvValue(rbr)},
                                         {s("RBR_U_NAL"), ZuvValue(rbr)},
                                         {s("PIB"), ZuvValue(s("100200300"))},
                                         {s("OSN18"), ZuvValue(ZuvNumber::fromInt(item.osn, 2))},
                                         {s("PDV18"), ZuvValue(ZuvNumber::fromInt(item.osn / 5, 2))},
                                         {s("SEF_BOX"), ZuvValue(s(item.sef[0] ? "IR" : ""))},
                                         {s("SEF_ID"), ZuvValue(s(item.sef))},
                                         {s("OZNDOK"), ZuvValue(QString())},
                                         {s("SEF_VEZE"), ZuvValue(QString())}}));
        }
        return std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                            QMap<QString, QString>{});
    }
    PdvWorkflowDialogConfig config()
    {
        const PdvApi::Scope scope{ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token};
        // The api asks this function for its scope. The scope is captured by value because the api
        // lives on in the runtime and the dialog after config() has returned.
        auto api = std::make_shared<const PdvApi>([scope] { return scope; });
        const QString assets = QDir(s_server->dataDir()).filePath(s("assets"));
        PdvWorkflowPreparation p;
        p.api = api;
        p.result = books();
        p.isCancelled = [] { return false; };
        p.from = QDate(2026, 1, 1);
        p.to = QDate(2026, 3, 31);
        p.aplFolder = assets + s("/APL");
        p.sysFolder = assets + s("/SYS");
        p.firmId = ZuvServerProcess::demoFirmId();
        p.userId = s("1");
        p.firmName = s("Demo");
        // The period is written out here once more as text; it has to agree with p.from and p.to,
        // since this scope keys the stored results.
        p.scope = {{s("firm"), p.firmId}, {s("from"), s("2026-01-01")}, {s("to"), s("2026-03-31")}};
        // Kept in the temporary home, so no result of an earlier test is restored into this one.
        p.storeFolder = m_home.filePath(s("pdv_workflow"));
        PdvWorkflowDialogConfig c;
        c.session = zuv::test::demoSession();
        c.from = p.from;
        c.to = p.to;
        // The preparation is copied into the lambda, which is mutable because each call puts the
        // dialog's own progress function in place before the run is made.
        c.createRuntime = [p](const std::function<void(const QString&)>& progress) mutable {
            p.onStatus = progress;
            return createPdvWorkflow(p);
        };
        // The fixture keeps a share in each run the dialog reports, so that TearDown can dispose
        // them once the window is gone.
        c.onRuntime = [this](std::shared_ptr<PdvWorkflowRuntime> run) { m_owned.push_back(std::move(run)); };
        c.listReturns = [api] { return pdvPreliminaryReturns(*api, QDate(2026, 1, 1), QDate(2026, 3, 31)); };
        // Firm and quarter are those that filed() spells out as 00123/2026/K1; a report stored for
        // another period would not be found there.
        c.storeReport = [](const QString& name, const QByteArray& pdf, PdvWorkflowRuntime& run) {
            pdvStoreWorkflowReport(s("00123"), QDate(2026, 1, 1), QDate(2026, 3, 31), name, pdf, run);
        };
        return c;
    }
    // As the VAT page opens it: the saved returns read from the server, the SEF records reachable.
    PdvWorkflowDialogConfig sefConfig()
    {
        // Starts from config() and adds what it leaves out: the application session, an api of
        // that session and the loader of saved returns. Both api objects speak to the same server
        // with the same token.
        PdvWorkflowDialogConfig c = config();
        const AppSession session = zuv::test::demoAppSession(*s_server, s_token);
        c.appSession = session;
        c.api = std::make_shared<PdvApi>([session] { return PdvApi::Scope::of(session); });
        // The lambda takes its own share of the api, so c.api must be assigned before this line.
        // Capturing c itself would refer to a local that is gone once the caller has the
        // configuration.
        c.loadReturn = [api = c.api](const QString& id) -> std::optional<PdvReturnBinding> {
            return PdvSelectedReturn::load(*api, id, QDate(2026, 1, 1), QDate(2026, 3, 31)).binding();
        };
        return c;
    }
    // "Obradi / Ponovi obradu" once the dialog is idle, to its end "READY".
    void recapitulate(PdvWorkflowDialog* dialog)
    {
        // A press during another step could be lost, so the helper first waits for idleness. The
        // end is recognised by the exact status text, with two minutes allowed for the programs to
        // run.
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
        press(dialog->recapButton());
        proceed();
        ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 120000))
            << dialog->statusText().toStdString();
        // The closing text may be shown while the step is still finishing; the next press has to
        // wait until the dialog is free.
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    }
    // The SEF record form closed by its "Zatvori".
    void closeForm(QWidget* form)
    {
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->text() == s("Zatvori") && b->isVisible()) {
                press(b);
                break;
            }
        QPointer<QWidget> held(form);
        // A form that is hidden but not yet deleted counts as closed, as does one already deleted,
        // for which the guarded pointer is null.
        ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    }
    // The shown widget of that name.
    QWidget* named(const char* name) const
    {
        // Polls for up to 30 seconds. If several visible widgets bear the name the last one found
        // is returned, and if none appears the result is null without a failure, so the caller
        // must assert it.
        QWidget* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : m_window->findChildren<QWidget*>(s(name)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, 30000);
        return found;
    }
    // Looks once, without waiting, and gives the first visible widget of the type or null.
    // Visibility matters because a closed dialog can stay among the window's children until it is
    // deleted.
    template<class T>
    T* shown() const
    {
        for (T* w : m_window->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    PdvWorkflowDialog* open(PdvWorkflowDialogConfig c)
    {
        // The task is stored before the wait, since the dialog appears and lives while this
        // coroutine is suspended. The wait uses EXPECT because a fatal assertion cannot stand in a
        // function that returns a value; on a timeout the caller gets null.
        m_task.emplace(showPdvWorkflow(m_window.get(), std::move(c)));
        PdvWorkflowDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = shown<PdvWorkflowDialog>()) != nullptr; }));
        return dialog;
    }
    // Waits up to a minute, as a question may come only after work of the step that asks it. A
    // timeout is recorded as a failure and gives null.
    ZuvConfirmDialog* question()
    {
        ZuvConfirmDialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = shown<ZuvConfirmDialog>()) != nullptr; }, 60000));
        return found;
    }
    void press(QWidget* w)
    {
        // The focus is moved first, so that what depends on it, such as closeViewer() watching
        // where it lies, sees the same course as with an operator at the keyboard.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    void proceed()
    {
        ZuvConfirmDialog* options = question();
        ASSERT_NE(options, nullptr);
        // The button is found by its caption among the question's actions. Without the explicit
        // failure below, a renamed caption would show only as a later timeout far from its cause.
        for (QAbstractButton* action : options->actions())
            if (action->text() == s("Nastavi")) {
                press(action);
                return;
            }
        ADD_FAILURE() << "no Nastavi";
    }
    QString filed(const char* name) const
    {
        // For "Predlog PPP PDV.pdf" this gives export/PDF_BOOK/00123/2026/K1/pripremljeni/Predlog
        // PPP PDV.pdf in the temporary home; K1 is the quarter from January to March.
        return m_home.filePath(s("export/PDF_BOOK/00123/2026/K1/pripremljeni/") + s(name));
    }
    // The PDF viewer over the dialog, closed by Esc.
    void closeViewer(PdvWorkflowDialog* dialog)
    {
        // The viewer is known by the focus having left the dialog. Pressing Esc before that would
        // reach the dialog itself, and going on before the focus is back would send the next keys
        // to the closing viewer.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !dialog->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }));
    }
    // "Predlog PPP PDV — iz ZUV knjiga" with the turnover typed into its options.
    void forecastWith(PdvWorkflowDialog* dialog, const char* amount, const char* screenshot = nullptr)
    {
        press(dialog->pppButton());
        ASSERT_NE(question(), nullptr);
        // The options dialog is 560 pixels wide, whatever its texts.
        ASSERT_TRUE(waitUntil([&] { return question()->width() == 560; })) << question()->width();
        if (screenshot)
            zuv::test::saveScreenshot(m_window.get(), s(screenshot));
        // Looked up again after the width has settled, and by object name, so the field's label
        // may be reworded. Selecting its whole text first makes the typed amount replace what
        // stands there instead of joining it.
        QLineEdit* turnover = shown<ZuvConfirmDialog>()->findChild<QLineEdit*>(s("pdv_forecast_turnover"));
        ASSERT_NE(turnover, nullptr);
        turnover->setFocus();
        turnover->selectAll();
        QTest::keyClicks(turnover, s(amount));
        proceed();
    }
    // "Predlog Priloga 1 — iz ZUV knjiga" leaving out the confirmed missing documents.
    void forecastExcludingMissing(PdvWorkflowDialog* dialog)
    {
        press(dialog->forecastButton());
        ZuvConfirmDialog* options = question();
        ASSERT_NE(options, nullptr);
        // Found by its caption, which must match exactly: with other wording the box stays
        // unchecked and the forecast runs with all documents.
        for (QCheckBox* box : options->findChildren<QCheckBox*>())
            if (box->text() == s("Zanemari potvrđena nedostajuća dokumenta"))
                box->setChecked(true);
        proceed();
    }
    void closeDialog(PdvWorkflowDialog* dialog)
    {
        // Closing is asked for only when no step runs. The task is dropped after the dialog has
        // vanished, which leaves m_task free for the next open() within the same test.
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 60000));
        dialog->closeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !shown<PdvWorkflowDialog>(); }));
        m_task.reset();
    }

    // Declared first and so destroyed last: the folder is removed only after the window, the task
    // and the runs, which may still have files in it.
    QTemporaryDir m_home;
    std::unique_ptr<QWidget> m_window;
    std::optional<QCoro::Task<void>> m_task;
    std::vector<std::shared_ptr<PdvWorkflowRuntime>> m_owned;
};

TEST_F(PdvReviews, AnalyticsAndForecastsOfTheDemoRecapitulation)
{
    PdvWorkflowDialog* dialog = open(config());
    ASSERT_NE(dialog, nullptr);
    // Idleness alone would not show that the preparation succeeded; job() must be present too. The
    // status text goes into the failure message because it tells why a preparation stopped.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->job(); }, 60000)) << dialog->statusText().toStdString();
    // The server lists the quarter's two saved returns; without a recapitulation no analytics.
    EXPECT_EQ(dialog->returns()->count(), 2);
    EXPECT_FALSE(dialog->zeTraceButton()->isEnabled());
    press(dialog->recapButton());
    proceed();
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 120000))
        << dialog->statusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    ASSERT_TRUE(dialog->zeTraceButton()->isEnabled());

    // The ZE members, one per sales invoice, in their table; the step lasts while it is shown.
    press(dialog->zeTraceButton());
    ZuvTable* table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = shown<ZuvTable>()) != nullptr; }, 60000)) << dialog->statusText().toStdString();
    EXPECT_TRUE(dialog->busy());
    // F-101 and F-102; the purchase UF-7 must not appear among the sales members.
    ASSERT_EQ(table->rows().size(), 2);
    EXPECT_EQ(table->rows()[0].value(s("C1")).toString().trimmed(), s("F-101"));
    EXPECT_EQ(table->rows()[0].value(s("C9")).toString(), s("IR: promet po opstoj stopi"));
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_trace"));
    // qpdf ends with 0 only when it finds neither errors nor warnings, so this checks the file's
    // structure, while pdfText() checks what it says.
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed("ZE analitika predloga.pdf")}), 0);
    EXPECT_TRUE(pdfText(filed("ZE analitika predloga.pdf")).contains(s("F-102"))) << pdfText(filed("ZE analitika predloga.pdf")).toStdString();
    for (QPushButton* b : table->parentWidget()->findChildren<QPushButton*>())
        if (b->text() == s("Zatvori"))
            press(b);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && !shown<ZuvTable>(); }));

    // The PPP forecast: a turnover written with a thousands point is refused, then one with a comma.
    ASSERT_NO_FATAL_FAILURE(forecastWith(dialog, "1.234,56", "pdv_workflow_forecast_options"));
    // The refusal has to end the step and not just show a message: the dialog is idle again, so
    // the same button can be pressed at once for the second attempt.
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Unesite ispravan iznos prometa."); }));
    EXPECT_FALSE(dialog->busy());
    ASSERT_NO_FATAL_FAILURE(forecastWith(dialog, "1234,56"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(filed("Predlog PPP PDV.pdf")); }, 60000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed("Predlog PPP PDV.pdf")}), 0);
    EXPECT_TRUE(pdfText(filed("Predlog PPP PDV.pdf")).contains(s("Predlog PPP PDV - ZUV knjige")))
        << pdfText(filed("Predlog PPP PDV.pdf")).toStdString();
    closeViewer(dialog);

    // Leaving out the confirmed missing documents needs the chosen return's analytics, which this
    // dialog is not given.
    ASSERT_NO_FATAL_FAILURE(forecastExcludingMissing(dialog));
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Izaberite sačuvanu SEF prijavu."); }, 60000))
        << dialog->statusText().toStdString();
    closeDialog(dialog);
}

// A caller that can load the chosen saved return: here the return as the server would give it,
// its Appendix 1 and its analytics.
TEST_F(PdvReviews, ComparedWithTheChosenReturnAndForecastWithoutItsMissingDocuments)
{
    const PdvApi::Scope scope{ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token};
    // The service is taken from the server's own list, so that only the content of the return is
    // made up in this test.
    const QString service = pdvPreliminaryReturns(PdvApi([scope] { return scope; }), QDate(2026, 1, 1), QDate(2026, 3, 31)).service;
    PdvWorkflowDialogConfig c = config();
    // Atomic because the loader need not be called on the test's thread. It is captured by
    // reference, so the dialog must be closed before this function ends.
    std::atomic<int> loaded{0};
    c.loadReturn = [service, &loaded](const QString& id) -> std::optional<PdvReturnBinding> {
        ++loaded;
        PdvReturnBinding b;
        b.id = id;
        b.service = service;
        // SEF's field names, its amounts as text: the sales agree with the books, the purchase's base not.
        b.appendixJson = QByteArray(R"({"DataDate":"2026-03-31","_1_2_TaxableAmount20":"1500.00","_1_2_Vat20":"300.00",)"
                                    R"("_6a_2_TaxableAmount20":"150.00","_6a_2_Vat20":"40.00"})");
        // The header gives the captions in column order: the first belongs to C0, the second to
        // C1.
        b.header = QStringList{s("Pozicija"), s("Iznos")};
        b.rows = {{{s("C0"), s("1.2")}, {s("C1"), s("1500.00")}}};
        return b;
    };
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->job(); }, 60000)) << dialog->statusText().toStdString();
    // The preparation bound the preselected return.
    EXPECT_GE(loaded.load(), 1);
    ASSERT_TRUE(dialog->compareButton()->isVisible());
    ASSERT_TRUE(dialog->compareButton()->isEnabled());
    press(dialog->compareButton());
    ASSERT_NE(question(), nullptr);
    proceed();
    // The name carries the id of the compared return, here 1017, the one the dialog had
    // preselected.
    const QString compared = filed("Poređenje sa SEF prijavom ID 1017.pdf");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(compared); }, 60000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), compared}), 0);
    EXPECT_TRUE(pdfText(compared).contains(s("ZUV predlog Prilog 1 / SEF prijava ID 1017 / K01 / Svi dokumenti")))
        << pdfText(compared).toStdString();
    // Sales stand on 1.2 (goods and services other than new buildings), purchases on 6a.2, each amount compared.
    for (const char* line : {"1.2 Zbir pozicije, osnovica 20%: ZUV 1500.00, SEF 1500.00 - USAGLASENO",
                             "1.2 Zbir pozicije, PDV 20%: ZUV 300.00, SEF 300.00 - USAGLASENO",
                             "6a.2 Zbir pozicije, osnovica 20%: ZUV 200.00, SEF 150.00 - RAZLIKA",
                             "6a.2 Zbir pozicije, PDV 20%: ZUV 40.00, SEF 40.00 - USAGLASENO"})
        EXPECT_TRUE(pdfText(compared).contains(s(line))) << line << "\n" << pdfText(compared).toStdString();
    // No sale may land on 1.1. The blank after the number keeps a longer one, such as 1.10, from
    // matching.
    EXPECT_FALSE(pdfText(compared).contains(s("1.1 "))) << pdfText(compared).toStdString();
    closeViewer(dialog);

    // After a recapitulation of this binding the forecast may leave out the confirmed missing ones.
    ASSERT_NO_FATAL_FAILURE(recapitulate(dialog));
    ASSERT_NO_FATAL_FAILURE(forecastExcludingMissing(dialog));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(filed("Predlog Priloga 1.pdf")); }, 60000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed("Predlog Priloga 1.pdf")}), 0);
    EXPECT_TRUE(pdfText(filed("Predlog Priloga 1.pdf")).contains(s("Bez potvrđenih nedostajućih / SEF ID 1017")))
        << pdfText(filed("Predlog Priloga 1.pdf")).toStdString();
    closeViewer(dialog);
    closeDialog(dialog);
}

// The choices of the input-invoice comparison: 650 by 540 in a large window; in one 640 wide they
// keep within it and scroll, the field at their foot reached whole.
TEST_F(PdvReviews, TheInputComparisonsChoicesKeepWithinANarrowWindow)
{
    // The window gets its width before the dialog opens, so the choices are laid out for it from
    // the start. Each pass builds a fresh configuration because open() moves the old one away.
    for (const int width : {1300, 640}) {
        m_window->resize(width, 900);
        PdvWorkflowDialogConfig c = config();
        // With an initial action the dialog goes on to that step by itself once prepared, so no
        // button is pressed here.
        c.initialAction = s("INPUT_COMPARE");
        PdvWorkflowDialog* dialog = open(std::move(c));
        ASSERT_NE(dialog, nullptr);
        QScrollArea* choices = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return shown<ZuvConfirmDialog>() && (choices = shown<ZuvConfirmDialog>()->findChild<QScrollArea*>(s("pdv_tpp_choices")))
                   && choices->isVisible();
        }));
        // Sizes and positions are read only after the pending layout work has been done; earlier
        // they could be those of an unfinished layout.
        zuv::test::settle();
        if (width == 1300) {
            EXPECT_EQ(choices->size(), QSize(650, 540));
        } else {
            // The right edge is taken in the window's coordinates. At a width of 640 it may reach
            // 600 at most, so the full 650 cannot be kept and the area has to shrink and scroll.
            const int right = choices->mapTo(m_window.get(), QPoint(choices->width(), 0)).x();
            EXPECT_LE(right, width - 40) << "the choices reach " << right;
            EXPECT_TRUE(choices->verticalScrollBar()->isVisible());
            zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_input_options_640"));
        }
        QPushButton* cancel = nullptr;
        // Climbs from the choices to the question that contains them, so the button pressed
        // belongs to this question and not to another one in the window.
        for (QWidget* w = choices; w && !cancel; w = w->parentWidget())
            if (auto* asked = qobject_cast<ZuvConfirmDialog*>(w))
                for (QAbstractButton* action : asked->actions())
                    if (action->text() == s("Odustani"))
                        cancel = qobject_cast<QPushButton*>(action);
        ASSERT_NE(cancel, nullptr);
        // Guarded before the click, since closing the question may delete the area; afterwards the
        // plain pointer must not be used.
        const QPointer<QScrollArea> gone(choices);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }));
        closeDialog(dialog);
    }
}

TEST_F(PdvReviews, OpenedForTheLinkCheck)
{
    PdvWorkflowDialogConfig c = config();
    c.initialAction = s("LINK_COMPARE");
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(filed("Kontrola SEF veza.pdf")); }, 120000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed("Kontrola SEF veza.pdf")}), 0);
    const QString links = pdfText(filed("Kontrola SEF veza.pdf"));
    // One report has to show both outcomes: F-101 is linked by its id, printed as IR:4412, and
    // F-102, which has no id, stands without a link.
    EXPECT_TRUE(links.contains(s("POVEZAN")) && links.contains(s("BEZ VEZE")) && links.contains(s("IR:4412"))) << links.toStdString();
    closeViewer(dialog);
    closeDialog(dialog);
}

TEST_F(PdvReviews, OpenedForTheInputInvoiceComparison)
{
    PdvWorkflowDialogConfig c = config();
    c.initialAction = s("INPUT_COMPARE");
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(question(), nullptr);
    QLineEdit* tolerance = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return shown<ZuvConfirmDialog>() && (tolerance = shown<ZuvConfirmDialog>()->findChild<QLineEdit*>(s("pdv_tpp_tolerance")));
    }));
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_input_options"));
    // The default is checked before it is replaced: no difference is tolerated unless the operator
    // says so. The new value is typed with a decimal comma.
    EXPECT_EQ(tolerance->text(), s("0"));
    tolerance->setFocus();
    tolerance->selectAll();
    QTest::keyClicks(tolerance, s("0,50"));
    proceed();
    const QString report = filed("Poređenje ulaznih računa sa ZUV-om.pdf");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(report); }, 120000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), report}), 0);
    EXPECT_TRUE(pdfText(report).contains(s("UF-7"))) << pdfText(report).toStdString();
    closeViewer(dialog);

    // An empty tolerance ends the step with the number's own message.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    // Calls the step directly instead of through a button. The returned task is held in a variable
    // to the end of the test, so it outlasts the question it waits for.
    QCoro::Task<void> again = dialog->inputCompare();
    ASSERT_TRUE(waitUntil([&] {
        return shown<ZuvConfirmDialog>() && (tolerance = shown<ZuvConfirmDialog>()->findChild<QLineEdit*>(s("pdv_tpp_tolerance")));
    }));
    tolerance->setFocus();
    tolerance->selectAll();
    // With the whole text selected, one Delete leaves the field empty, which is not read as zero.
    QTest::keyClick(tolerance, Qt::Key_Delete);
    proceed();
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText().startsWith(s("Neispravan broj: ")); }, 60000))
        << dialog->statusText().toStdString();
    closeDialog(dialog);
}

// The chosen return as the server keeps it: the record of the dialog's period, its analytics.
TEST_F(PdvReviews, TheSavedReturnIsLoadedFromTheServerAndRefusedForAnotherPeriod)
{
    const AppSession session = zuv::test::demoAppSession(*s_server, s_token);
    const PdvApi api([session] { return PdvApi::Scope::of(session); });
    // The load is called without a dialog, so the checks below see exactly what the server
    // returned and what binding() makes of it.
    const PdvSelectedReturn chosen = PdvSelectedReturn::load(api, s("1017"), QDate(2026, 1, 1), QDate(2026, 3, 31));
    EXPECT_EQ(chosen.id, s("1017"));
    EXPECT_FALSE(chosen.service.isEmpty());
    EXPECT_FALSE(chosen.analytics.rows().isEmpty());
    const PdvReturnBinding binding = chosen.binding();
    ASSERT_TRUE(binding.appendixJson.has_value());
    EXPECT_TRUE(zuvParseJson(*binding.appendixJson).isMap());
    EXPECT_EQ(binding.header, chosen.analytics.header());
    ASSERT_EQ(binding.rows.size(), size_t(chosen.analytics.rows().size()));
    // The _POS entry must not pass into the binding, while the cells keep their text: C0 is the
    // same on both sides.
    EXPECT_FALSE(binding.rows[0].contains(s("_POS")));
    EXPECT_EQ(binding.rows[0].value(s("C0")), chosen.analytics.rows()[0].find(s("C0"))->text());

    // January's return asked for as the quarter's.
    try {
        (void)PdvSelectedReturn::load(api, s("1003"), QDate(2026, 1, 1), QDate(2026, 3, 31));
        // Getting here means that nothing was thrown. The handler compares the message as well,
        // because an AppError from another cause would not prove that the period was refused.
        ADD_FAILURE() << "loaded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), s("Prijava pripada drugom periodu.")) << e.message().toStdString();
    }
}

// By keys: the comparison with the return the server lists, the recapitulation's judgement of the
// quarter's ZE and EPP records, the correction of the valid ZE record opened with the proposal.
TEST_F(PdvReviews, TheServersReturnIsComparedAndTheRecordsAreJudgedAndCorrected)
{
    PdvWorkflowDialog* dialog = open(sefConfig());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->job(); }, 60000)) << dialog->statusText().toStdString();
    EXPECT_EQ(dialog->returns()->count(), 2);
    // The return for the quarter is preselected, and its id is the one expected in the name of the
    // comparison below.
    EXPECT_EQ(dialog->returns()->currentData().toString(), s("1017"));
    ASSERT_TRUE(dialog->zeEvidenceButton()->isVisible());
    EXPECT_FALSE(dialog->zeEvidenceButton()->isEnabled()) << "no recapitulation yet";
    EXPECT_EQ(dialog->zeEvidenceButton()->text(), s("Provera Zbirne"));
    // Both records have their line from the start, saying that no check was made. The button
    // likewise bears a general caption until a recapitulation has judged the record.
    EXPECT_EQ(dialog->evidenceText(), s("Zbirna: Provera nije izvršena.\nEPP: Provera nije izvršena."));
    ASSERT_TRUE(dialog->compareButton()->isVisible());
    ASSERT_TRUE(dialog->compareButton()->isEnabled());
    press(dialog->compareButton());
    proceed();
    const QString compared = filed("Poređenje sa SEF prijavom ID 1017.pdf");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(compared); }, 60000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), compared}), 0);
    EXPECT_TRUE(pdfText(compared).contains(s("SEF prijava ID 1017"))) << pdfText(compared).toStdString();
    closeViewer(dialog);

    ASSERT_NO_FATAL_FAILURE(recapitulate(dialog));
    // The saved record is valid but is to follow the proposal, hence CHANGE. The button then names
    // the kind and id of the record it would open: 501 for ZE, 701 for EPP.
    EXPECT_EQ(dialog->evidenceCheck(s("ZE")).code, s("CHANGE"));
    EXPECT_EQ(dialog->zeEvidenceButton()->text(), s("Ispravka evidencije ZE ID 501"));
    EXPECT_EQ(dialog->eppEvidenceButton()->text(), s("Ispravka evidencije EPP ID 701"));
    EXPECT_EQ(dialog->evidenceText(), s("Zbirna: Važeća evidencija ID 501 se ispravlja prema predlogu.\n"
                                        "EPP: Važeća evidencija ID 701 se ispravlja prema predlogu."));
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_evidence"));

    // The correction opens over the saved record with the recapitulation's sales figures.
    press(dialog->zeEvidenceButton());
    QWidget* form = named("pdv-new-record");
    ASSERT_NE(form, nullptr) << dialog->statusText().toStdString();
    EXPECT_EQ(form->findChild<QLabel*>(s("pdv-new-title"))->text(), s("Izmena ZE · ID 501"));
    auto* base = form->findChild<QLineEdit*>(s("pdv-field-baseAmount20"));
    ASSERT_NE(base, nullptr);
    // Compared as a number, so the form may write 1500 or 1500.00. The value is the two sales of
    // books() together, which shows that the form was filled from the recapitulation.
    EXPECT_EQ(base->text().toDouble(), 1500.0) << base->text().toStdString();
    EXPECT_TRUE(dialog->busy()) << "the step lasts while the form is open";
    closeForm(form);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 60000));
    // The form was closed without saving, so the judgement still points to the same record and the
    // step counts as ended without a failure.
    EXPECT_EQ(dialog->evidenceCheck(s("ZE")).id, s("501"));
    EXPECT_FALSE(dialog->failureDetails().has_value()) << dialog->failureDetails()->toStdString();
    closeDialog(dialog);
}

// "Sačini novu preliminarnu prijavu": the SEF side's new return for the quarter, then the list again.
TEST_F(PdvReviews, ANewPreliminaryReturnIsStartedFromTheRecapitulation)
{
    PdvWorkflowDialog* dialog = open(sefConfig());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->job(); }, 60000)) << dialog->statusText().toStdString();
    ASSERT_TRUE(dialog->newReturnButton()->isVisible());
    press(dialog->newReturnButton());
    QWidget* form = named("pdv-new-record");
    ASSERT_NE(form, nullptr) << dialog->statusText().toStdString();
    EXPECT_EQ(form->findChild<QLabel*>(s("pdv-new-title"))->text(), s("Nova preliminarna prijava — Prilog 2"));
    EXPECT_TRUE(dialog->busy());
    // "Pregledaj Prilog 1" is a quiet text button: its label in the primary colour, no frame.
    auto* review = form->findChild<QPushButton*>(s("pdv-new-review"));
    ASSERT_NE(review, nullptr);
    // The button is measured from its pixels, so it must be laid out, and enabled as well: a
    // disabled one may be drawn in paler colours.
    ASSERT_TRUE(waitUntil([&] { return review->isVisible() && review->width() > 40 && review->isEnabled(); }));
    {
        const QImage window = form->window()->grab().toImage();
        const qreal ratio = window.devicePixelRatio();
        // Widget positions are in logical units but the image is in device pixels. At a ratio of 2
        // a button at (100, 50) begins at (200, 100) in the image.
        const QRect at(review->mapTo(form->window(), QPoint(0, 0)) * ratio, review->size() * ratio);
        const QColor primary = zuvButtonPrimaryColor();
        // Each channel may differ by up to 23, because smoothing blends the letters' edges with
        // the background and few pixels have the pure colour.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
        };
        int inPrimary = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x)
                inPrimary += near(window.pixelColor(x, y), primary) ? 1 : 0;
        EXPECT_GT(inPrimary, 10) << "the label in the primary colour";
        // A focused button may show its focus in that same colour, so the edge is tested only
        // without focus: one pixel inside the left side, at half height, where a frame would run
        // and the label does not.
        if (!review->hasFocus())
            EXPECT_FALSE(near(window.pixelColor(at.left() + 1, at.center().y()), primary)) << "no frame";
    }

    closeForm(form);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 60000));
    // Nothing was saved in the form, so after the step the list still holds two returns and the
    // choice is again 1017.
    EXPECT_EQ(dialog->returns()->count(), 2);
    EXPECT_EQ(dialog->returns()->currentData().toString(), s("1017"));
    closeDialog(dialog);
}

} // namespace

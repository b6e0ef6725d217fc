// Print and export of a financial list, the host's bar, and the AOP actions beside the forms, as an
// operator meets them: real widgets offscreen, keys and clicks, over the real zuv_server; the
// files read back by qpdf, pdftotext, python3's openpyxl and xml.etree.

#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include "ui/desktop/zuv_services.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"

#include "app/export/zuv_export_test_support.h"
#include "admin/data/zuv_transfer.h"
#include "app/session/zuv_task_wait.h"
#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "finance/code_lists/page/zuv_aop_actions.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QJsonDocument>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs an external tool to its end and hands back what it printed. A tool that does not finish
// within 60 seconds, or cannot be started, fails the test without stopping it, so the caller still
// gets a string to show in its own message. The exit code is stored only when the caller passes a
// pointer for it.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    // Standard output comes first and standard error after it, whatever the order they were
    // written in. Checks on the result therefore look for a piece of text and don't compare the
    // whole.
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The PDF's text after qpdf has checked it; its first page as a picture when named.
QString checkedPdfText(const QByteArray& pdf, const QString& picture = {})
{
    // The directory and the PDF in it go away when this function returns. That works because run()
    // waits for each tool, so none of them still reads the file by then.
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    // Starts as a failure value, so that only a code really taken from qpdf can satisfy the check
    // for 0.
    int code = -1;
    const QString check = run("qpdf", {"--check", path}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    // The picture is for looking at and takes no part in the verdict: the output of pdftoppm is
    // dropped. With -singlefile the tool writes one page and adds only the extension to the name,
    // so "aop_control_from_page" becomes "aop_control_from_page.png".
    if (!picture.isEmpty()) {
        QDir().mkpath(buildDir() + "/screenshots");
        run("pdftoppm", {"-png", "-r", "70", "-singlefile", path, buildDir() + "/screenshots/" + picture});
    }
    // The dash sends the text to standard output, which is where run() picks it up, and -layout
    // keeps the words of a table row on one line in their columns.
    return run("pdftotext", {"-layout", path, "-"});
}

// Replaces the three places where the page would meet the operator outside its own window: showing
// a PDF, asking for a file and asking for a folder. The page's results land in the fields below,
// and the answers it gets are read from them, so a test sets m_saveTo or m_xmlFolder before it
// clicks and reads m_pdf afterwards.
class FinancialActionsTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        // The base comes first, because the next line already uses m_services.
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), financialDictionaryOpener(), {}});
        // The hooks are reached through the class and not through one page, so they must be in
        // place before a test opens its page, and they stay until TearDown clears them.
        ZuvFinancialDictionaryPage::Outputs& hooks = ZuvFinancialDictionaryPage::outputs();
        // The three fields are filled in one go with no suspension between them. A test that has
        // seen m_pdf become non-empty can therefore read the name and the title at once.
        hooks.showPdf = [this](QWidget*, QByteArray pdf, QString fileName, QString title) -> QCoro::Task<> {
            m_pdf = pdf;
            m_pdfName = fileName;
            m_pdfTitle = title;
            co_return;
        };
        // Keeps the name the page proposes and answers with the path the test chose. The last
        // argument is ignored.
        hooks.saveLocation = [this](QWidget*, const QString& suggested, bool) {
            m_suggested = suggested;
            return m_saveTo;
        };
        hooks.xmlFolder = [this](QWidget*) { return m_xmlFolder; };
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture, and a new fixture is made for each test. Left
        // in place, they would write into a destroyed object when the next page used them.
        ZuvFinancialDictionaryPage::outputs() = {};
        CodeListSuite::TearDown();
    }

    // Opens a list and waits until its first panel has rows. The panels below may still be
    // loading, so a test that needs them waits for their rows itself. The check is a non-fatal one
    // because a fatal one cannot be used in a function that returns a value. The caller deletes
    // the page.
    ZuvFinancialDictionaryPage* open(const QString& entity, ZuvFinancialDictionaryPage::Options options = {})
    {
        auto* page = new ZuvFinancialDictionaryPage(m_session, entity, options, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && !page->panel(0).rows.isEmpty(); })) << entity.toStdString();
        return page;
    }

    // True once no output, no AOP action and no loading is under way. A PDF or a file can be there
    // while the page is still finishing, so tests call this before they read the message line or
    // start the next action.
    bool idle(ZuvFinancialDictionaryPage* page, int ms = 60000)
    {
        return waitUntil([page] { return !page->outputBusy() && !page->aopBusy() && !page->isLoading(); }, ms);
    }

    // Empty means that nothing has been shown. A test that prints a second time clears it first,
    // or the earlier PDF would answer for the new one.
    QByteArray m_pdf;
    QString m_pdfName;
    QString m_pdfTitle;
    QString m_suggested;
    // What the file question returns to the page; the folder question is answered by m_xmlFolder
    // in the same way.
    QString m_saveTo;
    QString m_xmlFolder;
};

} // namespace

TEST_F(FinancialActionsTest, TheCurrentListPrintsWithItsRatesAndTheWholeListExportsToExcel)
{
    ZuvFinancialDictionaryPage* page = open("kurs");
    // open() waited for the first panel only, and the three rates of the chosen list arrive in the
    // second one after it.
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).rows.size() == 3; }));
    ASSERT_NE(page->printButton(), nullptr);
    EXPECT_EQ(page->printButton()->toolTip(), "Print");

    // Alt+I on the first grid prints; two panels ask how much.
    page->grid(0)->setFocus();
    QTest::keyClick(page->grid(0), Qt::Key_I, Qt::AltModifier);
    // The print stops at this question, so the dialog has to be there before its text is checked
    // and its button clicked.
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Obuhvat izveštaja"); }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Ceo šifarnik obuhvata i redove skrivene filterom."));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Samo aktuelni red"));
    ASSERT_TRUE(waitUntil([this] { return !m_pdf.isEmpty(); }, 60000)) << page->panel(0).message.toStdString();
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(m_pdfTitle.startsWith("Kursne liste — ")) << m_pdfTitle.toStdString();
    const QString printed = checkedPdfText(m_pdf, QStringLiteral("financial_list_print"));
    EXPECT_TRUE(printed.contains("EUR")) << printed.toStdString();
    // This is what tells the two scopes apart: with "Samo aktuelni red" the EUR list is in the PDF
    // and the USD list, which also stands in the grid, is not.
    EXPECT_FALSE(printed.contains("USD")) << "only the current list";
    EXPECT_TRUE(printed.contains("Kursevi po datumima"));

    // The export of the whole list, the filter notwithstanding, saved under a name without extension.
    page->searchField()->setText("eu");
    // One row left proves that the filter hides the USD list on the screen. When USD is found in
    // the workbook further down, it can only have come from the whole list.
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).rows.size() == 1 && !page->isLoading(); }));
    QTemporaryDir dir;
    // The path has no extension, yet the file waited for below is "kursevi.xlsx": the page has to
    // add the extension itself.
    m_saveTo = dir.filePath("kursevi");
    page->exportButton()->click();
    // Two questions follow one another here, first how much and then in which format, and they
    // must be answered in this order.
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Ceo šifarnik"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Excel"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("kursevi.xlsx")); }, 60000)) << page->panel(0).message.toStdString();
    ASSERT_TRUE(idle(page));
    // The proposed name is made of the list's key and the format's extension, here "kurs" and
    // ".xlsx".
    EXPECT_EQ(m_suggested, "kurs.xlsx");
    // The script prints all non-empty cells of the active sheet, joined by a bar. The checks look
    // for a code anywhere in it and so don't depend on the layout of columns and heading rows.
    const QString cells = run(systemPython(), {"-c",
                                          "import openpyxl,sys\n"
                                          "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                          "print('|'.join(str(c.value) for r in wb.active.iter_rows() for c in r if c.value is not None))",
                                          dir.filePath("kursevi.xlsx")});
    EXPECT_TRUE(cells.contains("EUR")) << cells.toStdString();
    EXPECT_TRUE(cells.contains("USD")) << "the whole list, hidden rows too";
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();

    // "Odustani" ends it with nothing written and no word.
    m_pdf.clear();
    page->printButton()->click();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(m_pdf.isEmpty());
    EXPECT_TRUE(page->panel(0).message.isEmpty());
    delete page;
}

TEST_F(FinancialActionsTest, AOnePanelListPrintsWhatItShowsWithoutAsking)
{
    ZuvFinancialDictionaryPage* page = open("standardna");
    // Taken from the grid and not written into the test, so the check follows whatever row the
    // list begins with.
    const QString first = page->panel(0).rows.first().value("naziv").toString().trimmed();
    page->printButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !m_pdf.isEmpty(); }, 60000)) << page->panel(0).message.toStdString();
    ASSERT_TRUE(idle(page));
    // Only the first twelve characters are looked for, because a long name can be broken over two
    // lines in its column of the PDF.
    EXPECT_TRUE(checkedPdfText(m_pdf).contains(first.left(12))) << first.toStdString();

    // Nothing left by the filter: the list says so in its own line.
    page->searchField()->setText("nema-takvog-reda");
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).rows.isEmpty(); }));
    // The first print left its PDF here. Without clearing it, the check at the end that nothing
    // was shown would fail on the old one.
    m_pdf.clear();
    page->printButton()->click();
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(page->panel(0).message, "Nema podataka za izabrani obuhvat izveštaja.");
    EXPECT_TRUE(m_pdf.isEmpty());
    delete page;
}

TEST_F(FinancialActionsTest, TheHostsBarFollowsThePageAndNoOwnOutputIsOffered)
{
    // The builder below writes into these locals by reference, so the page must be deleted before
    // the test ends, as its last line does.
    int built = 0;
    std::optional<ZuvDictionaryActions> last;
    ZuvFinancialDictionaryPage::Options options;
    // The page calls this with the current state of its actions and puts the returned widget in
    // its bar. It can be called more than once, so `last` is overwritten each time and holds the
    // newest state.
    options.actionsBuilder = [&](QWidget* parent, const ZuvDictionaryActions& actions) -> QWidget* {
        ++built;
        last = actions;
        return new QLabel(QStringLiteral("host"), parent);
    };
    ZuvFinancialDictionaryPage* page = open("kurs", options);
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).rows.size() == 3; }));
    // A state handed over during loading is marked busy. The rows and rights below are read only
    // from one that is not.
    ASSERT_TRUE(waitUntil([&] { return last && !last->busy; }));
    EXPECT_EQ(page->printButton(), nullptr);
    EXPECT_EQ(page->exportButton(), nullptr);
    EXPECT_GT(built, 0);
    // The list holds one entry for each panel, in the order of the panels: the first is the chosen
    // exchange list, the second its chosen rate.
    ASSERT_EQ(last->selectedRows.size(), 2);
    ASSERT_TRUE(last->selectedRows[0]);
    EXPECT_EQ(last->selectedRows[0]->value("sifra").toString().trimmed(), "EUR");
    EXPECT_EQ(last->visibleRows[1].size(), 3);
    EXPECT_TRUE(last->permissions[0].value("add").toBool());
    EXPECT_TRUE(awaitTask(last->finishEdits()));
    // Reload comes back on the same rows.
    page->grid(1)->setFocus();
    // Moves off the first row on purpose. A reload that simply chose the first row again would
    // otherwise pass as one that found its place.
    key(page->grid(1), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([page] { return page->panel(1).selected == 1; }));
    // A copy and not a pointer, since the rows are fetched anew by the reload and the row pointed
    // at would be gone.
    const QVariantMap rate = *page->selectedRow(1);
    awaitTask(last->reload());
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(1).rows.size() == 3; }));
    EXPECT_EQ(page->selectedRow(1)->value("datum"), rate.value("datum"));
    delete page;
}

TEST_F(FinancialActionsTest, TheFormsPanelOffersItsActionsAsTheRowAndRightsAllow)
{
    ZuvFinancialDictionaryPage* page = open("aop");
    ASSERT_TRUE(page->selectedRow(0));
    EXPECT_EQ(page->printButton(), nullptr) << "the forms print through their own actions";
    // The forms' codes stand in a column 60 wide beside the names' 300 (the grid stretches both
    // alike to its width).
    ASSERT_GE(page->grid(0)->columnWidths().size(), 2);
    // The quotient is compared and not the widths, since both columns are stretched by the same
    // factor: 60 and 300 give 0.2, and so would 120 and 600. Anything from 0.19 to 0.21 passes.
    EXPECT_NEAR(page->grid(0)->columnWidths().at(0) / page->grid(0)->columnWidths().at(1), 60.0 / 300, 0.01);
    // The table that describes the panel also drives this check, so an action added to it is
    // covered without a change here. Keys are plain Latin letters, while labels carry Serbian ones
    // and must be read as UTF-8.
    for (const ZuvAopActionButton& b : zuvAopActionButtons()) {
        QPushButton* button = page->aopButton(QString::fromLatin1(b.key));
        ASSERT_NE(button, nullptr) << b.key;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.label));
        EXPECT_TRUE(button->isEnabled()) << b.key;
    }
    EXPECT_TRUE(page->aopButton("load_forms")->toolTip().startsWith("Uvoz zapisa obrazaca"));
    EXPECT_TRUE(page->aopButton("calculate")->toolTip().startsWith("Zahteva pravo Izmena"));
    EXPECT_FALSE(page->aopNote()->isVisible());
    saveScreenshot(page, QStringLiteral("aop_actions_panel"));

    // No form left by the search: only the loading of forms stays, and the hint shows.
    page->searchField()->setText("nema");
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).rows.isEmpty(); }));
    // Loading brings forms in from a package and needs no chosen row; the other seven actions work
    // on the chosen form and have nothing to work on here.
    EXPECT_TRUE(page->aopButton("load_forms")->isEnabled());
    for (const char* key : {"parameters", "calculate", "show", "check", "notes", "xml", "save_forms"})
        EXPECT_FALSE(page->aopButton(key)->isEnabled()) << key;
    EXPECT_TRUE(page->aopNote()->isVisible());
    delete page;

    // A reader of the forms: no calculation, no loading.
    const AppSession reader = sessionFor(QStringLiteral("01"), s_token01);
    auto* readerPage = new ZuvFinancialDictionaryPage(reader, QStringLiteral("aop"), {}, m_window.get());
    readerPage->show();
    ASSERT_TRUE(waitUntil([readerPage] { return !readerPage->isLoading() && !readerPage->panel(0).rows.isEmpty(); }))
        << readerPage->panel(0).message.toStdString();
    // The rights come from the server with the rows. The button is checked only where this
    // operator lacks the right, so the test holds for either setting of the rights.
    if (!readerPage->panel(0).permissions.value("edit").toBool())
        EXPECT_FALSE(readerPage->aopButton("calculate")->isEnabled());
    if (!readerPage->panel(0).permissions.value("add").toBool())
        EXPECT_FALSE(readerPage->aopButton("load_forms")->isEnabled());
    delete readerPage;
}

TEST_F(FinancialActionsTest, AFormIsCalculatedCheckedAndExportedAsItsXmlTwice)
{
    // The initial code makes the page open with that form already chosen, so the actions below
    // apply to BS without any key or click in the grid.
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BS")});
    ASSERT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "BS");

    // "Obračun": the status dialog runs its phases and closes; the page comes back on the form.
    page->aopButton("calculate")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("AOP — obračun") || false; }, 5000)
                || !dialogText(m_window.get()).contains("Zatvori"));
    // Twice the usual time, because the calculation goes through preparation, commit and the
    // reload of the list before the page is idle.
    ASSERT_TRUE(idle(page, 120000));
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();
    EXPECT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "BS");
    // After a success the status dialog must close by itself; nothing in this test clicks it away.
    // After a refusal it stays open, which ARefusedCommitLeavesTheStatusOpenAndNamesThePhase
    // checks.
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(waitUntil([page] { return page->grid(0)->hasFocus(); })) << "the keys are back on the forms";

    // "Kontrola obrazaca": the PDF of the failed rule.
    page->aopButton("check")->click();
    ASSERT_TRUE(waitUntil([this] { return !m_pdf.isEmpty(); }, 60000)) << page->panel(0).message.toStdString();
    ASSERT_TRUE(idle(page));
    // The form's code goes into the file name and, with the form's name after it, into the title.
    EXPECT_EQ(m_pdfName, "Kontrola_AOP_BS.pdf");
    EXPECT_TRUE(m_pdfTitle.startsWith("Kontrola AOP (BS: ")) << m_pdfTitle.toStdString();
    const QString control = checkedPdfText(m_pdf, QStringLiteral("aop_control_from_page"));
    EXPECT_TRUE(control.contains("AOP 0010 = AOP 0030")) << control.toStdString();

    // "Export u XML" into a folder, twice: the second time asks before it replaces and keeps backups.
    QTemporaryDir dir;
    // From here on the folder question is answered with this directory, for both exports.
    m_xmlFolder = dir.path();
    page->aopButton("xml")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("XML obrasci su sačuvani"); }, 60000))
        << page->panel(0).message.toStdString();
    // The names are kept, because both the question and the number of backups in the second round
    // are measured against them.
    const QStringList written = QDir(dir.path()).entryList({"*.XML"}, QDir::Files);
    EXPECT_FALSE(written.isEmpty());
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(idle(page));
    for (const QString& name : written) {
        // Parsing fails on a file that is not well-formed XML. The parser puts the namespace in
        // braces before the tag's name, so the name is searched for within the printed text and
        // not compared with it.
        const QString parsed = run(systemPython(), {"-c",
                                               "import sys,xml.etree.ElementTree as E\n"
                                               "print(E.parse(sys.argv[1]).getroot().tag)",
                                               dir.filePath(name)});
        EXPECT_TRUE(parsed.contains("FiForma")) << parsed.toStdString();
    }
    page->aopButton("xml")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Postojeći XML fajlovi"); }, 60000));
    // The question carries the number of files that would be replaced, which is the number the
    // first round wrote: with two files it reads "Zameniti 2 postojećih fajlova?".
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Zameniti %1 postojećih fajlova?").arg(written.size())));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Sačuvaj"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(idle(page));
    // One backup for each replaced file, no more and no fewer.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bak"}, QDir::Files).size(), written.size());
    delete page;
}

TEST_F(FinancialActionsTest, TheParametersDialogShowsTheFormsDefaultsAndKeepsTheAnswer)
{
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BU")});
    page->aopButton("parameters")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("AOP — parametri"); }, 30000));
    // The title is waited for first and the fields after it, each with its own time, since the
    // dialog can stand open before the form's values are in it.
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Skraćenje za n cifara"); }, 30000));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Prikaz nula"));
    saveScreenshot(m_window.get(), QStringLiteral("aop_parameters_dialog"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Prihvati"));
    ASSERT_TRUE(idle(page, 30000));
    // Accepting the values unchanged is a normal end and must leave nothing in the message line.
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();
    delete page;
}

TEST_F(FinancialActionsTest, ARefusedCommitLeavesTheStatusOpenAndNamesThePhase)
{
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BU")});
    // Only the commit is made to fail. The steps before it run against the real server, so the
    // refusal meets a calculation that is already prepared, and its text is the one the dialog has
    // to show.
    server::test::setFault(s_server->url(), "POST", "/sifarnici/financial/aop/commit", 409,
                           R"({"ok":false,"detail":"AOP podaci su promenjeni posle pripreme obračuna; ponovite obračun."})");
    page->aopButton("calculate")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("promenjeni posle pripreme"); }, 60000))
        << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains("AOP — obračun"));
    // The action lasts as long as its dialog. Until "Zatvori" is clicked the page remains busy,
    // and waiting for idle() before that click would run into its time limit.
    EXPECT_TRUE(page->aopBusy());
    saveScreenshot(m_window.get(), QStringLiteral("aop_calculation_status"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(idle(page));
    // The dialog shows the server's own words, while the message line names the phase that failed.
    // Both are checked, because the operator sees only the second once the dialog is closed.
    EXPECT_EQ(page->panel(0).message, "Rezultat obračuna nije potvrđen");
    delete page;
}

TEST_F(FinancialActionsTest, TheNotesOpenInTheEditorAndAReaderOnlyReadsThem)
{
    ZuvFinancialDictionaryPage* page = open("aop");
    page->aopButton("notes")->click();
    ASSERT_TRUE(waitUntil([this] { return m_window->findChild<ZuvHelpEditor*>() != nullptr; }, 30000)) << "notes not shown";
    ZuvHelpEditor* editor = m_window->findChild<ZuvHelpEditor*>();
    // The editor exists before its document has arrived. Typing into it or reading its warning
    // makes sense only after loading.
    ASSERT_TRUE(waitUntil([editor] { return !editor->loading(); }));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    EXPECT_FALSE(dialogText(m_window.get()).contains("Samo pregled"));
    // The notes stand over the whole program, not confined to the window they were opened from.
    QWidget* host = editor;
    // Climbs from the editor through its parents to the dialog surface that carries it, and ends
    // with null when there is none. The cast after the loop relies on that: the loop stops at a
    // non-null widget only where the checked cast succeeded.
    while (host && !qobject_cast<ZuvDialogSurface*>(host))
        host = host->parentWidget();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(static_cast<ZuvDialogSurface*>(host)->target().unconstrained);
    // A line written and saved reaches the server as the notes' RTF with a new revision.
    editor->body()->setFocus();
    // The text holds one placeholder by name and one by form and position, so a single fill has to
    // resolve both kinds.
    type(editor->body(), "Napomena uz bilans za #NAZIV#, aktiva #AOP(BS:0010)#");
    ASSERT_TRUE(waitUntil([editor] { return editor->dirty(); }));
    // "Izračunaj AOP oznake", the editor's document action, fills the placeholders from the form's
    // snapshot under its progress dialog.
    QPushButton* fill = editor->actionButton();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->text(), QStringLiteral("Izračunaj AOP oznake"));
    ASSERT_TRUE(fill->isEnabled());
    fill->click();
    // The fill runs in the background under its dialog, so the test waits for the first
    // placeholder to go and then checks that the second went with it.
    ASSERT_TRUE(waitUntil([editor] { return !editor->body()->toPlainText().contains("#NAZIV#"); })) << editor->warning().toStdString();
    const QString filled = editor->body()->toPlainText();
    EXPECT_FALSE(filled.contains("#AOP(")) << filled.toStdString();
    EXPECT_TRUE(filled.contains("Napomena uz bilans za ")) << filled.toStdString();
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    // A table's cells are filled cell by cell.
    ZuvHelpTable table = ZuvHelpTable::empty(1, 2);
    ZuvDocMap name;
    name.set(QStringLiteral("insert"), QStringLiteral("Firma #NAZIV#"));
    ZuvDocMap lineEnd;
    lineEnd.set(QStringLiteral("insert"), QStringLiteral("\n"));
    // A cell is a small document of its own: a run of text and then the run that ends its line.
    table.rows[0][0] = ZuvDocList{ZuvDocValue(name), ZuvDocValue(lineEnd)};
    editor->insertTable(table);
    // Shows that the cell's text can be found in the document's JSON. The later check that the
    // placeholder is gone means something only because it was visible there before.
    ASSERT_TRUE(QString::fromUtf8(zuvDocJson(editor->snapshot())).contains("Firma #NAZIV#"));
    // The text can be filled before the first run has quite finished, and a click on a disabled
    // button would be lost.
    ASSERT_TRUE(waitUntil([fill] { return fill->isEnabled(); }));
    fill->click();
    ASSERT_TRUE(waitUntil([editor] { return !QString::fromUtf8(zuvDocJson(editor->snapshot())).contains("#NAZIV#"); }))
        << editor->warning().toStdString();
    const QString withTable = QString::fromUtf8(zuvDocJson(editor->snapshot()));
    EXPECT_FALSE(withTable.contains("#NAZIV#")) << withTable.left(600).toStdString();
    // The filled cell must still be part of a table; the placeholder would also be gone if the
    // table itself had been dropped.
    EXPECT_TRUE(withTable.contains("help-table"));
    EXPECT_TRUE(withTable.contains("Firma ")) << withTable.left(600).toStdString();
    saveScreenshot(m_window.get(), QStringLiteral("aop_notes"));
    ASSERT_TRUE(awaitTask(editor->save())) << editor->warning().toStdString();
    // Reads the notes back by a request of its own and not from the editor, so the text found is
    // what the server stored.
    const QJsonObject notes = awaitTask(ZuvFinancialApi(m_session).request("aop/notes", {}));
    EXPECT_TRUE(notes.value("text").toString().contains("Napomena uz bilans")) << notes.value("text").toString().left(300).toStdString();
    // Everything was saved above, so the close has no unsaved change to ask about. The page's
    // action ends only with the editor, which is why idle() comes after it.
    awaitTask(editor->close());
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();
    delete page;

    // A reader at 640: the line that says why the notes are read only wraps whole above the editor.
    m_window->resize(640, m_window->height());
    // The same window now gets a page under another operator's session, so the difference in what
    // the editor allows comes from the rights alone.
    const AppSession reader = sessionFor(QStringLiteral("01"), s_token01);
    auto* readerPage = new ZuvFinancialDictionaryPage(reader, QStringLiteral("aop"), {}, m_window.get());
    readerPage->resize(m_window->size());
    readerPage->show();
    ASSERT_TRUE(waitUntil([readerPage] { return !readerPage->isLoading() && readerPage->selectedRow(0); }));
    readerPage->aopButton("notes")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Samo pregled"); }, 30000))
        << readerPage->panel(0).message.toStdString();
    QLabel* readOnly = nullptr;
    // Finds the label by how its text begins and by being visible; the full wording is compared
    // afterwards, so a changed ending gives a readable difference and not a missing label.
    for (QLabel* label : m_window->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("Samo pregled")))
            readOnly = label;
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(readOnly->text(), QStringLiteral("Samo pregled: za izmenu Napomena potreban je upis u radnu bazu i pravo Izmena za AOP "
                                               "izveštaje (Podešavanja firme → Dozvole → operater → Šifarnici)."));
    // Two conditions make the text readable in the narrow window: the label's right edge lies
    // within it, and the label is at least as high as its wrapped text needs at that width. Both
    // are waited for, since the layout settles after the dialog is shown.
    ASSERT_TRUE(waitUntil([readOnly, this] {
        return readOnly->mapTo(m_window.get(), QPoint(readOnly->width(), 0)).x() <= m_window->width() &&
               readOnly->height() >= readOnly->heightForWidth(readOnly->width());
    }));
    saveScreenshot(m_window.get(), QStringLiteral("aop_notes_read_only_640"));
    // Looked up again, because the pointer from the first part belongs to the editor that was
    // closed.
    editor = m_window->findChild<ZuvHelpEditor*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->actionButton(), nullptr);
    // The document action is still offered to a reader but cannot be used, as it would change the
    // text.
    EXPECT_FALSE(editor->actionButton()->isEnabled());
    awaitTask(editor->close());
    ASSERT_TRUE(waitUntil([readerPage] { return !readerPage->aopBusy(); }));
    delete readerPage;
}

TEST_F(FinancialActionsTest, ATariffsRateItemTypedInReloadsItsDatesTotal)
{
    ZuvFinancialDictionaryPage* page = open("tarife");
    // The panels hang on one another from left to right: the tariff, its warehouses, the dates of
    // a warehouse and the rate items of a date.
    ASSERT_EQ(page->panelCount(), 4);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(3).rows.size() == 1; }))
        << page->panel(3).message.toStdString() << page->panel(2).message.toStdString();
    EXPECT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "1");
    EXPECT_EQ(page->grid(1)->cellText(0, 0), "Svi magacini");
    EXPECT_EQ(page->selectedRow(2)->value("stopa").toString(), "20.00");
    saveScreenshot(page, QStringLiteral("tariff_panels"));

    // A second item of 1.5 % on the validity date: numbered by the server, the total follows.
    ZuvTable* items = page->grid(3);
    items->setFocus();
    // End goes to the last row first, so that the new row follows the existing item.
    key(items, Qt::Key_End);
    key(items, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([items] { return items->hasNewRow() && items->cellEditor(); }));
    type(items->cellEditor(), "1.5");
    // Return moves through the remaining cells until the row is taken. The limit of ten ends the
    // loop if the grid refuses the row, and the wait below then reports the grid's error text.
    for (int i = 0; i < 10 && items->hasNewRow() && items->cellEditor(); ++i)
        key(items->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page, items] { return !items->hasNewRow() && !page->isLoading() && page->panel(3).rows.size() == 2; }))
        << items->errorText().toStdString() << page->panel(3).message.toStdString();
    // The existing item of 20.00 and the new one of 1.50 make 21.50. The total belongs to the row
    // one panel to the left, so that panel must be refreshed after a change in this one.
    EXPECT_EQ(page->selectedRow(2)->value("stopa").toString(), "21.50") << "the date's total reloaded";
    QStringList numbers;
    for (const QVariantMap& r : page->panel(3).rows)
        numbers.append(r.value("rbr").toString());
    // The test typed only the rate; the item's number 2 was given to it.
    EXPECT_EQ(numbers, (QStringList{"1", "2"}));

    // Deleted again, the total goes back.
    key(items, Qt::Key_End);
    key(items, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(3).rows.size() == 1; })) << items->errorText().toStdString();
    // The total is waited for separately from the row count. While the dates are being read again
    // there may be no chosen row, so that is tested before its value is read.
    ASSERT_TRUE(waitUntil([page] { return page->selectedRow(2) && page->selectedRow(2)->value("stopa").toString() == "20.00"; }));
    delete page;
}

// A new tariff's dates and rates belong to its warehouse row: before there is one, Insert on the
// dates says so and takes no row, as Insert on the rates does before their date; with the blank
// "Magacin (OJ)" (all warehouses) the first date and its rate are taken.
TEST_F(FinancialActionsTest, ANewTariffsDatesWaitForItsWarehouseRowAndSaySo)
{
    ZuvFinancialDictionaryPage* page = open("tarife");
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(3).rows.size() == 1; }));
    // Enter through a new row's cells, typing the given texts into the first ones.
    const auto newRow = [this, page](int panel, const QStringList& texts) {
        ZuvTable* grid = page->grid(panel);
        grid->setFocus();
        key(grid, Qt::Key_End);
        key(grid, Qt::Key_Insert);
        // The helper gives up silently, since it has no result. The check that follows each call
        // finds the missing row and prints the grid's error text.
        if (!waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }))
            return;
        for (const QString& text : texts) {
            type(grid->cellEditor(), text);
            key(grid->cellEditor(), Qt::Key_Return);
            // After Return there are two good outcomes: the next cell opens its editor, or the row
            // was complete and has been taken.
            if (!waitUntil([grid] { return !grid->hasNewRow() || grid->cellEditor(); }))
                return;
        }
        // The cells for which no text was given keep their offered values; Return only passes
        // through them.
        for (int i = 0; i < 10 && grid->hasNewRow() && grid->cellEditor(); ++i)
            key(grid->cellEditor(), Qt::Key_Return);
        waitUntil([page, grid] { return !grid->hasNewRow() && !page->isLoading(); });
    };
    newRow(0, {"77", "Nova tarifa"});
    // The new tariff must be the chosen row before anything is added to the right of it, since the
    // other panels show what belongs to the chosen one.
    ASSERT_TRUE(waitUntil([page] { return page->selectedRow(0) && page->selectedRow(0)->value("sifra").toString().trimmed() == "77"; }))
        << page->grid(0)->errorText().toStdString();
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(1).rows.isEmpty(); }));

    // Insert on a panel whose row above is not there yet: the text names that panel, no row is taken.
    const auto refusesInsert = [this, page](int panel, const QString& above) {
        ZuvTable* grid = page->grid(panel);
        grid->setFocus();
        key(grid, Qt::Key_Insert);
        // A fatal check ends only this lambda and not the test around it. The calls are therefore
        // wrapped in ASSERT_NO_FATAL_FAILURE, which stops the test as well.
        ASSERT_TRUE(waitUntil([grid] { return !grid->errorText().isEmpty(); }));
        EXPECT_EQ(grid->errorText(), QStringLiteral("Prvo unesite i izaberite red u „") + above + QStringLiteral("“: ovaj red pripada njemu."));
        EXPECT_FALSE(grid->hasNewRow());
    };
    ASSERT_NO_FATAL_FAILURE(refusesInsert(2, QStringLiteral("Magacini tarife (prazno = svi)")));
    saveScreenshot(page, QStringLiteral("tariff_dates_wait_for_warehouse"));

    // With no texts given, the row is taken with its warehouse left blank, which the grid shows as
    // "Svi magacini".
    newRow(1, {});
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(1).rows.size() == 1 && page->selectedRow(1); }))
        << page->grid(1)->errorText().toStdString();
    EXPECT_EQ(page->grid(1)->cellText(0, 0), "Svi magacini");
    // The rates wait in the same way for their date.
    ASSERT_NO_FATAL_FAILURE(refusesInsert(3, QStringLiteral("Važenje tarifa po datumima")));
    // The date is typed as bare digits, 01012026, with no separators.
    newRow(2, {"01012026", "Od pocetka"});
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(2).rows.size() == 1 && page->selectedRow(2); }))
        << page->grid(2)->errorText().toStdString();
    newRow(3, {"20"});
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(3).rows.size() == 1; })) << page->grid(3)->errorText().toStdString();
    // The typed "20" comes back as the date's total in the form "20.00", after the dates have been
    // read again.
    ASSERT_TRUE(waitUntil([page] { return page->selectedRow(2) && page->selectedRow(2)->value("stopa").toString() == "20.00"; }));
    delete page;
}

TEST_F(FinancialActionsTest, TheArrowsWalkThePanelsAndAltPFindsTheSearch)
{
    ZuvFinancialDictionaryPage* page = open("racuni");
    ASSERT_EQ(page->panelCount(), 3);
    // The arrows enter a panel only once the one before it has its row chosen.
    ASSERT_TRUE(waitUntil([page] {
        return !page->isLoading() && page->panel(2).rows.size() == 1 && page->selectedRow(0) && page->selectedRow(1)
               && !page->panel(0).loading && !page->panel(1).loading && !page->panel(2).loading;
    }));
    page->grid(0)->setFocus();
    ASSERT_TRUE(waitUntil([page] { return page->grid(0)->hasFocus(); }));
    key(page->grid(0), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([page] { return page->grid(1)->hasFocus(); }));
    key(page->grid(1), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([page] { return page->grid(2)->hasFocus(); }));
    // The last panel has no neighbour on the right, so the key must neither wrap round to the
    // first panel nor lose the focus.
    key(page->grid(2), Qt::Key_Right);
    EXPECT_TRUE(page->grid(2)->hasFocus()) << "no panel after the last";
    key(page->grid(2), Qt::Key_Left);
    EXPECT_TRUE(waitUntil([page] { return page->grid(1)->hasFocus(); }));
    QTest::keyClick(page->grid(1), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([page] { return page->searchField()->hasFocus(); }));

    // With no list left by the search, the accounts panel is not entered.
    page->searchField()->setText("nema");
    ASSERT_TRUE(waitUntil([page] { return page->panel(0).rows.isEmpty() && !page->isLoading(); }));
    page->grid(0)->setFocus();
    key(page->grid(0), Qt::Key_Right);
    // The focus stays where it was, because the panel to the right has no row above it to belong
    // to.
    EXPECT_TRUE(page->grid(0)->hasFocus());
    delete page;
}

// The tariffs picked in their dialog: the dialog's help button over the top-right corner covers
// neither the close mark nor the pick.
TEST_F(FinancialActionsTest, ThePickersHelpButtonCoversNoneOfItsTitleBar)
{
    // Puts the help button on the dialogs of this window for as long as the test runs.
    const test::ScopedDialogHelp help(m_window.get());
    auto* host = new QPushButton(QStringLiteral("Tarife"), m_window.get());
    host->show();
    // The task is kept and not awaited here: it ends only when the operator picks or leaves, and
    // the test has to do that itself further down.
    QCoro::Task<std::optional<QVariantMap>> picking =
        financialDictionaryOpener().picker(host, QStringLiteral("tarife"), QString(), m_session, {});
    ZuvFinancialDictionaryPage* picker = nullptr;
    QWidget* button = nullptr;
    // The picker must be loaded and the help button shown before positions are compared. Both are
    // looked up on each turn, because they appear at different times.
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZuvFinancialDictionaryPage*>(QStringLiteral("financial-picker"));
        button = test::shownDialogHelpButton(m_window.get());
        return picker && !picker->isLoading() && button;
    }));
    EXPECT_EQ(test::coveredByHelpButton(button, picker->findChild<QWidget*>(QStringLiteral("financial-title-bar"))->findChildren<QPushButton*>()),
              QStringList());
    QTest::keyClick(picker, Qt::Key_Escape);
    // Escape has to end the task too. The test waits for that, so no picking is left running when
    // the objects it uses go away.
    EXPECT_TRUE(waitUntil([&] { return picking.isReady(); }));
}

TEST_F(FinancialActionsTest, TheTitleBarNamesTheListAndTheFirmWhereNoWindowDoes)
{
    ZuvFinancialDictionaryPage* page = open("kurs");
    auto* bar = page->findChild<QWidget*>(QStringLiteral("financial-title-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    bool named = false;
    // The label also carries what follows the list's name, so only its beginning is compared.
    for (QLabel* l : bar->findChildren<QLabel*>())
        named = named || l->text().startsWith(QStringLiteral("Kursne liste — "));
    EXPECT_TRUE(named);
    auto* close = page->findChild<QPushButton*>(QStringLiteral("financial-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Zatvori");
    EXPECT_FALSE(close->icon().isNull()) << "the close mark comes from the icon set";
    // The panels carry no captions of their own: the title bar names the list.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(page->panel(i).titleLabel->isVisible()) << i;
    saveScreenshot(page, QStringLiteral("exchange_rates_title_bar"));
    delete page;

    ZuvFinancialDictionaryPage* forms = open("aop");
    // The forms have their panel of actions in place of this bar. The bar still exists there but
    // is hidden, so its visibility is tested.
    EXPECT_FALSE(forms->findChild<QWidget*>(QStringLiteral("financial-title-bar"))->isVisible()) << "the actions stand beside the forms";
    delete forms;

    ZuvFinancialDictionaryPage::Options picking;
    picking.selectionMode = true;
    ZuvFinancialDictionaryPage* picker = open("kurs", picking);
    EXPECT_TRUE(picker->findChild<QWidget*>(QStringLiteral("financial-title-bar"))->isVisible());
    QPushButton* choose = nullptr;
    // The button has no name of its own to search for, so it is found by its caption; if none
    // matches, the null check below stops the test.
    for (QPushButton* b : picker->findChildren<QPushButton*>())
        choose = b->text() == u"Izaberi (Enter)" ? b : choose;
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->isEnabled());
    picker->searchField()->setText("nema");
    ASSERT_TRUE(waitUntil([picker] { return picker->panel(0).rows.isEmpty(); }));
    // With the search leaving no row, there is nothing the dialog could return, and the button
    // must follow the rows without another click.
    EXPECT_FALSE(choose->isEnabled()) << "nothing to pick";
    delete picker;
}

TEST_F(FinancialActionsTest, TheInventoryOpensOnItsDateWarehouseAndCountedItems)
{
    ZuvFinancialDictionaryPage* page = open("popis");
    ASSERT_EQ(page->panelCount(), 3);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(2).rows.size() == 3; }))
        << page->panel(2).message.toStdString() << page->panel(1).message.toStdString();
    EXPECT_EQ(page->selectedRow(0)->value("datum").toString(), "2026-12-31");
    EXPECT_TRUE(page->panel(2).headings.contains("barkod")) << "the items keep their barcodes";
    EXPECT_EQ(page->printButton() != nullptr, true);
    saveScreenshot(page, QStringLiteral("inventory_panels"));

    // A list that comes without its rights and new-row values is not offered.
    server::test::setFault(s_server->url(), "POST", "/sifarnici/financial/list", 200, R"({"ok":true,"data":[],"more":false})");
    awaitTask(page->load(0));
    EXPECT_EQ(page->panel(0).message, "Neispravan odgovor servera: šifarnik je stigao bez prava i podrazumevanih vrednosti.");
    // The faulty answer is dropped as a whole: its empty list must not replace the row already on
    // the screen.
    EXPECT_EQ(page->panel(0).rows.size(), 1) << "the rows shown before stay";
    delete page;
}

TEST_F(FinancialActionsTest, AltIShowsTheFormInTheReportsMenuWithItsParameters)
{
    // The menu sends its requests to the workstation's own report host.
    (new ZuvServices(m_window.get()))->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("BS")});
    page->grid(0)->setFocus();
    QTest::keyClick(page->grid(0), Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    // The condition also stores what it finds, so after the wait `menu` points to the dialog that
    // ended it.
    ASSERT_TRUE(waitUntil([&] { return (menu = m_window->findChild<ZuvReportsMenuDialog*>()) != nullptr; }, 30000));
    EXPECT_TRUE(page->aopBusy()) << "the page waits for the menu";
    ASSERT_TRUE(waitUntil([menu] { return !menu->loading(); }, 30000));
    EXPECT_TRUE(dialogText(m_window.get()).contains("AOP BS — Bilans stanja")) << dialogText(m_window.get()).toStdString() << " " << menu->errorText().toStdString();
    // The dialog is destroyed when it closes, and this pointer turns null at that moment. The wait
    // below relies on it, as a plain pointer would keep its old value.
    QPointer<ZuvReportsMenuDialog> guard(menu);
    key(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([guard] { return !guard; }, 30000));
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(page->panel(0).message.isEmpty()) << page->panel(0).message.toStdString();
    delete page;
}

TEST_F(FinancialActionsTest, AFormWithAnInvalidCodeOffersOnlyTheLoadingOfForms)
{
    const ZuvFinancialApi api(m_session);
    // Written directly through the interface and not typed into the grid. The returned row is kept
    // because the removal at the end needs it as key and as the state before.
    const QJsonObject added = awaitTask(api.request("write", {{"entity", "aop"}, {"action", "add"}, {"parent", QJsonObject()},
                                                              {"row", QJsonObject{{"sifra", "x"}, {"naziv", "Neispravan"}}},
                                                              {"key", QJsonObject()}, {"before", QJsonObject()}}));
    ZuvFinancialDictionaryPage* page = open("aop", {.initialCode = QStringLiteral("x")});
    ASSERT_EQ(page->selectedRow(0)->value("sifra").toString().trimmed(), "x");
    const QString invalid = page->selectedRow(0)->value("__invalid").toString();
    // The reason comes with the row itself. It is checked for being non-empty first, since the
    // comparisons below would also hold between two empty texts.
    ASSERT_FALSE(invalid.isEmpty());
    EXPECT_TRUE(page->aopButton("load_forms")->isEnabled());
    for (const char* key : {"parameters", "calculate", "show", "check", "notes", "xml", "save_forms"}) {
        EXPECT_FALSE(page->aopButton(key)->isEnabled()) << key;
        EXPECT_EQ(page->aopButton(key)->toolTip(), invalid) << key;
    }
    bool shown = false;
    for (QLabel* l : page->findChildren<QLabel*>())
        shown = shown || (l->isVisible() && l->text() == invalid);
    EXPECT_TRUE(shown) << "the reason stands under the boxes";
    // Alt+I does nothing on it.
    page->grid(0)->setFocus();
    QTest::keyClick(page->grid(0), Qt::Key_I, Qt::AltModifier);
    EXPECT_FALSE(page->aopBusy());
    delete page;
    // The row is taken away again, because the server is shared by the tests of the suite: the
    // package test counts on exactly one form being left after it deletes BU.
    awaitTask(api.request("write", {{"entity", "aop"}, {"action", "delete"}, {"key", added.value("row")}, {"before", added.value("row")}}));
}

// Last of the suite: it takes a form away and brings it back through a package.
TEST_F(FinancialActionsTest, TheFormTemplatesGoOutAsAPackageAndComeBackIntoTheList)
{
    QTemporaryDir dir;
    // The file question below reads this variable each time it is asked. Changing it later
    // switches the same answer from the file to write to the file to load.
    QString nextFile = dir.filePath("obrasci");
    // The window's package files for this test alone.
    const auto services = std::make_unique<ZuvServices>(m_window.get());
    services->provide(admin::ZuvTransferFiles{dir.path(), [&nextFile](QWidget*, const admin::ZuvTransferFileRequest&) { return nextFile; }});
    ZuvFinancialDictionaryPage* page = open("aop");

    page->aopButton("save_forms")->click();
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Izdvajanje AOP obrazaca"); }, 30000));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Nastavi"));
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Izdvajanje je završeno"); }, 30000))
        << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(idle(page));
    // The name was given without an extension, so the ending ".ZS" has been added by the export.
    ASSERT_TRUE(QFile::exists(dir.filePath("obrasci.ZS")));
    int code = -1;
    // The package is an ordinary zip archive, and unzip -t reads all its entries and checks their
    // sums without unpacking anything.
    const QString check = run("unzip", {"-t", dir.filePath("obrasci.ZS")}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();

    // The balance of success goes; "Učitaj obrasce" brings it back and the list shows it again.
    const ZuvFinancialApi api(m_session);
    QJsonObject bu;
    // The codes are compared after trimming, as they can come padded with blanks. The whole row is
    // kept, since the deletion passes it both as key and as the state before.
    for (const QJsonValue& v : awaitTask(api.request("list", {{"entity", "aop"}, {"limit", 500}})).value("data").toArray()) {
        if (v.toObject().value("sifra").toString().trimmed() == "BU")
            bu = v.toObject();
    }
    ASSERT_FALSE(bu.isEmpty());
    awaitTask(api.request("write", {{"entity", "aop"}, {"action", "delete"}, {"key", bu}, {"before", bu}, {"cascade", true}}));
    // The deletion went past the page, which therefore still shows the form and has to be told to
    // read the list again.
    awaitTask(page->reload());
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->panel(0).rows.size() == 1; }));
    nextFile = dir.filePath("obrasci.ZS");
    page->aopButton("load_forms")->click();
    // Loading first shows what the package holds and adds nothing until "Dodaj podatke" is
    // clicked.
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Pregled pre dodavanja"); }, 30000))
        << dialogText(m_window.get()).toStdString() << page->panel(0).message.toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Dodaj podatke"));
    ASSERT_TRUE(waitUntil([this] { return dialogText(m_window.get()).contains("Dodavanje je završeno"); }, 30000))
        << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(idle(page));
    QStringList forms;
    for (const QVariantMap& r : page->panel(0).rows)
        forms.append(r.value("sifra").toString().trimmed());
    // The test does not reload the page this time: the form can be in the rows only if the action
    // refreshed the list after the package was added.
    EXPECT_TRUE(forms.contains("BU")) << forms.join(',').toStdString() << page->panel(0).message.toStdString();
    delete page;
}

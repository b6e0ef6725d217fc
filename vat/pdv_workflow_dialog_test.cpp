// "REKAPITULACIJA" as the user meets it: the options dialog, a recapitulation to its end with its
// PDF filed, a stop by Esc and "Da", and the stored result brought back when the dialog opens
// again over the same books.

#include "vat/pdv_workflow_dialog.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/widgets/zuv_button_style.h"
#include "vat/pdv_archive_folder.h"
#include "vat/workflow/pdv_workflow_store.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QElapsedTimer>
#include <QAbstractButton>
#include <QProcess>
#include <QThread>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "vat/pdv_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;
namespace {

using pdv_test::waitUntil;

// The recapitulation, evidence and rules programs are tiny scripts here, so a test drives the
// dialog's real steps without the firm's own programs deciding the outcome.
struct DialogFirm : Firm
{
    // With endless set, the recapitulation loops on a condition that stays true and never reaches
    // its RETURN, so a stop is what ends the step. The other scripts are the same in both cases.
    explicit DialogFirm(bool endless = false)
    {
        // The normal script draws one line of text, so the report has a page to print, then saves
        // a ten-item array that starts with 'M03', the month config() sets, and ends with 'READY'.
        programs->files.insert(s("PDV_REK.CMD"),
                               endless ? s("PARAM gr\nDO WHILE .T.\n  x := 1\nENDDO\nRETURN NIL\n")
                                       : s("PARAM gr, l1, l2, l3, l4, l5, l6, l7\n"
                                           "gr:Graph('TEXT', 'REKAPITULACIJA', 10, 20)\n"
                                           "SAVE_FARR('/pdv/period_REK_DONE.VAR', '', {'M03', 2, 3, 4, 5, 6, 7, 8, 9, 'READY'})\n"
                                           "RETURN NIL\n"));
        programs->files.insert(s("PDV_EVSG.CMD"), s("PARAM a, b, c, d\nSAVE_FARR('/pdv/period_EV.VAR', '', {})\nRETURN 'EV'\n"));
        // Prints the number of rules it was handed; LTrim drops the blanks Str pads with, so
        // twelve rules would print as "Pravila: 12".
        programs->files.insert(s("PDV_RKRP.CMD"), s("PARAM gr, aPravila, x, l\n"
                                                    "gr:Graph('TEXT', 'Pravila: ' + LTrim(Str(Len(aPravila))), 10, 20)\n"
                                                    "RETURN NIL\n"));
    }
};

class PdvWorkflowDialogTest : public ::testing::Test
{
protected:
    // The two variables are redirected before the first preference is written, so code that looks
    // them up finds the test's temporary folder. A failed ASSERT here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        qputenv("APPDATA", m_home.path().toUtf8());
        qputenv("LOCALAPPDATA", m_home.path().toUtf8());
        // The key ends in the firm number that storeReport passes below. The paths the tests look
        // for start from this export folder.
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), m_home.filePath(s("export"))));
        m_window = zuv::test::shownWindow();
    }
    // The window goes first, so its widgets are destroyed while the variables still point into the
    // temporary folder.
    void TearDown() override
    {
        m_window.reset();
        qunsetenv("APPDATA");
        qunsetenv("LOCALAPPDATA");
    }

    // The factory keeps a reference to the firm and to the fixture, so the firm must outlive the
    // dialog. The tests declare it before open() and close the dialog before it leaves scope.
    PdvWorkflowDialogConfig config(DialogFirm& firm)
    {
        PdvWorkflowDialogConfig c;
        c.session = zuv::test::demoSession();
        c.from = QDate(2026, 3, 1);
        c.to = QDate(2026, 3, 31);
        // Called on the dialog's worker. The run is initialised first, then given its save hook,
        // and the stored result is restored last; with an empty store the dialog opens with its
        // idle status.
        c.createRuntime = [&firm, this](const std::function<void(const QString&)>& progress) {
            PdvWorkflowSetup setup = firm.setup();
            setup.onStatus = progress;
            auto run = std::make_shared<PdvWorkflowRuntime>(std::move(setup));
            run->initialize();
            // The save hook lives inside the run, so it holds a plain pointer: a shared one would
            // make the run own itself and never be freed.
            PdvWorkflowRuntime* raw = run.get();
            run->saveResults = [this, raw] { store().save(*raw); };
            store().restore(*run);
            return run;
        };
        // Takes no lock, since the dialog hands its runs over on the UI thread, where the tests
        // also read and clear the list.
        c.onRuntime = [this](std::shared_ptr<PdvWorkflowRuntime> run) { m_owned.push_back(run); };
        // The ids differ in length on purpose: compared as text "9" comes after "17", compared as
        // numbers 17 is higher, so the preselection test tells the two orders apart.
        c.listReturns = [] { return PdvReturnList{{s("9"), s("17")}, s("M")}; };
        // Runs on the worker. The report is filed before it is noted, so a filing that throws
        // leaves no entry in m_filed.
        c.storeReport = [this](const QString& name, const QByteArray& pdf, PdvWorkflowRuntime& run) {
            pdvStoreWorkflowReport(s("00123"), QDate(2026, 3, 1), QDate(2026, 3, 31), name, pdf, run);
            std::lock_guard lock(m_lock);
            m_filed.emplace_back(name, pdf);
        };
        return c;
    }
    // Each call builds a new store over the same folder and scope, so what one dialog's run saved
    // can be found by a run made for a later dialog.
    PdvWorkflowStore store() const
    {
        return PdvWorkflowStore({{s("firm"), s("00123")}, {s("from"), s("2026-03-01")}}, m_home.filePath(s("pdv_workflow")));
    }
    // The shown one of its kind: a closed dialog may stay hidden until it is deleted.
    template<class T>
    T* shown() const
    {
        // Looks at this moment only and gives null when none is visible; callers that expect a
        // widget to appear wrap it in waitUntil.
        for (T* w : m_window->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Starts the dialog's coroutine and waits twice: until the dialog is visible, then until it is
    // idle and holds a run, because the first run is prepared on the worker after the dialog
    // appears. A dialog that never shows gives null with the failure recorded, so tests check the
    // result before using it.
    PdvWorkflowDialog* open(PdvWorkflowDialogConfig c)
    {
        // The task is kept in the fixture because it completes only when the dialog closes, long
        // after this method has returned.
        m_task.emplace(showPdvWorkflow(m_window.get(), std::move(c)));
        PdvWorkflowDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = shown<PdvWorkflowDialog>()) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return dialog && !dialog->busy() && dialog->job(); }));
        return dialog;
    }
    // Waits for a confirm dialog and returns the first visible one, or null with a failure
    // recorded. It cannot tell the options from the stop question, so a test must see the former
    // gone before it asks for the latter.
    ZuvConfirmDialog* question()
    {
        ZuvConfirmDialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = shown<ZuvConfirmDialog>()) != nullptr; }));
        return found;
    }
    // "Nastavi" of the options dialog, pressed by its key.
    void proceed()
    {
        ZuvConfirmDialog* options = question();
        // A fatal assertion leaves just this helper; the calling test carries on and meets the
        // failure at its next wait.
        ASSERT_NE(options, nullptr);
        for (QAbstractButton* action : options->actions())
            if (action->text() == s("Nastavi")) {
                action->setFocus();
                QTest::keyClick(action, Qt::Key_Return);
                // Leaves at once, because the key press may already have closed the options dialog
                // whose buttons the loop walks.
                return;
            }
        ADD_FAILURE() << "no Nastavi";
    }
    // The dialog must be idle: during a step the same button reads "Prekini obradu" and leads to
    // the stop question instead of closing. The task is dropped once the dialog is off the screen.
    void closeDialog(PdvWorkflowDialog* dialog)
    {
        dialog->closeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !shown<PdvWorkflowDialog>(); }));
        m_task.reset();
    }

    // Declared first and so destroyed last: the runs in m_owned, whose save hooks write into this
    // folder, are released before it is removed.
    QTemporaryDir m_home;
    std::unique_ptr<QWidget> m_window;
    std::optional<QCoro::Task<void>> m_task;
    // Plays the caller's part as owner of the runs the dialog creates.
    std::vector<std::shared_ptr<PdvWorkflowRuntime>> m_owned;
    // Guards m_filed, which the worker fills and the test thread reads.
    std::mutex m_lock;
    std::vector<std::pair<QString, QByteArray>> m_filed;
};

TEST_F(PdvWorkflowDialogTest, RecapitulationEndsWithItsPdfFiled)
{
    DialogFirm firm;
    PdvWorkflowDialog* dialog = open(config(firm));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->statusText(), s("Najpre pokrenite obradu REKAPITULACIJE."));
    // F1 anywhere in the dialog asks for its topic.
    const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(dialog->recapButton());
    ASSERT_TRUE(topic.has_value());
    EXPECT_EQ(topic->id(), s("pdv-rekapitulacija"));
    EXPECT_EQ(dialog->returns()->count(), 2);
    EXPECT_EQ(dialog->returns()->itemText(0), s("Prijava ID 9"));
    // Nothing remembered: the highest id is chosen.
    EXPECT_EQ(dialog->returns()->currentText(), s("Prijava ID 17"));
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_dialog_idle"));

    dialog->recapButton()->setFocus();
    QTest::keyClick(dialog->recapButton(), Qt::Key_Return);
    ASSERT_NE(question(), nullptr);
    // The display options stand in a dialog 560 pixels wide.
    ASSERT_TRUE(waitUntil([&] { return question()->width() == 560; })) << question()->width();
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_options"));
    proceed();

    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 20000))
        << dialog->statusText().toStdString();
    // Held to the end of the test, closing included. A storeReport call in that time would wait
    // for it, so start no further step below.
    std::lock_guard lock(m_lock);
    ASSERT_FALSE(m_filed.empty());
    EXPECT_EQ(m_filed.back().first, s("Rekapitulacija.pdf"));
    // Filed among the period's prepared reports, with its side file.
    const QString filed = m_home.filePath(s("export/PDF_BOOK/00123/2026/M03/pripremljeni/Rekapitulacija.pdf"));
    ASSERT_TRUE(QFile::exists(filed));
    EXPECT_TRUE(QFile::exists(filed + s(".json")));
    // qpdf has to be installed where the tests run: execute gives -2 when the program cannot be
    // started, which fails here just as a damaged PDF does.
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed}), 0);
    // The run the dialog made went to the caller.
    EXPECT_FALSE(m_owned.empty());
    closeDialog(dialog);
}

// The step greys the dialog's buttons while it runs; when it ends the keys are back on the button
// that started it, not on whatever took them meanwhile.
TEST_F(PdvWorkflowDialogTest, AfterTheStepTheKeysAreBackOnTheButtonThatStartedIt)
{
    DialogFirm firm;
    PdvWorkflowDialog* dialog = open(config(firm));
    ASSERT_NE(dialog, nullptr);
    QPushButton* recap = dialog->recapButton();
    recap->setFocus();
    // The dialog notes where the keys are when a step begins, so the button must really have the
    // focus before the step is started.
    ASSERT_TRUE(waitUntil([&] { return recap->hasFocus(); }));
    QTest::keyClick(recap, Qt::Key_Return);
    proceed();
    // The status alone is not enough: the focus goes back as the step finishes, so the test also
    // waits for the dialog to be idle before it looks at the focus.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); },
                          20000))
        << dialog->statusText().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), recap)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    closeDialog(dialog);
}

TEST_F(PdvWorkflowDialogTest, EscThenDaStopsTheStep)
{
    DialogFirm firm(true);
    PdvWorkflowDialog* dialog = open(config(firm));
    ASSERT_NE(dialog, nullptr);
    dialog->recapButton()->click();
    proceed();
    ASSERT_TRUE(waitUntil([&] { return dialog->busy(); }));
    // The options dialog must be off the screen first; otherwise question() further down could
    // return it in place of the stop question.
    ASSERT_TRUE(waitUntil([&] { return !shown<ZuvConfirmDialog>(); }));
    // "Prekini obradu" stands whole where "Zatvori" stood.
    EXPECT_EQ(dialog->closeButton()->text(), s("Prekini obradu"));
    // The new label is longer than "Zatvori", and the button gets its new width only when the
    // layout runs again, hence a wait and not a direct check.
    ASSERT_TRUE(waitUntil([&] { return dialog->closeButton()->width() >= dialog->closeButton()->sizeHint().width(); }))
        << dialog->closeButton()->width() << " < " << dialog->closeButton()->sizeHint().width();
    // Delivers layout requests still in the queue, so the screenshot shows the settled column.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_dialog_running"));
    QTest::keyClick(dialog->closeButton(), Qt::Key_Escape);
    ZuvConfirmDialog* ask = question();
    ASSERT_NE(ask, nullptr);
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_dialog_asking"));
    // Esc does not answer the question.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(shown<ZuvConfirmDialog>());
    // D is the key of "Da". It goes to whatever holds the focus, which shows that the question
    // took the keys from the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D);
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je otkazana."); }, 20000))
        << dialog->statusText().toStdString();
    EXPECT_FALSE(dialog->busy());
    // A stopped run is not kept: the dialog holds none afterwards, and a later step has to make a
    // new one.
    EXPECT_FALSE(dialog->job());
    closeDialog(dialog);
}

TEST_F(PdvWorkflowDialogTest, ReopeningBringsTheStoredRecapitulationBack)
{
    DialogFirm firm;
    {
        PdvWorkflowDialog* dialog = open(config(firm));
        ASSERT_NE(dialog, nullptr);
        dialog->recapButton()->click();
        proceed();
        ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 20000))
            << dialog->statusText().toStdString();
        closeDialog(dialog);
    }
    // Lets go of the first dialog's runs. The second config names no existing run either, so the
    // recapitulation can come back only through the store's files.
    m_owned.clear();
    PdvWorkflowDialog* again = open(config(firm));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return again->statusText() == s("Učitana je sačuvana REKAPITULACIJA za nepromenjene knjige i izvore.");
    })) << again->statusText().toStdString();
    closeDialog(again);
}

// In a window too low for its column the dialog scrolls the column: every button keeps its height
// and stands apart from the others, and "Zatvori" is reached by scrolling. The actions are
// outlined in the primary colour, the quiet ones ("Pravila EPP i ZE", "Zatvori") text alone.
TEST_F(PdvWorkflowDialogTest, ALowWindowScrollsTheColumnAndTheActionsKeepTheirLooks)
{
    // Replaces the window SetUp made, before a dialog is opened in it; the old one is destroyed
    // once the new one is shown.
    m_window = zuv::test::shownWindow(QSize(640, 360));
    DialogFirm firm;
    PdvWorkflowDialogConfig c = config(firm);
    // Having a loader is what makes the comparison button visible, so it takes part in the layout
    // checks; the loader itself binds nothing.
    c.loadReturn = [](const QString&) { return std::optional<PdvReturnBinding>(); };
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    QScrollArea* scroll = nullptr;
    // Climbs from the dialog to the nearest scroll area; the viewport lies between them, so the
    // direct parent would not do.
    for (QWidget* w = dialog->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(scroll, nullptr) << "the column does not scroll";
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    QList<QPushButton*> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible())
            buttons.append(b);
    // Keeps the loops below from passing on an empty or nearly empty list.
    ASSERT_GE(buttons.size(), 8);
    for (QPushButton* b : buttons) {
        EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->text().toStdString();
        // Both rectangles are in the dialog's coordinates. Touching edges do not count as overlap:
        // heights of 30 at y 0 and y 30 cover rows 0 to 29 and 30 to 59.
        const QRect at(b->mapTo(dialog, QPoint(0, 0)), b->size());
        for (QPushButton* other : buttons)
            if (other != b)
                EXPECT_FALSE(at.intersects(QRect(other->mapTo(dialog, QPoint(0, 0)), other->size())))
                    << b->text().toStdString() << " over " << other->text().toStdString();
    }
    scroll->ensureWidgetVisible(dialog->closeButton());
    ASSERT_TRUE(waitUntil([&] {
        const QRect at(dialog->closeButton()->mapTo(scroll->viewport(), QPoint(0, 0)), dialog->closeButton()->size());
        return scroll->viewport()->rect().contains(at);
    }));
    zuv::test::saveScreenshot(m_window.get(), s("pdv_workflow_dialog_low"));
    {
        // The column stands on the dialog's own ground, as the bar under it does, not on the
        // window's grey.
        const QImage painted = m_window->grab().toImage();
        // The grabbed image is in device pixels while widget positions are logical, so points are
        // scaled: at a ratio of 1.5 the point (10, 20) is read at (15, 30).
        const qreal r = painted.devicePixelRatio();
        // One sample lies just above "Zatvori" near the column's right side, the other four pixels
        // above the lower edge of the box around the scroll area, both chosen to hit bare
        // background.
        const QPoint inColumn = dialog->mapTo(m_window.get(), QPoint(dialog->width() - 30, dialog->closeButton()->mapTo(dialog, QPoint(0, 0)).y() - 6));
        QWidget* box = scroll->parentWidget();
        const QPoint inBar = box->mapTo(m_window.get(), QPoint(box->width() / 2, box->height() - 4));
        EXPECT_EQ(painted.pixelColor(inColumn * r).name().toStdString(), painted.pixelColor(inBar * r).name().toStdString());
    }

    const QImage window = m_window->grab().toImage();
    // Reads one pixel in from the left edge at half height, where an outline would be drawn and no
    // label reaches.
    const auto frame = [&](QPushButton* b) {
        const QPoint at = b->mapTo(m_window.get(), QPoint(1, b->height() / 2)) * window.devicePixelRatio();
        return window.pixelColor(at);
    };
    const QColor primary = zuvButtonPrimaryColor();
    // Allows for blended edges: a channel may differ by up to 11, while a difference of 12 already
    // counts as another colour.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
    };
    // The column is scrolled to its end by now, so a button may be cut off or out of view. Its
    // pixel in the image would belong to something else, so such a button is passed over.
    for (QPushButton* b : {dialog->recapButton(), dialog->forecastButton(), dialog->pppButton()})
        if (b->mapTo(scroll->viewport(), QPoint(0, 0)).y() >= 0 && b->visibleRegion().boundingRect().height() == b->height())
            EXPECT_TRUE(near(frame(b), primary)) << b->text().toStdString() << " " << frame(b).name().toStdString();
    // A focused text button is framed to show where the keys are; the others have no frame.
    for (QPushButton* b : {dialog->rulesButton(), dialog->closeButton()})
        if (!b->hasFocus() && b->visibleRegion().boundingRect().height() == b->height())
            EXPECT_FALSE(near(frame(b), primary)) << b->text().toStdString() << " has no frame";
    // The style sheets can be checked wherever the column is scrolled, unlike the sampled pixels.
    EXPECT_FALSE(dialog->recapButton()->styleSheet().isEmpty());
    EXPECT_FALSE(dialog->rulesButton()->styleSheet().isEmpty());
    EXPECT_FALSE(dialog->closeButton()->styleSheet().isEmpty());
    closeDialog(dialog);
}

TEST_F(PdvWorkflowDialogTest, RulesAreFiledAndShown)
{
    DialogFirm firm;
    PdvWorkflowDialog* dialog = open(config(firm));
    ASSERT_NE(dialog, nullptr);
    dialog->rulesButton()->setFocus();
    QTest::keyClick(dialog->rulesButton(), Qt::Key_Space);
    const QString filed = m_home.filePath(s("export/PDF_BOOK/00123/2026/M03/pripremljeni/Pravila EPP i ZE.pdf"));
    // Waits for the file itself, which is written on the worker before the viewer opens.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(filed); }, 20000)) << dialog->statusText().toStdString();
    EXPECT_EQ(QProcess::execute(s("qpdf"), {s("--check"), filed}), 0);
    // The viewer over the dialog; Esc closes it, and the dialog stays.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !dialog->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // A second Esc, idle, closes the dialog itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown<PdvWorkflowDialog>(); }));
    // closeDialog() is not used here: Esc has already closed the dialog, and its pointer may no
    // longer be valid.
    m_task.reset();
}

} // namespace

namespace {

// A chosen return that cannot be bound is reported and the run goes on without it; without saved
// returns there is nothing to compare and the binding is cleared.
TEST_F(PdvWorkflowDialogTest, ABindingThatFailsIsReportedAndNoReturnsLeaveNothingToCompare)
{
    DialogFirm firm;
    PdvWorkflowDialogConfig c = config(firm);
    // Returns a well-formed binding whose service differs from the firm's, so the refusal comes
    // from binding it to the run and not from loading it.
    c.loadReturn = [](const QString& id) -> std::optional<PdvReturnBinding> {
        PdvReturnBinding b;
        b.id = id;
        b.service = s("SEF");
        b.appendixJson = QByteArray("{}");
        return b;
    };
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    // The firm's SEF service is the demo one ("D"): a return of the production service is refused.
    ASSERT_TRUE(waitUntil([&] {
        return dialog->statusText() == s("Izabrana prijava nije spremna za kontrolu: Prijava pripada drugom servisu.");
    })) << dialog->statusText().toStdString();
    EXPECT_TRUE(dialog->compareButton()->isVisible());
    // A refused binding does not withdraw the comparison: the button depends on there being a
    // loader and a listed return.
    EXPECT_TRUE(dialog->compareButton()->isEnabled());
    closeDialog(dialog);

    PdvWorkflowDialogConfig none = config(firm);
    none.listReturns = [] { return PdvReturnList{{}, s("D")}; };
    none.loadReturn = [](const QString&) { return std::optional<PdvReturnBinding>(); };
    dialog = open(std::move(none));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->returns()->count(), 0);
    EXPECT_FALSE(dialog->compareButton()->isEnabled());
    // Called directly because the button is disabled. The coroutine runs at once up to its first
    // suspension, so the refusal can be read on the next line without a wait; the options must not
    // have been asked for.
    QCoro::Task<void> compared = dialog->compareWithReturn();
    EXPECT_EQ(dialog->statusText(), s("Nema sačuvane prijave za izabrani period."));
    EXPECT_FALSE(shown<ZuvConfirmDialog>());
    // Without a caller that loads returns, the comparison is not offered at all.
    closeDialog(dialog);
    dialog = open(config(firm));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->compareButton()->isVisible());
    closeDialog(dialog);
}

} // namespace

namespace {

// A fresh run that cannot be prepared leaves the recapitulation's previous run where it was.
TEST_F(PdvWorkflowDialogTest, AFreshRunThatFailsKeepsThePreviousOne)
{
    DialogFirm firm;
    PdvWorkflowDialogConfig c = config(firm);
    // Shared, because std::function copies the lambda and the copies must count together. The
    // first call, from opening, makes it 1 and passes; the second, from the recapitulation, makes
    // it 2 and throws.
    auto made = std::make_shared<int>(0);
    // The original factory is copied out before the member is overwritten, so the new one can pass
    // the first call on to it.
    auto create = c.createRuntime;
    c.createRuntime = [create, made](const std::function<void(const QString&)>& progress) {
        if (++*made > 1)
            throw ZuvError(s("Kontekst obrade nije učitan."));
        return create(progress);
    };
    PdvWorkflowDialog* dialog = open(std::move(c));
    ASSERT_NE(dialog, nullptr);
    const std::shared_ptr<PdvWorkflowRuntime> first = dialog->job();
    ASSERT_NE(first, nullptr);
    dialog->recapButton()->setFocus();
    QTest::keyClick(dialog->recapButton(), Qt::Key_Return);
    proceed();
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Kontekst obrade nije učitan."); }, 20000))
        << dialog->statusText().toStdString();
    // The failure text can appear before the step has wound down, so the run is compared only once
    // the dialog is idle.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(dialog->job(), first);
    // The old run must still be usable, not merely held: it may be disposed only after its
    // replacement has been made.
    EXPECT_FALSE(first->isDisposed());
    closeDialog(dialog);
}

} // namespace

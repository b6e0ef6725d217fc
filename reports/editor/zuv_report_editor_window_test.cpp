// The report editor by keys, offscreen, against the real zuv_server's editor routes.

#include "reports/editor/zuv_report_editor_test_support.h"
#include "reports/editor/zuv_editor_code_view.h"

#include "app/desktop/zuv_native_preview.h"
#include "reports/host/zuv_apl_local.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_inner_window_frame.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QFontInfo>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>

namespace zuv {
namespace {

using namespace zuv::test;

// One long script in which each step starts from the state the one before it left: the text typed
// here is checked, refused, completed, saved, refused again on a conflict and undone. Moving or
// dropping a step changes the line numbers and texts expected further down.
TEST_F(ReportEditorWindow, TypedLinesAreCheckedWithF7AndSavedToTheFirmScope)
{
    // The firm's copy has the program's name under a folder of its own, so it and the shared
    // UREDI71.CMD are two separate files. Both are read after the save, to show that one was
    // written and the other was left as it was.
    const QString firm = QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/UREDI71.CMD");
    write(QStringLiteral("UREDI71.CMD"), "x := 1\n");
    // Held in a QPointer because the window may be destroyed as it closes. The last wait of the
    // test then sees a null pointer instead of reading a dead object.
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("UREDI71.CMD"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Editor: UREDI71.CMD"));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\n"));

    // "IF x" and Enter: the next line indented, the block left open.
    press(Qt::Key_End);
    // Enter splits the text before the file's own final newline, so that newline stays last: "x :=
    // 1\n" becomes "x := 1\nIF x > 0\n   y := 2\n". The three spaces are not among the typed keys;
    // they come from the editor when Enter is pressed after the IF line.
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("IF x > 0"));
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y := 2"));
    EXPECT_EQ(editor->lines().text(), QStringLiteral("x := 1\nIF x > 0\n   y := 2\n"));
    // The line model and the widget hold the text separately. Comparing them after typing shows
    // that each keystroke reached both; a check or a save would otherwise work on a text other
    // than the one on the screen.
    EXPECT_EQ(editor->code()->toPlainText(), editor->lines().text());
    // The keyword is coloured as the view shows it.
    ASSERT_TRUE(waitFor([editor] {
        // Block 1 is the second line, "IF x > 0", so the first range with start 0 and length 2 is
        // the word IF. The layout is read anew on every turn of the wait, as its formats may not
        // be there yet.
        const QList<QTextLayout::FormatRange> ranges = editor->code()->document()->findBlockByNumber(1).layout()->formats();
        // The emptiness test has to come first, because first() may not be called on an empty
        // list.
        return !ranges.isEmpty() && ranges.first().start == 0 && ranges.first().length == 2
               && ranges.first().format.foreground().color() == zuvCodeColour(ZuvCodeToken::Keyword, false);
    }));
    saveScreenshot(editor, QStringLiteral("report_editor_code_view"));

    press(Qt::Key_F7);
    // Waits for the focus as well as for the rows: the Enter further down goes to whichever widget
    // has the keyboard, and in the code view it would add a line instead of following the message.
    ASSERT_TRUE(waitFor([editor] { return editor->issues()->count() > 0 && editor->issues()->hasFocus(); }));
    // Messages count lines from 1 while Qt's blocks count from 0, so "Red 2" is the same line as
    // block number 1 below.
    EXPECT_EQ(editor->issues()->item(0)->text(), QStringLiteral("Red 2: IF nije zatvoren"));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Pronađene su greške. Klik na poruku vodi na red."));
    EXPECT_EQ(editor->issues()->item(0)->foreground().color(), QColor(0xFF, 0x30, 0x30));
    // The status line reads above the messages it speaks of, whole.
    ASSERT_TRUE(waitFor([editor] { return editor->status()->isVisible() && editor->issues()->isVisible(); }));
    // Both positions are mapped to the editor, since a widget's own coordinates are relative to
    // its parent and two of them can be compared only in one common system.
    const QPoint statusAt = editor->status()->mapTo(editor, QPoint(0, 0));
    const QPoint issuesAt = editor->issues()->mapTo(editor, QPoint(0, 0));
    EXPECT_LE(statusAt.y() + editor->status()->height(), issuesAt.y());
    // A label at least as wide as its text's advance can show the text on one line without cutting
    // it.
    EXPECT_GE(editor->status()->width(), editor->status()->fontMetrics().horizontalAdvance(editor->status()->text()));
    saveScreenshot(editor, QStringLiteral("report_editor_issues"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 1);
    // One click on the message takes the caret to its line as well.
    editor->code()->moveCursor(QTextCursor::Start);
    // Makes the click below count. The Enter before it had already put the caret on block 1, so
    // the caret must first be elsewhere for its return to prove anything.
    ASSERT_EQ(editor->code()->textCursor().blockNumber(), 0);
    QTest::mouseClick(editor->issues()->viewport(), Qt::LeftButton, {}, editor->issues()->visualItemRect(editor->issues()->item(0)).center());
    // Focus and caret are awaited together, because the click has to do both: leave the list and
    // put the caret on the message's line.
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus() && editor->code()->textCursor().blockNumber() == 1; }));

    // A save with the block open is refused with the server's message, nothing written.
    saveInto(editor, "firm");
    ASSERT_TRUE(waitFor([editor] { return !editor->status()->text().isEmpty(); }));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Ispravite označene sintaksne greške pre čuvanja"));
    // "(none)" is what the read answers while the firm has no copy of the program. A refused save
    // must not create even an empty file there.
    EXPECT_EQ(read(firm), QByteArray("(none)"));

    // Ctrl+G to the last line, close the block, F7 finds nothing, Ctrl+S saves the firm's copy.
    press(Qt::Key_G, Qt::ControlModifier);
    // The field is recognised by its object name and must have the keyboard before the digit is
    // typed; otherwise the "4" would be typed into the program.
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"goToLine"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 3);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ENDIF"));
    press(Qt::Key_F7);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"Nema grešaka u proveravanoj strukturi i izrazima. Makroi nisu izvršavani."; }));
    saveInto(editor, "firm");
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    // There is no newline after ENDIF, because it was typed on the empty line behind the last one.
    // The save writes the text as it stands and adds no line end of its own.
    EXPECT_EQ(read(firm), QByteArray("x := 1\nIF x > 0\n   y := 2\nENDIF"));
    EXPECT_EQ(read(QStringLiteral("UREDI71.CMD")), QByteArray("x := 1\n"));
    // A finished save makes the current text the reference for "changed". The steps below depend
    // on it: one typed space makes the file dirty again.
    EXPECT_FALSE(editor->lines().dirty());

    // Changed behind the editor's back: the next save is refused, the text stays in the editor.
    write(firm, "z := 9\n");
    // One character is enough to make the text differ from what was saved. It goes after ENDIF,
    // where the caret was left, and is the single step undone at the end.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" "));
    saveInto(editor, "firm");
    // The refusal is recognised by a fragment of the server's sentence, and the actual text is
    // printed if it never comes.
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().contains(u"Ponovo ga učitajte"); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(firm), QByteArray("z := 9\n"));
    // A refused save must leave the text marked as changed. Were the mark cleared here, the window
    // could be closed without a question and the typed work lost.
    EXPECT_TRUE(editor->lines().dirty());

    // Undo by keys goes back over the typed space.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\nIF x > 0\n   y := 2\nENDIF"));
    press(Qt::Key_Escape);
    // Esc closes the window at once here. The undo brought the text back to the last saved state,
    // so no question about unsaved changes stands in the way; if one appeared, this wait would run
    // out.
    ASSERT_TRUE(waitFor([editor] { return !editor || !editor->isVisible(); }));
}

// Sets two kinds of finding against each other. What a menu merely skips is listed in orange and
// the status still reports no errors; a layout command that is not supported is listed in red and
// blocks the save.
TEST_F(ReportEditorWindow, F7OnAMenuListsWhatItsNavigationSkipsAndALayoutsErrorStopsItsSave)
{
    write(QStringLiteral("PROVERA71.MNU"), "TITLE=Provera\nPROMPT=Prvi\nCALL=KARTICA.CMD\nPOZIV=X.CMD\nPROMPT=Drugi\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("PROVERA71.MNU"));
    press(Qt::Key_F7);
    ASSERT_TRUE(waitFor([editor] { return editor->issues()->count() == 2 && editor->issues()->hasFocus(); })) << editor->status()->text().toStdString();
    EXPECT_EQ(editor->issues()->item(0)->text(), QStringLiteral("Red 4: Nepoznata naredba menija: POZIV (meni je preskače)"));
    EXPECT_EQ(editor->issues()->item(1)->text(), QStringLiteral("Red 5: Opcija \"Drugi\" nema CALL: u meniju se ne može izabrati"));
    // Orange is the colour of a finding that is not an error. Together with the "no errors" status
    // on the next line it separates this case from the red 0xFF3030 of the layout below.
    EXPECT_EQ(editor->issues()->item(0)->foreground().color(), QColor(0xE6, 0x51, 0x00));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Nema grešaka u proveravanoj strukturi i izrazima. Makroi nisu izvršavani."));
    editor->close();

    // A layout with a command the compiler does not know: listed red, and not saved.
    write(QStringLiteral("PROVERA71.FRP"), "TITLE\nTEXT=Naslov\nCOLUMNS={\"A\"}\nFIELDS={\"A\"}\nTRANS={\"\"}\n");
    editor = open(QStringLiteral("PROVERA71.FRP"));
    ASSERT_TRUE(editor->sectionMode());
    // showSections() is a coroutine whose task is not kept here, so its end is seen from outside:
    // the wait below looks for the left section mode and for the focus in the code view.
    editor->showSections(false);
    ASSERT_TRUE(waitFor([editor] { return !editor->sectionMode() && editor->code()->hasFocus(); }));
    editor->goToLine(2);
    press(Qt::Key_End);
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("CRTAJ=1"));
    press(Qt::Key_F7);
    ASSERT_TRUE(waitFor([editor] { return editor->issues()->count() == 1 && editor->issues()->hasFocus(); })) << editor->status()->text().toStdString();
    EXPECT_EQ(editor->issues()->item(0)->text(), QStringLiteral("Red 3: Nepodržana FRP naredba: CRTAJ"));
    EXPECT_EQ(editor->issues()->item(0)->foreground().color(), QColor(0xFF, 0x30, 0x30));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    saveInto(editor, "firm");
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"Ispravite označene sintaksne greške pre čuvanja"; }))
        << editor->status()->text().toStdString();
    // The refused save must not pass for a finished one: the text is still marked as changed.
    EXPECT_TRUE(editor->lines().dirty());
    editor->close();
}

// Formatting is a check whose answer also carries the indented text. That text replaces the old
// one in a single undo step, and only when the check finds no open block.
TEST_F(ReportEditorWindow, FormatirajIndentsTheBlocksAsOneUndoStep)
{
    // Wrong in both directions: the inner line has no indent and ENDIF has six spaces. The
    // expected result moves one in by three and the other back to column 0.
    write(QStringLiteral("FORMAT71.CMD"), "IF x > 0\ny := 2\n      ENDIF\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("FORMAT71.CMD"));
    QAction* format = nullptr;
    // The entry is found by its text among all the editor's actions, and the assertion after the
    // loop stops the test if the label was renamed.
    for (QAction* action : editor->findChildren<QAction*>())
        if (action->text() == u"Formatiraj")
            format = action;
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->isEnabled());
    format->trigger();
    ASSERT_TRUE(waitFor([editor] { return editor->code()->toPlainText() == u"IF x > 0\n   y := 2\nENDIF\n"; }))
        << editor->code()->toPlainText().toStdString();
    // The server's text must reach the line model too, not just the widget, since the model is
    // what later checks and saves are compared with.
    EXPECT_EQ(editor->lines().text(), editor->code()->toPlainText());
    EXPECT_TRUE(editor->lines().dirty());
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Nema grešaka u proveravanoj strukturi i izrazima. Makroi nisu izvršavani."));
    press(Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z has to bring back both changed lines. Were the text replaced line by line, the
    // first undo would leave it half formatted.
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("IF x > 0\ny := 2\n      ENDIF\n"));

    // A block left open is listed and the text stays as it was.
    press(Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("* "));
    // Taken after the "* " was typed, so the comparison below asks whether the refused formatting
    // changed anything, not whether the typing did.
    const QString open = editor->code()->toPlainText();
    format->trigger();
    // Waits for a message to be listed, which is the sign that the answer has come; comparing the
    // text before that would prove nothing.
    ASSERT_TRUE(waitFor([editor] { return editor->issues()->count() > 0; }));
    EXPECT_EQ(editor->code()->toPlainText(), open);
    editor->close();
}

// A call with a fixed scope and a starting text covers a program that does not exist yet: the
// editor opens filled and already changed, and Ctrl+S stores it without asking where.
TEST_F(ReportEditorWindow, TheNumberingProgramStartsFromItsTemplateAndIsSavedForTheOperator)
{
    ZuvReportEditorCall call;
    // With the scope fixed by the caller, the save goes to the operator's own folder and no scope
    // is chosen on the way.
    call.fixedScope = QStringLiteral("user");
    call.serverSource = true;
    // Used because the program has no text on the server; the editor shows exactly this, including
    // the final newline.
    call.initialTextWhenEmpty = QStringLiteral("PARAM __cBD__\nRETURN {}\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("BROJ71.CMD"), call);
    EXPECT_EQ(editor->code()->toPlainText(), call.initialTextWhenEmpty);
    // The starting text is on no server yet, so it counts as an unsaved change from the first
    // moment. Without that mark the editor could be closed without a question and the template
    // would never be stored.
    EXPECT_TRUE(editor->lines().dirty());
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(QStringLiteral("USER_") + ZuvServerProcess::demoUserId() + QStringLiteral("/BROJ71.CMD")), call.initialTextWhenEmpty.toUtf8());
    // The shared name stays free. A save that ignored the fixed scope would show up here as a file
    // everyone gets.
    EXPECT_EQ(read(QStringLiteral("BROJ71.CMD")), QByteArray("(none)"));
    editor->close();
}

// Follows the password question through its three outcomes in order: cancelled, wrong, right. The
// first two must leave no grant behind, and the third must leave one that the last save uses
// without asking.
TEST_F(ReportEditorWindow, ASharedProgramIsSavedAfterTheMasterPasswordAndTheGrantIsKept)
{
    const QString password = masterPassword();
    // Stops early when the test setup has no password, because the steps below could then not tell
    // a right answer from a wrong one.
    ASSERT_FALSE(password.isEmpty());
    ZuvReportEditorCall call;
    call.fixedScope = QStringLiteral("shared");
    call.serverSource = true;
    call.initialTextWhenEmpty = QStringLiteral("x := 1\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAJED71.CMD"), call);
    // Looks the field up afresh on every call, since each question is a new dialog. A hidden field
    // counts as none, so the same lambda serves to wait for the question and, at the end, to show
    // that none is open.
    const auto passwordField = [editor]() -> QLineEdit* {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(editor->window());
        QLineEdit* field = surface ? surface->findChild<QLineEdit*>(QStringLiteral("masterPassword")) : nullptr;
        return field && field->isVisible() ? field : nullptr;
    };
    const auto dialogTexts = [editor] {
        QStringList texts;
        if (ZuvDialogSurface* surface = ZuvDialogSurface::topmost(editor->window()))
            for (QLabel* label : surface->findChildren<QLabel*>())
                texts.append(label->text());
        return texts.join(u'\n');
    };
    // The common part of the wrong and the right answer: wait until the field has the keyboard,
    // check the warning and the masked input, then type and confirm. Only the typed text differs
    // between the two calls.
    const auto askedAndTyped = [&](const QString& typed) {
        EXPECT_TRUE(waitFor([&] { return passwordField() && passwordField()->hasFocus(); }));
        EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Izmena zajedničkog izveštaja važi za sve korisnike.")));
        EXPECT_EQ(passwordField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(passwordField(), typed);
        press(Qt::Key_Return);
    };
    // Cancelled: nothing written, the text stays.
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return passwordField() && passwordField()->hasFocus(); }));
    saveScreenshot(editor, QStringLiteral("report_editor_master_password"));
    press(Qt::Key_Escape);
    // Cancelling is reported in the status line, and the text stays marked as changed, so the same
    // Ctrl+S can simply be repeated.
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"Snimanje nije potvrđeno. Tekst ostaje u editoru."; }))
        << editor->status()->text().toStdString();
    EXPECT_TRUE(editor->lines().dirty());
    // A wrong password: the server's words, asked again at the next save.
    press(Qt::Key_S, Qt::ControlModifier);
    askedAndTyped(QStringLiteral("pogresna"));
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"MASTER lozinka nije ispravna."; })) << editor->status()->text().toStdString();
    // A wrong password must stop the save before anything is written, not merely show a message
    // afterwards.
    EXPECT_EQ(read(QStringLiteral("ZAJED71.CMD")), QByteArray("(none)"));
    press(Qt::Key_S, Qt::ControlModifier);
    // The question appears again, so the failed attempt was not remembered as an answer. From this
    // step on the window holds the grant.
    askedAndTyped(password);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(QStringLiteral("ZAJED71.CMD")), QByteArray("x := 1\n"));
    // The grant goes with the next save: no second question.
    QTest::keyClicks(editor->code(), QStringLiteral("y"));
    press(Qt::Key_S, Qt::ControlModifier);
    // Waits on the changed mark and not on the status line, which may still show "Sačuvano: " from
    // the save before. The mark goes away only when this second save has ended.
    ASSERT_TRUE(waitFor([editor] { return !editor->lines().dirty(); })) << editor->status()->text().toStdString();
    EXPECT_FALSE(passwordField());
    editor->close();
}

// The close question must not multiply: one attempt opens one question, a second attempt while it
// is open adds none, and a refusal leaves nothing behind that would ask again.
TEST_F(ReportEditorWindow, ClosingWithUnsavedChangesAsksOnceAndNeKeepsTheText)
{
    write(QStringLiteral("ZATVORI71.CMD"), "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("ZATVORI71.CMD"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    ASSERT_TRUE(editor->lines().dirty());
    // Kept for comparison after every refusal; the text must be the same after all four rounds.
    const QString typed = editor->code()->toPlainText();

    // Esc in the code and closing the window: each asks once; "Ne" (Enter on its first focus) and
    // Esc in the question leave the editor open with its text, and nothing asks again by itself.
    const std::function<void()> attempts[] = {[] { press(Qt::Key_Escape); }, [&editor] { editor->close(); }};
    // Two ways of closing times two ways of refusing give four rounds. Each must put the window
    // back as it was, with the focus in the code, because the next round begins from there.
    for (const auto& attempt : attempts) {
        for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            attempt();
            ASSERT_TRUE(waitFor([&] { return questionsOver(editor).size() == 1; }));
            ZuvConfirmDialog* question = questionsOver(editor).first();
            EXPECT_TRUE(textsOf(question).contains(u"Nesačuvane izmene"));
            EXPECT_TRUE(textsOf(question).contains(u"Zatvoriti ZATVORI71.CMD bez čuvanja izmena?")) << textsOf(question).toStdString();
            // The answer key is sent to the focused widget, so the focus must be inside the
            // question first. Otherwise Enter would add a line to the program and Esc would be one
            // more attempt to close.
            ASSERT_TRUE(waitFor([question] { return question->isAncestorOf(QApplication::focusWidget()); }));
            // A second attempt while the question is open asks nothing more.
            editor->close();
            // Lets pending events run before counting. A second question opened on a later turn of
            // the event loop would otherwise be missed.
            settle();
            EXPECT_EQ(questionsOver(editor).size(), 1);
            QTest::keyClick(QApplication::focusWidget(), answer);
            ASSERT_TRUE(waitFor([&] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
            settle();
            // Checked once more after the events have settled: a close that had been held back
            // while the question stood could open another one just after the answer.
            EXPECT_TRUE(questionsOver(editor).isEmpty()) << "asked again after the answer";
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->code()->toPlainText(), typed);
        }
    }

    // "Da" closes the editor, the file as it was.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return questionsOver(editor).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return questionsOver(editor).first()->isAncestorOf(QApplication::focusWidget()); }));
    press(Qt::Key_D);
    // Either state will do: the window may be hidden a moment before it is destroyed, or be gone
    // already by the time the condition is first evaluated.
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
    // "Da" drops the typed letter, and the file on the server keeps its old content.
    EXPECT_EQ(read(QStringLiteral("ZATVORI71.CMD")), QByteArray("x := 1\n"));
}

// Drives the editor from outside, through the reports menu that offers it, and back again. The
// menu's task stays open over the whole visit and is finished at the end.
TEST_F(ReportEditorWindow, UrediDefinicijuInTheReportsMenuOpensTheEditorOnTheMenuFile)
{
    // Two entries: a menu of one runs it at once.
    write(QStringLiteral("DOK_TST.MNU"), "TITLE=Test izve{taji\nPROMPT=Porud`bina robe\nCALL=PORUDZB.FRP\nPROMPT=Kartica partnera\nCALL=KARTICA.CMD\n");
    // Gives the program window its report channel before the menu is opened, as the menu and the
    // editor reached from it work over that window's services.
    services->provide(zuvReportChannelServices(zuvServerReportChannel()));
    ZuvReportRequest request;
    request.title = QStringLiteral("Otpremnica 01/123");
    request.query = {{QStringLiteral("vrsta"), QStringLiteral("TST")}, {QStringLiteral("sifoj"), QStringLiteral("01")},
                     {QStringLiteral("broj"), QStringLiteral("123")}};
    request.menuPath = QStringLiteral("/rob/reports/document-menu");
    request.jobsPath = QStringLiteral("/rob/reports/document-jobs");
    // The returned task is kept, not awaited, because it ends only when the menu closes. Meanwhile
    // the test works the menu through its widgets, and runTask() at the end lets the task finish.
    auto shown = showZuvReports(window.get(), session, request);
    // Searched for on each use rather than stored, so that a menu not yet built or already gone
    // shows up as null in the waits.
    const auto menu = [this] { return window->findChild<ZuvReportsMenuDialog*>(); };
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading() && menu()->isAncestorOf(QApplication::focusWidget()); }))
        << (menu() ? menu()->errorText().toStdString() : "no menu") << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Ctrl held shows the expanded view with the editor's button.
    const auto ctrl = [](bool down) {
        // A bare press or release of Ctrl, sent to the focused widget. It is split into two calls
        // because the key has to stay down while the button is looked up and clicked.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, down ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        settle();
    };
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return menu()->button(QStringLiteral("Uredi definiciju")) != nullptr; }));
    // The click carries the Ctrl modifier as a real one would with the key held; a click without
    // it would report the key as up while the expanded view depends on it.
    click(menu()->button(QStringLiteral("Uredi definiciju")), Qt::ControlModifier);
    ZuvReportEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<ZuvReportEditorWindow*>();
        // A visible window is not enough, since the text arrives later. More than one line in the
        // model and the focus in the sections show that the file has been loaded and laid out.
        return editor && editor->isVisible() && editor->sectionView()->hasFocus() && editor->lines().lineCount() > 1;
    }));
    EXPECT_TRUE(editor->windowTitle().startsWith(u"Editor: "));
    EXPECT_TRUE(editor->windowTitle().endsWith(u"DOK_TST.MNU", Qt::CaseInsensitive)) << editor->windowTitle().toStdString();
    // The braces and backticks inside the words are part of the file. The editor shows them
    // unchanged, so saving would not rewrite a text nobody touched.
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("TITLE=Test izve{taji\nPROMPT=Porud`bina robe\nCALL=PORUDZB.FRP\nPROMPT=Kartica partnera\nCALL=KARTICA.CMD\n"));

    // Unchanged, Esc closes it without a question; the menu is there again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !window->findChild<ZuvReportEditorWindow*>(); }));
    EXPECT_TRUE(questionsOver(window.get()).isEmpty());
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading(); }));
    menu()->window()->activateWindow();
    menu()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    // Releases Ctrl before the last Esc, so that the menu gets the key without a modifier.
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

// The line menu by the keyboard's menu key at the caret; answers the shown menu.
QMenu* lineMenu(ZuvReportEditorWindow* editor)
{
    // The caret's rectangle is in viewport coordinates, which is why the event also goes to the
    // viewport and the global position is mapped from there.
    const QPoint at = editor->code()->cursorRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, editor->code()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->code()->viewport(), &event);
    QMenu* menu = nullptr;
    // The menu may be shown on a later turn of the event loop, so the active popup is polled. If
    // none comes in time the result stays null, and the callers assert on it before use.
    waitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// Chooses an enabled entry by Down and Enter.
void choose(QMenu* menu, int downs)
{
    // The first Down marks the first entry, so the count starts at 1: 1 is "Copy" and 2 is
    // "Paste". Entries that are off are stepped over and must not be counted.
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Copy, paste and delete are each driven by the keyboard alone. The steps build on each other: the
// "abc" copied from the first line is what replaces "def" and is deleted again.
TEST_F(ReportEditorWindow, TheLineMenuCopiesPastesAndDeletesTheLinesSelection)
{
    write(QStringLiteral("MENI71.CMD"), "abc := 1\ndef := 2\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("MENI71.CMD"));
    // Starts from an empty clipboard, so the "abc" found later can only come from the "Copy" of
    // this test.
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right, Qt::ShiftModifier);
    QMenu* menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    // The whole list is compared, with " (off)" added to disabled entries. An extra entry, another
    // order or a disabled one fails here before the counted key presses below pick the wrong one.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete")}));
    choose(menu, 1);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));

    // "def" on the second line replaced by the copied text.
    press(Qt::Key_Down);
    press(Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right, Qt::ShiftModifier);
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    // Two steps down is "Paste", which takes the place of the selected "def" instead of going in
    // front of it.
    choose(menu, 2);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\nabc := 2\n"));

    // Without a selection "Delete" is off; with one it empties it, the line stays.
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    // Index 2 is "Delete". There is nothing for it to act on without a selection, as the paste
    // left just a caret.
    EXPECT_FALSE(menu->actions().at(2)->isEnabled());
    menu->close();
    // An open popup takes the keyboard, so the keys that follow would go to the menu. The test
    // waits until it is gone and then gives the focus back to the code view.
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    editor->code()->setFocus();
    press(Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right, Qt::ShiftModifier);
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    // Three steps reach "Delete" because the new selection has switched it on; a moment ago it
    // would have been stepped over.
    choose(menu, 3);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    // Only the selected three characters go: " := 2" keeps its leading space and its own line.
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\n := 2\n"));
    EXPECT_EQ(editor->lines().text(), editor->code()->toPlainText());

    // One undo takes the deletion back.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\nabc := 2\n"));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// The design button of a menu option's card, as the card now stands.
QToolButton* designButton(ZuvReportEditorWindow* editor, int menuIndex, const QString& action)
{
    // The number is the option's place among the options, not its section: with a title in section
    // 0, option 0 stands in section 1. The card is looked up by object name on every call, because
    // a change by the server may rebuild the cards and leave a stored pointer behind.
    auto* card = editor->sectionView()->findChild<QFrame*>(QStringLiteral("menuOption:%1").arg(menuIndex));
    return card ? card->findChild<QToolButton*>(QStringLiteral("design:") + action) : nullptr;
}


// The start of a field of a section, by its keyword.
qsizetype fieldStart(ZuvReportEditorWindow* editor, int section, const QString& key)
{
    // Goes through the section's fields as the server described them and returns the start of the
    // first one with this keyword. That start is also the key by which fieldEditor() finds the
    // field's widget.
    for (const QJsonValue& f : editor->sectionView()->sections().at(section).toObject().value(QStringLiteral("fields")).toArray())
        if (f.toObject().value(QStringLiteral("key")).toString() == key)
            return f.toObject().value(QStringLiteral("start")).toInteger();
    // No text position can be -1, so a keyword the section does not have leads to no field editor,
    // and the caller's assertion reports it.
    return -1;
}

// Walks one menu through its whole life in the sections. Every design action sends the text with
// the pending field values, takes the server's text back and keeps a sensible selection, so the
// option numbers change along the way and later steps use the new ones.
TEST_F(ReportEditorWindow, AChoiceMenuIsEditedInItsSectionsHiddenMovedDeletedAndGivenParameters)
{
    const QString firm = QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/IZBOR71.ICH");
    write(QStringLiteral("IZBOR71.ICH"), "TITLE=Izbor\nFAJL=KARTICA.CMD\nOPIS=Kartica\nPARAM={'P2'}\n"
                                         "#FAJL=STARO.CMD\n#OPIS=Staro\nFAJL=MAG.CMD\nOPIS=Magacin\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("IZBOR71.ICH"));
    ZuvReportSectionView* view = editor->sectionView();
    ASSERT_TRUE(editor->sectionMode());
    // One section for the title and one for each of three options. The lines marked with "#" still
    // form an option of their own; it is hidden, not removed.
    ASSERT_EQ(view->sections().size(), 4);
    EXPECT_TRUE(view->hasFocus());
    // The hidden option says so; the first option cannot move up, the last not down.
    auto* hiddenCard = view->findChild<QFrame*>(QStringLiteral("menuOption:1"));
    ASSERT_TRUE(hiddenCard);
    EXPECT_TRUE(textsOf(hiddenCard).contains(u"[Sakriveno] Staro"));
    EXPECT_EQ(designButton(editor, 1, QStringLiteral("toggle"))->toolTip(), QStringLiteral("Prikaži u meniju"));
    // The limits follow from the position: option 0 cannot go further up or to the top, option 2
    // of three cannot go to the bottom.
    EXPECT_FALSE(designButton(editor, 0, QStringLiteral("up"))->isEnabled());
    EXPECT_FALSE(designButton(editor, 0, QStringLiteral("top"))->isEnabled());
    EXPECT_TRUE(designButton(editor, 0, QStringLiteral("down"))->isEnabled());
    EXPECT_FALSE(designButton(editor, 2, QStringLiteral("bottom"))->isEnabled());
    // The title is not an option, so its card has nothing to move, hide or delete.
    EXPECT_EQ(view->findChild<QFrame*>(QStringLiteral("section:0"))->findChildren<QToolButton*>().size(), 0);

    // Down past the end stays on the last card; Up, then Enter opens the first option.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Down);
    // Five presses over four cards: the selection stops at index 3 instead of running past the end
    // or starting again at the top.
    EXPECT_EQ(view->selectedSection(), 3);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(view->selectedSection(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // Section 1 is the first option, since section 0 is the title.
    EXPECT_EQ(view->expandedSection(), 1);
    settle();
    saveScreenshot(editor, QStringLiteral("report_editor_section_view"));

    // A value typed into its field: the title marks the change, the text takes it when applied.
    QPlainTextEdit* opis = view->fieldEditor(fieldStart(editor, 1, QStringLiteral("OPIS")));
    ASSERT_TRUE(opis);
    // Opening a card may take another turn of the event loop, and a hidden field cannot take the
    // focus or the keys.
    ASSERT_TRUE(waitFor([opis] { return opis->isVisible(); }));
    opis->setFocus();
    opis->moveCursor(QTextCursor::End);
    QTest::keyClicks(opis, QStringLiteral(" partnera"));
    // The star appears while the value is still only in its field. The title therefore has to look
    // at pending edits as well as at the line model, or typed values could be lost unannounced.
    EXPECT_TRUE(editor->windowTitle().endsWith(u" *"));

    // The parameters of the option by the parameter editor: D2 ticked, accepted.
    QPlainTextEdit* param = view->fieldEditor(fieldStart(editor, 1, QStringLiteral("PARAM")));
    ASSERT_TRUE(param);
    click(buttonNamed(view, QStringLiteral("Izaberi parametre")));
    ZuvReportParameterEditor* parameters = nullptr;
    // Loaded and no longer busy: the records come from the server, and a click on a mark before
    // that would act on an empty list.
    ASSERT_TRUE(waitFor([&] { return (parameters = window->findChild<ZuvReportParameterEditor*>()) && parameters->loaded() && !parameters->busy(); }));
    ASSERT_EQ(parameters->items().size(), 1);
    EXPECT_EQ(parameters->items().first().value(QStringLiteral("code")).toString(), QStringLiteral("P2"));
    EXPECT_TRUE(parameters->findChild<QCheckBox*>(QStringLiteral("mark:P2"))->isChecked());
    auto* search = parameters->findChild<QLineEdit*>(QStringLiteral("parameterSearch"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("period"));
    // Both halves matter: D2 must be offered and P2 must be gone. With P2 still listed, the filter
    // would not have worked yet.
    ASSERT_TRUE(waitFor([&] { return parameters->findChild<QCheckBox*>(QStringLiteral("mark:D2")) && !parameters->findChild<QCheckBox*>(QStringLiteral("mark:P2")); }));
    settle();
    saveScreenshot(parameters->window(), QStringLiteral("report_parameter_editor"));
    parameters->findChild<QCheckBox*>(QStringLiteral("mark:D2"))->click();
    // The ticked mark is added behind the existing P2, so the definition handed back is
    // {'P2','D2'}, in that order.
    ASSERT_EQ(parameters->items().size(), 2);
    click(parameters->acceptButton());
    ASSERT_TRUE(waitFor([&] { return !window->findChild<ZuvReportParameterEditor*>(); }));
    // The choice reaches the field on the editor's next turn after the parameter editor closed.
    EXPECT_TRUE(waitFor([&] { return param->toPlainText() == QStringLiteral("{'P2','D2'}"); })) << param->toPlainText().toStdString();

    // Hidden from the menu: the pending values are part of the text sent, the option's lines marked.
    click(designButton(editor, 0, QStringLiteral("toggle")));
    // Looks for the hidden line with the word "partnera" in it. That word was typed into a field
    // and never applied by hand, so its presence shows that pending values are written into the
    // text before it is sent.
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && editor->lines().text().contains(u"#OPIS=Kartica partnera"); }))
        << editor->status()->text().toStdString();
    EXPECT_TRUE(editor->lines().text().contains(u"#PARAM={'P2','D2'}"));
    // The option stays selected and open although its cards were built anew from the server's
    // answer; the operator does not lose the place.
    EXPECT_EQ(view->selectedSection(), 1);
    EXPECT_EQ(view->expandedSection(), 1);
    // Shown again, then the last option to the top.
    click(designButton(editor, 0, QStringLiteral("toggle")));
    // The newline in front of OPIS is essential: without it the search would also match the still
    // hidden "#OPIS=Kartica partnera" and end too early.
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && editor->lines().text().contains(u"\nOPIS=Kartica partnera"); }));
    click(designButton(editor, 2, QStringLiteral("top")));
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && editor->lines().text().startsWith(u"TITLE=Izbor\nFAJL=MAG.CMD"); }));
    // The selection goes with the moved option. It was number 2, now it is number 0, and the
    // selected section must say so.
    EXPECT_EQ(view->sections().at(view->selectedSection()).toObject().value(QStringLiteral("menu_index")).toInt(), 0);

    // Deleted after "Da"; "Ne" first changes nothing.
    const QString before = editor->lines().text();
    click(designButton(editor, 1, QStringLiteral("delete")));
    // After the move the order is MAG.CMD, KARTICA.CMD, STARO.CMD, so the question opened for
    // option 1 is about KARTICA.CMD, the option that was number 0 before.
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).size() == 1; }));
    EXPECT_TRUE(textsOf(questionsOver(window.get()).first()).contains(u"Biće obrisana cela sekcija. Izmenu možete vratiti sa Undo."));
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Ne")));
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).isEmpty(); }));
    // Compared with the whole text, so any change made before the answer would show, not just a
    // removed option.
    EXPECT_EQ(editor->lines().text(), before);
    click(designButton(editor, 1, QStringLiteral("delete")));
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).size() == 1; }));
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Da")));
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && !editor->lines().text().contains(u"KARTICA.CMD"); }));
    // The title and the two remaining options; the hidden one still counts.
    EXPECT_EQ(view->sections().size(), 3);

    // Undo in the sections brings the option back with its cards.
    ASSERT_TRUE(waitFor([view] { return view->hasFocus(); }));
    press(Qt::Key_Z, Qt::ControlModifier);
    // Undo restores the text at once, but the sections come from the server. The wait therefore
    // covers the request as well as the return of the fourth section.
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && view->sections().size() == 4; }));
    EXPECT_EQ(editor->lines().text(), before);

    // Saved to the firm's copy; the sections stay.
    saveInto(editor, "firm");
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    // The saved bytes are the full text, with the values that were typed in fields and the lines
    // changed by the server.
    EXPECT_EQ(QString::fromUtf8(read(firm)), before);
    EXPECT_TRUE(editor->sectionMode());
    EXPECT_FALSE(editor->windowTitle().endsWith(u" *"));

    // "Izvorni kod" shows the same text in the code view.
    click(buttonNamed(editor, QStringLiteral("Izvorni kod")));
    ASSERT_TRUE(waitFor([editor] { return !editor->sectionMode() && editor->code()->hasFocus(); }));
    // Both views show one text; switching must not add, drop or reorder anything.
    EXPECT_EQ(editor->code()->toPlainText(), before);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([editor] { return !editor || !editor->isVisible(); }));
}

// Without the right to change, the sections can be read and walked through, their fields and
// design buttons are shut, and opening a called file stays possible because it changes nothing.
TEST_F(ReportEditorWindow, AReadOnlyOperatorSeesTheSectionsWithoutChangingThem)
{
    write(QStringLiteral("PREGLED71.MNU"), "PROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\n");
    // Comes before the window is built, because the editor is given its session in the
    // constructor.
    becomeOperator(QStringLiteral("01"));
    ZuvReportEditorCall call;
    call.file = QStringLiteral("PREGLED71.MNU");
    auto* editor = new ZuvReportEditorWindow(window.get(), session, call, zuvServerReportChannel());
    // The window was made with new and no one here deletes it; with this attribute Qt does so once
    // it is closed.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
    bool loaded = false;
    // Connected before load() is called, so the signal cannot be missed however soon the loading
    // ends.
    QObject::connect(editor, &ZuvReportEditorWindow::loaded, [&loaded] { loaded = true; });
    editor->load();
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_TRUE(editor->sectionMode());
    ZuvReportSectionView* view = editor->sectionView();
    // Option 0 of two could move down, be hidden or be deleted, so these three would be on for an
    // operator with the right. "up" and "top" would prove nothing, being off for the first option
    // in any case.
    for (const char* action : {"down", "toggle", "delete"})
        EXPECT_FALSE(designButton(editor, 0, QString::fromLatin1(action))->isEnabled()) << action;
    view->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // Takes the second field of the opened section, the called file, by its place in the section's
    // description and finds its widget through the start position.
    QPlainTextEdit* call0 = view->fieldEditor(view->sections().at(1).toObject().value(QStringLiteral("fields")).toArray().at(1).toObject().value(QStringLiteral("start")).toInteger());
    ASSERT_TRUE(call0);
    EXPECT_TRUE(call0->isReadOnly());
    // The called file may still be opened.
    QPushButton* other0 = buttonNamed(view, QStringLiteral("Otvori pozvani fajl"));
    ASSERT_TRUE(other0);
    EXPECT_TRUE(other0->isEnabled());
    editor->close();
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Checks the rule that leads from a written value back to a catalogue mark, without a window or a
// server.
TEST(ParameterMarks, AWrittenValueNamesItsCatalogueMark)
{
    // Two marks are enough: one that the values write with a "-Y" or "-N" part and one with a
    // digit in its own code.
    const QJsonArray catalog{QJsonObject{{"code", "M"}, {"label", "Magacin"}}, QJsonObject{{"code", "P2"}, {"label", "Partner"}}};
    struct Case
    {
        const char* value;
        const char* code;
    };
    // The code must be followed by something that ends it. "M-Y1" and "M-N:Izlaz" give M, in
    // either letter case, and "P2*x" gives P2; "MM" and "M-YX" give nothing although they begin
    // like M. "D2" is a plausible code but not in this catalogue, so it gives nothing either.
    const Case cases[] = {{"M-Y:Magacin", "M"}, {"m-y:magacin", "M"}, {"M-Y1", "M"}, {"M-N:Izlaz", "M"}, {"P2*x", "P2"},
                          {"D2", ""},           {"", ""},            {"MM", ""},    {"M-YX", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ZuvReportParameterEditor::derivedCode(QString::fromLatin1(c.value), catalog), QString::fromLatin1(c.code)) << c.value;
}

// Works the parameter editor over an editor window's request but outside its sections. Records are
// decoded and encoded by the server, so accepting is possible only after a successful decoding and
// only with a valid list.
TEST_F(ReportEditorWindow, TheParameterEditorMovesRecordsWithTheirTextsAndAcceptsOnlyADecodedDefinition)
{
    write(QStringLiteral("PARAM71.CMD"), "x := 1\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("PARAM71.CMD"));
    auto* parameters = new ZuvReportParameterEditor(QStringLiteral("{'P2','D2'}"), editor->request(), editor);
    parameters->show();
    // Until the definition is decoded there are no records. Accepting now would hand back an empty
    // definition in place of the one passed in.
    EXPECT_FALSE(parameters->acceptButton()->isEnabled());
    parameters->load();
    ASSERT_TRUE(waitFor([parameters] { return parameters->loaded() && !parameters->busy(); })) << parameters->error().toStdString();
    EXPECT_TRUE(parameters->acceptButton()->isEnabled());
    // The title in 20-pixel type, the catalogue pane 310 wide, at a narrow and a wide window's share;
    // each card whole in its pane, its buttons and labels inside it, a one-line mark one line high.
    const auto cardsFit = [parameters] {
        // The scroll bar is tested first: if it is there, some card is wider than its pane and the
        // detailed measurements need not be made.
        const auto* items = parameters->findChild<QScrollArea*>(QStringLiteral("parameterItems"));
        if (!items || items->horizontalScrollBar()->isVisible())
            return false;
        for (const QFrame* card : parameters->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^parameterCard:")))) {
            // The card's right edge is mapped into the viewport, because a card's own coordinates
            // say nothing about how far it sticks out.
            if (card->mapTo(items->viewport(), QPoint(card->width(), 0)).x() > items->viewport()->width())
                return false;
            // Hidden children are passed over, since they may have no proper position. Each
            // visible one is mapped into the card and must lie wholly inside it.
            for (const QWidget* w : card->findChildren<QWidget*>())
                if (w->isVisible() && !QRect(QPoint(0, 0), card->size()).contains(QRect(w->mapTo(card, QPoint(0, 0)), w->size())))
                    return false;
        }
        const QPlainTextEdit* mark = parameters->findChild<QPlainTextEdit*>(QStringLiteral("param:0:value"));
        // The height must stay below two text lines plus 12 pixels, and no scroll bar may show, so
        // a short mark takes one line and is still fully readable.
        return mark->height() < mark->fontMetrics().lineSpacing() * 2 + 12 && !mark->verticalScrollBar()->isVisible();
    };
    for (const int width : {640, 1280}) {
        // The sizes come out as 563 x 403 for 640 and 1126 x 806 for 1280. The catalogue's 310
        // pixels are the same in both, so the records' pane has to absorb the whole difference.
        parameters->resize(int(width * 0.88), int(width * 0.84 * 0.75));
        ASSERT_TRUE(waitFor([&] { return parameters->findChild<QLineEdit*>(QStringLiteral("parameterSearch"))->parentWidget()->width() == 310 && cardsFit(); }))
            << width;
        const QLabel* title = nullptr;
        for (const QLabel* l : parameters->findChildren<QLabel*>())
            if (l->text() == u"Parametri izveštaja — SetParam_I")
                title = l;
        ASSERT_TRUE(title);
        // 20 where the editor's text is 14, after the operator's font size.
        EXPECT_NEAR(title->font().pointSizeF() / parameters->font().pointSizeF(), 20.0 / 14.0, 0.01);
        saveScreenshot(parameters, QStringLiteral("report_parameter_editor_%1").arg(width));
    }
    // Typed into the second mark's field: the mark follows the text.
    auto* second = parameters->findChild<QPlainTextEdit*>(QStringLiteral("param:1:value"));
    ASSERT_TRUE(second);
    // Selects the old D2 first, so the typing replaces it instead of being added to it.
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral("m-y:Magacin"));
    // The mark is derived from the text even in lower case, while the text itself stays as typed.
    EXPECT_EQ(parameters->items().at(1).value(QStringLiteral("code")).toString(), QStringLiteral("M"));
    ASSERT_TRUE(waitFor([parameters] { return parameters->findChild<QCheckBox*>(QStringLiteral("mark:M")) && parameters->findChild<QCheckBox*>(QStringLiteral("mark:M"))->isChecked(); }));
    // "Gore" on the second record: it is the first now, with its text.
    QPushButton* up = nullptr;
    for (QPushButton* b : parameters->findChild<QFrame*>(QStringLiteral("parameterCard:1"))->findChildren<QPushButton*>())
        if (b->text() == u"Gore")
            up = b;
    ASSERT_TRUE(up);
    up->click();
    // The text has to travel with its record. If only the marks changed places, the first card
    // would still show P2 here.
    EXPECT_EQ(parameters->findChild<QPlainTextEdit*>(QStringLiteral("param:0:value"))->toPlainText(), QStringLiteral("m-y:Magacin"));
    QString accepted;
    // The signal carries the finished definition. The lambda writes to a local variable by
    // reference, so the parameter editor must be gone before the test function returns.
    QObject::connect(parameters, &ZuvReportParameterEditor::accepted, [&accepted](const QString& text) { accepted = text; });
    parameters->acceptButton()->click();
    ASSERT_TRUE(waitFor([&] { return !accepted.isEmpty(); }));
    // Order and spelling are those of the records: the moved one comes first and its lower-case
    // "m-y" is not rewritten.
    EXPECT_EQ(accepted, QStringLiteral("{'m-y:Magacin','P2'}"));

    // An empty mark is refused by the server; the records stay for a correction.
    parameters->findChild<QPlainTextEdit*>(QStringLiteral("param:0:value"))->clear();
    // Emptied again, so that the check at the end shows whether this second attempt was accepted
    // and not what the first one left.
    accepted.clear();
    parameters->acceptButton()->click();
    // Waits for the error text as well as for the end of the request, because the refusal is the
    // server's answer and arrives later than the click.
    ASSERT_TRUE(waitFor([parameters] { return !parameters->busy() && !parameters->error().isEmpty(); }));
    EXPECT_EQ(parameters->error(), QStringLiteral("Parametar 1: unesite oznaku."));
    EXPECT_EQ(parameters->items().size(), 2);
    EXPECT_TRUE(accepted.isEmpty());
    // Deleted before the editor it was given for is closed. This also drops the connection that
    // writes to the local text, and takes the widget off its parent's list of children.
    delete parameters;
    editor->close();
}

// When the server refuses to decode, the definition must stay what it was: no records, and no way
// to accept the empty list in its place.
TEST_F(ReportEditorWindow, AParameterEditorThatCouldNotDecodeAcceptsNothing)
{
    write(QStringLiteral("PARAM72.CMD"), "x := 1\n");
    becomeOperator(QStringLiteral("01"));
    ZuvReportEditorCall call;
    call.file = QStringLiteral("PARAM72.CMD");
    // The window is neither shown nor loaded. It is needed for its request(), through which the
    // parameter editor speaks to the server with this operator's rights.
    auto* editor = new ZuvReportEditorWindow(window.get(), session, call, zuvServerReportChannel());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    auto* parameters = new ZuvReportParameterEditor(QStringLiteral("{'P2'}"), editor->request(), window.get());
    parameters->show();
    parameters->load();
    ASSERT_TRUE(waitFor([parameters] { return !parameters->busy(); }));
    EXPECT_FALSE(parameters->loaded());
    EXPECT_EQ(parameters->error(), QStringLiteral("Operater ima samo pravo pregleda"));
    // The button follows the success of the decoding, not the end of the request; the request has
    // ended here too.
    EXPECT_FALSE(parameters->acceptButton()->isEnabled());
    EXPECT_TRUE(parameters->items().isEmpty());
    delete parameters;
    editor->close();
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// One window, two files, and nothing may leak between them. Text, undo history, breakpoints, caret
// and the changed mark belong to the file and are put away and brought back as it is switched.
TEST_F(ReportEditorWindow, SeveralFilesAreOpenEachWithItsTextHistoryBreakpointsAndCaret)
{
    write(QStringLiteral("PRVI71.CMD"), "a := 1\nb := 2\n");
    write(QStringLiteral("DRUGI71.IO"), "c := 3\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("PRVI71.CMD"));
    auto* row = editor->findChild<QComboBox*>(QStringLiteral("openFiles"));
    ASSERT_TRUE(row);
    // With a single file there is nothing to choose, so the row stays hidden; it appears with the
    // second file and goes again when one is left.
    EXPECT_FALSE(row->isVisible());
    // Typed on line 2, a breakpoint there (F9).
    press(Qt::Key_Down);
    press(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" + 1"));
    press(Qt::Key_F9);

    // "Otvori…" with the second file's name, typed in lower case.
    menuEntry(editor, QStringLiteral("Otvori…"))->trigger();
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"openOtherName"; }));
    // Lower case on purpose: the name must find DRUGI71.IO, and the comparison of the row's text
    // below ignores case for the same reason.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("drugi71.io"));
    press(Qt::Key_Return);
    // The new text alone would not be enough, because the typing below needs the focus and a
    // window that is not in the middle of a request.
    ASSERT_TRUE(waitFor([editor] { return !editor->busy() && editor->code()->toPlainText() == u"c := 3\n" && editor->code()->hasFocus(); }))
        << editor->status()->text().toStdString();
    EXPECT_TRUE(editor->windowTitle().startsWith(u"Editor: "));
    // The first file has an unsaved change, this one has none, so the star must be gone while the
    // second is shown.
    EXPECT_FALSE(editor->windowTitle().endsWith(u" *"));
    EXPECT_EQ(editor->openFileNames().size(), 2);
    EXPECT_TRUE(editor->breakpoints().isEmpty());
    ASSERT_TRUE(waitFor([row] { return row->isVisible(); }));
    EXPECT_EQ(row->currentText().toUpper(), QStringLiteral("DRUGI71.IO"));
    // Typed at the start of the file, which gives "xc := 3". It leaves the second file changed as
    // well, and the closing at the end depends on that.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));

    // Back to the first through the row: its text, caret line, breakpoint and undo as they were.
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Up);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->toPlainText() == u"a := 1\nb := 2 + 1\n"; }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 1);
    // Breakpoints count lines from 1, the caret's block from 0: both checks speak of the second
    // line.
    EXPECT_EQ(editor->breakpoints(), QSet<int>{2});
    EXPECT_TRUE(editor->windowTitle().endsWith(u" *"));
    editor->code()->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    // A single undo takes back only the last typed "1". That is possible only if the file's own
    // history came back with it; a text set anew would have nothing to undo.
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("a := 1\nb := 2 + \n"));
    // The same name in another case or with backslashes is the same open file.
    editor->activateSessionFile(QStringLiteral("prvi71.cmd"));
    // Open files are compared by a key that ignores case, so the lower-case name finds the first
    // file and no third entry appears.
    EXPECT_EQ(editor->openFileNames().size(), 2);

    // Closed without saving after "Da": the second file, still changed, comes back; Esc on it asks
    // again, and after "Da" the window closes with its last file.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).size() == 1; }));
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Da")));
    // The "x" typed before the switch is still there, so the second file comes back from what was
    // put away and not from the server.
    ASSERT_TRUE(waitFor([editor] { return editor->code()->toPlainText() == u"xc := 3\n"; }));
    EXPECT_EQ(editor->openFileNames().size(), 1);
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(editor->isVisible());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).size() == 1; }));
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Da")));
    ASSERT_TRUE(waitFor([editor] { return !editor || !editor->isVisible(); }));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Two text readers are checked: one finds the file that a program line calls, the other finds the
// file and line that an error message speaks of.
TEST(DebugSources, TheCalledFileAndTheFailingPlaceAreReadFromTheText)
{
    struct Case
    {
        const char* line;
        const char* file;
    };
    // The called function supplies the extension when the name has none: RUNCMD gives .CMD,
    // CALL_FRP .FRP, fn_io .IO. A name that has one keeps it, as UVOZ.IO does. With two calls the
    // first wins. A variable, a blank name or a comment gives nothing, while 'KARTICA.cmd' counts
    // without any call because of its extension.
    const Case calls[] = {{"RUNCMD('SUB')", "SUB.CMD"},
                          {"x := CALL_FRP(\"izvod\") + RUNCMD('SUB')", "izvod.FRP"},
                          {"fn_io ( 'A\\B' )", "A\\B.IO"},
                          {"CALL_IO('UVOZ.IO')", "UVOZ.IO"},
                          {"SP_IZV('TEKST')", "TEKST.IZV"},
                          {"RUNCMD(cIme)", ""},
                          {"? 'naslov', \"KARTICA.cmd\"", "KARTICA.cmd"},
                          {"RUNCMD(' ')", ""},
                          {"// nista", ""}};
    // A result without a file is turned into an empty string, so the cases with and without one
    // can stand in the same table.
    for (const Case& c : calls)
        EXPECT_EQ(zuvReferencedFile(QString::fromLatin1(c.line)).value_or(QString()), QString::fromLatin1(c.file)) << c.line;
    EXPECT_EQ(zuvErrorLocation(QStringLiteral("APL/PROG.CMD:3: prvo; prog.cmd:12: Nepoznata promenljiva")),
              std::make_pair(QStringLiteral("prog.cmd"), 12));
    EXPECT_FALSE(zuvErrorLocation(QStringLiteral("Nepoznata promenljiva")).has_value());
}

// In a window put together without its report requests, F5 starts no run: the editor's status line
// says what the window lacks and the text stays as it was.
TEST_F(ReportDebugger, AWindowWithoutItsReportRequestsRunsNothingAndSaysWhatIsMissing)
{
    write(QStringLiteral("BEZKANALA71.CMD"), "x := 1\n");
    // Replaces the window's channel services by an empty set before the editor is opened, so the
    // editor finds no channel when F5 asks for one.
    services->provide(ZuvReportChannelServices{});
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("BEZKANALA71.CMD"));
    press(Qt::Key_F5);
    EXPECT_TRUE(waitFor([&] {
        return editor->status()->text() == u"Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvReportChannelServices.channel).";
    })) << editor->status()->text().toStdString();
    // The message must come instead of the debugger, not on top of one that cannot work.
    EXPECT_EQ(debugger(), nullptr);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\n"));
    editor->close();
}

// The longest run through the debugger. The program is four lines in which each value follows from
// the one before, so every expected number can be reckoned from the line the run stands on.
TEST_F(ReportDebugger, F5StopsAtTheBreakpointStepsWithWatchesAndHandsAnEditedLineBack)
{
    write(QStringLiteral("KORAK71.CMD"), "x := 1\ny := x + 1\nz := y * 2\nw := z\n");
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("KORAK71.CMD"));
    // A breakpoint on line 2 (F9), then F5 with an unsaved change on line 4.
    press(Qt::Key_Down);
    press(Qt::Key_F9);
    editor->goToLine(4);
    press(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" + 1"));
    press(Qt::Key_F5);
    ZuvReportDebugDialog* d = nullptr;
    // The pointer is assigned inside the condition and used after it, so the wait both finds the
    // dialog and confirms its first stop. It has 30 seconds because a run has to be started on the
    // server first.
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && d->paused(); }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    EXPECT_EQ(d->status(), QStringLiteral("Zaustavljeno pre reda 2: ") + d->shownFile());
    EXPECT_EQ(d->line(), 2);
    EXPECT_TRUE(textsOf(d).contains(u"Debugger izveštaja"));
    // Wide, the side panel stands at the right, 360 wide; narrow, below the code; never below 800 x 500.
    auto* split = d->findChild<QSplitter*>(QStringLiteral("debugSplit"));
    ASSERT_NE(split, nullptr);
    // The debugger's size is its frame's: the frame is resized by its grip.
    resizeFrame(d, QSize(1250, 840));
    ASSERT_TRUE(waitFor([&] { return split->orientation() == Qt::Horizontal && split->sizes().value(1) == 360; }, 5000));
    resizeFrame(d, QSize(850, 700));
    ASSERT_TRUE(waitFor([&] { return split->orientation() == Qt::Vertical; }, 5000));
    saveScreenshot(d, QStringLiteral("report_debugger_narrow"));
    // A size of zero is asked for and 800 x 500 comes back, which shows the lower limit itself and
    // not merely a size that happens to be allowed.
    EXPECT_EQ(resizeFrame(d, QSize(0, 0)), QSize(800, 500));
    // The run's buttons wrap into more lines where the row is narrow; the status line can be
    // selected and copied; the bar runs only while the run does, not while it stands paused.
    QLayout* buttonRow = buttonNamed(d, QStringLiteral("Nastavi (F5)"))->parentWidget()->layout();
    // The same layout needs more height at 200 pixels than at 1200, which is true only if its
    // buttons move to further lines.
    EXPECT_GT(buttonRow->heightForWidth(200), buttonRow->heightForWidth(1200));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("debugStatus"))->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_FALSE(d->findChild<ZuvBusyIndicator*>()->isRunning());
    EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("debugVariableFilter"))->actions().isEmpty());
    // Goes back to the wide arrangement, as the clicks below need the side panel's lists at their
    // full height.
    resizeFrame(d, QSize(1250, 840));
    // The run is of the unsaved text.
    EXPECT_TRUE(d->code()->toPlainText().contains(u"w := z + 1"));

    // A watch typed and refreshed; the variables of the stop listed.
    auto* input = d->findChild<QLineEdit*>(QStringLiteral("watchInput"));
    input->setFocus();
    // With x at 1 the expression gives 42, a value that stands nowhere in the program and so can
    // only come from the evaluation.
    QTest::keyClicks(input, QStringLiteral("x + 41"));
    press(Qt::Key_Return);
    // A row: the expression, and below it the value in monospace.
    auto watchShows = [d](const QString& text) {
        // A row matches when its name and value together equal the given text and the value is
        // drawn in a fixed-pitch font. QFontInfo is asked because it tells the font really used,
        // while the label's own font is only a request.
        for (QWidget* row : d->findChild<QListWidget*>(QStringLiteral("watchList"))->findChildren<QWidget*>(QStringLiteral("watchRow"))) {
            auto* value = row->findChild<QLabel*>(QStringLiteral("watchValue"));
            if (row->findChild<QLabel*>(QStringLiteral("watchName"))->text() + u'\n' + value->text() == text
                && QFontInfo(value->font()).fixedPitch())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return d->paused() && watchShows(QStringLiteral("x + 41\n42")); }, 20000)) << d->status().toStdString();
    // A second watch typed on at once (the answer left the keys in the input), taken off again
    // by its close button: the first stays with its value.
    ASSERT_TRUE(input->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    // Sent to the focused widget and not to the input itself, so that the typing also proves where
    // the keyboard was left.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x * 2"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return watchShows(QStringLiteral("x * 2\n2")); }, 20000)) << [&] {
        QStringList rows;
        for (QLabel* l : d->findChild<QListWidget*>(QStringLiteral("watchList"))->findChildren<QLabel*>())
            rows.append(l->text());
        return (rows.join(u'|') + u' ' + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())).toStdString();
    }();
    settle();
    saveScreenshot(d, QStringLiteral("report_debugger_paused"));
    // "Prekini (Esc)" wears the stop icon, "Prikaži PDF" the PDF one.
    for (const auto& [label, icon] : {std::pair{u"Prekini (Esc)", ZuvIcon::Stop}, std::pair{u"Prikaži PDF", ZuvIcon::Pdf}}) {
        QPushButton* button = nullptr;
        // Searched by the label, and the assertion after the loop reports a button that is not
        // there before its icon is examined.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringView(label))
                button = b;
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(showsIcon(button, icon));
        EXPECT_TRUE(paintsItsIcon(button));
    }
    QToolButton* remove = nullptr;
    for (QWidget* row : d->findChild<QListWidget*>(QStringLiteral("watchList"))->findChildren<QWidget*>(QStringLiteral("watchRow")))
        if (row->findChild<QLabel*>(QStringLiteral("watchName"))->text() == u"x * 2")
            remove = row->findChild<QToolButton*>(QStringLiteral("watchRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->iconSize(), QSize(16, 16));
    QTest::mouseClick(remove, Qt::LeftButton);
    // Taking a watch off may involve the run again, so the wait asks for the pause too, before the
    // next key is sent.
    ASSERT_TRUE(waitFor([&] { return !d->watches().contains(u"x * 2") && d->watches().contains(u"x + 41") && d->paused(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return watchShows(QStringLiteral("x + 41\n42")) && !watchShows(QStringLiteral("x * 2\n2")); }, 20000));

    // F10 to line 3, F9 there: the editor's breakpoints follow.
    d->code()->setFocus();
    press(Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return d->paused() && d->line() == 3; }, 20000)) << d->status().toStdString();
    press(Qt::Key_F9);
    ASSERT_TRUE(waitFor([&] { return d->paused(); }, 20000));
    // The second breakpoint was set in the debugger, the first in the editor. One set must hold
    // both, or the next run would stop at other places than the marks show.
    EXPECT_EQ(editor->breakpoints(), (QSet<int>{2, 3}));
    const auto* vars = d->findChild<QTreeWidget*>(QStringLiteral("debugVariables"));
    bool sawY = false;
    // Groups are the top level and variables their children. A child without a row widget is
    // passed over, and the flag once set stays set, so the place of Y among the groups does not
    // matter.
    for (int g = 0; g < vars->topLevelItemCount(); ++g)
        for (int v = 0; v < vars->topLevelItem(g)->childCount(); ++v)
            if (auto* row = vars->itemWidget(vars->topLevelItem(g)->child(v), 0)) {
                auto* value = row->findChild<QLabel*>(QStringLiteral("debugVariableValue"));
                sawY = sawY || (row->findChild<QLabel*>(QStringLiteral("debugVariableName"))->text() == u"Y" && value->text() == u"2"
                                && QFontInfo(value->font()).fixedPitch());
            }
    EXPECT_TRUE(sawY);
    // A group opened by a click on its header stays open while the filter narrows it, after the
    // filter is cleared and after the next step's values came.
    ASSERT_GT(vars->topLevelItemCount(), 0);
    // Only the part before " (" is kept. The rest of the header is not compared, as it may change
    // when the filter shortens the list.
    const QString groupName = vars->topLevelItem(0)->text(0).section(QStringLiteral(" ("), 0, 0);
    // Found by name every time, since the tree may be filled anew after a filter or a refresh and
    // an item pointer from before would then be dead.
    const auto group = [&]() -> QTreeWidgetItem* {
        for (int g = 0; g < vars->topLevelItemCount(); ++g)
            if (vars->topLevelItem(g)->text(0).section(QStringLiteral(" ("), 0, 0) == groupName)
                return vars->topLevelItem(g);
        return nullptr;
    };
    auto* tabBar = d->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    for (int t = 0; t < tabBar->count(); ++t)
        if (tabBar->tabText(t) == u"Promenljive")
            QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(t).center());
    ASSERT_TRUE(waitFor([&] { return vars->isVisible(); }));
    settle();
    // The state at the start is read, not assumed: all the checks below ask whether the click's
    // result is kept, whichever way the group stood.
    const bool before = group()->isExpanded();
    QTest::mouseClick(vars->viewport(), Qt::LeftButton, {}, vars->visualItemRect(group()).center());
    ASSERT_EQ(group()->isExpanded(), !before);
    auto* filter = d->findChild<QLineEdit*>(QStringLiteral("debugVariableFilter"));
    QTest::keyClicks(filter, QStringLiteral("y"));
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(group()->isExpanded(), !before);
    filter->clear();
    EXPECT_EQ(group()->isExpanded(), !before);
    QPushButton* refresh = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == u"Osveži vrednosti")
            refresh = b;
    ASSERT_NE(refresh, nullptr);
    // The spy is set up before the click. The dialog is paused already, so the pause alone would
    // end the wait at once; the recorded signal shows that new values were drawn.
    QSignalSpy redrawn(d, &ZuvReportDebugDialog::changed);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return d->paused() && !redrawn.isEmpty(); }, 20000)) << d->status().toStdString();
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(group()->isExpanded(), !before);
    saveScreenshot(d, QStringLiteral("report_debugger_variables"));

    // The source stands in rows of 24, as in the editor; a click on a row's number sets that line's
    // breakpoint and a second click takes it away.
    auto* code = dynamic_cast<ZuvEditorCodeView*>(d->code());
    ASSERT_NE(code, nullptr);
    const auto rowTopOf = [code](int block) {
        return code->cursorRect(QTextCursor(code->document()->findBlockByNumber(block))).top();
    };
    // Measured on two neighbouring lines, so that any margin above the text drops out of the
    // difference.
    EXPECT_EQ(rowTopOf(2) - rowTopOf(1), ZuvEditorCodeView::kRowHeight);
    auto* gutter = d->findChild<QWidget*>(QStringLiteral("debugGutter"));
    ASSERT_NE(gutter, nullptr);
    // Block 3 is the fourth line. Half a row is added to its top so that the point lies in the
    // middle of the row and not on the border between two.
    const QPoint fourth(40, code->rowTop(3) + ZuvEditorCodeView::kRowHeight / 2);
    QTest::mouseClick(gutter, Qt::LeftButton, {}, fourth);
    ASSERT_TRUE(waitFor([&] { return d->paused() && editor->breakpoints() == QSet<int>{2, 3, 4}; }, 20000))
        << d->status().toStdString();
    QTest::mouseClick(gutter, Qt::LeftButton, {}, fourth);
    ASSERT_TRUE(waitFor([&] { return d->paused() && editor->breakpoints() == QSet<int>{2, 3}; }, 20000))
        << d->status().toStdString();

    // Esc stops the run; then line 1 is deleted in the debugger's copy and line 3 handed back.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !d->running(); }, 20000)) << d->status().toStdString();
    // The line is replaced only after the run has stopped. The change stays in the debugger's text
    // until the line is handed back to the editor.
    d->replaceLine(1, QStringLiteral("x := 5"));
    EXPECT_EQ(d->line(), 1);
    QTest::keyClick(d->code(), Qt::Key_Down);
    QTest::keyClick(d->code(), Qt::Key_Down);
    EXPECT_EQ(d->line(), 3);
    QTest::keyClick(d->code(), Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return !debugger() && editor->code()->hasFocus(); }, 10000))
        << (debugger() ? debugger()->status().toStdString() : "gone") << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 5\ny := x + 1\nz := y * 2\nw := z + 1\n"));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 2);
    // The change from the debugger is one undo step.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\ny := x + 1\nz := y * 2\nw := z + 1\n"));
    editor->close();
}

// One text grows over three saves, each to another scope. Since each save adds a line, the length
// of a file tells which of the saves wrote it.
TEST_F(ReportDebugger, TheMainOperatorSavesAProgramIntoEachScopeThroughTheQuestionAndDebugsIt)
{
    write(QStringLiteral("TRI71.CMD"), "x := 1\n");
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("TRI71.CMD"));
    // The shared save comes first, so its file must still hold two lines after the others. Had a
    // later save gone to the wrong place, that file would have grown.
    const struct
    {
        const char* scope;
        QString file;
        const char* typed;
    } scopes[] = {
        {"shared", QStringLiteral("TRI71.CMD"), "y := 2\n"},
        {"user", QStringLiteral("USER_") + session.userId + QStringLiteral("/TRI71.CMD"), "z := 3\n"},
        {"firm", QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/TRI71.CMD"), "w := 4\n"},
    };
    QByteArray text = "x := 1\n";
    for (const auto& c : scopes) {
        press(Qt::Key_End, Qt::ControlModifier);
        // The line break is cut off the typed text and made by the Enter that follows, so that the
        // result equals the table's text, which includes it.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed).trimmed());
        press(Qt::Key_Return);
        text += c.typed;
        saveInto(editor, c.scope);
        // Compared through string_view, because == between two char pointers would compare their
        // addresses and not their letters.
        if (c.scope == std::string_view("shared")) {
            // A shared program is for everyone: the central's MASTER password first.
            QLineEdit* field = nullptr;
            ASSERT_TRUE(waitFor([&] {
                ZuvDialogSurface* surface = ZuvDialogSurface::topmost(editor->window());
                field = surface ? surface->findChild<QLineEdit*>(QStringLiteral("masterPassword")) : nullptr;
                return field && field->hasFocus();
            }));
            QTest::keyClicks(field, masterPassword());
            press(Qt::Key_Return);
        }
        ASSERT_TRUE(waitFor([&] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << c.scope << ": " << editor->status()->text().toStdString();
        EXPECT_EQ(read(c.file), text) << c.scope;
        EXPECT_FALSE(editor->lines().dirty()) << c.scope;
        // The next round types into whatever has the focus, so the code view must have it back
        // after the scope question and, in the first round, the password question.
        ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); })) << c.scope;
    }
    EXPECT_EQ(read(QStringLiteral("TRI71.CMD")), QByteArray("x := 1\ny := 2\n")) << "each save went to its own scope";

    // A breakpoint on line 2 and F5: the debugger in its own frame stops there; Esc ends the run.
    press(Qt::Key_Home, Qt::ControlModifier);
    ZuvReportDebugDialog* d = runToTheNextLine();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->line(), 2);
    // The debugger stands in a frame of its own over the program window, which is what makes it
    // movable here.
    EXPECT_NE(frameOf(d), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !d->running(); }, 20000)) << d->status().toStdString();
    // Left hands its line back and closes it; the editor stands on that line again.
    QTest::keyClick(d->code(), Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return !debugger() && editor->code()->hasFocus(); }, 10000));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 1);
    editor->close();
}

// Opens the debugger without an editor, from a page of the desktop, so its result can be read
// directly from the task: the line handed back, or nothing when the window is closed.
TEST_F(ReportDebugger, FromADesktopWindowTheDebuggerIsAnInnerWindowThatHandsTheLineBackAsItCloses)
{
    write(QStringLiteral("KORAK72.CMD"), "x := 1\ny := x + 1\nz := y\n");
    ZuvDesktopConfig config;
    config.session = zuvDesktopSession(session);
    config.title = QStringLiteral("Demo firma d.o.o.");
    auto* desktop = new ZuvDesktopWorkspace(config, window.get());
    desktop->setGeometry(0, 0, 1200, 800);
    desktop->show();
    // A page with a plain input stands for the calling module. The debugger is opened from its
    // content and has to find the desktop from there.
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), [](QWidget* p) { return new QLineEdit(p); });
    QWidget* content = nullptr;
    ASSERT_TRUE(waitFor([&] { return (content = desktop->content(QStringLiteral("module:R"))) != nullptr; }));
    ZuvReportDebugOptions options;
    options.session = session;
    options.file = QStringLiteral("KORAK72.CMD");
    options.text = QString::fromUtf8(read(QStringLiteral("KORAK72.CMD")));
    // The revision is the digest of the same bytes that were read as the text, so the text and the
    // revision given to the run belong together.
    options.revision = zuvFileDigestRevision(read(QStringLiteral("KORAK72.CMD"))).toString();
    options.debug = true;
    options.command = QStringLiteral("into");
    options.channel = zuvReportsMenuChannel(window.get(), session);
    // The task runs on while the test works the window, and it yields the result only after that
    // window has closed.
    auto debugging = showZuvReportDebug(content, options);

    // A window of the desktop beside the caller's, stopped before the first line.
    QString id;
    ZuvReportDebugDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& each : desktop->windowIds())
            if (each.startsWith(u"report-debug:"))
                id = each;
        // The id is not known in advance, so the window is found by its prefix. Its content may be
        // the dialog itself or a widget around it, and both are tried.
        QWidget* page = id.isEmpty() ? nullptr : desktop->content(id);
        d = page ? qobject_cast<ZuvReportDebugDialog*>(page) : nullptr;
        if (page && !d)
            d = page->findChild<ZuvReportDebugDialog*>();
        return d && d->paused();
    }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    EXPECT_EQ(desktop->frame(id)->titleLabel()->text(), QStringLiteral("Debug izveštaja"));
    EXPECT_FALSE(d->isWindow()) << "inside the desktop, not a window of its own";
    EXPECT_EQ(d->line(), 1);
    // F10 to line 2, then Right hands that line back: the window closes with the editor's result.
    d->code()->setFocus();
    press(Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return d->paused() && d->line() == 2; }, 20000)) << d->status().toStdString();
    QTest::keyClick(d->code(), Qt::Key_Right);
    // Waits until the window has left the desktop before the result is taken, so that closing and
    // handing back are both shown.
    ASSERT_TRUE(waitFor([&] { return !desktop->windowIds().contains(id); }, 10000));
    const std::optional<QJsonObject> result = ZUV_WAIT(std::move(debugging));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value(QStringLiteral("action")).toString(), QStringLiteral("edit_line"));
    EXPECT_EQ(result->value(QStringLiteral("line")).toInt(), 2);
    // Closing the debugger must leave the caller's window where it was.
    EXPECT_TRUE(desktop->windowIds().contains(QStringLiteral("module:R")));

    // The next debugger has a window of its own; closing that window ends the run with no line.
    auto again = showZuvReportDebug(content, options);
    QString next;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& each : desktop->windowIds())
            if (each.startsWith(u"report-debug:"))
                next = each;
        return !next.isEmpty();
    }));
    EXPECT_NE(next, id);
    // Closing from the desktop's side takes another way than the arrow key: the task must still
    // end, and it ends with no value, so the caller has no line to jump to.
    ZUV_WAIT(desktop->requestClose(next));
    ASSERT_TRUE(waitFor([&] { return !desktop->windowIds().contains(next); }, 10000));
    EXPECT_FALSE(ZUV_WAIT(std::move(again)).has_value());
}

// A layout has no lines to step through here: F5 runs it to its end, and the result is judged as a
// PDF by a separate program.
TEST_F(ReportDebugger, ALayoutRunsToItsPdf)
{
    // The demo firm's order layout under a name of its own.
    write(QStringLiteral("PROBA71.FRP"), read(QStringLiteral("PORUDZB.FRP")));
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("PROBA71.FRP"));
    ASSERT_TRUE(editor->sectionMode());
    press(Qt::Key_F5);
    ZuvReportDebugDialog* d = nullptr;
    // Waits for the end of the run and not for a pause, since no breakpoint was set.
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && !d->running(); }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    EXPECT_EQ(d->status(), QStringLiteral("Obrada završena. PDF je spreman.")) << d->status().toStdString();
    EXPECT_TRUE(textsOf(d).contains(u"Izvršavanje izveštaja"));
    ASSERT_TRUE(d->hasPdf());
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("Rezultat_obrade.pdf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(d->pdf());
    // Closed before the check, so that all bytes are on the disk when the other process opens the
    // file.
    out.close();
    // execute() returns the program's exit code, and a negative number if it could not be started
    // or crashed, so only a completed check without findings gives 0.
    EXPECT_EQ(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--check"), out.fileName()}), 0);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !debugger(); }, 10000));
    // The editor was opened in the sections and is in the code view after the run, because a run
    // works on the source text and comes back to a line of it.
    EXPECT_FALSE(editor->sectionMode());
    editor->close();
}

// Goes the whole way of an operator: from the menu into the editor, through the debugger and its
// PDF, and back out by Esc to a menu that can be used again.
TEST_F(ReportDebugger, CtrlEnterOnAReportOfTheMenuOpensItInTheEditorWhoseDebugRunStepsToItsPdf)
{
    // Two simple lines to stop and step on, then a call of a layout, so one run both pauses in a
    // program and produces a document.
    write(QStringLiteral("KORAKM71.CMD"), "x := 1\ny := x + 1\nCALL_FRP('PORUDZB')\n");
    write(QStringLiteral("DOK_TST.MNU"), "TITLE=Test izve{taji\nPROMPT=Kartica partnera\nCALL=KARTICA.CMD\nPROMPT=Korak po korak\nCALL=KORAKM71.CMD\n");
    ZuvReportRequest request;
    request.title = QStringLiteral("Otpremnica 01/1");
    request.query = {{QStringLiteral("vrsta"), QStringLiteral("TST")}, {QStringLiteral("sifoj"), QStringLiteral("01")},
                     {QStringLiteral("broj"), QStringLiteral("1")}};
    request.menuPath = QStringLiteral("/rob/reports/document-menu");
    request.jobsPath = QStringLiteral("/rob/reports/document-jobs");
    auto shown = showZuvReports(window.get(), session, request);
    const auto menu = [this] { return window->findChild<ZuvReportsMenuDialog*>(); };
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading() && menu()->isAncestorOf(QApplication::focusWidget()); }))
        << (menu() ? menu()->errorText().toStdString() : "no menu");

    // Ctrl+Enter on the second report: its program in the editor, no run of it yet.
    press(Qt::Key_Down);
    press(Qt::Key_Return, Qt::ControlModifier);
    ZuvReportEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<ZuvReportEditorWindow*>();
        // More than two lines in the model shows that this program has arrived, since the window
        // is visible before its text is.
        return editor && editor->isVisible() && editor->code()->hasFocus() && editor->lines().lineCount() > 2;
    })) << (menu() ? menu()->errorText().toStdString() : "no menu");
    EXPECT_TRUE(editor->windowTitle().endsWith(u"KORAKM71.CMD", Qt::CaseInsensitive)) << editor->windowTitle().toStdString();
    // Ctrl+Enter opens the report for editing and must not start it, unlike a plain choice in the
    // menu.
    EXPECT_EQ(debugger(), nullptr);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);

    // F9 on line 2 and F5: the debugger stops there, F10 steps to line 3.
    ZuvReportDebugDialog* d = runToTheNextLine();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->line(), 2);
    EXPECT_TRUE(d->shownFile().endsWith(u"KORAKM71.CMD", Qt::CaseInsensitive)) << d->shownFile().toStdString();
    d->code()->setFocus();
    press(Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return d->paused() && d->line() == 3; }, 20000)) << d->status().toStdString();

    // F5 runs on into the layout, whose PDF the run shows; Esc closes it and the run goes on to the
    // program's end, where F5 ("Završi") lets it finish.
    press(Qt::Key_F5);
    ZuvPdfPage* preview = nullptr;
    // The page is there before its document is drawn, so the viewer has to be idle before its
    // pages and its error text mean anything.
    ASSERT_TRUE(waitFor([&] { return (preview = window->findChild<ZuvPdfPage*>()) && preview->viewer()->idle(); }, 30000))
        << d->status().toStdString();
    EXPECT_EQ(preview->title(), QStringLiteral("Pregled dokumenta"));
    ASSERT_TRUE(preview->viewer()->pageSizes().has_value());
    EXPECT_GE(preview->viewer()->pageSizes()->size(), 1);
    EXPECT_TRUE(preview->viewer()->loadError().isEmpty()) << preview->viewer()->loadError().toStdString();
    saveScreenshot(preview->window(), QStringLiteral("report_debugger_menu_run_pdf"));
    // The page may be destroyed as it closes. The guarded pointer lets the wait below ask for its
    // visibility without touching a dead object.
    const QPointer<ZuvPdfPage> shownPreview(preview);
    preview->viewer()->setFocus();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !shownPreview || !shownPreview->isVisible(); }, 10000));
    const QString end = QStringLiteral("Kraj obrade — možete još pregledati promenljive. Pritisnite Završi.");
    // Two ends are accepted: the run may stop once more at the program's end for a last look at
    // the variables, or be over already. What follows acts only on the first.
    ASSERT_TRUE(waitFor([&] { return (d->paused() && d->status() == end) || !d->running(); }, 30000)) << d->status().toStdString();
    if (d->running()) {
        d->code()->setFocus();
        press(Qt::Key_F5);
    }
    ASSERT_TRUE(waitFor([&] { return !d->running(); }, 30000)) << d->status().toStdString();
    // Either wording may close the run; the preview shown during the run has already proved the
    // document itself.
    EXPECT_TRUE(d->status().startsWith(u"Obrada završena") || d->status() == u"Obrada je završena bez PDF izlaza.")
        << d->status().toStdString();

    // Esc closes the debugger, then the unchanged editor; the menu is there again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !debugger() && editor->code()->hasFocus(); }, 10000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !window->findChild<ZuvReportEditorWindow*>(); }));
    // The menu is back, not waiting for the editor any more, and has the keyboard.
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading() && menu()->isAncestorOf(QApplication::focusWidget()); }))
        << (menu() ? menu()->errorText().toStdString() : "no menu");
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// The menu of a line depends on what stands at the caret: a known function adds its help, and a
// line that calls a file adds an entry to show that file.
TEST_F(ReportEditorWindow, TheLineMenuOffersTheCommandsHelpAndShowsTheCalledFile)
{
    write(QStringLiteral("POMOC71.CMD"), "n := Len(aStavke)\nRunCMD('KARTICA')\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("POMOC71.CMD"));
    // The caret inside "Len".
    press(Qt::Key_Home);
    // Six steps from the line's start put the caret between "L" and "e", inside the word: "n := "
    // takes five positions.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Right);
    QMenu* menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            entries.append(action->text());
    // The command is shown in upper case although the program writes it "Len", so the word at the
    // caret is matched without regard to case.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Help: LEN")}));
    // Every entry stands 30 high in the menu as shown.
    ASSERT_TRUE(waitFor([menu] { return menu->isVisible(); }));
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            EXPECT_EQ(menu->actionGeometry(action).height(), 30) << action->text().toStdString();
    // The help is the fourth entry but takes three steps, because "Delete" is off without a
    // selection and is stepped over.
    choose(menu, 3);
    ZuvConfirmDialog* help = nullptr;
    ASSERT_TRUE(waitFor([&] { return !questionsOver(window.get()).isEmpty() && (help = questionsOver(window.get()).first()); }));
    EXPECT_EQ(help->objectName(), QStringLiteral("commandHelpDialog"));
    EXPECT_TRUE(textsOf(help).contains(u"Help: LEN"));
    // The help shows how the command is called, which cannot be had from the program's line alone.
    EXPECT_TRUE(textsOf(help).contains(u"Len(cTekstIliNiz)"));
    EXPECT_TRUE(textsOf(help).contains(u"Primer"));
    click(buttonNamed(help, QStringLiteral("Zatvori")));
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).isEmpty(); }));

    // The second line calls KARTICA: "Prikaži KARTICA.CMD" opens it beside this file.
    editor->goToLine(2);
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    QAction* show = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == u"Prikaži KARTICA.CMD")
            show = action;
        // The divider before it is 8 high.
        if (action->isSeparator())
            EXPECT_EQ(menu->actionGeometry(action).height(), 8);
    }
    ASSERT_TRUE(show);
    EXPECT_EQ(menu->actionGeometry(show).height(), 30);
    saveScreenshot(menu, QStringLiteral("report_editor_line_menu"));
    // Marked directly instead of by counted steps, so a change among the entries above it does not
    // matter here.
    menu->setActiveAction(show);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"openOtherName"; }));
    // The entry does not open the file at once. It fills the name into the same dialog that
    // "Otvori…" uses, where it can still be changed, and Enter confirms it.
    EXPECT_EQ(static_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("KARTICA.CMD"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return !editor->busy() && editor->code()->toPlainText().contains(u"SETPARAM_I"); }))
        << editor->status()->text().toStdString();
    // The called file is added beside the first one, which stays open.
    EXPECT_EQ(editor->openFileNames().size(), 2);
    editor->close();
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// A closed browser may remain a child of the window until it is destroyed, so only a visible one
// counts. The callers use the null result to wait for its appearance and also for its end.
ZuvAreaBrowser* shownBrowser(const QWidget* over)
{
    for (ZuvAreaBrowser* b : over->findChildren<ZuvAreaBrowser*>())
        if (b->isVisible())
            return b;
    return nullptr;
}

// The program builds 150 records itself, so the counts do not depend on other data. With pages of
// 100 this gives a second page, and both exports have to cover more than the page on the screen.
TEST_F(ReportDebugger, XBrowseOfARunPagesItsWorkAreaAndExportsItToExcelAndPdf)
{
    // A work area of its own, longer than a page: a run of no document gets no document items.
    write(QStringLiteral("PREGLED71.CMD"), "DBF_OPEN {'pregled71.dbf', .T., {{'SIFRA','C',6,0}, {'NAZIV','C',30,0}}}\n"
                                           "FOR i := 1 TO 150\n"
                                           "  DBF_ADDREC {{'SIFRA', STRZERO(i, 6)}, {'NAZIV', 'Stavka ' + STR(i, 3)}}\n"
                                           "NEXT\n"
                                           "DBGOTOP()\n"
                                           "XBROWSE('Stavke dokumenta')\n");
    QTemporaryDir dir;
    (new ZuvServices(window.get()))->provide(ZuvExportSaveServices{[&dir](QWidget*, const QString&, bool xlsx) {
        // Takes the place of the dialog for choosing a file and answers with a path in the
        // temporary folder. The folder is captured by reference and so has to outlive the exports.
        return dir.filePath(xlsx ? QStringLiteral("stavke.xlsx") : QStringLiteral("stavke.pdf"));
    }});
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("PREGLED71.CMD"));
    press(Qt::Key_F5);
    ZuvAreaBrowser* browser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (browser = shownBrowser(window.get())) && !browser->busy() && browser->hasFocus(); }, 30000))
        << (debugger() ? debugger()->status().toStdString() : "");
    // Records are counted from 1 and the offset of a page from 0, so the first record of the first
    // page is 1 at offset 0.
    EXPECT_EQ(browser->current(), 1);
    EXPECT_EQ(browser->offset(), 0);
    const qint64 total = browser->total();
    // More than one page is a condition for the jump below: with 100 records or fewer the last one
    // would be on the first page already.
    ASSERT_GT(total, 100);
    EXPECT_EQ(browser->table()->horizontalHeaderItem(0)->text(), QStringLiteral("RecNo"));
    EXPECT_TRUE(textsOf(browser).contains(u"Stavke dokumenta — samo pregled"));
    EXPECT_TRUE(textsOf(browser).contains(QStringLiteral("Red: 1 / %1 • RecNo pre pregleda: 1").arg(total)));
    EXPECT_TRUE(textsOf(browser).contains(u"Redovi 1–100")) << textsOf(browser).toStdString();
    saveScreenshot(browser->window(), QStringLiteral("report_work_area_browser"));
    // Ctrl+PgDn: the last record, on the page the job answers next.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !browser->busy() && browser->current() == total; }, 20000)) << browser->error().toStdString();
    // The offset is the start of the page that holds the last record. For 150 records it is (149 /
    // 100) * 100 = 100; taking total itself would give an empty page whenever the count is an
    // exact multiple of 100.
    EXPECT_EQ(browser->offset(), ((total - 1) / 100) * 100);
    press(Qt::Key_Down);
    // There is no record after the last one, so Down leaves the position where it is.
    EXPECT_EQ(browser->current(), total);

    // All records to Excel and to PDF.
    for (bool xlsx : {true, false}) {
        browser->exportAll(xlsx);
        ASSERT_TRUE(waitFor([&] { return !browser->busy(); }, 30000));
        EXPECT_TRUE(browser->error().isEmpty()) << browser->error().toStdString();
    }
    QProcess python;
    python.start(test::systemPython(), {QStringLiteral("-c"), QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                                                                  "print(ws.max_row, ws.cell(1,1).value)"),
                                              dir.filePath(QStringLiteral("stavke.xlsx"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    // One row more than there are records, because the first row holds the headings: 150 records
    // give 151 rows, starting with RecNo.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("%1 RecNo").arg(total + 1));
    EXPECT_EQ(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir.filePath(QStringLiteral("stavke.pdf"))}), 0);

    // Esc closes the browser and lets the run end.
    press(Qt::Key_Escape);
    ZuvReportDebugDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && !d->running(); }, 30000));
    EXPECT_EQ(d->status(), QStringLiteral("Obrada je završena bez PDF izlaza.")) << d->status().toStdString();
    // Called through QDialog, where reject() is public. It is virtual, so the debugger's own
    // handling still runs if it has one.
    static_cast<QDialog*>(d)->reject();
    editor->close();
}

// Looks into a work area while the run stands still. Opening and closing the browser must not move
// the run from its line.
TEST_F(ReportDebugger, AWorkAreaOfThePausedRunOpensFromTheCallsTab)
{
    write(QStringLiteral("OBLAST71.CMD"), "x := 1\ny := 2\n");
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = debugStepByStep(QStringLiteral("OBLAST71.CMD"), &editor);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->line(), 1);
    auto* calls = d->findChild<QListWidget*>(QStringLiteral("debugCalls"));
    QListWidgetItem* area = firstAreaRow(calls);
    ASSERT_TRUE(area);
    // The signal is emitted directly, so the row need not be visible on the tab that happens to be
    // in front.
    emit calls->itemClicked(area);
    ZuvAreaBrowser* browser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (browser = shownBrowser(window.get())) && !browser->busy() && browser->total() > 0; }, 30000))
        << (browser ? browser->error().toStdString() : "");
    EXPECT_EQ(browser->table()->horizontalHeaderItem(0)->text(), QStringLiteral("RecNo"));
    press(Qt::Key_Escape);
    // The browser has to be gone before the run is continued, since it holds the keyboard and
    // would get the F5.
    ASSERT_TRUE(waitFor([&] { return !shownBrowser(window.get()); }));
    // Still paused at line 1; F5 runs to the end.
    ASSERT_TRUE(waitFor([&] { return d->paused(); }, 20000));
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// The shown tool-strip and bottom buttons of the editor, by their texts.
QStringList shownButtons(const ZuvReportEditorWindow* editor)
{
    // Buttons of another window over the editor are left out by comparing windows, and icon-only
    // ones by their empty text. " (off)" is added to disabled ones, so a single string tells
    // presence and state.
    QStringList texts;
    for (const QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->isVisible() && !b->text().isEmpty() && b->window() == editor->window())
            texts.append(b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return texts;
}

// The three file kinds differ in what can be done with them, and the strip shows exactly that: a
// plain text can only be edited, a menu has sections and options, a layout has sections and can be
// run.
TEST_F(ReportDebugger, TheToolStripOffersWhatTheFileKindAllows)
{
    write(QStringLiteral("TEKST71.IZV"), "Neki tekst\n");
    write(QStringLiteral("MENI72.MNU"), "PROMPT=A\nCALL=A.CMD\n");
    write(QStringLiteral("RASPORED71.FRP"), read(QStringLiteral("PORUDZB.FRP")));
    struct Case
    {
        const char* file;
        QStringList present;
        QStringList absent;
    };
    // Texts in the first list must match exactly, including "(off)": "Undo (off)" holds because
    // nothing has been typed yet. The second list is matched by the beginning, so a button that is
    // shown but disabled also counts as present and fails the case.
    const Case cases[] = {
        {"TEKST71.IZV", {"Undo (off)", "Zatvori fajl", "Zapamti (Ctrl+S)"}, {"Pokreni (F5)", "Debug", "Sekcije", "Dodaj opciju", "Dodaj sekciju"}},
        {"MENI72.MNU", {"Sekcije", "Izvorni kod", "Dodaj opciju"}, {"Pokreni (F5)", "Debug", "Dodaj sekciju"}},
        {"RASPORED71.FRP", {"Pokreni (F5)", "Debug", "Sekcije", "Izvorni kod", "Dodaj sekciju"}, {"Dodaj opciju"}},
    };
    for (const Case& c : cases) {
        ZuvReportEditorWindow* editor = openWithDocument(QString::fromLatin1(c.file));
        ASSERT_TRUE(waitFor([editor] { return !editor->busy(); }));
        settle();
        const QStringList shown = shownButtons(editor);
        for (const QString& p : c.present)
            EXPECT_TRUE(shown.contains(p)) << c.file << ": " << p.toStdString() << " in " << shown.join(u'|').toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [&a](const QString& s) { return s.startsWith(a); }))
                << c.file << ": " << a.toStdString();
        EXPECT_TRUE(textsOf(editor).contains(u"utf-8 • Izmena definicije")) << c.file;
        EXPECT_FALSE(editor->findChild<ZuvBusyIndicator*>()->isVisible()) << "idle";
        EXPECT_TRUE(editor->status()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        if (QString::fromLatin1(c.file).endsWith(u".FRP")) {
            // The strip's run, debug and undo carry the set's play, debugging and undo icons, as
            // painted; the header row with its code mark stands above the menu bar.
            const std::pair<const char*, ZuvIcon> icons[] = {
                {"Pokreni (F5)", ZuvIcon::Play}, {"Debug", ZuvIcon::BugReport}, {"Undo", ZuvIcon::Undo}};
            for (const auto& [text, glyph] : icons) {
                QPushButton* b = buttonNamed(editor, QString::fromUtf8(text));
                ASSERT_NE(b, nullptr) << text;
                EXPECT_TRUE(test::showsIcon(b, glyph)) << text;
                EXPECT_TRUE(test::paintsItsIcon(b)) << text;
            }
            auto* menuBar = editor->findChild<QMenuBar*>();
            auto* heading = editor->findChild<QLabel*>(QStringLiteral("editorHeading"));
            ASSERT_TRUE(menuBar && heading);
            // The heading's lower edge is compared with the menu bar's upper edge, both in the
            // editor's coordinates, as the two are not siblings for certain.
            EXPECT_LT(heading->mapTo(editor, QPoint(0, heading->height())).y(), menuBar->mapTo(editor, QPoint(0, 0)).y())
                << "the header row above the menu bar";
            EXPECT_LT(menuBar->mapTo(editor, QPoint(0, menuBar->height())).y(),
                      buttonNamed(editor, QStringLiteral("Debug"))->mapTo(editor, QPoint(0, 0)).y())
                << "the menu bar above the tool strip";
            // "Dodaj sekciju" shows the set's one arrow after its label, the style drawing none beside it.
            QPushButton* band = buttonNamed(editor, QStringLiteral("Dodaj sekciju"));
            ASSERT_NE(band, nullptr);
            EXPECT_TRUE(test::showsIcon(band, ZuvIcon::ArrowDropDown));
            EXPECT_TRUE(test::paintsItsIcon(band));
            // The painted width may be at most the text, one icon and 8 pixels. A second arrow
            // drawn by the style would go beyond that.
            EXPECT_LE(test::inkSpan(band), band->fontMetrics().horizontalAdvance(band->text()) + band->iconSize().width() + 8)
                << "a second arrow beside the label's";
            test::saveScreenshot(editor, QStringLiteral("report_editor_frp_strip"));
            // The strip wraps its chips into more lines where it is narrow.
            QLayout* strip = buttonNamed(editor, QStringLiteral("Sekcije"))->parentWidget()->layout();
            EXPECT_GT(strip->heightForWidth(250), strip->heightForWidth(1200));
            // "BODY" of "Dodaj sekciju": the code view with the band as the last lines.
            ASSERT_TRUE(editor->sectionMode());
            auto* add = buttonNamed(editor, QStringLiteral("Dodaj sekciju"));
            ASSERT_TRUE(add && add->menu());
            // The entry is triggered without opening the menu, which would wait for input and hold
            // up the test.
            for (QAction* action : add->menu()->actions())
                if (action->text() == u"BODY")
                    action->trigger();
            // A band is added to the source text, so the editor leaves the sections to show the
            // new lines at the end.
            EXPECT_FALSE(editor->sectionMode());
            EXPECT_TRUE(editor->lines().text().endsWith(u"\nBODY\nColumns={'Kolona'}\nFields={'POLJE'}\n"))
                << editor->lines().text().right(80).toStdString();
            press(Qt::Key_Z, Qt::ControlModifier);
            // The template of several lines goes with a single undo, and the text is again exactly
            // the layout it was copied from.
            EXPECT_EQ(editor->lines().text(), QString::fromUtf8(read(QStringLiteral("PORUDZB.FRP"))));
        }
        editor->close();
        // Each round waits until its window is gone, so that the next file's buttons are not
        // looked for while the last editor is still on the screen.
        ASSERT_TRUE(waitFor([editor = QPointer<ZuvReportEditorWindow>(editor)] { return !editor || !editor->isVisible(); }));
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// A call can name a line of the menu to start at. The test then checks that looking at an option's
// parameters and leaving them alone does not count as a change.
TEST_F(ReportEditorWindow, TheMenuLineOpensItsOptionAndTwoQuickPressesOnParametersOpenTheirEditor)
{
    write(QStringLiteral("LINIJA71.ICH"), "TITLE=Izbor\nFAJL=A.CMD\nOPIS=Prva\nFAJL=B.CMD\nOPIS=Druga\nPARAM={'D2'}\n");
    ZuvReportEditorCall call;
    call.initialMenuLine = 4;
    ZuvReportEditorWindow* editor = open(QStringLiteral("LINIJA71.ICH"), call);
    ZuvReportSectionView* view = editor->sectionView();
    ASSERT_TRUE(editor->sectionMode());
    EXPECT_EQ(view->selectedSection(), 2);
    EXPECT_EQ(view->expandedSection(), 2);
    EXPECT_TRUE(view->hasFocus());

    // Two presses on the parameter field in a row open the parameter editor; Esc closes it unchanged.
    QPlainTextEdit* param = view->fieldEditor(fieldStart(editor, 2, QStringLiteral("PARAM")));
    ASSERT_TRUE(param);
    ASSERT_TRUE(waitFor([param] { return param->isVisible(); }));
    // Two separate clicks in quick succession, not one double-click event; the field itself has to
    // recognise them as a pair.
    QTest::mouseClick(param->viewport(), Qt::LeftButton);
    QTest::mouseClick(param->viewport(), Qt::LeftButton);
    ZuvReportParameterEditor* parameters = nullptr;
    ASSERT_TRUE(waitFor([&] { return (parameters = window->findChild<ZuvReportParameterEditor*>()) && parameters->loaded(); }));
    EXPECT_EQ(parameters->items().size(), 1);
    click(buttonNamed(parameters, QStringLiteral("Odustani")));
    ASSERT_TRUE(waitFor([&] { return !window->findChild<ZuvReportParameterEditor*>(); }));
    EXPECT_EQ(param->toPlainText(), QStringLiteral("{'D2'}"));
    // Neither the field's text nor the title may change when the parameter editor is left without
    // accepting; the window can then be closed without a question.
    EXPECT_FALSE(editor->windowTitle().endsWith(u" *"));
    editor->close();
}

} // namespace
} // namespace zuv

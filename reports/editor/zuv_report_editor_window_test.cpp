// The report editor by keys, offscreen, against the real zuv_server's editor routes.

#include "ui/desktop/zuv_parent_dialog.h"
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/editor/zuv_code_colours.h"

#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

template<typename Predicate>
bool waitFor(Predicate done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The shown questions over a widget.
QList<ZuvConfirmDialog*> questionsOver(const QWidget* widget)
{
    QList<ZuvConfirmDialog*> shown;
    for (ZuvConfirmDialog* d : widget->findChildren<ZuvConfirmDialog*>())
        if (d->isVisible())
            shown.append(d);
    return shown;
}

QString textsOf(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts.append(label->text());
    return texts.join(u'\n');
}

class ReportEditorWindow : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        DesktopServerTest::SetUp();
        apl = QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        session.token = desktop.token;
        session.workServerUrl = desktop.workServerUrl;
        session.storedFirmId = desktop.firmId;
        session.posGod = desktop.posGod;
        session.userId = desktop.userId;
        session.operId = QStringLiteral("00");
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(apl + u'/' + name).absolutePath());
        QFile f(apl + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name)
    {
        QFile f(apl + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    ZuvReportEditorWindow* open(const QString& file, ZuvReportsMenuHooks::EditorCall call = {})
    {
        call.file = file;
        auto* editor = new ZuvReportEditorWindow(window.get(), session, call, zuvServerReportChannel());
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->open();
        bool loaded = false;
        QObject::connect(editor, &ZuvReportEditorWindow::loaded, [&loaded] { loaded = true; });
        editor->load();
        EXPECT_TRUE(waitFor([&] { return loaded; }));
        EXPECT_TRUE(editor->status()->text().isEmpty()) << editor->status()->text().toStdString();
        EXPECT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); })) << editor->status()->text().toStdString();
        return editor;
    }

    QString apl;
    AppSession session;
};

TEST_F(ReportEditorWindow, TypedLinesAreCheckedWithF7AndSavedToTheFirmScope)
{
    const QString firm = QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/UREDI71.CMD");
    write(QStringLiteral("UREDI71.CMD"), "x := 1\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("UREDI71.CMD"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Editor: UREDI71.CMD"));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\n"));

    // "IF x" and Enter: the next line indented, the block left open.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("IF x > 0"));
    press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y := 2"));
    EXPECT_EQ(editor->lines().text(), QStringLiteral("x := 1\nIF x > 0\n   y := 2\n"));
    EXPECT_EQ(editor->code()->toPlainText(), editor->lines().text());
    // The keyword is coloured as the view shows it.
    ASSERT_TRUE(waitFor([editor] {
        const QList<QTextLayout::FormatRange> ranges = editor->code()->document()->findBlockByNumber(1).layout()->formats();
        return !ranges.isEmpty() && ranges.first().start == 0 && ranges.first().length == 2
               && ranges.first().format.foreground().color() == zuvCodeColour(ZuvCodeToken::Keyword, false);
    }));
    saveScreenshot(editor, QStringLiteral("report_editor_code_view"));

    press(Qt::Key_F7);
    ASSERT_TRUE(waitFor([editor] { return editor->issues()->count() > 0 && editor->issues()->hasFocus(); }));
    EXPECT_EQ(editor->issues()->item(0)->text(), QStringLiteral("Red 2: IF nije zatvoren"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 1);

    // A save with the block open is refused with the server's message, nothing written.
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return !editor->status()->text().isEmpty(); }));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Ispravite označene sintaksne greške pre čuvanja"));
    EXPECT_EQ(read(firm), QByteArray("(none)"));

    // Ctrl+G to the last line, close the block, F7 finds nothing, Ctrl+S saves the firm's copy.
    press(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"goToLine"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 3);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ENDIF"));
    press(Qt::Key_F7);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"Nema sintaksnih grešaka"; }));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(firm), QByteArray("x := 1\nIF x > 0\n   y := 2\nENDIF"));
    EXPECT_EQ(read(QStringLiteral("UREDI71.CMD")), QByteArray("x := 1\n"));
    EXPECT_FALSE(editor->lines().dirty());

    // Changed behind the editor's back: the next save is refused, the text stays in the editor.
    write(firm, "z := 9\n");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" "));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().contains(u"Ponovo ga učitajte"); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(firm), QByteArray("z := 9\n"));
    EXPECT_TRUE(editor->lines().dirty());

    // Undo by keys goes back over the typed space.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("x := 1\nIF x > 0\n   y := 2\nENDIF"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([editor] { return !editor->isVisible(); }));
}

TEST_F(ReportEditorWindow, ReplaceAllIsOneUndoAndTheMenuHookIsInstalled)
{
    write(QStringLiteral("ZAMENA71.CMD"), "a := 1\nb := a\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAMENA71.CMD"));
    press(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"findText"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
    press(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cc"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("cc := 1\nb := cc\n"));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("Zamenjeno: 2"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("a := 1\nb := a\n"));
    EXPECT_TRUE(bool(zuvReportsMenuHooks().reportEditor));
    editor->close();
}

TEST_F(ReportEditorWindow, TheNumberingProgramStartsFromItsTemplateAndIsSavedForTheOperator)
{
    ZuvReportsMenuHooks::EditorCall call;
    call.fixedScope = QStringLiteral("user");
    call.serverSource = true;
    call.initialTextWhenEmpty = QStringLiteral("PARAM __cBD__\nRETURN {}\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("BROJ71.CMD"), call);
    EXPECT_EQ(editor->code()->toPlainText(), call.initialTextWhenEmpty);
    EXPECT_TRUE(editor->lines().dirty());
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(QStringLiteral("USER_") + ZuvServerProcess::demoUserId() + QStringLiteral("/BROJ71.CMD")), call.initialTextWhenEmpty.toUtf8());
    EXPECT_EQ(read(QStringLiteral("BROJ71.CMD")), QByteArray("(none)"));
    editor->close();
}

TEST_F(ReportEditorWindow, ASharedProgramIsSavedAfterTheMasterPasswordAndTheGrantIsKept)
{
    QFile demo(server->dataDir() + QStringLiteral("/DEMO.txt"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString password = QRegularExpression(QStringLiteral("MASTER lozinka centrale \\(izmena zajedničkih izveštaja\\): (\\S+)"))
                                 .match(QString::fromUtf8(demo.readAll()))
                                 .captured(1);
    ASSERT_FALSE(password.isEmpty());
    ZuvReportsMenuHooks::EditorCall call;
    call.fixedScope = QStringLiteral("shared");
    call.serverSource = true;
    call.initialTextWhenEmpty = QStringLiteral("x := 1\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAJED71.CMD"), call);
    const auto passwordField = [editor]() -> QLineEdit* {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(editor);
        QLineEdit* field = surface ? surface->findChild<QLineEdit*>(QStringLiteral("masterPassword")) : nullptr;
        return field && field->isVisible() ? field : nullptr;
    };
    const auto dialogTexts = [editor] {
        QStringList texts;
        if (ZuvDialogSurface* surface = ZuvDialogSurface::topmost(editor))
            for (QLabel* label : surface->findChildren<QLabel*>())
                texts.append(label->text());
        return texts.join(u'\n');
    };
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
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"Snimanje nije potvrđeno. Tekst ostaje u editoru."; }))
        << editor->status()->text().toStdString();
    EXPECT_TRUE(editor->lines().dirty());
    // A wrong password: the server's words, asked again at the next save.
    press(Qt::Key_S, Qt::ControlModifier);
    askedAndTyped(QStringLiteral("pogresna"));
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text() == u"MASTER lozinka nije ispravna."; })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(QStringLiteral("ZAJED71.CMD")), QByteArray("(none)"));
    press(Qt::Key_S, Qt::ControlModifier);
    askedAndTyped(password);
    ASSERT_TRUE(waitFor([editor] { return editor->status()->text().startsWith(u"Sačuvano: "); })) << editor->status()->text().toStdString();
    EXPECT_EQ(read(QStringLiteral("ZAJED71.CMD")), QByteArray("x := 1\n"));
    // The grant goes with the next save: no second question.
    QTest::keyClicks(editor->code(), QStringLiteral("y"));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([editor] { return !editor->lines().dirty(); })) << editor->status()->text().toStdString();
    EXPECT_FALSE(passwordField());
    editor->close();
}

TEST_F(ReportEditorWindow, ClosingWithUnsavedChangesAsksOnceAndNeKeepsTheText)
{
    write(QStringLiteral("ZATVORI71.CMD"), "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("ZATVORI71.CMD"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    ASSERT_TRUE(editor->lines().dirty());
    const QString typed = editor->code()->toPlainText();

    // Esc in the code and closing the window: each asks once; "Ne" (Enter on its first focus) and
    // Esc in the question leave the editor open with its text, and nothing asks again by itself.
    const std::function<void()> attempts[] = {[] { press(Qt::Key_Escape); }, [&editor] { editor->close(); }};
    for (const auto& attempt : attempts) {
        for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            attempt();
            ASSERT_TRUE(waitFor([&] { return questionsOver(editor).size() == 1; }));
            ZuvConfirmDialog* question = questionsOver(editor).first();
            EXPECT_TRUE(textsOf(question).contains(u"Nesačuvane izmene"));
            EXPECT_TRUE(textsOf(question).contains(u"Zatvoriti ZATVORI71.CMD bez čuvanja izmena?")) << textsOf(question).toStdString();
            ASSERT_TRUE(waitFor([question] { return question->isAncestorOf(QApplication::focusWidget()); }));
            // A second attempt while the question is open asks nothing more.
            editor->close();
            settle();
            EXPECT_EQ(questionsOver(editor).size(), 1);
            QTest::keyClick(QApplication::focusWidget(), answer);
            ASSERT_TRUE(waitFor([&] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
            settle();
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
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
    EXPECT_EQ(read(QStringLiteral("ZATVORI71.CMD")), QByteArray("x := 1\n"));
}

TEST_F(ReportEditorWindow, UrediDefinicijuInTheReportsMenuOpensTheEditorOnTheMenuFile)
{
    // Two entries: a menu of one runs it at once.
    write(QStringLiteral("DOK_TST.MNU"), "TITLE=Test izve{taji\nPROMPT=Porud`bina robe\nCALL=PORUDZB.FRP\nPROMPT=Kartica partnera\nCALL=KARTICA.CMD\n");
    const auto channel = zuvReportsMenuHooks().channel;
    zuvReportsMenuHooks().channel = [](const AppSession&) { return zuvServerReportChannel(); };
    ZuvReportRequest request;
    request.title = QStringLiteral("Otpremnica 01/123");
    request.query = {{QStringLiteral("vrsta"), QStringLiteral("TST")}, {QStringLiteral("sifoj"), QStringLiteral("01")},
                     {QStringLiteral("broj"), QStringLiteral("123")}};
    request.menuPath = QStringLiteral("/rob/reports/document-menu");
    request.jobsPath = QStringLiteral("/rob/reports/document-jobs");
    auto shown = showZuvReports(window.get(), session, request);
    const auto menu = [this] { return window->findChild<ZuvReportsMenuDialog*>(); };
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading() && menu()->isAncestorOf(QApplication::focusWidget()); }))
        << (menu() ? menu()->errorText().toStdString() : "no menu") << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Ctrl held shows the expanded view with the editor's button.
    const auto ctrl = [](bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, down ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        settle();
    };
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return menu()->button(QStringLiteral("Uredi definiciju")) != nullptr; }));
    click(menu()->button(QStringLiteral("Uredi definiciju")), Qt::ControlModifier);
    ZuvReportEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<ZuvReportEditorWindow*>();
        return editor && editor->isVisible() && editor->code()->hasFocus() && editor->lines().lineCount() > 1;
    }));
    EXPECT_TRUE(editor->windowTitle().startsWith(u"Editor: "));
    EXPECT_TRUE(editor->windowTitle().endsWith(u"DOK_TST.MNU", Qt::CaseInsensitive)) << editor->windowTitle().toStdString();
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("TITLE=Test izve{taji\nPROMPT=Porud`bina robe\nCALL=PORUDZB.FRP\nPROMPT=Kartica partnera\nCALL=KARTICA.CMD\n"));

    // Unchanged, Esc closes it without a question; the menu is there again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !window->findChild<ZuvReportEditorWindow*>(); }));
    EXPECT_TRUE(questionsOver(window.get()).isEmpty());
    ASSERT_TRUE(waitFor([&] { return menu() && !menu()->loading(); }));
    menu()->window()->activateWindow();
    menu()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    zuvReportsMenuHooks().channel = channel;
}

// The line menu by the keyboard's menu key at the caret; answers the shown menu.
QMenu* lineMenu(ZuvReportEditorWindow* editor)
{
    const QPoint at = editor->code()->cursorRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, editor->code()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->code()->viewport(), &event);
    QMenu* menu = nullptr;
    waitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// Chooses an enabled entry by Down and Enter.
void choose(QMenu* menu, int downs)
{
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
}

TEST_F(ReportEditorWindow, TheLineMenuCopiesPastesAndDeletesTheLinesSelection)
{
    write(QStringLiteral("MENI71.CMD"), "abc := 1\ndef := 2\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("MENI71.CMD"));
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right, Qt::ShiftModifier);
    QMenu* menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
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
    choose(menu, 2);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\nabc := 2\n"));

    // Without a selection "Delete" is off; with one it empties it, the line stays.
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().at(2)->isEnabled());
    menu->close();
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    editor->code()->setFocus();
    press(Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right, Qt::ShiftModifier);
    menu = lineMenu(editor);
    ASSERT_NE(menu, nullptr);
    choose(menu, 3);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\n := 2\n"));
    EXPECT_EQ(editor->lines().text(), editor->code()->toPlainText());

    // One undo takes the deletion back.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("abc := 1\nabc := 2\n"));
}

} // namespace
} // namespace zuv

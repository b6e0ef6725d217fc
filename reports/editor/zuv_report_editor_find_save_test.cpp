// The report editor's find and replace, go-to-line, the folder question of a save and the busy
// flag, by keys against the real zuv_server.

#include "reports/editor/zuv_report_editor_test_support.h"
#include "testing/zuv_reply_gate.h"

#include <QCheckBox>

namespace zuv {
namespace {

using namespace zuv::test;

// A suite of its own over the shared fixture: a test suite keeps one fixture class.
using ReportEditorFindSave = ReportEditorWindow;

TEST_F(ReportEditorFindSave, ReplaceAllIsOneUndoAndTheMenuHookIsInstalled)
{
    write(QStringLiteral("ZAMENA71.CMD"), "a := 1\nb := a\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAMENA71.CMD"));
    press(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"findText"; }));
    ZuvConfirmDialog* dialog = questionsOver(editor).value(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(textsOf(dialog).contains(u"Pronađi i zameni"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("replaceText"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cc"));
    auto* all = dialog->findChild<QPushButton*>(QStringLiteral("findReplaceAll"));
    all->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([dialog] { return textsOf(dialog).contains(u"Zamenjeno na 2 mesta."); })) << textsOf(dialog).toStdString();
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("cc := 1\nb := cc\n"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("a := 1\nb := a\n"));
    EXPECT_TRUE(bool(zuvReportEditorServices().open)) << "the program gives it to its windows";
    editor->close();
}

// Find and replace go by the same letter-case choice: "if" finds "IF" and its replacing replaces
// it; "Zameni / dalje" replaces the hit it stands on and moves on; the query stays for the next
// opening; with the case choice off a word in other letters is not found.
TEST_F(ReportEditorFindSave, FindAndReplaceFollowOneLetterCaseChoiceAndKeepTheQuery)
{
    write(QStringLiteral("NADJI71.CMD"), "IF x > 0\n   y := 1\nENDIF\nif z\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("NADJI71.CMD"));
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"findText"; }));
    ZuvConfirmDialog* dialog = questionsOver(editor).value(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("findIgnoreCase"))->isChecked());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("findReplaceAll")), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("if"));
    press(Qt::Key_Return); // "Pronađi sledeće"
    ASSERT_TRUE(waitFor([editor] { return editor->code()->textCursor().selectedText() == u"IF"; }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 0);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return editor->code()->textCursor().blockNumber() == 2; })); // ENDIF
    EXPECT_TRUE(QApplication::focusWidget()->objectName() == u"findText") << "the keyboard stays in the dialog";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));

    // Replacing: the query is there again; "Zameni / dalje" on the selected hit replaces it.
    press(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"findText"; }));
    dialog = questionsOver(editor).value(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("if"));
    auto* with = dialog->findChild<QLineEdit*>(QStringLiteral("replaceText"));
    with->setFocus();
    QTest::keyClicks(with, QStringLiteral("AKO"));
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("findReplaceNext"));
    next->setFocus();
    press(Qt::Key_Return); // from where the last search left off: selects the "IF" of ENDIF
    ASSERT_TRUE(waitFor([editor] { return editor->code()->textCursor().selectedText() == u"IF"; }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 2);
    press(Qt::Key_Return); // replaces it, selects the next
    ASSERT_TRUE(waitFor([editor] { return editor->code()->toPlainText().contains(u"ENDAKO"); })) << editor->code()->toPlainText().toStdString();
    EXPECT_EQ(editor->code()->textCursor().selectedText(), QStringLiteral("if"));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 3);
    auto* all = dialog->findChild<QPushButton*>(QStringLiteral("findReplaceAll"));
    all->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([dialog] { return textsOf(dialog).contains(u"Zamenjeno na 2 mesta."); })) << textsOf(dialog).toStdString();
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("AKO x > 0\n   y := 1\nENDAKO\nAKO z\n"));

    // Letter case counts once the box is cleared: "ako" is found nowhere, and said so.
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("findIgnoreCase"));
    box->setFocus();
    press(Qt::Key_Space);
    auto* what = dialog->findChild<QLineEdit*>(QStringLiteral("findText"));
    what->setFocus();
    what->selectAll();
    QTest::keyClicks(what, QStringLiteral("ako"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([dialog] { return textsOf(dialog).contains(u"Tekst nije pronađen."); }));
    all->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(editor->code()->toPlainText(), QStringLiteral("AKO x > 0\n   y := 1\nENDAKO\nAKO z\n"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty(); }));

    // "Skok na liniju": a line beyond the file leaves the dialog open; "Idi" goes.
    press(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"goToLine"; }));
    dialog = questionsOver(editor).value(0);
    EXPECT_TRUE(textsOf(dialog).contains(u"Skok na liniju") && textsOf(dialog).contains(u"Broj linije") && textsOf(dialog).contains(u"1 – 5"))
        << textsOf(dialog).toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(questionsOver(editor).size(), 1);
    press(Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 2);
    editor->close();
}

// F7 takes the editor's busy flag like a save: while it runs a save does nothing, and after it the
// editor is free again.
// The save asks where: the three folders in their order, the file's own preselected (a shared
// program's is the shared folder), the arrows walking them round; Esc saves nothing and says
// nothing. A missing file is made in the folder chosen for it, or refused to an operator who may
// only view.
TEST_F(ReportEditorFindSave, TheSaveAsksWhereAndAMissingFileIsMadeWhereTheUserSays)
{
    write(QStringLiteral("GDE71.CMD"), "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("GDE71.CMD"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    press(Qt::Key_S, Qt::ControlModifier);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = questionsOver(editor).value(0)) && question->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_TRUE(textsOf(question).contains(u"Gde sačuvati izveštaj?"));
    QStringList labels;
    for (const char* key : {"shared", "user", "firm"}) {
        auto* entry = question->findChild<QPushButton*>(QStringLiteral("folder_") + QLatin1String(key));
        ASSERT_NE(entry, nullptr) << key;
        labels << entry->text();
    }
    EXPECT_EQ(labels, (QStringList{"Zajednički APL", "Za ovog korisnika (USER)", "Za ovu firmu (FIRMA)"}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("folder_shared"));
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("folder_user"));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("folder_shared")) << "round from the last";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    EXPECT_TRUE(editor->status()->text().isEmpty());
    EXPECT_TRUE(editor->lines().dirty());
    EXPECT_EQ(read(QStringLiteral("GDE71.CMD")), QByteArray("x := 1\n"));
    // Closed without saving: "Da" in the question.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return (question = questionsOver(editor).value(0)) && question->isAncestorOf(QApplication::focusWidget()); }));
    press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));

    // A missing file: its first save asks where to make it, and it is made and saved there.
    ZuvReportEditorWindow* missing = open(QStringLiteral("NOVI71.CMD"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("z := 3"));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return (question = questionsOver(missing).value(0)) && question->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_TRUE(textsOf(question).contains(u"Fajl NOVI71.CMD ne postoji. Kreirati u:")) << textsOf(question).toStdString();
    question->findChild<QPushButton*>(QStringLiteral("folder_firm"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return missing->status()->text().startsWith(u"Sačuvano: "); })) << missing->status()->text().toStdString();
    const QString made = QStringLiteral("FIRMA_") + ZuvServerProcess::demoFirmId() + QStringLiteral("/NOVI71.CMD");
    EXPECT_EQ(read(made), QByteArray("z := 3"));
    missing->close();

    // Viewing only: nothing to make, and no question.
    becomeOperator(QStringLiteral("01"));
    auto* viewer = new ZuvReportEditorWindow(window.get(), session, [] {
        ZuvReportEditorCall call;
        call.file = QStringLiteral("NEMA71.CMD");
        return call;
    }(), zuvServerReportChannel());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    viewer->load();
    ASSERT_TRUE(waitFor([&] { return viewer->status()->text() == u"Fajl ne postoji; imate samo pravo pregleda."; })) << viewer->status()->text().toStdString();
    EXPECT_TRUE(questionsOver(viewer).isEmpty());
    viewer->close();
}

TEST_F(ReportEditorFindSave, ACheckAndASaveNeverOverlap)
{
    write(QStringLiteral("ZAUZET71.CMD"), "x := 1\n");
    // The check's answer is held back until the save has been tried: on a loaded machine the check
    // could otherwise end before the save is asked for, and nothing would overlap.
    ZuvReplyGate gate(quint16(QUrl(session.workServerUrl).port()));
    session.workServerUrl = gate.url();
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAUZET71.CMD"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    ASSERT_TRUE(editor->lines().dirty());
    gate.hold();
    auto checking = editor->check(false);
    EXPECT_TRUE(editor->busy());
    auto saving = editor->save();
    EXPECT_TRUE(saving.isReady()) << "a save asked for while a check runs does not wait for it";
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(waitFor([&] { return checking.isReady() && saving.isReady(); }));
    EXPECT_FALSE(editor->busy());
    EXPECT_EQ(read(QStringLiteral("ZAUZET71.CMD")), QByteArray("x := 1\n")) << "the save waited for nobody and did nothing";
    EXPECT_TRUE(editor->lines().dirty());
    editor->close();
}

// While a request runs, "Uređivanje" offers neither find, nor go to line, nor replace; they come
// back with its answer.
TEST_F(ReportEditorFindSave, TheFindEntriesAreShutWhileARequestRuns)
{
    write(QStringLiteral("ZAUZET72.CMD"), "x := 1\n");
    ZuvReplyGate gate(quint16(QUrl(session.workServerUrl).port()));
    session.workServerUrl = gate.url();
    ZuvReportEditorWindow* editor = open(QStringLiteral("ZAUZET72.CMD"));
    const QStringList entries{QStringLiteral("Pronađi…    Ctrl+F"), QStringLiteral("Skok na liniju…    Ctrl+G / Ctrl+L"),
                              QStringLiteral("Zameni…    Ctrl+H")};
    const auto enabled = [&] {
        QList<bool> states;
        for (const QString& entry : entries) {
            QAction* action = menuEntry(editor, entry);
            EXPECT_NE(action, nullptr) << entry.toStdString();
            states.append(action && action->isEnabled());
        }
        return states;
    };
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    gate.hold();
    auto checking = editor->check(false);
    ASSERT_TRUE(editor->busy());
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
    ASSERT_TRUE(gate.waitForKeptAnswer());
    gate.release();
    ASSERT_TRUE(waitFor([&] { return checking.isReady() && !editor->busy(); }));
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    editor->close();
}

using ReportEditorWindowKeys = ReportEditorWindow;

// The window's keys reach it from the section view too: a key the cards leave alone (Ctrl+F,
// Ctrl+H, Ctrl+G, Ctrl+L) opens its dialog over the code view as it does there; Ctrl+L is
// Ctrl+G's twin.
TEST_F(ReportEditorWindowKeys, TheFindKeysWorkInTheSectionViewAndCtrlLGoesToALine)
{
    write(QStringLiteral("TRAZI72.ICH"), "TITLE=Izbor\nFAJL=KARTICA.CMD\nOPIS=Kartica\n");
    ZuvReportEditorWindow* editor = open(QStringLiteral("TRAZI72.ICH"));
    const struct
    {
        Qt::Key key;
        const char16_t* field;
    } keys[] = {{Qt::Key_F, u"findText"}, {Qt::Key_H, u"findText"}, {Qt::Key_G, u"goToLine"}, {Qt::Key_L, u"goToLine"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(int(k.key));
        if (!editor->sectionMode()) {
            QCoro::Task<void> showing = editor->showSections(true);
            ASSERT_TRUE(waitFor([&] { return showing.isReady() && !editor->busy(); }));
        }
        ASSERT_TRUE(editor->sectionMode());
        ASSERT_TRUE(waitFor([editor] { return editor->sectionView()->hasFocus(); }));
        press(k.key, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == k.field; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("<none>"));
        EXPECT_FALSE(editor->sectionMode());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    }
    // In the code view too.
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"goToLine"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 1);
    editor->close();
}

} // namespace
} // namespace zuv

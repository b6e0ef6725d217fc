// The editor and its debugger in the program's movable, resizable frame: their first size, the
// smallest, the hint, and the size a close with Ctrl held remembers for the next opening.

#include "reports/editor/zuv_report_editor_test_support.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QPushButton>

namespace zuv {
namespace {

using namespace zuv::test;

class ReportEditorFrame : public ReportDebugger
{
protected:
    void SetUp() override
    {
        ReportDebugger::SetUp();
        // Sizes are remembered per device of the operator.
        session.deviceId = QStringLiteral("okvir-test");
        forget();
    }
    void TearDown() override
    {
        forget();
        ReportDebugger::TearDown();
    }
    // Every run starts from the sizes the frames are given.
    void forget()
    {
        for (const QString& id : {QStringLiteral("reports.editor"), QStringLiteral("reports.debug")})
            EXPECT_TRUE(TableWindowPreferences::clear(zuvReportDesktopSession(session), id, {}));
    }
};

// The frame as the user meets it: its first size, the hint in its bar, no edge handles, a grip that
// stops at 800 x 500; left at 840 x 520.
void checkFrame(QWidget* content, const QSize& initial, const QString& screenshot)
{
    ZuvResizableDialog* frame = frameOf(content);
    ASSERT_NE(frame, nullptr) << "in the resizable frame";
    EXPECT_FALSE(content->isWindow()) << "not a window of its own";
    EXPECT_EQ(frame->box()->size(), initial);
    auto* hint = frame->findChild<QLabel*>(QStringLiteral("zuvGeometryHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Ctrl + izlaz: zapamti veličinu i položaj"));
    for (const ZuvDragHandle* handle : frame->findChildren<ZuvDragHandle*>())
        EXPECT_FALSE(handle->objectName().startsWith(u"zuv-dialog-edge-")) << handle->objectName().toStdString();
    // The content fills the box above its bar.
    EXPECT_TRUE(waitFor([&] { return content->size() == frame->box()->size() - QSize(0, 24); }))
        << content->width() << " x " << content->height();
    saveScreenshot(frame->window(), screenshot);
    auto* grip = frame->findChild<ZuvDragHandle*>(QStringLiteral("zuv-dialog-resize"));
    ASSERT_NE(grip, nullptr);
    drag(grip, QPoint(-600, -600));
    EXPECT_EQ(frame->box()->size(), QSize(800, 500)) << "no smaller than 800 x 500";
    drag(grip, QPoint(20, 10));
    EXPECT_EQ(frame->box()->size(), QSize(840, 520));
}

std::optional<QSizeF> remembered(const AppSession& session, const QString& id)
{
    return TableWindowPreferences::loadSize(zuvReportDesktopSession(session), id);
}

TEST_F(ReportEditorFrame, TheEditorOpensAt1200By820AndACloseWithCtrlRemembersItsSize)
{
    window->resize(1600, 1100);
    write(QStringLiteral("OKVIR71.CMD"), "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("OKVIR71.CMD"));
    checkFrame(editor, QSize(1200, 820), QStringLiteral("report_editor_frame"));
    // The frame's key is also the help topic of its F1.
    ASSERT_NE(ZuvDialogSurface::of(editor), nullptr);
    EXPECT_EQ(ZuvDialogSurface::of(editor)->target().helpId, QStringLiteral("reports.editor"));
    EXPECT_FALSE(remembered(session, QStringLiteral("reports.editor")).has_value()) << "nothing before the close";
    QPushButton* close = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->text() == u"Zatvori fajl")
            close = b;
    ASSERT_NE(close, nullptr);
    click(close, Qt::ControlModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
    EXPECT_EQ(remembered(session, QStringLiteral("reports.editor")), QSizeF(840, 520));

    editor = open(QStringLiteral("OKVIR71.CMD"));
    ASSERT_NE(frameOf(editor), nullptr);
    EXPECT_EQ(frameOf(editor)->box()->size(), QSize(840, 520)) << "the remembered size";
    editor->close();
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
}

// The frame's own close (an inner window closing over it) runs the editor's: unsaved changes ask first.
TEST_F(ReportEditorFrame, TheFramesCloseAsksAboutUnsavedChanges)
{
    write(QStringLiteral("OKVIR72.CMD"), "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("OKVIR72.CMD"));
    QTest::keyClicks(editor->code(), QStringLiteral("y"));
    ZuvDialogSurface* surface = ZuvDialogSurface::of(editor);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(editor->lines().dirty());
    surface->requestClose();
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = questionsOver(editor).value(0)) != nullptr; }));
    EXPECT_TRUE(textsOf(question).contains(u"Zatvoriti OKVIR72.CMD bez čuvanja izmena?")) << textsOf(question).toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return questionsOver(editor).isEmpty() && editor->code()->hasFocus(); }));
    settle();
    EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays with its text";
    EXPECT_FALSE(surface->isFinished());
    surface->requestClose();
    ASSERT_TRUE(waitFor([&] { return (question = questionsOver(editor).value(0)) != nullptr; }));
    QPushButton* yes = nullptr;
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == u"Da")
            yes = b;
    ASSERT_NE(yes, nullptr);
    click(yes);
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
}

TEST_F(ReportEditorFrame, TheDebuggerOpensAt1250By840AndACloseWithCtrlRemembersItsSize)
{
    window->resize(1600, 1100);
    write(QStringLiteral("OKVIR73.CMD"), "x := 1\ny := x + 1\nz := y\n");
    QPointer<ZuvReportEditorWindow> editor = openWithDocument(QStringLiteral("OKVIR73.CMD"));
    QPointer<ZuvReportDebugDialog> d = runToTheNextLine();
    ASSERT_NE(d, nullptr);
    checkFrame(d, QSize(1250, 840), QStringLiteral("report_debugger_frame"));
    auto* close = d->findChild<QToolButton*>(QStringLiteral("reportDebuggerClose"));
    ASSERT_NE(close, nullptr);
    click(close, Qt::ControlModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return !d || !d->isVisible(); }, 10000));
    EXPECT_EQ(remembered(session, QStringLiteral("reports.debug")), QSizeF(840, 520));
    EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays";

    // "Debug: korak po korak" once more: the next debugger stops at the first line.
    ASSERT_TRUE(waitFor([&] { return !d && editor->code()->hasFocus(); }));
    auto again = editor->run(true);
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && d->paused(); }, 30000)) << editor->status()->text().toStdString();
    ASSERT_NE(frameOf(d), nullptr);
    EXPECT_EQ(frameOf(d)->box()->size(), QSize(840, 520)) << "the remembered size";
    click(d->findChild<QToolButton*>(QStringLiteral("reportDebuggerClose")));
    ASSERT_TRUE(waitFor([&] { return !d || !d->isVisible(); }, 10000));
    editor->close();
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using namespace zuv::test;

// A first open that fails leaves nothing to edit: its error stands where the text would, and only
// closing is offered.
TEST_F(ReportEditorFrame, AFirstOpenThatFailsShowsItsErrorInPlaceOfTheText)
{
    becomeOperator(QStringLiteral("01"));
    ZuvReportEditorCall call;
    call.file = QStringLiteral("NEMA73.CMD");
    ZuvReportEditorWindow* editor = openZuvReportEditorFrame(window.get(), session, call, zuvServerReportChannel());
    const auto* notLoaded = editor->findChild<QLabel*>(QStringLiteral("editorNotLoaded"));
    ASSERT_TRUE(notLoaded);
    editor->load();
    ASSERT_TRUE(waitFor([&] { return !editor->status()->text().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return notLoaded->isVisible(); }));
    EXPECT_EQ(notLoaded->text(), QStringLiteral("Fajl ne postoji; imate samo pravo pregleda."));
    EXPECT_FALSE(editor->findChild<QPlainTextEdit*>()->isVisible()) << "no text to type into";
    QStringList offered;
    for (const QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && !b->text().isEmpty() && b->window() == editor->window())
            offered.append(b->text());
    EXPECT_EQ(offered, QStringList{QStringLiteral("Zatvori fajl")});
    saveScreenshot(editor->window(), QStringLiteral("report_editor_first_open_failed"));
    editor->close();
}

// At 640 pixels a long file name ends in an ellipsis before the close button, whole in the
// tooltip, instead of being cut in the middle of a letter; wide, it is shown whole.
TEST_F(ReportEditorFrame, ALongFileNameInTheHeaderEndsInAnEllipsisWhereTheWindowIsNarrow)
{
    const QString name = QStringLiteral("IZVESTAJ_O_PROMETU_ROBE_PO_MAGACINIMA_I_PARTNERIMA71.CMD");
    write(name, "x := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(name);
    auto* heading = editor->findChild<ZuvElidedLabel*>(QStringLiteral("editorHeading"));
    ASSERT_TRUE(heading);
    QPushButton* close = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->toolTip() == u"Zatvori aktivni fajl" && b->text().isEmpty())
            close = b;
    ASSERT_TRUE(close);
    const QString whole = QStringLiteral("Editor: ") + name;
    window->resize(640, 700);
    ASSERT_TRUE(waitFor([&] { return editor->width() <= 640 && heading->isCut(); }));
    settle();
    EXPECT_TRUE(heading->shownText().endsWith(u'…')) << heading->shownText().toStdString();
    EXPECT_TRUE(whole.startsWith(heading->shownText().chopped(1))) << heading->shownText().toStdString();
    EXPECT_EQ(heading->toolTip(), whole);
    EXPECT_LE(heading->mapTo(editor, QPoint(heading->width(), 0)).x(), close->mapTo(editor, QPoint(0, 0)).x());
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->shownText()), heading->width());
    saveScreenshot(editor, QStringLiteral("report_editor_header_640"));
    window->resize(1400, 900);
    ASSERT_TRUE(waitFor([&] { return !heading->isCut(); }));
    EXPECT_EQ(heading->shownText(), whole);
    editor->close();
}

} // namespace
} // namespace zuv

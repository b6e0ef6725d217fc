// A document program asks the workstation for a free-form e-invoice attachment: the local report
// host runs the firm's ERAC_DOK.CMD for a goods document against the real zuv_server, its question
// opens the rich-document editor, a service of the window as the shell gives it, and what the
// user writes there comes back to the program as a PDF (or as a cancel).
#include "reports/screens/zuv_cmd_document_runner.h"

#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_document_screens_test_support.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_attachment_editor.h"
#include "ui/help/zuv_help_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The program asks for the attachment with the firm's header, the document's recipient and the
// operator's signature, then says what it got.
const char* const kAttachmentProgram = "L_ZAGLF := .T.\n"
                                       "G_FNAME := \"Demo prodavac d.o.o.\"\n"
                                       "G_PIB := \"101010101\"\n"
                                       "L_ZAGLP := .T.\n"
                                       "L_POTP := .T.\n"
                                       "NVX_UI_OPERATOR_NAME := \"Ana Petrovic\"\n"
                                       "IF NVX_ATTACHMENT_PDF(\"@TMP/prilog.pdf\")\n"
                                       "  INFO(\"Prilog je dodat\")\n"
                                       "ELSE\n"
                                       "  INFO(\"Prilog nije dodat\")\n"
                                       "ENDIF\n";

// Runs a tool and gives back its output and errors as one text. A failing exit code is appended,
// so code 2 ends the text with "(exit 2)"; a tool that does not start or takes over 60 seconds
// gives "(timeout)".
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("(timeout)");
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
           + (process.exitCode() != 0 ? QStringLiteral("(exit %1)").arg(process.exitCode()) : QString());
}

// Each test runs the document program in its own folder and window. The attachment service wraps
// the real editor and notes its answer in handedOn, so a test can compare what the editor gave
// with what the program says it got.
class AttachmentQuestion : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        DesktopServerTest::SetUp();
        session = serverSession(*server);
        session.posGod = QStringLiteral("2025");
        // The firm's programs, with its ERAC_DOK.CMD replaced by the one asking for an attachment.
        const QString demo = demoPrograms(*server);
        // The programs are copied because one of them is replaced below; the demo folder stays as
        // it was.
        for (const QString& name : QDir(demo).entryList(QDir::Files))
            QFile::copy(QDir(demo).filePath(name), QDir(programs.path()).filePath(name));
        QFile entry(QDir(programs.path()).filePath(QStringLiteral("ERAC_DOK.CMD")));
        // A copied file keeps its source's permissions, so a read-only original would make the
        // open below fail; a new file has no such limit.
        QFile::remove(entry.fileName());
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(kAttachmentProgram);
        // Closed here so that the bytes are on disk before the report host reads the program.
        entry.close();
        useLocalReportHost(window.get(), programs.path());
        // As the shell gives it to a window; the answer the editor gives is kept for a look.
        auto handed = handedOn;
        // The window owns the services. The QPointer lets a test delete them early without leaving
        // a dangling pointer here.
        attachmentServices = new ZuvServices(window.get());
        // The captured pointer belongs to the lambda object, not to the coroutine's frame, so the
        // services holding the lambda must outlive an editing that is still under way.
        attachmentServices->provide(ZuvAttachmentEditorServices{[handed](QWidget* context, QVariantMap question) -> QCoro::Task<std::optional<QByteArray>> {
            QCoro::Task<std::optional<QByteArray>> editing = showZuvAttachmentEditor(context, std::move(question));
            std::optional<QByteArray> pdf = co_await std::move(editing);
            *handed = pdf;
            co_return pdf;
        }});
    }
    // The window goes first, while the session and the program folder that its parts use still
    // exist.
    void TearDown() override
    {
        window.reset();
        settle();
    }

    // Starts the program and returns the unfinished task. The test must keep it until finish() has
    // seen it ready.
    QCoro::Task<void> invoice()
    {
        return showZuvCmdDocument(window.get(), QStringLiteral("e"), session.workServerUrl,
                                  ZuvCmdDocument{QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("10")}, session);
    }
    // Waits until the editor is visible, loaded and has the focus in its body, since keys sent
    // earlier would not reach the text. It may return null after 30 seconds, so callers assert on
    // it.
    ZuvHelpEditor* editor()
    {
        ZuvHelpEditor* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            found = window->findChild<ZuvHelpEditor*>();
            return found && found->isVisible() && !found->loading() && found->body()->hasFocus();
        }, 30000));
        return found;
    }
    // The program's closing message, its texts read back; Enter closes it.
    QStringList message()
    {
        // The focus must be inside the dialog before the texts are read, because the next key
        // press goes to the focused widget. This method presses nothing itself. After a timeout
        // the list is empty and the caller's check fails.
        ZuvConfirmDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
            dialog = surface ? qobject_cast<ZuvConfirmDialog*>(surface->content()) : nullptr;
            return dialog != nullptr && dialog->isAncestorOf(QApplication::focusWidget());
        }, 30000);
        QStringList texts;
        if (shown)
            for (QLabel* label : dialog->findChildren<QLabel*>())
                texts.append(label->text());
        return texts;
    }
    // Return closes the program's message; Escape then goes out at each look for as long as the
    // task is unfinished, closing whatever is still open.
    void finish(QCoro::Task<void>& task)
    {
        press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (!task.isReady())
                press(Qt::Key_Escape);
            return task.isReady();
        }, 30000));
    }

    // The texts of the dialog on top, as they are now.
    QStringList topTexts()
    {
        // Takes the content of any dialog and does not wait, unlike message(), so it can be polled
        // and used in a failure text.
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        QStringList texts;
        if (surface && surface->content())
            for (QLabel* label : surface->content()->findChildren<QLabel*>())
                texts.append(label->text());
        return texts;
    }

    AppSession session;
    QPointer<ZuvServices> attachmentServices;
    QTemporaryDir programs;
    // The outer optional is empty until the editor has answered; the inner one is empty when that
    // answer was a cancel and holds the PDF otherwise. It is shared with the service's lambda.
    std::shared_ptr<std::optional<std::optional<QByteArray>>> handedOn = std::make_shared<std::optional<std::optional<QByteArray>>>();
};

TEST_F(AttachmentQuestion, WhatTheUserWritesReachesTheProgramAsAPdfWithHeaderRecipientAndFooter)
{
    auto task = invoice();
    ZuvHelpEditor* edit = editor();
    ASSERT_TRUE(edit);
    QTextEdit* body = edit->body();
    // The character travels in the event's text and the key stays unknown, so the typing does not
    // depend on a keyboard layout.
    for (QChar ch : QStringLiteral("Uslovi isporuke: franko magacin kupca")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(body, &press);
    }
    saveScreenshot(edit->window(), QStringLiteral("attachment_editor_question"));
    // Ctrl+S is "Dodaj kao prilog": the PDF goes back to the program.
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    const QStringList texts = message();
    EXPECT_TRUE(texts.contains(QStringLiteral("Prilog je dodat"))) << texts.join(u'|').toStdString();
    // Both levels must be filled before the PDF is taken out below.
    ASSERT_TRUE(handedOn->has_value() && (*handedOn)->has_value());
    finish(task);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prilog.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The stars go through the shared pointer, the editor's answer and the PDF in it.
    file.write(***handedOn);
    file.close();
    // The checks with outside tools run only where the tool is installed; elsewhere the test ends
    // with the message and the returned bytes.
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        EXPECT_FALSE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).contains(u"(exit"));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        // One line for each source: the firm's name and number set by the program, the recipient's
        // block, the operator's signature and the typed text.
        for (const char* line : {"Demo prodavac d.o.o.", "PIB: 101010101", "Prima:", "Ana Petrovic", "Uslovi isporuke: franko magacin kupca"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in " << text.toStdString();
    }
}

TEST_F(AttachmentQuestion, LeavingTheEditorWithoutAttachingAnswersCancel)
{
    auto task = invoice();
    ZuvHelpEditor* edit = editor();
    ASSERT_TRUE(edit);
    // Esc asks whether to attach; "Ne" leaves without a PDF.
    QTest::keyClick(edit->body(), Qt::Key_Escape);
    QAbstractButton* no = nullptr;
    // The button is looked for by its caption until it is visible, as the question appears some
    // time after the key press.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == u"Ne")
                no = b;
        return no != nullptr;
    }, 10000));
    QTest::mouseClick(no, Qt::LeftButton);
    const QStringList texts = message();
    EXPECT_TRUE(texts.contains(QStringLiteral("Prilog nije dodat"))) << texts.join(u'|').toStdString();
    // The editor did answer, but without a PDF; had it never been opened, this outer value would
    // be missing.
    ASSERT_TRUE(handedOn->has_value());
    EXPECT_FALSE((*handedOn)->has_value()) << "the question is answered with cancel";
    finish(task);
}

TEST_F(AttachmentQuestion, AWindowWithoutTheEditorSaysWhatIsMissingAndTheProgramGetsNoAttachment)
{
    // Deleted before the program starts, so that its question finds no editor in the window.
    delete attachmentServices;
    auto task = invoice();
    const QStringList texts = message();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvAttachmentEditorServices.edit).")))
        << texts.join(u'|').toStdString();
    // The first message must be closed before the program goes on to its ELSE branch. The wait
    // reads the top dialog again and again, as the old one may still be there for a moment.
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return topTexts().contains(QStringLiteral("Prilog nije dodat")); }, 30000))
        << topTexts().join(u'|').toStdString();
    EXPECT_EQ(window->findChild<ZuvHelpEditor*>(), nullptr);
    // The service was never called, which differs from the cancel in the test above.
    EXPECT_FALSE(handedOn->has_value());
    finish(task);
}

} // namespace
} // namespace zuv

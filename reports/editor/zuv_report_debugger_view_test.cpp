// The debugger's window as the user sees it: its step buttons, the rows of its source, its keys,
// the file its line menu offers.
#include "reports/editor/zuv_report_editor_test_support.h"

#include "reports/editor/zuv_debug_code_view.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_button_style.h"

#include <QMenu>
#include <QPushButton>

namespace zuv {
namespace {

using namespace zuv::test;

class ReportDebuggerView : public ReportDebugger
{
protected:
    // A numbered program of `count` assignments, debugged from its first line.
    ZuvReportDebugDialog* pausedOnLineOne(const QString& file, int count, ZuvReportEditorWindow** editor)
    {
        QByteArray program;
        for (int n = 1; n <= count; ++n)
            program += "x" + QByteArray::number(n) + " := " + QByteArray::number(n) + "\n";
        write(file, program);
        ZuvReportDebugDialog* d = debugStepByStep(file, editor);
        if (d) {
            d->code()->setFocus();
            EXPECT_TRUE(waitFor([d] { return d->code()->hasFocus(); }));
        }
        return d;
    }
};

// A text given and the one expected of it; an empty one: none.
struct TextCase
{
    const char* given;
    const char* expected;
};

QPushButton* shownButton(const QWidget* over, const QString& text)
{
    for (QPushButton* b : over->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// The step forward is the filled main action, the next line its outlined companion; the watches'
// "Osveži vrednosti" can be pressed only while the program stands paused.
TEST_F(ReportDebuggerView, TheStepButtonsAreFilledAndOutlinedAndRefreshWaitsForAPause)
{
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = pausedOnLineOne(QStringLiteral("DUGMAD71.CMD"), 3, &editor);
    ASSERT_TRUE(d);
    QPushButton* next = shownButton(d, QStringLiteral("Nastavi (F5)"));
    QPushButton* over = shownButton(d, QStringLiteral("Naredna linija (F10)"));
    auto* refresh = d->findChild<QPushButton*>(QStringLiteral("watchRefresh"));
    ASSERT_TRUE(next && over && refresh);
    EXPECT_TRUE(textsOf(d).split(u'\n').contains(u"Debugger izveštaja"));
    ASSERT_TRUE(waitFor([&] { return next->isEnabled() && over->isEnabled() && refresh->isEnabled(); }));
    settle();
    const QColor primary = zuvButtonPrimaryColor();
    const QImage filled = next->grab().toImage();
    const QImage outlined = over->grab().toImage();
    const int middle = filled.height() / 2;
    // Inside the border, left of the label: the filled one's ground, the outlined one's window.
    EXPECT_TRUE(paintedSomewhere(filled, QRect(6, middle - 1, 4, 3), primary));
    EXPECT_FALSE(paintedSomewhere(outlined, QRect(6, middle - 1, 4, 3), primary));
    EXPECT_TRUE(paintedSomewhere(outlined, QRect(0, middle - 1, 3, 3), primary));
    saveScreenshot(d, QStringLiteral("report_debugger_step_buttons"));

    d->code()->setFocus();
    press(Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return d->paused() && d->question()->value(QStringLiteral("finished")).toBool(); }, 20000));
    EXPECT_TRUE(refresh->isEnabled());
    press(Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return !d->running(); }, 20000)) << d->status().toStdString();
    EXPECT_FALSE(refresh->isEnabled()) << "nothing is paused to refresh";
    static_cast<QDialog*>(d)->reject();
    editor->close();
}

// The stopped row is amber over all of its 24 pixels, its marker and number cell included; the
// cursor line moved off it is shaded in the same way, and the two stand side by side.
TEST_F(ReportDebuggerView, TheStoppedAndTheCursorRowAreShadedOverTheirWholeRows)
{
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = pausedOnLineOne(QStringLiteral("REDOVI71.CMD"), 4, &editor);
    ASSERT_TRUE(d);
    auto* code = dynamic_cast<ZuvDebugCodeView*>(d->code());
    auto* gutter = d->findChild<QWidget*>(QStringLiteral("debugGutter"));
    ASSERT_TRUE(code && gutter);
    press(Qt::Key_Down);
    ASSERT_EQ(d->line(), 2);
    settle();
    constexpr int kRow = ZuvEditorCodeView::kRowHeight;
    const auto groundOf = [&](QWidget* widget, int x, int line, int y) {
        return widget->grab().toImage().pixelColor(x, code->rowTop(line - 1) + y);
    };
    const int right = code->viewport()->width() - 20;
    struct Row
    {
        int line;
        QColor ground;
    };
    const Row rows[] = {{1, ZuvDebugCodeView::stoppedColour()}, {2, code->cursorColour()}};
    for (const Row& row : rows)
        for (const int y : {0, kRow / 2, kRow - 1}) {
            EXPECT_EQ(groundOf(code->viewport(), right, row.line, y), row.ground) << "line " << row.line << " at " << y;
            EXPECT_EQ(groundOf(gutter, 30, row.line, y), row.ground) << "cell of line " << row.line << " at " << y;
        }
    EXPECT_NE(groundOf(code->viewport(), right, 3, kRow / 2), code->cursorColour());
    // The stopped row's arrow is black.
    EXPECT_TRUE(paintedSomewhere(gutter->grab().toImage(), QRect(2, code->rowTop(0) + 3, 18, 18), Qt::black));
    saveScreenshot(d, QStringLiteral("report_debugger_rows"));
    // On a dark base the cursor row takes the dark theme's highest surface instead.
    QPalette dark = code->palette();
    dark.setColor(QPalette::Base, QColor(0x1C, 0x1B, 0x1F));
    code->setPalette(dark);
    EXPECT_EQ(groundOf(code->viewport(), right, 2, kRow / 2), QColor(0x36, 0x34, 0x3B));
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}

// A page is the whole 24-pixel rows the view shows less one; Ctrl+PageDown goes to the last line
// and shows it at the bottom, Ctrl+PageUp back to line 1.
TEST_F(ReportDebuggerView, PageKeysMoveByTheRowsShown)
{
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = pausedOnLineOne(QStringLiteral("STRANE71.CMD"), 300, &editor);
    ASSERT_TRUE(d);
    auto* code = dynamic_cast<ZuvDebugCodeView*>(d->code());
    ASSERT_TRUE(code);
    settle();
    const int page = std::max(1, code->viewport()->height() / ZuvEditorCodeView::kRowHeight - 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(d->line(), 1 + page) << "view " << code->viewport()->height();
    press(Qt::Key_PageDown);
    EXPECT_EQ(d->line(), 1 + 2 * page);
    press(Qt::Key_PageUp);
    EXPECT_EQ(d->line(), 1 + page);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    const int last = code->blockCount();
    EXPECT_EQ(d->line(), last);
    settle();
    const int bottom = code->rowTop(last - 1) + ZuvEditorCodeView::kRowHeight;
    EXPECT_LE(bottom, code->viewport()->height());
    EXPECT_GT(bottom, code->viewport()->height() - ZuvEditorCodeView::kRowHeight);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(d->line(), 1);
    press(Qt::Key_Up);
    EXPECT_EQ(d->line(), 1);
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}

TEST(DebugCalledFile, TheFirstOfTheFourCallsNamesTheFile)
{
    const TextCase cases[] = {{"RUNCMD('SUB')", "SUB.CMD"},
                          {"SP_IZV(\"TEKST\")", "TEKST"},
                          {"x := CALL_FRP(\"izvod\") + RUNCMD('SUB')", "izvod.FRP"},
                          {"x := RUNCMD('SUB') + call_frp ( 'izvod' )", "izvod.FRP"},
                          {"fn_io ( 'APL\\UVOZ' )", "APL/UVOZ.IO"},
                          {"RUNCMD('SUB.PRG')", "SUB.PRG"},
                          {"CALL_IO('UVOZ')", ""},
                          {"? 'naslov', \"KARTICA.cmd\"", ""},
                          {"XRUNCMD('SUB')", ""},
                          {"RUNCMD(cIme)", ""},
                          {"RUNCMD(' ')", ""}};
    for (const TextCase& c : cases)
        EXPECT_EQ(zuvDebugCalledFile(QString::fromLatin1(c.given)).value_or(QString()), QString::fromLatin1(c.expected)) << c.given;
}

// A secondary click on a line that calls a program offers "Prikaži" and that file's name; chosen by
// the keys, it opens the file in the debugger.
TEST_F(ReportDebuggerView, TheLineMenuShowsTheCalledFile)
{
    write(QStringLiteral("POZIVI71.CMD"), "x := 1\nIF .F.\n  RUNCMD('POD71')\n  SP_IZV('POMOC71')\nENDIF\n");
    write(QStringLiteral("POD71.CMD"), "y := 2\n");
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = debugStepByStep(QStringLiteral("POZIVI71.CMD"), &editor);
    ASSERT_TRUE(d);
    auto* code = dynamic_cast<ZuvDebugCodeView*>(d->code());
    ASSERT_TRUE(code);
    const auto menuOn = [&](int line) -> QMenu* {
        QTest::mouseClick(code->viewport(), Qt::RightButton, {}, QPoint(60, code->rowTop(line - 1) + 8));
        QMenu* menu = nullptr;
        // The menu closed before may still wait for its deletion: the one shown is the new one.
        EXPECT_TRUE(waitFor([&] {
            for (QMenu* m : d->findChildren<QMenu*>(QStringLiteral("debugLineMenu")))
                if (m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        return menu;
    };
    const auto entries = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                texts.append(a->text());
        return texts;
    };
    QPointer<QMenu> menu = menuOn(4);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Prikaži POMOC71")}));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return (!menu || !menu->isVisible()) && code->hasFocus(); }));
    menu = menuOn(3);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu).value(3), QStringLiteral("Prikaži POD71.CMD"));
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return d->shownFile().endsWith(u"POD71.CMD", Qt::CaseInsensitive) && code->toPlainText() == u"y := 2\n"; }))
        << d->shownFile().toStdString();
    EXPECT_EQ(d->line(), 1);
    EXPECT_TRUE(waitFor([&] { return code->hasFocus(); })) << "the keys are the debugger's again";
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}

// A run that fails in a program it called opens that program at the failing line, beside the one
// it started with; a failure in the started one selects it at its line.
TEST_F(ReportDebuggerView, AFailedRunShowsTheFailingLineOfTheProgramItNames)
{
    write(QStringLiteral("FALI71.CMD"), "x := 1\nRUNCMD('KVAR71')\n");
    write(QStringLiteral("KVAR71.CMD"), "a := 1\nb := 2\nc := nepoznata71 + 1\n");
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("FALI71.CMD"));
    press(Qt::Key_F5);
    ZuvReportDebugDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && !d->running(); }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    ASSERT_TRUE(waitFor([&] { return d->shownFile().endsWith(u"KVAR71.CMD", Qt::CaseInsensitive); })) << d->status().toStdString();
    EXPECT_EQ(d->line(), 3) << d->status().toStdString();
    EXPECT_EQ(d->code()->toPlainText(), QStringLiteral("a := 1\nb := 2\nc := nepoznata71 + 1\n"));
    EXPECT_TRUE(d->status().contains(u"nepoznata71", Qt::CaseInsensitive)) << d->status().toStdString();
    auto* sources = d->findChild<QComboBox*>(QStringLiteral("debugSources"));
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->count(), 2);
    EXPECT_EQ(sources->currentText(), d->shownFile());
    saveScreenshot(d, QStringLiteral("report_debugger_failed_run"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !debugger(); }));
    editor->close();
}

// A job that runs on and on; its pause is refused as a job the host no longer knows.
class EndlessRun : public ZuvReportChannel
{
public:
    ZuvReportReply get(const QString&, const Headers&, ZuvReportHost::MenuContexts*, int) override
    {
        return ZuvReportReply::json({{"state", "running"}});
    }
    ZuvReportReply post(const QString& address, const Headers&, const QByteArray&, int) override
    {
        if (address.endsWith(u"/rob/reports/editor/run"))
            return ZuvReportReply::json({{"job_id", "local-71"}});
        if (address.contains(u"action=pause"))
            return ZuvReportReply::refusal(404, QStringLiteral("Lokalna obrada nije pronađena"));
        return ZuvReportReply::json({});
    }
};

// F9 while the program runs asks it to pause; a refused pause says why in red instead of claiming
// the program is stopping, and Esc still stops the run.
TEST(DebugRunSignals, ARefusedPauseShowsTheHostsTextInRed)
{
    ZuvReportDebugOptions options;
    options.session.workServerUrl = QStringLiteral("http://work.invalid/");
    options.session.token = QStringLiteral("t");
    options.file = QStringLiteral("BESKRAJ71.CMD");
    options.text = QStringLiteral("x := 1\ny := 2\n");
    options.debug = true;
    options.channel = std::make_shared<EndlessRun>();
    ZuvReportDebugDialog d(nullptr, options);
    d.show();
    d.activateWindow();
    auto running = d.start();
    ASSERT_TRUE(waitFor([&] { return d.status() == u"Obrada je u toku…"; })) << d.status().toStdString();
    d.code()->setFocus();
    ASSERT_TRUE(waitFor([&] { return d.code()->hasFocus(); }));
    press(Qt::Key_F9);
    ASSERT_TRUE(waitFor([&] { return d.status() == u"Lokalna obrada nije pronađena"; })) << d.status().toStdString();
    EXPECT_EQ(d.breakpoints().size(), 1);
    auto* status = d.findChild<QLabel*>(QStringLiteral("debugStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(waitFor([&] { return redPixels(status) > 0; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return d.status() == u"Prekidam obradu…"; })) << d.status().toStdString();
}

// The rows scroll sideways as far as 8.6 pixels a character of the longest line and 100 (the marker
// and number cell among them) need, also where the font's own characters are narrower.
TEST(DebugCodeWidth, TheRowsAreAsWideAsTheLongestLineNeeds)
{
    ZuvReportDebugOptions options;
    options.file = QStringLiteral("SIROKO71.CMD");
    options.text = QStringLiteral("? '") + QString(296, u'x') + QStringLiteral("'\r\nkratko\n");
    ZuvReportDebugDialog d(nullptr, options);
    d.resize(1000, 600);
    d.show();
    QScrollBar* across = d.code()->horizontalScrollBar();
    ASSERT_TRUE(waitFor([&] { return across->maximum() > 0; }));
    EXPECT_EQ(ZuvDebugCodeView::kCellWidth + across->maximum() + d.code()->viewport()->width(), int(std::ceil(300 * 8.6 + 100)));
    EXPECT_TRUE(across->isVisible());
    EXPECT_TRUE(d.code()->verticalScrollBar()->isVisible());
}

TEST(DebugSourceKey, AStoredKeyIsFoundForTheNameOrItsPath)
{
    const QStringList keys{QStringLiteral("GLAVNI.CMD"), QStringLiteral("APL/SUB/PROG.CMD"), QStringLiteral("PROG.CMD")};
    const TextCase cases[] = {{"prog.cmd", "APL/SUB/PROG.CMD"},
                          {"C:\\ZUV\\APL\\SUB\\PROG.CMD", "APL/SUB/PROG.CMD"},
                          {"apl\\sub\\prog.cmd", "APL/SUB/PROG.CMD"},
                          {"X/GLAVNI.CMD", "GLAVNI.CMD"},
                          {"ROG.CMD", ""},
                          {"DRUGI.CMD", ""}};
    for (const TextCase& c : cases)
        EXPECT_EQ(zuvSourceKeyFor(keys, QString::fromLatin1(c.given)).value_or(QString()), QString::fromLatin1(c.expected)) << c.given;
}

} // namespace
} // namespace zuv

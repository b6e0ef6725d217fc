/*
 * Runs short legacy programs through an engine that has the host functions attached, and checks
 * how each ends, which questions it asked and which work files it left. A test fills `answers`,
 * calls run(), then looks at `asked` and at the workspace. Workspace files and the list of
 * questions carry over from one run to the next within a test, so the order of the calls matters.
 * The server channel throws on every call.
 */
#include "reports/host/zuv_report_runtime_host.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "reports/host/zuv_report_host_test_support.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace zuv {
namespace {

// A run whose questions are answered on the asking thread by the scripted answers, over a
// document workspace that is ready and a server that refuses everything.
class RuntimeHost : public ::testing::Test
{
protected:
    // The host takes the engine and the control by reference, so both exist before it. The member
    // order below also destroys the host before them.
    RuntimeHost()
    {
        // `sources` is still empty here; run() adds the program text to it later, just before each
        // start.
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                  createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{});
        test::answerFromScript(control, asked, answers);
        // Any request that got as far as the server would end in "Server: <route>", so it shows in
        // the result of a run instead of passing unnoticed.
        host = std::make_unique<ZuvReportRuntimeHost>(
            *engine, [](const QString& route, const QJsonObject&) -> QJsonObject { throw ZuvError(QStringLiteral("Server: ") + route); },
            control, dir.filePath(QStringLiteral("USER/FIRMA_00123/USER_10001")));
        // The workspace is filled directly, with no files and no variable rows, instead of through
        // prepare(), so no document session is needed.
        host->workspace().initialize({{"files", QJsonArray()}, {"variables", QJsonObject{{"rows", QJsonArray()}}}, {"basename", "RAC_1"}});
    }
    // Folds both outcomes into one string that a test can compare: "OK:" with the displayed
    // result, or "ERR:" with the message. An empty result therefore reads just "OK:". Only
    // ZuvError is turned into text; another exception fails the test.
    QString run(const QString& text)
    {
        sources.add(QStringLiteral("TEST.CMD"), text);
        try {
            return QStringLiteral("OK:") + zuvDisplayText(engine->runtime().run(QStringLiteral("TEST.CMD")));
        } catch (const ZuvError& e) {
            // Without the "TEST.CMD:<line>: " the runtime puts in front.
            return QStringLiteral("ERR:") + QString(e.message()).remove(QRegularExpression(QStringLiteral("^TEST\\.CMD:\\d+: ")));
        }
    }

    QTemporaryDir dir;
    test::MapSources sources;
    ZuvLocalControl control;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<ZuvReportRuntimeHost> host;
    // Used up in order, one per question; a test sets it anew before the next run that asks
    // something.
    std::deque<QVariant> answers;
    // Grows over all runs of a test and is not cleared between them, hence the checks of its size
    // and of its last entry.
    std::vector<QVariantMap> asked;
};

TEST_F(RuntimeHost, AChosenFileBecomesAWorkFileThatTheViewerShows)
{
    const QString pdf = QString::fromLatin1(QByteArray("%PDF-1.4 racun").toBase64());
    // The first answer is for the chooser, the plain `true` for the preview that EXEC_WINCMD
    // opens.
    answers = {QVariantMap{{"name", "racun.pdf"}, {"bytes", pdf}}, true};
    // The result joins the work folder, the number of the choice and the chosen name: the first
    // choice of racun.pdf becomes 1_racun.pdf.
    EXPECT_EQ(run(QStringLiteral("f := CHOICEFILE(\"Izbor\", , {\"PDF|*.pdf\"})\nEXEC_WINCMD(f)\nRETURN f")),
              QStringLiteral("OK:@TMP/Selected/1_racun.pdf"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].value("kind").toString(), QStringLiteral("choicefile"));
    EXPECT_EQ(asked[0].value("filters").toList().value(0).toString(), QStringLiteral("PDF|*.pdf"));
    EXPECT_EQ(asked[1].value("kind").toString(), QStringLiteral("pdf_preview"));
    EXPECT_EQ(asked[1].value("title").toString(), QStringLiteral("1_racun.pdf"));
    EXPECT_EQ(asked[1].value("bytes").toString(), pdf);
}

// The program's filters reach the chooser as entries of a description and a pattern; every
// choice gets the next number of the run, a cancelled one none.
TEST_F(RuntimeHost, TheChooserGetsTheProgramsFiltersAndNumbersItsChoices)
{
    const QString pdf = QString::fromLatin1(QByteArray("%PDF-1.4 racun").toBase64());
    // The middle answer cancels, so `b` is empty text and `c` gets number 2, not 3. Joined with
    // bars this gives two bars in a row.
    answers = {QVariantMap{{"name", "racun.pdf"}, {"bytes", pdf}}, QVariantMap{{"cancel", true}}, QVariantMap{{"name", "racun.pdf"}, {"bytes", pdf}}};
    EXPECT_EQ(run(QStringLiteral("a := CHOICEFILE(\"Izbor\", , {{\"PDF dokumenti\", \"*.pdf\"}, {\"Slike\", \"*.jpg;*.png\"}})\n"
                                 "b := CHOICEFILE()\nc := CHOICEFILE()\nRETURN a + \"|\" + b + \"|\" + c")),
              QStringLiteral("OK:@TMP/Selected/1_racun.pdf||@TMP/Selected/2_racun.pdf"));
    ASSERT_EQ(asked.size(), 3u);
    const QVariantList filters = asked[0].value("filters").toList();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].toList(), (QVariantList{QStringLiteral("PDF dokumenti"), QStringLiteral("*.pdf")}));
    EXPECT_EQ(filters[1].toList(), (QVariantList{QStringLiteral("Slike"), QStringLiteral("*.jpg;*.png")}));
    EXPECT_FALSE(asked[1].value("filters").isValid()) << "no filters without a third argument";

    // A number as the first argument and a call with six arguments both end in the same message.
    for (const char* refused : {"CHOICEFILE(1)", "CHOICEFILE(\"a\", , , , , 6)"})
        EXPECT_EQ(run(QStringLiteral("RETURN ") + QLatin1String(refused)), QStringLiteral("ERR:ChoiceFile: neispravni parametri")) << refused;
    EXPECT_EQ(asked.size(), 3u) << "a refused call asks nothing";

    // A work file of four bytes is no PDF; a path written with backslashes is titled by its last part.
    host->workspace().request(QStringLiteral("file"), {{"operation", "write"}, {"name", "@TMP/kratak.pdf"},
                                                       {"bytes", QString::fromLatin1(QByteArray("%PDF").toBase64())}});
    EXPECT_EQ(run(QStringLiteral("RETURN EXEC_WINCMD(\"@TMP/kratak.pdf\")")), QStringLiteral("ERR:Prilog nije ispravan PDF"));
    answers = {true};
    // The file chosen in the first run is still in the workspace. After C++ unescaping the program
    // sees single backslashes, and the path still finds the file stored with forward slashes.
    EXPECT_EQ(run(QStringLiteral("RETURN EXEC_WINCMD(\"@TMP\\Selected\\1_racun.pdf\")")), QStringLiteral("OK:true"));
    EXPECT_EQ(asked.back().value("title").toString(), QStringLiteral("1_racun.pdf"));
}

TEST_F(RuntimeHost, RefusedChoicesViewsAndAttachments)
{
    answers = {QVariantMap{{"cancel", true}}};
    EXPECT_EQ(run(QStringLiteral("RETURN CHOICEFILE()")), QStringLiteral("OK:"));
    answers = {QVariantMap{{"name", "a/b.pdf"}, {"bytes", ""}}};
    EXPECT_EQ(run(QStringLiteral("RETURN CHOICEFILE()")), QStringLiteral("ERR:ChoiceFile: neispravan naziv"));
    answers = {QVariantMap{{"name", 5}}};
    EXPECT_EQ(run(QStringLiteral("RETURN CHOICEFILE()")), QStringLiteral("ERR:ChoiceFile: neispravan izbor"));
    // No racun.txt was ever written, yet the message is about the format: the name is judged
    // before the file is looked for.
    EXPECT_EQ(run(QStringLiteral("RETURN EXEC_WINCMD(\"@TMP/racun.txt\")")),
              QStringLiteral("ERR:Exec_WinCmd: ugrađeni pregled trenutno podržava PDF"));
    EXPECT_EQ(run(QStringLiteral("RETURN EXEC_WINCMD(\"@TMP/nema.pdf\")")), QStringLiteral("ERR:PDF prilog nije pronađen"));
    EXPECT_EQ(run(QStringLiteral("RETURN NVX_ATTACHMENT_PDF(\"C:/racun.pdf\")")), QStringLiteral("ERR:Nedozvoljena putanja PDF priloga"));
    answers = {QVariantMap{{"bytes", QString::fromLatin1(QByteArray("nije pdf").toBase64())}}};
    // The operator name that the program sets reaches the editor as its single footer line. The
    // path is accepted here, so the refusal comes from the returned bytes, after the question was
    // asked.
    EXPECT_EQ(run(QStringLiteral("L_POTP := .T.\nNVX_UI_OPERATOR_NAME := \"Ana\"\nRETURN NVX_ATTACHMENT_PDF(\"@TMP/prilog.pdf\")")),
              QStringLiteral("ERR:Prilog mora biti PDF do 8 MB"));
    EXPECT_EQ(asked.back().value("kind").toString(), QStringLiteral("attachment_editor"));
    EXPECT_EQ(asked.back().value("footer").toStringList(), QStringList{QStringLiteral("Ana")});
    answers = {QVariantMap{{"bytes", QString::fromLatin1(QByteArray("%PDF-1.7").toBase64())}}};
    EXPECT_EQ(run(QStringLiteral("RETURN NVX_ATTACHMENT_PDF(\"@TMP/prilog.pdf\")")), QStringLiteral("OK:true"));
    // Reading the path back shows that the accepted bytes were stored under the name the program
    // gave.
    EXPECT_EQ(host->workspace().request(QStringLiteral("file"), {{"operation", "read"}, {"name", "@TMP/prilog.pdf"}}).value("bytes").toString(),
              QString::fromLatin1(QByteArray("%PDF-1.7").toBase64()));
}

} // namespace
} // namespace zuv

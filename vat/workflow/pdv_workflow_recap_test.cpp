// The recapitulation on a run: the firm's PDV_REK.CMD printed into the run's report frame, its done
// marker checked, the evidence program, the hub record and the PDF in the file space, the result
// stored and brought back by a new run over the same books.

#include "legacy/interpreter/zuv_test_util.h"
#include "vat/workflow/pdv_workflow_store.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// Seven flags, matched by position to l1 to l7 of PDV_REK.CMD. The third is true, so the test
// program's heading reads 'REKAPITULACIJA po dokumentima'; a shorter list would leave no element
// for NVX_REK_OPTIONS[7].
ZuvList options()
{
    return {ZuvValue(false), ZuvValue(false), ZuvValue(true), ZuvValue(false), ZuvValue(false), ZuvValue(true), ZuvValue(false)};
}

// Puts three short programs in place of the firm's own. PDV_REK.CMD draws one line and saves a
// marker of ten elements whose last is `outcome`, the element recap() judges the run by.
// PDV_EVSG.CMD saves its first and fourth parameters, so a test can see what it was called with.
struct RecapFirm : Firm
{
    explicit RecapFirm(const char* outcome = "READY")
    {
        programs->files.insert(s("PDV_REK.CMD"),
                               s("PARAM gr, l1, l2, l3, l4, l5, l6, l7\n"
                                 "gr:Graph('TEXT', 'REKAPITULACIJA ' + IIf(l3, 'po dokumentima', ''), 10, 20)\n"
                                 "SAVE_FARR('/pdv/period_REK_DONE.VAR', '', {'M03', 2, 3, 4, 5, 6, 7, 8, 9, '")
                                   + s(outcome) + s("'})\nRETURN NIL\n"));
        programs->files.insert(s("PDV_EVSG.CMD"), s("PARAM cAlias, cFile, x, lNew\n"
                                                    "SAVE_FARR('/pdv/period_EV.VAR', '', {cAlias, lNew})\n"
                                                    "RETURN 'EV'\n"));
        programs->files.insert(s("PDV_LIST.CMD"), s("PARAM gr, cText\ngr:Graph('TEXT', cText, 10, 20)\nRETURN NIL\n"));
    }
};

// Needs the qpdf program on the search path. When it does not start or takes longer than 30
// seconds, waitForFinished gives false and the PDF counts as refused.
bool qpdfAccepts(const QByteArray& pdf)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(s("r.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess qpdf;
    qpdf.start(s("qpdf"), {s("--check"), f.fileName()});
    return qpdf.waitForFinished(30000) && qpdf.exitCode() == 0;
}

TEST(PdvWorkflowRecapTest, RecapitulationEndsReadyWithItsHubAndPdf)
{
    RecapFirm firm;
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    int saves = 0;
    // recap() calls this hook once, as its last step, so the count also shows that everything
    // before it went through.
    run.saveResults = [&] { ++saves; };
    const QByteArray pdf = run.recap(options());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(qpdfAccepts(pdf));
    ASSERT_TRUE(run.recapDone.has_value());
    EXPECT_EQ((*run.recapDone)->items[9], ZuvValue(s("READY")));
    EXPECT_EQ(run.files().bytes(s("/pdv/recap.pdf")).value(), pdf);
    const ZuvArray hub = run.files().load(s("/pdv/period_REK_HUB.VAR"));
    ASSERT_EQ(hub->items.size(), 7u);
    EXPECT_EQ(hub->items[0], ZuvValue(s("PDV_REK_HUB_1")));
    EXPECT_EQ(hub->items[1], ZuvValue(s("M03")));
    EXPECT_EQ(hub->items[2], ZuvValue(s("EV")));
    // The time of writing as yyyy-MM-dd HH:mm:ss.zzz: 10 characters of date, a space and 12 of
    // time make 23.
    EXPECT_EQ(hub->items[3].text().size(), 23);
    // Element 5 is the array PDV_EVSG.CMD saved as period_EV.VAR; its first item is the alias that
    // recap() passed.
    EXPECT_EQ(hub->items[5].array()->items[0], ZuvValue(s("PDV_FLOW")));
    EXPECT_EQ(saves, 1);
    // The evidence program ran as a command of its own.
    EXPECT_EQ(run.rt().phase, s("Izvršavanje PDV komande"));
}

TEST(PdvWorkflowRecapTest, UnfinishedRecapitulationNamesTheProgramsMessages)
{
    RecapFirm firm("RUNNING");
    // The message is raised before the program returns, so the run has it in its list when the
    // marker's last element, RUNNING, is refused.
    firm.programs->files[s("PDV_REK.CMD")].replace(s("RETURN NIL"), s("WINFO('Nedostaje PPP.')\nRETURN NIL"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    try {
        run.recap(options());
        ADD_FAILURE() << "no failure";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), s("REKAPITULACIJA nije završena.\nNedostaje PPP."));
    }
    // The marker is kept only after it passed the check, so a refused recapitulation leaves
    // nothing that looks finished.
    EXPECT_FALSE(run.recapDone.has_value());
}

TEST(PdvWorkflowRecapTest, ReportsAreSeparatePdfs)
{
    RecapFirm firm;
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    // The value travels as NVX_REPORT_ARGUMENTS[1] and arrives in the program as cText.
    const QByteArray first = run.report(s("PDV_LIST.CMD"), {ZuvValue(s("PRVI"))});
    const QByteArray second = run.report(s("PDV_LIST.CMD"), {ZuvValue(s("DRUGI"))});
    EXPECT_TRUE(qpdfAccepts(first));
    EXPECT_TRUE(qpdfAccepts(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(run.rt().phase, s("Priprema i izrada PDV PDF izveštaja"));
}

TEST(PdvWorkflowRecapTest, StoredResultComesBackForTheSameBooks)
{
    QTemporaryDir home;
    RecapFirm firm;
    const PdvScope scope{{s("database"), s("db")}, {s("firm"), s("00123")}, {s("year"), s("2026")}, {s("user"), s("1")},
                         {s("operator"), s("00")}, {s("from"), s("2026-03-01")}, {s("to"), s("2026-03-31")}};
    PdvWorkflowStore store(scope, home.filePath(s("pdv_workflow")));
    QByteArray pdf;
    {
        // The inner block ends the first run, and its folder goes with it. What the second run
        // finds can therefore come only from the store under `home`.
        PdvWorkflowRuntime run(firm.setup());
        run.initialize();
        run.saveResults = [&] { store.save(run); };
        pdf = run.recap(options());
    }
    PdvWorkflowRuntime again(firm.setup());
    again.initialize();
    EXPECT_TRUE(store.restore(again));
    ASSERT_TRUE(again.recapDone.has_value());
    EXPECT_EQ(again.recapPdf.value(), pdf);
    EXPECT_EQ(again.files().load(s("/pdv/period_REK_HUB.VAR"))->items.size(), 7u);

    // Other books, or another input list: not found.
    PdvWorkflowSetup setup = firm.setup();
    // One row fewer gives the result another table and so another calculationHash(). The firm must
    // have at least one row for end() - 1 to be valid.
    std::vector<ZuvRecord> fewer(setup.result->rows().begin(), setup.result->rows().end() - 1);
    setup.result = std::make_shared<const PdvCalculationResult>(setup.result->fields(), fewer, std::vector<ZuvRecord>{},
                                                                QStringList{}, QMap<QString, QString>{});
    PdvWorkflowRuntime otherBooks(std::move(setup));
    otherBooks.initialize();
    EXPECT_FALSE(store.restore(otherBooks));
    PdvWorkflowRuntime otherList(firm.setup());
    otherList.initialize();
    // The digest is set directly here; in a run with an input list, inputRows() derives it from
    // the saved rows.
    otherList.setInputDigest(s("another list"));
    EXPECT_FALSE(store.restore(otherList));
}

} // namespace

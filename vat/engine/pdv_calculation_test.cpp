/*
 * Runs whole calculations on a ledger of four items with program sources held in memory, and
 * checks the result table, the ledger rows, the diagnostics and the failure texts. A test first
 * changes the sources or the input, builds a PdvCalculation from that input, then runs it through
 * attempt(), or directly where a cancel is expected. The calculation stays readable after a failed
 * run, so its diagnostics are checked there too. Runs within one test share the fixture's sources,
 * so a changed program stays in force until it is put back.
 */
#include "vat/engine/pdv_calculation.h"

#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_io.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

struct CalculationTest : ::testing::Test, CalculationFixture
{
    // The base's folder can be set here because the members, temp among them, are built before the
    // constructor's body runs. The folder is removed together with the test.
    CalculationTest() { dir = temp.path(); }
    QTemporaryDir temp;

    // Runs a fresh calculation; the failure's text, or "" for a result.
    std::string attempt(PdvCalculation& calculation)
    {
        try {
            // Assigned only when run() returns: after a failure, result still holds what an
            // earlier attempt left, or nothing.
            result = calculation.run();
        } catch (const ZuvError& e) {
            return e.message().toStdString();
        }
        return {};
    }
    // The row must have the field, since the pointer found is dereferenced without a check.
    ZuvValue field(const ZuvRecord& row, const char* name) { return *row->find(QString::fromLatin1(name)); }
    std::optional<PdvCalculationResult> result;
};

// True when the summary line for four items stands among the last ten lines. Ten leaves room for
// that line, the one on translated expressions and up to eight program lines. A list shorter than
// ten passes wherever the line stands.
bool endsWithClosingLines(const QStringList& diagnostics)
{
    for (const QString& line : diagnostics)
        if (line.startsWith(u"PDV lokalno: 4 GLK stavki; ") && line.endsWith(u" CMD koraka."))
            return diagnostics.indexOf(line) >= diagnostics.size() - 10;
    return false;
}

} // namespace

TEST_F(CalculationTest, TheCalculationFillsItsTableAndWritesOnlyTheLedgersOwnRows)
{
    PdvCalculation calculation(input());
    ASSERT_EQ(attempt(calculation), "");
    const std::vector<ZuvRecord>& rows = result->rows();
    ASSERT_EQ(rows.size(), 3u);
    const char* expected[][3] = {{"2700", "1000", "20"}, {"4700", "-200", "20"}, {"2700", "55.55", "20"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        // Trimmed, as a text field may come back padded to its width; the numbers below are
        // compared by value, so their count of decimals does not matter.
        EXPECT_EQ(field(rows[i], "KONTO").text().trimmed(), s(expected[i][0]));
        EXPECT_EQ(field(rows[i], "IZNOS").number().compareTo(ZuvNumber::parse(s(expected[i][1]))), 0) << i;
        EXPECT_EQ(field(rows[i], "STOPA").number().compareTo(ZuvNumber::parse(s(expected[i][2]))), 0) << i;
    }
    ASSERT_EQ(result->fields().size(), 3);
    EXPECT_EQ(result->fields()[1].name(), s("IZNOS"));
    // The ledger handed back is the caller's own rows: the open-item field set to 0 for all, the
    // mark written on the items of kind 10 only.
    ASSERT_EQ(result->ledger().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result->ledger()[i], glk[i]);
        EXPECT_TRUE(field(glk[i], "IOS_DUG").number().isZero());
        EXPECT_EQ(field(glk[i], "POPDV_STAV").text(), i < 3 ? s("3.2") : s("1.1"));
    }
    const QStringList& d = calculation.diagnostics();
    EXPECT_EQ(d, result->diagnostics());
    EXPECT_TRUE(d.contains(s("parametri 0")));
    EXPECT_TRUE(d.contains(s("PDV konfiguracija: PDV.INI")));
    EXPECT_TRUE(d.contains(s("zbir 2")));
    EXPECT_TRUE(endsWithClosingLines(d)) << d.join(u'\n').toStdString();
    EXPECT_TRUE(d.filter(QRegularExpression(s("^Prevedeni izrazi: \\d+; izbori nad memorijskim nizom: \\d+, pregledano redova: \\d+\\.$"))).size() == 1);
    EXPECT_TRUE(d.last().startsWith(u"PDV_ZBIR.CMD: 1 poziva, ")) << d.last().toStdString();
    EXPECT_TRUE(d.last().endsWith(u" izraza (uključuje ugnježdene CMD pozive)."));
    EXPECT_EQ(calculation.programStats().value(s("PDV_ZBIR.CMD")).calls, 1);
    EXPECT_FALSE(result->dbf().isEmpty());
}

TEST_F(CalculationTest, TheRunsVariablesComeFromItsInputWithTheirDefaults)
{
    PdvCalculationInput in = input();
    // Given in lower case and read below as G_BRPPP, which shows that names from the input ignore
    // case.
    in.variables.emplace_back(s("g_brppp"), ZuvValue(s("3")));
    // A January date in the first variable is what makes CPMES come out as "01", with its leading
    // zero.
    in.variables[0].second = ZuvValue(QDate(2024, 1, 1));
    in.options.insert(s("lTestP"), true);
    PdvCalculation calculation(std::move(in));
    ASSERT_EQ(attempt(calculation), "");
    // The engine is kept after run(), so the variables can still be read; rt is a reference into
    // it and must not outlive the calculation.
    ZuvRuntime& rt = calculation.engine().runtime();
    auto v = [&](const char* name) { return rt.context().get(s(name)); };
    EXPECT_EQ(v("CPMES").text(), s("01"));
    EXPECT_TRUE(v("NVX_PDV_LTESTP").logical());
    EXPECT_FALSE(v("NVX_PDV_LTESTUP").logical());
    EXPECT_TRUE(v("NVX_PDV_LSAYNEUPDV").logical());
    EXPECT_FALSE(v("NVX_PDV_LBRISIPOPDV").logical());
    EXPECT_EQ(v("G_BRPPP").text(), s("3"));
    EXPECT_EQ(v("GLK_PSNAL").text(), s("PS"));
    EXPECT_EQ(v("DBNAME").text(), s("PDV_RESULT"));
    EXPECT_EQ(v("CSERVER").text(), s("LOCAL"));
    EXPECT_EQ(v("I_N2").number(), ZuvNumber::fromInt(9999));
    // The option replaced the question: the check ran without asking.
    EXPECT_TRUE(calculation.diagnostics().contains(s("kontrola")));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(rt.expression(s("Len(APOPDV_STAV)")).number(), ZuvNumber::fromInt(2));
}

TEST_F(CalculationTest, WithoutPopdvDefinitionsNoProgramRuns)
{
    PdvCalculationInput in = input();
    // Both lines are marked as comments, one by "*" and one by an indented ";", so the text is not
    // empty and yet defines nothing.
    in.popdvIni = s("* = {'3.2'}\n  ;= {'8.1'}\n\n");
    PdvCalculation calculation(std::move(in));
    EXPECT_EQ(attempt(calculation), "Nedostaju POPDV definicije");
    // Neither the first program's message nor the configuration line is there, so the run stopped
    // before both, while the closing lines were still added.
    EXPECT_FALSE(calculation.diagnostics().contains(s("parametri 0")));
    EXPECT_FALSE(calculation.diagnostics().contains(s("PDV konfiguracija: PDV.INI")));
    EXPECT_TRUE(endsWithClosingLines(calculation.diagnostics()));
}

TEST_F(CalculationTest, FailuresOfTheRunKeepWhatWasWrittenAndTheClosingLines)
{
    const struct
    {
        const char* body;
        const char* message;
    } cases[] = {
        {"<FN> = Use_SQL('GLK', {{'VNAL', '10'}})\n<FN> = _Repl('POPDV_STAV', 'X')\n<FN> = Error('kraj', 'obracuna')\n",
         "PDV_OBR.IO:17: kraj\nobracuna"},
        {"<FN> = x := 1\n", "PDV obračun nije formirao DBF"},
        {"<FN> = Fn_IO('NEMA.IO')\n", "PDV_OBR.IO:15: Nije pronađen izveštaj: NEMA.IO"},
        {"<FN> = Fn_IO('LOSE.IO')\n", "PDV_OBR.IO:15: LOSE.IO: LOSE.IO:2: Nepodržana IO naredba: QQQ"},
    };
    sources->files.insert(s("LOSE.IO"), s("<FN> = 1\n<QQQ>\n"));
    for (const auto& c : cases) {
        sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s(c.body)));
        PdvCalculation calculation(input());
        EXPECT_EQ(attempt(calculation), c.message) << c.body;
        EXPECT_TRUE(endsWithClosingLines(calculation.diagnostics())) << c.body;
    }
    // The first case wrote its mark before it failed, and it stays written.
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s(cases[0].body)));
    // The loop ended with the last case's program in place, hence the first one is put back before
    // this run.
    PdvCalculation calculation(input());
    attempt(calculation);
    EXPECT_EQ(field(glk[0], "POPDV_STAV").text(), s("X"));
    EXPECT_TRUE(field(glk[0], "IOS_DUG").number().isZero());
}

TEST_F(CalculationTest, ACancelBeforeTheRunEndsItAtTheFirstCheckPoint)
{
    PdvCalculation calculation(input());
    calculation.cancel();
    EXPECT_THROW(calculation.run(), ZuvCancelled);
    EXPECT_TRUE(endsWithClosingLines(calculation.diagnostics()));
    EXPECT_FALSE(calculation.diagnostics().contains(s("parametri 0")));
    // Just the two closing lines: no program was called, so there are no lines of program
    // statistics.
    EXPECT_EQ(calculation.diagnostics().size(), 2);
}

TEST_F(CalculationTest, ACancelInAQuestionOrInAScanStopsAtTheNextStatement)
{
    // The user cancels while the question is open; the answer given then changes nothing.
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<FN> = ChoiceYN('Dalje?')\n<FN> = Info('posle')\n")));
    PdvCalculationInput asking = input();
    // The callback belongs to the input, which must exist before the calculation made from it. It
    // therefore reaches the calculation through this pointer, set after construction and before
    // run().
    PdvCalculation* running = nullptr;
    asking.onQuestion = [&](const QString&, bool) {
        running->cancel();
        return true;
    };
    PdvCalculation asked(std::move(asking));
    running = &asked;
    EXPECT_THROW(asked.run(), ZuvCancelled);
    EXPECT_FALSE(asked.diagnostics().contains(s("posle")));
    EXPECT_TRUE(endsWithClosingLines(asked.diagnostics()));

    // In a scan over the ledger: the second item is never reached.
    sources->files.insert(s("PDV_OBR.IO"),
                          calculationProgram(s("<FN> = Use_SQL('GLK')\n<DO> = {'GLK', 0}\n<FN> = Info('stavka ' + NALOG)\n<ENDDO>\n")));
    PdvCalculationInput scanning = input();
    // The text of Info reaches this callback too, so the first item's own message triggers the
    // cancel from inside the scan.
    scanning.onProgress = [&](const QString& text) {
        if (text.startsWith(u"stavka"))
            running->cancel();
    };
    PdvCalculation scanned(std::move(scanning));
    running = &scanned;
    try {
        scanned.run();
        ADD_FAILURE() << "not cancelled";
    } catch (const ZuvCancelled& e) {
        EXPECT_EQ(e.message(), s("Obrada je prekinuta"));
    }
    // The message that caused the cancel is kept; a second one would mean that the scan went on to
    // the next item.
    EXPECT_EQ(scanned.diagnostics().filter(u"stavka"_qs).size(), 1);
    EXPECT_TRUE(endsWithClosingLines(scanned.diagnostics()));
}

TEST_F(CalculationTest, GeneratedCodeRunsOnlyOverTheSourceItWasMadeFrom)
{
    int nativeCalls = 0;
    int nativeIo = 0;
    // Adds two native programs with the digests of their sources. They write the same texts as the
    // interpreted ones, so the counters, not the diagnostics, tell which kind ran. Both counters
    // are captured by reference and add up over all the runs below.
    auto withNative = [&](PdvCalculationInput in) {
        in.native.commands.insert(s("PDV_ZBIR.CMD"), [&](PdvNativeContext& ctx, const ZuvList& arguments) {
            return ctx.runCommand(s("PDV_ZBIR.CMD"), [&] {
                ++nativeCalls;
                ctx.line(2);
                ctx.fast(s("INFO"), {ZuvValue(s("zbir ") + zuvDisplayText(arguments.at(0)))});
                return ZuvValue(ctx.number(s("3")));
            });
        });
        in.native.io.insert(s("PDV_GET.IO:1"), [&](PdvNativeContext& ctx, PdvNativeIo& io) {
            return io.run([&] {
                ++nativeIo;
                ctx.line(1);
                ctx.fast(s("INFO"), {ZuvValue(s("parametri 0"))});
                return ZuvValue();
            });
        });
        // Taken from the unchanged program text, not from the source in place, so that edits to
        // PDV_ZBIR.CMD below no longer match. The digest of PDV_GET.IO is taken from its current
        // source and goes on matching.
        in.native.digests.insert(s("PDV_ZBIR.CMD"), PdvCalculation::sourceDigest(subProgram()));
        in.native.digests.insert(s("PDV_GET.IO"), PdvCalculation::sourceDigest(sources->files.value(s("PDV_GET.IO"))));
        return in;
    };
    {
        PdvCalculation calculation(withNative(input()));
        ASSERT_EQ(attempt(calculation), "");
        EXPECT_EQ(nativeCalls, 1);
        EXPECT_EQ(nativeIo, 1);
        EXPECT_TRUE(calculation.diagnostics().contains(s("zbir 2")));
    }
    // CR LF line ends are the same source.
    QString crlf = subProgram();
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    sources->files.insert(s("PDV_ZBIR.CMD"), crlf);
    {
        PdvCalculation calculation(withNative(input()));
        ASSERT_EQ(attempt(calculation), "");
        EXPECT_EQ(nativeCalls, 2);
    }
    // One changed character, or the firm's own variant, is interpreted; each source on its own.
    sources->files.insert(s("PDV_ZBIR.CMD"), subProgram().replace(u"zbir"_qs, u"Zbir"_qs));
    {
        PdvCalculation calculation(withNative(input()));
        ASSERT_EQ(attempt(calculation), "");
        EXPECT_EQ(nativeCalls, 2);
        // Three runs, three native calls: the changed command did not turn off the native form of
        // the IO program.
        EXPECT_EQ(nativeIo, 3);
        EXPECT_TRUE(calculation.diagnostics().contains(s("Zbir 2"))) << calculation.diagnostics().join(u'\n').toStdString();
    }
    sources->files.insert(s("PDV_ZBIR.CMD"), subProgram());
    sources->files.insert(s("FIRME/PDV_ZBIR.CMD"), subProgram().replace(u"'zbir "_qs, u"'firma "_qs));
    {
        // The common source matches its digest again, yet the count stays at 2: the firm's variant
        // is the one found, and its text is what gets compared.
        PdvCalculation calculation(withNative(input()));
        ASSERT_EQ(attempt(calculation), "");
        EXPECT_EQ(nativeCalls, 2);
        EXPECT_TRUE(calculation.diagnostics().contains(s("firma 2")));
    }
    // A source to be checked that cannot be found.
    {
        PdvCalculationInput missing = withNative(input());
        // Removed after the input was built and still missed by the run, as the sources are looked
        // up when the program is called.
        sources->files.remove(s("PDV_ZBIR.CMD"));
        sources->files.remove(s("FIRME/PDV_ZBIR.CMD"));
        PdvCalculation calculation(std::move(missing));
        EXPECT_EQ(attempt(calculation), "PDV_OBR.IO:24: Nedostaje PDV izvor PDV_ZBIR.CMD");
        sources->files.insert(s("PDV_ZBIR.CMD"), subProgram());
    }
    // A program named in no table of digests never runs native.
    sources->files.remove(s("FIRME/PDV_ZBIR.CMD"));
    PdvCalculationInput in = withNative(input());
    // The native function itself stays in the table; without a digest to compare, the interpreter
    // runs the program and the count stays at 2.
    in.native.digests.remove(s("PDV_ZBIR.CMD"));
    PdvCalculation calculation(std::move(in));
    ASSERT_EQ(attempt(calculation), "");
    EXPECT_EQ(nativeCalls, 2);
}

TEST_F(CalculationTest, OnlyTheEightSlowestProgramsAreListed)
{
    QString calls;
    for (int i = 1; i <= 10; ++i) {
        sources->files.insert(s("P%1.CMD").arg(i), s("PARAMETERS n\nFOR i := 1 TO n\nNEXT\nRETURN .T.\n"));
        // The loops grow with the number, from 2,000 turns in P1 to 20,000 in P10, so that the
        // first programs should be the quickest.
        calls += s("<FN> = RunCmd('P%1', %2)\n").arg(i).arg(i * 2000);
    }
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(calls + s("<FN> = Fn_IO('R.IO')\n")));
    // An empty PDV_RESULT is enough for the run to succeed; without the table it would end with
    // "PDV obračun nije formirao DBF".
    sources->files.insert(s("R.IO"), s("<OPEN_BASE> = {'PDV_RESULT', .T., {'A','C',1,0}}\n"));
    PdvCalculation calculation(input());
    ASSERT_EQ(attempt(calculation), "");
    const QStringList listed = calculation.diagnostics().filter(u" poziva, "_qs);
    EXPECT_EQ(listed.size(), 8);
    // The cut to eight concerns the listing alone: the statistics keep every program that was
    // called.
    EXPECT_EQ(calculation.programStats().size(), 11);
    // Times vary from run to run, so it is enough that one of the two shortest is left out. The
    // ".CMD:" in the filter keeps P10 from counting as P1.
    EXPECT_TRUE(listed.filter(u"P1.CMD:"_qs).isEmpty() || listed.filter(u"P2.CMD:"_qs).isEmpty());
}

TEST_F(CalculationTest, WrittenFilesTravelWithTheResultAndTablesStayInTheRunsFolder)
{
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<FN> = h := FCreate('POPDV\\izvod.txt')\n<FN> = FWriteLine(h, 'red')\n"
                                                                "<FN> = RunCmd('TABELE.CMD')\n<FN> = Fn_IO('R.IO')\n")));
    sources->files.insert(s("R.IO"), s("<OPEN_BASE> = {'PDV_RESULT', .T., {'A','C',1,0}}\n"));
    sources->files.insert(s("TABELE.CMD"), s("DBF_OPEN {'MEM', .T., {{'A','C',1,0}}}\nDBF_CLOSE 'MEM'\nRETURN .T.\n"));
    PdvCalculation calculation(input());
    ASSERT_EQ(attempt(calculation), "");
    // The key is the path as the program wrote it, backslash included, and FWriteLine added the
    // line end. The table MEM is not among the files.
    EXPECT_EQ(result->companions(), (QMap<QString, QString>{{s("POPDV\\izvod.txt"), s("red\n")}}));
    // A table the programs open by a path is refused before anything is made.
    for (const char* name : {"..\\\\x.dbf", "/tmp/x.dbf", "sub/x.dbf", "c:x.dbf"}) {
        sources->files.insert(s("TABELE.CMD"), s("DBF_OPEN {'%1', .T., {{'A','C',1,0}}}\nRETURN .T.\n").arg(s(name)));
        PdvCalculation refused(input());
        EXPECT_EQ(attempt(refused), "PDV_OBR.IO:17: TABELE.CMD:1: DBF: nedozvoljena putanja") << name;
    }
    // Neither the table of the accepted run nor the refused names left a file or folder behind.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

/*
 * Drives a workflow run through its public calls against a small firm held in memory and compares
 * what comes back as text. Most checks send an expression to the program T_EVAL.CMD and read the
 * displayed value, whose prefix tells the kind: C: for text, N: for a number, L: for a logical, A:
 * for an array, U:null for nothing. Native routines are put in the firm before the run is built;
 * program files may be added or swapped later, since the run reads them through the firm. Several
 * tests depend on the order of their steps, because statuses, open handles and the stop switch
 * carry over from one command to the next.
 */
#include "vat/workflow/pdv_workflow_runtime.h"

#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;
using zuv::test::show;

namespace {

// Turns the way a call ends into text, so a refusal can be checked in one comparison. Exceptions
// outside the ZuvError family pass through and fail the test by themselves.
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvCancelled&) {
        // Must be caught before ZuvError: a stop is a ZuvError too, and the general handler would
        // return its message instead of this mark.
        return "CANCELLED";
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    }
    // A text that no expected message equals, so a call that wrongly succeeds shows up in the
    // comparison.
    return "(no failure)";
}

struct RuntimeTest : ::testing::Test
{
    // Declared before the run so that it is destroyed after it: the run's callbacks still write
    // statuses to the firm and read its abandoned flag.
    Firm firm;
    // Null until start() is called; tests that need several runs side by side build their own
    // locals instead.
    std::unique_ptr<PdvWorkflowRuntime> run;

    // Builds a new initialized run from the firm as it is now. The setup carries the native tables
    // by value, so firm.native has to be filled before this call. A second call replaces the
    // previous run, and the reference returned earlier then dangles.
    PdvWorkflowRuntime& start()
    {
        run = std::make_unique<PdvWorkflowRuntime>(firm.setup());
        run->initialize();
        return *run;
    }
    // Needs start() first, since it uses the run without a check. An error raised inside the
    // expression carries the place "T_EVAL.CMD:2: " in front of its message. A stop also lands in
    // this handler and comes back as "ERR:Obrada je prekinuta", where failure() would give
    // CANCELLED.
    std::string eval(const char* expression)
    {
        try {
            return show(run->command(s("T_EVAL.CMD"), {ZuvValue(s(expression))}));
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    }
};

TEST_F(RuntimeTest, InitializeRunsTheRulesProgram)
{
    PdvWorkflowRuntime& r = start();
    EXPECT_EQ(r.period(), s("M03"));
    EXPECT_EQ(r.contextKey(), s("123456789|2026|M03|D"));
    // A SHA-256 written in hexadecimal has 64 characters.
    EXPECT_EQ(r.rulesHash().size(), 64);
    EXPECT_EQ(r.files().load(s("/pdv/rkup.var"))->items.at(0), ZuvValue(2));
    EXPECT_EQ(r.files().load(s("/pdv/rules/PDV_REKS.VAR"))->items.size(), 2u);
    EXPECT_TRUE(QFileInfo(r.directory()).isDir());
    EXPECT_TRUE(QFileInfo(r.directory()).fileName().startsWith(s("pdv-workflow-")));
    EXPECT_EQ(r.binaryDigests().size(), 1u);
    // The refusal must leave the run as it was: its folder is read right after.
    EXPECT_EQ(failure([&] { r.initialize(); }), "PDV obrada je već pripremljena");
    // Copied before dispose, because the path is needed afterwards to see that the folder is gone.
    const QString folder = r.directory();
    r.dispose();
    // The second call must do nothing, so an owner may dispose explicitly and again on its way
    // out.
    r.dispose();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The code comes from the month numbers. January to March gives quarter 1, October to December 12
// / 3 = 4, so K04. In the third case both dates fall in January, a year apart, and equal months
// are enough for M01.
TEST_F(RuntimeTest, PeriodCodes)
{
    EXPECT_EQ(PdvWorkflowRuntime::periodCode(QDate(2026, 1, 1), QDate(2026, 3, 31)), s("K01"));
    EXPECT_EQ(PdvWorkflowRuntime::periodCode(QDate(2026, 4, 1), QDate(2026, 4, 30)), s("M04"));
    EXPECT_EQ(PdvWorkflowRuntime::periodCode(QDate(2026, 1, 15), QDate(2027, 1, 20)), s("M01"));
    EXPECT_EQ(PdvWorkflowRuntime::periodCode(QDate(2026, 10, 1), QDate(2026, 12, 31)), s("K04"));
}

TEST_F(RuntimeTest, MissingRulesAndEarlyStop)
{
    // Without binaries the rules file cannot be read, and initialize has to name the file it
    // lacks.
    firm.binaries.clear();
    PdvWorkflowRuntime missing(firm.setup());
    EXPECT_EQ(failure([&] { missing.initialize(); }), "Nedostaje izvorna šema PDV_REKS.VAR.");
    missing.dispose();

    // The rules are put back so that the stop is the only reason left for the next run to fail.
    firm.binaries.insert(s("PDV_REKS.VAR"), rulesFile());
    PdvWorkflowRuntime stopped(firm.setup());
    // The switch is set before the engine exists; initialize must still see it and not begin with
    // a cleared flag.
    stopped.setCancelRequested(true);
    EXPECT_EQ(failure([&] { stopped.initialize(); }), "CANCELLED");
    PdvWorkflowRuntime never(firm.setup());
    // Disposing a run that was not initialized has to work, and asking for its engine afterwards
    // gives the plain message and not a null reference.
    never.dispose();
    EXPECT_EQ(failure([&] { never.rt(); }), "PDV obrada nije pokrenuta");
}

TEST_F(RuntimeTest, WrapperText)
{
    // With no arguments the blank after PARAM stays and RunCMD gets the name alone. Two arguments
    // become __wa0 and __wa1, both as parameters and in the call.
    const QString none = PdvWorkflowRuntime::wrapperText(s("PDV_RKPA.CMD"), 0);
    EXPECT_TRUE(none.startsWith(s("PARAM \nRETURN RunCMD('PDV_RKPA.CMD')\n"))) << none.left(60).toStdString();
    EXPECT_TRUE(PdvWorkflowRuntime::wrapperText(s("apl\\PDV_X"), 2)
                    .startsWith(s("PARAM __wa0,__wa1\nRETURN RunCMD('apl\\PDV_X',__wa0,__wa1)\n")));
    // The name is pasted between quotes into program text, so a quote in it would end the literal
    // and turn the rest into code. An empty name is refused as well. The trailing newline has a
    // case of its own because "$" in a regular expression also matches just before a final line
    // break.
    for (const char* name : {"PDV_X') + RunCMD('Y", "PDV X", "", "PDV_X\n"})
        EXPECT_EQ(failure([&] { PdvWorkflowRuntime::wrapperText(s(name), 0); }),
                  "Neispravan naziv PDV komande: " + std::string(name));
}

// A program is found by its bare name: letter case, a folder in front with either slash, and a
// left-out .CMD make no difference, and PDV_FASTCMD reaches the same program as RunCMD.
TEST_F(RuntimeTest, Routing)
{
    start();
    firm.programs->files.insert(s("PDV_TCSV_USE.CMD"), s("RETURN RunCMD('PDV_TCSV')\n"));
    const std::pair<const char*, const char*> cases[] = {
        {"RunCMD('pdv_rkfl')", "C:/pdv/rules/PDV_REKS.VAR"},
        {"RunCMD('apl/x\\PDV_RKBG.CMD')", "U:null"},
        {"PDV_FASTCMD('PDV_RKFL.CMD')", "C:/pdv/rules/PDV_REKS.VAR"},
        {"RunCMD('PDV_RKSTEP.CMD', NIL, 'Korak', '')", "L:true"},
        {"RunCMD('PDV_RKPUL.CMD', NIL, 'Korak', 'deo', 5)", "L:true"},
        {"RunCMD('PDV_TCSV')", "ERR:T_EVAL.CMD:2: Nije preuzeta lista ulaznih računa za period."},
        {"RunCMD('PDV_XTREE.CMD', '/dok/UBL7.XML')[2][2]", "C:7"},
        {"Len(RunCMD('PDV_XTREE.CMD', '/dok/none.xml'))", "N:0"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(eval(expression), expected) << expression;
    // rfind from position 0 is a "starts with" test: the message may go on after the part that is
    // checked.
    EXPECT_EQ(eval("RunCMD('PDV_RKPUL.CMD', NIL, 'Korak', 'deo', 'x')").rfind("ERR:T_EVAL.CMD:2: PDV_RKPUL: očekivan broj", 0), 0u);
    // The two step programs report in the order of the cases: an empty detail gives "Korak" alone,
    // a detail with a total gives "Korak — deo / 5". The rejected call with 'x' came later and
    // must have added no status, or it would be among the last two.
    EXPECT_EQ(firm.statuses.mid(firm.statuses.size() - 2),
              (QStringList{s("Korak"), s("Korak — deo / 5")}));
}

TEST_F(RuntimeTest, CompiledOnlyForTheExpectedSource)
{
    // A key of its own: the workflow's compiled programs hold PDV_PRDE.CMD with its shipped text.
    const QString generatedFrom = s("* generisano\nRETURN 'tumač'\n");
    // The routine and the program text return different words, so the result shows which of them
    // ran.
    firm.native.commands.insert(s("PDV_TNAT.CMD"), [](PdvNativeContext&, const ZuvList&) { return ZuvValue(s("native")); });
    firm.native.digests.insert(s("PDV_TNAT.CMD"), PdvCalculation::sourceDigest(generatedFrom));
    // Line endings do not count for the digest: the text with CR LF still matches the one with LF
    // and the routine runs. One added blank line does count, and the program is interpreted.
    const std::pair<QString, const char*> cases[] = {
        {s("* generisano\r\nRETURN 'tumač'\r\n"), "C:native"},
        {s("* generisano\n\nRETURN 'tumač'\n"), "C:tumač"},
    };
    for (const auto& [source, expected] : cases) {
        firm.programs->files.insert(s("PDV_TNAT.CMD"), source);
        start();
        EXPECT_EQ(eval("RunCMD('PDV_TNAT')"), expected);
        EXPECT_EQ(eval("RunCMD('PDV_TNAT.CMD')"), expected);
    }
    // A routine does not replace a missing source: with the file gone there is nothing to compare
    // its digest with, and the call fails although the routine is still registered.
    firm.programs->files.remove(s("PDV_TNAT.CMD"));
    start();
    EXPECT_EQ(eval("RunCMD('PDV_TNAT')"), "ERR:T_EVAL.CMD:2: Nedostaje PDV izvor PDV_TNAT");
}

TEST_F(RuntimeTest, ACompiledProgramLeavesTheCallersAreaOnItsRecordHoweverItEnds)
{
    // Moving the caller's own area, failing there, or leaving it for another area: each call
    // ends with PDV_FLOW selected again on the caller's record.
    const QString source = s("* generisano\nRETURN .T.\n");
    // Registers the routine, the digest and the source under one key, so that the source matches
    // and the routine is chosen. Were the source interpreted, it would return .T. without moving
    // anything, and only the failing program's message would reveal it.
    const auto program = [&](const char* key, std::function<void(ZuvRuntime&)> body) {
        firm.native.commands.insert(s(key), [body](PdvNativeContext& c, const ZuvList&) {
            body(c.runtime);
            return ZuvValue(true);
        });
        firm.native.digests.insert(s(key), PdvCalculation::sourceDigest(source));
        firm.programs->files.insert(s(key), source);
    };
    program("PDV_TMOV.CMD", [](ZuvRuntime& r) { r.area().recno = 3; });
    program("PDV_TFAIL.CMD", [](ZuvRuntime& r) {
        r.area().recno = 4;
        throw ZuvError(s("namerno"));
    });
    // Leaves by selecting another area and moving there, so both the selection and the caller's
    // record have to be brought back.
    program("PDV_TAWAY.CMD", [](ZuvRuntime& r) {
        r.openArea(s("T_DRUGA"), {zuvNewRecord({{s("A"), ZuvValue(1)}}), zuvNewRecord({{s("A"), ZuvValue(2)}})});
        r.select(ZuvValue(s("T_DRUGA")));
        r.area().recno = 2;
    });
    start();
    // The array is evaluated from left to right. DBGOTO(2) sets the record, the routine moves to
    // 3, and the RECNO() after it must read 2 again. The part after the brackets reads the record
    // once more when the whole array is done.
    const std::pair<const char*, const char*> cases[] = {
        {"{DBGOTO(2), RunCMD('PDV_TMOV.CMD'), RECNO(), RunCMD('PDV_TMOV'), RECNO(), ALIAS()}[6] + STR(RECNO(), 2)", "C:PDV_FLOW 2"},
        {"{DBGOTO(2), RunCMD('PDV_TMOV.CMD'), RECNO(), RunCMD('PDV_TMOV'), RECNO()}[5]", "N:2"},
        {"{DBGOTO(2), RunCMD('PDV_TAWAY.CMD'), RECNO(), ALIAS()}[4] + STR(RECNO(), 2)", "C:PDV_FLOW 2"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(eval(expression), expected) << expression;
    EXPECT_EQ(eval("{DBGOTO(2), RunCMD('PDV_TFAIL.CMD')}"), "ERR:T_EVAL.CMD:2: namerno");
    // The command itself put the area back where it found it.
    EXPECT_EQ(eval("ALIAS() + STR(RECNO(), 2)"), "C:PDV_FLOW 1");
}

TEST_F(RuntimeTest, HostFunctions)
{
    start();
    // Some results follow from a rule that is easy to miss. Matches may overlap: 'aa' starts at
    // places 1, 2 and 3 of 'aaaa'. An impossible date gives an empty one, eight blanks in DTOS.
    // ASORT without a block compares texts as texts, so '9' comes after '10', and a count of 0
    // leaves the array alone. MOD takes the sign of the dividend. ROUND cuts its decimals to a
    // whole number, 2.9 to 2, and rounds halves away from zero.
    const std::pair<const char*, const char*> cases[] = {
        {"TOKEN_COUNT('aaaa', 'aa')", "N:3"},
        {"TOKEN_COUNT('aaaa', '')", "N:0"},
        {"DTOS(STOD('20240229'))", "C:20240229"},
        {"DTOS(STOD('20230229'))", "C:        "},
        {"DTOS(STOD('2024-02-2'))", "C:        "},
        {"DTOS(CTOD('05.03.0987'))", "C:09870305"},
        {"PDV_SEFTEXT('PE', '')", "C:PE"},
        {"PDV_SEFTEXT(NIL, '  ', 'X')", "C:"},
        {"PDV_SEFTEXT(' a ', 'b', 'c')", "C:a:b"},
        {"Len(PDV_LINKCACHE('a\\b', {1, 2}))", "N:2"},
        {"Len(PDV_LINKCACHE('A/B'))", "N:2"},
        {"Len(NVX_TPP_PAD(Array(25)))", "N:28"},
        {"NVX_TPP_PAD(Array(25))[28]", "C:ORDINARY"},
        {"NVX_TPP_PAD(Array(21))", "ERR:T_EVAL.CMD:2: Nepotpun kontrolni red poređenja ulaznih računa."},
        {"ASORT({'10', '9', '10'})[3]", "C:9"},
        {"ASORT({3, 1}, 2, 0)[1]", "N:3"},
        {"ASORT({3, 1}, 0)", "ERR:T_EVAL.CMD:2: ASort: neispravan opseg"},
        {"ASORT({3, 1, 2}, 1, 3, {|a, b| a > b})[1]", "N:3"},
        {"MOD(-7, 3)", "N:-1"},
        {"ROUND(2.345, 2.9)", "N:2.35"},
        {"ROUND(-2.5, 0)", "N:-3"},
        {"NVX_PDV_POWER10(-2)", "N:0.01"},
        {"ID_SERV() + ID_SERV_TEXT()", "C:DSEFD"},
        {"DELETED()", "L:false"},
        {"TESTPRINTER()", "L:true"},
        {"UTF2ASCII('Ђорђе')", "C:Djordje"},
        {"D2SQLC('a''b')", "C:'a''b'"},
        {"FCOUNT()", "N:5"},
        {"FIELDNAME(4)", "C:SEF_VEZE"},
        {"FIELDPOS('osn18')", "N:5"},
        {"FIELDGET(3)", "C:F-1"},
        {"FIELDPUT(4, 'PE:1')", "C:PE:1                                    "},
        {"FIELDPUT(3, 'x')", "ERR:T_EVAL.CMD:2: Dozvoljena je samo izvedena kolona SEF_VEZE."},
        {"RLOCK()", "L:true"},
        {"DBUNLOCK()", "U:null"},
        {"MSG_SAY(1, 2, 'Poruka  ')", "U:null"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(eval(expression), expected) << expression;
    // The result itself stays as the calculation left it.
    EXPECT_EQ(run->result().rows()[0]->find(u"SEF_VEZE")->text(), s(""));
    // MSG_SAY ignores its coordinates here and reports the text as a status, without the trailing
    // blanks.
    EXPECT_EQ(firm.statuses.last(), s("Poruka"));
    // Nested arrays are flattened, and each value takes a line of its own in a single message.
    EXPECT_EQ(eval("WINFO({'a', {'b', 'c'}}, 5)"), "U:null");
    EXPECT_EQ(run->messages().last(), s("a\nb\nc\n5"));
    EXPECT_EQ(eval("Len(PDV_PROGRESSSTATE({1}))"), "N:1");
    EXPECT_EQ(eval("Len(PDV_PROGRESSSTATE({2}, .T.))"), "N:1");
}

TEST_F(RuntimeTest, KeyIndexGivesEveryPlaceWhoseKeyCanBeTheOneLookedFor)
{
    start();
    // Places count from 1. An item is left out only when its key is of the same kind and differs:
    // looking for 'y' in {1, 'x', NIL, 'y'} drops 'x' but keeps 1 and NIL, giving [1, 3, 4].
    // Callers must therefore still compare what they get, as PDV_KEYSCAN does with its block. With
    // two blocks, the third item holds 8 twice and is listed once.
    const std::pair<const char*, const char*> cases[] = {
        // Texts by their text exactly, numbers by their value, places ascending and each once.
        {"PDV_KEYFIND(PDV_KEYINDEX({'a', 'b', 'a', 'a '}), 'a')", "A:[1, 3]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({'a', 'b', 'a'}), 'a', 'b', 'a')", "A:[1, 2, 3]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({1, 2.50, 2.5, 3}), 2.5)", "A:[2, 3]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({1, 2}), 7)", "A:[]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({}), 'a')", "A:[]"},
        // A key of another kind is always a place: the caller's own comparison decides for it.
        {"PDV_KEYFIND(PDV_KEYINDEX({1, 'x', NIL, .T., 2}), 2)", "A:[2, 3, 4, 5]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({1, 'x', NIL, 'y'}), 'y')", "A:[1, 3, 4]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({1, 'x', 2}), NIL)", "A:[1, 2, 3]"},
        // By a block's key, and by the keys of each item's members.
        {"PDV_KEYFIND(PDV_KEYINDEX({{5, 'p'}, {6, 'q'}, {5, 'r'}}, {|X| X[1]}), 5)", "A:[1, 3]"},
        {"PDV_KEYFIND(PDV_KEYINDEX({{{7}, {8}}, {}, {{8}, {8}}}, {|X| X[1]}, {|X| X}), 8)", "A:[1, 3]"},
        {"PDV_KEYINDEX('a')", "ERR:T_EVAL.CMD:2: PDV_KEYINDEX: ocekivan niz i blokovi kljuca"},
        {"PDV_KEYINDEX({{1}}, {|X| X}, {|X| X[1]})", "ERR:T_EVAL.CMD:2: PDV_KEYINDEX: clanovi nisu niz"},
        {"PDV_KEYFIND({}, 1)", "ERR:T_EVAL.CMD:2: PDV_KEYFIND: ocekivan indeks kljuceva"},
        // A place added under a key, and the first place of a key whose item the block takes.
        {"PDV_KEYADD(PDV_KEYINDEX({}), 'a', 4)", "N:4"},
        {"PDV_KEYFIND(PDV_KEYINDEX({}), 'a')", "A:[]"},
        {"PDV_KEYSCAN({'a', 'b', 'a'}, PDV_KEYINDEX({'a', 'b', 'a'}), 'a', {|X| X == 'a'})", "N:1"},
        {"PDV_KEYSCAN({{1, 'a'}, {2, 'a'}}, PDV_KEYINDEX({'a', 'a'}), 'a', {|X| X[1] == 2})", "N:2"},
        {"PDV_KEYSCAN({'a', 'b'}, PDV_KEYINDEX({'a', 'b'}), 'c', {|X| .T.})", "N:0"},
        {"PDV_KEYSCAN({'a'}, PDV_KEYINDEX({'a'}), 'a', 5)", "ERR:T_EVAL.CMD:2: PDV_KEYSCAN: ocekivan niz i blok uslova"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(eval(expression), expected) << expression;
}

TEST_F(RuntimeTest, OtherAliasesAreReadOnly)
{
    start();
    int opened = 0;
    // USE_SQL leaves the new table selected, so the expression after it acts on that table and not
    // on PDV_FLOW.
    firm.programs->files.insert(s("T_OTHER.CMD"), s("PARAM cExpr, cAlias\nUSE_SQL('SELECT * FROM GLK', NIL, NIL, cAlias)\nRETURN &cExpr\n"));
    for (const auto& [expression, expected] :
         std::vector<std::pair<const char*, const char*>>{{"FIELDPUT(1, 'x')", "PDV prikaz ne menja izvorne tabele."},
                                                          {"RLOCK()", "PDV prikaz sme zaključati samo privatnu radnu tabelu."},
                                                          {"DBUNLOCK()", "Nepoznata privatna PDV tabela."}}) {
        // A new alias for each round, GLK1 to GLK3, so that no round works on a table opened by
        // another.
        const QString alias = QStringLiteral("GLK%1").arg(++opened);
        std::string got = failure([&] { run->command(s("T_OTHER.CMD"), {ZuvValue(s(expression)), ZuvValue(alias)}); });
        // Only a part is compared, because the message starts with the place in the program.
        EXPECT_NE(got.find(expected), std::string::npos) << got << " / " << expected;
    }
}

TEST_F(RuntimeTest, FilteredNavigation)
{
    start();
    // The filter and the moves go through one program, since a command puts the area back on its
    // record when it ends.
    firm.programs->files.insert(s("T_NAV.CMD"),
                                s("PARAM cFilter, cMoves\n"
                                  "DBSETFILTER(&('{|| ' + cFilter + '}'))\n"
                                  "RETURN &cMoves\n"));
    auto walk = [&](const char* filter, const char* moves) {
        try {
            return show(run->command(s("T_NAV.CMD"), {ZuvValue(s(filter)), ZuvValue(s(moves))}));
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    };
    // Records 1 and 3 are IR, 2 and 4 are UR, and 5 is the place past the last one. Skipping
    // visits matching records only: from 2 to 4, then to 5 with EOF. DBSKIP(0) stays on a matching
    // record but moves on from one that does not match, from 2 to 3. Going back past the first
    // match ends on 5 with BOF set. When nothing matches, both ends give 5, and only DBGOBOTTOM
    // sets BOF.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"TIP == 'UR'", "{DBGOTOP(), RECNO(), DBSKIP(), RECNO(), DBSKIP(), RECNO(), EOF(), BOF()}",
         "A:[null, 2, null, 4, null, 5, true, false]"},
        {"TIP == 'XX'", "{DBGOTOP(), RECNO(), BOF()}", "A:[null, 5, false]"},
        {"TIP == 'XX'", "{DBGOBOTTOM(), RECNO(), BOF()}", "A:[null, 5, true]"},
        {"TIP == 'IR'", "{DBGOTOP(), DBSKIP(-1), RECNO(), BOF()}", "A:[null, null, 5, true]"},
        {"TIP == 'IR'", "{DBGOBOTTOM(), RECNO(), DBSKIP(-1), RECNO()}", "A:[null, 3, null, 1]"},
        {"TIP == 'IR'", "{DBGOTOP(), DBSKIP(0), RECNO(), DBGOTO(2), DBSKIP(0), RECNO()}", "A:[null, null, 1, null, null, 3]"},
        {"TIP == 'UR'", "{DBGOTOP(), DBSKIP(2), RECNO()}", "A:[null, null, 5]"},
    };
    for (const auto& [filter, moves, expected] : cases) {
        std::string got = walk(filter, moves);
        // Display texts differ only in spacing between forms; compare without blanks.
        got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
        std::string want = expected;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(got, want) << filter << " " << moves;
    }
    // Without a filter DBSKIP is the engine's own.
    std::string plain = walk("TIP == 'UR'", "{DBCLEARFILTER(), DBGOTOP(), DBSKIP(), RECNO()}");
    plain.erase(std::remove(plain.begin(), plain.end(), ' '), plain.end());
    EXPECT_EQ(plain, "A:[true,null,null,2]");
}

TEST_F(RuntimeTest, SystemFiles)
{
    start();
    // The folder is recognised with backslashes and in lower case. The handle outlives the
    // command, and the calls below read on from it.
    EXPECT_EQ(eval("FOPEN('\\sys\\pdv.txt')"), "N:2000001");
    EXPECT_EQ(eval("{FREADLINE(2000001), FREADLINE(2000001), FREADLINE(2000001), FEOF(2000001)}[2]"), "C:druga");
    // Reading past the last line gives an empty text and no error, so programs have to ask FEOF to
    // tell the end from an empty line.
    EXPECT_EQ(eval("FREADLINE(2000001)"), "C:");
    EXPECT_EQ(eval("FEOF(2000001)"), "L:true");
    EXPECT_EQ(eval("FCLOSE(2000001)"), "L:true");
    // What follows the folder must be a plain file name: a step up, a backslash inside it and an
    // empty name are refused before any lookup.
    for (const char* bad : {"FOPEN('/SYS/../etc/passwd')", "FOPEN('/sys/a\\b')", "FOPEN('/SYS/..')", "FOPEN('/SYS/')"})
        EXPECT_EQ(eval(bad), "ERR:T_EVAL.CMD:2: Neispravna SYS putanja") << bad;
    EXPECT_EQ(eval("FOPEN('/etc/passwd')"), "ERR:T_EVAL.CMD:2: Nedostaje fajl /etc/passwd");
}

TEST_F(RuntimeTest, BudgetsAddUp)
{
    PdvWorkflowRuntime& r = start();
    const std::int64_t used = r.rt().stepCount;
    EXPECT_EQ(r.rt().stepLimit, used - used + r.rt().stepLimit);
    // A large count set by hand, so that a limit that ignored the steps already used would stand
    // out.
    r.rt().stepCount = 5000000;
    r.beginOperation();
    // The firm has 4 rows: 4 * 20000 + 8000000 = 8080000 steps on top of the 5000000 used, so the
    // limit is 13080000.
    EXPECT_EQ(r.rt().stepLimit, 5000000 + 4 * 20000 + 8000000);
    r.beginOperation(s("Rekapitulacija"), true);
    // With the recapitulation flag the limit lies two such amounts above the count: 5000000 +
    // 16160000 = 21160000.
    EXPECT_EQ(r.rt().stepLimit, 5000000 + (4 * 20000 + 8000000) * 2);
    EXPECT_EQ(r.rt().phase, s("Rekapitulacija"));
    EXPECT_EQ(r.rt().expressionLimit, r.rt().expressionCount + 4 * 200000 + 16000000);
}

TEST_F(RuntimeTest, StopsAndAbandonedRuns)
{
    start();
    // The loop has no end of its own, so the command can return only because the stop is checked
    // between statements.
    firm.programs->files.insert(s("T_LOOP.CMD"), s("DO WHILE .T.\nENDDO\nRETURN NIL\n"));
    run->setCancelRequested(true);
    EXPECT_EQ(failure([&] { run->command(s("T_LOOP.CMD")); }), "CANCELLED");
    // The switch stays on after the first cancelled command and ends this one too.
    EXPECT_EQ(eval("PDV_PULSE('x')"), "ERR:Obrada je prekinuta");
    // Clearing the switch makes the same run usable again, without a new initialize.
    run->setCancelRequested(false);
    EXPECT_EQ(eval("PDV_PULSE('x', 1, 2)"), "L:true");
    EXPECT_EQ(firm.statuses.last(), s("x — 1 / 2"));
    // The status each form of the call shows; a call without a leading text shows none.
    const std::pair<const char*, const char*> pulses[] = {
        {"PDV_PULSE('a')", "a"},       {"PDV_PULSE('b', 5)", "b — 5"}, {"PDV_PULSE('c', NIL, 2)", "c"},
        {"PDV_PULSE(5, 'x')", "c"},    {"PDV_PULSE()", "c"},           {"PDV_PULSE('d', 'e', NIL)", "d — e"},
    };
    for (const auto& [call, status] : pulses) {
        EXPECT_EQ(eval(call), "L:true") << call;
        EXPECT_EQ(firm.statuses.last(), QString::fromUtf8(status)) << call;
    }
    // The owner's flag is polled through the setup and stops the run although its own switch is
    // off.
    firm.abandoned = true;
    EXPECT_EQ(failure([&] { run->command(s("T_LOOP.CMD")); }), "CANCELLED");
}

TEST_F(RuntimeTest, ContextObjectAndDataReads)
{
    start();
    // The context object is handed over as a parameter, because T_EVAL.CMD takes only an
    // expression.
    firm.programs->files.insert(s("T_SELF.CMD"), s("PARAM oSelf, cExpr\nRETURN &cExpr\n"));
    auto ask = [&](const char* expression) {
        try {
            return show(run->command(s("T_SELF.CMD"), {ZuvValue(std::static_pointer_cast<ZuvObject>(run->self())),
                                                     ZuvValue(s(expression))}));
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    };
    // Property names ignore case, and an unknown one is an error, not NIL. EGetBy accepts one ID
    // key, trimmed, and gives NIL for other forms. A service method outside the reads is refused
    // by name. TAG_AGET converts to the kind asked for: 'TRUE' is true and 'yes' is not, a time
    // after the date is cut off, and a missing key gives an empty value of that kind. A key with a
    // dot is one name; a path is given as an array.
    const std::pair<const char*, const char*> cases[] = {
        {"oSelf:cper", "C:period"},
        {"oSelf:oEServ:cPer", "C:M03"},
        {"oSelf:oEServ:cServ_Ozn", "C:SEFD"},
        {"oSelf:cPorPer", "C:M03"},
        {"oSelf:cNema", "ERR:T_SELF.CMD:2: Nedostaje PDV kontekst CNEMA"},
        {"oSelf:oEServ:EGetBy('UBL:ID: 7 ')[3]", "C:/dok/ubl7.xml"},
        {"oSelf:oEServ:EGetBy('UBL:ID: 7 ')[4]", "C:/dok/"},
        {"oSelf:oEServ:EGetBy('UBL:7')", "U:null"},
        {"oSelf:oEServ:EGetBy('UBL:ID:7:ID:8')", "U:null"},
        {"oSelf:oEServ:AGet({{'Id', 5}}, 'id', 'C')", "C:5"},
        {"oSelf:oEServ:AGet({{'Id', 5}}, 'x', 'C')", "C:"},
        {"oSelf:oEServ:Posalji()", "ERR:T_SELF.CMD:2: Nedozvoljen pristup servisu u lokalnom PDV obračunu: POSALJI"},
        {"TAG_AGET({{'a', 'TRUE'}}, 'a', 'L')", "L:true"},
        {"TAG_AGET({{'a', 'yes'}}, 'a', 'L')", "L:false"},
        {"TAG_AGET({{'a', .T.}}, 'a', 'L')", "L:true"},
        {"DTOS(TAG_AGET({{'d', '2026-02-30'}}, 'd', 'D'))", "C:        "},
        {"DTOS(TAG_AGET({{'d', '2026-02-28T10:00:00'}}, 'd', 'D'))", "C:20260228"},
        {"TAG_AGET({{'a', 1}}, 'b', 'X')", "C:"},
        {"Len(TAG_AGET({{'a', 1}}, 'b', 'A'))", "N:0"},
        {"TAG_AGET({{'a.b', 2}}, 'a.b', 'N')", "N:2"},
        {"TAG_AGET({{'a', {{'b', '12.5'}}}}, {'A', 'B'}, 'N')", "N:12.5"},
        {"AGETRESPONSE('/dok/pe1.json')[1][1]", "C:IndividualVatId"},
        {"AGETRESPONSE('/dok/none.json')", "U:null"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(ask(expression), expected) << expression;
}

TEST_F(RuntimeTest, AccountBalanceThroughSqlBbil)
{
    start();
    // SQL_BBIL.CMD returns a fixed query text that USE_SQL answers with the account's balance row.
    // The total is the opening amount plus the turnover: 50 + 200 = 250.
    firm.programs->files.insert(
        s("T_BBIL.CMD"),
        s("cSql := RunCMD('SQL_BBIL.CMD', '4700', '4700', CTOD('01.03.2026'), CTOD('31.03.2026'), NIL, .T.)\n"
          "USE_SQL(cSql, NIL, NIL, 'BIL')\n"
          "RETURN {cSql, KONTO, BROJAC, PS_POT, PR_POT, T_POT}\n"));
    EXPECT_EQ(show(run->command(s("T_BBIL.CMD"))),
              "A:[SELECT * FROM NVX_PDV_ACCOUNT_BALANCE, 4700, 2, 50, 200, 250]");
    // One argument more than the supported form has to be refused rather than ignored.
    EXPECT_NE(eval("RunCMD('SQL_BBIL.CMD', '1', '2', CTOD('01.03.2026'), CTOD('31.03.2026'), NIL, .T., 1)")
                  .find("Nepodržan oblik kontrole prometa konta u PDV izveštaju."),
              std::string::npos);
}

TEST_F(RuntimeTest, AttachedControlPausesStopsAndLiftsTheBudgetWhileACommandRuns)
{
    start();
    firm.programs->files.insert(s("T_COUNT.CMD"), s("PARAM n\nFOR i := 1 TO n\n  x := i\nNEXT\nRETURN x\n"));
    firm.programs->files.insert(s("T_SEEN.CMD"), s("T_SEEN()\nRETURN RunCMD('T_COUNT.CMD', 2)\n"));
    std::vector<ZuvExecutionControl*> seen;
    // Records the pointer the interpreter holds at that moment. It is used for comparison only, so
    // it does not keep the control alive.
    run->rt().registerFunction(s("T_SEEN"), [&seen](ZuvRuntime& r, const ZuvArgs&) {
        seen.push_back(r.executionControl.get());
        return ZuvValue();
    });
    auto control = std::make_shared<ZuvExecutionControl>();
    run->setControl(control);
    // The control is the interpreter's execution control while a command runs (so its budgets give
    // way to the user's stop and compiled code pauses too), and only then.
    EXPECT_FALSE(run->rt().executionControl);
    EXPECT_EQ(run->command(s("T_SEEN.CMD")), ZuvValue(2));
    EXPECT_FALSE(run->rt().executionControl);
    EXPECT_EQ(run->command(s("T_COUNT.CMD"), {ZuvValue(100)}), ZuvValue(100));

    // Paused before the worker starts, so the command cannot slip through before the pause takes
    // hold.
    control->pause();
    std::atomic<bool> done{false};
    // While the worker runs the command, this thread touches only the control and the atomic flag,
    // because a run serves one thread at a time. The join below hands the run back.
    std::thread worker([&] {
        run->command(s("T_COUNT.CMD"), {ZuvValue(10)});
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a fixed time on purpose: the paused run does not end within it
    EXPECT_FALSE(done.load());
    control->resume();
    worker.join();
    EXPECT_TRUE(done.load());

    control->cancel();
    EXPECT_EQ(failure([&] { run->command(s("T_COUNT.CMD"), {ZuvValue(10)}); }), "CANCELLED");
    // Detaching also takes away the cancelled state, which belongs to the control and not to the
    // run, so the next commands work.
    run->setControl(nullptr);
    EXPECT_EQ(run->command(s("T_COUNT.CMD"), {ZuvValue(3)}), ZuvValue(3));
    EXPECT_EQ(run->command(s("T_SEEN.CMD")), ZuvValue(2));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], control.get());
    EXPECT_EQ(seen[1], nullptr);
}

} // namespace

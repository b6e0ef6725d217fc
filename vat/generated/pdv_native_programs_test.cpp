// The native CMD programs: the guard over their received texts, the nesting limit they share with
// the interpreter, their failures and stops against the interpreter's, and what the translator
// refuses.

#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_native_programs.h"
#include "vat/translator/pdv_program_translation.h"
#include "vat/translator/pdv_translation.h"

#include "testing/zuv_test_support.h"
#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_native_io.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <map>
#include <stdexcept>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

const QStringList kPrograms = {u"PDV_STSG.CMD"_qs, u"PDV_USRC.CMD"_qs, u"PDV_UTOT.CMD"_qs, u"PDV_UBAL.CMD"_qs,
                               u"PDV_PPST.CMD"_qs, u"PDV_SPOP.CMD"_qs, u"PDV_ZBIR.CMD"_qs};

QByteArray sourceBytes(const QString& name)
{
    QFile file(test::sourceDir() + u"/vat/legacy/"_qs + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QString sourceText(const QString& name)
{
    return pdvReceivedForm(sourceBytes(name));
}

struct NativeProgramsTest : ::testing::Test, CalculationFixture
{
    NativeProgramsTest()
    {
        dir = temp.path();
        for (const QString& name : kPrograms)
            sources->files.insert(name, sourceText(name));
    }
    void program(const QString& statements)
    {
        sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n") + statements
                                                                      + s("<CLOSE_BASE>\n"),
                                                                  s("Info('kraj')")));
    }
    QTemporaryDir temp;
};

// A run stopped from the progress text that `stopAt` begins: its failure, the statements counted
// when the stop was asked for and afterwards, and the progress texts seen.
struct StoppedRun
{
    QString failure;
    std::int64_t stepsAtStop = -1;
    std::int64_t stepsAfter = -1;
    int depthAfter = -1;
    QStringList seen;
};

StoppedRun stoppedRun(PdvCalculationInput in, bool native, const QString& stopAt)
{
    if (native)
        pdvInstallNativePrograms(in.native);
    StoppedRun out;
    PdvCalculation* running = nullptr;
    in.onProgress = [&](const QString& text) {
        out.seen << text;
        if (text.startsWith(stopAt) && running && out.stepsAtStop < 0) {
            out.stepsAtStop = running->engine().runtime().stepCount;
            running->cancel();
        }
    };
    PdvCalculation calculation(std::move(in));
    running = &calculation;
    try {
        calculation.run();
    } catch (const ZuvCancelled& e) {
        out.failure = e.message();
    } catch (const ZuvError& e) {
        out.failure = u"ZuvError: "_qs + e.message();
    }
    out.stepsAfter = calculation.engine().runtime().stepCount;
    out.depthAfter = calculation.engine().runtime().runDepth + calculation.engine().runtime().compiledDepth;
    return out;
}

} // namespace

TEST(PdvNativePrograms, EachDigestIsTheSha256OfTheTextItsRoutineWasMadeFrom)
{
    const QHash<QString, PdvNativeTables::Command> commands = pdvNativeCommands();
    const QHash<QString, QString> digests = pdvNativeDigests();
    EXPECT_EQ(QStringList(commands.keyBegin(), commands.keyEnd()).size(), kPrograms.size());
    // The IO programs under both their keys, each from its one text.
    const QHash<QString, PdvNativeTables::IoProgram> io = pdvNativeIo();
    EXPECT_EQ(QStringList(io.keyBegin(), io.keyEnd()).size(), 4);
    for (const char* key : {"PDV_GET.IO:0", "PDV_GET.IO:1", "PDV_OBR.IO:0", "PDV_OBR.IO:1"})
        EXPECT_TRUE(io.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(digests.size(), kPrograms.size() + 2);
    QTemporaryDir dir;
    for (const QString& name : kPrograms + QStringList{u"PDV_GET.IO"_qs, u"PDV_OBR.IO"_qs}) {
        ASSERT_TRUE(commands.contains(name) || io.contains(name + u":1"_qs)) << name.toStdString();
        // The form the guard hashes, written out and hashed by the system's own tool.
        const QString path = dir.path() + u'/' + name;
        QFile form(path);
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write(sourceText(name).toUtf8());
        form.close();
        QProcess sum;
        sum.start(u"sha256sum"_qs, {path});
        ASSERT_TRUE(sum.waitForFinished(10000));
        const QString expected = QString::fromLatin1(sum.readAllStandardOutput()).section(u' ', 0, 0);
        EXPECT_EQ(expected.size(), 64);
        EXPECT_EQ(digests.value(name), expected) << name.toStdString();
        EXPECT_EQ(PdvCalculation::sourceDigest(QString::fromUtf8(sourceBytes(name))), expected) << name.toStdString();
    }
}

TEST(PdvNativePrograms, TheReceivedFormReadsLineEndsAsLfAndCodePage852WhereTheTextIsNoUtf8)
{
    EXPECT_EQ(pdvReceivedForm("a\r\nb\rc\n"), u"a\nb\nc\n"_qs);
    EXPECT_EQ(pdvReceivedForm("\xc5\xa1"), u"\u0161"_qs);        // UTF-8 s-caron
    EXPECT_EQ(pdvReceivedForm("\xe7\r\n"), u"\u0161\n"_qs);      // the same letter in code page 852
    EXPECT_EQ(pdvFormDigest(u"PARAMETERS x\n"_qs), PdvCalculation::sourceDigest(u"PARAMETERS x\r\n"_qs));
}

TEST(PdvNativePrograms, TheOutermostProgramLeavesItsFramesOnlyWhileADebuggerWillShowThem)
{
    for (const bool wanted : {false, true}) {
        ZuvRuntime rt;
        PdvNativeContext ctx(rt);
        rt.framesWanted = wanted;
        {
            PdvNativeCommand outer(ctx, u"PDV_UBAL.CMD"_qs);
            outer.parameters({ZuvValue(3)}, {u"NIZNOS"_qs});
            {
                PdvNativeCommand inner(ctx, u"PDV_PPST.CMD"_qs);
                inner.parameters({ZuvValue(u"tekst"_qs)}, {u"CTEKST"_qs});
            }
            EXPECT_TRUE(rt.lastFrames.empty()) << "an inner program leaves none";
        }
        EXPECT_EQ(rt.callStack.size(), 0u);
        EXPECT_EQ(rt.context().frames().size(), 1u);
        if (!wanted) {
            EXPECT_TRUE(rt.lastFrames.empty());
            continue;
        }
        ASSERT_EQ(rt.lastFrames.size(), 2u) << "the base frame and the program's own";
        ASSERT_TRUE(rt.lastFrames.back()->find(u"NIZNOS"));
        EXPECT_EQ(*rt.lastFrames.back()->find(u"NIZNOS"), ZuvValue(3));
        EXPECT_FALSE(rt.lastFrames.back()->find(u"CTEKST"));
    }
}

TEST_F(NativeProgramsTest, AProgramWithOneBlankAddedRunsInterpretedWithTheSameResults)
{
    program(s("<FN> = Info('[' + RunCMD('PDV_PPST.CMD', 'a{PPP:1}b{ppp:2}c') + ']')\n"
              "<FN> = aB := RunCMD('PDV_UBAL.CMD', 1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, 0.5, .T.)\n"
              "<FN> = Info('[' + LTrim(Str(aB[1], 12, 2)) + ']')\n"));
    const PdvNativeOutcome native = pdvRunNativeCase([&] { return input(); }, true);
    EXPECT_EQ(native.nativeCalls, 2);
    EXPECT_TRUE(native.calculation.diagnostics.contains(u"[abc]"_qs));
    EXPECT_TRUE(native.calculation.diagnostics.contains(u"[1000.01]"_qs));
    // One blank at the end of one line of each: the firm's own text, run by the interpreter.
    for (const QString& name : {u"PDV_PPST.CMD"_qs, u"PDV_UBAL.CMD"_qs}) {
        QString changed = sourceText(name);
        changed.replace(u"\nRETURN"_qs, u"\nRETURN "_qs);
        sources->files.insert(name, changed);
    }
    const PdvNativeOutcome changed = pdvRunNativeCase([&] { return input(); }, true);
    EXPECT_EQ(changed.nativeCalls, 0);
    EXPECT_EQ(changed.calculation.failure, native.calculation.failure);
    EXPECT_EQ(changed.calculation.diagnostics, native.calculation.diagnostics);
    EXPECT_EQ(changed.calculation.rows, native.calculation.rows);
    EXPECT_EQ(changed.steps, native.steps);
}

TEST_F(NativeProgramsTest, TheGuardDecidesOncePerProgramPath)
{
    // The same program called thrice: one verdict, three native calls.
    program(s("<FN> = Info(RunCMD('PDV_PPST.CMD', 'x{PPP:1}') + RunCMD('PDV_PPST.CMD', 'y') + RunCMD('pdv_ppst.cmd', 'z'))\n"));
    const PdvNativeComparison r = pdvCompareNative([&] { return input(); });
    EXPECT_EQ(r.difference, QString());
    EXPECT_EQ(r.native.nativeCalls, 3);
    EXPECT_TRUE(r.native.calculation.diagnostics.contains(u"xyz"_qs)) << r.native.calculation.diagnostics.join(u'\n').toStdString();
}

TEST_F(NativeProgramsTest, SixteenProgramsRunNestedAndTheSeventeenthFailsOnBothPaths)
{
    // An interpreted chain of programs whose last one calls a native program (and, for the
    // statement choice, that one calls the marker stripper natively).
    sources->files.insert(s("NEST.CMD"), s("PARAMETERS nLevel\n"
                                           "IF nLevel > 1\n"
                                           "   RETURN RunCMD('NEST.CMD', nLevel - 1)\n"
                                           "ENDIF\n"
                                           "RETURN RunCMD('PDV_PPST.CMD', 'a{PPP:x}b')\n"));
    const auto run = [&](int levels) {
        program(s("<FN> = Info('[' + RunCMD('NEST.CMD', %1) + ']')\n").arg(levels));
        return pdvCompareNative([&] { return input(); });
    };
    // NEST.CMD 15 times and PDV_PPST.CMD: 16 programs.
    const PdvNativeComparison deepest = run(15);
    EXPECT_EQ(deepest.difference, QString());
    EXPECT_EQ(deepest.native.calculation.failure, QString());
    EXPECT_EQ(deepest.native.nativeCalls, 1);
    EXPECT_TRUE(deepest.native.calculation.diagnostics.contains(u"[ab]"_qs));
    const PdvNativeComparison tooDeep = run(16);
    EXPECT_EQ(tooDeep.difference, QString());
    EXPECT_TRUE(tooDeep.native.calculation.failure.endsWith(u"NEST.CMD:5: Previše ugnježdenih CMD poziva"_qs))
        << tooDeep.native.calculation.failure.toStdString();
    EXPECT_EQ(tooDeep.native.nativeCalls, 1); // refused before its first statement
    EXPECT_EQ(tooDeep.native.depthAfter, 0);
}

TEST_F(NativeProgramsTest, NativeProgramsCallingNativeProgramsCountInTheNesting)
{
    // The statement choice calls the marker stripper: at 15 interpreted levels the choice is the
    // 16th program and the stripper the 17th.
    sources->files.insert(s("NEST.CMD"), s("PARAMETERS nLevel\n"
                                           "IF nLevel > 1\n"
                                           "   RETURN RunCMD('NEST.CMD', nLevel - 1)\n"
                                           "ENDIF\n"
                                           "RETURN RunCMD('PDV_STSG.CMD')\n"));
    program(s("<FN> = a_GLK := 'GLK' ; cA_DBF := DBNAME ; mDatNal := I_DOD ; _aZbir_PDV := {} ; _aKn_ := {}\n"
              "<FN> = x := {'Partner', 'Ulica 1', 'Novi Sad', '100000001', .T.}\n"
              "<FN> = _aSt_Dob := {} ; _aSt_Kup := {} ; aPDV_sPOPDV := {} ; i_XOsnov18 := 0 ; i_XOsnov8 := 0 ; l_SaiBezPP := .F.\n"
              "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
              "<FN> = Info(RunCMD('NEST.CMD', 15))\n"));
    const PdvNativeComparison r = pdvCompareNative([&] {
        PdvCalculationInput in = input();
        for (const ZuvRecord& row : in.tables[s("GLK")])
            row->editFields().emplace_back(s("VK"), ZuvValue(s("racun")));
        in.emptyRecords[s("GLK")]->editFields().emplace_back(s("VK"), ZuvValue(s("")));
        return in;
    });
    EXPECT_EQ(r.difference, QString());
    EXPECT_TRUE(r.native.calculation.failure.contains(u"PDV_STSG.CMD:9: Previše ugnježdenih CMD poziva"_qs))
        << r.native.calculation.failure.toStdString();
    EXPECT_EQ(r.native.nativeCalls, 2);
}

TEST_F(NativeProgramsTest, FailuresNameTheSameProgramAndLineOnBothPaths)
{
    sources->files.insert(s("CALLER.CMD"), s("* poziva podprogram\nRETURN RunCMD('PDV_UBAL.CMD', 'x', {1, 0}, {0, 0}, {20, 10}, 0.5, .T.)\n"));
    const struct
    {
        const char* statements;
        const char* failure; // the end of the failure's text
    } cases[] = {
        {"<FN> = RunCMD('PDV_UBAL.CMD', 'x', {1, 0}, {0, 0}, {20, 10}, 0.5, .T.)\n", "PDV_UBAL.CMD:8: "},
        {"<FN> = RunCMD('PDV_UBAL.CMD', 100, 5, {0, 0}, {20, 10}, 0.5, .T.)\n", "PDV_UBAL.CMD:8: "},
        // A failure inside a nested program keeps the innermost location only.
        {"<FN> = RunCMD('CALLER.CMD')\n", "PDV_UBAL.CMD:8: "},
        {"<FN> = RunCMD('PDV_USRC.CMD', 5, {}, {}, {}, {}, 0, 0, '', '', '')\n", "PDV_USRC.CMD:"},
        {"<FN> = RunCMD('PDV_UTOT.CMD')\n", "PDV_UTOT.CMD:"},
        {"<FN> = cPDV_sPOPDV := 5\n<FN> = RunCMD('PDV_SPOP.CMD')\n", "PDV_SPOP.CMD:"},
        {"<FN> = RunCMD('PDV_ZBIR.CMD')\n", "PDV_ZBIR.CMD:"},
    };
    for (const auto& c : cases) {
        program(QString::fromUtf8(c.statements));
        const PdvNativeComparison r = pdvCompareNative([&] { return input(); });
        EXPECT_EQ(r.difference, QString()) << c.statements;
        EXPECT_GT(r.native.nativeCalls, 0) << c.statements;
        EXPECT_TRUE(r.native.calculation.failure.contains(QString::fromUtf8(c.failure)))
            << c.statements << r.native.calculation.failure.toStdString();
        EXPECT_EQ(r.native.depthAfter, 0);
    }
}

TEST_F(NativeProgramsTest, AStopEndsTheNativeProgramAtItsNextStatement)
{
    // The return totals print their message for an empty PPPDV.INI and go on: a stop asked for
    // by that message ends the run at the next statement on both paths.
    program(s("<FN> = _aErr := {} ; _aYes0 := {} ; _aIKor_TOT := {} ; _aZbir_PDV := {{'3.1', 1, 0, 0, 0, 0, 0, 0, 0, 0}}\n"
              "<FN> = RunCMD('PDV_ZBIR.CMD')\n"));
    for (const bool native : {false, true}) {
        PdvCalculationInput in = input();
        in.systemFiles.insert(s("PPPDV.INI"), s(""));
        const StoppedRun r = stoppedRun(std::move(in), native, u"Fajl /sys/PPPDV.INI"_qs);
        EXPECT_EQ(r.failure, u"Obrada je prekinuta"_qs) << native;
        ASSERT_GE(r.stepsAtStop, 0) << native;
        // The interpreter counts the statement it then refuses; the native mark refuses first.
        EXPECT_EQ(r.stepsAfter, r.stepsAtStop + (native ? 0 : 1)) << native;
        EXPECT_EQ(r.depthAfter, 0);
    }
}

TEST_F(NativeProgramsTest, TheStepLimitComesAtTheSameStatementOnBothPaths)
{
    // The return totals again and again until the run's budget of statements is spent.
    program(s("<FN> = _aErr := {} ; _aYes0 := {} ; _aIKor_TOT := {}\n"
              "<FOR> = {'_nB', 1, 100000}\n"
              "<FN> = _aZbir_PDV := {{'3.1', 100.4, 2.5, -2.5, 0, 0, 0, 0, 0, 1}, {'3.2', 10, 20, 0, 0, 0, 0, 0, 0, 0}} ; RunCMD('PDV_ZBIR.CMD')\n"
              "<NEXT>\n"));
    const PdvNativeComparison r = pdvCompareNative([&] {
        PdvCalculationInput in = input();
        in.popdvIni = s("= {'3.1', 'Promet', 'PP', {}}\n= {'3.2', 'Kolona', 'PP', {{'3.1:3', '[3.2]'}}}\n");
        return in;
    });
    EXPECT_EQ(r.difference, QString());
    EXPECT_TRUE(r.native.calculation.failure.endsWith(u"Prekoračen limit koraka"_qs)) << r.native.calculation.failure.toStdString();
    EXPECT_GT(r.native.nativeCalls, 1000);
    EXPECT_EQ(r.native.steps, r.interpreted.steps);
}

namespace {

struct TranslationCase
{
    const char* text;
    const char* refusal; // empty: translated
};

// Each text translated (its first line marked, as the pattern finds) or refused with the text given.
template<typename Translate>
void expectTranslations(std::initializer_list<TranslationCase> cases, const char* firstMark, Translate translate)
{
    const QRegularExpression mark(QString::fromUtf8(firstMark));
    for (const TranslationCase& c : cases) {
        QString refusal;
        try {
            EXPECT_TRUE(translate(QString::fromUtf8(c.text)).contains(mark)) << c.text;
        } catch (const std::runtime_error& e) {
            refusal = QString::fromStdString(e.what());
        }
        if (*c.refusal)
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << c.text << " gave " << refusal.toStdString();
        else
            EXPECT_EQ(refusal, QString()) << c.text;
    }
}

} // namespace

TEST(PdvNativePrograms, TheTranslatorRefusesWhatTheRoutinesDoNotTranslate)
{
    const QSet<QString> keys = {u"x := 1"_qs, u"x > 0"_qs, u"x"_qs};
    expectTranslations({
        {"x := 1\nIF x > 0\n   RETURN x\nENDIF\n", ""},
        {"x = 1\nDO WHILE x > 0\n   EXIT\nENDDO\n", ""},
        // After a RETURN outside every structure nothing is translated, not even a broken IF.
        {"RETURN x\nIF y\nUSE tabela\n", ""},
        {"IF x > 0\n   STOP\nENDIF\n", ""},
        {"USE tabela\n", "T.CMD:1: naredba USE"},
        {"x := 1\n? x\n", "T.CMD:2: naredba ?"},
        {"PRIVATE x\n", "T.CMD:1: naredba PRIVATE"},
        // ELSEIF is the interpreter's, but no VAT program has one: refused rather than taken for an expression.
        {"IF x > 0\nELSEIF x > 0\nENDIF\n", "T.CMD:2: naredba ELSEIF"},
        {"DBF_REPL {{'A', 1}}\n", "T.CMD:1: naredba DBF_REPL"},
        {"y := 2\n", "T.CMD:1: izraz van liste kljuceva: y := 2"},
        {"IF x > 0\nx := 1\n", "T.CMD:2: nezatvorena struktura"},
        {"x := 1\nFUNCTION f\nRETURN x\n", "T.CMD:2: FUNCTION u programu"},
    }, "PDV_MARK\\(1\\);|\\(p, 1[,)]", [&](const QString& text) { return pdvTranslateCommand({u"T.CMD"_qs, text}, u"command_t"_qs, keys); });
}

TEST(PdvNativePrograms, TheRoutineMarksTheKeywordLinesTheLineInterpreterExecutes)
{
    const QSet<QString> keys = {u"a"_qs, u"b"_qs, u"x := 1"_qs, u"1"_qs, u"3"_qs, u"-1"_qs};
    const QString text = s("IF a\n"          // 1
                           "   x := 1\n"     // 2
                           "ELSE\n"          // 3
                           "   x := 1\n"     // 4
                           "ENDIF\n"         // 5
                           "DO CASE\n"       // 6
                           "CASE a\n"        // 7
                           "   x := 1\n"     // 8
                           "CASE b\n"        // 9
                           "   RETURN a\n"   // 10
                           "OTHERWISE\n"     // 11
                           "   x := 1\n"     // 12
                           "ENDCASE\n"       // 13
                           "FOR i := 1 TO 3 STEP -1\n" // 14
                           "   LOOP\n"       // 15
                           "NEXT\n");        // 16
    // A mark of its own, or one made by the call that runs the statement or its condition.
    static const QRegularExpression marked(u"PDV_MARK\\((\\d+)\\)|\\(p, (\\d+)[,)]"_qs);
    // Without routine numbers every expression runs through the command's helpers; with them
    // the conditions and statements call their routines by name: the same lines are marked.
    const QHash<QString, int> numbers = {{u"a"_qs, 7}, {u"b"_qs, 8}, {u"x := 1"_qs, 9}, {u"1"_qs, 10}, {u"3"_qs, 11}, {u"-1"_qs, 12}};
    for (const QHash<QString, int>& given : {QHash<QString, int>(), numbers}) {
        const QString routine = pdvTranslateCommand({u"T.CMD"_qs, text}, u"command_t"_qs, keys, given);
        // The then-branch marks ELSE, the else-branch ENDIF; a CASE branch the next CASE line, the
        // branch that returns nothing more, the last one ENDCASE; LOOP goes to the NEXT mark.
        QStringList marks;
        for (const QString& line : routine.split(u'\n')) {
            const QString t = line.trimmed();
            if (const QRegularExpressionMatch m = marked.match(t); m.hasMatch())
                marks << QStringLiteral("mark %1").arg(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
            else if (t.startsWith(u"goto ") || t.startsWith(u"loop") || t.startsWith(u"pdvForStep"))
                marks << t;
        }
        EXPECT_EQ(marks, (QStringList{u"mark 1"_qs, u"mark 2"_qs, u"mark 3"_qs, u"mark 4"_qs, u"mark 5"_qs, u"mark 6"_qs,
                                      u"mark 8"_qs, u"mark 9"_qs, u"mark 10"_qs, u"mark 12"_qs, u"mark 13"_qs, u"mark 14"_qs,
                                      u"pdvForStep(step);"_qs, u"mark 15"_qs, u"goto loop1;"_qs, u"loop1:"_qs, u"mark 16"_qs}))
            << routine.toStdString();
        if (given.isEmpty())
            continue;
        // The IF's condition runs its routine with the mark, a CASE condition after the line is noted.
        EXPECT_TRUE(routine.contains(u"if (pdvTest<&r7>(p, 1)) {"_qs)) << routine.toStdString();
        EXPECT_TRUE(routine.contains(u"c.runtime.callStack.back().line = 9;\n"_qs)) << routine.toStdString();
        EXPECT_TRUE(routine.contains(u"if (pdvTest<&r8>(p)) {"_qs)) << routine.toStdString();
        EXPECT_TRUE(routine.contains(u"ZuvValue r7(ZuvRuntime& rt);\n"_qs)) << routine.toStdString();
        EXPECT_TRUE(routine.contains(u"return pdvValue<&r7>(p);"_qs)) << routine.toStdString();
        EXPECT_TRUE(routine.contains(u"const ZuvNumber step = pdvForNumber(pdvValue<&r12>(p));"_qs)) << routine.toStdString();
    }
}

namespace {

ZuvValue yes(ZuvRuntime&)
{
    return ZuvValue(true);
}

} // namespace

TEST(PdvNativePrograms, TheStoresOfAProgramShareOneConstantPerNameAndLiteralOfTheirUnit)
{
    const QSet<QString> keys = {u"x := 'a'"_qs, u"y := x + 'a'"_qs, u"z := 1.5"_qs, u"x := z + 1.5"_qs};
    const QString routine =
        pdvTranslateCommand({u"T.CMD"_qs, s("x := 'a'\ny := x + 'a'\nz := 1.5\nx := z + 1.5\n")}, u"command_t"_qs, keys);
    // Each made once at the unit's scope, before the first routine that reads it.
    for (const QString& made : {u"pdvSite(QStringLiteral(\"X\"))"_qs, u"pdvSite(QStringLiteral(\"Y\"))"_qs,
                                u"pdvSite(QStringLiteral(\"Z\"))"_qs, u"ZuvValue(QStringLiteral(\"a\"))"_qs,
                                u"ZuvNumber::parse(QStringLiteral(\"1.5\"))"_qs}) {
        EXPECT_EQ(routine.count(made), 1) << made.toStdString() << "\n" << routine.toStdString();
        EXPECT_LT(routine.indexOf(made), routine.indexOf(u"pdvStore0("_qs)) << made.toStdString();
    }
    EXPECT_FALSE(routine.contains(u"static const PdvSite&"_qs)) << routine.toStdString();
    EXPECT_FALSE(routine.contains(u"static const ZuvNumber"_qs)) << routine.toStdString();
    EXPECT_TRUE(routine.contains(u"inline ZuvValue pdvStore3("_qs)) << routine.toStdString();
}

TEST(PdvNativePrograms, EveryFormOfAStatementCountsItsExpressionAndMeetsTheBudgetAsTheSharedCallDoes)
{
    // Each form a statement or condition of a generated program takes, beside the shared call of
    // a routine after a mark: one step, one expression, one compiled hit; at the end of the
    // expression budget the same failure at the mark's line, the expression counted, the hit not.
    struct Form
    {
        const char* name;
        std::function<void(PdvNativeCommand&)> run;
    };
    const std::vector<Form> forms = {
        {"the shared call", [](PdvNativeCommand& p) { p.mark(7); p.x(&yes); }},
        {"a statement by name", [](PdvNativeCommand& p) { pdvRun<&yes>(p, 7); }},
        {"a condition by name", [](PdvNativeCommand& p) { EXPECT_TRUE(pdvTest<&yes>(p, 7)); }},
        {"a condition by name after its line", [](PdvNativeCommand& p) { p.mark(7); EXPECT_TRUE(pdvTest<&yes>(p)); }},
        {"a value by name", [](PdvNativeCommand& p) { p.mark(7); EXPECT_EQ(pdvValue<&yes>(p), ZuvValue(true)); }},
        {"a statement through a pointer", [](PdvNativeCommand& p) { pdvRun(p, 7, &yes); }},
        {"a condition through a pointer", [](PdvNativeCommand& p) { EXPECT_TRUE(pdvTest(p, 7, &yes)); }},
    };
    for (const Form& form : forms) {
        for (const bool spent : {false, true}) {
            ZuvRuntime rt;
            PdvNativeContext ctx(rt);
            PdvNativeCommand p(ctx, u"T.CMD"_qs);
            const std::int64_t steps = rt.stepCount;
            const std::int64_t expressions = rt.expressionCount;
            const std::int64_t hits = rt.compiledExpressionCount;
            if (spent)
                rt.expressionLimit = rt.expressionCount;
            QString failure;
            try {
                try {
                    form.run(p);
                } catch (...) {
                    p.fail();
                }
            } catch (const ZuvError& e) {
                failure = e.message();
            }
            EXPECT_EQ(failure, spent ? u"T.CMD:7: Prekoračen limit izraza"_qs : QString()) << form.name;
            EXPECT_EQ(rt.stepCount, steps + 1) << form.name;
            EXPECT_EQ(rt.expressionCount, expressions + 1) << form.name;
            EXPECT_EQ(rt.compiledExpressionCount, hits + (spent ? 0 : 1)) << form.name;
        }
    }
}

TEST(PdvNativePrograms, AForLoopRunsWhileItsCounterIsNotBeyondTheEndInTheStepsDirection)
{
    const auto n = [](const char* text) { return ZuvNumber::parse(QString::fromLatin1(text)); };
    EXPECT_TRUE(pdvForRuns(n("1"), n("3"), n("1")));
    EXPECT_TRUE(pdvForRuns(n("3"), n("3"), n("1")));
    EXPECT_FALSE(pdvForRuns(n("4"), n("3"), n("1")));
    EXPECT_TRUE(pdvForRuns(n("3"), n("1"), n("-1")));
    EXPECT_FALSE(pdvForRuns(n("1"), n("3"), n("-1")));
    EXPECT_TRUE(pdvForRuns(n("1.50"), n("1.5"), n("0.5")));
    try {
        pdvForStep(n("0.00"));
        ADD_FAILURE() << "a zero step was taken";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), u"Neispravan FOR korak"_qs);
    }
}

TEST(PdvNativePrograms, AForCounterIsTheVariableItsNameFindsAtEachPass)
{
    static const QString i = u"I"_qs;
    static const QString j = u"J"_qs;
    static const PdvSite iSite(i);
    static const PdvSite jSite(j);
    // Made by its name or through its site, a counter is the same variable.
    for (const bool bySite : {false, true}) {
        SCOPED_TRACE(bySite ? "by its site" : "by its name");
        ZuvRuntime rt;
        PdvNativeContext c(rt);
        ZuvContext& variables = rt.context();
        const ZuvNumber one = ZuvNumber::fromInt(1);
        const ZuvNumber to = ZuvNumber::fromInt(100);
        const auto made = [&](std::optional<PdvForCounter>& counter, const QString& name, const PdvSite& site) {
            if (bySite)
                counter.emplace(c, site, one);
            else
                counter.emplace(c, name, one);
            return &*counter;
        };
        std::optional<PdvForCounter> iHeld;
        PdvForCounter& counter = *made(iHeld, i, iSite);
        EXPECT_EQ(variables.get(i), ZuvValue(1));
        ASSERT_TRUE(pdvForNext(counter, to, one));
        EXPECT_EQ(variables.get(i), ZuvValue(2));
        // A PRIVATE of the name made in the body is the counter until its frame ends.
        variables.pushFrame();
        variables.declarePrivate(i, ZuvValue(10));
        ASSERT_TRUE(pdvForNext(counter, to, one));
        EXPECT_EQ(variables.get(i), ZuvValue(11));
        variables.popFrame();
        ASSERT_TRUE(pdvForNext(counter, to, one));
        EXPECT_EQ(variables.get(i), ZuvValue(3));
        // Another frame with another PRIVATE of the name: that one, not the private before it.
        for (const int value : {20, 30}) {
            variables.pushFrame();
            variables.declarePrivate(i, ZuvValue(value));
            ASSERT_TRUE(pdvForNext(counter, to, one));
            EXPECT_EQ(variables.get(i), ZuvValue(value + 1));
            variables.popFrame();
        }
        ASSERT_TRUE(pdvForNext(counter, to, one));
        EXPECT_EQ(variables.get(i), ZuvValue(4));
        // The end passed in the step's direction, and a counter given a text.
        EXPECT_FALSE(pdvForNext(counter, ZuvNumber::fromInt(4), one));
        variables.put(i, ZuvValue(u"x"_qs));
        EXPECT_EQ(pdv_test::failure([&] { pdvForNext(counter, to, one); }), "Očekivan broj, dobijeno x");
        // A public counter released in the body is gone.
        variables.setPublic(j, ZuvValue(5));
        std::optional<PdvForCounter> jHeld;
        PdvForCounter& released = *made(jHeld, j, jSite);
        ASSERT_TRUE(pdvForNext(released, to, one));
        EXPECT_EQ(variables.get(j), ZuvValue(2));
        ASSERT_TRUE(variables.removePublic(j));
        EXPECT_EQ(pdv_test::failure([&] { pdvForNext(released, to, one); }), "Nepoznata promenljiva: J");
    }
}

// A DO or FOR loop's condition text is evaluated at every pass, by the routine of the map installed at
// that pass (by the parser without one).
TEST(PdvNativePrograms, IoLoopsTestTheirConditionAtEveryPassThroughTheMapInstalledThen)
{
    ZuvRuntime rt;
    ZuvHelpers(rt).registerAll();
    QTemporaryDir dir;
    ZuvDbf dbf{rt, dir.path()};
    PdvNativeContext ctx{rt};
    PdvNativeIo io(u"T.IO"_qs, ctx, dbf, {}, [](const QString&) {});
    PdvNativeIoCall call(ctx, io);
    const auto list = [](ZuvList items) { return ZuvValue(zuvNewArray(std::move(items))); };
    call.openBase(list({ZuvValue(u"ST"_qs), ZuvValue(true), list({list({ZuvValue(u"N"_qs), ZuvValue(u"N"_qs), ZuvValue(3), ZuvValue(0)})})}));
    for (int i = 1; i <= 4; ++i)
        call.change(QStringLiteral("{{'N', %1}}").arg(i), true);
    const auto passes = [&](const char* condition, const std::function<void(int)>& atPass = {}) {
        int n = 0;
        for (bool more = call.doBegin(list({ZuvValue(u"ST"_qs), ZuvValue(), ZuvValue(), ZuvValue(QString::fromLatin1(condition))})); more;
             more = call.again()) {
            if (atPass)
                atPass(++n);
            else
                ++n;
        }
        return n;
    };
    EXPECT_EQ(passes("N < 3"), 2);

    int asked = 0;
    auto answering = [&](bool answer) {
        auto map = std::make_shared<QHash<QString, ZuvCompiledHandler>>();
        map->insert(u"DALJE"_qs, [&asked, answer](ZuvRuntime&) {
            ++asked;
            return ZuvValue(answer);
        });
        return map;
    };
    rt.compiledExpressions = answering(true);
    EXPECT_EQ(passes("DALJE"), 4);
    EXPECT_EQ(asked, 4);
    asked = 0;
    EXPECT_EQ(passes("DALJE", [&](int n) {
                  if (n == 2)
                      rt.compiledExpressions = answering(false);
              }),
              2);
    EXPECT_EQ(asked, 3) << "the first pass, the second and the refusal after it";
    rt.compiledExpressions.reset();
    EXPECT_EQ(passes("N < 4"), 3);

    // A DO loop over another table gives the selection back when it ends, by its condition or by
    // EXIT, and when it does not run at all.
    rt.openArea(u"DR"_qs, {});
    rt.select(ZuvValue(u"DR"_qs));
    EXPECT_EQ(passes("N < 3"), 2);
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), u"DR"_qs);
    ASSERT_TRUE(call.doBegin(list({ZuvValue(u"ST"_qs), ZuvValue(), ZuvValue(), ZuvValue(u"N < 3"_qs)})));
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), u"ST"_qs);
    call.exitLoop();
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), u"DR"_qs);
    EXPECT_EQ(passes("N > 9"), 0);
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), u"DR"_qs);
    rt.close(ZuvValue(u"DR"_qs));

    // FOR {name, from, to, condition}: the counter is the name's variable in upper case.
    struct ForCase
    {
        ZuvList definition;
        int passes;
        std::string last; // the counter after the loop, or the failure
    };
    const ForCase cases[] = {
        {{ZuvValue(u"i"_qs), ZuvValue(1), ZuvValue(3)}, 3, "N:4"},
        {{ZuvValue(u"i"_qs), ZuvValue(1), ZuvValue(3), ZuvValue(u"I < 2"_qs)}, 1, "N:2"},
        {{ZuvValue(u"i"_qs), ZuvValue(1), ZuvValue(3), ZuvValue()}, 3, "N:4"},
        {{ZuvValue(u"i"_qs), ZuvValue(5), ZuvValue(3)}, 0, "N:5"},
        {{ZuvValue(u"i"_qs), ZuvValue(1)}, 0, "ERR:Očekivan broj, dobijeno null"},
    };
    for (const ForCase& c : cases) {
        int n = 0;
        const std::string last = test::attempt([&] {
            for (bool more = call.forBegin(list(c.definition)); more; more = call.again())
                ++n;
            return rt.context().get(u"I"_qs);
        });
        EXPECT_EQ(n, c.passes) << last;
        EXPECT_EQ(last, c.last);
    }
    // A PRIVATE of the name made in a pass is the counter while its frame lasts; a counter
    // released in a pass is missed.
    ZuvContext& variables = rt.context();
    ASSERT_TRUE(call.forBegin(list({ZuvValue(u"i"_qs), ZuvValue(1), ZuvValue(20)})));
    variables.pushFrame();
    variables.declarePrivate(u"I"_qs, ZuvValue(10));
    ASSERT_TRUE(call.again());
    EXPECT_EQ(test::show(variables.get(u"I"_qs)), "N:11");
    variables.popFrame();
    ASSERT_TRUE(call.again());
    EXPECT_EQ(test::show(variables.get(u"I"_qs)), "N:2");
    variables.setPublic(u"J"_qs, ZuvValue(1));
    ASSERT_TRUE(call.forBegin(list({ZuvValue(u"j"_qs), ZuvValue(1), ZuvValue(20)})));
    ASSERT_TRUE(call.again());
    ASSERT_TRUE(variables.removePublic(u"J"_qs));
    EXPECT_EQ(test::attempt([&] { return ZuvValue(call.again()); }), "ERR:Nepoznata promenljiva: J");
    call.finish(ZuvValue());
}

TEST(PdvNativePrograms, AnIoProgramIsTranslatedStatementByStatementOrRefusedWithItsLine)
{
    const QSet<QString> keys = {u"a := 1"_qs, u"b := 2"_qs, u"a > 0"_qs, u".T."_qs, u"{'GLK', 0}"_qs, u"{'a', 1, 2}"_qs};
    expectTranslations({
        {"<FN> = a := 1 ; b := 2\n<IF> = a > 0\n<FN> = b := 2\n<ELSE>\n<STOP>\n<ENDIF>\n<RETURN> = .T.\n", ""},
        // A value continued on the next line.
        {"<FN> = a :=\n= 1\n", ""},
        // Read by the IO interpreter's reader: a tag in either case, CR LF line ends.
        {"<fn> = a := 1\r\n<Return> = .T.\r\n", ""},
        // A continuation before every statement fails the whole text, as the interpreter fails it.
        {"= 1\n<FN> = a := 1\n", "T.IO:0: IO nastavak bez naredbe"},
        {"<DO> = {'GLK', 0}\n<LOOP> = a > 0\n<FOR> = {'a', 1, 2}\n<EXIT>\n<NEXT>\n<ENDDO>\n", ""},
        {"<ZAP> = .T.\n", "T.IO:1: naredba ZAP"},
        {"<DO> = {'GLK', 0}\n<NEXT>\n", "T.IO:2: NEXT bez otvaranja"},
        {"<FN> = c := 3\n", "T.IO:1: izraz van liste kljuceva: c := 3"},
        {"<ENDIF>\n", "T.IO:1: ENDIF bez IF"},
    }, "PDV_IO_MARK\\(1\\);", [&](const QString& text) { return pdvTranslateIo({u"T.IO"_qs, text}, u"io_t"_qs, keys); });
}

namespace {

struct BlockPlaces
{
    const char* block;        // as the program writes it
    std::vector<int> lines;   // of the statements that make it
    bool equalScan = false;   // {|x| x == value}: compared directly
};

// From the calculation program's unit: per block routine the lines of the statements that make
// it (the last mark before the statement's routine runs), and whether an equality scan takes it.
struct MadeBlocks
{
    std::map<QString, std::vector<int>> lines;
    std::map<QString, bool> equal;
    QStringList mapKeysWithBlocks; // statements whose block would come from the expression map
    QString unit;
};

MadeBlocks madeBlocks()
{
    QFile file(test::sourceDir() + u"/vat/generated/pdv_expression_keys.txt"_qs);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    QSet<QString> keys;
    for (const PdvKey& key : pdvReadKeys(QString::fromUtf8(file.readAll()), &error))
        keys.insert(key.text);
    EXPECT_EQ(error, QString());
    MadeBlocks out;
    out.unit = pdvTranslatePrograms({{u"PDV_OBR.IO"_qs, sourceText(u"PDV_OBR.IO"_qs)}}, keys).units.at(0);
    static const QRegularExpression statement(u"^ZuvValue pdvStatement(\\d+)\\(ZuvRuntime& rt\\)\n\\{\n(.*?)^\\}\n"_qs,
                                              QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression made(u"&(pdvBlock\\d+)\\)"_qs);
    std::map<int, QStringList> blocksOf;
    std::map<int, bool> equalOf;
    for (const QRegularExpressionMatch& m : statement.globalMatch(out.unit)) {
        for (const QRegularExpressionMatch& b : made.globalMatch(m.captured(2)))
            blocksOf[m.captured(1).toInt()] << b.captured(1);
        equalOf[m.captured(1).toInt()] = m.captured(2).contains(u"c.equalScan("_qs);
    }
    static const QRegularExpression fromMap(u"pdvKeyRoutine\\((QStringLiteral\\(\".*\\{\\|.*)\\);"_qs);
    for (const QRegularExpressionMatch& m : fromMap.globalMatch(out.unit))
        out.mapKeysWithBlocks << m.captured(1);
    static const QRegularExpression mark(u"PDV_IO_MARK\\((\\d+)\\)"_qs);
    static const QRegularExpression run(u"p\\.x\\(r\\.e(\\d+)\\)"_qs);
    int line = 0;
    for (const QString& text : out.unit.split(u'\n')) {
        if (const QRegularExpressionMatch m = mark.match(text); m.hasMatch())
            line = m.captured(1).toInt();
        for (const QRegularExpressionMatch& m : run.globalMatch(text)) {
            const int k = m.captured(1).toInt();
            for (const QString& block : blocksOf[k]) {
                out.lines[block].push_back(line);
                out.equal[block] = out.equal[block] || equalOf[k];
            }
        }
    }
    return out;
}

} // namespace

// The calculation program's code blocks come from 28 routines of its own unit, numbered in the
// order the program first makes them, each made at the statements that use it, in the lines of
// the program's text (1 to 2,819): the same lines its marks and error texts name.
TEST(PdvNativePrograms, TheCalculationProgramMakesEachCodeBlockAtItsStatementsFromItsOwnRoutine)
{
    const auto from = [](int first, int last, int step = 1) {
        std::vector<int> out;
        for (int l = first; l <= last; l += step)
            out.push_back(l);
        return out;
    };
    const auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (const std::vector<int>& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const std::vector<BlockPlaces> expected = {
        {"{|x| _cSimb_ += x }", {12}},
        {"{|x,p| l:=('#'$x), x:=strTran(x,'#','')", {96}},
        {"{|x,p| c := IF(Left(x,1)$\"DP\",substr(x,2),x), aAdd(PP_IO_DP,{c,IF(Left(x,1)$\"DP\",Left(x,1),\"\"),.F.}), PDV_IO_18[p]:=c }", {99}},
        {"{|x,p| c := IF(Left(x,1)$\"DP\",substr(x,2),x), aAdd(PP_IO_DP,{c,IF(Left(x,1)$\"DP\",Left(x,1),\"\"),.F.}), PDV_IO_8[p]:=c }", {102}},
        {"{|x| aAdd(aKn_PP,x)}", from(145, 154)},
        {"{|x| aAdd(aKn_PDV,x)}", from(156, 171)},
        {"{|y| Left(KONTO,Len(y))==y}", {230}},
        {"{|y| y[1]==KONTO .and. ( (Val(y[2])<>0", {231}},
        {"{|x| aAdd(_a,{'N.VNAL<>',x}) }", {257, 457, 1076, 1310, 1560, 1801, 1945, 2186, 2377, 2455, 2529}},
        {"{|x| x[1]==Left(KONTO,len(x[1]))}", {268, 330, 347}},
        {"{|x| x==VNAL+NALOG+str(RBR,5)}", {275, 468, 1086, 1320, 1570, 1811, 1955, 2196, 2386}, true},
        {"{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR}", {286, 481, 1096, 1331, 1580, 1821, 1965, 2206, 2395}},
        {"{|x| x$BRDOK}", {310, 515, 1119, 1361, 1396, 1608, 1843, 1988, 2229}},
        {"{|x| Left(KONTO,Len(x))==x}", join({{329, 346}, from(541, 551, 5), {556, 562}, from(570, 585, 5), {1136, 1141, 1383}, from(1415, 1420, 5),
                                              {1427, 1432, 1438, 1450}, from(1630, 1635, 5), from(1642, 1647, 5), from(1858, 1868, 5),
                                              {2008, 2013, 2246, 2251}})},
        {"{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) }", {431, 880, 1049, 1269, 1506, 1730, 1890, 2131, 2325, 2417}},
        {"{|x| IF(x[1]='D',aAdd(aKn_5,x[2]),) }", {447}},
        {"{|x| x==Left(xKn,Len(x)) }", {599, 1653}},
        {"{|q| Left(__u47Account,Len(q))==q}", {674, 674, 675, 675}}, // two scans in each statement
        {"{|q| q[1]==Left(__uIOAccount,Len(q[1]))}", {701, 2089}},
        {"{|q| Left(__uIOAccount,Len(q))==q}", {703, 704, 2091, 2092}},
        {"{|x| x==SIFOJ }", {1339, 1374, 1412, 1448, 1588, 1622}, true},
        {"{|x| IF(x[1]='P',aAdd(aKn_6,x[2]),) }", {1550}},
        {"{|x| x[1]==cSt0}", {2422}},
        {"{|x| aAdd(aU_PDV,x)}", from(2435, 2441)},
        {"{|x| aAdd(aI_PDV,x)}", from(2443, 2449)},
        {"{|x| x==Left(KONTO,Len(x)) }", join({from(2464, 2488, 4), from(2537, 2557, 4)})},
        {"{|x| x[1]=v .and. x[2]=z }", {2729}},
        {"{|a,b| a[1]<b[1]}", {2781}},
    };
    const MadeBlocks made = madeBlocks();
    EXPECT_EQ(made.mapKeysWithBlocks, QStringList());
    ASSERT_EQ(made.lines.size(), expected.size()) << made.unit.toStdString();
    const QStringList program = sourceText(u"PDV_OBR.IO"_qs).split(u'\n');
    size_t places = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const QString routine = u"pdvBlock%1"_qs.arg(i + 1, 2, 10, QLatin1Char('0'));
        const BlockPlaces& e = expected[i];
        EXPECT_EQ(made.lines.at(routine), e.lines) << routine.toStdString() << " " << e.block;
        EXPECT_EQ(made.equal.at(routine), e.equalScan) << routine.toStdString();
        places += e.lines.size();
        // Each line is one of the program's statements that writes the block.
        for (const int line : e.lines) {
            ASSERT_LE(line, program.size());
            EXPECT_TRUE(program[line - 1].contains(QString::fromUtf8(e.block))) << line << ": " << e.block;
        }
    }
    EXPECT_EQ(places, 164u);
}

namespace {

ZuvRecord ledgerRow(const char* nalog, int rbr, const char* konto, const char* subanal, const char* dug, const char* pot, const char* vk,
                    const char* brdok, bool outOfVat = false, const char* vnal = "10")
{
    return record({{"VNAL", ZuvValue(s(vnal))},         {"NALOG", ZuvValue(s(nalog))},
                   {"RBR", ZuvValue(ZuvNumber::fromInt(rbr))}, {"KONTO", ZuvValue(s(konto))},
                   {"SUBANAL", ZuvValue(s(subanal))},   {"DUG", number(dug)},
                   {"POT", number(pot)},                {"VK", ZuvValue(s(vk))},
                   {"BRDOK", ZuvValue(s(brdok))},       {"DATUM", ZuvValue(QDate(2024, 3, 10))},
                   {"DATPRIJ", ZuvValue(QDate())},      {"SIFOJ", ZuvValue(s(""))},
                   {"VD_ROB", ZuvValue(s(""))},         {"NE_U_PDV", ZuvValue(outOfVat)},
                   {"IOS_DUG", number("0")},            {"POPDV_STAV", ZuvValue(s(""))},
                   {"OSN_POR", number("0")},            {"OSN_PORP", number("0")},
                   {"SEF", ZuvValue(s(""))}});
}

// A small ledger with a document of most books, a correction, VAT postings no book takes and a
// row left out of VAT, under the shipped calculation program, parameter reader and sub-programs.
struct WholeProgramTest : NativeProgramsTest
{
    WholeProgramTest()
    {
        sources->files.insert(s("PDV_OBR.IO"), sourceText(u"PDV_OBR.IO"_qs));
        sources->files.insert(s("PDV_GET.IO"), sourceText(u"PDV_GET.IO"_qs));
    }
    PdvCalculationInput whole()
    {
        PdvCalculationInput in = input();
        in.tables.insert(s("GLK"), {
            ledgerRow("1", 1, "4350", "77", "0", "1200", "Racun dobavljaca", "UR-1"), // purchase
            ledgerRow("1", 2, "270", "", "200", "0", "Racun dobavljaca", "UR-1"),
            ledgerRow("1", 3, "5120", "", "1000", "0", "Racun dobavljaca", "UR-1"),
            ledgerRow("2", 1, "2040", "", "1200", "0", "Pazar $F", "MP-2"),         // retail
            ledgerRow("2", 2, "4760", "", "0", "200", "Pazar", "MP-2"),
            ledgerRow("2", 3, "6040", "", "0", "1000", "Pazar", "MP-2"),
            ledgerRow("3", 1, "2041", "123", "1310", "0", "Racun", "IR-3"),         // sale
            ledgerRow("3", 2, "470", "", "0", "200", "Racun", "IR-3"),
            ledgerRow("3", 3, "471", "", "0", "10", "Racun", "IR-3"),
            ledgerRow("3", 4, "6140", "", "0", "1100", "Racun", "IR-3"),
            ledgerRow("4", 1, "1500", "", "1200", "0", "Avans 20%", "DA-4"),        // advance given
            ledgerRow("4", 2, "272", "", "200", "0", "Avans 20%", "DA-4"),
            ledgerRow("4", 3, "4350", "", "0", "1400", "Avans 20%", "DA-4"),
            ledgerRow("5", 1, "8000", "", "0", "0", "$3.2=1500", "K-5"),            // correction
            ledgerRow("6", 1, "271", "", "30", "0", "bez oznake", "U-6"),           // not taken
            ledgerRow("7", 1, "2040", "", "100", "0", "Pazar", "MP-7", true),       // out of VAT
        });
        std::vector<ZuvRecord> orders;
        for (const char* nalog : {"1", "2", "3", "4", "5", "6", "7"})
            orders.push_back(record({{"VNAL", ZuvValue(s("10"))}, {"NALOG", ZuvValue(s(nalog))}, {"STATUS", ZuvValue(s("P"))},
                                     {"DATUM", ZuvValue(QDate(2024, 3, 10 + QByteArray(nalog).toInt()))}}));
        in.tables.insert(s("F_NALOG"), orders);
        in.tables.insert(s("S_KP"), {record({{"SIFRA", ZuvValue(s("2040"))}, {"AMG", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s("Kupci"))}}),
                                     record({{"SIFRA", ZuvValue(s("4350"))}, {"AMG", ZuvValue(s("K"))}, {"NAZIV", ZuvValue(s("Dobavljaci"))}})});
        in.tables.insert(s("S_PP"), {record({{"SIFRA", ZuvValue(s("123"))}, {"NAZIV", ZuvValue(s("Kupac"))}, {"ADRESA", ZuvValue(s("Ulica 1"))},
                                             {"POSTA", ZuvValue(s("Beograd"))}, {"PIB", ZuvValue(s("100000001"))}, {"PDV", ZuvValue(true)}})});
        in.emptyRecords.insert(s("S_PP"), record({{"SIFRA", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s(""))}, {"ADRESA", ZuvValue(s(""))},
                                                  {"POSTA", ZuvValue(s(""))}, {"PIB", ZuvValue(s(""))}, {"PDV", ZuvValue(false)}}));
        in.emptyRecords.insert(s("GLK"), ledgerRow("", 0, "", "", "0", "0", "", ""));
        // The partners by account group and analytics.
        in.tables.insert(s("S_SUB"), {record({{"TIP", ZuvValue(s("P"))}, {"SIFRA", ZuvValue(s("77"))}, {"NAZIV", ZuvValue(s("Dobavljac"))},
                                              {"ADRESA", ZuvValue(s("Ulica 2"))}, {"POSTA", ZuvValue(s("Novi Sad"))},
                                              {"PIB", ZuvValue(s("100000002"))}, {"PDV", ZuvValue(true)}})});
        in.emptyRecords.insert(s("S_SUB"), record({{"TIP", ZuvValue(s(""))}, {"SIFRA", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s(""))},
                                                   {"ADRESA", ZuvValue(s(""))}, {"POSTA", ZuvValue(s(""))}, {"PIB", ZuvValue(s(""))},
                                                   {"PDV", ZuvValue(false)}}));
        in.configText = QString();
        in.popdvIni = s("= {'3.2', 'Promet', 'PP', {{NIL, 'OSN18'}, {'3.2:2', 'PDV18'}}}\n"
                        "= {'8a.2', 'Nabavka', 'PP', {{NIL, 'OSN18'}, {'8a.2:3', 'PDV18'}}}\n");
        return in;
    }
};

} // namespace

TEST_F(WholeProgramTest, TheCalculationProgramRunsNativelyAlikeWithTheInterpreter)
{
    auto calculationCalls = std::make_shared<int>(0);
    const auto counted = [calculationCalls](PdvNativeTables& tables) {
        const PdvNativeTables::IoProgram program = tables.io.value(u"PDV_OBR.IO:1"_qs);
        tables.io.insert(u"PDV_OBR.IO:1"_qs, [program, calculationCalls](PdvNativeContext& context, PdvNativeIo& io) {
            ++*calculationCalls;
            return program(context, io);
        });
    };
    const PdvNativeComparison r = pdvCompareNative([&] { return whole(); }, counted);
    EXPECT_EQ(r.difference, QString());
    EXPECT_EQ(r.native.calculation.failure, QString());
    EXPECT_EQ(*calculationCalls, 1);
    // The program, its parameter reader and the sub-programs it called.
    EXPECT_GT(r.native.nativeCalls, 20);
    EXPECT_EQ(r.native.calculation.rows.size(), 7);
    EXPECT_FALSE(r.native.calculation.companions.isEmpty());
    EXPECT_TRUE(r.native.calculation.diagnostics.join(u'\n').contains(u"Fajl /sys/PPPDV.INI je prazan !!!"_qs));
}

TEST_F(WholeProgramTest, TheRunsStatisticsNameTheCallsRunNatively)
{
    for (const bool native : {false, true}) {
        PdvCalculationInput in = whole();
        if (native)
            pdvInstallNativePrograms(in.native);
        PdvCalculation calculation(std::move(in));
        calculation.run();
        EXPECT_EQ(calculation.programStats().value(u"PDV_ZBIR.CMD"_qs).nativeCalls, native ? 1 : 0);
        const QStringList lines = calculation.diagnostics().filter(u"PDV_ZBIR.CMD: 1 poziva, "_qs);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.front().contains(u"od toga 1 prevedeno, "_qs), native) << lines.front().toStdString();
    }
}

TEST_F(WholeProgramTest, AStopMidPassEndsBothPathsAtTheNextStatement)
{
    for (const bool native : {false, true}) {
        const StoppedRun r = stoppedRun(whole(), native, u"Proces (5/8)"_qs);
        EXPECT_EQ(r.failure, u"Obrada je prekinuta"_qs) << native;
        ASSERT_GE(r.stepsAtStop, 0) << native << r.seen.join(u'\n').toStdString();
        // The IO statements count no steps: nothing ran after the stop.
        EXPECT_EQ(r.stepsAfter, r.stepsAtStop) << native;
        EXPECT_EQ(r.seen.last(), u"Proces (5/8)"_qs) << native;
        EXPECT_EQ(r.depthAfter, 0);
    }
}

// The IO interpreter counts every statement it reaches against the call's budget; the native
// program counts the same statements, so the budget runs out at the same statement on both paths,
// in the calculation program or in the parameter reader it calls.
TEST_F(WholeProgramTest, TheIoStatementLimitComesAtTheSameStatementOnBothPaths)
{
    QStringList failures;
    for (const std::int64_t limit : {1, 7, 60, 400, 1000}) {
        const PdvNativeComparison r = pdvCompareNative([&] {
            PdvCalculationInput in = whole();
            in.ioStatementLimit = limit;
            return in;
        });
        EXPECT_EQ(r.difference, QString()) << limit;
        const QString& failure = r.native.calculation.failure;
        EXPECT_TRUE(failure.endsWith(u": IO: prekoračen limit naredbi"_qs)) << limit << ": " << failure.toStdString() << " / "
                                                                            << r.interpreted.calculation.failure.toStdString();
        EXPECT_TRUE(failure.startsWith(u"PDV_OBR.IO:"_qs) || failure.contains(u"PDV_GET.IO:"_qs)) << failure.toStdString();
        EXPECT_GT(r.native.nativeCalls, 0) << limit;
        EXPECT_EQ(r.native.steps, r.interpreted.steps) << limit;
        failures << failure;
    }
    // Each budget ends at a statement of its own.
    EXPECT_EQ(failures.removeDuplicates(), 0) << failures.join(u'\n').toStdString();
    // With a budget above what the program needs the run ends alike.
    const PdvNativeComparison ended = pdvCompareNative([&] {
        PdvCalculationInput in = whole();
        in.ioStatementLimit = 2000;
        return in;
    });
    EXPECT_EQ(ended.difference, QString());
    EXPECT_EQ(ended.native.calculation.failure, QString());
}

// A block that fails names the line of the statement that made it, the same on both paths.
TEST_F(WholeProgramTest, AFailingCodeBlockNamesItsStatementsLineOnBothPaths)
{
    struct Case
    {
        int parameter;      // the line of the firm's parameter file
        const char* value;  // an account list with a number among its texts
        const char* line;   // of PDV_OBR.IO
    };
    const Case cases[] = {
        // PDV_IO_18 and PDV_IO_8, walked by the blocks that take the side letters off
        {29, "{'270', 17}", "PDV_OBR.IO:99: LEFT: neispravan tip parametra"},
        {30, "{'470', 17}", "PDV_OBR.IO:102: LEFT: neispravan tip parametra"},
        // PDV_Ul_18, first compared with an account by the domestic purchase pass's scan
        {6, "{'270', 17}", "PDV_OBR.IO:541: LEN: neispravan tip parametra"},
    };
    for (const Case& c : cases) {
        QStringList lines(40, QString());
        lines[c.parameter - 1] = QString::fromUtf8(c.value);
        const PdvNativeComparison r = pdvCompareNative([&] {
            PdvCalculationInput in = whole();
            in.configText = lines.join(u'\n') + u'\n';
            return in;
        });
        EXPECT_EQ(r.difference, QString()) << c.value;
        EXPECT_GT(r.native.nativeCalls, 0);
        EXPECT_TRUE(r.native.calculation.failure.contains(QString::fromUtf8(c.line))) << c.line << " " << r.native.calculation.failure.toStdString();
    }
}

TEST_F(WholeProgramTest, VariantZeroAsksTheFourOptionsWhereVariantOneTakesThemPreset)
{
    for (const char* variant : {"PDV_OBR.IO:0", "PDV_OBR.IO:1"}) {
        questions.clear();
        const PdvNativeOutcome r = pdvRunNativeCase([&] { return whole(); }, true, [&](PdvNativeTables& tables) {
            tables.io.insert(u"PDV_OBR.IO:1"_qs, tables.io.value(QString::fromLatin1(variant)));
        });
        EXPECT_EQ(r.calculation.failure, QString()) << variant;
        const QStringList options = questions.filter(u" ?"_qs);
        if (QByteArray(variant).endsWith('0'))
            EXPECT_EQ(options, (QStringList{u"Provera knji`enja istog iznosa u nalogu na kontu poreza u istom nalogu ? "_qs,
                                            u"Provera u~esnika u PDV-u ?"_qs, u"Prikaz isklju~enih stavova za obra~un PDV-a ?"_qs,
                                            u"Brisanje POPDV stavova u nalozima i ponovni predlog istih ?"_qs}))
                << questions.join(u'|').toStdString();
        else
            EXPECT_EQ(options, QStringList()) << questions.join(u'|').toStdString();
    }
}

namespace {

// The small ledger with a few more orders (numbered from 8 on) appended.
struct WholeCase
{
    const char* label;
    std::vector<ZuvRecord> rows;
    const char* failure;               // empty: the run ends without one
    const char* tip;                   // the book whose one record shows `fields`
    std::vector<const char*> fields;
    std::vector<std::pair<int, const char*>> ini = {}; // lines of the result INI
    const char* config = "";           // the firm's parameter file
    const char* document = "";         // the record of the book with this document number
};

} // namespace

// Faults inside the shipped calculation program, kept as the firms' programs have them, and the
// same on both paths.
TEST_F(WholeProgramTest, TheCalculationProgramsOwnReadingsAreKeptOnBothPaths)
{
    static const char* const kSplitSales = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n.T.\n";
    const WholeCase cases[] = {
        // A correction of column 0 adds the amount to the position's text and stops the run.
        {"a correction of column 0", {ledgerRow("8", 1, "8000", "", "0", "0", "$3.2:0=7", "K-8")}, "PDV_OBR.IO:2428: Očekivan broj, dobijeno 3.2", "", {}},
        // The default exempt foreign revenue accounts "613x" match no account in an export's
        // rows: the revenue stays among the amounts without VAT.
        {"an export's revenue on 6130 under the default accounts",
         {ledgerRow("8", 1, "2050", "", "1000", "0", "Izvoz", "IZ-8"), ledgerRow("8", 2, "6130", "", "0", "1000", "Izvoz", "IZ-8")},
         "", "IZ", {"INO_OSL=N:0(2)", "BEZ_PDV=N:1000(2)"}},
        // The amount field of an uncovered posting is not cleared per row: an internal
        // calculation on an account of no book takes the field of the row before it, a VAT-only
        // posting at the special rate, and goes to the book IO as a base at that rate ...
        {"an internal calculation after a VAT-only posting",
         {ledgerRow("8", 1, "271", "", "30", "0", "samo pdv", "U-8"), ledgerRow("9", 1, "6130", "", "0", "40", "IO: usluga", "U-9")},
         "", "IO", {"OSN8=N:40(2)", "VK=C:'IO: usluga"}},
        // ... and with no such row before it, the run stops on the field never given.
        // The result INI's total of the non-deductible VAT of the purchases without VAT (the
        // advance given's record here) is written before it is summed: 0 beside a record holding
        // 233.33.
        {"the non-deductible VAT of the purchases without VAT", {}, "", "U0", {"NE_PDV18=N:233.33(2)", "BRDOK=C:'DA-4"}, {{40, "0"}}},
        // With the split of a sale into its parts with and without VAT (the parameters' line 35),
        // the amount is compared with only the general rate's base subtracted: a sale of 1500
        // with VAT 200 is split into 1200 on the base of 1000 and 300 without VAT; one of 800 with
        // VAT 200 is not, and keeps the base of 600 from its revenue.
        {"a sale above its base and VAT, split", {ledgerRow("8", 1, "2040", "123", "1500", "0", "Racun", "IR-8"),
                                                  ledgerRow("8", 2, "470", "", "0", "200", "Racun", "IR-8"),
                                                  ledgerRow("8", 3, "6140", "", "0", "1300", "Racun", "IR-8")},
         "", "IR", {"SA_PDV=N:1200(2)", "BEZ_PDV=N:300(2)", "OSN18=N:1000(2)"}, {}, kSplitSales, "IR-8"},
        {"a sale below its base and VAT, not split", {ledgerRow("8", 1, "2040", "123", "800", "0", "Racun", "IR-8"),
                                                      ledgerRow("8", 2, "470", "", "0", "200", "Racun", "IR-8"),
                                                      ledgerRow("8", 3, "6140", "", "0", "600", "Racun", "IR-8")},
         "", "IR", {"SA_PDV=N:800(2)", "BEZ_PDV=N:0(2)", "OSN18=N:600(2)"}, {}, kSplitSales, "IR-8"},
        {"an internal calculation first", {ledgerRow("9", 1, "6130", "", "0", "40", "IO: usluga", "U-9")}, "PDV_OBR.IO:2561: Nepoznata promenljiva: C_KN", "",
         {}},
    };
    for (const WholeCase& c : cases) {
        const std::function<PdvCalculationInput()> make = [&] {
            PdvCalculationInput in = whole();
            in.configText = QString::fromUtf8(c.config);
            for (const ZuvRecord& item : c.rows)
                in.tables[s("GLK")].push_back(zuvNewRecord(item->fields()));
            for (const char* nalog : {"8", "9"})
                in.tables[s("F_NALOG")].push_back(record({{"VNAL", ZuvValue(s("10"))}, {"NALOG", ZuvValue(s(nalog))},
                                                          {"STATUS", ZuvValue(s("P"))}, {"DATUM", ZuvValue(QDate(2024, 3, 20))}}));
            return in;
        };
        const PdvNativeComparison r = pdvCompareNative(make);
        EXPECT_EQ(r.difference, QString()) << c.label;
        EXPECT_GT(r.native.nativeCalls, 0) << c.label;
        const PdvCalculationOutcome& out = r.native.calculation;
        if (*c.failure)
            EXPECT_TRUE(out.failure.contains(QString::fromUtf8(c.failure))) << c.label << ": " << out.failure.toStdString();
        else
            EXPECT_EQ(out.failure, QString()) << c.label << ": " << out.failure.toStdString();
        for (const auto& [line, text] : c.ini) {
            ASSERT_FALSE(out.companions.isEmpty()) << c.label;
            const QStringList ini = out.companions[0].split(u'\n');
            ASSERT_GT(ini.size(), line) << c.label;
            EXPECT_EQ(ini[line], QString::fromUtf8(text)) << c.label << "\n" << out.companions[0].toStdString();
        }
        if (!*c.tip)
            continue;
        QStringList rows = pdvBookRows(out, QString::fromLatin1(c.tip));
        if (*c.document)
            rows = rows.filter(u"BRDOK=C:'"_qs + QString::fromUtf8(c.document) + u' ');
        ASSERT_EQ(rows.size(), 1) << c.label << "\n" << out.rows.join(u'\n').toStdString();
        for (const char* field : c.fields)
            EXPECT_TRUE(rows[0].contains(QString::fromUtf8(field))) << c.label << ": " << field << "\n" << rows[0].toStdString();
    }
}

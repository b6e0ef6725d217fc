// Hand translations of a parameter reader and a sub-program, written to the conventions of the
// generated VAT code, run through the calculation's native tables: the same table, ledger
// writes, step counts and error texts as the interpreter over their sources.

#include "vat/engine/pdv_calculation.h"

#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_io.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

// With nN = 2 the sum goes 10, 30, passes 25 on the second pass, and the program returns 30 +
// aIznosi[3] = 60. With nN = 3 the sum is 60 and RETURN reads aIznosi[4], past the three elements,
// after the UPDATE has already been issued. nativeSum marks statements by the numbers at the
// right, so a line added or moved here must be followed there.
const char* kSum = "PARAMETERS nN\n"                                                        // 1
                   "* zbir iznosa\n"                                                        // 2
                   "nZbir := 0\n"                                                           // 3
                   "aIznosi := {10, 20, 30}\n"                                              // 4
                   "FOR i := 1 TO nN\n"                                                     // 5
                   "  nZbir := nZbir + aIznosi[i]\n"                                        // 6
                   "  IF nZbir > 25\n"                                                      // 7
                   "    Info('preko 25')\n"                                                 // 8
                   "  ENDIF\n"                                                              // 9
                   "NEXT\n"                                                                 // 10
                   "Stmt_Exec(\"UPDATE GLK SET IOS_DUG=\" + LTrim(Str(nZbir)) + \" WHERE VNAL='10'\")\n" // 11
                   "RETURN nZbir + aIznosi[nN + 1]\n";                                      // 12

const char* kParameters = "<FN> = Info('parametri ' + Str(Len(IZV_PARAM), 1))\n"
                          "<RETURN>\n";

// PDV_ZBIR.CMD as generated code would run it.
ZuvValue nativeSum(PdvNativeContext& ctx, const ZuvList& arguments)
{
    return ctx.runCommand(u"PDV_ZBIR.CMD"_qs, [&]() -> ZuvValue {
        ZuvRuntime& rt = ctx.runtime;
        // Stands before the work of a statement, so that an error raised by the statement is
        // reported under its own number and the step totals can be held against the interpreter's.
        auto mark = [&](int line) {
            ctx.line(line);
            if (ctx.yieldNow())
                ctx.yieldFrame();
        };
        mark(1);
        // A call without arguments still declares the parameter, with an empty value.
        rt.context().declarePrivate(u"NN"_qs, arguments.empty() ? ZuvValue() : arguments[0]);
        mark(3);
        ctx.assign(ctx.variable(u"NZBIR"_qs), ZuvValue(ctx.number(u"0"_qs)), u":=");
        mark(4);
        ctx.assign(ctx.variable(u"AIZNOSI"_qs),
                   ZuvValue(zuvNewArray({ZuvValue(ctx.number(u"10"_qs)), ZuvValue(ctx.number(u"20"_qs)), ZuvValue(ctx.number(u"30"_qs))})),
                   u":=");
        mark(5);
        // The bound is taken once, before the first pass; a later change of NN would not alter the
        // number of passes.
        const ZuvNumber end = zuvNumber(ctx.v(u"NN"_qs));
        rt.context().put(u"I"_qs, ZuvValue(ctx.number(u"1"_qs)));
        while (true) {
            const ZuvNumber i = zuvNumber(rt.context().get(u"I"_qs));
            if (i.compareTo(end) > 0)
                break;
            // The interpreter counts FOR once and NEXT on every pass: a pass marks no FOR line.
            mark(6);
            ctx.assign(ctx.variable(u"NZBIR"_qs), ctx.b(u"+"_qs, ctx.v(u"NZBIR"_qs), ctx.index(ctx.v(u"AIZNOSI"_qs), {ctx.v(u"I"_qs)}).read()),
                       u":=");
            mark(7);
            if (ctx.t(ctx.b(u">"_qs, ctx.v(u"NZBIR"_qs), ctx.number(u"25"_qs)))) {
                mark(8);
                rt.call(u"INFO"_qs, {ZuvValue(u"preko 25"_qs)});
                // ENDIF is marked inside the branch: a pass whose condition is false goes from IF
                // straight to NEXT. For nN = 2 the first pass (sum 10) marks neither Info nor
                // ENDIF, and marking them there would upset the step comparison.
                mark(9);
            }
            mark(10);
            rt.context().put(u"I"_qs, ZuvValue(i + ctx.number(u"1"_qs)));
        }
        mark(11);
        // The two additions nest to the left as in the source, and LTRIM strips the padding STR
        // gives the number, so a sum of 30 yields "IOS_DUG=30 WHERE".
        rt.call(u"STMT_EXEC"_qs,
                {ctx.b(u"+"_qs,
                       ctx.b(u"+"_qs, ZuvValue(u"UPDATE GLK SET IOS_DUG="_qs), ctx.fast(u"LTRIM"_qs, {ctx.fast(u"STR"_qs, {ctx.v(u"NZBIR"_qs)})})),
                       ZuvValue(u" WHERE VNAL='10'"_qs))});
        mark(12);
        // The index is nN + 1, so nN of 3 fails here, under the mark just set and after the ledger
        // update.
        return ctx.b(u"+"_qs, ctx.v(u"NZBIR"_qs),
                     ctx.index(ctx.v(u"AIZNOSI"_qs), {ctx.b(u"+"_qs, ctx.v(u"NN"_qs), ctx.number(u"1"_qs))}).read());
    });
}

// PDV_GET.IO as generated code would run it.
ZuvValue nativeParameters(PdvNativeContext& ctx, PdvNativeIo& io)
{
    return io.run([&]() -> ZuvValue {
        ctx.line(1);
        ctx.runtime.call(u"INFO"_qs, {ctx.b(u"+"_qs, ZuvValue(u"parametri "_qs),
                                             ctx.fast(u"STR"_qs, {ctx.fast(u"LEN"_qs, {ctx.v(u"IZV_PARAM"_qs)}), ctx.number(u"1"_qs)}))});
        ctx.line(2);
        return ZuvValue();
    });
}

// Runs the same small calculation with or without the native tables and gathers what can be
// observed of it, so that a test compares two Outcome values.
struct NativeEquivalenceTest : ::testing::Test, CalculationFixture
{
    NativeEquivalenceTest()
    {
        // temp is a member, so the directory exists by the time this body runs, and it lasts until
        // the test object goes.
        dir = temp.path();
        sources->files.insert(u"PDV_ZBIR.CMD"_qs, s(kSum));
        sources->files.insert(u"PDV_GET.IO"_qs, s(kParameters));
    }
    // What one run leaves behind. After a failure the rows stay empty, while the ledger, lines and
    // statistics are still filled in.
    struct Outcome
    {
        std::string failure;
        std::vector<QStringList> rows;
        std::vector<QString> ledger;
        QStringList lines;
        std::int64_t sumSteps = -1;
        std::int64_t sumCalls = 0;
        QHash<QString, PdvCalculation::ProgramStats> stats;
    };
    Outcome run(bool native, int count, const QString& call = {})
    {
        // The calling statement is put into the calculation program: a count of 2 gives
        // RunCmd('PDV_ZBIR.CMD', 2). When call is given, it replaces that statement and count is
        // ignored.
        sources->files.insert(u"PDV_OBR.IO"_qs,
                              calculationProgram({}, call.isEmpty() ? u"x := RunCmd('PDV_ZBIR.CMD', %1)"_qs.arg(count) : call));
        PdvCalculationInput in = input();
        // The compiled programs against the interpreted ones: expressions parsed on both sides.
        in.native.parseEveryExpression = true;
        if (native) {
            in.native.commands.insert(u"PDV_ZBIR.CMD"_qs, nativeSum);
            in.native.io.insert(u"PDV_GET.IO:1"_qs, nativeParameters);
            // The digests come from the constants, not from the source table, so a test that
            // alters the table's text makes the two disagree and the translation is passed over.
            in.native.digests.insert(u"PDV_ZBIR.CMD"_qs, PdvCalculation::sourceDigest(s(kSum)));
            in.native.digests.insert(u"PDV_GET.IO"_qs, PdvCalculation::sourceDigest(s(kParameters)));
        }
        // The input is moved from here, so the native tables must be complete before this point.
        PdvCalculation calculation(std::move(in));
        Outcome outcome;
        try {
            const PdvCalculationResult result = calculation.run();
            for (const ZuvRecord& row : result.rows()) {
                QStringList values;
                for (const auto& [name, value] : row->fields())
                    values.append(name + u'=' + zuvDisplayText(value));
                outcome.rows.push_back(values);
            }
        } catch (const ZuvError& e) {
            outcome.failure = e.message().toStdString();
        }
        // Read outside the try block, so that writes made before an error are compared as well.
        for (const ZuvRecord& row : glk)
            outcome.ledger.push_back(zuvDisplayText(*row->find(u"IOS_DUG")) + u'|' + zuvDisplayText(*row->find(u"POPDV_STAV")));
        // Everything but the timing of the closing lines.
        for (const QString& line : calculation.diagnostics())
            if (!line.startsWith(u"PDV lokalno: ") && !line.contains(u" poziva, "))
                outcome.lines.append(line);
        // A program that was never counted gives a default entry here, which is why a test also
        // asks for a step count above zero.
        const auto stats = calculation.programStats().value(u"PDV_ZBIR.CMD"_qs);
        outcome.sumSteps = stats.commands;
        outcome.sumCalls = stats.calls;
        outcome.stats = calculation.programStats();
        return outcome;
    }
    QTemporaryDir temp;
};

} // namespace

TEST_F(NativeEquivalenceTest, TheTranslationsGiveWhatTheInterpreterGives)
{
    const Outcome interpreted = run(false, 2);
    const Outcome native = run(true, 2);
    ASSERT_EQ(interpreted.failure, "");
    EXPECT_EQ(native.failure, "");
    EXPECT_EQ(native.rows, interpreted.rows);
    EXPECT_EQ(native.ledger, interpreted.ledger);
    // A fixed expectation beside the comparisons: 10 + 20 written by the UPDATE. Two runs that
    // were wrong in the same way would otherwise agree.
    EXPECT_EQ(interpreted.ledger[0], u"30|3.2"_qs);
    EXPECT_EQ(native.lines, interpreted.lines);
    EXPECT_TRUE(native.lines.contains(u"preko 25"_qs));
    EXPECT_TRUE(native.lines.contains(u"parametri 0"_qs));
    EXPECT_EQ(native.sumCalls, 1);
    EXPECT_EQ(native.sumSteps, interpreted.sumSteps);
    EXPECT_GT(interpreted.sumSteps, 0);
}

TEST_F(NativeEquivalenceTest, AFailingSubProgramFailsWithTheSameText)
{
    // Three passes bring the sum to 60 and the index to 4, so the program fails in its last
    // statement, with the ledger write and both messages behind it.
    const Outcome interpreted = run(false, 3);
    const Outcome native = run(true, 3);
    // The interpreter adds RunCmd's syntax to a text that speaks of a range.
    EXPECT_EQ(interpreted.failure, "PDV_OBR.IO:24: PDV_ZBIR.CMD:12: Indeks niza van opsega\nSintaksa: RunCmd(cFajl, [xParametar1, ...])");
    EXPECT_EQ(native.failure, interpreted.failure);
    EXPECT_EQ(native.ledger, interpreted.ledger);
    EXPECT_EQ(native.sumSteps, interpreted.sumSteps);
    EXPECT_EQ(native.lines, interpreted.lines);
}

TEST_F(NativeEquivalenceTest, EverySpellingOfAProgramCalledAgainRunsItsTranslation)
{
    // The same program by the same text again and by another case: each call counted under the
    // name in upper case, each run natively, with the interpreter's results and steps.
    const QString call = u"Info('zbir ' + Str(RunCmd('PDV_ZBIR.CMD', 1) + RunCmd('pdv_zbir.cmd', 2) + RunCmd('PDV_ZBIR.CMD', 1), 3))"_qs;
    const Outcome interpreted = run(false, 0, call);
    const Outcome native = run(true, 0, call);
    ASSERT_EQ(interpreted.failure, "");
    ASSERT_EQ(native.failure, "");
    EXPECT_TRUE(interpreted.lines.contains(u"zbir 120"_qs)) << interpreted.lines.join(u'\n').toStdString();
    EXPECT_EQ(native.lines, interpreted.lines);
    EXPECT_EQ(native.ledger, interpreted.ledger);
    // One key for both spellings: a separate entry for the lower-case call would split the counts.
    EXPECT_EQ(native.stats.keys(), QList<QString>{u"PDV_ZBIR.CMD"_qs});
    EXPECT_EQ(native.sumCalls, 3);
    EXPECT_EQ(native.stats.value(u"PDV_ZBIR.CMD"_qs).nativeCalls, 3);
    EXPECT_EQ(interpreted.stats.value(u"PDV_ZBIR.CMD"_qs).nativeCalls, 0);
    EXPECT_EQ(native.sumSteps, interpreted.sumSteps);
}

TEST_F(NativeEquivalenceTest, AProgramWhoseSourceIsNotTheTranslatedOneIsInterpretedAtEveryCall)
{
    const QString call = u"Info('zbir ' + Str(RunCmd('PDV_ZBIR.CMD', 1) + RunCmd('PDV_ZBIR.CMD', 1), 3))"_qs;
    const Outcome interpreted = run(false, 0, call);
    // Changed after the interpreted run and in the comment line alone. The program still behaves
    // the same, so results and steps must agree, but its digest differs and neither call may run
    // natively.
    sources->files.insert(u"PDV_ZBIR.CMD"_qs, s(kSum).replace(u"* zbir iznosa"_qs, u"* zbir iznosa, izmenjen"_qs));
    const Outcome changed = run(true, 0, call);
    ASSERT_EQ(changed.failure, "");
    EXPECT_EQ(changed.lines, interpreted.lines);
    EXPECT_EQ(changed.sumCalls, 2);
    EXPECT_EQ(changed.stats.value(u"PDV_ZBIR.CMD"_qs).nativeCalls, 0);
    EXPECT_EQ(changed.sumSteps, interpreted.sumSteps);
}

TEST_F(NativeEquivalenceTest, ATranslatedProgramWithoutItsSourceFailsAndIsStillCounted)
{
    // The translation and its digest stay in the tables, yet without a source to match them
    // against the call must fail rather than run natively. It counts as a call, not as a native
    // one.
    sources->files.remove(u"PDV_ZBIR.CMD"_qs);
    const Outcome native = run(true, 1);
    EXPECT_NE(native.failure.find("Nedostaje PDV izvor PDV_ZBIR.CMD"), std::string::npos) << native.failure;
    EXPECT_EQ(native.sumCalls, 1);
    EXPECT_EQ(native.stats.value(u"PDV_ZBIR.CMD"_qs).nativeCalls, 0);
}

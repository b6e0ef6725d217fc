/*
 * Runs small scripts through the engine with prepared debugger replies and checks the questions
 * the debugger asks. A test queues its replies with answer() before it starts the run, because the
 * questions come while the script is executing. They collect in asked in order, so the first reply
 * belongs to asked[0]. run() gives back "OK:" with the result or "ERR:" with the message, so one
 * comparison covers both outcomes. The debugger sits in hooks of the shared runtime, so the old
 * one has to go before another hook or debugger is installed.
 */
#include "legacy/reports/zuv_debug_hooks.h"

#include "legacy/reports/zuv_run_interactions_test_support.h"

namespace zuv {
namespace {

// The trailing numbers are the line numbers that breakpoints and stops refer to. Statements run in
// the order 1, 2, 6, 7, 8, 3, 4: SUB(1) gives b = 1 * 10 = 10, so y is 10, z is 11 and a completed
// run yields "OK:11".
const QString kProgram = QStringLiteral("x := 1\n"       // 1
                                        "y := SUB(x)\n"  // 2
                                        "z := y + 1\n"   // 3
                                        "RETURN z\n"     // 4
                                        "FUNCTION SUB\n" // 5
                                        "PARAMETERS a\n" // 6
                                        "b := a * 10\n"  // 7
                                        "RETURN b\n");   // 8

// Adds the debugger helpers to the shared fixture. Tests work through the inherited interactions
// object, which is attached to the runtime before the test body starts.
class Debugger : public test::InteractionsTest
{
protected:
    // Replaces the attached debugger with one that has the given settings. Without a "command" the
    // run stops before its first statement; with "continue" it goes on until a breakpoint or
    // another request stops it.
    void debugWith(std::optional<QVariantMap> settings)
    {
        // The old object must be gone before the new one is built. A plain assignment would
        // construct the new one first and destroy the old one afterwards, so the old one would
        // take its hooks out after the new one had put its own in.
        interactions.reset();
        interactions = std::make_unique<ZuvInteractions>(*engine, control, std::move(settings));
    }
    // The lines of the stops asked so far, with the kind when it is not "debug".
    QStringList stops() const
    {
        // Gives the stops in the order they were asked, as "file:line", for example "P.CMD:3".
        QStringList list;
        for (const QVariantMap& q : asked) {
            const QVariantMap location = q.value(QStringLiteral("location")).toMap();
            // The file name is taken as the question gives it, so its letter case and slashes are
            // part of what a test compares.
            list.append(QStringLiteral("%1:%2").arg(location.value(QStringLiteral("file")).toString()).arg(location.value(QStringLiteral("line")).toInt()));
        }
        return list;
    }
    // The client sends its watches with every command.
    static QVariant command(const QString& name, const QStringList& watches = {})
    {
        return QVariantMap{{QStringLiteral("command"), name}, {QStringLiteral("watches"), watches}};
    }
    // A hook installed before the debugger: it takes NOP and notes every command it is given.
    void takeNopBefore(QStringList& seen)
    {
        // The list is captured by reference and must outlive any run that can reach this hook. The
        // assignment replaces whatever hook is there, so callers reset interactions first.
        // Returning true reports the command as handled.
        rt().statementHook = [&seen](const QString& word, const QString&) {
            seen.append(word);
            return word == QLatin1String("NOP");
        };
    }
    // Turns the outcome of a watch into text. An accepted expression gives "(no error)", so a
    // missing refusal shows up as an ordinary text mismatch; exceptions other than ZuvError pass
    // through.
    QString watchError(const QString& expression)
    {
        try {
            interactions->watch(expression);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
};

// The breakpoint is given as "apl\prog.cmd" and the program runs as "APL/PROG.CMD", so the match
// has to convert the slashes of the breakpoint and ignore letter case.
TEST_F(Debugger, BreakpointFileIsMatchedWithForwardSlashes)
{
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")},
                          {QStringLiteral("breakpoints"),
                           QVariantList{QVariantMap{{QStringLiteral("file"), QStringLiteral("apl\\prog.cmd")}, {QStringLiteral("line"), 3}}}}});
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(run(kProgram, QStringLiteral("APL/PROG.CMD")), QStringLiteral("OK:11"));
    // The stop reports the name the program was run under, not the spelling used in the
    // breakpoint.
    EXPECT_EQ(stops(), QStringList{QStringLiteral("APL/PROG.CMD:3")});
    const QVariantMap q = asked[0];
    EXPECT_EQ(q.value(QStringLiteral("reason")).toString(), QStringLiteral("breakpoint"));
    EXPECT_EQ(q.value(QStringLiteral("source")).toString(), kProgram);
    // The finished flag and the error are checked too, because the same kind of question also
    // serves finished and failed runs.
    EXPECT_FALSE(q.value(QStringLiteral("finished")).toBool());
    EXPECT_TRUE(q.value(QStringLiteral("error")).isNull());
    // A current file written with "\" does not match.
    asked.clear();
    answer(command(QStringLiteral("continue")));
    run(kProgram, QStringLiteral("APL\\PROG.CMD"));
    EXPECT_TRUE(asked.empty());
}

// Follows the call depth through one call of SUB. Each reply decides where the next stop falls, so
// the order of the replies below is the path through the program.
TEST_F(Debugger, StepIntoOverAndOut)
{
    debugWith(QVariantMap{{QStringLiteral("watches"), QVariantList{QStringLiteral("x")}}});
    // into: 1, 2, 6 (inside SUB); over from depth of SUB: 7, 8; out: back at 3; continue.
    const QStringList x{QStringLiteral("x")};
    answer(command(QStringLiteral("into"), x));
    answer(command(QStringLiteral("into"), x));
    answer(command(QStringLiteral("over"), x));
    answer(command(QStringLiteral("out"), x));
    answer(command(QStringLiteral("continue"), x));
    EXPECT_EQ(run(kProgram, QStringLiteral("P.CMD")), QStringLiteral("OK:11"));
    ASSERT_EQ(stops(), (QStringList{"P.CMD:1", "P.CMD:2", "P.CMD:6", "P.CMD:7", "P.CMD:3"}));
    EXPECT_EQ(asked[0].value(QStringLiteral("reason")).toString(), QStringLiteral("step"));
    // The watch x is undefined before line 1 and shown afterwards.
    ASSERT_EQ(asked[0].value(QStringLiteral("watches")).toList().size(), 1);
    ASSERT_EQ(asked[1].value(QStringLiteral("watches")).toList().size(), 1);
    EXPECT_TRUE(asked[0].value(QStringLiteral("watches")).toList()[0].toMap().value(QStringLiteral("error")).toBool());
    EXPECT_EQ(asked[1].value(QStringLiteral("watches")).toList()[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1"));
    const QVariantList stack = asked[2].value(QStringLiteral("stack")).toList();
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("P.CMD::SUB"));
}

TEST_F(Debugger, OverStopsOnlyAtTheSameOrAShallowerDepth)
{
    debugWith(QVariantMap{});
    answer(command(QStringLiteral("into")));
    answer(command(QStringLiteral("over")));
    answer(command(QStringLiteral("over")));
    answer(command(QStringLiteral("over")));
    EXPECT_EQ(run(kProgram, QStringLiteral("P.CMD")), QStringLiteral("OK:11"));
    EXPECT_EQ(stops(), (QStringList{"P.CMD:1", "P.CMD:2", "P.CMD:3", "P.CMD:4"}));
}

// Assigning an array to __IO_MONITOR asks for a stop even though the debugger was told to
// continue. The expressions in the array take the place of the watches for that stop.
TEST_F(Debugger, MonitorRequestOfAnIoScriptShowsItsExpressions)
{
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")}});
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(run(QStringLiteral("x := 1\n__IO_MONITOR := {'x', 'x + 1'}\ny := 2\nRETURN y")), QStringLiteral("OK:2"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value(QStringLiteral("location")).toMap().value(QStringLiteral("line")).toInt(), 3);
    const QVariantList watches = asked[0].value(QStringLiteral("watches")).toList();
    ASSERT_EQ(watches.size(), 2);
    // With x = 1 the second expression, x + 1, shows as 2.
    EXPECT_EQ(watches[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("2"));
    // The request is used up: the run goes on with "continue" and does not stop again.
}

TEST_F(Debugger, IoScriptStepsStopAndMonitorTheirValues)
{
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")},
                          {QStringLiteral("breakpoints"),
                           QVariantList{QVariantMap{{QStringLiteral("file"), QStringLiteral("zal.io")}, {QStringLiteral("line"), 2}}}}});
    // The script has to be registered under its name before dispatch, which is given nothing but
    // that name.
    sources.add(QStringLiteral("ZAL.IO"), QStringLiteral("<FN>=x := 1\n<MONITOR>={'x', 'x * 3'}\n<FN>=y := 2\n<RETURN>=y\n"));
    answer(command(QStringLiteral("continue")));
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(zuvDisplayText(engine->dispatch(QStringLiteral("ZAL.IO"))), QStringLiteral("2"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].value(QStringLiteral("reason")).toString(), QStringLiteral("breakpoint"));
    EXPECT_EQ(asked[0].value(QStringLiteral("location")).toMap().value(QStringLiteral("line")).toInt(), 2);
    // The MONITOR step asks the next stop with its expressions as the watches.
    EXPECT_EQ(asked[1].value(QStringLiteral("reason")).toString(), QStringLiteral("step"));
    EXPECT_EQ(asked[1].value(QStringLiteral("location")).toMap().value(QStringLiteral("line")).toInt(), 3);
    const QVariantList watches = asked[1].value(QStringLiteral("watches")).toList();
    ASSERT_EQ(watches.size(), 2);
    // x is 1 at this point, so x * 3 shows as 3.
    EXPECT_EQ(watches[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("3"));
}

// The debugger here has no settings, so the only cause for a stop is the pause request on the job
// control.
TEST_F(Debugger, PauseRequestStopsARunWithoutDebugSettings)
{
    control.setPauseRequested(true);
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(run(kProgram), QStringLiteral("OK:11"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value(QStringLiteral("reason")).toString(), QStringLiteral("step"));
    EXPECT_TRUE(asked[0].value(QStringLiteral("watches")).toList().isEmpty());
    // The request is taken back once it has led to a stop. If it stayed set, the following
    // statements would stop as well.
    EXPECT_FALSE(control.pauseRequested());
    // The stop leaves settings behind where there were none, so the debugger is active for the
    // rest of the run.
    EXPECT_TRUE(interactions->debug().has_value());
}

// A stop goes on only when its reply is a map with a command that resumes the run. Both runs below
// end with the cancellation message instead of a result.
TEST_F(Debugger, StopAndAnswersThatAreNoMapCancel)
{
    debugWith(QVariantMap{});
    answer(command(QStringLiteral("stop")));
    EXPECT_EQ(run(kProgram), QStringLiteral("ERR:Obrada je prekinuta"));
    // A plain true carries no command, so it ends the run just as "stop" does. A BREAK question is
    // different: there a plain true means go on.
    answer(QVariant(true));
    EXPECT_EQ(run(kProgram), QStringLiteral("ERR:Obrada je prekinuta"));
}

// The job is cancelled before the run starts, so the run ends with the cancellation message and no
// question is asked.
TEST_F(Debugger, CancelledJobStopsAtTheNextStatement)
{
    control.cancel();
    EXPECT_EQ(run(kProgram), QStringLiteral("ERR:Obrada je prekinuta"));
    EXPECT_TRUE(asked.empty());
}

// The first two watches are accepted because they call only read-only functions: UPPER gives
// "JABUKA", and LEN of "jabuka" is 6, which is over 3, so IIF gives "dug".
TEST_F(Debugger, WatchesMayNotChangeData)
{
    eval(QStringLiteral("NAZIV := 'jabuka'"));
    EXPECT_EQ(interactions->watch(QStringLiteral("UPPER(NAZIV)")).text(), QStringLiteral("JABUKA"));
    EXPECT_EQ(interactions->watch(QStringLiteral("IIF(LEN(NAZIV) > 3, 'dug', 'kratak')")).text(), QStringLiteral("dug"));
    // The rows cover plain and compound assignment, increment, a code block and a macro, then
    // calls outside the permitted set. "LEN(X := 2)" and "UPPER(DBSKIP())" have a permitted
    // function at the root, so they are refused only because the arguments are checked as well.
    const struct
    {
        const char* expression;
        const char* message;
    } cases[] = {
        {"X := 1", "Praćenje ne sme menjati podatke"},
        {"X += 1", "Praćenje ne sme menjati podatke"},
        {"X++", "Praćenje ne sme menjati podatke"},
        {"{|| 1}", "Praćenje ne sme menjati podatke"},
        {"&NAZIV", "Praćenje ne sme menjati podatke"},
        {"LEN(X := 2)", "Praćenje ne sme menjati podatke"},
        {"MYFUNC(1)", "Poziv nije dozvoljen u praćenju"},
        {"UPPER(DBSKIP())", "Poziv nije dozvoljen u praćenju"},
    };
    // The messages contain letters outside ASCII, so both texts are read as UTF-8. The expression
    // is added to the output so that a failure names its row.
    for (const auto& c : cases)
        EXPECT_EQ(watchError(QString::fromUtf8(c.expression)), QString::fromUtf8(c.message)) << c.expression;
    // Several rows assign to X. Its absence shows that the tree is refused before any part of it
    // is evaluated.
    EXPECT_FALSE(rt().context().contains(QStringLiteral("X")));
}

// "refresh" does not resume the run: it asks again at the same statement with the requested browse
// page. Two refreshes and one "continue" therefore make three questions for a single stop.
TEST_F(Debugger, RefreshBuildsTheStopAgainWithTheBrowsePage)
{
    std::vector<ZuvRecord> rows;
    for (int i = 1; i <= 150; ++i)
        rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("S%1").arg(i))}}));
    rt().openArea(QStringLiteral("ART"), rows);
    rt().openArea(QStringLiteral("KUP"), {});
    debugWith(QVariantMap{});
    answer(QVariantMap{{QStringLiteral("command"), QStringLiteral("refresh")},
                       {QStringLiteral("browse"), QVariantMap{{QStringLiteral("alias"), QStringLiteral("art")},
                                                              {QStringLiteral("offset"), 100},
                                                              {QStringLiteral("id"), 7}}}});
    answer(QVariantMap{{QStringLiteral("command"), QStringLiteral("refresh")},
                       {QStringLiteral("browse"), QVariantMap{{QStringLiteral("alias"), QStringLiteral("NEMA")}, {QStringLiteral("id"), 8}}}});
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(run(kProgram), QStringLiteral("OK:11"));
    ASSERT_EQ(asked.size(), 3u);
    // Nothing had been requested before the first question, so it carries no page.
    EXPECT_TRUE(asked[0].value(QStringLiteral("browse")).isNull());
    const QVariantMap page = asked[1].value(QStringLiteral("browse")).toMap();
    // The id of the request comes back with the page, which lets the client pair an answer with
    // the request it belongs to. It comes back with a failed request too.
    EXPECT_EQ(page.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_EQ(page.value(QStringLiteral("offset")).toInt(), 100);
    // The area has 150 records and the page starts after the first 100, so 50 remain. The alias
    // was sent as "art", so it is matched without regard to letter case.
    EXPECT_EQ(page.value(QStringLiteral("rows")).toList().size(), 50);
    // The same location in both questions shows that no statement ran between them.
    EXPECT_EQ(asked[1].value(QStringLiteral("location")), asked[0].value(QStringLiteral("location")));
    const QVariantMap failed = asked[2].value(QStringLiteral("browse")).toMap();
    EXPECT_EQ(failed.value(QStringLiteral("id")).toInt(), 8);
    // An unknown alias puts an error text into the page and leaves the run going.
    EXPECT_FALSE(failed.value(QStringLiteral("error")).toString().isEmpty());
    const QVariantList areas = asked[0].value(QStringLiteral("areas")).toList();
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas[0].toMap().value(QStringLiteral("alias")).toString(), QStringLiteral("ART"));
    EXPECT_EQ(areas[0].toMap().value(QStringLiteral("reccount")).toInt(), 150);
    // The expected value comes from the runtime, so the test does not depend on which area is
    // selected after opening. kProgram selects no area, so the alias read after the run is also
    // the one that held at the stop.
    EXPECT_EQ(areas[0].toMap().value(QStringLiteral("active")).toBool(), rt().selectedAlias() == QStringLiteral("ART"));
    EXPECT_EQ(areas[1].toMap().value(QStringLiteral("active")).toBool(), rt().selectedAlias() == QStringLiteral("KUP"));
}

// ZETA is set before ALFA so that the sorted order differs from the order of creation. The extra
// frame stands for the document level that exists before a program starts.
TEST_F(Debugger, VariablesAreGroupedByFrameAndSorted)
{
    rt().context().setPublic(QStringLiteral("ZETA"), ZuvValue(1));
    rt().context().setPublic(QStringLiteral("ALFA"), ZuvValue("a"));
    rt().context().pushFrame();
    rt().context().declarePrivate(QStringLiteral("SIFOJ"), ZuvValue("0001"));
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")},
                          {QStringLiteral("breakpoints"),
                           QVariantList{QVariantMap{{QStringLiteral("file"), QStringLiteral("TEST.CMD")}, {QStringLiteral("line"), 7}}}}});
    answer(command(QStringLiteral("continue")));
    EXPECT_EQ(run(kProgram), QStringLiteral("OK:11"));
    ASSERT_EQ(asked.size(), 1u);
    const QVariantList groups = asked[0].value(QStringLiteral("variable_groups")).toList();
    ASSERT_GE(groups.size(), 3);
    EXPECT_EQ(groups[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("PUBLIC"));
    const QVariantList publics = groups[0].toMap().value(QStringLiteral("variables")).toList();
    EXPECT_EQ(publics[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("ALFA"));
    // Text values are shown in quotes, which tells the text 'a' from a name or a number.
    EXPECT_EQ(publics[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("'a'"));
    EXPECT_EQ(groups[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Kontekst dokumenta"));
    EXPECT_EQ(groups[2].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("PRIVATE 1"));
    // The flat "variables" list repeats the public group.
    EXPECT_EQ(asked[0].value(QStringLiteral("variables")), groups[0].toMap().value(QStringLiteral("variables")));
    // Removes the frame pushed at the start of the test, so pushes and pops stay in balance.
    rt().context().popFrame();
}

// A function called again keeps no frame of its previous call while the debugger lists frames:
// its second stop at the parameters shows its level empty, not the names the first call left.
TEST_F(Debugger, AFunctionCalledAgainShowsOnlyItsOwnVariables)
{
    // The client sends its breakpoints with every command.
    const QVariantMap settings{{QStringLiteral("command"), QStringLiteral("continue")},
                               {QStringLiteral("watches"), QStringList()},
                               {QStringLiteral("breakpoints"),
                                QVariantList{QVariantMap{{QStringLiteral("file"), QStringLiteral("TEST.CMD")}, {QStringLiteral("line"), 5}},
                                             QVariantMap{{QStringLiteral("file"), QStringLiteral("TEST.CMD")}, {QStringLiteral("line"), 6}}}}};
    debugWith(settings);
    // Two breakpoints are met in each of the two calls, so four replies are needed.
    for (int i = 0; i < 4; ++i)
        answer(settings);
    // The calls give 10 and 20, hence 30.
    EXPECT_EQ(run(QStringLiteral("x := SUB(1)\ny := SUB(2)\nRETURN x + y\nFUNCTION SUB\nPARAMETERS a\nb := a * 10\nRETURN b\n")),
              QStringLiteral("OK:30"));
    ASSERT_EQ(stops(), (QStringList{QStringLiteral("TEST.CMD:5"), QStringLiteral("TEST.CMD:6"), QStringLiteral("TEST.CMD:5"),
                                    QStringLiteral("TEST.CMD:6")}));
    // Groups run from the outermost level inwards, so the last one belongs to the running
    // function. Each variable becomes "NAME=value".
    const auto innermost = [&](size_t stop) {
        QStringList names;
        const QVariantList groups = asked[stop].value(QStringLiteral("variable_groups")).toList();
        for (const QVariant& v : groups.back().toMap().value(QStringLiteral("variables")).toList())
            names << v.toMap().value(QStringLiteral("name")).toString() + QLatin1Char('=') + v.toMap().value(QStringLiteral("value")).toString();
        return names;
    };
    EXPECT_EQ(innermost(2), QStringList());
    // At this stop PARAMETERS has run and the assignment to b has not, so only the parameter of
    // the second call is listed. Names are shown in upper case.
    EXPECT_EQ(innermost(3), QStringList{QStringLiteral("A=2")});
}

// The expectations sit in the reply function because it receives the question while the run is
// waiting for the answer.
TEST_F(Debugger, BreakStatement)
{
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("kind")).toString(), QStringLiteral("break"));
        // Each expression of the BREAK statement becomes a line of its own, with its source text
        // and its value.
        EXPECT_EQ(q.value(QStringLiteral("message")).toString(), QStringLiteral("x = 1\nx + 1 = 2"));
        EXPECT_TRUE(q.value(QStringLiteral("default")).toBool());
        EXPECT_EQ(q.value(QStringLiteral("line")).toInt(), 2);
        return QVariant(true);
    });
    EXPECT_EQ(run(QStringLiteral("x := 1\nBREAK x, x + 1\nRETURN x")), QStringLiteral("OK:1"));
    // Only a plain true continues after BREAK. A map does not count as consent, even with "ok" set
    // to true, and the run is cancelled.
    answer(QVariant(QVariantMap{{QStringLiteral("ok"), true}}));
    EXPECT_EQ(run(QStringLiteral("x := 1\nBREAK\nRETURN x")), QStringLiteral("ERR:Obrada je prekinuta"));
}

TEST_F(Debugger, DebugStatementWithNextShowsTheValuesAgain)
{
    const QVariant next = QVariantMap{{QStringLiteral("action"), QStringLiteral("next")}};
    answer(next);       // DEBUG on line 2
    answer(next);       // its values again before line 3; line 4 is a DEBUG itself: none before it
    answer(QVariant()); // DEBUG on line 4 answered without "next": nothing more before line 5
    const QString result = run(QStringLiteral("x := 1\nDEBUG x, NEMA\nx := 2\nDEBUG x\nx := 3\nRETURN x"));
    EXPECT_EQ(result, QStringLiteral("OK:3"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].value(QStringLiteral("kind")).toString(), QStringLiteral("debug_command"));
    const QVariantList values = asked[0].value(QStringLiteral("values")).toList();
    EXPECT_FALSE(values[0].toMap().value(QStringLiteral("error")).toBool());
    // NEMA is not defined, so its entry carries an error while x is still shown and the run
    // continues.
    EXPECT_TRUE(values[1].toMap().value(QStringLiteral("error")).toBool());
    EXPECT_EQ(asked[1].value(QStringLiteral("line")).toInt(), 3);
    // Only a question from the DEBUG statement itself has a "default"; the repeated display has
    // none, which is how the two can be told apart.
    EXPECT_FALSE(asked[1].contains(QStringLiteral("default")));
    EXPECT_EQ(asked[2].value(QStringLiteral("line")).toInt(), 4);
    EXPECT_TRUE(asked[2].value(QStringLiteral("default")).toBool());
    // The last reply did not ask for "next", so no expressions are left waiting for a later
    // statement.
    EXPECT_FALSE(interactions->pendingWatches().has_value());
}

// The order of the setup matters: the attached debugger is removed, the plain hook installed, and
// only then a new debugger put on top. That makes the NOP hook the one the debugger passes
// commands on to.
TEST_F(Debugger, OtherCommandsGoToTheEarlierHook)
{
    QStringList seen;
    interactions.reset();
    takeNopBefore(seen);
    interactions = std::make_unique<ZuvInteractions>(*engine, control, std::nullopt);
    // NOP is accepted because the debugger hands back the true it gets from the earlier hook.
    EXPECT_EQ(run(QStringLiteral("NOP 1\nx := 5\nRETURN x")), QStringLiteral("OK:5"));
    EXPECT_TRUE(seen.contains(QStringLiteral("NOP")));
}

// The debugger alone stands in the runtime's hooks while it lives and gives them back when it goes.
TEST_F(Debugger, TheDebuggerAloneStopsAndGivesItsHooksBack)
{
    QStringList seen;
    interactions.reset();
    takeNopBefore(seen);
    {
        ZuvDebugHooks debugger(*engine, control, QVariantMap{{QStringLiteral("command"), QStringLiteral("into")}});
        EXPECT_TRUE(rt().framesWanted);
        answer(command(QStringLiteral("continue")));
        EXPECT_EQ(run(QStringLiteral("NOP 1\nx := 5\nRETURN x")), QStringLiteral("OK:5"));
        EXPECT_EQ(stops(), QStringList{QStringLiteral("TEST.CMD:1")});
        EXPECT_EQ(debugger.currentLine(), 3);
        EXPECT_EQ(debugger.currentFile(), QStringLiteral("TEST.CMD"));
        EXPECT_TRUE(seen.contains(QStringLiteral("NOP")));
    }
    // The step hook was empty before the debugger came, so it has to be empty again.
    EXPECT_FALSE(rt().stepHook);
    EXPECT_FALSE(rt().framesWanted);
    seen.clear();
    EXPECT_EQ(run(QStringLiteral("NOP 2\nRETURN 1")), QStringLiteral("OK:1"));
    // The earlier statement hook is back in place and takes NOP itself.
    EXPECT_TRUE(seen.contains(QStringLiteral("NOP")));
    // The count is still the one from the first run, so the second run asked nothing.
    EXPECT_EQ(asked.size(), 1u);
}

// pause() is called directly, outside any run, with the reason and the error supplied by the
// caller. It waits for a resuming reply here too, so one is queued before each call.
TEST_F(Debugger, FinishedAndFailedRunsPause)
{
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")}});
    answer(command(QStringLiteral("continue")));
    interactions->pause(QStringLiteral("error"), QStringLiteral("Nepoznata promenljiva: Q"));
    EXPECT_EQ(last().value(QStringLiteral("reason")).toString(), QStringLiteral("error"));
    EXPECT_EQ(last().value(QStringLiteral("error")).toString(), QStringLiteral("Nepoznata promenljiva: Q"));
    const QVariantList stack = last().value(QStringLiteral("stack")).toList();
    // No program has been run in this test, yet the stack still has one entry, while the source is
    // empty.
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(last().value(QStringLiteral("source")).toString(), QString());
    answer(command(QStringLiteral("continue")));
    interactions->pause(QStringLiteral("finished"), std::nullopt, true);
    EXPECT_TRUE(last().value(QStringLiteral("finished")).toBool());
}

// The flag follows the lifetime of the debugger and not its settings: it is already up for the
// debugger the fixture attaches, drops when that one goes and rises with the next.
TEST_F(Debugger, AnAttachedDebuggerAsksForTheLevelsAFinishedProgramLeaves)
{
    // Native sub-programs copy their levels at the end only while something will show them.
    EXPECT_TRUE(rt().framesWanted);
    interactions.reset();
    EXPECT_FALSE(rt().framesWanted);
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")}});
    EXPECT_TRUE(rt().framesWanted);
}

// A program's own level is removed when it returns, so a stop made afterwards has to work from a
// kept copy. The test checks that variables and watches both use that copy and that the context is
// unchanged after the stop.
TEST_F(Debugger, FinishedStopShowsTheLevelsTheProgramLeft)
{
    // The host's document level, then the program's own: both are gone from the context once the
    // program has returned, and the finished stop shows them as they were at its end.
    rt().context().pushFrame();
    rt().context().declarePrivate(QStringLiteral("IME_OJ"), ZuvValue("0001, Centrala"));
    debugWith(QVariantMap{{QStringLiteral("command"), QStringLiteral("continue")}});
    // ukupno belongs to the program's own level, while IME_OJ already exists in the document level
    // and is changed there.
    EXPECT_EQ(run(QStringLiteral("PRIVATE ukupno\nukupno := 42\nIME_OJ := 'promenjeno'\nRETURN ukupno")), QStringLiteral("OK:42"));
    const size_t levelsAfterRun = rt().context().frames().size();
    // The refresh makes the same finished stop build its question twice, so the kept levels must
    // still be usable the second time. It also brings in the watch on ukupno.
    answer(command(QStringLiteral("refresh"), {QStringLiteral("ukupno")}));
    answer(command(QStringLiteral("continue")));
    interactions->pause(QStringLiteral("finished"), std::nullopt, true);
    ASSERT_EQ(asked.size(), 2u);
    for (const QVariantMap& q : asked) {
        const QVariantList groups = q.value(QStringLiteral("variable_groups")).toList();
        // PUBLIC, the levels the run started with and the program's own.
        ASSERT_EQ(size_t(groups.size()), levelsAfterRun + 2);
        EXPECT_EQ(groups[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Kontekst dokumenta"));
        const QVariantMap document = groups[groups.size() - 2].toMap();
        EXPECT_EQ(document.value(QStringLiteral("variables")).toList(),
                  (QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("IME_OJ")}, {QStringLiteral("value"), QStringLiteral("'promenjeno'")}}}));
        const QVariantMap own = groups.last().toMap();
        // The number in the name is the position in the list less one. If the document level is
        // the only one besides the program's, there are three groups and the last is "PRIVATE 1".
        EXPECT_EQ(own.value(QStringLiteral("name")).toString(), QStringLiteral("PRIVATE %1").arg(groups.size() - 2));
        // Comparing the whole list also catches variables that slipped in from another level.
        EXPECT_EQ(own.value(QStringLiteral("variables")).toList(),
                  (QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("UKUPNO")}, {QStringLiteral("value"), QStringLiteral("42")}}}));
    }
    const QVariantList watches = asked[1].value(QStringLiteral("watches")).toList();
    ASSERT_EQ(watches.size(), 1);
    // The context no longer holds ukupno, so 42 can come only from the levels the program left.
    EXPECT_EQ(watches[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("42"));
    // The context has its own levels back.
    EXPECT_EQ(rt().context().frames().size(), levelsAfterRun);
    EXPECT_FALSE(rt().context().contains(QStringLiteral("UKUPNO")));
    // The changed value stays after the stop because the document level outlives the program that
    // wrote to it.
    EXPECT_EQ(rt().context().get(QStringLiteral("IME_OJ")), ZuvValue("promenjeno"));
    rt().context().popFrame();
}

} // namespace
} // namespace zuv

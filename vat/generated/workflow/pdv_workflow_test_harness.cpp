/*
 * Runs a case in a fresh runtime, interpreted or with the compiled tables, and reduces what
 * happened to texts and counts. The case's call is wrapped in a generated program, T_CALLER.CMD,
 * whose answer carries both the result and the caller's variables. Once the runtime is
 * initialized, RUNCMD, X2CCC and PDV_PULSE are replaced by wrappers that log calls or override the
 * progress answer; the case's prepare comes after them. The comparison makes both runs and reports
 * the first point where they disagree.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/translator/pdv_program_translation.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace zuv {

namespace {

// Every program of vat/legacy/workflow under its upper-case file name, as the run receives it.
const QHash<QString, QString>& legacyPrograms()
{
    // Read on the first call and kept for the process, so all later runs share the same sources.
    static const QHash<QString, QString> programs = [] {
        QHash<QString, QString> out;
        const QDir folder(QStringLiteral(ZUV_WORKFLOW_LEGACY));
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name == QLatin1String("PROGRAMS.txt"))
                continue;
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                out.insert(name.toUpper(), pdvReceivedForm(file.readAll()));
        }
        return out;
    }();
    return programs;
}

// For X2CCC with two arguments and the caller line "__PAI := 5" the text is PARAMETERS __HA1,
// __HA2, then that line, then __HR := X2CCC(__HA1, __HA2) and RETURN {__HR, {__PAI}}. `names`
// receives the assigned names in the order of the returned inner array; the run pairs names and
// values by position.
QString callerText(const PdvWorkflowCase& c, int count, QStringList* names)
{
    QStringList parameters;
    for (int i = 1; i <= count; ++i)
        parameters.append(QStringLiteral("__HA%1").arg(i));
    QString text;
    if (count > 0)
        text += QStringLiteral("PARAMETERS ") + parameters.join(QStringLiteral(", ")) + QLatin1Char('\n');
    // Finds only an assignment that opens its line, hence one statement a line. Names are
    // upper-cased first, so "__pai := 1" and "__PAI := 2" are listed once.
    static const QRegularExpression assigned(QStringLiteral("^\\s*(\\w+)\\s*:="));
    for (const QString& line : c.caller) {
        text += line + QLatin1Char('\n');
        const QRegularExpressionMatch m = assigned.match(line);
        if (m.hasMatch() && !names->contains(m.captured(1).toUpper()))
            names->append(m.captured(1).toUpper());
    }
    const QString arguments = parameters.isEmpty() ? QString() : QStringLiteral(", ") + parameters.join(QStringLiteral(", "));
    // The dot tells a program from a function: "PDV_PRSM.CMD" goes through RUNCMD with the key as
    // its first argument, "X2CCC" is called by name.
    if (c.program.contains(QLatin1Char('.')))
        text += QStringLiteral("__HR := RUNCMD('") + c.program + QLatin1Char('\'') + arguments + QStringLiteral(")\n");
    else
        text += QStringLiteral("__HR := ") + c.program + QLatin1Char('(') + parameters.join(QStringLiteral(", ")) + QStringLiteral(")\n");
    text += QStringLiteral("RETURN {__HR, {") + names->join(QStringLiteral(", ")) + QStringLiteral("}}\n");
    return text;
}

} // namespace

// A number is written with its own count of decimals, so values equal in amount but not in
// decimals still show as a difference. Arrays are written recursively.
QString pdvWorkflowText(const ZuvValue& v)
{
    if (v.isNil())
        return QStringLiteral("NIL");
    if (v.isLogical())
        return v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    if (v.isNumber())
        return v.number().fixed(v.number().decimals());
    if (v.isText())
        return QLatin1Char('"') + v.text() + QLatin1Char('"');
    if (v.isArray()) {
        QStringList parts;
        for (const ZuvValue& item : v.array()->items)
            parts.append(pdvWorkflowText(item));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (v.isDate())
        return v.date().toString(QStringLiteral("dd.MM.yyyy"));
    // Only the type's name is written, so two different objects of one type give the same text.
    return QStringLiteral("<") + zuvType(v) + QLatin1Char('>');
}

// "X2CCC:55: X2CCC:67: X2C: text" gives the prefixes X2CCC:55 and X2CCC:67 and the rest "X2C:
// text"; X2C stays in the rest because no line number follows its colon.
std::pair<QStringList, QString> pdvWorkflowPrefixes(const QString& error)
{
    static const QRegularExpression prefix(QStringLiteral("\\A([A-Za-z0-9_.]+:\\d+): "));
    QStringList prefixes;
    QString rest = error;
    for (;;) {
        const QRegularExpressionMatch m = prefix.match(rest);
        if (!m.hasMatch())
            break;
        prefixes.append(m.captured(1));
        rest = rest.mid(m.capturedLength());
    }
    return {prefixes, rest};
}

PdvWorkflowOutcome pdvRunWorkflowCase(const PdvWorkflowCase& c, bool compiled)
{
    pdv_workflow_test::Firm firm;
    for (auto it = legacyPrograms().constBegin(); it != legacyPrograms().constEnd(); ++it)
        firm.programs->files.insert(it.key(), it.value());
    for (auto it = c.helpers.constBegin(); it != c.helpers.constEnd(); ++it)
        firm.programs->files.insert(it.key().toUpper(), it.value());
    const ZuvList arguments = c.arguments();
    QStringList names;
    firm.programs->files.insert(QStringLiteral("T_CALLER.CMD"), callerText(c, int(arguments.size()), &names));

    PdvWorkflowSetup setup = firm.setup();
    setup.compiledWorkflow = compiled;
    PdvWorkflowOutcome out;
    PdvWorkflowRuntime run(std::move(setup));
    try {
        // A failure here ends the run with the other fields at their defaults. Two runs that fail
        // alike show no difference, so a test has to look at the error as well.
        run.initialize();
    } catch (const ZuvError& e) {
        out.error = QStringLiteral("initialize: ") + e.message();
        return out;
    }
    ZuvRuntime& rt = run.rt();

    // The call log, and the progress line's answers.
    auto log = std::make_shared<QStringList>();
    // Shared by every copy of pulseAnswer, so PDV_PULSE, PDV_RKPUL.CMD and PDV_RKSTEP.CMD advance
    // one common count. With stopAtPulse 3 the first two answers pass unchanged, and the third and
    // all later ones are .F., whichever of the three asks.
    auto pulses = std::make_shared<int>(0);
    const int stopAt = c.stopAtPulse;
    auto pulseAnswer = [pulses, stopAt](bool answer) {
        ++*pulses;
        return stopAt > 0 && *pulses >= stopAt ? false : answer;
    };
    // The registered function is fetched before its name is taken over; fetched afterwards, the
    // wrapper would call itself.
    const ZuvFunction runcmd = rt.function(QStringLiteral("RUNCMD"));
    rt.registerFunction(QStringLiteral("RUNCMD"), [runcmd, log, pulseAnswer](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString name = zuvValueText(a.arg(0)).toUpper();
        // Logged before the call, so nested calls follow their caller in the log and a call that
        // throws is still listed.
        log->append(QStringLiteral("RUNCMD %1/%2").arg(name).arg(a.size()));
        const ZuvValue answer = runcmd(r, a);
        // The real program has already run, so its effects and steps stay in the run; only its
        // answer is replaced.
        if (name == QLatin1String("PDV_RKPUL.CMD") || name == QLatin1String("PDV_RKSTEP.CMD"))
            return ZuvValue(pulseAnswer(ZuvRuntime::truth(answer)));
        return answer;
    });
    const ZuvFunction x2ccc = rt.function(QStringLiteral("X2CCC"));
    rt.registerFunction(QStringLiteral("X2CCC"), [x2ccc, log](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        log->append(QStringLiteral("X2CCC/%1").arg(a.size()));
        return x2ccc(r, a);
    });
    const ZuvFunction pulse = rt.function(QStringLiteral("PDV_PULSE"));
    rt.registerFunction(QStringLiteral("PDV_PULSE"), [pulse, pulseAnswer](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(pulseAnswer(ZuvRuntime::truth(pulse(r, a))));
    });

    // Placed after the wrappers, so a case can put its own around them, and before the step count
    // is read, so steps spent here are not charged to the call.
    if (c.prepare)
        c.prepare(run);
    const std::int64_t before = rt.stepCount;
    try {
        const ZuvValue answer = run.command(QStringLiteral("T_CALLER.CMD"), arguments);
        // T_CALLER.CMD returns {result, {variables}}; an answer of another shape is kept whole as
        // the result.
        if (answer.isArray() && answer.array()->items.size() == 2) {
            out.result = pdvWorkflowText(answer.array()->items[0]);
            const ZuvValue& values = answer.array()->items[1];
            QStringList variables;
            for (qsizetype i = 0; i < names.size() && values.isArray() && size_t(i) < values.array()->items.size(); ++i)
                variables.append(names[i] + QStringLiteral(" = ") + pdvWorkflowText(values.array()->items[size_t(i)]));
            out.variables = variables.join(QStringLiteral("; "));
        } else {
            out.result = pdvWorkflowText(answer);
        }
    } catch (const ZuvError& e) {
        out.error = e.message();
    }
    // Reached after an error too, so a failed run still reports its steps, calls and remaining
    // depth.
    out.steps = rt.stepCount - before;
    // Written only now, so changes the program made inside an array it was given become visible.
    out.arguments = pdvWorkflowText(ZuvValue(zuvNewArray(arguments)));
    out.calls = *log;
    out.compiledCalls = run.compiledWorkflowCalls();
    out.depthAfter = rt.runDepth + rt.compiledDepth;
    run.dispose();
    return out;
}

PdvWorkflowComparison pdvCompareWorkflow(const PdvWorkflowCase& c)
{
    PdvWorkflowComparison r;
    r.interpreted = pdvRunWorkflowCase(c, false);
    r.native = pdvRunWorkflowCase(c, true);
    const PdvWorkflowOutcome& a = r.interpreted;
    const PdvWorkflowOutcome& b = r.native;
    // Keeps the first difference only, so the order of the checks below decides what is reported:
    // a wrong result hides a differing step count. The interpreted value stands before "against",
    // the compiled one after it.
    auto differs = [&r](const char* what, const QString& x, const QString& y) {
        if (r.difference.isEmpty() && x != y)
            r.difference = QString::fromLatin1(what) + QStringLiteral(": ") + x + QStringLiteral(" against ") + y;
    };
    differs("result", a.result, b.result);
    differs("arguments", a.arguments, b.arguments);
    differs("variables", a.variables, b.variables);
    differs("calls", a.calls.join(QStringLiteral(", ")), b.calls.join(QStringLiteral(", ")));
    const auto [aPrefixes, aRest] = pdvWorkflowPrefixes(a.error);
    const auto [bPrefixes, bRest] = pdvWorkflowPrefixes(b.error);
    // A function the compiled form calls at once reports a wrong argument without the syntax line
    // the runtime's call adds.
    if (!(aRest.startsWith(bRest + QStringLiteral("\nSintaksa: ")) && !bRest.contains(QStringLiteral("Sintaksa:"))))
        differs("error", aRest, bRest);
    // With "X2CCC:67: ..." interpreted and "X2CCC:55: X2CCC:67: ..." compiled, both innermost
    // places are X2CCC:67 and the errors agree. The place is not compared when the interpreter
    // gave none.
    if (!aPrefixes.isEmpty())
        differs("error's innermost place", aPrefixes.back(), bPrefixes.isEmpty() ? QString() : bPrefixes.back());
    differs("steps", QString::number(a.steps), QString::number(b.steps));
    differs("depth after", QString::number(a.depthAfter), QString::number(b.depthAfter));
    // The interpreted run is the reference; had it entered compiled code, agreement would prove
    // nothing.
    if (r.difference.isEmpty() && a.compiledCalls != 0)
        r.difference = QStringLiteral("the interpreted run called compiled code");
    return r;
}

} // namespace zuv

#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_native_expressions.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_io.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_run.h"
#include "vat/engine/pdv_native_io.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace zuv {

QString pdvFileName(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.section(QLatin1Char('/'), -1).toUpper();
}

void pdvSetVariable(std::vector<std::pair<QString, ZuvValue>>& variables, const QString& name, const ZuvValue& value)
{
    for (auto& [existing, held] : variables) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            held = value;
            return;
        }
    }
    variables.emplace_back(name, value);
}

const ZuvValue* pdvVariable(const std::vector<std::pair<QString, ZuvValue>>& variables, const QString& name)
{
    for (const auto& [existing, held] : variables)
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            return &held;
    return nullptr;
}

// ---------------------------------------------------------------- the run's operations

bool PdvCalculation::Run::nativeSource(const QString& name, const QString& path)
{
    const QString key = path.isEmpty() ? name : path;
    if (const auto it = verdicts.constFind(key); it != verdicts.constEnd())
        return *it;
    const std::optional<QString> resolved = programSources->resolve(key);
    if (!resolved)
        throw ZuvError(QStringLiteral("Nedostaje PDV izvor ") + name);
    const QString expected = input.native.digests.value(name.toUpper());
    const bool verdict = !expected.isEmpty() && sourceDigest(input.sources->read(*resolved)) == expected;
    verdicts.insert(key, verdict);
    return verdict;
}

PdvCalculation::Run::CommandCall& PdvCalculation::Run::commandCall(const QString& given, CommandCall& spare)
{
    // A run calls few programs, each by the same text again and again; texts made otherwise
    // (more than a few) are worked out at each call. The text is mostly the very one given last
    // time (a program's literal), so where it lies is compared before its letters are; an equal
    // text found elsewhere is kept as the one to compare with next.
    for (CommandCall& known : commandCalls)
        if (known.given.constData() == given.constData() && known.given.size() == given.size())
            return known;
    for (CommandCall& known : commandCalls)
        if (known.given == given) {
            known.given = given;
            return known;
        }
    spare.given = given;
    spare.key = given;
    spare.key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    spare.key = spare.key.toUpper();
    spare.file = spare.key.section(QLatin1Char('/'), -1);
    if (commandCalls.size() >= 32)
        return spare;
    return commandCalls.emplace_back(std::move(spare));
}

PdvCalculation::ProgramStats& PdvCalculation::Run::statsOf(CommandCall& call)
{
    // The place found last time stands while no entry was added since (an addition may move them
    // all) and the run alone holds the table (a change of a shared one makes its own copy first).
    if (call.stats && call.statsCount == programStats.size() && programStats.isDetached())
        return *call.stats;
    ProgramStats& stats = programStats[call.key];
    call.stats = &stats;
    call.statsCount = programStats.size();
    return stats;
}

void PdvCalculation::Run::decideNative(CommandCall& call)
{
    // The verdict on the source is final once given (a missing source fails every call, so it is
    // not kept), and the native programs do not change during a run.
    const auto entry = input.native.commands.constFind(call.file);
    if (entry != input.native.commands.constEnd() && nativeSource(call.file, call.given)) {
        call.native = &entry.value();
        using Plain = ZuvValue (*)(PdvNativeContext&, const ZuvList&);
        const Plain* plain = call.native->target<Plain>();
        call.plain = plain ? *plain : nullptr;
    }
    call.decided = true;
}

ZuvValue PdvCalculation::Run::callNative(const CommandCall& call, const ZuvArgs& given)
{
    // The arguments after the program's name, as a list of this call's level; they die when the
    // program returns, as a list made for the call would.
    if (nativeDepth == nativeArguments.size())
        nativeArguments.emplace_back();
    ZuvList& arguments = nativeArguments[nativeDepth];
    if (given.size() > 1)
        arguments.assign(given.begin() + 1, given.begin() + given.size());
    struct Level
    {
        Run& run;
        ZuvList& arguments;
        ~Level()
        {
            arguments.clear();
            --run.nativeDepth;
        }
    };
    ++nativeDepth;
    const Level level{*this, arguments};
    if (call.plain)
        return call.plain(*native, arguments);
    return (*call.native)(*native, arguments);
}

ZuvValue PdvCalculation::Run::executeIo(const QString& path, const ZuvList& parameters)
{
    const QString name = pdvFileName(path);
    const auto entry = input.native.io.constFind(name + QStringLiteral(":1"));
    if (entry != input.native.io.constEnd() && nativeSource(name, path)) {
        PdvNativeIo io(path, *native, engine->dbf(), parameters, [this](const QString& text) { diagnostics.append(text); });
        io.statementLimit = ioStatementLimit();
        return (*entry)(*native, io);
    }
    return this->io->run(path, programSources->read(path), parameters);
}

ZuvValue PdvCalculation::Run::ask(const QString& question, bool defaultYes)
{
    if (!input.onQuestion)
        return ZuvValue(defaultYes);
    return rt().askUi([&] { return ZuvValue(input.onQuestion(question, defaultYes)); });
}

void PdvCalculation::Run::progress(const QString& text)
{
    if (input.onProgress)
        input.onProgress(text);
}

void PdvCalculation::Run::appendClosingLines()
{
    ZuvRuntime& r = rt();
    diagnostics.append(QStringLiteral("PDV lokalno: %1 GLK stavki; %2 ms; %3/%4 izraza; %5/%6 CMD koraka.")
                           .arg(glkCount())
                           .arg(runClock.isValid() ? runClock.elapsed() : 0)
                           .arg(r.expressionCount)
                           .arg(r.expressionLimit)
                           .arg(r.stepCount)
                           .arg(r.stepLimit));
    diagnostics.append(QStringLiteral("Prevedeni izrazi: %1; izbori nad memorijskim nizom: %2, pregledano redova: %3.")
                           .arg(r.compiledExpressionCount)
                           .arg(data->selectionCount())
                           .arg(data->rowsExamined()));
    std::vector<std::pair<QString, ProgramStats>> programs(programStats.constKeyValueBegin(), programStats.constKeyValueEnd());
    std::stable_sort(programs.begin(), programs.end(), [](const auto& a, const auto& b) { return a.second.micros > b.second.micros; });
    for (size_t i = 0; i < programs.size() && i < 8; ++i) {
        const auto& [key, stats] = programs[i];
        // The calls run by the generated routine, where there were any.
        const QString native = stats.nativeCalls > 0 ? QStringLiteral("od toga %1 prevedeno, ").arg(stats.nativeCalls) : QString();
        diagnostics.append(QStringLiteral("%1: %2 poziva, %5%3 ms, %4 izraza (uključuje ugnježdene CMD pozive).")
                               .arg(key)
                               .arg(stats.calls)
                               .arg(std::llround(double(stats.micros) / 1000.0))
                               .arg(stats.expressions)
                               .arg(native));
    }
}

// ---------------------------------------------------------------- PdvCalculation

PdvCalculation::PdvCalculation(PdvCalculationInput input)
    : m_run(std::make_unique<Run>(std::move(input)))
{}

PdvCalculation::~PdvCalculation() = default;

void PdvCalculation::cancel()
{
    m_run->stopRequested = true;
    if (ZuvRuntime* rt = m_run->runtime.load())
        rt->cancelled = true;
}

const QStringList& PdvCalculation::diagnostics() const
{
    return m_run->diagnostics;
}

const QHash<QString, PdvCalculation::ProgramStats>& PdvCalculation::programStats() const
{
    return m_run->programStats;
}

ZuvLocalEngine& PdvCalculation::engine()
{
    if (!m_run->engine)
        throw ZuvError(QStringLiteral("PDV: obračun nije pokrenut"));
    return *m_run->engine;
}

QString PdvCalculation::display(const ZuvValue& value)
{
    if (!value.isArray())
        return zuvValueText(value);
    QStringList lines;
    for (const ZuvValue& item : value.array()->items)
        if (!item.isNil())
            lines.append(zuvValueText(item));
    return lines.join(QLatin1Char('\n'));
}

QString PdvCalculation::sourceDigest(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QString::fromLatin1(QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256).toHex());
}

PdvCalculationResult PdvCalculation::run()
{
    Run& run = *m_run;
    if (run.started)
        throw ZuvError(QStringLiteral("PDV: obračun je već pokrenut"));
    run.started = true;
    const ZuvValue periodStart = run.checkedInput();
    // 2. The working copy.
    run.data = std::make_shared<PdvMemoryData>(run.input.tables, run.input.emptyRecords);
    run.data->initialize();
    run.startEngine(run.initialVariables(periodStart));
    run.replaceHandlers();
    run.installRunFunctions();
    run.installLocalFunctions();
    // 11. Progress and the run's clock.
    run.progressClock.start();
    run.installProgress();
    run.runClock.start();

    const PdvCalculationInput& in = run.input;
    try {
        run.readPopdvDefinitions();

        // 13. A cancel stops before the next interpreted statement: cancel() sets the runtime's
        // flag, which every statement checks. No step hook: with one the interpreter gives up the
        // frames a sub-program keeps from call to call, and every variable is looked up anew.

        // 14. and 15. The calculation program.
        const QString program = run.engine->resolve(QStringLiteral("PDV_OBR.IO"));
        run.diagnostics.append(QStringLiteral("PDV konfiguracija: ") + in.configFile);
        run.executeIo(program, {});

        // 16. and 17. Its table.
        const auto table = run.engine->dbf().virtualTables.constFind(QStringLiteral("PDV_RESULT"));
        if (table == run.engine->dbf().virtualTables.constEnd())
            throw ZuvError(QStringLiteral("PDV obračun nije formirao DBF"));
        const QList<ZuvField> fields = table->fields;
        std::vector<ZuvRecord> rows = table->rows;

        // 18. The closing lines, then the result.
        run.appendClosingLines();
        return PdvCalculationResult(fields, std::move(rows), in.tables.value(QStringLiteral("GLK")), run.diagnostics, run.files.companions());
    } catch (...) {
        run.appendClosingLines();
        throw;
    }
}

// 1. The calculation fills the open-item field itself; the start of the period it is for.
ZuvValue PdvCalculation::Run::checkedInput()
{
    PdvCalculationInput& in = input;
    if (!in.tables.contains(QStringLiteral("GLK")))
        throw ZuvError(QStringLiteral("Nedostaje lokalna tabela GLK"));
    const ZuvValue* periodStart = pdvVariable(in.variables, QStringLiteral("I_DOD"));
    if (!periodStart || !periodStart->isDate())
        throw ZuvError(QStringLiteral("PDV: početak perioda I_DOD nije datum"));
    for (const ZuvRecord& row : glkRows())
        row->set(QStringLiteral("IOS_DUG"), ZuvValue(ZuvNumber::fromInt(0)));
    return *periodStart;
}

// 3. The initial variables: the firm's, and those the programs read and no program sets.
std::vector<std::pair<QString, ZuvValue>> PdvCalculation::Run::initialVariables(const ZuvValue& periodStart) const
{
    const PdvCalculationInput& in = input;
    auto option = [&](const char* name, bool fallback) {
        return ZuvValue(in.options.value(QString::fromLatin1(name), fallback));
    };
    std::vector<std::pair<QString, ZuvValue>> initial = in.variables;
    const std::pair<const char*, ZuvValue> preset[] = {
        {"CPMES", ZuvValue(QStringLiteral("%1").arg(periodStart.date().month(), 2, 10, QLatin1Char('0')))},
        {"NVX_PDV_LTESTP", option("lTestP", false)},
        {"NVX_PDV_LTESTUP", option("lTestUP", false)},
        {"NVX_PDV_LSAYNEUPDV", option("lSayNeuPDV", true)},
        {"NVX_PDV_LBRISIPOPDV", option("lBrisiPOPDV", false)},
        {"PATH_APL", ZuvValue(QStringLiteral("/apl/"))},
        {"PATH_SYS", ZuvValue(QStringLiteral("/sys/"))},
        {"CSERVER", ZuvValue(QStringLiteral("LOCAL"))},
        {"SW_NVX_VT", ZuvValue(false)},
        {"SW_ANSI", ZuvValue(true)},
        {"DBNAME", ZuvValue(QStringLiteral("PDV_RESULT"))},
        {"CPATH", ZuvValue(QString())},
        {"_CPATHT", ZuvValue(QString())},
        {"L_OBRADA", ZuvValue(true)},
        {"I_N1", ZuvValue(ZuvNumber::fromInt(1))},
        {"I_N2", ZuvValue(ZuvNumber::fromInt(9999))},
        {"WND_Y", ZuvValue(ZuvNumber::fromInt(0))},
        {"WND_X", ZuvValue(ZuvNumber::fromInt(0))},
        {"MAX_BUF_LN", ZuvValue(ZuvNumber::fromInt(0))},
    };
    for (const auto& [name, value] : preset)
        pdvSetVariable(initial, QString::fromLatin1(name), value);
    const ZuvValue* period = pdvVariable(in.variables, QStringLiteral("G_BRPPP"));
    pdvSetVariable(initial, QStringLiteral("G_BrPPP"), period ? *period : ZuvValue(QStringLiteral("1")));
    // Read by the statement choice and set by no program: off unless the firm's variables set it.
    if (!pdvVariable(in.variables, QStringLiteral("SW_ZATVAV39")))
        pdvSetVariable(initial, QStringLiteral("Sw_ZatvAv39"), ZuvValue(false));
    const ZuvValue* opening = pdvVariable(in.variables, QStringLiteral("GLK_PSNAL"));
    pdvSetVariable(initial, QStringLiteral("GLK_PSNAL"), opening ? *opening : ZuvValue(QStringLiteral("PS")));
    return initial;
}

// 3. to 8. The program sources and the renderer, the engine, the native context, the budget, the
// cancel flag and the IO runner.
void PdvCalculation::Run::startEngine(const std::vector<std::pair<QString, ZuvValue>>& initial)
{
    PdvCalculationInput& in = input;
    Run& run = *this;
    run.programSources = std::make_unique<PdvProgramSources>(in.sources, true);
    ZuvFrpPdf pdf;
    pdf.sans = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
    pdf.sansBold = ZuvPdfFace::standard(QStringLiteral("Helvetica-Bold"));
    pdf.serif = ZuvPdfFace::standard(QStringLiteral("Times-Roman"));
    pdf.serifBold = ZuvPdfFace::standard(QStringLiteral("Times-Bold"));
    // 4. The engine.
    ZuvValue rights = ZuvValue(zuvNewRecord());
    if (const ZuvValue* given = pdvVariable(in.variables, QStringLiteral("NVX_APPLICATION_RIGHTS")); given && given->isRecord())
        rights = *given;
    ZuvLocalEngine::Options engineOptions;
    engineOptions.applicationRights = [rights] { return ZuvValue(zuvNewRecord(rights.record()->fields())); };
    run.engine = std::make_unique<ZuvLocalEngine>(
        [](const QString&, const QStringList&) -> int { throw ZuvError::argument(QStringLiteral("PDV: neočekivan izbor menija")); }, run.data,
        in.tempFolder, pdf, *run.programSources, initial, engineOptions);
    ZuvRuntime& rt = run.engine->runtime();
    rt.host = in.host;

    // 5. to 7. The native context, the budget and the cancel flag.
    run.native = std::make_unique<PdvNativeContext>(rt);
    if (in.native.expressions)
        rt.compiledExpressions = in.native.expressions;
    else if (!in.native.parseEveryExpression)
        rt.compiledExpressions = pdvNativeExpressions(*run.native);
    PdvExecutionBudget::configure(rt, run.glkCount());
    run.runtime = &rt;
    rt.cancelled = run.stopRequested.load();

    // 8. The IO runner.
    run.io = std::make_unique<PdvIo>(
        rt, run.engine->dbf(), [](const QString&, const ZuvList&) {},
        [&run](const QString& name, const ZuvList&) { return run.engine->dispatch(name, {}); },
        [&run](const QString& text) { run.diagnostics.append(text); }, run.ioStatementLimit());
}

// 9. The handlers replaced, and the ledger by its keys.
void PdvCalculation::Run::replaceHandlers()
{
    ZuvRuntime& rt = this->rt();
    auto previous = [&rt](const char* name) {
        const QString key = QString::fromLatin1(name);
        if (!rt.hasFunction(key))
            throw ZuvError(QStringLiteral("PDV: nedostaje funkcija ") + key);
        return rt.function(key);
    };
    previousRepl = previous("_REPL");
    previousUseSql = previous("USE_SQL");
    previousRuncmd = previous("RUNCMD");
    previousSrchFld = previous("SRCH_FLD");
    previousFile = previous("FILE");
    ledger.takeKeys(glkRows());
}

// 10. The calculation's functions.
void PdvCalculation::Run::installRunFunctions()
{
    Run& run = *this;
    ZuvRuntime& rt = this->rt();
    run.ledger.install(rt);
    // ADD_REC as a function (the statement choice appends a left-out row so): the IO statement
    // ADD_REC on one of the run's own tables, the selection back afterwards.
    rt.registerFunction(QStringLiteral("ADD_REC"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString table = zuvValueText(a.arg(2)).trimmed().toUpper();
        if (table.isEmpty() || !run.engine->dbf().table(table))
            throw ZuvError(QStringLiteral("PDV: ADD_REC bez otvorene tabele ") + table);
        ZuvIo::changeRecords(r, run.engine->dbf(), table, a.arg(0), true, true);
        return ZuvValue(true);
    });
    rt.registerFunction(QStringLiteral("RUNCMD"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // The program's name where the call holds it when it is a text (as it always is), with
        // no copy of the value or of the text.
        QString converted;
        const ZuvValue* first = a.size() > 0 ? a.begin() : nullptr;
        const QString& given = first && first->isText() ? first->text() : (converted = first ? zuvValueText(*first) : QString());
        Run::CommandCall spare;
        Run::CommandCall& target = run.commandCall(given, spare);
        const std::optional<QString> selected = r.selectedAlias();
        ZuvRecord row = r.currentRow();
        QElapsedTimer clock;
        clock.start();
        const std::int64_t commands = r.stepCount;
        const std::int64_t expressions = r.expressionCount;
        bool native = false;
        auto account = [&] {
            ProgramStats& stats = run.statsOf(target);
            stats.calls += 1;
            stats.nativeCalls += native ? 1 : 0;
            stats.commands += r.stepCount - commands;
            stats.expressions += r.expressionCount - expressions;
            stats.micros += clock.nsecsElapsed() / 1000;
            // The area selected before, when it is still open, found once. Mostly the program
            // left the very selection it found: selecting it again would only drop the current
            // row, which is given back just after.
            const std::optional<QString>& now = r.selectedAlias();
            if (selected && !(now && now->constData() == selected->constData() && now->size() == selected->size()))
                r.selectIfOpen(*selected);
            r.setCurrentRow(std::move(row));
        };
        // The program's value is made where it is given back, not moved there.
        auto program = [&]() -> ZuvValue {
            try {
                if (!target.decided)
                    run.decideNative(target);
                if (target.native) {
                    native = true;
                    return run.callNative(target, a);
                }
                return run.previousRuncmd(r, a);
            } catch (...) {
                account();
                throw;
            }
        };
        ZuvValue result = program();
        account();
        return result;
    });
    rt.registerFunction(QStringLiteral("FN_IO"), [&run](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString path = run.engine->resolve(ZuvLocalEngine::withExtension(zuvValueText(a.arg(0)), QStringLiteral(".IO")));
        try {
            return run.executeIo(path, a.list(1));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            throw e.retold(path + QStringLiteral(": ") + e.message());
        } catch (const ZuvNumberError& e) {
            throw ZuvError(path + QStringLiteral(": ") + e.message());
        }
    });
    // Tables the programs open stay in the run's folder.
    rt.statementHook = [&run, inner = rt.statementHook](const QString& keyword, const QString& rest) {
        // Any other keyword mostly differs in its length or its last letter, seen before the units.
        const bool opens = keyword.size() == 8 && (keyword[7].unicode() | 0x20) == u'n'
                           && keyword.compare(QLatin1String("DBF_OPEN"), Qt::CaseInsensitive) == 0;
        if (!opens)
            return inner ? inner(keyword, rest) : false;
        const ZuvValue parameters = rest.trimmed().isEmpty() ? ZuvValue() : run.rt().expression(rest);
        pdvRefuseTablePath(parameters);
        run.engine->dbf().open(parameters);
        return true;
    };
}

// 12. POPDV definitions.
void PdvCalculation::Run::readPopdvDefinitions()
{
    ZuvRuntime& rt = this->rt();
    ZuvList definitions;
    for (const QString& line : input.popdvIni.split(QLatin1Char('\n'))) {
        QString text = line;
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const qsizetype first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); }) - text.cbegin();
        if (first < text.size() && text[first] == QLatin1Char('='))
            definitions.push_back(rt.expression(text.mid(first + 1)));
    }
    if (definitions.empty())
        throw ZuvError(QStringLiteral("Nedostaju POPDV definicije"));
    rt.context().setPublic(QStringLiteral("APOPDV_STAV"), ZuvValue(zuvNewArray(std::move(definitions))));
}

// The calculation's small functions, its files and its messages: questions go to the caller,
// messages become diagnostics and progress.
void PdvCalculation::Run::installLocalFunctions()
{
    ZuvRuntime& runtime = rt();
    Run& run = *this;

    runtime.registerFunction(QStringLiteral("ACLONE"), pdvCloneArrays);

    runtime.registerFunction(QStringLiteral("DTOS"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue date = a.arg(0);
        if (date.isEmptyDate())
            return ZuvValue(QStringLiteral("        "));
        if (!date.isDate())
            throw ZuvError::argument(QStringLiteral("DTOS: očekivan datum"));
        // A date of years 1 to 9999, as programs hold, digit by digit: what the date format would
        // give, without reading the format at every call. Others as the format gives them.
        int year = 0;
        int month = 0;
        int day = 0;
        date.date().getDate(&year, &month, &day);
        if (year < 1 || year > 9999)
            return ZuvValue(date.date().toString(QStringLiteral("yyyyMMdd")));
        const int digits[8] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10, month / 10, month % 10, day / 10, day % 10};
        QString text(8, Qt::Uninitialized);
        QChar* out = text.data();
        for (int i = 0; i < 8; ++i)
            out[i] = QChar(u'0' + digits[i]);
        return ZuvValue(std::move(text));
    });

    runtime.registerFunction(QStringLiteral("ASORT"), pdvSortRange);

    for (const char* name : {"NVX_VT", "ISDIR", "SET_ANSI", "SET_OEM"})
        runtime.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(true); });
    runtime.registerFunction(QStringLiteral("STAT_DO"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QString()); });
    for (const char* name : {"MSG_ON", "MSG_OFF", "WND_CLR", "MSGBOX"})
        runtime.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(); });

    run.files.install(runtime);

    runtime.registerFunction(QStringLiteral("CHOICEYN"), [&run](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString question = display(a.arg(0));
        if (question.trimmed().toLower() == QLatin1String("izrada izvestaja ?"))
            return ZuvValue(true);
        const ZuvValue fallback = a.arg(1);
        return ZuvValue(ZuvRuntime::truth(run.ask(question, fallback.isLogical() && fallback.logical())));
    });
    // An argument without a value is left out: Info(a,,b) is the two lines a and b.
    auto joined = [](const ZuvArgs& a) {
        QStringList lines;
        for (const ZuvValue& value : a)
            if (!value.isNil())
                lines.append(display(value));
        return lines.join(QLatin1Char('\n'));
    };
    auto inform = [&run, joined](ZuvRuntime&, const ZuvArgs& a) {
        const QString text = joined(a);
        run.diagnostics.append(text);
        run.progress(text);
        return ZuvValue();
    };
    runtime.registerFunction(QStringLiteral("INFO"), inform);
    runtime.registerFunction(QStringLiteral("WINFO"), inform);
    runtime.registerFunction(QStringLiteral("ERROR"), [joined](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue { throw ZuvError(joined(a)); });
}

void PdvCalculation::Run::installProgress()
{
    Run& run = *this;
    rt().registerFunction(QStringLiteral("SAY_YX"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 3)
            return ZuvValue();
        const QString text = zuvValueText(a.arg(2));
        if (text.startsWith(QLatin1String("Proces")) || run.progressClock.elapsed() >= 300) {
            run.progress(text);
            run.progressClock.restart();
        }
        return ZuvValue();
    });
}

} // namespace zuv

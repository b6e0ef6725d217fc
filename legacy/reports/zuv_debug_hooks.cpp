/*
 * Stops a running program at its statements, shows its state through the control object and lets
 * the answer decide how it goes on. The constructor hooks the object into the runtime; from then
 * on step() compares each reported statement with m_debug, the last debugger answer, and calls
 * pause() when a stop is due. pause() collects variables, watches and areas, asks, and stores the
 * answer as the new m_debug for the following steps. command() handles BREAK and DEBUG statements
 * and may leave expressions in m_pendingWatches, which step() then shows again. ZuvCancelled is
 * the way out when the answer ends the run.
 */
#include "legacy/reports/zuv_debug_hooks.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_run_interactions.h"

#include <algorithm>
#include <utility>

namespace zuv {

namespace {

// Names are in upper case because zuvCheckWatch() converts a call's name before looking it up.
// Watches are evaluated at each stop and again on every refresh, so a function added here must not
// change data or move a record position.
const QStringList& allowedCalls()
{
    static const QStringList kAllowed = {
        QStringLiteral("LEN"),    QStringLiteral("STR"),     QStringLiteral("ALLTRIM"), QStringLiteral("LTRIM"),
        QStringLiteral("RTRIM"),  QStringLiteral("UPPER"),   QStringLiteral("LOWER"),   QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),  QStringLiteral("SUBSTR"),  QStringLiteral("MIN"),     QStringLiteral("MAX"),
        QStringLiteral("EMPTY"),  QStringLiteral("ABS"),     QStringLiteral("INT"),     QStringLiteral("ROUND"),
        QStringLiteral("DTOC"),   QStringLiteral("D2C"),     QStringLiteral("VALTYPE"), QStringLiteral("RECCOUNT"),
        QStringLiteral("RECNO"),  QStringLiteral("ALIAS"),   QStringLiteral("EOF"),     QStringLiteral("BOF"),
        QStringLiteral("FIELD"),  QStringLiteral("MEMVAR"),  QStringLiteral("ASC"),     QStringLiteral("CHR"),
        QStringLiteral("IF"),     QStringLiteral("IIF")};
    return kAllowed;
}

QVariantMap variableOf(const QString& name, const ZuvValue& value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), zuvPreview(value)}};
}

template<typename Map>
QVariantList variablesOf(const Map& map)
{
    // Sorts pointers, not copies of the values; they are used only within this call, while the map
    // stays unchanged.
    std::vector<std::pair<QString, const ZuvValue*>> sorted;
    for (const auto& [name, value] : map)
        sorted.emplace_back(name, &value);
    // Plain character order, as the debugger window lists them.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList list;
    for (const auto& [name, value] : sorted)
        list.append(variableOf(name, *value));
    return list;
}

// Gives one line per expression, for example "A = 1" and "B = 2" joined by a line break; a failed
// expression shows its error text in place of the value.
QString messageOf(const QVariantList& values)
{
    QStringList lines;
    for (const QVariant& v : values) {
        const QVariantMap m = v.toMap();
        lines.append(m.value(QStringLiteral("expression")).toString() + QStringLiteral(" = ")
                     + m.value(QStringLiteral("value")).toString());
    }
    return lines.join(QLatin1Char('\n'));
}

// An answer that is not a map, such as a plain bool, counts as "not next", and the callers then
// drop the pending expressions.
bool nextAction(const QVariant& answer)
{
    return answer.typeId() == QMetaType::QVariantMap
        && answer.toMap().value(QStringLiteral("action")).toString() == QLatin1String("next");
}

QString textForm(const QVariant& value)
{
    return value.toString();
}

} // namespace

// Walks the parsed tree before anything is evaluated and throws ZuvError at the first node that
// could change data. Calls are matched against a list of permitted names, so an unknown function
// is refused, not tried.
void zuvCheckWatch(const ZuvNode& node)
{
    const auto refuse = [] { throw ZuvError(QStringLiteral("Praćenje ne sme menjati podatke")); };
    switch (node.kind) {
    case ZuvNodeKind::Method:
    case ZuvNodeKind::Block:
    case ZuvNodeKind::Sequence:
    case ZuvNodeKind::Increment:
        refuse();
        break;
    case ZuvNodeKind::Binary:
        if (node.op == ZuvOp::Assign || node.op == ZuvOp::AddAssign || node.op == ZuvOp::SubAssign)
            refuse();
        break;
    case ZuvNodeKind::Unary:
        // A macro is resolved only when it runs, so the tree cannot show what it would do.
        if (node.op == ZuvOp::Macro)
            refuse();
        break;
    case ZuvNodeKind::Call:
        if (!allowedCalls().contains(node.name.toUpper()))
            throw ZuvError(QStringLiteral("Poziv nije dozvoljen u praćenju"));
        break;
    default:
        break;
    }
    // The arguments of a permitted call are checked too: LEN passes, but LEN(A := 1) is refused
    // when the walk reaches the assignment. Empty child slots are skipped.
    for (const ZuvNodePtr& child : node.children)
        if (child)
            zuvCheckWatch(*child);
}

// An empty debug means that no debugger is active yet; steps then run through until a pause is
// requested. The hooks capture this, so the object must stay at its address until the destructor
// has removed them.
ZuvDebugHooks::ZuvDebugHooks(ZuvLocalEngine& engine, ZuvLocalControl& control, std::optional<QVariantMap> debug)
    : m_engine(engine)
    , m_control(control)
    , m_runtime(engine.runtime())
    , m_debug(std::move(debug))
{
    m_runtime.stepHook = [this](const QString& source, int line, const QString& text, ZuvRuntime& runtime) {
        step(source, line, text, runtime);
    };
    m_runtime.framesWanted = true;
    m_runtime.stepHookListsFrames = true;
    // Kept for two uses: command() passes on the words it does not handle, and the destructor puts
    // the hook back.
    m_previousCommandHook = m_runtime.statementHook;
    m_runtime.statementHook = [this](const QString& word, const QString& rest) { return command(word, rest); };
}

ZuvDebugHooks::~ZuvDebugHooks()
{
    // The runtime outlives us; it must not call back into a dropped debugger.
    m_runtime.stepHook = {};
    m_runtime.framesWanted = false;
    m_runtime.stepHookListsFrames = false;
    m_runtime.statementHook = m_previousCommandHook;
}

QVariant ZuvDebugHooks::ask(const QVariantMap& question)
{
    return m_control.ask(question);
}

// Counts the levels of variables in the context, not the entries of callStack; "over" and "out"
// are measured by it.
int ZuvDebugHooks::depth() const
{
    return static_cast<int>(m_runtime.context().frames().size());
}

// The check comes before the evaluation, so a refused expression has had no effect. Both work on
// the same text, which the runtime is given again in full.
ZuvValue ZuvDebugHooks::watch(const QString& expression)
{
    ZuvParser parser(expression);
    const ZuvNodePtr tree = parser.parse();
    zuvCheckWatch(*tree);
    return m_runtime.expression(expression);
}

// Evaluates the expressions of BREAK and DEBUG statements without zuvCheckWatch(), so unlike a
// watch they may contain assignments and other calls. The result has one entry per expression, in
// the same order.
QVariantList ZuvDebugHooks::commandValues(const QStringList& expressions)
{
    QVariantList values;
    for (const QString& expression : expressions) {
        try {
            const ZuvValue value = m_runtime.expression(expression);
            values.append(QVariantMap{{QStringLiteral("expression"), expression},
                                      {QStringLiteral("value"), zuvPreview(value)},
                                      {QStringLiteral("error"), false}});
        } catch (const ZuvCancelled&) {
            // A cancel must end the run, so it is passed on and not turned into a shown value.
            throw;
        } catch (const ZuvError& e) {
            // A failing value is shown, not raised: the stop is still asked.
            values.append(QVariantMap{{QStringLiteral("expression"), expression},
                                      {QStringLiteral("value"), e.message()},
                                      {QStringLiteral("error"), true},
                                      {QStringLiteral("unknown"), e.kind() == ZuvError::Kind::UnknownName}});
        }
    }
    return values;
}

// The order matters: a monitor array or a pause request first changes the command in m_debug, and
// the stop decision below then reads it, so both take effect at this very statement.
void ZuvDebugHooks::step(const QString& source, int line, const QString& text, ZuvRuntime&)
{
    m_control.check();
    // Keeps the part before "::", so "A.CMD::P" gives "A.CMD", the form that breakpoints are
    // compared with.
    m_currentFile = source.section(QStringLiteral("::"), 0, 0);
    m_currentLine = line;

    const ZuvValue monitor = m_engine.option(QStringLiteral("__IO_MONITOR"));
    // A program can set __IO_MONITOR to an array of expressions, which replaces the watches and
    // forces a stop here. The variable is then overwritten, or the same array would force a stop
    // at every statement.
    if (monitor.isArray() && m_debug) {
        QVariantList watches;
        for (const ZuvValue& item : monitor.array()->items)
            watches.append(item.isText() ? item.text() : zuvDisplayText(item));
        m_debug->insert(QStringLiteral("watches"), watches);
        m_debug->insert(QStringLiteral("command"), QStringLiteral("into"));
        m_runtime.context().put(QStringLiteral("__IO_MONITOR"), ZuvValue());
    }

    if (m_control.pauseRequested()) {
        m_control.setPauseRequested(false);
        // Without a debugger the request starts one with empty lists; with one, its watches and
        // breakpoints stay and only the command changes.
        if (!m_debug)
            m_debug = QVariantMap{{QStringLiteral("command"), QStringLiteral("into")},
                                  {QStringLiteral("watches"), QVariantList()},
                                  {QStringLiteral("breakpoints"), QVariantList()}};
        m_debug->insert(QStringLiteral("command"), QStringLiteral("into"));
    }

    if (m_debug) {
        const QString command = m_debug->value(QStringLiteral("command"), QStringLiteral("into")).toString();
        bool hit = false;
        for (const QVariant& b : m_debug->value(QStringLiteral("breakpoints")).toList()) {
            const QVariantMap bp = b.toMap();
            const QString file = textForm(bp.value(QStringLiteral("file"))).replace(QLatin1Char('\\'), QLatin1Char('/')).toUpper();
            bool lineOk = false;
            // A missing or unreadable line also converts to 0, so lineOk keeps such an entry from
            // matching.
            const int bpLine = bp.value(QStringLiteral("line")).toInt(&lineOk);
            if (file == m_currentFile.toUpper() && lineOk && bpLine == line) {
                hit = true;
                break;
            }
        }
        const int d = depth();
        // With m_stepDepth 2, "over" passes statements at depth 3 and stops again at 2 or less,
        // while "out" waits for depth 1. Any other command runs on to the next breakpoint.
        const bool stop = hit || command == QLatin1String("into") || (command == QLatin1String("over") && d <= m_stepDepth)
            || (command == QLatin1String("out") && d < m_stepDepth);
        if (stop)
            pause(hit ? QStringLiteral("breakpoint") : QStringLiteral("step"));
    }

    // After a "next" answer the expressions are evaluated afresh and shown at each following
    // statement until another answer comes. DEBUG statements are left out because command() asks
    // for them itself, and the user would be asked twice.
    if (m_pendingWatches && !text.trimmed().toUpper().startsWith(QLatin1String("DEBUG"))) {
        const QVariantList values = commandValues(*m_pendingWatches);
        const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("debug_command")},
                                     {QStringLiteral("file"), m_currentFile},
                                     {QStringLiteral("line"), m_currentLine},
                                     {QStringLiteral("values"), values},
                                     {QStringLiteral("message"), messageOf(values)}});
        if (!nextAction(answer))
            m_pendingWatches.reset();
    }
}

// Returns true when the word was handled here. The question carries the file and line that step()
// recorded last. A statement without expressions still asks, with an empty list of values.
bool ZuvDebugHooks::command(const QString& word, const QString& rest)
{
    const QString upper = word.toUpper();
    if (upper != QLatin1String("BREAK") && upper != QLatin1String("DEBUG"))
        return m_previousCommandHook ? m_previousCommandHook(word, rest) : false;
    QStringList expressions;
    if (!rest.trimmed().isEmpty())
        expressions = zuvSplit(rest);
    const QVariantList values = commandValues(expressions);
    const bool isBreak = upper == QLatin1String("BREAK");
    const QVariant answer = ask({{QStringLiteral("kind"), isBreak ? QStringLiteral("break") : QStringLiteral("debug_command")},
                                 {QStringLiteral("file"), m_currentFile},
                                 {QStringLiteral("line"), m_currentLine},
                                 {QStringLiteral("values"), values},
                                 {QStringLiteral("message"), messageOf(values)},
                                 {QStringLiteral("default"), true}});
    if (isBreak) {
        // Only a true bool lets the program go on after BREAK; a missing answer or one of another
        // type ends the run.
        if (!(answer.typeId() == QMetaType::Bool && answer.toBool()))
            throw ZuvCancelled();
        m_pendingWatches.reset();
    } else if (nextAction(answer)) {
        m_pendingWatches = expressions;
    } else {
        m_pendingWatches.reset();
    }
    return true;
}

// Asks until an answer lets the program go on, and throws ZuvCancelled when it does not. It also
// works while m_debug is empty; there are then no watches and no browse page in the first
// question.
void ZuvDebugHooks::pause(const QString& reason, const std::optional<QString>& error, bool finished)
{
    // A finished program has left its private levels; the runtime kept them as they were at its
    // end, and the stop shows them (watches read them too) until the run goes on.
    struct KeptLevels
    {
        ZuvContext& context;
        std::optional<std::vector<ZuvFramePtr>> current;
        // Puts the runtime's own levels back on every way out, including a ZuvCancelled thrown
        // from the loop. Without a swap current is empty and nothing happens.
        ~KeptLevels()
        {
            if (current)
                context.swapFrames(std::move(*current));
        }
    } kept{m_runtime.context(), std::nullopt};
    if (finished && !m_runtime.lastFrames.empty()) {
        std::vector<ZuvFramePtr> levels;
        for (const ZuvRecord& record : m_runtime.lastFrames) {
            auto level = std::make_shared<ZuvFrame>();
            // A null record still gives an empty level, so the later levels keep their numbers.
            if (record)
                for (const auto& [name, value] : record->fields())
                    level->vars.emplace(name, value);
            levels.push_back(std::move(level));
        }
        kept.current = m_runtime.context().swapFrames(std::move(levels));
    }
    // Each round rebuilds the whole picture, since a "refresh" answer may bring other watches or
    // another browse request.
    for (;;) {
        QVariantList watches;
        if (m_debug) {
            for (const QVariant& w : m_debug->value(QStringLiteral("watches")).toList()) {
                const QString expression = textForm(w);
                try {
                    watches.append(QVariantMap{{QStringLiteral("expression"), expression},
                                               {QStringLiteral("value"), zuvPreview(watch(expression))},
                                               {QStringLiteral("error"), false}});
                } catch (const ZuvCancelled&) {
                    throw;
                } catch (const ZuvError& e) {
                    watches.append(QVariantMap{{QStringLiteral("expression"), expression},
                                               {QStringLiteral("value"), e.message()},
                                               {QStringLiteral("error"), true},
                                               {QStringLiteral("unknown"), e.kind() == ZuvError::Kind::UnknownName}});
                }
            }
        }
        QVariant browse;
        if (m_debug && m_debug->value(QStringLiteral("browse")).typeId() == QMetaType::QVariantMap) {
            const QVariantMap request = m_debug->value(QStringLiteral("browse")).toMap();
            // The id is returned with the page, also in the error case, so that the answer can be
            // matched to its request.
            QVariantMap page{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
            try {
                const QString alias = request.value(QStringLiteral("alias")).toString();
                m_runtime.ensureArea(ZuvValue(alias));
                const QVariantMap rows = zuvAreaPage(m_runtime, alias.toUpper(), request.value(QStringLiteral("offset"), 0).toLongLong());
                for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                    page.insert(it.key(), it.value());
            } catch (const ZuvCancelled&) {
                throw;
            } catch (const ZuvError& e) {
                // Replaces the page as a whole, so no rows are sent beside an error.
                page = {{QStringLiteral("id"), request.value(QStringLiteral("id"))}, {QStringLiteral("error"), e.message()}};
            }
            browse = page;
        }
        QString source;
        try {
            if (m_runtime.programReader && !m_currentFile.isEmpty())
                source = m_runtime.programReader(m_currentFile);
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError&) {
            // An unreadable source is shown as an empty one; the stop is still asked.
            source.clear();
        }
        const QVariantMap here{{QStringLiteral("file"), m_currentFile},
                               {QStringLiteral("line"), m_currentLine},
                               {QStringLiteral("name"), m_currentFile}};
        QVariantList stack;
        for (const ZuvCallFrame& frame : m_runtime.callStack)
            stack.append(QVariantMap{{QStringLiteral("file"), frame.file}, {QStringLiteral("name"), frame.name},
                                     {QStringLiteral("line"), frame.line}});
        // Keeps the stack from being empty: the current place stands in when the runtime reports
        // no calls.
        if (stack.isEmpty())
            stack.append(here);
        const ZuvContext& context = m_runtime.context();
        const QVariantList publics = variablesOf(context.publics());
        QVariantList groups{QVariantMap{{QStringLiteral("name"), QStringLiteral("PUBLIC")}, {QStringLiteral("variables"), publics}}};
        // Level 0 gets the document name and the others are numbered from 1, so three levels
        // appear as "Kontekst dokumenta", "PRIVATE 1" and "PRIVATE 2".
        for (size_t i = 0; i < context.frames().size(); ++i)
            groups.append(QVariantMap{
                {QStringLiteral("name"), i == 0 ? QStringLiteral("Kontekst dokumenta") : QStringLiteral("PRIVATE %1").arg(i)},
                {QStringLiteral("variables"), variablesOf(context.frames()[i]->vars)}});
        QVariantList areas;
        const std::optional<QString>& selected = m_runtime.selectedAlias();
        for (const QString& alias : m_runtime.aliases()) {
            ZuvArea& area = m_runtime.area(ZuvValue(alias));
            areas.append(QVariantMap{{QStringLiteral("alias"), alias},
                                     {QStringLiteral("recno"), static_cast<qlonglong>(area.recno)},
                                     {QStringLiteral("reccount"), static_cast<qlonglong>(area.rowCount())},
                                     {QStringLiteral("active"), selected && *selected == alias}});
        }
        const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("debug")},
                                     {QStringLiteral("reason"), reason},
                                     {QStringLiteral("error"), error ? QVariant(*error) : QVariant()},
                                     {QStringLiteral("location"), here},
                                     {QStringLiteral("source"), source},
                                     {QStringLiteral("stack"), stack},
                                     {QStringLiteral("watches"), watches},
                                     {QStringLiteral("variables"), publics},
                                     {QStringLiteral("variable_groups"), groups},
                                     {QStringLiteral("browse"), browse},
                                     {QStringLiteral("areas"), areas},
                                     {QStringLiteral("finished"), finished}});
        if (answer.typeId() != QMetaType::QVariantMap
            || answer.toMap().value(QStringLiteral("command")).toString() == QLatin1String("stop"))
            throw ZuvCancelled();
        // Replaces the old state completely: watches and breakpoints that the answer does not
        // repeat are gone.
        m_debug = answer.toMap();
        if (m_debug->value(QStringLiteral("command")).toString() == QLatin1String("refresh"))
            continue;
        // Taken when the program goes on, as the mark that the next "over" or "out" is compared
        // with.
        m_stepDepth = depth();
        return;
    }
}

} // namespace zuv

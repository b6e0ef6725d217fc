/*
 * Runs the firm's PDV programs over a copy of a calculation result and turns the reports they
 * prepare into PDFs. The constructor only stores the setup; initialize() must come next, once, to
 * build the folder, sources, file space, engine and function table that the operations share
 * through State. Control then goes through command() for plain programs or render() for reports,
 * both of which wrap the program in generated text, set a new budget and attach the screen's
 * control. Programs hand results back as saved arrays in the file space, which recap() reads to
 * decide whether the work finished. Compiled routines take the place of interpreted programs only
 * where the source digest matches. dispose(), also called by the destructor, closes the tables and
 * removes the folder.
 */
#include "vat/workflow/pdv_workflow_runtime.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "vat/generated/workflow/pdv_workflow_tables.h"
#include "vat/workflow/pdv_book_labels.h"
#include "vat/workflow/pdv_original_file_runtime.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_state.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <unordered_map>

namespace zuv {

namespace {

QString sha256(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The version of the support program's stored results: results kept under another tag are not
// found again.
const char* const kSupportTag = "5a1c3e7b09d2f4688e0b1c6a7d3f2e914b8c0a5d6e7f1029384756abcdef0123"
                                "9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a29181706f5e4d3c2b1a09f8e7d6c5b";

// Gives a pointer into the list, or null when the name is absent. The pointer holds only until the
// list is next changed, so putVariable() on the same list may leave it dangling.
const ZuvValue* findVariable(const std::vector<std::pair<QString, ZuvValue>>& variables, const char* name)
{
    for (const auto& [key, value] : variables)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

// A name already held keeps its place and spelling and takes the new value, so the last caller
// wins and no name appears twice in different case.
void putVariable(std::vector<std::pair<QString, ZuvValue>>& variables, const QString& name, const ZuvValue& value)
{
    for (auto& [key, held] : variables)
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            held = value;
            return;
        }
    variables.emplace_back(name, value);
}

} // namespace

// Keeps a reference, so the pinned sources must outlive this reader. The built-in frame has no
// data of its own: it names NVX_GRAPH.CMD as its graph program, and render() puts that program
// into the same map before each report.
PdvWorkflowSources::PdvWorkflowSources(PdvSources& pinned)
    : m_pinned(pinned)
{
    builtIn.insert(QStringLiteral("NVX_REPORT.FRP"),
                   QStringLiteral("LANDSCAPE=.T.\nFONT=0\nTITLE\nGRAPH='NVX_GRAPH.CMD'\nDATA={}\nBODY\nBSTYLE=NONE\n"
                                  "Columns={''}\nFields={''}\nTrans={''}\n"));
}

// Built-in texts are matched on the whole upper-case name and come before the pinned sources. Two
// kinds of pinned text are changed on the way: the input comparison program and report frames.
QString PdvWorkflowSources::read(const QString& name)
{
    const auto it = builtIn.constFind(name.toUpper());
    if (it != builtIn.constEnd())
        return *it;
    QString text = m_pinned.read(name);
    // Compares the last part of the path alone, with either slash: 'apl\pdv_tpp.cmd' is matched
    // too.
    if (QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1).toUpper()
        == QLatin1String("PDV_TPP.CMD"))
        return pdvInputComparisonProgram(text);
    // Frames are read with '=' where some are written with ':='. An assignment at the start of a
    // line is rewritten, so '  Fields := {a}' becomes '  Fields= {a}'; a ':=' further along the
    // line, inside a code block for instance, stays.
    if (name.toUpper().endsWith(QLatin1String(".FRP"))) {
        static const QRegularExpression assignment(QStringLiteral("^([ \\t]*[A-Za-z_][A-Za-z0-9_]*)[ \\t]*:="),
                                                   QRegularExpression::MultilineOption);
        text.replace(assignment, QStringLiteral("\\1="));
    }
    return text;
}

// Must find the same built-in names as read(), hence the same upper-casing; the name returned can
// be passed straight to read().
std::optional<QString> PdvWorkflowSources::resolve(const QString& name)
{
    if (builtIn.contains(name.toUpper()))
        return name.toUpper();
    return m_pinned.resolve(name);
}

PdvWorkflowObject::PdvWorkflowObject(Service service)
    : m_service(std::move(service))
{}

// A property never set is an error and not an empty value, so a program that asks for context the
// run does not supply stops there with the name in the message.
ZuvValue PdvWorkflowObject::getProperty(const QString& name)
{
    const auto it = m_properties.constFind(name.toUpper());
    if (it == m_properties.constEnd())
        throw ZuvError(QStringLiteral("Nedostaje PDV kontekst ") + name);
    return *it;
}

void PdvWorkflowObject::setProperty(const QString& name, const ZuvValue& value)
{
    m_properties.insert(name.toUpper(), value);
}

// An object made without a service refuses every call. SELF is made that way, while the object
// under its OESERV property forwards calls to serviceRead.
ZuvValue PdvWorkflowObject::call(const QString& name, const ZuvList& arguments)
{
    if (!m_service)
        throw ZuvError(QStringLiteral("Nedozvoljena operacija PDV konteksta ") + name);
    return m_service(name, arguments);
}

QString PdvWorkflowObject::displayText() const
{
    return QStringLiteral("PDV kontekst");
}

PdvWorkflowRuntime::PdvWorkflowRuntime(PdvWorkflowSetup setup)
    : d(std::make_unique<State>(std::move(setup)))
{}

// A destructor that lets an exception out ends the process, so everything dispose() may throw is
// caught here, not just ZuvError.
PdvWorkflowRuntime::~PdvWorkflowRuntime()
{
    try {
        dispose();
    } catch (...) {
        // The folder goes with the run; a table that cannot be written changes nothing stored.
    }
}

// The same month at both ends gives a month code, otherwise the quarter of the first month: March
// to March is M03, April to June is (4 - 1) / 3 + 1 = 2, so K02. The year is not part of the code;
// contextKey() adds it separately.
QString PdvWorkflowRuntime::periodCode(QDate from, QDate to)
{
    if (from.month() == to.month())
        return QStringLiteral("M%1").arg(from.month(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("K%1").arg((from.month() - 1) / 3 + 1, 2, 10, QLatin1Char('0'));
}

// One spelling for paths that name the same document: '\pdv\a.xml' and '/PDV/A.XML' both become
// '/PDV/A.XML'. Anything looked up in documentFiles has to be in this form.
QString PdvWorkflowRuntime::key(const QString& path)
{
    QString k = path;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return k.toUpper();
}

// Builds a small program that passes its parameters on. For X.CMD with two arguments it reads
// PARAM __wa0,__wa1 and RETURN RunCMD('X.CMD',__wa0,__wa1), followed by the support routines,
// which the called program can then use.
QString PdvWorkflowRuntime::wrapperText(const QString& name, int count)
{
    // The name is written into program text: only a plain program path may go there.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_./\\\\]+\\z"));
    // The pattern covers the whole text, so a quote, space or line break anywhere is refused and
    // the name cannot end the literal it is placed in.
    if (!plain.match(name).hasMatch())
        throw ZuvError(QStringLiteral("Neispravan naziv PDV komande: ") + name);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("__wa%1").arg(i));
    QString text = QStringLiteral("PARAM ") + names.join(QLatin1Char(',')) + QLatin1Char('\n');
    text += QStringLiteral("RETURN RunCMD('") + name + QLatin1Char('\'');
    if (count > 0)
        text += QLatin1Char(',') + names.join(QLatin1Char(','));
    text += QStringLiteral(")\n");
    text += pdvWorkflowSupportFirst() + QLatin1Char('\n') + pdvWorkflowSupportSecond();
    return text;
}

namespace {

// The compiled workflow programs for the run's RUNCMD (which runs one only while the run's
// source of it has the digest the routine was made from) and X2CCC in the function table:
// compiled on the same terms, else its legacy source interpreted as a program of its own.
void installWorkflowRoutines(PdvWorkflowRuntime::State& s)
{
    ZuvRuntime& rt = s.rt();
    PdvWorkflowTable functions;
    QHash<QString, PdvWorkflowEntry> ownRoutines;
    // Without this switch both tables stay empty: X2CCC is then interpreted, and only compiled
    // commands that came with the setup remain.
    if (s.setup.compiledWorkflow) {
        const PdvWorkflowTable commands = pdvWorkflowCommands(*s.native);
        for (const QString& key : commands.keys) {
            const PdvWorkflowEntry entry = commands.entries.value(key);
            ownRoutines.insert(key, entry);
            // Replaces a setup command of the same key. The lambda copies the entry but refers to
            // the state, so the table must not be used after the state is gone.
            s.setup.native.commands.insert(key, [&s, entry](PdvNativeContext&, const ZuvList& arguments) {
                ++s.compiledWorkflowCalls;
                return entry(arguments);
            });
            s.setup.native.digests.insert(key, commands.digests.value(key));
        }
        functions = pdvWorkflowFunctions(*s.native);
        // Digests of functions go into the same map as those of commands, because nativeVerdict()
        // looks up both there.
        for (const QString& key : functions.keys)
            s.setup.native.digests.insert(key, functions.digests.value(key));
    }
    if (!s.setup.native.commands.isEmpty()) {
        // A compiled program is called straight by its name as written once the run found its
        // source to be the one translated: no reduction of the name and no look-ups at each call.
        // The name of the last call is tried first (a loop calls one program by one name), and a
        // routine of the run's own table is called without the counting wrapper around it.
        struct Known
        {
            PdvWorkflowEntry routine;        // of pdvWorkflowCommands
            PdvNativeTables::Command command; // any other compiled command of the setup
        };
        struct Names
        {
            std::unordered_map<QString, Known> known; // nodes stay where they are
            QString lastWritten;
            const Known* last = nullptr;
        };
        // The handler registered so far is taken before its name is registered again; calls that
        // are not for a compiled program still go to it.
        const ZuvFunction route = rt.function(QStringLiteral("RUNCMD"));
        auto names = std::make_shared<Names>();
        auto routines = std::make_shared<QHash<QString, PdvWorkflowEntry>>(std::move(ownRoutines));
        rt.registerFunction(QStringLiteral("RUNCMD"), [&s, route, names, routines](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
            // Without a program name in text form there is nothing to look up, so the former
            // handler deals with the call.
            if (a.size() == 0 || !a[0].isText())
                return route(r, a);
            const QString& written = a[0].text();
            const Known* found = names->last;
            // A loop calls one program by one literal: the same text is the same name.
            const bool same = found && written.size() == names->lastWritten.size()
                           && (written.constData() == names->lastWritten.constData() || written == names->lastWritten);
            if (!same) {
                auto it = names->known.find(written);
                if (it == names->known.end()) {
                    // Reduces the name as written to the table's key: 'apl\pdv_rek' becomes
                    // 'APL/PDV_REK', then 'PDV_REK', then 'PDV_REK.CMD'.
                    QString key = written.toUpper();
                    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
                    key = key.section(QLatin1Char('/'), -1);
                    if (!key.contains(QLatin1Char('.')))
                        key += QStringLiteral(".CMD");
                    const auto compiled = s.setup.native.commands.constFind(key);
                    // A program that has no compiled form, or whose source differs from the one
                    // translated, is interpreted. It is not entered in `known`, so this path is
                    // taken again at its next call, with the verdict itself remembered by
                    // nativeVerdict().
                    if (compiled == s.setup.native.commands.constEnd() || !s.nativeVerdict(written, key))
                        return route(r, a);
                    // value() gives an empty routine for a key outside the run's own table; the
                    // call below then falls to the setup's command.
                    it = names->known.emplace(written, Known{routines->value(key), *compiled}).first;
                }
                found = &it->second;
                // The copy shares the caller's text and keeps it alive. That is what makes the
                // address comparison above sound: as long as the copy is held, no other text can
                // take that address.
                names->lastWritten = written;
                names->last = found;
            }
            if (found->routine)
                return s.functions.runCompiled(r, found->routine, a);
            // Argument 0 is the program's name, so the command gets the list from 1 on; a call
            // with the name alone passes an empty list.
            return s.functions.runCompiled(r, found->command, a.size() > 1 ? a.list(1) : ZuvList());
        });
    }
    const PdvWorkflowEntry x2ccc = functions.entries.value(QStringLiteral("X2CCC"));
    rt.registerFunction(QStringLiteral("X2CCC"), [&s, x2ccc](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const ZuvList arguments = a.size() > 0 ? a.list(0) : ZuvList();
        const QString name = QStringLiteral("X2CCC");
        // The entry is tested first: with compiled code switched off there is no need to read and
        // digest the source for a verdict.
        if (x2ccc && s.nativeVerdict(name, name)) {
            ++s.compiledWorkflowCalls;
            return x2ccc(arguments);
        }
        const std::optional<QString> path = s.pinned->resolve(name);
        if (!path)
            throw ZuvError(QStringLiteral("Nedostaje PDV izvor ") + name);
        return r.run(name, arguments, s.pinned->read(*path));
    });
}

// The start variables of a run whose period starts on `from`: the snapshot's, the setup's over
// them, then those the programs read and no program sets.
std::vector<std::pair<QString, ZuvValue>> startVariables(const PdvWorkflowSetup& setup, QDate from)
{
    // A copy, so the snapshot's variables stay as they are. Later steps overwrite earlier ones:
    // the snapshot first, then the setup, then the fixed list.
    std::vector<std::pair<QString, ZuvValue>> start = setup.snapshot->variables;
    for (const auto& [name, value] : setup.variables)
        putVariable(start, name, value);
    ZuvList codes, titles;
    // The two lists are filled in step, so a position in AFILT and the same position in AOPCIJE
    // belong together. The XX label has to be left out of both for that to hold.
    for (const auto& [code, title] : pdvBookLabels()) {
        if (code == QLatin1String("XX"))
            continue;
        codes.push_back(ZuvValue(code));
        titles.push_back(ZuvValue(title));
    }
    ZuvList months;
    for (const char* m : {"Januar", "Februar", "Mart", "April", "Maj", "Jun", "Jul", "Avgust", "Septembar", "Oktobar",
                          "Novembar", "Decembar"})
        months.push_back(ZuvValue(QString::fromLatin1(m)));
    // The value is looked up in the snapshot alone. The fixed list is applied last, so the
    // snapshot's value, or 'PS' where it has none, also replaces one the setup supplied.
    const ZuvValue* opening = findVariable(setup.snapshot->variables, "GLK_PSNAL");
    const std::pair<const char*, ZuvValue> fixed[] = {
        {"PATH_APL", ZuvValue(QStringLiteral("/apl/"))},
        {"PATH_SYS", ZuvValue(QStringLiteral("/sys/"))},
        {"CA_DBF", ZuvValue(QStringLiteral("PDV_FLOW"))},
        {"DBNAME", ZuvValue(QStringLiteral("PDV_FLOW"))},
        {"CSERVER", ZuvValue(QStringLiteral("MYSQL"))},
        {"CFIRMGB", ZuvValue(QStringLiteral("_WORKFLOW"))},
        {"CPER", ZuvValue(QStringLiteral("period"))},
        {"_CPATHT", ZuvValue(QStringLiteral("/pdv/"))},
        {"WINVER", ZuvValue(false)},
        {"FRP_SILENT", ZuvValue(true)},
        {"FRP_EXPORT", ZuvValue()},
        {"SW_ANSI", ZuvValue(true)},
        {"LPDV_LAND", ZuvValue(true)},
        {"LPDV_POPST", ZuvValue(true)},
        {"L_OBRADA", ZuvValue(true)},
        {"NCOL_MAX", ZuvValue(ZuvNumber::fromInt(132))},
        {"POS_GOD", ZuvValue(QString::number(from.year()))},
        {"GLK_PSNAL", opening ? *opening : ZuvValue(QStringLiteral("PS"))},
        {"AFILT", ZuvValue(zuvNewArray(codes))},
        {"AOPCIJE", ZuvValue(zuvNewArray(titles))},
        {"ACONVFRP", ZuvValue(zuvNewArray())},
        {"AMESECI", ZuvValue(zuvNewArray(months))},
    };
    // These replace variables of the same name from the snapshot or the setup. POS_GOD, for
    // example, becomes the text '2026' for a period that starts on 2026-03-01, whatever was there
    // before.
    for (const auto& [name, value] : fixed)
        putVariable(start, QString::fromLatin1(name), value);
    return start;
}

// The run's context object (SELF) and the service object it holds.
void makeContextObject(PdvWorkflowRuntime::State& s)
{
    auto service = std::make_shared<PdvWorkflowObject>(
        [&s](const QString& method, const ZuvList& arguments) { return s.functions.serviceRead(method, arguments); });
    service->setProperty(QStringLiteral("CSERV_OZN"), ZuvValue(s.serviceCode()));
    service->setProperty(QStringLiteral("CPATH_INBOX"), ZuvValue(QStringLiteral("/pdv/inbox/")));
    service->setProperty(QStringLiteral("CPATH_TEMP"), ZuvValue(QStringLiteral("/pdv/temp/")));
    // On the service object CPER is the period code, such as M03. On SELF the same name holds the
    // word 'period', the piece the saved files' names are built with, and the code is under
    // CPORPER.
    service->setProperty(QStringLiteral("CPER"), ZuvValue(s.period));
    s.self = std::make_shared<PdvWorkflowObject>();
    s.self->setProperty(QStringLiteral("CALIAS"), ZuvValue(QStringLiteral("PDV_FLOW")));
    s.self->setProperty(QStringLiteral("CDBF_PATH"), ZuvValue(QStringLiteral("/pdv/")));
    s.self->setProperty(QStringLiteral("CPER"), ZuvValue(QStringLiteral("period")));
    s.self->setProperty(QStringLiteral("CDBF_NAME"), ZuvValue(QStringLiteral("PDV_FLOW")));
    s.self->setProperty(QStringLiteral("CPORPER"), ZuvValue(s.period));
    s.self->setProperty(QStringLiteral("OESERV"), ZuvValue(std::static_pointer_cast<ZuvObject>(service)));
}

} // namespace

void PdvWorkflowRuntime::initialize()
{
    State& s = *d;
    // The flag is set before the work begins, so an initialize() that failed halfway cannot be
    // repeated on this object either; a new run is needed.
    if (s.initialized)
        throw ZuvError(QStringLiteral("PDV obrada je već pripremljena"));
    s.initialized = true;
    const PdvWorkflowSetup& setup = s.setup;

    // 1. The run's folder.
    s.directory = QDir(QDir::tempPath()).filePath(QStringLiteral("pdv-workflow-")
                                                  + QUuid::createUuid().toString(QUuid::Id128));
    if (!QDir().mkpath(s.directory))
        throw ZuvError(QStringLiteral("Privremeni folder PDV obrade nije napravljen."));
    // The folder lies in the system's shared temporary directory, so access is narrowed to the
    // owner.
    QFile::setPermissions(s.directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set as soon as the folder exists, so that dispose() removes it even when a later step
    // throws.
    s.directoryCreated = true;

    // 2. and 3. Sources and the period.
    s.pinned = std::make_unique<PdvSources>(setup.sources);
    // Both ends of the period must be present and be dates; they are checked here because the
    // period code and the start variables are derived from them.
    const ZuvValue* from = findVariable(setup.variables, "I_DOD");
    const ZuvValue* to = findVariable(setup.variables, "I_DDO");
    if (!from || !from->isDate() || !to || !to->isDate())
        throw ZuvError(QStringLiteral("PDV: period obrade nije zadat"));
    s.period = periodCode(from->date(), to->date());

    // 4. The snapshot's documents by their paths.
    for (const ZuvJsonMapEntry& entry : setup.snapshot->documents.entries()) {
        if (!entry.value.isMap())
            continue;
        const ZuvJsonMap& document = entry.value.map();
        const ZuvJsonValue* path = document.find(QStringLiteral("path"));
        if (!path || !path->isText())
            continue;
        // The XML is inserted after the JSON under the same key, so a document that has both is
        // served as XML.
        if (const ZuvJsonValue* json = document.find(QStringLiteral("document")))
            s.documentFiles.insert(key(path->text()), zuvCompactJson(*json));
        if (const ZuvJsonValue* xml = document.find(QStringLiteral("xml")); xml && xml->isText())
            s.documentFiles.insert(key(path->text()), xml->text().toUtf8());
    }

    // 5. to 7. The file space, the data and the program reader.
    s.files = std::make_unique<PdvSavedArrays>([&s](const QString& name) { return s.originalFile(name); });
    // The data is made ready before the engine, which is given the same object below.
    setup.snapshot->data->initialize();
    s.programs = std::make_unique<PdvWorkflowSources>(*s.pinned);

    // 8. The start variables.
    const std::vector<std::pair<QString, ZuvValue>> start = startVariables(setup, from->date());

    // 9. The engine: no menus, the snapshot's data, the run's folder.
    s.engine = std::make_unique<ZuvLocalEngine>(
        [](const QString&, const QStringList&) -> int { throw ZuvError::argument(QStringLiteral("Neočekivan meni u PDV obradi.")); },
        setup.snapshot->data, s.directory, createZuvReportPdf(), *s.programs, start);
    // From here on rt() answers instead of throwing, which the command at the end of this method
    // depends on, and dispose() knows there are tables to close.
    s.engineOpened = true;
    ZuvRuntime& rt = s.rt();
    rt.host = setup.host;
    // Carries over a stop asked for before the engine existed; setCancelRequested() could then
    // record it only in the state.
    rt.cancelled = s.cancelRequested.load();

    // 10. PDV_FLOW: copies of the result's rows, so the programs never change the result.
    std::vector<ZuvRecord> rows;
    rows.reserve(setup.result->rows().size());
    for (const ZuvRecord& row : setup.result->rows())
        rows.push_back(zuvNewRecord(row->fields()));
    // The table has to be registered under its name before the next line can open it by that name.
    s.engine->dbf().virtualTables.insert(QStringLiteral("PDV_FLOW"), ZuvDbfTable{setup.result->fields(), rows});
    s.engine->dbf().open(ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("PDV_FLOW")), ZuvValue(false)})));

    // 11. Binary variables and the file space.
    registerZuvXbaseBinary(rt);
    registerPdvOriginalFiles(rt, *s.files);

    // 12. The first budget.
    configureBudget(rt, std::int64_t(setup.result->rows().size()), false);

    // 13. Compiled code.
    s.native = std::make_unique<PdvNativeContext>(rt);
    if (setup.native.expressions)
        rt.compiledExpressions = setup.native.expressions;

    // 14. Yields and stops before every interpreted statement.
    s.yieldWatch.start();
    s.lastYield = 0;
    // Runs before each interpreted statement, so it has to be cheap. The order counts: first a
    // pause may hold the run, then a stop that arrived meanwhile is noticed, and only then is the
    // time looked at.
    rt.stepHook = [&s](const QString&, int, const QString&, ZuvRuntime& r) {
        // A pause of the screen's control (attached while a step runs) holds the run here; its
        // stop ends it.
        if (r.executionControl)
            r.executionControl->checkpoint();
        // Tested at each statement and not just at yields, because the time check below returns
        // early for most of them.
        if (s.stopped())
            throw ZuvCancelled();
        // Gives the host a turn at most once in 16 ms: after a yield at 100 ms, a statement at 110
        // ms returns at once and one at 116 ms yields.
        const qint64 now = s.yieldWatch.elapsed();
        if (now - s.lastYield < 16)
            return;
        s.lastYield = now;
        r.yieldToHost();
    };

    // 15. to 17. The engine's own handlers kept, the run's functions installed.
    auto kept = [&rt](const char* name) {
        // Called before install(), while these names still lead to the engine's own handlers. A
        // missing handler is reported at once rather than at the first program that needs it.
        const QString k = QString::fromLatin1(name);
        if (!rt.hasFunction(k))
            throw ZuvError(QStringLiteral("PDV: nedostaje funkcija ") + k);
        return rt.function(k);
    };
    s.legacyRuncmd = kept("RUNCMD");
    s.legacyDbGoTop = kept("DBGOTOP");
    s.legacyDbGoBottom = kept("DBGOBOTTOM");
    s.legacyDbStep = kept("DBSKIP");
    // Must come before the compiled routines are installed, as those wrap whatever RUNCMD handler
    // they find registered.
    s.functions.install();
    installWorkflowRoutines(s);

    // 18. The context object.
    makeContextObject(s);

    // 19. The rules.
    const std::optional<QByteArray> rules = binarySource(QStringLiteral("PDV_REKS.VAR"));
    // The rules are required: without them the run ends here, and what was built so far is cleared
    // away by dispose().
    if (!rules)
        throw ZuvError(QStringLiteral("Nedostaje izvorna šema PDV_REKS.VAR."));
    // Taken over the file's bytes as read, before decoding, so any change to the file changes the
    // hash.
    s.rulesHash = sha256(*rules);
    // Puts the decoded rules where the rules program, started next, is told to find them.
    s.files->save(QStringLiteral("/pdv/rules/PDV_REKS.VAR"), ZuvValue(PdvSavedArrays::decode(*rules)));

    // 20. The rules program.
    command(QStringLiteral("PDV_RKUP.CMD"), {ZuvValue(QStringLiteral("/pdv/rules/PDV_REKS.VAR"))});
}

// The limits are added to the counts reached so far, so an operation does not pay for earlier
// ones. With 100 rows that is 100 * 20000 + 8000000 = 10 million steps, 20 million for a
// recapitulation, and 100 * 200000 + 16000000 = 36 million expressions in both cases.
void PdvWorkflowRuntime::configureBudget(ZuvRuntime& runtime, std::int64_t rows, bool recap)
{
    const std::int64_t steps = (rows * 20000 + 8000000) * (recap ? 2 : 1);
    runtime.configureExecutionLimits(runtime.stepCount + steps, runtime.expressionCount + rows * 200000 + 16000000);
}

// Clears the limit message of the operation before, so that executionFailureDetails() cannot
// report an old one for a new failure.
void PdvWorkflowRuntime::beginOperation(const QString& phase, bool recap)
{
    ZuvRuntime& r = rt();
    r.limitDiagnostic.reset();
    r.phase = phase;
    configureBudget(r, std::int64_t(d->setup.result->rows().size()), recap);
}

std::int64_t PdvWorkflowRuntime::compiledWorkflowCalls() const
{
    return d->compiledWorkflowCalls;
}

namespace {

// The screen's pause-and-stop control is the interpreter's execution control while an operation
// runs: it holds compiled code at its yields too, and the budgets give way to the user's stop (a
// recapitulation of a few hundred book rows goes past any budget the row count sizes). Attached
// and detached on the run's own thread, so the screen never writes the interpreter's field.
class AttachedControl
{
public:
    // Only the outermost operation attaches. A nested one leaves the field alone and also does not
    // reset it at its end; otherwise the rest of the outer operation would run without pause and
    // stop.
    AttachedControl(ZuvRuntime& runtime, std::mutex& lock, const std::shared_ptr<ZuvExecutionControl>& control, bool outermost)
        : m_runtime(runtime), m_attached(outermost)
    {
        if (!m_attached)
            return;
        // `control` refers to the state's own pointer, which setControl() may replace from another
        // thread, so it is copied under the same lock.
        std::lock_guard hold(lock);
        m_runtime.executionControl = control;
    }
    ~AttachedControl()
    {
        if (m_attached)
            m_runtime.executionControl.reset();
    }
    // A copy would detach the control when it is destroyed, while the operation is still running.
    AttachedControl(const AttachedControl&) = delete;
    AttachedControl& operator=(const AttachedControl&) = delete;

private:
    ZuvRuntime& m_runtime;
    bool m_attached;
};

} // namespace

// Runs one program through the generated wrapper and gives back its return value. A program may
// lead to another command() while it runs; the depths show this, and the inner call keeps the
// phase, budget and control of the outer one.
ZuvValue PdvWorkflowRuntime::command(const QString& name, const ZuvList& arguments)
{
    ZuvRuntime& r = rt();
    // Built first, so an unacceptable name throws before a phase, budget or control has been
    // touched.
    const QString text = wrapperText(name, int(arguments.size()));
    const bool outermost = r.runDepth == 0 && r.compiledDepth == 0;
    if (outermost)
        beginOperation();
    const AttachedControl attached(r, d->controlLock, d->control, outermost);
    ZuvValue result = r.run(QStringLiteral("NVX_WORKFLOW.CMD"), arguments, text);
    // A stop ends the command as a stop, also where a program took PDV_PULSE's false for an answer
    // and returned normally.
    if (outermost && (d->cancelRequested.load() || (d->setup.isCancelled && d->setup.isCancelled())))
        throw ZuvCancelled();
    return result;
}

// A running operation keeps the control it attached at its start; the new one is taken up by the
// next outermost operation.
void PdvWorkflowRuntime::setControl(std::shared_ptr<ZuvExecutionControl> control)
{
    std::lock_guard lock(d->controlLock);
    d->control = std::move(control);
}

void PdvWorkflowRuntime::setOnStatus(std::function<void(const QString& text)> onStatus)
{
    d->setup.onStatus = std::move(onStatus);
}

void PdvWorkflowRuntime::reportStatus(const QString& text) const
{
    d->status(text);
}

// Before the engine is open the request is kept in the state alone, and initialize() passes it on.
// Afterwards the interpreter's own flag is set too, so it can react without asking the state.
void PdvWorkflowRuntime::setCancelRequested(bool value)
{
    d->cancelRequested = value;
    if (d->engineOpened)
        d->rt().cancelled = value;
}

bool PdvWorkflowRuntime::cancelRequested() const
{
    return d->cancelRequested.load();
}

// Empty both before the engine is open and when the current operation has hit no limit.
std::optional<QString> PdvWorkflowRuntime::executionFailureDetails() const
{
    if (!d->engineOpened)
        return std::nullopt;
    return d->engine->runtime().limitDiagnostic;
}

ZuvRuntime& PdvWorkflowRuntime::rt()
{
    if (!d->engineOpened)
        throw ZuvError(QStringLiteral("PDV obrada nije pokrenuta"));
    return d->rt();
}

// rt() is called for its check alone: it throws when the engine is not open, before the pointer is
// used.
ZuvLocalEngine& PdvWorkflowRuntime::engine()
{
    rt();
    return *d->engine;
}

// Covers both halves of the support text and the tag, so a change to any of the three gives
// another hash.
QString PdvWorkflowRuntime::helperHash() const
{
    return sha256((pdvWorkflowSupportFirst() + pdvWorkflowSupportSecond() + QLatin1String(kSupportTag)).toUtf8());
}

// Four parts joined by bars: the snapshot's pib, the year, the period code and the service. For
// March 2026 and service D it ends in |2026|M03|D. The year is read from the setup's variables,
// and its part stays empty when POS_GOD is not among them.
QString PdvWorkflowRuntime::contextKey() const
{
    const ZuvValue* year = findVariable(d->setup.variables, "POS_GOD");
    return d->setup.snapshot->pib + QLatin1Char('|') + (year ? zuvValueText(*year) : QString()) + QLatin1Char('|')
           + d->period + QLatin1Char('|') + d->setup.snapshot->service;
}

// Taken from the result itself and not from PDV_FLOW, whose rows the programs may have changed.
QString PdvWorkflowRuntime::calculationHash() const
{
    return sha256(d->setup.result->dbf());
}

QString PdvWorkflowRuntime::sourceHash() const
{
    return d->setup.snapshot->sourceSha256;
}

QString PdvWorkflowRuntime::rulesHash() const
{
    return d->rulesHash;
}

QString PdvWorkflowRuntime::inputDigest() const
{
    return d->inputDigest;
}

void PdvWorkflowRuntime::setInputDigest(const QString& digest)
{
    d->inputDigest = digest;
}

// Arguments are passed in a public array instead of being written into the program, so text with
// quotes and values such as dates need no conversion. Two arguments give
// RunCMD('P.CMD',gr,NVX_REPORT_ARGUMENTS[1],NVX_REPORT_ARGUMENTS[2]).
QByteArray PdvWorkflowRuntime::report(const QString& program, const ZuvList& arguments)
{
    rt().context().setPublic(QStringLiteral("NVX_REPORT_ARGUMENTS"), ZuvValue(zuvNewArray(arguments)));
    // The name goes into program text: the wrapper's own check first.
    (void)wrapperText(program, 0);
    QString text = QStringLiteral("PARAM gr\nRETURN RunCMD('") + program + QStringLiteral("',gr");
    // Counts from 1, as the program language numbers array elements.
    for (size_t i = 1; i <= arguments.size(); ++i)
        text += QStringLiteral(",NVX_REPORT_ARGUMENTS[%1]").arg(i);
    text += QLatin1Char(')');
    return render(text, false);
}

// Prints one program through the built-in frame: the text becomes the frame's graph program, the
// frame is dispatched, and the pages it prepared are turned into a PDF.
QByteArray PdvWorkflowRuntime::render(const QString& programText, bool recap)
{
    State& s = *d;
    beginOperation(QStringLiteral("Priprema i izrada PDV PDF izveštaja"), recap);
    ZuvRuntime& r = rt();
    const AttachedControl attached(r, s.controlLock, s.control, r.runDepth == 0 && r.compiledDepth == 0);
    // Replaces the program of the previous report. The key is in upper case because the reader
    // looks built-in names up that way.
    s.programs->builtIn.insert(QStringLiteral("NVX_GRAPH.CMD"), programText + QLatin1Char('\n') + pdvWorkflowSupportFirst()
                                                                     + QLatin1Char('\n') + pdvWorkflowSupportSecond());
    // The engine's list still holds reports from earlier operations. Remembering its length lets
    // just the new ones be picked out, so a second report does not contain the first.
    const qsizetype before = s.engine->reports.size();
    s.engine->dispatch(QStringLiteral("NVX_REPORT.FRP"));
    s.engine->finish();
    const QList<ZuvFrpPrepared> added = s.engine->reports.mid(before);
    // The callback lets a stop reach the rendering as well, where no interpreted statements run
    // and the step hook is silent.
    return s.engine->pdf().render(added, [&s] { return s.stopped(); });
}

// Prints the recapitulation, then believes the program's marker and not the mere existence of a
// PDF. After the check come the choices, the evidence program and the hub record; the saving hook
// is last.
QByteArray PdvWorkflowRuntime::recap(const ZuvList& options)
{
    State& s = *d;
    // The input rows have to be in the file space before the program starts.
    ensureInputRows();
    rt().context().setPublic(QStringLiteral("NVX_REK_OPTIONS"), ZuvValue(zuvNewArray(options)));
    const QByteArray pdf =
        render(QStringLiteral("PARAM gr\nRETURN RunCMD('PDV_REK.CMD',gr,NVX_REK_OPTIONS[1],NVX_REK_OPTIONS[2],NVX_REK_OPTIONS[3],"
                              "NVX_REK_OPTIONS[4],NVX_REK_OPTIONS[5],NVX_REK_OPTIONS[6],NVX_REK_OPTIONS[7])"),
               true);
    // Tested before the marker: a stopped program may have left it unfinished, and the user's own
    // stop would then be shown as a failure.
    if (s.cancelRequested.load() || (s.setup.isCancelled && s.setup.isCancelled()))
        throw ZuvCancelled();
    const ZuvArray done = files().load(QStringLiteral("/pdv/period_REK_DONE.VAR"));
    // A finished marker has exactly ten elements, the last being READY or WARNINGS. Anything else,
    // such as RUNNING, throws with the messages collected on the run.
    const bool finished = done->items.size() == 10 && done->items[9].isText()
                          && (done->items[9].text() == QLatin1String("READY") || done->items[9].text() == QLatin1String("WARNINGS"));
    if (!finished)
        throw ZuvError(QStringLiteral("REKAPITULACIJA nije završena.\n") + s.messages.join(QLatin1Char('\n')));
    recapDone = done;
    recapPdf = pdf;
    saveRecapChoices(options);
    // Runs as an outermost command with a budget and phase of its own, which is why the run's
    // phase afterwards is no longer the report's.
    const ZuvValue evidence = command(QStringLiteral("PDV_EVSG.CMD"), {ZuvValue(QStringLiteral("PDV_FLOW")),
                                                                      ZuvValue(QStringLiteral("/pdv/period_P1EV.VAR")),
                                                                      ZuvValue(), ZuvValue(true)});
    // Loaded after the evidence program, which is the one that writes this file.
    const ZuvArray records = files().load(QStringLiteral("/pdv/period_EV.VAR"));
    // Written before the hub record, which refers to the PDF by this path.
    files().writeBytes(QStringLiteral("/pdv/recap.pdf"), pdf);
    const QString written = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The order of the seven elements is the record's format: tag, the marker's first element,
    // what the evidence program returned, time of writing, PDF path, evidence records and the
    // whole marker. Readers go by position.
    files().save(QStringLiteral("/pdv/period_REK_HUB.VAR"),
                 ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("PDV_REK_HUB_1")), done->items[0], evidence, ZuvValue(written),
                                       ZuvValue(QStringLiteral("/pdv/recap.pdf")), ZuvValue(records), ZuvValue(done)})));
    // Last on purpose: a hook that stores the run finds the PDF, choices, evidence and hub in
    // place.
    if (saveResults)
        saveResults();
    return pdf;
}

// Keeps the flags and the chosen return as JSON beside the results, so that recapChoices() can
// give them back after a restore.
void PdvWorkflowRuntime::saveRecapChoices(const ZuvList& options)
{
    // The return bound when the recapitulation ran (PdvWorkflowModels::bindSelected), if any.
    const QString code = snapshot().service == QLatin1String("D") ? QStringLiteral("SEFD") : QStringLiteral("SEF");
    // For service D the name is /pdv/PDV_period_PPP_SEFD_REK_SELECTED.VAR; any other service uses
    // SEF.
    const ZuvArray selected = files().load(QStringLiteral("/pdv/PDV_period_PPP_") + code + QStringLiteral("_REK_SELECTED.VAR"));
    ZuvJsonList flags;
    // An option that is not a logical value is stored as false, so the list keeps its length and
    // positions.
    for (const ZuvValue& option : options)
        flags.push_back(ZuvJsonValue(option.isLogical() && option.logical()));
    ZuvJsonMap choices;
    choices.set(QStringLiteral("options"), ZuvJsonValue(std::move(flags)));
    // A selection counts only with eight elements and a text in the sixth; otherwise return_id is
    // stored as null, not left out.
    choices.set(QStringLiteral("return_id"), selected->items.size() == 8 && selected->items[5].isText()
                                                 ? ZuvJsonValue(selected->items[5].text())
                                                 : ZuvJsonValue());
    files().writeBytes(QStringLiteral("/pdv/recap_choices.json"), zuvCompactJson(ZuvJsonValue(std::move(choices))));
}

// Empty until a recapitulation was finished or restored. The file space is tested here directly
// because files() would throw before initialize().
std::optional<ZuvJsonMap> PdvWorkflowRuntime::recapChoices() const
{
    if (!recapDone || !d->files)
        return std::nullopt;
    const std::optional<QByteArray> bytes = d->files->bytes(QStringLiteral("/pdv/recap_choices.json"));
    if (!bytes)
        return std::nullopt;
    const ZuvJsonValue parsed = zuvParseJson(*bytes);
    return parsed.isMap() ? std::optional<ZuvJsonMap>(parsed.map()) : std::nullopt;
}

// Runs the comparison program, which starts its own reports, so the pages are collected around
// command() and not through render(). The filters reach the program as public variables and the
// options as a saved array.
QByteArray PdvWorkflowRuntime::inputComparison(const ZuvList& options, const QString& nameFilter, const QString& pibFilter)
{
    State& s = *d;
    ensureInputRows();
    ZuvContext& context = rt().context();
    context.setPublic(QStringLiteral("NVX_TPP_PIB_FILTER"), ZuvValue(pibFilter));
    context.setPublic(QStringLiteral("NVX_TPP_NAME_FILTER"), ZuvValue(nameFilter));
    // The first option doubles as the status; an empty list gives an empty value.
    context.setPublic(QStringLiteral("NVX_TPP_STATUS"), options.empty() ? ZuvValue() : options.front());
    files().save(QStringLiteral("/pdv/tpp_options.VAR"), ZuvValue(zuvNewArray(options)));
    // An earlier program may have left another table selected or a filter set, and the comparison
    // would then see the wrong rows.
    rt().call(QStringLiteral("DBSELECTAREA"), {ZuvValue(QStringLiteral("PDV_FLOW"))});
    rt().call(QStringLiteral("DBCLEARFILTER"), {});
    const qsizetype before = s.engine->reports.size();
    command(QStringLiteral("PDV_TPP.CMD"), {ZuvValue(std::static_pointer_cast<ZuvObject>(s.self))});
    s.engine->finish();
    const QList<ZuvFrpPrepared> added = s.engine->reports.mid(before);
    // No new report means the program gave up; its messages are the only explanation, so they go
    // into the error.
    if (added.isEmpty())
        throw ZuvError(QStringLiteral("Poređenje ulaznih računa nije završeno. ") + s.messages.join(QStringLiteral(" / ")));
    return s.engine->pdf().render(added, [&s] { return s.stopped(); });
}

// Saves the list in the shape {'SEF', rows} and renews the input digest, which tells results made
// from different lists apart.
void PdvWorkflowRuntime::inputRows(const ZuvJsonList& rows)
{
    ZuvList list;
    list.reserve(rows.size());
    for (const ZuvJsonValue& row : rows)
        list.push_back(pdvPlainValue(row));
    files().save(QStringLiteral("/pdv/PDV_period_CSV.VAR"),
                 ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("SEF")), ZuvValue(zuvNewArray(std::move(list)))})));
    // Digests the bytes as stored, not the rows passed in, so the digest belongs to what the
    // programs will read.
    d->inputDigest = sha256(files().bytes(QStringLiteral("/PDV/PDV_PERIOD_CSV.VAR")).value_or(QByteArray()));
}

// The hook is optional; without one the run uses whatever rows are already in the file space.
void PdvWorkflowRuntime::ensureInputRows()
{
    if (ensureInputs)
        ensureInputs();
}

std::optional<QByteArray> PdvWorkflowRuntime::binarySource(const QString& name)
{
    return d->binary(name);
}

std::optional<QByteArray> PdvWorkflowRuntime::State::binary(const QString& name)
{
    return binary(name, setup.readBinary, name);
}

// Reads a file at most once per run. `name` is the key it is remembered under, while `file` is
// what the reader is asked for; the two differ for user files.
std::optional<QByteArray> PdvWorkflowRuntime::State::binary(const QString& name, const BinaryReader& read,
                                                            const QString& file)
{
    const auto it = binaryReads.constFind(name);
    if (it != binaryReads.constEnd())
        return *it;
    std::optional<QByteArray> bytes = read ? read(file) : std::nullopt;
    // Only files that were found get a digest, and each once, since later requests are answered
    // from the cache.
    if (bytes)
        binaryDigests.emplace_back(name, sha256(*bytes));
    // An absent file is remembered as well, so the run keeps giving the same answer even if the
    // file appears later.
    binaryReads.insert(name, bytes);
    return bytes;
}

void PdvWorkflowRuntime::dispose()
{
    State& s = *d;
    // The exchange lets one caller through, so an explicit dispose() followed by the destructor
    // does the work once.
    if (s.disposed.exchange(true))
        return;
    if (s.engineOpened) {
        try {
            // Tables are closed before the folder is removed, because some platforms do not delete
            // files that are still open.
            s.engine->dbf().close();
        } catch (const ZuvError&) {
            // The run's own tables only: nothing the user keeps.
        }
    }
    if (s.directoryCreated && QFileInfo::exists(s.directory))
        QDir(s.directory).removeRecursively();
}

bool PdvWorkflowRuntime::isDisposed() const
{
    return d->disposed.load();
}

const QString& PdvWorkflowRuntime::period() const
{
    return d->period;
}

const QString& PdvWorkflowRuntime::directory() const
{
    return d->directory;
}

PdvSavedArrays& PdvWorkflowRuntime::files()
{
    if (!d->files)
        throw ZuvError(QStringLiteral("PDV obrada nije pokrenuta"));
    return *d->files;
}

const QStringList& PdvWorkflowRuntime::messages() const
{
    return d->messages;
}

std::shared_ptr<PdvWorkflowObject> PdvWorkflowRuntime::self() const
{
    return d->self;
}

const PdvCalculationResult& PdvWorkflowRuntime::result() const
{
    return *d->setup.result;
}

PdvReportSnapshot& PdvWorkflowRuntime::snapshot() const
{
    return *d->setup.snapshot;
}

// Sets the PDF without printing or checking anything and returns the same bytes.
QByteArray PdvWorkflowRuntime::restorePdf(const QByteArray& bytes)
{
    recapPdf = bytes;
    return bytes;
}

// Empty before initialize(), when there are no pinned sources yet.
std::vector<std::pair<QString, QString>> PdvWorkflowRuntime::sourceFingerprints()
{
    return d->pinned ? d->pinned->fingerprints() : std::vector<std::pair<QString, QString>>{};
}

std::vector<std::pair<QString, QString>> PdvWorkflowRuntime::binaryDigests() const
{
    return d->binaryDigests;
}

// A source that is missing and one that cannot be read give the same empty answer. Call it after
// initialize(), which creates the pinned sources used here.
std::optional<QString> PdvWorkflowRuntime::currentSource(const QString& path)
{
    try {
        if (!d->pinned->resolve(path))
            return std::nullopt;
        return d->pinned->read(path);
    } catch (const ZuvError&) {
        return std::nullopt;
    }
}

// Brings back a stored recapitulation without running a program. A missing PDF leaves recapPdf as
// it was.
void PdvWorkflowRuntime::restoreRecapitulation(const ZuvArray& done, const std::optional<QByteArray>& pdf)
{
    recapDone = done;
    if (pdf)
        restorePdf(*pdf);
}

// These lines become part of the error text when recap() or inputComparison() does not finish.
void PdvWorkflowRuntime::addMessage(const QString& line)
{
    d->messages.append(line);
}

// Serves the file space with originals from the snapshot's documents, the programs and the binary
// readers. Program text comes straight from the pinned sources, so it lacks the changes
// PdvWorkflowSources::read makes and includes no built-in programs.
std::optional<QByteArray> PdvWorkflowRuntime::State::originalFile(const QString& name)
{
    PdvOriginalFileReader reader;
    reader.documents = documentFiles;
    reader.programText = [this](const QString& program) -> std::optional<QString> {
        try {
            if (!pinned->resolve(program))
                return std::nullopt;
            return pinned->read(program);
        } catch (const ZuvError&) {
            return std::nullopt;
        }
    };
    reader.binarySource = [this](const QString& file) { return binary(file); };
    reader.userSource = [this](const QString& file) -> std::optional<QByteArray> {
        // Without a reader for user files the answer is empty and nothing is entered in the cache.
        if (!setup.readUserBinary)
            return std::nullopt;
        // Kept apart from the program folder's files of the same name, digest included.
        return binary(QStringLiteral("USER/") + file, setup.readUserBinary, file);
    };
    return reader(name);
}

// Tells whether the compiled form of a program may stand in for its source. The verdict is kept
// per spelling, so two ways of writing one program are each judged once and the source is not
// digested again at later calls.
bool PdvWorkflowRuntime::State::nativeVerdict(const QString& written, const QString& key)
{
    const auto it = nativeVerdicts.constFind(written);
    if (it != nativeVerdicts.constEnd())
        return *it;
    // A name without extension is the CMD program, as the interpreter reads it.
    QString path = written;
    // The name is tried as written first. 'PDV_REK' that does not resolve and has no dot in its
    // last part is then tried as 'PDV_REK.CMD'; a dot in a folder name does not count.
    if (!pinned->resolve(path) && !written.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).contains(QLatin1Char('.')))
        path = written + QStringLiteral(".CMD");
    // A missing source is an error even where a compiled form exists, because there is nothing to
    // compare its digest with.
    if (!pinned->resolve(path))
        throw ZuvError(QStringLiteral("Nedostaje PDV izvor ") + written);
    const QString text = pinned->read(path);
    // A single changed source is enough for a negative verdict, and the program is then
    // interpreted, so the firm's own edits take effect.
    const bool verdict = PdvCalculation::sourceDigest(text) == setup.native.digests.value(key);
    nativeVerdicts.insert(written, verdict);
    return verdict;
}

} // namespace zuv

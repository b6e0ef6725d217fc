/*
 * Turns a JSON context into a report menu or a report job. A scratch folder is made, an engine is
 * assembled over the decoded areas and variables, and the menus are navigated with the choices
 * made so far; the program reached then becomes a function that yields the PDF bytes. Menu and job
 * share assembly and navigation, but the menu passes no job control, so nothing in it can ask a
 * question. The returned function shares ownership of the assembly, which keeps the engine and its
 * helpers alive until that function is dropped. A ZuvError before the job starts becomes a 422
 * reply, and later ones are rethrown to the job.
 */
#include "reports/host/zuv_report_run.h"

#include "reports/host/zuv_report_document_services.h"
#include "reports/host/zuv_report_runtime_host.h"
#include "reports/host/zuv_run_request.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/data/zuv_sql.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_document_print.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_navigate.h"
#include "legacy/reports/zuv_parameters.h"
#include "legacy/reports/zuv_progress.h"
#include "legacy/reports/zuv_run_interactions.h"

#include <QDir>
#include <QSet>
#include <QJsonArray>
#include <QTemporaryDir>

namespace zuv {

// Arrays and records are converted recursively. An empty date becomes an empty string, and a kind
// without a case of its own becomes JSON null.
QJsonValue zuvPlainJson(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Logical:
        return value.logical();
    case ZuvKind::Number:
        // A whole number stays an integer in the JSON; any other goes through double, so digits
        // beyond double precision are rounded.
        return value.number().isInteger() ? QJsonValue(qint64(value.number().toInt())) : QJsonValue(value.number().toDouble());
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::Date:
        return value.date().toString(Qt::ISODate);
    case ZuvKind::EmptyDate:
        return QString();
    case ZuvKind::Array: {
        QJsonArray list;
        for (const ZuvValue& item : value.array()->items)
            list.append(zuvPlainJson(item));
        return list;
    }
    case ZuvKind::Record: {
        QJsonObject object;
        for (const auto& [key, item] : value.record()->fields())
            object.insert(key, zuvPlainJson(item));
        return object;
    }
    default:
        return QJsonValue();
    }
}

// Filters the two warehouse tables in place by the allowed codes and leaves the other tables as
// they are. A value that is not an array removes both tables, while an empty array keeps a table
// that is present but leaves it without rows.
void zuvReportSnapshot(QHash<QString, std::vector<ZuvRecord>>& tables, const QJsonValue& allowedWarehouses)
{
    QSet<QString> allowed;
    for (const QJsonValue& code : allowedWarehouses.toArray()) {
        // Going through a variant accepts codes sent as numbers as well as text. Only trailing
        // blanks are cut, here and on the row's side, so leading blanks count: "  1 " matches "
        // 1" but not "1".
        QString text = code.toVariant().toString();
        while (text.endsWith(u' '))
            text.chop(1);
        allowed.insert(text);
    }
    for (const QString& table : {QStringLiteral("s_mag"), QStringLiteral("s_mag_d")}) {
        if (!allowedWarehouses.isArray()) {
            tables.remove(table);
            continue;
        }
        if (!tables.contains(table))
            continue;
        std::vector<ZuvRecord> kept;
        for (const ZuvRecord& row : tables.value(table)) {
            const ZuvValue* code = row ? row->find(u"sifra") : nullptr;
            if (!code && row)
                code = row->find(u"SIFRA");
            QString text = code ? zuvDisplayText(*code) : QString();
            // In this table the first four characters of the code are what is compared. The cut
            // comes before the blanks are trimmed: "12  X" gives "12  " and then "12", whereas
            // trimming first would leave "12  ", which matches no allowed code.
            if (table == u"s_mag_d")
                text = text.left(4);
            while (text.endsWith(u' '))
                text.chop(1);
            if (allowed.contains(text))
                kept.push_back(row);
        }
        tables.insert(table, kept);
    }
}

// Returns the first candidate that the sources can resolve, so the order of entry_candidates is
// the order of preference. A list that is missing or holds anything but strings is an error; an
// empty list passes that check and ends in the not-found error.
QString zuvReportEntry(ZuvSources& sources, const QJsonObject& context, const QString& namedEntry, const QString& folderName)
{
    QStringList candidates;
    const QJsonValue list = context.value(QStringLiteral("entry_candidates"));
    bool valid = list.isArray();
    for (const QJsonValue& item : list.toArray()) {
        valid = valid && item.isString();
        candidates.append(item.toString());
    }
    if (!valid)
        throw ZuvError(QStringLiteral("API nije vratio spisak početnih lokalnih izveštaja (entry_candidates). Postavite "
                                      "najnoviji zuv_local_api u /opt/tarn_api/ i restartujte API servis."));
    // A named entry replaces the whole list, so there is no falling back to the other candidates
    // when it cannot be resolved. The list has to be valid even then, because it is checked first.
    if (!namedEntry.trimmed().isEmpty())
        candidates = {namedEntry.trimmed()};
    for (const QString& name : candidates)
        if (const auto resolved = sources.resolve(name))
            return *resolved;
    throw ZuvError(QStringLiteral("Nije pronađen početni izveštaj u lokalnom APL folderu: ") + folderName);
}

namespace {

// Elements that do not decode to a record are skipped, and a value that is not an array gives no
// rows, so an absent list in the context simply opens an empty area.
std::vector<ZuvRecord> rowsOf(const QJsonValue& list)
{
    std::vector<ZuvRecord> rows;
    for (const QJsonValue& row : list.toArray()) {
        const ZuvValue value = zuvDecode(row);
        if (value.isRecord())
            rows.push_back(value.record());
    }
    return rows;
}

std::vector<std::pair<QString, ZuvValue>> decodedFields(const QJsonValue& object)
{
    std::vector<std::pair<QString, ZuvValue>> fields;
    const QJsonObject o = object.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        fields.emplace_back(it.key(), zuvDecode(it.value()));
    return fields;
}

// One run's engine with the parts that answer its questions, alive as long as the run.
struct Assembly
{
    // Declared first and therefore destroyed last: the interactions, parameters, progress and host
    // below are all constructed over this engine or its runtime.
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<ZuvInteractions> interactions;
    std::unique_ptr<ZuvParameters> parameters;
    std::unique_ptr<ZuvProgress> progress;
    std::unique_ptr<ZuvReportRuntimeHost> host;
    std::shared_ptr<ZuvSources> sources;
    // Set only when a host exists and the start supplies the shared function. It is the same
    // function object that the start holds, so emptying it here is seen by the other holders too.
    std::shared_ptr<std::function<ZuvValue(const QString&, const ZuvValue&, const ZuvValue&)>> documentTables;

    Assembly() = default;
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;
    // The request function outlives the run's services in the data source it serves.
    ~Assembly()
    {
        // The function holds a bare pointer to the host's services. The destructor body runs
        // before the members are destroyed, so the pointer is dropped while the host still exists.
        if (documentTables)
            *documentTables = nullptr;
    }
};

// Builds the engine first and then the parts that depend on it. A null control means a menu
// look-up: the engine is built and given its document, but no host, questions, parameter form or
// progress are attached.
std::shared_ptr<Assembly> assemble(const ZuvReportStart& start, ZuvLocalControl* control, bool menu)
{
    const QJsonObject& context = start.context;
    if (!context.value(QStringLiteral("variables")).isObject())
        throw ZuvError(QStringLiteral("Kontekst izveštaja nema promenljive"));
    auto result = std::make_shared<Assembly>();
    result->sources = start.sources;

    ZuvLocalEngine::Options options;
    const QJsonObject rights = context.value(QStringLiteral("application_rights")).toObject();
    // The rights are captured by value and decoded on each call, so the engine does not depend on
    // the start's context staying alive.
    options.applicationRights = [rights] { return zuvDecode(rights); };
    const QString totalAlias = context.value(QStringLiteral("total_alias")).toString(QStringLiteral("R_TOT"));
    // Totals that the server computes only when a program first reads them: the area is open from
    // the start and filled on its first use.
    const bool deferredTotals = context.value(QStringLiteral("totals_deferred")) == QJsonValue(true) && start.request;
    // The context comes in two shapes. With context_areas each key becomes an area of that name;
    // otherwise the header, items, costs and totals fill four areas, and a missing header leaves
    // UNOS open without rows.
    if (context.value(QStringLiteral("context_areas")).isObject()) {
        const QJsonObject areas = context.value(QStringLiteral("context_areas")).toObject();
        for (auto it = areas.begin(); it != areas.end(); ++it)
            options.areas.emplace_back(it.key(), rowsOf(it.value()));
    } else {
        std::vector<ZuvRecord> header;
        if (context.value(QStringLiteral("header")).isObject())
            header = rowsOf(QJsonArray{context.value(QStringLiteral("header"))});
        options.areas.emplace_back(QStringLiteral("UNOS"), header);
        options.areas.emplace_back(QStringLiteral("UNOS_S"), rowsOf(context.value(QStringLiteral("items"))));
        options.areas.emplace_back(QStringLiteral("UNOS_Z"), rowsOf(context.value(QStringLiteral("costs"))));
        options.areas.emplace_back(totalAlias, rowsOf(context.value(QStringLiteral("totals"))));
    }
    options.selected = context.value(QStringLiteral("context_alias")).toString(QStringLiteral("UNOS_S"));

    auto variables = decodedFields(context.value(QStringLiteral("variables")));
    variables.emplace_back(QStringLiteral("NVX_UI_OPERATOR_NAME"), ZuvValue(start.operatorName));
    variables.emplace_back(QStringLiteral("NVX_UI_OPERATOR_EMAIL"), ZuvValue(start.operatorEmail));
    variables.emplace_back(QStringLiteral("NVX_UI_OPERATOR_CODE"), ZuvValue(start.operatorCode));
    // Tells the programs which alias the totals area was opened under. A context with its own
    // areas has no such area added, so the variable is left out.
    if (!context.value(QStringLiteral("context_areas")).isObject())
        variables.emplace_back(QStringLiteral("A_RTOT"), ZuvValue(totalAlias));

    // A menu shown during the run becomes a "vmenu" question; no answer counts as escape.
    auto chooseMenuItem = [control](const QString& title, const QStringList& items) -> int {
        if (control == nullptr)
            return 0;
        const QVariant answer = control->ask({{QStringLiteral("kind"), QStringLiteral("vmenu")},
                                              {QStringLiteral("title"), title},
                                              {QStringLiteral("items"), items},
                                              {QStringLiteral("initial"), 1}});
        // An answer that is no map, or one without "selected", gives 0, the same as escape.
        // {"selected": 2} gives 2; the question offers 1 as its initial item, which leaves 0 free
        // to mean no choice.
        return answer.typeId() == QMetaType::QVariantMap ? answer.toMap().value(QStringLiteral("selected")).toInt() : 0;
    };
    // The options are moved into the engine here, so the areas, the selected alias and the rights
    // must all be filled in before this line.
    result->engine = std::make_unique<ZuvLocalEngine>(chooseMenuItem, start.data, start.folder, createZuvReportPdf(menu),
                                                      *start.sources, variables, std::move(options));
    ZuvLocalEngine& engine = *result->engine;
    // The loader may run long after this function has returned, so it keeps its own copies of the
    // request function, the timing and the alias.
    if (deferredTotals)
        engine.runtime().deferArea(ZuvValue(totalAlias), [request = start.request, timing = start.timing, totalAlias] {
            const ZuvValue reply = zuvDecode(request(QStringLiteral("document-totals"), {}));
            const ZuvValue* alias = reply.isRecord() ? reply.record()->find(u"alias") : nullptr;
            const ZuvValue* rows = reply.isRecord() ? reply.record()->find(u"rows") : nullptr;
            // The reply must name the very alias that was deferred; rows meant for another area
            // stop the run instead of filling this one.
            if (!alias || !alias->isText() || alias->text() != totalAlias || !rows || !rows->isArray())
                throw ZuvError(QStringLiteral("Neispravan R_TOT odgovor"));
            std::vector<ZuvRecord> records;
            for (const ZuvValue& row : rows->array()->items)
                if (row.isRecord())
                    records.push_back(row.record());
            if (timing)
                timing->mark(QStringLiteral("totals_loaded_ms"));
            return records;
        });
    if (start.localSql) {
        engine.sql().localSource = start.localSql;
        engine.sql().localTable = start.localSqlTable;
    }
    // The document's own level of private variables, the one the debugger shows first.
    engine.runtime().context().pushFrame();
    // The document-print functions read the document from the context (memo, bank and turnover texts).
    const ZuvValue contextRecord = zuvDecode(context);
    zuvDocument(engine, contextRecord.isRecord() ? contextRecord.record() : ZuvRecord());
    // From here on the parts need a live job to ask questions or show progress, so a menu look-up
    // skips them.
    if (control != nullptr) {
        if (start.request) {
            result->host = std::make_unique<ZuvReportRuntimeHost>(engine, start.request, *control, start.userFolder);
            result->host->services().askForInvoices = start.askForInvoices;
            if (start.documentTables) {
                // A bare pointer is captured on purpose: the assembly keeps this function, so a
                // shared pointer back to the assembly would form a cycle and neither would ever be
                // freed.
                ZuvReportDocumentServices* services = &result->host->services();
                *start.documentTables = [services](const QString& table, const ZuvValue& where, const ZuvValue& order) {
                    return services->call(QStringLiteral("READ_DOCUMENT_TABLE"), {ZuvValue(table), where, order});
                };
                result->documentTables = start.documentTables;
            }
        }
        result->interactions = std::make_unique<ZuvInteractions>(engine, *control, start.debug);
        if (start.debug) {
            ZuvInteractions* interactions = result->interactions.get();
            // In a debugged run both endings go through pause, a failure with its message. The
            // bare pointer is enough because the interactions belong to the same assembly as the
            // engine.
            engine.onFinished = [interactions] { interactions->pause(QStringLiteral("finished"), std::nullopt, true); };
            engine.onFailed = [interactions](const ZuvError& e) { interactions->pause(QStringLiteral("error"), e.message()); };
        }
        // The callback captures by reference, yet stays valid after this function returns: engine
        // refers to the heap object that the assembly owns, not to a local one.
        result->parameters = std::make_unique<ZuvParameters>(
            engine.runtime(), control, decodedFields(context.value(QStringLiteral("parameter_defaults"))),
            [&engine] { engine.initializeParameters(); });
        result->progress = std::make_unique<ZuvProgress>(engine.runtime(), *control);
        if (start.request)
            engine.pdf().imageLookup = [request = start.request](const QString& name) -> std::optional<QByteArray> {
                const QJsonObject file = request(QStringLiteral("file"), {{QStringLiteral("operation"), QStringLiteral("read")},
                                                                          {QStringLiteral("name"), name}});
                // Only a literal JSON true counts as found. Anything else gives no image, so a
                // missing picture does not raise an error here.
                if (file.value(QStringLiteral("found")) != QJsonValue(true))
                    return std::nullopt;
                return QByteArray::fromBase64(file.value(QStringLiteral("bytes")).toString().toLatin1());
            };
        // The page number doubles as the revision, so the progress changes with each page: page 3
        // sends revision 3 and a line ending in "stranica 3".
        engine.pdf().pageProgress = [control](int page) {
            control->setProgress(QVariantMap{{QStringLiteral("visible"), true},
                                             {QStringLiteral("revision"), page},
                                             {QStringLiteral("rows"), 1},
                                             {QStringLiteral("columns"), 48},
                                             {QStringLiteral("lines"),
                                              QStringList{QStringLiteral("Izrada izveštaja — stranica %1").arg(page)}}});
        };
    }
    return result;
}

// The document's kind, unit and number as M_VR, M_OJ and M_BR, and the unit's code with its name
// and address as IME_OJ on the document's own level.
void setDocumentVariables(ZuvRuntime& rt, const QJsonObject& header)
{
    for (const auto& [variable, field] : {std::pair{"M_VR", "VRSTA"}, std::pair{"M_OJ", "SIFOJ"}, std::pair{"M_BR", "BROJ"}}) {
        const ZuvValue value = zuvDecode(header.value(QLatin1String(field)));
        // A nil value is stored as empty text, because the expression below trims and joins m_oj
        // as a string.
        rt.context().put(QLatin1String(variable), value.isNil() ? ZuvValue(QString()) : value);
    }
    // Must follow the loop, since it reads the m_oj put there. A unit "  1" named "Prodavnica" at
    // "Glavna 2" gives "1, Prodavnica, Glavna 2"; with an empty ADRESA the last comma is left out
    // too, giving "1, Prodavnica".
    rt.context().declarePrivate(QStringLiteral("IME_OJ"),
                                rt.expression(QStringLiteral("AllTrim(m_oj)+\", \"+AllTrim(srch_fld(a_OJ_SIF,\"O \"+m_oj,"
                                                             "\"AllTrim(NAZIV)+IF(Empty(ADRESA),'',', '+AllTrim(ADRESA))\",1))")));
}

// Replays the choices from the entry program, so the menu and the job reach the same place for the
// same choices. The operator may be a number or text in the context.
ZuvValue navigate(Assembly& assembly, const ZuvReportStart& start)
{
    const QString entry = start.context.value(QStringLiteral("entry")).toString();
    return zuvNavigate(assembly.engine->runtime(), *assembly.sources, entry, start.choices,
                       start.context.value(QStringLiteral("operator")).toVariant().toString());
}

} // namespace

// The result is converted to plain JSON before the assembly is destroyed on return, so the reply
// holds nothing that belongs to the engine.
QJsonObject zuvReportMenu(const ZuvReportStart& start)
{
    auto assembly = assemble(start, nullptr, true);
    return zuvPlainJson(navigate(*assembly, start)).toObject();
}

// Assembly and navigation happen now and execution only when the returned function is called, so a
// bad choice fails before a job is started. The assembly points at job.control, so the job must
// outlive the returned function.
ZuvReportJobs::Run zuvPrepareReportRun(const ZuvReportStart& start, ZuvReportJob& job)
{
    auto assembly = assemble(start, &job.control, false);
    const QJsonObject result = zuvPlainJson(navigate(*assembly, start)).toObject();
    // The choices must end at a report, not at a further menu. A start that names its program is
    // exempt, though the navigation above still runs for it.
    if (!start.programFile && result.value(QStringLiteral("kind")).toString() != u"report")
        throw ZuvError(report::kNoReportChosen);
    // The unit's name comes from the code lists of the run's data source.
    if (start.data && !start.context.value(QStringLiteral("context_areas")).isObject())
        setDocumentVariables(assembly->engine->runtime(), start.context.value(QStringLiteral("header")).toObject());
    // The start's own program wins over the file from the menu. The parameters still come from the
    // navigation result, and the arguments from report_args in the context.
    const QString file = start.programFile.value_or(result.value(QStringLiteral("file")).toString());
    QStringList parameters;
    for (const QJsonValue& p : result.value(QStringLiteral("parameters")).toArray())
        parameters.append(p.toString());
    ZuvList args;
    for (const QJsonValue& a : start.context.value(QStringLiteral("report_args")).toArray())
        args.push_back(zuvDecode(a));
    ZuvLocalEngine* engine = assembly->engine.get();
    // The canceller holds a bare engine pointer, which is why every way out of the run below
    // resets it.
    job.setCanceller([engine] { engine->cancel(); });
    // An FRP entry is its own result: no intermediate preview of it is asked.
    const bool layoutEntry = file.toUpper().endsWith(u".FRP");
    if (layoutEntry)
        engine->showPdf = nullptr;
    const bool cmdEntry = file.toUpper().endsWith(u".CMD");
    // For TEST.CMD execute receives false and true as its last two arguments; for an .FRP chosen
    // from the menu it receives true and false. A program named by the start may end without
    // output whatever its extension.
    const bool mayEndWithoutOutput = cmdEntry || start.programFile.has_value();
    const QJsonValue bootstrap = start.context.value(QStringLiteral("electronic_bootstrap"));
    // The job parameter hides the outer one, which is not captured. Holding the assembly here is
    // what keeps the engine alive between preparation and execution.
    return [assembly, file, args, parameters, cmdEntry, mayEndWithoutOutput, bootstrap](ZuvReportJob& job) {
        try {
            if (assembly->host)
                assembly->host->prepare(file, bootstrap);
            const QByteArray pdf = assembly->engine->execute(file, args, parameters, !cmdEntry, mayEndWithoutOutput);
            job.setCanceller(nullptr);
            if (assembly->host) {
                // Still inside the try: when writing the files back fails after a good run, the
                // error goes to the handler below and the PDF is not returned.
                assembly->host->closeFiles();
                assembly->host->closeServices();
            }
            return pdf;
        } catch (const ZuvError& e) {
            job.setCanceller(nullptr);
            // The files are closed in every case; a failure to write them back is told too.
            std::optional<QString> closing;
            if (assembly->host) {
                try {
                    assembly->host->closeFiles();
                } catch (const ZuvError& c) {
                    closing = c.message();
                }
                assembly->host->closeServices();
            }
            // The closing error is added only when it says something new: "A" followed by "B" is
            // told as "A B". When closeFiles itself raised the first error and fails again with
            // the same text, the message is not doubled.
            if (closing && *closing != e.message())
                throw e.retold(e.message() + u' ' + *closing);
            // Rethrows the original object, so its exact type still reaches the handlers in the
            // timing wrapper.
            throw;
        } catch (...) {
            job.setCanceller(nullptr);
            if (assembly->host)
                assembly->host->closeServices();
            throw;
        }
    };
}

// Answers a menu request with the menu itself and a run request with the job's id. The start is
// taken by value because its folder is replaced here.
ZuvReportReply zuvStartReport(ZuvReportJobs& jobs, ZuvReportStart start, bool menu, const QString& id,
                              const ZuvReportOwner& owner)
{
    // From here the folder is either empty or the one created below, so the cleanup in the handler
    // never receives a path set by the caller.
    start.folder.clear();
    try {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zuv-report-XXXXXX"));
        if (!folder.isValid())
            throw ZuvError(QStringLiteral("Privremeni folder izveštaja nije napravljen"));
        // Without this the folder would be deleted when this block ends, while the job still needs
        // it. Removal is therefore explicit for a menu and for a failed start, and a started job
        // is handed the path.
        folder.setAutoRemove(false);
        start.folder = folder.path();
        const std::shared_ptr<ZuvRunTiming> timing = start.timing;
        if (menu) {
            const QJsonObject result = zuvReportMenu(start);
            // The menu's assembly is already gone by now, so nothing of the engine still uses the
            // folder.
            zuvRemoveJobFolder(start.folder);
            if (timing) {
                timing->mark(QStringLiteral("navigation_ready_ms"));
                timing->write();
            }
            return ZuvReportReply::json(result);
        }
        auto job = std::make_shared<ZuvReportJob>(owner, start.folder);
        // The callbacks are set before the run is prepared, so a question asked during navigation
        // is timed as well.
        if (timing) {
            job->control.onQuestion = [timing](const QVariantMap& q) { timing->questionAsked(q.value(QStringLiteral("kind")).toString()); };
            job->control.onResume = [timing] { timing->answered(); };
        }
        ZuvReportJobs::Run run = zuvPrepareReportRun(start, *job);
        if (timing) {
            timing->mark(QStringLiteral("job_ready_ms"));
            timing->write();
            // The prepared function is moved into the wrapper's capture before the assignment
            // replaces it, so the inner call reaches the original and not the wrapper itself.
            run = [timing, run = std::move(run)](ZuvReportJob& job) {
                try {
                    QByteArray pdf = run(job);
                    timing->mark(QStringLiteral("pdf_ready_ms"));
                    timing->write();
                    return pdf;
                } catch (const ZuvCancelled&) {
                    // A cancelled run is recorded as a moment in time, not as an error type, and
                    // is caught ahead of ZuvError to keep the two apart. Both handlers rethrow, so
                    // the job still learns how the run ended.
                    timing->mark(QStringLiteral("cancelled_ms"));
                    timing->write();
                    throw;
                } catch (const ZuvError&) {
                    timing->set(QStringLiteral("error_type"), QStringLiteral("ZuvError"));
                    timing->write();
                    throw;
                }
            };
        }
        // Reached only after preparation has succeeded, so a refused start never leaves a job
        // registered under this id.
        jobs.start(id, job, std::move(run));
        return ZuvReportReply::json({{QStringLiteral("job_id"), id}});
    } catch (const ZuvError& e) {
        // The error may come before or after the folder was made. The timing is written here too,
        // so a failed start leaves its record.
        zuvRemoveJobFolder(start.folder);
        if (start.timing) {
            start.timing->set(QStringLiteral("error_type"), QStringLiteral("ZuvError"));
            start.timing->write();
        }
        return ZuvReportReply::refusal(422, e.message());
    }
}

} // namespace zuv

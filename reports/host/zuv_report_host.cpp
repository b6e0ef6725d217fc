/*
 * Answers report requests on the workstation: starts, local jobs and editor operations are handled
 * here, chosen by the address path, and other requests go on through the transport. A start fills
 * one RunSetup in a fixed order (request, context, programs, run), each step reading what the
 * earlier ones stored, and then hands the result to the job store. The run outlives the call that
 * started it, so what it needs is copied or held by shared pointers. A ZuvError raised while a
 * start or a local editor operation is prepared becomes a 422 reply.
 */
#include "reports/host/zuv_report_host.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_report_editor.h"
#include "reports/host/zuv_remote_sources.h"
#include "reports/host/zuv_report_run.h"
#include "reports/host/zuv_run_request.h"
#include "legacy/data/lsql_data.h"
#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/data/zuv_remote_data.h"
#include "legacy/data/zuv_schema.h"
#include "platform/zuv_ini_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace zuv {

namespace {

// Drops the query, because the route patterns are anchored at the end of the path and would miss
// an address with values behind it.
QString pathOf(const QString& address)
{
    return QUrl(address).path();
}

// Query values with "+" read as a blank, as the server reads them.
QHash<QString, QString> queryOf(const QString& address)
{
    // The query must still be encoded when "+" is replaced, or a real plus would be lost: "a+b%2B"
    // becomes "a%20b%2B" and decodes to "a b+".
    QString raw = QUrl(address).query(QUrl::FullyEncoded);
    raw.replace(u'+', QStringLiteral("%20"));
    QHash<QString, QString> values;
    // When a key is repeated, the last value replaces the earlier ones.
    for (const auto& [key, value] : QUrlQuery(raw).queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    return values;
}

// Compares endings, so a server installed under a path prefix matches as well.
bool endsWithAny(const QString& path, const QStringList& ends)
{
    for (const QString& end : ends)
        if (path.endsWith(end))
            return true;
    return false;
}

// Reads the firm and pos_god from the query, where a missing one becomes an empty string. An
// editor run has them in its body, so start() builds that owner itself.
ZuvReportOwner ownerOf(const QString& address, const ZuvReportHost::Headers& headers)
{
    const auto query = queryOf(address);
    return {zuvAuthorizationHeader(headers), query.value(QStringLiteral("firm_id")), query.value(QStringLiteral("pos_god"))};
}

// An editor run brings its values in the body, every other start in the query.
QHash<QString, QString> runQuery(const QString& address, const std::optional<QJsonObject>& editorRun)
{
    QHash<QString, QString> query = queryOf(address);
    if (editorRun) {
        // Emptied first, so that values in the address can't mix with those of the body.
        query.clear();
        // Objects and arrays, such as document, debug and an array of choices, are left out here
        // and read from the body where they are needed. Plain values become text: 7 turns into
        // "7".
        for (auto it = editorRun->begin(); it != editorRun->end(); ++it)
            if (!it.value().isObject() && !it.value().isArray())
                query.insert(it.key(), it.value().toVariant().toString());
    }
    return query;
}

// The document the run is about: the editor's, or the one the query names.
QJsonObject runDocument(const QHash<QString, QString>& query, const QJsonObject* editorRun)
{
    // From a query only the eight names listed are taken over, and a name that is absent stays
    // absent instead of becoming empty. An editor run without a document object gives an empty
    // document.
    QJsonObject document;
    if (editorRun)
        document = editorRun->value(QStringLiteral("document")).toObject();
    else
        for (const char* name : {"vnal", "nalog", "vrsta", "sifoj", "broj", "report_kind", "aop_form", "aop_parameters"})
            if (query.contains(QLatin1String(name)))
                document.insert(QLatin1String(name), query.value(QLatin1String(name)));
    return document;
}

// The document's header, items and costs as the areas UNOS, UNOS_S and UNOS_Z of the run.
QHash<QString, QJsonArray> localAreas(const QJsonObject& context)
{
    // An area is an array of rows, so the single header object is wrapped as one row. A part the
    // context lacks gets no area at all, which differs from an area without rows.
    QHash<QString, QJsonArray> areas;
    if (context.value(QStringLiteral("header")).isObject())
        areas.insert(QStringLiteral("UNOS"), QJsonArray{context.value(QStringLiteral("header"))});
    for (const auto& [alias, key] : {std::pair{"UNOS_S", "items"}, std::pair{"UNOS_Z", "costs"}})
        if (context.value(QLatin1String(key)).isArray())
            areas.insert(QLatin1String(alias), context.value(QLatin1String(key)).toArray());
    return areas;
}

} // namespace

// Tries the two spellings in turn and gives an empty string when neither is there; callers test
// for that before sending the header on.
QString zuvAuthorizationHeader(const ZuvReportHost::Headers& headers)
{
    if (headers.contains(QStringLiteral("Authorization")))
        return headers.value(QStringLiteral("Authorization"));
    return headers.value(QStringLiteral("authorization"));
}

// A missing log is replaced by a default one, so m_log is never null when the run timing is
// created.
ZuvReportHost::ZuvReportHost(Transport transport, AplFolder aplFolder, std::shared_ptr<const ZuvTimingLog> log)
    : m_transport(std::move(transport))
    , m_aplFolder(std::move(aplFolder))
    , m_log(log ? std::move(log) : std::make_shared<const ZuvTimingLog>())
{}

// The order of the tests decides who edits: in a signed session the server does, otherwise the
// local folder when there is one, and failing that the request falls through to the transport.
ZuvReportReply ZuvReportHost::post(const QString& address, const Headers& headers, const QByteArray& body)
{
    // Job ids starting with "local-" belong to this host; a signal for another id doesn't match
    // and goes to the server.
    static const QRegularExpression signal(QStringLiteral("/rob/reports/document-jobs/(local-[^/]+)/signal$"));
    static const QRegularExpression editor(QStringLiteral("/rob/reports/editor/(open|save|create)$"));
    const QString path = pathOf(address);
    if (const auto m = editor.match(path); m.hasMatch() && signedSession())
        return signedEditorOperation(address, headers, body, m.captured(1));
    if (const auto m = editor.match(path); m.hasMatch()) {
        // Unset and empty both mean that no local folder is used. m_editorFolder, when given,
        // replaces m_aplFolder here, and its error is reported instead of being swallowed.
        std::optional<QString> folder;
        if (m_editorFolder) {
            // None: no folder is configured and the server edits its own; a configured folder
            // that is missing is the request's failure.
            try {
                folder = m_editorFolder();
            } catch (const ZuvError& e) {
                return ZuvReportReply::refusal(422, e.message());
            }
        } else {
            try {
                folder = m_aplFolder ? m_aplFolder() : QString();
            } catch (const ZuvError&) {
                folder.reset(); // no local program folder: the server edits its own
            }
        }
        if (folder && !folder->isEmpty())
            return editorOperation(address, headers, body, m.captured(1), *folder);
    }
    if (const auto m = signal.match(path); m.hasMatch()) {
        const auto query = queryOf(address);
        ZuvReportSignal s{query.value(QStringLiteral("action")), query.value(QStringLiteral("question_id")),
                          query.value(QStringLiteral("answer")), std::nullopt};
        // An empty body leaves s.body unset, so the job can tell a signal without a body from one
        // that has content.
        if (!body.isEmpty())
            s.body = body;
        return m_jobs.signal(m.captured(1), ownerOf(address, headers), s);
    }
    if (endsWithAny(path, {report::kOrderJobs, report::kDocumentJobs, report::kFinanceJobs}))
        return start(address, headers, false);
    // A body that isn't a JSON object becomes an empty one, yet it still counts as an editor run,
    // because start() looks at whether the optional is set.
    if (path.endsWith(u"/rob/reports/editor/run"))
        return start(address, headers, false, nullptr, QJsonDocument::fromJson(body).object());
    return m_transport("POST", address, headers, body);
}

// Forwards the operation unchanged and, once the server has accepted a save or a create, refreshes
// the signed files of this workstation.
ZuvReportReply ZuvReportHost::signedEditorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                                    const QString& operation)
{
    ZuvReportReply reply = m_transport("POST", address, headers, body);
    // A refusal or an open has changed nothing on the server, so there is nothing to refresh.
    if (reply.status != 200 || operation == u"open")
        return reply;
    QJsonObject answer = reply.object();
    // While the publication is pending, the answer goes back without a refresh. A reply with no
    // publication field doesn't equal true and goes on to the refresh.
    if (answer.value(QStringLiteral("publication")).toObject().value(QStringLiteral("pending")) == QJsonValue(true))
        return reply;
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    try {
        // Having no refresh function is treated like a refresh that failed: the caller gets the
        // same warning.
        if (!m_signed.refresh)
            throw ZuvError(kRefreshWarning);
        // The server's base is the address up to the editor route. Going through toVariant()
        // accepts a firm id sent as text or as a number.
        m_signed.refresh(address.left(address.indexOf(QStringLiteral("/rob/reports/editor/"))),
                         request.value(QStringLiteral("firm_id")).toVariant().toString(),
                         request.value(QStringLiteral("pos_god")).toVariant().toString());
    } catch (const std::exception&) {
        // The save stands on the server; only this workstation's copy lags behind.
        answer.insert(QStringLiteral("refresh_warning"), kRefreshWarning);
        return ZuvReportReply::json(answer);
    }
    return reply;
}

// Runs the operation on the local folder while the server still decides on access and answers the
// calls of zuvReportEditor().
ZuvReportReply ZuvReportHost::editorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                              const QString& operation, const QString& folder)
{
    try {
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        const QString base = address.left(address.indexOf(QStringLiteral("/rob/reports/editor/")));
        // Of the caller's headers only the authorization is sent on.
        Headers sent;
        if (!zuvAuthorizationHeader(headers).isEmpty())
            sent.insert(QStringLiteral("Authorization"), zuvAuthorizationHeader(headers));
        sent.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        // Lays the given fields over the original request, so a field of the same name wins. It
        // captures locals by reference and may therefore not be kept after this method returns.
        auto call = [&](const QString& name, const QJsonObject& fields) {
            QJsonObject merged = request;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                merged.insert(it.key(), it.value());
            const QString url = base + (name == u"access" ? QStringLiteral("/rob/reports/local/editor-access")
                                                          : QStringLiteral("/rob/reports/editor/") + name);
            const ZuvReportReply reply = m_transport("POST", url, sent, QJsonDocument(merged).toJson(QJsonDocument::Compact));
            // Turning a refusal into an exception stops the operation at that point. The server's
            // text is kept but its status isn't: a 403 without detail reaches the caller as 422
            // with "HTTP 403".
            if (reply.status != 200)
                throw ZuvError(reply.detail().isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : reply.detail());
            return reply.object();
        };
        // Comes before the local folder is opened, so a refused user never gets that far; the
        // reply also names the user whose files ZuvAplLocal looks for. Only open asks without
        // write access.
        const QJsonObject access = call(QStringLiteral("access"), {{QStringLiteral("write"), operation != u"open"}});
        ZuvAplLocal apl(folder, request.value(QStringLiteral("firm_id")).toVariant().toString(),
                        access.value(QStringLiteral("user")).toVariant().toString());
        return ZuvReportReply::json(zuvReportEditor(apl, operation, request, call, access));
    } catch (const ZuvError& e) {
        return ZuvReportReply::refusal(422, e.message());
    }
}

// Menus are started and answered here, local jobs are looked up in the job store, and the rest
// goes to the server.
ZuvReportReply ZuvReportHost::get(const QString& address, const Headers& headers, MenuContexts* menuContexts)
{
    // The second group is empty for ".../local-1" and "/pdf" for ".../local-1/pdf", which chooses
    // between the status and the finished document.
    static const QRegularExpression job(QStringLiteral("/rob/reports/document-jobs/(local-[^/]+)(/pdf)?$"));
    const QString path = pathOf(address);
    if (endsWithAny(path, {report::kOrderMenu, report::kDocumentMenu, report::kFinanceMenu}))
        return start(address, headers, true, menuContexts);
    if (const auto m = job.match(path); m.hasMatch()) {
        const ZuvReportOwner owner = ownerOf(address, headers);
        return m.captured(2).isEmpty() ? m_jobs.status(m.captured(1), owner) : m_jobs.pdf(m.captured(1), owner);
    }
    return m_transport("GET", address, headers, {});
}

// What a start gathers before its run: the caller's values, the request function to the server,
// the report context, and the programs it runs.
struct ZuvReportHost::RunSetup
{
    bool menu = false;
    // Points into the caller's optional, so it is valid only while start() runs; null for a start
    // that isn't an editor run.
    const QJsonObject* editorRun = nullptr;
    QHash<QString, QString> query;
    QString base;
    ZuvReportOwner owner;
    QString folder;
    QJsonObject document;
    QJsonObject common;
    bool signedAssets = false;
    // Null until prepareRequest() has run, which is why the error path in start() tests it.
    std::shared_ptr<ZuvRunTiming> timing;
    // Empty until prepareRequest() builds it; the later steps use it without a test, so they may
    // not run earlier.
    std::optional<ZuvRunRequest> request;
    std::shared_ptr<ZuvLocalDatabase> database;
    QString entryName;
    QString editedFile;
    QString debugEntry;
    // Starts as the server's reply and is completed here with the entry, the variables and, in a
    // signed session, base_sql.
    QJsonObject context;
    // Stays null outside a signed session; openPrograms() and pointAtEditedProgram() choose their
    // way by it.
    std::shared_ptr<const ZuvSignedAssets> assets;
    std::shared_ptr<ZuvAplLocal> apl;
};

// Must come first: common has to be complete before the request function is built from it, and
// every later step talks to the server through that function.
void ZuvReportHost::prepareRequest(RunSetup& s)
{
    s.document = runDocument(s.query, s.editorRun);
    s.signedAssets = signedSession();
    s.common = QJsonObject{{QStringLiteral("firm_id"), s.owner.firmId},
                           {QStringLiteral("pos_god"), s.owner.posGod},
                           {QStringLiteral("document"), s.document},
                           {QStringLiteral("local_apl"), true}};
    if (s.signedAssets)
        s.common.insert(QStringLiteral("local_assets"), true);
    Headers sent;
    if (!s.owner.authorization.isEmpty())
        sent.insert(QStringLiteral("Authorization"), s.owner.authorization);
    s.timing = std::make_shared<ZuvRunTiming>(s.menu ? QStringLiteral("menu") : QStringLiteral("report"), m_log);
    s.request.emplace(m_transport, s.base, sent, s.common, s.timing);
    s.database = m_database ? m_database() : nullptr;
    if (s.database) {
        // The tables keep the database they read alive as long as the run.
        struct Held
        {
            // Declared before the tables, so it is destroyed after them.
            std::shared_ptr<ZuvLocalDatabase> database;
            ZuvCmdLocalTables tables;
        };
        auto held = std::make_shared<Held>(Held{s.database, ZuvCmdLocalTables(*s.database, s.owner.firmId, s.owner.posGod)});
        // The pointer leads to the tables but shares ownership of the whole Held, so a holder of
        // the tables also keeps the database open.
        s.request->setLocalTables(std::shared_ptr<ZuvCmdLocalTables>(held, &held->tables));
    }
}

// A menu asked again in the same menu session takes its context from there.
QJsonObject ZuvReportHost::fetchContext(RunSetup& s, MenuContexts* menuContexts)
{
    // The key holds everything that can change the answer on this side: server, authorization,
    // firm, pos_god, document and entry. Another user or document in the same menu session
    // therefore gets a context of its own.
    const QString cacheKey = QString::fromUtf8(
        QJsonDocument(QJsonArray{s.base, s.owner.authorization.isEmpty() ? QJsonValue() : QJsonValue(s.owner.authorization), s.common, s.entryName})
            .toJson(QJsonDocument::Compact));
    // A report start never reads the cache, so its figures are asked for anew.
    if (s.menu && menuContexts != nullptr && menuContexts->contains(cacheKey))
        return menuContexts->value(cacheKey);
    QJsonObject fields{{QStringLiteral("defer_totals"), true}};
    // An e-invoice document program may get its document session with the context.
    QString program = s.editorRun ? (s.debugEntry.isEmpty() ? s.editedFile : s.debugEntry) : s.entryName;
    // Compares the bare file name in upper case, so "dir\erac_dok.cmd" counts as ERAC_DOK.CMD. In
    // an editor run the debug entry, if given, decides instead of the edited file.
    program.replace(u'\\', u'/');
    if (program.section(u'/', -1).toUpper() == u"ERAC_DOK.CMD")
        fields.insert(QStringLiteral("electronic_bootstrap"), true);
    const QJsonObject context = (*s.request)(s.menu ? QStringLiteral("menu-context") : QStringLiteral("context"), fields);
    // Stored as the server sent it; what the later steps add goes into the run's own copy.
    if (s.menu && menuContexts != nullptr)
        menuContexts->insert(cacheKey, context);
    return context;
}

void ZuvReportHost::loadContext(RunSetup& s, MenuContexts* menuContexts)
{
    s.entryName = s.query.value(QStringLiteral("report_entry")).trimmed();
    // The entry named in the query wins over the one in the document.
    if (s.entryName.isEmpty())
        s.entryName = s.document.value(QStringLiteral("report_entry")).toVariant().toString().trimmed();
    s.editedFile = s.editorRun ? s.editorRun->value(QStringLiteral("file")).toVariant().toString() : QString();
    s.debugEntry = s.document.value(QStringLiteral("debug_entry")).toVariant().toString();
    // Asks for write access before the context is fetched, so a user who may not edit can't run
    // unsaved text either.
    if (s.editorRun)
        (*s.request)(QStringLiteral("editor-access"), {{QStringLiteral("write"), true}});
    s.context = fetchContext(s, menuContexts);
    s.timing->mark(QStringLiteral("context_ready_ms"));
    s.timing->set(QStringLiteral("server_ms"), s.context.value(QStringLiteral("timing_ms")));
    s.timing->set(QStringLiteral("source_mode"), QStringLiteral("local"));
    s.request->setLocalAreas(localAreas(s.context));
    // Only the JSON number 1 passes. A missing value, the text "1" or 1.5 gives the default -1 and
    // is refused, just as 2 is.
    if (s.context.value(QStringLiteral("protocol")).toInt(-1) != 1 || !s.context.value(QStringLiteral("protocol")).isDouble())
        throw ZuvError(QStringLiteral("Nepodržana verzija protokola izveštaja"));
}

void ZuvReportHost::loadSignedAssets(RunSetup& s)
{
    // Without a store there are no assets, which ends in the same refusal as a manifest that lacks
    // BASE_SQL.INI.
    s.assets = m_signed.store ? m_signed.store(s.owner.firmId, s.folder, s.base, s.owner.authorization, s.owner.posGod) : nullptr;
    const std::optional<QString> baseSql = s.assets ? s.assets->resolve(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI")) : std::nullopt;
    if (!baseSql)
        throw ZuvError(QStringLiteral("BASE_SQL.INI nije u potpisanom manifestu"));
    // Put under the key and in the shape that attachRunData() reads, so the schema comes from the
    // signed file even if the server sent a base_sql too.
    s.context.insert(QStringLiteral("base_sql"),
                     QJsonObject{{QStringLiteral("text"), zuvDecodeIni(s.assets->read(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI")))}});
    s.request->setSignedAssets(s.assets);
}

// The signed assets must be loaded before the program folder is made, because the folder then
// takes its programs through their lookup and read functions.
void ZuvReportHost::openPrograms(RunSetup& s)
{
    if (s.signedAssets)
        loadSignedAssets(s);
    s.apl = s.assets ? std::make_shared<ZuvAplLocal>(s.folder, s.owner.firmId, s.context.value(QStringLiteral("user")).toVariant().toString(),
                                                     s.assets->lookupApl, s.assets->readApl)
                     : std::make_shared<ZuvAplLocal>(s.folder, s.owner.firmId, s.context.value(QStringLiteral("user")).toVariant().toString());
    s.context.insert(QStringLiteral("entry"), zuvReportEntry(s.apl->sources(), s.context, s.entryName, s.folder));
    // The run reads its programs through its request function, which the program folder
    // answers; a firm that is not exactly read-write may change none of its files.
    s.request->setProgramFolder(s.apl, s.context.value(QStringLiteral("readonly")) != QJsonValue(false));
    // Later writes win: the identity's values replace those of the server, and PATH_APL is set
    // last so that it always names this run's folder.
    if (s.context.value(QStringLiteral("variables")).isObject()) {
        QJsonObject variables = s.context.value(QStringLiteral("variables")).toObject();
        if (m_identity)
            for (const auto& [name, value] : m_identity(s.owner.authorization, s.owner.firmId))
                variables.insert(name, value);
        variables.insert(QStringLiteral("PATH_APL"), s.apl->publicPath());
        s.context.insert(QStringLiteral("variables"), variables);
    }
}

// The stored file must still be the one the editor opened; its unsaved text is run.
void ZuvReportHost::pointAtEditedProgram(const RunSetup& s, ZuvRemoteSources& sources, ZuvReportStart& start)
{
    if (s.assets) {
        if (!s.assets->lookupApl(s.apl->clean(s.editedFile)))
            throw ZuvError(QStringLiteral("Izveštaj nije u manifestu"));
        s.assets->readApl(s.apl->clean(s.editedFile));
    } else {
        s.apl->checkRevision(*s.editorRun);
    }
    const std::optional<QString> resolved = sources.resolve(s.editedFile);
    if (!resolved)
        throw ZuvError(QStringLiteral("Fajl nije pronađen"));
    // Set under the resolved name, so a program that calls the edited file also gets the unsaved
    // text.
    sources.setText(*resolved, s.editorRun->value(QStringLiteral("text")).toString());
    start.programFile = *resolved;
    if (s.editorRun->value(QStringLiteral("debug")).isObject())
        start.debug = s.editorRun->value(QStringLiteral("debug")).toObject().toVariantMap();
    // A run debugged from ERAC_DOK.CMD starts there and not in the edited file, whose unsaved text
    // set above is still used when the run reaches it. For another debug entry the edited file
    // remains the start.
    QString debug = s.debugEntry;
    debug.replace(u'\\', u'/');
    if (debug.section(u'/', -1).toUpper() == u"ERAC_DOK.CMD") {
        const std::optional<QString> entry = sources.resolve(s.debugEntry);
        if (!entry)
            throw ZuvError(QStringLiteral("Početni ERAC_DOK.CMD nije pronađen"));
        start.programFile = *entry;
    }
}

// The server's tables through the run's request, the shared code lists held, and with a local
// database the workstation's own registers.
void ZuvReportHost::attachRunData(const RunSetup& s, ZuvReportStart& start)
{
    // One snapshot is shared by the server data, the local source and the table test below, so all
    // three see the same code lists.
    auto snapshot = std::make_shared<ZuvPreloadedTables>(
        m_codeLists ? m_codeLists(s.owner.authorization, s.base, s.owner.firmId, s.owner.posGod) : ZuvPreloadedTables());
    zuvReportSnapshot(*snapshot, s.context.value(QStringLiteral("allowed_warehouses")));
    // Without base_sql there is no schema to build from, and the start keeps neither server data
    // nor a local source.
    if (!s.context.value(QStringLiteral("base_sql")).isObject())
        return;
    const auto schema = ZuvSchema::fromText(s.context.value(QStringLiteral("base_sql")).toObject().value(QStringLiteral("text")).toString());
    start.data = std::make_shared<ZuvRemoteData>(*s.request, schema, snapshot);
    if (s.database) {
        // The local source keeps its database alive as long as the run.
        struct Held
        {
            std::shared_ptr<ZuvLocalDatabase> database;
            ZuvLsqlData source;
        };
        auto held = std::make_shared<Held>(Held{s.database, ZuvLsqlData(*s.database, s.owner.firmId, s.owner.posGod, schema, snapshot)});
        start.localSql = std::shared_ptr<ZuvDataSource>(held, &held->source);
        // Says which tables the local source may answer: ERAC, ZEVA and those in the snapshot. The
        // name is folded both ways, since the two fixed names are compared in upper case and the
        // snapshot is asked in lower case.
        start.localSqlTable = [snapshot](const QString& table) {
            const QString upper = table.toUpper();
            return upper == u"ERAC" || upper == u"ZEVA" || snapshot->contains(table.toLower());
        };
    }
}

ZuvReportStart ZuvReportHost::runStart(const RunSetup& s)
{
    const ZuvRunRequest& request = *s.request;
    // Captures a copy of the request, although request is a reference here: s is gone once start()
    // returns, while the run may still be reading programs.
    auto sources = std::make_shared<ZuvRemoteSources>(
        [request](const QString& route, const QJsonObject& fields) { return request(route, fields); });
    ZuvReportStart start;
    // Needs the concrete sources to replace a text, and sets programFile and debug; for other
    // starts both keep their defaults.
    if (s.editorRun)
        pointAtEditedProgram(s, *sources, start);
    start.sources = sources;
    start.documentTables = request.documentTables();
    start.context = s.context;
    start.timing = s.timing;
    start.request = [request](const QString& route, const QJsonObject& fields) { return request(route, fields); };
    // For firm 00123 and user 10001 this gives "/USER/FIRMA_00123/USER_10001" below the program
    // folder.
    start.userFolder = s.folder + QStringLiteral("/USER/FIRMA_") + s.owner.firmId + QStringLiteral("/USER_") +
                       s.context.value(QStringLiteral("user")).toVariant().toString();
    attachRunData(s, start);
    // An editor run has its choices as JSON in the body, other starts as JSON text in the query,
    // where a missing value counts as an empty list.
    start.choices = s.editorRun ? zuvReportChoices(s.editorRun->value(QStringLiteral("choices")))
                                : zuvReportChoices(s.query.value(QStringLiteral("choices"), QStringLiteral("[]")));
    start.operatorName = s.query.value(QStringLiteral("ui_operator_name"));
    start.operatorEmail = s.query.value(QStringLiteral("ui_operator_email"));
    start.operatorCode = s.query.value(QStringLiteral("ui_operator_code"));
    start.askForInvoices = m_askForInvoices;
    return start;
}

ZuvReportReply ZuvReportHost::start(const QString& address, const Headers& headers, bool menu, MenuContexts* menuContexts,
                                    const std::optional<QJsonObject>& editorRun)
{
    static const QRegularExpression reportPath(QStringLiteral("/(rob/reports|fin/nalozi/reports)/"));
    RunSetup s;
    s.menu = menu;
    s.editorRun = editorRun ? &*editorRun : nullptr;
    s.query = runQuery(address, editorRun);
    s.base = address.left(address.indexOf(reportPath));
    // The owner decides the firm for the whole run, so an editor run must take it from the body,
    // as it does its other values.
    s.owner = editorRun ? ZuvReportOwner{zuvAuthorizationHeader(headers), s.query.value(QStringLiteral("firm_id")),
                                         s.query.value(QStringLiteral("pos_god"))}
                        : ownerOf(address, headers);
    try {
        s.folder = m_aplFolder ? m_aplFolder() : QString();
        if (s.folder.isEmpty())
            throw ZuvError(QStringLiteral("Lokalni APL nije podešen"));
        prepareRequest(s);
        loadContext(s, menuContexts);
        openPrograms(s);
        ZuvReportStart start = runStart(s);
        // A menu gets no job id; a report gets a new one, under which the owner later asks for its
        // status, sends signals and fetches the PDF.
        return zuvStartReport(m_jobs, std::move(start), menu, menu ? QString() : zuvLocalJobId(), s.owner);
    } catch (const ZuvError& e) {
        // A failure before prepareRequest(), such as a folder that isn't configured, has no timing
        // yet and leaves no timing record.
        if (s.timing) {
            s.timing->set(QStringLiteral("error_type"), QStringLiteral("ZuvError"));
            s.timing->write();
        }
        return ZuvReportReply::refusal(422, e.message());
    }
}

} // namespace zuv

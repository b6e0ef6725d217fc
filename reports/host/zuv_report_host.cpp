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

QString pathOf(const QString& address)
{
    return QUrl(address).path();
}

// Query values with "+" read as a blank, as the server reads them.
QHash<QString, QString> queryOf(const QString& address)
{
    QString raw = QUrl(address).query(QUrl::FullyEncoded);
    raw.replace(u'+', QStringLiteral("%20"));
    QHash<QString, QString> values;
    for (const auto& [key, value] : QUrlQuery(raw).queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    return values;
}

bool endsWithAny(const QString& path, const QStringList& ends)
{
    for (const QString& end : ends)
        if (path.endsWith(end))
            return true;
    return false;
}

ZuvReportOwner ownerOf(const QString& address, const ZuvReportHost::Headers& headers)
{
    const auto query = queryOf(address);
    return {zuvAuthorizationHeader(headers), query.value(QStringLiteral("firm_id")), query.value(QStringLiteral("pos_god"))};
}

} // namespace

QString zuvAuthorizationHeader(const ZuvReportHost::Headers& headers)
{
    if (headers.contains(QStringLiteral("Authorization")))
        return headers.value(QStringLiteral("Authorization"));
    return headers.value(QStringLiteral("authorization"));
}

ZuvReportHost::ZuvReportHost(Transport transport, AplFolder aplFolder, std::shared_ptr<const ZuvTimingLog> log)
    : m_transport(std::move(transport))
    , m_aplFolder(std::move(aplFolder))
    , m_log(log ? std::move(log) : std::make_shared<const ZuvTimingLog>())
{}

ZuvReportReply ZuvReportHost::post(const QString& address, const Headers& headers, const QByteArray& body)
{
    static const QRegularExpression signal(QStringLiteral("/rob/reports/document-jobs/(local-[^/]+)/signal$"));
    static const QRegularExpression editor(QStringLiteral("/rob/reports/editor/(open|save|create)$"));
    const QString path = pathOf(address);
    if (const auto m = editor.match(path); m.hasMatch() && signedSession())
        return signedEditorOperation(address, headers, body, m.captured(1));
    if (const auto m = editor.match(path); m.hasMatch()) {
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
        if (!body.isEmpty())
            s.body = body;
        return m_jobs.signal(m.captured(1), ownerOf(address, headers), s);
    }
    if (endsWithAny(path, {report::kOrderJobs, report::kDocumentJobs, report::kFinanceJobs}))
        return start(address, headers, false);
    if (path.endsWith(u"/rob/reports/editor/run"))
        return start(address, headers, false, nullptr, QJsonDocument::fromJson(body).object());
    return m_transport("POST", address, headers, body);
}

ZuvReportReply ZuvReportHost::signedEditorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                                    const QString& operation)
{
    ZuvReportReply reply = m_transport("POST", address, headers, body);
    if (reply.status != 200 || operation == u"open")
        return reply;
    QJsonObject answer = reply.object();
    if (answer.value(QStringLiteral("publication")).toObject().value(QStringLiteral("pending")) == QJsonValue(true))
        return reply;
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    try {
        if (!m_signed.refresh)
            throw ZuvError(kRefreshWarning);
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

ZuvReportReply ZuvReportHost::editorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                              const QString& operation, const QString& folder)
{
    try {
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        const QString base = address.left(address.indexOf(QStringLiteral("/rob/reports/editor/")));
        Headers sent;
        if (!zuvAuthorizationHeader(headers).isEmpty())
            sent.insert(QStringLiteral("Authorization"), zuvAuthorizationHeader(headers));
        sent.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        auto call = [&](const QString& name, const QJsonObject& fields) {
            QJsonObject merged = request;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                merged.insert(it.key(), it.value());
            const QString url = base + (name == u"access" ? QStringLiteral("/rob/reports/local/editor-access")
                                                          : QStringLiteral("/rob/reports/editor/") + name);
            const ZuvReportReply reply = m_transport("POST", url, sent, QJsonDocument(merged).toJson(QJsonDocument::Compact));
            if (reply.status != 200)
                throw ZuvError(reply.detail().isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : reply.detail());
            return reply.object();
        };
        const QJsonObject access = call(QStringLiteral("access"), {{QStringLiteral("write"), operation != u"open"}});
        ZuvAplLocal apl(folder, request.value(QStringLiteral("firm_id")).toVariant().toString(),
                        access.value(QStringLiteral("user")).toVariant().toString());
        return ZuvReportReply::json(zuvReportEditor(apl, operation, request, call, access));
    } catch (const ZuvError& e) {
        return ZuvReportReply::refusal(422, e.message());
    }
}

ZuvReportReply ZuvReportHost::get(const QString& address, const Headers& headers, MenuContexts* menuContexts)
{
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

ZuvReportReply ZuvReportHost::start(const QString& address, const Headers& headers, bool menu, MenuContexts* menuContexts,
                                    const std::optional<QJsonObject>& editorRun)
{
    static const QRegularExpression reportPath(QStringLiteral("/(rob/reports|fin/nalozi/reports)/"));
    // An editor run brings its values in the body, every other start in the query.
    QHash<QString, QString> query = queryOf(address);
    if (editorRun) {
        query.clear();
        for (auto it = editorRun->begin(); it != editorRun->end(); ++it)
            if (!it.value().isObject() && !it.value().isArray())
                query.insert(it.key(), it.value().toVariant().toString());
    }
    const QString base = address.left(address.indexOf(reportPath));
    const ZuvReportOwner owner = editorRun ? ZuvReportOwner{zuvAuthorizationHeader(headers), query.value(QStringLiteral("firm_id")),
                                                            query.value(QStringLiteral("pos_god"))}
                                           : ownerOf(address, headers);
    std::shared_ptr<ZuvRunTiming> timing;
    try {
        const QString folder = m_aplFolder ? m_aplFolder() : QString();
        if (folder.isEmpty())
            throw ZuvError(QStringLiteral("Lokalni APL nije podešen"));

        QJsonObject document;
        if (editorRun)
            document = editorRun->value(QStringLiteral("document")).toObject();
        else
            for (const char* name : {"vnal", "nalog", "vrsta", "sifoj", "broj", "report_kind", "aop_form", "aop_parameters"})
                if (query.contains(QLatin1String(name)))
                    document.insert(QLatin1String(name), query.value(QLatin1String(name)));
        const bool signedAssets = signedSession();
        QJsonObject common{{QStringLiteral("firm_id"), owner.firmId},
                           {QStringLiteral("pos_god"), owner.posGod},
                           {QStringLiteral("document"), document},
                           {QStringLiteral("local_apl"), true}};
        if (signedAssets)
            common.insert(QStringLiteral("local_assets"), true);
        Headers sent;
        if (!owner.authorization.isEmpty())
            sent.insert(QStringLiteral("Authorization"), owner.authorization);
        timing = std::make_shared<ZuvRunTiming>(menu ? QStringLiteral("menu") : QStringLiteral("report"), m_log);
        ZuvRunRequest request(m_transport, base, sent, common, timing);
        const std::shared_ptr<ZuvLocalDatabase> database = m_database ? m_database() : nullptr;
        if (database) {
            // The tables keep the database they read alive as long as the run.
            struct Held
            {
                std::shared_ptr<ZuvLocalDatabase> database;
                ZuvCmdLocalTables tables;
            };
            auto held = std::make_shared<Held>(Held{database, ZuvCmdLocalTables(*database, owner.firmId, owner.posGod)});
            request.setLocalTables(std::shared_ptr<ZuvCmdLocalTables>(held, &held->tables));
        }

        QString entryName = query.value(QStringLiteral("report_entry")).trimmed();
        if (entryName.isEmpty())
            entryName = document.value(QStringLiteral("report_entry")).toVariant().toString().trimmed();
        const QString editedFile = editorRun ? editorRun->value(QStringLiteral("file")).toVariant().toString() : QString();
        const QString debugEntry = document.value(QStringLiteral("debug_entry")).toVariant().toString();
        if (editorRun)
            request(QStringLiteral("editor-access"), {{QStringLiteral("write"), true}});
        const QString cacheKey = QString::fromUtf8(
            QJsonDocument(QJsonArray{base, owner.authorization.isEmpty() ? QJsonValue() : QJsonValue(owner.authorization), common, entryName})
                .toJson(QJsonDocument::Compact));
        QJsonObject context;
        if (menu && menuContexts != nullptr && menuContexts->contains(cacheKey)) {
            context = menuContexts->value(cacheKey);
        } else {
            QJsonObject fields{{QStringLiteral("defer_totals"), true}};
            // An e-invoice document program may get its document session with the context.
            QString program = editorRun ? (debugEntry.isEmpty() ? editedFile : debugEntry) : entryName;
            program.replace(u'\\', u'/');
            if (program.section(u'/', -1).toUpper() == u"ERAC_DOK.CMD")
                fields.insert(QStringLiteral("electronic_bootstrap"), true);
            context = request(menu ? QStringLiteral("menu-context") : QStringLiteral("context"), fields);
            if (menu && menuContexts != nullptr)
                menuContexts->insert(cacheKey, context);
        }
        timing->mark(QStringLiteral("context_ready_ms"));
        timing->set(QStringLiteral("server_ms"), context.value(QStringLiteral("timing_ms")));
        timing->set(QStringLiteral("source_mode"), QStringLiteral("local"));
        {
            QHash<QString, QJsonArray> areas;
            if (context.value(QStringLiteral("header")).isObject())
                areas.insert(QStringLiteral("UNOS"), QJsonArray{context.value(QStringLiteral("header"))});
            for (const auto& [alias, key] : {std::pair{"UNOS_S", "items"}, std::pair{"UNOS_Z", "costs"}})
                if (context.value(QLatin1String(key)).isArray())
                    areas.insert(QLatin1String(alias), context.value(QLatin1String(key)).toArray());
            request.setLocalAreas(areas);
        }
        if (context.value(QStringLiteral("protocol")).toInt(-1) != 1 || !context.value(QStringLiteral("protocol")).isDouble())
            throw ZuvError(QStringLiteral("Nepodržana verzija protokola izveštaja"));
        std::shared_ptr<const ZuvSignedAssets> assets;
        if (signedAssets) {
            assets = m_signed.store ? m_signed.store(owner.firmId, folder, base, owner.authorization, owner.posGod) : nullptr;
            const std::optional<QString> baseSql = assets ? assets->resolve(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI")) : std::nullopt;
            if (!baseSql)
                throw ZuvError(QStringLiteral("BASE_SQL.INI nije u potpisanom manifestu"));
            context.insert(QStringLiteral("base_sql"),
                           QJsonObject{{QStringLiteral("text"), zuvDecodeIni(assets->read(QStringLiteral("SYS"), QStringLiteral("BASE_SQL.INI")))}});
            request.setSignedAssets(assets);
        }
        auto apl = assets ? std::make_shared<ZuvAplLocal>(folder, owner.firmId, context.value(QStringLiteral("user")).toVariant().toString(),
                                                          assets->lookupApl, assets->readApl)
                          : std::make_shared<ZuvAplLocal>(folder, owner.firmId,
                                                          context.value(QStringLiteral("user")).toVariant().toString());
        context.insert(QStringLiteral("entry"), zuvReportEntry(apl->sources(), context, entryName, folder));
        // The run reads its programs through its request function, which the program folder
        // answers; a firm that is not exactly read-write may change none of its files.
        request.setProgramFolder(apl, context.value(QStringLiteral("readonly")) != QJsonValue(false));
        if (context.value(QStringLiteral("variables")).isObject()) {
            QJsonObject variables = context.value(QStringLiteral("variables")).toObject();
            if (m_identity)
                for (const auto& [name, value] : m_identity(owner.authorization, owner.firmId))
                    variables.insert(name, value);
            variables.insert(QStringLiteral("PATH_APL"), apl->publicPath());
            context.insert(QStringLiteral("variables"), variables);
        }

        auto sources = std::make_shared<ZuvRemoteSources>(
            [request](const QString& route, const QJsonObject& fields) { return request(route, fields); });
        ZuvReportStart start;
        if (editorRun) {
            // The stored file must still be the one the editor opened; its unsaved text is run.
            if (assets) {
                if (!assets->lookupApl(apl->clean(editedFile)))
                    throw ZuvError(QStringLiteral("Izveštaj nije u manifestu"));
                assets->readApl(apl->clean(editedFile));
            } else {
                apl->checkRevision(*editorRun);
            }
            const std::optional<QString> resolved = sources->resolve(editedFile);
            if (!resolved)
                throw ZuvError(QStringLiteral("Fajl nije pronađen"));
            sources->setText(*resolved, editorRun->value(QStringLiteral("text")).toString());
            start.programFile = *resolved;
            if (editorRun->value(QStringLiteral("debug")).isObject())
                start.debug = editorRun->value(QStringLiteral("debug")).toObject().toVariantMap();
            QString debug = debugEntry;
            debug.replace(u'\\', u'/');
            if (debug.section(u'/', -1).toUpper() == u"ERAC_DOK.CMD") {
                const std::optional<QString> entry = sources->resolve(debugEntry);
                if (!entry)
                    throw ZuvError(QStringLiteral("Početni ERAC_DOK.CMD nije pronađen"));
                start.programFile = *entry;
            }
        }
        start.sources = sources;
        start.documentTables = request.documentTables();
        start.context = context;
        start.timing = timing;
        start.request = [request](const QString& route, const QJsonObject& fields) { return request(route, fields); };
        start.userFolder = folder + QStringLiteral("/USER/FIRMA_") + owner.firmId + QStringLiteral("/USER_") +
                           context.value(QStringLiteral("user")).toVariant().toString();
        auto snapshot = std::make_shared<ZuvPreloadedTables>(
            m_codeLists ? m_codeLists(owner.authorization, base, owner.firmId, owner.posGod) : ZuvPreloadedTables());
        zuvReportSnapshot(*snapshot, context.value(QStringLiteral("allowed_warehouses")));
        if (context.value(QStringLiteral("base_sql")).isObject()) {
            const auto schema =
                ZuvSchema::fromText(context.value(QStringLiteral("base_sql")).toObject().value(QStringLiteral("text")).toString());
            start.data = std::make_shared<ZuvRemoteData>(request, schema, snapshot);
            if (database) {
                // The local source keeps its database alive as long as the run.
                struct Held
                {
                    std::shared_ptr<ZuvLocalDatabase> database;
                    ZuvLsqlData source;
                };
                auto held = std::make_shared<Held>(Held{database, ZuvLsqlData(*database, owner.firmId, owner.posGod, schema, snapshot)});
                start.localSql = std::shared_ptr<ZuvDataSource>(held, &held->source);
                start.localSqlTable = [snapshot](const QString& table) {
                    const QString upper = table.toUpper();
                    return upper == u"ERAC" || upper == u"ZEVA" || snapshot->contains(table.toLower());
                };
            }
        }
        start.choices = editorRun ? zuvReportChoices(editorRun->value(QStringLiteral("choices")))
                                  : zuvReportChoices(query.value(QStringLiteral("choices"), QStringLiteral("[]")));
        start.operatorName = query.value(QStringLiteral("ui_operator_name"));
        start.operatorEmail = query.value(QStringLiteral("ui_operator_email"));
        start.operatorCode = query.value(QStringLiteral("ui_operator_code"));
        start.askForInvoices = m_askForInvoices;
        return zuvStartReport(m_jobs, std::move(start), menu, menu ? QString() : zuvLocalJobId(), owner);
    } catch (const ZuvError& e) {
        if (timing) {
            timing->set(QStringLiteral("error_type"), QStringLiteral("ZuvError"));
            timing->write();
        }
        return ZuvReportReply::refusal(422, e.message());
    }
}

} // namespace zuv

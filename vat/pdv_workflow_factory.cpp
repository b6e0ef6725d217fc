/*
 * Builds a run in two stages. First come the parts it is made from: the server's report context
 * for the period, the program sources, and closures that read binary, user and SYS files from the
 * signed assets or from disk. Then the initialized run is given its loader of input rows and its
 * saving of results, which share one store for the scope. The run itself keeps those closures, so
 * they reach it through a raw pointer. Cancellation is tested after the server request and through
 * the check handed to the loader, and ends the call with ZuvCancelled.
 */
#include "vat/pdv_workflow_factory.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_disk_sources.h"
#include "reports/host/zuv_run_request.h"
#include "vat/engine/pdv_sources.h"
#include "vat/pdv_api.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_workflow_inputs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace zuv {

namespace {

// Names match whatever their case, and the first match wins. The result points into the given
// list, so it holds only while that list lives unchanged; null means that the name is absent.
const ZuvValue* variable(const std::vector<std::pair<QString, ZuvValue>>& variables, const char* name)
{
    for (const auto& [key, value] : variables)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

// A SYS file is one name in the SYS folder: nothing that climbs or reaches another folder.
void requirePlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
}

} // namespace

std::shared_ptr<PdvWorkflowRuntime> createPdvWorkflow(const PdvWorkflowPreparation& p)
{
    const QString dateFrom = p.from.toString(Qt::ISODate);
    const QString dateTo = p.to.toString(Qt::ISODate);
    ZuvJsonMap period;
    period.set(QStringLiteral("date_from"), ZuvJsonValue(dateFrom));
    period.set(QStringLiteral("date_to"), ZuvJsonValue(dateTo));
    if (p.onStatus)
        p.onStatus(QStringLiteral("Učitavanje izvora knjiženja i SEF evidencija…"));
    const ZuvJsonMap reply = p.api->request(QStringLiteral("report-context"), period);
    // The request blocks, so the user may have given up meanwhile. Stopping here costs nothing: no
    // run exists yet that would need disposing.
    if (p.isCancelled && p.isCancelled())
        throw ZuvCancelled();
    auto snapshot = std::make_shared<PdvReportSnapshot>(reply, dateFrom, dateTo);

    // The program sources: the firm's folder on disk, or the signed store alone.
    std::shared_ptr<ZuvDiskSources> disk;
    if (p.assets)
        disk = std::make_shared<ZuvDiskSources>(p.aplFolder, p.firmId, p.userId, p.assets->lookupApl, p.assets->readApl);
    else
        disk = std::make_shared<ZuvDiskSources>(p.aplFolder, p.firmId, p.userId);
    auto sources = std::make_shared<PdvProgramSources>(disk, false);

    PdvWorkflowSetup setup;
    setup.result = p.result;
    setup.snapshot = snapshot;
    setup.sources = sources;
    setup.isCancelled = p.isCancelled;
    setup.onStatus = p.onStatus;
    setup.native = p.native;
    const std::shared_ptr<const ZuvSignedAssets> assets = p.assets;
    const QString aplFolder = p.aplFolder;
    // The name goes through the program sources' resolver and only the resolved one is read. An
    // unknown name and a disk file that cannot be opened both give nullopt, not an exception.
    setup.readBinary = [sources, disk, assets, aplFolder](const QString& name) -> std::optional<QByteArray> {
        const std::optional<QString> resolved = sources->resolve(name);
        if (!resolved)
            return std::nullopt;
        if (assets)
            return assets->readApl(*resolved);
        QFile f(QDir(aplFolder).filePath(*resolved));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    // The user's own files come from the operator's folder of the signed tree only; a plain
    // program folder on disk has no verified user scope.
    static const QRegularExpression userDigits(QStringLiteral("^[0-9]{1,5}$"));
    // The id becomes part of a folder name, hence one to five digits: 1 gives USER_00001. For
    // other ids readUserBinary stays unset.
    if (assets && userDigits.match(p.userId).hasMatch()) {
        const QString userFolder = QStringLiteral("USER_") + p.userId.rightJustified(5, QLatin1Char('0'));
        setup.readUserBinary = [assets, userFolder](const QString& name) -> std::optional<QByteArray> {
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
                return std::nullopt;
            const std::optional<QString> found = assets->lookupApl(userFolder + QLatin1Char('/') + name);
            if (!found)
                return std::nullopt;
            return assets->readApl(*found);
        };
    }
    const QString sysFolder = p.sysFolder;
    setup.readSystem = [assets, sysFolder](const QString& name) -> QString {
        requirePlainName(name);
        if (assets) {
            // Asked first so that a file absent from the assets ends with the same message as one
            // absent on disk.
            if (!assets->resolve(QStringLiteral("SYS"), name))
                throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
            return decode852(assets->read(QStringLiteral("SYS"), name));
        }
        QFile f(QDir(sysFolder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
        return decode852(f.readAll());
    };
    // The snapshot's value wins unless it is absent or nil. The lambda holds locals by reference,
    // so it must not leave this call.
    auto text = [&](const char* name, const QString& fallback) {
        const ZuvValue* v = variable(snapshot->variables, name);
        return v && !v->isNil() ? *v : ZuvValue(fallback);
    };
    // POS_GOD follows the first day: a period from December 2025 to January 2026 gives 2025.
    setup.variables = {{QStringLiteral("I_DOD"), ZuvValue(p.from)},
                       {QStringLiteral("I_DDO"), ZuvValue(p.to)},
                       {QStringLiteral("G_PIB"), ZuvValue(snapshot->pib)},
                       {QStringLiteral("POS_GOD"), ZuvValue(QString::number(p.from.year()))},
                       {QStringLiteral("G_FNAME"), text("G_FNAME", p.firmName)},
                       {QStringLiteral("G_ADRESA"), text("G_ADRESA", QString())},
                       {QStringLiteral("G_POSTA"), text("G_POSTA", QString())}};

    auto run = std::make_shared<PdvWorkflowRuntime>(std::move(setup));
    try {
        run->initialize();
        auto store = std::make_shared<PdvWorkflowStore>(p.storeFolder.isEmpty() ? PdvWorkflowStore(p.scope)
                                                                                 : PdvWorkflowStore(p.scope, p.storeFolder));
        // The run holds the closures below through ensureInputs and saveResults; a shared pointer
        // in them would form a cycle and the run would never be freed.
        PdvWorkflowRuntime* raw = run.get();
        PdvWorkflowInputs::Setup inputs;
        const std::shared_ptr<const PdvApi> api = p.api;
        inputs.request = [api](const QString& action, const ZuvJsonMap& body) { return api->request(action, body); };
        inputs.dateFrom = dateFrom;
        inputs.dateTo = dateTo;
        inputs.pib = snapshot->pib;
        inputs.service = snapshot->service;
        // The rows go in first, so the store restores its results onto a run that already has its
        // input list.
        inputs.install = [raw, store](const ZuvJsonList& rows) {
            raw->inputRows(rows);
            store->restore(*raw);
        };
        const std::function<bool()> abandoned = p.isCancelled;
        inputs.checkCancelled = [raw, abandoned] {
            if ((abandoned && abandoned()) || raw->cancelRequested())
                throw ZuvCancelled();
        };
        // Through the run, whose screen may change while it lives.
        inputs.onStatus = [raw](const QString& text) { raw->reportStatus(text); };
        inputs.addMessage = [raw](const QString& line) { raw->addMessage(line); };
        inputs.safeDetails = pdvSafeFailureDetails;
        auto loader = std::make_shared<PdvWorkflowInputs>(std::move(inputs));
        run->ensureInputs = [loader] { loader->ensure(); };
        // Comes after the callbacks are set, as loading may call them. saveResults is still unset
        // meanwhile, so nothing is saved through it while stored results are restored.
        loader->loadCached();
        run->saveResults = [raw, store] { store->save(*raw); };
    } catch (...) {
        run->dispose();
        throw;
    }
    return run;
}

} // namespace zuv

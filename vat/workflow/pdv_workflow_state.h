#pragma once

// The state of one PdvWorkflowRuntime, shared by the functions the run installs
// (PdvWorkflowFunctions) and the runtime (this folder only).

#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_sources.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "vat/workflow/pdv_workflow_functions.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QElapsedTimer>

#include <array>
#include <map>
#include <mutex>

namespace zuv {

// The engine's program reader: the run's pinned sources, the built-in frame report, FRP
// assignments as the report compiler reads them.
class PdvWorkflowSources : public ZuvSources
{
public:
    explicit PdvWorkflowSources(PdvSources& pinned);
    QString read(const QString& name) override;
    std::optional<QString> resolve(const QString& name) override;
    QHash<QString, QString> builtIn;

private:
    PdvSources& m_pinned;
};

struct PdvWorkflowRuntime::State
{
    explicit State(PdvWorkflowSetup s)
        : setup(std::move(s))
    {}

    // First, so that it is gone last: the runtime's functions call into it.
    PdvWorkflowFunctions functions{*this};
    PdvWorkflowSetup setup;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<PdvSavedArrays> files;
    std::unique_ptr<PdvSources> pinned;
    std::unique_ptr<PdvWorkflowSources> programs;
    std::unique_ptr<PdvNativeContext> native;
    QString directory;
    QStringList messages;
    QHash<QString, QByteArray> documentFiles;
    QHash<QString, ZuvArray> linkCache;
    ZuvArray progressStates = zuvNewArray();
    QString period;
    std::shared_ptr<PdvWorkflowObject> self;
    bool initialized = false;
    bool engineOpened = false;
    bool directoryCreated = false;
    std::atomic<bool> disposed{false};
    std::atomic<bool> cancelRequested{false};
    std::mutex controlLock;
    std::shared_ptr<ZuvExecutionControl> control;
    std::vector<std::pair<QString, QString>> binaryDigests;
    QHash<QString, std::optional<QByteArray>> binaryReads;
    QString inputDigest = QStringLiteral("none");
    QString rulesHash;

    QHash<QString, bool> nativeVerdicts;
    std::int64_t compiledWorkflowCalls = 0;
    QElapsedTimer yieldWatch;
    qint64 lastYield = 0;
    ZuvFunction legacyRuncmd, legacyDbGoTop, legacyDbGoBottom, legacyDbStep;
    ZuvFunction legacyFeof, legacyFreadline, legacyFclose;
    QHash<QString, ZuvValue> filters;
    struct SystemFile
    {
        qsizetype position = 0;
        QStringList lines;
    };
    std::map<std::int64_t, SystemFile> systemFiles;
    std::int64_t nextSystemHandle = 2000000;

    ZuvRuntime& rt() { return engine->runtime(); }
    bool stopped() const
    {
        return disposed.load() || cancelRequested.load() || (setup.isCancelled && setup.isCancelled());
    }
    void status(const QString& text) const
    {
        if (setup.onStatus)
            setup.onStatus(text);
    }
    QString serviceCode() const { return setup.snapshot->service == QLatin1String("D") ? QStringLiteral("SEFD") : QStringLiteral("SEF"); }

    // Whether the program of the name as written runs compiled: its source is the one translated.
    bool nativeVerdict(const QString& written, const QString& key);
    std::optional<QByteArray> originalFile(const QString& name);
    std::optional<QByteArray> binary(const QString& name);
    using BinaryReader = std::function<std::optional<QByteArray>(const QString& name)>;
    // Read once under `name` (its digest kept), `file` asked of `read`.
    std::optional<QByteArray> binary(const QString& name, const BinaryReader& read, const QString& file);
};

// The support program's two parts (joined by one line break in the wrapper).
const QString& pdvWorkflowSupportFirst();
const QString& pdvWorkflowSupportSecond();

} // namespace zuv

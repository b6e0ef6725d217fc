#pragma once

// PdvWorkflowRuntime: one run of the VAT recapitulation ("REKAPITULACIJA") over one calculation
// result and the period's report snapshot. It builds one sandboxed legacy engine in which the
// result is the private work area PDV_FLOW, replaces the functions the reconciliation programs
// need, and runs workflow commands (PDV_*.CMD): compiled where a routine exists and the firm's
// source is exactly the text it was made from, interpreted otherwise.
//
//   PdvWorkflowRuntime run(std::move(setup));   // nothing happens yet
//   run.initialize();                           // engine, PDV_FLOW, rules, PDV_RKUP.CMD
//   ZuvValue done = run.command(u"PDV_REK.CMD"_s, {arg});
//   run.setCancelRequested(true);               // from any thread: ZuvCancelled at the next check
//   run.dispose();                              // tables closed, temporary folder gone
//
// A run owns its engine on one worker thread: initialize, command and dispose are called there,
// one at a time. Failures are ZuvError (ZuvCancelled for a stop, "Obrada je prekinuta").

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_calculation_result.h"
#include "platform/zuv_ordered_json.h"
#include "vat/workflow/pdv_workflow_store.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {

class PdvSavedArrays;
class ZuvLocalEngine;
struct PdvReportSnapshot;

struct PdvWorkflowSetup
{
    std::shared_ptr<const PdvCalculationResult> result;
    std::shared_ptr<PdvReportSnapshot> snapshot;
    // The run's program reader (the firm's sources, prepared as the VAT engines read them).
    std::shared_ptr<ZuvSources> sources;
    // A binary file of the firm's program folder (PDV_REKS.VAR, PDV_PRSC.VAR), or nothing.
    std::function<std::optional<QByteArray>(const QString& name)> readBinary;
    // A file of the operator's own folder of the verified asset tree (the user's PDV_PRSC.VAR), or
    // nothing; unset: the run has no user files.
    std::function<std::optional<QByteArray>(const QString& name)> readUserBinary;
    // A text of the SYS asset folder (code page 852 read), or a ZuvError.
    std::function<QString(const QString& name)> readSystem;
    // I_DOD, I_DDO (dates), G_PIB, POS_GOD, G_FNAME, G_ADRESA, G_POSTA.
    std::vector<std::pair<QString, ZuvValue>> variables;
    // True once the owner abandoned the run.
    std::function<bool()> isCancelled;
    std::function<void(const QString& text)> onStatus;
    // The generated routines and the digests of the sources they were made from; empty: every
    // program interpreted.
    PdvNativeTables native;
    // The recapitulation's own compiled programs (pdvWorkflowCommands, pdvWorkflowFunctions)
    // installed by initialize; false: all of them interpreted.
    bool compiledWorkflow = true;
    ZuvHost* host = nullptr;
};

// The context object the programs get: properties by upper-case name and, for the service object
// OESERV, the service reads.
class PdvWorkflowObject : public ZuvObject
{
public:
    using Service = std::function<ZuvValue(const QString& method, const ZuvList& arguments)>;
    explicit PdvWorkflowObject(Service service = {});

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override;

private:
    Service m_service;
    QHash<QString, ZuvValue> m_properties;
};

class PdvWorkflowRuntime : public PdvWorkflowStoreRun
{
public:
    explicit PdvWorkflowRuntime(PdvWorkflowSetup setup);
    ~PdvWorkflowRuntime() override;
    PdvWorkflowRuntime(const PdvWorkflowRuntime&) = delete;
    PdvWorkflowRuntime& operator=(const PdvWorkflowRuntime&) = delete;

    // Once: "Nedostaje izvorna šema PDV_REKS.VAR." without the rules; a second call is refused.
    void initialize();
    // A program by name (PDV_RKPA.CMD, without extension or with a folder); its result.
    ZuvValue command(const QString& name, const ZuvList& arguments = {});
    // How many calls of compiled workflow programs and functions the run made.
    std::int64_t compiledWorkflowCalls() const;
    // A new operation budget on top of what earlier ones used.
    void beginOperation(const QString& phase = QStringLiteral("Izvršavanje PDV komande"), bool recap = false);
    static void configureBudget(ZuvRuntime& runtime, std::int64_t rows, bool recap);

    // A screen's pause and stop switch, checked before every interpreted statement of the run. The
    // run's budgets stay in force while it is attached (a stop ends a long step, the budget a
    // runaway one); none detaches it.
    void setControl(std::shared_ptr<ZuvExecutionControl> control);
    void setCancelRequested(bool value);
    // Where the run reports its phases from now on (on the run's worker).
    void setOnStatus(std::function<void(const QString& text)> onStatus);
    void reportStatus(const QString& text) const;
    bool cancelRequested() const;
    // What the runtime wrote when a budget was exceeded, or nothing.
    std::optional<QString> executionFailureDetails() const;
    // "PDV obrada nije pokrenuta" before initialize built the engine.
    ZuvRuntime& rt();
    ZuvLocalEngine& engine();

    // The keys of stored results.
    QString helperHash() const override;
    QString contextKey() const override;
    QString calculationHash() const override;
    QString sourceHash() const override;
    QString rulesHash() const override;
    QString inputDigest() const override;
    void setInputDigest(const QString& digest);
    // An accepted input-invoice list: saved as {"SEF", rows} under /pdv/PDV_period_CSV.VAR, its
    // bytes' SHA-256 the run's input digest.
    void inputRows(const ZuvJsonList& rows);
    // The input list installed when a step needs it (ensureInputs), else nothing.
    void ensureInputRows();

    // A program-folder file, read once per run; its SHA-256 goes with stored results.
    std::optional<QByteArray> binarySource(const QString& name) override;
    void dispose();
    bool isDisposed() const;
    // "\" as "/", upper case.
    static QString key(const QString& path);

    const QString& period() const;
    const QString& directory() const;
    PdvSavedArrays& files() override;
    const QStringList& messages() const;
    std::shared_ptr<PdvWorkflowObject> self() const;
    const PdvCalculationResult& result() const;
    PdvReportSnapshot& snapshot() const;

    // The last finished recapitulation: its done marker and PDF.
    std::optional<ZuvArray> recapDone;
    std::optional<QByteArray> recapPdf;
    QByteArray restorePdf(const QByteArray& bytes);
    std::function<void()> saveResults;
    std::function<void()> ensureInputs;

    // A graphic print program run with the graphic report and the arguments: its PDF.
    QByteArray report(const QString& program, const ZuvList& arguments = {});
    // The print of a program text (PARAM gr ...) inside the run's report frame: its PDF.
    QByteArray render(const QString& programText, bool recap = false);
    // The recapitulation with its seven display options: PDV_REK.CMD printed, its done marker
    // checked ("REKAPITULACIJA nije završena." and the run's messages otherwise), the evidence
    // program run, the PDF and the hub record saved, the result stored; the PDF.
    QByteArray recap(const ZuvList& options);
    // What the last finished recapitulation ran with, kept with the run's stored results:
    // {"options": its seven display options, "return_id": the bound return or null}; none before
    // one (or for a result stored before they were kept).
    std::optional<ZuvJsonMap> recapChoices() const;
    // The input-invoice comparison: the firm's PDV_TPP.CMD (made to run without its parameter
    // window) over PDV_FLOW with the 23 options saved as "/pdv/tpp_options.VAR" and the two
    // filters; the PDF of the reports it printed, or "Poređenje ulaznih računa nije završeno. " and
    // the run's messages when it printed none.
    QByteArray inputComparison(const ZuvList& options, const QString& nameFilter, const QString& pibFilter);

    // The result store's view of the run.
    std::vector<std::pair<QString, QString>> sourceFingerprints() override;
    std::vector<std::pair<QString, QString>> binaryDigests() const override;
    std::optional<QString> currentSource(const QString& path) override;
    void restoreRecapitulation(const ZuvArray& done, const std::optional<QByteArray>& pdf) override;
    void addMessage(const QString& line) override;

    // The wrapper program of a command with `count` arguments ("Neispravan naziv PDV komande: "
    // for a name outside letters, digits, "_", ".", "/" and "\").
    static QString wrapperText(const QString& name, int count);
    // The period code of a run: M03 for one month, K01 for a quarter.
    static QString periodCode(QDate from, QDate to);

    struct State;

private:
    void saveRecapChoices(const ZuvList& options);

    std::unique_ptr<State> d;
};

} // namespace zuv

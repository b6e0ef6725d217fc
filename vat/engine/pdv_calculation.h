#pragma once

// PdvCalculation: the firm's VAT calculation (PDV_OBR.IO) run on the workstation over the
// snapshot the VAT page downloaded, in a closed sandbox around one ZuvLocalEngine: rows only from
// the working copy of the snapshot, files in memory, questions through the caller, the ledger
// changed only in its five VAT fields, and every program native where its source is the one the
// generated routine was made from, else interpreted.
//
//   PdvCalculationInput in;                        // tables, variables, sources, POPDV.INI ...
//   in.onQuestion = [&](const QString& q, bool yes) { return askOnUiThread(q, yes); };
//   PdvCalculation calculation(std::move(in));
//   PdvCalculationResult result = calculation.run();   // blocks: call it on the run's worker
//   // from the UI thread, any time:  calculation.cancel();
//
// A failure is the ZuvError of the program (or ZuvCancelled, "Obrada je prekinuta"); diagnostics()
// then holds the closing lines. run() is called once per instance; onQuestion and onProgress are
// called on the thread of run (with a host attached, questions should go through it).

#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_memory_data.h"
#include "vat/engine/pdv_sources.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace zuv {

class PdvNativeContext;
class PdvNativeIo;
class ZuvHost;
class ZuvLocalEngine;
class ZuvRuntime;

// The generated VAT code handed to a calculation: IO programs keyed "PDV_OBR.IO:1", CMD programs
// keyed by their upper-case file name, the compiled expressions for the runtime, and per file
// name the SHA-256 (64 lower-case hex digits) of the LF-normalised source each routine was
// generated from. Empty by default: everything interpreted.
struct PdvNativeTables
{
    using IoProgram = std::function<ZuvValue(PdvNativeContext& context, PdvNativeIo& io)>;
    using Command = std::function<ZuvValue(PdvNativeContext& context, const ZuvList& arguments)>;

    QHash<QString, IoProgram> io;
    QHash<QString, Command> commands;
    // The compiled-expression map; none given: the generated one (pdvNativeExpressions).
    std::shared_ptr<const QHash<QString, ZuvCompiledHandler>> expressions;
    QHash<QString, QString> digests;
    // Every expression parsed, none compiled: the other side of a comparison of the two.
    bool parseEveryExpression = false;
};

struct PdvCalculationInput
{
    // GLK (ledger items; changed in place), F_NALOG and the code lists.
    PdvLocalData::Tables tables;
    PdvLocalData::EmptyRecords emptyRecords;
    // The snapshot's variables with POS_GOD, NVX_APPLICATION_RIGHTS, G_BRPPP, GLK_PSNAL, I_DOD,
    // I_DDO (dates) and A_FNAL.
    std::vector<std::pair<QString, ZuvValue>> variables;
    // lTestP, lTestUP, lSayNeuPDV, lBrisiPOPDV.
    QHash<QString, bool> options;
    QString configFile;
    QString configText;
    QString popdvIni;
    // Upper-case file name -> text, reached as "/SYS/NAME".
    QHash<QString, QString> systemFiles;
    std::shared_ptr<PdvSources> sources;
    // An empty folder the caller made and deletes afterwards.
    QString tempFolder;
    std::function<void(const QString& text)> onProgress;
    std::function<bool(const QString& question, bool defaultYes)> onQuestion;
    PdvNativeTables native;
    // The statement budget of each IO program call, interpreted or native; 0: the ledger's own
    // (PdvIo::statementLimitFor its items).
    std::int64_t ioStatementLimit = 0;
    // The run's host (yields, questions to the UI thread); none for a run on the caller's thread.
    ZuvHost* host = nullptr;
};

class PdvCalculation
{
public:
    explicit PdvCalculation(PdvCalculationInput input);
    ~PdvCalculation();
    PdvCalculation(const PdvCalculation&) = delete;
    PdvCalculation& operator=(const PdvCalculation&) = delete;

    PdvCalculationResult run();
    // From any thread, before, during or after the run: the run ends with ZuvCancelled at its
    // next check point.
    void cancel();
    // In the order they arose; read after run() returned or failed.
    const QStringList& diagnostics() const;
    // The engine of the run, once run() has built it ("PDV: obračun nije pokrenut" before).
    ZuvLocalEngine& engine();
    // Per upper-case program path called through RUNCMD.
    struct ProgramStats
    {
        std::int64_t calls = 0;
        std::int64_t commands = 0;
        std::int64_t expressions = 0;
        std::int64_t micros = 0;
        std::int64_t nativeCalls = 0; // of `calls`, run by a generated routine
    };
    const QHash<QString, ProgramStats>& programStats() const;

    // A legacy value for a message: an array's elements that are not nil, one a line.
    static QString display(const ZuvValue& value);
    // SHA-256 of the text with CR LF and CR read as LF, as 64 lower-case hex digits.
    static QString sourceDigest(const QString& text);

    struct Run;

private:
    std::unique_ptr<Run> m_run;
};

} // namespace zuv

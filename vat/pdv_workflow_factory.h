#pragma once

// createPdvWorkflow: one prepared recapitulation run for the calculation on screen. It reads the
// period's report context from the server, makes the run over the firm's program folder (or the
// signed asset store of the session, which then serves every program, SYS and binary file
// alone), attaches the result store and the SEF input-invoice list, and installs a stored list
// when the server keeps one. Blocks: call it on the run's worker. Any failure after the run was
// made disposes it before it propagates.

#include "vat/workflow/pdv_workflow_runtime.h"
#include "vat/workflow/pdv_workflow_store.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace zuv {

class PdvApi;
struct ZuvSignedAssets;

struct PdvWorkflowPreparation
{
    std::shared_ptr<const PdvApi> api;
    std::shared_ptr<const PdvCalculationResult> result;
    std::function<bool()> isCancelled;
    QDate from;
    QDate to;
    std::function<void(const QString&)> onStatus;
    // The program folder and the SYS folder beside it.
    QString aplFolder;
    QString sysFolder;
    QString firmId;
    QString userId;
    // G_FNAME when the snapshot has none.
    QString firmName;
    // The draft scope of the session and period; it keys the stored results.
    PdvScope scope;
    // The session's signed asset store, when the login prepared one.
    std::shared_ptr<const ZuvSignedAssets> assets;
    // Where results are kept; empty: the user data folder's pdv_workflow.
    QString storeFolder;
    PdvNativeTables native;
};

std::shared_ptr<PdvWorkflowRuntime> createPdvWorkflow(const PdvWorkflowPreparation& preparation);

} // namespace zuv

#pragma once

// One calculation of an AOP form as the status dialog "AOP — obračun" shows it, in three phases:
// "Priprema AOP podataka" (the server's snapshot with the ledger), "Obračun AOP pozicija" (the
// form calculated on a worker thread, nothing waiting on the UI thread) and "Čuvanje rezultata i
// rezervne kopije" (the commit). A failed phase stops the run with its own text; the cause goes to
// the phase's report first.

#include "finance/code_lists/zuv_financial_api.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace zuv {

struct ZuvAopRunReport
{
    std::function<void(const QString& phase)> phase;        // a phase begins
    std::function<void(const QString& text)> update;        // progress inside a phase (from the worker)
    std::function<void(const QString& error)> phaseFailed;  // the cause of a failed phase
};

// AppError "Nemate pravo obračuna u ovoj bazi" when the operator may not write results; else the
// phase's failure: "Priprema AOP nije završena", "Obračun AOP nije završen", "Rezultat obračuna
// nije potvrđen". `stop` set from any thread ends the calculation at its next check.
QCoro::Task<QJsonObject> runZuvAopCalculation(ZuvFinancialApi api, QString form, QJsonObject parameters, ZuvAopRunReport report,
                                             std::shared_ptr<std::atomic<bool>> stop = {});

} // namespace zuv

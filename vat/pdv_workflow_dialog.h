#pragma once

// "REKAPITULACIJA": the dialog that runs the firm's reconciliation programs over one VAT period's
// local calculation. Every action is one step on the dialog's worker, with a progress line and
// the elapsed seconds; Esc (or "Prekini obradu") pauses the step and asks "Prekid obrade?".
//
//   PdvWorkflowDialogConfig config;              // period, run factory, the page's run and hooks
//   co_await showPdvWorkflow(context, config);   // completes when the dialog closes
//
// The run the dialog creates goes to the caller through onRuntime at once; the caller owns it
// from then on. The dialog disposes a run only when a new recapitulation replaces it or a step
// ends by a stop.

#include "ui/desktop/zuv_desktop_session.h"
#include "ui/widgets/zuv_focus_keeper.h"
#include "platform/zuv_ordered_json.h"
#include "app/session/app_session.h"
#include "vat/workflow/pdv_position_analytics.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QDate>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvExecutionControl;
class PdvApi;

// A saved preliminary return as the server keeps it: its record and its Appendix 1 analytics,
// checked to be the return asked for, of the dialog's period and of one SEF service.
struct PdvSelectedReturn
{
    QString id;
    QString service;
    ZuvJsonMap document;
    PdvPositionAnalytics analytics;

    // Two "sef-detail" calls (record, analytics) on the calling thread. Throws AppError
    // ("Odgovor ne pripada izabranoj prijavi.", "Prijava nema ispravan poreski period.", "Prijava
    // pripada drugom periodu.", "Analitika pripada drugoj prijavi ili servisu.", "Nedostaje
    // kompletna analitika prijave.") or the analytics reader's failure.
    static PdvSelectedReturn load(const PdvApi& api, const QString& id, QDate from, QDate to);
    // As the run binds it: the Appendix 1 object as compact JSON (none without one), the rows'
    // cells C0, C1, ...
    PdvReturnBinding binding() const;
};

// One kind's evidence check as the firm's judgement gives it: the action code ("UNKNOWN" before
// any check, "NEW", "CHANGE" or another), the button's label, whether the proposal may be used,
// the existing record's id and the message under the buttons.
struct PdvEvidenceCheck
{
    QString code = QStringLiteral("UNKNOWN");
    QString label;
    bool ready = false;
    QString id;
    QString message = QStringLiteral("Provera nije izvršena.");
};

// The period's saved preliminary returns: their record ids and the SEF environment listing them.
struct PdvReturnList
{
    QStringList ids;
    QString service;
};

struct PdvWorkflowDialogConfig
{
    ZuvDesktopSession session;
    QDate from;
    QDate to;
    // Prepares a new, initialised run; called on the dialog's worker with a progress callback.
    std::function<std::shared_ptr<PdvWorkflowRuntime>(const std::function<void(const QString&)>& progress)> createRuntime;
    std::shared_ptr<PdvWorkflowRuntime> existingRuntime;
    // A run the dialog made, handed to the caller (UI thread).
    std::function<void(std::shared_ptr<PdvWorkflowRuntime>)> onRuntime;
    // The period's saved preliminary returns, on the worker (pdvPreliminaryReturns); none: no list.
    std::function<PdvReturnList()> listReturns;
    // The return to preselect when it is listed; else the one remembered for the draft scope.
    std::optional<QString> selectedId;
    ZuvJsonMap preliminaryScope;
    // Files the recapitulation PDF as the period's prepared report, on the worker.
    std::function<void(const QString& fileName, const QByteArray& pdf, PdvWorkflowRuntime& run)> storeReport;
    // The review started once the dialog is ready: "LINK_COMPARE", "INPUT_COMPARE", "ZE_DETAIL" or
    // "EPP_DETAIL"; at most once per dialog.
    std::optional<QString> initialAction;
    // The chosen saved return as the run binds it, read on the worker; none (or no reader): the run
    // keeps its binding.
    std::function<std::optional<PdvReturnBinding>(const QString& id)> loadReturn;
    // Start "Poređenje sa predlogom Priloga 1" once the dialog is ready (after the initial action).
    bool compareInitially = false;
    // The VAT server client and the firm's session for the SEF records (the evidence checks and
    // actions, "Sačini novu preliminarnu prijavu"); none: those are not offered.
    std::shared_ptr<PdvApi> api;
    std::optional<AppSession> appSession;
};

// The forecast's choices: leave out the confirmed missing documents, show the document analysis,
// and the turnover of Appendix 2 (field 9.5 of the PPP return).
struct PdvForecastOptions
{
    bool ignoreConfirmedMissing = false;
    bool showDocumentAnalysis = true;
    ZuvNumber appendix2Turnover;
};

// The turnover as typed ("1234,56" reads as 1234.56), or none for anything but a sign, digits, a
// decimal part and an exponent.
std::optional<ZuvNumber> pdvTurnoverAmount(const QString& typed);

class PdvWorkflowDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PdvWorkflowDialog(PdvWorkflowDialogConfig config, QWidget* parent = nullptr);
    ~PdvWorkflowDialog() override;

    QString statusText() const;
    QString progressText() const;
    bool busy() const { return m_busy; }
    std::optional<QString> failureDetails() const { return m_failureDetails; }
    std::shared_ptr<PdvWorkflowRuntime> job() const { return m_job; }
    QPushButton* recapButton() const { return m_recap; }
    QPushButton* closeButton() const { return m_close; }
    QComboBox* returns() const { return m_returns; }

    // "Obradi / Ponovi obradu": the display options, then a fresh run's recapitulation.
    QCoro::Task<void> recapitulate();
    // The stop question of a running step.
    QCoro::Task<void> confirmStop();
    // "Pravila EPP i ZE": the rules the recapitulation applies, printed by PDV_RKRP.CMD.
    QCoro::Task<void> printRules();
    // A workflow PDF filed among the period's prepared reports and shown in the viewer.
    QCoro::Task<void> showPdf(QString title, QByteArray pdf);
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* rulesButton() const { return m_rules; }
    // "Zbirna — analitika" / "EPP — analitika": the members of the recapitulation's ZE or EPP
    // proposal in a table, filed as a PDF; the step lasts while the table is shown.
    QCoro::Task<void> proposalAnalytics(QString kind);
    // "Predlog Priloga 1 — iz ZUV knjiga" / "Predlog PPP PDV — iz ZUV knjiga": the options, then the
    // local proposal from the books and its print.
    QCoro::Task<void> forecast(bool ppp);
    // "Kontrola SEF veza": every checked book row's link to SEF, as a table PDF.
    QCoro::Task<void> linkCheck();
    // "Poređenje ulaznih računa sa ZUV-om": its parameters, then the firm's comparison report.
    QCoro::Task<void> inputCompare();
    // "Poređenje sa predlogom Priloga 1": the options, then the local proposal against the chosen
    // saved return, printed and filed. Offered where the caller can load a saved return.
    QCoro::Task<void> compareWithReturn();
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* zeTraceButton() const { return m_zeTrace; }
    QPushButton* eppTraceButton() const { return m_eppTrace; }
    QPushButton* forecastButton() const { return m_forecast; }
    QPushButton* pppButton() const { return m_ppp; }
    // The two evidence buttons (ZE, EPP) and "Sačini novu preliminarnu prijavu".
    QPushButton* zeEvidenceButton() const { return m_zeEvidence; }
    QPushButton* eppEvidenceButton() const { return m_eppEvidence; }
    QPushButton* newReturnButton() const { return m_newReturn; }
    PdvEvidenceCheck evidenceCheck(const QString& kind) const { return kind == u"ZE" ? m_zeCheck : m_eppCheck; }
    QString evidenceText() const;
    // The evidence action of a kind: the check, then the new record or its correction with the
    // recapitulation's proposal, then the check again.
    QCoro::Task<void> evidence(QString kind);
    // "Sačini novu preliminarnu prijavu": the SEF side's new return, then the returns listed again.
    QCoro::Task<void> newPreliminaryReturn();

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Action = std::function<void()>;
    // One step: the action on the worker; failures end in the status line. `within` follows a
    // successful action on the dialog's thread while the step still runs.
    QCoro::Task<void> run(Action action, std::function<void()> onSuccess = {},
                          std::function<QCoro::Task<void>()> within = {});
    // A step that makes a PDF on the worker, then files and shows it under the title.
    QCoro::Task<void> pdfStep(QString title, std::function<QByteArray()> make);
    QCoro::Task<std::optional<PdvForecastOptions>> forecastOptions(bool ppp);
    QCoro::Task<void> showTrace(QString kind, std::shared_ptr<std::vector<ZuvRecord>> rows);
    // The chosen return bound to the run (none chosen: the binding cleared); a failure to bind is
    // shown and absorbed, a stop passes (worker).
    void bindSelected(PdvWorkflowRuntime& run, const std::optional<QString>& id);
    std::optional<QString> selectedReturnId() const;
    void startInitialAction();
    // Both kinds' records judged against the run's recapitulation (worker); nothing before one.
    void checkEvidence();
    void showTransient(const QString& text);
    QCoro::Task<std::optional<ZuvList>> recapOptions();
    QCoro::Task<void> loadReturns();
    // The run of the dialog, made first when there is none (on the worker).
    std::shared_ptr<PdvWorkflowRuntime> ensure();
    // A new run in place of the one held (on the worker); handed to the caller at once.
    void fresh();
    void progress(const QString& text);
    void setStatus(const QString& text);
    void refresh();

    PdvWorkflowDialogConfig m_config;
    std::shared_ptr<PdvWorkflowRuntime> m_job;
    // The worker sets the run while a step prepares it; the stop question reads it meanwhile.
    std::mutex m_jobLock;
    std::shared_ptr<ZuvExecutionControl> m_control;
    QThreadPool m_worker;
    bool m_busy = false;
    std::atomic<bool> m_stopRequested{false};
    bool m_stopDialogOpen = false;
    bool m_loadingReturns = false;
    // Where the keys were when a step or the returns' load began; they go back there after it.
    std::unique_ptr<ZuvFocusKeeper> m_keys;
    bool m_initialActionDone = false;
    QString m_status = QStringLiteral("Najpre pokrenite obradu REKAPITULACIJE.");
    QString m_progress;
    std::optional<QString> m_failureDetails;
    QElapsedTimer m_stopwatch;
    QTimer m_ticker;

    QLabel* m_statusLabel = nullptr;
    QPushButton* m_details = nullptr;
    ZuvBusyIndicator* m_bar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPushButton* m_recap = nullptr;
    QPushButton* m_pdf = nullptr;
    QComboBox* m_returns = nullptr;
    QLabel* m_evidence = nullptr;
    QPushButton* m_rules = nullptr;
    QPushButton* m_zeTrace = nullptr;
    QPushButton* m_eppTrace = nullptr;
    QPushButton* m_forecast = nullptr;
    QPushButton* m_ppp = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_zeEvidence = nullptr;
    QPushButton* m_eppEvidence = nullptr;
    QPushButton* m_newReturn = nullptr;
    QPushButton* m_close = nullptr;
    // Written on the worker only while a step runs, read on the dialog's thread between steps.
    PdvEvidenceCheck m_zeCheck{QStringLiteral("UNKNOWN"), QStringLiteral("Provera Zbirne")};
    PdvEvidenceCheck m_eppCheck{QStringLiteral("UNKNOWN"), QStringLiteral("Provera EPP")};
    mutable std::mutex m_checkLock;
};

QCoro::Task<void> showPdvWorkflow(QWidget* context, PdvWorkflowDialogConfig config);

// "sef-list" of kind PPP for the period (no refresh): the ids as pdvRecordId reads them.
PdvReturnList pdvPreliminaryReturns(const PdvApi& api, QDate from, QDate to);

} // namespace zuv

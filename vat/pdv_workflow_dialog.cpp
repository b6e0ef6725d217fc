/*
 * Runs the steps of a period's recapitulation and shows their results as status text, PDFs and
 * tables. A button starts a coroutine on the dialog's thread, which may first ask for options and
 * then hands its work to run(); run() marks the dialog busy, does the work on a one-thread pool
 * and takes the result back on the dialog's thread. The steps share one PdvWorkflowRuntime, made
 * on demand by ensure() and replaced by each recapitulation. refresh() derives the widgets from
 * the shared state, so state is changed first and refresh() called afterwards. Coroutines that use
 * the dialog after a wait hold it in a QPointer and check that first.
 */
#include "vat/pdv_workflow_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_execution_control.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "vat/pdv_page_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/pdv_api.h"
#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_records.h"
#include "vat/books/pdv_table_export.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The dialog's actions are outlined; the quiet ones (details, rules, a new return, closing) are
// drawn as text alone.
QPushButton* button(const QString& text, QWidget* parent,
                    ZuvConfirmDialog::ActionStyle look = ZuvConfirmDialog::ActionStyle::Outlined)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    ZuvConfirmDialog::styleButton(b, look);
    return b;
}

QPushButton* quietButton(const QString& text, QWidget* parent)
{
    return button(text, parent, ZuvConfirmDialog::ActionStyle::Text);
}

// The action on the dialog's worker; its failure, if any, comes back as the result.
QFuture<std::exception_ptr> onWorker(QThreadPool& pool, std::function<void()> action)
{
    return pdvOnWorker(pool, std::move(action));
}

// One check box of the recapitulation's options: its text, the preference it is remembered under,
// and the value it has until the user has saved one.
struct RecapOption
{
    const char* label;
    const char* key;
    bool fallback;
};
// The order is fixed: recapOptions() takes the choices by index when it builds the argument list,
// so a new option needs its place there too.
const RecapOption kRecapOptions[] = {
    {"Potpuna analitika svih stavki", "pdv.recap.analytic", false},
    {"Provera po dokumentima", "pdv.recap.documents", false},
    {"Smernice: neusaglašeni dokumenti i šta uraditi", "pdv.recap.guidance", true},
    {"Detalji zajedničke kontrole i analitika ZE/EPP", "pdv.recap.details", false},
};

} // namespace

// A run handed in by the caller becomes m_job right away, so a recapitulation it already holds can
// be viewed without being made again.
PdvWorkflowDialog::PdvWorkflowDialog(PdvWorkflowDialogConfig config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_job(m_config.existingRuntime)
{
    // One worker thread that stays: a run's engine is always used from the same thread.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    // The tick calls refresh() once a second only to move the elapsed seconds on; run() starts the
    // timer and stops it.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &PdvWorkflowDialog::refresh);

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("REKAPITULACIJA — obrada i pregledi"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("pdv_workflow_status"));
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);
    m_details = quietButton(QStringLiteral("Detalji greške"), this);
    column->addWidget(m_details);
    connect(m_details, &QPushButton::clicked, this, [this] {
        if (!m_failureDetails)
            return;
        // The text is copied into the builder, because m_failureDetails is reset as soon as
        // another step starts.
        const QString details = *m_failureDetails;
        showZuvDialog(this, [details](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setTitle(QStringLiteral("Detalji greške"));
            dialog->setKeyboardActions(true);
            auto* text = new QPlainTextEdit(details);
            text->setReadOnly(true);
            dialog->setContent(text);
            dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Text, true);
            return dialog;
        });
    });
    m_bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_bar->setObjectName(QStringLiteral("pdv_workflow_busy"));
    m_bar->setIndicatorSize(4);
    column->addWidget(m_bar);
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("pdv_workflow_progress"));
    column->addWidget(m_progressLabel);

    auto* row = new QHBoxLayout;
    m_recap = button(QStringLiteral("Obradi / Ponovi obradu"), this);
    m_pdf = button(QStringLiteral("Rekapitulacija — PDF"), this);
    row->addWidget(m_recap, 1);
    row->addWidget(m_pdf, 1);
    column->addLayout(row);
    // The coroutine starts at once and goes on by itself after its first wait; the handle is only
    // dropped here. The button handlers below work the same way.
    connect(m_recap, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = recapitulate();
        Q_UNUSED(started);
    });
    // Showing a PDF that the run already holds needs no worker step, so it does not go through
    // run(). The conditions are checked again here because the button's enabled state is only as
    // recent as the last refresh().
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (m_busy || !m_job || !m_job->recapPdf)
            return;
        QCoro::Task<void> shown = showPdf(QStringLiteral("Rekapitulacija"), *m_job->recapPdf);
        Q_UNUSED(shown);
    });

    auto* traces = new QHBoxLayout;
    m_zeTrace = button(QStringLiteral("Zbirna — analitika"), this);
    m_eppTrace = button(QStringLiteral("EPP — analitika"), this);
    traces->addWidget(m_zeTrace, 1);
    traces->addWidget(m_eppTrace, 1);
    column->addLayout(traces);
    // Both buttons share one handler and differ in the kind, which is captured as a QString
    // because the coroutine takes it by value.
    for (auto [b, kind] : {std::pair{m_zeTrace, "ZE"}, std::pair{m_eppTrace, "EPP"}})
        connect(b, &QPushButton::clicked, this, [this, kind = QString::fromLatin1(kind)] {
            QCoro::Task<void> started = proposalAnalytics(kind);
            Q_UNUSED(started);
        });

    auto* evidenceRow = new QHBoxLayout;
    m_zeEvidence = button(m_zeCheck.label, this);
    m_eppEvidence = button(m_eppCheck.label, this);
    evidenceRow->addWidget(m_zeEvidence, 1);
    evidenceRow->addWidget(m_eppEvidence, 1);
    column->addLayout(evidenceRow);
    // The SEF records are reached only where the caller gives their client.
    const bool sef = m_config.api && m_config.appSession;
    m_zeEvidence->setVisible(sef);
    m_eppEvidence->setVisible(sef);
    for (auto [b, kind] : {std::pair{m_zeEvidence, "ZE"}, std::pair{m_eppEvidence, "EPP"}})
        connect(b, &QPushButton::clicked, this, [this, kind = QString::fromLatin1(kind)] {
            QCoro::Task<void> started = evidence(kind);
            Q_UNUSED(started);
        });
    m_evidence = new QLabel(this);
    m_evidence->setObjectName(QStringLiteral("pdv_workflow_evidence"));
    m_evidence->setWordWrap(true);
    column->addWidget(m_evidence);
    auto* returnsLabel = new QLabel(QStringLiteral("Sačuvana SEF prijava za poređenje"), this);
    column->addWidget(returnsLabel);
    m_returns = new QComboBox(this);
    m_returns->setObjectName(QStringLiteral("pdv_workflow_returns"));
    returnsLabel->setBuddy(m_returns);
    column->addWidget(m_returns);
    // Choosing a return binds nothing: the next recapitulation and the comparison do.
    connect(m_returns, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    m_compare = button(QStringLiteral("Poređenje sa predlogom Priloga 1"), this);
    // A saved return is compared only where the caller can load one.
    m_compare->setVisible(bool(m_config.loadReturn));
    column->addWidget(m_compare);
    connect(m_compare, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = compareWithReturn();
        Q_UNUSED(started);
    });
    m_forecast = button(QStringLiteral("Predlog Priloga 1 — iz ZUV knjiga"), this);
    m_ppp = button(QStringLiteral("Predlog PPP PDV — iz ZUV knjiga"), this);
    column->addWidget(m_forecast);
    column->addWidget(m_ppp);
    // The same step serves both buttons; the flag selects the PPP form, which also asks for a
    // turnover.
    for (auto [b, ppp] : {std::pair{m_forecast, false}, std::pair{m_ppp, true}})
        connect(b, &QPushButton::clicked, this, [this, ppp] {
            QCoro::Task<void> started = forecast(ppp);
            Q_UNUSED(started);
        });
    auto* textRow = new QHBoxLayout;
    m_rules = quietButton(QStringLiteral("Pravila EPP i ZE"), this);
    textRow->addWidget(m_rules);
    connect(m_rules, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = printRules();
        Q_UNUSED(started);
    });
    m_newReturn = quietButton(QStringLiteral("Sačini novu preliminarnu prijavu"), this);
    m_newReturn->setVisible(sef);
    textRow->addWidget(m_newReturn);
    textRow->addStretch(1);
    column->addLayout(textRow);
    connect(m_newReturn, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = newPreliminaryReturn();
        Q_UNUSED(started);
    });
    column->addStretch(1);

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = quietButton(QStringLiteral("Zatvori"), this);
    closeRow->addWidget(m_close);
    column->addLayout(closeRow);
    // One button has two jobs: it asks to stop while a step runs and closes the dialog otherwise.
    // refresh() changes its text by the same flag, so the two must stay in step.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_busy) {
            QCoro::Task<void> asked = confirmStop();
            Q_UNUSED(asked);
        } else {
            emit closeRequested();
        }
    });

    // Esc is delivered to the child that has the focus, so the dialog watches the whole
    // application and sorts out its own keys in eventFilter().
    qApp->installEventFilter(this);
    if (m_job && m_job->recapDone)
        m_status = QStringLiteral("Završena obrada REKAPITULACIJE.");
    refresh();
    // The loading waits for the event loop, so the constructor has finished before the first step
    // starts and the status can change.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<void> loading = loadReturns();
        Q_UNUSED(loading);
    });
}

PdvWorkflowDialog::~PdvWorkflowDialog()
{
    qApp->removeEventFilter(this);
    // The worker uses this dialog's members, so the destructor has to wait for it. Cancelling
    // first, through both the control and the run, keeps that wait from lasting for the whole rest
    // of the step.
    if (m_control)
        m_control->cancel();
    if (m_busy && m_job)
        m_job->setCancelRequested(true);
    m_ticker.stop();
    // The step still running ends at its next check point; its run belongs to the caller.
    m_worker.waitForDone();
    // The run may live on with the caller, so it must not keep the control of a dialog that is
    // gone.
    if (m_job)
        m_job->setControl(nullptr);
}

QString PdvWorkflowDialog::statusText() const
{
    return m_status;
}

QString PdvWorkflowDialog::progressText() const
{
    return m_progressLabel->text();
}

// For changes of the status alone. Code that changes several members at once sets m_status
// directly and calls refresh() at the end.
void PdvWorkflowDialog::setStatus(const QString& text)
{
    m_status = text;
    refresh();
}

void PdvWorkflowDialog::progress(const QString& text)
{
    // From the worker: shown on the dialog's thread while the dialog stands.
    QPointer<PdvWorkflowDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            // A text that arrives after its step has ended is dropped, so it cannot overwrite the
            // state of an idle dialog.
            if (self && self->m_busy) {
                self->m_progress = text;
                self->refresh();
            }
        },
        Qt::QueuedConnection);
}

// Brings the widgets in line with the members and may be called at any moment on the dialog's
// thread. The run is looked at only after m_busy is found false, because during a step the worker
// may be replacing it.
void PdvWorkflowDialog::refresh()
{
    const bool waiting = m_busy || m_loadingReturns;
    // Disabling the focused button makes Qt move the focus. The keeper is therefore made before
    // the first button is disabled, and one keeper serves the whole wait, including the passage
    // from listing the returns to preparing the run.
    if (waiting && !m_keys)
        m_keys = std::make_unique<ZuvFocusKeeper>(this);
    m_statusLabel->setText(m_status);
    m_details->setVisible(m_failureDetails.has_value());
    m_bar->setRunning(m_busy);
    m_progressLabel->setVisible(m_busy);
    // Whole seconds, by integer division: 65400 ms gives " · 65 s" after the progress text.
    if (m_busy)
        m_progressLabel->setText(m_progress + QStringLiteral(" · ") + QString::number(m_stopwatch.elapsed() / 1000)
                                 + QStringLiteral(" s"));
    m_recap->setEnabled(!m_busy);
    m_rules->setEnabled(!m_busy);
    m_pdf->setEnabled(!m_busy && m_job && m_job->recapPdf.has_value());
    // The analytics and the records rest on a finished recapitulation, so the four buttons stay
    // closed until the run holds one.
    const bool recapDone = !m_busy && m_job && m_job->recapDone.has_value();
    m_zeTrace->setEnabled(recapDone);
    m_eppTrace->setEnabled(recapDone);
    m_zeEvidence->setEnabled(recapDone);
    m_eppEvidence->setEnabled(recapDone);
    m_newReturn->setEnabled(!m_busy);
    {
        // The checks are written by the worker in checkEvidence(). The lock is held for this block
        // only, because evidenceText() below takes the same one, and an ordinary mutex held twice
        // by a thread would block it.
        std::lock_guard lock(m_checkLock);
        m_zeEvidence->setText(m_zeCheck.label);
        m_eppEvidence->setText(m_eppCheck.label);
    }
    m_evidence->setText(evidenceText());
    // Without a chosen return there is nothing to compare with, so the button follows the list as
    // well as the busy state.
    m_compare->setEnabled(!m_busy && selectedReturnId().has_value());
    m_forecast->setEnabled(!m_busy);
    m_ppp->setEnabled(!m_busy);
    m_returns->setEnabled(!m_busy && !m_loadingReturns);
    m_close->setText(m_busy ? QStringLiteral("Prekini obradu") : QStringLiteral("Zatvori"));
    // The focus comes back last, when its widget is enabled again and can take it. m_keys is
    // emptied before restore() runs, so a refresh() caused by the focus change does not restore a
    // second time.
    if (!waiting && m_keys)
        std::exchange(m_keys, nullptr)->restore();
}

// Sees each event of the application while the dialog stands. All but Esc presses inside this
// dialog go on unchanged; a press it acts on is consumed, so no outer window handles the same key.
bool PdvWorkflowDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // Only keys of this dialog's window; the stop question answers its own keys.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isAncestorOf(widget) || m_stopDialogOpen)
        return QWidget::eventFilter(watched, event);
    // While a step runs Esc does what the close button does then: it asks. Nothing is lost by a
    // press made by mistake.
    if (m_busy) {
        QCoro::Task<void> asked = confirmStop();
        Q_UNUSED(asked);
    } else if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // Idle, Esc closes the dialog as "Zatvori" does; a held key does not run on into the page.
        emit closeRequested();
    }
    return true;
}

// Gives the run the steps work on and makes one when there is none, as on the first step or after
// a cancelled one. It is called inside worker actions, so building a run does not block the
// window.
std::shared_ptr<PdvWorkflowRuntime> PdvWorkflowDialog::ensure()
{
    if (!m_job)
        fresh();
    // A run the caller gave reports its phases here too.
    QPointer<PdvWorkflowDialog> self(this);
    m_job->setOnStatus([self](const QString& text) {
        if (self)
            self->progress(text);
    });
    return m_job;
}

// Makes a new run on the worker and puts it in place of m_job. The factory is called first, so an
// exception from it happens before any member changes.
void PdvWorkflowDialog::fresh()
{
    QPointer<PdvWorkflowDialog> self(this);
    // A failure here leaves the run the dialog holds as it was.
    std::shared_ptr<PdvWorkflowRuntime> made = m_config.createRuntime([self](const QString& text) {
        if (self)
            self->progress(text);
    });
    if (m_stopRequested) {
        // Made after the stop was confirmed: it never reaches the caller.
        made->dispose();
        // With m_job empty, the cancellation handler in run() finds nothing to dispose of after
        // the exception below.
        std::lock_guard lock(m_jobLock);
        m_job.reset();
        throw ZuvCancelled();
    }
    {
        // Taken also by confirmStop() on the dialog's thread, which needs a whole pointer while
        // the worker exchanges it.
        std::lock_guard lock(m_jobLock);
        m_job = made;
    }
    // run() gave its control to the previous run, if there was one, so the new one must get it
    // here to take part in pausing and cancelling.
    m_job->setControl(m_control);
    // The caller learns of the run on the application's thread. The call is addressed to qApp and
    // holds copies, so it is delivered even when the dialog has been closed by then.
    if (m_config.onRuntime) {
        auto hand = m_config.onRuntime;
        QMetaObject::invokeMethod(qApp, [hand, made] { hand(made); }, Qt::QueuedConnection);
    }
}

// Carries one step from start to end. action runs on the worker; onSuccess runs afterwards on the
// dialog's thread, and so does within, which may open windows and is waited for. The dialog stays
// busy through all three, so no second step starts meanwhile. After a failure neither onSuccess
// nor within is called.
QCoro::Task<void> PdvWorkflowDialog::run(Action action, std::function<void()> onSuccess,
                                         std::function<QCoro::Task<void>()> within)
{
    // A step asked for while another runs is dropped, not queued. Callers that must know whether
    // their work was done set a flag in onSuccess, as pdfStep() does.
    if (m_busy)
        co_return;
    // A stop confirmed for the last step must not end this one, so the flags in the dialog and in
    // the run are both cleared before the worker starts.
    m_stopRequested = false;
    if (m_job)
        m_job->setCancelRequested(false);
    // Each step has a control of its own, which lets confirmStop() see by comparing pointers
    // whether the step it paused is still the running one.
    m_control = std::make_shared<ZuvExecutionControl>();
    if (m_job)
        m_job->setControl(m_control);
    // Set before refresh(), which disables the buttons by it, and before the work is queued.
    m_busy = true;
    m_failureDetails.reset();
    m_progress.clear();
    m_stopwatch.restart();
    m_ticker.start();
    refresh();

    QPointer<PdvWorkflowDialog> self(this);
    QFuture<std::exception_ptr> step = onWorker(m_worker, [this, action] {
        action();
        // Every successful step files the recapitulation PDF again while the run holds one.
        if (m_job && m_job->recapPdf && !m_stopRequested && m_config.storeReport)
            m_config.storeReport(QStringLiteral("Rekapitulacija.pdf"), *m_job->recapPdf, *m_job);
    });
    co_await step;
    // The dialog may have gone during the wait, and then no member may be touched any more.
    if (!self)
        co_return;
    // onWorker() gives the exception as a value instead of throwing it, so it is thrown again here
    // to be sorted by type.
    const std::exception_ptr failure = step.result();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ZuvCancelled&) {
            if (m_job) {
                // The worker is idle now: the run's tables and folder go with it.
                m_job->dispose();
                // The next step then gets a new run from ensure(). Results held by the cancelled
                // one, the recapitulation PDF included, are no longer offered.
                m_job.reset();
            }
            m_status = QStringLiteral("Obrada je otkazana.");
        } catch (const PdvInputDownloadFailure& e) {
            m_failureDetails = e.details();
            m_status = e.message();
        } catch (const ZuvError& e) {
            // The run's own account of what failed is preferred. A disposed run is not asked, and
            // without an account the details are made from the exception.
            std::optional<QString> details = m_job && !m_job->isDisposed() ? m_job->executionFailureDetails() : std::nullopt;
            m_failureDetails = details ? *details : pdvSafeFailureDetails(failure);
            m_status = e.message();
        } catch (const AppError& e) {
            m_failureDetails = pdvSafeFailureDetails(failure);
            // This one message is replaced by a text that suits the dialog. The match is on the
            // exact wording, so if the wording changes at its source the user sees the source's
            // text instead.
            m_status = e.message() == QLatin1String("Lista ulaznih računa nije preuzeta. Najpre preuzmite listu sa SEF-a.")
                           ? QStringLiteral("Za ovaj pregled prvo preuzmite listu ulaznih računa sa SEF-a.")
                           : e.message();
        } catch (...) {
            // No message of ours: only the lines that are safe to show.
            m_failureDetails = pdvSafeFailureDetails(failure);
            m_status = *m_failureDetails;
        }
    } else {
        // onSuccess sets members such as m_status without a refresh() of its own, since the one at
        // the end shows them.
        if (onSuccess)
            onSuccess();
        if (within) {
            QCoro::Task<void> shown = within();
            co_await std::move(shown);
            if (!self)
                co_return;
        }
    }
    // The control is taken from the run before it is let go. It is also resumed, because the stop
    // question may still be open and have it paused when the step ends.
    if (m_job)
        m_job->setControl(nullptr);
    if (m_control)
        m_control->resume();
    m_control.reset();
    m_ticker.stop();
    // Cleared only after within has returned, and before refresh(), which enables the buttons by
    // it.
    m_busy = false;
    m_progress.clear();
    refresh();
}

// Asks whether to stop while the step is paused, then cancels or resumes it. The step can end on
// its own while the question is open, so the answer is applied only to the step that was running
// when the question was asked.
QCoro::Task<void> PdvWorkflowDialog::confirmStop()
{
    if (!m_busy || m_stopDialogOpen)
        co_return;
    // Set before the first wait, so a second Esc or click does not open a second question;
    // eventFilter() leaves keys alone while it is set.
    m_stopDialogOpen = true;
    // A copy of the pointer is kept, because run() resets m_control when the step ends.
    const std::shared_ptr<ZuvExecutionControl> paused = m_control;
    if (paused)
        paused->pause();
    QPointer<PdvWorkflowDialog> self(this);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setTitle(QStringLiteral("Prekid obrade?"));
            dialog->setKeyboardActions(true);
            // Esc does nothing in this question: it must be answered with one of the two buttons.
            dialog->setOnEscape([] {});
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answered);
    if (!self)
        co_return;
    if (answer.toBool() && paused && m_control == paused) {
        // fresh() reads this flag for a stop that comes while the run is still being made, when
        // there may be no run yet to carry the request.
        m_stopRequested = true;
        std::shared_ptr<PdvWorkflowRuntime> running;
        {
            std::lock_guard lock(m_jobLock);
            running = m_job;
        }
        if (running)
            running->setCancelRequested(true);
        // The run is told first and the paused control cancelled afterwards, so work that wakes up
        // already finds the request.
        paused->cancel();
        m_progress = QStringLiteral("Prekid obrade je zatražen…");
    } else if (paused) {
        // Reached on "Ne", and also when another step has taken over; a control left paused would
        // hold up the worker that waits on it.
        paused->resume();
    }
    m_stopDialogOpen = false;
    refresh();
}

// Asks what the recapitulation is to show. Gives the argument list for PdvWorkflowRuntime::recap,
// or nullopt when the user gives up.
QCoro::Task<std::optional<ZuvList>> PdvWorkflowDialog::recapOptions()
{
    // The choices as they stand, kept apart from the widgets, which go with the dialog.
    auto chosen = std::make_shared<std::vector<bool>>();
    for (const RecapOption& option : kRecapOptions)
        chosen->push_back(ZuvPreferences::value(QString::fromLatin1(option.key), option.fallback).toBool());
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [chosen](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("REKAPITULACIJA — opcije prikaza"));
        dialog->setKeyboardActions(true);
        // The options dialog keeps one width, 560, whatever its texts.
        dialog->setMaximumDialogWidth(560);
        dialog->setMinimumWidth(560);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (size_t i = 0; i < std::size(kRecapOptions); ++i) {
            auto* box = new QCheckBox(QString::fromUtf8(kRecapOptions[i].label), content);
            box->setChecked((*chosen)[i]);
            // The box writes straight into the shared vector, which is still there to be read when
            // the dialog and its boxes are gone.
            QObject::connect(box, &QCheckBox::toggled, box, [chosen, i](bool on) { (*chosen)[i] = on; });
            column->addWidget(box);
        }
        auto* remember = quietButton(QStringLiteral("Zapamti parametre"), content);
        column->addWidget(remember, 0, Qt::AlignLeft);
        QObject::connect(remember, &QPushButton::clicked, remember, [chosen] {
            for (size_t i = 0; i < chosen->size(); ++i)
                (void)ZuvPreferences::setValue(QString::fromLatin1(kRecapOptions[i].key), bool((*chosen)[i]));
        });
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answered);
    if (!answer.toBool())
        co_return std::nullopt;
    const std::vector<bool>& c = *chosen;
    // The argument has seven places; the four choices stand at 0, 2, 5 and 6 and the others are
    // always false. With the fallback values only the guidance is on, which gives false, false,
    // false, false, false, true, false.
    co_return ZuvList{ZuvValue(bool(c[0])), ZuvValue(false), ZuvValue(bool(c[1])), ZuvValue(false),
                      ZuvValue(false),      ZuvValue(bool(c[2])), ZuvValue(bool(c[3]))};
}

// Asks for the options, then makes the recapitulation on a new run, binds the chosen return and
// judges the records. The busy state is checked before the question, so that the user does not
// fill in options for a step that run() would refuse.
QCoro::Task<void> PdvWorkflowDialog::recapitulate()
{
    if (m_busy)
        co_return;
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<std::optional<ZuvList>> asked = recapOptions();
    const std::optional<ZuvList> options = co_await std::move(asked);
    if (!self || !options)
        co_return;
    const ZuvList values = *options;
    // The list is read here, on the dialog's thread, because the worker must not touch widgets.
    // The action gets the id as a copy.
    const std::optional<QString> chosen = selectedReturnId();
    // Shared between the worker's action, which fills it, and onSuccess, which reads it after the
    // action has ended.
    auto outcome = std::make_shared<QString>();
    QCoro::Task<void> step = run(
        [this, values, outcome, chosen] {
            // Every recapitulation works on a fresh run; the one it replaces goes once the new one
            // is there.
            std::shared_ptr<PdvWorkflowRuntime> previous;
            {
                // The old run is held here, since fresh() exchanges m_job. If making the new run
                // fails, the line that disposes of the old one is not reached.
                std::lock_guard lock(m_jobLock);
                previous = m_job;
            }
            fresh();
            if (previous && previous != m_job)
                previous->dispose();
            // The binding comes before recap(), so the recapitulation is made with the chosen
            // return known.
            bindSelected(*m_job, chosen);
            m_job->recap(values);
            *outcome = (*m_job->recapDone)->items[9].text();
            // A failure here ends the step as failed and its text becomes the status, but
            // recapDone is already set, so the analytics buttons still open.
            checkEvidence();
        },
        [this, outcome] {
            // The outcome is the item at index 9 of the finished recapitulation. Any text other
            // than READY counts as finished with findings.
            m_status = *outcome == QLatin1String("READY")
                           ? QStringLiteral("Obrada je završena. Predlozi su spremni za proveru.")
                           : QStringLiteral("Obrada je završena uz nalaze. Pregledajte REKAPITULACIJU.");
        });
    co_await std::move(step);
}

QCoro::Task<void> PdvWorkflowDialog::printRules()
{
    QCoro::Task<void> step = pdfStep(QStringLiteral("Pravila EPP i ZE"), [this] {
        const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
        const ZuvArray rules = job->files().load(QStringLiteral("/pdv/rules/PDV_REKS.VAR"));
        return job->report(QStringLiteral("PDV_RKRP.CMD"), {ZuvValue(rules), ZuvValue(), ZuvValue(true)});
    });
    co_await std::move(step);
}

// Makes a PDF as one step and shows it after the step is over. The viewer therefore does not keep
// the dialog busy.
QCoro::Task<void> PdvWorkflowDialog::pdfStep(QString title, std::function<QByteArray()> make)
{
    auto pdf = std::make_shared<QByteArray>();
    QPointer<PdvWorkflowDialog> self(this);
    // Stays false when the step failed, was cancelled or was refused because another one runs, and
    // then no viewer opens. It can be captured by reference, since this coroutine waits for run()
    // to end before leaving.
    bool made = false;
    QCoro::Task<void> step = run([pdf, make] { *pdf = make(); }, [&made] { made = true; });
    co_await std::move(step);
    if (self && made) {
        QCoro::Task<void> shown = showPdf(title, *pdf);
        co_await std::move(shown);
    }
}

// Files the PDF through storeReport, where the caller gives one and a run exists, and opens the
// viewer.
QCoro::Task<void> PdvWorkflowDialog::showPdf(QString title, QByteArray pdf)
{
    QString fileName = title;
    // Nine characters that Windows does not allow in file names become underscores, so a title
    // "A/B: C" is filed as "A_B_ C.pdf".
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        fileName.replace(c, u'_');
    fileName += QStringLiteral(".pdf");
    if (m_config.storeReport && m_job) {
        // A report that cannot be filed is still shown; the failure only goes to the status line.
        try {
            m_config.storeReport(fileName, pdf, *m_job);
        } catch (const AppError& e) {
            setStatus(e.message());
        }
    }
    ZuvPdfOpenOptions options;
    options.documentStyle = true;
    options.session = m_config.session;
    // The viewer's name differs from the filed one: only blanks are replaced, so "Predlog PPP PDV"
    // becomes "Predlog_PPP_PDV.pdf".
    QString viewerName = title;
    viewerName.replace(u' ', u'_');
    QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, viewerName + QStringLiteral(".pdf"), title, options);
    co_await std::move(shown);
}

// Fills the list of saved returns, picks one, prepares the run with it and then starts the action
// the caller asked for. It runs when the dialog opens and again after newPreliminaryReturn().
QCoro::Task<void> PdvWorkflowDialog::loadReturns()
{
    // Apart from m_busy, this flag keeps the list closed while it is being filled and until the
    // run is prepared.
    m_loadingReturns = true;
    refresh();
    QPointer<PdvWorkflowDialog> self(this);
    auto listing = std::make_shared<PdvReturnList>();
    QFuture<std::exception_ptr> listed = onWorker(m_worker, [this, listing] {
        if (m_config.listReturns)
            *listing = m_config.listReturns();
    });
    co_await listed;
    if (!self)
        co_return;
    // Without the list the run is not prepared here and no first action starts; the steps that
    // need a run make one through ensure(). The flag is cleared on this path too, or the list
    // would stay closed.
    if (const std::exception_ptr failure = listed.result()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            const auto* app = dynamic_cast<const AppError*>(&e);
            setStatus(QStringLiteral("Prijave nisu učitane: ") + (app ? app->message() : QString::fromUtf8(e.what())));
        }
        m_loadingReturns = false;
        refresh();
        co_return;
    }
    m_returns->clear();
    for (const QString& id : listing->ids)
        m_returns->addItem(QStringLiteral("Prijava ID ") + id, id);
    std::optional<QString> chosen;
    // The return named by the caller wins, but only if the service still lists it. With ids 12 and
    // 15 and selectedId 15 the second entry is chosen.
    if (m_config.selectedId && listing->ids.contains(*m_config.selectedId)) {
        chosen = m_config.selectedId;
    } else {
        // Otherwise the remembered choice is looked up. The service is part of the key, so the
        // scope can be completed only now that the list has told which service answered.
        ZuvJsonMap scope = m_config.preliminaryScope;
        scope.set(QStringLiteral("service"), ZuvJsonValue(listing->service));
        chosen = PdvPreliminaryBinding::restore(scope, listing->ids);
    }
    // Index -1 leaves nothing selected. A combo box picks its first entry by itself when filled,
    // which would look like a choice nobody made.
    m_returns->setCurrentIndex(chosen ? m_returns->findData(*chosen) : -1);
    // The run, prepared now; a stored result for unchanged books comes back with it.
    const std::optional<QString> bound = selectedReturnId();
    QCoro::Task<void> prepared = run([this, bound] { bindSelected(*ensure(), bound); },
                                     [this] {
                                         // Without a finished recapitulation the status is left
                                         // alone, so a message from bindSelected() that the return
                                         // could not be loaded stays visible.
                                         if (m_job && m_job->recapDone)
                                             m_status = QStringLiteral(
                                                 "Učitana je sačuvana REKAPITULACIJA za nepromenjene knjige i izvore.");
                                     });
    co_await std::move(prepared);
    if (!self)
        co_return;
    m_loadingReturns = false;
    refresh();
    // A user who stopped the preparation does not want the next action to start by itself.
    if (!m_stopRequested)
        startInitialAction();
}

std::optional<QString> PdvWorkflowDialog::selectedReturnId() const
{
    // Reads the id stored as the entry's data, not its caption. No entry, or one with an empty id,
    // counts as no choice.
    const QVariant id = m_returns->currentData();
    if (!id.isValid() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

// Ties the chosen return to the run, on the worker. A missing choice clears the binding, and so
// does a return that fails to load, so the run does not keep one from an earlier choice.
void PdvWorkflowDialog::bindSelected(PdvWorkflowRuntime& run, const std::optional<QString>& id)
{
    PdvWorkflowModels models(run);
    if (!id) {
        models.clearSelectedBinding();
        return;
    }
    try {
        const std::optional<PdvReturnBinding> chosen = m_config.loadReturn ? m_config.loadReturn(*id) : std::nullopt;
        if (chosen)
            models.bindSelected(*chosen);
    } catch (const ZuvCancelled&) {
        // A stop must end the step, so it may not be treated like a return that failed to load.
        throw;
    } catch (const std::exception& e) {
        // The step goes on without the return; its outcome says what became of it.
        models.clearSelectedBinding();
        // A result the run already holds may have been made with a return; once the binding has
        // failed it must not be offered as current.
        run.recapDone.reset();
        run.recapPdf.reset();
        const auto* app = dynamic_cast<const AppError*>(&e);
        const auto* legacy = dynamic_cast<const ZuvError*>(&e);
        // The text comes from the exception when it is one of the two types with a message of
        // their own, and otherwise from the lines fit to show.
        const QString text = QStringLiteral("Izabrana prijava nije spremna za kontrolu: ")
                             + (legacy ? legacy->message() : app ? app->message() : pdvSafeFailureDetails(std::current_exception()));
        QPointer<PdvWorkflowDialog> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, text] {
                if (self)
                    self->setStatus(text);
            },
            Qt::QueuedConnection);
    }
}

// Starts what the caller asked for on opening. It acts once in the dialog's life, although
// loadReturns() can run again later.
void PdvWorkflowDialog::startInitialAction()
{
    if (m_initialActionDone)
        return;
    m_initialActionDone = true;
    QPointer<PdvWorkflowDialog> self(this);
    // After the next frame, and only while the dialog stands: the review first, then the comparison.
    if (m_config.initialAction) {
        const QString action = *m_config.initialAction;
        QTimer::singleShot(0, this, [self, action] {
            if (!self || !self->isVisible())
                return;
            if (action == QLatin1String("LINK_COMPARE")) {
                QCoro::Task<void> started = self->linkCheck();
                Q_UNUSED(started);
            } else if (action == QLatin1String("INPUT_COMPARE")) {
                QCoro::Task<void> started = self->inputCompare();
                Q_UNUSED(started);
            } else if (action == QLatin1String("ZE_DETAIL") || action == QLatin1String("EPP_DETAIL")) {
                // The kind is the part before the underscore: "ZE_DETAIL" gives "ZE". An action
                // with a name not listed here starts nothing.
                QCoro::Task<void> started = self->proposalAnalytics(action.section(u'_', 0, 0));
                Q_UNUSED(started);
            }
        });
    }
    if (m_config.compareInitially && selectedReturnId())
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) {
                QCoro::Task<void> started = self->compareWithReturn();
                Q_UNUSED(started);
            }
        });
}

// Shows a text for four seconds and then puts the former status back, unless another status has
// taken its place meanwhile.
void PdvWorkflowDialog::showTransient(const QString& text)
{
    const QString before = m_status;
    setStatus(text);
    QPointer<PdvWorkflowDialog> self(this);
    QTimer::singleShot(4000, this, [self, text, before] {
        if (self && self->m_status == text)
            self->setStatus(before);
    });
}

namespace {

// The columns of the PDF made by linkCheck(). The keys are the field names of the rows; the
// explanation gets 520 because it holds sentences, the others 120.
std::vector<PdvExportColumn> linkColumns()
{
    std::vector<PdvExportColumn> columns;
    const std::pair<const char*, const char*> keys[] = {{"BOOK", "Knjiga"},  {"DOCUMENT", "Dokument"}, {"JOURNAL", "Nalog"},
                                                        {"ROW", "Rbr"},      {"STATE", "Status"},      {"SOURCE", "SEF izvor"},
                                                        {"REASON", "Objašnjenje"}};
    for (const auto& [key, title] : keys) {
        PdvExportColumn c;
        c.key = QString::fromLatin1(key);
        c.title = QString::fromUtf8(title);
        c.width = c.key == QLatin1String("REASON") ? 520 : 120;
        columns.push_back(c);
    }
    return columns;
}

// Titles of the ten trace columns, used by both the table and the PDF. Their order is that of the
// record fields C0 to C9, so entry 5, "O20", heads field C5.
const char* const kTraceTitles[] = {"Pozicija", "Dokument", "Nalog", "Knjiga", "Prilog 1", "O20", "P20", "O10", "P10", "Pravilo"};

// True for columns 5 to 8, O20 to P10. The table and the PDF both ask here which columns to align
// and format as money.
bool traceAmount(int column)
{
    return column >= 5 && column <= 8;
}

std::vector<PdvExportColumn> traceColumns()
{
    std::vector<PdvExportColumn> columns;
    for (int i = 0; i < 10; ++i) {
        PdvExportColumn c;
        c.key = QStringLiteral("C%1").arg(i);
        c.title = QString::fromLatin1(kTraceTitles[i]);
        c.width = i == 1 ? 200 : 130;
        c.numeric = traceAmount(i);
        if (c.numeric)
            c.format = [](const ZuvValue& v) -> std::optional<QString> {
                // A value that is no number gets no money format.
                if (!v.isNumber())
                    return std::nullopt;
                return salesDisplayMoney(v.number().toString());
            };
        columns.push_back(c);
    }
    return columns;
}

// The title is built in one place, because the filed report, the PDF's heading and the viewer must
// agree on it.
QString viewerTitle(const QString& kind)
{
    return kind + QStringLiteral(" analitika predloga");
}

// The options of the input-invoice comparison, by position from 1 (0 is unused): 1 the status
// (1 approved, 2 others, 3 all), 9 the tolerance as typed, the others switches.
struct InputOption
{
    int position;
    const char* label;
};
// Positions 1 and 9 have their own widgets. Position 16 has no widget at all: it passes through
// with its remembered or default value.
const InputOption kInputOptions[] = {
    {2, "UR — ulazni računi sa pravom na odbitak"},
    {3, "Fiskalni računi (oznaka $F)"},
    {4, "U0 — bez prava na odbitak"},
    {5, "DA — dati avansi"},
    {6, "IO — interni obračun"},
    {7, "UV — uvoz"},
    {8, "Prikaži samo razlike"},
    {10, "Spoji dokumente sa istim brojem"},
    {11, "Spajanje samo za isti POPDV stav"},
    {12, "Ne razlikuj velika i mala slova"},
    {13, "Sortiraj prema PIB-u"},
    {14, "Odobrenja sa SEF-a tretiraj kao minus"},
    {15, "Konačni računi sa avansom — poredi samo osnovicu"},
    {17, "Odobrenja — poredi samo osnovice"},
    {18, "Avansi — poredi samo osnovice"},
    {19, "Računi — poredi samo osnovice i bez prepoznatog avansa"},
    {20, "Prikaži i osnovica + PDV veće od iznosa računa"},
    {21, "Storna računa i avansa — poredi samo osnovice"},
    {22, "IO smanjenja — poredi samo osnovice"},
    {23, "Prikaži tabelu razlika prema ID PDV"},
};

// The 23 defaults by index, which is the position less one: 3 at index 0 is the status for all, 0
// at index 8 the tolerance. UR at position 2, for example, is index 1 and on.
QJsonArray inputDefaults()
{
    return QJsonArray{3,     true, false, true, true, false, true,  false, 0,    true, false, false,
                      false, true, false, true, false, false, false, false, true, true,  true};
}

const QString kInputOptionsKey = QStringLiteral("pdv.input.comparison.options");

// What the user chooses for one comparison. Only options can be remembered; the tax number and the
// partner's name start empty each time, and empty means no restriction.
struct InputChoices
{
    QJsonArray options;
    QString pib;
    QString name;
};

} // namespace

QCoro::Task<void> PdvWorkflowDialog::linkCheck()
{
    QCoro::Task<void> step = pdfStep(QStringLiteral("Kontrola SEF veza"), [this] {
        const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
        return pdvPdf(QStringLiteral("Kontrola SEF veza"), linkColumns(), PdvWorkflowModels(*job).linkCheck(), {});
    });
    co_await std::move(step);
}

// Loads the rows behind a proposal on the worker, files them as a PDF there and then shows them as
// a table. The rows are shared, so the table uses the very rows the filed PDF was made from.
QCoro::Task<void> PdvWorkflowDialog::proposalAnalytics(QString kind)
{
    auto rows = std::make_shared<std::vector<ZuvRecord>>();
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<void> step = run(
        [this, rows, kind] {
            const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
            *rows = PdvWorkflowModels(*job).proposalMembers(kind);
            const QByteArray pdf = pdvPdf(viewerTitle(kind), traceColumns(), *rows, {});
            if (m_config.storeReport)
                m_config.storeReport(viewerTitle(kind) + QStringLiteral(".pdf"), pdf, *job);
        },
        {}, [self, kind, rows]() -> QCoro::Task<void> {
            // The step lasts while the table is shown: nothing else starts meanwhile.
            if (self) {
                QCoro::Task<void> shown = self->showTrace(kind, rows);
                co_await std::move(shown);
            }
        });
    co_await std::move(step);
}

// Shows the rows in a window of their own and returns when it is closed. proposalAnalytics() waits
// for this inside its step.
QCoro::Task<void> PdvWorkflowDialog::showTrace(QString kind, std::shared_ptr<std::vector<ZuvRecord>> rows)
{
    ZuvResizableDialogConfig frame;
    frame.session = m_config.session;
    // The kind is part of the id, so the ZE and EPP windows keep their size and place apart.
    frame.geometryId = QStringLiteral("pdv-trace-") + kind;
    frame.initialSize = QSizeF(1250, 700);
    frame.minimumSize = QSizeF(320, 240);
    QPointer<PdvWorkflowDialog> self(this);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [frame, kind, rows, self](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [kind, rows, self, guard](QWidget* parent) {
                auto* content = new QWidget(parent);
                content->setObjectName(QStringLiteral("pdv_workflow_trace"));
                auto* column = new QVBoxLayout(content);
                auto* heading = new QLabel(kind + QStringLiteral(" — analitika predloga"), content);
                QFont bold = heading->font();
                bold.setBold(true);
                heading->setFont(bold);
                column->addWidget(heading);
                auto* table = new ZuvTable(content);
                ZuvTableConfig config;
                for (int i = 0; i < 10; ++i) {
                    ZuvTableColumn c;
                    c.key = QStringLiteral("C%1").arg(i);
                    c.title = QString::fromLatin1(kTraceTitles[i]);
                    c.width = i == 1 ? 200 : 130;
                    c.numeric = traceAmount(i);
                    if (c.numeric) {
                        c.align = Qt::AlignRight | Qt::AlignVCenter;
                        c.format = [](const QVariant& v) -> std::optional<QString> { return salesDisplayMoney(v); };
                    }
                    config.columns.append(c);
                }
                QList<ZuvTableRow> shown;
                for (const ZuvRecord& row : *rows) {
                    ZuvTableRow r;
                    for (int i = 0; i < 10; ++i) {
                        const ZuvValue* v = row->find(QStringLiteral("C%1").arg(i));
                        // A missing or nil field shows as an empty cell. Numbers go in as plain
                        // text and are turned into money by the column's format; other kinds of
                        // value use their display text.
                        const QString text = !v || v->isNil() ? QString()
                                             : v->isNumber()  ? v->number().toString()
                                             : v->isText()    ? v->text()
                                                              : zuvDisplayText(*v);
                        r.insert(QStringLiteral("C%1").arg(i), text);
                    }
                    shown.append(r);
                }
                ZuvTableParams params;
                params.editable = false;
                table->build(shown, config, params);
                column->addWidget(table, 1);
                auto* buttons = new QHBoxLayout;
                auto* pdf = new QPushButton(QStringLiteral("PDF"), content);
                auto* close = new QPushButton(QStringLiteral("Zatvori"), content);
                pdf->setAutoDefault(true);
                close->setAutoDefault(true);
                buttons->addWidget(pdf);
                buttons->addStretch(1);
                buttons->addWidget(close);
                column->addLayout(buttons);
                QObject::connect(pdf, &QPushButton::clicked, content, [self, kind, rows] {
                    // The handler lives as long as the window's content, which is not tied to the
                    // dialog by anything but this pointer.
                    if (!self)
                        return;
                    QCoro::Task<void> shown = self->showPdf(viewerTitle(kind), pdvPdf(viewerTitle(kind), traceColumns(), *rows, {}));
                    Q_UNUSED(shown);
                });
                // finish() ends the wait on zuvDialogResult() below and with it the step.
                QObject::connect(close, &QPushButton::clicked, content, [guard] {
                    if (guard)
                        guard->finish(true);
                });
                table->setFocus();
                return content;
            });
        },
        ZuvDialogOptions{false, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await std::move(closed);
}

// Reads an amount as the user types it, with a decimal comma or point. "1234,50" gives 1234.50,
// while "1.234,50" becomes "1.234.50" and is refused, as thousands separators are not taken. Empty
// or other unreadable text gives nullopt, not zero.
std::optional<ZuvNumber> pdvTurnoverAmount(const QString& typed)
{
    QString text = typed.trimmed();
    text.replace(u',', u'.');
    // A sign, digits with or without a fraction, and an exponent are allowed, so "5.", ".5" and
    // "1e3" pass. The anchors make the whole text count, which keeps "12 din" out.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    // Text of the right shape can still be refused by the number type; that is an unreadable
    // amount as well and not a failure of the dialog.
    try {
        return ZuvNumber::parse(text);
    } catch (const ZuvNumberError&) {
        return std::nullopt;
    }
}

// Asks for the options of a forecast or a comparison. The turnover is asked for and checked only
// when ppp is true; otherwise it stays at the default ZuvNumber.
QCoro::Task<std::optional<PdvForecastOptions>> PdvWorkflowDialog::forecastOptions(bool ppp)
{
    struct Chosen
    {
        bool exclude = false;
        bool details = true;
        // Unlike the two switches the amount has no preference, so each question starts at 0
        // again.
        QString amount = QStringLiteral("0");
    };
    auto chosen = std::make_shared<Chosen>();
    chosen->exclude = ZuvPreferences::value(QStringLiteral("pdv.forecast.exclude"), false).toBool();
    chosen->details = ZuvPreferences::value(QStringLiteral("pdv.forecast.details"), true).toBool();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [chosen, ppp](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(ppp ? QStringLiteral("Predlog PPP PDV") : QStringLiteral("Parametri predloga i poređenja"));
        dialog->setKeyboardActions(true);
        // The options dialog keeps one width, 560, whatever its texts.
        dialog->setMaximumDialogWidth(560);
        dialog->setMinimumWidth(560);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* exclude = new QCheckBox(QStringLiteral("Zanemari potvrđena nedostajuća dokumenta"), content);
        exclude->setChecked(chosen->exclude);
        QObject::connect(exclude, &QCheckBox::toggled, exclude, [chosen](bool on) { chosen->exclude = on; });
        column->addWidget(exclude);
        auto* details = new QCheckBox(QStringLiteral("Prikaži dokumentnu analizu"), content);
        details->setChecked(chosen->details);
        QObject::connect(details, &QCheckBox::toggled, details, [chosen](bool on) { chosen->details = on; });
        column->addWidget(details);
        if (ppp) {
            auto* label = new QLabel(QStringLiteral("Ukupan promet iz Priloga 2 (za 9.5); 0 ako ga nema"), content);
            auto* amount = new QLineEdit(chosen->amount, content);
            amount->setObjectName(QStringLiteral("pdv_forecast_turnover"));
            amount->setAlignment(Qt::AlignRight);
            label->setBuddy(amount);
            QObject::connect(amount, &QLineEdit::textChanged, amount, [chosen](const QString& t) { chosen->amount = t; });
            column->addWidget(label);
            column->addWidget(amount);
        }
        auto* remember = quietButton(QStringLiteral("Zapamti parametre"), content);
        column->addWidget(remember, 0, Qt::AlignLeft);
        QObject::connect(remember, &QPushButton::clicked, remember, [chosen] {
            (void)ZuvPreferences::setValue(QStringLiteral("pdv.forecast.exclude"), chosen->exclude);
            (void)ZuvPreferences::setValue(QStringLiteral("pdv.forecast.details"), chosen->details);
        });
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answered);
    if (!self || !answer.toBool())
        co_return std::nullopt;
    PdvForecastOptions options{chosen->exclude, chosen->details, ZuvNumber()};
    if (ppp) {
        const std::optional<ZuvNumber> amount = pdvTurnoverAmount(chosen->amount);
        // The options dialog is already closed here, so the user is told in the status line and
        // has to start the step again.
        if (!amount) {
            showTransient(QStringLiteral("Unesite ispravan iznos prometa."));
            co_return std::nullopt;
        }
        options.appendix2Turnover = *amount;
    }
    co_return options;
}

// Makes the proposal of Prilog 1 or, with ppp, of the PPP PDV from the books. Without a chosen
// return it still works, as a return is loaded only on demand.
QCoro::Task<void> PdvWorkflowDialog::forecast(bool ppp)
{
    if (m_busy)
        co_return;
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<std::optional<PdvForecastOptions>> asked = forecastOptions(ppp);
    const std::optional<PdvForecastOptions> options = co_await std::move(asked);
    if (!self || !options)
        co_return;
    const PdvForecastOptions chosen = *options;
    const std::optional<QString> id = selectedReturnId();
    const QString title = ppp ? QStringLiteral("Predlog PPP PDV") : QStringLiteral("Predlog Priloga 1");
    QCoro::Task<void> step = pdfStep(title, [this, chosen, id, ppp] {
        const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
        PdvWorkflowModels models(*job);
        // The chosen return, loaded and bound, only when its missing documents are left out.
        auto selected = [this, id, &models]() -> std::optional<PdvSelectedRows> {
            if (!id || !m_config.loadReturn)
                return std::nullopt;
            const std::optional<PdvReturnBinding> chosenReturn = m_config.loadReturn(*id);
            if (!chosenReturn)
                return std::nullopt;
            return models.selectedRows(*chosenReturn);
        };
        const PdvLocalForecast local = models.forecast(chosen.ignoreConfirmedMissing, selected);
        return models.forecastPdf(local, chosen.appendix2Turnover, chosen.showDocumentAnalysis, ppp);
    });
    co_await std::move(step);
}

// Asks for the 23 options and two filters of the input-invoice comparison, then makes the
// comparison as a PDF.
QCoro::Task<void> PdvWorkflowDialog::inputCompare()
{
    if (m_busy)
        co_return;
    auto choices = std::make_shared<InputChoices>();
    const QJsonDocument remembered =
        QJsonDocument::fromJson(ZuvPreferences::value(kInputOptionsKey).toString().toUtf8());
    // The remembered text is used only when it is an array of exactly 23 entries, since the code
    // below reads it by fixed index. Nothing remembered, broken JSON or another length gives the
    // defaults.
    choices->options = remembered.isArray() && remembered.array().size() == 23 ? remembered.array() : inputDefaults();
    // The status always starts at "Svi".
    choices->options[0] = 3;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [choices](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Poređenje ulaznih računa sa ZUV-om"));
        dialog->setKeyboardActions(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* statusLabel = new QLabel(QStringLiteral("Status računa"), content);
        auto* status = new QComboBox(content);
        status->setObjectName(QStringLiteral("pdv_tpp_status"));
        status->addItem(QStringLiteral("Odobreni"), 1);
        status->addItem(QStringLiteral("Ostali"), 2);
        status->addItem(QStringLiteral("Svi"), 3);
        status->setCurrentIndex(2);
        statusLabel->setBuddy(status);
        // Connected after the index has been set, so filling the box does not write to the
        // choices. The entry's data is stored, not its row: "Odobreni" is row 0 but value 1.
        QObject::connect(status, &QComboBox::currentIndexChanged, status, [choices, status](int) {
            const QVariant v = status->currentData();
            choices->options[0] = v.isValid() ? v.toInt() : 3;
        });
        column->addWidget(statusLabel);
        column->addWidget(status);
        // The two text fields are alike but for the member they write, which is passed as a
        // pointer to member.
        for (const auto& [label, target] : {std::pair{"Samo za PIB (prazno — svi)", &InputChoices::pib},
                                            std::pair{"Naziv partnera (prazno — svi)", &InputChoices::name}}) {
            auto* caption = new QLabel(QString::fromUtf8(label), content);
            auto* field = new QLineEdit(content);
            caption->setBuddy(field);
            QObject::connect(field, &QLineEdit::textChanged, field,
                             [choices, target = target](const QString& t) { (*choices).*target = t; });
            column->addWidget(caption);
            column->addWidget(field);
        }
        for (const InputOption& option : kInputOptions) {
            auto* box = new QCheckBox(QString::fromUtf8(option.label), content);
            // Positions count from 1 and the array from 0: position 23 is entry 22.
            const int at = option.position - 1;
            box->setChecked(choices->options[at].toBool());
            QObject::connect(box, &QCheckBox::toggled, box, [choices, at](bool on) { choices->options[at] = on; });
            column->addWidget(box);
        }
        auto* toleranceLabel = new QLabel(QStringLiteral("Tolerancija razlike u iznosima"), content);
        const QJsonValue tolerance = choices->options[8];
        auto* toleranceField =
            new QLineEdit(tolerance.isString() ? tolerance.toString() : QString::number(tolerance.toDouble()), content);
        toleranceField->setObjectName(QStringLiteral("pdv_tpp_tolerance"));
        toleranceField->setAlignment(Qt::AlignRight);
        toleranceLabel->setBuddy(toleranceField);
        // From here on the tolerance is held as typed text, so what is remembered and what is
        // compared is exactly what the field shows. An unreadable entry is noticed only when the
        // step starts.
        choices->options[8] = toleranceField->text();
        QObject::connect(toleranceField, &QLineEdit::textChanged, toleranceField,
                         [choices](const QString& t) { choices->options[8] = t; });
        column->addWidget(toleranceLabel);
        column->addWidget(toleranceField);
        // 650 by 540 where the window has room; in a narrower one as wide as it leaves (the
        // surface's 40 on each side and the dialog's own 24), the choices scrolling within.
        constexpr ZuvDialogSizeRule kChoicesRule{.widthMargin = 128, .maxWidth = 650, .maxHeight = 540};
        QScrollArea* scroll = zuvCappedScrollingContent(content, kChoicesRule, QSizeF(650, 540), true);
        scroll->setObjectName(QStringLiteral("pdv_tpp_choices"));
        dialog->setContent(scroll);
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        QPushButton* remember = dialog->addAction(QStringLiteral("Zapamti parametre"));
        QObject::connect(remember, &QPushButton::clicked, remember, [choices] {
            (void)ZuvPreferences::setValue(kInputOptionsKey, QString::fromUtf8(QJsonDocument(choices->options).toJson(
                                                                   QJsonDocument::Compact)));
        });
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<QVariant> answered = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answered);
    if (!self || !answer.toBool())
        co_return;
    const InputChoices chosen = *choices;
    QCoro::Task<void> step = pdfStep(QStringLiteral("Poređenje ulaznih računa sa ZUV-om"), [this, chosen] {
        ZuvList options;
        // Turns the choices into the run's argument list, keeping their order: entry 0 becomes a
        // number from 1 to 3, entry 8 the tolerance, and the rest logical values.
        for (qsizetype i = 0; i < chosen.options.size(); ++i) {
            const QJsonValue v = chosen.options[i];
            if (i == 0) {
                options.push_back(ZuvValue(ZuvNumber::fromInt(v.toInt(3))));
            } else if (i == 8) {
                // A decimal comma is accepted, so "1,5" is read as 1.5. Empty text is parsed as
                // well and is not taken for zero here.
                QString tolerance = (v.isString() ? v.toString() : QString::number(v.toDouble())).trimmed();
                tolerance.replace(u',', u'.');
                try {
                    options.push_back(ZuvValue(ZuvNumber::parse(tolerance)));
                } catch (const ZuvNumberError& e) {
                    // Thrown again as ZuvError, so that run() shows the number's own message
                    // through the branch for such failures.
                    throw ZuvError(e.message());
                }
            } else {
                options.push_back(ZuvValue(v.toBool()));
            }
        }
        const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
        return job->inputComparison(options, chosen.name, chosen.pib);
    });
    co_await std::move(step);
}

// Compares the proposal with the chosen saved return and shows the result as a PDF. It also serves
// as the caller's first action, which is why it checks the choice itself and does not rely on the
// button being disabled.
QCoro::Task<void> PdvWorkflowDialog::compareWithReturn()
{
    if (m_busy)
        co_return;
    const std::optional<QString> id = selectedReturnId();
    if (!id) {
        setStatus(QStringLiteral("Nema sačuvane prijave za izabrani period."));
        co_return;
    }
    QPointer<PdvWorkflowDialog> self(this);
    QCoro::Task<std::optional<PdvForecastOptions>> asked = forecastOptions(false);
    const std::optional<PdvForecastOptions> options = co_await std::move(asked);
    if (!self || !options)
        co_return;
    const PdvForecastOptions chosen = *options;
    QCoro::Task<void> step = pdfStep(QStringLiteral("Poređenje sa SEF prijavom ID ") + *id, [this, chosen, id] {
        const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
        // The return is loaded again for each comparison, so the comparison does not depend on
        // what an earlier step bound.
        const std::optional<PdvReturnBinding> selected = m_config.loadReturn ? m_config.loadReturn(*id) : std::nullopt;
        if (!selected)
            throw ZuvError(QStringLiteral("Izaberite prijavu."));
        PdvWorkflowModels models(*job);
        const auto [rows, title] = models.compare(*selected, chosen.showDocumentAnalysis, chosen.ignoreConfirmedMissing);
        return models.comparePdf(rows, title);
    });
    co_await std::move(step);
}

QString PdvWorkflowDialog::evidenceText() const
{
    // The worker may be storing a check at this moment, so both messages are read under the lock.
    std::lock_guard lock(m_checkLock);
    return QStringLiteral("Zbirna: ") + m_zeCheck.message + QStringLiteral("\nEPP: ") + m_eppCheck.message;
}

namespace {

// The part that the requests of this dialog have in common: both ends of the period as ISO dates,
// such as 2026-07-01.
ZuvJsonMap periodBody(const QDate& from, const QDate& to)
{
    ZuvJsonMap body;
    body.set(QStringLiteral("date_from"), ZuvJsonValue(from.toString(Qt::ISODate)));
    body.set(QStringLiteral("date_to"), ZuvJsonValue(to.toString(Qt::ISODate)));
    return body;
}

// The value of the row's first key equal to the name, letter case aside.
const ZuvJsonValue* firstKey(const ZuvJsonMap& row, const char* name)
{
    // Entries are looked through in their own order, so if a row held both "status" and "Status"
    // the earlier one would count. Gives null when there is none.
    for (const ZuvJsonMapEntry& e : row.entries())
        if (e.key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &e.value;
    return nullptr;
}

// Reads the state array by position: code, button label, ready, record id, message. evidence()
// decides by the code and refresh() shows the label.
PdvEvidenceCheck evidenceCheckOf(const ZuvArray& state)
{
    PdvEvidenceCheck check;
    // An array that is too short gives nil for the places it lacks. Ready is then false, so a
    // record form is not opened from half a state.
    const auto at = [&](size_t i) { return i < state->items.size() ? state->items[i] : ZuvValue(); };
    check.code = zuvDisplayText(at(0)).trimmed();
    check.label = zuvDisplayText(at(1));
    check.ready = at(2).isLogical() && at(2).logical();
    check.id = zuvDisplayText(at(3)).trimmed();
    check.message = zuvDisplayText(at(4));
    return check;
}

} // namespace

// Fetches the period's ZE and EPP records and has the run judge them against its proposals. It
// runs on the worker, and it leaves the checks as they are when no recapitulation is done or no
// client is given.
void PdvWorkflowDialog::checkEvidence()
{
    const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
    if (!job->recapDone || !m_config.api)
        return;
    for (const QString& kind : {QStringLiteral("ZE"), QStringLiteral("EPP")}) {
        progress(QStringLiteral("Provera važeće ") + kind + QStringLiteral(" evidencije…"));
        ZuvJsonMap body = periodBody(m_config.from, m_config.to);
        body.set(QStringLiteral("kind"), ZuvJsonValue(kind));
        // Asks for current data, not what was stored earlier, because the result decides whether a
        // record is new or changes one.
        body.set(QStringLiteral("refresh"), ZuvJsonValue(true));
        const ZuvJsonMap reply = m_config.api->request(QStringLiteral("sef-list"), body);
        ZuvJsonList records;
        if (const ZuvJsonValue* rows = reply.find(QStringLiteral("rows")); rows && rows->isList())
            for (const ZuvJsonValue& row : rows->list()) {
                ZuvJsonMap record = row.isMap() ? row.map() : ZuvJsonMap();
                const QString id = pdvRecordId(kind, record);
                // The status can stand under either of two names; the second is tried when the
                // first is absent or null.
                const ZuvJsonValue* status = firstKey(record, "Status");
                if (!status || status->isNull())
                    status = firstKey(record, "VatRecordingStatus");
                const QString state = pdvSefStatus(status, kind);
                // Only valid records and drafts are fetched in full, with one request each. The
                // others go on with what the list says about them.
                if (state == QStringLiteral("Važeća") || state == QLatin1String("Nacrt")) {
                    ZuvJsonMap detail = periodBody(m_config.from, m_config.to);
                    detail.set(QStringLiteral("kind"), ZuvJsonValue(kind));
                    detail.set(QStringLiteral("id"), ZuvJsonValue(id));
                    detail.set(QStringLiteral("part"), ZuvJsonValue(QStringLiteral("record")));
                    detail.set(QStringLiteral("refresh"), ZuvJsonValue(true));
                    const ZuvJsonMap answer = m_config.api->request(QStringLiteral("sef-detail"), detail);
                    // An answer for another record would be judged in place of this one, so the
                    // whole step is stopped instead.
                    if (pdvJsonText(answer, "id") != id)
                        throw AppError(QStringLiteral("Primljen je drugi ID ") + kind + QStringLiteral(" evidencije."));
                    const ZuvJsonValue* document = answer.find(QStringLiteral("document"));
                    record = document && document->isMap() ? document->map() : ZuvJsonMap();
                }
                records.push_back(ZuvJsonValue(record));
            }
        const PdvEvidenceCheck check = evidenceCheckOf(PdvWorkflowModels(*job).evidenceState(kind, records));
        {
            // Each kind is stored as soon as it is judged. If the EPP requests then fail, the new
            // ZE result stays and the EPP one is that of the previous check.
            std::lock_guard lock(m_checkLock);
            (kind == u"ZE" ? m_zeCheck : m_eppCheck) = check;
        }
        QPointer<PdvWorkflowDialog> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->refresh();
            },
            Qt::QueuedConnection);
    }
}

// Opens the form for a new record or for a change of the saved one, filled from the proposal. The
// state is judged right before the form opens and once more after it closes.
QCoro::Task<void> PdvWorkflowDialog::evidence(QString kind)
{
    if (m_busy || !m_config.api || !m_config.appSession)
        co_return;
    QPointer<PdvWorkflowDialog> self(this);
    auto chosen = std::make_shared<PdvEvidenceCheck>();
    auto proposal = std::make_shared<ZuvJsonMap>();
    QCoro::Task<void> step = run(
        [this, kind, chosen, proposal] {
            // The buttons may show a state that is no longer true, for instance after a record was
            // sent elsewhere, so the decision is made on a new check.
            checkEvidence();
            {
                std::lock_guard lock(m_checkLock);
                *chosen = kind == u"ZE" ? m_zeCheck : m_eppCheck;
            }
            // The check's message becomes the status, since it says why there is nothing to open.
            if (!chosen->ready)
                throw AppError(chosen->message);
            const ZuvJsonValue document = zuvParseJson(PdvWorkflowModels(*ensure()).proposalDocument(kind));
            *proposal = document.isMap() ? document.map() : ZuvJsonMap();
        },
        {},
        [this, self, kind, chosen, proposal]() -> QCoro::Task<void> {
            const ZuvJsonMap period = periodBody(m_config.from, m_config.to);
            std::exception_ptr failed;
            try {
                // The code chooses the form, and only a change needs the id of the existing
                // record. Any other code opens nothing and goes straight to the new check.
                if (chosen->code == u"NEW") {
                    QCoro::Task<void> opened = openPdvNewRecord(this, m_config.api, *m_config.appSession, kind, period, *proposal);
                    co_await std::move(opened);
                } else if (chosen->code == u"CHANGE") {
                    QCoro::Task<void> opened =
                        openPdvEvidenceUpdate(this, m_config.api, *m_config.appSession, kind, chosen->id, period, *proposal);
                    co_await std::move(opened);
                }
            } catch (...) {
                // Kept for later, because the dialog may have gone while the form was open and
                // must be checked before its members are set.
                failed = std::current_exception();
            }
            if (!self)
                co_return;
            if (failed) {
                // The form could not open (its template or the saved record): the step ends with it.
                m_failureDetails = pdvSafeFailureDetails(failed);
                m_status = pdvFailureText(failed);
                co_return;
            }
            // What was sent is judged again: the buttons then say what is left to do.
            QFuture<std::exception_ptr> again = onWorker(m_worker, [this] { checkEvidence(); });
            co_await again;
            if (!self)
                co_return;
            if (const std::exception_ptr failure = again.result()) {
                // run() does not see this failure, as it happens after the step's own action, so
                // the status and details are set here.
                m_failureDetails = pdvSafeFailureDetails(failure);
                m_status = pdvFailureText(failure);
            }
        });
    co_await std::move(step);
}

// Opens the form for a new preliminary return and then loads the list again, also when the form
// failed to open.
QCoro::Task<void> PdvWorkflowDialog::newPreliminaryReturn()
{
    if (m_busy || !m_config.api || !m_config.appSession)
        co_return;
    QPointer<PdvWorkflowDialog> self(this);
    // There is nothing to do on the worker: the empty action only makes the dialog busy while the
    // form is open.
    QCoro::Task<void> step = run([] {}, {}, [this, self]() -> QCoro::Task<void> {
        std::exception_ptr failed;
        try {
            QCoro::Task<void> opened = openPdvNewRecord(this, m_config.api, *m_config.appSession, QStringLiteral("PPP"),
                                                        periodBody(m_config.from, m_config.to));
            co_await std::move(opened);
        } catch (...) {
            failed = std::current_exception();
        }
        if (!self)
            co_return;
        if (failed) {
            m_failureDetails = pdvSafeFailureDetails(failed);
            m_status = pdvFailureText(failed);
        }
        // The new return joins the list; within this step the run's preparation is not repeated,
        // nor the first action.
        QCoro::Task<void> listed = loadReturns();
        co_await std::move(listed);
    });
    co_await std::move(step);
}

// Loads one saved return with its analytics. Each answer is checked to be about the requested id,
// period and service, because both parts are later used as one return. Any mismatch throws
// AppError, and no partly filled return is given out.
PdvSelectedReturn PdvSelectedReturn::load(const PdvApi& api, const QString& id, QDate from, QDate to)
{
    const ZuvJsonMap period = periodBody(from, to);
    ZuvJsonMap body;
    body.set(QStringLiteral("kind"), ZuvJsonValue(QStringLiteral("PPP")));
    body.set(QStringLiteral("id"), ZuvJsonValue(id));
    body.set(QStringLiteral("part"), ZuvJsonValue(QStringLiteral("record")));
    for (const ZuvJsonMapEntry& e : period.entries())
        body.set(e.key, e.value);
    const ZuvJsonMap record = api.request(QStringLiteral("sef-detail"), body);
    const ZuvJsonValue* document = record.find(QStringLiteral("document"));
    if (pdvJsonText(record, "id") != id)
        throw AppError(QStringLiteral("Odgovor ne pripada izabranoj prijavi."));
    PdvSelectedReturn chosen;
    chosen.id = id;
    chosen.service = pdvJsonText(record, "service");
    chosen.document = document && document->isMap() ? document->map() : ZuvJsonMap();
    // Gives a date of the document as its first ten characters, so "2026-07-01T00:00:00" becomes
    // "2026-07-01". It reads chosen.document, which must be set before the first call. An absent,
    // null, short or impossible date is refused.
    const auto date = [&](const char* name) -> QString {
        const std::optional<ZuvJsonValue> value = pdvSavedValue(chosen.document, {QString::fromLatin1(name)});
        const QString text = !value || value->isNull() ? QString() : value->isText() ? value->text() : QString::fromUtf8(zuvCompactJson(*value));
        if (text.size() <= 9 || !QDate::fromString(text.left(10), Qt::ISODate).isValid())
            throw AppError(QStringLiteral("Prijava nema ispravan poreski period."));
        return text.left(10);
    };
    const QString start = date("VatPeriodStart");
    const QString end = date("VatPeriodEnd");
    // Both sides are ISO text of the same form, so comparing the strings compares the days.
    if (start != from.toString(Qt::ISODate) || end != to.toString(Qt::ISODate))
        throw AppError(QStringLiteral("Prijava pripada drugom periodu."));
    // The same request is used again with only the part exchanged, so id and period are sure to be
    // those of the record above.
    body.set(QStringLiteral("part"), ZuvJsonValue(QStringLiteral("analytics")));
    const ZuvJsonMap analytics = api.request(QStringLiteral("sef-detail"), body);
    // The service is compared too, since the same id could exist on another one.
    if (pdvJsonText(analytics, "id") != id || pdvJsonText(analytics, "service") != chosen.service)
        throw AppError(QStringLiteral("Analitika pripada drugoj prijavi ili servisu."));
    const ZuvJsonValue* file = analytics.find(QStringLiteral("document"));
    const ZuvJsonValue* content = file && file->isMap() ? file->map().find(QStringLiteral("content")) : nullptr;
    // The file's content has to be text, as it is decoded from base64 below. Without it the return
    // is refused, not compared without analytics.
    if (!content || !content->isText())
        throw AppError(QStringLiteral("Nedostaje kompletna analitika prijave."));
    chosen.analytics = PdvPositionAnalytics::decode(id, QByteArray::fromBase64(content->text().toLatin1()));
    return chosen;
}

PdvReturnBinding PdvSelectedReturn::binding() const
{
    return pdvReturnBinding(id, service, document, analytics);
}

// Opens the dialog in a resizable window and returns when that window is closed.
QCoro::Task<void> showPdvWorkflow(QWidget* context, PdvWorkflowDialogConfig config)
{
    ZuvResizableDialogConfig frame;
    frame.session = config.session;
    frame.geometryId = QStringLiteral("pdv-rekapitulacija");
    frame.initialSize = QSizeF(800, 720);
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    frame.edgeResize = false;
    // Below its full height the column scrolls instead of pressing its rows together.
    frame.scrollContent = true;
    // The session is read above, before the configuration is moved from. The builder holds it
    // through a shared pointer and gives the dialog its own copy.
    const auto shared = std::make_shared<PdvWorkflowDialogConfig>(std::move(config));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, shared](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [shared, guard](QWidget* parent) {
                auto* dialog = new PdvWorkflowDialog(*shared, parent);
                // The dialog does not know the window around it; it only asks to be closed, and
                // the window is finished here if it still stands.
                QObject::connect(dialog, &PdvWorkflowDialog::closeRequested, dialog, [guard] {
                    if (guard)
                        guard->finish(true);
                });
                return dialog;
            });
        },
        ZuvDialogOptions{false, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await std::move(closed);
}

// Lists the ids of the period's preliminary returns in the order of the answer, together with the
// service that gave them, which loadReturns() needs for the remembered choice.
PdvReturnList pdvPreliminaryReturns(const PdvApi& api, QDate from, QDate to)
{
    ZuvJsonMap body;
    body.set(QStringLiteral("kind"), ZuvJsonValue(QStringLiteral("PPP")));
    body.set(QStringLiteral("date_from"), ZuvJsonValue(from.toString(Qt::ISODate)));
    body.set(QStringLiteral("date_to"), ZuvJsonValue(to.toString(Qt::ISODate)));
    // Stored data is enough for filling a list, unlike in checkEvidence(), which asks for a
    // refresh.
    body.set(QStringLiteral("refresh"), ZuvJsonValue(false));
    const ZuvJsonMap reply = api.request(QStringLiteral("sef-list"), body);
    PdvReturnList list;
    // A reply without a service or without rows is not a failure: it gives an empty name or an
    // empty list. Rows that are no objects are passed over.
    if (const ZuvJsonValue* service = reply.find(QStringLiteral("service")); service && service->isText())
        list.service = service->text();
    if (const ZuvJsonValue* rows = reply.find(QStringLiteral("rows")); rows && rows->isList())
        for (const ZuvJsonValue& row : rows->list())
            if (row.isMap())
                list.ids.append(pdvRecordId(QStringLiteral("PPP"), row.map()));
    return list;
}

} // namespace zuv

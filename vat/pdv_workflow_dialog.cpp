#include "vat/pdv_workflow_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_execution_control.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "vat/pdv_page_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/pdv_api.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_saved_arrays.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    return b;
}

// The action on the dialog's worker; its failure, if any, comes back as the result.
QFuture<std::exception_ptr> onWorker(QThreadPool& pool, std::function<void()> action)
{
    return pdvOnWorker(pool, std::move(action));
}

struct RecapOption
{
    const char* label;
    const char* key;
    bool fallback;
};
const RecapOption kRecapOptions[] = {
    {"Potpuna analitika svih stavki", "pdv.recap.analytic", false},
    {"Provera po dokumentima", "pdv.recap.documents", false},
    {"Smernice: neusaglašeni dokumenti i šta uraditi", "pdv.recap.guidance", true},
    {"Detalji zajedničke kontrole i analitika ZE/EPP", "pdv.recap.details", false},
};

} // namespace

PdvWorkflowDialog::PdvWorkflowDialog(PdvWorkflowDialogConfig config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_job(m_config.existingRuntime)
{
    // One worker thread that stays: a run's engine is always used from the same thread.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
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
    m_details = button(QStringLiteral("Detalji greške"), this);
    column->addWidget(m_details);
    connect(m_details, &QPushButton::clicked, this, [this] {
        if (!m_failureDetails)
            return;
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
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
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
    connect(m_recap, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = recapitulate();
        Q_UNUSED(started);
    });
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (m_busy || !m_job || !m_job->recapPdf)
            return;
        QCoro::Task<void> shown = showPdf(QStringLiteral("Rekapitulacija"), *m_job->recapPdf);
        Q_UNUSED(shown);
    });

    m_evidence = new QLabel(QStringLiteral("Zbirna: Provera nije izvršena.\nEPP: Provera nije izvršena."), this);
    column->addWidget(m_evidence);
    auto* returnsLabel = new QLabel(QStringLiteral("Sačuvana SEF prijava za poređenje"), this);
    column->addWidget(returnsLabel);
    m_returns = new QComboBox(this);
    m_returns->setObjectName(QStringLiteral("pdv_workflow_returns"));
    returnsLabel->setBuddy(m_returns);
    column->addWidget(m_returns);
    m_rules = button(QStringLiteral("Pravila EPP i ZE"), this);
    column->addWidget(m_rules, 0, Qt::AlignLeft);
    connect(m_rules, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> started = printRules();
        Q_UNUSED(started);
    });
    column->addStretch(1);

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = button(QStringLiteral("Zatvori"), this);
    closeRow->addWidget(m_close);
    column->addLayout(closeRow);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_busy) {
            QCoro::Task<void> asked = confirmStop();
            Q_UNUSED(asked);
        } else {
            emit closeRequested();
        }
    });

    qApp->installEventFilter(this);
    if (m_job && m_job->recapDone)
        m_status = QStringLiteral("Završena obrada REKAPITULACIJE.");
    refresh();
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<void> loading = loadReturns();
        Q_UNUSED(loading);
    });
}

PdvWorkflowDialog::~PdvWorkflowDialog()
{
    qApp->removeEventFilter(this);
    if (m_control)
        m_control->cancel();
    if (m_busy && m_job)
        m_job->setCancelRequested(true);
    m_ticker.stop();
    // The step still running ends at its next check point; its run belongs to the caller.
    m_worker.waitForDone();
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
            if (self && self->m_busy) {
                self->m_progress = text;
                self->refresh();
            }
        },
        Qt::QueuedConnection);
}

void PdvWorkflowDialog::refresh()
{
    m_statusLabel->setText(m_status);
    m_details->setVisible(m_failureDetails.has_value());
    m_bar->setVisible(m_busy);
    m_progressLabel->setVisible(m_busy);
    if (m_busy)
        m_progressLabel->setText(m_progress + QStringLiteral(" · ") + QString::number(m_stopwatch.elapsed() / 1000)
                                 + QStringLiteral(" s"));
    m_recap->setEnabled(!m_busy);
    m_rules->setEnabled(!m_busy);
    m_pdf->setEnabled(!m_busy && m_job && m_job->recapPdf.has_value());
    m_returns->setEnabled(!m_busy && !m_loadingReturns);
    m_close->setText(m_busy ? QStringLiteral("Prekini obradu") : QStringLiteral("Zatvori"));
}

bool PdvWorkflowDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // Only keys of this dialog's window; the stop question answers its own keys.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isAncestorOf(widget) || m_stopDialogOpen)
        return QWidget::eventFilter(watched, event);
    if (m_busy) {
        QCoro::Task<void> asked = confirmStop();
        Q_UNUSED(asked);
    }
    // Idle, Esc does nothing: the dialog closes through "Zatvori".
    return true;
}

std::shared_ptr<PdvWorkflowRuntime> PdvWorkflowDialog::ensure()
{
    if (!m_job) {
        QPointer<PdvWorkflowDialog> self(this);
        std::shared_ptr<PdvWorkflowRuntime> made =
            m_config.createRuntime([self](const QString& text) {
                if (self)
                    self->progress(text);
            });
        if (m_stopRequested) {
            made->dispose();
            throw ZuvCancelled();
        }
        {
            std::lock_guard lock(m_jobLock);
            m_job = made;
        }
        m_job->setControl(m_control);
        if (m_config.onRuntime) {
            auto hand = m_config.onRuntime;
            QMetaObject::invokeMethod(qApp, [hand, made] { hand(made); }, Qt::QueuedConnection);
        }
    }
    return m_job;
}

QCoro::Task<void> PdvWorkflowDialog::run(Action action, std::function<void()> onSuccess)
{
    if (m_busy)
        co_return;
    m_stopRequested = false;
    if (m_job)
        m_job->setCancelRequested(false);
    m_control = std::make_shared<ZuvExecutionControl>();
    if (m_job)
        m_job->setControl(m_control);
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
    if (!self)
        co_return;
    const std::exception_ptr failure = step.result();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ZuvCancelled&) {
            if (m_job) {
                // The worker is idle now: the run's tables and folder go with it.
                m_job->dispose();
                m_job.reset();
            }
            m_status = QStringLiteral("Obrada je otkazana.");
        } catch (const PdvInputDownloadFailure& e) {
            m_failureDetails = e.details();
            m_status = e.message();
        } catch (const ZuvError& e) {
            std::optional<QString> details = m_job && !m_job->isDisposed() ? m_job->executionFailureDetails() : std::nullopt;
            m_failureDetails = details ? *details : pdvSafeFailureDetails(failure);
            m_status = e.message();
        } catch (const AppError& e) {
            m_failureDetails = pdvSafeFailureDetails(failure);
            m_status = e.message() == QLatin1String("Lista ulaznih računa nije preuzeta. Najpre preuzmite listu sa SEF-a.")
                           ? QStringLiteral("Za ovaj pregled prvo preuzmite listu ulaznih računa sa SEF-a.")
                           : e.message();
        } catch (...) {
            // No message of ours: only the lines that are safe to show.
            m_failureDetails = pdvSafeFailureDetails(failure);
            m_status = *m_failureDetails;
        }
    } else if (onSuccess) {
        onSuccess();
    }
    if (m_job)
        m_job->setControl(nullptr);
    if (m_control)
        m_control->resume();
    m_control.reset();
    m_ticker.stop();
    m_busy = false;
    m_progress.clear();
    refresh();
}

QCoro::Task<void> PdvWorkflowDialog::confirmStop()
{
    if (!m_busy || m_stopDialogOpen)
        co_return;
    m_stopDialogOpen = true;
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
        m_stopRequested = true;
        std::shared_ptr<PdvWorkflowRuntime> running;
        {
            std::lock_guard lock(m_jobLock);
            running = m_job;
        }
        if (running)
            running->setCancelRequested(true);
        paused->cancel();
        m_progress = QStringLiteral("Prekid obrade je zatražen…");
    } else if (paused) {
        paused->resume();
    }
    m_stopDialogOpen = false;
    refresh();
}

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
        dialog->setMaximumDialogWidth(560);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (size_t i = 0; i < std::size(kRecapOptions); ++i) {
            auto* box = new QCheckBox(QString::fromUtf8(kRecapOptions[i].label), content);
            box->setChecked((*chosen)[i]);
            QObject::connect(box, &QCheckBox::toggled, box, [chosen, i](bool on) { (*chosen)[i] = on; });
            column->addWidget(box);
        }
        auto* remember = new QPushButton(QStringLiteral("Zapamti parametre"), content);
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
    co_return ZuvList{ZuvValue(bool(c[0])), ZuvValue(false), ZuvValue(bool(c[1])), ZuvValue(false),
                      ZuvValue(false),      ZuvValue(bool(c[2])), ZuvValue(bool(c[3]))};
}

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
    auto outcome = std::make_shared<QString>();
    QCoro::Task<void> step = run(
        [this, values, outcome] {
            // Every recapitulation works on a fresh run.
            std::shared_ptr<PdvWorkflowRuntime> previous;
            {
                std::lock_guard lock(m_jobLock);
                previous = std::move(m_job);
            }
            ensure();
            if (previous && previous != m_job)
                previous->dispose();
            m_job->recap(values);
            *outcome = (*m_job->recapDone)->items[9].text();
        },
        [this, outcome] {
            m_status = *outcome == QLatin1String("READY")
                           ? QStringLiteral("Obrada je završena. Predlozi su spremni za proveru.")
                           : QStringLiteral("Obrada je završena uz nalaze. Pregledajte REKAPITULACIJU.");
        });
    co_await std::move(step);
}

QCoro::Task<void> PdvWorkflowDialog::printRules()
{
    auto pdf = std::make_shared<QByteArray>();
    QPointer<PdvWorkflowDialog> self(this);
    bool printed = false;
    QCoro::Task<void> step = run(
        [this, pdf] {
            const std::shared_ptr<PdvWorkflowRuntime> job = ensure();
            const ZuvArray rules = job->files().load(QStringLiteral("/pdv/rules/PDV_REKS.VAR"));
            *pdf = job->report(QStringLiteral("PDV_RKRP.CMD"), {ZuvValue(rules), ZuvValue(), ZuvValue(true)});
        },
        [&printed] { printed = true; });
    co_await std::move(step);
    if (self && printed) {
        QCoro::Task<void> shown = showPdf(QStringLiteral("Pravila EPP i ZE"), *pdf);
        co_await std::move(shown);
    }
}

QCoro::Task<void> PdvWorkflowDialog::showPdf(QString title, QByteArray pdf)
{
    QString fileName = title;
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        fileName.replace(c, u'_');
    fileName += QStringLiteral(".pdf");
    if (m_config.storeReport && m_job) {
        try {
            m_config.storeReport(fileName, pdf, *m_job);
        } catch (const AppError& e) {
            setStatus(e.message());
        }
    }
    ZuvPdfOpenOptions options;
    options.documentStyle = true;
    options.session = m_config.session;
    QString viewerName = title;
    viewerName.replace(u' ', u'_');
    QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, viewerName + QStringLiteral(".pdf"), title, options);
    co_await std::move(shown);
}

QCoro::Task<void> PdvWorkflowDialog::loadReturns()
{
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
    if (m_config.selectedId && listing->ids.contains(*m_config.selectedId)) {
        chosen = m_config.selectedId;
    } else {
        ZuvJsonMap scope = m_config.preliminaryScope;
        scope.set(QStringLiteral("service"), ZuvJsonValue(listing->service));
        chosen = PdvPreliminaryBinding::restore(scope, listing->ids);
    }
    m_returns->setCurrentIndex(chosen ? m_returns->findData(*chosen) : -1);
    // The run, prepared now; a stored result for unchanged books comes back with it.
    QCoro::Task<void> prepared = run([this] { ensure(); },
                                     [this] {
                                         if (m_job && m_job->recapDone)
                                             m_status = QStringLiteral(
                                                 "Učitana je sačuvana REKAPITULACIJA za nepromenjene knjige i izvore.");
                                     });
    co_await std::move(prepared);
    if (!self)
        co_return;
    m_loadingReturns = false;
    refresh();
}

QCoro::Task<void> showPdvWorkflow(QWidget* context, PdvWorkflowDialogConfig config)
{
    ZuvResizableDialogConfig frame;
    frame.session = config.session;
    frame.geometryId = QStringLiteral("pdv-rekapitulacija");
    frame.initialSize = QSizeF(800, 720);
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    frame.edgeResize = false;
    const auto shared = std::make_shared<PdvWorkflowDialogConfig>(std::move(config));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, shared](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [shared, guard](QWidget* parent) {
                auto* dialog = new PdvWorkflowDialog(*shared, parent);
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

PdvReturnList pdvPreliminaryReturns(const PdvApi& api, QDate from, QDate to)
{
    ZuvJsonMap body;
    body.set(QStringLiteral("kind"), ZuvJsonValue(QStringLiteral("PPP")));
    body.set(QStringLiteral("date_from"), ZuvJsonValue(from.toString(Qt::ISODate)));
    body.set(QStringLiteral("date_to"), ZuvJsonValue(to.toString(Qt::ISODate)));
    body.set(QStringLiteral("refresh"), ZuvJsonValue(false));
    const ZuvJsonMap reply = api.request(QStringLiteral("sef-list"), body);
    PdvReturnList list;
    if (const ZuvJsonValue* service = reply.find(QStringLiteral("service")); service && service->isText())
        list.service = service->text();
    if (const ZuvJsonValue* rows = reply.find(QStringLiteral("rows")); rows && rows->isList())
        for (const ZuvJsonValue& row : rows->list())
            if (row.isMap())
                list.ids.append(pdvRecordId(QStringLiteral("PPP"), row.map()));
    return list;
}

} // namespace zuv

/*
 * Runs the electronic-document program of one goods document, either by handing a prepared request
 * to the reports menu (application "e") or by driving a job on the work server from a small
 * dialog. In the dialog, run() starts the job, then loops: read the state, answer the prompt it
 * shows, read again, until the job ends, fails or is cancelled. The service is only polled, so
 * each step is a POST that carries the same scope plus its own keys. The coroutines can outlive
 * the widget, which is why a QPointer is tested after an await before members are used. Cancelling
 * is a shared flag: cancel() sets it and the loop in run() acts on it and closes the dialog.
 */
#include "reports/screens/zuv_cmd_document_runner.h"

#include "app/server/cmd_document_client.h"
#include "app/session/zuv_device_config.h"
#include "erac/zuv_invoice_generation.h"
#include "erac/zuv_invoice_payload.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "reports/screens/zuv_report_questions.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace zuv {

namespace rq = report_question;

namespace {

// Pause between two state reads while the job shows neither a prompt nor an end.
constexpr auto kStatePoll = std::chrono::milliseconds(500);
// While a CMD dialog waits for the job after an event, and while the job still shows the prompt
// it was just given the answer to.
constexpr auto kFollowPoll = std::chrono::milliseconds(150);

const QString kStart = QStringLiteral("start");
const QString kStateOp = QStringLiteral("state");
const QString kAnswerOp = QStringLiteral("answer");

// A "report_generate" prompt drawn from the local program folder of the settings file in force,
// away from the UI thread.
QCoro::Task<QJsonObject> drawLocally(AppSession session, QJsonObject prompt)
{
    // The settings path is read here, before the work moves to another thread; the worker lambda
    // then holds its own copies of the drawing data and the prompt.
    const ZuvCmdReportSession drawing{zuvIniFile(ZuvDeviceConfig::activeIniPath()), session.firmId(), session.userId, {}, {}};
    // Drawing a report reads the program folder and renders every page: not on the UI thread.
    QFuture<QJsonObject> drawn = QtConcurrent::run([drawing, prompt] { return generateZuvCmdReport(drawing, prompt); });
    co_return co_await drawn;
}

// What the live CMD dialog reads of a job: the service's state with its prompt as the question.
QVariantMap statusOf(const QJsonObject& state)
{
    // Reshapes a state so that its "prompt" entry ends up under rq::kQuestion. For example
    // {"state": "question", "prompt": {"id": "dialog-1", "type": "cmd_dialog"}} keeps its state
    // and gets a question map with that id and type, plus the kind.
    QVariantMap status = state.toVariantMap();
    QVariantMap prompt = state.value(QStringLiteral("prompt")).toObject().toVariantMap();
    if (prompt.value(rq::kType).toString() == rq::kCmdDialog)
        prompt.insert(rq::kKind, rq::kCmdDialog);
    status.remove(QStringLiteral("prompt"));
    // A state without a prompt gets an invalid QVariant here, not an empty map, so that "no
    // question" can be told from a question.
    status.insert(rq::kQuestion, prompt.isEmpty() ? QVariant() : QVariant(prompt));
    return status;
}

// Cancelling is no operation of its own: these keys are laid over an ordinary state request.
QJsonObject cancelKeys()
{
    return {{QStringLiteral("cancel"), true}};
}

} // namespace

QVariantMap ZuvCmdDocument::toMap() const
{
    // The values pass through as the screen holds them, blanks included, because they identify the
    // document both in the reports request and in the job scope.
    return {{QStringLiteral("vrsta"), vrsta}, {QStringLiteral("sifoj"), sifoj}, {QStringLiteral("broj"), broj}};
}

std::optional<ZuvReportRequest> zuvLocalElectronicRequest(const QString& application, const ZuvCmdDocument& document)
{
    // The comparison is exact, so "E" gets no local request and would go on to the runner.
    if (application != QLatin1String("e"))
        return std::nullopt;
    ZuvReportRequest request;
    request.title = QStringLiteral("eRačun");
    request.query = {{QStringLiteral("vrsta"), document.vrsta}, {QStringLiteral("sifoj"), document.sifoj},
                     {QStringLiteral("broj"), document.broj}};
    request.menuPath = report::kDocumentMenu;
    request.jobsPath = report::kDocumentJobs;
    request.reportEntry = QStringLiteral("ERAC_DOK.CMD");
    request.startsWithChoice = false;
    return request;
}

QUrl zuvCmdDocumentEndpoint(const QString& base, const QString& operation)
{
    return server::CmdDocumentClient::endpoint(base, operation);
}

// ---------------------------------------------------------------- the runner dialog

ZuvCmdRunner::ZuvCmdRunner(AppSession session, QString workServerUrl, QString application, ZuvCmdDocument document,
                           QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_workServerUrl(std::move(workServerUrl))
    , m_application(std::move(application))
    , m_document(std::move(document))
    , m_abort(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("zuvCmdRunner"));
    setProperty("zuvDialogCard", true);
    setAutoFillBackground(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    m_title = new QLabel(title(), this);
    m_title->setObjectName(QStringLiteral("zuvCmdRunnerTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    layout->addWidget(m_title);

    auto* working = new QHBoxLayout;
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busy->setIndicatorSize(10);
    m_busy->setFixedWidth(120);
    m_busy->start();
    m_working = new QLabel(QStringLiteral("Obrada u toku…"), this);
    working->addWidget(m_busy);
    working->addWidget(m_working, 1);
    layout->addLayout(working);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("zuvCmdRunnerMessage"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("zuvCmdRunnerButton"));
    m_button->setDefault(true);
    m_button->setAutoDefault(true);
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    // One button serves both phases: it cancels while the run goes on and closes once it has
    // finished. QCoro starts a coroutine at once and lets it continue after its Task object is
    // gone, so the local variable need not be kept.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_finished)
            close();
        else
            auto cancelling = cancel();
    });
    // Focus given to the runner lands on the button, so Return works without a click.
    setFocusProxy(m_button);
    refresh();
}

// The flag sits behind a shared pointer that goes along with each post, so it can outlive the
// widget that sets it here.
ZuvCmdRunner::~ZuvCmdRunner()
{
    // The dialog's requests end with it.
    m_abort->store(true);
}

QString ZuvCmdRunner::title() const
{
    // Every letter other than "e" gets the second title. Through showZuvCmdDocument an "e" does
    // not get this far, since it goes to the reports menu.
    return m_application == QLatin1String("e") ? QStringLiteral("eRačun") : QStringLiteral("eOtpremnica");
}

QJsonObject ZuvCmdRunner::scope() const
{
    QJsonObject scope{{"firm_id", m_session.firmId()},
                      {"pos_god", m_session.posGod},
                      {"application", m_application},
                      {"document", QJsonObject::fromVariantMap(m_document.toMap())}};
    // The start request goes out without a job; once run() has stored the id, each later request
    // names it.
    if (!m_job.isEmpty())
        scope.insert(QStringLiteral("job"), m_job);
    return scope;
}

bool ZuvCmdRunner::isOpen() const
{
    // Inside a dialog surface the surface decides, because the widget may still exist after the
    // surface has finished. This is a different question from whether the QPointer is still set,
    // and the coroutines check both.
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
    return surface ? !surface->isFinished() : isVisible();
}

void ZuvCmdRunner::close()
{
    // Finishing the surface is what lets showZuvCmdDocument complete. Without a surface the widget
    // is merely hidden, which isOpen() then reports as closed.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish();
    else
        hide();
}

void ZuvCmdRunner::refresh()
{
    // The failure view depends on the message alone, while the button depends on the finished and
    // cancelling flags, so callers set all of them before calling refresh().
    const bool failed = !m_message.isEmpty();
    m_busy->setRunning(!failed);
    m_working->setVisible(!failed);
    m_messageLabel->setVisible(failed);
    m_messageLabel->setText(m_message);
    m_button->setText(m_finished ? QStringLiteral("Zatvori")
                                 : (m_cancelling ? QStringLiteral("Prekidanje…") : QStringLiteral("Prekini")));
    // Disabled only between the click on "Prekini" and the end of the run. A finished run enables
    // it again even if it was being cancelled, so a failure can still be closed.
    m_button->setEnabled(m_finished || !m_cancelling);
    // A button that was disabled has lost the focus in Qt; taking it back lets Return close the
    // dialog.
    if (m_finished)
        m_button->setFocus();
}

void ZuvCmdRunner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once, but a second run would start a second job.
    if (m_started)
        return;
    m_started = true;
    // After the frame: the dialog gives the focus to its content first.
    QTimer::singleShot(0, this, [this] {
        m_button->setFocus(Qt::OtherFocusReason);
        auto running = run();
    });
}

void ZuvCmdRunner::keyPressEvent(QKeyEvent* event)
{
    // The key is accepted in both cases, so no parent widget sees it and closes a running dialog.
    // Auto-repeat is ignored: a key held down from before the end must not close a failure nobody
    // has read.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Only a finished run closes by Esc; a running one is stopped with "Prekini".
        if (m_finished && !event->isAutoRepeat())
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<QJsonObject> ZuvCmdRunner::request(QString operation, QJsonObject own)
{
    QJsonObject body = scope();
    // Keys of the operation win over scope keys of the same name.
    for (auto it = own.begin(); it != own.end(); ++it)
        body.insert(it.key(), it.value());
    QFuture<server::HttpResponse> sending
        = server::CmdDocumentClient(m_workServerUrl, m_session.bearerToken()).post(operation, body, m_abort);
    // Nothing of the runner is touched after this await, so the reply can still be handled when
    // the widget is gone; callers check their own QPointer.
    const server::HttpResponse reply = co_await sending;
    QJsonParseError parse{};
    const QJsonDocument json = QJsonDocument::fromJson(reply.body, &parse);
    if (reply.status == 200) {
        if (parse.error != QJsonParseError::NoError || !json.isObject())
            throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
        co_return json.object();
    }
    // The service's own text is preferred. A 403 with a "detail" shows that detail, while a 500
    // without one shows "CMD HTTP 500".
    const QString detail = json.isObject() ? json.object().value(QStringLiteral("detail")).toString() : QString();
    throw AppError(detail.isEmpty() ? QStringLiteral("CMD HTTP ") + QString::number(reply.status) : detail);
}

QCoro::Task<void> ZuvCmdRunner::answer(QString promptId, QJsonValue value)
{
    // Recorded before the request goes out, so that a state which still shows this prompt is
    // recognised as answered. No member is used after the await.
    m_answered = promptId;
    const QJsonObject own{{QStringLiteral("question"), promptId}, {QStringLiteral("answer"), value}};
    co_await request(kAnswerOp, own);
}

QCoro::Task<void> ZuvCmdRunner::cancel()
{
    if (m_cancelling)
        co_return;
    QPointer<ZuvCmdRunner> self(this);
    // Set before the first await, because run() and the live dialog's fetch read it. The dialog is
    // not closed here but by run() when it next checks the flag.
    m_cancelling = true;
    refresh();
    // The start request has not returned a job yet, so there is nothing to name. run() sends the
    // cancel as soon as it has the id.
    if (m_job.isEmpty())
        co_return;
    try {
        auto requestTask = request(kStateOp, cancelKeys());
        co_await requestTask;
    } catch (const std::exception&) {
        // The run is left either way; the service forgets a run nobody follows.
    }
}

// A legacy CMD dialog of the job: every event goes to the job at once and the dialog follows the
// job to its next prompt of the same window. True when the loop goes on, false when the user
// closed the dialog (the job is then cancelled).
QCoro::Task<bool> ZuvCmdRunner::showCmdDialog(QJsonObject prompt)
{
    QPointer<ZuvCmdRunner> self(this);
    // A state left from an earlier dialog must not be taken for one that this dialog has seen.
    m_lastFetched.reset();
    const ZuvCmdSendEvent send = [self](QString id, QVariantMap event) -> QCoro::Task<void> {
        if (self) {
            auto answerTask = self->answer(id, QJsonObject::fromVariantMap(event));
            co_await answerTask;
        }
    };
    const ZuvCmdFetchStatus fetch = [self]() -> QCoro::Task<QVariantMap> {
        // A closed or cancelled runner reports "cancelled" without asking the service, which ends
        // the live dialog's following of the job.
        if (!self || !self->isOpen() || self->m_cancelling)
            co_return QVariantMap{{rq::kState, QStringLiteral("cancelled")}};
        const QJsonObject state = co_await self->request(kStateOp);
        if (self)
            self->m_lastFetched = state;
        co_return statusOf(state);
    };
    // The prompt is wrapped into a state of one key so that the first question has the same shape
    // as those that fetch returns later.
    QVariantMap question = statusOf(QJsonObject{{"prompt", prompt}}).value(rq::kQuestion).toMap();
    QVariantMap closing = co_await showZuvLiveCmdDialog(this, question, send, fetch, kFollowPoll);
    // The pointer is tested first, since isOpen() already needs a living runner.
    if (!self || !isOpen())
        co_return false;
    if (closing.value(rq::kHandled).toBool()) {
        // The job went elsewhere: the state that showed it is the loop's next one.
        if (m_lastFetched && !m_cancelling)
            m_pending = m_lastFetched;
        m_lastFetched.reset();
        co_return true;
    }
    if (closing.value(rq::kCancel).toBool()) {
        co_await cancel();
        co_return false;
    }
    // The id is taken out of the map, so what remains is the answer itself and the id travels as
    // its "question".
    const QString shownId = closing.take(rq::kQuestionId).toString();
    auto answerTask = answer(shownId, QJsonObject::fromVariantMap(closing));
    co_await answerTask;
    co_return true;
}

QCoro::Task<void> ZuvCmdRunner::run()
{
    QPointer<ZuvCmdRunner> self(this);
    std::optional<QString> failure;
    try {
        const QJsonObject started = co_await request(kStart);
        if (!self)
            co_return;
        m_job = started.value(QStringLiteral("job")).toString();
        // "Prekini" was pressed while the start was under way. cancel() had no job to name then,
        // so the request is made here.
        if (m_cancelling) {
            auto requestTask = request(kStateOp, cancelKeys());
            co_await requestTask;
            if (self && isOpen()) {
                m_finished = true;
                close();
            }
            co_return;
        }
        while (isOpen() && !m_cancelling) {
            QJsonObject state;
            // A state the live dialog has already read is used once instead of a new read, which
            // could show something else by now.
            if (m_pending) {
                state = *m_pending;
                m_pending.reset();
            } else {
                state = co_await request(kStateOp);
                if (!self)
                    co_return;
            }
            // The user may have closed or cancelled while the read was under way; its prompt is
            // then left unanswered.
            if (!isOpen() || m_cancelling)
                break;
            m_lastState = state.value(QStringLiteral("state")).toString();
            // Thrown to the handler below, so a failed job takes the same way to the screen as a
            // failed request.
            if (m_lastState == u"error")
                throw AppError(state.value(QStringLiteral("error")).toString());
            if (m_lastState == u"done" || m_lastState == u"cancelled")
                break;
            if (m_lastState != u"question") {
                co_await QCoro::sleepFor(kStatePoll);
                if (!self)
                    co_return;
                continue;
            }
            const QJsonObject prompt = state.value(QStringLiteral("prompt")).toObject();
            const QString promptId = prompt.value(QStringLiteral("id")).toString();
            if (!zuvIsNewQuestion(prompt.toVariantMap(), m_answered)) {
                // The job has not taken the answer yet.
                co_await QCoro::sleepFor(kFollowPoll);
                if (!self)
                    co_return;
                continue;
            }
            const QString type = prompt.value(QStringLiteral("type")).toString();
            if (type == u"report_generate") {
                QCoro::Task<QJsonObject> drawing = drawLocally(m_session, prompt);
                const QJsonObject drawn = co_await drawing;
                if (!self)
                    co_return;
                // Drawing can take long, and a report finished after a cancel is not sent.
                if (!isOpen() || m_cancelling)
                    break;
                co_await answer(promptId, drawn);
            } else if (type == u"invoice_generate") {
                // A prompt that is no preparation request at all is not answered: the run fails.
                QJsonObject generated;
                try {
                    generated = ZuvInvoiceGeneration::handle(prompt);
                } catch (const ZuvInvoiceFormatError& error) {
                    throw AppError(QStringLiteral("XML nije pripremljen: ") + error.message());
                }
                co_await answer(promptId, generated);
                // A refusal by the generator is an answer too: the job receives it first, and only
                // then does the run fail with the same text for the user.
                if (generated.value(QStringLiteral("ok")).toBool() != true)
                    throw AppError(generated.value(QStringLiteral("error")).toString());
            } else if (type == rq::kCmdDialog) {
                const bool goOn = co_await showCmdDialog(prompt);
                if (!self)
                    co_return;
                // Leaving the loop leads to the close below, unless the dialog is closed already.
                if (!goOn)
                    break;
            } else {
                auto showZuvCmdPromptTask = showZuvCmdPrompt(this, prompt.toVariantMap(), m_session);
                const std::optional<QVariant> given = co_await showZuvCmdPromptTask;
                if (!self)
                    co_return;
                // A prompt left without a value is answered with JSON null, so the job is not kept
                // waiting.
                const QJsonValue reply = given ? QJsonValue::fromVariant(*given) : QJsonValue();
                co_await answer(promptId, reply);
            }
            if (!self)
                co_return;
        }
        if (self && isOpen()) {
            m_finished = true;
            close();
        }
    } catch (const std::exception& e) {
        // Only the text is kept here, because C++ allows no co_await inside a catch handler and
        // the cancel below needs one.
        failure = zuvFailureText(e);
    }
    if (!failure || !self)
        co_return;
    // Without an id the start itself failed and there is no job to cancel.
    if (!m_job.isEmpty() && !m_finished) {
        try {
            auto requestTask = request(kStateOp, cancelKeys());
            co_await requestTask;
        } catch (const std::exception&) {
            // The failure is what the user needs to read; the cancel is only courtesy.
        }
        if (!self)
            co_return;
    }
    if (isOpen()) {
        // Message and flag are set only after the cancel attempt, so whoever sees isFinished() on
        // a failure knows that attempt is over.
        m_message = *failure;
        m_finished = true;
        refresh();
    }
}

// ---------------------------------------------------------------- entry

QCoro::Task<void> showZuvCmdDocument(QWidget* context, QString application, QString workServerUrl, ZuvCmdDocument document,
                                     AppSession session)
{
    // Checked before anything is shown or sent, so the task completes at once for an operator
    // without the right.
    if (!session.allowsApplication(application))
        co_return;
    if (std::optional<ZuvReportRequest> local = zuvLocalElectronicRequest(application, document)) {
        co_await showZuvReports(context, std::move(session), std::move(*local));
        co_return;
    }
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            return new ZuvCmdRunner(session, workServerUrl, application, document, parent);
        },
        options);
    // The task stays pending until the surface finishes, whether after a completed run or after
    // "Zatvori" on a failure.
    co_await zuvDialogResult(surface);
}

} // namespace zuv

/*
 * Runs the preparation steps after login or firm selection and shows them in a dialog with times,
 * errors and progress. ZuvStartupStatus holds the state: phase runs one step and records its
 * result, and each change is signalled to ZuvStartupDialog, which rebuilds itself from the status.
 * showZuvStartupStatus ties the two together, closes the dialog by itself after a run without
 * errors, and otherwise waits for the user. The status is shared and may outlive the dialog, so
 * after dispose it signals nothing more. Blocking work runs on workers, whose messages are posted
 * to the UI thread before they touch the status.
 */
#include "app/shell/zuv_startup_status.h"

#include "app/server/api_client.h"
#include "app/server/database_schema_client.h"
#include "platform/zuv_async.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/session/zuv_firm_identity.h"
#include "app/session/zuv_timer_source.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_json_number.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QMutex>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace zuv {
namespace {

// Suspends the coroutine in every case and leaves its handle in the shared slot, from which the
// holder of the other pointer resumes it.
struct HandleAwaiter
{
    std::shared_ptr<std::coroutine_handle<>> slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { *slot = handle; }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> zuvSleep(std::chrono::milliseconds delay)
{
    // The slot is shared by the timer's callback and the awaiter, so it exists as long as either
    // needs it. The callback passes over an empty slot, so the timer has to fire after the
    // coroutine has suspended, not from inside start().
    auto slot = std::make_shared<std::coroutine_handle<>>();
    ZuvTimerSource::system().start(delay, [slot] {
        // The slot is emptied before the resume, so the same handle cannot be resumed a second
        // time.
        if (*slot)
            std::exchange(*slot, {}).resume();
    });
    HandleAwaiter wait{slot};
    co_await wait;
}

// Runs one step and turns its exception into a recorded error; the result is true only if the step
// ran and did not throw. The step is taken by value because the captures of a coroutine lambda
// live in its closure, not in its frame: the copy here keeps them alive until the step ends.
QCoro::Task<bool> ZuvStartupStatus::phase(QString title, std::function<QCoro::Task<>()> step, bool requiredForWork)
{
    if (m_disposed)
        co_return false;
    QPointer<ZuvStartupStatus> self(this);
    ZuvStartupStep s;
    s.title = title;
    s.requiredForWork = requiredForWork;
    s.clock.start();
    m_steps.append(s);
    // An index and not a reference: another phase may append to m_steps while this one is
    // suspended, and the list may then move its elements.
    const qsizetype index = m_steps.size() - 1;
    update(title);
    std::optional<QString> error;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (const AppError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The status may have been destroyed during the wait; from here on its members are touched, so
    // this test has to come first.
    if (!self)
        co_return false;
    ZuvStartupStep& done = m_steps[index];
    // The time is frozen here. Until done is set, the dialog reads the running clock instead.
    done.elapsedMs = done.clock.elapsed();
    done.done = true;
    done.error = error;
    QString line = QStringLiteral("ZUV STARTUP: ") + title + QStringLiteral(" — ") + QString::number(done.elapsedMs) + QStringLiteral(" ms");
    if (error)
        line += QStringLiteral(" — ") + *error;
    // The line may carry an error text from the server, so it passes through redact before it is
    // logged.
    qInfo().noquote() << ZuvDiagnosticsLog::redact(line);
    // After dispose the result is still recorded and logged, but no longer signalled.
    if (!m_disposed)
        emit changed();
    co_return !error;
}

void ZuvStartupStatus::update(const QString& message, std::optional<double> fraction)
{
    if (m_disposed)
        return;
    m_message = message;
    // A given fraction is held within 0 to 1, so 1.2 becomes 1. No fraction means the extent is
    // unknown, which the dialog shows as a moving bar.
    m_fraction = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    emit changed();
}

bool ZuvStartupStatus::hasErrors() const
{
    return std::any_of(m_steps.begin(), m_steps.end(), [](const ZuvStartupStep& s) { return s.error.has_value(); });
}

bool ZuvStartupStatus::hasBlockingErrors() const
{
    // Only a failed step that was marked as required blocks the work. A failure in another step
    // counts in hasErrors alone and leaves the user free to go on.
    return std::any_of(m_steps.begin(), m_steps.end(), [](const ZuvStartupStep& s) { return s.error && s.requiredForWork; });
}

void ZuvStartupStatus::finish()
{
    // Set before update, because update signals the change and the dialog reads finished() while
    // rebuilding: that is when it enables its button and stops its timer.
    m_finished = true;
    update(hasBlockingErrors() ? QStringLiteral("Obavezni parametri firme nisu učitani. Vratite se na izbor firme i proverite prenos baze.")
           : hasErrors()       ? QStringLiteral("Priprema je završena sa upozorenjima. Pogledajte detalje ispod.")
                               : QStringLiteral("Provera i sinhronizacija su završene."),
           1.0);
}

void ZuvStartupStatus::dispose() { m_disposed = true; }

void ZuvStartupStatus::cancel()
{
    // Only a flag: nothing is interrupted here. The running step has to look at cancelled()
    // itself, as the wait for the server does in its polling loop.
    m_cancelled = true;
    // Once its dialog has gone, the run that still ends says nothing more: whoever listened went
    // with the dialog (an automatic logout replaces the window under a running check).
    if (!m_disposed)
        emit changed();
}

void ZuvStartupStatus::offerOtherYear(std::function<void()> chosen)
{
    if (m_disposed)
        return; // nobody is left to choose
    m_otherYear = std::move(chosen);
    emit changed();
}

void ZuvStartupStatus::chooseOtherYear()
{
    if (m_otherYear)
        m_otherYear();
}

void ZuvStartupStatus::setCancellable(bool cancellable)
{
    // An unchanged value is not signalled, which saves the dialog a full rebuild.
    if (m_disposed || m_cancellable == cancellable)
        return;
    m_cancellable = cancellable;
    emit changed();
}

namespace {

constexpr int kNarrowestArea = 240; // below this the rows could not be read at all
constexpr int kStepMarkSize = 19; // the mark in front of a step: error, check or hourglass

} // namespace

ZuvStartupDialog::ZuvStartupDialog(const QString& title, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("zuvStartupDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    // The body takes the width of the area, so long texts wrap; with the horizontal bar off they
    // could not be reached otherwise.
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(600);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll = scroll;
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    m_rows = new QVBoxLayout;
    bodyLayout->addLayout(m_rows);
    bodyLayout->addSpacing(8);
    m_progress = new QProgressBar(body);
    m_progress->setTextVisible(false);
    bodyLayout->addWidget(m_progress);
    bodyLayout->addSpacing(12);
    m_message = new QLabel(body);
    m_message->setWordWrap(true);
    bodyLayout->addWidget(m_message);
    bodyLayout->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Prekini"), this);
    m_cancel->setToolTip(QStringLiteral("Prekida čekanje servera i vraća na izbor firme."));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_status->cancel(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    m_button = new QPushButton(QStringLiteral("Nastavi"), this);
    m_button->setEnabled(false);
    // Enter presses the focused button of the checks, although they are no QDialog.
    m_cancel->setAutoDefault(true);
    m_button->setAutoDefault(true);
    // The answer is worked out at the click: false after a blocking error, when the button reads
    // as the way back to the firm selection, and true otherwise.
    connect(m_button, &QPushButton::clicked, this, [this] { emit closedWith(!m_status->hasBlockingErrors()); });
    m_otherYear = new QPushButton(QStringLiteral("Druga poslovna godina"), this);
    m_otherYear->setObjectName(QStringLiteral("startupOtherYear"));
    m_otherYear->setToolTip(QStringLiteral("Ostaje u firmi i nudi izbor druge poslovne godine."));
    m_otherYear->setAutoDefault(true);
    m_otherYear->setVisible(false);
    connect(m_otherYear, &QPushButton::clicked, this, [this] {
        // The choice is passed on before the dialog closes. The dialog's result is false, the same
        // as for going back, so only this call tells the caller that another year is wanted.
        m_status->chooseOtherYear();
        emit closedWith(false);
    });
    buttons->addWidget(m_otherYear);
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    connect(m_status.get(), &ZuvStartupStatus::changed, this, &ZuvStartupDialog::rebuild);
    m_tick = new QTimer(this);
    connect(m_tick, &QTimer::timeout, this, &ZuvStartupDialog::rebuild);
    // Steps signal when they start and end, not in between; the tick keeps the time of a running
    // step counting.
    m_tick->start(1000);
    rebuild();
}

// The status may still be held by a running routine. Disposing it here stops further signals and
// lets the routine see that the screen has gone.
ZuvStartupDialog::~ZuvStartupDialog() { m_status->dispose(); }

void ZuvStartupDialog::rebuild()
{
    // The rows are built anew each time. takeAt hands over only the layout item, so the row widget
    // and the item are deleted separately; the row takes its labels with it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ZuvStartupStep& s : m_status->steps()) {
        auto* row = new QWidget;
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        auto* h = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("stepMark"));
        icon->setFixedSize(kStepMarkSize, kStepMarkSize);
        // A running step has no colour of its own: its hourglass takes the row's text colour.
        const QIcon mark = s.error  ? zuvIcon(ZuvIcon::Close, QColor(0xc6, 0x28, 0x28))
                           : s.done ? zuvIcon(ZuvIcon::Check, QColor(0x2e, 0x7d, 0x32))
                                    : zuvIcon(ZuvIcon::Hourglass, row->palette().color(QPalette::WindowText));
        icon->setPixmap(mark.pixmap(kStepMarkSize, kStepMarkSize));
        h->addWidget(icon);
        h->addWidget(new QLabel(s.title), 1);
        // A finished step shows its frozen time, a running one its clock. Whole tenths are cut,
        // not rounded: 1290 ms gives 12 and shows as 1.2 s.
        const qint64 ms = s.done ? s.elapsedMs : s.clock.elapsed();
        h->addWidget(new QLabel(QString::number(double(ms / 100) / 10.0, 'f', 1) + QStringLiteral(" s")));
        v->addLayout(h);
        if (s.error) {
            auto* error = new QLabel(*s.error);
            error->setTextInteractionFlags(Qt::TextSelectableByMouse);
            error->setWordWrap(true);
            error->setStyleSheet(QStringLiteral("color: #c62828; margin-left: 27px;"));
            v->addWidget(error);
        }
        m_rows->addWidget(row);
        row->show(); // now, so that the area's height below counts it
    }
    if (m_status->fraction()) {
        // The bar counts in thousandths, so 0.5 becomes 500. A range of 0 to 0 is Qt's way to show
        // a busy bar without a known end.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(*m_status->fraction() * 1000));
    } else {
        m_progress->setRange(0, 0);
    }
    m_message->setText(m_status->message());
    // 600 px wide, but never wider than the room its dialog has: the login window is 480 px.
    int room = 600;
    if (const ZuvDialogSurface* surface = ZuvDialogSurface::of(this)) {
        const QMargins margins = layout()->contentsMargins();
        // The dialog's own margins and frame on both sides come off the room. With 430 px of room,
        // margins of 11 and a frame of 1, the area gets 406.
        room = surface->contentRoom().width() - margins.left() - margins.right() - 2 * frameWidth();
    }
    // The width is settled before the height is measured below, since wrapped texts need more
    // lines in a narrower area.
    m_scroll->setFixedWidth(std::clamp(room, kNarrowestArea, 600));
    // The area grows with its rows up to 65 % of the screen, then scrolls.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableSize().height() * 65 / 100 : 600;
    if (QWidget* body = m_scroll->widget()) {
        // The rows have just been replaced, so the layout has to take them in before it is asked
        // for a height.
        body->layout()->activate();
        // Texts wrap inside the area's frame, so the frame comes off the width here and is added
        // back to the height below.
        const int wanted = body->layout()->hasHeightForWidth() ? body->layout()->heightForWidth(m_scroll->width() - 2 * m_scroll->frameWidth())
                                                                : body->sizeHint().height();
        m_scroll->setFixedHeight(std::min(wanted + 2 * m_scroll->frameWidth(), limit));
    }
    // Once finished the times stand still: the rows are no longer rebuilt every second, so an
    // error text can be selected and copied.
    if (m_status->finished())
        m_tick->stop();
    m_button->setEnabled(m_status->finished());
    m_button->setText(m_status->hasBlockingErrors() ? QStringLiteral("Nazad na izbor firme") : QStringLiteral("Nastavi"));
    // Another year is offered only when a required step has failed and the caller has supplied a
    // way to choose one.
    m_otherYear->setVisible(m_status->finished() && m_status->hasBlockingErrors() && m_status->offersOtherYear());
    // Stopping is possible only during the run. Once pressed, the button stays visible but
    // disabled until the step has noticed the request.
    m_cancel->setVisible(!m_status->finished() && m_status->cancellable());
    m_cancel->setEnabled(!m_status->cancelled());
    // The dialog's box follows the new rows, width and button text at once, before the next frame
    // is painted: a box left at its old height for a turn shows the button over the list's frame.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this)) {
        layout()->activate();
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(surface, &relayout);
    }
}

QPushButton* ZuvStartupDialog::focusTarget() const
{
    // The button for another year is preferred when it is offered. isVisibleTo answers for the
    // dialog as it would be shown, even if the dialog itself is not visible at the moment.
    return m_otherYear->isVisibleTo(this) ? m_otherYear : m_button;
}

void ZuvStartupDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Before the end Escape is swallowed; afterwards it answers like the button.
        if (m_status->finished())
            emit closedWith(!m_status->hasBlockingErrors());
        // The event stays accepted, so Escape does not travel on to the widget around the dialog.
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<bool> showZuvStartupStatus(QWidget* context, std::function<QCoro::Task<>(ZuvStartupStatus*)> routine, QString title)
{
    ZuvDialogOptions options;
    // A click beside the dialog must not close it while steps are running.
    options.barrierDismissible = false;
    QPointer<ZuvStartupDialog> dialog;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [title, &dialog](ZuvDialogSurface* s) {
            // The builder fills the local guarded pointer by reference, so it must have run by the
            // time the status is taken from the dialog below. Closing goes one way: closedWith
            // ends the surface with the result that awaitDialog returns.
            auto* d = new ZuvStartupDialog(title);
            QObject::connect(d, &ZuvStartupDialog::closedWith, s, [s](bool result) { s->finish(result); });
            dialog = d;
            return d;
        },
        options);
    QPointer<ZuvDialogSurface> guard(surface);
    // Held for the whole run: the routine's steps may still report after the dialog has gone.
    const std::shared_ptr<ZuvStartupStatus> status = dialog ? dialog->statusHandle() : nullptr;
    if (status) {
        std::exception_ptr escaped;
        try {
            // Steps run through phase keep their errors to themselves; what is caught here was
            // thrown by the routine between or outside its steps.
            QCoro::Task<> running = routine(status.get());
            co_await running;
        } catch (...) {
            escaped = std::current_exception();
        }
        if (escaped && dialog) {
            // The caught exception is thrown again inside a step of its own, so it appears in the
            // list like any other failure instead of being lost. The co_return makes the lambda a
            // coroutine.
            const std::function<QCoro::Task<>()> rethrow = [escaped]() -> QCoro::Task<> {
                std::rethrow_exception(escaped);
                co_return;
            };
            const QString stepTitle = QStringLiteral("Početna priprema");
            QCoro::Task<bool> recorded = status->phase(stepTitle, rethrow);
            co_await recorded;
        }
        if (dialog) {
            status->finish();
            // Without errors the dialog closes by itself with true. With a warning or a blocking
            // error it stays open, so that the user can read the details and answer.
            if (!status->hasErrors() && guard) {
                guard->finish(true);
            } else if (dialog) {
                QPointer<ZuvStartupDialog> d = dialog;
                // The focus is set one turn of the event loop later, and the dialog may have
                // closed by then, hence the guarded pointer.
                QTimer::singleShot(0, [d] {
                    if (d)
                        d->focusTarget()->setFocus();
                });
            }
        }
    }
    QCoro::Task<QVariant> closed = awaitDialog(guard);
    // After a run without errors this answer is already given; otherwise it waits for the user. A
    // dialog that ended without a value yields an empty variant, which counts as false.
    const QVariant result = co_await closed;
    if (status)
        status->dispose();
    co_return result.toBool();
}

namespace {

// What the worker that waits for the server shares with the screen. The worker only ever posts to
// the UI thread; the screen only flips flags.
struct SchemaWaitShared
{
    // Read by the worker through ui.present and cleared by the screen once the user stops the wait
    // or the window has gone.
    std::atomic_bool present{true};
    // Set with the first message. Until then the login polls quietly and shows no dialog.
    std::atomic_bool blocked{false};
    // Guards status and message, which both threads use; the two flags are atomic and need no
    // lock.
    QMutex mutex;
    QPointer<ZuvStartupStatus> status;
    QString message;
};

QCoro::Task<bool> askSchemaRecovery(QPointer<QWidget> context, QString diagnostic)
{
    if (!context)
        co_return false;
    ZuvDialogOptions options;
    // The question has to be answered with one of its two buttons: false gives up the login, true
    // repeats the check.
    options.barrierDismissible = false;
    const QString text = QStringLiteral("Baza ostaje blokirana. Nakon provere uzroka supervizor može ponoviti postupak.\n") + diagnostic;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [text](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("schemaRecoveryQuestion"));
            dialog->setTitle(QStringLiteral("Nadogradnja baze nije završena"));
            dialog->setText(text);
            dialog->addCloseAction(QStringLiteral("Prekini prijavu"), false);
            dialog->addCloseAction(QStringLiteral("Ponovi proveru"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = awaitDialog(surface);
    const QVariant answer = co_await answering;
    co_return answer.toBool();
}

} // namespace

QCoro::Task<> waitForSchemaServerAtLogin(QWidget* context, QString workServerUrl, QString token)
{
    using namespace std::chrono_literals;
    // The window may close during any of the waits below, so it is looked at only through this
    // guarded pointer.
    QPointer<QWidget> place(context);
    auto shared = std::make_shared<SchemaWaitShared>();
    server::SchemaWaitUi ui;
    ui.present = [shared] { return shared->present.load(); };
    ui.message = [shared](const QString& text) {
        shared->blocked = true;
        QMutexLocker lock(&shared->mutex);
        shared->message = text;
        // Only the UI thread may touch the status and its dialog. The posted call reads the
        // message when it runs, so if several are queued each shows the newest text.
        QMetaObject::invokeMethod(qApp, [shared] {
            QMutexLocker inner(&shared->mutex);
            if (shared->status)
                shared->status->update(shared->message);
        });
    };
    ui.askRecovery = [shared, place](const QString& diagnostic) {
        // The promise is shared by this function and the posted question, so it exists until the
        // answer has been written.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> answered = answer->get_future();
        // The inner lambda captures nothing and gets its data as arguments, because arguments are
        // copied into the coroutine's frame. Captures would vanish with the posted call, which
        // ends as soon as the question first waits.
        QMetaObject::invokeMethod(qApp, [place, diagnostic, answer]() -> void {
            // The question runs on the UI thread; the waiting worker gets its answer through the promise.
            [](QPointer<QWidget> where, QString text, std::shared_ptr<std::promise<bool>> reply) -> QCoro::Task<> {
                bool yes = false;
                try {
                    QCoro::Task<bool> asking = askSchemaRecovery(where, text);
                    yes = co_await asking;
                } catch (...) {
                    yes = false; // a question that could not be asked is a no
                }
                // Reached after an answer, a closed window and an exception alike, so the waiting
                // worker gets exactly one reply.
                reply->set_value(yes);
            }(place, diagnostic, answer);
        });
        // Blocks until the question is answered. This must therefore run on a worker: on the UI
        // thread it would hold up the very event loop that the question needs.
        return answered.get();
    };
    // No overall limit: the upgrade takes as long as it takes, and the user may stop the wait.
    QFuture<void> work = runAsync([workServerUrl, token, ui] {
        server::waitForSchemaServer(workServerUrl, token, ui, std::chrono::milliseconds::max());
    });

    // Most servers are not blocked: then no dialog is shown at all.
    while (!work.isFinished() && !shared->blocked) {
        const std::chrono::milliseconds poll = 20ms;
        QCoro::Task<> sleeping = QCoro::sleepFor(poll); // real time: the worker's own pauses are real too
        co_await sleeping;
        // A window that closes during this wait does not end the loop; the flag tells the worker,
        // and the loop goes on until the worker finishes or reports.
        if (!place)
            shared->present = false;
    }
    // The worker may have finished and reported as well. Then the dialog is still opened, so that
    // the message and a possible failure are seen.
    if (work.isFinished() && !shared->blocked) {
        work.waitForFinished(); // rethrows the status failure
        co_return;
    }
    if (!place) {
        shared->present = false;
        throw AppError(QStringLiteral("Prijava je prekinuta."));
    }
    const std::function<QCoro::Task<>(ZuvStartupStatus*)> routine = [shared, work, place](ZuvStartupStatus* status) -> QCoro::Task<> {
        const std::function<QCoro::Task<>()> step = [shared, work, place, status]() -> QCoro::Task<> {
            {
                // From here on the worker's messages reach the dialog; the first one already came.
                QMutexLocker lock(&shared->mutex);
                // A message posted earlier found no status and was not shown, but its text stayed
                // in shared. From here the status is filled in under the lock, and that text is
                // shown at once.
                shared->status = status;
                status->update(shared->message);
            }
            QFuture<void> waiting = work;
            while (!waiting.isFinished()) {
                // Stopping does not leave the loop: it only tells the worker that nobody waits any
                // more. The step ends when the worker does, so no work is left running behind a
                // closed step.
                if (!place || status->cancelled() || status->disposed())
                    shared->present = false;
                const std::chrono::milliseconds poll = 50ms;
                QCoro::Task<> sleeping = QCoro::sleepFor(poll); // real time: the worker's own pauses are real too
                co_await sleeping;
            }
            // The worker's exception comes out here and is recorded by phase as the error of this
            // step.
            waiting.waitForFinished();
        };
        const QString title = QStringLiteral("Nadogradnja strukture baze");
        // Marked as required: a failure makes the dialog answer false, and the login is then
        // refused below.
        QCoro::Task<bool> running = status->phase(title, step, true);
        co_await running;
    };
    QCoro::Task<bool> showing = showZuvStartupStatus(context, routine);
    const bool goOn = co_await showing;
    shared->present = false;
    {
        QMutexLocker lock(&shared->mutex);
        // Emptied under the lock, so a message still queued for the UI thread finds no status and
        // does nothing.
        shared->status = nullptr;
    }
    // The step's own failure stays in the dialog; the login is told the server may not be worked on.
    if (!goOn)
        throw AppError(QStringLiteral("Server nije spreman za rad."));
}

namespace {

// Progress of a worker reaches the dialog on the UI thread.
void postUpdate(ZuvStartupStatus* status, const QString& message)
{
    QPointer<ZuvStartupStatus> target(status);
    // Runs in the thread the status lives in, because update signals the dialog, which then
    // rebuilds its widgets. The status is tested again at that moment, since time may have passed
    // in the queue.
    QMetaObject::invokeMethod(status, [target, message] {
        if (target)
            target->update(message);
    });
}

} // namespace

QCoro::Task<> runZuvSelectorStartupChecks(ZuvStartupStatus* status, ZuvSelectorStartupChecks checks)
{
    // Goes through the steps in a fixed order: server structure, firm data, FGLOBAL, local code
    // tables, then their changes on the server. A failed structure or FGLOBAL step ends the run;
    // the others leave a warning and the next step still starts. After each wait the window is
    // looked at again, and the run ends quietly if it has gone.
    const QPointer<QWidget> mounted = checks.mounted;
    const QString schemaTitle = QStringLiteral("Struktura baze na serveru");
    const std::function<QCoro::Task<>()> schema = checks.schema;
    QCoro::Task<bool> schemaStep = status->phase(schemaTitle, schema, true);
    if (!co_await schemaStep || !mounted)
        co_return;
    // Only the wait for the server's structure can be stopped; the steps after it end by their
    // own time-outs.
    status->setCancellable(false);
    if (checks.loadIdentity) {
        const QString title = QStringLiteral("Osnovni podaci firme");
        const std::function<QCoro::Task<>()> identity = checks.loadIdentity;
        // Not marked as required, so a failure is listed as a warning and its result is not looked
        // at.
        QCoro::Task<bool> step = status->phase(title, identity);
        co_await step;
        if (!mounted)
            co_return;
    }
    const QString fglobalTitle = QStringLiteral("Parametri firme (FGLOBAL)");
    const std::function<QCoro::Task<>()> fglobal = [status, checks]() -> QCoro::Task<> {
        status->update(QStringLiteral("Učitavanje osnovnih parametara firme (FGLOBAL)..."));
        QFuture<QVariantMap> loading = checks.loadFglobal(true);
        co_await loading;
    };
    QCoro::Task<bool> fglobalStep = status->phase(fglobalTitle, fglobal, true);
    if (!co_await fglobalStep || !mounted)
        co_return;

    const QString cachesTitle = QStringLiteral("Lokalni šifarnici — učitavanje u memoriju");
    const std::function<QCoro::Task<>()> caches = [status, checks]() -> QCoro::Task<> {
        const std::function<void(const QString&, const QString&)> progress = [status](const QString& table, const QString& text) {
            // A message without a table is shown as it is; otherwise the table's name goes in
            // front, so "abc" and "12" become "ABC — 12".
            postUpdate(status, table.isEmpty() ? text : table.toUpper() + QStringLiteral(" — ") + text);
        };
        QFuture<QMap<QString, QString>> loading = checks.ensureStartupCaches(progress);
        const QMap<QString, QString> errors = co_await loading;
        // Errors come back as a map and not as an exception. They are joined into one text with a
        // line for each, in the order of the keys, and thrown so that phase records the step as
        // failed.
        if (!errors.isEmpty()) {
            QStringList lines;
            for (auto it = errors.cbegin(); it != errors.cend(); ++it)
                lines.append(it.key() + QStringLiteral(": ") + it.value());
            throw AppError(lines.join(QLatin1Char('\n')));
        }
    };
    QCoro::Task<bool> cachesStep = status->phase(cachesTitle, caches);
    co_await cachesStep;
    if (!mounted)
        co_return;

    const QString versionsTitle = QStringLiteral("Provera izmena šifarnika na serveru");
    const std::function<QCoro::Task<>()> versions = [status, checks, mounted]() -> QCoro::Task<> {
        status->update(QStringLiteral("Provera verzija; prenose se samo izmene..."));
        // Asked from the worker: a guarded pointer is only read, never dereferenced there.
        auto alive = std::make_shared<std::atomic_bool>(true);
        // The flag is shared, so the worker can still ask it after the window has been destroyed.
        // The connection clears it at that moment, and mayApply then answers false.
        QObject::connect(mounted.data(), &QObject::destroyed, [alive] { *alive = false; });
        const std::function<bool()> mayApply = [alive] { return alive->load(); };
        const std::function<void(const QString&)> refreshed = [status](const QString& table) {
            postUpdate(status, table.toUpper() + QStringLiteral(" — usklađeno"));
        };
        QFuture<void> checking = checks.checkVersionsAndRefresh(mayApply, refreshed);
        co_await checking;
    };
    QCoro::Task<bool> versionsStep = status->phase(versionsTitle, versions);
    // The last step: its failure is already recorded by phase, and nothing after it depends on the
    // result.
    co_await versionsStep;
}

QCoro::Task<> zuvLoadFirmIdentity(AppSession session)
{
    const QString firmId = session.firmId();
    // The client is a local of the coroutine, so it lives on in the frame while the request is
    // under way.
    server::ApiClient api(session.displayWorkServerUrl());
    QFuture<QList<QJsonObject>> reading = api.adminTableList(QStringLiteral("nvx_firme"), session.token, firmId);
    const QList<QJsonObject> rows = co_await reading;
    for (const QJsonObject& row : rows) {
        const QJsonValue id = row.value(QStringLiteral("firm_id"));
        // The id may arrive as a string or as a number, so both are brought to text before the
        // comparison. Any other type gives an empty text.
        const QString text = id.isString() ? id.toString() : id.isDouble() ? zuvJsonNumberText(id.toDouble()) : QString();
        if (text == firmId) {
            // The first matching row is taken whole and the search ends; without a match the error
            // below is thrown, which phase shows as a failed step.
            ZuvFirmIdentity::update(session.token, firmId, row.toVariantMap());
            co_return;
        }
    }
    throw AppError(QStringLiteral("Nisu pronađeni osnovni podaci izabrane firme."));
}

} // namespace zuv

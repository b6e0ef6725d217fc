/*
 * Builds the content of a modal progress dialog and runs it around one report task. Progress flows
 * from the task through a publish callback into showProgress, which repaints the labels and picks
 * one of the two bars. Stopping flows the other way: the button or Esc calls a shared stop
 * function, which shows the stopping text and then cancels the task. The two sides find each other
 * through a holder that is filled while the dialog is being built. Opening comes first, then a
 * turn of the event loop, then the job, and closing ends the run.
 */
#include "code_lists/common/zuv_dictionary_report_progress.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

constexpr int kWidth = 460;
constexpr int kDetailLines = 3;
// Both bars, the counted one and the running one, are this high, so that the dialog keeps its
// height when one gives way to the other.
constexpr int kBarHeight = 6;

} // namespace

DictionaryReportProgressDialog::DictionaryReportProgressDialog(ZuvConfirmDialog* dialog, bool printing,
                                                               std::function<void()> onStop)
    : QWidget(dialog)
    , m_dialog(dialog)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    // Without margins the detail label is exactly as wide as this widget, which showProgress
    // relies on when it measures the label's height for kWidth.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("step"));
    m_detail = new ZuvElidedLabel(QString(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setMaximumLines(kDetailLines);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(kBarHeight);
    // While nothing can be counted, the running bar stands in the counted one's place.
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busy->setObjectName(QStringLiteral("running"));
    m_busy->setIndicatorSize(kBarHeight);
    m_completed = new QLabel(this);
    m_completed->setObjectName(QStringLiteral("completed"));
    m_loaded = new QLabel(this);
    m_loaded->setObjectName(QStringLiteral("loaded"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_step, m_detail, m_bar, m_busy, m_completed, m_loaded})
        layout->addWidget(w);

    m_title = printing ? QStringLiteral("Priprema štampe") : QStringLiteral("Priprema exporta");
    dialog->setTitle(m_title);
    dialog->setContent(this);
    dialog->setKeyboardActions(true);
    m_stop = dialog->addAction(QStringLiteral("Prekini (Esc)"), ZuvConfirmDialog::ActionStyle::Text, true);
    connect(m_stop, &QPushButton::clicked, this, [onStop] { onStop(); });
    dialog->setOnEscape(onStop);
    // Fills the labels before the task publishes anything: the start snapshot has a total of 0, so
    // the dialog opens with the running bar.
    showProgress(DictionaryReportProgress::start());
}

void DictionaryReportProgressDialog::showProgress(const DictionaryReportProgress& progress)
{
    m_step->setText(progress.title);
    m_detail->setVisible(!progress.detail.isEmpty());
    m_detail->setText(progress.detail);
    // The content is as wide as it will ever be, so the detail takes the height of its lines there.
    m_detail->setFixedHeight(m_detail->heightForWidth(kWidth));
    // 0 of 4 is counted. 3 of 3 and 0 of 0 are not: a full bar would look finished while the job
    // still works, so the running bar takes over.
    const bool counted = progress.total > 0 && progress.completed < progress.total;
    if (counted) {
        // The range goes first, because QProgressBar ignores a value outside its current range: 6
        // of 10 would be lost on a bar still set to 0 to 4.
        m_bar->setRange(0, progress.total);
        m_bar->setValue(std::max(0, progress.completed));
    }
    m_bar->setVisible(counted);
    m_busy->setRunning(!counted);
    QString completed = QStringLiteral("Obrađeno: ") + QString::number(progress.completed);
    // Without a total the text is just "Obrađeno: 0", with one it is "Obrađeno: 0 / 4".
    if (progress.total >= 1)
        completed += QStringLiteral(" / ") + QString::number(progress.total);
    m_completed->setText(completed);
    m_loaded->setText(QStringLiteral("Učitano redova: ") + QString::number(progress.loadedRows));
}

QString DictionaryReportProgressDialog::titleText() const
{
    return m_title;
}

QString DictionaryReportProgressDialog::stepText() const
{
    return m_step->text();
}

QString DictionaryReportProgressDialog::detailText() const
{
    // isVisibleTo asks about the label's own state, so the answer holds even while the dialog
    // itself is not on screen.
    return m_detail->isVisibleTo(this) ? m_detail->shownText() : QString();
}

QString DictionaryReportProgressDialog::completedText() const
{
    return m_completed->text();
}

QString DictionaryReportProgressDialog::loadedText() const
{
    return m_loaded->text();
}

bool DictionaryReportProgressDialog::barIsDeterminate() const
{
    return m_bar->isVisibleTo(this) && !m_busy->isRunning();
}

namespace detail {

// The task needs a callback into the dialog and the dialog needs a stop function for the task, so
// both are given dialogHolder, which is empty until the dialog is built.
DictionaryReportRun openDictionaryReportProgress(QWidget* context, bool printing, std::function<void()> onCancel)
{
    DictionaryReportRun run;
    auto dialogHolder = std::make_shared<QPointer<DictionaryReportProgressDialog>>();
    run.task = std::make_unique<DictionaryReportTask>(
        [dialogHolder](const DictionaryReportProgress& progress) {
            if (*dialogHolder)
                (*dialogHolder)->showProgress(progress);
        },
        std::move(onCancel));
    // The stop function is kept by the dialog, while the task belongs to the run; the guarded
    // pointer turns a late press into nothing.
    QPointer<DictionaryReportTask> task(run.task.get());
    auto stop = [task, dialogHolder] {
        if (!task || task->isCancelled())
            return;
        // Written straight to the dialog, so the task's own progress stays as it was. It stays on
        // screen because update and addRows throw once the task is cancelled.
        if (*dialogHolder)
            (*dialogHolder)->showProgress(DictionaryReportProgress::stopping());
        task->cancel();
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    // The builder captures locals by reference and fills the holder that is read right below, so
    // it has to run before showZuvDialog returns.
    run.surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* surface) {
            auto* dialog = new ZuvConfirmDialog(surface);
            *dialogHolder = new DictionaryReportProgressDialog(dialog, printing, stop);
            return dialog;
        },
        options);
    run.dialog = *dialogHolder;
    return run;
}

QCoro::Task<void> dictionaryReportFirstFrame()
{
    // Even a zero sleep resumes from the event loop, so the job starts only after the caller's
    // current turn has ended.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Afterwards the task counts as cancelled even when the job succeeded, so the caller must read
// isCancelled before this call. After a user's stop the cancel here does nothing, which keeps
// onCancel to one run.
void closeDictionaryReportProgress(DictionaryReportRun& run)
{
    if (run.surface && !run.surface->isFinished())
        run.surface->finish();
    // Releases waits still pending and runs onCancel, also after a success.
    run.task->cancel();
}

} // namespace detail

} // namespace zuv

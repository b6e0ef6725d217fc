#pragma once

#include "code_lists/common/zuv_dictionary_report_task.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvConfirmDialog;
class ZuvElidedLabel;

// The content of the modal dialog that shows a dictionary report job's progress: its step, what
// it works on, a bar, "Obrađeno: " and "Učitano redova: "; the dialog around it has the title
// "Priprema štampe" or "Priprema exporta" and the one action "Prekini (Esc)".
class DictionaryReportProgressDialog : public QWidget
{
    Q_OBJECT

public:
    // Builds the dialog into `dialog` (title, this content, the stop action; Esc stops too).
    DictionaryReportProgressDialog(ZuvConfirmDialog* dialog, bool printing, std::function<void()> onStop);

    void showProgress(const DictionaryReportProgress& progress);

    QString titleText() const;
    QString stepText() const;
    QString detailText() const;
    QString completedText() const;
    QString loadedText() const;
    bool barIsDeterminate() const;
    QProgressBar* countedBar() const { return m_bar; }
    ZuvBusyIndicator* runningBar() const { return m_busy; }
    ZuvElidedLabel* detailLabel() const { return m_detail; }
    QPushButton* stopButton() const { return m_stop; }
    ZuvConfirmDialog* dialog() const { return m_dialog; }

private:
    ZuvConfirmDialog* m_dialog = nullptr;
    QString m_title;
    QLabel* m_step = nullptr;
    ZuvElidedLabel* m_detail = nullptr;
    QProgressBar* m_bar = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QLabel* m_completed = nullptr;
    QLabel* m_loaded = nullptr;
    QPushButton* m_stop = nullptr;
};

// Runs `job` under the progress dialog. `onTask` gets the task when the job starts and nullptr
// when it ends (a caller may cancel it meanwhile); `onCancel` runs once when the task is
// cancelled, and always when the dialog closes. Answers the job's result, nothing when it was
// cancelled (a failure after a cancellation is dropped), and rethrows its failure once the dialog
// has closed.
template <typename T>
QCoro::Task<std::optional<T>> showDictionaryReportProgress(QWidget* context,
                                                           std::function<void(DictionaryReportTask*)> onTask,
                                                           bool printing,
                                                           std::function<QCoro::Task<T>(DictionaryReportTask&)> job,
                                                           std::function<void()> onCancel = {});

namespace detail {

// The shown dialog of one run and the task it drives.
struct DictionaryReportRun
{
    std::unique_ptr<DictionaryReportTask> task;
    QPointer<ZuvDialogSurface> surface;
    QPointer<DictionaryReportProgressDialog> dialog;
};
DictionaryReportRun openDictionaryReportProgress(QWidget* context, bool printing, std::function<void()> onCancel);
QCoro::Task<void> dictionaryReportFirstFrame();
void closeDictionaryReportProgress(DictionaryReportRun& run);

} // namespace detail

template <typename T>
QCoro::Task<std::optional<T>> showDictionaryReportProgress(QWidget* context,
                                                           std::function<void(DictionaryReportTask*)> onTask,
                                                           bool printing,
                                                           std::function<QCoro::Task<T>(DictionaryReportTask&)> job,
                                                           std::function<void()> onCancel)
{
    detail::DictionaryReportRun run = detail::openDictionaryReportProgress(context, printing, std::move(onCancel));
    if (onTask)
        onTask(run.task.get());
    co_await detail::dictionaryReportFirstFrame();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        T value = co_await job(*run.task);
        run.task->check();
        result = std::move(value);
    } catch (const DictionaryReportCancelled&) {
        // A cancelled job ends quietly.
    } catch (...) {
        if (!run.task->isCancelled())
            failure = std::current_exception();
    }
    const bool cancelled = run.task->isCancelled();
    detail::closeDictionaryReportProgress(run);
    if (onTask)
        onTask(nullptr);
    if (cancelled)
        co_return std::nullopt;
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace zuv

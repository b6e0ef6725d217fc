#include "code_lists/common/zuv_dictionary_report_worker.h"

#include "app/export/zuv_export_font.h"
#include "platform/zuv_async.h"
#include "platform/app_error.h"

#include <QPointer>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace zuv {

namespace {

// A renderer failure: the message for the user and where it happened, for the log.
class WorkerFailure : public AppError
{
public:
    WorkerFailure(const QString& message, QString where)
        : AppError(message)
        , m_where(std::move(where))
    {}
    const QString& where() const { return m_where; }

private:
    QString m_where;
};

// What the worker shares with the UI thread: the stop flag it reads and the last step it reached.
struct WorkerLink
{
    std::atomic<bool> stop{false};
    std::atomic<bool> settled{false};
    std::mutex mutex;
    std::optional<std::pair<int, QString>> reached; // under mutex
};

} // namespace

QCoro::Task<QByteArray> dictionaryReportFontBytes(DictionaryReportTask& task)
{
    QFuture<QByteArray> bytes = runAsync([] { return zuvExportFontBytes(); });
    co_return co_await task.wait(bytes);
}

QCoro::Task<QByteArray> renderDictionaryReportInWorker(bool xlsx, QByteArray fontBytes,
                                                       QList<DictionaryReportGroup> groups, DictionaryReportTask& task,
                                                       QString title)
{
    task.check();
    auto link = std::make_shared<WorkerLink>();
    // The worker is stopped on every way out of this function: success, failure or cancellation.
    struct Stopper
    {
        std::shared_ptr<WorkerLink> link;
        ~Stopper() { link->stop = true; }
    } stopper{link};

    const int groupCount = int(groups.size());
    const QString step = xlsx ? QStringLiteral("Formiranje Excel fajla") : QStringLiteral("Formiranje PDF-a");
    QPointer<DictionaryReportTask> taskGuard(&task);
    auto onProgress = [taskGuard, link, step, groupCount](int completed, const QString& text) {
        {
            const std::lock_guard<std::mutex> lock(link->mutex);
            link->reached = std::pair(completed, text);
        }
        // Delivered on the UI thread; ignored once the result is settled or the task cancelled.
        QMetaObject::invokeMethod(
            qApp,
            [taskGuard, link, step, groupCount, completed, text] {
                if (!taskGuard || taskGuard->isCancelled() || link->settled)
                    return;
                taskGuard->update(step, text, completed, groupCount);
            },
            Qt::QueuedConnection);
    };

    QFuture<QByteArray> future = runAsync(
        [xlsx, fontBytes = std::move(fontBytes), groups = std::move(groups), title, link,
         onProgress]() -> QByteArray {
            ZuvExportControl control;
            control.cancelled = [link] { return link->stop.load(); };
            QString where = QStringLiteral("priprema");
            auto reached = [&where, &onProgress](int completed, const QString& text) {
                where = QStringLiteral("korak %1: %2").arg(completed).arg(text);
                onProgress(completed, text);
            };
            try {
                if (xlsx)
                    return buildDictionaryReportXlsx(groups, reached, control);
                const ZuvPdfFace face = ZuvPdfFace::fromBytes(fontBytes, false, false);
                return buildDictionaryReportPdf(title, groups, face, reached, control);
            } catch (const ZuvExportCancelled&) {
                throw;
            } catch (const std::exception& e) {
                throw WorkerFailure(QString::fromUtf8(e.what()), where);
            } catch (...) {
                throw WorkerFailure(QStringLiteral("nepoznata greška"), where);
            }
        });

    try {
        QByteArray bytes = co_await task.wait(future);
        // A fast worker ends before its last step has crossed to this thread: that step is taken
        // here, so the job goes on from where the worker got to.
        std::optional<std::pair<int, QString>> reached;
        {
            const std::lock_guard<std::mutex> lock(link->mutex);
            reached = link->reached;
        }
        link->settled = true;
        if (reached && taskGuard && !taskGuard->isCancelled())
            taskGuard->update(step, reached->second, reached->first, groupCount);
        co_return bytes;
    } catch (const WorkerFailure& failure) {
        link->settled = true;
        // The failure, a line feed and its trace: an exception carries no call stack, so the trace
        // is where the renderer stood, the report and its step.
        const QString message = QStringLiteral("Priprema izveštaja nije uspela: ") + failure.message() + QLatin1Char('\n') +
                                QStringLiteral("u izveštaju \"") + title + QStringLiteral("\", ") + failure.where();
        qCritical("%s", qPrintable(message));
        throw AppError(message);
    } catch (const ZuvExportCancelled&) {
        // The worker saw the stop flag: only a cancelled task stops it, so this is a cancellation.
        throw DictionaryReportCancelled();
    }
}

} // namespace zuv

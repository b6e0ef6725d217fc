#include "code_lists/common/zuv_dictionary_report_progress.h"

#include "ui/desktop/zuv_confirm_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

constexpr int kWidth = 460;
constexpr int kDetailLines = 3;

// The text cut with an ellipsis so that it fills at most three lines of the label.
QString threeLines(const QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < kDetailLines) {
        if (lines.size() == kDetailLines - 1) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, kWidth));
            break;
        }
        int n = int(rest.size());
        while (n > 1 && metrics.horizontalAdvance(rest.left(n)) > kWidth) {
            const int blank = int(rest.lastIndexOf(QLatin1Char(' '), n - 1));
            n = blank > 0 ? blank : n - 1;
        }
        lines.append(rest.left(n));
        rest = rest.mid(n).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

DictionaryReportProgressDialog::DictionaryReportProgressDialog(ZuvConfirmDialog* dialog, bool printing,
                                                               std::function<void()> onStop)
    : QWidget(dialog)
    , m_dialog(dialog)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("step"));
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_completed = new QLabel(this);
    m_completed->setObjectName(QStringLiteral("completed"));
    m_loaded = new QLabel(this);
    m_loaded->setObjectName(QStringLiteral("loaded"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_step, m_detail, m_bar, m_completed, m_loaded})
        layout->addWidget(w);

    m_title = printing ? QStringLiteral("Priprema štampe") : QStringLiteral("Priprema exporta");
    dialog->setTitle(m_title);
    dialog->setContent(this);
    dialog->setKeyboardActions(true);
    m_stop = dialog->addAction(QStringLiteral("Prekini (Esc)"), ZuvConfirmDialog::ActionStyle::Text, true);
    connect(m_stop, &QPushButton::clicked, this, [onStop] { onStop(); });
    dialog->setOnEscape(onStop);
    showProgress(DictionaryReportProgress::start());
}

void DictionaryReportProgressDialog::showProgress(const DictionaryReportProgress& progress)
{
    m_step->setText(progress.title);
    m_detail->setVisible(!progress.detail.isEmpty());
    m_detail->setText(threeLines(m_detail, progress.detail));
    if (progress.total > 0 && progress.completed < progress.total) {
        m_bar->setRange(0, progress.total);
        m_bar->setValue(std::max(0, progress.completed));
    } else {
        m_bar->setRange(0, 0);
    }
    QString completed = QStringLiteral("Obrađeno: ") + QString::number(progress.completed);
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
    return m_detail->isVisibleTo(this) ? m_detail->text() : QString();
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
    return m_bar->maximum() > 0;
}

namespace detail {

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
    QPointer<DictionaryReportTask> task(run.task.get());
    auto stop = [task, dialogHolder] {
        if (!task || task->isCancelled())
            return;
        if (*dialogHolder)
            (*dialogHolder)->showProgress(DictionaryReportProgress::stopping());
        task->cancel();
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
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
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void closeDictionaryReportProgress(DictionaryReportRun& run)
{
    if (run.surface && !run.surface->isFinished())
        run.surface->finish();
    // Releases waits still pending and runs onCancel, also after a success.
    run.task->cancel();
}

} // namespace detail

} // namespace zuv

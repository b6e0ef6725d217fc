/*
 * Runs the export, mail and print buttons of a report page as coroutines, with the documents
 * themselves built on a worker thread. Each action starts with `begin`, which refuses when nothing
 * is available or another action runs, marks the footer busy and asks the page for its current
 * builders. The action then awaits `build` and hands the bytes to the file, mail or PDF window
 * step. Caught failures end up as text in the notice label, and the buttons come back once the
 * busy flag is cleared.
 */
#include "goods/reports/rob_report_output_actions.h"

#include "reports/screens/zuv_report_presentation.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/reports/rob_report_widgets.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// The outcome carried back from the worker: an empty `error` means that `bytes` holds the
// document.
struct Built
{
    QByteArray bytes;
    QString error;
};

} // namespace

RobOutputFooter::RobOutputFooter(AppSession session, std::function<RobOutputSource()> source, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_source(std::move(source))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("robOutputExport"));
    m_export->setText(QStringLiteral("Izvezi"));
    auto* menu = new QMenu(m_export);
    connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { exportAs(FinReportFileFormat::Excel); });
    connect(menu->addAction(QStringLiteral("PDF")), &QAction::triggered, this, [this] { exportAs(FinReportFileFormat::Pdf); });
    zuvMakeDropDownButton(m_export, menu);
    m_email = new QPushButton(QStringLiteral("Pošalji email"), this);
    m_email->setObjectName(QStringLiteral("robOutputEmail"));
    connect(m_email, &QPushButton::clicked, this, [this] { sendEmail(); });
    m_print = new QPushButton(QStringLiteral("Odštampaj"), this);
    m_print->setObjectName(QStringLiteral("robOutputPrint"));
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("robOutputNotice"));
    m_notice->setWordWrap(true);
    row->addWidget(m_export);
    // Inside the report frame on the desktop, mail and print go through the frame's PDF view.
    row->addWidget(new ZuvReportDirectOutputAction(m_email, this));
    row->addWidget(new ZuvReportDirectOutputAction(m_print, this));
    row->addWidget(m_notice, 1);
    // Nothing can be pressed until the page reports a result through `setAvailable`.
    setAvailable(false);
}

void RobOutputFooter::showExportIcon()
{
    // The style's own menu mark then says that a choice follows.
    m_export->setStyleSheet(QString());
    m_export->setLayoutDirection(Qt::LeftToRight);
    m_export->setIcon(zuvIcon(ZuvIcon::Download));
}

QString RobOutputFooter::notice() const
{
    return m_notice->text();
}

void RobOutputFooter::setLabels(const QString& email, const QString& print)
{
    m_email->setText(email);
    m_print->setText(print);
}

// The page's wish is remembered even during an action: `setAvailable(true)` while busy leaves the
// buttons off, and `setBusy(false)` applies it later.
void RobOutputFooter::setAvailable(bool available)
{
    m_available = available;
    for (QWidget* w : {static_cast<QWidget*>(m_export), static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_print)})
        w->setEnabled(available && !m_busy);
}

void RobOutputFooter::setBusy(bool busy)
{
    m_busy = busy;
    setAvailable(m_available);
}

// A `std::exception` from `make` becomes a message on the worker and is thrown again as AppError
// after the await, so callers handle it in their own try block. `make` must not touch widgets, as
// it runs off the UI thread.
QCoro::Task<QByteArray> RobOutputFooter::build(std::function<QByteArray()> make)
{
    QFuture<Built> building = QtConcurrent::run([make = std::move(make)]() -> Built {
        try {
            return {make(), {}};
        } catch (const std::exception& e) {
            return {{}, robFailureMessage(e)};
        }
    });
    co_await building;
    const Built built = building.result();
    if (!built.error.isEmpty())
        throw AppError(built.error);
    co_return built.bytes;
}

// The flag is set before the page is asked, so a second press during an action gets nothing. The
// builders are fetched at each press and so cover the page as it is then.
std::optional<RobOutputSource> RobOutputFooter::begin()
{
    if (!m_available || m_busy)
        return std::nullopt;
    setBusy(true);
    m_notice->clear();
    return m_source();
}

QCoro::Task<void> RobOutputFooter::exportAs(FinReportFileFormat format)
{
    const std::optional<RobOutputSource> source = begin();
    if (!source)
        co_return;
    // The footer may be destroyed while the coroutine is suspended. `source` and `bytes` live in
    // the coroutine's own frame, but members may be touched after an await only while `self` is
    // still set.
    QPointer<RobOutputFooter> self(this);
    try {
        QCoro::Task<QByteArray> building = build(format == FinReportFileFormat::Excel ? source->xlsx : source->pdf);
        const QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> saving = saveFinReportFile(window(), [bytes] { return bytes; }, format, source->baseName);
        const std::optional<QString> path = co_await std::move(saving);
        if (self && path)
            m_notice->setText(QStringLiteral("Fajl je sačuvan: ") + *path);
    } catch (const std::exception& e) {
        if (self)
            m_notice->setText(QStringLiteral("Izvoz nije uspeo: ") + robFailureMessage(e));
    }
    // Reached after success, a missing path and a caught failure alike; without it the buttons
    // would stay disabled.
    if (self)
        setBusy(false);
}

QCoro::Task<void> RobOutputFooter::sendEmail()
{
    const std::optional<RobOutputSource> source = begin();
    if (!source)
        co_return;
    QPointer<RobOutputFooter> self(this);
    QCoro::Task<std::optional<FinEmailDraft>> asking =
        showFinEmailDialog(window(), finReportDefaultBody(m_session, source->reportTitle), source->subject, QString(), source->reportTitle);
    const std::optional<FinEmailDraft> draft = co_await std::move(asking);
    if (!self)
        co_return;
    try {
        // The form comes first because its draft decides the format; without a draft no document
        // is built and only the busy flag is cleared.
        if (draft) {
            QCoro::Task<QByteArray> building = build(draft->format == FinReportFileFormat::Excel ? source->xlsx : source->pdf);
            const QByteArray bytes = co_await std::move(building);
            if (!self)
                co_return;
            QCoro::Task<QString> sending = sendFinReportByEmail(source->baseName, bytes, *draft);
            co_await std::move(sending);
        }
    } catch (const std::exception& e) {
        if (self)
            m_notice->setText(QStringLiteral("Slanje emaila nije uspelo: ") + robFailureMessage(e));
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> RobOutputFooter::print()
{
    const std::optional<RobOutputSource> source = begin();
    if (!source)
        co_return;
    QPointer<RobOutputFooter> self(this);
    try {
        QCoro::Task<QByteArray> building = build(source->pdf);
        const QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        // Busy ends as soon as the bytes exist, not when the PDF window's task completes, so the
        // buttons do not wait for that task.
        setBusy(false);
        // The PDF window prints the A4 landscape pages as they are.
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(m_session);
        QCoro::Task<void> opening = ZuvPdfDialog::open(bytes, window(), source->printName, source->reportTitle, options);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        if (self) {
            // A failed build skips the release above, so it is done here.
            setBusy(false);
            m_notice->setText(QStringLiteral("Štampanje nije uspelo: ") + robFailureMessage(e));
        }
    }
}

} // namespace zuv

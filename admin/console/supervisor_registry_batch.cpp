/*
 * Moves the Access databases of several firms one after another and reports how far it got.
 * RegistryBatchTransfer::run loops over the items and awaits moveFirm for each, while BatchWindow
 * listens to the shared RegistryBatchProgress and can ask it to cancel. A firm's failure, a cancel
 * or a closed panel ends the loop, and the result text is built from what was done until then. The
 * free functions around it ask for the year, build the source path and show the result.
 */
#include "admin/console/supervisor_registry_batch.h"

#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_registry_api.h"
#include "app/session/login_http.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCoro/QCoroFuture>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace zuv::admin {

// Maps one firm's percent onto the whole batch. The second of four firms at 50 % has position 1,
// so the bar gets (100 + 50) / 4 = 37.5. Without a percent the overall value stays empty too, and
// the window shows a busy bar. run() has to set position and label before a firm starts, as both
// go into the text.
void RegistryBatchProgress::update(const QString& message, std::optional<double> percent)
{
    const QString text = QStringLiteral("Firma ") + QString::number(position + 1) + QStringLiteral(" od ") + QString::number(m_firms)
                         + QStringLiteral(" (") + label + QStringLiteral(")\n") + message;
    std::optional<double> overall;
    if (percent && m_firms > 0)
        overall = (position * 100.0 + *percent) / m_firms;
    ZuvDatabaseProgress::update(text, overall);
}

// The number is compared as text, so "000" alone selects the DBF folder itself. With root "C:/Z",
// "012" and "2024" the path is C:/Z/DBF/012/2024.mdb, written with the platform's separators.
QString registryLegacySource(const QString& root, const QString& zuvNumber, const QString& year)
{
    const QString file = year + QStringLiteral(".mdb");
    QStringList parts{root, QStringLiteral("DBF")};
    if (zuvNumber != u"000")
        parts.append(zuvNumber);
    parts.append(file);
    return QDir::toNativeSeparators(parts.join(u'/'));
}

namespace {

// Asks for the year in one line edit, prefilled with the current year. It ends through finish():
// an invalid QVariant stands for cancel, a string for confirm, so an emptied field is still an
// answer and not a cancel.
class YearDialog : public QFrame
{
public:
    explicit YearDialog(ZuvDialogSurface* surface)
        : m_surface(surface)
    {
        setObjectName(QStringLiteral("registryYearDialog"));
        setProperty("zuvDialogCard", true);
        setAutoFillBackground(true);
        setMinimumWidth(380);
        auto* v = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Poslovna godina za prenos"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        v->addWidget(title);
        v->addWidget(new QLabel(QStringLiteral("Prenose se Access baze podataka."), this));
        v->addWidget(new QLabel(QStringLiteral("Poslovna godina"), this));
        m_year = new QLineEdit(QString::number(QDate::currentDate().year()), this);
        m_year->setObjectName(QStringLiteral("registryYear"));
        // This is a hint for on-screen keyboards and no validator: the dialog hands over the text
        // as typed.
        m_year->setInputMethodHints(Qt::ImhDigitsOnly);
        v->addWidget(m_year);
        auto* row = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Otkaži"), this);
        auto* go = new QPushButton(QStringLiteral("Nastavi"), this);
        go->setObjectName(QStringLiteral("registryYearGo"));
        row->addWidget(cancel);
        row->addStretch();
        row->addWidget(go);
        v->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
        connect(go, &QPushButton::clicked, this, [this] { finish(m_year->text()); });
        m_year->setFocus(Qt::OtherFocusReason);
        m_year->selectAll();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            finish(QVariant());
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter on a focused button presses that button, so with "Otkaži" in focus it cancels.
            // From the edit it confirms.
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
                b->click();
            else
                finish(m_year->text());
        } else
            QFrame::keyPressEvent(event);
    }

private:
    void finish(const QVariant& v)
    {
        // The surface is not owned here and may already be gone, which the QPointer shows as null.
        if (m_surface)
            m_surface->finish(v);
    }
    QPointer<ZuvDialogSurface> m_surface;
    QLineEdit* m_year = nullptr;
};

// The batch's window: the progress text and bar, "Prekini"; only the batch closes it.
class BatchWindow : public QFrame
{
public:
    BatchWindow(RegistryBatchProgress* progress)
        : m_progress(progress)
    {
        setObjectName(QStringLiteral("registryBatchWindow"));
        setProperty("zuvDialogCard", true);
        setAutoFillBackground(true);
        auto* v = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Prenos poslovnih godina"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        v->addWidget(title);
        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("registryBatchMessage"));
        m_message->setFixedWidth(580);
        m_message->setWordWrap(true);
        v->addWidget(m_message);
        v->addSpacing(16);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("registryBatchBar"));
        m_bar->setTextVisible(false);
        v->addWidget(m_bar);
        m_stop = new QPushButton(QStringLiteral("Prekini"), this);
        m_stop->setObjectName(QStringLiteral("registryBatchStop"));
        v->addWidget(m_stop, 0, Qt::AlignRight);
        connect(m_stop, &QPushButton::clicked, this, [this] {
            if (m_progress) {
                // A QCoro task starts at once and runs on after its handle is dropped, so the
                // click handler need not wait for the cancel to finish.
                QCoro::Task<> stopping = m_progress->cancel();
                Q_UNUSED(stopping);
            }
        });
        connect(progress, &ZuvDatabaseProgress::changed, this, [this] { redraw(); });
        // Nothing has been signalled yet at this point, so the first state is drawn by hand.
        redraw();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is swallowed: passing it to QFrame would mark the event as ignored and let it
        // travel on to the parent widgets.
        if (event->key() != Qt::Key_Escape)
            QFrame::keyPressEvent(event);
    }

private:
    void redraw()
    {
        if (!m_progress)
            return;
        m_message->setText(m_progress->message());
        if (m_progress->percent()) {
            // The bar counts in tenths of a percent, so 37.5 becomes 375 of 1000. A range of 0 to
            // 0 is Qt's busy display for progress without a known percent.
            m_bar->setRange(0, 1000);
            m_bar->setValue(static_cast<int>(*m_progress->percent() * 10));
        } else
            m_bar->setRange(0, 0);
        // One press is enough: once a cancel is requested the button stays disabled, even while
        // the current step is still ending.
        m_stop->setEnabled(m_progress->canCancel() && !m_progress->cancelRequested());
    }
    QPointer<RegistryBatchProgress> m_progress;
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
};

} // namespace

QCoro::Task<QVariant> askRegistryBatchYear(QWidget* context)
{
    ZuvDialogSurface* asking = showSupervisorDialog(context, [](ZuvDialogSurface* s) { return new YearDialog(s); }, true);
    QCoro::Task<QVariant> answering = zuvDialogResult(asking);
    const QVariant typed = co_await answering;
    co_return typed;
}

// The text is taken by value because the coroutine outlives the calling expression while the
// dialog is open; a reference could dangle by then.
QCoro::Task<> showRegistryBatchResult(QWidget* context, QString text)
{
    ZuvDialogSurface* surface = showSupervisorDialog(context, [text](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("registryBatchResult"));
        dialog->setTitle(QStringLiteral("Rezultat prenosa"));
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, false);
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await closing;
}

RegistryBatchTransfer::RegistryBatchTransfer(QWidget* context, QString server, QString token, QString year, QList<RegistryBatchItem> items,
                                             Call call)
    : m_context(context)
    , m_server(std::move(server))
    , m_token(std::move(token))
    , m_year(std::move(year))
    , m_items(std::move(items))
    , m_call(std::move(call))
{
}

// Runs the batch to its end and returns the text to show, also after a failure, which is caught
// here and not passed on to the caller. The coroutine reads m_items and calls moveFirm after
// suspensions, so the transfer object must live until the returned task has finished.
QCoro::Task<QString> RegistryBatchTransfer::run()
{
    // The run holds its progress, not the panel: a panel closed during a move must not take it
    // from under the transfer still reporting to it.
    const QScopedPointer<RegistryBatchProgress, QScopedPointerDeleteLater> owned(new RegistryBatchProgress(static_cast<int>(m_items.size())));
    // Deletion goes through deleteLater, so the progress object survives until control is back in
    // the event loop, after the coroutine has let go of it.
    RegistryBatchProgress* progress = owned.get();
    ZuvDialogSurface* window = showSupervisorDialog(m_context, [progress](ZuvDialogSurface*) { return new BatchWindow(progress); }, false);
    QPointer<ZuvDialogSurface> windowGuard(window);
    // A local guard for the panel: it turns null when the panel is destroyed during an await, and
    // the check after each firm relies on that.
    QPointer<QWidget> context = m_context;
    int done = 0;
    QString failure;
    // An empty failure text is the loop's sign to go on, so every catch below has to leave a text
    // behind.
    for (int position = 0; position < m_items.size() && failure.isEmpty(); ++position) {
        const RegistryBatchItem item = m_items[position];
        try {
            // Catches a stop requested between two firms, before the next one has started any
            // work.
            if (progress->cancelRequested())
                throw ZuvDatabaseCancelled();
            progress->position = position;
            progress->setCanCancel(true);
            progress->label = item.label;
            QCoro::Task<> moving = moveFirm(item, progress);
            co_await moving;
            // Reached only when moveFirm returned without throwing, so a firm that stopped halfway
            // is not counted.
            ++done;
        } catch (const ZuvDatabaseCancelled& e) {
            // A cancel keeps its own message, while other errors pass through cleanErrorMessage
            // and get a general text if nothing is left of them.
            failure = e.message();
        } catch (...) {
            failure = cleanErrorMessage(std::current_exception()).trimmed();
            if (failure.isEmpty())
                failure = QStringLiteral("Prenos nije uspeo.");
        }
        // A closed panel ends the batch: the next firm's calls are its.
        if (!context)
            break;
        if (!failure.isEmpty())
            break;
    }
    const QString total = QString::number(m_items.size());
    // With two of five firms moved and an error in the third, the text reads "Završeno firmi:
    // 2/5." followed by the reason on a new line.
    const QString result = failure.isEmpty()
                               ? QStringLiteral("Prenos je završen. Firmi: ") + QString::number(done) + u'/' + total + u'.'
                               : QStringLiteral("Završeno firmi: ") + QString::number(done) + u'/' + total + QStringLiteral(".\n") + failure;
    // The batch's window closes with the batch, with or without the panel under it.
    if (windowGuard) {
        // The window is finished and its closing awaited before the progress it draws from is
        // disposed.
        windowGuard->finish(QVariant());
        QCoro::Task<QVariant> closing = zuvDialogResult(windowGuard);
        co_await closing;
    }
    progress->dispose();
    co_return result;
}

// Moves one firm in four steps: fetch the transfer definition, run the transfer from Access to
// MySQL, detach from the progress and delete the working folder. The cleanup runs on success and
// on failure alike, since the exception is kept and rethrown only afterwards.
QCoro::Task<> RegistryBatchTransfer::moveFirm(RegistryBatchItem item, RegistryBatchProgress* progress)
{
    // The XXXXXX is replaced with a unique ending, so two runs do not share a folder.
    auto work = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zuv-batch-XXXXXX"));
    if (!work->isValid())
        throw AppError(QStringLiteral("Radni folder nije moguće napraviti: ") + work->errorString());
    // Copies, so that the callback given to the transfer and its worker thread hold their own
    // values and do not reach back into this object.
    const QString server = m_server;
    const QString token = m_token;
    const QString year = m_year;
    std::exception_ptr stepFailure;
    try {
        // The definition is requested before the service starts, so a refusal by the server ends
        // this firm before its transfer has begun.
        QCoro::Task<QJsonObject> describing = m_call(QStringLiteral("transfer-schema"), QJsonObject{{"firm_id", item.firmId}, {"year", year}});
        const QJsonObject definition = co_await describing;
        ZuvDatabaseService service(server, token, item.firmId, year);
        const QString firmId = item.firmId;
        QCoro::Task<QJsonObject> moving = service.transfer(
            QDir(work->path()).filePath(QStringLiteral("source.zuvdb")), progress, QStringLiteral("Access"),
            QJsonObject{{"file", item.source}}, QStringLiteral("MySQL"), QJsonObject(), work->path(), definition,
            [server, token, firmId, year]() -> QCoro::Task<void> {
                // registryCall blocks, so it runs on a worker while the coroutine waits. An
                // exception from it comes back through the future at co_await.
                QFuture<QJsonObject> ensuring = runAsync([server, token, firmId, year] {
                    return registryCall(server, token, QStringLiteral("ensure-year"), QJsonObject{{"firm_id", firmId}, {"year", year}});
                });
                co_await ensuring;
            });
        co_await moving;
    } catch (...) {
        stepFailure = std::current_exception();
    }
    // The progress is shared by all firms and the service of this one no longer exists here, so a
    // cancel handler left in place must not be reachable from "Prekini".
    progress->onCancel = {};
    const bool removed = work->remove();
    // The first failure wins: an error of the move is more useful than a folder that could not be
    // deleted as well.
    if (stepFailure)
        std::rethrow_exception(stepFailure);
    // A folder that stays behind counts as a failure even after a complete move: the firm is not
    // added to the count and the batch stops.
    if (!removed)
        throw AppError(QStringLiteral("Radni folder nije moguće obrisati: ") + work->path());
}

} // namespace zuv::admin

// The register's runs: the first load, the automatic check, the period synchronisation with its
// progress, and the synchronisation of the day.

#include "zeva/zeva_tabs_page_sync.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_tabs_page_date.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace zuv {

namespace {

using zeva::awaited;
using zeva::failureText;
using zeva::fmtDate;

// A server date or date-time text as a date; none when it is empty or unreadable.
std::optional<QDate> apiDate(const QVariant& value)
{
    // A readable text gives the calendar day. A time with a UTC mark or an offset is turned to UTC
    // first, so "2024-05-02T00:30:00+02:00" yields 1 May, while the same time without an offset
    // stays on 2 May.
    const QString t = ZevaRow::text(value);
    if (t.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return (dt.timeSpec() == Qt::LocalTime ? dt : dt.toUTC()).date();
    // The text must be exactly ten characters long here, so a date followed by an unreadable time
    // gives none instead of a guessed day.
    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d.isValid() && t.size() == 10 ? std::optional<QDate>(d) : std::nullopt;
}

// Text for the operator: the time is shown as written, without the turn to UTC that apiDate makes,
// and a text that is no date comes back trimmed but otherwise unchanged.
QString fmtApiDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return t;
        dt = QDateTime(d, QTime(0, 0));
    }
    // Midnight alone doesn't prove that a time was missing, so the colon decides: "2024-05-02"
    // becomes "02.05.2024", but "2024-05-02T00:00:00" becomes "02.05.2024 00:00:00".
    if (dt.time() == QTime(0, 0) && !t.contains(u':'))
        return fmtDate(dt.date());
    return fmtDate(dt.date()) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

// A missing or unreadable number counts as 0, and so does one with decimals such as "12.5",
// because toInt refuses it.
int asInt(const QVariant& v)
{
    bool ok = false;
    const int n = ZevaRow::text(v).toInt(&ok);
    return ok ? n : 0;
}


// The progress of one full run: the server phase fills the bar to 80 %, the local phase the rest.
class ZevaSyncProgress : public QWidget
{
public:
    ZevaSyncProgress(const QString& period)
    {
        setObjectName(QStringLiteral("ZevaSyncProgress"));
        setMinimumWidth(520);
        auto* v = new QVBoxLayout(this);
        auto* periodLabel = new QLabel(QStringLiteral("Period: ") + period);
        QFont bold = periodLabel->font();
        bold.setBold(true);
        periodLabel->setFont(bold);
        v->addWidget(periodLabel);
        bar = new QProgressBar;
        // A thousand steps let the bar move by tenths of a percent, while the label below it is
        // rounded to whole ones.
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        v->addWidget(bar);
        percent = new QLabel;
        percent->setAlignment(Qt::AlignCenter);
        QFont large = percent->font();
        large.setPointSizeF(large.pointSizeF() * 1.6);
        percent->setFont(large);
        v->addWidget(percent);
        message = new QLabel;
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        v->addWidget(message);
    }

    // Sets bar, texts and button together so that they can't disagree. Leaving out stop keeps the
    // earlier request, which lets the later steps of a run move the bar without reviving a button
    // that was already pressed.
    void set(double fraction, const QString& text, std::optional<bool> stop = std::nullopt)
    {
        value = std::clamp(fraction, 0.0, 1.0);
        if (stop)
            stopRequested = *stop;
        bar->setValue(int(value * 1000));
        percent->setText(QString::number(qRound(value * 100)) + QStringLiteral(" %"));
        message->setText(text);
        // The button is added by showSyncProgress after the content is built, so it may still be
        // null. A full bar wins over a stop request: at 1.0 the button can be pressed again, as
        // "Zatvori".
        if (button) {
            if (value >= 1.0) {
                button->setText(QStringLiteral("Zatvori"));
                button->setIcon(zuvIcon(ZuvIcon::Close, Qt::white));
                button->setEnabled(true);
            } else if (stopRequested) {
                button->setText(QStringLiteral("Zaustavljam..."));
                button->setIcon(QIcon());
                button->setEnabled(false);
            } else {
                button->setText(QStringLiteral("Zaustavi"));
                button->setIcon(zuvIcon(ZuvIcon::Stop, Qt::white));
                button->setEnabled(true);
            }
        }
    }
    // From the polls: nothing changes once a stop was asked for or the server phase is over.
    void updateServer(double fraction, const QString& text, bool stop)
    {
        // An answer may still arrive after the poll timer has stopped. Without this test it would
        // pull the bar back from, say, 84 % to 80 % or less, and overwrite the message about the
        // stop.
        if (stopRequested || !serverPhase)
            return;
        set(fraction, text, stop);
    }
    bool requestStop()
    {
        // True comes back just for the press that makes the request, so the caller sends one
        // cancellation. The bar keeps its value and the button is disabled through set().
        if (closing || stopRequested || value >= 1.0)
            return false;
        set(value, QStringLiteral("Zaustavljanje je zatraženo. Završavam tekući korak..."), true);
        return true;
    }

    QProgressBar* bar = nullptr;
    QLabel* percent = nullptr;
    QLabel* message = nullptr;
    // Null until showSyncProgress adds the action to the dialog.
    QPushButton* button = nullptr;
    double value = 0;
    // Set by the operator's press, or by a poll when the server reports cancel_requested. In the
    // second case the run's shared stopped flag isn't touched, which is why fullReload looks at
    // both.
    bool stopRequested = false;
    // Cleared by fullReload once the server call has returned; from then on the bar is moved by
    // fullReload alone.
    bool serverPhase = true;
    // Set by fullReload just before it closes the dialog, so that a late press asks for nothing.
    bool closing = false;
};


// The progress dialog of one full run: its content and the dialog, gone when the page goes.
struct SyncProgressDialog
{
    // Both pointers turn null when the dialog goes with the page, while the run that uses them may
    // still be waiting; test them before each use.
    QPointer<ZevaSyncProgress> progress;
    QPointer<ZuvConfirmDialog> dialog;
};

// "Zaustavi" asks the server to stop the job and marks the run stopped; once the run is over the
// button is "Zatvori". Escape does nothing: the run ends by itself or by the button.
SyncProgressDialog showSyncProgress(QWidget* parent, const QString& title, const QString& period, const ZevaRepository& repo, const QString& jobId,
                                    std::shared_ptr<bool> stopped)
{
    SyncProgressDialog shown;
    // The builder captures the locals by reference and fills shown, so it has to run before this
    // function returns.
    showZuvDialog(
        parent,
        [&](ZuvDialogSurface*) -> QWidget* {
            auto* d = new ZuvConfirmDialog();
            d->setTitle(title);
            auto* content = new ZevaSyncProgress(period);
            d->setContent(content);
            content->button = d->addAction(QStringLiteral("Zaustavi"), ZuvConfirmDialog::ActionStyle::Filled, true);
            content->button->setIcon(zuvIcon(ZuvIcon::Stop, Qt::white));
            // The handler holds the content weakly and takes the repository, job id and stopped
            // flag by value, so it needs nothing from this call's frame when the press comes
            // later.
            QPointer<ZevaSyncProgress> p(content);
            QObject::connect(content->button, &QPushButton::clicked, content, [p, d, repo, jobId, stopped] {
                if (!p)
                    return;
                // At a full bar the same button means "Zatvori" and just closes the dialog; below
                // that it asks for a stop.
                if (p->value >= 1.0) {
                    d->closeWith(true);
                    return;
                }
                // The flag is set before the cancellation is sent, so that a server call which
                // fails because of it is already taken for a stop in fullReload. The
                // cancellation's own answer isn't awaited: the run ends when the running server
                // call returns.
                if (!p->requestStop())
                    return;
                *stopped = true;
                (void)repo.cancelStatusSyncJob(jobId);
            });
            d->setOnEscape([] {});
            d->setKeyboardActions(true);
            shown.progress = content;
            shown.dialog = d;
            return d;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    return shown;
}

// One poll's answer on the bar: the server phase fills it to 80 %.
void showPolledProgress(ZevaSyncProgress* progress, const QVariantMap& p, bool stopped)
{
    bool ok = false;
    // Despite its key the value is a fraction from 0 to 1: 0.5 puts the bar at 0.4 and shows "40
    // %". Anything unreadable counts as 0, and larger values are held at 1, the end of the server
    // phase.
    double fraction = ZevaRow::text(p.value(QStringLiteral("percent"))).toDouble(&ok);
    if (!ok)
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int done = asInt(p.value(QStringLiteral("processed_days")));
    const int total = asInt(p.value(QStringLiteral("total_days")));
    QString day = ZevaRow::text(p.value(QStringLiteral("current_date")));
    // A day that can't be read as an ISO date is shown as the server sent it.
    if (const QDate d = QDate::fromString(day, Qt::ISODate); d.isValid())
        day = fmtDate(d);
    QString message = ZevaRow::text(p.value(QStringLiteral("message")));
    if (message.isEmpty())
        message = QStringLiteral("Obrada perioda...");
    // The counter needs both a day and a known total; the message then ends, for example, in
    // "(3/10, datum 02.05.2024)".
    if (!day.isEmpty() && total > 0)
        message += QStringLiteral("  (%1/%2, datum %3)").arg(done).arg(total).arg(day);
    // Finished here means the server phase alone, so the text announces the local one. A cancelled
    // job keeps the server's own message.
    if (p.value(QStringLiteral("finished")).toBool() && !p.value(QStringLiteral("cancelled")).toBool())
        message = QStringLiteral("SEF obrada je završena. Pripremam lokalne podatke...");
    progress->updateServer(fraction * 0.8, message, stopped || p.value(QStringLiteral("cancel_requested")).toBool());
}

// Asks the server for the job's progress on every tick, one question at a time; a failed or
// unknown answer leaves the bar as it is.
void pollSyncProgress(QTimer& poll, ZevaRepository repo, QString jobId, QPointer<ZevaSyncProgress> progress, std::shared_ptr<bool> stopped)
{
    // Shared by the ticks and their answers. While a question is open further ticks are skipped,
    // so a slow server doesn't collect a queue of them and answers can't overtake each other.
    auto polling = std::make_shared<bool>(false);
    // The connection has no receiver object and lasts as long as the timer, so the handler owns
    // copies of what it needs and holds the bar weakly.
    QObject::connect(&poll, &QTimer::timeout, [repo, jobId, progress, polling, stopped] {
        if (*polling)
            return;
        *polling = true;
        QFuture<QVariantMap> f = repo.getStatusSyncProgress(jobId);
        // The watcher belongs to no parent, because it may have to outlive the timer; it removes
        // itself when the answer is in.
        auto* watcher = new QFutureWatcher<QVariantMap>;
        QObject::connect(watcher, &QFutureWatcher<QVariantMap>::finished, watcher, [watcher, progress, polling, stopped] {
            *polling = false;
            // Deletion is deferred because the watcher is still emitting its signal, and its
            // result is read just below.
            watcher->deleteLater();
            QVariantMap p;
            try {
                // result() throws again what the request failed with. The exception must not leave
                // a slot, so it ends here, and the next tick asks anew.
                p = watcher->result();
            } catch (...) {
                return;
            }
            if (!progress || !p.value(QStringLiteral("found")).toBool())
                return;
            showPolledProgress(progress, p, *stopped);
        });
        // The future is set after the signal is connected; otherwise an answer that is already
        // there could be missed.
        watcher->setFuture(f);
    });
    poll.start(ZevaTabsPageSync::kProgressPollMs);
}

// The server phase's reply added to the run's counters.
void addServerCounters(QVariantMap& counters, const QVariantMap& reply)
{
    // Missing counters count as 0 on both sides, so a map without "read_items" plus a reply of 12
    // gives 12.
    for (const char* key : {"read_items", "saved_rows", "inserted", "updated", "skipped"})
        counters.insert(QString::fromLatin1(key), asInt(counters.value(QString::fromLatin1(key))) + asInt(reply.value(QString::fromLatin1(key))));
    // The flag can only go from true to false: one reply without a true "ok" marks the whole run,
    // and a later good one doesn't lift it.
    if (!reply.value(QStringLiteral("ok")).toBool())
        counters.insert(QStringLiteral("ok"), false);
    // Errors are appended to those already gathered; an "errors" value that is no list is left
    // out.
    if (reply.value(QStringLiteral("errors")).typeId() == QMetaType::QVariantList)
        counters.insert(QStringLiteral("errors"), counters.value(QStringLiteral("errors")).toList() + reply.value(QStringLiteral("errors")).toList());
}

QString fullSnapshotStatus(const QVariantMap& counters, const ZevaSyncResult& r)
{
    const QString text = zevaSyncCountersText(counters);
    // The separator appears only when there are counters before it, and a missing stamp is shown
    // as "-".
    return (text.isEmpty() ? QString() : text + QStringLiteral(" | "))
           + QStringLiteral("Potpun ZEVA snimak ZUV→lokalno: primljeno %1, lokalno %2, DT_LAST=%3")
                 .arg(r.received)
                 .arg(r.localCount)
                 .arg(r.maxDtLast.isEmpty() ? QStringLiteral("-") : r.maxDtLast);
}

} // namespace

// Takes the sums of a full run as well as a single reply of the automatic check. A typical line is
// "SEF→ZUV OK: stavki=12, upisano=3, novo=2, izmena=1, preskočeno=9, greške=0"; an empty map gives
// no text, which callers use to drop the separator too.
QString zevaSyncCountersText(const QVariantMap& counters)
{
    if (counters.isEmpty())
        return {};
    const auto value = [&](const char* key) { return ZevaRow::text(counters.value(QString::fromLatin1(key))); };
    const QVariant errors = counters.value(QStringLiteral("errors"));
    const int errorCount = errors.typeId() == QMetaType::QVariantList ? int(errors.toList().size()) : 0;
    return QStringLiteral("SEF→ZUV ") + (counters.value(QStringLiteral("ok")).toBool() ? QStringLiteral("OK") : QStringLiteral("UPOZORENJE"))
           + QStringLiteral(": stavki=") + value("read_items") + QStringLiteral(", upisano=") + value("saved_rows")
           + QStringLiteral(", novo=") + value("inserted") + QStringLiteral(", izmena=") + value("updated")
           + QStringLiteral(", preskočeno=") + value("skipped") + QStringLiteral(", greške=") + QString::number(errorCount);
}

ZevaTabsPageSync::ZevaTabsPageSync(AppSession session, ZevaRepository& repository, ZevaSyncPageHooks page)
    : m_session(std::move(session))
    , m_repo(repository)
    , m_page(std::move(page))
    , m_syncFrom(QDate::currentDate())
    , m_syncTo(QDate::currentDate())
{
}

ZevaTabsPageSync::~ZevaTabsPageSync()
{
    m_autoSyncTimer.stop();
}

// The dates are stored without a check of their order; fullReload refuses a reversed period among
// the dates it is handed.
void ZevaTabsPageSync::setSyncPeriod(const QDate& from, const QDate& to)
{
    m_syncFrom = from;
    m_syncTo = to;
}

void ZevaTabsPageSync::setError(const QString& text)
{
    m_page.setErrorText(text);
    m_page.redraw();
}

void ZevaTabsPageSync::startAutoTimer()
{
    m_autoSyncTimer.stop();
    // Zero or a negative setting means the default interval, not a timer that fires without pause.
    const int seconds = m_session.zevaAutoSyncSeconds > 0 ? m_session.zevaAutoSyncSeconds : kDefaultAutoSyncSeconds;
    m_autoSyncTimer.setInterval(seconds * 1000);
    // Starting again must not add a second connection, or each tick would call the check twice.
    disconnect(&m_autoSyncTimer, nullptr, this, nullptr);
    // A QCoro task runs from the moment of the call, so dropping it here doesn't stop the check;
    // failures are caught inside it.
    connect(&m_autoSyncTimer, &QTimer::timeout, this, [this] { checkChangesAndSync(); });
    m_autoSyncTimer.start();
}

QCoro::Task<bool> ZevaTabsPageSync::loadDemoFlag()
{
    // The page may close during any wait and take this object with it. After each co_await self is
    // tested before a member is touched; keep to that when adding a step, in the methods below as
    // well.
    QPointer<ZevaTabsPageSync> self(this);
    try {
        auto loadContextReply = awaited(m_repo.loadContext());
        const QString env = co_await loadContextReply;
        if (!self)
            co_return false;
        // The repository is given the environment before the boxes are reloaded. Only the exact
        // code "D" counts as demo.
        m_repo.setEserv(env);
        m_demo = env == u"D";
        m_envReady = true;
        m_page.redraw();
        QCoro::Task<void> reloading = m_page.reloadBoxes();
        co_await reloading;
        // Read again instead of returning true, since another call may have failed and cleared the
        // flag while the boxes were loading.
        co_return self && m_envReady;
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        // A failed check leaves no rows on show, and with the flag down checkChangesAndSync
        // returns at once until a later call of this method succeeds.
        m_envReady = false;
        m_page.clearBoxes();
        setError(QStringLiteral("Provera ZEVA okruženja: ") + failureText(e));
    }
    co_return false;
}

QCoro::Task<void> ZevaTabsPageSync::initialLoad()
{
    QPointer<ZevaTabsPageSync> self(this);
    m_loading = true;
    QCoro::Task<bool> checking = loadDemoFlag();
    const bool ready = co_await checking;
    if (!self)
        co_return;
    // loadDemoFlag has already shown its error, so the load ends here, without code lists and
    // without the offer to synchronise.
    if (!ready) {
        m_loading = false;
        co_return;
    }
    try {
        auto syncFromServerReply = awaited(m_repo.syncFromServer());
        const ZevaSyncResult r = co_await syncFromServerReply;
        if (!self)
            co_return;
        // The boxes were filled in loadDemoFlag, so a second load is needed only if the server
        // sent something.
        if (r.received > 0) {
            QCoro::Task<void> reloading = m_page.reloadBoxes();
            co_await reloading;
        }
        if (!self)
            co_return;
        m_page.setErrorText(QString());
        m_page.setStatusText(QStringLiteral("WEB→lokalno: primljeno %1, lokalno %2, DT_LAST=%3")
                                 .arg(r.received)
                                 .arg(r.localCount)
                                 .arg(r.maxDtLast.isEmpty() ? QStringLiteral("-") : r.maxDtLast));
        m_page.redraw();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failed download doesn't end the opening: the warehouses are still fetched and the
        // missing period is still offered.
        setError(QStringLiteral("Početna provera eOtpremnica: ") + failureText(e));
    }
    QCoro::Task<void> codeLists = syncSifarnici();
    co_await codeLists;
    if (!self)
        co_return;
    m_loading = false;
    // Not awaited: the load counts as finished while the question may still be open. It comes last
    // so that the question appears over a filled register.
    offerMissingSyncAtOpen();
}

QCoro::Task<void> ZevaTabsPageSync::syncSifarnici()
{
    QPointer<ZevaTabsPageSync> self(this);
    try {
        // The repository lives in the coroutine's frame and so lasts through both waits.
        SifarnikRepository sif(m_session);
        auto syncTableReply = awaited(sif.syncTable(QStringLiteral("s_mag"), false));
        const SifarnikSyncResult synced = co_await syncTableReply;
        if (!self)
            co_return;
        // The table is brought up to date first, so that the warehouses handed to the page include
        // what was just received.
        auto loadMagaciniReply = awaited(sif.loadMagacini(false));
        const QList<QVariantMap> magacini = co_await loadMagaciniReply;
        if (!self)
            co_return;
        m_page.setWarehouses(magacini);
        m_page.setStatusText(QStringLiteral("Šifarnici: %1: +%2/%3").arg(synced.table).arg(synced.received).arg(synced.localCount));
        m_page.redraw();
    } catch (const std::exception& e) {
        if (self)
            setError(QStringLiteral("Greška sync šifarnika: ") + failureText(e));
    }
}

// The arguments are taken by value because the coroutine sleeps while the dialog is open, when the
// caller's references could be gone. Nothing of this object is used after the answer, so the
// caller makes the test for a closed page.
QCoro::Task<bool> ZevaTabsPageSync::confirmMissingPeriod(QDate from, QString lastSuccess, QDate to)
{
    const QString period = fmtDate(from) + QStringLiteral(" - ") + fmtDate(to);
    const QString text =
        lastSuccess.trimmed().isEmpty()
            ? QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eOtpremnica.\nRadi kontrole podataka prenetih iz ZUV-a\n"
                             "predlaže se provera perioda ")
                  + period + QStringLiteral(".\nPokrenuti sinhronizaciju?")
            : QStringLiteral("Poslednja uspešna SEF provera je ") + fmtApiDateTime(lastSuccess) + QStringLiteral(".\nNedostaje period ")
                  + period + QStringLiteral(".\nPodaci će biti provereni i usklađeni sa SEF-om.\nPokrenuti sinhronizaciju sada?");
    QCoro::Task<bool> asking = m_page.ask(QStringLiteral("Provera ažurnosti eOtpremnica"), text, QStringLiteral("Ne sada"), QStringLiteral("Pokreni"),
                                                   ZuvIcon::Sync);
    const bool run = co_await asking;
    co_return run;
}

QCoro::Task<void> ZevaTabsPageSync::offerMissingSyncAtOpen()
{
    if (m_syncing)
        co_return;
    QPointer<ZevaTabsPageSync> self(this);
    try {
        auto getSyncStateReply = awaited(m_repo.getSyncState());
        const QVariantMap state = co_await getSyncStateReply;
        if (!self)
            co_return;
        // When today is already covered no question is asked, and the quiet check of the day is
        // enough.
        if (state.value(QStringLiteral("up_to_date_today")).toBool()) {
            checkChangesAndSync();
            co_return;
        }
        const auto from = apiDate(state.value(QStringLiteral("date_from")));
        const auto to = apiDate(state.value(QStringLiteral("date_to")));
        // A question needs both dates in the right order. With one missing or the two reversed,
        // the check of the day runs instead; a declined question ends the method without a check.
        if (from && to && *from <= *to) {
            const QString lastSuccess = ZevaRow::text(state.value(QStringLiteral("last_success_at")));
            QCoro::Task<bool> confirming = confirmMissingPeriod(*from, lastSuccess, *to);
            const bool run = co_await confirming;
            if (run && self) {
                QCoro::Task<void> running = fullReload(false, *from, *to, QStringLiteral("Sinhronizacija eOtpremnica"));
                co_await running;
            }
            co_return;
        }
        checkChangesAndSync();
    } catch (const std::exception& e) {
        if (self)
            setError(QStringLiteral("Provera poslednjeg SEF ažuriranja: ") + failureText(e));
    }
}

QCoro::Task<void> ZevaTabsPageSync::checkChangesAndSync()
{
    // Without a known environment nothing is asked of the server, and the check gives way to a
    // full run or to another check. The flag is raised before the first wait, so a timer tick that
    // comes during it is turned away here.
    if (!m_envReady || m_autoCheckRunning || m_syncing)
        co_return;
    QPointer<ZevaTabsPageSync> self(this);
    m_autoCheckRunning = true;
    // Has to be matched by one endLongOperation on each way out, including the early return for a
    // closed page. The call is static, so it works after this object is gone.
    AppSessionLifecycle::beginLongOperation();
    try {
        const QDate today = QDate::currentDate();
        auto syncStatusFromSefReply = awaited(m_repo.syncStatusFromSef(today, today, false));
        const QVariantMap reply = co_await syncStatusFromSefReply;
        // A page closed meanwhile downloads nothing more: its repository went with it.
        if (!self) {
            AppSessionLifecycle::endLongOperation();
            co_return;
        }
        auto syncFromServerReply = awaited(m_repo.syncFromServer());
        const ZevaSyncResult r = co_await syncFromServerReply;
        // If the page closed during the download, the code falls through to the end of the long
        // operation and skips the steps that touch members.
        if (self && r.received > 0) {
            QCoro::Task<void> reloading = m_page.reloadBoxes();
            co_await reloading;
        }
        if (self) {
            m_page.setErrorText(QString());
            const QString counters = zevaSyncCountersText(reply);
            const QString stamp = r.maxDtLast.isEmpty() ? QStringLiteral("-") : r.maxDtLast;
            m_page.setStatusText((counters.isEmpty() ? QString() : counters + QStringLiteral(" | "))
                                 + (r.received == 0 ? QStringLiteral("Auto provera: nema novih promena, lokalno %1, DT_LAST=%2").arg(r.localCount).arg(stamp)
                                                    : QStringLiteral("Auto sync: primljeno %1, lokalno %2, DT_LAST=%3")
                                                          .arg(r.received)
                                                          .arg(r.localCount)
                                                          .arg(stamp)));
            m_page.redraw();
        }
    } catch (const std::exception& e) {
        if (self)
            setError(QStringLiteral("Auto provera eOtpremnica: ") + failureText(e));
    }
    AppSessionLifecycle::endLongOperation();
    if (self)
        m_autoCheckRunning = false;
}

QCoro::Task<void> ZevaTabsPageSync::smartSyncAndReload()
{
    // m_syncing is raised in fullReload, not here, so two calls may both pass this test; the one
    // that reaches fullReload during the other's run is refused there.
    if (m_syncing)
        co_return;
    QPointer<ZevaTabsPageSync> self(this);
    QCoro::Task<bool> checking = loadDemoFlag();
    const bool ready = co_await checking;
    if (!self || !ready)
        co_return;
    try {
        auto getSyncStateReply = awaited(m_repo.getSyncState());
        const QVariantMap state = co_await getSyncStateReply;
        if (!self)
            co_return;
        const QDate today = QDate::currentDate();
        // A missing or unreadable date becomes today: with neither date the run covers today, and
        // with only a start of 1 May it covers 1 May until today.
        const QDate from = apiDate(state.value(QStringLiteral("date_from"))).value_or(today);
        const QDate to = apiDate(state.value(QStringLiteral("date_to"))).value_or(today);
        QCoro::Task<void> running = fullReload(false, from, to, QStringLiteral("Sinhronizacija eOtpremnica"));
        co_await running;
    } catch (const std::exception& e) {
        if (self)
            setError(QStringLiteral("Sinhronizacija nije pokrenuta: ") + failureText(e));
    }
}

QCoro::Task<void> ZevaTabsPageSync::fullReload(bool replaceLocal, QDate from, QDate to, QString dialogTitle)
{
    if (m_syncing)
        co_return;
    // Equal dates are allowed and mean a single day.
    if (to < from) {
        m_page.showMessage(QStringLiteral("Datum OD ne može biti posle datuma DO."));
        co_return;
    }
    QPointer<ZevaTabsPageSync> self(this);
    // Raised before the first wait to keep out a second run. It has to be lowered on each path
    // that ends with the page still open: both stops, success and failure do so, before the final
    // redraw.
    m_syncing = true;
    m_page.setErrorText(QString());
    m_page.redraw();
    AppSessionLifecycle::beginLongOperation();
    // The same id goes into the start, the progress questions and the cancellation, which is how
    // the server can tie them to one job.
    const QString jobId = QStringLiteral("zeva_") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    // The coroutine keeps its own copy, which stays valid if the page closes during the run.
    const ZevaRepository repo = m_repo;
    // Shared by the button's handler, the polls and this coroutine, so whichever lasts longest
    // still finds it.
    auto stopped = std::make_shared<bool>(false);

    const QString period = fmtDate(from) + QStringLiteral(" - ") + fmtDate(to);
    const SyncProgressDialog shown = showSyncProgress(m_page.widget, dialogTitle, period, repo, jobId, stopped);
    const QPointer<ZevaSyncProgress> progress = shown.progress;
    if (progress)
        progress->set(0, replaceLocal ? QStringLiteral("Pripremam punu sinhronizaciju...") : QStringLiteral("Pripremam sinhronizaciju..."), false);
    if (progress)
        progress->set(0, QStringLiteral("Pokrećem obradu perioda ") + period + QStringLiteral("..."));

    // The timer sits in the coroutine's frame: it ticks during the waits below and is gone, with
    // its connection, when the run ends.
    QTimer poll;
    pollSyncProgress(poll, repo, jobId, progress, stopped);

    // Starts as good because addServerCounters can only lower "ok".
    QVariantMap counters{{"ok", true}, {"errors", QVariantList{}}};
    std::optional<QString> failure;
    try {
        // The server phase: SEF's documents of the period into the server's register.
        try {
            auto syncStatusFromSefReply = awaited(repo.syncStatusFromSef(from, to, m_redownloadXml, jobId));
            const QVariantMap reply = co_await syncStatusFromSefReply;
            if (reply.value(QStringLiteral("cancelled")).toBool())
                *stopped = true;
            addServerCounters(counters, reply);
        } catch (const std::exception&) {
            // After a stop was asked for, a failed server call is taken as its result and reported
            // as a stop; otherwise it goes on to the outer handler.
            if (!*stopped)
                throw;
        }
        poll.stop();
        // Stopping the timer doesn't recall a question already sent; this makes the bar ignore its
        // answer.
        if (progress)
            progress->serverPhase = false;
        // Thrown to reach the shared cleanup below, which closes the dialog and ends the long
        // operation. The empty text is never shown, because the method returns there once it sees
        // that the page is gone.
        if (!self)
            throw AppError(QString());
        // The local phase: the server's register into the local replica and the boxes.
        if (*stopped) {
            m_syncing = false;
            m_page.setStatusText(QStringLiteral("Puna sinhronizacija je prekinuta na zahtev korisnika."));
        } else {
            if (progress) {
                progress->set(0.8, QStringLiteral("SEF → ZUV: period je obrađen. Pripremam lokalne podatke..."));
                progress->set(0.84, replaceLocal ? QStringLiteral("Pripremam potpunu zamenu lokalnog ZEVA keša nakon preuzimanja...")
                                                 : QStringLiteral("Pripremam potpun lokalni ZEVA snimak za aktivno okruženje..."));
            }
            // Also catches a stop the server reported through a poll, which marks the bar but not
            // the shared flag. It is the last test for a stop: the download and reload after it
            // run through.
            if (*stopped || (progress && progress->stopRequested)) {
                m_syncing = false;
                m_page.setStatusText(QStringLiteral("Sinhronizacija je zaustavljena pre preuzimanja lokalnih podataka."));
            } else {
                if (progress)
                    progress->set(0.9, QStringLiteral("ZUV → lokalno: preuzimam eOtpremnice..."));
                auto syncFromServerReply = awaited(repo.syncFromServer());
                const ZevaSyncResult r = co_await syncFromServerReply;
                if (!self)
                    throw AppError(QString());
                if (progress)
                    progress->set(0.97, QStringLiteral("Osvežavam tabele i prikaz..."));
                // Unlike the automatic check, a full run reloads the boxes even when nothing was
                // received.
                QCoro::Task<void> reloading = m_page.reloadBoxes();
                co_await reloading;
                if (!self)
                    throw AppError(QString());
                if (progress)
                    progress->set(1.0, QStringLiteral("Sinhronizacija je završena."));
                m_syncing = false;
                m_page.setErrorText(QString());
                m_page.setStatusText(fullSnapshotStatus(counters, r));
                // Having this object as its context, the call is dropped if the page closes within
                // the 350 ms.
                QTimer::singleShot(350, this, [this] { m_page.keyboardToList(false); });
            }
        }
    } catch (const std::exception& e) {
        poll.stop();
        failure = failureText(e);
    }
    // Comes before the dialog is closed, so that a press during the closing doesn't send a
    // cancellation for a finished job.
    if (progress)
        progress->closing = true;
    if (shown.dialog)
        shown.dialog->closeWith(QVariant());
    AppSessionLifecycle::endLongOperation();
    // The dialog and the long operation are settled by now; what follows touches members and needs
    // the page.
    if (!self)
        co_return;
    if (failure) {
        m_syncing = false;
        m_page.setErrorText(*failure);
    }
    m_page.redraw();
}

QCoro::Task<void> ZevaTabsPageSync::syncToday()
{
    // Today's period is set and drawn before the first wait, so the operator sees it even if the
    // download then fails.
    QPointer<ZevaTabsPageSync> self(this);
    m_syncFrom = QDate::currentDate();
    m_syncTo = QDate::currentDate();
    m_page.redraw();
    try {
        auto syncFromServerReply = awaited(m_repo.syncFromServer());
        const ZevaSyncResult r = co_await syncFromServerReply;
        if (self && r.received > 0) {
            QCoro::Task<void> reloading = m_page.reloadBoxes();
            co_await reloading;
        }
    } catch (const std::exception&) {
        // The automatic check below tries again.
    }
    if (!self)
        co_return;
    // Not awaited, so the keyboard goes to the list at once while the check runs on. The check has
    // its own guards and does nothing if a run is already under way.
    checkChangesAndSync();
    m_page.keyboardToList(true);
}

} // namespace zuv

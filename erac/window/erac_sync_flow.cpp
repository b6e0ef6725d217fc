/*
 * Brings the local invoice lists in line with the server and lets the operator choose the period
 * for it. The offer at opening, the smart sync and the settings dialog each ask the server for a
 * suggested period and lead to syncPeriod, which starts a server job, polls it and then pulls the
 * changes; the settings can also lead to rebuildPeriod, which works day by day. The shared
 * m_state.busy keeps these from overlapping, so a path that takes it must release it. The
 * coroutines test a QPointer to the flow after a wait before they touch its members again.
 */
#include "erac/window/erac_sync_flow.h"

#include "erac/window/erac_window_support.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace zuv {

using namespace erac_window;

// The page is the QObject parent, so the flow is destroyed with it, and the QPointer checks in the
// coroutines rely on that. The starting period ends yesterday and begins 30 days earlier: on 15
// May it runs from 14 April to 14 May.
EracSyncFlow::EracSyncFlow(EracPageState& state, EracPageHost& host, QWidget* page)
    : QObject(page)
    , m_state(state)
    , m_host(host)
    , m_page(page)
{
    m_to = QDate::currentDate().addDays(-1);
    m_from = m_to.addDays(-30);
}

// Fetches the sent and then the received changes and returns how many rows came in both. It
// neither sets busy nor catches AppError; both are left to the caller. A result of 0 can also mean
// that the flow is gone, so callers must check their own pointer before using it.
QCoro::Task<qsizetype> EracSyncFlow::pullBothDirections()
{
    // Each answer may come after the window closed: nothing of it is touched then.
    QPointer<EracSyncFlow> self(this);
    QCoro::Task<QList<EracRow>> pullingSent = m_state.repository.pullChanges(QStringLiteral("OUT"));
    const QList<EracRow> out = co_await pullingSent;
    if (!self)
        co_return 0;
    QCoro::Task<QList<EracRow>> pullingReceived = m_state.repository.pullChanges(QStringLiteral("IN"));
    const QList<EracRow> in = co_await pullingReceived;
    if (!self)
        co_return 0;
    // Reloading waits for both directions, so the lists are read once with all the new rows in
    // place.
    QCoro::Task<void> reloading = m_host.reloadBothLists();
    co_await reloading;
    const qsizetype count = out.size() + in.size();
    co_return count;
}

// ---- the offer at open ----

namespace {

// A date of the server's suggestion: an ISO date or date-time, its local calendar day.
std::optional<QDate> apiDate(const QJsonValue& value)
{
    // A value that is not a string, such as null or a missing key, becomes empty text and ends as
    // "no date", the same as a blank string.
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
    if (stamp.isValid())
        return stamp.toLocalTime().date();
    return std::nullopt;
}

// Text that does not read as a date is returned trimmed instead of dropped, so the question built
// from it still shows what the server sent.
QString formatApiDate(const QString& value)
{
    const std::optional<QDate> date = apiDate(QJsonValue(value));
    return date ? formatDate(*date) : value.trimmed();
}

} // namespace

// Builds the question as four separate lines, which confirmMissingPeriod joins. A blank last day
// means no check is on record and selects the first wording; otherwise that day is named as the
// point after which the data is unconfirmed.
QStringList EracSyncFlow::missingPeriodQuestion(QDate from, const QString& lastCompletedDay, QDate to)
{
    const QString period = formatDate(from) + QStringLiteral(" - ") + formatDate(to);
    if (lastCompletedDay.trimmed().isEmpty())
        return {QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eRačuna."),
                QStringLiteral("Radi kontrole podataka prenetih iz ZUV-a"),
                QStringLiteral("predlaže se provera perioda ") + period + u'.', QStringLiteral("Pokrenuti sinhronizaciju?")};
    return {QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle ") + formatApiDate(lastCompletedDay) + u'.',
            QStringLiteral("Nedostaje period ") + period + u'.', QStringLiteral("Podaci će biti provereni i usklađeni sa SEF-om."),
            QStringLiteral("Pokrenuti sinhronizaciju sada?")};
}

QCoro::Task<bool> EracSyncFlow::confirmMissingPeriod(QDate from, QString lastCompletedDay, QDate to)
{
    // The text is finished before the dialog is built and captured by value, so the factory needs
    // nothing from this coroutine's frame.
    const QString text = missingPeriodQuestion(from, lastCompletedDay, to).join(u'\n');
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_page, [text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracMissingPeriod"));
        dialog->setTitle(QStringLiteral("Provera ažurnosti eRačuna"));
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Ne sada"), false);
        dialog->addCloseAction(QStringLiteral("Pokreni"), true, ZuvConfirmDialog::ActionStyle::Filled, true)->setIcon(zuvIcon(ZuvIcon::Sync));
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.goesWithContext = true}); // the page left meanwhile takes its question along
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    // A dialog that ends without either action gives an invalid answer, which counts as "not now".
    co_return answer.isValid() && answer.toBool();
}

// Asks the server whether a period is missing, asks the operator, and only then synchronises. Busy
// is not taken while the question is open; syncPeriod tests it again, so if other work began in
// the meantime the confirmed start ends there without effect.
QCoro::Task<void> EracSyncFlow::offerMissingSync()
{
    if (m_state.busy)
        co_return;
    QPointer<EracSyncFlow> self(this);
    const EracRepository repository = m_state.repository;
    try {
        QCoro::Task<QJsonObject> suggesting = repository.syncPeriodSuggestion();
        const QJsonObject suggestion = co_await suggesting;
        // Only the JSON boolean true counts as up to date. A missing key, a number or the text
        // "true" goes on to the date checks.
        if (!self || suggestion.value(QStringLiteral("up_to_date")) == QJsonValue(true))
            co_return;
        const std::optional<QDate> from = apiDate(suggestion.value(QStringLiteral("date_from")));
        const std::optional<QDate> to = apiDate(suggestion.value(QStringLiteral("date_to")));
        // Both bounds must be readable and in order before the operator is asked anything. Equal
        // bounds pass and mean a single day.
        if (!from || !to || *from > *to)
            co_return;
        const QJsonValue lastValue = suggestion.value(QStringLiteral("last_completed_day"));
        // A named value: a coroutine's by-value parameter made from a conditional's temporary is
        // destroyed twice by this compiler.
        const QString last = lastValue.isString() ? lastValue.toString() : QString();
        QCoro::Task<bool> asking = confirmMissingPeriod(*from, last, *to);
        const bool start = co_await asking;
        if (!start || !self)
            co_return;
        QCoro::Task<void> syncing = syncPeriod(*from, *to);
        co_await syncing;
    } catch (const AppError& e) {
        // A failed suggestion only leaves a line in the status, so opening the page is not
        // interrupted by an error dialog.
        if (self)
            m_host.setStatus(QStringLiteral("Provera poslednjeg SEF ažuriranja nije uspela: ") + e.message());
    }
}

// Has two outcomes. If the server reports a missing period, that period goes to syncPeriod without
// a question; if it is up to date, no job is started and only the changes already on the server
// are pulled into the local lists.
QCoro::Task<void> EracSyncFlow::smartSync()
{
    if (m_state.busy)
        co_return;
    QPointer<EracSyncFlow> self(this);
    try {
        QCoro::Task<QJsonObject> suggesting = m_state.repository.syncPeriodSuggestion();
        const QJsonObject suggestion = co_await suggesting;
        if (!self)
            co_return;
        if (suggestion.value(QStringLiteral("up_to_date")) != QJsonValue(true)) {
            // The first ten characters are the date part, so "2025-03-04T10:00:00" gives 4 March
            // 2025, the day as written and with no time zone applied.
            const QDate from = QDate::fromString(suggestion.value(QStringLiteral("date_from")).toString().left(10), Qt::ISODate);
            const QDate to = QDate::fromString(suggestion.value(QStringLiteral("date_to")).toString().left(10), Qt::ISODate);
            if (from.isValid() && to.isValid() && from <= to) {
                QCoro::Task<void> syncing = syncPeriod(from, to);
                co_await syncing;
            }
            co_return;
        }
        // Busy is taken only on this branch. Setting it before the period branch above would make
        // syncPeriod return at its first test.
        m_state.busy = true;
        m_host.setStatus(QStringLiteral("Proveravam WEB promene preko DT_LAST..."));
        QCoro::Task<qsizetype> pulling = pullBothDirections();
        const qsizetype count = co_await pulling;
        if (!self)
            co_return;
        m_state.busy = false;
        m_host.setStatus(QStringLiteral("SEF je proveren zaključno sa jučerašnjim danom. WEB→lokalno osveženo %1 slogova.").arg(count));
    } catch (const AppError& e) {
        if (!self)
            co_return;
        // Released on failure as well as on success; a busy flag left set would turn later calls
        // of this flow into no-ops.
        m_state.busy = false;
        m_host.setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + e.message());
    }
}

namespace {

// A progress dialog whose only action stops the work after the step in hand.
class EracStopProgress : public ZuvConfirmDialog
{
public:
    // Creates the content and its layout but does not put them into the dialog yet. A derived
    // class fills the layout in its own constructor and finishes with addStop.
    EracStopProgress(const QString& name, const QString& title, int width)
    {
        setObjectName(name);
        setTitle(title);
        content = new QWidget();
        content->setMinimumWidth(width);
        layout = new QVBoxLayout(content);
    }
    // Once the content is laid out: the content and the stop button.
    void addStop(const QString& text)
    {
        setContent(content);
        // The button is only created here. Whoever opens the dialog connects the click and later
        // closes the dialog through its surface, because a stop has to wait for the step in hand.
        stop = addAction(text, ActionStyle::Filled, true);
        stop->setIcon(zuvIcon(ZuvIcon::Stop));
        setKeyboardActions(true);
    }
    QWidget* content = nullptr;
    QVBoxLayout* layout = nullptr;
    QPushButton* stop = nullptr;
};

// The progress of one synchronisation job: two bars, three lines and "Stop".
class EracSyncProgress : public EracStopProgress
{
public:
    EracSyncProgress()
        : EracStopProgress(QStringLiteral("eracSyncProgress"), QStringLiteral("Sinhronizacija eRačuna"), 500)
    {
        period = new QLabel(QStringLiteral("Priprema perioda..."), content);
        period->setObjectName(QStringLiteral("eracSyncPeriod"));
        days = new QProgressBar(content);
        // Both bars count in whole percent, so showState can set them without knowing the totals
        // beforehand.
        days->setRange(0, 100);
        days->setTextVisible(false);
        dayPercent = new QLabel(QStringLiteral("0%"), content);
        dayPercent->setObjectName(QStringLiteral("eracSyncDayPercent"));
        message = new QLabel(QStringLiteral("Čekanje na obradu..."), content);
        message->setObjectName(QStringLiteral("eracSyncMessage"));
        items = new QProgressBar(content);
        items->setRange(0, 100);
        items->setTextVisible(false);
        itemPercent = new QLabel(QStringLiteral("0%"), content);
        itemPercent->setObjectName(QStringLiteral("eracSyncItemPercent"));
        detail = new QLabel(content);
        detail->setObjectName(QStringLiteral("eracSyncDetail"));
        // Stays hidden until the first status arrives, as there is no direction or document to
        // name before that.
        detail->hide();
        auto* note = new QLabel(QStringLiteral("STOP završava samo tekući SEF zahtev ili preuzimanje jednog XML-a, a zatim prekida pre sledećeg dokumenta."), content);
        note->setObjectName(QStringLiteral("eracSyncStopNote"));
        note->setWordWrap(true);
        // The secondary lines use 85 % of the label's own point size, so 10 points become 8.5 and
        // the size follows the application font.
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        for (QLabel* l : {note, detail, dayPercent, itemPercent})
            l->setFont(small);
        // The casts give the braced list one element type, which the loop needs to deduce it. The
        // order of the list is the order from top to bottom.
        for (QWidget* w : {static_cast<QWidget*>(period), static_cast<QWidget*>(days), static_cast<QWidget*>(dayPercent), static_cast<QWidget*>(message),
                 static_cast<QWidget*>(items), static_cast<QWidget*>(itemPercent), static_cast<QWidget*>(detail), static_cast<QWidget*>(note)})
            layout->addWidget(w);
        addStop(QStringLiteral("Stop"));
    }
    // One status of the job: the days and the documents of the day done, what the server does.
    void showState(const QJsonObject& s, bool stopRequested)
    {
        const int dayIndex = intOf(s.value(QStringLiteral("day_index")));
        const int dayTotal = intOf(s.value(QStringLiteral("day_total")));
        const int itemIndex = intOf(s.value(QStringLiteral("item_index")));
        const int itemTotal = intOf(s.value(QStringLiteral("item_total")));
        // Day 3 of 10 gives 0.3 and so 30 %. A total below 1 gives 0 without dividing, and an
        // index past the total is held at 100 %.
        const double dayFraction = dayTotal >= 1 ? std::clamp(double(dayIndex) / dayTotal, 0.0, 1.0) : 0.0;
        const double itemFraction = itemTotal >= 1 ? std::clamp(double(itemIndex) / itemTotal, 0.0, 1.0) : 0.0;
        days->setValue(qRound(dayFraction * 100));
        items->setValue(qRound(itemFraction * 100));
        // The label reads the value back from the bar, so the number and the bar cannot differ.
        dayPercent->setText(QStringLiteral("%1%").arg(days->value()));
        itemPercent->setText(QStringLiteral("%1%").arg(items->value()));
        QString shownPeriod = QStringLiteral("Priprema perioda...");
        if (dayTotal >= 1) {
            shownPeriod = QStringLiteral("Period: dan %1 od %2").arg(dayIndex).arg(dayTotal);
            const QString day = s.value(QStringLiteral("current_day")).toString();
            // A day that does not parse is shown as the server wrote it, and an empty one adds
            // nothing to the line.
            const QDate d = QDate::fromString(day, Qt::ISODate);
            if (!day.isEmpty())
                shownPeriod += QStringLiteral(" – ") + (d.isValid() ? formatDate(d) : day);
        }
        period->setText(shownPeriod);
        const QString text = s.value(QStringLiteral("message")).toString();
        // Once a stop is requested, this line keeps the text set by the stop handler. Without the
        // test, the next poll would overwrite it with ordinary progress.
        if (!stopRequested)
            message->setText(itemTotal < 1 ? (text.isEmpty() ? QStringLiteral("Čekanje na obradu...") : text)
                                           : QStringLiteral("%1 – %2 od %3").arg(text.isEmpty() ? QStringLiteral("Obrada") : text).arg(itemIndex).arg(itemTotal));
        // Only the exact value "IN" is shown as received; any other value, or none, is shown as
        // sent.
        QString shownDetail = QStringLiteral("Smer: ") + (s.value(QStringLiteral("direction")).toString() == u"IN" ? QStringLiteral("primljeni") : QStringLiteral("poslati"));
        const QString current = s.value(QStringLiteral("current_invoice_id")).toString();
        if (!current.isEmpty())
            shownDetail += QStringLiteral("   SEF ID: ") + current;
        detail->setText(shownDetail);
        // The text begins with the direction and so is not empty: this call is what reveals the
        // label the constructor hid.
        detail->setVisible(!shownDetail.isEmpty());
    }
    QLabel* period = nullptr;
    QLabel* dayPercent = nullptr;
    QLabel* itemPercent = nullptr;
    QLabel* message = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* days = nullptr;
    QProgressBar* items = nullptr;
};

} // namespace

// Runs one synchronisation from start to finish: it checks access, limits the period to yesterday,
// opens the progress dialog, starts the server job and polls it until a final state, then pulls
// the changes into the local lists. Errors after the access check are turned into the status text,
// and success and failure meet again at the end, where the dialog is closed and busy released.
QCoro::Task<void> EracSyncFlow::syncPeriod(QDate from, QDate to)
{
    if (m_state.busy)
        co_return;
    QPointer<EracSyncFlow> self(this);
    // Taken before the first wait, so a second start made during the access check returns at once.
    m_state.busy = true;
    m_host.setStatus(QStringLiteral("Provera podešavanja za sinhronizaciju..."));
    // The message is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the notice below is awaited.
    QString refused;
    try {
        QCoro::Task<void> checking = m_state.repository.checkSyncAccess();
        co_await checking;
    } catch (const AppError& e) {
        refused = e.message();
    }
    if (!self)
        co_return;
    if (!refused.isEmpty()) {
        // Released before the notice is awaited, so an open message does not keep the flow locked.
        // Nothing of the flow is touched after that wait.
        m_state.busy = false;
        m_host.setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + refused);
        co_await ZuvConfirmDialog::inform(m_page, refused, QStringLiteral("Sinhronizacija nije pokrenuta"));
        co_return;
    }
    m_syncStopRequested = false;
    m_host.setStatus(QStringLiteral("Sinhronizacija sa SEF-om je pokrenuta..."));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // A period may not reach today. Asked for today alone, it first gets yesterday as its end, and
    // then the start is pulled back to it, leaving yesterday as a single day.
    if (to > yesterday)
        to = yesterday;
    if (from > to)
        from = to;
    // The limited period is remembered, so the settings start from it the next time unless the
    // server suggests another.
    m_from = from;
    m_to = to;
    // The pointer becomes null when the dialog is destroyed, which can happen while the job still
    // runs, so the uses below test it first.
    QPointer<EracSyncProgress> progress;
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(m_page, [&](ZuvDialogSurface*) -> QWidget* {
        progress = new EracSyncProgress();
        return progress;
    }, false);
    // The id stays empty until the server names the job, and ended turns true once a final state
    // has been read. Together they tell the error handler whether a server job may still be
    // running.
    QString jobId;
    bool ended = false;
    // Asks the server to stop the job, at most once at a time: the flag is set before the request,
    // so a second press does nothing. It is called by the button, by the start path for an early
    // press, and by the poll loop when progress stalls.
    const auto requestStop = [this, self, &jobId, progress]() -> QCoro::Task<void> {
        if (!self || m_syncStopRequested)
            co_return;
        m_syncStopRequested = true;
        if (progress) {
            progress->message->setText(QStringLiteral("Zaustavljanje posle tekućeg SEF zahteva..."));
            progress->stop->setEnabled(false);
        }
        // A press before the id is known leaves just the flag behind; the code after the start
        // picks it up and sends the request then.
        if (jobId.isEmpty())
            co_return;
        try {
            QCoro::Task<QJsonObject> stopping = m_state.repository.stopSyncJob(jobId);
            co_await stopping;
        } catch (const AppError& e) {
            if (!self)
                co_return;
            // The server did not accept the stop, so the flag is cleared and the button enabled
            // again; otherwise another attempt would return at the first test.
            m_syncStopRequested = false;
            if (progress) {
                progress->message->setText(QStringLiteral("Server nije potvrdio zaustavljanje. Pokušajte ponovo."));
                progress->detail->setText(e.message());
                progress->stop->setEnabled(true);
            }
        }
    };
    // The flow is the context object, so the connection ends if the flow is destroyed before the
    // dialog.
    if (progress)
        connect(progress->stop, &QPushButton::clicked, this, [requestStop] { requestStop(); });
    try {
        QCoro::Task<QJsonObject> starting = m_state.repository.startSyncJob(from, to);
        const QJsonObject started = co_await starting;
        // The window may have closed while the server answered: its state is gone with it.
        if (!self)
            co_return;
        // Going through QVariant accepts an id sent as a number or as a string: 42 and "42" both
        // give "42". A missing id gives empty text and is treated as a failed start.
        jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
        if (jobId.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio identifikator sinhronizacije."));
        // Stop was pressed while the job was being started. The flag is cleared first because
        // requestStop returns at once when it is set, and now there is an id to send.
        if (m_syncStopRequested) {
            m_syncStopRequested = false;
            QCoro::Task<void> stopping = requestStop();
            co_await stopping;
            if (!self)
                co_return;
        }
        QString state;
        QString lastMessage;
        QString previous;
        QDateTime lastChange = QDateTime::currentDateTime();
        for (;;) {
            QCoro::Task<QJsonObject> polling = m_state.repository.syncJobStatus(jobId);
            const QJsonObject s = co_await polling;
            if (!self)
                co_return;
            state = s.value(QStringLiteral("state")).toString();
            lastMessage = s.value(QStringLiteral("message")).toString();
            // The listed fields are joined into one text that changes whenever one of them does.
            // It is compared with the text of the previous poll to tell progress from a
            // standstill.
            QStringList signatureParts;
            for (const char* k : {"state", "day_index", "direction", "phase", "item_index", "item_total", "current_invoice_id", "message"})
                signatureParts.append(s.value(QLatin1String(k)).toVariant().toString());
            const QString signature = signatureParts.join(u'|');
            // With the last change at 10:00:00, an identical status at 10:03:00 is still accepted
            // and one at 10:03:01 is not. The first poll cannot match, since previous is empty
            // while a signature contains at least its separators.
            if (signature == previous && lastChange.secsTo(QDateTime::currentDateTime()) > 180) {
                QCoro::Task<void> stopping = requestStop();
                co_await stopping;
                if (!self)
                    co_return;
                // Thrown with ended still false, so the handler adds the warning that the end of
                // the server job is not confirmed.
                throw AppError(QStringLiteral("Server tri minuta ne prijavljuje napredak. Zatraženo je zaustavljanje."));
            }
            if (signature != previous)
                lastChange = QDateTime::currentDateTime();
            previous = signature;
            if (progress)
                progress->showState(s, m_syncStopRequested);
            // These three states end the polling; any other, an unknown or empty one included, is
            // polled again until progress stalls for too long.
            if (state == u"completed" || state == u"stopped" || state == u"error")
                break;
            co_await pause(500);
            if (!self)
                co_return;
        }
        // Set before the error state is thrown: the server itself reported the end, so the warning
        // about an unconfirmed job is left out.
        ended = true;
        if (state == u"error")
            throw AppError(lastMessage.isEmpty() ? QStringLiteral("Sinhronizacija nije uspela.") : lastMessage);
        // The final state decides, not the press. If the job completed before a requested stop
        // took effect, the result is reported as completed.
        m_syncStopRequested = state == u"stopped";
        if (progress) {
            progress->period->setText(m_syncStopRequested ? QStringLiteral("Sinhronizacija je zaustavljena.") : QStringLiteral("Period je obrađen."));
            progress->message->setText(QStringLiteral("Prenos promena u lokalnu bazu..."));
        }
        // The pull runs after a stopped job too, because the documents finished before the stop
        // are already on the server.
        QCoro::Task<qsizetype> pulling = pullBothDirections();
        const qsizetype count = co_await pulling;
        if (!self)
            co_return;
        // The status is stored in the state here, and the redraw at the end of the method follows
        // once busy is released.
        m_state.status = m_syncStopRequested
                       ? QStringLiteral("Sinhronizacija je zaustavljena. Završeni dokumenti su sačuvani; lokalno je osveženo %1 slogova.").arg(count)
                       : QStringLiteral("Sinhronizacija je završena. Lokalno je osveženo %1 slogova.").arg(count);
    } catch (const AppError& e) {
        if (!self)
            co_return;
        QString warning;
        // Added only when the server gave an id but no final state was read, as after a lost
        // connection during polling. A failed start has no id and gets no warning.
        if (!jobId.isEmpty() && !ended)
            warning = QStringLiteral(" Završetak serverskog posla %1 nije potvrđen; nemojte pokretati novu sinhronizaciju dok se stanje ne proveri.").arg(jobId);
        m_state.status = QStringLiteral("Sinhronizacija nije uspela: ") + e.message() + warning;
    }
    // Reached after both success and a caught error, so the progress dialog does not stay open
    // after a failure.
    if (surface)
        surface->finish();
    if (!self)
        co_return;
    m_state.busy = false;
    m_host.redraw();
}

namespace {

// The progress of a status rebuild: a line, a bar with its percentage and "STOP".
class EracRebuildProgress : public EracStopProgress
{
public:
    // Puts the text above a row in which the bar takes the spare width and the percentage only
    // what it needs; the stop button comes last, once the layout is filled.
    EracRebuildProgress()
        : EracStopProgress(QStringLiteral("eracRebuildProgress"), QStringLiteral("Rekonstrukcija statusa eRačuna"), 480)
    {
        text = new QLabel(QStringLiteral("Priprema rekonstrukcije statusa..."), content);
        text->setObjectName(QStringLiteral("eracRebuildText"));
        auto* row = new QHBoxLayout();
        bar = new QProgressBar(content);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        percent = new QLabel(QStringLiteral("0%"), content);
        percent->setObjectName(QStringLiteral("eracRebuildPercent"));
        row->addWidget(bar, 1);
        row->addWidget(percent);
        layout->addWidget(text);
        layout->addLayout(row);
        addStop(QStringLiteral("STOP"));
    }
    // Updates the line and the bar together. By C++ name lookup this overload hides
    // QWidget::show() for calls made through this class.
    void show(const QString& line, int done, int total)
    {
        text->setText(line);
        // One of three days gives 33 and two give 67, rounded to the nearest whole. A total of 0
        // gives 0 instead of a division by zero.
        const int value = total > 0 ? int(std::lround(100.0 * done / total)) : 0;
        bar->setValue(value);
        percent->setText(QStringLiteral("%1%").arg(value));
    }
    QLabel* text = nullptr;
    QLabel* percent = nullptr;
    QProgressBar* bar = nullptr;
};

} // namespace

// Has the server rebuild the statuses with one request per day, then replaces both local lists
// with the server's. Working by the day is what lets a stop take effect between two requests and
// the progress be counted. A refused start returns without a message.
QCoro::Task<void> EracSyncFlow::rebuildPeriod(QDate from, QDate to)
{
    // Only the main operator rebuilds statuses; the server refuses anyone else anyway.
    if (m_state.busy || m_state.session.permissionOperId().trimmed() != u"00" || !from.isValid() || !to.isValid() || to < from)
        co_return;
    QPointer<EracSyncFlow> self(this);
    // Both bounds count: from 1 to 3 March daysTo gives 2, and the period has 3 days.
    const int days = int(from.daysTo(to)) + 1;
    int done = 0;
    int reset = 0;
    int rebuilt = 0;
    m_rebuildStopRequested = false;
    m_state.busy = true;
    m_host.setStatus(QStringLiteral("Rekonstrukcija statusa je pokrenuta..."));
    QPointer<EracRebuildProgress> progress;
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(m_page, [&](ZuvDialogSurface*) -> QWidget* {
        progress = new EracRebuildProgress();
        return progress;
    }, false);
    if (progress)
        connect(progress->stop, &QPushButton::clicked, this, [this, progress] {
            // Only the flag is set here. The loop reads it before the next day, so the request in
            // hand runs to its end and its counts are included.
            m_rebuildStopRequested = true;
            if (progress) {
                progress->text->setText(QStringLiteral("Zaustavljanje posle tekućeg dana..."));
                progress->stop->setEnabled(false);
            }
        });
    co_await pause(0);
    if (!self)
        co_return;
    bool failed = false;
    try {
        for (QDate day = from; day <= to && !m_rebuildStopRequested; day = day.addDays(1)) {
            // The text names the day being worked on, while the bar shows the days finished: the
            // first of three days reads "dan 1 od 3" at 0 %, and the bar moves to 33 when it is
            // done.
            if (progress)
                progress->show(QStringLiteral("Obrada %1 — dan %2 od %3...").arg(formatDate(day)).arg(done + 1).arg(days), done, days);
            QCoro::Task<QJsonObject> rebuilding = m_state.repository.rebuildDay(day);
            const QJsonObject reply = co_await rebuilding;
            if (!self)
                co_return;
            reset += intOf(reply.value(QStringLiteral("reset_fields")));
            rebuilt += intOf(reply.value(QStringLiteral("rebuilt_changes")));
            ++done;
            // Skipped after a stop, so the message set by the button is not replaced by that of
            // the finished day.
            if (progress && !m_rebuildStopRequested)
                progress->show(QStringLiteral("Završen %1 — %2 od %3 dana.").arg(formatDate(day)).arg(done).arg(days), done, days);
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        // Makes the replacement below be skipped, so the error text stays as the status and the
        // local lists are left as they were.
        failed = true;
        m_state.status = QStringLiteral("Rekonstrukcija statusa nije uspela: ") + e.message();
    }
    if (!failed) {
        // Taken before the replacement starts, because the button can still be pressed during it.
        // Such a late press changes the flag but not the report, which then still says that all
        // days were done.
        const bool stopped = m_rebuildStopRequested;
        if (progress)
            progress->text->setText(QStringLiteral("Prenos promena u lokalnu bazu..."));
        try {
            // This also runs after a stop, so the days already rebuilt on the server reach the
            // local lists. Each direction is awaited in turn, and the lists are reloaded after
            // both.
            QCoro::Task<QList<EracRow>> replacingSent = m_state.repository.replaceLocalFromServer(QStringLiteral("OUT"));
            co_await replacingSent;
            if (!self)
                co_return;
            QCoro::Task<QList<EracRow>> replacingReceived = m_state.repository.replaceLocalFromServer(QStringLiteral("IN"));
            co_await replacingReceived;
            if (!self)
                co_return;
            QCoro::Task<void> reloading = m_host.reloadBothLists();
            co_await reloading;
            if (!self)
                co_return;
            // A stopped run reports how many of the days were done; a full one reports the days
            // with the totals of reset and rewritten statuses summed in the loop.
            m_state.status = stopped ? QStringLiteral("Rekonstrukcija je zaustavljena posle %1 od %2 dana. Završene promene su sačuvane.").arg(done).arg(days)
                               : QStringLiteral("Rekonstrukcija završena: %1 dana, %2 poništenih i %3 ponovo upisanih statusa.")
                                     .arg(done)
                                     .arg(reset)
                                     .arg(rebuilt);
        } catch (const AppError& e) {
            if (!self)
                co_return;
            m_state.status = QStringLiteral("Rekonstrukcija statusa nije uspela: ") + e.message();
        }
    }
    if (surface)
        surface->finish();
    if (!self)
        co_return;
    // Success, stop and failure all come here, so busy is released in one place and the redraw
    // follows it.
    m_state.busy = false;
    m_host.redraw();
}

namespace {

// The period the settings dialog shows: its date buttons change it, its start buttons take it.
struct SettingsPeriod
{
    // The dialog's handlers share one instance through a shared_ptr, so a date changed by one
    // button is seen by the others when they are pressed.
    QDate from;
    QDate to;
};

// The settings' box: as wide as it is given (it wraps its period line), asking for the wanted width.
class SettingsBox : public QFrame
{
public:
    explicit SettingsBox(int wanted)
        : m_wanted(wanted)
    {
    }
    QSize sizeHint() const override
    {
        // With 680 wanted and a minimum of 300 the width is 680; with a minimum of 720 it is 720.
        // The height is then asked for that same width, as the wrapped row is taller when the box
        // is narrow.
        const int width = std::max(m_wanted, minimumSizeHint().width());
        return {width, hasHeightForWidth() ? heightForWidth(width) : QFrame::sizeHint().height()};
    }

private:
    int m_wanted;
};

// "Rekonstrukcija statusa" of the settings, asked once more before the settings close with it.
void addRebuild(ZuvConfirmDialog* dialog, QWidget* content, QVBoxLayout* column, std::shared_ptr<SettingsPeriod> period)
{
    auto* rebuild = new QPushButton(zuvIcon(ZuvIcon::Replay), QStringLiteral("Rekonstrukcija statusa"), content);
    rebuild->setObjectName(QStringLiteral("eracSettingsRebuild"));
    column->addWidget(rebuild, 0, Qt::AlignLeft);
    // Opens the question over the settings, which stay open beneath it. Confirming closes them
    // with the rebuild as their answer; declining leaves them as they were.
    QObject::connect(rebuild, &QPushButton::clicked, dialog, [dialog, period] {
        const QString question = QStringLiteral("Statusi za period %1 - %2 biće ponovo izgrađeni iz postojećih Day fajlova na WEB serveru. Nastaviti?")
                                     .arg(formatDate(period->from), formatDate(period->to));
        QPointer<ZuvDialogSurface> ask = showZuvDialog(dialog, [question](ZuvDialogSurface*) -> QWidget* {
            auto* confirm = new ZuvConfirmDialog();
            confirm->setObjectName(QStringLiteral("eracRebuildQuestion"));
            confirm->setTitle(QStringLiteral("Rekonstrukcija statusa"));
            confirm->setText(question);
            confirm->addCloseAction(QStringLiteral("Odustani"), false);
            confirm->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            confirm->setKeyboardActions(true);
            return confirm;
        });
        QPointer<ZuvConfirmDialog> settings(dialog);
        // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
        // copied into the coroutine's frame, while captures would sit in this temporary closure,
        // which is gone before the answer arrives.
        [](QPointer<ZuvDialogSurface> asked, QPointer<ZuvConfirmDialog> owner, QDate a, QDate b) -> QCoro::Task<void> {
            QCoro::Task<QVariant> answering = zuvDialogResult(asked);
            const QVariant yes = co_await answering;
            // An invalid answer converts to false, so a question closed without a choice does
            // nothing. The list holds the action and the two dates in the order in which
            // openSettings reads them.
            if (yes.toBool() && owner)
                owner->closeWith(QVariantList{QStringLiteral("rebuild"), a, b});
        }(ask, settings, period->from, period->to);
    });
}

// One bound of the period as a button 145 wide showing its date; a press opens the date picker over
// the dialog with the days from 1 January 2021 to yesterday. A bound chosen past the other moves
// the other along; a cancelled picker changes nothing.
QPushButton* periodDateButton(ZuvConfirmDialog* dialog, QWidget* parent, std::shared_ptr<SettingsPeriod> period, bool from, QDate yesterday,
                              std::function<void()> redraw)
{
    auto* button = new QPushButton(formatDate(from ? period->from : period->to), parent);
    button->setObjectName(from ? QStringLiteral("eracSyncFrom") : QStringLiteral("eracSyncTo"));
    button->setFixedWidth(145);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, period, from, yesterday, redraw] {
        // The options are filled at each press, so the picker opens on the bound as it stands
        // then, including a change caused by the other button.
        ZuvDatePickerDialog::Options options;
        options.initialDate = from ? period->from : period->to;
        options.firstDate = QDate(2021, 1, 1);
        options.lastDate = yesterday;
        [](QPointer<ZuvConfirmDialog> owner, ZuvDatePickerDialog::Options chosen, std::shared_ptr<SettingsPeriod> shown, bool isFrom,
           std::function<void()> show) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(owner, chosen);
            const std::optional<QDate> picked = co_await picking;
            // Ends if the settings were closed while the picker was open, or if no date was
            // picked.
            if (!owner || !picked)
                co_return;
            // With a period of 1 to 10 March, a start of 15 March moves the end to 15 March too,
            // and an end of 20 February moves the start back to 20 February. The start therefore
            // does not come after the end.
            if (isFrom) {
                shown->from = *picked;
                shown->to = std::max(shown->to, *picked);
            } else {
                shown->to = *picked;
                shown->from = std::min(shown->from, *picked);
            }
            // Repaints both buttons, since the choice may have moved the other bound as well.
            show();
        }(dialog, options, period, from, redraw);
    });
    return button;
}

// The settings: the period to check, its synchronisation, and for the main operator the status
// rebuild; closes with the action and the period, or with nothing. `width` is the box's wanted width.
QWidget* settingsDialog(QDate from, QDate to, bool mainOperator, QDate yesterday, int width)
{
    auto* dialog = new ZuvConfirmDialog();
    dialog->setObjectName(QStringLiteral("eracSyncSettings"));
    dialog->setTitle(QStringLiteral("Podešavanja"));
    // The box side margins of the dialog come on top of the box's own width.
    dialog->setMaximumDialogWidth(width + 48);
    auto* content = new SettingsBox(width);
    content->setObjectName(QStringLiteral("eracSyncSettingsBox"));
    // The selector names this one object, so the border is not inherited by the labels and buttons
    // inside the box.
    content->setStyleSheet(QStringLiteral("#eracSyncSettingsBox{border:1px solid #c8c8c8;}"));
    auto* column = new QVBoxLayout(content);
    auto* heading = new QLabel(QStringLiteral("Period provere statusa dokumenata:"), content);
    heading->setStyleSheet(QStringLiteral("font-weight:bold;"));
    column->addWidget(heading);
    // The period and its start wrap onto a second line where the dialog is narrow.
    ZuvFlowLayout* line = ZuvFlowLayout::inNewBox(content);
    line->parentWidget()->setObjectName(QStringLiteral("eracSyncPeriodRow"));
    auto period = std::make_shared<SettingsPeriod>(SettingsPeriod{from, to});
    // The redraw closure is needed to create the buttons it later updates, so it shares this pair,
    // which is filled right afterwards. The QPointers make it skip a button that does not exist
    // yet or is already gone.
    auto buttons = std::make_shared<std::pair<QPointer<QPushButton>, QPointer<QPushButton>>>();
    const auto redraw = [period, buttons] {
        if (buttons->first)
            buttons->first->setText(formatDate(period->from));
        if (buttons->second)
            buttons->second->setText(formatDate(period->to));
    };
    buttons->first = periodDateButton(dialog, content, period, true, yesterday, redraw);
    buttons->second = periodDateButton(dialog, content, period, false, yesterday, redraw);
    line->addWidget(buttons->first);
    line->addWidget(new QLabel(QStringLiteral("-"), content));
    line->addWidget(buttons->second);
    auto* sync = new QPushButton(zuvIcon(ZuvIcon::Sync), QStringLiteral("Sinhronizacija"), content);
    sync->setObjectName(QStringLiteral("eracSettingsSync"));
    line->addWidget(sync);
    column->addWidget(line->parentWidget());
    QObject::connect(sync, &QPushButton::clicked, dialog, [dialog, period] {
        // The dates are read at the press, so the answer carries the latest choice and not the
        // period the dialog was opened with.
        dialog->closeWith(QVariantList{QStringLiteral("sync"), period->from, period->to});
    });
    if (mainOperator)
        addRebuild(dialog, content, column, period);
    dialog->setContent(content);
    // The empty QVariant is the answer for "nothing chosen"; openSettings recognises it as invalid
    // and leaves the stored period alone.
    dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
    dialog->setKeyboardActions(true);
    return dialog;
}

} // namespace

// Collects a period and an action from the dialog and passes them on to syncPeriod or
// rebuildPeriod. Busy is not held while the dialog is open, so both methods test it again when
// they start.
QCoro::Task<void> EracSyncFlow::openSettings()
{
    if (m_state.busy)
        co_return;
    QPointer<EracSyncFlow> self(this);
    // Decides only whether the rebuild button is offered; rebuildPeriod makes the same test itself
    // before it does anything.
    const bool mainOperator = m_state.session.permissionOperId().trimmed() == u"00";
    QDate from = m_from;
    QDate to = m_to;
    // The server's proposal of the period to check, when it reads; a failure leaves the page's.
    try {
        QCoro::Task<QJsonObject> suggesting = m_state.repository.syncPeriodSuggestion();
        const QJsonObject suggestion = co_await suggesting;
        if (!self)
            co_return;
        // Each bound is replaced on its own, so a reply with one readable date keeps the other
        // from the page. If the page starts on 10 March and the server gives only an end of 5
        // March, the start is lowered to 5 March below.
        if (const std::optional<QDate> d = apiDate(suggestion.value(QStringLiteral("date_from"))))
            from = *d;
        if (const std::optional<QDate> d = apiDate(suggestion.value(QStringLiteral("date_to"))))
            to = *d;
        if (from > to)
            from = to;
    } catch (const AppError&) {
        // without the server's suggestion the dates stay as they were chosen
    }
    // Needed again here, because a failed request jumps past the check inside the try block.
    if (!self)
        co_return;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const int width = int(responsiveDialogWidth(m_page, 680));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_page, [from, to, mainOperator, yesterday, width](ZuvDialogSurface*) -> QWidget* {
        return settingsDialog(from, to, mainOperator, yesterday, width);
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    if (!self || !answer.isValid())
        co_return;
    const QVariantList chosen = answer.toList();
    // The period is kept as soon as the dialog returns an action, even if the work started below
    // is then refused or fails.
    m_from = chosen.value(1).toDate();
    m_to = chosen.value(2).toDate();
    m_host.redraw();
    // The dialog answers with "rebuild" or "sync", so the other branch stands for the
    // synchronisation.
    if (chosen.value(0).toString() == u"rebuild") {
        QCoro::Task<void> rebuilding = rebuildPeriod(m_from, m_to);
        co_await rebuilding;
    } else {
        QCoro::Task<void> syncing = syncPeriod(m_from, m_to);
        co_await syncing;
    }
}

} // namespace zuv

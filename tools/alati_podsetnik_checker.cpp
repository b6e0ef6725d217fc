/*
 * Takes reminders and snoozed copies from a store and puts them before the user one after another.
 * The check at start and the check of a new minute both end in fire(), which claims the alert,
 * shows it and writes the answer back to the store. Ticks do nothing before the store is loaded or
 * while m_alertOpen is set. The coroutines can outlive the checker, the store and the widget, so
 * they test guarded pointers after each wait.
 */
#include "tools/alati_podsetnik_checker.h"

#include "tools/alati_podsetnici_dialogs.h"

#include <QWidget>

namespace zuv {

// An empty clock or alert is replaced here, so both can be called without a test; an empty place
// is handled in fire().
AlatiPodsetnikChecker::AlatiPodsetnikChecker(AlatiPodsetniciStore* store, std::function<QWidget*()> place, Clock now, Alert alert, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_place(std::move(place))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_alert(alert ? std::move(alert) : Alert([](QWidget* at, AlatiPodsetnik r) { return showUpecatljivPodsetnik(at, std::move(r)); }))
{
}

QCoro::Task<> AlatiPodsetnikChecker::start()
{
    if (!m_store)
        co_return;
    m_store->ucitaj();
    QCoro::Task<> missed = checkMissed();
    co_await std::move(missed);
}

QCoro::Task<> AlatiPodsetnikChecker::checkMissed()
{
    if (m_alertOpen || !m_store)
        co_return;
    const QDateTime now = m_now();
    // A snooze that came due while the program was closed first, then the first missed reminder.
    for (const AlatiPodsetnik& copy : m_store->odlozeni())
        if (copy.jePropustenJednokratan(now)) {
            QCoro::Task<> shown = fire(copy, false, true);
            co_await std::move(shown);
            co_return;
        }
    for (const AlatiPodsetnik& r : m_store->stavke())
        if (r.jePropustenJednokratan(now)) {
            QCoro::Task<> shown = fire(r, true, false);
            co_await std::move(shown);
            co_return;
        }
}

void AlatiPodsetnikChecker::tick()
{
    if (!m_store || !m_store->ucitano() || m_alertOpen)
        return;
    const QDateTime now = m_now();
    const QString minute = now.toString(QStringLiteral("yyyy-M-d-H-m"));
    if (minute == m_lastMinute)
        return;
    m_lastMinute = minute;
    // The task is dropped on purpose of the slot-like call: a QCoro task starts at once and runs
    // on without its handle.
    checkMinute(now);
}

QCoro::Task<> AlatiPodsetnikChecker::checkMinute(QDateTime now)
{
    // Read again: another window of the program may have added, switched off or snoozed meanwhile.
    m_store->osvezi();
    const QDate day = now.date();
    const QTime time = now.time();
    // Collected as copies first, because fire() changes the store's lists while this loop is still
    // running.
    QList<std::pair<AlatiPodsetnik, bool>> due; // reminder, is a snoozed copy
    for (const AlatiPodsetnik& copy : m_store->odlozeni())
        if (copy.dospeva(day, time))
            due.append({copy, true});
    for (const AlatiPodsetnik& r : m_store->stavke())
        if (r.dospeva(day, time))
            due.append({r, false});
    QPointer<AlatiPodsetnikChecker> self = this;
    for (const auto& [reminder, snoozed] : due) {
        if (!self || !m_store)
            co_return;
        QCoro::Task<> shown = fire(reminder, !snoozed && reminder.ponavljanje == PodsetnikPonavljanje::jednom, snoozed);
        co_await std::move(shown);
    }
}

QCoro::Task<> AlatiPodsetnikChecker::fire(AlatiPodsetnik reminder, bool deactivate, bool snoozedCopy)
{
    QWidget* place = m_place ? m_place() : nullptr;
    if (!place || !m_store)
        co_return;
    QPointer<QWidget> at = place;
    QPointer<AlatiPodsetnikChecker> self = this;
    QPointer<AlatiPodsetniciStore> store = m_store;
    // Another window of the program that claimed this minute shows it; this one stays quiet.
    if (!store->zauzmiJavljanje(reminder.id, m_now()))
        co_return;
    // Removed before the alert opens, so that a copy snoozed once more is stored anew and stays.
    if (snoozedCopy)
        store->ukloniOdlozene(reminder.id);
    m_alertOpen = true;
    std::optional<bool> answer;
    try {
        QCoro::Task<std::optional<bool>> alert = m_alert(at, reminder);
        answer = co_await std::move(alert);
        // An empty answer does not equal false, so an alert closed otherwise stores no snooze.
        if (self && store && answer == false)
            store->odlozi(podsetnikOdlozenaKopija(reminder, m_now().addSecs(300)));
        if (self && store && deactivate)
            store->postaviAktivan(reminder.id, false);
    } catch (...) {
        // Without this a failed alert would leave the flag set and silence all later ticks.
        if (self)
            m_alertOpen = false;
        throw;
    }
    if (self)
        m_alertOpen = false;
}

} // namespace zuv

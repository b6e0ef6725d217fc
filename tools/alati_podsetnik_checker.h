#pragma once

// When reminders reach the user: once at start the first missed one-time reminder (or a snooze
// whose moment passed while the program was closed), then at the first tick of every minute the
// reminders and snoozes due in it, one alert at a time. A reminder is alerted by the one process
// that claims it for the minute; a snooze is stored, so it comes back after a restart.

#include "tools/alati_podsetnici.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

class AlatiPodsetnikChecker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // true acknowledged, false snooze, none closed otherwise.
    using Alert = std::function<QCoro::Task<std::optional<bool>>(QWidget* place, AlatiPodsetnik reminder)>;

    // place: where alerts open (none: a due reminder is not shown, its minute counts as checked).
    AlatiPodsetnikChecker(AlatiPodsetniciStore* store, std::function<QWidget*()> place, Clock now = {}, Alert alert = {}, QObject* parent = nullptr);

    // Loads the store and alerts the first missed one-time reminder.
    QCoro::Task<> start();
    // The one-second tick: checks a new minute unless an alert is open.
    void tick();
    bool alertOpen() const { return m_alertOpen; }

private:
    QCoro::Task<> checkMissed();
    QCoro::Task<> checkMinute(QDateTime now);
    QCoro::Task<> fire(AlatiPodsetnik reminder, bool deactivate, bool snoozedCopy);

    QPointer<AlatiPodsetniciStore> m_store;
    std::function<QWidget*()> m_place;
    Clock m_now;
    Alert m_alert;
    bool m_alertOpen = false;
    QString m_lastMinute;
};

} // namespace zuv

#pragma once

#include "erac/window/erac_page_host.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QStringList>

class QWidget;

namespace zuv {

// The page's work with SEF over a period of days: the synchronisation job the server runs with
// its progress and Stop, the status rebuild of the main operator with its STOP, the settings that
// choose the period, and the offer at open to check a period SEF has not confirmed.
class EracSyncFlow : public QObject
{
    Q_OBJECT
public:
    EracSyncFlow(EracPageState& state, EracPageHost& host, QWidget* page);

    // The period the server proposes when SEF is behind; otherwise the changes of yesterday.
    QCoro::Task<void> smartSync();
    QCoro::Task<void> syncPeriod(QDate from, QDate to);
    QCoro::Task<void> rebuildPeriod(QDate from, QDate to);
    QCoro::Task<void> openSettings();

    QCoro::Task<void> offerMissingSync();
    // The question; true only for "Pokreni".
    QCoro::Task<bool> confirmMissingPeriod(QDate from, QString lastCompletedDay, QDate to);
    static QStringList missingPeriodQuestion(QDate from, const QString& lastCompletedDay, QDate to);

private:
    // The changes of both directions written locally, both lists read again; how many rows came.
    QCoro::Task<qsizetype> pullBothDirections();

    EracPageState& m_state;
    EracPageHost& m_host;
    QWidget* const m_page;
    // The period last chosen, from thirty days before yesterday to yesterday at first.
    QDate m_from;
    QDate m_to;
    bool m_syncStopRequested = false;
    bool m_rebuildStopRequested = false;
};

} // namespace zuv

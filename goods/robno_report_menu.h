#pragma once

// What the goods window's print buttons and Alt+I open: the order's reports (with the fiscal
// sales recapitulation when the order holds such documents) or the selected document's.

#include "goods/robno_host.h"

#include <QObject>
#include <QString>

namespace zuv {

class RobnoReportMenu : public QObject
{
    Q_OBJECT
public:
    RobnoReportMenu(RobnoHost& host, RobnoState& state, QObject* parent);

    // "order", "document" or "pilot" (the trial menu of the document's reports).
    void open(const QString& kind);

private:
    QCoro::Task<void> showOrderReports();

    RobnoHost& m_host;
    RobnoState& m_s;
    // A reports dialog of the orders is open; a second one waits for it to close.
    bool m_reportOpen = false;
};

} // namespace zuv

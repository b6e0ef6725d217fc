#pragma once

#include "zeva/detail/zeva_status_history.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zuv {

class ZevaDetailHost;

// The status history of a document from the local replica of the open firm and year (the
// document and every document linked to it); fails when the local database is not open.
QFuture<QList<ZevaLocalStatus>> loadZevaLocalStatusHistory(QVariantMap detail, QString firmId, QString posGod, QString id,
                                                           bool forLinkedDespatch, QString statusRaw);

// "Statusi dokumenta" of the detail: from the local replica; without lines there, from the
// detail in view and then the server, whose detail replaces the one in view.
class ZevaDetailStatuses : public QObject
{
public:
    explicit ZevaDetailStatuses(ZevaDetailHost& host, QObject* parent = nullptr);
    QCoro::Task<void> show(bool forLinkedDespatch);
    // True while the history is being read; the detail's buttons say they wait.
    bool loading() const { return m_loading; }

private:
    ZevaDetailHost& m_host;
    bool m_loading = false;
};

} // namespace zuv

#pragma once

// The limits of a data package run, asked before anything is exported or imported: the AOP forms
// to export, or the order kind, order range and warehouse (organisational unit) range to export,
// or the order kind and the first destination order of an import. The result is the parameters
// object the server's export or preview takes; none when the user cancels.

#include "app/session/app_session.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zuv::admin {

// kind: "sif", "fin" or "rob"; catalog: the server's `types` and `forms`.
QCoro::Task<std::optional<QJsonObject>> showZuvTransferParameters(QWidget* context, AppSession session, QString kind, QString vnal,
                                                                  QString nalog, bool import, QJsonObject catalog);

// Where the dialog takes its orders and warehouses from: the order choices of a kind (number,
// date, status), the order picker, the stored form of a typed warehouse code (none when unknown)
// and the warehouse picker (the chosen code). The dialog takes them from its window's ZuvServices
// (a test's); unset or not given: the order look-ups of the reports and the firm's code list "s_mag".
struct ZuvTransferSources
{
    struct Order
    {
        QString code;
        QString name;
        QString status;
    };
    std::function<QCoro::Task<QList<Order>>(const AppSession& session, bool goods, QString vnal)> orders;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, const AppSession& session, bool goods, QString vnal, QString text)>
        pickOrder;
    std::function<QCoro::Task<std::optional<QString>>(const AppSession& session, QString typed)> resolveWarehouse;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, const AppSession& session, QString typed)> pickWarehouse;
};

} // namespace zuv::admin

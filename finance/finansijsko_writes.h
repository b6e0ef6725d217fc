#pragma once

// The finance window's writes to the server: a kind or an order saved or deleted (a header under the
// revision it was read at), an item saved or deleted under the revision its order was read at, and
// the card balance an item asks for. After a write the window's lists are read again through the
// loads it is handed.

#include "app/session/app_session.h"
#include "finance/orders/fin_nalozi_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace zuv {

struct FinansijskoData;

// The window's loads and its passing notice, as the writes use them afterwards.
struct FinansijskoReloads
{
    std::function<QCoro::Task<void>(std::optional<QString> keep)> types;
    std::function<QCoro::Task<void>(std::optional<QString> keep)> headers;
    std::function<QCoro::Task<void>(std::optional<qint64> keep, bool silent)> items;
    // A warning of the server shown for a while under the grids.
    std::function<void(QString text)> flash;
};

// A member of the window (a QObject only so that a write can tell it went while it waited).
class FinansijskoWrites : public QObject
{
public:
    FinansijskoWrites(const FinansijskoData& data, AppSession session, FinansijskoReloads reloads);

    // A kind (types grid) or an order (orders grid).
    QCoro::Task<void> saveTop(int grid, ZuvTableRow stored, ZuvTableRow working);
    QCoro::Task<void> deleteTop(int grid, ZuvTableRow row);
    QCoro::Task<void> saveItem(ZuvTableRow stored, ZuvTableRow working);
    QCoro::Task<void> deleteItem(ZuvTableRow row);
    // The card balance of an item for Shift+Enter in its description.
    QCoro::Task<QVariant> cardBalance(ZuvTableRow row);

private:
    QCoro::Task<QJsonObject> itemChange(QString path, server::JsonFields body);
    // The revision of an order's header that its save sends back.
    QString headerRevision(const ZuvTableRow& stored) const;
    void flashWarning(const QJsonObject& reply) const;

    const FinansijskoData& m_data;
    AppSession m_session;
    FinNaloziApi m_api;
    FinansijskoReloads m_reloads;
};

} // namespace zuv

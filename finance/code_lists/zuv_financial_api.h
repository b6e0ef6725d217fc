#pragma once

// ZuvFinancialApi: the one client of the work server's financial code-list service, POST
// /sifarnici/financial/<operation> ("list", "write", "aop/snapshot", "aop/commit", "aop/notes").
// Every body carries the session's firm and business year, whatever the arguments say: a call
// made for one firm can never reach another. A write sends the row's own fields only, never the
// grid's "__" markers.
//
//   ZuvFinancialApi api(session);
//   QCoro::Task<QJsonObject> call = api.request(QStringLiteral("aop/snapshot"), {{"form", "BS"}});
//   QJsonObject snapshot = co_await std::move(call);      // AppError with the server's detail

#include "app/session/app_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace zuv {

class ZuvFinancialApi
{
public:
    explicit ZuvFinancialApi(AppSession session);

    static constexpr int kTimeoutSeconds = 60;

    // The address of an operation: the work server without its trailing "/", then
    // "/sifarnici/financial/" and the operation.
    static QString url(const QString& workServerUrl, const QString& operation);
    // The body: the arguments with the session's firm_id and pos_god put over them; for "write" the
    // rows without their "__" members.
    static QJsonObject body(const AppSession& session, const QString& operation, const QJsonObject& arguments);
    // A reply as the calls read it: the object of a status 200 with ok true, else AppError with
    // its detail or "Greška šifarnika"; a body that is no JSON object fails with the decoding error.
    static QJsonObject reply(int status, const QByteArray& body);
    // The row's fields without the page's own markers (__locked, __invalid, ...).
    static QJsonObject withoutMarkers(const QJsonObject& row);

    QCoro::Task<QJsonObject> request(QString operation, QJsonObject arguments) const;

    // The goods and bills of materials of the work-order report: GET /sifarnici/list with the
    // session's firm and year, limit 3000 and the query's members in their text form (a member of
    // the same name replaces the fixed ones). The whole answer must fit in one page: 3000 rows or
    // more fail with "Previše stavki sastavnice za potpun izveštaj.".
    static constexpr int kGoodsLimit = 3000;
    static QString goodsUrl(const AppSession& session, const QJsonObject& query);
    static QJsonObject goodsReply(int status, const QByteArray& body);
    QCoro::Task<QJsonObject> reportGoods(QJsonObject query) const;

private:
    AppSession m_session;
};

} // namespace zuv

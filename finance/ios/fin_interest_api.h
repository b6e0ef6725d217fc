#pragma once

// The client of the interest calculations (/fin/kamate and its sub-paths): firm_id and pos_god,
// then the values; POST as a JSON body, GET as the query. A reply counts only as an object with
// `ok` true; else its detail, its message, or "HTTP " and the status.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

namespace zuv {

class FinInterestApi
{
public:
    explicit FinInterestApi(AppSession session);
    static QJsonObject replyOf(int status, const QByteArray& body);
    QCoro::Task<QJsonObject> request(QString subPath, bool post = false, QJsonObject values = {}) const;
    const AppSession& session() const { return m_session; }

private:
    AppSession m_session;
};

} // namespace zuv

#pragma once

// The client of periodic processing: a preview and its apply under one base path, "/fin/periodic"
// for the closings of the finance window, "/rob/amortization" for the stock reports'
// depreciation. A reply counts only when it is 200, a JSON object and its `ok` is true.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace zuv {

class FinPeriodicApi
{
public:
    static constexpr int kTimeoutSeconds = 120;

    FinPeriodicApi(AppSession session, QString basePath = QStringLiteral("/fin/periodic"));

    // The session's work server without trailing "/", the base path, "/" and the operation.
    QString url(const QString& operation) const;
    // firm_id and pos_god first, then the values.
    QByteArray body(const QJsonObject& values) const;
    // The reply of one exchange read as request() reads it: the object, or the failure with the
    // reply's `detail` ("Obrada nije uspela." without one), "HTTP <status>" for a reply that is no
    // object, the decoder's message for a body that is no JSON.
    static QJsonObject acceptedReply(int status, const QByteArray& body);

    QCoro::Task<QJsonObject> request(QString operation, QJsonObject values) const;

private:
    AppSession m_session;
    QString m_basePath;
};

} // namespace zuv

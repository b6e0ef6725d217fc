#pragma once

// The inventory count page's client: the goods orders it lets the operator choose from (GET under
// "/rob/") and the preview and apply of its commands (POST under "/rob/inventory/"). Every call
// carries the firm and year first and waits at most kTimeoutSeconds; a reply counts only when its
// status is exactly 200, it is a JSON object and its `ok` is true.

#include "app/server/http_client.h"
#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zuv {

class RobInventoryApi
{
public:
    static constexpr int kTimeoutSeconds = 180;

    explicit RobInventoryApi(AppSession session);

    // GET: the session's work server without trailing "/", "/rob/" and the path, the request map
    // as its query; POST: "/rob/inventory/" and the path.
    QUrl url(const QString& path, const QJsonObject& body, bool get) const;
    // firm_id and pos_god first, then the entries of the body in their order.
    QByteArray body(const QJsonObject& values) const;
    // One reply read: the object, or the failure with the reply's `detail` ("Obrada popisa nije
    // uspela." without one), "HTTP <status>" for JSON that is no object, the parser's message for
    // a body that is no JSON.
    static QJsonObject acceptedReply(int status, const QByteArray& body);

    // `abort`, when given and set, gives the wait up ("Zahtev je prekinut.").
    QCoro::Task<QJsonObject> request(QString path, QJsonObject body, bool get = false, server::AbortFlag abort = {}) const;

private:
    AppSession m_session;
};

} // namespace zuv

/*
 * Builds the JSON, raw and file replies that handlers return, and collects routes and endpoint
 * families. Each RouteFamily object adds its registrar to one process-wide list while it is
 * constructed; routeFamilies() hands that list out, and a registrar called with a RouteTable fills
 * it through get, post and the like.
 */
#include "appserver/http/zuv_server_routes.h"

#include <QJsonDocument>

namespace zuv::appserver {

namespace {
std::vector<std::pair<const char*, RouteRegistrar>>& families()
{
    // Constructed on the first call, so a family registering during static initialisation finds a
    // live list whichever source file is initialised first.
    static std::vector<std::pair<const char*, RouteRegistrar>> list;
    return list;
}
} // namespace

Reply Reply::json(const QJsonObject& object, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

Reply Reply::ok(const QJsonObject& extra)
{
    QJsonObject o{{QStringLiteral("ok"), true}};
    // Inserted after the default, so an "ok" key in `extra` replaces true; {"id": 7} gives
    // {"id":7,"ok":true}.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return json(o);
}

Reply Reply::error(int status, const QString& detail, const QString& reason)
{
    QJsonObject o{{QStringLiteral("ok"), false}, {QStringLiteral("detail"), detail}};
    // Without a reason the key is left out entirely, not sent as an empty string.
    if (!reason.isEmpty())
        o.insert(QStringLiteral("reason"), reason);
    return json(o, status);
}

Reply Reply::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

Reply Reply::stream(std::shared_ptr<QFile> file, const QByteArray& contentType)
{
    Reply r;
    // Status keeps its default 200 and `body` stays empty.
    r.file = std::move(file);
    r.contentType = contentType;
    return r;
}

void RouteTable::get(const QString& path, Access access, Handler handler, RouteOptions options)
{
    // Appends without looking for an equal path, so duplicates stay, in registration order.
    m_routes.push_back({"GET", path, access, std::move(handler), options});
}

void RouteTable::post(const QString& path, Access access, Handler handler, RouteOptions options)
{
    m_routes.push_back({"POST", path, access, std::move(handler), options});
}

void RouteTable::put(const QString& path, Access access, Handler handler, RouteOptions options)
{
    m_routes.push_back({"PUT", path, access, std::move(handler), options});
}

void RouteTable::del(const QString& path, Access access, Handler handler, RouteOptions options)
{
    m_routes.push_back({"DELETE", path, access, std::move(handler), options});
}

void RouteTable::patch(const QString& path, Access access, Handler handler, RouteOptions options)
{
    m_routes.push_back({"PATCH", path, access, std::move(handler), options});
}

RouteFamily::RouteFamily(const char* name, RouteRegistrar registrar)
{
    // Keeps the pointer, not the text: `name` must outlive the list, as the macro's string literal
    // does.
    families().emplace_back(name, registrar);
}

const std::vector<std::pair<const char*, RouteRegistrar>>& routeFamilies()
{
    return families();
}

} // namespace zuv::appserver

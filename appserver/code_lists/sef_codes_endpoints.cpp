// E-invoice code lists: the units of measure, answered from the server's own copy of the list
// (resources/unit_measures.json). A client that already holds the current version gets no list.

#include "appserver/http/endpoint_support.h"

#include <QFile>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Read once; the list never changes while the server runs.
const QJsonObject& unitList()
{
    static const QJsonObject list = [] {
        QFile file(QStringLiteral(":/zuv_server/unit_measures.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("built-in unit_measures.json is missing");
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return list;
}

} // namespace

ZUV_SERVER_ROUTES(sef_codes)
{
    routes.get(QStringLiteral("/sef/codes/unit-measures"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QJsonObject& list = unitList();
        const QString version = list.value(QStringLiteral("version")).toString();
        if (ctx.query(QStringLiteral("known_version")) == version)
            return Reply::ok({{"version", version}, {"changed", false}});
        return Reply::ok({{"version", version}, {"changed", true}, {"units", list.value(QStringLiteral("units"))}});
    });
}

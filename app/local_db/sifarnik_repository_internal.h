#pragma once

// Helpers the code-list repository's parts share; not part of its interface.

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "platform/sql/sifarnik_schema.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace zuv::sifarnik_detail {

inline QString normalizeTable(const QString& name)
{
    return sifarnik::safeName(name);
}

inline QString keyColumnOf(const QString& table)
{
    return table == u"f_vnal" || table == u"r_vnal" ? QStringLiteral("vnal") : QStringLiteral("sifra");
}

// A GET of the work server's JSON API with the session's token.
server::HttpResponse getJson(const AppSession& s, const QString& path, const server::ApiQuery& query, int timeoutSeconds);

} // namespace zuv::sifarnik_detail

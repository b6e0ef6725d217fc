#pragma once

// What the code-list benchmarks do to a running zuv_server: log in as the demo main operator, and
// change goods in the server's own file beside it.

#include "platform/sql/sqlite_db.h"
#include "app/server/http_client.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <vector>

namespace zuv::bench {

inline QString demoLogin(const test::ZuvServerProcess& server)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/login"));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = QJsonDocument(QJsonObject{{"user_name", "demo"}, {"password", server.demoPassword()}, {"oper_id", "00"}})
                 .toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(server::HttpClient::perform(r).body).object().value(QStringLiteral("token")).toString();
}

// Renames the 1,000 generated articles of the given round under one new server revision.
inline void renameThousandGoods(const test::ZuvServerProcess& server, int round)
{
    sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
    sql::Transaction tx(db);
    db.execute(QStringLiteral("UPDATE _zuv_meta SET value = value + 1 WHERE key = 'rev'"));
    db.execute(QStringLiteral("UPDATE s_roba SET naziv = naziv || ' x', _rev = (SELECT value FROM _zuv_meta WHERE key = 'rev') "
                              "WHERE CAST(auto AS INTEGER) >= ? AND CAST(auto AS INTEGER) < ?"),
               {qint64(100000 + round * 1000), qint64(101000 + round * 1000)});
    tx.commit();
}

// Runs one request and gives its time in milliseconds; ok is false for a refusal or a broken
// connection.
inline double timedRequest(const std::function<bool()>& request, bool& ok)
{
    QElapsedTimer clock;
    clock.start();
    try {
        ok = request();
    } catch (const std::exception&) {
        ok = false;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// The value below which the share p of the values lie (the nearest rank).
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace zuv::bench

// The operator's registered devices as slots: each enrolment of a device takes one, and the
// operator may free any of them (this device included) from the login's settings.
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QDateTime>
#include <QJsonArray>

namespace zuv::appserver {
namespace {

// One value sets the query limit, the cap per operator and the number of entries in the answer, so
// the three stay equal when it changes.
constexpr int kSlots = 3;

// Empty text passes through because toLongLong() would turn it into 0 and the client would see
// 1970-01-01T00:00:00Z for a device with no session.
QString isoTime(const QString& secs)
{
    return secs.isEmpty() ? QString() : QDateTime::fromSecsSinceEpoch(secs.toLongLong()).toUTC().toString(Qt::ISODate);
}

QList<QStringList> devicesOf(RequestContext& ctx) { return support::operatorDevices(ctx.server, ctx.userId, ctx.operId); }

} // namespace

namespace {

// Runs before each read of the table, so a database that has never had a device gives an empty
// list and not an SQL error. A table that already exists is left as it is: a column added here
// does not reach it.
void ensureDevicesTable(ServerState& server)
{
    server.central().execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
        "created INTEGER NOT NULL);"));
}

} // namespace

// Callers read the columns by position: 0 token_hash, 1 device_id, 2 name, 3 platform, 4 created,
// 5 start of the device's newest session. A slot number is not stored; it is the row's place in
// this order, plus one. The rowid settles enrolments made in the same second, so the numbers do
// not swap between calls.
QList<QStringList> support::operatorDevices(ServerState& server, const QString& userId, const QString& operId)
{
    ensureDevicesTable(server);
    return server.central().query(
        QStringLiteral("SELECT d.token_hash, d.device_id, d.device_name, d.device_platform, d.created, "
                       "(SELECT max(s.created) FROM sessions s WHERE s.user_id = d.user_id AND s.oper_id = d.oper_id "
                       "AND s.device_id = d.device_id) FROM devices d WHERE d.user_id = ? AND d.oper_id = ? "
                       "ORDER BY d.created, d.rowid LIMIT ?"),
        {userId, operId, kSlots});
}

// Gives each operator's devices with one query. The limit cannot be in the SQL, where it would
// count rows of all operators together, so the loop applies it. mid(1) drops oper_id and leaves
// the column positions of operatorDevices(). An operator without devices has no key in the result.
QHash<QString, QList<QStringList>> support::operatorDevicesOfUser(ServerState& server, const QString& userId)
{
    ensureDevicesTable(server);
    QHash<QString, QList<QStringList>> out;
    for (QStringList& r : server.central().query(
             QStringLiteral("SELECT d.oper_id, d.token_hash, d.device_id, d.device_name, d.device_platform, d.created, "
                            "(SELECT max(s.created) FROM sessions s WHERE s.user_id = d.user_id AND s.oper_id = d.oper_id "
                            "AND s.device_id = d.device_id) FROM devices d WHERE d.user_id = ? ORDER BY d.oper_id, d.created, d.rowid"),
             {userId})) {
        QList<QStringList>& devices = out[r[0]];
        if (devices.size() < kSlots)
            devices.append(r.mid(1));
    }
    return out;
}

ZUV_SERVER_ROUTES(operator_devices)
{
    routes.get(QStringLiteral("/operator/devices"), Access::Authenticated, [](RequestContext& ctx) {
        const QList<QStringList> rows = devicesOf(ctx);
        QJsonArray devices;
        // Free slots are listed too, with their number alone: with one device the answer is slot 1
        // filled, then {"slot": 2} and {"slot": 3}.
        for (int slot = 1; slot <= kSlots; ++slot) {
            QJsonObject d{{"slot", slot}};
            if (slot <= rows.size()) {
                const QStringList& r = rows[slot - 1];
                d.insert(QStringLiteral("device_id"), r[1]);
                d.insert(QStringLiteral("device_name"), r[2]);
                d.insert(QStringLiteral("device_platform"), r[3]);
                d.insert(QStringLiteral("device_registered_at"), isoTime(r[4]));
                d.insert(QStringLiteral("device_last_seen_at"), isoTime(r[5]));
            }
            devices.append(d);
        }
        return Reply::ok({{"devices", devices}});
    });

    routes.post(QStringLiteral("/operator/devices/unregister"), Access::Authenticated, [](RequestContext& ctx) {
        // A missing slot, or one sent as text, becomes 0 and fails the range check below.
        const int slot = ctx.body().value(QStringLiteral("slot")).toInt(0);
        const QString deviceId = ctx.body().value(QStringLiteral("device_id")).toString().trimmed();
        // Read again for this request, since slots move: once slot 1 is freed, the device from
        // slot 2 is in slot 1. The range is checked before the row is indexed.
        const QList<QStringList> rows = devicesOf(ctx);
        // The slot must still hold the device the list showed: nothing else is freed by a stale list.
        if (slot < 1 || slot > rows.size() || rows[slot - 1][1] != deviceId)
            throw HttpError(409, QStringLiteral("Uređaj više nije u tom slotu. Osvežite listu."));
        // Deletes by the primary key, so exactly the compared row goes, even if the same device_id
        // has another row.
        ctx.server.central().execute(QStringLiteral("DELETE FROM devices WHERE token_hash = ?"), {rows[slot - 1][0]});
        return Reply::ok({{"slot", slot}, {"device_id", deviceId}});
    });
}

} // namespace zuv::appserver

// Password reset by an e-mail code, only from an enrolled device: the request carries the device's
// token and id. The code goes to the server's log and to <data>/mail/password-reset-<user>.txt.
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/sessions/activation_codes.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <sodium.h>

namespace zuv::appserver {
namespace {

// Added to the current time when the row is inserted. A code made at second 1000 gets expires
// 1900, still passes at 1900 and is refused from 1901.
constexpr qint64 kCodeSeconds = 15 * 60;
// Counted per request row: after five wrong codes attempts is 5, and a sixth try is refused even
// with the right code.
constexpr int kMaxAttempts = 5;

// Gives 64 lowercase hex characters. The stored and the submitted code must both pass through
// here, or the comparison in confirm can't match.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Both handlers call this before any query, since enrolledDevice reads devices straight away. IF
// NOT EXISTS makes repeated calls harmless, but it also means a column added here won't reach a
// table that already exists.
void ensureTable(ServerState& server)
{
    server.central().execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS password_resets(request_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, code_hash TEXT NOT NULL, expires INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
        "created INTEGER NOT NULL);"));
}

// The enrolled device that asks: its token must belong to the user and the device id.
QStringList enrolledDevice(ServerState& server, const QString& token, const QString& deviceId)
{
    // The table is keyed by the token's hash, so the token from the request has to go through
    // hashToken before the lookup. The result holds user_id at index 0 and oper_id at index 1.
    const auto rows = server.central().query(
        QStringLiteral("SELECT user_id, oper_id FROM devices WHERE token_hash = ? AND device_id = ?"), {hashToken(token), deviceId});
    if (rows.isEmpty())
        throw HttpError(403, QStringLiteral("Uređaj nije registrovan za promenu lozinke."));
    return rows.first();
}

// Keeps the first character and everything from the @ on: ana@mail becomes a***@mail. With no @
// (index -1) or a leading one (index 0) there is nothing to keep, so only the stars are returned.
QString masked(const QString& email)
{
    const qsizetype at = email.indexOf(u'@');
    if (at < 1)
        return QStringLiteral("***");
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

} // namespace

// Two steps joined by request_id: request stores a hashed code and sends the code out, confirm
// checks it and sets the password. Both routes are Public, so the enrolledDevice call in each
// handler is what ties the caller to a user.
ZUV_SERVER_ROUTES(password_reset)
{
    routes.post(QStringLiteral("/password-reset/request"), Access::Public, [](RequestContext& ctx) {
        ensureTable(ctx.server);
        const QJsonObject& b = ctx.body();
        const QString deviceId = b.value(QStringLiteral("device_id")).toString().trimmed();
        const QStringList device = enrolledDevice(ctx.server, b.value(QStringLiteral("api_nvx")).toString().trimmed(), deviceId);
        const QString userName = b.value(QStringLiteral("user_name")).toString().trimmed();
        // Every code sent is an e-mail: asking is limited per user and per address.
        if (const auto refusal = ctx.server.throttle().admit(
                {{QStringLiteral("password-reset-request:") + device[0]},
                 {QStringLiteral("password-reset-request-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor}}))
            throw HttpError(429, refusal->codeRequestDetail());
        // The operator is found by name, ignoring case, within the device's user, so a name
        // belonging to another user gives 404. This runs after the throttle, so unknown names are
        // limited too.
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT oper_id, email FROM operators WHERE user_id = ? AND lower(user_name) = lower(?)"), {device[0], userName});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Operater sa tim korisničkim imenom nije pronađen."));
        // Must precede the random calls below. libsodium returns 1 when already initialised, so
        // only a negative result is a failure.
        if (sodium_init() < 0)
            throw HttpError(500, QStringLiteral("Generator slučajnih brojeva nije dostupan."));
        // Draws 0 to 999999 without bias and pads to six digits: 42 becomes 000042.
        const QString code = QString::number(randombytes_uniform(1'000'000)).rightJustified(6, u'0');
        QByteArray id(16, '\0');
        randombytes_buf(id.data(), size_t(id.size()));
        const QString requestId = QString::fromLatin1(id.toHex());
        // Only the hash of the code is stored; attempts is left to its default of 0.
        ctx.server.central().execute(
            QStringLiteral("INSERT INTO password_resets(request_id, user_id, oper_id, device_id, code_hash, expires) VALUES(?,?,?,?,?,?)"),
            {requestId, device[0], rows[0][0], deviceId, sha256(code), QDateTime::currentSecsSinceEpoch() + kCodeSeconds});
        writeMailedCode(ctx.server, QStringLiteral("password-reset-") + device[0] + QStringLiteral(".txt"), code,
                        QStringLiteral("kod za promenu lozinke korisnika ") + device[0] + QStringLiteral(" operater ") + rows[0][0]);
        return Reply::ok({{"masked_email", masked(rows[0][1])}, {"request_id", requestId}});
    });

    routes.post(QStringLiteral("/password-reset/confirm"), Access::Public, [](RequestContext& ctx) {
        ensureTable(ctx.server);
        const QJsonObject& b = ctx.body();
        const QString deviceId = b.value(QStringLiteral("device_id")).toString().trimmed();
        const QStringList device = enrolledDevice(ctx.server, b.value(QStringLiteral("api_nvx")).toString().trimmed(), deviceId);
        const QString requestId = b.value(QStringLiteral("request_id")).toString();
        const QString password = b.value(QStringLiteral("new_password")).toString();
        // Checked before the code, so a password that is too short doesn't use up an attempt.
        if (password.size() < 6)
            throw HttpError(400, QStringLiteral("Nova lozinka mora imati najmanje 6 znakova."));
        // Wrong codes count per device and per address across new requests: a new code buys no guesses.
        const QList<LoginThrottle::Key> nameKeys{{QStringLiteral("password-reset:") + device[0] + u'/' + deviceId}};
        // A failure counts against both keys, but success clears only nameKeys, so one good reset
        // doesn't wipe the failures recorded for the address.
        QList<LoginThrottle::Key> allKeys = nameKeys;
        allKeys.append({QStringLiteral("password-reset-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor});
        if (const auto refusal = ctx.server.throttle().check(allKeys))
            throw HttpError(429, refusal->detail());
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT user_id, oper_id, code_hash, expires, attempts FROM password_resets WHERE request_id = ? AND device_id = ?"),
            {requestId, deviceId});
        // One text for an unknown, expired, exhausted or wrong code, so the reply doesn't tell
        // which it was.
        const QString refused = QStringLiteral("Kod nije ispravan ili je istekao.");
        // The isEmpty test must stay first, because the others read rows[0]. The row must match
        // the device's user as well as its id.
        if (rows.isEmpty() || rows[0][0] != device[0] || rows[0][3].toLongLong() < QDateTime::currentSecsSinceEpoch()
            || rows[0][4].toInt() >= kMaxAttempts) {
            ctx.server.throttle().failed(allKeys);
            throw HttpError(400, refused);
        }
        const QByteArray expected = rows[0][2].toLatin1();
        const QByteArray given = sha256(b.value(QStringLiteral("code")).toString().trimmed()).toLatin1();
        // sodium_memcmp takes a single length and compares in constant time, so sizes are compared
        // first to keep it within both buffers.
        if (expected.size() != given.size() || sodium_memcmp(expected.constData(), given.constData(), size_t(given.size())) != 0) {
            ctx.server.central().execute(QStringLiteral("UPDATE password_resets SET attempts = attempts + 1 WHERE request_id = ?"), {requestId});
            ctx.server.throttle().failed(allKeys);
            throw HttpError(400, refused);
        }
        ctx.server.throttle().succeeded(nameKeys);
        // User and operator come from the stored row, not from the request body, so the code
        // changes only the account it was issued for.
        ctx.server.central().execute(QStringLiteral("UPDATE operators SET password_hash = ? WHERE user_id = ? AND oper_id = ?"),
                                     {QString::fromLatin1(hashPassword(password)), rows[0][0], rows[0][1]});
        // Removing the row makes the code single-use: repeating the same confirm finds no row and
        // is refused.
        ctx.server.central().execute(QStringLiteral("DELETE FROM password_resets WHERE request_id = ?"), {requestId});
        return Reply::ok();
    }, {Lane::Password});
}

} // namespace zuv::appserver

// Device enrolment by an e-mail code. No mail leaves this stand-in server: the code goes to
// <data>/mail/activation-<pib>.txt, a file only the server's user reads, where a tester or ./run
// reads it; the log says only that it went there.
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/sessions/activation_codes.h"
#include "appserver/http/asset_signing_key.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace zuv::appserver {
namespace {

// Enrols a device in two steps and removes it again, keeping pending codes and device tokens in
// the central database. A request finds the operator by PIB and e-mail, stores a code's hash and
// writes the code to a file; a confirmation checks that hash, uses up the row and trades it for a
// device token. The start of a demo server issues codes through the same path. The throttle and
// the row's own attempt counter both limit guessing, so each wrong code must reach both.
constexpr qint64 kCodeSeconds = 5 * 60;
// Compared with the counter before the code itself: after five wrong codes even the right one is
// refused.
constexpr int kMaxAttempts = 5;

// Brings the central database to the shape the rest of this code needs. Each step leaves alone
// what already exists, so every route can call it first.
void ensureTables(ServerState& server)
{
    server.central().execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS activation_codes(pib TEXT NOT NULL, email TEXT NOT NULL, code_hash TEXT NOT NULL, "
        "user_id TEXT NOT NULL, oper_id TEXT NOT NULL, expires INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY(pib, email));"
        "CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
        "created INTEGER NOT NULL);"));
    // The pending code as the user's main operator reads it to his operator by phone, with when
    // and from where it was asked for; emptied when the code is used, never shown once expired.
    sql::Database& c = server.central();
    // A table made without the later columns is not changed by CREATE TABLE IF NOT EXISTS, so the
    // columns present are read and the absent ones added. SQLite accepts a new NOT NULL column
    // only with a default that is not null.
    const QStringList have = c.columns(QStringLiteral("activation_codes"));
    for (const char* column : {"pending_code", "request_ip"}) {
        if (!have.contains(QLatin1StringView(column)))
            c.execute(QStringLiteral("ALTER TABLE activation_codes ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1StringView(column)));
    }
    if (!have.contains(QStringLiteral("requested")))
        c.execute(QStringLiteral("ALTER TABLE activation_codes ADD COLUMN requested INTEGER NOT NULL DEFAULT 0"));
    // The administration console reads each operator's pending code.
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS activation_codes_by_operator ON activation_codes(user_id, oper_id)"));
}

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Compares without stopping at the first difference, so the time taken does not tell how much of
// the hash matched. sodium_memcmp reads the same number of bytes from both sides, hence the size
// check before it.
bool sameHash(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

QString randomCode()
{
    // libsodium returns a negative number only on failure; a repeated call returns 1 and is fine.
    if (sodium_init() < 0)
        throw HttpError(500, QStringLiteral("Generator slučajnih brojeva nije dostupan."));
    // The bound is exclusive and each value is equally likely. Zeros on the left keep six digits:
    // 42 becomes 000042.
    return QString::number(randombytes_uniform(1'000'000)).rightJustified(6, u'0');
}

// The operator the PIB and e-mail belong to: the user's main operator when the user's own e-mail
// matches, else the operator with that e-mail.
std::optional<QStringList> findOperator(ServerState& server, const QString& pib, const QString& email)
{
    // The e-mail is bound twice, once for the operator's own address and once for the user's,
    // which counts only for operator 00. Should several operators match, the order by oper_id
    // picks the lowest. Callers use the first two columns, user_id and oper_id, by position.
    const auto rows = server.central().query(
        QStringLiteral("SELECT u.user_id, o.oper_id, u.naziv, u.pib, u.email FROM users u JOIN operators o ON o.user_id = u.user_id "
                       "WHERE u.pib = ? AND (lower(o.email) = lower(?) OR (o.oper_id = '00' AND lower(u.email) = lower(?))) "
                       "ORDER BY o.oper_id LIMIT 1"),
        {pib, email, email});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The file is named by the PIB alone, so a newer code for the same PIB replaces the file even when
// the e-mail differs. Both paths to here have matched the PIB to a registered user first.
void deliverCode(ServerState& server, const QString& pib, const QString& email, const QString& code)
{
    writeMailedCode(server, QStringLiteral("activation-") + pib + QStringLiteral(".txt"), code,
                    QStringLiteral("aktivacioni kod za PIB ") + pib + QStringLiteral(" i ") + email);
}

// A new code for the operator, valid five minutes, stored hashed beside the copy the supervisor
// reads, and sent. It keeps the wrong attempts of the one it replaces while that one is still
// valid: asking again does not buy more guesses.
void issueCode(ServerState& server, const QString& pib, const QString& email, const QStringList& found, const QString& fromAddress)
{
    const QString code = randomCode();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // There is one row per PIB and e-mail, stored in lower case as the confirmation looks it up.
    // In the update, activation_codes.expires is still the old value, and the last bound now is
    // compared with it. With now at 1000 the new code expires at 1300; an old row with 3 attempts
    // keeps them if it expired at 1200, and restarts at 0 if it expired at 900.
    server.central().execute(
        QStringLiteral("INSERT INTO activation_codes(pib, email, code_hash, user_id, oper_id, expires, attempts, "
                       "pending_code, requested, request_ip) "
                       "VALUES(?,?,?,?,?,?,0,?,?,?) ON CONFLICT(pib, email) DO UPDATE SET code_hash = excluded.code_hash, "
                       "user_id = excluded.user_id, oper_id = excluded.oper_id, "
                       "attempts = CASE WHEN activation_codes.expires < ? THEN 0 ELSE activation_codes.attempts END, "
                       "expires = excluded.expires, pending_code = excluded.pending_code, "
                       "requested = excluded.requested, request_ip = excluded.request_ip"),
        {pib, email.toLower(), sha256(code), found[0], found[1], now + kCodeSeconds, code, now, fromAddress, now});
    // The row is stored first, so a code that someone reads from the file can already be
    // confirmed.
    deliverCode(server, pib, email, code);
}

} // namespace

// Failure is only logged, not thrown: the caller goes on as if the code had been written, and the
// warning names the path. Neither message contains the code.
void writeMailedCode(ServerState& server, const QString& fileName, const QString& code, const QString& what)
{
    const QString folder = QDir(server.config().dataDir).filePath(QStringLiteral("mail"));
    QDir().mkpath(folder);
    // Set on every call, since mkpath leaves the rights of an existing folder as they are.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees the
    // old code or the new one, not half of one. Returning before the commit drops the temporary
    // file.
    QSaveFile file(path);
    // Closed to others before the code is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning().noquote() << "zuv_server:" << what << "nije upisan u" << path;
        return;
    }
    file.write(code.toLatin1() + '\n');
    if (file.commit())
        qInfo().noquote() << "zuv_server:" << what << "je upisan u" << path;
    else
        qWarning().noquote() << "zuv_server:" << what << "nije upisan u" << path;
}

void renewDemoActivationCodes(ServerState& server)
{
    sql::Database& c = server.central();
    if (!c.tableExists(QStringLiteral("demo_activation")))
        return;
    // A failure here ends in a warning and does not reach the caller; the pairs not yet handled
    // then get no new code.
    try {
        ensureTables(server);
        for (const QStringList& row : c.query(QStringLiteral("SELECT pib, email FROM demo_activation"))) {
            // A pair that no longer matches an operator is skipped without a message.
            if (const auto found = findOperator(server, row[0], row[1]))
                issueCode(server, row[0], row[1], *found, QStringLiteral("127.0.0.1"));
        }
    } catch (const std::exception& e) {
        qWarning("zuv_server: the demo's activation code was not renewed: %s", e.what());
    }
}

ZUV_SERVER_ROUTES(activation)
{
    routes.post(QStringLiteral("/activation/request"), Access::Public, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        const QString pib = ctx.bodyString(QStringLiteral("pib")).trimmed();
        const QString email = ctx.bodyString(QStringLiteral("email")).trimmed();
        if (pib.isEmpty() || email.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite PIB i email."));
        // Every code sent is an e-mail: asking is limited per registration and per address, known or not.
        if (const auto refusal = ctx.server.throttle().admit(
                {{QStringLiteral("activation-request:") + pib + u'/' + email.toLower()},
                 {QStringLiteral("activation-request-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor}}))
            throw HttpError(429, refusal->codeRequestDetail());
        // Looked up after the throttle, so an unknown pair has used up its share of requests
        // before the 404 is given.
        const auto found = findOperator(ctx.server, pib, email);
        if (!found)
            throw HttpError(404, QStringLiteral("Korisnik sa ovim PIB-om i email adresom nije registrovan."));
        issueCode(ctx.server, pib, email, *found, ctx.peerAddress());
        return Reply::ok({{"email_sent", true}, {"message", "Kod je poslat na email. Važi 5 minuta."},
                          {"user_id", (*found)[0]}, {"oper_id", (*found)[1]}});
    });

    routes.post(QStringLiteral("/activation/confirm"), Access::Public, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        const QJsonObject& b = ctx.body();
        const QString pib = ctx.bodyString(QStringLiteral("pib")).trimmed();
        // Lower case to match the key under which issueCode stores the row; the comparison in the
        // query is exact.
        const QString email = ctx.bodyString(QStringLiteral("email")).trimmed().toLower();
        const QString code = ctx.bodyString(QStringLiteral("code")).trimmed();
        const QString deviceId = ctx.bodyString(QStringLiteral("device_id")).trimmed();
        if (deviceId.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje oznaka uređaja."));
        // Wrong codes are counted per registration, per device and per address, across new codes.
        const QList<LoginThrottle::Key> nameKeys{{QStringLiteral("activation:") + pib + u'/' + email},
                                                 {QStringLiteral("activation-device:") + deviceId}};
        // The address key is kept apart from the other two: a failure is reported for all three, a
        // success only for the registration and the device. One good code therefore does not
        // report success for the address.
        QList<LoginThrottle::Key> allKeys = nameKeys;
        allKeys.append({QStringLiteral("activation-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor});
        if (const auto refusal = ctx.server.throttle().check(allKeys))
            throw HttpError(429, refusal->detail());
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT code_hash, user_id, oper_id, expires, attempts FROM activation_codes WHERE pib = ? AND email = ?"),
            {pib, email});
        // The same text answers a missing row, an expired code, too many attempts and a wrong
        // code, so the reply does not tell which it was.
        const QString refused = QStringLiteral("Kod nije ispravan ili je istekao. Zatražite novi kod.");
        if (rows.isEmpty()) {
            ctx.server.throttle().failed(allKeys);
            throw HttpError(400, refused);
        }
        const QStringList& r = rows.first();
        // A code is still accepted in the very second it expires. This test comes before the hash
        // is compared, so a refusal here does not raise the row's counter, only the throttle's.
        if (r[3].toLongLong() < QDateTime::currentSecsSinceEpoch() || r[4].toInt() >= kMaxAttempts) {
            ctx.server.throttle().failed(allKeys);
            throw HttpError(400, refused);
        }
        if (!sameHash(r[0], sha256(code))) {
            // Kept in the row so that it survives a new request made while the code is valid;
            // issueCode carries it over.
            ctx.server.central().execute(QStringLiteral("UPDATE activation_codes SET attempts = attempts + 1 WHERE pib = ? AND email = ?"),
                                         {pib, email});
            ctx.server.throttle().failed(allKeys);
            throw HttpError(400, refused);
        }
        ctx.server.throttle().succeeded(nameKeys);
        // The code works once: its row, with the readable copy, is gone before the device is
        // stored.
        ctx.server.central().execute(QStringLiteral("DELETE FROM activation_codes WHERE pib = ? AND email = ?"), {pib, email});
        // Enrolling the same device again replaces its token: the old one stops working and the
        // device keeps one slot.
        ctx.server.central().execute(QStringLiteral("DELETE FROM devices WHERE user_id = ? AND oper_id = ? AND device_id = ?"),
                                     {r[1], r[2], deviceId});
        // Only the hash goes into the table. The plain token appears in this reply alone, so a
        // device that loses it must enrol again.
        const QString token = randomToken();
        ctx.server.central().execute(
            QStringLiteral("INSERT INTO devices(token_hash, user_id, oper_id, device_id, device_name, device_platform, created) "
                           "VALUES(?,?,?,?,?,?,?)"),
            {hashToken(token), r[1], r[2], deviceId, b.value(QStringLiteral("device_name")).toString(),
             b.value(QStringLiteral("device_platform")).toString(), QDateTime::currentSecsSinceEpoch()});
        const auto user = ctx.server.central().query(QStringLiteral("SELECT naziv, pib, email FROM users WHERE user_id = ?"), {r[1]});
        // Without a user row the reply falls back to an empty name and the PIB and e-mail sent in.
        const QStringList u = user.isEmpty() ? QStringList{QString(), pib, email} : user.first();
        return Reply::ok({{"user_token", token}, {"user_id", r[1]}, {"oper_id", r[2]}, {"user_name", u[0]},
                          {"pib", u[1]}, {"email", b.value(QStringLiteral("email")).toString().trimmed()},
                          {"device_id", deviceId}, {"asset_authority_key", assetAuthorityKey(ctx.server)}});
    });

    // Unregistering needs both the device's own token and the operator's password, so neither a
    // stolen token nor a known password alone removes a device.
    routes.post(QStringLiteral("/activation/unregister-device"), Access::Public, [](RequestContext& ctx) {
        ensureTables(ctx.server);
        const QJsonObject& b = ctx.body();
        // Identifiers are trimmed, but the password is read directly below, since spaces at its
        // ends may belong to it.
        auto text = [&](const char* key) { return ctx.bodyString(QLatin1StringView(key)).trimmed(); };
        const QString userId = text("user_id");
        const QString operId = text("oper_id");
        const QString deviceId = text("device_id");
        const QString password = b.value(QStringLiteral("password")).toString();
        const QString token = b.value(QStringLiteral("user_token")).toString().trimmed();
        if (userId.isEmpty() || operId.isEmpty() || deviceId.isEmpty() || token.isEmpty() || text("user_name").isEmpty()
            || password.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaju podaci za odjavu uređaja."));
        const QString refused = QStringLiteral("Pogrešno korisničko ime ili lozinka.");
        // The result is held until the password has been checked. The token must belong to this
        // very user, operator and device, not merely exist.
        const auto device = ctx.server.central().query(
            QStringLiteral("SELECT user_id FROM devices WHERE token_hash = ? AND user_id = ? AND oper_id = ? AND device_id = ?"),
            {hashToken(token), userId, operId, deviceId});
        const auto oper = ctx.server.central().query(
            QStringLiteral("SELECT password_hash FROM operators WHERE user_id = ? AND oper_id = ? AND lower(user_name) = lower(?)"),
            {userId, operId, text("user_name")});
        // Exactly one operator must match before its hash is used. An unknown name and a wrong
        // password get the same 401, and only a caller who passes here learns from the 403 that
        // the device is not registered.
        if (oper.size() != 1 || !verifyPassword(oper[0][0].toUtf8(), password))
            throw HttpError(401, refused);
        if (device.isEmpty())
            throw HttpError(403, QStringLiteral("Uređaj nije registrovan za ovog operatera."));
        // The token's hash is the table's primary key, so this removes one device and leaves the
        // operator's others enrolled.
        ctx.server.central().execute(QStringLiteral("DELETE FROM devices WHERE token_hash = ?"), {hashToken(token)});
        return Reply::ok({{"user_id", userId}, {"oper_id", operId}, {"device_id", deviceId}});
    }, {Lane::Password});
}

} // namespace zuv::appserver

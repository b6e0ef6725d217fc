// E-mail on the central server: who may take mail in (granted per operator by the supervisor,
// then limited to chosen devices), each operator's SMTP account, and the account a sending uses.
// Passwords are written only by their owner's form or the supervisor, never logged, and stored sealed
// with the server's key (the SMTP login needs them back, so a hash would not do).
#include "appserver/admin/sealed_secret.h"
#include "appserver/admin/email_reading.h"
#include "appserver/http/endpoint_support.h"
#include "platform/zuv_json_number.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace zuv::appserver {
namespace {

} // namespace

void ensureEmailReadingTables(sql::Database& c)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS email_reading(user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                             "enabled INTEGER NOT NULL DEFAULT 0, device_ids TEXT NOT NULL DEFAULT '[]', PRIMARY KEY(user_id, oper_id))"));
    const QList<QPair<QString, QStringList>> tables{
        {QStringLiteral("users"), {"email_host", "email_user", "email_pass", "email_port", "email_tls", "email_text"}},
        {QStringLiteral("operators"),
         {"email_host", "email_user", "email_pass", "email_port", "email_tls", "email_text", "email_own", "email_disabled"}},
    };
    for (const auto& [table, wanted] : tables) {
        const QStringList have = c.columns(table);
        for (const QString& column : wanted) {
            if (!have.contains(column))
                c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT NOT NULL DEFAULT ''").arg(table, column));
        }
    }
}

namespace {

// A stored password: "sealed:" and the sealed text. A central database written before passwords were
// sealed holds them as typed; those are sealed in place the first time the server reads them.
const QString kSealedMark = QStringLiteral("sealed:");

QString sealedPassword(ServerState& server, const QString& plain)
{
    return plain.isEmpty() ? QString() : kSealedMark + secret::seal(server, plain);
}

QString openedPassword(ServerState& server, const QString& stored)
{
    return stored.startsWith(kSealedMark) ? secret::open(server, stored.mid(kSealedMark.size())) : stored;
}

void sealPlainPasswords(ServerState& server)
{
    sql::Database& c = server.central();
    for (const char* table : {"users", "operators"}) {
        const QString t = QString::fromLatin1(table);
        const auto rows = c.query(QStringLiteral("SELECT rowid, email_pass FROM %1 WHERE email_pass <> '' AND email_pass NOT LIKE 'sealed:%'").arg(t));
        for (const QStringList& r : rows)
            c.execute(QStringLiteral("UPDATE %1 SET email_pass = ? WHERE rowid = ? AND email_pass = ?").arg(t), {sealedPassword(server, r[1]), r[0], r[1]});
    }
}

// Stored truth values: empty is the column's default; 1, true, da, yes and t are on.
bool storedTruth(const QString& value, bool emptyIs)
{
    const QString v = value.trimmed().toLower();
    if (v.isEmpty())
        return emptyIs;
    return v == u"1" || v == u"true" || v == u"da" || v == u"yes" || v == u"t";
}

int storedPort(const QString& value)
{
    bool ok = false;
    const int port = value.trimmed().toInt(&ok);
    return ok ? port : 465;
}

// The operator under the caller's user, or 404.
void requireOperator(RequestContext& ctx, const QString& operId)
{
    if (ctx.server.central().scalar(QStringLiteral("SELECT count(*) FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId})
        != u"1")
        throw HttpError(404, QStringLiteral("Operater nije pronađen."));
}

struct ReadingRow
{
    bool enabled = false;
    QStringList deviceIds;
};

ReadingRow readingOf(RequestContext& ctx, const QString& operId)
{
    const auto rows = ctx.server.central().query(QStringLiteral("SELECT enabled, device_ids FROM email_reading WHERE user_id = ? AND oper_id = ?"),
                                                 {ctx.userId, operId});
    ReadingRow r;
    if (rows.isEmpty())
        return r;
    r.enabled = rows[0][0] == u"1";
    for (const QJsonValue& v : QJsonDocument::fromJson(rows[0][1].toUtf8()).array())
        r.deviceIds.append(v.toString());
    return r;
}

QString operIdArgument(RequestContext& ctx)
{
    const QString operId = ctx.bodyString(QStringLiteral("oper_id")).trimmed();
    if (operId.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje operater."));
    return operId;
}

} // namespace

ZUV_SERVER_ROUTES(email_reading)
{
    routes.post(QStringLiteral("/email-reading/access"), Access::Authenticated, [](RequestContext& ctx) {
        ensureEmailReadingTables(ctx.server.central());
        const QString asked = ctx.bodyString(QStringLiteral("oper_id")).trimmed();
        if (!asked.isEmpty() && asked != ctx.operId) {
            // Another operator's grant is the supervisor's to see.
            ctx.requireMainOperator();
            requireOperator(ctx, asked);
            return Reply::ok({{"oper_id", asked}, {"enabled", readingOf(ctx, asked).enabled}});
        }
        const ReadingRow own = readingOf(ctx, ctx.operId);
        QJsonObject reply{{"oper_id", ctx.operId}, {"enabled", own.enabled}};
        if (ctx.body().contains(QStringLiteral("device_id"))) {
            const QString device = ctx.bodyString(QStringLiteral("device_id")).trimmed();
            QJsonArray devices;
            QStringList registered;
            for (const QStringList& d : support::operatorDevices(ctx.server, ctx.userId, ctx.operId)) {
                registered.append(d[1]);
                devices.append(QJsonObject{{"device_id", d[1]}, {"device_name", d[2]}, {"device_platform", d[3]}});
            }
            // A device reads only for itself: the id asked about must be the session's own.
            const bool itself = ctx.deviceId.isEmpty() || ctx.deviceId == device;
            reply.insert(QStringLiteral("can_read"), own.enabled && itself && !device.isEmpty() && own.deviceIds.contains(device)
                                                         && registered.contains(device));
            reply.insert(QStringLiteral("devices"), devices);
            reply.insert(QStringLiteral("device_ids"), QJsonArray::fromStringList(own.deviceIds));
        }
        return Reply::ok(reply);
    });

    routes.post(QStringLiteral("/email-reading/grant"), Access::Authenticated, [](RequestContext& ctx) {
        ctx.requireMainOperator();
        ensureEmailReadingTables(ctx.server.central());
        const QString operId = operIdArgument(ctx);
        requireOperator(ctx, operId);
        const QJsonValue enabled = ctx.body().value(QStringLiteral("enabled"));
        if (!enabled.isBool())
            throw HttpError(400, QStringLiteral("Dozvola mora biti da ili ne."));
        ctx.server.central().execute(QStringLiteral("INSERT INTO email_reading(user_id, oper_id, enabled) VALUES(?,?,?) "
                                                    "ON CONFLICT(user_id, oper_id) DO UPDATE SET enabled = excluded.enabled"),
                                     {ctx.userId, operId, enabled.toBool() ? QStringLiteral("1") : QStringLiteral("0")});
        return Reply::ok({{"oper_id", operId}, {"enabled", enabled.toBool()}});
    });

    // The devices that may read the caller's mailbox: only the caller's own registered devices.
    routes.post(QStringLiteral("/email-reading/devices"), Access::Authenticated, [](RequestContext& ctx) {
        ensureEmailReadingTables(ctx.server.central());
        if (!readingOf(ctx, ctx.operId).enabled)
            throw HttpError(403, QStringLiteral("Supervizor nije odobrio email očitavanje."));
        QStringList registered;
        for (const QStringList& d : support::operatorDevices(ctx.server, ctx.userId, ctx.operId))
            registered.append(d[1]);
        QStringList chosen;
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("device_ids"))) {
            const QString id = v.toString().trimmed();
            if (!v.isString() || !registered.contains(id))
                throw HttpError(400, QStringLiteral("Uređaj nije registrovan za ovog operatera."));
            if (!chosen.contains(id))
                chosen.append(id);
        }
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(chosen)).toJson(QJsonDocument::Compact));
        ctx.server.central().execute(QStringLiteral("UPDATE email_reading SET device_ids = ? WHERE user_id = ? AND oper_id = ?"),
                                     {json, ctx.userId, ctx.operId});
        return Reply::ok({{"device_ids", QJsonArray::fromStringList(chosen)}});
    });

    // The caller's own SMTP form, never with the password.
    routes.post(QStringLiteral("/email-reading/smtp/read"), Access::Authenticated, [](RequestContext& ctx) {
        ensureEmailReadingTables(ctx.server.central());
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT email, email_host, email_user, email_port, email_text, email_own, email_tls, email_disabled "
                           "FROM operators WHERE user_id = ? AND oper_id = ?"),
            {ctx.userId, ctx.operId});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Operater nije pronađen."));
        const QStringList& r = rows[0];
        return Reply::ok({{"email", r[0]}, {"email_host", r[1]}, {"email_user", r[2]}, {"email_port", QString::number(storedPort(r[3]))},
                          {"email_text", r[4]}, {"own", storedTruth(r[5], false)}, {"tls", storedTruth(r[6], true)},
                          {"disabled", storedTruth(r[7], false)}});
    });

    // Writes only the e-mail columns of the caller's own row; an empty password keeps the stored one.
    routes.post(QStringLiteral("/email-reading/smtp/save"), Access::Authenticated, [](RequestContext& ctx) {
        ensureEmailReadingTables(ctx.server.central());
        const QJsonObject& b = ctx.body();
        const QJsonValue port = b.value(QStringLiteral("port"));
        if (!port.isDouble() || port.toDouble() != double(port.toInt()) || port.toInt() < 1 || port.toInt() > 65535)
            throw HttpError(400, QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
        for (const char* flag : {"tls", "own"}) {
            if (!b.value(QLatin1StringView(flag)).isBool())
                throw HttpError(400, QStringLiteral("Neispravna podešavanja slanja."));
        }
        requireOperator(ctx, ctx.operId);
        const QString password = ctx.bodyString(QStringLiteral("password"));
        const QString sealed = sealedPassword(ctx.server, password);
        sql::Database& c = ctx.server.central();
        sql::Transaction tx(c);
        c.execute(QStringLiteral("UPDATE operators SET email = ?, email_host = ?, email_user = ?, email_port = ?, email_tls = ?, "
                                 "email_text = ?, email_own = ? WHERE user_id = ? AND oper_id = ?"),
                  {ctx.bodyString(QStringLiteral("email")).trimmed(), ctx.bodyString(QStringLiteral("host")).trimmed(),
                   ctx.bodyString(QStringLiteral("username")).trimmed(), QString::number(port.toInt()),
                   b.value(QStringLiteral("tls")).toBool() ? QStringLiteral("1") : QStringLiteral("0"), ctx.bodyString(QStringLiteral("body")),
                   b.value(QStringLiteral("own")).toBool() ? QStringLiteral("1") : QStringLiteral("0"), ctx.userId, ctx.operId});
        if (!password.isEmpty())
            c.execute(QStringLiteral("UPDATE operators SET email_pass = ? WHERE user_id = ? AND oper_id = ?"), {sealed, ctx.userId, ctx.operId});
        tx.commit();
        return Reply::ok();
    });
}

namespace {

const QStringList kUserEmailColumns{"email_host", "email_user", "email_pass", "email_port", "email_tls", "email_text"};
const QStringList kOperEmailColumns{"email_host", "email_user", "email_pass", "email_port", "email_tls", "email_text", "email_own", "email_disabled"};

} // namespace

namespace {

// One stored row's email_* values (from `first` on) as the admin tables list them.
QJsonObject emailColumnsFrom(RequestContext& ctx, const QStringList& columns, const QStringList& values, qsizetype first)
{
    QJsonObject out;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Only the supervisor sees a stored password.
        if (columns[i] == u"email_pass" && !ctx.isMainOperator())
            continue;
        const QString& value = values[first + i];
        out.insert(columns[i], columns[i] == u"email_pass" ? openedPassword(ctx.server, value) : value);
    }
    return out;
}

} // namespace

QJsonObject support::emailColumnsOf(RequestContext& ctx, const QString& table, const QString& operId)
{
    sql::Database& c = ctx.server.central();
    ensureEmailReadingTables(c);
    sealPlainPasswords(ctx.server);
    const bool oper = table == u"nvx_oper";
    const QStringList& columns = oper ? kOperEmailColumns : kUserEmailColumns;
    const auto rows = oper ? c.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM operators WHERE user_id = ? AND oper_id = ?"),
                                     {ctx.userId, operId})
                           : c.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM users WHERE user_id = ?"), {ctx.userId});
    return rows.isEmpty() ? QJsonObject() : emailColumnsFrom(ctx, columns, rows[0], 0);
}

QHash<QString, QJsonObject> support::operatorsEmailColumns(RequestContext& ctx)
{
    sql::Database& c = ctx.server.central();
    ensureEmailReadingTables(c);
    sealPlainPasswords(ctx.server);
    QHash<QString, QJsonObject> out;
    for (const QStringList& r : c.query(QStringLiteral("SELECT oper_id,") + kOperEmailColumns.join(u',') + QStringLiteral(" FROM operators WHERE user_id = ?"),
                                        {ctx.userId}))
        out.insert(r[0], emailColumnsFrom(ctx, kOperEmailColumns, r, 1));
    return out;
}

bool support::saveEmailColumns(RequestContext& ctx, const QString& table, const QString& operId, const QJsonObject& row)
{
    const bool oper = table == u"nvx_oper";
    const QStringList& columns = oper ? kOperEmailColumns : kUserEmailColumns;
    QStringList sets;
    QVariantList args;
    for (const QString& column : columns) {
        if (!row.contains(column))
            continue;
        const QJsonValue v = row.value(column);
        QString value = v.isString() ? v.toString() : v.isDouble() ? zuvJsonNumberText(v.toDouble()) : v.isBool() ? (v.toBool() ? QStringLiteral("1") : QStringLiteral("0")) : QString();
        if (column == u"email_pass") {
            // An empty password keeps the stored one; a password is kept exactly as typed, sealed.
            if (value.isEmpty())
                continue;
            value = sealedPassword(ctx.server, value);
        } else if (column == u"email_tls" || column == u"email_own" || column == u"email_disabled") {
            value = storedTruth(value, column == u"email_tls") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (column == u"email_port") {
            value = QString::number(storedPort(value));
        } else if (column != u"email_text") {
            value = value.trimmed();
        }
        sets.append(column + QStringLiteral(" = ?"));
        args.append(value);
    }
    bool named = false;
    for (const QString& key : row.keys())
        named = named || key.startsWith(QStringLiteral("email_"));
    if (!named)
        return false;
    // The e-mail accounts of the user and of its operators are the supervisor's to write.
    ctx.requireMainOperator();
    sql::Database& c = ctx.server.central();
    ensureEmailReadingTables(c);
    if (sets.isEmpty())
        return true;
    if (oper) {
        requireOperator(ctx, operId);
        c.execute(QStringLiteral("UPDATE operators SET ") + sets.join(u',') + QStringLiteral(" WHERE user_id = ? AND oper_id = ?"),
                  args + QVariantList{ctx.userId, operId});
    } else {
        c.execute(QStringLiteral("UPDATE users SET ") + sets.join(u',') + QStringLiteral(" WHERE user_id = ?"), args + QVariantList{ctx.userId});
    }
    return true;
}

// The account the caller's sending uses: the operator's own ("oper") when its mode is own, none
// when the supervisor forbade sending, else the user's ("user"). Only ever the caller's own. The
// workstation sends by itself, so the account's password goes with it, but the user's password
// only to the operators the settings name as its senders: the user's main operator, who keeps the
// account, and those the supervisor set to "Koristi email korisnika" (his save writes their mode;
// an operator's own form never writes email_disabled). Anyone else is told that no account is set.
QJsonObject support::effectiveEmailSettings(ServerState& server, const QString& userId, const QString& operId)
{
    sql::Database& c = server.central();
    ensureEmailReadingTables(c);
    sealPlainPasswords(server);
    const auto rows = c.query(
        QStringLiteral("SELECT o.email, o.fullname, o.email_host, o.email_user, o.email_pass, o.email_port, o.email_tls, o.email_text, "
                       "o.email_own, o.email_disabled, u.email, u.naziv, u.email_host, u.email_user, u.email_pass, u.email_port, u.email_tls, "
                       "u.email_text FROM operators o JOIN users u ON u.user_id = o.user_id WHERE o.user_id = ? AND o.oper_id = ?"),
        {userId, operId});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Operater nije pronađen."));
    const QStringList& r = rows[0];
    const bool disabled = storedTruth(r[9], false);
    const bool own = storedTruth(r[8], false);
    const bool namedSender = own || operId.trimmed().rightJustified(2, u'0') == u"00" || !r[9].trimmed().isEmpty();
    // The account's columns: the operator's from 0, the user's from 10 (name and address first).
    const int at = own ? 0 : 10;
    const QString email = r[at].trimmed();
    const QString host = r[at + 2].trimmed();
    QJsonObject reply{{"disabled", disabled}, {"source", own ? "oper" : "user"}, {"user_id", userId}, {"oper_id", operId}};
    // The address the operator is known by, as before: its own, else the user's.
    const bool ownAddress = !r[0].trimmed().isEmpty();
    reply.insert(QStringLiteral("email"), ownAddress ? r[0].trimmed() : r[10].trimmed());
    reply.insert(QStringLiteral("from_name"), ownAddress ? r[1] : r[11]);
    if (disabled || !namedSender) {
        reply.insert(QStringLiteral("configured"), false);
        return reply;
    }
    reply.insert(QStringLiteral("configured"), !host.isEmpty() && !email.isEmpty());
    reply.insert(QStringLiteral("sender_email"), email);
    reply.insert(QStringLiteral("sender_name"), r[at + 1].trimmed());
    reply.insert(QStringLiteral("host"), host);
    reply.insert(QStringLiteral("username"), r[at + 3].trimmed());
    reply.insert(QStringLiteral("password"), openedPassword(server, r[at + 4]));
    reply.insert(QStringLiteral("port"), storedPort(r[at + 5]));
    reply.insert(QStringLiteral("tls"), storedTruth(r[at + 6], true));
    reply.insert(QStringLiteral("default_body"), r[at + 7]);
    return reply;
}

} // namespace zuv::appserver

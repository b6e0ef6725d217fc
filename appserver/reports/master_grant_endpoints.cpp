// The MASTER grant: "authorize" checks the central server's MASTER password (counted against
// guessing like a login) and answers a grant signed with a key this process made at its start, so
// that a grant neither survives a restart nor can be made by anyone else. The password is only
// compared with its digest; it is never stored, answered or written to a log.

#include "appserver/reports/master_grant.h"

#include "appserver/http/login_throttle.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/server_state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace zuv::appserver {

namespace {

// Serves twice: authorize adds it to the current time, and validMasterGrant uses it as the
// furthest expiry it accepts. Both must read the same value, or fresh grants could be refused.
constexpr qint64 kGrantSeconds = 15 * 60;
// Counted in UTF-16 units; a longer password is refused before any digest is computed for it.
constexpr qsizetype kMaxPassword = 256;

const QByteArray& grantKey()
{
    // Filled once, on the first call, and then shared by signing and checking; a key made per call
    // would match no earlier signature. The generator writes whole quint32 words, so the size must
    // stay a multiple of four: 32 bytes are 8 words.
    static const QByteArray key = [] {
        QByteArray k(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(k.data()), reinterpret_cast<quint32*>(k.data() + k.size()));
        return k;
    }();
    return key;
}

// Used both to make and to check a grant, so any change to the fields or their order applies to
// both. The \x1f between fields keeps firm "1" with user "23" apart from firm "12" with user "3".
// The result is 64 lower-case hex digits.
QString signature(const QString& firmId, const QString& userId, const QString& operId, qint64 expires)
{
    const QByteArray text = (QStringLiteral("shared\x1f") + firmId + u'\x1f' + userId + u'\x1f' + operId + u'\x1f' + QString::number(expires)).toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(text, grantKey(), QCryptographicHash::Sha256).toHex());
}

// Runs before each read or write of the digest, so that neither meets a missing table. The primary
// key with its CHECK allows a single row.
void ensureTable(sql::Database& central)
{
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS master_password(id INTEGER PRIMARY KEY CHECK(id = 1), digest TEXT NOT NULL)"));
}

Reply authorize(RequestContext& ctx)
{
    const QJsonValue given = ctx.body().value(QStringLiteral("password"));
    // A password that is no JSON string becomes empty and is refused below like a wrong one.
    const QString password = given.isString() ? given.toString() : QString();
    const QList<LoginThrottle::Key> keys{{QStringLiteral("master:") + ctx.userId + u'/' + ctx.operId},
                                         {QStringLiteral("master-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor}};
    // Asked before the password is looked at, so a caller who has to wait gets 429 even with the
    // right one.
    if (const auto refusal = ctx.server.throttle().check(keys))
        throw HttpError(429, refusal->detail());
    sql::Database& central = ctx.server.central();
    ensureTable(central);
    const QString digest = central.scalar(QStringLiteral("SELECT digest FROM master_password WHERE id = 1"));
    // The cheap tests come first, so verifyPassword runs only with a digest and a password of 1 to
    // 256 units. Every case counts as a failure and gets the same answer.
    if (password.isEmpty() || password.size() > kMaxPassword || digest.isEmpty() || !verifyPassword(digest.toLatin1(), password)) {
        ctx.server.throttle().failed(keys);
        throw HttpError(403, QStringLiteral("MASTER lozinka nije ispravna."));
    }
    ctx.server.throttle().succeeded(keys);
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + kGrantSeconds;
    // The user id is signed but not listed in the grant; validMasterGrant takes it from the
    // request's own context.
    return Reply::ok({{"grant", QJsonObject{{"scope", "shared"},
                                            {"firm_id", ctx.firmId},
                                            {"oper_id", ctx.operId},
                                            {"expires", expires},
                                            {"signature", signature(ctx.firmId, ctx.userId, ctx.operId, expires)}}}});
}

} // namespace

bool validMasterGrant(const RequestContext& ctx, const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject grant = value.toObject();
    // A missing or non-integer expiry reads as 0, which the range test below refuses as long past.
    const qint64 expires = grant.value(QStringLiteral("expires")).toInteger();
    // A grant given at second 1000 expires at 1900: it still passes at 1900 and fails at 1901. The
    // upper bound refuses an expiry more than 900 seconds ahead.
    if (grant.value(QStringLiteral("scope")).toString() != u"shared" || grant.value(QStringLiteral("firm_id")).toString() != ctx.firmId
        || grant.value(QStringLiteral("oper_id")).toString() != ctx.operId || expires < QDateTime::currentSecsSinceEpoch()
        || expires > QDateTime::currentSecsSinceEpoch() + kGrantSeconds)
        return false;
    // Recomputed from the request's own firm, user and operator, so a grant passed to another user
    // fails here even if its visible fields fit.
    const QByteArray expected = signature(ctx.firmId, ctx.userId, ctx.operId, expires).toLatin1();
    const QByteArray got = grant.value(QStringLiteral("signature")).toString().toLatin1();
    // Compared in constant time, as the signature is the secret part.
    if (got.size() != expected.size())
        return false;
    // Gathers the differing bits of all positions: 'a' against 'b' leaves 3, and no later
    // character can clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < got.size(); ++i)
        difference |= static_cast<unsigned char>(got[i] ^ expected[i]);
    return difference == 0;
}

void setMasterPassword(sql::Database& central, const QString& password)
{
    ensureTable(central);
    // The id is always 1, so a new password replaces the row of the old one.
    central.execute(QStringLiteral("INSERT OR REPLACE INTO master_password(id, digest) VALUES(1, ?)"),
                    {QString::fromLatin1(hashPassword(password))});
}

} // namespace zuv::appserver

ZUV_SERVER_ROUTES(report_master_grant)
{
    using namespace zuv::appserver;
    // authorize lives in the unnamed namespace above, so its route has to be registered in this
    // source file.
    routes.post(QStringLiteral("/rob/reports/editor/authorize"), Access::Firm, authorize, {Lane::Password});
}

// External access: the owner of a firm (his main operator) offers an operator of another user
// access to the firm; the offered operator accepts or refuses it wherever he is in the program.
// An accepted offer is a link: the external operator works in the firm under an operator code of
// the owner's that is still free, with the rights the owner gives the link, until the owner
// revokes it. Who acts is always the token's user and operator, never what a request claims, and
// every step lands in the history of both users.
#include "appserver/admin/company_firms.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/sql/sifarnik_schema.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace zuv::appserver {
namespace {

// Creates the three tables of external access in the central database. Every handler below calls
// it before its first query, so it has to stay repeatable: on a database that already has the
// tables it changes nothing.
void ensureTables(ServerState& server)
{
    sql::Database& c = server.central();
    c.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS external_offers(offer_id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, "
        "owner_oper_id TEXT NOT NULL, firm_id TEXT NOT NULL, external_user_id TEXT NOT NULL, "
        "external_oper_id TEXT NOT NULL, state TEXT NOT NULL, effective_oper_id TEXT NOT NULL DEFAULT '', "
        "created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS external_links(link_id TEXT PRIMARY KEY, offer_id TEXT NOT NULL, firm_id TEXT NOT NULL, "
        "owner_id TEXT NOT NULL, effective_oper_id TEXT NOT NULL, external_user_id TEXT NOT NULL, external_oper_id TEXT NOT NULL, "
        "valid_from TEXT NOT NULL, revoked_at TEXT, rights TEXT NOT NULL DEFAULT '{}');"
        "CREATE TABLE IF NOT EXISTS external_link_events(event_id INTEGER PRIMARY KEY AUTOINCREMENT, occurred_at TEXT NOT NULL, "
        "firm_id TEXT NOT NULL, owner_id TEXT NOT NULL, event_type TEXT NOT NULL, actor_user_id TEXT NOT NULL, "
        "actor_oper_id TEXT NOT NULL, external_user_id TEXT NOT NULL, external_oper_id TEXT NOT NULL, "
        "old_rights TEXT, new_rights TEXT);"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table without this column
    // gets it here. Its older rows receive an empty key, which no repeated offer can match because
    // makeOffer refuses an empty one.
    if (!c.columns(QStringLiteral("external_offers")).contains(QStringLiteral("idempotency_key")))
        c.execute(QStringLiteral("ALTER TABLE external_offers ADD COLUMN idempotency_key TEXT NOT NULL DEFAULT ''"));
}

// The text is UTC with milliseconds and a fixed layout, so comparing two of them as text orders
// them by time. The date filters in history rely on that, and on the day being the first ten
// characters.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString text(const QJsonObject& o, const char* key) { return zuv::sifarnik::jsonText(o.value(QLatin1StringView(key))).trimmed(); }

// Writes one row of the history. The actor is taken from the session, while the external user and
// operator are passed in, because the actor may be on either side. It opens no transaction: each
// caller holds one, so that a change and its event are committed together. The rights stay unset
// for events that have none.
void addEvent(RequestContext& ctx, const QString& firmId, const QString& ownerId, const QString& type, const QString& externalUser,
              const QString& externalOper, const QVariant& oldRights = {}, const QVariant& newRights = {})
{
    ctx.server.central().execute(
        QStringLiteral("INSERT INTO external_link_events(occurred_at, firm_id, owner_id, event_type, actor_user_id, actor_oper_id, "
                       "external_user_id, external_oper_id, old_rights, new_rights) VALUES(?,?,?,?,?,?,?,?,?,?)"),
        {nowText(), firmId, ownerId, type, ctx.userId, ctx.operId, externalUser, externalOper, oldRights, newRights});
}

// The id of a path such as "/user/external-links/offers/<id>/accept".
QString pathId(RequestContext& ctx, const char* pattern, const QString& missing)
{
    // The pattern must hold the id in its first group. The patterns given to the router do not
    // capture the id, which is why the path is matched again here.
    const QRegularExpression re{QString::fromLatin1(pattern)};
    const auto match = re.match(ctx.path());
    if (!match.hasMatch())
        throw HttpError(404, missing);
    return match.captured(1);
}

// Only the main operator of the firm's owner offers and manages its external access.
void requireOwnerOf(RequestContext& ctx, const QString& firmId)
{
    // An empty firm id is refused before the owner is looked up. A missing firm and somebody
    // else's firm both end in this same 403.
    if (!ctx.isMainOperator() || firmId.isEmpty() || company::firmOwner(ctx.server.central(), firmId) != ctx.userId)
        throw HttpError(403, QStringLiteral("Spoljni pristup firmi daje samo glavni operater vlasnika firme."));
}

// The first two-digit operator code of the owner that neither an operator nor an active link uses.
QString freeOperatorCode(ServerState& server, const QString& ownerId, const QString& firmId)
{
    // Codes are tried upwards from 50. If the owner has an operator 50 and an accepted offer of
    // this firm holds 51, the result is 52.
    for (int n = 50; n <= 98; ++n) {
        const QString code = QString::number(n);
        // Operators are checked for the whole owner, accepted offers only for this firm, so links
        // in two firms of one owner may carry the same code. An offer that leaves the state
        // ACCEPTED gives its code back.
        const bool taken = !server.central().scalar(QStringLiteral("SELECT oper_id FROM operators WHERE user_id = ? AND oper_id = ?"),
                                                    {ownerId, code}).isEmpty()
            || !server.central().scalar(QStringLiteral("SELECT offer_id FROM external_offers WHERE firm_id = ? AND "
                                                       "state = 'ACCEPTED' AND effective_oper_id = ?"),
                                        {firmId, code}).isEmpty();
        if (!taken)
            return code;
    }
    // Reached when all 49 codes from 50 to 98 are taken; answerOffer then accepts nothing.
    throw HttpError(409, QStringLiteral("Firma nema slobodnu oznaku operatera."));
}

QJsonValue rightsValue(const QString& stored)
{
    // A null text means that the event recorded no rights and becomes JSON null, which a reader
    // can tell from an empty set of rights, {}.
    return stored.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonDocument::fromJson(stored.toUtf8()).object());
}

// Turns one row of kLinkSelect into the object the client gets. The columns are read by position,
// so the two must change together.
QJsonObject linkRow(const QStringList& r)
{
    // link_id, firm_id, owner_id, effective_oper_id, external_user_id, user name, external_oper_id, operator name,
    // valid_from, revoked_at, rights
    QJsonObject link{{"link_id", r[0]},          {"firm_id", r[1]},           {"owner_id", r[2]},
                     {"effective_oper_id", r[3]}, {"external_user_id", r[4]}, {"external_user_name", r[5]},
                     {"external_oper_id", r[6]},  {"external_operator_name", r[7]}, {"valid_from", r[8]},
                     {"rights", QJsonDocument::fromJson(r[10].toUtf8()).object()}};
    // The query turns a missing revoked_at into an empty text, so empty means that the link is
    // active. The client gets null instead.
    link.insert(QStringLiteral("revoked_at"), r[9].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(r[9]));
    // The slot is the operator code while the link occupies it. An active link with code 52 shows
    // "52", a revoked one null, although effective_oper_id still says 52.
    link.insert(QStringLiteral("active_slot"), r[9].isEmpty() ? QJsonValue(r[3]) : QJsonValue(QJsonValue::Null));
    return link;
}

// The order of these columns is a contract with all code that reads a link by index: 1 is the
// firm, 2 the owner, 4 and 6 the external user and operator, 9 the revocation and 10 the rights.
// The left joins keep a link whose user or operator no longer exists, with an empty name. The text
// ends in a space so that a WHERE can follow.
const char kLinkSelect[] =
    "SELECT l.link_id, l.firm_id, l.owner_id, l.effective_oper_id, l.external_user_id, coalesce(u.naziv, ''), "
    "l.external_oper_id, coalesce(o.fullname, ''), l.valid_from, coalesce(l.revoked_at, ''), l.rights FROM external_links l "
    "LEFT JOIN users u ON u.user_id = l.external_user_id "
    "LEFT JOIN operators o ON o.user_id = l.external_user_id AND o.oper_id = l.external_oper_id ";

// Finds a link whoever asks for it. The check of the caller is made in ownedActiveLink.
QStringList linkById(RequestContext& ctx, const QString& linkId)
{
    const auto rows = ctx.server.central().query(QLatin1StringView(kLinkSelect) + QStringLiteral("WHERE l.link_id = ?"), {linkId});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Veza ne postoji."));
    return rows.first();
}

// An active link of a firm the caller owns.
QStringList ownedActiveLink(RequestContext& ctx, const QString& linkId)
{
    const QStringList link = linkById(ctx, linkId);
    // Another owner's link gets the same 404 as one that does not exist, so the reply does not
    // reveal that the id is in use.
    if (link[2] != ctx.userId || !ctx.isMainOperator())
        throw HttpError(404, QStringLiteral("Veza ne postoji."));
    // The owner stored in the link dates from its acceptance. This asks the registry who owns the
    // firm now, so a user who no longer owns it cannot manage its links.
    requireOwnerOf(ctx, link[1]);
    if (!link[9].isEmpty())
        throw HttpError(409, QStringLiteral("Veza je opozvana."));
    return link;
}

// Gathers in one reply what the caller gave and what he was given: offers and links of both
// directions, in each state. The last two lists are filled for a main operator and stay empty for
// others.
Reply listAll(RequestContext& ctx)
{
    ensureTables(ctx.server);
    sql::Database& c = ctx.server.central();
    QJsonArray offers;
    for (const QStringList& r : c.query(
             QStringLiteral("SELECT o.offer_id, o.state, o.owner_id, u.naziv, o.firm_id, f.naziv, o.external_user_id, "
                            "o.external_oper_id, o.effective_oper_id, o.created FROM external_offers o "
                            "LEFT JOIN users u ON u.user_id = o.owner_id LEFT JOIN firms f ON f.firm_id = o.firm_id "
                            "WHERE o.owner_id = ? OR o.external_user_id = ? ORDER BY o.created, o.offer_id"),
             {ctx.userId, ctx.userId})) {
        // The limit separates the two units by size: 1700000000 is below it and is read as
        // seconds, 1700000000000 is above it and is read as milliseconds. Both give the same
        // moment in 2023.
        const qint64 created = r[9].toLongLong();
        // Older rows counted seconds, newer ones milliseconds.
        const QDateTime at = created > 100000000000LL ? QDateTime::fromMSecsSinceEpoch(created, Qt::UTC)
                                                      : QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
        // An offer is incoming when it was made to the caller's user, whichever operator it names.
        // Other operators of that user see it too, but answerOffer takes an answer only from the
        // one named.
        offers.append(QJsonObject{{"offer_id", r[0]}, {"state", r[1]}, {"owner_id", r[2]}, {"owner_name", r[3]},
                                  {"firm_id", r[4]}, {"firm_name", r[5]}, {"external_user_id", r[6]},
                                  {"external_oper_id", r[7]}, {"effective_oper_id", r[8]},
                                  {"offered_at", at.toString(Qt::ISODateWithMs)}, {"incoming", r[6] == ctx.userId}});
    }
    QJsonArray links;
    for (const QStringList& r : c.query(QLatin1StringView(kLinkSelect)
                                            + QStringLiteral("WHERE l.owner_id = ? OR l.external_user_id = ? ORDER BY l.valid_from, l.link_id"),
                                        {ctx.userId, ctx.userId}))
        links.append(linkRow(r));
    // The firms the caller owns and their operators, for his main operator only.
    QJsonArray owned;
    QJsonArray operators;
    if (ctx.isMainOperator()) {
        // Having access to a firm does not make the caller its owner: his main operator may also
        // work in firms of others through a link. Those rows are dropped by the check of the owner
        // below.
        for (const QStringList& f : c.query(QStringLiteral("SELECT DISTINCT f.firm_id, f.naziv FROM firms f JOIN firm_access a ON "
                                                           "a.firm_id = f.firm_id WHERE a.user_id = ? AND a.oper_id = ? ORDER BY f.firm_id"),
                                            {ctx.userId, ctx.operId})) {
            if (company::firmOwner(c, f[0]) != ctx.userId)
                continue;
            owned.append(QJsonObject{{"firm_id", f[0]}, {"naziv", f[1]}});
            for (const QStringList& o : c.query(QStringLiteral("SELECT a.oper_id, coalesce(o.fullname, ''), a.apl FROM firm_access a "
                                                               "LEFT JOIN operators o ON o.user_id = a.user_id AND o.oper_id = a.oper_id "
                                                               "WHERE a.user_id = ? AND a.firm_id = ? ORDER BY a.oper_id"),
                                                {ctx.userId, f[0]}))
                operators.append(QJsonObject{{"firm_id", f[0]}, {"oper_id", o[0]}, {"fullname", o[1]}, {"identity", o[1]},
                                             {"kind", "domestic"}, {"apl", o[2]}});
            // Active external operators are listed among the firm's own under the code the link
            // gave them, not under the code they have at home. The link_id and the kind tell the
            // client which entries can be managed as links.
            for (const QStringList& l : c.query(QLatin1StringView(kLinkSelect)
                                                    + QStringLiteral("WHERE l.firm_id = ? AND l.owner_id = ? AND l.revoked_at IS NULL"),
                                                {f[0], ctx.userId})) {
                const QJsonObject rights = QJsonDocument::fromJson(l[10].toUtf8()).object();
                // The identity names the user and the operator, as in "user / operator", because
                // an operator's name alone does not say whose operator he is.
                operators.append(QJsonObject{{"firm_id", f[0]}, {"oper_id", l[3]}, {"fullname", l[7]},
                                             {"identity", l[5] + QStringLiteral(" / ") + l[7]}, {"kind", "external"},
                                             {"apl", rights.value(QStringLiteral("apl")).toString()}, {"link_id", l[0]}});
            }
        }
    }
    return Reply::ok({{"links", links}, {"offers", offers}, {"owned_firms", owned}, {"operators", operators}});
}

Reply lookup(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const QString firmId = ctx.query(QStringLiteral("firm_id")).trimmed();
    const QString userId = ctx.query(QStringLiteral("user_id")).trimmed();
    const QString operId = ctx.query(QStringLiteral("oper_id")).trimmed();
    // Ownership is checked before the search, so names of other users' operators are given only to
    // someone who can offer access to this firm.
    requireOwnerOf(ctx, firmId);
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT u.naziv, o.fullname FROM users u JOIN operators o ON o.user_id = u.user_id "
                       "WHERE u.user_id = ? AND o.oper_id = ?"),
        {userId, operId});
    // The caller's own operators count as not found, since makeOffer would refuse them as well.
    if (rows.isEmpty() || userId == ctx.userId)
        throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" korisnika ") + userId + QStringLiteral(" ne postoji."));
    return Reply::ok({{"user_id", userId}, {"oper_id", operId}, {"user_name", rows[0][0]}, {"operator_name", rows[0][1]}});
}

// Makes a pending offer. The checks run from the caller's right, through the form of the request,
// to the state of the database, and nothing is written until all of them have passed.
Reply makeOffer(RequestContext& ctx)
{
    ensureTables(ctx.server);
    sql::Database& c = ctx.server.central();
    const QJsonObject& b = ctx.body();
    const QString firmId = text(b, "firm_id");
    const QString userId = text(b, "user_id");
    const QString operId = text(b, "oper_id");
    const QString key = text(b, "idempotency_key");
    requireOwnerOf(ctx, firmId);
    ctx.requireWritable();
    static const QRegularExpression user(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression oper(QStringLiteral("^[0-9]{2}$"));
    // Leading zeros count, so the ids are checked as text: "10002" with "05" passes, "10002" with
    // "5" does not.
    if (!user.match(userId).hasMatch() || !oper.match(operId).hasMatch())
        throw HttpError(400, QStringLiteral("Korisnik ima pet cifara, a operater dve."));
    // The key is required because it is the only thing that tells a request sent twice from a
    // second offer.
    if (key.isEmpty() || QUuid::fromString(key).isNull())
        throw HttpError(400, QStringLiteral("Nedostaje idempotency_key (UUID)."));
    // A repeated offer (the same key) is the offer made the first time.
    const auto repeated = c.query(QStringLiteral("SELECT offer_id, state FROM external_offers WHERE owner_id = ? AND idempotency_key = ?"),
                                  {ctx.userId, key});
    // This has to come before the checks below, or a resent request would meet its own pending
    // offer and be refused with 409. The state is the present one: if the offer has been accepted
    // meanwhile, the repeat says ACCEPTED. The search goes by owner and key alone, so a new offer
    // needs a new key.
    if (!repeated.isEmpty())
        return Reply::ok({{"offer_id", repeated[0][0]}, {"state", repeated[0][1]}, {"repeated", true}});
    if (userId == ctx.userId)
        throw HttpError(400, QStringLiteral("Sopstvenim operaterima pristup se daje u dozvolama firme."));
    // The query yields 1 for a row that exists, so a null text means there is no such operator.
    // The next two checks use the same test the other way round.
    if (c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {userId, operId}).isNull())
        throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" korisnika ") + userId + QStringLiteral(" ne postoji."));
    // Only a pending offer stands in the way. After one that was rejected, withdrawn or revoked,
    // the same operator can be offered access again.
    if (!c.scalar(QStringLiteral("SELECT 1 FROM external_offers WHERE firm_id = ? AND external_user_id = ? AND external_oper_id = ? "
                                 "AND state = 'PENDING'"),
                  {firmId, userId, operId}).isNull())
        throw HttpError(409, QStringLiteral("Ponuda ovom operateru već čeka odgovor."));
    // An accepted offer is caught here too, because answerOffer writes a firm_access row and
    // revokeLink deletes it.
    if (!c.scalar(QStringLiteral("SELECT 1 FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"), {userId, operId, firmId})
             .isNull())
        throw HttpError(409, QStringLiteral("Operater već ima pristup firmi."));
    const QString offerId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sql::Transaction tx(c);
    // The operator code is left out and stays empty until the offer is accepted. The creation time
    // is in milliseconds, which listAll recognises by its size.
    c.execute(QStringLiteral("INSERT INTO external_offers(offer_id, owner_id, owner_oper_id, firm_id, external_user_id, external_oper_id, "
                             "state, created, idempotency_key) VALUES(?,?,?,?,?,?,'PENDING',?,?)"),
              {offerId, ctx.userId, ctx.operId, firmId, userId, operId, QDateTime::currentMSecsSinceEpoch(), key});
    addEvent(ctx, firmId, ctx.userId, QStringLiteral("OFFERED"), userId, operId);
    tx.commit();
    return Reply::ok({{"offer_id", offerId}, {"state", "PENDING"}});
}

// The offered operator answers; only a pending offer addressed to exactly this user and operator.
Reply answerOffer(RequestContext& ctx)
{
    ensureTables(ctx.server);
    static const char pattern[] = "^/user/external-links/offers/([A-Za-z0-9_-]+)/(?:accept|reject)$";
    // The id comes from the path, the user and operator from the session. All three have to match
    // the offer.
    const QString id = pathId(ctx, pattern, QStringLiteral("Ponuda ne postoji."));
    // The route admits no other ending than accept or reject, so whatever is not an acceptance is
    // a refusal.
    const bool accept = ctx.path().endsWith(QStringLiteral("/accept"));
    sql::Database& c = ctx.server.central();
    const auto rows = c.query(
        QStringLiteral("SELECT owner_id, firm_id, external_user_id, external_oper_id, state FROM external_offers WHERE offer_id = ?"), {id});
    // An offer addressed to another operator gets the same answer as a missing one, even when that
    // operator belongs to the same user.
    if (rows.isEmpty() || rows.first()[2] != ctx.userId || rows.first()[3] != ctx.operId)
        throw HttpError(404, QStringLiteral("Ponuda ne postoji."));
    const QStringList r = rows.first();
    // An offer is answered once. PENDING leads to ACCEPTED, REJECTED or WITHDRAWN, and of these
    // only ACCEPTED goes further, to REVOKED.
    if (r[4] != u"PENDING")
        throw HttpError(409, QStringLiteral("Ponuda više nije na čekanju."));
    // An acceptance touches the offer, the access to the firm, the link and the history. They are
    // committed together, so there is no link without access and no access without a link.
    sql::Transaction tx(c);
    if (!accept) {
        c.execute(QStringLiteral("UPDATE external_offers SET state = 'REJECTED' WHERE offer_id = ? AND state = 'PENDING'"), {id});
        addEvent(ctx, r[1], r[0], QStringLiteral("REJECTED"), r[2], r[3]);
        tx.commit();
        return Reply::ok({{"state", "REJECTED"}});
    }
    // The code is chosen inside the transaction and reserved by the update that follows, since
    // freeOperatorCode counts the codes of accepted offers as taken.
    const QString code = freeOperatorCode(ctx.server, r[0], r[1]);
    c.execute(QStringLiteral("UPDATE external_offers SET state = 'ACCEPTED', effective_oper_id = ? WHERE offer_id = ?"), {code, id});
    // The external operator starts with the letters and read-only switch of the owner's first link.
    const QStringList start = c.query(QStringLiteral("SELECT apl, readonly FROM firm_access WHERE user_id = ? AND firm_id = ? LIMIT 1"),
                                      {r[0], r[1]}).value(0);
    // The access row carries the external operator's own user and code, because that is who logs
    // in. A row that already exists is kept as it is. If the owner has no access row to start
    // from, the letters are empty and read-only is 0.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl, readonly) VALUES(?,?,?,?,?)"),
              {ctx.userId, ctx.operId, r[1], start.value(0), start.value(1).isEmpty() ? QStringLiteral("0") : start.value(1)});
    // The link keeps its rights in the form patchRights works with, where a switch is the number 1
    // or 0 and not true or false. Starting values "RF" and "1" become {"apl":"RF","readonly":1}.
    const QJsonObject rights{{"apl", start.value(0)}, {"readonly", start.value(1) == u"1" ? 1 : 0}};
    // The link holds both codes: the effective one, used in the owner's firm, and the operator's
    // own, by which his access row is found when the rights change or the link is revoked.
    c.execute(QStringLiteral("INSERT INTO external_links(link_id, offer_id, firm_id, owner_id, effective_oper_id, external_user_id, "
                             "external_oper_id, valid_from, rights) VALUES(?,?,?,?,?,?,?,?,?)"),
              {QUuid::createUuid().toString(QUuid::WithoutBraces), id, r[1], r[0], code, r[2], r[3], nowText(), compact(rights)});
    addEvent(ctx, r[1], r[0], QStringLiteral("ACCEPTED"), r[2], r[3], {}, compact(rights));
    tx.commit();
    return Reply::ok({{"state", "ACCEPTED"}, {"effective_oper_id", code}});
}

Reply withdrawOffer(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const QString id = pathId(ctx, "^/user/external-links/offers/([A-Za-z0-9_-]+)/withdraw$", QStringLiteral("Ponuda ne postoji."));
    sql::Database& c = ctx.server.central();
    const auto rows = c.query(
        QStringLiteral("SELECT owner_id, firm_id, external_user_id, external_oper_id, state FROM external_offers WHERE offer_id = ?"), {id});
    // Any main operator session of the owner may withdraw the offer. For everybody else, the
    // offered operator included, it does not exist here.
    if (rows.isEmpty() || rows.first()[0] != ctx.userId || !ctx.isMainOperator())
        throw HttpError(404, QStringLiteral("Ponuda ne postoji."));
    const QStringList r = rows.first();
    // An accepted offer cannot be withdrawn, because a link already stands on it; that is ended by
    // revokeLink.
    if (r[4] != u"PENDING")
        throw HttpError(409, QStringLiteral("Ponuda više nije na čekanju."));
    sql::Transaction tx(c);
    c.execute(QStringLiteral("UPDATE external_offers SET state = 'WITHDRAWN' WHERE offer_id = ?"), {id});
    addEvent(ctx, r[1], r[0], QStringLiteral("WITHDRAWN"), r[2], r[3]);
    tx.commit();
    return Reply::ok({{"state", "WITHDRAWN"}});
}

Reply revokeLink(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const QString id = pathId(ctx, "^/user/external-links/links/([A-Za-z0-9_-]+)/revoke$", QStringLiteral("Veza ne postoji."));
    // Settles that the link exists, belongs to the caller and is still active, so a second
    // revocation ends here with 409 and leaves the first time of revocation untouched.
    const QStringList link = ownedActiveLink(ctx, id);
    sql::Database& c = ctx.server.central();
    sql::Transaction tx(c);
    // The link is marked and not deleted, so that listAll can still show it with the time it
    // ended.
    c.execute(QStringLiteral("UPDATE external_links SET revoked_at = ? WHERE link_id = ?"), {nowText(), id});
    // This step frees the operator code: freeOperatorCode looks at the state of offers, not at
    // revoked_at. Without it the code would stay taken for this firm.
    c.execute(QStringLiteral("UPDATE external_offers SET state = 'REVOKED' WHERE offer_id = (SELECT offer_id FROM external_links "
                             "WHERE link_id = ?)"),
              {id});
    // The row is found by the operator's own code, link[6], and not by the effective code,
    // link[3]. With it gone, makeOffer no longer sees existing access and a new offer can be made.
    c.execute(QStringLiteral("DELETE FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"), {link[4], link[6], link[1]});
    // The event keeps the rights as they were at the end of the link and has no new ones.
    addEvent(ctx, link[1], link[2], QStringLiteral("REVOKED"), link[4], link[6], link[10], {});
    tx.commit();
    return Reply::ok({{"revoked", true}});
}

// The databases of the firm (firm_year) with the codes a link's business scope may name.
QJsonObject scopeChoices(RequestContext& ctx, const QString& firmId)
{
    QJsonObject scopes;
    for (const QStringList& y : ctx.server.central().query(QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY year"),
                                                           {firmId})) {
        // The year becomes part of a database's identity, so a value that is not a valid year is
        // skipped before firmDb is asked for it.
        if (!ServerState::validYear(y[0]))
            continue;
        sql::Database& db = ctx.server.firmDb(firmId, y[0]);
        // A database without the table gives an empty list instead of a failed query, so one year
        // lacking it does not spoil the answer for the others.
        const auto codes = [&](const QString& table, const QString& sql) {
            QJsonArray out;
            if (db.tableExists(table)) {
                for (const QStringList& r : db.query(sql))
                    out.append(r[0]);
            }
            return out;
        };
        // The key joins the firm and the year: firm 12 in 2024 is "12_2024". checkScopes compares
        // the keys a client sends with these.
        scopes.insert(firmId + u'_' + y[0],
                      QJsonObject{{"warehouses", codes(QStringLiteral("s_mag"), QStringLiteral("SELECT sifra FROM s_mag ORDER BY sifra"))},
                                  {"rob_types", codes(QStringLiteral("rob_vrste_dok"),
                                                      QStringLiteral("SELECT vrsta FROM rob_vrste_dok ORDER BY vrsta"))},
                                  {"fin_types", codes(QStringLiteral("f_nalog"), QStringLiteral("SELECT DISTINCT vnal FROM f_nalog "
                                                                                                "WHERE trim(vnal) <> '' ORDER BY vnal"))}});
    }
    return scopes;
}

Reply scopeOptions(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const QString id = pathId(ctx, "^/user/external-links/links/([A-Za-z0-9_-]+)/scope-options$", QStringLiteral("Veza ne postoji."));
    const QStringList link = ownedActiveLink(ctx, id);
    const QJsonObject rights = QJsonDocument::fromJson(link[10].toUtf8()).object();
    // The code-list rights are JSON kept as text inside the JSON of the link, so they are parsed a
    // second time. When they are missing or unreadable, the scopes come out as an empty object.
    const QJsonObject sif = QJsonDocument::fromJson(rights.value(QStringLiteral("sif_prava")).toString().toUtf8()).object();
    return Reply::ok({{"scopes", scopeChoices(ctx, link[1])}, {"effective_scopes", sif.value(QStringLiteral("__external_scopes")).toObject()}});
}

// What the owner's main operator holds in the firm: a link gets no more than he could do himself.
QJsonObject ownerRights(sql::Database& c, const QString& ownerId, const QString& firmId)
{
    // The main operator is the one with the code 00. Without a row, or with empty rights, the
    // result is an empty object, and each reader below decides what a missing member means:
    // can_add then counts as not held, a posting mode as unlimited.
    return QJsonDocument::fromJson(c.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = '00' "
                                                           "AND firm_id = ?"),
                                            {ownerId, firmId})
                                       .toUtf8())
        .object();
}

// These four names are both the members an entry may have and the ones accessRightsOf copies. A
// new right must also get a name in codeListRightName, which returns an empty text for one it does
// not know.
const QStringList kCodeListRights{"active", "add", "edit", "delete"};

QString codeListRightName(const QString& right)
{
    static const QHash<QString, QString> names{
        {"active", "Aktivan"}, {"add", "Dodavanje"}, {"edit", "Izmena"}, {"delete", "Brisanje"}};
    return names.value(right);
}

// The owner may hand on what the server would let him do in that code list himself.
bool ownerMayGrant(const QJsonObject& owner, const QString& list, const QString& right)
{
    // The general switch comes first: "edit" needs can_edit. "active" has no such switch and
    // depends on the list's own entry alone.
    if (right != u"active" && !owner.value(QStringLiteral("can_") + right).toBool())
        return false;
    const QJsonValue entry = owner.value(QStringLiteral("sif_prava")).toObject().value(list);
    // No entry for the list means no special limit, so the general switch has decided.
    if (!entry.isObject())
        return true;
    // An entry narrows the general switch. With can_edit true and the entry
    // {"active":true,"edit":false}, the owner may grant "active" on that list but not "edit".
    return entry.toObject().value(QStringLiteral("active")).toBool() && entry.toObject().value(right).toBool();
}

// The switches the owner holds himself: the code-list actions by his own, the e-invoice rights
// unless his link says no; read-only and the document year are his to give.
bool ownerMayGrantFlag(const QJsonObject& owner, const QString& flag)
{
    static const QHash<QString, QString> codeListActions{
        {"sif_dodavanje", "can_add"}, {"sif_izmena", "can_edit"}, {"sif_brisanje", "can_delete"}};
    // A missing can_ right counts as not held, so the owner cannot pass it on.
    if (codeListActions.contains(flag))
        return owner.value(codeListActions.value(flag)).toBool();
    // Here a missing value counts as held, and only an explicit false withholds it. toBool would
    // turn the missing value into a refusal.
    if (flag.startsWith(u"erac_"))
        return owner.value(flag) != QJsonValue(false);
    return true;
}

// How far a posting mode lets an operator go: "N" nothing, "O" only what he posted, "A" all.
int modeRank(const QString& mode)
{
    // The ranks make modes comparable, N < O < A. An empty or unknown text ranks as N, the least.
    return mode == u"A" ? 2 : mode == u"O" ? 1 : 0;
}

// The owner's main operator posts without a stored mode; a mode he holds is his limit.
QString ownerMode(const QJsonObject& owner, const QString& mode)
{
    // Empty is replaced before any comparison, because modeRank would rank it as nothing while for
    // the owner it means no limit.
    const QString held = owner.value(mode).toString();
    return held.isEmpty() ? QStringLiteral("A") : held;
}

// What the firm routes read for the external operator (firm_access.rights), shaped as for the
// owner's own operators and never beyond what the owner holds now.
QJsonObject accessRightsOf(const QJsonObject& owner, const QJsonObject& link)
{
    // Builds the access rights anew from the link and the owner's present rights instead of
    // changing the stored ones. patchRights stores the result, so a later change in the owner's
    // rights reaches the external operator with the next change of his link.
    QJsonObject rights;
    // These two follow the owner alone. The link cannot carry them, since patchRights refuses
    // names it does not know.
    for (const char* key : {"can_open", "direct_zuv"})
        rights.insert(QLatin1StringView(key), owner.value(QLatin1StringView(key)).toBool());
    static const std::pair<const char*, const char*> actions[] = {
        {"sif_dodavanje", "can_add"}, {"sif_izmena", "can_edit"}, {"sif_brisanje", "can_delete"}};
    // Both sides must agree, and the result is always written: a switch missing from the link
    // becomes false. The comparison is with the number 1, the form in which patchRights stores a
    // switch.
    for (const auto& [flag, right] : actions)
        rights.insert(QLatin1StringView(right),
                      link.value(QLatin1StringView(flag)) == QJsonValue(1) && owner.value(QLatin1StringView(right)).toBool());
    for (const char* flag : {"erac_accept_reject", "erac_storno", "erac_povezi_artikle", "erac_kontiraj", "erac_knjizi_robno",
                             "erac_ulazni_pdv", "erac_saglasnost_umanjenje"}) {
        // An e-invoice right that was never set on the link stays out of the result, so that
        // missing and false remain different, as they are in the owner's rights.
        if (link.contains(QLatin1StringView(flag)))
            rights.insert(QLatin1StringView(flag), link.value(QLatin1StringView(flag)) == QJsonValue(1)
                                                       && owner.value(QLatin1StringView(flag)) != QJsonValue(false));
    }
    // The document year is the owner's to give, so the link alone decides and his own rights are
    // not consulted.
    if (link.contains(QStringLiteral("god_dok")))
        rights.insert(QStringLiteral("god_dok"), link.value(QStringLiteral("god_dok")) == QJsonValue(1));
    for (const char* field : {"komer", "rob_dok"}) {
        if (link.contains(QLatin1StringView(field)))
            rights.insert(QLatin1StringView(field), link.value(QLatin1StringView(field)).toString());
    }
    for (const char* mode : {"fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"}) {
        if (!link.contains(QLatin1StringView(mode)))
            continue;
        const QString given = link.value(QLatin1StringView(mode)).toString();
        const QString held = ownerMode(owner, QString::fromLatin1(mode));
        // The lower of the two modes wins. Given "A" while the owner holds "O", the result is "O";
        // given "N", it stays "N".
        rights.insert(QLatin1StringView(mode), modeRank(given) <= modeRank(held) ? given : held);
    }
    const QString text = link.value(QStringLiteral("sif_prava")).toString();
    const QJsonObject given = QJsonDocument::fromJson(text.toUtf8()).object();
    QJsonObject lists;
    for (auto it = given.begin(); it != given.end(); ++it) {
        // The business scope is stored beside the code lists but is not one of them, so it is left
        // out of the lists here.
        if (it.key() == u"__external_scopes" || !it.value().isObject())
            continue;
        QJsonObject entry;
        // All four rights are written for each list, so a right the link does not mention becomes
        // an explicit false. ownerMayGrant treats a list with no entry as unrestricted, which is
        // why an entry is written even when everything in it is false.
        for (const QString& right : kCodeListRights)
            entry.insert(right, it.value().toObject().value(right).toBool() && ownerMayGrant(owner, it.key(), right));
        lists.insert(it.key(), entry);
    }
    // The access row gets the lists as an object, while the link keeps them as text.
    rights.insert(QStringLiteral("sif_prava"), lists);
    return rights;
}

// A code-list entry as the rights editor writes it: only the four rights, each true or false.
bool isCodeListEntry(const QJsonValue& v)
{
    // An empty object is refused, as it would say nothing about the list. {"active":true} passes;
    // {"active":1} and {"print":true} do not.
    if (!v.isObject() || v.toObject().isEmpty())
        return false;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!kCodeListRights.contains(it.key()) || !it.value().isBool())
            return false;
    }
    return true;
}

// Anything that is not an array gives an empty list, and an element that is not text gives an
// empty string. checkScopes therefore tests the form before it relies on this.
QStringList codeTexts(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out.append(v.toString());
    return out;
}

// The business scope: only databases of the firm and codes it offers. What is already stored
// passes unchanged (a year or a warehouse since removed is sent back as it was).
void checkScopes(RequestContext& ctx, const QString& firmId, const QJsonValue& given, const QJsonObject& stored)
{
    if (!given.isObject())
        throw HttpError(400, QStringLiteral("Poslovni opseg veze nije ispravan."));
    const QJsonObject scopes = given.toObject();
    // Collecting the choices opens the database of each valid year of the firm, so it is put off
    // until the first scope that really changed and then kept for the rest of the loop.
    std::optional<QJsonObject> offered;
    static const std::pair<const char*, const char*> kinds[] = {
        {"warehouses", "Magacin "}, {"rob_types", "Vrsta robnog naloga "}, {"fin_types", "Vrsta finansijskog naloga "}};
    for (auto it = scopes.begin(); it != scopes.end(); ++it) {
        const QString db = it.key();
        // An unchanged scope is accepted whole, even for a year the firm no longer has. The client
        // can send back all scopes after editing one.
        if (it.value() == stored.value(db))
            continue;
        if (!offered)
            offered = scopeChoices(ctx, firmId);
        if (!offered->contains(db))
            throw HttpError(403, QStringLiteral("Baza ") + db + QStringLiteral(" nije baza ove firme."));
        const QJsonObject scope = it.value().toObject();
        // The form is tested to the end before any code is compared: an object whose members are
        // arrays of text under the three known names. Without this, a wrong value would turn into
        // an empty list in codeTexts and pass unnoticed.
        bool shaped = it.value().isObject();
        for (auto m = scope.begin(); shaped && m != scope.end(); ++m) {
            shaped = m.key() == u"warehouses" || m.key() == u"rob_types" || m.key() == u"fin_types";
            shaped = shaped && m.value().isArray();
            for (const QJsonValue& code : m.value().toArray())
                shaped = shaped && code.isString();
        }
        if (!shaped)
            throw HttpError(400, QStringLiteral("Poslovni opseg baze ") + db + QStringLiteral(" nije ispravan."));
        for (const auto& [kind, label] : kinds) {
            const QStringList choices = codeTexts(offered->value(db).toObject().value(QLatin1StringView(kind)));
            const QStringList before = codeTexts(stored.value(db).toObject().value(QLatin1StringView(kind)));
            for (const QString& code : codeTexts(scope.value(QLatin1StringView(kind)))) {
                // A code passes if the database offers it or the link already had it. With 01 and
                // 02 stored and 02 since removed, sending 02 and 03 accepts 02 and refuses 03
                // unless the database has it.
                if (!choices.contains(code) && !before.contains(code))
                    throw HttpError(403, QString::fromUtf8(label) + code + QStringLiteral(" ne postoji u bazi ") + db + u'.');
            }
        }
    }
}

// `sif_prava` of an external link: the scope within the firm's offer, the code-list rights
// within the owner's own; any other member only as it was stored.
void checkCodeListRights(RequestContext& ctx, const QString& firmId, const QJsonObject& owner, const QJsonObject& given,
                         const QJsonObject& stored)
{
    for (auto it = given.begin(); it != given.end(); ++it) {
        const QString name = it.key();
        if (name == u"__external_scopes") {
            checkScopes(ctx, firmId, it.value(), stored.value(name).toObject());
            continue;
        }
        // An entry equal to the stored one is skipped before its form is tested, which lets
        // members of another shape survive an edit of something else.
        if (it.value() == stored.value(name))
            continue;
        if (!isCodeListEntry(it.value()))
            throw HttpError(400, QStringLiteral("Prava šifarnika ") + name + QStringLiteral(" nisu ispravna."));
        const QJsonObject entry = it.value().toObject();
        const QJsonObject before = stored.value(name).toObject();
        for (const QString& right : kCodeListRights) {
            // Only a right being switched on is held against the owner's. One the link already has
            // may stay although the owner has lost it, and switching off is always allowed. What
            // takes effect is limited once more in accessRightsOf.
            if (entry.value(right).toBool() && !before.value(right).toBool() && !ownerMayGrant(owner, name, right))
                throw HttpError(403, QStringLiteral("Operater ne može dobiti pravo ") + codeListRightName(right)
                                         + QStringLiteral(" na šifarniku ") + name + QStringLiteral(" koje nemate u firmi."));
        }
    }
}

// Only the members sent change; each is checked, and the letters only within the owner's own.
Reply patchRights(RequestContext& ctx)
{
    ensureTables(ctx.server);
    const QString id = pathId(ctx, "^/user/external-links/links/([A-Za-z0-9_-]+)/rights$", QStringLiteral("Veza ne postoji."));
    const QStringList link = ownedActiveLink(ctx, id);
    // Writing is required only after the link is found to be the caller's, so a stranger learns
    // nothing more than the 404.
    ctx.requireWritable();
    sql::Database& c = ctx.server.central();
    // The state before the change stays untouched through the loop. It decides which rights count
    // as newly given and goes into the history, while the copy takes the changes.
    const QJsonObject before = QJsonDocument::fromJson(link[10].toUtf8()).object();
    QJsonObject after = before;
    static const QStringList flags{"readonly",           "sif_dodavanje",      "sif_izmena",       "sif_brisanje",
                                   "god_dok",            "erac_accept_reject", "erac_storno",      "erac_povezi_artikle",
                                   "erac_kontiraj",      "erac_knjizi_robno",  "erac_ulazni_pdv",  "erac_saglasnost_umanjenje"};
    static const QStringList modes{"fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"};
    // The letters and rights of the owner are read from his operator 00, found through the owner
    // and firm of the link.
    const QString ownerApl = c.scalar(QStringLiteral("SELECT apl FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                                      {link[2], link[1]});
    const QJsonObject owner = ownerRights(c, link[2], link[1]);
    const QJsonObject& b = ctx.body();
    if (b.isEmpty())
        throw HttpError(400, QStringLiteral("Nema izmena za snimanje."));
    // The whole request is checked before the transaction starts. One refused member throws, and
    // the valid ones sent with it are not stored either.
    for (auto it = b.begin(); it != b.end(); ++it) {
        const QString name = it.key();
        const QJsonValue v = it.value();
        if (name == u"apl") {
            if (!v.isString())
                throw HttpError(400, QStringLiteral("Aplikacije moraju biti tekst."));
            // Each letter must be a known one and one the owner has. With "RF" held by the owner,
            // "R" passes and "RK" is refused at K. Letters the link already has are checked again
            // too, unlike the switches. An empty text passes and takes all applications away.
            for (const QChar letter : v.toString()) {
                if (!QStringLiteral("RFKZrfeox").contains(letter) || !ownerApl.contains(letter))
                    throw HttpError(403, QStringLiteral("Operater ne može dobiti aplikaciju ") + letter + QStringLiteral(" koju nemate u firmi."));
            }
            after.insert(name, v.toString());
        } else if (name == u"komer" || name == u"rob_dok") {
            if (!v.isString() || v.toString().size() > 200)
                throw HttpError(400, QStringLiteral("Pravo ") + name + QStringLiteral(" mora biti tekst."));
            after.insert(name, v.toString());
        } else if (flags.contains(name)) {
            // true is not a number and is refused. For 1.5, toInt falls back to 0, so the last
            // comparison is what catches fractions.
            if (!v.isDouble() || (v.toInt() != 0 && v.toInt() != 1) || v.toDouble() != double(v.toInt()))
                throw HttpError(400, QStringLiteral("Pravo ") + name + QStringLiteral(" je 1 ili 0."));
            // As with the code lists, the owner's limit applies when a switch goes from off to on,
            // not when a 1 is sent back unchanged.
            if (v.toInt() == 1 && before.value(name) != QJsonValue(1) && !ownerMayGrantFlag(owner, name))
                throw HttpError(403, QStringLiteral("Operater ne može dobiti pravo ") + name + QStringLiteral(" koje nemate u firmi."));
            after.insert(name, v.toInt());
        } else if (modes.contains(name)) {
            if (!v.isString() || !QStringList{"A", "O", "N"}.contains(v.toString()))
                throw HttpError(400, QStringLiteral("Pravo ") + name + QStringLiteral(" je A, O ili N."));
            // Sending back the stored mode is allowed even if the owner now holds less. A changed
            // mode may reach his but not pass it: with "O" held, "N" and "O" are accepted and "A"
            // is not.
            if (v != before.value(name) && modeRank(v.toString()) > modeRank(ownerMode(owner, name)))
                throw HttpError(403, QStringLiteral("Operater ne može dobiti pravo ") + name + QStringLiteral(" koje nemate u firmi."));
            after.insert(name, v.toString());
        } else if (name == u"sif_prava") {
            // A value that is not text gives an empty string here, which does not parse to an
            // object, so the test below refuses both cases.
            const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
            if (!v.isString() || !doc.isObject())
                throw HttpError(400, QStringLiteral("Prava šifarnika nisu ispravna."));
            const QJsonObject stored = QJsonDocument::fromJson(before.value(name).toString().toUtf8()).object();
            checkCodeListRights(ctx, link[1], owner, doc.object(), stored);
            // The text replaces the stored one as a whole, so a list missing from it loses its
            // entry. Only the top level of the rights is merged member by member.
            after.insert(name, v.toString());
        } else {
            // An unknown name is an error and is not ignored, so can_open, for example, cannot be
            // slipped into a link.
            throw HttpError(400, QStringLiteral("Nepoznato pravo: ") + name);
        }
    }
    sql::Transaction tx(c);
    // The link keeps what the owner gave, unnarrowed, and the access row below gets what remains
    // after his own limits.
    c.execute(QStringLiteral("UPDATE external_links SET rights = ? WHERE link_id = ?"), {compact(after), id});
    // The external operator's access to the firm is what every firm route reads: the letters, the
    // read-only switch and the rights, as for the owner's own operators.
    c.execute(QStringLiteral("UPDATE firm_access SET apl = ?, readonly = ?, rights = ? WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
              {after.value(QStringLiteral("apl")).toString(), after.value(QStringLiteral("readonly")).toInt() == 1 ? 1 : 0,
               compact(accessRightsOf(owner, after)), link[4], link[6], link[1]});
    addEvent(ctx, link[1], link[2], QStringLiteral("RIGHTS_CHANGED"), link[4], link[6], compact(before), compact(after));
    tx.commit();
    // The reply shows the rights of the link, as the editor works with them, and not the narrowed
    // ones written to firm_access.
    return Reply::ok({{"rights", after}});
}

// Returns the events in which the caller's user is owner or external side, newest first and a page
// at a time.
Reply history(RequestContext& ctx)
{
    ensureTables(ctx.server);
    constexpr int kPage = 50;
    // The brackets are needed: further conditions are joined with AND, which would otherwise bind
    // only to the second half and let events past the filter. Arguments are appended in the order
    // of the placeholders.
    QString where = QStringLiteral("(owner_id = ? OR external_user_id = ?)");
    QVariantList args{ctx.userId, ctx.userId};
    // The parameter names and clauses are fixed texts, and what the caller sends is only ever
    // bound as an argument.
    const struct
    {
        const char* param;
        const char* clause;
    } filters[] = {{"firm_id", "firm_id = ?"},
                   {"user_id", "external_user_id = ?"},
                   {"oper_id", "external_oper_id = ?"},
                   {"event_type", "event_type = ?"},
                   {"date_from", "occurred_at >= ?"},
                   {"date_to", "substr(occurred_at, 1, 10) <= ?"}};
    // Empty filters are left out. For date_to, "2024-05-10" includes all of that day because only
    // the date part is compared, while "2024-05-11T00:00:00.000Z" takes events before that moment.
    for (const auto& f : filters) {
        const QString v = ctx.query(QString::fromLatin1(f.param)).trimmed();
        if (!v.isEmpty()) {
            // A day alone ends with it; a moment (the exclusive end of a day) is compared as such.
            const bool moment = QLatin1StringView(f.param) == QLatin1StringView("date_to") && v.size() > 10;
            where += QStringLiteral(" AND ") + (moment ? QStringLiteral("occurred_at < ?") : QString::fromLatin1(f.clause));
            args.append(v);
        }
    }
    const QString before = ctx.query(QStringLiteral("before")).trimmed();
    if (!before.isEmpty()) {
        bool ok = false;
        // The id of the last event on a page marks where the next one begins. Ids grow with each
        // event, so new events do not shift the older pages.
        const qint64 n = before.toLongLong(&ok);
        if (!ok)
            throw HttpError(400, QStringLiteral("Parametar before nije broj."));
        where += QStringLiteral(" AND event_id < ?");
        args.append(n);
    }
    QJsonArray events;
    qint64 last = 0;
    // One row more than a page is read, 51 for 50, just to learn whether anything follows. The
    // loop below does not return it.
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT event_id, occurred_at, firm_id, event_type, actor_user_id, actor_oper_id, external_user_id, "
                       "external_oper_id, old_rights, new_rights FROM external_link_events WHERE ")
            + where + QStringLiteral(" ORDER BY event_id DESC LIMIT %1").arg(kPage + 1),
        args);
    for (int i = 0; i < rows.size() && i < kPage; ++i) {
        const QStringList& r = rows[i];
        last = r[0].toLongLong();
        events.append(QJsonObject{{"event_id", last},           {"occurred_at", r[1]},      {"firm_id", r[2]},
                                  {"event_type", r[3]},         {"actor_user_id", r[4]},    {"actor_oper_id", r[5]},
                                  {"external_user_id", r[6]},   {"external_oper_id", r[7]}, {"old_rights", rightsValue(r[8])},
                                  {"new_rights", rightsValue(r[9])}});
    }
    // With 51 rows, next_before is the id of the 50th, and the next request continues below it
    // with the 51st. With 50 or fewer it is null and the history ends.
    return Reply::ok({{"events", events}, {"next_before", rows.size() > kPage ? QJsonValue(last) : QJsonValue(QJsonValue::Null)}});
}

} // namespace

// Binds the handlers to their paths. The routes ask only for a valid session; who may act on a
// firm, an offer or a link is decided inside each handler.
ZUV_SERVER_ROUTES(external_links)
{
    routes.get(QStringLiteral("/user/external-links"), Access::Authenticated, listAll);
    routes.get(QStringLiteral("/user/external-links/lookup"), Access::Authenticated, lookup);
    routes.get(QStringLiteral("/user/external-links/history"), Access::Authenticated, history);
    routes.post(QStringLiteral("/user/external-links/offers"), Access::Authenticated, makeOffer);
    // The paths with an id are described twice, here and in the pattern the handler gives to
    // pathId. The two must stay in step, or a request that reaches the handler ends in its 404.
    routes.post(QStringLiteral("/user/external-links/offers/[A-Za-z0-9_-]+/(accept|reject)"), Access::Authenticated, answerOffer);
    routes.post(QStringLiteral("/user/external-links/offers/[A-Za-z0-9_-]+/withdraw"), Access::Authenticated, withdrawOffer);
    routes.post(QStringLiteral("/user/external-links/links/[A-Za-z0-9_-]+/revoke"), Access::Authenticated, revokeLink);
    routes.get(QStringLiteral("/user/external-links/links/[A-Za-z0-9_-]+/scope-options"), Access::Authenticated, scopeOptions);
    routes.patch(QStringLiteral("/user/external-links/links/[A-Za-z0-9_-]+/rights"), Access::Authenticated, patchRights);
}

} // namespace zuv::appserver

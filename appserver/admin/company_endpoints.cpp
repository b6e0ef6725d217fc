// The firm's settings on the central server: its master data row (nvx_firme) and its customer API
// key, with which another application of the firm reads its reports and sends goods documents.
// Both are the owner's: only the main operator of the user who owns the firm changes them.

#include "appserver/admin/company_firms.h"
#include "appserver/admin/sealed_secret.h"
#include "appserver/erac/erac_register.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "platform/sql/sifarnik_schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

namespace zuv::appserver::company {

namespace {

// Serves the settings a firm's owner controls in two halves that share the central database and
// the ownership test. The first half lists and saves rows of firms, guarding each save with the
// revision number rev, and copies the e-invoice demo switch into the database of each valid
// business year. The second half issues, changes, reveals and revokes the single customer API key
// of a firm. Its handlers first pass through ownedFirmOfPath, which picks the firm from the
// address and checks its owner, and they read ctx.firmId only after that selection. Secrets are
// sealed before they are stored.
QString text(const QJsonObject& o, const QString& key) { return zuv::sifarnik::jsonText(o.value(key)).trimmed(); }
// As typed: the firm's text fields are kept with their blanks.
QString raw(const QJsonObject& o, const QString& key) { return zuv::sifarnik::jsonText(o.value(key)); }

// Accepts the usual English and Serbian spellings of yes in either case and with blanks around
// them, so " DA " is true. Anything else, an empty text included, counts as false and raises no
// error.
bool truth(const QString& value)
{
    const QString t = value.trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"t" || t == u"y" || t == u"yes" || t == u"d" || t == u"da";
}

bool truth(const QJsonValue& v) { return v.isBool() ? v.toBool() : truth(zuv::sifarnik::jsonText(v)); }

// These names are pasted into the UPDATE of saveFirmRow as column names, so they must match
// columns of firms. Because pib is not here, it cannot be written even when a request carries it.
const QStringList& plainFields()
{
    static const QStringList fields{"mb", "jbkjs", "naziv", "adresa", "mesto", "tel", "kontakt", "email", "web"};
    return fields;
}

// The order matters: listFirmRows pairs these names with result columns 11 to 14 by position, so a
// new key must be added at the same place in its SELECT. saveFirmRow seals the values of these
// fields.
const QStringList& keyFields()
{
    static const QStringList fields{"api_erac", "api_erac_demo", "api_zeva", "api_zeva_demo"};
    return fields;
}

QString ownerOf(sql::Database& c, const QString& firmId) { return firmOwnerOf(c, firmId); }

// The e-invoice demo switch is also the SEF environment of each business year's settings.
void writeEracDemo(RequestContext& ctx, bool demo)
{
    for (const QStringList& year : ctx.server.central().query(QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ?"),
                                                              {ctx.firmId})) {
        // A year that fails the check is skipped before its database is opened, and the remaining
        // years are still written.
        if (!ServerState::validYear(year[0]))
            continue;
        sql::Database& db = ctx.server.firmDb(ctx.firmId, year[0]);
        // The year's database may not have the settings table yet, and the SELECT below would fail
        // without it. The primary key on apl and kljuc is also what the ON CONFLICT clause needs.
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, "
                                  "opis TEXT NOT NULL DEFAULT '', vrednost TEXT NOT NULL DEFAULT 'null', "
                                  "revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                                  "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))"));
        // The setting is kept as JSON text, so the stored value is three characters long, the
        // digit with its quotes. A bare 1 would not compare equal below.
        const QString value = demo ? QStringLiteral("\"1\"") : QStringLiteral("\"0\"");
        // An unchanged value is left alone, so saving the firm again does not raise revizija or
        // put another operator's name on the setting.
        if (db.scalar(QStringLiteral("SELECT vrednost FROM _zuv_settings WHERE apl = 'erac' AND kljuc = 'erac_demo'")) == value)
            continue;
        // A new setting starts at revizija 1 and an existing one goes up by one, so going from off
        // to on at revizija 4 gives 5. The description in opis is not touched by the update.
        db.execute(QStringLiteral("INSERT INTO _zuv_settings(apl, kljuc, vrednost, revizija, changed_by, changed_at) "
                                  "VALUES('erac', 'erac_demo', ?, 1, ?, ?) ON CONFLICT(apl, kljuc) DO UPDATE SET "
                                  "vrednost = excluded.vrednost, revizija = revizija + 1, changed_by = excluded.changed_by, "
                                  "changed_at = excluded.changed_at"),
                   {value, ctx.userId + u'/' + ctx.operId, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    }
}

} // namespace

// Gives the key handlers below, which stand outside this namespace, the same ownership lookup that
// saveFirmRow uses.
QString firmOwner(sql::Database& central, const QString& firmId) { return ownerOf(central, firmId); }

// Returns the firms linked to the current user and operator; a filled firmId narrows the list to
// that firm, and an empty one leaves it whole. A firm the operator has no link to is simply
// absent, with no error.
QJsonArray listFirmRows(RequestContext& ctx, const QString& firmId)
{
    sql::Database& c = ctx.server.central();
    QJsonArray rows;
    // A firm without a named owner belongs to the user of its first main-operator link: those are
    // read once for the whole list, as looking one up per firm walks every link each time.
    std::optional<QHash<QString, QString>> firstMainLinks;
    const auto ownerOfRow = [&](const QString& firm, const QString& named) {
        if (!named.isEmpty())
            return named;
        // The links are loaded only when the first firm without a named owner turns up, so a list
        // in which every firm names its owner never runs this query.
        if (!firstMainLinks) {
            firstMainLinks.emplace();
            for (const QStringList& l : c.query(QStringLiteral("SELECT firm_id, user_id FROM firm_access WHERE oper_id = '00' ORDER BY rowid"))) {
                // Rows come in rowid order and later ones do not overwrite, so the earliest link
                // wins. With links of users A and then B to one firm, A is the owner.
                if (!firstMainLinks->contains(l[0]))
                    firstMainLinks->insert(l[0], l[1]);
            }
        }
        // A firm without such a link gets an empty owner, which then matches no signed-in user.
        return firstMainLinks->value(firm);
    };
    // The result is read by position below, so a column added in the middle shifts every later
    // index, among them the keys at 11 to 14, rev at 19 and the named owner at 21.
    for (const QStringList& r : c.query(
             QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, f.mb, f.jbkjs, f.adresa, f.mesto, f.tel, f.kontakt, f.email, f.web, "
                            "f.api_erac, f.api_erac_demo, f.api_zeva, f.api_zeva_demo, '', f.zeva_demo, "
                            "f.erac_auto_povezivanje, f.erac_prema_barkodu, f.rev, "
                            "EXISTS (SELECT 1 FROM firm_years y WHERE y.firm_id = f.firm_id), coalesce(f.vlasnik_id, '') "
                            "FROM firms f JOIN firm_access a ON a.firm_id = f.firm_id "
                            "WHERE a.user_id = ? AND a.oper_id = ? AND (? = '' OR f.firm_id = ?) ORDER BY f.firm_id"),
             {ctx.userId, ctx.operId, firmId, firmId})) {
        const QString owner = ownerOfRow(r[0], r[21]);
        // The e-invoice demo switch is the SEF environment that the business years' settings keep.
        const QString eracDemo = firmApplicationSetting(ctx.server, r[0], QStringLiteral("erac"), QStringLiteral("erac_demo"));
        QJsonObject row{{"firm_id", r[0]},        {"naziv", r[1]},        {"pib", r[2]},       {"mb", r[3]},
                        {"jbkjs", r[4]},          {"adresa", r[5]},       {"mesto", r[6]},     {"tel", r[7]},
                        {"kontakt", r[8]},        {"email", r[9]},        {"web", r[10]},      {"erac_demo", eracDemo},
                        {"zeva_demo", r[16].isEmpty() ? QStringLiteral("0") : r[16]},
                        {"erac_auto_povezivanje", r[17].isEmpty() ? QStringLiteral("N") : r[17]},
                        {"erac_prema_barkodu", r[18].isEmpty() ? QStringLiteral("N") : r[18]},
                        {"vlasnik_id", owner},    {"_rev", r[19].toLongLong()}, {"db_has_year", r[20] == u"1"}};
        // The firm's keys go to its owner's main operator alone, never into a support session.
        if (ctx.isMainOperator() && owner == ctx.userId && ctx.supportSessionId.isEmpty()) {
            // For any other reader the key fields are missing from the row rather than empty. A
            // client that sends such a row back therefore does not overwrite the stored keys,
            // since saveFirmRow writes only the fields it finds.
            for (int k = 0; k < keyFields().size(); ++k)
                row.insert(keyFields()[k], secret::open(ctx.server, r[11 + k]));
        }
        rows.append(row);
    }
    return rows;
}

// Writes only the fields present in row and returns the new revision. The checks run before the
// first write, so a refused request changes nothing. An empty key would mean a new firm, which is
// not opened here.
QJsonObject saveFirmRow(RequestContext& ctx, const QJsonObject& key, const QJsonObject& row)
{
    ctx.requireMainOperator();
    if (key.isEmpty())
        throw HttpError(400, QStringLiteral("Nova firma se ne otvara ovde."));
    // The firm is selected before the writable check and the owner check, because what follows
    // works on ctx.firmId.
    support::selectFirmOf(ctx, text(key, QStringLiteral("firm_id")));
    ctx.requireWritable();
    sql::Database& c = ctx.server.central();
    if (ownerOf(c, ctx.firmId) != ctx.userId)
        throw HttpError(403, QStringLiteral("Podatke firme menja samo glavni operater vlasnika firme."));
    const QStringList stored = c.query(QStringLiteral("SELECT pib, rev FROM firms WHERE firm_id = ?"), {ctx.firmId}).value(0);
    // The client may send the whole row back, so an unchanged pib is accepted and only a different
    // one is refused.
    if (row.contains(QStringLiteral("pib")) && text(row, QStringLiteral("pib")) != stored.value(0))
        throw HttpError(400, QStringLiteral("PIB firme se ne menja."));
    // An empty mb passes and clears the number; only a filled one must be valid.
    if (row.contains(QStringLiteral("mb")) && !text(row, QStringLiteral("mb")).isEmpty()
        && !support::validMaticniBroj(text(row, QStringLiteral("mb"))))
        throw HttpError(400, QStringLiteral("Matični broj nije ispravan."));
    if (row.contains(QStringLiteral("naziv")) && text(row, QStringLiteral("naziv")).isEmpty())
        throw HttpError(400, QStringLiteral("Naziv firme je obavezan."));
    // The revision is mandatory, as without it a save could silently overwrite what someone else
    // has stored since the row was read.
    const QJsonValue rev = row.value(QStringLiteral("_rev"));
    if (rev.isUndefined() || rev.isNull())
        throw HttpError(400, QStringLiteral("Nedostaje revizija podataka firme; učitajte ih ponovo."));
    // Both sides are compared as text: if the client read revision 7 and the row is now at 8, the
    // save stops here with 409.
    if (zuv::sifarnik::jsonText(rev).trimmed() != stored.value(1))
        throw HttpError(409, QStringLiteral("Podatke firme je u međuvremenu izmenio neko drugi. Učitajte ih ponovo."));

    QStringList sets;
    QVariantList args;
    for (const QString& field : plainFields()) {
        // Presence decides, not content: a field sent empty is stored empty, while a field left
        // out keeps its value. Column names come from the fixed lists and values are bound, so
        // request text never becomes part of the SQL.
        if (row.contains(field)) {
            sets.append(field + QStringLiteral(" = ?"));
            args.append(raw(row, field));
        }
    }
    for (const QString& field : keyFields()) {
        if (row.contains(field)) {
            sets.append(field + QStringLiteral(" = ?"));
            args.append(secret::seal(ctx.server, raw(row, field)));
        }
    }
    // The columns do not share one notation: zeva_demo holds 1 or 0, the other two D or N. Each
    // flag therefore carries its own pair, and true for erac_auto_povezivanje is stored as D.
    const struct
    {
        const char* name;
        const char* yes;
        const char* no;
    } flags[] = {{"zeva_demo", "1", "0"}, {"erac_auto_povezivanje", "D", "N"}, {"erac_prema_barkodu", "D", "N"}};
    for (const auto& f : flags) {
        const QString name = QString::fromLatin1(f.name);
        if (row.contains(name)) {
            sets.append(name + QStringLiteral(" = ?"));
            args.append(QString::fromLatin1(truth(row.value(name)) ? f.yes : f.no));
        }
    }
    // erac_demo is not a column of this update, so it must be named here, or a request that
    // changes only that switch would be refused as empty.
    if (sets.isEmpty() && !row.contains(QStringLiteral("erac_demo")))
        throw HttpError(400, QStringLiteral("Nema podataka za snimanje."));
    // Added after the emptiness check, which it would otherwise defeat. It also raises the
    // revision when erac_demo is the only change.
    sets.append(QStringLiteral("rev = rev + 1"));
    {
        sql::Transaction tx(c);
        // The revision is tested again inside the statement, because another save may land between
        // the read above and this write. If two saves both read 7, the first moves the row to 8
        // and the second matches no row and gets 409. The two WHERE values go last, after the
        // values of the SET list.
        const int changed = c.execute(QStringLiteral("UPDATE firms SET ") + sets.join(QStringLiteral(", "))
                                          + QStringLiteral(" WHERE firm_id = ? AND rev = ?"),
                                      args + QVariantList{ctx.firmId, stored.value(1).toLongLong()});
        if (changed == 0)
            throw HttpError(409, QStringLiteral("Podatke firme je u međuvremenu izmenio neko drugi. Učitajte ih ponovo."));
        tx.commit();
    }
    if (row.contains(QStringLiteral("erac_demo")))
        writeEracDemo(ctx, truth(row.value(QStringLiteral("erac_demo"))));
    // The update matched the stored revision and added one, so the new number is known without
    // another read: 7 becomes 8. The client needs it for its next save.
    return {{"firm_id", ctx.firmId}, {"_rev", stored.value(1).toLongLong() + 1}};
}

// Returns silently when the caller may link an operator with the letters in apl, and throws 403
// otherwise. Nothing is written here. The firm must already be selected in ctx.
void requireLinkWrite(RequestContext& ctx, const QString& apl)
{
    sql::Database& c = ctx.server.central();
    const QString owner = ownerOf(c, ctx.firmId);
    if (!ctx.isMainOperator() || owner != ctx.userId)
        throw HttpError(403, QStringLiteral("Operatere firme povezuje samo glavni operater vlasnika firme."));
    // A user whose letters were never set holds all of them.
    const QStringList user = c.query(QStringLiteral("SELECT apl IS NULL, coalesce(apl, '') FROM users WHERE user_id = ?"), {owner}).value(0);
    const QString ownerApl = user.value(0) == u"0" ? user.value(1) : QStringLiteral("RFKZrfeox");
    // Letters are compared by case, so R and r are two different ones. With an owner holding RF, a
    // request for RK passes R and is refused at K. Characters outside the known set are passed
    // over here.
    for (const QChar letter : apl) {
        if (QStringLiteral("RFKZrfeox").contains(letter) && !ownerApl.contains(letter))
            throw HttpError(403, QStringLiteral("Operater ne može dobiti aplikaciju ") + letter + QStringLiteral(" koju vlasnik firme nema."));
    }
}

} // namespace zuv::appserver::company

// ---- the customer API key ----

namespace {

using namespace zuv;
using namespace zuv::appserver;

// Lists the permissions a key can carry, in the order in which checkedPermissions stores them. A
// name missing here is refused as unknown, and the public help page below names the same codes.
const QStringList& knownScopes()
{
    static const QStringList scopes{"firma",          "lager-lista",       "bruto-bilans",  "rekapitulacija-partnera",
                                    "kartica-robe",   "kartica-partnera",  "kartica-konta", "slanje-robnih-dokumenata"};
    return scopes;
}

// Creates the table on first use. With firm_id as the primary key a firm has at most one key,
// which issueKey relies on to replace the old one. A NULL expires_at means that no end date was
// given.
void ensureKeyTable(sql::Database& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS customer_api_keys(firm_id TEXT PRIMARY KEY, key_hash TEXT NOT NULL, "
                             "sealed TEXT NOT NULL DEFAULT '', enabled INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, "
                             "expires_at TEXT, scopes TEXT NOT NULL DEFAULT '[]', requests_per_minute INTEGER NOT NULL, "
                             "max_rows INTEGER NOT NULL, write_policy TEXT NOT NULL DEFAULT '{}', issued_by TEXT NOT NULL DEFAULT '')"));
}

// The firm of the path, for its owner's main operator only.
QString ownedFirmOfPath(RequestContext& ctx)
{
    // The pattern has no end anchor, so the same function serves the bare address and the longer
    // ones, such as those ending in /izdaj or /dozvole.
    static const QRegularExpression pattern(QStringLiteral("^/admin/firme/([0-9]{5})/korisnicki-api"));
    const auto match = pattern.match(ctx.path());
    if (!match.hasMatch())
        throw HttpError(404, QStringLiteral("Firma ne postoji."));
    ctx.requireMainOperator();
    support::selectFirmOf(ctx, match.captured(1));
    if (company::firmOwner(ctx.server.central(), ctx.firmId) != ctx.userId)
        throw HttpError(403, QStringLiteral("Ključ korisničkog API-ja izdaje samo glavni operater vlasnika firme."));
    // Done here so that each handler that calls this function finds the table, even before a key
    // was issued on this server.
    ensureKeyTable(ctx.server.central());
    return ctx.firmId;
}

// Turns a JSON value into a list of codes of 1 to 20 characters without repeats, keeping the first
// place of each: 01, 02, 01 gives 01, 02. A missing value is not an array and is refused; an empty
// list passes here and is caught by the caller.
QStringList codeList(const QJsonValue& v, const QString& name)
{
    if (!v.isArray())
        throw HttpError(400, QStringLiteral("Dozvola ") + name + QStringLiteral(" mora biti lista šifara."));
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString() || item.toString().isEmpty() || item.toString().size() > 20)
            throw HttpError(400, QStringLiteral("Šifra u listi ") + name + QStringLiteral(" nije ispravna."));
        if (!out.contains(item.toString()))
            out.append(item.toString());
    }
    return out;
}

// The checked form of a request body, shared by issueKey and savePermissions. writePolicy stays
// empty unless the key may send goods documents.
struct Permissions
{
    QJsonArray scopes;
    QJsonObject writePolicy;
    QJsonValue expiresAt; // text or null
    int requestsPerMinute = 0;
    int maxRows = 0;
};

// Both limits are included. JSON numbers arrive as doubles, so a fraction is found by cutting it
// off and comparing: for requests_per_minute 60 passes, while 60.5, 121 and the text "60" are
// refused. A missing field is refused too, as there is no default.
int boundedInteger(const QJsonObject& b, const QString& name, int low, int high)
{
    const QJsonValue v = b.value(name);
    if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())) || v.toDouble() < low || v.toDouble() > high)
        throw HttpError(400, QStringLiteral("%1 mora biti ceo broj od %2 do %3.").arg(name).arg(low).arg(high));
    return v.toInt();
}

// Checks the whole body and throws 400 at the first problem. It touches no database, so its
// callers run it before they write. An empty list of scopes is accepted.
Permissions checkedPermissions(const QJsonObject& b)
{
    Permissions p;
    if (!b.value(QStringLiteral("scopes")).isArray())
        throw HttpError(400, QStringLiteral("Dozvole (scopes) moraju biti lista."));
    QStringList chosen;
    for (const QJsonValue& s : b.value(QStringLiteral("scopes")).toArray()) {
        if (!s.isString() || !knownScopes().contains(s.toString()))
            throw HttpError(400, QStringLiteral("Nepoznata dozvola: ") + zuv::sifarnik::jsonText(s));
        if (!chosen.contains(s.toString()))
            chosen.append(s.toString());
    }
    // Kept in the fixed order whatever order was sent.
    for (const QString& s : knownScopes()) {
        if (chosen.contains(s))
            p.scopes.append(s);
    }
    // Without this permission a sent write_policy is ignored, so saving a key without it also
    // clears the policy stored earlier.
    if (chosen.contains(QStringLiteral("slanje-robnih-dokumenata"))) {
        const QJsonObject policy = b.value(QStringLiteral("write_policy")).toObject();
        const QJsonValue auto_ = policy.value(QStringLiteral("automatsko_ozvanicenje"));
        // A missing switch means false, but a text or a number is refused rather than guessed at.
        if (!auto_.isUndefined() && !auto_.isBool())
            throw HttpError(400, QStringLiteral("automatsko_ozvanicenje mora biti da ili ne."));
        p.writePolicy = {{"magacini", QJsonArray::fromStringList(codeList(policy.value(QStringLiteral("magacini")), QStringLiteral("magacini")))},
                         {"vrste_dokumenata", QJsonArray::fromStringList(codeList(policy.value(QStringLiteral("vrste_dokumenata")),
                                                                                  QStringLiteral("vrste_dokumenata")))},
                         {"vrste_naloga", QJsonArray::fromStringList(codeList(policy.value(QStringLiteral("vrste_naloga")),
                                                                              QStringLiteral("vrste_naloga")))},
                         {"automatsko_ozvanicenje", auto_.toBool(false)}};
        // A key that may send goods documents names at least one of each, or it could send none.
        for (const char* list : {"magacini", "vrste_dokumenata", "vrste_naloga"})
            if (p.writePolicy.value(QLatin1StringView(list)).toArray().isEmpty())
                throw HttpError(400, QStringLiteral("Učitajte izbore i označite bar jedan magacin, oznaku dokumenta i vrstu naloga."));
    }
    const QJsonValue expires = b.value(QStringLiteral("expires_at"));
    if (expires.isString()) {
        // The text may carry an offset and is stored in UTC, so 2031-01-01T00:00:00+01:00 becomes
        // 2030-12-31T23:00:00.000Z. Qt reads a text without an offset as local time.
        const QDateTime at = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
        if (!at.isValid())
            throw HttpError(400, QStringLiteral("Datum važenja ključa nije ispravan."));
        if (at < QDateTime::currentDateTimeUtc())
            throw HttpError(400, QStringLiteral("Datum važenja ključa je već prošao."));
        p.expiresAt = at.toUTC().toString(Qt::ISODateWithMs);
    } else if (!expires.isNull() && !expires.isUndefined()) {
        // Null and a missing field both mean no end date; any other type, such as a number, is an
        // error.
        throw HttpError(400, QStringLiteral("Datum važenja ključa nije ispravan."));
    } else {
        p.expiresAt = QJsonValue::Null;
    }
    p.requestsPerMinute = boundedInteger(b, QStringLiteral("requests_per_minute"), 1, 120);
    p.maxRows = boundedInteger(b, QStringLiteral("max_rows"), 1, 50000);
    return p;
}

QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Gives 64 hexadecimal digits over the whole key, its zuvk_ prefix included. There is no salt, so
// the same key always gives the same digits, and revealKey depends on that.
QString keyHash(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Reply keyStatus(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT enabled, created_at, coalesce(expires_at, ''), sealed <> '', scopes, requests_per_minute, max_rows, "
                       "write_policy FROM customer_api_keys WHERE firm_id = ?"),
        {firmId});
    // A firm without a key gets a normal answer with has_key false, not a 404.
    if (rows.isEmpty())
        return Reply::ok({{"firm_id", firmId}, {"has_key", false}, {"enabled", false}, {"recoverable", false}, {"scopes", QJsonArray()}});
    const QStringList& r = rows.first();
    return Reply::ok({{"firm_id", firmId},
                      {"has_key", true},
                      {"enabled", r[0] == u"1"},
                      {"created_at", r[1]},
                      {"expires_at", r[2].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(r[2])},
                      {"recoverable", r[3] == u"1"},
                      {"scopes", QJsonDocument::fromJson(r[4].toUtf8()).array()},
                      {"requests_per_minute", r[5].toInt()},
                      {"max_rows", r[6].toInt()},
                      {"write_policy", QJsonDocument::fromJson(r[7].toUtf8()).object()}});
}

// Issues the first key or replaces the present one. The body is checked before a key is made, so a
// faulty request leaves the old key working.
Reply issueKey(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    ctx.requireWritable();
    const Permissions p = checkedPermissions(ctx.body());
    // The key is shown once here; the server keeps its hash to check calls and a sealed copy.
    const QString key = QStringLiteral("zuvk_") + randomToken(32);
    // OR REPLACE removes the firm's old row with its hash, so the previous key stops matching at
    // once, and the new one starts enabled whatever the old state was.
    ctx.server.central().execute(
        QStringLiteral("INSERT OR REPLACE INTO customer_api_keys(firm_id, key_hash, sealed, enabled, created_at, expires_at, scopes, "
                       "requests_per_minute, max_rows, write_policy, issued_by) VALUES(?,?,?,1,?,?,?,?,?,?,?)"),
        {firmId, keyHash(key), secret::seal(ctx.server, key), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
         p.expiresAt.isNull() ? QVariant() : QVariant(p.expiresAt.toString()), compact(p.scopes), p.requestsPerMinute, p.maxRows,
         compact(p.writePolicy), ctx.userId + u'/' + ctx.operId});
    return Reply::ok({{"firm_id", firmId}, {"key", key}, {"recoverable", true}});
}

// Changes what the existing key may do. The hash, the sealed copy and the enabled mark are not in
// the UPDATE, so the other application goes on with the same key. The whole set is rewritten, so a
// body without expires_at removes the end date.
Reply savePermissions(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    ctx.requireWritable();
    const Permissions p = checkedPermissions(ctx.body());
    const int changed = ctx.server.central().execute(
        QStringLiteral("UPDATE customer_api_keys SET expires_at = ?, scopes = ?, requests_per_minute = ?, max_rows = ?, "
                       "write_policy = ? WHERE firm_id = ?"),
        {p.expiresAt.isNull() ? QVariant() : QVariant(p.expiresAt.toString()), compact(p.scopes), p.requestsPerMinute, p.maxRows,
         compact(p.writePolicy), firmId});
    if (changed == 0)
        throw HttpError(404, QStringLiteral("Firma nema ključ korisničkog API-ja."));
    return Reply::ok({{"firm_id", firmId}, {"saved", true}});
}

Reply revealKey(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    const auto rows = ctx.server.central().query(QStringLiteral("SELECT sealed, key_hash FROM customer_api_keys WHERE firm_id = ?"), {firmId});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Firma nema ključ korisničkog API-ja."));
    const QString key = secret::open(ctx.server, rows[0][0]);
    // The opened text must be filled and must hash to the stored value. Otherwise the owner would
    // be handed a key that does not match the stored hash, so the answer is 409 with advice to
    // replace it.
    if (key.isEmpty() || keyHash(key) != rows[0][1])
        throw HttpError(409, QStringLiteral("Ključ se ne može prikazati; zamenite ga novim."));
    return Reply::ok({{"firm_id", firmId}, {"key", key}});
}

// Deletes the row with its permissions and sealed copy, so a key issued later takes nothing over
// from it. Repeating the call is no error; the second answer has revoked false.
Reply revokeKey(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    ctx.requireWritable();
    const int removed = ctx.server.central().execute(QStringLiteral("DELETE FROM customer_api_keys WHERE firm_id = ?"), {firmId});
    return Reply::ok({{"firm_id", firmId}, {"revoked", removed > 0}});
}

// What a key may send documents into, from an existing business year: the current one, else the
// last earlier one, else the first later one.
Reply documentOptions(RequestContext& ctx)
{
    const QString firmId = ownedFirmOfPath(ctx);
    const QString now = QString::number(QDate::currentDate().year());
    // Each sort term settles what the one before left tied. With the current year 2026, the years
    // 2024, 2025 and 2027 give 2025: none is current, the earlier two come first, and the larger
    // of them wins. With only 2027 and 2028 the CASE is NULL for both, and the last term picks
    // 2027.
    const QString year = ctx.server.central().scalar(
        QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY year = ? DESC, year < ? DESC, "
                       "CASE WHEN year < ? THEN year END DESC, year ASC LIMIT 1"),
        {firmId, now, now, now});
    // The reply starts with empty lists and write_ready false, so the early return below still
    // gives the client a complete object.
    QJsonObject reply{{"firm_id", firmId}, {"write_ready", false}, {"magacini", QJsonArray()}, {"vrste_dokumenata", QJsonArray()},
                      {"vrste_naloga", QJsonArray()}};
    if (year.isEmpty() || !ServerState::validYear(year)) {
        reply.insert(QStringLiteral("write_problem"), QStringLiteral("Firma nema pripremljenu bazu poslovne godine."));
        return Reply::ok(reply);
    }
    sql::Database& db = ctx.server.firmDb(firmId, year);
    const auto listOf = [&](const QString& table, const QString& sql) {
        QJsonArray out;
        // A year's database may lack one of these tables. Its list then stays empty instead of the
        // query failing the whole call.
        if (db.tableExists(table)) {
            for (const QStringList& r : db.query(sql))
                out.append(QJsonObject{{"code", r[0]}, {"name", r[1].trimmed()}});
        }
        return out;
    };
    reply.insert(QStringLiteral("godina"), year);
    reply.insert(QStringLiteral("magacini"), listOf(QStringLiteral("s_mag"), QStringLiteral("SELECT sifra, naziv FROM s_mag ORDER BY sifra")));
    reply.insert(QStringLiteral("vrste_dokumenata"),
                 listOf(QStringLiteral("rob_vrste_dok"), QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")));
    // The order types are taken from orders already entered in that year, so a type without any
    // order is not offered. The code doubles as its name, because listOf reads two columns.
    reply.insert(QStringLiteral("vrste_naloga"),
                 listOf(QStringLiteral("r_nalog"), QStringLiteral("SELECT DISTINCT vnal, vnal FROM r_nalog WHERE trim(vnal) <> '' ORDER BY vnal")));
    // Says that a year's database was found, not that the lists are filled; checkedPermissions
    // still demands at least one code from each.
    reply.insert(QStringLiteral("write_ready"), true);
    return Reply::ok(reply);
}

// The raw literal ends at the first closing parenthesis followed directly by a double quote, so
// the page text must not contain that pair. Permission names and limits are repeated here by hand
// and must follow changes in the code.
const char kCustomerApiDocs[] = R"(<!DOCTYPE html>
<html lang="sr"><head><meta charset="utf-8"><title>Korisnički API</title></head><body>
<h1>KORISNIČKI API — IZVEŠTAJI I SLANJE ROBNIH DOKUMENATA</h1>
<p>Ključ korisničkog API-ja pripada jednoj firmi. Druga aplikacija ga šalje u zaglavlju <code>X-API-Key</code>, nikad u adresi.
Dozvole i važenje ključa bira glavni operater vlasnika firme; „Zameni ključ“ odmah gasi prethodni ključ.</p>
<h2>POVEZIVANJE I ZAJEDNIČKA PRAVILA</h2>
<p>Adresa je adresa servera koji drži podatke firme; ključ radi samo na serveru koji ga je izdao. Svaki GET traži
<code>godina</code> (četiri cifre, 1900–2199), a POST je nosi u JSON telu. Firma se čita iz ključa. GET prima
<code>format=json</code>, <code>csv</code> ili <code>xlsx</code> (podrazumevano json); datumi su YYYY-MM-DD unutar izabrane godine.</p>
<h2>1. OSNOVNI PODACI FIRME</h2><p><code>GET /korisnicki-api/v1/firma</code>, dozvola <code>firma</code>.</p>
<h2>2. LAGER LISTA</h2><p><code>GET /korisnicki-api/v1/lager-lista</code>, dozvola <code>lager-lista</code>.</p>
<h2>3. BRUTO BILANS</h2><p><code>GET /korisnicki-api/v1/bruto-bilans</code>, dozvola <code>bruto-bilans</code>; obavezni <code>konto_od</code>, <code>konto_do</code>.</p>
<h2>4. REKAPITULACIJA PARTNERA</h2><p><code>GET /korisnicki-api/v1/rekapitulacija-partnera</code>, dozvola <code>rekapitulacija-partnera</code>; obavezan <code>konto</code>.</p>
<h2>5. ANALITIČKA KARTICA ROBE</h2><p><code>GET /korisnicki-api/v1/kartica-robe</code>, dozvola <code>kartica-robe</code>; obavezna <code>sifra</code>.</p>
<h2>6. ANALITIČKA KARTICA PARTNERA</h2><p><code>GET /korisnicki-api/v1/kartica-partnera</code>, dozvola <code>kartica-partnera</code>; obavezni <code>konto</code>, <code>partner</code>.</p>
<h2>7. ANALITIČKA KARTICA KONTA</h2><p><code>GET /korisnicki-api/v1/kartica-konta</code>, dozvola <code>kartica-konta</code>; obavezan <code>konto</code>.</p>
<h2>8. SLANJE ROBNIH DOKUMENATA</h2><p><code>POST /korisnicki-api/v1/robni-dokumenti</code>, dozvola <code>slanje-robnih-dokumenata</code>;
obavezni <code>request_id</code> (UUID), <code>godina</code>, <code>vrsta_naloga</code> i <code>dokumenti</code> (1 do 100).</p>
<h2>PONOVLJENI POZIVI I GREŠKE</h2><p>Novi <code>request_id</code> za svaki prenos; greške su JSON sa <code>detail</code>.</p>
</body></html>
)";

} // namespace

// Authenticated only demands a signed-in caller; the owner check is made in each handler through
// ownedFirmOfPath, and a new route for a firm's key must call it as well. The help page is public
// and reads nothing from the request.
ZUV_SERVER_ROUTES(company)
{
    routes.get(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api"), Access::Authenticated, keyStatus);
    routes.del(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api"), Access::Authenticated, revokeKey);
    routes.post(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api/izdaj"), Access::Authenticated, issueKey);
    routes.put(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api/dozvole"), Access::Authenticated, savePermissions);
    routes.post(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api/prikazi"), Access::Authenticated, revealKey);
    routes.get(QStringLiteral("/admin/firme/[0-9]{5}/korisnicki-api/slanje-opcije"), Access::Authenticated, documentOptions);
    routes.get(QStringLiteral("/korisnicki-api/docs"), Access::Public, [](RequestContext&) {
        return Reply::raw(200, QByteArray(kCustomerApiDocs), "text/html; charset=utf-8");
    });
}

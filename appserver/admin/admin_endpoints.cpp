// Administration of the central tables (users, operators, firms and their links) and document
// rights.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/admin/company_firms.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/erac/erac_register.h"
#include "legacy/data/dbf.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QUuid>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

// Serves the HTTP routes through which a signed-in user lists and edits rows of the central
// tables, removes operator links and copies document rights from one firm to others. The routes at
// the bottom pick a function by table name, and these functions work on the central database
// reached through the request context. Checks come before writes: whose data it is, whether the
// caller is operator 00, and whether the values are acceptable; a refusal is an HttpError with its
// status code. A link's rights are one JSON text in firm_access, written through withLinkFields
// and shown through linkFieldsOf, so the two must agree on names. Copying document rights takes
// two calls, a preview that returns a fingerprint and an apply that must send it back.
QString text(const QJsonObject& o, const char* key)
{
    return zuv::sifarnik::jsonText(o.value(QLatin1StringView(key))).trimmed();
}

// Takes keys put together at run time, such as "device2_id"; the overload above is for literals.
// Both trim, so a value of blanks counts as empty in the checks that use them.
QString text(const QJsonObject& o, const QString& key) { return zuv::sifarnik::jsonText(o.value(key)).trimmed(); }

// The request may leave out "db"; if it is given, it has to be exactly "zuvweb" after trimming,
// otherwise the answer is 400.
void requireZuvwebDb(RequestContext& ctx)
{
    const QString db = ctx.body().value(QStringLiteral("db")).toString().trimmed();
    if (!db.isEmpty() && db != u"zuvweb")
        throw HttpError(400, QStringLiteral("Nepoznata baza: ") + db);
}

// The admin tables as the central database holds them; the caller sees only its own user.
// Who stored a receipt of a shared firm, by name only: another user's PIB and name, or their
// operators' names, and only of a user who works in a firm the caller can open.
QJsonArray otherUsersNames(RequestContext& ctx, const QString& table, const QString& userId)
{
    // In the join, a is the link of the calling operator himself and b is a link of the other user
    // to the same firm, through whichever of his operators. One common firm is enough, so the
    // query stops at the first row.
    sql::Database& c = ctx.server.central();
    const bool shared = !c.scalar(QStringLiteral("SELECT 1 FROM firm_access a JOIN firm_access b ON b.firm_id = a.firm_id "
                                                 "WHERE a.user_id = ? AND a.oper_id = ? AND b.user_id = ? LIMIT 1"),
                                  {ctx.userId, ctx.operId, userId})
                              .isNull();
    // An unshared user and a table other than these two get the same 403, so the else branch below
    // can only mean nvx_oper.
    if (!shared || (table != u"nvx_user" && table != u"nvx_oper"))
        throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
    QJsonArray rows;
    if (table == u"nvx_user") {
        for (const QStringList& r : c.query(QStringLiteral("SELECT pib, naziv FROM users WHERE user_id = ?"), {userId}))
            rows.append(QJsonObject{{"pib", r[0]}, {"naziv", r[1]}});
    } else {
        for (const QStringList& r : c.query(QStringLiteral("SELECT oper_id, fullname, user_name FROM operators WHERE user_id = ? ORDER BY oper_id"),
                                            {userId}))
            rows.append(QJsonObject{{"oper_id", r[0]}, {"fullname", r[1]}, {"user_name", r[2]}});
    }
    return rows;
}

// Turns stored Unix seconds into UTC ISO text: "86400" gives "1970-01-02T00:00:00Z". Empty input
// stays empty, because toLongLong would read it as 0 and show the first day of 1970.
QString isoTime(const QString& secs)
{
    return secs.isEmpty() ? QString() : QDateTime::fromSecsSinceEpoch(secs.toLongLong()).toUTC().toString(Qt::ISODate);
}

// The three device slots of an operator as the console reads them: device1_id ... device3_last_seen_at.
void addDeviceSlots(const QList<QStringList>& devices, QJsonObject& row)
{
    // All three slots are written even when the operator has fewer devices, so the row has the
    // same keys each time. Slot numbers start at 1 and list positions at 0: with one device, slot
    // 1 takes devices[0], while slots 2 and 3 take the list of six empty strings.
    for (int slot = 1; slot <= 3; ++slot) {
        const QString prefix = QStringLiteral("device%1_").arg(slot);
        const QStringList d = slot <= devices.size() ? devices[slot - 1] : QStringList(6);
        // Position 0 of a device entry is its token hash, which is left out of the row;
        // signOffDevices uses it to delete the device.
        row.insert(prefix + QStringLiteral("id"), d[1]);
        row.insert(prefix + QStringLiteral("name"), d[2]);
        row.insert(prefix + QStringLiteral("platform"), d[3]);
        row.insert(prefix + QStringLiteral("registered_at"), isoTime(d[4]));
        row.insert(prefix + QStringLiteral("last_seen_at"), isoTime(d[5]));
    }
}

// The operator's activation code while it is valid: the code, when it was asked for (UTC) and from where.
bool pendingCodesKept(sql::Database& c)
{
    // The table is tested first, so that its columns are asked for only when it exists. Without
    // the pending_code column the query in addPendingCode would fail.
    return c.tableExists(QStringLiteral("activation_codes")) && c.columns(QStringLiteral("activation_codes")).contains(QStringLiteral("pending_code"));
}

// The caller passes codesKept in, so the schema is looked at once per list and not once per
// operator. The three check_ keys are added in either case, empty when there is no code to show.
void addPendingCode(RequestContext& ctx, const QString& operId, bool codesKept, QJsonObject& row)
{
    sql::Database& c = ctx.server.central();
    QStringList code(3);
    if (codesKept) {
        // A code still counts in the very second it expires (expires >= now). Rows with an empty
        // pending_code are passed over, and of several the one asked for last is shown.
        const QList<QStringList> rows = c.query(
            QStringLiteral("SELECT pending_code, requested, request_ip FROM activation_codes WHERE user_id = ? AND oper_id = ? "
                           "AND expires >= ? AND pending_code <> '' ORDER BY requested DESC LIMIT 1"),
            {ctx.userId, operId, QDateTime::currentSecsSinceEpoch()});
        if (!rows.isEmpty())
            code = {rows[0][0], isoTime(rows[0][1]), rows[0][2]};
    }
    row.insert(QStringLiteral("check_code"), code[0]);
    row.insert(QStringLiteral("check_dt"), code[1]);
    row.insert(QStringLiteral("check_ip"), code[2]);
}

// Declared ahead because listAdminTable needs it, while its definition stands further down beside
// withLinkFields, whose work it reverses.
QJsonObject linkFieldsOf(const QJsonObject& rights);

// Builds the rows of one table for the console. Except for firms, which company::listFirmRows
// reads, each query is bound to ctx.userId, so the function cannot be asked for another user's
// rows. firmId narrows only the firm and operator link lists; an empty one sets no limit on the
// links.
QJsonArray listAdminTable(RequestContext& ctx, const QString& table, const QString& firmId)
{
    sql::Database& c = ctx.server.central();
    QJsonArray rows;
    if (table == u"nvx_oper") {
        // Operator 00 sees every operator of the user with his devices and pending activation code;
        // any other operator only himself, never a code. The password is never listed.
        const bool main = ctx.isMainOperator();
        // The operator id is bound twice to make one query serve both cases: for "00" the first
        // test is true for each row, for "03" only the row with oper_id "03" is left.
        const QList<QStringList> operators = c.query(QStringLiteral("SELECT oper_id, user_name, fullname, email, apl, readonly, level FROM operators "
                                                                    "WHERE user_id = ? AND (? = '00' OR oper_id = ?) ORDER BY oper_id"),
                                                     {ctx.userId, ctx.operId, ctx.operId});
        // The devices and mail accounts of all the user's operators are read once for the list, not per row.
        const QHash<QString, QList<QStringList>> devices = operatorDevicesOfUser(ctx.server, ctx.userId);
        const QHash<QString, QJsonObject> emails = operatorsEmailColumns(ctx);
        // For operators other than 00 the schema is not even looked at, as they get no check_ keys
        // at all.
        const bool codesKept = main && pendingCodesKept(c);
        for (const QStringList& r : operators) {
            QJsonObject o{{"user_id", ctx.userId}, {"oper_id", r[0]}, {"user_name", r[1]}, {"fullname", r[2]},
                          {"email", r[3]},          {"apl", r[4]},     {"readonly", r[5] == u"1"}, {"level", r[6]}};
            addDeviceSlots(devices.value(r[0]), o);
            if (main)
                addPendingCode(ctx, r[0], codesKept, o);
            const QJsonObject email = emails.value(r[0]);
            // The mail columns are added last, so a mail column with the same name as one already
            // in the row would replace it.
            for (auto it = email.begin(); it != email.end(); ++it)
                o.insert(it.key(), it.value());
            rows.append(o);
        }
    } else if (table == u"nvx_user") {
        // `apl` (the letters the user's operators may get) is left out while it was never set.
        for (const QStringList& r : c.query(QStringLiteral("SELECT user_id, user_name, naziv, pib, email, apl IS NOT NULL, "
                                                           "coalesce(apl, '') FROM users WHERE user_id = ?"),
                                            {ctx.userId})) {
            QJsonObject o{{"user_id", r[0]}, {"user_name", r[1]}, {"naziv", r[2]}, {"pib", r[3]}, {"email", r[4]}};
            // The query returns "apl IS NOT NULL" as its own column because coalesce makes a null
            // and an empty text look alike. This way the console can tell "never set" (no key)
            // from "set to nothing" (an empty value).
            if (r[5] == u"1")
                o.insert(QStringLiteral("apl"), r[6]);
            const QJsonObject email = emailColumnsOf(ctx, table, {});
            for (auto it = email.begin(); it != email.end(); ++it)
                o.insert(it.key(), it.value());
            rows.append(o);
        }
    } else if (table == u"nvx_firme") {
        rows = company::listFirmRows(ctx, firmId);
    } else if (table == u"nvx_ulink") {
        // DISTINCT is needed because firm_access has a row per operator and firm: for operator 00,
        // a firm linked to three operators would otherwise be listed three times.
        for (const QStringList& r : c.query(QStringLiteral("SELECT DISTINCT firm_id FROM firm_access WHERE user_id = ? "
                                                           "AND (? = '00' OR oper_id = ?) ORDER BY firm_id"),
                                            {ctx.userId, ctx.operId, ctx.operId}))
            rows.append(QJsonObject{{"user_id", ctx.userId}, {"firm_id", r[0]}});
    } else if (table == u"nvx_olink") {
        // Both conditions switch themselves off through their first half: "00" lifts the limit to
        // one operator, and an empty firmId lifts the limit to one firm.
        for (const QStringList& r : c.query(
                 QStringLiteral("SELECT oper_id, firm_id, apl, readonly, local_number, rights FROM firm_access WHERE user_id = ? "
                                "AND (? = '00' OR oper_id = ?) AND (? = '' OR firm_id = ?) ORDER BY firm_id, oper_id"),
                 {ctx.userId, ctx.operId, ctx.operId, firmId, firmId})) {
            QJsonObject link{{"user_id", ctx.userId}, {"oper_id", r[0]}, {"firm_id", r[1]}, {"apl", r[2]},
                             {"readonly", r[3] == u"1"}, {"local_number", r[4]}};
            // The stored JSON is turned into the flat fields of the console. Text that does not
            // parse gives an empty object, and the link is then listed without these fields.
            const QJsonObject linkRights = linkFieldsOf(QJsonDocument::fromJson(r[5].toUtf8()).object());
            for (auto it = linkRights.begin(); it != linkRights.end(); ++it)
                link.insert(it.key(), it.value());
            rows.append(link);
        }
    } else {
        throw HttpError(400, QStringLiteral("Tabela nije dozvoljena: ") + table);
    }
    return rows;
}

// Writes one changed field list into a central table row named by fixed column names.
void updateColumns(sql::Database& c, const QString& table, const QStringList& allowed, const QJsonObject& row,
                   const QString& where, const QVariantList& whereArgs)
{
    // Only columns that are both in `allowed` and in the row are written; the others in the row
    // are passed over silently. With allowed naziv, pib and email and a row holding just pib, the
    // statement becomes "UPDATE users SET pib = ? WHERE user_id = ?".
    QStringList sets;
    QVariantList args;
    for (const QString& column : allowed) {
        if (!row.contains(column))
            continue;
        // The column name goes into the SQL text itself and cannot be bound, so `allowed` must
        // come from names fixed in the code, never from the request. The values are bound.
        sets.append(column + QStringLiteral(" = ?"));
        args.append(zuv::sifarnik::jsonText(row.value(column)).trimmed());
    }
    // With nothing to set, the UPDATE would be malformed SQL, so the call is refused with 400.
    // Callers for whom an empty list is normal have to test for it first, as saveOperator does.
    if (sets.isEmpty())
        throw HttpError(400, QStringLiteral("Nema podataka za snimanje."));
    // The values of SET come before those of WHERE, in the order of the question marks in the
    // statement.
    c.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                  + QStringLiteral(" WHERE ") + where,
              args + whereArgs);
}

// Names are compared without regard to case and across the operators of all users, not just the
// caller's. The operator being saved is left out of the search, so he can keep his name or change
// only its case.
void requireUniqueUserName(sql::Database& c, const QJsonObject& row, const QString& userId, const QString& operId)
{
    // A row without user_name leaves the name as it is and passes. When creating an operator this
    // is not enough, so saveOperator makes its own test for a missing name.
    if (!row.contains(QStringLiteral("user_name")))
        return;
    const QString name = text(row, "user_name");
    if (name.isEmpty())
        throw HttpError(400, QStringLiteral("Korisničko ime operatera je obavezno."));
    if (!c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE lower(user_name) = lower(?) AND NOT (user_id = ? AND oper_id = ?)"),
                  {name, userId, operId})
             .isNull())
        throw HttpError(409, QStringLiteral("Korisničko ime ") + name + QStringLiteral(" je zauzeto."));
}

// Reads the spellings of "yes" accepted here, ignoring case and outer blanks: "DA" and " 1 " are
// true. Everything else, a missing value included, is false and not an error.
bool boolFromRow(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    const QString t = zuv::sifarnik::jsonText(v).trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"t" || t == u"da" || t == u"yes" || t == u"y";
}

// A slot whose id the console empties frees that device; `deviceN_was` names the device the
// console showed there, so that a list grown stale (slots move up when one is freed) frees nothing
// else. Emptied check_ keys withdraw the pending activation code.
void signOffDevices(RequestContext& ctx, const QString& operId, const QJsonObject& row)
{
    sql::Database& c = ctx.server.central();
    // The list is read once before the loop, so slot numbers keep their meaning while devices are
    // deleted. If slots 1 and 2 are both emptied, the first two devices go; rereading after the
    // first deletion would make slot 2 the former third device.
    const QList<QStringList> devices = operatorDevices(ctx.server, ctx.userId, operId);
    for (int slot = 1; slot <= 3; ++slot) {
        const QString idKey = QStringLiteral("device%1_id").arg(slot);
        if (!row.contains(idKey))
            continue;
        // A non-empty id is refused, even the one already stored there, so the console must send a
        // slot's id only when it wants that slot freed.
        if (!text(row, idKey).isEmpty())
            throw HttpError(400, QStringLiteral("Uređaj se ovde samo odjavljuje."));
        const QString was = text(row, QStringLiteral("device%1_was").arg(slot));
        // The device is looked up by the id the console showed, not by slot. If slot 2 showed "B"
        // and B has since moved to slot 1, B is still the one removed.
        const auto shown = std::find_if(devices.begin(), devices.end(), [&](const QStringList& d) { return d[1] == was; });
        if (!was.isEmpty() && shown == devices.end())
            continue; // already signed off
        // Without a `deviceN_was` the slot number alone decides. This test keeps devices[slot - 1]
        // below within the list and makes emptying an already empty slot harmless.
        if (was.isEmpty() && slot > devices.size())
            continue;
        const QString tokenHash = was.isEmpty() ? devices[slot - 1][0] : (*shown)[0];
        c.execute(QStringLiteral("DELETE FROM devices WHERE token_hash = ?"), {tokenHash});
    }
    // Only a check_code that is sent and empty withdraws the code; a missing key leaves it alone.
    // The DELETE takes all code rows of this operator, not just the one shown.
    if (row.contains(QStringLiteral("check_code")) && text(row, "check_code").isEmpty()
        && c.tableExists(QStringLiteral("activation_codes")))
        c.execute(QStringLiteral("DELETE FROM activation_codes WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId});
}

// An empty key means a new operator, otherwise the key names the one to change. Returns the key of
// the saved row, which the route passes back to the console.
QJsonObject saveOperator(RequestContext& ctx, const QJsonObject& key, const QJsonObject& row)
{
    sql::Database& c = ctx.server.central();
    // Exactly two digits, so "07" is accepted and "7" is not. Elsewhere the main operator is
    // recognised by comparing with the text "00", which is why the id is kept as text.
    static const QRegularExpression operPattern(QStringLiteral("^[0-9]{2}$"));
    if (key.isEmpty()) {
        ctx.requireMainOperator();
        const QString operId = text(row, "oper_id");
        if (!operPattern.match(operId).hasMatch())
            throw HttpError(400, QStringLiteral("Šifra operatera mora imati dve cifre."));
        if (!c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId}).isNull())
            throw HttpError(409, QStringLiteral("Operater ") + operId + QStringLiteral(" već postoji."));
        requireUniqueUserName(c, row, ctx.userId, operId);
        // requireUniqueUserName lets a row without user_name through, which is right for a change
        // but not for a new operator, so its absence is caught here.
        if (text(row, "user_name").isEmpty())
            throw HttpError(400, QStringLiteral("Korisničko ime operatera je obavezno."));
        // A new operator has no password until one is set for him: he cannot log in before that.
        c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl) VALUES(?,?,?,?,?,?)"),
                  {ctx.userId, operId, text(row, "user_name"), text(row, "fullname"), text(row, "email"), text(row, "apl")});
        return {{"user_id", ctx.userId}, {"oper_id", operId}};
    }
    // The key may leave out user_id, which then means the caller's own. If it is given, it has to
    // match.
    const QString userId = text(key, "user_id").isEmpty() ? ctx.userId : text(key, "user_id");
    const QString operId = text(key, "oper_id");
    // A copy, because readonly is rewritten before saving while the other checks go on reading the
    // row as it was sent.
    QJsonObject checkedRow = row;
    if (userId != ctx.userId)
        throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
    // Any operator may get past this point for himself; the column check further down then limits
    // which of his fields he can change.
    if (operId != ctx.operId && !ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
    if (c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {userId, operId}).isNull())
        throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" ne postoji."));
    // An operator edits his own full name and password; the rest, devices and codes are the main operator's.
    const bool main = ctx.isMainOperator();
    static const QStringList mainColumns{"user_name", "fullname", "email", "apl", "readonly", "level"};
    // Derived from mainColumns by taking out fullname, so a column added there is reserved for
    // operator 00 without a change here.
    QStringList supervisorOnly = mainColumns;
    supervisorOnly.removeAll(QStringLiteral("fullname"));
    // The whole row is checked before the first write, so one forbidden or unknown field refuses
    // the save and no allowed field is stored on its own.
    for (const QString& column : row.keys()) {
        const bool device = column.startsWith(u"device") || column.startsWith(u"check_");
        if (!main && (supervisorOnly.contains(column) || device))
            throw HttpError(403, QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
        if (!mainColumns.contains(column) && !device && column != u"user_pass")
            throw HttpError(400, QStringLiteral("Polje se ne menja ovde: ") + column);
    }
    // updateColumns stores the text it is given, while listAdminTable treats only "1" as
    // read-only. A value such as "da" is therefore turned into "1" first, or it would be listed as
    // not read-only.
    if (row.contains(QStringLiteral("readonly")))
        checkedRow.insert(QStringLiteral("readonly"), boolFromRow(row.value(QStringLiteral("readonly"))) ? QStringLiteral("1") : QStringLiteral("0"));
    if (row.contains(QStringLiteral("fullname")) && text(row, "fullname").isEmpty())
        throw HttpError(400, QStringLiteral("Naziv operatera je obavezan."));
    requireUniqueUserName(c, row, userId, operId);
    // Columns, password and device changes are committed together. The password and device steps
    // can still throw, and then the commit is not reached.
    sql::Transaction tx(c);
    QStringList columns;
    for (const QString& column : mainColumns) {
        if (row.contains(column))
            columns.append(column);
    }
    // A row may hold only a password or device fields. updateColumns would refuse such a call with
    // 400, so it is left out when there are no columns.
    if (!columns.isEmpty())
        updateColumns(c, QStringLiteral("operators"), columns, checkedRow, QStringLiteral("user_id = ? AND oper_id = ?"), {userId, operId});
    // The password is stored only as its argon2id string, as typed, and never listed or logged.
    if (row.contains(QStringLiteral("user_pass"))) {
        // Read directly and not through text(), which would trim it: blanks at either end belong
        // to the password. A value that is not a JSON string reads as empty and is refused.
        const QString password = row.value(QStringLiteral("user_pass")).toString();
        if (password.isEmpty())
            throw HttpError(400, QStringLiteral("Nova lozinka nije uneta."));
        c.execute(QStringLiteral("UPDATE operators SET password_hash = ? WHERE user_id = ? AND oper_id = ?"),
                  {QString::fromLatin1(hashPassword(password)), userId, operId});
    }
    signOffDevices(ctx, operId, row);
    tx.commit();
    return {{"user_id", userId}, {"oper_id", operId}};
}

// Unlike saveOperator, the key has to name the user; a missing user_id is not filled in and gives
// 403.
QJsonObject saveUser(RequestContext& ctx, const QJsonObject& key, const QJsonObject& row)
{
    ctx.requireMainOperator();
    if (text(key, "user_id") != ctx.userId)
        throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
    // An empty PIB passes, so the field can be cleared; only a non-empty one has to be valid.
    if (row.contains(QStringLiteral("pib")) && !text(row, "pib").isEmpty() && !validPib(text(row, "pib")))
        throw HttpError(400, QStringLiteral("PIB nije ispravan."));
    // Other fields in the row are ignored and not reported, unless none of these three is present,
    // which updateColumns answers with 400.
    updateColumns(ctx.server.central(), QStringLiteral("users"), {"naziv", "pib", "email"}, row,
                  QStringLiteral("user_id = ?"), {ctx.userId});
    return {{"user_id", ctx.userId}};
}

// The link's rights as the console writes them ("1"/"0" flags, the code-list rights as JSON text)
// and as the firm routes read them from `rights`.
const char* const kLinkFlags[] = {"erac_accept_reject", "erac_storno", "erac_povezi_artikle", "erac_kontiraj",
                                  "erac_knjizi_robno", "erac_ulazni_pdv", "erac_saglasnost_umanjenje"};
// Rights kept as text under the same name on both sides. The last three are the posting modes,
// which also stand in kPostingModes for their stricter check.
const char* const kLinkTexts[] = {"komer", "rob_dok", "fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"};
// The console's name comes first and the name inside the stored rights second: "sif_izmena": "1"
// is stored as "can_edit": true and listed back as "1".
const std::pair<const char*, const char*> kLinkCodeListFlags[] = {
    {"sif_dodavanje", "can_add"}, {"sif_izmena", "can_edit"}, {"sif_brisanje", "can_delete"}};

// These modes must also be in kLinkTexts. withLinkFields checks them through this list but stores
// them through that one, and the copying of document rights relies on both.
const char* const kPostingModes[] = {"fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"};

// A posting mode is one of "A", "O", "N", as written; anything else is refused, never guessed.
void requirePostingMode(const QString& name, const QJsonValue& value)
{
    // A value that is not a string becomes empty and is refused. Nothing is trimmed or changed in
    // case, so "a" and " A" are refused too.
    const QString mode = value.isString() ? value.toString() : QString();
    if (mode != u"A" && mode != u"O" && mode != u"N")
        throw HttpError(400, QStringLiteral("Pravo ") + name + QStringLiteral(" je A, O ili N."));
}

// Lays the fields present in the row over the rights given and returns the result; rights not
// named in the row stay as they were. From {"can_open": true} and a row with "sif_izmena": "1"
// comes {"can_open": true, "can_edit": true}. The rights come in by value, so the caller's object
// does not change.
QJsonObject withLinkFields(QJsonObject rights, const QJsonObject& row)
{
    for (const char* mode : kPostingModes) {
        if (row.contains(QLatin1StringView(mode)))
            requirePostingMode(QString::fromLatin1(mode), row.value(QLatin1StringView(mode)));
    }
    if (row.contains(QStringLiteral("rob_dok"))) {
        // One letter or digit stands for one kind of document, without separators: "ABC" passes
        // and "A,B" does not. An empty text passes as well.
        static const QRegularExpression kinds(QStringLiteral("^[A-Za-z0-9]{0,40}$"));
        if (!kinds.match(text(row, "rob_dok")).hasMatch())
            throw HttpError(400, QStringLiteral("Dozvoljeni robni dokumenti su oznake od jednog slova."));
    }
    for (const char* flag : kLinkFlags) {
        if (row.contains(QLatin1StringView(flag)))
            rights.insert(QLatin1StringView(flag), boolFromRow(row.value(QLatin1StringView(flag))));
    }
    for (const auto& [field, right] : kLinkCodeListFlags) {
        if (row.contains(QLatin1StringView(field)))
            rights.insert(QLatin1StringView(right), boolFromRow(row.value(QLatin1StringView(field))));
    }
    for (const char* field : kLinkTexts) {
        if (row.contains(QLatin1StringView(field)))
            rights.insert(QLatin1StringView(field), text(row, field));
    }
    if (row.contains(QStringLiteral("sif_prava"))) {
        const QJsonValue given = row.value(QStringLiteral("sif_prava"));
        // The code-list rights may come as a JSON object or as text holding one. Text that does
        // not parse, or holds an array, leaves no object and is refused below.
        const QJsonDocument doc = given.isObject() ? QJsonDocument(given.toObject()) : QJsonDocument::fromJson(given.toString().toUtf8());
        if (!doc.isObject())
            throw HttpError(400, QStringLiteral("Prava šifarnika nisu ispravna."));
        // Kept in two forms: as an object to be read by name, and below as text to be listed back
        // unchanged. Both must be written together, because linkFieldsOf prefers the text and
        // would go on showing an old one.
        rights.insert(QStringLiteral("sif_prava"), doc.object());
        // Listed back as it was written: the member order is the workstation's.
        rights.insert(QStringLiteral("sif_prava_text"),
                      given.isString() ? given.toString() : QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    }
    return rights;
}

// Gives the stored rights back under the console's names, flags as "1" or "0". A right that was
// never stored gets no field, so it stays distinct from one set to "0".
QJsonObject linkFieldsOf(const QJsonObject& rights)
{
    QJsonObject link;
    for (const char* flag : kLinkFlags) {
        if (rights.contains(QLatin1StringView(flag)))
            link.insert(QLatin1StringView(flag), rights.value(QLatin1StringView(flag)).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (const auto& [field, right] : kLinkCodeListFlags) {
        if (rights.contains(QLatin1StringView(right)))
            link.insert(QLatin1StringView(field), rights.value(QLatin1StringView(right)).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (const char* field : kLinkTexts) {
        if (rights.contains(QLatin1StringView(field)))
            link.insert(QLatin1StringView(field), rights.value(QLatin1StringView(field)).toString());
    }
    // The text as it was written is preferred. Rights that hold only the object are listed as
    // compact JSON, whose members QJsonObject keeps sorted by name.
    if (rights.value(QStringLiteral("sif_prava_text")).isString())
        link.insert(QStringLiteral("sif_prava"), rights.value(QStringLiteral("sif_prava_text")).toString());
    else if (rights.contains(QStringLiteral("sif_prava")))
        link.insert(QStringLiteral("sif_prava"),
                    QString::fromUtf8(QJsonDocument(rights.value(QStringLiteral("sif_prava")).toObject()).toJson(QJsonDocument::Compact)));
    return link;
}

// Creates or changes the link between one operator and one firm. An empty key means a new link,
// named by the fields of the row; otherwise the key names an existing one.
QJsonObject saveOperatorLink(RequestContext& ctx, const QJsonObject& key, const QJsonObject& row)
{
    ctx.requireMainOperator();
    const QJsonObject& names = key.isEmpty() ? row : key;
    const QString userId = text(names, "user_id").isEmpty() ? ctx.userId : text(names, "user_id");
    const QString operId = text(names, "oper_id");
    if (userId != ctx.userId)
        throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
    // From here on the firm is taken from ctx.firmId and no longer from the request text, both in
    // the queries and in the key returned.
    selectFirmOf(ctx, text(names, "firm_id"));
    ctx.requireWritable();
    sql::Database& c = ctx.server.central();
    if (c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {userId, operId}).isNull())
        throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" ne postoji."));
    const QString apl = row.contains(QStringLiteral("apl")) ? text(row, "apl") : QString();
    company::requireLinkWrite(ctx, apl);
    // Nobody can pass on an application he does not have in this firm himself: if the caller holds
    // "FR" and asks for "FX", the F passes and the X gives 403.
    for (const QChar letter : apl) {
        if (!ctx.access.apl.contains(letter))
            throw HttpError(403, QStringLiteral("Operater ne može dobiti aplikaciju ") + letter + QStringLiteral(" koju nemate u firmi."));
    }
    const bool exists = !c.scalar(QStringLiteral("SELECT 1 FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                                  {userId, operId, ctx.firmId})
                             .isNull();
    // Creating and changing are kept apart: a key for a missing link gives 404, and a new link
    // that already exists gives 409, so neither turns silently into the other.
    if (!key.isEmpty() && !exists)
        throw HttpError(404, QStringLiteral("Veza operatera sa firmom ne postoji."));
    if (key.isEmpty() && exists)
        throw HttpError(409, QStringLiteral("Operater ") + operId + QStringLiteral(" je već povezan sa firmom."));
    // Operator 00 must keep a writable link. The delete route protects his link in the same way by
    // refusing to remove it.
    if (operId == u"00" && boolFromRow(row.value(QStringLiteral("readonly"))))
        throw HttpError(400, QStringLiteral("Glavni operater ne može imati firmu samo za pregled."));
    const bool readonly = boolFromRow(row.value(QStringLiteral("readonly")));
    if (!exists) {
        // A new link may open the firm and work in the code lists it was given.
        const QJsonObject rights = withLinkFields({{"can_open", true}, {"direct_zuv", true}}, row);
        c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                  {userId, operId, ctx.firmId, apl, readonly ? 1 : 0,
                   QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact))});
    } else {
        // The stored rights are read first so that withLinkFields can add to them. Starting from
        // an empty object would drop rights the console does not send, such as can_open.
        const QJsonObject before = QJsonDocument::fromJson(
            c.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                     {userId, operId, ctx.firmId}).toUtf8()).object();
        c.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                  {QString::fromUtf8(QJsonDocument(withLinkFields(before, row)).toJson(QJsonDocument::Compact)), userId, operId, ctx.firmId});
        // apl and readonly are written only if the row has them. When missing they were read above
        // as empty and false, and writing those would erase the letters or lift the read-only
        // mark.
        if (row.contains(QStringLiteral("apl")))
            c.execute(QStringLiteral("UPDATE firm_access SET apl = ? WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                      {apl, userId, operId, ctx.firmId});
        if (row.contains(QStringLiteral("readonly")))
            c.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                      {readonly ? 1 : 0, userId, operId, ctx.firmId});
    }
    return {{"user_id", userId}, {"oper_id", operId}, {"firm_id", ctx.firmId}};
}

// ---- document rights ----

void createDocumentRightsTable(sql::Database& c)
{
    // Creates the table on first use, and later calls change nothing. The primary key over all
    // four columns is what makes INSERT OR REPLACE in the copy route overwrite a value instead of
    // adding a second row.
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS document_rights(user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                             "firm_id TEXT NOT NULL, kljuc TEXT NOT NULL, vrednost TEXT NOT NULL DEFAULT '', "
                             "PRIMARY KEY(user_id, oper_id, firm_id, kljuc))"));
}

// The firms the rights would be copied to, each with its current values of the copied keys.
QJsonArray documentRightsTargets(RequestContext& ctx, const QString& operId, const QString& sourceFirm,
                                 const QStringList& keys)
{
    sql::Database& c = ctx.server.central();
    QJsonArray targets;
    // Here a is the link of the operator who receives the rights and mine is the caller's own link
    // to the same firm, which must exist and be writable. The source firm is left out. The fixed
    // order by firm matters, because the list goes into the fingerprint and another order would
    // give another hash.
    for (const QStringList& r : c.query(
             QStringLiteral("SELECT a.firm_id, f.naziv FROM firm_access a JOIN firms f ON f.firm_id = a.firm_id "
                            "JOIN firm_access mine ON mine.firm_id = a.firm_id AND mine.user_id = a.user_id "
                            "AND mine.oper_id = ? AND mine.readonly = 0 "
                            "WHERE a.user_id = ? AND a.oper_id = ? AND a.firm_id <> ? ORDER BY a.firm_id"),
             {ctx.operId, ctx.userId, operId, sourceFirm})) {
        // Links are written only in the caller's own firms.
        if (company::firmOwner(c, r[0]).trimmed() != ctx.userId.trimmed())
            continue;
        QJsonObject current;
        // A key with no stored row appears as empty text, the same as a stored empty value. The
        // console sees no difference between the two, and neither does the fingerprint.
        for (const QString& k : keys)
            current.insert(k, c.scalar(QStringLiteral("SELECT vrednost FROM document_rights WHERE user_id = ? AND oper_id = ? "
                                                      "AND firm_id = ? AND kljuc = ?"),
                                       {ctx.userId, operId, r[0], k}));
        // The posting modes live on the link itself: what the target link holds now.
        const QJsonObject linkRights = QJsonDocument::fromJson(
            c.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                     {ctx.userId, operId, r[0]}).toUtf8()).object();
        // All three modes are listed even if they are not among the copied keys, so a change to
        // one of them between preview and apply also changes the fingerprint.
        QJsonObject before;
        for (const char* mode : kPostingModes)
            before.insert(QLatin1StringView(mode), linkRights.value(QLatin1StringView(mode)).toString());
        targets.append(QJsonObject{{"firm_id", r[0]}, {"naziv", r[1]}, {"current", current}, {"before", before}});
    }
    return targets;
}

} // namespace

ZUV_SERVER_ROUTES(admin)
{
    // Three cases are told apart in this order: a support session, another user's names, and the
    // caller's own tables.
    routes.get(QStringLiteral("/admin/table/list"), Access::Authenticated, [](RequestContext& ctx) {
        const QString table = ctx.query(QStringLiteral("table")).trimmed().toLower();
        const QString userId = ctx.query(QStringLiteral("user_id")).trimmed();
        // A support session reads the basic data of the one firm it works in, and nothing else here.
        if (!ctx.supportSessionId.isEmpty()) {
            // A support session may read only nvx_firme, and the firm comes from the session: a
            // firm_id in the request has no effect. Without a session firm the call is refused,
            // since an empty firm id would not name one firm.
            if (table != u"nvx_firme" || ctx.supportFirmId.isEmpty() || (!userId.isEmpty() && userId != ctx.userId))
                throw HttpError(403, QStringLiteral("U sesiji podrške ova radnja nije dostupna; obavlja je korisnik sa svojom prijavom."));
            return Reply::ok({{"rows", listAdminTable(ctx, table, ctx.supportFirmId)}});
        }
        if (!userId.isEmpty() && userId != ctx.userId)
            return Reply::ok({{"rows", otherUsersNames(ctx, table, userId)}});
        return Reply::ok({{"rows", listAdminTable(ctx, table, ctx.query(QStringLiteral("firm_id")).trimmed())}});
    });

    // Saves one row of the table named in the body and answers with its key. Rows with mail
    // columns are handled in the first block, which returns on its own; the others go to the chain
    // of tables below.
    routes.post(QStringLiteral("/admin/table/save"), Access::Authenticated, [](RequestContext& ctx) {
        requireZuvwebDb(ctx);
        const QJsonObject& b = ctx.body();
        const QString table = text(b, "table").toLower();
        const QJsonObject key = b.value(QStringLiteral("key")).toObject();
        const QJsonObject row = b.value(QStringLiteral("row")).toObject();
        ctx.requireWritable();
        QJsonObject saved;
        if (table == u"nvx_oper" || table == u"nvx_user") {
            // The e-mail columns go their own way; the rest of the row as before.
            QJsonObject rest = row;
            // Only names starting with "email_" are taken out. The plain "email" column lacks the
            // underscore and stays with the ordinary fields.
            for (const QString& k : row.keys())
                if (k.startsWith(QStringLiteral("email_")))
                    rest.remove(k);
            // A new operator has no key yet, so his id is then taken from the row.
            const QString operId = text(key, "oper_id").isEmpty() ? text(row, "oper_id") : text(key, "oper_id");
            // The sizes differ exactly when at least one mail column was removed. Without any, the
            // request falls through to the chain below and is saved as a plain row.
            if (rest.size() != row.size()) {
                ctx.requireMainOperator();
                if (table == u"nvx_user" && text(key, "user_id") != ctx.userId)
                    throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
                // A row holding only mail columns has nothing left here, and saveUser would refuse
                // it with 400 for lack of data.
                if (!rest.isEmpty())
                    saved = table == u"nvx_oper" ? saveOperator(ctx, key, rest) : saveUser(ctx, key, rest);
                // Comes after saveOperator, so that a new operator is already stored when his mail
                // columns are written, and nothing is written for him if his own data was refused.
                saveEmailColumns(ctx, table, operId, row);
                // If only mail columns were sent, no save function returned a key, so it is put
                // together here to keep the answer in the same form.
                if (saved.isEmpty())
                    saved = table == u"nvx_oper" ? QJsonObject{{"user_id", ctx.userId}, {"oper_id", operId}} : QJsonObject{{"user_id", ctx.userId}};
                return Reply::ok({{"table", table}, {"key", saved}});
            }
        }
        if (table == u"nvx_oper")
            saved = saveOperator(ctx, key, row);
        else if (table == u"nvx_firme")
            saved = company::saveFirmRow(ctx, key, row);
        else if (table == u"nvx_user")
            saved = saveUser(ctx, key, row);
        else if (table == u"nvx_olink")
            saved = saveOperatorLink(ctx, key, row);
        else
            throw HttpError(400, QStringLiteral("Tabela se ne menja ovde: ") + table);
        return Reply::ok({{"table", table}, {"key", saved}});
    });

    // Removes the link of one operator to one firm; the other tables have no deletion here. The
    // user_id may be left out of the key and then means the caller.
    routes.del(QStringLiteral("/admin/table/delete"), Access::Authenticated, [](RequestContext& ctx) {
        requireZuvwebDb(ctx);
        const QJsonObject& b = ctx.body();
        if (text(b, "table").toLower() != u"nvx_olink")
            throw HttpError(400, QStringLiteral("Brisanje je dozvoljeno samo za veze operatera sa firmom."));
        ctx.requireMainOperator();
        const QJsonObject key = b.value(QStringLiteral("key")).toObject();
        const QString userId = text(key, "user_id").isEmpty() ? ctx.userId : text(key, "user_id");
        const QString operId = text(key, "oper_id");
        if (userId != ctx.userId)
            throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
        selectFirmOf(ctx, text(key, "firm_id"));
        ctx.requireWritable();
        company::requireLinkWrite(ctx, {});
        // The user's main operator keeps his access on this route. The unlink route below is the
        // one that removes it, together with all the user's other links to the firm.
        if (operId == u"00")
            throw HttpError(400, QStringLiteral("Glavnom operateru se ne može ukloniti pristup firmi."));
        const int removed = ctx.server.central().execute(
            QStringLiteral("DELETE FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"), {userId, operId, ctx.firmId});
        // No row removed means the link was not there, which is reported as 404 and not as
        // success.
        if (removed == 0)
            throw HttpError(404, QStringLiteral("Veza operatera sa firmom ne postoji."));
        return Reply::ok({{"removed", removed}});
    });

    // The supervisor removes the user's link to a firm: every operator of the user loses it.
    routes.post(QStringLiteral("/admin/firm-access/unlink"), Access::FirmAnyYear, [](RequestContext& ctx) {
        // His user's link is the user's supervisor's to give up, in another owner's firm too.
        ctx.requireUsersMainOperator();
        // Leaving another owner's firm writes nothing of that firm: a link for viewing only may be
        // given up too. The user's own firm needs a writable link.
        if (company::firmOwner(ctx.server.central(), ctx.firmId).trimmed() == ctx.userId.trimmed())
            ctx.requireWritable();
        // There is no condition on oper_id, so operator 00 loses the firm along with the rest.
        // Zero removed rows is not an error here; the count is simply returned.
        const int removed = ctx.server.central().execute(
            QStringLiteral("DELETE FROM firm_access WHERE user_id = ? AND firm_id = ?"), {ctx.userId, ctx.firmId});
        return Reply::ok({{"firm_id", ctx.firmId}, {"removed", removed}});
    });

    // Preview: the firms the operator's document rights would be copied to and a fingerprint of
    // their present state; apply: the copy, only while that state is unchanged.
    routes.post(QStringLiteral("/admin/document-rights/copy"), Access::Authenticated, [](RequestContext& ctx) {
        // The values to copy come from the request and are not read from the source firm, which is
        // selected so that it can be left out of the targets.
        ctx.requireMainOperator();
        const QJsonObject& b = ctx.body();
        const QString userId = text(b, "user_id");
        const QString operId = text(b, "oper_id");
        if (userId != ctx.userId)
            throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
        selectFirmOf(ctx, text(b, "source_firm_id"));
        sql::Database& c = ctx.server.central();
        if (c.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {userId, operId}).isNull())
            throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" ne postoji."));
        const QJsonObject rights = b.value(QStringLiteral("rights")).toObject();
        static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_]{1,40}$"));
        // Each key has to be a short plain name and each value a string. An empty string is
        // allowed as a value and is copied like the others.
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (!keyPattern.match(it.key()).hasMatch() || !it.value().isString())
                throw HttpError(400, QStringLiteral("Prava dokumenata nisu ispravna."));
        }
        if (rights.isEmpty())
            throw HttpError(400, QStringLiteral("Izaberite prava za kopiranje."));
        // The modes end up in the link's rights, so they must pass the same check as in
        // saveOperatorLink, and they do so before anything is copied.
        for (const char* mode : kPostingModes) {
            if (rights.contains(QLatin1StringView(mode)))
                requirePostingMode(QString::fromLatin1(mode), rights.value(QLatin1StringView(mode)));
        }
        // Needed for the preview too, since documentRightsTargets reads this table and would fail
        // if it did not exist yet.
        createDocumentRightsTable(c);
        const QJsonArray targets = documentRightsTargets(ctx, operId, ctx.firmId, rights.keys());
        // The fingerprint covers both the rights asked for and the present state of the targets.
        // If the preview was made for "1" and the apply sends "0", or a target value has changed
        // meanwhile, the hashes differ. QJsonObject sorts its members, so their order in the
        // request has no influence.
        const QString snapshot = QString::fromLatin1(
            QCryptographicHash::hash(QJsonDocument(QJsonObject{{"rights", rights}, {"targets", targets}}).toJson(QJsonDocument::Compact),
                                     QCryptographicHash::Sha256)
                .toHex());
        const QString action = text(b, "action");
        if (action == u"preview")
            return Reply::ok({{"targets", targets}, {"snapshot", snapshot}});
        if (action != u"apply")
            throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
        // Only the copy needs a writable session; the preview has already returned by this point.
        ctx.requireWritable();
        // The fingerprint was worked out anew for this request, so an apply without a preview, or
        // with an outdated one, ends here with 409 and copies nothing.
        if (text(b, "snapshot") != snapshot)
            throw HttpError(409, QStringLiteral("Prava su se u međuvremenu promenila. Ponovite pregled."));
        // All targets are written in one transaction, so a failure at a later firm does not leave
        // the earlier ones committed.
        sql::Transaction tx(c);
        for (const QJsonValue& t : targets) {
            const QString target = t.toObject().value(QStringLiteral("firm_id")).toString();
            // Every chosen right gets a row here, the posting modes too; those are then also
            // written into the link below.
            for (auto it = rights.begin(); it != rights.end(); ++it)
                c.execute(QStringLiteral("INSERT OR REPLACE INTO document_rights(user_id, oper_id, firm_id, kljuc, vrednost) "
                                         "VALUES(?,?,?,?,?)"),
                          {userId, operId, target, it.key(), it.value().toString()});
            // The posting modes are the link's own: the target link takes them, its other rights stay.
            QJsonObject modes;
            // Only the modes that were chosen are gathered, so a mode missing from the request
            // keeps its value in the target link.
            for (const char* mode : kPostingModes) {
                if (rights.contains(QLatin1StringView(mode)))
                    modes.insert(QLatin1StringView(mode), rights.value(QLatin1StringView(mode)));
            }
            if (!modes.isEmpty()) {
                const QJsonObject linkRights = QJsonDocument::fromJson(
                    c.scalar(QStringLiteral("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                             {userId, operId, target}).toUtf8()).object();
                // withLinkFields puts the gathered modes over the rights just read, and the other
                // rights in the JSON are written back as they were.
                c.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
                          {QString::fromUtf8(QJsonDocument(withLinkFields(linkRights, modes)).toJson(QJsonDocument::Compact)), userId,
                           operId, target});
            }
        }
        tx.commit();
        // The targets are read again after the commit, so the answer shows the values now stored.
        // "applied" is the number of firms, not of rights.
        return Reply::ok({{"targets", documentRightsTargets(ctx, operId, ctx.firmId, rights.keys())}, {"applied", targets.size()}});
    });
}

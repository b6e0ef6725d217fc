// The auto-posting settings of bank statements (POST /auto-posting/settings/read|save, source
// BANK): two scope documents, "USER" (the user's rules for all of the user's firms) and "FIRM"
// (the open firm's, which take precedence), each a list of {section, values} with a revision.
// Section BANK holds `accounts` (bank account, order kind, bank ledger account) and
// `recognition` (the rules per counter-party account). A write carries the revision it read; a
// stale one is refused with 409, so two workstations never overwrite each other's rules.
//
// The documents live in the central database (ap_settings): the USER scope belongs to no firm.

#include "appserver/bank_statement_schema.h"
#include "appserver/request_context.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver {

// Serves the posting rules of source BANK from rows of JSON text, one per scope and owner, through
// a read route and a save route. Both handlers check the source and the financial right first,
// then create the table if it is missing, so no setup call has to come before them. A read loads
// both scopes, lays the user's accounts under the firm's and reports which scopes the caller may
// save. A save validates everything it was sent before it opens a transaction, compares revisions
// there, exchanges one section and writes the whole document back.
void ensureBankSettingsTable(sql::Database& central)
{
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ap_settings(scope TEXT NOT NULL, owner TEXT NOT NULL,"
                                   " revision INTEGER NOT NULL, rules_json TEXT NOT NULL, changed TEXT NOT NULL DEFAULT '',"
                                   " PRIMARY KEY(scope, owner))"));
}

} // namespace zuv::appserver

namespace {

// The default value, revision 0 with no rules, stands for a scope that has no row yet. The first
// save of a scope therefore has to carry revision 0, and it stores revision 1.
struct ScopeDocument
{
    qint64 revision = 0;
    QJsonArray rules;
};

// Settings of source BANK need the financial letter.
void requireBankSource(RequestContext& ctx)
{
    const QString source = ctx.bodyString(QStringLiteral("source"));
    if (source != u"BANK")
        throw HttpError(400, QStringLiteral("Nepoznat izvor knjiženja: ") + source);
    // The routes themselves ask only for access to the firm, so this check is what keeps operators
    // without the letter F out of a read.
    if (!ctx.access.apl.contains(u'F'))
        throw HttpError(403, QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
}

// Anything but USER is taken as the firm's scope, so a caller has to check the scope name first,
// as saveSettings does.
QString ownerOf(const RequestContext& ctx, const QString& scope)
{
    return scope == u"USER" ? ctx.userId : ctx.firmId;
}

ScopeDocument readScope(sql::Database& central, const QString& scope, const QString& owner)
{
    // The primary key (scope, owner) allows one row at most, so the first row is the whole answer.
    const QList<QStringList> rows =
        central.query(QStringLiteral("SELECT revision, rules_json FROM ap_settings WHERE scope = ? AND owner = ?"), {scope, owner});
    if (rows.isEmpty())
        return {};
    // Text that does not parse as a JSON array reads as an empty rule list, while the stored
    // revision is kept.
    return {rows[0][0].toLongLong(), QJsonDocument::fromJson(rows[0][1].toUtf8()).array()};
}

// The first entry with the name wins. A missing section gives an empty object, so callers can
// chain on to a list inside it and get an empty list.
QJsonObject sectionValues(const ScopeDocument& document, const QString& section)
{
    for (const QJsonValue& entry : document.rules) {
        if (entry.toObject().value(QStringLiteral("section")).toString() == section)
            return entry.toObject().value(QStringLiteral("values")).toObject();
    }
    return {};
}

QJsonObject wire(const ScopeDocument& document)
{
    return {{"revision", document.revision}, {"rules", document.rules}};
}

// The main operator is required because these rules act in all of the user's firms, not just in
// the open one.
bool canSaveUser(const RequestContext& ctx)
{
    return !ctx.access.readonly && ctx.isMainOperator() && ctx.access.apl.contains(u'F');
}

// Any operator with the editing right may save here, main or not. A missing can_edit counts as no.
bool canSaveFirm(const RequestContext& ctx)
{
    return !ctx.access.readonly && ctx.access.apl.contains(u'F') && ctx.access.rights.value(QStringLiteral("can_edit")).toBool();
}

Reply readSettings(RequestContext& ctx)
{
    requireBankSource(ctx);
    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    const ScopeDocument user = readScope(central, QStringLiteral("USER"), ctx.userId);
    const ScopeDocument firm = readScope(central, QStringLiteral("FIRM"), ctx.firmId);
    // The firm's bank accounts hold over the user's; an account named in both takes the firm's.
    QJsonArray accounts = sectionValues(firm, QStringLiteral("BANK")).value(QStringLiteral("accounts")).toArray();
    // The firm's list goes first and the user's entries fill the gaps: with firm accounts A and
    // user accounts A and B, the result is the firm's A followed by the user's B.
    QStringList named;
    for (const QJsonValue& a : accounts)
        named.append(a.toObject().value(QStringLiteral("account")).toString());
    for (const QJsonValue& a : sectionValues(user, QStringLiteral("BANK")).value(QStringLiteral("accounts")).toArray()) {
        if (!named.contains(a.toObject().value(QStringLiteral("account")).toString()))
            accounts.append(a);
    }
    // Only the accounts are merged into one effective list. The recognition rules go out per
    // scope, so the receiver can still tell the user's from the firm's.
    return Reply::ok({{"effective", QJsonObject{{"BANK", QJsonObject{{"accounts", accounts}}}}},
                      {"user", wire(user)},
                      {"firm", wire(firm)},
                      {"bank_recognition",
                       QJsonObject{{"USER", sectionValues(user, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray()},
                                   {"FIRM", sectionValues(firm, QStringLiteral("BANK")).value(QStringLiteral("recognition")).toArray()}}},
                      {"can_save_user", canSaveUser(ctx)},
                      {"can_save_firm", canSaveFirm(ctx)}});
}

// The section's values as stored: lists of objects only, so a rule is always a map.
QJsonObject checkedValues(RequestContext& ctx)
{
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    for (const char* key : {"recognition", "accounts"}) {
        const QJsonValue list = values.value(QString::fromLatin1(key));
        // A key that is left out passes, but an explicit null does not: it counts as present and
        // fails the list check below.
        if (list.isUndefined())
            continue;
        if (!list.isArray())
            throw HttpError(400, QStringLiteral("Podešavanje ") + QString::fromLatin1(key) + QStringLiteral(" mora biti lista."));
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject())
                throw HttpError(400, QStringLiteral("Podešavanje ") + QString::fromLatin1(key) + QStringLiteral(" sadrži neispravan red."));
        }
    }
    // The object is returned as it came, so keys this check does not know, in the section or in a
    // rule, are stored too.
    return values;
}

Reply saveSettings(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireBankSource(ctx);
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    // This has to come before the right check and ownerOf, since both treat every name other than
    // USER as FIRM.
    if (scope != u"USER" && scope != u"FIRM")
        throw HttpError(400, QStringLiteral("Nepoznat opseg podešavanja: ") + scope);
    if (scope == u"USER" ? !canSaveUser(ctx) : !canSaveFirm(ctx))
        throw HttpError(403, scope == u"USER" ? QStringLiteral("Nemate pravo da menjate opšta podešavanja korisnika.")
                                              : QStringLiteral("Nemate pravo da menjate podešavanja firme."));
    const QString section = ctx.bodyString(QStringLiteral("section"));
    if (section != u"BANK")
        throw HttpError(400, QStringLiteral("Nepoznata sekcija podešavanja: ") + section);
    const QJsonObject values = checkedValues(ctx);
    const QJsonValue sentRevision = ctx.body().value(QStringLiteral("revision"));
    // The revision may come as a number or as text. A missing or unreadable one becomes 0, which
    // matches only a scope without a stored revision.
    const qint64 revision = sentRevision.isDouble() ? qint64(sentRevision.toDouble()) : sentRevision.toString().toLongLong();

    sql::Database& central = ctx.server.central();
    ensureBankSettingsTable(central);
    sql::Transaction tx(central);
    // The document is read inside the transaction, so the revision compared and the sections
    // carried over belong to the same state that the write replaces.
    ScopeDocument document = readScope(central, scope, ownerOf(ctx, scope));
    // If two workstations both read revision 4, the first save stores 5, and the second, still
    // sending 4, is refused here.
    if (revision != document.revision)
        throw HttpError(409, QStringLiteral("Podešavanja su u međuvremenu promenjena na drugom mestu. Osvežite ih i pokušajte ponovo."));
    QJsonArray rules;
    bool replaced = false;
    for (const QJsonValue& entry : document.rules) {
        if (entry.toObject().value(QStringLiteral("section")).toString() == section) {
            // The section is exchanged as a whole at its old place, not merged: a save that sends
            // only accounts drops the stored recognition rules.
            rules.append(QJsonObject{{"section", section}, {"values", values}});
            replaced = true;
        } else {
            // Entries of other sections pass through untouched and in their order.
            rules.append(entry);
        }
    }
    if (!replaced)
        rules.append(QJsonObject{{"section", section}, {"values", values}});
    // The new revision also goes back in the reply, so the caller can save again without another
    // read.
    document = {document.revision + 1, rules};
    // The first save of a scope inserts its row; later ones meet the primary key and update that
    // same row.
    central.execute(QStringLiteral("INSERT INTO ap_settings(scope, owner, revision, rules_json, changed) VALUES(?,?,?,?,datetime('now'))"
                                   " ON CONFLICT(scope, owner) DO UPDATE SET revision = excluded.revision,"
                                   " rules_json = excluded.rules_json, changed = excluded.changed"),
                    {scope, ownerOf(ctx, scope), document.revision,
                     QString::fromUtf8(QJsonDocument(document.rules).toJson(QJsonDocument::Compact))});
    tx.commit();
    return Reply::ok({{"document", wire(document)}});
}

} // namespace

ZUV_SERVER_ROUTES(bank_settings)
{
    routes.post(QStringLiteral("/auto-posting/settings/read"), Access::Firm, readSettings);
    routes.post(QStringLiteral("/auto-posting/settings/save"), Access::Firm, saveSettings);
}

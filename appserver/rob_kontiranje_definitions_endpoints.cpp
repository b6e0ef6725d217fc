// The warehouse document definitions that goods posting reads: per warehouse the document
// definitions ("D"), posting positions ("F"), posting lines ("G") and warehouse account statements
// ("K"). One endpoint: a read, or a write with an `action` and the `revision` of the last read,
// which a write by someone else in between makes stale. Every write changes the revision.

#include "appserver/request_context.h"
#include "appserver/rob_kontiranje_schema.h"
#include "appserver/rob_support.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The list a request's `type` is checked against for single-row actions; pasting a schema tests
// its rows against a narrower list, without "K".
const QStringList& rowTypes()
{
    static const QStringList types = {"D", "F", "G", "K"};
    return types;
}

// Line kinds that take their account from the warehouse's own statements.
bool usesStatement(const QString& tel)
{
    // An empty `tel` counts as a blank kind. A blank is not among the kinds below, so such a line
    // does use a statement: "" and "5" give true, "P" and "2" give false.
    const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
    return !QStringLiteral("PXTWKOMAS2").contains(kind);
}

// Turns the typed code into the one stored in `s_mag`. Callers must work with the returned form,
// since its exact text and length are the key prefix in the queries below.
QString warehouseOf(RequestContext& ctx, sql::Database& db)
{
    const QString typed = ctx.param(QStringLiteral("sifra"));
    const std::optional<QString> stored = storedCode(db, QStringLiteral("s_mag"), typed);
    if (!stored)
        throw HttpError(404, QStringLiteral("Magacin ") + typed.trimmed() + QStringLiteral(" ne postoji."));
    return *stored;
}

// The counter a writer must quote back. A warehouse without a row in `rob_kont_rev` reads as 0,
// and its first write sets 1.
qint64 revisionOf(sql::Database& db, const QString& warehouse)
{
    return db.scalar(QStringLiteral("SELECT revision FROM rob_kont_rev WHERE sifoj = ?"), {warehouse}).toLongLong();
}

// Reads the fields by position, so it holds only for rows selected with `kColumns`; the column
// `id` goes out as `auto`.
QJsonObject rowJson(const QStringList& r)
{
    return QJsonObject{{"auto", r[0].toLongLong()}, {"tip", r[1]},     {"sifra", r[2]},   {"rbr", r[3].toInt()},
                       {"naziv", r[4]},             {"adresa", r[5]},  {"fax", r[6]},     {"tel", r[7]},
                       {"posta", r[8]},             {"porez", r[9].toInt()}, {"konto_k", r[10]}, {"datum", r[11]},
                       {"datum2", r[12]}};
}

// The order here is a contract with `rowJson`. A column added or moved must be added or moved
// there too, or the values land under wrong names.
const QString kColumns = QStringLiteral("id, tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, datum2");

QJsonArray rowsOf(sql::Database& db, const QString& warehouse)
{
    QJsonArray rows;
    // The key prefix is cut to the warehouse code's length and compared as plain text, so a `%` or
    // `_` in a code has no wildcard meaning. Ordering by id keeps the rows in a steady order
    // between reads.
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM rob_kont_def WHERE substr(sifra, 1, ?) = ? ORDER BY id").arg(kColumns),
                                         {warehouse.size(), warehouse}))
        rows.append(rowJson(r));
    return rows;
}

// A missing right reads as false, because an absent JSON member turns into an empty object and
// then into false. These flags only tell the client what to offer; the writes ask for their rights
// themselves.
bool right(const RequestContext& ctx, const char* action)
{
    return !ctx.access.readonly && ctx.access.rights.value(QStringLiteral("direct_zuv")).toBool()
           && ctx.access.rights.value(QStringLiteral("sif_prava")).toObject().value(QStringLiteral("s_mag")).toObject().value(
               QLatin1String(action)).toBool();
}

QJsonObject read(RequestContext& ctx, sql::Database& db, const QString& warehouse)
{
    // The revision is read ahead of the rows. If a write lands between the two, the client holds
    // new rows with an old revision and its next change is refused; the other way round it could
    // overwrite rows it never saw.
    return QJsonObject{{"revision", revisionOf(db, warehouse)},
                       {"warehouse", QJsonObject{{"sifra", warehouse}}},
                       {"rights", QJsonObject{{"edit", right(ctx, "edit")}, {"add", right(ctx, "add")}, {"delete", right(ctx, "delete")}}},
                       {"rows", rowsOf(db, warehouse)}};
}

// The checks a row must pass before it is stored; the text is the client's message.
void checkRow(const QJsonObject& row, const QString& type, const QString& warehouse)
{
    const QString sifra = row.value(QStringLiteral("sifra")).toString();
    // A statement's key is the warehouse code itself, while keys of the other types begin with it
    // and go on. For warehouse "M1" a "K" row must have "M1", and a "G" row may have "M1A05".
    if (type == u"K" ? sifra != warehouse : !sifra.startsWith(warehouse))
        throw HttpError(400, QStringLiteral("Red ne pripada magacinu ") + warehouse.trimmed() + u'.');
    if (type == u"G") {
        // Every line that posts takes a side; the engine knows only debit and credit.
        const QString tel = row.value(QStringLiteral("tel")).toString();
        // Only the first character of `tel` decides the kind, and an empty one counts as blank,
        // which needs a side below.
        const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
        // Padding to one character makes `at(0)` valid for an empty `fax`; the resulting blank
        // then fails as a side.
        const QChar side = row.value(QStringLiteral("fax")).toString().leftJustified(1, u' ').at(0);
        // Kinds P, X, T and W pass without a side. This list is shorter than the one in
        // `usesStatement`: a line of kind K takes no statement but still needs D or P.
        if (!QStringLiteral("PXTW").contains(kind) && side != u'D' && side != u'P')
            throw HttpError(400, QStringLiteral("Strana knjiženja mora biti D (duguje) ili P (potražuje)."));
    }
}

// Call it inside the transaction that changes the rows, so that rows and revision become visible
// together. The first call for a warehouse inserts 1, later ones add 1 to what is stored.
void bumpRevision(sql::Database& db, const QString& warehouse)
{
    db.execute(QStringLiteral("INSERT INTO rob_kont_rev(sifoj, revision) VALUES(?, 1) "
                              "ON CONFLICT(sifoj) DO UPDATE SET revision = revision + 1"),
               {warehouse});
}

// Gives the twelve values in the order of the INSERT and UPDATE column lists, which must change
// together with it. The type comes from the argument, so a `tip` inside the row has no effect
// here.
QVariantList rowValues(const QJsonObject& row, const QString& type)
{
    // For types other than "K" this value is stored just as sent, blanks included.
    QString konto = row.value(QStringLiteral("konto_k")).toString();
    // Account marks are kept without padding; the engine compares them trimmed.
    if (type == u"K")
        konto = konto.trimmed();
    // Members that are missing or of another JSON type become empty text or 0. An `rbr` sent as
    // the text "3" is therefore stored as 0; the client must send numbers as numbers.
    return {type,
            row.value(QStringLiteral("sifra")).toString(),
            row.value(QStringLiteral("rbr")).toInt(),
            row.value(QStringLiteral("naziv")).toString(),
            row.value(QStringLiteral("adresa")).toString(),
            row.value(QStringLiteral("fax")).toString(),
            row.value(QStringLiteral("tel")).toString(),
            row.value(QStringLiteral("posta")).toString(),
            row.value(QStringLiteral("porez")).toInt(),
            konto,
            row.value(QStringLiteral("datum")).toString(),
            row.value(QStringLiteral("datum2")).toString()};
}

// Runs at the start of each request and does nothing to tables that exist, so the queries after it
// can count on them.
void prepareTables(sql::Database& db)
{
    ensureRobPostingTables(db);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_kont_rev(sifoj TEXT PRIMARY KEY, revision INTEGER NOT NULL)"));
}

// GET ?sifra=: the definitions of one warehouse.
Reply definitions(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = goodsDb(ctx);
    prepareTables(db);
    // An unknown warehouse ends here with 404, before any definitions are read.
    const QString warehouse = warehouseOf(ctx, db);
    return Reply::ok(read(ctx, db, warehouse));
}

// POST {sifra, action, revision, ...}: one change, answered with the fresh definitions.
Reply changeDefinitions(RequestContext& ctx)
{
    ctx.requireWritable();
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    prepareTables(db);
    const QString action = ctx.bodyString(QStringLiteral("action"));
    const QString type = ctx.bodyString(QStringLiteral("type"));
    // Only the single-row actions carry `type`. `paste_schema` takes the type from each of its
    // rows, and an unknown action is refused further down.
    if (action == u"rule_save" || action == u"rule_delete")
        if (!rowTypes().contains(type))
            throw HttpError(400, QStringLiteral("Nepoznata vrsta reda definicije: ") + type);
    // A missing `auto` gives 0, which `rule_save` takes as a request for a new row.
    const qint64 id = ctx.body().value(QStringLiteral("auto")).toInteger(0);
    // The transaction opens before the revision is read, so the comparison and the change it
    // permits belong to one unit. An exception from here on skips the commit.
    sql::Transaction tx(db);
    const QString warehouse = warehouseOf(ctx, db);
    const QJsonValue sent = ctx.body().value(QStringLiteral("revision"));
    // A request without a revision counts as -1, which cannot match because stored revisions start
    // at 1 and a missing one reads as 0. For a warehouse not yet changed the client sends 0.
    if (sent.toInteger(-1) != revisionOf(db, warehouse))
        throw HttpError(409, QStringLiteral("Definicije magacina su u međuvremenu promenjene. Osvežite prikaz i ponovite izmenu."));

    if (action == u"rule_save") {
        const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));
        // Checked for both new and changed rows, so an edit cannot move a row out of the warehouse
        // whose revision was compared.
        checkRow(row, type, warehouse);
        // The id chooses between change and insert, and each asks for its own right: "edit" for
        // the one, "add" for the other.
        if (id > 0) {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
            // The warehouse prefix in the condition matters as much as the id. A row id of another
            // warehouse changes nothing and ends in the 404 below, since only this warehouse's
            // revision was checked.
            const int changed = db.execute(
                QStringLiteral("UPDATE rob_kont_def SET tip = ?, sifra = ?, rbr = ?, naziv = ?, adresa = ?, fax = ?, tel = ?, posta = ?, "
                               "porez = ?, konto_k = ?, datum = ?, datum2 = ? WHERE id = ? AND substr(sifra, 1, ?) = ?"),
                rowValues(row, type) + QVariantList{id, warehouse.size(), warehouse});
            if (changed == 0)
                throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        } else {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
            db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                      "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       rowValues(row, type));
        }
    } else if (action == u"rule_delete") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("delete"));
        // The stored type and number are used for the test below, not what the request says, so a
        // wrong `type` cannot get round the check for statements in use.
        const auto old = db.query(QStringLiteral("SELECT tip, rbr FROM rob_kont_def WHERE id = ? AND substr(sifra, 1, ?) = ?"),
                                  {id, warehouse.size(), warehouse});
        if (old.isEmpty())
            throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        // Only statements have rows that depend on them by number, so "D", "F" and "G" rows are
        // deleted without this search.
        if (old[0][0] == u"K") {
            // A statement that posting lines still refer to stays: they would post to no account.
            for (const QStringList& g : db.query(QStringLiteral("SELECT tel, porez, sifra, rbr FROM rob_kont_def WHERE tip = 'G' AND "
                                                                "substr(sifra, 1, ?) = ?"),
                                                 {warehouse.size(), warehouse})) {
                // A posting line keeps the number of its statement in `porez`. With statement 3, a
                // line with `tel` "1" and `porez` 3 blocks the delete; a line with `tel` "P" and
                // `porez` 3 does not.
                if (usesStatement(g[0]) && g[1].toInt() == old[0][1].toInt())
                    throw HttpError(409, QStringLiteral("Stav %1 koriste stavovi kontiranja (%2, stav %3) i ne može se obrisati.")
                                             .arg(old[0][1], g[2].trimmed(), g[3]));
            }
        }
        // The id alone is enough here, as the query above has found it in this warehouse within
        // the same transaction.
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE id = ?"), {id});
    } else if (action == u"paste_schema") {
        // A copied document schema goes over a document of this warehouse, its keys re-made for it.
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
        // `document` is the part of the key after the warehouse, while `source_key` is a full key
        // prefix that includes the source warehouse.
        const QString code = ctx.bodyString(QStringLiteral("document"));
        const QString sourceKey = ctx.bodyString(QStringLiteral("source_key"));
        // An empty code would make the key equal to the warehouse, and the delete below would take
        // its whole set of "D", "F" and "G" rows. An empty source key would leave the prefix test
        // of the rows with nothing to compare.
        if (code.trimmed().isEmpty() || code.contains(u'%') || code.contains(u'_') || sourceKey.isEmpty())
            throw HttpError(400, QStringLiteral("Neispravna šifra dokumenta."));
        const QString key = warehouse + code;
        // The old document goes before the new rows come, so the result is a replacement and not a
        // mix. Statements ("K") belong to the warehouse and stay.
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip IN ('D', 'F', 'G') AND substr(sifra, 1, ?) = ?"), {key.size(), key});
        // One bad row refuses the whole schema: the exception passes the commit, so the delete
        // above is not kept either.
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("rows"))) {
            QJsonObject row = v.toObject();
            const QString rowType = row.value(QStringLiteral("tip")).toString();
            // With source key "M2B", warehouse "M1" and document "A", the row "M2B05" loses its
            // first three characters and becomes "M1A05".
            const QString source = row.value(QStringLiteral("sifra")).toString();
            if ((rowType != u"D" && rowType != u"F" && rowType != u"G") || !source.startsWith(sourceKey))
                throw HttpError(400, QStringLiteral("Šema sadrži red koji nije definicija kopiranog dokumenta."));
            // The copied document's warehouse and kind give way to this one's; the position
            // number that follows in a posting line's key stays.
            row.insert(QStringLiteral("sifra"), key + source.mid(sourceKey.size()));
            // The new key begins with the warehouse by construction, so what this call really
            // tests is the side of the "G" rows.
            checkRow(row, rowType, warehouse);
            db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                      "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       rowValues(row, rowType));
        }
    } else {
        // Thrown ahead of the revision change, so an unknown action leaves no trace.
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    }
    // Shared by the three actions; a new branch that changes rows must also reach this line, or
    // other clients would go on writing over a state they have not seen.
    bumpRevision(db, warehouse);
    tx.commit();
    // Read after the commit, so the reply carries the new revision and the client can send its
    // next change without another GET.
    return Reply::ok(read(ctx, db, warehouse));
}


// ---- relation files: a warehouse's positions, lines and statements saved under a name and loaded
// back. A name is a key of the table, never a path: anything but 1 to 8 plain characters and the
// kind is refused.

void prepareFiles(sql::Database& db)
{
    prepareTables(db);
    // The kind is not part of the primary key. Within one scope and owner a name exists once, and
    // saving it again replaces the row.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_kont_files(scope TEXT NOT NULL, owner TEXT NOT NULL, "
                              "name TEXT NOT NULL, kind TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', "
                              "content TEXT NOT NULL, sha256 TEXT NOT NULL, modified TEXT NOT NULL, "
                              "PRIMARY KEY(scope, owner, name))"));
}

QString fileName(RequestContext& ctx)
{
    // The pattern accepts either letter case, and the name is turned to upper case on return, so
    // "abc.rel" and "ABC.REL" are the same file.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,8}\\.(REL|POR)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString name = ctx.bodyString(QStringLiteral("name"));
    if (!plain.match(name).hasMatch())
        throw HttpError(400, QStringLiteral("Naziv: 1–8 slova/cifara, _ ili -."));
    return name.toUpper();
}

QString fileScope(RequestContext& ctx)
{
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    if (scope != u"global" && scope != u"user")
        throw HttpError(400, QStringLiteral("Nepoznat izvor fajla: ") + scope);
    return scope;
}

// Global files belong to the firm, the user's own to him.
QString fileOwner(const RequestContext& ctx, const QString& scope)
{
    // User id and operator id together form the owner, so two operators under one user have
    // separate files even with equal names.
    return scope == u"global" ? QString() : ctx.userId + u'/' + ctx.operId;
}

// Required for listing too: a request with no `kind` is refused, and "rel" is accepted as "REL".
QString fileKind(RequestContext& ctx)
{
    const QString kind = ctx.bodyString(QStringLiteral("kind")).toUpper();
    if (kind != u"REL")
        throw HttpError(400, QStringLiteral("Nepodržana vrsta fajla definicija: ") + kind);
    return kind;
}

// Clients get this digest from `list` or `preview` and send it back as `expected`, which shows
// whether the file they saw is still the stored one.
QString fingerprint(const QString& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// POST {action: list | save | preview | load, kind, sifra, scope, name, ...}
Reply relationFiles(RequestContext& ctx)
{
    const QString action = ctx.bodyString(QStringLiteral("action"));
    // Listing and previewing leave files and definitions as they are, so they stay open to a
    // read-only session. An unknown action counts as a write here and is refused later.
    if (action != u"list" && action != u"preview")
        ctx.requireWritable();
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = goodsDb(ctx);
    prepareFiles(db);
    const QString kind = fileKind(ctx);
    // Handled first because it needs neither scope, name nor warehouse, which the steps after it
    // demand.
    if (action == u"list") {
        QJsonArray files;
        // Returns the global files and the operator's own; files of other owners match neither
        // condition.
        for (const QStringList& r : db.query(QStringLiteral("SELECT scope, name, description, kind, modified, sha256 FROM rob_kont_files "
                                                            "WHERE kind = ? AND (owner = '' OR owner = ?) ORDER BY scope, name"),
                                             {kind, fileOwner(ctx, QStringLiteral("user"))}))
            files.append(QJsonObject{{"scope", r[0]}, {"name", r[1]}, {"description", r[2]}, {"type", r[3]},
                                     {"modified", r[4]}, {"sha256", r[5]}});
        // `can_global_save` repeats the condition that `save` checks, so the client can hide what
        // would end in 403.
        return Reply::ok({{"files", files}, {"can_global_save", ctx.isMainOperator()}});
    }
    const QString scope = fileScope(ctx);
    const QString name = fileName(ctx);
    const QString owner = fileOwner(ctx, scope);
    // The file's digest and the warehouse's revision are compared in the same transaction as the
    // write that depends on them.
    sql::Transaction tx(db);
    const QString warehouse = warehouseOf(ctx, db);
    const auto stored = db.query(QStringLiteral("SELECT description, content, sha256 FROM rob_kont_files WHERE scope = ? AND owner = ? "
                                                "AND name = ?"),
                                 {scope, owner, name});
    if (action == u"save") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        if (scope == u"global" && !ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Globalne definicije snima samo glavni operater."));
        const QString description = ctx.bodyString(QStringLiteral("description"));
        if (description.size() > 40)
            throw HttpError(400, QStringLiteral("Opis može imati najviše 40 znakova."));
        const QString expected = ctx.bodyString(QStringLiteral("expected"));
        // An empty `expected` means the client believes the name is free. If the file exists by
        // now, its digest differs from the empty text and the save is refused instead of replacing
        // it.
        if ((stored.isEmpty() ? QString() : stored[0][2]) != expected)
            throw HttpError(409, QStringLiteral("Fajl je u međuvremenu promenjen. Osvežite spisak i ponovite snimanje."));
        // Keys are kept without the warehouse, so that a file loads into any warehouse.
        QJsonArray rows;
        for (const QJsonValue& r : rowsOf(db, warehouse)) {
            QJsonObject row = r.toObject();
            // Document definitions are left out of the file, and a load does not touch them
            // either.
            if (row.value(QStringLiteral("tip")).toString() == u"D")
                continue;
            // With warehouse "M1" the key "M1A05" is kept as "A05", and a statement's key "M1"
            // becomes empty. Loading puts the code of the target warehouse in front again.
            row.insert(QStringLiteral("sifra"), row.value(QStringLiteral("sifra")).toString().mid(warehouse.size()));
            // Row ids belong to the table they came from; a load inserts the rows anew and they
            // get new ones.
            row.remove(QStringLiteral("auto"));
            rows.append(row);
        }
        const QString content = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_files(scope, owner, name, kind, description, content, sha256, modified) "
                                  "VALUES(?,?,?,?,?,?,?,?)"),
                   {scope, owner, name, kind, description, content, fingerprint(content), robStamp()});
        // Saving only reads the definitions, so the revision does not change and other clients'
        // edits stay valid.
        tx.commit();
        return Reply::ok();
    }
    if (stored.isEmpty())
        throw HttpError(404, QStringLiteral("Fajl ") + name + QStringLiteral(" ne postoji."));
    // Gives the client the two values `load` wants back, the file's digest and the warehouse's
    // revision. It returns without a commit because nothing was written.
    if (action == u"preview")
        return Reply::ok({{"description", stored[0][0]}, {"sha256", stored[0][2]}, {"revision", revisionOf(db, warehouse)}});
    if (action != u"load")
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
    // Both sides must be as previewed: the digest covers the file, the revision covers the rows
    // about to be replaced. A missing revision counts as -1 and is refused.
    if (ctx.bodyString(QStringLiteral("expected")) != stored[0][2]
        || ctx.body().value(QStringLiteral("revision")).toInteger(-1) != revisionOf(db, warehouse))
        throw HttpError(409, QStringLiteral("Fajl ili definicije magacina su u međuvremenu promenjeni. Ponovite učitavanje."));
    // The load replaces positions, lines and statements as a whole and adds nothing to the old
    // ones; the "D" rows remain.
    db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip IN ('F', 'G', 'K') AND substr(sifra, 1, ?) = ?"),
               {warehouse.size(), warehouse});
    for (const QJsonValue& v : QJsonDocument::fromJson(stored[0][1].toUtf8()).array()) {
        QJsonObject row = v.toObject();
        const QString type = row.value(QStringLiteral("tip")).toString();
        if (type != u"F" && type != u"G" && type != u"K")
            continue;
        // Reverses the cut made on saving: "A05" loaded into "M2" becomes "M2A05", and the empty
        // key of a statement becomes "M2", just what `checkRow` wants for "K".
        row.insert(QStringLiteral("sifra"), warehouse + row.value(QStringLiteral("sifra")).toString());
        checkRow(row, type, warehouse);
        db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                  "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                   rowValues(row, type));
    }
    // Makes revisions read before the load stale, so an edit based on the replaced rows is
    // refused.
    bumpRevision(db, warehouse);
    tx.commit();
    // The reply has no rows and no revision; the client has to read the definitions again before
    // its next change.
    return Reply::ok();
}

} // namespace

ZUV_SERVER_ROUTES(rob_kontiranje_definitions)
{
    routes.get(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, definitions);
    routes.post(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, changeDefinitions);
    // A POST for reading actions too, as `action` in the body chooses what is done.
    routes.post(QStringLiteral("/sifarnici/warehouse-relations"), Access::Firm, relationFiles);
}

// The firm's price lists: definitions in s_cen (kind, validity date, the names of ten prices and
// the relation formulas of prices 2 to 4) and their prices in cenovnik, one row per article (and
// price date for kind "2", business partner for kind "3"). Prices travel as exact decimal text.
// Price 1 of the standard list (kind "1") is the article's own price, s_roba.cena.
// Every write names the revision it was read at; a stale one is refused with a detail.

#include "appserver/http/endpoint_support.h"
#include "platform/zuv_json_number.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sifarnik_schema.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

// Serves three POST routes that read and change a firm's price lists and the article prices in
// them. A read returns the definitions, the caller's rights and, when a list code is sent, that
// list's price rows. A write looks the list up again by its code, compares the sent revisions with
// the stored ones, and commits in one transaction; a refusal throws HttpError before the commit is
// reached. The list's kind decides which table and key parts a price uses, and its named prices
// decide which columns are shown and accepted. The suffix order here, with "0" last as the tenth
// price, also fixes the column order of the queries.
const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

// The order is a contract: code, name, kind and date at 0 to 3, the ten price names at 4 to 13,
// the three formulas at 14 to 16. definitionOf reads the columns by this index, and
// definitionWrite skips the first four with mid(4), so a new field must not be put between them.
QStringList definitionFields()
{
    QStringList f{QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), QStringLiteral("VRSTA"), QStringLiteral("DATUM")};
    for (const char* s : kSuffixes)
        f << QStringLiteral("NAZ_CEN") + QLatin1String(s);
    for (const char* s : {"2", "3", "4"})
        f << QStringLiteral("REL_CEN") + QLatin1String(s);
    return f;
}

QString selectDefinitions()
{
    QStringList cols;
    // The code alone is selected untrimmed, so that a deletion can record the key exactly as it is
    // stored. Callers that compare or send it on trim it themselves.
    for (const QString& f : definitionFields())
        cols << (f == u"SIFRA" ? QStringLiteral("sifra") : QStringLiteral("trim(") + f.toLower() + u')');
    return QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(", _rev FROM s_cen");
}

// Expects a row of selectDefinitions: the fields in definitionFields order, then _rev at index 17.
// The revision goes out as text, and the write methods turn it back with toLongLong before they
// compare it.
QJsonObject definitionOf(const QStringList& r)
{
    QJsonObject d;
    const QStringList fields = definitionFields();
    for (int i = 0; i < fields.size(); ++i)
        d.insert(fields[i], r[i]);
    d.insert(QStringLiteral("_revision"), r[fields.size()]);
    return d;
}

QJsonArray definitions(sql::Database& db)
{
    QJsonArray out;
    for (const QStringList& r : db.query(selectDefinitions() + QStringLiteral(" ORDER BY trim(sifra)")))
        out.append(definitionOf(r));
    return out;
}

std::optional<QJsonObject> definitionByCode(sql::Database& db, const QString& code)
{
    // Both sides are trimmed, so a code stored with padding is still found.
    const auto rows = db.query(selectDefinitions() + QStringLiteral(" WHERE trim(sifra) = ?"), {code.trimmed()});
    if (rows.isEmpty())
        return std::nullopt;
    return definitionOf(rows[0]);
}

// Gives the suffixes of the prices that have a name, which are the list's real columns. With names
// only in NAZ_CEN1 and NAZ_CEN0 the result is "1", "0". A name of spaces alone counts as no name.
// priceRows hides the other prices and priceWrite refuses them.
QStringList columnsInUse(const QJsonObject& def)
{
    QStringList out;
    for (const char* s : kSuffixes) {
        if (!def.value(QStringLiteral("NAZ_CEN") + QLatin1String(s)).toString().trimmed().isEmpty())
            out << QString::fromLatin1(s);
    }
    return out;
}

// add, edit and delete on a price list or its prices: the code-list rights of the firm, written
// only where the firm is open for changes and the caller works with goods. Prices also need the
// rights on the articles, whose own price the standard list holds.
const QString kPriceRight = QStringLiteral("s_roba");

// Tells the client which actions it may offer, by running the same two checks as requireRight for
// each one and reading an HttpError as "no". Keep the two methods in step, or the client will
// offer actions that the write then refuses.
QJsonObject writeRights(RequestContext& ctx, const QString& rightKey = {})
{
    QJsonObject out;
    for (const char* action : {"add", "edit", "delete"}) {
        bool allowed = true;
        try {
            ctx.requireWritable(QStringLiteral("R"));
            ctx.requireCodeListWrite(rightKey, QLatin1String(action));
        } catch (const HttpError&) {
            allowed = false;
        }
        out.insert(QLatin1String(action), allowed);
    }
    return out;
}

void requireRight(RequestContext& ctx, const char* action, const QString& rightKey = {})
{
    ctx.requireWritable(QStringLiteral("R"));
    ctx.requireCodeListWrite(rightKey, QLatin1String(action));
}

// Each route calls this first, so a caller without goods rights can't read the lists either.
void requireGoods(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'R'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
}

// A revision sent back: null or missing reads as "none yet" (0).
qint64 sentRevision(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return 0;
    // A JSON number has to come through zuvJsonInteger as a whole number; one that doesn't is
    // refused with 400.
    if (v.isDouble()) {
        if (const std::optional<qint64> n = zuvJsonInteger(v))
            return *n;
        throw HttpError(400, QStringLiteral("Neispravna revizija."));
    }
    // Here the value should be text, as the reads send it. An empty string, or a JSON value that
    // is neither number nor text, fails the conversion and gives 400; only null or a missing value
    // stands for 0.
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw HttpError(400, QStringLiteral("Neispravna revizija."));
    return n;
}

// Tests for equality, not for older or newer: a write passes only with the exact revision stored
// now. A row that doesn't exist counts as 0, so a null or 0 sent for it passes. The text in what
// opens the Serbian sentence and must already be in the right case, such as "Cenu".
void requireRevision(qint64 have, const QJsonValue& sent, const QString& what)
{
    if (sentRevision(sent) != have)
        throw HttpError(409, what + QStringLiteral(" je u međuvremenu izmenio drugi korisnik. Osvežite prikaz i ponovite izmenu."));
}

// Dates are kept and compared as text, so the fixed ten characters matter: they make text order
// equal date order, with "2026-04-15" before "2026-12-01". The parse then refuses days that don't
// exist, such as 2026-02-30.
bool validDate(const QString& text)
{
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// A price as the workstation sends it: decimal text (or a number), at most two decimals.
QString priceText(const QJsonValue& v, const QString& key)
{
    // A number's shortest digits, so that one with more than two decimals is refused, not rounded.
    const QString text = zuv::sifarnik::jsonText(v).trimmed();
    // An empty value is allowed and means "no price": it is stored empty, and priceRows then
    // leaves the price out of the row.
    if (text.isEmpty())
        return {};
    try {
        // Rounding to two places must not change the number. 12.345 changes and is refused, while
        // 0.1 stays equal and is returned as "0.10". Text that doesn't parse, such as "12,5", ends
        // in the catch below.
        const ZuvNumber n = ZuvNumber::parse(text);
        if (n.round(2).compareTo(n) != 0)
            throw HttpError(400, key + QStringLiteral(": najviše dve decimale."));
        return n.fixed(2);
    } catch (const ZuvNumberError&) {
        throw HttpError(400, key + QStringLiteral(": neispravan broj ") + text + u'.');
    }
}

// What identifies one row of cenovnik. List and article are filled for every kind, the partner
// only for kind "3" and the date only for kind "2"; the parts not used stay empty, and the lookup
// and the insert still take all four.
struct PriceKey
{
    QString list;
    QString article;
    QString partner;
    QString date;
};

// Builds the key from the stored definition and the request. The list code and kind come from the
// definition, the article and date from the key object, and the partner from the body beside it.
// Whether the article exists is checked later, by priceWrite.
PriceKey keyOf(RequestContext& ctx, const QJsonObject& def)
{
    const QJsonObject key = ctx.bodyObject(QStringLiteral("key"));
    const QString kind = def.value(QStringLiteral("VRSTA")).toString();
    PriceKey k{def.value(QStringLiteral("SIFRA")).toString().trimmed(),
               zuv::sifarnik::jsonText(key.value(QStringLiteral("SIFRA"))).trimmed(), {}, {}};
    if (k.article.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite šifru robe."));
    if (kind == u"2") {
        k.date = zuv::sifarnik::jsonText(key.value(QStringLiteral("DATUM"))).trimmed();
        if (!validDate(k.date))
            throw HttpError(400, QStringLiteral("Datum cene mora biti u obliku GGGG-MM-DD."));
    }
    if (kind == u"3") {
        k.partner = zuv::sifarnik::jsonText(ctx.body().value(QStringLiteral("partner"))).trimmed();
        if (k.partner.isEmpty())
            throw HttpError(400, QStringLiteral("Izaberite poslovnog partnera."));
        if (ctx.firmDb().query(QStringLiteral("SELECT 1 FROM s_pp WHERE trim(sifra) = ?"), {k.partner}).isEmpty())
            throw HttpError(400, QStringLiteral("Poslovni partner ") + k.partner + QStringLiteral(" ne postoji."));
    }
    return k;
}

// The row of a price key: its number and revision, or none.
std::optional<std::pair<QString, qint64>> priceRow(sql::Database& db, const PriceKey& k)
{
    // The number in auto is returned because priceWrite updates and deletes by it, not by the four
    // key parts again.
    const auto rows = db.query(QStringLiteral("SELECT auto, _rev FROM cenovnik WHERE trim(sifcen) = ? AND trim(sifra) = ? "
                                              "AND trim(sifpp) = ? AND trim(datum) = ?"),
                               {k.list, k.article, k.partner, k.date});
    if (rows.isEmpty())
        return std::nullopt;
    return std::make_pair(rows[0][0], rows[0][1].toLongLong());
}

// Lists the columns as cena1 to cena9 and then cena0. priceRows depends on that order when it
// reads price i from index 6 + i.
QString priceColumns(const QString& alias)
{
    QStringList c;
    for (const char* s : kSuffixes)
        c << alias + QStringLiteral(".cena") + QLatin1String(s);
    return c.join(u',');
}

QJsonArray priceRows(sql::Database& db, const QJsonObject& def, const QString& partner, const QString& search, const QString& date)
{
    const QString kind = def.value(QStringLiteral("VRSTA")).toString();
    const QString code = def.value(QStringLiteral("SIFRA")).toString().trimmed();
    const QStringList used = columnsInUse(def);
    QJsonArray out;
    // Without a partner there is no single set of prices to show, so a kind "3" list gives no rows
    // and no error.
    if (kind == u"3" && partner.trimmed().isEmpty())
        return out;
    // An empty search becomes "%%", which matches every text and so filters nothing out.
    const QString like = u'%' + search.trimmed().toLower() + u'%';
    QString sql;
    QVariantList args;
    // A dated list starts from cenovnik, one row for each article and date, and articles without a
    // dated price don't appear. The left join keeps a price whose article is no longer in s_roba,
    // with an empty name. The date is bound twice: an empty one switches the filter off, otherwise
    // later dates are left out.
    if (kind == u"2") {
        sql = QStringLiteral("SELECT trim(c.sifra), coalesce(r.naziv, ''), c.opis, c.datum, c._rev, r.cena, %1 FROM cenovnik c "
                             "LEFT JOIN s_roba r ON trim(r.sifra) = trim(c.sifra) WHERE trim(c.sifcen) = ? "
                             "AND (? = '' OR c.datum <= ?) AND (lower(c.sifra) LIKE ? OR lower(coalesce(r.naziv, '')) LIKE ? "
                             "OR lower(c.opis) LIKE ?) ORDER BY trim(c.sifra), c.datum")
                  .arg(priceColumns(QStringLiteral("c")));
        args = {code, date, date, like, like, like};
    } else {
        // The other kinds start from s_roba, so an article without a price is listed too, ready to
        // be priced. Its revision reads as 0, which is what priceWrite expects back for a row not
        // yet stored. The constant '' fills the place of the date so that both queries have the
        // same column positions.
        sql = QStringLiteral("SELECT trim(r.sifra), r.naziv, coalesce(c.opis, ''), '', coalesce(c._rev, 0), r.cena, %1 FROM s_roba r "
                             "LEFT JOIN cenovnik c ON trim(c.sifcen) = ? AND trim(c.sifra) = trim(r.sifra) AND trim(c.sifpp) = ? "
                             "AND c.datum = '' WHERE (lower(r.sifra) LIKE ? OR lower(r.naziv) LIKE ? OR lower(coalesce(c.opis, '')) LIKE ?) "
                             "ORDER BY CAST(r.auto AS INTEGER)")
                  .arg(priceColumns(QStringLiteral("c")));
        args = {code, kind == u"3" ? partner.trimmed() : QString(), like, like, like};
    }
    for (const QStringList& r : db.query(sql, args)) {
        QJsonObject row{{"SIFRA", r[0]}, {"NAZIV", r[1].trimmed()}, {"_revision", r[4]}};
        if (kind != u"1")
            row.insert(QStringLiteral("OPIS"), r[2].trimmed());
        if (kind == u"2")
            row.insert(QStringLiteral("DATUM"), r[3]);
        for (int i = 0; i < 10; ++i) {
            const QString suffix = QString::fromLatin1(kSuffixes[i]);
            if (!used.contains(suffix))
                continue;
            // Index 5 is s_roba.cena, used for price 1 of the standard list; the rest start at
            // index 6, so suffix "0" (i = 9) is read from index 15. An empty price is left out of
            // the row, so the client sees a missing key, not an empty text.
            const QString value = (kind == u"1" && i == 0) ? r[5].trimmed() : r[6 + i].trimmed();
            if (!value.isEmpty())
                row.insert(QStringLiteral("CENA") + suffix, value);
        }
        out.append(row);
    }
    return out;
}

// Leaves a trace of a row that is gone: its table, its key as JSON and the revision of the
// deletion. Deleting list P records table s_cen with the key {"sifra":"P"}. Call it before the
// commit, so that the deletion and its record are stored together.
void recordDeletion(sql::Database& db, const QString& table, const QString& field, const QString& value, qint64 rev)
{
    db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
               {table, rev, QString::fromUtf8(QJsonDocument(QJsonObject{{field, value}}).toJson(QJsonDocument::Compact))});
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Deletes a definition when the action is "delete", otherwise creates or edits one. The
// transaction opens before the lookup, so the existence check, the revision check and the write
// belong together.
QJsonObject definitionWrite(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    const QJsonObject& b = ctx.body();
    const QString code = zuv::sifarnik::jsonText(b.value(QStringLiteral("code"))).trimmed();
    const QString action = ctx.bodyString(QStringLiteral("action"));
    sql::Transaction tx(db);
    const auto existing = definitionByCode(db, code);
    if (action == u"delete") {
        requireRight(ctx, "delete");
        // The delete right alone isn't enough for a whole list; the caller must also be the main
        // operator. The read reports this apart from the permissions, as "supervisor".
        if (!ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Cenovnik briše samo glavni operater."));
        if (!ctx.bodyBool(QStringLiteral("confirmed")))
            throw HttpError(400, QStringLiteral("Brisanje cenovnika nije potvrđeno."));
        if (!existing)
            throw HttpError(404, QStringLiteral("Cenovnik ") + code + QStringLiteral(" ne postoji."));
        requireRevision(existing->value(QStringLiteral("_revision")).toString().toLongLong(), b.value(QStringLiteral("revision")),
                        QStringLiteral("Cenovnik"));
        const qint64 rev = ServerState::nextRevision(db);
        // Only the definition goes. The rows in cenovnik keep their list code, so a list created
        // later under the same code can show those prices again.
        db.execute(QStringLiteral("DELETE FROM s_cen WHERE trim(sifra) = ?"), {code});
        recordDeletion(db, QStringLiteral("s_cen"), QStringLiteral("sifra"), existing->value(QStringLiteral("SIFRA")).toString(), rev);
        tx.commit();
        return {{"message", QStringLiteral("Cenovnik je obrisan. Cene robe ostaju sačuvane.")}};
    }
    // Only a null or missing revision means a new list. A sent 0 is an edit, which matters for
    // definitions whose stored revision is still 0.
    const bool creating = b.value(QStringLiteral("revision")).isNull() || b.value(QStringLiteral("revision")).isUndefined();
    requireRight(ctx, creating ? "add" : "edit");
    const QJsonObject data = ctx.bodyObject(QStringLiteral("data"));
    auto field = [&](const QString& key) { return zuv::sifarnik::jsonText(data.value(key)).trimmed(); };
    QString kind = field(QStringLiteral("VRSTA"));
    if (creating) {
        if (code.size() != 1)
            throw HttpError(400, QStringLiteral("Oznaka cenovnika je jedan znak."));
        if (existing)
            throw HttpError(409, QStringLiteral("Cenovnik ") + code + QStringLiteral(" već postoji."));
        // The length test is needed beside contains, which looks for a substring and would also
        // accept "12" or an empty kind.
        if (kind.size() != 1 || !QStringLiteral("1234").contains(kind))
            throw HttpError(400, QStringLiteral("Vrsta cenovnika je 1, 2, 3 ili 4."));
    } else {
        if (!existing)
            throw HttpError(404, QStringLiteral("Cenovnik ") + code + QStringLiteral(" ne postoji."));
        requireRevision(existing->value(QStringLiteral("_revision")).toString().toLongLong(), b.value(QStringLiteral("revision")),
                        QStringLiteral("Cenovnik"));
        // A definition from before the kinds came gets its kind once; after that it stays.
        const QString had = existing->value(QStringLiteral("VRSTA")).toString();
        // An edit may leave the kind out; the stored one is then used. Sending a different one is
        // an error, because the kind decides how the list's prices are keyed.
        if (!had.isEmpty() && !kind.isEmpty() && kind != had)
            throw HttpError(400, QStringLiteral("Vrsta postojećeg cenovnika se ne menja."));
        if (!had.isEmpty())
            kind = had;
        else if (kind.size() != 1 || !QStringLiteral("1234").contains(kind))
            throw HttpError(400, QStringLiteral("Vrsta cenovnika je 1, 2, 3 ili 4."));
    }
    // There can be one standard list, since its first price is the article's own. The list's own
    // code is left out of the search, so editing the standard list doesn't collide with itself.
    if (kind == u"1"
        && !db.query(QStringLiteral("SELECT 1 FROM s_cen WHERE trim(vrsta) = '1' AND trim(sifra) <> ?"), {code}).isEmpty())
        throw HttpError(409, QStringLiteral("Standardni cenovnik (vrsta 1) već postoji."));
    const QString name = field(QStringLiteral("NAZIV"));
    if (name.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite naziv cenovnika."));
    if (name.size() > 40)
        throw HttpError(400, QStringLiteral("Naziv cenovnika ima najviše 40 znakova."));
    const QString date = field(QStringLiteral("DATUM"));
    if (!date.isEmpty() && !validDate(date))
        throw HttpError(400, QStringLiteral("Datum cenovnika mora biti u obliku GGGG-MM-DD."));
    QStringList cols{QStringLiteral("sifra"), QStringLiteral("naziv"), QStringLiteral("vrsta"), QStringLiteral("datum")};
    QVariantList values{code, name, kind, date};
    // The data is taken as the whole definition: a field that isn't sent is stored empty, also on
    // an edit. Leaving out NAZ_CEN2 therefore removes price 2 from the list's columns, though its
    // values stay in cenovnik.
    for (const QString& f : definitionFields().mid(4)) {
        const QString v = field(f);
        const int limit = f.startsWith(u"NAZ_") ? 10 : 40;
        if (v.size() > limit)
            throw HttpError(400, f + QStringLiteral(" ima najviše %1 znakova.").arg(limit));
        cols << f.toLower();
        values << v;
    }
    // Positions 4 to 13 of the values are the ten price names. A formula without any named price
    // isn't enough, because the list would have no column to show.
    if (!std::any_of(values.begin() + 4, values.begin() + 14, [](const QVariant& v) { return !v.toString().isEmpty(); }))
        throw HttpError(400, QStringLiteral("Cenovnik mora imati bar jednu cenu sa nazivom."));
    const qint64 rev = ServerState::nextRevision(db);
    cols << QStringLiteral("dt_last") << QStringLiteral("_rev");
    values << now() << rev;
    if (creating) {
        db.execute(QStringLiteral("INSERT INTO s_cen(%1) VALUES(%2)").arg(cols.join(u','), QStringList(cols.size(), QStringLiteral("?")).join(u',')),
                   values);
    } else {
        // The code is the key and isn't updated: it is dropped from the front of both lists, so
        // columns and values still pair up, and then added at the end for the WHERE.
        QStringList set;
        for (const QString& c : cols.mid(1))
            set << c + QStringLiteral(" = ?");
        values.removeFirst();
        values << code;
        db.execute(QStringLiteral("UPDATE s_cen SET %1 WHERE trim(sifra) = ?").arg(set.join(u',')), values);
    }
    tx.commit();
    // Read again after the commit, so that the reply carries the new revision needed for the next
    // edit.
    return {{"definicija", *definitionByCode(db, code)}};
}

// Adds, changes or removes the prices of one key. Unlike a definition save, it changes only the
// prices that are sent and leaves the others as they were.
QJsonObject priceWrite(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    const QJsonObject& b = ctx.body();
    const QString action = ctx.bodyString(QStringLiteral("action"));
    const bool removing = action == u"delete";
    const bool adding = !removing && ctx.bodyBool(QStringLiteral("new"));
    requireRight(ctx, removing ? "delete" : adding ? "add" : "edit", kPriceRight);
    const QString code = zuv::sifarnik::jsonText(b.value(QStringLiteral("code"))).trimmed();
    sql::Transaction tx(db);
    const auto def = definitionByCode(db, code);
    if (!def)
        throw HttpError(404, QStringLiteral("Cenovnik ") + code + QStringLiteral(" ne postoji."));
    // The definition says which columns exist and what kind of key is used, so a client working
    // from an older one is refused before its key or prices are read. This holds for adding and
    // removing too.
    requireRevision(def->value(QStringLiteral("_revision")).toString().toLongLong(), b.value(QStringLiteral("definition_revision")),
                    QStringLiteral("Cenovnik"));
    const QString kind = def->value(QStringLiteral("VRSTA")).toString();
    const PriceKey k = keyOf(ctx, *def);
    if (db.query(QStringLiteral("SELECT 1 FROM s_roba WHERE trim(sifra) = ?"), {k.article}).isEmpty())
        throw HttpError(400, QStringLiteral("Artikal ") + k.article + QStringLiteral(" ne postoji."));
    const auto row = priceRow(db, k);
    const qint64 rowRevision = row ? row->second : 0;
    // Adding compares no row revision; it requires that the key has no row yet. A change without
    // the "new" flag is also accepted for a key without a row, if the revision sent reads as 0.
    if (adding && row)
        throw HttpError(409, QStringLiteral("Cena artikla ") + k.article + QStringLiteral(" već postoji u ovom cenovniku."));
    if (!adding)
        requireRevision(rowRevision, b.value(QStringLiteral("revision")), QStringLiteral("Cenu"));
    // One number marks everything this write touches: the article, the price row or the record of
    // its deletion.
    const qint64 rev = ServerState::nextRevision(db);
    if (removing) {
        if (!ctx.bodyBool(QStringLiteral("confirmed")))
            throw HttpError(400, QStringLiteral("Brisanje cene nije potvrđeno."));
        // A missing row is no error for the standard list, as the article can have its own price
        // without any row in cenovnik. For the other kinds there is then nothing to remove, and
        // the answer is 404.
        if (row) {
            db.execute(QStringLiteral("DELETE FROM cenovnik WHERE auto = ?"), {row->first});
            recordDeletion(db, QStringLiteral("cenovnik"), QStringLiteral("auto"), row->first, rev);
        }
        // The standard list's first price is the article's own: removing it clears it there too.
        if (kind == u"1")
            db.execute(QStringLiteral("UPDATE s_roba SET cena = '', dt_last = ?, _rev = ? WHERE trim(sifra) = ?"), {now(), rev, k.article});
        else if (!row)
            throw HttpError(404, QStringLiteral("Cena artikla ") + k.article + QStringLiteral(" ne postoji u ovom cenovniku."));
        tx.commit();
        return {{"message", QStringLiteral("Cena je obrisana.")}};
    }
    const QJsonObject data = ctx.bodyObject(QStringLiteral("data"));
    const QStringList used = columnsInUse(*def);
    QStringList cols;
    QVariantList values;
    QString articlePrice;
    bool articlePriceSent = false;
    // An accepted key becomes a column name in the SQL text, so only "CENA" plus a suffix in use
    // gets through, and "OPIS" outside the standard list. Everything else ends in a 400 that names
    // the field.
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString key = it.key();
        if (key == u"OPIS" && kind != u"1") {
            const QString opis = zuv::sifarnik::jsonText(it.value()).trimmed();
            if (opis.size() > 60)
                throw HttpError(400, QStringLiteral("Opis ima najviše 60 znakova."));
            cols << QStringLiteral("opis");
            values << opis;
        } else if (key.size() == 5 && key.startsWith(u"CENA") && used.contains(key.right(1))) {
            const QString price = priceText(it.value(), key);
            // The standard list's first price belongs to s_roba, so it is set aside here and not
            // added to the cenovnik columns.
            if (kind == u"1" && key == u"CENA1") {
                articlePrice = price;
                articlePriceSent = true;
                continue;
            }
            cols << key.toLower();
            values << price;
        } else {
            throw HttpError(400, QStringLiteral("Polje ") + key + QStringLiteral(" nije cena ovog cenovnika."));
        }
    }
    // Done after the loop, once every sent field has passed its checks.
    if (articlePriceSent)
        db.execute(QStringLiteral("UPDATE s_roba SET cena = ?, dt_last = ?, _rev = ? WHERE trim(sifra) = ?"), {articlePrice, now(), rev, k.article});
    // The row in cenovnik is written even when only the article's price was sent. That moves the
    // row's revision on, so another client holding the old one is refused.
    cols << QStringLiteral("dt_last") << QStringLiteral("_rev");
    values << now() << rev;
    if (row) {
        QStringList set;
        for (const QString& c : cols)
            set << c + QStringLiteral(" = ?");
        values << row->first;
        db.execute(QStringLiteral("UPDATE cenovnik SET %1 WHERE auto = ?").arg(set.join(u',')), values);
    } else {
        // The next number is the largest so far plus one, or 1 for an empty table. The cast
        // compares numbers: as text, "9" would come after "10".
        const qint64 number = db.scalar(QStringLiteral("SELECT coalesce(max(CAST(auto AS INTEGER)), 0) + 1 FROM cenovnik")).toLongLong();
        cols << QStringLiteral("auto") << QStringLiteral("sifcen") << QStringLiteral("sifra") << QStringLiteral("sifpp") << QStringLiteral("datum");
        values << QString::number(number) << k.list << k.article << k.partner << k.date;
        db.execute(QStringLiteral("INSERT INTO cenovnik(%1) VALUES(%2)").arg(cols.join(u','), QStringList(cols.size(), QStringLiteral("?")).join(u',')),
                   values);
    }
    tx.commit();
    return {{"message", QStringLiteral("Cena je sačuvana.")}};
}

} // namespace

ZUV_SERVER_ROUTES(price_list)
{
    routes.post(QStringLiteral("/cenovnik/read"), Access::Firm, [](RequestContext& ctx) {
        requireGoods(ctx);
        sql::Database& db = ctx.firmDb();
        const QJsonObject& b = ctx.body();
        const QString code = zuv::sifarnik::jsonText(b.value(QStringLiteral("code"))).trimmed();
        const QString date = zuv::sifarnik::jsonText(b.value(QStringLiteral("date"))).trimmed();
        if (!date.isEmpty() && !validDate(date))
            throw HttpError(400, QStringLiteral("Datum mora biti u obliku GGGG-MM-DD."));
        // The definitions and both sets of rights are sent with every read; the rows stay an empty
        // array unless a list is asked for.
        QJsonObject reply{{"definitions", definitions(db)}, {"permissions", writeRights(ctx)}, {"supervisor", ctx.isMainOperator()},
                          {"price_permissions", writeRights(ctx, kPriceRight)}, {"rows", QJsonArray()}};
        // What counts is that the field is present: an empty code is still looked up, and gives
        // 404 if no list has it.
        if (b.contains(QStringLiteral("code"))) {
            const auto def = definitionByCode(db, code);
            if (!def)
                throw HttpError(404, QStringLiteral("Cenovnik ") + code + QStringLiteral(" ne postoji."));
            reply.insert(QStringLiteral("rows"), priceRows(db, *def, zuv::sifarnik::jsonText(b.value(QStringLiteral("partner"))),
                                                           zuv::sifarnik::jsonText(b.value(QStringLiteral("search"))), date));
        }
        return Reply::ok(reply);
    });

    routes.post(QStringLiteral("/cenovnik/definition"), Access::Firm, [](RequestContext& ctx) {
        requireGoods(ctx);
        // With neither data nor an action the request is a plain read of the definitions and needs
        // no write right.
        if (!ctx.body().contains(QStringLiteral("data")) && !ctx.body().contains(QStringLiteral("action")))
            return Reply::ok({{"definitions", definitions(ctx.firmDb())}});
        QJsonObject reply = definitionWrite(ctx);
        // Taken after the write, so the client gets the new state and revisions without a second
        // call.
        reply.insert(QStringLiteral("definitions"), definitions(ctx.firmDb()));
        return Reply::ok(reply);
    });

    // The reply has only a message. A client that wants to change the same price again must first
    // read its new revision.
    routes.post(QStringLiteral("/cenovnik/price"), Access::Firm, [](RequestContext& ctx) {
        requireGoods(ctx);
        return Reply::ok(priceWrite(ctx));
    });
}

// The warehouse document definitions that goods posting reads: per warehouse the document
// definitions ("D"), posting positions ("F"), posting lines ("G") and warehouse account statements
// ("K"). One endpoint: a read, or a write with an `action` and the `revision` of the last read,
// which a write by someone else in between makes stale. Every write changes the revision.

#include "appserver/request_context.h"
#include "appserver/rob_kontiranje_schema.h"
#include "appserver/rob_support.h"

#include <QJsonArray>

using namespace zuv;
using namespace zuv::appserver;

namespace {

const QStringList& rowTypes()
{
    static const QStringList types = {"D", "F", "G", "K"};
    return types;
}

// Line kinds that take their account from the warehouse's own statements.
bool usesStatement(const QString& tel)
{
    const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
    return !QStringLiteral("PXTWKOMAS2").contains(kind);
}

QString warehouseOf(RequestContext& ctx, sql::Database& db)
{
    const QString typed = ctx.param(QStringLiteral("sifra"));
    const std::optional<QString> stored = storedCode(db, QStringLiteral("s_mag"), typed);
    if (!stored)
        throw HttpError(404, QStringLiteral("Magacin ") + typed.trimmed() + QStringLiteral(" ne postoji."));
    return *stored;
}

qint64 revisionOf(sql::Database& db, const QString& warehouse)
{
    return db.scalar(QStringLiteral("SELECT revision FROM rob_kont_rev WHERE sifoj = ?"), {warehouse}).toLongLong();
}

QJsonObject rowJson(const QStringList& r)
{
    return QJsonObject{{"auto", r[0].toLongLong()}, {"tip", r[1]},     {"sifra", r[2]},   {"rbr", r[3].toInt()},
                       {"naziv", r[4]},             {"adresa", r[5]},  {"fax", r[6]},     {"tel", r[7]},
                       {"posta", r[8]},             {"porez", r[9].toInt()}, {"konto_k", r[10]}, {"datum", r[11]},
                       {"datum2", r[12]}};
}

const QString kColumns = QStringLiteral("id, tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, datum2");

QJsonArray rowsOf(sql::Database& db, const QString& warehouse)
{
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM rob_kont_def WHERE substr(sifra, 1, ?) = ? ORDER BY id").arg(kColumns),
                                         {warehouse.size(), warehouse}))
        rows.append(rowJson(r));
    return rows;
}

bool right(const RequestContext& ctx, const char* action)
{
    return !ctx.access.readonly && ctx.access.rights.value(QStringLiteral("direct_zuv")).toBool()
           && ctx.access.rights.value(QStringLiteral("sif_prava")).toObject().value(QStringLiteral("s_mag")).toObject().value(
               QLatin1String(action)).toBool();
}

QJsonObject read(RequestContext& ctx, sql::Database& db, const QString& warehouse)
{
    return QJsonObject{{"revision", revisionOf(db, warehouse)},
                       {"warehouse", QJsonObject{{"sifra", warehouse}}},
                       {"rights", QJsonObject{{"edit", right(ctx, "edit")}, {"add", right(ctx, "add")}, {"delete", right(ctx, "delete")}}},
                       {"rows", rowsOf(db, warehouse)}};
}

// The checks a row must pass before it is stored; the text is the client's message.
void checkRow(const QJsonObject& row, const QString& type, const QString& warehouse)
{
    const QString sifra = row.value(QStringLiteral("sifra")).toString();
    if (type == u"K" ? sifra != warehouse : !sifra.startsWith(warehouse))
        throw HttpError(400, QStringLiteral("Red ne pripada magacinu ") + warehouse.trimmed() + u'.');
    if (type == u"G") {
        // Every line that posts takes a side; the engine knows only debit and credit.
        const QString tel = row.value(QStringLiteral("tel")).toString();
        const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
        const QChar side = row.value(QStringLiteral("fax")).toString().leftJustified(1, u' ').at(0);
        if (!QStringLiteral("PXTW").contains(kind) && side != u'D' && side != u'P')
            throw HttpError(400, QStringLiteral("Strana knjiženja mora biti D (duguje) ili P (potražuje)."));
    }
}

void bumpRevision(sql::Database& db, const QString& warehouse)
{
    db.execute(QStringLiteral("INSERT INTO rob_kont_rev(sifoj, revision) VALUES(?, 1) "
                              "ON CONFLICT(sifoj) DO UPDATE SET revision = revision + 1"),
               {warehouse});
}

QVariantList rowValues(const QJsonObject& row, const QString& type)
{
    QString konto = row.value(QStringLiteral("konto_k")).toString();
    // Account marks are kept without padding; the engine compares them trimmed.
    if (type == u"K")
        konto = konto.trimmed();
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
    if (action == u"rule_save" || action == u"rule_delete")
        if (!rowTypes().contains(type))
            throw HttpError(400, QStringLiteral("Nepoznata vrsta reda definicije: ") + type);
    const qint64 id = ctx.body().value(QStringLiteral("auto")).toInteger(0);
    sql::Transaction tx(db);
    const QString warehouse = warehouseOf(ctx, db);
    const QJsonValue sent = ctx.body().value(QStringLiteral("revision"));
    if (sent.toInteger(-1) != revisionOf(db, warehouse))
        throw HttpError(409, QStringLiteral("Definicije magacina su u međuvremenu promenjene. Osvežite prikaz i ponovite izmenu."));

    if (action == u"rule_save") {
        const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));
        checkRow(row, type, warehouse);
        if (id > 0) {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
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
        const auto old = db.query(QStringLiteral("SELECT tip, rbr FROM rob_kont_def WHERE id = ? AND substr(sifra, 1, ?) = ?"),
                                  {id, warehouse.size(), warehouse});
        if (old.isEmpty())
            throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        if (old[0][0] == u"K") {
            // A statement that posting lines still refer to stays: they would post to no account.
            for (const QStringList& g : db.query(QStringLiteral("SELECT tel, porez, sifra, rbr FROM rob_kont_def WHERE tip = 'G' AND "
                                                                "substr(sifra, 1, ?) = ?"),
                                                 {warehouse.size(), warehouse})) {
                if (usesStatement(g[0]) && g[1].toInt() == old[0][1].toInt())
                    throw HttpError(409, QStringLiteral("Stav %1 koriste stavovi kontiranja (%2, stav %3) i ne može se obrisati.")
                                             .arg(old[0][1], g[2].trimmed(), g[3]));
            }
        }
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE id = ?"), {id});
    } else if (action == u"paste_schema") {
        // A copied document schema goes over a document of this warehouse, its keys re-made for it.
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
        const QString code = ctx.bodyString(QStringLiteral("document"));
        const QString sourceKey = ctx.bodyString(QStringLiteral("source_key"));
        if (code.trimmed().isEmpty() || code.contains(u'%') || code.contains(u'_') || sourceKey.isEmpty())
            throw HttpError(400, QStringLiteral("Neispravna šifra dokumenta."));
        const QString key = warehouse + code;
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip IN ('D', 'F', 'G') AND substr(sifra, 1, ?) = ?"), {key.size(), key});
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("rows"))) {
            QJsonObject row = v.toObject();
            const QString rowType = row.value(QStringLiteral("tip")).toString();
            const QString source = row.value(QStringLiteral("sifra")).toString();
            if ((rowType != u"D" && rowType != u"F" && rowType != u"G") || !source.startsWith(sourceKey))
                throw HttpError(400, QStringLiteral("Šema sadrži red koji nije definicija kopiranog dokumenta."));
            // The copied document's warehouse and kind give way to this one's; the position
            // number that follows in a posting line's key stays.
            row.insert(QStringLiteral("sifra"), key + source.mid(sourceKey.size()));
            checkRow(row, rowType, warehouse);
            db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                      "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       rowValues(row, rowType));
        }
    } else {
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    }
    bumpRevision(db, warehouse);
    tx.commit();
    return Reply::ok(read(ctx, db, warehouse));
}

} // namespace

ZUV_SERVER_ROUTES(rob_kontiranje_definitions)
{
    routes.get(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, definitions);
    routes.post(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, changeDefinitions);
}

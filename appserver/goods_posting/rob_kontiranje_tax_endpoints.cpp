// The firm's tax formulas that the goods calculation applies: per group of tax bases ("P", "2",
// "3") and from an effective date on, the lines that say under which condition which expression is
// the base and by what it is multiplied. One endpoint: the list, or one change against the
// revision of the last list; every change moves the revision on.

#include "appserver/goods/rob_support.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/request_context.h"

#include <QDate>
#include <QJsonArray>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver {

// The ORDER BY puts a date's own row, whose status is empty, ahead of its formula lines, whose
// status is "*", because '' sorts before '*'. For group "P" and 2024-01-01 that gives the date
// row, then the lines by rbr. The column auto only breaks ties and is not returned, since
// replaceRobTaxFormulas inserts rows without it.
QJsonArray robTaxFormulaRows(sql::Database& db)
{
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT tip, status, datum, rbr, naziv, adresa, posta FROM s_po "
                                                        "ORDER BY tip, datum, status, rbr, auto")))
        rows.append(QJsonObject{{"tip", r[0]},   {"status", r[1]}, {"datum", r[2]}, {"rbr", r[3].toInt()},
                                {"naziv", r[4]}, {"adresa", r[5]}, {"posta", r[6]}});
    return rows;
}

// The old rows go first and each new one is checked just before its insert, so a bad row throws
// with the table already partly replaced. The caller has to hold a transaction around the call,
// and also has to move the revision on, as neither happens here. An empty array leaves no
// formulas.
void replaceRobTaxFormulas(sql::Database& db, const QJsonArray& rows)
{
    db.execute(QStringLiteral("DELETE FROM s_po"));
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QString tip = r.value(QStringLiteral("tip")).toString();
        const QDate date = QDate::fromString(r.value(QStringLiteral("datum")).toString(), Qt::ISODate);
        if ((tip != u"P" && tip != u"2" && tip != u"3") || !date.isValid())
            throw HttpError(400, QStringLiteral("Fajl sadrži neispravnu poresku definiciju."));
        // The status is narrowed to two cases: " * " is stored as "*", and other text is dropped.
        // The date is written back in ISO form because s_po is sorted and matched on it as text. A
        // missing rbr becomes 0.
        db.execute(QStringLiteral("INSERT INTO s_po(tip, status, datum, rbr, naziv, adresa, posta) VALUES(?,?,?,?,?,?,?)"),
                   {tip, r.value(QStringLiteral("status")).toString().trimmed() == u"*" ? QStringLiteral("*") : QString(),
                    date.toString(Qt::ISODate), r.value(QStringLiteral("rbr")).toInt(), r.value(QStringLiteral("naziv")).toString(),
                    r.value(QStringLiteral("adresa")).toString(), r.value(QStringLiteral("posta")).toString()});
    }
}

} // namespace zuv::appserver

namespace {

qint64 taxRevision(sql::Database& db)
{
    return robDefinitionsRevision(db, kTaxFormulasRevisionKey);
}

// The client needs auto to name a row in a later save or delete, and has to send the revision back
// with it. The rights are information for the client; taxFormulas checks them again for each
// change.
QJsonObject list(RequestContext& ctx, sql::Database& db)
{
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT auto, tip, status, datum, rbr, naziv, adresa, posta FROM s_po "
                                                        "ORDER BY tip, datum, status, rbr, auto")))
        rows.append(QJsonObject{{"auto", r[0].toLongLong()}, {"tip", r[1]},     {"status", r[2]},  {"datum", r[3]},
                                {"rbr", r[4].toInt()},       {"naziv", r[5]},   {"adresa", r[6]},  {"posta", r[7]}});
    return QJsonObject{{"rows", rows},
                       {"revision", taxRevision(db)},
                       {"rights", QJsonObject{{"add", robDefinitionsRight(ctx, "add")}, {"edit", robDefinitionsRight(ctx, "edit")},
                                              {"delete", robDefinitionsRight(ctx, "delete")}}}};
}

// POST {action: list | save | delete, group, status, date, auto, revision, row}
Reply taxFormulas(RequestContext& ctx)
{
    const QString action = ctx.bodyString(QStringLiteral("action"));
    // Listing still works where the firm is read-only; other actions, even unknown ones, stop here
    // first.
    if (action != u"list")
        ctx.requireWritable();
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = goodsDb(ctx);
    ensureRobPostingTables(db);
    if (action == u"list")
        return Reply::ok(list(ctx, db));
    if (action != u"save" && action != u"delete")
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);

    const QString group = ctx.bodyString(QStringLiteral("group"));
    if (group != u"P" && group != u"2" && group != u"3")
        throw HttpError(400, QStringLiteral("Nepoznata grupa poreskih osnovica: ") + group);
    // "*" selects a formula line; any other status means the row of the effective date itself.
    const bool line = ctx.bodyString(QStringLiteral("status")).trimmed() == u"*";
    const QDate date = QDate::fromString(ctx.bodyString(QStringLiteral("date")), Qt::ISODate);
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum važenja"));
    const QString day = date.toString(Qt::ISODate);
    // A missing auto counts as 0, which a save takes as a new row.
    const qint64 id = ctx.body().value(QStringLiteral("auto")).toInteger(0);
    const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));

    // The revision check, the change and the revision step share one transaction. If two operators
    // both listed revision 7, the first save makes it 8 and the second, still sending 7, gets 409.
    // A body without a revision counts as -1 and does not match.
    sql::Transaction tx(db);
    if (ctx.body().value(QStringLiteral("revision")).toInteger(-1) != taxRevision(db))
        throw HttpError(409, QStringLiteral("Poreske formule su u međuvremenu promenjene. Osvežite prikaz i ponovite izmenu."));
    // Whether this group already has a row for the date: a new date must not find one, a formula
    // line must.
    const bool dated = !db.query(QStringLiteral("SELECT 1 FROM s_po WHERE tip = ? AND TRIM(status) = '' AND datum = ?"), {group, day})
                            .isEmpty();
    if (action == u"delete") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("delete"));
        // With the group in the condition, an id belonging to another group removes nothing and
        // ends in 404.
        const int removed = db.execute(QStringLiteral("DELETE FROM s_po WHERE auto = ? AND tip = ?"), {id, group});
        if (removed == 0)
            throw HttpError(404, QStringLiteral("Red poreskih formula više ne postoji."));
        // A date takes its formulas with it.
        if (!line)
            db.execute(QStringLiteral("DELETE FROM s_po WHERE tip = ? AND status = '*' AND datum = ?"), {group, day});
    } else if (!line) {
        // An existing date row is only confirmed to still carry this date; nothing in s_po is
        // written.
        if (id > 0) {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
            if (db.query(QStringLiteral("SELECT 1 FROM s_po WHERE auto = ? AND tip = ? AND datum = ?"), {id, group, day}).isEmpty())
                throw HttpError(409, QStringLiteral("Datum važenja se ne menja; obrišite ga i unesite novi."));
        } else {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
            if (dated)
                throw HttpError(409, QStringLiteral("Datum važenja %1 već postoji.").arg(date.toString(QStringLiteral("dd.MM.yyyy"))));
            db.execute(QStringLiteral("INSERT INTO s_po(tip, status, datum) VALUES(?, '', ?)"), {group, day});
        }
    } else {
        if (!dated)
            throw HttpError(404, QStringLiteral("Datum važenja %1 ne postoji.").arg(date.toString(QStringLiteral("dd.MM.yyyy"))));
        // The order matches the placeholders of both statements below: id and group follow the
        // values in the UPDATE, group and day precede them in the INSERT.
        const QVariantList values = {row.value(QStringLiteral("rbr")).toInt(), row.value(QStringLiteral("naziv")).toString(),
                                     row.value(QStringLiteral("adresa")).toString(), row.value(QStringLiteral("posta")).toString()};
        if (id > 0) {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
            // The date is not among the updated columns, so a line stays under the one it was
            // entered for. The status condition keeps formula text out of a date row.
            const int changed = db.execute(QStringLiteral("UPDATE s_po SET rbr = ?, naziv = ?, adresa = ?, posta = ? "
                                                          "WHERE auto = ? AND tip = ? AND status = '*'"),
                                           values + QVariantList{id, group});
            if (changed == 0)
                throw HttpError(404, QStringLiteral("Red poreskih formula više ne postoji."));
        } else {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
            db.execute(QStringLiteral("INSERT INTO s_po(tip, status, datum, rbr, naziv, adresa, posta) VALUES(?, '*', ?, ?, ?, ?, ?)"),
                       QVariantList{group, day} + values);
        }
    }
    // Every branch that did not throw arrives here, so lists fetched earlier no longer match.
    bumpRobDefinitionsRevision(db, kTaxFormulasRevisionKey);
    tx.commit();
    return Reply::ok();
}

} // namespace

ZUV_SERVER_ROUTES(rob_kontiranje_tax)
{
    routes.post(QStringLiteral("/sifarnici/warehouse-tax-formulas"), Access::Firm, taxFormulas);
}

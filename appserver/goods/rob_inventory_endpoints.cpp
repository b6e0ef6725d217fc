// The inventory count's documents: the differences of one counted warehouse turned into surplus,
// shortage and levelling documents of an unofficial goods order. The preview answers the items
// and names them with the parameters and the order's documents by a fingerprint; the apply reads
// the items again in its transaction, refuses when the fingerprint no longer matches, and writes
// the lines it derives itself with the workstation's `inventoryDifferences` from exactly those
// items. A repeated apply answers the first result and writes nothing.

#include "appserver/goods/rob_confirmed_apply.h"
#include "appserver/goods/rob_operations_support.h"
#include "appserver/goods/rob_support.h"
#include "goods/reports/engine/rob_inventory_engine.h"
#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The three levels of a count in one table: "D" dates, "M" their warehouses, "P" the items.
void ensureInventoryTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS popis(status TEXT NOT NULL, datum TEXT NOT NULL, mag TEXT NOT NULL DEFAULT '', "
        "rbr INTEGER NOT NULL DEFAULT 0, sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
        "barkod TEXT NOT NULL DEFAULT '', kol TEXT NOT NULL DEFAULT '', cena TEXT NOT NULL DEFAULT '', "
        "tip_cen TEXT NOT NULL DEFAULT ' ', k_kol TEXT NOT NULL DEFAULT '', k_cena TEXT NOT NULL DEFAULT '', "
        "tip_kcen TEXT NOT NULL DEFAULT ' ', PRIMARY KEY(status, datum, mag, rbr));"
        "CREATE TABLE IF NOT EXISTS rob_inventory_applied(fingerprint TEXT PRIMARY KEY, reply TEXT NOT NULL, created TEXT NOT NULL);"
        "INSERT OR IGNORE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES"
        "('VIS', 'Višak po popisu', '', 'D', 'U'), ('MAN', 'Manjak po popisu', '', 'D', 'I');"));
}

QString textParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti tekst.").arg(QLatin1StringView(key)));
    return v.toString();
}

struct Preview
{
    QJsonObject parameters;
    QJsonArray inventory;
    QList<RobInventoryDifference> lines;
    QString warehouse; // stored code
    QString fingerprint;
    rob_ops::Order order;
};

Preview preview(RequestContext& ctx, sql::Database& db, const QJsonObject& sent)
{
    ensureInventoryTables(db);
    Preview p;
    const QString action = textParam(sent, "action");
    if (action != u"documents")
        throw HttpError(400, QStringLiteral("Nepoznata obrada popisa: ") + action);
    const QDate date = robParseDate(textParam(sent, "date"));
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum popisa."));
    const std::optional<QString> stored = storedWarehouse(db, textParam(sent, "warehouse"));
    if (!stored)
        throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + textParam(sent, "warehouse").trimmed());
    requireWarehouse(ctx, db, *stored);
    p.warehouse = *stored;
    p.order = rob_ops::findOrder(ctx, db, QJsonObject{{"VNAL", textParam(sent, "vnal")}, {"NALOG", textParam(sent, "nalog")}});
    rob_ops::requireUnofficial(p.order);
    const QString day = date.toString(Qt::ISODate);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE status = 'M' AND SUBSTR(datum, 1, 10) = ? AND TRIM(mag) = TRIM(?)"),
                  {day, p.warehouse})
            .toInt()
        == 0)
        throw HttpError(404, QStringLiteral("Popis magacina ") + p.warehouse.trimmed() + QStringLiteral(" na dan ") + date.toString(QStringLiteral("dd.MM.yyyy"))
                                 + QStringLiteral(" ne postoji."));
    p.parameters = QJsonObject{{"action", action}, {"date", day}, {"warehouse", p.warehouse}, {"vnal", p.order.vnal}, {"nalog", p.order.nalog}};
    QList<QJsonObject> items;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, TRIM(sifra), naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen FROM popis "
                                                        "WHERE status = 'P' AND SUBSTR(datum, 1, 10) = ? AND TRIM(mag) = TRIM(?) ORDER BY rbr"),
                                         {day, p.warehouse})) {
        const QJsonObject item{{"rbr", r[0].toInt()}, {"sifra", r[1]},   {"naziv", r[2].trimmed()}, {"kol", r[3]},     {"cena", r[4]},
                               {"tip_cen", r[5]},      {"k_kol", r[6]}, {"k_cena", r[7]},          {"tip_kcen", r[8]}};
        items.append(item);
        p.inventory.append(item);
    }
    try {
        p.lines = inventoryDifferences(items);
    } catch (const AppError& e) {
        throw HttpError(400, e.message());
    }
    const QString orderDocs = db.scalar(QStringLiteral("SELECT COUNT(*) || ':' || COALESCE(MAX(revision), 0) FROM rob_dokumenti "
                                                       "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                        {p.order.vnal, p.order.nalog});
    p.fingerprint = robFingerprint({{"parameters", p.parameters}, {"inventory", p.inventory}, {"order", orderDocs}});
    return p;
}

Reply previewRoute(RequestContext& ctx)
{
    requireGoodsApp(ctx);
    ctx.requireCodeListRead(QStringLiteral("popis"));
    sql::Database& db = goodsDb(ctx);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    return Reply::ok({{"inventory", p.inventory}, {"count", p.lines.size()}, {"fingerprint", p.fingerprint}});
}

Reply applyRoute(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    ctx.requireCodeListWrite(QStringLiteral("popis"), QStringLiteral("edit"));
    const QString fingerprint = robConfirmedFingerprint(ctx, QStringLiteral("Obrada popisa nije potvrđena."));
    sql::Database& db = goodsDb(ctx);
    ensureInventoryTables(db);
    sql::Transaction tx(db);
    if (const std::optional<QJsonObject> first = robApplyRepeat(ctx, db, QStringLiteral("rob_inventory_applied"), fingerprint))
        return Reply::ok(*first);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    if (fingerprint != p.fingerprint)
        throw HttpError(409, QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    if (p.lines.isEmpty())
        throw HttpError(409, QStringLiteral("Nema stavki za izabranu obradu."));

    // One document per kind of line: surplus in, shortage out, levelling of the values.
    const std::map<QString, QString> kinds{{QStringLiteral("+"), QStringLiteral("VIS")}, {QStringLiteral("-"), QStringLiteral("MAN")},
                                           {QStringLiteral("N"), QStringLiteral("N")}};
    std::map<QString, QList<RobInventoryDifference>> byKind;
    for (const RobInventoryDifference& line : p.lines)
        byKind[kinds.at(line.kind)].append(line);
    QJsonArray documents;
    for (const auto& [vrsta, lines] : byKind) {
        const QString broj = nextNumber(db, vrsta, p.warehouse);
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, text_m) VALUES(?,?,?,?,?,?,?)"),
                   {vrsta, p.warehouse, broj, p.order.vnal, p.order.nalog, p.parameters.value(QStringLiteral("date")).toString(),
                    QStringLiteral("Popis od ") + p.parameters.value(QStringLiteral("date")).toString()});
        int rbr = 0;
        for (const RobInventoryDifference& line : lines)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, kolicina, cena) VALUES(?,?,?,?,?,?,?,?)"),
                       {vrsta, p.warehouse, broj, ++rbr, line.sifra, line.naziv, line.quantity, line.price});
        documents.append(QJsonObject{{"vrsta", vrsta}, {"sifoj", p.warehouse}, {"broj", broj}, {"items", rbr}});
    }
    const QJsonObject result{{"count", p.lines.size()}, {"vnal", p.order.vnal}, {"nalog", p.order.nalog}, {"documents", documents}};
    robRecordApply(db, QStringLiteral("rob_inventory_applied"), fingerprint, result);
    tx.commit();
    return Reply::ok(result);
}

} // namespace

ZUV_SERVER_ROUTES(rob_inventory)
{
    routes.post(QStringLiteral("/rob/inventory/preview"), Access::Firm, previewRoute);
    routes.post(QStringLiteral("/rob/inventory/apply"), Access::Firm, applyRoute);
}

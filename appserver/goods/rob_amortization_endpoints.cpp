// The depreciation of the fixed assets of one goods order. A preview selects the assets (articles
// with a depreciation or tax group, held in the operator's warehouses), computes every row with
// the workstation's own calculation and names parameters and data by a fingerprint; the apply
// computes the same again in its transaction and writes one depreciation document per warehouse
// into the unofficial order, only when the fingerprint still matches. A repeated apply of the
// same fingerprint answers the first result and writes nothing.

#include "appserver/goods/rob_confirmed_apply.h"
#include "appserver/goods/rob_operations_support.h"
#include "appserver/goods/rob_support.h"
#include "goods/reports/engine/rob_amortization_engine.h"
#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The depreciation documents: they change values, never the quantity in stock.
const QString kKind = QStringLiteral("AMO");

void ensureAmortizationTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rob_os_stope(tip TEXT NOT NULL, sifra TEXT NOT NULL, stopa TEXT NOT NULL DEFAULT '0', "
        "PRIMARY KEY(tip, sifra));"
        "CREATE TABLE IF NOT EXISTS rob_amortization_applied(fingerprint TEXT PRIMARY KEY, reply TEXT NOT NULL, created TEXT NOT NULL);"
        "INSERT OR IGNORE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES('AMO', 'Amortizacija', '', 'D', 'N');"));
}

// A missing or null parameter reads as empty text. Any other type is refused, because
// QJsonValue::toString would quietly turn a number into an empty text and the calculation would
// run without that limit.
QString textParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti tekst.").arg(QLatin1StringView(key)));
    return v.toString();
}

// A missing or null switch is off. The text "true" is refused, since toBool would read it as false
// without a word.
bool boolParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isBool())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti da/ne.").arg(QLatin1StringView(key)));
    return v.toBool();
}

// An empty date stays empty. A valid one is returned in ISO form, so the same day written in two
// ways gives the same parameters and the same fingerprint.
QString optionalDate(const QJsonObject& p, const char* key)
{
    const QString text = textParam(p, key).trimmed();
    if (text.isEmpty())
        return QString();
    const QDate d = robParseDate(text);
    if (!d.isValid())
        throw HttpError(400, QStringLiteral("Neispravan period aktiviranja."));
    return d.toString(Qt::ISODate);
}

// The result shared by both routes: the preview sends it to the client, the apply writes documents
// from it.
struct Preview
{
    QJsonObject parameters; // as applied
    // What each row was computed from. An asset can stand here without a row, so the two lists
    // need not be equally long.
    QJsonArray inputs;
    QJsonArray rows;
    // Covers the parameters, the inputs and the state of the order. The rows are not part of it
    // because they follow from the first two.
    QString fingerprint;
    rob_ops::Order order;
};

// Writes no document, so the preview can call it freely and the apply can repeat it inside its
// transaction. The parameters it returns can be sent back as they are and come out the same, which
// the fingerprint comparison relies on. All refusals leave as HttpError before anything is booked.
Preview preview(RequestContext& ctx, sql::Database& db, const QJsonObject& sent)
{
    ensureAmortizationTables(db);
    Preview p;
    p.order = rob_ops::findOrder(ctx, db, QJsonObject{{"VNAL", textParam(sent, "vnal")}, {"NALOG", textParam(sent, "nalog")}});
    // Refuses an officialized order already at the preview, and so at the apply too.
    rob_ops::requireUnofficial(p.order);
    const QDate date = robParseDate(textParam(sent, "date"));
    // The date must lie in the business year of the request: in 2026, 2026-06-30 passes and
    // 2025-06-30 is refused.
    if (!date.isValid() || QString::number(date.year()) != ctx.posGod.trimmed())
        throw HttpError(400, QStringLiteral("Neispravan datum obračuna."));
    const QString basis = textParam(sent, "basis");
    if (basis != u"purchase" && basis != u"current")
        throw HttpError(400, QStringLiteral("Nepoznata osnovica: ") + basis);
    const QString group = textParam(sent, "group");
    // The exact comparison matters beyond the message, since this value decides which column and
    // table names go into the query below.
    if (group != u"amg" && group != u"rvg")
        throw HttpError(400, QStringLiteral("Nepoznate stope: ") + group);
    const QJsonValue days = sent.value(QStringLiteral("year_days"));
    // Must be a JSON number and whole: 365 passes, while 365.5, 300 and the text "365" are
    // refused.
    if (!days.isDouble() || (days.toInteger() != 365 && days.toInteger() != 366) || days.toDouble() != double(days.toInteger()))
        throw HttpError(400, QStringLiteral("Dana u godini: 365 ili 366."));
    QString warehouse;
    // An empty warehouse means no limit. Otherwise the code is replaced by its stored spelling,
    // because the holdings are later compared with it character by character.
    if (!textParam(sent, "warehouse").trimmed().isEmpty()) {
        const std::optional<QString> stored = storedWarehouse(db, textParam(sent, "warehouse"));
        if (!stored)
            throw HttpError(400, QStringLiteral("Izaberite postojeću šifru."));
        requireWarehouse(ctx, db, *stored);
        warehouse = *stored;
    }
    const QString codeFrom = textParam(sent, "sifra_od").trimmed();
    const QString codeTo = textParam(sent, "sifra_do").trimmed();
    // The checked and normalized values, not the ones sent, go to the calculation, the reply and
    // the fingerprint.
    p.parameters = QJsonObject{{"vnal", p.order.vnal},
                               {"nalog", p.order.nalog},
                               {"date", date.toString(Qt::ISODate)},
                               {"basis", basis},
                               {"group", group},
                               {"daily", boolParam(sent, "daily")},
                               {"deduct_previous", boolParam(sent, "deduct_previous")},
                               {"include_zero", boolParam(sent, "include_zero")},
                               {"year_days", days.toInteger()},
                               {"warehouse", warehouse},
                               {"sifra_od", codeFrom},
                               {"sifra_do", codeTo},
                               {"activation_from", optionalDate(sent, "activation_from")},
                               {"activation_to", optionalDate(sent, "activation_to")}};

    // The assets: articles of the chosen rate table, with their group's name and rate.
    struct Asset
    {
        QString naziv, jm, activation, residual, rate, groupName;
        bool explicitActivation = false;
    };
    std::map<QString, Asset> assets;
    // One of two fixed names, never the text of the request, because it becomes part of the SQL.
    // It names the column in s_roba and the table s_amg or s_rvg, and is also bound as the tip of
    // the rate.
    const QString column = group == u"rvg" ? QStringLiteral("rvg") : QStringLiteral("amg");
    // Articles without a group in the chosen column are left out. An article whose group has no
    // rate or no name stays in, with rate 0 or an empty name.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(r.sifra), TRIM(r.naziv), TRIM(r.jm), COALESCE(r.datum, ''), "
                                                        "COALESCE(r.datum2, ''), COALESCE(r.os_rezi, ''), COALESCE(t.stopa, '0'), "
                                                        "COALESCE(g.naziv, '') FROM s_roba r LEFT JOIN rob_os_stope t ON t.tip = ? "
                                                        "AND TRIM(t.sifra) = TRIM(r.%1) LEFT JOIN s_%1 g ON TRIM(g.sifra) = TRIM(r.%1) "
                                                        "WHERE TRIM(COALESCE(r.%1, '')) <> ''")
                                             .arg(column),
                                         {column})) {
        // Codes are compared as text and both ends are included. From OS-1 to OS-2 therefore also
        // takes in OS-10, which sorts between them.
        if ((!codeFrom.isEmpty() && r[0] < codeFrom) || (!codeTo.isEmpty() && r[0] > codeTo))
            continue;
        // The activation date in datum2 goes before the acquisition date in datum. Which of the
        // two was used is kept in explicitActivation.
        const QDate activated = robParseDate(r[4]);
        const QDate acquired = robParseDate(r[3]);
        if (!activated.isValid() && !acquired.isValid())
            continue; // never put to use
        assets[r[0]] = {r[1], r[2], (activated.isValid() ? activated : acquired).toString(Qt::ISODate),
                        robDecimal(r[5]).fixed(2), robDecimal(r[6]).toString(), r[7].trimmed(), activated.isValid()};
    }

    // Per asset and warehouse up to the date: the quantity held and its purchase value, and the
    // depreciation already booked this year.
    struct Holding
    {
        ZuvNumber quantity, purchase, booked;
    };
    // The map is ordered by article and then warehouse, so the inputs come out in the same order
    // on every run. The fingerprint needs this, as another order of the same data would give
    // another value.
    std::map<std::pair<QString, QString>, Holding> held;
    const QString last = date.toString(Qt::ISODate);
    // Documents of all orders count, up to and including the chosen day. A document whose type is
    // not listed in rob_vrste_dok is treated as an issue.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(s.sifra), d.sifoj, d.sifpp, s.kolicina, s.cena, d.vrsta, "
                                                        "COALESCE(k.smer, 'I') FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta "
                                                        "AND d.sifoj = s.sifoj AND d.broj = s.broj LEFT JOIN rob_vrste_dok k ON "
                                                        "k.vrsta = d.vrsta WHERE SUBSTR(d.datum, 1, 10) <= ?"),
                                         {last})) {
        if (!assets.contains(r[0]))
            continue;
        const ZuvNumber qty = robDecimal(r[3]);
        // Rounded per item before adding, so the purchase value is a sum of two-decimal amounts.
        const ZuvNumber value = (qty * robDecimal(r[4])).round(2);
        const QString smer = r[6].trimmed();
        // Tested before the direction, since AMO has direction N and would otherwise be ignored.
        // Only the price is added, because the apply writes each amount as the price of quantity
        // 1.
        if (r[5] == kKind) {
            Holding& h = held[{r[0], r[1]}];
            h.booked = h.booked + robDecimal(r[4]);
        } else if (smer == u"U") {
            Holding& h = held[{r[0], r[1]}];
            h.quantity = h.quantity + qty;
            h.purchase = h.purchase + value;
        } else if (smer == u"I" || smer == u"P") {
            // Issues and transfers both leave the document's warehouse; a transfer then enters the
            // second one. Moving one piece of 500 from warehouse 1 to 4 takes 500 off the first
            // and adds it to the second, so the total stays the same.
            Holding& out = held[{r[0], r[1]}];
            out.quantity = out.quantity - qty;
            out.purchase = out.purchase - value;
            if (smer == u"P") {
                // Inserting into a std::map does not move its other elements, so the reference
                // "out" is not disturbed by this lookup.
                Holding& in = held[{r[0], r[2]}];
                in.quantity = in.quantity + qty;
                in.purchase = in.purchase + value;
            }
        }
    }
    // Warehouses are filtered only after all movements are added up, because a transfer touches
    // two of them. Banned warehouses are dropped without an error, so two operators can get
    // different inputs, and different fingerprints, for the same parameters.
    for (const auto& [key, h] : held) {
        if ((!warehouse.isEmpty() && key.second != warehouse) || warehouseBanned(ctx, db, key.second))
            continue;
        // Cannot miss, since movements of articles outside the asset list were skipped above.
        const Asset& a = assets.at(key.first);
        p.inputs.append(QJsonObject{{"warehouse", key.second},
                                    {"sifra", key.first},
                                    {"naziv", a.naziv},
                                    {"jm", a.jm},
                                    {"activation", a.activation},
                                    {"explicit_activation", a.explicitActivation},
                                    {"group_name", a.groupName},
                                    {"quantity", h.quantity.toString()},
                                    {"debit", h.purchase.fixed(2)},
                                    {"credit", h.booked.fixed(2)},
                                    {"residual", a.residual},
                                    {"previous", h.booked.fixed(2)},
                                    {"rate", a.rate}});
    }
    // An asset for which the calculation returns nothing gets no row. An error in one asset
    // refuses the whole preview with the engine's own message.
    try {
        for (const QJsonValue& input : p.inputs)
            if (const std::optional<QJsonObject> row = robAmortizationRow(input.toObject(), p.parameters))
                p.rows.append(*row);
    } catch (const AppError& e) {
        throw HttpError(400, e.message());
    }
    // The order's own documents belong to the data: an apply after another write is refused.
    const QString orderDocs = db.scalar(QStringLiteral("SELECT COUNT(*) || ':' || COALESCE(MAX(revision), 0) FROM rob_dokumenti "
                                                       "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                        {p.order.vnal, p.order.nalog});
    // orderDocs is the count and the highest revision of the order's documents, such as 3:17. One
    // more document changes the count, so the fingerprint changes even when no asset was touched.
    p.fingerprint = robFingerprint({{"parameters", p.parameters}, {"inputs", p.inputs}, {"order", orderDocs}});
    return p;
}

// Does not ask for the right to write, as it books nothing.
Reply previewRoute(RequestContext& ctx)
{
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    return Reply::ok({{"parameters", p.parameters}, {"inputs", p.inputs}, {"rows", p.rows}, {"fingerprint", p.fingerprint}});
}

// The order of steps matters: rights and confirmation first, then the transaction, the check for a
// repeat, the new calculation, the comparison, and only then the writing.
Reply applyRoute(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QString fingerprint = robConfirmedFingerprint(ctx, QStringLiteral("Upis u nalog nije potvrđen."));
    sql::Database& db = goodsDb(ctx);
    ensureAmortizationTables(db);
    sql::Transaction tx(db);
    // Must come before the new calculation. The first apply added documents to the order and
    // booked amounts, so its own fingerprint would no longer match and a repeat would be refused
    // with 409 instead of getting its answer.
    if (const std::optional<QJsonObject> first = robApplyRepeat(ctx, db, QStringLiteral("rob_amortization_applied"), fingerprint))
        return Reply::ok(*first);
    // Computed again from the parameters; rows sent by the client are not used. It runs inside the
    // transaction, together with the writes that depend on it.
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    if (fingerprint != p.fingerprint)
        throw HttpError(409, QStringLiteral("Podaci ili parametri su promenjeni posle pregleda. Pripremite pregled ponovo."));
    if (p.rows.isEmpty())
        throw HttpError(409, QStringLiteral("Nema osnovnih sredstava za obračun."));

    // One document per warehouse, one item per asset, the amount as the item's value.
    std::map<QString, QJsonArray> byWarehouse;
    // Grouping in an ordered map gives the documents in the order of their warehouse codes.
    for (const QJsonValue& v : p.rows)
        byWarehouse[v.toObject().value(QStringLiteral("warehouse")).toString()].append(v);
    QJsonArray documents;
    for (const auto& [sifoj, rows] : byWarehouse) {
        const QString broj = nextNumber(db, kKind, sifoj);
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES(?,?,?,?,?,?)"),
                   {kKind, sifoj, broj, p.order.vnal, p.order.nalog, p.parameters.value(QStringLiteral("date")).toString()});
        int rbr = 0;
        for (const QJsonValue& v : rows) {
            const QJsonObject r = v.toObject();
            // Quantity 1 with the amount as price makes the item's value equal to the
            // depreciation. The next preview reads this price back as the amount already booked.
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                      "VALUES(?,?,?,?,?,?,?,'1',?)"),
                       {kKind, sifoj, broj, ++rbr, r.value(QStringLiteral("sifra")).toString(), r.value(QStringLiteral("naziv")).toString(),
                        r.value(QStringLiteral("jm")).toString(), r.value(QStringLiteral("amount")).toString()});
        }
        // After the loop rbr equals the number of items, since numbering starts at 1.
        documents.append(QJsonObject{{"vrsta", kKind}, {"sifoj", sifoj}, {"broj", broj}, {"items", rbr}});
    }
    // "written" counts assets, not documents: two assets in one warehouse give written 2 and a
    // single document.
    const QJsonObject result{{"vnal", p.order.vnal}, {"nalog", p.order.nalog}, {"written", p.rows.size()}, {"documents", documents}};
    // Recorded before the commit and in the same transaction, so there are never documents without
    // the stored answer that stops a repeat, nor an answer without documents.
    robRecordApply(db, QStringLiteral("rob_amortization_applied"), fingerprint, result);
    tx.commit();
    return Reply::ok(result);
}

} // namespace

// Both routes need a firm; the right to write into goods is asked for by applyRoute itself.
ZUV_SERVER_ROUTES(rob_amortization)
{
    routes.post(QStringLiteral("/rob/amortization/preview"), Access::Firm, previewRoute);
    routes.post(QStringLiteral("/rob/amortization/apply"), Access::Firm, applyRoute);
}

// The commands of an inventory count, on one counted warehouse of one date:
// - "generate" adds the articles of the warehouse's stock list that the count does not hold yet,
//   with their book quantity and price (the counted side is left for the count);
// - "update" sets the chosen book or counted values of the items from the stock list;
// - "copy" copies the warehouse's count to a new date of the same year;
// - "documents" turns the differences into surplus, shortage and levelling documents of an
//   unofficial goods order, with the lines the workstation's `inventoryDifferences` derives.
// The preview answers what the apply would write and names it, with the parameters and the items
// it was made from, by a fingerprint; the apply computes it again in its one transaction, refuses
// when the fingerprint no longer matches, and writes exactly that. A repeated apply answers the
// first result and writes nothing.

#include "appserver/goods/rob_confirmed_apply.h"
#include "appserver/goods/rob_operations_support.h"
#include "appserver/goods/rob_support.h"
#include "appserver/http/server_state.h"
#include "goods/reports/engine/rob_inventory_engine.h"
#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QDateTime>

#include <map>
#include <set>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The three levels of a count in one table: "D" dates, "M" their warehouses, "P" the items.
void ensureInventoryTables(sql::Database& db)
{
    // Runs again with each preview and apply, so every statement has to be harmless when repeated:
    // the tables are created only if absent, and OR IGNORE keeps a VIS or MAN row that is already
    // there. The last column matters to `warehouseStock`: 'U' makes a surplus add to the stock and
    // 'I' makes a shortage take from it.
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

// A missing or null parameter reads as empty text, so the callers decide whether empty is allowed.
// A number or an object is refused rather than quietly read as empty.
QString textParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti tekst.").arg(QLatin1StringView(key)));
    return v.toString();
}

// Missing or null means false. Only a JSON boolean is taken: the text "true" or the number 1 is
// refused, since `toBool` would turn either into false without a word.
bool boolParam(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isBool())
        throw HttpError(400, QStringLiteral("Parametar %1 mora biti logička vrednost.").arg(QLatin1StringView(key)));
    return v.toBool();
}

// Blank text gives `otherwise`, while text that is present but not a date is an error, so a
// mistyped date never falls back to the default.
QDate dateParam(const QJsonObject& p, const char* key, const QDate& otherwise)
{
    const QString text = textParam(p, key).trimmed();
    if (text.isEmpty())
        return otherwise;
    const QDate date = robParseDate(text);
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum: ") + text);
    return date;
}

// "S" every article, "+" above zero, "-" below, "0" zero, "R" other than zero.
QString filterParam(const QJsonObject& p, const char* key)
{
    const QString f = textParam(p, key).trimmed();
    // No filter sent means "S", and that value goes into the fingerprinted parameters, so leaving
    // the filter out and sending "S" are the same request.
    if (f.isEmpty())
        return QStringLiteral("S");
    static const QStringList known{QStringLiteral("S"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("0"), QStringLiteral("R")};
    // Only the first ten characters go into the message, which keeps it short whatever was sent.
    if (!known.contains(f))
        throw HttpError(400, QStringLiteral("Nepoznat filter stanja: ") + f.left(10));
    return f;
}

bool passes(const QString& filter, const ZuvNumber& n)
{
    if (filter == u"+")
        return n.sign() > 0;
    if (filter == u"-")
        return n.sign() < 0;
    if (filter == u"0")
        return n.isZero();
    if (filter == u"R")
        return !n.isZero();
    // Reached by "S"; `filterParam` has already refused unknown filters, so nothing else arrives
    // here from the preview.
    return true;
}

// An article's stock in the counted warehouse over the period.
struct Stock
{
    QString naziv;
    // Both sums start at zero, and the update command relies on this: an item without any goods
    // line gets a default `Stock` and so a book quantity of zero.
    ZuvNumber quantity = ZuvNumber::fromInt(0);
    ZuvNumber value = ZuvNumber::fromInt(0);
    // The price of the latest line as stored text, kept for `stockPrice` when the quantity ends at
    // zero and no average can be made.
    QString lastPrice;
};

// The stock list of one warehouse (stored code) as the goods documents give it: a transfer out of
// its warehouse and into the second one, a levelling moving no quantity, every value rounded per
// line; by the document's date or, with `byOrderDate`, by its order's date.
std::map<QString, Stock> warehouseStock(sql::Database& db, const QString& warehouse, const QDate& from, const QDate& to, bool byOrderDate)
{
    // An order date that is empty or has no matching order falls back to the document's own date,
    // so such a document still lands in a period. MIN picks one date if several orders share the
    // number.
    const QString day = byOrderDate ? QStringLiteral("COALESCE(NULLIF((SELECT MIN(n.datum) FROM r_nalog n WHERE TRIM(n.vnal) = TRIM(d.vnal) "
                                                     "AND TRIM(n.brnal) = TRIM(d.nalog)), ''), d.datum)")
                                    : QStringLiteral("d.datum");
    std::map<QString, Stock> stock;
    // The sort by date and entry order is needed, because the last row read for an article leaves
    // its name and price in the result. The LEFT JOIN keeps documents whose kind is not listed;
    // they get 'I' and count as going out. Dates are compared as ISO text, which sorts the same as
    // the dates themselves, and both ends are included.
    for (const QStringList& r :
         db.query(QStringLiteral("SELECT TRIM(s.sifra), TRIM(s.naziv), s.kolicina, s.cena, TRIM(COALESCE(k.smer, 'I')), "
                                 "TRIM(d.sifoj) = TRIM(?1), TRIM(COALESCE(d.sifpp, '')) = TRIM(?1) "
                                 "FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                 "LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
                                 "WHERE (TRIM(d.sifoj) = TRIM(?1) OR TRIM(COALESCE(d.sifpp, '')) = TRIM(?1)) AND SUBSTR(%1, 1, 10) BETWEEN ?2 AND ?3 "
                                 "ORDER BY d.datum, d.rowid, s.rbr")
                      .arg(day),
                  {warehouse, from.toString(Qt::ISODate), to.toString(Qt::ISODate)})) {
        const QString smer = r[4];
        const bool here = r[5] == u"1", second = r[6] == u"1";
        int sign = 0;
        // Only a transfer looks at the second warehouse. For any other kind a match on `sifpp`
        // alone leaves the sign at zero, so the line is dropped below.
        if (smer == u"P")
            sign = here ? -1 : (second ? 1 : 0);
        else if (here && smer != u"N")
            sign = smer == u"U" ? 1 : -1;
        // Skipped before the map is touched, so these lines neither create an entry nor change an
        // article's last name and price.
        if (sign == 0 || r[0].isEmpty())
            continue;
        Stock& s = stock[r[0]];
        s.naziv = r[1];
        s.lastPrice = r[3];
        const ZuvNumber qty = robDecimal(r[2]);
        // Rounding each line before adding can differ from rounding the sum: two lines of 3 at
        // 1.111 give 3.33 + 3.33 = 6.66, while the unrounded total 6.666 would give 6.67. Moving
        // the rounding would change the book prices.
        const ZuvNumber value = (qty * robDecimal(r[3])).round(2);
        s.quantity = sign > 0 ? s.quantity + qty : s.quantity - qty;
        s.value = sign > 0 ? s.value + value : s.value - value;
    }
    return stock;
}

// The book price of a stock line: the average unit price, or the whole value with "T".
std::pair<QString, QString> stockPrice(const Stock& s, bool totalPrices)
{
    // With 10 pieces in at 5.00 and 10 at 6.00 the value is 110 and the quantity 20: the total
    // form gives "110.00" with "T", the unit form "5.50" with a blank. The mark must travel with
    // the price, as the number alone does not tell which of the two it is.
    if (totalPrices)
        return {s.value.fixed(2), QStringLiteral("T")};
    // The test guards the division. An article whose movements cancel out, 5 in and 5 out, takes
    // the price of its last line instead.
    if (!s.quantity.isZero())
        return {(s.value / s.quantity).round(2).fixed(2), QStringLiteral(" ")};
    return {robDecimal(s.lastPrice).fixed(2), QStringLiteral(" ")};
}

// The order is fixed: `insertItem` and the UPDATE in `writeItems` bind these values by position,
// so a change here needs the same change in both column lists.
const char* const kItemFields[] = {"kol", "cena", "tip_cen", "k_kol", "k_cena", "tip_kcen"};

// Everything one request would write, worked out before any count row or document is touched. The
// preview route shows it; the apply route builds it anew and hands it to `writeDocuments` or
// `writeItems`, which decide nothing further.
struct Preview
{
    QString action;
    // Holds the values after defaults and lookups, not the request as sent, so the fingerprint
    // depends on what is really used.
    QJsonObject parameters;
    // All items of the count in reading order. Its indexes match the local `items` and `autos`
    // lists in `preview`, and the update command depends on that.
    QJsonArray inventory;
    QList<RobInventoryDifference> lines; // documents
    QJsonArray rows;                     // generate, update, copy
    // Entry i belongs to `rows[i]`; the two lists must grow together.
    QStringList rowAutos;                // update: the stored rows the preview rows change
    QString warehouse;                   // stored code
    // The day is matched on the first ten characters only, so the stored text may be longer.
    // Generated items take this exact text and so stay equal to their warehouse row.
    QString storedDatum;                 // the warehouse row's date as stored
    QString warehouseName;
    // Filled only for copy; `writeItems` uses it as the date of every new row.
    QString copyDay;
    QString fingerprint;
    // Filled only for documents; the other commands leave it at its default and must not read it.
    rob_ops::Order order;

    // For a copy this may be zero, as a count without items can be copied. For documents it is the
    // number of difference lines, not of documents.
    int count() const { return action == u"documents" ? int(lines.size()) : int(rows.size()); }
};

QString countMissing(const QString& warehouse, const QDate& date)
{
    return QStringLiteral("Popis magacina ") + warehouse.trimmed() + QStringLiteral(" na dan ") + date.toString(QStringLiteral("dd.MM.yyyy"))
           + QStringLiteral(" ne postoji.");
}

// Checks the request, reads the count and derives the rows or lines for one of the four commands,
// then fingerprints the result. Both routes call it, and the apply trusts its answer only if the
// fingerprint comes out the same, so the result must depend on nothing but the request and the
// database: no clock, no random order.
Preview preview(RequestContext& ctx, sql::Database& db, const QJsonObject& sent)
{
    ensureInventoryTables(db);
    Preview p;
    const QString action = textParam(sent, "action");
    static const QStringList actions{QStringLiteral("generate"), QStringLiteral("update"), QStringLiteral("copy"), QStringLiteral("documents")};
    if (!actions.contains(action))
        throw HttpError(400, QStringLiteral("Nepoznata obrada popisa: ") + action);
    p.action = action;
    const QDate date = robParseDate(textParam(sent, "date"));
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum popisa."));
    // From here on the code as stored is used, not the one typed, so written rows carry the same
    // warehouse code as the existing ones.
    const std::optional<QString> stored = storedWarehouse(db, textParam(sent, "warehouse"));
    if (!stored)
        throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + textParam(sent, "warehouse").trimmed());
    requireWarehouse(ctx, db, *stored);
    p.warehouse = *stored;
    const QString day = date.toString(Qt::ISODate);
    // The order is looked up before the parameters are built, because they take the number and
    // kind from the order found and not from the request's text.
    if (action == u"documents") {
        p.order = rob_ops::findOrder(ctx, db, QJsonObject{{"VNAL", textParam(sent, "vnal")}, {"NALOG", textParam(sent, "nalog")}});
        rob_ops::requireUnofficial(p.order);
    }
    // Should the day and warehouse have more than one row, the lowest rowid decides, so that
    // preview and apply pick the same one.
    const QList<QStringList> counted = db.query(QStringLiteral("SELECT datum, naziv FROM popis WHERE status = 'M' AND SUBSTR(datum, 1, 10) = ? "
                                                               "AND TRIM(mag) = TRIM(?) ORDER BY rowid LIMIT 1"),
                                                {day, p.warehouse});
    if (counted.isEmpty())
        throw HttpError(404, countMissing(p.warehouse, date));
    p.storedDatum = counted[0][0];
    p.warehouseName = counted[0][1];
    p.parameters = QJsonObject{{"action", action}, {"date", day}, {"warehouse", p.warehouse}};
    if (action == u"documents") {
        p.parameters.insert(QStringLiteral("vnal"), p.order.vnal);
        p.parameters.insert(QStringLiteral("nalog"), p.order.nalog);
    }

    QList<QJsonObject> items;
    QStringList autos;
    // The cast sorts item 2 before item 10, which text order would not, and the rowid settles
    // equal numbers. A stable order matters, since the array goes into the fingerprint as it
    // stands.
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, TRIM(sifra), naziv, kol, cena, tip_cen, k_kol, k_cena, tip_kcen, barkod, auto "
                                                        "FROM popis WHERE status = 'P' AND SUBSTR(datum, 1, 10) = ? AND TRIM(mag) = TRIM(?) "
                                                        "ORDER BY CAST(rbr AS INTEGER), rowid"),
                                         {day, p.warehouse})) {
        const QJsonObject item{{"rbr", r[0].toInt()}, {"sifra", r[1]},   {"naziv", r[2].trimmed()}, {"kol", r[3]},     {"cena", r[4]},
                               {"tip_cen", r[5]},      {"k_kol", r[6]}, {"k_cena", r[7]},          {"tip_kcen", r[8]}};
        items.append(item);
        autos.append(r[10]);
        QJsonObject shown = item;
        // The barcode is needed later by copy, whose rows are these objects and go straight to
        // `insertItem`. The documents command neither shows nor fingerprints it.
        if (action != u"documents")
            shown.insert(QStringLiteral("barkod"), r[9].trimmed());
        p.inventory.append(shown);
    }

    // Any write or removal of a count row moves the count's revision, so a preview made again
    // after a change (even one undone by hand) never takes the answer of an earlier apply.
    const QString countRevision = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(_rev AS INTEGER)), 0) || ':' || "
                                                           "(SELECT COALESCE(MAX(rev), 0) FROM _zuv_deleted WHERE tab = 'popis') FROM popis"));
    QJsonObject basis{{"inventory", p.inventory}};
    // The value reads like "57:3": the highest revision among the rows and the highest among the
    // deletions. It covers the whole table, so a change to another warehouse's count between
    // preview and apply also makes the fingerprint differ. Documents go without it and rely on the
    // item contents and the order's state.
    if (action != u"documents")
        basis.insert(QStringLiteral("revision"), countRevision);
    if (action == u"documents") {
        try {
            // The derivation can refuse the counted values; its message is passed on as a bad
            // request.
            p.lines = inventoryDifferences(items);
        } catch (const AppError& e) {
            throw HttpError(400, e.message());
        }
        // Document count and highest revision of the order, for example "2:14". Applying adds
        // documents, so the count moves and a new preview of the same differences gets another
        // fingerprint instead of the recorded answer.
        basis.insert(QStringLiteral("order"), db.scalar(QStringLiteral("SELECT COUNT(*) || ':' || COALESCE(MAX(revision), 0) FROM rob_dokumenti "
                                                                       "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                                        {p.order.vnal, p.order.nalog}));
    } else if (action == u"copy") {
        // The count's own date is the default, so a missing copy date ends in the refusal just
        // below.
        const QDate copyDate = dateParam(sent, "copy_date", date);
        if (copyDate == date)
            throw HttpError(400, QStringLiteral("Novi datum popisa mora biti drugačiji od datuma popisa."));
        if (copyDate.year() != date.year())
            throw HttpError(400, QStringLiteral("Novi datum popisa mora biti u godini popisa."));
        p.copyDay = copyDate.toString(Qt::ISODate);
        p.parameters.insert(QStringLiteral("copy_date"), p.copyDay);
        // Only warehouse and item rows block the copy. A date row alone does not: it may belong to
        // other warehouses' counts, and `writeItems` reuses it.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE status IN ('M', 'P') AND SUBSTR(datum, 1, 10) = ? AND TRIM(mag) = TRIM(?)"),
                      {p.copyDay, p.warehouse})
                .toInt()
            > 0)
            throw HttpError(409, QStringLiteral("Popis magacina ") + p.warehouse.trimmed() + QStringLiteral(" na dan ")
                                     + copyDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" već postoji."));
        // The items go over unchanged, their numbers included.
        for (const QJsonValue& v : p.inventory)
            p.rows.append(v);
    } else {
        // Without dates the period runs from the first of January to the day of the count: a count
        // of 2024-06-30 takes 2024-01-01 to 2024-06-30.
        const QDate from = dateParam(sent, "date_from", QDate(date.year(), 1, 1));
        const QDate to = dateParam(sent, "date_to", date);
        if (from > to)
            throw HttpError(400, QStringLiteral("Početak perioda je posle kraja perioda."));
        const bool byOrderDate = boolParam(sent, "order_date");
        const bool totalPrices = boolParam(sent, "total_prices");
        const QString goodsFrom = textParam(sent, "goods_from").trimmed();
        const QString goodsTo = textParam(sent, "goods_to").trimmed();
        // Defaults are already filled in here, so leaving out `date_to` and sending the count's
        // own date lead to the same parameters.
        p.parameters.insert(QStringLiteral("date_from"), from.toString(Qt::ISODate));
        p.parameters.insert(QStringLiteral("date_to"), to.toString(Qt::ISODate));
        p.parameters.insert(QStringLiteral("order_date"), byOrderDate);
        p.parameters.insert(QStringLiteral("total_prices"), totalPrices);
        p.parameters.insert(QStringLiteral("goods_from"), goodsFrom);
        p.parameters.insert(QStringLiteral("goods_to"), goodsTo);
        // Both bounds are inclusive and an empty one is open. Codes compare as text, so "10" comes
        // before "9" and a range from "1" to "2" takes in "15".
        const auto inRange = [&](const QString& code) {
            return (goodsFrom.isEmpty() || code >= goodsFrom) && (goodsTo.isEmpty() || code <= goodsTo);
        };
        const std::map<QString, Stock> stock = warehouseStock(db, p.warehouse, from, to, byOrderDate);
        if (action == u"generate") {
            const QString quantityFilter = filterParam(sent, "quantity_filter");
            const QString balanceFilter = filterParam(sent, "balance_filter");
            p.parameters.insert(QStringLiteral("quantity_filter"), quantityFilter);
            p.parameters.insert(QStringLiteral("balance_filter"), balanceFilter);
            // Articles already counted are passed over whatever their values, so generating again
            // adds just the articles that are not there yet and leaves entered quantities alone.
            std::set<QString> present;
            for (const QJsonObject& item : items)
                present.insert(item.value(QStringLiteral("sifra")).toString());
            // The whole article list is read once rather than queried per article. If a trimmed
            // code occurs twice, the row read last stays.
            std::map<QString, std::pair<QString, QString>> articles; // naziv, barkod
            for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv), TRIM(COALESCE(barkod, '')) FROM s_roba")))
                articles[r[0]] = {r[1], r[2]};
            // The map runs in code order, so the new rows, and the numbers `writeItems` gives
            // them, follow the article code.
            for (const auto& [code, s] : stock) {
                if (present.contains(code) || !inRange(code) || !passes(quantityFilter, s.quantity) || !passes(balanceFilter, s.value))
                    continue;
                const auto known = articles.find(code);
                const auto [price, kind] = stockPrice(s, totalPrices);
                // The article list's name goes first; the name from the last goods line stands in
                // when the article is unknown or nameless. The counted quantity and price are
                // empty text and not "0", which would read as a count of nothing.
                p.rows.append(QJsonObject{{"sifra", code},
                                          {"naziv", known != articles.end() && !known->second.first.isEmpty() ? known->second.first : s.naziv},
                                          {"barkod", known != articles.end() ? known->second.second : QString()},
                                          {"kol", ""},
                                          {"cena", ""},
                                          {"tip_cen", " "},
                                          {"k_kol", s.quantity.toString()},
                                          {"k_cena", price},
                                          {"tip_kcen", kind}});
            }
        } else {
            // Each switch is recorded whether on or off, so changing one changes the fingerprint
            // even when the resulting rows happen to be equal.
            QStringList flags;
            for (const char* flag : {"book_quantity", "book_price", "actual_quantity", "actual_price", "copy_book_price"}) {
                const bool on = boolParam(sent, flag);
                p.parameters.insert(QLatin1StringView(flag), on);
                if (on)
                    flags.append(QLatin1StringView(flag));
            }
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QJsonObject& item = items[i];
                const QString code = item.value(QStringLiteral("sifra")).toString();
                if (!inRange(code))
                    continue;
                const auto found = stock.find(code);
                // An item with no stock in the period is not skipped: its chosen quantities are
                // set to zero.
                const Stock s = found == stock.end() ? Stock{} : found->second;
                const auto [price, kind] = stockPrice(s, totalPrices);
                // Starts from the full stored item, so fields that no switch selects keep their
                // present values in the UPDATE, which always writes all six.
                QJsonObject next = p.inventory[i].toObject();
                if (flags.contains(u"book_quantity"))
                    next.insert(QStringLiteral("k_kol"), s.quantity.toString());
                if (flags.contains(u"book_price")) {
                    next.insert(QStringLiteral("k_cena"), price);
                    next.insert(QStringLiteral("tip_kcen"), kind);
                }
                if (flags.contains(u"actual_quantity"))
                    next.insert(QStringLiteral("kol"), s.quantity.toString());
                if (flags.contains(u"actual_price")) {
                    next.insert(QStringLiteral("cena"), price);
                    next.insert(QStringLiteral("tip_cen"), kind);
                }
                // Must stay last. It reads the book price after `book_price` may have replaced it,
                // and wins over `actual_price`: with a stored book price of 5.00 and a new one of
                // 5.50, both switches on give a counted price of 5.50.
                if (flags.contains(u"copy_book_price")) {
                    next.insert(QStringLiteral("cena"), next.value(QStringLiteral("k_cena")));
                    next.insert(QStringLiteral("tip_cen"), next.value(QStringLiteral("tip_kcen")));
                }
                // Items that come out the same are left out, so the count tells the real number of
                // changes and untouched rows keep their time and revision.
                if (next != p.inventory[i].toObject()) {
                    p.rows.append(next);
                    p.rowAutos.append(autos[i]);
                }
            }
        }
    }
    // The difference lines themselves are not added: they are derived from the inventory, which is
    // already in the basis. For documents `rows` is empty.
    basis.insert(QStringLiteral("parameters"), p.parameters);
    basis.insert(QStringLiteral("rows"), p.rows);
    p.fingerprint = robFingerprint(basis);
    return p;
}

// Opens no transaction and records nothing, so it can be repeated freely. For documents the reply
// carries the count's items, while `count` is the number of difference lines derived from them.
Reply previewRoute(RequestContext& ctx)
{
    requireGoodsApp(ctx);
    ctx.requireCodeListRead(QStringLiteral("popis"));
    sql::Database& db = goodsDb(ctx);
    const Preview p = preview(ctx, db, ctx.bodyObject(QStringLiteral("parameters")));
    QJsonObject reply{{"count", p.count()}, {"fingerprint", p.fingerprint}};
    if (p.action == u"documents")
        reply.insert(QStringLiteral("inventory"), p.inventory);
    else
        reply.insert(QStringLiteral("rows"), p.rows);
    return Reply::ok(reply);
}

// What a goods line takes from its article: the unit, the tax rate and the tariff code the rate
// came from.
struct ArticleTax
{
    QString jm;
    QString porez;
    QString tbr;
};

// An inventory line goes under its article's unit and tariff, as a typed item does: the posting and
// the tax books read the rate of every item.
ArticleTax articleTax(sql::Database& db, const QString& sifra)
{
    const auto article = db.query(QStringLiteral("SELECT TRIM(jm), TRIM(fax), TRIM(porez) FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {sifra});
    // An article missing from the list does not stop the documents; its line is written without
    // unit or tariff and with rate "0".
    if (article.isEmpty())
        return {QString(), QStringLiteral("0"), QString()};
    // The query gives unit, tariff, rate, but the fields are unit, rate, tariff, hence index 2
    // before index 1.
    ArticleTax t{article[0][0], article[0][2], article[0][1]};
    if (!t.tbr.isEmpty()) {
        // The tariff's rate goes before the article's own. A null answer keeps the article's rate;
        // an empty one replaces it and then becomes "0" below.
        const QString rate = db.scalar(QStringLiteral("SELECT TRIM(stopa) FROM s_tbr WHERE TRIM(sifra) = ?"), {t.tbr});
        if (!rate.isNull())
            t.porez = rate;
    }
    if (t.porez.isEmpty())
        t.porez = QStringLiteral("0");
    return t;
}

// One document per kind of line: surplus in, shortage out, levelling of the values.
QJsonArray writeDocuments(sql::Database& db, const Preview& p)
{
    // `at` further down throws for a line kind not listed here, so a new kind from the engine
    // stops the apply instead of landing in a wrong document.
    const std::map<QString, QString> kinds{{QStringLiteral("+"), QStringLiteral("VIS")}, {QStringLiteral("-"), QStringLiteral("MAN")},
                                           {QStringLiteral("N"), QStringLiteral("N")}};
    // A kind without lines gets no entry and so no empty document. Documents are made in key
    // order: MAN, N, VIS.
    std::map<QString, QList<RobInventoryDifference>> byKind;
    for (const RobInventoryDifference& line : p.lines)
        byKind[kinds.at(line.kind)].append(line);
    QJsonArray documents;
    for (const auto& [vrsta, lines] : byKind) {
        // Taken separately for each kind and inside the caller's transaction, together with the
        // insert that uses the number.
        const QString broj = nextNumber(db, vrsta, p.warehouse);
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, text_m) VALUES(?,?,?,?,?,?,?)"),
                   {vrsta, p.warehouse, broj, p.order.vnal, p.order.nalog, p.parameters.value(QStringLiteral("date")).toString(),
                    QStringLiteral("Popis od ") + p.parameters.value(QStringLiteral("date")).toString()});
        // Item numbers start again at 1 in each document, and the last one doubles as the item
        // count in the reply.
        int rbr = 0;
        for (const RobInventoryDifference& line : lines) {
            const ArticleTax tax = articleTax(db, line.sifra);
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, porez, tbr) "
                                      "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                       {vrsta, p.warehouse, broj, ++rbr, line.sifra, line.naziv, tax.jm, line.quantity, line.price, tax.porez, tax.tbr});
        }
        documents.append(QJsonObject{{"vrsta", vrsta}, {"sifoj", p.warehouse}, {"broj", broj}, {"items", rbr}});
    }
    return documents;
}

void insertItem(sql::Database& db, const QString& datum, const QString& mag, int rbr, const QJsonObject& row, const QString& stamp, qint64 rev)
{
    // The values are bound by position: six here, the six of `kItemFields`, then time and revision
    // make the fourteen placeholders of the statement.
    QVariantList args{datum, mag, rbr, row.value(QStringLiteral("sifra")).toString(), row.value(QStringLiteral("naziv")).toString(),
                      row.value(QStringLiteral("barkod")).toString()};
    for (const char* field : kItemFields)
        args.append(row.value(QLatin1StringView(field)).toString());
    args << stamp << rev;
    db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, rbr, sifra, naziv, barkod, kol, cena, tip_cen, k_kol, k_cena, tip_kcen, "
                              "dt_last, _rev) VALUES('P',?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               args);
}

// The count's rows the generate, update and copy commands write, with the code list's revision
// so that the editors see them.
void writeItems(sql::Database& db, const Preview& p)
{
    // One revision and one time serve all rows of an apply, so they appear to readers of the
    // revision as a single change.
    const qint64 rev = ServerState::nextRevision(db);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (p.action == u"generate") {
        // Numbering goes on from the highest number in use: after 12 the first new item is 13, and
        // an empty count starts at 1. Gaps left by deleted items are not filled.
        int rbr = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(rbr AS INTEGER)), 0) FROM popis WHERE status = 'P' AND SUBSTR(datum, 1, 10) = ? "
                                           "AND TRIM(mag) = TRIM(?)"),
                            {p.parameters.value(QStringLiteral("date")).toString(), p.warehouse})
                      .toInt();
        for (const QJsonValue& v : p.rows)
            insertItem(db, p.storedDatum, p.warehouse, ++rbr, v.toObject(), stamp, rev);
    } else if (p.action == u"update") {
        // Only the six quantity and price fields change, found by the row's own key, so number,
        // article, name and barcode stay as they are.
        for (qsizetype i = 0; i < p.rows.size(); ++i) {
            const QJsonObject row = p.rows[i].toObject();
            QVariantList args;
            for (const char* field : kItemFields)
                args.append(row.value(QLatin1StringView(field)).toString());
            args << stamp << rev << p.rowAutos[i];
            db.execute(QStringLiteral("UPDATE popis SET kol = ?, cena = ?, tip_cen = ?, k_kol = ?, k_cena = ?, tip_kcen = ?, dt_last = ?, _rev = ? "
                                      "WHERE auto = ?"),
                       args);
        }
    } else {
        // Several warehouses share one date row, so it is added only when the day has none. The
        // warehouse row needs no such test, because `preview` refused an existing one within this
        // same transaction.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE status = 'D' AND SUBSTR(datum, 1, 10) = ?"), {p.copyDay}).toInt() == 0)
            db.execute(QStringLiteral("INSERT INTO popis(status, datum, dt_last, _rev) VALUES('D', ?, ?, ?)"), {p.copyDay, stamp, rev});
        db.execute(QStringLiteral("INSERT INTO popis(status, datum, mag, naziv, dt_last, _rev) VALUES('M', ?, ?, ?, ?, ?)"),
                   {p.copyDay, p.warehouse, p.warehouseName, stamp, rev});
        // The copied items keep their numbers, unlike generated ones, so both counts list the same
        // article under the same number.
        for (const QJsonValue& v : p.rows)
            insertItem(db, p.copyDay, p.warehouse, v.toObject().value(QStringLiteral("rbr")).toInt(), v.toObject(), stamp, rev);
    }
}

// Checks the rights, looks for an earlier answer, recomputes the preview, compares fingerprints,
// writes and records the answer, in that order. An exception on the way leaves the transaction
// without its commit.
Reply applyRoute(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QJsonObject sent = ctx.bodyObject(QStringLiteral("parameters"));
    // Not checked against the known actions yet: an unknown one needs the edit right here and is
    // refused later by `preview`.
    const QString action = textParam(sent, "action");
    // Filling a count or starting one on a new date adds to the count; the others change its items.
    ctx.requireCodeListWrite(QStringLiteral("popis"), action == u"generate" || action == u"copy" ? QStringLiteral("add") : QStringLiteral("edit"));
    const QString fingerprint = robConfirmedFingerprint(ctx, QStringLiteral("Obrada popisa nije potvrđena."));
    sql::Database& db = goodsDb(ctx);
    // Must come before the lookup of an earlier answer, which reads one of these tables.
    ensureInventoryTables(db);
    // Covers the lookup, the recomputation, the writes and the recorded answer, so what was
    // compared is what gets written.
    sql::Transaction tx(db);
    if (action == u"documents") {
        // The repeat is looked up before the preview is recomputed, because the first apply has
        // itself changed the count or the order: its fingerprint would no longer match and a
        // resent request would end in a conflict instead of its answer.
        if (const std::optional<QJsonObject> first = robApplyRepeat(ctx, db, QStringLiteral("rob_inventory_applied"), fingerprint))
            return Reply::ok(*first);
    } else if (const QString earlier = db.scalar(QStringLiteral("SELECT reply FROM rob_inventory_applied WHERE fingerprint = ?"), {fingerprint});
               !earlier.isEmpty()) {
        // The answer of documents is given only to one who may use their order's kind.
        const QJsonObject first = QJsonDocument::fromJson(earlier.toUtf8()).object();
        // The action comes from the request while the answer is found by fingerprint alone, so the
        // stored answer is asked whether it belongs to documents.
        if (first.contains(QStringLiteral("vnal")))
            requireKind(ctx, first.value(QStringLiteral("vnal")).toString());
        return Reply::ok(first);
    }
    const Preview p = preview(ctx, db, sent);
    if (fingerprint != p.fingerprint)
        throw HttpError(409, QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    // A copy may be empty, as it still creates the date and warehouse rows; the other commands
    // would write nothing.
    if (p.count() == 0 && action != u"copy")
        throw HttpError(409, QStringLiteral("Nema stavki za izabranu obradu."));

    QJsonObject result{{"count", p.count()}, {"action", action}};
    if (action == u"documents") {
        result.insert(QStringLiteral("vnal"), p.order.vnal);
        result.insert(QStringLiteral("nalog"), p.order.nalog);
        result.insert(QStringLiteral("documents"), writeDocuments(db, p));
    } else {
        writeItems(db, p);
    }
    // Recorded in the same transaction as the writes, so a repeat finds an answer exactly when the
    // work was committed.
    robRecordApply(db, QStringLiteral("rob_inventory_applied"), fingerprint, result);
    tx.commit();
    return Reply::ok(result);
}

} // namespace

ZUV_SERVER_ROUTES(rob_inventory)
{
    // Both are POST routes, since the preview too takes its parameters from a JSON body.
    routes.post(QStringLiteral("/rob/inventory/preview"), Access::Firm, previewRoute);
    routes.post(QStringLiteral("/rob/inventory/apply"), Access::Firm, applyRoute);
}

// The items of one document: the information the item operations start from and the bulk changes
// (quantities, prices, discounts, price lists, fills from the goods and stock lists, levelling), in
// two phases (rob_operations_support.h).

#include "appserver/goods/rob_operations_support.h"
#include "appserver/pos/pos_schema.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::rob_ops;

namespace {
// ---- the items of one document: information and bulk changes ----

struct Item
{
    int rbr = 0;
    QString sifra, kolicina, cena, rabat;
};

QList<Item> documentItems(sql::Database& db, const Doc& d)
{
    QList<Item> items;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, kolicina, cena, rabat FROM rob_stavke WHERE vrsta = ? AND "
                                                        "sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {d.vrsta, d.sifoj, d.broj}))
        items.append({r[0].toInt(), r[1], r[2], r[3], r[4]});
    return items;
}

QStringList itemsState(const QList<Item>& items)
{
    QStringList state;
    state.reserve(items.size());
    for (const Item& it : items)
        state.append(QString::number(it.rbr) + u'|' + it.sifra + u'|' + it.kolicina + u'|' + it.cena + u'|' + it.rabat);
    return state;
}

// A typed number of an operation's parameters ("," or "." as the mark); a blank one is `fallback`.
ZuvNumber typedNumber(const QJsonObject& params, const char* key, const QString& label, const QString& fallback = QStringLiteral("0"))
{
    QString text = params.value(QLatin1StringView(key)).toVariant().toString().trimmed().replace(u',', u'.');
    if (text.isEmpty())
        text = fallback;
    static const QRegularExpression pattern(QStringLiteral("^[-+]?\\d{1,15}(\\.\\d{0,8})?$"));
    if (!pattern.match(text).hasMatch())
        throw HttpError(400, label + QStringLiteral(": neispravan broj ") + text + u'.');
    return ZuvNumber::parse(text.startsWith(u'+') ? text.mid(1) : text);
}

QString typedText(const QJsonObject& params, const char* key)
{
    return params.value(QLatin1StringView(key)).toVariant().toString().trimmed();
}


// The price columns a goods item has: one price.
QJsonArray itemPriceColumns()
{
    return {QJsonObject{{"field", "cena"}, {"label", "Cena"}}};
}

const Item& selectedItem(const QList<Item>& items, int rbr)
{
    for (const Item& it : items)
        if (it.rbr == rbr)
            return it;
    throw HttpError(400, QStringLiteral("Odaberite stavku dokumenta (stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji)."));
}

std::optional<QString> averagePrice(sql::Database& db, const Doc& doc, const QString& sifra);

// A price an article had elsewhere, by the kind of source the operator chose.
std::optional<QString> sourcePrice(sql::Database& db, const QString& source, const Doc& doc, const QString& sifra)
{
    if (source == u"average")
        return averagePrice(db, doc, sifra);
    if (source == u"planned")
        return db.scalar(QStringLiteral("SELECT cena FROM s_roba WHERE TRIM(sifra) = TRIM(?) LIMIT 1"), {sifra});
    QString smer;
    if (source == u"last_in" || source == u"last_purchase")
        smer = QStringLiteral("U");
    else if (source == u"last_out")
        smer = QStringLiteral("I");
    else
        throw HttpError(400, QStringLiteral("Nepoznat izvor cene: ") + source + u'.');
    const auto rows = db.query(QStringLiteral("SELECT s.cena FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj "
                                              "AND d.broj = s.broj JOIN rob_vrste_dok k ON k.vrsta = d.vrsta WHERE TRIM(s.sifra) = TRIM(?) "
                                              "AND k.smer = ? AND NOT (d.vrsta = ? AND d.sifoj = ? AND d.broj = ?) "
                                              "ORDER BY d.datum DESC, d.broj DESC, s.rbr DESC LIMIT 1"),
                               {sifra, smer, doc.vrsta, doc.sifoj, doc.broj});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

// The firm's price lists: the goods list's own prices ("ROBA") and the retail prices of each
// warehouse that has them ("MP" and the warehouse).
QJsonArray priceLists(sql::Database& db)
{
    QJsonArray rows{QJsonObject{{"SIFRA", "ROBA"}, {"NAZIV", "Cenovnik robe"}, {"VRSTA", "1"}}};
    ensurePosTables(db);
    for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT TRIM(sifoj) FROM pos_prices ORDER BY 1")))
        rows.append(QJsonObject{{"SIFRA", QStringLiteral("MP") + r[0]}, {"NAZIV", QStringLiteral("Maloprodajni cenovnik magacina ") + r[0]}, {"VRSTA", "1"}});
    return rows;
}

// An article's price in one of those lists; none when the list does not hold it.
std::optional<QString> listPrice(sql::Database& db, const QString& list, const QString& sifra)
{
    if (list == u"ROBA")
        return db.scalar(QStringLiteral("SELECT cena FROM s_roba WHERE TRIM(sifra) = TRIM(?) LIMIT 1"), {sifra});
    if (!list.startsWith(QStringLiteral("MP")))
        throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ne postoji."));
    ensurePosTables(db);
    const auto rows = db.query(QStringLiteral("SELECT cena FROM pos_prices WHERE TRIM(sifoj) = ? AND TRIM(sifra) = TRIM(?)"), {list.mid(2), sifra});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

// The article rows a fill adds: code, name, unit, price, tax rate, tariff.
struct NewItem
{
    QString sifra, naziv, jm, kolicina, cena, porez, tbr;
    QString extra = QStringLiteral("{}");
};

QList<NewItem> articlesToAdd(sql::Database& db, const QJsonObject& params)
{
    QString where = QStringLiteral("1 = 1");
    QVariantList args;
    const QString from = typedText(params, "sifra_od");
    const QString to = typedText(params, "sifra_do");
    if (!from.isEmpty()) {
        where += QStringLiteral(" AND TRIM(sifra) >= ?");
        args << from;
    }
    if (!to.isEmpty()) {
        where += QStringLiteral(" AND TRIM(sifra) <= ?");
        args << to;
    }
    if (const QString tariff = typedText(params, "tariff"); !tariff.isEmpty()) {
        where += QStringLiteral(" AND TRIM(fax) = ?");
        args << tariff;
    }
    if (const QString group = typedText(params, "goods_type"); !group.isEmpty()) {
        where += QStringLiteral(" AND TRIM(grupa) = ?");
        args << group;
    }
    QList<NewItem> rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE ") + where
                                             + QStringLiteral(" ORDER BY sifra LIMIT 5001"),
                                         args))
        rows.append({r[0], r[1].trimmed(), r[2].trimmed(), QStringLiteral("0"), r[3].trimmed(), r[4].trimmed(), r[5].trimmed()});
    if (rows.size() > 5000)
        throw HttpError(400, QStringLiteral("Izbor obuhvata više od 5000 artikala. Suzite raspon šifara."));
    return rows;
}

// The materials of a finished product's bill of materials, for the quantity produced.
QList<NewItem> materialsOf(sql::Database& db, const QString& product, const ZuvNumber& quantity)
{
    const QString normativ =
        db.scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {product});
    const QJsonArray parts = QJsonDocument::fromJson(normativ.toUtf8()).array();
    if (parts.isEmpty())
        throw HttpError(400, QStringLiteral("Gotov proizvod ") + product + QStringLiteral(" nema sastavnicu."));
    QList<NewItem> rows;
    for (const QJsonValue& v : parts) {
        const QString code = v.toObject().value(QStringLiteral("naziv")).toVariant().toString().trimmed();
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty())
            throw HttpError(400, QStringLiteral("Materijal ") + code + QStringLiteral(" iz sastavnice ne postoji u šifarniku robe."));
        const ZuvNumber each = robDecimal(v.toObject().value(QStringLiteral("kolicina")).toVariant().toString());
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), (each * quantity).round(kQuantityPlaces).fixed(kQuantityPlaces),
                     a[0][3].trimmed(), a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// The articles of a warehouse's stock list with their stock as the quantity: receipts less issues
// of the period (officialized documents unless the unofficial ones are asked for), filtered by code
// range and by the sign of the stock ("S" all, "+", "-", "0", "R" any but zero).
struct StockMove
{
    ZuvNumber in = ZuvNumber::fromInt(0);
    ZuvNumber out = ZuvNumber::fromInt(0);
    // The book value of the stock: receipts at their net price, issues at the average price of the
    // stock they leave, levellings by their amounts.
    ZuvNumber value = ZuvNumber::fromInt(0);
    // The price of the last receipt (net) or levelling: the book price of an article whose stock is gone.
    QString lastIn;
    ZuvNumber stock() const { return in - out; }
};

struct StockQuery
{
    QString mag, from, asOf, codeFrom, codeTo;
    bool unposted = false;
};

QMap<QString, StockMove> warehouseMoves(sql::Database& db, const StockQuery& q);

QMap<QString, StockMove> stockMoves(RequestContext& ctx, sql::Database& db, const QJsonObject& params);

QList<NewItem> stockToAdd(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    const QString filter = typedText(params, "quantity_filter").isEmpty() ? QStringLiteral("S") : typedText(params, "quantity_filter");
    QList<NewItem> rows;
    const ZuvNumber zero = ZuvNumber::fromInt(0);
    const QMap<QString, StockMove> moves = stockMoves(ctx, db, params);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const ZuvNumber q = it.value().stock();
        const bool keep = filter == u"S" || (filter == u"+" && q > zero) || (filter == u"-" && q < zero) || (filter == u"0" && q == zero)
                          || (filter == u"R" && q != zero);
        if (!keep)
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), q.round(kQuantityPlaces).fixed(kQuantityPlaces), a[0][3].trimmed(),
                     a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// Receipts and issues per article of the source warehouse over the period and code range.
QMap<QString, StockMove> stockMoves(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    const QString typed = typedText(params, "stock_mag");
    const std::optional<QString> mag = storedWarehouse(db, params.value(QStringLiteral("stock_mag")).toVariant().toString());
    if (!mag)
        throw HttpError(400, QStringLiteral("Izvorni magacin ne postoji: ") + typed + u'.');
    requireWarehouse(ctx, db, *mag);
    return warehouseMoves(db, {*mag, typedText(params, "date_from"), typedText(params, "as_of"), typedText(params, "sifra_od"),
                               typedText(params, "sifra_do"), params.value(QStringLiteral("include_unposted")).toBool()});
}

// The average (book) price of an article in the document's warehouse on the document's date: the
// book value of its officialized stock over the stock; with the stock gone, the price it last came
// in at; none when it never moved there.
std::optional<QString> averagePrice(sql::Database& db, const Doc& doc, const QString& sifra)
{
    const QString code = sifra.trimmed();
    const QMap<QString, StockMove> moves = warehouseMoves(db, {doc.sifoj, {}, doc.datum, code, code, false});
    const auto it = moves.constFind(code);
    if (it == moves.constEnd())
        return std::nullopt;
    if (it->stock() > ZuvNumber::fromInt(0))
        return (it->value / it->stock()).round(kPricePlaces).fixed(kPricePlaces);
    if (it->lastIn.isEmpty())
        return std::nullopt;
    return it->lastIn;
}

// A levelling document: its items change the book value of the stock, never its quantity.
bool isLevelling(const QString& vrsta)
{
    return vrsta.trimmed() == u"N";
}

// An exact amount kept in an item's extra fields as {"$number": text}, the form the posting reads.
QJsonObject exactAmount(const ZuvNumber& n, int places)
{
    return {{"$number", n.round(places).fixed(places)}};
}

ZuvNumber extraAmount(const QJsonObject& extra, const char* key)
{
    const QJsonValue v = extra.value(QLatin1StringView(key));
    return robDecimal(v.isObject() ? v.toObject().value(QStringLiteral("$number")).toVariant().toString() : v.toVariant().toString());
}

// Moves of warehouse `q.mag` in date order: receipts ("U") and transfers into it add, issues ("I")
// and transfers out of it ("P") take away.
QMap<QString, StockMove> warehouseMoves(sql::Database& db, const StockQuery& q)
{
    QMap<QString, StockMove> moves;
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    for (const QStringList& m : db.query(QStringLiteral("SELECT TRIM(s.sifra), COALESCE(k.smer, 'I'), s.kolicina, d.status, d.datum, s.cena, s.rabat, "
                                                        "d.vrsta, d.sifoj = ?1, s.extra FROM rob_stavke s "
                                                        "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                        "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta "
                                                        "WHERE d.sifoj = ?1 OR (k.smer = 'P' AND d.sifpp = ?1) "
                                                        "ORDER BY d.datum, d.rowid, s.rbr"),
                                         {q.mag})) {
        if ((!q.unposted && m[3].trimmed().isEmpty()) || (!q.from.isEmpty() && m[4] < q.from) || (!q.asOf.isEmpty() && m[4] > q.asOf)
            || (!q.codeFrom.isEmpty() && m[0] < q.codeFrom) || (!q.codeTo.isEmpty() && m[0] > q.codeTo))
            continue;
        const ZuvNumber qty = robDecimal(m[2]);
        StockMove& move = moves[m[0]];
        const bool own = m[8] == u"1";
        if (isLevelling(m[7])) {
            if (own) {
                move.value = move.value + extraAmount(QJsonDocument::fromJson(m[9].toUtf8()).object(), "izn_niv");
                move.lastIn = robDecimal(m[5]).round(2).fixed(2);
            }
            continue;
        }
        const bool incoming = (m[1] == u"U" && own) || (m[1] == u"P" && !own);
        if (incoming) {
            const ZuvNumber net = robDecimal(m[5]) - (robDecimal(m[5]) * robDecimal(m[6]) / hundred);
            move.in = move.in + qty;
            move.value = move.value + (qty * net).round(2);
            move.lastIn = net.round(2).fixed(2);
        } else if (own && (m[1] == u"I" || m[1] == u"P")) {
            const ZuvNumber stock = move.stock();
            // An issue takes its share of the value; from no stock it leaves at its own price.
            const ZuvNumber share = stock > ZuvNumber::fromInt(0) ? move.value * qty / stock : qty * robDecimal(m[5]);
            move.out = move.out + qty;
            move.value = move.value - share.round(2);
        }
    }
    return moves;
}

// The minimum stock the article's card names ("Min. količina"); 0 when it names none.
ZuvNumber minimumStock(sql::Database& db, const QString& sifra)
{
    if (!db.tableExists(QStringLiteral("_zuv_roba_details")))
        return ZuvNumber::fromInt(0);
    const QString text = db.scalar(QStringLiteral("SELECT min_kol FROM _zuv_roba_details WHERE TRIM(sifra) = ? LIMIT 1"), {sifra.trimmed()});
    return robDecimal(text.trimmed().replace(u',', u'.'));
}

// The candidates of an order picked from the stock list: each article with its moves, its stock and
// the minimum of its card, proposed for what its stock lacks to that minimum (to nothing when it
// names none); "below_minimum" keeps only the articles whose stock is under it.
QJsonArray stockCandidates(RequestContext& ctx, sql::Database& db, const QJsonObject& params)
{
    QJsonArray rows;
    const bool belowMinimumOnly = params.value(QStringLiteral("below_minimum")).toBool();
    const QMap<QString, StockMove> moves = stockMoves(ctx, db, params);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const auto a = db.query(QStringLiteral("SELECT naziv, jm FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        const ZuvNumber stock = it.value().stock();
        const ZuvNumber minimum = minimumStock(db, it.key());
        if (belowMinimumOnly && !(stock < minimum))
            continue;
        rows.append(QJsonObject{{"SIFRA", it.key()},
                                {"OP_NAME", a[0][0].trimmed()},
                                {"OP_UNIT", a[0][1].trimmed()},
                                {"OP_IN", it.value().in.toString()},
                                {"OP_OUT", it.value().out.toString()},
                                {"OP_STOCK", stock.toString()},
                                {"OP_MIN", minimum.toString()},
                                {"KOLICINA", stock < minimum ? (minimum - stock).round(kQuantityPlaces).fixed(kQuantityPlaces) : QStringLiteral("0")}});
    }
    return rows;
}

// The articles picked for the order, each with the quantity the operator gave.
QList<NewItem> selectedArticles(sql::Database& db, const QJsonArray& selection)
{
    QList<NewItem> rows;
    for (const QJsonValue& v : selection) {
        const QString code = v.toObject().value(QStringLiteral("SIFRA")).toVariant().toString().trimmed();
        const ZuvNumber qty = typedNumber(v.toObject(), "KOLICINA", QStringLiteral("Količina porudžbine"));
        if (qty <= ZuvNumber::fromInt(0))
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty())
            throw HttpError(400, QStringLiteral("Artikal ") + code + QStringLiteral(" ne postoji u šifarniku robe."));
        rows.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), qty.round(kQuantityPlaces).fixed(kQuantityPlaces), a[0][3].trimmed(),
                     a[0][4].trimmed(), a[0][5].trimmed()});
    }
    return rows;
}

// The extra member that holds an item field the copy offers beside the discount: the margin and
// the second discount; nothing for any other code.
const char* copiedExtraKey(const QString& code)
{
    if (code == u"MARZA")
        return "marza";
    if (code == u"RABAT2")
        return "rabat2";
    return nullptr;
}

// The extra fields of every item of the document, by item number.
QHash<int, QJsonObject> itemExtras(sql::Database& db, const Doc& d)
{
    QHash<int, QJsonObject> extras;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, extra FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                         {d.vrsta, d.sifoj, d.broj}))
        extras.insert(r[0].toInt(), QJsonDocument::fromJson(r[1].toUtf8()).object());
    return extras;
}

// One planned change of an item: only the fields that change.
struct ItemChange
{
    int rbr = 0;
    std::optional<QString> kolicina, cena, rabat, extra;
};

// A value multiplied by the coefficient, or divided by it when the operator chose "D".
ZuvNumber scaledBy(const QJsonObject& params, const ZuvNumber& value, const ZuvNumber& by)
{
    if (by == ZuvNumber::fromInt(0))
        throw HttpError(400, QStringLiteral("Koeficijent ne sme biti 0."));
    return typedText(params, "mode") == u"D" ? value / by : value * by;
}

// The firm's price lists have one price column, the first.
void requireFirstColumn(const QJsonObject& params, const QString& list)
{
    const QString column = typedText(params, "price_column");
    if (!column.isEmpty() && column != u"0")
        throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ima samo kolonu 0."));
}

QString chosenList(const QJsonObject& params)
{
    const QString list = typedText(params, "price_list");
    if (list.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite cenovnik."));
    requireFirstColumn(params, list);
    return list;
}

// A number rounded once to at most `maxPlaces`, shown with the places it needs but at least `minPlaces`.
QString placesText(const ZuvNumber& n, int minPlaces, int maxPlaces)
{
    QString text = n.round(maxPlaces).fixed(maxPlaces);
    for (int places = maxPlaces; places > minPlaces && text.endsWith(u'0'); --places)
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// An item's value as the document sums it: quantity times price, to the cent.
ZuvNumber itemValue(const Item& it)
{
    return (robDecimal(it.kolicina) * robDecimal(it.cena)).round(2);
}

// An item's value after its first discount, as the document computes that discount.
ZuvNumber itemNetValue(const Item& it)
{
    const ZuvNumber gross = itemValue(it);
    return gross - (gross * robDecimal(it.rabat) / ZuvNumber::fromInt(100)).round(2);
}

ZuvNumber floorOf(const ZuvNumber& n)
{
    const ZuvNumber t = n.truncated();
    return t > n ? t - ZuvNumber::fromInt(1) : t;
}

// The discount percentages that give each item its share of `amount` (to the cent), the shares
// adding up to `amount` exactly: each item takes its value's part rounded down to the cent, and the
// cents left go one each to the items whose parts lost the most (the earlier item on a tie). An item's
// percentage has the fewest places from four up that give back its share, as the document computes
// a discount (value x percentage / 100, to the cent); an item of no value carries the document's
// overall percentage, which takes nothing from it.
QStringList distributedDiscounts(const QList<ZuvNumber>& values, const ZuvNumber& total, const ZuvNumber& amount)
{
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    const ZuvNumber cent = ZuvNumber::fromInt(1, 2);
    QList<ZuvNumber> shares;
    QList<std::pair<ZuvNumber, qsizetype>> remainders;
    ZuvNumber given = ZuvNumber::fromInt(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ZuvNumber exact = amount * values[i] / total;
        const ZuvNumber down = floorOf(exact * hundred) / hundred;
        shares.append(down);
        given = given + down;
        remainders.append({exact - down, i});
    }
    std::stable_sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype left = ((amount - given) * hundred).round(0).toInt(), k = 0; left > 0 && k < remainders.size(); --left, ++k)
        shares[remainders[k].second] = shares[remainders[k].second] + cent;
    constexpr int kLeastPlaces = 4;
    QStringList percents;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isZero())
            percents.append((amount * hundred / total).round(kLeastPlaces).fixed(kLeastPlaces));
        else
            percents.append(robDiscountPercent(values[i], shares[i], kLeastPlaces));
    }
    return percents;
}

// ---- the partner's discount scale: the discount a document earns by its value ----

// A partner's scale is a list of thresholds: a document worth at least `od_iznosa` earns `rabat`
// percent, up to the next threshold. Kept per partner (by the code without its blanks) with a
// revision, so that a save over a scale someone else changed meanwhile is refused.
void ensureScaleTables(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_partner_rabat_skala(sifpp TEXT NOT NULL, od_iznosa TEXT NOT NULL, "
                              "rabat TEXT NOT NULL, PRIMARY KEY(sifpp, od_iznosa))"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_partner_rabat_skala_rev(sifpp TEXT PRIMARY KEY, revision INTEGER NOT NULL)"));
}

struct ScaleStep
{
    ZuvNumber from;
    QString fromText, rabat;
};

// The partner's thresholds from the lowest up.
QList<ScaleStep> partnerScale(sql::Database& db, const QString& sifpp)
{
    ensureScaleTables(db);
    QList<ScaleStep> steps;
    for (const QStringList& r : db.query(QStringLiteral("SELECT od_iznosa, rabat FROM rob_partner_rabat_skala WHERE sifpp = ?"), {sifpp.trimmed()}))
        steps.append({robDecimal(r[0]), r[0], r[1]});
    std::sort(steps.begin(), steps.end(), [](const ScaleStep& a, const ScaleStep& b) { return a.from < b.from; });
    return steps;
}

qint64 scaleRevision(sql::Database& db, const QString& sifpp)
{
    ensureScaleTables(db);
    return db.scalar(QStringLiteral("SELECT revision FROM rob_partner_rabat_skala_rev WHERE sifpp = ?"), {sifpp.trimmed()}).toLongLong();
}

// The percentage the document's partner grants on a document of this value.
ZuvNumber scalePercent(sql::Database& db, const Doc& doc, const ZuvNumber& total)
{
    const QString partner = doc.sifpp.trimmed();
    if (partner.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument nema partnera, pa se rabatna skala ne može primeniti."));
    const QList<ScaleStep> steps = partnerScale(db, partner);
    if (steps.isEmpty())
        throw HttpError(400, QStringLiteral("Partner ") + partner + QStringLiteral(" nema rabatnu skalu."));
    const ScaleStep* reached = nullptr;
    for (const ScaleStep& s : steps)
        if (s.from <= total)
            reached = &s;
    if (!reached)
        throw HttpError(400, QStringLiteral("Vrednost dokumenta ") + total.fixed(2) + QStringLiteral(" ne dostiže prvi prag rabatne skale partnera ")
                                 + partner + QStringLiteral(" (") + steps.first().fromText + QStringLiteral(")."));
    return robDecimal(reached->rabat);
}

QJsonObject scaleReply(sql::Database& db, const QString& sifpp)
{
    QJsonArray rows;
    for (const ScaleStep& s : partnerScale(db, sifpp))
        rows.append(QJsonObject{{"od_iznosa", s.fromText}, {"rabat", s.rabat}});
    return {{"sifpp", sifpp.trimmed()}, {"rows", rows}, {"revision", scaleRevision(db, sifpp)}};
}

// The partner a scale request names; he must be in the code list.
QString scalePartner(sql::Database& db, const QString& typed)
{
    if (typed.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Navedite partnera."));
    if (!storedPartner(db, typed))
        throw HttpError(404, QStringLiteral("Partner ") + typed.trimmed() + QStringLiteral(" ne postoji."));
    return typed.trimmed();
}

// GET /rob/partner/rabatna-skala?sifpp=: the partner's thresholds and their revision (0 when he has none).
Reply readScale(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    return Reply::ok(scaleReply(db, scalePartner(db, ctx.query(QStringLiteral("sifpp")))));
}

// POST /rob/partner/rabatna-skala {sifpp, revision, rows: [{od_iznosa, rabat}]}: the partner's whole
// scale replaced, under the partner list's edit right; an empty list takes it away.
Reply saveScale(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    ctx.requireCodeListWrite(QStringLiteral("s_pp"), QStringLiteral("edit"));
    sql::Database& db = goodsDb(ctx);
    const QString partner = scalePartner(db, ctx.bodyString(QStringLiteral("sifpp")));
    const QJsonValue rowsValue = ctx.body().value(QStringLiteral("rows"));
    if (!rowsValue.isArray())
        throw HttpError(400, QStringLiteral("Nedostaju pragovi rabatne skale."));
    const QJsonArray rows = rowsValue.toArray();
    constexpr int kMostSteps = 100;
    if (rows.size() > kMostSteps)
        throw HttpError(400, QStringLiteral("Rabatna skala može imati najviše 100 pragova."));
    QMap<QString, QString> steps; // threshold → percentage, both as stored
    QSet<QString> seen;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const ZuvNumber from = typedNumber(row, "od_iznosa", QStringLiteral("Od iznosa"));
        const ZuvNumber rabat = typedNumber(row, "rabat", QStringLiteral("Rabat"));
        if (from < ZuvNumber::fromInt(0))
            throw HttpError(400, QStringLiteral("Prag rabatne skale ne sme biti negativan."));
        if (from.round(2) != from)
            throw HttpError(400, QStringLiteral("Prag rabatne skale ima najviše dve decimale: ") + typedText(row, "od_iznosa") + u'.');
        if (rabat < ZuvNumber::fromInt(0) || rabat > ZuvNumber::fromInt(100))
            throw HttpError(400, QStringLiteral("Rabat skale mora biti između 0 i 100."));
        if (rabat.round(kDiscountPlaces) != rabat)
            throw HttpError(400, QStringLiteral("Rabat skale ima najviše četiri decimale: ") + typedText(row, "rabat") + u'.');
        const QString fromText = from.fixed(2);
        if (seen.contains(fromText))
            throw HttpError(400, QStringLiteral("Prag ") + fromText + QStringLiteral(" je naveden dva puta."));
        seen.insert(fromText);
        steps.insert(fromText, placesText(rabat, 2, kDiscountPlaces));
    }
    sql::Transaction tx(db);
    const qint64 revision = scaleRevision(db, partner);
    if (ctx.body().value(QStringLiteral("revision")).toVariant().toLongLong() != revision)
        throw HttpError(409, QStringLiteral("Rabatnu skalu partnera je u međuvremenu promenio drugi operater. Učitajte je ponovo."));
    db.execute(QStringLiteral("DELETE FROM rob_partner_rabat_skala WHERE sifpp = ?"), {partner});
    for (auto it = steps.cbegin(); it != steps.cend(); ++it)
        db.execute(QStringLiteral("INSERT INTO rob_partner_rabat_skala(sifpp, od_iznosa, rabat) VALUES(?,?,?)"), {partner, it.key(), it.value()});
    db.execute(QStringLiteral("INSERT INTO rob_partner_rabat_skala_rev(sifpp, revision) VALUES(?, ?) "
                              "ON CONFLICT(sifpp) DO UPDATE SET revision = excluded.revision"),
               {partner, revision + 1});
    tx.commit();
    return Reply::ok(scaleReply(db, partner));
}

// ---- the document's prices written into a price list ----

// Where an export writes: the goods list's own prices (a code list, under its edit right) or the
// retail prices of one warehouse the operator may use.
struct ListTarget
{
    QString code;
    QString sifoj; // empty for the goods list
};

ListTarget listTarget(RequestContext& ctx, sql::Database& db, const QString& list)
{
    if (list == u"ROBA") {
        ctx.requireCodeListWrite(QStringLiteral("s_roba"), QStringLiteral("edit"));
        return {list, {}};
    }
    if (list.startsWith(QStringLiteral("MP"))) {
        if (const std::optional<QString> mag = storedWarehouse(db, list.mid(2))) {
            requireWarehouse(ctx, db, *mag);
            return {list, *mag};
        }
    }
    throw HttpError(400, QStringLiteral("Cenovnik ") + list + QStringLiteral(" ne postoji."));
}

struct ListPrice
{
    QString sifra; // as the goods list stores it
    QString cena;
    int rbr = 0;
};

// The export changes no item of the document, so it runs on an officialized one too. Each article
// gets its item's price scaled by the coefficient; an item without a price writes nothing, and two
// items of one article with different prices are refused rather than one of them chosen.
Plan priceExport(RequestContext& ctx, sql::Database& db, const Doc& doc, const QJsonObject& params)
{
    const QString field = typedText(params, "field");
    if (!field.isEmpty() && field != u"cena")
        throw HttpError(400, QStringLiteral("Dokument nema polje cene ") + field + u'.');
    const QString list = chosenList(params);
    const ListTarget target = listTarget(ctx, db, list);
    const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
    const QString group = typedText(params, "goods_type");
    QMap<QString, ListPrice> prices;
    for (const Item& it : documentItems(db, doc)) {
        const QString code = it.sifra.trimmed();
        if (code.isEmpty())
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, TRIM(grupa) FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
        if (a.isEmpty() || (!group.isEmpty() && a[0][1] != group))
            continue;
        const ZuvNumber price = scaledBy(params, robDecimal(it.cena), k).round(kPricePlaces);
        if (price <= ZuvNumber::fromInt(0))
            continue;
        const QString text = price.fixed(kPricePlaces);
        const auto seen = prices.constFind(code);
        if (seen != prices.constEnd() && seen->cena != text)
            throw HttpError(409, QStringLiteral("Artikal ") + code + QStringLiteral(" ima u dokumentu različite cene (stavke ")
                                     + QString::number(seen->rbr) + QStringLiteral(" i ") + QString::number(it.rbr)
                                     + QStringLiteral("); cenovnik može dobiti samo jednu."));
        prices.insert(code, {a[0][0], text, it.rbr});
    }
    Plan plan;
    plan.preview = {{"count", int(prices.size())}, {"price_list", list}};
    plan.state = docState(doc) + QStringList{list};
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        plan.state.append(it.key() + u'|' + it->cena + u'|' + listPrice(db, list, it.key()).value_or(QStringLiteral("-")));
    plan.apply = [&db, target, prices] {
        if (target.sifoj.isEmpty()) {
            // One revision for the whole export: the clients' copies of the goods list follow it.
            const qint64 rev = ServerState::nextRevision(db);
            sql::Statement update(db, QStringLiteral("UPDATE s_roba SET cena = ?, dt_last = ?, _rev = ? WHERE sifra = ?"));
            for (const ListPrice& p : prices) {
                update.bindAll({p.cena, robStamp(), rev, p.sifra});
                update.exec();
            }
        } else {
            ensurePosTables(db);
            for (const ListPrice& p : prices) {
                if (db.execute(QStringLiteral("UPDATE pos_prices SET cena = ? WHERE sifoj = ? AND TRIM(sifra) = TRIM(?)"), {p.cena, target.sifoj, p.sifra}) == 0)
                    db.execute(QStringLiteral("INSERT INTO pos_prices(sifoj, sifra, cena) VALUES(?,?,?)"), {target.sifoj, p.sifra, p.cena});
            }
        }
        return QJsonObject{{"count", int(prices.size())}, {"price_list", target.code}};
    };
    return plan;
}

// ---- levelling: the book price of a warehouse's stock brought to another price ----

// What a levelling item carries besides its quantity (the stock) and price (the new one): the book
// price it replaces and the amount by which the stock's value changes, which the posting reads as
// IZN_NIV. The item's description says both, unless the operator wrote one of his own.
QString levellingExtra(const QString& stored, const ZuvNumber& oldPrice, const ZuvNumber& amount)
{
    QJsonObject extra = QJsonDocument::fromJson(stored.toUtf8()).object();
    extra.insert(QStringLiteral("stara_cena"), exactAmount(oldPrice, kPricePlaces));
    extra.insert(QStringLiteral("izn_niv"), exactAmount(amount, kPricePlaces));
    const QString opis = extra.value(QStringLiteral("opis")).toString();
    const QString ours = QStringLiteral("Stara cena ");
    if (opis.isEmpty() || opis.startsWith(ours))
        extra.insert(QStringLiteral("opis"), ours + oldPrice.fixed(kPricePlaces) + QStringLiteral(", nivelacija ") + amount.fixed(kPricePlaces));
    return QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
}

// The levelling of the document's warehouse as of the chosen day, over the officialized documents:
// every article whose book price differs from the chosen one (or whose stock value does not match
// it) gets an item with its stock, the new price, the old one and the difference in value. An
// article already in the document has its item computed again; the others are added.
void planLevelling(sql::Database& db, const Doc& doc, const QList<Item>& items, const QJsonObject& params, QList<ItemChange>& changes,
                   QList<NewItem>& added)
{
    if (!isLevelling(doc.vrsta))
        throw HttpError(400, QStringLiteral("Obračun razlike u ceni formira se samo u dokumentu nivelacije (vrsta N)."));
    const QString source = typedText(params, "price_source");
    if (source.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite cenu na koju se izravnava knjigovodstvena cena."));
    const QString list = source == u"list" ? chosenList(params) : QString();
    const QString typedDay = typedText(params, "as_of");
    const QDate day = robParseDate(typedDay);
    if (!typedDay.isEmpty() && !day.isValid())
        throw HttpError(400, QStringLiteral("Stanje na dan: neispravan datum ") + typedDay + u'.');
    // Services keep no stock: only goods are levelled.
    if (typedText(params, "article_kind") == u"U")
        return;
    const bool zeroStock = params.value(QStringLiteral("include_zero_stock")).toBool(true);
    const QMap<QString, StockMove> moves = warehouseMoves(
        db, {doc.sifoj, {}, day.isValid() ? day.toString(Qt::ISODate) : QString(), typedText(params, "sifra_od"), typedText(params, "sifra_do"), false});
    QHash<QString, int> present;
    for (const Item& it : items)
        if (!present.contains(it.sifra.trimmed()))
            present.insert(it.sifra.trimmed(), it.rbr);
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        const ZuvNumber stock = it->stock();
        if (stock.isZero() && !zeroStock)
            continue;
        const auto a = db.query(QStringLiteral("SELECT sifra, naziv, jm, cena, porez, fax FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {it.key()});
        if (a.isEmpty())
            continue;
        const std::optional<QString> chosen = source == u"list" ? listPrice(db, list, it.key()) : sourcePrice(db, source, doc, it.key());
        if (!chosen)
            continue;
        const ZuvNumber newPrice = robDecimal(*chosen).round(kPricePlaces);
        const ZuvNumber value = it->value.round(kPricePlaces);
        const ZuvNumber oldPrice = stock.isZero() ? robDecimal(it->lastIn.isEmpty() ? a[0][3] : it->lastIn).round(kPricePlaces)
                                                  : (value / stock).round(kPricePlaces);
        // After the levelling the stock is worth exactly its quantity at the new price.
        const ZuvNumber amount = (stock * newPrice).round(kPricePlaces) - value;
        if (amount.isZero() && newPrice == oldPrice)
            continue;
        const QString quantity = stock.round(kQuantityPlaces).fixed(kQuantityPlaces);
        const QString price = newPrice.fixed(kPricePlaces);
        if (const auto rbr = present.constFind(it.key()); rbr != present.constEnd()) {
            const QString stored = db.scalar(QStringLiteral("SELECT extra FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                             {doc.vrsta, doc.sifoj, doc.broj, *rbr});
            changes.append({*rbr, quantity, price, QStringLiteral("0"), levellingExtra(stored, oldPrice, amount)});
        } else {
            added.append({a[0][0], a[0][1].trimmed(), a[0][2].trimmed(), quantity, price, a[0][4].trimmed(), a[0][5].trimmed(),
                          levellingExtra({}, oldPrice, amount)});
        }
    }
}

// What the article shows per warehouse it moved in: its code and name, what came in and went out,
// the stock of officialized documents, its price and the date of its last receipt.
QJsonArray articleSections(RequestContext& ctx, sql::Database& db, const QString& sifra)
{
    const auto article = db.query(QStringLiteral("SELECT naziv, jm, cena FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {sifra});
    QJsonArray sections;
    for (const QStringList& w : db.query(QStringLiteral("SELECT DISTINCT s.sifoj FROM rob_stavke s WHERE TRIM(s.sifra) = ? ORDER BY s.sifoj"), {sifra})) {
        if (warehouseBanned(ctx, db, w[0]))
            continue;
        ZuvNumber in = ZuvNumber::fromInt(0), out = ZuvNumber::fromInt(0), booked = ZuvNumber::fromInt(0);
        QString lastIn;
        for (const QStringList& m : db.query(QStringLiteral("SELECT COALESCE(k.smer, 'I'), s.kolicina, d.status, d.datum, d.vrsta FROM rob_stavke s "
                                                            "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                                            "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta WHERE TRIM(s.sifra) = ? AND s.sifoj = ?"),
                                             {sifra, w[0]})) {
            if (isLevelling(m[4]))
                continue; // a levelling changes the price, not the quantity
            const ZuvNumber q = robDecimal(m[1]);
            const bool incoming = m[0] == u"U";
            (incoming ? in : out) = (incoming ? in : out) + q;
            if (!m[2].trimmed().isEmpty())
                booked = incoming ? booked + q : booked - q;
            if (incoming && m[3] > lastIn)
                lastIn = m[3];
        }
        // Exact decimal text, tagged as a number so that the workstation shows it with its row's places.
        const auto number = [](const ZuvNumber& n) { return QJsonValue(QJsonObject{{"$number", n.toString()}}); };
        QJsonArray rows{QJsonObject{{"label", "Šifra"}, {"value", sifra}},
                        QJsonObject{{"label", "Naziv"}, {"value", article.isEmpty() ? QString() : article[0][0].trimmed()}},
                        QJsonObject{{"label", "Jedinica mere"}, {"value", article.isEmpty() ? QString() : article[0][1].trimmed()}},
                        QJsonObject{{"label", "Ulaz"}, {"value", number(in)}},
                        QJsonObject{{"label", "Izlaz"}, {"value", number(out)}},
                        QJsonObject{{"label", "Proknjiženo stanje"}, {"value", number(booked)}},
                        QJsonObject{{"label", "Planska cena"}, {"value", number(robDecimal(article.isEmpty() ? QString() : article[0][2]))}},
                        QJsonObject{{"label", "Datum poslednjeg ulaza"}, {"value", lastIn.isEmpty() ? QJsonValue() : QJsonValue(lastIn)}}};
        sections.append(QJsonObject{{"mag", w[0].trimmed()}, {"rows", rows}});
    }
    return sections;
}

Reply itemInfo(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
    const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
    if (action == u"defaults") {
        return Reply::ok({{"price_columns", itemPriceColumns()},
                          {"linear_price_columns", itemPriceColumns()},
                          {"discount", "0"},
                          {"date", doc.datum},
                          {"price_column", "0"},
                          {"stock_mag", doc.sifoj},
                          {"foreign_price", false}});
    }
    if (action == u"price_lists")
        return Reply::ok({{"rows", priceLists(db)}});
    if (action == u"barcode") {
        const QString code = ctx.bodyString(QStringLiteral("barcode")).trimmed();
        if (code.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite bar kod."));
        const auto rows = db.query(QStringLiteral("SELECT s.rbr FROM rob_stavke s JOIN s_roba r ON TRIM(r.sifra) = TRIM(s.sifra) "
                                                  "WHERE s.vrsta = ? AND s.sifoj = ? AND s.broj = ? AND r.barkod <> '' AND r.barkod = ? "
                                                  "ORDER BY s.rbr LIMIT 1"),
                                   {doc.vrsta, doc.sifoj, doc.broj, code});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("U dokumentu nema stavke sa bar kodom ") + code + u'.');
        return Reply::ok({{"rbr", rows[0][0].toInt()}});
    }
    if (action == u"general_all") {
        const int rbr = ctx.body().value(QStringLiteral("selected_rbr")).toVariant().toInt();
        const QString sifra = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                        {doc.vrsta, doc.sifoj, doc.broj, rbr});
        if (sifra.isNull())
            throw HttpError(400, QStringLiteral("Odaberite stavku dokumenta."));
        return Reply::ok({{"sections", articleSections(ctx, db, sifra)}});
    }
    throw HttpError(400, QStringLiteral("Nepoznata vrsta podataka o stavkama: ") + action + u'.');
}

// What one operation would do to a document's items: the items it changes, the items it adds,
// and what its preview says besides their count.
struct ItemEdits
{
    QList<ItemChange> changes;
    QList<NewItem> added;
    QJsonObject shown;
};

QList<ItemChange> scaledQuantities(const QJsonObject& params, const QList<Item>& items)
{
    const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
    QList<ItemChange> changes;
    for (const Item& it : items)
        changes.append({it.rbr, scaledBy(params, robDecimal(it.kolicina), k).round(kQuantityPlaces).fixed(kQuantityPlaces), {}, {}});
    return changes;
}

// A coefficient or an amount applied to each item's price, or to the price of the chosen basis.
QList<ItemChange> changedPrices(sql::Database& db, const Doc& doc, const QJsonObject& params, const QList<Item>& items)
{
    const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"));
    const ZuvNumber amount = typedNumber(params, "amount", QStringLiteral("Iznos"));
    const QString basis = typedText(params, "price_source");
    if (k != ZuvNumber::fromInt(0) && amount != ZuvNumber::fromInt(0))
        throw HttpError(400, QStringLiteral("Unesite koeficijent ili iznos, ne oba."));
    QList<ItemChange> changes;
    for (const Item& it : items) {
        ZuvNumber base = robDecimal(it.cena);
        if (!basis.isEmpty() && basis != u"entered") {
            const std::optional<QString> p = sourcePrice(db, basis, doc, it.sifra);
            base = robDecimal(p.value_or(it.cena));
        }
        const ZuvNumber price = k != ZuvNumber::fromInt(0) ? scaledBy(params, base, k) : base + amount;
        changes.append({it.rbr, {}, price.round(kPricePlaces).fixed(kPricePlaces), {}});
    }
    return changes;
}

QList<ItemChange> importedPrices(sql::Database& db, const Doc& doc, const QJsonObject& params, const QList<Item>& items)
{
    const QString source = typedText(params, "price_source");
    const QString list = typedText(params, "price_list");
    const ZuvNumber k = typedNumber(params, "coefficient", QStringLiteral("Koeficijent"), QStringLiteral("1"));
    QList<ItemChange> changes;
    for (const Item& it : items)
        if (const std::optional<QString> p = source == u"list" ? listPrice(db, list, it.sifra) : sourcePrice(db, source, doc, it.sifra))
            changes.append({it.rbr, {}, scaledBy(params, robDecimal(*p), k).round(kPricePlaces).fixed(kPricePlaces), {}});
    return changes;
}

QList<ItemChange> shiftedDiscounts(const QJsonObject& params, const QList<Item>& items)
{
    const ZuvNumber delta = typedNumber(params, "delta", QStringLiteral("Promena rabata"));
    QList<ItemChange> changes;
    for (const Item& it : items) {
        ZuvNumber r = robDecimal(it.rabat) + delta;
        // A discount stays between none and the whole price.
        r = r < ZuvNumber::fromInt(0) ? ZuvNumber::fromInt(0) : r > ZuvNumber::fromInt(100) ? ZuvNumber::fromInt(100) : r;
        changes.append({it.rbr, {}, {}, placesText(r, 2, kDiscountPlaces)});
    }
    return changes;
}

// An amount of discount shared among the items by their value, typed or by the partner's scale;
// the scale's percent and amount go to the preview.
QList<ItemChange> distributedDiscount(sql::Database& db, const Doc& doc, const QJsonObject& params, const QList<Item>& items,
                                      QJsonObject& shown)
{
    // Rabat II takes its share of what the first discount leaves of each item.
    const bool second = params.value(QStringLiteral("second")).toBool();
    ZuvNumber amount = typedNumber(params, "amount", QStringLiteral("Iznos rabata za raspodelu"));
    QList<ZuvNumber> values;
    ZuvNumber total = ZuvNumber::fromInt(0);
    for (const Item& it : items) {
        values.append(second ? itemNetValue(it) : itemValue(it));
        total = total + values.last();
    }
    if (total <= ZuvNumber::fromInt(0))
        throw HttpError(400, QStringLiteral("Dokument nema vrednost na koju bi se rabat rasporedio."));
    if (params.value(QStringLiteral("scale")).toBool()) {
        if (!amount.isZero())
            throw HttpError(400, QStringLiteral("Unesite iznos rabata ili primenite rabatnu skalu partnera, ne oba."));
        const ZuvNumber percent = scalePercent(db, doc, total);
        amount = (total * percent / ZuvNumber::fromInt(100)).round(2);
        shown = {{"scale_percent", placesText(percent, 2, kDiscountPlaces)}, {"amount", amount.fixed(2)}};
    }
    if (amount < ZuvNumber::fromInt(0) || amount.round(2) > total)
        throw HttpError(400, QStringLiteral("Iznos rabata mora biti između 0 i vrednosti dokumenta ") + total.fixed(2) + u'.');
    const QStringList percents = distributedDiscounts(values, total, amount.round(2));
    const QHash<int, QJsonObject> extras = second ? itemExtras(db, doc) : QHash<int, QJsonObject>();
    QList<ItemChange> changes;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!second) {
            changes.append({items[i].rbr, {}, {}, percents[i]});
            continue;
        }
        QJsonObject extra = extras.value(items[i].rbr);
        extra.insert(QStringLiteral("rabat2"), QJsonObject{{"$number", percents[i]}});
        changes.append({items[i].rbr, {}, {}, {}, QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))});
    }
    return changes;
}

QList<ItemChange> roundedPrices(const QJsonObject& params, const QList<Item>& items)
{
    const int places = int(typedNumber(params, "decimals", QStringLiteral("Broj decimala")).toInt());
    if (places < 0 || places > 4)
        throw HttpError(400, QStringLiteral("Broj decimala mora biti od 0 do 4."));
    QList<ItemChange> changes;
    for (const Item& it : items)
        changes.append({it.rbr, {}, robDecimal(it.cena).round(places).fixed(std::max(places, kPricePlaces)), {}});
    return changes;
}

// The fields the operator marked for copying: the discount, and the keys of the extra columns.
struct CopiedFields
{
    bool discount = false;
    QStringList extraKeys;
};

CopiedFields markedFields(const QJsonObject& params)
{
    const QJsonArray fields = params.value(QStringLiteral("fields")).toArray();
    if (fields.isEmpty())
        throw HttpError(400, QStringLiteral("Označite makar jedno polje za kopiranje."));
    CopiedFields marked;
    for (const QJsonValue& f : fields) {
        const QString code = f.toString().trimmed().toUpper();
        if (code == u"RABAT")
            marked.discount = true;
        else if (const char* key = copiedExtraKey(code))
            marked.extraKeys.append(QString::fromLatin1(key));
        else
            throw HttpError(400, QStringLiteral("Stavke ovog dokumenta nemaju polje ") + f.toString() + u'.');
    }
    return marked;
}

QList<ItemChange> copiedFields(sql::Database& db, const Doc& doc, const QJsonObject& params, const QList<Item>& items, int selected)
{
    const Item& from = selectedItem(items, selected);
    const CopiedFields marked = markedFields(params);
    const QHash<int, QJsonObject> extras = itemExtras(db, doc);
    const QJsonObject source = extras.value(from.rbr);
    QList<ItemChange> changes;
    for (const Item& it : items) {
        if (it.rbr == from.rbr)
            continue;
        std::optional<QString> extra;
        if (!marked.extraKeys.isEmpty()) {
            // The value travels as the source item holds it, its type with it; a value the
            // source lacks is taken away from the others too.
            QJsonObject target = extras.value(it.rbr);
            for (const QString& key : marked.extraKeys) {
                if (source.contains(key))
                    target.insert(key, source.value(key));
                else
                    target.remove(key);
            }
            extra = QString::fromUtf8(QJsonDocument(target).toJson(QJsonDocument::Compact));
        }
        changes.append({it.rbr, {}, {}, marked.discount ? std::optional<QString>(from.rabat) : std::nullopt, extra});
    }
    return changes;
}

QList<NewItem> productMaterials(sql::Database& db, const QJsonObject& params)
{
    const QString product = typedText(params, "product");
    if (product.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite šifru gotovog proizvoda."));
    return materialsOf(db, product, typedNumber(params, "quantity", QStringLiteral("Količina gotovog proizvoda"), QStringLiteral("1")));
}

// The first preview of a stock order only offers the articles to pick from.
Plan stockOrderOffer(RequestContext& ctx, sql::Database& db, const Doc& doc, const QJsonObject& params)
{
    Plan offer;
    const QJsonArray candidates = stockCandidates(ctx, db, params);
    offer.preview = {{"count", int(candidates.size())}, {"candidates", candidates}};
    offer.state = docState(doc);
    offer.apply = [] () -> QJsonObject { throw HttpError(400, QStringLiteral("Izaberite artikle porudžbine.")); };
    return offer;
}

ItemEdits plannedEdits(RequestContext& ctx, sql::Database& db, const Doc& doc, const QString& action, const QJsonObject& params,
                       const QList<Item>& items, int selected)
{
    ItemEdits edits;
    if (action == u"quantity")
        edits.changes = scaledQuantities(params, items);
    else if (action == u"price")
        edits.changes = changedPrices(db, doc, params, items);
    else if (action == u"price_import")
        edits.changes = importedPrices(db, doc, params, items);
    else if (action == u"discount_delta")
        edits.changes = shiftedDiscounts(params, items);
    else if (action == u"discount_amount")
        edits.changes = distributedDiscount(db, doc, params, items, edits.shown);
    else if (action == u"round_price")
        edits.changes = roundedPrices(params, items);
    else if (action == u"copy_fields")
        edits.changes = copiedFields(db, doc, params, items, selected);
    else if (action == u"from_goods")
        edits.added = articlesToAdd(db, params);
    else if (action == u"bom")
        edits.added = productMaterials(db, params);
    else if (action == u"from_stock")
        edits.added = stockToAdd(ctx, db, params);
    else if (action == u"stock_order")
        edits.added = selectedArticles(db, params.value(QStringLiteral("selection")).toArray());
    else if (action == u"level")
        planLevelling(db, doc, items, params, edits.changes, edits.added);
    else
        throw HttpError(400, QStringLiteral("Nepoznata operacija nad stavkama: ") + action + u'.');
    return edits;
}

// What the operation computed from other documents is part of what the apply must find again.
QStringList editsState(const Doc& doc, const Order& order, const QList<Item>& items, const ItemEdits& edits)
{
    QStringList state = docState(doc) + orderState(order) + itemsState(items);
    for (const ItemChange& c : edits.changes)
        state.append(QString::number(c.rbr) + u'|' + c.kolicina.value_or(QString()) + u'|' + c.cena.value_or(QString()) + u'|'
                     + c.rabat.value_or(QString()) + u'|' + c.extra.value_or(QString()));
    for (const NewItem& n : edits.added)
        state.append(n.sifra + u'|' + n.kolicina + u'|' + n.cena + u'|' + n.extra);
    return state;
}

void writeItemChanges(sql::Database& db, const Doc& doc, const QList<ItemChange>& changes)
{
    sql::Statement update(db, QStringLiteral("UPDATE rob_stavke SET kolicina = COALESCE(?, kolicina), cena = COALESCE(?, cena), "
                                             "rabat = COALESCE(?, rabat), extra = COALESCE(?, extra) "
                                             "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"));
    const auto bindOptional = [&update](int index, const std::optional<QString>& v) {
        if (v)
            update.bind(index, *v);
        else
            update.bindNull(index);
    };
    for (const ItemChange& c : changes) {
        bindOptional(1, c.kolicina);
        bindOptional(2, c.cena);
        bindOptional(3, c.rabat);
        bindOptional(4, c.extra);
        update.bind(5, doc.vrsta);
        update.bind(6, doc.sifoj);
        update.bind(7, doc.broj);
        update.bind(8, qint64(c.rbr));
        update.exec();
    }
}

// New items follow the document's last one.
void writeAddedItems(sql::Database& db, const Doc& doc, const QList<NewItem>& added, const QList<Item>& items)
{
    int rbr = items.isEmpty() ? 0 : items.last().rbr;
    sql::Statement insert(db, QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, "
                                             "porez, tbr, extra) VALUES(?,?,?,?,?,?,?,?,?,'0',?,?,?)"));
    for (const NewItem& n : added) {
        insert.bindAll({doc.vrsta, doc.sifoj, doc.broj, ++rbr, n.sifra, n.naziv, n.jm, n.kolicina, n.cena, n.porez, n.tbr, n.extra});
        insert.exec();
    }
}

Reply itemOperation(RequestContext& ctx)
{
    return twoPhase(ctx, [&ctx](sql::Database& db) {
        const Doc doc = findDocument(ctx, db, ctx.bodyObject(QStringLiteral("source")));
        const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
        const QJsonObject params = ctx.bodyObject(QStringLiteral("parameters"));
        if (action == u"price_export")
            return priceExport(ctx, db, doc, params);
        const Order order = findOrder(ctx, db, QJsonObject{{"VNAL", doc.vnal}, {"NALOG", doc.nalog}});
        requireUnofficial(order);
        if (!doc.status.trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen dokument ") + documentWord(doc) + QStringLiteral(" se ne može menjati."));
        const int selected = ctx.body().value(QStringLiteral("selected_rbr")).toVariant().toInt();
        const QList<Item> items = documentItems(db, doc);
        if (action == u"stock_order" && !params.value(QStringLiteral("selection")).isArray())
            return stockOrderOffer(ctx, db, doc, params);
        const ItemEdits edits = plannedEdits(ctx, db, doc, action, params, items, selected);
        Plan plan;
        plan.preview = edits.shown;
        plan.preview.insert(QStringLiteral("count"), int(edits.changes.size() + edits.added.size()));
        plan.state = editsState(doc, order, items, edits);
        plan.apply = [&db, doc, changes = edits.changes, added = edits.added, items] {
            writeItemChanges(db, doc, changes);
            writeAddedItems(db, doc, added, items);
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                       {doc.vrsta, doc.sifoj, doc.broj});
            return QJsonObject{{"count", int(changes.size() + added.size())}};
        };
        return plan;
    });
}

} // namespace

ZUV_SERVER_ROUTES(rob_item_operations)
{
    routes.post(QStringLiteral("/rob/dokument/stavke/info"), Access::Firm, itemInfo);
    routes.post(QStringLiteral("/rob/dokument/stavke/operation"), Access::Firm, itemOperation);
    routes.get(QStringLiteral("/rob/partner/rabatna-skala"), Access::Firm, readScale);
    routes.post(QStringLiteral("/rob/partner/rabatna-skala"), Access::Firm, saveScale);
}

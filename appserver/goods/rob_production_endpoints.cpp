// The production reports of the operational page, read from the work orders (`s_rn`), the
// finished products' bills of materials and the goods documents linked to a work order by their
// linked-document field. Materials are what the order's documents issue or transfer out of the
// raw-material warehouses; finished products what its receipts bring into the finished-product
// warehouses. No warehouse chosen on a side means every warehouse the operator may use. Figures
// are exact decimals.

#include "appserver/goods/rob_production.h"

#include "appserver/goods/rob_support.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zuv::appserver {
namespace {

const ZuvNumber kZero = ZuvNumber::fromInt(0);

QJsonObject column(const char* key, const char* title, bool numeric)
{
    return QJsonObject{{"key", key}, {"title", QString::fromUtf8(title)}, {"numeric", numeric}};
}

QString quantityText(const ZuvNumber& n)
{
    return n.round(3).fixed(3);
}

struct Article
{
    QString naziv, jm, cena;
};

// One item of a document linked to a work order.
struct LinkedItem
{
    QString workOrder, vrsta, sifoj, broj, datum, sifra;
    ZuvNumber quantity = kZero;
    ZuvNumber value = kZero;
};

struct Production
{
    QMap<QString, QString> orderNames; // every work order of the firm
    QList<LinkedItem> materials;       // issued for an order
    QList<LinkedItem> products;        // received from an order
    QMap<QString, Article> articles;
};

struct Request
{
    QString code;
    QString from, to;
    bool drafts = false;
    QSet<QString> rawMags, productMags;
    QString workOrder;
    QString articleFrom, articleTo;
};

QSet<QString> chosenWarehouses(RequestContext& ctx, sql::Database& db, const char* key)
{
    QSet<QString> chosen;
    for (const QJsonValue& v : ctx.body().value(QLatin1StringView(key)).toArray()) {
        const QString typed = v.toVariant().toString();
        const std::optional<QString> stored = storedWarehouse(db, typed);
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + typed.trimmed());
        requireWarehouse(ctx, db, *stored);
        chosen.insert(*stored);
    }
    return chosen;
}

// An article code the operator typed, as stored; empty stays empty.
QString chosenArticle(sql::Database& db, const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return QString();
    const QString stored = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {typed.trimmed()});
    if (stored.isEmpty())
        throw HttpError(400, QStringLiteral("Artikal ne postoji: ") + typed.trimmed());
    return stored;
}

Article articleOf(Production& p, sql::Database& db, const QString& sifra)
{
    auto it = p.articles.find(sifra);
    if (it != p.articles.end())
        return *it;
    Article a;
    const auto rows = db.query(QStringLiteral("SELECT TRIM(naziv), TRIM(jm), cena FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {sifra});
    if (!rows.isEmpty())
        a = {rows[0][0], rows[0][1], rows[0][2]};
    return p.articles.insert(sifra, a).value();
}

// A finished product's bill of materials: material code -> quantity per unit.
QList<std::pair<QString, ZuvNumber>> billOfMaterials(sql::Database& db, const QString& product)
{
    QList<std::pair<QString, ZuvNumber>> parts;
    if (!db.tableExists(QStringLiteral("_zuv_roba_details")))
        return parts;
    const QJsonArray stored
        = QJsonDocument::fromJson(db.scalar(QStringLiteral("SELECT normativ FROM _zuv_roba_details WHERE TRIM(sifra) = ?"), {product}).toUtf8()).array();
    for (const QJsonValue& v : stored) {
        const QString code = v.toObject().value(QStringLiteral("naziv")).toVariant().toString().trimmed();
        if (!code.isEmpty())
            parts.append({code, robDecimal(v.toObject().value(QStringLiteral("kolicina")).toVariant().toString())});
    }
    return parts;
}

Request readRequest(RequestContext& ctx, sql::Database& db, const QString& code)
{
    Request r;
    r.code = code;
    const QDate from = robBodyDate(ctx, "datum_od");
    const QDate to = robBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    r.from = from.toString(Qt::ISODate);
    r.to = to.toString(Qt::ISODate);
    r.drafts = ctx.bodyBool(QStringLiteral("drafts"));
    r.rawMags = chosenWarehouses(ctx, db, "raw_mags");
    r.productMags = chosenWarehouses(ctx, db, "product_mags");
    r.workOrder = ctx.bodyString(QStringLiteral("work_order")).trimmed().toUpper();
    // The two PRO1 and PRO3 views are by work order only: their article keys are never read.
    if (code != u"PRO1" && code != u"PRO3") {
        r.articleFrom = chosenArticle(db, ctx.bodyString(QStringLiteral("article_from")));
        r.articleTo = chosenArticle(db, ctx.bodyString(QStringLiteral("article_to")));
    }
    return r;
}

Production readProduction(RequestContext& ctx, sql::Database& db, const Request& req)
{
    Production p;
    if (db.tableExists(QStringLiteral("s_rn")))
        for (const QStringList& r : db.query(QStringLiteral("SELECT UPPER(TRIM(sifra)), TRIM(naziv) FROM s_rn WHERE TRIM(tip) = '' ORDER BY sifra")))
            p.orderNames.insert(r[0], r[1]);
    if (!req.workOrder.isEmpty() && !p.orderNames.contains(req.workOrder))
        throw HttpError(400, QStringLiteral("Radni nalog ne postoji: ") + req.workOrder);
    const auto items = db.query(QStringLiteral("SELECT UPPER(TRIM(d.brdok)), TRIM(d.vrsta), d.sifoj, TRIM(d.broj), SUBSTR(d.datum, 1, 10), d.status, "
                                               "COALESCE(k.smer, 'I'), TRIM(s.sifra), s.kolicina, s.cena, s.rabat FROM rob_dokumenti d "
                                               "JOIN rob_stavke s ON s.vrsta = d.vrsta AND s.sifoj = d.sifoj AND s.broj = d.broj "
                                               "LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta WHERE TRIM(d.brdok) <> '' "
                                               "AND SUBSTR(d.datum, 1, 10) BETWEEN ? AND ? AND (? OR TRIM(d.status) <> '') "
                                               "ORDER BY d.datum, d.rowid, s.rbr"),
                                {req.from, req.to, req.drafts ? 1 : 0});
    QMap<QString, bool> banned;
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    for (const QStringList& r : items) {
        if (!p.orderNames.contains(r[0]) || (!req.workOrder.isEmpty() && r[0] != req.workOrder))
            continue;
        auto ban = banned.find(r[2]);
        if (ban == banned.end())
            ban = banned.insert(r[2], warehouseBanned(ctx, db, r[2]));
        if (*ban)
            continue;
        LinkedItem item{r[0], r[1], r[2], r[3], r[4], r[7]};
        item.quantity = robDecimal(r[8]);
        const ZuvNumber gross = (item.quantity * robDecimal(r[9])).round(2);
        item.value = gross - (gross * robDecimal(r[10]) / hundred).round(2);
        const bool receipt = r[6] == u"U";
        if (receipt && (req.productMags.isEmpty() || req.productMags.contains(r[2])))
            p.products.append(item);
        else if (!receipt && r[6] != u"N" && (req.rawMags.isEmpty() || req.rawMags.contains(r[2])))
            p.materials.append(item);
    }
    return p;
}

bool inArticleRange(const Request& req, const QString& sifra)
{
    return (req.articleFrom.isEmpty() || sifra >= req.articleFrom) && (req.articleTo.isEmpty() || sifra <= req.articleTo);
}

QJsonObject names(const Production& p)
{
    QJsonObject out;
    for (auto it = p.orderNames.cbegin(); it != p.orderNames.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Materials summed per work order and material, in that order.
struct Consumed
{
    ZuvNumber quantity = kZero, value = kZero;
};
QMap<QString, QMap<QString, Consumed>> consumedByOrder(const QList<LinkedItem>& items)
{
    QMap<QString, QMap<QString, Consumed>> out;
    for (const LinkedItem& i : items) {
        Consumed& c = out[i.workOrder][i.sifra];
        c.quantity = c.quantity + i.quantity;
        c.value = c.value + i.value;
    }
    return out;
}

QJsonObject materialRow(Production& p, sql::Database& db, const QString& order, const QString& sifra, const Consumed& c)
{
    const Article a = articleOf(p, db, sifra);
    return QJsonObject{{"work_order", order}, {"sifra", sifra},       {"naziv", a.naziv},
                       {"jm", a.jm},          {"material_qty", quantityText(c.quantity)}, {"iznos", c.value.fixed(2)}};
}

QString documentCaption(const LinkedItem& i)
{
    return i.vrsta + u' ' + i.sifoj.trimmed() + u'/' + i.broj;
}

// PRO1: the materials each work order used; by finished products, the products with their order's
// materials; by documents, the documents.
Reply materialUse(RequestContext& ctx, sql::Database& db, Production& p)
{
    QJsonArray rows;
    ZuvNumber total = kZero;
    const auto consumed = consumedByOrder(p.materials);
    for (auto o = consumed.cbegin(); o != consumed.cend(); ++o)
        for (auto m = o->cbegin(); m != o->cend(); ++m) {
            rows.append(materialRow(p, db, o.key(), m.key(), *m));
            total = total + m->value;
        }
    const QJsonArray columns{column("work_order", "Radni nalog", false), column("sifra", "Šifra", false), column("naziv", "Naziv", false),
                             column("jm", "JM", false), column("material_qty", "Količina", true), column("iznos", "Vrednost", true)};
    QJsonArray sections;
    if (ctx.bodyBool(QStringLiteral("by_product"))) {
        QMap<QString, ZuvNumber> produced;
        QMap<QString, QStringList> ordersOf; // product -> its orders
        QMap<QString, QStringList> productsOf;
        for (const LinkedItem& i : p.products) {
            produced[i.sifra] = produced.value(i.sifra, kZero) + i.quantity;
            if (!ordersOf[i.sifra].contains(i.workOrder))
                ordersOf[i.sifra].append(i.workOrder);
            if (!productsOf[i.workOrder].contains(i.sifra))
                productsOf[i.workOrder].append(i.sifra);
        }
        QJsonArray productRows;
        for (auto it = produced.cbegin(); it != produced.cend(); ++it) {
            const Article a = articleOf(p, db, it.key());
            productRows.append(QJsonObject{{"sifra", it.key()}, {"naziv", a.naziv}, {"jm", a.jm}, {"product_qty", quantityText(*it)},
                                           {"work_order", ordersOf.value(it.key()).join(QStringLiteral(", "))}});
        }
        QJsonArray groups;
        for (auto o = productsOf.cbegin(); o != productsOf.cend(); ++o) {
            QJsonArray products, groupRows;
            for (const QString& s : *o)
                products.append(QJsonObject{{"sifra", s}, {"naziv", articleOf(p, db, s).naziv}});
            ZuvNumber value = kZero;
            const QMap<QString, Consumed> used = consumed.value(o.key());
            for (auto m = used.cbegin(); m != used.cend(); ++m) {
                groupRows.append(materialRow(p, db, o.key(), m.key(), *m));
                value = value + m->value;
            }
            // Actual use is booked per order: with several products it is their common use.
            groups.append(QJsonObject{{"work_order", o.key()},
                                      {"work_order_name", p.orderNames.value(o.key())},
                                      {"shared", o->size() > 1},
                                      {"products", products},
                                      {"rows", groupRows},
                                      {"totals", QJsonObject{{"iznos", value.fixed(2)}}}});
        }
        sections.append(QJsonObject{{"title", "Gotovi proizvodi"},
                                    {"kind", "products"},
                                    {"rows", productRows},
                                    {"columns", QJsonArray{column("sifra", "Šifra", false), column("naziv", "Naziv", false), column("jm", "JM", false),
                                                           column("product_qty", "Proizvedeno", true), column("work_order", "Radni nalog", false)}},
                                    {"totals", QJsonObject()},
                                    {"material_groups", groups}});
    }
    if (ctx.bodyBool(QStringLiteral("by_documents"))) {
        QMap<QString, std::pair<LinkedItem, ZuvNumber>> documents;
        for (const LinkedItem& i : p.materials) {
            auto& d = documents[i.datum + u'\x1f' + documentCaption(i)];
            d.first = i;
            d.second = d.second + i.value;
        }
        QJsonArray docRows;
        for (auto it = documents.cbegin(); it != documents.cend(); ++it)
            docRows.append(QJsonObject{{"work_order", it->first.workOrder}, {"document", documentCaption(it->first)}, {"datum", it->first.datum},
                                       {"iznos", it->second.fixed(2)}});
        sections.append(QJsonObject{{"title", "Dokumenti"},
                                    {"rows", docRows},
                                    {"columns", QJsonArray{column("work_order", "Radni nalog", false), column("document", "Dokument", false),
                                                           column("datum", "Datum", false), column("iznos", "Vrednost", true)}},
                                    {"totals", QJsonObject{{"iznos", total.fixed(2)}}}});
    }
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject{{"iznos", total.fixed(2)}}}, {"sections", sections},
                      {"work_order_names", names(p)}});
}

// PRO2: every document of the work orders, with its side and value.
Reply orderDocuments(const Production& p)
{
    struct Doc
    {
        LinkedItem first;
        bool receipt = false;
        ZuvNumber value = kZero;
    };
    QMap<QString, Doc> documents;
    const auto add = [&](const QList<LinkedItem>& items, bool receipt) {
        for (const LinkedItem& i : items) {
            Doc& d = documents[i.workOrder + u'\x1f' + i.datum + u'\x1f' + documentCaption(i)];
            d.first = i;
            d.receipt = receipt;
            d.value = d.value + i.value;
        }
    };
    add(p.materials, false);
    add(p.products, true);
    QJsonArray rows;
    ZuvNumber used = kZero, made = kZero;
    for (const Doc& d : std::as_const(documents)) {
        (d.receipt ? made : used) = (d.receipt ? made : used) + d.value;
        rows.append(QJsonObject{{"work_order", d.first.workOrder}, {"document", documentCaption(d.first)}, {"datum", d.first.datum},
                                {"vrsta", d.receipt ? QStringLiteral("Gotovi proizvodi") : QStringLiteral("Utrošak materijala")},
                                {"utrosak", d.receipt ? QString() : d.value.fixed(2)}, {"proizvodnja", d.receipt ? d.value.fixed(2) : QString()}});
    }
    const QJsonArray columns{column("work_order", "Radni nalog", false), column("document", "Dokument", false), column("datum", "Datum", false),
                             column("vrsta", "Vrsta", false), column("utrosak", "Utrošak", true), column("proizvodnja", "Proizvodnja", true)};
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject{{"utrosak", used.fixed(2)}, {"proizvodnja", made.fixed(2)}}},
                      {"work_order_names", names(p)}});
}

// PRO3: per work order, the use the bills of materials expect for what was produced beside the use
// booked.
Reply expectedAgainstActual(sql::Database& db, Production& p)
{
    QMap<QString, QMap<QString, std::pair<ZuvNumber, ZuvNumber>>> byOrder; // order -> material -> (expected, actual)
    for (const LinkedItem& i : p.products)
        for (const auto& [material, each] : billOfMaterials(db, i.sifra)) {
            auto& e = byOrder[i.workOrder][material];
            e.first = e.first + each * i.quantity;
        }
    for (const LinkedItem& i : p.materials) {
        auto& e = byOrder[i.workOrder][i.sifra];
        e.second = e.second + i.quantity;
    }
    QJsonArray rows;
    for (auto o = byOrder.cbegin(); o != byOrder.cend(); ++o)
        for (auto m = o->cbegin(); m != o->cend(); ++m) {
            const Article a = articleOf(p, db, m.key());
            const ZuvNumber diff = m->second - m->first;
            rows.append(QJsonObject{{"work_order", o.key()},
                                    {"sifra", m.key()},
                                    {"naziv", a.naziv},
                                    {"jm", a.jm},
                                    {"expected", quantityText(m->first)},
                                    {"actual", quantityText(m->second)},
                                    {"more", quantityText(diff > kZero ? diff : kZero)},
                                    {"less", quantityText(diff < kZero ? kZero - diff : kZero)}});
        }
    const QJsonArray columns{column("work_order", "Radni nalog", false), column("sifra", "Šifra", false), column("naziv", "Naziv", false),
                             column("jm", "JM", false),           column("expected", "Po normativu", true), column("actual", "Stvarno", true),
                             column("more", "Više", true),        column("less", "Manje", true)};
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject()}, {"work_order_names", names(p)}});
}

// PRO4: the bills of materials of the products produced, each scaled by the quantity produced.
Reply producedNorms(sql::Database& db, const Request& req, Production& p)
{
    QMap<QString, ZuvNumber> produced;
    for (const LinkedItem& i : p.products)
        if (inArticleRange(req, i.sifra))
            produced[i.sifra] = produced.value(i.sifra, kZero) + i.quantity;
    QJsonArray rows;
    for (auto it = produced.cbegin(); it != produced.cend(); ++it) {
        const Article product = articleOf(p, db, it.key());
        const auto parts = billOfMaterials(db, it.key());
        if (parts.isEmpty())
            rows.append(QJsonObject{{"sifra", it.key()}, {"naziv", product.naziv}, {"product_qty", quantityText(*it)},
                                    {"material", QString()}, {"material_name", QStringLiteral("Bez normativa")}});
        for (const auto& [material, each] : parts)
            rows.append(QJsonObject{{"sifra", it.key()},
                                    {"naziv", product.naziv},
                                    {"product_qty", quantityText(*it)},
                                    {"material", material},
                                    {"material_name", articleOf(p, db, material).naziv},
                                    {"quantity", quantityText(each)},
                                    {"required", quantityText(each * *it)}});
    }
    const QJsonArray columns{column("sifra", "Gotov proizvod", false), column("naziv", "Naziv", false),
                             column("product_qty", "Proizvedeno", true), column("material", "Materijal", false),
                             column("material_name", "Naziv materijala", false), column("quantity", "Normativ po jedinici", true),
                             column("required", "Potrebno", true)};
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject()}, {"work_order_names", names(p)}});
}

// Stock of one article in the chosen warehouses (every one when none is chosen) at the end date:
// receipts and transfers in add, issues and transfers out take away.
ZuvNumber stockOf(RequestContext& ctx, sql::Database& db, const Request& req, const QString& sifra)
{
    ZuvNumber stock = kZero;
    const auto moves = db.query(QStringLiteral("SELECT d.sifoj, TRIM(d.sifpp), COALESCE(k.smer, 'I'), s.kolicina, d.status FROM rob_stavke s "
                                               "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                               "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta WHERE TRIM(s.sifra) = ? AND SUBSTR(d.datum, 1, 10) <= ?"),
                                {sifra, req.to});
    const auto counted = [&](const QString& mag) {
        return !mag.isEmpty() && (req.rawMags.isEmpty() ? !warehouseBanned(ctx, db, mag) : req.rawMags.contains(mag));
    };
    for (const QStringList& m : moves) {
        if (!req.drafts && m[4].trimmed().isEmpty())
            continue;
        const ZuvNumber qty = robDecimal(m[3]);
        if (m[2] == u"U" && counted(m[0]))
            stock = stock + qty;
        else if ((m[2] == u"I" || m[2] == u"P") && counted(m[0]))
            stock = stock - qty;
        if (m[2] == u"P") {
            const std::optional<QString> target = storedWarehouse(db, m[1]);
            if (target && counted(*target))
                stock = stock + qty;
        }
    }
    return stock;
}

// PRO5: what a quantity of one finished product needs, beside the stock of the raw materials.
Reply requiredMaterials(RequestContext& ctx, sql::Database& db, const Request& req, Production& p)
{
    if (req.articleFrom.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite gotov proizvod."));
    const std::optional<QString> typed = robDecimalText(ctx.bodyString(QStringLiteral("quantity")));
    if (!typed || robDecimal(*typed) <= kZero)
        throw HttpError(400, QStringLiteral("Količina GP mora biti broj veći od nule."));
    const ZuvNumber quantity = robDecimal(*typed);
    const auto parts = billOfMaterials(db, req.articleFrom);
    if (parts.isEmpty())
        throw HttpError(400, QStringLiteral("Gotov proizvod nema normativ: ") + req.articleFrom);
    QJsonArray rows;
    for (const auto& [material, each] : parts) {
        const Article a = articleOf(p, db, material);
        const ZuvNumber required = each * quantity;
        const ZuvNumber stock = stockOf(ctx, db, req, material);
        const ZuvNumber missing = required > stock ? required - (stock > kZero ? stock : kZero) : kZero;
        rows.append(QJsonObject{{"sifra", material}, {"naziv", a.naziv}, {"jm", a.jm}, {"quantity", quantityText(each)},
                                {"required", quantityText(required)}, {"stock", quantityText(stock)}, {"missing", quantityText(missing)}});
    }
    const QJsonArray columns{column("sifra", "Šifra", false), column("naziv", "Naziv", false), column("jm", "JM", false),
                             column("quantity", "Normativ po jedinici", true), column("required", "Potrebno", true),
                             column("stock", "Zaliha", true), column("missing", "Nedostaje", true)};
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject()}, {"product", req.articleFrom},
                      {"product_name", articleOf(p, db, req.articleFrom).naziv}});
}

// A material's price by the chosen rule: the last receipt, purchase (calculation) or issue price,
// the average receipt price, or the article's own (planned and price-list) price.
ZuvNumber materialPrice(sql::Database& db, const QString& mode, const QString& sifra, const QString& asOf, const Article& a)
{
    if (mode == u"P" || mode == u"C")
        return robDecimal(a.cena);
    const QString filter = mode == u"B" ? QStringLiteral("TRIM(d.vrsta) = 'KAL'") : mode == u"I" ? QStringLiteral("COALESCE(k.smer, 'I') = 'I'")
                                                                                                   : QStringLiteral("COALESCE(k.smer, 'I') = 'U'");
    const auto rows = db.query(QStringLiteral("SELECT s.kolicina, s.cena, s.rabat FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta "
                                              "AND d.sifoj = s.sifoj AND d.broj = s.broj LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta "
                                              "WHERE TRIM(s.sifra) = ? AND TRIM(d.status) <> '' AND SUBSTR(d.datum, 1, 10) <= ? AND ")
                                   + filter + QStringLiteral(" ORDER BY d.datum, d.rowid, s.rbr"),
                               {sifra, asOf});
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    const auto net = [&](const QStringList& r) { return robDecimal(r[1]) - robDecimal(r[1]) * robDecimal(r[2]) / hundred; };
    if (rows.isEmpty())
        return robDecimal(a.cena);
    if (mode != u"D")
        return net(rows.last()).round(2);
    ZuvNumber quantity = kZero, value = kZero;
    for (const QStringList& r : rows) {
        quantity = quantity + robDecimal(r[0]);
        value = value + robDecimal(r[0]) * net(r);
    }
    return quantity > kZero ? (value / quantity).round(2) : net(rows.last()).round(2);
}

// PRO6: the cost price of one unit of each finished product in the range from its bill of
// materials at the chosen material prices, plus the other costs.
Reply costPrice(RequestContext& ctx, sql::Database& db, const Request& req, Production& p)
{
    static const QStringList modes{"U", "B", "I", "D", "P", "C"};
    const QString mode = ctx.bodyString(QStringLiteral("price_mode")).trimmed().toUpper();
    if (!modes.contains(mode))
        throw HttpError(400, QStringLiteral("Nepoznata cena materijala: ") + mode);
    const std::optional<QString> others = robDecimalText(ctx.bodyString(QStringLiteral("other_costs")).isEmpty()
                                                             ? QStringLiteral("0") : ctx.bodyString(QStringLiteral("other_costs")));
    if (!others)
        throw HttpError(400, QStringLiteral("Ostali troškovi moraju biti broj."));
    const ZuvNumber otherCosts = robDecimal(*others);
    QString sql = QStringLiteral("SELECT TRIM(sifra) FROM _zuv_roba_details WHERE normativ NOT IN ('', '[]')");
    QVariantList args;
    if (!req.articleFrom.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(sifra) >= ?");
        args << req.articleFrom;
    }
    if (!req.articleTo.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(sifra) <= ?");
        args << req.articleTo;
    }
    QJsonArray rows, summary;
    ZuvNumber total = kZero;
    for (const QStringList& r : db.tableExists(QStringLiteral("_zuv_roba_details")) ? db.query(sql + QStringLiteral(" ORDER BY 1"), args)
                                                                                     : QList<QStringList>()) {
        const Article product = articleOf(p, db, r[0]);
        ZuvNumber materials = kZero;
        for (const auto& [material, each] : billOfMaterials(db, r[0])) {
            const Article a = articleOf(p, db, material);
            const ZuvNumber price = materialPrice(db, mode, material, req.to, a);
            const ZuvNumber value = (each * price).round(2);
            materials = materials + value;
            rows.append(QJsonObject{{"sifra", r[0]}, {"naziv", product.naziv}, {"material", material}, {"material_name", a.naziv},
                                    {"quantity", quantityText(each)}, {"cena", price.fixed(2)}, {"iznos", value.fixed(2)}});
        }
        total = total + materials;
        summary.append(QJsonObject{{"sifra", r[0]}, {"naziv", product.naziv}, {"materijal", materials.fixed(2)},
                                   {"ostali", otherCosts.round(2).fixed(2)}, {"cena_kostanja", (materials + otherCosts).round(2).fixed(2)}});
    }
    const QJsonArray columns{column("sifra", "Gotov proizvod", false), column("naziv", "Naziv", false), column("material", "Materijal", false),
                             column("material_name", "Naziv materijala", false), column("quantity", "Normativ", true),
                             column("cena", "Cena", true), column("iznos", "Vrednost", true)};
    const QJsonArray summaryColumns{column("sifra", "Šifra", false), column("naziv", "Naziv", false), column("materijal", "Materijal", true),
                                    column("ostali", "Ostali troškovi", true), column("cena_kostanja", "Cena koštanja", true)};
    return Reply::ok({{"rows", rows},
                      {"columns", columns},
                      {"totals", QJsonObject{{"iznos", total.fixed(2)}}},
                      {"sections", QJsonArray{QJsonObject{{"title", "Cena koštanja"}, {"rows", summary}, {"columns", summaryColumns},
                                                          {"totals", QJsonObject()}}}}});
}

// PRO7: the work orders that used one material, document by document.
Reply ordersOfMaterial(const Request& req, Production& p)
{
    if (req.articleFrom.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite materijal."));
    QJsonArray rows;
    ZuvNumber quantity = kZero, value = kZero;
    for (const LinkedItem& i : p.materials) {
        if (i.sifra != req.articleFrom)
            continue;
        quantity = quantity + i.quantity;
        value = value + i.value;
        rows.append(QJsonObject{{"work_order", i.workOrder}, {"document", documentCaption(i)}, {"datum", i.datum},
                                {"material_qty", quantityText(i.quantity)}, {"iznos", i.value.fixed(2)}});
    }
    const QJsonArray columns{column("work_order", "Radni nalog", false), column("document", "Dokument", false), column("datum", "Datum", false),
                             column("material_qty", "Količina", true), column("iznos", "Vrednost", true)};
    return Reply::ok({{"rows", rows}, {"columns", columns},
                      {"totals", QJsonObject{{"material_qty", quantityText(quantity)}, {"iznos", value.fixed(2)}}},
                      {"work_order_names", names(p)}});
}

// SERIES: the finished products received under a series (the receipt's linked order and its
// items' series), by the series typed; "%" and "_" are the operator's own wildcards.
Reply bySeries(RequestContext& ctx, sql::Database& db, const Request& req, Production& p)
{
    const QString pattern = ctx.bodyString(QStringLiteral("series")).trimmed();
    const auto rows = db.query(QStringLiteral("SELECT UPPER(TRIM(d.brdok)), TRIM(d.vrsta), d.sifoj, TRIM(d.broj), SUBSTR(d.datum, 1, 10), "
                                              "TRIM(s.sifra), s.kolicina, s.extra, d.status FROM rob_stavke s "
                                              "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                              "LEFT JOIN rob_vrste_dok k ON k.vrsta = s.vrsta WHERE COALESCE(k.smer, 'I') = 'U' AND s.extra LIKE '%serija%' "
                                              "AND SUBSTR(d.datum, 1, 10) BETWEEN ? AND ? ORDER BY d.datum, d.rowid, s.rbr"),
                               {req.from, req.to});
    // The series as typed, "%" and "_" its wildcards, compared as LIKE does: without case.
    QString expression;
    for (const QChar c : pattern)
        expression += c == u'%' ? QStringLiteral(".*") : c == u'_' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    const QRegularExpression wanted(u'^' + expression + u'$', QRegularExpression::CaseInsensitiveOption);
    QList<QStringList> found;
    for (const QStringList& r : rows) {
        const QString series = QJsonDocument::fromJson(r[7].toUtf8()).object().value(QStringLiteral("serija")).toVariant().toString().trimmed();
        if (series.isEmpty() || (!req.drafts && r[8].trimmed().isEmpty()) || (!pattern.isEmpty() && !wanted.match(series).hasMatch()))
            continue;
        found.append(r.mid(0, 7) << series);
    }
    std::stable_sort(found.begin(), found.end(), [](const QStringList& a, const QStringList& b) { return a[7] < b[7]; });
    QJsonArray out;
    ZuvNumber total = kZero;
    for (const QStringList& r : std::as_const(found)) {
        if ((!req.productMags.isEmpty() && !req.productMags.contains(r[2])) || warehouseBanned(ctx, db, r[2]) || !inArticleRange(req, r[5]))
            continue;
        if (!req.workOrder.isEmpty() && r[0] != req.workOrder)
            continue;
        const ZuvNumber qty = robDecimal(r[6]);
        total = total + qty;
        out.append(QJsonObject{{"serija", r[7].trimmed()}, {"sifra", r[5]}, {"naziv", articleOf(p, db, r[5]).naziv},
                               {"work_order", p.orderNames.contains(r[0]) ? r[0] : QString()},
                               {"document", r[1] + u' ' + r[2].trimmed() + u'/' + r[3]}, {"datum", r[4]}, {"quantity", quantityText(qty)}});
    }
    const QJsonArray columns{column("serija", "Serija", false), column("sifra", "Šifra", false), column("naziv", "Naziv", false),
                             column("work_order", "Radni nalog", false), column("document", "Dokument", false), column("datum", "Datum", false),
                             column("quantity", "Količina", true)};
    return Reply::ok({{"rows", out}, {"columns", columns}, {"totals", QJsonObject{{"quantity", quantityText(total)}}},
                      {"work_order_names", names(p)}});
}

} // namespace

bool robIsProductionReport(const QString& code)
{
    static const QStringList codes{"PRO1", "PRO2", "PRO3", "PRO4", "PRO5", "PRO6", "PRO7", "SERIES"};
    return codes.contains(code);
}

Reply robProductionReport(RequestContext& ctx, sql::Database& db, const QString& code)
{
    const Request req = readRequest(ctx, db, code);
    Production p = readProduction(ctx, db, req);
    if (code == u"PRO1")
        return materialUse(ctx, db, p);
    if (code == u"PRO2")
        return orderDocuments(p);
    if (code == u"PRO3")
        return expectedAgainstActual(db, p);
    if (code == u"PRO4")
        return producedNorms(db, req, p);
    if (code == u"PRO5")
        return requiredMaterials(ctx, db, req, p);
    if (code == u"PRO6")
        return costPrice(ctx, db, req, p);
    if (code == u"PRO7")
        return ordersOfMaterial(req, p);
    return bySeries(ctx, db, req, p);
}

} // namespace zuv::appserver

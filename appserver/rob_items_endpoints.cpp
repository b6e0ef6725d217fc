// The goods document page's server side: one document with its items and totals, the item
// writes, and the article, tariff, warehouse and document-type look-ups of the goods screens.
// Amounts travel and are stored as exact decimal text; totals are summed exactly.

#include "appserver/rob_schema.h"
#include "appserver/rob_support.h"

#include "appserver/request_context.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

constexpr int kSearchRows = 200;

// A decimal as the goods screens send it ("12,5" or "12.5" or a JSON number); refused otherwise.
QString decimalText(const QJsonValue& value, const QString& field)
{
    // Up to 15 digits, then optionally a point with one to six decimals. Forms such as ".5", "12."
    // and "1e5" are refused.
    static const QRegularExpression pattern(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,6})?$"));
    // A JSON number as the shortest text that reads back as it: the decimal the client wrote.
    QString t = value.isDouble() ? zuvJsonNumberText(value.toDouble()) : value.toString().trimmed();
    // A field that is left out, null or blank counts as zero and is not an error.
    if (value.isUndefined() || value.isNull() || t.isEmpty())
        return QStringLiteral("0");
    // Only the separator is unified, thousands marks are not understood: "12,5" becomes "12.5",
    // but "1.234,5" becomes "1.234.5" and fails the pattern.
    t.replace(u',', u'.');
    if (!pattern.match(t).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan broj u polju ") + field + QStringLiteral(": ") + value.toVariant().toString());
    return t;
}

// state[0] is the document's own status, state[1] and state[2] the vnal and nalog of the order it
// belongs to. A non-blank status on either one blocks the change with 409. Both writers call this
// inside their transaction, before the first write, so that the check and the change belong
// together.
void requireEditableDocument(sql::Database& db, const QStringList& state)
{
    const QString orderStatus =
        db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {state[1], state[2]}).trimmed();
    if (!state[0].trimmed().isEmpty() || !orderStatus.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
}

Reply documentDetail(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, false);
    documentState(ctx, db, k);
    const auto head = db.query(QStringLiteral("SELECT vnal, nalog, vrsta, sifoj, broj, sifpp, datum, brdok, status, text_m, text_m2, "
                                              "revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {k.vrsta, k.sifoj, k.broj});
    // The indexes follow the column order of the SELECT, so a column put in the middle shifts all
    // later ones. The document row must exist by now, because the first row is taken without a
    // test.
    const QStringList& h = head[0];
    const QJsonObject header{{"vnal", h[0]},   {"nalog", h[1]},  {"vrsta", h[2]},   {"sifoj", h[3]},
                             {"broj", h[4]},   {"sifpp", h[5]},  {"datum", h[6]},   {"brdok", h[7]},
                             {"status", h[8]}, {"text_m", h[9]}, {"text_m2", h[10]}, {"revision", h[11].toLongLong()}};
    QJsonArray rows;
    ZuvNumber base = ZuvNumber::fromInt(0);
    ZuvNumber tax = ZuvNumber::fromInt(0);
    // Base and tax per rate. The key is the rate with two decimals, so "20" and "20.0" share one
    // group. QMap walks its keys as text, which puts "10.00" before "8.00".
    QMap<QString, QPair<ZuvNumber, ZuvNumber>> byRate;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr FROM rob_stavke "
                                                        "WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {k.vrsta, k.sifoj, k.broj})) {
        // Value = quantity x price less the discount percentage, each line rounded to 2 places.
        const ZuvNumber gross = robDecimal(r[4]) * robDecimal(r[5]);
        // For 3 x 19.99 with a discount of 10 the gross is 59.97, the discount 5.997 and the value
        // 53.973, rounded to 53.97.
        const ZuvNumber value = (gross - (gross * robDecimal(r[6]) / ZuvNumber::fromInt(100))).round(2);
        // The tax is taken from the rounded value: 20 percent of 53.97 is 10.794, rounded to
        // 10.79. The totals and the groups by rate add up these rounded amounts, so they agree
        // with the lines shown; rounding only at the end could differ by a cent.
        const ZuvNumber vat = (value * robDecimal(r[7]) / ZuvNumber::fromInt(100)).round(2);
        base = base + value;
        tax = tax + vat;
        auto& rate = byRate[robDecimal(r[7]).fixed(2)];
        rate.first = rate.first + value;
        rate.second = rate.second + vat;
        // Quantity, price, discount and rate go out as the stored text; only the line's value is
        // computed here.
        rows.append(QJsonObject{{"rbr", r[0].toInt()}, {"sifra", r[1]},   {"naziv", r[2]},  {"jm", r[3]},
                                {"kolicina", r[4]},    {"cena", r[5]},    {"rabat", r[6]},  {"porez", r[7]},
                                {"tbr", r[8]},         {"iznos", value.fixed(2)}});
    }
    QJsonArray taxRates;
    for (auto it = byRate.cbegin(); it != byRate.cend(); ++it)
        taxRates.append(QJsonObject{{"stopa", it.key()}, {"osnovica", it.value().first.fixed(2)}, {"pdv", it.value().second.fixed(2)}});
    // Each "field" must equal a key of the row objects above. The unit and the tariff number
    // travel in the rows without having a column. "decimals" is a display hint and does not change
    // the amounts sent.
    const QJsonArray columns{
        QJsonObject{{"field", "rbr"}, {"title", "R.br"}, {"width", 65}, {"numeric", true}, {"decimals", 0}},
        QJsonObject{{"field", "sifra"}, {"title", "Šifra"}, {"width", 120}},
        QJsonObject{{"field", "naziv"}, {"title", "Naziv"}, {"width", 250}},
        QJsonObject{{"field", "kolicina"}, {"title", "Količina"}, {"width", 105}, {"numeric", true}, {"decimals", 3}},
        QJsonObject{{"field", "cena"}, {"title", "Cena"}, {"width", 120}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "rabat"}, {"title", "Rabat"}, {"width", 90}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "porez"}, {"title", "Porez"}, {"width", 90}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "iznos"}, {"title", "Iznos"}, {"width", 130}, {"numeric", true}, {"decimals", 2}}};
    const QString defMag = db.scalar(QStringLiteral("SELECT privileg FROM s_mag WHERE sifra = ?"), {k.sifoj});
    return Reply::ok({{"header", header},
                      {"columns", columns},
                      {"rows", rows},
                      {"field_labels", QJsonObject{}},
                      {"totals", QJsonObject{{"osnovica", base.fixed(2)}, {"pdv", tax.fixed(2)}, {"ukupno", (base + tax).fixed(2)}}},
                      {"tax_rates", taxRates},
                      {"def_mag", defMag},
                      {"def_us", QString()}});
}

// Request values are checked before the transaction opens; the document's state, the article and
// the tariff are read inside it. The commit is the last step and is reached only when every check
// and write has passed.
Reply saveItem(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    if (mode != u"insert" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja stavke (insert ili edit)."));
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    const QJsonValue rbrValue = ctx.body().value(QStringLiteral("rbr"));
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, true);
    const QString sifra = ctx.bodyString(QStringLiteral("sifra")).trimmed();
    const QString kolicina = decimalText(values.value(QStringLiteral("kolicina")), QStringLiteral("kolicina"));
    const QString cena = decimalText(values.value(QStringLiteral("cena")), QStringLiteral("cena"));
    const QString rabat = decimalText(values.value(QStringLiteral("rabat")), QStringLiteral("rabat"));
    sql::Transaction tx(db);
    requireEditableDocument(db, documentState(ctx, db, k));
    // Name, unit and tax rate are copied from the article into the item, and documentDetail reads
    // those copies, so a later change to the article leaves saved items as they are. The price
    // comes from the request, not from the article.
    const auto article = db.query(QStringLiteral("SELECT sifra, naziv, jm, fax, porez FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {sifra});
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Šifra artikla ne postoji: ") + sifra);
    // A "tbr" key in the request wins even when it is blank; only a request without the key falls
    // back to the article's fax column.
    QString tbr = values.contains(QStringLiteral("tbr")) ? values.value(QStringLiteral("tbr")).toString().trimmed() : article[0][3].trimmed();
    QString porez = article[0][4].trimmed();
    // With a tariff number, the tariff's rate replaces the article's own: an article with 10 and a
    // tariff with 20 is saved with 20. Without one, the article's rate stays.
    if (!tbr.isEmpty()) {
        const auto tariff = db.query(QStringLiteral("SELECT stopa FROM s_tbr WHERE TRIM(sifra) = ?"), {tbr});
        if (tariff.isEmpty())
            throw HttpError(400, QStringLiteral("Tarifni broj ne postoji: ") + tbr);
        porez = tariff[0][0].trimmed();
    }
    // A missing or non-numeric row number reads as 0, which makes an insert append.
    int rbr = rbrValue.toInt();
    if (mode == u"insert") {
        // COALESCE gives 0 for a document without items, so its first item gets number 1.
        const int last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rbr), 0) FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                   {k.vrsta, k.sifoj, k.broj})
                             .toInt();
        // A position outside the existing items means append, which keeps the numbers without
        // gaps: with 3 items, both 0 and 7 become 4.
        if (rbr <= 0 || rbr > last)
            rbr = last + 1;
        else // an item put between others moves the later ones down
            db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = -(rbr + 1) WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr >= ?"),
                       {k.vrsta, k.sifoj, k.broj, rbr});
        // The shift takes two steps through negative numbers, so that no two items share a number
        // midway, which a unique key would refuse. Inserting at 2 among 1, 2, 3 turns 2 and 3 into
        // -3 and -4, then into 3 and 4, and leaves 2 free. After an append there are no negative
        // numbers and nothing changes.
        db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = -rbr WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr < 0"),
                   {k.vrsta, k.sifoj, k.broj});
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                  "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {k.vrsta, k.sifoj, k.broj, rbr, article[0][0], article[0][1].trimmed(), article[0][2].trimmed(), kolicina, cena,
                    rabat, porez, tbr});
    } else {
        // An edit keeps the item's number but rewrites everything else, including the copies of
        // the article's name, unit and rate.
        const int changed = db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = ?, naziv = ?, jm = ?, kolicina = ?, cena = ?, "
                                                      "rabat = ?, porez = ?, tbr = ? WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                       {article[0][0], article[0][1].trimmed(), article[0][2].trimmed(), kolicina, cena, rabat, porez,
                                        tbr, k.vrsta, k.sifoj, k.broj, rbr});
        // No row matched the number; the throw comes before the revision is raised.
        if (changed == 0)
            throw HttpError(404, QStringLiteral("Stavka ne postoji."));
    }
    // Both item writers raise the revision in the same transaction as their change, and
    // documentDetail sends it in the header, so a reader can notice that the items have changed.
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {k.vrsta, k.sifoj, k.broj});
    tx.commit();
    // The number actually used is returned, since an insert may have replaced the requested one.
    return Reply::ok({{"rbr", rbr}});
}

Reply deleteItem(RequestContext& ctx)
{
    // The same order of checks as in saveItem: write permission, goods application, then the state
    // of the document inside the transaction.
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, true);
    const int rbr = ctx.body().value(QStringLiteral("rbr")).toInt();
    sql::Transaction tx(db);
    requireEditableDocument(db, documentState(ctx, db, k));
    // execute() gives the number of rows removed; with none, the handler stops before any other
    // item is renumbered.
    if (db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                   {k.vrsta, k.sifoj, k.broj, rbr})
        == 0)
        throw HttpError(404, QStringLiteral("Stavka ne postoji."));
    // Closes the gap: after deleting 2 from 1, 2, 3, 4 the items 3 and 4 become 2 and 3. saveItem
    // depends on this, because it takes the highest number as the end of the list.
    db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = rbr - 1 WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr > ?"),
               {k.vrsta, k.sifoj, k.broj, rbr});
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {k.vrsta, k.sifoj, k.broj});
    tx.commit();
    return Reply::ok();
}

Reply searchArticles(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    const QString q = likeText(ctx.query(QStringLiteral("q")));
    // For "12" the code must begin with 12, the name may contain it anywhere, and the bar code
    // must equal it. The bar code gets the plain trimmed text, since escapes and wildcards have
    // meaning only for LIKE.
    const auto rows = ctx.firmDb().query(
        QStringLiteral("SELECT sifra, naziv, jm FROM s_roba WHERE TRIM(sifra) LIKE ? ESCAPE '\\' OR naziv LIKE ? ESCAPE '\\' "
                       "OR barkod = ? ORDER BY sifra LIMIT %1")
            .arg(kSearchRows),
        {q + u'%', u'%' + q + u'%', ctx.query(QStringLiteral("q")).trimmed()});
    QJsonArray list;
    for (const QStringList& r : rows)
        list.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1].trimmed()}, {"jm", r[2].trimmed()}});
    return Reply::ok({{"rows", list}});
}

// Gives the rate for a tariff number, or for an article when no tariff is named. If "stbr" is
// given, "sifra" is not looked at.
Reply articleTax(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = ctx.firmDb();
    const QString stbr = ctx.query(QStringLiteral("stbr")).trimmed();
    QString tariff = stbr;
    QString rate;
    if (tariff.isEmpty()) {
        const auto article = db.query(QStringLiteral("SELECT fax, porez FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"),
                                      {ctx.query(QStringLiteral("sifra")).trimmed()});
        if (article.isEmpty())
            throw HttpError(404, QStringLiteral("Šifra artikla ne postoji."));
        tariff = article[0][0].trimmed();
        rate = article[0][1].trimmed();
    }
    // As in saveItem, the tariff's rate takes the place of the article's own, which counts only
    // when the article has no tariff. A tariff number that is not in s_tbr is an error rather than
    // a silent return to the article's rate.
    if (!tariff.isEmpty()) {
        const auto found = db.query(QStringLiteral("SELECT stopa FROM s_tbr WHERE TRIM(sifra) = ?"), {tariff});
        if (found.isEmpty())
            throw HttpError(404, QStringLiteral("Tarifni broj ne postoji: ") + tariff);
        rate = found[0][0].trimmed();
    }
    // A blank rate is reported as "0", so the client gets a number in either case.
    return Reply::ok({{"stopa", rate.isEmpty() ? QStringLiteral("0") : rate}, {"tbr", tariff}});
}

// Fills both pickers with one request; the two lists are sent whole, without a row limit.
Reply initInfo(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = ctx.firmDb();
    QJsonArray warehouses;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, naziv FROM s_mag ORDER BY sifra")))
        warehouses.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1].trimmed()}});
    QJsonArray partners;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, naziv FROM s_pp ORDER BY sifra")))
        partners.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1].trimmed()}});
    return Reply::ok({{"magacini", warehouses}, {"partneri", partners}});
}

Reply documentTypes(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    // Handlers that touch rob_ tables take the database from goodsDb(ctx), those that read only s_
    // code lists use ctx.firmDb().
    sql::Database& db = goodsDb(ctx);
    QJsonArray list;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
        list.append(QJsonObject{{"oznaka", r[0]}, {"naziv", r[1].trimmed()}});
    return Reply::ok({{"rows", list}});
}

} // namespace

// Access::Firm does not cover the goods rights: reading handlers start with requireGoodsRead, the
// two writers with requireWritable and requireGoodsApp. A new route has to make the matching calls
// itself.
ZUV_SERVER_ROUTES(rob_items)
{
    routes.get(QStringLiteral("/rob/dokument"), Access::Firm, documentDetail);
    routes.post(QStringLiteral("/rob/dokument/stavka/save"), Access::Firm, saveItem);
    routes.post(QStringLiteral("/rob/dokument/stavka/delete"), Access::Firm, deleteItem);
    routes.get(QStringLiteral("/rob/roba"), Access::Firm, searchArticles);
    routes.get(QStringLiteral("/rob/roba/porez"), Access::Firm, articleTax);
    routes.get(QStringLiteral("/rob/init"), Access::Firm, initInfo);
    routes.get(QStringLiteral("/rob/document-types"), Access::Firm, documentTypes);
}

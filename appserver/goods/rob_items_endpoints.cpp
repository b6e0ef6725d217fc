// The goods document page's server side: one document with its items and totals, the item
// writes, and the article, tariff, warehouse and document-type look-ups of the goods screens.
// Amounts travel and are stored as exact decimal text; totals are summed exactly.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods/rob_tariff_rates.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

constexpr int kSearchRows = 200;

// A decimal as the goods screens send it ("12,5" or "12.5" or a JSON number); refused otherwise.
QString decimalText(const QJsonValue& value, const QString& field, int places = 6)
{
    const QRegularExpression pattern(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,%1})?$").arg(places));
    // A JSON number as the shortest text that reads back as it: the decimal the client wrote.
    QString t = value.isDouble() ? zuvJsonNumberText(value.toDouble()) : value.toString().trimmed();
    if (value.isUndefined() || value.isNull() || t.isEmpty())
        return QStringLiteral("0");
    t.replace(u',', u'.');
    if (!pattern.match(t).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan broj u polju ") + field + QStringLiteral(": ") + value.toVariant().toString());
    return t;
}

void requireEditableDocument(sql::Database& db, const QStringList& state)
{
    const QString orderStatus =
        db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {state[1], state[2]}).trimmed();
    if (!state[0].trimmed().isEmpty() || !orderStatus.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
}

// The kinds whose documents settle advance invoices: the sales documents.
bool settlesAdvances(const QString& smer)
{
    return smer == u"I";
}

// The stock of the document's articles in its warehouse: goods in ("U") and transfers into it add,
// goods out ("I") and transfers out of it take away; every entered document counts.
QHash<QString, ZuvNumber> stockOf(sql::Database& db, const RobDocumentKey& k)
{
    QHash<QString, ZuvNumber> stock;
    const auto rows = db.query(
        QStringLiteral("SELECT s.sifra, s.kolicina, COALESCE(t.smer, 'I'), d.sifoj = ?1 FROM rob_stavke s "
                       "JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                       "LEFT JOIN rob_vrste_dok t ON t.vrsta = d.vrsta "
                       "WHERE (d.sifoj = ?1 OR d.sifpp = ?1) AND s.sifra IN "
                       "(SELECT sifra FROM rob_stavke WHERE vrsta = ?2 AND sifoj = ?1 AND broj = ?3)"),
        {k.sifoj, k.vrsta, k.broj});
    for (const QStringList& r : rows) {
        const ZuvNumber q = robDecimal(r[1]);
        const bool own = r[3] == u"1";
        ZuvNumber& s = stock[r[0]];
        if (r[2] == u"U" && own)
            s = s + q;
        else if (r[2] == u"P" && !own)
            s = s + q;
        else if (own && r[2] != u"N") // a levelling moves no quantity
            s = s - q;
    }
    return stock;
}

// An item's second discount as its extra fields hold it: exact text, a tagged number or, from older
// writers, a plain JSON number; none is 0.
ZuvNumber secondDiscountPercent(const QJsonObject& extra)
{
    QJsonValue v = extra.value(QStringLiteral("rabat2"));
    if (v.isObject())
        v = v.toObject().value(QStringLiteral("$number"));
    const QString text = v.isDouble() ? zuvJsonNumberText(v.toDouble()) : v.toString().trimmed();
    return text.isEmpty() ? ZuvNumber::fromInt(0) : robDecimal(text);
}

QJsonValue jsonArrayText(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(QJsonArray());
}

Reply documentDetail(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, false);
    documentState(ctx, db, k);
    const auto head = db.query(
        QStringLiteral("SELECT d.vnal, d.nalog, d.vrsta, d.sifoj, d.broj, d.sifpp, d.datum, d.brdok, d.status, d.text_m, d.text_m2, "
                       "d.revision, COALESCE(t.partner_mode, 'P'), COALESCE(t.brdok_mode, 'D'), COALESCE(t.smer, 'I'), "
                       "COALESCE(m.naziv, ''), CASE WHEN COALESCE(t.partner_mode, 'P') = 'M' THEN COALESCE(m2.naziv, '') "
                       "ELSE COALESCE(p.naziv, '') END, d.datval, d.datprij, d.mestopr, d.fak_yn, d.nkp_2, d.nkp_3, "
                       "d.advance_rows, d.advance_revision, COALESCE(t.naziv, ''), COALESCE(ns.status, '') "
                       "FROM rob_dokumenti d LEFT JOIN rob_vrste_dok t ON t.vrsta = d.vrsta "
                       "LEFT JOIN s_mag m ON m.sifra = d.sifoj LEFT JOIN s_mag m2 ON m2.sifra = d.sifpp "
                       "LEFT JOIN s_pp p ON p.sifra = d.sifpp "
                       "LEFT JOIN rob_nalog_stat ns ON ns.vnal = d.vnal AND ns.nalog = d.nalog "
                       "WHERE d.vrsta = ? AND d.sifoj = ? AND d.broj = ?"),
        {k.vrsta, k.sifoj, k.broj});
    const QStringList& h = head[0];
    const bool banned = warehouseBanned(ctx, db, k.sifoj);
    const QString status = h[8];
    const QString orderStatus = h[26].trimmed();
    const bool advances = settlesAdvances(h[14]);
    QJsonObject header{{"vnal", h[0]},
                       {"nalog", h[1]},
                       {"vrsta", h[2]},
                       {"sifoj", h[3]},
                       {"broj", h[4]},
                       {"sifpp", h[5]},
                       {"datum", h[6]},
                       {"brdok", h[7]},
                       {"status", status},
                       {"text_m", h[9]},
                       {"text_m2", h[10]},
                       {"revision", h[11].toLongLong()},
                       {"partner_mode", h[12].trimmed()},
                       {"brdok_mode", h[13].trimmed()},
                       {"magacin_naziv", h[15].trimmed()},
                       {"partner_naziv", h[16].trimmed()},
                       {"dokument", h[25].trimmed().isEmpty() ? h[2] : h[25].trimmed()},
                       {"datval", h[17]},
                       {"datprij", h[18]},
                       {"mestopr", h[19]},
                       {"fak_yn", h[20]},
                       {"nalog_status", orderStatus},
                       // The operator's right to change the document at all; its state decides the rest.
                       {"items_editable", !banned && ctx.access.apl.contains(u'R')},
                       {"can_unpost", !banned && !status.trimmed().isEmpty() && orderStatus.isEmpty()},
                       {"show_stock", true},
                       {"has_partner_branches", false},
                       {"item_extra_fields", QJsonObject{{"opis", QJsonObject{{"label", "Opis stavke"}, {"length", 60}}},
                                                         {"stbr", QJsonObject{{"label", "Tarifa"}, {"length", 5}}}}}};
    QJsonObject labels;
    if (advances) {
        header.insert(QStringLiteral("nkp_2"), h[21]);
        header.insert(QStringLiteral("nkp_3"), h[22]);
        header.insert(QStringLiteral("advance_rows"), jsonArrayText(h[23]));
        header.insert(QStringLiteral("advance_revision"), h[24].toLongLong());
        labels = {{"nkp_2", "Ukupan avans"}, {"nkp_3", "PDV po avansu"}};
    }
    const QHash<QString, ZuvNumber> stock = stockOf(db, k);
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    static const char* const kZeroSums[] = {"ztros", "otros", "oldmar", "cena1", "marza", "porez2", "porez3", "osnovica2", "osnovica3"};
    QJsonArray rows;
    QJsonObject itemTotals;
    ZuvNumber sumQty, sumGross, sumDiscount, sumDiscount2, sumBase, sumTax;
    QMap<QString, ZuvNumber> taxByRate;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr, extra, stavka_id "
                                                        "FROM rob_stavke "
                                                        "WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {k.vrsta, k.sifoj, k.broj})) {
        // Gross = quantity x price, the discount a percentage of it; each amount rounded to 2 places.
        const ZuvNumber qty = robDecimal(r[4]);
        const ZuvNumber price = robDecimal(r[5]);
        const ZuvNumber percent = robDecimal(r[6]);
        const ZuvNumber rate = robDecimal(r[7]);
        const QJsonObject extra = QJsonDocument::fromJson(r[9].toUtf8()).object();
        const ZuvNumber gross = (qty * price).round(2);
        const ZuvNumber discount = (gross * percent / hundred).round(2);
        // Rabat II is a percentage of what the first discount leaves.
        const ZuvNumber afterFirst = gross - discount;
        const ZuvNumber discount2 = (afterFirst * secondDiscountPercent(extra) / hundred).round(2);
        const ZuvNumber value = afterFirst - discount2;
        const ZuvNumber vat = (value * rate / hundred).round(2);
        sumQty = sumQty + qty;
        sumGross = sumGross + gross;
        sumDiscount = sumDiscount + discount;
        sumDiscount2 = sumDiscount2 + discount2;
        sumBase = sumBase + value;
        sumTax = sumTax + vat;
        const QString rateText = rate.toString();
        taxByRate[rateText] = taxByRate.value(rateText) + vat;
        QJsonObject item{{"rbr", r[0].toInt()},  {"sifra", r[1]},    {"naziv", r[2]},        {"jm", r[3]},
                         {"opis", r[1].trimmed() + QStringLiteral(", ") + r[2].trimmed()},
                         {"kolicina", r[4]},     {"cena", r[5]},     {"rabat", r[6]},        {"porez", r[7]},
                         {"stbr", r[8]},         {"tbr", r[8]},      {"cena2", value.fixed(2)}, {"iznos", value.fixed(2)},
                         {"stavka_opis", extra.value(QStringLiteral("opis")).toString()}, {"stavka_id", r[10].toLongLong()}};
        if (stock.contains(r[1]))
            item.insert(QStringLiteral("stanje_magacina"), stock.value(r[1]).toString());
        // The margin and the second discount an item carries among its extra fields, as exact text.
        for (const char* key : {"marza", "rabat2"}) {
            const QJsonValue v = extra.value(QLatin1StringView(key));
            if (!v.isUndefined() && !v.isNull())
                item.insert(QLatin1StringView(key), v.isObject() ? v.toObject().value(QStringLiteral("$number")).toVariant().toString()
                                                                  : v.toVariant().toString());
        }
        rows.append(item);
        const ZuvNumber unitAfterFirst = price - price * percent / hundred;
        const ZuvNumber unitPrice = unitAfterFirst - unitAfterFirst * secondDiscountPercent(extra) / hundred;
        QJsonObject sums{{"kolicina", qty.toString()}, {"n_cena", gross.fixed(2)}, {"rabat", discount.fixed(2)},
                         {"rabat2", discount2.fixed(2)}, {"porez", vat.fixed(2)}, {"osnovica", value.fixed(2)},
                         {"cena2", value.fixed(2)},   {"stopa", rateText},
                         {"j_cena2", unitPrice.round(2).fixed(2)}};
        for (const char* zero : kZeroSums)
            sums.insert(QLatin1StringView(zero), QStringLiteral("0.00"));
        itemTotals.insert(r[0], sums);
    }
    QJsonArray taxRates;
    for (auto it = taxByRate.cbegin(); it != taxByRate.cend(); ++it) {
        if (!it.value().isZero())
            taxRates.append(QJsonObject{{"stopa", it.key()}, {"iznos", it.value().fixed(2)}});
    }
    QJsonObject totals{{"kolicina", sumQty.toString()}, {"n_cena", sumGross.fixed(2)}, {"rabat", sumDiscount.fixed(2)},
                       {"rabat2", sumDiscount2.fixed(2)},
                       {"porez", sumTax.fixed(2)},      {"osnovica", sumBase.fixed(2)}, {"cena2", sumBase.fixed(2)},
                       {"pdv", sumTax.fixed(2)},        {"ukupno", (sumBase + sumTax).fixed(2)}};
    for (const char* zero : kZeroSums)
        totals.insert(QLatin1StringView(zero), QStringLiteral("0.00"));
    const QJsonArray columns{
        QJsonObject{{"field", "rbr"}, {"title", "R.br"}, {"width", 60}, {"numeric", true}, {"decimals", 0}},
        QJsonObject{{"field", "opis"}, {"title", "Šifra, naziv"}, {"width", 300}},
        QJsonObject{{"field", "kolicina"}, {"title", "Količina"}, {"width", 105}, {"numeric", true}, {"decimals", 3}},
        QJsonObject{{"field", "cena"}, {"title", "Cena"}, {"width", 110}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "rabat"}, {"title", "Rabat %"}, {"width", 80}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "porez"}, {"title", "PDV %"}, {"width", 75}, {"numeric", true}, {"decimals", 2}},
        QJsonObject{{"field", "cena2"}, {"title", "Vrednost"}, {"width", 120}, {"numeric", true}, {"decimals", 2}}};
    const QString defMag = db.scalar(QStringLiteral("SELECT privileg FROM s_mag WHERE sifra = ?"), {k.sifoj});
    // The item settings of the document kind in its warehouse: the "Unos stavki" options of the
    // warehouse's definition of this kind, keyed as the posting reads them (warehouse and kind, the
    // key also padded to its stored width); blank where the warehouse has no definition of it.
    QString defUs;
    if (db.tableExists(QStringLiteral("rob_kont_def"))) {
        const QString key = k.sifoj + k.vrsta;
        defUs = db.scalar(QStringLiteral("SELECT tel FROM rob_kont_def WHERE tip = 'D' AND (sifra = ? OR sifra = ?) ORDER BY id LIMIT 1"),
                          {key, key.leftJustified(13, u' ')});
    }
    return Reply::ok({{"header", header},
                      {"columns", columns},
                      {"rows", rows},
                      {"field_labels", labels},
                      {"totals", totals},
                      {"item_totals", itemTotals},
                      {"tax_rates", taxRates},
                      {"def_mag", defMag},
                      {"def_us", defUs}});
}

// The item an edit or removal names: by its id (its place may have moved since it was read). A
// change that names none, or an item gone meanwhile, is refused as stale: nothing lands by place.
int requestedItem(RequestContext& ctx, sql::Database& db, const RobDocumentKey& k)
{
    const QJsonValue id = ctx.body().value(QStringLiteral("stavka_id"));
    if (id.isUndefined() || id.isNull())
        throw staleDocument();
    const QString rbr = db.scalar(QStringLiteral("SELECT rbr FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND stavka_id = ?"),
                                  {k.vrsta, k.sifoj, k.broj, id.toVariant().toLongLong()});
    if (rbr.isNull())
        throw staleDocument();
    return rbr.toInt();
}

// An insert may carry the caller's request id; a repeat of it (a retry after a lost answer) gets
// the first answer and writes nothing. Nothing when the request has none.
std::optional<QString> itemRequestId(RequestContext& ctx)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QJsonValue value = ctx.body().value(QStringLiteral("request_id"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QString id = value.toString();
    if (!uuid.match(id).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan identifikator zahteva."));
    return id;
}

std::optional<QJsonObject> answeredItemRequest(RequestContext& ctx, sql::Database& db, const QString& requestId, const RobDocumentKey& k)
{
    const auto rows = db.query(QStringLiteral("SELECT user_id, vrsta, sifoj, broj, reply FROM rob_item_requests WHERE request_id = ?"), {requestId});
    if (rows.isEmpty())
        return std::nullopt;
    if (rows[0][0] != ctx.userId || rows[0][1] != k.vrsta || rows[0][2] != k.sifoj || rows[0][3] != k.broj)
        throw HttpError(409, QStringLiteral("Identifikator zahteva je već iskorišćen za drugi zahtev."));
    return QJsonDocument::fromJson(rows[0][4].toUtf8()).object();
}

qint64 documentRevision(sql::Database& db, const RobDocumentKey& k)
{
    return db.scalar(QStringLiteral("SELECT revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {k.vrsta, k.sifoj, k.broj})
        .toLongLong();
}

// The VAT rate an item is stored with: its tariff's (the item's own or the article's) on the
// document's date in its warehouse, as the posting and the tax books read it. A rate typed in the
// PDV % column must be that one; it is compared, never taken on the workstation's word. Only an
// item with no tariff at all takes a typed rate, which must then be a rate of one of the firm's
// tariffs, else the rate the article itself keeps as older data does; a 0 the grid proposes for an
// article with no rate at all is no rate, so such an item is refused.
QString itemRate(sql::Database& db, const QJsonObject& values, const QString& tbr, const QString& code, const QString& articleRate,
                 const QString& warehouse, const QDate& date)
{
    const QJsonValue typedValue = values.value(QStringLiteral("porez"));
    const bool typed = typedValue.isDouble() || !typedValue.toString().trimmed().isEmpty();
    std::optional<ZuvNumber> rate;
    QString text;
    if (typed) {
        text = decimalText(typedValue, QStringLiteral("PDV %"));
        rate = robDecimal(text);
        if (*rate < ZuvNumber::fromInt(0) || *rate > ZuvNumber::fromInt(100))
            throw HttpError(400, QStringLiteral("Stopa PDV-a mora biti između 0 i 100 %."));
    }
    if (!tbr.isEmpty()) {
        if (db.query(QStringLiteral("SELECT 1 FROM s_tbr WHERE TRIM(sifra) = ?"), {tbr}).isEmpty())
            throw HttpError(400, QStringLiteral("Tarifni broj ne postoji: ") + tbr);
        ZuvNumber tariffRate;
        try {
            tariffRate = RobTariffRates(db).rate(tbr, warehouse, date);
        } catch (const AppError& e) {
            throw HttpError(400, e.message());
        }
        if (rate && *rate != tariffRate)
            throw HttpError(400, QStringLiteral("Stopa PDV-a stavke mora biti stopa njenog tarifnog broja %1 na datum dokumenta: %2 %.")
                                     .arg(tbr, tariffRate.toString()));
        return tariffRate.fixed(2);
    }
    if (rate) {
        const bool resolvable = !articleRate.trimmed().isEmpty();
        if (!rate->isZero() || resolvable) {
            bool known = rate->isZero();
            for (const QStringList& r : db.query(QStringLiteral("SELECT stopa FROM s_tbr")))
                known = known || robDecimal(r[0]) == *rate;
            if (!known)
                throw HttpError(400, QStringLiteral("Stopa PDV-a ") + rate->toString() + QStringLiteral(" % nije stopa nijednog tarifnog broja."));
            return text;
        }
    } else if (!articleRate.trimmed().isEmpty()) {
        return articleRate.trimmed();
    }
    throw HttpError(400, QStringLiteral("Artikal ") + code
                             + QStringLiteral(" nema tarifni broj ni stopu PDV-a: izaberite tarifni broj artikla ili unesite PDV % stavke."));
}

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
    const QString sifra = robCleanCode(ctx.bodyString(QStringLiteral("sifra")), QStringLiteral("Šifra artikla")).trimmed();
    const std::optional<QString> requestId = mode == u"insert" ? itemRequestId(ctx) : std::nullopt;
    sql::Transaction tx(db);
    const QStringList state = documentState(ctx, db, k);
    if (requestId) {
        if (const std::optional<QJsonObject> first = answeredItemRequest(ctx, db, *requestId, k)) {
            tx.commit();
            return Reply::ok(*first);
        }
    }
    requireEditableDocument(db, state);
    requireWarehouse(ctx, db, k.sifoj);
    // Every item change names the document revision it read: an insert between items or an edit
    // read before another session moved them would otherwise land on what the operator never saw.
    requireRevision(ctx, db, k);
    int rbr = mode == u"edit" ? requestedItem(ctx, db, k) : rbrValue.toInt();
    // A save of the extra fields alone keeps the amounts as stored.
    QStringList stored;
    if (mode == u"edit") {
        const auto old = db.query(QStringLiteral("SELECT sifra, kolicina, cena, rabat, tbr, extra FROM rob_stavke "
                                                 "WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                  {k.vrsta, k.sifoj, k.broj, rbr});
        if (old.isEmpty())
            throw HttpError(404, QStringLiteral("Stavka ne postoji."));
        stored = old[0];
    }
    const auto amount = [&](const char* key, int column, int places) {
        const QString name = QString::fromLatin1(key);
        if (!values.contains(name) && !stored.isEmpty())
            return stored[column];
        return decimalText(values.value(name), name, places);
    };
    const QString kolicina = amount("kolicina", 1, 6);
    const QString cena = amount("cena", 2, 6);
    // A distributed discount keeps as many places as give its item's share back to the cent.
    const QString rabat = amount("rabat", 3, kRobDiscountMostPlaces);
    const QString code = sifra.isEmpty() && !stored.isEmpty() ? stored[0].trimmed() : sifra;
    const auto article = db.query(QStringLiteral("SELECT sifra, naziv, jm, fax, porez FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {code});
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Šifra artikla ne postoji: ") + code);
    QJsonObject extra = stored.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(stored[5].toUtf8()).object();
    if (values.contains(QStringLiteral("opis"))) {
        const QString opis = values.value(QStringLiteral("opis")).toString();
        if (opis.toUcs4().size() > 60)
            throw HttpError(400, QStringLiteral("Opis stavke može imati najviše 60 znakova."));
        extra.insert(QStringLiteral("opis"), opis);
    }
    const QString tariffKey = values.contains(QStringLiteral("stbr")) ? QStringLiteral("stbr") : QStringLiteral("tbr");
    const QString typedTariff = values.value(tariffKey).toString().trimmed();
    // An item whose own tariff is left empty goes under its article's: the invoice's tax
    // categories and the posting read the tariff of every item.
    QString tbr = !typedTariff.isEmpty() ? typedTariff
                  : !values.contains(tariffKey) && !stored.isEmpty() && stored[0] == article[0][0] ? stored[4].trimmed()
                                                                                                   : article[0][3].trimmed();
    const QDate documentDate = robParseDate(
        db.scalar(QStringLiteral("SELECT datum FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {k.vrsta, k.sifoj, k.broj}));
    const QString porez = itemRate(db, values, tbr, article[0][0].trimmed(), article[0][4], k.sifoj, documentDate);
    const QString extraText = QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
    if (mode == u"insert") {
        const int last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rbr), 0) FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                   {k.vrsta, k.sifoj, k.broj})
                             .toInt();
        if (rbr <= 0 || rbr > last)
            rbr = last + 1;
        else // an item put between others moves the later ones down
            db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = -(rbr + 1) WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr >= ?"),
                       {k.vrsta, k.sifoj, k.broj, rbr});
        db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = -rbr WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr < 0"),
                   {k.vrsta, k.sifoj, k.broj});
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr, extra) "
                                  "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {k.vrsta, k.sifoj, k.broj, rbr, article[0][0], article[0][1].trimmed(), article[0][2].trimmed(), kolicina, cena,
                    rabat, porez, tbr, extraText});
    } else {
        db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = ?, naziv = ?, jm = ?, kolicina = ?, cena = ?, "
                                  "rabat = ?, porez = ?, tbr = ?, extra = ? WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                   {article[0][0], article[0][1].trimmed(), article[0][2].trimmed(), kolicina, cena, rabat, porez, tbr, extraText,
                    k.vrsta, k.sifoj, k.broj, rbr});
    }
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {k.vrsta, k.sifoj, k.broj});
    const QJsonObject answer{
        {"rbr", rbr},
        {"stavka_id", db.scalar(QStringLiteral("SELECT stavka_id FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                                {k.vrsta, k.sifoj, k.broj, rbr})
                          .toLongLong()},
        {"revision", documentRevision(db, k)}};
    if (requestId) {
        // Requests a week old will not be retried; they go as new ones come.
        db.execute(QStringLiteral("DELETE FROM rob_item_requests WHERE created < datetime('now', '-7 days')"));
        db.execute(QStringLiteral("INSERT INTO rob_item_requests(request_id, user_id, vrsta, sifoj, broj, reply, created) "
                                  "VALUES(?,?,?,?,?,?,datetime('now'))"),
                   {*requestId, ctx.userId, k.vrsta, k.sifoj, k.broj, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))});
    }
    tx.commit();
    return Reply::ok(answer);
}

Reply deleteItem(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, true);
    sql::Transaction tx(db);
    requireEditableDocument(db, documentState(ctx, db, k));
    requireWarehouse(ctx, db, k.sifoj);
    // Every item change names the document revision it read: an insert between items or an edit
    // read before another session moved them would otherwise land on what the operator never saw.
    requireRevision(ctx, db, k);
    const int rbr = requestedItem(ctx, db, k);
    if (db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr = ?"),
                   {k.vrsta, k.sifoj, k.broj, rbr})
        == 0)
        throw HttpError(404, QStringLiteral("Stavka ne postoji."));
    db.execute(QStringLiteral("UPDATE rob_stavke SET rbr = rbr - 1 WHERE vrsta = ? AND sifoj = ? AND broj = ? AND rbr > ?"),
               {k.vrsta, k.sifoj, k.broj, rbr});
    db.execute(QStringLiteral("UPDATE rob_dokumenti SET revision = revision + 1 WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {k.vrsta, k.sifoj, k.broj});
    const qint64 revision = documentRevision(db, k);
    tx.commit();
    return Reply::ok({{"revision", revision}});
}

Reply searchArticles(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    const QString q = likeText(ctx.query(QStringLiteral("q")));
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
    if (!tariff.isEmpty()) {
        if (db.query(QStringLiteral("SELECT 1 FROM s_tbr WHERE TRIM(sifra) = ?"), {tariff}).isEmpty())
            throw HttpError(404, QStringLiteral("Tarifni broj ne postoji: ") + tariff);
        // The rate the item will be stored with: the tariff's on the document's date.
        const QString typedDate = ctx.query(QStringLiteral("datum")).trimmed();
        const QDate date = typedDate.isEmpty() ? QDate::currentDate() : robParseDate(typedDate);
        if (!date.isValid())
            throw HttpError(400, QStringLiteral("Neispravan datum dokumenta."));
        const QString typedWarehouse = ctx.query(QStringLiteral("sifoj"));
        try {
            rate = RobTariffRates(db).rate(tariff, storedWarehouse(db, typedWarehouse).value_or(typedWarehouse), date).fixed(2);
        } catch (const AppError& e) {
            throw HttpError(400, e.message());
        }
    }
    return Reply::ok({{"stopa", rate.isEmpty() ? QStringLiteral("0") : rate}, {"tbr", tariff}});
}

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
    // The commercial analysis starts narrowed to the operator's own representative.
    return Reply::ok({{"magacini", warehouses}, {"partneri", partners}, {"operator_komer", support::operatorKomer(ctx)}});
}

Reply documentTypes(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    QJsonArray list;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
        list.append(QJsonObject{{"oznaka", r[0]}, {"naziv", r[1].trimmed()}});
    return Reply::ok({{"rows", list}});
}

} // namespace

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

/*
 * Turns a fiscal-sales document into goods items for the goods calculation and prepares the engine
 * for that run. fiscalSalesRecognizeGoods proposes an article and packing factor for one line.
 * fiscalSalesPostingItems takes such choices keyed by line number, rebuilds the lines from the
 * receipts, applies factor and sign, and settles each price. fiscalSalesPostingEngine must write
 * the document's definition into the code lists before the engine is built over them. The steps
 * keep no document state between calls: they share only the document, its options and the
 * dependency object.
 */
#include "fiscal/sales/fiscal_sales_posting.h"

#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "goods/posting/rob_kontiranje_engine.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>

namespace zuv {

namespace {

// An entry for the document's own kind in `document_storno` decides either way, and an entry that
// is not a boolean counts as no. Without such an entry the kind itself decides, so
// AVANS-REFUNDACIJA cancels by default.
bool cancels(const FiscalSalesDocument& document)
{
    const ZuvJsonValue* storno = document.options.value(QStringLiteral("document_storno"));
    if (storno && storno->isMap()) {
        if (const ZuvJsonValue* named = storno->map().find(document.kind))
            return named->isBool() && named->toBool();
    }
    return document.kind == u"AVANS-REFUNDACIJA";
}

} // namespace

namespace {

QString fieldText(const QJsonObject& row, const char* key)
{
    // A code or barcode that arrives as a JSON number keeps every digit (8600000000017, not 8.6e+12).
    const QJsonValue v = row.value(QLatin1StringView(key));
    // A missing or null field comes out as empty text, so a search text that may be blank has to
    // be checked by the caller before it is compared.
    return v.isDouble() ? zuvJsonNumberText(v.toDouble()) : v.toString();
}

// The one link whose article is exactly one row of the goods list, else nothing.
FiscalLineChoice onlyLinkedArticle(const QList<QJsonObject>& links, const QJsonArray& goods)
{
    if (links.size() != 1)
        return {QString(), QStringLiteral("1")};
    const QString code = fieldText(links.first(), "SIFRA");
    int found = 0;
    for (const QJsonValue& g : goods)
        found += fieldText(g.toObject(), "SIFRA") == code ? 1 : 0;
    // A link whose code is absent from the goods list, or stands there twice, is dropped because
    // it does not name one article.
    if (found != 1)
        return {QString(), QStringLiteral("1")};
    const QString pak = fieldText(links.first(), "PAK");
    return {code, pak.isEmpty() ? QStringLiteral("1") : pak};
}

} // namespace

FiscalLineChoice fiscalSalesRecognizeGoods(const FiscalSalesDocument& document, const FiscalDocumentLine& line, const QJsonObject& codeLists)
{
    const FiscalSalesOptions& o = document.options;
    const bool byRate = o.flag(QStringLiteral("by_tax_rate"));
    // Lines summed by tax rate carry a generated description, which no article name is meant to
    // match, so the by-rate option switches the name search off.
    const bool byName = o.flag(QStringLiteral("always_by_name")) && !byRate;
    const bool useLinks = o.flag(QStringLiteral("use_warehouse_goods_links"));
    const QJsonArray goods = codeLists.value(QStringLiteral("S_ROBA")).toArray();
    // Links name their warehouse with a leading colon: warehouse 01 owns the rows whose SIFPP is
    // `:01`.
    const QString owner = u':' + document.warehouse;
    QList<QJsonObject> warehouseLinks;
    for (const QJsonValue& v : codeLists.value(QStringLiteral("S_ROBA_PP")).toArray())
        if (fieldText(v.toObject(), "SIFPP") == owner)
            warehouseLinks.append(v.toObject());
    const FiscalLineChoice none{QString(), QStringLiteral("1")};

    if (o.flag(QStringLiteral("check_ean")) && !line.barcode.isEmpty() && !byRate) {
        QStringList byEan;
        for (const QJsonValue& g : goods)
            if (fieldText(g.toObject(), "MATBR") == line.barcode)
                byEan.append(fieldText(g.toObject(), "SIFRA"));
        // An EAN shared by several articles ends the search, even if a link, code or name could
        // still match. Only an EAN with no article at all goes on to the links.
        if (byEan.size() > 1)
            return none;
        if (byEan.size() == 1)
            return {byEan.first(), QStringLiteral("1")};
        if (useLinks) {
            QList<QJsonObject> matching;
            for (const QJsonObject& l : warehouseLinks)
                if (fieldText(l, "BARKOD") == line.barcode || fieldText(l, "SIFRA2") == line.barcode)
                    matching.append(l);
            if (matching.size() > 1)
                return none;
            // A failed link is not final here: the search goes on by code or name below. Two or
            // more matching links, however, have already ended it.
            const FiscalLineChoice linked = onlyLinkedArticle(matching, goods);
            if (!linked.sifra.isEmpty())
                return linked;
        }
    }
    const bool byCode = !byName && !line.sellerCode.isEmpty();
    // Without links, or by rate, the goods list is searched directly. Rows are counted, not
    // distinct codes, so an article listed twice gives no choice.
    if (!useLinks || byRate) {
        QStringList matches;
        for (const QJsonValue& g : goods) {
            const QJsonObject row = g.toObject();
            const bool hit = byCode ? fieldText(row, "SIFRA") == line.sellerCode || fieldText(row, "MATBR") == line.sellerCode
                                    : fieldText(row, "NAZIV") == line.description;
            if (hit)
                matches.append(fieldText(row, "SIFRA"));
        }
        return matches.size() == 1 ? FiscalLineChoice{matches.first(), QStringLiteral("1")} : none;
    }
    QList<QJsonObject> matching;
    for (const QJsonObject& l : warehouseLinks) {
        const bool hit = byCode ? fieldText(l, "SIFRA2") == line.sellerCode || fieldText(l, "BARKOD") == line.sellerCode
                                : fieldText(l, "NAZIV") == line.description;
        if (hit)
            matching.append(l);
    }
    return onlyLinkedArticle(matching, goods);
}

bool fiscalSalesOwnPriceList(const QJsonObject& definition)
{
    // Padding to 30 characters makes position 20 readable even when TEL is short or missing; a
    // blank or N there means no own price list.
    const QString tel = definition.value(QStringLiteral("TEL")).toString().leftJustified(30, u' ');
    const QChar sw = tel.at(20);
    return sw != u' ' && sw != u'N';
}

QList<ZuvJsonMap> fiscalSalesPostingItems(const FiscalSalesDocument& document, const QHash<QString, FiscalLineChoice>& choices,
                                          const QJsonObject& dependency)
{
    // Line numbers follow the order of this list, and that order depends on the options. The
    // choices must therefore have been made for the same document under the same options.
    const QList<FiscalDocumentLine> lines = fiscalSalesLines(document);
    const QJsonObject definition = dependency.value(QStringLiteral("definition")).toObject();
    const QJsonObject prices = dependency.value(QStringLiteral("prices")).toObject();
    const bool ownPriceList = fiscalSalesOwnPriceList(definition);
    const bool cancelling = cancels(document);
    const bool lineTotals = document.options.flag(QStringLiteral("use_line_total"));
    const ZuvJsonValue* target = document.options.value(QStringLiteral("payment_target"));
    // Payments go on the item unless the option names a target other than UNOS_S.
    const bool paymentsOnItem = !target || target->text() == u"UNOS_S";
    static const ZuvNumber kMaxFactor = ZuvNumber::fromInt(1'000'000);

    QList<ZuvJsonMap> items;
    items.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const FiscalDocumentLine& line = lines[i];
        const int rbr = int(i + 1);
        const FiscalLineChoice choice = choices.value(QString::number(rbr));
        // A line without a choice gets a default one, with an empty article code and factor 1.
        // Exactly 1000000 is still accepted.
        const ZuvNumber factor = choice.factor.isEmpty() ? ZuvNumber::fromInt(1) : salesNumber(choice.factor);
        if (factor.sign() <= 0 || factor > kMaxFactor)
            throw FiscalSalesFormatError(QStringLiteral("Neispravan faktor pakovanja."));
        ZuvNumber quantity = salesNumber(line.quantity) * factor;
        // Base plus tax gives back the gross amount, so the prices below include tax.
        ZuvNumber amount = salesNumber(line.base) + salesNumber(line.tax);
        // Both values change sign, so a unit price stays positive: -25.00 / -2 = 12.5. A price by
        // total takes the negative amount.
        if (cancelling) {
            quantity = -quantity;
            amount = -amount;
        }
        bool byTotal = lineTotals || line.forceTotal;
        // The division relies on fiscalSalesLines refusing zero quantities and on the factor being
        // above zero.
        ZuvNumber price = byTotal ? amount : (amount / quantity).round(6);
        // The rounded unit price must give the amount back to the cent. 10.00 / 3 = 3.333333 does,
        // as 9.999999 rounds to 10.00; 1000.00 / 30000 = 0.033333 gives 999.99, so that item is
        // priced by its total, marked T.
        if (!byTotal && salesMoney(price * quantity) != salesMoney(amount)) {
            byTotal = true;
            price = amount;
        }
        ZuvJsonMap item;
        item.set("RBR", rbr).set("SIFRA", choice.sifra).set("KOLICINA", quantity.toString()).set("POREZ", line.rate);
        if (ownPriceList) {
            // A warehouse price may arrive as a number or as text; a missing one leaves CENA at
            // zero rather than stopping the posting.
            const QJsonValue warehousePrice = prices.value(choice.sifra);
            const ZuvNumber cena = warehousePrice.isDouble() ? ZuvNumber::fromDouble(warehousePrice.toDouble())
                : warehousePrice.isString()                 ? salesNumber(warehousePrice.toString())
                                                            : ZuvNumber();
            // With an own price list the document's price moves to the second pair of fields, and
            // the T mark moves with it.
            item.set("CENA", cena.toString()).set("TIP_CEN", " ").set("CENA2", price.toString()).set("TIP_CEN2", byTotal ? "T" : " ");
        } else {
            item.set("CENA", price.toString()).set("TIP_CEN", byTotal ? "T" : " ").set("CENA2", "0").set("TIP_CEN2", " ");
        }
        item.set("source_name", line.description)
            .set("source_gross", salesMoney(amount))
            .set("source_tax", salesMoney(salesNumber(line.tax)))
            .set("source_items", fiscal_json::sourceItemsJson(line.sourceItems));
        // The payment values cover all receipts of the document, so repeating them on further
        // items would multiply them.
        if (rbr == 1 && paymentsOnItem) {
            const ZuvJsonMap payments = fiscalSalesPaymentValues(document.options, document.receipts);
            for (const ZuvJsonMapEntry& entry : payments.entries())
                item.set(entry.key, entry.value);
        }
        items.append(std::move(item));
    }
    return items;
}

std::unique_ptr<RobKontiranjeEngine> fiscalSalesPostingEngine(QJsonObject& codeLists, const FiscalSalesDocument& document,
                                                              const QJsonObject& dependency)
{
    const QString code = document.warehouse + document.documentKind;
    QJsonArray kept;
    // Removing the old row first keeps repeated calls from piling up definitions. Only type D rows
    // with this warehouse and document kind go, such as 01O for 01 and O.
    for (const QJsonValue& row : codeLists.value(QStringLiteral("S_MAG_D")).toArray()) {
        const QJsonObject r = row.toObject();
        if (r.value(QStringLiteral("TIP")).toString() == u"D" && r.value(QStringLiteral("SIFRA")).toString() == code)
            continue;
        kept.append(row);
    }
    // TIP and SIFRA are set first so that the row can be found even if the server's definition
    // lacks them; fields it does send overwrite these.
    QJsonObject definition{{QStringLiteral("TIP"), QStringLiteral("D")}, {QStringLiteral("SIFRA"), code}};
    const QJsonObject fromServer = dependency.value(QStringLiteral("definition")).toObject();
    for (auto it = fromServer.begin(); it != fromServer.end(); ++it)
        definition.insert(it.key(), it.value());
    kept.append(definition);
    codeLists.insert(QStringLiteral("S_MAG_D"), kept);
    return std::make_unique<RobKontiranjeEngine>(codeLists, false);
}

} // namespace zuv
